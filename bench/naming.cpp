// Post-processing, the naming pass and bucketing over the AST of the shared benchmark
// document's referencing form (bench/document.h), against loading (with validation) the same
// bytes, both measured in the same run.
//
// Each measurement starts from a freshly loaded document whose AST was built for target
// typescript in validation-only mode (not timed). Timed, as a generation run does them after
// the build: the post-processing block (with a new cycle detector, so that cycle detection runs
// in full; the other passes are walks with visited sets of their own, whose cost does not depend
// on an earlier run, and the document has no unions to infer), `ResolveNames` through the
// generator's name resolver (its log lines discarded, as without an output folder; the
// generator's listing of the named types in the naming log is not part of it) and
// `BucketTypes` (with the generator's file-name sanitiser). Printed:
//   ratio naming/load: X     the three against the load of the same bytes (target at most 1)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/ast_post_processing/post_processing.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/document/document.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/naming_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/task/panic.h"

namespace {

namespace gg = generator::generate;

constexpr int kPaths = 300;

const std::string& Text() {
  static const std::string text = bench::ReferencingDocument(kPaths).dump(2);
  return text;
}

// A built AST with what naming needs of its run.
struct Built {
  std::shared_ptr<openapi::openapi::OpenAPI> doc;
  std::shared_ptr<gg::Generator> g;
  std::shared_ptr<generator::ast::AST> tree;
  support::Context ctx;
};

Built Build() {
  Built out;
  out.doc = bench::LoadOrExit(Text());
  out.g = gg::testing::NewBuildGenerator("typescript");
  if (!out.g) {
    std::fprintf(stderr, "the generator could not be set up\n");
    std::exit(1);
  }
  out.g->subsystem->Sanitizer = std::make_shared<gg::testing::FileNameSanitizer>();
  generator::document::DocumentInfo info;
  info.Doc = out.doc;
  info.Schema = Text();
  info.SchemaPath = "bench/openapi.json";
  out.ctx = generator::logging::WithWarningLogger(
      generator::logging::WithLogger(generator::document::WithEmbedded(support::Context()), out.g->log),
      out.g->warningLogger);
  gg::Builder b(*out.g);
  gg::AnalyticsData facts;
  auto tree = b.GenerateAST(out.ctx, info, facts);
  if (!tree) {
    std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
    std::exit(1);
  }
  out.tree = *tree;
  return out;
}

// Post-processing, names and buckets; the number of locations bucketed. Exits on a failure,
// which would make the figure meaningless.
std::size_t Name(Built& b) {
  auto& sub = *b.g->subsystem;
  generator::cycles::CycleDetector detector;
  if (support::Error err = generator::ast_post_processing::RunPostProcessing(b.ctx, *b.tree, *sub.Register, detector,
                                                                            sub.Config.get(), "bench/openapi.json")) {
    std::fprintf(stderr, "post-processing failed: %s\n", err.Message().c_str());
    std::exit(1);
  }
  // The naming pass as the generator runs it, through its name resolver with the run's import
  // settings, logging to a logger that keeps nothing (a run without an output folder).
  gg::ImportSettings imports;
  if (auto raw = sub.Config->GetLanguageConfigValue("imports")) {
    if (const auto* ic = raw->As<generator::configuration::ImportConfig>())
      imports = gg::ImportSettings{.Option = ic->Option.str(), .Paths = ic->Paths, .Relative = ic->Relative};
  }
  const support::Context named = generator::logging::WithLogger(
      b.ctx, generator::logging::NewWriterLogger(generator::logging::Level::Debug, {}, {}));
  support::Error err = support::task::RunProtected([&] {
    return b.g->services.Names->ResolveNames(named, *b.g, imports, sub.Config->MaintainOpenAPIOrder());
  });
  if (err) {
    std::fprintf(stderr, "naming failed: %s\n", err.Message().c_str());
    std::exit(1);
  }
  generator::buckettypes::Bucketer bucketer({.Config = sub.Config.get(),
                                             .Sanitizer = sub.Sanitizer.get(),
                                             .Target = "typescript",
                                             .CollectGlobalsAndServersModels = nullptr});
  auto bucketed = bucketer.BucketTypes(b.ctx, *b.tree);
  if (!bucketed) {
    std::fprintf(stderr, "bucketing failed: %s\n", bucketed.error().Message().c_str());
    std::exit(1);
  }
  return static_cast<std::size_t>(bucketed->first->Len());
}

double BestNaming(int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    Built b = Build();
    const double start = bench::ProcessCpuSeconds();
    benchmark::DoNotOptimize(Name(b));
    best = std::min(best, bench::ProcessCpuSeconds() - start);
  }
  return best;
}

double BestLoad() {
  return bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(bench::LoadOrExit(Text())); }, 1);
}

void Naming(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Built b = Build();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Name(b));
    state.PauseTiming();
    b = Built();
    state.ResumeTiming();
  }
}
BENCHMARK(Naming)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::LoadOrExit(Text()));
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {{"Naming", "Load"}});
  if (status != 0) return status;
  double load = 1e9, naming = 1e9;
  for (int i = 0; i < 3; ++i) {
    load = std::min(load, BestLoad());
    naming = std::min(naming, BestNaming(1));
  }
  std::printf("referencing document: %.1f MB; load %.1f ms, naming %.1f ms\n",
              static_cast<double>(Text().size()) / 1e6, load * 1e3, naming * 1e3);
  std::printf("ratio naming/load: %.3f (target at most 1)\n", naming / load);
  return 0;
}
