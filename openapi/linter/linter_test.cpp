/*
 * Exercises the lint engine with a stub document type and stub rules whose findings each test
 * chooses. Most tests build a registry, read a configuration from YAML text, hand both to a linter
 * and compare the rules chosen or the findings returned with an expected list. Covered are
 * registry lookups, rule selection, version filtering, grading, sorting, faults inside rules,
 * cancellation and the configuration each rule receives. The stub rules and helper functions below
 * are shared by the tests, while registries and linters are built afresh, so no test depends on
 * another having run.
 */
#include "openapi/linter/linter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "openapi/linter/linter_impl.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

// A document type of the tests' own: the engine knows no format.
struct StubDoc {
  // Lint does not read this when it filters by version; that choice comes from LintOptions. The
  // field lets a rule show that it was handed the right document.
  std::string Version;
};

// Explicit instantiation compiles every member of the template, even those no test calls. It needs
// the bodies from linter_impl.h, and must stand outside the unnamed namespace below, which does
// not enclose the templates.
template class openapi::linter::Registry<StubDoc>;
template class openapi::linter::Linter<StubDoc>;

namespace {

namespace linter = openapi::linter;
namespace validation = openapi::validation;
namespace yaml = support::yaml;

// Only the kind and the position are set, which is all a finding needs here to be placed and
// sorted.
yaml::NodePtr At(int line, int column) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Line = line;
  n->Column = column;
  return n;
}

// The result prints as "[line:column] severity rule message", the form several tests compare
// against. Without a position it lands at 1:1.
support::Error Finding(std::string rule, validation::Severity severity, std::string message, int line = 1,
                       int column = 1) {
  return validation::NewNodeError(severity, rule, support::New(std::move(message)), At(line, column));
}

// A rule that reports what `findings` gives it; by default one finding at line `line` with
// the rule's default severity as the configuration grades it.
class StubRule : public linter::RuleRunner<StubDoc> {
 public:
  using Findings = std::function<std::vector<support::Error>(const linter::DocumentInfo<StubDoc>&,
                                                             const linter::RuleConfig&)>;
  // An empty version list leaves the rule open to every version filter, and a null callback
  // selects the single built-in finding at 10:1.
  StubRule(std::string id, std::string category, validation::Severity severity = validation::SeverityWarning,
           std::vector<std::string> versions = {}, Findings findings = nullptr)
      : id_(std::move(id)), category_(std::move(category)), severity_(severity), versions_(std::move(versions)),
        findings_(std::move(findings)) {}

  std::string Category() const override { return category_; }
  validation::Severity DefaultSeverity() const override { return severity_; }
  std::string Description() const override { return "a rule of the tests"; }
  std::string ID() const override { return id_; }
  std::string Link() const override { return "https://example.test/rules#" + id_; }
  std::vector<support::Error> Run(const support::Context&, const linter::DocumentInfo<StubDoc>& doc,
                                  const linter::RuleConfig& config) const override {
    // Counted before anything else, so a call whose callback throws is counted too.
    ++runs;
    if (findings_) return findings_(doc, config);
    // The configured severity wins and the rule's own is the fallback: style-b is a hint by
    // default but reports an error when its configuration says so.
    return {Finding(id_, config.GetSeverity(severity_), id_ + " found something", 10, 1)};
  }
  std::string Summary() const override { return id_; }
  std::vector<std::string> Versions() const override { return versions_; }

  // Run is const, hence mutable, and rules may run on several workers at once, hence atomic.
  mutable std::atomic<int> runs{0};

 private:
  std::string id_, category_;
  validation::Severity severity_;
  std::vector<std::string> versions_;
  Findings findings_;
};

// Decodes the text over the defaults from NewConfig, so keys left out keep their default values. A
// bad text marks the test as failed but does not end it, which is why the result is checked again
// before it is dereferenced.
linter::Config ReadConfig(std::string_view text) {
  linter::Config cfg = linter::NewConfig();
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value());
  if (doc) {
    support::Error err = yaml::Decode(**doc, cfg);
    EXPECT_FALSE(err) << err.Message();
  }
  return cfg;
}

