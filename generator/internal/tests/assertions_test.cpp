/*
 * Runs getOpAssertions on small workflow documents and compares the assertions, content type and
 * reasons with expected text. A table test covers the forms a criterion can take; a second test
 * checks what is logged and which document line a finding points at. Fixture supplies the
 * operation, StepDoc the workflow text and Describe a one-line form of an assertion, so expected
 * results can be written as strings.
 */
#include "generator/internal/tests/assertions.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace assertions_test {

using testutil::Capture;

// An operation getPet with one documented response, 200, in two content types. Other codes, such
// as 404, and other types, such as text/csv, are left out so that rows can test the lookup
// failures.
struct Fixture {
  ast::testing::Builder b;
  ast::Operation op;
  Fixture() {
    auto* name = b.Field("name", b.Type("string"));
    name->OriginalName = "name";
    auto* extra = b.Field("additionalProperties", b.Type("map"));
    // The flag makes a pointer to this field resolve to the item type below, integer, instead of
    // the map.
    extra->IsAdditionalProperties = true;
    extra->Type->ItemType = b.Type("integer", "count");
    // Pointers find the field by this name, so the row for additional properties writes /counts
    // and not /additionalProperties.
    extra->OriginalName = "counts";
    ast::TypeDef* pet = b.Class("Pet", {name, extra});
    op.ID = "getPet";
    ast::SubResponse ok;
    ok.Code = {"200"};
    ast::ResponseBodyContent json;
    json.ContentType = "application/json";
    json.Content = b.Field("body", pet);
    ok.Content.push_back(json);
    // Copied from the JSON entry, so both share the same body field and differ just in content
    // type. A lookup that ignored the type would still find a body, which is why Describe prints
    // the type.
    ast::ResponseBodyContent xml = json;
    xml.ContentType = "application/xml";
    ok.Content.push_back(xml);
    op.Response.Responses.push_back(ok);
  }
};

// "equal statusCode 201" / "notEqual responseBody /name -" / "equal responseBody  {a: 1}".
std::string Describe(const ast::Assertion& a) {
  // Starts with the assertion type and target type, then adds the details that belong to the
  // target.
  std::string out = a.Type.str() + " " + a.TargetType.str();
  if (a.TargetType == ast::assertiontargets::StatusCode) {
    // The status value is stored as text, so 201 is read back as a string and not as a number.
    if (const auto* v = a.Value.As<std::string>()) out += " " + *v;
    return out;
  }
  if (const auto* body = a.Value.As<std::shared_ptr<ast::ResponseBodyAssertion>>()) {
    out += " " + (*body)->Path + " ";
    // No expected value is a valid state: != "" produces it, and it prints as a dash.
    if ((*body)->Value) {
      out += testutil::Text((*body)->Value->Value);
      while (!out.empty() && out.back() == '\n') out.pop_back();
      // Adds the example's name after an @, so rows also check the workflow and step index, as in
      // 3@w[0].
      out += "@" + (*body)->Value->Name();
    } else {
      out += "-";
    }
    // For the whole body the path is empty, which leaves two spaces in a row in the expected text:
    // "equal responseBody  {...}".
    out += " " + (*body)->Content->ContentType;
  }
  return out;
}

// Appended criteria must be indented by eight spaces to become keys of the step. An empty string
// gives a step without a successCriteria key.
std::string StepDoc(const std::string& criteria) {
  return "  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: getPet\n" + criteria;
}

