/*
 * Runs one table of inputs through the parser directly and through an environment lookup that
 * answers only to INPUT_REGISTRY_TAGS, expecting the same tags from both.
 */
#include "cli/internal/ci/registry/registry.h"

#include <gtest/gtest.h>

namespace cli::ci::registry::registry_tags_test {

TEST(CIRegistryTags, SplitsAtLineBreaksOrCommasWithoutSpaces) {
  struct Case {
    std::string input;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"main\nbeta", {"main", "beta"}},
           {"a, b,,c", {"a", "b", "c"}},
           {"stable, latest", {"stable", "latest"}},
           {"   ", {}},
           {"", {}},
           {"a,b\nc", {"a,b", "c"}},  // a line break anywhere makes lines the separator
           {" v 1 ", {"v1"}},
           {"x,\n,y\n", {"x,", ",y"}},
       }) {
    EXPECT_EQ(ParseRegistryTags(c.input), c.want) << c.input;
    // Other names yield an empty string, so reading a different variable would fail the cases that
    // expect tags.
    auto env = [&](const std::string& name) { return name == "INPUT_REGISTRY_TAGS" ? c.input : std::string(); };
    EXPECT_EQ(ProcessRegistryTags(env), c.want) << c.input;
  }
}

}  // namespace cli::ci::registry::registry_tags_test
