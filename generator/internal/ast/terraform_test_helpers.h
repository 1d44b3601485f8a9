// Builders of API operations with entity-operation configurations for the Terraform provider
// model's tests (header only; included by tests alone).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/extensions/entity.h"

namespace generator::ast::testing {

// Configurations in the string form: each lands in every list whose kind uses one of its types.
inline extensions::EntityOperationV1 EntityOperations(const std::vector<std::string>& texts) {
  extensions::EntityOperationV1 out;
  for (const auto& text : texts) {
    auto c = extensions::ParseEntityOperationV1ConfigString(text);
    // A text that does not parse is dropped without an error, so a typo in a test appears as a
    // missing configuration.
    if (!c) continue;
    auto uses = [&](std::initializer_list<const char*> types) {
      for (const auto& t : c->OperationTypes)
        for (const char* u : types)
          if (t == u) return true;
      return false;
    };
    // The four checks are independent: a configuration with only "read" lands in both the data
    // resources and the managed resources.
    if (uses({"invoke"})) out.TerraformActions.push_back(*c);
    if (uses({"read"})) out.TerraformDataResources.push_back(*c);
    if (uses({"close", "open"})) out.TerraformEphemeralResources.push_back(*c);
    if (uses({"create", "read", "update", "delete"})) out.TerraformManagedResources.push_back(*c);
  }
  return out;
}

// Describes one operation for MakeOperation. A null body or an empty list means that part is
// absent, and field and type pointers are used as given, not copied.
struct OperationSpec {
  std::string ID{};
  std::vector<std::string> Configs{};  // string forms
  TypeDef* RequestBody = nullptr;
  std::vector<FieldDef*> PathParams{};
  std::vector<FieldDef*> QueryParams{};
  TypeDef* ResponseBody = nullptr;
  // Each code becomes its own sub-response; codes that do not start with 2 get no body.
  std::vector<std::string> Codes{"200"};
  // Set instead of Configs for the mapping form.
  std::shared_ptr<extensions::EntityOperationV1> Explicit{};
};

// An API operation the way the AST builder shapes one: a request wrapper holding the
// parameters and the body, and a response whose first 2xx sub-response holds the body.
inline std::shared_ptr<Operation> MakeOperation(Builder& b, const OperationSpec& spec) {
  auto op = std::make_shared<Operation>();
  op->ID = spec.ID;
  op->Extensions = std::make_shared<OperationExtensions>();
  // Explicit replaces Configs entirely; the two are not merged.
  const extensions::EntityOperationV1 eo = spec.Explicit ? *spec.Explicit : EntityOperations(spec.Configs);
  op->Extensions->EntityOperation =
      std::make_shared<EntityOperationV1>(EntityOperationV1{.Value = support::reflect::AnyValue(eo)});
  // Without a body or parameters, Request is left unset, so a test can cover an operation that
  // takes no input.
  if (spec.RequestBody != nullptr || !spec.PathParams.empty() || !spec.QueryParams.empty()) {
    op->Request = std::make_shared<Request>();
    op->Request->Params = std::make_shared<RequestParams>();
    // Collects the wrapper's fields in the order path, query, body. The same FieldDef pointers
    // also go into Params, so a change to one is seen through both.
    std::vector<FieldDef*> fields;
    for (FieldDef* p : spec.PathParams) {
      fields.push_back(p);
      op->Request->Params->PathParams.push_back(Param{.Field = p});
    }
    for (FieldDef* p : spec.QueryParams) {
      fields.push_back(p);
      op->Request->Params->QueryParams.push_back(Param{.Field = p});
    }
    if (spec.RequestBody != nullptr) {
      op->Request->RequestBody = b.Field("RequestBody", spec.RequestBody);
      fields.push_back(op->Request->RequestBody);
    }
    // A body with no parameters serves as the request type itself. A body plus one path parameter
    // makes two fields, so a class named ID plus "Request" is built. A single parameter without a
    // body is wrapped too.
    TypeDef* wrapper = (fields.size() == 1 && spec.RequestBody != nullptr)
                           ? spec.RequestBody
                           : b.Custom("class", spec.ID + "Request", "operations");
    // When the body is its own wrapper, its fields must stay as they are; setting them here would
    // make the body contain itself in place of its real fields.
    if (wrapper != spec.RequestBody) wrapper->Fields = std::make_shared<Fields>(fields);
    op->Request->Field = b.Field("request", wrapper);
  }
  for (const auto& code : spec.Codes) {
    SubResponse sub;
    sub.Code = {code};
    // With codes 200 and 404, the first sub-response carries the body and the second has empty
    // content.
    if (spec.ResponseBody != nullptr && !code.empty() && code[0] == '2') {
      ResponseBodyContent c;
      c.SerializationMethod = "json";
      c.Content = b.Field(spec.ResponseBody->Name.empty() ? "Body" : spec.ResponseBody->Name, spec.ResponseBody);
      sub.Content.push_back(c);
    }
    op->Response.Responses.push_back(std::move(sub));
  }
  if (spec.ResponseBody != nullptr) {
    TypeDef* w = b.Custom("class", spec.ID + "Response", "operations");
    w->Fields = std::make_shared<Fields>();
    // The response class gets one field per sub-response content, so codes 200 and 201 give two
    // separate fields with the same name and type.
    for (auto& sub : op->Response.Responses)
      for (auto& c : sub.Content) w->Fields->push_back(c.Content);
    op->Response.Type = w;
  }
  return op;
}

inline void MarkEntity(TypeDef* t, const std::string& name) {
  t->EnsureExtensions();
  // An Entity that is already there is kept, so a type can be marked with several names by
  // repeated calls.
  if (!t->Extensions->Entity) t->Extensions->Entity = std::make_shared<Entity>();
  t->Extensions->Entity->AddNames({name});
}

// A missing key or a value that is not a bool gives false whichever value is wanted, so asking for
// false succeeds only when false was set explicitly.
inline bool TfIs(const TypeDef* t, const std::string& key, bool want) {
  if (t == nullptr || !t->Extensions || !t->Extensions->All) return false;
  auto it = t->Extensions->All->find(key);
  if (it == t->Extensions->All->end()) return false;
  const bool* v = it->second.As<bool>();
  return v != nullptr && *v == want;
}
inline bool TfHas(const TypeDef* t, const std::string& key) {
  return t != nullptr && t->Extensions && t->Extensions->All && t->Extensions->All->contains(key);
}
// Returns an empty string both for a missing key and for a value that is not a string; TfHas tells
// the two apart.
inline std::string TfText(const TypeDef* t, const std::string& key) {
  if (!TfHas(t, key)) return "";
  const std::string* s = t->Extensions->All->at(key).As<std::string>();
  return s ? *s : "";
}
// Looks at the type's own fields only, unlike TypeDef::FindFieldByName, which also descends into
// nested types.
inline FieldDef* TfField(const TypeDef* t, const std::string& name) {
  if (t == nullptr) return nullptr;
  for (FieldDef* f : t->FieldList())
    if (f && f->Name == name) return f;
  return nullptr;
}

}  // namespace generator::ast::testing
