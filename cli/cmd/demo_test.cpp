// `make demo`'s script, scripts/demo, against the built executable: every step runs and the
// script ends with exit code 0. The compile step would install npm packages from the registry,
// so it runs without npm on the PATH (the script then generates without compiling), and it
// takes the local platform port in a network of its own where it can, else in turns with the
// other tests that serve it.
//
// A pipeline whose reader stops early (`… | head`) ends its writer with SIGPIPE, which the
// script's pipefail turns into a failed run after a successful show. Whether the writer meets the
// closed pipe depends on timing, so the test makes it certain: on the script's PATH, `head`
// reading a pipe closes it at once, and `awk` writes what it prints only after a pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// `head` and `awk` in `dir` that make a reader stopping early certain to be seen by the writer.
void WriteEarlyStoppingPipes(const stdfs::path& dir) {
  stdfs::create_directories(dir);
  const std::pair<const char*, const char*> shims[] = {
      // With a file to read it is the real head; reading standard input it stops at once.
      {"head", "#!/bin/sh\n"
               "for a in \"$@\"; do case \"$a\" in -*|[0-9]*) ;; *) [ -e \"$a\" ] && exec /usr/bin/head \"$@\" ;; esac; done\n"
               "exec 0<&-\n"
               "sleep 2\n"},
      // Into a pipe, the real awk's output comes after a pause, when such a reader has gone.
      {"awk", "#!/bin/bash\n"
              "[ -p /dev/stdout ] || exec /usr/bin/awk \"$@\"\n"
              "out=$(/usr/bin/awk \"$@\"; s=$?; echo .; exit $s); status=$?\n"
              "sleep 0.5\n"
              "printf '%s' \"${out%.}\" || exit 141\n"
              "exit $status\n"},
  };
  for (const auto& [name, text] : shims) {
    std::ofstream(dir / name) << text;
    stdfs::permissions(dir / name, stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                       stdfs::perms::others_read | stdfs::perms::others_exec);
  }
}

TEST(Demo, EveryStepRunsAndTheScriptExitsZero) {
  const stdfs::path binary = support::testing::Binary();
  if (binary.empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  const stdfs::path work = stdfs::path(::testing::TempDir()) / "demo";
  stdfs::remove_all(work);
  stdfs::create_directories(work / "home");
  const std::string demo = support::testing::SourcePath("scripts/demo").string();
  WriteEarlyStoppingPipes(work / "bin");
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
