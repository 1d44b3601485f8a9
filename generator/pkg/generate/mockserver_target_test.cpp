// The mock server of the built-in template tree, generated beside a Go SDK through the whole
// pipeline: its layout and headers, byte-identical generations, a second run that leaves it
// alone, and (with VANTOREL_SDK_CHECK=1 and go installed) the server built, started as target
// testing starts it and asked what an SDK would ask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/go_test_util.h"
#include "generator/pkg/generate/mockserver_process.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace mockserver_target_test {

namespace stdfs = std::filesystem;

constexpr const char* kGenYaml =
    "configVersion: 2.0.0\ngeneration:\n  mockServer:\n    disabled: false\ngo:\n  version: 0.1.0\n  packageName: openapi\n";

// A document with what the server checks and makes: credentials, a required query parameter,
// a JSON body, enums, formats and bounds, an empty answer, a download and a server path.
constexpr const char* kShop = R"(openapi: 3.0.3
info:
  title: Shop
  version: 1.0.0
servers:
  - url: https://shop.example.com/v2
components:
  securitySchemes:
    key:
      type: apiKey
      in: header
      name: X-Shop-Key
  schemas:
    Item:
      type: object
      required: [id, kind, created, price, tags]
      properties:
        id:
          type: integer
          minimum: 7
        kind:
          type: string
          enum: [book, toy]
        created:
          type: string
          format: date-time
        price:
          type: number
          maximum: 0.5
        email:
          type: string
          format: email
        tags:
          type: array
          minItems: 2
          items:
            type: string
            minLength: 9
paths:
  /items:
    get:
      operationId: listItems
      security:
        - key: []
      parameters:
        - name: shelf
          in: query
          required: true
          schema:
            type: string
      responses:
        "200":
          description: items
          content:
            application/json:
              schema:
                type: array
                items:
                  $ref: "#/components/schemas/Item"
    post:
      operationId: addItem
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: "#/components/schemas/Item"
      responses:
        "201":
          description: added
          content:
            application/json:
              schema:
                $ref: "#/components/schemas/Item"
              example:
                id: 42
                kind: toy
                created: "2020-02-02T00:00:00Z"
                price: 0.25
                tags: [example-one, example-two]
  /items/{id}:
    delete:
      operationId: deleteItem
      parameters:
        - name: id
          in: path
          required: true
          schema:
            type: integer
      responses:
        "204":
          description: gone
  /items/{id}/photo:
    get:
      operationId: getPhoto
      parameters:
        - name: id
          in: path
          required: true
          schema:
            type: integer
      responses:
        "200":
          description: the photo
          content:
            application/octet-stream:
              schema:
                type: string
                format: binary
)";

class MockServerTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = stdfs::path(::testing::TempDir()) /
           ("mockserver_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_GO_OUTPUT") == nullptr) stdfs::remove_all(out_);
  }
  // Generates the Go SDK of the document with its mock server into `dir`; the run's errors.
  std::string Generate(const std::string& doc, const stdfs::path& dir) {
    if (!stdfs::exists(dir / ".vantorel" / "gen.yaml")) go_testing::WriteText(dir / ".vantorel" / "gen.yaml", kGenYaml);
    return go_testing::GenerateGo(doc, dir, [this](std::string_view l) { log_ += l; });
  }
  static std::map<std::string, std::string> ServerFiles(const stdfs::path& dir) {
    return go_testing::Files(dir / "tests" / "mockserver");
  }

  stdfs::path out_;
  std::string log_;
};

