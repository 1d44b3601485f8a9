/*
 * Tests the OpenAPI linter from construction to output: which rules and rulesets a new linter
 * holds, when `Lint` builds an index, where the version filter comes from and how loaders add
 * rules. Most cases switch the built-in rules off and register `VersionRule`, so the expected
 * output depends on one or two known rules. `Load` parses the YAML, `Extends` builds the
 * configuration and `Rules` reduces the output to strings that can be compared. The loader list
 * outlives a single test, so the loader registered here answers only to its own paths.
 */
#include "openapi/openapi/linter/linter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/catalogue.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "openapi/validation/validation.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::linter {
namespace {

namespace validation = ::openapi::validation;

std::shared_ptr<OpenAPI> Load(std::string_view yaml) {
  auto loaded = UnmarshalBytes(support::Background(), yaml);
  // `EXPECT_TRUE` rather than `ASSERT_TRUE`, which can only be used in functions returning void;
  // callers therefore check the returned pointer themselves.
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// A rule that reports one finding at the document's root, naming the version it saw.
class VersionRule : public RuleRunner {
 public:
  VersionRule(std::string id, std::vector<std::string> versions) : id_(std::move(id)), versions_(std::move(versions)) {}
  std::string Category() const override { return "style"; }
  validation::Severity DefaultSeverity() const override { return validation::SeverityWarning; }
  std::string Description() const override { return "reports once"; }
  std::string ID() const override { return id_; }
  std::string Link() const override { return RuleLink(id_); }
  std::vector<support::Error> Run(const support::Context&, const DocumentInfo& doc,
                                  const engine::RuleConfig& config) const override {
    ++runs;
    // A plain error carries no rule id, so a run without document or index would show up in
    // `Rules` as a "plain: " entry and break the comparison.
    if (!doc.Document || !doc.Index) return {support::New(id_ + ": no document or index")};
    // The severity in the rule's configuration goes before the default, and the root node gives
    // the finding its position.
    return {validation::NewNodeError(config.GetSeverity(DefaultSeverity()), id_,
                                     support::New("saw " + doc.Document->OpenAPI), doc.Document->GetRootNode())};
  }
  std::string Summary() const override { return id_; }
  std::vector<std::string> Versions() const override { return versions_; }
  // Mutable because `Run` is const, atomic so that concurrent runs are counted correctly.
  mutable std::atomic<int> runs{0};

 private:
  std::string id_;
  std::vector<std::string> versions_;
};

// Replaces the list that `NewConfig` set, so only the named rulesets are extended.
engine::Config Extends(std::vector<std::string> names) {
  engine::Config cfg = engine::NewConfig();
  cfg.Extends = std::move(names);
  return cfg;
}

// Keeps the order of the results, so a comparison also checks how the engine ordered them.
std::vector<std::string> Rules(const engine::Output& out) {
  std::vector<std::string> rules;
  for (const auto& e : out.Results) {
    const auto* f = support::As<validation::Error>(e);
    rules.push_back(f ? f->Rule : "plain: " + e.Message());
  }
  return rules;
}

// The document has no `components`, so its one `$ref` cannot be resolved and the index reports a
// single resolution error.
constexpr std::string_view kBrokenRef = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /pets:
    get:
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {$ref: "#/components/schemas/Missing"}
)";

TEST(OpenAPILinter, DefaultRulesFollowTheCatalogue) {
  auto l = NewLinter(engine::NewConfig());
  ASSERT_TRUE(l.has_value());
  std::vector<std::string> made;
  for (const CatalogueEntry& row : Catalogue())
    if (row.Make) made.emplace_back(row.ID);
  // `AllRuleIDs` is expected in sorted order, while the catalogue may list its rows in another.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(l->Registry().AllRuleIDs(), made);
  EXPECT_EQ(l->Registry().GetRuleset("recommended"), RulesetIDs(BuiltinRuleset::Recommended));
  EXPECT_EQ(l->Registry().GetRuleset("security"), RulesetIDs(BuiltinRuleset::Security));
  EXPECT_EQ(l->Registry().AllRulesets(), (std::vector<std::string>{"all", "recommended", "security"}));

  // Extending rulesets that were not registered does not make `NewLinter` fail; it just enables
  // nothing. "all" is listed even with no rules.
  auto bare = NewLinter(Extends({"recommended", "security"}), {WithoutDefaultRules()});
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->Registry().AllRuleIDs().empty());
  EXPECT_EQ(bare->Registry().AllRulesets(), std::vector<std::string>{"all"});
  EXPECT_TRUE(bare->Base().EnabledRules().empty());
}

