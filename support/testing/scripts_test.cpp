// The build's scripts: the report scripts (scripts/test-report), run as `make test` and
// scripts/check-cache run them, against a real compiler cache; scripts/install-deps on a machine
// without Node.js.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// A Debian machine without Node.js: neither node nor npm on the PATH, neither package installed.
// The script installs both like every other package, with apt-get (a stand-in here that records
// what it was asked; every other package counts as installed).
TEST(InstallDeps, InstallsNodeAndNpmOnAMachineWithout) {
  if (::geteuid() != 0) GTEST_SKIP() << "the script installs as root or through sudo";
  auto dir = fs::OS().MkdirTemp("", "install-deps-*");
  ASSERT_TRUE(dir.has_value());
  const std::filesystem::path root = *dir;
  const std::filesystem::path bin = root / "bin";
  std::filesystem::create_directories(bin);
  // Every command of our PATH but node's.
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string folder; std::getline(path, folder, ':');) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name == "node" || name == "nodejs" || name == "npm" || name == "npx" || name == "apt-get" ||
          name == "dpkg-query" || std::filesystem::exists(bin / name)) {
        continue;
      }
      std::filesystem::create_symlink(e.path(), bin / name, ec);
    }
  }
  const std::string log = (root / "apt.log").string();
  ASSERT_FALSE(fs::OS().WriteFile((bin / "apt-get").string(), "#!/bin/sh\necho \"$*\" >>" + log + "\n"));
  ASSERT_FALSE(fs::OS().WriteFile((bin / "dpkg-query").string(),
                                  "#!/bin/sh\nfor p; do :; done\n"
                                  "case $p in nodejs|npm) exit 1 ;; esac\nprintf 'install ok installed'\n"));
  std::filesystem::permissions(bin / "apt-get", std::filesystem::perms::owner_all);
  std::filesystem::permissions(bin / "dpkg-query", std::filesystem::perms::owner_all);

  process::Command c{.Program = (bin / "bash").string(), .Args = {support::testing::SourcePath("scripts/install-deps").string()}};
  c.InheritEnv = false;
  c.Env = {"PATH=" + bin.string(), "HOME=" + root.string()};
  auto out = process::Run(c);
  const process::Output* failed = out ? nullptr : support::As<process::Output>(out.error());
  const process::Output result = out ? *out : (failed ? *failed : process::Output{});
  const auto text = fs::OS().ReadFile(log);
  const std::string asked = text ? *text : std::string();
  EXPECT_NE(asked.find("install -y --no-install-recommends nodejs npm"), std::string::npos)
      << "apt-get was asked:\n" << asked << "\nthe script said:\n" << result.Stderr;
  (void)fs::OS().RemoveAll(root.string());
}

}  // namespace
