/*
 * Runs handleStepRequestBody on small two-step workflows parsed from YAML and compares what it
 * leaves on the operation with a one-line summary. Each table row gets its own fixture, because
 * the call stores its example on the operation it is given. The messages returned are checked
 * apart from the example, so a row states both the text of the result and the reason for a
 * failure. A second test takes the body field away and passes in an earlier message.
 */
#include "generator/internal/tests/bodies.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace bodies_test {

namespace rf = support::reflect;
using testutil::Capture;

// One workflow whose step 0 ("create") has a body output, and whose step 1 sends `body`.
std::string Doc(const std::string& body) {
  // `body` continues the requestBody mapping, so its lines must come indented by ten spaces, two
  // more than requestBody itself.
  return "  - workflowId: w\n    steps:\n      - stepId: create\n        operationId: createPet\n"
         "        outputs:\n          id: $response.body#/id\n"
         "      - stepId: send\n        operationId: createPet\n        requestBody:\n" +
         body;
}

// `steps` holds one entry, for step 0, which is what lets step 1 refer to
// $steps.create.outputs.id. `b` is declared first and so destroyed last, after the members that
// point at fields it made.
struct Fixture {
  ast::testing::Builder b;
  ast::Operation op;
  std::vector<rf::AnyValue> steps;
  Fixture() {
    auto* id = b.Field("id", b.Type("integer"));
    id->OriginalName = "id";
    auto* name = b.Field("name", b.Type("string"));
    name->OriginalName = "name";
    op.ID = "createPet";
    op.Request = std::make_shared<ast::Request>();
    op.Request->RequestBody = b.Field("Pet", b.Class("Pet", {id, name}));
    op.Request->MatchedContentTypes = {"application/json"};
    // The request's own body field doubles as step 0's response body, so $response.body#/id leads
    // to the integer `id`.
    auto step = testutil::ResponseBodyStep(op.Request->RequestBody);
    steps.push_back(rf::AnyValue(step));
  }
};

// Gives the example's value followed by its replacements. A payload of `id:
// $steps.create.outputs.id` and `name: rex` becomes "name: rex | /id ref": the id has left the
// tree and come back as a replacement.
std::string Summary(const ast::Operation& op) {
  if (!op.Request->Examples) return "<no example>";
  auto e = ast::FindByName(*op.Request->Examples, "w[1]");
  if (!e) return "<no example>";
  std::string out = e->Reference ? "ref " + e->Reference->Type : testutil::Text(e->Value);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // "value" covers whatever is not a reference, a replacement with no value included.
  for (const auto& r : e->Replacements) out += " | " + r->Path + (r->Value && r->Value->Reference ? " ref" : " value");
  return out;
}

TEST(HandleStepRequestBody, Table) {
  const std::string l = "workflow step w.send";
  struct Row {
    std::string body;
    std::string contentType;  // overrides the matched one when set
    std::string want;
    std::vector<std::string> messages;
  };
  // An expected message that ends in a space is compared as a prefix, any other one in full. A
  // list entry taken out keeps its original index in the path, hence "/0" beside the remaining "-
  // 5". One bad replacement target drops the whole example, even when another target is valid.
  const std::vector<Row> rows = {
      {"          payload: '{\"a\": 1}'\n", "", "{\"a\": 1}", {}},
      {"          payload: hello\n", "", "hello", {}},
      {"          contentType: text/plain\n          payload: '{\"a\": 1}'\n", "", "'{\"a\": 1}'", {}},
      {"          payload:\n            id: $steps.create.outputs.id\n            name: rex\n", "", "name: rex | /id ref", {}},
      {"          payload:\n            - $steps.create.outputs.id\n            - 5\n", "", "- 5 | /0 ref", {}},
      {"          payload:\n            a/b: $steps.create.outputs.id\n", "", "{} | /a/b ref", {}},
      // A literal payload ignores replacements.
      {"          payload: {name: rex}\n          replacements:\n            - {target: /nope, value: 1}\n", "",
       "{name: rex}", {}},
      {"          payload: $steps.create.outputs.id\n          replacements:\n            - {target: /id, value: 2}\n", "",
       "ref response.body | /id value", {}},
      {"          payload: $steps.create.outputs.id\n          replacements:\n            - {target: /nope/x, value: 2}\n"
       "            - {target: /id, value: 2}\n",
       "", "<no example>", {l + " referencing operation createPet has invalid request body replacement target: "}},
      {"          payload:\n            a: &x 1\n            b: *x\n", "", "<no example>",
       {l + " referencing operation createPet has unsupported requestBody alias node"}},
      {"          payload: $inputs.x\n", "", "<no example>", {"workflow step w.send with expression in requestBody targeting unresolved input schema"}},
      {"          payload:\n            id: $inputs.x\n", "", "<no example>",
       {l + " referencing operation createPet with expression in requestBody targeting unresolved input schema"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    Fixture f;
    Capture cap;
    auto doc = testutil::LoadWorkflows(Doc(row.body));
    ASSERT_TRUE(doc);
    const auto& wf = *doc->Workflows[0];
    // No inputs are passed (the nullptr), so the $inputs.x rows cannot resolve.
    auto msgs = handleStepRequestBody(cap.ctx, doc.get(), wf, *wf.Steps[1], 1, f.op, f.steps, {}, nullptr, true,
                                      f.b.arena.get());
    EXPECT_EQ(Summary(f.op), row.want);
    // Has to be an ASSERT: the loop below indexes row.messages by the size of msgs.
    ASSERT_EQ(msgs.size(), row.messages.size()) << (msgs.empty() ? "" : msgs[0]);
    for (std::size_t i = 0; i < msgs.size(); ++i) {
      if (row.messages[i].back() == ' ') {
        EXPECT_EQ(msgs[i].rfind(row.messages[i], 0), 0u) << msgs[i];
      } else {
        EXPECT_EQ(msgs[i], row.messages[i]);
      }
    }
  }
}

TEST(HandleStepRequestBody, NoBodyFieldAndIncomingMessages) {
  Fixture f;
  Capture cap;
  f.op.Request->RequestBody = nullptr;
  auto doc = testutil::LoadWorkflows(Doc("          payload: {a: 1}\n"));
  const auto& wf = *doc->Workflows[0];
  // The message passed in must come back first, with the new one after it.
  auto msgs = handleStepRequestBody(cap.ctx, doc.get(), wf, *wf.Steps[1], 1, f.op, f.steps, {"earlier"}, nullptr, true,
                                    f.b.arena.get());
  EXPECT_EQ(msgs, (std::vector<std::string>{
                      "earlier", "workflow step w.send referencing operation createPet has invalid request body"}));
  EXPECT_EQ(cap.Causes(), std::vector<std::string>{"invalid request body"});
}

}  // namespace bodies_test
}  // namespace generator::tests
