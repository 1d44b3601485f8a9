/*
 * Validates links, and reports expression, URL and server problems as findings that carry the
 * position of the core model's fields. Validate gathers the findings in a fixed order: targets,
 * parameters, request body, server. The expression checks for parameters and body share one
 * helper, and the validity of the link is settled once the list is complete.
 */
#include "openapi/openapi/link.h"

#include "openapi/expression/expression.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Present;

VANTOREL_RECORD(Link, "openapi.Link", VANTOREL_BASE(marshaller::Model<core::Link>, ""),
                VANTOREL_FIELD(OperationID, "key:operationId"), VANTOREL_FIELD(OperationRef, "key:operationRef"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VANTOREL_FIELD(RequestBody, "key:requestBody"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Server, "key:server"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

// The cause of a finding about a value that is an invalid expression, or none: literal
// values and valid expressions pass.
support::Error CheckValueOrExpression(const support::yaml::NodePtr& node, const char* format) {
  // Fails when the node cannot be read as either alternative. A node such as 42 passes, while
  // $request.query comes back as an error that the caller's format wraps through its %w.
  auto value = expression::GetValueOrExpressionValue(node);
  if (!value) return support::Errorf(format, value.error());
  if (value->Expression)
    if (support::Error err = value->Expression->Validate()) return support::Errorf(format, err);
  return {};
}

}  // namespace

// Callers get a non-null object even when the link has no extensions. That fallback is new on each
// call and not stored in the link, so changes made to it are lost.
std::shared_ptr<extensions::Extensions> Link::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

support::Result<std::shared_ptr<Operation>> Link::ResolveOperation(const support::Context&) const {
  return std::shared_ptr<Operation>();
}

std::vector<support::Error> Link::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  // May be null, which is why the parameter branch below has a form without a position.
  const core::Link* c = detail::CoreOf(*this);
  using L = core::Link;
  if (Present(c, &L::OperationID) && Present(c, &L::OperationRef))
    AddFinding(findings, v::RuleValidationMutuallyExclusiveFields,
               support::New("operationID and operationRef are mutually exclusive"), c, &L::OperationID);
  if (OperationRef)
    if (auto parsed = support::url::Parse(*OperationRef); !parsed)
      AddFinding(findings, v::RuleValidationInvalidFormat,
                 support::Errorf("link.operationRef is not a valid uri: %w", parsed.error()), c, &L::OperationRef);
  if (Parameters) {
    // Returning true keeps the iteration going, so one bad parameter does not hide later ones.
    Parameters->All()([&](const std::string& name, const support::yaml::NodePtr& node) {
      support::Error cause = CheckValueOrExpression(node, "link.parameters expression is invalid: %w");
      if (!cause) return true;
      if (c)
        findings.push_back(
            v::NewMapValueError(v::SeverityError, v::RuleValidationInvalidSyntax, cause, *c, c->Parameters, name));
      else
        findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSyntax, cause, nullptr));
      return true;
    });
  }
  if (support::Error cause = CheckValueOrExpression(RequestBody, "link.requestBody expression is invalid: %w"))
    AddFinding(findings, v::RuleValidationInvalidSyntax, cause, c, &L::RequestBody);
  if (Server) detail::Append(findings, Server->Validate(ctx, opts));
  // Has to come after the server's findings are appended, as they count against this link too.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
