/*
 * Runs the benchmarks the command line selects, then holds the counters they reported against the
 * goals and turns the outcome into an exit status. The reporter picks figures out of the runs as
 * they arrive, so the goals can be judged only after the benchmarks have run.
 */
#include "bench_ratio.h"

#include <cstdio>
#include <optional>

namespace korvel::bench {
namespace {

// The console report, keeping the last figure of each goal.
class GoalReporter : public benchmark::ConsoleReporter {
  public:
    explicit GoalReporter(const std::vector<Goal>& goals) : goals_(goals), figures_(goals.size()) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as the mean are left out: with repetitions, the last repetition's
            // figure counts.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (std::size_t i = 0; i < goals_.size(); ++i) {
                const auto figure = run.counters.find(goals_[i].counter);
                // An empty prefix matches every run; "BM_A/" takes "BM_A/manual_time" but not
                // "BM_AB/manual_time".
                if (figure != run.counters.end() &&
                    run.benchmark_name().rfind(goals_[i].benchmark, 0) == 0)
                    figures_[i] = figure->second;
            }
        }
    }

    // Prints each goal's line; false when an enforced goal was missed or has no figure.
    bool printGoals() const {
        bool met = true;
        for (std::size_t i = 0; i < goals_.size(); ++i) {
            const Goal& goal = goals_[i];
            const bool atMost = goal.bound == Goal::Bound::atMost;
            if (!figures_[i]) {
                // A goal that is not enforced is passed over silently, as when a filter leaves its
                // benchmark out.
                if (goal.enforced) {
                    std::printf("%s: no figure (goal %s %.2fx)\n", goal.label.c_str(),
                                atMost ? "<=" : ">=", goal.limit);
                    met = false;
                }
                continue;
            }
            const double ratio = *figures_[i];
            std::printf("%s: %.2fx (goal %s %.2fx)\n", goal.label.c_str(), ratio,
                        atMost ? "<=" : ">=", goal.limit);
            // Turns::ratio gives 0 when the baseline took no time, which would otherwise meet an
            // atMost goal of 1.2.
            const bool within = ratio > 0.0 && (atMost ? ratio <= goal.limit : ratio >= goal.limit);
            if (goal.enforced && !within)
                met = false;
        }
        return met;
    }

  private:
    // The caller's vector, which must outlive the reporter; figures_ shares its indices.
    const std::vector<Goal>& goals_;
    std::vector<std::optional<double>> figures_;
};

}  // namespace

int runWithGoals(int argc, char** argv, const std::vector<Goal>& goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter(goals);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.printGoals();
    benchmark::Shutdown();
    return met ? 0 : 1;
}

}  // namespace korvel::bench
