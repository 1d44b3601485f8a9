#include "generator/internal/validation/validator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "support/testing/testdata.h"

namespace generator::validation {
namespace {

namespace fs = std::filesystem;
namespace gerr = ::generator::errors;
namespace ov = ::openapi::validation;

constexpr std::string_view kEmpty = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
)";

constexpr std::string_view kOps = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a/{id}:
    get:
      operationId: getA
      responses:
        "200": {description: ok}
  /b:
    get:
      operationId: getB
      responses:
        "200": {description: ok}
)";

class ValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("i85-validator-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "project" / ".vantorel");
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteLint(std::string_view text) { std::ofstream(root_ / "project" / ".vantorel" / "lint.yaml") << text; }
  std::string Schema() const { return (root_ / "project" / "openapi.yaml").string(); }

  document::DocumentInfo Info(std::string_view yaml, std::string schemaPath) {
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Background(), yaml);
    EXPECT_TRUE(loaded);
    document::DocumentInfo info;
    if (loaded) info.Doc = loaded->first;
    info.Schema = std::string(yaml);
    info.SchemaPath = std::move(schemaPath);
    return info;
  }

  std::shared_ptr<Validator> Make(std::string_view ruleset, std::vector<Option> extra = {}) {
    extra.push_back(WithHomeDir((root_ / "home").string()));
    extra.push_back(WithCliVersion("0.0.1"));
    auto v = NewValidator(nullptr, ruleset, extra);
    EXPECT_TRUE(v) << (v ? "" : v.error().Message());
    return v ? *v : nullptr;
  }

  static std::set<std::string> Rules(const Result& r) {
    std::set<std::string> out;
    for (const auto& e : r.Errors()) {
      if (const auto* v = support::As<gerr::ValidationError>(e)) out.insert(v->Rule);
    }
    return out;
  }

  fs::path root_;
};

TEST_F(ValidatorTest, WithoutLintYAMLTheDefaultRulesetRuns) {
  auto v = Make(kRulesetGeneration);
  EXPECT_EQ(v->GetRegisteredRules().size(), 34u);
  auto r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  ASSERT_TRUE(r);
  EXPECT_EQ(v->GetConfig().Rules.size(), 34u + 18u);
  EXPECT_EQ(v->GetUsedRulesets(), std::vector<std::string>{"vantorel-generation"});
  EXPECT_TRUE(Rules(*r).contains("vantorel-validate-document"));
  EXPECT_TRUE(r->HasFatalErrors());
  EXPECT_EQ(r->CliVersion(), "0.0.1");
  EXPECT_EQ(r->ReportData().RuleMetadata.size(), 34u);
  auto gen = v->GetRulesets()[std::string(kRulesetGeneration)];
  EXPECT_TRUE(v->AreRulesUsed(gen));
  EXPECT_TRUE(v->AreRulesUsed({}));
}

TEST_F(ValidatorTest, TheOpenAPIRulesetsLackGenerationRules) {
  for (std::string_view name : {kRulesetOpenAPI, kRulesetOpenAPIStandard}) {
    auto v = Make(kRulesetRecommended, {WithRuleset(std::string(name))});
    (void)v->ValidateDocument(support::Background(), Info(kOps, Schema()), {}, "", "", "");
    EXPECT_FALSE(v->AreRulesUsed(v->GetRulesets()[std::string(kRulesetGeneration)])) << name;
  }
  auto rec = Make(kRulesetRecommended);
  (void)rec->ValidateDocument(support::Background(), Info(kOps, ""), {}, "", "", "");
  EXPECT_TRUE(rec->AreRulesUsed(rec->GetRulesets()[std::string(kRulesetGeneration)]));
}

