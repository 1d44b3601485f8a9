// A whole generation run of the fixture target (generator/pkg/generate/testdata) over the shared
// benchmark document (bench/document.h, 1500 paths), with one generated file per path, against
// loading the same bytes into the document model (`Unmarshal` with validation), both timed by
// wall time in the same run. Script caches are warm: one run precedes the timed ones.
//
// Printed: `ratio generate/load: X` (target at most 2), then `pipeline: steps=S files=F
// tracked=T lock=1` from the progress updates of the first run and its gen.lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include "bench/document.h"
#include "bench/summary.h"
#include "config/lockfile/lockfile.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace {

namespace gen = generator::generate;
namespace fs = support::fs;

const std::string& Text() {
  static const std::string text = bench::Document(1500).dump();
  return text;
}

std::string OutDir() {
  static const std::string dir = fs::OS().TempDir() + "/vantorel_bench_generate_" + std::to_string(::getpid());
  return dir;
}

struct Counts {
  std::mutex mu;
  std::set<std::string> steps;
  std::set<std::string> files;
};

// With VANTOREL_BENCH_TRACE set, the run's debug lines go to standard error with the
// milliseconds since the run started, to see where its time goes.
generator::logging::LoggerPtr RunLogger() {
  if (!std::getenv("VANTOREL_BENCH_TRACE")) return generator::logging::NewWriterLogger(generator::logging::Level::Error, {}, {});
  auto start = std::chrono::steady_clock::now();
  return generator::logging::NewWriterLogger(
      generator::logging::Level::Debug,
      [start](std::string_view line) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "%6lld %.*s", static_cast<long long>(ms), static_cast<int>(line.size()), line.data());
      },
      {});
}

gen::Errors Generate(Counts* counts) {
  auto services = gen::fixture::NewServices();
  std::vector<gen::GeneratorOptions> opts{gen::WithServices(services), gen::WithLogger(RunLogger()),
                                          gen::WithWarningLoggerDisabled()};
  if (counts) {
    opts.push_back(gen::WithProgressUpdates(
        "bench",
        [counts](const gen::ProgressUpdate& u) {
          std::lock_guard lock(counts->mu);
          if (u.Step) counts->steps.insert(u.Step->ID);
          if (u.File) counts->files.insert(u.File->Path);
        },
        true, true));
  }
  auto g = gen::New(opts);
  return (*g)->Generate(support::Context(), Text(), "bench.json", false, "toy", OutDir(), false);
}

void Load() {
  auto loaded = openapi::openapi::UnmarshalBytes(support::Context(), Text());
  if (!loaded) std::abort();
  benchmark::DoNotOptimize(loaded);
}

void BM_Generate(benchmark::State& state) {
  for (auto _ : state) {
    auto errs = Generate(nullptr);
    if (!errs.empty()) state.SkipWithError(errs[0].Message().c_str());
  }
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) Load();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  generator::types::SetTemplateTree(generator::types::DiskTemplateTree(
      generator::generate::fixture::TreeRoot(support::testing::SourceDir().string())));
  auto& os = fs::OS();
  (void)os.RemoveAll(OutDir());
  if (os.MkdirAll(OutDir() + "/.vantorel") ||
      os.WriteFile(OutDir() + "/.vantorel/gen.yaml", "configVersion: 2.0.0\ntoy:\n  filePer: path\n")) {
    std::fprintf(stderr, "cannot prepare %s\n", OutDir().c_str());
    return 1;
  }
  Counts counts;
  if (auto errs = Generate(&counts); !errs.empty()) {
    std::fprintf(stderr, "generate: %s\n", errs[0].Message().c_str());
    return 1;
  }
  int tracked = 0, lock = 0;
  if (auto bytes = os.ReadFile(OutDir() + "/.vantorel/gen.lock")) {
    lock = 1;
    if (auto parsed = config::lockfile::Load(*bytes)) tracked = static_cast<int>((*parsed)->TrackedFiles->Len());
  }
  const int rc = bench::RunWithSummary(argc, argv, {});
  double generate = 1e9, load = 1e9;
  for (int i = 0; i < 3; ++i) {
    generate = std::min(generate, bench::BestWallSeconds([] { (void)Generate(nullptr); }, 1));
    load = std::min(load, bench::BestWallSeconds(Load, 1));
  }
  std::printf("document: %.1f MB; generate %.0f ms, load %.0f ms\n", static_cast<double>(Text().size()) / 1e6,
              generate * 1e3, load * 1e3);
  std::printf("ratio generate/load: %.2f (target at most 2)\n", generate / load);
  std::printf("pipeline: steps=%zu files=%zu tracked=%d lock=%d\n", counts.steps.size(), counts.files.size(), tracked,
              lock);
  (void)os.RemoveAll(OutDir());
  return rc;
}
