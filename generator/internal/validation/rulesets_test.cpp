/*
 * Pins down which rules the built-in rulesets hold, with which default severities, and how a
 * project's `lint.yaml` changes the configuration of one validation. The first tests build
 * rulesets directly and compare them with `kTable`, fixed counts and sample ids, so adding a rule
 * means changing the table, the column sizes and the sums in later tests together. The
 * `LintConfig` tests write a small `lint.yaml` into a temporary project and run the loader on it.
 * Their expected sizes add up ruleset entries, the 18 default entries and the file's own entries.
 */
#include "generator/internal/validation/rulesets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "openapi/openapi/linter/catalogue.h"

namespace generator::validation {
namespace {

namespace fs = std::filesystem;

// One row per rule. The flags say which rulesets hold it, and the test below ties them to names
// through its columns: R is recommended, G generation, U unsupported-constructs, O the vantorel
// OpenAPI ruleset and S the OpenAPI standard one.
struct Member {
  std::string_view id;
  std::string_view severity;
  bool R, G, U, O, S;
};

// The membership and default-severity table of the five vantorel and OpenAPI rulesets.
constexpr Member kTable[] = {
    {"generator-duplicate-schema-name", "warning", 1, 1, 1, 1, 1},
    {"generator-duplicate-operation-name", "error", 1, 1, 1, 1, 1},
    {"generator-duplicate-properties", "error", 1, 1, 1, 1, 1},
    {"generator-duplicate-path-params", "warning", 1, 1, 1, 1, 1},
    {"generator-duplicate-tag", "error", 1, 1, 1, 1, 1},
    {"generator-duplicate-errors", "hint", 1, 1, 1, 1, 1},
    {"generator-duplicate-inline-schemas", "hint", 1, 1, 1, 1, 1},
    {"generator-duplicate-model-namespace", "error", 1, 1, 1, 1, 1},
    {"generator-validate-types", "error", 1, 1, 1, 1, 1},
    {"generator-validate-composite-schemas", "error", 1, 1, 1, 1, 1},
    {"generator-validate-consts-defaults", "warning", 1, 1, 1, 1, 1},
    {"generator-validate-content-type", "error", 1, 1, 1, 1, 1},
    {"generator-validate-enums", "error", 1, 1, 1, 0, 0},
    {"generator-validate-base64-input-mode", "warning", 1, 1, 1, 0, 0},
    {"generator-validate-extensions", "error", 1, 1, 1, 0, 0},
    {"vantorel-validate-document", "error", 1, 1, 1, 1, 1},
    {"generator-validate-parameters", "error", 1, 1, 1, 1, 1},
    {"generator-validate-paths", "error", 1, 1, 1, 1, 1},
    {"generator-validate-requests", "error", 1, 1, 1, 1, 1},
    {"generator-validate-responses", "error", 1, 1, 1, 1, 1},
    {"generator-validate-security", "error", 1, 1, 1, 1, 1},
    {"generator-validate-servers", "hint", 1, 1, 1, 1, 1},
    {"generator-validate-deprecation", "error", 1, 1, 1, 1, 1},
    {"generator-path-params", "error", 1, 1, 1, 1, 1},
    {"generator-missing-error-response", "hint", 1, 1, 1, 1, 1},
    {"generator-pagination", "hint", 1, 1, 1, 1, 1},
    {"generator-retries", "hint", 1, 1, 1, 1, 1},
    {"generator-csharp-optional-nullable-decimal", "warning", 1, 1, 1, 0, 0},
    {"semantic-path-declarations", "error", 1, 1, 1, 1, 1},
    {"semantic-path-query", "error", 1, 1, 1, 1, 1},
    {"semantic-typed-enum", "warning", 1, 1, 1, 1, 1},
    {"semantic-no-eval-in-markdown", "error", 1, 1, 1, 1, 1},
    {"semantic-no-script-tags-in-markdown", "error", 1, 1, 1, 1, 1},
    {"style-operation-success-response", "warning", 1, 1, 1, 1, 1},
    {"generator-duplicate-component-schemas", "hint", 1, 0, 0, 1, 1},
    {"generator-validate-casing", "warning", 1, 0, 0, 1, 1},
    {"generator-suggest-discriminator", "hint", 1, 0, 0, 1, 1},
    {"generator-missing-examples", "hint", 1, 0, 0, 1, 1},
    {"semantic-unused-component", "warning", 1, 0, 0, 1, 1},
    {"style-oas3-host-not-example", "warning", 1, 0, 0, 1, 1},
    {"semantic-operation-operation-id", "warning", 1, 0, 0, 1, 1},
    {"semantic-duplicated-enum", "warning", 1, 0, 0, 1, 1},
    {"style-operation-tag-defined", "warning", 1, 0, 0, 1, 1},
    {"generator-validate-not-schemas", "error", 0, 0, 1, 0, 0},
    {"oas3-example-missing", "hint", 0, 0, 0, 1, 1},
    {"semantic-link-operation", "error", 0, 0, 0, 1, 1},
    {"style-component-description", "hint", 0, 0, 0, 0, 1},
    {"style-no-ref-siblings", "warning", 0, 0, 0, 0, 1},
    {"oas-schema-check", "error", 0, 0, 0, 0, 1},
    {"style-contact-properties", "warning", 0, 0, 0, 0, 1},
    {"style-description-duplication", "warning", 0, 0, 0, 0, 1},
    {"style-info-contact", "warning", 0, 0, 0, 0, 1},
    {"style-info-description", "warning", 0, 0, 0, 0, 1},
    {"style-info-license", "hint", 0, 0, 0, 0, 1},
    {"style-license-url", "hint", 0, 0, 0, 0, 1},
    {"semantic-no-ambiguous-paths", "error", 0, 0, 0, 0, 1},
    {"style-no-verbs-in-path", "warning", 0, 0, 0, 0, 1},
    {"semantic-path-params", "error", 0, 0, 0, 0, 1},
    {"style-path-trailing-slash", "warning", 0, 0, 0, 0, 1},
    {"style-paths-kebab-case", "warning", 0, 0, 0, 0, 1},
    {"style-operation-description", "warning", 0, 0, 0, 0, 1},
    {"style-operation-error-response", "warning", 0, 0, 0, 0, 1},
    {"semantic-operation-id-valid-in-url", "error", 0, 0, 0, 0, 1},
    {"style-operation-singular-tag", "warning", 0, 0, 0, 0, 1},
    {"style-operation-tags", "warning", 0, 0, 0, 0, 1},
    {"style-openapi-tags", "warning", 0, 0, 0, 0, 1},
    {"style-tag-description", "hint", 0, 0, 0, 0, 1},
    {"style-tags-alphabetical", "warning", 0, 0, 0, 0, 1},
    {"style-oas3-api-servers", "warning", 0, 0, 0, 0, 1},
    {"style-oas3-host-trailing-slash", "warning", 0, 0, 0, 0, 1},
    {"oas3-no-nullable", "warning", 0, 0, 0, 0, 1},
    {"style-oas3-parameter-description", "warning", 0, 0, 0, 0, 1},
};

// Builds a ruleset and flattens it to id and default severity. It uses EXPECT and an early return
// because the ASSERT macros need a void function; an unknown name therefore gives an empty map,
// and the caller's size check fails as well.
std::map<std::string, std::string> IDsAndSeverities(std::string_view ruleset) {
  auto rules = NewRuleset(ruleset);
  EXPECT_TRUE(rules.has_value()) << ruleset;
  std::map<std::string, std::string> out;
  if (!rules) return out;
  for (const auto& r : *rules) {
    // Must run before the assignment below, which inserts the id; a repeated id would otherwise
    // merge silently into one map entry and hide the duplicate.
    EXPECT_FALSE(out.contains(r->ID())) << "duplicate " << r->ID() << " in " << ruleset;
    out[r->ID()] = std::string(r->DefaultSeverity().String());
  }
  return out;
}

TEST(Rulesets, MembershipAndDefaultSeveritiesFollowTheTable) {
  struct Column {
    std::string_view name;
    // A pointer to one of the flags of `Member`, so one loop can check the five columns.
    bool Member::*in;
    std::size_t size;
  };
  const Column columns[] = {{kRulesetRecommended, &Member::R, 43},
                            {kRulesetGeneration, &Member::G, 34},
                            {kRulesetUnsupportedConstructs, &Member::U, 35},
                            {kRulesetOpenAPI, &Member::O, 41},
                            {kRulesetOpenAPIStandard, &Member::S, 67}};
  for (const Column& c : columns) {
    auto got = IDsAndSeverities(c.name);
    // The size catches what the loop below cannot: a rule that is in the ruleset but has no row in
    // the table. With 43 table rows present and one stranger added, the map would hold 44.
    EXPECT_EQ(got.size(), c.size) << c.name;
    for (const Member& m : kTable) {
      auto it = got.find(std::string(m.id));
      // `.*` binds looser than `.`, so this reads the flag that `c.in` points to in row `m`.
      if (m.*c.in) {
        // Fatal on purpose: the next line dereferences the iterator, which must not be the end.
        ASSERT_NE(it, got.end()) << m.id << " missing from " << c.name;
        EXPECT_EQ(it->second, m.severity) << m.id;
      } else {
        EXPECT_EQ(it, got.end()) << m.id << " must not be in " << c.name;
      }
    }
  }
  // The OWASP rules have no rows in the table, so they are checked by count, by id prefix and by
  // one sample for each of the three severities. A missing sample id reads as an empty string here
  // and fails the comparison.
  auto owasp = IDsAndSeverities(kRulesetOWASP);
  EXPECT_EQ(owasp.size(), 23u);
  for (const auto& [id, sev] : owasp) EXPECT_TRUE(id.starts_with("owasp-")) << id;
  EXPECT_EQ(owasp["owasp-protection-global-unsafe-strict"], "hint");
  EXPECT_EQ(owasp["owasp-define-error-responses-429"], "warning");
  EXPECT_EQ(owasp["owasp-security-hosts-https-oas3"], "error");
}

TEST(Rulesets, UnknownNamesHaveNoRulesAndOlderNamesTheirs) {
  // Names match exactly: a different case is unknown, and so is "all", which is a value for
  // `Extends` and not a ruleset.
  for (std::string_view name : {"", "Vantorel-Generation", "all", "Vacuum"}) EXPECT_FALSE(NewRuleset(name)) << name;
  // Every name the command line offers builds rules; "vacuum" those of "openapi-standard".
  for (std::string_view name : KnownRulesetNames()) EXPECT_TRUE(NewRuleset(name)) << name;
  std::set<std::string> vacuum, standard;
  // Kept in named lists because a range-for directly over `NewRuleset(...).value()` would, before
  // C++23, walk a vector whose temporary optional is already destroyed.
  const RuleList vacuumRules = NewRuleset(kRulesetVacuum).value();
  const RuleList standardRules = NewRuleset(kRulesetOpenAPIStandard).value();
  for (const auto& r : vacuumRules) vacuum.insert(r->ID());
  for (const auto& r : standardRules) standard.insert(r->ID());
  EXPECT_EQ(vacuum, standard);
  // Rules out that the two sets are equal merely because both are empty or equally short.
  EXPECT_EQ(vacuum.size(), 67u);
}

// Builds the same ruleset twice and compares instances by address. Both lists stay alive to the
// end, so two distinct rules cannot end up at the same address and the raw pointers in `first`
// stay valid.
TEST(Rulesets, StatefulRulesAreNewPerBuildStatelessOnesShared) {
  auto a = *NewRuleset(kRulesetGeneration);
  auto b = *NewRuleset(kRulesetGeneration);
  // The rules that keep settings. One that gains or loses such state has to move in or out of this
  // set, and the count of 7 at the end changes with it.
  const std::set<std::string> stateful = {"generator-duplicate-operation-name", "generator-duplicate-properties",
                                          "generator-validate-extensions", "generator-validate-parameters",
                                          "generator-validate-security", "generator-validate-servers",
                                          "generator-csharp-optional-nullable-decimal"};
  std::map<std::string, const RuleRunner*> first;
  for (const auto& r : a) first[r->ID()] = r.get();
  int checked = 0;
  for (const auto& r : b) {
    if (stateful.contains(r->ID())) {
      EXPECT_NE(first[r->ID()], r.get()) << r->ID();
      // Counted so that a listed id which no longer occurs in the ruleset fails the test instead
      // of being skipped unnoticed.
      ++checked;
    } else if (r->ID().starts_with("generator-") || r->ID() == "vantorel-validate-document") {
      // Reached for the other generator rules and the document rule; rules with different
      // prefixes, such as `semantic-`, are not compared, so nothing is pinned about their sharing.
      EXPECT_EQ(first[r->ID()], r.get()) << r->ID();
    }
  }
  EXPECT_EQ(checked, 7);
}

// An entry made from a ruleset merely switches its rule on: no message pattern, no disabling, and
// a severity just where the ruleset overrides the rule's own.
TEST(Rulesets, ConfigHoldsOneEntryPerRuleWithTheRulesetsOverrides) {
  engine::Config rec = GetRulesetConfig(kRulesetRecommended);
  EXPECT_TRUE(rec.Extends.empty());
  ASSERT_EQ(rec.Rules.size(), 43u);
  std::map<std::string, std::optional<Severity>> bySev;
  for (const auto& e : rec.Rules) {
    EXPECT_FALSE(e.Match);
    EXPECT_FALSE(e.Disabled);
    bySev[e.ID] = e.Severity;
  }
  // These three carry an explicit override in the recommended ruleset, even though "warning" is
  // also their default severity in the table.
  for (std::string_view id : {"semantic-operation-operation-id", "semantic-duplicated-enum", "style-operation-tag-defined"}) {
    ASSERT_TRUE(bySev[std::string(id)].has_value()) << id;
    EXPECT_EQ(bySev[std::string(id)]->String(), "warning");
  }
  EXPECT_FALSE(bySev["generator-duplicate-tag"].has_value());

  // Not held by "vantorel-openapi", so its override changes nothing there.
  engine::Config std = GetRulesetConfig("vacuum");
  // The older name is resolved before the entries are made, so it gives the 67 entries of the
  // standard ruleset, and none of them has an override.
  EXPECT_EQ(std.Rules.size(), 67u);
  for (const auto& e : std.Rules) EXPECT_FALSE(e.Severity) << e.ID;

  // An unknown name is no error here: the result extends "all" and leaves the entries empty.
  engine::Config unknown = GetRulesetConfig("my-ruleset");
  EXPECT_EQ(unknown.Extends, std::vector<std::string>{"all"});
  EXPECT_TRUE(unknown.Rules.empty());
  EXPECT_EQ(unknown.OutputFormat, "text");
}

// Guards the alias table against targets that are misspelled or were removed. A target may come
// from a built-in ruleset or from the linter's own catalogue, so `known` is the union of both.
TEST(Rulesets, EveryAliasNamesAKnownRule) {
  std::set<std::string> known;
  for (std::string_view name : BuiltinRulesetNames()) {
    const RuleList rules = NewRuleset(name).value();
    for (const auto& r : rules) known.insert(r->ID());
  }
  for (const auto& row : ::openapi::openapi::linter::Catalogue()) known.insert(std::string(row.ID));
  EXPECT_EQ(RuleAliases().size(), 68u);
  for (const auto& [old, current] : RuleAliases()) {
    EXPECT_TRUE(known.contains(current)) << old << " -> " << current;
    // The lookup must agree with the table, and below, an id that is already current comes back
    // unchanged.
    EXPECT_EQ(CurrentRuleID(old), current);
  }
  EXPECT_EQ(CurrentRuleID("generator-duplicate-tag"), "generator-duplicate-tag");
}

// Checks the shape of the 18 entries first, then samples their patterns. The fatal checks on size
// and `Match` come first because the cases index the list and dereference the pattern.
TEST(Rulesets, DefaultEntriesSoftenTheListedLoadingFindings) {
  auto entries = getDefaultRuleEntries();
  ASSERT_EQ(entries.size(), 18u);
  for (const auto& e : entries) {
    ASSERT_TRUE(e.Match.has_value()) << e.ID;
    ASSERT_TRUE(e.Severity.has_value());
    EXPECT_EQ(e.Severity->String(), "warning");
    EXPECT_FALSE(e.Disabled);
  }
  struct Case {
    // Position in the list from `getDefaultRuleEntries`, so reordering that list means renumbering
    // the cases.
    std::size_t entry;
    std::string_view message;
    bool matches;
  };
  // The samples show how tolerant the patterns are. Entry 0 accepts the field name with or without
  // backticks but not another field, entry 9 accepts a longer path before `exclusiveMinimum`, and
  // entry 14 takes the positions 0 and 3 but refuses a and b.
  const Case cases[] = {
      {0, "`info.title` is required", true},
      {0, "info.title is required", true},
      {0, "info.version is required", false},
      {5, "`parameter.in=path` requires `required=true`", true},
      {6, "oAuthFlow.tokenUrl is required for type=password", true},
      {9, "schema.exclusiveMinimum expected `number`, got `boolean`", true},
      {9, "schema.properties.a.exclusiveMinimum expected number, got boolean", true},
      {12, "server variable `region` has no default value", true},
      {14, "schema.required items at 0 and 3 are equal", true},
      {14, "schema.required items at a and b are equal", false},
      {16, "securityRequirement scheme apiKey is not defined in components.securitySchemes", true},
      {17, "anything at all", true},
  };
  for (const Case& c : cases) EXPECT_EQ(entries[c.entry].Match->Matches(c.message), c.matches) << c.message;
}

// Gives each test a temporary tree with `project/api` for the schema, an empty `home`, and options
// that point at that home. The schema file itself is never created; the loader is given its path
// just to know where to start searching.
class LintConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the trees of different tests apart when they run in parallel
    // processes.
    root_ = fs::temp_directory_path() /
            ("i85-lint-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run may have left, since a stale `lint.yaml` would change the
    // results.
    fs::remove_all(root_);
    fs::create_directories(root_ / "project" / "api");
    fs::create_directories(root_ / "home");
    // Without this the search would end in $HOME, and a `lint.yaml` of the person running the
    // tests could be picked up.
    opts_.homeDir = (root_ / "home").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  // Puts the file one level above the schema's folder, so finding it depends on the walk upwards.
  // A second call replaces the first text, and the stream is a temporary, so the file is closed
  // before the method returns.
  void WriteLint(std::string_view text) {
    fs::create_directories(root_ / "project" / ".vantorel");
    std::ofstream(root_ / "project" / ".vantorel" / "lint.yaml") << text;
  }
  std::string Schema() const { return (root_ / "project" / "api" / "openapi.yaml").string(); }

  fs::path root_;
  options opts_;
};

std::size_t CountID(const engine::Config& cfg, std::string_view id) {
  std::size_t n = 0;
  for (const auto& e : cfg.Rules) n += e.ID == id;
  return n;
}

// The ruleset from the options wins over the default passed as an argument, giving 34 entries plus
// 18 default ones, 52 in all.
TEST_F(LintConfig, WithoutLintYAMLTheRequestedRulesetAndDefaultEntries) {
  opts_.ruleset = "vantorel-generation";
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-recommended", opts_);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->first.Rules.size(), 34u + 18u);
  EXPECT_EQ(got->second, std::vector<std::string>{"vantorel-generation"});

  // An unknown requested ruleset: every registered rule, the default entries only.
  opts_.ruleset = "nothing-like-it";
  got = loadLinterConfig(support::Background(), Schema(), "vantorel-recommended", opts_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first.Extends, std::vector<std::string>{"all"});
  EXPECT_EQ(got->first.Rules.size(), 18u);
  EXPECT_EQ(got->second, std::vector<std::string>{"nothing-like-it"});
}

// Covers how own rules are read: an old id becomes the current one, "off" disables without setting
// a severity, "info" becomes "hint", and the unknown word "loud" ends up as "error".
TEST_F(LintConfig, AnOwnRulesetExtendingABuiltinOneAndSwitchingARuleOff) {
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rulesets: [vantorel-recommended]
    rules:
      duplicate-tag:
        severity: "off"
      generator-validate-servers:
        severity: info
      generator-pagination:
        severity: loud
        match: "x-.*"
)");
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_TRUE(got) << got.error().Message();
  const auto& rules = got->first.Rules;
  // The file's three entries come last, after 43 + 18 = 61 others, so they sit at 61 to 63 in the
  // order they are written.
  ASSERT_EQ(rules.size(), 43u + 18u + 3u);
  // The ruleset to register is the one that `mine` extends; neither `mine` itself nor the
  // requested ruleset appears.
  EXPECT_EQ(got->second, std::vector<std::string>{"vantorel-recommended"});
  const auto& off = rules[61];
  EXPECT_EQ(off.ID, "generator-duplicate-tag");
  EXPECT_EQ(off.Disabled, std::optional<bool>(true));
  EXPECT_FALSE(off.Severity);
  ASSERT_TRUE(rules[62].Severity);
  EXPECT_EQ(rules[62].Severity->String(), "hint");
  ASSERT_TRUE(rules[63].Severity);
  EXPECT_EQ(rules[63].Severity->String(), "error");
  ASSERT_TRUE(rules[63].Match);
  EXPECT_TRUE(rules[63].Match->Matches("uses x-vantorel-pagination"));
}

// With no `rulesets` list of its own, `mine` is laid over the requested ruleset: 34 + 18 + 1 = 53
// entries. It also writes its rules as a list with ids, where the test above uses a map. The
// generation ruleset does not hold `style-info-contact`, so its single entry must come from the
// file.
TEST_F(LintConfig, ARulesetWithoutExtendsAddsToTheRequestedOne) {
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rules:
      - id: style-info-contact
        severity: warn
)");
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->first.Rules.size(), 34u + 18u + 1u);
  EXPECT_EQ(got->second, std::vector<std::string>{"vantorel-generation"});
  EXPECT_EQ(CountID(got->first, "style-info-contact"), 1u);
  EXPECT_TRUE(got->first.Extends.empty());
}

