// The document index: filing schemas, resolving and validating schema `$ref`s, walking their
// targets once each and detecting recursion.
#include <algorithm>
#include <utility>

#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index_internal.h"
#include "openapi/openapi/utils.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi::index_internal {

// A null schema or one that is no reference gives an empty string, a `$ref` not yet resolved gives
// an error, and otherwise the result is the absolute reference. That string is the key of the
// reference stack, the visited set and the target scopes.
support::Result<std::string> getRefTarget(const WalkSchema* schema) {
  if (!schema || !schema->IsReference()) return std::string();
  if (!schema->IsResolved()) return std::unexpected(support::New("getRefTarget called on unresolved schema reference"));
  auto info = schema->GetReferenceResolutionInfo();
  return info ? std::string(info->AbsoluteReference) : std::string();
}

// A finding about a `$ref` points at the `$ref` key; a schema object without one falls back to its
// root node. A null or boolean schema gives no node.
support::yaml::NodePtr getSchemaErrorNode(const WalkSchema* schema) {
  if (!schema || schema->IsBool() || !schema->GetSchema()) return nullptr;
  const auto& object = schema->GetSchema();
  // Read through the const view: the writable one would copy a core shared with the core layer.
  if (const auto* core = std::as_const(*object).GetCore(); core && core->Ref && core->Ref->KeyNode) return core->Ref->KeyNode;
  return object->GetRootNode();
}

void State::indexDiscriminator(const Locations& location, Discriminator* discriminator) {
  if (!discriminator) return;
  file(idx->Discriminators, discriminator, location);
  const auto mapping = jsonschema::oas3::GetMapping(discriminator);
  if (!mapping) return;
  const auto* core = std::as_const(*discriminator).GetCore();
  const auto* nodes = core && core->Mapping.Value ? core->Mapping.Value.get() : nullptr;
  // Returning true keeps the iteration going, so one bad value does not hide the later ones.
  mapping->All()([&](const std::string& name, const std::string& value) {
    if (value.empty()) return true;
    references::Outcome out = ResolveDiscriminatorMappingValue(*ctx, value, getCurrentResolveOptions());
    if (!out.Err) return true;
    // The closest node known is used: the value of this entry, else the whole mapping, else the
    // discriminator's root node.
    support::yaml::NodePtr at = core ? core->Mapping.ValueNode.shared() : nullptr;
    if (nodes)
      if (auto [entry, found] = nodes->Get(name); found && entry.ValueNode) at = entry.ValueNode;
    if (!at && core) at = core->GetRootNode();
    const std::string documentPath =
        currentDocumentPath() == resolveOpts.TargetLocation ? std::string() : currentDocumentPath();
    resolutionErrs.push_back(newFinding(validation::SeverityError, kRuleResolutionSchema,
                                        std::move(out.Err), at, documentPath));
    return true;
  });
}

// indexedObjects is shared by all the schema lists, so the first list a schema enters is its only
// one.
void State::fileSchema(IndexList<WalkSchema>& list, WalkSchema* schema, const Locations& location) {
  if (indexedObjects.insert(schema)) file(list, schema, location);
}

