/*
 * Runs the built korvel and korvel-server programs as real processes and judges them by what they
 * leave behind: exit status, logs, screenshots, scene dumps, saved files and the server's
 * database. A base fixture prepares a temporary folder and the command line, and two derived
 * fixtures start a server and store its address in url_, which runKorvel reads when it builds the
 * arguments. Scripted steps are timed in seconds, and the fixed step turns a frame count into
 * engine time, so 60 frames of 0.05 cover 3 s. Helpers measure colours in decoded screenshots and
 * search the dumped node tree. Tests that read the statistics database drop the server process
 * first.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel::testing {
namespace {

// Gives an empty path when the variable is unset, because a null pointer must not reach the path
// constructor. The fixture's SetUp turns the empty path into a fatal failure, so the tests can
// append to it without checking again.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// Waits (generously) for the server to print its address as its first line.
std::string serverUrl(const std::filesystem::path& log) {
    // The steady clock keeps the limit right even if the system time is changed while the test
    // waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is opened anew on each round, so a log that does not exist yet or is still
        // empty makes getline fail, and the loop tries again after a short sleep.
        std::ifstream in(log);
        std::string line;
        if (std::getline(in, line) && line.starts_with("http://"))
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An empty string means the address did not appear in time. The fixtures assert on it rather
    // than go on with a useless address.
    return {};
}

// The korvel program run by its executable, with its folders in a fresh temporary folder.
class KorvelProgram : public ::testing::Test {
  protected:
    // The build's sample content (scripts/make-sample-content, made with the build).
    static std::filesystem::path content() { return buildDir() / "sample-content"; }

    // A fatal assertion leaves only the function it stands in, so a derived SetUp that calls this
    // one has to check HasFatalFailure itself before it goes on.
    void SetUp() override {
        ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
        // The terms of use count as accepted: these runs are about what follows them.
        std::filesystem::create_directories(dir_.path() / "config");
        // This has to be in place before korvel starts. The first-launch fixture deletes the same
        // file again to get a run without settings.
        writeFileAtomic(dir_.path() / "config/settings.json", std::string(R"({"firstTime":1})"));
    }

    // An empty script runs without a scripted session (the vision platform's camera, say).
    int runKorvel(const std::string& script, std::vector<std::string> extra) {
        // The list grows in a fixed order: the server address, the optional script, the folders,
        // firstScreen_ and last the caller's own options. url_ and firstScreen_ are read at this
        // moment, so a test may change either one before the call.
        std::vector<std::string> args = {(buildDir() / "src/app/korvel").string(), "--headless",
                                         "--server", url_};
        if (!script.empty()) {
            // The script file is written over on each call with a script. After a later call with
            // an empty script the old file may still be there, but it has no effect because the
            // option naming it is left out.
            writeFileAtomic(dir_.path() / "session.script", script);
            args.insert(args.end(), {"--ar-script", (dir_.path() / "session.script").string()});
        }
        // The folders belong to the fixture and not to the call, so a second run in the same test
        // finds the settings, the device id and the cache of the first. Tests that need a clean
        // start remove the folder in question themselves.
        args.insert(args.end(), {"--targets", (content() / "targets").string(), "--data-dir",
                                 (dir_.path() / "data").string(), "--cache-dir",
                                 (dir_.path() / "cache").string(), "--config-dir",
                                 (dir_.path() / "config").string(), "--contacts-dir",
                                 (dir_.path() / "contacts").string(),
                                 // These runs read the details of the session.
                                 "--verbose"});
        args.insert(args.end(), firstScreen_.begin(), firstScreen_.end());
        args.insert(args.end(), extra.begin(), extra.end());
        // The log has the same path for each call, so a test that runs korvel several times reads
        // it after each run, before the next one starts.
        return runProgram(args, dir_.path() / "korvel.log");
    }

    // As a member of the base class it is destroyed after the members of derived fixtures, so the
    // server process object goes before the folder that holds its log and database.
    TempFolder dir_{"korvel-run-test"};
    // The starting value is an address where no server is expected to answer, which is what the
    // missing-server test wants. Fixtures with a server replace it in SetUp.
    std::string url_ = "http://127.0.0.1:1/";
    // These runs are about the AR screen: they start on it, past the permission screen, the
    // splash and the menu.
    std::vector<std::string> firstScreen_ = {"--screen", "MODE_RA_AUTO"};
};

// korvel against korvel-server, both real processes, on the build's sample content.
class KorvelRun : public KorvelProgram {
  protected:
    // The check after the base call is needed because a failed assertion there returns only from
    // the base SetUp. Without it the server would be looked for under an empty build path.
    void SetUp() override {
        KorvelProgram::SetUp();
        if (HasFatalFailure())
            return;
        // Checked before the server starts, so that a build without content fails with a clear
        // message and not later as a missing marker.
        ASSERT_TRUE(std::filesystem::exists(content() / "targets/targets.json"))
            << "no sample content in " << content();
        // Listening on port 0 lets the system choose a free port, so tests running side by side do
        // not compete for one. The port chosen is then known only from the address the server
        // prints.
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{
                (buildDir() / "server/korvel-server").string(), "--content", content().string(),
                "--db", (dir_.path() / "server.sqlite").string(), "--listen", "127.0.0.1:0"},
            dir_.path() / "server.log");
        // Waiting here also orders the start: korvel is launched only after the server has
        // announced its address.
        url_ = serverUrl(dir_.path() / "server.log");
        ASSERT_FALSE(url_.empty()) << "korvel-server did not start";
    }

    // Reads the whole log afresh on each call, so a test can note its length before a run and look
    // only at what was added. A missing file reads as empty text.
    std::string serverLog() const { return readFileText(dir_.path() / "server.log").value_or(""); }

    // Held by pointer so that a test can end its use of the server early with reset, before
    // another process opens the same database file.
    std::unique_ptr<ChildProcess> server_;
};

// Share of the pixels of a screen rectangle within `tolerance` of `colour`.
double shareNear(const DecodedImage& image, Rect area, const std::uint8_t* colour, int tolerance) {
    // Counts matching pixels and all pixels separately, so results from rectangles of different
    // sizes can be compared with the same kind of limit.
    int near = 0;
    int total = 0;
    // The bounds are cut to whole pixels and the upper one is excluded: Rect(0, 480, 240, 100)
    // covers columns 0 to 239 and rows 480 to 579. Nothing here limits them to the picture, so the
    // caller must pass a rectangle that lies inside it. Row 0 is the bottom of the picture, so a
    // larger y is higher up on the screen.
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
            // Four bytes per pixel, row after row. In a picture 320 wide, the pixel at x 2, y 1
            // starts at byte (1 * 320 + 2) * 4 = 1288. The cast comes first so that the product is
            // computed in size_t.
            const std::uint8_t* p =
                &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            ++total;
            // The bytes are promoted to int before the subtraction, so a darker pixel gives a
            // negative difference and not a wrapped one. All three colour channels must be close;
            // alpha is not looked at.
            if (std::abs(p[0] - colour[0]) <= tolerance &&
                std::abs(p[1] - colour[1]) <= tolerance && std::abs(p[2] - colour[2]) <= tolerance)
                ++near;
        }
    }
    // An empty rectangle gives 0 and avoids a division by zero. A check for a minimum share then
    // fails, while a check for a maximum share passes.
    return total ? static_cast<double>(near) / total : 0.0;
}

// Compares a picture from before the recognition with one from after it, and works out with its
// own camera where on the screen the widget has to be.
TEST_F(KorvelRun, ScriptedSessionFetchesTheMarkerAndShowsItsWidget) {
    // 60 frames of 0.05 make 3 s with a picture each second, so shot 0 lies before the recognition
    // at 0.2 s and shot 2 well after the marker is found at 0.4 s.
    const int status = runKorvel(
        "0.2 recognise demo-image Affiche Image\n"
        "0.4 found\n",
        {"--frames", "60", "--fixed-step", "0.05", "--size", "320x240", "--screenshot-every", "1",
         "--screenshots", (dir_.path() / "shots").string()});
    ASSERT_EQ(status, 0) << readFileText(dir_.path() / "korvel.log").value_or("");

    // Errors from the graphics side do not have to change the exit status, so the log is searched
    // for them as well.
    EXPECT_EQ(readFileText(dir_.path() / "korvel.log").value_or("").find("OpenGL reported"),
              std::string::npos);
    // The id is created by the run itself and cannot be written into the test. Reading it back
    // from the data folder proves that the id stored is the one sent.
    const auto device = readFileText(dir_.path() / "data/device_id");
    ASSERT_TRUE(device.has_value());
    std::string id = *device;
    // Line ends are cut off because the id is about to be placed in the middle of a request path.
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    // The path names the marker, the application and the device in this order. Including the
    // status in the text searched for means that a refused request does not count.
    EXPECT_NE(
        serverLog().find("GET /index.php?/WSC/get_content/demo-image/korvel-demo/" + id + "/ 200"),
        std::string::npos)
        << serverLog();

    PngJpegImageCodec codec;
    // A screenshot that was not written becomes an empty byte vector, so the problem surfaces at
    // the assertion on ok() and not as an exception in here.
    auto load = [&](const char* name) {
        return codec.decode(
            readFileBytes(dir_.path() / "shots" / name).value_or(std::vector<std::uint8_t>{}));
    };
    const DecodedImage before = load("shot-0000.png");
    const DecodedImage after = load("shot-0002.png");
    ASSERT_TRUE(before.ok() && after.ok());
    ASSERT_EQ(after.width, 320);

    // The picture widget covers the middle of the marker, from 10 % to 90 % of its width and
    // from 30 % to 75 % of its height; the landscape it shows is half sky.
    const DecodedImage picture =
        codec.decode(readFileBytes(content() / "media/images/paysage_low.png").value());
    ASSERT_TRUE(picture.ok());
    // Takes the reference colour from the picture itself: column 2 of the second row from the top,
    // since rows are stored from the bottom up. The pointer leads into picture, which must stay
    // alive as long as sky is used.
    const std::uint8_t* sky =
        &picture.rgba[(static_cast<std::size_t>(picture.height - 2) * picture.width + 2) * 4];
    // Where the widget lies on the screen, seen from the default camera pose; the marker's top
    // edge is towards -z and its left edge towards +x.
    World world;
    // Must be the size given to korvel with --size, otherwise the projected rectangles would not
    // fit the screenshots.
    world.screen().setSize(320, 240);
    Node& cameraNode = world.createNode("camera");
    // The script never moves the camera, so the platform's default pose is the one the screenshots
    // were taken from.
    const Pose pose = SimulatedArPlatform::defaultPose();
    cameraNode.transform().setPosition(pose.position);
    cameraNode.transform().setRotation(pose.rotation);
    auto& camera = cameraNode.addComponent<Camera>();
    const float w = kTargetWorldWidth;
    // The height follows from the width through the marker's 210 to 297 proportions, so it is
    // about 1.414 times the width.
    const float h = kTargetWorldWidth * 297.0f / 210.0f;
    // Screen rectangle of a part of the marker given in fractions of its width and height from
    // its top-left corner.
    auto onScreen = [&](float left, float top, float right, float bottom) {
        // Turns fractions from the top-left corner into offsets from the marker's centre. Left
        // 0.15 and top 0.32 become x = 0.35 w and z = -0.18 h; fraction 0.5 is the centre in both
        // directions.
        const Vector3 a = camera.worldToScreenPoint({w * (0.5f - left), 0, h * (top - 0.5f)});
        const Vector3 b = camera.worldToScreenPoint({w * (0.5f - right), 0, h * (bottom - 0.5f)});
        // The smaller projected value is taken as the start because the marker's axes may run
        // against the screen's. Clamping to the picture size matters too, as shareNear would
        // otherwise read outside the pixel buffer.
        const float x0 = std::clamp(std::min(a.x, b.x), 0.0f, 320.0f);
        const float x1 = std::clamp(std::max(a.x, b.x), 0.0f, 320.0f);
        const float y0 = std::clamp(std::min(a.y, b.y), 0.0f, 240.0f);
        const float y1 = std::clamp(std::max(a.y, b.y), 0.0f, 240.0f);
        // Only two opposite corners are projected, so this is the upright box between them and not
        // the exact outline in perspective. The areas below keep a margin to the widget's edges.
        return Rect(x0, y0, x1 - x0, y1 - y0);
    };
    // The widget spans 30 % to 75 % of the marker's height, with its middle at 52.5 %. The band
    // from 32 % to 50 % therefore lies in its upper half, and the one from 58 % to 73 % in its
    // lower half.
    const Rect upper = onScreen(0.15f, 0.32f, 0.85f, 0.5f);
    const Rect lower = onScreen(0.15f, 0.58f, 0.85f, 0.73f);
    // Before the recognition the camera shows no marker: no sky anywhere there.
    EXPECT_LT(shareNear(before, upper, sky, 24), 0.01);
    // Then the picture shows upright on the marker: sky above, hills and caption below.
    EXPECT_GT(shareNear(after, upper, sky, 24), 0.5);
    // Together with the line before, this tells an upright picture from an upside-down one, which
    // would have its sky down here.
    EXPECT_LT(shareNear(after, lower, sky, 24), 0.1);
}

TEST_F(KorvelRun, ClosingTheMarkerPostsItsStatisticsToTheServer) {
    // 80 frames of 0.05 are 4 s, so the close at 2.5 s leaves 1.5 s of engine time for the
    // statistics to be sent before the run ends.
    const int status = runKorvel(
        "0.2 recognise demo-image Affiche Image\n"
        "0.4 found\n"
        "2.5 press cancelButton\n",
        {"--frames", "80", "--fixed-step", "0.05", "--size", "160x120"});
    ASSERT_EQ(status, 0) << readFileText(dir_.path() / "korvel.log").value_or("");
    EXPECT_NE(serverLog().find("POST /index.php?WSC/send_json_stats 200"), std::string::npos)
        << serverLog();
    // The report command below is a second process that opens the same database file, so the
    // running server is let go first.
    server_.reset();
    ASSERT_EQ(runProgram({(buildDir() / "server/korvel-server").string(), "report", "--db",
                          (dir_.path() / "server.sqlite").string(), "--json"},
                         dir_.path() / "report.json"),
              0);
    const auto text = readFileText(dir_.path() / "report.json").value_or("");
    // With exceptions switched off, text that is not valid JSON gives a discarded value. The test
    // can then fail with the text itself in the message.
    const auto report = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << text;
    // The size is asserted before the first entry is read. One marker with one document means that
    // a single opening was recorded once.
    ASSERT_EQ(report["markers"].size(), 1u) << text;
    EXPECT_EQ(report["markers"][0]["documents"], 1) << text;
}

// The back key on an open marker: its statistics are closed as a quit ("32"), sent, and only then
// does korvel end, by itself, long before its frame limit.
TEST_F(KorvelRun, TheBackKeySendsTheOpenMarkersStatisticsThenEndsKorvel) {
    // The limit of 2000 frames stands for 100 s of engine time, far beyond the back key at 3 s, so
    // the run can end early only by korvel's own decision.
    const int status = runKorvel(
        "0.2 recognise demo-image Affiche Image\n"
        "0.4 found\n"
        "3 back\n",
        {"--frames", "2000", "--fixed-step", "0.05", "--size", "160x120", "--screenshot-every", "1",
         "--screenshots", (dir_.path() / "shots").string()});
    ASSERT_EQ(status, 0) << readFileText(dir_.path() / "korvel.log").value_or("");
    EXPECT_NE(serverLog().find("POST /index.php?WSC/send_json_stats 200"), std::string::npos)
        << serverLog();
    // With a picture each second, the number of files measures how long the run lasted: a few for
    // an end shortly after 3 s, about a hundred if the frame limit had ended it.
    std::size_t shots = 0;
    for ([[maybe_unused]] const auto& shot :
         std::filesystem::directory_iterator(dir_.path() / "shots"))
        ++shots;
    EXPECT_LT(shots, 20u) << "korvel ended by itself, not at its frame limit";
    server_.reset();
    // Reads the stored value straight from the table. The sqlite3 tool prints one row per line, so
    // the exact text expected below also proves that there is just one document.
    ASSERT_EQ(runProgram({"/usr/bin/sqlite3", (dir_.path() / "server.sqlite").string(),
                          "SELECT closed_status FROM stats_documents"},
                         dir_.path() / "statuses.txt"),
              0);
    EXPECT_EQ(readFileText(dir_.path() / "statuses.txt").value_or(""), "32\n");
}

TEST_F(KorvelRun, EitherSpellingOfTheServerAddressReachesEveryRequest) {
    // The server prints its address with a slash at the end. The test derives the other spelling
    // from it by cutting that one character.
    ASSERT_TRUE(url_.ends_with("/"));
    const std::string withSlash = url_;
    const std::string withoutSlash = url_.substr(0, url_.size() - 1);
    // Both spellings are copied into locals and into the list before the loop, because url_ itself
    // is overwritten on each round.
    for (const std::string& address : {withoutSlash, withSlash}) {
        SCOPED_TRACE(address);
        // The second round must not find the device id or statistics of the first, or it could
        // pass thanks to what the earlier run left.
        std::filesystem::remove_all(dir_.path() / "data");
        url_ = address;
        // The server runs through both rounds and keeps writing to one log. The length noted here
        // lets the checks below look only at this round's requests.
        const std::size_t logged = serverLog().size();
        const int status = runKorvel(
            "0.2 recognise demo-image Affiche Image\n"
            "0.4 found\n"
            "2.5 press cancelButton\n",
            {"--frames", "80", "--fixed-step", "0.05", "--size", "160x120"});
        ASSERT_EQ(status, 0) << readFileText(dir_.path() / "korvel.log").value_or("");
        const std::string requests = serverLog().substr(logged);
        EXPECT_NE(requests.find("GET /index.php?/WSC/get_content/demo-image/korvel-demo/"),
                  std::string::npos)
            << requests;
        EXPECT_NE(requests.find("POST /index.php?WSC/send_json_stats 200"), std::string::npos)
            << requests;
        EXPECT_EQ(requests.find("Malformed"), std::string::npos) << requests;
        // The upload got through, so no statistics file may be left waiting in the data folder.
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "data/stats.json"));
    }
}

TEST_F(KorvelRun, WithoutServerItStartsTheBuiltOneOnTheContent) {
    // The command line is built by hand here, as runKorvel would pass a server address, and the
    // point of this test is that none is given.
    writeFileAtomic(dir_.path() / "session.script",
                    std::string("0.2 recognise demo-image Affiche Image\n0.4 found\n"));
    const int status = runProgram({(buildDir() / "src/app/korvel").string(),
                                   "--headless",
                                   "--content",
                                   content().string(),
                                   "--ar-script",
                                   (dir_.path() / "session.script").string(),
                                   "--frames",
                                   "20",
                                   "--fixed-step",
                                   "0.05",
                                   "--size",
                                   "160x120",
                                   "--data-dir",
                                   (dir_.path() / "data").string(),
                                   "--cache-dir",
                                   (dir_.path() / "cache").string(),
                                   "--config-dir",
                                   (dir_.path() / "config").string(),
                                   "--contacts-dir",
                                   (dir_.path() / "contacts").string(),
                                   "--screen",
                                   "MODE_RA_AUTO"},
                                  dir_.path() / "korvel.log");
    // Expected and not asserted, so that the checks of both logs still run and report after a bad
    // exit status.
    const auto log = readFileText(dir_.path() / "korvel.log").value_or("");
    EXPECT_EQ(status, 0) << log;
    // The started server keeps its request log in its own file beside korvel's log file, out of
    // korvel's terminal.
    const auto serverLog = dir_.path() / "state/korvel/korvel-server.log";
    EXPECT_NE(log.find("korvel-server started at http://127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("its requests logged in " + serverLog.string()), std::string::npos) << log;
    // korvel's own output must hold no request lines. They are looked for in the separate file
    // further down.
    EXPECT_EQ(log.find("GET /"), std::string::npos) << log;
    const auto requests = readFileText(serverLog).value_or("");
    EXPECT_NE(requests.find("GET /index.php?/WSC/get_content/demo-image/korvel-demo/"),
              std::string::npos)
        << requests;
    // The started server prints its address as the first line, just as serverUrl expects of the
    // servers that the fixtures start.
    EXPECT_TRUE(requests.starts_with("http://127.0.0.1:")) << requests;
}

// korvel-server on a copy of the sample content with markers of every shape added.
class KorvelSession : public KorvelProgram {
  protected:
    // Works on a copy because the tests add markers, and the build's sample content is shared with
    // the other tests. A test can write more markers into the copy before its korvel run.
    void SetUp() override {
        KorvelProgram::SetUp();
        if (HasFatalFailure())
            return;
        const auto folder = dir_.path() / "content";
        std::filesystem::copy(content(), folder, std::filesystem::copy_options::recursive);
        // The placeholder in braces is written into the marker files as it stands; no address is
        // known yet, since the server starts only afterwards.
        const std::string picture = "{base}/media/posters/demo-image.png";
        // The sizes argument is a piece of JSON set between two commas, so it must hold complete
        // members and no comma at either end. For wide it puts
        // "target_width":400,"target_height":200 after the channel.
        auto marker = [&](const std::string& id, const std::string& sizes) {
            writeFileAtomic(folder / "markers" / (id + ".json"),
                            R"({"type":"poster","id":")" + id + R"(","channel":"demo",)" + sizes +
                                R"(,"target_url":")" + picture + R"(","target_low_lod_url":")" +
                                picture + R"("})");
        };
        // One landscape marker of 2 to 1 and one square. The third has a zero width and a negative
        // height, neither of which can serve as a size.
        marker("wide", R"("target_width":400,"target_height":200)");
        marker("square", R"("target_width":300,"target_height":300)");
        marker("nosize", R"("target_width":0,"target_height":-5)");
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{
                (buildDir() / "server/korvel-server").string(), "--content", folder.string(),
                "--db", (dir_.path() / "server.sqlite").string(), "--listen", "127.0.0.1:0"},
            dir_.path() / "server.log");
        // Replaces the unanswered default address, so each later runKorvel call in the test talks
        // to this server.
        url_ = serverUrl(dir_.path() / "server.log");
        ASSERT_FALSE(url_.empty()) << "korvel-server did not start";
    }

    // Runs the script and reads the scene korvel left at exit.
    nlohmann::json runSession(const std::string& script, std::vector<std::string> extra = {}) {
        // The list is taken by value and extended here, so callers give only what is special to
        // their run. All sessions step by 0.05, which makes 160 frames last 8 s.
        extra.insert(extra.end(), {"--fixed-step", "0.05", "--size", "160x120", "--dump-scene",
                                   (dir_.path() / "scene.json").string()});
        // This has to be an expectation, since a fatal assertion cannot be used in a function that
        // returns a value. A failed run is reported and the dump is read all the same.
        EXPECT_EQ(runKorvel(script, extra), 0) << log();
        // A missing dump reads as an empty object, in which findNode finds nothing. A damaged one
        // gives a discarded value, which fails the callers' is_object check.
        return nlohmann::json::parse(readFileText(dir_.path() / "scene.json").value_or("{}"),
                                     nullptr, false);
    }
    std::string log() const { return readFileText(dir_.path() / "korvel.log").value_or(""); }
    // The search resumes one character after the start of each match, so matches that overlap are
    // counted too: "aa" occurs twice in "aaa".
    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<ChildProcess> server_;
};

// Searches one node and everything below it, parents before children, and returns the first match
// or null. The pointer leads into the tree passed in, so that tree must outlive it and must not be
// changed meanwhile.
const nlohmann::json* findNode(const nlohmann::json& node, const std::string& name) {
    if (!node.is_object())
        return nullptr;
    if (node.value("name", "") == name)
        return &node;
    if (const auto children = node.find("children"); children != node.end()) {
        for (const auto& child : *children)
            if (const auto* found = findNode(child, name))
                return found;
    }
    return nullptr;
}

// Searches a whole dump, whose top level holds a list of nodes and is no node itself. The type of
// the name picks the overload: a plain literal comes here, while a std::string searches below one
// given node.
const nlohmann::json* findNode(const nlohmann::json& scene, const char* name) {
    if (const auto nodes = scene.find("nodes"); nodes != scene.end()) {
        for (const auto& node : *nodes)
            if (const auto* found = findNode(node, std::string(name)))
                return found;
    }
    return nullptr;
}

// Every number of the dump is finite: NaN and infinity are written as null.
bool hasNull(const nlohmann::json& value) {
    // Checks the value itself and then descends into arrays and objects, so a single bad number
    // deep in one node is enough. An empty container holds no null.
    if (value.is_null())
        return true;
    if (value.is_structured()) {
        for (const auto& item : value)
            if (hasNull(item))
                return true;
    }
    return false;
}

TEST_F(KorvelSession, MarkersOfEveryShapeFollowEachOtherInOneSession) {
    // Portrait, a marker without a usable size, landscape, square, then portrait again and
    // landscape last: each one found on the marker with its own scale.
    const auto scene = runSession(
        "0.2 recognise demo-image Affiche\n"
        "1.5 press cancelButton\n"
        "2.0 recognise nosize Sans\n"
        "3.0 press cancelButton\n"
        "3.5 recognise square Carre\n"
        "4.5 press cancelButton\n"
        "5.0 recognise demo-image Affiche\n"
        "6.0 press cancelButton\n"
        "6.5 recognise wide Large\n",
        {"--frames", "160"});
    const std::string text = log();
    // Five recognitions and five tracking messages: the marker without a usable size is followed
    // like the others and does not stop the session.
    EXPECT_EQ(count(text, "detected new Marker: "), 5u) << text;
    EXPECT_EQ(count(text, "[info] OnTrackingFound()\n"), 5u) << text;
    EXPECT_NE(text.find("Marker nosize has no usable size"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error happened during content creation"), std::string::npos) << text;
    ASSERT_TRUE(scene.is_object()) << "no scene dump";
    EXPECT_FALSE(hasNull(scene));
    // Both pointers lead into scene, which therefore stays a named value and not a temporary.
    const auto* target = findNode(scene, "ImageTarget");
    const auto* augmentation = findNode(scene, "AugmentationObject");
    ASSERT_TRUE(target && augmentation);
    // The landscape marker has the scene's own scale back, and sits on the marker.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ((*target)["localScale"][axis].get<float>(), 32.0f) << axis;
    // The marker's centre is the origin of the scene, so content that kept an offset from one of
    // the earlier markers would show up here.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR((*augmentation)["position"][axis].get<float>(), 0.0f, 0.05f) << axis;
    // An empty object could also sit at the right place; having children shows that the last
    // marker's content was really created.
    EXPECT_FALSE((*augmentation)["children"].empty());
}

TEST_F(KorvelSession, AnUnknownApplicationShowsTheScanningScreenAndSaysWhy) {
    const auto scene =
        runSession("0.2 recognise demo-image Affiche\n", {"--app", "nope", "--frames", "40"});
    // The refusal has to appear twice: once with its cause, the server's status for this marker,
    // and once as the general failure of content creation.
    const std::string text = log();
    EXPECT_NE(text.find("content of marker demo-image: HTTP 404 from the server"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error happened during content creation"), std::string::npos) << text;
    ASSERT_TRUE(scene.is_object());
    const auto* augmentation = findNode(scene, "AugmentationObject");
    const auto* cancel = findNode(scene, "cancelButton");
    ASSERT_TRUE(augmentation && cancel);
    // No content below the marker and a hidden cancel button together mean that korvel is back to
    // scanning and does not hold a half-opened marker.
    EXPECT_TRUE((*augmentation)["children"].empty());
    EXPECT_FALSE((*cancel)["active"].get<bool>());
}

TEST_F(KorvelSession, AServerThatNeverAnswersTimesOut) {
    // A listening socket that accepts nothing: the request waits for an answer that never comes.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the structure leaves the port at 0, so bind picks a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections for a listening socket even if the program never accepts
    // them. korvel can therefore connect and send, and what it waits for in vain is the answer.
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t length = sizeof address;
    // Reads back the port that bind chose, in network byte order, which is why it goes through
    // ntohs below.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Replaces the fixture's server for this run. That server goes on running, but korvel is not
    // told about it.
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // 20 s of the engine's time at a fixed step.
    const auto scene = runSession("0.2 recognise demo-image Affiche\n", {"--frames", "400"});
    // Closed only after the run. Closing it earlier would end the connection, and the failure
    // would no longer be a timeout.
    close(fd);
    const std::string text = log();
    EXPECT_NE(text.find("content of marker demo-image: timeout"), std::string::npos) << text;
    EXPECT_NE(text.find("Error happened during content creation"), std::string::npos) << text;
    ASSERT_TRUE(scene.is_object());
    const auto* cancel = findNode(scene, "cancelButton");
    ASSERT_TRUE(cancel);
    EXPECT_FALSE((*cancel)["active"].get<bool>());
}

TEST_F(KorvelSession, AMarkersDownloadsStopAtItsCapAndTheRestIsLeftOut) {
    // Four picture layers, each downloading its picture then its full picture, all of one size,
    // on a marker whose cap holds its description, its own picture and two and a half of them:
    // six of the eight are left out, whatever order they arrive in.
    const auto folder = dir_.path() / "content";
    // The sizes are read from the files themselves, so the cap computed below stays right when the
    // sample pictures are replaced.
    const auto big = std::filesystem::file_size(folder / "media/posters/demo-3d.png");
    const auto small = std::filesystem::file_size(folder / "media/images/paysage_low.png");
    std::string layers;
    // Builds the four entries as text, with a comma before each one but the first. Both picture
    // addresses of a layer lead to the same file, so its two downloads weigh the same.
    for (int i = 1; i <= 4; ++i) {
        layers +=
            std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) +
            R"(,"infos":{"inclinaison":0,"elevation":0,"rotation":"undefined","positionX_percent":10,"positionY_percent":10,"width_percent":20,)"
            R"("height_percent":20},"content":{"id":"L)" +
            std::to_string(i) +
            R"(","GUID":"guid-heavy","type":{"format":"Image"},"file":{"source":"{base}/media/posters/demo-3d.png",)"
            R"("low_lod":"{base}/media/posters/demo-3d.png"}}})";
    }
    const std::string description =
        R"({"type":"poster","id":"heavy","channel":"demo","target_width":210,"target_height":297,)"
        R"("target_url":"{base}/media/images/paysage_low.png",)"
        R"("target_low_lod_url":"{base}/media/images/paysage_low.png",)"
        R"("data":{"nb_layouts":4,"layouts":[)" +
        layers + "]}}";
    writeFileAtomic(folder / "markers/heavy.json", description);
    // With a description of 3000 bytes, a small picture of 20000 and a big one of 100000, the cap
    // is 275048. The description, the small picture and two big ones make 223000, and a third
    // would make 323000. The half picture on top means that two fit and three do not, as long as a
    // big picture is larger than 4096 bytes.
    const auto cap = description.size() + 2048 + small + 2 * big + big / 2;

    // The returned scene is not needed, but runSession still checks the exit status. The cap goes
    // in as a setting on the command line.
    runSession("0.2 recognise heavy Lourd\n",
               {"--set", "marker_download_cap=" + std::to_string(cap), "--frames", "80"});
    const std::string text = log();
    const std::string leftOut =
        "left out, its downloads would pass " + std::to_string(cap) + " bytes";
    // Four layers with two downloads each make eight, and two fit, so six remain. Both kinds of
    // message and the summary have to agree on this number.
    EXPECT_EQ(count(text, leftOut), 6u) << text;
    EXPECT_NE(text.find("Marker heavy: "), std::string::npos) << text;
    EXPECT_NE(text.find("(6 left out)"), std::string::npos) << text;
    EXPECT_EQ(count(text, "Marker heavy: download left out, at most " + std::to_string(cap) +
                              " bytes are downloaded"),
              6u)
        << text;
    // Reaching the cap leaves pictures out but must not count as a failure of the whole marker.
    EXPECT_EQ(text.find("Error happened during content creation"), std::string::npos) << text;
}

// Tells whether something listens on a local port by trying to connect. The socket is closed
// either way, so the function can be called in a polling loop without running out of descriptors.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Share of the pixels of a screen rectangle where two pictures of the same size differ by more
// than `tolerance` on some channel.
double shareChanged(const DecodedImage& a, const DecodedImage& b, Rect area, int tolerance) {
    // Counts a pixel once if it changed at all, however many of its channels did.
    int changed = 0;
    int total = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
            // One offset serves both pictures, computed from the width of the first, so the two
            // must have the same size and the rectangle must lie inside them.
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
            ++total;
            for (int c = 0; c < 3; ++c) {
                // The bytes become int before the subtraction, so the sign is kept for abs. The
                // break after the first channel that differs keeps a pixel from being counted up
                // to three times.
                if (std::abs(a.rgba[at + c] - b.rgba[at + c]) > tolerance) {
                    ++changed;
                    break;
                }
            }
        }
    }
    // As in shareNear, an empty rectangle gives 0 and not a division by zero.
    return total ? static_cast<double>(changed) / total : 0.0;
}

TEST_F(KorvelRun, TheModelOfThe3DMarkerOpensFullscreenTurnsZoomsAndCloses) {
    // The steps start 0.2 s after whole seconds, and a picture is taken each second. Each shot
    // thus shows the result of the step before it: 5 the opened view, 7 the turn, 9 the zoom and
    // 10 the closed view.
    const int status = runKorvel(
        "0.2 recognise demo-3d Totem\n"
        "0.4 found\n"
        "3.2 fullscreen objectWidget\n"
        "5.2 drag 120 300 220 280 0.6\n"
        "7.2 pinch 180 320 100 160 0.6\n"
        "9.2 press closeButton\n",
        {"--frames", "220", "--fixed-step", "0.05", "--size", "360x640", "--screenshot-every", "1",
         "--screenshots", (dir_.path() / "shots").string()});
    const std::string log = readFileText(dir_.path() / "korvel.log").value_or("");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(serverLog().find("GET /media/models/totem.fbx 200"), std::string::npos)
        << serverLog();
    // The drag must begin at the very point the script names, in the same screen coordinates.
    EXPECT_NE(log.find("CREATE NEW MOVE(120.0, 300.0)"), std::string::npos) << log;
    // The logged x of 130 is the scripted 180 less half of the 100 that follows in the script, and
    // y stays 320.
    EXPECT_NE(log.find("CREATE NEW PINCH MOVE(130.0, 320.0)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Resize can't operate"), std::string::npos);
    EXPECT_EQ(log.find("OpenGL reported"), std::string::npos);

    PngJpegImageCodec codec;
    auto load = [&](const char* name) {
        return codec.decode(
            readFileBytes(dir_.path() / "shots" / name).value_or(std::vector<std::uint8_t>{}));
    };
    // The model on the marker has been revealed by the third second.
    const DecodedImage arView = load("shot-0003.png");
    const DecodedImage fitted = load("shot-0005.png");
    const DecodedImage turned = load("shot-0007.png");
    const DecodedImage zoomed = load("shot-0009.png");
    const DecodedImage back = load("shot-0010.png");
    for (const DecodedImage* shot : {&arView, &fitted, &turned, &zoomed, &back})
        ASSERT_TRUE(shot->ok() && shot->width == 360 && shot->height == 640);

    // The backdrop of the view, at the middle of the left edge.
    const std::uint8_t* backdrop = &fitted.rgba[(static_cast<std::size_t>(320) * 360 + 2) * 4];
    // The small rectangle on the next line is centred on the screen: 144 + 72 / 2 = 180 and 288 +
    // 64 / 2 = 320. The strips after it touch the left and right edges at the same height.
    const Rect whole(0, 0, 360, 640);
    const Rect middle(144, 288, 72, 64);
    const Rect sides[] = {Rect(0, 256, 20, 128), Rect(340, 256, 20, 128)};
    // All shots are compared with the backdrop colour taken from the fitted view, so a share tells
    // how much of that view's background can still be seen.
    const auto backdropShare = [&](const DecodedImage& shot, Rect area) {
        return shareNear(shot, area, backdrop, 12);
    };
    // The model stands fitted in the middle of the backdrop, inside the screen's width.
    EXPECT_LT(backdropShare(fitted, middle), 0.05);
    for (const Rect& side : sides)
        EXPECT_GT(backdropShare(fitted, side), 0.9);
    const double fittedBackdrop = backdropShare(fitted, whole);
    // The two limits belong together: more than half of the backdrop stays visible around the
    // model, yet enough of it is covered to show that a model is there.
    EXPECT_GT(fittedBackdrop, 0.5);
    EXPECT_LT(fittedBackdrop, 0.95);
    EXPECT_LT(backdropShare(arView, whole), 0.05) << "the AR view has no backdrop";
    // A drag turns it: much of the model looks different, on as much backdrop.
    EXPECT_GT(shareChanged(fitted, turned, Rect(90, 160, 180, 320), 40), 0.2);
    // Guards the check before it: a picture that had changed because the view closed or the model
    // filled the screen would lose its backdrop.
    EXPECT_GT(backdropShare(turned, whole), 0.4);
    // A pinch makes it larger: less backdrop is left.
    EXPECT_LT(backdropShare(zoomed, whole), backdropShare(turned, whole) - 0.1);
    // The close button brings the AR view back as it was.
    EXPECT_LT(backdropShare(back, whole), 0.05);
    // The pictures are compared pixel by pixel and not just by backdrop, so a model left turned or
    // moved on the marker would be noticed.
    EXPECT_LT(shareChanged(arView, back, whole, 40), 0.05);
}

TEST_F(KorvelRun, ATappedPictureOpensFullscreenZoomsAndCountsAsFullscreenInTheUpload) {
    // With a picture each second, shot 1 shows the marker before the tap at 2 s, shot 4 the zoomed
    // view before it closes at 4.5 s, and shot 5 the marker again before the cancel at 5.5 s. Shot
    // 3 falls together with the start of the pinch and still has to show the picture unzoomed.
    const int status = runKorvel(
        "0.2 recognise demo-image Affiche Image\n"
        "0.4 found\n"
        "2.0 tapnode widgetContainer\n"
        "3.0 pinch 180 320 100 220 0.5\n"
        "4.5 press closeAll\n"
        "5.5 press cancelButton\n",
        {"--frames", "140", "--fixed-step", "0.05", "--size", "360x640", "--screenshot-every", "1",
         "--screenshots", (dir_.path() / "shots").string()});
    const std::string log = readFileText(dir_.path() / "korvel.log").value_or("");
    ASSERT_EQ(status, 0) << log;
    // The preview, then the full picture.
    const std::string served = serverLog();
    // find returns the first place in the log, so comparing the two positions compares the order
    // in which the server answered.
    const auto preview = served.find("GET /media/images/paysage_low.png 200");
    const auto full = served.find("GET /media/images/paysage.png 200");
    ASSERT_NE(preview, std::string::npos) << served;
    ASSERT_NE(full, std::string::npos) << served;
    EXPECT_LT(preview, full);
    EXPECT_NE(log.find("GET CURRENT ZOOM"), std::string::npos) << log;
    // Read from korvel's own log; the server's report is checked for the same opening at the end
    // of the test.
    EXPECT_NE(log.find("\"isFullscreen\":1"), std::string::npos) << log;

    PngJpegImageCodec codec;
    auto load = [&](const char* name) {
        return codec.decode(
            readFileBytes(dir_.path() / "shots" / name).value_or(std::vector<std::uint8_t>{}));
    };
    const DecodedImage onMarker = load("shot-0001.png");
    const DecodedImage opened = load("shot-0003.png");
    const DecodedImage zoomed = load("shot-0004.png");
    const DecodedImage closed = load("shot-0005.png");
    for (const DecodedImage* shot : {&onMarker, &opened, &zoomed, &closed})
        ASSERT_TRUE(shot->ok() && shot->width == 360 && shot->height == 640);
    const DecodedImage picture =
        codec.decode(readFileBytes(content() / "media/images/paysage.png").value());
    ASSERT_TRUE(picture.ok());
    // Taken near the picture's top left corner, as rows are stored from the bottom up. Here it
    // comes from the full picture and not from the preview.
    const std::uint8_t* sky =
        &picture.rgba[(static_cast<std::size_t>(picture.height - 2) * picture.width + 2) * 4];
    // Three values are enough, since shareNear reads no alpha from the colour it is given.
    const std::uint8_t black[] = {0, 0, 0};
    // Rows 340 to 399 start just above the screen's middle at 320, where the upper half of a
    // centred picture shows its sky. The band on the next line, rows 480 to 579, lies above the
    // unzoomed picture.
    const Rect aboveMiddle(20, 340, 320, 60);
    const Rect topBand(0, 480, 240, 100);
    // The landscape picture fills the viewer's width, centred, black above and below.
    EXPECT_GT(shareNear(opened, aboveMiddle, sky, 24), 0.3);
    EXPECT_GT(shareNear(opened, topBand, black, 4), 0.95);
    // Zoomed in, it covers more of the screen, still centred on its height.
    EXPECT_LT(shareNear(zoomed, topBand, black, 4), 0.05);
    // The limit is relative to the unzoomed view: if black covered 0.6 of the screen before, less
    // than 0.4 may be left after the pinch.
    EXPECT_LT(shareNear(zoomed, Rect(0, 0, 360, 640), black, 4),
              shareNear(opened, Rect(0, 0, 360, 640), black, 4) - 0.2);
    // Closed, the AR view is back as it was with the picture on the marker.
    EXPECT_LT(shareChanged(onMarker, closed, Rect(0, 0, 360, 640), 40), 0.05);

    // Ends the use of the database by the server before the report command opens it.
    server_.reset();
    ASSERT_EQ(runProgram({(buildDir() / "server/korvel-server").string(), "report", "--db",
                          (dir_.path() / "server.sqlite").string(), "--json"},
                         dir_.path() / "report.json"),
              0);
    const auto report = readFileText(dir_.path() / "report.json").value_or("");
    EXPECT_NE(report.find("\"fullscreen\": 1"), std::string::npos) << report;
}

TEST_F(KorvelRun, TheStartedServerEndsWhenKorvelIsKilled) {
    // No frame limit is given, so korvel would run on until something ends it. It is started as a
    // ChildProcess and not through runProgram because the test has to act while it runs.
    ChildProcess korvel(
        {(buildDir() / "src/app/korvel").string(), "--headless", "--content", content().string(),
         "--fixed-step", "0.05", "--size", "64x48", "--data-dir", (dir_.path() / "data").string(),
         "--cache-dir", (dir_.path() / "cache").string(), "--config-dir",
         (dir_.path() / "config").string(), "--contacts-dir", (dir_.path() / "contacts").string()},
        dir_.path() / "korvel.log");
    const std::string marker = "korvel-server started at http://127.0.0.1:";
    // Zero stands for a port not known yet, which works because no server can be reached at port
    // 0.
    int port = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port == 0 && std::chrono::steady_clock::now() < deadline) {
        const auto log = readFileText(dir_.path() / "korvel.log").value_or("");
        // atoi stops at the first character after the digits. If the log ends right after the text
        // searched for, it gives 0 and the loop reads the log again.
        if (const auto at = log.find(marker); at != std::string::npos)
            port = std::atoi(log.c_str() + at + marker.size());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(port, 0);
    // Proves that the server was reachable before the kill, without which finding the port closed
    // afterwards would mean nothing.
    ASSERT_TRUE(accepts(port));
    // SIGKILL cannot be caught, so korvel gets no chance to stop its server. The server has to
    // notice by itself that korvel is gone.
    korvel.signal(SIGKILL);
    // A process ended by a signal has no exit status of its own, and wait reports it as -1. The
    // stop-signal test expects 0 at the same place.
    EXPECT_EQ(korvel.wait(), -1);
    // The server ends some time after korvel, so the port is polled with a limit and then checked
    // once more.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (accepts(port) && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(accepts(port));
}

TEST_F(KorvelProgram, MissingServerEndsTheRunNormally) {
    // Uses the address the fixture starts with, as no server is started in this fixture.
    const int status = runKorvel("0.2 recognise demo-image Affiche Image\n0.4 found\n",
                                 {"--frames", "20", "--fixed-step", "0.05", "--size", "160x120",
                                  "--dump-scene", (dir_.path() / "scene.json").string()});
    // An unreachable server is a failure of the content and not of the program, so the run still
    // goes to its last frame and ends with 0.
    EXPECT_EQ(status, 0);
    const auto log = readFileText(dir_.path() / "korvel.log").value_or("");
    EXPECT_NE(log.find("Error happened during content creation"), std::string::npos) << log;
    // The terminal shows the tracking lines without the tags that colour them in the app; the log
    // file keeps the line as the system wrote it.
    EXPECT_NE(log.find("[info] OnTracking---- Found \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("<color="), std::string::npos) << log;
    const auto file = readFileText(dir_.path() / "state/korvel/korvel.log").value_or("");
    EXPECT_NE(
        file.find("[info] <color=yellow>OnTracking</color>----<color=green> Found </color>\n"),
        std::string::npos)
        << file;
    // A missing file gives empty text, which is no valid JSON, so it is caught by the same
    // assertion as a damaged dump.
    const auto scene = nlohmann::json::parse(readFileText(dir_.path() / "scene.json").value_or(""),
                                             nullptr, false);
    ASSERT_FALSE(scene.is_discarded());
    const nlohmann::json* camera = findNode(scene, "ARCamera");
    ASSERT_NE(camera, nullptr);
    const auto& components = (*camera)["components"];
    EXPECT_NE(std::find(components.begin(), components.end(), "ArCameraFeed"), components.end())
        << components;
    // The camera picture is drawn on a plane that the AR camera carries.
    const nlohmann::json* plane = findNode(*camera, std::string("BackgroundPlane"));
    // The plane was looked up below the camera node and not in the whole scene, so finding it also
    // proves that the camera carries it.
    ASSERT_NE(plane, nullptr);
    const auto& planeComponents = (*plane)["components"];
    EXPECT_NE(std::find(planeComponents.begin(), planeComponents.end(), "MeshRenderer"),
              planeComponents.end())
        << planeComponents;
}

TEST_F(KorvelProgram, WindowedRunDrawsThroughSdl) {
    // SDL's offscreen driver gives a real window and GL context without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const auto shot = dir_.path() / "window.png";
    // Built by hand because runKorvel always passes --headless, which is the very thing this run
    // has to do without.
    const int status = runProgram(
        {(buildDir() / "src/app/korvel").string(), "--server", url_, "--frames", "5",
         "--fixed-step", "0.05", "--size", "96x64", "--data-dir", (dir_.path() / "data").string(),
         "--cache-dir", (dir_.path() / "cache").string(), "--config-dir",
         (dir_.path() / "config").string(), "--contacts-dir", (dir_.path() / "contacts").string(),
         "--screenshot", shot.string()},
        dir_.path() / "window.log");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(status, 0) << readFileText(dir_.path() / "window.log").value_or("");
    const DecodedImage image =
        PngJpegImageCodec().decode(readFileBytes(shot).value_or(std::vector<std::uint8_t>{}));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width, 96);
    EXPECT_EQ(image.height, 64);
}

// A portrait phone recognises the contact poster and taps its vCard button: the contact lands
// in the desktop address book given on the command line, and the confirmation shows.
TEST_F(KorvelRun, ATapOnTheVCardButtonAddsItsContactToTheAddressBook) {
    // The tap at 3 s leaves time for the marker's content to arrive first, and the 120 frames end
    // the run at 6 s with the confirmation still to be seen in the dump.
    const int status = runKorvel(
        "0.2 recognise demo-vcf Affiche Contact\n"
        "3.0 tapnode vcfWidget\n",
        {"--frames", "120", "--fixed-step", "0.05", "--size", "720x1280", "--dump-scene",
         (dir_.path() / "scene.json").string()});
    const std::string log = readFileText(dir_.path() / "korvel.log").value_or("");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(serverLog().find("GET /media/vcards/gael-lefevre.vcf 200"), std::string::npos)
        << serverLog();
    // The downloaded card is kept in the data folder under its own name and must match the served
    // file byte for byte. The card in the address book is checked separately below.
    EXPECT_EQ(readFileText(dir_.path() / "data" / "guid-vcf-gael.vcf"),
              readFileText(content() / "media" / "vcards" / "gael-lefevre.vcf"));

    std::vector<std::filesystem::path> cards;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "contacts"))
        cards.push_back(entry.path());
    // Exactly one file: a single tap must not add the contact twice. The assertion also protects
    // the access to the first entry.
    ASSERT_EQ(cards.size(), 1u) << log;
    const std::string card = readFileText(cards[0]).value_or("");
    // The search includes the line end on both sides, so the whole line has to match and not just
    // a part of it. vCard lines end with a carriage return and a line feed.
    EXPECT_NE(card.find("\r\nFN:Gaël Lefèvre\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nTEL;TYPE=CELL:+33 2 98 76 54 32\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nEMAIL;TYPE=INTERNET:gael.lefevre@example.org\r\n"), std::string::npos)
        << card;

    const auto scene = nlohmann::json::parse(
        readFileText(dir_.path() / "scene.json").value_or("{}"), nullptr, false);
    // The node must exist and be active: a hidden confirmation panel would be found in the dump as
    // well.
    const auto* shown = findNode(scene, "panelAjoutContactOK");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE((*shown)["active"].get<bool>());
}

// A business card seen by either camera backend: the card reader turns the camera's picture
// upright, cuts the card out where the main camera shows it, reads the holder's address with
// the OCR engine and has the holder's own content placed, asked for once.
TEST_F(KorvelRun, ABusinessCardIsReadThroughEitherCameraAndItsHoldersContentPlaced) {
    const std::string poster = (content() / "targets/demo-carte.png").string();
    // Describes a moving synthetic camera that looks at the card's poster. It is written for the
    // vision run; the simulated run does not name it on its command line.
    writeFileAtomic(dir_.path() / "card-scene.json",
                    R"({"poster": ")" + poster + R"(", "markerWidth": 0.085, "width": 640,
        "height": 480, "fov": 50, "fps": 30, "loop": true, "keyframes": [
        {"time": 0, "distance": 1.6, "pitch": 5, "yaw": 10},
        {"time": 10, "distance": 1.7, "pitch": 10, "yaw": 20}]})");
    // Each backend has its own way in: the simulated one gets its recognition from a script, while
    // the vision one has an empty script, so that no script option is passed and the camera has to
    // find the card.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> camera;
    } backends[] = {
        {"simulated", "0.2 recognise demo-carte Carte de visite\n0.4 found\n", {}},
        {"vision",
         "",
         {"--ar", "vision", "--camera", "synthetic:" + (dir_.path() / "card-scene.json").string()}},
    };
    const std::string address = "elodie.dupre@example.com";
    for (const auto& backend : backends) {
        SCOPED_TRACE(backend.name);
        // The scene dump has the same name in both rounds, so it is read at the end of each round,
        // before the next run writes its own.
        std::vector<std::string> args = {
            "--frames", "120",     "--fixed-step", "0.05",
            "--size",   "640x360", "--dump-scene", (dir_.path() / "scene.json").string()};
        args.insert(args.end(), backend.camera.begin(), backend.camera.end());
        const int status = runKorvel(backend.script, args);
        const std::string log = readFileText(dir_.path() / "korvel.log").value_or("");
        ASSERT_EQ(status, 0) << log;
        std::string device = readFileText(dir_.path() / "data/device_id").value_or("");
        while (!device.empty() && (device.back() == '\n' || device.back() == '\r'))
            device.pop_back();
        // The position of the first reading is kept, because the next two checks look only at the
        // log after it.
        const std::size_t read = log.find("email =" + address);
        ASSERT_NE(read, std::string::npos) << log;
        // Starting one character later skips the first reading, so a hit can only be a second one.
        EXPECT_EQ(log.find("email =" + address, read + 1), std::string::npos) << "read once";
        EXPECT_EQ(log.find("GetTexture", read), std::string::npos) << "no attempt after it";
        // The address follows the device id as the last part of the path. The ordinary request for
        // a marker ends after the device id.
        EXPECT_NE(log.find("URL = " + url_ + "index.php?/WSC/get_content/demo-carte/korvel-demo/" +
                           device + "/" + address),
                  std::string::npos)
            << log;
        const auto scene = nlohmann::json::parse(
            readFileText(dir_.path() / "scene.json").value_or("{}"), nullptr, false);
        EXPECT_NE(findNode(scene, "vcfWidget"), nullptr) << "the holder's contact layer";
    }
    // Each run asked for the holder's content once; the server keeps the address out of its log.
    const std::string served = serverLog();
    std::size_t asked = 0;
    // Goes through the requests for this marker one by one, from both runs, as the server and its
    // log live through the whole loop above.
    for (std::size_t at = served.find("GET /index.php?/WSC/get_content/demo-carte/korvel-demo/");
         at != std::string::npos;
         at = served.find("GET /index.php?/WSC/get_content/demo-carte/korvel-demo/", at + 1)) {
        // Cuts out the request from its start to the end of its line, so that the mark searched
        // for next cannot be found in a later request. If the last line has no line end yet,
        // substr takes the rest of the text.
        const std::string line = served.substr(at, served.find('\n', at) - at);
        // Only answered requests with the address blanked out are counted. The marker's ordinary
        // request without an address has the same beginning but lacks that part.
        asked += line.find("/[redacted] 200 ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(asked, 2u) << served;
    EXPECT_EQ(served.find(address), std::string::npos);
}

TEST_F(KorvelProgram, StopSignalEndsTheRunCleanly) {
    const auto shot = dir_.path() / "last.png";
    // No frame limit is given, so only the signal can end this run before the test is over.
    ChildProcess korvel({(buildDir() / "src/app/korvel").string(),
                         "--headless",
                         "--server",
                         url_,
                         "--fixed-step",
                         "0.05",
                         "--size",
                         "64x48",
                         "--data-dir",
                         (dir_.path() / "data").string(),
                         "--cache-dir",
                         (dir_.path() / "cache").string(),
                         "--config-dir",
                         (dir_.path() / "config").string(),
                         "--contacts-dir",
                         (dir_.path() / "contacts").string(),
                         "--screenshot",
                         shot.string(),
                         "--screen",
                         "MODE_RA_AUTO"},
                        dir_.path() / "korvel.log");
    // Running: the AR session has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The signal has to reach korvel while its session runs and not during its start. The wait is
    // limited, so a korvel that never gets there does not block the test.
    while (readFileText(dir_.path() / "korvel.log").value_or("").find("AR platform started") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    korvel.signal(SIGTERM);
    // Ending with 0 shows that korvel handled the signal and left in its usual way. Ended by the
    // signal itself, it would give -1.
    EXPECT_EQ(korvel.wait(), 0);
    // The picture is asked for at the end of the run, so its presence shows that the closing work
    // was done after the signal.
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(KorvelProgram, BadArgumentsExitWithStatusTwo) {
    EXPECT_EQ(runProgram({(buildDir() / "src/app/korvel").string(), "--frames", "x"},
                         dir_.path() / "bad.log"),
              2);
    // The complete output is compared, so any further line before or after the message would fail
    // the test.
    EXPECT_EQ(readFileText(dir_.path() / "bad.log").value_or(""),
              "korvel: --frames wants a positive number, got 'x'\n");
    // A script with an unknown step counts as a bad argument too and gives the same status. It
    // goes through runKorvel because the script has to be written to a file first.
    EXPECT_EQ(runKorvel("3 dance\n", {"--frames", "1"}), 2);
}

// Started past the splash, the AR controller still gets --app, as the splash would hand it over:
// the information page asks for that application's record.
TEST_F(KorvelRun, StartedOnTheInformationPageItAsksForTheApplicationOfTheCommandLine) {
    // Must be set before the call below, as runKorvel copies this list into the arguments. It
    // replaces the usual start on the AR screen.
    firstScreen_ = {"--screen", "MODE_Credits", "--app", "korvel-autre"};
    const int status =
        runKorvel("", {"--frames", "20", "--fixed-step", "0.05", "--size", "90x160"});
    ASSERT_EQ(status, 0) << readFileText(dir_.path() / "korvel.log").value_or("");
    // The sample content has no record for this application, so 404 is the expected answer. What
    // counts is the name in the request.
    EXPECT_NE(serverLog().find("GET /index.php?WSC/get_app_info/korvel-autre/ 404"),
              std::string::npos)
        << serverLog();
}

// korvel as a user meets it: fresh folders, no settings, and the run starts on the permission
// screen.
class KorvelFirstLaunch : public KorvelRun {
  protected:
    // The base SetUp starts the server and writes settings with the terms accepted. Deleting the
    // file and clearing the list afterwards undoes both shortcuts, so the order matters.
    void SetUp() override {
        KorvelRun::SetUp();
        std::filesystem::remove(dir_.path() / "config/settings.json");
        firstScreen_.clear();
    }

    std::vector<DecodedImage> screenshots(const std::string& folder) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / folder))
            files.push_back(entry.path());
        // A directory is listed in no particular order. The numbers in the file names are padded
        // with zeros, so sorting by name gives the order in time, and the index of a picture is
        // its number.
        std::sort(files.begin(), files.end());
        std::vector<DecodedImage> pictures;
        for (const auto& file : files)
            pictures.push_back(PngJpegImageCodec().decode(
                readFileBytes(file).value_or(std::vector<std::uint8_t>{})));
        return pictures;
    }
    // Measures over the whole picture, so the limits used with it are small: a button or logo
    // covers only a few per cent of the screen.
    static double share(const DecodedImage& image, const std::uint8_t* colour, int tolerance) {
        return shareNear(
            image, Rect(0, 0, static_cast<float>(image.width), static_cast<float>(image.height)),
            colour, tolerance);
    }

    // The screens' buttons, the splash's poster paper, the sample record's brand colour.
    static constexpr std::uint8_t kButton[3] = {237, 92, 46};
    static constexpr std::uint8_t kPaper[3] = {245, 242, 232};
    // Close to the button colour: red differs by only 9. The tests compare it with a tolerance of
    // 4, as with the 12 used for buttons each colour would pass for the other.
    static constexpr std::uint8_t kBrand[3] = {228, 87, 46};
};

TEST_F(KorvelFirstLaunch, WalksFromThePermissionScreenThroughTheMenuAndTheInformationPage) {
    // 2000 frames would be 100 s of engine time. The script's back key at 10 s is meant to end the
    // run long before that.
    const std::vector<std::string> run = {"--frames",
                                          "2000",
                                          "--fixed-step",
                                          "0.05",
                                          "--size",
                                          "360x640",
                                          "--screenshot-every",
                                          "0.5",
                                          "--screenshots",
                                          (dir_.path() / "shots").string()};
    const int status = runKorvel(
        "0.5 press LoadScene\n"
        "3.5 press launchCredit\n"
        "6 press launch_MainMenu\n"
        "7 press launchAR_AUTO\n"
        "8.5 press ValidateCGU\n"
        "10 back\n",
        run);
    const std::string log = readFileText(dir_.path() / "korvel.log").value_or("");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(serverLog().find("GET /index.php?WSC/get_app_info/korvel-demo/ 200"),
              std::string::npos)
        << serverLog();
    const auto settings = nlohmann::json::parse(
        readFileText(dir_.path() / "config/settings.json").value_or("{}"), nullptr, false);
    // The settings file was deleted before the run, so both entries were written by it: one for
    // passing the permission screen, the other for accepting the terms.
    EXPECT_EQ(settings.value("PermissionsDone", 0), 1) << settings.dump();
    EXPECT_EQ(settings.value("firstTime", 0), 1) << settings.dump();

    // A picture every half second, the first one at the first frame: back at 10 s ends the run.
    const auto shots = screenshots("shots");
    // Ten seconds at two pictures each second, with the first at time zero, give about 21. Fewer
    // than 30 shows that the back key ended the run and not the frame limit.
    ASSERT_GE(shots.size(), 20u);
    ASSERT_LT(shots.size(), 30u);
    for (const auto& shot : shots)
        ASSERT_TRUE(shot.ok()) << shot.error;
    // Shot n is taken at n / 2 seconds, which places each row between two steps of the script:
    // shot 6 at 3 s is before the press at 3.5 s, and shot 9 at 4.5 s is after it. Changing a
    // step's time or the picture interval means changing these numbers.
    const struct {
        std::size_t shot;
        const char* screen;
        const std::uint8_t* colour;
        int tolerance;
        double atLeast;
    } seen[] = {
        {0, "the permission screen's continue button", kButton, 12, 0.01},
        {2, "the splash's poster", kPaper, 8, 0.01},
        {6, "the menu's buttons", kButton, 12, 0.05},
        {9, "the information page's logo in the record's colour", kBrand, 4, 0.01},
        {13, "the menu again", kButton, 12, 0.05},
        {16, "the AR screen's terms to accept", kButton, 12, 0.005},
    };
    for (const auto& s : seen)
        EXPECT_GT(share(shots[s.shot], s.colour, s.tolerance), s.atLeast) << s.screen;
    // These two checks give the table its meaning: each colour is missing where its screen is not
    // shown, so it is no part of the common background.
    EXPECT_LT(share(shots[0], kPaper, 8), 0.001) << "no splash on the permission screen";
    EXPECT_LT(share(shots[6], kBrand, 4), 0.001) << "the brand colour is the record's";

    // The same folders again: the permission screen passes on at once to the splash.
    const int second = runKorvel(
        "", {"--frames", "30", "--fixed-step", "0.05", "--size", "360x640", "--screenshot-every",
             "0.5", "--screenshots", (dir_.path() / "again").string()});
    ASSERT_EQ(second, 0) << readFileText(dir_.path() / "korvel.log").value_or("");
    const auto again = screenshots("again");
    // 30 frames are 1.5 s, which gives pictures at 0, 0.5 and 1 s. The count also keeps the loop
    // below from passing on an empty list.
    ASSERT_GE(again.size(), 3u);
    // Only the splash shows its poster's paper: from the first picture on, no permission screen.
    for (const auto& shot : again)
        EXPECT_GT(share(shot, kPaper, 8), 0.01) << "the splash";
}

}  // namespace
}  // namespace korvel::testing