TEST(OpenAPILinter, LintBuildsTheIndexAndPutsItsFindingsFirst) {
  auto doc = Load(kBrokenRef);
  ASSERT_TRUE(doc);
  auto l = NewLinter(Extends({"all"}), {WithoutDefaultRules()});
  ASSERT_TRUE(l.has_value());
  auto rule = std::make_shared<VersionRule>("style-sees-version", std::vector<std::string>{});
  // Registered after construction and still run, so rules can be added up to the `Lint` call. The
  // empty version list does not restrict the rule, and keeping `rule` lets the test read its
  // counter.
  l->Registry().Register(rule);

  const std::vector<support::Error> earlier = {support::New("found while loading")};
  auto out = l->Lint(support::Background(), {doc, "api.yaml", nullptr}, earlier, nullptr);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ(rule->runs.load(), 1);
  const std::vector<std::string> rules = Rules(*out);
  // Three results: one from the rule, one from the index and one handed in. The error handed in
  // comes first in the input but last in the output, so the engine's order is not that of the
  // input.
  ASSERT_EQ(rules.size(), 3u) << ::testing::PrintToString(rules);
  EXPECT_EQ(rules[0], "style-sees-version");  // line 1: the document root
  EXPECT_EQ(rules[1], "resolution-json-schema");
  EXPECT_EQ(rules[2], "plain: found while loading");
  EXPECT_EQ(support::As<validation::Error>(out->Results[0])->UnderlyingError.Message(), "saw 3.1.0");

  // A caller's own index is used as it is, and its findings are the caller's business.
  references::ResolveOptions ro{.RootDocument = support::reflect::AnyValue(doc.get()), .TargetLocation = "api.yaml",
                                .TargetDocument = support::reflect::AnyValue(doc.get())};
  auto idx = BuildIndex(support::Background(), doc.get(), ro);
  ASSERT_TRUE(idx.has_value());
  // Makes sure the index does hold a finding; otherwise its absence from the output below would
  // prove nothing.
  ASSERT_FALSE((*idx)->GetResolutionErrors().empty());
  std::shared_ptr<const Index> index(std::move(*idx));
  out = l->Lint(support::Background(), engine::NewDocumentInfoWithIndex(doc, "api.yaml", index), {}, nullptr);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(Rules(*out), std::vector<std::string>{"style-sees-version"});

  // Without a location there is nothing to index against.
  out = l->Lint(support::Background(), {doc, "", nullptr}, {}, nullptr);
  ASSERT_FALSE(out.has_value());
  // The text is that of `BuildIndex` itself, since `Lint` passes the error on without a prefix.
  EXPECT_EQ(out.error().Message(), "BuildIndex: resolveOpts.TargetLocation is required");
}

