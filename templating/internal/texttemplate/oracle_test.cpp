// Differential tests: a generated table of templates rendered by this package and by the
// reference renderer (a small program over the Go distribution's text/template, built offline
// here) must give the same text, or both fail at the same place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "templating/internal/texttemplate/oracle.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace tt = templating::texttemplate;

namespace {

const char* const kData = R"({
  "a": 1, "b": 2.5, "s": "hello", "e": "", "t": true, "f": false, "n": null,
  "l": [1, "two", 3.5, null, [4, 5]], "m": {"x": "X", "y": 2, "z": {"k": "v"}, "n": null},
  "el": [], "em": {}, "h": "<a href='x'>&\"b\" =\u00e9\u2028</a>", "big": 1e21, "small": 0.00001,
  "neg": -3, "ls": ["b", "a", "c"], "ints": [3, 1, 2], "u": "a b&c=d/é"
})";

// A seeded generator of templates over kData's names.
class Gen {
 public:
  // The same seed gives the same engine sequence, since the standard fixes the output of
  // std::mt19937. Any added or removed draw shifts all the templates generated after it.
  explicit Gen(unsigned seed) : rng_(seed) {}

  std::string Template() {
    std::string out;
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) out += Statement(2);
    return out;
  }

 private:
  // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  template <std::size_t N>
  const char* Of(const char* const (&list)[N]) {
    return list[Pick(static_cast<int>(N))];
  }
  // Takes a braced list at the call. The returned pointer outlives the list because the callers
  // pass string literals, which last for the whole program.
  const char* Of(std::initializer_list<const char*> list) { return list.begin()[Pick(static_cast<int>(list.size()))]; }

  // A leaf that needs no parentheses as an operand. Some leaves fail on purpose: .s.x asks a
  // string for a field, so error places get compared as well as output.
  std::string Atom() {
    static const char* const kAtoms[] = {
        ".a", ".b", ".s", ".e", ".t", ".f", ".n", ".l", ".m", ".m.x", ".m.z.k", ".missing", ".m.missing",
        ".el", ".em", ".h", ".big", ".small", ".neg", "1", "2.0", "\"str\"", "true", "false", "$", "$.s",
        "0x1F", "'a'", "1e3", "-7", ".ls", ".ints", ".u", ".m.n", ".s.x", ".n.x", "`raw`", "0", "1.5e-7"};
    return Of(kAtoms);
  }

  // Operands of printf: maps are left out (printf prints a map's default text whatever the verb).
  std::string Scalar() {
    static const char* const kScalars[] = {".a", ".b", ".s", ".e", ".t", ".n", ".l", ".missing", ".big", "1", "2.0",
                                           "\"str\"", "true", "'a'", "-7", ".ints", ".ls", ".u", ".m.x"};
    return Of(kScalars);
  }

  // Gives a pipeline without its braces. Depth drops on each nested call and depth 0 yields an
  // atom, so the recursion ends.
  std::string Expr(int depth) {
    if (depth <= 0 || Pick(3) == 0) return Atom();
    // Both operands are drawn before the case is chosen, so the cases that ignore them still use
    // up random numbers.
    std::string x = Arg(depth - 1), y = Arg(depth - 1);
    switch (Pick(20)) {
      case 0: return "len " + x;
      // The index runs from -1 to 4 while .l has elements 0 to 4, so -1 exercises the range error.
      case 1: return "index .l " + std::to_string(Pick(6) - 1);
      // "q" is a key the map lacks, and 1 is a key of the wrong type.
      case 2: return "index .m " + std::string(Of({"\"x\"", "\"y\"", "\"q\"", "1"}));
      case 3: return "slice .s " + std::to_string(Pick(3)) + " " + std::to_string(2 + Pick(4));
      case 4: return "print " + x + " " + y;
      case 5: return "printf " + std::string(Of({"\"%v-%v\"", "\"%d|%s\"", "\"%q %x\"", "\"%T/%T\"", "\"%.2v|%-4v|%5.1f\""})) + " " + Scalar() + " " + Scalar();
      case 6: return "println " + x;
      case 7: return std::string(Of({"html ", "js ", "urlquery "})) + x;
      case 8: return "not " + x;
      case 9: return "and " + x + " " + y;
      case 10: return "or " + x + " " + y;
      case 11:
      case 12: return std::string(Of({"eq ", "ne ", "lt ", "le ", "gt ", "ge "})) + x + " " + y;
      // The piped value becomes the last argument of printf, after the format.
      case 13: return x + " | printf \"%v!\"";
      case 14: return "(" + Expr(depth - 1) + ")";
      case 15: return "eq " + x + " " + y + " " + Arg(0);
      case 16: return "index " + x + " " + Arg(0);
      case 17: return x + " | len";
      // The start is 0 to 2 and the end 1 to 5, so "slice .l 2 1" can occur, where the start lies
      // past the end.
      case 18: return "slice .l " + std::to_string(Pick(3)) + " " + std::to_string(1 + Pick(5));
      default: return "print " + x;
    }
  }
  // A nested call is wrapped in parentheses to stay one operand; without them its words would
  // become further arguments of the outer function.
  std::string Arg(int depth) {
    if (depth > 0 && Pick(3) == 0) return "(" + Expr(depth) + ")";
    return Atom();
  }

  // Gives one piece of template. Bodies are built with a smaller depth, and at depth 0 only plain
  // text or a single action comes out, which bounds the nesting.
  std::string Statement(int depth) {
    static const char* const kText[] = {"x", " ", "\n", "ab ", " - ", "\t|"};
    if (depth <= 0) return Pick(2) ? std::string(Of(kText)) : "{{" + Expr(1) + "}}";
    std::string x = Expr(1);
    switch (Pick(14)) {
      case 0: return Of(kText);
      case 1: return "{{" + Expr(2) + "}}";
      case 2: return "{{if " + x + "}}" + Statement(depth - 1) + "{{else}}" + Statement(depth - 1) + "{{end}}";
      case 3: return "{{if " + x + "}}A{{else if " + Expr(1) + "}}B{{else}}C{{end}}";
      case 4: return "{{range " + x + "}}[" + Statement(depth - 1) + "]{{else}}E{{end}}";
      case 5: return "{{range $i, $e := " + x + "}}{{$i}}={{$e}};{{end}}";
      case 6: return "{{with " + x + "}}(" + Statement(depth - 1) + "){{else}}W{{end}}";
      case 7: return "{{$v := " + x + "}}<{{$v}}>{{$v = " + Atom() + "}}<{{$v}}>";
      // The trim markers remove the spaces and newlines on both sides, so only the value should
      // remain.
      case 8: return " \n {{- " + x + " -}} \n ";
      case 9: return "{{/* note */}}" + Statement(depth - 1) + "{{- /* trim */ -}}  ";
      // Go accepts definitions at the top level only, so when this case lands inside an if, range
      // or with body, the expected result is a parse error.
      case 10: return "{{define \"d\"}}D{{.}}{{end}}{{template \"d\" " + x + "}}";
      case 11: return "{{block \"b\" " + x + "}}B[{{.}}]{{end}}";
      case 12:
        // The elements of .ints are floats, and eq rejects a float against an integer, hence 1.0
        // and 2.0. For 3, 1, 2 the loop prints 3, skips 1 and stops at 2.
        return "{{range $e := .ints}}{{if eq $e 1.0}}{{continue}}{{end}}{{if eq $e 2.0}}{{break}}{{end}}{{$e}}{{end}}";
      default: return "{{" + x + "}}\n" + Statement(depth - 1);
    }
  }

  std::mt19937 rng_;
};

