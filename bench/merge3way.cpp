// The three-way merge of the custom-code step on a 100,000-line file with scattered edits on
// both sides (ours every 500 lines, theirs every 700, a few overlapping into conflicts),
// against `git merge-file -p` on the same three files in the same run. Our side reads the
// three files and writes the result, as the merge step does. Prints
// "ratio merge3Way/git merge-file (wall, best of 5): X".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/summary.h"
#include "generator/pkg/merge/merge.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace {

constexpr int kLines = 100000;

struct Files {
  std::string dir, base, ours, theirs, out;
};

const Files& Inputs() {
  static const Files f = [] {
    support::fs::FS& os = support::fs::OS();
    Files files;
    files.dir = *os.MkdirTemp("", "bench_merge3way_*");
    files.base = files.dir + "/base.ts";
    files.ours = files.dir + "/ours.ts";
    files.theirs = files.dir + "/theirs.ts";
    files.out = files.dir + "/merged.ts";
    std::string base, ours, theirs;
    for (int i = 0; i < kLines; ++i) {
      const std::string line = "    const value" + std::to_string(i) + " = compute(" + std::to_string(i % 113) + ");\n";
      base += line;
      ours += (i % 500 == 17) ? "    // edited by hand\n" + line : line;
      theirs += (i % 700 == 17) ? "    const value" + std::to_string(i) + " = computeV2(" + std::to_string(i % 113) + ");\n" : line;
    }
    (void)os.WriteFile(files.base, base);
    (void)os.WriteFile(files.ours, ours);
    (void)os.WriteFile(files.theirs, theirs);
    return files;
  }();
  return f;
}

void Ours() {
  support::fs::FS& os = support::fs::OS();
  const Files& f = Inputs();
  auto base = os.ReadFile(f.base), ours = os.ReadFile(f.ours), theirs = os.ReadFile(f.theirs);
  auto merged = generator::merge::merge3Way(*base, *ours, *theirs);
  (void)os.WriteFile(f.out, merged.Content);
  benchmark::DoNotOptimize(merged.HasConflicts);
}

void Git() {
  const Files& f = Inputs();
  auto out = support::process::Run({.Program = "git", .Args = {"merge-file", "-p", f.ours, f.base, f.theirs}});
  // Exit status = number of conflicts; the output is what counts.
  benchmark::DoNotOptimize(out);
}

void BM_Merge3Way(benchmark::State& state) {
  for (auto _ : state) Ours();
}
void BM_GitMergeFile(benchmark::State& state) {
  for (auto _ : state) Git();
}
// Wall time: git's work happens in a child process.
BENCHMARK(BM_Merge3Way)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitMergeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  (void)Inputs();
  const double ours = bench::BestWallSeconds(Ours);
  const double git = bench::BestWallSeconds(Git);
  std::printf("ratio merge3Way/git merge-file (wall, best of 5): %.2f (%.1f ms / %.1f ms)\n", ours / git, ours * 1e3, git * 1e3);
  int rc = bench::RunWithSummary(argc, argv, {});
  (void)support::fs::OS().RemoveAll(Inputs().dir);
  return rc;
}
