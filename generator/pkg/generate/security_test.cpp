// The security steps of the builder: security classes, options for alternatives, OAuth2 flows,
// hoisting onto the global security, the global security's optionality and the hoisting of
// the most used operation security; both sides of the fix `securityFeb2025`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "support/testing/testdata.h"

namespace generator::generate::security_tests {
namespace {

using buildertest::BuilderTest;
using buildertest::Finding;

const char* kHeader = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\n";

// A document with the given top-level security (none when empty), one operation per entry of
// `ops` ("id" → its security list, written as YAML flow text, or "" for none) and the schemes.
std::string Doc(const std::string& global, const std::vector<std::pair<std::string, std::string>>& ops,
                const std::string& schemes) {
  std::string out = kHeader;
  // An empty string leaves the key out altogether, while "[]" writes an explicit empty list. The
  // builder treats the two differently: absent security gives no result, an empty list gives a
  // disabled one.
  if (!global.empty()) out += "security: " + global + "\n";
  out += "paths:\n";
  // Paths are written in the order given, not sorted, so a test can tell document order from the
  // order in which the builder visits them.
  for (const auto& [id, security] : ops) {
    out += "  /" + id + ":\n    get:\n      operationId: " + id + "\n";
    // The same distinction holds per operation: "" lets the operation inherit the global security,
    // "[]" switches security off for it.
    if (!security.empty()) out += "      security: " + security + "\n";
    out += "      responses:\n        '200': {description: OK}\n";
  }
  out += "components:\n  securitySchemes:\n" + schemes;
  return out;
}

// The four leading spaces are part of the data: Doc appends this text directly under
// `securitySchemes:`, and the entries must nest below it. cc and cc2 differ in their token URL,
// which gives BuiltInFlows two separate client-credentials flows to put side by side.
const char* kSchemes =
    "    a: {type: apiKey, in: header, name: X-A}\n"
    "    b: {type: apiKey, in: query, name: b}\n"
    "    c: {type: http, scheme: bearer}\n"
    "    basic: {type: http, scheme: basic}\n"
    "    cc:\n      type: oauth2\n      flows:\n        clientCredentials:\n          tokenUrl: https://t/token\n"
    "          scopes: {read: Read things}\n"
    "    cc2:\n      type: oauth2\n      flows:\n        clientCredentials:\n          tokenUrl: https://t/token2\n"
    "          scopes: {}\n"
    "    implicit:\n      type: oauth2\n      flows:\n        implicit:\n          authorizationUrl: https://t/auth\n"
    "          scopes: {write: Write things, read: Read things}\n";

// Gives null for a null field, a field without annotations or one without a security annotation,
// so callers can test the result alone. The pointer refers into the field's own annotations and is
// valid only as long as they are.
const ast::SecurityAnnotation* SecurityOf(const ast::FieldDef* f) {
  if (!f || !f->Annotations) return nullptr;
  const auto* a = ast::Get(*f->Annotations, ast::SecurityAnnotation::kType);
  return a ? ast::AnnotationAs<ast::SecurityAnnotation>(*a) : nullptr;
}

// "name[?][ option][ composite][ secOption]" per field of the class.
std::vector<std::string> Shape(const ast::TypeDef* cls) {
  std::vector<std::string> out;
  // A null class gives an empty list, so a comparison with an expected shape fails with a readable
  // difference instead of crashing.
  if (!cls) return out;
  for (const ast::FieldDef* f : cls->FieldList()) {
    std::string line = f->Name + (f->Optional ? "?" : "");
    if (const auto* a = SecurityOf(f)) {
      if (a->Option) line += " option";
      if (a->Composite) line += " composite";
      if (a->SecurityOption) line += " secOption";
      // The scheme type comes last, followed by a slash and the subtype if there is one: an API
      // key in a header ends in "apiKey/header", an OAuth2 scheme in plain "oauth2". The order of
      // the marks is fixed, since tests compare whole strings.
      if (!a->SecType.empty()) line += " " + a->SecType + (a->SubType.empty() ? "" : "/" + a->SubType);
    }
    out.push_back(line);
  }
  return out;
}

// Adds to the shared builder fixture the switches these tests vary. A test loads a document first,
// then either runs the global step alone through Global() or the whole build through Build().
struct SecurityTest : BuilderTest {
  // With the defaults all three switches are off. Each call loads a new document, so a test may
  // call it repeatedly, but pointers taken from an earlier result should not be used afterwards.
  void LoadWith(const std::string& doc, bool feb2025 = false, bool clientCredentials = false, bool hoist = false) {
    Load(doc, "typescript", [&](config::Configuration& c) {
      c.Generation.Fixes->SecurityFeb2025 = feb2025;
      // Replaces the whole auth section, so the password flow stays off in every document loaded
      // this way, whatever the target's defaults are.
      c.Generation.Auth = config::Auth{.OAuth2ClientCredentialsEnabled = clientCredentials,
                                       .OAuth2PasswordEnabled = false,
                                       .HoistGlobalSecurity = hoist};
    });
  }
  // Runs only the global security step on the fixture's tree. The step also writes to that tree,
  // which is why tests look at Tree().MainSDK after calling it.
  support::Result<globalSecurityResult> Global() { return builder->handleGlobalSecurity(ctx, info, Tree()); }
  // Searches the main SDK and its nested SDKs depth first, since an operation may be placed in a
  // sub-SDK. The search does not stop at a match, so with duplicate IDs the last one visited is
  // returned. The pointer refers into the tree, which must outlive it.
  const ast::Operation* Op(const ast::AST& tree, const std::string& id) {
    const ast::Operation* found = nullptr;
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto visit = [&](const ast::SDK& sdk, auto& self) -> void {
      for (const auto& op : sdk.Operations)
        if (op.ID == id) found = &op;
      for (const auto& sub : sdk.SubSDKs) self(*sub, self);
    };
    visit(*tree.MainSDK, visit);
    return found;
  }
};

TEST_F(SecurityTest, GlobalSecurityShapes) {
  struct Case {
    const char* name;
    std::string global;
    std::vector<std::string> shape;
    const char* reason;
    bool optional;
  };
  const std::vector<Case> cases{
      // A lone API key is inlined: the scheme's value field takes the scheme's name.
      {"one scheme", "[{a: []}]", {"a apiKey/header"}, "not-optional", false},
      {"alternatives of one scheme each", "[{a: []}, {b: []}]", {"a? secOption apiKey/header", "b? secOption apiKey/query"},
       "not-optional", false},
      {"an alternative of two schemes", "[{a: [], b: []}, {c: []}]", {"Option1? option secOption", "Option2? option secOption"},
       "not-optional", false},
      {"an empty alternative first", "[{}, {a: []}]", {"a? apiKey/header"}, "optional-scheme", true},
      {"basic authentication", "[{basic: []}]", {"Password http/basic", "Username http/basic"}, "not-optional", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadWith(Doc(c.global, {{"op", ""}}, kSchemes));
    // With this feature present the reason would be "env-var" and the field optional, as
    // EnvVarReasonUnlessAnOperationOverrides shows. Removing it before Global() lets the shape of
    // the requirements alone decide the optionality.
    features->Unsupport("envVarSecurityUsage");
    auto got = Global();
    ASSERT_TRUE(got) << got.error().Message();
    // Both levels are checked before the dereference below: a result can exist without a field, as
    // it does for disabled security.
    ASSERT_TRUE(got->Security && got->Security->Security);
    const ast::FieldDef* field = got->Security->Security;
    EXPECT_EQ(field->Name, "Security");
    EXPECT_EQ(field->OriginalName, "security");
    // This is the optionality of the security field itself, not of its members. For [{a: []}, {b:
    // []}] both members are optional, yet the field is required; only the empty alternative {}
    // makes the field optional.
    EXPECT_EQ(field->Optional, c.optional);
    EXPECT_EQ(field->Type->Name, "Security");
    // The order of fields counts too: basic authentication yields two fields from one scheme,
    // Password before Username.
    EXPECT_EQ(Shape(field->Type), c.shape);
    EXPECT_EQ(got->Security->SecurityConfig.OptionalityReason.str(), c.reason);
    // Compares pointers: the returned field and the one on the main SDK must be the same object,
    // not equal copies.
    EXPECT_EQ(Tree().MainSDK->Security, field);
    EXPECT_TRUE(features->Used().contains("globalSecurity"));
  }
}

// Looks one level below the Option1 and Option2 fields. The alternative {a, b} gets a class with
// two composite fields, while {c} gets a class whose single field carries no composite mark.
TEST_F(SecurityTest, OptionClassesOfCompositeAlternatives) {
  LoadWith(Doc("[{a: [], b: []}, {c: []}]", {{"op", ""}}, kSchemes));
  auto got = Global();
  ASSERT_TRUE(got) << got.error().Message();
  const ast::Fields& options = got->Security->Security->Type->FieldList();
  // An assertion rather than an expectation, because the lines below index both entries.
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0]->Type->Name, "SecurityOption1");
  EXPECT_EQ(Shape(options[0]->Type), (std::vector<std::string>{"a composite apiKey/header", "b composite apiKey/query"}));
  EXPECT_EQ(options[1]->Type->Name, "SecurityOption2");
  // The lone bearer scheme of the second option is inlined into its option class.
  EXPECT_EQ(Shape(options[1]->Type), (std::vector<std::string>{"c http/bearer"}));
  // One requirement is kept per alternative, so {a, b} counts once although it names two schemes.
  EXPECT_EQ(got->Security->Requirements.size(), 2u);
}

TEST_F(SecurityTest, EnvVarReasonUnlessAnOperationOverrides) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> ops;
    const char* reason;
  };
  // Inheriting the global security or repeating it exactly is no override, so the first case keeps
  // "env-var". An empty list and a different scheme both count as one.
  const std::vector<Case> cases{
      {"no override", {{"op", ""}, {"same", "[{a: []}]"}}, "env-var"},
      {"an operation switching security off", {{"op", "[]"}}, "operation-override"},
      {"an operation naming another scheme", {{"op", "[{c: []}]"}}, "operation-override"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment variable feature is left in place here, unlike in GlobalSecurityShapes.
    LoadWith(Doc("[{a: []}]", c.ops, kSchemes));
    auto got = Global();
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Security->SecurityConfig.OptionalityReason.str(), c.reason);
    // Optional in every case: an override changes the recorded reason, not the result.
    EXPECT_EQ(got->Security->Security->Optional, true);
  }
}

