/*
 * Supplies the general-purpose functions that templates can call: text, lists, dictionaries,
 * arithmetic, defaults, JSON, dates and regular expressions. Build fills one map from function
 * name to a callable that takes a span of values and returns a value or an error, and General
 * builds that map on first use and then keeps handing out the same one. Most callables check the
 * argument count first, then convert arguments with the small helpers at the top, returning at the
 * first error. Text arguments are converted strictly, while arithmetic accepts nearly anything and
 * falls back to 0. The JSON helpers are the exception to returned errors: they throw, and toJson
 * catches.
 */
#include "templating/funcs/funcs.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json/json.h"
#include "support/reflect/reflect.h"

namespace templating::funcs {
namespace {

namespace tt = texttemplate;
using tt::Value;
using Args = std::span<const Value>;
using Kind = Value::Kind;

support::Error ArgCount(std::string_view name, std::size_t want, std::size_t got) {
  return support::Errorf("wrong number of args for %s: want %d got %d", name, want, got);
}

// Strict on purpose of type: a number is an error here, not converted. Functions that accept any
// value use StrVal instead.
support::Result<std::string> Text(const Value& v) {
  if (v.kind() == Kind::String) return v.AsString();
  return std::unexpected(support::Errorf("wrong type for value; expected string; got %s", v.TypeName()));
}

// For counts, positions and limits. Unlike ToInt64 it refuses floats, booleans and numeric text.
support::Result<std::int64_t> Integer(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return v.AsInt();
    case Kind::Uint: return static_cast<std::int64_t>(v.AsUint());
    default: return std::unexpected(support::Errorf("wrong type for value; expected int; got %s", v.TypeName()));
  }
}

// A number as arithmetic helpers read any value: unknown forms count as 0.
std::int64_t ToInt64(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: return v.AsBool() ? 1 : 0;
    case Kind::Int: return v.AsInt();
    case Kind::Uint: return static_cast<std::int64_t>(v.AsUint());
    case Kind::Float: return static_cast<std::int64_t>(v.AsFloat());
    case Kind::String: {
      const std::string& s = v.AsString();
      std::int64_t n = 0;
      // A whole number must use up the entire text, so "42" gives 42 here, while "3.9" stops after
      // the 3 and goes on to the float parse.
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec == std::errc() && p == s.data() + s.size()) return n;
      char* end = nullptr;
      // strtod accepts more forms than from_chars: "3.9" becomes 3 after truncation, "+5" becomes
      // 5 and "0x10" becomes 16. Text left over, as in "12ab", fails the end test and yields 0.
      double d = std::strtod(s.c_str(), &end);
      if (!s.empty() && end == s.c_str() + s.size()) return static_cast<std::int64_t>(d);
      return 0;
    }
    default: return 0;
  }
}

// A value's text form as the library's text conversions give it.
std::string StrVal(const Value& v) { return v.kind() == Kind::String ? v.AsString() : tt::PrintValue(v); }

// Emptiness is the opposite of the value's truth, so `default`, `empty`, `any` and `all` agree
// with each other on what counts as empty.
bool Empty(const Value& v) { return !v.Truth(); }

// Equality for has, without and uniq. Kinds must match, so the integer 1, the float 1.0 and the
// text "1" are three different values. Lists, maps and functions are compared by their printed
// form, and references also need the same type.
bool Equal(const Value& a, const Value& b) {
  auto isNum = [](const Value& v) { return v.kind() == Kind::Int || v.kind() == Kind::Uint || v.kind() == Kind::Float; };
  if (isNum(a) && isNum(b)) {
    if (a.kind() == Kind::Float || b.kind() == Kind::Float) {
      auto f = [](const Value& v) {
        return v.kind() == Kind::Float ? v.AsFloat()
               : v.kind() == Kind::Int ? static_cast<double>(v.AsInt())
                                       : static_cast<double>(v.AsUint());
      };
      return a.kind() == b.kind() && f(a) == f(b);
    }
    // A signed and an unsigned integer differ even when they hold the same number.
    if (a.kind() != b.kind()) return false;
    return a.kind() == Kind::Int ? a.AsInt() == b.AsInt() : a.AsUint() == b.AsUint();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Invalid: case Kind::Nil: return true;
    case Kind::Bool: return a.AsBool() == b.AsBool();
    case Kind::String: return a.AsString() == b.AsString();
    case Kind::Ref: return &a.AsRef().Type() == &b.AsRef().Type() && tt::PrintValue(a) == tt::PrintValue(b);
    default: return tt::PrintValue(a) == tt::PrintValue(b);
  }
}

