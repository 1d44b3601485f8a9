// The parser of HCL native syntax configuration files. It checks the whole grammar and builds
// the token-owning tree of bodies, attributes and blocks; it stops at the first error, since a
// caller never uses the tree of a file that has one.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/hcl/hcl.h"
#include "support/text/utf8.h"

namespace support::hcl {
namespace {

using T = TokenType;

bool IsLineComment(const Token& t) { return t.Type == T::Comment && !t.Bytes.empty() && t.Bytes.back() == '\n'; }

// Stops parsing at the first error; caught in `Parse`, never leaves this file.
struct Stop {};

// Walks the token list by index with recursive descent. Expressions are only checked: their
// methods return nothing and just move `i_`, and the callers cut the token ranges for the tree out
// of the positions before and after. The list must end with an End token, and Newlines decides
// whether line ends are tokens or blanks at the current place.
class Parser {
 public:
  Parser(const Tokens& toks, Diagnostics& diags) : t_(toks), diags_(diags) {}

  File ParseFile() {
    File f;
    std::size_t end = 0;
    f.Root = ParseBody(0, false, &end);
    // ParseBody has already stored what comes before its stopping point, so the trailer starts at
    // the End token.
    f.Trailer.assign(t_.begin() + static_cast<std::ptrdiff_t>(end), t_.end());
    return f;
  }

 private:
  [[noreturn]] void Fail(const Token& at, std::string summary, std::string detail) {
    diags_.Items.push_back({Severity::Error, std::move(summary), std::move(detail), at.Line, at.Column});
    throw Stop{};
  }

  // The innermost NewlineMode decides. With none active, as in bodies, line ends count.
  bool Newlines() const { return newlines_.empty() || newlines_.back(); }

  // The index of the next token that matters: block comments always step aside, newlines and
  // line comments too where newlines do not count.
  std::size_t Next() const {
    std::size_t j = i_;
    // The bound keeps the result on the last token even if everything before it is skipped.
    while (j + 1 < t_.size()) {
      const Token& k = t_[j];
      if (k.Type == T::Comment && !(Newlines() && IsLineComment(k))) {
        ++j;
      } else if (k.Type == T::Newline && !Newlines()) {
        ++j;
      } else {
        break;
      }
    }
    return j;
  }
  // The kind of the next token; a line comment counts as the line end it holds.
  T Peek() const {
    // PeekToken may thus return a Comment where Peek says Newline, so code that needs the kind has
    // to ask Peek.
    const Token& k = t_[Next()];
    return k.Type == T::Comment ? T::Newline : k.Type;
  }
  const Token& PeekToken() const { return t_[Next()]; }
  const Token& Read() {
    std::size_t j = Next();
    // End is never consumed, so `i_` remains a valid index however often Read is called. Reading
    // also drops the comments and line ends that Next skipped over.
    if (t_[j].Type != T::End) i_ = j + 1;
    return t_[j];
  }
  const Token& Expect(T type, const char* summary, const char* detail) {
    if (Peek() != type) Fail(PeekToken(), summary, detail);
    return Read();
  }
  // Keywords are lexed as plain identifiers and gain their meaning from where they stand.
  bool PeekKeyword(std::string_view word) const {
    const Token& k = PeekToken();
    return k.Type == T::Ident && k.Bytes == word;
  }

  // Guards the call stack: bodies, expressions, unary operators and templates share one counter,
  // which the destructor lowers when the level is left. One pair of parentheses takes two levels,
  // through ParseExpr and ParseUnary.
  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) {
        p_.Fail(p_.PeekToken(), "Nesting too deep", "Expressions may nest at most " + std::to_string(kMaxDepth) + " levels.");
      }
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };
  // Sets the line end rule for a scope. The closing bracket is read inside the scope, and Read
  // stops right behind it, so a line end after the bracket is judged by the outer rule again.
  struct NewlineMode {
    NewlineMode(Parser& p, bool on) : p_(p) { p_.newlines_.push_back(on); }
    ~NewlineMode() { p_.newlines_.pop_back(); }
    Parser& p_;
  };

  Tokens Slice(std::size_t from, std::size_t to) const {
    return Tokens(t_.begin() + static_cast<std::ptrdiff_t>(from), t_.begin() + static_cast<std::ptrdiff_t>(to));
  }

