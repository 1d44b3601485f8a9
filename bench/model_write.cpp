// Editing and writing a loaded ~10 MB OpenAPI-like document (the document of bench_model_load):
// load it into the model layer's test models, edit it (a value in every operation, an `x-` key
// on every path item, one list element removed in every tenth operation) and write it back as
// YAML with `Marshal` (which syncs the edits first), against the tree parse of the same bytes.
//
// Printed: `edit_write_vs_parse` (the whole pipeline against the parse alone, both timed in this
// run; target at most 4), `bytes` (the sizes of the document read and of the text written), and
// for writing from the source through the model layer (`Marshal` of a loaded document, its sync
// of the models into the tree included): `ratio write-unedited/parse` (target at most 0.3:
// copying is cheaper than emitting, and a sync finds the unedited models without writing them)
// and `ratio write-one-edit/write-unedited` (one summary set; target at most 1.5); the same for
// the tree's own write against its parse on the lines marked "tree:".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "bench/api_yaml.h"
#include "bench/summary.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "openapi/marshaller/writer.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;

// About 10 MB: the parse benchmark's document (bench/api_yaml.h), scaled.
const std::string& Document() { return bench::ModelDocument(); }

void Edit(tm::Document& doc) {
  int operations = 0;
  doc.Paths->All()([&](const std::string&, const std::shared_ptr<tm::PathItem>& item) {
    if (!item) return true;
    if (!item->Extensions) item->Extensions = std::make_shared<openapi::extensions::Extensions>();
    auto marker = std::make_shared<support::yaml::Node>();
    marker->Kind = support::yaml::Kind::Scalar;
    marker->Tag = "!!str";
    marker->Value = "edited";
    item->Extensions->Set("x-edited", std::move(marker));
    for (const auto& op : {item->Get, item->Post, item->Delete}) {
      if (!op) continue;
      op->Summary = "Edited " + std::to_string(operations);
      if (operations % 10 == 0 && !op->Parameters.empty()) op->Parameters.pop_back();
      ++operations;
    }
    return true;
  });
}

