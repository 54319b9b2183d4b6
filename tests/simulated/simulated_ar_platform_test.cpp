/*
 * Steps the simulated AR platform by hand and checks the events it raises and the camera pictures
 * it draws. A test calls initialize(), makes a request such as recognise() or lost(), and then
 * update() with a rising time, after which events and pictures are examined. Journal stands in for
 * the application: it writes down the events and answers a recognition by turning recognition off
 * and starting to track. Pictures come from cameraImage() and depend on which formats are
 * registered and supported.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {
namespace {

// The handlers capture this object and the platform by address, so a Journal must stay where it is
// once it listens. The tests declare it after the platform, so it is destroyed first.
struct Journal {
    std::vector<std::string> lines;
    SubscriptionBag subscriptions;
    void listen(SimulatedArPlatform& ar) {
        subscriptions += ar.newSearchResult.subscribe([this, &ar](const TargetSearchResult& r) {
            lines.push_back("result " + r.uniqueTargetId + " " + r.targetName);
            // These calls go back into the platform from inside its own event, which it has to
            // allow.
            ar.setCloudRecognitionEnabled(false);
            ar.startTracking(r.uniqueTargetId);
        });
        subscriptions += ar.trackingFound.subscribe(
            [this](const std::string& id) { lines.push_back("found " + id); });
        subscriptions += ar.trackingLost.subscribe(
            [this](const std::string& id) { lines.push_back("lost " + id); });
    }
};

TEST(SimulatedArPlatform, RecognitionThenFoundNextFrameThenLostAndFound) {
    SimulatedArPlatform ar;
    Journal j;
    j.listen(ar);
    int started = 0;
    // The callback does not run at registration, because the platform starts with the first
    // update; the count is therefore checked after it.
    auto s = ar.registerStartedCallback([&] { ++started; });
    ar.initialize();
    ar.update(0.0);
    EXPECT_EQ(started, 1);
    int lateStarted = 0;
    auto late = ar.registerStartedCallback([&] { ++lateStarted; });
    EXPECT_EQ(lateStarted, 1) << "a late registration is called at once";

    ar.recognise("t-1", "Affiche");
    ar.update(0.1);
    // The result comes alone in this frame. Tracking was started by its handler, and the found
    // event follows in the next update.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"result t-1 Affiche"}));
    ar.update(0.2);
    EXPECT_EQ(j.lines.back(), "found t-1");
    ASSERT_TRUE(ar.cameraPose());
    ar.lost();
    ar.update(0.3);
    ar.update(0.4);
    EXPECT_EQ(j.lines.back(), "lost t-1");
    // A camera pose exists while the marker is tracked and is gone once it is lost.
    EXPECT_FALSE(ar.cameraPose());
    ar.found();
    ar.update(0.5);
    // The four lines are result, found, lost, found. The count matters because the last line has
    // the same text as the second.
    EXPECT_EQ(j.lines.size(), 4u);
    EXPECT_EQ(j.lines.back(), "found t-1");

    ar.recognise("t-2", "");
    ar.update(0.6);
    EXPECT_EQ(j.lines.size(), 4u) << "recognition is off while a marker is tracked";
}

TEST(SimulatedArPlatform, CameraPictureShowsThePosterUprightAtTheDefaultPose) {
    SimulatedArPlatform ar({}, 320, 240);
    Journal j;
    j.listen(ar);
    ar.initialize();
    EXPECT_FALSE(ar.setFrameFormat(CameraPixelFormat::RGBA8888, true));
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    ar.update(0);
    // The picture holds the 320 x 240 view turned a quarter counter-clockwise, as a phone's
    // sensor does: the view's pixel (x, y) is the picture's column y of row 319 - x.
    auto viewPixel = [](const CameraImage& picture, int x, int y) {
        // For the view's pixel (120, 90) this is row 199, column 90: byte 199 * 720 + 90 * 3 =
        // 143550 with the stride of 720 checked below.
        const std::uint8_t* p =
            &picture.pixels[static_cast<std::size_t>(319 - x) * picture.stride + y * 3];
        // Widened to int so that a failed check prints numbers rather than characters.
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto before = ar.cameraImage(CameraPixelFormat::RGB888);
    ASSERT_TRUE(before);
    // The poster is in view before it is recognised.
    EXPECT_EQ(viewPixel(*before, 120, 90), (std::vector<int>{220, 40, 40}));
    ar.recognise("card", "");
    ar.update(0.1);
    ar.update(0.2);
    auto image = ar.cameraImage(CameraPixelFormat::RGB888);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 240);
    EXPECT_EQ(image->height, 320);
    EXPECT_EQ(image->stride, 720);
    // Captures the image variable by reference, so after each later assignment the same lambda
    // reads the new picture.
    auto pixel = [&](int x, int y) { return viewPixel(*image, x, y); };
    // The test card's quadrants: red top left, green top right, blue bottom left, yellow
    // bottom right, each seen where it is on the print.
    EXPECT_EQ(pixel(120, 90), (std::vector<int>{220, 40, 40}));
    EXPECT_EQ(pixel(200, 90), (std::vector<int>{40, 180, 60}));
    EXPECT_EQ(pixel(120, 150), (std::vector<int>{40, 80, 220}));
    EXPECT_EQ(pixel(200, 150), (std::vector<int>{240, 200, 40}));
    // Around the poster, the table it lies on: warm boards, not one flat colour.
    const auto table = pixel(2, 2);
    EXPECT_GT(table[0], table[2]) << "background outside the poster";
    bool varies = false;
    // Samples 80 points along one row; a single one that differs from the first is enough.
    for (int x = 0; x < 320; x += 4)
        varies = varies || pixel(x, 2) != table;
    EXPECT_TRUE(varies);

    // Turning the camera up to the wall leaves the room alone, and a lost marker is out of view.
    ar.setPose(Pose{{0, 26, 0}, Quaternion::Euler(-30, 0, 0)});
    ar.update(0.3);
    image = ar.cameraImage(CameraPixelFormat::RGB888);
    const auto wall = pixel(160, 120);
    // High red and high blue together mean a pale surface, unlike the boards, where red exceeds
    // blue.
    EXPECT_GT(wall[0], 150);
    EXPECT_GT(wall[2], 150);
    // Back at the pose where this pixel was red, so its new colour can be put down to the lost
    // marker and not to the camera.
    ar.setPose(SimulatedArPlatform::defaultPose());
    ar.lost();
    ar.update(0.4);
    image = ar.cameraImage(CameraPixelFormat::RGB888);
    EXPECT_NE(pixel(120, 90), (std::vector<int>{220, 40, 40}));
}

// The picture is drawn again only when what the camera sees changed: a still camera hands out
// the same picture, in each format, frame after frame.
TEST(SimulatedArPlatform, DrawsANewPictureOnlyWhenTheViewChanged) {
    SimulatedArPlatform ar({}, 32, 24);
    ar.initialize();
    ar.setFrameFormat(CameraPixelFormat::RGB888, true);
    ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true);
    ar.update(0);
    auto colour = ar.cameraImage(CameraPixelFormat::RGB888);
    auto grey = ar.cameraImage(CameraPixelFormat::GRAYSCALE);
    ASSERT_TRUE(colour && grey);
    // The time moves on although nothing in view does, so time alone must not cause a new drawing.
    for (int frame = 1; frame <= 5; ++frame) {
        ar.update(frame * 0.1);
        EXPECT_EQ(ar.cameraImage(CameraPixelFormat::RGB888), colour) << "frame " << frame;
        EXPECT_EQ(ar.cameraImage(CameraPixelFormat::GRAYSCALE), grey) << "frame " << frame;
    }
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"moved",
         [&] {
             ar.setPose(Pose{{1, 26, 0}, SimulatedArPlatform::defaultPose().rotation});
         }},
        {"lost", [&] { ar.lost(); }},
        {"found", [&] { ar.found(); }},
        {"another poster recognised", [&] { ar.recognise("card-2", ""); }},
    };
    // Starts after the last time of the loop above, 0.5, so time keeps rising.
    double time = 1.0;
    // The changes build on one another: the marker is lost after the move and found again after
    // that. Both formats must give a new picture, which becomes the reference for the next change,
    // and a further update without a change must return it again.
    for (const auto& c : changes) {
        c.apply();
        ar.update(time += 0.1);
        const auto next = ar.cameraImage(CameraPixelFormat::RGB888);
        ASSERT_TRUE(next);
        EXPECT_NE(next, colour) << c.change;
        EXPECT_NE(ar.cameraImage(CameraPixelFormat::GRAYSCALE), grey) << c.change;
        colour = next;
        grey = ar.cameraImage(CameraPixelFormat::GRAYSCALE);
        ar.update(time += 0.1);
        EXPECT_EQ(ar.cameraImage(CameraPixelFormat::RGB888), colour) << "still after " << c.change;
    }
}

TEST(SimulatedArPlatform, OnlySupportedFormatsAreRegistered) {
    SimulatedArPlatform ar({}, 16, 16);
    ar.initialize();
    EXPECT_TRUE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    ar.setSupportedFormats({CameraPixelFormat::GRAYSCALE});
    ar.update(0);
    // Withdrawing support also ends the delivery of a format that was registered earlier.
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888)) << "no longer delivered";
    EXPECT_FALSE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    EXPECT_TRUE(ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true));
    // Registered after the last update, yet its picture is available without another one.
    EXPECT_TRUE(ar.cameraImage(CameraPixelFormat::GRAYSCALE));
}

TEST(SimulatedArPlatform, UnregisteredFormatGivesNoPicture) {
    SimulatedArPlatform ar({}, 64, 48);
    ar.initialize();
    ar.update(0);
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888));
    ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true);
    ar.update(0.1);
    auto grey = ar.cameraImage(CameraPixelFormat::GRAYSCALE);
    ASSERT_TRUE(grey);
    // One byte per pixel and no padding at the row ends: 3072 bytes in all, which is why the
    // stride equals the width of 48.
    EXPECT_EQ(grey->pixels.size(), 64u * 48u);
    // Turned as the colour picture is.
    EXPECT_EQ(grey->width, 48);
    EXPECT_EQ(grey->height, 64);
    EXPECT_EQ(grey->stride, 48);
    ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, false);
    // Unregistering takes effect at once, with no update in between.
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::GRAYSCALE));
}

}  // namespace
}  // namespace korvel
