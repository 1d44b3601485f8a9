// HCL native syntax: a reader that keeps every token and comment, a syntax tree of bodies,
// attributes and blocks over those tokens, and a writer with the canonical layout.
//
// `Lex` cuts a source into tokens (comments, newlines, template pieces and heredocs included);
// each token remembers how many columns of blanks stood before it, so that writing the tokens
// back without formatting reproduces the source. `Parse` lexes, checks the whole file against
// the native grammar (expressions, templates and their directives, escapes, single-line
// blocks, repeated attributes) and builds a `File` whose nodes own their tokens:
//
//   auto parsed = hcl::Parse(src, "main.tf");
//   if (parsed.Diags.HasErrors()) return src;          // nothing is changed on bad input
//   for (auto& item : parsed.File.Root.Items) { ... }  // attributes, blocks, loose tokens
//   std::string out = parsed.File.Bytes();             // canonical layout
//
// The canonical layout (`FormatTokens`) changes only the blanks before tokens: two spaces of
// indentation per open bracket level, one blank or none between tokens by their kinds, the
// `=` of adjacent single-line attributes in one column and trailing comments of adjacent
// lines in one column. Text inside strings, heredocs and comments is never touched.
//
// Nesting of brackets, templates and expressions is bounded (`kMaxDepth`); deeper input is a
// diagnostic with error severity, never a deep recursion.
//
// Thread-safety: everything here is a plain value; distinct values may be used from any
// number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace support::hcl {

enum class TokenType : std::uint8_t {
  OBrace, CBrace, OBrack, CBrack, OParen, CParen,
  OQuote, CQuote, OHeredoc, CHeredoc,
  Star, Slash, Plus, Minus, Percent,
  Equal, EqualOp, NotEqual, LessThan, LessThanEq, GreaterThan, GreaterThanEq,
  And, Or, Bang, Dot, Comma, Ellipsis, FatArrow, Question, Colon,
  TemplateInterp, TemplateControl, TemplateSeqEnd,
  QuotedLit, StringLit, NumberLit, Ident,
  Comment, Newline, End, Invalid,
};

struct Token {
  TokenType Type = TokenType::Invalid;
  std::string Bytes;
  int SpacesBefore = 0;  // blanks written before the token
  // The blanks as they stood in the source (tabs included), written in place of
  // `SpacesBefore` spaces until the layout pass rewrites the spacing.
  std::string Blanks;
  int Line = 0;          // where it began, counted from 1 (0 for tokens made by code)
  int Column = 0;
};
using Tokens = std::vector<Token>;

// A new token made by code: no position, no blanks of its own.
Token NewToken(TokenType type, std::string bytes);

// The bytes of the tokens, each after its blanks.
std::string TokensBytes(const Tokens& tokens);

enum class Severity : std::uint8_t { Warning, Error };

struct Diagnostic {
  Severity Level = Severity::Error;
  std::string Summary;  // "Invalid escape sequence"
  std::string Detail;
  int Line = 0;
  int Column = 0;
  // "main.tf:3,7: Invalid escape sequence; The symbol ..."
  std::string String(std::string_view fileName) const;
};

struct Diagnostics {
  std::vector<Diagnostic> Items;
  bool HasErrors() const;
};

// How deep brackets, templates and expressions may nest.
inline constexpr int kMaxDepth = 256;

// Tokens of a source, ending with an End token; problems of the lexical kind (unterminated
// strings or comments, stray characters, too deep nesting) are added to `diags`.
Tokens Lex(std::string_view src, Diagnostics& diags);

struct Body;

// `name = expression`: the expression's tokens may be replaced by raw tokens.
struct Attribute {
  std::string Name;
  Tokens Head;  // the name, the `=` and anything between them and the expression
  Tokens Expr;  // the expression, first token to last
  Tokens Tail;  // a trailing comment and the line end
};

// `type "label" ... { body }`.
struct Block {
  std::string Type;
  Tokens Head;                      // the type and anything up to the first label
  std::vector<std::string> Labels;  // their values (quotes and escapes removed)
  Tokens LabelTokens;               // first label to last, as written
  Tokens Open;                      // anything after the labels up to and including `{`
  std::unique_ptr<Body> Content;
  Tokens Close;  // `}` and the line end

  // Sets the labels, written in the quoted form; whatever stood between the old ones goes.
  void SetLabels(const std::vector<std::string>& labels);
};

struct Body {
  // Loose tokens (blank lines, comments on their own lines), attributes and blocks in order.
  using Item = std::variant<Tokens, Attribute, Block>;
  std::vector<Item> Items;

  void AppendTokens(Tokens* out) const;
};

struct File {
  Body Root;
  Tokens Trailer;  // what follows the last item (the End token)

  // All tokens in order, unformatted.
  Tokens AllTokens() const;
  // The file in the canonical layout.
  std::string Bytes() const;
};

struct ParseResult {
  File Tree;
  Diagnostics Diags;
};

// Reads a configuration file; `fileName` is only used in diagnostics.
ParseResult Parse(std::string_view src, std::string_view fileName);

// Rewrites the blanks before every token into the canonical layout, in place.
void FormatTokens(Tokens& tokens);

// The canonical layout of a source by its tokens alone (no syntax check); sources that do
// not lex cleanly keep their bytes where the lexer could not follow them.
std::string Format(std::string_view src);

// The quoted-string tokens of a text: `"`, the escaped text, `"`.
Tokens QuotedStringTokens(std::string_view text);

// The value of a quoted literal's text (escapes resolved); false when an escape is invalid.
bool UnescapeQuoted(std::string_view lit, std::string* out, std::string* problem);

}  // namespace support::hcl
