// Test population: the workflows of a target's tests document turned into the AST's test
// groups (one `Test` per eligible workflow) and the full model of each workflow (`ArazzoWorkflow`:
// steps bound to SDK operations, inputs, outputs, server and security), which the target's
// templates render as SDK tests.
//
//   auto groups = PopulateTests(ctx, {.AST = tree, .DocInfo = info, .Subsystem = sub,
//                                     .Target = target, .InternalTestGroupName = "", .OutDir = out});
//
// Nothing here fails: every problem is logged as a warning through the context's warning logger
// and recorded in the test's `Incomplete` list. Groups come in name order, tests inside a group
// in document order. A workflow step leading back to a workflow already being expanded stops
// there with an incomplete message.
//
// Thread-safety: runs on the generator's task alone; mutates the AST (examples on operations).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/tests/operations.h"
#include "generator/internal/types/target.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::tests {

// The tests document as handed from its maintenance to population.
struct ArazzoDocumentInfo {
  std::string Location;
  std::shared_ptr<::openapi::arazzo::Arazzo> Doc;  // none
};

struct PopulateTestsOptions {
  std::shared_ptr<ast::AST> AST;
  std::shared_ptr<ArazzoDocumentInfo> DocInfo;  // none
  std::shared_ptr<subsystem::Subsystem> Subsystem;
  types::Target Target;
  std::string InternalTestGroupName;
  std::string OutDir;
};

// The mock server's default base URL and the default server text of a test.
inline constexpr std::string_view MockServerDefaultBaseURL = "http://localhost:18080";
inline constexpr std::string_view DefaultTestServer = "x-env: TEST_SERVER_URL; http://localhost:18080";

std::vector<std::shared_ptr<ast::TestGroup>> PopulateTests(const support::Context& ctx, const PopulateTestsOptions& opts);

struct WorkflowContext {
  ast::AST* AST = nullptr;
  const ::openapi::arazzo::Arazzo* Doc = nullptr;
  const ::openapi::arazzo::Workflow* Workflow = nullptr;
  bool TopLevel = false;
  const OperationIndex* Operations = nullptr;
  types::Target Target;
  std::string InternalTestGroupName;
  const subsystem::Subsystem* Subsystem = nullptr;
  bool Root = false;
  const ArazzoDocumentInfo* DocInfo = nullptr;
  // The workflows being expanded on the current path, outermost first.
  std::vector<std::string> Expanding;
};

struct WorkflowOutcome {
  std::string group;
  std::shared_ptr<ast::ArazzoWorkflow> model;  // none when the workflow is left out
  std::vector<std::string> incomplete;
};
WorkflowOutcome handleWorkflow(const support::Context& ctx, const WorkflowContext& wc);

struct StepContext {
  const WorkflowContext* Workflow = nullptr;
  std::int64_t StepIdx = 0;
  const ::openapi::arazzo::Step* Step = nullptr;
  const std::vector<support::reflect::AnyValue>* Steps = nullptr;  // the models so far
  ast::FieldDef* Inputs = nullptr;
};

struct StepOutcome {
  support::reflect::AnyValue step;  // a shared_ptr to an ArazzoOperationStep or ArazzoWorkflowStep; empty
  std::vector<std::string> incomplete;
};
StepOutcome handleStep(const support::Context& ctx, const StepContext& sc);

bool usingMockServer(const ast::ArazzoWorkflow* model);

// The deepest nesting of workflow steps expanded.
inline constexpr std::size_t MaxWorkflowDepth = 32;

}  // namespace generator::tests