TEST_F(SecurityTest, OperationSecurityClassesAndHoisting) {
  // getPets names a scheme the global security has: hoisted. other names another: its own class.
  LoadWith(Doc("[{a: []}, {b: []}]", {{"getPets", "[{b: []}]"}, {"other", "[{c: []}]"}}, kSchemes));
  auto tree = Build();
  ASSERT_TRUE(tree) << tree.error().Message();
  const ast::Operation* hoisted = Op(**tree, "getPets");
  ASSERT_TRUE(hoisted);
  // A hoisted operation has no security field of its own. It refers to the global field and
  // records in HoistedSecurityConfig which part of it applies.
  EXPECT_FALSE(hoisted->Security);
  ASSERT_TRUE(hoisted->HoistedSecurityConfig);
  // The global security offers a or b, but the operation names only b, so only that field is
  // listed.
  ASSERT_EQ(hoisted->HoistedSecurityConfig->Fields.size(), 1u);
  EXPECT_EQ(hoisted->HoistedSecurityConfig->Fields[0].Name, "b");
  // The same object as on the main SDK, so the operation sees any later change to the global
  // field.
  EXPECT_EQ(hoisted->GlobalSecurity, (*tree)->MainSDK->Security);

  const ast::Operation* own = Op(**tree, "other");
  ASSERT_TRUE(own && own->Security);
  // The class name is the operation's ID followed by "_Security".
  EXPECT_EQ(own->Security->Type->Name, "other_Security");
  EXPECT_EQ(Shape(own->Security->Type), (std::vector<std::string>{"c http/bearer"}));
  ASSERT_TRUE(own->Security->Annotations);
  EXPECT_TRUE(ast::Get(*own->Security->Annotations, ast::OperationSecurityAnnotation::kType));
  EXPECT_TRUE(features->Used().contains("methodSecurity"));
}

