// Writing a multi-megabyte JSON document: support::json against nlohmann::json::dump() of the
// same ordered tree, compact and indented. The document is generated here: an OpenAPI-like
// tree of paths, operations, parameters, responses and schemas, with texts that need escapes
// (quotes, line breaks, tabs, non-ASCII, HTML characters) and integer and float numbers.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/json/json.h"
#include "support/json/nlohmann.h"

namespace {

using Tree = nlohmann::ordered_json;

Tree Schema(int i) {
  Tree s;
  s["type"] = "object";
  s["description"] = "A \"pet\" record #" + std::to_string(i) + "\nwith <b>notes</b> & caf\xc3\xa9 \xe2\x9c\x93\tend";
  Tree props;
  for (int p = 0; p < 6; ++p) {
    Tree prop;
    prop["type"] = p % 2 ? "integer" : "string";
    prop["format"] = p % 2 ? "int64" : "uuid";
    prop["example"] = p % 2 ? Tree(i * 1000 + p) : Tree("ex-" + std::to_string(p));
    prop["minimum"] = 0.5 * p + 1e-3 * i;
    prop["maximum"] = 1e21 * (p + 1);
    props["field_" + std::to_string(p)] = std::move(prop);
  }
  s["properties"] = std::move(props);
  s["required"] = Tree::array({"field_0", "field_2"});
  s["nullable"] = (i % 3) == 0;
  return s;
}

Tree Document(int paths) {
  Tree doc;
  doc["openapi"] = "3.1.0";
  doc["info"] = {{"title", "Bench API"}, {"version", "1.0.0"}};
  Tree all;
  for (int i = 0; i < paths; ++i) {
    Tree item;
    for (const char* method : {"get", "post", "delete"}) {
      Tree op;
      op["operationId"] = std::string(method) + "Pet" + std::to_string(i);
      op["summary"] = "Does \"" + std::string(method) + "\" on pet " + std::to_string(i) + " \xe2\x80\x94 quickly";
      op["tags"] = Tree::array({"pets", "v" + std::to_string(i % 7)});
      Tree params = Tree::array();
      for (int p = 0; p < 3; ++p) {
        params.push_back({{"name", "q" + std::to_string(p)},
                          {"in", p ? "query" : "path"},
                          {"required", p == 0},
                          {"schema", {{"type", "integer"}, {"default", p * 10}}}});
      }
      op["parameters"] = std::move(params);
      op["responses"] = {{"200", {{"description", "OK\r\n"}, {"content", {{"application/json", {{"schema", Schema(i)}}}}}}},
                         {"404", {{"description", "Not <found>"}}}};
      item[method] = std::move(op);
    }
    all["/pets/" + std::to_string(i) + "/{id}"] = std::move(item);
  }
  doc["paths"] = std::move(all);
  return doc;
}

const Tree& Doc() {
  static const Tree doc = Document(1500);
  return doc;
}

void Ours(benchmark::State& state, bool indent) {
  const Tree& doc = Doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    support::json::Options options;
    if (indent) options.Indent = "  ";
    auto text = support::json::Marshal(doc, options);
    if (!text) state.SkipWithError(text.error().Message().c_str());
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void Theirs(benchmark::State& state, bool indent) {
  const Tree& doc = Doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.dump(indent ? 2 : -1);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Writing straight from the program's own data, with no tree in between: how the writer is
// used by the document and map writers.
void OursStreaming(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    support::json::Writer w;
    w.Reserve(std::size_t{16} << 20);
    w.BeginObject().Key("openapi").String("3.1.0").Key("paths").BeginObject();
    for (int i = 0; i < 1500; ++i) {
      w.Key("/pets/" + std::to_string(i) + "/{id}").BeginObject();
      for (const char* method : {"get", "post", "delete"}) {
        w.Key(method).BeginObject();
        w.Key("summary").String("Does \"" + std::string(method) + "\" on pet " + std::to_string(i) + " \xe2\x80\x94 quickly");
        w.Key("parameters").BeginArray();
        for (int p = 0; p < 3; ++p) {
          w.BeginObject().Key("name").String("q").Key("required").Bool(p == 0).Key("default").Int(p * 10).EndObject();
        }
        w.EndArray().Key("properties").BeginObject();
        for (int p = 0; p < 6; ++p) {
          w.Key("field").BeginObject().Key("description").String("A \"pet\"\nwith <b>notes</b> & caf\xc3\xa9\tend");
          w.Key("minimum").Double(0.5 * p + 1e-3 * i).Key("maximum").Double(1e21 * (p + 1)).EndObject();
        }
        w.EndObject().EndObject();
      }
      w.EndObject();
    }
    w.EndObject().EndObject();
    auto text = w.Finish();
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK_CAPTURE(Ours, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, indented, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, indented, true)->Unit(benchmark::kMillisecond);
BENCHMARK(OursStreaming)->Unit(benchmark::kMillisecond);

}  // namespace

// Multi-megabyte output buffers would otherwise be fresh mappings on every iteration, and
// the page faults of filling them (costly on virtual machines) would swamp both writers
// alike; keeping freed memory in the heap measures the writers themselves.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
