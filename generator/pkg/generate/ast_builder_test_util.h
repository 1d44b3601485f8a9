// What the AST builder's tests share: a document loaded from YAML, a generator whose container
// is set up by hand (configuration, a feature service supporting every feature, the extension
// reader, a fresh register and nested-reference registry), a `Builder` over it, and readers of
// what the build logged.
//
//   struct MyTest : generate::buildertest::BuilderTest {};
//   TEST_F(MyTest, Works) {
//     Load(doc, "typescript", [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
//     auto tree = Build();                  // the whole `GenerateAST`
//     ASSERT_TRUE(tree) << tree.error().Message();
//   }
//
// Include from one test file per unity unit at most once (the records are inline).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/openapi/test_util.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/logging/logging.h"

namespace generator::generate::buildertest {

struct BuilderTest : ::testing::Test {
  support::Context ctx;
  document::DocumentInfo info;
  std::shared_ptr<Generator> g;
  std::shared_ptr<testing::AllFeatures> features;
  std::unique_ptr<Builder> builder;
  AnalyticsData facts;
  std::mutex logMu;
  std::string logText;

  // Loads the document and sets up a new generator for the target. `edit` changes gen.yaml
  // before the configuration is made; `overlay` is the target script's configuration overlay.
  void Load(const std::string& yaml, const std::string& target = "typescript",
            const std::function<void(config::Configuration&)>& edit = nullptr,
            const configuration::Section& overlay = {}) {
    info = openapi::testutil::LoadDocument(yaml, "/specs/openapi.yaml");
    ASSERT_TRUE(info.Doc);
    config::Configuration file;
    file.Generation.Fixes = config::Fixes{};
    file.Languages[target] = config::LanguageConfig{};
    if (edit) edit(file);
    auto cfg = configuration::New(file, target);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
    auto shared = std::make_shared<configuration::Config>(std::move(*cfg));
    if (!overlay.empty()) shared->AddOverlay(overlay);

    auto made = New({WithLogger(logging::NewWriterLogger(
        logging::Level::Debug,
        [this](std::string_view line) {
          std::lock_guard lock(logMu);
          logText += line;
        },
        {}))});
    ASSERT_TRUE(made);
    g = *made;
    g->target = types::Target{.Target = target, .Template = target, .Maturity = ""};
    features = std::make_shared<testing::AllFeatures>(g->target);
    auto& sub = *g->subsystem;
    sub.Config = shared;
    sub.Target = g->target;
    sub.Features = features;
    sub.Extensions = std::make_shared<extensions::Extensions>(g->target);
    sub.Register = register_::New();
    sub.NestedReferences = std::make_shared<openapi::NestedReferenceRegistry>();
    g->validationOnly = true;
    g->warningLogger = std::make_shared<logging::WarningLogger>(false, nullptr, false);
    ctx = logging::WithWarningLogger(logging::WithLogger(support::Context(), g->log), g->warningLogger);
    builder = std::make_unique<Builder>(*g);
  }
  configuration::Config& Config() { return *g->subsystem->Config; }
  config::Fixes& Fixes() { return *Config().Generation.Fixes; }

  support::Result<std::shared_ptr<ast::AST>> Build() { return builder->GenerateAST(ctx, info, facts); }
  // The converter, the root type, the main SDK and the tree, as `GenerateAST` makes them.
  ast::AST& Tree() {
    if (!builder->tree) builder->makeTree(ctx, info);
    return *builder->tree;
  }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const support::Error& e : g->warningLogger->GetWarnings()) out.push_back(e.Message());
    return out;
  }
  std::string Log() {
    std::lock_guard lock(logMu);
    return logText;
  }
};

// The validation finding an error carries, or null.
inline const errors::ValidationError* Finding(const support::Error& err) {
  return support::As<errors::ValidationError>(err);
}

}  // namespace generator::generate::buildertest
