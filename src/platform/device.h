#pragma once

#include <string>
#include <string_view>

namespace korvel {

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork,
};

enum class OperatingSystemFamily { Other, MacOSX, Windows, Linux };

// "Other", "MacOSX", "Windows" or "Linux".
std::string_view operatingSystemFamilyName(OperatingSystemFamily family);

// What the application knows of the device it runs on.
class Device {
  public:
    virtual ~Device() = default;

    // Stable per installation; never derived from a machine identifier.
    virtual std::string deviceUniqueIdentifier() const = 0;
    // Name and version of the operating system.
    virtual std::string operatingSystem() const = 0;
    virtual OperatingSystemFamily operatingSystemFamily() const = 0;
    // English name of the system language ("French", "ChineseSimplified", "Unknown", ...).
    virtual std::string systemLanguage() const = 0;
    virtual NetworkReachability internetReachability() const = 0;
};

}  // namespace korvel
