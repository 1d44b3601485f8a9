#include "generator/internal/features/features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/executor/executor.h"
#include "generator/internal/features/feature.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "generator/pkg/templates/catalogue.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "generator/pkg/templates/tree.h"

namespace generator::features {
namespace {

namespace js = support::js;
namespace rf = support::reflect;
using TestID = features::Test;

TEST(FeatureNames, RoundTripAndUnknowns) {
  for (std::int64_t v = 0; v < kFeatureCount; ++v) {
    EXPECT_EQ(FeatureFromString(String(static_cast<Feature>(v))), static_cast<Feature>(v)) << v;
  }
  struct Case {
    const char* text;
    Feature want;
  } cases[] = {{"core", Feature::Core},   {"Core", Feature::Invalid},     {" core", Feature::Invalid},
               {"unknown", Feature::Invalid}, {"duration", Feature::Duration}, {"", Feature::Invalid}};
  for (const Case& c : cases) EXPECT_EQ(FeatureFromString(c.text), c.want) << c.text;
  EXPECT_EQ(String(Feature::Invalid), "unknown");
  EXPECT_EQ(String(static_cast<Feature>(85)), "unknown");
  EXPECT_EQ(String(Feature::ContentMediaTypeApplicationJSON), "contentMediaTypeApplicationJSON");
  EXPECT_EQ(static_cast<std::int64_t>(Feature::Duration), 84);
}

TEST(FeatureNames, AllFeaturesOrder) {
  auto all = AllFeatures();
  ASSERT_EQ(all.size(), 85u);
  std::vector<std::string_view> names;
  for (Feature f : all) names.push_back(String(f));
  EXPECT_EQ(names.front(), "acceptHeaders");
  std::vector<std::string_view> tail(names.end() - 7, names.end());
  EXPECT_EQ(tail, (std::vector<std::string_view>{"typeOverrides", "urlBasedPagination", "uuid", "unions", "uploadStreams",
                                                 "webhookHandlers", "webhooks"}));
  std::vector<std::string_view> head(names.begin(), names.end() - 6);
  EXPECT_TRUE(std::is_sorted(head.begin(), head.end()));
}

TEST(TestIDs, ValuesAndAreas) {
  auto all = AllTests();
  ASSERT_EQ(all.size(), 614u);
  struct Case {
    std::int64_t value;
    const char* id;
  } cases[] = {{0, "auth-function-callbacks-oauth-global-security"},
               {1, "auth-no-auth"},
               {46, "customclient-request-parameters-retained"},
               {292, "transform-jq-request-response"},
               {545, "redirects-are-followed"},
               {613, "react-query-builders-key-distinct-bodies"}};
  for (const Case& c : cases) EXPECT_EQ(String(static_cast<TestID>(c.value)), c.id) << c.value;
  EXPECT_EQ(String(static_cast<TestID>(614)), "unknown");
  EXPECT_EQ(String(static_cast<TestID>(-1)), "unknown");
  std::set<std::string_view> unique;
  for (TestID t : all) unique.insert(String(t));
  EXPECT_EQ(unique.size(), 614u);
}

// Captures debug entries of the context's logger.
struct Capture {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<logging::WarningLogger> warnings = std::make_shared<logging::WarningLogger>(false, nullptr, true);
  support::Context ctx;
  Capture() {
    auto sink = lines;
    ctx = logging::WithLogger(support::Context(), logging::NewWriterLogger(
                                                      logging::Level::Debug,
                                                      [sink](std::string_view line) { sink->emplace_back(line); }, {}));
    ctx = logging::WithWarningLogger(ctx, warnings);
  }
  std::size_t Count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : *lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

class Features_ : public ::testing::Test {
 protected:
  std::shared_ptr<Features> Make(const char* templ, TemplateConfig config = {}) {
    auto f = New(cap_.ctx, templates::TargetFromTemplateName(templ), std::make_shared<const TemplateConfig>(std::move(config)));
    EXPECT_TRUE(f) << (f ? "" : f.error().Message());
    return f ? *f : nullptr;
  }
  templates::fixture::Scope scope_;
  Capture cap_;
};

TEST_F(Features_, AnswersFromTheScript) {
  auto f = Make("go", {{"retries", rf::AnyValue(true)}});
  const auto& ctx = cap_.ctx;
  EXPECT_TRUE(f->IsFeatureSupported(ctx, Feature::Core));
  EXPECT_FALSE(f->IsFeatureSupported(ctx, Feature::Globals));
  EXPECT_TRUE(f->IsFeatureIgnored(ctx, Feature::SdkHooks));
  EXPECT_EQ(f->GetFeatureVersion(ctx, Feature::Core), "2.1.0");
  EXPECT_TRUE(f->IsFeatureEnabled(ctx, Feature::Retries));
  EXPECT_FALSE(f->IsFeatureEnabled(ctx, Feature::Core));
  EXPECT_TRUE(f->IsReadmeSectionImplemented(ctx, "retries"));
  EXPECT_TRUE(f->IsReadmeSectionIgnored(ctx, "debug"));
  EXPECT_TRUE(f->IsTestSkipped(ctx, static_cast<TestID>(1)));  // auth-no-auth
  EXPECT_FALSE(f->IsTestSkipped(ctx, static_cast<TestID>(0)));
  EXPECT_EQ(f->GetAvailableFeatureSet(ctx).size(), 5u);
  EXPECT_EQ(f->GetAvailableFeatures(ctx).at("core"), "true");
  std::vector<Feature> implemented = f->GetImplementedFeaturesList(ctx);
  // In the order of the list of all features: "uuid" before "unions".
  EXPECT_EQ(implemented, (std::vector<Feature>{Feature::Core, Feature::Retries, Feature::Uuid, Feature::Unions,
                                               Feature::Webhooks}));
  EXPECT_EQ(f->Target().Template, "go");
}

TEST_F(Features_, AnswersAreCachedPerKey) {
  auto f = Make("go");
  EXPECT_TRUE(f->IsReadmeSectionImplemented(cap_.ctx, "flaky"));
  EXPECT_TRUE(f->IsReadmeSectionImplemented(cap_.ctx, "flaky"));  // the script would now say false
}

TEST_F(Features_, MissingOrThrowingFunctionsGiveDefaultsLoggedOncePerKey) {
  auto none = Make("csharp");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(none->IsUnionWrapper(cap_.ctx));
    EXPECT_FALSE(none->IsFeatureEnabled(cap_.ctx, Feature::Retries));
    EXPECT_FALSE(none->IsFeatureEnabled(cap_.ctx, Feature::Core));
    EXPECT_FALSE(none->CollectGlobalsAndServersModels(cap_.ctx));
    EXPECT_EQ(none->GetAutoGeneratedHeader(cap_.ctx, "abc"), "");
  }
  EXPECT_EQ(cap_.Count("unable to run function isUnionWrapper, defaulting to false"), 1u);
  EXPECT_EQ(cap_.Count("unable to run function isFeatureEnabled, defaulting to false"), 2u);
  EXPECT_EQ(cap_.Count("unable to run function getAutoGeneratedHeader"), 1u);
  EXPECT_TRUE(none->GetImplementedFeaturesList(cap_.ctx).empty());

