/*
 * Checks the conversion of Swagger 2.0 documents to OpenAPI 3.0 in two ways. Whole files go
 * through CheckText, which loads them and hands document, YAML tree and compiled 3.0 schema to the
 * conformance check. Small inline documents go through Up or UpText, which load, upgrade and write
 * them as JSON so that a test can compare exact fragments. Upgrading rewrites schema objects that
 * the source document shares with the result, so these helpers load a fresh document on each call.
 * The compiled 3.0 schema is the one piece of state kept between tests.
 */
#include "openapi/swagger/upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "openapi/swagger/upgrade_conformance.h"
#include "openapi/swagger/upgrade_internal.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace upgrade_test {

namespace sw = openapi::swagger;
namespace conf = openapi::swagger::conformance;

// A file that cannot be opened gives an empty string and no failure here, so the trouble shows up
// in whatever consumes the text.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path Testdata() { return support::testing::SourceDir() / "openapi/swagger/testdata"; }

// Compiled on the first call and kept in a function-local static, so the returned reference stays
// valid and a run over many documents compiles the schema once.
const support::jsonschema::Schema& OAS30Schema() {
  static const auto schema = conf::CompileOAS30Schema(Read(Testdata() / "oas30-schema/schema.json"));
  if (!schema) ADD_FAILURE() << schema.error().Message();
  return **schema;
}

// `clean` starts out false, so the empty value returned after a failed load cannot pass a test
// that expects a document without error findings.
struct Checked {
  conf::UpgradeCheck check;
  bool clean = false;
};

// Reads the same text twice: once as a typed Swagger document, and once as a plain YAML tree that
// the conformance check receives next to it.
Checked CheckText(const std::string& text) {
  std::istringstream in(text);
  auto loaded = sw::Unmarshal(support::Context(), in);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().Message());
  if (!loaded) return {};
  std::string first;
  // A load can succeed and still report findings, so the absence of error findings is worked out
  // separately from `loaded` itself. `first` is just the output argument the call needs.
  const bool clean = !conf::detail::HasErrorFinding(loaded->second, first);
  auto tree = support::yaml::Parse(text);
  EXPECT_TRUE(tree);
  // A failed YAML parse has already been recorded as a test failure, and the check then gets a
  // null tree. `clean` goes into the check and also back to the caller, who may want to assert it.
  return {conf::CheckUpgrade(support::Context(), *loaded->first, tree ? *tree : nullptr, clean, OAS30Schema()), clean};
}

// Every Swagger document kept as test data upgrades to a valid OpenAPI 3.0 document that keeps
// its paths, operations and extensions.
TEST(UpgradeConformance, TestdataDocuments) {
  std::vector<std::filesystem::path> files;
  // The shared examples are optional: an empty root means the suite is not available, and the test
  // goes on with the local documents alone.
  if (const auto root = support::testing::SharedSuite("oas-examples/2.0"); !root.empty())
    for (const char* dir : {"yaml", "json"})
      for (const auto& e : std::filesystem::directory_iterator(root / dir)) files.push_back(e.path());
  // Files with other extensions in this folder are skipped, whereas the shared folders above are
  // taken as they are.
  for (const auto& e : std::filesystem::directory_iterator(Testdata() / "upgrade"))
    if (e.path().extension() == ".yaml") files.push_back(e.path());
  // With no files the loop below would pass without checking anything, so an empty list has to
  // fail.
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const Checked c = CheckText(Read(f));
    // The inputs themselves must load without error findings; a document with a mistake of its own
    // does not belong in this set.
    EXPECT_TRUE(c.clean);
    EXPECT_TRUE(c.check.converted) << c.check.why;
    EXPECT_TRUE(c.check.valid) << c.check.why;
    EXPECT_TRUE(c.check.schemaValid) << c.check.why;
  }
}

using Json = nlohmann::json;

