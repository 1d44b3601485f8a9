// The AST builder over the shared benchmark document (bench/document.h) and its referencing
// form, against loading (with validation) the same bytes, both measured in the same run.
//
// Each build runs on a freshly loaded document with a new generator set up for a target that
// supports every feature (the load and the set-up are not timed), in validation-only mode, as
// document validation builds the AST: `GenerateAST` from the document comments to the checks
// over the finished AST. Printed:
//   ratio ast/load: X                 the build against the load of the same bytes (target at
//                                     most 2.5), for the larger of the two forms
//   ratio ast-growth-4x/1x: Y         the build's cost per byte at four times the size against
//                                     that at the base size (target at most 1.3)
//   ratio export-growth-4x/1x: Z      `BuildPublicExports` with its ambient inference, per type,
//                                     over a finished AST of four times the types against the
//                                     base count (target at most 1.3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/public_exports.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/document/document.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

namespace {

namespace gg = generator::generate;

constexpr int kBasePaths = 300;

const std::string& Plain(int factor) {
  static const std::string one = bench::Document(kBasePaths).dump(2);
  static const std::string four = bench::Document(kBasePaths * 4).dump(2);
  return factor == 1 ? one : four;
}
const std::string& Referencing(int factor) {
  static const std::string one = bench::ReferencingDocument(kBasePaths).dump(2);
  static const std::string four = bench::ReferencingDocument(kBasePaths * 4).dump(2);
  return factor == 1 ? one : four;
}

// Builds the AST of the loaded document; exits when the build fails, which would make the
// figure meaningless.
std::size_t Build(const std::shared_ptr<openapi::openapi::OpenAPI>& doc, const std::string& text,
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
  return static_cast<std::size_t>((*tree)->Components->Len());
}

double BestBuild(const std::string& text, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto doc = bench::LoadOrExit(text);
    auto g = gg::testing::NewBuildGenerator("typescript");
    const double start = bench::ProcessCpuSeconds();
    benchmark::DoNotOptimize(Build(doc, text, g));
    best = std::min(best, bench::ProcessCpuSeconds() - start);
  }
  return best;
}

double BestLoad(const std::string& text) {
  return bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(bench::LoadOrExit(text)); }, 1);
}

void Build1x(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = bench::LoadOrExit(Referencing(1));
    auto g = gg::testing::NewBuildGenerator("typescript");
    state.ResumeTiming();
    benchmark::DoNotOptimize(Build(doc, Referencing(1), g));
    state.PauseTiming();
    doc.reset();
    g.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Build1x)->Unit(benchmark::kMillisecond);

void Load1x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::LoadOrExit(Referencing(1)));
}
BENCHMARK(Load1x)->Unit(benchmark::kMillisecond);

