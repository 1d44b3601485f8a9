// Request bodies and request variants: body shapes per serialization method, the wrapper
// types, flattening and the field-name collision rules.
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

using configuration::AnyValue;

// One POST operation "createThing" on /things/{id}: the request body lines (indented by eight
// blanks under `requestBody:`, empty for none), parameter items (six blanks), then the trailer.
std::string BodyDoc(const std::string& body, const std::string& params = "", const std::string& trailer = "") {
  // The path and operation id are fixed because Op() looks up exactly this path and method, and
  // the expected type names are built from createThing.
  std::string out =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /things/{id}:\n    post:\n"
      "      operationId: createThing\n      responses: {'200': {description: ok}}\n";
  // An empty body leaves out the requestBody key altogether, so the operation has no body rather
  // than an empty one.
  if (!body.empty()) out += "      requestBody:\n" + body;
  if (!params.empty()) out += "      parameters:\n" + params;
  // The trailer follows the operation without indentation, which puts entries such as components
  // at the top level of the document.
  return out + trailer;
}

// Loads a document, then calls the builder directly at one of three levels: body shapes, whole
// requests, or the adding of a single field.
struct RequestsTest : buildertest::BuilderTest {
  void LoadDoc(const std::string& yaml, const std::function<void(config::Configuration&)>& edit = nullptr,
               const configuration::Section& overlay = {}) {
    Load(yaml, "typescript", edit, overlay);
  }
  // Reads from the document loaded last and assumes that the path exists, so LoadDoc has to run
  // first.
  std::shared_ptr<oas::Operation> Op() {
    return info.Doc->Paths->Map->GetOrZero("/things/{id}")->GetObject()->GetOperation(oas::HTTPMethod("post"));
  }
  // The inputs point into the loaded document and the fixture's info, so they have to be fetched
  // again after each LoadDoc. Servers, retries and globals are left at their defaults; a test that
  // needs them sets them on the result.
  requestInputs Inputs() {
    auto op = Op();
    requestInputs in;
    in.Location = "operations";
    in.RequestBody = op->RequestBody;
    in.Operation = op.get();
    in.OperationID = op->GetOperationID();
    in.DocInfo = &info;
    return in;
  }
  // Holds the operation frame from which handleRequests takes the variant's name. A new stack is
  // built per call, so one call cannot affect the next.
  std::shared_ptr<ast::ContextStack> Stack() {
    auto s = std::make_shared<ast::ContextStack>();
    ast::AppendOperation(*s, Op()->GetOperationID());
    return s;
  }
  support::Result<requestBodies> Bodies() {
    auto stack = Stack();
    // Repeats what handleRequests does before it calls handleRequestBody. The frame type is
    // spelled out because the constant in requests.cpp has internal linkage and cannot be named
    // from here.
    ast::Append(*stack, ast::ContextType("requestResponse"), "request");
    return builder->handleRequestBody(ctx, stack, Inputs());
  }
  requestBodies MustBodies() {
    auto r = Bodies();
    // ASSERT macros return void and cannot be used in this function, so a failure is noted and the
    // test goes on with an empty list. The error is read only if the check fails.
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : requestBodies{};
  }
  // Takes the inputs by value, so a test can change a flag such as HasServers before passing them
  // in.
  support::Result<std::vector<request>> Requests(requestInputs in) { return builder->handleRequests(ctx, Stack(), in); }
  // On failure it gives an empty vector, so a test that indexes the result should check the size
  // first.
  std::vector<request> MustRequests() {
    auto r = Requests(Inputs());
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::vector<request>{};
  }
  // A field of the given name, optionally a parameter of the given location label.
  ast::FieldDef* Field(const std::string& name, const std::string& paramType = "", bool optional = false) {
    ast::FieldDef* f = builder->arena().New<ast::FieldDef>();
    f->Name = name;
    f->Optional = optional;
    f->Type = builder->arena().New<ast::TypeDef>();
    f->Type->Type = ast::datatypes::String;
    f->Annotations = std::make_shared<ast::Annotations>();
    // Without a location label the annotation list exists but is empty, which makes the field a
    // plain one to addField: it is numbered and gets no suffix.
    if (!paramType.empty()) {
      f->Annotations->push_back(ast::MakeAnnotation(ast::ParamAnnotation{.ParamType = paramType, .Name = name}));
    }
    return f;
  }
};

