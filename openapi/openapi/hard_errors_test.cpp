// A hard error of the YAML layer met deep inside a document (an alias bomb in schemas, which
// are read as either a schema or a boolean at every level) is the document's one error, as
// itself and with its line, not buried under one "either" failure per level.
#include <gtest/gtest.h>

#include <string>

#include "openapi/openapi/openapi.h"

namespace openapi::openapi {
namespace {

TEST(HardErrors, AnAliasBombIsReportedOnceWithItsLine) {
  // A million nodes once every alias is followed: far past the budget of a text this size.
  constexpr int kLevels = 6;
  std::string bomb = "openapi: 3.1.0\ninfo: {title: t, version: v}\npaths: {}\ncomponents:\n  schemas:\n";
  bomb += "    s0: &s0 {allOf: [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}\n";
  for (int i = 1; i < kLevels; ++i) {
    bomb += "    s" + std::to_string(i) + ": &s" + std::to_string(i) + " {allOf: [";
    for (int j = 0; j < 10; ++j) bomb += (j ? ", *s" : "*s") + std::to_string(i - 1);
    bomb += "]}\n";
  }
  auto loaded = UnmarshalBytes({}, bomb);
  ASSERT_FALSE(loaded.has_value());
  const std::string text = loaded.error().Message();
  EXPECT_EQ(text.find("unable to marshal into either"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("document contains excessive aliasing")) << text;
  EXPECT_NE(text.find("yaml: line "), std::string::npos) << text;
  EXPECT_EQ(text.find("excessive aliasing"), text.rfind("excessive aliasing")) << text;
}

}  // namespace
}  // namespace openapi::openapi
