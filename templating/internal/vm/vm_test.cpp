/*
 * Exercises the machine through its public calls on a real runtime: running and calling scripts,
 * the order in which caches and service answer, the wording and positions of errors, cancellation,
 * and the free helper functions. Each test makes its own machine, but the transpile counters and
 * the installed lookup belong to the whole process, so tests compare differences and remove the
 * lookup again.
 */
#include "templating/internal/vm/vm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace vm = templating::vm;
namespace js = support::js;

namespace {

std::unique_ptr<vm::VM> Make(vm::RandSource rand = nullptr) {
  auto m = vm::VM::New(std::move(rand));
  EXPECT_TRUE(m) << m.error().Message();
  return m ? std::move(*m) : nullptr;
}

TEST(VM, RunsTypeScriptWithUnderscore) {
  auto m = Make();
  auto ctx = support::Background();
  auto v = m->Run(ctx, "a.ts", "const xs: number[] = [3, 1, 2]; _.sortBy(xs, (x) => x).join(',')");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->AsString(), "1,2,3");
  // Globals persist for later runs; functions are called by name.
  ASSERT_TRUE(m->Run(ctx, "b.ts", "function twice(n: number) { return n * 2; }"));
  js::HostValue arg(21);
  auto r = m->RunFunction(ctx, "twice", std::span<const js::HostValue>(&arg, 1));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->AsInt(), 42);
  // A comment-only script returns undefined and keeps no map.
  auto c = m->Run(ctx, "c.ts", "// nothing here\n");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_TRUE(c->IsUndefined());
}

TEST(VM, TranspilesEachNameAndSourceOnce) {
  auto m = Make();
  auto ctx = support::Background();
  // The counters cover every machine of the process, so only the growth since this point says
  // something about this test.
  auto before = vm::GetTranspileStats();
  ASSERT_TRUE(m->Run(ctx, "once.ts", "let once1 = 1;"));
  ASSERT_TRUE(m->Run(ctx, "once.ts", "once1 = 2;"));
  ASSERT_TRUE(m->Run(ctx, "once.ts", "once1 = 2;"));
  auto after = vm::GetTranspileStats();
  // Two different sources under one name need two service calls; the third run repeats the second
  // source and is the single cache hit.
  EXPECT_EQ(after.service_calls - before.service_calls, 2u);
  EXPECT_EQ(after.cache_hits - before.cache_hits, 1u);

  // A table of scripts transpiled ahead of time answers before the service.
  static const vm::Transpiled kPre{"var fromTable = 7; fromTable", "", {}};
  // The lookup hands out a pointer, so the entry it points to is static. The source "ignored"
  // shows that the table's code runs, not the text passed in.
  vm::SetTranspileTable([](std::string_view name, std::string_view src) -> const vm::Transpiled* {
    return name == "pre.ts" && src == "ignored" ? &kPre : nullptr;
  });
  auto v = m->Run(ctx, "pre.ts", "ignored");
  // Removed before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the lookup installed for later tests.
  vm::SetTranspileTable(nullptr);
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->AsInt(), 7);
  EXPECT_EQ(vm::GetTranspileStats().service_calls, after.service_calls);
}

TEST(VM, ErrorsNameTheirKindAndPlace) {
  auto m = Make();
  auto ctx = support::Background();
  auto bad = m->Run(ctx, "bad.ts", "let x: = 1;");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(support::Is(bad.error(), vm::ErrCompilation));
  EXPECT_TRUE(bad.error().Message().starts_with("script compilation failed: ")) << bad.error().Message();
  EXPECT_NE(bad.error().Message().find(" @ bad.ts 1:"), std::string::npos) << bad.error().Message();
  EXPECT_TRUE(bad.error().Message().ends_with(";"));

  // Line 3 of the source becomes line 3 of the transpiled code (types removed); the position is
  // mapped back and marked, and shifted by a starting line.
  const char* src = "interface A { x: number }\nvar a: A = { x: 1 };\nthrow new Error('boom: ' + a.x);\n";
  auto thrown = m->Run(ctx, "t.ts", src);
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(support::Is(thrown.error(), vm::ErrRuntime));
  std::string text = thrown.error().Message();
  EXPECT_TRUE(text.starts_with("failed to run script Error: boom: 1")) << text;
  EXPECT_NE(text.find("t.ts:3:"), std::string::npos) << text;
  EXPECT_NE(text.find(":*"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(": script runtime failure")) << text;
  vm::Option start = vm::WithStartingLineNumber(10);
  auto shifted = m->Run(ctx, "t.ts", src, std::span<const vm::Option>(&start, 1));
  ASSERT_FALSE(shifted);
  EXPECT_NE(shifted.error().Message().find("t.ts:12:"), std::string::npos) << shifted.error().Message();

  ASSERT_TRUE(m->Run(ctx, "n.ts", "var notAFunction = 3;"));
  // The global exists but holds a number, which is reported just like a missing function.
  auto nf = m->RunFunction(ctx, "notAFunction", {});
  ASSERT_FALSE(nf);
  EXPECT_EQ(nf.error().Message(), "failed to find function: notAFunction");
}

TEST(VM, CancellingTheContextEndsARun) {
  auto m = Make();
  auto [ctx, cancel] = support::WithCancel(support::Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = m->Run(ctx, "loop.ts", "for (;;) {}");
  // Joined before the first ASSERT, because returning early with a joinable thread would terminate
  // the process.
  t.join();
  ASSERT_FALSE(r);
  // The colon right after "script" shows the path for errors that are not script exceptions, which
  // add no exception text.
  EXPECT_TRUE(r.error().Message().starts_with("failed to run script: ")) << r.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(VM, SeededRandomAndHelpers) {
  auto m = Make([] { return 0.25; });
  auto v = m->Run(support::Background(), "r.ts", "Math.random()");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->AsNumber(), 0.25);

  // At the first "a" the next letter is "a", so the group takes no part and arrives as ""; the
  // second match is "ab" with group "b". The x and z around them are copied unchanged.
  auto out = vm::ReplaceAllStringSubmatchFunc("a(b)?", "xaabz", [](const std::vector<std::string>& m) {
    return support::Result<std::string>("[" + m[0] + "|" + m[1] + "]");
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "x[a|][ab|b]z");
  auto failed = vm::ReplaceAllStringSubmatchFunc("a", "aa", [](const std::vector<std::string>&) {
    return support::Result<std::string>(std::unexpected(support::New("stop")));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "stop");

  const auto host = support::New("host");
  EXPECT_TRUE(support::Is(vm::HandleJSError("m", host), host));
  // Runs on the runtime directly, past VM::Run, so the error is a plain script exception and not
  // one that Run has already reworded.
  auto thrown = m->GetRuntime().Run(support::Background(), "x.js", "throw new Error('js')");
  ASSERT_FALSE(thrown);
  auto wrapped = vm::HandleJSError("m", thrown.error());
  EXPECT_TRUE(wrapped.Message().starts_with("m: Error: js")) << wrapped.Message();
  // The exception's text is copied into a new error, and the exception itself is not kept as a
  // cause.
  EXPECT_TRUE(wrapped.Causes().empty());
}

}  // namespace
