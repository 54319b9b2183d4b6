// The business-card reader's costs against the bare OCR engine in the same run: one attempt from
// a 1280x720 camera picture to the address read, against the tesseract command on the card
// picture that attempt hands to the engine; and the driver's recognition against the bare C-API
// calls on that picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <leptonica/allheaders.h>
#include <tesseract/capi.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ar/content_manager2.h"
#include "content/marker_data.h"
#include "content/namecard_layout.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/texture2d.h"
#include "ocr/namecard_content.h"
#include "ocr/tesseract_driver.h"
#include "platform/app_folders.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/card_frame.h"
#include "screens/mode_ra_auto.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

const std::string kAddress = "elodie.dupre@example.com";
const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata/";

class CardCamera : public SimulatedArPlatform {
  public:
    std::optional<CameraImage> frame;
    std::shared_ptr<const CameraImage> cameraImage(CameraPixelFormat) const override {
        return frame ? std::make_shared<const CameraImage>(*frame) : nullptr;
    }
};

// The AR screen with a business card in view and the OCR engine ready.
struct CardScene {
    CardScene() {
        log::setSink([](log::Level, std::string_view) {});
        folders.persistentDataPath = data.path();
        folders.streamingAssetsPath = assets.path();
        fs::copy_file(KORVEL_TESSDATA_ARCHIVE, assets / "tessdata.tgz");
        world.setService<ArPlatform>(&ar);
        world.setService<AppFolders>(&folders);
        world.screen().setSize(540, 960);
        screen = buildModeRaAuto(world, "demo");
        screen.arCamera->transform().setPosition({0.0f, 55.0f, 0.0f});
        screen.arCamera->transform().setRotation(Quaternion::Euler(90.0f, 180.0f, 0.0f));
        ContentManager2& manager = *screen.manager;
        for (double t = 0.0; t < TesseractDriver::kStartDelaySeconds; t += 1.0 / 30.0)
            world.step(1.0f / 30.0f);
        while (manager._tesseractDriver->settingUp()) {
            world.mainThreadQueue().waitForPending(std::chrono::seconds(1));
            world.step(1.0f / 30.0f);
        }
        if (!manager._tesseractDriver->isReady())
            throw std::runtime_error("OCR engine not ready");
        MarkerData marker;
        marker.type = "vcard";
        NamecardLayout layout;
        layout.size = {1.0f, 55.0f / 85.0f};
        layout.position = {0.5f, -layout.size.y * 0.5f};
        manager.placeNamecard("card-1", marker, layout);
        card = screen.augmentation->getComponentInChildren<NamecardContent>();
        world.step(1.0f / 30.0f);
        const Camera& camera = *Camera::main(world);
        std::array<Vector3, 4> corners;
        const Ref<Node>* nodes[] = {&card->topLeft, &card->topRight, &card->bottomLeft,
                                    &card->bottomRight};
        for (std::size_t i = 0; i < 4; ++i)
            corners[i] = camera.worldToScreenPoint((*nodes[i])->transform().position());
        const auto picture = testing::cardPicture(
            850, 550, {{"Elodie Dupre", 150}, {"Directrice", 260}, {kAddress, 400}}, 52);
        ar.frame = testing::cameraFrameWithCard(picture, 850, 550, corners, {540, 960}, 1280, 720);
        card->getTexture();
        if (!card->texture2)
            throw std::runtime_error("the card is not framed");
        ocrImage = NamecardContent::Resize(*card->texture2, card->ocrWidth(), card->ocrHeight());
    }

    testing::TempFolder data;
    testing::TempFolder assets;
    AppFolders folders;
    CardCamera ar;
    World world;
    ArScreen screen;
    NamecardContent* card = nullptr;
    // The picture an attempt hands to the engine, without its word frames.
    std::shared_ptr<Texture2D> ocrImage;
};

CardScene& scene() {
    static CardScene instance;
    return instance;
}

// The picture's rows top first, as the engine reads them.
std::vector<unsigned char> topFirst(const Texture2D& image) {
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    std::vector<unsigned char> out(row * image.height());
    const auto pixels = image.rawData();
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(&pixels[y * row], row, &out[(image.height() - 1 - y) * row]);
    return out;
}

void BM_CardAttempt(benchmark::State& state) {
    CardScene& s = scene();
    for (auto _ : state) {
        s.card->getTexture();
        benchmark::DoNotOptimize(s.card->texture2);
    }
    s.world.step(1.0f / 30.0f);
}
BENCHMARK(BM_CardAttempt)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_TesseractCommand(benchmark::State& state) {
    CardScene& s = scene();
    const fs::path png = s.data / "card.png";
    cv::Mat rgba(s.ocrImage->height(), s.ocrImage->width(), CV_8UC4);
    std::memcpy(rgba.data, topFirst(*s.ocrImage).data(), rgba.total() * 4);
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    cv::imwrite(png.string(), bgr);
    const std::string command = "tesseract '" + png.string() + "' stdout --tessdata-dir " +
                                kSystemTessdata + " -l eng >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the tesseract command failed");
    }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DriverRecognize(benchmark::State& state) {
    CardScene& s = scene();
    auto image = std::make_shared<Texture2D>(*s.ocrImage);
    const std::vector<std::uint8_t> clean(image->rawData().begin(), image->rawData().end());
    for (auto _ : state) {
        const auto text = s.card->_tesseractDriver->Recognize(image);
        if (!text || text->find(kAddress) == std::string::npos)
            state.SkipWithError("the address was not read");
        state.PauseTiming();
        std::copy(clean.begin(), clean.end(), image->rawData().begin());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DriverRecognize)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_BareTesseractCalls(benchmark::State& state) {
    CardScene& s = scene();
    TessBaseAPI* api = TessBaseAPICreate();
    if (TessBaseAPIInit3(api, kSystemTessdata, "eng") != 0) {
        state.SkipWithError("no engine");
        TessBaseAPIDelete(api);
        return;
    }
    const std::vector<unsigned char> pixels = topFirst(*s.ocrImage);
    const int w = s.ocrImage->width();
    const int h = s.ocrImage->height();
    for (auto _ : state) {
        TessBaseAPISetImage(api, pixels.data(), w, h, 4, w * 4);
        if (TessBaseAPIRecognize(api, nullptr) != 0)
            state.SkipWithError("recognition failed");
        int* confidences = TessBaseAPIAllWordConfidences(api);
        Boxa* boxes = TessBaseAPIGetWords(api, nullptr);
        char* text = TessBaseAPIGetUTF8Text(api);
        benchmark::DoNotOptimize(text);
        TessBaseAPIClear(api);
        TessDeleteText(text);
        TessDeleteIntArray(confidences);
        boxaDestroy(&boxes);
    }
    TessBaseAPIEnd(api);
    TessBaseAPIDelete(api);
}
BENCHMARK(BM_BareTesseractCalls)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace korvel

// The engine's worker threads only spin on a shared machine: both sides recognise on one thread,
// the tesseract command too, as it inherits the environment. The thread runtime reads it when it
// is loaded, so the benchmark starts itself again with it.
int main(int argc, char** argv) {
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("ocr_bench: cannot start again with one engine thread");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
