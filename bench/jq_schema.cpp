// The jq schema executor on a wide object schema: `RunSchema` for a program of about 40
// instructions (projection, object construction, `map`, `//`) over an input schema of 200
// properties, against loading that schema from its YAML bytes into the model (the floor every
// run pays); and the same at four times the properties.
//
// Printed: `ratio jqschema/load` (the run against the load, target at most 10) and
// `ratio jqschema-4x/1x` (the run at 800 properties against the run at 200, per property,
// target at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/summary.h"
#include "jqschema/jqschema.h"
#include "openapi/marshaller/load.h"

namespace {

// An object schema of n properties of mixed kinds; the program reads the first few.
std::string WideSchema(int n) {
  std::string y = "type: object\nrequired: [p0, p1, p2, p3]\nproperties:\n";
  for (int i = 0; i < n; ++i) {
    y += "  p" + std::to_string(i) + ":\n";
    switch (i % 4) {
      case 0: y += "    type: integer\n    minimum: 0\n"; break;
      case 1: y += "    type: string\n    format: date-time\n"; break;
      case 2: y += "    type: array\n    items: {type: string, enum: [a, b, c]}\n"; break;
      default:
        y += "    type: array\n    items:\n      type: object\n      required: [id]\n      properties:\n"
             "        id: {type: integer}\n        label: {type: string}\n";
    }
  }
  return y;
}

jqschema::SchemaPtr Load(const std::string& yaml) {
  auto value = std::make_shared<jqschema::oas3::JSONSchema<jqschema::oas3::Referenceable>>();
  auto r = openapi::marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  if (!r) std::fprintf(stderr, "load failed: %s\n", r.error().Message().c_str());
  return value->Left;
}

const char* const kProgram =
    "{id: .p0, when: (.p1 // \"never\"), tags: (.p2 | map(.)), "
    "items: [.p3[] | {id, label: (.label // \"none\")}], first: .p4}";

const support::jq::Query& Query() {
  static const support::jq::Query q = *support::jq::Parse(kProgram);
  return q;
}

void BM_Load(benchmark::State& state) {
  const std::string yaml = WideSchema(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Load(yaml));
}

void BM_JqSchema(benchmark::State& state) {
  auto input = Load(WideSchema(static_cast<int>(state.range(0))));
  auto opts = jqschema::DefaultOptions();
  opts.LogLevel = "";
  opts.EnableWarnings = false;
  for (auto _ : state) {
    auto r = jqschema::RunSchema(support::Background(), Query(), input, std::span(&opts, 1));
    if (!r) {
      state.SkipWithError(r.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->Schema);
  }
}

BENCHMARK(BM_Load)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JqSchema)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  jqschema::oas3::RegisterTypes();
  if (auto code = support::jq::Compile(Query())) std::printf("program: %zu instructions\n", code->GetCodes().size());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double load = reporter.Time("BM_Load/200"), run = reporter.Time("BM_JqSchema/200"),
               run4 = reporter.Time("BM_JqSchema/800");
  if (load > 0 && run > 0) {
    std::printf("ratio jqschema/load: %.3g\n", run / load);
  } else {
    std::printf("ratio jqschema/load: not measured\n");
  }
  if (run > 0 && run4 > 0) {
    std::printf("ratio jqschema-4x/1x: %.3g per property\n", run4 / run / 4);
  } else {
    std::printf("ratio jqschema-4x/1x: not measured\n");
  }
  return 0;
}
