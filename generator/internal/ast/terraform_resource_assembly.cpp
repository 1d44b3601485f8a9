// Schema assembly of data sources, ephemeral resources and actions.
#include <string>
#include <unordered_set>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_finalize.h"
#include "generator/internal/ast/terraform_hoisting.h"
#include "generator/internal/ast/terraform_import.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/ast/terraform_resources.h"

namespace generator::ast {
namespace terraform_resource_assembly_detail {

using Value = support::reflect::AnyValue;
// Marks put on data resource schemas: types matching a read response get kInGet, and types
// matching a read request get kInGetRequest. A type found in both carries both.
inline constexpr std::string_view kInGet = "x-vantorel-in-get";
inline constexpr std::string_view kInGetRequest = "x-vantorel-in-get-request";
// Stripped from data and ephemeral resource schemas before they are detached.
inline constexpr std::string_view kSoftDelete = "x-vantorel-soft-delete-property";

// The prefix is a format string and must take exactly two arguments, the resource name as %s and
// then the wrapped error as %w. The first failure ends the loop, so operations after it are left
// unfilled.
support::Error Fill(const TerraformOperations& ops, std::string_view name, TypeDef* schema, const char* prefix) {
  // An operation filed under two roles is in the list twice; its targets are filled once.
  std::unordered_set<const TerraformOperation*> filled;
  for (const auto& op : ops) {
    // Duplicates are recognised by pointer, so two distinct operations with equal content are both
    // filled.
    if (!filled.insert(op.get()).second) continue;
    if (auto err = SetSDKMethodData(op.get(), name, schema)) return support::Errorf(prefix, name, err);
  }
  return {};
}

// Makes a deep copy in the arena and wraps a failure with the caller's prefix. Callers continue on
// the copy, so finalizing the schema does not write into the tree it was built from.
support::Result<TypeDef*> Detach(Arena& arena, TypeDef* t, std::string_view name, const char* prefix) {
  auto d = t->DeepClone(arena);
  if (!d) return std::unexpected(support::Errorf(prefix, name, d.error()));
  return *d;
}

}  // namespace terraform_resource_assembly_detail

namespace tra = terraform_resource_assembly_detail;

// Builds the schema in stages: clone the read shard, mark it, merge each operation's shards into
// it, mark again, prune, detach, finalize, and lastly attach the SDK method data. The stages
// depend on each other's marks, so their order matters. Having no operations or no read shard
// counts as success and yields no schema.
support::Error TerraformDataResource::AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas) {
  using tra::Value;
  if (!Operations) return {};
  auto& ops = *Operations;
  // An empty "what" drops the middle part of the message. For a resource named pet, fail("merging
  // read request shard", err) gives "assembling data resource pet schema: merging read request
  // shard: " followed by the cause.
  auto fail = [&](std::string_view what, const support::Error& err) {
    if (what.empty()) return support::Errorf("assembling data resource %s schema: %w", Name, err);
    return support::Errorf("assembling data resource %s schema: %s: %w", Name, what, err);
  };
  if (auto err = ops.MergeOperationShards(arena)) return fail("", err);
  if (auto err = ops.Validate()) return fail("", err);
  // Reset first, so that a second assembly does not keep an old true. One patch-style read
  // operation is enough to set it.
  IncludeSDKMethodOptions = false;
  for (const auto& op : ops.Read)
    if (HasPatchStyle(op.get())) IncludeSDKMethodOptions = true;
  if (ops.ReadShard == nullptr) return {};
  TypeDef* schema = ops.ReadShard->Clone(arena);
  // Stored before the work is finished, so after an error further down it still points at a partly
  // built schema. Callers have to go by the returned error and not by this pointer being set.
  SchemaTypeDef = schema;
  // What the response has and the request lacks cannot be set by the user, so it becomes
  // read-only.
  SetExtensionOnExclusiveTypes(schema, ops.ReadResponseShard, ops.ReadRequestShard, kParamReadOnly, Value(true));
  SetExtensionOnEquivalentTypes(schema, ops.ReadResponseShard, kParamComputed, Value(true));
  TerraformApplyEquivalentFieldProperties(schema, ops.ReadRequestShard);
  // Anything that a single read operation accepts as input has to stay settable. This overrides
  // the read-only mark with false, matching by type and then by alias.
  for (const auto& op : ops.Read) {
    if (op->RequestShard == nullptr) continue;
    OverrideExtensionOnEquivalentTypes(schema, op->RequestShard, kParamReadOnly, Value(false));
    OverrideExtensionOnAliasMatchedFields(schema, op->RequestShard, kParamReadOnly, Value(false));
  }
  // Moves the read-only marks made so far to another key. It must come before the marking loop
  // below, which sets kParamReadOnly afresh for each operation; run later, it would sweep up those
  // marks too.
  RenameExtensionRecursive(schema, kParamReadOnly, kManualReadOnly);
  for (const auto& op : ops.Read) {
    if (auto err = schema->TerraformMerge(arena, op->RequestShard)) return fail("merging read request shard", err);
    if (auto err = schema->TerraformMerge(arena, op->ResponseShard)) return fail("merging read response shard", err);
  }
  if (ops.ReadRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, schema, Name, ops.ReadRequestShard)) return fail("merging read alias nodes", err);
  }
  // Marking is repeated per operation because the merges above may have brought in types that the
  // first round of marks did not see.
  for (const auto& op : ops.Read) {
    SetExtensionOnEquivalentTypes(schema, op->RequestShard, tra::kInGetRequest, Value(true));
    SetExtensionOnEquivalentTypes(schema, op->ResponseShard, tra::kInGet, Value(true));
    SetExtensionOnEquivalentTypes(schema, op->ResponseShard, kParamComputed, Value(true));
    SetExtensionOnExclusiveTypes(schema, op->ResponseShard, op->RequestShard, kParamReadOnly, Value(true));
  }
  // Keep only what the read operations know.
  SetExtensionRecursive(schema, kIgnoreExtension, Value(true));
  // Each node has just been marked as ignored, and the mark is now lifted from those found in the
  // read request or read response. A node in neither keeps it and is removed by the delete step,
  // so these lines must stay between the two.
  RemoveExtensionOnEquivalentTypes(schema, ops.ReadRequestShard, kIgnoreExtension);
  RemoveExtensionOnEquivalentTypes(schema, ops.ReadResponseShard, kIgnoreExtension);
  TerraformDeleteIgnored(schema);
  RemoveExtensionRecursive(schema, tra::kSoftDelete);
  auto detached = tra::Detach(arena, schema, Name, "assembling data resource %s schema: %w");
  if (!detached) return detached.error();
  // The local pointer and the member move to the copy together. If just one moved, the steps below
  // would finalize a different tree from the one the resource exposes.
  schema = SchemaTypeDef = *detached;
  TerraformFinalizeSchema(schema, excludeEmptyObjectSchemas);
  PromoteResponseFilterFields(schema);
  HoistArrayItemResponseFilterFields(arena, schema);
  if (auto err = ValidateAliasNodes(schema, {ops.ReadRequestShard})) return fail("validating alias nodes", err);
  // Shard cleanup waits until alias validation is done, as the steps above still read the
  // operations' shards.
  for (const auto& op : ops.Read) CleanupShards(op.get());
  if (auto err = tra::Fill(ops.Read, Name, schema, "assembling data resource %s schema: %w")) return err;
  // The ast:: qualifier is needed: inside a member function the plain name would find the data
  // member and not the free function.
  SDKRequestMethods = ast::SDKRequestMethods(ops.Read);
  SDKResponseMethods = ast::SDKResponseMethods(ops.Read);
  return {};
}

