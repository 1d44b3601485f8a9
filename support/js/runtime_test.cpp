/*
 * Exercises the embedded JavaScript runtime through its host API: value conversion both ways,
 * calls across the boundary, error texts, modules, time and memory limits, threads and host
 * objects. Scripts run in a Runtime and hand back a Result, which a test checks before it reads
 * the value or the error. Globals outlive a run, so later lines in a test often rely on variables
 * or functions that an earlier script or SetGlobal left behind. Setters such as SetGlobal return
 * an Error that is true on failure, which is why success is written ASSERT_FALSE. Host methods are
 * registered per C++ type, not per runtime, so they are visible outside the runtime that uses
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "support/js/js.h"
#include "support/reflect/reflect.h"
#include "support/testing/patience.h"

namespace jsfixture {
struct Pet;
VANTOREL_DECLARE(Pet);
struct Owner;
VANTOREL_DECLARE(Owner);
struct Pet {
  std::string Name;
  long long Age = 0;
  std::optional<std::string> Tag;
};
// Best sits inside Owner by value, so a reference to it stays good as long as the whole Owner
// lives; the host object test compares its address.
struct Owner {
  std::string Title;
  Pet Best;
  std::vector<Pet> Pets;
};
// The names given here are what scripts see, either as spelled or with the first letter lowered
// when lower_first_names is set.
VANTOREL_RECORD(Pet, "jsfixture.Pet", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Age, ""), VANTOREL_FIELD(Tag, ""));
VANTOREL_RECORD(Owner, "jsfixture.Owner", VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(Best, ""),
                VANTOREL_FIELD(Pets, ""));
}  // namespace jsfixture

namespace support::js {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An Error tests true when it holds a failure, so an empty one gives "<nil>" and can still be
// printed or compared.
std::string Text(const Error& e) { return e ? e.Message() : "<nil>"; }

// Runs under Background(), which has no deadline: a script that loops here ends only by Interrupt,
// a memory limit or another runtime failure.
Result<HostValue> Eval(Runtime& rt, std::string_view src) { return rt.Run(Background(), "t.js", src); }

TEST(RuntimeTest, RunsScriptsAndGivesTheLastValue) {
  Runtime rt;
  auto v = rt.Run(Background(), "a.js", "var x = 20; x + 22");
  ASSERT_TRUE(v) << Text(v.error());
  EXPECT_EQ(*v, HostValue(42));
  auto s = rt.Run(Background(), "b.js", "'h\\u00e9llo ' + x");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->AsString(), "héllo 20");
  // Strict by default; sloppy on request.
  auto strict = rt.Run(Background(), "c.js", "undeclared = 1");
  ASSERT_FALSE(strict);
  EXPECT_NE(Text(strict.error()).find("undeclared"), std::string::npos) << Text(strict.error());
  // This has to come after the strict attempt: the sloppy run creates the global, and a strict
  // assignment to it would then succeed.
  EXPECT_TRUE(rt.Run(Background(), "c.js", "undeclared = 1", RunOptions{.strict = false}));
  // Promise jobs run before the run returns.
  ASSERT_TRUE(Eval(rt, "var settled = 0; Promise.resolve(5).then(v => { settled = v; }); 0"));
  // Read in a second run because the first script's value, the trailing 0, is fixed before the
  // promise job sets settled.
  EXPECT_EQ(*Eval(rt, "settled"), HostValue(5));
  // `import` stays a syntax error in a script.
  auto imp = Eval(rt, "import x from 'y';");
  ASSERT_FALSE(imp);
  EXPECT_NE(Text(imp.error()).find("SyntaxError"), std::string::npos) << Text(imp.error());
}

// The object case also fixes the key order: integer-like keys come first in rising order, then the
// others as inserted, so b, a, 10, 2 arrives as 2, 10, b, a. A Symbol arrives as its description.
TEST(RuntimeTest, ConvertsScriptValuesToHostValues) {
  Runtime rt;
  struct Case {
    const char* script;
    HostValue want;
  } cases[] = {
      {"undefined", HostValue()},
      {"null", HostValue(Null{})},
      {"true", HostValue(true)},
      {"7", HostValue(7)},
      {"2**53 + 1", HostValue(9007199254740992LL)},  // the number itself has no odd neighbour
      {"1.5", HostValue(1.5)},
      {"-0", HostValue(-0.0)},
      {"NaN", HostValue(std::nan(""))},
      {"1e300", HostValue(1e300)},
      {"2n ** 70n", HostValue(BigInt{"1180591620717411303424"})},
      {"'\\ud800x'", HostValue("\xEF\xBF\xBDx")},          // lone surrogate
      {"'\\ud83d\\ude00'", HostValue("\xF0\x9F\x98\x80")},  // a pair
      {"[1, 'a', [null]]", HostValue(List{1, "a", List{Null{}}})},
      {"({b: 1, a: 2, 10: 'x', 2: 'y'})", HostValue(Map{{"2", "y"}, {"10", "x"}, {"b", 1}, {"a", 2}})},
      {"Symbol('s')", HostValue("s")},
  };
  for (const auto& c : cases) {
    // The parentheses make the text an expression whatever it starts with, so a leading brace
    // could not be read as a block.
    auto v = Eval(rt, std::string("(") + c.script + ")");
    ASSERT_TRUE(v) << c.script << ": " << Text(v.error());
    EXPECT_EQ(*v, c.want) << c.script << " gave " << v->ToString() << " (" << v->TypeName() << ")";
  }
  // Whole numbers arrive as int64, but an integer has no negative zero, so -0 has to stay a float
  // or its sign would be lost.
  EXPECT_EQ(Eval(rt, "-0")->TypeName(), "float64");
  EXPECT_EQ(Eval(rt, "4")->TypeName(), "int64");

  // The cycle runs through a nested object, o to o.a and back to o, so comparing a value with its
  // direct parent would not find it.
  auto cyc = Eval(rt, "var o = {a: {}}; o.a.o = o; o");
  ASSERT_FALSE(cyc);
  EXPECT_EQ(Text(cyc.error()), "value contains a cycle");
  // Wrapping 500 times gives 501 nested arrays and no cycle, so it is the depth limit that has to
  // stop the conversion.
  auto deep = Eval(rt, "var d = []; for (let i = 0; i < 500; i++) d = [d]; d");
  ASSERT_FALSE(deep);
  EXPECT_EQ(Text(deep.error()), "value nested too deeply");
  // A shared, acyclic part is no cycle.
  EXPECT_TRUE(Eval(rt, "var s = {}; [s, s]"));
}

TEST(RuntimeTest, ConvertsHostValuesToScriptValues) {
  Runtime rt;
  // Integers beyond 2**53 in size become bigint: 9007199254740993 is 2**53 + 1 and would be
  // rounded as a double, while -(2**53) is still a number. Bad UTF-8 becomes U+FFFD, and the three
  // bytes of an encoded surrogate give a single one. The literal "a\xFF" "b" is split because b is
  // a hex digit and would otherwise join the escape.
  struct Case {
    HostValue value;
    const char* check;  // evaluated with the value in `v`; must give true
  } cases[] = {
      {HostValue(9007199254740993LL), "typeof v === 'bigint' && v === 9007199254740993n"},
      {HostValue(-9007199254740992LL), "typeof v === 'number' && v === -(2**53)"},
      {HostValue(-0.0), "Object.is(v, -0)"},
      {HostValue(std::nan("")), "Number.isNaN(v)"},
      {HostValue("a\xFF" "b"), "v === 'a\\ufffdb'"},      // an invalid byte
      {HostValue("\xED\xA0\x80"), "v === '\\ufffd'"},      // an encoded surrogate is invalid
      {HostValue("\xF0\x9F\x98\x80"), "v.length === 2 && v.codePointAt(0) === 0x1F600"},
      {HostValue(BigInt{"-123456789012345678901234567890"}), "v === -123456789012345678901234567890n"},
      {HostValue(List{1, HostValue(Map{{"k", true}})}), "Array.isArray(v) && v[1].k === true"},
      {HostValue(Map{{"2", 1}, {"1", 2}}), "Object.keys(v).join() === '1,2'"},
      {HostValue(HostFunction([](CallContext& c) -> Result<HostValue> { return c.Argument(0).AsInt() * 2; })),
       "v(21) === 42"},
  };
  for (const auto& c : cases) {
    // Replaces the v of the previous pass, so the check sees just this case's value.
    ASSERT_FALSE(rt.SetGlobal("v", c.value));
    auto r = Eval(rt, c.check);
    ASSERT_TRUE(r) << c.check << ": " << Text(r.error());
    EXPECT_EQ(*r, HostValue(true)) << c.check;
  }
  // Round trips keep what the rule keeps.
  for (const HostValue& v : {HostValue(List{1.5, "x", Null{}}), HostValue(Map{{"z", 1}, {"a", HostValue()}}),
                             HostValue(BigInt{"99999999999999999999"}), HostValue(INT64_MIN)}) {
    auto back = rt.RoundTrip(v);
    ASSERT_TRUE(back);
    // Of the values listed, INT64_MIN alone has kind Int64. At -2**63 it lies outside the number
    // range, so it goes in as a bigint and comes back as a BigInt with the same digits, not as an
    // Int64.
    if (v.kind() == HostValue::Kind::Int64) {
      EXPECT_EQ(*back, HostValue(BigInt{"-9223372036854775808"}));
    } else {
      EXPECT_EQ(*back, v);
    }
  }
}

TEST(RuntimeTest, HostValueTextsAreTheScriptsOwn) {
  Runtime rt;
  // The host's text of a value equals String() of the value in a script.
  for (const char* script : {"1e-7", "1e21", "1e20 + 0.5", "123.456", "-0.000001", "0.1 + 0.2", "2**70", "-1.5e-300",
                             "5e-324", "[1, [2, null], undefined, 'x']", "true", "null", "'text'", "({})"}) {
    auto v = Eval(rt, std::string("(") + script + ")");
    // The same source text is wrapped in String(...), so the engine supplies the expected text.
    // The nested array, for one, gives "1,2,,,x", since null and undefined inside an array print
    // as nothing.
    auto text = Eval(rt, std::string("String(") + script + ")");
    ASSERT_TRUE(v && text) << script;
    EXPECT_EQ(v->ToString(), text->AsString()) << script;
  }
  // JavaScript switches to exponent form at 1e21, so 1e20 is still written out in full.
  EXPECT_EQ(HostValue(1e20).ToString(), "100000000000000000000");
  EXPECT_EQ(HostValue(7).ToString(), "7");
  EXPECT_EQ(HostValue().ToString(), "undefined");
}

TEST(RuntimeTest, FunctionHandlesCallBackIntoTheRuntime) {
  Runtime rt;
  auto f = Eval(rt, "(function (a, b) { return a + '-' + b; })");
  ASSERT_TRUE(f);
  ASSERT_NE(f->AsFunction(), nullptr);
  // Arguments are host values and are converted on the way in: 3 becomes a number, and a + '-' + b
  // gives "x-3".
  HostValue args[] = {"x", 3};
  auto r = rt.Call(Background(), *f->AsFunction(), args);
  ASSERT_TRUE(r) << Text(r.error());
  EXPECT_EQ(r->AsString(), "x-3");
  // Handed back in, a handle is the very function.
  ASSERT_FALSE(rt.SetGlobal("g", *f));
  EXPECT_EQ(*Eval(rt, "g(1, 2)"), HostValue("1-2"));

  // A handle is tied to the runtime that made it. Using it elsewhere has to fail with an error
  // before any script code runs.
  Runtime other;
  auto wrong = other.Call(Background(), *f->AsFunction(), args);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(Text(wrong.error()), "function belongs to another runtime");

  ASSERT_TRUE(Eval(rt, "function add(a, b) { return a + b; } var notfn = 3;"));
  HostValue two[] = {2, 40};
  EXPECT_EQ(*rt.CallGlobal(Background(), "add", two), HostValue(42));
  // A global that exists but is not callable gives the same text as a missing one, so callers
  // cannot tell the two apart by the message.
  EXPECT_EQ(Text(rt.CallGlobal(Background(), "notfn", two).error()), "failed to find function: notfn");
  EXPECT_EQ(Text(rt.CallGlobal(Background(), "missing", two).error()), "failed to find function: missing");
}

TEST(RuntimeTest, CallMethod) {
  Runtime rt;
  auto obj = Eval(rt, "({name: 'n', greet(p) { return p + this.name; }, bad: 3})");
  ASSERT_TRUE(obj);
  HostValue args[] = {"hi "};
  // greet reads this.name, so the result "hi n" shows that the object is passed as the receiver
  // and not just searched for the method.
  EXPECT_EQ(*rt.CallMethod(Background(), *obj, "greet", args), HostValue("hi n"));
  EXPECT_EQ(Text(rt.CallMethod(Background(), *obj, "nope", {}).error()), "method nope not found");
  EXPECT_EQ(Text(rt.CallMethod(Background(), *obj, "bad", {}).error()), "bad is not a function");
  // Undefined and null are both refused with this text, ahead of any method lookup; unlike the
  // cases above, the message does not name the method.
  EXPECT_EQ(Text(rt.CallMethod(Background(), HostValue(), "x", {}).error()), "object is nil");
  EXPECT_EQ(Text(rt.CallMethod(Background(), HostValue(Null{}), "x", {}).error()), "object is nil");
  // The receiver need not be an object: a string finds its methods on String.prototype, as it
  // would in a script.
  EXPECT_EQ(*rt.CallMethod(Background(), HostValue("abc"), "toUpperCase", {}), HostValue("ABC"));
}

TEST(RuntimeTest, HostFunctionsAndTheirFailures) {
  Runtime rt;
  // Kept in a variable so that later checks can look for this very error in a chain by identity
  // and not by its text.
  const Error sentinel = New("disk on fire");
  // Reports the argument count, the text of an argument past the end, and the receiver, so one
  // call covers all three.
  ASSERT_FALSE(rt.SetGlobalFunction("args", [](CallContext& c) -> Result<HostValue> {
    return HostValue(List{static_cast<long long>(c.NumArguments()), c.Argument(5).ToString(), c.This()});
  }));
  // %w keeps the sentinel in the chain as well as its text; without it the Is checks below would
  // fail.
  ASSERT_FALSE(rt.SetGlobalFunction("fail", [&](CallContext&) -> Result<HostValue> {
    return std::unexpected(Errorf("reading: %w", sentinel));
  }));
  // The vector is empty, so at() throws std::out_of_range for any index. That gives a real C++
  // exception and not a returned error.
  ASSERT_FALSE(rt.SetGlobalFunction("panic", [](CallContext& c) -> Result<HostValue> {
    std::vector<int> v;
    return HostValue(v.at(static_cast<std::size_t>(c.NumberArgument(0))));
  }));
  // Reading past the last argument gives undefined and not a failure. A plain call has an
  // undefined receiver, while call('self') passes the string through as it is.
  EXPECT_EQ(*Eval(rt, "args(1, 2)"), HostValue(List{2, "undefined", HostValue()}));
  EXPECT_EQ(*Eval(rt, "args.call('self')"), HostValue(List{0, "undefined", "self"}));
  // The script call stack as a host function sees it, innermost first.
  ASSERT_FALSE(rt.SetGlobalFunction("stack", [](CallContext& c) -> Result<HostValue> {
    // Frames are "name (file:line:column(0))" with lines and columns counted from 1. In "function
    // a() { return stack(); }" the call to stack starts at column 23.
    List lines;
    for (auto& l : c.Stack()) lines.emplace_back(l);
    return HostValue(std::move(lines));
  }));
  EXPECT_EQ(*rt.Run(Background(), "s.js", "function a() { return stack(); }\na()"),
            HostValue(List{"a (s.js:1:23(0))", "<anonymous> (s.js:2:1(0))"}));

  // A host error is thrown as an Error the script can catch, with the message...
  EXPECT_EQ(*Eval(rt, "try { fail() } catch (e) { (e instanceof Error) + ' ' + e.message }"),
            HostValue("true reading: disk on fire"));
  // ...and, uncaught, fails the run with the host error in its chain.
  auto r = rt.Run(Background(), "main.js", "function outer() { fail(); }\nouter();");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), sentinel));
  // The error is both things at once: a ScriptException with the script's stack, and a chain that
  // leads to the host's own error.
  ASSERT_NE(As<ScriptException>(r.error()), nullptr);
  EXPECT_EQ(Text(r.error()),
            "Error: reading: disk on fire\n\tat outer (main.js:1:20(0))\n\tat <anonymous> (main.js:2:1(0))");
  // Rethrown by the script it still carries the host error.
  auto re = Eval(rt, "try { fail() } catch (e) { throw e }");
  // Catching and rethrowing keeps the same Error object, and the host error stays attached to it.
  EXPECT_TRUE(Is(re.error(), sentinel));
  // A C++ exception stops at the boundary.
  auto p = Eval(rt, "panic(3)");
  ASSERT_FALSE(p);
  EXPECT_TRUE(Is(p.error(), ErrFunctionPanic));
  // The tail of this text is the what() of libstdc++'s vector::at, so the check is bound to that
  // standard library.
  EXPECT_NE(Text(p.error()).find("native function panic: vector::_M_range_check"), std::string::npos)
      << Text(p.error());
}

TEST(RuntimeTest, ExceptionTexts) {
  Runtime rt;
  // Runs a second script on the same runtime from inside a host call, passing on the outer run's
  // context, then wraps the failure so that the outer script sees it as its own error.
  ASSERT_FALSE(rt.SetGlobalFunction("nested", [](CallContext& c) -> Result<HostValue> {
    auto inner = c.runtime().Run(c.context(), "inner.js", "function deep() { throw new TypeError('bad') }\ndeep()");
    if (!inner) return std::unexpected(Errorf("nested run: %w", inner.error()));
    return *inner;
  }));
  // An Error is placed where it was created, so error.js reports the column of new, while a thrown
  // string carries no position and gets that of the throw statement. In the nested case the
  // host.js frame appears twice: the inner error's stack already ends in it, as the inner run sits
  // on top of the outer one, and the outer error then adds its own stack.
  struct Case {
    const char* name;
    const char* source;
    const char* want;
  } cases[] = {
      {"syntax.js", "let x = ;", "SyntaxError: expected expression, got ';'\n\tat <compile> (syntax.js:1:9(0))"},
      {"string.js", "throw 'plain text'", "plain text\n\tat <anonymous> (string.js:1:1(0))"},
      {"error.js", "function f() {\n  throw new RangeError('r');\n}\nf()",
       "RangeError: r\n\tat f (error.js:2:9(0))\n\tat <anonymous> (error.js:4:1(0))"},
      {"host.js", "nested()",
       "Error: nested run: TypeError: bad\n\tat deep (inner.js:1:25(0))\n\tat <anonymous> (inner.js:2:1(0))\n\tat "
       "<anonymous> (host.js:1:1(0))\n\tat <anonymous> (host.js:1:1(0))"},
  };
  for (const auto& c : cases) {
    auto r = rt.Run(Background(), c.name, c.source);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(Text(r.error()), c.want) << c.name;
  }
  // Malformed UTF-8 never reaches the compiler (it did not return on this one), in scripts and modules.
  auto bytes = rt.Run(Background(), "bytes.js", "6/5_\xff\xff\xff\xff\xff\xff\xff\xff" "260");
  ASSERT_FALSE(bytes);
  // Offsets count bytes from 0: "6/5_" fills 0 to 3, so the first bad byte is at 4. The literal
  // above is split before 260 because those digits would be read as part of the last hex escape.
  EXPECT_THAT(Text(bytes.error()), ::testing::HasSubstr("malformed UTF-8 character sequence at offset 4"));
  RuntimeOptions withModule;
  withModule.loader = [](const std::string&) -> Result<std::string> { return std::string("exports.v = '\xc3';"); };
  Runtime modules(std::move(withModule));
  auto required = modules.Run(Background(), "main.js", "require('./m.js').v");
  ASSERT_FALSE(required);
  // The text before the bad byte, exports.v = ' with its opening quote, is 13 bytes long. The
  // offset is thus relative to the module's own source, not to anything placed around it.
  EXPECT_THAT(Text(required.error()), ::testing::HasSubstr("malformed UTF-8 character sequence at offset 13"));
  auto line = rt.Run(Background(), "block.js", "\n\nthrow new Error('x')", RunOptions{.starting_line = 10});
  // starting_line is the number of the first line, so with 10 the throw on the third line is
  // reported at 12. Column 7 is that of new.
  EXPECT_EQ(Text(line.error()), "Error: x\n\tat <anonymous> (block.js:12:7(0))");
}

TEST(RuntimeTest, RequireLoadsModulesWithTheCycleRule) {
  std::map<std::string, std::string> files = {
      {"lib/a.js", "exports.name = 'a'; const b = require('./b.js'); exports.fromB = b.name + ':' + b.seenA;"},
      {"lib/b.js", "const a = require('./a.js'); exports.name = 'b'; exports.seenA = String(a.name);"},
      {"lib/sub/c.ts", "module.exports = function () { return __filename + ' ' + __dirname; };"},
      {"lib/d.js", "module.exports = require('./sub/c.ts')();"},
      {"bad.js", "throw new Error('loading bad')"},
  };
  int loads = 0;
  RuntimeOptions o;
  // Captures loads and files by reference, so both must outlive the runtime; they are declared
  // before it for that reason. The count is what shows whether a module came from the cache.
  o.loader = [&](const std::string& path) -> Result<std::string> {
    ++loads;
    auto it = files.find(path);
    if (it == files.end()) return std::unexpected(Errorf("unable to read template path %s: %w", path, New("missing")));
    return it->second;
  };
  // Gets the loader's text along with the resolved path, so it can pick files by extension and
  // leave the others unchanged.
  o.transform = [](const std::string& path, std::string text) -> Result<std::string> {
    if (path.ends_with(".ts")) text = "/* transformed */ " + text;
    return text;
  };
  Runtime rt(std::move(o));
  auto a = rt.Run(Background(), "main.js", "require('./lib/a.js')");
  ASSERT_TRUE(a) << Text(a.error());
  // a.js sets name before it requires b.js. When b.js requires a.js in turn, it gets the
  // unfinished exports, which hold just the name, so seenA is "a". Back in a.js, fromB becomes "b"
  // + ":" + "a". Had a.js required b.js first, seenA would have been "undefined".
  EXPECT_EQ(*a, HostValue(Map{{"name", "a"}, {"fromB", "b:a"}}));
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(*rt.Run(Background(), "x/y.js", "require('../lib/b.js').name"), HostValue("b"));
  EXPECT_EQ(loads, 2);  // cached
  // A path without a leading ./ works too. The function made in c.ts is called from d.js but still
  // reports its own module's file and directory.
  EXPECT_EQ(*rt.Run(Background(), "main.js", "require('lib/d.js')"), HostValue("lib/sub/c.ts lib/sub"));
  auto missing = rt.Run(Background(), "main.js", "require('./nope.js')");
  ASSERT_FALSE(missing);
  // The loader is asked for the normalized path, nope.js without the ./, and its error text
  // reaches the caller of the script.
  EXPECT_NE(Text(missing.error()).find("unable to read template path nope.js: missing"), std::string::npos)
      << Text(missing.error());
  // A module that fails is not cached: it is loaded again next time.
  int before = loads;
  EXPECT_FALSE(rt.Run(Background(), "main.js", "require('./bad.js')"));
  EXPECT_FALSE(rt.Run(Background(), "main.js", "require('./bad.js')"));
  // One load for each attempt; a cached failure or a half-filled cached module would leave the
  // count at one more.
  EXPECT_EQ(loads, before + 2);
}