  auto go = Make("go");
  EXPECT_EQ(go->GetFeatureVersion(cap_.ctx, Feature::Retries), "0.0.0");  // throws
  EXPECT_EQ(go->GetFeatureVersion(cap_.ctx, Feature::Globals), "0.0.0");  // undefined
  EXPECT_EQ(cap_.Count("unable to run function getFeatureVersion, defaulting to 0.0.0"), 1u);
}

TEST_F(Features_, HeaderPlaceholderCases) {
  auto go = Make("go");
  const std::string base = "// Code generated by the fixture. DO NOT EDIT.\n";
  std::string placeholder(kPlaceholderID);
  struct Case {
    std::string id;
    std::string want;
  } cases[] = {
      {"", base + "\n"},
      {placeholder, base + "// @generated-id: " + placeholder + "\n// id again " + placeholder + "\n\n"},
      {"0123456789ab", base + "// @generated-id: 0123456789ab\n// id again 0123456789ab\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(go->GetAutoGeneratedHeader(cap_.ctx, c.id), c.want) << c.id;
}

TEST_F(Features_, ShortcutTemplatesIgnoreSectionsAndSkipTestsWithoutAsking) {
  auto postman = Make("postman");
  EXPECT_TRUE(postman->IsReadmeSectionIgnored(cap_.ctx, "anything"));
  EXPECT_TRUE(postman->IsTestSkipped(cap_.ctx, static_cast<TestID>(5)));
  EXPECT_EQ(cap_.Count("unable to run function"), 0u);
}

TEST_F(Features_, WrongKindsAreInternalErrors) {
  auto postman = Make("postman");
  EXPECT_THROW(postman->IsUnionWrapper(cap_.ctx), InternalError);
  EXPECT_THROW(postman->GetAvailableFeatureSet(cap_.ctx), InternalError);
  EXPECT_THROW(postman->GetFeatureVersion(cap_.ctx, Feature::Core), InternalError);
  EXPECT_THROW(postman->IsUnionWrapper(cap_.ctx), InternalError);  // the wrong answer stays cached
}

TEST_F(Features_, MissingScriptIsTheExecutorsError) {
  auto f = New(cap_.ctx, templates::TargetFromTemplateName("php"), nullptr);
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().Message().find("unable to read template path templates/php/features.ts"), std::string::npos)
      << f.error().Message();
}

TEST_F(Features_, UsageRecord) {
  auto f = Make("go");
  const auto& ctx = cap_.ctx;
  f->RecordFeatureUsage(ctx, Feature::Retries);
  f->RecordFeatureUsage(ctx, Feature::Retries);
  f->RecordFeatureUsage(ctx, Feature::Bigint);   // ignored: recorded like a supported one
  f->RecordFeatureUsage(ctx, Feature::Globals);  // unsupported: a warning, no entry
  f->RecordFeatureUsage(ctx, Feature::Core);
  EXPECT_TRUE(f->IsFeatureUsed(Feature::Retries));
  EXPECT_TRUE(f->IsFeatureUsed(Feature::Bigint));
  EXPECT_FALSE(f->IsFeatureUsed(Feature::Globals));
  EXPECT_EQ(f->GetFeatureUsage(ctx), (std::map<std::string, bool>{{"bigint", true}, {"core", true}, {"retries", true}}));
  auto warnings = cap_.warnings->GetWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(cap_.Count("x-vantorel-globals extension not supported in go clients"), 1u);
  EXPECT_TRUE(support::Is(warnings[0], support::Error(errors::ErrUnsupportedFeature)));

  auto used = f->GetUsedFeatures(ctx);
  // Statically used: sdkHooks (never recorded) and the invalid value, printed "unknown".
  EXPECT_EQ(used, (subsystem::FeatureVersions{{"bigint", "0.0.0"},
                                              {"core", "2.1.0"},
                                              {"retries", "0.0.0"},
                                              {"sdkHooks", "0.0.0"},
                                              {"unknown", "0.0.0"}}));
  EXPECT_FALSE(f->IsFeatureUsed(Feature::SdkHooks));
  EXPECT_EQ(f->GetUsedFeatures(ctx), used);
  // Frozen: recording is an internal error even for a supported feature; reading goes on.
  EXPECT_THROW(f->RecordFeatureUsage(ctx, Feature::Core), InternalError);
  EXPECT_TRUE(f->IsFeatureUsed(Feature::Core));
  f->ReinstateFeatureUsage(ctx, {{"uuid", false}, {"nonsense", true}});
  EXPECT_TRUE(f->IsFeatureUsed(Feature::Uuid));
  EXPECT_TRUE(f->IsFeatureUsed(Feature::Invalid));
  f->RegisterReadmeSectionTemplated("retries", Feature::Retries);
}

TEST_F(Features_, UnsupportedFeaturesWithoutWarningsAreInternalErrors) {
  auto f = Make("go");
  try {
    f->RecordFeatureUsage(cap_.ctx, Feature::Flattening);
    FAIL() << "no internal error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "feature \"flattening\" recorded but not handled likely not documented in features.ts");
  }
  EXPECT_THROW(f->RecordFeatureUsage(cap_.ctx, Feature::Invalid), InternalError);
  EXPECT_THROW(f->RecordFeatureUsage(cap_.ctx, std::string_view("noSuchFeature")), InternalError);
}

TEST(FeatureWarnings, Texts) {
  struct Case {
    Feature f;
    const char* want;
  } cases[] = {
      {Feature::Core, "go is not supported"},
      {Feature::Globals, "x-vantorel-globals extension not supported in go clients"},
      {Feature::Docs, "x-vantorel-docs extensions not supported in go clients"},
      {Feature::Examples, "x-vantorel-usage-example and x-vantorel-example extensions not supported in go clients"},
      {Feature::McpServer, "mcp servers are not supported in go sdks"},
      {Feature::Webhooks, ""},
      {Feature::Invalid, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnsupportedFeatureWarning(c.f, "go"), c.want) << String(c.f);
}

// Calls every feature function of a target's script with every feature (and the other keys)
// and lists each call that throws: a script that throws hides its fault behind a default.
std::vector<std::string> ThrowingCalls(const types::Target& target) {
  std::vector<std::string> out;
  auto script = executor::New(target, "features.ts");
  if (!script) return {"load: " + script.error().Message()};
  auto call = [&](const char* fn, std::vector<js::HostValue> args) {
    auto r = (*script)->Run(support::Context(), fn, std::span<const js::HostValue>(args));
    if (!r && r.error().Message().find("failed to find " + std::string(fn) + " function") == std::string::npos) {
      out.push_back(std::string(fn) + "(" + (args.empty() ? "" : args[0].ToString()) + "): " + r.error().Message());
    }
  };
  js::HostValue config(js::Map{});
  for (std::int64_t v = 0; v < kFeatureCount; ++v) {
    js::HostValue name(String(static_cast<Feature>(v)));
    call("isFeatureSupported", {name});
    call("isFeatureIgnored", {name});
    call("isFeatureEnabled", {name, config});
    call("getFeatureVersion", {name});
  }
  for (const char* fn : {"isUnionWrapper", "allSupportedFeatures", "getStaticallyUsedFeatures",
                         "collectGlobalsAndServersModels"}) {
    call(fn, {});
  }
  call("getAutoGeneratedHeader", {js::HostValue(kPlaceholderID)});
  for (TestID t : AllTests()) call("isTestSkipped", {js::HostValue(String(t))});
  return out;
}

TEST(FeatureScripts, NoBuiltInScriptThrows) {
  executor::ClearTranspileCache();
  types::SetTemplateTree(templates::BuiltinTree());
  for (const std::string& name : templates::BuiltinTree()->TemplateNames()) {
    if (name == "common" || !templates::BuiltinTree()->Find("templates/" + name + "/features.ts")) continue;
    EXPECT_EQ(ThrowingCalls(templates::TargetFromTemplateName(name)), std::vector<std::string>{}) << name;
  }
  types::SetTemplateTree(nullptr);
  // The check itself finds a throwing function.
  templates::fixture::Scope scope;
  auto found = ThrowingCalls(templates::TargetFromTemplateName("go"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("getFeatureVersion(retries): "), std::string::npos) << found[0];
}

}  // namespace
}  // namespace generator::features
