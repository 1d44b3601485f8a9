// Terraform symbol names: one unique type name in the provider's language for every object and
// union type of the resources' schemas, recorded in the type's raw extensions under "Symbol".
//
//   ast::TerraformSymbolManager symbols(reserved, /*enableTypeDeduplication=*/false);
//   if (auto err = ast::AnnotateTerraformSymbols(schema, symbols)) return err;
//
// A type that already has a symbol keeps it. A new symbol is the type's candidate name (its
// name in symbol form, less an "Input"/"Output" suffix of an input/output type), else the
// fallback name, numbered 1 to 999 when taken; a symbol-equal type reuses a taken one.
//
// Thread-safety: none; one manager serves one provider's symbol pass on one thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"
#include "support/errors.h"

namespace generator::ast {

inline constexpr std::string_view kSymbolExtension = "Symbol";
inline constexpr int kTerraformSymbolCandidates = 1000;

// The candidate name of a type.
std::string TerraformSymbolName(const TypeDef* t);

class TerraformSymbolManager {
 public:
  // `initial` maps taken symbols to their types (null: reserved).
  TerraformSymbolManager(std::map<std::string, TypeDef*> initial, bool enableTypeDeduplication);

  support::Error AssignSymbol(std::string_view fallback, TypeDef* t);
  const std::string& CachedSymbolName(const TypeDef* t);
  const std::map<std::string, TypeDef*>& AssignedSymbols() const { return assignedSymbols_; }

 private:
  std::map<std::string, TypeDef*> assignedSymbols_;
  std::unordered_map<const TypeDef*, std::string> candidateNames_;
  bool enableTypeDeduplication_ = false;
  std::unordered_map<std::string, std::vector<std::string>> symbolsByCandidate_;
};

// Annotates a resource's schema root (the root itself gets no symbol).
support::Error AnnotateTerraformSymbols(TypeDef* root, TerraformSymbolManager& manager);

}  // namespace generator::ast
