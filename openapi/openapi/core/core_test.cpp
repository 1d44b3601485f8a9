// The core twins: their layout against the described tables, whole documents read at node
// level, and the behaviour that belongs to the twins (the reference form, held-by-value
// properties, map-shaped twins and their key lookups).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/openapi/core/core.h"
#include "support/context.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi::core {
namespace {

namespace rf = support::reflect;
namespace y = support::yaml;
using marshaller::Findings;

// Ends each message with a newline, so no findings gives an empty string. Tests search this text
// for a fragment and also print it when an expectation fails.
std::string Messages(const Findings& findings) {
  std::string out;
  for (const auto& f : findings) out += f.Message() + "\n";
  return out;
}

// Parses the text and fills `out` from the document node, not from its first child. A parse
// failure or a hard error is recorded as a test failure and then returned as empty findings, so a
// caller that expects no findings still fails through the expectation recorded here.
template <class T>
Findings Read(std::string_view text, T& out) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  if (!doc) return {};
  support::Context ctx;
  auto r = marshaller::UnmarshalCore(ctx, "", *doc, out);
  // The message is asked for only on failure, since an expected that holds a value has no error to
  // read.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : Findings{};
}

// One described field: name, document key, kind of the value ("string", "ptr", "slice",
// "struct"), required.
struct FieldRow {
  // `required` comes last and defaults to false, so rows for optional keys can leave it out.
  std::string name, key, kind;
  bool required = false;
};
// What one twin must look like. `type` is borrowed from the reflection data, `model` is the tag on
// the base, and `fields` leaves out the CoreModel base, so row i describes field i + 1.
struct TwinTable {
  const rf::TypeInfo* type;
  std::string model;
  std::vector<FieldRow> fields;
};

// Names the kind a row of the tables states, looking through the property node around a value.
// Title of Info, a node over a string, gives "string", Contact gives "ptr", and Responses of
// Operation, held by value, gives "struct". A field that is no node, such as Extensions, gives its
// own kind.
std::string KindOf(const rf::FieldInfo& f) {
  const auto node = [](const rf::TypeInfo& t) {
    // A node is recognised by shape alone: a record of five fields whose third is `Value`. The
    // count is tested before the third field is read, so a shorter record is never indexed past
    // its end. A change to the fields of the node type must be repeated here.
    return t.Kind() == rf::Kind::Record && t.NumFields() == 5 && t.Field(2).Name() == "Value";
  };
  // A property node, or a reference to one: the kind of its value.
  const rf::TypeInfo& t = f.Type().Kind() == rf::Kind::Optional && node(f.Type().Deref()) ? f.Type().Deref() : f.Type();
  if (node(t)) return std::string(rf::KindName(t.Field(2).Type().Kind()));
  return std::string(rf::KindName(t.Kind()));
}

