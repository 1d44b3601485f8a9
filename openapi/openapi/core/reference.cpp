// The kind-independent body of the reference twin's reading and writing hooks.
#include "openapi/openapi/core/reference.h"

#include <utility>

#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/errors.h"

namespace openapi::openapi::core::detail {

namespace {

namespace rf = support::reflect;
namespace v = validation;
namespace y = support::yaml;
using support::yaml::NodePtr;

// Names a node kind for the type-mismatch finding; mappings do not reach it, as UnmarshalReference
// handles them first.
std::string_view KindText(y::Kind k) {
  switch (k) {
    case y::Kind::Document: return "document";
    case y::Kind::Sequence: return "sequence";
    case y::Kind::Scalar: return "scalar";
    case y::Kind::Alias: return "alias";
    default: return "unknown";
  }
}

// Whether the high-level field `name` of `model` holds a value (a set reference or text).
bool Holds(rf::AnyRef field) {
  if (!field.Valid()) return false;
  // Peels nested wrappers one at a time; nil at any depth means no value, while a non-nil pointer
  // to empty text still counts as one.
  while (field.Kind() == rf::Kind::Optional || field.Kind() == rf::Kind::Any) {
    if (field.IsNil()) return false;
    field = field.Elem();
  }
  return true;
}

// Keeps only the pairs of `mapping` whose key text passes `keep`; a last key without a value
// is dropped.
template <class Keep>
void FilterPairs(const NodePtr& mapping, Keep&& keep) {
  if (!mapping || mapping->Kind != y::Kind::Mapping) return;
  std::vector<NodePtr> kept;
  kept.reserve(mapping->Content.size());
  // Requiring `i + 1` inside the list is what drops an unpaired last key: with 5 nodes only the
  // pairs at 0 and 2 are looked at.
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const NodePtr& k = mapping->Content[i];
    // The test sees the text behind an alias, but the key node itself is kept, so the alias
    // survives.
    const NodePtr resolved = yml::ResolveAlias(k);
    if (!keep(resolved ? std::string_view(resolved->Value) : std::string_view())) continue;
    kept.push_back(k);
    kept.push_back(mapping->Content[i + 1]);
  }
  // Assigned only after the loop, as `k` refers into the old list.
  mapping->Content = std::move(kept);
}

// Whether the mapping has a `$ref` key, also one written through an alias. The plain keys are
// scanned directly; a mapping with a merge key takes the full lookup.
bool HasRefKey(const support::Context& ctx, const NodePtr& mapping) {
  const auto& content = mapping->Content;
  for (std::size_t i = 0; i < content.size(); i += 2) {
    const NodePtr& k = content[i];
    if (!k) continue;
    if (k->Kind == y::Kind::Scalar) {
      if (k->Value == "$ref") return true;
      // The full lookup's answer is final, so the keys after `<<` are not scanned here.
      if (k->Value == "<<") return yml::GetMapElementNodes(ctx, mapping, "$ref").Found;
      continue;
    }
    const NodePtr resolved = yml::ResolveAlias(k);
    if (resolved && resolved->Kind == y::Kind::Scalar && resolved->Value == "$ref") return true;
  }
  return false;
}

}  // namespace

// Reads a reference position as either a `$ref` form or an inline object. A null node or a failed
// read is an error, while a node of the wrong kind gives a finding inside a normal result.
marshaller::ReadResult UnmarshalReference(const support::Context& ctx, std::string_view parent,
                                          const NodePtr& node, const ReferenceParts& parts) {
  const NodePtr resolved = yml::ResolveAlias(node);
  if (!resolved) return std::unexpected(support::New("node is nil"));
  if (resolved->Kind == y::Kind::Mapping) {
    if (HasRefKey(ctx, resolved)) {
      // The reference form: the reference's own properties, read by the record reader.
      return marshaller::UnmarshalModel(ctx, node, parts.self);
    }
    auto [object_core, object] = parts.make(parts.made);
    if (!object_core) return std::unexpected(support::New("cannot make a new object of the reference"));
    marshaller::ReadResult findings = marshaller::UnmarshalCore(ctx, parent, node, object);
    if (!findings) {
      parts.keep(parts.owner, parts.made, false);
      return std::unexpected(findings.error());
    }
    // A single finding marks the YAML invalid, which in turn marks the reference invalid, even if
    // both of the object's own flags are true.
    const bool valid_yaml = findings->empty() && object_core->GetValidYaml();
    const bool valid = object_core->GetValid() && valid_yaml;
    parts.keep(parts.owner, parts.made, true);
    parts.core->SetValid(valid, valid_yaml);
    return findings;
  }
  parts.core->SetValid(false, false);
  marshaller::Findings out;
  out.push_back(v::NewNodeError(
      v::SeverityError, v::RuleValidationTypeMismatch,
      v::NewTypeMismatchError(std::string(parent), "reference expected `object`, got %s", KindText(resolved->Kind)),
      resolved));
  return out;
}

// Writes the model back in one of two forms and clears the twin's other side, so that it does not
// hold both a `$ref` and an object.
support::Result<NodePtr> SyncReference(const support::Context& ctx, rf::AnyRef model, const NodePtr& node,
                                       const ReferenceParts& parts) {
  rf::AnyRef h = model;
  while ((h.Kind() == rf::Kind::Optional || h.Kind() == rf::Kind::Any) && !h.IsNil()) h = h.Elem();
  if (h.Kind() != rf::Kind::Record) {
    // A wrapper left after the loop is nil, so it is reported as an invalid kind.
    const rf::Kind k = h.Kind() == rf::Kind::Optional || h.Kind() == rf::Kind::Any ? rf::Kind::Invalid : h.Kind();
    return std::unexpected(support::Errorf("Reference.SyncChanges expected a struct, got %s", rf::KindName(k)));
  }
  const bool has_object = Holds(h.FieldByName("Object"));
  const bool has_ref = Holds(h.FieldByName("Reference"));
  NodePtr written;
  // `$ref` wins when both are set, and with neither set the reference form is taken as well.
  if (!has_object || has_ref) {
    parts.clear_object(parts.owner);
    support::Result<NodePtr> r = marshaller::SyncValue(ctx, model, parts.self, node, true);
    if (!r) return r;
    written = *r;
    // Drops whatever a former inline object left in the mapping, such as `content`.
    FilterPairs(written, [](std::string_view k) { return k == "$ref" || k == "summary" || k == "description"; });
    parts.core->SetValid(true, true);
  } else {
    *parts.ref = {};
    support::Result<NodePtr> r = marshaller::SyncValue(ctx, h.FieldByName("Object"), parts.object, node, false);
    if (!r) return r;
    written = *r;
    // A leftover `$ref` would make HasRefKey take this inline object for a reference on the next
    // read.
    FilterPairs(written, [](std::string_view k) { return k != "$ref"; });
    const marshaller::CoreModel* object = parts.object_core(parts.owner);
    // Without an object core both flags become false.
    const bool valid_yaml = object && object->GetValidYaml();
    parts.core->SetValid(object && object->GetValid() && valid_yaml, valid_yaml);
  }
  // Both forms end here; a failed sync has already returned, so it does not set the root.
  parts.core->SetRootNode(written);
  return written;
}

}  // namespace openapi::openapi::core::detail
