/*
 * Checks the JSONPath tokenizer mainly by rendering a token stream as one line of text and
 * comparing it with an expected string. The default and the legacy dialect go through the same
 * helper and differ only in the options passed. Positions, token names, the simple-path test and
 * error reports have tests of their own, which run Tokenize first and then inspect the tokens or
 * ask the same Tokenizer for a report.
 */
#include "jsonpath/token/token.h"

#include <gtest/gtest.h>

namespace jsonpath::token {
namespace {

// Joins the tokens with single spaces, adding the literal in parentheses when there is one, so
// `$.a` gives `$ . STRING(a)`.
std::string Kinds(std::string input, std::vector<config::Option> options = {}) {
  Tokenizer t(std::move(input), options);
  std::string out;
  for (const TokenInfo& tok : t.Tokenize()) {
    if (!out.empty()) out += ' ';
    out += String(tok.Token);
    if (!tok.Literal.empty()) out += "(" + tok.Literal + ")";
  }
  return out;
}

// Malformed input shows up as ILLEGAL tokens inside the stream: `1.5.3` gives ILLEGAL(1.5) and
// then INTEGER(3). An opener left unclosed adds one at the end; `$[?(@.a` leaves two open, yet
// just the inner one is reported.
TEST(Tokenizer, KindsAndLiterals) {
  struct Case {
    std::string input, want;
  } cases[] = {
      {"", ""},
      {" $", "ILLEGAL( ) $"},
      {"$.a ", "$ . STRING(a) ILLEGAL( )"},
      {"$.a  ", "$ . STRING(a) ILLEGAL( )"},
      {"$. a", "$ . ILLEGAL( ) STRING(a)"},
      {"$.. a", "$ .. ILLEGAL( ) STRING(a)"},
      {"$ .a", "$ . STRING(a)"},
      {"$[ 'a' ]", "$ [ STRING_LITERAL(a) ]"},
      {"$[?length (@.a)]", "$ [ ? FUNCTION(length) ILLEGAL( ) ( @ . STRING(a) ) ]"},
      {"$.length", "$ . STRING(length)"},
      {"$.length.x", "$ . FUNCTION(length) . STRING(x)"},
      {"$.true", "$ . TRUE(true)"},
      {"$['a\\\"']", "$ [ ILLEGAL(a) ILLEGAL(unmatched [)"},
      {"$['a\\u0041']", "$ [ ILLEGAL(a) ILLEGAL(unmatched [)"},
      {"$['abc", "$ [ ILLEGAL(abc) ILLEGAL(unmatched [)"},
      {"$[0]", "$ [ INTEGER(0) ]"},
      {"$[-0]", "$ [ INTEGER(-0) ]"},
      {"$[01]", "$ [ ILLEGAL(01) ]"},
      {"$[-01]", "$ [ ILLEGAL(-01) ]"},
      {"$[0e5]", "$ [ ILLEGAL(0e5) ]"},
      {"$[0.5]", "$ [ FLOAT(0.5) ]"},
      {"$[00.5]", "$ [ FLOAT(00.5) ]"},
      {"$[1.e5]", "$ [ ILLEGAL(1.) INTEGER(5) ]"},
      {"$[1e5e3]", "$ [ ILLEGAL(1e5) INTEGER(3) ]"},
      {"$[1e999]", "$ [ ILLEGAL(1e999) ]"},
      {"$[1e+]", "$ [ ILLEGAL(1e+) ]"},
      {"$[1e-400]", "$ [ FLOAT(1e-400) ]"},
      {"1.", "FLOAT(1.)"},
      {"1e", "ILLEGAL(1e)"},
      {"1e-", "ILLEGAL(1e-)"},
      {"1.5.3", "ILLEGAL(1.5) INTEGER(3)"},
      {"-a", "ILLEGAL(-) STRING(a)"},
      {"[)", "[ ) ILLEGAL(unmatched closing parenthesis) ILLEGAL(unmatched [)"},
      {"(]", "( ILLEGAL(unmatched closing bracket) ILLEGAL(unmatched ()"},
      {"$[?(@.a", "$ [ ? ( @ . STRING(a) ILLEGAL(unmatched ()"},
      {"$.a~", "$ . STRING(a) ILLEGAL(invalid property name token without config.PropertyNameExtension set to true)"},
      {"&|=", "ILLEGAL(invalid token) ILLEGAL(invalid token) ILLEGAL(invalid token)"},
      {"== != >= <= > < =~ && || !", "== != >= <= > < =~ && || !"},
  };
  for (const Case& c : cases) EXPECT_EQ(Kinds(c.input), c.want) << c.input;
  // The last token here has neither text nor literal, so only its separator remains; the trailing
  // space is part of the expected value.
  EXPECT_EQ(Kinds("$.a~", {config::WithPropertyNameExtension()}), "$ . STRING(a) ");
}

TEST(Tokenizer, PositionsAndWidths) {
  Tokenizer t("$.a\n.b");
  const Tokens& toks = t.Tokenize();
  ASSERT_EQ(toks.size(), 5u);
  // Lines count from 1 and columns from 0; the newline yields no token but resets the column.
  EXPECT_EQ(toks[3].Line, 2);
  EXPECT_EQ(toks[3].Column, 0);
  EXPECT_EQ(toks[4].Line, 2);
  EXPECT_EQ(toks[4].Column, 1);

  Tokenizer s("$['abc");
  const Tokens& st = s.Tokenize();
  ASSERT_EQ(st.size(), 4u);
  // Column 2 is the opening quote, while the length 3 covers only `abc`.
  EXPECT_EQ(st[2].Column, 2);
  EXPECT_EQ(st[2].Len, 3);

  Tokenizer q("$[\"a\\r\\n\", 'x']");
  const Tokens& qt = q.Tokenize();
  EXPECT_EQ(qt[2].Literal, "a\r\n");
  // The literal is decoded to three characters, but Len measures the source: two quotes, `a` and
  // two two-character escapes make 7.
  EXPECT_EQ(qt[2].Len, 7);
  EXPECT_EQ(qt[4].Column, 11);
}

TEST(Tokenizer, TokenText) {
  EXPECT_EQ(String(Token::TILDE), "~");
  EXPECT_EQ(String(Token::OR), "||");
  // Values without a name, negative ones included, must still give printable text.
  EXPECT_EQ(String(static_cast<Token>(33)), "token(33)");
  EXPECT_EQ(String(static_cast<Token>(-1)), "token(-1)");
  EXPECT_EQ(String(static_cast<Token>(40)), "token(40)");
}

TEST(Tokenizer, IsSimple) {
  for (const char* s : {"$.a.b", "$['a'][0]", "$a"}) {
    Tokenizer t(s);
    EXPECT_TRUE(t.Tokenize().IsSimple()) << s;
  }
  for (const char* s : {"$.*", "$..a", "$[0:1]", "$[?@.a]", "$['a','b']", ""}) {
    Tokenizer t(s);
    EXPECT_FALSE(t.Tokenize().IsSimple()) << s;
  }
}

TEST(Tokenizer, ErrorString) {
  Tokenizer t("$.a &");
  const Tokens& toks = t.Tokenize();
  ASSERT_EQ(toks.back().Token, Token::ILLEGAL);
  EXPECT_EQ(t.ErrorString(&toks.back(), "unexpected token"), "Error at line 1, column 4: unexpected token\n$.a &\n    ^\n");

  Tokenizer u("$.abc");
  u.Tokenize();
  // With a null target the marker is still three cells wide, the length of `abc`.
  EXPECT_EQ(u.ErrorString(nullptr, "boom"), "Error at line 1, column 3: boom\n$.abc\n   ^..\n");

  // No tokens and no target: the report points at the start instead of failing.
  Tokenizer e("");
  e.Tokenize();
  EXPECT_EQ(e.ErrorString(nullptr, "empty"), "Error at line 1, column 0: empty\n\n^\n");

  Tokenizer d("$.a");
  d.Tokenize();
  // After the report comes one source-and-marker block per token, showing its kind without the
  // literal.
  EXPECT_EQ(d.ErrorTokenString(&d.tokens()[2], "x"),
            "Error at line 1, column 2: x\n$.a\n  ^\n$.a\n^ $\n$.a\n ^ .\n$.a\n  ^ STRING\n");
}

TEST(Tokenizer, LegacyDialect) {
  const std::vector<config::Option> legacy{config::WithLegacyDialect()};
  // Outer spaces and the one after the dot vanish here, whereas the default dialect reports them
  // as ILLEGAL.
  EXPECT_EQ(Kinds(" $. info.x-logo ", legacy), "$ . STRING(info) . STRING(x-logo)");
  EXPECT_EQ(Kinds("$[?(@.name =~ /^a\\/b/)]", legacy), "$ [ ? ( @ . STRING(name) =~ STRING_LITERAL(^a/b) ) ]");
  EXPECT_EQ(Kinds("$[?length (@)]", legacy), "$ [ ? FUNCTION(length) ( @ ) ]");
}

}  // namespace
}  // namespace jsonpath::token
