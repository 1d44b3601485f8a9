/*
 * Drives a generator's calls into other targets, both rendering one into a sub-folder and running
 * a function of its script, and checks the files, AST changes and errors that come back. Each test
 * initializes the run as `toy` first, then calls in with a tree. Two tests swap the template
 * engine for one that records target names, which shows whether a call got as far as rendering.
 * The AST test makes its calls on one shared tree, so their order matters: each step relies on
 * what the earlier ones left in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/test_helpers.h"
#include "generator/pkg/generate/generate_test_util.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;
namespace js = support::js;

// A template engine whose renders write one file and record the target; its single engines
// are the fixture's.
class RecordingEngine final : public TemplateEngine {
 public:
  support::Result<std::unique_ptr<ScriptEngine>> NewEngine(const support::Context& ctx, const types::Target& target,
                                                           const TemplateConfig& config) override {
    return fixture_.NewEngine(ctx, target, config);
  }
  support::Error Render(const support::Context& ctx, const types::Target& target, const TemplateConfig& config,
                        const GlobalContext&) override {
    // Recorded before the write, so an empty list proves that no render was even started.
    targets.push_back(target.Target);
    // The path is relative to whatever folder the run's write hook adds: with `sdk` the file lands
    // in `sdk/src/index.ts`, with no sub-directory in `src/index.ts`.
    return config.WriteFile(ctx, "src/index.ts", "export {};\n", 0644, false);
  }
  std::vector<std::string> targets;

 private:
  fixture::FixtureTemplateEngine fixture_;
};

class InterTarget_ : public GenerateTest {
 protected:
  // The model is a `FixtureAST`, not the `ast::AST` that `BuilderAST` asks for, so calls with this
  // tree exercise paths and globals and skip the AST changes.
  ASTPtr FixtureTree() {
    fixture::FixtureAST model;
    model.Title = "Toy API";
    auto tree = std::make_shared<AST>();
    tree->Model = support::reflect::AnyValue(std::move(model));
    return tree;
  }
};

TEST_F(InterTarget_, AnotherTargetRendersIntoTheSubDirectoryThroughThisRunsHooks) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  auto globals = g->getBaseTemplateConfigs(g->target, *g->GetSubsystem()->Config, *g->lockFile);
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "mockserver", "sdk", FixtureTree(), globals, std::nullopt)) << LogText();
  // Position 0 means the file starts with the heading; a missing heading gives `npos` and fails
  // too.
  EXPECT_EQ(Read("sdk/server.md").find("# mock server of Toy API"), 0u) << Read("sdk/server.md");
  EXPECT_TRUE(Exists("sdk/main.go"));
  EXPECT_TRUE(g->virtualFiles.Get("sdk/server.md")) << "the file belongs to this run";
  EXPECT_FALSE(Exists("server.md"));
}

TEST_F(InterTarget_, BadTargetsAndSubDirectoriesFailBeforeAnythingRenders) {
  auto engine = std::make_shared<RecordingEngine>();
  Services services = fixture::NewServices(engine_);
  services.Templates = engine;
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "_elsewhere"));
  // The link sits inside the output folder but points to a sibling of it, so `linked/sdk` looks
  // harmless as text and is refused only by looking at the file system.
  ASSERT_EQ(::symlink((out_ + "_elsewhere").c_str(), (out_ + "/linked").c_str()), 0);
  struct Case {
    const char* name;
    const char* target;
    const char* subDir;
    const char* message;
  };
  // Each message fragment pins the reason for the refusal, so a case can't pass by failing at some
  // other check.
  const Case cases[] = {
      {"unknown target", "cobol", "sdk", "cobol"},
      {"leaves the output folder", "mockserver", "../sdk", "leads out of the output directory"},
      {"absolute", "mockserver", "/tmp/sdk", "absolute path"},
      {"through a link", "mockserver", "linked/sdk", "symbolic link"},
  };
  auto g = Make({WithServices(services)});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Error err = g->ExecuteInterTemplateTarget(ctx_, c.target, c.subDir, FixtureTree(), {}, std::nullopt);
    ASSERT_TRUE(err);
    EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
  }
  EXPECT_TRUE(engine->targets.empty());
  // An empty sub-directory skips the path checks and leaves the hooks without a folder. It also
  // shows that this engine does render, which gives the empty list above its meaning.
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "mockserver", "", FixtureTree(), {}, std::nullopt));
  EXPECT_TRUE(Exists("src/index.ts")) << "no sub-directory renders into the output folder";
  (void)fs::OS().RemoveAll(out_ + "_elsewhere");
}

TEST_F(InterTarget_, TheGoSdkOfTheTerraformTargetLosesContainerDefaultsAndTestsFollowTheFeatures) {
  auto engine = std::make_shared<RecordingEngine>();
  Services services = fixture::NewServices(engine_);
  services.Templates = engine;
  ast::testing::Builder b;
  // The default is the string "x" even for the array and the class: the code under test asks only
  // whether a default is present, not what it holds.
  auto withDefault = [&](ast::FieldDef* f, bool optional, bool nullable) {
    f->Default = std::make_shared<ast::AnyValue>(ast::AnyValue{support::reflect::AnyValue(std::string("x"))});
    f->Optional = optional;
    f->Nullable = nullable;
    return f;
  };
  ast::FieldDef* list = withDefault(b.Field("list", b.Array(b.Type("string"))), true, true);
  ast::FieldDef* object = withDefault(b.Field("object", b.Class("Inner")), true, false);
  ast::FieldDef* text = withDefault(b.Field("text", b.Type("string")), true, true);
  auto model = ast::NewAST(b.arena);
  model->MainSDK = std::make_shared<ast::SDK>();
  model->MainSDK->Type = b.Class("Root", {list, object, text});
  model->MainSDK->OutputTests = true;
  model->MainSDK->TestGroup = "smoke";
  auto tree = std::make_shared<AST>();
  // The tree holds the AST by value, yet the checks below read through `model` and the raw field
  // pointers; they see the changes only because this copy is shallow.
  tree->Model = support::reflect::AnyValue(ast::AST(*model));  // shares the SDK and the fields

  auto g = Make({WithServices(services)});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  // Tests on (or not named) and another target: nothing changes.
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "mockserver", "sdk", tree, {}, std::map<std::string, bool>{{"tests", true}}));
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "mockserver", "sdk", tree, {}, std::nullopt));
  EXPECT_TRUE(list->Default && object->Default && text->Default);
  EXPECT_TRUE(model->MainSDK->OutputTests);
  EXPECT_EQ(model->MainSDK->TestGroup, "smoke");

  // The run's target is still `toy` here, so only half of the go-under-terraform condition holds.
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "go", "sdk", tree, {}, std::nullopt));
  EXPECT_TRUE(list->Default) << "only the Terraform target's Go SDK loses defaults";

  // Switches the running target in place, after `Init`, so the same tree and output folder serve
  // the remaining calls.
  g->target.Target = "terraform";
  ASSERT_FALSE(
      g->ExecuteInterTemplateTarget(ctx_, "mockserver", "sdk", tree, {}, std::map<std::string, bool>{{"tests", false}}));
  EXPECT_FALSE(model->MainSDK->OutputTests);
  EXPECT_EQ(model->MainSDK->TestGroup, "");
  EXPECT_TRUE(list->Default) << "only a Go SDK loses defaults";

  // Now both halves hold. `list` is an array, optional and nullable: it loses its default and
  // becomes required. `object` is a class without nullable: it loses only the default. `text` is a
  // string and is passed over.
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "go", "sdk", tree, {}, std::nullopt));
  EXPECT_FALSE(list->Default);
  EXPECT_FALSE(list->Optional) << "optional and nullable becomes required";
  EXPECT_TRUE(list->Nullable);
  EXPECT_FALSE(object->Default);
  EXPECT_TRUE(object->Optional) << "optional without nullable stays optional";
  EXPECT_TRUE(text->Default) << "other types keep their defaults";
  // The defaults are already gone, so the walk leaves these fields before it reaches the optional
  // flag.
  ASSERT_FALSE(g->ExecuteInterTemplateTarget(ctx_, "go", "sdk", tree, {}, std::nullopt)) << "a second time changes nothing";
  EXPECT_FALSE(list->Optional);
  // One entry per successful call, in call order, including those that left the AST alone.
  EXPECT_EQ(engine->targets, (std::vector<std::string>{"mockserver", "mockserver", "go", "mockserver", "go", "go"}));
}

TEST_F(InterTarget_, AFunctionOfAnotherTargetsStandaloneScriptSeesItsGlobalsAndTheAST) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  // Written before `Init` so that the loaded configuration has a `mockserver` section, although
  // the run itself is for `toy`.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                  "configVersion: 2.0.0\ngeneration: {}\ntoy:\n  version: 0.0.1\n"
                                  "mockserver:\n  packageName: from-gen-yaml\n"));
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  Target other{.Target = "mockserver", .Template = "mockserver", .Maturity = "GA"};
  InterTemplateCall call{.AST = FixtureTree(), .FunctionName = "describe", .Args = {js::HostValue(std::string("pets"))}};
  auto out = g->ExecuteInterTemplateFunction(ctx_, other, call);
  ASSERT_TRUE(out) << out.error().Message();
  // Each part has its own source: `pets` is the argument, `from-gen-yaml` the `packageName` of the
  // section above, and `Toy API` the title in the tree.
  EXPECT_EQ(out->ToString(), "mock server for pets in mockserver, package from-gen-yaml, title Toy API");

  // Only the name changes, so engine setup and the script run go as before and the error comes
  // from the function lookup.
  call.FunctionName = "nosuch";
  auto missing = g->ExecuteInterTemplateFunction(ctx_, other, call);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("nosuch"), std::string::npos) << missing.error().Message();
}

}  // namespace
}  // namespace generator::generate
