// The lexer of HCL native syntax. It runs a small stack of modes: the main mode (expressions
// and structure), quoted templates and heredoc templates; `${` and `%{` in a template enter
// the main mode until their `}`.
#include <string>
#include <string_view>
#include <vector>

#include "support/hcl/hcl.h"
#include "support/text/utf8.h"

namespace support::hcl {

// The position and spacing fields keep their defaults, since such a token comes from no place in a
// source.
Token NewToken(TokenType type, std::string bytes) {
  Token t;
  t.Type = type;
  t.Bytes = std::move(bytes);
  return t;
}

std::string TokensBytes(const Tokens& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    // Blanks, when set, is the exact text before the token and replaces the count in SpacesBefore;
    // writing both would double the gap.
    if (!t.Blanks.empty()) {
      out += t.Blanks;
    } else {
      out.append(static_cast<std::size_t>(t.SpacesBefore), ' ');
    }
    out += t.Bytes;
  }
  return out;
}

std::string Diagnostic::String(std::string_view fileName) const {
  std::string out(fileName);
  out += ":" + std::to_string(Line) + "," + std::to_string(Column) + ": " + Summary;
  if (!Detail.empty()) out += "; " + Detail;
  return out;
}

bool Diagnostics::HasErrors() const {
  for (const Diagnostic& d : Items) {
    if (d.Level == Severity::Error) return true;
  }
  return false;
}

namespace {

// These take unsigned char because a plain char may be negative, and the comparison with 0x80
// would then miss the bytes of multi-byte characters.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool IsIdentContinue(unsigned char c) { return IsIdentStart(c) || IsDigit(c) || c == '-'; }

// The length of a well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  text::DecodedRune r = text::DecodeRune(s);
  return r.Valid ? r.Size : 0;
}

// Brace and Interp both run LexMain and differ in what their `}` becomes: CBrace or
// TemplateSeqEnd. An empty stack is treated as Brace.
enum class Mode : std::uint8_t { Brace, Interp, Quoted, Heredoc };

struct Frame {
  Mode M;
  std::string Marker;  // heredoc end marker
  // Starts true because the opening token takes its own line end, so the end marker may already
  // stand on the first line of the body.
  bool LineStart = true;  // heredoc: at the beginning of a line
};

// Cuts the source into tokens that cover it without loss: blanks are recorded on the token that
// follows them, and the rest becomes token bytes. Run picks the lexing method by the top of the
// stack, and that method emits from `pos_`, pushes or pops a frame, or skips a blank. Errors are
// recorded and lexing goes on. Run moves the tokens out, so a Lexer serves for one run.
class Lexer {
 public:
  Lexer(std::string_view src, Diagnostics& diags) : src_(src), diags_(diags) {}

  Tokens Run() {
    while (pos_ < src_.size()) {
      Mode m = stack_.empty() ? Mode::Brace : stack_.back().M;
      if (m == Mode::Quoted) {
        LexQuoted();
      } else if (m == Mode::Heredoc) {
        LexHeredoc();
      } else {
        LexMain();
      }
    }
    // Only the innermost open frame is reported. An open Brace gives no error here, since a
    // missing `}` is left to the parser.
    if (!stack_.empty()) {
      Mode m = stack_.back().M;
      if (m == Mode::Quoted) Error("Unterminated template string", "No closing marker was found for the string.");
      if (m == Mode::Heredoc) Error("Unterminated template string", "No closing marker was found for the heredoc.");
      if (m == Mode::Interp) Error("Unterminated template sequence", "No closing brace was found for the template sequence.");
    }
    // The End token has no bytes, but it carries the blanks at the end of the source, and the
    // parser relies on it as a stop that it never reads past.
    Emit(TokenType::End, pos_);
    return std::move(out_);
  }

 private:
  void Error(std::string summary, std::string detail) {
    diags_.Items.push_back({Severity::Error, std::move(summary), std::move(detail), line_, Col(pos_)});
  }
  // Columns start at 1 and count bytes, so a two-byte character moves the column by two.
  int Col(std::size_t at) const { return static_cast<int>(at - lineStart_) + 1; }

