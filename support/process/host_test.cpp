#include "support/process/host.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(Host, NamesTheMachineAsUnameDoes) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
#if defined(__linux__)
  EXPECT_EQ(support::process::HostOSName(), "linux");
#endif
  // The executable is built for the machine the tests run on.
  const std::map<std::string, std::string> go_names = {
      {"x86_64", "amd64"}, {"aarch64", "arm64"}, {"i686", "386"}, {"armv7l", "arm"}};
  if (auto it = go_names.find(u.machine); it != go_names.end()) {
    EXPECT_EQ(support::process::HostArchName(), it->second);
  }
}

}  // namespace
