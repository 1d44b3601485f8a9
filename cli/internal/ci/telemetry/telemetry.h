// The CI action's own telemetry: one platform event per wrapped CI operation, the publishing
// event of a released package, and the action's result line in the platform's log.
//
// `Track` checks the run environment (GITHUB_RUN_ID, GITHUB_RUN_ATTEMPT) and the key
// (VANTOREL_API_KEY), opens a platform session for the key, builds a `CliEvent` from the run's
// variables, runs the operation, completes the event with timing and outcome and posts it to the
// workspace. Every process of one run attempt gets the same execution id: a name-based UUID of
// the run id and attempt, also exported as VANTOREL_EXECUTION_ID for what runs later.
//
// The platform address is VANTOREL_SERVER_URL when set, else the client's production endpoint;
// the key check and every later call of the session (events, the GitHub link) go to that one
// address, and the client sends the key only over https or to the local machine.
//
// The GitHub link (when the runner offers an OIDC token) runs on a task of its own beside the
// operation, bounded by `Options::LinkTimeout`; `Track` joins it before returning, so no task
// outlives the call.
//
//   auto err = telemetry::Track(ctx, "CI_EXEC", [&](const support::Context& c, CliEvent& e) {
//     return doTheWork(c);
//   });
//
// `LogActionResult` posts one entry to "<server>/v1/log/proxy" with the key in "X-Api-Key" only,
// within 5 seconds, and never fails the step.
//
// Thread-safety: the operations read the environment through `Options::Env` and set variables
// through `Options::SetEnv`; they keep no state between calls.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/internal/ci/environment/environment.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace platform_client {
class Vantorel;
}

namespace cli::ci::telemetry {

using environment::EnvLookup;
using CliEvent = platform_client::shared::CliEvent;
using SDKPtr = std::shared_ptr<platform_client::Vantorel>;

// Keys of the session values `NewContextWithSDK` adds; distinct from the platform session's own
// keys even where the names agree.
using ContextKey = support::ContextKey<std::any>;
inline constexpr ContextKey SDKKey{"vantorel.SDK"};                      // SDKPtr
inline constexpr ContextKey WorkspaceIDKey{"vantorel.workspaceID"};      // std::string
inline constexpr ContextKey WorkspaceSlugKey{"vantorel.workspaceSlug"};  // std::string
inline constexpr ContextKey OrgSlugKey{"vantorel.orgSlug"};              // std::string

// The namespace of the execution ids.
inline constexpr std::string_view kExecutionIDNamespace = "360D564A-5583-4EF6-BC2B-99530BF036CC";

// Public hosts used in the links the events carry (settings).
struct Hosts {
  std::string GitHubWeb = "https://github.com";
  std::string GitHubAPI = "https://api.github.com";
  std::string PyPI = "https://pypi.org";
  std::string Npm = "https://www.npmjs.com";
  std::string Packagist = "https://packagist.org";
  std::string NuGet = "https://www.nuget.org";
  std::string RubyGems = "https://rubygems.org";
  std::string Sonatype = "https://central.sonatype.com";
  std::string Terraform = "https://registry.terraform.io";
};

struct Options {
  EnvLookup Env = environment::ProcessEnv;
  // Sets a variable for the rest of the process (VANTOREL_EXECUTION_ID); empty: the process
  // environment.
  std::function<void(const std::string& name, const std::string& value)> SetEnv{};
  Hosts Links{};
  // The longest the GitHub link may take, token request included.
  std::chrono::milliseconds LinkTimeout{std::chrono::seconds(20)};
  // The limit of the log entry's exchange.
  std::chrono::milliseconds LogTimeout{std::chrono::seconds(5)};
};

using Operation = std::function<support::Error(const support::Context& ctx, CliEvent& event)>;

// The execution id of a run attempt: the version-5 UUID of
// "GITHUB_RUN_ID_<id>, GITHUB_RUN_ATTEMPT_<attempt>" in kExecutionIDNamespace.
support::Result<std::string> ExecutionID(std::string_view runID, std::string_view runAttempt);

support::Error Track(const support::Context& ctx, std::string_view interactionType, const Operation& operation,
                     const Options& options = {});

struct Session {
  support::Context Ctx;
  SDKPtr SDK;
  std::string WorkspaceID;
};
// Validates the key and gives the context with the session values, the client and the
// workspace id; the context is unchanged on failure.
support::Result<Session> NewContextWithSDK(const support::Context& ctx, const std::string& apiKey,
                                           const Options& options = {});

void EnrichEventWithEnvironmentVariables(CliEvent& event, const Options& options = {});
void enrichHostName(CliEvent& event);

// A pull request's REST API URL as its web page.
std::string reformatPullRequestURL(std::string_view url, const Hosts& hosts = {});

// The ID token of the runner's OIDC endpoint for the platform's audience.
support::Result<std::string> getIDToken(const support::Context& ctx, const std::string& requestURL,
                                        const std::string& requestToken);

// Reports a publication of the target in `targetDir` (relative to GITHUB_WORKSPACE) to
// `registry`; gives the release version read from gen.lock (empty when the event stopped
// before) and the error of `Track`.
std::pair<std::string, support::Error> TriggerPublishingEvent(const std::string& targetDir, const std::string& status,
                                                              const std::string& registry, const Options& options = {});

// Posts the action's result to the platform's log; every problem is printed, none returned.
support::Error LogActionResult(const Options& options = {});

}  // namespace cli::ci::telemetry
