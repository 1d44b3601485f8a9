/*
 * Checks the generation defaults, the rules for reading a file over them and the written form of a
 * workflow, mostly by comparing emitted YAML with literal text. Yaml and Read cover the two
 * directions through the codec: one encodes and emits, the other parses and decodes. Key order,
 * quoting and omitted keys are part of what is compared, so a changed record table shows up here.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

#include "config/github_workflows.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace {

namespace sr = support::reflect;

// Meant for values that are expected to encode: both results are unwrapped at once.
std::string Yaml(const auto& value) { return *support::yaml::Emit(**sr::EncodeNode(value), {.Indent = 2}); }

// Starts from a value-initialised T, so settings missing from the text show the type's own
// defaults. A returned error tests true, hence EXPECT_FALSE on the decode.
template <class T>
T Read(std::string_view text) {
  T out{};
  auto doc = support::yaml::Parse(text);
  EXPECT_TRUE(doc.has_value());
  EXPECT_FALSE(sr::DecodeNode(**doc, out));
  return out;
}

TEST(GetDefaultConfig, NewSDK) {
  auto cfg = config::GetDefaultConfig(true, nullptr, {});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  // The full text also proves what is left out: deduplicateErrors is false and omitted, while
  // tests.generateTests is false and written.
  EXPECT_EQ(Yaml(*cfg),
            "configVersion: 2.0.0\n"
            "generation:\n"
            "  sdkClassName: SDK\n"
            "  maintainOpenAPIOrder: true\n"
            "  usageSnippets:\n"
            "    optionalPropertyRendering: withExample\n"
            "    sdkInitStyle: constructor\n"
            "  useClassNamesForArrayFields: true\n"
            "  fixes:\n"
            "    nameResolutionDec2023: true\n"
            "    nameResolutionFeb2025: true\n"
            "    parameterOrderingFeb2024: true\n"
            "    requestResponseComponentNamesFeb2024: true\n"
            "    securityFeb2025: true\n"
            "    sharedErrorComponentsApr2025: true\n"
            "    sharedNestedComponentsJan2026: true\n"
            "    nameOverrideFeb2026: true\n"
            "  auth:\n"
            "    oAuth2ClientCredentialsEnabled: true\n"
            "    oAuth2PasswordEnabled: true\n"
            "    hoistGlobalSecurity: true\n"
            "  inferSSEOverload: true\n"
            "  sdkHooksConfigAccess: true\n"
            "  schemas:\n"
            "    allOfMergeStrategy: shallowMerge\n"
            "  requestBodyFieldName: body\n"
            "  versioningStrategy: automatic\n"
            "  persistentEdits: {}\n"
            "  tests:\n"
            "    generateTests: false\n"
            "    generateNewTests: true\n"
            "    skipResponseBodyAssertions: false\n");
  // The row of a fix that no field has is dropped, not kept as an extra key.
  EXPECT_TRUE(cfg->Generation.Fixes->AdditionalProperties.empty());
}

TEST(GetDefaultConfig, ExistingSDKAndLanguages) {
  auto cfg = config::GetDefaultConfig(false, nullptr, {{"go", true}});
  ASSERT_TRUE(cfg.has_value());
  const auto& g = cfg->Generation;
  EXPECT_FALSE(g.MaintainOpenAPIOrder || g.InferSSEOverload || g.UseClassNamesForArrayFields || g.SDKHooksConfigAccess);
  EXPECT_FALSE(g.Fixes->NameResolutionFeb2025 || g.Fixes->SecurityFeb2025 || g.Auth->OAuth2PasswordEnabled);
  // One of the defaults that does not depend on newSDK, unlike the flags checked just above.
  EXPECT_TRUE(g.Auth->HoistGlobalSecurity);
  EXPECT_TRUE(g.Tests.GenerateTests);
  EXPECT_FALSE(g.Tests.GenerateNewTests);
  EXPECT_NE(Yaml(*cfg).find("  requestBodyFieldName: \"\"\n"), std::string::npos);
  // The leading line break pins `go` to the start of a line, which makes it a top-level key beside
  // `generation`.
  EXPECT_NE(Yaml(*cfg).find("\ngo:\n  version: 0.0.1\n"), std::string::npos) << Yaml(*cfg);

  // `bad` sorts before `go`, so the hook fails on its first call and its message must come back
  // unchanged.
  auto hooked = config::GetDefaultConfig(true, [](const std::string& lang, bool isNew) -> support::Result<config::LanguageConfig> {
    if (lang == "bad") return std::unexpected(support::New("no defaults for bad"));
    return config::LanguageConfig{isNew ? "0.1.0" : "1.0.0", {{"packageName", sr::AnyValue(std::string("pkg-" + lang))}}};
  }, {{"go", true}, {"bad", false}});
  ASSERT_FALSE(hooked.has_value());
  EXPECT_EQ(hooked.error().Message(), "no defaults for bad");

  auto a = config::GetGenerationDefaults(true);
  ASSERT_EQ(a.size(), 29u);
  // The row must stay in the table even though decoding drops it.
  EXPECT_EQ(a[14].Name, "fixes.methodSignaturesApr2024");
  // A change to one returned table must not reach the next call.
  a[1].Name = "changed";
  EXPECT_EQ(config::GetGenerationDefaults(true)[1].Name, "sdkClassName");
}

TEST(Configuration, ReadingRules) {
  // A fixes section replaces every flag; Feb2025 implies Dec2023.
  config::Configuration cfg = *config::GetDefaultConfig(true, nullptr, {});
  auto doc = support::yaml::Parse(
      "configVersion: 2.0.0\ngeneration:\n  fixes:\n    nameResolutionFeb2025: true\n  usageSnippets:\n    serverToShowInSnippets: 1\n"
      "  auth:\n    extra: dropped\n  tests:\n    foo: kept\n  foo: kept\ngo:\n  version: 1.0.0\n  foo: kept\n");
  // Overlay reads on top of the values already in cfg. That is what separates `fixes`, which is
  // replaced whole, from the other sections, which are merged.
  ASSERT_FALSE(sr::DecodeNode(**doc, cfg, {.Overlay = true}));
  const auto& fixes = *cfg.Generation.Fixes;
  EXPECT_TRUE(fixes.NameResolutionFeb2025 && fixes.NameResolutionDec2023);
  // Both flags were true in the new SDK defaults, so false here proves the replacement.
  EXPECT_FALSE(fixes.ParameterOrderingFeb2024 || fixes.SecurityFeb2025);
  // Other sections keep the defaults the file leaves out.
  EXPECT_EQ(cfg.Generation.UsageSnippets->SDKInitStyle.str(), "constructor");
  EXPECT_EQ(cfg.Generation.UsageSnippets->ServerToShowInSnippets.str(), "1");
  const std::string out = Yaml(cfg);
  // The index was read from an integer but is held as text, and the quotes keep it text when the
  // file is read again.
  EXPECT_NE(out.find("serverToShowInSnippets: \"1\""), std::string::npos) << out;
  // Auth has no map for extra keys, whereas `foo` below survives in tests, generation and go.
  EXPECT_EQ(out.find("extra"), std::string::npos);
  EXPECT_NE(out.find("  tests:\n    generateTests: false\n    generateNewTests: true\n    skipResponseBodyAssertions: false\n    foo: kept\n  foo: kept\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("go:\n  version: 1.0.0\n  foo: kept\n"), std::string::npos) << out;

  EXPECT_FALSE(config::PersistentEdits::IsEnabled(nullptr));
  EXPECT_FALSE(config::PersistentEdits::IsNever(nullptr));
  EXPECT_TRUE(config::PersistentEdits::ShouldCompilePristine(nullptr));
  auto edits = Read<config::PersistentEdits>("enabled: never\ncompilePristine: false\n");
  EXPECT_TRUE(config::PersistentEdits::IsNever(&edits));
  EXPECT_FALSE(config::PersistentEdits::ShouldCompilePristine(&edits));

  auto fields = cfg.GetGenerationFieldsMap();
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ((*fields)["requestBodyFieldName"].String(), "body");
  using Generic = std::map<std::string, sr::AnyValue>;
  // As gives a pointer that is null when the held type differs, so this checks that a nested
  // section is a generic map.
  EXPECT_NE((*fields)["fixes"].As<Generic>(), nullptr);
}

TEST(GitHubWorkflows, WrittenKeys) {
  config::PublishWorkflow pub;
  pub.Name = "Publish";
  pub.On.Push.Branches = {"main"};
  // An empty trigger that is present is written as `{}`; resetting it below removes the key
  // altogether.
  pub.On.WorkflowDispatch = config::WorkflowDispatchEmpty{};
  pub.Jobs.Generate.Uses = "acme/workflow-executor@v15";
  pub.Jobs.Generate.Secrets["npm_token"] = "${{ secrets.NPM_TOKEN }}";
  // The key `on` is quoted because YAML 1.1 readers take the bare word as a boolean. The empty
  // paths list is still written.
  EXPECT_EQ(Yaml(pub),
            "name: Publish\n\"on\":\n  push:\n    branches:\n      - main\n    paths: []\n  workflow_dispatch: {}\n"
            "jobs:\n  generate:\n    uses: acme/workflow-executor@v15\n    secrets:\n      npm_token: ${{ secrets.NPM_TOKEN }}\n");
  pub.On.WorkflowDispatch.reset();
  EXPECT_EQ(Yaml(pub).find("workflow_dispatch"), std::string::npos);
  // The unknown top-level key is ignored without an error, and the boolean under `with` is read
  // back as the text `true`.
  auto read = Read<config::GenerateWorkflow>("name: g\nunknown: 1\njobs:\n  generate:\n    uses: x\n    with:\n      force: true\n");
  EXPECT_EQ(read.Jobs.Generate.Uses, "x");
  EXPECT_EQ(read.Jobs.Generate.With["force"].String(), "true");
}

}  // namespace
