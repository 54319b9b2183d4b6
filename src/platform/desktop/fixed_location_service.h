#pragma once

#include <optional>
#include <string_view>

#include "platform/location_service.h"

namespace korvel {

class Settings;

// The location service of a desktop: a fixed position given by the settings or the command
// line. Without one the service is disabled, as on a device where the user refused it.
class FixedLocationService : public LocationService {
  public:
    explicit FixedLocationService(std::optional<LocationInfo> fix = std::nullopt) : fix_(fix) {}

    bool isEnabledByUser() const override { return fix_.has_value(); }
    void start() override;
    void stop() override { status_ = LocationServiceStatus::Stopped; }
    LocationServiceStatus status() const override { return status_; }
    LocationInfo lastData() const override;

    // "LAT,LON" in decimal degrees with a period, within the valid ranges.
    static std::optional<LocationInfo> parse(std::string_view text);
    // The setting "location" in the form of `parse`.
    static std::optional<LocationInfo> fromSettings(const Settings& settings);

  private:
    std::optional<LocationInfo> fix_;
    LocationServiceStatus status_ = LocationServiceStatus::Stopped;
};

}  // namespace korvel
