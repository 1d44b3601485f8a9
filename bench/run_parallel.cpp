// `vantorel run --parallel` against the same targets run one after another.
//
// A project of four TypeScript targets over the petstore example (each with an output folder
// of its own) is generated with `vantorel run --parallel --skip-compile --skip-testing`, and
// with the four single-target runs `vantorel run --target tN --skip-compile --skip-testing` one
// after the other. The two sides alternate, round by round, so that a busy moment of a shared
// machine slows both; the best wall time of each side is kept. A fake platform service on
// 127.0.0.1:35291 answers the login (run the benchmark under the machine's port lock).
//
// Prints each round, then "ratio run-parallel/serial: X" (best parallel / best serial).
// BENCH_ROUNDS sets the number of rounds (default 3).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/auth/fakes_for_test.h"
#include "support/process/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPort = 35291;
constexpr int kTargets = 4;

std::string SelfPath() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return buf;
}

fs::path Petstore() {
  if (const char* shared = std::getenv("VANTOREL_SHARED_TESTDATA"); shared && *shared) {
    return fs::path(shared) / "oas-examples/3.0/yaml/petstore.yaml";
  }
  return fs::path(VANTOREL_BENCH_SOURCE_DIR) / "testdata/oas-examples/3.0/yaml/petstore.yaml";
}

struct Project {
  std::string cli;
  fs::path dir;
  std::vector<std::string> env;

  // One run of the CLI in the project; false (with its output) when it failed.
  bool Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "run");
    for (const char* a : {"--skip-compile", "--skip-testing", "--pinned"}) args.emplace_back(a);
    support::process::Command c{.Program = cli, .Args = std::move(args), .Dir = (dir / "project").string()};
    c.Env = env;
    c.Timeout = 600s;
    auto out = support::process::Run(c);
    if (out) return true;
    const auto* failed = support::As<support::process::Output>(out.error());
    std::fprintf(stderr, "run failed: %s\n%s%s\n", out.error().Message().c_str(), failed ? failed->Stdout.c_str() : "",
                 failed ? failed->Stderr.c_str() : "");
    return false;
  }
};

template <class F>
double Seconds(F&& f, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = f() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const fs::path petstore = Petstore();
  if (!fs::exists(petstore)) {
    std::printf("run-parallel: %s is missing; not measured\n", petstore.string().c_str());
    return 1;
  }
  Project p;
  p.cli = (fs::path(SelfPath()).parent_path().parent_path() / "vantorel").string();
  if (access(p.cli.c_str(), X_OK) != 0) {
    std::printf("run-parallel: no vantorel beside the benchmarks; not measured\n");
    return 1;
  }
  core::auth::testfakes::FakePlatform platform(kPort);
  if (!platform.Started()) {
    std::printf("run-parallel: port %d is taken on 127.0.0.1; not measured\n", kPort);
    return 1;
  }
  platform.AddKey("key", "ws-1", "acme", "payments");

  p.dir = fs::temp_directory_path() / ("vantorel-run-parallel-" + std::to_string(getpid()));
  fs::create_directories(p.dir / "home/.vantorel");
  fs::create_directories(p.dir / "project/.vantorel");
  fs::copy_file(petstore, p.dir / "project/petstore.yaml");
  std::string workflow = "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: petstore.yaml\ntargets:\n";
  for (int i = 1; i <= kTargets; ++i) {
    const std::string n = std::to_string(i);
    workflow += "  t" + n + ":\n    target: typescript\n    source: pets\n    output: sdk-" + n + "\n";
  }
  std::ofstream(p.dir / "project/.vantorel/workflow.yaml") << workflow;
  p.env = {"HOME=" + (p.dir / "home").string(),
           "VANTOREL_API_KEY=key",
           "VANTOREL_SERVER_URL=http://localhost:" + std::to_string(kPort),
           "GITHUB_ACTIONS=",
           "CI=",
           "NO_COLOR=1",
           "http_proxy=",
           "https_proxy=",
           "HTTPS_PROXY=",
           "all_proxy=",
           "ALL_PROXY=",
           "no_proxy=127.0.0.1,localhost",
           "GITHUB_STEP_SUMMARY=",
           "VANTOREL_PARALLEL_CHILD=",
           "VANTOREL_PARALLEL_TARGETS="};

  int rounds = 3;
  if (const char* r = std::getenv("BENCH_ROUNDS"); r && std::atoi(r) > 0) rounds = std::atoi(r);
  bool ok = true;
  // A first run writes the output folders and the lock files, so that every measured run is
  // a regeneration.
  (void)Seconds([&] { return p.Run({"--parallel"}); }, ok);
  double bestParallel = 1e9, bestSerial = 1e9;
  for (int round = 0; round < rounds && ok; ++round) {
    const double parallel = Seconds([&] { return p.Run({"--parallel"}); }, ok);
    const double serial = Seconds(
        [&] {
          for (int i = 1; i <= kTargets; ++i) {
            if (!p.Run({"--target", "t" + std::to_string(i)})) return false;
          }
          return true;
        },
        ok);
    std::printf("round %d: parallel %.2fs, serial %.2fs\n", round + 1, parallel, serial);
    bestParallel = std::min(bestParallel, parallel);
    bestSerial = std::min(bestSerial, serial);
  }
  std::error_code ec;
  fs::remove_all(p.dir, ec);
  if (!ok) {
    std::printf("ratio run-parallel/serial: not measured (a run failed)\n");
    return 1;
  }
  std::printf("best: parallel %.2fs, serial %.2fs (%d targets)\n", bestParallel, bestSerial, kTargets);
  std::printf("ratio run-parallel/serial: %.2f\n", bestParallel / bestSerial);
  return 0;
}
