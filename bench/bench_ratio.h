// A case held against its baseline: the two run in turns within the same iterations, so that a
// change in the machine's load weighs on both alike, and the run ends with each ratio printed
// next to its goal.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvel::bench {

// The wall time of each of `N` cases, summed over the iterations they take turns in.
template <std::size_t N>
class Turns {
  public:
    // Runs `work`, adds its wall time to case `index` and gives back what `work` returned.
    template <class Work>
    auto time(std::size_t index, Work&& work) {
        const auto began = Clock::now();
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            std::forward<Work>(work)();
            add(index, began);
        } else {
            auto result = std::forward<Work>(work)();
            add(index, began);
            return result;
        }
    }

    double seconds(std::size_t index) const { return seconds_[index]; }
    // The time of the last turn of case `index`.
    double last(std::size_t index) const { return last_[index]; }
    // Mean milliseconds of case `index` over `iterations` turns.
    double meanMs(std::size_t index, benchmark::IterationCount iterations) const {
        return iterations > 0 ? seconds_[index] * 1e3 / static_cast<double>(iterations) : 0.0;
    }
    // Case `index`'s total time over case `baseline`'s; 0 while the baseline took no time.
    double ratio(std::size_t index, std::size_t baseline) const {
        return seconds_[baseline] > 0.0 ? seconds_[index] / seconds_[baseline] : 0.0;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void add(std::size_t index, Clock::time_point began) {
        last_[index] = std::chrono::duration<double>(Clock::now() - began).count();
        seconds_[index] += last_[index];
    }

    std::array<double, N> seconds_{};
    std::array<double, N> last_{};
};

// The counters' names of the two cases of `compareInTurns`: "<baseline>_ms", "<measured>_ms".
struct CaseNames {
    std::string baseline;
    std::string measured;
};

// Runs `baseline` then `measured` once in each iteration of `state`. Each returns false when it
// failed (or nothing, when it cannot fail): the benchmark is then skipped with `failure` and
// false is returned. The measured turn is the iteration's time (for a benchmark on manual time);
// the counters give each case's mean time and "ratio", the measured time over the baseline's.
template <class Baseline, class Measured>
bool compareInTurns(benchmark::State& state, const CaseNames& names, Baseline&& baseline,
                    Measured&& measured, const char* failure = "a case failed") {
    constexpr std::size_t kBaseline = 0, kMeasured = 1;
    Turns<2> turns;
    const auto succeeded = [](auto&& work) {
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(work)>>) {
            work();
            return true;
        } else {
            return static_cast<bool>(work());
        }
    };
    for (auto _ : state) {
        const bool baselineOk = turns.time(kBaseline, [&] { return succeeded(baseline); });
        const bool measuredOk = turns.time(kMeasured, [&] { return succeeded(measured); });
        if (!baselineOk || !measuredOk) {
            state.SkipWithError(failure);
            return false;
        }
        state.SetIterationTime(turns.last(kMeasured));
    }
    state.counters[names.baseline + "_ms"] = turns.meanMs(kBaseline, state.iterations());
    state.counters[names.measured + "_ms"] = turns.meanMs(kMeasured, state.iterations());
    state.counters["ratio"] = turns.ratio(kMeasured, kBaseline);
    return true;
}

// A ratio to print at the end of the run, read from a counter of the benchmarks' report.
struct Goal {
    enum class Bound { atMost, atLeast };

    // What is compared, e.g. "Statistics save vs write+fsync+rename of the same bytes".
    std::string label;
    double limit = 1.0;
    Bound bound = Bound::atMost;
    std::string counter = "ratio";
    // Only runs whose name starts with this, when several benchmarks have the counter.
    std::string benchmark = {};
    // A missed goal, or no figure for it, makes the run fail.
    bool enforced = false;
};

// Google Benchmark's main with the goals' lines after the console report: runs the benchmarks
// the command line selects and returns the process's exit status.
int runWithGoals(int argc, char** argv, const std::vector<Goal>& goals);

}  // namespace korvel::bench
