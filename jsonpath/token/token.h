// Tokens of JSONPath expressions and the tokenizer that produces them.
//
// `Tokenizer` turns an expression into a flat list of positioned tokens. It never fails: every
// lexical problem becomes an `ILLEGAL` token at the place where it occurs, carrying a message or
// the offending text, and the caller decides what to do with it. The same tokenizer renders
// positioned reports (header, source line, caret line) against its input, so parse errors
// point at the byte where they arose:
//
//   Error at line 1, column 4: unexpected token
//   $.a &
//       ^
//
// Whitespace is skipped between tokens, except before the first token, right after ".", ".."
// or a function name, and as the last byte of the input; there it becomes an `ILLEGAL` token,
// which the parser refuses. The legacy dialect (config.h) skips whitespace everywhere, lets
// member names hold "-", and reads "/pattern/" after "=~" as a string literal.
//
//   jsonpath::token::Tokenizer t("$.a[0]");
//   const jsonpath::token::Tokens& tokens = t.Tokenize();
//
// Ownership: the tokenizer owns its copy of the input and the token list it returns by
// reference. Thread-safety: a tokenizer belongs to one caller.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jsonpath/config/config.h"

namespace jsonpath::token {

// Kinds of tokens. The values are stable: other packages read them.
// `NULL` is a macro in C++, so that one kind is spelt `NULL_`.
enum class Token : int {
  ILLEGAL = 0,
  STRING = 1,
  INTEGER = 2,
  FLOAT = 3,
  STRING_LITERAL = 4,
  TRUE = 5,
  FALSE = 6,
  NULL_ = 7,
  ROOT = 8,
  CURRENT = 9,
  WILDCARD = 10,
  PROPERTY_NAME = 11,
  RECURSIVE = 12,
  CHILD = 13,
  ARRAY_SLICE = 14,
  FILTER = 15,
  PAREN_LEFT = 16,
  PAREN_RIGHT = 17,
  BRACKET_LEFT = 18,
  BRACKET_RIGHT = 19,
  COMMA = 20,
  TILDE = 21,
  AND = 22,
  OR = 23,
  NOT = 24,
  EQ = 25,
  NE = 26,
  GT = 27,
  GE = 28,
  LT = 29,
  LE = 30,
  MATCHES = 31,
  FUNCTION = 32,
};

// The kind's text ("$", "..", "STRING", ...); "token(N)" for values outside the kinds.
std::string String(Token t);

struct TokenInfo {
  token::Token Token = token::Token::ILLEGAL;
  int Line = 1;    // from 1
  int Column = 0;  // from 0, in bytes
  std::string Literal;
  int Len = 0;  // width in bytes, for the caret line
};

// An ordered list of tokens.
class Tokens : public std::vector<TokenInfo> {
 public:
  using std::vector<TokenInfo>::vector;
  // True for a plain path of root, names, indexes, quoted names, dots and brackets.
  bool IsSimple() const;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string input, std::span<const config::Option> options = {});

  // Scans the whole input once and returns the tokenizer's own list.
  const Tokens& Tokenize();
  const Tokens& tokens() const { return tokens_; }
  std::string_view input() const { return input_; }

  // The positioned report for `target` (the last token, one column on, when null).
  std::string ErrorString(const TokenInfo* target, std::string_view message) const;
  // The report followed by one caret line per token; a diagnostic aid.
  std::string ErrorTokenString(const TokenInfo* target, std::string_view message) const;

 private:
  void addToken(Token kind, int len, std::string literal = {});
  char peek() const;
  void skipWhitespace();
  void scanString(char quote);
  void scanNumber();
  void scanLiteral();
  void scanRegex();
  std::string_view sourceLine(int line) const;
  std::string report(const TokenInfo& target, std::string_view message) const;

  std::string input_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 0;
  Tokens tokens_;
  std::vector<Token> stack_;
  bool illegalWhitespace_ = false;
  config::Config config_;
};

// Convenience for `Tokenizer(input, options)`.
inline Tokenizer NewTokenizer(std::string input, std::span<const config::Option> options = {}) {
  return Tokenizer(std::move(input), options);
}

}  // namespace jsonpath::token