TEST(GetOpAssertions, CriteriaTable) {
  // Reasons are compared in full and in order for all but the last two rows, whose texts include a
  // parser's or resolver's own message.
  struct Row {
    std::string criteria;  // under the step
    std::vector<std::string> assertions;
    std::string contentType;
    std::vector<std::string> reasons;
  };
  const std::string ws = "workflow step w.s ";
  // Several rows hold two or three faulty criteria at once to show that reading goes on after a
  // failure and that reasons keep document order. The row with two status codes expects no reason,
  // because a duplicate is just a warning.
  const std::vector<Row> rows = {
      {"", {}, "", {ws + "does not contain success criteria"}},
      {"        successCriteria:\n          - condition: $statusCode == 201\n", {"equal statusCode 201"}, "", {}},
      {"        successCriteria:\n          - {context: $statusCode, condition: \"200\"}\n",
       {"equal statusCode 200"},
       "",
       {}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.Content-Type == application/json\n"
       "          - context: $response.body\n            type: simple\n            condition: '{\"name\": \"rex\"}'\n",
       {"equal statusCode 200", "equal responseBody  {\"name\": \"rex\"}@w[0] application/json"},
       "application/json",
       {}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.content-type == application/json\n"
       "          - condition: $response.body#/name != \"\"\n",
       {"equal statusCode 200", "notEqual responseBody /name - application/json"},
       "application/json",
       {}},
      // Additional properties assert against the map's value type.
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.Content-Type == \"application/json\"\n"
       "          - condition: $response.body#/counts == 3\n",
       {"equal statusCode 200", "equal responseBody /counts 3@w[0] application/json"},
       "application/json",
       {}},
      {"        successCriteria:\n          - condition: $statusCode != 404\n",
       {},
       "",
       {ws + "contains unsupported operator != for status code expression"}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n          - condition: $statusCode == 500\n",
       {"equal statusCode 200"},
       "",
       {}},
      {"        successCriteria:\n          - condition: $response.header.X-Rate-Limit == 10\n"
       "          - condition: $response.header.Content.Type == x\n",
       {},
       "",
       {ws + "contains unsupported header token x-rate-limit", ws + "contains invalid token Content.Type for header"}},
      {"        successCriteria:\n          - {condition: '^2', type: regex, context: $statusCode}\n"
       "          - condition: $statusCode == 200 && $statusCode == 201\n",
       {},
       "",
       {ws + "contains unsupported criterion type regex", ws + "contains criterion simple with invalid condition"}},
      {"        successCriteria:\n          - {context: $request.body, condition: x}\n"
       "          - condition: $response.query.a == 1\n          - condition: $url == x\n",
       {},
       "",
       {ws + "contains unsupported context runtime expression type request",
        ws + "contains unsupported response target query", ws + "contains unsupported expression type url"}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n          - condition: $response.body == 1\n",
       {"equal statusCode 200"},
       "",
       {ws + "does not contain $contentType successCriteria and required for response body assertion"}},
      {"        successCriteria:\n          - condition: $response.body == 1\n",
       {},
       "",
       {ws + "does not contain $statusCode successCriteria and required for response body assertion",
        ws + "does not contain $contentType successCriteria and required for response body assertion"}},
      // The operator reason comes before the missing response is judged.
      {"        successCriteria:\n          - condition: $statusCode == 404\n"
       "          - condition: $response.header.Content-Type == application/json\n"
       "          - condition: $response.body > 1\n",
       {"equal statusCode 404"},
       "application/json",
       {ws + "contains unsupported operator > for response body assertion"}},
      {"        successCriteria:\n          - condition: $statusCode == 404\n"
       "          - condition: $response.header.Content-Type == application/json\n"
       "          - condition: $response.body == 1\n",
       {"equal statusCode 404"},
       "application/json",
       {ws + "referencing operation getPet does not contain response with status code 404"}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.Content-Type == text/csv\n"
       "          - condition: $response.body == 1\n",
       {"equal statusCode 200"},
       "text/csv",
       {ws + "referencing operation getPet does not contain response body with content type text/csv"}},
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.Content-Type == application/json\n"
       "          - condition: $response.body#/name/x == 1\n",
       {"equal statusCode 200"},
       "application/json",
       {}},  // the reason text carries the pointer error: checked below
      {"        successCriteria:\n          - condition: $statusCode == 200\n"
       "          - condition: $response.header.Content-Type == application/json\n"
       "          - condition: '$response.body == {\"a\":[}'\n",
       {"equal statusCode 200"},
       "application/json",
       {}},  // an unparsable value: checked below
  };
  // Goes by index because the last two rows are checked by position. New rows must go before them,
  // or the wrong rows get the prefix checks.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.criteria);
    // A new fixture and capture for each row keep logs and any change to the operation from
    // reaching the next one.
    Fixture f;
    Capture cap;
    auto doc = testutil::LoadWorkflows(StepDoc(row.criteria));
    // Stops the test here, since the next line dereferences the document.
    ASSERT_TRUE(doc);
    const auto& wf = *doc->Workflows[0];
    // Step index 0 is what appears as w[0] in the described examples.
    auto got = getOpAssertions(cap.ctx, wf, *wf.Steps[0], 0, f.op);
    std::vector<std::string> described;
    for (const auto& a : got.assertions) described.push_back(Describe(*a));
    EXPECT_EQ(described, row.assertions);
    EXPECT_EQ(got.contentType, row.contentType);
    if (i == rows.size() - 2) {
      ASSERT_EQ(got.reasons.size(), 1u);
      // rfind with position 0 can match at the start alone, so a result of 0 means the reason
      // begins with this text. The error detail after it is left open.
      EXPECT_EQ(got.reasons[0].rfind(ws + "contains unresolvable json-pointer /name/x for response body: ", 0), 0u)
          << got.reasons[0];
    } else if (i == rows.size() - 1) {
      ASSERT_EQ(got.reasons.size(), 1u);
      // The value {"a":[} is cut off inside a list, so parsing fails and the reason quotes the
      // text as it was written.
      EXPECT_EQ(got.reasons[0].rfind(ws + "referencing operation getPet failed to unmarshal json {\"a\":[} with error [",
                                     0),
                0u)
          << got.reasons[0];
    } else {
      // Compares whole vectors, so an extra, missing or reordered reason fails the row.
      EXPECT_EQ(got.reasons, row.reasons);
    }
  }
}

