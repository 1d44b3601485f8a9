/*
 * Builds an overlay that gives the operations of an OpenAPI document the common 4xx error
 * responses they lack. BuildErrorCodesOverlay loads the document, renames the built-in error
 * groups around component names already taken, and passes both to the builder. Build then walks
 * the operations once, noting missing codes and counting which response references are in use.
 * Afterwards it fills each gap with the most used matching reference, or with a new component made
 * from the code's group. Renaming has to come first, because the same names go into the references
 * and into the components they point to.
 */
#include "cli/internal/suggest/errorCodes/error_codes.h"

#include <algorithm>

#include "cli/internal/schemas/schemas.h"
#include "core/suggestions/modification.h"
#include "core/yamlutil/builder.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/responses.h"
#include "support/format.h"

namespace cli::suggest::errorCodes {
namespace oa = ::openapi::openapi;
namespace ov = ::openapi::overlay;
namespace y = support::yaml;

namespace {

y::NodePtr Scalar(std::string value, y::Style style = y::Style::Default) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Style = style;
  n->Value = std::move(value);
  return n;
}

// Content holds keys and values alternately, so each pair must be pushed key first.
y::NodePtr Mapping(std::vector<std::pair<y::NodePtr, y::NodePtr>> pairs) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Mapping;
  for (auto& [k, v] : pairs) {
    n->Content.push_back(std::move(k));
    n->Content.push_back(std::move(v));
  }
  return n;
}

// A plain `true`: tagged as the value it reads as, so that every consumer of the tree (the JSON
// writer too) takes it for the boolean.
y::NodePtr True() {
  auto n = Scalar("true");
  n->Tag = "!!bool";
  return n;
}

y::NodePtr RefNode(const std::string& ref) { return core::yamlutil::Builder{}.NewMultinode({"$ref", ref}); }

// Whether a model object was present in the document (it has a node of its own).
template <typename M>
bool Present(const std::shared_ptr<M>& m) {
  return m && m->GetRootNode() != nullptr;
}

// The returned pointer is borrowed from the document and is valid only while that document lives.
const oa::Components* ComponentsOf(const oa::OpenAPI* doc) {
  return doc && Present(doc->Components) ? doc->Components.get() : nullptr;
}

// One operation that lacks codes, in document order.
struct MissingCodes {
  std::string method;
  std::string path;
  std::shared_ptr<oa::Operation> operation;
  std::vector<std::string> codes;
};

// The operations under `paths`, in document order.
template <typename F>
void ForEachOperation(const oa::OpenAPI* doc, F&& visit) {
  if (!doc || !doc->Paths || !doc->Paths->Map) return;
  // The callbacks return true to keep the iteration going, also for entries they skip.
  doc->Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    if (!ref) return true;
    const std::shared_ptr<oa::PathItem> item = ref->GetObject();
    if (!item || !item->Map) return true;
    item->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
      if (op) visit(method.str(), path, op);
      return true;
    });
    return true;
  });
}

}  // namespace

// Codes come out group by group, here 400, 422, 401, 403, 404, 429. Build checks them in this
// order, so it is also the order of the keys added to an operation.
std::vector<std::string> errorGroupSlice::AllCodes() const {
  std::vector<std::string> out;
  for (const errorGroup& g : *this) out.insert(out.end(), g.codes.begin(), g.codes.end());
  return out;
}

errorGroup errorGroupSlice::FindCode(std::string_view code) const {
  for (const errorGroup& g : *this) {
    if (std::find(g.codes.begin(), g.codes.end(), code) != g.codes.end()) return g;
  }
  // An unknown code yields an empty group, with no codes and empty names.
  return {};
}

// Schemas and responses are separate namespaces, so one group can end up with the response
// NotFound1 and still the schema NotFound. A null document or absent components leave the names
// unchanged.
void errorGroupSlice::DeduplicateComponentNames(const oa::OpenAPI* document) {
  std::vector<std::string> schemas, responses;
  if (const oa::Components* c = ComponentsOf(document)) {
    if (c->Schemas) {
      c->Schemas->All()([&](const std::string& name, const auto&) {
        schemas.push_back(name);
        return true;
      });
    }
    if (c->Responses) {
      c->Responses->All()([&](const std::string& name, const auto&) {
        responses.push_back(name);
        return true;
      });
    }
  }
  for (errorGroup& g : *this) {
    g.responseName = findUnusedName(g.responseName, responses);
    g.schemaName = findUnusedName(g.schemaName, schemas);
  }
}

errorGroupSlice initErrorGroups() {
  return errorGroupSlice{
      {.name = "BadRequest", .codes = {"400", "422"}, .description = "Invalid request", .schemaName = "BadRequest",
       .responseName = "BadRequest"},
      {.name = "Unauthorized", .codes = {"401", "403"}, .description = "Permission denied or not authenticated",
       .schemaName = "Unauthorized", .responseName = "Unauthorized"},
      {.name = "NotFound", .codes = {"404"}, .description = "Not found", .schemaName = "NotFound",
       .responseName = "NotFound"},
      {.name = "RateLimited", .codes = {"429"}, .description = "Rate limit exceeded", .schemaName = "RateLimited",
       .responseName = "RateLimited"},
  };
}

