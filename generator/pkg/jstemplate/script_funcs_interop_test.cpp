/*
 * Runs the interop script functions on a real calling engine against `OtherTargets`, which plays
 * both targeter and interopter. For a function call it builds a second engine, loads `kStandalone`
 * and runs the named function there, so results, errors, deadlocks and cancellation cross between
 * two live runtimes. It also records what it was given, and the tests read those records under its
 * mutex once the script has returned. The tag in the creation context shows which context reached
 * which method.
 */
#include "generator/pkg/jstemplate/script_funcs_interop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/interop.h"
#include "support/js/js.h"
#include "support/testing/patience.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
using namespace std::chrono_literals;

// Only the fixture's creation context carries this value, so finding it in a received context
// proves where that context came from.
inline constexpr support::ContextKey<std::string> kRunTag{"run tag"};

// The other target's "standalone.ts".
constexpr const char* kStandalone = R"(
function describe(x, n) { return 'go:' + x + ':' + n; }
function shape() { return {list: [1, 'b', true], nested: {k: null}}; }
function spin() { for (;;) {} }
function callBack(f) { return f(); }
function poke() { return pokeCaller(); }
function giveFunction() { return {f: () => 1}; }
function templateString(path, data) { return path + '|' + data.name; }
)";

// The generator's side: each call builds the other target's engine, on a runtime (and thread)
// of its own, as the generator does.
class OtherTargets final : public Targeter, public Interopter {
 public:
  support::Result<types::Target> GetTarget(const support::Context& ctx, std::string_view name,
                                           std::string_view outDir) override {
    std::lock_guard lock(mu);
    // Recorded before the name is checked, so a failed lookup such as "nope" is listed too.
    // `Value` gives null when the tag is absent.
    targetLookups.push_back({std::string(name), std::string(outDir), ctx.Value(kRunTag) != nullptr});
    if (name == "nope") return std::unexpected(support::Errorf("unknown target %s", name));
    return types::Target{.Target = std::string(name), .Template = std::string(name), .Maturity = "GA"};
  }

  support::Result<js::HostValue> ExecuteInterTemplateFunction(const support::Context& ctx, const types::Target& target,
                                                             const InterTemplateCall& call) override {
    Config cfg;
    cfg.TemplateDir = "templates/" + target.Template;
    // A fresh engine for each call, so no script state carries over, and it is gone by the time
    // the caller sees the result.
    auto engine = New(ctx, target.Target, target.Template, "", cfg);
    if (!engine) return std::unexpected(engine.error());
    // The caller's AST becomes part of the data the other engine is initialised with.
    if (support::Error err = (*engine)->Init(ctx, js::HostValue(js::Map{{"AST", call.AST}}))) return std::unexpected(err);
    // A host function of the other engine that reaches into the calling engine's runtime.
    js::Runtime* caller = &call.Call->Call().runtime();
    // Has to be in place before `RunFunction`, since `poke` in the standalone script calls it. The
    // captured runtime stays valid because its owner is waiting for this very call.
    if (support::Error err = (*engine)->Runtime()->SetGlobalFunction(
            "pokeCaller", [caller](js::CallContext&) -> support::Result<js::HostValue> {
              // The script is as simple as can be, so an error here comes from the waiting runtime
              // and not from the code it was given.
              auto r = caller->Run(support::Background(), "poke.js", "1");
              if (!r) return std::unexpected(r.error());
              return *r;
            })) {
      return std::unexpected(err);
    }
    // Loading the script defines its functions as globals, where `RunFunction` finds them by name.
    // `missing` is not among them, which gives "failed to find function: missing".
    if (auto ran = (*engine)->Runtime()->Run(ctx, "standalone.ts", kStandalone); !ran) return std::unexpected(ran.error());
    auto result = (*engine)->RunFunction(ctx, call.FunctionName, call.Args);
    // Taken only after the script has ended, so the mutex is not held during a run as long as that
    // of `spin`.
    std::lock_guard lock(mu);
    calls.push_back(call.FunctionName);
    // Keeps the other engine's own message, because the calling engine may report a cancelled run
    // in its own words.
    if (!result) lastError = result.error().Message();
    sawTag = ctx.Value(kRunTag) != nullptr;
    return result;
  }

  support::Error ExecuteInterTemplateTarget(const support::Context& ctx, std::string_view targetName,
                                            std::string_view subDir, const js::HostValue& tree,
                                            const subsystem::TemplateGlobals& config,
                                            const std::optional<std::map<std::string, bool>>& features) override {
    std::lock_guard lock(mu);
    // Fails before anything is recorded, so the records of the last successful render stay as they
    // were.
    if (targetName == "broken") return support::New("render failed");
    rendered = {std::string(targetName), std::string(subDir)};
    renderedAST = tree;
    renderedConfig = config;
    renderedFeatures = features;
    sawTag = ctx.Value(kRunTag) != nullptr;
    return {};
  }

