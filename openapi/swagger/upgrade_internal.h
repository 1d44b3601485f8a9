// The steps of the upgrade (upgrade.h), shared by upgrade.cpp (the document level) and
// upgrade_paths.cpp (paths, operations, parameters, responses) and reached by their tests.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/swagger/swagger.h"
#include "support/context.h"

namespace openapi::swagger {

namespace oa = ::openapi::openapi;
namespace o3 = ::openapi::jsonschema::oas3;

// Source name → component name, for the names that change (upgrade.h).
using RenameTable = std::unordered_map<std::string, std::string>;
struct componentNames {
  RenameTable schemas, parameters, responses, securitySchemes;
};

// The new names of the components whose names OpenAPI 3.0 does not allow.
componentNames renameComponents(const Swagger& doc);
// The name `name` has in the new document.
const std::string& renamed(const RenameTable& table, const std::string& name);
// Whether `name` is a valid OpenAPI 3.0 component key.
bool isComponentName(std::string_view name);

// What the conversions of one document share.
struct upgradeScope {
  const Swagger& doc;
  componentNames names;
};

// One JSON-pointer token as the name it stands for: percent escapes decoded, then "~1" and
// "~0".
std::string decodePointerToken(std::string_view token);

ExtensionsPtr copyExtensions(const ExtensionsPtr& source);
std::string localComponentName(std::string_view ref);

// The global parameter a `$ref` leads to (by its decoded last segment), or null.
const Parameter* globalParameter(const upgradeScope& scope, std::string_view ref);
// "#/components/<kind>/" and the component name a local reference's last segment names.
std::string componentRef(std::string_view prefix, const RenameTable& table, std::string_view ref);

std::shared_ptr<oa::Paths> convertPaths(const upgradeScope& scope);
std::shared_ptr<oa::ReferencedPathItem> convertPathItem(const upgradeScope& scope, const PathItem& item);
// `inherited`: the `body` and `formData` parameters of the path item (entries may be `$ref`s).
std::shared_ptr<oa::Operation> convertOperation(const upgradeScope& scope, const Operation& op,
                                                std::span<const ReferencedParameter* const> inherited = {});
std::shared_ptr<oa::Parameter> convertParameter(const Parameter* param);
o3::JSONSchemaRef schemaForSwaggerParamType(const Parameter* param, bool includeDescription);
std::shared_ptr<oa::ReferencedResponse> convertReferencedResponse(const upgradeScope& scope,
                                                                  const ReferencedResponse* ref,
                                                                  std::span<const std::string> mediaTypes);
// The inline form of `convertReferencedResponse`.
std::shared_ptr<oa::ReferencedResponse> convertResponse(const Response& response,
                                                        std::span<const std::string> mediaTypes);
support::yaml::NodePtr exampleForMediaType(std::string_view mediaType, const Response& response);
std::shared_ptr<oa::HeaderMap> convertResponseHeaders(const HeaderMap* headers);
std::vector<std::shared_ptr<oa::SecurityRequirement>> convertSecurityRequirements(
    const upgradeScope& scope, const std::vector<std::shared_ptr<SecurityRequirement>>& source);

// A `content` map with one media type per entry of `types` (trimmed, empty ones skipped, a
// repeated one replacing the earlier value in place), each holding `schema`.
std::shared_ptr<oa::MediaTypeMap> contentFor(std::span<const std::string> types, const JSONSchemaRef& schema,
                                             const Response* examples = nullptr);

// The schema pass over the finished document: references into `#/definitions/`, `type:
// file` and discriminators written as texts.
void rewriteRefTargets(const support::Context& ctx, oa::OpenAPI& doc, const componentNames& names);

}  // namespace openapi::swagger
