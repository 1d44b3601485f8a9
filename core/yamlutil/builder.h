// Building small YAML values in code, such as the update values of overlay actions.
//
//   core::yamlutil::Builder b{.DoubleQuote = true};
//   auto node = b.NewMultinode({"type", "object"});   // {"type": "object"}, both quoted
//
// Thread-safety: a builder is a plain value; each call makes new nodes.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "support/yaml/node.h"

namespace core::yamlutil {

struct Builder {
  // Set: every scalar made carries the double-quoted style; clear: no style, the emitter chooses.
  bool DoubleQuote = false;

  // A mapping of the pairs key, value, key, value, ... in order, scalars without tags. A last
  // key without a value (an odd list) is left out.
  support::yaml::NodePtr NewMultinode(std::span<const std::string> keysAndValues) const;
  support::yaml::NodePtr NewMultinode(std::initializer_list<std::string> keysAndValues) const;
};

}  // namespace core::yamlutil
