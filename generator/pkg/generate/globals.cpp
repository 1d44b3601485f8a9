// Two shared types of the AST: the document's global parameters as the class "Globals", and
// the class "HTTPMetadata" with the raw HTTP response and request.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/openapi/openapi.h"

namespace generator::generate {

namespace globals_detail {

// The type belongs to the arena and is not registered here. Its context stack is present but
// empty, so readers need no null check for it.
ast::TypeDef* NewType(ast::Arena& arena, std::string name, const ast::DataType& type, const ast::Scope& scope) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Name = std::move(name);
  t->Type = type;
  t->Scope = scope;
  t->ContextStack = std::make_shared<ast::ContextStack>();
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All.emplace();
  return t;
}

// One raw-value field of the HTTP metadata type, left out of JSON.
ast::FieldDef* RawField(ast::Arena& arena, std::string name, const ast::DataType& type, std::string description) {
  // The field's type carries only a data type and extensions; unlike the result of `NewType` it
  // has no name, scope or context stack set.
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = type;
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All.emplace();
  ast::FieldDef* f = arena.New<ast::FieldDef>();
  f->Name = std::move(name);
  f->Type = t;
  f->Comments = std::make_shared<ast::Comment>();
  f->Comments->Description = std::move(description);
  f->Annotations = std::make_shared<ast::Annotations>();
  // The ignore flag and the name "-" go together; the tests expect both on each raw field.
  f->Annotations->push_back(ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = true, .FieldName = "-"}));
  f->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  return f;
}

}  // namespace globals_detail

// Sends the global parameters through the same `handleParameters` as those of an operation, then
// merges the resulting fields into one class. A null result is a success and means that there are
// no globals; the main SDK is then left as it was.
support::Result<ast::TypeDef*> Builder::handleGlobals(const support::Context& ctx, const oas::OpenAPI& doc,
                                                      ast::AST* tree,
                                                      const std::vector<extensions::NameOverride>& overrides,
                                                      const document::DocumentInfo* info) {
  auto globals = sub().Extensions->HandleGlobalsExtension(ctx, &doc);
  if (!globals) return std::unexpected(globals.error());
  if (!*globals || (*globals)->Parameters.empty()) return nullptr;

  // The globals take the place of the operation's parameters. `Globals` is null because the type
  // that parameters would be matched against is only being built here.
  handleParametersParams params{
      .ContextStack = std::make_shared<ast::ContextStack>(),
      .PathItemParameters = {},
      .OperationParameters = (*globals)->Parameters,
      .GlobalNameOverrides = overrides,
      .Scope = ast::Scope(),
      .Globals = nullptr,
      .OperationID = "",
      .DocInfo = info,
  };
  auto handled = handleParameters(ctx, params);
  if (!handled) return std::unexpected(handled.error());

  // The order of the three calls sets both the field order and the winner among equal names: a
  // query `version` is added first, so a header `version` is dropped.
  ast::Fields fields;
  if (const auto& p = handled->Params) {
    fields = addGlobalParamFields(fields, p->QueryParams);
    fields = addGlobalParamFields(fields, p->PathParams);
    fields = addGlobalParamFields(fields, p->HeaderParams);
  }
  // A list that is not empty can still yield no fields, for example when its only parameter is
  // marked as ignored.
  if (fields.empty()) return nullptr;

  ast::TypeDef* type = globals_detail::NewType(arena(), "Globals", ast::datatypes::Class, ast::Scope("globals"));
  type->Fields = std::make_shared<ast::Fields>(std::move(fields));
  // Registration may hand back another pointer, so only the returned one is stored and passed on.
  type = sub().Register->RegisterType(ctx, type, true);
  // The tree is optional; without one the type is still registered and returned.
  if (tree && tree->MainSDK) tree->MainSDK->Globals = type;
  return type;
}

// Returns an extended copy of the list, but the field definitions are shared: the changes below
// show through the caller's `params` even though it is const.
ast::Fields Builder::addGlobalParamFields(const ast::Fields& fields, const std::vector<ast::Param>& params) {
  ast::Fields out = fields;
  for (const ast::Param& p : params) {
    if (!p.Field) continue;
    // This overrides `required: true` from the document, also for a path parameter. It happens
    // before the name check, so a field that is then dropped has been changed as well.
    p.Field->Optional = true;
    if (p.Field->Annotations) {
      if (ast::ParamAnnotation* a = ast::GetParam(*p.Field->Annotations)) a->IsGlobal = true;
    }
    // A name already taken by an earlier global keeps the earlier one.
    if (auto added = ast::AddField(out, p.Field, config().MaintainOpenAPIOrder())) out = std::move(*added);
  }
  return out;
}

// Builds a new type on every call and does not register it; a caller that needs a single shared
// instance has to keep the result.
ast::TypeDef* Builder::generateHTTPMetadataType(const support::Context&) {
  using namespace globals_detail;
  ast::TypeDef* t = NewType(arena(), "HTTPMetadata", ast::datatypes::Class, ast::scopes::Shared);
  t->IsComponent = true;
  t->Output = true;
  t->Fields = std::make_shared<ast::Fields>(ast::Fields{
      RawField(arena(), "Response", ast::datatypes::Response, "Raw HTTP response; suitable for custom response parsing"),
      RawField(arena(), "Request", ast::datatypes::Request, "Raw HTTP request; suitable for debugging"),
  });
  return t;
}

}  // namespace generator::generate
