// libFuzzer target for the tests document: any YAML, placed as a target's tests document and
// loaded as the mock-server target loads it (`ManageArazzoDoc`, load only), turned into test
// groups over a fixed AST. Population never fails and never crashes; every test it makes
// is named after a workflow of the document and lands in a group in name order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "generator/internal/ast/ast.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/document.h"
#include "generator/internal/tests/population.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/fs/fs.h"

namespace {

// Builds one integer field, one class around it and one operation that uses both, fresh on every
// call, so nothing that loading or population changes in the tree reaches the next input.
std::shared_ptr<generator::ast::AST> fixedTree() {
  namespace ast = generator::ast;
  // Field and type nodes are raw pointers from this arena and stay valid only while it lives; the
  // local handle ends with this function.
  auto arena = std::make_shared<ast::Arena>();
  auto tree = ast::NewAST(arena);
  tree->MainSDK = std::make_shared<ast::SDK>();
  auto* id = arena->New<ast::FieldDef>();
  id->Name = id->OriginalName = "id";
  id->Type = arena->New<ast::TypeDef>();
  id->Type->Type = ast::DataType("integer");
  auto* pet = arena->New<ast::TypeDef>();
  pet->Type = ast::DataType("class");
  pet->Name = "Pet";
  pet->Fields = std::make_shared<ast::Fields>(ast::Fields{id});
  auto* body = arena->New<ast::FieldDef>();
  body->Name = "body";
  body->Type = pet;
  ast::Operation op;
  op.ID = op.OriginalID = "getPet";
  op.Request = std::make_shared<ast::Request>();
  op.Request->RequestBody = body;
  op.Request->MatchedContentTypes = {"application/json"};
  op.Request->Params = std::make_shared<ast::RequestParams>();
  ast::Param p;
  p.Field = id;
  // The path parameter and the class share the same field node, just as request and response share
  // `body`; a change made through one shows in the other.
  op.Request->Params->PathParams.push_back(p);
  ast::SubResponse ok;
  ok.Code = {"200"};
  ast::ResponseBodyContent json;
  json.ContentType = "application/json";
  json.Content = body;
  ok.Content.push_back(json);
  op.Response.Responses.push_back(ok);
  // The list takes a copy of `op`, so its direct members have to be filled in before this line.
  tree->MainSDK->Operations = {op};
  return tree;
}

}  // namespace

// Files, config and tree are all rebuilt here because libFuzzer calls this repeatedly in one
// process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace tests = generator::tests;
  openapi::arazzo::RegisterTypes();
  support::Context ctx;
  auto mem = support::fs::NewMemFS();
  // The directory has to sit under the `OutDir` given to the loader below. An error here is a
  // broken setup rather than a rejected input, hence the trap.
  if (mem->MkdirAll("/t/.vantorel") ||
      mem->WriteFile("/t/.vantorel/tests.arazzo.yaml", std::string_view(reinterpret_cast<const char*>(data), size)))
    __builtin_trap();
  auto cfg = std::make_shared<generator::configuration::Config>();
  cfg->Generation.Tests.GenerateTests = true;
  auto tree = fixedTree();
  auto loaded = tests::ManageArazzoDoc(ctx, tests::ManageArazzoDocOptions{.OutDir = "/t", .OpenAPIDocPath = "openapi.yaml",
                                                                         .AST = tree, .FileSystem = mem.get(),
                                                                         .LockFile = nullptr, .IsInternalTestSpec = false,
                                                                         .LoadOnly = true, .Config = cfg});
  if (!loaded) return 0;
  if (!*loaded || !(*loaded)->Doc) __builtin_trap();  // a file that parses is always handed over
  auto sub = std::make_shared<generator::subsystem::Subsystem>();
  // Population reads the same config object that the loader was given, not a second one.
  sub->Config = cfg;
  sub->Features = std::make_shared<generator::generate::testing::AllFeatures>();
  auto groups = tests::PopulateTests(
      ctx, tests::PopulateTestsOptions{.AST = tree, .DocInfo = *loaded, .Subsystem = sub,
                                       .Target = {.Target = "go", .Template = "go", .Maturity = {}},
                                       .InternalTestGroupName = "", .OutDir = ""});
  std::string previous;
  for (const auto& g : groups) {
    // Names must strictly increase, so "a" then "b" passes while "b" then "a", or "a" twice,
    // traps. The empty check lets the first group through.
    if (!previous.empty() && g->Name <= previous) __builtin_trap();
    previous = g->Name;
    for (const auto& t : g->Tests)
      if (!openapi::arazzo::Find((*loaded)->Doc->Workflows, t->Name)) __builtin_trap();
  }
  return 0;
}
