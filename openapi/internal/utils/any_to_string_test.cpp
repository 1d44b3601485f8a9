/*
 * Checks the text produced for integers, strings, booleans, records, references, empty values and
 * floats. The expected strings are spelled out, since other code sorts and matches by this exact
 * text.
 */
#include "openapi/internal/utils/any_to_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace anytostring_test {
namespace {

namespace rf = support::reflect;
using openapi::utils::AnyToString;

VANTOREL_TEXT(Method, "openapi.HTTPMethod");

struct Pair {
  std::string A;
  std::int64_t B = 0;
};
VANTOREL_RECORD(Pair, "anytostring_test.Pair", VANTOREL_FIELD(A, ""), VANTOREL_FIELD(B, ""));

// The value -9007199254740993 is one beyond 2^53 in magnitude, so a detour through double would
// change its last digit; the uint64 maximum would likewise turn negative if read as signed. The
// two "<nil>" cases take different branches: an AnyValue holding nothing, and an AnyRef that is
// not valid.
TEST(AnyToString, ByExactType) {
  EXPECT_EQ(AnyToString(std::string("text")), "text");
  EXPECT_EQ(AnyToString(-12), "-12");
  EXPECT_EQ(AnyToString(std::int64_t{-9007199254740993}), "-9007199254740993");
  EXPECT_EQ(AnyToString(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(AnyToString(7u), "7");
  EXPECT_EQ(AnyToString(true), "true");
  EXPECT_EQ(AnyToString(false), "false");
  EXPECT_EQ(AnyToString(Method("get")), "get");
  EXPECT_EQ(AnyToString(std::int16_t{-3}), "-3");
  EXPECT_EQ(AnyToString(Pair{"x", 2}), "{x 2}");
  EXPECT_EQ(AnyToString(std::make_shared<Pair>(Pair{"x", 2})), "&{x 2}");
  EXPECT_EQ(AnyToString(rf::AnyValue()), "<nil>");
  EXPECT_EQ(AnyToString(rf::AnyValue(std::int64_t{5})), "5");
  EXPECT_EQ(AnyToString(rf::AnyRef()), "<nil>");
}

// The table sits on both sides of the switch in form: 100000 and 123456 (exponent 5) stay plain
// while 1e6 and 1234567 (exponent 6) do not, and 0.0001 stays plain while 0.00001 becomes "1E-05".
TEST(AnyToString, Floats) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.5, "2.5"},         {1e21, "1E+21"},     {1e6, "1E+06"},          {100000, "100000"},
      {0.5, "0.5"},         {0.0001, "0.0001"},  {0.00001, "1E-05"},      {1234567, "1.234567E+06"},
      {-1.5e-7, "-1.5E-07"}, {0.1, "0.1"},       {1e100, "1E+100"},       {-0.0, "-0"},
      {123456, "123456"},   {std::nan(""), "NaN"}, {INFINITY, "+Inf"},   {-INFINITY, "-Inf"},
  };
  // Comparing texts rather than numbers lets NaN be checked and keeps -0 apart from 0.
  for (const auto& tc : cases) EXPECT_EQ(AnyToString(tc.value), tc.text) << tc.value;
  EXPECT_EQ(AnyToString(0.1f), "0.1");  // shortest at 32 bits, not 0.10000000149011612
  EXPECT_EQ(AnyToString(1e6f), "1E+06");
  EXPECT_EQ(AnyToString(3.4028235e38f), "3.4028235E+38");
}

}  // namespace
}  // namespace anytostring_test