  support::Result<subsystem::TemplateGlobals> GetTargetDefaultTemplateConfig(const support::Context&,
                                                                             const types::Target& target) override {
    // `GetTarget` accepts this name, so the error shows that a failure in the second step reaches
    // the script as well.
    if (target.Target == "empty") return std::unexpected(support::New("no defaults for empty"));
    // `Language` echoes the target that was looked up, and `Count` is a number so that a script
    // can compute with it: `Count + 1` gives 4.
    return subsystem::TemplateGlobals{{"PackageName", support::reflect::AnyValue(std::string("pets"))},
                                      {"Count", support::reflect::AnyValue(std::int64_t{3})},
                                      {"Language", support::reflect::AnyValue(target.Target)}};
  }

  struct Lookup {
    std::string name, outDir;
    bool tagged = false;
  };
  // Guards the records below. They are written while a script is running and read by the test
  // body, which may be on another thread.
  std::mutex mu;
  std::vector<Lookup> targetLookups;
  std::vector<std::string> calls;
  std::string lastError;
  bool sawTag = false;
  std::pair<std::string, std::string> rendered;
  js::HostValue renderedAST;
  subsystem::TemplateGlobals renderedConfig;
  std::optional<std::map<std::string, bool>> renderedFeatures;
};

// `others` is handed to the engine as a raw pointer, so engines are locals of the tests and are
// destroyed before the fixture's members.
class InteropFuncs : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> Make(bool linked = true) {
    Config cfg;
    cfg.TemplateDir = "templates/terraform";
    cfg.OutDir = "/work/out";
    if (linked) {
      // One object fills both roles. With `linked` false both pointers stay null, which gives the
      // "no ... in this run" errors.
      cfg.Targeter = &others;
      cfg.Interopter = &others;
    }
    std::map<std::string, templating::JSFunc> funcs;
    // The functions and the engine get the same tagged creation context, as in a real run.
    AddInteropScriptFuncs(funcs, creation, cfg, types::Target{.Target = "terraform", .Template = "terraform", .Maturity = "GA"});
    auto engine = New(creation, "terraform", "terraform", "", cfg, funcs);
    EXPECT_TRUE(engine.has_value()) << engine.error().Message();
    if (!engine) return nullptr;
    EXPECT_FALSE((*engine)->Init(creation, js::HostValue(js::Map{})));
    // Set as a global because a script has no way to build an AST itself; the cases simply pass
    // `ast`.
    EXPECT_FALSE((*engine)->Runtime()->SetGlobal("ast", astValue));
    return std::move(*engine);
  }
  static std::string Text(const support::Result<js::HostValue>& r) {
    if (r) return r->ToString();
    // Keeps the first line only, so script locations on later lines do not matter. Without a
    // newline `find` gives `npos` and the whole message is kept.
    const std::string m = r.error().Message();
    return "error: " + m.substr(0, m.find('\n'));
  }
  // The default context has no tag, so a tag seen by the other target must have come from the
  // creation context.
  static support::Result<js::HostValue> Run(Engine& e, const std::string& script,
                                            const support::Context& ctx = support::Background()) {
    return e.Runtime()->Run(ctx, "", script);
  }

  OtherTargets others;
  support::Context creation = support::WithValue(support::Background(), kRunTag, std::string("run-1"));
  std::shared_ptr<ast::AST> tree = std::make_shared<ast::AST>();
  // Initialised from `tree`, so it must be declared after it. The shared pointer passed along
  // keeps the AST alive as long as the host object.
  js::HostValue astValue{js::HostObject::Shared(support::reflect::AnyRef::Of(*tree), tree)};
};

