/*
 * Sorts API operations into the lifecycle slots of a Terraform resource and later merges every
 * slot into ordered lists and shard types. `AddOperation` marks the entity on the request and
 * response types, builds one Terraform operation and stores that same object under each role that
 * has a slot. `MergeOperationShards` then reads the slot maps and fills the public lists, the
 * shards and the refresh flags. `All`, `DataModelRefreshOperations` and `Validate` read those
 * lists, not the maps, so they see nothing until the merge has run.
 */
#include "generator/internal/ast/terraform_operations.h"

#include <memory>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"

namespace generator::ast {
namespace terraform_operations_detail {

// Creates the extension record and the entity record only when they are missing, so names that
// other entities put on a shared type stay in place.
void AddEntityName(TypeDef* t, std::string_view entity) {
  t->EnsureExtensions();
  if (!t->Extensions->Entity) t->Extensions->Entity = std::make_shared<Entity>();
  t->Extensions->Entity->AddNames({std::string(entity)});
}

// Fills one slot's list and shards; `what` is the slot's error format.
support::Error MergeSlot(Arena& arena, const TerraformSlot& slot, TerraformOperations& list, TypeDef*& request,
                         TypeDef*& response, TypeDef*& combined, const char* what) {
  // The list is assigned before the shards are built, so after a failure it is already filled
  // while the three shard pointers keep their previous values.
  list = OrderedTerraformOperations(slot);
  auto shards = TerraformShards(arena, list);
  if (!shards) return support::Errorf(what, shards.error());
  request = shards->Request;
  response = shards->Response;
  combined = shards->Combined;
  return {};
}

// Joins the lists in the order given and does not remove repeats: an operation stored under both
// create and update appears twice in the result.
TerraformOperations Concat(std::initializer_list<const TerraformOperations*> lists) {
  TerraformOperations out;
  for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
  return out;
}

// Stops at the first read operation without a response shard. Null entries are skipped and an
// empty list passes.
support::Error ValidateReads(const TerraformOperations& reads) {
  for (const auto& op : reads) {
    if (op && op->ResponseShard == nullptr)
      return support::Errorf(
          "could not find or infer x-vantorel-entity: %s type definition within x-vantorel-entity-operation: %s",
          op->EntityName, op->EntityOperation);
  }
  return {};
}

}  // namespace terraform_operations_detail

namespace tos = terraform_operations_detail;

namespace terraform_operations_detail {

// One body serves all four collections; all it asks of `C` is a `SlotFor` that maps a role to a
// slot map or null.
template <class C>
support::Error AddOperation(C& collection, Arena& arena, const TerraformSettings& settings, std::string_view entity,
                            const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                            const std::optional<extensions::EntityOperationV1Options>& options, Operation* api) {
  if (api == nullptr) return {};
  // This configuration is rebuilt from the arguments just to describe the operation in the error
  // messages below.
  extensions::EntityOperationV1Config config{
      .Entity = std::string(entity), .OperationTypes = operationTypes, .Order = order, .Options = options};
  const std::string text = config.String();
  // 1.
  if (api->Request) {
    // A type inside the request that already carries the entity wins; the whole body type is the
    // fallback. With neither, the request stays unmarked and that is not an error.
    TypeDef* t = nullptr;
    if (api->Request->Field != nullptr && api->Request->Field->Type != nullptr)
      t = api->Request->Field->Type->FindEntityTypeDef(entity);
    if (t == nullptr && api->Request->RequestBody != nullptr) t = api->Request->RequestBody->Type;
    if (t != nullptr) {
      // Checked before the name is added, so an unsupported type, such as an array, is rejected
      // without being marked.
      if (t->Type.str() != "class" && t->Type.str() != "union")
        return support::Errorf("%s extension is only supported on object or union types, got %s type for entity operation %s",
                               "x-vantorel-entity", t->Type.str(), text);
      AddEntityName(t, entity);
    }
  }
  // 2.
  if (FieldDef* body = api->Response.TerraformBodyFieldDef(entity); body != nullptr && body->Type != nullptr) {
    // The body's root type is marked only when no field for the entity is found in it; otherwise
    // the existing, more precise mark would compete with one on the enclosing type.
    if (body->FindEntityFieldDef(entity) == nullptr) AddEntityName(body->Type, entity);
  }
  // 3.
  auto built = NewTerraformOperation(arena, api, entity, operationTypes, order, options);
  // By the time the Terraform operation is built, the entity names are already on the types. A
  // failure here leaves those names in place but stores nothing in a slot.
  if (!built) return support::Errorf("failed to create TerraformOperation for entity operation %s: %w", text, built.error());
  TerraformOperationPtr op = *built;
  // 4.
  if (api->Security != nullptr && TerraformSettingTrue(settings, "enableOperationSecurity"))
    op->IncludeOperationSecurity = true;
  if (api->Servers && TerraformSettingTrue(settings, "enableOperationServers")) op->ServerAttributeName = "server_url";
  // 5, 6.
  const std::int64_t key = order.value_or(0);
  // A missing order and an explicit 0 share key 0, so two read operations without an order clash.
  // Roles with no slot here are skipped silently. Listing a role twice also clashes, because the
  // second pass finds the entry the first one wrote. Roles handled before a clash stay stored, so
  // a caller should give up on the collection after an error.
  for (const auto& role : operationTypes) {
    TerraformSlot* slot = collection.SlotFor(role);
    if (slot == nullptr) continue;
    if (auto it = slot->find(key); it != slot->end()) {
      const std::string other = it->second && it->second->APIOperation ? it->second->APIOperation->ID : "";
      return support::Errorf("duplicate entity operation %s in %s and %s", text, api->ID, other);
    }
    (*slot)[key] = op;
  }
  return {};
}

}  // namespace terraform_operations_detail

// The member functions are defined here because the template they forward to is visible in this
// source file alone; a further collection needs its own line below.
#define TF_COLLECTION_ADD(C)                                                                                      \
  support::Error C::AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,         \
                                 const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order, \
                                 const std::optional<extensions::EntityOperationV1Options>& options, Operation* api) { \
    return tos::AddOperation(*this, arena, settings, entity, operationTypes, order, options, api);                 \
  }
