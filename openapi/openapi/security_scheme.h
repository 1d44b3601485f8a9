// How a client authenticates (`SecurityScheme`): an API key, an HTTP authorization scheme,
// mutual TLS, OAuth 2 flows or OpenID Connect discovery. `Validate` checks what the scheme's
// type needs and warns about keys the type does not use.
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
#include "openapi/openapi/core/security_scheme.h"
#include "openapi/openapi/oauth_flow.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

VANTOREL_TEXT(SecuritySchemaType, "openapi.SecuritySchemaType");
VANTOREL_TEXT(SecuritySchemeIn, "openapi.SecuritySchemeIn");
inline constexpr std::string_view SecuritySchemaTypeAPIKey = "apiKey";
inline constexpr std::string_view SecuritySchemaTypeHTTP = "http";
inline constexpr std::string_view SecuritySchemaTypeMutualTLS = "mutualTLS";
inline constexpr std::string_view SecuritySchemaTypeOAuth2 = "oauth2";
inline constexpr std::string_view SecuritySchemaTypeOpenIDConnect = "openIdConnect";
inline constexpr std::string_view SecuritySchemeInHeader = "header";
inline constexpr std::string_view SecuritySchemeInQuery = "query";
inline constexpr std::string_view SecuritySchemeInCookie = "cookie";

struct SecurityScheme : marshaller::Model<core::SecurityScheme> {
  SecuritySchemaType Type;
  std::optional<std::string> Description;
  std::optional<std::string> Name;
  std::optional<SecuritySchemeIn> In;
  std::optional<std::string> Scheme;
  std::optional<std::string> BearerFormat;
  std::shared_ptr<OAuthFlows> Flows;
  std::optional<std::string> OpenIdConnectUrl;
  std::optional<std::string> OAuth2MetadataUrl;
  std::optional<bool> Deprecated;
  std::shared_ptr<extensions::Extensions> Extensions;

  const SecuritySchemaType& GetType() const { return Type; }
  std::string GetDescription() const { return Description.value_or(""); }
  std::string GetName() const { return Name.value_or(""); }
  SecuritySchemeIn GetIn() const { return In.value_or(SecuritySchemeIn()); }
  std::string GetScheme() const { return Scheme.value_or(""); }
  std::string GetBearerFormat() const { return BearerFormat.value_or(""); }
  const std::shared_ptr<OAuthFlows>& GetFlows() const { return Flows; }
  std::string GetOpenIdConnectUrl() const { return OpenIdConnectUrl.value_or(""); }
  std::string GetOAuth2MetadataUrl() const { return OAuth2MetadataUrl.value_or(""); }
  bool GetDeprecated() const { return Deprecated.value_or(false); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(SecurityScheme);

// One key that a scheme type does not use but the source gives, with its warning.
struct UnusedField {
  std::string Key;
  support::Error Finding;
};
// In the fixed column order name, in, scheme, bearerFormat, flows, openIdConnectUrl,
// oauth2MetadataUrl; empty for a type outside the five.
std::vector<UnusedField> getUnusedFields(std::string_view type, const core::SecurityScheme& core);

}  // namespace openapi::openapi
