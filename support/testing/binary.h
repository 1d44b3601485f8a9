// Runs the built `vantorel` executable as a user would, for the test executables only.
//
// `RunForOutput` runs any command that way: a non-zero exit is a normal result, a child that
// cannot be started or waited for a test failure.
//
// `RunBinary` starts it with the given arguments, in `dir` (empty: ours), with `env` added to
// our environment, waits at most `timeout` (a minute unless given) and hands back what it printed and its exit status;
// a non-zero exit is a normal result here, since that is what the tests look at. A child that
// cannot be started or waited for is a test failure.
//
//   auto out = support::testing::RunBinary({"overlay", "validate"}, {"HOME=" + home});
//   EXPECT_EQ(out.ExitCode, 1);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace support::testing {

// What `c` printed and its exit status, however it exited (a failed run carries its output in
// its error).
inline support::process::Output RunForOutput(const support::process::Command& c) {
  auto out = support::process::Run(c);
  if (out) return *out;
  const support::process::Output* failed = support::As<support::process::Output>(out.error());
  EXPECT_NE(failed, nullptr) << out.error().Message();
  return failed ? *failed : support::process::Output{};
}

inline support::process::Output RunBinary(std::vector<std::string> args, std::vector<std::string> env,
                                          std::string dir = {},
                                          std::chrono::seconds timeout = std::chrono::seconds(60)) {
  support::process::Command c{.Program = Binary().string(), .Args = std::move(args), .Dir = std::move(dir)};
  c.Env = std::move(env);
  c.Timeout = timeout;
  return RunForOutput(c);
}

}  // namespace support::testing