// The stack runs from the outermost frame to the innermost. The top frame is not an operation, so
// the search must pass over it, stop at getPets and leave "outer" alone.
TEST_F(SecurityTest, TheNearestOperationFrameNamesTheClassAndIsMarkedUsed) {
  auto stack = std::make_shared<ast::ContextStack>();
  stack->push_back(ast::ContextFrame{.Type = ast::contexttypes::Operation, .Identifier = "outer", .IdentifierForNaming = std::nullopt});
  stack->push_back(ast::ContextFrame{.Type = ast::contexttypes::Operation, .Identifier = "getPets", .IdentifierForNaming = std::nullopt});
  stack->push_back(ast::ContextFrame{.Type = ast::ContextType(std::string("requestResponse")), .Identifier = "request", .IdentifierForNaming = std::nullopt});
  LoadWith(Doc("[{c: []}]", {{"op", ""}}, kSchemes));
  Tree();
  // Calls the step directly with the document's global requirements, so the class name can come
  // only from the stack and not from an operation.
  auto got = builder->handleSecurity(ctx, info, stack, info.Doc->Components->SecuritySchemes.get(), nullptr,
                                     info.Doc->Security, "not-optional", nullptr, "operations", false);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_TRUE(*got && (*got)->Security);
  EXPECT_EQ((*got)->Security->Type->Name, "getPets_Security");
  // The mark is set on the shared stack itself, so the caller sees it. Index 1 is getPets, index 0
  // is "outer", which must stay unmarked.
  EXPECT_TRUE((*stack)[1].Used);
  EXPECT_FALSE((*stack)[0].Used);
  // Without an operation frame the class is plain "Security".
  auto plain = builder->handleSecurity(ctx, info, std::make_shared<ast::ContextStack>(),
                                       info.Doc->Components->SecuritySchemes.get(), nullptr, info.Doc->Security,
                                       "not-optional", nullptr, "operations", false);
  ASSERT_TRUE(plain) << plain.error().Message();
  EXPECT_EQ((*plain)->Security->Type->Name, "Security");
}