// Compares the reflected fields of each twin with a hand-written table by position, so the order
// of the rows matters as much as their contents. Adding, moving or retagging a field means
// changing its row too.
TEST(CoreTwins, FieldsMatchTheDescribedTables) {
  RegisterCoreTypes();
  const std::string s = "string", p = "ptr", l = "slice", st = "struct";
  // Rows shared by several tables. Extensions carries the key "extensions" like a property, while
  // the embedded map has an empty key because its entries are not one named property.
  const FieldRow ext{"Extensions", "extensions", p, false};
  const FieldRow map{"Map", "", p, false};
  const std::vector<TwinTable> tables = {
      {&rf::TypeOf<Info>(), "info",
       {{"Title", "title", s, true}, {"Version", "version", s, true}, {"Summary", "summary", p},
        {"Description", "description", p}, {"TermsOfService", "termsOfService", p}, {"Contact", "contact", p},
        {"License", "license", p}, ext}},
      {&rf::TypeOf<Contact>(), "contact", {{"Name", "name", p}, {"URL", "url", p}, {"Email", "email", p}, ext}},
      {&rf::TypeOf<License>(), "license",
       {{"Name", "name", s, true}, {"Identifier", "identifier", p}, {"URL", "url", p}, ext}},
      {&rf::TypeOf<Tag>(), "tag",
       {{"Name", "name", s, true}, {"Summary", "summary", p}, {"Description", "description", p},
        {"ExternalDocs", "externalDocs", p}, {"Parent", "parent", p}, {"Kind", "kind", p}, ext}},
      {&rf::TypeOf<Server>(), "server",
       {{"URL", "url", s, true}, {"Description", "description", p}, {"Name", "name", p},
        {"Variables", "variables", p}, ext}},
      {&rf::TypeOf<ServerVariable>(), "serverVariable",
       {{"Default", "default", s, true}, {"Enum", "enum", l}, {"Description", "description", p}, ext}},
      {&rf::TypeOf<Parameter>(), "parameter",
       {{"Name", "name", s, true}, {"In", "in", s, true}, {"Description", "description", p},
        {"Required", "required", p}, {"Deprecated", "deprecated", p}, {"AllowEmptyValue", "allowEmptyValue", p},
        {"Style", "style", p}, {"Explode", "explode", p}, {"AllowReserved", "allowReserved", p},
        {"Schema", "schema", p}, {"Content", "content", p}, {"Example", "example", p}, {"Examples", "examples", p},
        ext}},
      {&rf::TypeOf<Header>(), "header",
       {{"Description", "description", p}, {"Required", "required", p}, {"Deprecated", "deprecated", p},
        {"Style", "style", p}, {"Explode", "explode", p}, {"Schema", "schema", p}, {"Content", "content", p},
        {"Example", "example", p}, {"Examples", "examples", p}, ext}},
      {&rf::TypeOf<Example>(), "example",
       {{"Summary", "summary", p}, {"Description", "description", p}, {"Value", "value", p},
        {"ExternalValue", "externalValue", p}, {"DataValue", "dataValue", p},
        {"SerializedValue", "serializedValue", p}, ext}},
      {&rf::TypeOf<RequestBody>(), "requestBody",
       {{"Description", "description", p}, {"Content", "content", p, true}, {"Required", "required", p}, ext}},
      {&rf::TypeOf<MediaType>(), "mediaType",
       {{"Schema", "schema", p}, {"ItemSchema", "itemSchema", p}, {"Encoding", "encoding", p},
        {"PrefixEncoding", "prefixEncoding", l}, {"ItemEncoding", "itemEncoding", p}, {"Example", "example", p},
        {"Examples", "examples", p}, ext}},
      {&rf::TypeOf<Encoding>(), "encoding",
       {{"ContentType", "contentType", p}, {"Headers", "headers", p}, {"Style", "style", p},
        {"Explode", "explode", p}, {"AllowReserved", "allowReserved", p}, ext}},
      {&rf::TypeOf<SecurityScheme>(), "securityScheme",
       {{"Type", "type", s, true}, {"Description", "description", p}, {"Name", "name", p}, {"In", "in", p},
        {"Scheme", "scheme", p}, {"BearerFormat", "bearerFormat", p}, {"Flows", "flows", p},
        {"OpenIdConnectUrl", "openIdConnectUrl", p}, {"OAuth2MetadataUrl", "oauth2MetadataUrl", p},
        {"Deprecated", "deprecated", p}, ext}},
      {&rf::TypeOf<OAuthFlows>(), "oAuthFlows",
       {{"Implicit", "implicit", p}, {"Password", "password", p}, {"ClientCredentials", "clientCredentials", p},
        {"AuthorizationCode", "authorizationCode", p}, {"DeviceAuthorization", "deviceAuthorization", p}, ext}},
      {&rf::TypeOf<OAuthFlow>(), "oAuthFlow",
       {{"AuthorizationURL", "authorizationUrl", p}, {"DeviceAuthorizationURL", "deviceAuthorizationUrl", p},
        {"TokenURL", "tokenUrl", p}, {"RefreshURL", "refreshUrl", p}, {"Scopes", "scopes", p}, ext}},
      {&rf::TypeOf<SecurityRequirement>(), "securityRequirement", {map}},
      {&rf::TypeOf<Paths>(), "paths", {map, ext}},
      {&rf::TypeOf<Callback>(), "callback", {map, ext}},
      {&rf::TypeOf<PathItem>(), "pathItem",
       {map, {"Summary", "summary", p}, {"Description", "description", p}, {"Servers", "servers", l},
        {"Parameters", "parameters", l}, {"AdditionalOperations", "additionalOperations", p}, ext}},
      {&rf::TypeOf<Operation>(), "operation",
       {{"OperationID", "operationId", p}, {"Summary", "summary", p}, {"Description", "description", p},
        {"Tags", "tags", l}, {"Servers", "servers", l}, {"Security", "security", l},
        {"Parameters", "parameters", l}, {"RequestBody", "requestBody", p}, {"Responses", "responses", st, true},
        {"Callbacks", "callbacks", p}, {"Deprecated", "deprecated", p}, {"ExternalDocs", "externalDocs", p}, ext}},
      {&rf::TypeOf<Responses>(), "responses", {map, {"Default", "default", p}, ext}},
      {&rf::TypeOf<Response>(), "response",
       {{"Description", "description", s, true}, {"Headers", "headers", p}, {"Content", "content", p},
        {"Links", "links", p}, ext}},
      {&rf::TypeOf<Link>(), "link",
       {{"OperationID", "operationId", p}, {"OperationRef", "operationRef", p}, {"Parameters", "parameters", p},
        {"RequestBody", "requestBody", p}, {"Description", "description", p}, {"Server", "server", p}, ext}},
      {&rf::TypeOf<Components>(), "components",
       {{"Schemas", "schemas", p}, {"Responses", "responses", p}, {"Parameters", "parameters", p},
        {"Examples", "examples", p}, {"RequestBodies", "requestBodies", p}, {"Headers", "headers", p},
        {"SecuritySchemes", "securitySchemes", p}, {"Links", "links", p}, {"Callbacks", "callbacks", p},
        {"PathItems", "pathItems", p}, ext}},
      {&rf::TypeOf<OpenAPI>(), "openapi",
       {{"OpenAPI", "openapi", s, true}, {"Self", "$self", p}, {"Info", "info", st, true},
        {"ExternalDocs", "externalDocs", p}, {"Tags", "tags", l}, {"Servers", "servers", l},
        {"Security", "security", l}, {"Paths", "paths", p}, {"Webhooks", "webhooks", p},
        {"Components", "components", p}, {"JSONSchemaDialect", "jsonSchemaDialect", p}, ext}},
      {&rf::TypeOf<Reference<Parameter>>(), "reference",
       {{"Reference", "$ref", p}, {"Summary", "summary", p}, {"Description", "description", p},
        {"Object", "", p}}},
  };
  // The first field of each type is its CoreModel base, which is why the count is one more than
  // the rows and the row index is shifted by one below.
  for (const TwinTable& table : tables) {
    const rf::TypeInfo& t = *table.type;
    SCOPED_TRACE(std::string(t.Name()));
    // Stops the test on a wrong count, because the loop below would otherwise ask for fields that
    // do not exist.
    ASSERT_EQ(t.NumFields(), table.fields.size() + 1);
    EXPECT_EQ(t.Field(0).Name(), "CoreModel");
    EXPECT_EQ(t.Field(0).Tags().Get("model"), table.model);
    const marshaller::CachedFieldMaps& cache = marshaller::GetFieldMapCached(t);
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
      const FieldRow& want = table.fields[i];
      const rf::FieldInfo& f = t.Field(i + 1);
      EXPECT_EQ(f.Name(), want.name) << i;
      EXPECT_EQ(f.Tags().Get("key"), want.key) << want.name;
      EXPECT_EQ(KindOf(f), want.kind) << want.name;
      // Only the map of a map-shaped twin is embedded; Object of a reference also has an empty key
      // but is an ordinary field.
      EXPECT_EQ(f.Embedded(), want.name == "Map") << want.name;
      // The embedded map, Object and Extensions are left out here, as they are not single named
      // keys of the document. The count after the loop still catches one of them being listed as
      // required.
      if (!want.key.empty() && want.key != "extensions") {
        EXPECT_EQ(cache.RequiredFields.contains(want.key), want.required) << want.name;
      }
    }
    // With each required key found above, an equal count proves that the cache holds no required
    // key beyond those in the table.
    std::size_t required = 0;
    for (const FieldRow& f : table.fields) required += f.required ? 1 : 0;
    EXPECT_EQ(cache.RequiredFields.size(), required);
  }
}

