#include "support/format.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/errors.h"
#include "support/text/utf8.h"

namespace support {

std::string DemangledName(const std::type_info& info) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so the pointer must release it with std::free,
  // not delete. If demangling fails, the raw name from type_info is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(info.name());
}

namespace format_detail {
// Lives here because the header only forward-declares Error, and copying one needs the full type.
// An empty error becomes Nil rather than Error, which is why %w reports it as a mismatch and never
// records it as a cause.
FormatArg ErrorArg(const Error& e) {
  FormatArg a;
  if (!e) {
    a.kind = FormatArg::Kind::Nil;
    a.type_name = "<nil>";
    return a;
  }
  a.kind = FormatArg::Kind::Error;
  // The message is taken now, so later rendering reads only the captured text; the shared copy
  // keeps the error itself available to whoever builds the chain.
  a.s = e.Message();
  a.error = std::make_shared<const Error>(e);
  a.type_name = "error";
  return a;
}
}  // namespace format_detail

namespace {

struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  // -1 means "not given" for width and precision. Zero must stay distinct from it: "%.0f" asks for
  // no decimals, while "%f" falls back to six.
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Printable as is inside a quoted text: graphic characters and the ASCII space. Non-ASCII
// format, control, private-use and separator characters other than U+0020 are escaped.
bool IsPrintable(int cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp < 0x7F) return true;
  if (cp < 0xA0 || cp == 0xAD) return false;
  if (cp == 0x061C || cp == 0x180E || cp == 0x3000) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;  // spaces and zero-width marks
  if (cp >= 0x2028 && cp <= 0x202F) return false;
  if (cp >= 0x205F && cp <= 0x206F) return false;
  if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  // From here up lie the private-use planes 15 and 16, the end of the Unicode range.
  if (cp >= 0xF0000) return false;
  return true;
}

const char kHexLower[] = "0123456789abcdef";

void AppendQuotedRune(std::string& out, int cp, char quote, bool ascii_only) {
  // This test comes first because the quote and the backslash are printable and would otherwise be
  // copied unescaped. Only the quote in use is escaped, so an apostrophe stays as it is inside
  // double quotes.
  if (cp == quote || cp == '\\') {
    out += '\\';
    out += static_cast<char>(cp);
    return;
  }
  if (ascii_only ? (cp >= 0x20 && cp < 0x7F) : IsPrintable(cp)) {
    text::AppendRune(out, static_cast<char32_t>(cp));
    return;
  }
  switch (cp) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    out += "\\x";
    out += kHexLower[(cp >> 4) & 0xF];
    out += kHexLower[cp & 0xF];
  } else if (cp < 0x10000) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexLower[(cp >> shift) & 0xF];
  } else {
    out += "\\U";
    for (int shift = 28; shift >= 0; shift -= 4) out += kHexLower[(cp >> shift) & 0xF];
  }
}

std::string QuoteWith(std::string_view s, char quote, bool ascii_only) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (size_t i = 0; i < s.size();) {
    text::DecodedRune d = text::DecodeRune(s, i);
    // A byte that does not decode is shown by its value, such as \xff, so it stays distinguishable
    // from a genuine U+FFFD in the text.
    if (!d.Valid) {
      auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHexLower[b >> 4];
      out += kHexLower[b & 0xF];
    } else {
      AppendQuotedRune(out, static_cast<int>(d.Rune), quote, ascii_only);
    }
    i += d.Size;
  }
  out += quote;
  return out;
}

// Holds the state of one formatting call. The methods append to out and never clear it, so each
// call uses a fresh object.
class Formatter {
 public:
  std::string out;
  // Borrowed from the caller. When null, %w still prints an error's text but nothing is recorded.
  std::vector<size_t>* wrapped = nullptr;

