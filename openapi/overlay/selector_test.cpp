/*
 * Checks the exact text of selectors whose keys need escaping, then builds a document with path
 * keys that hold quotes, backslashes, a line feed and a colon, and queries it under two overlay
 * versions, expecting each selector to reach one mapping.
 */
#include <gtest/gtest.h>

#include <string>

#include "openapi/overlay/overlay.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

TEST(NewTargetSelector, EscapesAndSelectsExactlyItsEntry) {
  EXPECT_EQ(NewTargetSelector("/pets", "get"), R"($["paths"]["/pets"]["get"])");
  EXPECT_EQ(NewTargetSelector("/a\"b\\c", "get"), R"($["paths"]["/a\"b\\c"]["get"])");
  EXPECT_EQ(NewTargetSelector("/a\nb\x01", "get"), R"($["paths"]["/a\nb\u0001"]["get"])");

  const std::string paths[] = {"/plain", "/quote\"d", "/back\\slash", "/both\\\"", "/line\nfeed", "/x:batch"};
  std::string doc = "paths:\n";
  for (const std::string& p : paths) {
    std::string quoted;
    for (char c : p) {
      // The keys are written as double-quoted YAML scalars, so quotes and backslashes take a
      // backslash, and a line feed becomes the two characters \n to keep the entry on one line.
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    doc += "  \"" + quoted + "\": {get: {operationId: op}}\n";
  }
  for (const char* version : {"1.0.0", "1.1.0"}) {  // the legacy engine and RFC 9535
    SCOPED_TRACE(version);
    for (const std::string& p : paths) {
      SCOPED_TRACE(p);
      auto tree = support::yaml::Parse(doc);
      ASSERT_TRUE(tree);
      Overlay o;
      o.Version = version;
      auto path = o.NewPath(NewTargetSelector(p, "get"));
      ASSERT_TRUE(path) << path.error().Message();
      auto found = (*path)->Query(*tree);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0]->Kind, support::yaml::Kind::Mapping);
    }
  }
}

}  // namespace
}  // namespace openapi::overlay
