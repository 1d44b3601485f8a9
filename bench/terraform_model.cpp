// The Terraform provider model over the shared benchmark document (bench/document.h, its
// referencing form), given entities the way a generated overlay gives them: every schema that
// is the response of a path's POST and of its GET by id becomes an entity, with the POST as its
// create, the GET as its read and the DELETE as its delete operation.
//
// The AST is built for the target "terraform" as a validation-only run builds it, which ends
// with the provider step (every entity operation routed, the schemas assembled, one task per
// resource, and the symbols annotated), once from the document with entities and once from the
// same document without them; the step's cost is the difference. Printed:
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

// The referencing document, with the entities of a generated overlay when asked.
std::string WithEntities(int paths, bool entities) {
  bench::Tree doc = bench::ReferencingDocument(paths);
  for (int i = 0; entities && i < paths; ++i) {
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

const std::string& Text(int factor, bool entities) {
  static const std::string one = WithEntities(kBasePaths, true), four = WithEntities(kBasePaths * 4, true);
  static const std::string plainOne = WithEntities(kBasePaths, false), plainFour = WithEntities(kBasePaths * 4, false);
  if (entities) return factor == 1 ? one : four;
  return factor == 1 ? plainOne : plainFour;
}

// The best CPU time of building the AST for the target "terraform" (the provider step last),
// and the provider's resource count.
double BestBuild(const std::string& text, std::size_t* resources) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto doc = bench::LoadOrExit(text);
    auto g = gg::testing::NewBuildGenerator("terraform");
    generator::document::DocumentInfo info;
    info.Doc = doc;
    info.Schema = text;
    info.SchemaPath = "bench/openapi.json";
    const double start = bench::ProcessCpuSeconds();
    auto tree = gg::testing::BuildWith(generator::document::WithEmbedded(support::Context()), info, *g);
    best = std::min(best, bench::ProcessCpuSeconds() - start);
    if (!tree) {
      std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
      std::exit(1);
    }
    const auto* p = (*tree)->TerraformProvider.As<std::shared_ptr<ast::TerraformProvider>>();
    *resources = p && *p ? (*p)->ManagedResources.size() + (*p)->DataResources.size() : 0;
  }
  return best;
}

void Build1x(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(BestBuild(Text(1, true), &n));
}
BENCHMARK(Build1x)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {});
  if (status != 0) return status;
  std::size_t n1 = 0, n4 = 0, none = 0;
  const double ast1 = BestBuild(Text(1, false), &none), with1 = BestBuild(Text(1, true), &n1);
  const double ast4 = BestBuild(Text(4, false), &none), with4 = BestBuild(Text(4, true), &n4);
  const double tf1 = std::max(with1 - ast1, 0.0), tf4 = std::max(with4 - ast4, 0.0);
  std::printf("terraform: %zu resources in %.1f ms (ast %.1f ms); at 4x %zu resources in %.1f ms (ast %.1f ms)\n", n1,
              tf1 * 1e3, ast1 * 1e3, n4, tf4 * 1e3, ast4 * 1e3);
  std::printf("ratio terraform/ast-build: %.3f (target at most 0.5)\n", tf1 / ast1);
  const double perResource1 = tf1 / static_cast<double>(std::max<std::size_t>(n1, 1));
  const double perResource4 = tf4 / static_cast<double>(std::max<std::size_t>(n4, 1));
  std::printf("ratio terraform-4x/1x: %.3f (target at most 1.3)\n", perResource4 / perResource1);
  return 0;
}
