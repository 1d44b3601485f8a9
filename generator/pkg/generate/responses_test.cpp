/*
 * Composes small OpenAPI documents as text, runs their one GET operation through
 * Builder::handleResponses and checks the sub-responses, the response type and the error types
 * that result. Status and Operation write the YAML, Start loads it for a target with some
 * settings, and Handle or MustHandle runs the builder. Subs and Fields flatten the result into
 * strings, so one comparison covers its content and its order. A document must be loaded before it
 * is handled, and the tests switch fixes and features between those two steps. Tables of cases
 * load a new document for each case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"

namespace generator::generate {
namespace responses_test {

using configuration::AnyValue;

// GET /op ("getThing") with the given response lines (indented under `responses:`).
inline std::string Operation(const std::string& responses, const std::string& components = "") {
  std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /op:\n    get:\n      operationId: getThing\n"
      "      responses:\n" +
      responses;
  if (!components.empty()) doc += "components:\n" + components;
  return doc;
}

// Two object schemas with different properties, so a test can tell which body ended up where.
// Start uses them unless it is given other components.
inline const std::string kThing =
    "  schemas:\n    Thing:\n      type: object\n      properties: {a: {type: string}}\n"
    "    Other:\n      type: object\n      properties: {b: {type: integer}}\n";

// One status's lines: `status` with the given content type and schema; no content for an empty
// content type.
inline std::string Status(const std::string& status, const std::string& contentType = "",
                          const std::string& schema = "{$ref: '#/components/schemas/Thing'}",
                          const std::string& extra = "") {
  // The status is quoted so that YAML reads the key as text and not as a number. `extra` lands
  // between the description and the content, so its lines need ten spaces to belong to the
  // response, as the headers and the ignore mark do. Without a content type the schema argument
  // has no effect.
  std::string out = "        '" + status + "':\n          description: Status " + status + "\n" + extra;
  if (!contentType.empty())
    out += "          content:\n            " + contentType + ":\n              schema: " + schema + "\n";
  return out;
}

struct ResponsesTest : buildertest::BuilderTest {
  // The null passed to Load stands where DocumentOrderOrKeyOrder passes a function that edits the
  // configuration; settings given here go in through `overlay` instead.
  void Start(const std::string& responses, const std::string& target = "typescript",
             const configuration::Section& overlay = {}, const std::string& components = kThing) {
    Load(Operation(responses, components), target, nullptr, overlay);
  }
  // Returns the result as it is, errors included, for tests that expect a failure. Each call
  // starts a new context stack holding the operation name, which shows up in expected type names
  // such as getThing_response.
  support::Result<ast::Response> Handle(const std::optional<extensions::Errors>& errorsConfig = std::nullopt,
                                        const extensions::Pagination* pagination = nullptr) {
    auto stack = std::make_shared<ast::ContextStack>();
    ast::AppendOperation(*stack, "getThing");
    auto [item, found] = info.Doc->Paths->Get("/op");
    EXPECT_TRUE(found);
    const oas::Operation& op = *item->GetObject()->GetOperation(oas::HTTPMethod("get"));
    return builder->handleResponses(ctx, stack, &op.Responses, ast::scopes::Operations, pagination, errorsConfig,
                                    &info);
  }
  // For tests that expect success. The streamed message is evaluated only when the expectation
  // fails, so error() is not called on a good result. On failure an empty Response is returned and
  // the test runs on to its own checks.
  ast::Response MustHandle(const std::optional<extensions::Errors>& errorsConfig = std::nullopt,
                           const extensions::Pagination* pagination = nullptr) {
    auto r = Handle(errorsConfig, pagination);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r ? *r : ast::Response{};
  }
  // "200,201" per sub-response, "!" for an error, "^" for headers, then its content types.
  static std::vector<std::string> Subs(const ast::Response& r) {
    // Code 404 marked as an error, with no headers and one JSON body, gives "404!
    // application/json:json". A sub-response without content ends after its marks, as in "5XX!".
    std::vector<std::string> out;
    for (const ast::SubResponse& s : r.Responses) {
      std::string line;
      for (const std::string& c : s.Code) line += (line.empty() ? "" : ",") + c;
      if (s.Error) line += "!";
      if (s.Headers) line += "^";
      for (const ast::ResponseBodyContent& c : s.Content) line += " " + c.ContentType + ":" + c.SerializationMethod;
      out.push_back(line);
    }
    return out;
  }
  // Names come in the order of the type's list, so comparing them also checks the field order. A
  // null type gives an empty list, the same as a type without fields.
  static std::vector<std::string> Fields(const ast::TypeDef* t) {
    std::vector<std::string> out;
    if (t)
      for (const ast::FieldDef* f : t->FieldList()) out.push_back(f->Name);
    return out;
  }
  static configuration::Section Setting(const std::string& key, AnyValue value) { return {{key, std::move(value)}}; }
};

// With no error settings, 404 and 500 are plain sub-responses without the "!" mark. A 2XX entry is
// added at the end when no success status is left, which includes the case where the only one is
// ignored; `default` is enough to prevent it.
TEST_F(ResponsesTest, ResponsesWithoutContent) {
  struct Case {
    std::string name, responses, format;
    std::vector<std::string> subs, envelope;
    bool type;
  } cases[] = {
      {"no content: one sub-response, the envelope's metadata", Status("200"), "envelope", {"200"},
       {"ContentType", "RawResponse", "StatusCode"}, true},
      {"hidden HTTP metadata", Status("200"), "envelope-http", {"200"}, {"HttpMeta"}, true},
      {"flat: no type at all", Status("204"), "flat", {"204"}, {}, false},
      {"no success status: an empty 2XX", Status("404") + Status("500"), "envelope", {"404", "500", "2XX"},
       {"ContentType", "RawResponse", "StatusCode"}, true},
      {"only default: no 2XX", Status("default"), "envelope", {"default"},
       {"ContentType", "RawResponse", "StatusCode"}, true},
      {"an ignored response counts for nothing", Status("200", "", "", "          x-vantorel-ignore: true\n"),
       "envelope", {"2XX"}, {"ContentType", "RawResponse", "StatusCode"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.responses, "typescript", Setting("responseFormat", AnyValue(c.format)));
    ast::Response r = MustHandle();
    EXPECT_EQ(Subs(r), c.subs);
    EXPECT_EQ(r.Type != nullptr, c.type);
    // The flat 204 case has no type, so its name and fields are not looked at and its empty
    // `envelope` list is never compared.
    if (r.Type) {
      EXPECT_EQ(r.Type->Name, "getThing_response");
      EXPECT_TRUE(r.Type->ResponseEnvelope);
      EXPECT_EQ(Fields(r.Type), c.envelope);
    }
  }
}

// Covers a missing value, a value of the wrong kind, a known format and an unknown one. A target
// without the feature falls back to the envelope, and the feature must then not be recorded as
// used.
TEST_F(ResponsesTest, TheResponseFormatSetting) {
  struct Case {
    std::optional<AnyValue> value;
    bool supported;
    std::string want;  // the envelope's first field, or the error
  } cases[] = {
      {std::nullopt, true, "ContentType"},
      {AnyValue(std::int64_t{3}), true, "ContentType"},  // not a text: as absent
      {AnyValue(std::string("envelope-http")), true, "HttpMeta"},
      {AnyValue(std::string("envelope-http")), false, "ContentType"},  // the target lacks the feature
      {AnyValue(std::string("xml")), true, "invalid responseFormat: xml"},
  };
  for (const auto& c : cases) {
    Start(Status("200"), "typescript", c.value ? Setting("responseFormat", *c.value) : configuration::Section{});
    // Withdrawn after Start and before Handle, so that the builder meets a target without the
    // feature while the document still asks for envelope-http.
    if (!c.supported) features->Unsupport("responseFormat");
    auto r = Handle();
    // A failure in a case that wanted a field name is caught here as well, since the error message
    // is then compared with that name.
    if (!r) {
      EXPECT_EQ(r.error().Message(), c.want);
      continue;
    }
    ASSERT_TRUE(r->Type);
    // Checking the first field is enough to tell the formats apart: the envelope's names are
    // sorted and begin with ContentType, while envelope-http has HttpMeta at the front.
    EXPECT_EQ(Fields(r->Type).front(), c.want);
    EXPECT_EQ(features->Used().contains("responseFormat"), c.supported);
  }
}

// The setting declares the classes 4XX and 5XX as errors. The document's 404 falls under 4XX and
// is marked, and both classes are added as empty sub-responses of their own. 404 does not merge
// with 4XX here because it has a body.
TEST_F(ResponsesTest, ClientAndServerStatusCodesAsErrors) {
  Start(Status("200", "application/json") + Status("404", "application/json", "{$ref: '#/components/schemas/Other'}"),
        "typescript", Setting("clientServerStatusCodesAsErrors", AnyValue(true)));
  Fixes().SharedErrorComponentsApr2025 = true;
  ast::Response r = MustHandle();
  EXPECT_EQ(Subs(r), (std::vector<std::string>{"200 application/json:json", "404! application/json:json", "4XX!",
                                               "5XX!"}));
  // The 404 body serves only an error: an error type, not an envelope field.
  EXPECT_EQ(Fields(r.Type), (std::vector<std::string>{"ContentType", "RawResponse", "StatusCode", "Thing"}));
  // Index 1 is the 404 in the list checked above, since 200 sorts before it.
  ast::TypeDef* error = r.Responses[1].Content[0].Content->Type;
  EXPECT_EQ(error->Type.str(), "error");
  EXPECT_EQ(error->Scope.str(), "errors");
  // No responseFormat is set, so the envelope format applies, and under it
  // addErrorResponseMetadata adds the field named RawResponse.
  EXPECT_TRUE(ast::GetField(error->FieldList(), "RawResponse")) << "the fix asks for the metadata";
}

// Both statuses refer to the same component. Turning that one type into an error in place would
// change the success body too, so the two uses must end up with separate types.
TEST_F(ResponsesTest, ABodyOfSuccessAndErrorStaysInTheEnvelopeAndItsErrorUseIsACopy) {
  Start(Status("200", "application/json") + Status("404", "application/json"), "typescript",
        Setting("clientServerStatusCodesAsErrors", AnyValue(true)));
  ast::Response r = MustHandle();
  EXPECT_EQ(Subs(r), (std::vector<std::string>{"200 application/json:json", "404! application/json:json", "4XX!",
                                               "5XX!"}));
  EXPECT_EQ(Fields(r.Type), (std::vector<std::string>{"ContentType", "RawResponse", "StatusCode", "Thing"}));
  ast::FieldDef* success = r.Responses[0].Content[0].Content;
  ast::FieldDef* failure = r.Responses[1].Content[0].Content;
  // Stops the test if both uses share one field, because the checks below expect opposite things
  // of the two types.
  ASSERT_NE(success, failure);
  EXPECT_EQ(success->Name, failure->Name);
  EXPECT_EQ(success->Type->Type.str(), "class");
  EXPECT_EQ(success->Type->Scope.str(), "shared");
  EXPECT_EQ(failure->Type->Type.str(), "error");
  EXPECT_EQ(failure->Type->Scope.str(), "errors");
  // Compares pointers: the envelope must hold the very type of the success body, not a copy that
  // looks like it.
  EXPECT_EQ(ast::GetField(r.Type->FieldList(), "Thing")->Type, success->Type);
}

// An explicit list replaces the setting and does not add to it: with 404 declared and the setting
// on, no 4XX or 5XX appears. Where the target has no errors feature, 404 stays an ordinary status,
// and 200 and 404 remain apart although both are empty, as they differ in class.
TEST_F(ResponsesTest, WhereTheErrorCodesComeFrom) {
  struct Case {
    std::string name;
    std::optional<extensions::Errors> config;
    bool setting, supported;
    std::vector<std::string> want;
  } cases[] = {
      {"x-vantorel-errors wins over the setting", extensions::Errors{.StatusCodes = {"404"}}, true, true,
       {"200", "404!"}},
      {"a declared class is stored even when the document lacks it", extensions::Errors{.StatusCodes = {"4XX"}},
       false, true, {"200", "404,4XX!"}},  // merged: alike, and of one class
      {"the setting", std::nullopt, true, true, {"200", "404,4XX!", "5XX!"}},
      {"a target without errors", extensions::Errors{.StatusCodes = {"404"}}, true, false, {"200", "404"}},
      {"nothing", std::nullopt, false, true, {"200", "404"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Status("200") + Status("404"), "typescript",
          c.setting ? Setting("clientServerStatusCodesAsErrors", AnyValue(true)) : configuration::Section{});
    if (!c.supported) features->Unsupport("errors");
    EXPECT_EQ(Subs(MustHandle(c.config)), c.want);
  }
}

// The string body of the 400 is dropped with a warning and the status stays an error. Being empty,
// it is then like the added 4XX and shares its sub-response, giving "400,4XX!".
TEST_F(ResponsesTest, ErrorContentThatIsNoObjectIsTreatedAsEmpty) {
  Start(Status("200") + Status("400", "application/json", "{type: string}"), "typescript",
        Setting("clientServerStatusCodesAsErrors", AnyValue(true)));
  ast::Response r = MustHandle();
  EXPECT_EQ(Subs(r), (std::vector<std::string>{"200", "400,4XX!", "5XX!"}));
  auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_NE(warnings[0].find("Error responses with non-object content are not currently supported, treating as "
                             "empty content"),
            std::string::npos);
  // Checks that a line is given without fixing its number, so the layout of the document can
  // change freely.
  EXPECT_NE(warnings[0].find("(line "), std::string::npos) << "located at the schema";
}

// An error status with object content beside content that is no object (a problem document as
// JSON and as XML) keeps the object content as its typed error; only the other is left out.
TEST_F(ResponsesTest, ErrorObjectContentBesideOtherContentIsKept) {
  const std::string both =
      "        '404':\n          description: Status 404\n          content:\n"
      "            application/problem+json:\n              schema: {$ref: '#/components/schemas/Thing'}\n"
      "            application/problem+xml:\n              schema: {type: string}\n";
  Start(Status("200") + both, "typescript", Setting("clientServerStatusCodesAsErrors", AnyValue(true)));
  ast::Response r = MustHandle();
  // The 404 keeps its JSON body, so it stays apart from the empty 4XX. Had both bodies been
  // dropped, the result would be "404,4XX!" as in the test before.
  EXPECT_EQ(Subs(r), (std::vector<std::string>{"200", "404! application/problem+json:json", "4XX!", "5XX!"}));
  for (const ast::SubResponse& s : r.Responses) {
    if (s.Code.front() != "404") continue;
    ASSERT_EQ(s.Content.size(), 1u);
    ASSERT_NE(s.Content[0].Content, nullptr);
    ASSERT_NE(s.Content[0].Content->Type, nullptr);
    EXPECT_EQ(s.Content[0].Content->Type->Type.str(), "error");
  }
  auto warnings = Warnings();
  // One warning for two content entries: the object body must not cause one.
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_NE(warnings[0].find("non-object content"), std::string::npos);
}

// Two of the three statuses have headers, one with a body and one without, which shows that
// several statuses still lead to a single Headers field. Under envelope-http the field is absent
// for typescript and python and present for go.
TEST_F(ResponsesTest, HeadersGiveOneFieldUnlessTheFormatHidesThem) {
  const std::string headers = "          headers:\n            X-Rate: {schema: {type: integer}}\n";
  struct Case {
    std::string target, format;
    bool field;
  } cases[] = {{"typescript", "envelope", true},
               {"typescript", "envelope-http", false},
               {"python", "envelope-http", false},
               {"go", "envelope-http", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.format);
    Start(Status("200", "application/json", "{$ref: '#/components/schemas/Thing'}", headers) +
              Status("201", "", "", headers) + Status("204"),
          c.target, Setting("responseFormat", AnyValue(c.format)));
    ast::Response r = MustHandle();
    // The "^" marks are expected for every format: hiding the field in the envelope does not
    // remove the headers from the sub-responses. The mark also keeps 201 apart from 204, though
    // neither has a body.
    EXPECT_EQ(Subs(r), (std::vector<std::string>{"200^ application/json:json", "201^", "204"}));
    auto fields = Fields(r.Type);
    // Counts the name instead of searching for it, so a second Headers field from the 201 would
    // fail the test.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "Headers"), c.field ? 1 : 0) << ::testing::PrintToString(fields);
    if (c.field) {
      ast::FieldDef* h = ast::GetField(r.Type->FieldList(), "Headers");
      EXPECT_TRUE(h->IsResponseHeaders);
      // Header names map to lists of strings whatever the schema says: X-Rate is declared as an
      // integer here.
      EXPECT_EQ(h->Type->Type.str(), "map");
      EXPECT_EQ(h->Type->ItemType->Type.str(), "array");
      EXPECT_EQ(h->Type->ItemType->ItemType->Type.str(), "string");
    }
  }
}

TEST_F(ResponsesTest, AlikeStatusesShareASubResponseAndContentTypesComeWildcardsLast) {
  Start(Status("201", "application/json") + Status("200", "application/json") +
        "        '202':\n          description: Accepted\n          content:\n"
        "            '*/*': {schema: {type: string}}\n"
        "            text/*: {schema: {type: string}}\n"
        "            application/json: {schema: {$ref: '#/components/schemas/Other'}}\n");
  ast::Response r = MustHandle();
  EXPECT_EQ(Subs(r), (std::vector<std::string>{"200,201 application/json:json",
                                               "202 application/json:json text/*:string */*:string"}));
}

