// What the Go target's tests share: generating the target through the whole pipeline, and the
// go command run offline (GOPROXY=off, GOFLAGS=-mod=mod, a scratch GOCACHE and GOPATH below
// the test's own folder).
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
#include "support/testing/testdata.h"

namespace generator::generate::go_testing {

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

// Why the tests that build a module cannot run here; empty when they can.
inline std::string MissingGo() {
  if (!support::process::LookPath("go")) return "go is not installed";
  if (!support::process::LookPath("gofmt")) return "gofmt is not installed";
  return {};
}

// Generates the `go` target of the document text into `dir`; log lines at `level` and above go
// to `log`. The run's errors, one per line (validation hints and warnings left out), empty when
// it succeeded.
inline std::string GenerateGo(const std::string& text, const std::filesystem::path& dir,
                              std::function<void(std::string_view)> log,
                              logging::Level level = logging::Level::Info) {
  auto g = New({WithLogger(logging::NewWriterLogger(level, std::move(log), {})), WithGenVersion("1.0.0"),
                WithCLIVersion("1.0.0-test")});
  if (!g) return "no generator: " + g.error().Message();
  std::string out;
  for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "go", dir.string(), false)) {
    const std::string m = e.Message();
    if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
    out += m + "\n";
  }
  return out;
}

// The environment of an offline go command whose caches live below `scratch`.
inline std::vector<std::string> GoEnv(const std::filesystem::path& scratch) {
  return {"GOPROXY=off", "GOFLAGS=-mod=mod", "GOCACHE=" + (scratch / "gocache").string(),
          "GOPATH=" + (scratch / "gopath").string(), "GOTOOLCHAIN=local", "CGO_ENABLED=0", "GO111MODULE=on",
          "GOWORK=off"};
}

// Runs the go command with `args` in `dir`: its output, empty on success (the output and the
// exit code otherwise, never empty).
inline std::string RunGo(const std::filesystem::path& dir, const std::filesystem::path& scratch,
                         std::vector<std::string> args) {
  support::process::Command c{.Program = "go", .Args = std::move(args), .Dir = dir.string(), .Env = GoEnv(scratch)};
  c.Timeout = std::chrono::seconds(240);
  auto ran = support::process::Run(c);
  if (ran) return {};
  if (const auto* o = support::As<support::process::Output>(ran.error())) {
    std::string text = o->Stdout + o->Stderr + " (exit " + std::to_string(o->ExitCode) + ")";
    return text;
  }
  return ran.error().Message();
}

// The files gofmt would change below `dir` (one per line), or gofmt's error.
inline std::string GofmtList(const std::filesystem::path& dir) {
  support::process::Command c{.Program = "gofmt", .Args = {"-l", "."}, .Dir = dir.string()};
  auto ran = support::process::Run(c);
  if (ran) return ran->Stdout + ran->Stderr;
  return "gofmt failed: " + ran.error().Message();
}

// Every file below `dir` (the run's own .vantorel folder aside) with its bytes.
inline std::map<std::string, std::string> Files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(e.path(), dir).generic_string();
    if (rel.starts_with(".vantorel/")) continue;
    out[rel] = ReadText(e.path());
  }
  return out;
}

// A document of `n` small operations, more than the Go SDK keeps in one package per kind: each
// has a path parameter and a query enum of its own and answers with a shared component; all but
// every hundredth (which stays at the root) are tagged pets, stores or users in turn.
inline std::string ManyOperationsDocument(int n) {
  static const char* const kTags[] = {"pets", "stores", "users"};
  std::string out =
      "openapi: 3.0.3\ninfo:\n  title: Many\n  version: 1.0.0\nservers:\n  - url: http://localhost:8080\npaths:\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    out += "  /r" + id + "/{id}:\n    get:\n      operationId: get" + id + "\n";
    if (i % 100 != 0) out += std::string("      tags: [") + kTags[i % 3] + "]\n";
    out += "      parameters:\n"
           "        - {name: id, in: path, required: true, schema: {type: string}}\n"
           "        - {name: order, in: query, schema: {type: string, enum: [asc, desc]}}\n"
           "      responses:\n"
           "        '200':\n"
           "          description: ok\n"
           "          content: {application/json: {schema: {$ref: '#/components/schemas/Thing'}}}\n";
  }
  out += "components:\n  schemas:\n    Thing:\n      type: object\n      properties:\n        id: {type: string}\n";
  return out;
}

}  // namespace generator::generate::go_testing
