// Upgrading Swagger 2.0 documents to OpenAPI 3.0 (the documents of the Swagger load benchmark,
// bench/swagger_documents.h), against loading the same document, both measured in the same run.
//
// Printed, per document: `ratio upgrade/load: X` (target at most 0.5). Each upgrade is timed
// on a freshly loaded document, as the upgrade rewrites the schemas it shares with it, and
// includes releasing the result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "bench/swagger_documents.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "support/context.h"

namespace {

std::shared_ptr<openapi::swagger::Swagger> Load(const std::string& text) {
  std::istringstream in(text);
  auto loaded = openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().Message().c_str());
    std::exit(1);
  }
  return loaded->first;
}

void Upgrade(const openapi::swagger::Swagger& doc) {
  auto upgraded = openapi::swagger::Upgrade(support::Context(), &doc);
  if (!upgraded || !*upgraded) std::abort();
  benchmark::DoNotOptimize(upgraded);
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::swagger::RegisterTypes();
  const std::vector<bench::Document> docs = bench::SwaggerDocuments();
  if (docs.empty()) {
    std::printf("no Swagger documents found under the shared test data\n");
    return 1;
  }
  for (const auto& d : docs) {
    benchmark::RegisterBenchmark(("Load/" + d.name).c_str(), [text = d.text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(Load(text));
    });
    // After the first run the document's references point into the components already; the
    // walk and every new object are the same.
    benchmark::RegisterBenchmark(("Upgrade/" + d.name).c_str(), [doc = Load(d.text)](benchmark::State& state) {
      for (auto _ : state) Upgrade(*doc);
    });
  }
  std::vector<bench::Ratio> ratios;
  for (const auto& d : docs) ratios.push_back({"Upgrade/" + d.name, "Load/" + d.name});
  const int rc = bench::RunWithSummary(argc, argv, ratios);
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  for (const auto& d : docs) {
    double load = 1e9, upgrade = 1e9;
    const int reps = bench::Repetitions(d);
    for (int i = 0; i < 5; ++i) {
      load = std::min(load, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(Load(d.text)); }, reps));
      for (int r = 0; r < reps; ++r) {
        const auto doc = Load(d.text);
        upgrade = std::min(upgrade, bench::BestCpuSeconds([&] { Upgrade(*doc); }, 1));
      }
    }
    std::printf("%s: ratio upgrade/load: %.2f (target at most 0.5)\n", d.name.c_str(), upgrade / load);
  }
  return rc;
}
