/*
 * Runs short scripts on a real Runtime with debug hooks attached, and checks which stops the hook
 * receives and what it can read or change while stopped. The hook usually records what it sees in
 * the test's local variables, captured by reference, and most checks follow once Run has returned.
 * Since the hook runs on the thread that called Run, those locals need no locking. Inside a hook
 * the checks use EXPECT, because a fatal ASSERT returns void and does not compile in a lambda that
 * must return a DebugResume.
 */
#include "support/js/debug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/js/js.h"
#include "support/js/sourcemap.h"
#include "support/js/transpiler.h"

namespace support::js::debug_test {
namespace {

// Turns success into the text "<nil>", so that successes and failures can be gathered in one list
// of strings and compared there.
std::string Text(const Error& e) { return e ? e.Message() : "<nil>"; }

std::shared_ptr<DebugHooks> Hooks(std::function<DebugResume(DebugStop&)> fn) {
  auto h = std::make_shared<DebugHooks>();
  h->on_event = std::move(fn);
  return h;
}

const char* EventName(DebugEvent e) {
  switch (e) {
    case DebugEvent::NewLine: return "line";
    case DebugEvent::DebuggerStatement: return "debugger";
    case DebugEvent::Exception: return "throw";
    case DebugEvent::Pause: return "pause";
  }
  return "?";
}

constexpr std::string_view kLoopScript =
    "debugger;\n"                                       // 1
    "function f(a) {\n"                                 // 2
    "  let s = 0;\n"                                    // 3
    "  for (let i = 0; i < 3; i++) s += a;\n"           // 4
    "  return s;\n"                                     // 5
    "}\n"                                               // 6
    "let r = f(2);\n"                                   // 7
    "r = r + 1;\n";                                     // 8

// Steps from the `debugger` statement with a rule for the depth of the next step, recording
// "line@depth" of every stop.
std::vector<std::string> Steps(std::function<int(const DebugStop&)> depth_rule) {
  // Each call needs a new runtime: the script declares `r` with let, and running it twice in one
  // global scope would be a redeclaration error.
  Runtime rt;
  std::vector<std::string> seen;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    seen.push_back(std::string(EventName(stop.event)) + " " + std::to_string(stop.position.line) + "@" +
                   std::to_string(stop.depth));
    // The rule runs at every stop, so the depth can change from one step to the next.
    return DebugResume::LinesUpTo(depth_rule(stop));
  }));
  auto r = rt.Run(Background(), "loop.js", kLoopScript);
  EXPECT_TRUE(r) << Text(r.error());
  return seen;
}

TEST(DebugTest, StepsByLineAndDepth) {
  // Step in: every new line of every frame, the engine's step points as they come (a
  // function's entry at its declaration, its end at the closing brace, the script's end after
  // its last line); the one-line loop is one line per entry.
  EXPECT_THAT(Steps([](const DebugStop&) { return 100; }),
              ::testing::ElementsAre("debugger 1@0", "line 7@0", "line 2@1", "line 3@1", "line 4@1", "line 5@1",
                                     "line 6@1", "line 7@0", "line 8@0", "line 9@0"));
  // Step over: lines of this frame and its callers only.
  EXPECT_THAT(Steps([](const DebugStop& s) { return s.depth; }),
              ::testing::ElementsAre("debugger 1@0", "line 7@0", "line 8@0", "line 9@0"));
  // Step in once, then out: the caller's line after the call counts as new.
  int n = 0;
  EXPECT_THAT(Steps([&](const DebugStop& s) { return ++n <= 2 ? 100 : s.depth - 1; }),
              ::testing::ElementsAre("debugger 1@0", "line 7@0", "line 2@1", "line 7@0"));
}