TEST_F(InteropFuncs, CallMethodAndTemplateString) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  struct Case {
    std::string script;
    std::string want;
  };
  // Arguments left out arrive as undefined, hence "go:undefined:undefined". `s.nested.k` is null,
  // which `join` prints as nothing, so that result ends in a bare "|".
  const std::vector<Case> cases = {
      {"interoptCallMethod(ast, 'go', 'describe', 'pets', 2)", "go:pets:2"},
      {"interoptCallMethod(ast, 'go', 'describe')", "go:undefined:undefined"},
      {"const s = interoptCallMethod(ast, 'go', 'shape'); [s.list.length, s.list[1], s.list[2], s.nested.k].join('|')",
       "3|b|true|"},
      {"interoptCallMethod(ast, 'go')",
       "error: Error: interoptCallMethod: expected at least 3 arguments (ast, target, function), got 2"},
      {"interoptCallMethod({}, 'go', 'describe')",
       "error: Error: interoptCallMethod: ast must be an AST, got map[string]interface {}"},
      {"interoptCallMethod(ast, 'nope', 'describe')", "error: Error: unknown target nope"},
      {"interoptCallMethod(ast, 'go', 'missing')", "error: Error: failed to find function: missing"},
      {"try { interoptCallMethod(ast, 'go', 'describe', 1) ; 'ok' } catch (e) { 'caught' }", "ok"},
      {"interoptCallMethod(ast, 'go', 'giveFunction')",
       "error: Error: interoptCallMethod go.giveFunction returned a function, which belongs to the other target's engine"},
      {"interoptTemplateString(ast, 'go', 'usage/sdk.stmpl', {name: 'Pets'})", "usage/sdk.stmpl|Pets"},
      {"interoptTemplateString('ast', 'go', 'x', {})",
       "error: Error: interoptTemplateString: ast must be an AST, got string"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Run(*engine, c.script)), c.want) << c.script;

  // The target is named without the run's values for interoptCallMethod, with them for
  // interoptTemplateString; both for the run's output folder.
  std::lock_guard lock(others.mu);
  // `ASSERT` rather than `EXPECT`, because `front()` on an empty vector is undefined behaviour.
  ASSERT_FALSE(others.targetLookups.empty());
  // The first lookup belongs to the first case, an `interoptCallMethod`, which names its target
  // under the background context.
  EXPECT_FALSE(others.targetLookups.front().tagged);
  EXPECT_EQ(others.targetLookups.front().outDir, "/work/out");
  // One tagged lookup is enough: among these cases only `interoptTemplateString` looks its target
  // up with the creation context.
  bool templateTagged = false;
  for (const auto& l : others.targetLookups) templateTagged = templateTagged || l.tagged;
  EXPECT_TRUE(templateTagged);
  // The other engine works with the creation context's values.
  EXPECT_TRUE(others.sawTag);
}

TEST_F(InteropFuncs, CallingBackIntoTheWaitingEngineFailsInsteadOfHanging) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  // The time limit also catches a refusal that comes only after a long wait, which the message
  // checks alone would accept.
  const auto start = std::chrono::steady_clock::now();
  // A script function handed over cannot run while this engine waits.
  const std::string viaArgument = Text(Run(*engine, "interoptCallMethod(ast, 'go', 'callBack', () => 1)"));
  // Two checks on one message: the explanation added by the replaced function, and below it the
  // text of `ErrDeadlock`, which `%w` appends.
  EXPECT_NE(viaArgument.find("a function of the calling target was called while it waits"), std::string::npos)
      << viaArgument;
  EXPECT_NE(viaArgument.find(js::ErrDeadlock.Message()), std::string::npos) << viaArgument;
  // The other engine reaching into this engine's runtime is refused by the runtimes.
  const std::string viaRuntime = Text(Run(*engine, "interoptCallMethod(ast, 'go', 'poke')"));
  // Here the refusal starts in the caller's runtime, passes through the other engine as a script
  // error and returns to the calling script.
  EXPECT_NE(viaRuntime.find(js::ErrDeadlock.Message()), std::string::npos) << viaRuntime;
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(10s));
  // The engine is usable afterwards.
  EXPECT_EQ(Text(Run(*engine, "interoptCallMethod(ast, 'go', 'describe', 'x', 1)")), "go:x:1");
}

TEST_F(InteropFuncs, CancellingTheCallingRunStopsTheOtherEngine) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  auto [ctx, cancel] = support::WithCancel(support::Background());
  // Cancelling needs a second thread, since this one is blocked inside `Run` until the script
  // ends.
  std::thread stopper([cancel = cancel] {
    // Gives the other engine time to be built and to enter its endless loop before the cancel
    // arrives.
    std::this_thread::sleep_for(100ms);
    cancel(support::New("generation cancelled"));
  });
  const auto start = std::chrono::steady_clock::now();
  // `spin` never returns by itself. `ctx` is unrelated to the creation context, so the cancel can
  // reach the other engine only through the linked context.
  auto r = Run(*engine, "interoptCallMethod(ast, 'go', 'spin')", ctx);
  // Joined before any `ASSERT`, which may leave the function: destroying a thread that is still
  // joinable ends the process.
  stopper.join();
  ASSERT_FALSE(r);
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(5s));
  std::lock_guard lock(others.mu);
  // Looks at the other engine's error, so this proves that the cause itself got across and not
  // just that the calling run ended.
  EXPECT_NE(others.lastError.find("generation cancelled"), std::string::npos) << others.lastError;
}

