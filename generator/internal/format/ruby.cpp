// Ruby sources are laid out by a formatter of the project's own, in process and in one pass: it
// reads the file as Ruby's lexer would, as far as layout needs (strings and their interpolation,
// %-literals, regular expressions, heredocs, comments, `=begin` blocks, `__END__`, keywords and
// brackets), and rewrites only whitespace:
//   - indentation: two spaces per open block (`class`, `module`, `def`, `if`/`unless`/`while`/
//     `until` at the start of a statement, `case`, `begin`, `for`, `do`) and per bracket left
//     open at the end of a line; `else`, `elsif`, `when`, `in`, `rescue` and `ensure` one step
//     out, a line that starts with `end` or a closing bracket at the level of the line that
//     opened it. A line inside a bracket with content after it on its own line keeps its offset
//     from that line, or else lines up under that content; a line that continues a statement
//     (the line before ends with an operator, a comma outside brackets or a backslash; the line
//     starts with `.`, `&.`, `&&` or `||`) keeps its offset from the statement's first line, at
//     least one step;
//   - blank lines: none at the start or end of the file, after a line that opens a block or
//     before one that closes it or goes on with `else` and the like; runs become one;
//   - trailing blanks and carriage returns are dropped, and the file ends in one line feed.
// The text of strings, heredocs, `=begin` comments and what follows `__END__` is kept byte for
// byte, and a line that starts inside one keeps its indentation too. A file the formatter cannot
// follow (an `end` or bracket with nothing open, a block, string or heredoc left open) is kept as
// generated, with the warning "rubyfmt formatting failed".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"

namespace generator::format {
namespace rubyfmt {

constexpr int kStep = 2;

bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The word at the start of `s` (an identifier, without a trailing ? or !).
std::string_view LeadingWord(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && IsIdentChar(s[n])) ++n;
  return s.substr(0, n);
}

enum class Kind { Keyword, Case, Do, Paren, Bracket, Brace, Interp };

// A string being read: its closing delimiter (and opening one when it nests), and whether
// `#{` opens code in it.
struct Str {
  char open = 0;
  char close = 0;
  int depth = 0;
  bool interpolates = false;
  bool regexp = false;
  int line = 0;
};

// An open block or bracket.
struct Entry {
  Kind kind;
  int line;              // where it opened, from 1
  int openerOld = 0;     // indentation of that line as given
  int openerNew = 0;     // and as written
  bool hasContent = false;  // a token follows the opener on its line
  int contentCol = 0;       // the written column of that token
  bool block = false;       // a { after a value: a block, whose lines indent, never line up
  std::optional<Str> saved;  // Interp: the string it interrupts
};

struct Heredoc {
  std::string id;
  bool indented = false;  // <<~ or <<-: the terminator may be indented
  int line = 0;
};

// The first line of the statement a continuation line belongs to.
struct Anchor {
  int oldIndent = 0;
  int newIndent = 0;
  bool set = false;
};

class Formatter {
 public:
  explicit Formatter(std::string_view src) : src_(src) {}