// Reads the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every example document reads at node level without a hard error; Swagger 2.0 documents
// give findings (they have no `openapi` key), and OpenAPI documents reach every operation.
TEST(CoreTwins, EveryExampleDocumentReads) {
  RegisterCoreTypes();
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  int read = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    // Directories and files of other kinds, such as readme texts, are passed over before anything
    // is parsed.
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml" && ext != ".json")) continue;
    SCOPED_TRACE(entry.path().string());
    auto tree = y::Parse(ReadFile(entry.path()));
    ASSERT_TRUE(tree.has_value());
    // Fresh for each file, so presence flags and nodes of one document cannot satisfy the checks
    // on the next.
    OpenAPI doc;
    support::Context ctx;
    auto findings = marshaller::UnmarshalCore(ctx, "", *tree, doc);
    ASSERT_TRUE(findings.has_value()) << findings.error().Message();
    ++read;
    // The version is taken from a directory in the path, not from the contents. A Swagger file
    // must yield at least one finding and no `openapi` key, and the checks below do not apply to
    // it.
    const bool swagger = entry.path().string().find("/2.0/") != std::string::npos;
    if (swagger) {
      EXPECT_FALSE(findings->empty());
      EXPECT_FALSE(doc.OpenAPI.Present);
      continue;
    }
    EXPECT_TRUE(doc.OpenAPI.Present);
    EXPECT_TRUE(doc.Info.Present) << Messages(*findings);
    // A document may have no `paths`, and then there is nothing to walk.
    if (!doc.Paths.Value) continue;
    doc.Paths.Value->All()([&](const std::string& path, const RefPtr<PathItem>& item) {
      // With a null root as the fallback, a non-null answer can only come from the key itself, so
      // this proves that the lookup found it. The same holds for the methods below.
      EXPECT_NE(doc.Paths.Value->GetMapKeyNodeOrRoot(path, nullptr), nullptr) << path;
      // A path item given as a `$ref` has no object, and so no operations to visit.
      if (item && item->Object) {
        item->Object->All()([&](const std::string& method, const std::shared_ptr<Operation>& op) {
          EXPECT_NE(op, nullptr) << method;
          EXPECT_NE(item->Object->GetMapKeyNodeOrRoot(method, nullptr), nullptr) << method;
          return true;
        });
      }
      return true;
    });
  }
  // Guards against passing on a suite directory that exists but holds few or no documents.
  EXPECT_GT(read, 50);
}

