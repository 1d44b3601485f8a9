// Terraform operations: one API operation as one Terraform resource records it for one
// entity-operation configuration, with its status codes, options, SDK conversion methods and,
// above all, its two shards: copies of the request and response types hoisted so that the
// entity marked with `x-vantorel-entity` is their top level.
//
//   auto op = ast::NewTerraformOperation(arena, apiOp, "Pet", {"create"}, std::nullopt, std::nullopt);
//   if (!op) return op.error();
//   auto shards = ast::TerraformShards(arena, {*op});   // request, response, combined
//
// The API operation is shared: the model marks its types with `x-vantorel-terraform-in-entity`
// (before copying, so every later shard copy carries the marks) and a managed resource adjusts
// its responses, but nothing replaces it. The shards are the operation's own copies.
//
// SDK conversion methods (terraform_sdk_methods.cpp): for every SDK type on the way from a
// request type down to the entity a "To" method, for every response type that fits the schema
// a "RefreshFrom" method; `SetSDKMethodData` fills an operation's targets once its resource's
// schema is assembled.
//
// Thread-safety: none. An operation belongs to the resource that holds it; only that resource's
// assembly task changes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/entity.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::ast {

inline constexpr std::string_view kTerraformInEntity = "x-vantorel-terraform-in-entity";

// The "terraform" section of gen.yaml.
using TerraformSettings = std::map<std::string, support::reflect::AnyValue>;
// A setting that is absent or not a boolean counts as false.
bool TerraformSettingTrue(const TerraformSettings& settings, std::string_view key);

struct TerraformOperation;

// Targets are values the templates hand back to the model's methods; scripts do not look inside.
VANTOREL_OPAQUE(TerraformSDKMethodTarget, "ast.TerraformSDKMethodTarget");

// One conversion method of the generated provider.
struct TerraformSDKMethod {
  std::string MethodName{};
  TerraformOperation* Operation = nullptr;
  bool Optional = false;
  TerraformSDKMethodTarget Target{};
};
VANTOREL_DECLARE(TerraformSDKMethod);

// The operation that found a target (its `Operation` slot holds a `TerraformOperation*`).
TerraformOperation* TargetOperation(const TerraformSDKMethodTarget& target);
TerraformSDKMethod SDKRequestMethod(const TerraformSDKMethodTarget& target);
TerraformSDKMethod SDKResponseMethod(const TerraformSDKMethodTarget& target);
// P, the type's scope, "." and its name, in symbol form; an array or set names its item type.
std::string TerraformSDKMethodName(std::string_view prefix, const TypeDef* t);

struct TerraformOperation {
  Operation* APIOperation = nullptr;
  std::vector<std::int64_t> EntityMissingCodes{};
  std::string EntityName{};
  std::string EntityOperation{};
  bool Has409ConflictCode = false;
  bool IncludeOperationSecurity = false;
  std::optional<extensions::EntityOperationV1Options> Options{};
  TypeDef* RequestShard = nullptr;
  std::optional<TerraformSDKMethod> RequestBodySDKMethod{};
  std::vector<TerraformSDKMethodTarget> RequestSDKMethodTargets{};
  FieldDef* ResponseBodyFieldDef = nullptr;
  bool SupportsPagination = false;
  bool responseBodyHasEntityArray = false;
  bool responseBodyIsEntityArray = false;
  std::optional<TerraformSDKMethod> ResponseBodySDKMethod{};
  std::vector<TerraformSDKMethodTarget> ResponseSDKMethodTargets{};
  TypeDef* ResponseShard = nullptr;
  std::string ServerAttributeName{};
  bool skipDataModelRefresh = false;
  std::vector<std::string> SuccessCodes{};

  const std::string& String() const { return EntityOperation; }
};
VANTOREL_DECLARE(TerraformOperation);

using TerraformOperationPtr = std::shared_ptr<TerraformOperation>;
using TerraformOperations = std::vector<TerraformOperationPtr>;

// Builds the operation for one configuration. On error the partly built operation is dropped.
support::Result<TerraformOperationPtr> NewTerraformOperation(
    Arena& arena, Operation* api, std::string_view entity, const std::vector<std::string>& operationTypes,
    std::optional<std::int64_t> order, const std::optional<extensions::EntityOperationV1Options>& options);

// Removes constant and ignored parts from both shards.
void CleanupShards(TerraformOperation* op);
// A copy whose shards are deep copies; the API operation, options, methods and body field are shared.
TerraformOperationPtr CloneTerraformOperation(Arena& arena, const TerraformOperation* op);
bool HasPatchStyle(const TerraformOperation* op);
bool HasTerraformWriteOnly(TerraformOperation* op);
bool HasUsePriorStateParameters(const TerraformOperation* op);
const TerraformSDKMethodTarget* FindResponseSDKMethodTarget(const TerraformOperation* op, const TypeDef* t);

struct TerraformShardSet {
  TypeDef* Request = nullptr;
  TypeDef* Response = nullptr;
  TypeDef* Combined = nullptr;
};
// The merged request, response and combined shards of a list; the operations' own shards are
// never changed.
support::Result<TerraformShardSet> TerraformShards(Arena& arena, const TerraformOperations& ops);
// The map's operations in ascending order number.
TerraformOperations OrderedTerraformOperations(const std::map<std::int64_t, TerraformOperationPtr>& ops);

// The sanitised text in the provider language's Pascal case with initialisms in capitals.
std::string TerraformGoTypeName(std::string_view text);
// Every "$." removed, then the field-name sanitiser.
std::string SanitizePaginationOutputName(std::string_view text);

// Fills the operation's SDK targets and methods against its resource's assembled schema.
support::Error SetSDKMethodData(TerraformOperation* op, std::string_view entity, TypeDef* schema);
// The deduplicated (first wins) methods of the operations' request or response targets, by name.
std::vector<TerraformSDKMethod> SDKRequestMethods(const TerraformOperations& ops);
std::vector<TerraformSDKMethod> SDKResponseMethods(const TerraformOperations& ops);

}  // namespace generator::ast
