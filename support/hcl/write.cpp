// The canonical layout. Tokens are cut into lines; each line has up to three cells: the lead
// (everything up to an attribute's `=`), the assignment (from the `=` on, when it holds a
// whole expression) and a trailing comment. Indentation follows the net bracket count of each
// line, spacing follows the kinds of neighbouring tokens, and the assignment and comment cells
// of adjacent lines are aligned in columns.
#include <span>
#include <string>
#include <vector>

#include "support/hcl/hcl.h"

namespace support::hcl {
namespace {

using T = TokenType;

// A block comment does not count, and the empty check guards `back()`.
bool IsNewline(const Token& t) {
  // A line comment carries its own line end.
  return t.Type == T::Newline || (t.Type == T::Comment && !t.Bytes.empty() && t.Bytes.back() == '\n');
}

int BracketChange(const Token& t) {
  switch (t.Type) {
    case T::OBrace: case T::OBrack: case T::OParen: case T::TemplateControl: case T::TemplateInterp:
      return 1;
    case T::CBrace: case T::CBrack: case T::CParen: case T::TemplateSeqEnd:
      return -1;
    default:
      return 0;
  }
}

// The cells are views into the caller's token vector, which must not grow or shrink while lines
// exist. They follow one another as lead, assign, comment. An empty assign or comment means the
// line has none; the lead keeps at least one token, since `SplitLines` only cuts after the first.
struct Line {
  std::span<Token> lead, assign, comment;
};

int Columns(std::span<const Token> tokens) {
  int n = 0;
  for (const Token& t : tokens) {
    n += t.SpacesBefore;
    // One column per code point, combining marks aside.
    for (std::size_t i = 0; i < t.Bytes.size(); ++i) {
      auto c = static_cast<unsigned char>(t.Bytes[i]);
      if ((c & 0xC0) == 0x80) continue;
      // In UTF-8 the combining marks U+0300 to U+036F start with 0xCC, or with 0xCD and a second
      // byte below 0xB0. An `e` followed by the bytes CC 81 thus counts as one column.
      if (c == 0xCC || (c == 0xCD && i + 1 < t.Bytes.size() && static_cast<unsigned char>(t.Bytes[i + 1]) < 0xB0)) continue;
      ++n;
    }
  }
  return n;
}

std::vector<Line> SplitLines(Tokens& tokens) {
  std::vector<Line> lines;
  std::size_t start = 0;
  std::size_t end = tokens.size();
  if (end > 0 && tokens[end - 1].Type == T::End) --end;
  std::span<Token> all(tokens);
  for (std::size_t i = 0; i < end; ++i) {
    if (IsNewline(tokens[i])) {
      lines.push_back({all.subspan(start, i + 1 - start), {}, {}});
      start = i + 1;
    }
  }
  if (start < end) lines.push_back({all.subspan(start, end - start), {}, {}});
  for (Line& line : lines) {
    // A comment alone on its line stays in the lead, so it is indented like code instead of being
    // aligned with trailing comments.
    if (line.lead.size() > 1 && line.lead.back().Type == T::Comment) {
      line.comment = line.lead.last(1);
      line.lead = line.lead.first(line.lead.size() - 1);
    }
    for (std::size_t i = 1; i < line.lead.size(); ++i) {
      if (line.lead[i].Type != T::Equal) continue;
      int net = 0;
      for (const Token& t : line.lead.subspan(i)) net += BracketChange(t);
      // Only the first `=` is looked at. `a = [1, 2]` nets 0 and is cut there; `a = [` nets 1,
      // stays whole in the lead and so ends a run of aligned assignments.
      if (net == 0) {
        line.assign = line.lead.subspan(i);
        line.lead = line.lead.first(i);
      }
      break;
    }
  }
  return lines;
}

void Indent(std::vector<Line>& lines) {
  std::vector<int> indents;
  for (Line& line : lines) {
    if (line.lead.empty()) continue;
    if (line.lead[0].Type == T::Newline) {
      line.lead[0].SpacesBefore = 0;
      continue;
    }
    int net = 0;
    for (const Token& t : line.lead) {
      net += BracketChange(t);
      if (t.Type == T::OHeredoc) break;
    }
    for (const Token& t : line.assign) net += BracketChange(t);
    // The opening line keeps the outer depth. However many brackets it leaves open, it adds one
    // entry and so one level.
    if (net > 0) {
      line.lead[0].SpacesBefore = 2 * static_cast<int>(indents.size());
      indents.push_back(net);
      continue;
    }
    // Closers use up the innermost entries first. After `a = [{` the stack holds 2: a line `}]`
    // pops it and returns to depth 0, while a lone `}` leaves 1 and stays indented until `]` pops
    // that.
    for (int closed = -net; closed > 0 && !indents.empty();) {
      if (closed >= indents.back()) {
        closed -= indents.back();
        indents.pop_back();
      } else {
        indents.back() -= closed;
        closed = 0;
      }
    }
    line.lead[0].SpacesBefore = 2 * static_cast<int>(indents.size());
  }
}

bool IsInKeyword(const Token& t) { return t.Type == T::Ident && t.Bytes == "in"; }

// Whether a blank belongs between `subject` and `after`; `before` precedes the subject (End
// standing in for nothing).
bool SpaceAfter(const Token& subject, const Token& before, const Token& after) {
  // The first matching rule wins, so the order of the tests matters.
  T s = subject.Type, a = after.Type, b = before.Type;
  if (a == T::Newline || a == T::End) return false;
  if (s == T::Ident && a == T::OParen) return false;
  if (s == T::Dot || a == T::Dot) return false;
  if (a == T::Comma || a == T::Ellipsis) return false;
  if (s == T::Comma) return true;
  if (s == T::QuotedLit || s == T::StringLit || s == T::OQuote || s == T::OHeredoc || a == T::QuotedLit ||
      a == T::StringLit || a == T::CQuote || a == T::CHeredoc) {
    return false;
  }
  // In `for x in [` the bracket starts a list. This must come before the next rule, which would
  // glue it to `in` as an index.
  if (IsInKeyword(subject) && b == T::Ident) return true;
  if (a == T::OBrack && (s == T::Ident || s == T::NumberLit || BracketChange(subject) < 0)) return false;
  if (s == T::Bang) return false;
  // After an operator, an opener or the start of the cell the minus is a sign and sticks to its
  // operand: `= -1`, but `a - 1`.
  if (s == T::Minus) {
    switch (b) {
      case T::End: case T::OParen: case T::OBrace: case T::OBrack: case T::Equal: case T::Colon: case T::Comma:
      case T::Question: case T::Plus: case T::Star: case T::Slash: case T::Percent: case T::Minus: case T::EqualOp:
      case T::NotEqual: case T::GreaterThan: case T::GreaterThanEq: case T::LessThan: case T::LessThanEq:
      case T::And: case T::Or: case T::Bang:
        return false;
      default:
        return true;
    }
  }
  if (s == T::OBrace || a == T::CBrace) return !(s == T::OBrace && a == T::CBrace);
  // Here and in the next line a blank keeps an object's braces apart from the template's own; the
  // bracket rules below would join them.
  if ((s == T::TemplateInterp || s == T::TemplateControl) && a == T::OBrace) return true;
  if (s == T::CBrace && a == T::TemplateSeqEnd) return true;
  if (s == T::TemplateSeqEnd && (a == T::TemplateInterp || a == T::TemplateControl)) return false;
  if (BracketChange(subject) > 0) return false;
  if (BracketChange(after) < 0) return false;
  return true;
}

void SpaceCell(std::span<Token> cell) {
  static const Token kNothing = NewToken(T::End, "");
  // The first token is left alone: its spacing belongs to `Indent`, `Space` or `Align`, depending
  // on the cell.
  for (std::size_t i = 0; i + 1 < cell.size(); ++i) {
    const Token& before = i > 0 ? cell[i - 1] : kNothing;
    cell[i + 1].SpacesBefore = SpaceAfter(cell[i], before, cell[i + 1]) ? 1 : 0;
  }
}

void Space(std::vector<Line>& lines) {
  for (Line& line : lines) {
    SpaceCell(line.lead);
    if (!line.assign.empty()) line.assign[0].SpacesBefore = 1;
    SpaceCell(line.assign);
  }
}

// Aligns a cell over each run of adjacent lines that have it.
template <typename HasCell, typename Width, typename Set>
void AlignRuns(std::vector<Line>& lines, HasCell has, Width width, Set set) {
  std::size_t start = 0;
  bool inRun = false;
  int widest = 0;
  auto close = [&](std::size_t end) {
    // Widths 1 and 4 give 4 and 1 blanks, so both cells start after column 5. `set` must not
    // change what `width` measures.
    for (std::size_t i = start; i < end; ++i) set(lines[i], widest - width(lines[i]) + 1);
    inRun = false;
    widest = 0;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!has(lines[i])) {
      if (inRun) close(i);
      continue;
    }
    if (!inRun) {
      inRun = true;
      start = i;
    }
    widest = std::max(widest, width(lines[i]));
  }
  if (inRun) close(lines.size());
}

void Align(std::vector<Line>& lines) {
  // Assignments go first, because the comment column is measured from widths that include the
  // blanks set here.
  AlignRuns(
      lines, [](const Line& l) { return !l.assign.empty(); }, [](const Line& l) { return Columns(l.lead); },
      [](Line& l, int n) { l.assign[0].SpacesBefore = n; });
  AlignRuns(
      lines, [](const Line& l) { return !l.comment.empty(); },
      [](const Line& l) { return Columns(l.lead) + Columns(l.assign); },
      [](Line& l, int n) { l.comment[0].SpacesBefore = n; });
}

}  // namespace

void FormatTokens(Tokens& tokens) {
  for (Token& t : tokens) t.Blanks.clear();
  std::vector<Line> lines = SplitLines(tokens);
  // `Align` measures widths, so indentation and inner spacing must be final before it runs.
  Indent(lines);
  Space(lines);
  Align(lines);
}

std::string Format(std::string_view src) {
  Diagnostics ignored;
  Tokens tokens = Lex(src, ignored);
  FormatTokens(tokens);
  return TokensBytes(tokens);
}

}  // namespace support::hcl
