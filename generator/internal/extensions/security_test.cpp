/*
 * Exercises the webhook, token authentication, scope and custom security scheme readers on small
 * YAML snippets. Each test builds an extension map or a parsed object, calls a reader and compares
 * either the typed value or the message of the finding inside the error. Absent extensions and
 * null inputs are covered next to bad values, because the readers must treat the former as
 * success.
 */
#include "generator/internal/extensions/security.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/security_scheme.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

TEST(WebhooksReader, DefaultsAndChecks) {
  Extensions ext;
  // The temporary map from MapOf lives until the call has returned, so passing its raw pointer is
  // enough here.
  auto read = [&](const std::string& v) { return ext.HandleWebhooksExtension(MapOf("x-vantorel-webhooks: " + v + "\n").get()); };
  auto empty = read("{security: {}}");
  ASSERT_TRUE(empty.has_value() && empty->has_value()) << ErrorText(empty);
  // Refers into `empty`, which has to stay in scope while the fields are compared.
  const auto& s = *(*empty)->Security;
  EXPECT_EQ(s.Type, "signature");
  EXPECT_EQ(s.HeaderName, "x-webhook-signature");
  EXPECT_EQ(s.SignatureAlgorithm, "hmac-sha256");
  EXPECT_EQ(s.SignatureTextEncoding, "base64");
  EXPECT_EQ(s.ConsumerShouldProvideSecret, true);

  // An explicit false is overridden for a signature scheme; the custom case below keeps it.
  EXPECT_EQ(read("{security: {type: signature, consumerShouldProvideSecret: false}}").value()->Security->ConsumerShouldProvideSecret,
            true);
  // One input shows three effects of type "custom": the false is kept, the unsupported "base32" is
  // not refused, and no default algorithm is filled in.
  auto custom = read("{security: {type: custom, consumerShouldProvideSecret: false, signatureTextEncoding: base32}}");
  ASSERT_TRUE(custom.has_value()) << ErrorText(custom);
  EXPECT_EQ((*custom)->Security->ConsumerShouldProvideSecret, false);
  EXPECT_EQ((*custom)->Security->SignatureTextEncoding, "base32");
  EXPECT_EQ((*custom)->Security->SignatureAlgorithm, "");
  // With the key left out, custom falls back to true, so the false above came from the document
  // and not from the type.
  EXPECT_EQ(read("{security: {type: custom}}").value()->Security->ConsumerShouldProvideSecret, true);

  struct Bad {
    const char* value;
    const char* message;
  };
  // The cases stop at different stages. The encoding and algorithm cases omit the type and so rely
  // on the "signature" default to reach those checks; `{other: 1}` decodes but has no security;
  // `[1]` already fails to decode as a record.
  for (const Bad& b : {
           Bad{"{security: {type: Signature}}",
               "invalid x-vantorel-webhooks.security.type supported: \"signature, custom\", got: \"Signature\""},
           Bad{"{security: {signatureTextEncoding: base32}}",
               "invalid x-vantorel-webhooks.security.signatureFormat supported: \"base64,base64url,hex\", got: "
               "\"base32\""},
           Bad{"{security: {algorithm: hmac-sha512}}",
               "invalid x-vantorel-webhooks.security.algorithm supported: \"hmac-sha256\", got: \"hmac-sha512\""},
           Bad{"{other: 1}", "x-vantorel-webhooks: value is empty or unrecognized"},
           Bad{"[1]", "failed to unmarshal x-vantorel-webhooks"},
       }) {
    auto got = read(b.value);
    ASSERT_FALSE(got.has_value()) << b.value;
    EXPECT_EQ(Finding(got.error())->Message, b.message);
  }
  // A map that holds only some other extension is a success with an empty optional, not an error.
  EXPECT_FALSE(ext.HandleWebhooksExtension(MapOf("x-a: 1\n").get()).value().has_value());
}

