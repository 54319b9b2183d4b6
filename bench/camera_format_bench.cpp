// Delivery of 1280 × 720 camera pictures in RGB888 on the vision backend, against a bare
// cv::cvtColor of the same pictures. The delivery is the camera worker's part (the picture as
// OpenCV's capture gives it, BGR, converted into the upright view the tracker reads, then into
// the registered RGB888 picture, which holds the view turned a quarter as a phone's sensor
// does) and the main thread's (the picture shown with its report and read by a reader that
// holds it for the frame). Both parts run on the benchmark's thread: the hand-over between the
// threads is one queue post, not measured here. A second run holds the delivery against the
// least work that gives the same pictures: a bare cvtColor and a bare cv::rotate.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_ratio.h"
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

// The delivery of one captured picture, from the worker's conversion to the main thread's read.
class Delivery {
  public:
    Delivery() { registry_.setEnabled(CameraPixelFormat::RGB888, true); }

    bool deliver(const cv::Mat& captured) {
        if (!rgbFromCapture(captured.data, captured.cols, captured.rows, captured.step,
                            captured.channels(), view_))
            return false;
        registry_.show(registry_.convert(view_));
        const auto shown = registry_.latest(CameraPixelFormat::RGB888);
        if (!shown)
            return false;
        benchmark::DoNotOptimize(shown->pixels.data());
        return true;
    }

  private:
    CameraFormatRegistry registry_;
    CameraImage view_;
};

void BM_Rgb888DeliveryAgainstBareCvtColor(benchmark::State& state) {
    const auto& pictures = capturedPictures();
    Delivery delivery;
    cv::Mat bare;
    std::size_t i = 0;
    bench::compareInTurns(
        state, {"cvtColor", "delivery"},
        [&] {
            cv::cvtColor(pictures[i % pictures.size()], bare, cv::COLOR_BGR2RGB);
            benchmark::DoNotOptimize(bare.data);
        },
        [&] { return delivery.deliver(pictures[i++ % pictures.size()]); },
        "the picture was not delivered");
}
BENCHMARK(BM_Rgb888DeliveryAgainstBareCvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Rgb888DeliveryAgainstBareCvtColorAndRotate(benchmark::State& state) {
    const auto& pictures = capturedPictures();
    Delivery delivery;
    cv::Mat bare;
    cv::Mat turned;
    std::size_t i = 0;
    bench::compareInTurns(
        state, {"cvtColor_rotate", "delivery"},
        [&] {
            cv::cvtColor(pictures[i % pictures.size()], bare, cv::COLOR_BGR2RGB);
            cv::rotate(bare, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            benchmark::DoNotOptimize(turned.data);
        },
        [&] { return delivery.deliver(pictures[i++ % pictures.size()]); },
        "the picture was not delivered");
}
BENCHMARK(BM_Rgb888DeliveryAgainstBareCvtColorAndRotate)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "RGB888 delivery vs bare cvtColor, 1280x720",
          .limit = korvel::kGoal,
          .benchmark = "BM_Rgb888DeliveryAgainstBareCvtColor/"},
         {.label = "RGB888 delivery vs bare cvtColor + rotate, 1280x720",
          .limit = korvel::kGoal,
          .benchmark = "BM_Rgb888DeliveryAgainstBareCvtColorAndRotate"}});
}