  // The formatted text, or false with `error_` set.
  bool Run(std::string& out) {
    std::size_t pos = 0;
    while (pos < src_.size()) {
      std::size_t end = src_.find('\n', pos);
      const bool last = end == std::string_view::npos;
      std::string_view line = src_.substr(pos, last ? std::string_view::npos : end - pos);
      ++lineNo_;
      if (!Line(line, last, out)) return false;
      if (dataTail_) {
        // After __END__ the rest is data: kept as it stands.
        if (!last) {
          out += src_.substr(end + 1);
        }
        return true;
      }
      if (last) break;
      pos = end + 1;
    }
    if (!heredocs_.empty()) return Fail("heredoc " + heredocs_.front().id + " opened on line " +
                                         std::to_string(heredocs_.front().line) + " is not terminated");
    if (str_) return Fail("a " + std::string(str_->regexp ? "regular expression" : "string") + " opened on line " +
                          std::to_string(str_->line) + " is not terminated");
    if (inBeginComment_) return Fail("=begin on line " + std::to_string(beginCommentLine_) + " has no =end");
    if (!stack_.empty()) {
      const Entry& e = stack_.back();
      return Fail(std::string(Describe(e.kind)) + " opened on line " + std::to_string(e.line) + " is not closed");
    }
    // One line feed at the end, no blank lines before it.
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty()) out += '\n';
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  static const char* Describe(Kind k) {
    switch (k) {
      case Kind::Keyword: return "a block";
      case Kind::Case: return "a case";
      case Kind::Do: return "a do block";
      case Kind::Paren: return "a (";
      case Kind::Bracket: return "a [";
      case Kind::Brace: return "a {";
      case Kind::Interp: return "an interpolation";
    }
    return "a block";
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool InsideLiteral() const {
    if (str_) return true;
    for (const Entry& e : stack_) {
      if (e.kind == Kind::Interp) return true;
    }
    return false;
  }

  // One line of the source.
  bool Line(std::string_view line, bool last, std::string& out) {
    // Heredoc bodies, =begin blocks and lines that start inside a string stay as they are.
    if (!heredocs_.empty()) {
      std::string_view body = line;
      if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
      const Heredoc& h = heredocs_.front();
      std::string_view t = body;
      if (h.indented) {
        while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
      }
      if (t == h.id) heredocs_.erase(heredocs_.begin());
      Verbatim(line, last, out);
      return true;
    }
    if (inBeginComment_) {
      if (line.starts_with("=end") && (line.size() == 4 || IsBlank(line[4]) || line[4] == '\r')) inBeginComment_ = false;
      Verbatim(line, last, out);
      return true;
    }
    if (InsideLiteral()) {
      Verbatim(line, last, out);
      lineOld_ = lineNew_ = LeadingBlanks(line);
      lineLead_ = static_cast<std::size_t>(lineOld_);
      if (!Scan(line, 0)) return false;
      openedHere_ = OpenedHere();
      continues_ = endsWithOperator_ && !InsideLiteral();
      return true;
    }
    if (line.starts_with("=begin") && (line.size() == 6 || IsBlank(line[6]))) {
      FlushBlanks(out, false);
      inBeginComment_ = true;
      beginCommentLine_ = lineNo_;
      Verbatim(line, last, out);
      return true;
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
    std::size_t lead = 0;
    int oldIndent = 0;
    while (lead < trimmed.size() && IsBlank(trimmed[lead])) {
      oldIndent += trimmed[lead] == '\t' ? kStep : 1;
      ++lead;
    }
    std::string_view text = trimmed.substr(lead);
    if (text.empty()) {
      ++blanks_;
      return true;
    }
    if (text == "__END__" && lead == 0) {
      FlushBlanks(out, false);
      out += "__END__\n";
      dataTail_ = true;
      return true;
    }

    // Where the line goes.
    const bool comment = text.front() == '#';
    bool closing = false;
    bool middle = false;
    bool leadingOp = false;
    int indent = 0;
    const char first = text.front();
    const std::string_view word = KeywordAt(text);
    Entry* top = stack_.empty() ? nullptr : &stack_.back();
    bool continuation = false;
    if (!comment && (first == '}' || first == ']' || first == ')' || (word == "end" && top != nullptr &&
                                                                       (top->kind == Kind::Keyword || top->kind == Kind::Case ||
                                                                        top->kind == Kind::Do)))) {
      closing = true;
      indent = top != nullptr ? top->openerNew : 0;
    } else if (!comment && top != nullptr && IsMidKeyword(word, top->kind)) {
      closing = true;
      middle = true;
      indent = top->openerNew;
    } else {
      const int inner = top != nullptr ? top->openerNew + kStep : 0;
      const bool relative = top != nullptr && top->hasContent &&
                            (top->kind == Kind::Paren || top->kind == Kind::Bracket || top->kind == Kind::Brace);
      leadingOp = text.starts_with("&.") || text.starts_with("&&") || text.starts_with("||") ||
                             (text.starts_with('.') && !text.starts_with(".."));
      continuation = !comment && !relative && (continues_ || leadingOp);
      const std::size_t depth = stack_.size();
      if (anchors_.size() <= depth) anchors_.resize(depth + 1);
      if (relative) {
        // Its offset from the opener's line as given, else under the first token after the bracket.
        const int offset = oldIndent - top->openerOld;
        indent = offset > 0 ? top->openerNew + offset : top->block ? inner : top->contentCol;
      } else if (continuation && anchors_[depth].set) {
        const int offset = oldIndent - anchors_[depth].oldIndent;
        indent = anchors_[depth].newIndent + (offset > kStep ? offset : kStep);
      } else {
        indent = inner;
      }
      if (!comment && !continuation) anchors_[depth] = Anchor{oldIndent, indent, true};
    }
    FlushBlanks(out, closing);
    out.append(static_cast<std::size_t>(indent), ' ');
    lineStart_ = out.size();
    lineOld_ = oldIndent;
    lineNew_ = indent;
    lineLead_ = lead;
    // A line feed ends the statement unless the line goes on with the one before.
    if (!continues_ && !leadingOp) {
      prevValue_ = false;
      prevIdent_ = false;
      afterDot_ = false;
    }
    // The rest of the line: its code, then its end as given when a string runs on past it.
    if (!Scan(line, lead)) return false;
    if (InsideLiteral() || !heredocs_.empty()) {
      out += line.substr(lead);
      // A heredoc that starts here keeps its opener line's own end too, which is code: drop its
      // trailing blanks unless a string runs on.
      if (!InsideLiteral()) {
        while (out.size() > lineStart_ && IsBlank(out.back())) out.pop_back();
      }
    } else {
      out += text;
    }
    out += '\n';
    openedHere_ = middle || OpenedHere();
    if (!comment) continues_ = endsWithOperator_ && !InsideLiteral();
    return true;
  }

  // Whether the innermost open block or bracket opened on the current line.
  bool OpenedHere() const { return !stack_.empty() && stack_.back().line == lineNo_ && stack_.back().kind != Kind::Interp; }

  static int LeadingBlanks(std::string_view s) {
    int n = 0;
    while (static_cast<std::size_t>(n) < s.size() && IsBlank(s[static_cast<std::size_t>(n)])) ++n;
    return n;
  }

  // The word a line starts with when it can be a keyword: not a hash key (`end:`), nor a
  // method name ending in ? or !.
  static std::string_view KeywordAt(std::string_view text) {
    const std::string_view w = LeadingWord(text);
    if (w.size() < text.size()) {
      const char after = text[w.size()];
      if (after == '?' || after == '!') return {};
      if (after == ':' && (w.size() + 1 >= text.size() || text[w.size() + 1] != ':')) return {};
    }
    return w;
  }

  static bool IsMidKeyword(std::string_view w, Kind top) {
    if (top == Kind::Case) return w == "when" || w == "in" || w == "else";
    if (top != Kind::Keyword && top != Kind::Do) return false;
    return w == "else" || w == "elsif" || w == "rescue" || w == "ensure";
  }

  // Writes the blank lines seen before this line, as one, where one may stand.
  void FlushBlanks(std::string& out, bool closing) {
    if (blanks_ > 0 && !out.empty() && !openedHere_ && !closing) out += '\n';
    blanks_ = 0;
    openedHere_ = false;
  }

  void Verbatim(std::string_view line, bool last, std::string& out) {
    if (blanks_ > 0) {
      out.append(static_cast<std::size_t>(blanks_), '\n');
      blanks_ = 0;
    }
    openedHere_ = false;
    out += line;
    if (!last) out += '\n';
  }

  // Tokens: the state after each.
  void Value(bool isIdent = false) {
    prevValue_ = true;
    prevIdent_ = isIdent;
    endsWithOperator_ = false;
    afterDot_ = false;
  }
  void Operator() {
    prevValue_ = false;
    prevIdent_ = false;
    endsWithOperator_ = true;
  }
  void Punct() {
    prevValue_ = false;
    prevIdent_ = false;
    endsWithOperator_ = false;
    afterDot_ = false;
  }

  // Notes that a token follows the opener of the entry on top, when it opened on this line.
  void Content() {
    if (stack_.empty() || stack_.back().line != lineNo_ || stack_.back().hasContent) return;
    stack_.back().hasContent = true;
    stack_.back().contentCol = lineNew_ + static_cast<int>(tokPos_ - lineLead_);
  }

  // Opens a block or bracket; `at`, for a keyword after other code on its line (`x = if`), the
  // keyword's offset in the line, whose column its `else` and `end` then take.
  void Push(Kind k, std::size_t at = std::string_view::npos) {
    Content();
    int opener = lineNew_;
    if (at != std::string_view::npos && at > lineLead_) opener = lineNew_ + static_cast<int>(at - lineLead_);
    stack_.push_back(Entry{k, lineNo_, lineOld_, opener, false, 0, false, std::nullopt});
    const std::size_t depth = stack_.size();
    if (anchors_.size() > depth) anchors_[depth] = Anchor{};
  }

  bool Pop(Kind want, std::string_view token) {
    if (stack_.empty()) return Fail("unexpected '" + std::string(token) + "' on line " + std::to_string(lineNo_));
    const Kind k = stack_.back().kind;
    const bool ok = want == Kind::Keyword ? (k == Kind::Keyword || k == Kind::Case || k == Kind::Do) : k == want;
    if (!ok) {
      return Fail("unexpected '" + std::string(token) + "' on line " + std::to_string(lineNo_) + ": " + Describe(k) +
                  " opened on line " + std::to_string(stack_.back().line) + " is still open");
    }
    stack_.pop_back();
    return true;
  }

  // Reads a string's text from `i`; returns where the scan goes on (end of the line when the
  // string runs on past it).
  std::size_t InString(std::string_view s, std::size_t i) {
    Str& st = *str_;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (st.interpolates && c == '#' && i + 1 < s.size() && s[i + 1] == '{') {
        Entry e{Kind::Interp, lineNo_, lineOld_, lineNew_, false, 0, false, st};
        stack_.push_back(e);
        str_.reset();
        Punct();
        return i + 2;
      }
      if (st.open != 0 && st.open != st.close && c == st.open) {
        ++st.depth;
      } else if (c == st.close) {
        if (st.depth > 0) {
          --st.depth;
        } else {
          const bool regexp = st.regexp;
          str_.reset();
          ++i;
          if (regexp) {
            while (i < s.size() && IsIdentChar(s[i])) ++i;  // flags
          }
          Value();
          return i;
        }
      }
      ++i;
    }
    return i;
  }

  void OpenString(char open, char close, bool interpolates, bool regexp = false) {
    Content();
    str_ = Str{open, close, 0, interpolates, regexp, lineNo_};
  }

  static char Closer(char open) {
    switch (open) {
      case '(': return ')';
      case '[': return ']';
      case '{': return '}';
      case '<': return '>';
      default: return open;
    }
  }

  // Scans the code of a line from `i` (in whatever state the line starts) to its end.
  bool Scan(std::string_view s, std::size_t i) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    loopDo_ = false;
    while (i < s.size()) {
      if (str_) {
        i = InString(s, i);
        continue;
      }
      const char c = s[i];
      tokPos_ = i;
      const bool spaceBefore = i == 0 || IsBlank(s[i - 1]);
      const char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (IsBlank(c)) {
        ++i;
        continue;
      }
      if (c == '#') break;  // a comment runs to the end of the line
      if (c == '\\' && i + 1 == s.size()) {
        endsWithOperator_ = true;
        return true;
      }
      const bool blockStart = blockParams_ == 1;
      if (blockParams_ == 1) blockParams_ = 0;
      // A value may take an argument without parentheses: `puts /x/`, `foo %w[a]`, `foo :sym`.
      const bool argStart = !prevValue_ || (prevIdent_ && spaceBefore && next != ' ' && next != '=' && next != '\0');
      if (IsIdentStart(c)) {
        i = Word(s, i);
        if (!error_.empty()) return false;
        continue;
      }
      if (IsDigit(c)) {
        Content();
        while (i < s.size() && (IsIdentChar(s[i]) || (s[i] == '.' && i + 1 < s.size() && IsDigit(s[i + 1])))) ++i;
        Value();
        continue;
      }
      switch (c) {
        case '\'': OpenString('\'', '\'', false); ++i; continue;
        case '"': OpenString('"', '"', true); ++i; continue;
        case '`': OpenString('`', '`', true); ++i; continue;
        case '@':
          Content();
          ++i;
          while (i < s.size() && (IsIdentChar(s[i]) || s[i] == '@')) ++i;
          Value();
          continue;
        case '$':
          Content();
          ++i;
          if (i < s.size() && IsIdentStart(s[i])) {
            while (i < s.size() && IsIdentChar(s[i])) ++i;
          } else if (i < s.size()) {
            ++i;  // $', $", $1 and the like
            while (i < s.size() && IsDigit(s[i])) ++i;
          }
          Value();
          continue;
        case ':':
          if (next == ':') {
            Content();
            i += 2;
            Operator();
            afterDot_ = true;
            continue;
          }
          if (next == '"' || next == '\'') {
            i += 1;
            continue;  // :"sym" reads as a string
          }
          if (IsIdentStart(next) && argStart) {
            Content();
            i += 1;
            while (i < s.size() && IsIdentChar(s[i])) ++i;
            if (i < s.size() && (s[i] == '?' || s[i] == '!' || s[i] == '=') && (i + 1 >= s.size() || s[i + 1] != '=')) ++i;
            Value();
            continue;
          }
          if (argStart && next != '\0' && next != ' ' && std::string_view("[]=*/%+-<>!&|^~").find(next) != std::string_view::npos) {
            // An operator's symbol: :+, :[]=, :<=> ...
            Content();
            ++i;
            while (i < s.size() && std::string_view("[]=*/%+-<>!&|^~@").find(s[i]) != std::string_view::npos) ++i;
            Value();
            continue;
          }
          Content();
          ++i;
          Operator();
          continue;
        case '%':
          if (argStart && next != '\0') {
            std::size_t j = i + 1;
            char type = 'Q';
            if (std::string_view("qQwWiIrsx").find(s[j]) != std::string_view::npos && j + 1 < s.size() &&
                !IsIdentChar(s[j + 1]) && !IsBlank(s[j + 1])) {
              type = s[j];
              ++j;
            }
            const char open = s[j];
            if (!IsIdentChar(open) && !IsBlank(open) && open != '=') {
              const bool interpolates = std::string_view("QWIrx").find(type) != std::string_view::npos;
              OpenString(open, Closer(open), interpolates, type == 'r');
              i = j + 1;
              continue;
            }
          }
          Content();
          ++i;
          Operator();
          continue;
        case '/':
          if (argStart) {
            OpenString('/', '/', true, true);
            ++i;
            continue;
          }
          Content();
          ++i;
          Operator();
          continue;
        case '<':
          if (next == '<' && argStart) {
            std::size_t j = i + 2;
            bool indented = false;
            if (j < s.size() && (s[j] == '~' || s[j] == '-')) {
              indented = true;
              ++j;
            }
            if (j < s.size() && (s[j] == '\'' || s[j] == '"' || s[j] == '`')) {
              const char q = s[j];
              const std::size_t close = s.find(q, j + 1);
              if (close != std::string_view::npos) {
                Content();
                heredocs_.push_back(Heredoc{std::string(s.substr(j + 1, close - j - 1)), indented, lineNo_});
                i = close + 1;
                Value();
                continue;
              }
            } else if (j < s.size() && IsIdentStart(s[j]) && (indented || (s[j] >= 'A' && s[j] <= 'Z') || s[j] == '_')) {
              std::size_t k = j;
              while (k < s.size() && IsIdentChar(s[k])) ++k;
              Content();
              heredocs_.push_back(Heredoc{std::string(s.substr(j, k - j)), indented, lineNo_});
              i = k;
              Value();
              continue;
            }
          }
          Content();
          ++i;
          Operator();
          continue;
        case '?':
          // A character literal (?a) where a value may start; else the ternary operator.
          if (!prevValue_ && next != '\0' && !IsBlank(next) && (i + 2 >= s.size() || !IsIdentChar(s[i + 2]))) {
            Content();
            i += next == '\\' ? 3 : 2;
            Value();
            continue;
          }
          Content();
          ++i;
          Operator();
          continue;
        case '(':
          Push(Kind::Paren);
          ++i;
          Punct();
          continue;
        case '[':
          Push(Kind::Bracket);
          ++i;
          Punct();
          continue;
        case '{': {
          const bool block = prevValue_;
          Push(Kind::Brace);
          stack_.back().block = block;
          blockParams_ = 1;
          ++i;
          Punct();
          continue;
        }
        case ')':
          if (!Pop(Kind::Paren, ")")) return false;
          Content();
          ++i;
          Value();
          continue;
        case ']':
          if (!Pop(Kind::Bracket, "]")) return false;
          Content();
          ++i;
          Value();
          continue;
        case '}':
          if (!stack_.empty() && stack_.back().kind == Kind::Interp) {
            str_ = stack_.back().saved;
            stack_.pop_back();
            ++i;
            continue;
          }
          if (!Pop(Kind::Brace, "}")) return false;
          Content();
          ++i;
          Value();
          continue;
        case '|':
          Content();
          ++i;
          if (blockStart) {
            blockParams_ = 2;
            Punct();
          } else if (blockParams_ == 2) {
            blockParams_ = 0;
            Punct();
          } else {
            Operator();
          }
          continue;
        case ';':
          ++i;
          Punct();
          loopDo_ = false;
          continue;
        case ',':
          Content();
          ++i;
          Operator();
          // A comma continues the statement only outside brackets.
          if (!stack_.empty() && (stack_.back().kind == Kind::Paren || stack_.back().kind == Kind::Bracket ||
                                  stack_.back().kind == Kind::Brace)) {
            endsWithOperator_ = false;
          }
          continue;
        case '.':
          Content();
          ++i;
          Operator();
          afterDot_ = true;
          if (next == '.') {
            afterDot_ = false;
            while (i < s.size() && s[i] == '.') ++i;
          }
          continue;
        default:
          Content();
          ++i;
          Operator();
          continue;
      }
    }
    return true;
  }

