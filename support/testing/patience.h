// Time limits of tests that grow with the machine's load, for the test executables only.
//
//   EXPECT_LT(took, support::testing::Scaled(250ms));        // a bound on how long something takes
//   ASSERT_TRUE(support::testing::WaitUntil([&] { return seen == 2; }, 5s));   // a condition awaited
//
// A test that waits for another thread, process or server never sleeps a fixed time and hopes:
// it waits for the condition it needs, up to a deadline. Deadlines and upper bounds on durations
// are scaled by TimeScale(): the factor in VANTOREL_TEST_TIME_SCALE when it is set (a number of
// at least 1), otherwise the machine's load per core (the one-minute load average over the
// number of cores), at least 1 and at most 8. A suite that runs beside a parallel build thus
// waits longer instead of failing, and on a quiet machine keeps its tight bounds.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace support::testing {

inline double TimeScale() {
  if (const char* set = std::getenv("VANTOREL_TEST_TIME_SCALE")) {
    char* end = nullptr;
    const double v = std::strtod(set, &end);
    if (end != set && v >= 1) return v;
  }
  double load = 0;
  std::ifstream in("/proc/loadavg");
  if (!(in >> load)) return 1;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  const double perCore = cores > 0 ? load / static_cast<double>(cores) : load;
  return std::clamp(perCore, 1.0, 8.0);
}

// `d` times TimeScale().
template <class Rep, class Period>
std::chrono::steady_clock::duration Scaled(std::chrono::duration<Rep, Period> d) {
  const auto base = std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(base * TimeScale());
}

// Waits until `cond()` holds, checking every few milliseconds, for at most Scaled(limit).
// Returns whether it holds.
template <class Cond, class Rep, class Period>
bool WaitUntil(Cond&& cond, std::chrono::duration<Rep, Period> limit) {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(limit);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return static_cast<bool>(cond());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace support::testing
