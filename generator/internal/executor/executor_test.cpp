/*
 * Writes small scripts to a temporary template tree, loads them through `New` and checks what
 * `Run` gives back: converted values, error texts, cached modules and stopped scripts. The fixture
 * makes a folder per test, installs it as the template tree and takes both away afterwards. The
 * tree, the script budget and the transpile cache belong to the process, not to an executor, so a
 * test that changes one must not leave it for the next. `ExecutorTable` does without the fixture
 * and runs modules the build has transpiled.
 */
#include "generator/internal/executor/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "generator/internal/executor/values.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"
#include "support/js/transpiler.h"

extern "C" {
// The catalogue fixture tree's modules, transpiled by the build (cmake/transpile.cmake).
extern const char vantorel_fixture_commonjs[];
// Only the address matters: the table's length is the distance between the two symbols, so zero
// bytes inside it do no harm.
extern const char vantorel_fixture_commonjs_end[];
}

namespace generator::executor {
namespace {

namespace fs = support::fs;

// A template tree in a temporary folder, installed for each test.
class Executor_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run side by side out of each other's
    // folders.
    root_ = testing::TempDir() + "executor_tree_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    (void)fs::OS().RemoveAll(root_);
    ASSERT_FALSE(fs::OS().MkdirAll(root_ + "/templates/toy/lib"));
    types::SetTemplateTree(types::DiskTemplateTree(root_));
    // The tests reuse paths such as templates/toy/config.ts, so entries from the previous test are
    // dropped.
    ClearTranspileCache();
  }
  void TearDown() override {
    types::SetTemplateTree(nullptr);
    // Puts the default back even when an assertion ended the test while the 200 ms budget was set.
    SetScriptBudget(std::chrono::seconds(60));
    (void)fs::OS().RemoveAll(root_);
  }
  // A failed ASSERT here returns from this helper alone; the calling test carries on.
  void Write(const std::string& rel, const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(root_ + "/" + rel, text)); }
  // Gives null after recording a failure, so callers assert on the pointer before using it. Tests
  // that expect loading to fail call `New` themselves.
  std::unique_ptr<Executor> Load(const std::string& file) {
    auto ex = New(target_, file);
    EXPECT_TRUE(ex) << (ex ? "" : ex.error().Message());
    return ex ? std::move(*ex) : nullptr;
  }

  std::string root_;
  types::Target target_{.Target = "toy", .Template = "toy", .Maturity = "Alpha"};
  support::Context ctx_;
};

TEST_F(Executor_, CallsTopLevelFunctionsWithConvertedValues) {
  Write("templates/toy/config.ts",
        "function describe(cfg: any, n: number, flag: boolean, list: string[]): any {\n"
        "  return {target: cfg.Target, template: cfg.Template, n: n + 1, flag: !flag, count: list.length,\n"
        "          nested: {a: [1, 2.5, 'x', null]}};\n"
        "}\n");
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);
  auto out = ex->Run(ctx_, "describe",
                     {ToHostOf(target_), HostValue(41), HostValue(false), HostValue(support::js::List{HostValue("a"), HostValue("b")})});
  ASSERT_TRUE(out) << out.error().Message();
  auto any = ToAny(*out);
  auto* m = any.As<std::map<std::string, support::reflect::AnyValue>>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(*m->at("target").As<std::string>(), "toy");
  // 41 + 1 comes back as an integer kind, which `ToAny` makes a std::int64_t and not a double.
  EXPECT_EQ(*m->at("n").As<std::int64_t>(), 42);
  EXPECT_EQ(*m->at("flag").As<bool>(), true);
  EXPECT_EQ(*m->at("count").As<std::int64_t>(), 2);
  auto json = ToJSON(*out);
  ASSERT_TRUE(json);
  // Looks for a fragment because the order of the outer keys is the JSON library's choice, not the
  // script's.
  EXPECT_NE(json->find(R"("nested":{"a":[1,2.5,"x",null]})"), std::string::npos) << *json;
}

TEST_F(Executor_, MissingOrNonFunctionGlobalsAreNotFound) {
  Write("templates/toy/config.ts", "var notAFunction = 3;\nfunction present() { return 1; }\n");
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);
  // `notAFunction` does exist as a global, yet a number must give the same message as a missing
  // name.
  for (const char* name : {"absent", "notAFunction"}) {
    auto out = ex->Run(ctx_, name);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().Message(), std::string("failed to find ") + name + " function toy config.ts");
  }
}

