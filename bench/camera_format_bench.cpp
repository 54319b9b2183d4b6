// Delivery of 1280 × 720 camera pictures in RGB888 on the vision backend, against a bare
// cv::cvtColor of the same pictures. The delivery is the camera worker's part (the picture as
// OpenCV's capture gives it, BGR, converted into the frame and handed to the format registry)
// and the main thread's (the picture shown with its report and read by a reader that holds it
// for the frame). Both parts run on the benchmark's thread: the hand-over between the threads
// is one queue post, not measured here. Baseline and delivery both run in each iteration, so
// that the machine's load weighs on both alike; the "ratio" counter is the delivery's time over
// the bare conversion's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/camera_format_registry.h"
#include "platform/vision/camera_image_conversion.h"

namespace korvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPictures = 8;
constexpr double kGoal = 1.2;

const std::vector<cv::Mat>& capturedPictures() {
    static const std::vector<cv::Mat> pictures = [] {
        std::vector<cv::Mat> out;
        cv::theRNG().state = 20;
        for (int i = 0; i < kPictures; ++i) {
            cv::Mat bgr(kHeight, kWidth, CV_8UC3);
            cv::randu(bgr, 0, 256);
            out.push_back(bgr);
        }
        return out;
    }();
    return pictures;
}

void BM_Rgb888DeliveryAgainstBareCvtColor(benchmark::State& state) {
    const auto& pictures = capturedPictures();
    CameraFormatRegistry registry;
    registry.setEnabled(CameraPixelFormat::RGB888, true);
    CameraImage frame;
    cv::Mat bare;
    double bareSeconds = 0.0;
    double deliverySeconds = 0.0;
    std::size_t i = 0;
    // The first of the two to read a picture pays for bringing it into the cache: they take
    // turns at going first.
    for (auto _ : state) {
        const cv::Mat& captured = pictures[i % pictures.size()];
        const bool bareFirst = i++ % 2 == 0;
        double bareTime = 0.0;
        double deliveryTime = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto t0 = std::chrono::steady_clock::now();
            if ((turn == 0) == bareFirst) {
                cv::cvtColor(captured, bare, cv::COLOR_BGR2RGB);
                benchmark::DoNotOptimize(bare.data);
                bareTime =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                continue;
            }
            // The worker: the captured picture into the frame, then into the registered formats.
            rgbFromCapture(captured.data, captured.cols, captured.rows, captured.step,
                           captured.channels(), frame);
            CameraPictures converted = registry.convert(frame);
            // The main thread: shown with the picture's report, read by this frame's reader.
            registry.show(std::move(converted));
            const auto shown = registry.latest(CameraPixelFormat::RGB888);
            benchmark::DoNotOptimize(shown->pixels.data());
            deliveryTime =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        bareSeconds += bareTime;
        deliverySeconds += deliveryTime;
        state.SetIterationTime(deliveryTime);
    }
    state.counters["ratio"] = bareSeconds > 0.0 ? deliverySeconds / bareSeconds : 0.0;
    state.counters["bare_ms"] = bareSeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Rgb888DeliveryAgainstBareCvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                ratio != run.counters.end())
                ratio_ = ratio->second;
        }
    }
    double ratio() const { return ratio_; }

  private:
    double ratio_ = 0.0;
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    korvel::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("RGB888 delivery vs bare cvtColor, 1280x720: %.2fx (goal <= %.1fx)\n",
                reporter.ratio(), korvel::kGoal);
    return reporter.ratio() > 0.0 && reporter.ratio() <= korvel::kGoal ? 0 : 1;
}
