/*
 * Runs the duration and reference-expansion functions through tables of input and expected output.
 * Each accepted duration is parsed, formatted and parsed again, so the normal form is also shown
 * to keep the value. The expansion tests look names up in a local map instead of the process
 * environment, which makes the results independent of the machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "support/text/duration.h"
#include "support/text/expand.h"

namespace {

namespace text = support::text;
using std::chrono::nanoseconds;

TEST(Duration, ParsesAndFormats) {
  struct Case {
    std::string in;
    std::int64_t ns;
    std::string out;
  };
  // The last column is the normal form, not the input: seconds are written even when zero, so
  // "1.5h" gives "1h30m0s", and below one second the unit drops, so ".5s" gives "500ms".
  const Case cases[] = {
      {"0", 0, "0s"},
      {"30s", 30'000'000'000, "30s"},
      {"1m30s", 90'000'000'000, "1m30s"},
      {"1.5h", 5'400'000'000'000, "1h30m0s"},
      {"-2m", -120'000'000'000, "-2m0s"},
      {"+5ms", 5'000'000, "5ms"},
      {"1.5ms", 1'500'000, "1.5ms"},
      {"250ns", 250, "250ns"},
      {"3us", 3'000, "3\xC2\xB5s"},
      {"2h45m0.5s", 9'900'500'000'000, "2h45m0.5s"},
      {".5s", 500'000'000, "500ms"},
      {"1h1s", 3'601'000'000'000, "1h0m1s"},
  };
  for (const auto& c : cases) {
    auto d = text::ParseDuration(c.in);
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().Message();
    EXPECT_EQ(d->count(), c.ns) << c.in;
    EXPECT_EQ(text::FormatDuration(*d), c.out) << c.in;
    EXPECT_EQ(text::ParseDuration(c.out)->count(), c.ns) << c.out;  // reads back
  }
}

TEST(Duration, RejectsBadTexts) {
  // In "1.s." the leading "1.s" is a valid second, and the lone dot after it fails.
  const std::pair<std::string, std::string> cases[] = {
      {"", "time: invalid duration \"\""},
      {"abc", "time: invalid duration \"abc\""},
      {"10", "time: missing unit in duration \"10\""},
      {"5d", "time: unknown unit \"d\" in duration \"5d\""},
      {"1.s.", "time: invalid duration \"1.s.\""},
      {"-", "time: invalid duration \"-\""},
      {"99999999999h", "time: invalid duration \"99999999999h\""},
  };
  for (const auto& [in, msg] : cases) {
    auto d = text::ParseDuration(in);
    ASSERT_FALSE(d.has_value()) << in;
    EXPECT_EQ(d.error().Message(), msg);
  }
}

TEST(Expand, ReplacesBothFormsAndKeepsStrayDollars) {
  // `std::less<>` lets `find` take a `string_view` without building a string.
  const std::map<std::string, std::string, std::less<>> env = {{"HOST", "api.example.com"}, {"K", "k1"}, {"EMPTY", ""}};
  auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  // In "$$K" the first "$" starts no reference and is kept, then "$K" is replaced. An unset and an
  // empty variable both leave nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"https://${HOST}/v1?key=$K", "https://api.example.com/v1?key=k1"},
      {"$HOSTx", ""},  // the name runs to the last name character
      {"${HOST}x", "api.example.comx"},
      {"$", "$"},
      {"a$-b", "a$-b"},
      {"$$K", "$k1"},
      {"$UNSET|${EMPTY}|", "||"},
      {"no references", "no references"},
  };
  for (const auto& [in, out] : cases) {
    auto got = text::Expand(in, lookup);
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ(*got, out) << in;
  }
  for (std::string bad : {"${HOST", "${}", "${a-b}"}) EXPECT_FALSE(text::Expand(bad, lookup).has_value()) << bad;
  EXPECT_EQ(text::Expand("${HOST", lookup).error().Message(), "unterminated reference \"${HOST\"");
  EXPECT_EQ(text::ReferencedNames("$A and ${B_2} and $"), (std::vector<std::string>{"A", "B_2"}));
}

}  // namespace
