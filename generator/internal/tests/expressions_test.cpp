/*
 * Checks resolution by comparing short text forms of the results. The fixture pairs a parsed
 * document with step models built by hand in the same order, since the resolver matches the two by
 * index. A table runs one expression per row, and separate tests cover repeatable example picks,
 * the type hint given to an input, and fixed numbers for the hash and the generator. The capture
 * counts warnings, so a message and its log entry are checked together.
 */
#include "generator/internal/tests/expressions.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/test_targets.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace expressions_test {

namespace rf = support::reflect;
using testutil::Capture;

// main is the workflow under test. Its three inputs stand for a list of examples, a boolean schema
// and a schema without examples. The outputs of login other than token each break one rule of
// nested workflow outputs. late has the same output as create but gets no model, and other is
// declared in the document to show that existing there is not enough.
const std::string kWorkflows = R"(  - workflowId: main
    inputs:
      type: object
      properties:
        id: {type: integer, examples: [1, 2, 3]}
        flag: true
        plain: {type: string}
    steps:
      - stepId: create
        operationId: createPet
        outputs:
          id: $response.body#/id
          body: $response.body
          header: $response.header.x
          url: $url
      - stepId: login
        workflowId: login
        outputs:
          token: $workflows.login.outputs.token
          other: $workflows.other.outputs.token
          nope: $workflows.login.outputs.nope
          short: $workflows.login.outputs
          kind: $workflows.login.steps
      - stepId: late
        operationId: createPet
        outputs:
          id: $response.body#/id
  - workflowId: login
    steps:
      - stepId: s
        operationId: auth
    outputs:
      token: $steps.s.outputs.token
  - workflowId: other
    steps:
      - stepId: s
        operationId: auth
    outputs:
      token: $steps.s.outputs.token
)";

// The builder is declared first and so destroyed last, after the step models that point at the
// fields it made.
struct Fixture {
  ast::testing::Builder b;
  std::shared_ptr<::openapi::arazzo::Arazzo> doc = testutil::LoadWorkflows(kWorkflows);
  std::vector<rf::AnyValue> steps;
  ast::FieldDef* inputs = nullptr;
  ast::FieldDef* idInput = nullptr;

  Fixture() {
    // Step 0: an operation step whose body assertion reads a Pet {id}.
    auto* id = b.Field("id", b.Type("integer"));
    id->OriginalName = "id";
    auto op = testutil::ResponseBodyStep(b.Field("body", b.Class("Pet", {id})));
    op->StepID = "create";
    steps.push_back(rf::AnyValue(op));
    // Step 1: a workflow step whose nested workflow has the output token.
    auto* token = b.Field("token", b.Type("string"));
    token->OriginalName = "token";
    auto nested = std::make_shared<ast::ArazzoWorkflow>();
    nested->Outputs = b.Field("Outputs", b.Class("login_outputs", {token}));
    auto wf = std::make_shared<ast::ArazzoWorkflowStep>();
    wf->Type = "workflow";
    wf->StepID = "login";
    wf->Workflow = nested;
    // Two models stand against three steps in main: late, at index 2, stays without one, and the
    // row for an unresolved step depends on that.
    steps.push_back(rf::AnyValue(wf));
    // The inputs holder of a nested workflow.
    idInput = b.Field("id", nullptr);
    inputs = b.Field("Inputs", b.Class("main_inputs", {idInput}));
  }

  // The scope points into this fixture and must not outlive it. Its type hint stays null, so the
  // input field keeps its missing type unless a test sets a hint.
  ExpressionScope Scope(bool root) {
    ExpressionScope s;
    s.label = "workflow step main.x";
    s.document = doc.get();
    s.workflow = doc->Workflows[0].get();
    s.steps = &steps;
    s.inputs = inputs;
    s.root = root;
    s.arena = b.arena.get();
    return s;
  }
};

