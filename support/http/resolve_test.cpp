// A client's time-out bounds the lookup of the host's name too: a name server that never
// answers (a firewalled network) holds a request for its time-out, not for as long as the
// system resolver keeps asking. The request runs in this executable started again inside a
// network of its own whose packets go nowhere and whose name server is such a silent address
// (`unshare`, `ip` and `mount`: it needs the rights to make namespaces, else it skips).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/binary.h"

namespace {

namespace http = support::http;
namespace process = support::process;
using namespace std::chrono_literals;

// Run only inside the silent network (below).
TEST(HTTPNameLookup, DISABLED_InASilentNetwork) {
  http::Client client({.Timeout = 1s});
  const auto started = std::chrono::steady_clock::now();
  auto res = client.Get("http://never-answered.invalid/");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(res) << "the name was found";
  EXPECT_TRUE(support::Is(res.error(), http::ErrTimeout)) << res.error().Message();
  EXPECT_LT(took, 4s) << res.error().Message();
}

TEST(HTTPNameLookup, TheTimeOutBoundsALookupThatIsNeverAnswered) {
  for (const char* tool : {"unshare", "ip", "mount"}) {
    if (!process::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  auto dir = support::fs::OS().MkdirTemp("", "silent-network-*");
  ASSERT_TRUE(dir);
  const std::string resolv = *dir + "/resolv.conf";
  ASSERT_FALSE(support::fs::OS().WriteFile(resolv, "nameserver 10.231.0.53\noptions timeout:5 attempts:2\n"));
  // Loopback carries every packet, none of which has a taker: the name server's address is
  // silent rather than refused.
  const std::string script =
      "ip link set lo up && ip route add default dev lo && mount --bind \"$1\" /etc/resolv.conf || exit 77\n"
      "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=HTTPNameLookup.DISABLED_InASilentNetwork\n";
  process::Command c{.Program = "unshare",
                     .Args = {"--net", "--mount", "sh", "-c", script, "sh", resolv, std::string(self, n)}};
  c.Env = {"GTEST_OUTPUT=", "VANTOREL_TEST_SHARDS=", "VANTOREL_TEST_SHARD=", "http_proxy=", "HTTP_PROXY=",
           "all_proxy=", "ALL_PROXY="};
  c.Timeout = 120s;
  const process::Output out = support::testing::RunForOutput(c);
  (void)support::fs::OS().RemoveAll(*dir);
  if (out.ExitCode == 77 || (out.ExitCode != 0 && out.Stderr.find("unshare") != std::string::npos)) {
    GTEST_SKIP() << "no network namespace can be made here: " << out.Stderr;
  }
  EXPECT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_THAT(out.Stdout, ::testing::HasSubstr("[  PASSED  ] 1 test.")) << out.Stdout;
}

}  // namespace
