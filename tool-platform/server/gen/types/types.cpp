/*
 * Gives the reflection macros a member list for each deployment record declared in the header,
 * under a name string such as "types.DeploymentPackage". The lists stand apart from the structs
 * and follow their member order, so a member added to a struct appears here only once it is added
 * to the matching list as well.
 */
#include "tool-platform/server/gen/types/types.h"

namespace tool_platform::server::gen::types {

VANTOREL_RECORD(OpenAPIv3DeploymentAsset, "types.OpenAPIv3DeploymentAsset", VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(AssetID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""));
VANTOREL_RECORD(DeploymentFunctions, "types.DeploymentFunctions", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(AssetID, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(Runtime, ""));
VANTOREL_RECORD(DeploymentPackage, "types.DeploymentPackage", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Version, ""));
VANTOREL_RECORD(DeploymentExternalMCP, "types.DeploymentExternalMCP", VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(RegistryID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(RegistryServerSpecifier, ""));
// Optional members are listed like the required ones; the difference shows only in their C++ types
// in the header.
VANTOREL_RECORD(DeploymentFields, "types.DeploymentFields", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(OrganizationID, ""),
                VANTOREL_FIELD(ProjectID, ""), VANTOREL_FIELD(UserID, ""), VANTOREL_FIELD(CreatedAt, ""),
                VANTOREL_FIELD(Status, ""), VANTOREL_FIELD(IdempotencyKey, ""), VANTOREL_FIELD(GithubRepo, ""),
                VANTOREL_FIELD(GithubPr, ""), VANTOREL_FIELD(GithubSha, ""), VANTOREL_FIELD(ExternalID, ""),
                VANTOREL_FIELD(ExternalURL, ""), VANTOREL_FIELD(ClonedFrom, ""), VANTOREL_FIELD(Openapiv3ToolCount, ""),
                VANTOREL_FIELD(Openapiv3Assets, ""), VANTOREL_FIELD(FunctionsToolCount, ""),
                VANTOREL_FIELD(FunctionsAssets, ""), VANTOREL_FIELD(Packages, ""), VANTOREL_FIELD(ExternalMcps, ""));
// Deployment declares no member beyond DeploymentFields, so it names just its base and a change to
// the base's list needs no second edit here.
VANTOREL_RECORD(Deployment, "types.Deployment", VANTOREL_BASE(DeploymentFields, ""));

}  // namespace tool_platform::server::gen::types