support::Result<ov::Overlay> BuildErrorCodesOverlay(const support::Context& ctx, std::string_view location) {
  auto loaded = schemas::LoadDocument(ctx, location);
  if (!loaded) return std::unexpected(loaded.error());
  errorGroupSlice groups = initErrorGroups();
  // This must happen before the groups move into the builder, which uses their names as they are.
  groups.DeduplicateComponentNames(loaded->Doc.get());
  return builder(loaded->Doc, std::move(groups)).Build();
}

// Gives the keys under which a response may cover a code, most specific first: "404" gives "404",
// "4XX" and "4xx".
std::array<std::string, 3> possibleCodes(std::string_view code) {
  const std::string first = code.empty() ? std::string() : std::string(1, code.front());
  return {std::string(code), first + "XX", first + "xx"};
}

// Returns the key that matched along with the response, since that may be a range: an operation
// with only "4XX" covers 404 under the key "4XX". A "default" response is not consulted, so it
// does not count as covering a code.
std::optional<std::pair<std::shared_ptr<oa::ReferencedResponse>, std::string>> getResponseForCode(
    const oa::Responses* responses, std::string_view code) {
  if (!responses || !responses->Map) return std::nullopt;
  for (const std::string& key : possibleCodes(code)) {
    auto [value, ok] = responses->Map->Get(key);
    if (ok) return std::make_pair(value, key);
  }
  return std::nullopt;
}

// References are kept in the order first seen, which keepOnlyMostUsed relies on to settle ties.
void incrementCount(referenceCounts& counts, const std::string& key, const std::string& ref) {
  auto& refs = counts[key];
  for (auto& [text, n] : refs) {
    if (text == ref) {
      ++n;
      return;
    }
  }
  refs.emplace_back(ref, 1);
}

chosenReferences keepOnlyMostUsed(const referenceCounts& counts) {
  chosenReferences chosen;
  for (const auto& [key, refs] : counts) {
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& candidate : refs) {
      // The strict comparison lets the earliest reference win a tie: with A used 2 times, then B 3
      // and C 3, B is chosen.
      if (!best || candidate.second > best->second) best = &candidate;
    }
    if (best && !best->first.empty()) chosen[key] = best->first;
  }
  return chosen;
}

// Looks for a reference the document already uses: first for the code itself, then for its range,
// then for another code of the same group. A missing 422 can thus reuse the response chosen for
// 400. The flag is false when nothing matched; the reference then names the group's own component,
// which the caller has to create.
std::pair<std::string, bool> builder::getReferenceForCode(const chosenReferences& chosen, std::string_view code) const {
  for (const std::string& key : possibleCodes(code)) {
    if (auto it = chosen.find(key); it != chosen.end()) return {it->second, true};
  }
  const errorGroup group = errorGroups_.FindCode(code);
  for (const std::string& other : group.codes) {
    if (other == code) continue;
    if (auto it = chosen.find(other); it != chosen.end()) return {it->second, true};
  }
  return {support::Sprintf("#/components/responses/%s", group.responseName), false};
}

// The key is the schema name that getComponentNodes refers to, so both nodes must be made from the
// same group.
std::pair<y::NodePtr, y::NodePtr> getSchemaNodes(const errorGroup& group) {
  auto value = Mapping({
      {Scalar("type"), Scalar("object")},
      {Scalar("x-vantorel-suggested-error"), True()},
      {Scalar("properties"), Mapping({{Scalar("message"), Mapping({{Scalar("type"), Scalar("string")}})}})},
      {Scalar("additionalProperties"), True()},
  });
  return {Scalar(group.schemaName), value};
}

std::pair<y::NodePtr, y::NodePtr> getComponentNodes(const errorGroup& group) {
  auto schema = Mapping({{Scalar("schema"), RefNode(support::Sprintf("#/components/schemas/%s", group.schemaName))}});
  auto value = Mapping({
      {Scalar("description"), Scalar(group.description)},
      {Scalar("content"), Mapping({{Scalar("application/json"), schema}})},
  });
  return {Scalar(group.responseName), value};
}

// The counter is appended to the original name, not to the last candidate: with NotFound and
// NotFound1 taken, the result is NotFound2. A free name is returned unchanged.
std::string findUnusedName(std::string_view name, const std::vector<std::string>& namesInUse) {
  std::string candidate(name);
  for (int counter = 1; std::find(namesInUse.begin(), namesInUse.end(), candidate) != namesInUse.end(); ++counter) {
    candidate = support::Sprintf("%s%d", name, counter);
  }
  return candidate;
}

