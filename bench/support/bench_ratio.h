// Helpers for benchmarks that run our code beside a reference in the same run
// and print how they compare.
#pragma once
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvbench {

// Records the time per iteration of a named case; print() prints
// "ours / theirs" for each pair registered with compare(), in the order of
// ours, then theirs (one case of ours may be compared with several others).
class Ratios {
public:
    static Ratios& get() { static Ratios r; return r; }
    void compare(const std::string& ours, const std::string& theirs) { pairs_.emplace(ours, theirs); }
    // A case that runs more than once (registered again, or repeated)
    // counts with the mean of its runs.
    void record(const std::string& name, double ns_per_iter) {
        auto& [sum, count] = runs_[name];
        sum += ns_per_iter;
        ++count;
        times_[name] = sum / count;
    }
    void print() const {
        for (const auto& [ours, theirs] : pairs_) {
            auto a = times_.find(ours), b = times_.find(theirs);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("ratio %-40s / %-40s = %.3f (lower is better for us)\n",
                        ours.c_str(), theirs.c_str(), a->second / b->second);
        }
    }
private:
    std::set<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
    std::map<std::string, std::pair<double, int>> runs_;
};

// A reporter that forwards to the console and records times for Ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the figures are read from logs and pasted into notes.
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                Ratios::get().record(r.benchmark_name(),
                                     r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the benchmarks the command line selects and prints the ratio lines.
inline int run_with_ratios(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Ratios::get().print();
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qvbench

// Use instead of BENCHMARK_MAIN() in benchmarks that print ratios.
#define QV_BENCHMARK_MAIN_WITH_RATIOS() \
    int main(int argc, char** argv) { return qvbench::run_with_ratios(&argc, argv); }