TEST(DebugTest, NoHooksNoEventsAndBreakpointLinesOnly) {
  Runtime rt;
  std::vector<std::string> seen;
  // The breakpoint names a bare file while the script runs under an absolute path, so this also
  // checks that the two are matched by their trailing part.
  rt.SetBreakpointLines("loop.js", {4, 8});
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    seen.push_back(std::string(EventName(stop.event)) + " " + std::to_string(stop.position.line));
    return DebugResume::Continue();
  }));
  auto first = rt.Run(Background(), "/abs/dir/loop.js", kLoopScript);
  ASSERT_TRUE(first) << Text(first.error());
  EXPECT_THAT(seen, ::testing::ElementsAre("debugger 1", "line 4", "line 8"));
  // The loop's line again on the function's next entry.
  seen.clear();
  // The breakpoints belong to the script that defined `f`, so they still fire when another script
  // calls it, once for each of the two calls.
  ASSERT_TRUE(rt.Run(Background(), "again.js", "f(1) + f(2)"));
  EXPECT_THAT(seen, ::testing::ElementsAre("line 4", "line 4"));
  // Detached: nothing is reported and the script runs as before.
  seen.clear();
  rt.SetDebugHooks(nullptr);
  auto r = rt.Run(Background(), "loop.js", "debugger;\nf(1) + r");
  ASSERT_TRUE(r) << Text(r.error());
  // f(1) is 3, and `r` is still 7 from the first run (f(2) is 6, plus 1).
  EXPECT_EQ(*r, HostValue(10));
  EXPECT_TRUE(seen.empty());
}

TEST(DebugTest, ChangesFromAnotherThreadWhileStopped) {
  Runtime rt;
  std::vector<int> lines;
  // Joining each helper thread inside the hook guarantees that the change has been made before the
  // script goes on.
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    lines.push_back(stop.position.line);
    if (stop.event == DebugEvent::DebuggerStatement) {
      // The server's thread sets a breakpoint while the script waits here.
      std::thread([&] { rt.SetBreakpointLines("later.js", {4}); }).join();
    } else {
      std::thread([&] { rt.SetDebugHooks(nullptr); }).join();  // and detaches at the next stop
    }
    return DebugResume::Continue();
  }));
  auto r = rt.Run(Background(), "later.js", "debugger;\nlet a = 1;\nfor (let i = 0; i < 2; i++) {\n  a += i;\n}\ndebugger;\na");
  ASSERT_TRUE(r) << Text(r.error());
  EXPECT_EQ(*r, HostValue(2));
  EXPECT_THAT(lines, ::testing::ElementsAre(1, 4));
}

TEST(DebugTest, ThrowsSayWhetherACatchClauseHandlesThem) {
  struct Case {
    const char* name;
    const char* script;
    // A finally block alone does not count as handling a throw, a catch clause in an outer frame
    // does, and throwing the same object again adds no second event.
    std::vector<bool> caught;  // one per exception event
  } cases[] = {
      {"try/catch", "try { throw new Error('a'); } catch (e) {}", {true}},
      {"try/finally only", "(function () { try { throw new Error('b'); } finally { } })()", {false}},
      {"nested frames", "function inner() { throw new TypeError('c'); }\nfunction outer() { inner(); }\n"
                        "try { outer(); } catch (e) {}", {true}},
      {"rethrow of the same object", "const e = new Error('d');\ntry { try { throw e; } catch (x) { throw x; } } catch (y) {}",
       {true}},
      {"two objects", "try { throw new Error('e'); } catch (x) {}\nthrow new Error('f');", {true, false}},
      {"engine error", "try { null.x; } catch (e) {}", {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime rt;
    std::vector<bool> caught;
    std::vector<std::string> texts;
    rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
      if (stop.event == DebugEvent::Exception) {
        caught.push_back(stop.caught);
        texts.push_back(stop.Text(stop.exception));
      }
      // Throws are reported even though the hook asks for no line events and no breakpoints are
      // set.
      return DebugResume::Continue();
    }));
    (void)rt.Run(Background(), "throw.js", c.script);
    // Comparing the whole vectors checks the number of events as well as each flag. Two of the
    // scripts end in an uncaught throw, so the result of Run is not examined.
    EXPECT_EQ(caught, c.caught);
    for (const auto& t : texts) EXPECT_THAT(t, ::testing::HasSubstr("Error"));
  }
}

