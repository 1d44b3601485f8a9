/*
 * Exercises parsing, its error texts, and comparison of version numbers. Error messages are
 * compared in full, so a change to the wording or to the order of the checks shows up here. Parsed
 * values are compared as structs and also printed back.
 */
#include "openapi/internal/version/version.h"

#include <gtest/gtest.h>

namespace {

namespace version = openapi::version;
using version::Version;

// Printing gives the normal form, so signs and leading zeros disappear: "+1.+2.+3" prints as
// "1.2.3". The value 9223372036854775807 is the largest a signed 64-bit part can hold.
TEST(Version, ParsesThreeDecimalParts) {
  struct Case {
    const char* text;
    Version want;
    const char* printed;
  } cases[] = {
      {"3.1.0", {3, 1, 0}, "3.1.0"},
      {"03.01.00", {3, 1, 0}, "3.1.0"},
      {"+1.+2.+3", {1, 2, 3}, "1.2.3"},
      {"-0.0.0", {0, 0, 0}, "0.0.0"},  // minus zero is not negative
      {"9223372036854775807.0.1", {9223372036854775807LL, 0, 1}, "9223372036854775807.0.1"},
  };
  for (const Case& c : cases) {
    auto v = version::Parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().Message();
    EXPECT_EQ(*v, c.want) << c.text;
    EXPECT_EQ(v->String(), c.printed) << c.text;
  }
}

// The part count comes first, so "3.1" and the empty text get the short message without a cause.
// The double space in the message for " 1.0.0" is the part's own leading blank, which is not
// trimmed. "-1" converts and is then refused as negative, while "+-1" does not convert at all.
TEST(Version, RefusesWithThePartAndReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"3.1", "invalid version 3.1"},
      {"3.1.0.1", "invalid version 3.1.0.1"},
      {"", "invalid version "},
      {"3..0", "invalid minor version : strconv.Atoi: parsing \"\": invalid syntax"},
      {"3.1.0-rc1", "invalid patch version 0-rc1: strconv.Atoi: parsing \"0-rc1\": invalid syntax"},
      {"v3.1.0", "invalid major version v3: strconv.Atoi: parsing \"v3\": invalid syntax"},
      {"-1.0.0", "invalid major version -1: cannot be negative"},
      {"1.-2.0", "invalid minor version -2: cannot be negative"},
      {"1.2.-3", "invalid patch version -3: cannot be negative"},
      {"+-1.0.0", "invalid major version +-1: strconv.Atoi: parsing \"+-1\": invalid syntax"},
      {" 1.0.0", "invalid major version  1: strconv.Atoi: parsing \" 1\": invalid syntax"},
      {"1.99999999999999999999.0",
       "invalid minor version 99999999999999999999: strconv.Atoi: parsing \"99999999999999999999\": value out of range"},
      {"-1.x.0", "invalid major version -1: cannot be negative"},  // parts are checked in order
  };
  for (const Case& c : cases) {
    auto v = version::Parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().Message(), c.error);
  }
}

// Equal versions must be neither greater nor less, which checks that both comparisons are strict.
TEST(Version, Compares) {
  const Version v310{3, 1, 0}, v311{3, 1, 1}, v320{3, 2, 0}, v400{4, 0, 0};
  EXPECT_TRUE(v311.GreaterThan(v310));
  EXPECT_TRUE(v400.GreaterThan(v320));
  EXPECT_FALSE(v310.GreaterThan(v310));
  EXPECT_TRUE(v310.LessThan(v320));
  EXPECT_FALSE(v310.LessThan(v310));
  EXPECT_TRUE(v310.Equal(Version{3, 1, 0}));
  // The null entry comes first and the match last, so the search has to step over one and go on
  // past a version that differs.
  const Version* list[] = {nullptr, &v320, &v310};
  const Version same{3, 1, 0};
  EXPECT_TRUE(same.IsOneOf(list));
  EXPECT_FALSE(v400.IsOneOf(list));
  // An empty list matches nothing, as the loop has no entries to visit.
  EXPECT_FALSE(v400.IsOneOf({}));
}

TEST(Version, IsGreaterOrEqual) {
  EXPECT_TRUE(version::IsGreaterOrEqual("3.2.0", "3.1.9").value());
  EXPECT_TRUE(version::IsGreaterOrEqual("3.1.0", "3.1.0").value());
  EXPECT_FALSE(version::IsGreaterOrEqual("3.0.4", "3.1.0").value());
  // Both texts are bad, and the error names the first because it is parsed first. "3.x" has two
  // parts, so it fails on the count before "x" is converted; the inner and outer messages then
  // read the same.
  auto bad_a = version::IsGreaterOrEqual("3.x", "nope");
  ASSERT_FALSE(bad_a.has_value());
  EXPECT_EQ(bad_a.error().Message(), "invalid version 3.x: invalid version 3.x");
  // Here the first text is good, and "3.1.y" has three parts, so the cause goes down to the patch
  // conversion.
  auto bad_b = version::IsGreaterOrEqual("3.1.0", "3.1.y");
  ASSERT_FALSE(bad_b.has_value());
  EXPECT_EQ(bad_b.error().Message(),
            "invalid version 3.1.y: invalid patch version y: strconv.Atoi: parsing \"y\": invalid syntax");
}

}  // namespace
