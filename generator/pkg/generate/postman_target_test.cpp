// The postman target of the built-in template tree, generated through the whole pipeline (the
// real AST builder and template engine): a collection and an environment that hold together
// (every request has a method and a URL, every variable it uses is defined, both files have the
// same keys), scripts that are only the target's own, the file name from gen.yaml, byte-identical
// generations, and a hostile document whose text stays text. Running the collections is
// `make sdk-check TARGET=postman`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/go_test_util.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// The lines of every item's test script but the three that hold the declared statuses.
const std::set<std::string>& FixedScriptLines() {
  static const std::set<std::string> lines = {
      "pm.test(\"the status is one the document declares\", function () {",
      "    var code = pm.response.code;",
      "    pm.expect(anyStatus || declared.indexOf(code) >= 0 || ranges.indexOf(Math.floor(code / 100)) >= 0,",
      "        \"status \" + code + \" is not declared\").to.be.true;",
      "});",
      "pm.test(\"a JSON body parses\", function () {",
      "    var type = pm.response.headers.get(\"Content-Type\") || \"\";",
      "    if (/json/i.test(type) && pm.response.text() !== \"\") pm.response.json();",
  };
  return lines;
}

// Every request item of a collection (folders walked), depth first.
void Requests(const json& items, std::vector<const json*>& out) {
  for (const auto& item : items) {
    if (item.contains("item")) Requests(item["item"], out);
    else out.push_back(&item);
  }
}

// What is wrong with a generated collection and its environment, one problem a line.
std::string Problems(const json& c, const json& env) {
  std::string out;
  if (c["info"].value("schema", "") != "https://schema.getpostman.com/json/collection/v2.1.0/collection.json") {
    out += "info.schema: " + c["info"].dump() + "\n";
  }
  static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  if (!std::regex_match(c["info"].value("_postman_id", ""), uuid)) out += "info._postman_id: " + c["info"].dump() + "\n";
  std::map<std::string, std::string> vars;
  for (const auto& v : c["variable"]) vars[v["key"]] = v.value("type", "");
  std::map<std::string, std::string> envVars;
  for (const auto& v : env["values"]) envVars[v["key"]] = v.value("type", "") == "secret" ? "secret" : "string";
  if (vars != envVars) out += "the environment's keys or secrets differ from the collection's\n";
  std::vector<const json*> requests;
  Requests(c["item"], requests);
  if (requests.empty()) out += "no requests\n";
  static const std::regex var(R"(\{\{([^{}]*?)\}\})");
  static const std::regex statuses(R"(^var (declared|ranges) = \[[0-9,]*\];$|^var anyStatus = (true|false);$)");
  for (const json* item : requests) {
    const std::string name = item->value("name", "?");
    const json& r = (*item)["request"];
    if (r.value("method", "").empty()) out += name + ": no method\n";
    if (!r.contains("url") || r["url"]["host"].empty() || r["url"]["host"][0].get<std::string>().empty()) out += name + ": no URL\n";
    const std::string text = r.dump();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), var); it != std::sregex_iterator(); ++it) {
      if (!vars.contains((*it)[1].str())) out += name + ": uses the undefined variable " + (*it)[1].str() + "\n";
    }
    for (const auto& event : (*item)["event"]) {
      for (const auto& line : event["script"]["exec"]) {
        const std::string l = line.get<std::string>();
        if (!FixedScriptLines().contains(l) && !std::regex_match(l, statuses)) out += name + ": script line " + l + "\n";
      }
    }
  }
  return out;
}

class PostmanTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) / ("postman_target_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override { stdfs::remove_all(out_); }

  // Generates the target for the document text into `dir`: the run's errors, one a line.
  std::string GenerateText(const std::string& text, const stdfs::path& dir) {
    auto g = New({WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                  WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
    if (!g) return "no generator: " + g.error().Message();
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "postman", dir.string(), false)) {
      const std::string m = e.Message();
      if (!m.starts_with("validation hint:") && !m.starts_with("validation warn:")) out += m + "\n";
    }
    return out;
  }
  std::string Generate(const std::string& doc, const stdfs::path& dir) {
    const std::string text = go_testing::ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    return GenerateText(text, dir);
  }
  static json Load(const stdfs::path& p) {
    auto parsed = json::parse(go_testing::ReadText(p), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << p;
    return parsed;
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

// Documents with groups, parameters of every style, bodies of every kind, several servers and
// every kind of security: each gives a collection and an environment that hold together.
TEST_F(PostmanTarget, ExampleDocumentsGiveCollectionsThatHoldTogether) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const char* docs[] = {"3.0/yaml/petstore-expanded.yaml", "3.0/yaml/parameters-style.yaml", "3.0/yaml/file-uploads.yaml",
                        "3.0/yaml/security-multiple.yaml", "3.0/yaml/server-variables.yaml",  "3.1/yaml/train-travel.yaml",
                        "3.0/yaml/request-examples.yaml",  "3.0/yaml/form-data.yaml",       "3.0/yaml/server-path-level.yaml"};
  for (const char* doc : docs) {
    const stdfs::path dir = out_ / stdfs::path(doc).stem();
    ASSERT_EQ(Generate(doc, dir), "") << doc << "\n" << log_;
    const auto files = go_testing::Files(dir);
    EXPECT_EQ(files.size(), 2u) << doc;
    ASSERT_TRUE(files.contains("openapi.postman_collection.json") && files.contains("openapi.postman_environment.json")) << doc;
    const json c = Load(dir / "openapi.postman_collection.json");
    const json env = Load(dir / "openapi.postman_environment.json");
    EXPECT_EQ(Problems(c, env), "") << doc;
    EXPECT_EQ(env.value("_postman_variable_scope", ""), "environment") << doc;
  }
}

// The requests of one document in detail: folders per tag, path variables, query parameters
// with optional ones disabled, the body from the example, authentication per operation.
TEST_F(PostmanTarget, RequestsCarryTheDocumentsParametersBodiesAndSecurity) {
  const std::string doc = R"(openapi: 3.0.3
info: {title: Shop, version: 1.0.0, description: The shop.}
servers:
  - url: "https://{region}.shop.test/v1"
    variables: {region: {default: eu, enum: [eu, us]}}
security: [{token: []}]
x-vantorel-globals:
  parameters:
    - {name: tenant, in: header, schema: {type: string, default: acme, example: acme}}
tags: [{name: Orders, description: All orders}]
paths:
  /orders/{orderId}:
    get:
      operationId: getOrder
      tags: [Orders]
      summary: Get an order
      deprecated: true
      parameters:
        - {name: orderId, in: path, required: true, schema: {type: integer}, example: 42}
        - {name: expand, in: query, schema: {type: string}, example: items}
        - {name: limit, in: query, required: true, schema: {type: integer}, example: 5}
        - {name: tenant, in: header, schema: {type: string}}
      responses:
        "200": {description: OK, content: {application/json: {schema: {type: object}, example: {id: 42}}}}
        "404": {description: Missing}
  /orders:
    post:
      operationId: createOrder
      tags: [Orders]
      security: [{basic: []}]
      requestBody:
        required: true
        content: {application/json: {schema: {type: object}, example: {item: book, count: 2}}}
      responses: {"201": {description: Created}}
  /health:
    get:
      operationId: health
      security: []
      responses: {"2XX": {description: Fine}}
components:
  securitySchemes:
    token: {type: http, scheme: bearer}
    basic: {type: http, scheme: basic}
)";
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const json c = Load(out_ / "openapi.postman_collection.json");
  ASSERT_EQ(Problems(c, Load(out_ / "openapi.postman_environment.json")), "");
  EXPECT_EQ(c["info"]["name"], "Shop");
  EXPECT_EQ(c["auth"]["type"], "bearer") << c["auth"];
  std::map<std::string, std::string> vars;
  for (const auto& v : c["variable"]) vars[v["key"]] = v["value"];
  EXPECT_EQ(vars["baseUrl"], "https://{{region}}.shop.test/v1");
  EXPECT_EQ(vars["region"], "eu");
  EXPECT_EQ(vars["tenant"], "acme") << c["variable"].dump();
  ASSERT_EQ(c["item"].size(), 2u) << c["item"].dump(1);
  const json& health = c["item"][0];
  EXPECT_EQ(health["name"], "health");
  EXPECT_EQ(health["request"]["auth"]["type"], "noauth");
  const json& orders = c["item"][1];
  EXPECT_EQ(orders["name"], "Orders");
  EXPECT_EQ(orders["description"], "All orders");
  ASSERT_EQ(orders["item"].size(), 2u);
  const json& get = orders["item"][0];
  EXPECT_EQ(get["name"], "Get an order (deprecated)");
  EXPECT_TRUE(get["request"]["description"].get<std::string>().starts_with("**Deprecated**"));
  EXPECT_FALSE(get["request"].contains("auth")) << "the collection's own authentication";
  const json& url = get["request"]["url"];
  EXPECT_EQ(url["raw"], "{{baseUrl}}/orders/:orderId?limit=5");
  bool tenant = false;
  for (const auto& h : get["request"]["header"]) tenant = tenant || (h["key"] == "tenant" && h["value"] == "{{tenant}}");
  EXPECT_TRUE(tenant) << get["request"]["header"].dump();
  EXPECT_EQ(url["path"], json::array({"orders", ":orderId"}));
  EXPECT_EQ(url["variable"][0]["value"], "42");
  ASSERT_EQ(url["query"].size(), 2u);
  EXPECT_EQ(url["query"][0]["key"], "expand");
  EXPECT_EQ(url["query"][0]["disabled"], true);
  EXPECT_EQ(url["query"][1]["value"], "5");
  ASSERT_EQ(get["response"].size(), 2u);
  EXPECT_EQ(get["response"][0]["code"], 200);
  EXPECT_EQ(json::parse(get["response"][0]["body"].get<std::string>()), json({{"id", 42}}));
  EXPECT_EQ(get["event"][0]["script"]["exec"][0], "var declared = [200,404];");
  const json& post = orders["item"][1];
  EXPECT_EQ(post["request"]["auth"]["type"], "basic");
  EXPECT_EQ(json::parse(post["request"]["body"]["raw"].get<std::string>()), json({{"item", "book"}, {"count", 2}}));
  EXPECT_EQ(health["event"][0]["script"]["exec"][1], "var ranges = [2];");
}

TEST_F(PostmanTarget, TwoGenerationsWriteTheSameBytes) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.1/yaml/train-travel.yaml", out_ / "a"), "") << log_;
  ASSERT_EQ(Generate("3.1/yaml/train-travel.yaml", out_ / "b"), "") << log_;
  const auto a = go_testing::Files(out_ / "a");
  const auto b = go_testing::Files(out_ / "b");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
}

