// Loading and validating Swagger 2.0 documents (the petstore examples of the shared test data,
// and the four Kubernetes API descriptions when `make corpus` has installed its corpus), against
// the YAML tree parse of the same bytes, both measured in the same run.
//
// Printed, per document: `ratio swagger-load/parse: X` (target at most 3). JSON documents are
// parsed on the parser's fast JSON road; for each of them a second line,
// `ratio swagger-load/parse (as YAML block text): X`, measures the same document written as
// YAML block text, which the YAML parser reads, loaded against the parse of that text. For the
// Kubernetes descriptions, floors (bench/floors.h): what the tree walk and the bytes the loaded
// models keep alone cost against the same parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/summary.h"
#include "bench/swagger_documents.h"
#include "bench/yaml_block.h"
#include "bench/load_split.h"  // after the list and table headers it builds on
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/swagger/swagger.h"
#include "openapi/yml/config.h"
#include "support/context.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

using bench::Document;
using bench::Repetitions;
using bench::SwaggerDocuments;

bool IsKubernetes(const Document& d) { return d.name.rfind("kubernetes/", 0) == 0; }

// Findings of one load of each document, printed once: the petstores load without any, the
// Kubernetes descriptions may have some (they are counted, not judged, here).
void PrintFindings(const Document& d) {
  std::istringstream in(d.text);
  auto loaded = openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s\n", d.name.c_str(), loaded.error().Message().c_str());
    std::exit(1);
  }
  if (loaded->second.empty()) return;
  std::printf("%s: %zu findings\n", d.name.c_str(), loaded->second.size());
  if (!IsKubernetes(d)) std::exit(1);
}

std::shared_ptr<openapi::swagger::Swagger> LoadDocument(const std::string& text) {
  std::istringstream in(text);
  auto loaded = openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded) std::abort();
  return loaded->first;
}

void Load(const std::string& text) { benchmark::DoNotOptimize(LoadDocument(text)); }

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::swagger::RegisterTypes();
  const std::vector<Document> docs = SwaggerDocuments();
  if (docs.empty()) {
    std::printf("no Swagger documents found under the shared test data\n");
    return 1;
  }
  for (const auto& d : docs) {
    benchmark::RegisterBenchmark(("Parse/" + d.name).c_str(), [text = d.text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(text));
    });
    benchmark::RegisterBenchmark(("Load/" + d.name).c_str(), [text = d.text](benchmark::State& state) {
      for (auto _ : state) Load(text);
    });
  }
  // The bytes each Kubernetes description's models keep (its load's, less its tree's): measured
  // first, while no released block can serve them (but the few a small warm-up load released),
  // each load held while the next is made.
  std::vector<std::size_t> model_bytes(docs.size());
  {
    LoadDocument(docs.front().text);  // what the first load of the process sets up once
    std::vector<std::shared_ptr<const void>> held;
    for (std::size_t i = 0; i < docs.size(); ++i) {
      const std::string& text = docs[i].text;
      if (IsKubernetes(docs[i])) model_bytes[i] = bench::ModelBytes(text, [&] { return LoadDocument(text); }, held);
    }
  }
  for (const auto& d : docs) PrintFindings(d);
  std::vector<bench::Ratio> ratios;
  for (const auto& d : docs) ratios.push_back({"Load/" + d.name, "Parse/" + d.name});
  const int rc = bench::RunWithSummary(argc, argv, ratios);
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  for (const auto& d : docs) {
    double parse = 1e9, load = 1e9;
    for (int i = 0; i < 5; ++i) {
      parse = std::min(parse, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(d.text)); }, Repetitions(d)));
      load = std::min(load, bench::BestCpuSeconds([&] { Load(d.text); }, Repetitions(d)));
    }
    std::printf("%s: ratio swagger-load/parse: %.2f (target at most 3)\n", d.name.c_str(), load / parse);
  }
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (IsKubernetes(docs[i])) bench::PrintFloors(docs[i].name, docs[i].text, model_bytes[i], "of both layers", 3);
  for (const auto& d : docs) {
    if (d.name.rfind("json/", 0) != 0 && !IsKubernetes(d)) continue;
    const std::string yaml = bench::AsYamlBlock(d.text);
    double parse = 1e9, load = 1e9;
    for (int i = 0; i < 5; ++i) {
      parse = std::min(parse, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(yaml)); }, Repetitions(d)));
      load = std::min(load, bench::BestCpuSeconds([&] { Load(yaml); }, Repetitions(d)));
    }
    std::printf("%s: ratio swagger-load/parse (as YAML block text): %.2f\n", d.name.c_str(), load / parse);
  }
  for (const auto& d : docs)
    if (d.name == "json/petstore.json" || d.name == "yaml/petstore.yaml")
      bench::PrintLoadSplit(d.name, d.text, 200, false, [] { return std::make_shared<openapi::swagger::Swagger>(); });
  return rc;
}