// The elements of a list-like value; an error for anything else.
support::Result<tt::List> Elements(std::string_view fn, const Value& v) {
  if (v.kind() == Kind::List) return v.AsList();
  if (v.IsListLike()) {
    tt::List out;
    for (std::size_t i = 0; i < v.Len(); ++i) out.push_back(v.Element(i));
    return out;
  }
  // Nil or a missing value counts as an empty list, so `has`, `first`, `uniq` and `without` work
  // on unset fields without an error.
  if (v.IsNil() || !v.IsValid()) return tt::List{};
  return std::unexpected(support::Errorf("cannot %s on type %s", fn, v.TypeName()));
}

// Entries with their keys as text. Keys of other map-like values go through StrVal, so an integer
// key 1 comes out as "1". Nil has no special treatment here, unlike in Elements.
support::Result<tt::Entries> MapOf(std::string_view fn, const Value& v) {
  if (v.kind() == Kind::Map) return v.AsMap();
  if (v.IsMapLike()) {
    tt::Entries out;
    for (auto& [k, val] : v.MapEntries()) out.emplace_back(StrVal(k), val);
    return out;
  }
  return std::unexpected(support::Errorf("%s: expected a dictionary, got %s", fn, v.TypeName()));
}

// ---- JSON ----

void FloatJSON(std::string& out, double f) {
  // JSON has no form for infinities or NaN. The throw ends the whole conversion, and toJson turns
  // it into empty text.
  if (!std::isfinite(f)) throw support::Errorf("json: unsupported value: %s", tt::FormatFloat(f));
  double a = std::fabs(f);
  char buf[64];
  // Very small and very large magnitudes use an exponent, the rest plain digits; zero is kept out
  // because it is below 1e-6 as well.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string e(buf, p);
    // Shortest digits with a two-digit exponent; a negative one drops its leading zero.
    const std::size_t n = e.size();
    // to_chars writes 1e-7 as "1e-07": n is 5, the 'e' is at n - 4, and erasing index n - 2 leaves
    // "1e-7". A positive exponent is at least 21 here, so it has no leading zero to drop.
    if (n >= 4 && e[n - 4] == 'e' && e[n - 3] == '-' && e[n - 2] == '0') e.erase(n - 2, 1);
    out += e;
    return;
  }
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  out.append(buf, p);
}

// Declared ahead because RecordJSON and ToJSON call each other for nested values.
void ToJSON(std::string& out, const Value& v, int depth);

// Writes a record's exported fields in declaration order as Fields() lists them. The "json" tag
// can rename a field, drop it with "-", or leave it out when empty: `id,omitempty` writes "id"
// only if the value is true, and `,omitempty` keeps the field's own name.
void RecordJSON(std::string& out, const Value& v, int depth) {
  support::reflect::AnyRef ref = v.AsRef();
  out.push_back('{');
  bool first = true;
  const auto fields = ref.Type().Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    if (!f.Exported()) continue;
    std::string name = f.Name();
    bool omitEmpty = false;
    if (auto tag = f.Tag("json")) {
      std::string_view t = *tag;
      std::string_view n = t.substr(0, t.find(','));
      if (n == "-") continue;
      if (!n.empty()) name = std::string(n);
      omitEmpty = t.find(",omitempty") != std::string_view::npos;
    }
    Value fv = Value::Of(ref.Field(i), v.Keep());
    if (omitEmpty && !fv.Truth()) continue;
    // The comma depends on what has been written, not on the index, because skipped fields would
    // otherwise leave stray commas.
    if (!first) out.push_back(',');
    first = false;
    support::json::AppendQuoted(out, name, true);
    out.push_back(':');
    ToJSON(out, fv, depth + 1);
  }
  out.push_back('}');
}