TEST_F(SecurityTest, MissingSchemes) {
  // A key that exists only in another case: the not-found warning, then the case error.
  LoadWith(Doc("[{A: []}]", {{"op", ""}}, kSchemes));
  // The scheme map has "a" but not "A". A near match that differs only in case stops the step with
  // an error, whereas an entirely unknown name, tested further down, is replaced by a default.
  auto got = Global();
  ASSERT_FALSE(got);
  const auto* finding = Finding(got.error());
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->Message, "security scheme \"A\" not found, did you mean \"a\" (case sensitive)?");
  EXPECT_EQ(finding->Severity, errors::SeverityError);
  EXPECT_TRUE(finding->Node);
  // The warning is logged before the error is returned, so it is there even though the step
  // failed. Column 13 is the key: "security: " takes ten characters, then come "[" and "{".
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"validation warn: [line 3:13] security scheme 'A' not found"}));

  // No scheme at all: both warnings, and an API key sent in the Authorization header.
  LoadWith(Doc("[{nothing: []}]", {{"op", ""}}, kSchemes));
  got = Global();
  ASSERT_TRUE(got) << got.error().Message();
  // Optional: the global reason is "env-var" (the target reads credentials from the environment).
  EXPECT_EQ(Shape(got->Security->Security->Type), (std::vector<std::string>{"nothing? apiKey/header"}));
  const ast::FieldDef* key = got->Security->Security->Type->FieldList().front();
  ASSERT_TRUE(key->Type);
  const std::vector<std::string> warnings = Warnings();
  // Exactly two, although the first document already logged one: loading the second document
  // starts with an empty warning list.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("security scheme 'nothing' not found"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[1], "validation error: [line 3:13] security scheme not found: nothing not found");
  // Warnings() gives only formatted text, so the error objects are fetched to check their parts.
  // Both lists have the same order, and index 1 is the same finding in each.
  const std::vector<support::Error> logged = g->warningLogger->GetWarnings();
  const auto* defaulted = Finding(logged[1]);
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->Severity, errors::SeverityError);
  EXPECT_EQ(defaulted->Message, "security scheme not found");
  // The scheme's name is kept in the cause, not in the message. The formatted text joins them with
  // a colon: "security scheme not found: nothing not found".
  EXPECT_EQ(defaulted->Cause.Message(), "nothing not found");
}