// A valid content type stands beside the broken one so that there are two to put in order. "text/"
// has no subtype and cannot be parsed.
TEST_F(ResponsesTest, AContentTypeThatCannotBeComparedIsALocatedError) {
  Start("        '200':\n          description: OK\n          content:\n"
        "            'application/json': {schema: {type: string}}\n"
        "            'text/': {schema: {type: string}}\n");
  auto r = Handle();
  ASSERT_FALSE(r.has_value());
  const auto* v = buildertest::Finding(r.error());
  // Must stop the test on null, since the lines below read through the pointer.
  ASSERT_TRUE(v) << r.error().Message();
  EXPECT_EQ(v->Severity, errors::SeverityError);
  EXPECT_EQ(v->GetLineNumber(), 12);
  EXPECT_NE(r.error().Message().find("text/: invalid content type: mime: "), std::string::npos) << r.error().Message();
}

// Flat gives the bare body where it can. An envelope is still needed when there is pagination or
// headers to carry, and the body then sits in a field named Result.
TEST_F(ResponsesTest, FlatResponses) {
  extensions::Pagination paging;
  struct Case {
    std::string name, responses;
    bool pagination;
    std::string want;  // "<none>", the type's name, or the envelope's fields joined by " "
  } cases[] = {
      {"one body: the body itself", Status("200", "application/json"), false, "Thing"},
      {"two bodies: a union", Status("200", "application/json") +
                                  Status("201", "application/json", "{$ref: '#/components/schemas/Other'}"),
       false, "getThing_response"},
      {"a body and pagination: the envelope", Status("200", "application/json"), true, "Result"},
      {"headers: the envelope", Status("200", "application/json", "{$ref: '#/components/schemas/Thing'}",
                                       "          headers:\n            X-Rate: {schema: {type: integer}}\n"),
       false, "Headers Result"},
      {"only 204: nothing", Status("204"), false, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.responses, "typescript", Setting("responseFormat", AnyValue(std::string("flat"))));
    // The pagination object is left at its defaults; passing a pointer to it at all is what makes
    // the difference.
    ast::Response r = MustHandle(std::nullopt, c.pagination ? &paging : nullptr);
    if (c.want == "<none>") {
      EXPECT_EQ(r.Type, nullptr);
      continue;
    }
    ASSERT_TRUE(r.Type);
    // The kind of result decides how `want` is read: an envelope is compared by its field names,
    // as in "Headers Result", and a bare body or union by its type name.
    if (r.Type->ResponseEnvelope) {
      std::string joined;
      for (const std::string& f : Fields(r.Type)) joined += (joined.empty() ? "" : " ") + f;
      EXPECT_EQ(joined, c.want);
      if (c.pagination) {
        // The envelope must also carry the pagination itself, not merely exist because of it.
        EXPECT_TRUE(r.Type->Extensions->Pagination);
      }
    } else {
      EXPECT_EQ(r.Type->Name, c.want);
    }
  }
}

