// The file tracker under the load of a render: 20,000 generated files of 8 KB handed to one
// tracker from 8 threads (checksums on the tracker's own task, the temporary lock file on
// disk), against the normalised SHA-1 of the same bytes on one thread. Prints
// "ratio tracker/hash (wall, best of 5): X" before the table's summary.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/summary.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"

namespace {

constexpr int kFiles = 20000;
constexpr int kThreads = 8;
constexpr std::size_t kSize = 8 * 1024;

const std::vector<std::string>& Contents() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    out.reserve(kFiles);
    std::mt19937 rng(18101);
    for (int i = 0; i < kFiles; ++i) {
      std::string s;
      s.reserve(kSize);
      while (s.size() < kSize) {
        const int width = 10 + static_cast<int>(rng() % 70);
        for (int k = 0; k < width; ++k) s += static_cast<char>('a' + rng() % 26);
        s += (rng() % 5 == 0) ? "\r\n" : "\n";
      }
      s.resize(kSize);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return files;
}

std::string Path(int i) { return "src/models/group" + std::to_string(i % 97) + "/model" + std::to_string(i) + ".ts"; }

const std::string& OutDir() {
  static const std::string dir = [] {
    support::fs::FS& os = support::fs::OS();
    auto d = os.MkdirTemp("", "bench_file_tracker_*");
    return d ? *d : std::string("/tmp/bench_file_tracker");
  }();
  return dir;
}

void TrackAll(bool lockFile = true) {
  support::Context ctx = generator::logging::WithLogger(
      support::Context(), generator::logging::NewWriterLogger(generator::logging::Level::Error, {}, {}));
  generator::filetracking::Tracker tracker(ctx, {.OutDir = OutDir(), .GenLockId = "bench", .FS = &support::fs::OS(), .SkipTempLockFile = !lockFile});
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&tracker, t] {
      for (int i = t; i < kFiles; i += kThreads) tracker.TrackFile(Path(i), Contents()[static_cast<std::size_t>(i)]);
    });
  }
  for (auto& w : workers) w.join();
  auto result = tracker.GetResult();
  benchmark::DoNotOptimize(result.NewFiles->Len());
  tracker.Close(ctx);
}

void HashAll() {
  for (const auto& c : Contents()) benchmark::DoNotOptimize(config::lockfile::HashNormalizedSHA1(std::string_view(c)));
}

void BM_Tracker(benchmark::State& state) {
  for (auto _ : state) TrackAll();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kSize));
}
void BM_HashOneThread(benchmark::State& state) {
  for (auto _ : state) HashAll();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kSize));
}
// Process CPU time: the tracker's work spreads over its own task and the senders.
BENCHMARK(BM_Tracker)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_HashOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  (void)Contents();  // built before any timing
  const double tracker = bench::BestWallSeconds([] { TrackAll(); });
  const double hash = bench::BestWallSeconds(HashAll);
  const double noLock = bench::BestWallSeconds([] { TrackAll(false); });
  std::printf("without the temporary lock file: %.0f ms\n", noLock * 1e3);
  std::printf("ratio tracker/hash (wall, best of 5): %.2f (%.0f ms / %.0f ms)\n", tracker / hash, tracker * 1e3, hash * 1e3);
  // The table's CPU column counts every thread of the process; the ratio above is the one
  // that matters (wall time of the whole hand-over against one thread hashing).
  int rc = bench::RunWithSummary(argc, argv, {});
  (void)support::fs::OS().RemoveAll(OutDir());
  return rc;
}