TEST_F(MockServerTarget, TheServerIsAGoProgramWithItsRuntimeHandlersAndHeaders) {
  ASSERT_EQ(Generate(kShop, out_), "") << log_;
  const auto files = ServerFiles(out_);
  for (const char* path : {"main.go", "go.mod", "Dockerfile", "internal/server/server.go", "internal/server/viewer.html",
                           "internal/server/viewer.css", "internal/server/viewer.js", "internal/handlers/handlers.go",
                           "internal/handlers/types.go", "internal/handlers/root.go"}) {
    EXPECT_TRUE(files.contains(path)) << path;
  }
  ASSERT_TRUE(files.contains("go.mod") && files.contains("Dockerfile") && files.contains("internal/handlers/root.go"));
  EXPECT_EQ(files.at("go.mod"), "module mockserver\n\ngo 1.19\n");
  EXPECT_NE(files.at("Dockerfile").find("EXPOSE 18080"), std::string::npos);
  for (const auto& [path, text] : files) {
    if (path.ends_with(".go")) {
      EXPECT_TRUE(text.starts_with("// Code generated by Vantorel. DO NOT EDIT.\n")) << path;
      EXPECT_EQ(text.find("#region"), std::string::npos) << path;
      // Only the standard library and the server's own packages.
      for (const std::string& line : {std::string("\"github.com/"), std::string("\"golang.org/")}) {
        EXPECT_EQ(text.find(line), std::string::npos) << path;
      }
    } else {
      EXPECT_FALSE(text.starts_with("// Code generated")) << path;
    }
  }
  // One handler per operation, in the document's order, each with its method and template.
  const std::string& handlers = files.at("internal/handlers/handlers.go");
  const auto list = handlers.find("listItems()");
  const auto add = handlers.find("addItem()");
  const auto del = handlers.find("deleteItem()");
  const auto photo = handlers.find("getPhoto()");
  EXPECT_TRUE(list < add && add < del && del < photo) << handlers;
  EXPECT_NE(handlers.find("[]string{\"/v2\"}"), std::string::npos) << handlers;
  const std::string& root = files.at("internal/handlers/root.go");
  EXPECT_NE(root.find(R"(\"method\":\"DELETE\",\"path\":\"/items/{id}\")"), std::string::npos) << root;
  // The SDK records that it has a mock server; the lock file keeps the server's feature versions.
  const std::string lock = go_testing::ReadText(out_ / ".vantorel" / "gen.lock");
  EXPECT_NE(lock.find("mockServer: 1.0.0"), std::string::npos) << lock;
  EXPECT_NE(lock.find("mockserver:"), std::string::npos) << lock;
  EXPECT_NE(lock.find("tests/mockserver/main.go"), std::string::npos) << lock;
}

TEST_F(MockServerTarget, TwoGenerationsAreByteIdenticalAndAnUnchangedRunLeavesTheServerAlone) {
  ASSERT_EQ(Generate(kShop, out_ / "a"), "") << log_;
  ASSERT_EQ(Generate(kShop, out_ / "b"), "") << log_;
  const auto a = ServerFiles(out_ / "a");
  const auto b = ServerFiles(out_ / "b");
  ASSERT_GT(a.size(), 10u);
  EXPECT_EQ(a, b);

  // The same features again: the server is not rendered, an edit of it stays, nothing is removed.
  go_testing::WriteText(out_ / "a" / "tests/mockserver/internal/handlers/root.go", "// edited\n");
  ASSERT_EQ(Generate(kShop, out_ / "a"), "") << log_;
  auto again = ServerFiles(out_ / "a");
  EXPECT_EQ(again.size(), a.size());
  EXPECT_EQ(again["internal/handlers/root.go"], "// edited\n");
  again.erase("internal/handlers/root.go");
  for (const auto& [path, text] : again) EXPECT_EQ(text, a.at(path)) << path;
}

// The Go source of the files below `dir` with comments and string literals blanked.
std::string CodeOnly(const stdfs::path& dir) {
  std::string all;
  for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".go") continue;
    const std::string text = go_testing::ReadText(entry.path());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i < text.size() && text[i] != '\n') ++i;
        all += '\n';
      } else if (c == '"' || c == '`' || c == '\'') {
        for (++i; i < text.size() && text[i] != c; ++i) {
          if (text[i] == '\\' && c != '`') ++i;
        }
        all += "\"\"";
      } else {
        all += c;
      }
    }
  }
  return all;
}