  // Emits src_[start_, end) as one token.
  void Emit(TokenType type, std::size_t end) {
    Token t;
    t.Type = type;
    t.Bytes = std::string(src_.substr(pos_, end - pos_));
    // Only blanks are skipped without a token, so the gap since the last token is made of spaces
    // and tabs. A tab counts as one here, which is why a gap with a tab is also kept word for word
    // in Blanks.
    t.SpacesBefore = static_cast<int>(pos_ - lastEnd_);
    if (src_.substr(lastEnd_, pos_ - lastEnd_).find('\t') != std::string_view::npos) {
      t.Blanks = std::string(src_.substr(lastEnd_, pos_ - lastEnd_));
    }
    t.Line = line_;
    t.Column = Col(pos_);
    // Text in strings and heredocs must be UTF-8 as much as the code around it (comments are
    // taken as they are).
    if ((type == TokenType::QuotedLit || type == TokenType::StringLit) && !text::ValidUTF8(t.Bytes)) {
      Error("Invalid character encoding", "All input files must be UTF-8 encoded.");
    }
    // Runs after the position and the encoding error were recorded, as both refer to the token's
    // start. A token may hold several line ends, for example a block comment.
    for (std::size_t i = pos_; i < end; ++i) {
      if (src_[i] == '\n') {
        ++line_;
        lineStart_ = i + 1;
      }
    }
    out_.push_back(std::move(t));
    pos_ = end;
    lastEnd_ = end;
  }

