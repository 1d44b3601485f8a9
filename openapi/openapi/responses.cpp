/*
 * Builds the map of responses by status code, with its separate `default` entry, from the core
 * form and validates it. Populate wraps each core entry in a ReferencedResponse, so that a `$ref`
 * and an inline response are held alike, and links the core twin at the end. Validate later reads
 * that twin for positions.
 */
#include "openapi/openapi/responses.h"

#include "openapi/openapi/response.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;
namespace rf = support::reflect;

VANTOREL_RECORD(Responses, "openapi.Responses", VANTOREL_BASE(marshaller::Model<core::Responses>, ""),
                VANTOREL_EMBED(Map, ""), VANTOREL_FIELD(Default, "key:default"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

std::shared_ptr<extensions::Extensions> Responses::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

// Accepts the core object itself, a shared pointer to it or a raw pointer, tried in that order. A
// null pointer of either kind leaves `c` null and ends in the same error as a wrong type.
support::Error Responses::Populate(rf::AnyRef source) {
  const core::Responses* c = source.As<core::Responses>();
  if (!c)
    if (const auto* p = source.As<std::shared_ptr<core::Responses>>()) c = p->get();
  if (!c)
    if (const auto* p = source.As<core::Responses*>()) c = *p;
  if (!c)
    return support::Errorf("expected *core.Responses or core.Responses, got %s",
                           source.Valid() ? source.Type().Name() : std::string("<nil>"));
  // Entries can only be set in an initialised map, so one is made even when the source holds no
  // codes.
  if (!Map || !Map->IsInitialized()) {
    Map = rf::detail::MakeShared<ResponseMap>();
    Map->Init();
  }
  support::Error err;
  if (c->Map) {
    c->Map->All()([&](const std::string& key, const core::RefPtr<core::Response>& entry) {
      // A null core entry still gets a wrapper, left unpopulated, so its key is not lost.
      auto ref = rf::detail::MakeShared<ReferencedResponse>();
      // Made as the engine makes models (carved during a load, releasing its core first), and
      // handed over as the shared reference, so that the wrapper shares its core twin.
      if (entry) err = marshaller::PopulateWithContext(rf::AnyRef::Of(entry), rf::AnyRef::Of(*ref), nullptr);
      // Returning false ends the walk at the first failure; `err` outlives the lambda and is
      // checked right after it.
      if (err) return false;
      Map->Set(key, std::move(ref));
      return true;
    });
    if (err) return err;
  }
  if (c->Default.Value) {
    Default = rf::detail::MakeShared<ReferencedResponse>();
    if ((err = marshaller::PopulateWithContext(rf::AnyRef::Of(c->Default.Value), rf::AnyRef::Of(*Default), nullptr)))
      return err;
  }
  if (c->Extensions) {
    if (!Extensions) Extensions = std::make_shared<extensions::Extensions>();
    if ((err = Extensions->Populate(rf::AnyValue(c->Extensions)))) return err;
  }
  // Reached only when every part was populated, so a failed call does not link the new core.
  ShareCore(source);
  return {};
}

std::vector<support::Error> Responses::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Responses* c = detail::CoreOf(*this);
  if (Default) detail::Append(findings, Default->Validate(ctx, opts));
  // `default` alone is enough: a document with only that key has Len() 0 and still passes. The
  // finding points at the whole object, as there is no single key to blame.
  if (Len() == 0 && !Default)
    findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationAllowedValues,
                                       support::New("responses must have at least one response code"),
                                       c ? c->GetRootNode() : nullptr));
  ValidateEntries(Map.get(), ctx, opts, findings);
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