TEST_F(ValidatorTest, LoadingFindingsComeFirstAndDefaultEntriesSoftenThem) {
  ov::Error loading;
  loading.Rule = "validation-required-field";
  loading.Severity = ov::SeverityError;
  loading.UnderlyingError = support::New("`info.title` is required");
  ov::Error other = loading;
  other.UnderlyingError = support::New("`info.summary` is required");
  auto v = Make(kRulesetGeneration);
  auto r = v->ValidateDocument(support::Background(), Info(kOps, Schema()),
                               {ov::MakeError(loading), ov::MakeError(other)}, "go", "go", "GA");
  std::map<std::string, std::string> bySeverity;
  for (const auto& e : r->Errors()) {
    if (const auto* g = support::As<gerr::ValidationError>(e)) bySeverity[g->Message] = g->Severity;
  }
  EXPECT_EQ(bySeverity["`info.title` is required"], "warn");
  EXPECT_EQ(bySeverity["`info.summary` is required"], "error");
}

TEST_F(ValidatorTest, TheConfigurationIsKeptPerSchemaPathUntilLintYAMLChanges) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: mine\nrulesets:\n  mine:\n    rulesets: [vantorel-generation]\n");
  auto v = Make(kRulesetGeneration);
  auto r1 = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  EXPECT_TRUE(Rules(*r1).contains("vantorel-validate-document"));
  // A rule that keeps settings: a new instance whenever the configuration is loaded anew.
  auto stateful = [&] {
    for (const auto& r : v->GetRegisteredRules())
      if (r->ID() == "generator-duplicate-operation-name") return r.get();
    return static_cast<const RuleRunner*>(nullptr);
  };
  const RuleRunner* before = stateful();
  ASSERT_TRUE(before);

  // Same path, same file: the rule instances stay.
  auto r2 = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  EXPECT_EQ(stateful(), before);
  EXPECT_EQ(Rules(*r2), Rules(*r1));

  // An edit of lint.yaml is seen on the next validation of the same path.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rulesets: [vantorel-generation]
    rules:
      validate-document:
        severity: "off"
)");
  auto r3 = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  EXPECT_FALSE(Rules(*r3).contains("vantorel-validate-document"));
  EXPECT_NE(stateful(), before);
}

TEST_F(ValidatorTest, LoadFailuresAreTheOnlyErrorOfTheResult) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: missing\nrulesets: {}\n");
  auto v = Make(kRulesetGeneration);
  auto r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  auto errs = r->Errors();
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_TRUE(errs[0].Message().starts_with("failed to load lint configuration: ruleset `missing` not found in"))
      << errs[0].Message();
  EXPECT_TRUE(r->HasFatalErrors());
  EXPECT_EQ(r->CliVersion(), "");
  EXPECT_TRUE(r->ReportData().Results.empty());

  // Not cached: a fixed file is read on the next call.
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: vantorel-generation\nrulesets: {}\n");
  r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  EXPECT_TRUE(Rules(*r).contains("vantorel-validate-document"));
}

TEST_F(ValidatorTest, ABadMatchPatternIsAFindingAndTheDocumentIsStillValidated) {
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rulesets: [vantorel-generation]
    rules:
      validate-document:
        severity: "off"
      some-rule:
        match: "(unclosed"
)");
  auto v = Make(kRulesetGeneration);
  for (int round = 0; round < 2; ++round) {
    auto r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
    ASSERT_TRUE(r);
    // The pattern's finding, located in lint.yaml, and the document's own findings from the
    // built-in ruleset (lint.yaml's severity override is not half applied).
    const auto rules = Rules(*r);
    EXPECT_TRUE(rules.contains("validation-invalid-syntax")) << round;
    EXPECT_TRUE(rules.contains("vantorel-validate-document")) << round;
    bool found = false;
    for (const auto& e : r->Errors()) {
      if (const auto* f = support::As<gerr::ValidationError>(e); f && f->Rule == "validation-invalid-syntax") {
        found = true;
        EXPECT_EQ(f->Severity, gerr::SeverityError);
        EXPECT_NE(e.Message().find("lint.yaml"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("error parsing regexp"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("(unclosed"), std::string::npos) << e.Message();
      }
    }
    EXPECT_TRUE(found) << round;
  }

  // Once the pattern is mended, lint.yaml applies and the finding is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rulesets: [vantorel-generation]
    rules:
      validate-document:
        severity: "off"
)");
  auto r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {}, "go", "go", "GA");
  EXPECT_FALSE(Rules(*r).contains("validation-invalid-syntax"));
  EXPECT_FALSE(Rules(*r).contains("vantorel-validate-document"));
}

