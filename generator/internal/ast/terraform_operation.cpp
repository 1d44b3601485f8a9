/*
 * Builds the request and response shards of an API operation for one entity, and merges the shards
 * of several operations into one set. For each body the order is fixed: mark the shared API types,
 * deep-copy them, then hoist the copy, so hoisting never reshapes the API's own types. A missing
 * body is not an error and leaves the shard null, while a failed hoist or merge is returned to the
 * caller. Merging starts from clones, which keeps each operation's own shards intact.
 */
#include "generator/internal/ast/terraform_operation.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_finalize.h"
#include "generator/internal/ast/terraform_hoisting.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/casing/casing.h"

namespace generator::ast {
namespace terraform_operation_detail {

using Value = support::reflect::AnyValue;

// Marks the entity's part of a body type true and the rest false (where absent), on the API
// operation's own types so that every later shard copy carries the marks.
void MarkInEntity(TypeDef* body, std::string_view entity) {
  // The entity's subtree has to be marked first: the second walk writes false only where the key
  // is absent, so it cannot overwrite these marks. If the entity is not found, only the second
  // walk runs.
  if (TypeDef* e = body->FindEntityTypeDef(entity)) SetExtensionRecursive(e, kTerraformInEntity, Value(true));
  SetExtensionIfAbsentRecursive(body, kTerraformInEntity, Value(false));
}

support::Error RequestShard(Arena& arena, TerraformOperation& op) {
  const Operation* api = op.APIOperation;
  if (!api->Request || api->Request->Field == nullptr || api->Request->Field->Type == nullptr) return {};
  TypeDef* r = api->Request->Field->Type;
  MarkInEntity(r, op.EntityName);
  TypeDef* copy = r->Clone(arena);
  if (auto err = TerraformHoistByEntityName(arena, copy, op.EntityName)) return err;
  // Stored only after hoisting has succeeded, so a failure never leaves a half-hoisted shard on
  // the operation.
  op.RequestShard = copy;
  return {};
}

support::Error ResponseShard(Arena& arena, TerraformOperation& op) {
  const Operation* api = op.APIOperation;
  if (api->Response.Type == nullptr) return {};
  // This keeps the API's own field, not a copy, and it is set before the type is checked, so it
  // can be non-null while ResponseShard stays null.
  op.ResponseBodyFieldDef = api->Response.TerraformBodyFieldDef(op.EntityName);
  if (op.ResponseBodyFieldDef == nullptr || op.ResponseBodyFieldDef->Type == nullptr) return {};
  TypeDef* b = op.ResponseBodyFieldDef->Type;
  MarkInEntity(b, op.EntityName);
  TypeDef* copy = b->Clone(arena);
  if (auto err = TerraformHoistByEntityName(arena, copy, op.EntityName)) return err;
  if (auto err = TerraformHoistAssociatedTypesCommonFields(arena, copy, {})) return err;
  // The shard is whatever this last step returns, which need not be the pointer passed in, so the
  // result has to be used rather than copy.
  op.ResponseShard = TerraformHandleWrappedAttribute(arena, copy, op.EntityName, op.EntityOperation);
  return {};
}

// The first shard deep-copied, every further one merged into the copy.
support::Result<TypeDef*> MergeShardList(Arena& arena, const TerraformOperations& ops, bool request,
                                         const char* what) {
  TypeDef* merged = nullptr;
  for (const auto& op : ops) {
    if (!op) continue;
    TypeDef* shard = request ? op->RequestShard : op->ResponseShard;
    if (shard == nullptr) continue;
    if (merged == nullptr) {
      // Without this clone the later merges would write into the first operation's own shard.
      merged = shard->Clone(arena);
      continue;
    }
    if (auto err = merged->TerraformMerge(arena, shard)) return std::unexpected(support::Errorf(what, err));
  }
  // Null here is a successful result: no operation in the list had a shard of this kind.
  return merged;
}

}  // namespace terraform_operation_detail

namespace tod = terraform_operation_detail;

bool TerraformSettingTrue(const TerraformSettings& settings, std::string_view key) {
  // The map's default comparator accepts only std::string keys, so the view has to be converted
  // for the lookup.
  auto it = settings.find(std::string(key));
  if (it == settings.end()) return false;
  const bool* b = it->second.As<bool>();
  return b != nullptr && *b;
}

support::Result<TerraformOperationPtr> NewTerraformOperation(
    Arena& arena, Operation* api, std::string_view entity, const std::vector<std::string>& operationTypes,
    std::optional<std::int64_t> order, const std::optional<extensions::EntityOperationV1Options>& options) {
  auto op = std::make_shared<TerraformOperation>();
  op->APIOperation = api;
  op->EntityName = std::string(entity);
  // The configuration object is needed only for its text form, which becomes the operation's
  // EntityOperation.
  extensions::EntityOperationV1Config config{.Entity = std::string(entity), .OperationTypes = operationTypes,
                                             .Order = order, .Options = options};
  op->EntityOperation = config.String();
  op->Options = options;
  // Without an API operation the result is still valid and carries names and options, but no
  // status codes or shards.
  if (api == nullptr) return op;

  // Counts a code once even if several responses list it: {200, 404} followed by {200, 409} gives
  // SuccessCodes {200} and sets the conflict flag.
  std::unordered_set<std::string> seen;
  for (const auto& sub : api->Response.Responses) {
    for (const auto& code : sub.Code) {
      if (!seen.insert(code).second) continue;
      // Only the first character is tested, so a range such as "2XX" counts as success too.
      if (!code.empty() && code[0] == '2') op->SuccessCodes.push_back(code);
      if (code == "409") op->Has409ConflictCode = true;
    }
  }
  if (auto err = tod::RequestShard(arena, *op)) return std::unexpected(err);
  if (auto err = tod::ResponseShard(arena, *op)) return std::unexpected(err);
  return op;
}

void CleanupShards(TerraformOperation* op) {
  if (op == nullptr) return;
  // The shards are edited in place; sets merged earlier by TerraformShards are copies and keep the
  // removed parts.
  if (op->RequestShard) TerraformDeleteIgnored(op->RequestShard);
  if (op->ResponseShard) TerraformDeleteIgnored(op->ResponseShard);
}

TerraformOperationPtr CloneTerraformOperation(Arena& arena, const TerraformOperation* op) {
  if (op == nullptr) return nullptr;
  // The member-wise copy still points at the original's shards. The next two lines replace those
  // pointers, so that cleaning up the clone cannot change the original.
  auto out = std::make_shared<TerraformOperation>(*op);
  out->RequestShard = op->RequestShard ? op->RequestShard->Clone(arena) : nullptr;
  out->ResponseShard = op->ResponseShard ? op->ResponseShard->Clone(arena) : nullptr;
  return out;
}

bool HasPatchStyle(const TerraformOperation* op) {
  return op != nullptr && op->Options && op->Options->Patch && !op->Options->Patch->Style.empty();
}

bool HasTerraformWriteOnly(TerraformOperation* op) {
  if (op == nullptr || op->APIOperation == nullptr || !op->APIOperation->Request) return false;
  const FieldDef* body = op->APIOperation->Request->RequestBody;
  if (body == nullptr || body->Type == nullptr) return false;
  // The callback returns nothing and cannot end the walk, so it records a hit here. The walk
  // covers the API's body type, not the shard, so hoisting and cleanup do not affect the answer.
  bool found = false;
  TerraformWalkTypes(body->Type, "", [&](const std::string&, TypeDef* t, bool) {
    if (t->Extensions && t->Extensions->TerraformWriteOnly && *t->Extensions->TerraformWriteOnly) found = true;
  });
  return found;
}

bool HasUsePriorStateParameters(const TerraformOperation* op) {
  if (op == nullptr || op->APIOperation == nullptr || !op->APIOperation->Request ||
      !op->APIOperation->Request->Params)
    return false;
  const RequestParams& p = *op->APIOperation->Request->Params;
  // Goes through pointers to the three lists, which avoids copying them; the first parameter that
  // asks for prior state ends the search.
  for (const auto* list : {&p.PathParams, &p.QueryParams, &p.HeaderParams}) {
    for (const Param& param : *list) {
      const FieldDef* f = param.Field;
      if (f == nullptr || f->Type == nullptr || !f->Type->Extensions) continue;
      const auto& mc = f->Type->Extensions->MatchConfig;
      if (mc && mc->UsePriorState) return true;
    }
  }
  return false;
}

support::Result<TerraformShardSet> TerraformShards(Arena& arena, const TerraformOperations& ops) {
  TerraformShardSet out;
  auto req = tod::MergeShardList(arena, ops, true, "merging request shard: %w");
  if (!req) return std::unexpected(req.error());
  auto resp = tod::MergeShardList(arena, ops, false, "merging response shard: %w");
  if (!resp) return std::unexpected(resp.error());
  out.Request = *req;
  out.Response = *resp;
  if (out.Request && out.Response) {
    // The merge copies what it takes from the response, so the response needs no copy first.
    out.Combined = out.Request->Clone(arena);
    if (auto err = out.Combined->TerraformMerge(arena, out.Response))
      return std::unexpected(support::Errorf("merging combined shard: %w", err));
  } else if (out.Request) {
    // Cloned even when there is nothing to merge, so that changing Combined never changes Request;
    // the response case below does the same.
    out.Combined = out.Request->Clone(arena);
  } else if (out.Response) {
    out.Combined = out.Response->Clone(arena);
  }
  return out;
}

TerraformOperations OrderedTerraformOperations(const std::map<std::int64_t, TerraformOperationPtr>& ops) {
  TerraformOperations out;
  out.reserve(ops.size());
  // std::map iterates in ascending key order, so no sort is needed. The pointers are shared and
  // null entries are passed along, which MergeShardList tolerates.
  for (const auto& [order, op] : ops) out.push_back(op);
  return out;
}

std::string TerraformGoTypeName(std::string_view text) {
  // Built once, on the first call, and reused by later ones.
  static const casing::Casing plain;
  return plain.ToGoPascal(SanitizeName(text));
}

std::string SanitizePaginationOutputName(std::string_view text) {
  std::string s(text);
  // After an erase the search resumes at the same index because the rest of the text has moved up.
  // "$.data.$.id" becomes "data.$.id" and then "data.id", which is what the sanitiser receives.
  for (std::size_t at = s.find("$."); at != std::string::npos; at = s.find("$.", at)) s.erase(at, 2);
  return SanitizedFieldName(s);
}

}  // namespace generator::ast
