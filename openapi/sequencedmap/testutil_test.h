// Helpers shared by the map tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "openapi/sequencedmap/map_impl.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/reflect/reflect.h"

namespace sequencedmap_test {

namespace sm = openapi::sequencedmap;
using support::reflect::AnyValue;

VANTOREL_TEXT(HTTPMethod, "openapi.HTTPMethod");

using StrInt = sm::Map<std::string, std::int64_t>;

// "k=v" for each pair a walk hands out.
template <class It>
std::vector<std::string> Pairs(const It& it) {
  std::vector<std::string> out;
  // Returning true keeps the walk going to its end; SortText renders both sides, so key "a" with
  // value 1 becomes "a=1".
  it([&](const auto& k, const auto& v) {
    out.push_back(sm::detail::SortText(k) + "=" + sm::detail::SortText(v));
    return true;
  });
  return out;
}

// Key texts in walk order. Values are ignored, so this also serves maps whose values are nodes or
// nested maps.
template <class It>
std::vector<std::string> KeysOf(const It& it) {
  std::vector<std::string> out;
  it([&](const auto& k, const auto&) {
    out.push_back(sm::detail::SortText(k));
    return true;
  });
  return out;
}

// Every call builds a new map, so a test can change or empty its own without affecting another.
inline std::shared_ptr<StrInt> Abc() {
  auto m = sm::New<std::string, std::int64_t>();
  m->Set("a", 1);
  m->Set("b", 2);
  m->Set("c", 3);
  return m;
}

using Strings = std::vector<std::string>;

}  // namespace sequencedmap_test
