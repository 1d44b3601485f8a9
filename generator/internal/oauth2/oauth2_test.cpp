/*
 * Tests the fields made for both OAuth2 flows, using security schemes loaded from one shared YAML
 * text. Doc loads the text and hands out schemes, Text turns a YAML snippet into an example node,
 * and the small readers below pull names, examples and security annotations out of the results.
 * The client credentials tests check a flat field list, while the password tests go through the
 * returned field's union to the class inside it. The last test also checks that equal
 * registrations are shared between calls.
 */
#include "generator/internal/oauth2/oauth2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/openapi/test_util.h"
#include "generator/internal/register/register.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "support/yaml/yaml.h"

namespace generator::oauth2 {
namespace {

namespace y = support::yaml;
namespace oa = ::openapi::openapi;

// The scheme `name` of a document whose components hold `schemes` (YAML, indented by four).
struct Doc {
  // Holds the loaded document from which Scheme reads.
  document::DocumentInfo info;
  explicit Doc(const std::string& schemes)
      : info(openapi::testutil::LoadDocument("openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n"
                                             "components:\n  securitySchemes:\n" +
                                             schemes)) {}
  // The name must be one of the document's schemes and be defined in place: the entry is
  // dereferenced without a check, and Object is what the tests read from it.
  std::shared_ptr<oa::SecurityScheme> Scheme(const std::string& name) const {
    return info.Doc->Components->SecuritySchemes->GetOrZero(name)->Object;
  }
};

// Parsing may wrap the content in a document node. It is removed here because SplitExample looks
// for a scalar and does not look inside a document, so a wrapped text would count as no text at
// all.
y::NodePtr Text(const std::string& yaml) {
  auto parsed = y::Parse(yaml);
  EXPECT_TRUE(parsed.has_value());
  return (*parsed)->Kind == y::Kind::Document ? (*parsed)->Content.front() : *parsed;
}

std::string ExampleOf(const ast::FieldDef* f) {
  if (!f->Type->Examples || f->Type->Examples->empty()) return "<none>";
  return f->Type->Examples->front()->Value->Value;
}

// Null when the field has no security annotation, which lets tests check its absence as well as
// its name.
const ast::SecurityAnnotation* Security(const ast::FieldDef* f) {
  const auto* a = ast::Get(*f->Annotations, "security");
  return a ? ast::AnnotationAs<ast::SecurityAnnotation>(*a) : nullptr;
}

std::vector<std::string> Names(const std::vector<ast::FieldDef*>& fields) {
  std::vector<std::string> out;
  for (const auto* f : fields) out.push_back(f->Name);
  return out;
}

// Each scheme covers one situation: cc has no description, described has a description and three
// additional properties but no token URL, badExtra has an empty description and a list where a
// mapping is expected, and pw has the password flow. The additional properties also vary: one has
// a type and an example, one only a type, one only an example.
const char* kFlows = R"(    cc:
      type: oauth2
      flows:
        clientCredentials:
          tokenUrl: https://auth.test/token
          scopes: {}
    described:
      type: oauth2
      description: Shop login
      flows:
        clientCredentials:
          scopes: {}
          x-vantorel-token-endpoint-additional-properties:
            audience: {type: integer, example: api}
            resource: {type: string}
            Audience_2: {example: 'x'}
    badExtra:
      type: oauth2
      description: ''
      flows:
        clientCredentials:
          tokenUrl: https://auth.test/token
          scopes: {}
          x-vantorel-token-endpoint-additional-properties: [audience]
    pw:
      type: oauth2
      flows:
        password:
          tokenUrl: https://auth.test/pw
          scopes: {}
)";

// Checks the three fixed fields when there is neither an example nor a scopes override, then both
// ways of falling back to defaults.
TEST(ClientCredentialsFields, DefaultsOrderAnnotationsAndTokenURL) {
  Doc doc(kFlows);
  ast::Arena arena;
  auto cc = doc.Scheme("cc");
  auto fields = NewClientCredentialsFields(arena, cc.get(), cc->Flows->ClientCredentials.get(), nullptr, false);
  // An ASSERT, because the lines below index the fields and would read out of range if the list
  // were shorter.
  ASSERT_EQ(Names(fields), (std::vector<std::string>{"ClientID", "ClientSecret", "TokenURL"}));
  EXPECT_EQ(fields[0]->OriginalName, "clientID");
  EXPECT_EQ(fields[0]->Type->Comments->Description, "OAuth2 Client Credentials Flow client identifier");
  EXPECT_EQ(fields[1]->Type->Comments->Description, "OAuth2 Client Credentials Flow client secret");
  EXPECT_EQ(fields[2]->Type->Comments->Description, "OAuth2 Client Credentials Flow token URL");
  for (const auto* f : fields) {
    EXPECT_EQ(f->Type->Type.str(), "string");
    EXPECT_EQ(ExampleOf(f), "<none>");
    EXPECT_FALSE(f->Optional);
    // The extension set must be there and be empty; a missing one would fail here before All is
    // dereferenced on the next line.
    ASSERT_TRUE(f->Type->Extensions && f->Type->Extensions->All);
    EXPECT_TRUE(f->Type->Extensions->All->empty());
    EXPECT_TRUE(ast::Has(*f->Annotations, "needsCasing"));
  }
  ASSERT_TRUE(Security(fields[0]));
  EXPECT_EQ(Security(fields[0])->FieldName, "clientID");
  EXPECT_EQ(Security(fields[1])->FieldName, "clientSecret");
  // Reads the annotation by position, since Security would find it at any position and so could
  // not show the order.
  EXPECT_EQ(ast::AnnotationTypeOf((*fields[1]->Annotations)[0]).str(), "security") << "security comes first";
  EXPECT_EQ(Security(fields[2]), nullptr) << "the client-credentials token URL carries no security annotation";
  ASSERT_TRUE(fields[2]->Default);
  EXPECT_EQ(*fields[2]->Default->Value.As<std::string>(), "https://auth.test/token");

  // The empty description falls back too; no flow at all gives an empty token URL.
  auto bad = doc.Scheme("badExtra");
  // The flow is null though the scheme has one, which shows that the token URL is taken from the
  // flow argument and not looked up through the scheme.
  auto noFlow = NewClientCredentialsFields(arena, bad.get(), nullptr, nullptr, false);
  EXPECT_EQ(noFlow[0]->Type->Comments->Description, "OAuth2 Client Credentials Flow client identifier");
  EXPECT_EQ(*noFlow[2]->Default->Value.As<std::string>(), "");
}

// Runs texts with one, two and three parts, and a node that is no text, through the same scheme.
// Examples appear only for exactly two parts.
TEST(ClientCredentialsFields, ExamplesNeedExactlyTwoParts) {
  Doc doc(kFlows);
  ast::Arena arena;
  auto cc = doc.Scheme("cc");
  struct Case {
    const char* yaml;
    const char* id;
    const char* secret;
  } cases[] = {
      {"my-id;my-secret", "my-id", "my-secret"},
      {"only-one", "<none>", "<none>"},
      {"a;b;c", "<none>", "<none>"},
      {"{a: b}", "<none>", "<none>"},
      {"';'", "", ""},
  };
  for (const auto& c : cases) {
    auto fields = NewClientCredentialsFields(arena, cc.get(), cc->Flows->ClientCredentials.get(), Text(c.yaml), false);
    EXPECT_EQ(ExampleOf(fields[0]), c.id) << c.yaml;
    EXPECT_EQ(ExampleOf(fields[1]), c.secret) << c.yaml;
    EXPECT_EQ(ExampleOf(fields[2]), "<none>") << c.yaml;
    // Only the cases with two parts have an example whose tag can be checked.
    if (fields[0]->Type->Examples && !fields[0]->Type->Examples->empty()) {
      EXPECT_EQ(fields[0]->Type->Examples->front()->Value->Tag, "!!str");
    }
  }
}

// Checks the order and content of the optional scopes field and the additional properties, then
// that a malformed extension adds nothing.
TEST(ClientCredentialsFields, ScopesAndAdditionalProperties) {
  Doc doc(kFlows);
  ast::Arena arena;
  auto described = doc.Scheme("described");
  auto fields =
      NewClientCredentialsFields(arena, described.get(), described->Flows->ClientCredentials.get(), nullptr, true);
  // The additional names are cased for the generated field: audience becomes Audience and
  // Audience_2 becomes Audience2. The positions asserted here are the ones indexed below.
  ASSERT_EQ(Names(fields), (std::vector<std::string>{"ClientID", "ClientSecret", "TokenURL", "Scopes", "Audience",
                                                     "Resource", "Audience2"}))
      << "fixed fields first, then the additional ones in document order";
  const ast::FieldDef* scopes = fields[3];
  EXPECT_TRUE(scopes->Optional);
  EXPECT_EQ(scopes->OriginalName, "scopes");
  EXPECT_EQ(scopes->Type->Type.str(), "array");
  ASSERT_TRUE(scopes->Type->ItemType);
  EXPECT_EQ(scopes->Type->ItemType->Type.str(), "string");
  EXPECT_EQ(scopes->Type->Comments->Description, "Shop login scopes override (optional)");
  EXPECT_EQ(Security(scopes), nullptr);

  const ast::FieldDef* audience = fields[4];
  EXPECT_EQ(audience->OriginalName, "audience");
  // The document declares this property as an integer, so the check shows that the declared type
  // is read but not used.
  EXPECT_EQ(audience->Type->Type.str(), "string") << "typed as a string whatever `type` says";
  EXPECT_EQ(audience->Type->Comments->Description, "Shop login audience");
  EXPECT_EQ(ExampleOf(audience), "api");
  EXPECT_EQ(Security(audience)->FieldName, "audience");
  EXPECT_FALSE(audience->Optional);
  // The resource record has no example key, so its example text stays empty and is not turned into
  // an example.
  EXPECT_EQ(ExampleOf(fields[5]), "<none>");
  // The original name and the annotation keep the underscore that the field name has lost.
  EXPECT_EQ(fields[6]->OriginalName, "Audience_2");
  EXPECT_EQ(Security(fields[6])->FieldName, "Audience_2");

  // Without the scopes flag: exactly three fixed fields. A value that is no mapping of
  // records adds nothing and fails nothing.
  auto bad = doc.Scheme("badExtra");
  // Here the extension value is a list. The call still returns the fixed fields, and the missing
  // Scopes field shows the effect of the flag being off.
  auto plain = NewClientCredentialsFields(arena, bad.get(), bad->Flows->ClientCredentials.get(), nullptr, false);
  EXPECT_EQ(Names(plain), (std::vector<std::string>{"ClientID", "ClientSecret", "TokenURL"}));
}

// Walks the whole structure of the password flow: the returned field, its union, the two members
// and the fields of the credentials class.
TEST(PasswordFields, UnionOfCredentialsAndToken) {
  Doc doc(kFlows);
  // The definitions are made in this register's arena, so the register has to stay alive as long
  // as the returned pointers are used.
  auto reg = register_::New();
  support::Context ctx;
  auto pw = doc.Scheme("pw");
  auto fields = NewPasswordFields(ctx, *reg, "oauth", pw.get(), pw->Flows->Password.get(), Text("u;p"));
  ASSERT_EQ(fields.size(), 1U);
  const ast::FieldDef* field = fields[0];
  EXPECT_EQ(field->Name, "oauth_Input");
  EXPECT_EQ(field->OriginalName, "");
  EXPECT_FALSE(field->Optional);
  EXPECT_FALSE(field->Default);
  ASSERT_EQ(field->Annotations->size(), 1U) << "no needs-casing annotation on the union field";
  EXPECT_EQ(Security(field)->FieldName, "Authorization");

  ast::TypeDef* input = field->Type;
  EXPECT_EQ(input->Name, "oauth_Input");
  EXPECT_EQ(input->Type.str(), "union");
  // The union and the class go through RegisterType and are marked as registered; the token type
  // does not, which is checked further down.
  EXPECT_TRUE(input->Registered);
  EXPECT_EQ(input->Comments->Description, "OAuth2 Resource Owner Password Flow");
  ASSERT_EQ(input->Members().size(), 2U);
  ast::TypeDef* credentials = input->Members()[0];
  ast::TypeDef* token = input->Members()[1];
  EXPECT_EQ(credentials->Name, "oauth_Credentials");
  EXPECT_EQ(credentials->OriginalName, "Credentials");
  EXPECT_TRUE(credentials->Registered && credentials->IsComponent);
  EXPECT_EQ(credentials->Comments->Description, "OAuth2 Resource Owner Password Flow credentials");
  EXPECT_EQ(token->Name, "oauth_Token");
  EXPECT_EQ(token->Type.str(), "string");
  EXPECT_EQ(token->Comments->Description, "OAuth2 Resource Owner Password Flow token");
  EXPECT_FALSE(token->Registered);

  const ast::Fields& f = credentials->FieldList();
  ASSERT_EQ(Names(f), (std::vector<std::string>{"Username", "Password", "ClientID", "ClientSecret", "TokenURL"}));
  // Both arrays run parallel to the field order asserted above. Only the client identifier and
  // secret are optional, and here the token URL has a security name, unlike in the client
  // credentials flow.
  const bool optional[] = {false, false, true, true, false};
  const char* security[] = {"username", "password", "clientID", "clientSecret", "tokenURL"};
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i]->Optional, optional[i]) << f[i]->Name;
    ASSERT_TRUE(Security(f[i])) << f[i]->Name;
    EXPECT_EQ(Security(f[i])->FieldName, security[i]);
    EXPECT_TRUE(ast::Has(*f[i]->Annotations, "needsCasing"));
  }
  EXPECT_EQ(*f[4]->Default->Value.As<std::string>(), "https://auth.test/pw");
  EXPECT_EQ(ExampleOf(f[0]), "u");
  EXPECT_EQ(ExampleOf(f[1]), "p");
  // The example "u;p" has no third part, so the optional client identifier gets no example.
  EXPECT_EQ(ExampleOf(f[2]), "<none>");
}

