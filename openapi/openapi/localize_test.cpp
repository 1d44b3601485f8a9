// Localizing a document: discovery, local names, the copies and the rewritten references.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/writer.h"
#include "openapi/openapi/inline.h"
#include "openapi/openapi/localize.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "openapi/system/system.h"
#include "support/fs/fs.h"
#include "support/http/http.h"

namespace openapi::openapi::localize_testing {
namespace {

// Ends in a newline, so the tests append further top-level keys directly.
constexpr const char* kHead = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";

// Returns null after a failed load. The failure is recorded with `EXPECT_TRUE` because the fatal
// gtest assertions cannot be used in a function that returns a value.
std::shared_ptr<OpenAPI> Load(const std::string& text) {
  auto loaded = UnmarshalBytes({}, text);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// The tests compare documents by this text, so two documents count as equal when they marshal to
// the same output.
std::string Write(OpenAPI& doc) {
  std::ostringstream out;
  EXPECT_FALSE(marshaller::Marshal({}, support::reflect::AnyRef::Of(doc), out));
  return out.str();
}

// Files in memory that can be written, with the writes recorded and one of them failing.
class MemoryWritableFS final : public system::WritableVirtualFS {
 public:
  std::shared_ptr<system::MemoryFS> files = std::make_shared<system::MemoryFS>();
  std::vector<std::string> order;
  std::map<std::string, std::string> written;
  std::map<std::string, std::uint32_t> modes;
  // Counts from 1, so 3 makes the third write fail; 0 matches no write, because the number
  // compared with it is at least 1.
  int failAt = 0;

  void Add(const std::string& path, const std::string& content) { files->Add(path, content); }
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override { return files->Open(path); }
  support::Error MkdirAll(std::string_view, std::uint32_t) override { return {}; }
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) override {
    // A failing write returns before anything is recorded, so `order` holds just the writes that
    // succeeded.
    if (static_cast<int>(order.size()) + 1 == failAt) return support::New("disk full");
    order.emplace_back(path);
    written[std::string(path)] = std::string(data);
    modes[std::string(path)] = perm;
    // What is written becomes readable through `Open` too, which lets a test load the localized
    // copies afterwards.
    files->Add(std::string(path), std::string(data));
    return {};
  }
};

struct Fixture {
  std::shared_ptr<MemoryWritableFS> fs = std::make_shared<MemoryWritableFS>();
  std::string root;
  // The document itself is passed in memory; its location only sets the folder, specs/, from which
  // relative references are resolved. An empty `readRoot` leaves that option at the empty string.
  support::Error Localize(OpenAPI* doc, int strategy = LocalizeNamingPathBased, std::string readRoot = "") {
    LocalizeOptions o;
    o.DocumentLocation = "specs/api.yaml";
    o.TargetDirectory = "out";
    o.VirtualFS = fs;
    o.NamingStrategy = strategy;
    o.ReadRoot = std::move(readRoot);
    // The full qualification is needed because the member function of the same name hides the one
    // in the namespace.
    return ::openapi::openapi::Localize({}, doc, o);
  }
};

TEST(Localize, PreconditionsAndDocumentsWithoutExternalFiles) {
  // A null document is accepted without an error, even though the options name no target
  // directory. The same empty options are an error once there is a document.
  EXPECT_FALSE(Localize({}, nullptr, {}));
  auto doc = Load(std::string(kHead) + "paths: {}\ncomponents: {schemas: {A: {$ref: '#/components/schemas/B'}, B: {type: string}}}\n");
  EXPECT_EQ(Localize({}, doc.get(), {}).Message(), "target directory is required");
  Fixture f;
  const std::string before = Write(*doc);
  ASSERT_FALSE(f.Localize(doc.get()));
  // A reference that starts with "#" stays inside the document, so nothing is copied and the text
  // remains the same.
  EXPECT_TRUE(f.fs->order.empty());
  EXPECT_EQ(Write(*doc), before);
}

// A small HTTP server for the references that are URLs.
struct Served {
  std::unique_ptr<support::http::Server> server;
  // A constructor cannot use the fatal gtest assertions either, so a failed start is recorded here
  // and leaves `server` null, for which `URL` returns an empty string.
  Served() {
    auto s = support::http::Server::Start([](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      if (req.Path == "/models/owner.json") res.Body = R"({"Owner": {"type": "object", "properties": {"name": {"type": "string"}}}})";
      else res.Status = 404;
    });
    EXPECT_TRUE(s.has_value());
    if (s) server = std::move(*s);
  }
  std::string URL() const { return server ? server->URL() : ""; }
};

TEST(Localize, CopiesEveryReachedFileAndPointsReferencesAtTheCopies) {
  Served http;
  Fixture f;
  const std::string owner = http.URL() + "/models/owner.json#/Owner";
  // The path to num.json is relative to params.yaml. The JSON file is therefore reached through a
  // YAML file and not from the document directly.
  f.fs->Add("specs/params.yaml", "Limit:\n  name: limit\n  in: query\n  schema: {$ref: 'schemas/num.json#/Num'}\n");
  f.fs->Add("specs/schemas/num.json", "{\"Num\": {\"type\": \"integer\", \"enum\": [1, 2], \"x-note\": \"yes\"}}\n");
  // The leading comment, the flow mappings and the single quotes are there on purpose: the copy is
  // later compared character by character, so a rewrite may change the reference values and
  // nothing else. The reference to "#/Tag" has no file part and must stay.
  f.fs->Add("specs/schemas/pet.yaml",
            "# pets\nPet:\n  type: object\n  properties:\n    category: {$ref: './category.yaml#/Category'}\n"
            "    error: {$ref: '../common/err.yaml#/ErrSchema'}\n    self: {$ref: '#/Tag'}\nTag: {type: string}\n");
  f.fs->Add("specs/schemas/category.yaml", "Category:\n  properties:\n    owner: {$ref: '" + owner + "'}\n");
  f.fs->Add("specs/common/err.yaml", "Err: {description: failed}\nErrSchema: {type: object}\n");
  f.fs->Add("specs/pets/pet.yaml", "Pet: {type: object, properties: {id: {type: integer}}}\n");
  // pet.yaml under schemas/ is named in three spellings, one of them through "x/..", and must
  // still yield one copy. The pet.yaml under pets/ is a different file with the same base name,
  // which forces a clash.
  auto doc = Load(std::string(kHead) + R"(paths:
  /pets:
    get:
      parameters: [{$ref: 'params.yaml#/Limit'}]
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {$ref: 'schemas/pet.yaml#/Pet'}}}
        '400': {$ref: 'common/err.yaml#/Err'}
  /tags:
    get:
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {$ref: './schemas/pet.yaml#/Tag'}}}
        '201':
          description: again
          content: {application/json: {schema: {$ref: 'schemas/x/../pet.yaml#/Pet'}}}
