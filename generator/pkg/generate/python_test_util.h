// What the Python target's tests share: reading and writing files, generating the target
// through the whole pipeline, and Debian's Python with httpx and mypy.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/logging/logging.h"
#include "support/errors.h"
#include "support/process/process.h"

namespace generator::generate::python_testing {

// The interpreter that has httpx and mypy (Debian's, not one that PATH may put first).
inline constexpr const char* kPython = "/usr/bin/python3";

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

// Runs a command: whether it succeeded, and its output (with the exit code when it failed).
inline std::pair<bool, std::string> RunCommand(support::process::Command cmd) {
  auto ran = support::process::Run(cmd);
  if (ran) return {true, ran->Stdout + ran->Stderr};
  if (const auto* o = support::As<support::process::Output>(ran.error())) {
    return {false, o->Stdout + o->Stderr + " (exit " + std::to_string(o->ExitCode) + ")"};
  }
  return {false, ran.error().Message()};
}

// Why the tests that compile and type-check an SDK cannot run here; empty when they can.
inline std::string MissingPythonTools() {
  if (!std::filesystem::exists(kPython)) return "/usr/bin/python3 is not installed";
  auto [ok, out] = RunCommand(support::process::Command{.Program = kPython, .Args = {"-c", "import httpx, mypy"}});
  if (!ok) return "python3-httpx or mypy is not installed (scripts/install-deps installs them): " + out;
  return {};
}

// Generates the `python` target of the document text into `dir`; log lines at `level` and above
// go to `log`. The run's errors, one per line (validation hints and warnings left out), empty
// when it succeeded.
inline std::string GeneratePython(const std::string& text, const std::filesystem::path& dir,
                                  std::function<void(std::string_view)> log,
                                  logging::Level level = logging::Level::Info) {
  auto g = New({WithLogger(logging::NewWriterLogger(level, std::move(log), {})), WithGenVersion("1.0.0"),
                WithCLIVersion("1.0.0-test")});
  if (!g) return "no generator: " + g.error().Message();
  std::string out;
  for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "python", dir.string(), false)) {
    const std::string m = e.Message();
    if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
    out += m + "\n";
  }
  return out;
}

// Every file below `dir` (the run's own .vantorel folder aside) with its bytes.
inline std::map<std::string, std::string> Files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(e.path(), dir).generic_string();
    if (rel.starts_with(".vantorel/") || rel.find("__pycache__") != std::string::npos ||
        rel.find(".mypy_cache") != std::string::npos) {
      continue;
    }
    out[rel] = ReadText(e.path());
  }
  return out;
}

// Byte-compiles every Python file below `dir`: the compiler's output, empty on success.
inline std::string ByteCompile(const std::filesystem::path& dir) {
  std::vector<std::string> args{"-m", "py_compile"};
  for (const auto& [rel, text] : Files(dir)) {
    if (rel.ends_with(".py")) args.push_back((dir / rel).string());
  }
  if (args.size() == 2) return "no Python files below " + dir.string();
  support::process::Command c{.Program = kPython, .Args = std::move(args)};
  c.Env = {"PYTHONDONTWRITEBYTECODE=1", "PATH=/usr/bin:/bin"};
  c.Timeout = std::chrono::seconds(120);
  auto [ok, output] = RunCommand(std::move(c));
  return ok ? std::string() : output;
}

// Type-checks the package below `dir`/src with mypy --strict: its report, empty on success.
// The runs share mypy's cache in the temporary folder (each part of a test run has its own):
// what it keeps of the standard library's stubs makes a later run take about a second instead
// of ten, and it checks each file's hash, so a package at another path, or changed, is checked
// anew.
inline std::string TypeCheck(const std::filesystem::path& dir) {
  const std::string cache = (std::filesystem::temp_directory_path() / "vantorel-mypy-cache").string();
  support::process::Command c{.Program = kPython,
                              .Args = {"-m", "mypy", "--strict", "--cache-dir=" + cache, "src"},
                              .Dir = dir.string()};
  c.Env = {"PATH=/usr/bin:/bin", "HOME=" + dir.string()};
  c.Timeout = std::chrono::seconds(300);
  auto [ok, output] = RunCommand(std::move(c));
  return ok ? std::string() : output;
}

// Runs a Python script with the package below `dir`/src importable, with `env` added to its
// environment: whether it passed, and its output.
inline std::pair<bool, std::string> RunScript(const std::filesystem::path& dir, const std::string& script,
                                              const std::vector<std::string>& env = {}) {
  const auto file = dir / "check_script.py";
  WriteText(file, script);
  support::process::Command c{.Program = kPython, .Args = {file.string()}, .Dir = dir.string()};
  c.Env = {"PATH=/usr/bin:/bin", "PYTHONPATH=" + (dir / "src").string(), "PYTHONDONTWRITEBYTECODE=1"};
  c.Env.insert(c.Env.end(), env.begin(), env.end());
  c.Timeout = std::chrono::seconds(120);
  auto result = RunCommand(std::move(c));
  std::filesystem::remove(file);
  return result;
}

}  // namespace generator::generate::python_testing