  // Items up to End (the file) or a closing brace (a block); `*end` is where they stopped.
  Body ParseBody(std::size_t from, bool inBlock, std::size_t* end) {
    Depth depth(*this);
    Body body;
    // Holds argument names only; blocks of the same type may repeat.
    std::set<std::string, std::less<>> names;
    i_ = from;
    // Start of the tokens that belong to no item yet. Comments and blank lines between items are
    // stored as plain token items, so the tree accounts for each token of the body once.
    std::size_t raw = from;
    while (true) {
      while (Peek() == T::Newline) Read();
      std::size_t j = Next();
      const Token& k = t_[j];
      // Within a block End also returns normally, and ParseBlock reports the missing brace. At
      // file level a `}` falls through to the error below.
      if (k.Type == T::End || (k.Type == T::CBrace && inBlock)) {
        if (j > raw) body.Items.emplace_back(Slice(raw, j));
        *end = j;
        i_ = j;
        return body;
      }
      if (k.Type != T::Ident) {
        Fail(k, "Argument or block definition required", "An argument or block definition is required here.");
      }
      if (j > raw) body.Items.emplace_back(Slice(raw, j));
      i_ = j;
      Read();
      if (Peek() == T::Equal) {
        if (!names.insert(k.Bytes).second) {
          Fail(k, "Attribute redefined", "The argument \"" + k.Bytes + "\" was already set. Each argument may be set only once.");
        }
        body.Items.emplace_back(ParseAttribute(j, false));
      } else {
        body.Items.emplace_back(ParseBlock(j));
      }
      // The item has taken its own line end, so whatever comes next starts a new raw stretch.
      raw = i_;
    }
  }

  // The end of an item's line: a line end, a line comment or the end of the file (or, in a
  // single-line block, its closing brace, which stays unread).
  void LineEnd(bool closeBraceEnds, const char* summary, const char* detail) {
    T k = Peek();
    if (closeBraceEnds) {
      if (k != T::CBrace) {
        Fail(PeekToken(), "Invalid single-argument block definition",
             "An argument definition on the same line as its containing block creates a single-line block definition, which must also be closed on the same line.");
      }
      // The brace is left for ParseBlock. Moving up to it puts block comments before the brace
      // into the argument's tail.
      i_ = Next();
      return;
    }
    // The last line may lack a line end. Moving to End puts a final comment without a line feed
    // into the item instead of the trailer.
    if (k == T::End) {
      i_ = Next();
      return;
    }
    if (k != T::Newline) Fail(PeekToken(), summary, detail);
    Read();
  }

  Attribute ParseAttribute(std::size_t name, bool singleLine) {
    Attribute a;
    a.Name = t_[name].Bytes;
    i_ = name + 1;
    Read();  // `=`
    // Block comments between `=` and the value fall into the head, since Next steps over them.
    std::size_t exprBegin = Next();
    if (Peek() == T::Newline || Peek() == T::End) {
      Fail(PeekToken(), "Missing expression", "Expected the start of an expression, but found the end of the line.");
    }
    ParseExpr();
    // `i_` is right behind the last token of the expression, so comments after it go to the tail.
    // For `v = "${x}" # trail` the head is `v =`, the expression ` "${x}"` with its leading space,
    // and the tail the comment with its line end.
    std::size_t exprEnd = i_;
    LineEnd(singleLine, "Missing newline after argument", "An argument definition must end with a newline.");
    a.Head = Slice(name, exprBegin);
    a.Expr = Slice(exprBegin, exprEnd);
    a.Tail = Slice(exprEnd, i_);
    return a;
  }

