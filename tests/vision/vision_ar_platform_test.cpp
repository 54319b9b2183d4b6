/*
 * Runs the vision AR platform and its tracker from camera source to callbacks, with synthetic
 * scenes, picture folders, a video clip and a camera that breaks. The platform tests subscribe
 * first, then initialize, then call update repeatedly and compare a journal of events with the
 * expected order. The tracker tests have no platform to run their callbacks, so they drain the
 * main thread queue themselves until the session reports its end. Loops that wait have a time
 * limit, a frame limit or a check for the end of the stream, so a fault shows as a failed check
 * and not as a hang.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/camera_image_turn.h"
#include "platform/temp_folder.h"
#include "platform/vision/image_folder_source.h"
#include "platform/vision/pose_conversion.h"
#include "platform/vision/synthetic_camera.h"
#include "platform/vision/vision_ar_platform.h"
#include "platform/vision/vision_tracker.h"
#include "support/log_capture.h"
#include "vision/accuracy_table.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

// Runs the platform's frames until `done` holds; the camera works on its own thread, so the
// loop naps between frames. Gives up after a generous time.
bool updateUntil(ArPlatform& ar, const std::function<bool()>& done) {
    // The limit is in real time, while the time passed to update advances by a sixtieth of a
    // second per call however long the call takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double time = 0.0;
    for (;;) {
        ar.update(time += 1.0 / 60.0);
        // Tested after the update and before the deadline, so there is at least one update and a
        // success in the last round still counts.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A content folder with two posters and a synthetic scene of the second one: the poster in
// view for a second, then out of it for half a second.
struct Scene {
    // Holds the files that the options name, so a Scene has to live as long as the platform using
    // it.
    TempFolder folder;
    Scene() {
        std::filesystem::create_directories(folder / "targets");
        writePoster(folder / "targets" / "one.png", 11);
        writePoster(folder / "targets" / "two.png", 12);
        writeText(folder / "targets" / "targets.json",
                  R"({"targets":[)" + targetEntry("uid-one", "one.png") + "," +
                      targetEntry("uid-two", "two.png") + "]}");
        // At 30 pictures a second, picture 31 (1.033 s) still shows the poster and picture 32
        // (1.067 s) is past the keyframe that hides it. The last keyframe, at 1.5 s, makes picture
        // 45 the last one. The frame numbers expected in the unpaced test follow from these times.
        writeText(folder / "scene.json", R"({"poster": "targets/two.png", "markerWidth": 0.2,
            "width": 640, "height": 480, "fov": 50, "fps": 30, "keyframes": [
            {"time": 0, "distance": 2, "pitch": 20, "yaw": 10},
            {"time": 1, "distance": 2.2, "pitch": 25, "yaw": 20},
            {"time": 1.05, "visible": false}, {"time": 1.5, "visible": false}]})");
    }
    VisionArPlatform::Options options() const {
        // The tests that count updates need the final false, with which each update takes one
        // picture.
        return {"synthetic:" + (folder / "scene.json").string(), folder.path(), {}, false};
    }
};

// Follows one poster through a whole session: recognised, tracked, lost, then the end of the
// stream. The handler reacts to the result from inside the callback, so the platform has to bear
// being reconfigured in the middle of an update.
TEST(VisionArPlatform, RecognisesTracksAndLosesAPosterOfTheSyntheticCamera) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    std::vector<std::string> journal;
    SubscriptionBag subscriptions;
    subscriptions += ar.newSearchResult.subscribe([&](const TargetSearchResult& r) {
        journal.push_back("result " + r.uniqueTargetId + " " + r.targetName);
        // As the AR session hands a result over.
        ar.setCloudRecognitionEnabled(false);
        ar.clearTrackables();
        ar.startTracking(r.uniqueTargetId);
    });
    subscriptions += ar.trackingFound.subscribe(
        [&](const std::string& id) { journal.push_back("found " + id); });
    subscriptions +=
        ar.trackingLost.subscribe([&](const std::string& id) { journal.push_back("lost " + id); });
    int started = 0;
    // Counts the calls, to show that the session reports its start once and not for each picture.
    auto startedCallback = ar.registerStartedCallback([&] { ++started; });
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    EXPECT_FALSE(ar.isInitialized());
    ar.initialize();
    ASSERT_TRUE(ar.isInitialized());
    ASSERT_NE(ar.database(), nullptr);
    EXPECT_EQ(ar.database()->targets().size(), 2u);

    // Pose and picture are taken at the first tracked frame, because the pose is gone by the time
    // the session has ended.
    std::optional<Pose> trackedPose;
    std::shared_ptr<const CameraImage> picture;
    ASSERT_TRUE(updateUntil(ar, [&] {
        if (ar.isTracking() && !trackedPose) {
            trackedPose = ar.cameraPose();
            picture = ar.cameraImage(CameraPixelFormat::RGB888);
        }
        return ar.sessionEnded();
    }));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"result uid-two Affiche uid-two", "found uid-two",
                                                 "lost uid-two"}));
    EXPECT_FALSE(ar.cloudRecognitionEnabled()) << "switched off by the recognition";
    // Losing the poster ends the tracking but does not forget which target to follow.
    EXPECT_EQ(ar.trackedTarget(), "uid-two");
    EXPECT_FALSE(ar.isTracking());
    EXPECT_FALSE(ar.cameraPose());
    EXPECT_NE(ar.sessionError().find("ended"), std::string::npos) << ar.sessionError();

    // The camera looked at the poster from about 2 widths (64 world units) above it.
    ASSERT_TRUE(trackedPose);
    // Two widths being 64 units, one is 32. The scene moves away to 2.2 widths, or 70.4 units,
    // which lies outside the tolerance, so the pose must date from early in the scene.
    EXPECT_NEAR(trackedPose->position.magnitude(), 64.0f, 6.0f);
    // With the first keyframe's pitch of 20 and yaw of 10 degrees, the height is about 64 * cos 20
    // * cos 10 = 59.
    EXPECT_GT(trackedPose->position.y, 50.0f);
    EXPECT_NEAR(ar.fieldOfView(), 50.0f, 1e-3f);
    // The 640 x 480 view turned a quarter counter-clockwise, as a phone's sensor gives it.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 480);
    EXPECT_EQ(picture->height, 640);
    // Three bytes per pixel and no padding at the end of a row.
    EXPECT_EQ(picture->stride, 480 * 3);
    EXPECT_EQ(picture->pixels.size(), 640u * 480u * 3u);
}

// Pins each event to the update that raises it. The handler only notes the result and starts
// nothing, so the found event also shows that the platform goes on to track a recognised target by
// itself.
TEST(VisionArPlatform, UnpacedEachUpdateTakesTheNextPicture) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    std::vector<std::string> journal;
    // Raised before each update and captured by reference, so the handlers see the number of the
    // update under way. Update n takes picture n - 1.
    int frame = 0;
    SubscriptionBag subscriptions;
    subscriptions += ar.newSearchResult.subscribe(
        [&](const TargetSearchResult&) { journal.push_back("result " + std::to_string(frame)); });
    subscriptions += ar.trackingFound.subscribe(
        [&](const std::string&) { journal.push_back("found " + std::to_string(frame)); });
    subscriptions += ar.trackingLost.subscribe(
        [&](const std::string&) { journal.push_back("lost " + std::to_string(frame)); });
    ar.initialize();
    // Pictures 0-31 show the poster, 32 on do not; the lost comes after 4 pictures without it.
    while (!ar.sessionEnded() && frame < 100)
        ar.update(++frame / 30.0);
    // The poster is missing from pictures 32, 33, 34 and 35; the last of these is taken by update
    // 36.
    EXPECT_EQ(journal, (std::vector<std::string>{"result 1", "found 2", "lost 36"}));
    EXPECT_EQ(frame, 47) << "46 pictures, then the end of the stream";
}

TEST(VisionArPlatform, CameraPicturesAreGivenOnlyInRegisteredFormats) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    // A refused format must not get in the way of registering a proper one next.
    EXPECT_FALSE(ar.setFrameFormat(CameraPixelFormat::UNKNOWN_FORMAT, true));
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true));
    ar.initialize();
    // No picture exists straight after initialize, so the checks below wait for the first one.
    ASSERT_TRUE(
        updateUntil(ar, [&] { return ar.cameraImage(CameraPixelFormat::GRAYSCALE) != nullptr; }));
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888)) << "not registered";
    // The refusal holds for a running session too, not just before initialize.
    EXPECT_FALSE(ar.setFrameFormat(CameraPixelFormat::RGBA8888, true))
        << "delivered in RGB888 and GRAYSCALE only";
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGBA8888));
    EXPECT_TRUE(ar.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO));
    EXPECT_TRUE(ar.setFocusMode(FocusMode::FOCUS_MODE_TRIGGERAUTO));
    EXPECT_FALSE(ar.setFocusMode(FocusMode::FOCUS_MODE_MACRO)) << "nothing to focus closer";
    const auto gray = ar.cameraImage(CameraPixelFormat::GRAYSCALE);
    ASSERT_TRUE(gray);
    // The turned picture is 480 wide and grey takes one byte per pixel.
    EXPECT_EQ(gray->stride, 480);
    // Takes effect at once: the next read finds nothing, with no update in between.
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, false));
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::GRAYSCALE));
}

// Camera pictures of a folder, noise of three seeds, and the RGB888 picture OpenCV reads of each.
struct NoiseFolder {
    TempFolder folder;
    // Entry i is the upright picture in file i, which the tests compare with what the platform
    // delivers.
    std::vector<cv::Mat> rgb;
    explicit NoiseFolder(int pictures, int width = 64, int height = 48) {
        std::filesystem::create_directories(folder / "camera");
        for (int i = 0; i < pictures; ++i) {
            cv::Mat bgr(height, width, CV_8UC3);
            // A seed of its own makes each picture differ from the others, so a repeated or
            // skipped one is noticed, and keeps it the same in each run.
            cv::theRNG().state = 1000 + i;
            // The upper bound is exclusive, so values run from 0 to 255.
            cv::randu(bgr, 0, 256);
            const auto file = folder / "camera" / ("frame" + std::to_string(i) + ".png");
            // PNG loses nothing, which lets the tests compare bytes exactly. A fatal assertion
            // cannot be used in a constructor, hence EXPECT.
            EXPECT_TRUE(cv::imwrite(file.string(), bgr));
            // Declared inside the loop because the vector's entries share their matrix's buffer:
            // one matrix reused for each picture would leave them all showing the last.
            cv::Mat converted;
            cv::cvtColor(bgr, converted, cv::COLOR_BGR2RGB);
            rgb.push_back(converted);
        }
    }
    std::string camera() const { return "dir:" + (folder / "camera").string(); }
    VisionArPlatform::Options options() const { return {camera(), folder.path(), {}, false}; }
};

std::vector<std::uint8_t> bytesOf(const cv::Mat& picture) {
    // A matrix may have gaps between its rows; cloning closes them, so the bytes can be read as
    // one run.
    const cv::Mat packed = picture.isContinuous() ? picture : picture.clone();
    return {packed.data, packed.data + packed.total() * packed.elemSize()};
}

// The bytes of an upright picture as the sensor delivers it, turned by the platform's own turn.
std::vector<std::uint8_t> sensorBytesOf(const cv::Mat& upright, CameraPixelFormat format) {
    CameraImage image;
    image.format = format;
    image.width = upright.cols;
    image.height = upright.rows;
    image.stride = upright.cols * static_cast<int>(upright.elemSize());
    image.pixels = bytesOf(upright);
    return turnedCounterClockwise(image).pixels;
}

// Checks byte for byte that both formats come from the same picture at each update, and that a
// picture handed out earlier keeps its contents while later ones arrive.
TEST(VisionArPlatform, EachPictureComesInEveryRegisteredFormatAsOpenCvConvertsIt) {
    NoiseFolder camera(3);
    // Keeps a capture of the log in place while the refused formats are tried.
    LogCapture log;
    VisionArPlatform ar(camera.options());
    for (CameraPixelFormat refused :
         {CameraPixelFormat::RGBA8888, CameraPixelFormat::UNKNOWN_FORMAT})
        EXPECT_FALSE(ar.setFrameFormat(refused, true)) << pixelFormatName(refused);
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, true));
    ar.initialize();
    std::shared_ptr<const CameraImage> first;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        ar.update(i / 30.0);
        const auto rgb = ar.cameraImage(CameraPixelFormat::RGB888);
        const auto gray = ar.cameraImage(CameraPixelFormat::GRAYSCALE);
        ASSERT_TRUE(rgb);
        ASSERT_TRUE(gray);
        // As a phone's sensor holds the upright view: turned a quarter counter-clockwise.
        EXPECT_EQ(rgb->format, CameraPixelFormat::RGB888);
        EXPECT_EQ(rgb->width, 48);
        EXPECT_EQ(rgb->height, 64);
        EXPECT_EQ(rgb->stride, 48 * 3);
        EXPECT_EQ(rgb->pixels, sensorBytesOf(camera.rgb[i], CameraPixelFormat::RGB888));
        cv::Mat expectedGray;
        // The expected grey is made from the upright picture and turned afterwards, in
        // sensorBytesOf.
        cv::cvtColor(camera.rgb[i], expectedGray, cv::COLOR_RGB2GRAY);
        EXPECT_EQ(gray->format, CameraPixelFormat::GRAYSCALE);
        EXPECT_EQ(gray->width, 48);
        EXPECT_EQ(gray->height, 64);
        EXPECT_EQ(gray->stride, 48);
        EXPECT_EQ(gray->pixels, sensorBytesOf(expectedGray, CameraPixelFormat::GRAYSCALE));
        // Converted once, by the camera's worker: reading again hands out the same picture.
        EXPECT_EQ(ar.cameraImage(CameraPixelFormat::RGB888).get(), rgb.get());
        EXPECT_EQ(ar.cameraImage(CameraPixelFormat::GRAYSCALE).get(), gray.get());
        EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGBA8888));
        // Held across the later updates for the check after the loop.
        if (i == 0)
            first = rgb;
    }
    // A picture held by a reader is never reused for later ones.
    EXPECT_EQ(first->pixels, sensorBytesOf(camera.rgb[0], CameraPixelFormat::RGB888));
    // Unregistered: gone at once, and the other format goes on.
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::GRAYSCALE, false));
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::GRAYSCALE));
    // Taking one format away must not drop the current picture of the other.
    EXPECT_TRUE(ar.cameraImage(CameraPixelFormat::RGB888));
}

// The scene shows a poster that other tests recognise, so the absence of results is due to the
// switch alone.
TEST(VisionArPlatform, WithCloudRecognitionOffNothingIsRecognised) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    int results = 0;
    auto s = ar.newSearchResult.subscribe([&](const TargetSearchResult&) { ++results; });
    // Set before initialize, so that not even the first picture is searched.
    ar.setCloudRecognitionEnabled(false);
    ar.initialize();
    ASSERT_TRUE(updateUntil(ar, [&] { return ar.sessionEnded(); }));
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(ar.trackedTarget().empty());
}

// Pauses before the first update, so the poster has not been found yet and the resumed session has
// to find it exactly once.
TEST(VisionArPlatform, APausedSessionTellsItsListenersAndGoesOnWhenResumed) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    std::vector<bool> pauses;
    auto s = ar.registerPauseCallback([&](bool paused) { pauses.push_back(paused); });
    ar.initialize();
    ar.pause(true);
    ar.pause(false);
    // No update lies between, so the listeners are told from within pause itself.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    int found = 0;
    auto f = ar.trackingFound.subscribe([&](const std::string&) { ++found; });
    ASSERT_TRUE(updateUntil(ar, [&] { return ar.sessionEnded(); }));
    EXPECT_EQ(found, 1);
}

// Descriptors this process holds open on `file`.
int descriptorsOpenOn(const std::filesystem::path& file) {
    // The links give resolved paths, so a temporary folder reached through a symbolic link would
    // not match as written.
    const auto wanted = std::filesystem::canonical(file);
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor may close during the walk; its link then cannot be read and does not count.
        // The error code is looked at after the read has set it.
        n += std::filesystem::read_symlink(entry.path(), ec) == wanted && !ec;
    }
    return n;
}

// Takes a video clip through pause and resume, watching from outside, through the process's open
// descriptors, whether the file is really let go.
TEST(VisionArPlatform, PausingClosesTheCameraFileAndResumingOpensItAgain) {
    TempFolder folder;
    const auto clip = folder / "clip.avi";
    {
        // The writer's block ends before the platform opens the clip: closing it completes the
        // file and keeps its own descriptor out of the counts.
        cv::VideoWriter writer(clip.string(), cv::CAP_FFMPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        // Each picture is a flat red in OpenCV's BGR order, 20 for the first, 40 for the second
        // and up to 200, so the first byte of an RGB888 picture tells its place in the clip.
        for (int i = 0; i < 10; ++i)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 20 * (i + 1))));
    }
    LogCapture log;
    VisionArPlatform ar({"file:" + clip.string(), folder.path(), {}, false});
    std::vector<bool> pauses;
    auto s = ar.registerPauseCallback([&](bool paused) {
        // The camera is already closed, or open again, when the listeners hear of it.
        pauses.push_back(paused);
        EXPECT_EQ(descriptorsOpenOn(clip) == 0, paused);
    });
    ASSERT_TRUE(ar.setFrameFormat(CameraPixelFormat::RGB888, true));
    ar.initialize();
    ASSERT_TRUE(ar.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO));
    for (int i = 0; i < 3; ++i)
        ar.update(i / 25.0);
    ASSERT_TRUE(ar.cameraImage(CameraPixelFormat::RGB888));
    // The clip's compression loses a little, hence the tolerance of 8; the neighbours at 40 and 80
    // are well outside it.
    EXPECT_NEAR(ar.cameraImage(CameraPixelFormat::RGB888)->pixels[0], 60, 8) << "third picture";
    // At least one, as a decoder may hold the file open more than once.
    EXPECT_GE(descriptorsOpenOn(clip), 1);

    ar.pause(true);
    EXPECT_EQ(descriptorsOpenOn(clip), 0) << "the video file is released";
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888)) << "no picture while closed";
    EXPECT_FALSE(ar.setFocusMode(FocusMode::FOCUS_MODE_TRIGGERAUTO)) << "no camera to focus";
    // An update during the pause must neither deliver a picture nor open the camera again.
    ar.update(0.2);
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888));
    ar.pause(true);
    EXPECT_EQ(pauses, std::vector<bool>{true}) << "a repeated pause changes nothing";

    ar.pause(false);
    EXPECT_GE(descriptorsOpenOn(clip), 1);
    // The mode set before the pause survives it, and the trigger refused while paused has not
    // replaced it.
    EXPECT_EQ(ar.focusMode(), FocusMode::FOCUS_MODE_CONTINUOUSAUTO);
    // Reopening alone gives no picture; the first one comes with an update.
    ar.update(0.3);
    const auto reopened = ar.cameraImage(CameraPixelFormat::RGB888);
    ASSERT_TRUE(reopened);
    // A clip that went on where it stopped would give 80, its fourth picture.
    EXPECT_NEAR(reopened->pixels[0], 20, 8) << "the reopened file plays from its start";
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    // Closing the camera for a pause must not be logged as a session that failed.
    EXPECT_FALSE(log.contains(log::Level::Error, "Vision AR platform")) << log.text();
}

TEST(VisionArPlatform, APauseLosesTheTrackedTargetAndTheResumedCameraFindsItAgain) {
    Scene scene;
    VisionArPlatform ar(scene.options());
    std::vector<std::string> journal;
    auto f = ar.trackingFound.subscribe(
        [&](const std::string& id) { journal.push_back("found " + id); });
    auto l =
        ar.trackingLost.subscribe([&](const std::string& id) { journal.push_back("lost " + id); });
    ar.initialize();
    double time = 0.0;
    // Stops at the end of the stream as well, so a poster that is never found fails the next check
    // instead of looping for ever.
    while (!ar.isTracking() && !ar.sessionEnded())
        ar.update(time += 1.0 / 30.0);
    ASSERT_TRUE(ar.isTracking());
    ar.pause(true);
    EXPECT_FALSE(ar.isTracking());
    EXPECT_FALSE(ar.cameraPose());
    // The lost event comes from within pause, before any further update, so listeners do not go on
    // showing content for a camera that is closed.
    EXPECT_EQ(journal, (std::vector<std::string>{"found uid-two", "lost uid-two"}));
    ar.pause(false);
    // Kept through the pause, so the target is found again without being chosen anew.
    EXPECT_EQ(ar.trackedTarget(), "uid-two") << "still the target to follow";
    while (!ar.isTracking() && !ar.sessionEnded())
        ar.update(time += 1.0 / 30.0);
    EXPECT_TRUE(ar.cameraPose());
    EXPECT_EQ(journal,
              (std::vector<std::string>{"found uid-two", "lost uid-two", "found uid-two"}));
}

// Both things the platform needs are missing. It still counts as initialized, but the session has
// ended with a reason, the started callback stays silent and each problem has its own log line.
TEST(VisionArPlatform, AnUnreadableCameraOrAnEmptyDatabaseIsReportedAndNeverStarts) {
    TempFolder empty;
    LogCapture log;
    VisionArPlatform ar({"v4l2:/dev/video-korvel-absent", empty.path(), {}, true});
    int started = 0;
    auto s = ar.registerStartedCallback([&] { ++started; });
    ar.initialize();
    // An update on a session that never started must do no harm.
    ar.update(0.0);
    EXPECT_TRUE(ar.isInitialized());
    EXPECT_TRUE(ar.sessionEnded());
    EXPECT_NE(ar.sessionError().find("does not exist"), std::string::npos);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(log.contains(log::Level::Error, "No target list"));
    EXPECT_TRUE(log.contains(log::Level::Warning, "no target can be recognised"));
    EXPECT_TRUE(log.contains(log::Level::Error, "Vision AR platform: webcam"));
    EXPECT_FALSE(ar.cameraImage(CameraPixelFormat::RGB888));
    EXPECT_FALSE(ar.setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO));
}

// A camera that delivers a few pictures and then breaks, as an unplugged webcam does.
class FailingCamera : public CameraSource {
  public:
    // The number of good pictures before the failure; with 3, the fourth read fails.
    explicit FailingCamera(int pictures) : pictures_(pictures) {}
    Status read(CameraImage& frame, double& time, std::string& error) override {
        // The count stays where it is on failure, so each later read fails too.
        if (read_ == pictures_) {
            error = "webcam /dev/video9 disappeared";
            return Status::Failed;
        }
        frame.format = CameraPixelFormat::RGB888;
        frame.width = 32;
        frame.height = 24;
        // 32 pixels of three bytes.
        frame.stride = 96;
        // A flat grey has nothing to recognise, so the reports are about the pictures alone.
        frame.pixels.assign(96 * 24, 60);
        // Times run 0, 0.04, 0.08, as from a camera giving 25 pictures a second.
        time = read_++ * 0.04;
        return Status::Frame;
    }
    double playbackRate() const override { return 0.0; }
    std::string description() const override { return "v4l2:/dev/video9"; }

  private:
    int pictures_;
    int read_ = 0;
};

TEST(VisionTracker, ACameraThatBreaksEndsTheSessionWithALogLine) {
    LogCapture log;
    // The callbacks run when this thread drains the queue, so the counters they change need no
    // lock.
    MainThreadQueue queue;
    auto formats = std::make_shared<CameraFormatRegistry>();
    ASSERT_TRUE(formats->setEnabled(CameraPixelFormat::RGB888, true));
    VisionTracker tracker(std::make_unique<FailingCamera>(3), posterDatabase(1), formats, queue,
                          {});
    int frames = 0;
    std::string ended;
    // The first callback gets a report per picture, the second the reason once the session is
    // over.
    tracker.start([&](const FrameReport&) { ++frames; },
                  [&](const std::string& reason) { ended = reason; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
        // The wait is short so that the loop looks at the deadline again even if nothing is
        // queued.
        queue.waitForPending(std::chrono::milliseconds(100));
        queue.drain();
    }
    // Pictures read before the failure are still reported, ahead of the end.
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(ended, "camera session ended: webcam /dev/video9 disappeared");
    EXPECT_FALSE(tracker.running());
    EXPECT_TRUE(log.contains(log::Level::Error, "camera session ended: webcam /dev/video9"));
    // The last picture remains readable after the session has ended.
    ASSERT_TRUE(formats->latest(CameraPixelFormat::RGB888));
    EXPECT_EQ(formats->latest(CameraPixelFormat::RGB888)->width, 24) << "the 32 x 24 view turned";
    ASSERT_TRUE(formats->latestView());
    // The view is the upright picture, so it keeps its width of 32.
    EXPECT_EQ(formats->latestView()->width, 32);
    ASSERT_TRUE(tracker.intrinsics());
    // The camera gives no lens data, so the default field of view applies.
    EXPECT_NEAR(tracker.intrinsics()->verticalFovDegrees(),
                VisionPipeline::Settings{}.defaultVerticalFov, 1e-9);
}

TEST(VisionTracker, PicturesTooThinToSearchAreSkippedWithAWarningAndTheSessionGoesOn) {
    // Pictures one or a few pixels high or wide, some only after the downscale to 640 wide.
    TempFolder folder;
    // Width, then height. Brought down to 640 wide, 1300 x 3 is about 1.5 pixels high and 2000 x 2
    // about 0.6; the 3 x 1300 one is too narrow to begin with.
    const cv::Size sizes[] = {{1, 1}, {50, 1}, {1300, 3}, {3, 1300}, {2000, 2}};
    char name[32];
    int n = 0;
    for (const cv::Size& size : sizes) {
        // Numbers padded to two digits put the thin pictures before 99.png when sorted by name.
        std::snprintf(name, sizeof name, "%02d.png", n++);
        cv::Mat noise(size, CV_8UC3);
        cv::randu(noise, 0, 255);
        ASSERT_TRUE(cv::imwrite((folder / name).string(), noise));
    }
    writePoster(folder / "99.png", 1);
    std::string error;
    auto source = ImageFolderSource::open(folder.path(), error);
    ASSERT_TRUE(source) << error;
    LogCapture log;
    MainThreadQueue queue;
    VisionTracker::Options options;
    options.paced = false;
    // There is no format registry, so this also shows that the tracker can do without one.
    VisionTracker tracker(std::move(source), posterDatabase(1), nullptr, queue, options);
    std::vector<std::string> errors;
    std::vector<std::string> results;
    std::string ended;
    tracker.start(
        [&](const FrameReport& r) {
            // Stored for good pictures too, where it is empty, so that the position in the list
            // matches the picture.
            errors.push_back(r.error);
            if (r.recognition)
                results.push_back(r.recognition->uniqueTargetId);
        },
        [&](const std::string& reason) { ended = reason; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
        queue.waitForPending(std::chrono::milliseconds(100));
        queue.drain();
    }
    EXPECT_NE(ended.find("ended"), std::string::npos) << ended;
    // One report per picture, six in all. It is a fatal check because the loop below reads the
    // first five by index.
    ASSERT_EQ(errors.size(), std::size(sizes) + 1);
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_NE(errors[i].find("too small"), std::string::npos) << i << ": " << errors[i];
    EXPECT_TRUE(errors.back().empty()) << errors.back();
    EXPECT_EQ(results, std::vector<std::string>{posterId(1)}) << "the poster after them is found";
    // One warning for each of the five thin pictures and none for the poster.
    EXPECT_EQ(log.count(log::Level::Warning), std::size(sizes)) << log.text();
}

TEST(VisionTracker, StoppingALiveSessionDoesNotWaitForTheCamera) {
    // Declared before the tracker that posts to it, so it is destroyed after it.
    MainThreadQueue queue;
    SyntheticKeyframe still;
    SyntheticScript script = posterScript(1, 160, 120, {still});
    // A script with a single keyframe would soon end by itself; looping keeps the session live
    // until it is stopped.
    script.loop = true;
    VisionTracker tracker(std::make_unique<SyntheticCamera>(std::move(script)), posterDatabase(1),
                          nullptr, queue, {});
    int frames = 0;
    tracker.start([&](const FrameReport&) { ++frames; }, [](const std::string&) {});
    // Makes sure that a report is already queued at the stop. Without this wait the count of 0 at
    // the end would prove nothing.
    ASSERT_TRUE(queue.waitForPending(std::chrono::seconds(60)));
    tracker.stop();
    EXPECT_FALSE(tracker.running());
    // Runs whatever is still queued; a report that outlived the stop would raise the count now.
    queue.drain();
    EXPECT_EQ(frames, 0) << "reports queued before the stop are dropped";
}

}  // namespace
}  // namespace korvel::testing
