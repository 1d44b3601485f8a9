/*
 * Tests loading, validating, reading and writing Swagger 2.0 documents through the `sw` model.
 * Most tests pass YAML text to Load, which unmarshals it into a shared document plus findings,
 * then check the model directly, turn the findings into strings with Texts, or write the document
 * back with Written and compare the text. Load records a failure without stopping the test, so
 * callers assert that `doc` is set before they dereference it. The remaining tests cover stream
 * reading with a slow stream class, context objects handed to Validate, and the matcher's callback
 * lookup.
 */
#include "openapi/swagger/swagger.h"

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/swagger/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/writer.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"

namespace {

namespace sw = openapi::swagger;
namespace v = openapi::validation;

// Result of one Load call. `doc` is null when unmarshalling failed, and `findings` is then empty
// as well, so an empty list means a clean document only once `doc` has been checked.
struct Loaded {
  std::shared_ptr<sw::Swagger> doc;
  sw::Findings findings;
};

// Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros return from the function
// without a value, which does not compile in a helper that returns Loaded. `skip` adds the option
// that turns validation off, for tests that look at the model and not at the findings.
Loaded Load(const std::string& text, bool skip = false) {
  std::istringstream in(text);
  std::vector<sw::UnmarshalOption> opts;
  if (skip) opts.push_back(sw::WithSkipValidation());
  auto r = sw::Unmarshal(support::Context(), in, opts);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  if (!r) return {};
  return {r->first, r->second};
}

// "[line:column] severity rule message" of each finding.
std::vector<std::string> Texts(const sw::Findings& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) {
    // A finding that holds a validation error is shown by that error's own message, the form with
    // position, severity and rule. Anything else falls back to the finding's general message, so
    // it still shows up in a comparison. Order and duplicates are kept, which makes equality
    // checks on the result strict about both.
    const auto* e = support::As<v::Error>(f);
    out.push_back(e ? e->Message() : f.Message());
  }
  return out;
}

std::string Written(sw::Swagger& doc) {
  std::ostringstream out;
  // Marshal reports failure through an error that tests true, so false is the good outcome here.
  // The function still returns whatever reached the stream, and a failing comparison then shows
  // the partial text next to the error.
  support::Error err = openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(doc), out);
  EXPECT_FALSE(err) << err.Message();
  return out.str();
}

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  // A file that cannot be opened gives an empty string and no error. In the examples test this
  // still surfaces, because unmarshalling empty input is an error and Load then returns a null
  // document.
  s << in.rdbuf();
  return s.str();
}

// Ends in a newline and holds complete top-level keys, so a test can append further top-level keys
// directly.
const char* const kMinimal =
    "swagger: '2.0'\n"
    "info: {title: T, version: '1'}\n"
    "paths: {}\n";

TEST(SwaggerExamples, LoadCleanAndRoundTrip) {
  const auto root = support::testing::SharedSuite("oas-examples/2.0");
  // Without the example suite there is nothing to iterate, and the test is reported as skipped
  // instead of failing on the count at its end.
  if (root.empty()) GTEST_SKIP() << "no Swagger examples";
  int seen = 0;
  for (const char* dir : {"yaml", "json"}) {
    // The iterator does not descend into subdirectories, and its order is unspecified, so no check
    // may depend on which file comes first. The trace below names the file in any failure.
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      SCOPED_TRACE(entry.path().string());
      const std::string text = Read(entry.path());
      Loaded l = Load(text);
      ASSERT_TRUE(l.doc);
      EXPECT_EQ(Texts(l.findings), std::vector<std::string>{});
      EXPECT_EQ(l.doc->Swagger, "2.0");
      ASSERT_TRUE(l.doc->Paths);
      EXPECT_GT(l.doc->Paths->Len(), 0);
      // The first writing is compared with a second one made from its own reloaded text, not with
      // the source file. An example may therefore be laid out differently once written, as long as
      // writing it again changes nothing more.
      const std::string once = Written(*l.doc);
      Loaded again = Load(once);
      ASSERT_TRUE(again.doc);
      EXPECT_EQ(Written(*again.doc), once) << "writing is idempotent";
      ++seen;
    }
  }
  // Guards against a loop that passes because it found few or no files: with empty directories
  // none of the checks above would run.
  EXPECT_GE(seen, 14);
}