constexpr std::string_view kDocument = R"(openapi: 3.1.0
info:
  title: Pets
  version: "1"
  termsOfService: https://example.com/terms
servers:
  - url: https://a.example.com
  - url: https://{region}.example.com
    variables:
      region:
        default: eu
paths:
  /pets: &pets
    get: &list
      responses:
        "200": &ok
          description: ok
        default:
          description: error
        x-note: yes
      callbacks:
        onEvent:
          "{$request.body#/url}": &hook
            post:
              responses:
                "204": *ok
  /copy: *pets
  /other:
    put: *list
    post: *list
    parameters:
      - $ref: "#/components/parameters/limit"
      - name: q
        in: query
components:
  parameters:
    limit:
      name: limit
      in: query
  responses:
    Ok: *ok
)";

// Reads one document and checks that values, key nodes and line numbers agree, including the
// fallbacks of the lookups for an unknown key, an index past the end and a property that is
// absent.
TEST(CoreTwins, DocumentKeysAreTiedToTheirNodes) {
  RegisterCoreTypes();
  OpenAPI doc;
  const Findings findings = Read(kDocument, doc);
  EXPECT_TRUE(findings.empty()) << Messages(findings);
  EXPECT_EQ(doc.Info.Value.Title.Value, "Pets");
  ASSERT_NE(doc.Info.Value.TermsOfService.KeyNode, nullptr);
  EXPECT_EQ(doc.Info.Value.TermsOfService.KeyNode->Line, 5);
  ASSERT_EQ(doc.Servers.Value.size(), 2u);
  // Index 1 is the second and last server, so its own node comes back. Index 2 is past the end and
  // falls back to the node of the whole list, not to the null root that was passed.
  EXPECT_EQ(doc.Servers.GetSliceValueNodeOrRoot(1, nullptr), doc.Servers.Value[1]->RootNode);
  EXPECT_EQ(doc.Servers.GetSliceValueNodeOrRoot(2, nullptr), doc.Servers.ValueNode);
  const auto& vars = doc.Servers.Value[1]->Variables;
  // Three outcomes of one lookup: a known key gives its key node, an unknown key gives the value
  // node of the property, and for the first server, which has no `variables`, the root that was
  // passed comes back, here null.
  EXPECT_EQ(vars.GetMapKeyNodeOrRoot("region", nullptr)->Line, 10);
  EXPECT_EQ(vars.GetMapKeyNodeOrRoot("zone", nullptr), vars.ValueNode);
  EXPECT_EQ(doc.Servers.Value[0]->Variables.GetMapKeyNodeOrRoot("region", nullptr), nullptr);

  // Entries whose value carries an anchor, and entries that are aliases, are read like others.
  const Paths& paths = *doc.Paths.Value;
  // An entry that is an alias counts as one of its own: `/pets`, `/copy` and `/other` make three.
  ASSERT_EQ(paths.Len(), 3);
  // The line form of the lookup gives -1 when the key is missing and the root to fall back on is
  // null.
  EXPECT_EQ(paths.GetMapKeyNodeOrRootLine("/pets", nullptr), 13);
  EXPECT_EQ(paths.GetMapKeyNodeOrRootLine("/none", nullptr), -1);
  // `/copy` is an alias of `/pets`, so each check in the loop must hold for both, down to the
  // response and the callback.
  for (const char* path : {"/pets", "/copy"}) {
    auto [item, ok] = paths.Get(path);
    ASSERT_TRUE(ok && item && item->Object) << path;
    auto [op, has] = item->Object->Get("get");
    ASSERT_TRUE(has && op) << path;
    const Responses& responses = op->Responses.Value;
    EXPECT_TRUE(op->Responses.Present);
    // Three keys stand under `responses`, but only "200" is an entry of the map: `default` goes to
    // the Default field and `x-note` to Extensions. Key lookup still covers all three, as the next
    // lines show.
    EXPECT_EQ(responses.Len(), 1);
    EXPECT_TRUE(responses.Default.Present);
    EXPECT_NE(responses.GetMapKeyNodeOrRoot("200", nullptr), nullptr);
    EXPECT_NE(responses.GetMapKeyNodeOrRoot("default", nullptr), nullptr);
    EXPECT_NE(responses.GetMapKeyNodeOrRoot("x-note", nullptr), nullptr);
    ASSERT_TRUE(responses.Extensions && responses.Extensions->Has("x-note"));
    // Callbacks nest two maps: the outer one is keyed by the callback name, the inner one by the
    // runtime expression, which is kept as plain text.
    auto [cb, found] = op->Callbacks.Value->Get("onEvent");
    ASSERT_TRUE(found && cb && cb->Object);
    EXPECT_EQ(cb->Object->Len(), 1);
    EXPECT_TRUE(cb->Object->Has("{$request.body#/url}"));
  }
  auto [other, ok] = paths.Get("/other");
  ASSERT_TRUE(ok && other->Object);
  EXPECT_TRUE(other->Object->Has("put"));
  const ParameterList& params = other->Object->Parameters.Value;
  ASSERT_EQ(params.size(), 2u);
  // Reading does not follow a `$ref`: the target stays as text and Object stays null, although the
  // component exists in the same document. The second entry has no `$ref` and is read into Object.
  EXPECT_EQ(*params[0]->Reference.Value, "#/components/parameters/limit");
  EXPECT_EQ(params[0]->Object, nullptr);
  ASSERT_NE(params[1]->Object, nullptr);
  EXPECT_EQ(params[1]->Object->Name.Value, "q");
  // This entry is an alias to the response anchored under `/pets`, so its description has to come
  // from there.
  auto [ok_response, has_ok] = doc.Components.Value->Responses.Value->Get("Ok");
  ASSERT_TRUE(has_ok && ok_response->Object);
  EXPECT_EQ(ok_response->Object->Description.Value, "ok");
}

