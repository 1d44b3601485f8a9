/*
 * Reads the security extensions of an OpenAPI document into typed values, fills in defaults and
 * turns unsupported values into errors. An absent extension is not an error: the reader then
 * returns its default, a null pointer or an empty optional, so errors are left for extensions that
 * are present but unusable. The webhook reader takes the longest path: decode the node, apply
 * defaults, then check the type and, for signatures, the encoding and algorithm. Defaults have to
 * come before the checks, because the checks reject an empty string.
 */
#include "generator/internal/extensions/security.h"

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/validation/validation.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

// The tags name the document keys, and they need not match the field: SignatureAlgorithm is read
// from `algorithm`.
VANTOREL_RECORD(WebhookSecurity, "extensions.WebhookSecurity", VANTOREL_FIELD(Type, "yaml:type"),
                VANTOREL_FIELD(HeaderName, "yaml:headerName,omitempty json:headerName"),
                VANTOREL_FIELD(SignatureTextEncoding, "yaml:signatureTextEncoding,omitempty json:signatureTextEncoding"),
                VANTOREL_FIELD(SignatureAlgorithm, "yaml:algorithm,omitempty json:algorithm"),
                VANTOREL_FIELD(ConsumerShouldProvideSecret,
                               "yaml:consumerShouldProvideSecret,omitempty json:consumerShouldProvideSecret"));
VANTOREL_RECORD(Webhooks, "extensions.Webhooks", VANTOREL_FIELD(Security, "yaml:security,omitempty json:security"));

