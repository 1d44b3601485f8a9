// Records of the entity readers of `Extensions` (extensions.h), read for the Terraform
// provider model: the entities a schema describes, their descriptions and schema version, and
// which entity an operation serves, as which kinds of operation.
//
//   auto config = ParseEntityOperationV1ConfigString("Pet#create,get#2");   // types [create, read], order 2
//   config->String();                                                        // "Pet#create,read#2"
//   auto ops = ext.HandleEntityOperationExtension(op.get());                 // all four lists filled
//
// The records are plain values; their YAML and JSON forms (the same keys) are what templates
// and lock files see.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

// The Terraform entities a schema describes ("x-vantorel-entity").
struct Entity {
  std::optional<std::vector<std::string>> Names;  // unique, sorted once AddNames has run

  // Appends each name not yet held, then sorts the list by bytes (an absent list becomes one).
  void AddNames(const std::vector<std::string>& names);
  std::shared_ptr<Entity> Clone() const;
  void Merge(const Entity* other);
};
VANTOREL_DECLARE(Entity);

// One description for every kind of Terraform entity ("x-vantorel-entity-description").
struct EntityDescription {
  std::string TerraformAction;
  std::string TerraformDataResource;
  std::string TerraformEphemeralResource;
  std::string TerraformManagedResource;

  std::shared_ptr<EntityDescription> Clone() const;
  // Every empty field takes the other's value.
  void Merge(const EntityDescription* other);
};
VANTOREL_DECLARE(EntityDescription);

// The schema version of the managed resource ("x-vantorel-entity-version").
struct EntityVersion {
  std::int64_t TerraformManagedResource = 0;

  std::shared_ptr<EntityVersion> Clone() const;
  // A zero version takes the other's.
  void Merge(const EntityVersion* other);
};
VANTOREL_DECLARE(EntityVersion);

// Null-safe forms: none gives none; merging with none changes nothing.
std::shared_ptr<Entity> Clone(const Entity* e);
std::shared_ptr<EntityDescription> Clone(const EntityDescription* e);
std::shared_ptr<EntityVersion> Clone(const EntityVersion* e);
void Merge(Entity* e, const Entity* other);
void Merge(EntityDescription* e, const EntityDescription* other);
void Merge(EntityVersion* e, const EntityVersion* other);

// Response status codes meaning the entity does not exist ("x-vantorel-entity-missing-codes").
using EntityMissingCodes = std::vector<std::int64_t>;

struct EntityOperationV1Polling {
  std::optional<std::int64_t> DelaySeconds;     // 0 or more
  std::optional<std::int64_t> IntervalSeconds;  // 1 or more
  std::optional<std::int64_t> LimitCount;       // 1 or more
  std::string Name;                             // required
};
VANTOREL_DECLARE(EntityOperationV1Polling);

struct EntityOperationV1Patch {
  std::string Style;  // "only-send-changed-attributes"
};
VANTOREL_DECLARE(EntityOperationV1Patch);

struct EntityOperationV1Options {
  std::optional<EntityOperationV1Polling> Polling;
  std::optional<EntityOperationV1Patch> Patch;
};
VANTOREL_DECLARE(EntityOperationV1Options);

// One entity operation: "Entity#type[,type...][#order]", with options in the mapping form.
struct EntityOperationV1Config {
  std::string Entity;
  std::vector<std::string> OperationTypes;  // input order, duplicates kept, "get" read as "read"
  std::optional<std::int64_t> Order;        // at least 1
  std::optional<EntityOperationV1Options> Options;

  // "Entity#types" or "Entity#types#order"; options are not printed.
  std::string String() const;
};
VANTOREL_DECLARE(EntityOperationV1Config);

// The value of "x-vantorel-entity-operation": the configurations by kind of Terraform entity.
struct EntityOperationV1 {
  std::vector<EntityOperationV1Config> TerraformActions;             // invoke
  std::vector<EntityOperationV1Config> TerraformDataResources;       // read
  std::vector<EntityOperationV1Config> TerraformEphemeralResources;  // open, close
  std::vector<EntityOperationV1Config> TerraformManagedResources;    // create, read, update, delete
};
VANTOREL_DECLARE(EntityOperationV1);

// The valid operation types, in the order messages list them.
inline constexpr std::string_view EntityOperationTypes[] = {"close", "create", "delete", "invoke",
                                                            "open",  "read",   "update"};
inline constexpr std::string_view EntityOperationPatchStyle = "only-send-changed-attributes";

// Reads the string form.
support::Result<EntityOperationV1Config> ParseEntityOperationV1ConfigString(std::string_view text);

}  // namespace generator::extensions
