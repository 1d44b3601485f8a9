/*
 * Runs both parameter handlers and the merge they share against one small Arazzo document and a
 * hand-built operation getPet. The fixture joins the two sides: parameters in the document use
 * names such as petId and X-Trace, which must find the fields PetID and XTrace. The tests compare
 * complete message lists, so both wording and order are fixed, and then look up the examples left
 * on the AST by workflow id and step index. Handlers called twice on one fixture see the examples
 * left by the earlier call.
 */
#include "generator/internal/tests/parameters.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/test_targets.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace parameters_test {

namespace rf = support::reflect;
using testutil::Capture;

// Step s0 mixes an override (limit), an unhandled location (cookie), an unknown name and a missing
// location. Step s1 supplies only a header through an expression, leaving the rest to the workflow
// level. Step s2 runs the nested workflow. The text is indented as list items for LoadWorkflows,
// so its leading spaces matter.
const std::string kDoc = R"(  - workflowId: w
    inputs:
      type: object
      properties:
        trace: {type: string, examples: [abc]}
    parameters:
      - {name: limit, in: query, value: 10}
      - {name: petId, in: path, value: 1}
    steps:
      - stepId: s0
        operationId: getPet
        parameters:
          - {name: limit, in: query, value: 20}
          - {name: c, in: cookie, value: x}
          - {name: nope, in: query, value: 1}
          - {name: noin, value: 1}
      - stepId: s1
        operationId: getPet
        parameters:
          - {name: X-Trace, in: header, value: $inputs.trace}
      - stepId: s2
        workflowId: nested
        parameters:
          - {name: id, value: 7}
          - {name: other, value: 1}
  - workflowId: nested
    steps:
      - stepId: n
        operationId: getPet
)";

// Each test builds its own fixture, because the handlers write examples into the operation and the
// input types.
struct Fixture {
  // Owns the arena that the handlers receive as a raw pointer, so it has to live as long as the
  // fields made from it.
  ast::testing::Builder b;
  std::shared_ptr<::openapi::arazzo::Arazzo> doc = testutil::LoadWorkflows(kDoc);
  ast::Operation op;
  // Stays empty: no expression in these tests refers to an earlier step's model.
  std::vector<rf::AnyValue> steps;
  ast::FieldDef* inputs = nullptr;

  Fixture() {
    op.ID = "getPet";
    op.Request = std::make_shared<ast::Request>();
    op.Request->Params = std::make_shared<ast::RequestParams>();
    // Field name and document name are given separately so that matching by the wrong one shows up
    // as a failure.
    auto param = [&](const std::string& name, const std::string& original, bool optional) {
      ast::Param p;
      p.Field = b.Field(name, b.Type("string"), optional);
      p.Field->OriginalName = original;
      return p;
    };
    // PetID and XTrace are required and Limit is optional. A step that gives only petId is
    // therefore reported for XTrace but would not be for a missing Limit.
    op.Request->Params->PathParams.push_back(param("PetID", "petId", false));
    op.Request->Params->QueryParams.push_back(param("Limit", "limit", true));
    op.Request->Params->HeaderParams.push_back(param("XTrace", "X-Trace", false));
    // The inputs holder of the workflow (a test of its own here, so it is unused for values).
    inputs = b.Field("Inputs", b.Class("w_inputs", {b.Field("trace", nullptr)}));
  }
  const ::openapi::arazzo::Workflow& W() const { return *doc->Workflows[0]; }
  const ::openapi::arazzo::Step& Step(std::size_t i) const { return *doc->Workflows[0]->Steps[i]; }
};