  Block ParseBlock(std::size_t type) {
    Block b;
    b.Type = t_[type].Bytes;
    std::size_t labelsBegin = 0, labelsEnd = type + 1;
    while (Peek() == T::OQuote || Peek() == T::Ident) {
      std::size_t at = Next();
      // A comment before the first label stays in the head. One between two labels lies within
      // LabelTokens and is lost when SetLabels replaces them.
      if (b.Labels.empty()) labelsBegin = at;
      const Token& first = Read();
      if (first.Type == T::Ident) {
        b.Labels.push_back(first.Bytes);
      } else {
        std::string value;
        // Inside the quotes the tokens are indexed directly, as no comments or line ends can stand
        // between them. An empty label `""` has no literal token and leaves `value` empty.
        if (t_[i_].Type == T::QuotedLit) {
          std::string problem;
          if (!UnescapeQuoted(t_[i_].Bytes, &value, &problem)) Fail(t_[i_], "Invalid escape sequence", problem);
          ++i_;
        }
        if (t_[i_].Type != T::CQuote) {
          Fail(t_[i_], "Invalid string literal", "Template sequences are not allowed in this string.");
        }
        ++i_;
        b.Labels.push_back(std::move(value));
      }
      labelsEnd = i_;
    }
    // Without labels the range is empty and sits right after the type, so that Head, LabelTokens
    // and Open still join up without a gap.
    if (b.Labels.empty()) labelsBegin = labelsEnd;
    if (Peek() == T::Equal) Fail(PeekToken(), "Invalid block definition", "A block type may not be followed by \"=\".");
    const Token& open = PeekToken();
    if (open.Type != T::OBrace) {
      Fail(open, "Invalid block definition", "Either a quoted string block label or an opening brace (\"{\") is expected here.");
    }
    std::size_t openAt = Next();
    i_ = openAt + 1;
    b.Head = Slice(type, labelsBegin);
    b.LabelTokens = Slice(labelsBegin, labelsEnd);
    b.Open = Slice(labelsEnd, openAt + 1);
    b.Content = std::make_unique<Body>();
    std::size_t closeAt;
    T k = Peek();
    // A line comment after `{` also counts as Newline here. This branch takes both the empty `{}`
    // and the block over several lines.
    if (k == T::Newline || k == T::CBrace) {
      std::size_t end = 0;
      *b.Content = ParseBody(openAt + 1, true, &end);
      closeAt = end;
      // ParseBody also returns at the end of the file, so the stopping token has to be checked
      // before it is taken as the brace.
      if (t_[closeAt].Type != T::CBrace) {
        Fail(t_[closeAt], "Unclosed configuration block", "There is no closing brace for this block before the end of the file.");
      }
    } else if (k == T::Ident) {
      std::size_t name = Next();
      // Moves past the name only to see whether `=` follows. ParseAttribute sets `i_` from the
      // name's index again.
      i_ = name + 1;
      if (Peek() != T::Equal) {
        Fail(PeekToken(), "Invalid single-argument block definition", "A single-line block definition can contain only a single argument.");
      }
      Attribute a = ParseAttribute(name, true);
      closeAt = Next();
      // Comments between the brace and the name become a raw item, as in a longer body.
      if (name > openAt + 1) b.Content->Items.emplace_back(Slice(openAt + 1, name));
      b.Content->Items.emplace_back(std::move(a));
      if (closeAt > i_) b.Content->Items.emplace_back(Slice(i_, closeAt));
    } else {
      Fail(PeekToken(), "Invalid block definition", "An opening brace must be followed by a newline, an argument or a closing brace.");
    }
    i_ = closeAt + 1;
    LineEnd(false, "Missing newline after block definition", "A block definition must end with a newline.");
    // Includes the line end that LineEnd has just consumed, besides the brace.
    b.Close = Slice(closeAt, i_);
    return b;
  }

  void ParseExpr() {
    Depth depth(*this);
    // The condition binds tighter than `?`. Both results are full expressions, so `a ? b : c ? d :
    // e` nests to the right.
    ParseBinary(0);
    if (Peek() == T::Question) {
      Read();
      ParseExpr();
      Expect(T::Colon, "Missing false expression in conditional", "The conditional operator needs a colon and a false result.");
      ParseExpr();
    }
  }