// The schema grows from the open operations. Close operations contribute their alias nodes and
// their SDK request methods, but their shards are not merged as fields of their own.
support::Error TerraformEphemeralResource::AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas) {
  using tra::Value;
  if (!Operations) return {};
  auto& ops = *Operations;
  auto fail = [&](std::string_view what, const support::Error& err) {
    if (what.empty()) return support::Errorf("assembling ephemeral resource %s schema: %w", Name, err);
    return support::Errorf("assembling ephemeral resource %s schema: %s: %w", Name, what, err);
  };
  if (auto err = ops.MergeOperationShards(arena)) return fail("", err);
  if (ops.OpenShard == nullptr) return {};
  TypeDef* schema = ops.OpenShard->Clone(arena);
  SchemaTypeDef = schema;
  SetExtensionOnExclusiveTypes(schema, ops.OpenResponseShard, ops.OpenRequestShard, kParamReadOnly, Value(true));
  SetExtensionOnEquivalentTypes(schema, ops.OpenResponseShard, kParamComputed, Value(true));
  TerraformApplyEquivalentFieldProperties(schema, ops.OpenRequestShard);
  // Done before the per-operation loop further down, so the marks taken from the merged shards end
  // up under the manual key and the loop starts with a free kParamReadOnly.
  RenameExtensionRecursive(schema, kParamReadOnly, kManualReadOnly);
  for (const auto& op : ops.Open) {
    if (auto err = schema->TerraformMerge(arena, op->RequestShard)) return fail("merging open request shard", err);
    if (auto err = schema->TerraformMerge(arena, op->ResponseShard)) return fail("merging open response shard", err);
  }
  if (ops.OpenRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, schema, Name, ops.OpenRequestShard)) return fail("merging open alias nodes", err);
  }
  if (ops.CloseRequestShard != nullptr) {
    if (auto err = TerraformMergeAliasNodes(arena, schema, Name, ops.CloseRequestShard))
      return fail("merging close alias nodes", err);
  }
  for (const auto& op : ops.Open) {
    SetExtensionOnEquivalentTypes(schema, op->RequestShard, kParamReadOnly, Value(false));
    if (op->ResponseShard != nullptr) {
      SetExtensionOnExclusiveTypes(schema, op->ResponseShard, op->RequestShard, kParamReadOnly, Value(true));
      SetExtensionOnEquivalentTypes(schema, op->ResponseShard, kParamComputed, Value(true));
    }
    const Operation* api = op->APIOperation;
    TypeDef* body = api && api->Request && api->Request->RequestBody ? api->Request->RequestBody->Type : nullptr;
    // Looks for this resource's entity inside the raw request body and forces its types to be
    // settable, even if the step above marked them read-only. Without a request, a body or a
    // matching entity, nothing is overridden.
    if (TypeDef* entity = body != nullptr ? body->FindEntityTypeDef(Name) : nullptr)
      OverrideExtensionOnEquivalentTypes(schema, entity, kParamReadOnly, Value(false));
  }
  RemoveExtensionRecursive(schema, tra::kSoftDelete);
  auto detached = tra::Detach(arena, schema, Name, "assembling ephemeral resource %s schema: %w");
  if (!detached) return detached.error();
  schema = SchemaTypeDef = *detached;
  TerraformFinalizeSchema(schema, excludeEmptyObjectSchemas);
  for (const auto& op : ops.Open) CleanupShards(op.get());
  for (const auto& op : ops.Close) CleanupShards(op.get());
  // All() can list an operation twice when it serves both roles; Fill skips the repeat.
  if (auto err = tra::Fill(ops.All(), Name, schema, "assembling ephemeral resource %s schema: %w")) return err;
  SDKRequestMethods = ast::SDKRequestMethods(ops.All());
  // Response methods come from the open operations alone, in line with the merges above, which
  // take in no close response.
  SDKResponseMethods = ast::SDKResponseMethods(ops.Open);
  return {};
}