// The registry most tests use: two style rules, a security rule, a rule for 3.1 documents and
// one with no versions in a category of its own; rulesets "basic" and "safe".
linter::Registry<StubDoc> TestRegistry() {
  auto reg = linter::NewRegistry<StubDoc>();
  reg.Register(std::make_shared<StubRule>("style-a", "style"));
  reg.Register(std::make_shared<StubRule>("style-b", "style", validation::SeverityHint));
  reg.Register(std::make_shared<StubRule>("owasp-c", "security", validation::SeverityError));
  reg.Register(std::make_shared<StubRule>("oas3-d", "schemas", validation::SeverityWarning, std::vector<std::string>{"3.1"}));
  // Two full versions let the tests tell a match on "3.0.3" from the shorter filter "3.0", which
  // must not admit this rule.
  reg.Register(std::make_shared<StubRule>("style-e", "style", validation::SeverityWarning,
                                          std::vector<std::string>{"3.0.0", "3.0.3"}));
  // An error that is false means success. The rules have to be in place by now, since
  // RegisterRuleset refuses unknown ids. The ids of "basic" are deliberately not in alphabetical
  // order, so a test can tell the stored order from a sorted one.
  EXPECT_FALSE(reg.RegisterRuleset("basic", {"style-a", "owasp-c"}));
  EXPECT_FALSE(reg.RegisterRuleset("safe", {"owasp-c"}));
  return reg;
}

// "rule severity" for every result, in order; plain errors as their text.
std::vector<std::string> Summaries(const linter::Output& out) {
  std::vector<std::string> s;
  for (const support::Error& e : out.Results) {
    // As gives null when the error holds no finding, and such an error is listed by its message.
    if (const auto* f = support::As<validation::Error>(e)) s.push_back(f->Rule + " " + std::string(f->Severity.String()));
    else s.push_back(e.Message());
  }
  return s;
}

linter::DocumentInfo<StubDoc> Doc(std::string version = "3.0.3") {
  // The location "api.yaml" is what Lint copies into a rule's resolve options when they name no
  // target.
  return {std::make_shared<StubDoc>(StubDoc{std::move(version)}), "api.yaml", nullptr};
}

TEST(LinterRegistry, RulesRulesetsAndLookups) {
  auto reg = TestRegistry();
  // The rules were registered in another order, so this also checks that ids come out sorted.
  EXPECT_EQ(reg.AllRuleIDs(), (std::vector<std::string>{"oas3-d", "owasp-c", "style-a", "style-b", "style-e"}));
  EXPECT_EQ(reg.AllRules().front()->ID(), "oas3-d");
  EXPECT_EQ(reg.AllRulesets(), (std::vector<std::string>{"all", "basic", "safe"}));
  EXPECT_EQ(reg.AllCategories(), (std::vector<std::string>{"schemas", "security", "style"}));
  // An optional without a value compares unequal to any list, so this proves the ruleset exists as
  // well as what it holds.
  EXPECT_EQ(reg.GetRuleset("all"), reg.AllRuleIDs());
  // A named ruleset keeps the order in which its ids were given.
  EXPECT_EQ(reg.GetRuleset("basic"), (std::vector<std::string>{"style-a", "owasp-c"}));
  EXPECT_FALSE(reg.GetRuleset("none").has_value());
  EXPECT_EQ(reg.RulesetsContaining("owasp-c"), (std::vector<std::string>{"all", "basic", "safe"}));
  EXPECT_EQ(reg.RulesetsContaining("style-b"), (std::vector<std::string>{"all"}));
  EXPECT_EQ(reg.RulesetsContaining("no-such-rule"), (std::vector<std::string>{"all"}));

  // The refused call must leave the first "basic" in place, which the next line checks.
  EXPECT_EQ(reg.RegisterRuleset("basic", {"style-b"}).Message(), R"(ruleset "basic" already registered)");
  EXPECT_EQ(reg.GetRuleset("basic"), (std::vector<std::string>{"style-a", "owasp-c"}));
  // Two of the three ids are unknown and the message names the first of them. The known style-a
  // ahead of them must not leave a partial ruleset behind.
  EXPECT_EQ(reg.RegisterRuleset("more", {"style-a", "ghost-rule", "other-ghost"}).Message(),
            R"(rule "ghost-rule" in ruleset "more" not found)");
  EXPECT_FALSE(reg.GetRuleset("more").has_value());

  // A rule registered again under its id replaces the first one.
  auto replacement = std::make_shared<StubRule>("style-a", "custom");
  reg.Register(replacement);
  // Compares pointers, so an equal-looking copy would not pass. The count of 5 on the next line
  // shows that the old entry was replaced and not kept beside the new one.
  EXPECT_EQ(reg.GetRule("style-a"), replacement);
  EXPECT_EQ(reg.AllRuleIDs().size(), 5u);
  EXPECT_EQ(reg.GetRule("ghost"), nullptr);
}