void ToJSON(std::string& out, const Value& v, int depth) {
  // Bounds the recursion, so a value that contains itself ends in an error instead of exhausting
  // the stack.
  if (depth > 1000) throw support::New("json: nesting too deep");
  switch (v.kind()) {
    case Kind::Invalid: case Kind::Nil: out += "null"; return;
    case Kind::Bool: out += v.AsBool() ? "true" : "false"; return;
    case Kind::Int: out += std::to_string(v.AsInt()); return;
    case Kind::Uint: out += std::to_string(v.AsUint()); return;
    case Kind::Float: FloatJSON(out, v.AsFloat()); return;
    case Kind::String: support::json::AppendQuoted(out, v.AsString(), true); return;
    case Kind::Func: throw support::New("json: unsupported type: func");
    // A reference may stand for a list, a map or a record, so these kinds are told apart by shape
    // below; whatever is neither list-like nor map-like is written as a record.
    case Kind::List: case Kind::Map: case Kind::Ref: break;
  }
  if (v.IsListLike()) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.Len(); ++i) {
      if (i) out.push_back(',');
      ToJSON(out, v.Element(i), depth + 1);
    }
    out.push_back(']');
    return;
  }
  if (v.IsMapLike()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, val] : v.MapEntries()) {
      if (!first) out.push_back(',');
      first = false;
      support::json::AppendQuoted(out, StrVal(k), true);
      out.push_back(':');
      ToJSON(out, val, depth + 1);
    }
    out.push_back('}');
    return;
  }
  RecordJSON(out, v, depth);
}

// ---- dates ----

