// Formatting generated Go files: 300 model files through `Format` on 4 threads (one gofmt
// child per file, as the template workers do) against one `gofmt -l` run over the same files.
// The work happens in child processes, so the two are compared by wall time, best of five.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/summary.h"
#include "generator/internal/format/format.h"
#include "generator/internal/format/testdata/go_sources.h"
#include "support/process/process.h"

namespace {

constexpr int kFiles = 300;
constexpr int kThreads = 4;

struct Corpus {
  std::filesystem::path dir;
  std::vector<std::string> paths, contents;
  Corpus() {
    dir = std::filesystem::temp_directory_path() / ("bench-format-go-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) {
      contents.push_back(generator::format::testdata::GeneratedGoFile(i));
      paths.push_back((dir / ("pet" + std::to_string(i) + ".go")).string());
      std::ofstream(paths.back(), std::ios::binary) << contents.back();
    }
  }
  ~Corpus() { std::filesystem::remove_all(dir); }
};

const Corpus& Files() {
  static const Corpus corpus;
  return corpus;
}

void FormatAll() {
  const Corpus& c = Files();
  std::vector<std::thread> workers;
  for (int w = 0; w < kThreads; ++w) {
    workers.emplace_back([&c, w] {
      for (std::size_t i = static_cast<std::size_t>(w); i < c.paths.size(); i += kThreads) {
        auto out = generator::format::Format(support::Context(), "go", c.paths[i], c.contents[i]);
        if (!out) std::fprintf(stderr, "%s\n", out.error().Message().c_str());
        benchmark::DoNotOptimize(out);
      }
    });
  }
  for (auto& t : workers) t.join();
}

void GofmtList() {
  support::process::Command cmd{.Program = "gofmt", .Args = {"-l"}};
  cmd.Args.insert(cmd.Args.end(), Files().paths.begin(), Files().paths.end());
  auto out = support::process::Run(cmd);
  if (!out) std::fprintf(stderr, "%s\n", out.error().Message().c_str());
  benchmark::DoNotOptimize(out);
}

void BM_Format4Threads(benchmark::State& state) {
  for (auto _ : state) FormatAll();
}
void BM_GofmtList(benchmark::State& state) {
  for (auto _ : state) GofmtList();
}
BENCHMARK(BM_Format4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GofmtList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!support::process::LookPath("gofmt")) {
    std::printf("gofmt is not installed (golang-go); nothing measured\n");
    return 0;
  }
  (void)Files();
  // The table; its CPU columns count only this process, not the formatter children.
  int rc = bench::RunWithSummary(argc, argv, {});
  const double ours = bench::BestWallSeconds(FormatAll);
  const double theirs = bench::BestWallSeconds(GofmtList);
  std::printf("Format/4 threads / gofmt -l (wall, %d files): %.3gx\n", kFiles, ours / theirs);
  return rc;
}
