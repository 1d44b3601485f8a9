/*
 * Checks how annotation texts merge into a map and which texts count as tags. The merge tests fill
 * a map through `MarshalMap` and compare either the whole map or chosen entries, so an extra key
 * shows up as well as a missing one. The tag table drives `MatchesTag` over accepted and refused
 * texts, with both sides of the length limit.
 */
#include "core/ocicommon/annotations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace oc = core::ocicommon;

TEST(Annotations, MarshalMapWritesSetFieldsOnly) {
  std::map<std::string, std::string> m;
  oc::Annotations{.Title = "Pets"}.MarshalMap(m);
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"org.opencontainers.image.title", "Pets"}}));

  // Short distinct values make a swapped pair of keys visible, since no two fields share a text.
  oc::Annotations all{.URL = "u", .Source = "s", .Documentation = "d", .Title = "t", .Description = "de",
                      .Version = "v", .Revision = "r", .Authors = "a", .Vendor = "ve", .Licenses = "l",
                      .BundleRoot = "openapi/bundle/openapi.yaml"};
  std::map<std::string, std::string> full;
  all.MarshalMap(full);
  EXPECT_EQ(full, (std::map<std::string, std::string>{
                      {"org.opencontainers.image.url", "u"},
                      {"org.opencontainers.image.source", "s"},
                      {"org.opencontainers.image.documentation", "d"},
                      {"org.opencontainers.image.title", "t"},
                      {"org.opencontainers.image.description", "de"},
                      {"org.opencontainers.image.version", "v"},
                      {"org.opencontainers.image.revision", "r"},
                      {"org.opencontainers.image.authors", "a"},
                      {"org.opencontainers.image.vendor", "ve"},
                      {"org.opencontainers.image.licenses", "l"},
                      {"dev.vantorelapi.bundle.root", "openapi/bundle/openapi.yaml"},
                  }));
}

// Two calls on one map: the first leaves the vendor empty and must not touch the default, the
// second sets it and must replace the default.
TEST(Annotations, MarshalMapKeepsDefaultsUnlessSet) {
  std::map<std::string, std::string> m{{"org.opencontainers.image.vendor", "default"}, {"other", "x"}};
  oc::Annotations{.Title = "T"}.MarshalMap(m);
  EXPECT_EQ(m.at("org.opencontainers.image.vendor"), "default");
  EXPECT_EQ(m.at("other"), "x");
  oc::Annotations{.Vendor = "acme"}.MarshalMap(m);
  EXPECT_EQ(m.at("org.opencontainers.image.vendor"), "acme");
  // The three entries are vendor, "other" and the title from the first call; the second call's
  // empty title did not remove it.
  EXPECT_EQ(m.size(), 3u);
}

TEST(TagRegex, Table) {
  struct Case {
    std::string tag;
    bool ok;
  };
  // The pattern takes one first character plus up to 127 more, so 128 letters pass and 129 fail.
  // The "line\n" row guards against an end anchor that would tolerate a final newline.
  const Case cases[] = {
      {"latest", true},
      {"v1.2.3", true},
      {"_under", true},
      {"9lives", true},
      {"a-b_c.d", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {".hidden", false},
      {"-dash", false},
      {"has space", false},
      {"slash/tag", false},
      {"plus+", false},
      {"line\n", false},
      {"ümlaut", false},
  };
  for (const Case& c : cases) EXPECT_EQ(oc::MatchesTag(c.tag), c.ok) << c.tag;
}
