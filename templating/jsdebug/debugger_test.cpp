/*
 * Runs small scripts under a debugger and compares the stops, log lines and scopes it reports with
 * fixed expectations. Most tests use `Session`, which ties a runtime to a debugger, notes each
 * stop as text such as "bp 3", and asks a replaceable `answer` how to go on. Breakpoints and
 * `answer` are set first, then the script runs on the test's thread, so the recorded lists are
 * complete when `Run` returns. Tests of path matching, hit conditions and the breakpoint table
 * also call the functions directly, and the last test goes through the template engine.
 */
#include "templating/jsdebug/debugger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/js/js.h"
#include "support/js/sourcemap.h"
#include "support/js/transpiler.h"
#include "support/fs/fs.h"
#include "templating/engine.h"

namespace templating::jsdebug {
namespace {

using support::Background;
using support::js::Runtime;

// Gives an absent error a printable form too, so a call that succeeds where failure is expected
// shows up as "<nil>".
std::string Text(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// The short names are the first word of the recorded stops, which the tests compare literally.
const char* Name(DebugEventKind e) {
  switch (e) {
    case DebugEventKind::Breakpoint: return "bp";
    case DebugEventKind::Step: return "step";
    case DebugEventKind::Pause: return "pause";
    case DebugEventKind::DebuggerStatement: return "debugger";
    case DebugEventKind::Exception: return "throw";
  }
  return "?";
}

// Runs a script with a debugger whose hook records "event line" and answers with `answer`.
struct Session {
  Runtime rt;
  std::vector<std::string> stops;
  std::vector<std::string> logs;
  // Looked up at each stop, so a test can set it after construction; while it is empty the script
  // continues.
  std::function<DebugAction(DebugContext&, DebugEventKind, const DebugPosition&)> answer;
  std::shared_ptr<Debugger> dbg;

  // Both lambdas keep `this`, so a session has to stay at the address where it was built.
  Session() {
    dbg = std::make_shared<Debugger>([this](DebugContext& ctx, DebugEventKind ev, const DebugPosition& pos) {
      stops.push_back(std::string(Name(ev)) + " " + std::to_string(pos.line));
      return answer ? answer(ctx, ev, pos) : DebugAction::Continue;
    });
    dbg->SetLogHook([this](const std::string& m, const DebugPosition& pos) {
      logs.push_back(m + " @" + std::to_string(pos.line));
    });
    SetDebugger(rt, dbg);
  }
  // The result is dropped because some scripts end in an uncaught exception on purpose; these
  // tests look at the stops and logs instead.
  void Run(std::string_view name, std::string_view script) {
    auto r = rt.Run(Background(), std::string(name), std::string(script), support::js::RunOptions{.strict = false});
    (void)r;
  }
};

constexpr std::string_view kLoop =
    "var total = 0;\n"                       // 1
    "for (var i = 0; i < 6; i++) {\n"        // 2
    "  total += i;\n"                        // 3
    "}\n";                                   // 4

// Covers each operator, bare numbers and unreadable text. "0" and "-4" cannot serve as an
// interval, and "abc" and "> x" hold no number, so all four are met at each hit; "< +3" shows that
// a plus sign is accepted.
TEST(DebuggerTest, HitConditions) {
  struct Case {
    const char* condition;
    std::vector<int> stops_at;  // hit numbers that stop, of 9
  } cases[] = {
      {"> 2", {3, 4, 5, 6, 7, 8, 9}}, {">= 2", {2, 3, 4, 5, 6, 7, 8, 9}}, {"== 3", {3}}, {"3", {3, 6, 9}},
      {"1", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"0", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"-4", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"abc", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"> x", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"  <= 2 ", {1, 2}},
      {"!= 1", {2, 3, 4, 5, 6, 7, 8, 9}}, {"< +3", {1, 2}}, {"", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    std::vector<int> got;
    // Hit counts start at 1, as `ShouldPause` raises the count before it tests the condition.
    for (int h = 1; h <= 9; ++h) {
      if (EvalHitCondition(c.condition, h)) got.push_back(h);
    }
    EXPECT_EQ(got, c.stops_at);
  }
}

TEST(DebuggerTest, HitCountsGrowAlsoWhenNothingStops) {
  Session s;
  // The hit condition is tested before the expression, whatever the order of the options.
  auto bp = s.dbg->SetBreakpoint("loop.js", 3, 0, {WithHitCondition("> 4"), WithCondition("i % 2 == 1")});
  s.Run("loop.js", kLoop);
  // Hits 5 and 6 pass the hit condition; of them only i = 5 passes the condition.
  EXPECT_THAT(s.stops, ::testing::ElementsAre("bp 3"));
  auto all = s.dbg->GetBreakpoints();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ID, bp.ID);
  // All six arrivals are counted, including the four the hit condition turned away and the one the
  // expression did.
  EXPECT_EQ(all[0].hitCount, 6);
}

TEST(DebuggerTest, ConditionsThatFailDoNotStopAndDecideTheLine) {
  {
    Session s;
    // The name does not exist, so evaluating the condition fails, and a failure counts as false
    // rather than as a stop.
    s.dbg->SetBreakpoint("loop.js", 3, 0, {WithCondition("undefinedName > 5")});
    s.Run("loop.js", kLoop);
    EXPECT_TRUE(s.stops.empty());
  }
  {
    // Two breakpoints on a line: the first (failing) decides; a step that would stop there
    // does not either.
    Session s;
    s.dbg->SetBreakpoint("loop.js", 3, 0, {WithCondition("false")});
    s.dbg->SetBreakpoint("loop.js", 3, 0);
    s.dbg->SetBreakpoint("loop.js", 1, 0);
    s.answer = [](DebugContext&, DebugEventKind, const DebugPosition&) { return DebugAction::StepOver; };
    s.Run("loop.js", kLoop);
    // The last two characters are compared, so " 3" is found whatever the kind of stop.
    for (const auto& stop : s.stops) EXPECT_NE(stop.substr(stop.size() - 2), " 3") << stop;
    EXPECT_THAT(s.stops, ::testing::Contains("step 2"));
  }
}

TEST(DebuggerTest, LogPointsFormatAndNeverStop) {
  Session s;
  // The message covers a value, a name that does not exist, empty braces and an expression.
  s.dbg->SetBreakpoint("log.js", 2, 0, {WithLogMessage("a={a} b={b} {} {a + 1}!")});
  s.dbg->SetBreakpoint("log.js", 1, 0);
  s.answer = [](DebugContext&, DebugEventKind, const DebugPosition&) { return DebugAction::StepIn; };
  s.Run("log.js", "var a = 1;\nvar c = a;\nc = 3;\n");
  // With `a` equal to 1, "{a}" gives 1 and "{a + 1}" gives 2, while "{b}" cannot be evaluated and
  // stays as written, like "{}".
  EXPECT_THAT(s.logs, ::testing::ElementsAre("a=1 b={b} {} 2! @2"));
  EXPECT_THAT(s.stops, ::testing::Not(::testing::Contains("step 2")));
  // The step outlives the log point: `OnEvent` resumes with the step state unchanged, so the next
  // line stops.
  EXPECT_THAT(s.stops, ::testing::Contains("step 3"));
}

TEST(DebuggerTest, StepsOverInAndOut) {
  constexpr std::string_view script =
      "function f(a) {\n"     // 1
      "  var s = a * 2;\n"    // 2
      "  return s;\n"         // 3
      "}\n"                   // 4
      "debugger;\n"           // 5
      "var r = f(2);\n"       // 6
      "r = r + 1;\n";         // 7
  {
    Session s;
    s.answer = [](DebugContext&, DebugEventKind, const DebugPosition&) { return DebugAction::StepOver; };
    s.Run("step.js", script);
    ASSERT_GE(s.stops.size(), 3u);
    EXPECT_EQ(s.stops[0], "debugger 5");
    EXPECT_EQ(s.stops[1], "step 6");
    EXPECT_EQ(s.stops[2], "step 7");
  }
  {
    Session s;
    int n = 0;
    s.answer = [&](DebugContext&, DebugEventKind, const DebugPosition&) {
      return ++n <= 3 ? DebugAction::StepIn : DebugAction::StepOut;
    };
    s.Run("step.js", script);
    ASSERT_GE(s.stops.size(), 5u);
    // Only the first five stops are pinned; what the script's end may add is left open.
    EXPECT_THAT(std::vector<std::string>(s.stops.begin(), s.stops.begin() + 5),
                ::testing::ElementsAre("debugger 5", "step 6", "step 2", "step 3", "step 6"));
  }
}

// The four cases are a suffix match, a shared base name in another directory, a breakpoint path
// that needs cleaning first, and a different base name.
TEST(DebuggerTest, BreakpointPathsMatchCanonicallyAndBySuffix) {
  struct Case {
    const char* breakpoint;
    const char* script;
    bool stops;
  } cases[] = {
      {"/abs/proj/templates/x.ts", "templates/x.ts", true},
      {"/abs/proj/templates/x.ts", "other/x.ts", false},
      {"/abs/proj/./lib/../templates//x.ts", "templates/x.ts", true},
      {"/abs/proj/templates/x.ts", "y.ts", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.breakpoint) + " " + c.script);
    Session s;
    s.dbg->SetBreakpoint(c.breakpoint, 2, 0);
    // The script is named by a relative path that does not lead to the breakpoint's absolute path,
    // so the first and third cases depend on the suffix search.
    s.Run(c.script, "var a = 1;\nvar b = 2;\n");
    EXPECT_EQ(!s.stops.empty(), c.stops);
  }
  // Bracketed names and URLs come back unchanged, capitals included, whereas the file path below
  // is cleaned and lower-cased.
  EXPECT_EQ(CanonicalizePath("<debug-eval>"), "<debug-eval>");
  EXPECT_EQ(CanonicalizePath("https://x/A.ts"), "https://x/A.ts");
  EXPECT_EQ(CanonicalizePath("/A/./b/../C.ts"), "/a/c.ts");
  EXPECT_EQ(CanonicalizePath(""), "");
  EXPECT_TRUE(PathHasSuffix("/a/b/x.ts", "b/x.ts"));
  // Backslashes count as slashes on both sides of the comparison.
  EXPECT_TRUE(PathHasSuffix("c:\\a\\b\\x.ts", "b/x.ts"));
  // The suffix has to begin at a path boundary; here it would begin inside the name "bx.ts".
  EXPECT_FALSE(PathHasSuffix("/a/bx.ts", "x.ts"));
  EXPECT_TRUE(PathHasSuffix("x.ts", "x.ts"));
}

TEST(DebuggerTest, BreakpointTable) {
  // No runtime is attached, so this works on the tables alone; the hook is never called.
  Debugger dbg([](DebugContext&, DebugEventKind, const DebugPosition&) { return DebugAction::Continue; });
  auto a = dbg.SetBreakpoint("/p/x.ts", 4, 0);
  auto b = dbg.SetBreakpoint("/p/x.ts", 4, 0, {WithCondition("c"), WithHitCondition("2"), WithLogMessage("m")});
  auto c = dbg.SetBreakpoint("/p/x.ts", 4, 7);
  auto d = dbg.SetBreakpoint("/p/y.ts", 1, 0);
  EXPECT_EQ(a.ID, 1);
  // IDs count up across files, so the fourth breakpoint has ID 4 although it is the first in its
  // file.
  EXPECT_EQ(d.ID, 4);
  EXPECT_EQ(b.Condition, "c");
  EXPECT_EQ(b.HitCondition, "2");
  EXPECT_EQ(b.LogMessage, "m");
  EXPECT_EQ(c.Column, 7);
  EXPECT_TRUE(dbg.RemoveBreakpoint(b.ID));
  // A second removal finds nothing and returns false, which also keeps the breakpoint count from
  // being lowered twice.
  EXPECT_FALSE(dbg.RemoveBreakpoint(b.ID));
  EXPECT_FALSE(dbg.RemoveBreakpoint(99));
  EXPECT_EQ(dbg.GetBreakpoints().size(), 3u);
  dbg.ClearBreakpoints("/p/x.ts");
  auto left = dbg.GetBreakpoints();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Filename, "/p/y.ts");
  EXPECT_EQ(dbg.SetBreakpoint("/p/x.ts", 1, 0).ID, 5);  // IDs are never reused

