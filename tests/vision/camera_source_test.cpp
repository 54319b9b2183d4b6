/*
 * Checks that camera sources, synthetic scripts and calibration files are read correctly and that
 * bad input is turned down with a telling message. Each test writes its own small inputs into a
 * temporary folder, opens them through the loader under test and compares what comes back. The
 * playback tests share one path: openCameraSource picks the source from the prefix of the address,
 * and play reads it picture by picture until it stops. Tests of refusals look for a fragment of
 * the error text, so the wording of those messages is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/temp_folder.h"
#include "platform/vision/camera_calibration.h"
#include "platform/vision/camera_source.h"
#include "platform/vision/synthetic_camera.h"
#include "support/log_capture.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

// Reads a source to its end: the first pixel's red value and the time of every picture.
struct Played {
    // First byte of each picture, which is red because play expects RGB888; a plain-coloured
    // picture can be told from the others by it.
    std::vector<int> reds;
    std::vector<double> times;
    // Stays Frame if play stops at its limit, so a test that expects End also proves that the
    // source ran out by itself.
    CameraSource::Status last = CameraSource::Status::Frame;
    std::string error;
};

// The limit keeps a source that never ends from hanging the test. The format checks are non-fatal:
// a wrong picture is reported and reading goes on.
Played play(CameraSource& source, int limit = 100) {
    Played p;
    CameraImage frame;
    double time = 0.0;
    while (static_cast<int>(p.reds.size()) < limit) {
        p.last = source.read(frame, time, p.error);
        if (p.last != CameraSource::Status::Frame)
            break;
        EXPECT_EQ(frame.format, CameraPixelFormat::RGB888);
        // Rows must be packed without padding: a picture 64 pixels wide has a stride of 192 bytes.
        EXPECT_EQ(frame.stride, frame.width * 3);
        p.reds.push_back(frame.pixels.at(0));
        p.times.push_back(time);
    }
    return p;
}

// OpenCV keeps channels in blue, green, red order, so red goes last in the scalar. A failed
// assertion here leaves only this helper, not the calling test.
void writeColour(const std::filesystem::path& file, int red) {
    cv::Mat bgr(48, 64, CV_8UC3, cv::Scalar(0, 0, red));
    ASSERT_TRUE(cv::imwrite(file.string(), bgr));
}

TEST(CameraSource, BadSourcesAreRefusedWithAClearError) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "empty");
    writeText(folder / "broken.mp4", "not a video");
    // The closing brace is left out on purpose: the file can be read but not parsed, which must
    // give another message than the absent none.json.
    writeText(folder / "script.json", "{\"poster\": 3");
    struct Case {
        std::string address;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"camera.mp4", "is not file:PATH, dir:PATH, v4l2:/dev/videoN or synthetic:SCRIPT"},
        {"file:", "is not file:PATH"},
        {"usb:0", "unknown camera source kind \"usb\""},
        {"file:" + (folder / "missing.mp4").string(), "does not exist"},
        {"file:" + (folder / "broken.mp4").string(), "cannot be decoded"},
        {"dir:" + (folder / "missing").string(), "does not exist"},
        {"dir:" + (folder / "empty").string(), "holds no PNG, JPEG or BMP picture"},
        {"v4l2:/dev/video-korvel-absent", "webcam /dev/video-korvel-absent does not exist"},
        {"synthetic:" + (folder / "none.json").string(), "cannot be read"},
        {"synthetic:" + (folder / "script.json").string(), "is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::string error;
        EXPECT_EQ(openCameraSource(c.address, error), nullptr);
        // Only a part of the message is compared, since the full text may also hold the temporary
        // path; the whole message is printed on a mismatch.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(CameraSource, AFolderPlaysItsPicturesInNameOrderAndSkipsUnreadableOnes) {
    TempFolder folder;
    // Written out of name order, so that playing in order of creation would give 20 before 10 and
    // fail.
    writeColour(folder / "b.png", 20);
    writeColour(folder / "a.png", 10);
    writeColour(folder / "c.jpg", 200);
    // Has a picture's extension but no picture inside, and sorts between b.png and c.jpg, so
    // playback has to get past it to reach the last one.
    writeText(folder / "b2.png", "broken");
    writeText(folder / "notes.txt", "not a picture");
    std::string error;
    auto source = openCameraSource("dir:" + folder.path().string(), error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->playbackRate(), 30.0);
    // Set up after the source is opened: the warning about b2.png is expected while pictures are
    // being read.
    LogCapture log;
    const Played p = play(*source);
    ASSERT_EQ(p.reds.size(), 3u);
    EXPECT_EQ(p.reds[0], 10);
    EXPECT_EQ(p.reds[1], 20);
    // JPEG is lossy, hence the tolerance; the two PNG pictures must match exactly.
    EXPECT_NEAR(p.reds[2], 200, 3);
    // Skipped files use up no time: c.jpg is the third picture delivered and gets 2/30 s, although
    // it is the fourth by name.
    EXPECT_EQ(p.times, (std::vector<double>{0.0, 1 / 30.0, 2 / 30.0}));
    EXPECT_EQ(p.last, CameraSource::Status::End);
    EXPECT_TRUE(log.contains(log::Level::Warning, "b2.png is unreadable, skipped"));
}

TEST(CameraSource, AVideoFileIsPlayedToItsEndAtItsOwnRate) {
    TempFolder folder;
    const auto file = folder / "clip.avi";
    {
        // The inner scope destroys the writer before the clip is opened, which finishes the file
        // on disk.
        cv::VideoWriter writer(file.string(), cv::CAP_FFMPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 5; ++i)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 40 * (i + 1))));
    }
    std::string error;
    auto source = openCameraSource("file:" + file.string(), error);
    ASSERT_TRUE(source) << error;
    EXPECT_DOUBLE_EQ(source->playbackRate(), 25.0);
    EXPECT_EQ(source->description(), "file:" + file.string());
    const Played p = play(*source);
    ASSERT_EQ(p.reds.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // The reds written are 40, 80, 120, 160 and 200; Motion JPEG compression shifts them
        // slightly.
        EXPECT_NEAR(p.reds[static_cast<std::size_t>(i)], 40 * (i + 1), 6);
        EXPECT_DOUBLE_EQ(p.times[static_cast<std::size_t>(i)], i / 25.0);
    }
    EXPECT_EQ(p.last, CameraSource::Status::End);
}

TEST(CameraSource, ASyntheticScriptRendersItsFramesWithKnownIntrinsics) {
    TempFolder folder;
    // The script names this poster by a bare file name, so it has to be found in the script's own
    // folder.
    writePoster(folder / "poster.png", 7);
    writeText(folder / "scene.json", R"({"poster": "poster.png", "markerWidth": 0.3,
        "background": "procedural:5", "width": 160, "height": 120, "fov": 60, "fps": 20,
        "keyframes": [{"time": 0, "distance": 2}, {"time": 0.2, "distance": 3, "blur": 1}]})");
    std::string error;
    auto source = openCameraSource("synthetic:" + (folder / "scene.json").string(), error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->intrinsics());
    EXPECT_NEAR(source->intrinsics()->verticalFovDegrees(), 60.0, 1e-9);
    EXPECT_EQ(source->intrinsics()->width, 160);
    EXPECT_EQ(source->playbackRate(), 20.0);
    // An unchecked downcast, valid only because a synthetic: address yields a SyntheticCamera.
    auto& camera = static_cast<SyntheticCamera&>(*source);
    EXPECT_DOUBLE_EQ(camera.script().markerWidth, 0.3);
    // The height follows from the poster's 640 x 480 pixels: 0.3 * 480 / 640 = 0.225.
    EXPECT_DOUBLE_EQ(camera.script().physicalHeight(), 0.3 * 480 / 640);
    const Played p = play(*source);
    // Both ends count: 0.2 s at 20 pictures a second is four steps and therefore five pictures.
    EXPECT_EQ(p.times, (std::vector<double>{0.0, 0.05, 0.1, 0.15, 0.2}));
    EXPECT_EQ(p.last, CameraSource::Status::End);
    // The state of the last picture remains available after the end, and here it equals the final
    // keyframe.
    EXPECT_DOUBLE_EQ(camera.lastState().distance, 3.0);
    EXPECT_DOUBLE_EQ(camera.lastState().blur, 1.0);
}

TEST(SyntheticScript, NumbersAreInterpolatedAndSwitchesChangeAtTheirKeyframe) {
    SyntheticScript script;
    SyntheticKeyframe a;
    a.distance = 2.0;
    a.yaw = 0.0;
    // Copied from the first keyframe, so the two differ only in the fields set below.
    SyntheticKeyframe b = a;
    b.time = 1.0;
    b.distance = 4.0;
    b.yaw = 90.0;
    b.visible = false;
    script.keyframes = {a, b};
    script.fps = 10.0;
    // One second at 10 pictures a second, both ends included: 10 + 1.
    EXPECT_EQ(script.frameCount(), 11);
    const SyntheticKeyframe half = script.at(0.5);
    EXPECT_DOUBLE_EQ(half.distance, 3.0);
    EXPECT_DOUBLE_EQ(half.yaw, 45.0);
    EXPECT_TRUE(half.visible) << "the earlier keyframe's switch holds until the next one";
    EXPECT_FALSE(script.at(1.0).visible);
    EXPECT_DOUBLE_EQ(script.at(1.0).distance, 4.0);
    // Times outside the keyframes are held at the nearest one instead of being extrapolated.
    EXPECT_DOUBLE_EQ(script.at(-1.0).distance, 2.0);
    EXPECT_DOUBLE_EQ(script.at(5.0).yaw, 90.0);
}

TEST(CameraSource, SyntheticScriptsWithBadValuesAreRefused) {
    struct Case {
        std::string script;
        std::string error;
    };
    // Each script breaks one rule and is otherwise acceptable, so the expected fragment shows
    // which check refused it. Procedural posters need no picture file.
    const std::vector<Case> cases = {
        {R"({"poster": "missing.png", "keyframes": [{"time": 0}]})", "missing, unreadable"},
        {R"({"poster": "procedural:x", "keyframes": [{"time": 0}]})", "needs a number"},
        {R"({"poster": "procedural:1", "keyframes": []})", "needs a list of keyframes"},
        {R"({"poster": "procedural:1"})", "keyframes"},
        {R"({"poster": "procedural:1", "width": 5, "keyframes": [{"time": 0}]})",
         "width/height 16..4096"},
        {R"({"poster": "procedural:1", "keyframes": [{"time": 1}, {"time": 0}]})",
         "keyframe times go back"},
        {R"({"poster": "procedural:1", "keyframes": [{"time": 0, "pitch": 95}]})", "out of range"},
        {R"({"poster": "procedural:1", "keyframes": [{"time": 0, "occlusion": 2}]})",
         "out of range"},
        {R"({"poster": 5, "keyframes": [{"time": 0}]})", "synthetic camera script"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeText(folder / "s.json", c.script);
        std::string error;
        EXPECT_FALSE(SyntheticScript::load(folder / "s.json", error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(CameraCalibration, ReadsOpenCvCalibrationFilesAndRefusesIncompleteOnes) {
    TempFolder folder;
    {
        // Each storage lives in its own scope, because its destructor completes the file that is
        // read back below.
        cv::FileStorage fs((folder / "camera.yml").string(), cv::FileStorage::WRITE);
        fs << "image_width" << 1280 << "image_height" << 720;
        // The focal lengths differ, as do the centre coordinates, so swapping x and y or reading
        // the matrix by columns would show.
        fs << "camera_matrix" << (cv::Mat_<double>(3, 3) << 1000, 0, 640, 0, 1010, 360, 0, 0, 1);
        fs << "distortion_coefficients"
           << (cv::Mat_<double>(1, 5) << 0.1, -0.2, 0.001, 0.002, 0.05);
    }
    {
        cv::FileStorage fs((folder / "nomatrix.yml").string(), cv::FileStorage::WRITE);
        fs << "image_width" << 640 << "image_height" << 480;
    }
    {
        cv::FileStorage fs((folder / "nosize.yml").string(), cv::FileStorage::WRITE);
        fs << "camera_matrix" << cv::Mat::eye(3, 3, CV_64F);
    }
    // The list is never closed. The loader must turn the parse failure into an error message, as
    // an escaping exception would fail the test.
    writeText(folder / "broken.yml", "%YAML:1.0\ncamera_matrix: [1, 2\n");
    std::string error;
    const auto k = loadCameraCalibration(folder / "camera.yml", error);
    ASSERT_TRUE(k) << error;
    EXPECT_EQ(k->width, 1280);
    EXPECT_EQ(k->height, 720);
    EXPECT_DOUBLE_EQ(k->fx, 1000);
    EXPECT_DOUBLE_EQ(k->fy, 1010);
    EXPECT_DOUBLE_EQ(k->cx, 640);
    EXPECT_DOUBLE_EQ(k->cy, 360);
    // The fifth coefficient is checked to show that the list is read to its end, beyond the first
    // four.
    EXPECT_DOUBLE_EQ(k->distortion[4], 0.05);

    const std::pair<const char*, const char*> bad[] = {
        {"missing.yml", "no calibration file"},
        {"nomatrix.yml", "has no 3x3 camera_matrix"},
        {"nosize.yml", "needs image_width, image_height"},
        {"broken.yml", "calibration file"},
    };
    for (const auto& [file, message] : bad) {
        SCOPED_TRACE(file);
        // Emptied each round, so that a message left by the previous file cannot satisfy the
        // search.
        error.clear();
        EXPECT_FALSE(loadCameraCalibration(folder / file, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace korvel::testing