TEST(RuntimeTest, RequireFromAScriptAtTheRootStaysAtTheRoot) {
  std::vector<std::string> asked;
  RuntimeOptions o;
  o.loader = [&](const std::string& path) -> Result<std::string> {
    asked.push_back(path);
    return std::string("exports.v = 1;");
  };
  Runtime rt(std::move(o));
  auto r = rt.Run(Background(), "/main.js", "require('./a.js').v + require('../b.js').v");
  ASSERT_TRUE(r) << Text(r.error());
  // The leading slash is kept, and .. at the root has nowhere to go, so ../b.js from /main.js is
  // /b.js. Comparing the whole vector also fixes the order and rules out extra loads.
  EXPECT_EQ(asked, (std::vector<std::string>{"/a.js", "/b.js"}));
}

TEST(RuntimeTest, ConsoleAndRandomGoToTheHost) {
  std::vector<std::pair<ConsoleLevel, std::vector<HostValue>>> lines;
  RuntimeOptions o;
  // Values arrive already converted to host values, in argument order. As lines is captured by
  // reference, it is declared before the runtime that holds the callback.
  o.console = [&](ConsoleLevel level, const std::vector<HostValue>& values) { lines.emplace_back(level, values); };
  double next = 0.25;
  o.random = [&] { return next; };
  Runtime rt(std::move(o));
  ASSERT_TRUE(Eval(rt, "console.log('a', 1); console.warn({k: [2]}); console.error(); var c = {}; c.c = c; console.info(c)"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].first, ConsoleLevel::Log);
  EXPECT_EQ(lines[0].second, (std::vector<HostValue>{"a", 1}));
  EXPECT_EQ(lines[1].first, ConsoleLevel::Warn);
  EXPECT_EQ(lines[1].second, (std::vector<HostValue>{HostValue(Map{{"k", List{2}}})}));
  EXPECT_EQ(lines[2].first, ConsoleLevel::Error);
  // A call without arguments still reaches the host, with an empty list, and is not dropped.
  EXPECT_TRUE(lines[2].second.empty());
  EXPECT_EQ(lines[3].second, (std::vector<HostValue>{"[object Object]"}));  // a cycle falls back to text
  EXPECT_EQ(*Eval(rt, "Math.random()"), HostValue(0.25));
  // Globals offer no file, process or network access.
  EXPECT_EQ(*Eval(rt, "typeof process + typeof fetch + typeof os + typeof read"), HostValue("undefinedundefinedundefinedundefined"));
}

