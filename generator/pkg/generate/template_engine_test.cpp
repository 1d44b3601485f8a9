/*
 * Drives the real script engine through a generator that has been initialised but not run as a
 * whole, so each test controls exactly what a render sees. The fixture points the process at a
 * small template tree, then a test takes a generator from `Init`, builds the configuration with
 * `Globals` and the model with `Tree`, and passes both to `Render`. Flags added to the
 * configuration switch on special jobs in the target's script. Results are read back from the
 * output folder, the generator's virtual files and the returned error. The size rule for script
 * memory is checked on its own, as plain arithmetic.
 */
#include "generator/pkg/generate/template_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/tree_fs.h"
#include "generator/pkg/templates/filesystem.h"

namespace generator::generate {
namespace {

using support::reflect::AnyValue;

// The generator's real template engine over the small tree in testdata/bridge: targets
// "bridge" (pages, a failing job, an inter-target call, postJobs) and "other" (a standalone
// script).
class TemplateEngine_ : public testutil::GenerateTest {
 protected:
  // The same root is installed twice, because the target definitions and the script engine get
  // their templates through separate setters. This follows the base set-up, so the bridge tree is
  // the one in force when the tests start.
  static void SetUpTestSuite() {
    GenerateTest::SetUpTestSuite();
    const std::string root = support::testing::SourcePath("generator/pkg/generate/testdata/bridge").string();
    types::SetTemplateTree(types::DiskTemplateTree(root));
    jstemplate::SetEmbeddedTemplateFS(jstemplate::NewConfinedDirFS(root));
  }
  static void TearDownTestSuite() {
    // Puts the templates package's own file system back, so that later suites in this process do
    // not read the bridge tree.
    jstemplate::SetEmbeddedTemplateFS(jstemplate::NewTemplateTreeFS(templates::TemplateFileSystem()));
    GenerateTest::TearDownTestSuite();
  }

  // A failed `Init` is reported with EXPECT, since gtest's ASSERT macros cannot be used in a
  // function that returns a value. The generator is returned even then, and the callers'
  // ASSERT_TRUE(g) checks just the pointer.
  std::shared_ptr<Generator> Init() {
    Services services = DefaultServices();
    services.Templates = NewTemplateEngine();
    auto g = Make({WithServices(services)});
    support::Error err = g->Init(ctx_, "bridge", out_);
    EXPECT_FALSE(err) << err.Message() << LogText();
    return g;
  }

  // Builds a model whose main SDK holds the given number of operations: 3 gives op0, op1 and op2,
  // and 0 gives an SDK without operations, not a missing one.
  static ASTPtr Tree(int operations) {
    auto model = ast::NewAST(std::make_shared<ast::Arena>());
    model->MainSDK = std::make_shared<ast::SDK>();
    for (int i = 0; i < operations; ++i) {
      ast::Operation op;
      op.ID = "op" + std::to_string(i);
      model->MainSDK->Operations.push_back(op);
    }
    auto tree = std::make_shared<AST>();
    tree->Model = AnyValue(model);
    return tree;
  }

  // Starts from the generator's own base configuration for the target and then sets the two values
  // the tests rely on. `pages` is taken by value and its strings are moved out, so a caller's
  // vector stays usable for its later checks.
  subsystem::TemplateGlobals Globals(Generator& g, std::vector<std::string> pages) {
    auto globals = g.getBaseTemplateConfigs(g.target, *g.GetSubsystem()->Config, *g.lockFile);
    globals["SDKName"] = AnyValue(std::string("Zoo"));
    std::vector<AnyValue> list;
    for (auto& p : pages) list.emplace_back(std::move(p));
    globals["Pages"] = AnyValue(std::move(list));
    return globals;
  }