// Load, edit, write: gives the size of the text written.
std::size_t EditAndWrite() {
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), Document(), rf::AnyRef::Of(doc));
  if (!found || !found->empty()) std::abort();
  Edit(doc);
  std::ostringstream out;
  if (m::Marshal(support::Context(), rf::AnyRef::Of(doc), out)) std::abort();
  return out.view().size();
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(Document()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_EditWrite(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EditAndWrite());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_EditWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  tm::Register();
  Document();
  const std::size_t written = EditAndWrite();
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  double parse = 1e9, pipeline = 1e9;
  for (int i = 0; i < 5; ++i) {
    parse = std::min(parse, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }, 1));
    pipeline = std::min(pipeline, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(EditAndWrite()); }, 1));
  }
  // Where the pipeline's time goes: loading, editing, syncing the edits, writing (an unedited
  // sync and the emitter), releasing the models and the tree.
  double load = 1e9, edit = 1e9, sync = 1e9, write = 1e9, release = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto doc = std::make_unique<tm::Document>();
    load = std::min(load, bench::BestCpuSeconds([&] {
      if (!m::UnmarshalBytes(support::Context(), Document(), rf::AnyRef::Of(*doc))) std::abort();
    }, 1));
    edit = std::min(edit, bench::BestCpuSeconds([&] { Edit(*doc); }, 1));
    sync = std::min(sync, bench::BestCpuSeconds([&] {
      if (!m::Sync(support::Context(), rf::AnyRef::Of(*doc))) std::abort();
    }, 1));
    write = std::min(write, bench::BestCpuSeconds([&] {
      std::ostringstream out;
      if (m::Marshal(support::Context(), rf::AnyRef::Of(*doc), out)) std::abort();
    }, 1));
    release = std::min(release, bench::BestCpuSeconds([&] { doc.reset(); }, 1));
  }
  std::printf("of the pipeline: load %.1f ms, edit %.1f ms, sync %.1f ms, write %.1f ms, release %.1f ms\n",
              load * 1e3, edit * 1e3, sync * 1e3, write * 1e3, release * 1e3);
  std::printf("document: %.1f MB; parse %.1f ms, load + edit + write %.1f ms\n",
              static_cast<double>(Document().size()) / 1e6, parse * 1e3, pipeline * 1e3);
  std::printf("edit_write_vs_parse: %.2f (target at most 4)\n", pipeline / parse);
  // Writing back from the source: a loaded document unedited (its text copied), and with one
  // value edited (only that value's line written anew). Both include the model's sync.
  {
    tm::Document doc;
    if (!m::UnmarshalBytes(support::Context(), Document(), rf::AnyRef::Of(doc))) std::abort();
    auto write = [&] {
      std::ostringstream out;
      if (m::Marshal(support::Context(), rf::AnyRef::Of(doc), out)) std::abort();
      return out.str();
    };
    if (write() != Document()) {
      std::fprintf(stderr, "model_write: the unedited document is not written byte for byte\n");
      return 1;
    }
    double unedited = 1e9;
    for (int i = 0; i < 5; ++i) unedited = std::min(unedited, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(write()); }, 1));
    bool edited = false;
    doc.Paths->All()([&](const std::string&, const std::shared_ptr<tm::PathItem>& item) {
      if (!item || !item->Get) return true;
      item->Get->Summary = "One edited summary";
      edited = true;
      return false;
    });
    const std::string once = write();
    std::size_t changed = 0;  // lines of the source not found at their place in the output
    {
      std::istringstream a(Document()), b(once);
      std::string la, lb;
      while (std::getline(a, la) && std::getline(b, lb)) changed += la != lb;
    }
    double one = 1e9;
    for (int i = 0; i < 5; ++i) one = std::min(one, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(write()); }, 1));
    std::printf("model: marshal from the source (sync included): unedited %.1f ms, one edit %.1f ms (%s, %zu lines differ)\n",
                unedited * 1e3, one * 1e3, edited ? "a summary set" : "no operation found", changed);
    std::printf("ratio write-unedited/parse: %.3f (target at most 0.3)\n", unedited / parse);
    std::printf("ratio write-one-edit/write-unedited: %.3f (target at most 1.5)\n", one / unedited);
  }
  // The write itself, on the parsed tree: unedited (the source copied once the tree is found
  // unedited) and with one value changed (the other lines copied, that line emitted).
  {
    auto tree = support::yaml::Parse(Document());
    if (!tree) std::abort();
    auto emit = [&] {
      auto text = support::yaml::Emit(**tree);
      if (!text) std::abort();
      return std::move(*text);
    };
    if (emit() != Document()) {
      std::fprintf(stderr, "model_write: the unedited tree is not written byte for byte\n");
      return 1;
    }
    double unedited = 1e9, one = 1e9;
    for (int i = 0; i < 5; ++i) unedited = std::min(unedited, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(emit()); }, 1));
    // One scalar deep in the document: the last value of the last top-level entry's mapping.
    // One text deep in the document: down the middle entry of each collection.
    support::yaml::Node* n = nullptr;
    for (support::yaml::Node* at = (*tree)->Content[0].get(); at && !n;) {
      if (at->Kind == support::yaml::Kind::Scalar) n = at;
      else if (at->Kind == support::yaml::Kind::Mapping && at->Content.size() >= 2) at = at->Content[at->Content.size() / 4 * 2 + 1].get();
      else if (at->Kind == support::yaml::Kind::Sequence && !at->Content.empty()) at = at->Content[at->Content.size() / 2].get();
      else break;
    }
    if (!n) {
      std::fprintf(stderr, "model_write: no scalar to edit\n");
      return 1;
    }
    n->Value += " (edited)";
    const std::string edited = emit();
    if (edited.size() != Document().size() + 9) std::fprintf(stderr, "model_write: the edit changed more than its value\n");
    for (int i = 0; i < 5; ++i) one = std::min(one, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(emit()); }, 1));
    std::printf("tree: write unedited %.1f ms, with one edit %.1f ms, parse %.1f ms\n", unedited * 1e3, one * 1e3, parse * 1e3);
    std::printf("tree: ratio write-unedited/parse: %.3f, write-one-edit/write-unedited: %.3f\n", unedited / parse,
                one / unedited);
  }
  std::printf("bytes: read %zu, written %zu\n", Document().size(), written);
  return bench::RunWithSummary(argc, argv, {{"BM_EditWrite", "BM_Parse"}});
}
