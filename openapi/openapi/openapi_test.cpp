/*
 * Loads documents from text and checks either the findings or the text that is written back. The
 * first tests pin the version range, malformed roots, the URL fields, the default server and the
 * schema registry under concurrent use. The writing tests load a document, usually edit the
 * high-level model, marshal it, and compare the bytes or read the result again. The last test
 * compares the addresses of the core objects before and after validation.
 */
#include "openapi/openapi/openapi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "openapi/json/json.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/test_util.h"
#include "openapi/openapi/walk.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {
namespace {

using testing::DocumentFindings;

// An info block that gives no findings of its own. It has no version line, so the tests put one in
// front, or leave it out to see what is reported.
constexpr const char* kInfo = "info:\n  title: t\n  version: v\n";

TEST(OpenAPI, VersionRange) {
  struct Case {
    const char* version;
    std::vector<std::string> want;
  };
  // The range is inclusive at both ends: 3.0.0 and 3.2.0 pass, 3.0.99 lies between them, and 3.2.1
  // is one patch too high. `2.0` is quoted to be read as text and fails earlier, at parsing,
  // because it has two parts and not three. Column 10 is where the value starts after `openapi: `.
  const Case cases[] = {
      {"3.1.0", {}},
      {"3.0.0", {}},
      {"3.0.99", {}},
      {"3.2.0", {}},
      {"3.2.1",
       {"1:10 validation-supported-version openapi.openapi only OpenAPI versions between 3.0.0 and 3.2.0 are "
        "supported"}},
      {"'2.0'",
       {"1:10 validation-supported-version openapi.openapi invalid OpenAPI version 2.0: invalid version 2.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(DocumentFindings(std::string("openapi: ") + c.version + "\n" + kInfo), c.want);
  }
}

TEST(OpenAPI, MalformedRoots) {
  // A missing version is reported twice, once as a required field and once as an invalid version.
  // The second message ends in a blank because the version in it is empty. Both sit at 1:1, the
  // start of the root mapping.
  EXPECT_EQ(DocumentFindings(kInfo),
            (std::vector<std::string>{
                "1:1 validation-required-field `openapi.openapi` is required",
                "1:1 validation-supported-version openapi.openapi invalid OpenAPI version : invalid version "}));
  const auto seq = DocumentFindings("- a\n- b\n");
  ASSERT_EQ(seq.size(), 2u) << ::testing::PrintToString(seq);
  // The version finding has no node to sit on (the root is no mapping), so it sorts first.
  EXPECT_NE(seq[0].find("invalid OpenAPI version"), std::string::npos) << seq[0];
  EXPECT_NE(seq[1].find("validation-type-mismatch"), std::string::npos) << seq[1];
  support::Context ctx;
  auto empty = UnmarshalBytes(ctx, "");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "empty document");
  // An unclosed list is a syntax error, so the load itself fails and there is no document to
  // attach findings to.
  EXPECT_FALSE(UnmarshalBytes(ctx, "a: [\n").has_value());
  const UnmarshalOption skip[] = {WithSkipValidation()};
  // The version is out of range and the info block is missing, so an empty list shows that
  // validation did not run.
  EXPECT_EQ(DocumentFindings("openapi: 9.9.9\n", skip), std::vector<std::string>{});
}

TEST(OpenAPI, SelfAndDialect) {
  // `%zz` is no valid escape, as two hexadecimal digits must follow the percent sign. The value
  // begins at column 8, after the seven characters of `$self: `.
  EXPECT_EQ(DocumentFindings(std::string("openapi: 3.2.0\n$self: 'a%zz'\n") + kInfo),
            std::vector<std::string>{"2:8 validation-invalid-format openapi.$self is not a valid uri reference: parse "
                                     "\"a%zz\": invalid URL escape \"%zz\""});
  // A relative reference is allowed as `$self`.
  EXPECT_EQ(DocumentFindings(std::string("openapi: 3.2.0\n$self: openapi.yaml\n") + kInfo), std::vector<std::string>{});
  EXPECT_EQ(DocumentFindings(std::string("openapi: 3.1.0\njsonSchemaDialect: '%zz'\n") + kInfo),
            std::vector<std::string>{"2:20 validation-invalid-format `openapi.jsonSchemaDialect` is not a valid uri: "
                                     "parse \"%zz\": invalid URL escape \"%zz\""});
}

TEST(OpenAPI, ServersDefaultAndValidity) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, std::string("openapi: 3.1.0\n") + kInfo + "servers: []\n");
  ASSERT_TRUE(loaded.has_value());
  auto& doc = *loaded->first;
  auto servers = doc.GetServers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]->URL, "/");
  // The default server was made for the caller and must not appear in the document, or it would be
  // written out later.
  EXPECT_TRUE(doc.Servers.empty());
  // The flag was set by the validation that is part of loading.
  EXPECT_TRUE(doc.Valid);
  EXPECT_EQ(AbsentOr<OpenAPI>(nullptr).GetServers().size(), 1u);
}