TEST_F(ValidatorTest, ARulesetOfNoBuiltinNameRegistersNoRules) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: mine\nrulesets:\n  mine:\n    rulesets: [elsewhere]\n");
  auto v = Make(kRulesetGeneration);
  ov::Error loading;
  loading.Rule = "validation-type-mismatch";
  loading.Severity = ov::SeverityError;
  loading.UnderlyingError = support::New("bad type");
  auto r = v->ValidateDocument(support::Background(), Info(kEmpty, Schema()), {ov::MakeError(loading)}, "go", "go", "GA");
  EXPECT_TRUE(v->GetRegisteredRules().empty());
  EXPECT_EQ(Rules(*r), std::set<std::string>{"validation-type-mismatch"});
}

TEST_F(ValidatorTest, ValidOperationsOnlyWhenAsked) {
  auto plain = Make(kRulesetGeneration);
  auto r = plain->ValidateDocument(support::Background(), Info(kOps, ""), {}, "go", "go", "GA");
  EXPECT_FALSE(r->OperationToFailingLineNumber());

  auto asked = Make(kRulesetGeneration, {WithParseValidOperations()});
  r = asked->ValidateDocument(support::Background(), Info(kOps, ""), {}, "go", "go", "GA");
  ASSERT_TRUE(r->OperationToFailingLineNumber());
  // getA declares a path parameter it never defines: an error on its own nodes.
  EXPECT_EQ(r->GetInvalidOperations(), std::vector<std::string>{"getA"});
  EXPECT_EQ(r->GetValidOperations(), std::vector<std::string>{"getB"});
}

TEST_F(ValidatorTest, FilterErrorsAppliesMatchFiltersAndSplits) {
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rules:
      - id: validation-invalid-reference
        match: "ignored"
        disabled: true
      - id: validation-invalid-syntax
        severity: hint
)");
  auto v = Make(kRulesetGeneration);
  (void)v->ValidateDocument(support::Background(), Info(kOps, Schema()), {}, "go", "go", "GA");
  auto mk = [](const char* rule, Severity s, const char* msg) {
    ov::Error f;
    f.Rule = rule;
    f.Severity = s;
    f.UnderlyingError = support::New(msg);
    return ov::MakeError(std::move(f));
  };
  auto [minor, major] = v->FilterErrors({mk("validation-invalid-reference", ov::SeverityError, "this is ignored"),
                                         mk("validation-invalid-reference", ov::SeverityError, "kept"),
                                         mk("validation-invalid-syntax", ov::SeverityError, "softened"),
                                         support::New("plain")});
  ASSERT_EQ(minor.size(), 1u);
  EXPECT_EQ(support::As<ov::Error>(minor[0])->UnderlyingError.Message(), "softened");
  ASSERT_EQ(major.size(), 2u);
  EXPECT_EQ(support::As<ov::Error>(major[0])->UnderlyingError.Message(), "kept");
  EXPECT_EQ(major[1].Message(), "plain");
}

TEST_F(ValidatorTest, GetRulesCoversEveryBuiltinRuleset) {
  auto v = Make(kRulesetGeneration);
  auto rules = v->GetRules();
  EXPECT_TRUE(rules.contains("generator-validate-not-schemas"));
  EXPECT_TRUE(rules.contains("owasp-no-http-basic"));
  EXPECT_TRUE(rules.contains("style-info-license"));
  EXPECT_EQ(v->GetRulesets().size(), 6u);
}