// Joins the methods in list order, so one string comparison checks their number, kind and order
// together.
std::string Methods(const requestBodies& shapes) {
  std::string out;
  for (const auto& [m, s] : shapes) out += (out.empty() ? "" : ",") + m.str();
  return out;
}
// Keeps the list's order, because several tests check the position of fields as well as their
// names.
std::vector<std::string> FieldNames(const ast::Fields& list) {
  std::vector<std::string> out;
  for (const ast::FieldDef* f : list) out.push_back(f->Name);
  return out;
}
// A missing field or type gives an empty string, which fails the comparison instead of crashing
// the test.
std::string TypeOf(const requestBody& b) { return b.field && b.field->Type ? b.field->Type->Type.str() : ""; }

// Checks which content types fold into one shape and which type the body gets. Equal schemas under
// json and a +json type, or under json and form, give one json shape that lists both content
// types, while a multipart body with another schema stays separate.
TEST_F(RequestsTest, ShapesPerSerializationMethod) {
  struct Case {
    std::string content;  // entries of `content`, indented by ten blanks
    // Goes into MaintainOpenAPIOrder. In the first two cases the matched types follow the
    // document, yet application/json is the shape's content type in both orders.
    bool keepOrder;
    std::string methods;
    std::string firstType;
    std::vector<std::string> matched;  // of the first shape
    std::string contentType;           // of the first shape
  };
  // The two schemas differ in their property, and that difference is what the multipart case
  // relies on to get two shapes instead of one.
  const std::string object = "{type: object, properties: {a: {type: string}}}";
  const std::string other = "{type: object, properties: {b: {type: integer}}}";
  // Several cases differ in one point only: text/csv with a string schema stays a string, but with
  // an object schema it becomes a raw stream. Of two raw entries, image/png and
  // application/octet-stream, the single shape matches just the first.
  const std::vector<Case> cases = {
      {"          application/vnd.api+json: {schema: " + object + "}\n          application/json: {schema: " + object +
           "}\n",
       true, "json", "class", {"application/vnd.api+json", "application/json"}, "application/json"},
      {"          application/json: {schema: " + object + "}\n          application/vnd.api+json: {schema: " + object +
           "}\n",
       true, "json", "class", {"application/json", "application/vnd.api+json"}, "application/json"},
      {"          multipart/form-data: {schema: " + other + "}\n          application/json: {schema: " + object + "}\n",
       false, "json,multipart", "class", {"application/json"}, "application/json"},
      {"          application/x-www-form-urlencoded: {schema: " + object + "}\n          application/json: {schema: " +
           object + "}\n",
       false, "json", "class", {"application/json", "application/x-www-form-urlencoded"}, "application/json"},
      {"          text/plain: {schema: {type: string}}\n", false, "string", "string", {"text/plain"}, "text/plain"},
      {"          text/csv: {schema: {type: string}}\n", false, "string", "string", {"text/csv"}, "text/csv"},
      {"          text/csv: {schema: " + object + "}\n", false, "raw", "request-stream", {"text/csv"}, "text/csv"},
      {"          application/octet-stream: {}\n", false, "raw", "request-stream", {"application/octet-stream"},
       "application/octet-stream"},
      {"          application/json: {}\n", false, "json", "request-stream", {"application/json"}, "application/json"},
      {"          image/png: {}\n          application/octet-stream: {}\n", false, "raw", "request-stream", {"image/png"},
       "image/png"},
      {"          multipart/form-data:\n            schema: " + object + "\n            encoding: {a: {contentType: "
       "text/plain}}\n",
       false, "multipart", "class", {"multipart/form-data"}, "multipart/form-data"},
      {"          application/x-www-form-urlencoded: {schema: {type: object, additionalProperties: {type: string}}}\n",
       false, "form", "map", {"application/x-www-form-urlencoded"}, "application/x-www-form-urlencoded"},
  };
  for (const Case& c : cases) {
    LoadDoc(BodyDoc("        content:\n" + c.content),
            [&](config::Configuration& cfg) { cfg.Generation.MaintainOpenAPIOrder = c.keepOrder; });
    requestBodies shapes = MustBodies();
    EXPECT_EQ(Methods(shapes), c.methods) << c.content;
    // The checks above do not stop the test, so an empty result has to be skipped before its first
    // element is read.
    if (shapes.empty()) continue;
    EXPECT_EQ(TypeOf(shapes[0].second), c.firstType) << c.content;
    EXPECT_EQ(shapes[0].second.matchedContentTypes, c.matched) << c.content;
    EXPECT_EQ(shapes[0].second.contentType, c.contentType) << c.content;
  }
}