  void Pad(std::string_view body, const Spec& spec, bool numeric = false) {
    // Width counts characters, not bytes, so columns line up for non-ASCII text. A body that is
    // already wide enough is never cut.
    size_t n = text::RuneCount(body);
    if (spec.width < 0 || static_cast<size_t>(spec.width) <= n) {
      out += body;
      return;
    }
    size_t fill = static_cast<size_t>(spec.width) - n;
    // Left alignment is tested before zero fill, so a negative '*' width, which sets minus after
    // the flags were read, still pads with spaces on the right.
    if (spec.minus) {
      out += body;
      out.append(fill, ' ');
    } else if (spec.zero && numeric) {
      // zeros go after the sign and any radix prefix
      size_t pre = 0;
      // Example: -31 with "%#08x" has the body "-0x1f", five characters, so three zeros are
      // needed. The sign and "0x" make pre = 3, and the result is "-0x0001f".
      if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) pre = 1;
      if (body.size() >= pre + 2 && body[pre] == '0' && (body[pre + 1] == 'x' || body[pre + 1] == 'X')) pre += 2;
      out += body.substr(0, pre);
      out.append(fill, '0');
      out += body.substr(pre);
    } else if (spec.zero && !numeric) {
      // The zero flag also works on text, where there is no sign to step over: "%05s" with "ab"
      // gives "000ab".
      out.append(fill, '0');
      out += body;
    } else {
      out.append(fill, ' ');
      out += body;
    }
  }

  // Writes a mismatch report such as "%!d(string=abc)". The value is printed with a fresh Spec and
  // the verb v, which One accepts for each kind, so the call back into One cannot end up here
  // again.
  void BadVerb(const FormatArg& a, const Spec& spec) {
    out += "%!";
    out += spec.verb;
    out += '(';
    if (a.kind == FormatArg::Kind::Nil) {
      out += "<nil>";
    } else {
      out += a.type_name;
      out += '=';
      Spec v;
      v.verb = 'v';
      One(a, v);
    }
    out += ')';
  }

  // Sign and magnitude come separately so that one routine covers the full unsigned range as well
  // as the most negative signed value.
  void Integer(bool negative, std::uint64_t mag, const Spec& spec, int base, bool upper) {
    std::string digits;
    if (mag == 0) {
      digits = "0";
    }
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (mag > 0) {
      digits.insert(digits.begin(), set[mag % static_cast<unsigned>(base)]);
      mag /= static_cast<unsigned>(base);
    }
    // Precision is a minimum digit count: 7 with "%.3d" gives "007". Zero with an explicit
    // precision of 0 prints no digits at all, though a sign and the width still apply.
    if (spec.precision >= 0) {
      if (spec.precision == 0 && digits == "0") digits.clear();
      while (digits.size() < static_cast<size_t>(spec.precision)) digits.insert(digits.begin(), '0');
    }
    std::string body;
    if (negative) body += '-';
    else if (spec.plus) body += '+';
    else if (spec.space) body += ' ';
    if (spec.sharp) {
      if (base == 16) body += upper ? "0X" : "0x";
      else if (base == 8 && (digits.empty() || digits[0] != '0')) body += '0';
      else if (base == 2) body += "0b";
    }
    body += digits;
    Spec s = spec;
    if (spec.precision >= 0) s.zero = false;  // precision overrides zero padding
    Pad(body, s, true);
  }

  void Float(double f, const Spec& spec, char verb) {
    std::string body;
    if (std::isnan(f)) {
      body = spec.plus ? "+NaN" : (spec.space ? " NaN" : "NaN");
      Spec s = spec;
      // Zero fill would produce something like "00NaN", so the non-finite values are padded with
      // spaces.
      s.zero = false;
      Pad(body, s);
      return;
    }
    if (std::isinf(f)) {
      // Positive infinity carries its plus sign even without the '+' flag.
      body = f < 0 ? "-Inf" : "+Inf";
      Spec s = spec;
      s.zero = false;
      Pad(body, s);
      return;
    }
    char buf[512];
    std::to_chars_result r{};
    int prec = spec.precision;
    char v = verb == 'v' ? 'g' : verb;
    bool upper = v == 'E' || v == 'G';
    // Setting bit 0x20 folds an ASCII letter to lower case, so E and G share the branches of e and
    // g; upper remembers the case for the exponent letter.
    char lower = static_cast<char>(v | 0x20);
    if (lower == 'f') {
      r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, prec < 0 ? 6 : prec);
    } else if (lower == 'e') {
      r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific, prec < 0 ? 6 : prec);
    } else if (prec >= 0) {
      r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, prec == 0 ? 1 : prec);
    } else {
      // shortest digits that read back as the same value; exponent form outside [-4, 6)
      char sci[64];
      auto rs = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific);
      std::string_view sv(sci, static_cast<size_t>(rs.ptr - sci));
      auto epos = sv.find('e');
      // The exponent of the shortest scientific form decides the notation. 123456 gives
      // 1.23456e+05, exponent 5, so it is printed as 123456; 1000000 has exponent 6 and stays
      // 1e+06.
      int exp = std::atoi(std::string(sv.substr(epos + 1)).c_str());
      if (exp < -4 || exp >= 6) {
        r = rs;
        std::memcpy(buf, sci, static_cast<size_t>(rs.ptr - sci));
        // The end pointer must be moved over to buf along with the digits, because the length is
        // computed below as r.ptr - buf.
        r.ptr = buf + (rs.ptr - sci);
      } else {
        r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
      }
    }
    std::string num(buf, static_cast<size_t>(r.ptr - buf));
    // exponents carry at least two digits: 1e+06
    auto epos = num.find('e');
    if (epos != std::string::npos) {
      std::string mant = num.substr(0, epos);
      std::string ex = num.substr(epos + 1);
      char sign = '+';
      if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
        sign = ex[0];
        ex = ex.substr(1);
      }
      while (ex.size() > 2 && ex[0] == '0') ex.erase(0, 1);
      if (ex.size() < 2) ex.insert(0, 2 - ex.size(), '0');
      // to_chars writes a lower-case e, so %E and %G get their capital letter here.
      num = mant + (upper ? "E" : "e") + sign + ex;
    }
    // '#' guarantees a decimal point; in exponent form it goes before the letter, turning 1e+06
    // into 1.e+06.
    if (spec.sharp && num.find('.') == std::string::npos) {
      auto e = num.find_first_of("eE");
      if (e == std::string::npos) num += '.';
      else num.insert(e, ".");
    }
    if (num[0] != '-') {
      if (spec.plus) num.insert(0, "+");
      else if (spec.space) num.insert(0, " ");
    }
    Pad(num, spec, true);
  }

  void Text(std::string_view s, const Spec& spec) {
    switch (spec.verb) {
      case 'v':
      case 's':
      case 'w': {
        // Precision limits the number of characters and cuts only between them: "%.2s" of "héllo"
        // keeps "hé", which is three bytes.
        if (spec.precision >= 0) {
          size_t i = 0;
          int runes = 0;
          while (i < s.size() && runes < spec.precision) {
            i += text::DecodeRune(s, i).Size;
            ++runes;
          }
          Pad(s.substr(0, i), spec);
        } else {
          Pad(s, spec);
        }
        return;
      }
      case 'q': {
        // "%#q" prefers a raw backquoted form, possible only if the text has no backquote and
        // holds nothing but printable characters and tabs. Otherwise it falls through to the
        // escaped double-quoted form.
        if (spec.sharp && s.find('`') == std::string_view::npos) {
          bool plain = true;
          for (size_t i = 0; i < s.size();) {
            text::DecodedRune d = text::DecodeRune(s, i);
            if (!d.Valid || (d.Rune != '\t' && !IsPrintable(static_cast<int>(d.Rune)))) plain = false;
            i += d.Size;
          }
          if (plain) {
            Pad("`" + std::string(s) + "`", spec);
            return;
          }
        }
        Pad(QuoteWith(s, '"', spec.plus), spec);
        return;
      }
      case 'x':
      case 'X': {
        const char* set = spec.verb == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string body;
        for (size_t i = 0; i < s.size(); ++i) {
          if (spec.space && i > 0) body += ' ';
          // Without a space flag the prefix appears once, with it before each byte: "ab" gives
          // 0x6162 for "%#x" and 0x61 0x62 for "%# x".
          if (spec.sharp && (spec.space || i == 0)) body += spec.verb == 'X' ? "0X" : "0x";
          auto b = static_cast<unsigned char>(s[i]);
          body += set[b >> 4];
          body += set[b & 0xF];
        }
        Pad(body, spec);
        return;
      }
      default:
        break;
    }
  }

  void One(const FormatArg& a, const Spec& spec) {
    using K = FormatArg::Kind;
    char verb = spec.verb;
    if (verb == 'T') {
      Pad(a.kind == K::Nil && a.type_name.empty() ? "<nil>" : a.type_name, spec);
      return;
    }
    // %w is for errors alone. This check precedes the switch so that a list is reported as a whole
    // instead of element by element.
    if (verb == 'w' && a.kind != K::Error) {
      BadVerb(a, spec);
      return;
    }
    switch (a.kind) {
      case K::Nil:
        if (verb == 'v' || verb == 's') Pad("<nil>", spec);
        else BadVerb(a, spec);
        return;
      case K::Bool:
        if (verb == 'v' || verb == 't') Pad(a.i ? "true" : "false", spec);
        else BadVerb(a, spec);
        return;
      case K::Int:
      case K::Uint: {
        bool neg = a.kind == K::Int && a.i < 0;
        // Negating the smallest int64 directly would overflow. Adding 1 first gives -(2^63 - 1),
        // which negates cleanly, and the last 1 is added in unsigned arithmetic to reach 2^63.
        std::uint64_t mag = a.kind == K::Uint ? a.u
                            : neg ? static_cast<std::uint64_t>(-(a.i + 1)) + 1
                                  : static_cast<std::uint64_t>(a.i);
        switch (verb) {
          case 'v':
            // A C++ char prints as its character with %v but as a number with %d: 'A' gives A and
            // 65.
            if (a.is_char) {
              std::string c;
              text::AppendRune(c, a.i < 0 ? text::kRuneError : static_cast<char32_t>(a.i));
              Pad(c, spec);
            } else {
              Integer(neg, mag, spec, 10, false);
            }
            return;
          case 'd': Integer(neg, mag, spec, 10, false); return;
          case 'x': Integer(neg, mag, spec, 16, false); return;
          case 'X': Integer(neg, mag, spec, 16, true); return;
          case 'o': Integer(neg, mag, spec, 8, false); return;
          case 'b': Integer(neg, mag, spec, 2, false); return;
          case 'c': {
            std::string c;
            text::AppendRune(c, neg || mag > text::kMaxRune ? text::kRuneError : static_cast<char32_t>(mag));
            Pad(c, spec);
            return;
          }
          case 'q': {
            std::string q = "'";
            // Negative values and those above the last code point are shown as U+FFFD, the
            // replacement character.
            int cp = neg || mag > 0x10FFFF ? 0xFFFD : static_cast<int>(mag);
            std::string inner;
            AppendQuotedRune(inner, cp, '\'', spec.plus);
            q += inner;
            q += '\'';
            Pad(q, spec);
            return;
          }
          case 'U': {
            std::string body = "U+";
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04llX", static_cast<unsigned long long>(mag));
            body += hex;
            Pad(body, spec);
            return;
          }
          default: BadVerb(a, spec); return;
        }
      }
      case K::Float:
        switch (verb) {
          case 'v': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            Float(a.f, spec, verb == 'F' ? 'f' : verb);
            return;
          default: BadVerb(a, spec); return;
        }
      case K::String:
      case K::Error:
        switch (verb) {
          case 'v': case 's': case 'q': case 'x': case 'X': case 'w':
            Text(a.s, spec);
            return;
          default: BadVerb(a, spec); return;
        }
      case K::Pointer:
        // The address is printed in hex with a 0x prefix; of the caller's Spec only the width is
        // carried over. A null pointer is captured as Nil and so does not come this way.
        if (verb == 'p' || verb == 'v') {
          Integer(false, reinterpret_cast<std::uintptr_t>(a.pointer), Spec{.sharp = true, .width = spec.width}, 16,
                  false);
        } else if (verb == 'x' || verb == 'X' || verb == 'd') {
          Integer(false, reinterpret_cast<std::uintptr_t>(a.pointer), spec, verb == 'd' ? 10 : 16, verb == 'X');
        } else {
          BadVerb(a, spec);
        }
        return;
      case K::List: {
        if (verb == 'x' || verb == 'X') {
          // hex of a byte list is one run of digits, like a text
          bool bytes = !a.items.empty();
          std::string raw;
          for (const auto& it : a.items) {
            if (it.kind != K::Int && it.kind != K::Uint) bytes = false;
            raw += static_cast<char>(it.kind == K::Uint ? it.u : static_cast<std::uint64_t>(it.i));
          }
          // The type name is checked as well as the kinds, so only lists of uint8 are joined: the
          // bytes 0xde, 0xad give "dead", while the ints 1, 255 give "[1 ff]". An empty list
          // prints "[]".
          if (bytes && a.type_name == "[]uint8") {
            Text(raw, spec);
            return;
          }
        }
        out += '[';
        for (size_t i = 0; i < a.items.size(); ++i) {
          if (i > 0) out += ' ';
          // The same Spec goes to each element, so width and flags apply to the elements and not
          // to the bracketed list.
          One(a.items[i], spec);
        }
        out += ']';
        return;
      }
    }
  }

  // argi is the next unused argument and moves forward only, once for each verb that prints an
  // argument and once for each '*'.
  void Run(std::string_view format, std::span<const FormatArg> args) {
    size_t argi = 0;
    out.reserve(format.size() + 16 * args.size());
    for (size_t i = 0; i < format.size();) {
      char c = format[i];
      if (c != '%') {
        size_t next = format.find('%', i);
        if (next == std::string_view::npos) next = format.size();
        out.append(format.substr(i, next - i));
        i = next;
        continue;
      }
      ++i;
      if (i >= format.size()) {
        out += "%!(NOVERB)";
        break;
      }
      Spec spec;
      for (; i < format.size(); ++i) {
        char f = format[i];
        // Minus cancels zero whichever comes first: '-' clears a zero already set, and '0' is
        // ignored once minus is set.
        if (f == '-') { spec.minus = true; spec.zero = false; }
        else if (f == '+') spec.plus = true;
        else if (f == '#') spec.sharp = true;
        else if (f == ' ') spec.space = true;
        else if (f == '0') spec.zero = !spec.minus;
        else break;
      }
      // Reads a width or precision, either digits or '*', and leaves target alone when neither is
      // there. A '*' uses up its argument even when that is missing or not a signed integer. A
      // negative starred width means left alignment; a negative starred precision stays negative,
      // which counts as not given.
      auto number = [&](int& target) {
        if (i < format.size() && format[i] == '*') {
          ++i;
          if (argi < args.size() && args[argi].kind == FormatArg::Kind::Int) {
            target = static_cast<int>(args[argi].i);
            if (target < 0 && &target == &spec.width) {
              spec.minus = true;
              target = -target;
            }
          } else {
            out += "%!(BADWIDTH)";
          }
          ++argi;
          return;
        }
        if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          target = 0;
          while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            target = target * 10 + (format[i] - '0');
            // Clamping after each digit keeps the multiplication by ten far from int overflow,
            // however long the number is.
            if (target > 1000000) target = 1000000;
            ++i;
          }
        }
      };
      number(spec.width);
      if (i < format.size() && format[i] == '.') {
        ++i;
        // A point without digits means precision 0, so this is set before number() gets a chance
        // to replace it.
        spec.precision = 0;
        number(spec.precision);
      }
      if (i >= format.size()) {
        out += "%!(NOVERB)";
        break;
      }
      spec.verb = format[i++];
      if (spec.verb == '%') {
        out += '%';
        continue;
      }
      // argi is not advanced, so each later verb that needs an argument reports MISSING as well.
      if (argi >= args.size()) {
        out += "%!";
        out += spec.verb;
        out += "(MISSING)";
        continue;
      }
      // The index is recorded in the order the verbs appear, and only for a real error, so every
      // recorded argument can serve as a cause.
      if (spec.verb == 'w' && wrapped != nullptr && args[argi].kind == FormatArg::Kind::Error) {
        wrapped->push_back(argi);
      }
      One(args[argi], spec);
      ++argi;
    }
    // Leftover arguments are listed with type and value: the format "x" with the int 1 gives
    // "x%!(EXTRA int=1)".
    if (argi < args.size()) {
      out += "%!(EXTRA ";
      for (size_t k = argi; k < args.size(); ++k) {
        if (k > argi) out += ", ";
        out += args[k].kind == FormatArg::Kind::Nil ? "<nil>" : args[k].type_name;
        out += '=';
        Spec v;
        v.verb = 'v';
        One(args[k], v);
      }
      out += ')';
    }
  }
};

}  // namespace

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
  Formatter f;
  f.Run(format, args);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // text would be copied.
  return std::move(f.out);
}

std::string Quote(std::string_view s) { return QuoteWith(s, '"', false); }

// Used by errors.cpp: formats and reports which arguments a %w consumed.
std::string FormatArgsWrapping(std::string_view format, std::span<const FormatArg> args, std::vector<size_t>& wrapped) {
  Formatter f;
  f.wrapped = &wrapped;
  f.Run(format, args);
  return std::move(f.out);
}

}  // namespace support
