// Recognition to the first video frame on the marker: the AR screen the app builds, over loopback
// HTTP, with the real FFmpeg backend (content fetch, placement, poster, preparation, playback),
// against the bare backend opening the same video address to its first frame, in the same
// iterations. The ratio is widget time over bare time (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "bench_ratio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/video_player.h"
#include "engine/render/texture2d.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/mode_ra_auto.h"
#include "support/fixed_device.h"
#include "widgets/click_video.h"

// POSIX leaves this declaration to the program. It is passed on so that the child process gets the
// same environment.
extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;
constexpr float kFrame = 1.0f / 60.0f;

// Runs a program found through PATH and waits for it. True only for a normal exit with status 0,
// so a start that fails or a death by signal gives false. The arguments are taken by value because
// the argument array needs writable strings that stay alive during the call; the list must hold at
// least the program name.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The served folder: a 1280 x 720 H.264 clip and the poster.
const fs::path& mediaFolder() {
    // Made on the first call and then reused. Files from an earlier run are kept as well, so after
    // changing the ffmpeg arguments the old files must be deleted to take effect.
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "korvel-video-widget-bench";
        fs::create_directories(path);
        // Three seconds at 30 pictures a second give 90 frames. The faststart flag puts the index
        // at the front of the file, so a player reading over HTTP can begin without fetching the
        // end first.
        if (!fs::exists(path / "clip.mp4"))
            run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "testsrc2=size=1280x720:rate=30:duration=3", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", "-movflags", "+faststart", (path / "clip.mp4").string()});
        if (!fs::exists(path / "poster.png"))
            run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "color=c=gray:size=64x36", "-frames:v", "1",
                 (path / "poster.png").string()});
        return path;
    }();
    return folder;
}

// `base` must end with a slash, since the media paths are appended to it directly.
std::string description(const std::string& base) {
    // Sizes and switches are written as strings, not numbers. Autoplay is on because nothing in
    // the benchmark taps the video to start it.
    ordered_json file = {{"thumb", base + "media/poster.png"},
                         {"width", "1280"},
                         {"height", "720"},
                         {"assets",
                          {{"link", base + "media/clip.mp4"},
                           {"autoplay", "1"},
                           {"loop", "0"},
                           {"isChromakey", "0"},
                           {"chroma_color", ""},
                           {"chroma_tolerance", "0"}}}};
    ordered_json layout = {
        {"id", 0},
        {"infos",
         {{"inclinaison", "0"},
          {"elevation", "0"},
          {"positionX_percent", "10"},
          {"positionY_percent", "10"},
          {"rotation", "0"},
          {"width_percent", "80"},
          {"height_percent", "80"}}},
        {"content",
         {{"id", "v-1"}, {"GUID", "g-1"}, {"type", {{"format", "VideoMp4"}}}, {"file", file}}}};
    // The layouts array is spelled out with array() because a brace list holding one JSON value
    // can be taken for that value itself.
    return ordered_json{{"type", "marker"},
                        {"id", "m-v"},
                        {"channel", "bench"},
                        {"target_width", 400},
                        {"target_height", 300},
                        {"target_url", "http://127.0.0.1:9/marker.png"},
                        {"target_thumb_url", "http://127.0.0.1:9/marker.png"},
                        {"target_low_lod_url", "http://127.0.0.1:9/marker.png"},
                        {"data", {{"nb_layouts", 1}, {"layouts", ordered_json::array({layout})}}}}
        .dump();
}