  // An identifier or keyword at `i`; returns where the scan goes on.
  std::size_t Word(std::string_view s, std::size_t i) {
    const std::size_t start = i;
    while (i < s.size() && IsIdentChar(s[i])) ++i;
    if (i < s.size() && (s[i] == '?' || s[i] == '!') && (i + 1 >= s.size() || s[i + 1] != '=')) ++i;
    const std::string_view w = s.substr(start, i - start);
    const bool label = i < s.size() && s[i] == ':' && (i + 1 >= s.size() || s[i + 1] != ':');
    const bool method = afterDot_;
    afterDot_ = false;
    Content();
    if (label && !method) {
      ++i;  // `if:` is a hash key
      Operator();
      endsWithOperator_ = false;
      return i;
    }
    if (method) {
      Value(true);
      return i;
    }
    const bool statementStart = !prevValue_;
    if (w == "def") {
      return Def(s, i);
    }
    if (w == "class" || w == "module" || w == "begin") {
      Push(Kind::Keyword, w == "begin" ? start : std::string_view::npos);
      Punct();
      return i;
    }
    if (w == "case") {
      Push(Kind::Case, start);
      Punct();
      return i;
    }
    if (w == "if" || w == "unless" || w == "while" || w == "until") {
      if (statementStart) {
        Push(Kind::Keyword, start);
        if (w == "while" || w == "until") loopDo_ = true;
      }
      Operator();
      endsWithOperator_ = false;
      return i;
    }
    if (w == "for") {
      Push(Kind::Keyword);
      loopDo_ = true;
      Punct();
      return i;
    }
    if (w == "do") {
      if (loopDo_) {
        loopDo_ = false;
      } else {
        Push(Kind::Do);
        blockParams_ = 1;
      }
      Punct();
      return i;
    }
    if (w == "end") {
      if (!Pop(Kind::Keyword, "end")) return i;
      Value();
      return i;
    }
    if (w == "and" || w == "or" || w == "not") {
      Operator();
      return i;
    }
    if (w == "then" || w == "else" || w == "elsif" || w == "when" || w == "in" || w == "rescue" || w == "ensure") {
      Punct();  // a value starts after these
      return i;
    }
    Value(true);
    return i;
  }