// ---------------------------------------------------------------------------------------------
// Budgets.

TEST(RuntimeTest, StopsScriptsWithinTheirBudget) {
  Runtime rt;
  ASSERT_FALSE(rt.SetGlobalFunction("host", [](CallContext& c) -> Result<HostValue> {
    // A host callback that waits on the run's context gives up when it ends.
    c.context().WaitFor(5s);
    return HostValue();
  }));
  // The cases cover different places where a stop could get lost: a finally whose continue would
  // discard an ordinary exception, a regular expression that backtracks exponentially because the
  // 40 letters have no b after them, and a host function that is waiting in C++ when the time runs
  // out.
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"loop", "for (;;) {}"},
      {"catching loop", "for (;;) { try { while (true) {} } catch (e) {} finally { continue; } }"},
      {"regexp", "/(a+)+b/.test('a'.repeat(40))"},
      {"host callback", "host(); for (;;) {}"},
  };
  for (const auto& c : cases) {
    // Every case gets a fresh context, since an expired one would stop the next script at once.
    auto [ctx, cancel] = WithTimeout(Background(), 100ms);
    auto start = Clock::now();
    auto r = rt.Run(ctx, "budget.js", c.script);
    auto took = Clock::now() - start;
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(Is(r.error(), ErrInterrupted)) << c.name << ": " << Text(r.error());
    // The stop carries both errors, so a caller can ask whether the script was interrupted and
    // also why.
    EXPECT_TRUE(Is(r.error(), ErrDeadlineExceeded)) << c.name << ": " << Text(r.error());
    EXPECT_LT(took, support::testing::Scaled(100ms + 150ms)) << c.name;  // the stop comes within milliseconds (slack for a busy machine)
    cancel();
  }
  // The runtime stays usable.
  EXPECT_EQ(*Eval(rt, "1 + 1"), HostValue(2));
}

