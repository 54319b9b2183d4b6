/*
 * Checks which way the display faces and what size it reports when the device turns, when an
 * orientation is fixed by the program and when the host resizes the window. The requested
 * orientation, the device's own and the one shown are three separate values. The table covers
 * automatic rotation case by case, and the plain tests cover fixed orientation, sizes and limits.
 */
#include <gtest/gtest.h>

#include "engine/core/screen.h"

namespace korvel {
namespace {

using SO = ScreenOrientation;
using DO = DeviceOrientation;

// One device turn and its outcome. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct TurnCase {
    const char* name;
    bool portrait, upsideDown, left, right;  // the four auto-rotate flags
    DO device;
    SO expected;
    int width, height;  // after the turn; the screen starts as a 1280 x 720 landscape left
};

class ScreenAutoRotation : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ScreenAutoRotation, FollowsTheDeviceWithinTheAllowedOrientations) {
    const TurnCase& c = GetParam();
    Screen screen;
    // The wide size puts the display in landscape left, which is the orientation the refused turns
    // fall back on.
    screen.setSize(1280, 720);
    screen.autorotateToPortrait = c.portrait;
    screen.autorotateToPortraitUpsideDown = c.upsideDown;
    screen.autorotateToLandscapeLeft = c.left;
    screen.autorotateToLandscapeRight = c.right;
    screen.setDeviceOrientation(c.device);
    EXPECT_EQ(screen.deviceOrientation(), c.device);
    // The requested mode stays automatic through the turn; the side actually shown is read from
    // currentOrientation.
    EXPECT_EQ(screen.orientation(), SO::AutoRotation);
    EXPECT_EQ(screen.currentOrientation(), c.expected);
    EXPECT_EQ(screen.width(), c.width);
    EXPECT_EQ(screen.height(), c.height);
}

// The first three cases are allowed turns, the next three each switch off the flag they would
// need, and the last three are positions that name no side. A turn from landscape to portrait
// exchanges 1280 x 720 for 720 x 1280; the other cases leave the size alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenAutoRotation,
    ::testing::Values(TurnCase{"ToPortrait", true, true, true, true, DO::Portrait, SO::Portrait,
                               720, 1280},
                      TurnCase{"ToUpsideDown", true, true, true, true, DO::PortraitUpsideDown,
                               SO::PortraitUpsideDown, 720, 1280},
                      TurnCase{"ToLandscapeRight", true, true, true, true, DO::LandscapeRight,
                               SO::LandscapeRight, 1280, 720},
                      TurnCase{"PortraitNotAllowed", false, true, true, true, DO::Portrait,
                               SO::LandscapeLeft, 1280, 720},
                      TurnCase{"UpsideDownNotAllowed", true, false, true, true,
                               DO::PortraitUpsideDown, SO::LandscapeLeft, 1280, 720},
                      TurnCase{"RightNotAllowed", true, true, true, false, DO::LandscapeRight,
                               SO::LandscapeLeft, 1280, 720},
                      TurnCase{"FaceUpKeepsTheDisplay", true, true, true, true, DO::FaceUp,
                               SO::LandscapeLeft, 1280, 720},
                      TurnCase{"FaceDownKeepsTheDisplay", true, true, true, true, DO::FaceDown,
                               SO::LandscapeLeft, 1280, 720},
                      TurnCase{"UnknownKeepsTheDisplay", true, true, true, true, DO::Unknown,
                               SO::LandscapeLeft, 1280, 720}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, FixedOrientationRotatesAtOnceAndIgnoresTheDevice) {
    Screen screen;
    screen.setSize(1280, 720);
    screen.setOrientation(SO::Portrait);
    EXPECT_EQ(screen.currentOrientation(), SO::Portrait);
    EXPECT_EQ(screen.width(), 720);
    EXPECT_EQ(screen.height(), 1280);
    screen.setDeviceOrientation(DO::LandscapeRight);
    EXPECT_EQ(screen.currentOrientation(), SO::Portrait);
    // The device's turn is still recorded while the display is fixed, and the switch back to
    // automatic below relies on that.
    EXPECT_EQ(screen.deviceOrientation(), DO::LandscapeRight);

    // Back to automatic rotation, the display follows where the device points now.
    screen.setOrientation(SO::AutoRotation);
    // No new device event is needed: the remembered landscape right is applied at once, and the
    // sides are exchanged back to 1280 wide.
    EXPECT_EQ(screen.currentOrientation(), SO::LandscapeRight);
    EXPECT_EQ(screen.width(), 1280);
}

TEST(Screen, TurningBetweenTwoPortraitsKeepsTheSize) {
    Screen screen;
    // This size already makes the display portrait, so neither turn below crosses between portrait
    // and landscape and the sides must not be exchanged.
    screen.setSize(720, 1280);
    screen.setDeviceOrientation(DO::PortraitUpsideDown);
    screen.setDeviceOrientation(DO::Portrait);
    EXPECT_EQ(screen.width(), 720);
    EXPECT_EQ(screen.height(), 1280);
}

TEST(Screen, HostResizeDecidesTheShape) {
    Screen screen;
    screen.setSize(600, 900);
    // A window higher than wide counts as portrait, and one wider than high as landscape left.
    EXPECT_EQ(screen.currentOrientation(), SO::Portrait);
    screen.setSize(1024, 768);
    EXPECT_EQ(screen.currentOrientation(), SO::LandscapeLeft);
    // Zero and negative sides are both raised to 1, so width and height never fall below one
    // pixel.
    screen.setSize(0, -5);
    EXPECT_EQ(screen.width(), 1);
    EXPECT_EQ(screen.height(), 1);
    screen.setDpi(-3);
    // The test asks only that a negative value does not leave the density at zero or below; it
    // fixes no particular replacement.
    EXPECT_GT(screen.dpi(), 0.0f);
    screen.setDpi(320);
    EXPECT_EQ(screen.dpi(), 320.0f);
}

}  // namespace
}  // namespace korvel
