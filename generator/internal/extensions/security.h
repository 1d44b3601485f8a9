// Records of the security and webhook readers of `Extensions` (extensions.h): custom security
// schemes (the `CustomSecurityConfig` model of globals_mcp.h), the token endpoint's client
// authentication, overridable OAuth2 scopes and the security of incoming webhooks.
//
//   auto hooks = ext.HandleWebhooksExtension(doc->Extensions.get());   // defaults filled in
//   auto auth = ext.GetTokenServerAuthentication(flow.get());          // "client_secret_post" by default
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "generator/internal/extensions/globals_mcp.h"
#include "generator/pkg/errors/errors.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

struct WebhookSecurity {
  std::string Type;                   // "signature" (default) or "custom"
  std::string HeaderName;             // default "x-webhook-signature"
  std::string SignatureTextEncoding;  // "base64" (default), "base64url" or "hex"; signature only
  std::string SignatureAlgorithm;     // "hmac-sha256"; signature only
  std::optional<bool> ConsumerShouldProvideSecret;  // default true; always true for signature
};
VANTOREL_DECLARE(WebhookSecurity);

struct Webhooks {
  std::optional<WebhookSecurity> Security;
};
VANTOREL_DECLARE(Webhooks);

inline constexpr std::string_view TokenEndpointClientSecretPost = "client_secret_post";
inline constexpr std::string_view TokenEndpointClientSecretBasic = "client_secret_basic";
inline constexpr errors::Error ErrTokenEndpointAuthentication{
    "x-vantorel-token-endpoint-authentication only supports type client_secret_post and client_secret_basic"};

}  // namespace generator::extensions
