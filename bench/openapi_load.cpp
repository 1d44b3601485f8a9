// Reading the shared benchmark document (bench/document.h) into the OpenAPI core twins, against
// the YAML tree parse of the same bytes, both measured in the same run.
//
// Printed: `ratio core-read/parse` (reading the parsed tree into the twins, against parsing the
// bytes into that tree; target at most 2). The document is JSON text, which the parser reads on
// its fast JSON road; a second line, `ratio core-read/parse (YAML block text)`, measures the same
// document written as YAML block text, read by the YAML parser, and the core read of that tree.
// Then `ratio load/parse` (the whole document loaded into both layers, without validation;
// target at most 3) and `ratio validate/parse` (whole-document validation of the loaded
// document), against the same JSON parse, and `ratio load/parse (YAML block text)`, the load of
// the YAML block text against its own parse; then where one load's time goes, phase by phase; last,
// when `make corpus` has installed its corpus, `<document>: ratio load/parse` for each of its five
// largest OpenAPI 3.x documents (bench/openapi_documents.h), against the parse of its own bytes.
// Floors (bench/floors.h) say what the tree walk and the models' memory alone cost against the
// same parse: for the shared document with the bytes its twins and its loaded models keep, for
// the corpus documents the tree's alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/floors.h"
#include "bench/load_split.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "bench/yaml_block.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace {

namespace core = openapi::openapi::core;

const std::string& Text() {
  static const std::string text = bench::Document(1500).dump(2);
  return text;
}

const support::yaml::NodePtr& Tree() {
  static const support::yaml::NodePtr tree = bench::ParseOrAbort(Text());
  return tree;
}

// The same document as YAML block text.
const std::string& YamlText() {
  static const std::string text = bench::AsYamlBlock(Text());
  return text;
}

const support::yaml::NodePtr& YamlTree() {
  static const support::yaml::NodePtr tree = bench::ParseOrAbort(YamlText());
  return tree;
}

void ReadCoreOf(const support::yaml::NodePtr& tree) {
  core::OpenAPI doc;
  support::Context ctx;
  auto findings = openapi::marshaller::UnmarshalCore(ctx, "", tree, doc);
  if (!findings || !findings->empty()) std::abort();
  benchmark::DoNotOptimize(doc);
}

void ReadCore() { ReadCoreOf(Tree()); }
// The whole document loaded into both layers, without validation.
std::shared_ptr<openapi::openapi::OpenAPI> LoadText(const std::string& text) {
  support::Context ctx;
  const openapi::openapi::UnmarshalOption skip[] = {openapi::openapi::WithSkipValidation()};
  auto loaded = openapi::openapi::UnmarshalBytes(ctx, text, skip);
  if (!loaded) std::abort();
  return loaded->first;
}
std::shared_ptr<openapi::openapi::OpenAPI> Load() { return LoadText(Text()); }

void Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(Text()));
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void CoreRead(benchmark::State& state) {
  for (auto _ : state) ReadCore();
}
BENCHMARK(CoreRead)->Unit(benchmark::kMillisecond);