TEST_F(Executor_, NativeFunctionsSeeUndefinedPastTheirArguments) {
  Write("templates/toy/config.ts", "function call() { return probe('a', 'b'); }\n");
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);
  // Added after the script's top level has run; that is early enough because `call` looks `probe`
  // up when it is called.
  ASSERT_FALSE(ex->AddJSFuncs({{"probe", [](CallContext& c) -> support::Result<HostValue> {
                                 return HostValue(c.Argument(0).ToString() + "|" + c.Argument(5).ToString());
                               }}}));
  auto out = ex->Run(ctx_, "call");
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->AsString(), "a|undefined");
}

TEST_F(Executor_, CompileErrorsAreJoinedInOneMessage) {
  Write("templates/toy/config.ts", "function a( { return 1; }\nlet = = 2;\n");
  auto ex = New(target_, "config.ts");
  ASSERT_FALSE(ex);
  std::string text = ex.error().Message();
  EXPECT_NE(text.find("unable to convert TypeScript to JavaScript: script compilation failed: "), std::string::npos) << text;
  // Every reported error ends in ';', so two broken lines must give at least two.
  EXPECT_GE(std::count(text.begin(), text.end(), ';'), 2) << text;
  EXPECT_NE(text.find(" @ templates/toy/config.ts 1:"), std::string::npos) << text;
}

TEST_F(Executor_, ModulesComeFromTheTreeAndTranspileOnce) {
  Write("templates/toy/lib/util.ts", "export function twice(x: number): number { return x * 2; }\n");
  Write("templates/toy/config.ts",
        "const util = require('./lib/util');\nfunction run(x: number) { return util.twice(x); }\n");
  // The counter runs from process start, so the test compares a difference.
  auto before = GetCacheStats().transpiles;
  for (int i = 0; i < 2; ++i) {
    auto ex = Load("config.ts");
    ASSERT_TRUE(ex);
    auto out = ex->Run(ctx_, "run", {HostValue(21)});
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(out->AsInt(), 42);
  }
  EXPECT_EQ(GetCacheStats().transpiles - before, 2u);  // config.ts and lib/util.ts, once each
}

// The cache follows the text: an edited script, or another tree holding the same path, runs
// as it now reads, with no cache clearing in between.
TEST_F(Executor_, AScriptWhoseTextChangedIsTranspiledAgain) {
  // A new executor per call, so that the modules are loaded again. -1 marks a failure, a value
  // none of these scripts returns.
  auto run = [&]() -> std::int64_t {
    auto ex = Load("config.ts");
    if (!ex) return -1;
    auto out = ex->Run(ctx_, "run", {});
    EXPECT_TRUE(out) << (out ? "" : out.error().Message());
    return out ? out->AsInt() : -1;
  };
  Write("templates/toy/lib/util.ts", "export const n: number = 1;\n");
  Write("templates/toy/config.ts", "const util = require('./lib/util');\nfunction run() { return util.n; }\n");
  EXPECT_EQ(run(), 1);
  // config.ts keeps its text; a stale copy of the module it requires would still give 1.
  Write("templates/toy/lib/util.ts", "export const n: number = 2;\n");
  EXPECT_EQ(run(), 2);

  const std::string other = root_ + "_other";
  ASSERT_FALSE(fs::OS().MkdirAll(other + "/templates/toy/lib"));
  ASSERT_FALSE(fs::OS().WriteFile(other + "/templates/toy/lib/util.ts", "export const n: number = 3;\n"));
  ASSERT_FALSE(fs::OS().WriteFile(other + "/templates/toy/config.ts",
                                  "const util = require('./lib/util');\nfunction run() { return util.n * 10; }\n"));
  types::SetTemplateTree(types::DiskTemplateTree(other));
  // Both files differ at unchanged paths: 3 * 10 = 30, while a stale util.ts would give 20 and a
  // stale config.ts 3.
  EXPECT_EQ(run(), 30);
  types::SetTemplateTree(types::DiskTemplateTree(root_));
  EXPECT_EQ(run(), 2);
  (void)fs::OS().RemoveAll(other);
}

