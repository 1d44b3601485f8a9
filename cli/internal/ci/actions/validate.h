// The CI validation step: the OpenAPI documents that glob patterns name, checked for generation
// readiness one after another, reported as one Markdown table.
//
//   auto err = actions::ValidateSpecs(ctx, token, {"specs/**/*.yaml"}, 1000, 1000,
//                                     "vantorel-recommended", /*failOnSkipped=*/false);
//
// The report is always printed on standard output. Under GitHub Actions (GITHUB_ACTIONS "true")
// it is also appended to the step summary and posted as the pull request's validation comment,
// after every earlier comment carrying the validation marker was deleted; the comment is
// advisory: its failures become one warning through the context's logger. Progress lines go
// through that logger too.
//
// The step fails on a pattern that is invalid or matches nothing (before any document is read),
// when some document has errors ("validation failed with 5 errors across 3 specs"), and, when
// asked, when some operation would be skipped by generation. A document that cannot be read or
// validated is reported with that one error and does not stop the others.
//
// Thread-safety: runs on the step's task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/github/summary.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

support::Error ValidateSpecs(const support::Context& ctx, const std::string& accessToken,
                             const std::vector<std::string>& patterns, std::int64_t maxErrors,
                             std::int64_t maxWarnings, const std::string& ruleset, bool failOnSkipped,
                             const StepEnv& env = {});

// The matches of every pattern, in pattern order (see glob.h for one pattern's). Errors:
// "invalid glob pattern %q: %w", "no spec files found matching pattern %q".
support::Result<std::vector<std::string>> discoverSpecPaths(const std::vector<std::string>& patterns);

// Replaces the pull request's validation comment with `report`. Errors: "no github access token
// available, skipping PR comment", "could not determine PR number: %w", "not a PR event,
// skipping PR comment", and the posting error.
support::Error postOrUpdateValidationComment(const std::string& accessToken, const std::string& report,
                                             const StepEnv& env = {});

// The step's verdict once every document was validated: `errorCount` errors fail it
// ("validation failed with 1 error across 2 specs"); without errors and with `failOnSkipped`,
// an operation that generation would skip fails it too.
support::Error validationVerdict(const std::vector<github::SpecValidationResult>& results, int errorCount,
                                 bool failOnSkipped);

// The `number` of the event payload (0 when absent). Errors: "GITHUB_EVENT_PATH not set",
// "failed to read event payload: %w", "failed to parse event payload: %w".
support::Result<std::int64_t> getPRNumberFromEvent(const StepEnv& env = {});

}  // namespace cli::ci::actions
