// The steps of a merge, shared by the package's sources and exposed for its tests.
//
// Terms: the merged document (the first input, changed in place), the incoming document (the
// input being folded in), the counter (the 1-based position of an input).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/tag.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::merge {

namespace oa = ::openapi::openapi;

inline constexpr std::string_view kNameOverride = "x-vantorel-name-override";
inline constexpr std::string_view kModelNamespace = "x-vantorel-model-namespace";

using Warnings = std::vector<support::Error>;
using Requirements = std::vector<std::shared_ptr<oa::SecurityRequirement>>;
using RenameMap = std::unordered_map<std::string, std::string>;

// The text with every letter in its lower case (ASCII, Latin-1, Greek and Cyrillic letters).
std::string FoldCase(std::string_view text);

// --- document-level security (absent and present-but-empty differ)

bool HasDocumentSecurity(const oa::OpenAPI& doc);
void SetDocumentSecurity(oa::OpenAPI& doc, std::optional<Requirements> list);
std::optional<Requirements> DocumentSecurity(const oa::OpenAPI& doc);
// Leaves the document without a `servers` key.
void ClearDocumentServers(oa::OpenAPI& doc);

// --- merge state (paths, operation ids, tags)

struct tagEntry {
  std::string currentName;
  std::string ns;
  bool suffixed = false;
};
struct opProvenance {
  std::string ns;
  int counter = 0;
};
struct opIdEntry {
  std::string path;
  std::string method;
  std::string ns;
};
struct mergeState {
  std::unordered_map<std::string, std::vector<tagEntry>> tagTracker;
  std::unordered_map<std::string, opProvenance> opTracker;
  std::unordered_map<std::string, std::vector<opIdEntry>> opIdTracker;
  // Where each webhook operation came from ("name|method"), for the id de-duplication.
  std::unordered_map<std::string, opProvenance> webhookTracker;
  // A path left without operations was deleted: one that a later input brings again stands
  // at the end of the paths, which the written tree must be told (alignPathOrder).
  bool pathDeleted = false;
};

mergeState newMergeState();
std::string disambiguatingSuffix(const std::string& ns, int counter);
void initMergeState(mergeState& state, oa::OpenAPI& doc, const std::string& ns);
void registerOp(mergeState& state, const std::string& path, const std::string& method, const std::string& ns,
                int counter, const std::shared_ptr<oa::Operation>& op);
void unregisterOp(mergeState& state, const std::string& path, const std::string& method,
                  const std::shared_ptr<oa::Operation>& op);
Warnings mergePathsWithState(mergeState& state, oa::OpenAPI& merged, oa::OpenAPI& incoming, const std::string& ns,
                             int counter);
Warnings mergePathItemObjects(oa::PathItem& existing, oa::PathItem& incoming);
std::pair<std::shared_ptr<oa::ReferencedPathItem>, Warnings> mergeReferencedPathItems(
    std::shared_ptr<oa::ReferencedPathItem> a, std::shared_ptr<oa::ReferencedPathItem> b);
void deduplicateOperationIds(mergeState& state, oa::OpenAPI& merged);
// Syncs the document and puts the pairs of its paths mapping in the order of its paths map: a
// sync keeps the place a key has in the tree, also one that was deleted and added again.
support::Error alignPathOrder(const support::Context& ctx, oa::OpenAPI& doc);

// --- small merges of the pipeline

std::optional<std::string> appendStrPtrs(const std::optional<std::string>& a, const std::optional<std::string>& b);
std::string derefStr(const std::optional<std::string>& s);
void mergeInfo(oa::Info& merged, oa::Info& incoming);
// The merged list, and the later list when it is kept apart.
std::pair<std::vector<std::shared_ptr<oa::Server>>, std::vector<std::shared_ptr<oa::Server>>> mergeServers(
    std::vector<std::shared_ptr<oa::Server>> earlier, std::vector<std::shared_ptr<oa::Server>> later, bool keepApart);
