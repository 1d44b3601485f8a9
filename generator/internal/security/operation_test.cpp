/*
 * Checks how a requirement list written in YAML turns into security classes, option fields and
 * OAuth2 configuration, and how schemes are renamed. Most tests put a `security` value into a
 * small document, load it in a `Fixture` and run it through `HandlePerOpSecurity`, then look at
 * the resulting class, its annotations and the context stack. The rename tests call
 * `BuildSchemeNameOverrides` directly on a document that has only schemes. Feature switches and
 * configuration must be set on the fixture before the build, since they are read during it.
 * Results point into the fixture, so it has to outlive them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/security/security.h"
#include "generator/internal/security/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/errors.h"

namespace generator::security {
namespace {

namespace oa = ::openapi::openapi;
using testutil::Fixture;
using testutil::Finding;
using testutil::Names;
using testutil::SecurityOf;

// A document whose operation GET /op has the given `security` (YAML flow text, or none).
std::string Doc(const std::string& security, const std::string& extraSchemes = "") {
  // An empty `security` leaves the key out entirely, which is a different case from passing `[]`.
  // `extraSchemes` lands directly under `securitySchemes`, so its lines need four spaces of indent
  // and a closing newline. `cc` and `cc2` use the same kind of flow so that tests can make them
  // clash.
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n"
         "paths:\n  /op:\n    get:\n      operationId: listPets\n" +
         (security.empty() ? std::string() : "      security: " + security + "\n") +
         "      responses: {'200': {description: ok}}\n"
         "components:\n  securitySchemes:\n"
         "    api_key: {type: apiKey, in: header, name: X-API-Key}\n"
         "    app_id: {type: apiKey, in: header, name: X-App-ID}\n"
         "    bearer: {type: http, scheme: bearer}\n"
         "    cc: {type: oauth2, flows: {clientCredentials: {tokenUrl: 'https://a.test/t', scopes: {read: Read, write: "
         "Write}}}}\n"
         "    cc2: {type: oauth2, flows: {clientCredentials: {tokenUrl: 'https://b.test/t', scopes: {}}}}\n"
         "    implicit: {type: oauth2, description: Browser login, flows: {implicit: {authorizationUrl: "
         "'https://a.test/a', scopes: {profile: Your profile}}}}\n" +
         extraSchemes;
}

// The reference points into the fixture's document and is valid only as long as `run` lives. It
// relies on the `/op` path that `Doc` writes.
const oa::Operation& Op(const Fixture& run) {
  return *run.info.Doc->Paths->GetOrZero("/op")->Object->Get();
}

// On failure `security` is null and `err` is set. The stack is handed back as well, so that a test
// can see whether naming the class marked the operation frame as used.
struct OpSecurity {
  std::shared_ptr<ast::Security> security;
  support::Error err;
  std::shared_ptr<ast::ContextStack> stack;
};

// A missing `security` key is passed as a null list and a present one by address, even if empty,
// because the two give different results. Without a matcher, hoisting is not tried. Leaving out
// the operation frame yields class names with no prefix.
OpSecurity Build(Fixture& run, bool withOperationFrame = true, const GlobalSecurityMatcher& matcher = {}) {
  auto stack = std::make_shared<ast::ContextStack>();
  if (withOperationFrame) ast::AppendOperation(*stack, "listPets");
  const oa::Operation& op = Op(run);
  auto r = HandlePerOpSecurity(run.ctx, run.Deps(), stack, op.Security ? &*op.Security : nullptr, run.Schemes(),
                               kNotOptional, matcher, "operations", &run.info);
  if (!r) return {nullptr, r.error(), stack};
  return {*r, {}, stack};
}


TEST(OperationSecurity, AbsentEmptyAndDisabled) {
  {
    Fixture run(Doc(""));
    auto s = Build(run);
    ASSERT_FALSE(s.err);
    EXPECT_FALSE(s.security) << "no security key: no security at all";
  }
  // None of the three lists names a scheme in any alternative, so the empty list, one empty
  // alternative and two of them must all end in the same disabled marker.
  for (const char* list : {"[]", "[{}]", "[{}, {}]"}) {
    Fixture run(Doc(list));
    auto s = Build(run);
    ASSERT_FALSE(s.err) << list;
    ASSERT_TRUE(s.security) << list;
    EXPECT_TRUE(s.security->SecurityConfig.Disabled) << list;
    EXPECT_FALSE(s.security->Security);
    EXPECT_TRUE(s.security->SecurityConfig.OAuth2Config.empty());
    EXPECT_TRUE(s.security->Requirements.empty());
    EXPECT_EQ(s.security->SecurityConfig.OptionalityReason.str(), "");
    // Holds only because the disabled case returns before `getSecurityTypeName` is called.
    EXPECT_FALSE(ast::IsUsed(*s.stack, "operation")) << "a disabled security names no class";
  }
  RequirementList none;
  // The null list and the empty list count as disabled here, although `HandlePerOpSecurity`
  // returns null for the first and a marker for the second.
  EXPECT_TRUE(IsSecurityDisabled(nullptr));
  EXPECT_TRUE(IsSecurityDisabled(&none));
}

// The empty alternative isn't counted, so one remains and its field moves straight into the
// security class. The empty one shows up in the reason `optional-scheme`, which makes both the
// `Security` field and the key inside the class optional.
TEST(OperationSecurity, OneAlternativeWithAnEmptyOne) {
  Fixture run(Doc("[{}, {api_key: []}]"));
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  ASSERT_TRUE(s.security && s.security->Security);
  const ast::FieldDef* field = s.security->Security;
  EXPECT_EQ(field->Name, "Security");
  EXPECT_EQ(field->OriginalName, "security");
  EXPECT_TRUE(field->Optional);
  // The order is part of the check: the operation annotation is pushed before the casing one.
  EXPECT_EQ(testutil::AnnotationKinds(field), (std::vector<std::string>{"opSecurity", "needsCasing"}));
  EXPECT_EQ(s.security->SecurityConfig.OptionalityReason.str(), "optional-scheme");
  EXPECT_EQ(s.security->Requirements, (std::vector<ast::SecurityRequirement>{{ast::SecurityScheme("api_key")}}));

  const ast::TypeDef* cls = field->Type;
  EXPECT_EQ(cls->Name, "listPets_Security");
  EXPECT_EQ(cls->Scope.str(), "operations");
  EXPECT_TRUE(cls->Registered);
  EXPECT_TRUE(ast::IsUsed(*s.stack, "operation")) << "the operation frame is marked used";
  ASSERT_EQ(Names(cls->FieldList()), (std::vector<std::string>{"api_key"}));
  const ast::FieldDef* key = cls->FieldList()[0];
  EXPECT_TRUE(key->Optional);
  EXPECT_EQ(key->Type->Type.str(), "string") << "flattened: the API key sits in the security class itself";
  EXPECT_EQ(SecurityOf(key)->FieldName, "X-API-Key");
  // With only one alternative left there is nothing to choose between, so the field carries no
  // option mark.
  EXPECT_FALSE(SecurityOf(key)->SecurityOption);
}

// Two alternatives of one scheme each: both fields move into the security class, and the choice
// between them is expressed by optional fields instead of option classes.
TEST(OperationSecurity, SingleSchemeAlternativesAreOptionalFields) {
  Fixture run(Doc("[{api_key: []}, {bearer: []}]"));
  // The register may already hold types before the build, so the test compares the difference
  // rather than the total.
  const std::int64_t before = run.container.Register->Types.Len();
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  const ast::TypeDef* cls = s.security->Security->Type;
  ASSERT_EQ(Names(cls->FieldList()), (std::vector<std::string>{"api_key", "bearer"}));
  for (const ast::FieldDef* f : cls->FieldList()) {
    EXPECT_TRUE(f->Optional) << f->Name;
    EXPECT_TRUE(SecurityOf(f)->SecurityOption) << f->Name;
    // `Option` is set on a field whose type is an option class; moved fields only get
    // `SecurityOption`.
    EXPECT_FALSE(SecurityOf(f)->Option) << f->Name;
  }
  EXPECT_FALSE(s.security->Security->Optional) << "not optional: one of the two is needed";
  EXPECT_EQ(s.security->SecurityConfig.OptionalityReason.str(), "not-optional");
  // Registered: the two scheme classes and the security class, no option classes.
  EXPECT_EQ(run.container.Register->Types.Len() - before, 3);
  // Makes sure that no option class was registered under any name; returning true continues the
  // walk.
  run.container.Register->Types.Values()([](ast::TypeDef* t) {
    EXPECT_EQ(t->Name.find("Option"), std::string::npos) << t->Name;
    return true;
  });
}

// One alternative with two schemes is enough to give each alternative an option class, including
// the one with just `bearer`. Without an operation frame the prefix falls away, so
// `listPets_SecurityOption1` becomes `SecurityOption1`.
TEST(OperationSecurity, CompositeAlternativesBecomeOptionClasses) {
  for (bool frame : {true, false}) {
    Fixture run(Doc("[{api_key: [], app_id: []}, {bearer: []}]"));
    auto s = Build(run, frame);
    ASSERT_FALSE(s.err) << s.err.Message();
    const std::string prefix = frame ? "listPets_" : "";
    const ast::TypeDef* cls = s.security->Security->Type;
    EXPECT_EQ(cls->Name, prefix + "Security");
    ASSERT_EQ(Names(cls->FieldList()), (std::vector<std::string>{"Option1", "Option2"}));
    for (const ast::FieldDef* option : cls->FieldList()) {
      EXPECT_TRUE(option->Optional);
      EXPECT_TRUE(SecurityOf(option)->Option);
      EXPECT_TRUE(SecurityOf(option)->SecurityOption);
      EXPECT_TRUE(option->Type->Registered);
    }
    const ast::TypeDef* first = cls->FieldList()[0]->Type;
    EXPECT_EQ(first->Name, prefix + "SecurityOption1");
    ASSERT_EQ(Names(first->FieldList()), (std::vector<std::string>{"api_key", "app_id"}));
    // Both keys have to be sent together, hence the mark; `bearer`, alone in its alternative, must
    // not have it.
    for (const ast::FieldDef* f : first->FieldList()) EXPECT_TRUE(SecurityOf(f)->Composite) << f->Name;
    const ast::TypeDef* second = cls->FieldList()[1]->Type;
    EXPECT_EQ(second->Name, prefix + "SecurityOption2");
    ASSERT_EQ(Names(second->FieldList()), (std::vector<std::string>{"bearer"}))
        << "a single scheme inside an option class is flattened to its credential, under its name";
    EXPECT_EQ(SecurityOf(second->FieldList()[0])->FieldName, "Authorization");
    EXPECT_EQ(SecurityOf(second->FieldList()[0])->SchemeKey, "bearer");
    EXPECT_FALSE(SecurityOf(second->FieldList()[0])->Composite);
    // Here alternatives keep the document's order, while the names within one are sorted.
    EXPECT_EQ(s.security->Requirements,
              (std::vector<ast::SecurityRequirement>{{ast::SecurityScheme("api_key"), ast::SecurityScheme("app_id")},
                                                    {ast::SecurityScheme("bearer")}}));
  }
}

// Three alternatives with the empty one in the middle: it takes number 2 without producing a
// field, so the names jump from `Option1` to `Option3`. It also makes the whole security optional.
TEST(OperationSecurity, EmptyAlternativesAreCountedInOptionNumbers) {
  Fixture run(Doc("[{api_key: [], app_id: []}, {}, {bearer: [], app_id: []}]"));
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  EXPECT_EQ(Names(s.security->Security->Type->FieldList()), (std::vector<std::string>{"Option1", "Option3"}));
  EXPECT_EQ(s.security->SecurityConfig.OptionalityReason.str(), "optional-scheme");
  EXPECT_TRUE(s.security->Security->Optional);
}

TEST(OperationSecurity, OAuth2FlowConfiguration) {
  Fixture run(Doc("[{cc: [read]}, {implicit: [profile]}]"));
  // Needed for `cc` to be reported as enabled; the implicit flow further down is enabled without
  // any such support.
  run.features->supported.insert("oauth2ClientCredentials");
  run.Auth(true, false);
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  const auto& config = s.security->SecurityConfig.OAuth2Config;
  // The two flows may be combined because only client credentials counts as built in; the implicit
  // flow doesn't add to that count.
  ASSERT_EQ(config.size(), 2U);
  const ast::OAuth2FlowConfig& cc = config.at("cc");
  EXPECT_EQ(cc.Flow.str(), "client_credentials");
  EXPECT_TRUE(cc.Enabled);
  // The operation requires one scope, whereas the available list below carries both that the
  // scheme declares.
  EXPECT_EQ(cc.RequiredScopes, (std::vector<std::string>{"read"}));
  ASSERT_EQ(cc.AvailableScopes.size(), 2U);
  EXPECT_EQ(cc.AvailableScopes[1].Name, "write");
  EXPECT_EQ(cc.AvailableScopes[1].Comments.Description, "Write");
  // The summary spells the flow in camel case, though `Flow` itself keeps `client_credentials`.
  EXPECT_EQ(cc.Comments.Summary, "Available scopes for the cc OAuth 2.0 scheme (clientCredentials flow).");
  const ast::OAuth2FlowConfig& implicit = config.at("implicit");
  EXPECT_EQ(implicit.Flow.str(), "implicit");
  EXPECT_TRUE(implicit.Enabled);
  EXPECT_EQ(implicit.Comments.Summary, "Available scopes for the implicit OAuth 2.0 scheme (implicit flow).");
  EXPECT_EQ(implicit.Comments.Description, "Browser login");
  EXPECT_EQ(implicit.RequiredScopes, (std::vector<std::string>{"profile"}));

  // Schemes other than OAuth2 have no configuration; a missing scheme reference gives "none".
  auto none = GetOAuth2FlowConfig(run.ctx, "x", nullptr, run.Deps());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Flow.str(), "none");
  // `Enabled` is set to true only after a scheme has been resolved, so a null reference never gets
  // that far.
  EXPECT_FALSE(none->Enabled);
}

TEST(OperationSecurity, ConcurrentBuiltInFlowsFail) {
  // The first list has both flows in one alternative, the second spreads them over two; the limit
  // covers the whole list, so both must fail. In either case `cc` is met first and accepted, and
  // `cc2` is the one reported.
  for (const char* list : {"[{api_key: []}, {cc: [], cc2: []}]", "[{cc: []}, {cc2: []}]"}) {
    Fixture run(Doc(list));
    run.features->supported.insert("oauth2ClientCredentials");
    run.Auth(true, false);
    auto s = Build(run);
    // `Finding` gives access to the located error, so that message and node can be checked
    // separately.
    const auto* finding = Finding(s.err);
    ASSERT_TRUE(finding) << list;
    EXPECT_EQ(finding->Message, "concurrent use of multiple OAuth2 built-in security flows is not currently supported.");
    ASSERT_TRUE(finding->Node);
    EXPECT_EQ(finding->Node->Value, "cc2") << "blamed on the second flow's key";
  }
  // With client-credentials support off the flows are not built in and may be combined.
  Fixture run(Doc("[{cc: []}, {cc2: []}]"));
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  // An unsupported flow isn't dropped: it stays in the configuration, just not enabled.
  EXPECT_FALSE(s.security->SecurityConfig.OAuth2Config.at("cc").Enabled);
}

// A single scheme whose class has several fields. Flattening puts those fields directly into the
// security class, and the settings of the scheme class have to come along, or they would be lost.
TEST(OperationSecurity, OverridableScopes) {
  Fixture run(Doc("[{scoped: []}]",
                  "    scoped: {type: oauth2, flows: {clientCredentials: {tokenUrl: 'https://a.test/t', scopes: {}, "
                  "x-vantorel-overridable-scopes: true}}}\n"));
  run.features->supported.insert("oauth2ClientCredentials");
  run.Auth(true, false);
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  const ast::TypeDef* cls = s.security->Security->Type;
  EXPECT_EQ(Names(cls->FieldList()), (std::vector<std::string>{"ClientID", "ClientSecret", "Scopes", "TokenURL"}));
  ASSERT_TRUE(cls->Extensions);
  EXPECT_TRUE(cls->Extensions->OverridableOAuth2Scopes)
      << "a security class of one scheme takes the scheme class's extensions";
  // The document doesn't set this extension, so finding it here shows that the whole extension
  // record of the scheme class was taken over, not only what the YAML contained.
  auto [auth, found] = cls->Extensions->Get("x-vantorel-token-endpoint-authentication");
  ASSERT_TRUE(found);
  EXPECT_EQ(*auth.As<std::string>(), "client_secret_post");
}

TEST(OperationSecurity, RequirementNodes) {
  Fixture run(Doc("[{api_key: [], app_id: []}]"));
  // Takes the parsed requirement straight from the operation, since the node lookup needs no
  // build.
  const auto& requirement = *(*Op(run).Security)[0];
  auto key = getSecurityRequirementNode(requirement, "app_id");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Value, "app_id");
  // A key that the requirement lacks falls back to the requirement's root node instead of null, so
  // a finding still has a position.
  EXPECT_EQ(getSecurityRequirementNode(requirement, "other"), requirement.GetRootNode());
}

TEST(SchemeNameOverrides, Renames) {
  // Ends right after the `securitySchemes` line, so each case only adds its schemes with matching
  // indent.
  const std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  securitySchemes:\n";
  // Either `error` is null and both maps are compared, or it holds the expected message and the
  // maps are ignored. The two maps should mirror each other, because renames are looked up in both
  // directions. When names are told apart by namespace, it goes in front and the override's first
  // letter becomes upper case: `admin` and `auth` give `adminAuth`.
  struct Case {
    const char* what;
    std::string schemes;
    std::map<std::string, std::string> toOverride;
    std::map<std::string, std::string> toOriginal;
    const char* error;
  } cases[] = {
      {"plain rename", "    a: {type: http, scheme: bearer, x-vantorel-name-override: auth}\n", {{"a", "auth"}},
       {{"auth", "a"}}, nullptr},
      {"override equal to own key", "    a: {type: http, scheme: bearer, x-vantorel-name-override: a}\n", {}, {}, nullptr},
      {"same name, no namespaces",
       "    a: {type: http, scheme: bearer, x-vantorel-name-override: auth}\n"
       "    b: {type: http, scheme: bearer, x-vantorel-name-override: auth}\n",
       {}, {}, "x-vantorel-name-override collision: \"auth\" is already used by security scheme \"a\""},
      {"override equal to another key",
       "    a: {type: http, scheme: bearer, x-vantorel-name-override: b}\n    b: {type: http, scheme: bearer}\n", {}, {},
       "x-vantorel-name-override collision: \"b\" conflicts with existing security scheme key"},
      {"namespaces tell the names apart",
       "    a: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: admin}\n"
       "    b: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: public}\n",
       {{"a", "adminAuth"}, {"b", "publicAuth"}}, {{"adminAuth", "a"}, {"publicAuth", "b"}}, nullptr},
      {"disambiguated name clashes with a key",
       "    a: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: admin}\n"
       "    b: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: public}\n"
       "    publicAuth: {type: http, scheme: bearer}\n",
       {}, {}, "disambiguated override \"publicAuth\" conflicts with existing security scheme key"},
  };
  for (const auto& c : cases) {
    Fixture run(doc + c.schemes);
    // Each case has its own fixture and calls the builder directly, not through `SchemeOverrides`,
    // so no remembered result can interfere.
    auto r = BuildSchemeNameOverrides(run.container.Extensions.get(), run.Schemes());
    if (c.error) {
      ASSERT_FALSE(r) << c.what;
      ASSERT_TRUE(Finding(r.error())) << c.what;
      EXPECT_EQ(Finding(r.error())->Message, c.error) << c.what;
      EXPECT_EQ(Finding(r.error())->Severity, "error");
      // There is no value to look at after an expected error.
      continue;
    }
    ASSERT_TRUE(r) << c.what << ": " << r.error().Message();
    EXPECT_EQ(r->originalToOverride, c.toOverride) << c.what;
    EXPECT_EQ(r->overrideToOriginal, c.toOriginal) << c.what;
  }
  // Neither an extension reader nor schemes are required; the outcome is an empty set of renames,
  // not an error.
  auto none = BuildSchemeNameOverrides(nullptr, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Empty());
}

// All three schemes ask for the name `auth`. The one without a namespace, `a`, keeps it, and the
// others put their namespace in front: `adminAuth` and `admin2Auth`.
TEST(SchemeNameOverrides, TheFirstKeyOfAGroupKeepsThePlainName) {
  // Two keys without namespace share a name with a namespaced one; which keeps the plain name
  // must not depend on anything but the document.
  const std::string head =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  securitySchemes:\n";
  const std::string a = "    a: {type: http, scheme: bearer, x-vantorel-name-override: auth}\n";
  const std::string b =
      "    b: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: admin}\n";
  const std::string c = "    c: {type: http, scheme: bearer, x-vantorel-name-override: auth, x-vantorel-model-namespace: "
                        "admin2}\n";
  // Repeated on fresh fixtures, so that a result depending on object addresses, for instance, has
  // a chance to differ between rounds.
  for (int round = 0; round < 3; ++round) {
    Fixture run(head + a + b + c);
    auto r = BuildSchemeNameOverrides(run.container.Extensions.get(), run.Schemes());
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->overrideToOriginal.at("auth"), "a");
    EXPECT_EQ(r->ResolveSchemeKey("b"), "adminAuth");
    EXPECT_EQ(r->ResolveSchemeKey("c"), "admin2Auth");
    EXPECT_EQ(r->ResolveSchemeKey("a"), "auth");
    EXPECT_EQ(r->ResolveOriginalKey("admin2Auth"), "c");
  }
  // Now the scheme with a namespace comes first in the document, yet `a` still gets the plain
  // name.
  Fixture reversed(head + b + a);
  auto r = BuildSchemeNameOverrides(reversed.container.Extensions.get(), reversed.Schemes());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->overrideToOriginal.at("auth"), "a");
  EXPECT_EQ(r->ResolveSchemeKey("b"), "adminAuth");
}

// `tok` becomes `token`, while `pub` and `adm` both ask for `key` and are told apart by namespace
// as `publicKey` and `adminKey`. The second alternative has two schemes, so both alternatives get
// option classes.
TEST(OperationSecurity, RenamedSchemes) {
  const std::string extra =
      "    tok: {type: http, scheme: bearer, x-vantorel-name-override: token}\n"
      "    pub: {type: apiKey, in: header, name: X-Pub, x-vantorel-name-override: key, x-vantorel-model-namespace: "
      "public}\n"
      "    adm: {type: apiKey, in: header, name: X-Adm, x-vantorel-name-override: key, x-vantorel-model-namespace: "
      "admin}\n";
  Fixture run(Doc("[{tok: []}, {pub: [], adm: []}]", extra));
  auto s = Build(run);
  ASSERT_FALSE(s.err) << s.err.Message();
  const ast::TypeDef* cls = s.security->Security->Type;
  // The fields come sorted by name rather than by alternative, and upper case sorts before lower
  // case, so `Option2` precedes `token`. The number is 2 because the renamed alternative still
  // counts as the first.
  ASSERT_EQ(Names(cls->FieldList()), (std::vector<std::string>{"Option2", "token"}))
      << "a single renamed scheme names its option";
  // Looked up by name, so this check doesn't depend on the field order.
  const ast::FieldDef* token = ast::GetField(cls->FieldList(), "token");
  EXPECT_EQ(token->Type->Name, "token") << "the option class is named after the scheme's new name";
  EXPECT_EQ(SecurityOf(token->Type->FieldList()[0])->SchemeKey, "token");
  const ast::TypeDef* both = ast::GetField(cls->FieldList(), "Option2")->Type;
  ASSERT_EQ(Names(both->FieldList()), (std::vector<std::string>{"adminKey", "publicKey"}));
  EXPECT_EQ(SecurityOf(both->FieldList()[0])->SchemeKey, "adminKey");
  // Ties the new name to the right scheme: `adminKey` must carry the header of `adm`, not that of
  // `pub`.
  EXPECT_EQ(SecurityOf(both->FieldList()[0])->FieldName, "X-Adm");
  EXPECT_TRUE(SecurityOf(both->FieldList()[0])->Composite);
  // The requirements list uses the new names and, unlike the fields above, follows the order of
  // the alternatives in the document.
  EXPECT_EQ(s.security->Requirements,
            (std::vector<ast::SecurityRequirement>{{ast::SecurityScheme("token")},
                                                  {ast::SecurityScheme("adminKey"), ast::SecurityScheme("publicKey")}}));
}

TEST(OperationSecurity, MaintainedOrderKeepsTheDocumentsSchemeOrder) {
  // The document lists `bearer` before `api_key`, the reverse of sorted order, so the two settings
  // give visibly different results. Both schemes are in one alternative, which means their order
  // comes from the keys of a single requirement.
  for (bool maintain : {true, false}) {
    Fixture run(Doc("[{bearer: [], api_key: []}]"));
    run.config->Generation.MaintainOpenAPIOrder = maintain;
    auto s = Build(run);
    ASSERT_FALSE(s.err) << s.err.Message();
    EXPECT_EQ(Names(s.security->Security->Type->FieldList()),
              maintain ? (std::vector<std::string>{"bearer", "api_key"}) : (std::vector<std::string>{"api_key", "bearer"}))
        << maintain;
  }
}

TEST(OperationSecurity, HoistedOperationsReuseTheSDKFields) {
  Fixture run(Doc("[{api_key: []}]"));
  // Records what the matcher was asked, to show that it is consulted exactly once for the
  // operation.
  std::vector<std::vector<ast::SecurityRequirement>> asked;
  GlobalSecurityMatcher matcher = [&](const std::vector<ast::SecurityRequirement>& r, bool optional) {
    asked.push_back(r);
    EXPECT_FALSE(optional);
    // A single returned field is enough for hoisting; the true in front only ends up in
    // `Equivalent`.
    return std::pair<bool, HoistedFields>{true, {ast::HoistedSecurityField{"apiKey", 0, 0}}};
  };
  auto s = Build(run, true, matcher);
  ASSERT_FALSE(s.err) << s.err.Message();
  ASSERT_EQ(asked.size(), 1U);
  // A hoisted operation gets no security field of its own; the config refers to the SDK's fields
  // instead.
  EXPECT_FALSE(s.security->Security);
  ASSERT_TRUE(s.security->SecurityConfig.HoistedSecurityConfig);
  EXPECT_TRUE(s.security->SecurityConfig.HoistedSecurityConfig->Equivalent);
  EXPECT_EQ(s.security->SecurityConfig.HoistedSecurityConfig->Fields.size(), 1U);
  EXPECT_TRUE(s.security->SecurityConfig.IsSubsetOfGlobalSecurity());

  // A matcher that returns no field leaves the operation its own class.
  GlobalSecurityMatcher never = [](const std::vector<ast::SecurityRequirement>&, bool) {
    // No fields means no match, so the operation falls through to building its own class.
    return std::pair<bool, HoistedFields>{false, {}};
  };
  Fixture other(Doc("[{api_key: []}]"));
  auto own = Build(other, true, never);
  ASSERT_FALSE(own.err);
  EXPECT_TRUE(own.security->Security);
}

// Compares operations that share one memo with operations that each start from fresh services.
// `/a` needs both schemes together and `/b` either one, so the same schemes are used in two
// different shapes and with different scopes.
TEST(OperationSecurity, OneRunRemembersWhatEveryCallWouldBuild) {
  // The same services for two operations (as the AST builder passes them) and fresh services
  // for each give the same classes; the scheme class is the one registration either way.
  const std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n"
      "  /a: {get: {operationId: a, security: [{api_key: [], cc: [read]}], responses: {'200': {description: ok}}}}\n"
      "  /b: {get: {operationId: b, security: [{cc: [write]}, {api_key: []}], responses: {'200': {description: ok}}}}\n"
      "components:\n  securitySchemes:\n"
      "    api_key: {type: apiKey, in: header, name: X-API-Key}\n"
      "    cc: {type: oauth2, flows: {clientCredentials: {tokenUrl: 'https://a.test/t', scopes: {read: R, write: W}}}}\n";
  auto build = [&](bool shared) {
    // Held by pointer and returned together with the results, because the classes in them belong
    // to the services of this fixture and would dangle without it.
    auto run = std::make_unique<Fixture>(doc);
    run->features->supported.insert("oauth2ClientCredentials");
    run->Auth(true, false);
    // Taken once, so that in shared mode the second operation finds what the first one left in the
    // memo.
    const securityDeps once = run->Deps();
    std::vector<std::shared_ptr<ast::Security>> out;
    for (const char* path : {"/a", "/b"}) {
      const oa::Operation& op = *run->info.Doc->Paths->GetOrZero(path)->Object->Get();
      auto stack = std::make_shared<ast::ContextStack>();
      ast::AppendOperation(*stack, *op.OperationID);
      auto s = HandlePerOpSecurity(run->ctx, shared ? once : run->Deps(), stack, &*op.Security, run->Schemes(),
                                   kNotOptional, {}, "operations", &run->info);
      // An `ASSERT_` macro can't be used in a lambda that returns a value, so a failure is noted
      // here and pushed as null, and the loop below stops on it.
      EXPECT_TRUE(s) << (s ? "" : s.error().Message());
      out.push_back(s ? *s : nullptr);
    }
    return std::make_pair(std::move(run), std::move(out));
  };
  auto [sharedRun, shared] = build(true);
  auto [freshRun, fresh] = build(false);
  ASSERT_EQ(shared.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(shared[i] && fresh[i]);
    EXPECT_FALSE(shared[i]->Security->Type->IsEqual(fresh[i]->Security->Type)) << i;
    EXPECT_EQ(Names(shared[i]->Security->Type->FieldList()), Names(fresh[i]->Security->Type->FieldList()));
    EXPECT_EQ(shared[i]->SecurityConfig.OAuth2Config.at("cc").RequiredScopes,
              fresh[i]->SecurityConfig.OAuth2Config.at("cc").RequiredScopes);
  }
  // The flow of `cc` comes from the memo for `/b`, but the required scopes don't: each operation
  // sees only its own, `read` here and `write` in the next line.
  EXPECT_EQ(shared[0]->SecurityConfig.OAuth2Config.at("cc").RequiredScopes, (std::vector<std::string>{"read"}));
  EXPECT_EQ(shared[1]->SecurityConfig.OAuth2Config.at("cc").RequiredScopes, (std::vector<std::string>{"write"}));
  // /b's cc alternative is a field holding the scheme class, the one /a's credentials came from.
  const ast::FieldDef* cc = ast::GetField(shared[1]->Security->Type->FieldList(), "cc");
  // In `/b` each alternative has a single scheme, so `cc` appears as a field of its own in the
  // security class.
  ASSERT_TRUE(cc);
  EXPECT_EQ(cc->Type->Name, "SchemeCc");
  // Sharing the memo must neither add nor save a registered type compared with fresh services.
  EXPECT_EQ(sharedRun->container.Register->Types.Len(), freshRun->container.Register->Types.Len());
}

}  // namespace
}  // namespace generator::security
