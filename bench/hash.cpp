// Structural hashing of loaded models, as the generator uses it to find duplicate schemas: the
// ~10 MB document of bench/model_load.cpp is loaded into the test models once, then hashed as a
// whole and schema by schema (every schema-like model on its own), against the tree parse of
// the same bytes.
//
// Printed: `hash_vs_parse` (hashing the whole document once plus every schema on its own,
// against the parse; target at most 1) and `bytes` (the document, and the canonical text the
// whole document's fingerprint is taken of).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/api_yaml.h"
#include "bench/summary.h"
#include "openapi/hashing/hashing.h"
#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;

struct Loaded {
  tm::Document doc;
  std::vector<rf::AnyRef> schemas;  // every schema-like model of the document
};

// Collects the schema-like models below `v`, walking references, lists, records and ordered maps.
void CollectSchemas(rf::AnyRef v, std::vector<rf::AnyRef>& out) {
  if (!v.Valid()) return;
  switch (v.Kind()) {
    case rf::Kind::Optional:
      if (!v.IsNil()) CollectSchemas(v.Elem(), out);
      return;
    case rf::Kind::List:
      for (std::size_t i = 0; i < v.Len(); ++i) CollectSchemas(v.Index(i), out);
      return;
    case rf::Kind::Record: {
      if (&v.Type() == &rf::TypeOf<tm::Schema>()) out.push_back(v);
      if (const auto* map = v.Type().Ops<openapi::interfaces::SequencedMapInterface>(true); map && map->WalkRefs) {
        map->WalkRefs(v.Address(), [&](rf::AnyRef, rf::AnyRef value) {
          CollectSchemas(value, out);
          return true;
        });
      }
      for (const rf::FieldInfo& f : v.Type().Fields())
        if (f.Exported() && !f.Embedded() && f.Name() != "Extensions") CollectSchemas(v.Field(f.Index()), out);
      return;
    }
    default: return;
  }
}

Loaded& Models() {
  static Loaded* loaded = [] {
    auto* l = new Loaded();
    auto found = m::UnmarshalBytes(support::Context(), bench::ModelDocument(), rf::AnyRef::Of(l->doc));
    if (!found || !found->empty()) std::abort();
    CollectSchemas(rf::AnyRef::Of(l->doc), l->schemas);
    return l;
  }();
  return *loaded;
}

void HashAll() {
  benchmark::DoNotOptimize(openapi::hashing::Hash(Models().doc));
  for (const rf::AnyRef& s : Models().schemas) benchmark::DoNotOptimize(openapi::hashing::Hash(s));
}

void Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(bench::ModelDocument()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::ModelDocument().size()));
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void HashDocumentAndSchemas(benchmark::State& state) {
  for (auto _ : state) HashAll();
  state.counters["schemas"] = static_cast<double>(Models().schemas.size());
}
BENCHMARK(HashDocumentAndSchemas)->Unit(benchmark::kMillisecond);

void HashDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(openapi::hashing::Hash(Models().doc));
}
BENCHMARK(HashDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  tm::Register();
  Models();
  const int rc = bench::RunWithSummary(argc, argv, {{"HashDocumentAndSchemas", "Parse"}, {"HashDocument", "Parse"}});
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  double parse = 1e9, hash = 1e9;
  for (int i = 0; i < 5; ++i) {
    parse = std::min(parse, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(bench::ModelDocument())); }, 1));
    hash = std::min(hash, bench::BestCpuSeconds(HashAll, 1));
  }
  std::printf("document: %.1f MB, %zu schemas; parse %.1f ms, hash (document and each schema) %.1f ms\n",
              static_cast<double>(bench::ModelDocument().size()) / 1e6, Models().schemas.size(), parse * 1e3,
              hash * 1e3);
  std::printf("hash_vs_parse: %.2f (target at most 1)\n", hash / parse);
  std::printf("bytes: document %zu, canonical text %zu\n", bench::ModelDocument().size(),
              openapi::hashing::CanonicalText(rf::AnyRef::Of(Models().doc)).size());
  return rc;
}
