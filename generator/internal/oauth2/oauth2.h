// The credential fields of the two OAuth2 flows a generated SDK can run by itself: the client
// credentials flow (`NewClientCredentialsFields`) and the resource-owner password flow
// (`NewPasswordFields`), each with the token URL the SDK posts to.
//
// The security scheme classes (package security) call these while they build the class of an
// oauth2 scheme and add the returned fields to it in order:
//
//   auto fields = oauth2::NewClientCredentialsFields(*reg->Arena, scheme.get(), flow.get(), example, scopes);
//   // ClientID, ClientSecret, TokenURL (default: the flow's tokenUrl), [Scopes], then one field
//   // per entry of x-vantorel-token-endpoint-additional-properties, in document order
//   auto password = oauth2::NewPasswordFields(ctx, *reg, "oauth", scheme.get(), flow.get(), example);
//   // one field "oauth_Input": the union of the class oauth_Credentials and the string oauth_Token
//
// Neither fails on bad input: a missing flow, token URL or description gives the empty URL or
// the default description, and an example or extension value of the wrong shape gives no
// examples or no additional fields. Example values come only from the document's
// `x-vantorel-example` ("client;secret", "user;password[;client;secret]").
//
// Ownership: every definition is made in the arena given (the register's for the password
// flow). Thread-safety: stateless; the register `NewPasswordFields` writes belongs to the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fwd.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/yaml/node.h"

namespace generator::register_ {
class Register;
}

namespace generator::oauth2 {

// Default descriptions, used when the scheme has none (or the empty one).
inline constexpr std::string_view kClientCredentialsDescription = "OAuth2 Client Credentials Flow";
inline constexpr std::string_view kPasswordDescription = "OAuth2 Resource Owner Password Flow";

// The fixed name under which a client-credentials flow lists extra token request properties
// (no extension-name rewrite applies to it).
inline constexpr std::string_view kAdditionalPropertiesExtension = "x-vantorel-token-endpoint-additional-properties";

// ClientID, ClientSecret and TokenURL, then the optional Scopes when `overridableScopes` is set,
// then the additional properties. `scheme`, `flow` and `example` may be null.
std::vector<ast::FieldDef*> NewClientCredentialsFields(ast::Arena& arena, const ::openapi::openapi::SecurityScheme* scheme,
                                                       const ::openapi::openapi::OAuthFlow* flow,
                                                       const support::yaml::NodePtr& example, bool overridableScopes);

// One field, the registered union "<scheme>_Input" of the registered class "<scheme>_Credentials"
// (Username, Password, optional ClientID and ClientSecret, TokenURL) and the string type
// "<scheme>_Token". The register's conflict error (see register.h) is thrown through.
std::vector<ast::FieldDef*> NewPasswordFields(const support::Context& ctx, register_::Register& reg,
                                              std::string_view schemeName,
                                              const ::openapi::openapi::SecurityScheme* scheme,
                                              const ::openapi::openapi::OAuthFlow* flow,
                                              const support::yaml::NodePtr& example);

// The text of an example node split at every ";" (the empty text, one part, for a node that is
// absent or does not decode as a text).
std::vector<std::string> SplitExample(const support::yaml::NodePtr& example);

}  // namespace generator::oauth2
