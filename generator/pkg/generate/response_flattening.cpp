// The response type a generated method returns: the envelope with the HTTP metadata fields of
// the response format, or, for the format "flat", the body itself where nothing else needs
// carrying.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/generate/ast_builder.h"

namespace generator::generate {

namespace response_flattening_detail {

inline const ast::ContextType kRequestResponse{"requestResponse"};

ast::FieldDef* MetadataField(ast::Arena& arena, std::string name, const ast::DataType& type,
                             std::string description) {
  ast::FieldDef* f = arena.New<ast::FieldDef>();
  f->Name = std::move(name);
  f->IsResponseMetadata = true;
  f->Type = arena.New<ast::TypeDef>();
  f->Type->Type = type;
  f->Type->EnsureExtensions();
  f->Comments = std::make_shared<ast::Comment>();
  f->Comments->Description = std::move(description);
  return f;
}

// A type exposed directly under the operation's name: its operation and request-response frames
// count, and its body frame names it "body" without counting.
void AdjustRenamed(ast::TypeDef* t) {
  if (!t->ContextStack) return;
  ast::ContextStack& stack = *t->ContextStack;
  for (ast::ContextFrame& f : stack)
    if (f.Type == ast::contexttypes::Operation || f.Type == kRequestResponse) f.Used = true;
  if (ast::ContextFrame* body = ast::FindLastFrameOfType(stack, ast::contexttypes::ResponseBody)) {
    body->Identifier = "responseBody";
    body->IdentifierForNaming = "body";
  }
  for (ast::ContextFrame& f : stack)
    if (f.Type == ast::contexttypes::ResponseBody) f.Used = false;
}

}  // namespace response_flattening_detail

namespace rfd = response_flattening_detail;

support::Error Builder::addHTTPMetaFields(const support::Context& ctx, std::string_view format,
                                          ast::TypeDef* httpMetadata, ast::TypeDef* envelope,
                                          ast::Response& response) {
  auto& reg = *sub().Register;
  std::vector<ast::FieldDef*> metadata;
  if (format == "envelope-http") {
    ast::FieldDef* f = arena().New<ast::FieldDef>();
    f->Name = "HttpMeta";
    f->Type = reg.RegisterType(ctx, httpMetadata, false);
    f->Annotations = std::make_shared<ast::Annotations>();
    ast::Append(*f->Annotations, ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = true, .FieldName = "-"}));
    ast::Append(*f->Annotations, ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
    metadata.push_back(f);
  } else {
    metadata.push_back(rfd::MetadataField(arena(), "ContentType", ast::datatypes::String,
                                          "HTTP response content type for this operation"));
    metadata.push_back(rfd::MetadataField(arena(), "StatusCode", ast::datatypes::Int32,
                                          "HTTP response status code for this operation"));
    metadata.push_back(rfd::MetadataField(arena(), "RawResponse", ast::datatypes::Response,
                                          "Raw HTTP response; suitable for custom response parsing"));
  }
  const ast::FieldAddOptions options{.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true};
  // Every field goes through the add operation, so without document order the metadata
  // fields and the body fields come out sorted together.
  ast::Fields fields;
  for (ast::FieldDef* f : metadata) {
    auto next = ast::MustAddFieldWithOptions(fields, f, options);
    if (!next) return next.error();
    fields = std::move(*next);
  }
  for (ast::FieldDef* f : envelope->FieldList()) {
    auto next = ast::MustAddFieldWithOptions(fields, f, options);
    if (!next) return next.error();
    fields = std::move(*next);
  }
  envelope->Fields = std::make_shared<ast::Fields>(std::move(fields));
  response.Type = reg.RegisterType(ctx, envelope, false);
  return {};
}

support::Error Builder::flattenResponseObject(const support::Context& ctx, ast::TypeDef* envelope,
                                              ast::Response& response, bool headers, std::string_view operationID,
                                              const ast::Scope& scope, const extensions::Pagination* pagination) {
  auto& reg = *sub().Register;
  const ast::Fields all = envelope->FieldList();
  const std::size_t n = all.size();
  if (n == 0) {
    response.Type = nullptr;
    return {};
  }
  if (headers && n == 1) {
    response.Type = reg.RegisterType(ctx, envelope, false);
    return {};
  }
  ast::TypeDef* body = nullptr;
  if (n == 1) {
    body = all.front()->Type;
    envelope->Fields = std::make_shared<ast::Fields>();
  } else if (headers && n == 2) {
    ast::Fields kept;
    for (ast::FieldDef* f : all) {
      if (f->Name == "Headers") kept.push_back(f);
      else body = f->Type;
    }
    envelope->Fields = std::make_shared<ast::Fields>(std::move(kept));
  } else {
    ast::Fields kept;
    ast::TypeDefs bodies;
    for (ast::FieldDef* f : all) {
      if (f->Name == "Headers") kept.push_back(f);
      else bodies.push_back(f->Type);
    }
    envelope->Fields = std::make_shared<ast::Fields>(std::move(kept));
    ast::TypeDef* u = arena().New<ast::TypeDef>();
    u->Type = ast::datatypes::Union;
    u->Name = std::string(operationID) + "_response" + (headers || pagination ? "_Result" : "");
    u->Scope = scope;
    u->AssociatedTypes = std::make_shared<ast::TypeDefs>(std::move(bodies));
    u->ContextStack = std::make_shared<ast::ContextStack>();
    ast::Append(*u->ContextStack, rfd::kRequestResponse, "response");
    u->EnsureExtensions();
    body = reg.RegisterType(ctx, u, false);
  }
  if (headers || pagination) {
    bool optional = false;
    for (const ast::SubResponse& s : response.Responses)
      if (!s.Error && s.Content.empty()) optional = true;
    ast::FieldDef* result = arena().New<ast::FieldDef>();
    result->Name = "Result";
    result->Type = body;
    result->Optional = optional;
    result->Annotations = std::make_shared<ast::Annotations>();
    ast::Append(*result->Annotations, ast::MakeAnnotation(ast::ResponseAnnotation{.ResultField = true}));
    ast::Append(*result->Annotations, ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
    auto next = ast::MustAddFieldWithOptions(
        envelope->FieldList(), result, {.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true});
    if (!next) return next.error();
    envelope->Fields = std::make_shared<ast::Fields>(std::move(*next));
    response.Type = reg.RegisterType(ctx, envelope, false);
    return {};
  }
  response.Type = body;
  if (body && body->IsInlineResponseBody && fixes().NameResolutionFeb2025)
    return renameFlattenedInlineResponseBody(ctx, body, operationID);
  return {};
}

support::Error Builder::renameFlattenedInlineResponseBody(const support::Context& ctx, ast::TypeDef* type,
                                                          std::string_view operationID) {
  auto& reg = *sub().Register;
  auto rename = [&](ast::TypeDef* t) {
    reg.UnregisterType(t);
    t->Name = std::string(operationID) + "_response";
    rfd::AdjustRenamed(t);
    (void)reg.RegisterType(ctx, t, false);
  };
  if (!type) return {};
  if (type->Name == "ResponseBody") rename(type);
  if (type->ItemType && type->ItemType->Name == "ResponseBody") rename(type->ItemType);
  return {};
}

}  // namespace generator::generate