// Hand-written cases for errors and corners that random generation rarely reaches.
const char* const kFixed[] = {
    "{{", "{{.a", "{{.a}", "{{end}}", "{{else}}", "{{if .a}}", "{{range .l}}{{end", "{{.a | 1}}", "{{$x}}",
    "{{nosuch 1}}", "{{break}}", "{{define \"x\"}}{{end}}{{template \"y\"}}", "{{template .a}}", "{{(1).x}}",
    "{{.a.b.c}}", "{{nil}}", "{{1 2}}", "{{.s 1}}", "{{index .l 10}}", "{{index 1 1}}", "{{len 3}}",
    "{{printf 1}}", "{{call .a}}", "{{lt 1 \"a\"}}", "{{eq .l .l}}", "{{slice .s 3 1}}", "{{\"unterminated}}",
    "{{'ab'}}", "{{0x}}", "{{1__0}}", "{{@}}", "{{.a -}}x\n\n{{- .b}}", "a\n{{/* c */}}\nb", "{{/* c */ .a}}",
    "line1\nline2 {{.a.b}}\n{{.s.x}}", "{{range $i, $e, $f := .l}}{{end}}", "{{with $x := .m}}{{$x.x}}{{end}}{{$x}}",
    "{{if}}{{end}}", "{{range .a}}{{end}}", "{{(.m).x}}", "{{$.m.z.k}}", "{{.m.z.k.q}}", "{{$x := 1}}{{$x = 2}}{{$x}}",
    "{{print}}", "{{println}}", "{{and}}", "{{not 1 2}}", "{{index .m 1}}", "{{slice .l 1 2 3}}", "{{slice .s 1 2 3}}",
    "{{printf \"%d %s\" 1}}", "{{printf \"%!\" 1}}", "{{html .l}}", "{{js .m}}", "{{.m | len}}", "{{ .a }}{{- \"x\" -}}",
    "{{-1}}", "{{- 1}}", "{{1 -}}", "{{1 }}", "x{{- -}}y", "{{range .m}}{{.}}{{end}}", "{{range $k, $v := .m}}{{$k}}{{end}}",
    "{{range .ls}}{{.}}{{end}}", "{{eq .n nil}}", "{{eq nil nil}}", "{{print nil}}", "{{if nil}}x{{end}}",
    "{{define \"a\"}}1{{end}}{{define \"a\"}}2{{end}}", "{{template \"t\"}}", "{{block \"t\" .}}{{template \"t\" .}}{{end}}",
};

// The name becomes the template's name and so part of its error texts. It must not contain a
// colon, or Place would not find the position.
struct Case {
  std::string name, text;
};

