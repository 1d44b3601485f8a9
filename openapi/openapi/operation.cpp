/*
 * Ties an operation's members to their document keys and supplies the accessors and the validation
 * that are too long for the header. Validation gathers what the parts report into one list, hands
 * that list to `SetValidity` and returns it, so the order of the calls decides the order of the
 * findings.
 */
#include "openapi/openapi/operation.h"

#include "openapi/openapi/callback.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/validation_helpers.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(Operation, "openapi.Operation", VANTOREL_BASE(marshaller::Model<core::Operation>, ""),
                VANTOREL_FIELD(OperationID, "key:operationId"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Tags, "key:tags"),
                VANTOREL_FIELD(Servers, "key:servers"), VANTOREL_FIELD(Security, "key:security"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VANTOREL_FIELD(RequestBody, "key:requestBody"),
                VANTOREL_FIELD(Responses, "key:responses"), VANTOREL_FIELD(Callbacks, "key:callbacks"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

// The function-local static gives the absent case a list that outlives the call, so a reference
// can be returned. Absent and `security: []` both read as empty here; code that must tell them
// apart has to look at `Security`.
const std::vector<std::shared_ptr<SecurityRequirement>>& Operation::GetSecurity() const {
  static const std::vector<std::shared_ptr<SecurityRequirement>> none;
  return Security ? *Security : none;
}

// The fallback is not stored in the field, so entries added to it do not become part of the
// operation.
std::shared_ptr<extensions::Extensions> Operation::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Operation::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Operation* c = detail::CoreOf(*this);
  for (const auto& s : Servers)
    if (s) detail::Append(findings, s->Validate(ctx, opts));
  for (const auto& r : GetSecurity())
    if (r) detail::Append(findings, r->Validate(ctx, opts));
  for (const auto& p : Parameters) detail::Append(findings, ValidateReference(p.get(), ctx, opts));
  if (RequestBody) detail::Append(findings, RequestBody->Validate(ctx, opts));
  // `Responses` is a plain member with no null state, so the core model is asked whether the key
  // was given. Without this test, an operation lacking `responses` would have its default object
  // validated.
  if (detail::Present(c, &core::Operation::Responses)) detail::Append(findings, Responses.Validate(ctx, opts));
  ValidateEntries(Callbacks.get(), ctx, opts, findings);
  if (ExternalDocs) detail::Append(findings, ExternalDocs->Validate(ctx, opts));
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
