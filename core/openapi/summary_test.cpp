/*
 * Feeds small inline documents to the summary and descriptor functions and compares the results
 * with expected values. Summaries are checked both as structures and as JSON text, descriptors
 * both directly and through the annotations made from them. The last test covers something
 * separate, the YAML builder's making of a mapping from a flat list of texts.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/openapi/openapi.h"
#include "core/yamlutil/builder.h"
#include "support/yaml/yaml.h"

namespace {

namespace co = core::openapi;

// Uses EXPECT, because GoogleTest's ASSERT macros need a function returning void. After a failure
// it returns an empty summary, so the caller's comparisons run without dereferencing an error.
co::Summary MustSummarize(const std::string& doc) {
  auto s = co::GetOASSummary(doc);
  EXPECT_TRUE(s) << (s ? "" : s.error().Message());
  return s ? *s : co::Summary{};
}

TEST(GetOASSummary, InfoDescriptionAndVersion) {
  struct Case {
    std::string info;
    std::string description;
    std::string version;
  };
  // The last two rows differ in the title alone: with an empty title and version the version
  // becomes "0.0.0", but a title by itself leaves it empty.
  const std::vector<Case> cases = {
      {"{title: T, version: '1.2', summary: S, description: D}", "S -- D", "1.2"},
      {"{title: T, version: '1', summary: S}", "S", "1"},
      {"{title: T, version: '1', description: D}", "D", "1"},
      {"{title: '', version: ''}", "", "0.0.0"},
      {"{title: T}", "", ""},
  };
  for (const Case& c : cases) {
    co::Summary s = MustSummarize("openapi: 3.1.0\ninfo: " + c.info + "\n");
    EXPECT_EQ(s.Info.Description, c.description) << c.info;
    EXPECT_EQ(s.Info.Version, c.version) << c.info;
    // The summary text must appear in the description and not a second time in its own field.
    EXPECT_TRUE(s.Info.Summary.empty());
  }
}

TEST(GetOASSummary, Servers) {
  co::Summary none = MustSummarize("openapi: 3.1.0\ninfo: {title: T, version: '1'}\n");
  // A document without servers still yields one entry, at "/".
  ASSERT_EQ(none.Servers.size(), 1u);
  EXPECT_EQ(none.Servers[0], (co::Server{.Location = "/"}));

  co::Summary two = MustSummarize(R"(openapi: 3.1.0
info: {title: T, version: '1'}
servers:
  - url: https://a.example.com
    description: first
  - url: https://b.example.com
    x-vantorel-server-id: prod
)");
  ASSERT_EQ(two.Servers.size(), 2u);
  EXPECT_EQ(two.Servers[0], (co::Server{.Location = "https://a.example.com", .Description = "first"}));
  EXPECT_EQ(two.Servers[1], (co::Server{.Location = "https://b.example.com", .ID = "prod"}));
}

TEST(GetOASSummary, OperationsInDocumentOrder) {
  // Neither the paths nor the methods are in alphabetical order, so sorting by either would break
  // the comparison. The shared path item behind `/ref` must add no operation.
  co::Summary s = MustSummarize(R"(openapi: 3.1.0
info: {title: T, version: '1'}
paths:
  /users:
    post:
      summary: Make one
      description: A new user
      tags: [users, admin]
      responses: {}
    get:
      operationId: listUsers
      x-vantorel-name-override: 123
      x-vantorel-group: {not: text}
      responses: {}
  /pets:
    get:
      operationId: ''
      x-vantorel-name-override: list
      x-vantorel-group: animals
      responses: {}
  /ref:
    $ref: '#/components/pathItems/shared'
components:
  pathItems:
    shared:
      get: {operationId: shared, responses: {}}
)");
  // The number 123 arrives as text, the group written as a mapping arrives empty, and the empty
  // `operationId` on `/pets` is replaced by "get_/pets".
  const std::vector<co::Operation> want = {
      {.Method = "post", .Path = "/users", .OperationID = "post_/users", .Description = "Make one -- A new user",
       .Tags = {"users", "admin"}},
      {.Method = "get", .Path = "/users", .OperationID = "listUsers", .MethodNameOverride = "123"},
      {.Method = "get", .Path = "/pets", .OperationID = "get_/pets", .MethodNameOverride = "list",
       .GroupOverride = "animals"},
  };
  EXPECT_EQ(s.Operations, want);
  // A start-of-text check: it pins the key order and shows that the empty info fields are still
  // written.
  EXPECT_EQ(co::MarshalJSON(s).rfind(
                R"({"info":{"title":"T","summary":"","description":"","version":"1","license":{"identifier":""}},"operations":[{"method":"post")",
                0),
            0u);
  // With no description and no group override those keys must be missing, while the empty tag list
  // stays.
  EXPECT_NE(co::MarshalJSON(s).find(R"({"method":"get","path":"/users","operation_id":"listUsers","tags":[],"method_name_override":"123"})"),
            std::string::npos);
  // The closing braces in the searched text show that the servers come last.
  EXPECT_NE(co::MarshalJSON(s).find(R"("servers":[{"location":"/","description":""}]})"), std::string::npos);
}

TEST(GetOASSummary, UnparsableDocument) {
  // An empty text, an unclosed list and an unclosed mapping all have to fail with the same prefix.
  for (const char* bad : {"", "openapi: [unclosed", "info: {title: x\n"}) {
    auto s = co::GetOASSummary(bad);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().Message().rfind("failed to load document: ", 0), 0u) << s.error().Message();
  }
}

TEST(DocumentDescriptor, ReadsSixTexts) {
  struct Case {
    std::string input;
    co::DocumentDescriptor want;
  };
  // Covers a full document, JSON input with a number as version, a null `info` and a missing one.
  // The last two must both give empty texts, not an error.
  const std::vector<Case> cases = {
      {"info:\n  title: Pets\n  summary: S\n  description: D\n  version: 1.0.0\n  license: {name: MIT, identifier: MIT}\n"
       "externalDocs: {url: https://docs.example.com}\npaths: {/x: {}}\n",
       {"Pets", "S", "D", "1.0.0", "MIT", "https://docs.example.com"}},
      {R"({"info": {"title": "J", "version": 2}})", {.Title = "J", .Version = "2"}},
      {"info: ~\n", {}},
      {"openapi: 3.1.0\n", {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    auto d = co::NewDocumentDescriptor(in);
    ASSERT_TRUE(d) << c.input << ": " << d.error().Message();
    EXPECT_EQ(*d, c.want) << c.input;
  }
}

TEST(DocumentDescriptor, DecodeFailures) {
  // In turn: no document, a list as title, a mapping as identifier, a scalar as `info`, a list as
  // root, and a syntax error.
  for (const char* bad : {"", "info: {title: [a, b]}\n", "info: {license: {identifier: {x: 1}}}\n", "info: text\n",
                          "- one\n", "info: {title: [unclosed\n"}) {
    std::istringstream in(bad);
    auto d = co::NewDocumentDescriptor(in);
    ASSERT_FALSE(d) << bad;
    EXPECT_EQ(d.error().Message().rfind("failed to yaml decode document: ", 0), 0u) << d.error().Message();
    // The first call has consumed `in`, so the second function needs a stream of its own to see
    // the same input.
    std::istringstream again(bad);
    auto a = co::NewAnnotationsFromOpenAPI(again);
    ASSERT_FALSE(a) << bad;
    EXPECT_EQ(a.error().Message(), d.error().Message());
  }
}

TEST(DocumentDescriptor, Annotations) {
  std::istringstream in(
      "info: {title: Pets, summary: unused, description: D, version: '3', license: {identifier: Apache-2.0}}\n"
      "externalDocs: {url: https://docs}\n");
  auto a = co::NewAnnotationsFromOpenAPI(in);
  ASSERT_TRUE(a) << a.error().Message();
  // The summary "unused" must appear in no annotation; comparing whole structures would reveal it
  // in any field.
  EXPECT_EQ(*a, (core::ocicommon::Annotations{.Documentation = "https://docs",
                                              .Title = "Pets",
                                              .Description = "D",
                                              .Version = "3",
                                              .Licenses = "Apache-2.0"}));
}

TEST(Multinode, PairsAndStyles) {
  namespace y = support::yaml;
  // The texts are taken in pairs, key then value, and the builder's quoting applies to both, as
  // the emitted line below confirms.
  const core::yamlutil::Builder quoted{.DoubleQuote = true};
  auto q = quoted.NewMultinode({"type", "object"});
  ASSERT_EQ(q->Kind, y::Kind::Mapping);
  ASSERT_EQ(q->Content.size(), 2u);
  for (const auto& n : q->Content) {
    EXPECT_EQ(n->Style, y::Style::DoubleQuoted);
    EXPECT_TRUE(n->Tag.empty());
  }
  auto text = y::Emit(*q);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\"type\": \"object\"\n");

  const core::yamlutil::Builder plain;
  auto p = plain.NewMultinode({"a", "1", "b", "two"});
  ASSERT_EQ(p->Content.size(), 4u);
  EXPECT_EQ(p->Content[2]->Value, "b");
  for (const auto& n : p->Content) EXPECT_EQ(n->Style, y::Style::Default);
  EXPECT_TRUE(plain.NewMultinode({})->Content.empty());
  // An odd number of texts gives an empty mapping, not one with a key lacking its value.
  EXPECT_EQ(plain.NewMultinode({"odd"})->Content.size(), 0u);
}

}  // namespace
