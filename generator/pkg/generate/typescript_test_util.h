// What the TypeScript target's tests share: reading and writing files, generating the target
// through the whole pipeline, and the pinned TypeScript compiler of support/js/npm.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/logging/logging.h"
#include "support/errors.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::generate::typescript_testing {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The pinned compiler of support/js/npm, or empty when the npm folder lacks it.
inline std::filesystem::path PinnedTSC() {
  std::filesystem::path tsc = support::testing::SourcePath("support/js/npm/node_modules/typescript/bin/tsc");
  return std::filesystem::exists(tsc) ? tsc : std::filesystem::path();
}

// Why the tests that compile an SDK and run it with node cannot run here; empty when they can.
inline std::string MissingNodeOrCompiler() {
  if (!support::process::LookPath("node")) return "node is not installed";
  if (PinnedTSC().empty()) {
    return "the pinned TypeScript compiler is not installed (scripts/install-deps runs npm ci in support/js/npm)";
  }
  return {};
}

// Runs a command: whether it succeeded, and its output (with the exit code when it failed).
inline std::pair<bool, std::string> RunCommand(support::process::Command cmd) {
  auto ran = support::process::Run(cmd);
  if (ran) return {true, ran->Stdout + ran->Stderr};
  if (const auto* o = support::As<support::process::Output>(ran.error())) {
    return {false, o->Stdout + o->Stderr + " (exit " + std::to_string(o->ExitCode) + ")"};
  }
  return {false, ran.error().Message()};
}

// Generates the `typescript` target of the document text into `dir`; log lines at `level` and
// above go to `log`. The run's errors, one per line (validation hints and warnings left out),
// empty when it succeeded.
inline std::string GenerateTypeScript(const std::string& text, const std::filesystem::path& dir,
                                      std::function<void(std::string_view)> log,
                                      logging::Level level = logging::Level::Info) {
  auto g = New({WithLogger(logging::NewWriterLogger(level, std::move(log), {})), WithGenVersion("1.0.0"),
                WithCLIVersion("1.0.0-test")});
  if (!g) return "no generator: " + g.error().Message();
  std::string out;
  for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "typescript", dir.string(), false)) {
    const std::string m = e.Message();
    if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
    out += m + "\n";
  }
  return out;
}

// Runs the pinned compiler over the project in `dir` without emitting: its output, empty on
// success.
inline std::string TypeCheck(const std::filesystem::path& dir) {
  support::process::Command c{.Program = "node", .Args = {PinnedTSC().string(), "--noEmit", "-p", dir.string()}};
  c.Timeout = std::chrono::seconds(180);
  auto [ok, output] = RunCommand(std::move(c));
  return ok ? std::string() : output;
}

}  // namespace generator::generate::typescript_testing
