/*
 * Predicts the identifier that a name from an API document becomes in each target language, so
 * that clashes can be found before code is generated. `Build` runs a table of per-target
 * conversions over one name and stores the outcomes by target; most conversions clean the name
 * first and then apply a casing. `GetConflicting` compares two such results target by target. Enum
 * values given as a list take a longer way, because a member's name there depends on its
 * neighbours.
 */
#include "generator/internal/validation/sanitization/sanitization.h"

#include <utf8proc.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generator/internal/casing/casing.h"
#include "generator/internal/sanitization/sanitization.h"
#include "support/text/utf8.h"

namespace generator::validation::sanitization {

namespace {

namespace names = ::generator::sanitization;
namespace sm = ::openapi::sequencedmap;
using Convert = std::string (*)(std::string_view);
// Pairs a target with its conversion. A plain function pointer suffices because the conversions
// keep no state, and it lets a table be `constexpr`.
struct Entry {
  const char* target;
  Convert convert;
};

// A casing without custom spellings: the conversions every target starts from.
const casing::Casing& Plain() {
  // Built on the first call and shared from then on; the language makes this initialization safe
  // between threads.
  static const casing::Casing c;
  return c;
}

// Maps one code point to one code point, so conversions that would need several characters are not
// made.
std::string MapRunes(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = support::text::DecodeRune(s, i);
    // Without this stop a decode that consumes nothing would loop forever.
    if (d.Size == 0) break;
    if (!d.Valid) {
      out.append(s.substr(i, d.Size));  // an invalid byte stays as it is
    } else {
      const auto c = static_cast<utf8proc_int32_t>(d.Rune);
      support::text::AppendRune(out, static_cast<char32_t>(upper ? utf8proc_toupper(c) : utf8proc_tolower(c)));
    }
    i += d.Size;
  }
  return out;
}
std::string Lower(std::string_view s) { return MapRunes(s, false); }
std::string Upper(std::string_view s) { return MapRunes(s, true); }

// Below 0x100 the switch alone decides; above, the Unicode separator categories do. 0x85 has to be
// listed because Unicode classes it as a control character.
bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0: return true;
    default: break;
  }
  if (r < 0x100) return false;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// The text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    const auto d = support::text::DecodeRune(s, b);
    if (!d.Valid || !IsSpace(d.Rune)) break;
    b += d.Size;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Steps back from the last byte over continuation bytes (10xxxxxx) to the start of the rune.
    // For the bytes 61 C2 A0 it goes from A0 to C2, decodes U+00A0 and cuts both bytes, leaving
    // "a".
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto d = support::text::DecodeRune(s, start);
    // The rune must end exactly at `e`; otherwise the bytes before `e` are stray continuation
    // bytes and are kept.
    if (!d.Valid || start + d.Size != e || !IsSpace(d.Rune)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

std::string San(std::string_view s) { return names::SanitizeName(s); }

// Rows are set in table order, which is also the order in which `GetConflicting` tries the
// targets.
Result Build(std::string_view name, std::initializer_list<Entry> table) {
  Result r{.Original = std::string(name), .Results = sm::New<std::string, std::string>()};
  for (const Entry& e : table) r.Results->Set(e.target, e.convert(name));
  return r;
}

// --- file names
std::string FileGo(std::string_view n) { return Lower(names::SanitizeFile(n, "")); }
// Applies the Pascal casing before the file clean-up and, unlike Go and Python, keeps the case, so
// file names differing just in case remain distinct.
std::string FileJava(std::string_view n) { return names::SanitizeFile(Plain().ToPascal(San(n)), ""); }
std::string FilePython(std::string_view n) { return Lower(names::SanitizeFile(n, "_")); }

// --- method names
std::string MethodTypescript(std::string_view n) { return Plain().ToCamel(San(n)); }
std::string MethodPython(std::string_view n) { return Plain().ToSnake(San(n)); }
std::string MethodCsharp(std::string_view n) { return Plain().ToPascal(San(n)); }
std::string MethodGo(std::string_view n) { return Plain().ToGoPascal(San(n)); }
// PHP method names ignore case, so the prediction is lowered: two names whose camel forms differ
// just in case must count as the same.
std::string MethodPhp(std::string_view n) { return Lower(Plain().ToCamel(San(n))); }

// --- field names
std::string FieldGo(std::string_view n) { return Plain().ToGoPascal(San(n)); }
std::string FieldJava(std::string_view n) { return Plain().ToCamel(San(n)); }
std::string FieldPython(std::string_view n) {
  // Drops a single trailing underscore, so "id" and "id_" predict the same field; "id__" still
  // keeps one when it reaches the clean-up.
  if (!n.empty() && n.back() == '_') n.remove_suffix(1);
  return Plain().ToSnake(San(n));
}

// --- class names
std::string ClassCsharp(std::string_view n) { return Plain().ToPascal(San(n)); }
std::string ClassGo(std::string_view n) { return Plain().ToGoPascal(San(n)); }

// --- namespaces, one segment at a time
std::string SegmentGo(std::string_view s) { return Lower(names::SanitizeFile(s, "")); }
std::string SegmentPython(std::string_view s) { return Plain().ToSnake(San(s)); }
std::string SegmentJava(std::string_view s) { return Lower(San(s)); }
std::string SegmentCsharp(std::string_view s) { return Plain().ToPascal(San(s)); }
std::string SegmentTypescript(std::string_view s) { return Plain().ToCamel(San(s)); }
std::string SegmentPhp(std::string_view s) { return Plain().ToPascal(San(s)); }

// Applies `F` to the pieces between slashes and keeps the slashes. The conversion is a template
// argument so that each instance is a plain function that fits an `Entry`.
template <Convert F>
std::string PerSegment(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    // Empty pieces are converted too: "a/" gives F("a"), a slash and F(""). `start` may equal the
    // size there, which `substr` allows.
    const std::size_t slash = name.find('/', start);
    out += F(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// --- enum members
std::string_view EnumValue(std::string_view v, std::string_view blank) {
  v = TrimSpace(v);
  return v.empty() ? blank : v;
}
std::string EnumCsharp(std::string_view v) { return Plain().ToPascal(San(EnumValue(v, "Unknown"))); }
std::string EnumGo(std::string_view v) { return Plain().ToGoPascalIgnoreAcronyms(San(EnumValue(v, "Unknown"))); }
std::string EnumJava(std::string_view v) { return Plain().ToPascal(San(EnumValue(v, "Unknown"))); }
std::string EnumPython(std::string_view v) { return Plain().ToSNAKE(San(EnumValue(v, "unknown"))); }

// Shared by both enum functions; the list version also uses the row number as the index into its
// bases and counts.
constexpr Entry kEnumTable[] = {{"csharp", EnumCsharp}, {"go", EnumGo}, {"java", EnumJava}, {"python", EnumPython}};

// "upper" when the value is its own upper-case form (values without letters too), else
// "lower" when it is its own lower-case form, else "mixed".
std::string_view CasingWord(std::string_view v) {
  if (Upper(v) == v) return "upper";
  if (Lower(v) == v) return "lower";
  return "mixed";
}

}  // namespace

// A conflict means the same target with the same predicted name; an equal name under different
// targets does not count. Returns the first match, or two empty strings when there is none.
std::pair<std::string, std::string> Result::GetConflicting(const Result& other) const {
  if (!Results || !other.Results) return {};
  // The collision rules compare every new name with every name before it, so this walks the
  // few predictions in place: no snapshot of the entries and no copy until a match.
  const std::int64_t mine = Results->Len(), theirs = other.Results->Len();
  for (std::int64_t i = 0; i < mine; ++i) {
    const auto e = Results->At(i);
    if (!e) continue;
    for (std::int64_t j = 0; j < theirs; ++j) {
      const auto o = other.Results->At(j);
      if (!o || o->Key != e->Key) continue;
      if (o->Value == e->Value) return {e->Value, o->Value};
      // A target occurs once per result, so after finding it with another name the rest need not
      // be searched.
      break;
    }
  }
  return {};
}

std::string Result::For(std::string_view target) const {
  if (!Results) return {};
  return Results->Get(std::string(target)).first;
}

Result GetSanitizedFileNameResult(std::string_view name) {
  return Build(name, {{"go", FileGo}, {"java", FileJava}, {"python", FilePython}});
}

Result GetSanitizedMethodNameResult(std::string_view name) {
  return Build(name, {{"typescript", MethodTypescript},
                      {"python", MethodPython},
                      {"csharp", MethodCsharp},
                      {"go", MethodGo},
                      {"php", MethodPhp}});
}

Result GetSanitizedFieldNameResult(std::string_view name) {
  return Build(name, {{"go", FieldGo}, {"java", FieldJava}, {"python", FieldPython}});
}

Result GetSanitizedClassNameResult(std::string_view name) {
  return Build(name, {{"csharp", ClassCsharp}, {"go", ClassGo}});
}

Result GetSanitizedNamespaceResult(std::string_view name) {
  return Build(name, {{"go", PerSegment<SegmentGo>},
                      {"python", PerSegment<SegmentPython>},
                      {"java", PerSegment<SegmentJava>},
                      {"csharp", PerSegment<SegmentCsharp>},
                      {"typescript", PerSegment<SegmentTypescript>},
                      {"php", PerSegment<SegmentPhp>}});
}

// Looks at one value alone, so no suffix is ever added. Java's name here is the Pascal form, while
// the list version ends in `ToSNAKE`.
Result GetSanitizedEnumNameResult(std::string_view value) {
  Result r{.Original = std::string(value), .Results = sm::New<std::string, std::string>()};
  for (const Entry& e : kEnumTable) r.Results->Set(e.target, e.convert(value));
  return r;
}

// Works in two passes because a suffix depends on the whole list: the first computes and counts
// the base names per target, the second adds the casing word where a base occurs at least twice.
// If "active" and "ACTIVE" share the Python base ACTIVE, they become ACTIVE_LOWER and
// ACTIVE_UPPER. Values with the same base and the same casing word still come out equal, which
// `GetConflicting` then reports.
std::vector<Result> GetSanitizedEnumNamesResult(std::span<const std::string> values) {
  // Base names per target, and how often each occurs.
  std::vector<std::vector<std::string>> bases(std::size(kEnumTable));
  std::vector<std::map<std::string, int>> counts(std::size(kEnumTable));
  for (std::size_t t = 0; t < std::size(kEnumTable); ++t) {
    bases[t].reserve(values.size());
    for (const std::string& v : values) {
      bases[t].push_back(kEnumTable[t].convert(v));
      // Repeats of an identical value count as well, so a value listed twice gets the suffix.
      ++counts[t][bases[t].back()];
    }
  }

  // The entries in the order values first occur; a repeated value adds to its first entry.
  std::map<std::string, std::size_t, std::less<>> byValue;
  std::vector<Result> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    // `out.size()` is the position a new entry is about to take; for a repeated value the stored
    // position is kept, and the same names are set again.
    auto [it, added] = byValue.try_emplace(v, out.size());
    const std::size_t pos = it->second;
    if (added) out.push_back(Result{.Original = v, .Results = sm::New<std::string, std::string>()});
    const std::string_view word = CasingWord(v);
    for (std::size_t t = 0; t < std::size(kEnumTable); ++t) {
      const std::string& b = bases[t][i];
      const bool suffixed = counts[t][b] >= 2;
      const std::string target = kEnumTable[t].target;
      std::string name;
      if (target == "python") {
        name = suffixed ? b + "_" + Upper(word) : b;
      } else {
        // The word joins the base before the final casing, so base and suffix are cased as one
        // name. Python instead appends to the finished base.
        const std::string x = suffixed ? b + Plain().ToPascal(word) : b;
        if (target == "csharp") name = Plain().ToPascal(x);
        else if (target == "go") name = Plain().ToGoPascal(x);
        else name = Plain().ToSNAKE(Plain().ToCamel(x));
      }
      out[pos].Results->Set(target, std::move(name));
    }
  }
  return out;
}

std::string SanitizeFieldName(std::string_view name) { return Plain().ToGoPascal(San(name)); }

}  // namespace generator::validation::sanitization
