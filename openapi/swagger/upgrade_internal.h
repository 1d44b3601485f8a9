// The steps of the upgrade (upgrade.h), shared by upgrade.cpp (the document level) and
// upgrade_paths.cpp (paths, operations, parameters, responses) and reached by their tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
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
  // Where the objects of Swagger locations stand in the new document, as JSON pointers in
  // canonical form (canonicalPointer): "/paths/~1pets/get/responses/200/schema" →
  // "/paths/~1pets/get/responses/200/content/application~1json/schema". The final pass
  // rewrites the local references into Swagger locations by it (`relocatedRef`).
  mutable std::unordered_map<std::string, std::string> relocated{};
  void relocate(std::string from, std::string to) const { relocated.emplace(std::move(from), std::move(to)); }

  const UpgradeOptions* options = nullptr;
  // Parameters and responses read from other files, by their canonical reference: the Swagger
  // object and the component name it gets (importedParameter, importedResponse).
  struct Imported {
    std::shared_ptr<Parameter> parameter;
    std::shared_ptr<Response> response;
    std::string name;
  };
  mutable std::map<std::string, Imported> imported{};
  mutable std::map<std::string, support::yaml::NodePtr> files{};  // parsed other files, by path
  mutable std::unordered_set<std::string> takenParameters{}, takenResponses{};  // component names in use
};

// The parameter (or response) a reference into another file leads to, read, with the component
// name it takes in the new document; null when there is no reader, the file cannot be read or
// the pointer leads to no such object.
const upgradeScope::Imported* importedParameter(const upgradeScope& scope, std::string_view ref);
const upgradeScope::Imported* importedResponse(const upgradeScope& scope, std::string_view ref);

// One JSON-pointer token for `name` ("~" as "~0", "/" as "~1").
std::string pointerToken(std::string_view name);
// A JSON pointer with each token decoded (percent escapes, "~1", "~0") and escaped again, so
// that two spellings of one place compare equal.
std::string canonicalPointer(std::string_view pointer);
// A local reference into a Swagger location ("#/paths/...", "#/parameters/X/schema") as the
// reference to where that object stands in the new document: the longest relocated prefix of
// its pointer, with the rest kept. nullopt when no prefix was relocated.
std::optional<std::string> relocatedRef(const upgradeScope& scope, std::string_view ref);
// The first media type `contentFor` writes for `types`, as a pointer token.
std::string firstMediaTypeToken(std::span<const std::string> types);

// One JSON-pointer token as the name it stands for: percent escapes decoded, then "~1" and
// "~0".
std::string decodePointerToken(std::string_view token);

ExtensionsPtr copyExtensions(const ExtensionsPtr& source);
std::string localComponentName(std::string_view ref);

// The global parameter a `$ref` leads to (by its decoded last segment), or null.
const Parameter* globalParameter(const upgradeScope& scope, std::string_view ref);
// "#/components/<kind>/" and the component name a local reference's last segment names.
std::string componentRef(const upgradeScope& scope, std::string_view prefix, const RenameTable& table,
                         std::string_view ref);

std::shared_ptr<oa::Paths> convertPaths(const upgradeScope& scope);
// `at`: the path item's pointer ("/paths/~1pets"), the same in both documents.
std::shared_ptr<oa::ReferencedPathItem> convertPathItem(const upgradeScope& scope, const PathItem& item,
                                                        std::string_view at = {});
// `inherited`: the `body` and `formData` parameters of the path item (entries may be `$ref`s).
// `from` and `to`: the operation's pointer in the Swagger document and in the new one (the
// method in lower case), for the relocations; empty for none.
std::shared_ptr<oa::Operation> convertOperation(const upgradeScope& scope, const Operation& op,
                                                std::span<const ReferencedParameter* const> inherited = {},
                                                std::string_view from = {}, std::string_view to = {});
std::shared_ptr<oa::Parameter> convertParameter(const Parameter* param);
o3::JSONSchemaRef schemaForSwaggerParamType(const Parameter* param, bool includeDescription);
// `from` and `to`: the response's pointer in the Swagger document and in the new one, for the
// relocations; empty for none.
std::shared_ptr<oa::ReferencedResponse> convertReferencedResponse(const upgradeScope& scope,
                                                                  const ReferencedResponse* ref,
                                                                  std::span<const std::string> mediaTypes,
                                                                  std::string_view from = {}, std::string_view to = {});
// Registers where a response at `from` went (`to`): its schema into the first media type, its
// headers' items below their schemas.
void relocateResponse(const upgradeScope& scope, const Response& response, std::span<const std::string> mediaTypes,
                      const std::string& from, const std::string& to);
// Registers where a non-body parameter at `from` went (`to`), with its items below its schema.
void relocateParameter(const upgradeScope& scope, const std::string& from, const std::string& to);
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
void rewriteRefTargets(const support::Context& ctx, oa::OpenAPI& doc, const upgradeScope& scope);

}  // namespace openapi::swagger
