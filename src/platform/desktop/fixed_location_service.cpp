/*
 * Turns a "LAT,LON" text into a position and reports it while the service runs. Whether a position
 * exists decides if start() leads to running or to failed, and lastData() gives an empty
 * LocationInfo in every state but running.
 */
#include "platform/desktop/fixed_location_service.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/settings.h"

namespace korvel {

namespace {

std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, so "48.85x" fails, and isfinite refuses "inf" and
    // "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

void FixedLocationService::start() {
    status_ = fix_ ? LocationServiceStatus::Running : LocationServiceStatus::Failed;
}

LocationInfo FixedLocationService::lastData() const {
    return status_ == LocationServiceStatus::Running && fix_ ? *fix_ : LocationInfo{};
}

std::optional<LocationInfo> FixedLocationService::parse(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto latitude = parseNumber(text.substr(0, comma));
    // Everything after the first comma belongs to the longitude, so "48,85,2,35" fails on
    // "85,2,35".
    const auto longitude = parseNumber(text.substr(comma + 1));
    if (!latitude || !longitude || *latitude < -90.0 || *latitude > 90.0 || *longitude < -180.0 ||
        *longitude > 180.0) {
        return std::nullopt;
    }
    return LocationInfo{*latitude, *longitude};
}

std::optional<LocationInfo> FixedLocationService::fromSettings(const Settings& settings) {
    if (!settings.hasKey("location"))
        return std::nullopt;
    return parse(settings.getString("location"));
}

}  // namespace korvel
