// Lexing and parsing of template text into trees.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/format.h"
#include "templating/internal/texttemplate/tree.h"

namespace templating::texttemplate {
namespace {

// Splits template text into a flat vector of tokens, builds node trees from it by recursive
// descent, and can print a tree back as source. ParseText makes a Parser, whose constructor runs
// the Lexer over the whole text before parsing starts, so a lexing failure travels as a last Error
// token and is reported once the parser reaches it. Parse then moves an index over the tokens,
// with block control, pipelines, commands and operands calling one another downwards. The tree of
// the text itself and those from define and block gather in one list, keyed by name. Failures are
// thrown as ParseError and become a Result error in ParseText.
enum class Tok {
  Error, Bool, Char, CharConstant, Assign, Declare, Eof, Field, Identifier, LeftDelim, LeftParen, Number,
  Pipe, RawString, RightDelim, RightParen, Space, String, Text, Variable,
  // keywords
  Block, Break, Continue, Define, Dot, Else, End, If, Nil, Range, Template, With,
};

// The val of an Error item is the message rather than source text. For other items it is the exact
// source slice, with quotes, the leading "$" or the leading "." still attached; the parser strips
// or unquotes it.
struct Item {
  Tok typ;
  std::size_t pos;
  std::string val;
  int line;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded. The unsigned
// parameter matters: std::isalnum is undefined for negative values, which a plain char may hold.
bool IsAlnum(unsigned char c) { return c == '_' || std::isalnum(c) || c >= 0x80; }

// "U+0040 '@'" as the lexer's messages print a character.
std::string CharName(std::string_view text, std::size_t pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  // Starts as the raw byte, so a multi-byte sequence cut off by the end of the text is printed as
  // that single byte. A complete one is decoded: E2 82 AC gives 0x2000 | 0x80 | 0x2C, that is
  // U+20AC, with n = 3.
  std::uint32_t r = c;
  std::size_t n = 1;
  if (c >= 0xC0 && c < 0xE0 && pos + 1 < text.size()) r = ((c & 0x1F) << 6) | (text[pos + 1] & 0x3F), n = 2;
  else if (c >= 0xE0 && c < 0xF0 && pos + 2 < text.size())
    r = ((c & 0x0F) << 12) | ((text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F), n = 3;
  else if (c >= 0xF0 && pos + 3 < text.size())
    r = ((c & 0x07) << 18) | ((text[pos + 1] & 0x3F) << 12) | ((text[pos + 2] & 0x3F) << 6) | (text[pos + 3] & 0x3F),
    n = 4;
  std::string out = support::Sprintf("U+%04X", r);
  // Control characters and DEL are shown by number alone, since printing them would garble the
  // message.
  if (r >= 0x20 && r != 0x7F) out += " '" + std::string(text.substr(pos, n)) + "'";
  return out;
}

// Alternates between two modes, text outside the delimiters and tokens inside them, with pos_ as
// the shared cursor. A mode function returns false when lexing is over, and by then it has
// appended a last Eof or Error item. The parser relies on that: the vector is never empty and has
// a definite end.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // Meant for one call per Lexer, because the items are moved out and the cursor is left where
  // lexing stopped.
  std::vector<Item> Run() {
    while (true) {
      if (!LexText()) break;
      if (!LexAction()) break;
    }
    return std::move(items_);
  }

 private:
  // The line of a position; positions are asked for in increasing order.
  int LineAt(std::size_t p) {
    // Resumes from the last position instead of the start, so counting lines costs one pass over
    // the text in total. A smaller p than before would get the later line.
    for (; lpos_ < p && lpos_ < s_.size(); ++lpos_)
      if (s_[lpos_] == '\n') ++lline_;
    return lline_;
  }
  void Emit(Tok t, std::size_t start, std::size_t end) {
    // The slice is copied into the item, so tokens do not depend on the lexer or its view once Run
    // has returned.
    items_.push_back({t, start, std::string(s_.substr(start, end - start)), LineAt(start)});
  }
  // The error is placed at pos_, so where the cursor stands at the call decides the reported line.
  // For an unterminated string it still points at the opening quote.
  void Fail(std::string msg) { items_.push_back({Tok::Error, pos_, std::move(msg), LineAt(pos_)}); }
  void Skip(std::size_t to) { pos_ = to; }
  bool AtRightDelim(bool& trim) const {
    // The trim form is four characters, a blank followed by "-}}". The blank is required; "3-}}"
    // does not match here.
    if (pos_ + 3 < s_.size() && IsSpace(s_[pos_]) && s_[pos_ + 1] == '-' && s_.substr(pos_ + 2, 2) == "}}") {
      trim = true;
      return true;
    }
    trim = false;
    return s_.substr(pos_, 2) == "}}";
  }

  // Text up to the next action; false at the end of input.
  bool LexText() {
    std::size_t x = s_.find("{{", pos_);
    if (x == std::string_view::npos) {
      // Trailing text gets its own item, and none is made when the input ends right after an
      // action, so empty Text items do not occur.
      if (pos_ < s_.size()) Emit(Tok::Text, pos_, s_.size());
      items_.push_back({Tok::Eof, s_.size(), "", LineAt(s_.size())});
      return false;
    }
    // The dash trims only when a blank follows it. "{{- 3}}" trims the text before it, while
    // "{{-3}}" is an action holding the number -3.
    bool trim = x + 3 < s_.size() && s_[x + 2] == '-' && IsSpace(s_[x + 3]);
    // Trimming stops at pos_, so it cannot reach back into the previous action. If the text was
    // all blanks, end meets pos_ and no Text item is made.
    std::size_t end = x;
    if (trim)
      while (end > pos_ && IsSpace(s_[end - 1])) --end;
    if (end > pos_) Emit(Tok::Text, pos_, end);
    Skip(x);
    std::size_t after = x + 2 + (trim ? 2 : 0);
    // The comment check comes before LeftDelim is emitted, so a comment leaves no trace in the
    // token stream and the parser has no case for it.
    if (s_.substr(after, 2) == "/*") return LexComment(after);
    Emit(Tok::LeftDelim, x, x + 2);
    Skip(after);
    return true;
  }

  bool LexComment(std::size_t start) {
    Skip(start);
    std::size_t close = s_.find("*/", start + 2);
    if (close == std::string_view::npos) {
      Fail("unclosed comment");
      return false;
    }
    Skip(close + 2);
    bool trim = false;
    if (!AtRightDelim(trim)) {
      Fail("comment ends before closing delimiter");
      return false;
    }
    Skip(pos_ + (trim ? 4 : 2));
    if (trim) {
      std::size_t e = pos_;
      while (e < s_.size() && IsSpace(s_[e])) ++e;
      Skip(e);
    }
    // The text mode goes on from here, since a comment is a whole action in itself. The result is
    // passed up, so true still means that a LeftDelim was just emitted.
    return LexText();
  }

  bool AtTerminator() const {
    if (pos_ >= s_.size()) return true;
    char c = s_[pos_];
    if (IsSpace(c)) return true;
    switch (c) {
      // These may touch the end of a name, field or variable. "=" is not among them, so "$x=1" is
      // refused as a bad character while "$x:=1" and "$x =1" get through.
      case '.': case ',': case '|': case ':': case ')': case '(': return true;
      default: break;
    }
    return s_.substr(pos_, 2) == "}}";
  }

  // Inside an action, up to and including its closing delimiter.
  bool LexAction() {
    int parens = 0;
    while (true) {
      bool trim = false;
      if (AtRightDelim(trim)) {
        // Parentheses are balanced per action and checked here, so the parser never receives a
        // RightDelim while a parenthesis is open.
        if (parens != 0) {
          Fail("unclosed left paren");
          return false;
        }
        std::size_t d = pos_ + (trim ? 2 : 0);
        // Steps over the " -" of a trim marker, so that the RightDelim item covers just "}}". The
        // blanks after the delimiter are then dropped before text mode resumes.
        Skip(d);
        Emit(Tok::RightDelim, d, d + 2);
        pos_ = d + 2;
        if (trim) {
          std::size_t e = pos_;
          while (e < s_.size() && IsSpace(s_[e])) ++e;
          Skip(e);
        }
        return true;
      }
      if (pos_ >= s_.size()) {
        Fail("unclosed action");
        return false;
      }
      char c = s_[pos_];
      std::size_t start = pos_;
      if (IsSpace(c)) {
        std::size_t e = pos_;
        while (e < s_.size() && IsSpace(s_[e])) ++e;
        if (e < s_.size() && s_[e] == '-' && s_.substr(e + 1, 2) == "}}") {
          // The last blank belongs to the trim marker " -}}".
          if (e - 1 > start) Emit(Tok::Space, start, e - 1);
          pos_ = e - 1;
          continue;
        }
        Emit(Tok::Space, start, e);
        pos_ = e;
        continue;
      }
      switch (c) {
        case '=': Emit(Tok::Assign, start, start + 1); pos_ = start + 1; continue;
        case ':':
          // A lone ":" has no meaning inside an action, so it fails here rather than as a Char
          // token.
          if (s_.substr(start, 2) != ":=") {
            Fail("expected :=");
            return false;
          }
          Emit(Tok::Declare, start, start + 2);
          pos_ = start + 2;
          continue;
        case '|': Emit(Tok::Pipe, start, start + 1); pos_ = start + 1; continue;
        case '"': {
          std::size_t e = start + 1;
          while (true) {
            if (e >= s_.size() || s_[e] == '\n') {
              Fail("unterminated quoted string");
              return false;
            }
            // Skips the escaped character together with its backslash, so an escaped quote does
            // not end the string. Whether the escape is valid is decided later by Unquote. An
            // escaped newline is left for the check above, which rejects it.
            if (s_[e] == '\\' && e + 1 < s_.size() && s_[e + 1] != '\n') {
              e += 2;
              continue;
            }
            if (s_[e] == '"') break;
            ++e;
          }
          Emit(Tok::String, start, e + 1);
          pos_ = e + 1;
          continue;
        }
        case '`': {
          // Raw strings have no escapes and may span lines, so the next backquote always ends
          // them.
          std::size_t e = s_.find('`', start + 1);
          if (e == std::string_view::npos) {
            Fail("unterminated raw quoted string");
            return false;
          }
          Emit(Tok::RawString, start, e + 1);
          pos_ = e + 1;
          continue;
        }
        case '\'': {
          std::size_t e = start + 1;
          while (true) {
            if (e >= s_.size() || s_[e] == '\n') {
              Fail("unterminated character constant");
              return false;
            }
            if (s_[e] == '\\' && e + 1 < s_.size() && s_[e + 1] != '\n') {
              e += 2;
              continue;
            }
            if (s_[e] == '\'') break;
            ++e;
          }
          Emit(Tok::CharConstant, start, e + 1);
          pos_ = e + 1;
          continue;
        }
        case '$':
        case '.': {
          // A dot before a digit starts a number such as ".5"; this has to be tested before
          // fields, whose names could otherwise begin with that digit.
          if (c == '.' && start + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[start + 1]))) {
            if (!LexNumber()) return false;
            continue;
          }
          // Moves past the sigil first. If a terminator follows at once, the token is a bare "$"
          // or "."; otherwise the name is read and must itself end at a terminator. ".a.b"
          // therefore becomes two Field items, ".a" and ".b", which Operand joins again.
          pos_ = start + 1;
          if (AtTerminator()) {
            Emit(c == '$' ? Tok::Variable : Tok::Dot, start, pos_);
            continue;
          }
          while (pos_ < s_.size() && IsAlnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
          if (!AtTerminator()) {
            Fail("bad character " + CharName(s_, pos_));
            return false;
          }
          Emit(c == '$' ? Tok::Variable : Tok::Field, start, pos_);
          continue;
        }
        case '(': Emit(Tok::LeftParen, start, start + 1); pos_ = start + 1; ++parens; continue;
        case ')':
          --parens;
          if (parens < 0) {
            Fail("unexpected right paren " + CharName(s_, start));
            return false;
          }
          Emit(Tok::RightParen, start, start + 1);
          pos_ = start + 1;
          continue;
        default: break;
      }
      // A sign always starts a number here, as there is no arithmetic in actions. A sign with
      // nothing after it still becomes a Number item and is refused later by Parser::Number.
      if (c == '+' || c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        if (!LexNumber()) return false;
        continue;
      }
      if (IsAlnum(static_cast<unsigned char>(c))) {
        while (pos_ < s_.size() && IsAlnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (!AtTerminator()) {
          Fail("bad character " + CharName(s_, pos_));
          return false;
        }
        std::string_view word = s_.substr(start, pos_ - start);
        Tok t = Tok::Identifier;
        static const std::pair<std::string_view, Tok> kKeywords[] = {
            {"block", Tok::Block}, {"break", Tok::Break}, {"continue", Tok::Continue}, {"define", Tok::Define},
            {"else", Tok::Else},   {"end", Tok::End},     {"if", Tok::If},             {"range", Tok::Range},
            {"nil", Tok::Nil},     {"template", Tok::Template}, {"with", Tok::With},
        };
        // The whole word is compared, so "iffy" or "ended" stays an Identifier.
        for (const auto& [k, kt] : kKeywords)
          if (word == k) t = kt;
        if (word == "true" || word == "false") t = Tok::Bool;
        Emit(t, start, pos_);
        continue;
      }
      // Other printable ASCII passes through as Char. The parser gives a meaning to "," alone,
      // between range variables; elsewhere a Char ends in an "unexpected" error that can name its
      // context.
      if (static_cast<unsigned char>(c) < 0x80 && std::isprint(static_cast<unsigned char>(c))) {
        Emit(Tok::Char, start, start + 1);
        pos_ = start + 1;
        continue;
      }
      Fail("unrecognized character in action: " + CharName(s_, start));
      return false;
    }
  }

  // Finds where the number ends and checks its shape loosely; the value and the finer syntax are
  // settled in Parser::Number. A prefix picks the digit set used on both sides of the point.
  bool LexNumber() {
    std::size_t start = pos_;
    std::size_t p = pos_;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
    std::string_view digits = "0123456789_";
    if (s_.substr(p, 1) == "0" && p + 1 < s_.size()) {
      char x = s_[p + 1];
      if (x == 'x' || x == 'X') p += 2, digits = "0123456789abcdefABCDEF_";
      else if (x == 'o' || x == 'O') p += 2, digits = "01234567_";
      else if (x == 'b' || x == 'B') p += 2, digits = "01_";
    }
    auto run = [&](std::string_view set) {
      while (p < s_.size() && set.find(s_[p]) != std::string_view::npos) ++p;
    };
    run(digits);
    if (p < s_.size() && s_[p] == '.') ++p, run(digits);
    // The size of the digit set tells the base: 11 characters is the decimal set, 23 the
    // hexadecimal one. An "e" exponent applies to decimal only, because in hexadecimal "e" is a
    // digit and the exponent is written with "p".
    if (digits.size() == 11 && p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
      ++p;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      run("0123456789_");
    }
    if (digits.size() == 23 && p < s_.size() && (s_[p] == 'p' || s_[p] == 'P')) {
      ++p;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      run("0123456789_");
    }
    // A letter straight after the number makes it malformed, as in "12ab". The message quotes the
    // text up to and including the first offending byte, here "12a".
    if (p < s_.size() && IsAlnum(static_cast<unsigned char>(s_[p]))) {
      Fail(support::Sprintf("bad number syntax: %q", std::string(s_.substr(start, p + 1 - start))));
      return false;
    }
    Emit(Tok::Number, start, p);
    pos_ = p;
    return true;
  }

  // A view, not a copy: the text must outlive the lexer. The Parser constructor meets this by
  // lexing the string it owns.
  std::string_view s_;
  std::size_t pos_ = 0;
  // How far newlines have been counted, with lline_ the line number at that point. Both are moved
  // only by LineAt.
  std::size_t lpos_ = 0;
  int lline_ = 1;
  std::vector<Item> items_;
};

// Unquotes a Go-style string or character literal.
bool AppendRune(std::string& out, std::uint32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return false;
  if (r < 0x80) out += static_cast<char>(r);
  else if (r < 0x800) out += static_cast<char>(0xC0 | (r >> 6)), out += static_cast<char>(0x80 | (r & 0x3F));
  else if (r < 0x10000)
    out += static_cast<char>(0xE0 | (r >> 12)), out += static_cast<char>(0x80 | ((r >> 6) & 0x3F)),
        out += static_cast<char>(0x80 | (r & 0x3F));
  else
    out += static_cast<char>(0xF0 | (r >> 18)), out += static_cast<char>(0x80 | ((r >> 12) & 0x3F)),
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F)), out += static_cast<char>(0x80 | (r & 0x3F));
  return true;
}

support::Result<std::string> Unquote(std::string_view lit) {
  auto bad = [] { return std::unexpected(support::New("invalid syntax")); };
  // A lone quote character would match itself as both ends, so at least two characters are needed
  // before front and back are compared.
  if (lit.size() < 2) return bad();
  char q = lit.front();
  if (lit.back() != q) return bad();
  std::string_view body = lit.substr(1, lit.size() - 2);
  if (q == '`') {
    std::string out;
    // Carriage returns are dropped from raw strings, as Go does, so a file with CRLF line ends
    // yields the same value as one with LF.
    for (char c : body)
      if (c != '\r') out += c;
    return out;
  }
  std::string out;
  for (std::size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == q) return bad();
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return bad();
    char e = body[i + 1];
    i += 2;
    // Reads exactly n hexadecimal digits at i and moves i past them, or returns nullopt and leaves
    // i alone. At most 8 digits are asked for, so the value fits 32 bits.
    auto hex = [&](int n) -> std::optional<std::uint32_t> {
      if (i + n > body.size()) return std::nullopt;
      std::uint32_t v = 0;
      for (int k = 0; k < n; ++k) {
        char h = body[i + k];
        int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                : (h >= 'a' && h <= 'f')                  ? h - 'a' + 10
                : (h >= 'A' && h <= 'F')                  ? h - 'A' + 10
                                                          : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
      }
      i += n;
      return v;
    };
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '\'':
      case '"':
        // A quote may be escaped only inside its own kind of literal: \' is invalid in a
        // double-quoted string, and \" in a character constant.
        if (e != q) return bad();
        out += e;
        break;
      case 'x': {
        auto v = hex(2);
        if (!v) return bad();
        out += static_cast<char>(*v);
        break;
      }
      case 'u':
      case 'U': {
        auto v = hex(e == 'u' ? 4 : 8);
        if (!v || !AppendRune(out, *v)) return bad();
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // Octal escapes have exactly three digits, the first of which is already in e. "\101"
          // runs 1, 8, 65 and gives "A".
          if (i + 2 > body.size()) return bad();
          std::uint32_t v = static_cast<std::uint32_t>(e - '0');
          for (int k = 0; k < 2; ++k) {
            char d = body[i + k];
            if (d < '0' || d > '7') return bad();
            v = v * 8 + static_cast<std::uint32_t>(d - '0');
          }
          // Three octal digits reach 511, but the result must fit one byte: "\377" is the largest
          // accepted and "\400" fails.
          if (v > 255) return bad();
          i += 2;
          out += static_cast<char>(v);
          break;
        }
        return bad();
    }
  }
  return out;
}

