// The full picture of a picture widget: a 4096 x 4096 PNG served by korvel-server, fetched and
// put on the widget by its loading routine (CurlHttpClient on its threads, the header measured,
// libpng decoding, the texture made and the preview destroyed, the world stepped as frames),
// against a bare libcurl GET of the same file and a libpng decode of it into a buffer, in turns
// within the same iterations. The closing line gives the widget's time as a ratio of the bare
// one's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/server_harness.h"
#include "widgets/image_content.h"

namespace korvel {
namespace {

using server::testing::ServerProcess;
using server::testing::TempDir;
using server::testing::writeFile;

constexpr int kSide = 4096;
constexpr double kGoal = 1.25;

// A picture that compresses as a photograph would rather than as one flat colour.
std::string photoLikePng() {
    Texture2D picture(kSide, kSide);
    auto pixels = picture.rawData();
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<std::uint8_t>(x / 16 + (noise >> 28));
            p[1] = static_cast<std::uint8_t>(y / 16 + (noise >> 29));
            p[2] = static_cast<std::uint8_t>((x + y) / 32);
            p[3] = 255;
        }
    }
    const auto bytes = PngJpegImageCodec().encodePng(picture);
    return {bytes.begin(), bytes.end()};
}

struct PictureServer {
    TempDir content;
    std::unique_ptr<ServerProcess> process;
    std::string url;

    PictureServer() {
        writeFile(content.path() / "media" / "full.png", photoLikePng());
        process = std::make_unique<ServerProcess>(content.path(), content.path() / "bench.db");
        url = process->url("media/full.png");
    }
};

PictureServer& pictureServer() {
    static PictureServer instance;
    return instance;
}

std::size_t appendBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::vector<std::uint8_t>*>(user);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

// The baseline: one easy handle, kept alive, and libpng's simplified reader.
class BareFetch {
  public:
    explicit BareFetch(const std::string& url) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendBytes);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    }
    ~BareFetch() { curl_easy_cleanup(easy_); }
    BareFetch(const BareFetch&) = delete;
    BareFetch& operator=(const BareFetch&) = delete;

    // Each picture lands in fresh buffers, as a picture that is kept must.
    bool fetchAndDecode() {
        body_ = {};
        if (curl_easy_perform(easy_) != CURLE_OK)
            return false;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, body_.data(), body_.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        pixels_ = std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image));
        const bool ok = png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return ok && image.width == kSide && image.height == kSide;
    }

  private:
    CURL* easy_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> pixels_;
};

// A picture widget on its own in a world that downloads through the real client.
class WidgetFetch {
  public:
    explicit WidgetFetch(const std::string& url) : http_(world_.mainThreadQueue(), codec_) {
        world_.setService<HttpClient>(&http_);
        Node& root = world_.createNode("imageWidget");
        {
            World::BuildScope scope(world_, root);
            widget_ = &root.addComponent<ImageContent>();
            Node& plane = root.createChild("imagePlane");
            widget_->imagePlane =
                plane.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Texture"));
            widget_->noImageTexture = std::make_shared<Texture2D>(2, 2);
            widget_->errorOccurFlag = root.createChild("errorOccurFlag");
        }
        widget_->bddid = "bench";
        widget_->widgetUrl = url;
        loads_ = KorvelWidget::finishLoadContentEvent.subscribe(
            [this](const std::string&, const std::string&) { ++loaded_; });
        world_.step(1.0f / 60.0f);
    }

    // The widget's loading routine run to its end, the world stepped as frames would be.
    bool fetchAndShow() {
        const int before = loaded_;
        widget_->startRoutine(widget_->loadLODImages());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (loaded_ == before) {
            if (widget_->errorOccurFlag->activeSelf() ||
                std::chrono::steady_clock::now() > deadline)
                return false;
            world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
            world_.step(1.0f / 60.0f);
        }
        const Texture* shown = widget_->imagePlane->material()->mainTexture().get();
        return shown && shown->width() == kSide;
    }

  private:
    World world_;
    PngJpegImageCodec codec_;
    CurlHttpClient http_;
    ImageContent* widget_ = nullptr;
    int loaded_ = 0;
    Subscription loads_;
};

void BM_BareCurlGetAndLibpngDecode(benchmark::State& state) {
    BareFetch bare(pictureServer().url);
    for (auto _ : state) {
        if (!bare.fetchAndDecode()) {
            state.SkipWithError("bare fetch failed");
            return;
        }
    }
}
BENCHMARK(BM_BareCurlGetAndLibpngDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WidgetLoadLODImages(benchmark::State& state) {
    WidgetFetch widget(pictureServer().url);
    for (auto _ : state) {
        if (!widget.fetchAndShow()) {
            state.SkipWithError("widget load failed");
            return;
        }
    }
}
BENCHMARK(BM_WidgetLoadLODImages)->UseRealTime()->Unit(benchmark::kMillisecond);

// The goal: both take turns within each iteration, so that the machine's load weighs on both
// alike. "ratio" is the widget's time over the bare one's; the reported time is the widget's.
void BM_LoadLODImagesRatio(benchmark::State& state) {
    BareFetch bare(pictureServer().url);
    WidgetFetch widget(pictureServer().url);
    if (!bare.fetchAndDecode() || !widget.fetchAndShow()) {
        state.SkipWithError("fetch failed");
        return;
    }
    bench::compareInTurns(
        state, {"bare", "widget"}, [&] { return bare.fetchAndDecode(); },
        [&] { return widget.fetchAndShow(); }, "fetch failed");
}
BENCHMARK(BM_LoadLODImagesRatio)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    // The server binary of the build this benchmark belongs to.
    setenv("KORVEL_BUILD_DIR", KORVEL_BENCH_BUILD_DIR, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Picture widget full picture vs bare libcurl + libpng",
          .limit = korvel::kGoal}});
    curl_global_cleanup();
    return status;
}
