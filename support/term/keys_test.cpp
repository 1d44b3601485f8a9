#include "support/term/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term = support::term;

namespace {

std::vector<std::string> All(std::string_view bytes, bool atEnd = true) {
  term::KeyDecoder d;
  d.Feed(bytes);
  std::vector<std::string> out;
  while (auto k = d.Next(atEnd)) out.push_back(k->Name);
  return out;
}

TEST(Keys, NamesOfWhatTerminalsSend) {
  struct Case {
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"\r", {"enter"}},
      {"\n", {"enter"}},
      {"\t", {"tab"}},
      {"\x1b[Z", {"shift+tab"}},
      {"\x03", {"ctrl+c"}},
      {"\x7f", {"backspace"}},
      {" ", {" "}},
      {"ab", {"a", "b"}},
      {"é日", {"é", "日"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"\x1bOA\x1bOB", {"up", "down"}},  // application cursor mode
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {"home", "end", "home", "end"}},
      {"\x1b[3~\x1b[5~\x1b[6~", {"delete", "pgup", "pgdown"}},
      {"\x1b[1;5C", {"ctrl+right"}},
      {"\x1b", {"esc"}},
      {"\x1b\x1b", {"esc", "esc"}},
      {"\x1b" "a", {"alt+a"}},
      {"\x1b[?1;2c", {"unknown"}},  // a device answer, which the loop drops
      {"\xff", {"\xef\xbf\xbd"}},  // a byte that starts nothing
  };
  for (const auto& c : cases) EXPECT_EQ(All(c.bytes), c.want) << c.bytes;
}

TEST(Keys, LoneEscapeWaitsForTheRest) {
  // Without the short wait over, an escape byte may begin a sequence.
  term::KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_FALSE(d.Next(false).has_value());
  d.Feed("[A");
  auto k = d.Next(false);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->Name, "up");
  // A split UTF-8 character waits as well.
  d.Feed("\xc3");
  EXPECT_FALSE(d.Next(false).has_value());
  d.Feed("\xa9");
  k = d.Next(false);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->Name, "é");
  EXPECT_TRUE(k->Printable);
  // An unfinished sequence at the end decodes as what it is.
  EXPECT_EQ(All("\x1b[", true), (std::vector<std::string>{"alt+[", }));
}

}  // namespace
