// The operation collections of the four Terraform resource kinds: each sorts its resource's
// Terraform operations into lifecycle slots (create, read, update and delete for a managed
// resource; read for a data source; open and close for an ephemeral resource; invoke for an
// action), keyed by the configuration's order number (0 when it has none).
//
//   ast::TerraformManagedResourceOperations ops;
//   if (auto err = ops.AddOperation(arena, settings, "Pet", {"create", "read"}, std::nullopt, {}, apiOp)) ...
//   if (auto err = ops.MergeOperationShards(arena, "Pet")) ...   // fills Create, Read, ..., the shards
//
// `AddOperation` marks the entity in the API operation's types, builds the Terraform operation
// and stores the one object in every slot its roles name. `MergeOperationShards` (called once,
// by the resource's assembly) fills the ordered slot lists and the merged shards and marks the
// operations that do not refresh the data model.
//
// Thread-safety: none. `AddOperation` runs on the routing thread, the rest inside the assembly
// task of the collection's own resource.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/terraform_operation.h"
#include "support/errors.h"

namespace generator::ast {

using TerraformSlot = std::map<std::int64_t, TerraformOperationPtr>;

// One lifecycle slot: the operations in order and their merged shards.
struct TerraformSlotShards {
  TerraformOperations Operations{};
  TypeDef* RequestShard = nullptr;
  TypeDef* ResponseShard = nullptr;
  TypeDef* Shard = nullptr;
};

struct TerraformManagedResourceOperations {
  TerraformOperations Create{}, Read{}, Update{}, Delete{};
  TypeDef* CreateRequestShard = nullptr;
  TypeDef* CreateResponseShard = nullptr;
  TypeDef* CreateShard = nullptr;
  TypeDef* ReadRequestShard = nullptr;
  TypeDef* ReadResponseShard = nullptr;
  TypeDef* ReadShard = nullptr;
  TypeDef* UpdateRequestShard = nullptr;
  TypeDef* UpdateResponseShard = nullptr;
  TypeDef* UpdateShard = nullptr;
  TypeDef* DeleteRequestShard = nullptr;
  TypeDef* DeleteResponseShard = nullptr;
  TypeDef* DeleteShard = nullptr;
  bool CreateNeedsReadAfter = false;
  bool UpdateNeedsReadAfter = false;
  TerraformSlot create{}, read{}, update{}, delete_{};

  // The slot map of a role, or null when the role names no slot of this collection.
  TerraformSlot* SlotFor(std::string_view role);
  // Records the operation for one configuration in every slot its roles name.
  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error MergeOperationShards(Arena& arena, std::string_view entity);
  TerraformOperations All() const;
  TerraformOperations DataModelRefreshOperations() const;
  support::Error Validate() const;
};
VANTOREL_DECLARE(TerraformManagedResourceOperations);

struct TerraformDataResourceOperations {
  TerraformOperations Read{};
  TypeDef* ReadRequestShard = nullptr;
  TypeDef* ReadResponseShard = nullptr;
  TypeDef* ReadShard = nullptr;
  TerraformSlot read{};

  // The slot map of a role, or null when the role names no slot of this collection.
  TerraformSlot* SlotFor(std::string_view role);
  // Records the operation for one configuration in every slot its roles name.
  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error MergeOperationShards(Arena& arena);
  TerraformOperations All() const { return Read; }
  TerraformOperations DataModelRefreshOperations() const { return Read; }
  support::Error Validate() const;
};
VANTOREL_DECLARE(TerraformDataResourceOperations);

struct TerraformEphemeralResourceOperations {
  TerraformOperations Open{}, Close{};
  TypeDef* OpenRequestShard = nullptr;
  TypeDef* OpenResponseShard = nullptr;
  TypeDef* OpenShard = nullptr;
  TypeDef* CloseRequestShard = nullptr;
  TypeDef* CloseResponseShard = nullptr;
  TypeDef* CloseShard = nullptr;
  TerraformSlot open{}, close_{};

  // The slot map of a role, or null when the role names no slot of this collection.
  TerraformSlot* SlotFor(std::string_view role);
  // Records the operation for one configuration in every slot its roles name.
  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error MergeOperationShards(Arena& arena);
  TerraformOperations All() const;
  TerraformOperations DataModelRefreshOperations() const { return Open; }
  support::Error Validate() const { return {}; }
};
VANTOREL_DECLARE(TerraformEphemeralResourceOperations);

struct TerraformActionOperations {
  TerraformOperations Invoke{};
  TypeDef* InvokeRequestShard = nullptr;
  TypeDef* InvokeResponseShard = nullptr;
  TypeDef* InvokeShard = nullptr;
  TerraformSlot invoke{};

  // The slot map of a role, or null when the role names no slot of this collection.
  TerraformSlot* SlotFor(std::string_view role);
  // Records the operation for one configuration in every slot its roles name.
  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error MergeOperationShards(Arena& arena);
  TerraformOperations All() const { return Invoke; }
  TerraformOperations DataModelRefreshOperations() const { return Invoke; }
  support::Error Validate() const { return {}; }
};
VANTOREL_DECLARE(TerraformActionOperations);

}  // namespace generator::ast