TEST(OpenAPI, SchemaRegistryIsMadeOnce) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, std::string("openapi: 3.2.0\n$self: 'HTTPS://Example.com/api.yaml'\n") + kInfo);
  ASSERT_TRUE(loaded.has_value());
  const OpenAPI& doc = *loaded->first;
  // Sized before the threads start, so each thread writes to its own element and the vector never
  // moves while they run.
  std::vector<std::shared_ptr<jsonschema::oas3::SchemaRegistryImpl>> seen(8);
  std::vector<std::thread> tasks;
  for (auto& s : seen) tasks.emplace_back([&doc, &s] { s = doc.GetSchemaRegistry(); });
  for (auto& t : tasks) t.join();
  // Read after the joins, so the writes of the threads are complete and visible here.
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  ASSERT_NE(seen[0], nullptr);
  // Normalising lowers the scheme and leaves the case of the host as it was.
  EXPECT_EQ(seen[0]->GetDocumentBaseURI(), "https://Example.com/api.yaml");
  auto other = jsonschema::oas3::NewSchemaRegistry("x");
  loaded->first->SetSchemaRegistry(other);
  // The run-once step has already happened, so this shows that a registry set later still replaces
  // the first one.
  EXPECT_EQ(doc.GetSchemaRegistry(), other);
  loaded->first->SetSchemaRegistry(nullptr);
  // Setting null does not leave the document without a registry: the next call makes another.
  EXPECT_NE(doc.GetSchemaRegistry(), nullptr);
}

TEST(OpenAPI, SyncWithoutEditsKeepsBytes) {
  // The trailing comment, and the anchor and alias below, are details a plain rewrite from the
  // model would lose.
  const std::string head = std::string("openapi: 3.1.0 # the version\n") + kInfo;
  const std::string rest =
      "paths:\n  /a:\n    get:\n      description: &d text\n      responses:\n        '200':\n"
      "          description: *d\n";
  const std::string yaml = head + rest;
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  ASSERT_TRUE(loaded.has_value());
  std::ostringstream out;
  // Marshal returns an error that is false on success, hence `ASSERT_FALSE` throughout these
  // tests.
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
  EXPECT_EQ(out.str(), yaml);
  loaded->first->Info.Description = "added";
  ASSERT_FALSE(Sync(ctx, *loaded->first));
  std::ostringstream edited;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), edited));
  // The new key goes after the last key of the info block, and the text before and after it stays
  // the same byte for byte.
  EXPECT_EQ(edited.str(), head + "  description: added\n" + rest);
}

