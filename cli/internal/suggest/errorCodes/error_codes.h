// The error-type suggestion: an overlay that gives every operation of a document the common
// client-error responses it lacks (400, 422, 401, 403, 404 and 429), each as a `$ref` to a
// shared response component.
//
// Where the document already answers a code (or another code of the same group) through a
// referenced response, the overlay reuses the reference its operations use most for it; where
// it does not, the overlay also creates the shared response and its error schema under
// `components`, under names the document does not use yet (BadRequest, BadRequest1, ...).
//
//   auto overlay = errorCodes::BuildErrorCodesOverlay(ctx, "openapi.yaml");
//   if (!overlay) return overlay.error();     // the loader's error, unchanged
//   std::string text;
//   (void)overlay->Format(text);              // version 1.0.0, "Response Codes Overlay"
//
// The result depends only on the document: operations are visited in document order (the
// entries of `paths`, each path item's methods in their written order; a path item given as a
// `$ref` is skipped, webhooks and callbacks are not walked), ties between equally used
// references go to the one met first, and the components to create follow the order in which
// operations first needed them. Two runs give the same overlay.
//
// Every action names its place with a bracket selector (`NewTargetSelector`), so paths holding
// quotes or backslashes are targeted exactly. An operation without a `responses` object gets one
// (the action targets the operation), and a document without `components` gets them (the
// actions target the root): applying the overlay never leaves a `$ref` pointing nowhere.
//
// Nothing here writes files or talks to the network. Thread-safety: each call has its own state.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/openapi/fwd.h"
#include "openapi/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::suggest::errorCodes {

// Related status codes that share one response component.
struct errorGroup {
  std::string name;
  std::vector<std::string> codes;  // three-digit texts
  std::string description;         // the response component's description
  std::string schemaName;          // the schema component to create (a free name)
  std::string responseName;        // the response component to create (a free name)

  friend bool operator==(const errorGroup&, const errorGroup&) = default;
};

class errorGroupSlice : public std::vector<errorGroup> {
 public:
  using std::vector<errorGroup>::vector;

  // Every group's codes, in group order: 400, 422, 401, 403, 404, 429 for the built-in groups.
  std::vector<std::string> AllCodes() const;
  // The first group holding `code`, or an empty group.
  errorGroup FindCode(std::string_view code) const;
  // Gives each group a response name and a schema name that the document's `responses` and
  // `schemas` components do not use (compared with the document's names only).
  void DeduplicateComponentNames(const ::openapi::openapi::OpenAPI* document);
};

// The four built-in groups, a fresh copy on every call: BadRequest (400, 422), Unauthorized
// (401, 403), NotFound (404) and RateLimited (429).
errorGroupSlice initErrorGroups();

// Loads the document at `location` (a path, a URL or a registry reference, as
// `cli::schemas::LoadDocument` takes it) and builds its error-type overlay.
support::Result<::openapi::overlay::Overlay> BuildErrorCodesOverlay(const support::Context& ctx,
                                                                    std::string_view location);

// From a response key of an operation (such as "401" or "4XX") to the `$ref` texts found under
// it with their numbers of uses, in the order first met.
using referenceCounts = std::map<std::string, std::vector<std::pair<std::string, int>>>;
// From a response key to the `$ref` chosen for it.
using chosenReferences = std::map<std::string, std::string>;

class builder {
 public:
  builder(std::shared_ptr<::openapi::openapi::OpenAPI> document, errorGroupSlice groups)
      : document_(std::move(document)), errorGroups_(std::move(groups)) {}

  ::openapi::overlay::Overlay Build() const;

  // The `$ref` for a code an operation lacks, and whether it exists in the document: the
  // chosen reference of the code (or of its "NXX" or "Nxx" key), else that of another code
  // of its group, else a new reference to the group's response component.
  std::pair<std::string, bool> getReferenceForCode(const chosenReferences& chosen, std::string_view code) const;

 private:
  std::shared_ptr<::openapi::openapi::OpenAPI> document_;
  errorGroupSlice errorGroups_;
};

// The response keys to try for a code: "422" gives "422", "4XX", "4xx".
std::array<std::string, 3> possibleCodes(std::string_view code);

// The first of the code's possible keys present in the responses (exact lookup), with that key;
// nothing for absent responses. `default` is never considered.
std::optional<std::pair<std::shared_ptr<::openapi::openapi::ReferencedResponse>, std::string>> getResponseForCode(
    const ::openapi::openapi::Responses* responses, std::string_view code);

// One more use of `ref` under `key`.
void incrementCount(referenceCounts& counts, const std::string& key, const std::string& ref);

// The most used reference of each key; among equally used ones the first met. Keys whose
// choice would be empty get no entry.
chosenReferences keepOnlyMostUsed(const referenceCounts& counts);

// The key and value of the error schema component of the group:
// {type: object, x-vantorel-suggested-error: true, properties: {message: {type: string}},
//  additionalProperties: true}.
std::pair<support::yaml::NodePtr, support::yaml::NodePtr> getSchemaNodes(const errorGroup& group);

// The key and value of the group's response component: its description and JSON content whose
// schema refers to the group's schema component.
std::pair<support::yaml::NodePtr, support::yaml::NodePtr> getComponentNodes(const errorGroup& group);

// `name` when unused, else the first of name1, name2, ... that is unused (exact comparison).
std::string findUnusedName(std::string_view name, const std::vector<std::string>& namesInUse);

}  // namespace cli::suggest::errorCodes