TF_COLLECTION_ADD(TerraformManagedResourceOperations)
TF_COLLECTION_ADD(TerraformDataResourceOperations)
TF_COLLECTION_ADD(TerraformEphemeralResourceOperations)
TF_COLLECTION_ADD(TerraformActionOperations)
#undef TF_COLLECTION_ADD

// ---- managed -------------------------------------------------------------------------------------

TerraformSlot* TerraformManagedResourceOperations::SlotFor(std::string_view role) {
  // The match is exact and case-sensitive; a role that matches nothing yields null, which
  // `AddOperation` skips.
  if (role == "create") return &create;
  if (role == "read") return &read;
  if (role == "update") return &update;
  if (role == "delete") return &delete_;
  return nullptr;
}

// The lists are filled before any merge so that the delete flag is set first. The flag sits on the
// operation object, not on the list, so an operation that also holds another role carries it there
// too.
support::Error TerraformManagedResourceOperations::MergeOperationShards(Arena& arena, std::string_view entity) {
  Create = OrderedTerraformOperations(create);
  Delete = OrderedTerraformOperations(delete_);
  Read = OrderedTerraformOperations(read);
  Update = OrderedTerraformOperations(update);
  // With deletes at orders 1 and 2, just the last in the list is flagged.
  if (!Delete.empty() && Delete.back()) Delete.back()->skipDataModelRefresh = true;
  if (auto err = tos::MergeSlot(arena, create, Create, CreateRequestShard, CreateResponseShard, CreateShard,
                                "merging create operation shards: %w"))
    return err;
  if (auto err = tos::MergeSlot(arena, delete_, Delete, DeleteRequestShard, DeleteResponseShard, DeleteShard,
                                "merging delete operation shards: %w"))
    return err;
  if (auto err = tos::MergeSlot(arena, read, Read, ReadRequestShard, ReadResponseShard, ReadShard,
                                "merging read operation shards: %w"))
    return err;
  if (auto err = tos::MergeSlot(arena, update, Update, UpdateRequestShard, UpdateResponseShard, UpdateShard,
                                "merging update operation shards: %w"))
    return err;
  // Both flags are reset first, so a resource without a read shard never asks for a read
  // afterwards. Otherwise a follow-up read is needed when the read shard fails the subset test
  // against the create or update shard.
  CreateNeedsReadAfter = false;
  UpdateNeedsReadAfter = false;
  if (ReadShard != nullptr) {
    if (CreateShard != nullptr) CreateNeedsReadAfter = !IsTerraformSubsetOfEntity(ReadShard, entity, CreateShard);
    if (UpdateShard != nullptr) UpdateNeedsReadAfter = !IsTerraformSubsetOfEntity(ReadShard, entity, UpdateShard);
  }
  return {};
}