TEST_F(InteropFuncs, TemplateTarget) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"interoptTemplateTarget('go', 'sdk', ast, {PackageName: 'pets', Nested: {a: [1]}}, {tests: false, docs: true})",
       "undefined"},
      {"interoptTemplateTarget('go', 'sdk', ast, {}, {tests: 'no'})",
       "error: Error: interoptTemplateTarget: enabled feature \"tests\" must be a boolean, got string"},
      {"interoptTemplateTarget('go', 'sdk', ast, {}, [true])",
       "error: Error: interoptTemplateTarget: enabled features must be an object, got []interface {}"},
      {"interoptTemplateTarget('go', 'sdk', ast, 'cfg')",
       "error: Error: interoptTemplateTarget: template configuration must be an object, got string"},
      {"interoptTemplateTarget('go', 'sdk', null, {})", "error: Error: interoptTemplateTarget: ast must be an AST, got <nil>"},
      {"interoptTemplateTarget('broken', 'sdk', ast, {})", "error: Error: render failed"},
  };
  // An index loop, because only the first case succeeds and leaves records to look at; the others
  // fail on an argument or inside the interopter.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Text(Run(*engine, cases[i].first)), cases[i].second) << cases[i].first;
    if (i == 0) {
      // Scoped to this block: the last case makes the interopter lock the same mutex, and holding
      // it across that `Run` would hang.
      std::lock_guard lock(others.mu);
      EXPECT_EQ(others.rendered, (std::pair<std::string, std::string>{"go", "sdk"}));
      EXPECT_EQ(others.renderedAST, astValue);
      ASSERT_TRUE(others.renderedConfig.contains("PackageName"));
      EXPECT_EQ(*others.renderedConfig["PackageName"].As<std::string>(), "pets");
      using AnyMap = std::map<std::string, support::reflect::AnyValue>;
      // Nested script objects are converted too and arrive as a map of `AnyValue`, not as a script
      // value.
      EXPECT_NE(others.renderedConfig["Nested"].As<AnyMap>(), nullptr);
      ASSERT_TRUE(others.renderedFeatures.has_value());
      EXPECT_EQ(*others.renderedFeatures, (std::map<std::string, bool>{{"docs", true}, {"tests", false}}));
      EXPECT_TRUE(others.sawTag);
    }
  }
  // Features left out or null: none given.
  ASSERT_EQ(Text(Run(*engine, "interoptTemplateTarget('go', '', ast, {}, null)")), "undefined");
  // Locked only after the run above, which needs the mutex itself.
  std::lock_guard lock(others.mu);
  // The first case had stored two features here, so an empty optional proves that null was passed
  // on and replaced them.
  EXPECT_FALSE(others.renderedFeatures.has_value());
}

TEST_F(InteropFuncs, TargetDefaultTemplateConfig) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  // The wrong-type cases stop before any lookup, "nope" fails in the targeter and "empty" in the
  // interopter, so each step's error is seen once it reaches the script.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"const c = getTargetDefaultTemplateConfig('go'); [c.PackageName, c.Count + 1, c.Language].join('|')", "pets|4|go"},
      {"getTargetDefaultTemplateConfig(7)", "error: Error: getTargetDefaultTemplateConfig: target must be a string, got int64"},
      {"getTargetDefaultTemplateConfig()", "error: Error: getTargetDefaultTemplateConfig: target must be a string, got <nil>"},
      {"getTargetDefaultTemplateConfig('nope')", "error: Error: unknown target nope"},
      {"getTargetDefaultTemplateConfig('empty')", "error: Error: no defaults for empty"},
  };
  for (const auto& [script, want] : cases) EXPECT_EQ(Text(Run(*engine, script)), want) << script;

  // Outside a generator run the functions fail plainly.
  auto alone = Make(false);
  // Building and initialising the engine works without the two interfaces; only calling the
  // functions fails.
  ASSERT_TRUE(alone);
  EXPECT_EQ(Text(Run(*alone, "getTargetDefaultTemplateConfig('go')")),
            "error: Error: getTargetDefaultTemplateConfig: no targeter in this run");
  // Names the interopter, not the targeter, because this function does no target lookup of its
  // own.
  EXPECT_EQ(Text(Run(*alone, "interoptTemplateTarget('go', '', ast, {})")),
            "error: Error: interoptTemplateTarget: no interopter in this run");
}

}  // namespace
}  // namespace generator::jstemplate