TEST(SwaggerModel, MapsRoutingAndWrappers) {
  // Mixes the cases that routing has to tell apart: an extension directly under `paths`, a path
  // item and an operation reused through YAML anchors, `get` beside `GET`, a bare 200 beside a
  // quoted '404', and a scheme name that looks like an extension. Validation is off, so only the
  // mapping is under test.
  Loaded l = Load(
      "swagger: '2.0'\n"
      "info: {title: T, version: '1'}\n"
      "paths:\n"
      "  x-only: 1\n"
      "  /a: &item\n"
      "    $ref: '#/x'\n"
      "    parameters: [{$ref: '#/parameters/p'}, {name: q, in: query, type: string}]\n"
      "    x-e: 1\n"
      "    get: &op\n"
      "      operationId: one\n"
      "      responses:\n"
      "        default: {description: d}\n"
      "        200: {description: ok}\n"
      "        '404': {$ref: '#/responses/nf'}\n"
      "    GET: *op\n"
      "    trace: {responses: {default: {description: x}}}\n"
      "  /b: *item\n"
      "parameters:\n"
      "  p: {name: p, in: query, type: string}\n"
      "responses:\n"
      "  nf: {description: not found}\n"
      "security:\n"
      "  - x-key: []\n"
      "securityDefinitions:\n"
      "  x-key: {type: apiKey, name: k, in: header}\n",
      true);
  ASSERT_TRUE(l.doc && l.doc->Paths);
  auto& paths = *l.doc->Paths;
  EXPECT_EQ(paths.Len(), 2) << "an anchored path item is an entry like any other";
  ASSERT_TRUE(paths.Extensions);
  // The one extension is `x-only`, which sits beside the paths in the same mapping but is not
  // counted in Len.
  EXPECT_EQ(paths.Extensions->Len(), 1);
  // Looked up through `/b`, which is just an alias of `/a`, so the item checks below also show
  // that an aliased node is read in full.
  auto item = paths.GetOrZero("/b");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Len(), 3) << "get, GET and trace; $ref, parameters and x- keys are no entries";
  EXPECT_EQ(item->Ref.value_or(""), "#/x");
  ASSERT_EQ(item->Parameters.size(), 2u);
  // An entry of the parameter list is a wrapper with either a reference or an inline object: the
  // first entry here has `$ref` and keeps its text, the second is written in place and fills
  // Object.
  EXPECT_TRUE(item->Parameters[0]->IsReference());
  EXPECT_EQ(item->Parameters[0]->Reference->str(), "#/parameters/p");
  ASSERT_TRUE(item->Parameters[1]->Object);
  EXPECT_EQ(item->Parameters[1]->Object->Name, "q");
  ASSERT_TRUE(item->Get());
  EXPECT_EQ(sw::GetOperationID(item->Get()), "one");
  // `GET` is found under its own spelling, separately from `get`. That is why the item counts
  // three entries although both names point to the same anchored operation.
  EXPECT_EQ(item->GetOperation(sw::HTTPMethod("GET")) != nullptr, true) << "keys kept as written";
  EXPECT_EQ(item->Post(), nullptr);
  // A null path item is accepted and gives a null operation, so lookups can be chained without a
  // check in between.
  EXPECT_EQ(sw::GetOperation(nullptr, sw::HTTPMethod("get")), nullptr);
  auto& responses = *item->Get()->Responses;
  // The entries are 200 and '404'. `default` is held in a field of its own and is reached through
  // GetDefault.
  EXPECT_EQ(responses.Len(), 2) << "default is no entry";
  ASSERT_TRUE(responses.GetDefault());
  EXPECT_EQ(responses.GetDefault()->Object->Description, "d");
  EXPECT_TRUE(responses.GetOrZero("404")->IsReference());
  ASSERT_EQ(l.doc->Security.size(), 1u);
  EXPECT_TRUE(l.doc->Security[0]->Has("x-key")) << "x- keys of a requirement are scheme names";
}

