// The parameters of an operation and their fields: merging, the location rules, the fields'
// naming context, optionality, renames, examples, content parameters and the global matches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"

namespace generator::generate {
namespace {

// "openapi: 3.1.0 ... paths:" followed by the given lines, then the optional trailer.
std::string ParamsDoc(const std::string& paths, const std::string& trailer = "") {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n" + paths + trailer;
}

// One GET operation "op" on /things/{id} with the given operation parameters (YAML list
// items, indented by six blanks).
std::string OneOperation(const std::string& params, const std::string& pathItemParams = "") {
  // Without path item parameters the lines are: path 4, `get` 5, `operationId` 6, `responses` 7,
  // `parameters` 8, first parameter 9. Path item parameters go ahead of `get` and push the
  // operation's down.
  std::string out = "  /things/{id}:\n";
  if (!pathItemParams.empty()) out += "    parameters:\n" + pathItemParams;
  out += "    get:\n      operationId: op\n      responses: {'200': {description: ok}}\n";
  if (!params.empty()) out += "      parameters:\n" + params;
  return out;
}

// LoadDoc has to run before Params, which reads the loaded document through `info`. A test may
// call LoadDoc again to go on with another document or configuration.
struct ParametersTest : buildertest::BuilderTest {
  void LoadDoc(const std::string& yaml, const std::function<void(config::Configuration&)>& edit = nullptr) {
    Load(yaml, "typescript", edit);
  }
  // The parameters of `method path` through `handleParameters`.
  support::Result<handleParametersResult> Params(const std::string& path = "/things/{id}",
                                                 const std::string& method = "get", ast::TypeDef* globals = nullptr) {
    // `path` and `method` must exist in the loaded document, because both lookups are dereferenced
    // unchecked.
    auto item = info.Doc->Paths->Map->GetOrZero(path)->GetObject();
    auto op = item->GetOperation(oas::HTTPMethod(method));
    handleParametersParams p;
    // Each call starts a new stack with just the operation's frame. Types declared in place build
    // their naming context on it, which NamingContextOfParameterTypes reads back as
    // `operation:op`.
    p.ContextStack = std::make_shared<ast::ContextStack>();
    ast::AppendOperation(*p.ContextStack, op->GetOperationID());
    p.PathItemParameters = item->Parameters;
    p.OperationParameters = op->Parameters;
    // An error here marks the test as failed but does not stop it; the call then runs without
    // overrides. A bad pattern therefore has to pass this step and fail later, inside
    // handleParameters.
    auto overrides = g->subsystem->Extensions->HandleGlobalNameOverrideExtensions(info.Doc.get());
    EXPECT_TRUE(overrides) << overrides.error().Message();
    if (overrides) p.GlobalNameOverrides = *overrides;
    p.Scope = ast::scopes::Operations;
    p.Globals = globals;
    p.OperationID = op->GetOperationID();
    p.DocInfo = &info;
    return builder->handleParameters(ctx, p);
  }
  // For tests that expect success. An error is reported here, and the empty result handed back
  // lets a caller's ASSERT_TRUE(r.Params) end the test before anything is dereferenced.
  handleParametersResult MustParams(const std::string& path = "/things/{id}", const std::string& method = "get") {
    auto r = Params(path, method);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : handleParametersResult{};
  }
};

// "name@index" per parameter of a list.
std::vector<std::string> Names(const std::vector<ast::Param>& list) {
  std::vector<std::string> out;
  for (const ast::Param& p : list) {
    // A field without an index prints as `id@-`, so a lost index cannot pass for index 0.
    out.push_back(p.Field->Name + "@" + (p.Field->ParameterIndex ? std::to_string(*p.Field->ParameterIndex) : "-"));
  }
  return out;
}

// The reference points into the parameter's own annotations, so the parameter must outlive it. If
// there is no param annotation, the check fails and the static default stands in, which lets the
// caller's later checks still run.
const ast::ParamAnnotation& Annotation(const ast::Param& p) {
  static const ast::ParamAnnotation none;
  const ast::ParamAnnotation* a = p.Field->Annotations ? ast::GetParam(*p.Field->Annotations) : nullptr;
  EXPECT_NE(a, nullptr) << p.Field->Name;
  return a ? *a : none;
}

// Two declarations are the same parameter when name and location both agree. The merged list is
// path `id`, query `id`, query `a`, header `c`: what is left of the path item's, then the
// operation's. One index runs over the whole list, 0 to 3, instead of starting again for each
// location.
TEST_F(ParametersTest, MergesPathItemAndOperationParameters) {
  LoadDoc(ParamsDoc(OneOperation(
      "      - {name: a, in: query, description: from the operation, schema: {type: string}}\n"
      "      - {name: c, in: header, schema: {type: string}}\n"
      "      - {name: c, in: header, description: second, schema: {type: integer}}\n",
      "      - {name: id, in: path, required: true, schema: {type: string}}\n"
      "      - {name: a, in: query, description: from the path item, schema: {type: string}}\n"
      "      - {name: id, in: query, schema: {type: string}}\n")));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  // The operation's `a` replaces the path item's and takes the operation's position; a path
  // `id` and a query `id` are both kept; the repeated header keeps its first declaration.
  EXPECT_EQ(Names(r.Params->PathParams), (std::vector<std::string>{"id@0"}));
  EXPECT_EQ(Names(r.Params->QueryParams), (std::vector<std::string>{"id@1", "a@2"}));
  EXPECT_EQ(Names(r.Params->HeaderParams), (std::vector<std::string>{"c@3"}));
  EXPECT_EQ(r.Params->QueryParams[1].Field->Comments->Description, "from the operation");
  // The two `c` headers differ in type, so string shows that the first was kept; integer would be
  // the second.
  EXPECT_EQ(r.Params->HeaderParams[0].Field->Type->Type.str(), "string");
  EXPECT_FALSE(r.UsesUserAgentHeader);
}

// Dropped parameters still use up their numbers: `gone` 0, `raw` 1, `Accept` 2, `CONTENT-TYPE` 3,
// `authorization` 4. That leaves 5 for `User-Agent` and 6 for `kept`. Header names are matched
// without regard to case, as the spellings here show.
TEST_F(ParametersTest, DroppedParametersKeepTheirPositions) {
  LoadDoc(ParamsDoc(OneOperation(
      "      - {name: gone, in: query, x-vantorel-ignore: true, schema: {type: string}}\n"
      "      - {name: raw, in: querystring, content: {application/json: {schema: {type: object}}}}\n"
      "      - {name: Accept, in: header, schema: {type: string}}\n"
      "      - {name: CONTENT-TYPE, in: header, schema: {type: string}}\n"
      "      - {name: authorization, in: header, schema: {type: string}}\n"
      "      - {name: User-Agent, in: header, schema: {type: string}}\n"
      "      - {name: kept, in: query, schema: {type: string}}\n")));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  EXPECT_EQ(Names(r.Params->QueryParams), (std::vector<std::string>{"kept@6"}));
  EXPECT_EQ(Names(r.Params->HeaderParams), (std::vector<std::string>{"User-Agent@5"}));
  EXPECT_TRUE(r.UsesUserAgentHeader);
  EXPECT_TRUE(features->Used().contains("ignores"));
}

TEST_F(ParametersTest, NoRequestParamsWhenNothingRemains) {
  // Three ways to end up empty: the parameter is ignored, it is a header that gets dropped, or
  // none is declared. Each must give no Params at all, not a Params with three empty lists.
  for (const std::string& params : std::vector<std::string>{"      - {name: gone, in: query, x-vantorel-ignore: true, schema: {type: string}}\n",
                                   "      - {name: Accept, in: header, schema: {type: string}}\n", ""}) {
    LoadDoc(ParamsDoc(OneOperation(params)));
    handleParametersResult r = MustParams();
    EXPECT_FALSE(r.Params) << params;
    EXPECT_TRUE(r.GlobalFields.empty());
  }
}

// Each case is refused with an exact message and line. The line is that of the offending node:
// `style: label` is the fourth line of its parameter, so 9 + 3 = 12. A schema written as a block
// is located at its first key, below `schema:`, which gives 13; one in braces stays on the
// `schema:` line, 12.
TEST_F(ParametersTest, UnsupportedLocationsAndStyles) {
  struct Case {
    std::string param;
    std::string message;
    int line;  // of the finding; 0: none
  };
  // The operation's parameters start on line 9 of the document.
  const std::vector<Case> cases = {
      {"      - name: id\n        in: path\n        required: true\n        style: label\n        schema: {type: string}\n",
       "path parameters with style label not currently supported", 12},
      {"      - name: id\n        in: path\n        required: true\n        schema:\n          type: array\n"
       "          items: {type: object, properties: {a: {type: string}}}\n",
       "path parameters of array or object type must be of simple array, map, or object", 13},
      {"      - name: id\n        in: path\n        required: true\n        schema:\n          anyOf: [{type: integer}, {type: string}]\n",
       "path parameter \"id\" is a union of types (oneOf/anyOf), which a path parameter cannot be: give it one type, a "
       "primitive or an array, map or object of primitives",
       13},
      {"      - name: id\n        in: path\n        required: true\n        schema: {type: string, format: binary}\n",
       "path parameters with type bytes not currently supported", 12},
      {"      - name: q\n        in: query\n        style: spaceDelimited\n        schema: {type: string}\n",
       "query parameters with style spaceDelimited not currently supported", 11},
      {"      - name: q\n        in: query\n        style: deepObject\n        schema:\n          type: string\n",
       "query parameters with type string not supported for style deepObject", 13},
      {"      - name: q\n        in: query\n        style: pipeDelimited\n        schema:\n          type: object\n"
       "          properties: {a: {type: object}}\n",
       "query parameters with type class not supported for style pipeDelimited", 13},
      {"      - name: h\n        in: header\n        content:\n          application/json: {schema: {type: string}}\n",
       "header parameters with content not currently supported", 11},
      {"      - {name: ok, in: query, schema: {type: string}}\n      - name: session\n        in: cookie\n"
       "        schema: {type: string}\n",
       "cookie parameters not currently supported", 10},
  };
  for (const Case& c : cases) {
    LoadDoc(ParamsDoc(OneOperation(c.param)));
    // The `format: binary` case expects its type to be reported as bytes while upload streams are
    // unsupported. The other cases run under the same setting.
    features->Unsupport("uploadStreams");
    auto r = Params();
    ASSERT_FALSE(r) << c.message;
    const auto* u = support::As<errors::UnsupportedError>(r.error());
    ASSERT_NE(u, nullptr) << r.error().Message();
    EXPECT_EQ(u->Message, c.message);
    // A 0 in the table means no line, which GetLineNumber reports as -1.
    EXPECT_EQ(u->GetLineNumber(), c.line ? c.line : -1) << c.message;
  }
}

// Defaults at work here: simple does not explode, a query parameter without a style is form and
// explodes, and deepObject explodes unasked. `ids` sets `explode: false` itself.
// RequiredForOperation follows `required`.
TEST_F(ParametersTest, AcceptedStylesAndTheirAnnotations) {
  LoadDoc(ParamsDoc(OneOperation(
      "      - {name: id, in: path, required: true, style: simple, schema: {type: array, items: {type: string}}}\n"
      "      - {name: filter, in: query, style: deepObject, schema: {type: object, properties: {a: {type: string}}}}\n"
      "      - {name: ids, in: query, style: pipeDelimited, explode: false, schema: {type: array, items: {type: integer}}}\n"
      "      - {name: plain, in: query, allowReserved: true, schema: {type: string}}\n"
      "      - {name: X-Mode, in: header, style: form, required: true, schema: {type: string}}\n")));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  ASSERT_EQ(r.Params->PathParams.size(), 1u);
  ASSERT_EQ(r.Params->QueryParams.size(), 3u);
  ASSERT_EQ(r.Params->HeaderParams.size(), 1u);
  const ast::ParamAnnotation& id = Annotation(r.Params->PathParams[0]);
  EXPECT_EQ(id.ParamType, "pathParam");
  EXPECT_EQ(id.Style, "simple");
  EXPECT_FALSE(id.Explode);
  EXPECT_TRUE(id.RequiredForOperation);
  const ast::ParamAnnotation& filter = Annotation(r.Params->QueryParams[0]);
  EXPECT_EQ(filter.Style, "deepObject");
  EXPECT_TRUE(filter.Explode) << "deepObject explodes by default";
  EXPECT_FALSE(filter.RequiredForOperation);
  const ast::ParamAnnotation& ids = Annotation(r.Params->QueryParams[1]);
  EXPECT_EQ(ids.Style, "pipeDelimited");
  EXPECT_FALSE(ids.Explode);
  const ast::ParamAnnotation& plain = Annotation(r.Params->QueryParams[2]);
  EXPECT_EQ(plain.Style, "form");
  EXPECT_TRUE(plain.Explode);
  EXPECT_TRUE(plain.AllowReserved);
  // `X-Mode` asks for style form, which is neither refused nor kept. ParamType is `header` here,
  // but `pathParam` and `queryParam` for the other locations.
  const ast::ParamAnnotation& mode = Annotation(r.Params->HeaderParams[0]);
  EXPECT_EQ(mode.ParamType, "header");
  EXPECT_EQ(mode.Style, "simple") << "a header's style is not examined";
  EXPECT_EQ(mode.Name, "X-Mode");
}

// The same document is loaded twice. While the target supports `allowReserved`, the extension
// turns AllowReserved on; once the feature is removed, the same parameter is an error and is not
// quietly encoded in the usual way.
TEST_F(ParametersTest, ReservedCharactersFollowTheTarget) {
  const std::string doc = ParamsDoc(OneOperation(
      "      - {name: id, in: path, required: true, x-vantorel-param-encoding-override: allowReserved, schema: {type: "
      "string}}\n"));
  LoadDoc(doc);
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  EXPECT_TRUE(Annotation(r.Params->PathParams[0]).AllowReserved) << "the override counts without `allowReserved`";

  LoadDoc(doc);
  features->Unsupport("allowReserved");
  auto failed = Params();
  ASSERT_FALSE(failed);
  EXPECT_NE(support::As<errors::UnsupportedError>(failed.error()), nullptr);
  EXPECT_EQ(support::As<errors::UnsupportedError>(failed.error())->Message,
            "path parameters with `x-vantorel-path-encoding-override: allowReserved` not currently supported for this "
            "language");

  LoadDoc(ParamsDoc(OneOperation("      - {name: q, in: query, allowReserved: true, schema: {type: string}}\n")));
  features->Unsupport("allowReserved");
  failed = Params();
  ASSERT_FALSE(failed);
  EXPECT_EQ(support::As<errors::UnsupportedError>(failed.error())->Message,
            "query parameters with allowReserved not currently supported for this language");
}

// For `id`, a path parameter with a schema, `required: false` is disregarded. `c` is also a path
// parameter but declares `content`, and with `required` missing it comes out optional. Query and
// header parameters are optional unless `required: true`.
TEST_F(ParametersTest, OptionalityByLocation) {
  LoadDoc(ParamsDoc(OneOperation(
      "      - {name: id, in: path, required: false, schema: {type: string}}\n"
      "      - {name: q, in: query, schema: {type: string}}\n"
      "      - {name: r, in: query, required: true, schema: {type: string}}\n"
      "      - {name: h, in: header, schema: {type: string}}\n"
      "      - {name: c, in: path, content: {application/json: {schema: {type: string}}}}\n")));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  ASSERT_EQ(r.Params->PathParams.size(), 2u);
  EXPECT_FALSE(r.Params->PathParams[0].Field->Optional) << "a path parameter from its schema is always required";
  EXPECT_TRUE(r.Params->PathParams[1].Field->Optional) << "a content path parameter follows `required`";
  EXPECT_TRUE(r.Params->QueryParams[0].Field->Optional);
  EXPECT_FALSE(r.Params->QueryParams[1].Field->Optional);
  EXPECT_TRUE(r.Params->HeaderParams[0].Field->Optional);
}

// A parameter reached through `$ref` takes its naming context from the component, so its type does
// not depend on the operation that uses it, and it gets the Shared scope. One written in place is
// named from the operation and gets the Operations scope.
TEST_F(ParametersTest, NamingContextOfParameterTypes) {
  LoadDoc(ParamsDoc(OneOperation("      - $ref: '#/components/parameters/PageSize'\n"
                                 "      - {name: limit, in: query, style: deepObject, schema: {type: object, "
                                 "properties: {a: {type: string}}}}\n"),
                    "components:\n  parameters:\n    PageSize:\n      name: page\n      in: query\n"
                    "      style: deepObject\n      schema: {type: object, properties: {size: {type: integer}}}\n"));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  ASSERT_EQ(r.Params->QueryParams.size(), 2u);
  const ast::TypeDef* shared = r.Params->QueryParams[0].Field->Type;
  ASSERT_TRUE(shared && shared->ContextStack);
  const std::string sharedStack = ast::String(*shared->ContextStack);
  EXPECT_TRUE(sharedStack.starts_with("refType:Parameters refName:PageSize")) << sharedStack;
  // Params pushed an operation frame before the call, so this shows that the frame was set aside
  // for the component.
  EXPECT_EQ(sharedStack.find("operation:"), std::string::npos) << sharedStack;
  EXPECT_EQ(shared->Scope, ast::scopes::Shared);

  const ast::TypeDef* inline_ = r.Params->QueryParams[1].Field->Type;
  ASSERT_TRUE(inline_ && inline_->ContextStack);
  const std::string inlineStack = ast::String(*inline_->ContextStack);
  // The property frame names the type (the namer takes it off the type's stack).
  EXPECT_TRUE(inlineStack.starts_with("operation:op parameter:queryParam")) << inlineStack;
  // The first letter is left out so that the check holds for both `limit` and `Limit`.
  EXPECT_NE(inline_->Name.find("imit"), std::string::npos) << inline_->Name;
  EXPECT_EQ(inline_->Scope, ast::scopes::Operations);
}

// Both patterns match `ratelimit`: `limit` is found inside it, and the dot in `lim.t` stands for
// the `i`. `limited` matches both as well but keeps `own`, while `other` matches neither.
TEST_F(ParametersTest, NameOverrides) {
  LoadDoc(ParamsDoc(OneOperation("      - {name: ratelimit, in: query, schema: {type: string}}\n"
                                 "      - {name: limited, in: query, x-vantorel-name-override: own, schema: {type: "
                                 "string}}\n"
                                 "      - {name: other, in: query, schema: {type: string}}\n"),
                    "x-vantorel-name-override:\n"
                    "  - {parameterName: limit, parameterNameOverride: first}\n"
                    "  - {parameterName: 'lim.t', parameterNameOverride: second}\n"));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  ASSERT_EQ(r.Params->QueryParams.size(), 3u);
  // Unanchored search; the last matching entry wins; a parameter's own override beats them.
  EXPECT_EQ(r.Params->QueryParams[0].Field->Name, "second");
  EXPECT_EQ(r.Params->QueryParams[1].Field->Name, "own");
  EXPECT_EQ(r.Params->QueryParams[2].Field->Name, "other");
  // Only the field is renamed. OriginalName and the annotation keep `ratelimit`, the name the
  // document gives.
  EXPECT_EQ(r.Params->QueryParams[0].Field->OriginalName, "ratelimit");
  EXPECT_EQ(Annotation(r.Params->QueryParams[0]).Name, "ratelimit");
  EXPECT_TRUE(features->Used().contains("nameOverrides"));
}

// The unclosed bracket makes the pattern an invalid regular expression. Params expects the
// extension itself to be read without error, so the finding has to come from handleParameters.
TEST_F(ParametersTest, BadNameOverridePatternIsALocatedFinding) {
  LoadDoc(ParamsDoc(OneOperation("      - {name: limit, in: query, schema: {type: string}}\n"),
                    "x-vantorel-name-override:\n"
                    "  - {operationId: op, methodNameOverride: fine}\n"
                    "  - {parameterName: '(unclosed', parameterNameOverride: x}\n"));
  auto r = Params();
  ASSERT_FALSE(r);
  const auto* finding = buildertest::Finding(r.error());
  ASSERT_NE(finding, nullptr) << r.error().Message();
  EXPECT_EQ(finding->Severity, "error");
  EXPECT_NE(finding->Message.find("(unclosed"), std::string::npos) << finding->Message;
  EXPECT_EQ(finding->GetLineNumber(), 12) << "the failing entry of the list";
}

// A parameter and its type hold separate examples. For `both`, the parameter takes the two named
// ones and the type the single one. For `only`, the single example becomes the parameter's one
// entry, with an empty name. For `none`, the list is set but empty.
TEST_F(ParametersTest, ExamplesOfParameters) {
  LoadDoc(ParamsDoc(OneOperation(
      "      - name: both\n        in: query\n        example: single\n        schema: {type: string}\n"
      "        examples:\n          first: {value: one, description: the first}\n"
      "          second: {$ref: '#/components/examples/Two'}\n"
      "      - {name: only, in: query, example: 7, schema: {type: integer}}\n"
      "      - {name: none, in: query, schema: {type: integer}}\n"),
      "components:\n  examples:\n    Two: {dataValue: two}\n"));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  const ast::Param& both = r.Params->QueryParams[0];
  ASSERT_TRUE(both.Examples);
  ASSERT_EQ(both.Examples->size(), 2u);
  EXPECT_EQ((*both.Examples)[0]->Name(), "first");
  EXPECT_EQ((*both.Examples)[0]->Description, "the first");
  EXPECT_EQ((*both.Examples)[0]->Value->Value, "one");
  // The name is the key under `examples`, not that of the referenced component `Two`, whose value
  // comes from `dataValue`.
  EXPECT_EQ((*both.Examples)[1]->Name(), "second");
  EXPECT_EQ((*both.Examples)[1]->Value->Value, "two");
  ASSERT_TRUE(both.Field->Type->Examples);
  ASSERT_EQ(both.Field->Type->Examples->size(), 1u) << "the type takes the single `example`";
  EXPECT_EQ((*both.Field->Type->Examples)[0]->Value->Value, "single");

  const ast::Param& only = r.Params->QueryParams[1];
  ASSERT_EQ(only.Examples->size(), 1u);
  EXPECT_EQ((*only.Examples)[0]->Name(), "");
  EXPECT_EQ((*only.Examples)[0]->Value->Value, "7");
  EXPECT_TRUE(r.Params->QueryParams[2].Examples->empty());
}

// Only the first content type counts. Sorted by name, application/json precedes text/plain and the
// parameter becomes a JSON one; in document order text/plain is first and the call fails.
// MaintainOpenAPIOrder alone decides between the two.
TEST_F(ParametersTest, ContentParameters) {
  const std::string content =
      "      - name: filter\n        in: query\n        content:\n"
      "          text/plain: {schema: {type: string}}\n"
      "          application/json: {schema: {type: object, properties: {a: {type: string}}}}\n";
  LoadDoc(ParamsDoc(OneOperation(content)));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  const ast::Param& filter = r.Params->QueryParams[0];
  EXPECT_EQ(filter.Field->Type->Type.str(), "class") << "application/json sorts first";
  const ast::ParamAnnotation& a = Annotation(filter);
  EXPECT_EQ(a.ParamType, "queryParam");
  EXPECT_EQ(a.Serialization, "json");
  // A content parameter is described by Serialization, so Style stays empty where a query
  // parameter with a schema would have `form`.
  EXPECT_EQ(a.Style, "");

  LoadDoc(ParamsDoc(OneOperation(content)), [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
  auto failed = Params();
  ASSERT_FALSE(failed);
  ASSERT_NE(support::As<errors::UnsupportedError>(failed.error()), nullptr);
  EXPECT_EQ(support::As<errors::UnsupportedError>(failed.error())->Message,
            "queryParam with content type text/plain not currently supported");
  EXPECT_EQ(support::As<errors::UnsupportedError>(failed.error())->GetLineNumber(), 12);

  // Ending in `json` is not enough: a content type such as application/x-ndjson is still refused.
  LoadDoc(ParamsDoc(OneOperation("      - name: lines\n        in: query\n        content:\n"
                                 "          application/x-ndjson: {schema: {type: object}}\n")));
  failed = Params();
  ASSERT_FALSE(failed);
  EXPECT_EQ(support::As<errors::UnsupportedError>(failed.error())->Message,
            "queryParam with content type application/x-ndjson not currently supported");
}

// Too deep a schema must end in an ordinary error. The chain is S0 to S399, each an object whose
// `n` refers to the next, then S400, a string. No schema refers back to an earlier one, so this is
// plain depth and not a cycle.
TEST_F(ParametersTest, DeeplyNestedContentSchemaIsAFindingNotACrash) {
  // A chain of component schemas, each holding the next: nesting as deep as the chain.
  std::string components = "components:\n  schemas:\n";
  // Has to exceed the builder's nesting limit, which the test does not name. If the limit is
  // raised past this depth, raise this too.
  const int depth = 400;
  for (int i = 0; i < depth; ++i) {
    components += "    S" + std::to_string(i) + ": {type: object, properties: {n: {$ref: '#/components/schemas/S" +
                  std::to_string(i + 1) + "'}}}\n";
  }
  // Closes the chain. Without it the reference in S399 would have no target, and the call could
  // fail for that reason instead of for depth.
  components += "    S" + std::to_string(depth) + ": {type: string}\n";
  LoadDoc(ParamsDoc(OneOperation("      - {name: deep, in: query, content: {application/json: {schema: {$ref: "
                                 "'#/components/schemas/S0'}}}}\n"),
                    components));
  auto r = Params();
  ASSERT_FALSE(r);
  ASSERT_NE(buildertest::Finding(r.error()), nullptr) << r.error().Message();
  EXPECT_NE(r.error().Message().find("nested more than"), std::string::npos) << r.error().Message();
  EXPECT_GT(buildertest::Finding(r.error())->GetLineNumber(), 0);
}

// `Page` has a description in the component and another beside the `$ref`; the latter wins. `old`
// takes its deprecation message and AllowEmptyValue from extensions.
TEST_F(ParametersTest, CommentsDeprecationAndEmptyValues) {
  LoadDoc(ParamsDoc(OneOperation("      - $ref: '#/components/parameters/Page'\n        description: the page\n"
                                 "      - name: old\n        in: query\n        deprecated: true\n"
                                 "        x-vantorel-deprecation-message: use new\n"
                                 "        x-vantorel-allow-empty-value: true\n        schema: {type: string}\n"),
                    "components:\n  parameters:\n    Page: {name: page, in: query, description: a page, schema: {type: "
                    "integer}}\n"));
  handleParametersResult r = MustParams();
  ASSERT_TRUE(r.Params);
  ASSERT_EQ(r.Params->QueryParams.size(), 2u);
  EXPECT_EQ(r.Params->QueryParams[0].Field->Comments->Description, "the page") << "the `$ref`'s own description";
  const ast::Param& old = r.Params->QueryParams[1];
  ASSERT_TRUE(old.Field->Comments);
  EXPECT_TRUE(old.Field->Comments->Deprecated);
  EXPECT_EQ(old.Field->Comments->DeprecationMessage, "use new");
  EXPECT_TRUE(old.AllowEmptyValue);
  EXPECT_FALSE(r.Params->QueryParams[0].AllowEmptyValue);

  // `maybe` is not a boolean. It must be reported as a finding, not read as false, which would
  // hide the mistake.
  LoadDoc(ParamsDoc(OneOperation("      - {name: q, in: query, x-vantorel-allow-empty-value: maybe, schema: {type: "
                                 "string}}\n")));
  auto failed = Params();
  ASSERT_FALSE(failed);
  ASSERT_NE(buildertest::Finding(failed.error()), nullptr);
  EXPECT_EQ(buildertest::Finding(failed.error())->Message, "failed to unmarshal x-vantorel-allow-empty-value");
}

}  // namespace
}  // namespace generator::generate
