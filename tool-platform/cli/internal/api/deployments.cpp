/*
 * Turns plain request records into payloads of the deployments service and sends them through
 * endpoints wired at construction. Each call fills a payload, revealing the key only at that
 * point, hands it to the service client or straight to an endpoint, and puts the same prefix on a
 * failure. Bodies are restored, so a streamed answer is read into memory before it is decoded.
 */
#include "tool-platform/cli/internal/api/deployments.h"

#include <memory>
#include <utility>

#include "support/text/uuid.h"
#include "tool-platform/server/gen/http/deployments/client/client.h"

namespace tool_platform::cli::api {

namespace dc = ::tool_platform::server::gen::http::deployments::client;

namespace {

// Copies each item into a shared_ptr of its own, in the same order, because the caller's request
// is const and keeps its items. Two items give two non-null pointers; an empty vector gives an
// empty list.
template <class T>
deployments::List<T> ListOf(const std::vector<T>& items) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(std::make_shared<T>(item));
  return out;
}

support::Error APIError(const support::Error& err) { return support::Errorf("api error: %w", err); }

}  // namespace

DeploymentsClient NewDeploymentsClientWithDoer(const Options& options, const runtime::Doer& doer) {
  dc::Client http = dc::NewClient(options.Scheme, options.Host, doer, runtime::JSONEncoderMaker(),
                                  runtime::JSONDecoderMaker(), /*restoreBody=*/true);
  deployments::Client svc;
  TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS(TOOL_PLATFORM_API_WIRE_, http, svc, dc)
  return DeploymentsClient(std::move(svc));
}

DeploymentsClient NewDeploymentsClient(const Options& options) {
  return NewDeploymentsClientWithDoer(options, SharedHTTPClient());
}

support::Result<deployments::CreateDeploymentResult> DeploymentsClient::CreateDeployment(
    const support::Context& ctx, const CreateDeploymentRequest& req) const {
  std::string key = req.IdempotencyKey;
  // A key given by the caller is sent unchanged, so a retry meant to count as the same request
  // must pass the same key again. With an empty key, each call draws a fresh UUID and two calls
  // look unrelated.
  if (key.empty()) {
    auto id = support::text::NewUUIDv4();
    // Without a key nothing is sent: the call ends here, with the prefix written out so that the
    // message also names the failed step.
    if (!id) return std::unexpected(support::Errorf("api error: make idempotency key: %w", id.error()));
    key = id->String();
  }
  deployments::CreateDeploymentPayload p;
  p.ApikeyToken = req.APIKey.Reveal();
  p.ProjectSlugInput = req.ProjectSlug;
  p.IdempotencyKey = std::move(key);
  p.NonBlocking = req.NonBlocking;
  p.Openapiv3Assets = ListOf(req.OpenAPIv3Assets);
  p.Functions = ListOf(req.Functions);
  auto out = client.CreateDeployment(ctx, std::move(p));
  if (!out) return std::unexpected(APIError(out.error()));
  return out;
}

support::Result<gentypes::Deployment> DeploymentsClient::GetDeployment(const support::Context& ctx, const Secret& apiKey,
                                                                       const std::string& projectSlug,
                                                                       const std::string& id) const {
  deployments::GetDeploymentPayload p;
  p.ApikeyToken = apiKey.Reveal();
  p.ProjectSlugInput = projectSlug;
  p.ID = id;
  auto out = client.GetDeployment(ctx, std::move(p));
  if (!out) return std::unexpected(APIError(out.error()));
  gentypes::Deployment d;
  // Only the DeploymentFields base is moved across, which lets the operation's result become the
  // shared Deployment type. A field added outside that base would not arrive here and would need
  // its own assignment.
  static_cast<gentypes::DeploymentFields&>(d) = std::move(static_cast<gentypes::DeploymentFields&>(*out));
  return d;
}

support::Result<deployments::EvolveResult> DeploymentsClient::Evolve(const support::Context& ctx,
                                                                     const EvolveRequest& req) const {
  deployments::EvolvePayload p;
  p.ApikeyToken = req.APIKey.Reveal();
  p.ProjectSlugInput = req.ProjectSlug;
  p.DeploymentID = req.DeploymentID;
  p.NonBlocking = req.NonBlocking;
  p.UpsertOpenapiv3Assets = ListOf(req.OpenAPIv3Assets);
  p.UpsertFunctions = ListOf(req.Functions);
  // emplace() makes these five fields present with an empty value, where leaving them alone would
  // keep them absent. An evolve from this client thus upserts assets and functions only, and names
  // no package to add and nothing to exclude.
  p.UpsertPackages.emplace();
  p.ExcludeOpenapiv3Assets.emplace();
  p.ExcludePackages.emplace();
  p.ExcludeFunctions.emplace();
  p.ExcludeExternalMcps.emplace();
  auto out = client.Evolve(ctx, std::move(p));
  if (!out) return std::unexpected(APIError(out.error()));
  return out;
}

support::Result<deployments::GetLatestDeploymentResult> DeploymentsClient::GetLatestDeployment(
    const support::Context& ctx, const Secret& apiKey, const std::string& projectSlug) const {
  deployments::GetLatestDeploymentPayload p;
  p.ApikeyToken = apiKey.Reveal();
  p.ProjectSlugInput = projectSlug;
  // Calls the endpoint itself instead of a service client method. The template argument names the
  // result type expected in the endpoint's generic payload, so it has to match the operation being
  // called.
  auto out = gentypes::CallEndpoint<deployments::GetLatestDeploymentResult>(client.GetLatestDeploymentEndpoint, ctx,
                                                                             std::move(p));
  if (!out) return std::unexpected(APIError(out.error()));
  return out;
}

support::Result<deployments::GetActiveDeploymentResult> DeploymentsClient::GetActiveDeployment(
    const support::Context& ctx, const Secret& apiKey, const std::string& projectSlug) const {
  deployments::GetActiveDeploymentPayload p;
  p.ApikeyToken = apiKey.Reveal();
  p.ProjectSlugInput = projectSlug;
  auto out = gentypes::CallEndpoint<deployments::GetActiveDeploymentResult>(client.GetActiveDeploymentEndpoint, ctx,
                                                                             std::move(p));
  if (!out) return std::unexpected(APIError(out.error()));
  return out;
}

}  // namespace tool_platform::cli::api
