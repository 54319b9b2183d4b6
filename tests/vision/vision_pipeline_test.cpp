/*
 * Plays scripted synthetic camera pictures through a VisionPipeline and checks what the
 * FrameReport of each one says. A test builds keyframes, makes a SyntheticCamera and a session,
 * and feeds the pictures in order, since the answer to one picture depends on those before it. The
 * timing tests boil a run down to one word a picture and compare the whole list. Others hand-build
 * unusable images or call the intrinsics and tracking methods directly. Each test has its own
 * session.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vision/pose_conversion.h"
#include "support/log_capture.h"
#include "vision/accuracy_table.h"

namespace korvel::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Built on the first call and kept for the whole run, so the tests share one database; a test that
// changed it would change the results of those after it.
const std::shared_ptr<TargetDatabase>& threePosters() {
    static const auto database = posterDatabase(3);
    return database;
}

SyntheticKeyframe view(double time, bool visible = true) {
    SyntheticKeyframe k;
    k.time = time;
    k.distance = 2.0;
    // The camera circles at 20 degrees a second starting from 10: the view at 0.5 s has yaw 10 +
    // 0.5 * 20 = 20. Distance and pitch stay fixed, so yaw is the only part of the pose that
    // changes.
    k.yaw = 10.0 + time * 20.0;
    k.pitch = 20.0;
    k.visible = visible;
    return k;
}

// What each picture of a session changed, one word a picture: "result", "found", "lost",
// "seen" (tracked, no change) or "-".
std::vector<std::string> journal(VisionPipeline& session, SyntheticCamera& camera) {
    std::vector<std::string> words;
    CameraImage frame;
    double time = 0.0;
    std::string error;
    // Any status but Frame ends the run, an error included; the list then comes out too short and
    // the comparison in the test fails.
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        const FrameReport r = session.process(frame, time);
        // A recognition wins over a tracking change, so a picture gives one word even if its
        // report holds both.
        if (r.recognition) {
            words.push_back("result " + r.recognition->uniqueTargetId);
        } else if (r.trackingChanged) {
            words.push_back(*r.trackingChanged ? "found" : "lost");
        } else {
            words.push_back(r.seen ? "seen" : "-");
        }
    }
    return words;
}

TEST(VisionPipeline, ARecognitionIsReportedOnceThenFoundOnTheNextPictureAndRecognitionStops) {
    SyntheticCamera camera(posterScript(2, kWidth, kHeight, {view(0.0), view(4 / 30.0)}));
    auto session = pipelineFor(threePosters(), camera);
    ASSERT_TRUE(session->recognitionEnabled());
    EXPECT_EQ(journal(*session, camera),
              (std::vector<std::string>{"result poster-2", "found", "seen", "seen", "seen"}));
    EXPECT_FALSE(session->recognitionEnabled());
    EXPECT_EQ(session->trackedTarget(), posterId(2));
    EXPECT_TRUE(session->found());
}

TEST(VisionPipeline, WithRecognitionOffAPosterInViewIsNotReported) {
    SyntheticCamera camera(posterScript(1, kWidth, kHeight, {view(0.0), view(2 / 30.0)}));
    auto session = pipelineFor(threePosters(), camera);
    session->setRecognitionEnabled(false);
    EXPECT_EQ(journal(*session, camera), (std::vector<std::string>{"-", "-", "-"}));
    EXPECT_TRUE(session->trackedTarget().empty());
}

// The target counts as lost on the fourth missed picture in a row. Picture 4 is a single miss and
// changes nothing, so 5 is plainly "seen" with no new "found"; 8, 9 and 10 are misses and 11
// brings "lost". The misses after that report no second loss.
TEST(VisionPipeline, OneBadPictureDoesNotLoseTheTargetButAFewDo) {
    // Pictures 0-3 show the poster, 4 does not, 5-7 do, 8-13 do not.
    const double f = 1 / 30.0;
    SyntheticCamera camera(posterScript(3, kWidth, kHeight,
                                        {view(0), view(3 * f), view(4 * f, false), view(5 * f),
                                         view(7 * f), view(8 * f, false), view(13 * f, false)}));
    auto session = pipelineFor(threePosters(), camera);
    const auto words = journal(*session, camera);
    EXPECT_EQ(words,
              (std::vector<std::string>{"result poster-3", "found", "seen", "seen", "-", "seen",
                                        "seen", "seen", "-", "-", "-", "lost", "-", "-"}));
}

// The poster is gone in pictures 3 to 7, so the loss comes at 6. When it returns, picture 8 is
// only "seen" and 9 is "found", the same one-picture delay as after a recognition, but no "result"
// comes first.
TEST(VisionPipeline, TrackingAPosterAgainAfterItWasLostNeedsNoNewRecognition) {
    const double f = 1 / 30.0;
    SyntheticCamera camera(posterScript(
        1, kWidth, kHeight,
        {view(0), view(2 * f), view(3 * f, false), view(7 * f, false), view(8 * f), view(10 * f)}));
    auto session = pipelineFor(threePosters(), camera);
    EXPECT_EQ(journal(*session, camera),
              (std::vector<std::string>{"result poster-1", "found", "seen", "-", "-", "-", "lost",
                                        "-", "seen", "found", "seen"}));
}

TEST(VisionPipeline, SmoothedPoseFollowsAMovingCameraWithoutLag) {
    // Turning 20 degrees a second around the poster.
    SyntheticCamera camera(posterScript(2, kWidth, kHeight, {view(0.0), view(0.5)}));
    auto session = pipelineFor(threePosters(), camera);
    double raw = 0.0;
    double smooth = 0.0;
    int n = 0;
    CameraImage frame;
    double time = 0.0;
    std::string error;
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        const FrameReport r = session->process(frame, time);
        // Pictures without both poses are left out of both sums, so the two means cover the same
        // pictures.
        if (!r.cameraPose || !r.measuredPose)
            continue;
        const Pose truth = camera.cameraPose(camera.lastState());
        raw += rotationErrorDegrees(*r.measuredPose, truth);
        smooth += rotationErrorDegrees(*r.cameraPose, truth);
        ++n;
    }
    // Guards the divisions below and keeps the means from resting on a few of the roughly 16
    // pictures.
    ASSERT_GT(n, 10);
    // At 20 degrees a second the camera turns about 0.67 degrees between pictures, so a smoothed
    // pose trailing by one whole picture would tend to exceed the 0.5 allowed over the raw error.
    EXPECT_LT(smooth / n, raw / n + 0.5) << "mean rotation error, degrees";
}

TEST(VisionPipeline, UnusablePicturesAreSkippedWithAnErrorAndChangeNothing) {
    VisionPipeline session(threePosters());
    CameraImage zero;
    zero.format = CameraPixelFormat::RGB888;
    CameraImage shortBuffer;
    shortBuffer.format = CameraPixelFormat::RGB888;
    shortBuffer.width = 64;
    shortBuffer.height = 48;
    shortBuffer.stride = 64 * 3;
    shortBuffer.pixels.resize(100);
    CameraImage unknownFormat = shortBuffer;
    unknownFormat.format = CameraPixelFormat::UNKNOWN_FORMAT;
    // The buffer gets its full 64 * 48 * 3 = 9216 bytes, so the format is the only thing wrong
    // with this picture.
    unknownFormat.pixels.resize(64 * 48 * 3);
    for (const CameraImage* frame : {&zero, &shortBuffer, &unknownFormat}) {
        const FrameReport r = session.process(*frame, 0.0);
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(r.recognition);
        EXPECT_FALSE(r.trackingChanged);
        EXPECT_FALSE(session.search(*frame));
    }
    EXPECT_TRUE(session.recognitionEnabled());
}

TEST(VisionPipeline, PicturesTooThinToSearchAreSkippedWhetherSearchingOrTracking) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {50, 1}, {1, 50}, {1300, 3}, {3, 1300}, {2000, 2}, {700, 8}};
    SyntheticCamera camera(posterScript(2, kWidth, kHeight, {view(0.0), view(2 / 30.0)}));
    auto session = pipelineFor(threePosters(), camera);
    CameraImage poster;
    double time = 0.0;
    std::string error;
    // Searching has to come first: both rounds use one session, and the poster pictures of the
    // second round switch it to tracking.
    for (const bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "searching");
        if (tracking) {
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(camera.read(poster, time, error), CameraSource::Status::Frame);
                session->process(poster, time);
            }
            ASSERT_TRUE(session->found());
        }
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            CameraImage thin;
            thin.format = CameraPixelFormat::RGB888;
            thin.width = size.width;
            thin.height = size.height;
            thin.stride = size.width * 3;
            thin.pixels.resize(static_cast<std::size_t>(thin.stride) * size.height);
            // A fixed, uneven pattern (0, 138, 25, ...) gives the picture contrast, so that its
            // size and not a blank surface is the reason to refuse it.
            for (std::size_t i = 0; i < thin.pixels.size(); ++i)
                thin.pixels[i] = static_cast<std::uint8_t>(i * 7919 % 251);
            const FrameReport r = session->process(thin, time);
            EXPECT_NE(r.error.find("too small"), std::string::npos) << r.error;
            EXPECT_FALSE(r.recognition);
            EXPECT_FALSE(r.seen);
            EXPECT_FALSE(session->search(thin));
        }
    }
    EXPECT_EQ(session->trackedTarget(), posterId(2)) << "a few bad pictures are not a loss";
}

TEST(VisionPipeline, AnUnknownTargetCannotBeTrackedAndAnEmptyDatabaseWarnsOnce) {
    LogCapture log;
    VisionPipeline session(std::make_shared<TargetDatabase>());
    EXPECT_FALSE(session.startTracking("nobody"));
    EXPECT_TRUE(log.contains(log::Level::Error, "Cannot track target nobody"));
    SyntheticCamera camera(posterScript(1, 160, 120, {view(0.0), view(1 / 30.0)}));
    CameraImage frame;
    double time = 0.0;
    std::string error;
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        const FrameReport r = session.process(frame, time);
        EXPECT_FALSE(r.recognition);
        EXPECT_TRUE(r.error.empty());
    }
    std::size_t warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.message.find("target database is empty") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

TEST(VisionPipeline, CalibratedIntrinsicsAreScaledAndOtherAspectsFallBackToTheDefaultView) {
    VisionPipeline session(threePosters());
    const CameraIntrinsics calibrated = CameraIntrinsics::fromVerticalFov(1280, 960, 50.0);
    session.setIntrinsics(calibrated);
    // The same 4:3 shape at half the size, so focal length and centre are halved: cy goes from 480
    // to 240. The 1280x720 picture below is 16:9, which the calibration doesn't fit, so the
    // default field of view is used.
    const CameraIntrinsics half = session.intrinsicsFor(640, 480);
    EXPECT_DOUBLE_EQ(half.fx, calibrated.fx / 2);
    EXPECT_DOUBLE_EQ(half.cy, 240.0);
    const CameraIntrinsics wide = session.intrinsicsFor(1280, 720);
    EXPECT_NEAR(wide.verticalFovDegrees(), VisionPipeline::Settings{}.defaultVerticalFov, 1e-9);
    LogCapture log;
    CameraIntrinsics broken;
    session.setIntrinsics(broken);
    EXPECT_TRUE(log.contains(log::Level::Warning, "Camera intrinsics ignored"));
}

}  // namespace
}  // namespace korvel::testing