TEST_F(RequestsTest, RawBodiesAreBytesWithoutUploadStreams) {
  LoadDoc(BodyDoc("        content:\n          text/csv: {schema: {type: object}}\n"));
  // Withdrawn after the load and before the bodies are handled, so the same kind of csv body that
  // is otherwise a stream must fall back to bytes, with one warning.
  features->Unsupport("uploadStreams");
  requestBodies shapes = MustBodies();
  ASSERT_EQ(Methods(shapes), "raw");
  EXPECT_EQ(TypeOf(shapes[0].second), "bytes");
  EXPECT_EQ(Warnings().size(), 1u);
  // The size check before this does not stop the test, so this one guards the access to the first
  // warning.
  ASSERT_FALSE(Warnings().empty());
  EXPECT_NE(Warnings()[0].find("csv request bodies are not currently supported. Handling as bytes"), std::string::npos)
      << Warnings()[0];
}

// Each document loads without trouble but has a body that cannot be generated. The error must be
// an UnsupportedError with the exact message and a position in the document.
TEST_F(RequestsTest, UnsupportedBodies) {
  struct Case {
    std::string content;
    std::string message;
  };
  // The form cases go from a map of objects to a map of arrays to a bare array. The map of strings
  // in ShapesPerSerializationMethod is the accepted counterpart.
  const std::vector<Case> cases = {
      {"          application/json:\n            schema: {type: object}\n            encoding: {a: {contentType: "
       "text/plain}}\n",
       "request body with encoding not currently supported for non application/x-www-form-urlencoded content types"},
      {"          application/x-www-form-urlencoded: {schema: {type: object, additionalProperties: {type: object, "
       "properties: {a: {type: string}}}}}\n",
       "application/x-www-form-urlencoded request body not currently supported for complex map types"},
      {"          application/x-www-form-urlencoded: {schema: {type: object, additionalProperties: {type: array, "
       "items: {type: string}}}}\n",
       "application/x-www-form-urlencoded request body not currently supported for complex map types"},
      {"          application/x-www-form-urlencoded: {schema: {type: array, items: {type: string}}}\n",
       "application/x-www-form-urlencoded request body not currently supported for non object types"},
  };
  for (const Case& c : cases) {
    LoadDoc(BodyDoc("        content:\n" + c.content));
    auto r = Bodies();
    ASSERT_FALSE(r) << c.content;
    // The error is looked up by its type because the line number checked below is read from
    // UnsupportedError.
    const auto* u = support::As<errors::UnsupportedError>(r.error());
    ASSERT_NE(u, nullptr) << r.error().Message();
    EXPECT_EQ(u->Message, c.message);
    EXPECT_GT(u->GetLineNumber(), 0) << c.message;
  }
}

TEST_F(RequestsTest, IgnoredEntriesAndExamples) {
  LoadDoc(BodyDoc("        content:\n          application/json: {x-vantorel-ignore: true, schema: {type: object}}\n"));
  // An ignored media type leaves no shape at all, and skipping it counts as a use of the "ignores"
  // feature.
  EXPECT_TRUE(MustBodies().empty());
  EXPECT_TRUE(features->Used().contains("ignores"));

  // Both example forms are present here, and the named entry wins: "single" must not show up as a
  // second example.
  LoadDoc(BodyDoc(
      "        content:\n          application/json:\n            schema: {type: object, properties: {a: {type: "
      "string}}}\n            example: {a: single}\n            examples:\n              one: {value: {a: x}, "
      "description: first}\n",
      "", "components:\n  examples: {}\n"));
  requestBodies shapes = MustBodies();
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_TRUE(shapes[0].second.examples);
  ASSERT_EQ(shapes[0].second.examples->size(), 1u) << "only the named examples count";
  EXPECT_EQ((*shapes[0].second.examples)[0]->Name(), "one");
  EXPECT_EQ((*shapes[0].second.examples)[0]->Description, "first");

  LoadDoc(BodyDoc("        content:\n          application/json:\n            schema: {type: object}\n"
                  "            example: {a: single}\n"));
  // With just the single form, that example is kept and its name is empty.
  shapes = MustBodies();
  ASSERT_EQ(shapes[0].second.examples->size(), 1u);
  EXPECT_EQ((*shapes[0].second.examples)[0]->Name(), "");
}