TEST(OAuthFlowReaders, TokenAuthenticationAndScopes) {
  Extensions ext;
  // The tokenUrl and scopes lines form the common base, and the argument appends top-level keys,
  // so it must start at column zero and end with a newline.
  auto flow = [](const std::string& yaml) {
    return oa::testing::Load<oa::OAuthFlow>("tokenUrl: https://x/token\nscopes: {}\n" + yaml).object;
  };
  EXPECT_EQ(ext.GetTokenServerAuthentication(flow("").get()).value(), "client_secret_post");
  EXPECT_EQ(ext.GetTokenServerAuthentication(nullptr).value(), "client_secret_post");
  // A map with an unrelated key gets past the empty-map shortcut, so the default comes from the
  // lookup itself.
  EXPECT_EQ(ext.GetTokenServerAuthentication(flow("x-a: 1\n").get()).value(), "client_secret_post");
  EXPECT_EQ(ext.GetTokenServerAuthentication(
                   flow("x-vantorel-token-endpoint-authentication: client_secret_basic\n").get())
                .value(),
            "client_secret_basic");
  auto bad = ext.GetTokenServerAuthentication(flow("x-vantorel-token-endpoint-authentication: private_key_jwt\n").get());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(Finding(bad.error())->Message, "invalid value for x-vantorel-token-endpoint-authentication");
  // The message above is the general one for the extension, while the specific sentinel must still
  // be found through support::Is.
  EXPECT_TRUE(support::Is(bad.error(), ErrTokenEndpointAuthentication));

  EXPECT_TRUE(ext.GetOverridableOAuth2Scopes(flow("x-vantorel-overridable-scopes: true\n").get()).value());
  EXPECT_FALSE(ext.GetOverridableOAuth2Scopes(nullptr).value());
  // A list cannot be decoded into a bool, so this reaches the decode error and not the default of
  // false.
  auto list = ext.GetOverridableOAuth2Scopes(flow("x-vantorel-overridable-scopes: [a]\n").get());
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(Finding(list.error())->Message, "failed to unmarshal x-vantorel-overridable-scopes");
  // The scopes reader leaves the node out of its error; passing one there would break this
  // expectation.
  EXPECT_EQ(Finding(list.error())->Node, nullptr);
}

TEST(CustomSecuritySchemeReader, ModelAndFindings) {
  Extensions ext;
  support::Context ctx;
  auto scheme = [](const std::string& yaml) {
    return oa::testing::Load<oa::SecurityScheme>("type: http\nscheme: custom\n" + yaml).object;
  };
  // The temporary scheme owns the extension map and survives until the end of the full expression,
  // so the raw pointer stays valid during the call.
  auto ok = ext.HandleCustomSecurityConfig(
      ctx, scheme("x-vantorel-custom-security-scheme:\n  usesScopes: true\n  schema:\n    type: object\n").get()->Extensions.get());
  ASSERT_TRUE(ok.has_value() && *ok) << ErrorText(ok);
  EXPECT_EQ((*ok)->UsesScopes, true);
  ASSERT_NE((*ok)->Schema, nullptr);
  EXPECT_TRUE((*ok)->Schema->IsSchema());

  // Leaving out `schema` makes the model decode but fail validation. The message names only the
  // extension; the missing field shows up in the joined cause.
  auto missing = ext.HandleCustomSecurityConfig(
      ctx, scheme("x-vantorel-custom-security-scheme:\n  usesScopes: true\n").get()->Extensions.get());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(Finding(missing.error())->Message, "failed to validate x-vantorel-custom-security-scheme");
  EXPECT_NE(Finding(missing.error())->Cause.Message().find("schema"), std::string::npos)
      << Finding(missing.error())->Cause.Message();

  // Extension absent and map absent both give a successful result that holds a null pointer.
  EXPECT_EQ(ext.HandleCustomSecurityConfig(ctx, scheme("").get()->Extensions.get()).value(), nullptr);
  EXPECT_EQ(ext.HandleCustomSecurityConfig(ctx, nullptr).value(), nullptr);
}

}  // namespace
}  // namespace generator::extensions