  // The unknown filter is ignored and does not hinder the known one beside it.
  dbg.SetExceptionBreakpoints({"uncaught", "bogus"});
  EXPECT_TRUE(dbg.HasExceptionBreakpoints());
  // Each call replaces the filters, so an empty list switches them off.
  dbg.SetExceptionBreakpoints({});
  EXPECT_FALSE(dbg.HasExceptionBreakpoints());
}

TEST(DebuggerTest, RemovingTheMiddleOfThreeKeepsTheOthersStopping) {
  Session s;
  s.dbg->SetBreakpoint("m.js", 2, 0, {WithCondition("false")});
  auto mid = s.dbg->SetBreakpoint("m.js", 2, 0);
  // If the log point ever came first on the line, it would write "third", which the empty `logs`
  // below rules out.
  s.dbg->SetBreakpoint("m.js", 2, 0, {WithLogMessage("third")});
  ASSERT_TRUE(s.dbg->RemoveBreakpoint(mid.ID));
  // The last moved into the freed place: the first (failing) still decides the line.
  s.Run("m.js", "var a = 1;\nvar b = 2;\n");
  EXPECT_TRUE(s.stops.empty());
  EXPECT_TRUE(s.logs.empty());
  // After clearing, the same line takes a new breakpoint. The script can run again in the same
  // runtime because `var` names may be declared twice.
  s.dbg->ClearBreakpoints("m.js");
  s.dbg->SetBreakpoint("m.js", 2, 0);
  s.Run("m.js", "var a = 1;\nvar b = 2;\n");
  EXPECT_THAT(s.stops, ::testing::ElementsAre("bp 2"));
}

// An exception that only passes a `finally` counts as uncaught, and one error thrown again from
// its `catch` gives a single stop. An unknown filter has the same effect as none.
TEST(DebuggerTest, ExceptionFilters) {
  struct Case {
    const char* name;
    std::vector<std::string> filters;
    const char* script;
    int stops;
  } cases[] = {
      {"uncaught, finally only", {"uncaught"}, "(function () { try { throw new Error('b'); } finally { } })()", 1},
      {"uncaught, caught", {"uncaught"}, "try { throw new Error('a'); } catch (e) {}", 0},
      {"all, caught", {"all"}, "try { throw new Error('a'); } catch (e) {}", 1},
      {"all, finally only", {"all"}, "(function () { try { throw new Error('b'); } finally { } })()", 1},
      {"rethrow stops once", {"all"}, "const e = new Error('d');\ntry { try { throw e; } catch (x) { throw x; } } catch (y) {}", 1},
      {"no filter", {}, "throw new Error('x');", 0},
      {"bogus only", {"bogus"}, "throw new Error('x');", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.dbg->SetExceptionBreakpoints(c.filters);
    std::vector<std::string> seen;
    s.answer = [&](DebugContext& ctx, DebugEventKind ev, const DebugPosition&) {
      if (ev == DebugEventKind::Exception) {
        auto ex = ctx.Exception();
        seen.push_back(ex ? ctx.Text(*ex) : "none");
      } else {
        // Stops of other kinds must not show an exception left over from an earlier one.
        EXPECT_FALSE(ctx.Exception());
      }
      return DebugAction::Continue;
    };
    s.Run("ex.js", c.script);
    EXPECT_EQ(static_cast<int>(seen.size()), c.stops);
    // The recorded text comes from the thrown value itself, so an empty `Exception` would show up
    // here as "none".
    for (const auto& t : seen) EXPECT_THAT(t, ::testing::HasSubstr("Error"));
  }
}

TEST(DebuggerTest, PauseBeforeTheNextScript) {
  Session s;
  // No script is running yet; the request stays pending until the next one starts.
  s.dbg->RequestPause();
  s.Run("p.js", "var a = 1;\nvar b = 2;\n");
  ASSERT_FALSE(s.stops.empty());
  // Compares the kind of stop and leaves the line open.
  EXPECT_EQ(s.stops[0].substr(0, 5), "pause");
}

TEST(DebuggerTest, BreakpointsSetBeforeAttachingAndWhileStopped) {
  Runtime rt;
  std::vector<int> lines;
  // Declared before it is assigned, because the hook uses the variable to set a breakpoint at run
  // time.
  std::shared_ptr<Debugger> dbg;
  dbg = std::make_shared<Debugger>([&](DebugContext&, DebugEventKind, const DebugPosition& pos) {
    lines.push_back(pos.line);
    // Runs inside the hook, so it also shows that the debugger does not hold its lock during the
    // call; `SetBreakpoint` needs that lock exclusively.
    if (pos.line == 1) dbg->SetBreakpoint("late.js", 4, 0);
    return DebugAction::Continue;
  });
  // Set with no runtime attached; `SetDebugger` hands the line over when it attaches.
  dbg->SetBreakpoint("late.js", 1, 0);
  SetDebugger(rt, dbg);
  // A breakpoint set during a stop is taken up at the runtime's next interrupt check (here the
  // call on line 3).
  constexpr const char* script = "var a = 1;\nfunction g() { return 2; }\nvar b = g();\nvar c = 3;\n";
  ASSERT_TRUE(rt.Run(Background(), "late.js", script));
  EXPECT_THAT(lines, ::testing::ElementsAre(1, 4));
  // The debugger still has both breakpoints, but the runtime no longer reports to it, so the
  // second run records no lines.
  SetDebugger(rt, nullptr);
  lines.clear();
  ASSERT_TRUE(rt.Run(Background(), "late.js", script));
  EXPECT_TRUE(lines.empty());
}


TEST(DebuggerTest, TypeScriptLinesThroughTheSourceMap) {
  const std::string ts =
      "interface P { x: number }\n"         // 1
      "function area(p: P): number {\n"      // 2
      "  const twice: number = p.x * 2;\n"   // 3
      "  return twice;\n"                    // 4
      "}\n"                                  // 5
      "area({ x: 3 });\n";                   // 6
  auto out = support::js::Transpiler::Default().Transpile(
      Background(), {.name = "templates/area.ts", .source = ts, .map = support::js::SourceMapMode::Separate});
  ASSERT_TRUE(out) << Text(out.error());
  auto map = support::js::SourceMap::Parse(out->source_map);
  ASSERT_TRUE(map) << Text(map.error());
  Session s;
  // The map is registered under the same name the script is run with, before the run; stops are
  // then reported in TypeScript lines.
  s.rt.SetSourceMap("templates/area.ts", std::make_shared<support::js::SourceMap>(*map));
  // The path matches by its ending "templates/area.ts". The condition is evaluated in the stopped
  // frame, where `p` is the function's parameter.
  s.dbg->SetBreakpoint("/work/project/templates/area.ts", 3, 0, {WithCondition("p.x === 3")});
  s.answer = [&](DebugContext& ctx, DebugEventKind, const DebugPosition& pos) {
    EXPECT_EQ(pos.file, "templates/area.ts");
    auto frames = ctx.CallStack();
    if (pos.line == 3) {  // in `area`, called from line 6
      EXPECT_EQ(frames.size(), 2u);
      if (frames.size() == 2) {
        EXPECT_EQ(frames[0].function, "area");
        // The innermost frame must agree with the position passed to the hook.
        EXPECT_EQ(frames[0].position, pos);
        EXPECT_EQ(frames[1].position.line, 6);
      }
    }
    return DebugAction::StepOver;
  };
  s.Run("templates/area.ts", out->code);
  // The function's end is a step point of its own; the caller's line after the return counts
  // as new.
  ASSERT_GE(s.stops.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(s.stops.begin(), s.stops.begin() + 4),
              ::testing::ElementsAre("bp 3", "step 4", "step 5", "step 6"));
}

TEST(DebuggerTest, CallStackAtABreakpointInAFunction) {
  Session s;
  s.dbg->SetBreakpoint("cs.js", 2, 0);
  std::vector<std::string> names;
  s.answer = [&](DebugContext& ctx, DebugEventKind, const DebugPosition&) {
    for (const auto& f : ctx.CallStack()) names.push_back(f.function + ":" + std::to_string(f.position.line));
    return DebugAction::Continue;
  };
  s.Run("cs.js", "function area(p) {\n  var t = p * 2;\n  return t;\n}\narea(3);\n");
  // Innermost first; the top-level code has an empty function name, hence ":5" for the line of the
  // call.
  EXPECT_THAT(names, ::testing::ElementsAre("area:2", ":5"));
}

TEST(DebuggerTest, PausesARunningLoopFromAnotherThread) {
  Session s;
  std::atomic<bool> started{false};
  // The call returns an error, so false means that the function was installed.
  ASSERT_FALSE(s.rt.SetGlobalFunction("started", [&](support::js::CallContext&) -> support::Result<support::js::HostValue> {
    started = true;
    return support::js::HostValue();
  }));
  std::thread pauser([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Sent once the script has called `started`, so the request meets a running script and not one
    // still to begin.
    s.dbg->RequestPause();
  });
  s.answer = [&](DebugContext& ctx, DebugEventKind ev, const DebugPosition&) {
    if (ev == DebugEventKind::Pause) {
      // Ends the script's loop from within the stop. If the assignment did not reach the script's
      // own variable, `Run` would not return.
      auto set = ctx.Eval(0, "stop = true");
      EXPECT_TRUE(set) << Text(set.error());
    }
    return DebugAction::Continue;
  };
  s.Run("spin.js", "var stop = false;\nstarted();\nwhile (!stop) {}\n");
  // The thread uses the session and the flag, so it has to finish before they go out of scope.
  pauser.join();
  EXPECT_THAT(s.stops, ::testing::ElementsAre("pause 3"));
}

// Turns each scope into one line, such as "local/Local: own=2 q=1". Objects appear by class name,
// and the global scope is cut down to the two names the script declares, since it also holds the
// built-in ones.
std::vector<std::string> Describe(const DebugContext& ctx, const std::vector<DebugScope>& scopes) {
  std::vector<std::string> out;
  for (const auto& sc : scopes) {
    std::string line = sc.Type + "/" + sc.Name + ":";
    for (const auto& v : sc.Variables) {
      if (sc.Type == "global" && v.Name != "top" && v.Name != "later") continue;
      line += " " + v.Name + "=" + (v.Value.IsObject() ? v.Value.class_name : ctx.Text(v.Value));
    }
    out.push_back(line);
  }
  return out;
}

TEST(DebugContextTest, ScopesAssignmentAndEvaluationInFrames) {
  Session s;
  std::vector<std::string> inner, caller, top;
  std::string before, after, eval_caller, incomplete, thrown, frame_error, scope_error, block_missing, missing;
  s.answer = [&](DebugContext& ctx, DebugEventKind ev, const DebugPosition& pos) {
    if (ev != DebugEventKind::DebuggerStatement) return DebugAction::Continue;
    // The first stop comes before any declaration has run, so `top` and `later` exist but are
    // still undefined.
    if (pos.line == 1) {
      top = Describe(ctx, ctx.Scopes(0));
      return DebugAction::Continue;
    }
    auto scopes = ctx.Scopes(0);
    // Taken before the assignments below, so it shows the values the script had computed itself:
    // `inBlock` is 3 and `own` is 2.
    inner = Describe(ctx, scopes);
    caller = Describe(ctx, ctx.Scopes(1));
    EXPECT_EQ(&ctx.Runtime(), &s.rt);
    auto five = ctx.Eval(0, "inBlock = 5");
    before = five ? ctx.Text(*five) : Text(five.error());
    // Frame 1 is `call`, whose local `y` cannot be seen from `inner`; this shows that the frame
    // index chooses the scope.
    auto y = ctx.Eval(1, "y");
    eval_caller = y ? ctx.Text(*y) : Text(y.error());
    // Broken syntax and the thrown TypeError below come back as errors to the hook, and the script
    // goes on undisturbed.
    auto bad = ctx.Eval(0, "1 +");
    incomplete = bad ? "ok" : "error";
    auto npe = ctx.Eval(0, "null.x");
    thrown = npe ? "ok" : Text(npe.error());
    auto hundred = ctx.Eval(0, "100");
    EXPECT_TRUE(hundred);
    // Scopes are found by type because `SetVariable` wants the index in the list that `Scopes`
    // returned.
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes[i].Type == "block") {
        block_missing = Text(ctx.SetVariable(0, i, "z", *hundred));
      }
      if (scopes[i].Type == "local") {
        auto seven = ctx.Eval(0, "7");
        EXPECT_TRUE(seven);
        // A returned error tests true, so false means that the assignment went through.
        EXPECT_FALSE(ctx.SetVariable(0, i, "own", *seven));
        missing = Text(ctx.SetVariable(0, i, "nothere", *hundred));
      }
      if (scopes[i].Type == "closure") {
        auto text = ctx.Eval(0, "'C'");
        EXPECT_TRUE(text);
        // Assigns a variable of the enclosing function `outer`, which `inner` reads when it builds
        // its result.
        EXPECT_FALSE(ctx.SetVariable(0, i, "captured", *text));
      }
    }
    // With both indexes out of range the frame is the one reported; the next call has a valid
    // frame, so there the scope is.
    frame_error = Text(ctx.SetVariable(40, 40, "x", *hundred));
    scope_error = Text(ctx.SetVariable(0, 40, "x", *hundred));
    auto now = ctx.Eval(0, "captured");
    after = now ? ctx.Text(*now) : Text(now.error());
    return DebugAction::Continue;
  };
  auto r = s.rt.Run(Background(), "scopes.js",
                    "debugger;\n"
                    "var top = 1;\n"
                    "function outer(p) {\n"
                    "  var captured = 'c';\n"
                    "  return function inner(q) {\n"
                    "    var own = q + 1;\n"
                    "    {\n"
                    "      let inBlock = 3;\n"
                    "      debugger;\n"
                    "      return captured + inBlock + own + p;\n"
                    "    }\n"
                    "  };\n"
                    "}\n"
                    "function call() { var y = 'why'; return outer(9)(1); }\n"
                    "let later = 1;\n"
                    "call();\n",
                    support::js::RunOptions{.strict = false});
  ASSERT_TRUE(r) << Text(r.error());
  // The evaluated assignment and both SetVariable calls took effect in the running script.
  EXPECT_EQ(r->AsString(), "C579");
  EXPECT_THAT(top, ::testing::ElementsAre("global/Global: later=undefined top=undefined"));
  // The block stands alone, the function's own names form "Local", and the names of `outer` are
  // joined in one closure with the name `inner` sees itself by.
  EXPECT_THAT(inner, ::testing::ElementsAre("block/Block: inBlock=3", "local/Local: arguments=Arguments own=2 q=1",
                                            "closure/Closure: arguments=undefined captured=c inner=undefined p=9",
                                            "global/Global: later=1 top=1"));
  EXPECT_THAT(caller, ::testing::ElementsAre("local/Local: arguments=Arguments y=why", "global/Global: later=1 top=1"));
  EXPECT_EQ(before, "5");
  EXPECT_EQ(eval_caller, "why");
  EXPECT_EQ(incomplete, "error");
  EXPECT_THAT(thrown, ::testing::HasSubstr("TypeError"));
  EXPECT_EQ(block_missing, "variable \"z\" not found in block scope");
  EXPECT_EQ(missing, "variable \"nothere\" not found");
  EXPECT_EQ(frame_error, "invalid frame index: 40");
  EXPECT_EQ(scope_error, "invalid scope index: 40");
  EXPECT_EQ(after, "C");
}