  // Level 0 binds loosest and level 5 tightest. In `1 + 2 * 3`, level 4 gets `1` from level 5,
  // reads `+`, and calls level 5 again, which takes `2 * 3` whole. Chains of one level loop
  // instead of recursing, so a long sum does not use up depth.
  void ParseBinary(int level) {
    // Short rows repeat an operator to fill the four slots. An empty slot would hold the token
    // type whose value is zero and match it by accident.
    static constexpr T kLevels[6][4] = {
        {T::Or, T::Or, T::Or, T::Or},
        {T::And, T::And, T::And, T::And},
        {T::EqualOp, T::NotEqual, T::NotEqual, T::NotEqual},
        {T::GreaterThan, T::GreaterThanEq, T::LessThan, T::LessThanEq},
        {T::Plus, T::Minus, T::Minus, T::Minus},
        {T::Star, T::Slash, T::Percent, T::Percent},
    };
    auto next = [&] { level == 5 ? ParseUnary() : ParseBinary(level + 1); };
    next();
    while (true) {
      T k = Peek();
      bool op = false;
      for (T candidate : kLevels[level]) op = op || k == candidate;
      if (!op) return;
      Read();
      next();
    }
  }

  void ParseUnary() {
    Depth depth(*this);
    if (Peek() == T::Minus || Peek() == T::Bang) {
      Read();
      // Recurses once per sign, so a long run such as `----1` is bounded by Depth.
      return ParseUnary();
    }
    ParsePrimary();
    // Postfix operators are parsed inside the unary one, so `-x[0]` negates the element.
    ParsePostfix();
  }

  void ParsePostfix() {
    while (true) {
      T k = Peek();
      if (k == T::Dot) {
        Read();
        T n = Peek();
        if (n != T::Ident && n != T::NumberLit && n != T::Star) {
          Fail(PeekToken(), "Invalid attribute name", "An attribute name is required after a dot.");
        }
        const Token& name = Read();
        // The lexer takes `0.1` in `x.0.1` as a single number, so a character other than a digit
        // reveals two chained indexes or an exponent.
        if (n == T::NumberLit && name.Bytes.find_first_not_of("0123456789") != std::string::npos) {
          Fail(name, "Invalid legacy index syntax", "When using the legacy index syntax, chaining two indexes together is not permitted.");
        }
      } else if (k == T::OBrack) {
        Read();
        // Line ends are ignored inside the brackets, so an index may be spread over lines.
        NewlineMode mode(*this, false);
        if (Peek() == T::Star) {
          Read();
        } else {
          ParseExpr();
        }
        Expect(T::CBrack, "Missing close bracket on index", "The index operator must end with a closing bracket (\"]\").");
      } else {
        return;
      }
    }
  }

  void ParsePrimary() {
    const Token& k = PeekToken();
    switch (Peek()) {
      case T::NumberLit:
        Read();
        return;
      case T::Ident:
        Read();
        // Where line ends count, a `(` on the next line does not make this a call, because Peek
        // then sees Newline first.
        if (Peek() == T::OParen) ParseCall();
        return;
      case T::OParen: {
        Read();
        NewlineMode mode(*this, false);
        ParseExpr();
        Expect(T::CParen, "Unbalanced parentheses", "Expected a closing parenthesis to terminate the expression.");
        return;
      }
      case T::OQuote:
        Read();
        return ParseTemplate(T::CQuote, true);
      case T::OHeredoc:
        Read();
        return ParseTemplate(T::CHeredoc, false);
      case T::OBrack:
        return ParseTuple();
      case T::OBrace:
        return ParseObject();
      default:
        Fail(k, "Invalid expression", "Expected the start of an expression, but found an invalid expression token.");
    }
  }

  void ParseCall() {
    Read();  // `(`
    NewlineMode mode(*this, false);
    // The check at the top of the loop allows both `f()` and a trailing comma. After `...` the
    // loop ends, so nothing but the closing parenthesis may follow.
    while (Peek() != T::CParen) {
      ParseExpr();
      if (Peek() == T::Ellipsis) {
        Read();
        break;
      }
      if (Peek() != T::Comma) break;
      Read();
    }
    Expect(T::CParen, "Missing close parenthesis", "A function call must end with a closing parenthesis.");
  }

  bool AtFor() const {
    // `for` starts a for expression only if a name follows. `{for = 1}` is therefore an object
    // with a key of that name, and `[for]` a tuple with a variable.
    if (!PeekKeyword("for")) return false;
    std::size_t j = Next() + 1;
    while (t_[j].Type == T::Newline || t_[j].Type == T::Comment) ++j;
    return t_[j].Type == T::Ident;
  }