// Quotes, backticks, "*/", "</script>" and path templates with ".." and "%2F" in every text of
// the document: the server's code holds them only in literals and comments, and builds and vets.
TEST_F(MockServerTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/mockserver/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(Generate(doc, out_), "") << log_;
  const stdfs::path dir = out_ / "tests" / "mockserver";
  const std::string code = CodeOnly(dir / "internal" / "handlers");
  ASSERT_FALSE(code.empty());
  // Identifiers made of the document's names may hold the word; a call of the bare word may not.
  EXPECT_FALSE(std::regex_search(code, std::regex(R"((^|[^A-Za-z0-9_])(INJECTED|panic)\s*\()"))) << code;
  const auto files = ServerFiles(out_);
  EXPECT_NE(files.at("internal/handlers/root.go").find(R"(\"path\":\"/files/../%2F/{id}.json\")"), std::string::npos);
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(go_testing::RunGo(dir, out_ / "scratch", {"build", "./..."}), "");
  EXPECT_EQ(go_testing::RunGo(dir, out_ / "scratch", {"vet", "./..."}), "");
  EXPECT_EQ(go_testing::GofmtList(dir), "");
}

// What the server answers, asked over HTTP with curl.
struct Answer {
  int Status = 0;
  std::string Body;
  std::string Headers;
};

Answer Ask(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
           const std::string& body = "") {
  std::vector<std::string> args{"-s", "-D", "-", "-o", "-", "-X", method, "--max-time", "30"};
  for (const auto& h : headers) {
    args.push_back("-H");
    args.push_back(h);
  }
  if (!body.empty()) {
    args.push_back("--data-binary");
    args.push_back(body);
  }
  args.push_back(url);
  support::process::Command c{.Program = "curl", .Args = args};
  auto ran = support::process::Run(c);
  Answer a;
  if (!ran) return a;
  const std::string& text = ran->Stdout;
  const auto end = text.find("\r\n\r\n");
  a.Headers = text.substr(0, end);
  a.Body = end == std::string::npos ? "" : text.substr(end + 4);
  if (a.Headers.size() > 12) a.Status = std::atoi(a.Headers.c_str() + 9);
  return a;
}