// Integer text with an optional sign, base prefix and underscores, as Go's base-0 parsing
// reads it.
bool ParseInteger(std::string_view text, bool& neg, std::uint64_t& mag) {
  // The result comes back as sign and magnitude, which lets the caller tell -9223372036854775808
  // from an overflow. False covers both malformed and too large input; the caller then tries the
  // text as a float.
  neg = false;
  std::size_t p = 0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) neg = text[p] == '-', ++p;
  int base = 10;
  bool prefixed = false;
  if (text.size() - p >= 2 && text[p] == '0') {
    char x = text[p + 1];
    // A leading 0 with no letter after it means octal, so "017" is 15 and "08" fails on the digit
    // 8.
    if (x == 'x' || x == 'X') base = 16, p += 2, prefixed = true;
    else if (x == 'o' || x == 'O') base = 8, p += 2, prefixed = true;
    else if (x == 'b' || x == 'B') base = 2, p += 2, prefixed = true;
    else base = 8, p += 1;
  }
  std::string digits;
  // An underscore may follow a base prefix ("0x_1f") and separates digits elsewhere.
  bool last_us = false;
  (void)prefixed;
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (c == '_') {
      if (last_us) return false;
      last_us = true;
      continue;
    }
    last_us = false;
    digits += c;
  }
  if (last_us && !digits.empty()) return false;
  if (digits.empty()) {
    if (base == 8 && !prefixed) {  // "0" alone
      mag = 0;
      return true;
    }
    return false;
  }
  mag = 0;
  for (char c : digits) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                  ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                  ? c - 'A' + 10
                                                      : 99;
    if (d >= base) return false;
    // Tests for overflow before multiplying. With base 10 and mag 1844674407370955161, a last
    // digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (mag > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return false;
    mag = mag * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return true;
}

