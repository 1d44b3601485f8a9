// The generator's name sanitiser over the names of real documents, against the YAML tree parse
// of the same bytes, both measured in the same run. The names are those the generator sanitises
// (bench/document_names.h: path keys, operation ids, tags, component, property and parameter
// names, enum values) of the three largest OpenAPI 3.x documents of the corpus (when `make
// corpus` has installed it) and of the shared benchmark document (bench/document.h).
//
// Printed: `ratio sanitize/parse` (every name sanitised with an empty name cache; target at most
// 1) and `ratio sanitize-cached/parse` (the same names again, all in the cache; target at most
// 0.25).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/document.h"
#include "bench/document_names.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "bench/yaml_block.h"
#include "generator/internal/sanitization/sanitization.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/openapi.h"

namespace {

namespace san = generator::sanitization;

struct Names {
  std::vector<std::string> documents;  // labels
  std::vector<std::string> texts;
  std::vector<std::string> names;
};

const Names& Corpus() {
  static const Names corpus = [] {
    Names c;
    std::vector<bench::NamedDocument> docs = bench::LargestOpenAPIDocuments();
    if (docs.size() > 3) docs.resize(3);
    docs.push_back({"bench document (1500 paths)", bench::Document(1500).dump(2)});
    for (auto& d : docs) {
      auto doc = bench::LoadOrExit(d.text);
      std::vector<std::string> names = bench::DocumentNames(*doc);
      std::printf("%s: %zu bytes, %zu names\n", d.name.c_str(), d.text.size(), names.size());
      c.names.insert(c.names.end(), names.begin(), names.end());
      c.documents.push_back(d.name);
      c.texts.push_back(std::move(d.text));
    }
    return c;
  }();
  return corpus;
}

void ParseAll() {
  for (const std::string& t : Corpus().texts) benchmark::DoNotOptimize(bench::ParseOrAbort(t));
}

void SanitizeAll() {
  for (const std::string& n : Corpus().names) benchmark::DoNotOptimize(san::SanitizeName(n));
}

void Parse(benchmark::State& state) {
  for (auto _ : state) ParseAll();
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void SanitizeEmptyCache(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    san::ClearNameCache();
    state.ResumeTiming();
    SanitizeAll();
  }
}
BENCHMARK(SanitizeEmptyCache)->Unit(benchmark::kMillisecond);

void SanitizeFullCache(benchmark::State& state) {
  SanitizeAll();
  for (auto _ : state) SanitizeAll();
}
BENCHMARK(SanitizeFullCache)->Unit(benchmark::kMillisecond);

// The name ratios, each side the best of several runs in process CPU time.
void PrintNameRatios() {
  const Names& c = Corpus();
  std::unordered_set<std::string> distinct(c.names.begin(), c.names.end());
  double parse = 1e9, empty = 1e9, cached = 1e9;
  for (int i = 0; i < 5; ++i) {
    parse = std::min(parse, bench::BestCpuSeconds(ParseAll, 1));
    san::ClearNameCache();
    empty = std::min(empty, bench::BestCpuSeconds(SanitizeAll, 1));
    cached = std::min(cached, bench::BestCpuSeconds(SanitizeAll, 1));
  }
  std::printf("names: %zu in %zu documents, %zu distinct; parse %.2f ms, sanitize %.2f ms, cached %.2f ms\n",
              c.names.size(), c.documents.size(), distinct.size(), parse * 1e3, empty * 1e3, cached * 1e3);
  std::printf("ratio sanitize/parse: %.3f (target at most 1)\n", empty / parse);
  std::printf("ratio sanitize-cached/parse: %.3f (target at most 0.25)\n", cached / parse);
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::openapi::core::RegisterCoreTypes();
  openapi::openapi::RegisterTypes();
  (void)Corpus();
  const int rc = bench::RunWithSummary(argc, argv, {});
  PrintNameRatios();
  return rc;
}