TEST(OpenAPILinter, VersionFilterComesFromTheDocument) {
  struct Case {
    std::string version;
    std::optional<std::string> filter;  // the caller's
    std::vector<std::string> ran;
  };
  // The first two rows have no caller filter, so the document's version decides; in the last two
  // the caller's filter wins. For example, a 3.0.3 document with filter "3.1.1" runs only
  // "oas3-for-31".
  const std::vector<Case> cases = {
      {"3.0.3", std::nullopt, {"style-for-30"}},
      {"3.1.0", std::nullopt, {"oas3-for-31"}},
      {"3.0.3", "3.1.1", {"oas3-for-31"}},
      {"3.1.0", "3.0.0", {"style-for-30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + " " + c.filter.value_or("-"));
    // The `openapi` value needs no quotes because a text with two dots is not a YAML number; the
    // info version '1' would be read as an integer without them.
    auto doc = Load("openapi: " + c.version + "\ninfo: {title: t, version: '1'}\npaths: {}\n");
    ASSERT_TRUE(doc);
    auto l = NewLinter(Extends({"all"}), {WithoutDefaultRules()});
    ASSERT_TRUE(l.has_value());
    l->Registry().Register(
        std::make_shared<VersionRule>("style-for-30", std::vector<std::string>{"3.0.0", "3.0.1", "3.0.2", "3.0.3"}));
    // "3.1" has no patch part and still matches the filters "3.1.0" and "3.1.1", whereas the other
    // rule lists full versions.
    l->Registry().Register(std::make_shared<VersionRule>("oas3-for-31", std::vector<std::string>{"3.1"}));
    engine::LintOptions opts{.VersionFilter = c.filter};
    auto out = l->Lint(support::Background(), {doc, "api.yaml", nullptr}, {}, &opts);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(Rules(*out), c.ran);
    EXPECT_EQ(opts.VersionFilter, c.filter.value_or(c.version));  // written back for the caller
  }
}

TEST(OpenAPILinter, CustomRuleLoaders) {
  // Loaders are process-wide: these act only on the paths of this test.
  static std::atomic<int> calls{0};
  static std::once_flag once;
  // Repeating the test in one process must not add the loader a second time, or each linter with
  // custom paths would call it twice.
  std::call_once(once, [] {
    RegisterCustomRuleLoader([](const engine::CustomRulesConfig& cfg)
                                 -> support::Result<std::vector<std::shared_ptr<const RuleRunner>>> {
      ++calls;
      if (cfg.Paths == std::vector<std::string>{"loader-test/fails.ts"}) {
        return std::unexpected(support::Errorf("cannot read %s: %w", cfg.Paths[0], support::ErrCanceled));
      }
      if (cfg.Paths == std::vector<std::string>{"loader-test/rules.ts"}) {
        return std::vector<std::shared_ptr<const RuleRunner>>{
            std::make_shared<VersionRule>("semantic-path-params", std::vector<std::string>{}),
            std::make_shared<VersionRule>("style-custom", std::vector<std::string>{})};
      }
      // Any other paths yield no rules and no error, which leaves linters built elsewhere in the
      // process unaffected.
      return std::vector<std::shared_ptr<const RuleRunner>>{};
    });
  });

  engine::Config cfg = Extends({"recommended"});
  cfg.CustomRules = engine::CustomRulesConfig{};
  // Compared with a starting value rather than zero, since the counter keeps its value when the
  // test is repeated.
  const int before = calls.load();
  ASSERT_TRUE(NewLinter(cfg).has_value());
  EXPECT_EQ(calls.load(), before);  // no paths: no loader is asked

  cfg.CustomRules->Paths = {"loader-test/fails.ts"};
  auto failed = NewLinter(cfg);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "loading custom rules: cannot read loader-test/fails.ts: context canceled");
  // `ErrCanceled` is wrapped twice, by the loader and by `NewLinter`, and must still be found
  // through both layers.
  EXPECT_TRUE(support::Is(failed.error(), support::ErrCanceled));

  cfg.CustomRules->Paths = {"loader-test/rules.ts"};
  auto l = NewLinter(cfg);
  ASSERT_TRUE(l.has_value());
  auto custom = l->Registry().GetRule("semantic-path-params");
  ASSERT_TRUE(custom);
  // Both the built-in rule and the custom one answer to this id, so only the dynamic type shows
  // which is registered.
  EXPECT_NE(dynamic_cast<const VersionRule*>(custom.get()), nullptr);  // the custom rule took the id
  EXPECT_TRUE(l->Registry().GetRule("style-custom"));
  // Custom rules are in no named ruleset.
  EXPECT_EQ(l->Registry().RulesetsContaining("style-custom"), std::vector<std::string>{"all"});
}

}  // namespace
}  // namespace openapi::openapi::linter