// Under the flat format the response type is the inline object itself. Whatever the fix says, it
// must be marked as an inline body and be registered; its name is checked with the fix on and left
// open without it.
TEST_F(ResponsesTest, InlineBodiesUnderTheNamingFix) {
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix);
    Start(Status("200", "application/json", "{type: object, properties: {a: {type: string}}}"), "typescript",
          Setting("responseFormat", AnyValue(std::string("flat"))));
    Fixes().NameResolutionFeb2025 = fix;
    ast::Response r = MustHandle();
    ASSERT_TRUE(r.Type);
    EXPECT_TRUE(r.Type->IsInlineResponseBody);
    if (fix) {
      EXPECT_EQ(r.Type->Name, "getThing_response");
    }
    // Asks for this very type object, so a result that is only a copy of a registered type would
    // have to be known to the register as well.
    EXPECT_TRUE(g->subsystem->Register->IsTypeRegistered(r.Type));
  }
}

TEST_F(ResponsesTest, DocumentOrderOrKeyOrder) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    // Load is called directly because MaintainOpenAPIOrder is changed through the configuration
    // function, for which Start passes null. The document puts 201 before 200 and text/plain
    // before application/json, so document order and key order give different results.
    Load(Operation("        '201':\n          description: Made\n          content:\n"
                   "            text/plain: {schema: {type: string}}\n"
                   "            application/json: {schema: {$ref: '#/components/schemas/Other'}}\n" +
                       Status("200", "application/json"),
                   kThing),
         "typescript", [keep](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = keep; });
    ast::Response r = MustHandle();
    // Sub-responses are ordered the same either way; a status's content types come in the
    // order of the content records (the document's with the setting), and the envelope's fields
    // follow the document with the setting, and names without it.
    EXPECT_EQ(Subs(r), (std::vector<std::string>{"200 application/json:json",
                                                 keep ? "201 text/plain:string application/json:json"
                                                      : "201 application/json:json text/plain:string"}));
    auto fields = Fields(r.Type);
    if (keep) {
      // After the metadata fields come the bodies as the document has them: the 201's text body
      // `res`, its Other, then the 200's Thing.
      EXPECT_EQ(fields, (std::vector<std::string>{"ContentType", "StatusCode", "RawResponse", "res", "Other", "Thing"}));
    } else {
      // Names are compared by character code, where capitals come before small letters, so `res`
      // follows Thing.
      EXPECT_EQ(fields, (std::vector<std::string>{"ContentType", "Other", "RawResponse", "StatusCode", "Thing", "res"}));
    }
  }
}

}  // namespace responses_test
}  // namespace generator::generate