// Underscores only between digits, or right after a base prefix.
bool UnderscoresOK(std::string_view t) {
  auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '_') continue;
    // Recognizes the underscore in "0x_1F", which has a letter rather than a digit before it.
    bool after_prefix = i >= 2 && t[i - 2] == '0' && std::string_view("xXoObB").find(t[i - 1]) != std::string_view::npos;
    if (i == 0 || i + 1 >= t.size() || !digit(t[i + 1]) || (!digit(t[i - 1]) && !after_prefix)) return false;
  }
  return true;
}

// Describes a token for "unexpected ..." messages. Keywords and the dot get angle brackets, as in
// "<end>", so that they stand out from quoted source text; values over ten bytes are shortened.
std::string ItemString(const Item& it) {
  switch (it.typ) {
    case Tok::Eof: return "EOF";
    case Tok::Error: return it.val;
    case Tok::Block: case Tok::Break: case Tok::Continue: case Tok::Define: case Tok::Else: case Tok::End:
    case Tok::If: case Tok::Range: case Tok::Nil: case Tok::Template: case Tok::With: case Tok::Dot:
      return "<" + it.val + ">";
    default: break;
  }
  if (it.val.size() > 10) return support::Sprintf("%.10q...", it.val);
  return support::Quote(it.val);
}

