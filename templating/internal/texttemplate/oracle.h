// For tests and benchmarks only: the reference renderer of the differential tests, a small
// program over the Go distribution's text/template (testdata/oracle/main.go), built offline
// into a temporary folder, and JSON data as template values the way that program reads them
// (every number a float64).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "support/errors.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace templating::texttemplate::testing {

// Builds the program once per process; an error (no `go`, a failed build) means "skip".
inline support::Result<std::string> BuildOracle() {
  static const support::Result<std::string> built = []() -> support::Result<std::string> {
    auto go = support::process::LookPath("go");
    if (!go) return std::unexpected(support::New("go is not installed"));
    auto src = support::testing::SourcePath("templating/internal/texttemplate/testdata/oracle/main.go");
    if (!std::filesystem::exists(src)) return std::unexpected(support::New("oracle source not found"));
    auto dir = std::filesystem::temp_directory_path() / ("vantorel-tt-oracle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The program, its build cache and the case files go when the process ends.
    static const struct Cleanup {
      std::filesystem::path dir;
      ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    } cleanup{dir};
    support::process::Command cmd{.Program = *go,
                                  .Args = {"build", "-o", (dir / "oracle").string(), src.string()},
                                  .Dir = dir.string(),
                                  .Env = {"GOCACHE=" + (dir / "cache").string(), "GOPATH=" + (dir / "gopath").string(),
                                          "GOFLAGS=", "GOPROXY=off", "GO111MODULE=off", "CGO_ENABLED=0"}};
    auto out = support::process::Run(cmd);
    if (!out) return std::unexpected(support::Errorf("build oracle: %w", out.error()));
    return (dir / "oracle").string();
  }();
  return built;
}

// Runs the program on a JSON list of cases; gives its standard output.
inline support::Result<std::string> RunOracle(const std::string& program, const std::string& cases_json,
                                              std::vector<std::string> flags = {}) {
  auto file = std::filesystem::path(program).parent_path() / "cases.json";
  std::ofstream(file, std::ios::binary) << cases_json;
  flags.push_back(file.string());
  auto out = support::process::Run({.Program = program, .Args = flags});
  if (!out) return std::unexpected(out.error());
  return out->Stdout;
}

inline Value FromJSON(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::Nil();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      List l;
      for (const auto& e : j) l.push_back(FromJSON(e));
      return Value(std::move(l));
    }
    case nlohmann::json::value_t::object: {
      Entries m;
      for (auto it = j.begin(); it != j.end(); ++it) m.emplace_back(it.key(), FromJSON(it.value()));
      return Value::MakeMap(std::move(m));
    }
    default: return Value();
  }
}

}  // namespace templating::texttemplate::testing