TEST(DebugTest, PausesALoopFromAnotherThreadAndBeforeARun) {
  Runtime rt;
  std::atomic<int> pauses{0};
  std::string where;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    if (stop.event == DebugEvent::Pause) {
      if (++pauses == 1) where = stop.position.file;
      // Interrupted while stopped: the script ends when the hook returns.
      rt.Interrupt("terminate");
    }
    return DebugResume::Continue();
  }));
  std::thread pauser([&] {
    // The delay gives the script time to enter its endless loop, so that the request has to break
    // into running code.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rt.RequestPause();
  });
  auto r = rt.Run(Background(), "spin.js", "let x = 0;\nwhile (true) {\n  x++;\n}\n");
  // Joined before the first ASSERT, because a failed one returns at once and destroying a joinable
  // std::thread terminates the process.
  pauser.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrInterrupted)) << Text(r.error());
  EXPECT_EQ(pauses.load(), 1);
  EXPECT_EQ(where, "spin.js");
  rt.ClearInterrupt();
  // A pause requested while nothing runs stops the next script at its first line.
  int line = 0;
  // The hook has to be replaced, since the earlier one interrupts the script at every pause.
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    if (stop.event == DebugEvent::Pause) line = stop.position.line;
    return DebugResume::Continue();
  }));
  rt.RequestPause();
  ASSERT_TRUE(rt.Run(Background(), "next.js", "\nlet y = 1;\ny + 1"));
  EXPECT_EQ(line, 2);
}

TEST(DebugTest, EvaluatesInFramesAndLeavesThemAsTheyWere) {
  Runtime rt;
  std::vector<std::string> out;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    if (stop.event != DebugEvent::DebuggerStatement) return DebugResume::Continue();
    auto frames = stop.CallStack();
    EXPECT_EQ(frames.size(), 2u);
    // EXPECT does not stop the hook when it fails, so the size is tested again before the frames
    // are indexed.
    if (frames.size() == 2) {
      EXPECT_EQ(frames[0].function, "inner");
      EXPECT_EQ(frames[0].position, (DebugPosition{"eval.js", 3, 3}));
      EXPECT_EQ(frames[1].function, "");
      EXPECT_EQ(frames[1].position.line, 7);
    }
    // x is 4 and y is 2, so this gives 42; it can only be evaluated with the locals of `inner` in
    // scope.
    auto a = stop.Eval(0, "x * 10 + y");
    EXPECT_TRUE(a) << Text(a.error());
    if (a) out.push_back(stop.Text(*a));
    auto caller = stop.Eval(1, "outerOnly");
    if (caller) out.push_back(stop.Text(*caller));
    auto syntax = stop.Eval(0, "x +");
    EXPECT_FALSE(syntax);
    if (!syntax) out.push_back(Text(syntax.error()));
    auto type = stop.Eval(0, "null.prop");
    EXPECT_FALSE(type);
    if (!type) out.push_back(Text(type.error()));
    // An evaluated assignment changes the variable.
    EXPECT_TRUE(stop.Eval(0, "z = 10"));
    // A debugger statement inside an evaluation is not an event.
    EXPECT_TRUE(stop.Eval(0, "(function () { debugger; return 1; })()"));
    auto obj = stop.Eval(0, "({ a: 1, get b() { return 2; }, c: [1] })");
    EXPECT_TRUE(obj && obj->IsObject());
    if (obj) {
      EXPECT_EQ(obj->class_name, "Object");
      auto props = stop.Properties(*obj);
      EXPECT_EQ(props.size(), 3u);
      if (props.size() == 3) {
        EXPECT_EQ(props[1].name, "b");
        // `b` is a getter, so a value of 2 shows that listing the properties ran it.
        EXPECT_EQ(props[1].value.Primitive(), HostValue(2));
        EXPECT_EQ(props[2].value.class_name, "Array");
      }
    }
    return DebugResume::Continue();
  }));
  auto r = rt.Run(Background(), "eval.js",
                  "function inner(x) {\n"     // 1
                  "  const y = 2; let z = 0;\n"  // 2
                  "  debugger;\n"             // 3
                  "  return x + y + z;\n"     // 4
                  "}\nlet outerOnly = 'caller';\n"  // 5-6
                  "inner(4);\n");
  ASSERT_TRUE(r) << Text(r.error());
  // 4 + 2 + 10: the evaluated `z = 10` reached the real variable, which was 0.
  EXPECT_EQ(*r, HostValue(16));  // only the assignment changed the frame
  // The entries are pushed only when the evaluation before them went as expected, so the count
  // must hold before the list is indexed.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "42");
  EXPECT_EQ(out[1], "caller");
  EXPECT_THAT(out[2], ::testing::HasSubstr("SyntaxError"));
  EXPECT_THAT(out[3], ::testing::HasSubstr("TypeError"));
}