// The first half checks how many parts of an example are used; the second calls the function twice
// on one register with equal input.
TEST(PasswordFields, ExamplePartsAndReuseOfEqualRegistrations) {
  Doc doc(kFlows);
  auto reg = register_::New();
  support::Context ctx;
  auto pw = doc.Scheme("pw");
  // Two parts are the minimum and four are used: "u;p;c" fills three fields, a fifth part is
  // ignored, and a single part fills none.
  struct Case {
    const char* yaml;
    std::vector<std::string> want;
  } cases[] = {
      {"u;p", {"u", "p", "<none>", "<none>"}},
      {"u;p;c;s;ignored", {"u", "p", "c", "s"}},
      {"u;p;c", {"u", "p", "c", "<none>"}},
      {"single", {"<none>", "<none>", "<none>", "<none>"}},
  };
  for (const auto& c : cases) {
    // Each case gets its own register, since the classes have the same name but different examples
    // and would otherwise meet in one register.
    auto local = register_::New();
    auto fields = NewPasswordFields(ctx, *local, "oauth", pw.get(), pw->Flows->Password.get(), Text(c.yaml));
    const ast::Fields& f = fields[0]->Type->Members()[0]->FieldList();
    std::vector<std::string> got;
    // Stops after the first four fields, because the fifth is the token URL, which takes no part
    // of the example.
    for (std::size_t i = 0; i < 4; ++i) got.push_back(ExampleOf(f[i]));
    EXPECT_EQ(got, c.want) << c.yaml;
  }

  auto first = NewPasswordFields(ctx, *reg, "oauth", pw.get(), pw->Flows->Password.get(), nullptr);
  auto second = NewPasswordFields(ctx, *reg, "oauth", pw.get(), pw->Flows->Password.get(), nullptr);
  // The field itself is made anew on each call; only the types behind it are shared.
  EXPECT_NE(first[0], second[0]);
  EXPECT_EQ(first[0]->Type, second[0]->Type) << "the field points at the earlier registered union";
  // The credentials class inside the union is shared too, not only the union around it.
  EXPECT_EQ(first[0]->Type->Members()[0], second[0]->Type->Members()[0]);
}

}  // namespace
}  // namespace generator::oauth2