// Separates warnings from reasons: the first criterion is accepted, the second is a duplicate that
// is just logged, and the third is logged and also returned as a reason.
TEST(GetOpAssertions, FindingsAndWarnings) {
  Fixture f;
  Capture cap;
  auto doc = testutil::LoadWorkflows(StepDoc("        successCriteria:\n"
                                             "          - condition: $statusCode == 200\n"
                                             "          - condition: $statusCode == 500\n"
                                             "          - condition: $statusCode != 404\n"));
  const auto& wf = *doc->Workflows[0];
  auto got = getOpAssertions(cap.ctx, wf, *wf.Steps[0], 0, f.op);
  ASSERT_EQ(got.reasons.size(), 1u);
  EXPECT_TRUE(cap.Logged("multiple status code expressions found, skipping condition $statusCode == 500"));
  // Two causes against one reason: the duplicate status code shows up in the log alone.
  EXPECT_EQ(cap.Causes(), (std::vector<std::string>{"multiple status code expressions found",
                                                    "unsupported operator for status code expression"}));
  // Each finding points at its criterion's `condition` key (document lines 16 and 17).
  EXPECT_EQ(cap.Line(0), 16);
  EXPECT_EQ(cap.Line(1), 17);

  // A second capture, so that the finding of this run is again number 0.
  Capture none;
  auto empty = testutil::LoadWorkflows(StepDoc(""));
  (void)getOpAssertions(none.ctx, *empty->Workflows[0], *empty->Workflows[0]->Steps[0], 0, f.op);
  // No `successCriteria` key: the step's own node.
  EXPECT_EQ(none.Line(0), 12);
  EXPECT_EQ(none.Causes(), std::vector<std::string>{"success criteria not found"});
}

}  // namespace assertions_test
}  // namespace generator::tests