// Thrown by Errorf and caught in ParseText. Nothing in between catches it, so counters and saved
// state need no restoring on the error path: the parser is simply discarded.
struct ParseError {
  std::string message;
};

// Each parsing method starts at the current token and leaves the index after what it consumed. The
// references to Item that the methods hold stay valid because items_ is not changed after
// construction.
class Parser {
 public:
  Parser(std::string_view name, std::string_view text, const FuncMap& funcs)
      : name_(name), text_(std::make_shared<const std::string>(text)), funcs_(funcs) {
    // Lexes the member string instead of the argument, so the caller's text need not outlive the
    // constructor.
    items_ = Lexer(*text_).Run();
  }

  ParseResult Parse() {
    auto body = NewTree(name_);
    vars_ = {"$"};
    body->root = std::make_unique<Node>(Node::Type::List, 0, 1);
    while (Peek().typ != Tok::Eof) {
      if (Peek().typ == Tok::LeftDelim) {
        // Looks ahead for define, which is recognized only here at the top level. Inside a list,
        // {{define}} reaches Action as an ordinary token and fails there. For other actions the
        // index goes back to the delimiter and TextOrAction reads it again.
        std::size_t mark = i_;
        Next();
        if (NextNonSpace().typ == Tok::Define) {
          ParseDefinition();
          continue;
        }
        i_ = mark;
      }
      auto n = TextOrAction();
      // At the top level no control structure is open, so an end or else has nothing to close.
      if (n.kind != Piece::Node) Errorf("unexpected " + std::string(n.kind == Piece::End ? "{{end}}" : "{{else}}"));
      body->root->nodes.push_back(std::move(n.node));
    }
    // Added last, after all definitions, so the duplicate rules in Add also decide between the
    // text's own body and a define of the same name.
    Add(body);
    ParseResult out;
    for (auto& t : order_) {
      // Compares the pointer as well as the name, because Add may have kept a define under this
      // name and dropped the body.
      if (t->name == name_ && t.get() == body.get()) {
        out.body = t;
      } else {
        out.defined.push_back(t);
      }
    }
    // The body under the template's own name, unless a define of that name took its place.
    if (!out.body) {
      for (auto& t : out.defined)
        if (t->name == name_) out.body = t;
      std::erase_if(out.defined, [&](const auto& t) { return t == out.body; });
    }
    return out;
  }

 private:
  // What TextOrAction yields: either a node, or the news that an end or else was read. The latter
  // has no node and is handed up by ItemList to the construct that owns the list.
  struct Piece {
    enum Kind { Node, End, Else } kind = Node;
    // Qualified because the enumerator Node above hides the type name inside this struct.
    std::unique_ptr<texttemplate::Node> node;
    std::size_t pos = 0;
    int line = 0;
  };

  std::shared_ptr<Tree> NewTree(std::string name) {
    auto t = std::make_shared<Tree>();
    t->name = std::move(name);
    // Trees from define and block have their own name, but keep the name of the text they were
    // parsed from here. They also share ownership of the text, which therefore outlives the
    // parser.
    t->parse_name = name_;
    t->text = text_;
    return t;
  }

  [[noreturn]] void Errorf(const std::string& msg) {
    throw ParseError{support::Sprintf("template: %s:%d: %s", name_, items_[far_].line, msg)};
  }

  // Errors name the line of the furthest token looked at.
  const Item& Peek() {
    far_ = std::max(far_, i_);
    return items_[i_];
  }
  // At the last item the index stays put and eof_ records that fact, so reading past the end
  // repeats the final Eof or Error instead of running off the vector.
  const Item& Next() {
    far_ = std::max(far_, i_);
    const Item& it = items_[i_];
    if (i_ + 1 < items_.size()) ++i_;
    else eof_ = true;
    return it;
  }
  const Item& NextNonSpace() {
    while (Peek().typ == Tok::Space) Next();
    return Next();
  }
  const Item& PeekNonSpace() {
    while (Peek().typ == Tok::Space) Next();
    return Peek();
  }
  // Undoes one Next. If that Next was stopped by the end, the index did not move, so clearing the
  // flag is the whole undo. After NextNonSpace it steps back over the token, not over the spaces
  // before it.
  void Backup() {
    if (eof_) eof_ = false;
    else --i_;
  }
  const Item& Expect(Tok t, const std::string& context) {
    const Item& it = NextNonSpace();
    if (it.typ != t) Unexpected(it, context);
    return it;
  }
  // An Error item carries its own message, so it is reported as is and the context is ignored.
  [[noreturn]] void Unexpected(const Item& it, const std::string& context) {
    if (it.typ == Tok::Error) {
      std::string extra;
      // The start of the action is mentioned only if it lies on another line than the error. For
      // "unclosed action" the leading " in action" is cut from the addition, which gives "unclosed
      // action started at name:1".
      if (action_line_ != 0 && action_line_ != it.line) {
        extra = support::Sprintf(" in action started at %s:%d", name_, action_line_);
        if (it.val.ends_with(" action")) extra = extra.substr(std::string_view(" in action").size());
      }
      Errorf(it.val + extra);
    }
    Errorf("unexpected " + ItemString(it) + " in " + context);
  }

