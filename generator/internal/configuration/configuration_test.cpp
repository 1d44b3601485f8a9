#include "generator/internal/configuration/configuration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/io.h"
#include "support/fs/fs.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace generator::configuration {
namespace {

config::Configuration Parse(const std::string& yaml) {
  config::Configuration cfg;
  auto doc = support::yaml::Parse(yaml);
  EXPECT_TRUE(doc);
  EXPECT_FALSE(support::reflect::DecodeNode(**doc, cfg));
  return cfg;
}

TEST(Configuration, GenerationLookups) {
  struct Case {
    const char* generation;
    std::string documentation;
    bool mintlify, disabled;
    int order;
    bool hoist;
  };
  const Case cases[] = {
      {"{}", "standard", false, false, 2, false},
      {"{documentation: ''}", "standard", false, false, 2, false},
      {"{documentation: 3}", "standard", false, false, 2, false},
      {"{documentation: mintlify, maintainOpenAPIOrder: true}", "mintlify", true, false, 0, false},
      {"{documentation: none, auth: {hoistGlobalSecurity: true}}", "none", false, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    auto cfg = New(Parse(std::string("generation: ") + c.generation + "\n"), "go");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->Documentation(), c.documentation);
    EXPECT_EQ(cfg->IsMintlify(), c.mintlify);
    EXPECT_EQ(cfg->DocsDisabled(), c.disabled);
    EXPECT_EQ(cfg->GetSequencedMapIterationOrder(), c.order);
    EXPECT_EQ(cfg->HoistGlobalSecurity(), c.hoist);
  }
}

TEST(Configuration, OverlayWinsAndOnlyTheTargetsSectionIsRead) {
  auto cfg = New(Parse("go:\n  version: 1.0.0\n  a: section\n  b: only-section\npython:\n  c: other\n"), "go");
  ASSERT_TRUE(cfg);
  cfg->AddOverlay({{"a", AnyValue(std::string("overlay"))}, {"z", AnyValue(true)}});
  EXPECT_EQ(*TextOf(*cfg->GetLanguageConfigValue("a")), "overlay");
  EXPECT_EQ(*TextOf(*cfg->GetLanguageConfigValue("b")), "only-section");
  EXPECT_FALSE(cfg->GetLanguageConfigValue("c"));  // another language's key
  auto lang = cfg->GetLanguageConfig("go");
  ASSERT_TRUE(lang && *lang);
  EXPECT_EQ((*lang)->Version, "1.0.0");
  EXPECT_EQ(*TextOf((*lang)->Cfg.at("a")), "overlay");
  EXPECT_TRUE((*lang)->Cfg.contains("z"));
  // The stored section is untouched, and a language without one gives nothing at all.
  EXPECT_EQ(*TextOf(cfg->Languages.at("go").Cfg.at("a")), "section");
  auto none = cfg->GetLanguageConfig("ruby");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(Configuration, ImportsDecodeInPlace) {
  auto cfg = New(Parse("go:\n  imports:\n    Option: openapi\n    PATHS:\n      shared: models\n  nullImports: 1\n"
                       "python:\n  imports: null\n"),
                 "go");
  ASSERT_TRUE(cfg);
  const auto* ic = cfg->Languages.at("go").Cfg.at("imports").As<ImportConfig>();
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(*ic->GetSharedPath(), "models");
  EXPECT_EQ(*ic->GetImportPath("shared"), "models");
  // The scopes the file leaves out take the defaults.
  EXPECT_EQ(*ic->GetErrorsPath(), "models/errors");
  EXPECT_EQ(*ic->GetImportPath("webhooks"), "models/webhooks");
  EXPECT_TRUE(cfg->Languages.at("python").Cfg.at("imports").IsNil());
  // Decoding again changes nothing.
  Section again = cfg->Languages.at("go").Cfg;
  ASSERT_FALSE(transformImportsConfig(again));
  EXPECT_EQ(*again.at("imports").As<ImportConfig>(), *ic);

  ImportConfig other{.Option = ImportOption("custom"), .Paths = {{"resources", "r"}}, .Relative = false};
  EXPECT_EQ(other.GetOperationsPath().error().Message(), "unknown import option custom");
  EXPECT_EQ(other.GetImportPath("resources").error().Message(), "unknown import option custom");
  EXPECT_EQ(other.GetResourcesPath(), "r");
  EXPECT_EQ(other.GetImportPath("errors").error().Message(), "unknown import option custom");
  ImportConfig partial{.Option = ImportOption(std::string(ImportOptionOpenAPI)), .Paths = {}, .Relative = false};
  EXPECT_EQ(partial.GetImportPath("errors").error().Message(), "errors import path is not configured in gen.yaml file");

  // Written back with its own keys, `relative` only when true.
  auto node = support::reflect::EncodeNode(cfg->Configuration());
  ASSERT_TRUE(node);
  auto text = support::yaml::Emit(**node);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("option: openapi"), std::string::npos) << *text;
  EXPECT_NE(text->find("shared: models"), std::string::npos) << *text;
  EXPECT_EQ(text->find("relative"), std::string::npos) << *text;
}

// The naming pass, bucketing and the templates always find a complete `imports` record for the
// run's target, whatever the file leaves out; what the file sets stays.
TEST(Configuration, ImportsAreAlwaysCompleteForTheRunTarget) {
  struct Case {
    const char* file;
    std::string option;
    std::map<std::string, std::string> paths;
  };
  const std::map<std::string, std::string> defaults = DefaultImportConfig().Paths;
  auto with = [&](std::map<std::string, std::string> set) {
    std::map<std::string, std::string> out = set;
    for (const auto& [k, v] : defaults) out.try_emplace(k, v);
    return out;
  };
  const Case cases[] = {
      {"generation: {}\n", "openapi", defaults},                                  // no section
      {"toy:\n  version: 0.0.1\n", "openapi", defaults},                         // no imports
      {"toy:\n  imports: null\n", "openapi", defaults},                          // null imports
      {"toy:\n  imports: {paths: {shared: models}}\n", "openapi", with({{"shared", "models"}})},
      {"toy:\n  imports: {option: openapi, paths: {shared: m, operations: m, errors: e, callbacks: c, webhooks: w,"
       " resources: r}}\n",
       "openapi",
       {{"shared", "m"}, {"operations", "m"}, {"errors", "e"}, {"callbacks", "c"}, {"webhooks", "w"}, {"resources", "r"}}},
      {"toy:\n  imports: {option: custom}\n", "custom", defaults},  // kept: the naming pass stops on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto cfg = New(Parse(c.file), "toy");
    ASSERT_TRUE(cfg);
    auto value = cfg->GetLanguageConfigValue("imports");
    ASSERT_TRUE(value);
    const auto* ic = value->As<ImportConfig>();
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(ic->Option.str(), c.option);
    EXPECT_EQ(ic->Paths, c.paths);
  }
  // An overlay's record wins and is completed too.
  auto cfg = New(Parse("toy:\n  imports: {paths: {shared: file}}\n"), "toy");
  ASSERT_TRUE(cfg);
  Section overlay;
  overlay["imports"] = AnyValue(std::map<std::string, AnyValue>{
      {"paths", AnyValue(std::map<std::string, AnyValue>{{"shared", AnyValue(std::string("overlay"))}})}});
  cfg->AddOverlay(overlay);
  auto value = cfg->GetLanguageConfigValue("imports");
  ASSERT_TRUE(value);
  const auto* ic = value->As<ImportConfig>();
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(*ic->GetSharedPath(), "overlay");
  EXPECT_EQ(*ic->GetErrorsPath(), "models/errors");
}

}  // namespace
}  // namespace generator::configuration
