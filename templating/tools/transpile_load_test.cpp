// The build's transpile step (`vantorel_transpile_table --commonjs --tree …`, as cmake/transpile.cmake
// runs it) run again and again, several at once, as a loaded build runs it: every run ends
// cleanly. The step transpiles on two threads, so its service starts a second compiler runtime
// while the first works, and a short run ends while that runtime is still being made: the
// engine's exit must cope (support/js/exit_test.cpp checks that case on the engine alone).
//
// `make test` runs the step eight times; VANTOREL_TRANSPILE_RUNS=200 runs the long check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace fsys = std::filesystem;
namespace process = support::process;

namespace {

int Runs() {
  const char* v = std::getenv("VANTOREL_TRANSPILE_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 8;
}

TEST(TranspileStep, RunsCleanlyAgainAndAgainUnderLoad) {
  const fsys::path tool = support::testing::BuildDir() / "vantorel_transpile_table";
  if (support::testing::BuildDir().empty() || !fsys::exists(tool)) GTEST_SKIP() << "no built tool at " << tool;
  const fsys::path root = fsys::temp_directory_path() / ("transpile-load-" + std::to_string(::getpid()));
  fsys::remove_all(root);
  // A few modules, so that both of the step's threads ask for a compiler and the run ends soon.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"tree/templates/go/main.ts", "require('lib/jobs.ts');\nconst n: number = 1;\n"},
      {"tree/templates/go/lib/jobs.ts", "export function jobs(): string[] { return []; }\n"},
      {"tree/templates/go/lib/names.ts", "export const names: Array<string> = ['a', 'b'];\n"},
      {"tree/templates/go/lib/sum.ts", "export const sum = (a: number, b: number): number => a + b;\n"},
  };
  for (const auto& [rel, text] : files) {
    fsys::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  const int runs = Runs();
  constexpr int kAtOnce = 4;
  for (int first = 0; first < runs; first += kAtOnce) {
    const int n = std::min(kAtOnce, runs - first);
    std::vector<process::Output> outs(static_cast<std::size_t>(n));
    std::vector<std::thread> batch;
    for (int k = 0; k < n; ++k) {
      batch.emplace_back([&, k] {
        // A table of its own each time, so that every run transpiles the whole tree.
        const std::string out = (root / ("table-" + std::to_string(first + k) + ".vtt")).string();
        fsys::remove(out);
        process::Command c{.Program = tool.string(),
                           .Args = {"--out", out, "--commonjs", "--tree", (root / "tree").string()}};
        c.Env = {"ASAN_OPTIONS=detect_leaks=0"};
        c.Timeout = std::chrono::seconds(120);
        outs[static_cast<std::size_t>(k)] = support::testing::RunForOutput(c);
      });
    }
    for (auto& t : batch) t.join();
    for (int k = 0; k < n; ++k) {
      const auto& out = outs[static_cast<std::size_t>(k)];
      ASSERT_TRUE(out.ExitCode == 0 && out.Signal == 0)
          << "run " << first + k << " exited with " << out.ExitCode << ", signal " << out.Signal << "\n"
          << out.Stdout << out.Stderr;
    }
  }
  fsys::remove_all(root);
}

}  // namespace
