/*
 * Gives class and union types in a Terraform schema a symbol, stored in each type's extensions.
 * AnnotateTerraformSymbols starts the walk, Annotator descends through items, members and fields,
 * and TerraformSymbolManager picks the name. The walk passes down a fallback name, taken from the
 * field or union member that led to the type, for types with no usable name of their own. The
 * manager outlives one walk, so schemas annotated through the same manager draw on the same set of
 * taken symbols, and the order of the calls decides who gets the unnumbered name.
 */
#include "generator/internal/ast/terraform_symbols.h"

#include <string>
#include <unordered_set>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_operation.h"

namespace generator::ast {
namespace terraform_symbols_detail {

using Value = support::reflect::AnyValue;

bool HasSymbol(const TypeDef* t) {
  return t->Extensions && t->Extensions->All && t->Extensions->All->contains(std::string(kSymbolExtension));
}

bool HasCustomType(const TypeDef* t) {
  return t->Extensions && t->Extensions->All && t->Extensions->All->contains("x-vantorel-terraform-custom-type");
}

// A field whose type has a match configuration with a path is left out, so nothing below it is
// named through that field.
bool SkipField(const FieldDef* f) {
  return f == nullptr || (f->Type != nullptr && f->Type->Extensions && f->Type->Extensions->MatchConfig &&
                          f->Type->Extensions->MatchConfig->Path);
}

// The walk over one schema. Types already walked are not walked again: their subtree already
// carries every symbol the walk would give it, so the result is the same, and a schema that
// shares nodes cannot make the walk exponential.
struct Annotator {
  TerraformSymbolManager& m;
  std::unordered_set<const TypeDef*>& walked;

  support::Error Recursive(TypeDef* t, const std::string& fallback, std::size_t depth) {
    if (t == nullptr) return {};
    if (depth > kTerraformMaxDepth)
      return support::Errorf("type nesting deeper than %d levels", static_cast<int>(kTerraformMaxDepth));
    // Marking the type before descending is what ends the walk on a schema that refers back to
    // itself.
    if (!walked.insert(t).second) return {};
    const std::string& type = t->Type.str();
    if (type == "map") {
      // A custom type on a map, set or array stops the descent, so its item types get no symbol
      // from here.
      if (HasCustomType(t)) return {};
      // Map items get an empty fallback, so the field's name does not pass through a map as it
      // does through an array or set.
      return Recursive(t->ItemType, "", depth + 1);
    }
    if (type == "set" || type == "array") {
      if (HasCustomType(t)) return {};
      TypeDef* item = t->ItemType;
      if (item == nullptr || item->IsTerraformPrimitiveType()) return {};
      if (item->Type.str() == "class" && !item->FieldList().empty()) {
        if (auto err = m.AssignSymbol(fallback, item)) return err;
        // This branch calls ClassFields directly and bypasses the check in Recursive, so the item
        // has to be marked as walked here.
        if (!walked.insert(item).second) return {};
        return ClassFields(item, depth + 1);
      }
      // An item without members goes back through Recursive; a class with no fields takes this way
      // and still gets its symbol there.
      if (item->Members().empty()) return Recursive(item, fallback, depth + 1);
      if (auto err = m.AssignSymbol(fallback, item)) return err;
      if (!walked.insert(item).second) return {};
      return UnionMembers(item, depth + 1);
    }
    if (type == "class") {
      if (auto err = m.AssignSymbol(fallback, t)) return err;
      return ClassFields(t, depth);
    }
    if (!t->Members().empty()) {
      if (auto err = m.AssignSymbol(fallback, t)) return err;
      return UnionMembers(t, depth);
    }
    return {};
  }

  support::Error ClassFields(TypeDef* t, std::size_t depth) {
    for (FieldDef* f : t->FieldList()) {
      if (SkipField(f)) continue;
      if (auto err = Recursive(f->Type, f->Name, depth + 1)) return err;
    }
    return {};
  }