// A breakpoint on a template's line stops the script block code written on that line, and the
// stop is reported on that line, however far down the template the block starts.
TEST(DebuggerTest, TemplateLinesOfScriptBlocks) {
  std::shared_ptr<support::fs::FS> files(support::fs::NewMemFS().release());
  ASSERT_FALSE(files->WriteFile("page.stmpl",
                                "Header {{.Local.name}}\n"                      // 1
                                "```sjs\n"                                      // 2
                                "const a: number = 1;\n"                        // 3
                                "const greeting = 'hi ' + context.Local.name;\n"  // 4
                                "render(greeting);\n"                           // 5
                                "sjs```\n"                                      // 6
                                "{{.Local.name}}\n"                             // 7
                                "```sjs render('b' + a); sjs```\n"));           // 8
  auto engine = templating::Engine::New(templating::WithReadFileSystem(files));
  ASSERT_TRUE(engine);
  ASSERT_FALSE((*engine)->Init(Background(), support::js::HostValue(support::js::Map{})));
  std::vector<std::string> stops;
  auto dbg = std::make_shared<Debugger>([&](DebugContext& ctx, DebugEventKind, const DebugPosition& pos) {
    // Evaluates `a` at both stops; the value 2 shows that the constant from the first block is in
    // reach in each.
    auto v = ctx.Eval(0, "a + 1");
    stops.push_back(pos.file + ":" + std::to_string(pos.line) + " " + (v ? ctx.Text(*v) : Text(v.error())));
    return DebugAction::Continue;
  });
  // The template is known to the engine as "page.stmpl", so these absolute paths match by suffix.
  dbg->SetBreakpoint("/abs/templates/page.stmpl", 4, 0);
  dbg->SetBreakpoint("/abs/templates/page.stmpl", 8, 0);
  // Attached to the engine's own runtime before rendering, with the breakpoints already set.
  SetDebugger(*(*engine)->Runtime(), dbg);
  auto out = (*engine)->TemplateString(Background(), "page.stmpl", support::js::HostValue(support::js::Map{{"name", "x"}}));
  ASSERT_TRUE(out) << Text(out.error());
  // The stops do not alter the output: the blocks render "hi x" and "b1" in their places.
  EXPECT_EQ(*out, "Header x\nhi x\nx\nb1\n");
  EXPECT_THAT(stops, ::testing::ElementsAre("page.stmpl:4 2", "page.stmpl:8 2"));
}

}  // namespace
}  // namespace templating::jsdebug
