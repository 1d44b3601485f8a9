// The Terraform provider model over the shared benchmark document (bench/document.h, its
// referencing form), given entities the way a generated overlay gives them: every schema that
// is the response of a path's POST and of its GET by id becomes an entity, with the POST as its
// create, the GET as its read and the DELETE as its delete operation.
//
// The AST is built for the target "terraform" as a validation-only run builds it, which ends
// with the provider step; the provider is then built once more over the finished AST and timed
// alone (every entity operation routed, the schemas assembled, one task per resource, and the
// symbols annotated). The AST's own cost is the build's less that figure. Printed:
//   ratio terraform/ast-build: X   the provider against building the AST it reads (target at
//                                  most 0.5)
//   ratio terraform-4x/1x: Y       the provider's cost per resource at four times the entities
//                                  against the base count (target at most 1.3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/document/document.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "support/context.h"

namespace {

namespace gg = generator::generate;
namespace ast = generator::ast;

constexpr int kBasePaths = 150;

// The referencing document with the entities of a generated overlay.
std::string WithEntities(int paths) {
  bench::Tree doc = bench::ReferencingDocument(paths);
  for (int i = 0; i < paths; ++i) {
    const std::string n = std::to_string(i);
    const std::string entity = "Pet" + n;
    doc["components"]["schemas"][entity]["x-vantorel-entity"] = entity;
    auto& item = doc["paths"]["/pets/" + n + "/{id}"];
    item["post"]["x-vantorel-entity-operation"] = entity + "#create";
    item["get"]["x-vantorel-entity-operation"] = entity + "#read";
    item["delete"]["x-vantorel-entity-operation"] = entity + "#delete";
  }
  return doc.dump(2);
}

const std::string& Text(int factor) {
  static const std::string one = WithEntities(kBasePaths);
  static const std::string four = WithEntities(kBasePaths * 4);
  return factor == 1 ? one : four;
}

std::shared_ptr<ast::AST> BuildAST(const std::string& text, double* seconds) {
  auto doc = bench::LoadOrExit(text);
  auto g = gg::testing::NewBuildGenerator("terraform");
  generator::document::DocumentInfo info;
  info.Doc = doc;
  info.Schema = text;
  info.SchemaPath = "bench/openapi.json";
  const double start = bench::ProcessCpuSeconds();
  auto tree = gg::testing::BuildWith(generator::document::WithEmbedded(support::Context()), info, *g);
  if (seconds) *seconds = bench::ProcessCpuSeconds() - start;
  if (!tree) {
    std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
    std::exit(1);
  }
  return *tree;
}

double BestProvider(int factor, double* astSeconds, std::size_t* resources) {
  double best = 1e9, bestAST = 1e9;
  for (int i = 0; i < 3; ++i) {
    double astTime = 0;
    auto tree = BuildAST(Text(factor), &astTime);
    const double start = bench::ProcessCpuSeconds();
    auto provider = ast::BuildTerraformProvider(support::Context(), *tree, {});
    const double step = bench::ProcessCpuSeconds() - start;
    best = std::min(best, step);
    bestAST = std::min(bestAST, astTime - step);
    if (!provider) {
      std::fprintf(stderr, "provider failed: %s\n", provider.error().Message().c_str());
      std::exit(1);
    }
    *resources = (*provider)->ManagedResources.size() + (*provider)->DataResources.size();
  }
  if (astSeconds) *astSeconds = bestAST;
  return best;
}

void Provider1x(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = BuildAST(Text(1), nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ast::BuildTerraformProvider(support::Context(), *tree, {}));
  }
}
BENCHMARK(Provider1x)->Unit(benchmark::kMillisecond);

void AST1x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildAST(Text(1), nullptr));
}
BENCHMARK(AST1x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {});
  if (status != 0) return status;
  double ast1 = 0, ast4 = 0;
  std::size_t n1 = 0, n4 = 0;
  const double tf1 = BestProvider(1, &ast1, &n1);
  const double tf4 = BestProvider(4, &ast4, &n4);
  std::printf("terraform: %zu resources in %.1f ms (ast %.1f ms); at 4x %zu resources in %.1f ms (ast %.1f ms)\n", n1,
              tf1 * 1e3, ast1 * 1e3, n4, tf4 * 1e3, ast4 * 1e3);
  std::printf("ratio terraform/ast-build: %.3f (target at most 0.5)\n", tf1 / ast1);
  const double perResource1 = tf1 / static_cast<double>(std::max<std::size_t>(n1, 1));
  const double perResource4 = tf4 / static_cast<double>(std::max<std::size_t>(n4, 1));
  std::printf("ratio terraform-4x/1x: %.3f (target at most 1.3)\n", perResource4 / perResource1);
  return 0;
}
