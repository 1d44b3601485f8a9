// `DeploymentsClient`: the typed client of the tool platform's deployments service.
//
// `NewDeploymentsClient` wires the service's eight operations (get, latest, active, create,
// evolve, redeploy, list, logs) through the endpoint pipeline over the shared HTTP client,
// with response bodies restored; the wrapper offers create, evolve and get. Every failure comes
// back as "api error: %w" around the pipeline's error (a service error prints its message
// alone, a client-step error "[deployments method]: message"), which stays reachable.
//
//   auto dc = api::NewDeploymentsClient({.Scheme = "https", .Host = "api.example"});
//   auto created = dc.CreateDeployment(ctx, {.APIKey = key, .ProjectSlug = "web", .Functions = forms});
//   if (created && created->Deployment) ... created->Deployment->ID ...
//
// Thread-safety: immutable after construction; operations may run on several threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/cli/internal/api/secret.h"
#include "tool-platform/server/gen/deployments/deployments.h"
#include "tool-platform/server/gen/types/types.h"

namespace tool_platform::cli::api {

namespace deployments = ::tool_platform::server::gen::deployments;

struct CreateDeploymentRequest {
  Secret APIKey{};
  bool NonBlocking = false;
  std::string ProjectSlug{};
  // Empty: a new random key is made for this call.
  std::string IdempotencyKey{};
  std::vector<deployments::AddOpenAPIv3DeploymentAssetForm> OpenAPIv3Assets{};
  std::vector<deployments::AddFunctionsForm> Functions{};
};

struct EvolveRequest {
  std::vector<deployments::AddOpenAPIv3DeploymentAssetForm> OpenAPIv3Assets{};
  bool NonBlocking = false;
  std::vector<deployments::AddFunctionsForm> Functions{};
  Secret APIKey{};
  // Absent: the project's latest deployment is evolved.
  std::optional<std::string> DeploymentID{};
  std::string ProjectSlug{};
};

class DeploymentsClient {
 public:
  explicit DeploymentsClient(deployments::Client client) : client(std::move(client)) {}

  support::Result<deployments::CreateDeploymentResult> CreateDeployment(const support::Context& ctx,
                                                                        const CreateDeploymentRequest& req) const;
  support::Result<gentypes::Deployment> GetDeployment(const support::Context& ctx, const Secret& apiKey,
                                                      const std::string& projectSlug, const std::string& id) const;
  support::Result<deployments::EvolveResult> Evolve(const support::Context& ctx, const EvolveRequest& req) const;
  support::Result<deployments::GetLatestDeploymentResult> GetLatestDeployment(const support::Context& ctx,
                                                                              const Secret& apiKey,
                                                                              const std::string& projectSlug) const;
  support::Result<deployments::GetActiveDeploymentResult> GetActiveDeployment(const support::Context& ctx,
                                                                              const Secret& apiKey,
                                                                              const std::string& projectSlug) const;
  // The generated service client with all eight endpoints.
  const deployments::Client& Service() const { return client; }

 private:
  deployments::Client client;
};

DeploymentsClient NewDeploymentsClient(const Options& options);
// The same over another doer (tests hand in a recording one).
DeploymentsClient NewDeploymentsClientWithDoer(const Options& options, const runtime::Doer& doer);

}  // namespace tool_platform::cli::api