// Modules the build transpiled come from its table: loading them never runs the compiler.
TEST(ExecutorTable, ModulesTranspiledByTheBuildSkipTheCompiler) {
  // Static, so repeating the test in one process registers the table once.
  static const support::Error registered = RegisterTranspiledModules(std::string_view(
      vantorel_fixture_commonjs, static_cast<std::size_t>(vantorel_fixture_commonjs_end - vantorel_fixture_commonjs)));
  ASSERT_FALSE(registered) << registered.Message();
  templates::fixture::Scope scope;
  // Both counters are compared after `Run`, which also covers modules required during the call.
  const auto compiles = support::js::Transpiler::Default().GetStats().compiles;
  const auto before = GetCacheStats().transpiles;
  auto ex = New(types::Target{.Target = "go", .Template = "go", .Maturity = "GA"}, "config.ts");
  ASSERT_TRUE(ex) << ex.error().Message();
  auto fields = (*ex)->Run(support::Context(), "getConfigFields", {HostValue(support::js::Map{}), HostValue(true)});
  ASSERT_TRUE(fields) << fields.error().Message();
  const HostValue* pkg = fields->Find("packageName");
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(pkg->Find("defaultValue")->AsString(), "new-go");
  EXPECT_EQ(GetCacheStats().transpiles, before);
  EXPECT_EQ(support::js::Transpiler::Default().GetStats().compiles, compiles);
}

TEST_F(Executor_, MissingModulesAndFilesNameTheTemplatePath) {
  Write("templates/toy/config.ts", "function run() { return require('./nothere'); }\n");
  // Loading succeeds because `require` sits inside the function and is not reached until `run` is
  // called.
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);
  auto out = ex->Run(ctx_, "run");
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().Message().find("unable to read template path templates/toy/nothere"), std::string::npos)
      << out.error().Message();

  auto missing = New(target_, "exclusions.ts");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(support::Is(missing.error(), fs::ErrNotExist)) << missing.error().Message();
  // `rfind(text, 0) == 0` tests for a prefix.
  EXPECT_EQ(missing.error().Message().rfind("unable to read template path templates/toy/exclusions.ts: ", 0), 0u);

  // A module name cannot leave the tree.
  Write("templates/toy/escape.ts", "function run() { return require('../../../../etc/passwd'); }\n");
  auto escape = Load("escape.ts");
  ASSERT_TRUE(escape);
  // From templates/toy, four steps up would end two levels above the tree's root.
  auto refused = escape->Run(ctx_, "run");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message().find("unable to read template path"), std::string::npos);
}

TEST_F(Executor_, AScriptThatNeverReturnsIsStopped) {
  Write("templates/toy/config.ts", "function spin() { for (;;) {} }\n");
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);

  // Set after loading: the budget in force when `Run` is called is the one that counts.
  SetScriptBudget(std::chrono::milliseconds(200));
  auto out = ex->Run(ctx_, "spin");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message().rfind("script spin of toy/config.ts did not finish within 200ms", 0), 0u)
      << out.error().Message();

  // With the long budget back, the cancel after 100 ms is what ends the second run. It also shows
  // that an executor stays usable after a stopped script.
  SetScriptBudget(std::chrono::seconds(60));
  auto [cancellable, cancel] = support::WithCancel(ctx_);
  std::thread stopper([c = cancel]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  auto stopped = ex->Run(cancellable, "spin");
  // Joined before the assertions, since leaving the test with a joinable thread would terminate
  // the process.
  stopper.join();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(support::Is(stopped.error(), support::js::ErrInterrupted)) << stopped.error().Message();
}

TEST_F(Executor_, ScriptsHaveNoFileOrNetworkAccess) {
  // `typeof` yields "undefined" for an undeclared name where a plain read would throw.
  Write("templates/toy/config.ts",
        "function probe() { return [typeof fetch, typeof XMLHttpRequest, typeof process, typeof readFile, typeof os]; }\n");
  auto ex = Load("config.ts");
  ASSERT_TRUE(ex);
  auto out = ex->Run(ctx_, "probe");
  ASSERT_TRUE(out) << out.error().Message();
  for (const HostValue& v : *out->AsList()) EXPECT_EQ(v.AsString(), "undefined");
}

}  // namespace
}  // namespace generator::executor