TEST(LinterChoosing, RulesetsCategoriesAndEntries) {
  struct Case {
    std::string name;
    std::string config;
    std::vector<std::string> want;  // the enabled rules, in id order
  };
  // The cases climb the layers of EnabledRules: rulesets, then categories, then entries. In the
  // last one the entries for an id merge field by field: style-a is disabled first, and the later
  // severity does not touch that, so it stays off; style-b is disabled and then enabled, so it
  // runs. An entry with a match concerns findings only and switches no rule in either direction.
  const std::vector<Case> cases = {
      {"nothing configured runs nothing", "{}", {}},
      {"all", "extends: all", {"oas3-d", "owasp-c", "style-a", "style-b", "style-e"}},
      {"ruleset", "extends: basic", {"owasp-c", "style-a"}},
      {"unknown ruleset enables nothing", "extends: [nope]", {}},
      {"two rulesets", "extends: [safe, basic]", {"owasp-c", "style-a"}},
      {"category on", "categories: {style: {enabled: true}}", {"style-a", "style-b", "style-e"}},
      {"category off beats ruleset", "extends: all\ncategories: {style: {enabled: false}}", {"oas3-d", "owasp-c"}},
      {"category severity alone enables nothing", "categories: {style: {severity: error}}", {}},
      {"entry disabled false switches back on",
       "extends: all\ncategories: {style: {enabled: false}}\nrules: [{id: style-b, disabled: false}]",
       {"oas3-d", "owasp-c", "style-b"}},
      {"entry disabled true beats ruleset", "extends: basic\nrules: [{id: owasp-c, disabled: true}]", {"style-a"}},
      {"entry with only a severity switches on", "rules: [{id: style-b, severity: error}]", {"style-b"}},
      {"entry naming nothing is passed over", "rules: [{id: ghost-rule}]", {}},
      {"entry with match never switches", "extends: basic\nrules: [{id: owasp-c, disabled: true, match: x}]",
       {"owasp-c", "style-a"}},
      {"entry with match alone enables nothing", "rules: [{id: style-b, match: x, severity: hint}]", {}},
      {"later entry wins field by field",
       "rules: [{id: style-a, disabled: true}, {id: style-a, severity: hint}, {id: style-b, disabled: true}, "
       "{id: style-b, disabled: false}]",
       {"style-b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = linter::NewLinter(ReadConfig(c.config), TestRegistry());
    std::vector<std::string> ids;
    for (const auto& r : l.EnabledRules()) ids.push_back(r->ID());
    // Compared without sorting, so the id order promised by EnabledRules is part of the check.
    EXPECT_EQ(ids, c.want);
  }
}

TEST(LinterLint, VersionFilterAndEarlierFindings) {
  struct Case {
    std::string name;
    std::optional<std::string> filter;
    std::vector<std::string> ran;
  };
  // A rule is admitted when the filter begins with one of its versions, not the other way round.
  // "3.1.0" begins with "3.1", so oas3-d runs; "3.0" is shorter than "3.0.0" and "3.0.3", so
  // style-e does not. Rules that list no versions run under every filter in the table.
  const std::vector<Case> cases = {
      {"no filter runs all", std::nullopt, {"oas3-d", "owasp-c", "style-a", "style-b", "style-e"}},
      {"empty filter runs all", "", {"oas3-d", "owasp-c", "style-a", "style-b", "style-e"}},
      {"3.0.3", "3.0.3", {"owasp-c", "style-a", "style-b", "style-e"}},
      {"3.1.0 admitted by the prefix 3.1", "3.1.0", {"oas3-d", "owasp-c", "style-a", "style-b"}},
      {"3.0.3 admits longer texts", "3.0.3-rc1", {"owasp-c", "style-a", "style-b", "style-e"}},
      {"3.0 is no prefix match of 3.0.0", "3.0", {"owasp-c", "style-a", "style-b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = linter::NewLinter(ReadConfig("extends: all"), TestRegistry());
    // The resolve options are left unset, so only the filter differs between the cases.
    linter::LintOptions opts{.VersionFilter = c.filter};
    linter::Output out = l.Lint(support::Background(), Doc(), {}, &opts);
    std::vector<std::string> ran;
    // The cast needs no null check: these stub rules return nothing but findings, and no earlier
    // errors are passed in.
    for (const auto& e : out.Results) ran.push_back(support::As<validation::Error>(e)->Rule);
    // Lint orders results by position and severity, so the ids are sorted before they are compared
    // with the list.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, c.ran);
  }

  // Earlier findings pass through filtered and sorted; the caller's list is not changed.
  auto l = linter::NewLinter(ReadConfig("rules: [{id: old-rule, match: drop, disabled: true}]"), TestRegistry());
  // None of these ids belongs to a registered rule, and the configuration enables nothing, so the
  // output can come only from this list. The entry for old-rule drops the finding whose text
  // matches "drop" and leaves "keep me" alone.
  std::vector<support::Error> earlier = {Finding("old-rule", validation::SeverityError, "keep me", 5),
                                         support::New("plain trouble"),
                                         Finding("old-rule", validation::SeverityError, "drop me", 2),
                                         Finding("other", validation::SeverityHint, "early", 1)};
  linter::Output out = l.Lint(support::Background(), Doc(), earlier, nullptr);
  EXPECT_EQ(Summaries(out), (std::vector<std::string>{"other hint", "old-rule error", "plain trouble"}));
  EXPECT_EQ(earlier.size(), 4u);
  EXPECT_TRUE(out.HasErrors());
  // The error finding and the plain error count; the hint does not.
  EXPECT_EQ(out.ErrorCount(), 2u);
}

// Follows severities through all of Lint. The category gives the first grade, an entry without a
// match overrides it, and an entry with a match touches only the findings whose text fits. When
// two matching entries disagree about disabled, the later one wins.
TEST(LinterLint, SeverityOverridesAndFilters) {
  struct Case {
    std::string name;
    std::string config;
    std::vector<std::string> want;  // "rule severity" in result order
  };
  // owasp-c reports at line 10, style-a at line 10, earlier findings at lines 1 and 2.
  const std::vector<Case> cases = {
      {"defaults", "extends: basic",
       {"owasp-c error", "style-a warning", "old-rule error", "style-b warning", "style-b warning"}},
      {"category severity reaches findings of registered rules only",
       "extends: basic\ncategories: {style: {severity: hint}, unknown: {severity: hint}}",
       {"owasp-c error", "style-a hint", "old-rule error", "style-b hint", "style-b hint"}},
      {"entry severity beats the category",
       "extends: basic\ncategories: {style: {severity: hint}}\nrules: [{id: style-a, severity: error}]",
       {"owasp-c error", "style-a error", "old-rule error", "style-b hint", "style-b hint"}},
      {"entry for a rule that does not run changes earlier findings",
       "extends: basic\nrules: [{id: old-rule, severity: warning}]",
       {"owasp-c error", "style-a warning", "old-rule warning", "style-b warning", "style-b warning"}},
      {"entry disabling a rule that does not run drops its earlier findings",
       "extends: basic\nrules: [{id: old-rule, disabled: true}]",
       {"owasp-c error", "style-a warning", "style-b warning", "style-b warning"}},
      {"match with disabled drops only matching findings",
       "extends: basic\nrules: [{id: style-b, match: '^second', disabled: true}]",
       {"owasp-c error", "style-a warning", "old-rule error", "style-b warning"}},
      {"match with severity", "extends: basic\nrules: [{id: style-b, match: first, severity: error}]",
       {"owasp-c error", "style-a warning", "old-rule error", "style-b error", "style-b warning"}},
      {"first hint then disabled false: runs, graded hint",
       "rules: [{id: style-a, severity: hint}, {id: style-a, disabled: false}]",
       {"style-a hint", "old-rule error", "style-b warning", "style-b warning"}},
      {"a later filter's disabled false keeps a finding",
       "extends: basic\nrules: [{id: old-rule, match: old, disabled: true}, {id: old-rule, match: old, disabled: false}]",
       {"owasp-c error", "style-a warning", "old-rule error", "style-b warning", "style-b warning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = linter::NewLinter(ReadConfig(c.config), TestRegistry());
    // old-rule is not registered, so no category reaches it. style-b is registered but not part of
    // "basic", so its findings come only from this list, yet they still take the severity of the
    // style category. Its two texts differ in their first word, so that '^second' picks out one.
    // That pattern fits because it is tried on the finding's own text, not on the printed form
    // that starts with a position.
    const std::vector<support::Error> earlier = {
        Finding("style-b", validation::SeverityWarning, "second style-b finding", 2),
        Finding("old-rule", validation::SeverityError, "old finding", 1),
        Finding("style-b", validation::SeverityWarning, "first style-b finding", 2),
    };
    linter::Output out = l.Lint(support::Background(), Doc(), earlier, nullptr);
    // Order is the sort's business (tested below); this test is about grading.
    std::vector<std::string> got = Summaries(out);
    // A copy, because the case is const and both sides have to be sorted.
    std::vector<std::string> want = c.want;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST(LinterLint, OutputIsSortedAndKeepsFormat) {
  auto reg = linter::NewRegistry<StubDoc>();
  // b-rule is registered ahead of a-rule and lists its warning before its error, so neither the
  // registration order nor the order within a rule matches the expected output.
  reg.Register(std::make_shared<StubRule>("b-rule", "style", validation::SeverityWarning, std::vector<std::string>{},
                                          [](const auto&, const auto&) {
                                            return std::vector<support::Error>{
                                                Finding("b-rule", validation::SeverityWarning, "z", 3, 4),
                                                support::New("b-rule could not look"),
                                                Finding("b-rule", validation::SeverityError, "y", 3, 4)};
                                          }));
  // The finding built with a null node has no position, which covers the case where a rule cannot
  // point at a place in the document.
  reg.Register(std::make_shared<StubRule>("a-rule", "style", validation::SeverityWarning, std::vector<std::string>{},
                                          [](const auto&, const auto&) {
                                            return std::vector<support::Error>{
                                                support::New("a-rule could not look"),
                                                Finding("a-rule", validation::SeverityWarning, "x", 3, 4),
                                                validation::NewNodeError(validation::SeverityHint, "a-rule",
                                                                         support::New("nowhere"), nullptr)};
                                          }));
  auto l = linter::NewLinter(ReadConfig("extends: all\noutput_format: summary"), std::move(reg));
  linter::Output out = l.Lint(support::Background(), Doc(), {}, nullptr);
  EXPECT_EQ(out.Format, "summary");
  std::vector<std::string> texts;
  for (const auto& e : out.Results) texts.push_back(e.Message());
  // The finding without a node prints as -1:-1 and sorts ahead of real positions. At 3:4 the error
  // precedes both warnings, although it belongs to b-rule, and the warnings follow with a-rule
  // first. Plain errors close the list.
  EXPECT_EQ(texts, (std::vector<std::string>{"[-1:-1] hint a-rule nowhere", "[3:4] error b-rule y",
                                             "[3:4] warning a-rule x", "[3:4] warning b-rule z",
                                             "a-rule could not look", "b-rule could not look"}));
}

// The same rules are linted with different worker counts and must give the same texts in the same
// order, even though one rule throws.
TEST(LinterLint, RuleFaultsStayInTheirSlotAndOutputIgnoresWorkers) {
  auto make = [] {
    auto reg = linter::NewRegistry<StubDoc>();
    for (int i = 0; i < 12; ++i) {
      const std::string id = "style-r" + std::to_string(i);
      // The callback takes id and i by value, since it is called long after this loop iteration
      // has ended.
      reg.Register(std::make_shared<StubRule>(id, "style", validation::SeverityWarning, std::vector<std::string>{},
                                              [id, i](const auto&, const auto& cfg) {
                                                std::vector<support::Error> out;
                                                for (int k = 0; k < 3; ++k)
                                                  out.push_back(Finding(id, cfg.GetSeverity(validation::SeverityWarning),
                                                                        "finding " + std::to_string(k), 1 + (i * 7 + k) % 5, 2));
                                                return out;
                                              }));
    }
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and would not convert to Findings.
    reg.Register(std::make_shared<StubRule>("style-throws", "style", validation::SeverityWarning,
                                            std::vector<std::string>{}, [](const auto&, const auto&) -> std::vector<support::Error> {
                                              throw std::runtime_error("boom");
                                            }));
    return reg;
  };
  std::vector<std::string> reference;
  for (std::size_t workers : {1u, 2u, 8u, 0u}) {
    SCOPED_TRACE(workers);
    // The linter takes over its registry, so each worker count gets one from a fresh call to make.
    auto l = linter::NewLinter(ReadConfig("extends: all"), make());
    l.SetConcurrency(workers);
    linter::Output out = l.Lint(support::Background(), Doc(), {}, nullptr);
    std::vector<std::string> texts;
    for (const auto& e : out.Results) texts.push_back(e.Message());
    // 12 rules with 3 findings each, plus one error for the rule that throws, make 37. ASSERT ends
    // the test on a mismatch, so back() is not called on an empty list.
    ASSERT_EQ(texts.size(), 37u);
    // The exception has become a plain error naming its rule, and as a plain error it sorts behind
    // the findings.
    EXPECT_EQ(texts.back(), "rule style-throws: task panicked: std::runtime_error: boom");
    // The first worker count supplies the reference that the later ones are held to.
    if (reference.empty()) reference = texts;
    EXPECT_EQ(texts, reference);
  }
}

TEST(LinterLint, CancelledContextStopsWaitingRules) {
  auto reg = linter::NewRegistry<StubDoc>();
  // The test keeps its own pointers to the rules so that it can read their run counters after the
  // registry has been moved into the linter.
  auto first = std::make_shared<StubRule>("a-rule", "style");
  auto second = std::make_shared<StubRule>("b-rule", "style");
  reg.Register(first);
  reg.Register(second);
  auto l = linter::NewLinter(ReadConfig("extends: all"), std::move(reg));
  l.SetConcurrency(1);
  auto [ctx, cancel] = support::WithCancel(support::Background());
  // Cancelled before Lint starts, so the outcome does not hang on timing.
  cancel();
  linter::Output out = l.Lint(ctx, Doc(), {}, nullptr);
  // Each rule that did not run still leaves one error, so a cancelled run cannot pass for one
  // without findings. ASSERT also guards the indexing below.
  ASSERT_EQ(out.Results.size(), 2u);
  EXPECT_EQ(out.Results[0].Message(), "rule a-rule: context canceled");
  EXPECT_EQ(out.Results[1].Message(), "rule b-rule: context canceled");
  // Zero runs shows that the rules were not called at all, rather than called with their findings
  // thrown away.
  EXPECT_EQ(first->runs.load() + second->runs.load(), 0);
}

TEST(LinterLint, RulesReceiveTheirConfiguration) {
  // Declared ahead of the linter, so the list and its mutex outlive the callbacks that refer to
  // them.
  std::vector<std::string> seen;
  std::mutex mu;
  auto reg = linter::NewRegistry<StubDoc>();
  for (const char* id : {"style-a", "owasp-b"}) {
    // Everything is captured by reference except id, which is copied into a string because the
    // loop variable is gone by the time the rule runs.
    reg.Register(std::make_shared<StubRule>(id, std::string(id).starts_with("style") ? "style" : "security",
                                            validation::SeverityWarning, std::vector<std::string>{},
                                            [&, id = std::string(id)](const auto& doc, const linter::RuleConfig& cfg) {
                                              // Rules may run at the same time and all append to
                                              // the same list.
                                              std::lock_guard lock(mu);
                                              // The fallback "none" reveals whether a severity was
                                              // configured, since GetSeverity returns its argument
                                              // only when none was.
                                              seen.push_back(id + " severity=" +
                                                             std::string(cfg.GetSeverity("none").String()) +
                                                             " enabled=" + (cfg.Enabled ? (*cfg.Enabled ? "true" : "false") : "unset") +
                                                             " location=" +
                                                             (cfg.ResolveOptions ? cfg.ResolveOptions->TargetLocation : "unset") +
                                                             " doc=" + doc.Document->Version);
                                              return std::vector<support::Error>{};
                                            }));
  }
  auto l = linter::NewLinter(
      ReadConfig("categories: {style: {enabled: true, severity: hint}}\nrules: [{id: owasp-b, disabled: false}]"),
      std::move(reg));
  // The resolve options are present but name no target, which is the case where Lint fills in the
  // document's location.
  linter::LintOptions opts{.ResolveOptions = openapi::references::ResolveOptions{}, .VersionFilter = {}};
  (void)l.Lint(support::Background(), Doc("3.1.0"), {}, &opts);
  std::sort(seen.begin(), seen.end());
  // owasp-b shows enabled=true because its own entry says disabled: false. style-a runs because of
  // its category, and that switch is not passed on to the rule, so its Enabled stays unset while
  // the category's severity does arrive.
  EXPECT_EQ(seen, (std::vector<std::string>{"owasp-b severity=none enabled=true location=api.yaml doc=3.1.0",
                                            "style-a severity=hint enabled=unset location=api.yaml doc=3.1.0"}));
  // The same linter runs again and its rules append to the same list, so the first entries have to
  // go. Without options the resolve options stay unset, location included.
  seen.clear();
  (void)l.Lint(support::Background(), Doc("3.1.0"), {}, nullptr);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"owasp-b severity=none enabled=true location=unset doc=3.1.0",
                                            "style-a severity=hint enabled=unset location=unset doc=3.1.0"}));
}

TEST(LinterFilterErrors, AppliesFiltersToAnyList) {
  // Gives the style category a severity as well as entries with and without a match, to show which
  // of them FilterErrors applies by itself.
  auto l = linter::NewLinter(ReadConfig(R"(
categories: {style: {severity: error}}
rules:
  - {id: style-a, match: "secret", disabled: true}
  - {id: style-a, match: "loud", severity: error}
  - {id: style-b, severity: hint}
)"),
                             TestRegistry());
  // The finding sits inside another error, so the filter has to look through the wrapping to match
  // "loud".
  const support::Error wrapped =
      support::Errorf("context: %w", Finding("style-a", validation::SeverityWarning, "a loud thing"));
  const support::Error untouched = Finding("style-e", validation::SeverityWarning, "calm");
  const std::vector<support::Error> in = {
      Finding("style-a", validation::SeverityWarning, "has a secret"),
      wrapped,
      Finding("style-b", validation::SeverityWarning, "anything"),
      untouched,
      support::New("plain"),
      support::Errorf("wraps nothing: %w", support::New("inner")),
  };
  // Six errors go in and five come out in the same order: "secret" is dropped, "loud" becomes an
  // error, and the style-b entry without a match turns its finding into a hint.
  const std::vector<support::Error> out = l.FilterErrors(in);
  std::vector<std::string> texts;
  for (const auto& e : out) texts.push_back(e.Message());
  // Categories are not filters: style-e keeps its warning.
  EXPECT_EQ(texts, (std::vector<std::string>{"[1:1] error style-a a loud thing", "[1:1] hint style-b anything",
                                             "[1:1] warning style-e calm", "plain", "wraps nothing: inner"}));
  // A finding that no entry touches is handed back as the same error, not as a rebuilt one.
  EXPECT_TRUE(out[2].SameAs(untouched));
  // The finding that was re-graded is a copy; the original keeps its severity.
  EXPECT_EQ(support::As<validation::Error>(wrapped)->Severity, validation::SeverityWarning);
  // A wrapped finding comes back as the finding itself.
  EXPECT_NE(out[0].impl()->Payload(typeid(validation::Error)), nullptr);
}

// A plain error counts as an error although it carries no severity, while warnings, hints and
// "info" findings do not. The last case therefore gives 2: the error finding and the plain one.
TEST(LinterOutput, HasErrorsAndErrorCount) {
  struct Case {
    std::vector<support::Error> results;
    bool has;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {{}, false, 0},
      {{support::New("plain")}, true, 1},
      {{Finding("a-b", validation::SeverityWarning, "w"), Finding("a-b", validation::SeverityHint, "h")}, false, 0},
      {{Finding("a-b", validation::SeverityError, "e"), Finding("a-b", validation::Severity("info"), "i"),
        support::New("plain")},
       true,
       2},
  };
  for (const Case& c : cases) {
    // The results are put straight into an Output, so the two methods are checked without a
    // linter.
    linter::Output out{c.results, ""};
    EXPECT_EQ(out.HasErrors(), c.has);
    EXPECT_EQ(out.ErrorCount(), c.count);
  }
}

}  // namespace
