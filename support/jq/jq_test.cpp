/*
 * Drives the jq parser and compiler with short programs and compares the text they return:
 * canonical form, instruction listing or error message. Helpers turn a failure into a prefixed
 * string, so tables can compare results and errors alike. The last test takes its programs from
 * jq's installed manual page and runs the original and printed text through the jq command, so it
 * needs gzip, jq and that page.
 */
#include "support/jq/jq.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process/process.h"

namespace support::jq {
namespace {

std::string Canon(std::string_view text) {
  auto q = Parse(text);
  if (!q) return "ERROR: " + q.error().Message();
  return q->String();
}

TEST(JqParse, CanonicalText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {".", "."},
      {".foo.bar", ".foo.bar"},
      {".\"a b\".c", ".\"a b\".c"},
      {".[\"foo\"]", ".[\"foo\"]"},
      {".foo?", "try .foo"},
      {".a?.b", "(try .a).b"},
      {".[2:4]", ".[2:4]"},
      {".[:3]", ".[:3]"},
      {".[]?", "try .[]"},
      {"..|.a?", ".. | try .a"},
      {"1, 2 | 3", "1, 2 | 3"},
      {"(1, 2) | 3", "1, 2 | 3"},
      {"1, (2 | 3)", "1, (2 | 3)"},
      {"(. + 2) * 5", "(. + 2) * 5"},
      {"1 - (2 - 3)", "1 - (2 - 3)"},
      {"1 - 2 - 3", "1 - 2 - 3"},
      {"-1 + 2", "-1 + 2"},
      {"-(1 + 2)", "-(1 + 2)"},
      {"2 * -.a", "2 * (-.a)"},
      {".a // .b // .c", ".a // .b // .c"},
      {"(.a // .b) // .c", "(.a // .b) // .c"},
      {".a = 1 // 2", ".a = 1 // 2"},
      {".a |= . + 1", ".a |= . + 1"},
      {"{user, title: .titles[]}", "{user: .user, title: .titles[]}"},
      {"{(.user): .titles}", "{(.user): .titles}"},
      {"{$x, \"a b\", @base64 \"k\\(.)\": 1, if: 2}",
       "{x: $x, \"a b\": .\"a b\", @base64 \"k\\(.)\": 1, \"if\": 2}"},
      {"{a: 1 | . + 1}", "{a: (1 | . + 1)}"},
      {"\"a\\(.b)c\\n\\u00e9\"", "\"a\\(.b)c\\né\""},
      {"@csv", "@csv"},
      {"if . then 1 end", "if . then 1 else . end"},
      {"if . then 1 elif .a then 2 else 3 end", "if . then 1 elif .a then 2 else 3 end"},
      {"try error(\"x\") catch .", "try error(\"x\") catch ."},
      {"try (1/0) catch . + 1", "try (1 / 0) catch . + 1"},
      {"(try .a) | .b", "try .a | .b"},
      {"reduce .[] as $x (0; . + $x)", "reduce .[] as $x (0; . + $x)"},
      {"foreach .[] as [$a, {b: $c}] (0; 1; 2)", "foreach .[] as [$a, {b: $c}] (0; 1; 2)"},
      {". as [$a] ?// $a | $a", ". as [$a] ?// $a | $a"},
      {". as {$a, $b: [$c], (\"x\"): $d} | 1", ". as {$a, $b: [$c], x: $d} | 1"},
      {"label $out | 1, break $out", "label $out | 1, break $out"},
      {"def f(g; $x): g + $x; f(.; 1)", "def f(g; $x): g + $x; f(.; 1)"},
      {"1 + def f: 2; f", "1 + (def f: 2; f)"},
      {"[.[] | . * 2]", "[.[] | . * 2]"},
      {"$__loc__", "$__loc__"},
      {"1 |\n$__loc__", "1 | {file: \"<stdin>\", line: 2}"},
      {"1e1000", "1.7976931348623157e+308"},
      {".5 + 10", "0.5 + 10"},
      {"# comment\n.a # more\n| .b", ".a | .b"},
      {"(1).a", "(1).a"},
      {".a as $x | $x | .b", ".a as $x | $x | .b"},
      {"true and (false or null)", "true and (false or null)"},
      {"not", "not"},
      {"path(..)", "path(..)"},
      {"a::b", "a::b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Canon(c.in), c.out) << c.in;
    // Printing must settle at once: ".foo?" gives "try .foo", which must give itself.
    EXPECT_EQ(Canon(Canon(c.in)), Canon(c.in)) << c.in;
  }
}

TEST(JqParse, Errors) {
  struct Case {
    // A std::string, because two programs are built at run time: 300 nested brackets, above
    // kMaxNesting (256), and blanks one byte over kMaxProgramBytes.
    std::string in;
    const char* contains;
  };
  const Case cases[] = {
      {"import \"a\" as a; .", "'import' is not supported"},
      {"include \"a\"; .", "'include' is not supported"},
      {"\"abc", "unterminated string"},
      {".a |", "unexpected end of program"},
      {"1 < 2 < 3", "do not chain"},
      {"{1: 2}", "object keys must be strings"},
      {"\"\\q\"", "invalid escape"},
      {"(.a", "expected ')'"},
      {". as 1 | .", "expected a pattern"},
      {"if . then 1", "expected 'end'"},
      {std::string(300, '[') + std::string(300, ']'), "nested too deeply"},
      {std::string(kMaxProgramBytes + 1, ' '), "jq program too long"},
      {"1 +\n  ]", "line 2, column 3"},
  };
  for (const auto& c : cases) {
    auto q = Parse(c.in);
    // Stops on a successful parse, since the next check reads error(). The 40-character cut keeps
    // the megabyte program out of the output.
    ASSERT_FALSE(q) << c.in.substr(0, 40);
    EXPECT_NE(q.error().Message().find(c.contains), std::string::npos)
        << c.in.substr(0, 40) << " -> " << q.error().Message();
  }
}

// A program the parser accepts prints as one it accepts again, with the same text, up to the
// depth bound: chains of negations and of "try" near the bound among them (a program whose
// canonical text would nest too deeply is refused itself).
TEST(JqParse, WhatParsesPrintsBackAtEveryDepth) {
  std::vector<std::string> programs;
  for (int n : {1, 2, 43, 100, kMaxNesting / 2, kMaxNesting - 3, kMaxNesting}) {
    programs.push_back(std::string(static_cast<std::size_t>(n), '-') + "1");
    programs.push_back(std::string(static_cast<std::size_t>(n), '-') + ".a");
    programs.push_back("1 - " + std::string(static_cast<std::size_t>(n), '-') + "(.a | .b)");
    // Written out as "try (try (...))": deeper than the text it came from.
    std::string tries;
    for (int i = 0; i < n; ++i) tries += "try ";
    programs.push_back(tries + ".");
  }
  int parsed = 0;
  for (const std::string& p : programs) {
    auto q = Parse(p);
    // A refusal is allowed here; the count after the loop keeps the test from passing when too
    // many programs are refused.
    if (!q) continue;
    ++parsed;
    const std::string canonical = q->String();
    auto again = Parse(canonical);
    ASSERT_TRUE(again) << p.size() << " bytes: " << again.error().Message();
    EXPECT_EQ(again->String(), canonical);
  }
  // Seven depths with four programs each make 28; twelve is what depths 1, 2 and 43 contribute
  // together.
  EXPECT_GE(parsed, 12);
}

// The prefix tells which stage refused the program, so an expected "COMPILE: ..." also proves that
// parsing succeeded. An empty string is a valid listing, as for ".".
std::string Listing(std::string_view program, std::span<const CompileOption> opts = {}) {
  auto q = Parse(program);
  if (!q) return "PARSE: " + q.error().Message();
  auto c = Compile(*q, opts);
  if (!c) return "COMPILE: " + c.error().Message();
  return c->Listing();
}

TEST(JqCompile, Layouts) {
  struct Case {
    const char* program;
    const char* listing;
  };
  // Whole listings are compared, which pins instruction order, variable slots and jump targets. In
  // ".a // 1", a null .a makes 3 jump to 5, whose backtrack resumes at 6 with the constant; a true
  // .a reaches 4 and jumps to 7, one past the end. In the last case the jumps at 0 and 8 step over
  // the body of f (1 to 7) and the closure .a (9 and 10).
  const Case cases[] = {
      {".", ""},
      {".a[0]", "0 index \"a\"\n1 indexarray 0\n"},
      {".[1:3]", "0 indexarray {\"end\":3,\"start\":1}\n"},
      {".[]", "0 iter\n"},
      {"[1, \"x\", {\"a\": null}]", "0 const [1,\"x\",{\"a\":null}]\n"},
      {".a, .b", "0 fork 3\n1 index \"a\"\n2 jump 4\n3 index \"b\"\n"},
      {".a // 1",
       "0 forkalt 6\n1 index \"a\"\n2 dup\n3 jumpifnot 5\n4 jump 7\n5 backtrack\n6 const 1\n"},
      {"[.[] | .id]",
       "0 dup\n1 const []\n2 store [0 0]\n3 fork 8\n4 iter\n5 index \"id\"\n6 append [0 0]\n7 backtrack\n8 pop\n9 "
       "load [0 0]\n"},
      {"{a: .x, (.k): 1}",
       "0 store [0 0]\n1 push \"a\"\n2 load [0 0]\n3 index \"x\"\n4 load [0 0]\n5 index \"k\"\n6 push 1\n7 object 2\n"},
      {"if .a then 1 else 2 end",
       "0 dup\n1 index \"a\"\n2 jumpifnot 5\n3 const 1\n4 jump 6\n5 const 2\n"},
      {"has(\"a\")", "0 store [0 0]\n1 push \"a\"\n2 load [0 0]\n3 call (has, 1, has)\n"},
      {".[.k]",
       "0 store [0 0]\n1 load [0 0]\n2 index \"k\"\n3 load [0 0]\n4 push null\n5 call (_index, 2, _index)\n"},
      {".a + 1", "0 store [0 0]\n1 push 1\n2 load [0 0]\n3 index \"a\"\n4 load [0 0]\n5 call (_plus, 2, _plus)\n"},
      {"try .a catch .",
       "0 forktrybegin 4\n1 index \"a\"\n2 forktryend\n3 jump 6\n4 pop\n5 pushpc\n"},
      {". as $x | $x", "0 dup\n1 store [0 0]\n2 pop\n3 load [0 0]\n"},
      {"path(.a[])", "0 pathbegin\n1 index \"a\"\n2 iter\n3 pop\n4 pathend\n"},
      {"def f(g): g | g; f(.a)",
       "0 jump 8\n1 scope\n2 store [1 0]\n3 load [1 0]\n4 callpc\n5 load [1 0]\n6 callpc\n7 ret\n8 jump 11\n9 index \"a\"\n10 ret\n11 pushpc 9\n12 call 1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Listing(c.program), c.listing) << c.program;
  }
}

TEST(JqCompile, CallsAndClosures) {
  // A compiled function: closure arguments are pushed in order and stored last first.
  std::string l = Listing("def f(a; $b): a + $b; f(.x; 2)");
  EXPECT_NE(l.find("scope\n"), std::string::npos) << l;
  EXPECT_NE(l.find("callpc"), std::string::npos) << l;
  EXPECT_NE(l.find("pushpc"), std::string::npos) << l;
  // map comes from the library; the parameter passed on unchanged is loaded, not re-wrapped.
  l = Listing("map(.+1)");
  // An append shows that map's body was compiled in; a native call to map would appear as a call
  // line instead.
  EXPECT_NE(l.find("append"), std::string::npos) << l;
  // Library expansion can be skipped for listed names.
  auto skip = WithSkipLibraryExpansion({"test", "sub", "gsub"});
  l = Listing("test(\"a\")", std::span<const CompileOption>(&skip, 1));
  EXPECT_NE(l.find("call (test, 1, test)"), std::string::npos) << l;
  l = Listing("test(\"a\")");
  // Without the option the same program compiles the library's definition of test, which reaches
  // the native _match with three arguments.
  EXPECT_NE(l.find("call (_match, 3, _match)"), std::string::npos) << l;
  l = Listing("sub(\"a\"; \"b\"; \"g\")", std::span<const CompileOption>(&skip, 1));
  EXPECT_NE(l.find("call (sub, 3, sub)"), std::string::npos) << l;
  // error, empty and break end their path.
  EXPECT_EQ(Listing("error(\"x\")"), "0 backtrack\n");
  // The expected text is the entire listing, so nothing may be emitted before the backtrack.
  EXPECT_EQ(Listing("empty"), "0 backtrack\n");
}

TEST(JqCompile, Errors) {
  struct Case {
    const char* program;
    const char* message;
  };
  // Lookup uses name and argument count, so length/1 is missing although length exists. A
  // parameter is visible inside its function's body, not after it, so the trailing g is unknown. A
  // label is looked up like a variable named *label-out, hence the message for a stray break.
  const Case cases[] = {
      {"nosuch", "COMPILE: nosuch/0 is not defined"},
      {"length(1)", "COMPILE: length/1 is not defined"},
      {"$x", "COMPILE: $x is not defined"},
      {"break $out", "COMPILE: $*label-out is not defined"},
      {"input", "COMPILE: input is not supported: a program cannot read further inputs"},
      {"[inputs]", "COMPILE: inputs is not supported: a program cannot read further inputs"},
      {"def f(g): 1; g", "COMPILE: g/0 is not defined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Listing(c.program), c.message) << c.program;
}

TEST(JqCompile, LibraryCompiles) {
  auto q = Parse(std::string(LibraryText()) + " .");
  ASSERT_TRUE(q) << q.error().Message();
  // Every library function compiles when used.
  const Node* n = &q->Root();
  // Definitions form a chain: kids[0] of a FuncDef is the program after it, ending at the added
  // ".". The nodes belong to q, so the raw pointer stays valid throughout the loop.
  while (n->kind == NodeKind::FuncDef) {
    std::string call = n->def->name;
    if (!n->def->params.empty()) {
      call += "(";
      for (std::size_t i = 0; i < n->def->params.size(); ++i) call += i ? "; ." : ".";
      call += ")";
    }
    auto cq = Parse(call);
    ASSERT_TRUE(cq) << call;
    // This program holds nothing but the call, so the definition has to come from the embedded
    // library, not from the text parsed above.
    auto code = Compile(*cq);
    EXPECT_TRUE(code) << call << ": " << code.error().Message();
    n = n->kids[0].get();
  }
}

// Every operand of a compiled instruction has the kind its opcode takes, and every target is an
// instruction index or the end of the program.
void CheckWellFormed(const Code& code, const std::string& program) {
  auto codes = code.GetCodes();
  const auto n = static_cast<std::int64_t>(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto& ins = codes[i];
    const auto* target = std::get_if<std::int64_t>(&ins.GetValue());
    switch (ins.op()) {
      case Op::Fork:
      case Op::ForkAlt:
      case Op::ForkTryBegin:
      case Op::Jump:
      case Op::JumpIfNot:
        // ASSERT leaves this function before the next line can read a null pointer; the calling
        // test carries on.
        ASSERT_TRUE(target) << program << " at " << i;
        // n itself is allowed: ".a // 1" has instructions 0 to 6 and jumps to 7.
        EXPECT_TRUE(*target >= 0 && *target <= n) << program << " at " << i;
        break;
      // This integer is a count of pairs, not a position, so it is not checked against n.
      case Op::Object: ASSERT_TRUE(target) << program << " at " << i; break;
      case Op::Load:
      case Op::Store:
      case Op::Append:
        EXPECT_TRUE(std::holds_alternative<VariableRef>(ins.GetValue())) << program << " at " << i;
        break;
      case Op::Call:
        EXPECT_TRUE(target || std::holds_alternative<NativeCall>(ins.GetValue())) << program << " at " << i;
        break;
      default: break;
    }
  }
}

// The examples of jq's manual page: each program parses, prints a text that reads back to the
// same text, compiles, and, run by jq itself, gives the same outputs as the original program.
struct ManualExample {
  std::string program, input;
  std::vector<std::string> outputs;
};

// Undoes the manual page's roff escapes: "\." and "\-" give the bare character, "\e" a backslash,
// so "\e(.a)" becomes the interpolation "\(.a)". Anything else is copied, a backslash at the very
// end included.
std::string Unroff(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '.' || s[i + 1] == '-')) {
      out += s[++i];
    } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'e') {
      out += '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Failures use ADD_FAILURE because ASSERT macros need a function returning void; the empty result
// then also fails the caller's minimum count.
std::vector<ManualExample> ManualExamples() {
  const char* page = "/usr/share/man/man1/jq.1.gz";
  if (!std::filesystem::exists(page)) {
    ADD_FAILURE() << page << " is missing: install the jq package (scripts/install-deps)";
    return {};
  }
  auto out = process::Run(process::Command{"gzip", {"-dc", page}});
  if (!out) {
    ADD_FAILURE() << out.error().Message();
    return {};
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::string& text = out->Stdout;
  // The inclusive bound keeps text after the last newline as a line; "a\n" gives "a" and an empty
  // line, then start passes the size and the loop ends.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<ManualExample> examples;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    // In a bare "jq '" the opening quote would also pass as the closing one, so at least five
    // characters are required.
    if (l.rfind("jq '", 0) != 0 || l.size() < 5 || l.back() != '\'') continue;
    ManualExample e;
    // Drops four leading characters and the final quote: "jq '.a'" has seven characters, leaving
    // the two of ".a".
    e.program = Unroff(l.substr(4, l.size() - 5));
    e.input = Unroff(lines[i + 1]);
    for (std::size_t j = i + 2; j < lines.size() && lines[j].rfind("=>", 0) == 0; ++j)
      e.outputs.push_back(Unroff(lines[j].substr(2)));
    examples.push_back(std::move(e));
  }
  return examples;
}

// A failure to run becomes an Output whose Stdout holds the reason, so the caller has one type to
// compare.
process::Output RunJq(const std::string& program, const std::string& input) {
  process::Command cmd{"jq", {"-c", program}};
  cmd.Stdin = input;
  cmd.Timeout = std::chrono::seconds(10);
  auto out = process::Run(cmd);
  if (out) return *out;
  process::Output failed;
  failed.Stdout = "<run failed: " + out.error().Message() + ">";
  return failed;
}

TEST(JqManual, ExamplesParsePrintAndKeepTheirMeaning) {
  auto examples = ManualExamples();
  // Catches a page whose layout no longer matches the line search, which would leave few or no
  // examples to check.
  ASSERT_GE(examples.size(), 150u) << "the manual page's examples were not found";
  auto jq = process::LookPath("jq");
  ASSERT_TRUE(jq) << "jq is missing: install the jq package (scripts/install-deps)";
  auto skip = WithSkipLibraryExpansion({"gsub", "sub", "test"});
  int compared = 0;
  for (const auto& e : examples) {
    SCOPED_TRACE(e.program);
    auto q = Parse(e.program);
    ASSERT_TRUE(q) << q.error().Message();
    std::string canonical = q->String();
    auto again = Parse(canonical);
    ASSERT_TRUE(again) << canonical << ": " << again.error().Message();
    EXPECT_EQ(again->String(), canonical);
    auto code = Compile(*q);
    // The compiler refuses input and inputs, so programs containing that text need not compile.
    // This is a substring match, so input_filename is exempt too; the round trip and the jq
    // comparison still apply.
    if (e.program.find("input") == std::string::npos) {
      ASSERT_TRUE(code) << code.error().Message();
      CheckWellFormed(*code, e.program);
      auto code2 = Compile(*q, std::span<const CompileOption>(&skip, 1));
      ASSERT_TRUE(code2) << code2.error().Message();
    }
    // The two runs are compared with each other, not with the manual's listed outputs, so
    // differences between the page and the installed jq do not matter.
    auto original = RunJq(e.program, e.input);
    auto printed = RunJq(canonical, e.input);
    EXPECT_EQ(printed.Stdout, original.Stdout) << "canonical: " << canonical;
    EXPECT_EQ(printed.ExitCode, original.ExitCode) << "canonical: " << canonical << "\n" << printed.Stderr;
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(examples.size()));
}

}  // namespace
}  // namespace support::jq
