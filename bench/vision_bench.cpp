// Speed of the vision backend on 640 x 480 synthetic camera pictures, against a plain OpenCV
// baseline (ORB detection, brute-force matching and a RANSAC homography on every picture) run on
// the same pictures in the same process. Prints the accuracy table first.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/gray_conversion.h"
#include "platform/vision/procedural_texture.h"
#include "platform/vision/vision_pipeline.h"
#include "vision/accuracy_table.h"

namespace korvel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Pictures in the forward half of the sequence; the return path adds 58 more.
constexpr int kFrames = 60;
// Cores the tracking goal is stated for.
constexpr int kCores = 2;

// Pictures of a camera turning slowly over the first poster; played forwards then backwards so
// that looping over them stays a continuous movement.
struct Sequence {
    std::vector<CameraImage> frames;
    CameraIntrinsics intrinsics;
};

// Rendered once, on first use. The benchmarks call it before their loops, so the rendering is not
// timed.
const Sequence& sequence() {
    static const Sequence s = [] {
        SyntheticKeyframe from;
        from.distance = 2.0;
        from.pitch = 20.0;
        from.yaw = 0.0;
        from.noise = 2.0;
        SyntheticKeyframe to = from;
        // 59 / 30, about 1.97 s: at 30 pictures a second the sixtieth picture falls on this end
        // position, as the first is at time 0.
        to.time = (kFrames - 1) / 30.0;
        to.distance = 2.4;
        to.pitch = 30.0;
        to.yaw = 25.0;
        SyntheticCamera camera(testing::posterScript(1, kWidth, kHeight, {from, to}));
        Sequence out;
        out.intrinsics = *camera.intrinsics();
        CameraImage frame;
        double time = 0.0;
        std::string error;
        // Any status other than Frame ends the reading, an error as much as the end of the script.
        while (camera.read(frame, time, error) == CameraSource::Status::Frame)
            out.frames.push_back(frame);
        // Appends pictures 58 down to 1. Both ends are left out because they would be shown twice
        // in a row: the loop runs 58, 59, 58 at the turn and 1, 0, 1 at the restart.
        for (int i = kFrames - 2; i > 0; --i)
            out.frames.push_back(out.frames[static_cast<std::size_t>(i)]);
        return out;
    }();
    return s;
}

// Builds each size of database once and shares it between benchmarks. The returned reference stays
// valid when other sizes are added, because a std::map does not move its elements.
const std::shared_ptr<TargetDatabase>& database(int targets) {
    static std::map<int, std::shared_ptr<TargetDatabase>> databases;
    auto& db = databases[targets];
    if (!db)
        db = testing::posterDatabase(targets);
    return db;
}

// Matches each picture against the features of one target only, whatever the number of targets the
// other benchmarks use.
void BM_Baseline(benchmark::State& state) {
    const Target& target = database(10)->targets()[0];
    // Wraps the target's descriptors, one row per feature, without copying them. The const_cast is
    // there only because the constructor takes a writable pointer; matching just reads them.
    const cv::Mat targetDescriptors(static_cast<int>(target.features.size()),
                                    FeatureSet::kDescriptorBytes, CV_8U,
                                    const_cast<std::uint8_t*>(target.features.descriptors.data()));
    std::vector<cv::Mat> grays;
    // The conversion to gray is done before the loop, so it is not part of the baseline's time.
    // `gray` is declared inside because copies of a cv::Mat share their pixels: a single one
    // outside would leave every entry showing the last picture.
    for (const CameraImage& f : sequence().frames) {
        const cv::Mat rgb(f.height, f.width, CV_8UC3, const_cast<std::uint8_t*>(f.pixels.data()));
        cv::Mat gray;
        cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
        grays.push_back(gray);
    }
    // The ORB settings the target features were extracted with (patches of 19 pixels).
    auto orb = cv::ORB::create(1000, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 19, 12);
    // ORB descriptors are strings of bits, compared by the number of bits that differ.
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        const cv::Mat& gray = grays[i++ % grays.size()];
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
        std::vector<std::vector<cv::DMatch>> knn;
        matcher.knnMatch(descriptors, targetDescriptors, knn, 2);
        std::vector<cv::Point2f> from;
        std::vector<cv::Point2f> to;
        for (const auto& m : knn) {
            // Keeps a match only if it is clearly better than the runner-up. With a second
            // distance of 40 the best must be under 32, so 30 passes and 35 does not. A keypoint
            // with fewer than two neighbours cannot be judged and is dropped.
            if (m.size() < 2 || m[0].distance >= 0.8f * m[1].distance)
                continue;
            // The train side is the target and the query side the picture, so the homography maps
            // target points into the picture.
            const Keypoint& k = target.features.keypoints[static_cast<std::size_t>(m[0].trainIdx)];
            from.emplace_back(k.x, k.y);
            to.push_back(keypoints[static_cast<std::size_t>(m[0].queryIdx)].pt);
        }
        // A homography needs at least four point pairs. RANSAC counts a pair as fitting when it
        // lands within 4 pixels, and any matrix returned counts as found.
        if (from.size() >= 4) {
            const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 4.0);
            found += !h.empty();
        }
        benchmark::DoNotOptimize(found);
    }
    // Divided by the iterations: 1.0 means that every picture gave a homography.
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

