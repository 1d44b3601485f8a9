/*
 * Exercises the merge mostly in memory: inputs are short YAML texts, Merge folds them with YAML
 * output and parses the result again, and At, Text and Keys look values up in that tree by JSON
 * pointer. Expectations thus rest on structure and key order rather than on layout, except where
 * the emitted text itself is searched. Many conflict tests repeat the same inputs without
 * namespaces, with two different ones and with one used twice, because suffixes come from the
 * input's number or its namespace and need a counter when they collide. Some tests call the
 * internal helpers directly, and the last one works on real files in a temporary folder.
 */
#include "cli/pkg/merge/merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/pkg/merge/internal.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/utils.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace {

namespace mg = cli::merge;
namespace oa = ::openapi::openapi;
namespace y = support::yaml;
using ::testing::HasSubstr;

// The node at a JSON pointer of a YAML text ("" for the document), null when absent.
y::NodePtr At(const y::NodePtr& doc, std::string_view pointer) {
  // A parsed document is unwrapped to its root node first, so pointers start at the top-level keys
  // and "" yields the root.
  y::NodePtr n = doc && doc->Kind == y::Kind::Document && !doc->Content.empty() ? doc->Content[0] : doc;
  std::size_t pos = pointer.starts_with("/") ? 1 : pointer.size();
  // Stops as soon as a step finds nothing, so a missing parent gives null just like a missing
  // leaf. Since `pos` may equal the size, a trailing slash is read as one more, empty token.
  while (n && pos <= pointer.size() && !pointer.empty()) {
    std::size_t slash = pointer.find('/', pos);
    std::string token(pointer.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    std::string key;
    for (std::size_t i = 0; i < token.size(); ++i) {
      if (token[i] == '~' && i + 1 < token.size()) {
        // Undoes the pointer escapes, "~1" to "/" and "~0" to "~". "/paths/~1pets/get" therefore
        // has three tokens, the middle one being the key "/pets".
        key += token[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        key += token[i];
      }
    }
    y::NodePtr next;
    if (n->Kind == y::Kind::Mapping) {
      // Content alternates between keys and values, hence the step of two. The loop does not stop
      // at a match, so of two equal keys the last one counts.
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2)
        if (n->Content[i]->Value == key) next = n->Content[i + 1];
    } else if (n->Kind == y::Kind::Sequence) {
      // std::stoul throws on a token that is no number, so a wrong pointer into a sequence fails
      // the test loudly; an index past the end gives null.
      std::size_t idx = std::stoul(key);
      if (idx < n->Content.size()) next = n->Content[idx];
    }
    n = next;
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return n;
}

std::string Text(const y::NodePtr& doc, std::string_view pointer) {
  y::NodePtr n = At(doc, pointer);
  // The marker tells a missing node from one with an empty value. Sequences and mappings have no
  // scalar value, so an existing "[]" reads as "".
  return n ? n->Value : "<absent>";
}

// Returns the keys in document order, so comparing with a list checks the order as well. A missing
// node or one that is no mapping gives an empty list.
std::vector<std::string> Keys(const y::NodePtr& doc, std::string_view pointer) {
  std::vector<std::string> keys;
  y::NodePtr n = At(doc, pointer);
  if (n && n->Kind == y::Kind::Mapping)
    for (std::size_t i = 0; i < n->Content.size(); i += 2) keys.push_back(n->Content[i]->Value);
  return keys;
}

// What one merge produced. `doc` stays null if the merge or the second parse failed, and
// `warnings` converts to false when there were none.
struct Merged {
  std::string text;
  y::NodePtr doc;
  support::Error warnings;
};

// Passes no file locations, so relative references are not rewritten in these tests. On failure it
// records the error and returns an empty result; lookups in it then give "<absent>" or null
// instead of crashing.
Merged Merge(const std::vector<std::string>& docs, const std::vector<std::string>& namespaces = {}) {
  mg::MergeOutput out = mg::merge(support::Background(), docs, namespaces, true);
  Merged m;
  EXPECT_TRUE(out.bytes.has_value()) << out.err.Message();
  if (!out.bytes) return m;
  m.text = *out.bytes;
  auto parsed = y::Parse(m.text);
  EXPECT_TRUE(parsed.has_value());
  if (parsed) m.doc = *parsed;
  m.warnings = out.err;
  return m;
}

// A path as one token of a JSON pointer.
std::string Esc(const std::string& path) {
  // Goes through the path once, character by character, so the "~" of a new "~1" is not escaped
  // again: "/pets#a" becomes "~1pets#a".
  std::string out;
  for (char c : path) out += c == '/' ? std::string("~1") : c == '~' ? std::string("~0") : std::string(1, c);
  return out;
}

// Puts a fixed 3.0.3 header before `body`, which must start with a top-level key at column zero.
// Tests that need another version write their own header.
std::string Doc(std::string_view body) { return "openapi: 3.0.3\ninfo:\n  title: t\n  version: '1'\n" + std::string(body); }

// Versions that differ just in a missing patch number or in build metadata are ties, so neither
// direction takes the incoming one. A release beats its own release candidate, an unreadable
// current version gives way, and an unreadable incoming one is refused.
TEST(MergeVersion, TakesTheStrictlyNewerVersion) {
  struct Case {
    const char* current;
    const char* incoming;
    bool take;
  } cases[] = {
      {"3.0.3", "3.1.0", true}, {"3.1.0", "3.0.3", false}, {"3.1", "3.1.0", false},  {"3.1.0", "3.1", false},
      {"v3.0", "3.0.1", true},  {"x", "3.0.0", true},      {"3.0.0", "junk", false}, {"3.1.0-rc1", "3.1.0", true},
      {"3.1.0", "3.1.0-rc1", false}, {"3.1.0+a", "3.1.0+b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mg::takeIncomingVersion(c.current, c.incoming), c.take) << c.current << " " << c.incoming;
  // The info title follows the second input regardless of which version is newer.
  Merged m = Merge({Doc("paths: {}\n"), "openapi: 3.1.0\ninfo: {title: u, version: '2'}\npaths: {}\n"});
  EXPECT_EQ(Text(m.doc, "/openapi"), "3.1.0");
  EXPECT_EQ(Text(m.doc, "/info/title"), "u");
}

// Equal texts after trimming appear once, and an empty string counts like an absent one. Two
// absent texts must stay absent rather than become "".
TEST(MergeInfo, JoinsSummariesAndDescriptions) {
  struct Case {
    std::optional<std::string> a, b, want;
  } cases[] = {
      {"A", "  A ", "A"}, {"A", "B", "A\nB"}, {std::nullopt, std::nullopt, std::nullopt}, {"", "B", "B"}, {"A", "", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(mg::appendStrPtrs(c.a, c.b), c.want);
}

TEST(MergeServers, DisjointListsArePushedDownAndSharedOnesMergeByURL) {
  // The lists share no URL, so the document list disappears and each operation carries the server
  // of the input it came from.
  Merged apart = Merge({Doc("servers: [{url: 'https://u1'}]\npaths:\n  /a:\n    get: {responses: {'200': {description: ok}}}\n"),
                        Doc("servers: [{url: 'https://u2'}]\npaths:\n  /b:\n    get: {responses: {'200': {description: ok}}}\n")});
  EXPECT_EQ(At(apart.doc, "/servers"), nullptr) << apart.text;
  EXPECT_EQ(Text(apart.doc, "/paths/~1a/get/servers/0/url"), "https://u1");
  EXPECT_EQ(Text(apart.doc, "/paths/~1b/get/servers/0/url"), "https://u2");

  // One common URL is enough to keep a single document list. U2 is replaced at its old index 1 by
  // the later entry with the new description, and U3 is added after it.
  Merged shared = Merge({Doc("servers: [{url: U1}, {url: U2, description: old}]\npaths: {}\n"),
                         Doc("servers: [{url: U2, description: new}, {url: U3}]\npaths: {}\n")});
  EXPECT_EQ(Text(shared.doc, "/servers/0/url"), "U1");
  EXPECT_EQ(Text(shared.doc, "/servers/1/description"), "new");
  EXPECT_EQ(Text(shared.doc, "/servers/2/url"), "U3");
}

TEST(MergeParameters, MatchByNameAndLocation) {
  // A path parameter and a query parameter of one name are two parameters.
  Merged m = Merge({Doc("paths:\n  /p/{id}:\n    parameters: [{name: id, in: path, required: true, schema: {type: string}}]\n"
                        "    get: {responses: {'200': {description: ok}}}\n"),
                    Doc("paths:\n  /p/{id}:\n    parameters: [{name: id, in: query, schema: {type: string}},"
                        " {name: id, in: path, required: true, schema: {type: integer}}]\n"
                        "    get: {responses: {'200': {description: ok}}}\n")});
  // The incoming query parameter finds no partner and is appended, while the incoming path
  // parameter replaces the one at index 0. The path parameter thus stays first, with its type now
  // integer, although the second input lists the query parameter first.
  y::NodePtr params = At(m.doc, "/paths/~1p~1{id}/parameters");
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->Content.size(), 2u);
  EXPECT_EQ(Text(m.doc, "/paths/~1p~1{id}/parameters/0/in"), "path");
  EXPECT_EQ(Text(m.doc, "/paths/~1p~1{id}/parameters/0/schema/type"), "integer");
  EXPECT_EQ(Text(m.doc, "/paths/~1p~1{id}/parameters/1/in"), "query");
}

// Shares the path and the `get` id with kGetB, but the responses have different status codes, so
// the `get` operations conflict. The `post` exists here alone and must stay where it is.
const char* kGetA = "paths:\n  /pets:\n    get: {operationId: listPets, responses: {'200': {description: ok}}}\n"
                    "    post: {operationId: addPet, responses: {'200': {description: ok}}}\n";
const char* kGetB = "paths:\n  /pets:\n    get: {operationId: listPets, responses: {'404': {description: missing}}}\n";

// Both sides of a conflict move, not just the later one. Without namespaces the suffix is the
// input's number, 1 and 2; with them it is the namespace, and a namespace used twice gets a
// counter, as in "/pets#a_2".
TEST(MergePaths, ConflictingOperationsMoveToDisambiguatedPathsWithUniqueIds) {
  struct Case {
    std::vector<std::string> ns;
    std::string first, second, id1, id2;
  } cases[] = {
      {{}, "/pets#1", "/pets#2", "listPets_1", "listPets_2"},
      {{"a", "b"}, "/pets#a", "/pets#b", "listPets_a", "listPets_b"},
      // One namespace for both: neither operation is lost and the ids stay unique.
      {{"a", "a"}, "/pets#a", "/pets#a_2", "listPets_a", "listPets_a_2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    Merged m = Merge({Doc(kGetA), Doc(kGetB)}, c.ns);
    // The original path stays first because it still holds `post`; the two moved operations follow
    // in input order.
    EXPECT_EQ(Keys(m.doc, "/paths"), (std::vector<std::string>{"/pets", c.first, c.second}));
    EXPECT_EQ(Keys(m.doc, "/paths/~1pets"), (std::vector<std::string>{"post"}));
    EXPECT_EQ(Text(m.doc, "/paths/" + Esc(c.first) + "/get/operationId"), c.id1);
    EXPECT_EQ(Text(m.doc, "/paths/" + Esc(c.second) + "/get/operationId"), c.id2);
    // Shows that the second path holds the second input's operation and not a copy of the first.
    EXPECT_EQ(Text(m.doc, "/paths/" + Esc(c.second) + "/get/responses/404/description"), "missing");
    EXPECT_EQ(Text(m.doc, "/paths/~1pets/post/operationId"), "addPet");
  }
}

TEST(MergePaths, EquivalentOperationsCollapseAndAllPathsConflictingDropThePath) {
  // Differences in descriptions, here on the operation and on its response, are no conflict. The
  // later operation replaces the earlier one, and no warning is raised.
  Merged same = Merge({Doc("paths:\n  /pets:\n    get: {description: one, responses: {'200': {description: ok}}}\n"),
                       Doc("paths:\n  /pets:\n    get: {description: two, responses: {'200': {description: fine}}}\n")});
  EXPECT_EQ(Keys(same.doc, "/paths"), (std::vector<std::string>{"/pets"}));
  EXPECT_EQ(Text(same.doc, "/paths/~1pets/get/description"), "two");
  EXPECT_FALSE(same.warnings);

  // With `get` as the sole method on both sides, nothing is left at "/pets" after the move, so the
  // path itself must go.
  Merged dropped = Merge({Doc(kGetB), Doc("paths:\n  /pets:\n    get: {responses: {'500': {description: x}}}\n")});
  EXPECT_EQ(Keys(dropped.doc, "/paths"), (std::vector<std::string>{"/pets#1", "/pets#2"}));
}

// Adding "_1" to the first input's "getThing" would give an id that "/c" already has, so "/a" has
// to end with a longer one while "/c" keeps its own. The second input's operations take its
// number: "getThing" becomes "getThing_2", and the webhook's "getThing_1" becomes "getThing_1_2".
TEST(MergePaths, SuffixedIdsNeverRepeatAnExistingIdAndWebhooksTakePart) {
  Merged m = Merge({Doc("paths:\n  /a:\n    get: {operationId: getThing, responses: {'200': {description: ok}}}\n"
                        "  /c:\n    get: {operationId: getThing_1, responses: {'200': {description: ok}}}\n"),
                    "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n"
                    "paths:\n  /b:\n    get: {operationId: getThing, responses: {'200': {description: ok}}}\n"
                    "webhooks:\n  ping:\n    post: {operationId: getThing_1, responses: {'200': {description: ok}}}\n"});
  EXPECT_EQ(Text(m.doc, "/paths/~1c/get/operationId"), "getThing_1");
  EXPECT_EQ(Text(m.doc, "/paths/~1a/get/operationId"), "getThing_1_1");
  EXPECT_EQ(Text(m.doc, "/paths/~1b/get/operationId"), "getThing_2");
  EXPECT_EQ(Text(m.doc, "/webhooks/ping/post/operationId"), "getThing_1_2");
}

// With one input there is no folding step, so this covers the id clean-up that runs after the
// loop. Both operations have the same number or namespace to draw on, and the second must still
// get a different id: "same_2" beside "same_1", or "same_x_2" beside "same_x".
TEST(MergePaths, OneInputWithSharedIdsEndsWithUniqueIds) {
  const std::string doc = Doc("paths:\n  /a:\n    get: {operationId: same, responses: {'200': {description: ok}}}\n"
                              "  /b:\n    get: {operationId: same, responses: {'200': {description: ok}}}\n");
  struct Case {
    std::vector<std::string> ns;
    std::string a, b;
  } cases[] = {{{}, "same_1", "same_2"}, {{"x"}, "same_x", "same_x_2"}};
  for (const auto& c : cases) {
    Merged m = Merge({doc}, c.ns);
    EXPECT_EQ(Text(m.doc, "/paths/~1a/get/operationId"), c.a);
    EXPECT_EQ(Text(m.doc, "/paths/~1b/get/operationId"), c.b);
  }
}

TEST(MergePaths, AnIncomingReferencePathItemAtAnExistingPathIsDroppedWithAWarning) {
  // The reference has no target in either input. That does not matter here, since the item is
  // dropped, the existing `get` stays, and the warning names the path.
  Merged m = Merge({Doc("paths:\n  /pets:\n    get: {responses: {'200': {description: ok}}}\n"),
                    Doc("paths:\n  /pets:\n    $ref: '#/components/pathItems/Pets'\n")});
  EXPECT_EQ(Keys(m.doc, "/paths/~1pets"), (std::vector<std::string>{"get"}));
  ASSERT_TRUE(m.warnings);
  EXPECT_THAT(m.warnings.Message(), HasSubstr("path /pets"));
}

TEST(MergeTags, SameContentReplacesAndDifferingContentTakesSuffixes) {
  const std::string op1 = "paths:\n  /a:\n    get: {tags: [PETS], responses: {'200': {description: ok}}}\n";
  const std::string op2 = "paths:\n  /b:\n    get: {tags: [pets], responses: {'200': {description: ok}}}\n";
  // The tags differ in case and description alone, so they count as one tag and the later spelling
  // stays. The first input's operation writes "PETS" and is still renamed to "pets", which shows
  // that operation tags are matched without regard to case.
  Merged same = Merge({Doc("tags: [{name: Pets, description: a}]\n" + op1), Doc("tags: [{name: pets, description: b}]\n" + op2)});
  EXPECT_EQ(Text(same.doc, "/tags/0/name"), "pets");
  EXPECT_EQ(At(same.doc, "/tags/1"), nullptr);
  EXPECT_EQ(Text(same.doc, "/paths/~1a/get/tags/0"), "pets");

  struct Case {
    std::vector<std::string> ns;
    std::string first, second;
  } cases[] = {{{}, "pets_1", "pets_2"}, {{"a", "b"}, "pets_a", "pets_b"}, {{"a", "a"}, "pets_a", "pets_a_2"}};
  // Different external docs make these two separate tags. Both take a suffix, and each operation
  // must follow the tag of its own input, although the operations spell it "PETS" and "pets".
  for (const auto& c : cases) {
    Merged m = Merge({Doc("tags: [{name: pets, externalDocs: {url: 'https://one'}}]\n" + op1),
                      Doc("tags: [{name: pets, externalDocs: {url: 'https://two'}}]\n" + op2)},
                     c.ns);
    EXPECT_EQ(Text(m.doc, "/tags/0/name"), c.first);
    EXPECT_EQ(Text(m.doc, "/tags/1/name"), c.second);
    EXPECT_EQ(Text(m.doc, "/paths/~1a/get/tags/0"), c.first);
    EXPECT_EQ(Text(m.doc, "/paths/~1b/get/tags/0"), c.second);
  }
}

// No tag list declares the name, so the first spelling met in the operations, "Admin", sets the
// form for the later "admin".
TEST(MergeTags, OperationTagsWithoutADeclaredTagTakeTheFirstSpelling) {
  Merged m = Merge({Doc("paths:\n  /a:\n    get: {tags: [Admin], responses: {'200': {description: ok}}}\n"
                        "  /b:\n    get: {tags: [admin], responses: {'200': {description: ok}}}\n")});
  EXPECT_EQ(Text(m.doc, "/paths/~1b/get/tags/0"), "Admin");
}

// A printf format with two slots: the header name inside the scheme, then the path. The scheme's
// key is the same for each use, so two inputs can name the same requirement and yet mean different
// credentials.
const char* kSecured = "security: [{key: []}]\ncomponents:\n  securitySchemes:\n    key: {type: apiKey, name: %s, in: header}\n"
                       "paths:\n  %s:\n    get: {responses: {'200': {description: ok}}}\n";

std::string Secured(const char* header, const char* path) {
  char buf[512];
  // Text beyond the buffer would be cut off without an error, so the arguments have to stay short.
  std::snprintf(buf, sizeof buf, kSecured, header, path);
  return Doc(buf);
}

TEST(MergeSecurity, EqualRequirementsStayAndDifferingOnesArePushedDown) {
  Merged equal = Merge({Secured("X-Key", "/a"), Secured("X-Key", "/b")});
  // An empty value proves that the requirement exists, since Text gives "<absent>" for a missing
  // node and "" for the empty scope list.
  EXPECT_EQ(Text(equal.doc, "/security/0/key"), "");
  EXPECT_EQ(At(equal.doc, "/paths/~1a/get/security"), nullptr);

  // Both documents require "key", but the schemes behind it use different headers. Comparing names
  // alone would keep one common requirement; instead each operation gets its own.
  Merged differ = Merge({Secured("X-Key", "/a"), Secured("X-Other", "/b")});
  EXPECT_EQ(At(differ.doc, "/security"), nullptr);
  EXPECT_NE(At(differ.doc, "/paths/~1a/get/security/0/key"), nullptr);
  EXPECT_NE(At(differ.doc, "/paths/~1b/get/security/0/key"), nullptr);

  Merged onlyFirst = Merge({Secured("X-Key", "/a"), Doc("paths:\n  /b:\n    get: {responses: {'200': {description: ok}}}\n")});
  EXPECT_EQ(At(onlyFirst.doc, "/security"), nullptr);
  ASSERT_NE(At(onlyFirst.doc, "/paths/~1b/get/security"), nullptr);
  // The second input asked for no security, and an empty list on the operation states exactly
  // that. Leaving the list out would let the operation inherit a document requirement.
  EXPECT_TRUE(At(onlyFirst.doc, "/paths/~1b/get/security")->Content.empty());
}

TEST(MergeSecurity, RequirementListsCompareByPooledCounts) {
  auto req = [](std::vector<std::pair<std::string, std::vector<std::string>>> entries) {
    auto r = std::make_shared<oa::SecurityRequirement>();
    r->Map = std::make_shared<oa::ScopeNameMap>();
    r->Map->Init();
    for (auto& [k, v] : entries) r->Map->Set(k, v);
    return r;
  };
  using L = mg::Requirements;
  // Each side has two requirements that together name A and B once, so they are equal although the
  // grouping differs. The next case pools to the same names but sets one requirement against two,
  // and is unequal. Scope order does not matter, and an empty list equals an absent one.
  EXPECT_TRUE(mg::securityRequirementsEqual(L{req({{"A", {}}, {"B", {}}}), req({})}, L{req({{"A", {}}}), req({{"B", {}}})}));
  EXPECT_FALSE(mg::securityRequirementsEqual(L{req({{"A", {}}, {"B", {}}})}, L{req({{"A", {}}}), req({{"B", {}}})}));
  EXPECT_TRUE(mg::securityRequirementsEqual(L{req({{"A", {"write", "read"}}})}, L{req({{"A", {"read", "write"}}})}));
  EXPECT_TRUE(mg::securityRequirementsEqual(L{}, std::nullopt));
}

TEST(MergeNamespaces, ComponentsMoveAndReferencesFollow) {
  // Covers the kinds of reference that a rename must handle: a plain one, one that points deeper
  // into a schema, one with an escaped slash in its tail, and one into another file. The response
  // adds a step through a renamed component to a renamed schema.
  Merged m = Merge({Doc("paths:\n  /pets:\n    get:\n      responses:\n        '200': {$ref: '#/components/responses/Ok'}\n"
                        "components:\n  schemas:\n    Pet: {type: object, properties: {id: {type: string}, a/b: {type: string}}}\n"
                        "    Alias: {$ref: '#/components/schemas/Pet'}\n"
                        "    Deep: {$ref: '#/components/schemas/Pet/properties/id'}\n"
                        "    Slash: {$ref: '#/components/schemas/Pet/properties/a~1b'}\n"
                        "    Far: {$ref: 'other.yaml#/components/schemas/Pet'}\n"
                        "  responses:\n    Ok:\n      description: ok\n      content:\n        application/json:\n"
                        "          schema: {$ref: '#/components/schemas/Pet'}\n")},
                   {"billing"});
  EXPECT_EQ(Keys(m.doc, "/components/schemas"),
            (std::vector<std::string>{"billing_Pet", "billing_Alias", "billing_Deep", "billing_Slash", "billing_Far"}));
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Pet/x-vantorel-name-override"), "Pet") << m.text;
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Pet/x-vantorel-model-namespace"), "billing");
  // Pet records its former name and namespace in extensions; Alias, being a bare reference, gets
  // no name extension.
  EXPECT_EQ(At(m.doc, "/components/schemas/billing_Alias/x-vantorel-name-override"), nullptr);
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Alias/$ref"), "#/components/schemas/billing_Pet");
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Deep/$ref"), "#/components/schemas/billing_Pet/properties/id");
  // Just the component name changes: the rest of the pointer keeps its text, including the "~1"
  // escape.
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Slash/$ref"), "#/components/schemas/billing_Pet/properties/a~1b");
  // The name after "#" belongs to the other file, whose components were not renamed, so the
  // reference must stay untouched.
  EXPECT_EQ(Text(m.doc, "/components/schemas/billing_Far/$ref"), "other.yaml#/components/schemas/Pet");
  EXPECT_EQ(Text(m.doc, "/paths/~1pets/get/responses/200/$ref"), "#/components/responses/billing_Ok");
  EXPECT_EQ(Text(m.doc, "/components/responses/billing_Ok/content/application~1json/schema/$ref"),
            "#/components/schemas/billing_Pet");
}

TEST(MergeNamespaces, InvalidNamespacesAndCountsFail) {
  EXPECT_THAT(mg::validateNamespace("a/b").Message(), HasSubstr("invalid namespace \"a/b\": must contain only"));
  EXPECT_FALSE(mg::validateNamespace(""));
  EXPECT_FALSE(mg::validateNamespace("a.b-c_1"));
  // A namespace list must be empty or match the number of documents; an empty one is accepted for
  // three documents below.
  EXPECT_EQ(mg::validateNamespaceSlice({"a", "b"}, 3).Message(), "namespace count (2) must match schema count (3)");
  EXPECT_FALSE(mg::validateNamespaceSlice({}, 3));
  EXPECT_THAT(mg::validateNamespaceSlice({"a", "b c"}, 2).Message(), HasSubstr("namespace at index 1: invalid namespace"));
  // The input file need not exist: an error about the namespace shows that names are checked
  // before files are read.
  support::Error err = mg::MergeOpenAPIDocumentsWithNamespaces(support::Background(), {{"missing.yaml", "a/b"}}, "out.yaml", true);
  EXPECT_THAT(err.Message(), HasSubstr("input missing.yaml: invalid namespace"));
  // The space in the reference makes the update fail, and the error must say which namespace was
  // being applied.
  mg::MergeOutput bad = mg::merge(support::Background(), {Doc("components:\n  schemas:\n    A: {$ref: '#/components/schemas/a b'}\n")},
                                  {"ns"}, true);
  EXPECT_FALSE(bad.bytes);
  EXPECT_THAT(bad.err.Message(), HasSubstr("failed to update references for namespace ns: failed to update reference at"));
}

// Varies the location and description of a scheme that is called "ApiKey" each time. The values go
// into flow-style YAML unquoted, so they must be plain words.
std::string Scheme(const char* in, const char* description, const char* path) {
  return Doc(std::string("security: [{ApiKey: []}]\ncomponents:\n  securitySchemes:\n    ApiKey: {type: apiKey, name: k, in: ") + in +
             ", description: " + description + "}\npaths:\n  " + path +
             ":\n    get: {responses: {'200': {description: ok}}}\n");
}

TEST(MergeSecuritySchemes, NamespacedCopiesCollapseOrKeepTheirKeys) {
  // The copies "a_ApiKey" and "b_ApiKey" differ in description alone, so they collapse into
  // "ApiKey" with both descriptions joined. The extension that held the old name is removed, and
  // the common requirement at the top uses the restored key.
  Merged alike = Merge({Scheme("header", "one", "/a"), Scheme("header", "two", "/b")}, {"a", "b"});
  EXPECT_EQ(Keys(alike.doc, "/components/securitySchemes"), (std::vector<std::string>{"ApiKey"}));
  EXPECT_EQ(Text(alike.doc, "/components/securitySchemes/ApiKey/description"), "one\ntwo");
  EXPECT_EQ(At(alike.doc, "/components/securitySchemes/ApiKey/x-vantorel-name-override"), nullptr);
  EXPECT_NE(At(alike.doc, "/security/0/ApiKey"), nullptr);

  // Header against query is a real difference, so both copies keep their namespaced keys and the
  // extension still tells the original name. Each operation must name the copy of its own input.
  Merged differ = Merge({Scheme("header", "one", "/a"), Scheme("query", "two", "/b")}, {"a", "b"});
  EXPECT_EQ(Keys(differ.doc, "/components/securitySchemes"), (std::vector<std::string>{"a_ApiKey", "b_ApiKey"}));
  EXPECT_EQ(Text(differ.doc, "/components/securitySchemes/a_ApiKey/x-vantorel-name-override"), "ApiKey");
  EXPECT_NE(At(differ.doc, "/paths/~1a/get/security/0/a_ApiKey"), nullptr);
  EXPECT_NE(At(differ.doc, "/paths/~1b/get/security/0/b_ApiKey"), nullptr);
}

TEST(MergeSecuritySchemes, ARestoredNameNeverReplacesAnotherScheme) {
  // The first input has no namespace and its own, different "ApiKey"; the second's namespaced
  // copy keeps its key, and the operations keep their credentials.
  Merged m = Merge({Scheme("header", "one", "/a"), Scheme("query", "two", "/b")}, {"", "b"});
  EXPECT_EQ(Keys(m.doc, "/components/securitySchemes"), (std::vector<std::string>{"ApiKey", "b_ApiKey"}));
  EXPECT_EQ(Text(m.doc, "/components/securitySchemes/ApiKey/in"), "header");
  EXPECT_NE(At(m.doc, "/paths/~1b/get/security/0/b_ApiKey"), nullptr);
  // Unlike the case with two namespaces above, the plain name is already taken here, and the
  // refusal to restore it has to be reported.
  ASSERT_TRUE(m.warnings);
  EXPECT_THAT(m.warnings.Message(), HasSubstr("b_ApiKey keeps its namespaced name"));
}

TEST(MergeSecuritySchemes, MergeabilityAndScopes) {
  auto scheme = [](const char* type) {
    auto s = std::make_shared<oa::SecurityScheme>();
    s->Type = oa::SecuritySchemaType(type);
    return s;
  };
  // A different description does not prevent a merge, but a different OpenID Connect URL does. Two
  // null schemes count as mergeable, one null beside a scheme does not.
  auto a = scheme("mutualTLS"), b = scheme("mutualTLS");
  b->Description = "other";
  EXPECT_TRUE(mg::areMergeableSecuritySchemes(a.get(), b.get()));
  auto o1 = scheme("openIdConnect"), o2 = scheme("openIdConnect");
  o1->OpenIdConnectUrl = "https://a";
  o2->OpenIdConnectUrl = "https://b";
  EXPECT_FALSE(mg::areMergeableSecuritySchemes(o1.get(), o2.get()));
  EXPECT_FALSE(mg::areMergeableSecuritySchemes(a.get(), nullptr));
  EXPECT_TRUE(mg::areMergeableSecuritySchemes(nullptr, nullptr));

  // Holds its own %s for the scopes. Its four leading spaces add to the two written before it in
  // `oauth`, which aligns `flows` with `type`.
  const std::string flows = "    flows: {clientCredentials: {tokenUrl: 'https://t', scopes: %s}}\n";
  auto oauth = [&](const char* scopes) {
    char buf[256];
    std::snprintf(buf, sizeof buf, flows.c_str(), scopes);
    return Doc(std::string("components:\n  securitySchemes:\n    O:\n      type: oauth2\n  ") + buf + "paths: {}\n");
  };
  Merged m = Merge({oauth("{read: first}"), oauth("{read: second, write: w}")}, {"a", "b"});
  EXPECT_EQ(Keys(m.doc, "/components/securitySchemes"), (std::vector<std::string>{"O"}));
  EXPECT_EQ(Keys(m.doc, "/components/securitySchemes/O/flows/clientCredentials/scopes"),
            (std::vector<std::string>{"read", "write"}));
  // Scopes are joined by name: "read" takes the later text and keeps its place, and "write" is
  // added after it.
  EXPECT_EQ(Text(m.doc, "/components/securitySchemes/O/flows/clientCredentials/scopes/read"), "second");
}

TEST(MergeComponents, DescriptiveDifferencesAreNoConflictOthersWarn) {
  // The property that is itself called "description" changes from string to integer, and this
  // raises no warning either: the comparison leaves out that key wherever it occurs. The later
  // schema is the one kept.
  Merged quiet = Merge({Doc("paths: {}\ncomponents:\n  schemas:\n    A: {type: object, description: one, properties: {description: {type: string}}}\n"),
                        Doc("paths: {}\ncomponents:\n  schemas:\n    A: {type: object, description: two, properties: {description: {type: integer}}}\n"
                            "    B: {type: string}\n")});
  EXPECT_FALSE(quiet.warnings) << quiet.warnings.Message();
  EXPECT_EQ(Keys(quiet.doc, "/components/schemas"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Text(quiet.doc, "/components/schemas/A/description"), "two");

  // A header's schema type is no descriptive field, so the difference is reported, yet the later
  // response still wins. For the extension, the warning gives the incoming value 2 before the
  // earlier value 1.
  Merged loud = Merge({Doc("paths: {}\ncomponents:\n  responses:\n    E: {description: e, headers: {X: {schema: {type: string}}}}\n"
                           "  x-a: 1\n"),
                       Doc("paths: {}\ncomponents:\n  responses:\n    E: {description: e, headers: {X: {schema: {type: integer}}}}\n"
                           "  x-a: 2\n")});
  ASSERT_TRUE(loud.warnings);
  EXPECT_THAT(loud.warnings.Message(), HasSubstr("objects are not equivalent: \nObject 1 = "));
  EXPECT_THAT(loud.warnings.Message(), HasSubstr("conflicting extension 2 1"));
  EXPECT_EQ(Text(loud.doc, "/components/responses/E/headers/X/schema/type"), "integer");
}

TEST(MergeComponents, ReferencesCompareByTheirText) {
  // Sets the reference directly on a wrapper without loading a document, which is enough for the
  // comparison with null.
  auto ref = [](const char* text) {
    auto w = std::make_shared<oa::ReferencedResponse>();
    w->Reference = ::openapi::references::Reference(text);
    return w;
  };
  // Loads a small document around the given response, so that text written beside a `$ref` is
  // present as it would be in a real input.
  auto ext = [](const char* yaml) {
    auto loaded = mg::loadOpenAPIDocument(support::Background(), Doc(std::string("paths: {}\ncomponents:\n  responses:\n    R: ") + yaml + "\n"));
    EXPECT_TRUE(loaded.has_value());
    return (*loaded)->Components->Responses->GetOrZero("R");
  };
  // Different descriptions beside the same `$ref` make the two unequal. Bare references count as
  // equivalent to each other, even with different targets, and also to an inline response, while
  // null on one side does not.
  EXPECT_FALSE(mg::isReferencedEquivalent(ext("{$ref: '#/components/responses/X', description: a}"),
                                          ext("{$ref: '#/components/responses/X', description: b}")));
  EXPECT_TRUE(mg::isReferencedEquivalent(ext("{$ref: '#/components/responses/X'}"), ext("{$ref: '#/components/responses/Y'}")));
  EXPECT_TRUE(mg::isReferencedEquivalent(ext("{$ref: '#/components/responses/X'}"), ext("{description: x}")));
  EXPECT_FALSE(mg::isReferencedEquivalent(ref("#/a"), std::shared_ptr<oa::ReferencedResponse>()));
}

TEST(MergeEquivalence, UnknownSchemeTypesIgnoreTheNameExtensions) {
  auto load = [](const char* body) {
    auto loaded = mg::loadOpenAPIDocument(
        support::Background(), Doc(std::string("paths: {}\ncomponents:\n  securitySchemes:\n    S: ") + body + "\n"));
    EXPECT_TRUE(loaded.has_value());
    return (*loaded)->Components->SecuritySchemes->GetOrZero("S");
  };
  // The type "custom" gets through because the loader skips validation. With a type outside the
  // known ones the name extension must still be ignored, as must the description that just one
  // side has.
  auto a = load("{type: custom, x-vantorel-name-override: A, description: one}");
  auto b = load("{type: custom, x-vantorel-name-override: B}");
  EXPECT_TRUE(mg::isEquivalentIgnoringDescriptiveAndNamespaceFields(a->Object.get(), b->Object.get()));
  EXPECT_TRUE(mg::isReferencedEquivalent(a, b));
  EXPECT_FALSE(mg::isEquivalentIgnoringDescriptiveAndNamespaceFields(a->Object.get(), nullptr));
}

TEST(MergeEquivalence, StripDescriptiveFieldsAtEveryDepth) {
  auto tree = y::Parse("a: 1\ndescription: x\nb:\n  - summary: s\n    c: 2\n  - {d: {description: {deep: 1}}}\n");
  ASSERT_TRUE(tree.has_value());
  mg::stripDescriptiveFields(*tree);
  auto text = y::Emit(**tree);
  ASSERT_TRUE(text.has_value());
  // The keys go together with their whole value, here a nested mapping, but the parent stays: `d`
  // ends as an empty mapping. Other keys keep their order and the inner mapping its flow style.
  EXPECT_EQ(*text, "a: 1\nb:\n  - c: 2\n  - {d: {}}\n");
}

TEST(MergePipeline, FailuresStopTheMerge) {
  // A Swagger 2.0 document has no `openapi` field, so the version check refuses it. An empty input
  // list passes the namespace check and fails at the end, since no document was ever taken.
  mg::MergeOutput swagger = mg::merge(support::Background(), {"swagger: '2.0'\ninfo: {title: t, version: '1'}\npaths: {}\n"}, {}, true);
  EXPECT_FALSE(swagger.bytes);
  EXPECT_EQ(swagger.err.Message(), "only OpenAPI 3.x is supported");
  mg::MergeOutput none = mg::merge(support::Background(), {}, {}, true);
  EXPECT_FALSE(none.bytes);
  EXPECT_EQ(none.err.Message(), "no documents to merge");
}

TEST(MergePipeline, KeepsTheFirstInputsCommentsAndGivesTheSameBytesTwice) {
  // The comments are placed before a top-level key and behind a path key, to see that both survive
  // a merge which adds a path. Merging twice guards against output that depends on an unstable
  // order.
  const std::string first = Doc("# the pets\npaths:\n  /a:  # first path\n    get: {responses: {'200': {description: ok}}}\n");
  const std::string second = Doc("paths:\n  /b:\n    get: {responses: {'200': {description: ok}}}\n");
  Merged one = Merge({first, second});
  Merged two = Merge({first, second});
  EXPECT_EQ(one.text, two.text);
  EXPECT_THAT(one.text, HasSubstr("# the pets"));
  EXPECT_THAT(one.text, HasSubstr("# first path"));
  EXPECT_EQ(Keys(one.doc, "/paths"), (std::vector<std::string>{"/a", "/b"}));
}

TEST(MergeFiles, WritesWholeFilesAndRefusesNonRegularInputs) {
  auto dir = support::fs::OS().MkdirTemp("", "merge-files-*");
  ASSERT_TRUE(dir.has_value());
  // A JSON input and a ".yaml" output show that the output's name decides the format, not the
  // input's content.
  const std::string a = *dir + "/a.json", out = *dir + "/out.yaml";
  ASSERT_FALSE(support::fs::OS().WriteFile(a, "{\"openapi\": \"3.0.3\", \"info\": {\"title\": \"t\", \"version\": \"1\"}, \"paths\": {}}"));
  ASSERT_FALSE(mg::MergeOpenAPIDocuments(support::Background(), {a}, out));
  auto written = support::fs::OS().ReadFile(out);
  ASSERT_TRUE(written.has_value());
  EXPECT_THAT(*written, HasSubstr("openapi: 3.0.3"));
  // A failed merge leaves the earlier output as it was; a folder is no input.
  EXPECT_TRUE(mg::MergeOpenAPIDocuments(support::Background(), {a, *dir}, out));
  // The text read before the failed call is the reference: equal bytes mean the failure did not
  // touch the file.
  EXPECT_EQ(*support::fs::OS().ReadFile(out), *written);
  // The output may name an input.
  ASSERT_FALSE(mg::MergeOpenAPIDocuments(support::Background(), {a, a}, a));
  // The target ends in ".json", so the quoted key shows that the input was replaced by a complete
  // JSON result.
  EXPECT_THAT(*support::fs::OS().ReadFile(a), HasSubstr("\"openapi\""));
  (void)support::fs::OS().RemoveAll(*dir);
}

}  // namespace
