// The jq schema executor on a wide object schema: `RunSchema` for a program of about 40
// instructions (projection, object construction, `map`, `//`) over an input schema of 200
// properties, against loading that schema from its YAML bytes into the model (the floor every
// run pays); and the same at four times the properties.
//
// Printed: `ratio jqschema/load` (the run against the load, target at most 10) and
// `ratio jqschema-4x/1x` (the run at 800 properties against the run at 200, per property,
// target at most 1.5).
//
// The document transform: `SymbolicExecuteJQ` on the three largest corpus documents (or, when
// the corpus is not installed, a generated document of 1500 component schemas), with a
// projection of two properties on every component schema that has two, against loading and
// writing the same text (`Unmarshal` + `Marshal`). Printed: `ratio jq-transform/load-write`,
// target at most 3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/api_yaml.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "jqschema/jqschema.h"
#include "jqschema/playground/playground.h"
#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "support/yaml/yaml.h"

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

// The document with a projection of its first two properties on every component schema that
// has two or more (the text the transform reads).
std::string Marked(const std::string& text, int* marked) {
  auto doc = bench::LoadOrExit(text);
  *marked = 0;
  if (doc->Components && doc->Components->Schemas)
    doc->Components->Schemas->All()([&](const std::string&, const jqschema::JSONSchemaRef& w) {
      auto s = w ? w->Left : nullptr;
      if (!s || !s->Properties || s->Properties->Len() < 2) return true;
      std::vector<std::string> names;
      s->Properties->All()([&](const std::string& k, const jqschema::JSONSchemaRef&) {
        names.push_back(k);
        return names.size() < 2;
      });
      std::string program = "{a: .[\"" + names[0] + "\"], b: .[\"" + names[1] + "\"]}";
      std::string yaml = "jq: '" + program + "'";
      auto node = support::yaml::Parse(yaml);
      if (!node) return true;
      auto mapping = (*node)->Kind == support::yaml::Kind::Document ? (*node)->Content[0] : *node;
      if (!s->Extensions) {
        s->Extensions = std::make_shared<openapi::extensions::Extensions>();
        s->Extensions->Init();
      }
      s->Extensions->Set(std::string(jqschema::playground::kTransformExtension), mapping);
      ++*marked;
      return true;
    });
  std::ostringstream out;
  if (auto err = openapi::marshaller::Marshal(support::Background(), support::reflect::AnyRef::Of(*doc), out))
    std::fprintf(stderr, "write failed: %s\n", err.Message().c_str());
  return out.str();
}

// A document of n component schemas of six properties each, beside the shared paths.
std::string GeneratedDocument(int n) {
  std::string s = bench::ApiYaml(200);
  std::string schemas;
  for (int i = 0; i < n; ++i) {
    schemas += "    S" + std::to_string(i) + ":\n      type: object\n      required: [id]\n      properties:\n";
    schemas += "        id: {type: integer}\n        name: {type: string}\n        tags: {type: array, items: {type: string}}\n";
    schemas += "        kind: {type: string, enum: [a, b]}\n        ref: {$ref: '#/components/schemas/Error'}\n";
    schemas += "        price: {type: number, minimum: 0}\n";
  }
  auto at = s.find("paths:\n");
  return s.substr(0, at) + schemas + s.substr(at);
}

void TransformRatio() {
  auto docs = bench::LargestOpenAPIDocuments();
  if (docs.size() > 3) docs.resize(3);
  if (docs.empty()) {
    std::printf("corpus: not installed (make corpus); a generated document of 1500 component schemas stands in\n");
    docs.push_back({"generated", GeneratedDocument(1500)});
  }
  double transform = 0, baseline = 0;
  for (auto& d : docs) {
    int marked = 0;
    const std::string text = Marked(d.text, &marked);
    double t = bench::BestCpuSeconds(
        [&] {
          auto r = jqschema::playground::SymbolicExecuteJQ(text);
          if (!r) std::fprintf(stderr, "%s: %s\n", d.name.c_str(), r.error().Message().c_str());
          benchmark::DoNotOptimize(r);
        },
        3);
    double lw = bench::BestCpuSeconds(
        [&] {
          auto doc = bench::LoadOrExit(text);
          std::ostringstream out;
          benchmark::DoNotOptimize(openapi::marshaller::Marshal(support::Background(), support::reflect::AnyRef::Of(*doc), out));
        },
        3);
    std::printf("%s: %d schemas transformed; transform %.1f ms, load and write %.1f ms\n", d.name.c_str(), marked,
                t * 1e3, lw * 1e3);
    transform += t;
    baseline += lw;
  }
  std::printf("ratio jq-transform/load-write: %.3g (target at most 3)\n", transform / baseline);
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
  TransformRatio();
  return 0;
}