TEST(RuntimeTest, InterruptFromAnotherThreadUntilCleared) {
  Runtime rt;
  // The delay lets the loop start first, but the test does not depend on it: an interrupt that
  // arrives early stays pending and stops the run anyway.
  std::thread t([&] {
    std::this_thread::sleep_for(30ms);
    rt.Interrupt("rule timed out");
  });
  auto r = Eval(rt, "try { for (;;) {} } catch (e) { 'caught' }");
  // Joined before the assertions, because a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  t.join();
  ASSERT_FALSE(r);
  // The script's catch would have given the value 'caught'. An error here shows that an interrupt
  // passes through script handlers.
  EXPECT_EQ(Text(r.error()), "script interrupted: rule timed out");
  // Pending until withdrawn.
  EXPECT_EQ(Text(Eval(rt, "1").error()), "script interrupted: rule timed out");
  // Without this, later runs on the runtime would fail like the one above, even a script as small
  // as 1.
  rt.ClearInterrupt();
  EXPECT_EQ(*Eval(rt, "1"), HostValue(1));
  // A cancelled context names its cause.
  auto [ctx, cancel] = WithCancel(Background());
  std::thread c([&] {
    std::this_thread::sleep_for(20ms);
    cancel(New("user pressed stop"));
  });
  auto cr = rt.Run(ctx, "c.js", "for (;;) {}");
  c.join();
  EXPECT_EQ(Text(cr.error()), "script interrupted: user pressed stop");
}