TEST_F(ValidatorTest, ThePipelineSeamTellsWhetherTheGenerationRulesRan) {
  generator::subsystem::Subsystem container;
  struct Case {
    std::string ruleset;
    bool used;
  } cases[] = {{"", true}, {"vantorel-openapi", false}, {"openapi-standard", false},
               {"vantorel-unsupported-constructs", true}};
  for (const Case& c : cases) {
    auto v = NewValidatorFactory()->NewValidator(container, kRulesetGeneration,
                                                 generate::ValidatorOptions{.CliVersion = "1", .WorkingDir = "",
                                                                            .Ruleset = c.ruleset});
    ASSERT_TRUE(v) << v.error().Message();
    document::DocumentInfo info = Info(kOps, "");
    auto r = (*v)->ValidateDocument(support::Background(), info, {}, types::Target{"go", "go", "GA"});
    ASSERT_TRUE(r);
    EXPECT_EQ((*v)->AreRulesUsed((*v)->GetRulesets()["vantorel-generation"]), c.used) << c.ruleset;
  }
}

// Every OpenAPI 3.x example document validates with the recommended and the generation
// rulesets: the run ends, no rule fails with a plain error, and every operation with an id is
// either valid or invalid.
TEST(ValidatorExamples, EveryExampleDocumentValidates) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  std::size_t documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (!entry.is_regular_file() || !(rel.starts_with("3.0/") || rel.starts_with("3.1/"))) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".yaml" && ext != ".json" && ext != ".yml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Background(), bytes);
    if (!loaded) continue;
    ++documents;
    std::set<std::string> ids;  // every operation id of the document
    {
      ::openapi::references::ResolveOptions ro;
      ro.RootDocument = support::reflect::AnyValue(loaded->first.get());
      ro.TargetDocument = ro.RootDocument;
      ro.TargetLocation = entry.path().string();
      auto idx = ::openapi::openapi::BuildIndex(support::Background(), loaded->first.get(), ro);
      ASSERT_TRUE(idx);
      for (const auto* op : (*idx)->Operations)
        if (op && op->Node && !op->Node->GetOperationID().empty()) ids.insert(op->Node->GetOperationID());
    }
    for (std::string_view ruleset : {kRulesetRecommended, kRulesetGeneration}) {
      auto v = NewValidator(nullptr, ruleset, {WithParseValidOperations(), WithHomeDir("/nonexistent")});
      ASSERT_TRUE(v);
      document::DocumentInfo info{.Doc = loaded->first, .Schema = bytes, .SchemaPath = entry.path().string(),
                                  .IsRemote = false, .Validator = nullptr};
      auto r = (*v)->ValidateDocument(support::Background(), info, loaded->second, "go", "go", "GA");
      ASSERT_TRUE(r);
      for (const auto& e : r->ReportData().Results) EXPECT_TRUE(support::As<ov::Error>(e)) << rel;
      for (const auto& e : r->Errors()) {
        const auto* g = support::As<gerr::ValidationError>(e);
        EXPECT_TRUE(g && !g->Message.starts_with("rule ") && g->Message != "failed to run linter")
            << rel << " " << ruleset << ": " << e.Message();
      }
      auto valid = r->GetValidOperations();
      auto invalid = r->GetInvalidOperations();
      std::set<std::string> covered(valid.begin(), valid.end());
      covered.insert(invalid.begin(), invalid.end());
      EXPECT_EQ(covered.size(), valid.size() + invalid.size()) << rel;
      ASSERT_TRUE(r->OperationToFailingLineNumber());
      for (const std::string& id : ids) EXPECT_TRUE(covered.contains(id)) << rel << ": " << id;
    }
  }
  EXPECT_GT(documents, 20u);
}

}  // namespace
}  // namespace generator::validation
