// The document index over loaded documents, against loading (with validation) the same bytes,
// both measured in the same run: the documents of the walk benchmark (the shared benchmark
// document at 1x and 4x its size and, when `make corpus` has installed its corpus, the five
// largest OpenAPI 3.x documents of the APIs.guru directory under 10 MB) and the shared
// document's referencing variant (bench/document.h), whose schemas, parameters and responses are
// components reached by `$ref`, at 1x and 4x.
//
// Each build indexes a freshly loaded document (the load is not timed), since a build resolves
// the references it meets and a second build of the same document would skip that work.
// Printed per document: `ratio index/load` (`BuildIndex`; target at most 1) and `ratio
// index-map/load` (`BuildIndex` with `WithNodeOperationMap`; target at most 2); then `ratio
// index-4x/1x` (the plain build of the referencing variant at 4x against 1x; linear is 4,
// target at most 4.6).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/openapi_documents.h"
#include "bench/document.h"
#include "bench/summary.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "support/context.h"

namespace {

namespace oa = openapi::openapi;

using Document = bench::NamedDocument;

std::size_t Build(oa::OpenAPI& doc, bool map) {
  const openapi::references::ResolveOptions opts{.RootDocument = support::reflect::AnyValue(&doc),
                                                 .TargetLocation = "bench/openapi.json",
                                                 .TargetDocument = support::reflect::AnyValue(&doc)};
  std::vector<oa::IndexOption> options;
  if (map) options.push_back(oa::WithNodeOperationMap());
  auto idx = oa::BuildIndex(support::Context(), &doc, opts, options);
  if (!idx) {
    std::fprintf(stderr, "BuildIndex failed: %s\n", idx.error().Message().c_str());
    std::exit(1);
  }
  return (*idx)->GetAllSchemas().size() + (*idx)->Operations.size() + (*idx)->GetAllErrors().size();
}

// The CPU seconds of the best of `runs` builds, each of a fresh copy of the document.
double BestBuild(const std::string& text, bool map, int runs, std::size_t& entries) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto doc = bench::LoadOrExit(text);
    const double start = bench::ProcessCpuSeconds();
    entries = Build(*doc, map);
    best = std::min(best, bench::ProcessCpuSeconds() - start);
  }
  return best;
}

struct Times {
  double load = 1e9, index = 1e9, map = 1e9;
};

Times Measure(const Document& d) {
  Times t;
  const int runs = d.text.size() > (4u << 20) ? 2 : 4;
  std::size_t entries = 0;
  for (int i = 0; i < runs; ++i) {
    t.load = std::min(t.load, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(bench::LoadOrExit(d.text)); }, 1));
    t.index = std::min(t.index, BestBuild(d.text, false, 1, entries));
    t.map = std::min(t.map, BestBuild(d.text, true, 1, entries));
  }
  std::printf("%s: %.1f MB; load %.1f ms, index %.1f ms, index with the node-operation map %.1f ms\n", d.name.c_str(),
              static_cast<double>(d.text.size()) / 1e6, t.load * 1e3, t.index * 1e3, t.map * 1e3);
  std::printf("%s: ratio index/load: %.3f (target at most 1)\n", d.name.c_str(), t.index / t.load);
  std::printf("%s: ratio index-map/load: %.3f (target at most 2)\n", d.name.c_str(), t.map / t.load);
  std::fflush(stdout);
  return t;
}

const std::string& Referencing1x() {
  static const std::string text = bench::ReferencingDocument(1500).dump(2);
  return text;
}

void Index1x(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = bench::LoadOrExit(Referencing1x());
    state.ResumeTiming();
    benchmark::DoNotOptimize(Build(*doc, false));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Index1x)->Unit(benchmark::kMillisecond);

void Load1x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::LoadOrExit(Referencing1x()));
}
BENCHMARK(Load1x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::openapi::core::RegisterCoreTypes();
  oa::RegisterTypes();
  const int rc = bench::RunWithSummary(argc, argv, {{"Index1x", "Load1x"}});
  Measure({"bench document 1x", bench::Document(1500).dump(2)});
  Measure({"bench document 4x", bench::Document(6000).dump(2)});
  const Times one = Measure({"referencing document 1x", Referencing1x()});
  const Times four = Measure({"referencing document 4x", bench::ReferencingDocument(6000).dump(2)});
  std::printf("ratio index-4x/1x: %.2f (target at most 4.6)\n", four.index / one.index);
  const auto corpus = bench::LargestOpenAPIDocuments();
  if (corpus.empty()) std::printf("corpus: not installed (make corpus); its documents are not measured\n");
  for (const Document& d : corpus) Measure(d);
  return rc;
}