// A message is looked at first, so a failed result is shown as one whatever else it carries. The
// target holds a single type, so at most one of the three branches sets the path; targets bound to
// a step add its index, as in "outputs /token step 1".
std::string Describe(const ExpressionResult& r) {
  if (!r.message.empty()) return "message: " + r.message;
  if (r.value) return "value: " + testutil::Text(r.value);
  if (!r.reference) return "nothing";
  std::string path;
  if (const auto* t = r.reference->Target.As<std::shared_ptr<ast::InputTarget>>()) path = (*t)->Path;
  if (const auto* t = r.reference->Target.As<std::shared_ptr<ast::ResponseBodyTarget>>())
    path = (*t)->Path + " step " + std::to_string((*t)->StepIdx);
  if (const auto* t = r.reference->Target.As<std::shared_ptr<ast::OutputTarget>>())
    path = (*t)->Path + " step " + std::to_string((*t)->StepIdx);
  return r.reference->Type + " " + path;
}

TEST(ResolveExpression, Table) {
  const std::string l = "workflow step main.x";
  struct Row {
    std::string expr;
    bool root;
    std::string want;
  };
  // The root flag matters only to $inputs rows. plain shows the difference: at the root it fails
  // for lack of examples, and in a nested workflow because the holder has no such field.
  const std::vector<Row> rows = {
      {"$statusCode", true, "message: " + l + " with type statusCode not currently supported"},
      {"$inputs.id", false, "inputs /id"},
      {"$inputs.id.extra#/x", false, "inputs /id"},
      {"$inputs.nope", true, "message: " + l + " referencing non-existent input nope"},
      {"$inputs.flag", true, "message: " + l + " referencing boolean json schema input flag with no examples"},
      {"$inputs.plain", true, "message: " + l + " referencing input plain with no examples"},
      {"$inputs.plain", false, "message: " + l + " referencing non-existent input plain"},
      {"$steps.nope.outputs.id", true, "message: " + l + " referencing non-existent step nope"},
      {"$steps.create", true, "message: " + l + " referencing step create with no expression"},
      {"$steps.create.outputs", true, "message: " + l + " missing outputs id"},
      {"$steps.create.outputs.a.b", true, "message: " + l + " missing outputs id"},
      {"$steps.create.operationId", true, "message: " + l + " contains unsupported step expression type operationId"},
      {"$steps.create.outputs.id", true, "response.body /id step 0"},
      {"$steps.create.id#/x", true, "response.body /id step 0"},
      {"$steps.create.outputs.body", true, "response.body / step 0"},
      {"$steps.create.outputs.body#/id", true, "response.body /id step 0"},
      {"$steps.create.outputs.id#/x", true,
       "message: " + l + " contains unresolvable json-pointer /id/x for response body: "},
      {"$steps.create.outputs.missing", true, "message: " + l + " references empty output missing"},
      {"$steps.create.outputs.header", true,
       "message: " + l + " referencing output header with unsupported response expression source header"},
      {"$steps.create.outputs.url", true,
       "message: " + l + " referencing output url with unsupported expression type url"},
      {"$steps.late.outputs.id", true, "message: " + l + " referencing unresolved step late"},
      {"$steps.login.outputs.token", true, "outputs /token step 1"},
      {"$steps.login.outputs.other", true,
       "message: " + l + " referencing output other references workflow other but is not the current workflow"},
      {"$steps.login.outputs.nope", true,
       "message: " + l + " referencing output nope has output expression referencing non-existent output nope"},
      {"$steps.login.outputs.short", true, "message: " + l + " referencing output short has output expression missing target"},
      {"$steps.login.outputs.kind", true, "message: " + l + " referencing output kind has unsupported expression type steps"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expr + (row.root ? " (root)" : " (nested)"));
    // New for each row, because resolving can write to the input fields and the warning count has
    // to start at zero.
    Fixture f;
    Capture cap;
    auto got = resolveExpression(cap.ctx, ::openapi::expression::Expression(row.expr), f.Scope(row.root));
    const std::string d = Describe(got);
    // A wanted text that ends in a space is only a prefix: the lookup's own error text follows it
    // and is not pinned here.
    if (row.want.back() == ' ') {
      EXPECT_EQ(d.rfind(row.want, 0), 0u) << d;
    } else {
      EXPECT_EQ(d, row.want);
    }
    // A failure must log exactly one warning and a success none.
    EXPECT_EQ(cap.Count(), got.message.empty() ? 0u : 1u);
  }
}

