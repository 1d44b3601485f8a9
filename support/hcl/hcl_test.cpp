/*
 * Checks lexing, layout, parsing and tree editing of HCL by comparing exact strings. Tables of
 * small sources cover token boundaries, canonical spacing and the summary of the first diagnostic,
 * while the fixture files must come back byte for byte from both the lexer and the parsed tree.
 * Further cases drive the nesting limit, replace a block's labels in a parsed tree, and send
 * strings through quoting and back. The tests share nothing but the fixture files they read, so
 * their order does not matter.
 */
#include "support/hcl/hcl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace hcl = support::hcl;

namespace {

// Directory iteration has no fixed order, so the paths are sorted to make failures appear in the
// same order on each run.
std::vector<std::filesystem::path> Fixtures() {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(support::testing::SourcePath("support/hcl/testdata"))) {
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Joins the tokens' bytes with single spaces and writes a lone line feed as NL. The closing End
// token has no bytes but still gets its separator, which is why the expected strings end in a
// space.
std::string Types(const hcl::Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t.Bytes == "\n" ? std::string("NL") : t.Bytes;
  }
  return out;
}

}  // namespace

TEST(HclLex, TokensGiveBackTheSourceByteForByte) {
  auto fixtures = Fixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const auto& path : fixtures) {
    std::string src = support::fs::OS().ReadFile(path.string()).value();
    hcl::Diagnostics diags;
    EXPECT_EQ(hcl::TokensBytes(hcl::Lex(src, diags)), src) << path;
    auto parsed = hcl::Parse(src, path.filename().string());
    ASSERT_FALSE(parsed.Diags.HasErrors()) << path << ": " << parsed.Diags.Items[0].String(path.string());
    // AllTokens does not run the layout, so this shows that the parser put the tokens into the
    // tree without losing, repeating or reordering one.
    EXPECT_EQ(hcl::TokensBytes(parsed.Tree.AllTokens()), src) << path;
  }
  // Tabs between tokens come back as tabs until the layout rewrites the spacing.
  const std::string tabs = "b {\n\ta =\t1 \t# c\n}\t";
  hcl::Diagnostics diags;
  EXPECT_EQ(hcl::TokensBytes(hcl::Lex(tabs, diags)), tabs);
  // The expected trailing space stems from the tab after `}`: it lies before the End token, counts
  // as one blank there, and is written as a space once the layout has run.
  EXPECT_EQ(hcl::Format(tabs), "b {\n  a = 1 # c\n} ");
}

TEST(HclLex, TemplatesHeredocsAndCommentsAreTokensOfTheirOwn) {
  struct Case {
    std::string src, tokens;
  } cases[] = {
      {R"(a = "x${b}y")", R"(a = " x ${ b } y " )"},
      {R"(a = "${f("${b}")}")", R"(a = " ${ f ( " ${ b } " ) } " )"},
      {R"(a = "$${x} %%{y}")", R"(a = " $${x} %%{y} " )"},
      {R"(a = "%{if b}c%{endif}")", R"(a = " %{ if b } c %{ endif } " )"},
      {R"(a = "${~ b ~}")", R"(a = " ${~ b ~} " )"},
      {"a = <<EOT\nx ${b}\n  EOT\n", "a = <<EOT\n x  ${ b } NL   EOT NL "},
      {"# c\na = 1 // d\n/* e */", "# c\n a = 1 // d\n /* e */ "},
      {"a = x.y[0] == 1.5e3 && !z", "a = x . y [ 0 ] == 1.5e3 && ! z "},
      {"a-b = c-d", "a-b = c-d "},
  };
  for (const auto& c : cases) {
    hcl::Diagnostics diags;
    EXPECT_EQ(Types(hcl::Lex(c.src, diags)), c.tokens) << c.src;
    EXPECT_FALSE(diags.HasErrors()) << c.src;
  }
}