// The schema is inline inside a referenced body, so its type takes the component's name, NewThing.
// The component's required flag and description must reach the field as well.
TEST_F(RequestsTest, ReferencedBodyNamesItsSchema) {
  LoadDoc(BodyDoc("        $ref: '#/components/requestBodies/NewThing'\n", "",
                  "components:\n  requestBodies:\n    NewThing:\n      description: a new thing\n      required: true\n"
                  "      content:\n        application/json:\n          schema: {type: object, properties: {a: {type: "
                  "string}}}\n"));
  requestBodies shapes = MustBodies();
  ASSERT_EQ(shapes.size(), 1u);
  ast::FieldDef* f = shapes[0].second.field;
  ASSERT_TRUE(f && f->Type);
  EXPECT_EQ(f->Type->Name, "NewThing");
  // Follows from `required: true` in the component; the operation itself holds nothing but the
  // reference.
  EXPECT_FALSE(f->Optional);
  ASSERT_TRUE(f->Comments);
  EXPECT_EQ(f->Comments->Description, "a new thing");
  const auto* a = ast::Get(*f->Annotations, "request");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ast::AnnotationAs<ast::RequestAnnotation>(*a)->MediaType, "application/json");
}

// Separates "no request" from "a request without fields": without any input the list is empty,
// while servers alone give one request whose wrapper has no fields.
TEST_F(RequestsTest, NoInputNoVariant) {
  LoadDoc(BodyDoc(""));
  EXPECT_TRUE(MustRequests().empty());

  LoadDoc(BodyDoc(""));
  requestInputs in = Inputs();
  in.HasServers = true;
  auto r = Requests(in);
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->size(), 1u);
  const ast::Request& req = *(*r)[0].Request;
  // The parameter lists are all empty, so handleRequests drops them and leaves the pointer null.
  EXPECT_FALSE(req.Params);
  EXPECT_TRUE(req.Field->Type->FieldList().empty());
  EXPECT_EQ(req.Field->Type->Name, "createThing_request");
}

// With no parameters the wrapper is not used and the body becomes the request itself, under both
// settings of the name fix.
TEST_F(RequestsTest, BodyAloneIsTheRequest) {
  const std::string doc =
      BodyDoc("        required: true\n        content:\n          application/json: {schema: {type: object, "
              "properties: {a: {type: string}}}}\n");
  for (bool fix : {false, true}) {
    LoadDoc(doc, [&](config::Configuration& c) { c.Generation.Fixes->NameResolutionFeb2025 = fix; });
    std::vector<request> r = MustRequests();
    ASSERT_EQ(r.size(), 1u);
    const ast::Request& req = *r[0].Request;
    EXPECT_TRUE(req.IsRequestBody);
    EXPECT_TRUE(req.IsRequestBodyRequired);
    // Compares pointers: the request field is the body field itself, not a copy. That is why the
    // new name "request" shows up on both.
    EXPECT_EQ(req.Field, req.RequestBody);
    EXPECT_EQ(req.Field->Name, "request");
    EXPECT_EQ(req.Field->OriginalName, "");
    bool wrapperRegistered = false;
    // The wrapper is registered before it is known to be unneeded, so the register has to be
    // searched for a leftover.
    for (ast::TypeDef* t : g->subsystem->Register->AllTypes())
      if (t->Name == "createThing_request") wrapperRegistered = true;
    EXPECT_EQ(wrapperRegistered, !fix) << "the fix drops the unused wrapper";
  }
}

