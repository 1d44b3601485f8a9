// Options of the JSONPath engine, shared by the tokenizer and the parser.
//
// `Config` answers what the options switched on; `Option` functions change a fresh `Config`
// in the order given. Both the tokenizer and the parser build their own copy from the same
// option list, so a query carries the options it was parsed with.
//
//   auto path = jsonpath::NewPath("$.paths.*~", {jsonpath::config::WithPropertyNameExtension()});
//
// Thread-safety: a `Config` is a plain value; options are pure functions.
#pragma once

#include <functional>
#include <span>

namespace jsonpath::config {

struct Config {
  bool propertyNameExtension = false;
  // The relaxed dialect of older overlays (see jsonpath.h); off for RFC 9535.
  bool legacyDialect = false;

  bool PropertyNameEnabled() const { return propertyNameExtension; }
  bool LegacyDialect() const { return legacyDialect; }
};

using Option = std::function<void(Config&)>;

// Admits the property-name segment "~", which selects the key of a selected member.
inline Option WithPropertyNameExtension() {
  return [](Config& c) { c.propertyNameExtension = true; };
}

// Admits the legacy dialect on top of RFC 9535 (implies nothing else).
inline Option WithLegacyDialect() {
  return [](Config& c) { c.legacyDialect = true; };
}

inline Config Build(std::span<const Option> options) {
  Config c;
  for (const Option& o : options) {
    if (o) o(c);
  }
  return c;
}

}  // namespace jsonpath::config
