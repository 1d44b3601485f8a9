// The entry of a benchmark executable that ends with its summary: one line per ratio of a
// benchmark's time to its baseline's, both measured in this run, so that a slow or busy machine
// slows both alike. Absolute times are indicative only; the ratios are what a change is judged
// by (see bench/README.md).
//
//   int main(int argc, char** argv) {
//     return bench::RunWithSummary(argc, argv, {{"Ours/compact", "Theirs/compact"}});
//   }
//
// Names are those Google Benchmark prints (`BENCHMARK_CAPTURE(Ours, compact, …)` is
// "Ours/compact"). A ratio whose benchmark or baseline did not run (a --benchmark_filter left it
// out, or it stopped with an error) is printed as not measured.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The shortest of `runs` runs of `f`, in seconds of wall time (for work spread over threads)
// or of the process's CPU time (for one thread's work, so that waiting for a core slows
// neither side of a ratio).
template <class F>
double BestWallSeconds(F&& f, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

inline double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double BestCpuSeconds(F&& f, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = ProcessCpuSeconds();
    f();
    best = std::min(best, ProcessCpuSeconds() - start);
  }
  return best;
}

struct Ratio {
  std::string name;      // the benchmark measured
  std::string baseline;  // what it is compared with
};

// Multi-megabyte output buffers would otherwise be fresh mappings on every iteration, and the
// page faults of filling them (costly on virtual machines) would swamp every writer alike;
// keeping freed memory in the heap measures the writers themselves.
inline void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The usual console table, remembering the CPU time per iteration of every run. CPU time
// rather than wall time: the benchmarks are single-threaded, and on a shared machine wall time
// also counts the moments the process waited for a core.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // CPU time per iteration, in the benchmark's own time unit, or 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects (all by default) and prints the summary lines.
// Every benchmark of one executable should use the same time unit, so that ratios compare like
// with like.
inline int RunWithSummary(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& r : ratios) {
    const double t = reporter.Time(r.name), base = reporter.Time(r.baseline);
    if (t <= 0 || base <= 0) {
      std::printf("%s / %s: not measured\n", r.name.c_str(), r.baseline.c_str());
    } else {
      std::printf("%s / %s: %.3gx\n", r.name.c_str(), r.baseline.c_str(), t / base);
    }
  }
  return 0;
}

}  // namespace bench