  // Keeps one tree per name. An empty tree gives way to a later one, a later empty tree is
  // dropped, and two non-empty trees of one name are an error. Replacing happens in place, so the
  // order of first appearance is kept.
  void Add(const std::shared_ptr<Tree>& t) {
    for (auto& existing : order_) {
      if (existing->name != t->name) continue;
      if (IsEmptyTree(existing->root.get())) {
        existing = t;
        return;
      }
      if (!IsEmptyTree(t->root.get()))
        Errorf(support::Sprintf("template: multiple definition of template %q", t->name));
      return;
    }
    order_.push_back(t);
  }

  void Enter() {
    // Called for control structures, blocks and pipelines, whose parsing recurses. The limit turns
    // deeply nested input into an ordinary error before it can exhaust the stack.
    if (++depth_ > kMaxParseDepth) Errorf(support::Sprintf("max nesting depth %d exceeded", kMaxParseDepth));
  }
  void Leave() { --depth_; }

  void ParseDefinition() {
    const Item& name = NextNonSpace();
    if (name.typ != Tok::String && name.typ != Tok::RawString) Unexpected(name, "define clause");
    auto uq = Unquote(name.val);
    if (!uq) Errorf(uq.error().Message());
    auto t = NewTree(*uq);
    Expect(Tok::RightDelim, "define clause");
    // A definition sees none of the variables declared around it, just "$". The outer ones return
    // once its body has been read.
    auto saved = std::move(vars_);
    vars_ = {"$"};
    auto [list, end] = ItemList();
    vars_ = std::move(saved);
    if (end.kind != Piece::End) Errorf("unexpected {{else}} in define clause");
    t->root = std::move(list);
    Add(t);
  }

  // Collects nodes until an end or else, which has then been consumed, and returns it along with
  // the list so that the caller can judge whether it fits. The input running out first is an
  // error, since some construct is still open.
  std::pair<std::unique_ptr<Node>, Piece> ItemList() {
    auto list = std::make_unique<Node>(Node::Type::List, PeekNonSpace().pos, PeekNonSpace().line);
    while (PeekNonSpace().typ != Tok::Eof) {
      auto n = TextOrAction();
      if (n.kind != Piece::Node) return {std::move(list), std::move(n)};
      list->nodes.push_back(std::move(n.node));
    }
    Errorf("unexpected EOF");
  }

  Piece TextOrAction() {
    const Item& tok = NextNonSpace();
    switch (tok.typ) {
      case Tok::Text: {
        auto n = std::make_unique<Node>(Node::Type::Text, tok.pos, tok.line);
        n->text = tok.val;
        return {Piece::Node, std::move(n)};
      }
      case Tok::LeftDelim: {
        // Action may parse a whole nested body, including further actions that set this line
        // themselves, so the outer value is put back afterwards.
        int saved = action_line_;
        action_line_ = tok.line;
        Piece p = Action();
        action_line_ = saved;
        return p;
      }
      // Errors raised by the lexer outside an action, such as an unclosed comment, surface here.
      default: Unexpected(tok, "input");
    }
  }

