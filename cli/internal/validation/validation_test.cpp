/*
 * Checks with GoogleTest how findings are sorted and capped, how a document is recognised, which
 * rulesets are accepted and what a full lint reports. The first two tests pass hand-made findings
 * and short strings straight to the functions; the last two run `Validate` on documents held in
 * memory, with a temporary directory for schema paths and `lint.yaml`. The ruleset test takes one
 * directory through three states in order (no `lint.yaml`, one with another ruleset, one with a
 * broken pattern), so its steps depend on each other.
 */
#include "cli/internal/validation/validation.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "generator/pkg/errors/errors.h"

namespace validation = cli::validation;
namespace gerr = generator::errors;
namespace stdfs = std::filesystem;

namespace {

// Makes `n` findings of one severity under one rule, with the messages m0, m1 and so on. `Node` is
// null, so sorting has to manage without a place in the document.
std::vector<support::Error> Findings(int n, const char* severity) {
  std::vector<support::Error> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(gerr::MakeError(gerr::ValidationError{.Message = "m" + std::to_string(i), .Node = nullptr,
                                                        .Cause = {}, .Severity = severity, .Rule = "r"}));
  }
  return out;
}

TEST(Validation, SortsAndCapsFindings) {
  {
    validation::ValidationResult r;
    const validation::OutputLimits limits{.MaxErrors = 1000, .MaxWarnings = 1000};
    // The summary line takes one of the capped slots: of 1500 errors 999 stay, and the 1000th
    // entry tells how many were dropped, 1500 - 999 = 501. Index 998 is therefore the last real
    // finding. `AllErrors` is not capped.
    validation::sortFindings(r, Findings(1500, gerr::SeverityError), {}, &limits);
    ASSERT_EQ(r.Errors.size(), 1000u);
    EXPECT_EQ(r.Errors.back().Message(), "and 501 more errors");
    EXPECT_NE(support::As<gerr::ValidationError>(r.Errors[998]), nullptr);
    EXPECT_EQ(r.AllErrors.size(), 1500u);
    EXPECT_EQ(r.Status, "OpenAPI document invalid ✖");
  }
  {
    validation::ValidationResult r;
    const validation::OutputLimits limits{.MaxErrors = 0, .MaxWarnings = 1};
    auto findings = Findings(3, gerr::SeverityWarn);
    auto hints = Findings(2, gerr::SeverityHint);
    findings.insert(findings.end(), hints.begin(), hints.end());
    findings.push_back(gerr::MakeError(gerr::UnsupportedError{.Message = "x", .Node = nullptr}));
    // Five findings count as warnings: three of warn severity, the unsupported construct, and the
    // error from the separate warnings list. With a cap of 1 the summary takes the only slot, so
    // it speaks of all 5 and none of them is kept. The two hints go to `Infos` and do not add to
    // that number.
    validation::sortFindings(r, findings, {support::New("collected")}, &limits);
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0].Message(), "and 5 more warnings");
    EXPECT_EQ(r.Infos.size(), 2u);
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_EQ(r.Status, "OpenAPI document valid with warnings ⚠");
  }
  {
    validation::ValidationResult r;
    // An error that carries no severity is sorted as an error, and null limits are allowed.
    validation::sortFindings(r, {support::New("plain failure")}, {}, nullptr);
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0].Message(), "plain failure");
  }
  {
    validation::ValidationResult r;
    validation::sortFindings(r, {}, {}, nullptr);
    EXPECT_EQ(r.Status, "OpenAPI document valid ✓");
  }
}