TEST(RuntimeTest, NestedRunsCarryTheirOwnDeadline) {
  Runtime rt;
  std::string inner_error;
  ASSERT_FALSE(rt.SetGlobalFunction("withTimeout", [&](CallContext& c) -> Result<HostValue> {
    HostValue fn = c.Argument(0);
    // Derived from the calling run's context, so the inner limit can shorten the time that the
    // outer run has left but never extend it.
    auto [ctx, cancel] = WithTimeout(c.context(), std::chrono::milliseconds(c.Argument(1).AsInt()));
    // Puts the nested call under ctx while the outer script is suspended in this host function;
    // the outer run keeps its own context.
    auto r = c.runtime().WithTimeout(ctx, [&]() -> Result<HostValue> {
      return c.runtime().Call(ctx, *fn.AsFunction(), {});
    });
    cancel();
    if (!r) {
      inner_error = Text(r.error());
      // A new error and not a wrapped one: the outer script gets an ordinary exception it can
      // catch, and e.message is exactly this text.
      if (Is(r.error(), ErrDeadlineExceeded)) return std::unexpected(New("withTimeout timed out for job a b"));
      return HostValue();
    }
    return HostValue();
  }));
  auto r = Eval(rt, "let after = 0; try { withTimeout(() => { for (;;) {} }, 30) } catch (e) { after = e.message } after");
  ASSERT_TRUE(r) << Text(r.error());
  EXPECT_EQ(*r, HostValue("withTimeout timed out for job a b"));
  // The inner failure is worded as an interruption with the context's cause, before the host
  // function turns it into its own message.
  EXPECT_EQ(inner_error, "script interrupted: context deadline exceeded");
  // The outer run continues normally after the inner one was stopped.
  EXPECT_EQ(*Eval(rt, "withTimeout(() => 1, 1000); 'done'"), HostValue("done"));
}

