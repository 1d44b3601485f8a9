// Error types: the body type of an error response made into an error class of the "errors"
// scope. This file holds the algorithm of the fix `sharedErrorComponentsApr2025` (only the
// error response's own type becomes an error type; the types it refers to stay as they are),
// the metadata fields both algorithms add, and the entry that picks the algorithm.
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"

namespace generator::generate {

namespace responses_errors_detail {

std::unexpected<support::Error> Unsupported(std::string message, const ast::TypeDef* at) {
  return std::unexpected(errors::MakeError(
      errors::UnsupportedError{.Message = std::move(message), .Node = at ? at->GetLocationNode() : nullptr}));
}

// The type's own context stack without the register's duplicate marks (the stack may be
// shared with the type it was copied from, so it is replaced, not edited).
void DropDuplicateFrames(ast::TypeDef* t) {
  auto stack = std::make_shared<ast::ContextStack>();
  if (t->ContextStack)
    for (const ast::ContextFrame& f : *t->ContextStack)
      if (f.Type != ast::contexttypes::RegisterDuplicate) stack->push_back(f);
  t->ContextStack = std::move(stack);
}

}  // namespace responses_errors_detail

namespace red = responses_errors_detail;

support::Result<ast::TypeDef*> Builder::cloneTypeToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                               const errorTypeInputs& in) {
  if (fixes().SharedErrorComponentsApr2025) return cloneTypeToErrorsScopeInner(ctx, type, in);
  typeSet visited;
  return cloneTypeToErrorsScopeLegacy(ctx, type, visited, in);
}

support::Result<ast::TypeDef*> Builder::cloneTypeToErrorsScopeInner(const support::Context& ctx, ast::TypeDef* type,
                                                                    const errorTypeInputs& in) {
  if (!type) return red::Unsupported("only objects or union types can be used as error types", nullptr);
  errorTypeInputs next = in;
  next.Depth = in.Depth + 1;
  if (type->Type == ast::datatypes::Class) return cloneClassToErrorsScope(ctx, type, next);
  if (type->Type == ast::datatypes::Error) return cloneErrorToErrorsScope(ctx, type, next);
  if (type->Type == ast::datatypes::Union) return cloneUnionToErrorsScope(ctx, type, next);
  return red::Unsupported("only objects or union types can be used as error types", type);
}

support::Result<ast::TypeDef*> Builder::cloneErrorToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                                const errorTypeInputs&) {
  if (type->Scope != ast::scopes::Errors)
    return red::Unsupported("unexpected error type not in the errors scope: " + type->Name, type);
  auto& reg = *sub().Register;
  if (reg.IsTypeRegistered(type)) return type;
  return reg.RegisterType(ctx, type, false);
}

support::Result<ast::TypeDef*> Builder::cloneClassToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                                const errorTypeInputs& in) {
  auto& reg = *sub().Register;
  ast::TypeDef* c = reg.UnregisterOrCloneTypeInPreparationForCreatingErrorType(ctx, type);
  c->Type = ast::datatypes::Error;
  c->Scope = ast::scopes::Errors;
  red::DropDuplicateFrames(c);
  if (support::Error err = addErrorResponseMetadata(ctx, c, in)) return std::unexpected(err);
  return reg.RegisterType(ctx, c, false);
}

support::Result<ast::TypeDef*> Builder::cloneUnionToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                                const errorTypeInputs& in) {
  if (!isSupported(ctx, "errorUnions"))
    return red::Unsupported("union types are not currently supported as error types", type);
  record(ctx, "errorUnions");
  if (in.Depth == 1 && type->AssociatedTypes) {
    // Only the members of the error response's own union become error types; the members of a
    // union nested in it stay as they are. The union's own list and mapping are changed, so the
    // union and its copy both refer to the error versions.
    std::map<const ast::TypeDef*, ast::TypeDef*> replaced;
    for (ast::TypeDef*& member : *type->AssociatedTypes) {
      errorTypeInputs memberInputs = in;
      memberInputs.Depth = 1;
      auto made = cloneTypeToErrorsScopeInner(ctx, member, memberInputs);
      if (!made) return made;
      replaced[member] = *made;
      member = *made;
    }
    if (type->Discriminator)
      for (auto& mapping : type->Discriminator->Mapping)
        if (mapping)
          if (auto it = replaced.find(mapping->Type); it != replaced.end()) mapping->Type = it->second;
  }
  auto& reg = *sub().Register;
  ast::TypeDef* u = reg.UnregisterOrCloneTypeInPreparationForCreatingErrorType(ctx, type);
  u->Scope = ast::scopes::Errors;
  red::DropDuplicateFrames(u);
  if (support::Error err = addErrorResponseMetadata(ctx, u, in)) return std::unexpected(err);
  return reg.RegisterType(ctx, u, false);
}

support::Error Builder::addErrorResponseMetadata(const support::Context& ctx, ast::TypeDef* type,
                                                 const errorTypeInputs& in) {
  if (!in.Metadata || !type) return {};
  ast::FieldDef* field = nullptr;
  if (in.ResponseFormat == "envelope") {
    field = arena().New<ast::FieldDef>();
    field->Name = "RawResponse";
    field->Type = arena().New<ast::TypeDef>();
    field->Type->Type = ast::datatypes::Response;
    field->Type->EnsureExtensions();
    field->Optional = true;
    field->Comments = std::make_shared<ast::Comment>();
    field->Comments->Description = "Raw HTTP response; suitable for custom response parsing";
  } else if (in.ResponseFormat == "envelope-http" && in.HTTPMetadata) {
    field = arena().New<ast::FieldDef>();
    field->Name = "HttpMeta";
    field->Type = sub().Register->RegisterType(ctx, in.HTTPMetadata, false);
  } else {
    return {};
  }
  field->Annotations = std::make_shared<ast::Annotations>();
  ast::Append(*field->Annotations, ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = true, .FieldName = "-"}));
  auto fields = ast::EnsureFieldWithOptions(type->FieldList(), field,
                                            {.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true});
  if (!fields) return fields.error();
  // A new list: a copied type shares its list with the type it was copied from.
  type->Fields = std::make_shared<ast::Fields>(std::move(*fields));
  return {};
}

}  // namespace generator::generate
