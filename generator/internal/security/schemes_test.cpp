/*
 * Checks how addSecurityField turns one scheme of an OpenAPI document into a class with credential
 * fields, and how flattenSecurityFields lifts those credentials back out. A test makes a Fixture
 * from YAML text, sets features and configuration on it, then calls AddScheme, which returns the
 * security class and the error together. The checks walk from that class to its scheme field, to
 * the field's own class, and on to the credentials and their annotations. Features and
 * configuration shape the class while it is built, so they must be set before AddScheme. The table
 * loops make a new Fixture per row, so features enabled for one row do not reach the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/security/security.h"
#include "generator/internal/security/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "support/errors.h"

namespace generator::security {
namespace {

using testutil::Finding;
using testutil::Names;
using testutil::Fixture;
using testutil::SecurityOf;

// The position of the entries matters. The YAML starts right after the opening parenthesis, so
// "openapi" counts as 1, "digest" as 13 and "noflows" as 32, and FailuresPointAtTheSchemeValue
// expects those values. Inserting an entry higher up shifts them, while appending at the end
// leaves them alone.
constexpr const char* kDoc = R"(openapi: 3.1.0
info: {title: t, version: '1'}
paths: {}
components:
  securitySchemes:
    api_key: {type: apiKey, in: header, name: X-API-Key, x-vantorel-example: secret-key}
    query_key: {type: apiKey, in: query, name: key}
    cookie_key: {type: apiKey, in: cookie, name: session, description: Session cookie}
    basic: {type: http, scheme: basic, x-vantorel-example: "user;pass"}
    basicNoSplit: {type: http, scheme: basic, x-vantorel-example: userpass}
    bearer: {type: http, scheme: Bearer}
    custom: {type: http, scheme: custom}
    digest: {type: http, scheme: digest}
    badIn: {type: apiKey, in: Header, name: x}
    mtls: {type: mutualTLS}
    oidc: {type: openIdConnect, openIdConnectUrl: 'https://id.test/.well-known'}
    cc:
      type: oauth2
      flows:
        clientCredentials:
          tokenUrl: https://auth.test/token
          scopes: {read: Read things}
          x-vantorel-token-endpoint-authentication: client_secret_basic
          x-vantorel-overridable-scopes: true
          x-vantorel-token-endpoint-additional-properties: {audience: {type: string, example: api}}
    both:
      type: oauth2
      description: Both flows
      flows:
        clientCredentials: {tokenUrl: https://auth.test/cc, scopes: {}}
        password: {tokenUrl: https://auth.test/pw, scopes: {}}
    noflows: {type: oauth2}
    ApiKey: {type: apiKey, in: header, name: Y}
    old:
      type: apiKey
      in: header
      name: X-Old
      description: Old key
      deprecated: true
      x-vantorel-deprecation-message: use api_key
    namespaced: {type: apiKey, in: header, name: X-N, x-vantorel-model-namespace: admin}
)";

// What a table row sets on its fixture before building. The defaults describe a target with no
// optional features and both OAuth2 flows switched off, so a row written as {} tests the plain
// behaviour.
struct Switches {
  // Names added to the fixture's supported features. A flow needs its name here as well as its
  // switch below: with the switch alone the scheme falls back to a plain Authorization credential.
  std::vector<std::string> supported;
  bool clientCredentials = false;
  bool password = false;
};

// Keeps the class beside the error, so a test can also inspect the class after a failure. The
// class belongs to the fixture's arena, so a Built must not be used after its Fixture is gone.
struct Built {
  ast::TypeDef* securityClass = nullptr;
  support::Error err;
};

// Makes a new, empty security class on each call, so a test can add several schemes through one
// fixture and still find the scheme it asked for at index 0. A test that needs two schemes in one
// class has to call addSecurityField itself.
Built AddScheme(Fixture& run, const std::string& key, bool optional = false) {
  ast::TypeDef* cls = run.container.Register->Arena->New<ast::TypeDef>();
  cls->Type = ast::datatypes::Class;
  cls->Fields = std::make_shared<ast::Fields>();
  // The key serves as both field name and lookup key and the overrides are empty, so no renaming
  // takes part. The node argument is null, so a node found in a resulting error was not supplied
  // by this call.
  Built out{cls, addSecurityField(run.ctx, cls, run.Deps(), run.Schemes(), key, key, nullptr, optional, &run.info, {})};
  return out;
}


// The last rows show how a flow is chosen. With both flows on, "both" uses client credentials;
// with only the password flow on, it gets the single field both_Input; with neither on, it gets
// Authorization and an empty sub type. "cc" declares an audience property and overridable scopes,
// so it has Audience and Scopes fields that "both" lacks.
TEST(SecuritySchemeClasses, EveryKindOfScheme) {
  struct Case {
    const char* key;
    Switches sw;
    const char* className;
    // Expected in sorted order, so Password comes before Username. The entries of fieldNames below
    // pair up with these by index, and an empty name there means the field carries no credential
    // name, as for TokenURL.
    std::vector<std::string> fields;
    std::vector<std::string> fieldNames;  // the names the credentials travel under
    const char* secType;
    const char* subType;
    const char* description;  // of the first credential's type
  } cases[] = {
      {"api_key", {}, "SchemeAPIKey", {"apiKey"}, {"X-API-Key"}, "apiKey", "header", "API Key"},
      {"query_key", {}, "SchemeQueryKey", {"apiKey"}, {"key"}, "apiKey", "query", "API Key"},
      {"cookie_key", {}, "SchemeCookieKey", {"apiKey"}, {"session"}, "apiKey", "cookie", "Session cookie"},
      {"basic", {}, "SchemeBasic", {"Password", "Username"}, {"password", "username"}, "http", "basic",
       "HTTP Basic password"},
      {"bearer", {}, "SchemeBearer", {"Authorization"}, {"Authorization"}, "http", "bearer", "HTTP Bearer"},
      {"custom", {}, "SchemeCustom", {"Password", "Username"}, {"password", "username"}, "http", "custom",
       "HTTP Basic password"},
      {"oidc", {}, "SchemeOidc", {"Authorization"}, {"Authorization"}, "openIdConnect", "",
       "OpenID Connect Authorization"},
      {"cc", {}, "SchemeCc", {"Authorization"}, {"Authorization"}, "oauth2", "", "OAuth2 Authorization"},
      {"cc", {{"oauth2ClientCredentials"}, true}, "SchemeCc",
       {"Audience", "ClientID", "ClientSecret", "Scopes", "TokenURL"}, {"audience", "clientID", "clientSecret", "", ""},
       "oauth2", "client_credentials", "OAuth2 Client Credentials Flow audience"},
      {"both", {{"oauth2ClientCredentials", "oauth2Password"}, true, true}, "SchemeBoth",
       {"ClientID", "ClientSecret", "TokenURL"}, {"clientID", "clientSecret", ""}, "oauth2", "client_credentials",
       "Both flows client identifier"},
      {"both", {{"oauth2ClientCredentials", "oauth2Password"}, false, true}, "SchemeBoth", {"both_Input"},
       {"Authorization"}, "oauth2", "password", "Both flows"},
      {"both", {{"oauth2ClientCredentials", "oauth2Password"}}, "SchemeBoth", {"Authorization"}, {"Authorization"},
       "oauth2", "", "Both flows"},
  };
  for (const auto& c : cases) {
    Fixture run(kDoc);
    // Support and switches both decide which class is built, so they are set before AddScheme
    // runs.
    run.features->supported.insert(c.sw.supported.begin(), c.sw.supported.end());
    run.Auth(c.sw.clientCredentials, c.sw.password);
    auto built = AddScheme(run, c.key);
    // A failing ASSERT leaves the whole test body, so the remaining rows do not run. The key in
    // the message tells which row stopped it.
    ASSERT_FALSE(built.err) << c.key << ": " << built.err.Message();
    ASSERT_EQ(built.securityClass->FieldList().size(), 1U) << c.key;
    const ast::FieldDef* schemeField = built.securityClass->FieldList()[0];
    EXPECT_EQ(schemeField->Name, c.key);
    // Compares the complete list, so an additional annotation or a different order fails as well.
    EXPECT_EQ(testutil::AnnotationKinds(schemeField), (std::vector<std::string>{"security", "needsCasing"})) << c.key;
    const ast::SecurityAnnotation* a = SecurityOf(schemeField);
    EXPECT_TRUE(a->Scheme);
    EXPECT_EQ(a->SecType, c.secType) << c.key;
    EXPECT_EQ(a->SubType, c.subType) << c.key;
    EXPECT_EQ(a->SchemeKey, c.key);

    const ast::TypeDef* cls = schemeField->Type;
    EXPECT_EQ(cls->Name, c.className) << c.key;
    EXPECT_EQ(cls->Type.str(), "class");
    EXPECT_EQ(cls->Scope.str(), "shared");
    EXPECT_TRUE(cls->IsComponent && cls->Registered) << c.key;
    // Guards the index below. The first frame carries the class name; a scheme with a model
    // namespace gets a second frame, which ModelNamespaceAndMaintainedOrder checks.
    ASSERT_TRUE(cls->ContextStack && !cls->ContextStack->empty());
    EXPECT_EQ((*cls->ContextStack)[0].Type.str(), "refName");
    EXPECT_EQ((*cls->ContextStack)[0].Identifier, c.className);
    EXPECT_EQ(Names(cls->FieldList()), c.fields) << c.key << ": fields in name order without maintainOpenAPIOrder";
    // The name comparison above does not stop the test when it fails, so the loop is bounded by
    // both lists and cannot run past the shorter one.
    for (std::size_t i = 0; i < c.fieldNames.size() && i < cls->FieldList().size(); ++i) {
      const ast::FieldDef* f = cls->FieldList()[i];
      const ast::SecurityAnnotation* fa = SecurityOf(f);
      // A missing annotation and an empty name are treated alike here, which lets the Scopes and
      // TokenURL rows expect an empty string.
      EXPECT_EQ(fa ? fa->FieldName : std::string(), c.fieldNames[i]) << c.key << " " << f->Name;
      // The password flow's input union travels as "Authorization" without a casing mark.
      EXPECT_EQ(ast::Has(*f->Annotations, "needsCasing"), f->Name != "both_Input") << c.key << " " << f->Name;
    }
    // The first field in sorted order, so for a basic scheme the description checked is the
    // password's. A scheme's own description replaces the default prefix: "both" yields "Both
    // flows client identifier" where "cc" yields "OAuth2 Client Credentials Flow audience".
    const ast::FieldDef* first = cls->FieldList()[0];
    ASSERT_TRUE(first->Type->Comments);
    EXPECT_EQ(first->Type->Comments->Description, c.description) << c.key;
  }
}

TEST(SecuritySchemeClasses, FeatureUseAndTokenEndpointExtension) {
  Fixture run(kDoc);
  run.features->supported.insert("oauth2ClientCredentials");
  run.Auth(true, false);
  auto built = AddScheme(run, "cc");
  ASSERT_FALSE(built.err) << built.err.Message();
  const ast::TypeDef* cls = built.securityClass->FieldList()[0]->Type;
  // The extensions must exist before they are queried. The token endpoint setting is read back by
  // its raw key, while the overridable scopes setting arrives as a typed flag.
  ASSERT_TRUE(cls->Extensions && cls->Extensions->All);
  auto [auth, found] = cls->Extensions->Get("x-vantorel-token-endpoint-authentication");
  ASSERT_TRUE(found);
  EXPECT_EQ(*auth.As<std::string>(), "client_secret_basic");
  EXPECT_TRUE(cls->Extensions->OverridableOAuth2Scopes);
  // Supporting a feature is not the same as using it: the name moves into the used set because a
  // scheme was built with it.
  EXPECT_TRUE(run.features->used.contains("oauth2ClientCredentials"));

  auto example = AddScheme(run, "api_key");
  ASSERT_FALSE(example.err);
  EXPECT_TRUE(run.features->used.contains("examples"));
  // Goes from the security class to the scheme field, to the scheme class, to its only field
  // apiKey, and to that field's type, which is where the example is attached.
  const ast::TypeDef* key = example.securityClass->FieldList()[0]->Type->FieldList()[0]->Type;
  ASSERT_TRUE(key->Examples && key->Examples->size() == 1);
  EXPECT_EQ(key->Examples->front()->Value->Value, "secret-key");
}

// A failure has to carry an exact message, the severity "error" and the node of the offending
// scheme, and must leave the security class empty. The "custom" row fails only because its
// features are supported; without them the same scheme falls back to HTTP Basic, as
// EveryKindOfScheme shows.
TEST(SecuritySchemeClasses, FailuresPointAtTheSchemeValue) {
  struct Case {
    const char* key;
    Switches sw;
    const char* message;
    // Counted within kDoc, starting at 1 with its "openapi" entry.
    int line;  // of the node blamed
  } cases[] = {
      {"digest", {}, "invalid http scheme 'digest'", 13},
      {"badIn", {}, "invalid apiKey location Header", 14},
      {"mtls", {}, "invalid security scheme type 'mutualTLS'", 15},
      {"noflows", {}, "invalid oauth2 security scheme: flows are required", 32},
      {"custom", {{"sdkHooks", "customSecuritySchemes"}}, "custom security scheme \"custom\" requires the "
                                                         "x-vantorel-custom-security-scheme extension", 12},
  };
  for (const auto& c : cases) {
    Fixture run(kDoc);
    run.features->supported.insert(c.sw.supported.begin(), c.sw.supported.end());
    auto built = AddScheme(run, c.key);
    const auto* finding = Finding(built.err);
    ASSERT_TRUE(finding) << c.key << ": " << built.err.Message();
    EXPECT_EQ(finding->Message, c.message);
    EXPECT_EQ(finding->Severity, "error");
    ASSERT_TRUE(finding->Node) << c.key;
    // AddScheme passes no node, so this position shows that the error points into the scheme's own
    // YAML value.
    EXPECT_EQ(finding->Node->Line, c.line) << c.key;
    EXPECT_TRUE(built.securityClass->FieldList().empty()) << "nothing is added on failure";
  }
}

// Switches both flows on while supporting nothing, so building succeeds with a warning and a
// simpler credential instead of an error.
TEST(SecuritySchemeClasses, UnsupportedOptionsWarnAndFallBack) {
  Fixture run(kDoc);
  run.Auth(true, true);
  auto cc = AddScheme(run, "cc");
  ASSERT_FALSE(cc.err);
  EXPECT_EQ(Names(cc.securityClass->FieldList()[0]->Type->FieldList()), (std::vector<std::string>{"Authorization"}));
  // An empty sub type shows that no flow was chosen, in agreement with the single Authorization
  // field.
  EXPECT_EQ(SecurityOf(cc.securityClass->FieldList()[0])->SubType, "");
  EXPECT_TRUE(run.Warned("OAuth2 client credentials support is not available in this target"));

  auto both = AddScheme(run, "both");
  ASSERT_FALSE(both.err);
  EXPECT_TRUE(run.Warned("OAuth2 password flow support is not available in this target"));

  auto custom = AddScheme(run, "custom");
  ASSERT_FALSE(custom.err);
  EXPECT_TRUE(run.Warned("custom security schemes not supported falling back to http basic"));
  // The fallback must not count as use of the feature it replaced.
  EXPECT_FALSE(run.features->used.contains("customSecuritySchemes"));
}

// Separates two kinds of missing key: one that differs from an existing key only in case is an
// error, while one with no such match gets a substitute scheme and a warning.
TEST(SecuritySchemeClasses, SchemeLookup) {
  Fixture run(kDoc);
  // A key that differs only in case names the scheme it probably meant.
  auto typo = AddScheme(run, "apikey");
  // "apikey" equals "ApiKey" apart from case. "api_key" is no candidate, because its underscore
  // makes it a different word.
  ASSERT_TRUE(Finding(typo.err));
  EXPECT_EQ(Finding(typo.err)->Message, "security scheme \"apikey\" not found, did you mean \"ApiKey\" (case sensitive)?");

  // An unknown key (and a document without schemes) becomes an API key in the Authorization
  // header, with a warning.
  for (bool withSchemes : {true, false}) {
    // The second document has no components section at all, so the fallback must also work when
    // there are no schemes to search.
    Fixture r(withSchemes ? kDoc : "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n");
    auto unknown = AddScheme(r, "nowhere");
    ASSERT_FALSE(unknown.err) << unknown.err.Message();
    const ast::FieldDef* field = unknown.securityClass->FieldList()[0];
    EXPECT_EQ(SecurityOf(field)->SecType, "apiKey");
    EXPECT_EQ(SecurityOf(field)->SubType, "header");
    ASSERT_EQ(Names(field->Type->FieldList()), (std::vector<std::string>{"apiKey"}));
    // The substitute key travels in the Authorization header, since there is no scheme to supply a
    // header name.
    EXPECT_EQ(SecurityOf(field->Type->FieldList()[0])->FieldName, "Authorization");
    EXPECT_TRUE(r.Warned("\"nowhere\" is not defined in components.securitySchemes"));
  }
}

// The example text is split at the semicolon: "user;pass" gives "user" and "pass". "userpass" has
// no separator, so both examples are empty and the text is not taken as a user name.
TEST(SecuritySchemeClasses, BasicExamples) {
  struct Case {
    const char* key;
    const char* user;
    const char* password;
  } cases[] = {{"basic", "user", "pass"}, {"basicNoSplit", "", ""}};
  for (const auto& c : cases) {
    Fixture run(kDoc);
    auto built = AddScheme(run, c.key);
    ASSERT_FALSE(built.err);
    const ast::TypeDef* cls = built.securityClass->FieldList()[0]->Type;
    // Looked up by name because sorting puts Password before Username, so an index would depend on
    // the ordering setting.
    const ast::FieldDef* user = ast::GetField(cls->FieldList(), "Username");
    const ast::FieldDef* password = ast::GetField(cls->FieldList(), "Password");
    ASSERT_TRUE(user && password);
    ASSERT_EQ(user->Type->Examples->size(), 1U) << "always one example";
    EXPECT_EQ(user->Type->Examples->front()->Value->Value, c.user);
    // The string tag keeps the value text in YAML, including an empty value, which would otherwise
    // read as null.
    EXPECT_EQ(user->Type->Examples->front()->Value->Tag, "!!str");
    EXPECT_EQ(password->Type->Examples->front()->Value->Value, c.password);
    EXPECT_EQ(user->Type->Comments->Description, "HTTP Basic username");
  }
  // Without any example both are the empty text.
  Fixture run(R"(openapi: 3.1.0
info: {title: t, version: '1'}
paths: {}
components:
  securitySchemes:
    basic: {type: http, scheme: basic, description: Shop}
)");
  auto built = AddScheme(run, "basic");
  ASSERT_FALSE(built.err);
  const ast::TypeDef* cls = built.securityClass->FieldList()[0]->Type;
  EXPECT_EQ(ast::GetField(cls->FieldList(), "Username")->Type->Examples->front()->Value->Value, "");
  // The scheme's description "Shop" takes the place of the "HTTP Basic" prefix seen in the loop
  // above.
  EXPECT_EQ(ast::GetField(cls->FieldList(), "Password")->Type->Comments->Description, "Shop password");
}

TEST(SecuritySchemeClasses, ModelNamespaceAndMaintainedOrder) {
  Fixture run(kDoc);
  // Turns off sorting by name, so it has to be set before the schemes below are built.
  run.config->Generation.MaintainOpenAPIOrder = true;
  auto ns = AddScheme(run, "namespaced");
  ASSERT_FALSE(ns.err);
  const ast::TypeDef* cls = ns.securityClass->FieldList()[0]->Type;
  // Two frames are expected: the class name first, then the namespace. The size is asserted so
  // that index 1 below is valid.
  ASSERT_EQ(cls->ContextStack->size(), 2U);
  EXPECT_EQ((*cls->ContextStack)[1].Type.str(), "modelNamespace");
  EXPECT_EQ((*cls->ContextStack)[1].Identifier, "admin");
  EXPECT_EQ(cls->Extensions->ModelNamespace.value_or(""), "admin");

  auto basic = AddScheme(run, "basic");
  ASSERT_FALSE(basic.err);
  // The user name is built before the password. The same scheme gives Password, Username in
  // EveryKindOfScheme, where the fields are sorted.
  EXPECT_EQ(Names(basic.securityClass->FieldList()[0]->Type->FieldList()),
            (std::vector<std::string>{"Username", "Password"}))
      << "appended in build order with maintainOpenAPIOrder";
}

// Two usable custom schemes, one with an inline schema and one referring to a component, followed
// by two whose schemas are rejected. The tests on this text check no positions, so entries can be
// added anywhere.
constexpr const char* kCustom = R"(openapi: 3.1.0
info: {title: t, version: '1'}
paths: {}
components:
  schemas:
    Creds:
      type: object
      properties:
        appId: {type: string}
        signingKey: {type: string}
      required: [appId, signingKey]
  securitySchemes:
    inline:
      type: http
      scheme: custom
      x-vantorel-custom-security-scheme:
        schema:
          type: object
          properties:
            appId: {type: string}
          required: [appId]
    referenced:
      type: http
      scheme: custom
      x-vantorel-custom-security-scheme:
        schema: {$ref: '#/components/schemas/Creds'}
    noProperties:
      type: http
      scheme: custom
      x-vantorel-custom-security-scheme:
        schema: {type: object}
    notObject:
      type: http
      scheme: custom
      x-vantorel-custom-security-scheme:
        schema: {type: string}
)";

// With the custom scheme features supported, the credentials come from the properties of the
// extension's schema. The inline schema becomes SchemeInline, named after the scheme key, while
// the referenced one stays Creds.
TEST(SecuritySchemeClasses, CustomSchemesTakeTheirSchema) {
  struct Case {
    const char* key;
    const char* className;
    std::vector<std::string> fields;
  } cases[] = {
      {"inline", "SchemeInline", {"appId"}},
      // A referenced schema keeps its component's name.
      {"referenced", "Creds", {"appId", "signingKey"}},
  };
  for (const auto& c : cases) {
    Fixture run(kCustom);
    run.features->supported.insert({"sdkHooks", "customSecuritySchemes"});
    // The schema of a custom scheme is converted by the Schemas service, so these tests need the
    // converter in the fixture before they build.
    run.UseConverter();
    auto built = AddScheme(run, c.key);
    ASSERT_FALSE(built.err) << c.key << ": " << built.err.Message();
    const ast::FieldDef* schemeField = built.securityClass->FieldList()[0];
    EXPECT_EQ(SecurityOf(schemeField)->SubType, "custom");
    const ast::TypeDef* cls = schemeField->Type;
    EXPECT_EQ(cls->Name, c.className) << "an inline schema takes the class name as its title";
    EXPECT_TRUE(cls->IsComponent);
    EXPECT_TRUE(cls->Registered);
    ASSERT_EQ(Names(cls->FieldList()), c.fields) << c.key;
    for (const ast::FieldDef* f : cls->FieldList()) {
      ASSERT_TRUE(SecurityOf(f)) << c.key << " " << f->Name;
      // A custom credential travels under its property name as the document writes it, for example
      // "appId".
      EXPECT_EQ(SecurityOf(f)->FieldName, f->OriginalName);
      EXPECT_TRUE(ast::Has(*f->Annotations, "needsCasing"));
    }
    EXPECT_TRUE(run.features->used.contains("customSecuritySchemes"));
  }
}

// Both rows share the outer message "invalid schema type", so the cause is what tells them apart:
// an object without properties in one, a plain string in the other.
TEST(SecuritySchemeClasses, CustomSchemaMustBeAnObjectWithProperties) {
  struct Case {
    const char* key;
    const char* cause;
  } cases[] = {
      {"noProperties", "schema must be an object with at least one property"},
      {"notObject", "schema must be an object with properties"},
  };
  for (const auto& c : cases) {
    Fixture run(kCustom);
    run.features->supported.insert({"sdkHooks", "customSecuritySchemes"});
    run.UseConverter();
    auto built = AddScheme(run, c.key);
    const auto* finding = Finding(built.err);
    ASSERT_TRUE(finding) << c.key << ": " << built.err.Message();
    EXPECT_EQ(finding->Message, "invalid schema type");
    ASSERT_TRUE(finding->Cause);
    EXPECT_EQ(finding->Cause.Message(), c.cause);
    ASSERT_TRUE(finding->Node);
    EXPECT_EQ(finding->Node->Kind, support::yaml::Kind::Mapping) << "the schema value is blamed";
  }
}

TEST(SecurityFlattening, SingleSchemesLiftTheirCredentials) {
  Fixture run(kDoc);
  // The flattened fields are allocated in the same arena as the scheme classes they refer to, so
  // they share one lifetime.
  ast::Arena& arena = *run.container.Register->Arena;

  // A class holding one basic scheme: its two fields move up, each annotation combining the
  // credential's name with the scheme's type and key.
  auto basic = AddScheme(run, "basic", true);
  ASSERT_FALSE(basic.err);
  // Basic has two credentials and can be lifted only because it is the sole scheme in its class.
  // The mixed case further down keeps it nested.
  auto flat = flattenSecurityFields(arena, basic.securityClass->FieldList());
  ASSERT_EQ(Names(flat), (std::vector<std::string>{"Password", "Username"}));
  for (const ast::FieldDef* f : flat) {
    const ast::SecurityAnnotation* a = SecurityOf(f);
    // Type, sub type and key come from the scheme field's annotation, while the credential's own
    // annotation supplies the name, such as "password".
    EXPECT_EQ(a->SecType, "http");
    EXPECT_EQ(a->SubType, "basic");
    EXPECT_EQ(a->SchemeKey, "basic");
    EXPECT_TRUE(a->Scheme);
    EXPECT_TRUE(f->Optional) << "an optional scheme field makes its credentials optional";
  }
  EXPECT_EQ(SecurityOf(flat[0])->FieldName, "password");
  // The scheme class keeps its own annotations.
  EXPECT_EQ(SecurityOf(basic.securityClass->FieldList()[0]->Type->FieldList()[0])->SecType, "");

  // An API key scheme (one field) beside a basic scheme: the key takes the scheme's name; the
  // basic scheme stays a field of its two-field class.
  ast::TypeDef* both = arena.New<ast::TypeDef>();
  both->Type = ast::datatypes::Class;
  // Called directly because both schemes must land in the same class; AddScheme would create a
  // separate class for each.
  ASSERT_FALSE(addSecurityField(run.ctx, both, run.Deps(), run.Schemes(), "api_key", "api_key", nullptr, false, &run.info, {}));
  ASSERT_FALSE(addSecurityField(run.ctx, both, run.Deps(), run.Schemes(), "basic", "basic", nullptr, false, &run.info, {}));
  auto mixed = flattenSecurityFields(arena, both->FieldList());
  ASSERT_EQ(Names(mixed), (std::vector<std::string>{"api_key", "basic"}));
  EXPECT_EQ(mixed[0]->OriginalName, "api_key");
  // The scheme class is gone from this field: its type is now the credential's own string type,
  // and only the field name "api_key" still comes from the scheme.
  EXPECT_EQ(mixed[0]->Type->Type.str(), "string");
  EXPECT_EQ(SecurityOf(mixed[0])->FieldName, "X-API-Key");
  EXPECT_EQ(SecurityOf(mixed[0])->SchemeKey, "api_key");
  EXPECT_EQ(mixed[1]->Type->Name, "SchemeBasic");
}

// Once a single credential is lifted, its scheme class no longer appears in the result, so the
// class's description and deprecation have to move to the new field or they would be lost.
TEST(SecurityFlattening, DeprecatedSchemeMarksItsCredential) {
  Fixture run(kDoc);
  auto old = AddScheme(run, "old");
  ASSERT_FALSE(old.err);
  const ast::TypeDef* cls = old.securityClass->FieldList()[0]->Type;
  ASSERT_TRUE(cls->Comments && cls->Comments->Deprecated);
  auto flat = flattenSecurityFields(*run.container.Register->Arena, old.securityClass->FieldList());
  ASSERT_EQ(flat.size(), 1U);
  ASSERT_TRUE(flat[0]->Comments);
  EXPECT_TRUE(flat[0]->Comments->Deprecated);
  EXPECT_EQ(flat[0]->Comments->Description, "Old key");
  EXPECT_EQ(flat[0]->Comments->DeprecationMessage, "use api_key");
  // Flattening must write the comments to a new field. The scheme class is registered, so a change
  // to its own field would show wherever that class is used.
  EXPECT_FALSE(cls->FieldList()[0]->Comments) << "the scheme class's own field is left alone";
}

}  // namespace
}  // namespace generator::security