TerraformOperations TerraformManagedResourceOperations::All() const {
  return tos::Concat({&Create, &Read, &Update, &Delete});
}

// Reads come first here, unlike in `All`, and deletes are left out.
TerraformOperations TerraformManagedResourceOperations::DataModelRefreshOperations() const {
  return tos::Concat({&Read, &Create, &Update});
}

support::Error TerraformManagedResourceOperations::Validate() const { return tos::ValidateReads(Read); }

// ---- data ------------------------------------------------------------------------------------------

TerraformSlot* TerraformDataResourceOperations::SlotFor(std::string_view role) {
  return role == "read" ? &read : nullptr;
}

// No operation is flagged here, so every read of a data source can refresh the data model as far
// as this step is concerned.
support::Error TerraformDataResourceOperations::MergeOperationShards(Arena& arena) {
  return tos::MergeSlot(arena, read, Read, ReadRequestShard, ReadResponseShard, ReadShard,
                        "merging read operation shards: %w");
}

support::Error TerraformDataResourceOperations::Validate() const { return tos::ValidateReads(Read); }

// ---- ephemeral -------------------------------------------------------------------------------------

TerraformSlot* TerraformEphemeralResourceOperations::SlotFor(std::string_view role) {
  if (role == "open") return &open;
  if (role == "close") return &close_;
  return nullptr;
}

// Every close operation is flagged, where a managed resource flags just its last delete. An
// operation that both opens and closes is one object, so the flag also shows in `Open`.
support::Error TerraformEphemeralResourceOperations::MergeOperationShards(Arena& arena) {
  Close = OrderedTerraformOperations(close_);
  Open = OrderedTerraformOperations(open);
  for (const auto& op : Close)
    if (op) op->skipDataModelRefresh = true;
  if (auto err = tos::MergeSlot(arena, close_, Close, CloseRequestShard, CloseResponseShard, CloseShard,
                                "merging close operation shards: %w"))
    return err;
  return tos::MergeSlot(arena, open, Open, OpenRequestShard, OpenResponseShard, OpenShard,
                        "merging open operation shards: %w");
}

TerraformOperations TerraformEphemeralResourceOperations::All() const { return tos::Concat({&Open, &Close}); }

// ---- action ----------------------------------------------------------------------------------------

TerraformSlot* TerraformActionOperations::SlotFor(std::string_view role) { return role == "invoke" ? &invoke : nullptr; }

// The last invoke is flagged, so a lone invoke operation is flagged as well.
support::Error TerraformActionOperations::MergeOperationShards(Arena& arena) {
  Invoke = OrderedTerraformOperations(invoke);
  if (!Invoke.empty() && Invoke.back()) Invoke.back()->skipDataModelRefresh = true;
  return tos::MergeSlot(arena, invoke, Invoke, InvokeRequestShard, InvokeResponseShard, InvokeShard,
                        "merging invoke operation shards: %w");
}

}  // namespace generator::ast