// Findings of whole documents: each case is a document and the findings it must give, as
// "[line:column] severity rule message".
// The null-safe accessors, family by family: the value of a filled object, and for a null
// object (and one without the optional key) the empty text, false, an empty list or null.
TEST(SwaggerModel, AccessorsOfFilledAndNullObjects) {
  Loaded l = Load(R"(swagger: "2.0"
info:
  title: T
  description: D
  termsOfService: https://example.com/terms
  contact: {name: C, url: https://example.com/c, email: c@example.com}
  license: {name: L, url: https://example.com/l}
  version: "1"
  x-i: 1
host: api.example.com
basePath: /v1
schemes: [https, http]
consumes: [application/json]
produces: [application/json, text/plain]
paths:
  /p:
    $ref: '#/x'
    parameters: [{$ref: '#/parameters/q'}]
    get:
      tags: [a, b]
      summary: S
      description: OD
      externalDocs: {description: ED, url: https://example.com/ed}
      operationId: op
      consumes: [application/xml]
      produces: [application/xml]
      parameters:
        - {name: id, in: path, description: PD, required: true, type: string}
        - {name: body, in: body, schema: {type: object}}
      responses:
        default: {description: dflt}
        "200":
          description: ok
          schema: {type: string}
          headers: {X-R: {description: HD, type: integer}}
          examples: {application/json: {a: 1}}
      schemes: [wss]
      deprecated: true
      security: [{k: []}]
definitions: {D: {type: object}}
parameters: {q: {name: q, in: query, type: array, items: {type: string}}}
responses: {R: {description: r}}
securityDefinitions:
  o: {type: oauth2, description: SD, flow: implicit, authorizationUrl: https://example.com/a, tokenUrl: https://example.com/t, scopes: {s: scope}}
  k: {type: apiKey, name: key, in: header}
security: [{k: []}]
tags: [{name: t, description: TD, externalDocs: {url: https://example.com/td}}]
externalDocs: {url: https://example.com/docs}
)",
                  true);
  ASSERT_TRUE(l.doc);
  // These raw pointers borrow from the document, which keeps the objects alive through its shared
  // pointers. `l` must stay in scope for as long as the table below is used.
  const sw::Swagger* doc = l.doc.get();
  const sw::Info* info = sw::GetInfo(doc);
  const sw::PathItem* item = doc->Paths->GetOrZero("/p").get();
  const sw::Operation* op = sw::GetOperation(item, sw::HTTPMethod("get"));
  ASSERT_TRUE(op);
  const sw::Parameter* param = op->Parameters[0]->Object.get();
  const sw::Items* items = doc->Parameters->GetOrZero("q")->Items.get();
  const sw::Response* ok = op->Responses->GetOrZero("200")->Object.get();
  const sw::Header* header = ok->Headers->GetOrZero("X-R").get();
  const sw::SecurityScheme* oauth = doc->SecurityDefinitions->GetOrZero("o").get();
  const sw::Tag* tag = doc->Tags[0].get();

  // Flattens a list so that it fits the table's string comparison: [https, http] becomes
  // "https,http", and an empty list becomes the empty string.
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& e : v) out += (out.empty() ? "" : ",") + e;
    return out;
  };
  auto count = [](const auto& v) { return std::to_string(v.size()); };
  // Reports a missing map as "null" and an empty one as "0", so a getter that returned an empty
  // map where null is expected would be noticed.
  auto len = [](const auto& m) { return m ? std::to_string(m->Len()) : std::string("null"); };
  auto set = [](const auto& p) { return std::string(p ? "set" : "null"); };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  // `want` is the text for the filled object and `zero` the text for a null one. Getters of
  // different return types share one table because each lambda reduces its result to a string.
  struct Case {
    const char* name;
    std::function<std::string(bool null)> get;
    std::string want, zero;
  };
  // Each getter is called on the filled object, or on a null one of the same type.
  auto of = [](const auto* p, bool null) { return null ? nullptr : p; };
  // The helper `of` keeps the static type of its argument even when it gives null. Names such as
  // GetName and GetDescription are overloaded across types, and a bare nullptr would not tell the
  // compiler which overload is meant. The lambdas capture locals by reference, so the table must
  // not outlive this test.
  const Case cases[] = {
      {"Swagger.Swagger", [&](bool n) { return sw::GetSwagger(of(doc, n)); }, "2.0", ""},
      {"Swagger.Info", [&](bool n) { return set(sw::GetInfo(of(doc, n))); }, "set", "null"},
      {"Swagger.Host", [&](bool n) { return sw::GetHost(of(doc, n)); }, "api.example.com", ""},
      {"Swagger.BasePath", [&](bool n) { return sw::GetBasePath(of(doc, n)); }, "/v1", ""},
      {"Swagger.Schemes", [&](bool n) { return join(sw::GetSchemes(of(doc, n))); }, "https,http", ""},
      {"Swagger.Consumes", [&](bool n) { return join(sw::GetConsumes(of(doc, n))); }, "application/json", ""},
      {"Swagger.Produces", [&](bool n) { return join(sw::GetProduces(of(doc, n))); }, "application/json,text/plain", ""},
      {"Swagger.Paths", [&](bool n) { return set(sw::GetPaths(of(doc, n))); }, "set", "null"},
      {"Swagger.Definitions", [&](bool n) { return len(sw::GetDefinitions(of(doc, n))); }, "1", "null"},
      {"Swagger.Parameters", [&](bool n) { return len(sw::GetParameters(of(doc, n))); }, "1", "null"},
      {"Swagger.Responses", [&](bool n) { return len(sw::GetResponses(of(doc, n))); }, "1", "null"},
      {"Swagger.SecurityDefinitions", [&](bool n) { return len(sw::GetSecurityDefinitions(of(doc, n))); }, "2", "null"},
      {"Swagger.Security", [&](bool n) { return count(sw::GetSecurity(of(doc, n))); }, "1", "0"},
      {"Swagger.Tags", [&](bool n) { return count(sw::GetTags(of(doc, n))); }, "1", "0"},
      {"Swagger.ExternalDocs", [&](bool n) { return sw::GetURL(sw::GetExternalDocs(of(doc, n)).get()); }, "https://example.com/docs", ""},
      {"Info.Title", [&](bool n) { return sw::GetTitle(of(info, n)); }, "T", ""},
      {"Info.Description", [&](bool n) { return sw::GetDescription(of(info, n)); }, "D", ""},
      {"Info.TermsOfService", [&](bool n) { return sw::GetTermsOfService(of(info, n)); }, "https://example.com/terms", ""},
      {"Info.Version", [&](bool n) { return sw::GetVersion(of(info, n)); }, "1", ""},
      {"Info.Extensions", [&](bool n) { return std::to_string(sw::GetExtensions(of(info, n))->Len()); }, "1", "0"},
      {"Contact", [&](bool n) {
         // With a null info the contact is null too, and the three getters below each give an
         // empty text, which leaves the two separators "||". The case thus covers a chain of
         // null-safe calls, not just a single one.
         const sw::Contact* c = sw::GetContact(of(info, n)).get();
         return sw::GetName(c) + "|" + sw::GetURL(c) + "|" + sw::GetEmail(c);
       }, "C|https://example.com/c|c@example.com", "||"},
      {"License", [&](bool n) {
         const sw::License* c = sw::GetLicense(of(info, n)).get();
         return sw::GetName(c) + "|" + sw::GetURL(c);
       }, "L|https://example.com/l", "|"},
      {"Tag", [&](bool n) {
         const sw::Tag* t = of(tag, n);
         return sw::GetName(t) + "|" + sw::GetDescription(t) + "|" + sw::GetURL(sw::GetExternalDocs(t).get());
       }, "t|TD|https://example.com/td", "||"},
      {"PathItem", [&](bool n) {
         const sw::PathItem* p = of(item, n);
         // Joins three kinds of result in one row. For a null item the reference text is empty,
         // the parameter list has size 0 and the operation is null, giving "|0|null".
         return sw::GetRef(p) + "|" + count(sw::GetParameters(p)) + "|" + set(sw::GetOperation(p, sw::HTTPMethod("get")));
       }, "#/x|1|set", "|0|null"},
      {"Operation texts", [&](bool n) {
         const sw::Operation* o = of(op, n);
         return join(sw::GetTags(o)) + "|" + sw::GetSummary(o) + "|" + sw::GetDescription(o) + "|" + sw::GetOperationID(o);
       }, "a,b|S|OD|op", "|||"},
      {"Operation lists", [&](bool n) {
         const sw::Operation* o = of(op, n);
         return join(sw::GetConsumes(o)) + "|" + join(sw::GetProduces(o)) + "|" + count(sw::GetParameters(o)) + "|" +
                join(sw::GetSchemes(o)) + "|" + count(sw::GetSecurity(o));
       }, "application/xml|application/xml|2|wss|1", "||0||0"},
      {"Operation objects", [&](bool n) {
         const sw::Operation* o = of(op, n);
         return sw::GetDescription(sw::GetExternalDocs(o).get()) + "|" + set(sw::GetResponses(o)) + "|" + flag(sw::GetDeprecated(o));
       }, "ED|set|true", "|null|false"},
      {"Parameter", [&](bool n) {
         const sw::Parameter* p = of(param, n);
         // An inline string parameter has no schema, so the last part is "null" for the filled
         // object as well. The body parameter in the next case covers a schema that is set.
         return sw::GetName(p) + "|" + sw::GetIn(p) + "|" + sw::GetDescription(p) + "|" + flag(sw::GetRequired(p)) + "|" +
                sw::GetType(p) + "|" + set(sw::GetSchema(p));
       }, "id|path|PD|true|string|null", "|||false||null"},
      {"Parameter.Schema", [&](bool n) { return set(sw::GetSchema(of(op->Parameters[1]->Object.get(), n))); }, "set", "null"},
      {"Items", [&](bool n) { return sw::GetType(of(items, n)); }, "string", ""},
      {"Header", [&](bool n) { return sw::GetDescription(of(header, n)) + "|" + sw::GetType(of(header, n)); }, "HD|integer", "|"},
      {"Responses", [&](bool n) { return sw::GetDescription(sw::GetObject(sw::GetDefault(of(op->Responses.get(), n))).get()); }, "dflt", ""},
      {"Response", [&](bool n) {
         const sw::Response* r = of(ok, n);
         return sw::GetDescription(r) + "|" + set(sw::GetSchema(r)) + "|" + len(sw::GetHeaders(r)) + "|" + len(sw::GetExamples(r));
       }, "ok|set|1|1", "|null|null|null"},
      {"SecurityScheme", [&](bool n) {
         const sw::SecurityScheme* s = of(oauth, n);
         return sw::GetType(s) + "|" + sw::GetDescription(s) + "|" + sw::GetFlow(s) + "|" + sw::GetAuthorizationURL(s) + "|" +
                sw::GetTokenURL(s) + "|" + len(sw::GetScopes(s));
       }, "oauth2|SD|implicit|https://example.com/a|https://example.com/t|1", "|||||null"},
      {"SecurityScheme.In", [&](bool n) {
         const sw::SecurityScheme* s = of(doc->SecurityDefinitions->GetOrZero("k").get(), n);
         return sw::GetName(s) + "|" + sw::GetIn(s);
       }, "key|header", "|"},
      {"Reference", [&](bool n) {
         const sw::ReferencedParameter* r = of(item->Parameters[0].get(), n);
         // The object stays null for the filled reference, although `#/parameters/q` exists in the
         // document: loading keeps the reference text and does not put the target in its place.
         return flag(sw::IsReference(r)) + "|" + sw::GetReference(r) + "|" + set(sw::GetObject(r));
       }, "true|#/parameters/q|null", "false||null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(false), c.want);
    // The getter runs a second time with a null pointer of the same type, so a missing null check
    // shows up in the case named by the trace.
    EXPECT_EQ(c.get(true), c.zero);
  }
  // Absent optional values read as empty; extensions are never null and are not stored.
  EXPECT_EQ(sw::GetIn(oauth), "");
  EXPECT_EQ(sw::GetFlow(doc->SecurityDefinitions->GetOrZero("k").get()), "");
  // The order matters: the getter is called first, and the field is then checked to be still null.
  // Reading the extensions of an object without any must not add an empty map to the model.
  ASSERT_TRUE(sw::GetExtensions(tag));
  EXPECT_FALSE(tag->Extensions);
  // Comparing addresses, not contents, shows that no copy is made.
  EXPECT_EQ(&sw::GetSchemes(doc), &doc->Schemes) << "lists come by reference";
}

TEST(SwaggerValidation, Findings) {
  struct Case {
    std::string yaml;
    std::vector<std::string> want;
  };
  const std::string head = "swagger: '2.0'\ninfo: {title: T, version: '1'}\n";  // lines 1-2
  // The lists must match exactly, in order of line and then column, so an extra finding fails a
  // case too. In the tags case the list opens at column 7 and each `{name: a}` with its comma and
  // space takes 11 columns. The fourth entry therefore starts at 41 and its empty name at 48.
  // Three equal names give two duplicate findings, one per repetition.
  const std::vector<Case> cases = {
      {"swagger: '2.0.1'\ninfo: {title: T, version: '1'}\npaths: {}\n",
       {"[1:10] error validation-supported-version swagger must be '2.0'"}},
      {"swagger: ''\ninfo: {title: T, version: '1'}\npaths: {}\n",
       {"[1:10] error validation-required-field `swagger` is required"}},
      {head + "basePath: v1\npaths: {}\n",
       {"[3:11] error validation-invalid-syntax basePath must start with a leading slash '/'"}},
      {head + "basePath: ''\nschemes: [http, ftp]\npaths: {}\n",
       {"[4:10] error validation-allowed-values scheme must be one of [http, https, ws, wss], got `ftp`"}},
      {head + "tags: [{name: a}, {name: a}, {name: a}, {name: ''}]\npaths: {}\n",
       {"[3:7] error validation-duplicate-key tag name `a` must be unique",
        "[3:7] error validation-duplicate-key tag name `a` must be unique",
        "[3:48] error validation-required-field `tag.name` is required"}},
      {head +
           "paths:\n"
           "  /a: {get: {operationId: x, responses: {default: {description: d}}}}\n"
           "  b: {get: {operationId: x, responses: {}}}\n",
       {"[4:3] error validation-duplicate-key operationId `x` must be unique among all operations",
        "[5:3] error validation-invalid-syntax path `b` must begin with a slash '/'",
        "[5:40] error validation-required-field responses must contain at least one response code or default"}},
      {head + "paths:\n  /a:\n    get: {description: d}\n",
       {"[5:10] error validation-required-field `operation.responses` is required",
        "[5:10] error validation-required-field `operation.responses` is required"}},
      // A body schema and responses whose reading gave a finding are there all the same: only the
      // reading findings are reported.
      {head +
           "paths:\n"
           "  /a:\n"
           "    get:\n"
           "      parameters: [{name: b, in: body, schema: {type: string, type: string}}]\n"
           "      responses:\n"
           "        default: {description: d, headers: {h: {type: string}, h: {type: string}}}\n",
       {"[6:63] warning validation-duplicate-key mapping key `\"type\"` at line `6` is a duplicate; previous "
        "definition at line `6`",
        "[8:64] warning validation-duplicate-key mapping key \"h\" at line 8 is a duplicate; previous definition at "
        "line 8"}},
      {head +
           "paths:\n"
           "  /a/{id}:\n"
           "    post:\n"
           "      responses: {default: {description: d}}\n"
           "      parameters:\n"
           "        - {name: id, in: path, type: string}\n"
           "        - {name: f, in: query, type: file}\n"
           "        - {name: g, in: formData, type: file}\n"
           "        - {name: h, in: header, type: array, items: {type: string}, collectionFormat: multi}\n"
           "        - {name: q, in: query, type: array, items: {type: string}, collectionFormat: multi}\n"
           "        - {name: b, in: body}\n"
           "        - {name: c, in: cookie}\n",
       {"[8:11] error validation-required-field parameter.in=path requires required=true",
        "[9:38] error validation-allowed-values parameter.type=file requires in=formData",
        "[9:38] error validation-required-field parameter with type=file requires operation to have consumes "
        "defined",
        "[10:41] error validation-required-field parameter with type=file requires operation to have consumes "
        "defined",
        "[11:87] error validation-allowed-values collectionFormat='multi' is only valid for in=query or "
        "in=formData",
        "[13:11] error validation-required-field parameter.schema is required for in=body",
        "[14:11] error validation-required-field parameter.type is required for non-body parameters",
        "[14:25] error validation-allowed-values parameter.in must be one of [`query, header, path, formData, "
        "body`]"}},
      {head +
           "paths: {}\n"
           "securityDefinitions:\n"
           "  a: {type: oauth2, flow: accessCode, scopes: {}}\n"
           "  b: {type: oauth2, flow: implicit, scopes: {}}\n"
           "  k: {type: apiKey, name: k, in: header}\n"
           "  n: {name: x}\n"
           "security:\n"
           "  - {k: [], missing: []}\n"
           "  - {k: [read]}\n",
       {"[5:6] error validation-required-field securityScheme.authorizationUrl is required for flow=accessCode",
        "[5:6] error validation-required-field securityScheme.tokenUrl is required for flow=accessCode",
        "[6:6] error validation-required-field securityScheme.authorizationUrl is required for flow=implicit",
        "[8:6] error validation-allowed-values securityScheme.type must be one of [`basic, apiKey, oauth2`]",
        "[8:6] error validation-required-field `securityScheme.type` is required",
        "[10:5] error validation-scheme-not-found security requirement `missing` does not match any security "
        "scheme in securityDefinitions",
        "[11:5] error validation-allowed-values security requirement `k` must have empty scopes array for "
        "non-oauth2 security scheme (type=`apiKey`)"}},
      {head +
           "paths:\n"
           "  /a:\n"
           "    post:\n"
           "      parameters:\n"
           "        - {name: b, in: body, schema: {type: number, maximum: 1, exclusiveMaximum: true}}\n"
           "      responses: {default: {description: d}}\n",
       {}},
  };
  // Loads with validation on and a fresh document for each case. The whole YAML text serves as the
  // trace, so a failure shows the input next to the findings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    Loaded l = Load(c.yaml);
    ASSERT_TRUE(l.doc);
    EXPECT_EQ(Texts(l.findings), c.want);
  }
}

TEST(SwaggerLoading, OptionsAndFaults) {
  std::istringstream empty("");
  EXPECT_FALSE(sw::Unmarshal(support::Context(), empty).has_value()) << "an empty input is an error";

  // The version '3' would be reported with validation on, as the findings test shows for '2.0.1'.
  // An empty list here thus comes from the option and not from the document.
  Loaded skipped = Load("swagger: '3'\ninfo: {}\n", true);
  ASSERT_TRUE(skipped.doc);
  EXPECT_TRUE(skipped.findings.empty()) << "skipping validation drops every finding";

  // `$ref: null` reads as an empty reference text.
  Loaded null_ref = Load(std::string(kMinimal) +
                         "responses: {}\n"
                         "x-paths: &p\n"
                         "  a: 1\n"
                         "definitions: {}\n",
                         true);
  // Checks only that the document loads, with empty `responses` and `definitions` maps and an
  // anchor that no alias uses.
  ASSERT_TRUE(null_ref.doc);
  // Covers both YAML spellings of null, the word and the tilde, once in a parameter and once in a
  // default response. Validation stays on because the findings are inspected at the end.
  Loaded refs = Load(
      "swagger: '2.0'\ninfo: {title: T, version: '1'}\n"
      "paths:\n  /a:\n    parameters: [{$ref: null}]\n    get: {responses: {default: {$ref: ~}}}\n");
  ASSERT_TRUE(refs.doc);
  auto item = refs.doc->Paths->GetOrZero("/a");
  ASSERT_TRUE(item && item->Parameters.size() == 1 && item->Parameters[0]);
  // The `$ref` key makes the entry a reference even though its text is empty, so code that tells
  // references from inline objects must ask IsReference and not test the text.
  ASSERT_TRUE(item->Parameters[0]->IsReference());
  EXPECT_EQ(item->Parameters[0]->Reference->str(), "");
  ASSERT_TRUE(item->Get()->Responses->GetDefault());
  EXPECT_TRUE(item->Get()->Responses->GetDefault()->IsReference());
  // Other findings are allowed for such a reference. The check rules out just a type mismatch for
  // the null value.
  for (const auto& t : Texts(refs.findings)) EXPECT_EQ(t.find("type-mismatch"), std::string::npos) << t;
}

// A stream buffer that hands out at most `chunk` bytes per refill, as pipes and sockets do.
class TrickleBuffer : public std::streambuf {
 public:
  // Takes ownership of the text. `chunk` must be at least 1: with 0 the refill would expose no
  // bytes and leave `pos_` where it is, so the end would not be reached.
  TrickleBuffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

 protected:
  // Called by the stream library when the current block is used up. With 10 bytes and a chunk of
  // 7, the first call exposes bytes 0 to 6, the second the remaining 3, and the third reports the
  // end.
  int_type underflow() override {
    if (pos_ >= text_.size()) return traits_type::eof();
    const std::size_t n = std::min(chunk_, text_.size() - pos_);
    char* start = text_.data() + pos_;
    // The read area points straight into `text_`, so that string must not be changed or moved
    // while the stream is being read.
    setg(start, start, start + n);
    pos_ += n;
    // Returns the first byte of the new block without consuming it, as the contract of underflow
    // demands. The conversion keeps a byte with a high value from being mistaken for the end
    // marker.
    return traits_type::to_int_type(*start);
  }

 private:
  std::string text_;
  std::size_t chunk_;
  // Index of the first byte not yet handed out. It runs ahead of the reader, who may still be
  // inside the current block.
  std::size_t pos_ = 0;
};
struct TrickleStream : std::istream {
  // The base class is constructed before the member `buffer`, so the stream starts without a
  // buffer and gets it in the body. Starting with a null buffer sets the bad bit. Attaching one
  // through rdbuf also clears the state, and without that call every read would fail.
  TrickleStream(std::string text, std::size_t chunk) : std::istream(nullptr), buffer(std::move(text), chunk) {
    rdbuf(&buffer);
  }
  TrickleBuffer buffer;
};

TEST(SwaggerLoading, StreamsAreReadWhole) {
  // Longer than one read block, so that reading has to continue after the first.
  std::string text = "swagger: '2.0'\ninfo: {title: T, version: '1'}\npaths:\n";
  // Grows the text to at least 204800 bytes. The running number keeps paths and operation ids
  // unique, since repeated ones would produce findings and the test expects none.
  for (int i = 0; text.size() < 200 * 1024; ++i)
    text += "  /p" + std::to_string(i) + ":\n    get: {operationId: op" + std::to_string(i) +
            ", responses: {default: {description: d}}}\n";
  // Counts the paths in the text itself. The search pattern, two spaces followed by `/p`, occurs
  // once per generated entry and nowhere else.
  const std::size_t paths = [&] {
    std::size_t n = 0;
    for (std::size_t at = text.find("  /p"); at != std::string::npos; at = text.find("  /p", at + 1)) ++n;
    return n;
  }();
  // The process id keeps test processes that run at the same time from writing to the same file.
  const auto path = std::filesystem::temp_directory_path() / ("swagger-stream-" + std::to_string(::getpid()) + ".yaml");
  {
    // The inner scope closes the stream, which flushes the text to disk before a case opens the
    // file for reading.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  struct Case {
    const char* name;
    // A factory rather than a stream, because the table is walked twice and a stream that was read
    // to its end has nothing left for the second loop.
    std::function<std::unique_ptr<std::istream>()> open;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"string stream", [&] { return std::make_unique<std::istringstream>(text); }, text},
      {"file stream", [&] { return std::make_unique<std::ifstream>(path, std::ios::binary); }, text},
      {"buffer refilled a few bytes at a time", [&] { return std::make_unique<TrickleStream>(text, 7); }, text},
      {"stream already partly read",
       [&] {
         auto in = std::make_unique<std::istringstream>("# a comment line read by the caller\n" + text);
         std::string line;
         // Moves the read position past the first line. Reading must go on from there, so the
         // expected text lacks the comment line; a reader that rewound the stream would return it.
         std::getline(*in, line);
         return in;
       },
       text},
      {"empty stream", [&] { return std::make_unique<std::istringstream>(""); }, ""},
  };
  for (const auto& c : cases) {
    auto in = c.open();
    EXPECT_EQ(openapi::marshaller::ReadAll(*in), c.expected) << c.name;
  }
  for (const auto& c : cases) {
    // Empty input is valid for ReadAll, which returns an empty string, but it is an error for
    // Unmarshal.
    if (c.expected.empty()) continue;
    auto in = c.open();
    auto loaded = sw::Unmarshal(support::Context(), *in);
    // GoogleTest evaluates the streamed message only when the assertion fails, so the error is not
    // asked for on a successful result.
    ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().Message();
    EXPECT_TRUE(loaded->second.empty()) << c.name;
    ASSERT_TRUE(loaded->first->Paths) << c.name;
    // A stream cut off at the end of an entry would still be valid YAML, so loading without
    // findings is not enough. The count shows that the last block arrived too.
    EXPECT_EQ(loaded->first->Paths->Len(), paths) << c.name;
  }
  std::filesystem::remove(path);
}

TEST(SwaggerValidation, ValidatingLeavesCoresShared) {
  // Validation only reads: the models keep sharing their cores with the loaded core layer
  // (the record, not a copy of it), validated or not.
  for (bool skip : {true, false}) {
    Loaded l = Load("swagger: '2.0'\ninfo: {title: T, version: '1'}\n"
                    "paths:\n  /a:\n    get:\n      parameters: [{name: q, in: query, type: string}]\n"
                    "      responses: {default: {description: d}}\n",
                    skip);
    ASSERT_TRUE(l.doc && l.doc->Paths);
    EXPECT_TRUE(l.findings.empty());
    const auto item = l.doc->Paths->GetOrZero("/a");
    ASSERT_TRUE(item && item->Get() && item->Get()->Parameters.size() == 1);
    // From here the test walks the core layer on its own, from the document's core through paths,
    // path item and operation. This gives it the core records to compare with those the models
    // hold.
    ASSERT_TRUE(l.doc->GetCore()->Paths.Value);
    const auto core_item = l.doc->GetCore()->Paths.Value->GetOrZero("/a").Value;
    ASSERT_TRUE(core_item);
    const auto core_op = core_item->GetOrZero("get").Value;
    ASSERT_TRUE(core_op);
    // Compares addresses, so a copy with equal contents would fail. as_const makes the call on a
    // const operation, which means just a read-only GetCore can be chosen and the check itself
    // cannot alter the model.
    EXPECT_EQ(std::as_const(*item->Get()).GetCore(), core_op.get()) << "skip validation: " << skip;
    const auto& core_param = core_op->Parameters.Value.at(0).Value;
    ASSERT_TRUE(core_param && core_param->Object);
    // The same check one level deeper, on the inline parameter inside its wrapper, where the core
    // is reached through the wrapper's own core object.
    EXPECT_EQ(std::as_const(*item->Get()->Parameters[0]->Object).GetCore(), core_param->Object.get())
        << "skip validation: " << skip;
  }
}

// Objects add their own context objects after the options they were given: the document for
// its paths and security requirements, an operation for its parameters, the dialect for body
// schemas. However many options a caller passes, the checks that look those up find them.
template <int N>
struct CallerObject {};
TEST(SwaggerValidation, ContextObjectsReachEveryCheckWithAnyNumberOfCallerOptions) {
  // Each part needs a different context object: the file parameter needs its operation, the two
  // unknown security schemes need the document, and the boolean `exclusiveMaximum` needs the right
  // schema dialect.
  const std::string text =
      "swagger: '2.0'\ninfo: {title: T, version: '1'}\n"
      "paths:\n"
      "  /a:\n"
      "    post:\n"
      "      responses: {default: {description: d}}\n"
      "      parameters:\n"
      "        - {name: f, in: formData, type: file}\n"
      "        - {name: b, in: body, schema: {type: number, maximum: 3, exclusiveMaximum: true}}\n"
      "      security: [{missing: []}]\n"
      "security: [{other: []}]\n";
  // The baseline comes from a normal load, in which the test passes no options of its own. The
  // checks below first make sure that it holds the intended findings, as comparing with an empty
  // baseline would prove nothing.
  const std::vector<std::string> expected = Texts(Load(text).findings);
  auto has = [&](const std::string& part) {
    return std::any_of(expected.begin(), expected.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("parameter with type=file requires operation to have consumes defined"));  // the operation
  EXPECT_TRUE(has("security requirement `missing` does not match"));                        // the document
  EXPECT_TRUE(has("security requirement `other` does not match"));
  EXPECT_EQ(expected.size(), 3u) << "a draft-04 `exclusiveMaximum: true` is no error under the 3.0 dialect";

  // Loaded again without validation, so that Validate can be called by hand with a varying number
  // of options on one document.
  Loaded l = Load(text, true);
  ASSERT_TRUE(l.doc);
  // Every number gives a distinct type, so the seven objects cannot replace one another if context
  // objects are told apart by type. The options are made from their addresses, and the objects
  // must therefore live until the last Validate call.
  CallerObject<0> c0;
  CallerObject<1> c1;
  CallerObject<2> c2;
  CallerObject<3> c3;
  CallerObject<4> c4;
  CallerObject<5> c5;
  CallerObject<6> c6;
  const std::vector<v::Option> all = {v::WithContextObject(&c0), v::WithContextObject(&c1), v::WithContextObject(&c2),
                                      v::WithContextObject(&c3), v::WithContextObject(&c4), v::WithContextObject(&c5),
                                      v::WithContextObject(&c6)};
  // The upper bound is included, which gives eight runs with 0 to 7 caller options. Running them
  // on the same document also shows that validating repeatedly does not change the findings.
  for (std::size_t n = 0; n <= all.size(); ++n) {
    SCOPED_TRACE(n);
    sw::Findings findings = l.doc->Validate(support::Context(), std::span(all.data(), n));
    // Puts the findings into a defined order before they are compared as a list with those from
    // Load.
    v::SortValidationErrors(findings);
    EXPECT_EQ(Texts(findings), expected);
  }
}

TEST(SwaggerWriting, ByteIdenticalAndLocalEdits) {
  const std::string text =
      "swagger: \"2.0\"\n"
      "info:\n"
      "  title: T\n"
      "  version: \"1\"\n"
      "paths:\n"
      "  /a:\n"
      "    get:\n"
      "      operationId: first\n"
      "      responses:\n"
      "        \"200\":\n"
      "          description: ok\n"
      "  /b:\n"
      "    get:\n"
      "      operationId: second\n"
      "      responses:\n"
      "        default:\n"
      "          $ref: '#/responses/d'\n"
      "responses:\n"
      "  d:\n"
      "    description: d\n";
  Loaded l = Load(text);
  ASSERT_TRUE(l.doc);
  EXPECT_EQ(Texts(l.findings), std::vector<std::string>{});
  // Quotes, indentation and key order all have to survive, because the comparison is with the
  // source text itself.
  EXPECT_EQ(Written(*l.doc), text);
  l.doc->Paths->GetOrZero("/b")->Get()->OperationID = "renamed";
  std::string want = text;
  // The 6 is the length of "second", which occurs once in the text, so the expected result differs
  // from the source in that one value. The other operation and the `$ref` stay as they were.
  want.replace(want.find("second"), 6, "renamed");
  EXPECT_EQ(Written(*l.doc), want) << "only the renamed line changes";
}

// A document up to its definitions, which follow.
const char* const kDefinitions =
    "swagger: \"2.0\"\n"
    "info:\n"
    "  title: T\n"
    "  version: \"1\"\n"
    "paths: {}\n"
    "definitions:\n";

// A list under a schema's `items` (draft 4's tuple form) reads as neither a schema nor a
// boolean: it gets a type-mismatch finding and is written back as it was.
TEST(SwaggerWriting, AbsentPathsAndResponsesStayAbsent) {
  // A document without `paths`, or an operation without `responses`, is written back without
  // them (no `paths: {}` or `responses: {}` appears), edited elsewhere or not; their models are
  // null. Responses built in code are written.
  struct Case {
    const char* name;
    std::string text;
    std::string edited;  // after the title changes to U
  };
  // `edited` differs from `text` in the title's letter alone, so a `paths` or `responses` key
  // added on writing would break the comparison.
  const std::vector<Case> cases = {
      {"operation without responses",
       "swagger: '2.0'\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n    get: {description: x}\n",
       "swagger: '2.0'\ninfo: {title: U, version: '1'}\npaths:\n  /a:\n    get: {description: x}\n"},
      {"document without paths", "swagger: '2.0'\ninfo: {title: T, version: '1'}\n",
       "swagger: '2.0'\ninfo: {title: U, version: '1'}\n"},
  };
  for (const auto& c : cases) {
    for (bool skip : {true, false}) {
      Loaded l = Load(c.text, skip);
      ASSERT_TRUE(l.doc) << c.name;
      // True just for the case that has paths. For the other, the null pointer is the expected
      // result and there is no operation to look at.
      if (l.doc->Paths) {
        ASSERT_TRUE(l.doc->Paths->Get("/a").first && l.doc->Paths->Get("/a").first->Get()) << c.name;
        EXPECT_FALSE(l.doc->Paths->Get("/a").first->Get()->Responses) << c.name;
      }
      // Written once before the edit and once after it, since an unchanged document and a changed
      // one must both leave the absent keys out. The outer loop repeats this with validation on
      // and off, to show that validating does not create them either.
      EXPECT_EQ(Written(*l.doc), c.text) << c.name << ", skip validation: " << skip;
      l.doc->Info.Title = "U";
      EXPECT_EQ(Written(*l.doc), c.edited) << c.name << ", skip validation: " << skip;
    }
  }
  Loaded l = Load(cases[0].text, true);
  ASSERT_TRUE(l.doc && l.doc->Paths);
  // Borrowed from the document, so responses attached to it are written along with the document
  // below.
  sw::Operation* op = l.doc->Paths->Get("/a").first->Get();
  op->Responses = std::make_shared<sw::Responses>();
  op->Responses->Default = std::make_shared<sw::ReferencedResponse>();
  // The response goes into a wrapper's Object with no reference set, the same shape that an inline
  // response has after loading.
  op->Responses->Default->Object = std::make_shared<sw::Response>();
  op->Responses->Default->Object->Description = "d";
  EXPECT_NE(Written(*l.doc).find("responses:"), std::string::npos) << Written(*l.doc);
}

TEST(SwaggerSchemas, TupleItemsWrittenBackUnchanged) {
  // Entries are indented by two spaces to fall under the `definitions:` key that ends the shared
  // head. One tuple is in block style with two schemas, the other in flow style with one, so both
  // layouts have to be preserved.
  const std::string text = std::string(kDefinitions) +
      "  Pair:\n"
      "    type: array\n"
      "    items:\n"
      "      - type: string\n"
      "      - type: integer\n"
      "  Flow:\n"
      "    type: array\n"
      "    items: [{type: string}]\n";
  Loaded l = Load(text);
  ASSERT_TRUE(l.doc);
  const std::vector<std::string> findings = Texts(l.findings);
  // One finding per `items` list, not per schema in it: the block list has two entries but is
  // reported once.
  ASSERT_EQ(findings.size(), 2u);
  for (const std::string& f : findings) EXPECT_NE(f.find("validation-type-mismatch"), std::string::npos) << f;
  EXPECT_EQ(Written(*l.doc), text);
  Loaded again = Load(Written(*l.doc));
  ASSERT_TRUE(again.doc);
  // The finding texts include positions, so equality also shows that nothing moved in the
  // rewritten document.
  EXPECT_EQ(Texts(again.findings), findings);

  // So is a collection where text belongs.
  const std::string title = "swagger: \"2.0\"\ninfo:\n  title: [a, b]\n  version: {v: 1}\npaths: {}\n";
  // Loading must succeed in spite of the wrong types, with a list as title and a mapping as
  // version. Only the written text is compared here, not the findings.
  Loaded t = Load(title);
  ASSERT_TRUE(t.doc);
  EXPECT_EQ(Written(*t.doc), title);
}

// A Swagger discriminator is the name of the property: it loads without a finding, is held as
// the discriminator's property name and is written back as text.
TEST(SwaggerSchemas, TextDiscriminator) {
  const std::string text = std::string(kDefinitions) +
      "  Pet:\n"
      "    type: object\n"
      "    discriminator: petType\n"
      "    properties:\n"
      "      petType:\n"
      "        type: string\n";
  Loaded l = Load(text);
  ASSERT_TRUE(l.doc && l.doc->Definitions);
  EXPECT_EQ(Texts(l.findings), std::vector<std::string>{});
  auto pet = l.doc->Definitions->GetOrZero("Pet");
  ASSERT_TRUE(pet && pet->GetSchema());
  ASSERT_TRUE(pet->GetSchema()->Discriminator);
  // In the file the discriminator is plain text, but the model holds an object whose property name
  // is that text. The comparison after it shows that writing turns this back into plain text and
  // not into a mapping.
  EXPECT_EQ(pet->GetSchema()->Discriminator->PropertyName, "petType");
  EXPECT_EQ(Written(*l.doc), text);
}

TEST(SwaggerMatcher, TableHandsOutEachTypesCallback) {
  sw::Matcher m;
  int seen = 0;
  // The one callback that is set. It counts its calls and returns a default error, which tests
  // false and so means success.
  m.Operation = [&](sw::Operation*) {
    ++seen;
    return support::Error();
  };
  const auto* op = sw::GetMatchHandler<sw::Operation>();
  ASSERT_NE(op, nullptr);
  // The handler is looked up by type alone and then picks the callback for that type out of the
  // given matcher. The result tests true if a callback is set and is called with a pointer to the
  // object.
  auto f = op->GetSpecific(m);
  ASSERT_TRUE(f);
  sw::Operation o;
  EXPECT_FALSE(f(&o));
  EXPECT_EQ(seen, 1);
  ASSERT_NE(sw::GetMatchHandler<sw::Tag>(), nullptr);
  // A handler exists for the type even though this matcher has no callback for it. Callers must
  // therefore test the returned callback before calling it.
  EXPECT_FALSE(sw::GetMatchHandler<sw::Tag>()->GetSpecific(m)) << "no callback set";
}

}  // namespace