  // `for k, v in coll : result [if cond]` up to the closing bracket or brace.
  void ParseFor(bool object) {
    Read();  // `for`
    Expect(T::Ident, "Invalid 'for' expression", "For expression requires a variable name after 'for'.");
    if (Peek() == T::Comma) {
      Read();
      Expect(T::Ident, "Invalid 'for' expression", "For expression requires a value variable name after comma.");
    }
    if (!PeekKeyword("in")) Fail(PeekToken(), "Invalid 'for' expression", "For expression requires the 'in' keyword after its name declarations.");
    Read();
    ParseExpr();
    Expect(T::Colon, "Invalid 'for' expression", "For expression requires a colon after the collection expression.");
    ParseExpr();
    // Objects need a key and a value joined by `=>`, with an optional `...` after the value. The
    // closing bracket is left to the caller, which knows its kind.
    if (object) {
      Expect(T::FatArrow, "Invalid 'for' expression", "Key expression is required when building an object.");
      ParseExpr();
      if (Peek() == T::Ellipsis) Read();
    }
    if (PeekKeyword("if")) {
      Read();
      ParseExpr();
    }
  }

  void ParseTuple() {
    Read();  // `[`
    NewlineMode mode(*this, false);
    if (AtFor()) {
      ParseFor(false);
    } else {
      // A comma before `]` is accepted. In `[1 2]` the loop stops at the `2`, and the missing
      // comma is reported by the Expect below.
      while (Peek() != T::CBrack) {
        ParseExpr();
        if (Peek() != T::Comma) break;
        Read();
      }
    }
    Expect(T::CBrack, "Missing item separator", "Expected a comma to mark the beginning of the next item.");
  }

  void ParseObject() {
    Read();  // `{`
    if (AtFor()) {
      NewlineMode mode(*this, false);
      ParseFor(true);
      Expect(T::CBrace, "Invalid 'for' expression", "Extra characters after the end of the 'for' expression.");
      return;
    }
    // Line ends separate items in an object, so they count again even inside parentheses or a
    // tuple, where the outer mode ignores them.
    NewlineMode mode(*this, true);
    while (true) {
      while (Peek() == T::Newline) Read();
      if (Peek() == T::CBrace) break;
      ParseExpr();
      if (Peek() != T::Equal && Peek() != T::Colon) {
        Fail(PeekToken(), "Missing key/value separator", "Expected an equals sign (\"=\") to mark the beginning of the attribute value.");
      }
      Read();
      ParseExpr();
      T k = Peek();
      // After a comma the loop start skips further line ends, so an item may end in a comma, a
      // line end or both. In `{x = 1 y = 2}` neither follows `1`, which is an error.
      if (k == T::Comma || k == T::Newline) {
        Read();
      } else if (k != T::CBrace) {
        Fail(PeekToken(), "Missing attribute separator", "Expected a newline or comma to mark the beginning of the next attribute.");
      }
    }
    Read();
  }

  // Literal parts, interpolations and directives up to the closing token.
  void ParseTemplate(T close, bool quoted) {
    Depth depth(*this);
    // Belongs to this one template, so a directive opened in it must also be closed in it, and not
    // in a nested string.
    std::vector<std::pair<std::string, bool>> open;  // "if" or "for", and whether an else was seen
    while (true) {
      // Read by plain index, since the pieces of a template follow each other directly and none of
      // them may be skipped.
      const Token& k = t_[i_];
      if (k.Type == close) {
        if (!open.empty()) {
          Fail(k, "Unexpected end of template", "The " + open.back().first + " directive is missing its corresponding end" + open.back().first + " directive.");
        }
        ++i_;
        return;
      }
      if (k.Type == T::QuotedLit || k.Type == T::StringLit) {
        std::string value, problem;
        // Only checks the escapes; the decoded text is dropped. Backslashes have no special
        // meaning in a heredoc, so its text is not checked.
        if (quoted && !UnescapeQuoted(k.Bytes, &value, &problem)) Fail(k, "Invalid escape sequence", problem);
        ++i_;
        continue;
      }
      if (k.Type == T::TemplateInterp) {
        ++i_;
        NewlineMode mode(*this, false);
        ParseExpr();
        Expect(T::TemplateSeqEnd, "Extra characters after interpolation expression", "Expected a closing brace to end the interpolation expression.");
        continue;
      }
      if (k.Type == T::TemplateControl) {
        ++i_;
        NewlineMode mode(*this, false);
        ParseDirective(open);
        Expect(T::TemplateSeqEnd, "Extra characters in template directive", "Expected a closing brace to end the directive.");
        continue;
      }
      Fail(k, quoted ? "Unterminated template string" : "Unterminated heredoc", "No closing marker was found for the string.");
    }
  }