// Pictures are fed in order with times 1/30 s apart, because the pipeline carries its state from
// one picture to the next. The three warm-up calls use picture 0 and the loop goes on from picture
// 1, so neither the movement nor the clock jumps when timing starts.
void BM_Tracking(benchmark::State& state) {
    VisionPipeline pipeline(database(10));
    pipeline.setIntrinsics(sequence().intrinsics);
    const auto& frames = sequence().frames;
    double time = 0.0;
    // Recognised and found before timing starts.
    for (int k = 0; k < 3; ++k)
        pipeline.process(frames[0], time += 1 / 30.0);
    std::size_t i = 1;
    int seen = 0;
    for (auto _ : state) {
        const FrameReport r = pipeline.process(frames[i++ % frames.size()], time += 1 / 30.0);
        seen += r.seen;
    }
    state.counters["seen"] = benchmark::Counter(seen, benchmark::Counter::kAvgIterations);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tracking)->Unit(benchmark::kMillisecond);

// Calls search() directly instead of process(), so each iteration times a search over the whole
// database size given as the argument.
void BM_Recognition(benchmark::State& state) {
    VisionPipeline pipeline(database(static_cast<int>(state.range(0))));
    pipeline.setIntrinsics(sequence().intrinsics);
    const auto& frames = sequence().frames;
    std::size_t i = 0;
    int hits = 0;
    for (auto _ : state)
        hits += pipeline.search(frames[i++ % frames.size()]).has_value();
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Recognition)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

// Searching pictures that hold none of the targets, the usual case while the user aims.
void BM_SearchWithoutTarget(benchmark::State& state) {
    // Kept in a static because the library may call this function several times while it settles
    // the number of iterations. The fixed seeds give the same 30 pictures in each run.
    static const std::vector<CameraImage> pictures = [] {
        std::vector<CameraImage> out;
        for (std::uint64_t seed = 0; seed < 30; ++seed)
            out.push_back(proceduralTexture(kWidth, kHeight, 900000 + seed));
        return out;
    }();
    VisionPipeline pipeline(database(static_cast<int>(state.range(0))));
    pipeline.setIntrinsics(sequence().intrinsics);
    std::size_t i = 0;
    int hits = 0;
    // Any hit here is a false one, so the counter should read 0.
    for (auto _ : state)
        hits += pipeline.search(pictures[i++ % pictures.size()]).has_value();
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchWithoutTarget)->Arg(200)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each run for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Prints as usual, then stores the times. Aggregate rows such as means and medians are
    // skipped, and with repetitions the last one replaces those before it. The adjusted time is in
    // the run's own unit, so it is converted: 5000 us becomes 5000 * 1e3 / 1e6 = 5 ms.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                milliseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e3 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    // Keyed by the full name with its argument, such as "BM_Recognition/200".
    std::map<std::string, double> milliseconds;
};

// The names looked up must match the registered ones. One that did not run, for example because of
// a filter, reads as 0, and the checks on positive times then leave its lines out.
void printRatios(const std::map<std::string, double>& ms) {
    auto at = [&](const char* name) {
        const auto it = ms.find(name);
        return it == ms.end() ? 0.0 : it->second;
    };
    const double baseline = at("BM_Baseline");
    const double tracking = at("BM_Tracking");
    const double ten = at("BM_Recognition/10");
    const double many = at("BM_Recognition/200");
    if (baseline > 0 && tracking > 0) {
        // A mean of 25 ms a picture prints as 40 pictures a second.
        std::printf(
            "tracking: %.2f ms a picture, %.0f pictures a second on %d cores (goal >= 30)\n",
            tracking, 1000.0 / tracking, kCores);
        std::printf("tracking / baseline per picture: %.2f (goal <= 1.2)\n", tracking / baseline);
    }
    if (ten > 0 && many > 0) {
        std::printf("recognition: %.2f ms with 10 targets, %.2f ms with 200\n", ten, many);
        // With 10 ms for 10 targets and 50 ms for 200, this prints 5.00.
        std::printf(
            "recognition 200 / 10 targets: %.2f for 20 times the targets (goal: "
            "sub-linear, < 20)\n",
            many / ten);
        std::printf("recognition with 200 targets / baseline against one: %.2f\n", many / baseline);
    }
    if (const double none = at("BM_SearchWithoutTarget/200"); none > 0 && baseline > 0) {
        std::printf("search of a picture without target, 200 targets: %.2f ms, %.2f x baseline\n",
                    none, none / baseline);
    }
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    // Caps OpenCV's own threads at the core count the goal is stated for, before any OpenCV work
    // starts.
    cv::setNumThreads(korvel::kCores);
    // "--no-accuracy" skips the accuracy table, which takes a couple of minutes.
    bool accuracy = true;
    // Starts at 1 to keep the program name. The loop closes the gap left by the flag: with the
    // flag first and a filter second, the filter moves to place 1 and argc becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-accuracy") {
            accuracy = false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    // The program's own flag must be gone by now, or it would be reported here as unknown and end
    // the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (accuracy) {
        std::printf("Accuracy on %dx%d synthetic sequences (5 posters):\n", korvel::kWidth,
                    korvel::kHeight);
        const auto summary = korvel::testing::measureAccuracy(korvel::database(5), korvel::kWidth,
                                                              korvel::kHeight, 30, 3000);
        std::printf("%s\n", korvel::testing::formatAccuracy(summary).c_str());
    }
    korvel::RatioReporter reporter;
    // The reporter both prints the usual table and collects the times, so the ratios can only be
    // printed after this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    korvel::printRatios(reporter.milliseconds);
    benchmark::Shutdown();
    return 0;
}
