/*
 * Checks how lint output and the generator's own findings become one validation result:
 * conversion, counts, ordering, filtering, rule summaries and the validity of operations. The
 * helpers build two kinds of finding, the linter's error type and the generator's, because a
 * result takes in both and plain errors besides. The earlier tests feed hand-made findings with
 * bare nodes. The last one loads a real document, since tying a finding to its operation needs an
 * index built over that document's nodes.
 */
#include "generator/internal/validation/result.h"

#include <gtest/gtest.h>

#include "generator/internal/validation/rules_test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"

namespace generator::validation {
namespace {

namespace ov = ::openapi::validation;
namespace gerr = ::generator::errors;

// Only the position is set; the node has no content, which is enough for code that reads a
// finding's line and column.
support::yaml::NodePtr NodeAt(int line, int column = 1) {
  auto n = std::make_shared<support::yaml::Node>();
  n->Line = line;
  n->Column = column;
  return n;
}

// Leaving out `node` gives a finding without a position, the case that can't be tied to a line or
// an operation.
support::Error Finding(std::string rule, Severity s, std::string message, support::yaml::NodePtr node = nullptr) {
  ov::Error f;
  f.Rule = std::move(rule);
  f.Severity = s;
  f.UnderlyingError = support::New(std::move(message));
  f.Node = std::move(node);
  return ov::MakeError(std::move(f));
}

support::Error GenFinding(const char* severity, int line) {
  return gerr::MakeError(gerr::ValidationError{.Message = std::string(severity) + std::to_string(line),
                                               .Node = line ? NodeAt(line) : nullptr,
                                               .Cause = {},
                                               .Severity = severity,
                                               .Rule = "r"});
}

TEST(ValidationResult, TransformCountsConvertsAndDescribesRules) {
  ::openapi::linter::Output out;
  // One finding of each severity plus a plain error. The plain one is left out of the report's
  // results and counts, hence 3 results below, but it does appear among the four errors.
  out.Results = {Finding("generator-duplicate-tag", ov::SeverityError, "tag clash", NodeAt(3)),
                 Finding("validation-required-field", ov::SeverityWarning, "`info.title` is required", NodeAt(2)),
                 Finding("custom-rule", ov::SeverityHint, "hmm"), support::New("rule x: boom")};
  RuleList rules = NewRuleset(kRulesetGeneration).value();
  auto r = transformLintResult(out, nullptr, "openapi: 3.1.0\n", rules, false, "1.2.3");
  ASSERT_TRUE(r);
  const auto& data = r->ReportData();
  EXPECT_EQ(data.Results.size(), 3u);
  EXPECT_EQ(data.Statistics.TotalErrors, 1);
  EXPECT_EQ(data.Statistics.TotalWarnings, 1);
  EXPECT_EQ(data.Statistics.TotalHints, 1);
  EXPECT_EQ(data.SpecBytes, "openapi: 3.1.0\n");
  EXPECT_EQ(r->CliVersion(), "1.2.3");
  EXPECT_FALSE(r->OperationToFailingLineNumber());
  // Registered rules, and the unregistered rules of findings.
  EXPECT_TRUE(data.RuleMetadata.contains("generator-validate-types"));
  ASSERT_TRUE(data.RuleMetadata.contains("custom-rule"));
  // The rule list has no "custom-rule", so its summary comes from the id: the part after the first
  // dash, capitalised.
  EXPECT_EQ(data.RuleMetadata.at("custom-rule").Summary, "Rule");
  ASSERT_TRUE(data.RuleMetadata.contains("validation-required-field"));
  EXPECT_FALSE(data.RuleMetadata.at("validation-required-field").Summary.empty());

  auto errs = r->Errors();
  ASSERT_EQ(errs.size(), 4u);
  const auto* first = support::As<gerr::ValidationError>(errs[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Severity, "error");
  EXPECT_EQ(first->Message, "tag clash");
  EXPECT_EQ(first->Rule, "generator-duplicate-tag");
  EXPECT_FALSE(first->Cause);
  EXPECT_EQ(support::As<gerr::ValidationError>(errs[1])->Severity, "warn");
  EXPECT_EQ(support::As<gerr::ValidationError>(errs[2])->Severity, "hint");
  // A plain error is wrapped as a generator finding with severity "error", so it makes the result
  // fatal like a real one.
  const auto* plain = support::As<gerr::ValidationError>(errs[3]);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Message, "rule x: boom");
  EXPECT_EQ(plain->Severity, "error");
  EXPECT_TRUE(r->HasFatalErrors());
}

// When the linter itself fails there are no results to convert. The failure becomes a single
// finding whose cause keeps the original message, while the report stays empty and no operation
// counts as valid.
TEST(ValidationResult, AFailedLintRunIsOneFatalFinding) {
  auto r = transformLintResult(std::unexpected(support::New("index failed")), nullptr, "", {}, true, "9");
  auto errs = r->GetValidationErrors();
  ASSERT_EQ(errs.size(), 1u);
  const auto* v = support::As<gerr::ValidationError>(errs[0]);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Message, "failed to run linter");
  EXPECT_EQ(v->Cause.Message(), "index failed");
  EXPECT_TRUE(r->HasFatalErrors());
  EXPECT_TRUE(r->ReportData().Results.empty());
  EXPECT_TRUE(r->GetValidOperations().empty());
}

TEST(ValidationResult, SortedErrorsGoHintsWarningsErrorsByLine) {
  // The input is deliberately out of order. Severity decides first, then the line, so "hint0"
  // without a node leads the hints, and the plain error comes after "error2".
  auto r = NewResult(std::nullopt,
                     {GenFinding("error", 2), support::New("plain"), GenFinding("warn", 9), GenFinding("hint", 5),
                      GenFinding("warn", 1), GenFinding("hint", 0)},
                     "", std::nullopt);
  std::vector<std::string> got;
  for (const auto& e : r->GetValidationErrors()) {
    const auto* v = support::As<gerr::ValidationError>(e);
    got.push_back(v ? v->Message : e.Message());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"hint0", "hint5", "warn1", "warn9", "error2", "plain"}));
  EXPECT_TRUE(r->HasFatalErrors());
  auto quiet = NewResult(std::nullopt, {GenFinding("warn", 1), GenFinding("hint", 2)}, "", std::nullopt);
  EXPECT_FALSE(quiet->HasFatalErrors());
  // Warnings and hints alone are not fatal; an error added after construction must still turn the
  // result fatal.
  quiet->AddError(support::New("later step failed"));
  EXPECT_TRUE(quiet->HasFatalErrors());
}

