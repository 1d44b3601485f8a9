// The OAuth 2 flows of an oauth2 security scheme (`OAuthFlows`), each an `OAuthFlow`. A flow
// learns its kind, which decides the endpoints it must name, from an `OAuthFlowType` context
// object that `OAuthFlows` adds when it validates its flows.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/openapi/core/oauth_flow.h"
#include "openapi/openapi/core/oauth_flows.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

// A type of its own and not a plain string, because the context lookup in `OAuthFlow::Validate`
// goes by type.
VANTOREL_TEXT(OAuthFlowType, "openapi.OAuthFlowType");
// These texts equal the keys of the flows in the document and also appear in messages, as in
// `oAuthFlow.tokenUrl is required for type=password`.
inline constexpr std::string_view OAuthFlowTypeImplicit = "implicit";
inline constexpr std::string_view OAuthFlowTypePassword = "password";
inline constexpr std::string_view OAuthFlowTypeClientCredentials = "clientCredentials";
inline constexpr std::string_view OAuthFlowTypeAuthorizationCode = "authorizationCode";
inline constexpr std::string_view OAuthFlowTypeDeviceAuthorization = "deviceAuthorization";

using ScopeMap = sequencedmap::Map<std::string, std::string>;

// The URLs are optional so that an incomplete flow can still be held and reported on. The object
// does not know its own kind, so it cannot tell by itself which of them it needs.
struct OAuthFlow : marshaller::Model<core::OAuthFlow> {
  std::optional<std::string> AuthorizationURL;
  std::optional<std::string> DeviceAuthorizationURL;
  std::optional<std::string> TokenURL;
  std::optional<std::string> RefreshURL;
  // May be null. An empty map is a valid value and differs from an absent one, which validation
  // reports.
  std::shared_ptr<ScopeMap> Scopes;
  std::shared_ptr<extensions::Extensions> Extensions;

  // The URL getters turn an absent value into `""`; test the member itself where absent and empty
  // must be told apart.
  std::string GetAuthorizationURL() const { return AuthorizationURL.value_or(""); }
  std::string GetDeviceAuthorizationURL() const { return DeviceAuthorizationURL.value_or(""); }
  std::string GetTokenURL() const { return TokenURL.value_or(""); }
  std::string GetRefreshURL() const { return RefreshURL.value_or(""); }
  // Gives the stored pointer as it is, so unlike `GetExtensions` it makes no substitute and can
  // return null.
  const std::shared_ptr<ScopeMap>& GetScopes() const { return Scopes; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Needs an `OAuthFlowType` among the context objects; without one the list holds the one
  // plain error "OAuthFlowType is required".
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(OAuthFlow);

// A null member means that the scheme has no flow of that kind, and validation skips it. As the
// five flows share one type, the member a flow sits in is what decides its kind: the same object
// moved from `Implicit` to `Password` must name a token URL instead of an authorization URL.
struct OAuthFlows : marshaller::Model<core::OAuthFlows> {
  std::shared_ptr<OAuthFlow> Implicit;
  std::shared_ptr<OAuthFlow> Password;
  std::shared_ptr<OAuthFlow> ClientCredentials;
  std::shared_ptr<OAuthFlow> AuthorizationCode;
  std::shared_ptr<OAuthFlow> DeviceAuthorization;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::shared_ptr<OAuthFlow>& GetImplicit() const { return Implicit; }
  const std::shared_ptr<OAuthFlow>& GetPassword() const { return Password; }
  const std::shared_ptr<OAuthFlow>& GetClientCredentials() const { return ClientCredentials; }
  const std::shared_ptr<OAuthFlow>& GetAuthorizationCode() const { return AuthorizationCode; }
  const std::shared_ptr<OAuthFlow>& GetDeviceAuthorization() const { return DeviceAuthorization; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Callers need not supply an `OAuthFlowType`, since one is added for each flow. Without any flow
  // the list is empty.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(OAuthFlows);

}  // namespace openapi::openapi
