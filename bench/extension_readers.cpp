// The generator's extension readers over the shared benchmark document, against the document
// walk of the same loaded document, both measured in the same run. Every operation carries
// `x-vantorel-group`, `-name-override`, `-retries`, `-timeout` and `-pagination`, every enum
// schema `x-vantorel-enums`; every reader runs over every object once (the sweep of
// generator/internal/extensions/sweep.h, which is itself driven by the walk).
//
// Printed: `ratio readers/walk` (target at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/extensions/sweep.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"

namespace {

namespace oa = openapi::openapi;
namespace gx = generator::extensions;

// The bench document with the extensions above; each schema's first property becomes an enum.
std::string ExtendedText(int paths) {
  bench::Tree doc = bench::Document(paths);
  // Treats every member of a path item as an operation object with `responses`, so the base
  // document must not put shared entries such as `parameters` or `summary` beside the methods.
  for (auto& [path, item] : doc["paths"].items()) {
    for (auto& [method, op] : item.items()) {
      // For the key `get` this gives the group ["pets", "get"] and, one line down, the override
      // "getPet"; both repeat on every path that has the method.
      op["x-vantorel-group"] = bench::Tree::array({"pets", method});
      op["x-vantorel-name-override"] = method + std::string("Pet");
      op["x-vantorel-retries"] = {{"strategy", "backoff"},
                                  {"statusCodes", bench::Tree::array({"429", "5XX"})},
                                  {"backoff", {{"initialInterval", 250}}}};
      op["x-vantorel-timeout"] = 30000;
      op["x-vantorel-pagination"] = {{"type", "offsetLimit"},
                                     {"inputs", bench::Tree::array({{{"name", "q1"}, {"in", "parameters"}, {"type", "offset"}},
                                                                    {{"name", "q2"}, {"in", "parameters"}, {"type", "limit"}}})},
                                     {"outputs", {{"results", "$.data.items"}}}};
      for (auto& [code, response] : op["responses"].items()) {
        // Indexing a mutable tree creates missing keys, so without this skip a response that has
        // no body would gain an invented one.
        if (!response.contains("content")) continue;
        auto& schema = response["content"]["application/json"]["schema"];
        auto& field = schema["properties"]["field_0"];
        field["enum"] = bench::Tree::array({"a", "b", "c"});
        // Has to stay as long as `enum` above: three names for three values, in the same order.
        field["x-vantorel-enums"] = bench::Tree::array({"A", "B", "C"});
      }
    }
  }
  return doc.dump(2);
}

// The baseline of the ratio: a handler for any object that does no more than touch its address,
// which keeps the compiler from dropping the visit. Returns the number of walk items.
std::size_t WalkPlain(oa::OpenAPI& doc) {
  std::size_t items = 0;
  oa::Matcher m;
  m.Any = [&](support::reflect::AnyRef o) {
    benchmark::DoNotOptimize(o.Address());
    return support::Error();
  };
  oa::WalkObjects(support::Context(), &doc, [&](const oa::WalkItem& item) {
    ++items;
    benchmark::DoNotOptimize(item.Match(m));
    return true;
  });
  return items;
}

// Builds the info and the `Extensions` anew on each call, so their setup counts towards the
// readers' time. The document's rewrite extension is handled before the first reader runs.
gx::SweepCounts Sweep(const std::shared_ptr<oa::OpenAPI>& doc) {
  generator::document::DocumentInfo info;
  info.Doc = doc;
  gx::Extensions ext(generator::types::Target{.Target = "typescript", .Template = "typescriptv2", .Maturity = "GA"});
  (void)ext.HandleRewriteExtension({gx::WithDocumentExtensions(doc->Extensions)});
  return gx::SweepReaders(support::Context(), ext, doc.get(), &info);
}

const std::string& Text1x() {
  static const std::string text = ExtendedText(1500);
  return text;
}

void Readers1x(benchmark::State& state) {
  // Loaded outside the loop, so parsing is not part of the measured time.
  auto doc = bench::LoadOrExit(Text1x());
  for (auto _ : state) benchmark::DoNotOptimize(Sweep(doc).values);
}
BENCHMARK(Readers1x)->Unit(benchmark::kMillisecond);

void Walk1x(benchmark::State& state) {
  auto doc = bench::LoadOrExit(Text1x());
  for (auto _ : state) benchmark::DoNotOptimize(WalkPlain(*doc));
}
BENCHMARK(Walk1x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  // Both registrations come before the first load, which already happens inside the benchmarks
  // that `RunWithSummary` runs.
  openapi::openapi::core::RegisterCoreTypes();
  oa::RegisterTypes();
  const int rc = bench::RunWithSummary(argc, argv, {});
  auto doc = bench::LoadOrExit(Text1x());
  double walk = 1e9, readers = 1e9;
  std::size_t items = 0;
  gx::SweepCounts counts;
  // Walk and readers alternate on one loaded document, so a slow spell of the machine tends to hit
  // both sides; the minimum of the four rounds is kept for each.
  for (int i = 0; i < 4; ++i) {
    walk = std::min(walk, bench::BestCpuSeconds([&] { items = WalkPlain(*doc); }, 1));
    readers = std::min(readers, bench::BestCpuSeconds([&] { counts = Sweep(doc); }, 1));
  }
  std::printf("bench document 1x: %zu items, %zu objects read, %zu values, %zu refusals; walk %.2f ms, readers %.2f ms\n",
              items, counts.objects, counts.values, counts.failures, walk * 1e3, readers * 1e3);
  // With a walk of 10 ms and readers of 14 ms this prints 1.40. The target is only reported: the
  // exit code comes from `RunWithSummary`, so a higher ratio does not fail the run.
  std::printf("ratio readers/walk: %.2f (target at most 1.5)\n", readers / walk);
  return rc;
}