  // Calls the target render directly with the generator's own write and read hooks, so files go
  // the way they do in a run.
  support::Error Render(Generator& g, const subsystem::TemplateGlobals& globals, const ASTPtr& tree) {
    return g.templateTarget(ctx_, g.target, tree, globals, std::nullopt, g.onWriteFile(std::nullopt),
                            g.onReadFile(std::nullopt));
  }
};

TEST_F(TemplateEngine_, JobsRenderThroughTheWriteHookThenPostJobsRuns) {
  auto g = Init();
  ASSERT_TRUE(g);
  std::vector<std::string> pages;
  for (int i = 0; i < 9; ++i) pages.push_back("p" + std::to_string(i));
  ASSERT_FALSE(Render(*g, Globals(*g, pages), Tree(2))) << LogText();
  for (const std::string& p : pages) EXPECT_EQ(Read("pages/" + p + ".txt"), "Page " + p + " of Zoo\n") << p;
  // The names are expected in list order, p0 to p8 as P0 to P8, whichever order the jobs finish
  // in.
  EXPECT_EQ(Read("index.txt"), "P0,P1,P2,P3,P4,P5,P6,P7,P8\n") << "postJobs sees the configuration and common scripts";
  EXPECT_TRUE(g->virtualFiles.Get("pages/p3.txt")) << "written through the generator's hook";
}

TEST_F(TemplateEngine_, AFailingJobFailsTheRenderWithItsMessageAndSkipsPostJobs) {
  auto g = Init();
  ASSERT_TRUE(g);
  auto globals = Globals(*g, {"a", "b"});
  globals["Fail"] = AnyValue(true);
  support::Error err = Render(*g, globals, Tree(0));
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("job never.txt cannot be rendered"), std::string::npos) << err.Message();
  // The missing index.txt shows that postJobs did not run after the failure.
  EXPECT_FALSE(Exists("index.txt"));
  EXPECT_FALSE(Exists("never.txt"));
}

// A render past the script memory limit stops, and its error says what the limit was and how
// to raise it or render with one worker.
TEST_F(TemplateEngine_, ARenderPastTheScriptMemoryLimitSaysHowToRaiseIt) {
  auto g = Init();
  ASSERT_TRUE(g);
  auto globals = Globals(*g, {});
  globals["Spin"] = AnyValue(true);
  // The resident limit belongs to the process and the render changes it. It is saved here and put
  // back before the first ASSERT, which could otherwise leave the test with 1 MB still in force
  // for later tests.
  const std::size_t before = support::js::ResidentLimit();
  setenv("VANTOREL_SCRIPT_MEMORY_LIMIT", "1", 1);
  support::Error err = Render(*g, globals, Tree(0));
  unsetenv("VANTOREL_SCRIPT_MEMORY_LIMIT");
  EXPECT_EQ(support::js::ResidentLimit(), std::size_t{1} << 20) << "the render set the limit it was given";
  support::js::SetResidentLimit(before);
  ASSERT_TRUE(err);
  const std::string m = err.Message();
  for (const char* part : {"script memory budget exceeded", "above the limit of 1 MB", "VANTOREL_SCRIPT_MEMORY_LIMIT",
                           "VANTOREL_DEBUG_CONCURRENCY=1"}) {
    EXPECT_NE(m.find(part), std::string::npos) << part << " in " << m;
  }
  EXPECT_FALSE(Exists("spin.txt"));
}

// The limit a render runs under: sized from the document, never below 4 GiB, bounded by the
// machine, or as the environment sets it.
TEST(ScriptMemoryLimit, SizedFromTheDocumentWithinTheMachine) {
  constexpr std::size_t MB = std::size_t{1} << 20;
  constexpr std::size_t GB = std::size_t{1} << 30;
  // 1 MB x 160 is 160 MB and 20 MB x 160 is 3200 MB; both are under 4096 MB, so the floor applies.
  EXPECT_EQ(ScriptMemoryLimit(1 * MB, 24 * GB, 0), 4 * GB);
  EXPECT_EQ(ScriptMemoryLimit(20 * MB, 24 * GB, 0), 4 * GB);
  // 47 x 160 is 7520 MB, between the floor of 4096 MB and the cap of 18432 MB, so the product is
  // used as it is.
  EXPECT_EQ(ScriptMemoryLimit(47 * MB, 24 * GB, 0), 47 * MB * 160);
  // 200 x 160 is 32000 MB, cut to three quarters of 24 GB. On the 2 GB machine below, three
  // quarters is 1.5 GB and the floor wins over the cap.
  EXPECT_EQ(ScriptMemoryLimit(200 * MB, 24 * GB, 0), 18 * GB) << "three quarters of the machine";
  EXPECT_EQ(ScriptMemoryLimit(200 * MB, 2 * GB, 0), 4 * GB) << "never below the floor";
  EXPECT_EQ(ScriptMemoryLimit(47 * MB, 0, 0), 47 * MB * 160) << "machine size unknown";
  // 3000 MB is under both the floor and the 7520 MB computed for this document, so the override
  // bypasses the whole calculation.
  EXPECT_EQ(ScriptMemoryLimit(47 * MB, 24 * GB, 3000), 3000 * MB) << "the environment's value";
}

TEST_F(TemplateEngine_, AnInterTargetCallRunsTheOtherTargetsStandaloneScriptOverTheRunsAST) {
  auto g = Init();
  ASSERT_TRUE(g);
  auto globals = Globals(*g, {});
  globals["Interop"] = AnyValue(true);
  ASSERT_FALSE(Render(*g, globals, Tree(3))) << LogText();
  // The 3 comes from Tree(3), so the other target's script must have been given this render's AST.
  EXPECT_EQ(Read("interop.txt"), "other describes pets for other with 3 operations\n");
}

TEST_F(TemplateEngine_, SingleEnginesRunScriptsAndFunctionsWithTheGlobalContext) {
  auto g = Init();
  ASSERT_TRUE(g);
  auto engine = g->getExecutor(ctx_, g->target, g->onWriteFile(std::nullopt), g->onReadFile(std::nullopt));
  ASSERT_TRUE(engine) << engine.error().Message();
  GlobalContext global{.Config = Globals(*g, {"x", "y"}), .AST = Tree(1), .EnabledTemplateFeatures = std::nullopt};
  ASSERT_FALSE((*engine)->Init(ctx_, global));
  // main.ts has to run first, as it defines the getJobs function called next.
  ASSERT_FALSE((*engine)->RunScript(ctx_, "main.ts"));
  auto jobs = (*engine)->RunFunction(ctx_, "getJobs", {});
  ASSERT_TRUE(jobs) << jobs.error().Message();
  ASSERT_TRUE(jobs->AsList());
  // Without extra flags there is one job per page, so x and y give two.
  EXPECT_EQ(jobs->AsList()->size(), 2u);
  support::Error missing = (*engine)->RunScript(ctx_, "absent.ts");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing.Message().find("failed to read script file"), std::string::npos) << missing.Message();
}

}  // namespace
}  // namespace generator::generate