void LoadSkippingValidation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Load());
}
BENCHMARK(LoadSkippingValidation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  core::RegisterCoreTypes();
  openapi::openapi::RegisterTypes();
  Tree();
  // Measured first, while no released block can serve them, each held while the next is made:
  // the bytes of the twins, and those a load's models keep.
  std::size_t twin_bytes = 0, model_bytes = 0;
  {
    std::vector<std::shared_ptr<const void>> held;
    const std::size_t before = bench::HeapInUse();
    auto doc = std::make_shared<core::OpenAPI>();
    if (!openapi::marshaller::UnmarshalCore(support::Context(), "", Tree(), *doc)) std::abort();
    twin_bytes = bench::HeapGrowthSince(before);
    held.push_back(std::move(doc));
    model_bytes = bench::ModelBytes(Text(), Load, held);
  }
  const int rc = bench::RunWithSummary(argc, argv, {{"CoreRead", "Parse"}});
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  double parse = 1e9, read = 1e9;
  for (int i = 0; i < 5; ++i) {
    parse = std::min(parse, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Text())); }, 1));
    read = std::min(read, bench::BestCpuSeconds(ReadCore, 1));
  }
  std::printf("document: %.1f MB; parse %.1f ms, core read %.1f ms\n", static_cast<double>(Text().size()) / 1e6,
              parse * 1e3, read * 1e3);
  std::printf("ratio core-read/parse: %.2f (target at most 2)\n", read / parse);
  // Where a core read's time goes: reading into the twins, and releasing them.
  double fill = 1e9, release = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto doc = std::make_unique<core::OpenAPI>();
    fill = std::min(fill, bench::BestCpuSeconds([&] {
      auto findings = openapi::marshaller::UnmarshalCore(support::Context(), "", Tree(), *doc);
      if (!findings || !findings->empty()) std::abort();
    }, 1));
    release = std::min(release, bench::BestCpuSeconds([&] { doc.reset(); }, 1));
  }
  std::printf("of a core read: reading %.1f ms, releasing the twins %.1f ms\n", fill * 1e3, release * 1e3);
  bench::PrintFloors("core read", Text(), twin_bytes, "of the twins", 5);
  YamlTree();
  double yaml_parse = 1e9, yaml_read = 1e9;
  for (int i = 0; i < 3; ++i) {
    yaml_parse = std::min(yaml_parse, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(YamlText())); }, 1));
    yaml_read = std::min(yaml_read, bench::BestCpuSeconds([] { ReadCoreOf(YamlTree()); }, 1));
  }
  std::printf("YAML block text of the same document: %.1f MB; parse %.1f ms, core read %.1f ms\n",
              static_cast<double>(YamlText().size()) / 1e6, yaml_parse * 1e3, yaml_read * 1e3);
  std::printf("ratio core-read/parse (YAML block text): %.2f\n", yaml_read / yaml_parse);
  double load = 1e9, validate = 1e9;
  auto doc = Load();
  for (int i = 0; i < 5; ++i) {
    load = std::min(load, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(Load()); }, 1));
    validate = std::min(validate, bench::BestCpuSeconds(
                                      [&] {
                                        support::Context ctx;
                                        benchmark::DoNotOptimize(doc->Validate(ctx));
                                      },
                                      1));
  }
  std::printf("load %.1f ms, validate %.1f ms\n", load * 1e3, validate * 1e3);
  std::printf("ratio load/parse: %.2f (target at most 3)\n", load / parse);
  std::printf("ratio validate/parse: %.2f\n", validate / parse);
  double yaml_load = 1e9;
  for (int i = 0; i < 3; ++i) {
    yaml_parse = std::min(yaml_parse, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(YamlText())); }, 1));
    yaml_load = std::min(yaml_load, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(LoadText(YamlText())); }, 1));
  }
  std::printf("ratio load/parse (YAML block text): %.2f\n", yaml_load / yaml_parse);
  bench::PrintLoadSplit("document", Text(), 3, true, [] {
    auto doc = std::make_shared<openapi::openapi::OpenAPI>();
    doc->InitCache();
    return doc;
  });
  bench::PrintFloors("load", Text(), model_bytes, "of both layers", 5);
  // The corpus's largest documents, each loaded (without validation) against its own parse.
  const auto corpus = bench::LargestOpenAPIDocuments();
  if (corpus.empty()) std::printf("corpus: not installed (make corpus); its documents are not measured\n");
  for (const bench::NamedDocument& d : corpus) {
    double doc_parse = 1e9, doc_load = 1e9;
    for (int i = 0; i < 3; ++i) {
      doc_parse = std::min(doc_parse, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(d.text)); }, 1));
      doc_load = std::min(doc_load, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(LoadText(d.text)); }, 1));
    }
    std::printf("%s: %.1f MB; parse %.1f ms, load %.1f ms\n", d.name.c_str(), static_cast<double>(d.text.size()) / 1e6,
                doc_parse * 1e3, doc_load * 1e3);
    std::printf("%s: ratio load/parse: %.2f (target at most 3)\n", d.name.c_str(), doc_load / doc_parse);
    bench::PrintFloors(d.name, d.text, 0, "", 3);
    std::fflush(stdout);
  }
  return rc;
}
