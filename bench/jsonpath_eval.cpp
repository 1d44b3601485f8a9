// JSONPath evaluation over a multi-megabyte document, beside the time to parse that document.
//
//   make bench BENCH=jsonpath_eval
#include <benchmark/benchmark.h>

#include <string>

#include "bench/summary.h"
#include "jsonpath/jsonpath.h"
#include "support/yaml/yaml.h"

namespace {

// An OpenAPI-shaped document: many schemas, each with properties of several types.
const std::string& DocumentText() {
  // Built on the first call and kept for the life of the process, so the parse runs and the
  // queries see the same text.
  static const std::string text = [] {
    std::string t = "openapi: 3.1.0\ninfo:\n  title: Big\n  version: 1.0.0\npaths:\n";
    for (int i = 0; i < 10000; ++i) {
      // Item i points at schema Si, so this loop and the one below need the same bound for every
      // `$ref` to have a target: i = 7 gives `/items7`, `getItem7` and `S7`.
      t += "  /items" + std::to_string(i) + ":\n    get:\n      operationId: getItem" + std::to_string(i) +
           "\n      responses:\n        \"200\":\n          description: ok\n          content:\n"
           "            application/json:\n              schema:\n                $ref: '#/components/schemas/S" +
           std::to_string(i) + "'\n";
    }
    t += "components:\n  schemas:\n";
    for (int i = 0; i < 10000; ++i) {
      t += "    S" + std::to_string(i) + ":\n      type: object\n      required: [id, name]\n      properties:\n";
      // Each schema holds three nodes whose type is string: `name`, `note` and the `items` of
      // `tags`. The descendant filter below should therefore find 3 * 10000 = 30000 nodes;
      // changing these properties changes that count.
      t += "        id: {type: integer, format: int64}\n        name: {type: string, maxLength: 64}\n";
      t += "        tags:\n          type: array\n          items: {type: string}\n";
      t += "        size: {type: number, minimum: 0}\n        note: {type: string, description: free text}\n";
    }
    return t;
  }();
  return text;
}

const support::yaml::NodePtr& Document() {
  static const support::yaml::NodePtr doc = *support::yaml::Parse(DocumentText());
  return doc;
}

void BM_ParseDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = support::yaml::Parse(DocumentText());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DocumentText().size()));
  state.counters["MB"] = static_cast<double>(DocumentText().size()) / 1e6;
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_Query(benchmark::State& state, const char* expr) {
  // The tree and the compiled path are both ready before the loop, so the loop times evaluation
  // alone.
  const auto& doc = Document();
  auto path = jsonpath::NewPath(expr, {jsonpath::config::WithPropertyNameExtension()});
  if (!path) {
    // A path that does not compile ends the case here with its message, before `path` is
    // dereferenced.
    state.SkipWithError(path.error().Message().c_str());
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto nodes = path->Query(doc);
    // Overwritten rather than summed, so the counter is the size of one result however many
    // iterations ran.
    found = nodes.size();
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Query, descendant_filter, "$..[?@.type == 'string']")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, descendant_name, "$..operationId")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, schemas_with_match, "$.components.schemas[?match(@.type, 'obj.*')]")->Unit(benchmark::kMillisecond);
// Selects by key instead of value: with `$` as the end anchor, only `/items10` to `/items19`
// match, ten of the 10000 paths. The final `~` returns the keys themselves.
BENCHMARK_CAPTURE(BM_Query, keys_by_pattern, "$.paths[?search(@~, '/items1[0-9]$')]~")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, descendant_wildcard, "$..*")->Unit(benchmark::kMillisecond);

}  // namespace

// Each query against reading the document it runs on.
int main(int argc, char** argv) {
  // These strings must equal the registered names, which BENCHMARK_CAPTURE forms as function,
  // slash, case name. Renaming a case above means renaming it here.
  return bench::RunWithSummary(argc, argv,
                               {{"BM_Query/descendant_filter", "BM_ParseDocument"},
                                {"BM_Query/descendant_name", "BM_ParseDocument"},
                                {"BM_Query/schemas_with_match", "BM_ParseDocument"},
                                {"BM_Query/keys_by_pattern", "BM_ParseDocument"},
                                {"BM_Query/descendant_wildcard", "BM_ParseDocument"}});
}
