// Lexer and recursive-descent parser of the jq language.
#include <charconv>
#include <cmath>
#include <cstring>

#include "support/jq/jq.h"

namespace support::jq {
namespace {

// Turns jq program text into a tree of nodes, or into an error message with line and column. Parse
// calls ParseText, which runs one Parser over the text; each precedence level calls the next
// tighter one and combines what comes back. Tokens are made on demand, with a single token of
// lookahead in peeked_. Strings are the exception: their bytes are read straight from the source,
// because an interpolation calls the expression parser midway. Failures travel as a thrown
// ParseError up to ParseText. Parse then parses the printed form of the tree once more before
// accepting it.
enum class Tok {
  End, Dot, DotDot, Field, Ident, Var, Format, Number, Quote, Keyword,
  LBracket, RBracket, LBrace, RBrace, LParen, RParen, Pipe, Comma, Colon, Semi, Question, AltDestructure,
  Op,  // operators, text in `text`
};

// text holds a name without its sign: .foo, $foo and @foo all arrive as foo, told apart by kind.
// For a string it is just the opening quote, since the content is not lexed. pos is the byte
// offset of the token's first character, sign included, from which ParseStringToken finds the
// string again.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  double number = 0;
  std::size_t pos = 0;
};

const char* const kKeywords[] = {"def", "if", "then", "elif", "else", "end", "as", "reduce", "foreach", "try",
                                 "catch", "label", "import", "include", "and", "or", "__loc__", "break"};

bool IsKeyword(std::string_view s) {
  for (auto k : kKeywords)
    if (s == k) return true;
  return false;
}
bool IdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }

struct ParseError {
  std::string message;
};

class Parser {
 public:
  explicit Parser(std::string_view src) : src_(src) {}

  // The check for End catches what no grammar level consumed, such as a stray ')' or the second
  // '=' in .a = .b = 1. An empty program fails earlier, in ParsePostfix, because it has no term.
  NodePtr ParseProgram() {
    auto n = ParsePipe();
    if (Peek().kind != Tok::End) Fail("unexpected " + Describe(Peek()));
    return n;
  }

 private:
  std::string_view src_;
  // Offset of the next byte to lex. While peeked_ holds a token, this is already past that token,
  // so code that reads source bytes itself clears peeked_ first.
  std::size_t pos_ = 0;
  std::optional<Token> peeked_;
  int depth_ = 0;

  // Bounds the recursion, and so the stack. It counts guarded calls, not brackets: an expression
  // passes ParsePipe, ParseAlt, ParseUnary, ParsePostfix and ParsePrimary, so . reaches depth 5
  // and (.) depth 10.
  struct DepthGuard {
    Parser* p;
    explicit DepthGuard(Parser* parser) : p(parser) {
      if (++p->depth_ > kMaxNesting)
        p->Fail("program nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)");
    }
    ~DepthGuard() { --p->depth_; }
  };