TEST_F(SecurityTest, BuiltInFlows) {
  // Two alternatives each with an enabled client-credentials flow.
  for (bool feb2025 : {false, true}) {
    SCOPED_TRACE(feb2025 ? "securityFeb2025" : "builder");
    // The last argument enables client credentials. Without it neither flow would be built in, and
    // two alternatives would be no conflict.
    LoadWith(Doc("", {{"op", "[{cc: []}, {cc2: []}]"}}, kSchemes), feb2025, true);
    auto tree = Build();
    ASSERT_FALSE(tree);
    const auto* finding = Finding(tree.error());
    ASSERT_TRUE(finding) << tree.error().Message();
    // The two sides word the finding differently.
    EXPECT_EQ(finding->Message,
              feb2025 ? "concurrent use of multiple OAuth2 built-in security flows is not currently supported."
                      : "concurrent use of multiple OAuth2 built-in security flows is not currently supported. Please "
                        "contact us for further assistance.");
  }
  // An operation whose only scheme is an enabled client-credentials flow, not hoisted: the
  // builder gives no security field, only the flow; the security model gives a field for it.
  for (bool feb2025 : {false, true}) {
    SCOPED_TRACE(feb2025 ? "securityFeb2025" : "builder");
    LoadWith(Doc("", {{"op", "[{cc: [read]}]"}}, kSchemes), feb2025, true);
    auto tree = Build();
    ASSERT_TRUE(tree) << tree.error().Message();
    const ast::Operation* op = Op(**tree, "op");
    ASSERT_TRUE(op);
    // The one difference between the two sides here: the field exists exactly when the flag is on.
    // The flow configuration checked below is the same for both.
    EXPECT_EQ(op->Security != nullptr, feb2025);
    ASSERT_EQ(op->OAuth2Config.size(), 1u);
    // The configuration is keyed by scheme name; at() throws if the single entry has another key.
    const ast::OAuth2FlowConfig& flow = op->OAuth2Config.at("cc");
    EXPECT_EQ(flow.Flow.str(), "client_credentials");
    EXPECT_TRUE(flow.Enabled);
    // The scopes come from the operation's requirement, [{cc: [read]}].
    EXPECT_EQ(flow.RequiredScopes, std::vector<std::string>{"read"});
  }
  // Without the switch the flow is not built in: a field for the token.
  LoadWith(Doc("", {{"op", "[{cc: []}]"}}, kSchemes), false, false);
  auto tree = Build();
  ASSERT_TRUE(tree) << tree.error().Message();
  const ast::Operation* op = Op(**tree, "op");
  ASSERT_TRUE(op && op->Security);
  // An OAuth2 field has no subtype, so nothing follows the type.
  EXPECT_EQ(Shape(op->Security->Type), (std::vector<std::string>{"cc oauth2"}));
  // The flow is still recorded when it is switched off, only with Enabled false, so the presence
  // of an entry does not mean that the flow is in use.
  EXPECT_FALSE(op->OAuth2Config.at("cc").Enabled);
}