  void Push(Frame f) {
    // The frame is pushed even when too deep, so that the later closing tokens still pop their own
    // frame. `tooDeep_` keeps the error from being repeated for each further level.
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      if (!tooDeep_) Error("Nesting too deep", "Brackets and templates may nest at most " + std::to_string(kMaxDepth) + " levels.");
      tooDeep_ = true;
    }
    stack_.push_back(std::move(f));
  }

  // Reads as a zero byte past the end, so lookahead needs no bounds check of its own.
  char At(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

  void LexMain() {
    char c = src_[pos_];
    if (c == ' ' || c == '\t') {
      // `lastEnd_` stays behind, which is how the next Emit learns the width of the gap.
      ++pos_;
      return;
    }
    if (c == '\n') return Emit(TokenType::Newline, pos_ + 1);
    if (c == '\r' && At(pos_ + 1) == '\n') return Emit(TokenType::Newline, pos_ + 2);
    if (c == '#' || (c == '/' && At(pos_ + 1) == '/')) {
      std::size_t nl = src_.find('\n', pos_);
      // The comment token takes its line end with it, and no Newline token follows. The parser has
      // to count such a comment as a line end.
      return Emit(TokenType::Comment, nl == std::string_view::npos ? src_.size() : nl + 1);
    }
    if (c == '/' && At(pos_ + 1) == '*') {
      std::size_t end = src_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) {
        Error("Unterminated comment", "There is no closing marker for the comment.");
        return Emit(TokenType::Invalid, src_.size());
      }
      return Emit(TokenType::Comment, end + 2);
    }
    if (IsDigit(static_cast<unsigned char>(c))) return LexNumber();
    if (IsIdentStart(static_cast<unsigned char>(c))) {
      // Checked before the loop below, which would otherwise stop at once and emit an identifier
      // without bytes, leaving `pos_` where it was.
      if (static_cast<unsigned char>(c) >= 0x80 && Utf8Length(src_.substr(pos_)) == 0) {
        Error("Invalid character encoding", "All input files must be UTF-8 encoded.");
        return Emit(TokenType::Invalid, pos_ + 1);
      }
      std::size_t end = pos_;
      while (end < src_.size() && IsIdentContinue(static_cast<unsigned char>(src_[end]))) {
        std::size_t n = static_cast<unsigned char>(src_[end]) >= 0x80 ? Utf8Length(src_.substr(end)) : 1;
        // A malformed byte inside a name ends the identifier; the next LexMain call starts at that
        // byte and reports it.
        if (n == 0) break;
        end += n;
      }
      return Emit(TokenType::Ident, end);
    }
    if (c == '"') {
      Emit(TokenType::OQuote, pos_ + 1);
      return Push({Mode::Quoted, {}});
    }
    // Has to come before the operator table, which would split `<<` into two LessThan tokens. When
    // no heredoc starts here, nothing was emitted and that split happens after all.
    if (c == '<' && At(pos_ + 1) == '<' && LexHeredocStart()) return;
    if (c == '{') {
      Emit(TokenType::OBrace, pos_ + 1);
      // An object brace inside an interpolation gets its own frame. In `${ {a = 1} }` the first
      // `}` thus closes the object and only the second ends the interpolation.
      return Push({Mode::Brace, {}});
    }
    bool inInterp = !stack_.empty() && stack_.back().M == Mode::Interp;
    if (c == '~' && At(pos_ + 1) == '}' && inInterp) {
      Emit(TokenType::TemplateSeqEnd, pos_ + 2);
      return stack_.pop_back();
    }
    if (c == '}') {
      Emit(inInterp ? TokenType::TemplateSeqEnd : TokenType::CBrace, pos_ + 1);
      // A stray `}` at the top level leaves the stack empty and is still emitted as CBrace, for
      // the parser to reject.
      if (!stack_.empty()) stack_.pop_back();
      return;
    }
    struct Op {
      std::string_view text;
      TokenType type;
    };
    // The first match wins, so an operator must stand before its own prefixes: `...` before `.`,
    // and `==` and `=>` before `=`.
    static constexpr Op kOps[] = {
        {"...", TokenType::Ellipsis}, {"==", TokenType::EqualOp},     {"!=", TokenType::NotEqual},
        {"<=", TokenType::LessThanEq}, {">=", TokenType::GreaterThanEq}, {"&&", TokenType::And},
        {"||", TokenType::Or},        {"=>", TokenType::FatArrow},    {"[", TokenType::OBrack},
        {"]", TokenType::CBrack},     {"(", TokenType::OParen},       {")", TokenType::CParen},
        {"*", TokenType::Star},       {"/", TokenType::Slash},        {"+", TokenType::Plus},
        {"-", TokenType::Minus},      {"%", TokenType::Percent},      {"=", TokenType::Equal},
        {"<", TokenType::LessThan},   {">", TokenType::GreaterThan},  {"!", TokenType::Bang},
        {".", TokenType::Dot},        {",", TokenType::Comma},        {"?", TokenType::Question},
        {":", TokenType::Colon},
    };
    for (const Op& op : kOps) {
      if (src_.substr(pos_, op.text.size()) == op.text) return Emit(op.type, pos_ + op.text.size());
    }
    // A well-formed character is consumed whole and gives one error rather than one per byte; a
    // malformed one advances by a single byte.
    std::size_t n = Utf8Length(src_.substr(pos_));
    if (n == 0) {
      Error("Invalid character encoding", "All input files must be UTF-8 encoded.");
      n = 1;
    } else {
      Error("Invalid character", "This character is not used within the language.");
    }
    Emit(TokenType::Invalid, pos_ + n);
  }

  void LexNumber() {
    std::size_t end = pos_;
    while (IsDigit(static_cast<unsigned char>(At(end)))) ++end;
    // The dot belongs to the number only if a digit follows, so `1...` leaves the ellipsis intact.
    // `x.0.1` yields the single number `0.1`, which the parser rejects as an index.
    if (At(end) == '.' && IsDigit(static_cast<unsigned char>(At(end + 1)))) {
      ++end;
      while (IsDigit(static_cast<unsigned char>(At(end)))) ++end;
    }
    if (At(end) == 'e' || At(end) == 'E') {
      std::size_t e = end + 1;
      if (At(e) == '+' || At(e) == '-') ++e;
      // Without a digit after the exponent sign, `end` stays before the `e`: `1e` becomes the
      // number `1` and the identifier `e`.
      if (IsDigit(static_cast<unsigned char>(At(e)))) {
        while (IsDigit(static_cast<unsigned char>(At(e)))) ++e;
        end = e;
      }
    }
    Emit(TokenType::NumberLit, end);
  }

  // `<<MARKER` or `<<-MARKER` and a line end start a heredoc.
  bool LexHeredocStart() {
    std::size_t i = pos_ + 2;
    if (At(i) == '-') ++i;
    std::size_t nameStart = i;
    if (!IsIdentStart(static_cast<unsigned char>(At(i))) || static_cast<unsigned char>(At(i)) >= 0x80) return false;
    while (i < src_.size() && IsIdentContinue(static_cast<unsigned char>(src_[i])) && static_cast<unsigned char>(src_[i]) < 0x80) ++i;
    std::string marker(src_.substr(nameStart, i - nameStart));
    std::size_t end;
    if (At(i) == '\n') {
      end = i + 1;
    } else if (At(i) == '\r' && At(i + 1) == '\n') {
      end = i + 2;
    } else {
      return false;
    }
    Emit(TokenType::OHeredoc, end);
    // The `-` of `<<-` is not kept, because LexHeredoc accepts blanks before the end marker in
    // both forms.
    Push({Mode::Heredoc, std::move(marker)});
    return true;
  }

  // `${`, `${~`, `%{` or `%{~` at pos_: emits it and enters the main mode.
  bool LexTemplateOpen() {
    char c = src_[pos_];
    if ((c != '$' && c != '%') || At(pos_ + 1) != '{') return false;
    std::size_t end = pos_ + 2;
    if (At(end) == '~') ++end;
    Emit(c == '$' ? TokenType::TemplateInterp : TokenType::TemplateControl, end);
    Push({Mode::Interp, {}});
    return true;
  }

  void LexQuoted() {
    char c = src_[pos_];
    if (c == '"') {
      Emit(TokenType::CQuote, pos_ + 1);
      stack_.pop_back();
      return;
    }
    if (LexTemplateOpen()) return;
    if (c == '\n' || (c == '\r' && At(pos_ + 1) == '\n')) {
      Error("Invalid multi-line string", "Quoted strings may not be split over multiple lines.");
      // The string is given up at the line end, so the next line is lexed as ordinary code and not
      // as more string.
      stack_.pop_back();
      return Emit(TokenType::Newline, pos_ + (c == '\n' ? 1 : 2));
    }
    std::size_t end = pos_;
    while (end < src_.size()) {
      char d = src_[end];
      if (d == '"' || d == '\n' || (d == '\r' && At(end + 1) == '\n')) break;
      if (d == '\\') {
        // Steps over the escaped character, so `\"` does not end the string. Before a line feed
        // only the backslash is taken, which lets the loop still see the line end.
        end += end + 1 < src_.size() && src_[end + 1] != '\n' ? 2 : 1;
        continue;
      }
      if ((d == '$' || d == '%') && At(end + 1) == d && At(end + 2) == '{') {
        end += 3;  // `$${` and `%%{` are literal
        continue;
      }
      if ((d == '$' || d == '%') && At(end + 1) == '{') break;
      ++end;
    }
    Emit(TokenType::QuotedLit, end);
  }

  void LexHeredoc() {
    Frame& f = stack_.back();
    if (f.LineStart) {
      // The marker is looked for once per line. Text after an interpolation, as in `${x}EOT`,
      // therefore cannot end the heredoc.
      f.LineStart = false;
      std::size_t i = pos_;
      while (At(i) == ' ' || At(i) == '\t') ++i;
      if (src_.substr(i, f.Marker.size()) == f.Marker) {
        std::size_t after = i + f.Marker.size();
        // The end marker needs its line end, also on the last line.
        if (At(after) == '\n' || (At(after) == '\r' && At(after + 1) == '\n')) {
          // The token includes the blanks before the marker but not the line end, which LexMain
          // then emits as the Newline that ends the argument. A line such as `EOTX` is not a match
          // and stays text.
          Emit(TokenType::CHeredoc, after);
          stack_.pop_back();
          return;
        }
      }
    }
    if (LexTemplateOpen()) return;
    std::size_t end = pos_;
    while (end < src_.size()) {
      char d = src_[end];
      // Each line of text ends its token, so that the marker test runs again at the start of the
      // next one.
      if (d == '\n') {
        ++end;
        stack_.back().LineStart = true;
        break;
      }
      if ((d == '$' || d == '%') && At(end + 1) == d && At(end + 2) == '{') {
        end += 3;
        continue;
      }
      if ((d == '$' || d == '%') && At(end + 1) == '{') break;
      ++end;
    }
    Emit(TokenType::StringLit, end);
  }

  std::string_view src_;
  Diagnostics& diags_;
  Tokens out_;
  std::vector<Frame> stack_;
  std::size_t pos_ = 0;
  // The end of the last emitted token; it lags behind `pos_` by the blanks skipped since.
  std::size_t lastEnd_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
  bool tooDeep_ = false;
};

}  // namespace

Tokens Lex(std::string_view src, Diagnostics& diags) { return Lexer(src, diags).Run(); }

}  // namespace support::hcl