  Piece Action() {
    const Item& tok = NextNonSpace();
    switch (tok.typ) {
      case Tok::Block: return {Piece::Node, BlockControl()};
      case Tok::Break:
      case Tok::Continue: {
        bool brk = tok.typ == Tok::Break;
        auto n = std::make_unique<Node>(brk ? Node::Type::Break : Node::Type::Continue, tok.pos, tok.line);
        const Item& next = NextNonSpace();
        if (next.typ != Tok::RightDelim) Unexpected(next, brk ? "{{break}}" : "{{continue}}");
        // Counts the enclosing range bodies, so a break inside an if still passes when that if
        // sits in a range.
        if (range_depth_ == 0) Errorf(brk ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
        return {Piece::Node, std::move(n)};
      }
      case Tok::Else: {
        const Item& peek = PeekNonSpace();
        // For "{{else if" the if token is left unread, as the sign by which Control recognizes a
        // chained condition.
        if (peek.typ == Tok::If) return {Piece::Else, nullptr, peek.pos, peek.line};
        const Item& t = Expect(Tok::RightDelim, "else");
        return {Piece::Else, nullptr, t.pos, t.line};
      }
      case Tok::End: {
        const Item& t = Expect(Tok::RightDelim, "end");
        return {Piece::End, nullptr, t.pos, t.line};
      }
      case Tok::If: return {Piece::Node, Control(Node::Type::If, true, "if")};
      case Tok::Range: return {Piece::Node, Control(Node::Type::Range, false, "range")};
      case Tok::With: return {Piece::Node, Control(Node::Type::With, false, "with")};
      case Tok::Template: return {Piece::Node, TemplateControl()};
      default: break;
    }
    // Not a keyword, so the token belongs to a pipeline and is handed back. For an empty "{{}}"
    // that token is the closing delimiter, and Pipeline reports "missing value for command".
    Backup();
    const Item& t = PeekNonSpace();
    auto n = std::make_unique<Node>(Node::Type::Action, t.pos, t.line);
    n->pipe = Pipeline("command", Tok::RightDelim);
    return {Piece::Node, std::move(n)};
  }

  // Parses if, range and with from after the keyword up to and including the matching {{end}}.
  std::unique_ptr<Node> Control(Node::Type type, bool allow_else_if, const std::string& context) {
    Enter();
    // Variables declared in the pipeline or the body go out of scope at the end of the structure,
    // when the vector is cut back to this size. Until then they are also known in the else list.
    std::size_t nvars = vars_.size();
    auto pipe = Pipeline(context, Tok::RightDelim);
    auto n = std::make_unique<Node>(type, pipe->pos, pipe->line);
    if (type == Node::Type::Range) ++range_depth_;
    auto [list, next] = ItemList();
    // Lowered before the else list is read: a break there belongs to an enclosing range, if there
    // is one, and not to this one.
    if (type == Node::Type::Range) --range_depth_;
    n->list = std::move(list);
    if (next.kind == Piece::Else) {
      if (allow_else_if && Peek().typ == Tok::If) {
        // "{{else if B}}" becomes an else list holding one nested if. The recursive call consumes
        // the single {{end}} that closes the whole chain, so none is read here. Each link of the
        // chain adds one level of depth.
        Next();
        auto else_list = std::make_unique<Node>(Node::Type::List, next.pos, next.line);
        else_list->nodes.push_back(Control(Node::Type::If, true, "if"));
        n->else_list = std::move(else_list);
      } else {
        auto [else_list, end] = ItemList();
        if (end.kind != Piece::End) Errorf("expected end; found {{else}}");
        n->else_list = std::move(else_list);
      }
    }
    n->pipe = std::move(pipe);
    vars_.resize(nvars);
    Leave();
    return n;
  }

  std::string TemplateName(const Item& tok, const std::string& context) {
    if (tok.typ != Tok::String && tok.typ != Tok::RawString) Unexpected(tok, context);
    auto uq = Unquote(tok.val);
    if (!uq) Errorf(uq.error().Message());
    return *uq;
  }

  std::unique_ptr<Node> TemplateControl() {
    const Item& tok = NextNonSpace();
    std::string name = TemplateName(tok, "template clause");
    auto n = std::make_unique<Node>(Node::Type::Template, tok.pos, tok.line);
    n->text = name;
    // Without an argument the node's pipe stays null, which is how Join tells {{template "x"}}
    // from {{template "x" .}}.
    if (NextNonSpace().typ != Tok::RightDelim) {
      Backup();
      n->pipe = Pipeline("template clause", Tok::RightDelim);
    }
    return n;
  }

  // A block is a definition and a call in one: the body goes into order_ as its own tree, and a
  // Template node that refers to it by name takes its place in the surrounding list.
  std::unique_ptr<Node> BlockControl() {
    Enter();
    const Item& tok = NextNonSpace();
    std::string name = TemplateName(tok, "block clause");
    auto n = std::make_unique<Node>(Node::Type::Template, tok.pos, tok.line);
    n->text = name;
    // Read before the variables are swapped, because the argument is evaluated in the surrounding
    // scope while the body sees just "$".
    n->pipe = Pipeline("block clause", Tok::RightDelim);
    auto t = NewTree(name);
    auto saved = std::move(vars_);
    vars_ = {"$"};
    auto [list, end] = ItemList();
    vars_ = std::move(saved);
    if (end.kind != Piece::End) Errorf("unexpected {{else}} in block clause");
    t->root = std::move(list);
    Add(t);
    Leave();
    return n;
  }

  // Reads optional declarations, then commands up to and including the end token, which is "}}"
  // for an action and ")" for a parenthesized pipeline.
  std::unique_ptr<Node> Pipeline(const std::string& context, Tok end) {
    Enter();
    const Item& first = PeekNonSpace();
    auto pipe = std::make_unique<Node>(Node::Type::Pipe, first.pos, first.line);
    while (true) {
      if (PeekNonSpace().typ != Tok::Variable) break;
      // A leading variable may be a declaration or just the first operand, and only the token
      // after it tells. The position is kept so that the operand case can rewind and let Command
      // read the variable again.
      std::size_t at_var = i_;
      const Item v = Next();
      const Item after = Peek();
      const Item& next = PeekNonSpace();
      if (next.typ == Tok::Assign || next.typ == Tok::Declare) {
        pipe->is_assign = next.typ == Tok::Assign;
        NextNonSpace();
        pipe->decl.push_back(v.val);
        vars_.push_back(v.val);
        break;
      }
      if (next.typ == Tok::Char && next.val == ",") {
        NextNonSpace();
        pipe->decl.push_back(v.val);
        vars_.push_back(v.val);
        // Range alone accepts two variables. In "range $i, $v := .X" the first pass stores $i at
        // the comma and loops, and the second stores $v at ":=". A comma after the second variable
        // gives "too many declarations".
        if (context == "range" && pipe->decl.size() < 2) {
          auto t = PeekNonSpace().typ;
          if (t == Tok::Variable || t == Tok::RightDelim || t == Tok::RightParen) continue;
          Errorf("range can only initialize variables");
        }
        Errorf("too many declarations in " + context);
      }
      (void)after;
      i_ = at_var;
      eof_ = false;
      break;
    }
    while (true) {
      const Item& tok = NextNonSpace();
      if (tok.typ == end) {
        CheckPipeline(*pipe, context);
        Leave();
        return pipe;
      }
      switch (tok.typ) {
        case Tok::Bool: case Tok::CharConstant: case Tok::Dot: case Tok::Field: case Tok::Identifier:
        case Tok::Number: case Tok::Nil: case Tok::RawString: case Tok::String: case Tok::Variable:
        case Tok::LeftParen:
          // The token was read just to choose a case; Command starts from it again. Command
          // consumes a following "|" itself, so this loop never sees pipes between commands.
          Backup();
          pipe->cmds.push_back(Command());
          break;
        default: Unexpected(tok, context);
      }
    }
  }

  // From the second stage on, a command receives the previous result as an argument, so it cannot
  // begin with a literal or a dot. "1 | 2" fails with stage 2, counted from one.
  void CheckPipeline(const Node& pipe, const std::string& context) {
    if (pipe.cmds.empty()) Errorf("missing value for " + context);
    for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
      switch (pipe.cmds[i]->cmds[0]->type) {
        case Node::Type::Bool: case Node::Type::Dot: case Node::Type::Nil: case Node::Type::Number:
        case Node::Type::String:
          Errorf(support::Sprintf("non executable command in pipeline stage %d", i + 1));
        default: break;
      }
    }
  }

  std::unique_ptr<Node> Command() {
    const Item& first = PeekNonSpace();
    auto cmd = std::make_unique<Node>(Node::Type::Command, first.pos, first.line);
    while (true) {
      PeekNonSpace();
      if (auto op = Operand()) cmd->cmds.push_back(std::move(op));
      const Item& tok = Next();
      // Operands have to be separated by space. Two that touch, as in "a""b", leave a String token
      // here and fail as an unexpected operand.
      if (tok.typ == Tok::Space) continue;
      // The closing token is put back because Pipeline checks it against the end it expects.
      if (tok.typ == Tok::RightDelim || tok.typ == Tok::RightParen) Backup();
      else if (tok.typ != Tok::Pipe) Unexpected(tok, "operand");
      break;
    }
    if (cmd->cmds.empty()) Errorf("empty command");
    return cmd;
  }