// The generated server built, vetted and run with the Go tool chain; only where asked
// (VANTOREL_SDK_CHECK=1), since it needs the tool chain and port 18080.
TEST_F(MockServerTarget, SdkCheckTheGeneratedMockServerRunsWithGo) {
  const char* flag = std::getenv("VANTOREL_SDK_CHECK");
  if (flag == nullptr || std::string(flag) != "1") GTEST_SKIP() << "set VANTOREL_SDK_CHECK=1 to run the generated mock server";
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  if (!support::process::LookPath("curl")) GTEST_SKIP() << "curl is not installed";
  ASSERT_EQ(Generate(kShop, out_), "") << log_;
  const stdfs::path dir = out_ / "tests" / "mockserver";
  const stdfs::path scratch = out_ / "scratch";
  ASSERT_EQ(go_testing::RunGo(dir, scratch, {"build", "./..."}), "");
  ASSERT_EQ(go_testing::RunGo(dir, scratch, {"vet", "./..."}), "");
  EXPECT_EQ(go_testing::GofmtList(dir), "");

  for (const std::string& kv : go_testing::GoEnv(scratch)) {
    const auto eq = kv.find('=');
    ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
  auto server = newMockServerGoProcess(support::Context(), dir.string(), {.StartTimeout = std::chrono::seconds(180)});
  ASSERT_TRUE(server) << server.error().Message();
  const std::string url = *(*server)->URL(support::Context());
  EXPECT_EQ(url, "http://localhost:18080");

  // Credentials, then the required parameter, are checked before anything is answered.
  Answer a = Ask("GET", url + "/items?shelf=top");
  EXPECT_EQ(a.Status, 401) << a.Body;
  EXPECT_NE(a.Body.find("X-Shop-Key"), std::string::npos) << a.Body;
  a = Ask("GET", url + "/items", {"X-Shop-Key: secret-value"});
  EXPECT_EQ(a.Status, 400);
  EXPECT_NE(a.Body.find(R"(missing required query parameter \"shelf\")"), std::string::npos) << a.Body;

  // A value made from the schema: bounds, enums and formats kept; the same request, the same bytes.
  a = Ask("GET", url + "/items?shelf=top", {"X-Shop-Key: secret-value"});
  ASSERT_EQ(a.Status, 200) << a.Body;
  EXPECT_NE(a.Headers.find("Content-Type: application/json"), std::string::npos) << a.Headers;
  const auto items = nlohmann::json::parse(a.Body, nullptr, false);
  ASSERT_TRUE(items.is_array() && items.size() == 1) << a.Body;
  const auto& item = items[0];
  EXPECT_EQ(item["id"], 7);
  EXPECT_EQ(item["kind"], "book");
  EXPECT_EQ(item["created"], "2024-01-15T09:30:00Z");
  EXPECT_EQ(item["price"], 0.5);
  EXPECT_EQ(item["email"], "user@example.com");
  ASSERT_EQ(item["tags"].size(), 2u);
  EXPECT_GE(item["tags"][0].get<std::string>().size(), 9u);
  EXPECT_EQ(Ask("GET", url + "/v2/items?shelf=top", {"X-Shop-Key: secret-value"}).Body, a.Body)
      << "the server's path in front of the operation's";

  // The body: required, of a declared content type, JSON; the example answers.
  a = Ask("POST", url + "/items");
  EXPECT_EQ(a.Status, 400);
  EXPECT_NE(a.Body.find("missing required request body"), std::string::npos) << a.Body;
  a = Ask("POST", url + "/items", {"Content-Type: text/plain"}, "{}");
  EXPECT_EQ(a.Status, 400);
  EXPECT_NE(a.Headers.find("application/problem+json"), std::string::npos) << a.Headers;
  a = Ask("POST", url + "/items", {"Content-Type: application/json"}, "{not json");
  EXPECT_EQ(a.Status, 400);
  a = Ask("POST", url + "/items", {"Content-Type: application/json"}, R"({"note":"<script>alert(1)</script>"})");
  EXPECT_EQ(a.Status, 201);
  EXPECT_EQ(nlohmann::json::parse(a.Body, nullptr, false)["id"], 42) << a.Body;

  // An empty answer stays empty; a download streams bytes; an unknown route is a problem.
  a = Ask("DELETE", url + "/items/3");
  EXPECT_EQ(a.Status, 204);
  EXPECT_EQ(a.Body, "");
  a = Ask("GET", url + "/items/3/photo");
  EXPECT_EQ(a.Status, 200);
  EXPECT_NE(a.Headers.find("Content-Type: application/octet-stream"), std::string::npos);
  EXPECT_GT(a.Body.size(), 4096u);
  EXPECT_EQ(Ask("GET", url + "/nowhere").Status, 404);
  EXPECT_EQ(Ask("PUT", url + "/items").Status, 405);

  // The log shows what was sent: markup as escaped text, credentials masked; its page renders
  // requests as text only.
  a = Ask("GET", url + "/_mockserver/log");
  ASSERT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body.find("<script>"), std::string::npos);
  EXPECT_NE(a.Body.find("\\u003cscript\\u003ealert(1)"), std::string::npos);
  EXPECT_EQ(a.Body.find("secret-value"), std::string::npos) << "a credential in the clear";
  EXPECT_NE(a.Body.find("(hidden, 12 characters)"), std::string::npos) << a.Body.substr(0, 600);
  const auto log = nlohmann::json::parse(a.Body, nullptr, false);
  ASSERT_TRUE(log.is_object() && log["requests"].is_array());
  EXPECT_EQ(log["requests"].size(), 12u);
  Answer page = Ask("GET", url + "/_mockserver/");
  EXPECT_EQ(page.Status, 200);
  EXPECT_NE(page.Headers.find("Content-Security-Policy: default-src 'none'; script-src 'self'"), std::string::npos);
  Answer script = Ask("GET", url + "/_mockserver/viewer.js");
  EXPECT_NE(script.Body.find("textContent"), std::string::npos);
  EXPECT_EQ(script.Body.find("innerHTML"), std::string::npos);

  const int group = (*server)->ProcessGroup();
  EXPECT_FALSE((*server)->Close(support::Context()));
  EXPECT_GT(group, 0);
  EXPECT_EQ(Ask("GET", url + "/_mockserver/health").Status, 0) << "the server still answers";
}

}  // namespace mockserver_target_test
}  // namespace generator::generate
