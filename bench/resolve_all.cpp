// Resolving every reference of a multi-file document, against the YAML tree parse of all its
// files, both measured in the same run.
//
// The document is the shared benchmark document (bench/document.h) with its schemas and
// parameters moved out of the operations and replaced by relative `$ref`s, in an in-memory file
// system, in two layouts: one file per component in folders ("files"), and one shared
// components file ("shared"). Each response schema is referenced from the three operations of
// its path; the three parameters from every operation.
//
// Measured: `ResolveAllReferences` on a freshly loaded document each time (the load is not
// timed). Printed:
// `ratio resolve/parse: X` per layout (target at most 3), and `ratio growth-4x/1x: Y`, the
// resolve cost per byte at four times the size over that at the base size (target at most
// 1.3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/summary.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "openapi/system/system.h"
#include "support/yaml/yaml.h"

namespace {

namespace oa = openapi::openapi;

enum class Layout { Files, Shared };

struct MultiFile {
  std::map<std::string, std::string> files;  // path to JSON text; "api/openapi.json" is the root
  std::size_t bytes = 0;
};

// The benchmark document split into a root and its component files.
MultiFile Make(int paths, Layout layout) {
  bench::Tree doc = bench::Document(paths);
  MultiFile out;
  bench::Tree shared;
  auto param_ref = [&](int p) {
    return layout == Layout::Files ? "components/parameters/q" + std::to_string(p) + ".json"
                                   : "components.json#/parameters/q" + std::to_string(p);
  };
  auto schema_ref = [&](int i) {
    return layout == Layout::Files ? "components/schemas/Pet" + std::to_string(i) + ".json"
                                   : "components.json#/schemas/Pet" + std::to_string(i);
  };
  int i = 0;
  for (auto& [path, item] : doc["paths"].items()) {
    for (auto& [method, op] : item.items()) {
      int p = 0;
      for (auto& param : op["parameters"]) {
        if (i == 0 && method == "get") {
          if (layout == Layout::Files)
            out.files["api/components/parameters/q" + std::to_string(p) + ".json"] = param.dump();
          else
            shared["parameters"]["q" + std::to_string(p)] = param;
        }
        param = {{"$ref", param_ref(p)}};
        ++p;
      }
      auto& schema = op["responses"]["200"]["content"]["application/json"]["schema"];
      if (method == "get") {
        if (layout == Layout::Files) out.files["api/components/schemas/Pet" + std::to_string(i) + ".json"] = schema.dump();
        else shared["schemas"]["Pet" + std::to_string(i)] = schema;
      }
      schema = {{"$ref", schema_ref(i)}};
    }
    ++i;
  }
  if (layout == Layout::Shared) out.files["api/components.json"] = shared.dump();
  out.files["api/openapi.json"] = doc.dump();
  for (const auto& [name, text] : out.files) out.bytes += text.size();
  return out;
}

void ParseAll(const MultiFile& m) {
  for (const auto& [name, text] : m.files) {
    auto tree = support::yaml::Parse(text);
    if (!tree) std::abort();
    benchmark::DoNotOptimize(tree);
  }
}

struct Loaded {
  std::shared_ptr<oa::OpenAPI> doc;
  std::shared_ptr<openapi::system::MemoryFS> fs;
};

Loaded Load(const MultiFile& m) {
  Loaded out{nullptr, std::make_shared<openapi::system::MemoryFS>()};
  for (const auto& [name, text] : m.files) out.fs->Add(name, text);
  const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes({}, m.files.at("api/openapi.json"), skip);
  if (!loaded) std::abort();
  out.doc = loaded->first;
  return out;
}

// Every reference of the document, resolved in one pass; aborts on a failure.
void ResolveEvery(const Loaded& l) {
  auto out = l.doc->ResolveAllReferences({}, {.OpenAPILocation = "api/openapi.json", .VirtualFS = l.fs});
  if (out.Err) {
    std::fprintf(stderr, "%s\n", out.Err.Message().c_str());
    std::abort();
  }
}

double ResolveSeconds(const MultiFile& m, int runs) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    Loaded l = Load(m);
    best = std::min(best, bench::BestCpuSeconds([&] { ResolveEvery(l); }, 1));
  }
  return best;
}

const MultiFile& Files() {
  static const MultiFile m = Make(300, Layout::Files);
  return m;
}

void Parse(benchmark::State& state) {
  for (auto _ : state) ParseAll(Files());
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void Resolve(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Loaded l = Load(Files());
    state.ResumeTiming();
    ResolveEvery(l);
  }
}
BENCHMARK(Resolve)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  oa::RegisterTypes();
  const int rc = bench::RunWithSummary(argc, argv, {{"Resolve", "Parse"}});
  double per_byte_1x = 0;
  for (Layout layout : {Layout::Files, Layout::Shared}) {
    const char* name = layout == Layout::Files ? "files" : "shared";
    const MultiFile m = Make(300, layout);
    double parse = 1e9, resolve = 1e9;
    for (int i = 0; i < 3; ++i) {
      parse = std::min(parse, bench::BestCpuSeconds([&] { ParseAll(m); }, 1));
      resolve = std::min(resolve, ResolveSeconds(m, 1));
    }
    std::printf("%s: %zu files, %.1f MB; parse %.1f ms, resolve %.1f ms\n", name, m.files.size(),
                static_cast<double>(m.bytes) / 1e6, parse * 1e3, resolve * 1e3);
    std::printf("ratio resolve/parse (%s): %.2f (target at most 3)\n", name, resolve / parse);
    if (layout == Layout::Shared) per_byte_1x = resolve / static_cast<double>(m.bytes);
  }
  const MultiFile big = Make(1200, Layout::Shared);
  const double resolve4 = ResolveSeconds(big, 3);
  const double per_byte_4x = resolve4 / static_cast<double>(big.bytes);
  std::printf("shared at 4x: %.1f MB; resolve %.1f ms\n", static_cast<double>(big.bytes) / 1e6, resolve4 * 1e3);
  std::printf("ratio growth-4x/1x: %.2f (target at most 1.3)\n", per_byte_4x / per_byte_1x);
  return rc;
}
