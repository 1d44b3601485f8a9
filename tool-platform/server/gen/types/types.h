// Records shared by the tool platform's services: the deployment and its parts, and `Slug`.
//
// A `Slug` is text; where a response validator checks one, "^[a-z0-9_-]{1,128}$" is tested
// first and then a length of at most 40 code points. Request forms send slugs unchecked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace tool_platform::server::gen::types {

VANTOREL_TEXT(Slug, "types.Slug");

struct OpenAPIv3DeploymentAsset {
  std::string ID;
  std::string AssetID;
  std::string Name;
  types::Slug Slug;
};
VANTOREL_DECLARE(OpenAPIv3DeploymentAsset);

struct DeploymentFunctions {
  std::string ID;
  std::string AssetID;
  std::string Name;
  types::Slug Slug;
  std::string Runtime;
};
VANTOREL_DECLARE(DeploymentFunctions);

struct DeploymentPackage {
  std::string ID;
  std::string Name;
  std::string Version;
};
VANTOREL_DECLARE(DeploymentPackage);

struct DeploymentExternalMCP {
  std::string ID;
  std::string RegistryID;
  std::string Name;
  types::Slug Slug;
  std::string RegistryServerSpecifier;
};
VANTOREL_DECLARE(DeploymentExternalMCP);

// The fields of a deployment, shared by `Deployment` and the result of "getDeployment".
struct DeploymentFields {
  std::string ID;
  std::string OrganizationID;
  std::string ProjectID;
  std::string UserID;
  std::string CreatedAt;
  std::string Status;
  std::optional<std::string> IdempotencyKey;
  std::optional<std::string> GithubRepo;
  std::optional<std::string> GithubPr;
  std::optional<std::string> GithubSha;
  std::optional<std::string> ExternalID;
  std::optional<std::string> ExternalURL;
  std::optional<std::string> ClonedFrom;
  std::int64_t Openapiv3ToolCount = 0;
  // A null entry of a list stays an absent entry at its index.
  std::vector<std::shared_ptr<OpenAPIv3DeploymentAsset>> Openapiv3Assets;
  std::int64_t FunctionsToolCount = 0;
  std::optional<std::vector<std::shared_ptr<DeploymentFunctions>>> FunctionsAssets;
  std::vector<std::shared_ptr<DeploymentPackage>> Packages;
  std::optional<std::vector<std::shared_ptr<DeploymentExternalMCP>>> ExternalMcps;
};
VANTOREL_DECLARE(DeploymentFields);

struct Deployment : DeploymentFields {};
VANTOREL_DECLARE(Deployment);

}  // namespace tool_platform::server::gen::types
