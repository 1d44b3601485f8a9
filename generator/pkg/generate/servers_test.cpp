/*
 * Checks URL normalisation on its own, then the server lists that a builder makes from small
 * OpenAPI documents. The list tests load a document with a chosen base URL, pass its servers to
 * the builder, and look at the result, the tree and the recorded features. Calls expected to fail
 * load their document directly, because the fixture's helper treats an error as a test failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"

namespace generator::generate::servers_tests {
namespace {

using buildertest::BuilderTest;

// Calls the function without a builder, so each row pins a single rule: the input, the base, the
// expected text and the absolute flag.
TEST(NormalizeURL, TheRulesApplyInOrderOnTheExactText) {
  struct Case {
    std::string url, base, want;
    bool absolute;
  };
  std::vector<Case> cases{
      {"", "https://base", "", false},
      {"http://a.example.com", "", "http://a.example.com", true},
      {"https://a.example.com//x/", "https://base", "https://a.example.com//x/", true},
      {"/api", "https://base.example.com", "https://base.example.com/api", true},
      {"/api", "", "/api", false},
      {"ftp://files.example.com", "", "ftp://files.example.com", true},
      {"{host}/api", "", "https://{host}/api", true},
      {"api.example.com", "", "https://api.example.com", true},
      {"HTTP://Upper.example.com", "", "HTTP://Upper.example.com", true},
  };
  for (const Case& c : cases) {
    auto got = normalizeUrl(c.url, c.base);
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->first, c.want) << c.url;
    EXPECT_EQ(got->second, c.absolute) << c.url;
  }
  // The last entry has no slashes, which shows that the scheme and its colon are enough for a
  // refusal.
  for (const char* ws : {"ws://x", "wss://x", "ws:x"}) {
    auto got = normalizeUrl(ws, "");
    ASSERT_FALSE(got) << ws;
    EXPECT_EQ(got.error().Message(), "ws/wss server URLs are not currently supported");
  }
}

// Adds a helper that loads a document and returns its global servers, or null after recording a
// failure.
struct ServersTest : BuilderTest {
  std::shared_ptr<ast::Servers> Global(const std::string& servers, const std::string& base = "") {
    // The servers text is put straight before "paths:", so it must be empty or end with a newline,
    // or the YAML would run together.
    Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\n" + servers + "paths: {}\n", "typescript",
         [&](config::Configuration& c) { c.Generation.BaseServerURL = base; });
    auto got = builder->handleGlobalServers(ctx, info.Doc->Servers, &Tree());
    EXPECT_TRUE(got) << (got ? "" : got.error().Message());
    return got ? *got : nullptr;
  }
};

TEST_F(ServersTest, WithoutServersTheBaseURLOrTheRootIsTheOnlyServer) {
  auto root = Global("");
  ASSERT_EQ(root->Servers.size(), 1u);
  EXPECT_EQ(root->Servers[0]->URL, "/");
  EXPECT_TRUE(root->Servers[0]->IsRelative);
  EXPECT_EQ(root->Servers[0]->ID, "");
  EXPECT_FALSE(root->ServerMap);
  // Compares pointers: the tree must hold the very object that was returned, not an equal copy.
  EXPECT_EQ(Tree().MainSDK->Servers, root);
  EXPECT_TRUE(features->Used().contains("globalServerURLs"));

  // The same fallback with a base that lacks a scheme; https is added and the server is no longer
  // relative.
  auto host = Global("", "api.example.com");
  ASSERT_EQ(host->Servers.size(), 1u);
  EXPECT_EQ(host->Servers[0]->URL, "https://api.example.com");
  EXPECT_FALSE(host->Servers[0]->IsRelative);

  // With no servers declared, the bad base URL is first met in the fallback, and its error must
  // come back unchanged.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths: {}\n", "typescript",
       [](config::Configuration& c) { c.Generation.BaseServerURL = "wss://sockets"; });
  auto ws = builder->handleGlobalServers(ctx, info.Doc->Servers, &Tree());
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().Message(), "ws/wss server URLs are not currently supported");
}

// The same "/api" is loaded with and without a base, so only the base can account for the
// different URL and IsRelative.
TEST_F(ServersTest, RelativeServerURLsJoinAnAbsoluteBase) {
  auto joined = Global("servers: [{url: /api}]\n", "https://base.example.com");
  EXPECT_EQ(joined->Servers[0]->URL, "https://base.example.com/api");
  EXPECT_FALSE(joined->Servers[0]->IsRelative);
  auto relative = Global("servers: [{url: /api}]\n");
  EXPECT_EQ(relative->Servers[0]->URL, "/api");
  EXPECT_TRUE(relative->Servers[0]->IsRelative);
}

// The first server has neither source of an identifier, the second has a name, and the third has
// both, where the extension must win. The default is therefore "two", the first identifier found
// and not the first server.
TEST_F(ServersTest, IdentifiersComeFromTheExtensionThenTheName) {
  auto s = Global(
      "servers:\n"
      "  - url: https://one.example.com\n    description: first\n"
      "  - url: https://two.example.com\n    name: two\n"
      "  - url: https://three.example.com\n    name: ignored\n    x-vantorel-server-id: three\n");
  ASSERT_EQ(s->Servers.size(), 3u);
  EXPECT_EQ(s->Servers[0]->ID, "");
  EXPECT_EQ(s->Servers[1]->ID, "two");
  EXPECT_EQ(s->Servers[2]->ID, "three");
  EXPECT_EQ(s->Default, "two");
  EXPECT_TRUE(s->ServerMap);
  ASSERT_TRUE(s->Servers[0]->Comments);
  EXPECT_EQ(s->Servers[0]->Comments->Description, "first");
  // A server without a description has null comments, not an empty comment object.
  EXPECT_FALSE(s->Servers[1]->Comments);
  EXPECT_TRUE(features->Used().contains("serverIDs"));
}

TEST_F(ServersTest, VariablesWithEnumsGetAnEnumType) {
  std::string servers =
      "servers:\n"
      "  - url: 'https://{region}.example.com/{version}'\n"
      "    variables:\n"
      "      version: {default: v1, description: The version}\n"
      "      region: {default: a, enum: [a, b]}\n";
  // By default the variables come sorted by name, so region precedes version although the document
  // declares version first.
  auto sorted = Global(servers);
  const auto& vars = sorted->Servers[0]->Variables;
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0]->Name, "region");
  EXPECT_EQ(vars[0]->Default, "a");
  ASSERT_TRUE(vars[0]->Type);
  EXPECT_EQ(vars[0]->Type->Name, "Server_region");
  EXPECT_EQ(vars[0]->Type->Type, ast::datatypes::EnumT);
  // handleGlobalServers passes the SDK scope down, and the enum type must carry it.
  EXPECT_EQ(vars[0]->Type->Scope, ast::scopes::SDK);
  ASSERT_TRUE(vars[0]->Type->Enum);
  EXPECT_EQ(vars[0]->Type->Enum->Values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(vars[0]->Type->Enum->Type->Type, ast::datatypes::String);
  EXPECT_FALSE(vars[0]->Type->ContextStack);
  EXPECT_EQ(vars[1]->Name, "version");
  EXPECT_EQ(vars[1]->Type->Type, ast::datatypes::String);
  EXPECT_EQ(vars[1]->Type->Name, "");
  ASSERT_TRUE(vars[1]->Type->Comments);
  EXPECT_EQ(vars[1]->Type->Comments->Description, "The version");

  // The same document with MaintainOpenAPIOrder set: version, declared first, now comes first.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\n" + servers + "paths: {}\n", "typescript",
       [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
  auto ordered = builder->handleGlobalServers(ctx, info.Doc->Servers, &Tree());
  ASSERT_TRUE(ordered);
  EXPECT_EQ((*ordered)->Servers[0]->Variables[0]->Name, "version");
}

TEST_F(ServersTest, AWebSocketServerIsUnsupportedAtItsURLAndAnEmptyListIsNone) {
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\nservers:\n  - url: wss://x.example.com\npaths: {}\n");
  // Calls handleServers directly, because handleGlobalServers would replace an empty list with its
  // fallback server.
  auto got = builder->handleServers(ctx, info.Doc->Servers, "operations");
  ASSERT_FALSE(got);
  const auto* u = support::As<errors::UnsupportedError>(got.error());
  ASSERT_TRUE(u) << got.error().Message();
  EXPECT_EQ(u->Message, "ws/wss server URLs are not currently supported");
  EXPECT_EQ(u->GetLineNumber(), 4);

  auto none = builder->handleServers(ctx, {}, "operations");
  // The first check is on the result, which holds a value; the second is on that value, which is a
  // null pointer.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace generator::generate::servers_tests