std::string ExampleText(const ast::Param& p, const std::string& name) {
  if (!p.Examples) return "<none>";
  auto e = ast::FindByName(*p.Examples, name);
  if (!e) return "<none>";
  if (e->Reference) return "ref " + e->Reference->Type;
  std::string t = testutil::Text(e->Value);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// Checks the merge alone: limit keeps its first place with the step's 20, petId comes through from
// the workflow, and the step's other entries follow in their own order, even those the handlers
// later reject.
TEST(GetStepParameters, StepOverridesInPlace) {
  Fixture f;
  auto params = getStepParameters(f.doc.get(), f.W(), f.Step(0));
  std::vector<std::string> names;
  // Two characters are enough to tell the values apart. Serialized text ends in a newline, so
  // "20\n" is cut to "20" while "1\n" stays whole, which explains the newlines expected below.
  for (const auto& p : params) names.push_back(p->Name + "=" + testutil::Text(p->Value).substr(0, 2));
  EXPECT_EQ(names, (std::vector<std::string>{"limit=20", "petId=1\n", "c=x\n", "nope=1\n", "noin=1\n"}));
}

// Calls the handler three times on one operation: step 0 with its faulty parameters, step 1 as
// root, and step 1 again with the root flag clear.
TEST(HandleOperationParameters, ExamplesAndMessages) {
  Fixture f;
  Capture cap;
  // The cookie parameter c leaves no message, and the missing header comes last although it
  // concerns no entry in the list.
  auto msgs = handleOperationParameters(cap.ctx, f.doc.get(), f.W(), 0, f.Step(0), f.op, f.steps, f.inputs, true,
                                        f.b.arena.get());
  EXPECT_EQ(msgs, (std::vector<std::string>{
                      "workflow step w.s0 referencing operation getPet does not contain query parameter nope",
                      "workflow step w.s0 with parameter noin with no `in` value not currently supported",
                      "workflow step w.s0 referencing operation getPet missing required header parameter XTrace",
                  }));
  // The causes reach only the warnings, so they are checked through the captured log, in the same
  // order as the messages.
  EXPECT_EQ(cap.Causes(), (std::vector<std::string>{"query parameter not found", "unsupported step feature",
                                                    "missing required header parameter"}));
  auto& params = *f.op.Request->Params;
  EXPECT_EQ(ExampleText(params.QueryParams[0], "w[0]"), "20");
  // Given at the workflow level, the path parameter is supplied for every step.
  EXPECT_EQ(ExampleText(params.PathParams[0], "w[0]"), "1");

  // The second step supplies the header (by its document name) from the input's example.
  Capture second;
  auto more = handleOperationParameters(second.ctx, f.doc.get(), f.W(), 1, f.Step(1), f.op, f.steps, f.inputs, true,
                                        f.b.arena.get());
  EXPECT_TRUE(more.empty()) << (more.empty() ? "" : more[0]);
  EXPECT_EQ(ExampleText(params.HeaderParams[0], "w[1]"), "abc");
  // Two steps leave two examples on the shared parameter, one per step index.
  EXPECT_EQ(ExampleText(params.QueryParams[0], "w[1]"), "10");
  // Step 0 overrode limit with 20 and step 1 took the workflow's 10, and both examples must still
  // be there.
  EXPECT_EQ(params.QueryParams[0].Examples->size(), 2u);

  // Nested (root flag clear): the input becomes a reference to the inputs holder.
  Capture nested;
  auto refs = handleOperationParameters(nested.ctx, f.doc.get(), f.W(), 1, f.Step(1), f.op, f.steps, f.inputs, false,
                                        f.b.arena.get());
  EXPECT_TRUE(refs.empty());
  EXPECT_EQ(ExampleText(params.HeaderParams[0], "w[1]"), "ref inputs");
}

// With no request parameters even the faulty entries of step 0 give neither messages nor warnings,
// since the handler returns before merging them.
TEST(HandleOperationParameters, NoRequestParametersIgnoresEverything) {
  Fixture f;
  Capture cap;
  f.op.Request->Params.reset();
  EXPECT_TRUE(handleOperationParameters(cap.ctx, f.doc.get(), f.W(), 0, f.Step(0), f.op, f.steps, f.inputs, true,
                                        f.b.arena.get())
                  .empty());
  EXPECT_EQ(cap.Count(), 0u);
  EXPECT_FALSE(getOpRequiredParams(f.op).has_value());
}

// Covers a step that runs another workflow, first with no inputs holder and then with two input
// fields, one of them never supplied.
TEST(HandleWorkflowParameters, InputFields) {
  Fixture f;
  Capture cap;
  // No inputs holder on the nested workflow: one message, nothing else.
  auto none = handleWorkflowParameters(cap.ctx, f.doc.get(), f.W(), 2, f.Step(2), f.steps, nullptr, false,
                                       f.b.arena.get());
  EXPECT_EQ(none, std::vector<std::string>{"workflow step w.s2 targeting unresolved input schema"});

  // Left untyped on purpose, so that the handler has to create a type before it can store the
  // example.
  auto* id = f.b.Field("id", nullptr);
  id->OriginalName = "id";
  // Has a type and is not optional, and step s2 does not give it, which leads to the last message
  // expected below.
  auto* req = f.b.Field("req", f.b.Type("string"));
  req->OriginalName = "req";
  auto* nestedInputs = f.b.Field("Inputs", f.b.Class("nested_inputs", {id, req}));
  Capture cap2;
  auto msgs = handleWorkflowParameters(cap2.ctx, f.doc.get(), f.W(), 2, f.Step(2), f.steps, nestedInputs, false,
                                       f.b.arena.get());
  // The workflow-level parameters are merged in too: limit and petId are no inputs here.
  EXPECT_EQ(msgs, (std::vector<std::string>{
                      "workflow step w.s2 with parameter limit referencing non-existent input field limit",
                      "workflow step w.s2 with parameter petId referencing non-existent input field petId",
                      "workflow step w.s2 with parameter other referencing non-existent input field other",
                      "workflow step w.s2 referencing missing required parameter req",
                  }));
  // Asserted, not just expected, because the lines that follow dereference the type and its
  // examples.
  ASSERT_NE(id->Type, nullptr);
  ASSERT_TRUE(id->Type->Examples);
  auto e = ast::FindByName(*id->Type->Examples, "w[2]");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(testutil::Text(e->Value), "7\n");
}

}  // namespace parameters_test
}  // namespace generator::tests
