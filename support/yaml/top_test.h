// Test helper shared by the tests of packages that work on node trees.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "support/yaml/yaml.h"

namespace support::yaml::testing {

// The top node of a one-document text. A text that does not parse fails the test and gives an
// empty node, so the test goes on without touching a null pointer.
inline NodePtr Top(std::string_view text) {
  auto doc = Parse(text);
  EXPECT_TRUE(doc.has_value()) << text << (doc ? "" : "\n" + doc.error().Message());
  if (!doc || (*doc)->Content.empty()) return std::make_shared<Node>();
  return (*doc)->Content[0];
}

}  // namespace support::yaml::testing
