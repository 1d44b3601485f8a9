// The generator's helpers over the names and schemas of real documents: the three largest
// OpenAPI 3.x documents of the corpus (bench/openapi_documents.h; `make corpus` installs it) and
// the shared benchmark document (bench/document.h), each measured against the YAML tree parse of
// the same bytes in the same run.
//
// The name sanitiser over the names the generator sanitises (bench/document_names.h: path keys,
// operation ids, tags, component, property and parameter names, enum values):
//   ratio sanitize/parse: X          (every name with an empty name cache; target at most 1)
//   ratio sanitize-cached/parse: X   (the same names again, all in the cache; target at most 0.25)
//
// The deep merge of every allOf (`MeasureMergeRatio`): on a fresh load of each document, every
// schema with an allOf is flattened as the schema conversion flattens it with the strategy
// "deepMerge" (bench/allof_merge.h; references resolved inside the document, their first
// resolution included in the time); best of three by CPU time, summed over the documents:
//   ratio merge/parse: X        (target at most 1)
// A document without any allOf adds its parse and no merge; without any allOf in all of them
// the ratio is not measured.
//
// The security of every operation (`MeasureSecurityRatio`): on a fresh load of each document,
// the SDK-wide security (hoisting on) and that of every operation, matched against it, as the
// AST builder builds them (bench/document_security.h), against the load of the same bytes
// (without validation); in place of the plain shared document, which declares no security, the
// same document whose operations name a mix of API key, bearer, basic and OAuth2
// client-credentials requirements (alternatives and combinations among them); best of three by
// CPU time, summed over the documents:
//   ratio security/load: X      (target at most 0.25)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/allof_merge.h"
#include "bench/document.h"
#include "bench/document_names.h"
#include "bench/document_security.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "bench/yaml_block.h"
#include "generator/internal/document/document.h"
#include "generator/internal/openapi/merge.h"
#include "generator/internal/sanitization/sanitization.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace {

namespace san = generator::sanitization;

// The documents measured: the three largest of the corpus and the shared benchmark document.
std::vector<bench::NamedDocument> Documents() {
  std::vector<bench::NamedDocument> docs = bench::LargestOpenAPIDocuments();
  if (docs.size() > 3) docs.resize(3);
  docs.push_back({"shared benchmark document (1500 paths)", bench::Document(1500).dump(2)});
  return docs;
}

struct Names {
  std::vector<std::string> documents;  // labels
  std::vector<std::string> texts;
  std::vector<std::string> names;
};

const Names& Corpus() {
  static const Names corpus = [] {
    Names c;
    for (auto& d : Documents()) {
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

// ---- The deep merge of every allOf.

void MeasureMergeRatio(const std::vector<bench::NamedDocument>& docs) {
  namespace al = bench::allof;
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  const openapi::openapi::UnmarshalOption skip[] = {openapi::openapi::WithSkipValidation()};
  double parse_total = 0, merge_total = 0;
  std::size_t allofs_total = 0;
  for (const bench::NamedDocument& d : docs) {
    const double parse = bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(d.text)); }, 3);
    double merge = 1e9;
    std::size_t allofs = 0, failed = 0;
    for (int run = 0; run < 3; ++run) {
      auto loaded = openapi::openapi::UnmarshalBytes(ctx, d.text, skip);
      if (!loaded) {
        std::fprintf(stderr, "%s: does not load: %s\n", d.name.c_str(), loaded.error().Message().c_str());
        return;
      }
      const generator::document::DocumentInfo info{.Doc = loaded->first, .Schema = d.text, .SchemaPath = "",
                                                      .IsRemote = false, .Validator = nullptr};
      const auto parents = al::CollectAllOfs(*loaded->first);
      allofs = parents.size();
      failed = 0;
      merge = std::min(merge, bench::BestCpuSeconds(
                                  [&] {
                                    for (auto* parent : parents) {
                                      auto merged = al::MergeAllOf(ctx, info, *parent, generator::openapi::kDeepMerge);
                                      if (!merged) ++failed;
                                      benchmark::DoNotOptimize(merged);
                                    }
                                  },
                                  1));
    }
    std::printf("%s: %zu allOf (%zu failed to resolve); parse %.1f ms, deep merge %.1f ms\n", d.name.c_str(), allofs,
                failed, parse * 1e3, allofs ? merge * 1e3 : 0.0);
    parse_total += parse;
    if (allofs) merge_total += merge;
    allofs_total += allofs;
  }
  if (allofs_total == 0 || parse_total <= 0) {
    std::printf("ratio merge/parse: not measured (no allOf in the documents)\n");
    return;
  }
  std::printf("ratio merge/parse: %.2f (target at most 1)\n", merge_total / parse_total);
}