  std::unique_ptr<Node> Operand() {
    auto node = Term();
    if (!node) return nullptr;
    // Looks at the very next token, without skipping spaces: ".A.B" is one operand with two
    // fields, while ".A .B" is two operands.
    if (Peek().typ == Tok::Field) {
      std::size_t pos = Peek().pos;
      int line = Peek().line;
      std::vector<std::string> fields;
      while (Peek().typ == Tok::Field) fields.push_back(Next().val.substr(1));
      switch (node->type) {
        case Node::Type::Field:
        case Node::Type::Variable: {
          // Fields and variables absorb the names into their own ident list, so "$x.A.B" becomes
          // one node with "$x", "A" and "B".
          node->pos = pos;
          for (auto& f : fields) node->idents.push_back(std::move(f));
          return node;
        }
        case Node::Type::Bool: case Node::Type::String: case Node::Type::Number: case Node::Type::Nil:
        case Node::Type::Dot:
          Errorf(support::Sprintf("unexpected . after term %q", node->String()));
        default: {
          // Other terms, such as a parenthesized pipeline in "(f .).Name", have no ident list of
          // their own to extend and are wrapped, with the inner node held in pipe.
          auto chain = std::make_unique<Node>(Node::Type::Chain, pos, line);
          chain->pipe = std::move(node);
          chain->idents = std::move(fields);
          return chain;
        }
      }
    }
    return node;
  }

  bool HasFunction(std::string_view name) const { return funcs_.contains(name) || IsBuiltin(name); }

  std::unique_ptr<Node> Term() {
    const Item& tok = NextNonSpace();
    switch (tok.typ) {
      case Tok::Identifier: {
        if (!HasFunction(tok.val)) Errorf(support::Sprintf("function %q not defined", tok.val));
        auto n = std::make_unique<Node>(Node::Type::Identifier, tok.pos, tok.line);
        n->text = tok.val;
        return n;
      }
      case Tok::Dot: return std::make_unique<Node>(Node::Type::Dot, tok.pos, tok.line);
      case Tok::Nil: return std::make_unique<Node>(Node::Type::Nil, tok.pos, tok.line);
      case Tok::Variable: {
        bool known = false;
        // Names are stored with their "$", and the bare "$" is put in vars_ at the start of each
        // tree, so it is always found.
        for (const auto& v : vars_) known = known || v == tok.val;
        if (!known) Errorf(support::Sprintf("undefined variable %q", tok.val));
        auto n = std::make_unique<Node>(Node::Type::Variable, tok.pos, tok.line);
        n->idents.push_back(tok.val);
        return n;
      }
      case Tok::Field: {
        auto n = std::make_unique<Node>(Node::Type::Field, tok.pos, tok.line);
        n->idents.push_back(tok.val.substr(1));
        return n;
      }
      case Tok::Bool: {
        auto n = std::make_unique<Node>(Node::Type::Bool, tok.pos, tok.line);
        n->boolean = tok.val == "true";
        return n;
      }
      case Tok::CharConstant:
      case Tok::Number: return Number(tok);
      case Tok::LeftParen: return Pipeline("parenthesized pipeline", Tok::RightParen);
      case Tok::String:
      case Tok::RawString: {
        auto uq = Unquote(tok.val);
        if (!uq) Errorf(uq.error().Message());
        auto n = std::make_unique<Node>(Node::Type::String, tok.pos, tok.line);
        n->text = std::move(*uq);
        n->raw = tok.val;
        return n;
      }
      default: break;
    }
    // Not an operand. The token goes back and null tells Command to examine it as a separator or
    // an end.
    Backup();
    return nullptr;
  }

