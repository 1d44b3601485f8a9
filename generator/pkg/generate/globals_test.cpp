// The globals type, the match of operation parameters against it, and the HTTP metadata type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"

namespace generator::generate {
namespace {

// A document with the given `x-vantorel-globals` parameter items (indented by four blanks)
// and one GET operation "op" on /things with the given parameter items (six blanks).
std::string GlobalsDoc(const std::string& globals, const std::string& params = "") {
  // The operation is the last block of the text, so its parameters can simply be appended at the
  // end. The blanks in both arguments are part of the YAML structure and have to match the depth
  // given above.
  std::string out = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";
  // With no items the whole extension is left out, as a bare `parameters:` key would be a null
  // value and not an absent extension.
  if (!globals.empty()) out += "x-vantorel-globals:\n  parameters:\n" + globals;
  out += "paths:\n  /things:\n    get:\n      operationId: op\n      responses: {'200': {description: ok}}\n";
  if (!params.empty()) out += "      parameters:\n" + params;
  return out;
}

// A test loads a document, builds the globals type and then, where needed, the requests of "op"
// against that type. The order matters, since the requests take the globals type as input and
// write back into its annotations.
struct GlobalsTest : buildertest::BuilderTest {
  void LoadDoc(const std::string& yaml, const std::function<void(config::Configuration&)>& edit = nullptr) {
    Load(yaml, "typescript", edit);
  }
  // Collects the name overrides first, because `handleGlobals` takes them as an argument. If that
  // fails, the test is marked as failed but goes on with an empty list. The result is returned
  // unopened, so that tests can look at errors.
  support::Result<ast::TypeDef*> Globals() {
    auto overrides = g->subsystem->Extensions->HandleGlobalNameOverrideExtensions(info.Doc.get());
    EXPECT_TRUE(overrides);
    return builder->handleGlobals(ctx, *info.Doc, &Tree(), overrides ? *overrides : std::vector<extensions::NameOverride>{},
                                  &info);
  }
  ast::TypeDef* MustGlobals() {
    auto r = Globals();
    // The message after `<<` is evaluated only when the check fails, so `error()` is not called on
    // a successful result.
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : nullptr;
  }
  // Needs a document with a GET on /things, such as `GlobalsDoc` makes. `Operation` is a raw
  // pointer, so the loaded document has to stay alive while the inputs are in use.
  requestInputs Inputs(ast::TypeDef* globals) {
    auto op = info.Doc->Paths->Map->GetOrZero("/things")->GetObject()->GetOperation(oas::HTTPMethod("get"));
    requestInputs in;
    in.Location = "operations";
    in.Operation = op.get();
    in.Globals = globals;
    in.OperationID = op->GetOperationID();
    in.DocInfo = &info;
    return in;
  }
  std::vector<request> MustRequests(ast::TypeDef* globals) {
    auto stack = std::make_shared<ast::ContextStack>();
    // Puts "op" on the stack, the same id that `GlobalsDoc` gives the operation.
    ast::AppendOperation(*stack, "op");
    auto r = builder->handleRequests(ctx, stack, Inputs(globals));
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::vector<request>{};
  }
};

// A null type gives an empty list, so a missing type shows up as a failed comparison and not as a
// crash.
std::vector<std::string> FieldNames(const ast::TypeDef* t) {
  std::vector<std::string> out;
  if (t)
    for (const ast::FieldDef* f : t->FieldList()) out.push_back(f->Name);
  return out;
}

// Four ways to end without a type: no extension at all, an empty list, a list whose only parameter
// is ignored, and one with just an `Authorization` header. The last two pass the early check for
// an empty list and return null only after the parameters were handled.
TEST_F(GlobalsTest, NoGlobalsType) {
  for (const std::string& globals : {std::string(), std::string("    []\n"),
                                    std::string("    - {name: gone, in: query, x-vantorel-ignore: true, schema: {type: "
                                                "string}}\n"),
                                    std::string("    - {name: Authorization, in: header, schema: {type: string}}\n")}) {
    // The empty list serves as a marker here: this case uses a whole document of its own in flow
    // style, while the others go through `GlobalsDoc`.
    const std::string doc = globals == "    []\n"
                                ? "openapi: 3.1.0\ninfo: {title: t, version: '1'}\nx-vantorel-globals: {parameters: []}\n"
                                  "paths: {}\n"
                                : GlobalsDoc(globals);
    LoadDoc(doc);
    EXPECT_EQ(MustGlobals(), nullptr) << globals;
    // A null result must also leave the main SDK without globals.
    EXPECT_EQ(Tree().MainSDK->Globals, nullptr);
  }
}

// The document lists header, path, query, header, so the expected order can only come from the
// grouping by location. Two of the parameters are required, which shows that the optional flag is
// forced and not merely taken from the document.
TEST_F(GlobalsTest, GlobalParametersBecomeOptionalFieldsInLocationOrder) {
  LoadDoc(GlobalsDoc("    - {name: tenant, in: header, schema: {type: string}}\n"
                     "    - {name: region, in: path, required: true, schema: {type: string}}\n"
                     "    - {name: version, in: query, required: true, schema: {type: string}}\n"
                     "    - {name: version, in: header, schema: {type: string}}\n"),
          [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
  ast::TypeDef* globals = MustGlobals();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(globals->Name, "Globals");
  EXPECT_EQ(globals->Scope.str(), "globals");
  // Compares pointers: the main SDK has to hold the very type that was returned, which is also the
  // registered one.
  EXPECT_EQ(Tree().MainSDK->Globals, globals);
  EXPECT_TRUE(g->subsystem->Register->IsTypeRegistered(globals));
  // Query, then path, then header; the header `version` loses to the query one.
  EXPECT_EQ(FieldNames(globals), (std::vector<std::string>{"version", "region", "tenant"}));
  for (const ast::FieldDef* f : globals->FieldList()) {
    EXPECT_TRUE(f->Optional) << f->Name;
    EXPECT_TRUE(ast::GetParam(*f->Annotations)->IsGlobal) << f->Name;
  }
}

// Covers both places where an error can arise: the cookie parameter is read from the extension but
// refused while parameters are handled, whereas the number in place of a list already fails when
// the extension is read.
TEST_F(GlobalsTest, GlobalErrorsEndTheBuild) {
  LoadDoc(GlobalsDoc("    - {name: session, in: cookie, schema: {type: string}}\n"));
  auto r = Globals();
  ASSERT_FALSE(r);
  ASSERT_NE(support::As<errors::UnsupportedError>(r.error()), nullptr);
  EXPECT_EQ(support::As<errors::UnsupportedError>(r.error())->Message, "cookie parameters not currently supported");

  LoadDoc("openapi: 3.1.0\ninfo: {title: t, version: '1'}\nx-vantorel-globals: {parameters: 3}\npaths: {}\n");
  r = Globals();
  ASSERT_FALSE(r);
  ASSERT_NE(buildertest::Finding(r.error()), nullptr) << r.error().Message();
  // Only the start of the message is fixed, so the detail that follows it may vary.
  EXPECT_TRUE(buildertest::Finding(r.error())->Message.starts_with("failed to validate x-vantorel-globals"))
      << buildertest::Finding(r.error())->Message;
}

// The operation has `tenant` twice, in a header and in the query, while the global is a header. A
// match therefore needs both the name and the location to agree.
TEST_F(GlobalsTest, OperationParametersShareTheGlobalsTypes) {
  LoadDoc(GlobalsDoc("    - {name: tenant, in: header, schema: {type: string}}\n",
                     "      - {name: tenant, in: header, required: true, schema: {type: string}}\n"
                     "      - {name: tenant, in: query, schema: {type: string}}\n"));
  ast::TypeDef* globals = MustGlobals();
  ASSERT_NE(globals, nullptr);
  std::vector<request> r = MustRequests(globals);
  ASSERT_EQ(r.size(), 1u);
  const ast::RequestParams& params = *r[0].Request->Params;
  ASSERT_EQ(params.HeaderParams.size(), 1u);
  const ast::FieldDef* header = params.HeaderParams[0].Field;
  EXPECT_TRUE(header->Optional) << "the global makes it optional";
  // Pointer equality: the operation's field uses the type object of the global, not an equal copy.
  EXPECT_EQ(header->Type, globals->FieldList()[0]->Type);
  EXPECT_TRUE(ast::GetParam(*header->Annotations)->HasGlobal);
  ASSERT_EQ(params.QueryParams.size(), 1u);
  EXPECT_FALSE(ast::GetParam(*params.QueryParams[0].Field->Annotations)->HasGlobal)
      << "a query parameter never matches a global header";
  ASSERT_EQ(r[0].GlobalParams.size(), 1u);
  // The request refers to the global's own field, so the annotation read next is the one that
  // `handleRequests` has updated.
  EXPECT_EQ(r[0].GlobalParams[0], globals->FieldList()[0]);
  EXPECT_EQ(ast::GetParam(*globals->FieldList()[0]->Annotations)->OperationsForGlobal, (std::vector<std::string>{"op"}));

  // The same operation again lists itself once.
  (void)MustRequests(globals);
  // Each run of `handleRequests` reports the operation to the same annotation, so the list would
  // read "op", "op" if repeated ids were not left out.
  EXPECT_EQ(ast::GetParam(*globals->FieldList()[0]->Annotations)->OperationsForGlobal, (std::vector<std::string>{"op"}));
}

// Runs one document twice, with the feature supported and then unsupported. `other` has no
// matching global and shows what an ordinary parameter does next to the hidden one.
TEST_F(GlobalsTest, HiddenGlobals) {
  const std::string doc = GlobalsDoc("    - {name: tenant, in: query, x-vantorel-globals-hidden: true, schema: {type: "
                                     "string}}\n",
                                     "      - {name: tenant, in: query, required: true, schema: {type: string}}\n"
                                     "      - {name: other, in: query, schema: {type: string}}\n");
  LoadDoc(doc);
  ast::TypeDef* globals = MustGlobals();
  ASSERT_NE(globals, nullptr);
  std::vector<request> r = MustRequests(globals);
  const ast::Param& tenant = r[0].Request->Params->QueryParams[0];
  ASSERT_EQ(tenant.Field->Name, "tenant");
  EXPECT_TRUE(tenant.Hidden);
  EXPECT_FALSE(tenant.Field->Optional) << "a hidden parameter keeps its own required flag";
  // Unlike a visible global, a hidden one does not pass its type on to the operation's parameter.
  EXPECT_NE(tenant.Field->Type, globals->FieldList()[0]->Type);
  // Handling a hidden parameter also has to record the feature as used.
  EXPECT_TRUE(features->Used().contains("hiddenGlobals"));
  // Hidden parameters stay in the parameters but not among the wrapper's fields.
  EXPECT_EQ(FieldNames(r[0].Request->Field->Type), (std::vector<std::string>{"other"}));

  // The document is loaded again because the first run has already written to the fields and
  // annotations of its globals.
  LoadDoc(doc);
  // Must come before the requests are built, as support is looked up during that work. The same
  // parameter then acts like a plain global: shown, optional and with the global's type.
  features->Unsupport("hiddenGlobals");
  globals = MustGlobals();
  r = MustRequests(globals);
  const ast::Param& shown = r[0].Request->Params->QueryParams[0];
  EXPECT_FALSE(shown.Hidden);
  EXPECT_TRUE(shown.Field->Optional);
  EXPECT_EQ(shown.Field->Type, globals->FieldList()[0]->Type);
}

// The type does not depend on the document, so one without globals is enough.
TEST_F(GlobalsTest, HTTPMetadataType) {
  LoadDoc(GlobalsDoc(""));
  ast::TypeDef* t = builder->generateHTTPMetadataType(ctx);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name, "HTTPMetadata");
  EXPECT_EQ(t->Type.str(), "class");
  EXPECT_EQ(t->Scope.str(), "shared");
  EXPECT_TRUE(t->IsComponent);
  EXPECT_TRUE(t->Output);
  ASSERT_TRUE(t->ContextStack);
  // The stack must exist and be empty; the check before it keeps a null pointer from being
  // followed here.
  EXPECT_TRUE(t->ContextStack->empty());
  EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"Response", "Request"}));
  // Both fields must carry the same two annotations, so that neither raw value ends up in JSON.
  for (const ast::FieldDef* f : t->FieldList()) {
    EXPECT_FALSE(f->Optional);
    EXPECT_FALSE(f->Nullable);
    const auto* json = ast::Get(*f->Annotations, "json");
    ASSERT_NE(json, nullptr);
    EXPECT_TRUE(ast::AnnotationAs<ast::JSONAnnotation>(*json)->Ignore);
    EXPECT_EQ(ast::AnnotationAs<ast::JSONAnnotation>(*json)->FieldName, "-");
    EXPECT_TRUE(ast::Has(*f->Annotations, "needsCasing"));
  }
  EXPECT_EQ(t->FieldList()[0]->Type->Type.str(), "response");
  EXPECT_EQ(t->FieldList()[1]->Comments->Description, "Raw HTTP request; suitable for debugging");
  EXPECT_NE(builder->generateHTTPMetadataType(ctx), t) << "a new type every call";
  // Registering is left to the caller, in contrast to the globals type, which `handleGlobals`
  // registers itself.
  EXPECT_FALSE(g->subsystem->Register->IsTypeRegistered(t));
}

}  // namespace
}  // namespace generator::generate