TEST(ValidationResult, InsertCountsAndFiltersJSONSchemaNoise) {
  auto r = NewResult(std::nullopt, {}, "", std::nullopt);
  // Dropped as noise, so only the next two inserts are counted: two results and two warnings. The
  // plain error at the end is not recorded either, and none of the four reaches `Errors()`.
  r->Insert(Finding("validate-json-schema", ov::SeverityWarning, "Missing Properties: 'description' at /x"));
  r->Insert(Finding("validate-json-schema", ov::SeverityWarning, "something else"));
  r->Insert(GenFinding("warn", 4));  // the generator's warning hook hands generator findings
  r->Insert(support::New("not a finding"));
  EXPECT_EQ(r->ReportData().Results.size(), 2u);
  EXPECT_EQ(r->ReportData().Statistics.TotalWarnings, 2);
  EXPECT_TRUE(r->Errors().empty());
  EXPECT_TRUE(filterJSONSchemaErrors("validate-json-schema", "a /response/required b"));
  EXPECT_TRUE(filterJSONSchemaErrors("validate-json-schema", "Minimum 1 items required, but found 0 items"));
  // The filter depends on the rule id as well as the text, so the same kind of message under
  // another rule is kept.
  EXPECT_FALSE(filterJSONSchemaErrors("other", "missing properties: 'description'"));
}