TEST(ResolveExpression, InputExamplesAreStable) {
  Fixture f;
  Capture cap;
  auto scope = f.Scope(true);
  const ::openapi::expression::Expression e("$inputs.id");
  const std::string first = Describe(resolveExpression(cap.ctx, e, scope));
  // Without this, the repeats below could pass by agreeing on the same failure message.
  ASSERT_EQ(first.rfind("value: ", 0), 0u) << first;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Describe(resolveExpression(cap.ctx, e, scope)), first);
  // Different places draw with their own seeds; over many labels every example is picked.
  std::set<std::string> seen;
  // The label is part of the seed, so each round may pick another example. Labels and hash are
  // fixed, so the outcome does not vary between runs; a set of three texts means that 1, 2 and 3
  // were all drawn.
  for (int i = 0; i < 64; ++i) {
    scope.label = "place " + std::to_string(i);
    seen.insert(Describe(resolveExpression(cap.ctx, e, scope)));
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(cap.Count(), 0u);
}

TEST(ResolveExpression, NestedInputTakesTheTypeHint) {
  Fixture f;
  Capture cap;
  auto scope = f.Scope(false);
  scope.typeHint = f.b.Type("integer", "hint");
  // The hint is used only while the field has no type, so this has to hold before the call.
  ASSERT_EQ(f.idInput->Type, nullptr);
  auto got = resolveExpression(cap.ctx, ::openapi::expression::Expression("$inputs.id"), scope);
  ASSERT_TRUE(got.reference);
  ASSERT_NE(f.idInput->Type, nullptr);
  EXPECT_NE(f.idInput->Type, scope.typeHint);  // a copy
  // The name shows that the copy was made from the hint.
  EXPECT_EQ(f.idInput->Type->Name, "hint");
  // No inputs holder at all.
  scope.inputs = nullptr;
  // With no holder, resolution stops before the schema is read.
  EXPECT_EQ(resolveExpression(cap.ctx, ::openapi::expression::Expression("$inputs.id"), scope).message,
            "workflow step main.x targeting unresolved input schema");
}

TEST(ResolveExpression, HashAndPick) {
  // FNV-1a 64 reference values.
  EXPECT_EQ(hashString(""), 0xcbf29ce484222325ULL);
  // One round of the loop; the empty text above runs none and returns the start value.
  EXPECT_EQ(hashString("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(hashString("foobar"), 0x85944171f73967e8ULL);
  // The generator is fixed: these indexes are part of the stored output.
  EXPECT_EQ(pickIndex(0, 1), 0u);
  // A count of 0 returns before any draw. A count of 1 has the threshold 0, so the first draw is
  // taken and its remainder is 0.
  EXPECT_EQ(pickIndex(42, 0), 0u);
  std::vector<std::uint64_t> three, ten;
  // The same six seeds are used for both counts. The thresholds are 1 for three and 6 for ten, the
  // remainders of 2^64, so only draws below those are repeated.
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    three.push_back(pickIndex(seed, 3));
    ten.push_back(pickIndex(seed, 10));
  }
  // If the generator's constants or mixing steps change, these lists are where it shows; the
  // examples picked for existing inputs can then change too.
  EXPECT_EQ(three, (std::vector<std::uint64_t>{2, 1, 0, 1, 2, 2}));
  EXPECT_EQ(ten, (std::vector<std::uint64_t>{5, 0, 3, 8, 8, 2}));
}

}  // namespace expressions_test
}  // namespace generator::tests