// Wraps a host value as a primitive. `object` stays 0, so IsObject() is false, which the call with
// a primitive target relies on.
DebugValue Prim(HostValue v) {
  DebugValue d;
  d.primitive = std::make_shared<HostValue>(std::move(v));
  return d;
}

TEST(DebugTest, SetsPropertiesOfObjectsSeenFromAStop) {
  Runtime rt;
  std::vector<std::string> errors;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    // The setter's RangeError is a throw as well; this guard keeps the hook's body to debugger
    // statements.
    if (stop.event != DebugEvent::DebuggerStatement) return DebugResume::Continue();
    auto o = stop.Eval(0, "o");
    auto frozen = stop.Eval(0, "frozen");
    auto list = stop.Eval(0, "[7]");
    EXPECT_TRUE(o && frozen && list);
    if (!o || !frozen || !list) return DebugResume::Continue();
    errors.push_back(Text(stop.SetProperty(*o, "a", Prim(5))));
    errors.push_back(Text(stop.SetProperty(*o, "fresh", *list)));                       // an object value
    errors.push_back(Text(stop.SetProperty(*o, "guarded", Prim(1))));
    errors.push_back(Text(stop.SetProperty(*frozen, "a", Prim(1))));
    errors.push_back(Text(stop.SetProperty(Prim(1), "a", *o)));
    return DebugResume::Continue();
  }));
  auto r = rt.Run(Background(), "props.js",
                  "const o = { a: 1, set guarded(v) { throw new RangeError('no ' + v); } };\n"
                  "const frozen = Object.freeze({ a: 0 });\n"
                  "debugger;\n"
                  "o.a + ':' + o.fresh[0] + ':' + frozen.a;\n");
  ASSERT_TRUE(r) << Text(r.error());
  // The script itself reads back the results after the stop: `a` was set to 5, `fresh` holds the
  // array made by the evaluation, and the frozen object kept its 0.
  EXPECT_EQ(*r, HostValue("5:7:0"));
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "<nil>");
  EXPECT_EQ(errors[1], "<nil>");
  EXPECT_THAT(errors[2], ::testing::HasSubstr("RangeError: no 1"));
  EXPECT_NE(errors[3], "<nil>");  // a frozen object refuses the assignment
  EXPECT_EQ(errors[4], "not an object");
}

TEST(DebugTest, AnInterruptEndsAnEvaluationAndThenTheScript) {
  Runtime rt;
  Error eval_error;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    std::thread interrupter([&] {
      // Leaves time for the evaluation to start spinning, so that the interrupt arrives while it
      // runs.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rt.Interrupt("terminate");
    });
    auto v = stop.Eval(0, "for (;;) {}");
    interrupter.join();
    // If the evaluation returned a value, the error would stay empty and the ErrInterrupted check
    // after the run would fail.
    if (!v) eval_error = v.error();
    return DebugResume::Continue();
  }));
  auto r = rt.Run(Background(), "stuck.js", "let n = 0;\ndebugger;\nn = 1;\nn");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrInterrupted)) << Text(r.error());
  EXPECT_TRUE(Is(eval_error, ErrInterrupted)) << Text(eval_error);
  // The interrupt has to be cleared before `n` can be read by another script. The global `n`
  // outlives the script that was ended.
  rt.ClearInterrupt();
  auto n = rt.Run(Background(), "after.js", "n");
  ASSERT_TRUE(n) << Text(n.error());
  EXPECT_EQ(*n, HostValue(0));  // the script ended before its next line
}

