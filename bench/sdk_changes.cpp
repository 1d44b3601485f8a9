// The SDK change report over the shared benchmark document (bench/document.h) and a copy with
// 5% of its operations changed, against building the two ASTs, both measured in the same run.
//
// Each AST is built as the report builds it: a freshly loaded document, a new generator set up
// for a target that supports every feature (the load and the set-up are not timed), in
// validation-only mode. The report is `DiffASTs` plus rendering it (Markdown full and compact,
// the HTML page). The changed copy has one operation in twenty edited, in turn: removed, a
// query parameter made required, a property added to its success body, a property of its
// success body changed from integer to string. Printed:
//   ratio diff/build: X      the report against building both ASTs (target at most 0.25)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/document/document.h"
#include "generator/pkg/changes/changes.h"
#include "generator/pkg/changes/render.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

namespace {

namespace gg = generator::generate;
namespace changes = generator::changes;

constexpr int kPaths = 300;  // 900 operations
constexpr int kEvery = 20;   // 5% of them changed

// The copy of the document with every twentieth operation edited; `edited` counts them.
bench::Tree Changed(bench::Tree doc, int& edited) {
  int n = 0;
  edited = 0;
  for (auto& [path, item] : doc["paths"].items()) {
    std::vector<std::string> removed;
    for (auto& [method, op] : item.items()) {
      if (n++ % kEvery != 0) continue;
      ++edited;
      auto& body = op["responses"]["200"]["content"]["application/json"]["schema"];
      switch ((n / kEvery) % 4) {
        case 0:
          removed.push_back(method);
          break;
        case 1:
          op["parameters"][1]["required"] = true;
          break;
        case 2:
          body["properties"]["added"] = {{"type", "string"}};
          break;
        default:
          body["properties"]["field_1"] = {{"type", "string"}};
          break;
      }
    }
    for (const std::string& m : removed) item.erase(m);
  }
  return doc;
}

struct Texts {
  std::string old, next;
  int edited = 0;
};
const Texts& Documents() {
  static const Texts t = [] {
    Texts out;
    bench::Tree doc = bench::Document(kPaths);
    out.old = doc.dump(2);
    out.next = Changed(std::move(doc), out.edited).dump(2);
    return out;
  }();
  return t;
}

// A side's AST with the generator that built it (the Subsystem the renderers read), both kept
// alive for as long as the AST is held.
struct Built {
  std::shared_ptr<gg::Generator> g;
  std::shared_ptr<const generator::ast::AST> tree;
  std::shared_ptr<generator::subsystem::Subsystem> sub;
};

// Builds the AST of the loaded document; exits when the build fails, which would make the
// figure meaningless.
Built Build(const std::shared_ptr<openapi::openapi::OpenAPI>& doc, const std::string& text,
            const std::shared_ptr<gg::Generator>& g) {
  generator::document::DocumentInfo info;
  info.Doc = doc;
  info.Schema = text;
  info.SchemaPath = "bench/openapi.json";
  auto tree = gg::testing::BuildWith(generator::document::WithEmbedded(support::Context()), info, *g);
  if (!tree) {
    std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
    std::exit(1);
  }
  return Built{g, *tree, std::shared_ptr<generator::subsystem::Subsystem>(g, g->GetSubsystem())};
}

// Both ASTs, with the CPU time their builds took.
std::pair<Built, Built> BuildBoth(double& seconds) {
  auto oldDoc = bench::LoadOrExit(Documents().old);
  auto newDoc = bench::LoadOrExit(Documents().next);
  auto oldGen = gg::testing::NewBuildGenerator("typescript");
  auto newGen = gg::testing::NewBuildGenerator("typescript");
  const double start = bench::ProcessCpuSeconds();
  Built a = Build(oldDoc, Documents().old, oldGen);
  Built b = Build(newDoc, Documents().next, newGen);
  seconds = bench::ProcessCpuSeconds() - start;
  return {std::move(a), std::move(b)};
}

std::size_t Report(const Built& a, const Built& b) {
  changes::DiffResult r = changes::DiffASTs(a.tree, b.tree, a.sub, b.sub);
  return changes::ToMarkdown(r, "full").size() + changes::ToMarkdown(r, "compact").size() + changes::ToHTML(r).size();
}

// The operations the report names (an operation with two tags sits in two sub-SDKs, so it is
// named under both).
std::set<std::string> Named(const Built& a, const Built& b) {
  std::set<std::string> out;
  for (const auto& d : changes::DiffASTs(a.tree, b.tree, a.sub, b.sub).Diffs) out.insert(d.MethodParts.back());
  return out;
}

void BuildTwoASTs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto oldDoc = bench::LoadOrExit(Documents().old);
    auto newDoc = bench::LoadOrExit(Documents().next);
    auto oldGen = gg::testing::NewBuildGenerator("typescript");
    auto newGen = gg::testing::NewBuildGenerator("typescript");
    state.ResumeTiming();
    Built a = Build(oldDoc, Documents().old, oldGen);
    Built b = Build(newDoc, Documents().next, newGen);
    benchmark::DoNotOptimize(a.tree.get());
    benchmark::DoNotOptimize(b.tree.get());
    state.PauseTiming();
    a = {};
    b = {};
    oldGen.reset();
    newGen.reset();
    oldDoc.reset();
    newDoc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BuildTwoASTs)->Unit(benchmark::kMillisecond);

void DiffAndRender(benchmark::State& state) {
  double unused = 0;
  auto [a, b] = BuildBoth(unused);
  for (auto _ : state) benchmark::DoNotOptimize(Report(a, b));
}
BENCHMARK(DiffAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {{"DiffAndRender", "BuildTwoASTs"}});
  if (status != 0) return status;
  double build = 1e9, diff = 1e9;
  std::size_t named = 0;
  for (int i = 0; i < 3; ++i) {
    double seconds = 0;
    auto [a, b] = BuildBoth(seconds);
    build = std::min(build, seconds);
    diff = std::min(diff, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(Report(a, b)); }, 3));
    named = Named(a, b).size();
  }
  // The report names every edited operation and no other.
  if (named != static_cast<std::size_t>(Documents().edited)) {
    std::fprintf(stderr, "the report names %zu operations for %d edited ones\n", named, Documents().edited);
    return 1;
  }
  std::printf("documents: %.1f MB and %.1f MB, %d operations edited; build both %.1f ms, diff and render %.1f ms\n",
              static_cast<double>(Documents().old.size()) / 1e6, static_cast<double>(Documents().next.size()) / 1e6,
              Documents().edited, build * 1e3, diff * 1e3);
  std::printf("ratio diff/build: %.3f (target at most 0.25)\n", diff / build);
  return 0;
}
