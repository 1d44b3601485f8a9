// Reading the shared benchmark document (bench/document.h) into the OpenAPI core twins, against
// the YAML tree parse of the same bytes, both measured in the same run.
//
// Printed: `ratio core-read/parse` (reading the parsed tree into the twins, against parsing the
// bytes into that tree; target at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/document.h"
#include "bench/summary.h"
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
  static const support::yaml::NodePtr tree = [] {
    auto t = support::yaml::Parse(Text());
    if (!t) std::abort();
    return *t;
  }();
  return tree;
}

void ReadCore() {
  core::OpenAPI doc;
  support::Context ctx;
  auto findings = openapi::marshaller::UnmarshalCore(ctx, "", Tree(), doc);
  if (!findings || !findings->empty()) std::abort();
  benchmark::DoNotOptimize(doc);
}

// The whole document loaded into both layers, without validation.
std::shared_ptr<openapi::openapi::OpenAPI> Load() {
  support::Context ctx;
  const openapi::openapi::UnmarshalOption skip[] = {openapi::openapi::WithSkipValidation()};
  auto loaded = openapi::openapi::UnmarshalBytes(ctx, Text(), skip);
  if (!loaded) std::abort();
  return loaded->first;
}

void Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(Text()));
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void CoreRead(benchmark::State& state) {
  for (auto _ : state) ReadCore();
}
BENCHMARK(CoreRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  core::RegisterCoreTypes();
  openapi::openapi::RegisterTypes();
  Tree();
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
  return rc;
}
