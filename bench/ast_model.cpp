// The AST model's dump and walk, over the AST of the shared benchmark document built in code
// (bench/document.h): one class per path's schema (a component), and per operation a request
// wrapper with three parameters, a response wrapper and its body field.
//
// Prints two summary lines:
//   ratio dump/emit: X            the YAML dump of the AST over emitting the node tree it made
//   ratio walk-growth-4x/1x: Y    the walk's time per visited node at four times the paths
//                                 over the base size
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/document.h"
#include "bench/summary.h"
#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/walk.h"
#include "support/yaml/yaml.h"

namespace {
namespace ast = generator::ast;

// The large tree uses four times this, 6000 paths.
constexpr int kBasePaths = 1500;

// The arena owns the type, so the pointer must not be deleted and is good only as long as the
// arena. Property and parameter types pass an empty name and scope.
ast::TypeDef* NewType(ast::Arena& arena, const std::string& dataType, std::string name, const char* scope) {
  auto* t = arena.New<ast::TypeDef>();
  t->Type = ast::DataType(dataType);
  t->Name = std::move(name);
  t->Scope = ast::Scope(scope);
  return t;
}

ast::FieldDef* NewField(ast::Arena& arena, std::string name, ast::TypeDef* type, bool optional) {
  auto* f = arena.New<ast::FieldDef>();
  // `name` is moved from here, so the lines below read `f->Name` instead.
  f->Name = std::move(name);
  f->OriginalName = f->Name;
  f->Type = type;
  f->Optional = optional;
  f->Annotations = std::make_shared<ast::Annotations>();
  f->Annotations->push_back(ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = false, .FieldName = f->Name}));
  return f;
}

// Each path gives one component class, built from its GET response, and then one operation per
// method whose response refers back to that class. The arena is handed to the AST first, and every
// type and field is allocated from it.
std::shared_ptr<ast::AST> Build(const bench::Tree& doc) {
  auto arena = std::make_shared<ast::Arena>();
  auto tree = ast::NewAST(arena);
  tree->Components = std::make_shared<ast::ComponentsMap>();
  auto sdk = std::make_shared<ast::SDK>();
  sdk->Type = NewType(*arena, "class", "BenchAPI", "sdk");
  sdk->Type->ContextStack = std::make_shared<ast::ContextStack>();
  tree->MainSDK = sdk;
  int index = 0;
  for (const auto& [path, item] : doc["paths"].items()) {
    // Read without checks, so each path must have a GET with a 200 JSON response that has a
    // schema.
    const auto& schema = item["get"]["responses"]["200"]["content"]["application/json"]["schema"];
    // The running index keeps the names distinct: Pet0, Pet1 and so on.
    ast::TypeDef* pet = NewType(*arena, "class", "Pet" + std::to_string(index++), "shared");
    pet->ContextStack = std::make_shared<ast::ContextStack>();
    ast::AppendRefType(*pet->ContextStack, "schemas");
    pet->Fields = std::make_shared<ast::Fields>();
    for (const auto& [name, prop] : schema["properties"].items()) {
      // Only `field_0` and `field_2` are required; every other property is optional.
      pet->Fields->push_back(NewField(*arena, name, NewType(*arena, prop["type"].get<std::string>(), "", ""),
                                      name != "field_0" && name != "field_2"));
    }
    pet->Comments = std::make_shared<ast::Comment>();
    pet->Comments->Description = schema["description"].get<std::string>();
    pet->IsComponent = true;
    // Registered only after name, scope and context stack are set. `value()` throws if no ID can
    // be made, which ends the benchmark.
    tree->Components->Set(pet->GetRegistrationID().value(), pet);
    std::vector<ast::Operation> ops;
    for (const auto& [method, op] : item.items()) {
      ast::Operation o;
      o.ID = op["operationId"].get<std::string>();
      o.OriginalID = o.ID;
      o.Path = path;
      o.Method = method;
      o.Extensions = std::make_shared<ast::OperationExtensions>();
      o.Comments = std::make_shared<ast::Comment>();
      o.Comments->Summary = op["summary"].get<std::string>();
      ast::TypeDef* req = NewType(*arena, "class", o.ID + "Request", "operations");
      req->ContextStack = std::make_shared<ast::ContextStack>();
      ast::AppendOperation(*req->ContextStack, o.ID);
      req->Fields = std::make_shared<ast::Fields>();
      o.Request = std::make_shared<ast::Request>();
      o.Request->Params = std::make_shared<ast::RequestParams>();
      for (const auto& p : op["parameters"]) {
        auto* f = NewField(*arena, p["name"].get<std::string>(), NewType(*arena, "integer", "", ""), !p["required"].get<bool>());
        // One field object is shared by the request class and a parameter list, so changing it
        // through one shows in the other. Any location other than "path" goes to the query list.
        req->Fields->push_back(f);
        (p["in"] == "path" ? o.Request->Params->PathParams : o.Request->Params->QueryParams).push_back(ast::Param{f, nullptr, false, false});
      }
      o.Request->Field = NewField(*arena, "request", req, false);
      ast::TypeDef* resp = NewType(*arena, "class", o.ID + "Response", "operations");
      resp->ContextStack = std::make_shared<ast::ContextStack>();
      ast::AppendOperation(*resp->ContextStack, o.ID);
      // Points at the component itself, not a copy, so the class is reachable from the components
      // and from each operation of its path.
      ast::FieldDef* body = NewField(*arena, "pet", pet, true);
      resp->Fields = std::make_shared<ast::Fields>(ast::Fields{body});
      o.Response.Type = resp;
      // The 200 entry reuses the field held by the response class; the 404 entry below has no
      // content.
      o.Response.Responses.push_back(ast::SubResponse{{"200"}, false, {ast::ResponseBodyContent{"json", "application/json", body}}, false});
      o.Response.Responses.push_back(ast::SubResponse{{"404"}, false, {}, true});
      ops.push_back(std::move(o));
    }
    // Added once per path, after all its methods are collected.
    sdk->AddOperations(ops);
  }
  return tree;
}

