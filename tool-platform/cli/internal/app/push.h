// `DoPush`: deploys the sources of a deploy configuration to one project of the tool platform.
//
// It settles key, address, organisation and project from the options or the profile, reads
// and checks the configuration, uploads every source, asks for a fresh deployment of exactly
// these assets ("replace", with an idempotency key: repeating a push with the same key makes
// no second deployment) or for the project's latest deployment with them added ("merge",
// the default), logs progress while that request runs and polls the deployment until it
// settles. The logger comes from the context (app/logging).
//
//   auto ctx = logging::PushLogger(parent, logging::DefaultLogger());
//   auto [result, err] = app::DoPush(ctx, profile, {.ConfigFile = "mirl.deploy.json"});
//
// A deployment that ends "failed" is not an error here: the result carries the status.
// Cancelling the context aborts the request in flight and sends nothing more; the error then
// names what exists on the platform (the uploaded assets, the deployment).
//
// Thread-safety: runs on the caller's thread; the progress reporter is a second task that
// only logs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/cli/internal/profile/profile.h"

namespace tool_platform::cli::app {

struct PushOptions {
  std::string ConfigFile{};
  std::string ProjectSlug{};
  std::string OrgSlug{};
  std::string IdempotencyKey{};
  std::string Method{};
  bool SkipPoll = false;
  std::string APIKey{};
  std::string APIURL{};
  // Tests: the pace of polling and progress lines, and the doer (empty: the shared client).
  std::chrono::nanoseconds PollInterval = std::chrono::seconds(5);
  std::chrono::nanoseconds PollTimeout = std::chrono::minutes(2);
  std::chrono::nanoseconds ProgressTick = std::chrono::seconds(1);
  api::runtime::Doer Doer{};
};

struct PushResult {
  std::string DeploymentID{};
  std::string Status{};
  std::string LogsURL{};
};

// The outcome: a result, an error, or both (a deployment exists but a later step failed).
struct PushOutcome {
  std::optional<PushResult> Result{};
  support::Error Err{};
};

PushOutcome DoPush(const support::Context& ctx, const profile::Profile* prof, const PushOptions& options);

// The progress line for `elapsed` whole seconds, or "" for none.
std::string processingMessage(std::chrono::seconds elapsed);
// "0s", "3s", "1m5s", "1h0m0s".
std::string FormatDuration(std::chrono::seconds d);

}  // namespace tool_platform::cli::app