// Shows what is left when keys are missing: properties held by pointer stay null, while those held
// by value exist but are not present. The short cases at the end cover other required keys.
TEST(CoreTwins, RequiredKeysAndHeldValues) {
  RegisterCoreTypes();
  OpenAPI doc;
  // Two things are missing, at two depths: `info` at the top and `responses` in the operation.
  // Both must be reported in one read, and the rest of the document must still be filled.
  const Findings findings = Read("openapi: 3.0.3\npaths:\n  /a:\n    get:\n      summary: s\n", doc);
  const std::string text = Messages(findings);
  EXPECT_NE(text.find("`openapi.info` is required"), std::string::npos) << text;
  EXPECT_NE(text.find("`operation.responses` is required"), std::string::npos) << text;
  // Info is held by value, so its object is there even without the key. Present is what tells the
  // two cases apart, and the null RootNode shows that nothing was read into it.
  EXPECT_FALSE(doc.Info.Present);
  EXPECT_EQ(doc.Info.Value.RootNode, nullptr);
  EXPECT_EQ(doc.Components.Value, nullptr);
  auto [item, ok] = doc.Paths.Value->Get("/a");
  ASSERT_TRUE(ok && item->Object);
  auto [op, has] = item->Object->Get("get");
  ASSERT_TRUE(has && op);
  EXPECT_FALSE(op->Responses.Present);
  // Without the key the embedded map is never made, so Map is null. Length and key lookup must
  // cope with that: Len gives 0 and the lookup returns the root it was given.
  EXPECT_EQ(op->Responses.Value.Map, nullptr);
  EXPECT_EQ(op->Responses.Value.Len(), 0);
  const auto root = std::make_shared<y::Node>();
  EXPECT_EQ(op->Responses.Value.GetMapKeyNodeOrRoot("200", root), root);

  Server server;
  EXPECT_NE(Messages(Read("description: x\n", server)).find("`server.url` is required"), std::string::npos);
  RequestBody body;
  EXPECT_NE(Messages(Read("description: x\n", body)).find("`requestBody.content` is required"), std::string::npos);
  SecurityRequirement req;
  // A security requirement has no Extensions field, so `x-other` is an ordinary entry here, unlike
  // `x-note` among the responses. An empty scope list is valid as well.
  EXPECT_TRUE(Read("api_key: []\nx-other: [a]\n", req).empty());
  EXPECT_EQ(req.Len(), 2);
  EXPECT_TRUE(req.Has("x-other"));
}