void setOperationServers(oa::OpenAPI& doc, const std::vector<std::shared_ptr<oa::Server>>& servers);
std::vector<std::shared_ptr<oa::ReferencedParameter>> mergeParameters(
    std::vector<std::shared_ptr<oa::ReferencedParameter>> earlier,
    std::vector<std::shared_ptr<oa::ReferencedParameter>> later);
// Whether `incoming` is strictly newer than `current` ("3.1" = "3.1.0"; an unparsable
// current version gives way to any).
bool takeIncomingVersion(std::string_view current, std::string_view incoming);

// --- components and equivalence

std::pair<std::shared_ptr<::openapi::extensions::Extensions>, Warnings> mergeExtensions(
    std::shared_ptr<::openapi::extensions::Extensions> merged, std::shared_ptr<::openapi::extensions::Extensions> incoming);
Warnings mergeComponents(oa::Components& merged, oa::Components& incoming);
support::Error isSchemaEquivalent(const ::openapi::jsonschema::oas3::JSONSchemaRef& a,
                                  const ::openapi::jsonschema::oas3::JSONSchemaRef& b);
// Instantiated for the nine reference wrappers, `Operation`, `ExternalDocumentation`,
// `Extensions` and `SecurityScheme`.
template <class T>
support::Error isReferencedEquivalent(const T* a, const T* b);
template <class T>
support::Error isReferencedEquivalent(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return isReferencedEquivalent<T>(a.get(), b.get());
}
bool isEquivalentIgnoringDescriptiveAndNamespaceFields(const oa::SecurityScheme* a, const oa::SecurityScheme* b);
void stripDescriptiveFields(const support::yaml::NodePtr& node);
void stripVantorelExtensions(const support::yaml::NodePtr& node);

// --- security requirements

struct CapturedSecurity {
  std::optional<Requirements> list;
  std::unordered_map<std::string, std::string> fingerprints;
};
CapturedSecurity captureOriginalSecurity(const oa::OpenAPI& doc);
std::string fingerprintSecurityScheme(const oa::SecurityScheme& scheme);
bool securityRequirementsEqual(const std::optional<Requirements>& a, const std::optional<Requirements>& b);
bool originalSecurityEqual(const CapturedSecurity& a, const CapturedSecurity& b);
// Sets both documents' document-level lists and gives the captured security to carry on.
CapturedSecurity mergeSecurity(oa::OpenAPI& merged, oa::OpenAPI& incoming, const CapturedSecurity& mergedCaptured,
                               const CapturedSecurity& incomingCaptured);
void setOperationSecurity(oa::OpenAPI& doc, const std::optional<Requirements>& list);
void setExplicitNoSecurity(oa::OpenAPI& doc);
bool hasAnyOperationInlineSecurity(const oa::OpenAPI& doc);

// --- namespaces

support::Error validateNamespace(const std::string& ns);
support::Error validateNamespaceSlice(const std::vector<std::string>& namespaces, std::size_t count);
struct namespaceMappings {
  RenameMap Parameters, Responses, RequestBodies, Headers, SecuritySchemes;
};
RenameMap applyNamespaceToSchemas(oa::OpenAPI& doc, const std::string& ns);
RenameMap applyNamespaceToParameters(oa::OpenAPI& doc, const std::string& ns);
RenameMap applyNamespaceToResponses(oa::OpenAPI& doc, const std::string& ns);
RenameMap applyNamespaceToRequestBodies(oa::OpenAPI& doc, const std::string& ns);
RenameMap applyNamespaceToHeaders(oa::OpenAPI& doc, const std::string& ns);
RenameMap applyNamespaceToSecuritySchemes(oa::OpenAPI& doc, const std::string& ns);
support::Error updateAllReferencesInDocument(const support::Context& ctx, oa::OpenAPI& doc, const RenameMap& schemas,
                                             const namespaceMappings& mappings);
void updateComponentRef(std::string& ref, const RenameMap& mapping, std::string_view kind);
void updateSecurityRequirements(oa::OpenAPI& doc, const RenameMap& mapping);

// --- security-scheme de-duplication

