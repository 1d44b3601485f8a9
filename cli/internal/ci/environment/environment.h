// The CI run's environment: the inputs of the action (variables beginning INPUT_) and the
// variables GitHub Actions sets, read afresh at every call through an `EnvLookup`, so the steps
// see a variable set earlier in the same process and tests can hand in any set of variables.
//
//   std::string ref = environment::GetRef(env);          // "refs/heads/main", or a head branch
//   std::string base = environment::GetTargetBaseBranch(env);
//
// Branch names that come from outside (the event payload, GITHUB_HEAD_REF, INPUT_BRANCH_NAME,
// INPUT_FEATURE_BRANCH) are checked with `CheckBranchName` by the code that hands them to git.
// The event payload is read with a size bound (`kMaxEventPayloadBytes`).
//
// Thread-safety: nothing here keeps state besides the start time, set once at start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/ci.h"
#include "support/errors.h"

namespace cli::ci::environment {

using core::utils::EnvLookup;
using core::utils::ProcessEnv;

using Mode = std::string;
inline constexpr std::string_view ModeDirect = "direct";
inline constexpr std::string_view ModePR = "pr";
inline constexpr std::string_view ModeMatrix = "matrix";
inline constexpr std::string_view ModeTest = "test";

using Action = std::string;
inline constexpr std::string_view ActionRunWorkflow = "run-workflow";
inline constexpr std::string_view ActionSuggest = "suggest";
inline constexpr std::string_view ActionFinalize = "finalize";
inline constexpr std::string_view ActionFinalizeSuggestion = "finalize-suggestion";

// The largest event payload read; GitHub's own payloads are far smaller.
inline constexpr std::size_t kMaxEventPayloadBytes = 32u << 20;

// The time the process started (taken when this package is initialised).
std::chrono::system_clock::time_point StartTime();

Mode GetMode(const EnvLookup& env = ProcessEnv);
bool IsDebugMode(const EnvLookup& env = ProcessEnv);
bool IsDocsGeneration(const EnvLookup& env = ProcessEnv);
std::string GetGithubRef(const EnvLookup& env = ProcessEnv);
bool IsPRTriggered(const EnvLookup& env = ProcessEnv);
std::string GetFeatureBranch(const EnvLookup& env = ProcessEnv);
std::string GetRef(const EnvLookup& env = ProcessEnv);
std::string GetRepo(const EnvLookup& env = ProcessEnv);
std::string GetSourceBranch(const EnvLookup& env = ProcessEnv);
std::string GetTargetBaseBranch(const EnvLookup& env = ProcessEnv);
std::int64_t GetPRNumber(const EnvLookup& env = ProcessEnv);
bool ShouldSkipReleasing(const EnvLookup& env = ProcessEnv);
std::string GetActionRunURL(std::string_view repo, const EnvLookup& env = ProcessEnv);
std::vector<std::string> SpecifiedSources(const EnvLookup& env = ProcessEnv);
std::vector<std::string> SpecifiedCodeSamplesTargets(const EnvLookup& env = ProcessEnv);

// "/", "_" and blanks become "-", then "-" is trimmed from both ends.
std::string SanitizeBranchName(std::string_view name);
std::vector<std::string> parseArrayInput(std::string_view text);

// Reads the file named by GITHUB_EVENT_PATH, at most kMaxEventPayloadBytes.
support::Result<std::string> ReadEventPayload(const std::string& path);

// Whether a branch name may be handed to git: git's reference-name rules (no leading "-", no
// "..", no control characters, blanks or "~^:?*[\\", no "@{", no component beginning with "."
// or ending with ".lock", no empty component, not ending with "." or "/"). The error reads
// "invalid branch name %q".
support::Error CheckBranchName(std::string_view name);

}  // namespace cli::ci::environment