// Taking out a value whose node carries an anchor that aliases elsewhere still use: the first
// alias left takes the value, so the written text reads back with every alias resolving.
TEST(OpenAPI, RemovedAnchorsMoveToTheirFirstAlias) {
  // `edit` changes the first loaded document; `check` looks at a second document, read from the
  // text that the first one wrote.
  struct Case {
    const char* name;
    std::string yaml;
    std::function<void(OpenAPI&)> edit;
    std::function<void(const OpenAPI&)> check;
  };
  const std::string ok = "      responses:\n        '200':\n          description: ok\n";
  const Case cases[] = {
      {"a summary aliased by an extension",
       "openapi: 3.1.0\ninfo:\n  title: t\n  version: v\n  summary: &s shared\n  x-a: *s\n  x-b: *s\npaths: {}\n",
       [](OpenAPI& d) { d.Info.Summary.reset(); },
       [](const OpenAPI& d) {
         EXPECT_FALSE(d.Info.Summary.has_value());
         ASSERT_NE(d.Info.Extensions, nullptr);
         // Both extensions must survive: `x-a` is the first alias left and takes the value over,
         // and `x-b` has to resolve to it.
         EXPECT_EQ(d.Info.Extensions->Len(), 2);
       }},
      {"the first of two servers, the second its alias",
       "openapi: 3.1.0\ninfo:\n  title: t\n  version: v\nservers:\n  - &srv {url: 'https://a.example', description: d}\n"
       "  - *srv\npaths: {}\n",
       [](OpenAPI& d) { d.Servers.erase(d.Servers.begin()); },
       [](const OpenAPI& d) {
         // The remaining server was written as a bare alias, so its URL is there only if the value
         // moved along.
         ASSERT_EQ(d.Servers.size(), 1u);
         EXPECT_EQ(d.Servers[0]->URL, "https://a.example");
       }},
      {"a path item aliased by another path",
       "openapi: 3.1.0\ninfo:\n  title: t\n  version: v\npaths:\n  /a: &p\n    get:\n" + ok + "  /b: *p\n  /c: *p\n",
       [](OpenAPI& d) { d.Paths->Delete("/a"); },
       [](const OpenAPI& d) {
         // Two aliases remain here, so `/b` has to hold the path item itself while `/c` still
         // refers to it.
         ASSERT_EQ(d.Paths->Len(), 2);
         auto b = d.Paths->GetOrZero("/b");
         ASSERT_NE(b, nullptr);
         ASSERT_NE(b->GetObject(), nullptr);
         EXPECT_NE(b->GetObject()->Get(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Context ctx;
    auto loaded = UnmarshalBytes(ctx, c.yaml);
    ASSERT_TRUE(loaded.has_value());
    c.edit(*loaded->first);
    std::ostringstream out;
    // `Sync` is not called before this: marshalling brings the edit into the text by itself, as
    // the checks on the document read back show.
    ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
    auto again = UnmarshalBytes(ctx, out.str());
    ASSERT_TRUE(again.has_value()) << again.error().Message() << "\n" << out.str();
    // A finding in the text read back fails the case, as the edit should leave a valid document.
    for (const auto& finding : again->second) ADD_FAILURE() << finding.Message() << "\n" << out.str();
    c.check(*again->first);
    // Written once more, the text stays as it is.
    std::ostringstream twice;
    ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*again->first), twice));
    EXPECT_EQ(twice.str(), out.str());
  }
}

// Values the model cannot hold (a mapping where a text goes, a text where a schema or a boolean
// goes) stay in the tree and are written as they were; reading reports them; an edit of the
// value itself replaces them.
TEST(OpenAPI, ValuesTheModelCannotHoldAreWrittenUnchanged) {
  const std::string yaml =
      "openapi: 3.1.0\ninfo:\n  title: t\n  version: v\ntags:\n  - name: a\n    description: {$ref: 'description.yml#/introduction'}\n"
      "paths: {}\ncomponents:\n  schemas:\n    S:\n      type: object\n      properties: {$ref: 'a.yml#/x'}\n";
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  ASSERT_TRUE(loaded.has_value());
  std::string findings;
  // Joined into one text, so that a failed search prints the whole list.
  for (const auto& f : loaded->second) findings += f.Message() + "\n";
  EXPECT_NE(findings.find("[7:18] error validation-type-mismatch tag.description"), std::string::npos) << findings;
  EXPECT_NE(findings.find("[13:26] error validation-type-mismatch schema.properties.$ref"), std::string::npos) << findings;
  std::ostringstream same;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), same));
  EXPECT_EQ(same.str(), yaml);
  // An edit elsewhere leaves them too.
  loaded->first->Info.Description = "d";
  std::ostringstream edited;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), edited));
  // Both values are compared in flow style with their quotes, so a rewrite that kept the meaning
  // but changed the layout would fail too.
  EXPECT_NE(edited.str().find("description: {$ref: 'description.yml#/introduction'}"), std::string::npos) << edited.str();
  EXPECT_NE(edited.str().find("properties: {$ref: 'a.yml#/x'}"), std::string::npos) << edited.str();
  // The caller's own value replaces what could not be read.
  loaded->first->Tags[0]->Description = "written";
  std::ostringstream replaced;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), replaced));
  EXPECT_NE(replaced.str().find("description: written"), std::string::npos) << replaced.str();
  // The old mapping must be gone as well; finding just the new text would not rule out that both
  // were written.
  EXPECT_EQ(replaced.str().find("description.yml"), std::string::npos) << replaced.str();
}