Warnings deduplicateSecuritySchemes(oa::OpenAPI& doc);
bool areMergeableSecuritySchemes(const oa::SecurityScheme* a, const oa::SecurityScheme* b);
void mergeOAuth2Scopes(oa::SecurityScheme& survivor, const std::vector<const oa::SecurityScheme*>& members);

// --- tags

std::pair<RenameMap, RenameMap> mergeTagsWithState(mergeState& state, oa::OpenAPI& merged, oa::OpenAPI& incoming,
                                                   const std::string& ns, int counter);
bool tagsContentEqual(const oa::Tag* a, const oa::Tag* b);
void updateOperationTagRefs(oa::OpenAPI& doc, const RenameMap& renames);
void normalizeOperationTags(oa::OpenAPI& doc);

// --- the pipeline

support::Result<std::shared_ptr<oa::OpenAPI>> loadOpenAPIDocument(const support::Context& ctx, std::string_view bytes);
struct MergeStepResult {
  CapturedSecurity captured;
  Warnings warnings;
};
MergeStepResult mergeDocumentsWithState(mergeState& state, oa::OpenAPI& merged, oa::OpenAPI& incoming,
                                        const CapturedSecurity& mergedCaptured, const std::string& ns,
                                        const CapturedSecurity& incomingCaptured, int counter);
// The merged bytes (absent on failure) and, beside bytes, the joined warnings.
struct MergeOutput {
  std::optional<std::string> bytes;
  support::Error err;
};
// `locations` (one per input, or none) and `outLocation` name the files the inputs come from
// and the output goes to: relative references to other files are rebased from each input's
// folder to the output's, so that they lead where they led.
MergeOutput merge(const support::Context& ctx, const std::vector<std::string>& contents,
                  const std::vector<std::string>& namespaces, bool yamlOut,
                  const std::vector<std::string>& locations = {}, const std::string& outLocation = {});

// --- references to other files

// `ref` read against the folder `fromDir`, written to read the same against `toDir`: a
// relative file reference ("pet.yaml#/Pet", "../common.yaml") gets the path from `toDir` to
// its file ("./specs/pet.yaml#/Pet"); local references ("#/..."), absolute paths and URLs stay.
std::string rebasedReference(std::string_view ref, const std::string& fromDir, const std::string& toDir);
// Rebases every reference of the document (schemas and the objects that may be references)
// from `fromDir` to `toDir`; nothing when the folders are one or the document names its own
// base (`$self`).
void rebaseExternalReferences(const support::Context& ctx, oa::OpenAPI& doc, const std::string& fromDir,
                              const std::string& toDir);
// The `$ref` value node of an operation written as a reference to another file, or null.
support::yaml::NodePtr operationRefNode(const support::yaml::NodePtr& operation);
// Rebases every `$ref` of a bare node tree (outside example and default values, enumerations
// and extensions), in place.
void rebaseTreeReferences(const support::yaml::NodePtr& node, const std::string& fromDir, const std::string& toDir,
                          int depth = 0);
// Puts in place of each operation of `paths` and `webhooks` written as a reference to another
// file ("get: {$ref: ops/list.yaml}") the operation that file holds, its references rebased to
// the document's folder; files are read through `read` (kept to the document's folder). An
// operation whose file cannot be read stays a reference.
void inlineOperationReferences(const support::yaml::NodePtr& root, const std::string& dir,
                               const std::function<support::Result<std::string>(const std::string&)>& read);

// The operations of the inline path items of a path-item map, in order: (path, method, op).
template <class F>
void ForEachOperation(const std::shared_ptr<oa::PathItemMap>& items, F&& visit) {
  if (!items) return;
  items->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& w) {
    if (!w || w->IsReference() || !w->Object || !w->Object->Map) return true;
    w->Object->Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>& op) {
      if (op) visit(path, m.str(), op);
      return true;
    });
    return true;
  });
}
std::shared_ptr<oa::PathItemMap> PathMap(const oa::OpenAPI& doc);

}  // namespace cli::merge
