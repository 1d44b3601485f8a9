// Writing a multi-megabyte JSON document: support::json against nlohmann::json::dump() of the
// same ordered tree, compact and indented, on the generated document of bench/document.h.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/document.h"
#include "bench/summary.h"
#include "support/json/json.h"
#include "support/json/nlohmann.h"

namespace {

using bench::Tree;
using bench::Document;

// The tree is built on the first call and kept for the process. Ours and Theirs both fetch it
// before their timing loop, so building it is never timed and both write the same data.
const Tree& Doc() {
  static const Tree doc = Document(1500);
  return doc;
}

void Ours(benchmark::State& state, bool indent) {
  const Tree& doc = Doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Options left as constructed give the compact form; two spaces match the indent of 2 that
    // Theirs passes to dump.
    support::json::Options options;
    if (indent) options.Indent = "  ";
    auto text = support::json::Marshal(doc, options);
    if (!text) state.SkipWithError(text.error().Message().c_str());
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  // Every iteration writes the same document, so the size of the last text times the iteration
  // count gives the total bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void Theirs(benchmark::State& state, bool indent) {
  const Tree& doc = Doc();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // In nlohmann::json an indent of -1 means compact output on a single line.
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
    // The writer is created and reserved inside the loop, so each iteration pays for its own
    // buffer; 16 << 20 is 16,777,216.
    w.Reserve(std::size_t{16} << 20);
    w.BeginObject().Key("openapi").String("3.1.0").Key("paths").BeginObject();
    for (int i = 0; i < 1500; ++i) {
      w.Key("/pets/" + std::to_string(i) + "/{id}").BeginObject();
      for (const char* method : {"get", "post", "delete"}) {
        w.Key(method).BeginObject();
        // The quotes and the UTF-8 dash are passed raw, which leaves any escaping to the writer as
        // part of the timed work.
        w.Key("summary").String("Does \"" + std::string(method) + "\" on pet " + std::to_string(i) + " \xe2\x80\x94 quickly");
        w.Key("parameters").BeginArray();
        for (int p = 0; p < 3; ++p) {
          w.BeginObject().Key("name").String("q").Key("required").Bool(p == 0).Key("default").Int(p * 10).EndObject();
        }
        w.EndArray().Key("properties").BeginObject();
        for (int p = 0; p < 6; ++p) {
          w.Key("field").BeginObject().Key("description").String("A \"pet\"\nwith <b>notes</b> & caf\xc3\xa9\tend");
          // The values vary with both loops: for i = 2 and p = 1, minimum is 0.5 + 0.002 = 0.502
          // and maximum is 2e21.
          w.Key("minimum").Double(0.5 * p + 1e-3 * i).Key("maximum").Double(1e21 * (p + 1)).EndObject();
        }
        // The first call closes "properties", the second the method's object.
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

// The capture name becomes part of the benchmark's name, here "Ours/compact"; the pairs in main
// must spell these names identically.
BENCHMARK_CAPTURE(Ours, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, indented, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Theirs, indented, true)->Unit(benchmark::kMillisecond);
BENCHMARK(OursStreaming)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  return bench::RunWithSummary(argc, argv,
                               {{"Ours/compact", "Theirs/compact"},
                                {"Ours/indented", "Theirs/indented"},
                                {"OursStreaming", "Theirs/compact"}});
}
