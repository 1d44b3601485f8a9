#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "support/js/js.h"

namespace support::js {
namespace {

using namespace std::chrono_literals;

std::string Text(const Error& e) { return e ? e.Message() : "<nil>"; }

TEST(RuntimeTest, RunsScriptsAndGivesTheLastValue) {
  Runtime rt;
  auto v = rt.Run(Background(), "a.js", "var x = 20; x + 22");
  ASSERT_TRUE(v) << Text(v.error());
  EXPECT_EQ(*v, HostValue(42));
  auto s = rt.Run(Background(), "b.js", "'h\\u00e9llo ' + x");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->AsString(), "héllo 20");
  // Globals stay for later runs; strict mode by default.
  auto strict = rt.Run(Background(), "c.js", "undeclared = 1");
  ASSERT_FALSE(strict);
  EXPECT_NE(Text(strict.error()).find("undeclared"), std::string::npos) << Text(strict.error());
  auto sloppy = rt.Run(Background(), "c.js", "undeclared = 1", RunOptions{.strict = false});
  EXPECT_TRUE(sloppy) << Text(sloppy.error());
}

}  // namespace
}  // namespace support::js
