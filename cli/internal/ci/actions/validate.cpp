/*
 * Expands glob patterns into OpenAPI documents, validates them one after another and turns the
 * findings into one report and one verdict. ValidateSpecs drives the flow: discoverSpecPaths gives
 * the paths, ValidateOne adds a result for each distinct document and raises a shared error count,
 * and validationVerdict judges both at the end. Publishing sits between validation and verdict, so
 * a failing step has still delivered its report. Trouble with the step summary or the pull request
 * comment is logged as a warning and does not change the verdict.
 */
#include "cli/internal/ci/actions/validate.h"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/internal/ci/actions/glob.h"
#include "cli/internal/ci/github/summary.h"
#include "cli/internal/log/log.h"
#include "cli/internal/validation/validation.h"
#include "core/openapi/openapi.h"
#include "support/fs/fs.h"

namespace cli::ci::actions {

namespace {

// Only appends an "s", so it suits words such as "error" and "spec". Zero takes the plural: "0
// errors".
std::string Plural(std::int64_t n, const char* word) { return n == 1 ? word : std::string(word) + "s"; }

// The document's result: its findings, or the one error that kept it from being validated.
github::SpecValidationResult ValidateOne(const support::Context& ctx, const std::string& path, std::int64_t maxErrors,
                                         std::int64_t maxWarnings, const std::string& ruleset, int& errorCount) {
  // The path is set first so that a document that fails early is still named in the report.
  github::SpecValidationResult result{.SpecPath = path};
  const log::Logger logger = log::From(ctx);
  logger.Infof("Validating %s...\n", path);
  auto contents = core::openapi::GetSchemaContents(ctx, path, "", "");
  if (!contents) {
    result.Errors.push_back(support::Errorf("failed to read spec: %w", contents.error()));
    // Each error added to the result must also be counted here, because the verdict looks at the
    // count and not at the error lists.
    ++errorCount;
    return result;
  }
  // Validate receives the address of this local, so it has to stay alive until the call returns.
  const validation::OutputLimits limits{.MaxErrors = static_cast<int>(maxErrors),
                                        .MaxWarnings = static_cast<int>(maxWarnings)};
  auto validated = validation::Validate(ctx,
                                        {.Schema = contents->Contents,
                                         .SchemaPath = path,
                                         .Limits = &limits,
                                         .IsRemote = contents->Downloaded,
                                         .Ruleset = ruleset,
                                         .WorkingDir = ".",
                                         .ParseValidOperations = true,
                                         .SkipReport = true},
                                        logger);
  // This is a failure to validate at all, as opposed to findings in the document, and it counts as
  // one error.
  if (!validated) {
    result.Errors.push_back(validated.error());
    ++errorCount;
    return result;
  }
  const validation::ValidationResult& v = **validated;
  result.Errors = v.Errors;
  result.Warnings = v.Warnings;
  result.Hints = v.Infos;
  result.InvalidOperations = v.InvalidOperations;
  // Warnings, hints and invalid operations leave the count alone. Invalid operations matter only
  // later, in validationVerdict.
  errorCount += static_cast<int>(v.Errors.size());
  return result;
}

}  // namespace

// Stops at the first bad pattern and drops what was gathered so far. A file matched by two
// patterns appears twice here; ValidateSpecs removes the repeat. An empty pattern list gives an
// empty result, not an error.
support::Result<std::vector<std::string>> discoverSpecPaths(const std::vector<std::string>& patterns) {
  std::vector<std::string> paths;
  for (const std::string& pattern : patterns) {
    auto matches = expandGlob(pattern);
    if (!matches) return std::unexpected(support::Errorf("invalid glob pattern %q: %w", pattern, matches.error()));
    if (matches->empty()) return std::unexpected(support::Errorf("no spec files found matching pattern %q", pattern));
    paths.insert(paths.end(), matches->begin(), matches->end());
  }
  return paths;
}

support::Result<std::int64_t> getPRNumberFromEvent(const StepEnv& env) {
  const std::string path = env("GITHUB_EVENT_PATH");
  if (path.empty()) return std::unexpected(support::New("GITHUB_EVENT_PATH not set"));
  auto bytes = support::fs::OS().ReadFile(path);
  if (!bytes) return std::unexpected(support::Errorf("failed to read event payload: %w", bytes.error()));
  nlohmann::json event;
  try {
    event = nlohmann::json::parse(*bytes);
  } catch (const std::exception& e) {
    return std::unexpected(support::Errorf("failed to parse event payload: %w", support::New(e.what())));
  }
  // Looking up a key in an array finds nothing, so without this check a payload such as [1] would
  // pass for an event without a number.
  if (!event.is_object()) {
    return std::unexpected(support::Errorf("failed to parse event payload: %w",
                                           support::New("the payload is not a JSON object")));
  }
  auto it = event.find("number");
  // Zero stands for "not a pull request": {"number": 7} gives 7, {"before": "x"} gives 0, and
  // {"number": "7"} is an error below.
  if (it == event.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) {
    return std::unexpected(support::Errorf("failed to parse event payload: %w",
                                           support::New("number is not an integer")));
  }
  return it->get<std::int64_t>();
}

support::Error postOrUpdateValidationComment(const std::string& accessToken, const std::string& report,
                                             const StepEnv& env) {
  // The token and the number are settled before a client is created, so an event that cannot take
  // a comment causes no request.
  if (accessToken.empty()) return support::New("no github access token available, skipping PR comment");
  auto number = getPRNumberFromEvent(env);
  if (!number) return support::Errorf("could not determine PR number: %w", number.error());
  if (*number == 0) return support::New("not a PR event, skipping PR comment");
  git::Git g = git::Git::New(accessToken, env.GitOptions());
  // The old comments are listed before the new one is posted, so the new one cannot be deleted
  // with them. If the listing fails, the deletions are skipped and the report is still posted.
  if (auto comments = g.ListIssueComments(*number)) {
    for (const auto& comment : *comments) {
      // The next run finds this run's comment by the same marker, so the report passed in must
      // contain it.
      if (comment.Body.find(github::kValidationCommentMarker) == std::string::npos) continue;
      if (support::Error err = g.DeleteIssueComment(comment.ID)) {
        std::cout << "Failed to delete existing validation comment: " << err.Message() << "\n" << std::flush;
      }
    }
  }
  return g.WriteIssueComment(*number, report);
}

support::Error ValidateSpecs(const support::Context& ctx, const std::string& accessToken,
                             const std::vector<std::string>& patterns, std::int64_t maxErrors,
                             std::int64_t maxWarnings, const std::string& ruleset, bool failOnSkipped,
                             const StepEnv& env) {
  auto found = discoverSpecPaths(patterns);
  if (!found) return found.error();

  // A document that several patterns name is validated once, under the path it was first
  // matched as.
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const std::string& path : *found) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    // With /w as the current directory, "api.yaml" and "./api.yaml" both become /w/api.yaml and
    // count as one document. The comparison is by text, so a symbolic link and its target stay
    // two. If no absolute path can be formed, the path itself is the key.
    const std::string key = ec ? path : abs.lexically_normal().string();
    if (seen.insert(key).second) paths.push_back(path);
  }

  std::vector<github::SpecValidationResult> results;
  int errorCount = 0;
  for (const std::string& path : paths) {
    // Adds one result per path, failed or not, so the size of the list is the number of specs the
    // verdict reports.
    results.push_back(ValidateOne(ctx, path, maxErrors, maxWarnings, ruleset, errorCount));
  }

  const std::string report = github::BuildValidationComment(results);
  if (env("GITHUB_ACTIONS") == "true") {
    const log::Logger logger = log::From(ctx);
    if (support::Error err = github::AppendStepSummary(report, env.Get)) {
      logger.Warnf("Failed to write step summary: %s\n", err.Message());
    }
    if (support::Error err = postOrUpdateValidationComment(accessToken, report, env)) {
      logger.Warnf("Failed to post PR comment: %s\n", err.Message());
    }
  }
  std::cout << report << "\n" << std::flush;

  return validationVerdict(results, errorCount, failOnSkipped);
}

// The spec count covers every validated document, not just those with errors: 3 errors in one of
// two documents read "3 errors across 2 specs".
support::Error validationVerdict(const std::vector<github::SpecValidationResult>& results, int errorCount,
                                 bool failOnSkipped) {
  if (errorCount > 0) {
    const auto specs = static_cast<std::int64_t>(results.size());
    return support::Errorf("validation failed with %d %s across %d %s", errorCount, Plural(errorCount, "error"),
                           specs, Plural(specs, "spec"));
  }
  // Reached only without errors, so skipped operations never hide an error message.
  if (failOnSkipped) {
    for (const auto& r : results) {
      if (!r.InvalidOperations.empty()) {
        return support::New("one or more OpenAPI specs have operations that would be skipped during generation");
      }
    }
  }
  return {};
}

}  // namespace cli::ci::actions
