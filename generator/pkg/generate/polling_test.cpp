// Operation polling: the polling extension of an operation becomes the AST's polling options
// with their assertions; and every simple criterion of the shared Arazzo examples converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/typedef.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate::polling_tests {
namespace {

using buildertest::BuilderTest;

// One operation with the polling extension `polling` (YAML, indented for the operation), a
// 200 response with a JSON body, a 202 response with two contents and a 204 without body.
std::string Doc(const std::string& polling) {
  // The argument is spliced in raw straight after the extension key, so it must bring its own
  // indentation (eight spaces before each list dash) and end with a newline. Without that last
  // newline, "responses:" would be glued to its final line and the document would change meaning.
  return "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /job:\n    get:\n      operationId: getJob\n"
         "      x-vantorel-polling:\n" +
         polling +
         "      responses:\n"
         "        '200':\n          description: OK\n          content:\n            application/json:\n"
         "              schema:\n                type: object\n                properties:\n"
         "                  status: {type: string}\n                  count: {type: integer}\n"
         "                  extra: {type: object, properties: {x: {type: string}}, additionalProperties: {type: integer}}\n"
         "        '202':\n          description: Accepted\n          content:\n"
         "            application/json: {schema: {type: object, properties: {a: {type: string}}}}\n"
         "            application/xml: {schema: {type: object, properties: {a: {type: string}}}}\n"
         "        '204': {description: No content}\n";
}

// Wraps the builder fixture so that a test passes only polling YAML and gets back the converted
// polling of getJob.
struct PollingTest : BuilderTest {
  // Three outcomes come back: an error when the build fails or getJob is missing, a null pointer
  // when the operation has no extensions, or the polling itself. Callers therefore test both the
  // result and the pointer inside it.
  support::Result<std::shared_ptr<ast::Polling>> Convert(const std::string& polling) {
    Load(Doc(polling));
    auto tree = Build();
    // A criterion that cannot be converted fails the whole build, so the conversion message
    // reaches the tests through this error.
    if (!tree) return std::unexpected(tree.error());
    // The operation is looked up by ID in the sub-SDKs first and then in the main SDK, so the
    // tests do not depend on where the builder puts an untagged operation.
    for (const auto& sub : (*tree)->MainSDK->SubSDKs)
      for (const auto& op : sub->Operations)
        if (op.ID == "getJob") return op.Extensions ? op.Extensions->Polling : nullptr;
    for (const auto& op : (*tree)->MainSDK->Operations)
      if (op.ID == "getJob") return op.Extensions ? op.Extensions->Polling : nullptr;
    // Reported as an error rather than null, so a lost operation cannot pass for one without
    // polling.
    return std::unexpected(support::New("no operation"));
  }
};

// "type target value" of an assertion; for a body assertion the value is "path=example".
std::string Describe(const ast::Assertion& a) {
  // The value is a variant: As yields a null pointer unless the asked type is held, so the
  // branches below try plain text first and then a body assertion.
  std::string out = a.Type.str() + " " + a.TargetType.str() + " ";
  if (const auto* text = a.Value.As<std::string>()) return out + *text;
  if (const auto* body = a.Value.As<std::shared_ptr<ast::ResponseBodyAssertion>>()) {
    out += (*body)->Path + "=";
    // A body assertion may carry no example, as the one made from "!= null" does; the marker keeps
    // that apart from an empty string.
    out += (*body)->Value ? (*body)->Value->Value->Value : std::string("<none>");
    return out;
  }
  // A value of any other kind shows as "?", so a comparison fails with readable text instead of
  // crashing.
  return out + "?";
}

TEST_F(PollingTest, OptionsAndAssertions) {
  auto got = Convert(R"(        - name: ready
          limitCount: 5
          successCriteria:
            - condition: $statusCode == 200
            - condition: $response.body#/status == done
            - condition: $response.body#/count != null
            - condition: $response.body#/count != 0
            - {condition: 'do.e', context: $response.body#/status, type: regex}
          failureCriteria:
            - {condition: '5\d\d', context: $statusCode, type: regex}
)");
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_TRUE(*got && (*got)->Options);
  const auto& options = *(*got)->Options;
  ASSERT_EQ(options.size(), 1u);
  const ast::PollingOption& o = *options[0];
  EXPECT_EQ(o.Name, "ready");
  EXPECT_EQ(o.LimitCount, 5);
  // The YAML sets no delay, so this checks the default of one second.
  EXPECT_EQ(o.DelaySeconds, 1);
  std::vector<std::string> success, failure;
  for (const auto& a : o.SuccessCriteria) success.push_back(Describe(*a));
  for (const auto& a : o.FailureCriteria) failure.push_back(Describe(*a));
  // Whole vectors are compared, so order and count matter too: five conditions give five
  // assertions in document order. Comparing with null leaves no value, while comparing with 0
  // keeps "0".
  EXPECT_EQ(success, (std::vector<std::string>{"equal statusCode 200", "equal responseBody /status=done",
                                               "notEqual responseBody /count=<none>", "notEqual responseBody /count=0",
                                               "regex responseBody /status=do.e"}));
  // The doubled backslashes are C++ escapes; the pattern itself is 5\d\d, unchanged from the
  // document. A status-code pattern in this list needs no earlier status assertion.
  EXPECT_EQ(failure, (std::vector<std::string>{"regex statusCode 5\\d\\d"}));
  // A status-code assertion targets the response; a body assertion the field the pointer names.
  EXPECT_TRUE(o.SuccessCriteria[0]->Target.As<std::shared_ptr<ast::Response>>());
  auto* const* field = o.SuccessCriteria[1]->Target.As<ast::FieldDef*>();
  // Two levels are checked: the outer pointer is null when the target holds another kind, the
  // inner one when no field was set.
  ASSERT_TRUE(field && *field);
  EXPECT_EQ((*field)->Name, "status");
  EXPECT_TRUE(features->Used().contains("operationPolling"));

  // Copies have their own counts.
  auto copy = ast::Clone(options[0]);
  copy->LimitCount = 9;
  EXPECT_EQ(o.LimitCount, 5);
  // The clone is separate in its own counts but still points at the same response object, so both
  // addresses must match.
  EXPECT_EQ(copy->SuccessCriteria[0]->Target.As<std::shared_ptr<ast::Response>>()->get(),
            o.SuccessCriteria[0]->Target.As<std::shared_ptr<ast::Response>>()->get());
}

TEST_F(PollingTest, ConversionFailures) {
  struct Case {
    const char* name;
    // Appended directly below "successCriteria:", so a criterion starts at twelve spaces. A case
    // can also close that list and open "failureCriteria:" at ten spaces, as the second one does.
    std::string polling;
    std::string message;
  };
  const std::string prefix = "failed to convert polling options: failed to convert success criteria: ";
  const std::vector<Case> cases{
      {"body before status", "            - condition: $response.body#/status == done\n",
       prefix + "failed to convert polling criterion: polling response body assertions require a prior status code "
                "assertion, such as: $statusCode == 200"},
      // The status-code assertion of the other list does not count (failure criteria come first).
      {"status only in the other list",
       "            - condition: $statusCode == 200\n          failureCriteria:\n"
       "            - condition: $response.body#/status == failed\n",
       "failed to convert polling options: failed to convert failure criteria: failed to convert polling criterion: "
       "polling response body assertions require a prior status code assertion, such as: $statusCode == 200"},
      {"ordering operator", "            - condition: $statusCode > 200\n",
       prefix + "failed to convert polling criterion: unsupported operator for assertion type: >"},
      {"header target", "            - condition: $response.header.X-State == done\n",
       prefix + "failed to convert polling criterion: unsupported response target for assertion: header"},
      {"no such status", "            - condition: $statusCode == 201\n            - condition: $response.body#/a == b\n",
       prefix + "failed to convert polling criterion: no response found for status code 201 in polling assertion"},
      {"no content", "            - condition: $statusCode == 204\n            - condition: $response.body#/a == b\n",
       prefix + "failed to convert polling criterion: polling response body assertions are not supported for "
                "responses with no content"},
      {"several contents", "            - condition: $statusCode == 202\n            - condition: $response.body#/a == b\n",
       prefix + "failed to convert polling criterion: polling response body assertions are not currently supported "
                "for responses with multiple content types"},
      {"unknown pointer", "            - condition: $statusCode == 200\n            - condition: $response.body#/nope == b\n",
       prefix + "failed to convert polling criterion: unable to resolve JSON Pointer /nope for response body polling "
                "assertion: "},
      // Patterns are compiled with RE2: one that does not compile names the criterion.
      {"bad pattern", "            - {condition: 'a(b', context: $statusCode, type: regex}\n",
       prefix + "failed to convert polling regex criterion: invalid regular expression \"a(b\" for $statusCode: "},
      {"backreference", "            - {condition: '(a)\\1', context: $response.body#/status, type: regex}\n",
       prefix + "failed to convert polling regex criterion: invalid regular expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Convert("        - name: p\n          successCriteria:\n" + c.polling);
    // Must stop here when the conversion succeeds, because a result holding a value has no error
    // to read on the next line.
    ASSERT_FALSE(got);
    // Only the start is compared, since several messages go on with detail from the pointer lookup
    // or the regex library.
    EXPECT_TRUE(got.error().Message().starts_with(c.message)) << got.error().Message();
  }
}

TEST_F(PollingTest, AdditionalPropertiesTargetTheirValueType) {
  // The name of the field that holds the additional properties of "extra".
  auto first = Convert("        - name: p\n          successCriteria:\n            - condition: $statusCode == 200\n"
                       "            - condition: $response.body#/extra == 1\n");
  ASSERT_TRUE(first) << first.error().Message();
  // Index 1 is the body assertion; index 0 is the status-code assertion that has to come before
  // it.
  auto* const* extra = (*(*first)->Options)[0]->SuccessCriteria[1]->Target.As<ast::FieldDef*>();
  ASSERT_TRUE(extra && *extra && (*extra)->Type);
  std::string name;
  // The name is looked up in the built type rather than written into the test, so the second
  // conversion can address that field whatever the builder calls it.
  for (const ast::FieldDef* f : (*extra)->Type->FieldList())
    if (f->IsAdditionalProperties) name = f->OriginalName.empty() ? f->Name : f->OriginalName;
  // An empty name would turn the pointer below into "/extra/", which tests something else.
  ASSERT_FALSE(name.empty());

  auto got = Convert("        - name: p\n          successCriteria:\n            - condition: $statusCode == 200\n"
                     "            - condition: $response.body#/extra/" + name + " == 1\n");
  ASSERT_TRUE(got) << got.error().Message();
  const auto& a = *(*(*got)->Options)[0]->SuccessCriteria[1];
  // Here the target is a type and not a field, unlike the "/status" and "/extra" pointers.
  auto* const* type = a.Target.As<ast::TypeDef*>();
  ASSERT_TRUE(type && *type) << a.Target.String();
  // Integer is what additionalProperties declares in the document, while the named property x is a
  // string, so the two cannot be confused.
  EXPECT_EQ((*type)->Type.str(), "integer");
}

TEST_F(PollingTest, NoExtensionNoPollingAndUnsupportedTargetsSkipIt) {
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /job:\n    get:\n      operationId: getJob\n"
       "      responses:\n        '200': {description: OK}\n");
  auto tree = Build();
  ASSERT_TRUE(tree) << tree.error().Message();
  EXPECT_FALSE(features->Used().contains("operationPolling"));

  // A target without the feature does not read the extension at all.
  Load(Doc("        - name: p\n          successCriteria:\n            - condition: $statusCode > 200\n"));
  // Has to come before Build. The criterion "$statusCode > 200" fails conversion in the test
  // above, so a successful build shows it was never converted.
  features->Unsupport("operationPolling");
  tree = Build();
  ASSERT_TRUE(tree) << tree.error().Message();
}

// Reads in binary so the bytes arrive unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every `condition` text under a `successCriteria` or `failureCriteria` of a node tree.
void CollectConditions(const support::yaml::Node& n, bool inCriteria, std::set<std::string>& out) {
  if (n.Kind == support::yaml::Kind::Mapping) {
    // A mapping's content alternates keys and values, hence the step of two.
    for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
      const std::string& key = n.Content[i]->Value;
      const support::yaml::Node& v = *n.Content[i + 1];
      if (inCriteria && key == "condition" && v.Kind == support::yaml::Kind::Scalar) out.insert(v.Value);
      // The flag is set afresh for each value, so it reaches only what lies directly under a
      // criteria key; a "condition" nested deeper inside a criterion is not collected.
      CollectConditions(v, key == "successCriteria" || key == "failureCriteria", out);
    }
  } else {
    // A sequence hands the flag on to its elements, which carries it from "successCriteria" to
    // each criterion; other node kinds drop it.
    for (const auto& c : n.Content)
      if (c) CollectConditions(*c, inCriteria && n.Kind == support::yaml::Kind::Sequence, out);
  }
}

TEST_F(PollingTest, SimpleCriteriaOfTheArazzoExamples) {
  const auto root = support::testing::SharedSuite("arazzo");
  if (root.empty()) GTEST_SKIP() << "the shared Arazzo examples are not present";
  std::set<std::string> conditions;
  for (const auto& e : std::filesystem::directory_iterator(root / "examples")) {
    if (e.path().string().find("arazzo") == std::string::npos || e.path().extension() != ".yaml") continue;
    auto node = support::yaml::Parse(ReadText(e.path()));
    ASSERT_TRUE(node) << e.path();
    CollectConditions(**node, false, conditions);
  }
  // With no conditions the loop below would check nothing.
  ASSERT_FALSE(conditions.empty());
  int converted = 0;
  for (const std::string& c : conditions) {
    SCOPED_TRACE(c);
    // Simple status-code and body conditions; compound ones ("||") and JSONPath filters are not
    // simple conditions, and the reader rejects them.
    if (c.find("||") != std::string::npos || c.find("&&") != std::string::npos || c.starts_with("$[")) continue;
    const bool body = c.starts_with("$response.body");
    // The examples' bodies name fields our operation lacks: body conditions test "status".
    const std::string condition = body ? "$response.body#/status" + c.substr(c.find(' ')) : c;
    std::string quoted = "'";
    // In a single-quoted YAML scalar a quote is written twice: a == 'b' becomes 'a == ''b'''.
    for (char ch : condition) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    quoted += "'";
    // Body assertions need an earlier status code, and 200 is the response whose schema has
    // "status".
    std::string list = body ? "            - condition: $statusCode == 200\n" : "";
    list += "            - condition: " + quoted + "\n";
    auto got = Convert("        - name: p\n          successCriteria:\n" + list);
    ASSERT_TRUE(got) << got.error().Message();
    const auto& assertions = (*(*got)->Options)[0]->SuccessCriteria;
    ASSERT_FALSE(assertions.empty());
    // The last assertion is the example's own; for a body condition the first is the added status
    // check.
    EXPECT_EQ(assertions.back()->TargetType.str(), body ? "responseBody" : "statusCode");
    ++converted;
  }
  // Guards against the filter above skipping nearly every example unnoticed.
  EXPECT_GE(converted, 3);
}

}  // namespace
}  // namespace generator::generate::polling_tests