// ---- The security of every operation.

// The shared benchmark document with security schemes and per-operation requirements.
std::string SecuredDocument(int paths) {
  bench::Tree doc = bench::Document(paths);
  const bench::Tree patterns = bench::Tree::parse(R"([
    [{"api_key": []}],
    [{"bearer": []}],
    [{"api_key": [], "app_id": []}],
    [{"oauth": ["read"]}, {"api_key": []}],
    [{}, {"basic": []}],
    [{"api_key": [], "app_id": []}, {"bearer": []}],
    [{"api_key": []}]
  ])");
  std::size_t n = 0;
  for (auto& [path, item] : doc["paths"].items()) {
    for (auto& [method, op] : item.items()) op["security"] = patterns[n++ % patterns.size()];
  }
  doc["components"]["securitySchemes"] = bench::Tree::parse(R"({
    "api_key": {"type": "apiKey", "in": "header", "name": "X-API-Key"},
    "app_id": {"type": "apiKey", "in": "query", "name": "app_id"},
    "bearer": {"type": "http", "scheme": "bearer"},
    "basic": {"type": "http", "scheme": "basic"},
    "oauth": {"type": "oauth2", "flows": {"clientCredentials": {"tokenUrl": "https://auth.test/token",
              "scopes": {"read": "Read", "write": "Write"}}}}
  })");
  return doc.dump(2);
}

void MeasureSecurityRatio() {
  std::vector<bench::NamedDocument> docs = bench::LargestOpenAPIDocuments();
  if (docs.size() > 3) docs.resize(3);
  docs.push_back({"shared benchmark document with security (1500 paths)", SecuredDocument(1500)});
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  const openapi::openapi::UnmarshalOption skip[] = {openapi::openapi::WithSkipValidation()};
  double load_total = 0, security_total = 0;
  for (const bench::NamedDocument& d : docs) {
    const double load =
        bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(openapi::openapi::UnmarshalBytes(ctx, d.text, skip)); }, 3);
    double security = 1e9;
    bench::DocumentSecurity built;
    for (int run = 0; run < 3; ++run) {
      auto loaded = openapi::openapi::UnmarshalBytes(ctx, d.text, skip);
      if (!loaded) {
        std::fprintf(stderr, "%s: does not load: %s\n", d.name.c_str(), loaded.error().Message().c_str());
        return;
      }
      const generator::document::DocumentInfo info{.Doc = loaded->first, .Schema = d.text, .SchemaPath = "",
                                                      .IsRemote = false, .Validator = nullptr};
      security = std::min(security, bench::BestCpuSeconds([&] { built = bench::BuildDocumentSecurity(ctx, info); }, 1));
    }
    std::printf("%s: %zu operations built, %zu failures; load %.1f ms, security %.1f ms\n", d.name.c_str(),
                built.operations, built.failures, load * 1e3, security * 1e3);
    load_total += load;
    security_total += security;
  }
  if (load_total <= 0) return;
  std::printf("ratio security/load: %.3f (target at most 0.25)\n", security_total / load_total);
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::openapi::core::RegisterCoreTypes();
  openapi::openapi::RegisterTypes();
  (void)Corpus();
  const int rc = bench::RunWithSummary(argc, argv, {});
  PrintNameRatios();
  MeasureMergeRatio(Documents());
  MeasureSecurityRatio();
  return rc;
}
