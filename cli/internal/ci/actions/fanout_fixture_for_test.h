// Worker branches of a fan-out run for the tests of the fan-out finalize step: each worker
// commits its target's files, its generation report and its test report on a branch of its
// own, made from origin's main and pushed to origin, as the matrix jobs do.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/internal/ci/git/fixture_for_test.h"

namespace cli::ci::actions::testing {

struct FanoutWorker {
  std::string Branch;
  std::vector<std::pair<std::string, std::string>> Files;  // path, text
};

// Pushes every worker's branch to origin (each made from origin's main) and returns to main.
inline void PushWorkers(git::testfix::Sandbox& sb, const std::vector<FanoutWorker>& workers) {
  for (const FanoutWorker& w : workers) {
    sb.Git(sb.work, {"checkout", "-q", "-B", w.Branch, "origin/main"});
    for (const auto& [path, text] : w.Files) git::testfix::WriteFile(sb.work / path, text);
    sb.Commit(sb.work, "ci: regenerated " + w.Branch);
    sb.Git(sb.work, {"push", "-q", "-f", "origin", w.Branch});
  }
  sb.Git(sb.work, {"checkout", "-q", "main"});
  for (const FanoutWorker& w : workers) sb.Git(sb.work, {"branch", "-q", "-D", w.Branch});
  sb.TakeCalls();
}

inline std::string GenerationReport(const std::string& target, const std::string& bump, const std::string& newVersion,
                                    const std::string& prReport, const std::string& commitReport,
                                    const std::string& lintingURL = "") {
  nlohmann::ordered_json j;
  if (!target.empty()) j["target"] = target;
  j["version_report"] = {{"Reports",
                          {{{"key", target.empty() ? "unnamed" : target},
                            {"priority", 1},
                            {"bump_type", bump},
                            {"new_version", newVersion},
                            {"must_generate", false},
                            {"pr_report", prReport},
                            {"commit_report", commitReport}}}}};
  if (!lintingURL.empty()) j["linting_report_url"] = lintingURL;
  j["vantorel_version"] = "1.2.3";
  return j.dump(2);
}

inline std::string TestReportFile(const std::string& target, bool success, const std::string& url) {
  return nlohmann::ordered_json{{"target", target}, {"success", success}, {"url", url}}.dump(2);
}

// Three workers: "ts" and "go" both change README.md (the second conflicts with the first),
// "py" has a report without a target name and a change log under .vantorel/logs/changes.
inline std::vector<FanoutWorker> ThreeWorkers() {
  return {
      {"vantorel-fanout-ts",
       {{"README.md", "hello from ts\n"},
        {"sdk/ts/index.ts", "export const v = 1;\n"},
        {".vantorel/reports/ts.json",
         GenerationReport("ts", "minor", "1.1.0", "## ts <b>1.1.0</b> & more", "feat(ts): release 1.1.0",
                          "https://app.example/lint/ts")},
        {".vantorel/reports/tests/ts.json", TestReportFile("ts", true, "https://app.example/tests/ts")}}},
      {"vantorel-fanout-go",
       {{"README.md", "hello from go\n"},
        {"sdk/go/main.go", "package sdk\n"},
        {".vantorel/reports/go.json", GenerationReport("go", "none", "", "## go unchanged", "chore(go): regenerated")},
        {".vantorel/reports/tests/go.json", TestReportFile("go", false, "https://app.example/tests/go")}}},
      {"vantorel-fanout-py",
       {{"sdk/py/sdk.py", "VERSION = 1\n"},
        {".vantorel/reports/py.json", GenerationReport("", "none", "", "## py", "")},
        {".vantorel/logs/changes/py.md", "changes of py\n"}}},
  };
}

}  // namespace cli::ci::actions::testing