// Returns null after recording a failure, so callers have to test the pointer before using it. The
// findings that come with the document are dropped.
std::shared_ptr<sw::Swagger> LoadDoc(const std::string& text) {
  std::istringstream in(text);
  auto loaded = sw::Unmarshal(support::Context(), in);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// The upgraded document as JSON text.
std::string UpText(const std::string& text) {
  // The failure paths return the text "null" and not an empty string, because that is valid JSON:
  // Up can still parse it, and the recorded expectation explains what went wrong.
  auto doc = LoadDoc(text);
  if (!doc) return "null";
  auto up = sw::Upgrade(support::Context(), doc.get());
  // Two things are tested: that the call succeeded, and that it produced a document. Success with
  // a null document is possible, as the MissingDocument test shows.
  EXPECT_TRUE(up && *up);
  if (!up || !*up) return "null";
  std::string error;
  const std::string out = conf::detail::Write(**up, "json", error);
  EXPECT_EQ(error, "");
  return out;
}
// This JSON type keeps object members sorted by key, so the order in which they were written is
// lost. Tests about order take UpText and parse it with `ordered_json`.
Json Up(const std::string& text) { return Json::parse(UpText(text)); }

// `rest` is appended at the top level of the document, so its keys must start in the first column.
std::string Doc(const std::string& rest) { return "swagger: '2.0'\ninfo: {title: T, version: '1'}\n" + rest; }
// Adds an empty `paths` unless the text already has one. The search is for a plain substring, so
// "paths:" at any depth, or at the end of a longer key such as "x-paths:", also counts as present.
std::string WithPaths(const std::string& rest) {
  return Doc(rest.find("paths:") == std::string::npos ? "paths: {}\n" + rest : rest);
}

// No document is not an error: the call succeeds and holds a null result.
TEST(Upgrade, MissingDocument) {
  auto up = sw::Upgrade(support::Context(), nullptr);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, nullptr);
}

