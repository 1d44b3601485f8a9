/*
 * Builds a YAML mapping node from a flat list of strings taken two at a time, with fresh scalar
 * nodes on each call.
 */
#include "core/yamlutil/builder.h"

#include <memory>
#include <vector>

namespace core::yamlutil {
namespace y = support::yaml;

y::NodePtr Builder::NewMultinode(std::span<const std::string> keysAndValues) const {
  auto map = std::make_shared<y::Node>();
  map->Kind = y::Kind::Mapping;
  const y::Style style = DoubleQuote ? y::Style::DoubleQuoted : y::Style::Default;
  // Adding to `i` rather than subtracting from the size keeps an empty list from wrapping around.
  // With three strings, `i` = 2 fails 3 < 3, so the third is dropped.
  for (std::size_t i = 0; i + 1 < keysAndValues.size(); i += 2) {
    for (std::size_t j = i; j < i + 2; ++j) {
      auto scalar = std::make_shared<y::Node>();
      scalar->Kind = y::Kind::Scalar;
      scalar->Style = style;
      scalar->Value = keysAndValues[j];
      map->Content.push_back(std::move(scalar));
    }
  }
  return map;
}

y::NodePtr Builder::NewMultinode(std::initializer_list<std::string> keysAndValues) const {
  const std::vector<std::string> list(keysAndValues);
  return NewMultinode(std::span<const std::string>(list));
}

}  // namespace core::yamlutil
