/*
 * Converts identifiers between Pascal, camel, snake and kebab case, working on Unicode code
 * points. Input is decoded, trimmed and passed through one classifier that decides for each rune
 * whether it continues a word, starts one or is dropped. Two renderers build on that: one collects
 * whole words and can keep initialisms in upper case, the other writes rune by rune and knows no
 * initialisms. The initialisms come from capital runs in the input itself, from SDK and, for the
 * Go flavour, from a fixed list; the resulting sets sit in process-wide caches guarded by shared
 * mutexes. Configured spellings are applied last, and only to the two Pascal conversions that
 * honour initialisms.
 */
#include "generator/internal/casing/casing.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "support/text/strings.h"
#include "support/text/utf8.h"

namespace generator::casing {

namespace {

using Runes = std::u32string;
using InitialismSet = std::unordered_set<std::string>;
using InitialismSetPtr = std::shared_ptr<const InitialismSet>;
using AcronymSet = std::set<std::string>;  // ordered: the cache key lists the members sorted
using AcronymSetPtr = std::shared_ptr<const AcronymSet>;

// The rune before the first or after the last one: of no class.
constexpr char32_t kNone = 0xFFFFFFFF;

// The edge marker and values beyond Unicode count as unassigned, so every class test below is
// false for them and callers need no separate check at the ends of a text.
utf8proc_category_t Category(char32_t r) {
  if (r == kNone || r > 0x10FFFF) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}
bool IsUpper(char32_t r) { return Category(r) == UTF8PROC_CATEGORY_LU; }
bool IsLower(char32_t r) { return Category(r) == UTF8PROC_CATEGORY_LL; }
// Relies on the library's enum order, in which the five letter categories are adjacent. Title-case
// letters and letters of scripts without case are letters here but neither upper nor lower.
bool IsLetter(char32_t r) {
  const auto c = Category(r);
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}
// Wider than the ASCII digits: letter-like numbers such as Roman numeral characters and others
// such as superscripts count too.
bool IsNumber(char32_t r) {
  const auto c = Category(r);
  return c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}
// Unicode white space: the ASCII six, NEL, and the space, line and paragraph separators.
bool IsUnicodeSpace(char32_t r) {
  if (r < 0x80) return r == ' ' || (r >= '\t' && r <= '\r');
  if (r == 0x85) return true;
  const auto c = Category(r);
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

// Maps one rune to one rune, so changing case never alters the number of runes in a word.
char32_t Upper(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
}
char32_t Lower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

Runes Decode(std::string_view s) {
  Runes out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = support::text::DecodeRune(s, i);
    out.push_back(d.Rune);
    // Stepping at least one byte guarantees that the loop ends even if the decoder reports a size
    // of zero.
    i += d.Size == 0 ? 1 : d.Size;
  }
  return out;
}

void Append(std::string& out, char32_t r) { support::text::AppendRune(out, r); }

std::string UpperText(const Runes& rs) {
  std::string out;
  for (char32_t r : rs) Append(out, Upper(r));
  return out;
}

// The input without leading and trailing Unicode white space.
Runes Trimmed(std::string_view s) {
  Runes rs = Decode(s);
  std::size_t b = 0, e = rs.size();
  while (b < e && IsUnicodeSpace(rs[b])) ++b;
  while (e > b && IsUnicodeSpace(rs[e - 1])) --e;
  return rs.substr(b, e - b);
}

// Continue adds the rune to the current word, Split ends that word and starts the next with the
// rune, Drop ends the word and discards the rune.
enum class Action { Continue, Split, Drop };

// The word splitter: what to do with `curr`, seen between `prev` and `next`.
Action Classify(char32_t prev, char32_t curr, char32_t next) {
  // Tested first, so a lower-case letter never starts a word by itself, not even after a digit:
  // "v2beta" stays one word, while "v2Beta" becomes "v2" and "Beta".
  if (IsLower(curr)) return Action::Continue;
  if (curr == '_' || curr == '-' || curr == ' ' || curr == '\t' || curr == '\n' || curr == '\r' ||
      (curr >= 0x80 && curr != kNone && IsUnicodeSpace(curr)))
    return Action::Drop;
  // A capital starts a word after a lower-case letter, or as the last capital of a run when a
  // lower-case letter follows. "petID" gives "pet" and "ID"; in "HTTPServer" the S splits because
  // of the e after it, giving "HTTP" and "Server".
  if (IsUpper(curr) && (IsLower(prev) || (IsUpper(prev) && IsLower(next)))) return Action::Split;
  if (IsNumber(prev)) {
    // Keeps decimals whole: "1.5" is one word. In "v1.x" the dot has no digit after it, passes the
    // next test as well and is dropped below, which leaves "v1" and "x".
    if ((curr == '.' || curr == ',') && IsNumber(next)) return Action::Continue;
    if (!IsNumber(curr) && curr != '.') return Action::Split;
  }
  if (curr == '.') return Action::Drop;
  // Other punctuation, such as a slash or a dollar sign, stays inside the word unless it follows a
  // digit, where it was split off above.
  return Action::Continue;
}

template <class F>
void ForEachAction(const Runes& rs, F&& fn) {
  for (std::size_t i = 0; i < rs.size(); ++i) {
    // Neighbours are taken from the input, not from what was emitted, so a dropped separator still
    // counts as the previous or next rune.
    const char32_t prev = i > 0 ? rs[i - 1] : kNone;
    const char32_t next = i + 1 < rs.size() ? rs[i + 1] : kNone;
    fn(rs[i], Classify(prev, rs[i], next));
  }
}

std::vector<Runes> Words(std::string_view s) {
  std::vector<Runes> words;
  Runes current;
  ForEachAction(Trimmed(s), [&](char32_t c, Action a) {
    if (a == Action::Continue) {
      current.push_back(c);
      return;
    }
    // The check for an empty word makes leading and repeated separators vanish instead of yielding
    // empty words. "get_petByID" gives "get", "pet", "By" and "ID".
    if (!current.empty()) words.push_back(std::move(current));
    // A moved-from string has an unspecified value, so it is cleared before reuse.
    current.clear();
    if (a == Action::Split) current.push_back(c);
  });
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

enum class Style { Lower, Upper, Title, Camel };

// Holds a view and a plain pointer without owning either; both must outlive the conversion. A null
// set turns initialisms off, and the length limit counts runes, not bytes.
struct WordOptions {
  Style style = Style::Title;
  std::string_view delimiter{};
  const InitialismSet* initialisms = nullptr;
  std::size_t maxInitialismLength = 0;  // 0: any length
  // Only words written in one case ("id", "HTTP", not "Http") may be initialisms.
  bool singleCaseInitialismsOnly = false;
};

// A word without cased letters, such as a number, also passes.
bool SingleCase(const Runes& word) {
  bool upper = false, lower = false;
  for (char32_t r : word) {
    upper = upper || IsUpper(r);
    lower = lower || IsLower(r);
  }
  return !(upper && lower);
}

std::string WordVariant(std::string_view s, const WordOptions& o) {
  std::string out;
  bool first = true;
  for (const Runes& word : Words(s)) {
    if (!first) out.append(o.delimiter);
    const std::string upper = UpperText(word);
    const bool lengthOK = (o.maxInitialismLength == 0 || word.size() <= o.maxInitialismLength) &&
                          (!o.singleCaseInitialismsOnly || SingleCase(word));
    // The set holds upper-case entries, so the lookup ignores how the word was written. In camel
    // case the first word is exempt, as the result must start in lower case: "ID_token" gives
    // "idToken", but "userID" keeps its ending.
    if (o.initialisms && lengthOK && o.initialisms->contains(upper) && !(first && o.style == Style::Camel)) {
      out += upper;
    } else {
      for (std::size_t i = 0; i < word.size(); ++i) {
        char32_t r = word[i];
        switch (o.style) {
          case Style::Lower: r = Lower(r); break;
          case Style::Upper: r = Upper(r); break;
          case Style::Title: r = i == 0 ? Upper(r) : Lower(r); break;
          case Style::Camel: r = (i == 0 && !first) ? Upper(r) : Lower(r); break;
        }
        Append(out, r);
      }
    }
    first = false;
  }
  return out;
}

// Works in one pass without building words. Unlike the word-based renderer it writes the delimiter
// when a word ends, not before the next begins, so "pet_" in snake case keeps its final underscore
// while "_pet" loses the leading one.
std::string NoInitialismVariant(std::string_view s, Style style, std::string_view delimiter) {
  std::string out;
  bool wroteSinceDelimiter = false;
  bool atWordStart = true;
  ForEachAction(Trimmed(s), [&](char32_t c, Action a) {
    if (a != Action::Continue) {
      // The flag collapses a run of separators: for "a__b" the first underscore writes the
      // delimiter and resets the flag, the second writes nothing, and the result is "a_b".
      if (!delimiter.empty() && wroteSinceDelimiter) {
        out.append(delimiter);
        wroteSinceDelimiter = false;
      }
      atWordStart = true;
      // A split rune, by contrast, goes on to be written as the first of its word.
      if (a == Action::Drop) return;
    }
    switch (style) {
      case Style::Lower: c = Lower(c); break;
      case Style::Upper: c = Upper(c); break;
      case Style::Title: c = atWordStart ? Upper(c) : Lower(c); break;
      case Style::Camel: c = out.empty() ? Lower(c) : atWordStart ? Upper(c) : Lower(c); break;
    }
    Append(out, c);
    wroteSinceDelimiter = true;
    atWordStart = false;
  });
  return out;
}

// Entries must be in upper case, because words are looked up by their upper-cased text.
const InitialismSet& GoInitialisms() {
  static const InitialismSet set = {"ACL",  "API", "ASCII", "CPU",  "CSS",  "DNS", "EOF", "GUID", "HTML", "HTTP",
                                    "HTTPS", "ID", "IP",    "JSON", "LHS",  "QPS", "RAM", "RHS",  "RPC",  "SLA",
                                    "SMTP", "SQL", "SSH",   "TCP",  "TLS",  "TTL", "UDP", "UI",   "UID",  "UUID",
                                    "URI",  "URL", "UTF8",  "VM",   "XML",  "XMPP", "XSRF", "XSS"};
  return set;
}
const InitialismSetPtr& DefaultPlain() {
  static const InitialismSetPtr set = std::make_shared<const InitialismSet>(InitialismSet{"SDK"});
  return set;
}
const InitialismSetPtr& DefaultGo() {
  static const InitialismSetPtr set = [] {
    InitialismSet s = GoInitialisms();
    s.insert("SDK");
    return std::make_shared<const InitialismSet>(std::move(s));
  }();
  return set;
}

// Acronyms are keyed by the exact input, initialism sets by flavour and acronym list. Each map has
// its own mutex, stored sets are immutable and shared, and entries are never removed, so memory
// grows with the number of distinct inputs.
struct Caches {
  std::shared_mutex acronymMu;
  std::unordered_map<std::string, AcronymSetPtr> acronyms;
  std::shared_mutex initialismMu;
  std::unordered_map<std::string, InitialismSetPtr> initialismSets;
};
Caches& TheCaches() {
  static Caches* caches = new Caches();  // outlives every task that may still convert at exit
  return *caches;
}

AcronymSet FindAcronymSet(std::string_view input) {
  AcronymSet out;
  const Runes rs = Decode(input);
  std::string upper, lower;
  for (char32_t r : rs) {
    Append(upper, Upper(r));
    Append(lower, Lower(r));
  }
  // Text in a single case gives no hint where an acronym would be, so "API_KEY" and "api_key" both
  // yield nothing.
  if (input == upper || input == lower) return out;
  char32_t prev = kNone;
  std::string pending;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < rs.size(); ++i) {
    const char32_t curr = rs[i];
    // Decoded a second time only to learn the width: the byte position has to advance by the same
    // rule as the decoding above to stay in step with the rune index.
    const auto d = support::text::DecodeRune(input, pos);
    const std::size_t width = d.Size == 0 ? 1 : d.Size;
    // The look-ahead is the single byte after the character's first byte, read as Latin-1.
    const char32_t next = pos + 1 < input.size() ? static_cast<unsigned char>(input[pos + 1]) : kNone;
    pos += width;
    if (!IsUpper(curr)) {
      // A rune that is not upper case ends the run. In "parseHTTPRequest" the R is followed by a
      // lower-case letter and is not added, so the e after it stores "HTTP".
      if (!pending.empty()) out.insert(pending);
      pending.clear();
    } else if ((!IsLetter(prev) || IsLower(prev)) && IsUpper(next)) {
      // A run opens only if another capital follows, so the single capitals of "PetStore" are no
      // acronyms.
      pending.clear();
      Append(pending, curr);
    } else if (IsUpper(prev) && !IsLower(next)) {
      Append(pending, curr);
    }
    prev = curr;
  }
  if (!pending.empty()) out.insert(pending);
  return out;
}

AcronymSetPtr CachedFindAcronyms(std::string_view input) {
  Caches& c = TheCaches();
  const std::string key(input);
  {
    // The shared lock must be released before the exclusive one is taken, since a shared mutex
    // cannot be upgraded by its holder. Two threads may therefore both miss and compute the same
    // set; the later store replaces an equal value.
    std::shared_lock lock(c.acronymMu);
    if (auto it = c.acronyms.find(key); it != c.acronyms.end()) return it->second;
  }
  AcronymSet set = FindAcronymSet(input);
  // Ensures the set is never empty, which the size test in the next function depends on.
  set.insert("SDK");
  auto ptr = std::make_shared<const AcronymSet>(std::move(set));
  std::unique_lock lock(c.acronymMu);
  c.acronyms[key] = ptr;
  return ptr;
}

InitialismSetPtr GetCaser(bool goFlavour, std::string_view input) {
  const AcronymSetPtr acronyms = CachedFindAcronyms(input);
  // One member can only be SDK, so the input added nothing of its own and a prebuilt set serves.
  if (acronyms->size() == 1) return goFlavour ? DefaultGo() : DefaultPlain();
  std::string key = goFlavour ? "go:" : "std:";
  bool first = true;
  // The set is sorted, so the key does not depend on where the acronyms stood.
  // "getHTTPStatusForID" in the Go flavour gives "go:HTTP,ID,SDK"; the prefix keeps the flavours
  // apart, as their sets differ.
  for (const std::string& a : *acronyms) {
    if (!first) key += ',';
    key += a;
    first = false;
  }
  Caches& c = TheCaches();
  {
    std::shared_lock lock(c.initialismMu);
    if (auto it = c.initialismSets.find(key); it != c.initialismSets.end()) return it->second;
  }
  InitialismSet set(acronyms->begin(), acronyms->end());
  if (goFlavour) set.insert(GoInitialisms().begin(), GoInitialisms().end());
  auto ptr = std::make_shared<const InitialismSet>(std::move(set));
  std::unique_lock lock(c.initialismMu);
  c.initialismSets[key] = ptr;
  return ptr;
}

std::string Convert(std::string_view s, Style style, std::string_view delimiter, bool goFlavour) {
  // The local shared pointer keeps the set alive while the options hold a plain pointer to it. For
  // "pet_id" in title style the plain set gives "PetId" and the Go set "PetID".
  const InitialismSetPtr set = GetCaser(goFlavour, s);
  return WordVariant(s, WordOptions{.style = style, .delimiter = delimiter, .initialisms = set.get()});
}

// Upper-case letters are judged as Latin-1 characters, byte by byte.
bool IsSymbolCasingBoundary(std::string_view value, std::size_t pos) {
  // Decides whether a match may end here. A lower-case letter means that the word goes on, so
  // "Api" does not match inside "Apiary".
  if (pos >= value.size()) return true;
  const unsigned char b = static_cast<unsigned char>(value[pos]);
  return IsUpper(b) || (b >= '0' && b <= '9') || b == '_' || b == '$';
}

// Replaces every occurrence that ends at a boundary; what precedes it is not checked. With "Api"
// and "API", the value "ApiApiary" becomes "APIApiary". The searched text must not be empty,
// because a match of length zero would not advance the position; the caller filters such entries
// out.
std::string ReplaceSymbolCasingSegment(std::string_view value, std::string_view normalized, std::string_view exact) {
  std::string out;
  std::size_t pos = 0;
  bool replaced = false;
  while (pos <= value.size()) {
    const std::size_t at = value.find(normalized, pos);
    if (at == std::string_view::npos) break;
    const std::size_t end = at + normalized.size();
    if (IsSymbolCasingBoundary(value, end)) {
      out.append(value.substr(pos, at - pos)).append(exact);
      pos = end;
      replaced = true;
    } else {
      // After a rejected match, one byte is copied and the search resumes right behind it, so
      // overlapping candidates are still found.
      out.append(value.substr(pos, at + 1 - pos));
      pos = at + 1;
    }
  }
  if (!replaced) return std::string(value);
  if (pos < value.size()) out.append(value.substr(pos));
  return out;
}

std::string ApplyOverrides(std::string converted, const std::vector<std::string>& overrides) {
  if (overrides.empty()) return converted;
  return ApplySymbolCasing(converted, overrides);
}

std::string TrimmedText(std::string_view s) {
  const Runes rs = Trimmed(s);
  std::string out;
  for (char32_t r : rs) Append(out, r);
  return out;
}

}  // namespace

// Returns the words in their original case, without initialism handling.
std::vector<std::string> SplitWords(std::string_view input) {
  std::vector<std::string> out;
  for (const Runes& w : Words(input)) {
    std::string text;
    for (char32_t r : w) Append(text, r);
    out.push_back(std::move(text));
  }
  return out;
}

// Bypasses the cache and, unlike the cached lookup, does not add SDK. The result is sorted and
// free of duplicates.
std::vector<std::string> findAcronyms(std::string_view input) {
  const AcronymSet set = FindAcronymSet(input);
  return {set.begin(), set.end()};
}

// Uses the fixed list alone, so the outcome does not depend on capital runs in the input: "pet_id"
// gives "PetID", while "Http" is in mixed case and stays "Http". The longest entries of the list
// have five letters.
std::string FixedGoPascal(std::string_view s) {
  return WordVariant(s, WordOptions{.style = Style::Title,
                                    .initialisms = &GoInitialisms(),
                                    .maxInitialismLength = 5,
                                    .singleCaseInitialismsOnly = true});
}

std::string ApplySymbolCasing(std::string_view value, const std::vector<std::string>& overrides) {
  struct Override {
    std::string normalized;
    std::string exact;
  };
  std::vector<Override> list;
  std::set<std::string> seen;
  for (const std::string& o : overrides) {
    std::string exact = TrimmedText(o);
    if (exact.empty()) continue;
    std::string lower;
    for (char32_t r : Decode(exact)) Append(lower, Lower(r));
    // Predicts how the spelling looks after a plain Pascal conversion. Lower-casing first removes
    // capitals that would split words: "OAuth" becomes "Oauth", and "My_API" becomes "MyApi".
    std::string normalized = NoInitialismVariant(lower, Style::Title, "");
    // When two overrides normalize alike, the first in the list wins.
    if (normalized.empty() || !seen.insert(normalized).second) continue;
    list.push_back({std::move(normalized), std::move(exact)});
  }
  // Longer forms go first, or a shorter one would break them up. With "API" and "aPi2", the value
  // "Api2" becomes "aPi2"; in the reverse order it would turn into "API2" and the longer form
  // would no longer match.
  std::stable_sort(list.begin(), list.end(), [](const Override& a, const Override& b) {
    if (a.normalized.size() != b.normalized.size()) return a.normalized.size() > b.normalized.size();
    return a.normalized < b.normalized;
  });
  std::string out(value);
  // Each pass works on the result of the one before.
  for (const Override& o : list) out = ReplaceSymbolCasingSegment(out, o.normalized, o.exact);
  return out;
}

// The second member tells whether a spelling was found; a blank word, a nil value or a value of
// another type gives none.
std::pair<std::string, bool> customCasingOverride(std::string_view word, const support::reflect::AnyValue& value) {
  const std::string trimmed = TrimmedText(word);
  if (trimmed.empty() || value.IsNil()) return {"", false};
  // In a map of plain strings only the two spelling keys are read, pascal before capital, and a
  // blank entry falls through to the next key.
  if (const auto* texts = value.As<std::map<std::string, std::string>>()) {
    for (const char* key : {"pascal", "capital"}) {
      if (auto it = texts->find(key); it != texts->end()) {
        std::string v = TrimmedText(it->second);
        if (!v.empty()) return {v, true};
      }
    }
    return {"", false};
  }
  if (const auto* any = value.As<std::map<std::string, support::reflect::AnyValue>>()) {
    if (auto it = any->find("initialism"); it != any->end()) {
      const bool* b = it->second.As<bool>();
      const std::string* s = it->second.As<std::string>();
      // A true initialism flag, as a boolean or as text in any case, takes precedence over an
      // explicit spelling and upper-cases the whole word.
      if ((b && *b) || (s && support::text::EqualFold(*s, "true"))) return {UpperText(Decode(trimmed)), true};
    }
    for (const char* key : {"pascal", "capital"}) {
      if (auto it = any->find(key); it != any->end()) {
        if (const std::string* s = it->second.As<std::string>()) {
          std::string v = TrimmedText(*s);
          if (!v.empty()) return {v, true};
        }
      }
    }
  }
  return {"", false};
}

std::vector<std::string> customCasingMapOverrides(const std::map<std::string, support::reflect::AnyValue>& customCasings) {
  std::vector<std::string> out;
  // This order decides which entry wins when two spellings normalize alike.
  for (const auto& [word, value] : customCasings) {  // std::map: ascending byte order
    auto [spelling, found] = customCasingOverride(word, value);
    if (found) out.push_back(std::move(spelling));
  }
  return out;
}

Casing NewCasingFromCustomCasings(const std::map<std::string, support::reflect::AnyValue>& customCasings) {
  return Casing(customCasingMapOverrides(customCasings));
}

std::string Casing::ToGoPascal(std::string_view s) const {
  return ApplyOverrides(Convert(s, Style::Title, "", true), symbolCasingOverrides);
}
// Ignores both initialisms and configured spellings: "userID" gives "UserId".
std::string Casing::ToGoPascalIgnoreAcronyms(std::string_view s) const { return NoInitialismVariant(s, Style::Title, ""); }
std::string Casing::ToPascal(std::string_view s) const {
  return ApplyOverrides(Convert(s, Style::Title, "", false), symbolCasingOverrides);
}
// Capital runs are lowered as ordinary words, so "HTTPServer2" gives "http_server2".
std::string Casing::ToSnake(std::string_view s) const { return NoInitialismVariant(s, Style::Lower, "_"); }
std::string Casing::ToSNAKE(std::string_view s) const { return NoInitialismVariant(s, Style::Upper, "_"); }
std::string Casing::ToGoCamel(std::string_view s) const { return Convert(s, Style::Camel, "", true); }
std::string Casing::ToCamel(std::string_view s) const { return Convert(s, Style::Camel, "", false); }
// Unlike snake case, this goes through the initialism lookup, and a recognized one stays in upper
// case even in the lower style: "userID" gives "user-ID", but "user_id" gives "user-id".
std::string Casing::ToKebab(std::string_view s) const { return Convert(s, Style::Lower, "-", false); }
std::string Casing::ToKEBAB(std::string_view s) const { return Convert(s, Style::Upper, "-", false); }

namespace {
const Casing& Plain() {
  static const Casing c;
  return c;
}
// Lets the free functions below accept a null pointer, which selects the shared default instance.
const Casing& Or(const Casing* c) { return c ? *c : Plain(); }
}  // namespace

std::string ToGoPascal(const Casing* c, std::string_view s) { return Or(c).ToGoPascal(s); }
std::string ToGoPascalIgnoreAcronyms(const Casing* c, std::string_view s) { return Or(c).ToGoPascalIgnoreAcronyms(s); }
std::string ToPascal(const Casing* c, std::string_view s) { return Or(c).ToPascal(s); }
std::string ToSnake(const Casing* c, std::string_view s) { return Or(c).ToSnake(s); }
std::string ToSNAKE(const Casing* c, std::string_view s) { return Or(c).ToSNAKE(s); }
std::string ToGoCamel(const Casing* c, std::string_view s) { return Or(c).ToGoCamel(s); }
std::string ToCamel(const Casing* c, std::string_view s) { return Or(c).ToCamel(s); }
std::string ToKebab(const Casing* c, std::string_view s) { return Or(c).ToKebab(s); }
std::string ToKEBAB(const Casing* c, std::string_view s) { return Or(c).ToKEBAB(s); }

}  // namespace generator::casing
