// Match-path validation and import state types: the checks that `x-vantorel-match`
// configurations make sense against an assembled Terraform schema, the clearing of read-only
// marks along nested match paths, the import state type (a read request reduced to the fields
// import needs), the parts of it that cannot be imported, and the soft-delete properties of a
// read response.
//
//   if (auto err = ast::ValidateMatchConfigTypes(schema, createRequest, "")) return err;
//   ast::TerraformImportRequiredFields(readRequestCopy);
//
// Thread-safety: none; the operations that change a tree change the one they are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"
#include "support/errors.h"

namespace generator::ast {

struct TerraformInvalidImportType {
  std::string Hierarchy{};
  std::string TypeName{};
};

// The data types an import state type may hold.
const std::vector<std::string>& TerraformImportableDataTypes();

support::Error ValidateMatchConfigTypes(TypeDef* schema, TypeDef* request, std::string_view pathPrefix);
support::Error ValidateAliasNodes(TypeDef* schema, const std::vector<TypeDef*>& sources);
void TerraformClearReadonlyOnMatchPaths(TypeDef* schema, TypeDef* request);
void TerraformImportRequiredFields(TypeDef* t);
bool IsTerraformImportRequired(const FieldDef* f);
std::optional<std::vector<TerraformInvalidImportType>> TerraformInvalidImportTypes(TypeDef* t);
bool TerraformHasInvalidImportTypes(TypeDef* t);
std::vector<FieldDef*> CollectSoftDeleteProperties(const TypeDef* t);

}  // namespace generator::ast