// Findings of an operation's held responses and of the maps, one case per fault.
TEST(CoreTwins, FindingsOfOperationsAndMaps) {
  RegisterCoreTypes();
  // `contains` must occur in the messages; `absent` must not, and is left empty where nothing is
  // ruled out.
  struct Case {
    std::string text, contains, absent;
  };
  // A `responses` key that has the wrong type, or is null, is a type mismatch and must not be
  // reported as missing too. The cases about callbacks and parameters give an empty `responses`,
  // so that the required key adds no finding. In the last case, the number 200 and the text "200"
  // are the same key.
  const std::vector<Case> cases = {
      {"responses: [a]\n", "operation.responses", "is required"},
      {"responses: ~\n", "operation.responses expected `object`", "is required"},
      {"responses:\n  \"200\": {}\n", "`response.description` is required", ""},
      {"callbacks: [a]\nresponses: {}\n", "expected mapping node for sequenced map", ""},
      {"parameters:\n  - [a]\nresponses: {}\n", "reference expected `object`, got sequence", ""},
      {"responses:\n  200: {description: a}\n  \"200\": {description: b}\n", "duplicate", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Operation op;
    const std::string text = Messages(Read(c.text, op));
    EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    // The empty string is found at position 0 of any text, so without this test each case that
    // rules nothing out would fail.
    if (!c.absent.empty()) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
  }
  Operation op;
  // The duplicate is one finding and not a hard error. The map keeps a single entry holding the
  // later value, b.
  EXPECT_TRUE(Read("responses:\n  200: {description: a}\n  \"200\": {description: b}\n", op).size() == 1);
  ASSERT_EQ(op.Responses.Value.Len(), 1);
  EXPECT_EQ(op.Responses.Value.Get("200").first->Object->Description.Value, "b");
}


// Keys held by reference read, locate and tell presence as inline ones do: a key that is absent
// has nothing made for it, one read with a finding keeps its nodes but is not present, a
// duplicate takes the last occurrence.
TEST(CoreTwins, KeysHeldByReferenceReadAsInlineOnes) {
  RegisterCoreTypes();
  Parameter param;
  const Findings found =
      Read("name: a\nin: query\ndescription: first\nstyle: [x]\ndescription: second\n", param);
  EXPECT_EQ(found.size(), 2u) << Messages(found);  // the duplicate, the mismatch of `style`
  // The property itself is tested first, since it is made only when its key occurs, and then the
  // value inside it.
  ASSERT_TRUE(param.Description);
  EXPECT_TRUE(param.Description.IsPresent());
  ASSERT_TRUE(param.Description->Value);
  EXPECT_EQ(*param.Description->Value, "second");
  EXPECT_EQ(param.Description->Key, "description");
  EXPECT_EQ(param.Description.GetKeyNodeOrRootLine(param.RootNode), 5);
  EXPECT_TRUE(param.Name.IsPresent());  // inline: the same question, the same answer

  ASSERT_TRUE(param.Style);
  EXPECT_FALSE(param.Style.IsPresent());
  EXPECT_EQ(param.Style.GetKeyNode()->Line, 4);
  EXPECT_EQ(param.Style.GetKeyNodeOrRoot(param.RootNode), param.RootNode);

  EXPECT_FALSE(param.Examples);  // never given: nothing was made for it
  EXPECT_FALSE(param.Examples.IsPresent());
  EXPECT_EQ(param.Examples.GetValueNodeOrRootLine(param.RootNode), param.RootNode->Line);
}
// A mapping with a `$ref` key is read as a reference, any other mapping as the inline object. A
// node that is no mapping gives one finding and leaves the twin invalid.
TEST(CoreReference, ChoosesTheFormByTheRefKey) {
  RegisterCoreTypes();
  struct Case {
    std::string text;
    bool inline_form;
    std::string finding;
  };
  // In the second case the key is an alias that stands for `$ref`, so the choice must be made on
  // the resolved key and not on the node as written.
  const std::vector<Case> cases = {
      {"$ref: '#/components/examples/a'\ndescription: d\nx-k: 1\n", false, ""},
      {"k: &k $ref\nv:\n  *k : '#/x'\n", false, ""},
      {"summary: s\nvalue: 1\n", true, ""},
      {"- a\n", false, "reference expected `object`, got sequence"},
      {"plain\n", false, "reference expected `object`, got scalar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = y::Parse(c.text);
    ASSERT_TRUE(tree.has_value());
    // The first child of the document node is its root. A mapping lists keys and values in turn,
    // so for the alias case Content holds k, its value, v and then the inner mapping, at index 3.
    y::NodePtr node = (*tree)->Content[0];
    // The alias case: read the inner mapping, whose only key is an alias to "$ref".
    if (c.text.starts_with("k:")) node = node->Content[3];
    Reference<Example> ref;
    support::Context ctx;
    auto r = ref.Unmarshal(ctx, "examples.a", node);
    // A node of the wrong shape is a finding, so the call itself still succeeds.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(ref.Object != nullptr, c.inline_form);
    if (c.finding.empty()) {
      EXPECT_TRUE(r->empty()) << Messages(*r);
      EXPECT_TRUE(ref.Valid);
    } else {
      ASSERT_EQ(r->size(), 1u);
      EXPECT_NE((*r)[0].Message().find(c.finding), std::string::npos) << (*r)[0].Message();
      EXPECT_FALSE(ref.Valid);
      EXPECT_FALSE(ref.ValidYaml);
    }
  }
  Reference<Example> ref;
  support::Context ctx;
  auto tree = y::Parse("$ref: '#/a'\ndescription: d\nx-k: 1\n");
  ASSERT_TRUE(ref.Unmarshal(ctx, "", (*tree)->Content[0]).has_value());
  // A reference has no Extensions field, so even a key starting with `x-` is unknown to it, while
  // `description` is one of its own keys.
  EXPECT_EQ(ref.GetUnknownProperties(), std::vector<std::string>{"x-k"});
  // A null node, unlike one of the wrong shape, is a hard error.
  EXPECT_FALSE(ref.Unmarshal(ctx, "", nullptr).has_value());
}

}  // namespace
}  // namespace openapi::openapi::core