TEST(RuntimeTest, MemoryAndRecursionFailuresLeaveTheRuntimeUsable) {
  RuntimeOptions o;
  o.max_heap_bytes = 8u << 20;
  Runtime rt(std::move(o));
  // The + 1 keeps the call out of tail position, so every level needs its own stack frame.
  auto rec = Eval(rt, "function r() { return r() + 1 } r()");
  ASSERT_FALSE(rec);
  EXPECT_NE(Text(rec.error()).find("too much recursion"), std::string::npos) << Text(rec.error());
  auto heap = Eval(rt, "var keep = []; for (;;) keep.push({a: keep.length, b: [1, 2, 3]})");
  ASSERT_FALSE(heap);
  EXPECT_NE(Text(heap.error()).find("out of memory"), std::string::npos) << Text(heap.error());
  // keep is a global and would hold the filled heap alive; dropping it lets the collector free the
  // memory for the steps that follow.
  ASSERT_TRUE(Eval(rt, "keep = null; 0"));

  // Memory outside the collected heap: stopped by the resident-size ceiling.
  std::size_t old = ResidentLimit();
  SetResidentLimit(std::size_t{768} << 20);
  auto start = Clock::now();
  // Adds 1 MiB per turn. fill(1) writes to the pages, so they count toward the resident size and
  // are not merely reserved.
  auto typed = Eval(rt, "var arrays = []; for (;;) arrays.push(new Uint8Array(1 << 20).fill(1))");
  // Restored before the first ASSERT: the limit is not part of this runtime, and an early return
  // would leave it lowered for the tests that follow.
  SetResidentLimit(old);
  ASSERT_FALSE(typed);
  EXPECT_TRUE(Is(typed.error(), ErrMemoryBudget)) << Text(typed.error());
  // The error names the limit it met, and the size the process had reached.
  EXPECT_NE(Text(typed.error()).find("above the limit of 768 MB"), std::string::npos) << Text(typed.error());
  EXPECT_NE(Text(typed.error()).find("the process held "), std::string::npos) << Text(typed.error());
  EXPECT_LT(Clock::now() - start, support::testing::Scaled(10s));
  ASSERT_TRUE(Eval(rt, "arrays = null; 0"));
  EXPECT_EQ(*Eval(rt, "'still ' + 'here'"), HostValue("still here"));
}

// The memory cap counts what lives beside the collected heap: typed arrays, WebAssembly
// memories and string contents stop the run at the cap, long before the process-wide ceiling,
// and the runtime goes on afterwards.
TEST(RuntimeTest, TheMemoryCapHoldsForEveryKindOfAllocation) {
  RuntimeOptions o;
  o.max_heap_bytes = 64u << 20;
  o.max_memory_bytes = 64u << 20;
  Runtime rt(std::move(o));
  // Both array scripts use 8-byte elements: 1 << 17 of them make 1 MiB per turn, while 1 << 27 ask
  // for 1 GiB at once and are then touched every 512 elements, that is every 4096 bytes. Growing
  // by 16 WebAssembly pages of 64 KiB adds 1 MiB; it detaches the old buffer, so the script reads
  // keep.buffer anew. Appending i makes the strings differ.
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"typed arrays", "var keep = []; for (;;) keep.push(new Float64Array(1 << 17).fill(1.5))"},
      {"one large typed array", "var keep = [new Float64Array(1 << 27)]; for (let i = 0;; i += 512) keep[0][i % keep[0].length] = i"},
      {"WebAssembly memory", "var keep = new WebAssembly.Memory({initial: 1}); for (;;) { keep.grow(16); new Uint8Array(keep.buffer).fill(7) }"},
      {"strings", "var keep = []; for (let i = 0;; i++) keep.push('x'.repeat(1 << 16) + i)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    auto r = Eval(rt, c.script);
    ASSERT_FALSE(r);
    // The engine's own heap limit may come first for what lives on its heap.
    EXPECT_TRUE(Is(r.error(), ErrMemoryBudget) || Text(r.error()).find("out of memory") != std::string::npos)
        << Text(r.error());
    EXPECT_LT(Clock::now() - start, support::testing::Scaled(10s));
    // Releases what this case allocated, so the next one starts with room under the cap. The
    // scripts can declare keep again because var, unlike let, allows it.
    ASSERT_TRUE(Eval(rt, "keep = null; 0"));
    EXPECT_EQ(*Eval(rt, "'still ' + 'here'"), HostValue("still here"));
  }
}