  // Without a given offset, the error is placed at the looked-ahead token, or at pos_ when there
  // is none. Lexer and string code pass one where pos_ has moved past the start of the culprit.
  [[noreturn]] void Fail(const std::string& msg, std::optional<std::size_t> at = std::nullopt) {
    std::size_t p = at ? *at : (peeked_ ? peeked_->pos : pos_);
    int line = 1, col = 1;
    for (std::size_t i = 0; i < p && i < src_.size(); ++i) {
      if (src_[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    throw ParseError{"syntax error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + msg};
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "end of program";
      case Tok::Quote: return "string";
      case Tok::Number: return "number";
      default: return "'" + t.text + "'";
    }
  }

  int LineAt(std::size_t p) const {
    int line = 1;
    for (std::size_t i = 0; i < p && i < src_.size(); ++i)
      if (src_[i] == '\n') ++line;
    return line;
  }

  // A comment stops before its newline, which the next turn skips as white space. String bytes
  // bypass this method, so '#' inside a string is plain text.
  void SkipSpace() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string LexIdent() {
    std::size_t start = pos_;
    while (true) {
      while (pos_ < src_.size() && IdentChar(src_[pos_])) ++pos_;
      // Joins names such as a::b into one identifier. The letter after '::' is checked first, so
      // the single ':' in {a:b} stays a separate token.
      if (pos_ + 2 < src_.size() && src_[pos_] == ':' && src_[pos_ + 1] == ':' && IdentStart(src_[pos_ + 2])) {
        pos_ += 2;
        continue;
      }
      break;
    }
    return std::string(src_.substr(start, pos_ - start));
  }

  Token Lex() {
    SkipSpace();
    Token t;
    t.pos = pos_;
    if (pos_ >= src_.size()) return t;
    char c = src_[pos_];
    auto at = [&](std::size_t k) { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; };
    auto simple = [&](Tok k, std::size_t len) {
      t.kind = k;
      t.text = std::string(src_.substr(pos_, len));
      pos_ += len;
      return t;
    };
    // After a dot the next character decides: .. is its own token, .5 a number, .foo a field, and
    // anything else leaves a bare dot. The name must touch the dot, so . foo lexes as a dot and an
    // identifier.
    if (c == '.') {
      if (at(1) == '.') return simple(Tok::DotDot, 2);
      if (at(1) >= '0' && at(1) <= '9') return LexNumber(t);
      if (IdentStart(at(1))) {
        ++pos_;
        std::size_t s = pos_;
        while (pos_ < src_.size() && IdentChar(src_[pos_])) ++pos_;
        t.kind = Tok::Field;
        t.text = std::string(src_.substr(s, pos_ - s));
        return t;
      }
      return simple(Tok::Dot, 1);
    }
    if (c >= '0' && c <= '9') return LexNumber(t);
    if (IdentStart(c)) {
      t.text = LexIdent();
      t.kind = IsKeyword(t.text) ? Tok::Keyword : Tok::Ident;
      return t;
    }
    // The name must follow '$' directly. Keywords are not looked up here, which is how $__loc__
    // arrives as a variable token.
    if (c == '$') {
      ++pos_;
      if (pos_ < src_.size() && IdentStart(src_[pos_])) {
        t.kind = Tok::Var;
        t.text = LexIdent();
        return t;
      }
      Fail("expected a variable name after '$'", t.pos);
    }
    if (c == '@') {
      ++pos_;
      std::size_t s = pos_;
      while (pos_ < src_.size() && IdentChar(src_[pos_])) ++pos_;
      if (s == pos_) Fail("expected a format name after '@'", t.pos);
      t.kind = Tok::Format;
      t.text = std::string(src_.substr(s, pos_ - s));
      return t;
    }
    // Only the opening quote is consumed, because a string may contain whole expressions;
    // ParseStringToken reads on from there.
    if (c == '"') {
      ++pos_;
      t.kind = Tok::Quote;
      t.text = "\"";
      return t;
    }
    switch (c) {
      case '[': return simple(Tok::LBracket, 1);
      case ']': return simple(Tok::RBracket, 1);
      case '{': return simple(Tok::LBrace, 1);
      case '}': return simple(Tok::RBrace, 1);
      case '(': return simple(Tok::LParen, 1);
      case ')': return simple(Tok::RParen, 1);
      case ',': return simple(Tok::Comma, 1);
      case ':': return simple(Tok::Colon, 1);
      case ';': return simple(Tok::Semi, 1);
      // Longer operators are tried before their prefixes: |= before |, and below ?// before ? and
      // //= before //. With the order reversed, //= would split into // and =.
      case '|': return at(1) == '=' ? simple(Tok::Op, 2) : simple(Tok::Pipe, 1);
      case '?':
        if (at(1) == '/' && at(2) == '/') return simple(Tok::AltDestructure, 3);
        return simple(Tok::Question, 1);
      case '/':
        if (at(1) == '/') return at(2) == '=' ? simple(Tok::Op, 3) : simple(Tok::Op, 2);
        return at(1) == '=' ? simple(Tok::Op, 2) : simple(Tok::Op, 1);
      case '=': return at(1) == '=' ? simple(Tok::Op, 2) : simple(Tok::Op, 1);
      case '!':
        if (at(1) == '=') return simple(Tok::Op, 2);
        break;
      case '<':
      case '>':
      case '+':
      case '-':
      case '*':
      case '%': return at(1) == '=' ? simple(Tok::Op, 2) : simple(Tok::Op, 1);
      default: break;
    }
    Fail(std::string("unexpected character '") + c + "'", t.pos);
  }

  // Starts on a digit or on the dot of a form like .5. A sign is not included, so 1-1 lexes as a
  // subtraction and -5 becomes a negation of 5.
  Token LexNumber(Token t) {
    std::size_t s = pos_;
    while (pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '9') ++pos_;
    if (pos_ < src_.size() && src_[pos_] == '.') {
      ++pos_;
      while (pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '9') ++pos_;
    }
    // The exponent is taken only if a digit follows, otherwise pos_ returns to the 'e': 2e3 is
    // 2000, while 2ex gives the number 2 and the identifier ex.
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      std::size_t save = pos_;
      ++pos_;
      if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
      if (pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '9') {
        while (pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '9') ++pos_;
      } else {
        pos_ = save;
      }
    }
    t.kind = Tok::Number;
    t.text = std::string(src_.substr(s, pos_ - s));
    std::string buf = t.text;
    t.number = std::strtod(buf.c_str(), nullptr);
    // A literal too large for a double, such as 1e999, becomes the largest finite one, so no
    // literal is infinite.
    if (std::isinf(t.number)) t.number = std::numeric_limits<double>::max();
    return t;
  }

  // Lexes at most one token ahead. The reference points into peeked_, whose content Next takes
  // away and a later Peek replaces.
  const Token& Peek() {
    if (!peeked_) peeked_ = Lex();
    return *peeked_;
  }
  Token Next() {
    Peek();
    Token t = std::move(*peeked_);
    peeked_.reset();
    return t;
  }
  bool IsOp(std::string_view op) { return Peek().kind == Tok::Op && Peek().text == op; }
  bool IsKw(std::string_view kw) { return Peek().kind == Tok::Keyword && Peek().text == kw; }
  void Expect(Tok k, std::string_view what) {
    if (Peek().kind != k) Fail("expected " + std::string(what) + ", found " + Describe(Peek()));
    Next();
  }
  void ExpectKw(std::string_view kw) {
    if (!IsKw(kw)) Fail("expected '" + std::string(kw) + "', found " + Describe(Peek()));
    Next();
  }

  static std::shared_ptr<Node> Make(NodeKind k) {
    auto n = std::make_shared<Node>();
    n->kind = k;
    return n;
  }
  static NodePtr Bin(std::string op, NodePtr a, NodePtr b) {
    auto n = Make(NodeKind::Binary);
    n->name = std::move(op);
    n->kids = {std::move(a), std::move(b)};
    return n;
  }

  // ---- expressions, lowest precedence first

  NodePtr ParsePipe() {
    DepthGuard g(this);
    // A definition covers the whole rest of this pipe: in def f: 1; f | f both uses see it.
    if (IsKw("def")) {
      auto def = ParseFuncDef();
      auto n = Make(NodeKind::FuncDef);
      n->def = std::move(def);
      n->kids = {ParsePipe()};
      return n;
    }
    auto lhs = ParseComma();
    if (Peek().kind == Tok::Pipe) {
      Next();
      // Recursing on the right makes a | b | c into a | (b | c) and holds one depth level for each
      // '|', so very long pipes also count toward kMaxNesting.
      return Bin("|", lhs, ParsePipe());
    }
    return lhs;
  }

  std::shared_ptr<const FuncDefinition> ParseFuncDef() {
    DepthGuard g(this);
    ExpectKw("def");
    auto def = std::make_shared<FuncDefinition>();
    const Token& t = Peek();
    if (t.kind != Tok::Ident && t.kind != Tok::Keyword) Fail("expected a function name after 'def'");
    if (t.kind == Tok::Keyword) Fail("'" + t.text + "' is a keyword and cannot name a function");
    def->name = Next().text;
    if (Peek().kind == Tok::LParen) {
      Next();
      while (true) {
        const Token& p = Peek();
        if (p.kind == Tok::Var) {
          // The '$' is put back, as the token lacks it: def f(g; $x) stores the parameters g and
          // $x, which keeps the two kinds apart. At least one name is required, so def f(): fails.
          def->params.push_back("$" + Next().text);
        } else if (p.kind == Tok::Ident) {
          def->params.push_back(Next().text);
        } else {
          Fail("expected a parameter name, found " + Describe(p));
        }
        if (Peek().kind == Tok::Semi) {
          Next();
          continue;
        }
        Expect(Tok::RParen, "')'");
        break;
      }
    }
    Expect(Tok::Colon, "':'");
    // No expression level consumes ';', so the body ends there; a definition nested in the body
    // takes its own.
    def->body = ParsePipe();
    Expect(Tok::Semi, "';'");
    return def;
  }

  NodePtr ParseComma() {
    auto lhs = ParseAlt();
    while (Peek().kind == Tok::Comma) {
      Next();
      lhs = Bin(",", lhs, ParseAlt());
    }
    return lhs;
  }

  // Groups to the right: a // b // c becomes a // (b // c).
  NodePtr ParseAlt() {
    DepthGuard g(this);
    auto lhs = ParseAssign();
    if (IsOp("//")) {
      Next();
      return Bin("//", lhs, ParseAlt());
    }
    return lhs;
  }

  // The right side comes from ParseOr, which stops before '//', so .a = 1 // 2 reads as (.a = 1)
  // // 2.
  NodePtr ParseAssign() {
    auto lhs = ParseOr();
    static const char* const ops[] = {"=", "|=", "+=", "-=", "*=", "/=", "%=", "//="};
    for (auto op : ops) {
      if (IsOp(op)) {
        Next();
        // Assignment binds tighter than `//` and does not associate: another assignment
        // after it is refused by the caller.
        return Bin(op, lhs, ParseOr());
      }
    }
    return lhs;
  }

  NodePtr ParseOr() {
    auto lhs = ParseAnd();
    while (IsKw("or")) {
      Next();
      lhs = Bin("or", lhs, ParseAnd());
    }
    return lhs;
  }
  NodePtr ParseAnd() {
    auto lhs = ParseCompare();
    while (IsKw("and")) {
      Next();
      lhs = Bin("and", lhs, ParseCompare());
    }
    return lhs;
  }
  // Takes at most one comparison: 1 < 2 < 3 is refused here and not left to a vaguer error further
  // up.
  NodePtr ParseCompare() {
    auto lhs = ParseAdditive();
    static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
    for (auto op : ops) {
      if (IsOp(op)) {
        Next();
        auto n = Bin(op, lhs, ParseAdditive());
        for (auto op2 : ops)
          if (IsOp(op2)) Fail("comparison operators do not chain; use parentheses");
        return n;
      }
    }
    return lhs;
  }
  // Looping groups to the left, so 10 - 3 - 2 is (10 - 3) - 2, which gives 5.
  NodePtr ParseAdditive() {
    auto lhs = ParseMultiplicative();
    while (IsOp("+") || IsOp("-")) {
      std::string op = Next().text;
      lhs = Bin(op, lhs, ParseMultiplicative());
    }
    return lhs;
  }
  NodePtr ParseMultiplicative() {
    auto lhs = ParseUnary();
    while (IsOp("*") || IsOp("/") || IsOp("%")) {
      std::string op = Next().text;
      lhs = Bin(op, lhs, ParseUnary());
    }
    return lhs;
  }
  NodePtr ParseUnary() {
    DepthGuard g(this);
    if (IsOp("-")) {
      Next();
      auto n = Make(NodeKind::Negate);
      n->kids = {ParseUnary()};
      return n;
    }
    return ParsePostfix();
  }

  // A term with its suffixes: .name, [..], ?, and "as" bindings.
  NodePtr ParsePostfix() {
    DepthGuard g(this);
    NodePtr t = ParsePrimary();
    if (!t) Fail("unexpected " + Describe(Peek()));
    t = ParseSuffixes(t);
    // The binding belongs to one term, not to the expression before it: 1 + 2 as $x | $x is 1 + (2
    // as $x | $x).
    if (IsKw("as")) return ParseBind(t);
    return t;
  }

  // Each turn wraps the term built so far, so the last suffix is the outermost node: .a[0]?
  // becomes a Try around an Index around a Field. A token that is no suffix ends the loop
  // unconsumed.
  NodePtr ParseSuffixes(NodePtr t) {
    while (true) {
      const Token& p = Peek();
      if (p.kind == Tok::Field) {
        auto n = Make(NodeKind::Field);
        n->name = Next().text;
        n->kids = {t};
        t = n;
      } else if (p.kind == Tok::Dot) {
        // ."name", .[ ... ] after a term
        std::size_t save = pos_;
        Next();
        if (Peek().kind == Tok::Quote) {
          auto s = ParseStringToken("");
          t = FieldOrIndex(t, s);
        } else if (Peek().kind == Tok::LBracket) {
          t = ParseBracketSuffix(t);
        } else {
          pos_ = save;
          peeked_.reset();
          Fail("unexpected '.' after a term");
        }
      } else if (p.kind == Tok::LBracket) {
        t = ParseBracketSuffix(t);
      } else if (p.kind == Tok::Question) {
        Next();
        auto n = Make(NodeKind::Try);
        // A null handler means no catch, the same shape that ParseKeywordForm gives a try without
        // one.
        n->kids = {t, nullptr};
        t = n;
      } else {
        return t;
      }
    }
  }

  // A plain string gives the same node as a bare name, so ."a" equals .a. With interpolation or a
  // format the key is known only at run time, hence an Index.
  NodePtr FieldOrIndex(NodePtr term, NodePtr str) {
    if (str->kind == NodeKind::Literal && str->literal.Text()) {
      auto n = Make(NodeKind::Field);
      n->name = *str->literal.Text();
      n->kids = {std::move(term)};
      return n;
    }
    auto n = Make(NodeKind::Index);
    n->kids = {std::move(term), std::move(str)};
    return n;
  }

  // Handles [], [:to], [from:], [from:to] and [key] after a term. ']' and ':' must be ruled out
  // before ParsePipe, which would fail on them. The kids of a Slice are term, from and to, with
  // null for a missing end; [:] is refused, because a leading ':' needs an expression after it.
  NodePtr ParseBracketSuffix(NodePtr t) {
    DepthGuard g(this);
    Expect(Tok::LBracket, "'['");
    if (Peek().kind == Tok::RBracket) {
      Next();
      auto n = Make(NodeKind::Iterate);
      n->kids = {t};
      return n;
    }
    if (Peek().kind == Tok::Colon) {
      Next();
      auto to = ParsePipe();
      Expect(Tok::RBracket, "']'");
      auto n = Make(NodeKind::Slice);
      n->kids = {t, nullptr, to};
      return n;
    }
    auto e = ParsePipe();
    if (Peek().kind == Tok::Colon) {
      Next();
      NodePtr to;
      if (Peek().kind != Tok::RBracket) to = ParsePipe();
      Expect(Tok::RBracket, "']'");
      auto n = Make(NodeKind::Slice);
      n->kids = {t, e, to};
      return n;
    }
    Expect(Tok::RBracket, "']'");
    auto n = Make(NodeKind::Index);
    n->kids = {t, e};
    return n;
  }

  // Patterns joined by ?// are kept in source order. The body is a full pipe, commas included, so
  // the variables stay visible up to the token that closes the surrounding expression.
  NodePtr ParseBind(NodePtr source) {
    ExpectKw("as");
    auto n = Make(NodeKind::Bind);
    n->patterns.push_back(ParsePattern());
    while (Peek().kind == Tok::AltDestructure) {
      Next();
      n->patterns.push_back(ParsePattern());
    }
    Expect(Tok::Pipe, "'|' after the variable binding");
    n->kids = {std::move(source), ParsePipe()};
    return n;
  }

  // Calls itself for elements and values, so patterns nest up to the depth limit. Array and object
  // patterns both need at least one entry, and a trailing comma is refused.
  PatternPtr ParsePattern() {
    DepthGuard g(this);
    auto p = std::make_shared<Pattern>();
    const Token& t = Peek();
    if (t.kind == Tok::Var) {
      if (t.text == "__loc__") Fail("$__loc__ cannot be bound");
      p->kind = PatternKind::Var;
      p->name = Next().text;
      return p;
    }
    if (t.kind == Tok::LBracket) {
      Next();
      p->kind = PatternKind::Array;
      if (Peek().kind == Tok::RBracket) Fail("an array pattern needs at least one element");
      while (true) {
        p->elements.push_back(ParsePattern());
        if (Peek().kind == Tok::Comma) {
          Next();
          continue;
        }
        Expect(Tok::RBracket, "']'");
        break;
      }
      return p;
    }
    if (t.kind == Tok::LBrace) {
      Next();
      p->kind = PatternKind::Object;
      while (true) {
        // An entry is filled in one of three ways: {$x} sets var alone, {$x: [$y]} sets var and
        // value, and {a: $x}, {"a": $x} or {(.k): $x} set key and value.
        PatternEntry e;
        const Token& k = Peek();
        if (k.kind == Tok::Var) {
          e.var = Next().text;
          if (Peek().kind == Tok::Colon) {
            Next();
            e.value = ParsePattern();
          }
        } else if (k.kind == Tok::Ident || k.kind == Tok::Keyword) {
          auto lit = Make(NodeKind::Literal);
          lit->literal.v = Next().text;
          e.key = lit;
          Expect(Tok::Colon, "':' in an object pattern");
          e.value = ParsePattern();
        } else if (k.kind == Tok::Quote) {
          e.key = ParseStringToken("");
          Expect(Tok::Colon, "':' in an object pattern");
          e.value = ParsePattern();
        } else if (k.kind == Tok::LParen) {
          Next();
          e.key = ParsePipe();
          Expect(Tok::RParen, "')'");
          Expect(Tok::Colon, "':' in an object pattern");
          e.value = ParsePattern();
        } else {
          Fail("unexpected " + Describe(k) + " in an object pattern");
        }
        p->entries.push_back(std::move(e));
        if (Peek().kind == Tok::Comma) {
          Next();
          continue;
        }
        Expect(Tok::RBrace, "'}'");
        break;
      }
      return p;
    }
    Fail("expected a pattern ($name, [...] or {...}), found " + Describe(t));
  }

  // Consumes nothing and returns null when the token cannot start a term; ParsePostfix and
  // ParsePrimaryOrFail turn that into an error pointing at it.
  NodePtr ParsePrimary() {
    DepthGuard g(this);
    const Token& t = Peek();
    int line = LineAt(t.pos);
    switch (t.kind) {
      case Tok::Dot: {
        Next();
        if (Peek().kind == Tok::Quote) {
          auto s = ParseStringToken("");
          return FieldOrIndex(Make(NodeKind::Identity), s);
        }
        if (Peek().kind == Tok::LBracket) return ParseBracketSuffix(Make(NodeKind::Identity));
        return Make(NodeKind::Identity);
      }
      case Tok::DotDot: Next(); return Make(NodeKind::RecurseAll);
      case Tok::Field: {
        auto n = Make(NodeKind::Field);
        n->name = Next().text;
        n->kids = {Make(NodeKind::Identity)};
        return n;
      }
      case Tok::Number: {
        auto n = Make(NodeKind::Literal);
        n->literal.v = Next().number;
        return n;
      }
      case Tok::Quote: return ParseStringToken("");
      case Tok::Format: {
        std::string fmt = Next().text;
        if (Peek().kind == Tok::Quote) return ParseStringToken(fmt);
        auto n = Make(NodeKind::Format);
        n->name = fmt;
        return n;
      }
      case Tok::LParen: {
        Next();
        auto e = ParsePipe();
        Expect(Tok::RParen, "')'");
        return e;
      }
      case Tok::LBracket: {
        Next();
        auto n = Make(NodeKind::Array);
        if (Peek().kind == Tok::RBracket) {
          Next();
          // The single null kid stands for [] and tells it from [e].
          n->kids = {nullptr};
          return n;
        }
        n->kids = {ParsePipe()};
        Expect(Tok::RBracket, "']'");
        return n;
      }
      case Tok::LBrace: return ParseObject();
      case Tok::Var: {
        std::string name = Next().text;
        if (name == "__loc__") {
          auto n = Make(NodeKind::Loc);
          n->line = line;
          return n;
        }
        auto n = Make(NodeKind::Var);
        n->name = name;
        return n;
      }
      case Tok::Keyword: return ParseKeywordForm();
      case Tok::Ident: {
        auto n = Make(NodeKind::Call);
        n->name = Next().text;
        n->line = line;
        // Followed by '(' the word stays a call. null sets no value and leaves literal.v as Make
        // created it.
        if (n->name == "true" || n->name == "false" || n->name == "null") {
          if (Peek().kind != Tok::LParen) {
            n->kind = NodeKind::Literal;
            if (n->name == "true") n->literal.v = true;
            if (n->name == "false") n->literal.v = false;
            n->name.clear();
            return n;
          }
        }
        if (Peek().kind == Tok::LParen) {
          Next();
          while (true) {
            // Arguments are separated by ';' and each is a full pipe, so f(1, 2; 3) has two. f()
            // is refused, as ParsePipe finds no term.
            n->kids.push_back(ParsePipe());
            if (Peek().kind == Tok::Semi) {
              Next();
              continue;
            }
            Expect(Tok::RParen, "')' or ';' in the arguments");
            break;
          }
        }
        return n;
      }
      default: return nullptr;
    }
  }

  NodePtr ParseKeywordForm() {
    const Token& t = Peek();
    if (t.text == "reduce" || t.text == "foreach") {
      bool isReduce = t.text == "reduce";
      Next();
      auto n = Make(isReduce ? NodeKind::Reduce : NodeKind::Foreach);
      // The source is parsed without ParsePostfix, which would take the 'as' for an ordinary
      // binding and then demand a '|'.
      auto src = ParseSuffixes(ParsePrimaryOrFail());
      ExpectKw("as");
      n->patterns.push_back(ParsePattern());
      while (Peek().kind == Tok::AltDestructure) {
        Next();
        n->patterns.push_back(ParsePattern());
      }
      Expect(Tok::LParen, "'('");
      auto init = ParsePipe();
      Expect(Tok::Semi, "';'");
      auto update = ParsePipe();
      NodePtr extract;
      if (!isReduce && Peek().kind == Tok::Semi) {
        Next();
        extract = ParsePipe();
      }
      Expect(Tok::RParen, "')'");
      n->kids = {src, init, update};
      // A Foreach has four kids in any case, the last null without an extract; a Reduce has three.
      if (!isReduce) n->kids.push_back(extract);
      return n;
    }
    if (t.text == "if") {
      Next();
      return ParseIfRest();
    }
    if (t.text == "try") {
      Next();
      auto n = Make(NodeKind::Try);
      // try takes one term with its suffixes, so try f // 1 reads as (try f) // 1.
      auto body = ParsePostTerm();
      NodePtr handler;
      if (IsKw("catch")) {
        Next();
        handler = ParsePostTerm();
      }
      n->kids = {body, handler};
      return n;
    }
    if (t.text == "label") {
      Next();
      if (Peek().kind != Tok::Var) Fail("expected '$name' after 'label'");
      auto n = Make(NodeKind::Label);
      n->name = Next().text;
      Expect(Tok::Pipe, "'|' after the label");
      n->kids = {ParsePipe()};
      return n;
    }
    // ParsePipe takes a leading def itself; this case serves one in operand position, as in 1 +
    // def f: 2; f.
    if (t.text == "def") {
      auto def = ParseFuncDef();
      auto n = Make(NodeKind::FuncDef);
      n->def = std::move(def);
      n->kids = {ParsePipe()};
      return n;
    }
    if (t.text == "break") {
      Next();
      if (Peek().kind != Tok::Var) Fail("expected '$name' after 'break'");
      auto n = Make(NodeKind::Break);
      n->name = Next().text;
      return n;
    }
    if (t.text == "import" || t.text == "include")
      Fail("'" + t.text + "' is not supported: a program cannot load modules");
    if (t.text == "__loc__") Fail("unexpected '__loc__'");
    Fail("unexpected keyword '" + t.text + "'");
  }

  NodePtr ParsePrimaryOrFail() {
    auto t = ParsePrimary();
    if (!t) Fail("unexpected " + Describe(Peek()));
    return t;
  }
  // A term with its suffixes but no "as" binding: the operand of try and catch.
  NodePtr ParsePostTerm() {
    DepthGuard g(this);
    if (IsOp("-")) {
      Next();
      auto n = Make(NodeKind::Negate);
      n->kids = {ParsePostTerm()};
      return n;
    }
    return ParseSuffixes(ParsePrimaryOrFail());
  }

  // Runs after if or elif has been consumed. An elif becomes a nested If in the else place, and as
  // that inner call takes the 'end', the outer one returns without expecting another. if a then b
  // elif c then d end gives If(a, b, If(c, d, null)), null marking the missing else.
  NodePtr ParseIfRest() {
    DepthGuard g(this);
    auto n = Make(NodeKind::If);
    auto cond = ParsePipe();
    ExpectKw("then");
    auto then = ParsePipe();
    NodePtr otherwise;
    if (IsKw("elif")) {
      Next();
      otherwise = ParseIfRest();
      n->kids = {cond, then, otherwise};
      return n;
    }
    if (IsKw("else")) {
      Next();
      otherwise = ParsePipe();
    }
    ExpectKw("end");
    n->kids = {cond, then, otherwise};
    return n;
  }

  // Builds entries of key and value, where the short forms supply their own value: {$x} stands for
  // {x: $x}, {a} for {a: .a}. Entries keep source order, duplicates included, and a trailing comma
  // is allowed.
  NodePtr ParseObject() {
    DepthGuard g(this);
    Expect(Tok::LBrace, "'{'");
    auto n = Make(NodeKind::Object);
    if (Peek().kind == Tok::RBrace) {
      Next();
      return n;
    }
    while (true) {
      ObjectEntry e;
      const Token& k = Peek();
      bool hasValue = true;
      NodePtr shorthandValue;
      if (k.kind == Tok::Var) {
        std::string name = Next().text;
        auto lit = Make(NodeKind::Literal);
        lit->literal.v = name;
        e.key = lit;
        if (name == "__loc__") {
          auto loc = Make(NodeKind::Loc);
          loc->line = LineAt(k.pos);
          shorthandValue = loc;
        } else {
          auto v = Make(NodeKind::Var);
          v->name = name;
          shorthandValue = v;
        }
        hasValue = Peek().kind == Tok::Colon;
        if (hasValue) Fail("unexpected ':' after a variable key; use ($name): value");
      } else if (k.kind == Tok::Ident || k.kind == Tok::Keyword) {
        std::string name = Next().text;
        auto lit = Make(NodeKind::Literal);
        lit->literal.v = name;
        e.key = lit;
        if (Peek().kind != Tok::Colon) {
          if (k.kind == Tok::Keyword) Fail("a keyword key needs a value");
          auto f = Make(NodeKind::Field);
          f->name = name;
          f->kids = {Make(NodeKind::Identity)};
          shorthandValue = f;
          hasValue = false;
        }
      } else if (k.kind == Tok::Number) {
        // jq accepts a number key only to report it; refuse it here.
        Fail("object keys must be strings");
      } else if (k.kind == Tok::Quote || k.kind == Tok::Format) {
        NodePtr s;
        if (k.kind == Tok::Format) {
          std::string fmt = Next().text;
          if (Peek().kind != Tok::Quote) Fail("expected a string after @" + fmt + " in an object key");
          s = ParseStringToken(fmt);
        } else {
          s = ParseStringToken("");
        }
        e.key = s;
        if (Peek().kind != Tok::Colon) {
          hasValue = false;
          // The key string doubles as the lookup: a plain one gives a Field, an interpolated one
          // an Index.
          shorthandValue = FieldOrIndex(Make(NodeKind::Identity), s);
        }
      } else if (k.kind == Tok::LParen) {
        Next();
        e.key = ParsePipe();
        Expect(Tok::RParen, "')'");
        // A computed key has no short form, so the ':' is demanded at once.
        if (Peek().kind != Tok::Colon) Fail("expected ':' after a computed key");
      } else {
        Fail("unexpected " + Describe(k) + " in an object");
      }
      if (hasValue) {
        Expect(Tok::Colon, "':'");
        // The value stops at a comma, which starts the next pair. Several outputs for one key need
        // parentheses, as in {a: (1, 2)}.
        e.value = ParseObjectValue();
      } else {
        e.value = shorthandValue;
      }
      n->entries.push_back(std::move(e));
      if (Peek().kind == Tok::Comma) {
        Next();
        if (Peek().kind == Tok::RBrace) {
          Next();
          return n;
        }
        continue;
      }
      Expect(Tok::RBrace, "'}' or ',' in an object");
      return n;
    }
  }

  // An object value: terms joined by pipes, no commas (they separate the pairs).
  NodePtr ParseObjectValue() {
    DepthGuard g(this);
    auto lhs = ParseAlt();
    if (Peek().kind == Tok::Pipe) {
      Next();
      return Bin("|", lhs, ParseObjectValue());
    }
    return lhs;
  }

  // The caller must pass a code point up to 0x10FFFF that is no surrogate, which ParseStringToken
  // ensures. For 0xE9 the second branch writes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads four hex digits from the given offset without moving pos_, so the caller can inspect a
  // second escape before deciding to consume it. The digits 00e9 give 0xE9.
  std::uint32_t Hex4(std::size_t at) {
    if (at + 4 > src_.size()) Fail("truncated \\u escape", at);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      char c = src_[at + i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else Fail("invalid \\u escape", at);
    }
    return v;
  }

  // The current token is an opening quote: reads the string up to its closing quote.
  NodePtr ParseStringToken(const std::string& format) {
    DepthGuard g(this);
    if (Peek().kind != Tok::Quote) Fail("expected a string");
    std::size_t start = Peek().pos;
    // From here the bytes are read directly, so no looked-ahead token may remain; pos_ goes to the
    // first byte after the quote.
    peeked_.reset();
    pos_ = start + 1;
    std::vector<StringPart> parts;
    std::string cur;
    int line = LineAt(start);
    while (true) {
      if (pos_ >= src_.size()) Fail("unterminated string", start);
      char c = src_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') {
        cur += c;
        ++pos_;
        continue;
      }
      if (pos_ + 1 >= src_.size()) Fail("unterminated string", start);
      char e = src_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"': cur += '"'; break;
        case '\\': cur += '\\'; break;
        case '/': cur += '/'; break;
        case 'b': cur += '\b'; break;
        case 'f': cur += '\f'; break;
        case 'n': cur += '\n'; break;
        case 'r': cur += '\r'; break;
        case 't': cur += '\t'; break;
        case 'u': {
          std::uint32_t cp = Hex4(pos_);
          pos_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 1 < src_.size() && src_[pos_] == '\\' && src_[pos_ + 1] == 'u') {
            std::uint32_t lo = Hex4(pos_ + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              pos_ += 6;
            }
          }
          // A surrogate left without its partner has no UTF-8 form and becomes the replacement
          // character U+FFFD.
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          AppendUTF8(cur, cp);
          break;
        }
        case '(': {
          if (!cur.empty() || parts.empty() || parts.back().expr) parts.push_back(StringPart{cur, nullptr});
          cur.clear();
          // peeked_ is empty and pos_ is just behind the '(', so the expression is lexed from
          // there. It may hold strings with interpolations of their own, which come back into this
          // method.
          auto e2 = ParsePipe();
          // The ')' must be the last token lexed: one more would read string text as program text.
          if (Peek().kind != Tok::RParen) Fail("expected ')' closing the interpolation");
          peeked_.reset();  // pos_ is already after ')'
          parts.push_back(StringPart{"", e2});
          break;
        }
        default: Fail(std::string("invalid escape '\\") + e + "'", pos_ - 2);
      }
    }
    bool interpolated = false;
    for (auto& p : parts)
      if (p.expr) interpolated = true;
    // With neither interpolation nor format the string is a constant, wholly in cur. A format
    // alone still leads to a String node, so that its name is kept.
    if (!interpolated && format.empty()) {
      auto n = Make(NodeKind::Literal);
      n->literal.v = cur;
      n->line = line;
      return n;
    }
    if (!cur.empty() || parts.empty()) parts.push_back(StringPart{cur, nullptr});
    // Literal parts are kept between interpolations, even empty ones, only where needed.
    std::vector<StringPart> clean;
    // For "a\(.x)\(.y)" the parts are a, .x, an empty text and .y; the loop drops the empty one.
    // The node can end up with no parts, as for a format before an empty string.
    for (auto& p : parts)
      if (p.expr || !p.text.empty()) clean.push_back(p);
    auto n = Make(NodeKind::String);
    n->name = format;
    n->parts = std::move(clean);
    n->line = line;
    return n;
  }
};

}  // namespace

namespace {

// Length is checked before any parsing. This is the border between exceptions and results: a
// ParseError becomes the error value and does not leave.
Result<Query> ParseText(std::string_view text) {
  if (text.size() > kMaxProgramBytes)
    return std::unexpected(New("jq program too long (" + std::to_string(text.size()) + " bytes; the limit is " +
                               std::to_string(kMaxProgramBytes) + ")"));
  try {
    Parser p(text);
    return Query(p.ParseProgram());
  } catch (const ParseError& e) {
    return std::unexpected(New(e.message));
  }
}

}  // namespace

// A failure of the first parse is returned as it is, with its position. The second pass uses
// ParseText and not Parse, which would print and check again without end. Its tree is thrown away:
// the caller gets the one built from the source.
Result<Query> Parse(std::string_view text) {
  auto q = ParseText(text);
  if (!q) return q;
  // The canonical text puts parentheses where the source may have none, so it can nest deeper
  // than the source did. A program whose canonical text would be refused is refused itself:
  // every program accepted prints as one that is accepted again.
  if (!ParseText(q->String())) {
    return std::unexpected(New("program nested too deeply (more than " + std::to_string(kMaxNesting) +
                               " levels once written out)"));
  }
  return q;
}

}  // namespace support::jq