  void ParseDirective(std::vector<std::pair<std::string, bool>>& open) {
    const Token& word = PeekToken();
    if (word.Type != T::Ident) Fail(word, "Invalid template directive", "A template directive keyword (\"if\", \"for\", etc) is expected at the beginning of a %{ sequence.");
    Read();
    // `word` refers to the token list, which parsing does not change, so it is still valid after
    // the Read.
    if (word.Bytes == "if") {
      ParseExpr();
      open.emplace_back("if", false);
    } else if (word.Bytes == "else") {
      // Refused outside a directive, directly inside a `for`, and for a second time in the same
      // `if`.
      if (open.empty() || open.back().first != "if" || open.back().second) {
        Fail(word, "Unexpected \"else\" directive", "An else clause must directly follow an if clause.");
      }
      open.back().second = true;
    } else if (word.Bytes == "endif" || word.Bytes == "endfor") {
      // Cutting off `end` leaves `if` or `for`. It must match the innermost open directive, so the
      // two kinds cannot overlap.
      std::string kind = word.Bytes.substr(3);
      if (open.empty() || open.back().first != kind) {
        Fail(word, "Unexpected \"" + word.Bytes + "\" directive", "There is no matching \"" + kind + "\" directive.");
      }
      open.pop_back();
    } else if (word.Bytes == "for") {
      Expect(T::Ident, "Invalid 'for' directive", "For directive requires a variable name after 'for'.");
      if (Peek() == T::Comma) {
        Read();
        Expect(T::Ident, "Invalid 'for' directive", "For directive requires a value variable name after comma.");
      }
      if (!PeekKeyword("in")) Fail(PeekToken(), "Invalid 'for' directive", "For directive requires the 'in' keyword after its names.");
      Read();
      ParseExpr();
      open.emplace_back("for", false);
    } else {
      Fail(word, "Invalid template control keyword", "\"" + word.Bytes + "\" is not a valid template control keyword.");
    }
  }

  const Tokens& t_;
  Diagnostics& diags_;
  // Index of the next unread token, before comments or line ends are skipped. Slices rely on it
  // standing right behind the last token read.
  std::size_t i_ = 0;
  std::vector<bool> newlines_;
  int depth_ = 0;
};

void AppendAll(Tokens* out, const Tokens& in) { out->insert(out->end(), in.begin(), in.end()); }

}  // namespace

// Takes the text between the quotes. On failure it returns false with `problem` set, and `out`
// holds what was decoded up to that point.
bool UnescapeQuoted(std::string_view lit, std::string* out, std::string* problem) {
  out->clear();
  for (std::size_t i = 0; i < lit.size(); ++i) {
    char c = lit[i];
    // `$${` yields `${`, and `%%{` yields `%{`. Two such signs without the brace are ordinary text
    // and stay two.
    if ((c == '$' || c == '%') && i + 2 < lit.size() && lit[i + 1] == c && lit[i + 2] == '{') {
      out->push_back(c);
      out->push_back('{');
      i += 2;
      continue;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 1 >= lit.size()) {
      *problem = "Backslash must be followed by an escape sequence selector character.";
      return false;
    }
    char sel = lit[++i];
    switch (sel) {
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case 'u':
      case 'U': {
        std::size_t n = sel == 'u' ? 4 : 8;
        char32_t cp = 0;
        // `i` is at the selector here, so the digits occupy i + 1 to i + n; the length is checked
        // before one of them is read.
        bool ok = i + 1 + n <= lit.size();
        for (std::size_t k = 0; ok && k < n; ++k) {
          char h = lit[i + 1 + k];
          int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (v < 0) ok = false;
          cp = cp * 16 + static_cast<char32_t>(v < 0 ? 0 : v);
        }
        if (!ok || !text::ValidRune(cp)) {
          *problem = "The \\" + std::string(1, sel) + " escape must be followed by " + std::to_string(n) + " hexadecimal digits of a code point.";
          return false;
        }
        text::AppendRune(*out, cp);
        i += n;
        break;
      }
      default:
        *problem = "The symbol \"" + std::string(1, sel) + "\" is not a valid escape sequence selector.";
        return false;
    }
  }
  return true;
}

