// The deployments service's payload, form and result records and its service client.
//
// Every payload carries the access fields `ApikeyToken`, `SessionToken` and
// `ProjectSlugInput`; they travel as headers, never in a body. A list entry of a payload or
// result may be absent (null); it keeps its place.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/types/endpoint.h"
#include "tool-platform/server/gen/types/types.h"

namespace tool_platform::server::gen::deployments {

// The access fields of a payload.
struct Access {
  // Optional, so a payload can leave out whichever credential the caller does not have; nothing in
  // these structs checks that at least one is set.
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
};
VANTOREL_DECLARE(Access);

// The access fields come from the base, so they are set on the payload itself, as in
// `p.ProjectSlugInput`, and not through a nested member.
struct GetDeploymentPayload : Access {
  std::string ID;
};
VANTOREL_DECLARE(GetDeploymentPayload);
// Adds nothing to `Access`: the request is settled by the caller's access fields alone, with no
// deployment id.
struct GetLatestDeploymentPayload : Access {};
VANTOREL_DECLARE(GetLatestDeploymentPayload);
struct GetActiveDeploymentPayload : Access {};
VANTOREL_DECLARE(GetActiveDeploymentPayload);

// Attaches an already uploaded OpenAPI document to a deployment. `AssetID` is the id from the
// upload's result, not a file name or path.
struct AddOpenAPIv3DeploymentAssetForm {
  std::string AssetID;
  std::string Name;
  types::Slug Slug;
};
VANTOREL_DECLARE(AddOpenAPIv3DeploymentAssetForm);
struct AddFunctionsForm {
  std::string AssetID;
  std::string Name;
  // A `types::Slug`, not a bare string like its neighbours, so it follows whatever conversions
  // that type defines.
  types::Slug Slug;
  std::string Runtime;
};
VANTOREL_DECLARE(AddFunctionsForm);
struct AddDeploymentPackageForm {
  std::string Name;
  // Absent when no version is named, which is not the same as an empty version string.
  std::optional<std::string> Version;
};
VANTOREL_DECLARE(AddDeploymentPackageForm);
struct AddExternalMCPForm {
  std::string RegistryID;
  std::string Name;
  types::Slug Slug;
  std::string RegistryServerSpecifier;
};
VANTOREL_DECLARE(AddExternalMCPForm);
// Same fields as its base but a type of its own. The lists hold shared pointers to the exact type,
// so a `List<AddPackageForm>` cannot be assigned to a `List<AddDeploymentPackageForm>`; creating
// and evolving each need their own.
struct AddPackageForm : AddDeploymentPackageForm {};
VANTOREL_DECLARE(AddPackageForm);

// Separates three cases: `std::nullopt` is no list, an engaged empty vector is a list without
// entries, and a null pointer is an entry that is absent. For example {a, null, b} has size 3 with
// null at index 1. Test the optional first, then each pointer.
template <class T>
using List = std::optional<std::vector<std::shared_ptr<T>>>;

struct CreateDeploymentPayload : Access {
  // The one plain string among the payload's own fields, so it cannot be absent; a caller that
  // forgets it sends an empty key. To repeat the same request under the same key, the caller has
  // to keep the key.
  std::string IdempotencyKey;
  // Three states: true, false and not stated. Test `has_value()` before reading it, since an
  // engaged false also counts as present.
  std::optional<bool> NonBlocking;
  std::optional<std::string> GithubRepo;
  std::optional<std::string> GithubPr;
  std::optional<std::string> GithubSha;
  std::optional<std::string> ExternalID;
  std::optional<std::string> ExternalURL;
  List<AddOpenAPIv3DeploymentAssetForm> Openapiv3Assets;
  List<AddFunctionsForm> Functions;
  List<AddDeploymentPackageForm> Packages;
  List<AddExternalMCPForm> ExternalMcps;
};
VANTOREL_DECLARE(CreateDeploymentPayload);

// Describes a change to a deployment as additions and removals by group, where
// `CreateDeploymentPayload` gives the full contents.
struct EvolvePayload : Access {
  // Optional, unlike the id of `RedeployPayload`, so a payload can be built without naming the
  // deployment to start from.
  std::optional<std::string> DeploymentID;
  std::optional<bool> NonBlocking;
  List<AddOpenAPIv3DeploymentAssetForm> UpsertOpenapiv3Assets;
  List<AddPackageForm> UpsertPackages;
  List<AddFunctionsForm> UpsertFunctions;
  List<AddExternalMCPForm> UpsertExternalMcps;
  // Plain strings in contrast to the upsert lists: an entry cannot be null, and no name, slug or
  // runtime goes with it.
  std::optional<std::vector<std::string>> ExcludeOpenapiv3Assets;
  std::optional<std::vector<std::string>> ExcludePackages;
  std::optional<std::vector<std::string>> ExcludeFunctions;
  std::optional<std::vector<std::string>> ExcludeExternalMcps;
};
VANTOREL_DECLARE(EvolvePayload);

// Not derived from `Access`, so a helper that fills in credentials through an `Access&` does not
// reach this payload; set its three fields directly.
struct RedeployPayload {
  std::string DeploymentID;
  std::optional<std::string> ApikeyToken;
  std::optional<std::string> SessionToken;
  std::optional<std::string> ProjectSlugInput;
};
VANTOREL_DECLARE(RedeployPayload);

struct ListDeploymentsPayload : Access {
  // Left absent for the first page, then set from `NextCursor` of the page before.
  std::optional<std::string> Cursor;
};
VANTOREL_DECLARE(ListDeploymentsPayload);

struct GetDeploymentLogsPayload : Access {
  std::string DeploymentID;
  std::optional<std::string> Cursor;
};
VANTOREL_DECLARE(GetDeploymentLogsPayload);

struct DeploymentSummary {
  std::string ID;
  std::string UserID;
  std::string Status;
  std::string CreatedAt;
  // The counts start at 0, so a summary cannot tell a count that was never filled in from a true
  // zero.
  std::int64_t Openapiv3AssetCount = 0;
  std::int64_t Openapiv3ToolCount = 0;
  std::int64_t FunctionsAssetCount = 0;
  std::int64_t FunctionsToolCount = 0;
};
VANTOREL_DECLARE(DeploymentSummary);

struct DeploymentLogEvent {
  std::string ID;
  // This and `AttachmentType` are separate optionals: one being present does not guarantee the
  // other, so check both.
  std::optional<std::string> AttachmentID;
  std::optional<std::string> AttachmentType;
  std::string CreatedAt;
  std::string Event;
  std::string Message;
};
VANTOREL_DECLARE(DeploymentLogEvent);

struct GetDeploymentResult : types::DeploymentFields {};
VANTOREL_DECLARE(GetDeploymentResult);

// The results that wrap one deployment, absent when the answer holds none.
struct WrappedDeployment {
  // Test this even after a successful call; reading an empty optional with `*` or `->` is
  // undefined behaviour.
  std::optional<types::Deployment> Deployment;
};
VANTOREL_DECLARE(WrappedDeployment);
struct GetLatestDeploymentResult : WrappedDeployment {};
VANTOREL_DECLARE(GetLatestDeploymentResult);
struct GetActiveDeploymentResult : WrappedDeployment {};
VANTOREL_DECLARE(GetActiveDeploymentResult);
struct CreateDeploymentResult : WrappedDeployment {};
VANTOREL_DECLARE(CreateDeploymentResult);
struct EvolveResult : WrappedDeployment {};
VANTOREL_DECLARE(EvolveResult);
struct RedeployResult : WrappedDeployment {};
VANTOREL_DECLARE(RedeployResult);

struct ListDeploymentResult {
  // An absent cursor ends the paging loop. Test the optional and not the length of `Items`.
  std::optional<std::string> NextCursor;
  std::vector<std::shared_ptr<DeploymentSummary>> Items;
};
VANTOREL_DECLARE(ListDeploymentResult);

struct GetDeploymentLogsResult {
  std::optional<std::string> NextCursor;
  // The status belongs to the deployment as a whole, not to the last entry in `Events`.
  std::string Status;
  std::vector<std::shared_ptr<DeploymentLogEvent>> Events;
};
VANTOREL_DECLARE(GetDeploymentLogsResult);

using Endpoint = types::Endpoint;

// The service client: one endpoint per operation, in the service's order.
struct Client {
  // Eight endpoints, of which three have typed methods below; the remaining ones are called
  // through their members.
  Endpoint GetDeploymentEndpoint;
  Endpoint GetLatestDeploymentEndpoint;
  Endpoint GetActiveDeploymentEndpoint;
  Endpoint CreateDeploymentEndpoint;
  Endpoint EvolveEndpoint;
  Endpoint RedeployEndpoint;
  Endpoint ListDeploymentsEndpoint;
  Endpoint GetDeploymentLogsEndpoint;

  support::Result<GetDeploymentResult> GetDeployment(const support::Context& ctx, GetDeploymentPayload p) const;
  support::Result<CreateDeploymentResult> CreateDeployment(const support::Context& ctx, CreateDeploymentPayload p) const;
  support::Result<EvolveResult> Evolve(const support::Context& ctx, EvolvePayload p) const;
};

}  // namespace tool_platform::server::gen::deployments
