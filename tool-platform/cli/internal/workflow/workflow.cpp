/*
 * Runs a deployment as a chain of steps on one `Workflow`: check the parameters, upload the
 * sources, create or evolve a deployment, then poll it until it ends. Data passes through the
 * object: uploads leave asset forms that the deployment request sends, and the reply leaves the
 * `Deployment` that polling follows. Each step returns the workflow itself and does nothing once
 * an earlier one has failed, so calls can be chained and the error read at the end.
 */
#include "tool-platform/cli/internal/workflow/workflow.h"

#include <utility>

#include "support/format.h"

namespace tool_platform::cli::workflow {

std::string HostWithPort(const support::url::URL& u) { return u.Port.empty() ? u.Host : u.Host + ":" + u.Port; }

support::Error Params::Validate() const {
  if (OrgSlug.empty()) return support::New("organization slug is required");
  if (ProjectSlug.empty()) return support::New("project slug is required");
  if (APIKey.Empty()) return support::New("API key is required");
  if (!APIURL) return support::New("API URL is required");
  return {};
}

// Bad parameters come back as a failed workflow whose clients were not set up; the `Failed` check
// that opens each step keeps them from being used.
Workflow New(const support::Context&, support::slog::Logger logger, api::Secret apiKey,
             std::optional<support::url::URL> apiURL, std::string orgSlug, std::string projectSlug,
             const api::runtime::Doer& doer) {
  Workflow w(std::move(logger));
  w.Params = {std::move(apiKey), std::move(apiURL), std::move(orgSlug), std::move(projectSlug)};
  if (auto err = w.Params.Validate()) {
    w.Fail(err);
    return w;
  }
  // `APIURL` can be dereferenced only because validation passed. Scheme, host and port are all
  // that go on, for example `localhost:8080`; a path in the URL is not.
  api::Options o{w.Params.APIURL->Scheme, HostWithPort(*w.Params.APIURL)};
  const api::runtime::Doer& d = doer ? doer : api::SharedHTTPClient();
  w.AssetsClient = api::NewAssetsClientWithDoer(o, d);
  w.DeploymentsClient = api::NewDeploymentsClientWithDoer(o, d);
  return w;
}

Workflow& Workflow::UploadAssets(const support::Context& ctx, const std::vector<deploy::Source>& sources) {
  if (Failed()) return *this;
  Logger.Info(ctx, "uploading assets");
  // Collected locally and stored after the loop, so a failure leaves the workflow's earlier forms
  // untouched. `Uploaded` grows at once: if the second of three sources fails, it has gained one
  // ID.
  std::vector<deployments::AddOpenAPIv3DeploymentAssetForm> openapi;
  std::vector<deployments::AddFunctionsForm> functions;
  for (const deploy::Source& s : sources) {
    if (auto err = s.Validate()) {
      Fail(support::Errorf("invalid source: %w", err));
      return *this;
    }
    auto up = deploy::Upload(ctx, *AssetsClient,
                             {.APIKey = Params.APIKey.Reveal(), .ProjectSlug = Params.ProjectSlug,
                              .SourceReader = deploy::NewSourceReader(s)});
    if (!up) {
      Fail(support::Errorf("failed to upload asset: %w", up.error()));
      return *this;
    }
    Uploaded.push_back(up->AssetID);
    if (s.Type == deploy::SourceTypeFunction) {
      functions.push_back({up->AssetID, up->Name, gentypes::Slug(up->Slug), up->Runtime});
    } else {
      openapi.push_back({up->AssetID, up->Name, gentypes::Slug(up->Slug)});
    }
  }
  NewOpenAPIAssets = std::move(openapi);
  NewFunctionAssets = std::move(functions);
  return *this;
}

Workflow& Workflow::EvolveDeployment(const support::Context& ctx) {
  if (Failed()) return *this;
  Logger.Info(ctx, "creating deployment with merge strategy");
  api::EvolveRequest req;
  req.OpenAPIv3Assets = NewOpenAPIAssets;
  req.NonBlocking = false;
  req.Functions = NewFunctionAssets;
  req.APIKey = Params.APIKey;
  req.ProjectSlug = Params.ProjectSlug;
  auto out = DeploymentsClient->Evolve(ctx, req);
  if (!out) {
    Fail(support::Errorf("failed to evolve deployment: %w", out.error()));
    return *this;
  }
  // The reply may lack a deployment; the log then shows an empty ID and a later `Poll` fails.
  Deployment = out->Deployment;
  Logger.Info(ctx, "updated deployment", {{"deployment_id", Deployment ? Deployment->ID : std::string()}});
  return *this;
}

Workflow& Workflow::CreateDeployment(const support::Context& ctx, const std::string& idempotencyKey) {
  if (Failed()) return *this;
  Logger.Info(ctx, "creating deployment with replace strategy");
  api::CreateDeploymentRequest req;
  req.APIKey = Params.APIKey;
  req.NonBlocking = false;
  req.ProjectSlug = Params.ProjectSlug;
  req.IdempotencyKey = idempotencyKey;
  req.OpenAPIv3Assets = NewOpenAPIAssets;
  req.Functions = NewFunctionAssets;
  auto out = DeploymentsClient->CreateDeployment(ctx, req);
  if (!out) {
    Fail(support::Errorf("failed to create deployment: %w", out.error()));
    return *this;
  }
  Deployment = out->Deployment;
  Logger.Info(ctx, "created new deployment", {{"deployment_id", Deployment ? Deployment->ID : std::string()}});
  return *this;
}

Workflow& Workflow::LoadDeploymentByID(const support::Context& ctx, const std::string& id) {
  if (Failed()) return *this;
  auto got = DeploymentsClient->GetDeployment(ctx, Params.APIKey, Params.ProjectSlug, id);
  if (!got) {
    Fail(support::Errorf("failed to get deployment '%s': %w", id, got.error()));
    return *this;
  }
  Deployment = std::move(*got);
  return *this;
}

Workflow& Workflow::Poll(const support::Context& ctx) {
  if (Failed()) return *this;
  if (!Deployment) {
    Fail(support::New("poll failed: no deployment found"));
    return *this;
  }
  // One limit covers both the waits and the status requests, and `Release` calls the cancel
  // function on each way out.
  auto [limited, cancel] = support::WithTimeout(ctx, std::chrono::duration_cast<support::Context::Clock::duration>(PollTimeout));
  struct Release {
    support::CancelFunc& c;
    ~Release() { c(); }
  } release{cancel};
  // A copy, since each successful status check replaces `Deployment`.
  const std::string id = Deployment->ID;
  Logger.Info(ctx, "Polling deployment status...", {{"deployment_id", id}});
  for (;;) {
    // The wait comes first, so even a deployment that has already ended is looked at only after
    // one `PollInterval`.
    if (limited.WaitFor(std::chrono::duration_cast<support::Context::Clock::duration>(PollInterval))) {
      // A deadline set by the caller also shows as exceeded on `limited`; `!ctx.Done()` tells the
      // polling limit from it. The minutes in the message are fixed text, here and below, and must
      // be kept in step with `PollTimeout`.
      if (support::Is(limited.Err(), support::ErrDeadlineExceeded) && !ctx.Done()) {
        Fail(support::New("deployment polling timed out after 2 minutes"));
      } else {
        Fail(support::Errorf("deployment polling cancelled: %w", ctx.Err() ? ctx.Err() : limited.Err()));
      }
      return *this;
    }
    LoadDeploymentByID(limited, id);
    if (Failed()) {
      // The time limit that ran out during a status check is the limit, not the check.
      if (limited.Done() && !ctx.Done() && support::Is(limited.Err(), support::ErrDeadlineExceeded))
        Err = support::New("deployment polling timed out after 2 minutes");
      return *this;
    }
    const std::string& status = Deployment->Status;
    Logger.Debug(ctx, "Deployment status check", {{"deployment_id", id}, {"status", status}});
    if (status == "pending") continue;
    // A deployment that ended as `failed` is not a workflow error, so the caller has to read the
    // status as well.
    if (status == "completed" || status == "failed") return *this;
    // An unknown status counts as unfinished: the loop goes on, until the time limit at the
    // latest.
    Logger.Warn(ctx, "Unknown deployment status", {{"status", status}});
  }
}

}  // namespace tool_platform::cli::workflow