TEST(DebugTest, ScopesOfABlockInAWithInClosuresAndAssignment) {
  Runtime rt;
  std::vector<std::string> kinds;
  std::vector<std::string> names;
  Error set_error, missing, with_error, with_missing;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    if (stop.event != DebugEvent::DebuggerStatement) return DebugResume::Continue();
    auto scopes = stop.Scopes(0);
    for (const auto& env : scopes) {
      kinds.push_back(env.kind);
      std::string n;
      for (const auto& b : env.bindings) {
        // The global object may list many other properties, so only `top` is recorded from it; in
        // the other environments every binding is.
        if (env.kind != "global" || b.name == "top") n += b.name + "=" + stop.Text(b.value) + " ";
      }
      names.push_back(n);
    }
    // Assignment through the environment that holds the name.
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      // The index in the list from Scopes(0) is what SetVariable takes as its environment, so the
      // block is looked up by kind rather than at a fixed position.
      if (scopes[i].kind == "block") {
        auto v = stop.Eval(0, "100");
        if (v) {
          set_error = stop.SetVariable(0, i, "inBlock", *v);
          missing = stop.SetVariable(0, i, "nope", *v);
        }
        break;
      }
    }
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes[i].kind == "with") {
        auto seven = stop.Eval(0, "7");
        if (seven) with_error = stop.SetVariable(0, i, "w", *seven);
        with_missing = stop.SetVariable(0, i, "absent", *seven);
      }
    }
    return DebugResume::Continue();
  }));
  auto r = rt.Run(Background(), "with.js",
                  "var top = 1;\n"
                  "function outer(p) {\n"
                  "  var captured = 'c';\n"
                  "  let lexical = 'l';\n"
                  "  return function inner() {\n"
                  "    with ({ w: 5 }) {\n"
                  "      let inBlock = 3;\n"
                  "      debugger;\n"
                  "      return captured + inBlock + w + p + lexical;\n"
                  "    }\n"
                  "  };\n"
                  "}\n"
                  "const result = outer(9)();\n"
                  "let later = 1;\n"
                  "result;\n",
                  RunOptions{.strict = false});
  ASSERT_TRUE(r) << Text(r.error());
  EXPECT_EQ(*r, HostValue("c10079l"));  // the assignments took effect
  EXPECT_FALSE(set_error) << Text(set_error);
  EXPECT_FALSE(with_error) << Text(with_error);
  EXPECT_EQ(Text(missing), "variable \"nope\" not found");
  EXPECT_EQ(Text(with_missing), "variable \"absent\" not found");
  EXPECT_THAT(kinds, ::testing::ElementsAre("block", "with", "function", "function-name", "function-lexical",
                                            "function", "global-lexical", "global"));
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], "inBlock=3 ");
  EXPECT_EQ(names[1], "w=5 ");
  EXPECT_THAT(names[3], ::testing::StartsWith("inner=function inner()"));
  EXPECT_EQ(names[4], "lexical=l ");
  EXPECT_THAT(names[5], ::testing::HasSubstr("p=9 captured=c "));
  EXPECT_EQ(names[6], "later=undefined result=undefined ");  // not yet initialised
  EXPECT_EQ(names[7], "top=1 ");
}

TEST(DebugTest, BreakpointsAndPositionsGoThroughTheSourceMap) {
  const std::string ts =
      "interface P { x: number }\n"     // 1
      "function area(p: P): number {\n"  // 2
      "  const twice: number = p.x * 2;\n"  // 3
      "  return twice;\n"                // 4
      "}\n"                              // 5
      "area({ x: 3 });\n";               // 6
  auto out = Transpiler::Default().Transpile(Background(), {.name = "templates/area.ts", .source = ts, .map = SourceMapMode::Separate});
  ASSERT_TRUE(out) << Text(out.error());
  auto map = SourceMap::Parse(out->source_map);
  ASSERT_TRUE(map) << Text(map.error());
  Runtime rt;
  rt.SetSourceMap("templates/area.ts", std::make_shared<SourceMap>(*map));
  rt.SetBreakpointLines("/work/project/templates/area.ts", {3});
  std::vector<DebugPosition> stops;
  rt.SetDebugHooks(Hooks([&](DebugStop& stop) {
    stops.push_back(stop.position);
    auto frames = stop.CallStack();
    if (!frames.empty()) {
      EXPECT_EQ(frames[0].position, stop.position);
    }
    return DebugResume::Continue();
  }));
  ASSERT_TRUE(rt.Run(Background(), "templates/area.ts", out->code));
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].file, "templates/area.ts");
  EXPECT_EQ(stops[0].line, 3);
  EXPECT_GT(stops[0].column, 2);  // the line's first step, inside the declaration
}

}  // namespace
}  // namespace support::js::debug_test