components:
  schemas:
    Other: {$ref: 'pets/pet.yaml#/Pet'}
)");
  ASSERT_TRUE(doc);
  // Localizing rewrites `doc` in place, so a separate copy is loaded beforehand to have the
  // unlocalized document for the comparison at the end.
  auto original = Load(Write(*doc));
  LocalizeOptions o;
  o.DocumentLocation = "specs/api.yaml";
  o.TargetDirectory = "out";
  o.VirtualFS = f.fs;
  o.HTTPClient = std::make_shared<system::HTTPClient>();
  o.Access.AllowedHosts = {"127.0.0.1"};  // the test's server
  ASSERT_FALSE(Localize({}, doc.get(), o));

  // The files come in the order in which they are first reached, depth first: pet.yaml leads to
  // category.yaml, that one to owner.json, and only then follows err.yaml, the next reference in
  // pet.yaml. The later reference to err.yaml from the '400' response adds nothing. pets/pet.yaml
  // comes last and finds its base name taken, hence "pets-pet.yaml".
  EXPECT_EQ(f.fs->order, (std::vector<std::string>{"out/params.yaml", "out/num.json", "out/pet.yaml", "out/category.yaml",
                                                   "out/owner.json", "out/err.yaml", "out/pets-pet.yaml"}));
  for (const auto& [path, mode] : f.fs->modes) EXPECT_EQ(mode, 0644u) << path;
  EXPECT_EQ(f.fs->written["out/pet.yaml"],
            "# pets\nPet:\n  type: object\n  properties:\n    category: {$ref: 'category.yaml#/Category'}\n"
            "    error: {$ref: 'err.yaml#/ErrSchema'}\n    self: {$ref: '#/Tag'}\nTag: {type: string}\n");
  EXPECT_NE(f.fs->written["out/category.yaml"].find("owner.json#/Owner"), std::string::npos);
  // JSON stays JSON.
  for (const char* json : {"out/num.json", "out/owner.json"}) {
    SCOPED_TRACE(json);
    EXPECT_TRUE(nlohmann::json::accept(f.fs->written[json])) << f.fs->written[json];
  }
  // Comparing parsed values leaves the spacing free but not the types: the numbers must stay
  // numbers and "yes" must stay a string.
  EXPECT_EQ(nlohmann::json::parse(f.fs->written["out/num.json"]),
            nlohmann::json::parse(R"({"Num": {"type": "integer", "enum": [1, 2], "x-note": "yes"}})"));
  const std::string text = Write(*doc);
  for (const char* ref : {"params.yaml#/Limit", "pet.yaml#/Pet", "err.yaml#/Err", "pet.yaml#/Tag", "pets-pet.yaml#/Pet"})
    EXPECT_NE(text.find(ref), std::string::npos) << ref << "\n" << text;
  // The slash matters here: the document still has a `schemas:` key under components, which this
  // search does not match.
  EXPECT_EQ(text.find("schemas/"), std::string::npos) << text;

  // Written beside its copies, the document reads only that folder and means what it meant.
  f.fs->Add("out/api.yaml", text);
  // From here on the two forms are compared by meaning. Both are inlined, which replaces
  // references by what they refer to, so differing file names no longer show in the text.
  auto localized = Load(text);
  InlineOptions a;
  a.RemoveUnusedComponents = true;
  a.ResolveOptions.TargetLocation = "specs/api.yaml";
  a.ResolveOptions.VirtualFS = f.fs;
  a.ResolveOptions.HTTPClient = std::make_shared<system::HTTPClient>();
  a.ResolveOptions.Access.AllowedHosts = {"127.0.0.1"};
  // The original is resolved from specs/ and needs the HTTP client and the allowed host for
  // owner.json.
  ASSERT_FALSE(Inline({}, original.get(), a));
  InlineOptions b;
  b.RemoveUnusedComponents = true;
  // The localized form is resolved from out/ and is given neither an HTTP client nor an allowed
  // host, since owner.json now lies beside it as a file.
  b.ResolveOptions.TargetLocation = "out/api.yaml";
  b.ResolveOptions.VirtualFS = f.fs;
  ASSERT_FALSE(Inline({}, localized.get(), b));
  EXPECT_EQ(Write(*localized), Write(*original));
}