// The order is the same on each run of a build, so the case number in a failure message can be
// looked up again.
std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const char* f : kFixed) out.push_back({"fixed", f});
  Gen g(20261219);
  for (int i = 0; i < 800; ++i) out.push_back({"gen", g.Template()});
  return out;
}

// "template: NAME:LINE" or "template: NAME:LINE:COL" at the front of an error.
std::string Place(const std::string& err) {
  static const std::regex re(R"(^template: [^:]*:\d+(:\d+)?)");
  std::smatch m;
  // Only the position is kept, so the wording after it may differ: "template: gen:1:5: ..." gives
  // "template: gen:1:5". Without a position the whole message is returned and must match in full.
  return std::regex_search(err, m, re) ? m.str() : "<no place> " + err;
}

}  // namespace

// Runs every case here and through the reference renderer over kData; counts the differences
// (printing the first few).
int Compare(const std::string& oracle, const std::vector<Case>& cases) {
  nlohmann::json data = nlohmann::json::parse(kData);
  nlohmann::json input = nlohmann::json::array();
  for (const auto& c : cases) input.push_back({{"name", c.name}, {"text", c.text}, {"data", data}});
  auto ref = tt::testing::RunOracle(oracle, input.dump());
  if (!ref) {
    ADD_FAILURE() << ref.error().Message();
    // A negative result keeps a failed reference run from passing as zero differences.
    return -1;
  }
  nlohmann::json want = nlohmann::json::parse(*ref);
  // Results are paired with cases by index, so a different count would make the comparison
  // meaningless.
  if (want.size() != cases.size()) {
    ADD_FAILURE() << "the reference gave " << want.size() << " results for " << cases.size() << " cases";
    return -1;
  }
  tt::Value dot = tt::testing::FromJSON(data);
  int mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    std::string werr = want[i]["err"].get<std::string>();
    std::string wout = want[i]["out"].get<std::string>();
    // A new template for each case keeps the definitions of one text out of the next.
    auto t = tt::Template::Make(c.name);
    std::string out, err;
    if (auto perr = t->Parse(c.text)) {
      err = perr.Message();
    } else if (auto eerr = t->Execute(out, dot)) {
      err = eerr.Message();
    }
    // When the reference succeeds, the output must be identical. When it fails, only the error's
    // place counts, and text written before the failure is not compared.
    bool ok = werr.empty() ? err.empty() && out == wout : !err.empty() && Place(err) == Place(werr);
    // The counter moves only on a mismatch, through the short circuit. Past 40 the messages stop
    // but counting goes on.
    if (!ok && ++mismatches <= 40) {
      ADD_FAILURE() << "case " << i << ": " << support::Quote(c.text) << "\n  want out=" << support::Quote(wout)
                    << " err=" << werr << "\n  got  out=" << support::Quote(out) << " err=" << err;
    }
  }
  return mismatches;
}

TEST(TextTemplateOracle, GeneratedTableMatchesReference) {
  auto oracle = tt::testing::BuildOracle();
  if (!oracle) GTEST_SKIP() << oracle.error().Message();
  EXPECT_EQ(Compare(*oracle, Cases()), 0);
}

// The template texts of the Go distribution's own parser and executor tests, run over kData
// (their own data types are Go's; what matters here is that both sides agree on every text).
TEST(TextTemplateOracle, DistributionTestTextsMatchReference) {
  auto oracle = tt::testing::BuildOracle();
  if (!oracle) GTEST_SKIP() << oracle.error().Message();
  auto root = support::process::Run({.Program = "go", .Args = {"env", "GOROOT"}});
  if (!root) GTEST_SKIP() << root.error().Message();
  // Drops the newline that ends the command's output, since the paths below are appended directly.
  std::string goroot = root->Stdout.substr(0, root->Stdout.find('\n'));
  std::vector<Case> cases;
  const std::pair<const char*, const char*> tables[] = {{"/src/text/template/parse/parse_test.go", "parseTests"},
                                                        {"/src/text/template/exec_test.go", "execTests"}};
  for (const auto& [file, var] : tables) {
    // Skipping leaves the whole test, so one absent file means that neither table is compared.
    if (!std::filesystem::exists(goroot + file)) GTEST_SKIP() << goroot + file << " not found";
    auto texts = support::process::Run({.Program = *oracle, .Args = {"-extract", goroot + file, var}});
    ASSERT_TRUE(texts) << texts.error().Message();
    for (const auto& t : nlohmann::json::parse(texts->Stdout)) {
      // Complex numbers (imaginary literals) are outside the language here.
      static const std::regex imaginary(R"([0-9.]i\b)");
      std::string text = t.get<std::string>();
      // A digit or dot followed by a final i marks an imaginary literal: "1+2i" is dropped, while
      // "3in" would stay.
      if (!std::regex_search(text, imaginary)) cases.push_back({var, text});
    }
  }
  // Stops the test if extraction yields too few texts, which could otherwise pass with little
  // compared.
  ASSERT_GT(cases.size(), 300u);
  EXPECT_EQ(Compare(*oracle, cases), 0);
}
