// korvel headless on the synthetic camera against korvel-server with the sample content, both
// real processes: the poster is recognised by the server, tracked by korvel, its content
// fetched; with local recognition the same happens without asking the server to recognise.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "platform/files.h"

namespace korvel::testing {
namespace {

// An unset variable gives an empty path, which SetUp turns into a failure with a clear message.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// Waits for the server to report its address. The file is opened anew on each round, so text
// written since the last look is seen, and a first line that isn't an address is not accepted.
// After 30 s the result is empty.
std::string firstLine(const std::filesystem::path& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        std::string line;
        if (std::getline(in, line) && line.starts_with("http://"))
            return line;
        std::this_thread::yield();
    }
    return {};
}

class CloudRecognitionRun : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no program is started
        // from an empty path.
        ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
        std::filesystem::create_directories(dir_.path() / "config");
        writeFileAtomic(dir_.path() / "config/settings.json", std::string(R"({"firstTime":1})"));
        // The sample poster in view from the start, at an everyday distance and angle.
        writeFileAtomic(dir_.path() / "scene.json",
                        R"({"poster": ")" + (content() / "targets/demo-image.png").string() +
                            R"(", "markerWidth": 0.21, "width": 640, "height": 480, "fov": 50,
            "fps": 20, "keyframes": [{"time": 0, "distance": 1.6, "pitch": 20, "yaw": 10},
                                     {"time": 30, "distance": 1.7, "pitch": 25, "yaw": 15}]})");
        // Port 0 lets the system choose a free port, so parallel runs don't collide. The real
        // address is only known from the first line of the server's log, which is why url_ is read
        // from there.
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{
                (buildDir() / "server/korvel-server").string(), "--content", content().string(),
                "--db", (dir_.path() / "server.sqlite").string(), "--listen", "127.0.0.1:0"},
            dir_.path() / "server.log");
        url_ = firstLine(dir_.path() / "server.log");
        ASSERT_FALSE(url_.empty()) << "korvel-server did not start";
    }
    static std::filesystem::path content() { return buildDir() / "sample-content"; }
    std::string log(const char* name) const {
        return readFileText(dir_.path() / name).value_or("");
    }
    // Blocks until korvel has ended and returns its exit status. The 120 frames of 0.05 s make 6
    // s, well inside the 30 s of the scene's keyframes, and the step matches the scene's 20
    // pictures a second. All folders are inside the temporary one, so a run doesn't depend on an
    // earlier one.
    int runKorvel(const std::string& recognition) {
        return runProgram(
            {(buildDir() / "src/app/korvel").string(), "--headless", "--server", url_, "--ar",
             "vision", "--recognition", recognition, "--camera",
             "synthetic:" + (dir_.path() / "scene.json").string(), "--targets",
             (content() / "targets").string(), "--data-dir", (dir_.path() / "data").string(),
             "--cache-dir", (dir_.path() / "cache").string(), "--config-dir",
             (dir_.path() / "config").string(), "--contacts-dir",
             (dir_.path() / "contacts").string(), "--frames", "120", "--fixed-step", "0.05",
             "--size", "320x240", "--screen", "MODE_RA_AUTO",
             // The run is read from the session's details.
             "--verbose"},
            dir_.path() / "korvel.log");
    }

    // Declared before server_ and so destroyed after it: the server is stopped while its database
    // and log folder still exist.
    TempFolder dir_{"cloud-recognition-run"};
    std::string url_;
    std::unique_ptr<ChildProcess> server_;
};

TEST_P(CloudRecognitionRun, ThePosterIsRecognisedTrackedAndItsContentFetched) {
    const std::string recognition = GetParam();
    // The run is over when this returns, so korvel's log is complete when it is read; the server
    // is still running at that point.
    ASSERT_EQ(runKorvel(recognition), 0) << log("korvel.log");
    const std::string korvel = log("korvel.log");
    const std::string server = log("server.log");
    EXPECT_NE(korvel.find("detected new Marker: demo-image"), std::string::npos) << korvel;
    EXPECT_NE(korvel.find("OnTrackingFound()"), std::string::npos) << korvel;
    EXPECT_NE(server.find("GET /index.php?/WSC/get_content/demo-image/korvel-demo/"),
              std::string::npos)
        << server;
    // In cloud mode the server must answer 200 both to the recognition and to the request for the
    // target's features. In local mode its log must not mention the recognition path at all, while
    // the content request above is expected in both.
    if (recognition == "cloud") {
        EXPECT_NE(server.find("POST /recognition/korvel-demo 200"), std::string::npos) << server;
        EXPECT_NE(server.find("GET /recognition/korvel-demo/features/demo-image 200"),
                  std::string::npos)
            << server;
    } else {
        EXPECT_EQ(server.find("/recognition/"), std::string::npos) << server;
    }
}

// The values are passed unchanged to korvel's --recognition option, and each one gets its own
// server and folder through SetUp.
INSTANTIATE_TEST_SUITE_P(Recognition, CloudRecognitionRun, ::testing::Values("cloud", "local"));

}  // namespace
}  // namespace korvel::testing