// The path parameter keeps both variants in wrappers, so their names can be compared. The fix
// shortens the json variant's name and leaves the multipart one as it was.
TEST_F(RequestsTest, VariantsPerBodyShape) {
  const std::string doc = BodyDoc(
      "        content:\n          application/json: {schema: {type: object, properties: {a: {type: string}}}}\n"
      "          multipart/form-data: {schema: {type: object, properties: {b: {type: string}}}}\n",
      "      - {name: id, in: path, required: true, schema: {type: string}}\n");
  for (bool fix : {false, true}) {
    LoadDoc(doc, [&](config::Configuration& c) { c.Generation.Fixes->NameResolutionFeb2025 = fix; });
    std::vector<request> r = MustRequests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Request->Field->Type->Name, fix ? "createThing_request" : "createThing_json_request");
    EXPECT_EQ(r[1].Request->Field->Type->Name, "createThing_multipart_request");
    ASSERT_TRUE(r[0].SerializationMethod);
    EXPECT_EQ(r[1].SerializationMethod->str(), "multipart");
    // The body's inline types carry their variant's operation name.
    const ast::TypeDef* multipartBody = r[1].Request->RequestBody->Type;
    ASSERT_TRUE(multipartBody->ContextStack);
    ast::ContextStack frames = *multipartBody->ContextStack;
    // Stops the test on a missing frame, since the next line reads through the pointer.
    ASSERT_NE(ast::FindLastFrameOfType(frames, "operation"), nullptr);
    EXPECT_EQ(ast::FindLastFrameOfType(frames, "operation")->Identifier, "createThing_multipart");
  }
}

// Goes through the sources of the body's field name: first the component's name, then the
// configured one, then a configured name that collides with a parameter.
TEST_F(RequestsTest, BodyFieldNames) {
  const std::string body =
      "        content:\n          application/json: {schema: {$ref: '#/components/schemas/Pet'}}\n";
  const std::string params = "      - {name: id, in: path, required: true, schema: {type: string}}\n";
  const std::string components =
      "components:\n  schemas:\n    Pet: {type: object, properties: {name: {type: string}}}\n";
  LoadDoc(BodyDoc(body, params, components));
  std::vector<request> r = MustRequests();
  ASSERT_EQ(r.size(), 1u);
  // Fields are sorted by name here, and the capital P comes before the small i. In the next case
  // "payload" falls after "id".
  EXPECT_EQ(FieldNames(r[0].Request->Field->Type->FieldList()), (std::vector<std::string>{"Pet", "id"}));
  EXPECT_EQ(r[0].Request->RequestBody->Name, "Pet") << "the request's body is the wrapper's field";

  LoadDoc(BodyDoc(body, params, components), [](config::Configuration& c) { c.Generation.RequestBodyFieldName = "payload"; });
  r = MustRequests();
  EXPECT_EQ(FieldNames(r[0].Request->Field->Type->FieldList()), (std::vector<std::string>{"id", "payload"}));

  // Document order, and a body named like a path parameter.
  LoadDoc(BodyDoc(body, params, components), [](config::Configuration& c) {
    c.Generation.RequestBodyFieldName = "id";
    c.Generation.MaintainOpenAPIOrder = true;
  });
  r = MustRequests();
  // The path parameter is in the list first and takes its suffix, and the body "id" gets a number.
  // With document order kept they stay in that order; sorted by name, id1 would come first.
  EXPECT_EQ(FieldNames(r[0].Request->Field->Type->FieldList()), (std::vector<std::string>{"idPathParameter", "id1"}));
}

// The parameters are written as zeta then alpha so that sorting by name and sorting by document
// position give different results.
TEST_F(RequestsTest, ParameterOrderingFix) {
  const std::string doc = BodyDoc(
      "        content:\n          application/json: {schema: {type: object, properties: {a: {type: string}}}}\n",
      "      - {name: zeta, in: query, schema: {type: string}}\n      - {name: alpha, in: query, schema: {type: "
      "string}}\n");
  LoadDoc(doc);
  EXPECT_EQ(FieldNames(MustRequests()[0].Request->Field->Type->FieldList()),
            (std::vector<std::string>{"RequestBody", "alpha", "zeta"}));
  LoadDoc(doc, [](config::Configuration& c) { c.Generation.Fixes->ParameterOrderingFeb2024 = true; });
  // The body has no parameter index and therefore moves from the front to the end.
  EXPECT_EQ(FieldNames(MustRequests()[0].Request->Field->Type->FieldList()),
            (std::vector<std::string>{"zeta", "alpha", "RequestBody"}));
}