ov::Overlay builder::Build() const {
  const std::vector<std::string> allCodes = errorGroups_.AllCodes();
  referenceCounts counts;
  std::vector<MissingCodes> missing;
  // The walk only collects. References are picked after it, because the most used one is known
  // only once all operations have been counted.
  ForEachOperation(document_.get(), [&](const std::string& method, const std::string& path,
                                        const std::shared_ptr<oa::Operation>& op) {
    MissingCodes entry{.method = method, .path = path, .operation = op, .codes = {}};
    for (const std::string& code : allCodes) {
      // An operation without a responses map finds nothing for any code, so all of them are
      // recorded as missing.
      auto found = getResponseForCode(&op->Responses, code);
      if (!found) {
        entry.codes.push_back(code);
        continue;
      }
      const auto& [response, key] = *found;
      // An inline response covers its code but offers nothing to reuse, so only references are
      // counted.
      if (response && response->IsReference()) incrementCount(counts, key, response->GetReference());
    }
    if (!entry.codes.empty()) missing.push_back(std::move(entry));
  });
  const chosenReferences chosen = keepOnlyMostUsed(counts);

  ov::Overlay overlay;
  overlay.Version = "1.0.0";
  overlay.Info.Title = "Response Codes Overlay";
  overlay.Info.Version = "0.0.0";

  // Groups that some operation now refers to but the document does not define; they become
  // components further down.
  std::vector<errorGroup> toCreate;
  for (const MissingCodes& m : missing) {
    std::vector<std::pair<y::NodePtr, y::NodePtr>> pairs;
    for (const std::string& code : m.codes) {
      auto [ref, exists] = getReferenceForCode(chosen, code);
      // The quotes keep the key a string; a plain 404 would read as an integer in YAML.
      pairs.emplace_back(Scalar(code, y::Style::SingleQuoted), RefNode(ref));
      if (exists) continue;
      const errorGroup group = errorGroups_.FindCode(code);
      // Several codes and operations can need the same group: missing 400 and 422 both lead to
      // BadRequest, which must be created just once.
      const bool listed = std::any_of(toCreate.begin(), toCreate.end(),
                                      [&](const errorGroup& g) { return g.responseName == group.responseName; });
      if (!listed) toCreate.push_back(group);
    }
    ov::Action action;
    const std::string operationTarget = ov::NewTargetSelector(m.path, m.method);
    // The target has to exist in the document for the update to apply, so the choice depends on
    // whether the operation has a responses node.
    if (m.operation->Responses.GetRootNode() != nullptr) {
      action.Target = operationTarget + "[\"responses\"]";
      action.Update = Mapping(std::move(pairs));
    } else {
      // No `responses` to merge into (optional since 3.1): the operation gets one.
      action.Target = operationTarget;
      action.Update = Mapping({{Scalar("responses"), Mapping(std::move(pairs))}});
    }
    const std::string id = m.operation->GetOperationID();
    core::suggestions::AddModificationExtension(
        action, {.Type = "error-names",
                 .Before = support::Sprintf("%s:\n\tcatch(SDKError) { ... }", id),
                 .After = support::Sprintf("%s:\n\tcatch(Unauthorized) { ... }", id)});
    overlay.Actions.push_back(std::move(action));
  }

  std::vector<std::pair<y::NodePtr, y::NodePtr>> schemaPairs, responsePairs;
  // Each new response refers to its group's schema, so the two are always added together.
  for (const errorGroup& g : toCreate) {
    schemaPairs.push_back(getSchemaNodes(g));
    responsePairs.push_back(getComponentNodes(g));
  }
  const oa::Components* components = ComponentsOf(document_.get());
  // One action per kind: into the existing map when it holds entries, else a new map under
  // `components` (or, with no `components` at all, a new `components` under the root).
  auto addComponents = [&](std::string_view kind, std::vector<std::pair<y::NodePtr, y::NodePtr>> pairs,
                           bool mapHasEntries) {
    if (pairs.empty()) return;
    ov::Action action;
    y::NodePtr map = Mapping(std::move(pairs));
    // The three cases pick the deepest node that exists and wrap the new map in the levels missing
    // below it. With components present but no schemas, for example, the target is "$.components"
    // and the update is a mapping with the key "schemas".
    if (mapHasEntries) {
      action.Target = support::Sprintf("$.components.%s", kind);
      action.Update = map;
    } else if (components) {
      action.Target = "$.components";
      action.Update = Mapping({{Scalar(std::string(kind)), map}});
    } else {
      action.Target = "$";
      // Without components, the schemas and the responses action both target the root. Overlay
      // updates merge recursively, so the second adds to the components object made by the first.
      action.Update = Mapping({{Scalar("components"), Mapping({{Scalar(std::string(kind)), map}})}});
    }
    overlay.Actions.push_back(std::move(action));
  };
  addComponents("schemas", std::move(schemaPairs), components && components->Schemas && components->Schemas->Len() > 0);
  addComponents("responses", std::move(responsePairs),
                components && components->Responses && components->Responses->Len() > 0);
  return overlay;
}

}  // namespace cli::suggest::errorCodes
