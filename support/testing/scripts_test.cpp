// The build's report scripts (scripts/test-report), run as `make test` and scripts/check-cache
// run them, against a real compiler cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace {

namespace fs = support::fs;
namespace process = support::process;

class CcacheReport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!process::LookPath("ccache") || !process::LookPath("cc")) GTEST_SKIP() << "ccache or cc is not installed";
    auto dir = fs::OS().MkdirTemp("", "ccache-report-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  // Compiles `source` through ccache with a cache of the test's own; `statsLog` empty: the
  // call records into no stats log, as another build on the machine would.
  void Compile(const std::string& source, const std::string& statsLog) {
    process::Command c{.Program = "ccache", .Args = {"cc", "-c", source, "-o", source + ".o"}, .Dir = dir_};
    // Nothing of the caller's ccache settings: a fresh environment.
    const char* path = std::getenv("PATH");
    c.InheritEnv = false;
    c.Env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "HOME=" + dir_, "CCACHE_DIR=" + dir_ + "/cache"};
    if (!statsLog.empty()) c.Env.push_back("CCACHE_STATSLOG=" + statsLog);
    auto out = process::Run(c);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
  }
  process::Output Report(std::vector<std::string> args) {
    process::Command c{.Program = support::testing::SourcePath("scripts/test-report").string(), .Args = std::move(args)};
    auto out = process::Run(c);
    EXPECT_TRUE(out.has_value()) << out.error().Message();
    return out ? *out : process::Output{};
  }
  std::string dir_;
};

// The counts are this build's calls alone, whatever else compiles meanwhile with the cache.
TEST_F(CcacheReport, CountsOnlyTheCallsOfItsOwnStatsLog) {
  ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/a.c", "int a(void) { return 1; }\n"));
  ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/b.c", "int b(void) { return 2; }\n"));
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/build"));
  const std::string log = dir_ + "/build/ccache-stats.log";
  Compile("b.c", "");   // another build: a miss in the cache's counters
  Compile("a.c", log);  // this build: a miss
  Compile("b.c", "");   // another build: a hit
  Compile("a.c", log);  // this build: a hit
  Compile("a.c", log);  // and another
  EXPECT_EQ(Report({"--ccache-stats", log}).Stdout, "2 1\n");
  EXPECT_EQ(Report({dir_ + "/build"}).Stdout, "ccache: 2 hits, 1 misses\n");
  // No log (no ccache in the build): no line.
  EXPECT_EQ(Report({"--ccache-stats", dir_ + "/none.log"}).Stdout, "");
  EXPECT_EQ(Report({dir_}).Stdout, "");
}

}  // namespace
