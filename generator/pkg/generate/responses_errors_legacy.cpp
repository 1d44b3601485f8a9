// Error types without the fix `sharedErrorComponentsApr2025`: the error response's own type
// becomes an error type, and every class, enum and union inside it that is not a component
// moves into the errors scope as well; components inside stay shared.
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "generator/internal/ast/typedef.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"

namespace generator::generate {

namespace responses_errors_legacy_detail {

// The error holds a message and nothing else, so it carries no node that would place it in the
// document.
std::unexpected<support::Error> Unsupported(std::string message) {
  return std::unexpected(errors::MakeError(errors::UnsupportedError{.Message = std::move(message)}));
}

// Entries are matched by pointer: one whose type is a key of `replaced` is redirected to the new
// type, any other stays. A null type or one without a discriminator is left alone.
void ReplaceInMapping(ast::TypeDef* t, const std::map<const ast::TypeDef*, ast::TypeDef*>& replaced) {
  if (!t || !t->Discriminator) return;
  for (auto& mapping : t->Discriminator->Mapping)
    if (mapping)
      if (auto it = replaced.find(mapping->Type); it != replaced.end()) mapping->Type = it->second;
}

}  // namespace responses_errors_legacy_detail

namespace rel = responses_errors_legacy_detail;

// Types are edited in place and handed to the register. A type is put into `visited` before its
// fields or members are walked, so a class that refers back to itself returns at once when met
// again instead of recursing without end.
support::Result<ast::TypeDef*> Builder::cloneTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                                     typeSet& visited, const errorTypeInputs& in) {
  if (!type) return rel::Unsupported("only class and union types can be root error types");
  if (visited.contains(type)) return type;
  visited.insert(type);
  // `visited` stops cycles but not a long chain of distinct types. When enterNesting refuses, its
  // error ends the whole conversion.
  auto guard = enterNesting("error type", type->GetLocationNode());
  if (!guard) return std::unexpected(guard.error());
  if (type->Type == ast::datatypes::Class || type->Type == ast::datatypes::Error)
    return updateErrorClassScopeLegacy(ctx, type, visited, in);
  if (type->Type == ast::datatypes::Union) {
    if (!isSupported(ctx, "errorUnions")) return rel::Unsupported("union types are not currently supported as error types");
    record(ctx, "errorUnions");
    return updateErrorUnionScopeLegacy(ctx, type, visited, in);
  }
  // Root is still set for the members of a root union on a target that does not wrap unions,
  // because `in` is passed on unchanged. A union of an object and a string is therefore refused
  // here when the string member arrives.
  if (in.Root) return rel::Unsupported("only class and union types can be root error types");
  return sub().Register->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, type, false);
}

support::Result<ast::TypeDef*> Builder::updateErrorClassScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                                    typeSet& visited, const errorTypeInputs& in) {
  // Metadata comes first because it puts a new list into type->Fields, which must not happen while
  // the loop below walks that list. The added RawResponse field then goes through the loop too,
  // and its Response type comes back unchanged.
  if (support::Error err = addErrorResponseMetadata(ctx, type, in)) return std::unexpected(err);
  for (ast::FieldDef* f : type->FieldList()) {
    if (!f || !f->Type) continue;
    auto moved = updateTypeToErrorsScopeLegacy(ctx, f->Type, visited);
    if (!moved) return moved;
    f->Type = *moved;
  }
  return sub().Register->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, type, in.Root);
}

support::Result<ast::TypeDef*> Builder::updateErrorUnionScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                                    typeSet& visited, const errorTypeInputs& in) {
  std::map<const ast::TypeDef*, ast::TypeDef*> replaced;
  const bool wraps = sub().Features->IsUnionWrapper(ctx);
  if (wraps) {
    if (support::Error err = addErrorResponseMetadata(ctx, type, in)) return std::unexpected(err);
  }
  if (type->AssociatedTypes) {
    for (ast::TypeDef*& member : *type->AssociatedTypes) {
      // A wrapping target keeps one error type around its members; otherwise each member is an
      // error type of its own, with its own metadata.
      auto made = wraps ? updateTypeToErrorsScopeLegacy(ctx, member, visited)
                        : cloneTypeToErrorsScopeLegacy(ctx, member, visited, in);
      if (!made) return made;
      // `member` is a reference into the union's list, so the old pointer has to be recorded as
      // the key before the next line overwrites it.
      replaced[member] = *made;
      member = *made;
    }
  }
  // The mapping is patched on the union the register returns, once every member has its
  // replacement; entries still pointing at the old members would not match the list.
  ast::TypeDef* u = sub().Register->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, type, false);
  rel::ReplaceInMapping(u, replaced);
  return u;
}

// Moves what lies inside an error type. Inline enums, classes and unions change scope, containers
// are looked through, and the caller must store the returned pointer in place of the old one.
support::Result<ast::TypeDef*> Builder::updateTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                                      typeSet& visited) {
  if (!type) return type;
  auto& reg = *sub().Register;
  if (type->Type == ast::datatypes::EnumT) {
    if (type->IsComponent) return type;
    return reg.UpdateRegisteredTypeToErrorsScopeLegacy(ctx, type, false);
  }
  // This case stands before the general IsComponent check, so the item type is walked even when
  // the array or map is itself a component. The container stays the same object and gets a new
  // ItemType.
  if (type->Type == ast::datatypes::Array || type->Type == ast::datatypes::Map) {
    auto guard = enterNesting("error type", type->GetLocationNode());
    if (!guard) return std::unexpected(guard.error());
    auto item = updateTypeToErrorsScopeLegacy(ctx, type->ItemType, visited);
    if (!item) return item;
    type->ItemType = *item;
    return type;
  }
  if (type->IsComponent) return type;
  if (type->Type == ast::datatypes::Class) {
    // With Metadata off, addErrorResponseMetadata returns early, so a nested class gets no
    // RawResponse or HttpMeta field. Sharing `visited` keeps cycles between nested classes finite.
    return cloneTypeToErrorsScopeLegacy(ctx, type, visited,
                                        errorTypeInputs{.Root = false, .Metadata = false, .HTTPMetadata = nullptr,
                                                        .ResponseFormat = "", .Depth = 0});
  }
  // A union nested in an error type is moved without asking for the errorUnions feature, which is
  // checked where the union itself serves as the error.
  if (type->Type == ast::datatypes::Union) {
    // A union met again (through its own members) is handled once, like a class.
    if (visited.contains(type)) return type;
    visited.insert(type);
    auto guard = enterNesting("error type", type->GetLocationNode());
    if (!guard) return std::unexpected(guard.error());
    if (type->AssociatedTypes) {
      for (ast::TypeDef*& member : *type->AssociatedTypes) {
        auto made = updateTypeToErrorsScopeLegacy(ctx, member, visited);
        if (!made) return made;
        member = *made;
      }
    }
    return reg.UpdateRegisteredTypeToErrorsScopeLegacy(ctx, type, false);
  }
  return type;
}

}  // namespace generator::generate