// A summary is the first sentence or line of the description, and falls back to the id when there
// is none. Over 120 bytes it is cut to 117 plus "...", so 200 letters give 120 bytes while exactly
// 120 stay whole. A cut inside a multibyte letter moves back to its start, here from 117 to 116.
TEST(ValidationResult, RuleSummaries) {
  const std::string long200(200, 'a');
  const std::string exact120(120, 'b');
  // 116 ASCII bytes and a two-byte letter across the cut at 117.
  const std::string multibyte = std::string(116, 'c') + "\xC3\xA9" + std::string(40, 'd');
  struct Case {
    std::string description, id, want;
  } cases[] = {
      {"  First line here. Second sentence.\nmore", "x-y", "First line here."},
      {"One line\nTwo", "", "One line"},
      {long200, "", std::string(117, 'a') + "..."},
      {exact120, "", exact120},
      {multibyte, "", std::string(116, 'c') + "..."},
      {"", "generator-duplicate-schema-name", "Duplicate schema name"},
      {"", "nodash", "Nodash"},
      {"", "trailing-", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(buildRuleSummary(c.description, c.id), c.want) << c.description << c.id;
}

// The third operation has no `operationId`, so it can't be named in the validity map and must be
// absent from it.
constexpr std::string_view kTwoOps = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      operationId: getA
      parameters:
        - name: p
          in: query
          schema: {type: string}
      responses:
        "200": {description: ok}
  /b:
    get:
      operationId: getB
      responses:
        "200": {description: ok}
  /c:
    get:
      responses:
        "200": {description: ok}
)";

TEST(ValidationResult, OperationValidityFollowsErrorFindingsOnOperationNodes) {
  testing::Loaded l = testing::Load(kTwoOps);
  ASSERT_TRUE(l.doc);
  ::openapi::references::ResolveOptions ro;
  ro.RootDocument = support::reflect::AnyValue(l.doc.get());
  ro.TargetDocument = support::reflect::AnyValue(l.doc.get());
  ro.TargetLocation = "openapi.yaml";
  // The index from `Load` is built without the node-to-operation map, so the test builds its own
  // with that option turned on.
  auto idx = ::openapi::openapi::BuildIndex(support::Background(), l.doc.get(), ro,
                                            {::openapi::openapi::WithNodeOperationMap()});
  ASSERT_TRUE(idx);
  std::shared_ptr<const ::openapi::openapi::Index> index(std::move(*idx));
  // A node inside getA's parameter: the first parameter's mapping.
  ASSERT_FALSE(index->InlineParameters.empty());
  auto param = index->InlineParameters[0]->Node->GetObject();
  ASSERT_TRUE(param);
  support::yaml::NodePtr paramNode = param->GetRootNode();
  ASSERT_TRUE(paramNode);
  // Checked first, so that a missing mapping fails here and not as a puzzling validity result
  // below.
  ASSERT_FALSE(index->GetNodeOperations(paramNode).empty());

  ::openapi::linter::Output out;
  // The warning must not fail getA, the two errors on one node must give a single entry, and the
  // error without a node must touch no operation.
  out.Results = {Finding("r", ov::SeverityWarning, "w", paramNode), Finding("r", ov::SeverityError, "e1", paramNode),
                 Finding("r", ov::SeverityError, "e2", paramNode), Finding("r", ov::SeverityError, "nowhere")};
  DocumentInfo info = engine::NewDocumentInfoWithIndex(l.doc, "openapi.yaml", index);
  OperationValidity v = buildOperationValidity(out, info);
  // A failing operation maps to the line of its error; -1 marks one without errors.
  EXPECT_EQ(v, (OperationValidity{{"getA", paramNode->Line}, {"getB", -1}}));

  auto r = transformLintResult(out, &info, kTwoOps, {}, true, "");
  EXPECT_EQ(r->GetValidOperations(), std::vector<std::string>{"getB"});
  EXPECT_EQ(r->GetInvalidOperations(), std::vector<std::string>{"getA"});
}

}  // namespace
}  // namespace generator::validation
