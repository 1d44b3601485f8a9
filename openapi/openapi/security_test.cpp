/*
 * Checks the validation of OAuth flows, security schemes and security requirements on short YAML
 * texts, and how a requirement is filled from its core twin. Table cases compare the complete list
 * of findings, so they fix order and position as well as wording. A finding without a source
 * position is shown with the word plain in front. The requirement tests build a small document by
 * hand and pass it as an option, because scheme names are looked up there.
 */
#include <gtest/gtest.h>

#include "openapi/openapi/components.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

using testing::Case;

TEST(OAuthFlows, ValidateFindings) {
  // A missing key is reported at the start of the flow's mapping and an empty one at its value:
  // the absent deviceAuthorizationUrl gives 2:3, the empty tokenUrl 2:13. Each flow type looks
  // only at the endpoints it needs, so implicit accepts a malformed tokenUrl. The text %zz is
  // malformed because z is not a hexadecimal digit. In the last case the missing endpoint comes
  // before the bad refreshUrl, although both belong to the same flow.
  const Case cases[] = {
      {"no flows", "x-a: 1\n", {}},
      {"authorization code with nothing", "authorizationCode: {}\n",
       {"1:20 validation-required-field oAuthFlow.authorizationUrl is required for type=authorizationCode",
        "1:20 validation-required-field oAuthFlow.tokenUrl is required for type=authorizationCode",
        "1:20 validation-required-field oAuthFlow.scopes is required (empty map is allowed)"}},
      {"implicit ignores a bad token url",
       "implicit:\n  authorizationUrl: https://a/\n  tokenUrl: '%zz'\n  scopes: {}\n", {}},
      {"client credentials with empty token url", "clientCredentials:\n  tokenUrl: ''\n  scopes: {}\n",
       {"2:13 validation-required-field oAuthFlow.tokenUrl is required for type=clientCredentials"}},
      {"device authorization", "deviceAuthorization:\n  tokenUrl: https://t/\n  scopes: {}\n",
       {"2:3 validation-required-field oAuthFlow.deviceAuthorizationUrl is required for type=deviceAuthorization"}},
      {"refresh url empty passes, malformed fails after endpoints",
       "password:\n  refreshUrl: ''\n  scopes: {}\n  tokenUrl: https://t/\nimplicit:\n  refreshUrl: '%zz'\n  scopes: "
       "{}\n",
       {"6:3 validation-required-field oAuthFlow.authorizationUrl is required for type=implicit",
        "6:15 validation-invalid-format oAuthFlow.refreshUrl is not a valid uri: parse \"%zz\": invalid URL escape "
        "\"%zz\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<OAuthFlows>(c.yaml), c.want);
  }
}

// A flow's own keys do not say which type it is, so a flow checked by itself gives this one error
// and nothing about its endpoints or scopes.
TEST(OAuthFlow, WithoutKindIsOnePlainError) {
  EXPECT_EQ(Findings<OAuthFlow>("tokenUrl: https://t/\nscopes: {}\n"),
            std::vector<std::string>{"plain OAuthFlowType is required"});
}

TEST(SecurityScheme, ValidateFindings) {
  // The cases cover each of the five types and two values outside them. An unknown type silences
  // the warnings: the empty type has scheme and flows beside it, yet gives one finding. A missing
  // key is placed at 1:1, the root, and an empty one at its value, as in 2:9 for the http scheme.
  // For apiKey the warning at 5:9 precedes the one at 4:8, since warnings follow the column table
  // and not the text.
  const Case cases[] = {
      {"no type: the loader's alone", "description: d\n", {}},
      {"empty type: no type, no warnings", "type: ''\nscheme: basic\nflows: {}\n",
       {"1:7 validation-allowed-values securityScheme.type must be one of [`apiKey, http, mutualTLS, oauth2, "
        "openIdConnect`]"}},
      {"type in capitals", "type: APIKEY\nname: n\n",
       {"1:7 validation-allowed-values securityScheme.type must be one of [`apiKey, http, mutualTLS, oauth2, "
        "openIdConnect`]"}},
      {"apiKey without name and in", "type: apiKey\n",
       {"1:1 validation-required-field `securityScheme.name` is required for type=apiKey",
        "1:1 validation-required-field `securityScheme.in` is required for type=apiKey"}},
      {"apiKey in Header", "type: apiKey\nname: k\nin: Header\n",
       {"3:5 validation-allowed-values securityScheme.in must be one of [`header, query, cookie`] for type=apiKey"}},
      {"apiKey with http and oauth2 keys", "type: apiKey\nname: k\nin: header\nflows: {}\nscheme: basic\n",
       {"5:9 validation-allowed-values securityScheme.scheme is not used for type=apiKey (only valid for type=http)",
        "4:8 validation-allowed-values securityScheme.flows is not used for type=apiKey (only valid for type=oauth2)"}},
      {"mutualTLS with empty name", "type: mutualTLS\nname: ''\n",
       {"2:7 validation-allowed-values securityScheme.name is not used for type=mutualTLS (only valid for "
        "type=apiKey)"}},
      {"oauth2 without flows, bad metadata url", "type: oauth2\noauth2MetadataUrl: '%zz'\n",
       {"1:1 validation-required-field `securityScheme.flows` is required for type=oauth2",
        "2:20 validation-invalid-format `securityScheme.oauth2MetadataUrl` is not a valid uri: parse \"%zz\": invalid "
        "URL escape \"%zz\""}},
      {"oauth2 flow findings first", "type: oauth2\nflows:\n  password:\n    tokenUrl: https://t/\noauth2MetadataUrl: '%zz'\n",
       {"4:5 validation-required-field oAuthFlow.scopes is required (empty map is allowed)",
        "5:20 validation-invalid-format `securityScheme.oauth2MetadataUrl` is not a valid uri: parse \"%zz\": invalid "
        "URL escape \"%zz\""}},
      {"http empty scheme", "type: http\nscheme: ''\n",
       {"2:9 validation-required-field `securityScheme.scheme` is required for type=http"}},
      {"http bearer", "type: http\nscheme: bearer\nbearerFormat: JWT\n", {}},
      {"openIdConnect empty url", "type: openIdConnect\nopenIdConnectUrl: ''\n",
       {"2:19 validation-required-field `securityScheme.openIdConnectUrl` is required for type=openIdConnect"}},
      {"http with password flow: flows not validated", "type: http\nscheme: basic\nflows:\n  password: {}\n",
       {"4:3 validation-allowed-values securityScheme.flows is not used for type=http (only valid for type=oauth2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<SecurityScheme>(c.yaml), c.want);
  }
}

TEST(SecurityRequirement, ValidateAgainstComponents) {
  OpenAPI doc;
  doc.Components = std::make_shared<Components>();
  doc.Components->SecuritySchemes = std::make_shared<SecuritySchemeMap>();
  // An empty wrapper is enough, because validation asks only whether the name exists and does not
  // look at the scheme behind it.
  doc.Components->SecuritySchemes->Set("known", std::make_shared<ReferencedSecurityScheme>());
  const std::vector<validation::Option> opts = {validation::WithContextObject(static_cast<const OpenAPI*>(&doc))};
  // An empty requirement names no scheme, so there is nothing to resolve.
  EXPECT_EQ(Findings<SecurityRequirement>("{}\n", opts), std::vector<std::string>{});
  // No scheme called plainword is defined, but the word parses as a relative URI reference and
  // passes. Its scope a is not checked against anything.
  EXPECT_EQ(Findings<SecurityRequirement>("known: []\nplainword: [a]\n", opts), std::vector<std::string>{});
  // The position 2:1 is that of the key; its value starts at column 11.
  EXPECT_EQ(Findings<SecurityRequirement>("known: []\n'bad%zz': []\n", opts),
            std::vector<std::string>{"2:1 validation-scheme-not-found securityRequirement scheme bad%zz is not defined "
                                     "in components.securitySchemes and is not a valid URI reference"});
  // Without the document as an option the names are not examined, and the known scheme gives the
  // same single error.
  EXPECT_EQ(Findings<SecurityRequirement>("known: []\n"),
            std::vector<std::string>{"plain OpenAPI is required"});
}

TEST(SecurityRequirement, PopulateKeepsScopesAndRefusesOtherSources) {
  auto loaded = testing::Load<SecurityRequirement>("a: []\nb: [read, write]\n");
  auto& req = *loaded.object;
  EXPECT_EQ(req.Len(), 2);
  // An empty scope list is kept as an entry, as the length of 2 above confirms.
  EXPECT_TRUE(req.GetOrZero("a").empty());
  EXPECT_EQ(req.GetOrZero("b"), (std::vector<std::string>{"read", "write"}));
  int other = 0;
  auto err = req.Populate(support::reflect::AnyRef::Of(other));
  ASSERT_TRUE(err);
  // Finding the text at position 0 makes this a prefix test, which leaves the name of the refused
  // type open.
  EXPECT_EQ(err.Message().rfind("expected *core.SecurityRequirement or core.SecurityRequirement, got ", 0), 0u);
  // The failed call returned before it touched the map, so both loaded entries are still there.
  EXPECT_EQ(req.Len(), 2);
}

// A value that is not a list is reported on loading and its key is dropped. Keeping b with no
// scopes would make it look like a scheme that was asked for with an empty list, as a is.
TEST(SecurityRequirement, AnEntryNotReadAsAListIsLeftOut) {
  auto loaded = testing::Load<SecurityRequirement>("a: []\nb: notalist\n");
  EXPECT_FALSE(loaded.findings.empty());
  auto& req = *loaded.object;
  EXPECT_EQ(req.Len(), 1);
  EXPECT_TRUE(req.Has("a"));
  EXPECT_FALSE(req.Has("b"));
}

}  // namespace
}  // namespace openapi::openapi