// The engine's tokenizer never returns from a numeric separator followed by a code point beyond
// ASCII, and nothing interrupts a compilation: such text is made harmless before the engine reads
// it, and means what it meant everywhere else.
TEST(RuntimeTest, CompilationEndsWithinTheDeadline) {
  Runtime rt;
  // Covers decimal, hex, fraction, exponent and binary literals, followed by code points of two,
  // three and four UTF-8 bytes.
  for (const char* source : {"3_\xD4\xB3", "0x3_\xD4\xB3", ".5_\xD4\xB3", "1e5_\xE2\x85\xAB", "1_\xF0\x9F\x98\x80", "0b1_\xD4\xB3 + 1"}) {
    SCOPED_TRACE(source);
    auto [ctx, cancel] = WithTimeout(Background(), 200ms);
    const auto start = Clock::now();
    auto r = rt.Run(ctx, "fuzz.js", source);
    cancel();
    ASSERT_FALSE(r);
    // It must be a syntax error and not an interruption, which shows that compilation ended by
    // itself and not through the deadline.
    EXPECT_NE(Text(r.error()).find("SyntaxError"), std::string::npos) << Text(r.error());
    EXPECT_LT(Clock::now() - start, support::testing::Scaled(2s));
  }
  // Here and in the next lines the same characters stand in strings, a template, an identifier,
  // regular expressions and a comment, where they are legal and must keep their meaning. x1_ is
  // part of a name, so its digit does not start a number.
  EXPECT_EQ(*Eval(rt, "'3_\xD4\xB3' + `1_\xF0\x9F\x98\x80`"), HostValue("3_\xD4\xB3" "1_\xF0\x9F\x98\x80"));
  EXPECT_EQ(*Eval(rt, "var x1_\xD4\xB3 = 4; x1_\xD4\xB3 + 1"), HostValue(5));
  EXPECT_EQ(*Eval(rt, "/^1_\xD4\xB3$/.test('1_\xD4\xB3') && /1_\xF0\x9F\x98\x80/u.test('1_\xF0\x9F\x98\x80')"), HostValue(true));
  EXPECT_EQ(*Eval(rt, "1 // 3_\xD4\xB3"), HostValue(1));
  // Compiling ahead takes no context, so no deadline could end it; this path needs the same
  // treatment of the text as Run.
  auto compiled = CompiledScript::Compile("c.js", "3_\xD4\xB3");
  EXPECT_FALSE(compiled);
}

// ---------------------------------------------------------------------------------------------
// Threads.

