#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/device.h"

namespace korvel {

struct PosixDeviceOptions {
    // Replaces what the network interfaces tell (command line, tests).
    std::optional<NetworkReachability> reachability;
    // Replaces the locale read from LC_ALL, LC_MESSAGES and LANG.
    std::optional<std::string> locale;
};

// Device of a Linux desktop: the identifier is a random UUID created on first run and kept in
// the file "device_id" of the data folder; the system text comes from uname and os-release;
// the language from the locale; reachability from the network interfaces that are up.
class PosixDevice : public Device {
  public:
    explicit PosixDevice(std::filesystem::path dataFolder, PosixDeviceOptions options = {});

    std::string deviceUniqueIdentifier() const override { return identifier_; }
    std::string operatingSystem() const override;
    OperatingSystemFamily operatingSystemFamily() const override;
    std::string systemLanguage() const override;
    NetworkReachability internetReachability() const override;

    void setReachabilityOverride(std::optional<NetworkReachability> reachability) {
        options_.reachability = reachability;
    }

  private:
    PosixDeviceOptions options_;
    std::string identifier_;
};

}  // namespace korvel
