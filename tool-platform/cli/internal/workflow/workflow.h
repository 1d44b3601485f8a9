// `Workflow`: the staged steps of one push to the tool platform. Every step returns the
// workflow; the first failure is kept in `Err` and turns every later step into a no-op, so a
// push reads as one chain:
//
//   auto w = workflow::New(ctx, log, key, url, "acme", "web");
//   w.UploadAssets(ctx, cfg.Sources).EvolveDeployment(ctx).Poll(ctx);
//   if (w.Failed()) ... w.Err ...; else ... w.Deployment->Status ...
//
// Polling checks the deployment every `PollInterval` (5 s) until it is "completed" or "failed",
// for at most `PollTimeout` (2 minutes); both are fields so tests can shorten them.
//
// Thread-safety: one workflow belongs to one thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/slog/slog.h"
#include "support/url/url.h"
#include "tool-platform/cli/internal/api/assets.h"
#include "tool-platform/cli/internal/api/deployments.h"
#include "tool-platform/cli/internal/api/secret.h"
#include "tool-platform/cli/internal/deploy/deploy.h"

namespace tool_platform::cli::workflow {

namespace deployments = ::tool_platform::server::gen::deployments;
namespace gentypes = ::tool_platform::server::gen::types;

struct Params {
  api::Secret APIKey{};
  std::optional<support::url::URL> APIURL{};
  std::string OrgSlug{};
  std::string ProjectSlug{};

  support::Error Validate() const;
};

class Workflow {
 public:
  explicit Workflow(support::slog::Logger logger) : Logger(std::move(logger)) {}

  support::slog::Logger Logger;
  workflow::Params Params{};
  std::optional<api::AssetsClient> AssetsClient{};
  std::optional<api::DeploymentsClient> DeploymentsClient{};
  std::vector<deployments::AddOpenAPIv3DeploymentAssetForm> NewOpenAPIAssets{};
  std::vector<deployments::AddFunctionsForm> NewFunctionAssets{};
  std::optional<gentypes::Deployment> Deployment{};
  support::Error Err{};
  std::chrono::nanoseconds PollInterval = std::chrono::seconds(5);
  std::chrono::nanoseconds PollTimeout = std::chrono::minutes(2);
  // The assets uploaded so far (ids), also when a later source failed.
  std::vector<std::string> Uploaded{};

  void Fail(support::Error err) {
    if (!Err) Err = std::move(err);
  }
  bool Failed() const { return static_cast<bool>(Err); }

  Workflow& UploadAssets(const support::Context& ctx, const std::vector<deploy::Source>& sources);
  Workflow& CreateDeployment(const support::Context& ctx, const std::string& idempotencyKey);
  Workflow& EvolveDeployment(const support::Context& ctx);
  Workflow& LoadDeploymentByID(const support::Context& ctx, const std::string& id);
  Workflow& Poll(const support::Context& ctx);
};

// The clients against `apiURL`'s scheme and host, over `doer` (empty: the shared client).
Workflow New(const support::Context& ctx, support::slog::Logger logger, api::Secret apiKey,
             std::optional<support::url::URL> apiURL, std::string orgSlug, std::string projectSlug,
             const api::runtime::Doer& doer = {});

// "host:port" of a parsed address, as the clients' options take it.
std::string HostWithPort(const support::url::URL& u);

}  // namespace tool_platform::cli::workflow
