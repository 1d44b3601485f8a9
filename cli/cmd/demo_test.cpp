// `make demo`'s script, scripts/demo, against the built executable: every step runs and the
// script ends with exit code 0. The compile step would install npm packages from the registry,
// so it runs without npm on the PATH (the script then generates without compiling), and it
// takes the local platform port in a network of its own where it can, else in turns with the
// other tests that serve it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/port_lock.h"
#include "support/testing/testdata.h"

namespace demo_test {
namespace {

namespace stdfs = std::filesystem;

// A folder of links to every program of the usual folders but npm.
std::string PathWithoutNpm(const stdfs::path& dir) {
  stdfs::create_directories(dir);
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name == "npm" || name == "npx" || stdfs::exists(stdfs::symlink_status(dir / name))) continue;
      stdfs::create_symlink(entry.path(), dir / name, ec);
    }
  }
  return dir.string();
}

TEST(Demo, EveryStepRunsAndTheScriptExitsZero) {
  const stdfs::path binary = support::testing::Binary();
  if (binary.empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  const stdfs::path work = stdfs::path(::testing::TempDir()) / "demo";
  stdfs::remove_all(work);
  stdfs::create_directories(work / "home");
  const std::string demo = support::testing::SourcePath("scripts/demo").string();
  support::testing::PortLock turn(35291);
  support::process::Command c{.Program = demo, .Args = {binary.string()}, .Dir = work.string()};
  // In a network of its own (where the system lets us make one) the platform's port is always
  // free, so that the SDK step runs whatever else listens on it here.
  const bool ownNetwork = support::process::Run({.Program = "unshare", .Args = {"--net", "true"}}).has_value();
  if (ownNetwork) {
    c.Program = "unshare";
    c.Args = {"--net", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", demo, binary.string()};
  }
  c.Env = {"PATH=" + PathWithoutNpm(work / "bin"),
           "HOME=" + (work / "home").string(),
           "NO_COLOR=1",
           "GITHUB_ACTIONS=",
           "CI=",
           "VANTOREL_API_KEY=",
           "http_proxy=",
           "https_proxy=",
           "HTTPS_PROXY=",
           "all_proxy=",
           "ALL_PROXY=",
           "no_proxy=127.0.0.1,localhost",
           "VANTOREL_ENVIRONMENT=",
           "VANTOREL_PARALLEL_CHILD=",
           "GITHUB_STEP_SUMMARY="};
  c.Timeout = std::chrono::minutes(10);
  const support::process::Output out = support::testing::RunForOutput(c);
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_EQ(out.ExitCode, 0) << all.substr(all.size() > 6000 ? all.size() - 6000 : 0);
  EXPECT_EQ(out.Signal, 0);
  for (const char* step : {"$ vantorel lint openapi", "$ vantorel overlay apply", "$ vantorel merge",
                           "$ vantorel openapi transform remove-unused", "Components it keeps:"}) {
    EXPECT_NE(all.find(step), std::string::npos) << step;
  }
  // The SDK step ran unless another program held the platform's port.
  if (ownNetwork || all.find("Skipping the SDK step") == std::string::npos) {
    EXPECT_NE(all.find("npm is not installed"), std::string::npos);
    EXPECT_NE(all.find("Its first method:"), std::string::npos)
        << all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
  }
}

}  // namespace
}  // namespace demo_test