  // `def`: the method's name is not a keyword, and an endless method (`def x = 1`) opens no block.
  std::size_t Def(std::string_view s, std::size_t i) {
    auto skipBlanks = [&] {
      while (i < s.size() && IsBlank(s[i])) ++i;
    };
    auto name = [&] {
      if (i < s.size() && IsIdentStart(s[i])) {
        while (i < s.size() && IsIdentChar(s[i])) ++i;
        if (i < s.size() && (s[i] == '?' || s[i] == '!')) {
          ++i;
        } else if (i + 1 < s.size() && s[i] == '=' && s[i + 1] == '(') {
          ++i;  // a writer: def value=(v)
        }
      } else {
        while (i < s.size() && std::string_view("[]=*/%+-<>!&|^~@`").find(s[i]) != std::string_view::npos) ++i;
      }
    };
    skipBlanks();
    name();
    if (i < s.size() && s[i] == '.') {  // def self.x
      ++i;
      name();
    }
    std::size_t j = i;
    while (j < s.size() && IsBlank(s[j])) ++j;
    bool endless = false;
    if (j < s.size() && s[j] == '(') {
      int depth = 0;
      std::size_t k = j;
      for (; k < s.size(); ++k) {
        if (s[k] == '(') ++depth;
        if (s[k] == ')' && --depth == 0) break;
      }
      if (k < s.size()) {
        std::size_t m = k + 1;
        while (m < s.size() && IsBlank(s[m])) ++m;
        endless = m < s.size() && s[m] == '=' && (m + 1 >= s.size() || (s[m + 1] != '=' && s[m + 1] != '~' && s[m + 1] != '>'));
      }
    } else if (j < s.size() && s[j] == '=' && (j + 1 >= s.size() || (s[j + 1] != '=' && s[j + 1] != '~' && s[j + 1] != '>'))) {
      endless = true;
    }
    if (!endless) Push(Kind::Keyword);
    Value(true);
    return i;
  }

