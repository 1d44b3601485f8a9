/*
 * Rewrites an ECMAScript regular expression into RE2 syntax in one pass from left to right. `Run`
 * takes one construct at a time through `Outside`, which hands over to `Escape` after a backslash
 * and to `Class` after an opening bracket; `Class` uses `Escape` too, with a flag for the places
 * where the meaning differs. They all share the cursor `pos_` and append to `out_`, and the first
 * error ends the translation. Constructs with another meaning in RE2 are spelled out as code point
 * ranges, and look-around and back-references are refused.
 */
#include "support/jsonschema/regex.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace support::jsonschema {
namespace {

using Range = std::pair<char32_t, char32_t>;

// ECMA-262 WhiteSpace and LineTerminator, sorted.
constexpr std::array<Range, 10> kSpace = {{
    {0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
}};

std::string Hex(char32_t c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // The loop body runs at least once, so 0 becomes `\x{0}` and not an empty pair of braces; 0xA0
  // becomes `\x{a0}`.
  do {
    out.insert(out.begin(), digits[c & 0xF]);
    c >>= 4;
  } while (c);
  return "\\x{" + out + "}";
}

// A code point written so that RE2 reads it as itself, inside or outside a class.
std::string Literal(char32_t c) {
  if (c < 0x80) {
    const char ch = static_cast<char>(c);
    // Letters and digits must stay bare, since a backslash would turn them into escapes such as
    // `\d`.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return std::string(1, ch);
    // What remains of printable ASCII is punctuation, which a backslash makes literal. The space,
    // control characters and everything beyond ASCII are written in hex.
    if (c >= 0x21 && c < 0x7F) return std::string{'\\', ch};
  }
  return Hex(c);
}

// Leaves out the brackets so that the result also fits inside a class already open. Both ends of a
// range are included: {0x09, 0x0D} gives `\x{9}-\x{d}`, and {0x20, 0x20} just `\x{20}`.
std::string RangesBody(const Range* begin, const Range* end) {
  std::string out;
  for (auto* r = begin; r != end; ++r) {
    out += Hex(r->first);
    if (r->second != r->first) out += "-" + Hex(r->second);
  }
  return out;
}

std::string SpaceBody() { return RangesBody(kSpace.data(), kSpace.data() + kSpace.size()); }

// Collects the gaps between the white space ranges, which requires `kSpace` to be sorted and free
// of overlaps. The first gaps are 0-8, then 0xE-0x1F, then 0x21-0x9F. Plain ranges are needed
// because a negated set cannot be nested in a class such as `[\S]`.
std::string NotSpaceBody() {
  std::vector<Range> out;
  char32_t next = 0;
  for (const auto& r : kSpace) {
    if (r.first > next) out.push_back({next, r.first - 1});
    next = r.second + 1;
  }
  // The tail after the last range, from 0xFF00 to the highest code point.
  out.push_back({next, 0x10FFFF});
  return RangesBody(out.data(), out.data() + out.size());
}

// Long names of the Unicode general categories, as ECMA-262 accepts them, to RE2's short ones.
std::string_view CategoryAlias(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"Letter", "L"}, {"Uppercase_Letter", "Lu"}, {"Lowercase_Letter", "Ll"},
      {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"},
      {"Mark", "M"}, {"Combining_Mark", "M"}, {"Nonspacing_Mark", "Mn"}, {"Spacing_Mark", "Mc"},
      {"Enclosing_Mark", "Me"}, {"Number", "N"}, {"Decimal_Number", "Nd"}, {"digit", "Nd"},
      {"Letter_Number", "Nl"}, {"Other_Number", "No"}, {"Punctuation", "P"}, {"punct", "P"},
      {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"}, {"Open_Punctuation", "Ps"},
      {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"}, {"Final_Punctuation", "Pf"},
      {"Other_Punctuation", "Po"}, {"Symbol", "S"}, {"Math_Symbol", "Sm"},
      {"Currency_Symbol", "Sc"}, {"Modifier_Symbol", "Sk"}, {"Other_Symbol", "So"},
      {"Separator", "Z"}, {"Space_Separator", "Zs"}, {"Line_Separator", "Zl"},
      {"Paragraph_Separator", "Zp"}, {"Other", "C"}, {"Control", "Cc"}, {"cntrl", "Cc"},
      {"Format", "Cf"}, {"Surrogate", "Cs"}, {"Private_Use", "Co"}, {"Unassigned", "Cn"},
  };
  for (const auto& [from, to] : kNames) {
    if (from == name) return to;
  }
  // Names not in the table pass unchanged, which covers short forms such as "Lu" and script names
  // such as "Greek".
  return name;
}

std::string PropertyName(std::string_view name) {
  // RE2 takes the bare name, so `Script=Greek` is cut to `Greek`. At most one prefix is removed.
  for (std::string_view prefix : {"General_Category=", "gc=", "Script=", "sc=", "Script_Extensions=", "scx="}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  return std::string(CategoryAlias(name));
}

// Good for a single `Run`, which moves the result out. It keeps only a view of the pattern, whose
// text must outlive it.
class Translator {
 public:
  explicit Translator(std::string_view in) : in_(in) {}

  Result<std::string> Run() {
    while (!AtEnd()) {
      // Each successful call consumes at least one byte, so the loop ends.
      if (auto err = Outside()) return std::unexpected(err);
    }
    return std::move(out_);
  }

 private:
  bool AtEnd() const { return pos_ >= in_.size(); }
  // Yields NUL past the end, so callers can look ahead without a bounds check. A NUL in the
  // pattern looks the same, which is why loops test `AtEnd` instead.
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0'; }
  bool LookingAt(std::string_view s) const { return in_.substr(pos_).starts_with(s); }

  // Reads one UTF-8 encoded code point (a stray byte reads as itself).
  char32_t Next() {
    // The caller must have checked that input is left.
    const auto b = static_cast<unsigned char>(in_[pos_++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte, fewer for longer sequences. For the bytes
    // C3 A9, `extra` is 1 and the mask 0x1F, giving 3; the next byte adds 0x29, and (3 << 6) |
    // 0x29 is 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (; extra > 0 && !AtEnd(); --extra) c = (c << 6) | (static_cast<unsigned char>(in_[pos_++]) & 0x3F);
    return c;
  }

  // `what` must be a plural noun phrase to fit the sentence. The offset counts bytes and is
  // wherever the cursor stands at the call.
  Error Fail(std::string_view what) const {
    return Errorf("%s at offset %d are not supported (RE2 has no such feature)", what, static_cast<int>(pos_));
  }

  int HexValue(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // `count` hex digits at the cursor, consumed; -1 (nothing consumed) when they are not there.
  long ReadHex(std::size_t count) {
    long v = 0;
    // Digits are only peeked at until all are known to be there. The end of the input reads as
    // NUL, which is no hex digit, so it stops the loop as well.
    for (std::size_t i = 0; i < count; ++i) {
      const int d = HexValue(Peek(i));
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    pos_ += count;
    return v;
  }

  // After "\u": the code point of \uXXXX (a surrogate pair joined) or \u{X…}; -1 when malformed.
  long UnicodeEscape() {
    if (Peek() == '{') {
      const auto close = in_.find('}', pos_);
      // Refuses empty braces and more than six digits, which also keeps `v` small; for `{1F432}`
      // the distance to the closing brace is 6. On failure the cursor is still at the opening
      // brace.
      if (close == std::string_view::npos || close == pos_ + 1 || close - pos_ > 7) return -1;
      long v = 0;
      for (auto i = pos_ + 1; i < close; ++i) {
        const int d = HexValue(in_[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
      }
      if (v > 0x10FFFF) return -1;
      pos_ = close + 1;
      return v;
    }
    const long hi = ReadHex(4);
    if (hi >= 0xD800 && hi <= 0xDBFF && LookingAt("\\u")) {
      const auto save = pos_;
      pos_ += 2;
      const long lo = ReadHex(4);
      if (lo >= 0xDC00 && lo <= 0xDFFF) return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
      // No low half follows, so the cursor returns to the backslash and the second escape is
      // translated on its own.
      pos_ = save;
    }
    return hi;
  }

  // An escape after the backslash; `in_class` changes the meaning of \b and how classes are
  // written. Appends the RE2 form to `out_`.
  Error Escape(bool in_class) {
    if (AtEnd()) return New("the expression ends with a lone backslash");
    const char c = Peek();
    switch (c) {
      // These cover ASCII only in both dialects, so they are copied as they are.
      case 'd': case 'D': case 'w': case 'W':
        ++pos_;
        out_ += '\\';
        out_ += c;
        return {};
      case 'b': case 'B':
        ++pos_;
        // Inside a class `\b` is the backspace character, outside it a word boundary.
        if (in_class) {
          if (c == 'B') return New("\\B inside a character class is not a valid escape");
          out_ += "\\x{8}";
        } else {
          out_ += '\\';
          out_ += c;
        }
        return {};
      case 's':
        ++pos_;
        // RE2's own `\s` knows only ASCII white space, so the full set is written out, bracketed
        // only when no class is open.
        out_ += in_class ? SpaceBody() : "[" + SpaceBody() + "]";
        return {};
      case 'S':
        ++pos_;
        out_ += in_class ? NotSpaceBody() : "[" + NotSpaceBody() + "]";
        return {};
      case 't': ++pos_; out_ += "\\t"; return {};
      case 'n': ++pos_; out_ += "\\n"; return {};
      case 'r': ++pos_; out_ += "\\r"; return {};
      case 'f': ++pos_; out_ += "\\f"; return {};
      case 'v': ++pos_; out_ += "\\x{b}"; return {};
      case '0':
        ++pos_;
        if (Peek() >= '0' && Peek() <= '9') return Fail("octal escapes");
        out_ += "\\x{0}";
        return {};
      case 'c': {
        const char x = Peek(1);
        if ((x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z')) {
          pos_ += 2;
          // The remainder by 32 maps both cases to the control code: 'J' is 74 and 'j' 106, and
          // both give 10, the line feed.
          out_ += Hex(static_cast<char32_t>(x % 32));
        } else {
          ++pos_;
          out_ += "\\\\c";  // no control letter: a backslash and a 'c'
        }
        return {};
      }
      case 'x': {
        ++pos_;
        const long v = ReadHex(2);
        // Without two hex digits the escape stands for the letter itself, and what follows is read
        // as ordinary text.
        out_ += v < 0 ? std::string("x") : Hex(static_cast<char32_t>(v));
        return {};
      }
      case 'u': {
        ++pos_;
        const long v = UnicodeEscape();
        out_ += v < 0 ? std::string("u") : Hex(static_cast<char32_t>(v));
        return {};
      }
      case 'p': case 'P': {
        if (Peek(1) != '{') break;
        const auto close = in_.find('}', pos_ + 2);
        if (close == std::string_view::npos) return New("unterminated \\p{…} property escape");
        const auto name = PropertyName(in_.substr(pos_ + 2, close - pos_ - 2));
        pos_ = close + 1;
        // `c` is copied so that the negated form `\P` stays negated.
        out_ += '\\';
        out_ += c;
        out_ += "{" + name + "}";
        return {};
      }
      case 'k':
        if (Peek(1) == '<') return Fail("named back-references");
        break;
      default:
        if (c >= '1' && c <= '9') return Fail("back-references");
        break;
    }
    // Reads a whole code point, so an escaped multi-byte character is not split.
    out_ += Literal(Next());  // an identity escape: the character itself
    return {};
  }

  Error Outside() {
    const char c = Peek();
    switch (c) {
      case '\\':
        ++pos_;
        return Escape(false);
      case '.':
        ++pos_;
        // RE2's dot excludes only the line feed, while ECMAScript's stops at all four line
        // terminators.
        out_ += "[^\\n\\r\\x{2028}\\x{2029}]";
        return {};
      case '(':
        if (LookingAt("(?=") || LookingAt("(?!")) return Fail("look-ahead assertions");
        if (LookingAt("(?<=") || LookingAt("(?<!")) return Fail("look-behind assertions");
        // Must come after the look-behind test, whose openings start with the same three
        // characters. RE2 spells a named group `(?P<name>`.
        if (LookingAt("(?<")) {
          pos_ += 3;
          out_ += "(?P<";
          return {};
        }
        ++pos_;
        out_ += '(';
        return {};
      case '[':
        ++pos_;
        return Class();
      default:
        // Anchors, quantifiers and alternation are copied as they are. Multi-byte characters
        // survive the byte-wise copy, as none of their bytes equals a character handled above.
        out_ += c;
        ++pos_;
        return {};
    }
  }

  Error Class() {
    // RE2 takes a `]` in first position as a literal, so the two empty forms are replaced before
    // the general loop.
    if (LookingAt("^]")) {  // [^] matches every character
      pos_ += 2;
      out_ += "[\\x{0}-\\x{10ffff}]";
      return {};
    }
    if (LookingAt("]")) {  // [] matches nothing
      pos_ += 1;
      out_ += "[^\\x{0}-\\x{10ffff}]";
      return {};
    }
    out_ += '[';
    if (Peek() == '^') {
      ++pos_;
      out_ += '^';
    }
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ']') {
        ++pos_;
        out_ += ']';
        return {};
      }
      if (c == '\\') {
        ++pos_;
        if (auto err = Escape(true)) return err;
        continue;
      }
      if (c == '-') {
        ++pos_;
        // Copied bare so that it still forms ranges; an escaped hyphen goes through `Escape` and
        // stays literal.
        out_ += '-';
        continue;
      }
      // Escaping punctuation keeps a `[` inside the class from starting a POSIX class such as
      // `[:alpha:]` in RE2.
      out_ += Literal(Next());
    }
    return New("unterminated character class");
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
};

}  // namespace

// Success does not mean that RE2 will accept the result: an unbalanced parenthesis, for one, is
// passed through, so compiling the text can still fail.
Result<std::string> TranslateEcmaRegex(std::string_view pattern) { return Translator(pattern).Run(); }

}  // namespace support::jsonschema
