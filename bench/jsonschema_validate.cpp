// Validating every schema of the shared benchmark document against the draft 2020-12
// meta-schema, compiled once, against nlohmann's parse of the same JSON bytes, plus the cost
// of compiling a dialect's meta-schema set. Prints "ratio validate/parse: X" at the end.
// The same schema positions are also validated through the schema model (their YAML written as
// JSON, read and checked against the compiled OpenAPI 3.1 dialect), against the YAML tree parse
// of the same bytes: "ratio model-validate/parse: X".
#include <benchmark/benchmark.h>

#include <map>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/document.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/validation/options.h"
#include "support/jsonschema/jsonschema.h"
#include "support/yaml/yaml.h"

namespace {

namespace js = support::jsonschema;

// Every value under a "schema" key, in document order.
void CollectSchemas(const bench::Tree& v, std::vector<std::string>& out) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      // A match is stored whole and not searched further, so a "schema" key nested inside a
      // collected schema adds no second entry. Only the key's name decides, wherever it occurs.
      if (it.key() == "schema") out.push_back(it->dump());
      else CollectSchemas(*it, out);
    }
  } else if (v.is_array()) {
    for (const auto& e : v) CollectSchemas(e, out);
  }
}

// `texts[i]` and `values[i]` are the same schema, as text and as parsed tree. `bytes` is the
// summed length of the texts, the common base of the throughput figures below.
struct Inputs {
  std::vector<std::string> texts;
  std::vector<nlohmann::json> values;
  std::size_t bytes = 0;
};

const Inputs& Data() {
  static const Inputs in = [] {
    Inputs r;
    CollectSchemas(bench::Document(1500), r.texts);
    for (const auto& t : r.texts) {
      r.values.push_back(nlohmann::json::parse(t));
      r.bytes += t.size();
    }
    return r;
  }();
  return in;
}

const js::Schema& MetaSchema() {
  // The compiler is local and gone once this returns, so the schema copied out has to stand
  // without it. A failed compile aborts, because the validation run has nothing to measure without
  // the meta-schema.
  static const js::Schema schema = [] {
    js::Compiler c;
    auto s = c.Compile(js::kDraft2020_12);
    if (!s) {
      std::fprintf(stderr, "%s\n", s.error().Message().c_str());
      std::abort();
    }
    return *s;
  }();
  return schema;
}

std::size_t ParseAll(const Inputs& in) {
  std::size_t n = 0;
  for (const auto& t : in.texts) {
    // Each tree is destroyed at the end of its turn, so the parse time includes freeing it as well
    // as building it.
    auto v = nlohmann::json::parse(t);
    n += v.size();
    benchmark::DoNotOptimize(v);
  }
  return n;
}

std::size_t ValidateAll(const Inputs& in, const js::Schema& schema) {
  std::size_t invalid = 0;
  // Validate's result converts to true when there is an error, so this counts failures and 0 means
  // that every schema passed.
  for (const auto& v : in.values) invalid += schema.Validate(v) ? 1 : 0;
  return invalid;
}

