// Small helpers the schema conversion, the namer and the AST builder share: the next free
// name, references reduced to their in-document part, extensions as plain values, text
// insertion, directory listings, regular-expression replacement with the groups, and a few
// generic list and map operations.
//
//   utils::IncrementName("Pet9");                                   // "Pet10"
//   utils::GetSimplifiedRef("other.yaml#/components/schemas/Pet");  // "#/components/schemas/Pet"
//   utils::AppendSorted(fields, f, [](auto* a, auto* b) { return a->Name > b->Name; });
//
// Thread-safety: no shared state; every function may run on any task.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace re2 {
class RE2;
}
namespace openapi::extensions {
class Extensions;
}

namespace generator::utils {

// The suffix the AST builder appends to a request field named like another one, by the
// field's parameter type; empty for a type without one.
std::string_view ParamTypeSuffix(std::string_view paramType);

// The name with its trailing decimal digits counted up by one ("Pet099" -> "Pet100"), or with
// "1" appended when it ends in none; digits beyond a signed 64-bit integer become "1".
std::string IncrementName(std::string_view name);

// "#/" followed by what follows the last "#/" of the reference; empty for empty.
std::string GetSimplifiedRef(std::string_view ref);

// Each extension decoded to a plain value (maps, lists, texts, numbers, booleans, null), in an
// unordered map; extensions that do not decode are left out.
std::map<std::string, support::reflect::AnyValue> ExtensionsToPlainMap(const ::openapi::extensions::Extensions* ext);

// The text with `insertion` put before the first occurrence of `marker`; the text unchanged
// and "no match found" when there is none.
std::pair<std::string, support::Error> InsertBefore(std::string_view text, std::string_view marker,
                                                    std::string_view insertion);

// Every directory below and including each root, depth first in lexical order of the entry
// names; symbolic links are neither listed nor followed, unreadable directories are skipped.
std::vector<std::string> RecursivelyListDirectories(const std::vector<std::string>& roots);

// Every non-overlapping match replaced by `replace` of its groups (element 0 the whole match,
// element k the k-th group or empty text when it took no part). An empty match right after a
// previous match is not replaced, as in the usual replace-all semantics.
std::string ReplaceAllStringSubmatchFunc(const re2::RE2& expression, std::string_view text,
                                         const std::function<std::string(const std::vector<std::string>&)>& replace);

template <class T, class F>
auto MapArray(const std::vector<T>& items, F&& fn) {
  std::vector<std::decay_t<decltype(fn(items.front()))>> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(fn(item));
  return out;
}

// Inserts `item` at the first position whose element makes `before(element, item)` true
// (found by binary search: the predicate must be false for a leading part and true for the
// rest), the end when none does.
template <class T, class P>
std::vector<T>& AppendSorted(std::vector<T>& list, T item, P&& before) {
  auto at = std::partition_point(list.begin(), list.end(), [&](const T& e) { return !before(e, item); });
  list.insert(at, std::move(item));
  return list;
}

// The keys of a map with text keys, in ascending byte order.
template <class M>
std::vector<std::string> GetSortedKeys(const M& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.emplace_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace generator::utils
