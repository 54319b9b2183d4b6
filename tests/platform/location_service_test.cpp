/*
 * Checks the location service that reports one fixed position, from parsing its text form to
 * starting and stopping it. A position comes from the constructor or from a settings entry parsed
 * out of a string; without one the service can be started but ends up failed. Readings are
 * meaningful only between start and stop.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/fixed_location_service.h"
#include "platform/json/json_file_settings.h"
#include "temp_folder.h"

namespace korvel {
namespace {

using testing::TempFolder;

// Spaces around the numbers are accepted, and the limits of 90 and 180 degrees belong to the valid
// range. Values that parse as numbers but are not finite are refused like plain text.
TEST(FixedLocationService, PositionsAreReadAsLatitudeCommaLongitude) {
    const struct {
        const char* text;
        std::optional<LocationInfo> expected;
    } cases[] = {
        {"48.8566,2.3522", LocationInfo{48.8566, 2.3522}},
        {" -33.9 , 151.2 ", LocationInfo{-33.9, 151.2}},
        {"90,-180", LocationInfo{90.0, -180.0}},
        {"0,0", LocationInfo{0.0, 0.0}},
        {"48,8566,2", std::nullopt},  // a decimal comma
        {"91,0", std::nullopt},
        {"0,180.5", std::nullopt},
        {"nan,0", std::nullopt},
        {"0,inf", std::nullopt},
        {"48.8566", std::nullopt},
        {"48.8566;2.3522", std::nullopt},
        {"lat,lon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = FixedLocationService::parse(c.text);
        // Must stop the test on a mismatch: the lines below dereference the expected value on the
        // strength of the parsed one being present.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->latitude, c.expected->latitude) << c.text;
            EXPECT_DOUBLE_EQ(parsed->longitude, c.expected->longitude) << c.text;
        }
    }
}

TEST(FixedLocationService, WithAPositionTheServiceRunsAndWithoutOneItIsUnavailable) {
    FixedLocationService located(LocationInfo{45.75, 4.85});
    EXPECT_TRUE(located.isEnabledByUser());
    EXPECT_EQ(located.status(), LocationServiceStatus::Stopped);
    located.start();
    EXPECT_EQ(located.status(), LocationServiceStatus::Running);
    EXPECT_DOUBLE_EQ(located.lastData().latitude, 45.75);
    EXPECT_DOUBLE_EQ(located.lastData().longitude, 4.85);
    located.stop();
    EXPECT_EQ(located.status(), LocationServiceStatus::Stopped);
    // Stopping also clears the reading, so the old position is not reported by a stopped service.
    EXPECT_DOUBLE_EQ(located.lastData().latitude, 0.0);

    FixedLocationService unavailable;
    EXPECT_FALSE(unavailable.isEnabledByUser());
    unavailable.start();
    EXPECT_EQ(unavailable.status(), LocationServiceStatus::Failed);
    EXPECT_EQ(locationStatusName(unavailable.status()), "Failed");
    EXPECT_EQ(locationStatusName(LocationServiceStatus::Running), "Running");
}

TEST(FixedLocationService, ThePositionCanComeFromTheSettings) {
    TempFolder temp;
    // Declared after the folder, so it is destroyed first; a store with unsaved changes writes its
    // file on closing and needs the folder then.
    JsonFileSettings settings(temp / "settings.json");
    EXPECT_FALSE(FixedLocationService::fromSettings(settings).has_value());
    settings.setString("location", "43.2965,5.3698");
    const auto fix = FixedLocationService::fromSettings(settings);
    ASSERT_TRUE(fix.has_value());
    EXPECT_DOUBLE_EQ(fix->latitude, 43.2965);
    settings.setString("location", "somewhere");
    EXPECT_FALSE(FixedLocationService::fromSettings(settings).has_value());
    // A value of another type than string counts as no position, just as unreadable text does.
    settings.setInt("location", 1);
    EXPECT_FALSE(FixedLocationService::fromSettings(settings).has_value());
}

}  // namespace
}  // namespace korvel
