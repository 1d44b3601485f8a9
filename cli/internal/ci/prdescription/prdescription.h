// Titles and Markdown bodies of the pull requests the CI action opens for a regeneration, built
// from the facts of the run. The body carries the version-bump marker
// ("Version Bump Type: [minor] - 🤖 (automated)") that versionbumps reads back on the next run.
//
//   prdescription::Input in{.WorkflowName = "Generate", .VersionReport = merged};
//   auto out = prdescription::Generate(in);   // never an error
//   createPR(out->Title, out->Body);
//
// `Input` and `Output` have a JSON form (keys as in the struct comments; empty, false and absent
// values of `Input` are left out) for the `ci pr-description` command.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "support/errors.h"
#include "versioning/version_report.h"

namespace cli::ci::prdescription {

// Web addresses written into bodies.
struct Settings {
  std::string DocsHost = "https://www.vantorel.dev";
  std::string CLIRepositoryURL = "https://github.com/vantorel/vantorel";
};
const Settings& DefaultSettings();

struct Input {
  std::string LintingReportURL{};   // linting_report_url
  std::string ChangesReportURL{};   // changes_report_url
  std::string WorkflowName{};       // workflow_name
  std::string SourceBranch{};       // source_branch
  std::string FeatureBranch{};      // feature_branch
  std::string Target{};             // target
  std::string SpecifiedTarget{};    // specified_target
  bool SourceGeneration = false;    // source_generation
  bool DocsGeneration = false;      // docs_generation
  std::string VantorelVersion{};    // vantorel_version
  bool ManualBump = false;          // manual_bump
  std::string ActionRunURL{};       // action_run_url
  std::optional<versioning::MergedVersionReport> VersionReport{};  // version_report
};

struct Output {
  std::string Title{};  // title
  std::string Body{};   // body
};

void to_json(nlohmann::json& j, const Input& in);
void from_json(const nlohmann::json& j, Input& in);
void to_json(nlohmann::json& j, const Output& out);
void from_json(const nlohmann::json& j, Output& out);

support::Result<Output> Generate(const Input& input, const Settings& settings = DefaultSettings());

std::string buildTitle(const Input& input);
std::string buildBody(const Input& input, const Settings& settings = DefaultSettings());
// Without a leading "refs/heads/", "/", "_" and blanks as "-", "-" trimmed from both ends.
std::string sanitizeBranchName(std::string_view name);
// Removes terminal colour and style sequences (ESC "[" digits and ";" "m").
std::string stripANSICodes(std::string_view text);

}  // namespace cli::ci::prdescription