TEST(RuntimeTest, EightRuntimesOnEightThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([i, &good] {
      Runtime rt;
      // The divisor runs from 2 to 9, so the runtimes work out different sums and mixed-up state
      // would show. For i = 0 the sum of k % 2 over 20000 values is 10000.
      std::string src = "let s = 0; for (let k = 0; k < 20000; k++) s += k % " + std::to_string(i + 2) + "; s";
      auto r = rt.Run(Background(), "t.js", src);
      long long want = 0;
      for (int k = 0; k < 20000; ++k) want += k % (i + 2);
      // Successes are counted atomically and checked once after the joins, so a single assertion
      // on the main thread covers the eight threads.
      if (r && *r == HostValue(want)) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

TEST(RuntimeTest, RuntimesAreHandedBetweenThreads) {
  auto rt = std::make_unique<Runtime>();
  ASSERT_TRUE(Eval(*rt, "var n = 0"));
  std::vector<std::thread> threads;
  // The four threads share one runtime with no lock here, so the runtime itself has to take their
  // runs one at a time. 4 threads of 50 increments must give exactly 200; a lost update would give
  // less.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) ASSERT_TRUE(Eval(*rt, "n++"));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*Eval(*rt, "n"), HostValue(200));
  // Made on one thread, used and dropped on another.
  std::thread([r = std::move(rt)]() mutable {
    EXPECT_EQ(*Eval(*r, "n"), HostValue(200));
    // Destroys the runtime inside this thread, which is not the one that created it.
    r.reset();
  }).join();
}

TEST(RuntimeTest, WaitingOnARuntimeThatWaitsOnTheCallerIsAnError) {
  Runtime a, b;
  ASSERT_FALSE(b.SetGlobalFunction("callA", [&](CallContext&) -> Result<HostValue> {
    auto r = a.Run(Background(), "a.js", "1");
    // Hands the error on unwrapped, so that it crosses two runtimes and the check at the end can
    // still find ErrDeadlock in the chain.
    if (!r) return std::unexpected(r.error());
    return *r;
  }));
  ASSERT_FALSE(a.SetGlobalFunction("callB", [&](CallContext&) -> Result<HostValue> {
    auto r = b.Run(Background(), "b.js", "callA()");
    if (!r) return std::unexpected(r.error());
    return *r;
  }));
  // The run in a calls into b, whose script calls back into a while a is still waiting for b.
  // Neither could go on, so the second run on a must be refused and not left to hang.
  auto r = a.Run(Background(), "main.js", "callB()");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrDeadlock)) << Text(r.error());
  // Nested runs on the runtime's own thread are fine.
  ASSERT_FALSE(a.SetGlobalFunction("self", [&](CallContext& c) -> Result<HostValue> {
    return c.runtime().Run(c.context(), "n.js", "40 + 2");
  }));
  EXPECT_EQ(*a.Run(Background(), "main.js", "self()"), HostValue(42));
}

// ---------------------------------------------------------------------------------------------
// Host objects.

TEST(RuntimeTest, HostObjectsAreLiveAndKeepTheirIdentity) {
  // Attached to the type and not to a runtime, so both runtimes made in the loop below see it.
  RegisterHostMethods(reflect::TypeOf<jsfixture::Pet>(),
                      {{"Describe", [](reflect::AnyRef self, CallContext& c) -> Result<HostValue> {
                          auto* pet = self.As<jsfixture::Pet>();
                          return HostValue(pet->Name + " " + c.Argument(0).ToString());
                        }}});
  auto owner = std::make_shared<jsfixture::Owner>();
  owner->Title = "t";
  owner->Best.Name = "rex";
  owner->Pets.push_back({"a", 1, std::nullopt});
  // Runs the same steps with names as declared and with a lowered first letter. Methods follow the
  // setting too, and the other spelling of a field reads as undefined.
  for (bool lower : {false, true}) {
    RuntimeOptions o;
    o.lower_first_names = lower;
    Runtime rt(std::move(o));
    // The reference points at the Owner, and the shared pointer passed with it keeps that Owner
    // alive for as long as the script side holds the object.
    ASSERT_FALSE(rt.SetGlobal("owner", HostObject::Shared(reflect::AnyRef::Of(*owner), owner)));
    const char* script = lower ? "owner.best.age = 7; owner.best.tag = 'x'; owner.title += '!';"
                                 "[owner.best === owner.best, owner.best.describe('ok'), owner.pets[0].name,"
                                 " owner.Title === undefined]"
                               : "owner.Best.Age = 7; owner.Best.Tag = 'x'; owner.Title += '!';"
                                 "[owner.Best === owner.Best, owner.Best.Describe('ok'), owner.Pets[0].Name,"
                                 " owner.title === undefined]";
    auto r = Eval(rt, script);
    ASSERT_TRUE(r) << Text(r.error());
    EXPECT_EQ(*r, HostValue(List{true, "rex ok", "a", true}));
    // The script wrote to the C++ object itself, not to a copy, and a plain string was accepted
    // for the optional field.
    EXPECT_EQ(owner->Best.Age, 7);
    EXPECT_EQ(owner->Best.Tag, std::optional<std::string>("x"));
    // Back on the host side the object is what it wraps.
    auto back = Eval(rt, lower ? "owner.best" : "owner.Best");
    ASSERT_TRUE(back);
    ASSERT_NE(back->AsObject(), nullptr);
    // Reading a nested record gives a reference into the Owner, so the address is that of Best
    // inside it.
    EXPECT_EQ(back->AsObject()->ref.Address(), &owner->Best);
    // Assigning to a typed field does not coerce as JavaScript would: the text 'old' is an error
    // and not NaN or 0.
    auto bad = Eval(rt, lower ? "owner.best.age = 'old'" : "owner.Best.Age = 'old'");
    ASSERT_FALSE(bad);
    EXPECT_NE(Text(bad.error()).find("cannot assign a string to a field of type int"), std::string::npos)
        << Text(bad.error());
    // The script appended "!" to the shared Owner, so the title is put back before the next pass.
    owner->Title = "t";
  }
}

TEST(RuntimeTest, HostCodeCallsRegisteredMethods) {
  RegisterHostMethods(reflect::TypeOf<jsfixture::Owner>(),
                      {{"Greet", [](reflect::AnyRef self, CallContext& c) -> Result<HostValue> {
                          auto* owner = self.As<jsfixture::Owner>();
                          // Kept in a local because AsObject gives a pointer, and the value it was
                          // taken from has to live as long as me is used.
                          const HostValue self_value = c.This();
                          const HostObject* me = self_value.AsObject();
                          return HostValue(owner->Title + " " + c.Argument(0).ToString() + " " +
                                           std::to_string(c.NumArguments()) + " " +
                                           (me && me->ref.Address() == owner ? "self" : "other") +
                                           (c.FromHost() && c.Stack().empty() ? " host" : ""));
                        }}});
  auto methods = HostMethodsOf(reflect::TypeOf<jsfixture::Owner>());
  ASSERT_NE(methods, nullptr);
  // Expects Greet alone, so registering another method on Owner elsewhere in this program could
  // break the check.
  ASSERT_EQ(methods->size(), 1u);
  jsfixture::Owner owner;
  owner.Title = "dr";
  const HostValue args[] = {HostValue("who"), HostValue(2.5)};
  // Supplies by hand what a script call would bring: arguments, receiver and context. No Runtime
  // is involved, and the null owner means that the local Owner must outlive the call.
  CallContext::HostCall call{args, HostObject::Shared(reflect::AnyRef::Of(owner), nullptr), Background()};
  CallContext c(call);
  auto r = (*methods)[0].call(reflect::AnyRef::Of(owner), c);
  ASSERT_TRUE(r);
  // The parts are the title "dr", the argument "who", the count 2, "self" because the receiver's
  // address matches, and "host" because the call came from C++ with an empty script stack.
  EXPECT_EQ(*r, HostValue("dr who 2 self host"));
  EXPECT_EQ(c.NumberArgument(1), 2.5);
  // Text that is not a number reads as NaN, as in JavaScript, and does not raise an error.
  EXPECT_TRUE(std::isnan(c.NumberArgument(0)));
  EXPECT_TRUE(c.Argument(5).IsUndefined());
  // A type without registered methods gives a null pointer and not an empty list, so callers have
  // to test it before use.
  EXPECT_EQ(HostMethodsOf(reflect::TypeOf<int>()), nullptr);
}

TEST(RuntimeTest, ScopedHostObjectsExpire) {
  Runtime rt;
  jsfixture::Pet pet{"tmp", 3, std::nullopt};
  {
    // The int's value plays no part; its lifetime does. When the block drops this pointer the
    // object expires, although the runtime still holds a wrapper, so the wrapper cannot be keeping
    // the scope alive.
    auto scope = std::make_shared<int>(0);
    ASSERT_FALSE(rt.SetGlobal("pet", HostObject::Scoped(reflect::AnyRef::Of(pet), scope)));
    // kept is a second global for the same wrapper, so the script still has a way to reach the
    // object after the block.
    EXPECT_EQ(*Eval(rt, "var kept = pet; pet.Age"), HostValue(3));
  }
  // pet is still alive at this point, so the failure comes from the ended scope and not from the
  // C++ object being gone.
  auto r = Eval(rt, "kept.Age");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrExpired)) << Text(r.error());
  // Expiry is an ordinary exception to the script: it can be caught, and unlike an interrupt it
  // does not end the run.
  EXPECT_EQ(*Eval(rt, "try { kept.Name } catch (e) { e.message }"), HostValue("host object is no longer available"));
}

}  // namespace
}  // namespace support::js