TEST(Validation, LooksLikeAnOpenAPISpec) {
  // All three keys are needed: the Swagger case lacks `openapi`, the webhooks case lacks `paths`.
  // Text that does not parse and a top-level list give false instead of an error.
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {"openapi: 3.0.3\ninfo: {}\npaths: {}\n", true},
      {"{\"openapi\": \"3.1.0\", \"info\": {}, \"paths\": {}}", true},
      {"swagger: \"2.0\"\ninfo: {}\npaths: {}\n", false},
      {"openapi: 3.1.0\ninfo: {}\nwebhooks: {}\n", false},
      {"{: nope", false},
      {"- a\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validation::LooksLikeAnOpenAPISpecContent(c.text), c.want) << c.text;
  EXPECT_FALSE(validation::LooksLikeAnOpenAPISpec("/nonexistent/spec.yaml"));
}

TEST(Validation, RulesetsOutsideTheBuiltInOnesNeedLintYAML) {
  // `mkdtemp` writes the final name over the six X characters, so this must be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/validation-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The schema path in the first two calls is the bare "a.yaml", so the search for `lint.yaml`
  // depends on the working directory. The old one is kept to be restored at the end.
  const auto old = stdfs::current_path();
  stdfs::current_path(dir);
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  // The document has neither `info` nor `paths`, yet the error speaks of the ruleset alone: that
  // check comes before any linting.
  auto custom = validation::Validate(ctx, {.Schema = "openapi: 3.0.3\n", .SchemaPath = "a.yaml", .Ruleset = "mine"},
                                     cli::log::NewNoop());
  ASSERT_FALSE(custom);
  // The error names what there is: the built-in rulesets, and whether lint.yaml adds any.
  EXPECT_EQ(custom.error().Message(),
            "unknown ruleset \"mine\": the built-in rulesets are vantorel-recommended, vantorel-generation, "
            "vantorel-unsupported-constructs, vantorel-openapi, openapi-standard, owasp, vacuum, and no "
            ".vantorel/lint.yaml defines more");
  stdfs::create_directories(dir + "/.vantorel");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // `Validate` reads it.
  std::ofstream(dir + "/.vantorel/lint.yaml") << "lintVersion: 1.0.0\ndefaultRuleset: other\nrulesets:\n  other:\n    rulesets: []\n";
  auto undefined = validation::Validate(ctx, {.Schema = "openapi: 3.0.3\n", .SchemaPath = "a.yaml", .Ruleset = "mine"},
                                        cli::log::NewNoop());
  ASSERT_FALSE(undefined);
  const std::string message = undefined.error().Message();
  // Start and end are compared separately, which leaves open how the path before `.vantorel` is
  // written.
  EXPECT_EQ(message.rfind("unknown ruleset \"mine\": the built-in rulesets are vantorel-recommended, ", 0), 0u)
      << message;
  EXPECT_TRUE(message.ends_with(".vantorel/lint.yaml defines other")) << message;
  // Every built-in name is accepted without a lint.yaml of its own.
  for (const std::string& name : validation::builtInRulesets()) {
    // `checkRuleset` returns an `Error`, which is true when something failed, while the `Result`
    // of `Validate` is true on success. False means accepted here.
    auto known = validation::checkRuleset(ctx, {.Schema = "openapi: 3.0.3\n", .SchemaPath = "a.yaml", .Ruleset = name});
    EXPECT_FALSE(known) << name << ": " << known.Message();
  }

  // A `match` pattern that does not compile: the document is still validated, and the pattern is
  // one of the findings.
  std::ofstream(dir + "/.vantorel/lint.yaml")
      << "lintVersion: 1.0.0\ndefaultRuleset: mine\nrulesets:\n  mine:\n    rules:\n      - {id: x, match: '[a'}\n";
  auto badPattern = validation::Validate(
      ctx, {.Schema = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n", .SchemaPath = dir + "/a.yaml",
            .Ruleset = "mine", .SkipReport = true},
      cli::log::NewNoop());
  // An invalid document still gives a result, with its errors in the lists; only a failure to lint
  // at all comes back as an error.
  ASSERT_TRUE(badPattern) << badPattern.error().Message();
  std::set<std::string> rules;
  for (const auto& e : (*badPattern)->Errors) {
    if (const auto* v = support::As<gerr::ValidationError>(e)) rules.insert(v->Rule);
  }
  // The two rules have separate causes, the broken pattern and the empty `paths`. Finding both
  // shows that the bad pattern did not stop the other checks.
  EXPECT_TRUE(rules.contains("validation-invalid-syntax"));
  EXPECT_TRUE(rules.contains("vantorel-validate-document"));
  EXPECT_EQ((*badPattern)->Status, "OpenAPI document invalid ✖");
  // Leave the directory before it is deleted, so that the process does not keep a working
  // directory that is gone.
  stdfs::current_path(old);
  stdfs::remove_all(dir);
}

TEST(Validation, TheGenerationValidatorLintsTheDocument) {
  char tmpl[] = "/tmp/validation-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  // No paths: the generator's own document rule.
  auto empty = validation::Validate(ctx,
                                    {.Schema = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n",
                                     .SchemaPath = dir + "/a.yaml", .SkipReport = true},
                                    cli::log::NewNoop());
  ASSERT_TRUE(empty) << empty.error().Message();
  bool documentRule = false;
  for (const auto& e : (*empty)->Errors) {
    // The flag is or-ed so that a later finding of another rule cannot clear it.
    if (const auto* v = support::As<gerr::ValidationError>(e)) documentRule = documentRule || v->Rule == "vantorel-validate-document";
  }
  EXPECT_TRUE(documentRule);
  EXPECT_EQ((*empty)->Status, "OpenAPI document invalid ✖");

  // Valid operations come from the validator when asked for.
  auto ops = validation::Validate(ctx,
                                  {.Schema = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /a:\n    get:\n"
                                             "      operationId: getA\n      responses: {'200': {description: ok}}\n",
                                   .SchemaPath = dir + "/b.yaml", .ParseValidOperations = true, .SkipReport = true},
                                  cli::log::NewNoop());
  ASSERT_TRUE(ops) << ops.error().Message();
  // Operations are listed by `operationId`, not by path and method.
  EXPECT_EQ((*ops)->ValidOperations, std::vector<std::string>{"getA"});
  EXPECT_TRUE((*ops)->InvalidOperations.empty());
  stdfs::remove_all(dir);
}

}  // namespace