// The files are named after gen.yaml's packageName, and so is the collection's id; a name that
// is no single file name stops the run with the setting's message.
TEST_F(PostmanTarget, PackageNameNamesTheFilesAndIsChecked) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string id = Load(out_ / "openapi.postman_collection.json")["info"]["_postman_id"];
  const std::string yaml = go_testing::ReadText(out_ / ".vantorel/gen.yaml");
  const std::string setting = "packageName: openapi";
  const auto at = yaml.find(setting);
  ASSERT_NE(at, std::string::npos) << yaml;
  for (const char* name : {"shop-api", "\"../escape\"", "\"a/b\"", "\".hidden\""}) {
    std::string edited = yaml;
    edited.replace(at, setting.size(), std::string("packageName: ") + name);
    std::ofstream(out_ / ".vantorel/gen.yaml", std::ios::binary) << edited;
    const std::string errors = Generate("3.0/yaml/petstore-expanded.yaml", out_);
    if (std::string(name) != "shop-api") {
      EXPECT_NE(errors.find("Package name must be a file name"), std::string::npos) << name << ": " << errors;
      continue;
    }
    ASSERT_EQ(errors, "") << log_;
    const json c = Load(out_ / "shop-api.postman_collection.json");
    EXPECT_TRUE(stdfs::exists(out_ / "shop-api.postman_environment.json"));
    EXPECT_NE(c["info"]["_postman_id"], id);
  }
  EXPECT_FALSE(stdfs::exists(out_.parent_path() / "escape.postman_collection.json"));
}