// The content server: the description of target "t-v" and the media folder.
class LoopbackServer {
  public:
    // Routes come first, then the bind, then the thread, so the port is known to baseUrl() when
    // the constructor returns.
    LoopbackServer() {
        server_.set_mount_point("/media", mediaFolder().string());
        // The description is built on each request, because the port its addresses need is not
        // known yet when this handler is registered. The same answer goes out whatever target is
        // asked for.
        server_.Get("/index.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(description(baseUrl()), "application/json");
        });
        server_.Post("/index.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        // Small answers leave at once instead of waiting to be merged with later data, a delay
        // that would count in the measured time.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("cannot bind 127.0.0.1");
        // Listening blocks until stop() is called, hence a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The stop has to come before the join, which would otherwise wait for ever on the listening
    // thread.
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// One server for the whole process, started on first use. Both sides of the comparison fetch the
// clip from it.
LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

// The AR screen with real HTTP, the FFmpeg backend and the simulated camera.
struct Screen {
    // The backend and the HTTP client take the world's queue, and the client takes the codec, so
    // the member order below matters. The services are registered before the screen is built, so
    // that it can find them.
    Screen()
        : backend(world.mainThreadQueue()),
          http(world.mainThreadQueue(), codec),
          content{server().baseUrl()} {
        log::setMinimumLevel(log::Level::Error);
        world.setService<MediaBackend>(&backend);
        world.setService<ArPlatform>(&ar);
        world.setService<HttpClient>(&http);
        world.setService<ContentServer>(&content);
        world.setService<Device>(&device);
        folders.persistentDataPath = data.path();
        world.setService<AppFolders>(&folders);
        world.screen().setSize(1280, 720);
        screen = buildModeRaAuto(world, "bench");
        world.step(kFrame);
    }
    // Removes the nodes while the services still exist. Members die in reverse order, with the
    // world last, so nodes left to its destructor would outlive the backend and the HTTP client.
    ~Screen() {
        Node& root = world.sceneRoot();
        while (root.childCount() > 0)
            world.destroyImmediate(root.child(root.childCount() - 1));
    }
    // Looks only at direct children of the augmentation node; null as long as no video has been
    // placed there.
    ClickVideo* widget() const {
        Node& root = *screen.augmentation;
        for (std::size_t i = 0; i < root.childCount(); ++i)
            if (auto* video = root.child(i).getComponent<ClickVideo>())
                return video;
        return nullptr;
    }
    // Polled from before the widget exists, so each link is checked for null. A negative frame
    // number counts as nothing shown yet.
    bool firstFrameShown() const {
        const ClickVideo* video = widget();
        return video && video->playerCtrl3D && video->playerCtrl3D->frame() >= 0;
    }
    // Steps until `done` or 20 s; between frames it waits for a worker's answer rather than spin.
    template <class Done>
    bool stepUntil(Done done) {
        // The condition is tested before the clock, so one that already holds costs no frame.
        // World time moves on by a sixtieth per round although the wait is only 2 ms, so it can
        // run ahead of real time.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            world.mainThreadQueue().waitForPending(std::chrono::milliseconds(2));
            world.step(kFrame);
        }
        return true;
    }
    // Brings the screen back to having no widget, so the next recognition starts from nothing. It
    // also waits for open transfers, which could otherwise run on into the next bare turn.
    void close() {
        screen.manager->TargetDeleted();
        screen.trackableHandler->OnReset();
        world.step(kFrame);
        stepUntil([this] { return http.activeTransfers() == 0 && widget() == nullptr; });
        world.step(kFrame);
    }

    // Declared first because the backend and the client are built from its queue and must be gone
    // before it.
    World world;
    FfmpegMediaBackend backend;
    SimulatedArPlatform ar;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer content;
    testing::FixedDevice device{"bench"};
    testing::TempFolder data;
    AppFolders folders;
    ArScreen screen;
};

// The bare road: the backend opens the address and hands the first frame to a texture.
bool bareFirstFrame(FfmpegMediaBackend& backend, MainThreadQueue& queue, const std::string& url) {
    std::unique_ptr<VideoStream> stream;
    bool answered = false;
    // The callback writes to locals of this function, so the function must not return before it
    // has run. The separate flag is needed because a failure also answers, with a null stream.
    backend.prepare(url, [&](std::unique_ptr<VideoStream> s, std::string) {
        stream = std::move(s);
        answered = true;
    });
    while (!answered) {
        queue.waitForPending(std::chrono::milliseconds(2));
        queue.drain();
    }
    if (!stream)
        return false;
    Texture2D texture;
    while (true) {
        // Any result other than Written or End means that no frame is ready yet, so the loop waits
        // briefly and asks again.
        const FrameRead read = stream->readFrame(0, texture);
        if (read == FrameRead::Written)
            return true;
        if (read == FrameRead::End)
            return false;
        queue.waitForPending(std::chrono::milliseconds(1));
        queue.drain();
    }
}

void BM_RecognitionToFirstVideoFrameAgainstBareBackend(benchmark::State& state) {
    Screen s;
    // A queue apart from the world's, so the bare side's answers are handled only in its own turn.
    MainThreadQueue bareQueue;
    FfmpegMediaBackend bare(bareQueue);
    const std::string url = server().baseUrl() + "media/clip.mp4";
    enum { kBare, kWidget };
    bench::Turns<2> turns;
    for (auto _ : state) {
        // An error ends the run before the counters are set, so no ratio is reported from a failed
        // opening.
        if (!turns.time(kBare, [&] { return bareFirstFrame(bare, bareQueue, url); })) {
            state.SkipWithError("the bare backend could not open the clip");
            return;
        }
        // The turn starts with the recognition itself, so the description, the poster and the
        // preparation all count in it.
        const bool shown = turns.time(kWidget, [&] {
            s.ar.recognise("t-v", "bench");
            return s.stepUntil([&] { return s.firstFrameShown(); });
        });
        if (!shown) {
            state.SkipWithError("no video frame on the marker");
            return;
        }
        state.SetIterationTime(turns.last(kWidget));
        // Without the close, the old widget would satisfy the next iteration at once. Manual time
        // already leaves it out; the pause keeps it out of the CPU time too.
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
    state.counters["widget_ms"] = turns.meanMs(kWidget, state.iterations());
    state.counters["bare_ms"] = turns.meanMs(kBare, state.iterations());
    // A widget time of 60 ms over a bare time of 50 ms gives 1.2, the limit set in main.
    state.counters["ratio"] = turns.ratio(kWidget, kBare);
}
BENCHMARK(BM_RecognitionToFirstVideoFrameAgainstBareBackend)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Recognition to the first video frame vs the bare backend", .limit = 1.2}});
}
