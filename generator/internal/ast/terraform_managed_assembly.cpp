// Schema assembly of a managed resource: the create, read, update and delete shards merged
// into one schema whose types carry the Terraform roles of their attributes.
#include <string>
#include <unordered_set>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_finalize.h"
#include "generator/internal/ast/terraform_hoisting.h"
#include "generator/internal/ast/terraform_import.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/ast/terraform_resources.h"

namespace generator::ast {
namespace terraform_managed_assembly_detail {

using Value = support::reflect::AnyValue;

// Step 20 puts this mark on schema types that have an equivalent in a read response.
inline constexpr std::string_view kInGet = "x-vantorel-in-get";
// The same for types with an equivalent in a read request; one type can carry both marks.
inline constexpr std::string_view kInGetRequest = "x-vantorel-in-get-request";
// Step 22 puts this on what the create request holds and the update request lacks.
inline constexpr std::string_view kForceNew = "x-vantorel-param-force-new";

// An absent key or a value that is not a bool gives false for either `want`, so asking for false
// is not the negation of asking for true.
bool RawBool(const TypeDef* t, std::string_view key, bool want) {
  if (!t->Extensions || !t->Extensions->All) return false;
  auto it = t->Extensions->All->find(std::string(key));
  if (it == t->Extensions->All->end()) return false;
  const bool* b = it->second.As<bool>();
  return b != nullptr && *b == want;
}

}  // namespace terraform_managed_assembly_detail

namespace tma = terraform_managed_assembly_detail;

// Works in three phases: steps 7 to 17 merge the shards into a copy of the create shard, steps 18
// to 25 mark a deep copy of the result, and steps 26 to 29 validate it and fill the operations'
// method data. The order matters because many marks are written only where the key is absent, so
// an earlier step beats a later one. A failure returns at once and leaves the members set so far
// as they are.
support::Error TerraformManagedResource::AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas) {
  using tma::Value;
  // 1.
  if (!Operations) return {};
  auto& ops = *Operations;
  // With an empty `what` the text goes straight from the resource name to the inner error, without
  // an empty middle part.
  auto wrap = [&](std::string_view what, const support::Error& err) {
    if (what.empty()) return support::Errorf("assembling managed resource %s schema: %w", Name, err);
    return support::Errorf("assembling managed resource %s schema: %s: %w", Name, what, err);
  };
  // 2, 3.
  if (auto err = ops.MergeOperationShards(arena, Name)) return wrap("", err);
  if (auto err = ops.Validate()) return wrap("", err);
  // 4.
  for (const auto& op : ops.Read)
    if (op) op->EntityMissingCodes = MissingCodes;
  for (const auto& op : ops.Delete)
    if (op) op->EntityMissingCodes = MissingCodes;
  // 5.
  SchemaWarnings.clear();
  IncludeSDKMethodOptions = computeIncludeSDKMethodOptions();
  ReadSoftDeleteProperties = CollectSoftDeleteProperties(ops.ReadResponseShard);
  // 6.
  SchemaTypeDef = ops.CreateShard;
  // Without a create shard the resource has no schema, which counts as success; the missing codes
  // and soft-delete properties are already set by then.
  if (SchemaTypeDef == nullptr) return {};
  // 7.
  SetExtensionOnEquivalentTypes(SchemaTypeDef, ops.CreateResponseShard, kParamComputed, Value(true));
  // This step and the one above it change the create shard itself, since the clone is taken
  // afterwards.
  TerraformApplyEquivalentFieldProperties(SchemaTypeDef, ops.CreateRequestShard);
  // 8.
  SchemaTypeDef = SchemaTypeDef->Clone(arena);
  // Moving true marks to another key frees kParamReadOnly for steps 19 and 20, which do not
  // replace an entry that exists. A stored false is not moved.
  RenameExtensionRecursive(SchemaTypeDef, kParamReadOnly, kManualReadOnly);
  // 9.
  for (const auto& op : ops.Create) {
    if (auto err = SchemaTypeDef->TerraformMerge(arena, op->RequestShard)) return wrap("merging create request shard", err);
    if (op->ResponseShard != nullptr) {
      if (auto err = SchemaTypeDef->TerraformMerge(arena, op->ResponseShard))
        return wrap("merging create response shard", err);
    }
  }
  // 10.
  if (ops.CreateRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, SchemaTypeDef, Name, ops.CreateRequestShard))
      return wrap("merging create alias nodes", err);
  }
  // 11.
  for (const auto& op : ops.Create)
    if (auto err = ValidateMatchConfigTypes(SchemaTypeDef, op->RequestShard, op->EntityOperation)) return err;
  // 12.
  for (const auto& op : ops.Read) {
    // The request's match paths are checked before this operation's response is merged, so a path
    // to an attribute that this response alone brings does not resolve. Responses of earlier reads
    // in the list do count. The error is returned without the prefix from `wrap`.
    if (auto err = ValidateMatchConfigTypes(SchemaTypeDef, op->RequestShard, op->EntityOperation)) return err;
    if (auto err = validateReadRequestResolvable(arena, op.get())) return err;
    if (auto err = SchemaTypeDef->TerraformMerge(arena, op->ResponseShard)) return wrap("merging read response shard", err);
  }
  // 13.
  if (ops.ReadRequestShard != nullptr) {
    // Read requests are not passed to TerraformMerge here, unlike create and delete requests; they
    // contribute through their alias nodes.
    if (auto err = TerraformMergeAliasNodes(arena, SchemaTypeDef, Name, ops.ReadRequestShard))
      return wrap("merging read alias nodes", err);
    // The reduction swaps the field list of the clone, so the shard keeps its own for the alias
    // validation in step 26.
    ImportStateTypeDef = ops.ReadRequestShard->Clone(arena);
    TerraformImportRequiredFields(ImportStateTypeDef);
  }
  // 14, 15.
  for (const auto& op : ops.Delete)
    if (auto err = SchemaTypeDef->TerraformMerge(arena, op->RequestShard)) return wrap("merging delete request shard", err);
  if (ops.DeleteRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, SchemaTypeDef, Name, ops.DeleteRequestShard))
      return wrap("merging delete alias nodes", err);
  }
  // 16, 17.
  for (const auto& op : ops.Update) {
    // The request is resolved first, and the comparison with create then works on the outcome.
    if (auto err = resolveUpdateRequestShard(arena, op.get())) return err;
    warnUpdateFieldsNotInCreate(arena, op.get());
  }
  if (ops.UpdateRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, SchemaTypeDef, Name, ops.UpdateRequestShard))
      return wrap("merging update alias nodes", err);
  }
  // 18.
  auto detached = SchemaTypeDef->DeepClone(arena);
  if (!detached) return wrap("", detached.error());
  // From here on the member and `schema` both point at the copy, so the marks below go there while
  // the shards are still read for comparison.
  SchemaTypeDef = *detached;
  TypeDef* schema = SchemaTypeDef;
  // 19.
  for (const auto& op : ops.Create) {
    // False is written first, and the writes after it keep existing entries. A type in this
    // request therefore stays writable even if a later response lacks a counterpart in its own
    // request.
    SetExtensionOnEquivalentTypes(schema, op->RequestShard, kParamReadOnly, Value(false));
    if (op->ResponseShard == nullptr) continue;
    SetExtensionOnExclusiveTypes(schema, op->ResponseShard, op->RequestShard, kParamReadOnly, Value(true));
    SetExtensionOnEquivalentTypes(schema, op->ResponseShard, kParamComputed, Value(true));
    const Operation* api = op->APIOperation;
    TypeDef* body = api && api->Request && api->Request->RequestBody ? api->Request->RequestBody->Type : nullptr;
    // The entity may sit deeper in the request body, so it is searched for by the resource name.
    if (TypeDef* entity = body != nullptr ? body->FindEntityTypeDef(Name) : nullptr) {
      TerraformWalkEquivalent(schema, entity, op->EntityOperation + ".req.body",
                              [](const std::string&, TypeDef* t, TypeDef*, bool) {
                                // A type that the body can send must not stay read-only. A true
                                // result also proves that Extensions exists, so Set needs no
                                // preparation.
                                if (tma::RawBool(t, kParamReadOnly, true)) {
                                  t->Extensions->Set(kParamReadOnly, Value(false));
                                  t->Extensions->Set(kParamComputed, Value(true));
                                }
                                return false;
                              });
    }
  }
  // 20.
  for (const auto& op : ops.Read) {
    SetExtensionOnEquivalentTypes(schema, op->RequestShard, tma::kInGetRequest, Value(true));
    // An attribute found in a read response but not in the create request ends up in-get, computed
    // and read-only, unless step 19 already stored another value.
    SetExtensionOnEquivalentTypes(schema, op->ResponseShard, tma::kInGet, Value(true));
    SetExtensionOnEquivalentTypes(schema, op->ResponseShard, kParamComputed, Value(true));
    // The combined create request is the collection's merged create request shard.
    if (ops.CreateRequestShard != nullptr)
      SetExtensionOnExclusiveTypes(schema, op->ResponseShard, ops.CreateRequestShard, kParamReadOnly, Value(true));
  }
  // 21.
  if (ops.UpdateShard != nullptr && ops.UpdateShard->Extensions && ops.UpdateShard->Extensions->All) {
    // Only keys with the wrapped prefix are taken over, and only from the root of the update shard
    // to the root of the schema.
    for (const auto& [key, value] : *ops.UpdateShard->Extensions->All) {
      if (!key.starts_with(kWrappedPrefix)) continue;
      schema->EnsureExtensions();
      schema->Extensions->Set(key, value);
    }
  }
  // 22, 23.
  if (ops.CreateRequestShard != nullptr) {
    TerraformApplyEquivalentFieldProperties(schema, ops.CreateRequestShard);
    // With create {name, region} and update {name}, `region` gets the force-new mark and `name`
    // does not. Without an update request nothing can change in place, so the whole create request
    // is marked.
    if (ops.UpdateRequestShard != nullptr)
      SetExtensionOnExclusiveTypes(schema, ops.CreateRequestShard, ops.UpdateRequestShard, tma::kForceNew, Value(true));
    else
      SetExtensionOnEquivalentTypes(schema, ops.CreateRequestShard, tma::kForceNew, Value(true));
  }
  // 24, 25.
  TerraformClearReadonlyOnMatchPaths(schema, ops.CreateRequestShard);
  // Clearing comes after the marking steps, because it has to replace read-only marks they have
  // set. A null shard is accepted and changes nothing.
  TerraformClearReadonlyOnMatchPaths(schema, ops.UpdateRequestShard);
  TerraformFinalizeSchema(schema, excludeEmptyObjectSchemas);
  // 26.
  if (auto err = ValidateAliasNodes(schema, {ops.ReadRequestShard, ops.UpdateRequestShard, ops.DeleteRequestShard}))
    return wrap("validating alias nodes", err);
  // 27, 28.
  const TerraformOperations all = ops.All();
  // The shards have to last until here, since the alias validation just above still walks them.
  for (const auto& op : all) CleanupShards(op.get());
  // An operation filed under two roles is in the list twice; its targets are filled once.
  std::unordered_set<const TerraformOperation*> filled;
  for (const auto& op : all) {
    if (!filled.insert(op.get()).second) continue;
    if (auto err = SetSDKMethodData(op.get(), Name, schema)) return wrap("", err);
  }
  // 29.
  SDKRequestMethods = ast::SDKRequestMethods(all);
  // Request methods come from the whole operation list, response methods just from the operations
  // that refresh the data model.
  SDKResponseMethods = ast::SDKResponseMethods(ops.DataModelRefreshOperations());
  return {};
}

}  // namespace generator::ast