// A blank line ends an alignment group: in the second case `a` is not padded to the width of
// `bbb`, while in the first it is. Trailing comments of adjacent lines are lined up in the same
// way.
TEST(HclFormat, CanonicalLayout) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a=1\nbbb =  2\n", "a   = 1\nbbb = 2\n"},
      {"a = 1\n\nbbb = 2\n", "a = 1\n\nbbb = 2\n"},
      {"b {\nx=1\nyy = {\nz=[1,2 ,3]\n}\n}\n", "b {\n  x = 1\n  yy = {\n    z = [1, 2, 3]\n  }\n}\n"},
      {"a = 1 # c\nbbb = 22 # d\n", "a   = 1  # c\nbbb = 22 # d\n"},
      {"a = f( x , y... )\n", "a = f(x, y...)\n"},
      {"a = -1\nb = x - 1\nc = [-1, x*-2]\n", "a = -1\nb = x - 1\nc = [-1, x * -2]\n"},
      {"a = \"${ x }\"\n", "a = \"${x}\"\n"},
      {"a = x [ 0 ] . y\n", "a = x[0].y\n"},
      {"a = [for x in [y]: x]\n", "a = [for x in [y] : x]\n"},
      {"b \"l\"   {}\n", "b \"l\" {}\n"},
      {"a = !  x\n", "a = !x\n"},
      {"a = <<EOT\n  keep   this ${ x }\n    EOT\n", "a = <<EOT\n  keep   this ${x}\n    EOT\n"},
      {"a = 1   ", "a = 1   "},
  };
  for (const auto& c : cases) EXPECT_EQ(hcl::Format(c.in), c.want) << c.in;
}

// Only the first diagnostic's summary is compared. Parse returns before parsing when the lexer
// reports an error, so some of these summaries come from the lexer and the rest from the parser.
TEST(HclParse, ErrorsAreDiagnosticsWithErrorSeverity) {
  struct Case {
    std::string src, summary;
  } cases[] = {
      {"a = ", "Missing expression"},
      {"a = \"x\n", "Invalid multi-line string"},
      {"a = 1 b = 2\n", "Missing newline after argument"},
      {"a = 1\na = 2\n", "Attribute redefined"},
      {"b \"${x}\" {\n}\n", "Invalid string literal"},
      {"b { a = 1\n}\n", "Invalid single-argument block definition"},
      {"b { c {} }\n", "Invalid single-argument block definition"},
      {"b {\n", "Unclosed configuration block"},
      {"a = \"\\q\"\n", "Invalid escape sequence"},
      {"a = \"%{if x}y\"\n", "Unexpected end of template"},
      {"a = \"%{endfor}\"\n", "Unexpected \"endfor\" directive"},
      {"a = \"%{if x}%{else}%{else}%{endif}\"\n", "Unexpected \"else\" directive"},
      {"a = [1 2]\n", "Missing item separator"},
      {"a = {x = 1 y = 2}\n", "Missing attribute separator"},
      {"a = x ? y\n", "Missing false expression in conditional"},
      {"a = <<EOT\nno end\n", "Unterminated template string"},
      {"a = <<EOT\nx\nEOT", "Unterminated template string"},
      {"a = \"caf\xe9\"\n", "Invalid character encoding"},
      {"a = /* open\n", "Unterminated comment"},
      {"a = 1 ~ 2\n", "Invalid character"},
      {"a = x.0.1\n", "Invalid legacy index syntax"},
      {"1 = 2\n", "Argument or block definition required"},
      {"}\n", "Argument or block definition required"},
  };
  for (const auto& c : cases) {
    auto r = hcl::Parse(c.src, "t.tf");
    ASSERT_TRUE(r.Diags.HasErrors()) << c.src;
    EXPECT_EQ(r.Diags.Items[0].Summary, c.summary) << c.src;
    EXPECT_EQ(r.Diags.Items[0].Level, hcl::Severity::Error);
  }
  auto r = hcl::Parse("a = 1\nb = \"\\q\"\n", "t.tf");
  ASSERT_TRUE(r.Diags.HasErrors());
  EXPECT_EQ(r.Diags.Items[0].String("t.tf").substr(0, 9), "t.tf:2,6:");
}

