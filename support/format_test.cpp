/*
 * Checks the text support::Sprintf returns for well-formed calls, for verbs that do not fit their
 * arguments, and for integers at the ends of their ranges. The tests share no state. The first
 * runs a table of got and want pairs; the others compare call by call.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "support/errors.h"

namespace {

struct Named {
  std::string String() const { return "named!"; }
};

TEST(Sprintf, VerbsFlagsAndWidths) {
  struct Case {
    std::string got, want;
  };
  // The whole table is formatted before the first comparison. Widths include the sign, so %05d of
  // -42 gives "-0042", and 1.25 with one decimal gives 1.2 because the tie goes to the even digit.
  const std::vector<Case> cases = {
      {support::Sprintf("%v|%s|%d", 42, "txt", -7), "42|txt|-7"},
      {support::Sprintf("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 3, 3), "   42|42   |-0042|+3| 3"},
      {support::Sprintf("%x|%X|%#x|%o|%#o|%b", 255, 255, 255, 8, 8, 5), "ff|FF|0xff|10|010|101"},
      {support::Sprintf("%x|% x|%X", "hi", "hi", "\xff"), "6869|68 69|FF"},
      {support::Sprintf("%t|%v", true, false), "true|false"},
      {support::Sprintf("%q", "a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\x01\""},
      {support::Sprintf("%q", "caf\xc3\xa9 \xe2\x80\xa8 \xff"), "\"caf\xc3\xa9 \\u2028 \\xff\""},
      {support::Sprintf("%+q", "caf\xc3\xa9"), "\"caf\\u00e9\""},
      {support::Sprintf("%#q|%#q", "plain", "has`tick"), "`plain`|\"has`tick\""},
      {support::Sprintf("%q|%c|%U", 'x', 0x263A, 0x263A), "'x'|\xe2\x98\xba|U+263A"},
      {support::Sprintf("%8s|%-8s|%.2s|%5.1s", "ab", "ab", "abcdef", "xyz"), "      ab|ab      |ab|    x"},
      {support::Sprintf("%6s|", "h\xc3\xa9"), "    h\xc3\xa9|"},  // width counts characters, not bytes
      {support::Sprintf("%v|%v|%v|%v", 1.0, 0.1, 1e6, 123456.5), "1|0.1|1e+06|123456.5"},
      {support::Sprintf("%v|%v", 1e-5, 2.5e21), "1e-05|2.5e+21"},
      {support::Sprintf("%.2f|%8.3f|%-8.1f|%e|%g", 3.14159, 2.0, 1.25, 1234.5678, 0.00001234),
       "3.14|   2.000|1.2     |1.234568e+03|1.234e-05"},
      {support::Sprintf("%v|%f", std::numeric_limits<double>::infinity(), std::nan("")), "+Inf|NaN"},
      {support::Sprintf("%T|%T|%T|%T|%T", 1, "s", 2.0, true, std::vector<std::string>{}),
       "int|string|float64|bool|[]string"},
      {support::Sprintf("%v|%q|%d", std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a", "b"},
                        std::vector<int>{1, 2}),
       "[a b]|[\"a\" \"b\"]|[1 2]"},
      {support::Sprintf("%s|%v", Named{}, std::optional<int>()), "named!|<nil>"},
      {support::Sprintf("%v|%s", nullptr, support::Error()), "<nil>|<nil>"},
      {support::Sprintf("100%%"), "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A mismatch yields text, not a failure: the verb, then the argument's type and value. The
// surrounding output is kept, as in "1 %!d(MISSING)".
TEST(Sprintf, MismatchesAreReportedInline) {
  EXPECT_EQ(support::Sprintf("%d", "abc"), "%!d(string=abc)");
  EXPECT_EQ(support::Sprintf("%s", 5), "%!s(int=5)");
  EXPECT_EQ(support::Sprintf("%t", 1), "%!t(int=1)");
  EXPECT_EQ(support::Sprintf("%d %d", 1), "1 %!d(MISSING)");
  EXPECT_EQ(support::Sprintf("%d", 1, "x", 2), "1%!(EXTRA string=x, int=2)");
  EXPECT_EQ(support::Sprintf("%w", "not an error"), "%!w(string=not an error)");
  EXPECT_EQ(support::Sprintf("tail %"), "tail %!(NOVERB)");
}

TEST(Sprintf, ExtremeIntegers) {
  // The magnitude of this value is one more than the largest long long, so negating it in its own
  // type would overflow.
  EXPECT_EQ(support::Sprintf("%d", std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(support::Sprintf("%d", std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
  // Negative hex is a sign and a magnitude, not the two's complement bits.
  EXPECT_EQ(support::Sprintf("%x", -255), "-ff");
}

}  // namespace