void Parse(benchmark::State& state) {
  // Fetched before the loop, so that generating the document and collecting its schemas stay out
  // of the timing.
  const Inputs& in = Data();
  for (auto _ : state) benchmark::DoNotOptimize(ParseAll(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(in.bytes) * state.iterations());
}

void Validate(benchmark::State& state) {
  const Inputs& in = Data();
  const js::Schema& schema = MetaSchema();
  for (auto _ : state) {
    // The schemas are expected to be valid; one that fails turns the run into an error, since time
    // spent on failing input would not be comparable.
    if (ValidateAll(in, schema) != 0) state.SkipWithError("a schema of the document does not validate");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(in.bytes) * state.iterations());
  state.counters["schemas"] = static_cast<double>(in.values.size());
}

void CompileDialect(benchmark::State& state, std::string_view uri) {
  for (auto _ : state) {
    // A new compiler in each iteration keeps work done by an earlier one from being reused through
    // it; its construction and destruction are part of the time.
    js::Compiler c;
    auto s = c.Compile(uri);
    if (!s) state.SkipWithError(s.error().Message().c_str());
    benchmark::DoNotOptimize(s);
  }
}

namespace oas3 = openapi::jsonschema::oas3;

// The schema positions read into the model once, outside the timed loop.
const std::vector<oas3::JSONSchemaRef>& Models() {
  static const std::vector<oas3::JSONSchemaRef> models = [] {
    std::vector<oas3::JSONSchemaRef> out;
    for (const auto& t : Data().texts) {
      auto value = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
      // Fills `*value` in place, so the load has to succeed before the pointer is moved into the
      // list.
      if (!openapi::marshaller::UnmarshalBytes(support::Context(), t, support::reflect::AnyRef::Of(*value))) {
        std::fprintf(stderr, "a schema of the document does not load\n");
        std::abort();
      }
      out.push_back(std::move(value));
    }
    return out;
  }();
  return models;
}

void YAMLParse(benchmark::State& state) {
  const Inputs& in = Data();
  for (auto _ : state) {
    // The texts are JSON, which the YAML parser reads too, so this baseline covers the same bytes
    // that the models were loaded from.
    for (const auto& t : in.texts) {
      auto tree = support::yaml::Parse(t);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(in.bytes) * state.iterations());
}

void ModelValidate(benchmark::State& state) {
  const auto& models = Models();
  // The option is given the address of `version`, so `version` must stay alive and unchanged until
  // the loop ends.
  const oas3::ParentDocumentVersion version{"3.1.0", std::nullopt};
  const openapi::validation::Option opts[] = {openapi::validation::WithContextObject(&version)};
  for (auto _ : state) {
    // Starts from zero in each iteration and adds up the findings of all models, so a single
    // finding in any schema marks the run as failed.
    std::size_t findings = 0;
    for (const auto& m : models) findings += m->Validate(support::Context(), opts).size();
    if (findings != 0) state.SkipWithError("a schema of the document does not validate");
  }
  // The loop reads no text; the size of the source texts is used so that the rate can be set
  // beside YAMLParse.
  state.SetBytesProcessed(static_cast<std::int64_t>(Data().bytes) * state.iterations());
}

// The function names become the keys that main looks up, and these four runs must stay in
// milliseconds because the reporter divides by 1e3 to get seconds.
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(YAMLParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(Validate)->Unit(benchmark::kMillisecond);
// Microseconds are fine here: main never looks up the entries of these two runs.
BENCHMARK_CAPTURE(CompileDialect, draft2020_12, js::kDraft2020_12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompileDialect, draft4, js::kDraft4)->Unit(benchmark::kMicrosecond);

// The console output, plus the times of the runs the ratio is made of.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted time is per iteration and in the run's own unit, so 250 ms is stored as 0.25. A
    // later run with the same name replaces the earlier value.
    for (const auto& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3;  // reported in ms
    // The base class does the printing; without this call the console table would be empty.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto yaml = reporter.seconds.find("YAMLParse"), model = reporter.seconds.find("ModelValidate");
  // A benchmark filter can leave out either side, so the ratio is printed only when both times
  // exist. This pair is handled before the other one, whose absence ends main early.
  if (yaml != reporter.seconds.end() && model != reporter.seconds.end())
    std::printf("ratio model-validate/parse: %.2f\n", model->second / yaml->second);
  const auto parse = reporter.seconds.find("Parse"), validate = reporter.seconds.find("Validate");
  if (parse == reporter.seconds.end() || validate == reporter.seconds.end()) return 0;  // filtered out
  // The stored seconds go back to milliseconds for display.
  std::printf("%zu schemas, %.2f MB of JSON: parse %.2f ms, validate %.2f ms\n", Data().values.size(),
              static_cast<double>(Data().bytes) / 1e6, parse->second * 1e3, validate->second * 1e3);
  // Above 1 means that validating takes longer than parsing: 30 ms against 20 ms prints 1.50.
  std::printf("ratio validate/parse: %.2f\n", validate->second / parse->second);
  return 0;
}