// A minified document comes back byte for byte, arrays of objects included: the bundled
// example made compact, and one with collections nested in every position.
TEST(OpenAPI, MinifiedJSONComesBackByteForByte) {
  // The first document puts arrays inside arrays, empty collections and objects within arrays next
  // to each other. It has no newline at its end, so one added by the writer would fail the
  // comparison.
  std::vector<std::string> docs = {
      R"({"openapi":"3.1.0","info":{"title":"t","version":"v"},"tags":[{"name":"a"},{"name":"b","x-l":[[],[1,2],{}]}],)"
      R"("servers":[{"url":"https://a.example"},{"url":"https://b.example","variables":{"v":{"default":"1","enum":["1","2"]}}}],)"
      R"("paths":{"/p":{"get":{"parameters":[{"name":"q","in":"query","schema":{"type":["string","null"]}}],)"
      R"("responses":{"200":{"description":"ok","content":{"application/json":{"schema":{"allOf":[{"type":"object"},{"required":["a"]}]}}}}}}}}})"};
  auto example = support::fs::OS().ReadFile(support::testing::SourcePath("examples/bookstore.yaml").string());
  ASSERT_TRUE(example);
  auto tree = support::yaml::Parse(*example);
  ASSERT_TRUE(tree);
  std::ostringstream minified;
  // The YAML example is turned into compact JSON first, because the test is about text that was
  // minified before it was loaded.
  ASSERT_FALSE(json::YAMLToJSONWithConfig(*tree, "", 0, false, minified));
  docs.push_back(minified.str());
  for (const std::string& text : docs) {
    support::Context ctx;
    auto loaded = UnmarshalBytes(ctx, text);
    ASSERT_TRUE(loaded.has_value());
    std::ostringstream out;
    ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
    EXPECT_EQ(out.str(), text);
  }
}

// `security: []` on an operation takes the document's requirements away: read, it stays apart
// from an absent list; set in code, it is written, as is a requirement with no scopes.
TEST(OpenAPI, EmptySecurityListsAreKeptApartFromAbsentOnes) {
  // The document asks for `key`, which is what makes an empty list on an operation differ in
  // meaning from no list.
  const std::string head = std::string("openapi: 3.1.0\n") + kInfo + "security:\n  - key: []\n";
  const std::string ok = "      responses:\n        '200':\n          description: ok\n";
  // `get` has an empty list, while `put` and `post` have none. The latter two are given one in
  // code below.
  const std::string yaml = head + "paths:\n  /a:\n    get:\n      security: []\n" + ok + "    put:\n" + ok +
                           "    post:\n" + ok;
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  ASSERT_TRUE(loaded.has_value());
  auto item = loaded->first->Paths->GetOrZero("/a")->GetObject();
  // The optional tells the two cases apart: it has a value for `security: []` and none for a
  // missing key. `GetSecurity` hides the difference, so code that needs it must look at the
  // member.
  ASSERT_TRUE(item->Get()->Security.has_value());
  EXPECT_TRUE(item->Get()->Security->empty());
  EXPECT_FALSE(item->Put()->Security.has_value());
  EXPECT_TRUE(item->Put()->GetSecurity().empty());
  std::ostringstream same;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), same));
  EXPECT_EQ(same.str(), yaml);
  // Makes a list that is present and empty, which must be written as `security: []` and not left
  // out.
  item->Put()->Security.emplace();
  auto requirement = std::make_shared<SecurityRequirement>();
  // The requirement is initialised before its first entry is set. An empty scope list must come
  // out as `key: []`.
  requirement->Init();
  requirement->Set("key", {});
  item->Post()->Security = std::vector<std::shared_ptr<SecurityRequirement>>{requirement};
  std::ostringstream out;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
  // The new keys go after `responses`, the last key of their operations, and `get` keeps its
  // `security` line in the old place.
  EXPECT_EQ(out.str(), head + "paths:\n  /a:\n    get:\n      security: []\n" + ok + "    put:\n" + ok +
                           "      security: []\n    post:\n" + ok + "      security:\n        - key: []\n");
}

