#include "config/lint/lint.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "config/internal/testing/memfs_test.h"

namespace {

namespace lint = config::lint;
using config::testing::Put;

constexpr std::string_view kLint =
    "lintVersion: 1.0.0\n"
    "defaultRuleset: strict\n"
    "rulesets:\n"
    "  strict:\n"
    "    rulesets: [base]\n"
    "    rules:\n"
    "      a: {severity: error}\n"
    "      b: {id: c, disabled: true, match: '^paths'}\n"
    "  base:\n"
    "    rules:\n"
    "      - id: x\n"
    "customRules:\n"
    "  paths: [rules/*.ts]\n"
    "  timeout: 1m30s\n";

TEST(LintLoad, FindsTheProjectFileFirst) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/work/.vantorel/lint.yaml", kLint);
  Put(*fs, "/home/u/.vantorel/lint.yaml", "lintVersion: 2.0.0\n");
  for (int i = 0; i < 3; ++i) {
    auto got = lint::Load({"/work/a/b"}, fs.get(), "/home/u");
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->Path, "/work/.vantorel/lint.yaml");
    const auto& strict = got->Lint.Rulesets.at("strict");
    EXPECT_EQ(strict.Rulesets, std::vector<std::string>{"base"});
    ASSERT_EQ(strict.Rules.size(), 2u);
    EXPECT_EQ(strict.Rules[0].ID, "a");
    EXPECT_EQ(strict.Rules[1].ID, "c");
    EXPECT_TRUE(RE2::PartialMatch("paths./pets", *strict.Rules[1].Match->Compile()));
    EXPECT_EQ(got->Lint.Rulesets.at("base").Rules[0].ID, "x");
    EXPECT_EQ(got->Lint.CustomRules->Timeout.Value(), std::chrono::seconds(90));
  }
  auto home = lint::Load({"/elsewhere"}, fs.get(), "/home/u");
  EXPECT_EQ(home->Path, "/home/u/.vantorel/lint.yaml");
  // The home directory is not walked up from.
  auto deep = lint::Load({}, fs.get(), "/home/u/x/y");
  EXPECT_TRUE(support::Is(deep.error(), support::fs::ErrNotExist));
  // A given directory that is also the home directory is not walked up from either.
  auto same = lint::Load({"/work/a"}, fs.get(), "/work/a");
  EXPECT_TRUE(support::Is(same.error(), support::fs::ErrNotExist));
}

TEST(LintLoad, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {"lintVersion: 3.0.0\n", "unsupported lint version: 3.0.0"},
      {"rulesets: {}\n", "unsupported lint version: "},
      {"lintVersion: 1.0.0\nrulesets:\n  r: [a]\n", "failed to unmarshal lint.yaml: unexpected kind 2 for Ruleset"},
      {"lintVersion: 1.0.0\nrulesets:\n  r:\n    rules: text\n", "failed to unmarshal lint.yaml: unexpected kind 8 for Ruleset"},
      {"lintVersion: 1.0.0\nrulesets:\n  r:\n    rules:\n      - match: '['\n", "failed to unmarshal lint.yaml: error parsing regexp"},
      {"lintVersion: 1.0.0\ncustomRules:\n  timeout: soon\n", "failed to unmarshal lint.yaml: time: invalid duration \"soon\""},
      {"lintVersion: [\n", "failed to unmarshal lint.yaml: /p/.vantorel/lint.yaml:"},
  };
  for (const auto& [text, prefix] : cases) {
    auto fs = support::fs::NewMemFS();
    Put(*fs, "/p/.vantorel/lint.yaml", text);
    auto got = lint::Load({"/p"}, fs.get(), "");
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_TRUE(got.error().Message().starts_with(prefix)) << got.error().Message();
    // Only a bad pattern is told apart, through the whole chain of wrappers.
    EXPECT_EQ(support::Is(got.error(), lint::ErrInvalidPattern), prefix.ends_with("regexp")) << text;
  }
}

}  // namespace
