// The four Terraform resource kinds of the provider model: managed resources, data sources,
// ephemeral resources and actions. Each is one entity of the API with the operations that serve
// it (routed by the provider, terraform_provider.h), and assembles from their shards the
// schema type definition the Terraform templates render, with every attribute's role recorded
// as raw extension keys on its type.
//
//   auto pet = ast::NewTerraformManagedResource("Pet");
//   if (auto err = pet->AddOperation(arena, settings, "Pet", {"create"}, std::nullopt, {}, apiOp)) ...
//   if (auto err = pet->AssembleSchemaTypeDef(arena, false)) ...      // SchemaTypeDef, SchemaWarnings, ...
//
// Operations whose entity differs from the resource's name (byte for byte) are ignored. The
// API operations' own types are only read during assembly, apart from the marks `AddOperation`
// writes; every role mark goes on copies of the schema.
//
// Thread-safety: none. A resource is built by one thread and assembled by one task; the
// field-name sanitiser's cache, shared by all tasks, takes its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_operation.h"
#include "generator/internal/ast/terraform_operations.h"
#include "support/errors.h"

namespace generator::ast {

struct TerraformServer {
  std::string AttributeName{};
  std::string Description{};
  std::string URL{};
};
VANTOREL_DECLARE(TerraformServer);

struct TerraformManagedResourceSchema {
  std::int64_t Version = 0;
  // Fails with "invalid schema version: %d" on a negative version; keeps the larger one.
  support::Error SetVersion(std::int64_t version);
};
VANTOREL_DECLARE(TerraformManagedResourceSchema);

using TerraformGlobalFields = std::map<std::string, FieldDef*>;
using TerraformNameSet = std::map<std::string, bool>;

struct TerraformManagedResource {
  std::string Description{};
  std::shared_ptr<TerraformGlobalFields> GlobalFields{};
  std::string GoDataModelTypeName{};
  std::string GoPrivateDataModelTypeName{};
  std::string GoTypeName{};
  TypeDef* ImportStateTypeDef = nullptr;
  bool IncludeSDKMethodOptions = false;
  std::vector<std::int64_t> MissingCodes{};
  std::string Name{};
  FieldDef* OperationSecurity = nullptr;
  std::shared_ptr<TerraformManagedResourceOperations> Operations{};
  std::shared_ptr<TerraformNameSet> PaginationInputFields{};
  std::shared_ptr<TerraformNameSet> PaginationOutputFields{};
  std::vector<FieldDef*> ReadSoftDeleteProperties{};
  std::shared_ptr<TerraformManagedResourceSchema> Schema{};
  TypeDef* SchemaTypeDef = nullptr;
  std::vector<std::string> SchemaWarnings{};
  std::vector<TerraformSDKMethod> SDKRequestMethods{};
  std::vector<TerraformSDKMethod> SDKResponseMethods{};
  std::shared_ptr<TerraformServer> Server{};
  std::string TerraformTypeName{};

  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas);
  std::string SchemaDescription() const;
  std::int64_t SchemaVersion() const;
  bool computeIncludeSDKMethodOptions() const;
  bool isValid() const { return Operations && !Operations->create.empty(); }

  // The request reconciliation of the assembly (terraform_reconciliation.cpp).
  support::Error validateReadRequestResolvable(Arena& arena, TerraformOperation* op);
  support::Error resolveUpdateRequestShard(Arena& arena, TerraformOperation* op);
  void warnUpdateFieldsNotInCreate(Arena& arena, TerraformOperation* op);
};
VANTOREL_DECLARE(TerraformManagedResource);

struct TerraformDataResource {
  std::string Description{};
  std::shared_ptr<TerraformGlobalFields> GlobalFields{};
  std::string GoDataModelTypeName{};
  std::string GoPrivateDataModelTypeName{};
  std::string GoTypeName{};
  bool IncludeSDKMethodOptions = false;
  std::string Name{};
  FieldDef* OperationSecurity = nullptr;
  std::shared_ptr<TerraformDataResourceOperations> Operations{};
  std::shared_ptr<TerraformNameSet> PaginationInputFields{};
  std::shared_ptr<TerraformNameSet> PaginationOutputFields{};
  TypeDef* SchemaTypeDef = nullptr;
  std::vector<TerraformSDKMethod> SDKRequestMethods{};
  std::vector<TerraformSDKMethod> SDKResponseMethods{};
  std::shared_ptr<TerraformServer> Server{};
  std::string TerraformTypeName{};

  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas);
  std::string SchemaDescription() const;
  bool isValid() const { return Operations && !Operations->read.empty(); }
};
VANTOREL_DECLARE(TerraformDataResource);

struct TerraformEphemeralResource {
  std::string Description{};
  std::shared_ptr<TerraformGlobalFields> GlobalFields{};
  std::string GoDataModelTypeName{};
  std::string GoPrivateDataModelTypeName{};
  std::string GoTypeName{};
  bool IncludeSDKMethodOptions = false;
  std::string Name{};
  FieldDef* OperationSecurity = nullptr;
  std::shared_ptr<TerraformEphemeralResourceOperations> Operations{};
  std::shared_ptr<TerraformNameSet> PaginationInputFields{};
  std::shared_ptr<TerraformNameSet> PaginationOutputFields{};
  TypeDef* SchemaTypeDef = nullptr;
  std::vector<TerraformSDKMethod> SDKRequestMethods{};
  std::vector<TerraformSDKMethod> SDKResponseMethods{};
  std::shared_ptr<TerraformServer> Server{};
  std::string TerraformTypeName{};

  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas);
  std::string SchemaDescription() const;
  bool HasCloseOperations() const { return Operations && !Operations->Close.empty(); }
  bool isValid() const { return Operations && !Operations->open.empty(); }
};
VANTOREL_DECLARE(TerraformEphemeralResource);

struct TerraformAction {
  std::string Description{};
  std::shared_ptr<TerraformGlobalFields> GlobalFields{};
  std::string GoDataModelTypeName{};
  std::string GoPrivateDataModelTypeName{};
  std::string GoTypeName{};
  bool IncludeSDKMethodOptions = false;
  std::string Name{};
  FieldDef* OperationSecurity = nullptr;
  std::shared_ptr<TerraformActionOperations> Operations{};
  std::shared_ptr<TerraformNameSet> PaginationInputFields{};
  std::shared_ptr<TerraformNameSet> PaginationOutputFields{};
  TypeDef* SchemaTypeDef = nullptr;
  std::vector<TerraformSDKMethod> SDKRequestMethods{};
  std::vector<TerraformSDKMethod> SDKResponseMethods{};
  std::shared_ptr<TerraformServer> Server{};
  std::string TerraformTypeName{};

  support::Error AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                              const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                              const std::optional<extensions::EntityOperationV1Options>& options, Operation* api);
  support::Error AssembleSchemaTypeDef(Arena& arena, bool excludeEmptyObjectSchemas);
  std::string SchemaDescription() const;
  bool isValid() const { return Operations && !Operations->invoke.empty(); }
};
VANTOREL_DECLARE(TerraformAction);

std::shared_ptr<TerraformManagedResource> NewTerraformManagedResource(std::string_view name);
std::shared_ptr<TerraformDataResource> NewTerraformDataResource(std::string_view name);
std::shared_ptr<TerraformEphemeralResource> NewTerraformEphemeralResource(std::string_view name);
std::shared_ptr<TerraformAction> NewTerraformAction(std::string_view name);

}  // namespace generator::ast
