// The parameters, headers, request bodies, responses and links of the example documents (their
// media types, encodings and examples with them) read into their objects, validate, and sync
// back without an edit leaving every node in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/test_util.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {
namespace {

namespace y = support::yaml;
using y::NodePtr;

// Follows an alias to the node it stands for, and an alias of an alias in turn. The limit of 100
// steps makes a cyclic chain end, in which case the result is still an alias. Null comes back as
// null.
NodePtr Deref(NodePtr n) {
  for (int i = 0; n && n->Kind == y::Kind::Alias && i < 100; ++i) n = n->Alias();
  return n;
}

// Looks a key up in a mapping, seen through aliases. Null means either that the key is absent or
// that the node is no mapping, so lookups can be chained without checks between them. The value is
// returned as written and may itself be an alias. With duplicate keys the first one wins.
NodePtr Get(const NodePtr& mapping, std::string_view key) {
  NodePtr m = Deref(mapping);
  if (!m || m->Kind != y::Kind::Mapping) return nullptr;
  // Content holds keys and values in turn, so the step is two, and i + 1 is tested so that a key
  // without a value is not read past the end.
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2)
    if (m->Content[i]->Value == key) return m->Content[i + 1];
  return nullptr;
}

// Calls f with the key text and value node of each pair, in document order. A null node or one
// that is not a mapping gives no calls, so optional sections need no test by the caller.
template <class F>
void EachEntry(const NodePtr& mapping, F f) {
  NodePtr m = Deref(mapping);
  if (!m || m->Kind != y::Kind::Mapping) return;
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) f(m->Content[i]->Value, m->Content[i + 1]);
}

// Lists the nodes below n in preorder, each address once. The seen set keeps a node reachable by
// two routes from being listed twice and stops recursion on a cycle. Only Content is followed: an
// alias node is listed itself, but its target is not entered through it.
void Collect(const NodePtr& n, std::vector<const y::Node*>& out, std::set<const y::Node*>& seen) {
  if (!n || !seen.insert(n.get()).second) return;
  out.push_back(n.get());
  for (const auto& c : n->Content) Collect(c, out, seen);
}
// The result holds bare addresses and owns nothing, so it is useful only while the tree is alive.
std::vector<const y::Node*> Nodes(const NodePtr& n) {
  std::vector<const y::Node*> out;
  std::set<const y::Node*> seen;
  Collect(n, out, seen);
  return out;
}

// Carries one document through the checks. Document walks the tree and decides which type each
// node is read as, Check does the reading, validating and syncing, and the results pile up in
// findings and objects for the test to collect afterwards.
struct Checker {
  std::string file;
  // A place gets an entry only when it has at least one finding, so an empty map means a document
  // without findings.
  std::map<std::string, std::vector<std::string>> findings;  // where → findings
  // Counts objects that were read, whether or not they had findings. The test uses the sum to
  // notice a walk that visits too little.
  int objects = 0;

  // Reads one node as a T, validates it and syncs it back unedited. A null node is skipped without
  // being counted, which lets callers pass the result of Get directly. A failed ASSERT leaves only
  // this call, so the walk goes on to the next object.
  template <class T>
  void Check(const NodePtr& node, const std::string& where) {
    if (!node) return;
    SCOPED_TRACE(file + " " + where);
    auto object = std::make_shared<T>();
    support::Context ctx;
    auto read = marshaller::UnmarshalNode(ctx, "", node, object.get());
    ASSERT_TRUE(read.has_value()) << read.error().Message();
    // A successful read can still carry findings, such as type mismatches. They come first and
    // those of Validate follow, and the expected lists rely on that order.
    std::vector<support::Error> all = std::move(*read);
    for (auto& f : object->Validate(ctx)) all.push_back(std::move(f));
    for (const auto& f : all) findings[where].push_back(testing::Describe(f));
    ++objects;
    // Taken before the sync, so that it records the tree the sync starts from.
    const auto before = Nodes(node);
    auto synced = marshaller::Sync(ctx, support::reflect::AnyRef::Of(*object));
    ASSERT_TRUE(synced.has_value()) << synced.error().Message();
    // Compares addresses and their order, not text: a sync that rebuilt a node with equal content
    // would fail here.
    EXPECT_EQ(Nodes(*synced), before);
  }

  // Checks each item of a parameter list under its zero-based index, so a place ending in
  // /parameters/2 is the third parameter. Anything other than a sequence is passed over.
  void CheckParameters(const NodePtr& list, const std::string& where) {
    NodePtr l = Deref(list);
    if (!l || l->Kind != y::Kind::Sequence) return;
    for (std::size_t i = 0; i < l->Content.size(); ++i)
      Check<ReferencedParameter>(l->Content[i], where + "/" + std::to_string(i));
  }

