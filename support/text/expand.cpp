/*
 * Finds references in one left-to-right scan that expansion and name listing share. `Scan` hands
 * the text between references to `lit` and the names to `ref`, in the order they stand, so
 * `Expand` only has to append. A replacement is not scanned again, so a "$" inside a value stays
 * as it is.
 */
#include "support/text/expand.h"

#include <cstdlib>

namespace support::text {
namespace {

// Plain ASCII ranges, independent of the locale. A digit may come first, so "$1" refers to the
// name "1".
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Calls `ref(name)` for each reference and `lit(text)` for the text between them; stops at the
// first malformed braced reference and returns its error.
template <class Ref, class Lit>
support::Error Scan(std::string_view text, Ref&& ref, Lit&& lit) {
  std::size_t i = 0;
  // Start of the text not yet given to `lit`; a stray "$" moves only `i`, so it ends up in the
  // next literal.
  std::size_t start = 0;
  while (i < text.size()) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      ++i;
      continue;
    }
    if (text[i + 1] == '{') {
      const std::size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) {
        return support::Errorf("unterminated reference %q", std::string(text.substr(i)));
      }
      std::string_view name = text.substr(i + 2, close - i - 2);
      bool ok = !name.empty();
      for (char c : name) ok = ok && IsNameChar(c);
      if (!ok) return support::Errorf("bad reference %q", std::string(text.substr(i, close - i + 1)));
      lit(text.substr(start, i - start));
      ref(name);
      i = close + 1;
      start = i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end == i + 1) {
      ++i;  // a "$" that starts no reference
      continue;
    }
    lit(text.substr(start, i - start));
    ref(text.substr(i + 1, end - i - 1));
    i = end;
    start = i;
  }
  lit(text.substr(start));
  return {};
}

}  // namespace

support::Result<std::string> Expand(std::string_view text, const LookupFunc& lookup) {
  std::string out;
  out.reserve(text.size());
  support::Error err = Scan(
      text,
      [&](std::string_view name) {
        if (auto v = lookup(name)) out += *v;
      },
      [&](std::string_view lit) { out += lit; });
  // On an error `out` may hold the part before the bad reference; it is dropped.
  if (err) return std::unexpected(err);
  return out;
}

std::optional<std::string> LookupEnv(std::string_view name) {
  // A `string_view` need not end in a NUL, so `getenv` gets a terminated copy.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

support::Result<std::string> ExpandEnv(std::string_view text) { return Expand(text, &LookupEnv); }

std::vector<std::string> ReferencedNames(std::string_view text) {
  std::vector<std::string> names;
  // A malformed reference ends the scan; the names before it are kept.
  (void)Scan(text, [&](std::string_view name) { names.emplace_back(name); }, [](std::string_view) {});
  return names;
}

}  // namespace support::text