TEST(OpenAPI, DeletingAParameterChangesOnlyItsLines) {
  // The comment after the path and the quotes around `ok` are there to show that lines outside the
  // deleted entry are not formatted anew.
  const std::string before = testing::DocumentHead("3.0.3") +
                             "paths:\n  /items: # listed\n    get:\n      parameters:\n        - name: limit\n"
                             "          in: query\n        - name: offset\n          in: query\n      responses:\n"
                             "        '200':\n          description: 'ok'\n";
  const std::string after = testing::DocumentHead("3.0.3") +
                            "paths:\n  /items: # listed\n    get:\n      parameters:\n        - name: offset\n"
                            "          in: query\n      responses:\n        '200':\n          description: 'ok'\n";
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, before);
  ASSERT_TRUE(loaded.has_value());
  auto op = loaded->first->Paths->GetOrZero("/items")->GetObject()->Get();
  ASSERT_NE(op, nullptr);
  // Erasing the first of two entries makes the second move up. The writer has to keep the node of
  // `offset` and not write its values over the lines of `limit`.
  op->Parameters.erase(op->Parameters.begin());
  ASSERT_FALSE(Sync(ctx, *loaded->first));
  std::ostringstream out;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
  EXPECT_EQ(out.str(), after);
}

// Renaming a path keeps its place: the map is rebuilt in order with the new key.
TEST(OpenAPI, RenamingAPathChangesOnlyItsKey) {
  const std::string rest = "    get:\n      responses:\n        '200':\n          description: ok\n";
  const std::string before = testing::DocumentHead("3.1.0") + "paths:\n  /a:\n" + rest + "  /b:\n" + rest;
  const std::string after = testing::DocumentHead("3.1.0") + "paths:\n  /renamed:\n" + rest + "  /b:\n" + rest;
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, before);
  ASSERT_TRUE(loaded.has_value());
  Paths& paths = *loaded->first->Paths;
  auto renamed = std::make_shared<PathItemMap>();
  // The callback returns true to go on to the next entry; the new map gets its entries in the same
  // order. The items are shared with the old map and not copied, so just the key differs.
  paths.All()([&](const std::string& key, const std::shared_ptr<ReferencedPathItem>& item) {
    renamed->Set(key == "/a" ? "/renamed" : key, item);
    return true;
  });
  // Replaces the map as a whole while the paths object itself stays the same one.
  paths.Map = renamed;
  ASSERT_FALSE(Sync(ctx, *loaded->first));
  std::ostringstream out;
  ASSERT_FALSE(marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*loaded->first), out));
  EXPECT_EQ(out.str(), after);
}

// Validating a loaded document reads each object's core where the load left it, shared with the
// core layer: the writable access copies a shared core, which kept a second core of every
// object validated (about a tenth of a large document's memory).
TEST(OpenAPIValidate, ReadsTheLoadedCoresInPlace) {
  support::Context ctx;
  // Binary mode keeps the platform from translating line ends in the test data.
  std::ifstream in(support::testing::SourceDir() / "openapi/openapi/testdata/walk_rich.yaml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Loading normally validates, and a core copied at that point would already be part of the first
  // list. Skipping it makes the call below the first validation of this document.
  const UnmarshalOption skip[] = {WithSkipValidation()};
  auto loaded = UnmarshalBytes(ctx, text.str(), skip);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  const std::shared_ptr<OpenAPI> doc = loaded->first;
  // The core of every object the walk visits, in walk order.
  const auto cores = [&] {
    std::vector<const void*> out;
    Matcher m;
    m.Any = [&](support::reflect::AnyRef object) -> support::Error {
      // Objects without a model accessor have no core and are left out. The addresses are compared
      // and never followed.
      if (const auto* ops = object.Ops<interfaces::ModelAccessor>()) out.push_back(ops->GetCoreAny(object.Address()).Address());
      return {};
    };
    Walk(ctx, doc.get(), [&](const WalkItem& item) {
      // The match returns an error, so false means that the visit went well. Returning true keeps
      // the walk going.
      EXPECT_FALSE(item.Match(m));
      return true;
    });
    return out;
  };
  const std::vector<const void*> before = cores();
  // Guards against a walk that visits little or nothing, for which two equal lists would prove
  // nothing.
  ASSERT_GT(before.size(), 40u);
  const std::vector<support::Error> findings = doc->Validate(ctx);
  // A copied core would show up as a different address at the same place in the list. The number
  // of findings is printed on failure as a hint to how much validation did.
  EXPECT_EQ(cores(), before) << findings.size() << " findings";
}

}  // namespace
}  // namespace openapi::openapi