TEST_F(SecurityTest, DisabledAndAbsentGlobalSecurityAndHoisting) {
  // No security anywhere: nothing on the main SDK.
  LoadWith(Doc("", {{"op", ""}}, kSchemes));
  auto got = Global();
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_FALSE(got->Security);
  EXPECT_FALSE(Tree().MainSDK->Security);
  // Absent security is not the same as disabled security: here the flag stays false and the result
  // is empty, while `security: []` below gives a result with the flag set.
  EXPECT_FALSE(Tree().MainSDK->SecurityConfig.Disabled);

  // `security: []`: disabled, no field.
  LoadWith(Doc("[]", {{"op", "[{a: []}]"}}, kSchemes));
  got = Global();
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_TRUE(got->Security);
  EXPECT_TRUE(got->Security->SecurityConfig.Disabled);
  EXPECT_FALSE(got->Security->Security);
  EXPECT_TRUE(got->Security->SecurityConfig.OAuth2Config.empty());

  // The same with hoisting: the most used operation requirement becomes the global security.
  LoadWith(Doc("[{}]", {{"one", "[{a: []}]"}, {"two", "[{b: [], a: []}]"}, {"three", "[{a: [], b: []}]"}}, kSchemes),
           false, false, true);
  got = Global();
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_TRUE(got->Security && got->Security->Security);
  // {b, a} and {a, b} count together under a-b (two uses against one).
  EXPECT_EQ(got->Security->Requirements,
            (std::vector<ast::SecurityRequirement>{{ast::SecurityScheme("a"), ast::SecurityScheme("b")}}));
  EXPECT_NE(Log().find("No global security found, hoisting most used operation security to global level"),
            std::string::npos);
}

TEST_F(SecurityTest, HoistingCandidateTiesGoToTheFirstMet) {
  // Paths sorted: /a before /b; each requirement used once.
  LoadWith(Doc("", {{"b", "[{c: []}]"}, {"a", "[{b: []}]"}}, kSchemes));
  auto candidate = builder->getMostUsedOperationSecurity(ctx, info);
  ASSERT_TRUE(candidate) << candidate.error().Message();
  // Success and a candidate are separate things: the result may hold a null pointer, so both are
  // checked before the dereference.
  ASSERT_TRUE(*candidate);
  EXPECT_TRUE((*candidate)->Map->Has("b"));
}

TEST_F(SecurityTest, GlobalSecurityFlatteningIsRecordedOnlyWhenSwitchedOn) {
  for (const auto& [value, used] : std::vector<std::pair<std::string, bool>>{{"true", true}, {"false", false}, {"yes", false}}) {
    SCOPED_TRACE(value);
    configuration::Section overlay;
    // The first two values are real booleans, the third is the string "yes". Only the boolean true
    // may switch the feature on; a string in its place counts as off.
    overlay["flattenGlobalSecurity"] = value == "true"    ? configuration::AnyValue(true)
                                       : value == "false" ? configuration::AnyValue(false)
                                                          : configuration::AnyValue(std::string(value));
    // Calls Load directly because LoadWith has no parameter for the overlay.
    Load(Doc("[{a: []}]", {{"op", ""}}, kSchemes), "typescript", nullptr, overlay);
    auto got = Global();
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(features->Used().contains("globalSecurityFlattening"), used);
  }
}

// ---- the shared examples ---------------------------------------------------------------------

