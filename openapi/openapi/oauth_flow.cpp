/*
 * Validates the OAuth flows of a security scheme and ties the members of both models to their
 * document keys. `OAuthFlows::Validate` hands each flow that is present its kind as a context
 * object, and `OAuthFlow::Validate` reads the kind back to choose the endpoints the flow must
 * name. Findings from the flows are appended to the parent's list before the parent's validity is
 * set.
 */
#include "openapi/openapi/oauth_flow.h"

#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Findings;
using F = core::OAuthFlow;

// The members spell URL in capitals while the document keys end in `Url`, so each key is written
// out in full.
VANTOREL_RECORD(OAuthFlow, "openapi.OAuthFlow", VANTOREL_BASE(marshaller::Model<core::OAuthFlow>, ""),
                VANTOREL_FIELD(AuthorizationURL, "key:authorizationUrl"),
                VANTOREL_FIELD(DeviceAuthorizationURL, "key:deviceAuthorizationUrl"),
                VANTOREL_FIELD(TokenURL, "key:tokenUrl"), VANTOREL_FIELD(RefreshURL, "key:refreshUrl"),
                VANTOREL_FIELD(Scopes, "key:scopes"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(OAuthFlows, "openapi.OAuthFlows", VANTOREL_BASE(marshaller::Model<core::OAuthFlows>, ""),
                VANTOREL_FIELD(Implicit, "key:implicit"), VANTOREL_FIELD(Password, "key:password"),
                VANTOREL_FIELD(ClientCredentials, "key:clientCredentials"),
                VANTOREL_FIELD(AuthorizationCode, "key:authorizationCode"),
                VANTOREL_FIELD(DeviceAuthorization, "key:deviceAuthorization"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

// The substitute for absent extensions is not stored, so changes made to it do not reach the flow.
std::shared_ptr<extensions::Extensions> OAuthFlow::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}
std::shared_ptr<extensions::Extensions> OAuthFlows::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

namespace {

using Field = marshaller::Node<std::shared_ptr<std::string>> F::*;
// One required URL seen from both layers. The core member tells whether the key was present and
// gives a finding its position; the high-level member holds the text to parse. Both must name the
// same field, or a finding would point at the wrong place.
struct Endpoint {
  Field member;
  std::optional<std::string> OAuthFlow::*value;
  const char* key;
};
// These live as long as the program, so the pointers that `EndpointsOf` returns never dangle.
const Endpoint kAuthorization{&F::AuthorizationURL, &OAuthFlow::AuthorizationURL, "authorizationUrl"};
const Endpoint kToken{&F::TokenURL, &OAuthFlow::TokenURL, "tokenUrl"};
const Endpoint kDevice{&F::DeviceAuthorizationURL, &OAuthFlow::DeviceAuthorizationURL, "deviceAuthorizationUrl"};

// The endpoints each kind must name, in the order they are checked.
std::vector<const Endpoint*> EndpointsOf(std::string_view kind) {
  if (kind == OAuthFlowTypeImplicit) return {&kAuthorization};
  if (kind == OAuthFlowTypePassword || kind == OAuthFlowTypeClientCredentials) return {&kToken};
  if (kind == OAuthFlowTypeAuthorizationCode) return {&kAuthorization, &kToken};
  if (kind == OAuthFlowTypeDeviceAuthorization) return {&kDevice, &kToken};
  // An unknown kind names no endpoints, so a flow of that kind is still checked for its refresh
  // URL and scopes.
  return {};
}

}  // namespace

std::vector<support::Error> OAuthFlow::Validate(const support::Context&, std::span<const v::Option> opts) {
  const v::Options o = v::MakeOptions(opts);
  const OAuthFlowType* kind = v::GetContextObject<OAuthFlowType>(o);
  // A caller's misuse: reported in the list rather than stopping the process.
  if (!kind) {
    Valid = false;
    return {support::New("OAuthFlowType is required")};
  }
  Findings findings;
  const F* c = detail::CoreOf(*this);
  // Just the endpoints of this kind are looked at. An implicit flow that also has a `tokenUrl`
  // gets no finding for it, even when that URL does not parse.
  for (const Endpoint* e : EndpointsOf(kind->str())) {
    const std::optional<std::string>& value = this->*(e->value);
    // An empty text counts as missing, so it gives the required-field finding and not an
    // invalid-format one. An `authorizationCode` flow with neither URL gives two findings,
    // `authorizationUrl` first and `tokenUrl` second.
    if (detail::Present(c, e->member) && value && !value->empty()) {
      if (auto parsed = support::url::Parse(*value); !parsed)
        AddFinding(findings, v::RuleValidationInvalidFormat,
                   support::Errorf("oAuthFlow.%s is not a valid uri: %w", e->key, parsed.error()), c, e->member);
    } else {
      AddFinding(findings, v::RuleValidationRequiredField,
                 support::Errorf("oAuthFlow.%s is required for type=%s", e->key, kind->str()), c, e->member);
    }
  }
  // The refresh URL is optional for every kind, so its absence is silent and a value is checked
  // for format alone.
  if (detail::Present(c, &F::RefreshURL) && RefreshURL)
    if (auto parsed = support::url::Parse(*RefreshURL); !parsed)
      AddFinding(findings, v::RuleValidationInvalidFormat,
                 support::Errorf("oAuthFlow.refreshUrl is not a valid uri: %w", parsed.error()), c, &F::RefreshURL);
  // Tests presence and not size: `scopes: {}` passes, a missing key does not.
  if (!detail::Present(c, &F::Scopes))
    AddFinding(findings, v::RuleValidationRequiredField,
               support::New("oAuthFlow.scopes is required (empty map is allowed)"), c, &F::Scopes);
  detail::SetValidity(Valid, c, findings);
  return findings;
}

std::vector<support::Error> OAuthFlows::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  Findings findings;
  // The order of this table is the order of the findings, whatever order the document lists its
  // flows in.
  const std::pair<std::string_view, OAuthFlow*> flows[] = {
      {OAuthFlowTypeImplicit, Implicit.get()},
      {OAuthFlowTypePassword, Password.get()},
      {OAuthFlowTypeClientCredentials, ClientCredentials.get()},
      {OAuthFlowTypeAuthorizationCode, AuthorizationCode.get()},
      {OAuthFlowTypeDeviceAuthorization, DeviceAuthorization.get()},
  };
  for (const auto& [kind, flow] : flows) {
    if (!flow) continue;
    // Built anew in each round because the kind differs from flow to flow, while the caller's
    // options are passed along with it.
    const v::OptionsWith with(opts, {v::WithContextObject(std::make_shared<const OAuthFlowType>(kind))});
    detail::Append(findings, flow->Validate(ctx, with));
  }
  detail::SetValidity(Valid, detail::CoreOf(*this), findings);
  return findings;
}

}  // namespace openapi::openapi
