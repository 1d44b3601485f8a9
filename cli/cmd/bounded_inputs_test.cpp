// Every command that reads a document, through the built executable as a new user meets it: a
// fresh home, no terminal, no API key where the command needs no login. A device, a FIFO, a
// sparse file past the document limit and standard input past it each end the command within
// 5 s with exit 1 and one line that says why, the process growing by less than 100 MB. The workflow
// runner holds its inputs and overlays to the same reader, and its URLs to public addresses
// unless the user allows others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/auth/fakes_for_test.h"
#include "support/fs/regular_file.h"
#include "support/http/http.h"
#include "support/testing/testdata.h"
#include "support/testing/patience.h"

extern char** environ;

namespace bounded_inputs_test {
namespace {

namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;

constexpr auto kWithin = std::chrono::seconds(5);
// A pipe is read up to the limit before it is refused: half a gigabyte through a sanitizer build
// on a busy two-core machine takes several seconds. A reader that never stops is killed at the
// child's limit (30 s) and fails on its exit code; this bound only says it stopped well before.
constexpr auto kPipeWithin = std::chrono::seconds(20);
// What a command may add to the resident set of the executable as it starts: a sanitizer build
// maps and relocates several hundred megabytes before main, a release build two.
constexpr long kMaxGrowthKiB = 100 * 1024;
const std::string kTooLarge = "file is larger than " + std::to_string(support::fs::kMaxDocumentBytes) + " bytes";

struct Ran {
  int ExitCode = -1;
  int Signal = 0;
  std::chrono::milliseconds Took{0};
  long PeakKiB = 0;    // the child's largest resident set
  std::string Output;  // standard output, then standard error
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Past this resident set a child is stopped: what the table looks for is far below it.
constexpr long kStopAtKiB = 2L * 1024 * 1024;

// The resident set of a running process, 0 when it cannot be read.
long ResidentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the executable in `dir` with standard input from `input` (a file, or /dev/null), no
// terminal on any stream, our environment less any API key and with `env` added; ends it
// after `limit`.
Ran RunChild(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env,
             const std::string& input = "/dev/null", std::chrono::seconds limit = std::chrono::seconds(30)) {
  Ran ran;
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";
  std::vector<std::string> argv{support::testing::Binary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envv;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    bool replaced = name == "VANTOREL_API_KEY";
    for (const std::string& mine : env) replaced = replaced || mine.substr(0, mine.find('=')) == name;
    if (!replaced) envv.push_back(kv);
  }
  envv.insert(envv.end(), env.begin(), env.end());
  std::vector<char*> a, e;
  for (std::string& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (std::string& s : envv) e.push_back(s.data());
  e.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // no controlling terminal
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int rc = ::posix_spawn(&pid, a[0], &actions, &attr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
  if (rc != 0) return ran;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    // A child that reads without bound is stopped long before the machine runs short.
    if (std::chrono::steady_clock::now() - start > limit || ResidentKiB(pid) > kStopAtKiB) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ran.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ran.PeakKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) ran.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ran.Signal = WTERMSIG(status);
  ran.Output = ReadFile(out) + ReadFile(err);
  return ran;
}

// The resident set of the executable that only prints its version.
long StartKiB() {
  static const long start = [] {
    const std::string dir = ::testing::TempDir();
    return RunChild({"--version"}, dir, {"HOME=" + dir}).PeakKiB;
  }();
  return start;
}

// How much more than that a run held at its peak.
long GrowthKiB(const Ran& ran) { return ran.PeakKiB - StartKiB(); }

// The different lines a failed command printed, less the announcement some print first
// ("Linting OpenAPI document..."): one, when the failure is told in one line (a command whose
// handler logs its error before the root prints it shows the same line twice).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line == "Linting OpenAPI document..." || line == "Validating Arazzo document...") continue;
    if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
  }
  return out;
}

class BoundedInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    char tmpl[] = "/tmp/bounded-inputs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    stdfs::create_directories(dir_ + "/home");
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.yaml").c_str(), 0600), 0);
    // Past the limit by a little, holding no blocks: nothing of it may be read.
    const int fd = ::open((dir_ + "/sparse.yaml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, support::fs::kMaxDocumentBytes + (std::int64_t{64} << 20)), 0);
    ::close(fd);
    Write("good.yaml",
          "openapi: 3.0.3\ninfo:\n  title: Good\n  version: 1.0.0\npaths:\n  /a:\n    get:\n      operationId: a\n"
          "      responses:\n        \"200\":\n          description: ok\n");
    Write("good.overlay.yaml",
          "overlay: 1.0.0\ninfo:\n  title: t\n  version: 0.0.1\nactions:\n"
          "  - target: $.info\n    update:\n      title: Other\n");
  }
  void TearDown() override {
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel) << text;
  }
  std::vector<std::string> Env() const {
    return {
        "HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "CI=",        "NO_COLOR=1", "VANTOREL_ENVIRONMENT=", "http_proxy=",
        "https_proxy=",           "HTTPS_PROXY=",    "all_proxy=", "ALL_PROXY="};
  }
  std::string dir_;
};

// Each command with each hostile input in place of its document: exit 1 within 5 s, less than
// 100 MB grown, and one line naming the file and what is wrong with it.
TEST_F(BoundedInputs, EveryDocumentCommandRefusesDevicesFIFOsAndHugeFiles) {
  const std::string D = "\x01";  // stands for the document in the argument lists
  const std::vector<std::vector<std::string>> commands = {
      {"lint", "openapi", "--non-interactive", "-s", D},
      {"openapi", "lint", "--non-interactive", "-s", D},
      {"lint", "arazzo", "-f", D},
      {"openapi", "snip", "-s", D, "--operationId", "a"},
      {"openapi", "transform", "remove-unused", "-s", D},
      {"openapi", "transform", "filter-operations", "-s", D, "--operations", "a"},
      {"openapi", "transform", "cleanup", "-s", D},
      {"openapi", "transform", "format", "-s", D},
      {"openapi", "transform", "convert-swagger", "-s", D},
      {"openapi", "transform", "normalize", "-s", D},
      {"overlay", "validate", "-o", D},
      {"overlay", "apply", "-s", D, "-o", "good.overlay.yaml"},
      {"overlay", "apply", "-s", "good.yaml", "-o", D},
      {"overlay", "compare", "-b", D, "-a", "good.yaml", "--out", "changes.yaml"},
      {"overlay", "compare", "-b", "good.yaml", "-a", D, "--out", "changes.yaml"},
      {"merge", "-s", D, "-s", "good.yaml", "-o", "merged.yaml"},
      {"merge", "-s", "good.yaml", "-s", D, "-o", "merged.yaml"},
      {"default-code-samples", "-s", D, "-l", "shell", "-o", "samples.yaml"},
      {"generate", "usage", "-s", D, "-l", "typescript", "-o", "usage.md"},
      {"openapi", "diff", "--old", D, "--new", "good.yaml"},
      {"openapi", "diff", "--old", "good.yaml", "--new", D},
      {"diff", "files", "--old", D, "--new", "good.yaml"},
      {"diff", "files", "--old", "good.yaml", "--new", D},
  };
  const struct {
    std::string path;
    std::string why;
  } inputs[] = {
      {"/dev/zero", "/dev/zero: not a regular file"},
      {"fifo.yaml", "fifo.yaml: not a regular file"},
      {"sparse.yaml", "sparse.yaml: " + kTooLarge},
  };
  for (const auto& command : commands) {
    for (const auto& in : inputs) {
      std::vector<std::string> args = command;
      std::string shown;
      for (std::string& a : args) {
        if (a == D) a = in.path;
        shown += " " + a;
      }
      SCOPED_TRACE("vantorel" + shown);
      const Ran ran = RunChild(args, dir_, Env());
      EXPECT_EQ(ran.ExitCode, 1) << ran.Output;
      EXPECT_LT(ran.Took, support::testing::Scaled(kWithin));
      EXPECT_LT(GrowthKiB(ran), kMaxGrowthKiB);
      const std::vector<std::string> lines = Lines(ran.Output);
      EXPECT_EQ(lines.size(), 1u) << ran.Output.substr(0, 2000);
      if (!lines.empty()) {
        EXPECT_NE(lines.back().find(in.why), std::string::npos) << lines.back();
      }
    }
  }
}

// Standard input past the limit: a large file given as input is refused before it is read, a
// pipe once the limit has gone by, and neither grows the process past what the limit holds.
TEST_F(BoundedInputs, StandardInputIsReadUpToTheDocumentLimit) {
  const std::vector<std::vector<std::string>> commands = {
      {"overlay", "apply", "-s", "-", "-o", "good.overlay.yaml"},
      {"overlay", "apply", "-s", "good.yaml", "-o", "-"},
      {"overlay", "validate", "-o", "-"},
  };
  const std::string want = "read standard input: " + kTooLarge;
  for (const auto& args : commands) {
    SCOPED_TRACE(args[1] + " " + args[args.size() - 1]);
    const Ran ran = RunChild(args, dir_, Env(), dir_ + "/sparse.yaml");
    EXPECT_EQ(ran.ExitCode, 1) << ran.Output;
    EXPECT_LT(ran.Took, support::testing::Scaled(kWithin));
    EXPECT_LT(GrowthKiB(ran), kMaxGrowthKiB);
    const std::vector<std::string> lines = Lines(ran.Output);
    ASSERT_EQ(lines.size(), 1u) << ran.Output;
    EXPECT_NE(lines[0].find(want), std::string::npos) << lines[0];
  }

  // A pipe that never ends (/dev/zero behind a FIFO): the command stops at the limit.
  const std::string pipe = dir_ + "/zeros.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string block(1 << 16, '\0');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  });
  const Ran ran = RunChild({"overlay", "validate", "-o", "-"}, dir_, Env(), pipe);
  // The child's end may not have opened when the run ended early: let the writer go.
  if (const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  writer.join();
  EXPECT_EQ(ran.ExitCode, 1) << ran.Output;
  EXPECT_LT(ran.Took, support::testing::Scaled(kPipeWithin));
  EXPECT_LT(GrowthKiB(ran) * 1024, 2 * support::fs::kMaxDocumentBytes) << "grew by " << GrowthKiB(ran) << " KiB";
  EXPECT_NE(ran.Output.find(want), std::string::npos) << ran.Output;
  std::cout << "a never-ending pipe on standard input: " << ran.Took.count() << " ms, " << GrowthKiB(ran) / 1024
            << " MiB above the start\n";
}

// The workflow runner: inputs and overlays read as documents are, and URLs held to public
// addresses (a workflow changed in a pull request must not reach the cloud's metadata service
// or a port on the runner itself) unless the user allows private ones.
TEST_F(BoundedInputs, WorkflowInputsAndOverlaysAreBoundedAndPublic) {
  constexpr int kPlatformPort = 35291;
  pfake::FakePlatform platform(kPlatformPort);
  if (!platform.Started()) GTEST_SKIP() << "port " << kPlatformPort << " is taken on 127.0.0.1";
  platform.AddKey("key", "ws-1", "acme", "payments");
  const std::string good = ReadFile(dir_ + "/good.yaml");
  auto served =
      support::http::Server::Start([&](const support::http::ServerRequest&, support::http::ServerResponse& res) {
        res.Body = good;
        res.Header.Set("Content-Type", "application/yaml");
      });
  ASSERT_TRUE(served);
  const std::string local = (*served)->URL() + "/openapi.yaml";
  auto source = [](const std::string& name, const std::string& input, const std::string& overlay = "") {
    std::string s = "  " + name + ":\n    inputs:\n      - location: " + input + "\n";
    if (!overlay.empty()) s += "    overlays:\n      - location: " + overlay + "\n";
    return s + "    output: " + name + ".out.yaml\n";
  };
  Write("project/.vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n" + source("zero", "/dev/zero") + source("fifo", dir_ + "/fifo.yaml") +
            source("sparse", dir_ + "/sparse.yaml") + "  merged:\n    inputs:\n      - location: " + dir_ +
            "/good.yaml\n      - location: " + dir_ + "/fifo.yaml\n    output: merged.out.yaml\n" +
            source("fifoOverlay", dir_ + "/good.yaml", dir_ + "/fifo.yaml") +
            source("sparseOverlay", dir_ + "/good.yaml", dir_ + "/sparse.yaml") +
            source("metadata", "http://169.254.169.254/latest/meta-data/openapi.yaml") + source("loopback", local) +
            source("loopbackOverlay", dir_ + "/good.yaml", (*served)->URL() + "/o.yaml") + "targets: {}\n");
  std::vector<std::string> env = Env();
  env.insert(env.end(), {"VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
                         "CLI_RUNTIME=", "no_proxy=127.0.0.1,localhost", "VANTOREL_VERSION_REPORT_LOCATION=",
                         "GITHUB_STEP_SUMMARY=", "VANTOREL_PARALLEL_CHILD=", "VANTOREL_ALLOW_PRIVATE_ADDRESSES="});
  const std::string host = (*served)->URL().substr((*served)->URL().find("//") + 2);
  const struct {
    std::string source;
    std::string why;
  } cases[] = {
      {"zero", "/dev/zero: not a regular file"},
      {"fifo", "fifo.yaml: not a regular file"},
      {"sparse", "sparse.yaml: " + kTooLarge},
      {"merged", "fifo.yaml: not a regular file"},
      {"fifoOverlay", "fifo.yaml: not a regular file"},
      {"sparseOverlay", "sparse.yaml: " + kTooLarge},
      {"metadata",
       "refusing to fetch from 169.254.169.254 (169.254.169.254): the address is loopback, link-local or private"},
      {"loopback", "(127.0.0.1): the address is loopback, link-local or private"},
      {"loopbackOverlay", "(127.0.0.1): the address is loopback, link-local or private"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("vantorel run --source " + c.source);
    const Ran ran = RunChild({"run", "--pinned", "--source", c.source, "--output", "console"}, dir_ + "/project", env);
    EXPECT_EQ(ran.ExitCode, 1) << ran.Output;
    EXPECT_LT(ran.Took, support::testing::Scaled(kWithin));
    EXPECT_LT(GrowthKiB(ran), kMaxGrowthKiB);
    EXPECT_NE(ran.Output.find(c.why), std::string::npos) << ran.Output;
  }

  // Allowed by the user, the document served on this machine is the source.
  env.back() = "VANTOREL_ALLOW_PRIVATE_ADDRESSES=1";
  const Ran allowed =
      RunChild({"run", "--pinned", "--source", "loopback", "--output", "console"}, dir_ + "/project", env);
  EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
  EXPECT_NE(ReadFile(dir_ + "/project/loopback.out.yaml").find("title: Good"), std::string::npos) << allowed.Output;
}

}  // namespace
}  // namespace bounded_inputs_test
