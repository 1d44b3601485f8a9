/*
 * Runs the inputs and outputs builders on small YAML workflows and compares the resulting classes
 * and messages. Inputs are covered by one table of accepted and refused schemas. Outputs need a
 * model as well as a document, so a fixture builds the response step by hand, and its field names
 * have to agree with the expressions in the YAML. Capture supplies the context and counts the
 * warnings.
 */
#include "generator/internal/tests/inputs_outputs.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace inputs_outputs_test {

namespace rf = support::reflect;
using testutil::Capture;

// The inserted text must be indented by four spaces to sit beside `steps`; an empty string gives a
// workflow without inputs.
std::string WithInputs(const std::string& inputs) {
  return "  - workflowId: w\n" + inputs + "    steps:\n      - stepId: s\n        operationId: op\n";
}

TEST(HandleWorkflowInputs, Table) {
  struct Row {
    std::string inputs;
    std::string message;                 // empty: a class is made
    std::vector<std::string> fields;     // name, optional (o) and nullable (n) marks
  };
  // The second row has no `type`, so it also covers the "object" default. Its properties reach
  // nullability in three ways: b by its type list, c as a boolean schema and d by the `nullable`
  // keyword. Only a is required, so the others carry the o mark.
  const std::vector<Row> rows = {
      {"", "", {}},
      {"    inputs:\n      properties:\n        a: {type: string}\n        b: {type: [string, 'null']}\n"
       "        c: true\n        d: {type: string, nullable: true}\n      required: [a]\n",
       "",
       {"a", "b o n", "c o n", "d o n"}},
      {"    inputs:\n      type: [object, 'null']\n      properties: {a: {}}\n",
       "workflow w has multiple input types which is currently unsupported [object, null]", {}},
      {"    inputs: {type: string}\n", "workflow w has non-object input type string", {}},
      {"    inputs: {type: object}\n", "workflow w has no inputs", {}},
      {"    inputs: {$ref: '#/components/inputs/x'}\n",
       "workflow w has input reference which is currently unsupported", {}},
      {"    inputs: true\n", "workflow w has input type which is currently unsupported", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.inputs);
    Capture cap;
    ast::Arena arena;
    // The component x exists and is an object, so the reference row is refused for being a
    // reference and not for a missing target.
    auto doc = testutil::LoadDocument(testutil::kDocumentHead + "workflows:\n" + WithInputs(row.inputs) +
                                      "components:\n  inputs:\n    x: {type: object}\n");
    ASSERT_TRUE(doc);
    configuration::Config cfg;
    // The field lists are compared in order, so document order is asked for.
    cfg.Generation.MaintainOpenAPIOrder = true;
    auto got = handleWorkflowInputs(cap.ctx, doc->Workflows[0].get(), &cfg, arena);
    if (!row.message.empty()) {
      EXPECT_EQ(got.field, nullptr);
      EXPECT_EQ(got.messages, std::vector<std::string>{row.message});
      // Each refusal warns exactly once, besides returning its message.
      EXPECT_EQ(cap.Count(), 1u);
      continue;
    }
    EXPECT_TRUE(got.messages.empty());
    // No message and no expected fields is the row without inputs, where a null field is the right
    // result.
    if (row.fields.empty()) {
      EXPECT_EQ(got.field, nullptr);
      continue;
    }
    ASSERT_NE(got.field, nullptr);
    EXPECT_EQ(got.field->Name, "Inputs");
    EXPECT_EQ(got.field->Type->Name, "w_inputs");
    EXPECT_EQ(got.field->Type->OutputLocation, "tests");
    std::vector<std::string> fields;
    for (const auto* f : got.field->Type->FieldList()) {
      // A space comes before the first mark and another between two marks, so a field with both
      // reads "b o n" and a required, non-nullable one just "a".
      fields.push_back(f->Name + (f->Optional || f->Nullable ? " " : "") + (f->Optional ? "o" : "") +
                       (f->Optional && f->Nullable ? " " : "") + (f->Nullable ? "n" : ""));
      EXPECT_EQ(f->Type, nullptr);
    }
    EXPECT_EQ(fields, row.fields);
  }
}

// One step whose response body is a Pet with a single field, id, of a type named ID. The builder's
// arena is also the one passed to the outputs builder, so the fixture must outlive the results.
struct OutputsFixture {
  ast::testing::Builder b;
  std::vector<rf::AnyValue> steps;
  OutputsFixture() {
    auto* id = b.Field("id", b.Type("integer", "ID"));
    id->OriginalName = "id";
    auto step = testutil::ResponseBodyStep(b.Field("body", b.Class("Pet", {id})));
    steps.push_back(rf::AnyValue(step));
  }
};

// The step offers two outputs: `id` leads to a field and `whole` to the entire body. The argument
// holds the workflow's own outputs, indented by six spaces.
std::string OutputsDoc(const std::string& outputs) {
  return "  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: op\n"
         "        outputs:\n          id: $response.body#/id\n          whole: $response.body\n"
         "    outputs:\n" + outputs;
}

TEST(HandleWorkflowOutputs, FieldsAndFailures) {
  OutputsFixture f;
  Capture cap;
  auto doc = testutil::LoadWorkflows(OutputsDoc("      petId: $steps.s.outputs.id\n"));
  ast::ArazzoWorkflow model;
  model.Name = "w";
  model.Steps = f.steps;
  auto got = handleWorkflowOutputs(cap.ctx, doc.get(), *doc->Workflows[0], model, nullptr, true, *f.b.arena);
  ASSERT_TRUE(got.messages.empty()) << got.messages[0];
  ASSERT_NE(got.field, nullptr);
  EXPECT_EQ(got.field->Type->Name, "w_outputs");
  ASSERT_EQ(got.field->Type->FieldList().size(), 1u);
  const auto* petId = got.field->Type->FieldList()[0];
  EXPECT_EQ(petId->Name, "petId");
  ASSERT_NE(petId->Type, nullptr);
  // ResolvedModel is taken from the name of the copied type, here ID, and not from the output's
  // name.
  EXPECT_EQ(petId->Type->ResolvedModel, "ID");
  ASSERT_TRUE(petId->Type->Examples);
  ASSERT_EQ(petId->Type->Examples->size(), 1u);
  EXPECT_EQ((*petId->Type->Examples)[0]->Name(), "w");
  EXPECT_EQ((*petId->Type->Examples)[0]->Reference->Type, "response.body");

  struct Row {
    std::string outputs;
    std::string message;
  };
  // In the first row petId would succeed alone, as shown above, yet the failure of `whole` leaves
  // no field at all. In the second the model has no inputs, and the message comes from the
  // expression resolver.
  const std::vector<Row> rows = {
      {"      whole: $steps.s.outputs.whole\n      petId: $steps.s.outputs.id\n",
       "workflow w with expression in output whole didn't resolve to a field"},
      {"      x: $inputs.a\n", "workflow w with expression in output x targeting unresolved input schema"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.outputs);
    Capture c;
    auto d = testutil::LoadWorkflows(OutputsDoc(row.outputs));
    auto failed = handleWorkflowOutputs(c.ctx, d.get(), *d->Workflows[0], model, nullptr, true, *f.b.arena);
    EXPECT_EQ(failed.field, nullptr);
    EXPECT_EQ(failed.messages, std::vector<std::string>{row.message});
  }
}

}  // namespace inputs_outputs_test
}  // namespace generator::tests