TEST_F(LintConfig, CustomRulesEnableEveryRegisteredRule) {
  WriteLint(R"(lintVersion: 1.0.0
defaultRuleset: mine
rulesets:
  mine:
    rulesets: [vantorel-generation]
customRules:
  paths: ["rules/*.ts"]
  timeout: 5s
)");
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_TRUE(got) << got.error().Message();
  // Fatal because `back()` on an empty vector is undefined.
  ASSERT_FALSE(got->first.Extends.empty());
  EXPECT_EQ(got->first.Extends.back(), "all");
  ASSERT_TRUE(got->first.CustomRules);
  EXPECT_EQ(got->first.CustomRules->Paths, std::vector<std::string>{"rules/*.ts"});
  EXPECT_EQ(got->first.CustomRules->Timeout, std::chrono::seconds(5));
}

// A `defaultRuleset` naming a built-in ruleset gives way to the requested one, so the size is
// again 52 and nothing of "owasp" is registered.
TEST_F(LintConfig, ABuiltinDefaultRulesetDoesNotReplaceTheRequestedOne) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: owasp\nrulesets: {}\n");
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->second, std::vector<std::string>{"vantorel-generation"});
  EXPECT_EQ(got->first.Rules.size(), 34u + 18u);
}

// Three failures in turn, each overwriting the file. A default ruleset that is found nowhere is an
// error here, unlike an unknown requested name without a `lint.yaml`, and its message names the
// file's path.
TEST_F(LintConfig, Failures) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: missing\nrulesets: {}\n");
  auto got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "ruleset `missing` not found in `" +
                                       (root_ / "project" / ".vantorel" / "lint.yaml").string() +
                                       "` or built-in rulesets");

  WriteLint("lintVersion: 9.9.9\n");
  got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "failed to load `lint.yaml`: unsupported lint version: 9.9.9");

  // "(" is an unclosed group. Nothing selects ruleset `a`, yet its bad pattern fails the whole
  // load. The text after the prefix is left open by the check.
  WriteLint("lintVersion: 1.0.0\nrulesets:\n  a:\n    rules:\n      - id: x\n        match: \"(\"\n");
  got = loadLinterConfig(support::Background(), Schema(), "vantorel-generation", opts_);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Message().starts_with("failed to load `lint.yaml`: ")) << got.error().Message();
}

// Calls the file search alone, so the missing default ruleset does not matter: rulesets are
// resolved later, in `loadLinterConfig`. With neither a schema path nor a working directory, just
// the empty home is left, and the result is a success with a null `Lint`.
TEST_F(LintConfig, TheWorkingDirectoryIsSearchedAndNoFolderMeansNoFile) {
  WriteLint("lintVersion: 1.0.0\ndefaultRuleset: missing\nrulesets: {}\n");
  opts_.workingDir = (root_ / "project").string();
  auto found = loadLintYAML(support::Background(), "", opts_);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Lint);
  opts_.workingDir.clear();
  found = loadLintYAML(support::Background(), "", opts_);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->Lint);
}

}  // namespace
}  // namespace generator::validation