  // Members are named after their associated type name, not the field that holds the union, so
  // that unnamed members of one union can differ.
  support::Error UnionMembers(TypeDef* t, std::size_t depth) {
    for (TypeDef* a : t->Members())
      if (auto err = Recursive(a, TerraformGoTypeName(t->AssociatedTypeName(a)), depth + 1)) return err;
    return ClassFields(t, depth);
  }
};

}  // namespace terraform_symbols_detail

namespace tsy = terraform_symbols_detail;

std::string TerraformSymbolName(const TypeDef* t) {
  if (t == nullptr) return "";
  std::string name = TerraformGoTypeName(t->Name);
  // With Input set, PetInput becomes Pet, and a bare Input becomes empty, which makes AssignSymbol
  // turn to the fallback.
  if (t->Input && name.size() >= 5 && name.ends_with("Input")) name.resize(name.size() - 5);
  else if (t->Output && name.ends_with("Output")) name.resize(name.size() - 6);
  return name;
}

TerraformSymbolManager::TerraformSymbolManager(std::map<std::string, TypeDef*> initial, bool enableTypeDeduplication)
    : assignedSymbols_(std::move(initial)), enableTypeDeduplication_(enableTypeDeduplication) {
  // Indexes the given symbols by their holder's candidate name, so a holder of Pet1 is found under
  // Pet. Null holders are not indexed, but their symbols still count as taken.
  for (const auto& [symbol, t] : assignedSymbols_)
    if (t != nullptr) symbolsByCandidate_[CachedSymbolName(t)].push_back(symbol);
}

// The name is computed once per type pointer, so renaming a type after its first lookup has no
// effect here. The returned reference survives later insertions, as unordered_map does not move
// its elements.
const std::string& TerraformSymbolManager::CachedSymbolName(const TypeDef* t) {
  auto [it, fresh] = candidateNames_.try_emplace(t);
  if (fresh) it->second = TerraformSymbolName(t);
  return it->second;
}

support::Error TerraformSymbolManager::AssignSymbol(std::string_view fallback, TypeDef* t) {
  if (t == nullptr) return {};
  t->EnsureExtensions();
  if (tsy::HasSymbol(t)) return {};
  std::string candidate = CachedSymbolName(t);
  if (candidate.empty()) candidate = TerraformGoTypeName(fallback);

  auto reuse = [&](const std::string& symbol) {
    t->Extensions->Set(kSymbolExtension, tsy::Value(symbol));
    return support::Error{};
  };
  // With deduplication on, an equal type is reused whatever its name, and the first in symbol
  // order wins. Otherwise only holders filed under the same candidate are compared.
  if (enableTypeDeduplication_) {
    for (const auto& [symbol, holder] : assignedSymbols_)
      if (holder != nullptr && holder->IsTerraformSymbolEqual(t)) return reuse(symbol);
  } else if (auto it = symbolsByCandidate_.find(candidate); it != symbolsByCandidate_.end()) {
    for (const auto& symbol : it->second) {
      TypeDef* holder = assignedSymbols_[symbol];
      if (holder != nullptr && holder->IsTerraformSymbolEqual(t)) return reuse(symbol);
    }
  }
  for (int i = 0; i < kTerraformSymbolCandidates; ++i) {
    std::string symbol = i == 0 ? candidate : candidate + std::to_string(i);
    // Tests for the key and not the holder, because a reserved symbol maps to null. With Pet and
    // Pet1 taken, the third try yields Pet2.
    if (assignedSymbols_.contains(symbol)) continue;
    assignedSymbols_[symbol] = t;
    symbolsByCandidate_[candidate].push_back(symbol);
    t->Extensions->Set(kSymbolExtension, tsy::Value(symbol));
    return {};
  }
  return support::Errorf("failed to assign symbol for type %q: exhausted %d name candidates", candidate,
                         kTerraformSymbolCandidates);
}

support::Error AnnotateTerraformSymbols(TypeDef* root, TerraformSymbolManager& manager) {
  if (root == nullptr) return {};
  // The walked set is new for each root, while symbols already set on shared types are kept by
  // AssignSymbol.
  std::unordered_set<const TypeDef*> walked;
  tsy::Annotator a{manager, walked};
  for (TypeDef* m : root->Members())
    if (auto err = a.Recursive(m, TerraformGoTypeName(root->AssociatedTypeName(m)), 1)) return err;
  for (FieldDef* f : root->FieldList()) {
    if (tsy::SkipField(f)) continue;
    if (auto err = a.Recursive(f->Type, f->Name, 1)) return err;
  }
  return {};
}

}  // namespace generator::ast