// The single query parameter is optional, so the outcome depends on the option alone, except in
// the third case, where the parameter itself is required.
TEST_F(RequestsTest, MethodArgumentsDecideOptionality) {
  const std::string doc = BodyDoc("", "      - {name: q, in: query, schema: {type: string}}\n");
  LoadDoc(doc);
  EXPECT_FALSE(MustRequests()[0].Request->Field->Optional) << "unset: the request is always required";

  LoadDoc(doc, nullptr, {{"methodArguments", AnyValue(std::string("infer-optional-args"))}});
  // With this value the request is not forced to be required, so its optionality follows from the
  // fields.
  EXPECT_TRUE(MustRequests()[0].Request->Field->Optional);
  EXPECT_TRUE(features->Used().contains("methodArguments"));

  // One required field is enough to make the whole request required, even though the option allows
  // it to be optional.
  LoadDoc(BodyDoc("", "      - {name: q, in: query, required: true, schema: {type: string}}\n"), nullptr,
          {{"methodArguments", AnyValue(std::string("infer-optional-args"))}});
  EXPECT_FALSE(MustRequests()[0].Request->Field->Optional);

  LoadDoc(doc);
  // The option is not read when the target lacks the feature, so the default that makes requests
  // required does not apply and the optional field decides.
  features->Unsupport("methodArguments");
  EXPECT_TRUE(MustRequests()[0].Request->Field->Optional) << "every field optional";
}

// Calls addField directly; the document just provides a builder. In each case the new field is a
// plain "limit", and the kind of the existing field decides which of the two is renamed.
TEST_F(RequestsTest, FieldNameCollisions) {
  LoadDoc(BodyDoc(""));
  struct Case {
    std::string existingType;  // "" for no parameter
    std::vector<std::string> names;
  };
  // Expected names are in sorted order: limit1 comes before limitQueryParameter because a digit
  // sorts before a letter. A header has no suffix and keeps its name, as a plain field does.
  const std::vector<Case> cases = {
      {"queryParam", {"limit1", "limitQueryParameter"}},
      {"pathParam", {"limit1", "limitPathParameter"}},
      {"header", {"limit", "limit1"}},
      {"", {"limit", "limit1"}},
  };
  for (const Case& c : cases) {
    auto first = builder->addField({}, Field("limit", c.existingType));
    ASSERT_TRUE(first);
    // Renames the existing field through the pointer that `first` holds too, which is why the loop
    // builds new fields for each case.
    auto both = builder->addField(*first, Field("limit"));
    ASSERT_TRUE(both) << both.error().Message();
    EXPECT_EQ(FieldNames(*both), c.names) << c.existingType;
  }

  // Two parameters of one name in different locations both keep a suffix.
  auto first = builder->addField({}, Field("id", "pathParam"));
  // The suffixes already make the names differ, so neither field gets a number.
  auto both = builder->addField(*first, Field("id", "queryParam"));
  ASSERT_TRUE(both);
  EXPECT_EQ(FieldNames(*both), (std::vector<std::string>{"idPathParameter", "idQueryParameter"}));

  // Both checks come before any comparison of names, so an empty list is enough to trigger them.
  EXPECT_EQ(builder->addField({}, nullptr).error().Message(), "field is nil");
  EXPECT_EQ(builder->addField({}, Field("")).error().Message(), "field name is empty");
}

// The limit of 1000 passes is reached because each numbered name is taken. None of the fields is a
// parameter, so only the new field is renamed.
TEST_F(RequestsTest, EndlessCollisionsStopWithAnError) {
  LoadDoc(BodyDoc(""), [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
  ast::Fields list;
  list.push_back(Field("x"));
  // The new "x" becomes x1 on pass 0, x2 on pass 1, and x1000 on pass 999. On pass 1000 that name
  // is taken too, which gives the error. A list ending at x999 would still succeed, with x1000 as
  // the free name.
  for (int i = 1; i <= 1001; ++i) list.push_back(Field("x" + std::to_string(i)));
  auto r = builder->addField(list, Field("x"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("2 request fields have the same name"), std::string::npos) << r.error().Message();
}

// The text "yes" is not read as true. addField checks the option before it looks for collisions,
// so even a first field in an empty list fails.
TEST_F(RequestsTest, PreserveModelFieldNamesMustBeABoolean) {
  LoadDoc(BodyDoc(""), nullptr, {{"preserveModelFieldNames", AnyValue(std::string("yes"))}});
  auto r = builder->addField({}, Field("a"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "preserveModelFieldNames must be a boolean");
}

}  // namespace
}  // namespace generator::generate