namespace openapi::openapi::core {
namespace {

// A small high-level pair over the reference twin: an example and a reference to one.
struct HExample : marshaller::Model<Example> {
  // Holds just one of the keys of an example, which is enough to see an inline form being written.
  std::shared_ptr<std::string> Summary;
};
VANTOREL_RECORD(HExample, "test.Example", VANTOREL_BASE(marshaller::Model<Example>, ""), VANTOREL_FIELD(Summary, ""));
// Its fields carry the same names as those of the reference twin. Setting Reference or Object
// decides which form a sync writes.
struct HRef : marshaller::Model<Reference<Example>> {
  std::shared_ptr<std::string> Reference;
  std::shared_ptr<std::string> Summary;
  std::shared_ptr<std::string> Description;
  std::shared_ptr<HExample> Object;
};
VANTOREL_RECORD(HRef, "test.Reference", VANTOREL_BASE(marshaller::Model<core::Reference<Example>>, ""),
                VANTOREL_FIELD(Reference, ""), VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Object, ""));

// Gives a marker text for a null node or a failed emit, so a comparison fails with a readable
// value and nothing null is dereferenced.
std::string Emit(const y::NodePtr& node) {
  if (!node) return "<null>";
  auto text = y::Emit(*node);
  return text ? *text : "<error>";
}

// Takes one twin through three syncs in a row: `$ref` form, inline form and back. Each step starts
// from the twin and the root node the previous one left, so the order of the steps matters.
TEST(CoreReference, SyncRewritesTheNodeToTheHeldForm) {
  RegisterCoreTypes();
  support::Context ctx;
  auto tree = y::Parse("$ref: '#/a'\ndescription: d\nx-k: 1\n");
  ASSERT_TRUE(tree.has_value());
  Reference<Example> ref;
  ASSERT_TRUE(ref.Unmarshal(ctx, "", (*tree)->Content[0]).has_value());

  // Unchanged reference: only `$ref` and `description` stay.
  HRef same;
  same.Reference = std::make_shared<std::string>("#/a");
  same.Description = std::make_shared<std::string>("d");
  auto node = ref.SyncChanges(ctx, rf::AnyRef::Of(same), ref.RootNode);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  // `x-k` is gone, as the high-level object has no place for it. The single quotes of the source
  // remain around the unchanged value, whereas the new value further down comes out in double
  // quotes.
  EXPECT_EQ(Emit(*node), "$ref: '#/a'\ndescription: d\n");

  // To the inline form.
  HRef inline_form;
  inline_form.Object = std::make_shared<HExample>();
  inline_form.Object->Summary = std::make_shared<std::string>("s");
  node = ref.SyncChanges(ctx, rf::AnyRef::Of(inline_form), ref.RootNode);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  EXPECT_EQ(Emit(*node).find("$ref"), std::string::npos) << Emit(*node);
  EXPECT_NE(Emit(*node).find("summary: s"), std::string::npos) << Emit(*node);
  // The twin has to change form along with the node: Object now exists and the reference is no
  // longer present.
  ASSERT_NE(ref.Object, nullptr);
  EXPECT_FALSE(ref.Reference.Present);

  // And back to a `$ref`.
  HRef back;
  back.Reference = std::make_shared<std::string>("#/b");
  node = ref.SyncChanges(ctx, rf::AnyRef::Of(back), ref.RootNode);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  // Going back drops the object, and with it the `summary` it wrote, so `$ref` is the only key
  // left.
  EXPECT_EQ(ref.Object, nullptr);
  EXPECT_EQ(Emit(*node), "$ref: \"#/b\"\n");

  // Something that is not a record is refused with an error that names the type it got.
  int not_a_record = 0;
  auto bad = ref.SyncChanges(ctx, rf::AnyRef::Of(not_a_record), ref.RootNode);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "Reference.SyncChanges expected a struct, got int");
}