TEST(Upgrade, Servers) {
  struct Case {
    std::string given;
    Json servers;
  };
  // A null `servers` stands for no member at all. The rows fix these rules: a base path gains its
  // leading slash, a host without schemes gets https, a host without a base path ends in "/", and
  // schemes alone give no server. In the last row [http, wss, http] yields two servers, since the
  // repeated http is dropped and the order of first appearance stays.
  const Case cases[] = {
      // Without a host the base path stays a relative server URL.
      {"schemes: [http]\nbasePath: /v1\n", Json::array({{{"url", "/v1"}}})},
      {"basePath: v1\n", Json::array({{{"url", "/v1"}}})},
      {"schemes: [http]\n", nullptr},
      {"host: h.io\n", Json::array({{{"url", "https://h.io/"}}})},
      {"host: h.io\nbasePath: v1\n", Json::array({{{"url", "https://h.io/v1"}}})},
      {"host: h.io\nbasePath: /v1\nschemes: [http, wss, http]\n",
       Json::array({{{"url", "http://h.io/v1"}}, {{"url", "wss://h.io/v1"}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const Json out = Up(WithPaths(c.given));
    // `value` falls back to a null JSON when the member is missing, which is what lets the table
    // write `nullptr` for "not written".
    EXPECT_EQ(out.value("servers", Json()), c.servers);
  }
}

TEST(Upgrade, InfoTagsDocumentFields) {
  const Json out =
      Up("swagger: '2.0'\n"
         "info:\n"
         "  title: T\n  version: '2'\n  description: D\n  termsOfService: ''\n  x-i: 1\n"
         "  contact: {name: N, url: 'https://c.io', email: a@b.io, x-c: 1}\n"
         "  license: {name: MIT, url: 'https://l.io', x-l: 1}\n"
         "tags:\n  - {name: a, description: A, externalDocs: {url: 'https://d.io', x-d: 1}, x-t: 1}\n"
         "externalDocs: {description: E, url: 'https://e.io'}\n"
         "paths: {}\n"
         "x-root: true\n");
  EXPECT_EQ(out["openapi"], "3.0.0");
  // The empty `termsOfService` is missing from the expected object: an empty string is treated as
  // not given. Extensions stay on the object that carried them, here info, contact and license.
  EXPECT_EQ(out["info"], Json::parse(R"({"title":"T","version":"2","description":"D","x-i":1,
      "contact":{"name":"N","url":"https://c.io","email":"a@b.io","x-c":1},
      "license":{"name":"MIT","url":"https://l.io","x-l":1}})"));
  EXPECT_EQ(out["tags"],
            Json::parse(R"([{"name":"a","description":"A","externalDocs":{"url":"https://d.io","x-d":1},"x-t":1}])"));
  EXPECT_EQ(out["externalDocs"], Json::parse(R"({"description":"E","url":"https://e.io"})"));
  EXPECT_EQ(out["x-root"], true);
  // `paths` is written even when it is empty, while the optional members checked next are left out
  // when there is nothing to put in them.
  EXPECT_EQ(out["paths"], Json::object());
  EXPECT_FALSE(out.contains("components"));
  EXPECT_FALSE(out.contains("servers"));
  EXPECT_FALSE(out.contains("security"));
}

TEST(Upgrade, GlobalParametersAndBodies) {
  // The three `consumes` entries come down to one media type: the first is trimmed, the blank one
  // is dropped, and the third then repeats the first.
  const Json out =
      Up(WithPaths("consumes: [' application/json ', '', application/json]\n"
                   "parameters:\n"
                   "  b: {name: b, in: body, required: true, description: B, schema: {type: object}, x-b: 1}\n"
                   "  f: {name: f, in: formData, type: string, allowEmptyValue: true}\n"));
  // A body parameter becomes a request body under its key in the parameter map. Its `name` has no
  // place there and disappears, while description, required flag and extension stay.
  EXPECT_EQ(out["components"]["requestBodies"], Json::parse(R"({"b":{"description":"B","required":true,
      "content":{"application/json":{"schema":{"type":"object"}}},"x-b":1}})"));
  // OpenAPI 3.0 has no formData location, so a global form field that stays among the parameters
  // is written with `in: query`. Operations that refer to such a field build a request body from
  // it instead, as the RequestBodies test shows.
  EXPECT_EQ(out["components"]["parameters"], Json::parse(R"({"f":{"name":"f","in":"query","allowEmptyValue":true,
      "schema":{"type":"string"}}})"));
  // Without `consumes`, the content of a body falls back to application/json.
  const Json bodies = Up(WithPaths("parameters:\n  b: {name: b, in: body, schema: {type: string}}\n"));
  EXPECT_EQ(bodies["components"]["parameters"], Json::object()) << "all body parameters: an empty map";
  EXPECT_EQ(bodies["components"]["requestBodies"]["b"]["content"].begin().key(), "application/json");
}

TEST(Upgrade, GlobalResponsesUseTheDocumentsProduces) {
  const Json out =
      Up(WithPaths("produces: [application/xml]\n"
                   "responses:\n"
                   "  NotFound:\n"
                   "    description: missing\n"
                   "    schema: {type: string}\n"
                   "    examples: {application/json: {a: 1}}\n"
                   "    headers: {X-Rate: {type: integer, format: int32, minimum: 0}}\n"
                   "    x-r: 1\n"));
  // The media type comes from `produces`, not from the key of the example: the application/json
  // example ends up under application/xml. The value keywords of the header move down into a
  // `schema`.
  EXPECT_EQ(out["components"]["responses"]["NotFound"], Json::parse(R"({"description":"missing",
      "headers":{"X-Rate":{"schema":{"type":"integer","format":"int32","minimum":0}}},
      "content":{"application/xml":{"schema":{"type":"string"},"example":{"a":1}}},"x-r":1})"));
}

TEST(Upgrade, SecuritySchemes) {
  const Json out =
      Up(WithPaths("securityDefinitions:\n"
                   "  basic: {type: basic, description: Basic}\n"
                   "  key: {type: apiKey, name: k, in: header, x-k: 1}\n"
                   "  cookie: {type: apiKey, name: k, in: cookie}\n"
                   "  other: {type: magic}\n"
                   "  noflow: {type: oauth2}\n"
                   "  code: {type: oauth2, flow: accessCode, authorizationUrl: 'https://a', tokenUrl: 'https://t'}\n"
                   "  implicit: {type: oauth2, flow: implicit, authorizationUrl: 'https://a', scopes: {read: Read}}\n"
                   "  app: {type: oauth2, flow: application, tokenUrl: 'https://t', scopes: {}}\n"
                   "security:\n  - {}\n  - {key: []}\n"));
  // The odd inputs matter most here. A cookie location is not written, an unknown type becomes an
  // API key in the Authorization header, and oauth2 without a flow keeps an empty `flows`. The
  // flow names change from accessCode to authorizationCode and from application to
  // clientCredentials, and missing scopes are written as an empty map, as in `code`.
  EXPECT_EQ(out["components"]["securitySchemes"], Json::parse(R"({
      "basic":{"type":"http","description":"Basic","scheme":"basic"},
      "key":{"type":"apiKey","name":"k","in":"header","x-k":1},
      "cookie":{"type":"apiKey","name":"k"},
      "other":{"type":"apiKey","name":"Authorization","in":"header"},
      "noflow":{"type":"oauth2","flows":{}},
      "code":{"type":"oauth2","flows":{"authorizationCode":{"authorizationUrl":"https://a","tokenUrl":"https://t","scopes":{}}}},
      "implicit":{"type":"oauth2","flows":{"implicit":{"authorizationUrl":"https://a","scopes":{"read":"Read"}}}},
      "app":{"type":"oauth2","flows":{"clientCredentials":{"tokenUrl":"https://t","scopes":{}}}}})"));
  // The empty requirement object is kept, since in a list of alternatives it means that access
  // without credentials is allowed.
  EXPECT_EQ(out["security"], Json::parse(R"([{},{"key":[]}])"));
  // An empty list at document level says nothing and is left out. On an operation it has a meaning
  // and is kept, see OperationFieldsAndReferences.
  EXPECT_FALSE(Up(WithPaths("security: []\n")).contains("security"));
}

TEST(Upgrade, SchemaReferencesPointIntoComponents) {
  const Json out =
      Up(WithPaths("definitions:\n"
                   "  Pet: {type: object, properties: {tag: {$ref: '#/definitions/Tag'}, name: {$ref: "
                   "'#/definitions/Tag/properties/name'},\n"
                   "        other: {$ref: 'other.yaml#/definitions/Tag'}}}\n"
                   "  Tag: {type: object, properties: {name: {type: string}}}\n"));
  // Just the leading "#/definitions/" is exchanged, so a deeper path such as Tag/properties/name
  // survives behind it. A reference into another file is left alone, because that file is not
  // being upgraded here.
  const Json& props = out["components"]["schemas"]["Pet"]["properties"];
  EXPECT_EQ(props["tag"]["$ref"], "#/components/schemas/Tag");
  EXPECT_EQ(props["name"]["$ref"], "#/components/schemas/Tag/properties/name");
  EXPECT_EQ(props["other"]["$ref"], "other.yaml#/definitions/Tag");
}

// Component names OpenAPI 3.0 does not allow get new names, and every use follows.
TEST(Upgrade, ComponentNamesAreSanitised) {
  // The references spell the same names in different ways: percent-encoded ("%20" for a space,
  // "%C2%AB" for «), with the JSON Pointer escape "~1" for a slash, and with a raw space. All of
  // them have to find their component. 'a/b' refers to itself, so renaming must not follow
  // references without end.
  const std::string text = UpText(
      "swagger: '2.0'\ninfo: {title: T, version: '1'}\n"
      "paths:\n"
      "  /a:\n"
      "    get:\n"
      "      security: [{'my key': []}]\n"
      "      parameters: [{$ref: '#/parameters/page%20size'}, {$ref: '#/parameters/the~1body'}]\n"
      "      responses:\n"
      "        '200': {description: ok, schema: {$ref: '#/definitions/Pet%C2%ABx%C2%BB'}}\n"
      "        '404': {$ref: '#/responses/not found'}\n"
      "definitions:\n"
      "  'Pet«x»': {allOf: [{$ref: '#/definitions/Base'}]}\n"
      "  'Pet_x_': {type: object}\n"
      "  Base: {type: object, discriminator: kind, properties: {kind: {type: string}}, required: [kind]}\n"
      "  'a/b': {$ref: '#/definitions/a~1b'}\n"
      "parameters:\n"
      "  'page size': {name: size, in: query, type: integer}\n"
      "  'the/body': {name: body, in: body, schema: {type: object}}\n"
      "responses:\n"
      "  'not found': {description: missing}\n"
      "securityDefinitions:\n"
      "  'my key': {type: apiKey, name: k, in: header}\n");
  const Json out = Json::parse(text);
  const Json& c = out["components"];
  std::vector<std::string> schemas;
  // Parsed again with a type that keeps member order, since `out` would list the schemas
  // alphabetically and hide the order being tested.
  const auto ordered = nlohmann::ordered_json::parse(text)["components"]["schemas"];
  for (auto it = ordered.begin(); it != ordered.end(); ++it) schemas.push_back(it.key());
  // "Pet«x»" would turn into "Pet_x_", but the document already declares that name. The declared
  // one keeps it, although it comes second, and the renamed schema gets the suffix "_2". Document
  // order is unchanged.
  EXPECT_EQ(schemas, (std::vector<std::string>{"Pet_x__2", "Pet_x_", "Base", "a_b"}));
  EXPECT_EQ(c["schemas"]["a_b"]["$ref"], "#/components/schemas/a_b");
  // Data that uses the discriminator carries the schema name as its value, so renaming a schema
  // that builds on Base through `allOf` would break the match. The mapping ties the old value
  // "Pet«x»" to the new reference.
  EXPECT_EQ(c["schemas"]["Base"]["discriminator"],
            Json::parse(R"({"propertyName":"kind","mapping":{"Pet«x»":"#/components/schemas/Pet_x__2"}})"));
  EXPECT_TRUE(c["parameters"].contains("page_size"));
  EXPECT_TRUE(c["requestBodies"].contains("the_body"));
  EXPECT_TRUE(c["responses"].contains("not_found"));
  EXPECT_TRUE(c["securitySchemes"].contains("my_key"));
  const Json& op = out["paths"]["/a"]["get"];
  // Of the two parameter references one remains: the other points to a body parameter, so it
  // leaves the list and becomes the operation's `requestBody`.
  EXPECT_EQ(op["parameters"], Json::parse(R"([{"$ref":"#/components/parameters/page_size"}])"));
  EXPECT_EQ(op["requestBody"]["$ref"], "#/components/requestBodies/the_body");
  EXPECT_EQ(op["responses"]["200"]["content"]["application/json"]["schema"]["$ref"], "#/components/schemas/Pet_x__2");
  EXPECT_EQ(op["responses"]["404"]["$ref"], "#/components/responses/not_found");
  // Security requirements name their scheme by plain key and not by `$ref`, so they need the new
  // name too.
  EXPECT_EQ(op["security"], Json::parse(R"([{"my_key":[]}])"));
}

TEST(Upgrade, SwaggerOnlySchemaForms) {
  const Json out =
      Up(WithPaths("definitions:\n"
                   "  Pet: {type: object, discriminator: petType, properties: {petType: {type: string}}}\n"
                   "responses:\n"
                   "  File: {description: a file, schema: {type: file}}\n"));
  // The discriminator changes from a plain string to an object. No mapping is written, as no
  // schema here had to be renamed.
  EXPECT_EQ(out["components"]["schemas"]["Pet"]["discriminator"], Json::parse(R"({"propertyName":"petType"})"));
  // The type `file` does not exist in 3.0 and becomes a binary string. With no `produces` the
  // content falls back to application/json.
  EXPECT_EQ(out["components"]["responses"]["File"]["content"]["application/json"]["schema"],
            Json::parse(R"({"type":"string","format":"binary"})"));
}

TEST(Upgrade, PathsSortedWithExtensionsAndReferences) {
  const std::string text =
      UpText(Doc("paths:\n"
                 "  /b: {get: {responses: {'200': {description: ok}}}}\n"
                 "  /a: {x-item: 1, GET: {responses: {'200': {description: ok}, x-resp: 2}}}\n"
                 "  /B: {$ref: 'other.yaml#/paths/B'}\n"
                 "  x-paths: 3\n"));
  const Json out = Json::parse(text);
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(text)["paths"];
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  // The order is by byte value, not alphabetical without regard to case: "B" (66) comes before "a"
  // (97), and "/" (47) before "x" (120), which puts the extension last. The input has them in a
  // different order.
  EXPECT_EQ(keys, (std::vector<std::string>{"/B", "/a", "/b", "x-paths"}));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(out["paths"]["/B"], Json::parse(R"({"$ref":"other.yaml#/paths/B"})"));
  EXPECT_EQ(out["paths"]["/a"]["x-item"], 1);
  // The operation was written as `GET` and is found under `get`, so method keys are matched
  // without regard to case.
  EXPECT_EQ(out["paths"]["/a"]["get"]["responses"]["x-resp"], 2);
  EXPECT_EQ(out["paths"]["x-paths"], 3);
  EXPECT_EQ(Up(Doc("paths: {}\n"))["paths"], Json::object());
}

// `text` with its later lines indented to stand under an operation's key.
std::string Indented(std::string text) {
  // `at` stays on the line break and the next search starts behind it, so the loop moves on past
  // the inserted spaces. "a\nb" becomes "a\n", six spaces and "b". The first line is not touched,
  // because the caller has already put it at the right depth.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    text.insert(at + 1, 6, ' ');
  return text;
}

// The request body of an operation from its body and form parameters, with the precedence
// and media types of each.
TEST(Upgrade, RequestBodies) {
  struct Case {
    std::string name, operation, body;
  };
  const std::string globals =
      "parameters:\n"
      "  gb: {name: gb, in: body, schema: {type: integer}}\n"
      "  gf: {name: shared, in: formData, type: string, required: true}\n";
  // Precedence runs from a referenced global body over an inline body to form fields, whatever
  // their order in the list. Form fields become properties of one object schema. Without
  // `consumes` its media type is urlencoded, or multipart/form-data when a field is a file; with
  // `consumes`, text/plain is passed over and the two form types remain. A referenced form field
  // is expanded in place under its `name`, "shared", not under its key "gf".
  const Case cases[] = {
      {"body without consumes", "parameters: [{name: b, in: body, schema: {type: string}, x-b: 1}]",
       R"({"content":{"application/json":{"schema":{"type":"string"}}},"x-b":1})"},
      {"a reference to a global body wins",
       "parameters: [{name: b, in: body, schema: {type: string}}, {$ref: '#/parameters/gb'}]",
       R"({"$ref":"#/components/requestBodies/gb"})"},
      {"a body wins over form fields",
       "parameters: [{name: f, in: formData, type: string}, {name: b, in: body, schema: {type: string}}]",
       R"({"content":{"application/json":{"schema":{"type":"string"}}}})"},
      {"form fields without consumes", "parameters: [{name: f, in: formData, type: string}]",
       R"({"required":false,"content":{"application/x-www-form-urlencoded":{"schema":{"type":"object","properties":{"f":{"type":"string"}}}}}})"},
      {"a file field", "parameters: [{name: f, in: formData, type: file, description: F, required: true}]",
       R"({"required":true,"content":{"multipart/form-data":{"schema":{"type":"object","properties":{"f":{"type":"string","format":"binary","description":"F"}},"required":["f"]}}}})"},
      {"form media types of consumes, in order",
       "consumes: [text/plain, 'application/x-www-form-urlencoded', multipart/form-data]\nparameters: [{name: f, in: "
       "formData, type: integer, x-f: 1}]",
       R"({"required":false,"content":{"application/x-www-form-urlencoded":{"schema":{"type":"object","properties":{"f":{"type":"integer","x-f":1}}}},
           "multipart/form-data":{"schema":{"type":"object","properties":{"f":{"type":"integer","x-f":1}}}}}})"},
      {"a reference to a global form field", "parameters: [{$ref: '#/parameters/gf'}]",
       R"({"required":true,"content":{"application/x-www-form-urlencoded":{"schema":{"type":"object","properties":{"shared":{"type":"string"}},"required":["shared"]}}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = Up(Doc(globals + "paths:\n  /a:\n    post:\n      " + Indented(c.operation) +
                            "\n      responses: {'200': {description: ok}}\n"));
    // For form fields `required` is written even when false, and turns true when a field is
    // required; the field's name is then also listed in the schema.
    EXPECT_EQ(out["paths"]["/a"]["post"]["requestBody"], Json::parse(c.body));
    // In these cases the parameters are all body or form ones, so the list is omitted instead of
    // being left empty.
    EXPECT_FALSE(out["paths"]["/a"]["post"].contains("parameters"));
  }
}

// Body and form parameters of a path item belong to each of its operations; an operation's own
// parameter of the same name and location wins.
TEST(Upgrade, PathLevelBodyAndFormParameters) {
  const Json out =
      Up(Doc("parameters:\n  gb: {name: gb, in: body, schema: {type: integer}}\n"
             "paths:\n"
             "  /form:\n"
             "    parameters: [{name: f, in: formData, type: string}, {name: g, in: formData, type: string}, {name: q, "
             "in: query, type: string}]\n"
             "    post: {parameters: [{name: f, in: formData, type: integer}], responses: {'200': {description: ok}}}\n"
             "    put: {responses: {'200': {description: ok}}}\n"
             "  /body:\n"
             "    parameters: [{$ref: '#/parameters/gb'}]\n"
             "    post: {responses: {'200': {description: ok}}}\n"
             "    put: {parameters: [{name: own, in: body, schema: {type: string}}], responses: {'200': {description: "
             "ok}}}\n"));
  const Json& form = out["paths"]["/form"];
  // Just the query parameter stays on the path item. The form fields have moved into the
  // operations' request bodies, since a 3.0 path item has no request body of its own.
  EXPECT_EQ(form["parameters"], Json::parse(R"([{"name":"q","in":"query","schema":{"type":"string"}}])"));
  auto props = [](const Json& op) {
    return op["requestBody"]["content"]["application/x-www-form-urlencoded"]["schema"]["properties"];
  };
  // `post` redeclares `f` as integer and still inherits `g`; `put` declares nothing and gets both
  // fields as the path item gave them.
  EXPECT_EQ(props(form["post"]), Json::parse(R"({"f":{"type":"integer"},"g":{"type":"string"}})"));
  EXPECT_EQ(props(form["put"]), Json::parse(R"({"f":{"type":"string"},"g":{"type":"string"}})"));
  const Json& body = out["paths"]["/body"];
  EXPECT_FALSE(body.contains("parameters"));
  EXPECT_EQ(body["post"]["requestBody"], Json::parse(R"({"$ref":"#/components/requestBodies/gb"})"));
  // The operation's inline body beats the reference inherited from the path item. This is the
  // reverse of a single list, where the reference wins, so the level has to be decided first.
  EXPECT_EQ(body["put"]["requestBody"]["content"]["application/json"]["schema"], Json::parse(R"({"type":"string"})"));
}

TEST(Upgrade, ParameterStyles) {
  struct Case {
    std::string in, format;
    Json style, explode;
  };
  // Null in the last two columns means the member is not written. That happens where 3.0 has no
  // matching style (pipes in a path, multi in a header) and where its defaults already say csv, as
  // for path and header without a format. tsv has no counterpart either, but in a query it falls
  // back to form without explode.
  const Case cases[] = {
      {"query", "csv", "form", false},
      {"query", "ssv", "spaceDelimited", false},
      {"query", "pipes", "pipeDelimited", false},
      {"query", "multi", "form", true},
      {"query", "tsv", "form", false},
      {"path", "csv", "simple", false},
      {"header", "csv", "simple", false},
      {"path", "pipes", nullptr, nullptr},
      {"header", "multi", nullptr, nullptr},
      // Swagger's default for arrays is csv, which OpenAPI's query default (explode) is not.
      {"query", "", "form", false},
      {"path", "", nullptr, nullptr},
      {"header", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " " + c.format);
    const std::string format = c.format.empty() ? "" : ", collectionFormat: " + c.format;
    // The same template serves the three locations. `required: true` is there for the path rows,
    // where it is mandatory.
    const Json out = Up(Doc("paths:\n  /a/{p}:\n    get:\n      parameters: [{name: p, in: " + c.in +
                            ", required: true, type: array, items: {type: string}" + format +
                            "}]\n      responses: {'200': {description: ok}}\n"));
    const Json& p = out["paths"]["/a/{p}"]["get"]["parameters"][0];
    EXPECT_EQ(p.value("style", Json()), c.style);
    EXPECT_EQ(p.value("explode", Json()), c.explode);
  }
}

// Parameter and header schemas keep every value keyword, nested items included.
TEST(Upgrade, ParameterAndHeaderSchemas) {
  // Spliced into a top-level parameter and into items two levels down, so that one expected value
  // can check both depths.
  const std::string keywords =
      "format: int32, default: 5, enum: [1, 5], maximum: 10, exclusiveMaximum: true, minimum: 1, exclusiveMinimum: "
      "false, "
      "multipleOf: 1";
  const Json out =
      Up(Doc("paths:\n  /a:\n    get:\n      parameters:\n"
             "        - {name: n, in: query, type: Integer, allowEmptyValue: true, " +
             keywords +
             ", x-p: 1}\n"
             "        - {name: s, in: header, type: string, maxLength: 9, minLength: 2, pattern: '^a'}\n"
             "        - {name: m, in: query, type: array, maxItems: 3, minItems: 1, uniqueItems: true, "
             "collectionFormat: multi,\n"
             "           items: {type: array, x-i: 1, items: {type: integer, " +
             keywords +
             "}}}\n"
             "      responses:\n"
             "        '200':\n"
             "          description: ok\n"
             "          headers: {H: {type: array, description: D, maxItems: 2, items: {type: string, enum: [a]}}}\n"));
  const Json& ps = out["paths"]["/a"]["get"]["parameters"];
  const Json value = Json::parse(R"({"type":"integer","format":"int32","default":5,"enum":[1,5],"maximum":10,
      "exclusiveMaximum":true,"minimum":1,"exclusiveMinimum":false,"multipleOf":1})");
  // The type was given as `Integer` and comes out in lower case. `exclusiveMinimum: false` is kept
  // as written, not dropped as a default.
  EXPECT_EQ(ps[0]["schema"], value);
  // `allowEmptyValue` and the extension describe the parameter, so they stay beside the schema and
  // not inside it.
  EXPECT_EQ(ps[0]["allowEmptyValue"], true);
  EXPECT_EQ(ps[0]["x-p"], 1);
  EXPECT_EQ(ps[1]["schema"], Json::parse(R"({"type":"string","maxLength":9,"minLength":2,"pattern":"^a"})"));
  Json nested = Json::parse(R"({"type":"array","maxItems":3,"minItems":1,"uniqueItems":true,
      "items":{"type":"array","x-i":1}})");
  // The innermost items reuse `value`, which keeps the two expectations from drifting apart.
  // `collectionFormat` has no place in the schema; it is expressed by the style of the parameter.
  nested["items"]["items"] = value;
  EXPECT_EQ(ps[2]["schema"], nested);
  // The header's description stays on the header, while the array keywords, the enum of its items
  // included, go into the schema.
  EXPECT_EQ(
      out["paths"]["/a"]["get"]["responses"]["200"]["headers"]["H"],
      Json::parse(
          R"({"description":"D","schema":{"type":"array","maxItems":2,"items":{"type":"string","enum":["a"]}}})"));
}

TEST(Upgrade, OperationFieldsAndReferences) {
  const Json out = Up(
      Doc("produces: [application/xml, application/json]\n"
          "paths:\n"
          "  /a:\n"
          "    get:\n"
          "      operationId: list\n      summary: S\n      description: D\n      deprecated: true\n      tags: [t]\n"
          "      externalDocs: {url: 'https://docs.io'}\n      security: []\n      x-op: 1\n"
          "      parameters: [{$ref: '#/parameters/nowhere'}, {$ref: ''}]\n"
          "      responses:\n"
          "        '200': {description: ok, schema: {type: string}, examples: {application/json: j, text/csv: c}}\n"
          "        '204': {description: none, examples: {application/json: j}}\n"
          "        '404': {$ref: '#/responses/'}\n"
          "        default: {description: error}\n"
          "    put: {responses: {'200': {description: ok}}}\n"));
  const Json& get = out["paths"]["/a"]["get"];
  EXPECT_EQ(get["operationId"], "list");
  EXPECT_EQ(get["summary"], "S");
  EXPECT_EQ(get["description"], "D");
  EXPECT_EQ(get["deprecated"], true);
  EXPECT_EQ(get["tags"], Json::array({"t"}));
  EXPECT_EQ(get["externalDocs"], Json::parse(R"({"url":"https://docs.io"})"));
  // An empty list on an operation is kept because it switches off the document's security
  // requirements; dropping it would bring them back for this operation.
  EXPECT_EQ(get["security"], Json::array());
  EXPECT_EQ(get["x-op"], 1);
  // A reference to a parameter that does not exist is still rewritten, and the one with an empty
  // `$ref` is dropped.
  EXPECT_EQ(get["parameters"], Json::parse(R"([{"$ref":"#/components/parameters/nowhere"}])"));
  // Both media types of `produces` get the schema and the application/json example. The text/csv
  // example is not used, as that type is not produced.
  EXPECT_EQ(get["responses"]["200"]["content"],
            Json::parse(R"({"application/xml":{"schema":{"type":"string"},"example":"j"},
      "application/json":{"schema":{"type":"string"},"example":"j"}})"));
  // Without a schema no content is written, so the example of this response is lost.
  EXPECT_EQ(get["responses"]["204"], Json::parse(R"({"description":"none"})"));
  EXPECT_EQ(get["responses"]["404"], Json::parse(R"({"$ref":"#/components/responses/"})"));
  EXPECT_EQ(get["responses"]["default"], Json::parse(R"({"description":"error"})"));
  // An operation that says nothing about security stays that way, in contrast to the empty list of
  // `get`.
  EXPECT_FALSE(out["paths"]["/a"]["put"].contains("security"));
}

// The shared schema objects carry the rewrite back into the Swagger document, and a second
// upgrade of it gives the same result.
TEST(Upgrade, SharedSchemasAndRepeatedUpgrades) {
  // One document is used for both calls on purpose: the second upgrade meets references that
  // already point into components and must leave them as they are.
  auto doc = LoadDoc(WithPaths("definitions:\n  A: {$ref: '#/definitions/B'}\n  B: {type: file}\n"));
  ASSERT_TRUE(doc);
  auto first = sw::Upgrade(support::Context(), doc.get());
  auto second = sw::Upgrade(support::Context(), doc.get());
  ASSERT_TRUE(first && second);
  const auto& a = doc->Definitions->GetOrZero("A");
  EXPECT_EQ(a->GetRef(), "#/components/schemas/B");
  // Compares addresses, not contents: the result holds the very schema object of the source
  // document, so a later change to one shows in the other.
  EXPECT_EQ((*first)->Components->Schemas->GetOrZero("A").get(), a.get());
  std::string e1, e2;
  EXPECT_EQ(conf::detail::Write(**first, "json", e1), conf::detail::Write(**second, "json", e2));
}

// The conformance check itself rejects what OpenAPI 3.0 cannot say (items by position; a list
// of types it can, as `nullable` and alternatives).
TEST(UpgradeConformance, RejectsWhatThreeZeroCannotExpress) {
  // The conversion goes through and carries the list form of `items` over, but 3.0 wants a single
  // schema there, so validation against the 3.0 schema has to fail. This guards the corpus test
  // above, which would prove little if the check accepted everything.
  const Checked c = CheckText(WithPaths("definitions:\n  A: {type: array, items: [{type: string}, {type: integer}]}\n"));
  EXPECT_TRUE(c.check.converted);
  EXPECT_FALSE(c.check.schemaValid);
}

}  // namespace upgrade_test