  // Visits the reusable components first, then each path with its shared parameters and its
  // operations. Missing sections come back from Get as null and are skipped by the helpers.
  void Document(const NodePtr& root) {
    NodePtr components = Get(root, "components");
    // The second argument carries a type, not a value: type_identity is an empty tag from which
    // the lambda recovers R, so one body serves six object types.
    const auto each = [&](const char* key, auto kind) {
      using R = typename decltype(kind)::type;
      EachEntry(Get(components, key), [&](const std::string& name, const NodePtr& n) {
        Check<R>(n, std::string("components/") + key + "/" + name);
      });
    };
    each("parameters", std::type_identity<ReferencedParameter>());
    each("headers", std::type_identity<ReferencedHeader>());
    each("requestBodies", std::type_identity<ReferencedRequestBody>());
    each("responses", std::type_identity<ReferencedResponse>());
    each("links", std::type_identity<ReferencedLink>());
    each("examples", std::type_identity<ReferencedExample>());
    EachEntry(Get(root, "paths"), [&](const std::string& path, const NodePtr& item) {
      CheckParameters(Get(item, "parameters"), path + "/parameters");
      // Operations are found by these fixed keys only; other entries of a path item are not
      // checked as operations.
      for (const char* method : {"get", "put", "post", "delete", "options", "head", "patch", "trace", "query"}) {
        NodePtr op = Get(item, method);
        if (!op) continue;
        // For the post operation of /hoot this gives /hoot/post, and its responses are then filed
        // under /hoot/post/responses, the form used as a key in Expected.
        const std::string at = path + "/" + method;
        CheckParameters(Get(op, "parameters"), at + "/parameters");
        Check<ReferencedRequestBody>(Get(op, "requestBody"), at + "/requestBody");
        Check<Responses>(Get(op, "responses"), at + "/responses");
      }
    });
  }
};

// Binary mode keeps the bytes as they are on disk, without line-ending conversion. A file that
// cannot be opened yields an empty string rather than an error.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The findings the documents earn: where the document is wrong (or uses what these objects
// report), by file and place.
const std::map<std::string, std::map<std::string, std::vector<std::string>>>& Expected() {
  // Keyed by path relative to the suite root, then by the place string Checker builds, so a change
  // to either format has to be made here too. Built on the first call and kept, which is why a
  // reference can be returned.
  static const std::map<std::string, std::map<std::string, std::vector<std::string>>> expected = {
  // An operation with an empty `responses` mapping. (A response whose description is present
  // but empty, as in schema-visibility, earns nothing: required means present.)
      {"3.0/json/openapi-workshop/post.json",
       {{"/hoot/post/responses", {"26:22 validation-allowed-values responses must have at least one response code"}}}},
      // Parameter schemas with boolean `exclusiveMaximum`/`exclusiveMinimum`: the schema model reads
      // both as numbers, in the 3.0 documents (where the boolean form is the one defined) too.
      {"3.0/json/schema-validation.json",
       {{"/anything/numbers/parameters/2", {"50:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "49:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/3", {"65:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "64:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
      {"3.0/yaml/schema-validation.yaml",
       {{"/anything/numbers/parameters/2", {"38:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "37:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/3", {"50:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "49:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
      {"3.1/json/schema-validation-local.json",
       {{"/anything/numbers/parameters/3", {"65:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "64:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/4", {"82:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "81:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/5", {"98:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "97:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/6", {"114:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "113:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/7", {"130:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "129:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
      {"3.1/yaml/schema-validation-local.yaml",
       {{"/anything/numbers/parameters/3", {"50:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "49:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/4", {"64:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "63:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/5", {"77:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "76:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/6", {"90:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "89:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}},
        {"/anything/numbers/parameters/7", {"103:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "102:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
      {"3.1/json/schema-validation-top-level.json",
       {{"/anything/numbers/parameters/1", {"39:33 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "38:33 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
      {"3.1/yaml/schema-validation-top-level.yaml",
       {{"/anything/numbers/parameters/1", {"30:29 validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", "29:29 validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`"}}}},
  };
  return expected;
}

// Runs a Checker over each document of the suite and compares what was found with Expected, in
// both directions.
TEST(ExampleDocuments, ObjectsReadValidateAndSyncInPlace) {
  RegisterTypes();
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  int documents = 0, objects = 0;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> got;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml" && ext != ".json")) continue;
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    // Documents under 2.0 are left out of the run and of the counts. The comparison, like the keys
    // in Expected, relies on forward slashes in the relative path.
    if (rel.starts_with("2.0/")) continue;
    auto tree = y::Parse(ReadFile(entry.path()));
    ASSERT_TRUE(tree.has_value()) << rel;
    // Guards the Content[0] below, which is the root value of the document.
    ASSERT_FALSE((*tree)->Content.empty()) << rel;
    Checker checker{rel, {}, 0};
    checker.Document((*tree)->Content[0]);
    ++documents;
    objects += checker.objects;
    if (!checker.findings.empty()) got[rel] = checker.findings;
  }
  // Lower bounds, so that a suite that is nearly empty, or a walk that finds nothing to check,
  // cannot pass unnoticed.
  EXPECT_GT(documents, 40);
  EXPECT_GT(objects, 300);
  // Compared place by place, so that a difference names its file and place.
  std::map<std::string, std::vector<std::string>> flat_got, flat_want;
  for (const auto& [file, places] : got)
    for (const auto& [where, list] : places) flat_got[file + " " + where] = list;
  for (const auto& [file, places] : Expected())
    for (const auto& [where, list] : places) flat_want[file + " " + where] = list;
  // Indexing flat_want adds an empty list for a place that was not expected, so an unforeseen
  // finding fails as a difference from that empty list.
  for (const auto& [place, list] : flat_got) EXPECT_EQ(list, flat_want[place]) << place;
  // Catches the opposite case, an expected place that produced no findings. Places added by the
  // loop above are in flat_got and pass.
  for (const auto& [place, list] : flat_want) EXPECT_TRUE(flat_got.contains(place)) << place;
}

}  // namespace
}  // namespace openapi::openapi