// A failure to resolve becomes a finding and returns no error, so the surrounding walk goes on. An
// error comes back only from the nested walk of a target.
support::Error State::indexSchema(const Locations& location, WalkSchema* schema) {
  if (!schema) return {};
  Index& x = *idx;
  if (!schema->IsResolved()) {
    references::Outcome out = schema->Resolve(*ctx, getCurrentResolveOptions());
    if (out.Err) {
      resolutionErrs.push_back(newFinding(validation::SeverityError, kRuleResolutionSchema, std::move(out.Err),
                                          getSchemaErrorNode(schema), documentPathForSchema(schema)));
      // Returning here leaves the unresolvable `$ref` out of SchemaReferences.
      return {};
    }
    const std::string documentPath = documentPathForSchema(schema);
    for (auto& f : applyDocumentLocation(std::move(out.Findings), documentPath)) validationErrs.push_back(std::move(f));
    if (auto target = schema->GetResolvedSchema(); target && x.Doc) {
      const auto& findings = validateTarget(target.Get(), documentPath);
      validationErrs.insert(validationErrs.end(), findings.begin(), findings.end());
    }
  }

  if (schema->IsBool()) {
    fileSchema(x.BooleanSchemas, schema, location);
    return {};
  }
  if (!schema->IsReference()) {
    if (isTopLevelComponent(location, "schemas")) fileSchema(x.ComponentSchemas, schema, location);
    else if (isTopLevelExternalSchema(location)) {
      // Met through a `$ref` into the main document, the target stays unfiled until the walk
      // reaches its own place.
      if (!isFromMainDocument()) fileSchema(x.ExternalSchemas, schema, location);
    } else {
      fileSchema(x.InlineSchemas, schema, location);
    }
    return {};
  }

  fileSchema(x.SchemaReferences, schema, location);
  auto targetOr = getRefTarget(schema);
  if (!targetOr || targetOr->empty()) return {};
  const std::string& target = *targetOr;

  // With the targets Owner and Pet on the stack, a `$ref` to Owner matches at i = 0 and the chain
  // reads Owner -> Pet -> Owner.
  for (std::size_t i = 0; i < referenceStack.size(); ++i) {
    if (referenceStack[i].refTarget != target) continue;
    // The `$ref` closes a recursion through the targets from position i on.
    const std::vector<CircularPathSegment> segments = buildPathSegmentsFromStack(i, location);
    const std::string documentLocation =
        currentDocumentPath() == resolveOpts.TargetLocation ? std::string() : currentDocumentPath();
    std::vector<std::string> chain;
    for (std::size_t k = i; k < referenceStack.size(); ++k) chain.push_back(referenceStack[k].refTarget);
    chain.push_back(target);
    auto [verdict, record] = classifyCircularPath(schema, segments, location);
    switch (verdict) {
      case CircularClassification::CircularValid: ++validCircularRefs; break;
      case CircularClassification::CircularInvalid:
        ++invalidCircularRefs;
        circularErrs.push_back(newFinding(
            validation::SeverityError, kRuleCircularInvalid,
            support::Errorf("non-terminating circular reference detected: %s", joinReferenceChainWithArrows(chain)),
            getSchemaErrorNode(schema), documentLocation));
        break;
      case CircularClassification::CircularPending:
        // Nothing is counted yet: whether a oneOf or anyOf loop can end depends on its other
        // branches too, so the record waits for finalizePolymorphicCirculars.
        if (record) polymorphicRefs.push_back(std::move(record));
        break;
    }
    // The target is already being walked further up the stack; walking it again here would not
    // end.
    return {};
  }

  // The target's nodes belong to its scope, which gets the operations of whatever reaches it.
  NodeOperationMap::Owner scope = 0;
  if (buildNodeOperationMap) {
    auto [place, fresh] = refTargetScopes.try_emplace(target, 0);
    if (fresh) place->second = idx->NodeToOperations->NewScope();
    scope = place->second;
    // Linking comes before the visited check below, so a second operation that reaches the target
    // gets its nodes without another walk.
    idx->NodeToOperations->Link(scope, currentOwner());
  }
  if (visitedRefs.contains(target)) return {};

  auto info = schema->GetReferenceResolutionInfo();
  const std::string documentPath = info ? info->AbsoluteDocumentPath : std::string();
  // The entry must be on the stack before the nested walk starts, since a `$ref` back to the
  // target is recognised by it.
  referenceStack.push_back(ReferenceStackEntry{target, location});
  const bool pushedDocument = !documentPath.empty() && documentPath != currentDocumentPath();
  if (pushedDocument) currentDocumentStack.push_back(documentPath);

  support::Error failed;
  if (auto resolved = schema->GetResolvedSchema()) {
    std::vector<OperationFrame> saved = std::move(operations);
    operations.clear();
    // Nodes met below are registered under the scope and not under the calling operation. Without
    // the node map the scope is 0 and no frame is pushed.
    if (scope) operations.push_back(OperationFrame{scope, 0});
    ++nestedDepth;
    failed = buildIndex(resolved.Get());
    --nestedDepth;
    operations = std::move(saved);
  }

  referenceStack.pop_back();
  // Marked after the walk and only on success; while the walk runs, the stack answers for the
  // target.
  if (!failed) visitedRefs.insert(target);
  if (pushedDocument && currentDocumentStack.size() > 1) currentDocumentStack.pop_back();
  return failed;
}

}  // namespace openapi::openapi::index_internal