// Formats a broken-down local time with a reference-time layout (Mon Jan 2 15:04:05 MST 2006).
std::string FormatTime(std::string_view layout, std::time_t secs) {
  std::tm tm{};
  localtime_r(&secs, &tm);
  static const char* kMonths[] = {"January", "February", "March", "April", "May", "June",
                                  "July", "August", "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const long off = tm.tm_gmtoff;
  // The sign is written once and the rest computed from the absolute offset: -12600 seconds is 210
  // minutes, giving "-03:30". With `z` set, a zero offset prints as "Z" instead of "+00:00".
  auto zone = [&](bool colon, bool z) {
    if (z && off == 0) return std::string("Z");
    long m = std::labs(off) / 60;
    std::string s = off < 0 ? "-" : "+";
    s += two(static_cast<int>(m / 60));
    if (colon) s += ":";
    s += two(static_cast<int>(m % 60));
    return s;
  };
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  std::string out;
  std::size_t i = 0;
  auto at = [&](std::string_view token) { return layout.substr(i, token.size()) == token; };
  while (i < layout.size()) {
    struct Token {
      std::string_view text;
      std::string value;
    };
    // The first match wins, so a longer token must stand before any token it begins with:
    // "January" before "Jan", "2006" before "2", "15" before "1". Otherwise "2006" would print the
    // day followed by a literal "006".
    const Token tokens[] = {
        {"January", kMonths[tm.tm_mon]},
        {"Monday", kDays[tm.tm_wday]},
        {"2006", std::to_string(tm.tm_year + 1900)},
        {"Z07:00", zone(true, true)},
        {"Z0700", zone(false, true)},
        {"-07:00", zone(true, false)},
        {"-0700", zone(false, false)},
        {"Jan", std::string(kMonths[tm.tm_mon]).substr(0, 3)},
        {"Mon", std::string(kDays[tm.tm_wday]).substr(0, 3)},
        {"MST", tm.tm_zone ? tm.tm_zone : "UTC"},
        {"_2", (tm.tm_mday < 10 ? " " : "") + std::to_string(tm.tm_mday)},
        {"01", two(tm.tm_mon + 1)},
        {"02", two(tm.tm_mday)},
        {"03", two(hour12)},
        {"04", two(tm.tm_min)},
        {"05", two(tm.tm_sec)},
        {"06", two((tm.tm_year + 1900) % 100)},
        {"15", two(tm.tm_hour)},
        {"PM", tm.tm_hour >= 12 ? "PM" : "AM"},
        {"pm", tm.tm_hour >= 12 ? "pm" : "am"},
        {"1", std::to_string(tm.tm_mon + 1)},
        {"2", std::to_string(tm.tm_mday)},
        {"3", std::to_string(hour12)},
        {"4", std::to_string(tm.tm_min)},
        {"5", std::to_string(tm.tm_sec)},
    };
    bool matched = false;
    for (const auto& t : tokens) {
      if (at(t.text)) {
        out += t.value;
        i += t.text.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(layout[i++]);
  }
  return out;
}

// ---- regular expressions ----

std::vector<std::string> RegexSplit(const RE2& re, std::string_view s, std::int64_t n) {
  std::vector<std::string> parts;
  if (n == 0) return parts;
  if (!re.pattern().empty() && s.empty()) return {""};
  // Match positions, an empty match right after the previous match skipped.
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::size_t pos = 0;
  std::ptrdiff_t prevEnd = -1;
  while (pos <= s.size() && (n < 0 || static_cast<std::int64_t>(matches.size()) < n)) {
    re2::StringPiece m;
    if (!re.Match(re2::StringPiece(s.data(), s.size()), pos, s.size(), RE2::UNANCHORED, &m, 1)) break;
    std::size_t b = static_cast<std::size_t>(m.data() - s.data());
    std::size_t e = b + m.size();
    // After a nonempty match, a pattern like "x*" can match emptily at the same spot. Stepping one
    // on without recording it avoids an extra empty part.
    if (m.empty() && static_cast<std::ptrdiff_t>(b) == prevEnd) {
      pos = b + 1;
      continue;
    }
    matches.emplace_back(b, e);
    prevEnd = static_cast<std::ptrdiff_t>(e);
    // An empty match must still move the position forward, or the loop would find it forever.
    pos = e > b ? e : e + 1;
  }
  std::size_t beg = 0, end = 0;
  for (const auto& [b, e] : matches) {
    if (n > 0 && static_cast<std::int64_t>(parts.size()) == n - 1) break;
    end = b;
    // An empty match at the very start cuts nothing off. Splitting "ab" on the empty pattern
    // matches at 0, 1 and 2 and gives "a" and "b", not a leading empty part.
    if (e != 0) parts.emplace_back(s.substr(beg, end - beg));
    beg = e;
  }
  // If the last match began at the end of the text, no tail is left; "a," split on "," still gets
  // its empty second part, because that match began at 1 of 2.
  if (end != s.size()) parts.emplace_back(s.substr(beg));
  return parts;
}

// ---- word wrap ----

std::string Wrap(std::string_view str, std::int64_t width) {
  if (str.empty()) return "";
  const std::size_t w = width < 1 ? 1 : static_cast<std::size_t>(width);
  std::string out;
  std::size_t offset = 0;
  const std::size_t len = str.size();
  while (len - offset > w) {
    if (str[offset] == ' ') {
      ++offset;
      continue;
    }
    // Looks at w + 1 bytes so that a space just after a full line counts: "aaa bbb ccc" at width 7
    // finds the space at index 7 and keeps "aaa bbb" together.
    std::size_t space = str.substr(offset, w + 1).rfind(' ');
    if (space != std::string_view::npos) {
      out.append(str.substr(offset, space));
      out.push_back('\n');
      offset += space + 1;
    } else {
      std::size_t next = str.find(' ', offset + w);
      if (next == std::string_view::npos) {
        out.append(str.substr(offset));
        offset = len;
      } else {
        out.append(str.substr(offset, next - offset));
        out.push_back('\n');
        offset = next + 1;
      }
    }
  }
  out.append(str.substr(offset));
  return out;
}

// The span points into a temporary vector that lives only until the end of the full expression,
// which is long enough for the Printf call.
std::string QuoteGo(std::string_view s) {
  // %q of a text: Go-escaped, in double quotes.
  return tt::Printf("%q", std::span<const Value>(std::vector<Value>{Value(std::string(s))}));
}

// Expects the argument span to be called `a` and a `name` to be in scope, which is why the
// callables that use it capture their own name.
#define NEED(n)                                                          \
  do {                                                                   \
    if (a.size() != (n)) return std::unexpected(ArgCount(name, (n), a.size())); \
  } while (0)
// Unwraps a result into `var` or returns its error from the enclosing callable. It expands to
// several statements and declares variables, so it can't be the body of an unbraced `if` or `for`.
#define TRY(var, expr)          \
  auto var##_r = (expr);        \
  if (!var##_r) return std::unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)

tt::FuncMap Build() {
  tt::FuncMap m;
  // Registers a function of one text. `f` is a plain function pointer, so the lambdas passed in
  // can't capture anything.
  auto text1 = [&m](const char* name, std::string (*f)(const std::string&)) {
    m[name] = [name, f](Args a) -> support::Result<Value> {
      NEED(1u);
      TRY(s, Text(a[0]));
      return Value(f(s));
    };
  };
  // Changes ASCII letters only, byte by byte; the bytes of other UTF-8 characters stay as they
  // are.
  text1("upper", [](const std::string& s) {
    std::string o = s;
    for (char& c : o) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return o;
  });
  text1("lower", [](const std::string& s) {
    std::string o = s;
    for (char& c : o) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return o;
  });
  text1("trim", [](const std::string& s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = s.size();
    while (b < e && sp(s[b])) ++b;
    while (e > b && sp(s[e - 1])) --e;
    return s.substr(b, e - b);
  });

  // Two texts: (argument, subject).
  auto text2 = [&m](const char* name, Value (*f)(const std::string& arg, const std::string& s)) {
    m[name] = [name, f](Args a) -> support::Result<Value> {
      NEED(2u);
      TRY(x, Text(a[0]));
      TRY(s, Text(a[1]));
      return f(x, s);
    };
  };
  text2("hasPrefix", [](const std::string& p, const std::string& s) { return Value(s.starts_with(p)); });
  text2("hasSuffix", [](const std::string& p, const std::string& s) { return Value(s.ends_with(p)); });
  text2("contains", [](const std::string& p, const std::string& s) { return Value(s.find(p) != std::string::npos); });
  // Removes the suffix once: "aaa" without "a" is "aa".
  text2("trimSuffix", [](const std::string& p, const std::string& s) {
    return Value(s.ends_with(p) ? s.substr(0, s.size() - p.size()) : s);
  });
  // `cut` is a set of characters, not a word: cutting "yx" from "xyhixy" leaves "hi". If the text
  // consists solely of such characters, the result is empty.
  text2("trimAll", [](const std::string& cut, const std::string& s) {
    std::size_t b = s.find_first_not_of(cut);
    if (b == std::string::npos) return Value(std::string());
    std::size_t e = s.find_last_not_of(cut);
    return Value(s.substr(b, e - b + 1));
  });

  m["replace"] = [name = "replace"](Args a) -> support::Result<Value> {
    NEED(3u);
    TRY(from, Text(a[0]));
    TRY(to, Text(a[1]));
    TRY(s, Text(a[2]));
    if (from.empty()) {
      // Replacing the empty text puts `to` around every character.
      std::string o = to;
      for (char c : s) { o.push_back(c); o += to; }
      return Value(o);
    }
    std::string o;
    std::size_t pos = 0;
    // The search goes on after the match in the source text, so inserted text is never searched
    // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
    for (std::size_t f; (f = s.find(from, pos)) != std::string::npos; pos = f + from.size()) {
      o.append(s, pos, f - pos);
      o += to;
    }
    o.append(s, pos);
    return Value(o);
  };
  m["indent"] = [name = "indent"](Args a) -> support::Result<Value> {
    NEED(2u);
    TRY(n, Integer(a[0]));
    TRY(s, Text(a[1]));
    // Checked before the cast below, which would turn a negative count into a huge size.
    if (n < 0) return std::unexpected(support::New("indent: negative count"));
    std::string pad(static_cast<std::size_t>(n), ' ');
    std::string o = pad;
    // Padding follows each newline, even a final one: indenting "a\n" by 2 gives "  a\n  ". Empty
    // text gives just the padding.
    for (char c : s) {
      o.push_back(c);
      if (c == '\n') o += pad;
    }
    return Value(o);
  };
  m["wrap"] = [name = "wrap"](Args a) -> support::Result<Value> {
    NEED(2u);
    TRY(n, Integer(a[0]));
    TRY(s, Text(a[1]));
    return Value(Wrap(s, n));
  };
  // Positions are byte offsets. A negative start means from the beginning, so -1, 3 on "hello"
  // gives "hel"; an end that is negative or too large means up to the end, so 1, -1 gives "ello".
  m["substr"] = [name = "substr"](Args a) -> support::Result<Value> {
    NEED(3u);
    TRY(start, Integer(a[0]));
    TRY(end, Integer(a[1]));
    TRY(s, Text(a[2]));
    const auto len = static_cast<std::int64_t>(s.size());
    if (start < 0) {
      if (end < 0 || end > len) return std::unexpected(support::Errorf("substr: index %d out of range", end));
      return Value(s.substr(0, static_cast<std::size_t>(end)));
    }
    if (end < 0 || end > len) {
      // std::string::substr throws when the start lies past the end, so that case is returned as
      // an error first.
      if (start > len) return std::unexpected(support::Errorf("substr: index %d out of range", start));
      return Value(s.substr(static_cast<std::size_t>(start)));
    }
    if (start > end) return std::unexpected(support::Errorf("substr: start %d after end %d", start, end));
    return Value(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  };
  m["quote"] = [](Args a) -> support::Result<Value> {
    std::string o;
    for (const Value& v : a) {
      if (v.IsNil() || !v.IsValid()) continue;
      // Works as the separator test because quoting even an empty text yields two quote
      // characters, so `o` is nonempty after the first value.
      if (!o.empty()) o.push_back(' ');
      o += QuoteGo(StrVal(v));
    }
    return Value(o);
  };
  m["toString"] = [name = "toString"](Args a) -> support::Result<Value> {
    NEED(1u);
    return Value(StrVal(a[0]));
  };
  m["regexSplit"] = [name = "regexSplit"](Args a) -> support::Result<Value> {
    NEED(3u);
    TRY(pattern, Text(a[0]));
    TRY(s, Text(a[1]));
    TRY(n, Integer(a[2]));
    // Quiet keeps RE2 from logging a bad pattern; the error goes to the template instead.
    RE2 re(pattern, RE2::Quiet);
    if (!re.ok()) return std::unexpected(support::Errorf("error parsing regexp: %s: `%s`", re.error(), pattern));
    tt::List out;
    for (auto& part : RegexSplit(re, s, n)) out.emplace_back(std::move(part));
    return Value(std::move(out));
  };

  // Lists.
  m["list"] = [](Args a) -> support::Result<Value> { return Value(tt::List(a.begin(), a.end())); };
  m["first"] = [name = "first"](Args a) -> support::Result<Value> {
    NEED(1u);
    TRY(items, Elements("first", a[0]));
    if (items.empty()) return Value::Nil();
    return items.front();
  };
  // Nil elements vanish together with their separator: "a", nil, "b" joined by "," is "a,b". A
  // value that is not a list is treated as its single element.
  m["join"] = [name = "join"](Args a) -> support::Result<Value> {
    NEED(2u);
    TRY(sep, Text(a[0]));
    std::string o;
    bool first = true;
    auto add = [&](const Value& v) {
      if (v.IsNil() || !v.IsValid()) return;
      // A flag is used instead of testing `o`, since an empty first element must still be followed
      // by a separator: "" and "b" give ",b".
      if (!first) o += sep;
      first = false;
      o += StrVal(v);
    };
    if (a[1].IsListLike()) {
      for (std::size_t i = 0; i < a[1].Len(); ++i) add(a[1].Element(i));
    } else {
      add(a[1]);
    }
    return Value(o);
  };
  m["has"] = [name = "has"](Args a) -> support::Result<Value> {
    NEED(2u);
    TRY(items, Elements("has", a[1]));
    for (const Value& v : items) if (Equal(v, a[0])) return Value(true);
    return Value(false);
  };
  m["without"] = [](Args a) -> support::Result<Value> {
    if (a.empty()) return std::unexpected(support::New("wrong number of args for without: want at least 1 got 0"));
    TRY(items, Elements("without", a[0]));
    tt::List out;
    for (const Value& v : items) {
      bool drop = std::any_of(a.begin() + 1, a.end(), [&](const Value& x) { return Equal(v, x); });
      if (!drop) out.push_back(v);
    }
    return Value(std::move(out));
  };
  m["uniq"] = [name = "uniq"](Args a) -> support::Result<Value> {
    NEED(1u);
    TRY(items, Elements("uniq", a[0]));
    tt::List out;
    // Keeps the first of equal elements and their order; each element is compared with all those
    // kept so far.
    for (const Value& v : items) {
      if (std::none_of(out.begin(), out.end(), [&](const Value& x) { return Equal(v, x); })) out.push_back(v);
    }
    return Value(std::move(out));
  };
  // Without arguments `any` is false, while `all` below is true.
  m["any"] = [](Args a) -> support::Result<Value> {
    return Value(std::any_of(a.begin(), a.end(), [](const Value& v) { return !Empty(v); }));
  };
  m["all"] = [](Args a) -> support::Result<Value> {
    return Value(std::all_of(a.begin(), a.end(), [](const Value& v) { return !Empty(v); }));
  };

  // Dictionaries.
  m["dict"] = [](Args a) -> support::Result<Value> {
    tt::Entries e;
    // Arguments are taken in pairs of key and value; a last key without a value gets empty text,
    // so `dict "a" 1 "b"` has "b" set to "".
    for (std::size_t i = 0; i < a.size(); i += 2) {
      e.emplace_back(StrVal(a[i]), i + 1 < a.size() ? a[i + 1] : Value(std::string()));
    }
    return Value::MakeMap(std::move(e));
  };
  m["set"] = [name = "set"](Args a) -> support::Result<Value> {
    NEED(3u);
    TRY(key, Text(a[1]));
    if (!a[0].SetEntry(key, a[2])) {
      return std::unexpected(support::Errorf("set: expected a dictionary, got %s", a[0].TypeName()));
    }
    // Returning the dictionary lets calls nest, as in `set (set $d "a" 1) "b" 2`.
    return a[0];
  };
  // Accepts several dictionaries and lists their keys one after another; a key present in two of
  // them appears twice.
  m["keys"] = [](Args a) -> support::Result<Value> {
    tt::List out;
    for (const Value& d : a) {
      TRY(entries, MapOf("keys", d));
      for (auto& [k, v] : entries) out.emplace_back(k);
    }
    return Value(std::move(out));
  };
  // One body serves both functions: an entry stays if being named equals `keep`. With entries a
  // and b and the name "a", pick leaves a and omit leaves b. Names that match no entry are
  // ignored.
  auto pickOmit = [](bool keep) {
    return [keep](Args a) -> support::Result<Value> {
      if (a.empty()) return std::unexpected(support::New("wrong number of args: want at least 1 got 0"));
      TRY(entries, MapOf(keep ? "pick" : "omit", a[0]));
      std::set<std::string, std::less<>> names;
      for (std::size_t i = 1; i < a.size(); ++i) {
        TRY(k, Text(a[i]));
        names.insert(k);
      }
      tt::Entries out;
      for (auto& [k, v] : entries) {
        if (names.contains(k) == keep) out.emplace_back(k, v);
      }
      return Value::MakeMap(std::move(out));
    };
  };
  m["pick"] = pickOmit(true);
  m["omit"] = pickOmit(false);

  // Numbers.
  m["add"] = [](Args a) -> support::Result<Value> {
    std::int64_t sum = 0;
    // Values that are not numbers add 0, so `add "2" 3 "x"` is 5; without arguments the sum is 0.
    for (const Value& v : a) sum += ToInt64(v);
    return Value(static_cast<long long>(sum));
  };
  m["add1"] = [name = "add1"](Args a) -> support::Result<Value> {
    NEED(1u);
    return Value(static_cast<long long>(ToInt64(a[0]) + 1));
  };
  m["sub"] = [name = "sub"](Args a) -> support::Result<Value> {
    NEED(2u);
    return Value(static_cast<long long>(ToInt64(a[0]) - ToInt64(a[1])));
  };

  // Defaults.
  m["default"] = [](Args a) -> support::Result<Value> {
    if (a.empty() || a.size() > 2) {
      return std::unexpected(support::Errorf("wrong number of args for default: want 1 or 2 got %d", a.size()));
    }
    if (a.size() == 1 || Empty(a[1])) return a[0];
    return a[1];
  };
  m["empty"] = [name = "empty"](Args a) -> support::Result<Value> {
    NEED(1u);
    return Value(Empty(a[0]));
  };

  // Other.
  m["toJson"] = [name = "toJson"](Args a) -> support::Result<Value> {
    NEED(1u);
    std::string out;
    try {
      ToJSON(out, a[0], 0);
    } catch (const support::Error&) {
      // A failed conversion gives empty text and drops whatever was already written, so a template
      // never sees half a document or an error.
      return Value(std::string());
    }
    return Value(out);
  };
  // Lets a template stop with its own message: the text becomes the returned error unchanged.
  m["fail"] = [name = "fail"](Args a) -> support::Result<Value> {
    NEED(1u);
    TRY(msg, Text(a[0]));
    return std::unexpected(support::New(msg));
  };
  m["env"] = [name = "env"](Args a) -> support::Result<Value> {
    NEED(1u);
    TRY(key, Text(a[0]));
    const char* v = std::getenv(key.c_str());
    // getenv returns null for an unset variable, so unset and empty look the same to a template.
    return Value(std::string(v ? v : ""));
  };
  m["now"] = [](Args) -> support::Result<Value> { return Value(static_cast<long long>(std::time(nullptr))); };
  m["date"] = [name = "date"](Args a) -> support::Result<Value> {
    NEED(2u);
    TRY(layout, Text(a[0]));
    // Only integers are taken, although ToInt64 would accept more; text or nil would otherwise
    // quietly become a date in 1970.
    if (a[1].kind() != Kind::Int && a[1].kind() != Kind::Uint) {
      return std::unexpected(support::Errorf("date: expected Unix seconds, got %s", a[1].TypeName()));
    }
    return Value(FormatTime(layout, static_cast<std::time_t>(ToInt64(a[1]))));
  };
  return m;
}

#undef NEED
#undef TRY

}  // namespace

const texttemplate::FuncMap& General() {
  // Built once, even with concurrent first callers, as the language guarantees for local statics.
  // The map is never deleted, so the reference stays valid even while other static objects are
  // being destroyed at exit.
  static const texttemplate::FuncMap* map = new texttemplate::FuncMap(Build());
  return *map;
}

}  // namespace templating::funcs