namespace {

// An empty string counts as blank too, since the search then finds nothing and returns npos.
bool Blank(std::string_view s) { return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

// Type is settled first because the signature branch below depends on it: an empty `security: {}`
// becomes "signature" and so also receives the algorithm and encoding defaults.
void applyDefaults(WebhookSecurity& s) {
  if (Blank(s.Type)) s.Type = "signature";
  if (Blank(s.HeaderName)) s.HeaderName = "x-webhook-signature";
  // This tests whether the optional is set, not its value, so an explicit false survives here for
  // type "custom".
  if (!s.ConsumerShouldProvideSecret) s.ConsumerShouldProvideSecret = true;
  if (s.Type == "signature") {
    if (Blank(s.SignatureAlgorithm)) s.SignatureAlgorithm = "hmac-sha256";
    if (Blank(s.SignatureTextEncoding)) s.SignatureTextEncoding = "base64";
    // Overrides even an explicit false: a signature scheme ends up with true whatever the document
    // says.
    s.ConsumerShouldProvideSecret = true;
  }
}

// The match is exact and case-sensitive, so "Signature" is refused, and so is a padded " custom",
// which is not blank and therefore keeps its spaces.
bool isValidType(const std::string& t) { return t == "signature" || t == "custom"; }
bool isValidSignatureTextEncoding(const std::string& e) { return e == "base64" || e == "base64url" || e == "hex"; }
bool isValidSignatureAlgorithm(const std::string& a) { return a == "hmac-sha256"; }

}  // namespace

// There are three outcomes: a null pointer when the extension is absent, a filled config when it
// is valid, and an error otherwise. Callers must test the pointer as well as the result.
support::Result<std::shared_ptr<CustomSecurityConfig>> Extensions::HandleCustomSecurityConfig(
    const support::Context& ctx, const ExtensionMap* ext) const {
  auto config = std::make_shared<CustomSecurityConfig>();
  auto read = ::openapi::extensions::UnmarshalExtensionModel(ctx, ext, GetResolvedName(Extension::CustomSecurityScheme),
                                                             config.get());
  if (!read) {
    if (support::Is(read.error(), ::openapi::extensions::ErrNotFound)) return std::shared_ptr<CustomSecurityConfig>();
    return std::unexpected(read.error());
  }
  // A successful read can still carry validation findings; only an empty list means the model is
  // usable.
  if (read->empty()) return config;
  support::yaml::NodePtr node;
  // The first finding supplies the position for the error, while the messages of the whole list
  // are joined into its cause. The node stays null if that finding is not a validation error.
  if (const auto* finding = support::As<::openapi::validation::Error>(read->front())) node = finding->Node;
  return std::unexpected(Invalid("failed to validate " + std::string(Name(Extension::CustomSecurityScheme)), node,
                                 support::Join(std::span<const support::Error>(*read))));
}

support::Result<std::string> Extensions::GetTokenServerAuthentication(const ::openapi::openapi::OAuthFlow* flow) const {
  const ExtensionMap* ext = flow ? flow->Extensions.get() : nullptr;
  // A null flow leaves `ext` null, which takes the same early exit as a flow without extensions.
  if (::openapi::extensions::Len(ext) == 0) return std::string(TokenEndpointClientSecretPost);
  return getExtensionValueWithValidation<std::string>(
      GetResolvedName(Extension::TokenEndpointAuthentication), ext, std::string(TokenEndpointClientSecretPost),
      [](const std::string& v) -> support::Error {
        // An empty error means the value is accepted; the sentinel lets callers recognise this
        // refusal with support::Is.
        if (v == TokenEndpointClientSecretPost || v == TokenEndpointClientSecretBasic) return {};
        return ErrTokenEndpointAuthentication;
      });
}

support::Result<bool> Extensions::GetOverridableOAuth2Scopes(const ::openapi::openapi::OAuthFlow* flow) const {
  const ExtensionMap* ext = flow ? flow->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return false;
  const std::string_view name = GetResolvedName(Extension::OverridableScopes);
  auto [node, found] = ext->Get(std::string(name));
  // Other extensions may be present without this one, so a non-empty map still needs its own
  // lookup check.
  if (!found || !node) return false;
  bool v = false;
  if (support::Error err = support::yaml::Decode(node, v)) {
    // The error is given no node, unlike the decode error of the webhook reader, and a test pins
    // this.
    return std::unexpected(Invalid("failed to unmarshal " + std::string(name), nullptr, errors::ErrExtensionUnmarshal.Wrap(err)));
  }
  return v;
}

support::Result<std::optional<Webhooks>> Extensions::HandleWebhooksExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<Webhooks>();
  auto [node, found] = findExtension(ext, Extension::Webhooks);
  if (!found || !node) return std::optional<Webhooks>();
  const std::string_view resolved = GetResolvedName(Extension::Webhooks);
  Webhooks hooks;
  if (support::Error err = support::yaml::Decode(node, hooks)) {
    return std::unexpected(
        Invalid("failed to unmarshal " + std::string(resolved), node, errors::ErrExtensionUnmarshal.Wrap(err)));
  }
  // A mapping such as `{other: 1}` decodes without error but leaves Security unset, which is
  // caught here. `{security: {}}` passes, because the optional is then set to an empty record.
  if (!hooks.Security) return std::unexpected(Invalid("x-vantorel-webhooks: value is empty or unrecognized", node));
  // A reference, so the defaults land in `hooks`, which is what gets returned.
  WebhookSecurity& s = *hooks.Security;
  applyDefaults(s);
  if (!isValidType(s.Type)) {
    return std::unexpected(Invalid(
        support::Sprintf("invalid x-vantorel-webhooks.security.type supported: %q, got: %q", "signature, custom", s.Type),
        node));
  }
  // For "custom" these two fields are not checked and pass through as written, so an encoding of
  // "base32" is kept.
  if (s.Type == "signature") {
    if (!isValidSignatureTextEncoding(s.SignatureTextEncoding)) {
      return std::unexpected(Invalid(support::Sprintf("invalid x-vantorel-webhooks.security.signatureFormat supported: "
                                                      "%q, got: %q",
                                                      "base64,base64url,hex", s.SignatureTextEncoding),
                                     node));
    }
    if (!isValidSignatureAlgorithm(s.SignatureAlgorithm)) {
      return std::unexpected(Invalid(support::Sprintf("invalid x-vantorel-webhooks.security.algorithm supported: %q, "
                                                      "got: %q",
                                                      "hmac-sha256", s.SignatureAlgorithm),
                                     node));
    }
  }
  return std::optional<Webhooks>(std::move(hooks));
}

}  // namespace generator::extensions
