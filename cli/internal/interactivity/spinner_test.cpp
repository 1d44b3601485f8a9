#include "cli/internal/interactivity/spinner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ia = cli::interactivity;

namespace {

TEST(Spinner, SevenFramesASeventhOfASecondApart) {
  support::term::Spinner s = ia::InitSpinner();
  EXPECT_EQ(s.Frames, (std::vector<std::string>{"▱▱▱", "▰▱▱", "▰▰▱", "▰▰▰", "▰▰▱", "▰▱▱", "▱▱▱"}));
  EXPECT_EQ(s.Interval, std::chrono::nanoseconds(142857142));
  EXPECT_EQ(s.View(), "▱▱▱");
}

TEST(Spinner, StopReturnsAtOnceWhenTheLoopCouldNotRun) {
  // No terminal here: the loop fails at once (its error goes to standard error).
  auto stop = ia::StartSpinner("working");
  const auto start = std::chrono::steady_clock::now();
  stop();
  stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