// An action's schema is seeded from the request shard, since the input is what the user
// configures. Responses are merged later, and their exclusive types are then marked as ignored.
support::Error TerraformAction::AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas) {
  using tra::Value;
  if (!Operations) return {};
  auto& ops = *Operations;
  auto fail = [&](std::string_view what, const support::Error& err) {
    if (what.empty()) return support::Errorf("assembling action %s schema: %w", Name, err);
    return support::Errorf("assembling action %s schema: %s: %w", Name, what, err);
  };
  if (auto err = ops.MergeOperationShards(arena)) return fail("", err);
  // Worked out before the early return below, so the flag is right even for an action that has no
  // request shard and so gets no schema.
  IncludeSDKMethodOptions = false;
  for (const auto& op : ops.Invoke)
    if (HasPatchStyle(op.get())) IncludeSDKMethodOptions = true;
  if (ops.InvokeRequestShard == nullptr) return {};
  TypeDef* schema = ops.InvokeRequestShard->Clone(arena);
  SchemaTypeDef = schema;
  RenameExtensionRecursive(schema, kParamReadOnly, kManualReadOnly);
  for (const auto& op : ops.Invoke) {
    if (op->RequestShard == nullptr) continue;
    if (auto err = schema->TerraformMerge(arena, op->RequestShard)) return fail("merging invoke request shard", err);
  }
  if (auto err = TerraformMergeAliasNodes(arena, schema, Name, ops.InvokeRequestShard)) return fail("merging invoke alias nodes", err);
  // Responses follow in a second loop, so that all requests and alias nodes are in place before
  // the first response is merged.
  for (const auto& op : ops.Invoke) {
    if (op->ResponseShard == nullptr) continue;
    if (auto err = schema->TerraformMerge(arena, op->ResponseShard)) return fail("merging invoke response shard", err);
  }
  for (const auto& op : ops.Invoke) {
    SetExtensionOnEquivalentTypes(schema, op->RequestShard, kParamReadOnly, Value(false));
    // This needs the response types to be in the schema already, so it has to come after the merge
    // loops.
    if (op->ResponseShard != nullptr) SetTerraformIgnoreOnExclusiveTypes(schema, op->ResponseShard, op->RequestShard, false, true);
  }
  auto detached = tra::Detach(arena, schema, Name, "assembling action %s schema: %w");
  if (!detached) return detached.error();
  schema = SchemaTypeDef = *detached;
  TerraformFinalizeSchema(schema, excludeEmptyObjectSchemas);
  for (const auto& op : ops.Invoke) CleanupShards(op.get());
  if (auto err = tra::Fill(ops.Invoke, Name, schema, "assembling action %s schema: %w")) return err;
  SDKRequestMethods = ast::SDKRequestMethods(ops.Invoke);
  SDKResponseMethods = ast::SDKResponseMethods(ops.Invoke);
  return {};
}

}  // namespace generator::ast
