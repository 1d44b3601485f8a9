#include "generator/internal/sanitization/sanitization.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "support/text/utf8.h"

namespace generator::sanitization {
namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsASCIILetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words that write ASCII punctuation out, before the first letter of a name ("leading") and
// after it. An empty word writes nothing; "_" is written only after something other than "_".
struct SymbolWords {
  std::array<std::string_view, 128> leading{};
  std::array<std::string_view, 128> after{};
};

const SymbolWords& Symbols() {
  static const SymbolWords words = [] {
    SymbolWords w;
    for (std::size_t c = 0; c < 128; ++c) w.after[c] = "_";
    const std::pair<char, std::string_view> both[] = {{'#', "Number_"}, {'$', "Dollar_"},     {'%', "Percent_"},
                                                      {'&', "And_"},    {'*', "Wildcard_"},   {'+', "Plus_"},
                                                      {'<', "LessThan_"}, {'=', "Equal_"}, {'>', "GreaterThan_"},
                                                      {'@', "At_"},     {'_', "_"}};
    for (auto [c, word] : both) w.leading[static_cast<unsigned char>(c)] = w.after[static_cast<unsigned char>(c)] = word;
    w.leading['!'] = "Not_";
    w.leading['-'] = "Minus_";
    w.leading['.'] = "Dot_";
    w.leading['/'] = "Root_";
    return w;
  }();
  return words;
}

// The name cache: one map from input to result. A lookup by view needs no copy of the key.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct NameCache {
  std::shared_mutex mu;
  std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> entries;
  std::atomic<std::size_t> limit{kDefaultNameCacheLimit};
};

NameCache& Cache() {
  // Never destroyed: render workers may still sanitise while the process exits.
  static NameCache* cache = new NameCache();
  return *cache;
}

// The leading run of ASCII digits of `out` replaced by its number words. A run of more than 48
// digits that are not all zeros has no words and is dropped.
void SpellLeadingNumber(std::string& out) {
  std::size_t run = 0;
  while (run < out.size() && IsDigit(static_cast<unsigned char>(out[run]))) ++run;
  if (run == 0) return;
  std::optional<std::string> words = NumberToWords(std::string_view(out).substr(0, run));
  if (run > 48 && out.find_first_not_of('0') < run) words.reset();
  out.replace(0, run, words ? *words : std::string());
}

// The file-name class as one regular expression whose first group is the matched character.
const re2::RE2& FileCharacters() {
  static const re2::RE2 re(R"((\^|\(|\||\)|:|\.|,|@|/|\\|\$|\+|-|<|>|=|\[|\]|#|&|%|\{|\}|'|"|\*|\?|;|~|’|!|£| |`|_))");
  return re;
}

bool IsNameChar(char c) { return IsASCIILetter(static_cast<unsigned char>(c)) || IsDigit(static_cast<unsigned char>(c)) || c == '_'; }

// A replacement template with "$" references turned into the regular-expression library's
// rewrite: "$0", "$1", "${0}", "${1}" become the matched character ("\1"), "$$" a dollar sign,
// any other reference nothing, and a "$" that begins no reference stays. Backslashes are
// escaped so that they stay literal.
std::string RewriteOf(std::string_view replacement) {
  std::string out;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c == '\\') {
      out += "\\\\";
      continue;
    }
    if (c != '$') {
      out += c;
      continue;
    }
    if (i + 1 < replacement.size() && replacement[i + 1] == '$') {
      out += '$';
      ++i;
      continue;
    }
    std::string_view name;
    std::size_t end = i + 1;
    if (end < replacement.size() && replacement[end] == '{') {
      const std::size_t close = replacement.find('}', end + 1);
      if (close != std::string_view::npos) {
        name = replacement.substr(end + 1, close - end - 1);
        end = close + 1;
      }
    } else {
      while (end < replacement.size() && IsNameChar(replacement[end])) ++end;
      name = replacement.substr(i + 1, end - i - 1);
    }
    bool valid = !name.empty();
    for (char n : name) valid = valid && IsNameChar(n);
    if (!valid) {
      out += '$';
      continue;
    }
    // A numeric reference names a group by its value: 0 (the match) and 1 (its group) are
    // both the replaced character; the pattern has no other groups and no names.
    if (name.find_first_not_of("0123456789") == std::string_view::npos) {
      const std::string_view value = name.substr(std::min(name.find_first_not_of('0'), name.size()));
      if (value.empty() || value == "1") out += "\\1";
    }
    i = end - 1;
  }
  return out;
}

}  // namespace

std::string SanitizeNameUncached(std::string_view name) {
  const SymbolWords& symbols = Symbols();
  std::string out;
  out.reserve(name.size() + 8);
  bool leading = true;
  char last = 0;  // the last character written, 0 before the first
  auto underscore = [&] {
    if (last != '_') {
      out += '_';
      last = '_';
    }
  };
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      ++i;
      if (IsASCIILetter(byte) || IsDigit(byte)) {
        out += static_cast<char>(byte);
        last = static_cast<char>(byte);
        if (IsASCIILetter(byte)) leading = false;
        continue;
      }
      const std::string_view word = leading ? symbols.leading[byte] : symbols.after[byte];
      if (word.empty()) continue;
      if (word == "_") {
        underscore();
      } else {
        out += word;
        last = '_';
      }
      continue;
    }
    const support::text::DecodedRune r = support::text::DecodeRune(name, i);
    i += r.Size;
    if (const char folded = FoldAccent(r.Rune)) {
      out += folded;
      last = folded;
      leading = false;
    } else if (!leading) {
      underscore();
    }
  }
  if (!name.empty() && IsDigit(static_cast<unsigned char>(name.front()))) SpellLeadingNumber(out);
  return out;
}

std::string SanitizeName(std::string_view name) {
  NameCache& cache = Cache();
  {
    std::shared_lock lock(cache.mu);
    if (auto it = cache.entries.find(name); it != cache.entries.end()) return it->second;
  }
  std::string out = SanitizeNameUncached(name);
  const std::size_t limit = cache.limit.load(std::memory_order_relaxed);
  if (limit == 0) return out;
  std::unique_lock lock(cache.mu);
  if (cache.entries.size() >= limit && !cache.entries.contains(name)) cache.entries.clear();
  cache.entries.insert_or_assign(std::string(name), out);
  return out;
}

void SetNameCacheLimit(std::size_t limit) {
  NameCache& cache = Cache();
  cache.limit.store(limit, std::memory_order_relaxed);
  std::unique_lock lock(cache.mu);
  if (cache.entries.size() > limit) cache.entries.clear();
}

std::size_t NameCacheLimit() { return Cache().limit.load(std::memory_order_relaxed); }

std::size_t NameCacheSize() {
  NameCache& cache = Cache();
  std::shared_lock lock(cache.mu);
  return cache.entries.size();
}

void ClearNameCache() {
  NameCache& cache = Cache();
  std::unique_lock lock(cache.mu);
  cache.entries.clear();
}

std::string SanitizeFile(std::string_view name, std::string_view replacement) {
  std::string out = SanitizeName(name);
  re2::RE2::GlobalReplace(&out, FileCharacters(), RewriteOf(replacement));
  return out;
}

}  // namespace generator::sanitization