// Built on the first call and kept until exit, so every benchmark and summary figure sees the same
// tree.
const std::shared_ptr<ast::AST>& Base() {
  static const auto tree = Build(bench::Document(kBasePaths));
  return tree;
}
const std::shared_ptr<ast::AST>& Large() {
  static const auto tree = Build(bench::Document(4 * kBasePaths));
  return tree;
}

// Returning an empty error lets the walk go on. The count is the divisor for the per-node times in
// `main`.
std::size_t WalkOnce(ast::AST& tree) {
  std::size_t nodes = 0;
  auto err = ast::Walk(tree, [&](ast::Node, const ast::Ancestors&, ast::AST&) {
    ++nodes;
    return support::Error();
  });
  // A walk that stopped early would give a partial count and a meaningless time, so the run ends
  // instead.
  if (err) std::abort();
  return nodes;
}

void BM_Dump(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Base()->MarshalYAML());
}
void BM_EmitDump(benchmark::State& state) {
  // The node tree is made once, outside the loop, so that only emitting it is timed.
  auto node = Base()->MarshalYAML().value();
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Emit(*node));
}
void BM_Walk1x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WalkOnce(*Base()));
}
void BM_Walk4x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WalkOnce(*Large()));
}
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk1x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk4x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both trees are built right after this, before any timing; otherwise the first timed call would
  // include the construction.
  bench::KeepFreedMemory();
  (void)Base();
  (void)Large();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The emit measurement works on this one tree, while the dump measurement makes a new one each
  // time.
  auto node = Base()->MarshalYAML().value();
  const double dump = bench::BestCpuSeconds([] { benchmark::DoNotOptimize(Base()->MarshalYAML()); });
  const double emit = bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Emit(*node)); });
  // Counted once, outside the timed calls; the trees do not change, so the counts hold for the
  // walks timed below.
  const std::size_t n1 = WalkOnce(*Base()), n4 = WalkOnce(*Large());
  const double w1 = bench::BestCpuSeconds([] { benchmark::DoNotOptimize(WalkOnce(*Base())); });
  const double w4 = bench::BestCpuSeconds([] { benchmark::DoNotOptimize(WalkOnce(*Large())); });
  std::printf("nodes walked: %zu (1x), %zu (4x)\n", n1, n4);
  std::printf("ratio dump/emit: %.2f\n", dump / emit);
  // Dividing by nodes makes a linear walk come out near 1. With 10 ms for 100,000 nodes and 44 ms
  // for 400,000, the cost goes from 100 to 110 ns a node, printed as 1.10.
  std::printf("ratio walk-growth-4x/1x: %.2f\n", (w4 / static_cast<double>(n4)) / (w1 / static_cast<double>(n1)));
  return 0;
}