std::string ReadText(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are, with no newline conversion. A file that cannot be
  // opened gives an empty string, not an error.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(SecurityTest, SecurityMultipleExampleOnBothSides) {
  const auto root = support::testing::SharedSuite("oas-examples");
  // The examples lie outside this test's own data, so their absence skips the test instead of
  // failing it.
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = ReadText(root / "3.0/yaml/security-multiple.yaml");
  struct Expect {
    const char* op;
    std::vector<std::string> builder;  // the class's shape with the fix off
    std::vector<std::string> feb2025;  // and on
  };
  const std::vector<Expect> expected{
      // apiKey_header AND basic AND oauth2: one alternative of three schemes, inlined.
      {"post_/anything/and", {"apiKey_header composite apiKey/header", "basic composite http/basic", "oauth2 composite oauth2"},
       {"apiKey_header composite apiKey/header", "basic composite http/basic", "oauth2 composite oauth2"}},
      // oauth2 OR apiKey_header: both optional, marked as options.
      {"post_/anything/or", {"apiKey_header? secOption apiKey/header", "oauth2? secOption oauth2"},
       {"apiKey_header? secOption apiKey/header", "oauth2? secOption oauth2"}},
      {"post_/anything/and-or", {"Option1? option secOption", "Option2? option secOption"},
       {"Option1? option secOption", "Option2? option secOption"}},
  };
  // Builds the same document once per side. The two expected columns are equal at present, so both
  // sides must give the same classes; they are kept apart so that one side can change without the
  // other.
  for (bool feb2025 : {false, true}) {
    SCOPED_TRACE(feb2025 ? "securityFeb2025" : "builder");
    // Client credentials and hoisting stay off by default, so the operations keep their own
    // security classes.
    LoadWith(text, feb2025);
    auto tree = Build();
    ASSERT_TRUE(tree) << tree.error().Message();
    for (const Expect& e : expected) {
      SCOPED_TRACE(e.op);
      const ast::Operation* op = Op(**tree, e.op);
      ASSERT_TRUE(op);
      ASSERT_TRUE(op->Security);
      EXPECT_EQ(Shape(op->Security->Type), feb2025 ? e.feb2025 : e.builder);
    }
  }
}

// The defaulting finding has severity "error" and is logged, not returned: a run's warning
// logger hands it to the run's result (as generateRun wires it), which then reports the
// document as failing validation.
TEST_F(SecurityTest, TheDefaultedSchemeFindingReachesTheRunsResult) {
  LoadWith(Doc("[{nothing: []}]", {{"op", ""}}, kSchemes));
  auto result = std::make_shared<ValidationResult>();
  // The logger is replaced after loading and before Build(), so the findings of the build go to
  // the callback. The callback holds its own reference to the result, which therefore lives at
  // least as long as the logger.
  g->warningLogger = std::make_shared<logging::WarningLogger>(
      false,
      [result](const support::Error& err) {
        // Passes on validation errors only; other warnings do not reach the result.
        if (support::As<errors::ValidationError>(err)) result->Insert(err);
      },
      false);
  // The context carries its own reference to a logger, so it must be rebuilt; otherwise code that
  // takes the logger from the context would still use the old one.
  ctx = logging::WithWarningLogger(logging::WithLogger(support::Context(), g->log), g->warningLogger);
  auto tree = Build();
  // The build itself succeeds, since the unknown scheme was given a default. The failure shows
  // only in the result checked below.
  ASSERT_TRUE(tree) << tree.error().Message();
  bool found = false;
  for (const support::Error& e : result->GetValidationErrors()) {
    const auto* v = Finding(e);
    // Both message and severity are compared, because the plain "not found" warning for the same
    // scheme may be in the list as well.
    if (v && v->Message == "security scheme not found" && v->Severity == errors::SeverityError) found = true;
  }
  EXPECT_TRUE(found);
  // One finding of severity error is enough to make the result fatal, even though nothing was
  // returned as an error.
  EXPECT_TRUE(result->HasFatalErrors());
}

}  // namespace
}  // namespace generator::generate::security_tests
