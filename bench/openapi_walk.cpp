// The document walk over loaded documents, against loading (with validation) the same bytes,
// both measured in the same run: the shared benchmark document (bench/document.h) at 1x and 4x
// its size and, when `make corpus` has installed its corpus, the five largest OpenAPI 3.x
// documents of the APIs.guru directory under 10 MB.
//
// Printed per document: `ratio walk/load` (a walk whose visitor calls every item's match
// function with an `Any`-only matcher; target at most 0.1) and `ratio walk-pointers/load` (the
// same walk making every item's JSON pointer; target at most 0.5); then `ratio walk-4x/1x` (the
// plain walk of the 4x document against the 1x one; linear is 4, target at most 4.6).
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
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"

namespace {

namespace oa = openapi::openapi;

using Document = bench::NamedDocument;

std::size_t WalkPlain(oa::OpenAPI& doc) {
  std::size_t items = 0;
  oa::Matcher m;
  m.Any = [&](support::reflect::AnyRef o) {
    benchmark::DoNotOptimize(o.Address());
    return support::Error();
  };
  oa::Walk(support::Context(), &doc, [&](const oa::WalkItem& item) {
    ++items;
    benchmark::DoNotOptimize(item.Match(m));
    return true;
  });
  return items;
}

std::size_t WalkPointers(oa::OpenAPI& doc) {
  std::size_t bytes = 0;
  oa::Walk(support::Context(), &doc, [&](const oa::WalkItem& item) {
    bytes += item.Location.ToJSONPointer().size();
    return true;
  });
  return bytes;
}

struct Times {
  double load = 1e9, walk = 1e9, pointers = 1e9;
  std::size_t items = 0;
};

Times Measure(const Document& d) {
  Times t;
  const int runs = d.text.size() > (4u << 20) ? 2 : 4;
  auto doc = bench::LoadOrExit(d.text);
  for (int i = 0; i < runs; ++i) {
    t.load = std::min(t.load, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(bench::LoadOrExit(d.text)); }, 1));
    t.walk = std::min(t.walk, bench::BestCpuSeconds([&] { t.items = WalkPlain(*doc); }, 1));
    t.pointers = std::min(t.pointers, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(WalkPointers(*doc)); }, 1));
  }
  std::printf("%s: %.1f MB, %zu items; load %.1f ms, walk %.2f ms, walk with pointers %.2f ms\n", d.name.c_str(),
              static_cast<double>(d.text.size()) / 1e6, t.items, t.load * 1e3, t.walk * 1e3, t.pointers * 1e3);
  std::printf("%s: ratio walk/load: %.3f (target at most 0.1)\n", d.name.c_str(), t.walk / t.load);
  std::printf("%s: ratio walk-pointers/load: %.3f (target at most 0.5)\n", d.name.c_str(), t.pointers / t.load);
  std::fflush(stdout);
  return t;
}

const std::string& Text1x() {
  static const std::string text = bench::Document(1500).dump(2);
  return text;
}

void Walk1x(benchmark::State& state) {
  auto doc = bench::LoadOrExit(Text1x());
  for (auto _ : state) benchmark::DoNotOptimize(WalkPlain(*doc));
}
BENCHMARK(Walk1x)->Unit(benchmark::kMillisecond);

void WalkPointers1x(benchmark::State& state) {
  auto doc = bench::LoadOrExit(Text1x());
  for (auto _ : state) benchmark::DoNotOptimize(WalkPointers(*doc));
}
BENCHMARK(WalkPointers1x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::openapi::core::RegisterCoreTypes();
  oa::RegisterTypes();
  const int rc = bench::RunWithSummary(argc, argv, {{"WalkPointers1x", "Walk1x"}});
  const Times one = Measure({"bench document 1x", Text1x()});
  const Times four = Measure({"bench document 4x", bench::Document(6000).dump(2)});
  std::printf("ratio walk-4x/1x: %.2f (target at most 4.6)\n", four.walk / one.walk);
  const auto corpus = bench::LargestOpenAPIDocuments();
  if (corpus.empty()) std::printf("corpus: not installed (make corpus); its documents are not measured\n");
  for (const Document& d : corpus) Measure(d);
  return rc;
}