TEST(Localize, KeysAreFilesNotTexts) {
  Fixture f;
  // "common.yaml" of the root and of sub/x.yaml are two files; "../c.yaml" from sub and "c.yaml"
  // from the root are one. A local reference inside a copied file is followed to what it
  // refers on to, and a second target of a recorded file is searched too.
  f.fs->Add("specs/common.yaml", "A: {type: string}\n");
  // The type differs from the one in the root's common.yaml, so mixing up the two files would show
  // in the content of the copy.
  f.fs->Add("specs/sub/common.yaml", "A: {type: integer}\n");
  f.fs->Add("specs/sub/x.yaml", "X: {properties: {a: {$ref: 'common.yaml#/A'}, c: {$ref: '../c.yaml#/C'}}}\n");
  f.fs->Add("specs/c.yaml", "C: {type: boolean}\n");
  // P leads through "#/Q" to deep.yaml, and R, the second target in the same file, leads to
  // other.yaml. Neither file is mentioned by the document, so missing one of these steps would
  // leave a copy out.
  f.fs->Add("specs/p.yaml", "P: {$ref: '#/Q'}\nQ: {name: q, in: query, schema: {$ref: 'deep.yaml#/D'}}\n"
                            "R: {name: r, in: query, schema: {$ref: 'other.yaml#/O'}}\n");
  f.fs->Add("specs/deep.yaml", "D: {type: string}\n");
  f.fs->Add("specs/other.yaml", "O: {type: string}\n");
  auto doc = Load(std::string(kHead) + R"(paths:
  /a:
    get:
      parameters: [{$ref: 'p.yaml#/P'}, {$ref: 'p.yaml#/R'}]
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {allOf: [{$ref: 'common.yaml#/A'}, {$ref: 'sub/x.yaml#/X'}, {$ref: 'c.yaml#/C'}]}}}
)");
  ASSERT_FALSE(f.Localize(doc.get()));
  // x.yaml reaches specs/c.yaml through "../c.yaml" before the document's own reference does, so
  // it stands after sub-common.yaml and appears once.
  EXPECT_EQ(f.fs->order, (std::vector<std::string>{"out/p.yaml", "out/deep.yaml", "out/other.yaml", "out/common.yaml",
                                                   "out/x.yaml", "out/sub-common.yaml", "out/c.yaml"}));
  EXPECT_EQ(f.fs->written["out/sub-common.yaml"], "A: {type: integer}\n");
  // In the copy "common.yaml" has to become "sub-common.yaml", because "common.yaml" in the target
  // folder is the root's file. "../c.yaml" loses its folder as the copies lie side by side.
  EXPECT_EQ(f.fs->written["out/x.yaml"],
            "X: {properties: {a: {$ref: 'sub-common.yaml#/A'}, c: {$ref: 'c.yaml#/C'}}}\n");
  EXPECT_NE(f.fs->written["out/p.yaml"].find("$ref: 'deep.yaml#/D'"), std::string::npos);
}