// The inverse of UnescapeQuoted: decoding the literal gives `text` back. Bytes from 0x80 up are
// copied as they are.
Tokens QuotedStringTokens(std::string_view text) {
  std::string lit;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': lit += "\\n"; continue;
      case '\r': lit += "\\r"; continue;
      case '\t': lit += "\\t"; continue;
      case '"': lit += "\\\""; continue;
      case '\\': lit += "\\\\"; continue;
      default: break;
    }
    // Adds the sign once here and once more at the end of the loop, so `${` becomes `$${`. The
    // text `$${` becomes `$$${`, which decodes to the same text, as only the last two signs form
    // the escape.
    if ((c == '$' || c == '%') && i + 1 < text.size() && text[i + 1] == '{') {
      lit.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      lit += "\\u00";
      lit.push_back(kHex[c >> 4]);
      lit.push_back(kHex[c & 0xF]);
      continue;
    }
    lit.push_back(static_cast<char>(c));
  }
  Tokens out;
  out.push_back(NewToken(TokenType::OQuote, "\""));
  // Added even for an empty text, so the result has three tokens and the literal is at index 1.
  out.push_back(NewToken(TokenType::QuotedLit, std::move(lit)));
  out.push_back(NewToken(TokenType::CQuote, "\""));
  return out;
}

void Block::SetLabels(const std::vector<std::string>& labels) {
  // Both forms of the labels change together: the tokens that are written out and the plain names.
  // Labels that were bare identifiers come back quoted.
  LabelTokens.clear();
  for (const std::string& l : labels) AppendAll(&LabelTokens, QuotedStringTokens(l));
  Labels = labels;
}

// Writes the parts in source order, so an unedited tree yields the tokens as they were read. An
// edit shows up only if it changes the tokens; setting Name, Type or Labels alone does not.
void Body::AppendTokens(Tokens* out) const {
  for (const Item& item : Items) {
    if (const auto* raw = std::get_if<Tokens>(&item)) {
      AppendAll(out, *raw);
    } else if (const auto* a = std::get_if<Attribute>(&item)) {
      AppendAll(out, a->Head);
      AppendAll(out, a->Expr);
      AppendAll(out, a->Tail);
    } else {
      const auto& b = std::get<Block>(item);
      AppendAll(out, b.Head);
      AppendAll(out, b.LabelTokens);
      AppendAll(out, b.Open);
      // A block built without a body has no Content and is written without one.
      if (b.Content) b.Content->AppendTokens(out);
      AppendAll(out, b.Close);
    }
  }
}

Tokens File::AllTokens() const {
  Tokens out;
  Root.AppendTokens(&out);
  AppendAll(&out, Trailer);
  return out;
}

// The layout runs on a copy of the tokens, so the tree keeps its original spacing and can be
// written again after further edits.
std::string File::Bytes() const {
  Tokens tokens = AllTokens();
  FormatTokens(tokens);
  return TokensBytes(tokens);
}

ParseResult Parse(std::string_view src, std::string_view /*fileName*/) {
  ParseResult r;
  Tokens tokens = Lex(src, r.Diags);
  // The parser expects tokens from an error-free run of the lexer, so a lexical error ends here
  // with an empty tree.
  if (r.Diags.HasErrors()) return r;
  try {
    // The tree holds copies of its tokens, so it outlives the local list. Depth and NewlineMode
    // are undone by their destructors if Stop is thrown.
    r.Tree = Parser(tokens, r.Diags).ParseFile();
  } catch (const Stop&) {
    r.Tree = File{};
  }
  return r;
}

}  // namespace support::hcl
