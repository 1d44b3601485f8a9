// The type register: the store of every named type definition (class, enum, error, union) of
// one target run, keyed by registration ID in registration order.
//
// Converters and the AST builder hand each new definition to `RegisterType` and use the one it
// returns from then on, which is not always the one handed in:
//   - a definition structurally equal to the one under its ID merges into it (the registered
//     one is returned, with the newcomer's missing field annotations added);
//   - one that differs only in shape (fields, enum values, union members or discriminator,
//     data type) becomes a numbered duplicate: a "registerDuplicate" frame numbered 2, 3, ...
//     is appended to its context stack, which gives it an ID of its own;
//   - one that differs in anything else stops the run: the conflict is thrown as a
//     `support::Error` ("type %s already registered with different definition %s: %w"), which
//     the run wrapper turns into the run's panic error;
//   - a placeholder (`Truncated`, made where a recursive reference was cut) waits under its
//     placeholder key and is completed in place when its full definition arrives, so that every
//     holder of the placeholder sees the full type.
// Definitions registered only from inside an error-response context stay "mutable" until they
// are closed, so that the error-type handling may move them into the errors scope.
//
//   auto reg = register_::New();
//   ast::TypeDef* pet = reg->Arena->New<ast::TypeDef>();   // ... a class with a context stack
//   pet = reg->RegisterType(ctx, pet, false);
//   for (ast::TypeDef* t : reg->AllTypes()) ...
//
// Ownership: the register holds non-owning references into the run's arena; it keeps that
// arena alive (`Arena`) and makes the copies of the error-scope operations in it.
//
// Thread-safety: none. The AST builder and post-processing use the register from the run's
// task; while templates render, workers only read it through `AllTypes`.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::configuration {
class Config;
}

// `register` is a keyword: the package's namespace carries a trailing underscore.
namespace generator::register_ {

class Register {
 public:
  explicit Register(std::shared_ptr<ast::Arena> arena = nullptr);

  // Every registered definition under the ID it had when it was stored, in registration order.
  ast::ComponentsMap Types;
  // Members of weak unions, recorded by the union converter (the last call for an ID wins).
  std::map<std::string, ast::TypeDef*> TypesUsedInWeakUnion;
  // Attached by the service container; no operation reads it.
  std::shared_ptr<const configuration::Config> Config;
  // Where the copies of the error-scope operations are made; never null.
  std::shared_ptr<ast::Arena> Arena;

  // The definition to use from now on (see the file comment); null for null. Definitions of
  // other kinds than class, enum, error and union come back unchanged and are not stored.
  // Throws the conflict error, and the error of a definition without a context stack.
  ast::TypeDef* RegisterType(const support::Context& ctx, ast::TypeDef* def, bool input);
  // Whether `Types` holds this very object under its ID.
  bool IsTypeRegistered(ast::TypeDef* def);
  ast::TypeDefs AllTypes() const;
  // Removes the definition from `Types`, from its base ID's duplicate list (the list stays,
  // possibly empty) and from the mutable set.
  void UnregisterType(ast::TypeDef* def);
  // The definition itself, unregistered, when it is mutable; otherwise a shallow copy of it,
  // the definition staying registered.
  ast::TypeDef* UnregisterOrCloneTypeInPreparationForCreatingErrorType(const support::Context& ctx,
                                                                        ast::TypeDef* def);
  // Moves the definition (or, for a shared component turned into an error class, a copy) into
  // the errors scope without its duplicate frames and registers it again.
  ast::TypeDef* UpdateRegisteredTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* def,
                                                         bool asErrorClass);
  void RegisterTypeUsedInWeakUnion(ast::TypeDef* def);
  // The definition is no longer mutable.
  void CloseType(ast::TypeDef* def);
  // Closes every mutable definition, then checks that the class and error types of the
  // response's contents, and those reachable from them, are registered: "unhandled type %s" for
  // a content type, "unknown type %s" for one reached from it.
  support::Error CloseTypes(const ast::Response* response);

  // Whether the definition's ID is in the mutable set (for the AST builder and tests).
  bool IsMutable(ast::TypeDef* def);
  // The definitions listed under a base ID: the first registration and its numbered duplicates.
  ast::TypeDefs DuplicatesOf(const std::string& baseID) const;
  // Whether a placeholder waits under the key (an ID followed by "_Input" or "_Output").
  bool HasPlaceholder(const std::string& key) const;

 private:
  ast::TypeDefsMap mutableTypes;
  ast::TypeDefsMap duplicateTypes;
  ast::ComponentsMap truncatedTypes;

  ast::TypeDef* registerFull(const support::Context& ctx, ast::TypeDef* def, bool input);
};

std::shared_ptr<Register> New(std::shared_ptr<ast::Arena> arena = nullptr);

// Whether the definition is stored by the register: its `Type` is class, enum, error or union.
bool IsRegistrable(const ast::TypeDef* def);

}  // namespace generator::register_