// a.yaml leads to b.yaml and back. A search that did not remember visited schemas would not come
// to an end, and the second component, T, must not cause further writes.
TEST(Localize, SchemasOfTwoFilesReferringToEachOtherEnd) {
  Fixture f;
  f.fs->Add("specs/a.yaml", "A: {properties: {b: {$ref: 'b.yaml#/B'}}}\n");
  f.fs->Add("specs/b.yaml", "B: {properties: {a: {$ref: 'a.yaml#/A'}}}\n");
  auto doc = Load(std::string(kHead) + "paths: {}\ncomponents: {schemas: {S: {$ref: 'a.yaml#/A'}, T: {$ref: 'b.yaml#/B'}}}\n");
  ASSERT_FALSE(f.Localize(doc.get()));
  EXPECT_EQ(f.fs->order, (std::vector<std::string>{"out/a.yaml", "out/b.yaml"}));
}

TEST(Localize, FailuresStopTheRunAndKeepWhatWasWritten) {
  // `refs` is spliced into an `allOf` list, `failAt` is passed on to the file system with 0 for no
  // failing write, and `message` is the beginning of the expected error. `written` lists the
  // copies that remain after the failure.
  struct Row {
    std::string name;
    std::map<std::string, std::string> files;
    std::string refs;
    int failAt;
    std::string message;
    std::vector<std::string> written;
  };
  // The rows fail at different stages. In the first, two copies are already out when the third
  // write fails, and the fourth and fifth are not written. In the second, discovery succeeds and
  // rewriting multi.yaml fails after 1.yaml was copied. In the third, discovery itself fails, so
  // nothing is written.
  const std::vector<Row> rows = {
      {"the third of five writes fails",
       {{"specs/1.yaml", "A: {type: string}\n"}, {"specs/2.yaml", "A: {type: string}\n"}, {"specs/3.yaml", "A: {type: string}\n"},
        {"specs/4.yaml", "A: {type: string}\n"}, {"specs/5.yaml", "A: {type: string}\n"}},
       "{$ref: '1.yaml#/A'}, {$ref: '2.yaml#/A'}, {$ref: '3.yaml#/A'}, {$ref: '4.yaml#/A'}, {$ref: '5.yaml#/A'}",
       3,
       "failed to copy external files: failed to write localized file out/3.yaml: disk full",
       {"out/1.yaml", "out/2.yaml"}},
      {"several YAML documents in one file",
       {{"specs/1.yaml", "A: {type: string}\n"}, {"specs/multi.yaml", "A: {type: string}\n---\nB: {type: string}\n"}},
       "{$ref: '1.yaml#/A'}, {$ref: 'multi.yaml#/A'}",
       0,
       "failed to copy external files: failed to rewrite internal references in multi.yaml: failed to parse YAML "
       "content: the file holds 2 YAML documents, not one",
       {"out/1.yaml"}},
      {"a reference out of the document's folder",
       {{"secret.yaml", "A: {type: string}\n"}},
       "{$ref: '../secret.yaml#/A'}",
       0,
       "failed to discover external references: failed to discover references at "
       "/paths/~1a/get/responses/200/content/application~1json/schema/allOf/0: failed to resolve external schema "
       "reference ../secret.yaml#/A: open secret.yaml: leads outside the folder specs",
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new fixture for each row keeps files and recorded writes of one row out of the next.
    Fixture f;
    f.fs->failAt = r.failAt;
    for (const auto& [path, content] : r.files) f.fs->Add(path, content);
    auto doc = Load(std::string(kHead) + "paths:\n  /a:\n    get:\n      responses:\n        '200':\n          description: ok\n"
                    "          content: {application/json: {schema: {allOf: [" + r.refs + "]}}}\n");
    const std::string before = Write(*doc);
    support::Error err = f.Localize(doc.get());
    ASSERT_TRUE(err);
    // Only the beginning is compared, so the error may carry more detail behind it.
    EXPECT_TRUE(err.Message().starts_with(r.message)) << err.Message();
    EXPECT_EQ(f.fs->order, r.written);
    // Even when some copies exist, the document must not have been changed, so its references
    // still point at the original files.
    EXPECT_EQ(Write(*doc), before);
  }
  // Widened, the same reference is read.
  Fixture f;
  f.fs->Add("secret.yaml", "A: {type: string}\n");
  auto doc = Load(std::string(kHead) + "paths: {}\ncomponents: {schemas: {S: {$ref: '../secret.yaml#/A'}}}\n");
  // Seen from specs/, "../secret.yaml" is secret.yaml in the current folder, which lies inside the
  // read root ".".
  ASSERT_FALSE(f.Localize(doc.get(), LocalizeNamingPathBased, "."));
  EXPECT_EQ(f.fs->order, std::vector<std::string>{"out/secret.yaml"});
}

// Runs the naming stage alone, on keys taken as given and without file contents, so a custom
// function receives an empty content. The names come back in the order of the keys; after an
// error, a key that got no name yields the empty string it was stored with.
std::vector<std::string> Names(const std::vector<std::string>& keys, int strategy,
                               std::function<std::string(const std::string&, std::string_view)> custom = nullptr,
                               std::string* error = nullptr) {
  localizeStorage s;
  s.externalRefs.Init();
  for (const auto& k : keys) s.externalRefs.Set(k, "");
  support::Error err = generateLocalizedFilenames(s, strategy, custom);
  if (error) *error = err ? err.Message() : "";
  std::vector<std::string> out;
  s.externalRefs.All()([&](const std::string&, const std::string& name) {
    out.push_back(name);
    return true;
  });
  return out;
}

TEST(LocalizeNames, StrategiesAndClashes) {
  const std::vector<std::string> keys{"schemas/pet.yaml", "common/pet.yaml", "shared.yaml", "../lib/pet.yaml"};
  // Three keys share the base name pet.yaml. The first keeps it and the others are named by their
  // cleaned path, where ".." becomes "parent"; shared.yaml has no rival and stays as it is.
  EXPECT_EQ(Names(keys, 0), (std::vector<std::string>{"pet.yaml", "common-pet.yaml", "shared.yaml", "parent-lib-pet.yaml"}));
  // With the counter the folders play no part: the second and third pet.yaml get the first free
  // numbers, 1 and 2.
  EXPECT_EQ(Names(keys, 1), (std::vector<std::string>{"pet.yaml", "pet_1.yaml", "shared.yaml", "pet_2.yaml"}));
  // With no custom function, these values take the path-based names for the whole group, so here
  // even the first key loses its plain base name.
  for (int strategy : {2, 3, -1})
    EXPECT_EQ(Names(keys, strategy),
              (std::vector<std::string>{"schemas-pet.yaml", "common-pet.yaml", "shared.yaml", "parent-lib-pet.yaml"}));
  struct Row {
    std::vector<std::string> keys;
    int strategy;
    std::vector<std::string> names;
  };
  // With strategy 0, the second "pet.yaml?rev=3" is cut at the question mark and the resulting
  // "pet.yaml" is still free, so no number is added. "http:pet.yaml" is a URL without a slash: the
  // first key keeps it whole, the second falls back to "remote-schema.yaml", and the real file of
  // that name must move on to "remote-schema_1.yaml".
  const std::vector<Row> rows = {
      {{"http://h/a/pet.json", "http://h/b/pet.json"}, 0, {"pet.json", "pet_1.json"}},
      {{"http://h/a/pet.json#/A", "http://h/a/pet.json#/B"}, 0, {"pet.json", "pet_1.json"}},
      {{"a..b.yaml", "x/a..b.yaml"}, 0, {"a..b.yaml", "x-aparentb.yaml"}},
      {{"pet.yaml", "/srv/api/pet.yaml"}, 0, {"pet.yaml", "-srv-api-pet.yaml"}},
      {{"a/pet", "b/pet", "c/pet"}, 1, {"pet", "pet_1", "pet_2"}},
      {{"a/.pet", "b/.pet"}, 1, {".pet", "_1.pet"}},
      {{"http://h/a/pet.yaml?rev=3", "http://h/b/pet.yaml?rev=3"}, 1, {"pet.yaml?rev=3", "pet_1.yaml?rev=3"}},
      {{"http://h/a/pet.yaml?rev=3", "http://h/b/pet.yaml?rev=3"}, 0, {"pet.yaml?rev=3", "pet.yaml"}},
      {{"http:pet.yaml", "http:pet.yaml#/x", "remote-schema.yaml"}, 0,
       {"http:pet.yaml", "remote-schema.yaml", "remote-schema_1.yaml"}},
      // A kept base name never takes a name given out before.
      {{"a/pet.yaml", "b/pet.yaml", "b-pet.yaml"}, 0, {"pet.yaml", "b-pet.yaml", "b-pet_1.yaml"}},
      {{"a/pet.yaml", "b/pet.yaml", "pet_1.yaml"}, 1, {"pet.yaml", "pet_1.yaml", "pet_1_1.yaml"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys.front() + " strategy " + std::to_string(r.strategy));
    EXPECT_EQ(Names(r.keys, r.strategy), r.names);
  }
  // No keys give no names, and this is not an error.
  EXPECT_EQ(Names({}, 0), std::vector<std::string>{});
}

TEST(LocalizeNames, CustomNamesAreDistinctPlainFileNames) {
  auto byContent = [](const std::string& key, std::string_view content) {
    return key == "bad" ? std::string(content) : std::string("same.yaml");
  };
  // The function returns the same name twice; the second is numbered like any other clash and not
  // refused.
  EXPECT_EQ(Names({"a.yaml", "b.yaml"}, 2, byContent), (std::vector<std::string>{"same.yaml", "same_1.yaml"}));
  // The length 3 is needed for the last name, since a string built from the literal alone would
  // end at the null character and be the valid name "a".
  for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../x.yaml"),
                                 std::string("/etc/x"), std::string("a\\b"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(bad);
    std::string error;
    // Just the error is of interest here. The offending name stands in quoted form in the middle
    // of the message, so the two checks below look at what comes before and after it.
    Names({"k.yaml"}, 2, [&](const std::string&, std::string_view) { return bad; }, &error);
    EXPECT_TRUE(error.starts_with("local name ")) << error;
    EXPECT_TRUE(error.ends_with(" for k.yaml is not a plain file name")) << error;
  }
}

TEST(LocalizeCopies, ReferenceValuesInCopies) {
  localizeStorage s;
  s.externalRefs.Init();
  // Two files share a base name, and which one "category.yaml" means depends on where the
  // referring file lies: schemas/pet.yaml reaches the first with "./" and the second with "../".
  s.externalRefs.Set("schemas/category.yaml", "category.yaml");
  s.externalRefs.Set("category.yaml", "top-category.yaml");
  s.externalRefs.Set("http://h/x/pet.json#/Pet", "pet.json");
  s.externalRefs.Set("http://h/x/common.yaml", "common.yaml");
  // `source` is the storage key of the file that holds the reference, and the value is resolved
  // against it before the local name is looked up.
  struct Row {
    std::string value, source, want;
  };
  // A reference to a file with no entry comes back unchanged, leading "./" included. In the
  // longest value the blanks around the path go, "%7B" and "%7D" are decoded to braces, "~1" and
  // "+" stay, and the part from the second "#" is dropped. The lone "%" in "#/100%" is no valid
  // escape and is kept.
  const std::vector<Row> rows = {
      {"#/Local", "schemas/pet.yaml", "#/Local"},
      {"./category.yaml#/Category", "schemas/pet.yaml", "category.yaml#/Category"},
      {"../category.yaml", "schemas/pet.yaml", "top-category.yaml"},
      {"./missing.yaml#/A", "sub/x.yaml", "./missing.yaml#/A"},
      {"http://h/x/pet.json#/Pet", "schemas/pet.yaml", "pet.json#/Pet"},
      {"common.yaml#/C", "http://h/x/pet.json#/Pet", "common.yaml#/C"},
      {" ./category.yaml #/A%7Bb%7D/application~1vnd.api+json#tail", "schemas/pet.yaml",
       "category.yaml#/A{b}/application~1vnd.api+json"},
      {"./category.yaml#/100%", "schemas/pet.yaml", "category.yaml#/100%"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(rewriteReferenceValue(r.value, r.source, s), r.want);
  }
  struct Rel {
    std::string ref, base, want;
  };
  // File paths are cleaned, so "../b.yaml" from a/c.yaml is b.yaml, whereas a URL keeps its ".."
  // as written. A leading slash replaces the whole path behind the host; "http:c.yaml" has no
  // host, so "/b.yaml" is returned as it is. A fragment on the base is ignored.
  for (const Rel& r : std::vector<Rel>{{"./b.yaml#/X", "a/c.yaml", "a/b.yaml#/X"},
                                       {"../b.yaml", "a/c.yaml", "b.yaml"},
                                       {"./b.yaml", "http://h/a/c.yaml", "http://h/a/b.yaml"},
                                       {"/b.yaml", "http://h/a/c.yaml", "http://h/b.yaml"},
                                       {"/b.yaml", "http:c.yaml", "/b.yaml"},
                                       {"../b.yaml#/P", "http://h/a/c.yaml#/Q", "http://h/a/../b.yaml#/P"}}) {
    SCOPED_TRACE(r.ref + " from " + r.base);
    EXPECT_EQ(resolveRelativeReference(r.ref, r.base), r.want);
  }
  // A "$ref" whose value is a mapping is searched, not rewritten; a quoted key counts.
  auto out = rewriteInternalReferences("a:\n  $ref: {$ref: ./category.yaml}\n  \"$ref\": ../category.yaml\n", "schemas/pet.yaml", s);
  ASSERT_TRUE(out.has_value());
  // Both keys stand at the same level, and the quoted one keeps its quotes while its value
  // changes.
  EXPECT_EQ(*out, "a:\n  $ref: {$ref: category.yaml}\n  \"$ref\": top-category.yaml\n");
  // An empty text is not an error; it is written back as a YAML null.
  EXPECT_EQ(*rewriteInternalReferences("", "x.yaml", s), "null\n");
  EXPECT_TRUE(rewriteInternalReferences("a: [", "x.yaml", s).error().Message().starts_with("failed to parse YAML content: "));
}

TEST(LocalizeKeys, StorageKeys) {
  struct Row {
    std::string ref;
    std::optional<std::string> key;
  };
  // File references are trimmed, cleaned and stripped of their fragment, so different spellings
  // and targets share one key. A URL keeps its fragment, so two targets in one remote document are
  // two keys. A reference without a file part has no key at all.
  for (const Row& r : std::vector<Row>{{"schemas/pet.yaml#/Pet", "schemas/pet.yaml"},
                                       {"./schemas/pet.yaml#/Tag", "schemas/pet.yaml"},
                                       {"schemas/x/../pet.yaml", "schemas/pet.yaml"},
                                       {"  other.yaml  #/A", "other.yaml"},
                                       {"http://h/a.json#/A", "http://h/a.json#/A"},
                                       {"#/components/schemas/Pet", std::nullopt},
                                       {"", std::nullopt}}) {
    SCOPED_TRACE(r.ref);
    EXPECT_EQ(storageKey(r.ref), r.key);
  }
  // Unlike `storageKey`, `lookupKey` has no empty result: a reference with just a fragment gives
  // ".", the cleaned form of an empty path.
  EXPECT_EQ(lookupKey("#/x"), ".");
}

// This test sets no `VirtualFS`, so reading and writing go to real files below a new temporary
// folder.
TEST(LocalizeCopies, WritesToDiskStayInTheTargetFolder) {
  auto& os = support::fs::OS();
  auto dir = os.MkdirTemp("", "localize-*");
  ASSERT_TRUE(dir.has_value());
  ASSERT_FALSE(os.MkdirAll(*dir + "/specs", 0755));
  ASSERT_FALSE(os.MkdirAll(*dir + "/out", 0755));
  ASSERT_FALSE(os.WriteFile(*dir + "/specs/pet.yaml", "Pet: {type: string}\n"));
  ASSERT_FALSE(os.WriteFile(*dir + "/victim.yaml", "untouched\n"));
  // A link where a copy goes is not followed.
  ASSERT_FALSE(os.Symlink(*dir + "/victim.yaml", *dir + "/out/pet.yaml"));
  auto doc = Load(std::string(kHead) + "paths: {}\ncomponents: {schemas: {S: {$ref: 'pet.yaml#/Pet'}}}\n");
  LocalizeOptions o;
  o.DocumentLocation = *dir + "/specs/api.yaml";
  o.TargetDirectory = *dir + "/out";
  support::Error err = Localize({}, doc.get(), o);
  // The link occupies the very path the copy needs, so the run has to fail at the write, and the
  // file behind the link must keep its content.
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to copy external files: failed to write localized file " + *dir +
                                        "/out/pet.yaml: ")) << err.Message();
  EXPECT_EQ(*os.ReadFile(*dir + "/victim.yaml"), "untouched\n");
  // Removing the path takes away the link and not the file it points to; the same call then
  // succeeds and writes a regular copy.
  ASSERT_FALSE(os.Remove(*dir + "/out/pet.yaml"));
  ASSERT_FALSE(Localize({}, doc.get(), o));
  EXPECT_EQ(*os.ReadFile(*dir + "/out/pet.yaml"), "Pet: {type: string}\n");
  ASSERT_FALSE(os.RemoveAll(*dir));
}

}  // namespace
}  // namespace openapi::openapi::localize_testing