TEST(HclParse, DeepNestingIsAnErrorNotACrash) {
  // Recursive descent this deep, without a limit, would risk running out of call stack.
  const std::size_t n = 100000;
  std::string blocks, templates = "a = ";
  for (int i = 0; i < 1000; ++i) blocks += "b {\n";
  for (int i = 0; i < 1000; ++i) templates += "\"${";
  const std::string sources[] = {
      "a = " + std::string(n, '(') + "1" + std::string(n, ')') + "\n",
      "a = " + std::string(n, '[') + std::string(n, ']') + "\n",
      "a = " + std::string(n, '-') + "1\n",
      "a = " + std::string(n, '{') + "\n",
      blocks,
      templates,
  };
  for (const auto& src : sources) {
    auto r = hcl::Parse(src, "deep.tf");
    EXPECT_TRUE(r.Diags.HasErrors()) << src.substr(0, 20);
  }
  // Nesting below the bound is fine.
  std::string ok = "a = " + std::string(100, '(') + "1" + std::string(100, ')') + "\n";
  // Each parenthesis costs two levels, one in ParseExpr and one in ParseUnary. With the body and
  // the innermost `1`, this source reaches 1 + 101 * 2 = 203, so a lower kMaxDepth fails here.
  EXPECT_FALSE(hcl::Parse(ok, "ok.tf").Diags.HasErrors());
}

TEST(HclTree, AttributesAndBlocksCarryTheirTokens) {
  auto r = hcl::Parse("# lead\nresource aws_x \"n\" /* gone */ \"m\" {\n  v = \"${x}\" # trail\n}\n", "t.tf");
  ASSERT_FALSE(r.Diags.HasErrors());
  auto& items = r.Tree.Root.Items;
  // Item 0 holds the raw tokens of the lead comment and item 1 the block. Inside the block it is
  // the same: the newline after `{` comes first, then the attribute.
  ASSERT_EQ(items.size(), 2u);
  auto& b = std::get<hcl::Block>(items[1]);
  EXPECT_EQ(b.Type, "resource");
  EXPECT_EQ(b.Labels, (std::vector<std::string>{"aws_x", "n", "m"}));
  const auto& attr = std::get<hcl::Attribute>(b.Content->Items[1]);
  EXPECT_EQ(attr.Name, "v");
  EXPECT_EQ(hcl::TokensBytes(attr.Expr), " \"${x}\"");
  EXPECT_EQ(hcl::TokensBytes(attr.Tail), " # trail\n");

  // The comment between the old labels belongs to LabelTokens, so replacing the labels drops it
  // too.
  b.SetLabels({"a\"b", "${x}\n"});
  EXPECT_EQ(r.Tree.Bytes(), "# lead\nresource \"a\\\"b\" \"$${x}\\n\" {\n  v = \"${x}\" # trail\n}\n");
}

TEST(HclQuoted, EscapesRoundTrip) {
  for (std::string text : {"plain", "q\"uote", "back\\slash", "tab\tnl\n", "${not}", "%{not}", "ctl\x01", "é ☃"}) {
    hcl::Tokens quoted = hcl::QuotedStringTokens(text);
    std::string back, problem;
    // Index 1 is the literal between the two quote tokens, which is the form UnescapeQuoted takes.
    ASSERT_TRUE(hcl::UnescapeQuoted(quoted[1].Bytes, &back, &problem)) << problem;
    EXPECT_EQ(back, text);
    std::string src = "a = " + hcl::TokensBytes(quoted) + "\n";
    EXPECT_FALSE(hcl::Parse(src, "q.tf").Diags.HasErrors()) << src;
  }
}