  std::string_view src_;
  std::string error_;
  int lineNo_ = 0;
  std::vector<Entry> stack_;
  std::optional<Str> str_;
  std::vector<Heredoc> heredocs_;
  std::vector<Anchor> anchors_;
  bool inBeginComment_ = false;
  int beginCommentLine_ = 0;
  bool dataTail_ = false;
  int blanks_ = 0;
  bool openedHere_ = false;
  bool continues_ = false;
  bool endsWithOperator_ = false;
  bool prevValue_ = false;
  bool prevIdent_ = false;
  bool afterDot_ = false;
  bool loopDo_ = false;
  int blockParams_ = 0;  // 1: a block just opened, 2: inside its |params|
  std::size_t lineStart_ = 0;
  std::size_t lineLead_ = 0;  // where the current line's code starts
  std::size_t tokPos_ = 0;    // where the token being read starts
  int lineOld_ = 0;
  int lineNew_ = 0;
};

// The text laid out, or why the formatter cannot follow it.
support::Result<std::string> Layout(std::string_view content) {
  rubyfmt::Formatter f(content);
  std::string out;
  out.reserve(content.size() + content.size() / 8);
  if (!f.Run(out)) return std::unexpected(support::New(f.Error()));
  return out;
}

}  // namespace rubyfmt

support::Result<std::string> formatRuby(const support::Context& ctx, std::string_view path, std::string_view content) {
  auto formatted = rubyfmt::Layout(content);
  if (!formatted) {
    logging::From(ctx)->Warn("rubyfmt formatting failed", {logging::Err(formatted.error()), logging::String("stderr", ""),
                                                           logging::String("file", std::string(path))});
    return std::string(content);
  }
  return std::move(*formatted);
}

}  // namespace generator::format
