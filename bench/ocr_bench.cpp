// The business-card reader's costs against the bare OCR engine in the same run: one attempt from
// a 1280x720 camera picture to the address read, against the tesseract command on the card
// picture that attempt hands to the engine; and the driver's recognition against the bare C-API
// calls on that picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "bench_ratio.h"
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
// The driver's recognition may take this much longer than the bare engine calls.
constexpr double kRecognizeGoal = 1.1;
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

// The bare engine calls of one recognition, on a picture given top row first.
class BareEngine {
  public:
    explicit BareEngine(const fs::path& tessdata) : api_(TessBaseAPICreate()) {
        if (TessBaseAPIInit3(api_, tessdata.string().c_str(), "eng") != 0)
            throw std::runtime_error("the bare engine has no language data");
    }
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;
    ~BareEngine() {
        TessBaseAPIEnd(api_);
        TessBaseAPIDelete(api_);
    }

    bool recognize(const std::vector<unsigned char>& pixels, int w, int h) {
        TessBaseAPISetImage(api_, pixels.data(), w, h, 4, w * 4);
        if (TessBaseAPIRecognize(api_, nullptr) != 0)
            return false;
        int* confidences = TessBaseAPIAllWordConfidences(api_);
        Boxa* boxes = TessBaseAPIGetWords(api_, nullptr);
        char* text = TessBaseAPIGetUTF8Text(api_);
        const bool read = text && std::strstr(text, kAddress.c_str());
        TessBaseAPIClear(api_);
        TessDeleteText(text);
        TessDeleteIntArray(confidences);
        boxaDestroy(&boxes);
        return read;
    }

  private:
    TessBaseAPI* api_;
};

// The driver's recognition against the bare engine calls on the same picture, both engines loaded
// from the language data the driver installed, with the engine's default page segmentation (neither
// side sets one) and one engine thread each. The two sides alternate in every iteration, the first
// one changing from one iteration to the next, so that a change of the machine's load weighs on
// both alike. The time reported is the driver's; "ratio" is the median of the iterations' driver
// time over bare calls' time, "ratio_q1" and "ratio_q3" its quartiles.
void BM_RecognizeAgainstBareCalls(benchmark::State& state) {
    CardScene& s = scene();
    BareEngine bare(s.data / "tessdata/");
    auto image = std::make_shared<Texture2D>(*s.ocrImage);
    const std::vector<std::uint8_t> clean(image->rawData().begin(), image->rawData().end());
    const std::vector<unsigned char> pixels = topFirst(*s.ocrImage);
    const int w = s.ocrImage->width();
    const int h = s.ocrImage->height();
    auto driverRun = [&] {
        const auto text = s.card->_tesseractDriver->Recognize(image);
        if (!text || text->find(kAddress) == std::string::npos)
            state.SkipWithError("the driver did not read the address");
    };
    auto bareRun = [&] {
        if (!bare.recognize(pixels, w, h))
            state.SkipWithError("the bare calls did not read the address");
    };
    // The frames drawn by the last run go: every run reads the same picture.
    auto cleanPicture = [&] { std::copy(clean.begin(), clean.end(), image->rawData().begin()); };
    // Both engines see the picture once before the timed runs.
    driverRun();
    bareRun();
    constexpr std::size_t kBare = 0, kDriver = 1;
    bench::Turns<2> turns;
    std::vector<double> ratios;
    bool driverFirst = true;
    for (auto _ : state) {
        cleanPicture();
        if (driverFirst) {
            turns.time(kDriver, driverRun);
            turns.time(kBare, bareRun);
        } else {
            turns.time(kBare, bareRun);
            turns.time(kDriver, driverRun);
        }
        driverFirst = !driverFirst;
        ratios.push_back(turns.last(kDriver) / turns.last(kBare));
        state.SetIterationTime(turns.last(kDriver));
    }
    if (ratios.empty())
        return;
    // The median of the iterations' ratios: a burst of load on the machine spoils an iteration or
    // two, not the figure.
    std::sort(ratios.begin(), ratios.end());
    state.counters["bare_ms"] = turns.meanMs(kBare, state.iterations());
    state.counters["driver_ms"] = turns.meanMs(kDriver, state.iterations());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_q1"] = ratios[ratios.size() / 4];
    state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
}
BENCHMARK(BM_RecognizeAgainstBareCalls)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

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
    return korvel::bench::runWithGoals(argc, argv,
                                       {{.label = "Recognize vs the bare C-API calls",
                                         .limit = korvel::kRecognizeGoal,
                                         .benchmark = "BM_RecognizeAgainstBareCalls",
                                         .enforced = true}});
}