// A finished AST of `resources` exported resources, each a class with a list of items, a
// nested class, a union of two variants and a scalar, in ten groups, every type rendered in a
// bucket and a tenth of them in a model namespace.
std::shared_ptr<generator::ast::AST> ExportsTree(int resources) {
  namespace ast = generator::ast;
  auto arena = std::make_shared<ast::Arena>();
  auto tree = ast::NewAST(arena);
  tree->MainSDK = std::make_shared<ast::SDK>();
  tree->Components = std::make_shared<ast::ComponentsMap>();
  tree->BucketedTypes = std::make_shared<ast::BucketedTypesMap>();
  auto bucket = std::make_shared<ast::TypeDefsMap>();
  tree->BucketedTypes->Set("shared", bucket);
  ast::TypeDef* text = arena->New<ast::TypeDef>();
  text->Type = ast::datatypes::String;
  auto cls = [&](const std::string& name, ast::Fields fields, const std::string& type = "class") {
    ast::TypeDef* t = arena->New<ast::TypeDef>();
    t->Name = name;
    t->Type = ast::DataType(type);
    t->Scope = ast::scopes::Shared;
    t->ContextStack = std::make_shared<ast::ContextStack>();
    ast::Append(*t->ContextStack, ast::contexttypes::RefName, name);
    t->Fields = std::make_shared<ast::Fields>(std::move(fields));
    t->EnsureExtensions();
    tree->Components->Set(name, t);
    bucket->Set(name, ast::TypeDefs{t});
    return t;
  };
  auto field = [&](const std::string& name, ast::TypeDef* type) {
    ast::FieldDef* f = arena->New<ast::FieldDef>();
    f->Name = name;
    f->Type = type;
    return f;
  };
  for (int i = 0; i < resources; ++i) {
    const std::string n = std::to_string(i);
    ast::TypeDef* item = cls("Item" + n, {field("name", text)});
    ast::TypeDef* items = arena->New<ast::TypeDef>();
    items->Type = ast::datatypes::Array;
    items->ItemType = item;
    ast::TypeDef* detail = cls("Resource" + n + "Detail", {field("note", text), field("item", item)});
    ast::TypeDef* a = cls("Cat" + n + "Resource", {field("meow", text)});
    ast::TypeDef* b = cls("Dog" + n + "Resource", {field("bark", text)});
    ast::TypeDef* pet = cls("Pet" + n, {}, "union");
    pet->AssociatedTypes = std::make_shared<ast::TypeDefs>(ast::TypeDefs{a, b});
    ast::TypeDef* resource = cls("Resource" + n, {field("id", text), field("items", items), field("detail", detail),
                                                  field("pet", pet)});
    resource->Extensions->PublicExports.push_back(
        ast::PublicExport{"group" + std::to_string(i % 10), "Resource" + n, ""});
    if (i % 10 == 0) item->Extensions->ModelNamespace = "models" + n;
  }
  return tree;
}

double BestExports(int resources) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto tree = ExportsTree(resources);
    const double start = bench::ProcessCpuSeconds();
    auto exports = generator::ast::BuildPublicExports(support::Context(), tree.get());
    best = std::min(best, bench::ProcessCpuSeconds() - start);
    if (!exports) {
      std::fprintf(stderr, "no exports were built\n");
      std::exit(1);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {{"Build1x", "Load1x"}});
  if (status != 0) return status;
  double worst = 0, growth = 0;
  for (auto* form : {&Plain, &Referencing}) {
    double load = 1e9, build1 = 1e9, build4 = 1e9;
    for (int i = 0; i < 3; ++i) {
      load = std::min(load, BestLoad((*form)(1)));
      build1 = std::min(build1, BestBuild((*form)(1), 1));
      build4 = std::min(build4, BestBuild((*form)(4), 1));
    }
    const double perByte1 = build1 / static_cast<double>((*form)(1).size());
    const double perByte4 = build4 / static_cast<double>((*form)(4).size());
    std::printf("%s document: %.1f MB; load %.1f ms, ast %.1f ms; at 4x %.1f MB, ast %.1f ms\n",
                form == &Plain ? "plain" : "referencing", static_cast<double>((*form)(1).size()) / 1e6, load * 1e3,
                build1 * 1e3, static_cast<double>((*form)(4).size()) / 1e6, build4 * 1e3);
    worst = std::max(worst, build1 / load);
    growth = std::max(growth, perByte4 / perByte1);
  }
  std::printf("ratio ast/load: %.3f (target at most 2.5)\n", worst);
  std::printf("ratio ast-growth-4x/1x: %.3f (target at most 1.3)\n", growth);
  constexpr int kResources = 2000;
  const double exports1 = BestExports(kResources), exports4 = BestExports(kResources * 4);
  std::printf("exports: %d resources %.1f ms; at 4x %.1f ms\n", kResources, exports1 * 1e3, exports4 * 1e3);
  std::printf("ratio export-growth-4x/1x: %.3f (target at most 1.3)\n", (exports4 / 4) / exports1);
  return 0;
}
