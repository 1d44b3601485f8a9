// A document as YAML block text: parsed, every node set to the emitter's default style, and
// emitted, so that JSON text (which the parser reads on its fast JSON road) can also be
// measured on the YAML parser's road.
#pragma once

#include <cstdlib>
#include <string>

#include "support/yaml/yaml.h"

namespace bench {

inline void ClearStyles(support::yaml::Node& n) {
  n.Style = support::yaml::Style::Default;
  for (const auto& c : n.Content)
    if (c) ClearStyles(*c);
}

inline support::yaml::NodePtr ParseOrAbort(const std::string& text) {
  auto t = support::yaml::Parse(text);
  if (!t) std::abort();
  return *t;
}

inline std::string AsYamlBlock(const std::string& text) {
  support::yaml::NodePtr tree = ParseOrAbort(text);
  ClearStyles(*tree);
  auto out = support::yaml::Emit(*tree);
  if (!out) std::abort();
  return *out;
}

}  // namespace bench
