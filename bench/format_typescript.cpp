// Formatting generated TypeScript files: 300 model files through `Format` on 4 threads, as the
// template workers call it (the plugin instances made on the first round and kept in their
// pool), against one `dprint fmt` run over the same files with the same plugin module and
// configuration. The command runs in a child process, so the two are compared by wall time,
// best of five; before each command run the files are written back unformatted, outside the
// timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/summary.h"
#include "generator/internal/format/dprint.h"
#include "generator/internal/format/format.h"
#include "generator/internal/format/testdata/ts_sources.h"
#include "support/process/process.h"

namespace {

constexpr int kFiles = 300;
constexpr int kThreads = 4;

std::filesystem::path SourceDir() {
  if (const char* env = std::getenv("VANTOREL_SOURCE_DIR"); env && *env) return env;
  return VANTOREL_BENCH_SOURCE_DIR;
}

// The dprint command: VANTOREL_DPRINT, the one support/js/npm installs, or the PATH's.
std::optional<std::string> DprintCommand() {
  if (const char* env = std::getenv("VANTOREL_DPRINT"); env && *env) return std::string(env);
  auto local = SourceDir() / "support/js/npm/node_modules/@dprint/linux-x64-glibc/dprint";
  if (std::filesystem::exists(local)) return local.string();
  if (auto found = support::process::LookPath("dprint")) return *found;
  return std::nullopt;
}

struct Corpus {
  std::filesystem::path dir;
  std::vector<std::string> paths, contents;
  Corpus() {
    dir = std::filesystem::temp_directory_path() / ("bench-format-ts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "src");
    for (int i = 0; i < kFiles; ++i) {
      contents.push_back(generator::format::testdata::GeneratedTypeScriptFile(i));
      paths.push_back((dir / "src" / ("pet" + std::to_string(i) + ".ts")).string());
    }
    Reset();
    std::ofstream(dir / "dprint.json")
        << "{\n  \"plugins\": [\""
        << (SourceDir() / "support/js/npm/node_modules/@dprint/typescript/plugin.wasm").string()
        << "\"],\n  \"includes\": [\"src/**/*.ts\"],\n  \"lineWidth\": 80,\n  \"indentWidth\": 2,\n"
           "  \"useTabs\": false,\n  \"newLineKind\": \"lf\",\n  \"typescript\": {}\n}\n";
  }
  void Reset() const {
    for (int i = 0; i < kFiles; ++i) std::ofstream(paths[static_cast<std::size_t>(i)], std::ios::binary) << contents[static_cast<std::size_t>(i)];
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
        auto out = generator::format::Format(support::Context(), "typescript", c.paths[i], c.contents[i]);
        if (!out) std::fprintf(stderr, "%s\n", out.error().Message().c_str());
        benchmark::DoNotOptimize(out);
      }
    });
  }
  for (auto& t : workers) t.join();
}

std::string g_dprint;

void DprintFmt() {
  const Corpus& c = Files();
  support::process::Command cmd{.Program = g_dprint,
                                .Args = {"fmt", "--incremental=false", "--config", (c.dir / "dprint.json").string()}};
  cmd.Dir = c.dir.string();
  cmd.Env = {"DPRINT_CACHE_DIR=" + (c.dir / ".cache").string()};
  auto out = support::process::Run(cmd);
  if (!out) std::fprintf(stderr, "%s\n", out.error().Message().c_str());
  benchmark::DoNotOptimize(out);
}

// Best of five command runs, each over freshly unformatted files.
double BestDprintSeconds() {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    Files().Reset();
    const auto start = std::chrono::steady_clock::now();
    DprintFmt();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_Format4Threads(benchmark::State& state) {
  for (auto _ : state) FormatAll();
}
void BM_DprintFmt(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Files().Reset();
    state.ResumeTiming();
    DprintFmt();
  }
}
BENCHMARK(BM_Format4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DprintFmt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  auto dprint = DprintCommand();
  if (!dprint) {
    std::printf("the dprint command is not installed (npm ci in support/js/npm, or VANTOREL_DPRINT); nothing measured\n");
    return 0;
  }
  g_dprint = *dprint;
  (void)Files();
  DprintFmt();  // the command compiles the plugin into its cache once, as Format does on first use
  FormatAll();
  // The table; its CPU columns count only this process, not the command's.
  int rc = bench::RunWithSummary(argc, argv, {});
  const double ours = bench::BestWallSeconds(FormatAll);
  const double theirs = BestDprintSeconds();
  // What a pool pays for one more instance once the module is compiled.
  double made = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto instance = generator::format::newDprint("typescript");
    made = std::min(made, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!instance) std::fprintf(stderr, "%s\n", instance.error().Message().c_str());
  }
  std::printf("new plugin instance: %.3g ms\n", made * 1000);
  std::printf("ratio format/dprint: %.3g\n", ours / theirs);
  return rc;
}
