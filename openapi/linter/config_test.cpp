/*
 * Tests reading a linter configuration from YAML and JSON text, its validation, and the severity
 * helpers. Most tests parse a text, decode it into a `Config` through `Read`, and compare the
 * error message and the resulting fields. `Msg` turns success into an empty string, so one
 * comparison covers both outcomes. Table-driven tests build a new configuration for each case,
 * while two others reuse one to show what a later read replaces or keeps.
 */
#include "openapi/linter/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace {

namespace linter = openapi::linter;
namespace validation = openapi::validation;
namespace yaml = support::yaml;

// Reads `text` into `cfg` the way callers do, through the typed decoding.
support::Error Read(std::string_view text, linter::Config& cfg) {
  // A syntax error in the text comes back in the same way as a decoding error, so a broken test
  // input shows up in the message comparison.
  auto doc = yaml::Parse(text);
  if (!doc) return doc.error();
  return yaml::Decode(**doc, cfg);
}

// Success gives the empty string, which the tables use as the expected error of a good input.
std::string Msg(const support::Error& err) { return err ? err.Message() : ""; }

TEST(LinterConfig, ExtendsForms) {
  struct Case {
    std::string name;
    std::string yaml;
    std::vector<std::string> want;
    std::string err;
  };
  // Covers the three outcomes for `extends`: replaced by a text or list, emptied by any of the
  // three spellings of null, or left alone. The last case has a different message because a list
  // is decoded element by element and fails as a type error.
  const std::vector<Case> cases = {
      {"one text", "extends: recommended\n", {"recommended"}, ""},
      {"quoted text", "extends: 'recommended'\n", {"recommended"}, ""},
      {"list keeps order", "extends: [recommended, security]\n", {"recommended", "security"}, ""},
      {"null empties", "extends: null\n", {}, ""},
      {"tilde empties", "extends: ~\n", {}, ""},
      {"empty value empties", "extends:\n", {}, ""},
      {"absent keeps what was there", "output_format: text\n", {"kept"}, ""},
      {"number", "extends: 3\n", {"kept"}, "extends must be a string or list of strings"},
      {"boolean", "extends: true\n", {"kept"}, "extends must be a string or list of strings"},
      {"mapping", "extends: {a: b}\n", {"kept"}, "extends must be a string or list of strings"},
      {"list of mappings", "extends: [{a: b}]\n", {"kept"},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linter::Config cfg = linter::NewConfig();
    // The seed tells an untouched list from an emptied one: a failed read or an absent key must
    // leave `kept`, a null must remove it.
    cfg.Extends = {"kept"};
    EXPECT_EQ(Msg(Read(c.yaml, cfg)), c.err);
    EXPECT_EQ(cfg.Extends, c.want);
  }
}

TEST(LinterConfig, ReadsEveryKeyAndReplacesWhatWasThere) {
  linter::Config cfg = linter::NewConfig();
  // Old values are planted so that the checks below fail if reading merges with them instead of
  // replacing them.
  cfg.OutputFormat = "old";
  cfg.Rules.push_back({.ID = "old-rule"});
  ASSERT_EQ(Msg(Read(R"(
extends: [all]
unknown: ignored
rules:
  - id: style-a
    severity: " Warn "
  - id: style-b
    disabled: true
    match: "^summary .*missing$"
  - id: style-c
    severity: INFO
    disabled: false
categories:
  security: {enabled: false, severity: error}
  style: {enabled: true}
output_format: json
custom_rules:
  paths: [rules/*.ts, extra.js]
  timeout: 1m30s
)",
                     cfg)),
            "");
  EXPECT_EQ(cfg.Extends, std::vector<std::string>{"all"});
  // Fatal on a mismatch, since the lines below index into the list.
  ASSERT_EQ(cfg.Rules.size(), 3u);
  EXPECT_EQ(cfg.Rules[0].ID, "style-a");
  // The quotes in the YAML keep the blanks of `" Warn "`, so this covers trimming, casing and the
  // short form at once.
  EXPECT_EQ(cfg.Rules[0].Severity, validation::SeverityWarning);
  // Absent must stay distinct from false; the third entry, with `disabled: false`, shows the other
  // state.
  EXPECT_FALSE(cfg.Rules[0].Disabled.has_value());
  EXPECT_FALSE(cfg.Rules[0].Match.has_value());
  EXPECT_EQ(cfg.Rules[1].Disabled, true);
  EXPECT_FALSE(cfg.Rules[1].Severity.has_value());
  ASSERT_TRUE(cfg.Rules[1].Match.has_value());
  EXPECT_TRUE(cfg.Rules[1].Match->Matches("summary is missing"));
  // The `^` in the pattern ties it to the start of the message, although matching as such is
  // unanchored.
  EXPECT_FALSE(cfg.Rules[1].Match->Matches("the summary is missing"));
  EXPECT_EQ(cfg.Rules[2].Severity, validation::SeverityHint);
  EXPECT_EQ(cfg.Rules[2].Disabled, false);
  // Checked before the lookups, because `operator[]` on a map would quietly create a missing
  // category.
  ASSERT_EQ(cfg.Categories.size(), 2u);
  EXPECT_EQ(cfg.Categories["security"].Enabled, false);
  EXPECT_EQ(cfg.Categories["security"].Severity, validation::SeverityError);
  EXPECT_EQ(cfg.Categories["style"].Enabled, true);
  EXPECT_FALSE(cfg.Categories["style"].Severity.has_value());
  EXPECT_EQ(cfg.OutputFormat, "json");
  ASSERT_TRUE(cfg.CustomRules.has_value());
  EXPECT_EQ(cfg.CustomRules->Paths, (std::vector<std::string>{"rules/*.ts", "extra.js"}));
  // 1m30s is 60 + 30 seconds.
  EXPECT_EQ(cfg.CustomRules->Timeout, std::chrono::seconds(90));

  // A second read without those keys empties them; `extends` stays.
  ASSERT_EQ(Msg(Read("unknown: 1\n", cfg)), "");
  EXPECT_EQ(cfg.Extends, std::vector<std::string>{"all"});
  // These become empty because the reader's locals start empty and are moved in even when their
  // key is absent.
  EXPECT_TRUE(cfg.Rules.empty());
  EXPECT_TRUE(cfg.Categories.empty());
  EXPECT_EQ(cfg.OutputFormat, "");
  EXPECT_FALSE(cfg.CustomRules.has_value());
}

// The same `Read` takes JSON, as its braces, brackets and quoted texts are also YAML flow syntax.
TEST(LinterConfig, JSONReadsLikeYAML) {
  linter::Config cfg = linter::NewConfig();
  ASSERT_EQ(Msg(Read(R"({"extends": "security", "rules": [{"id": "x-y", "severity": "hint"}],
                         "custom_rules": {"paths": [], "timeout": "500ms"}})",
                     cfg)),
            "");
  EXPECT_EQ(cfg.Extends, std::vector<std::string>{"security"});
  ASSERT_EQ(cfg.Rules.size(), 1u);
  EXPECT_EQ(cfg.Rules[0].Severity, validation::SeverityHint);
  // An empty `paths` list still makes the record present.
  ASSERT_TRUE(cfg.CustomRules.has_value());
  EXPECT_TRUE(cfg.CustomRules->Paths.empty());
  EXPECT_EQ(cfg.CustomRules->Timeout, std::chrono::milliseconds(500));
}

TEST(LinterConfig, ReadErrors) {
  struct Case {
    std::string name;
    std::string yaml;
    std::string err;
  };
  // Messages are compared whole, so wording, line numbers and order are all fixed here. Severity
  // and pattern errors appear alone, while type errors come under one heading: the gathered case
  // joins two from a rule entry with one from `output_format`, in the order in which the keys are
  // read.
  const std::vector<Case> cases = {
      {"rule severity unknown", "rules: [{id: a-b, severity: critical}]\n", R"(unknown severity "critical")"},
      {"severity named as written", "rules: [{id: a-b, severity: ' Fatal\t'}]\n", R"(unknown severity " Fatal\t")"},
      {"category severity unknown", "categories: {style: {severity: loud}}\n", R"(unknown severity "loud")"},
      {"match does not compile", "rules: [{id: a-b, match: '('}]\n", "error parsing regexp: missing closing ): `(`"},
      {"match with lookahead", "rules: [{id: a-b, match: 'a(?=b)'}]\n",
       "error parsing regexp: invalid or unsupported Perl syntax: `(?=`"},
      {"match too long", "rules: [{id: a-b, match: '" + std::string(5000, 'a') + "'}]\n",
       "match pattern of 5000 bytes is longer than the limit of 4096 bytes"},
      {"timeout bare number", "custom_rules: {timeout: 10}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!int `10` into time.Duration"},
      {"timeout not a duration", "custom_rules: {timeout: soon}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `soon` into time.Duration"},
      {"type errors are gathered", "rules: [{id: [x], disabled: maybe}]\noutput_format: {a: 1}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string\n"
       "  line 1: cannot unmarshal !!str `maybe` into bool\n  line 2: cannot unmarshal !!map into string"},
      {"not a mapping", "- a\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into linter.Config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linter::Config cfg = linter::NewConfig();
    EXPECT_EQ(Msg(Read(c.yaml, cfg)), c.err);
  }
}

TEST(LinterConfig, TimeoutForms) {
  struct Case {
    std::string yaml;
    std::chrono::nanoseconds want;
  };
  // Units may be combined: 2h1m is 120 + 1 = 121 minutes. A null and an absent timeout both give
  // zero.
  const std::vector<Case> cases = {
      {"custom_rules: {timeout: 10s}\n", std::chrono::seconds(10)},
      {"custom_rules: {timeout: 250us}\n", std::chrono::microseconds(250)},
      {"custom_rules: {timeout: 2h1m}\n", std::chrono::minutes(121)},
      {"custom_rules: {timeout: null}\n", std::chrono::nanoseconds(0)},
      {"custom_rules: {paths: [a.ts]}\n", std::chrono::nanoseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    linter::Config cfg = linter::NewConfig();
    ASSERT_EQ(Msg(Read(c.yaml, cfg)), "");
    // The record exists even when its timeout is null, because `custom_rules` itself holds a
    // mapping.
    ASSERT_TRUE(cfg.CustomRules.has_value());
    EXPECT_EQ(cfg.CustomRules->Timeout, c.want);
  }
}

TEST(LinterConfig, ParseSeverity) {
  struct Case {
    std::string in;
    std::string want;  // the severity, or the error
  };
  // The empty text is an error, not a default, and `warnings` shows that the whole word has to
  // match, not just its beginning.
  const std::vector<Case> cases = {
      {"error", "error"},       {"ERROR", "error"},   {" Warn ", "warning"}, {"warning", "warning"},
      {"\tWARNING\n", "warning"}, {"hint", "hint"},   {"INFO", "hint"},      {"critical", R"(unknown severity "critical")"},
      {"", R"(unknown severity "")"}, {"warnings", R"(unknown severity "warnings")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto s = linter::parseSeverity(c.in);
    // Folds both outcomes into one text, so accepted and refused inputs share a table.
    EXPECT_EQ(s ? std::string(s->String()) : s.error().Message(), c.want);
  }
}

TEST(LinterConfig, ValidateWantsAnIDForEveryEntry) {
  linter::Config cfg = linter::NewConfig();
  // Reading accepts the blank id without complaint; only `Validate` refuses it.
  ASSERT_EQ(Msg(Read("rules: [{id: a-b}, {id: '  ', severity: hint}]\n", cfg)), "");
  EXPECT_EQ(Msg(cfg.Validate()), "rule entry missing id");
  // With the id filled in, the unknown rule, ruleset and category names set here must all pass.
  cfg.Rules[1].ID = "unknown-rule";
  cfg.Extends = {"no-such-ruleset"};
  cfg.Categories["no-such-category"] = {};
  EXPECT_EQ(Msg(cfg.Validate()), "");
  // This read replaces both earlier entries with one that has no `id` key, whose empty id must be
  // refused like the blank one.
  ASSERT_EQ(Msg(Read("rules: [{severity: hint}]\n", cfg)), "");
  EXPECT_EQ(Msg(cfg.Validate()), "rule entry missing id");
}

TEST(LinterConfig, GetSeverity) {
  // Nothing is configured, so the caller's default has to come back.
  linter::RuleConfig none;
  EXPECT_EQ(none.GetSeverity(validation::SeverityWarning), validation::SeverityWarning);
  // The free function accepts a null configuration, which the member function cannot.
  EXPECT_EQ(linter::GetSeverity(nullptr, validation::SeverityError), validation::SeverityError);
  linter::RuleConfig hint{.Severity = validation::SeverityHint};
  // The default passed in differs from the configured value, so returning the default by mistake
  // would show.
  EXPECT_EQ(hint.GetSeverity(validation::SeverityError), validation::SeverityHint);
  EXPECT_EQ(linter::GetSeverity(&hint, validation::SeverityWarning), validation::SeverityHint);
}

}  // namespace