// Quotes, "{{baseUrl}}", script ends and a call of the runner's API in every text of the
// document: the scripts are only the target's own, and the texts stay text where the client
// reads them (percent-encoded in URLs, JSON escapes in bodies, broken braces elsewhere, Markdown
// escapes in descriptions), reading back as the document wrote them.
TEST_F(PostmanTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/postman/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const json c = Load(out_ / "openapi.postman_collection.json");
  EXPECT_EQ(Problems(c, Load(out_ / "openapi.postman_environment.json")), "");
  std::vector<const json*> requests;
  Requests(c["item"], requests);
  ASSERT_EQ(requests.size(), 2u);
  // No "{{" of the document anywhere but where the target put its own variables.
  std::function<void(const json&, const std::string&)> walk = [&](const json& v, const std::string& at) {
    if (v.is_object()) {
      for (const auto& [k, x] : v.items()) walk(x, at + "/" + k);
    } else if (v.is_array()) {
      for (std::size_t i = 0; i < v.size(); ++i) walk(v[i], at + "/" + std::to_string(i));
    } else if (v.is_string()) {
      const std::string s = v.get<std::string>();
      static const std::regex own(R"(^(\{\{baseUrl\}\}.*|https://api\.example\.test/\{\{base\}\}|\{\{apiKey\}\})$)");
      if (s.find("{{") != std::string::npos) {
        EXPECT_TRUE(std::regex_match(s, own)) << at << ": " << s;
      }
    }
  };
  walk(c, "");
  const json& get = *requests[0];
  const json& url = get["request"]["url"];
  auto decode = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  EXPECT_EQ(decode(url["variable"][0]["value"]), "{{baseUrl}}\"); pm.sendRequest(\"x");
  EXPECT_EQ(decode(url["query"][0]["key"]), "q{{baseUrl}}");
  EXPECT_EQ(decode(url["query"][0]["value"]), "</script>{{apiKey}}");
  EXPECT_EQ(get["request"]["description"], "</script>\\{\\{baseUrl}}\xe2\x80\xa8next line");
  const json& post = *requests[1];
  const std::string raw = post["request"]["body"]["raw"];
  EXPECT_EQ(json::parse(raw), json({{"na\"me", "{{baseUrl}}\"); pm.sendRequest(\"x </script>"}, {"{{key}}", "{{{{x}}}}"}}));
  EXPECT_EQ(post["request"]["auth"]["type"], "noauth");
  EXPECT_EQ(c["auth"]["apikey"][0]["value"], "X-Key");
}

// Every feature the target lists, at its version, has its entry in the target's changelog, and
// a generation records the features it used with those versions in gen.lock.
TEST_F(PostmanTarget, EveryFeatureVersionHasAChangelogEntry) {
  const std::string features = go_testing::ReadText(support::testing::SourcePath("generator/templates/postman/features.ts"));
  ASSERT_FALSE(features.empty());
  const std::regex entry(R"re(\n  ([A-Za-z0-9]+): "([0-9]+\.[0-9]+\.[0-9]+)",)re");
  int found = 0;
  for (auto it = std::sregex_iterator(features.begin(), features.end(), entry); it != std::sregex_iterator(); ++it) {
    ++found;
    const std::string file = (*it)[1].str() + "-" + (*it)[2].str() + ".md";
    const std::string text =
        go_testing::ReadText(support::testing::SourcePath("generator/changelogs/tree/changelogs/postman/" + file));
    EXPECT_TRUE(text.starts_with("## " + (*it)[1].str() + ": " + (*it)[2].str() + " - ")) << file << ": " << text;
  }
  EXPECT_EQ(found, 13);
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string lock = go_testing::ReadText(out_ / ".vantorel/gen.lock");
  EXPECT_NE(lock.find("core: 1.0.0"), std::string::npos) << lock;
}

}  // namespace
}  // namespace generator::generate