// The required keys are plain strings and the optional ones pointers, where null means not held.
struct HParam : marshaller::Model<Parameter> {
  std::string Name;
  std::string In;
  std::shared_ptr<std::string> Description;
  std::shared_ptr<bool> Required;
};
VANTOREL_RECORD(HParam, "test.Parameter", VANTOREL_BASE(marshaller::Model<Parameter>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Required, ""));
struct HParamRef : marshaller::Model<Reference<Parameter>> {
  std::shared_ptr<std::string> Reference;
  std::shared_ptr<std::string> Summary;
  std::shared_ptr<std::string> Description;
  std::shared_ptr<HParam> Object;
};
VANTOREL_RECORD(HParamRef, "test.ParameterReference", VANTOREL_BASE(marshaller::Model<core::Reference<Parameter>>, ""),
                VANTOREL_FIELD(Reference, ""), VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Object, ""));

// An object whose optional keys are held by reference, written into the mapping of the `$ref`
// form it replaces: the keys of that form it does not hold go, as for keys held inline.
TEST(CoreReference, InlineFormDropsKeysOfTheRefFormItDoesNotHold) {
  RegisterCoreTypes();
  support::Context ctx;
  // `description` is a key of both forms, and `summary` is a key of the reference but not of a
  // parameter, so the two are treated differently below.
  auto tree = y::Parse("$ref: '#/a'\ndescription: d\nsummary: s\n");
  ASSERT_TRUE(tree.has_value());
  Reference<Parameter> ref;
  ASSERT_TRUE(ref.Unmarshal(ctx, "", (*tree)->Content[0]).has_value());
  HParamRef inline_form;
  inline_form.Object = std::make_shared<HParam>();
  inline_form.Object->Name = "q";
  inline_form.Object->In = "query";
  inline_form.Object->Required = std::make_shared<bool>(true);
  auto node = ref.SyncChanges(ctx, rf::AnyRef::Of(inline_form), ref.RootNode);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  // `$ref` goes, and so does `description`, which a parameter can have but this one does not hold.
  // `summary` is no key of a parameter and stays in its place, and the new keys follow it.
  EXPECT_EQ(Emit(*node), "summary: s\nname: q\nin: query\nrequired: true\n");
  ASSERT_NE(ref.Object, nullptr);
  EXPECT_FALSE(ref.Object->Description.IsPresent());

  // Synced again into the mapping it was written to: nothing moves.
  node = ref.SyncChanges(ctx, rf::AnyRef::Of(inline_form), ref.RootNode);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  EXPECT_EQ(Emit(*node), "summary: s\nname: q\nin: query\nrequired: true\n");
}

}  // namespace
}  // namespace openapi::openapi::core