  // A constant may fit several numeric kinds, so each one that represents it exactly is flagged
  // and filled, apart from float_v, which may round a large integer. "1" sets all three kinds;
  // "1.5" sets the float alone.
  std::unique_ptr<Node> Number(const Item& tok) {
    auto n = std::make_unique<Node>(Node::Type::Number, tok.pos, tok.line);
    n->raw = tok.val;
    const std::string& text = tok.val;
    if (tok.typ == Tok::CharConstant) {
      auto uq = Unquote(text);
      std::uint32_t r = 0;
      bool ok = uq.has_value() && !uq->empty();
      if (ok) {
        // Decode one UTF-8 sequence (or one byte from an escape).
        const auto& b = *uq;
        unsigned char c = static_cast<unsigned char>(b[0]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // An \x or octal escape denotes one byte, not the start of a UTF-8 sequence. '\xe9' is
        // therefore 0xE9 at length 1, whereas a typed é arrives as C3 A9 and decodes to (3 << 6) |
        // 0x29, also 0xE9.
        if (text.size() >= 2 && text[1] == '\\' && (text[2] == 'x' || (text[2] >= '0' && text[2] <= '7'))) len = 1;
        if (len > b.size()) ok = false;
        else {
          if (len == 1) r = c;
          else if (len == 2) r = ((c & 0x1F) << 6) | (b[1] & 0x3F);
          else if (len == 3) r = ((c & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
          else r = ((c & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
          // Bytes left over mean more than one character, as in 'ab', which is malformed.
          ok = len == b.size();
        }
      }
      if (!ok) Errorf(support::Sprintf("malformed character constant: %s", text));
      n->is_int = n->is_uint = n->is_float = true;
      n->int_v = r;
      n->uint_v = r;
      n->float_v = r;
      return n;
    }
    bool neg = false;
    std::uint64_t mag = 0;
    if (ParseInteger(text, neg, mag)) {
      if (!neg) n->is_uint = true, n->uint_v = mag;
      // The negative side reaches one further than the positive: a magnitude of 2^63 is allowed
      // with a minus sign only. Larger positive values up to UINT64_MAX keep just the unsigned
      // flag.
      if (neg ? mag <= (std::uint64_t{1} << 63) : mag < (std::uint64_t{1} << 63)) {
        n->is_int = true;
        // Negating in unsigned arithmetic avoids signed overflow for the lowest value, where 0 -
        // 2^63 is 2^63 again and converts to INT64_MIN.
        n->int_v = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
        if (neg && mag == 0) n->is_uint = true, n->uint_v = 0;
      }
    }
    if (n->is_int) n->is_float = true, n->float_v = static_cast<double>(n->int_v);
    else if (n->is_uint) n->is_float = true, n->float_v = static_cast<double>(n->uint_v);
    else if (UnderscoresOK(text)) {
      std::string clean;
      for (char c : text)
        if (c != '_') clean += c;
      char* end = nullptr;
      // strtod does not clear errno itself, so an old ERANGE would make a good number look out of
      // range.
      errno = 0;
      double f = std::strtod(clean.c_str(), &end);
      // The whole text must have been consumed. Plain digits after a leading zero, such as "08",
      // were already refused as octal and must not slip through as decimal here; "08.5" may.
      bool parsed = end && *end == '\0' && !clean.empty() && errno != ERANGE &&
                    !(clean.size() > 1 && clean[0] == '0' && std::isdigit(static_cast<unsigned char>(clean[1])) &&
                      clean.find_first_of(".eE") == std::string::npos);
      if (parsed && text.find_first_of("xX") != std::string::npos && text.find_first_of("pP") == std::string::npos)
        parsed = false;
      if (parsed) {
        // strtod could read it, but it has no point or exponent, so it is an integer that fits
        // neither 64-bit type.
        if (text.find_first_of(".eEpP") == std::string::npos)
          Errorf(support::Sprintf("integer overflow: %q", text));
        n->is_float = true;
        n->float_v = f;
        n->float_literal = true;
        // The range is checked before the cast, because converting an out-of-range double is
        // undefined. The upper bound 2^63 is excluded as it does not fit. Casting back then tests
        // for a whole number: "1e3" also becomes the integer 1000, "1.5" does not.
        if (std::isfinite(f) && f >= -9.2233720368547758e18 && f < 9.2233720368547758e18 &&
            static_cast<double>(static_cast<std::int64_t>(f)) == f)
          n->is_int = true, n->int_v = static_cast<std::int64_t>(f);
        if (std::isfinite(f) && f >= 0 && f < 1.8446744073709552e19 &&
            static_cast<double>(static_cast<std::uint64_t>(f)) == f)
          n->is_uint = true, n->uint_v = static_cast<std::uint64_t>(f);
      }
    }
    if (!n->is_int && !n->is_uint && !n->is_float) Errorf(support::Sprintf("illegal number syntax: %q", text));
    return n;
  }

  std::string name_;
  std::shared_ptr<const std::string> text_;
  // A reference, so the map has to live as long as the parser. It is consulted by HasFunction
  // whenever an identifier is met.
  const FuncMap& funcs_;
  std::vector<Item> items_;
  std::size_t i_ = 0;
  bool eof_ = false;
  // Never moves back, even when i_ is rewound, so an error may carry the line of a token that was
  // looked at ahead.
  std::size_t far_ = 0;
  int action_line_ = 0;
  int range_depth_ = 0;
  int depth_ = 0;
  std::vector<std::string> vars_;
  // The finished trees, at most one per name as kept by Add. Parse splits them into the body and
  // the defined ones.
  std::vector<std::shared_ptr<Tree>> order_;
};

void Join(std::string& out, const Node& n);

void JoinList(std::string& out, const Node* list) {
  if (!list) return;
  for (const auto& c : list->nodes) Join(out, *c);
}

void Join(std::string& out, const Node& n) {
  switch (n.type) {
    case Node::Type::List: JoinList(out, &n); return;
    case Node::Type::Text: out += n.text; return;
    case Node::Type::Action: out += "{{"; Join(out, *n.pipe); out += "}}"; return;
    case Node::Type::If:
    case Node::Type::Range:
    case Node::Type::With:
      out += n.type == Node::Type::If ? "{{if " : n.type == Node::Type::Range ? "{{range " : "{{with ";
      Join(out, *n.pipe);
      out += "}}";
      JoinList(out, n.list.get());
      if (n.else_list) {
        // A chained "else if" is a nested if in the else list, so it prints as "{{else}}{{if
        // ...}}" with two ends. The meaning is the same, though not the spelling.
        out += "{{else}}";
        JoinList(out, n.else_list.get());
      }
      out += "{{end}}";
      return;
    case Node::Type::Template:
      // A block prints as a template call too, as its body lives in a separate tree. The name is
      // quoted afresh, so a raw-string name comes out in the form Quote gives it.
      out += "{{template " + support::Quote(n.text);
      if (n.pipe) {
        out += " ";
        Join(out, *n.pipe);
      }
      out += "}}";
      return;
    case Node::Type::Break: out += "{{break}}"; return;
    case Node::Type::Continue: out += "{{continue}}"; return;
    case Node::Type::Pipe:
      for (std::size_t i = 0; i < n.decl.size(); ++i) {
        if (i > 0) out += ", ";
        out += n.decl[i];
      }
      if (!n.decl.empty()) out += n.is_assign ? " = " : " := ";
      for (std::size_t i = 0; i < n.cmds.size(); ++i) {
        if (i > 0) out += " | ";
        Join(out, *n.cmds[i]);
      }
      return;
    case Node::Type::Command:
      for (std::size_t i = 0; i < n.cmds.size(); ++i) {
        if (i > 0) out += " ";
        // The parentheses are not stored in the tree. A pipeline among the operands of a command
        // can only have come from them, so they are put back here.
        if (n.cmds[i]->type == Node::Type::Pipe) {
          out += "(";
          Join(out, *n.cmds[i]);
          out += ")";
        } else {
          Join(out, *n.cmds[i]);
        }
      }
      return;
    case Node::Type::Field:
      for (const auto& f : n.idents) out += "." + f;
      return;
    case Node::Type::Chain:
      if (n.pipe->type == Node::Type::Pipe) {
        out += "(";
        Join(out, *n.pipe);
        out += ")";
      } else {
        Join(out, *n.pipe);
      }
      for (const auto& f : n.idents) out += "." + f;
      return;
    case Node::Type::Variable:
      // The first ident already carries its "$", so dots go only between the parts, unlike Field,
      // where each name needs one in front.
      for (std::size_t i = 0; i < n.idents.size(); ++i) {
        if (i > 0) out += ".";
        out += n.idents[i];
      }
      return;
    case Node::Type::Identifier: out += n.text; return;
    case Node::Type::Dot: out += "."; return;
    case Node::Type::Nil: out += "nil"; return;
    case Node::Type::Bool: out += n.boolean ? "true" : "false"; return;
    case Node::Type::Number:
    // Both print the literal as it was written, so the base, underscores and quoting style
    // survive.
    case Node::Type::String: out += n.raw; return;
  }
}

}  // namespace

std::string Node::String() const {
  std::string out;
  Join(out, *this);
  return out;
}

// Empty means nothing but blanks. Comments and definitions leave no nodes behind, so a text made
// up of definitions alone has an empty body, which Add lets a define of the same name replace.
bool IsEmptyTree(const Node* n) {
  if (!n) return true;
  switch (n->type) {
    case Node::Type::List:
      for (const auto& c : n->nodes)
        if (!IsEmptyTree(c.get())) return false;
      return true;
    case Node::Type::Text:
      for (char c : n->text)
        if (!IsSpace(c)) return false;
      return true;
    // Any action counts as content, even one that would print nothing.
    default: return false;
  }
}

support::Result<ParseResult> ParseText(std::string_view name, std::string_view text, const FuncMap& funcs) {
  try {
    // Lexing happens in this constructor, but its failures show up only in Parse, through the
    // Error item. The trees returned own what they need, so the local parser can go.
    Parser p(name, text, funcs);
    return p.Parse();
  } catch (const ParseError& e) {
    return std::unexpected(support::New(e.message));
  }
}

}  // namespace templating::texttemplate
