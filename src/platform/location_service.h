#pragma once

#include <string_view>

namespace korvel {

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

// "Stopped", "Initializing", "Running", "Failed".
std::string_view locationStatusName(LocationServiceStatus status);

struct LocationInfo {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The device's location service.
class LocationService {
  public:
    virtual ~LocationService() = default;

    virtual bool isEnabledByUser() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual LocationServiceStatus status() const = 0;
    // The last fix; meaningful while the status is Running.
    virtual LocationInfo lastData() const = 0;
};

}  // namespace korvel
