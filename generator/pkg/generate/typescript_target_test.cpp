// The TypeScript target of the built-in template tree, generated through the whole pipeline
// (the real AST builder and template engine) from the shared example documents: the package's
// files, and a package the pinned TypeScript compiler accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/many_models_test_util.h"
#include "generator/pkg/generate/typescript_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

using typescript_testing::PinnedTSC;
using typescript_testing::ReadText;
using typescript_testing::TypeCheck;

class TypeScriptTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("ts_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_TS_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n", log_.c_str());
  }

  // Generates the document (a path below the shared examples) into `dir`; the run's errors
  // (findings below error severity left out).
  std::string Generate(const std::string& doc, const stdfs::path& dir) {
    const std::string text = ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    return GenerateText(text, dir);
  }
  std::string GenerateText(const std::string& text, const stdfs::path& dir) {
    return typescript_testing::GenerateTypeScript(
        text, dir, [this](std::string_view l) { log_ += l; },
        std::getenv("VANTOREL_KEEP_TS_OUTPUT") ? logging::Level::Debug : logging::Level::Info);
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

TEST_F(TypeScriptTarget, PetstoreGeneratesAPackageTheCompilerAccepts) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  for (const char* f : {"package.json", "tsconfig.json", ".gitignore", "src/index.ts", "src/sdk/sdk.ts",
                        "src/lib/sdks.ts", "src/lib/config.ts"}) {
    EXPECT_TRUE(stdfs::exists(out_ / f)) << f;
  }
  if (PinnedTSC().empty()) GTEST_SKIP() << "support/js/npm has no typescript: run npm ci there to type-check";
  EXPECT_EQ(TypeCheck(out_), "");
}

// Servers with variables and per operation, security globally and per operation, retries,
// a timeout, cursor and offset pagination, header parameters, a form body and a text response:
// the generated methods carry each, and compile.
TEST_F(TypeScriptTarget, GeneratorExtensionsReachTheOperationMethods) {
  const std::string doc = ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/features.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const std::string books = ReadText(out_ / "src/sdk/books.ts");
  ASSERT_FALSE(books.empty());
  const std::string shared = ReadText(out_ / "src/sdk/shared.ts");
  struct Case {
    const std::string* file;
    const char* text;
  };
  const Case cases[] = {
      {&shared, "\"url\": \"https://{region}.shelf.example.com/v1\""},
      {&shared, "\"enum\": [\"eu\", \"us\"]"},
      {&shared, "type: \"http:bearer\""},
      {&books, "timeoutMs: 5000"},
      {&books, "retryCodes: [\"503\", \"5XX\"]"},
      {&books, "\"strategy\": \"backoff\""},
      {&books, "retryCodes: [\"429\"]"},
      {&books, "listBooksPages("},
      {&books, "listBooksByOffsetPages("},
      {&books, "nextCursor("},
      {&books, "nextOffset("},
      {&books, "\"X-Trace\": encodeHeaderParam("},
      {&books, "https://covers.shelf.example.com"},
      {&books, "encodeFormBody("},
      {&books, "type: \"apiKey\""},
      {&books, "return await $response.text();"},
  };
  for (const Case& c : cases) EXPECT_NE(c.file->find(c.text), std::string::npos) << c.text << "\n" << *c.file;
  if (PinnedTSC().empty()) GTEST_SKIP() << "support/js/npm has no typescript: run npm ci there to type-check";
  EXPECT_EQ(TypeCheck(out_), "");
}

// With enableCustomCodeRegions, code a user put between the region markers of an SDK class
// survives the next generation; without it the markers never reach the files.
TEST_F(TypeScriptTarget, CustomCodeRegionsKeepTheUsersCode) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string first = ReadText(out_ / "src/sdk/sdk.ts");
  EXPECT_EQ(first.find("#region"), std::string::npos) << first;
  std::string yaml = ReadText(out_ / ".vantorel/gen.yaml");
  const auto setting = yaml.find("enableCustomCodeRegions: false");
  ASSERT_NE(setting, std::string::npos) << "the setting defaults to off:\n" << yaml;
  yaml.replace(setting, std::string("enableCustomCodeRegions: false").size(), "enableCustomCodeRegions: true");
  std::ofstream(out_ / ".vantorel/gen.yaml", std::ios::binary) << yaml;
  // The user's code at the end of the class body.
  std::string edited = first;
  const auto end = edited.rfind("}\n");
  ASSERT_NE(end, std::string::npos);
  edited.insert(end, "\n  // #region sdk-class-body\n  hello(): string {\n    return \"kept\";\n  }\n  // #endregion sdk-class-body\n");
  std::ofstream(out_ / "src/sdk/sdk.ts", std::ios::binary) << edited;
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string second = ReadText(out_ / "src/sdk/sdk.ts");
  EXPECT_NE(second.find("  hello(): string {\n    return \"kept\";\n  }"), std::string::npos) << second;
  EXPECT_NE(second.find("async findPets("), std::string::npos);
}

// Every file below `dir` (the run's own .vantorel folder aside) with its bytes.
std::map<std::string, std::string> Files(const stdfs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = stdfs::relative(e.path(), dir).generic_string();
    if (rel.starts_with(".vantorel/")) continue;
    out[rel] = ReadText(e.path());
  }
  return out;
}

TEST_F(TypeScriptTarget, TwoGenerationsWriteTheSameBytes) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/security-multiple.yaml", out_ / "a"), "") << log_;
  ASSERT_EQ(Generate("3.0/yaml/security-multiple.yaml", out_ / "b"), "") << log_;
  const auto a = Files(out_ / "a");
  const auto b = Files(out_ / "b");
  ASSERT_GT(a.size(), 10u);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    ASSERT_NE(other, b.end()) << path;
    EXPECT_EQ(bytes, other->second) << path;
  }
}

// A regeneration into the same folder finds the lock file complete: an operation with a JSON
// and an XML request body keeps both usage examples from the first run on.
TEST_F(TypeScriptTarget, TheFirstGenerationWritesTheWholeLockFile) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.1/yaml/petstore.yaml", out_), "") << log_;
  const std::string first = ReadText(out_ / ".vantorel/gen.lock");
  EXPECT_NE(first.find("vantorel-default-add-pet:"), std::string::npos) << first;
  EXPECT_NE(first.find("vantorel-default-add-pet-raw:"), std::string::npos) << first;
  ASSERT_EQ(Generate("3.1/yaml/petstore.yaml", out_), "") << log_;
  EXPECT_EQ(ReadText(out_ / ".vantorel/gen.lock"), first);
}

// Names, descriptions, enum values, examples and server URLs of the document hold quotes,
// backticks, comment ends, template-literal openers and line separators: the SDK still
// type-checks, and none of the document's text became a statement.
TEST_F(TypeScriptTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const auto files = Files(out_);
  int sources = 0;
  for (const auto& [path, text] : files) {
    if (!path.ends_with(".ts")) continue;
    ++sources;
    EXPECT_EQ(text.find("\xe2\x80\xa8"), std::string::npos) << path << ": a raw line separator";
    EXPECT_EQ(text.find("\xe2\x80\xa9"), std::string::npos) << path << ": a raw paragraph separator";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find_first_not_of(" \t");
      const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
      for (const char* injected : {"export const pwned", "console.log('pwned')", "throw new Error('pwned')", "pwned();",
                                   "globalThis.pwned"}) {
        if (trimmed.starts_with("*") || trimmed.starts_with("//") || trimmed.starts_with("/*")) continue;
        if (trimmed.find(injected) == std::string::npos) continue;
        // Outside comments the text may only stand inside a string literal.
        EXPECT_TRUE(trimmed.find('"') != std::string::npos && trimmed.find('"') < trimmed.find(injected))
            << path << ": " << line;
      }
    }
  }
  EXPECT_GT(sources, 5);
  if (PinnedTSC().empty()) GTEST_SKIP() << "support/js/npm has no typescript: run npm ci there to type-check";
  EXPECT_EQ(TypeCheck(out_), "");
}

// A document of many models (520 component schemas, over the threshold): the package's index
// names the models for type checkers only and package.json exports them per module, so that
// importing the package opens no model; a class's model modules load on its first call. Shown
// with one model module removed from the build: the package imports, a call of the group that
// does not use it runs (to a closed port), the group that uses it fails on its call, and the
// module's neighbours and the models' index (which needs it) import by the package's own name.
TEST_F(TypeScriptTarget, ALargeAPIsModelsLoadOnFirstCall) {
  const nlohmann::json doc = testing::ManyModelsDocument(520, "http://127.0.0.1:1");
  ASSERT_EQ(GenerateText(doc.dump(), out_), "") << log_;
  EXPECT_NE(ReadText(out_ / "src/index.ts").find("export type * as models from \"./models/index.js\";"), std::string::npos);
  const auto pkg = nlohmann::json::parse(ReadText(out_ / "package.json"), nullptr, false);
  ASSERT_TRUE(pkg.is_object());
  EXPECT_EQ(pkg["exports"]["./models/*"]["import"], "./dist/models/*.js") << pkg.dump(2);
  const std::string missing = typescript_testing::MissingNodeOrCompiler();
  if (!missing.empty()) GTEST_SKIP() << missing;
  support::process::Command build{.Program = "node", .Args = {PinnedTSC().string(), "-p", "."}, .Dir = out_.string()};
  build.Timeout = std::chrono::minutes(3);
  auto [built, buildOut] = typescript_testing::RunCommand(std::move(build));
  ASSERT_TRUE(built) << buildOut;
  typescript_testing::WriteText(out_ / "check.mjs", R"JS(
import { rmSync } from "node:fs";
rmSync(new URL("./dist/models/components/item5.js", import.meta.url));
const { SDK } = await import("openapi");
const sdk = new SDK();
const code = (e) => e?.code ?? e?.cause?.code ?? e?.name;
const first = await sdk.items.getFirst().then(() => "resolved", code);
if (first === "ERR_MODULE_NOT_FOUND" || first === "resolved") throw new Error("getFirst: " + first);
const all = await sdk.catalog.getCatalog().then(() => "resolved", code);
if (all !== "ERR_MODULE_NOT_FOUND") throw new Error("getCatalog: " + all);
const one = await import("openapi/models/components/item1");
if (one.item1FromJSON({ id: "a" }, "$").id !== "a") throw new Error("item1FromJSON");
const index = await import("openapi/models").then(() => "resolved", code);
if (index !== "ERR_MODULE_NOT_FOUND") throw new Error("models index: " + index);
console.log("ok");
)JS");
  support::process::Command run{.Program = "node", .Args = {"check.mjs"}, .Dir = out_.string()};
  run.Timeout = std::chrono::minutes(1);
  auto [ran, runOut] = typescript_testing::RunCommand(std::move(run));
  EXPECT_TRUE(ran) << runOut;
  EXPECT_NE(runOut.find("ok"), std::string::npos) << runOut;
}

// Above 5,000 model files the package builds as several projects, so that no compiler program
// holds every source: the solution tsconfig.json names them in build order, every source is in
// exactly one of them, and `tsc -b` builds the whole package.
TEST_F(TypeScriptTarget, AnSDKOfManyModelsBuildsAsSeveralProjects) {
  nlohmann::json doc = testing::ManyModelsDocument(5001, "http://127.0.0.1:1");
  // The catalog names the first item only, and each item the two after it in a tree: a model
  // file of five thousand fields is more than the formatter takes.
  auto& schemas = doc["components"]["schemas"];
  auto& catalog = schemas["Catalog"]["properties"];
  for (int i = 1; i < 5001; ++i) catalog.erase("item" + std::to_string(i));
  for (int i = 0; i < 5001; ++i) {
    for (int k : {2 * i + 1, 2 * i + 2}) {
      if (k < 5001) schemas["Item" + std::to_string(i)]["properties"]["child" + std::to_string(k)] = {{"$ref", "#/components/schemas/Item" + std::to_string(k)}};
    }
  }
  ASSERT_EQ(GenerateText(doc.dump(), out_), "") << log_;
  ASSERT_TRUE(stdfs::exists(out_ / "src/models/components/item5000.ts"));
  const auto solution = nlohmann::json::parse(ReadText(out_ / "tsconfig.json"), nullptr, false);
  ASSERT_TRUE(solution.is_object());
  EXPECT_EQ(solution["files"], nlohmann::json::array());
  std::vector<std::string> names;
  for (const auto& r : solution["references"]) names.push_back(r["path"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"./tsconfig.models.json", "./tsconfig.operations1.json", "./tsconfig.classes1.json",
                                             "./tsconfig.sdk.json"}));
  const auto pkg = nlohmann::json::parse(ReadText(out_ / "package.json"), nullptr, false);
  EXPECT_EQ(pkg["scripts"]["build"], "tsc -b") << pkg.dump(2);
  const auto operations = nlohmann::json::parse(ReadText(out_ / "tsconfig.operations1.json"), nullptr, false);
  ASSERT_TRUE(operations.is_object());
  EXPECT_EQ(operations["references"], nlohmann::json::parse(R"([{"path": "./tsconfig.models.json"}])"));
  EXPECT_EQ(operations["compilerOptions"]["composite"], true);
  for (const auto& f : operations["files"]) EXPECT_EQ(f.get<std::string>().rfind("src/models/operations/", 0), 0u) << f;
  const auto classes = nlohmann::json::parse(ReadText(out_ / "tsconfig.classes1.json"), nullptr, false);
  EXPECT_EQ(classes["files"], nlohmann::json::parse(R"(["src/sdk/catalog.ts", "src/sdk/items.ts"])"));
  const std::string missing = typescript_testing::MissingNodeOrCompiler();
  if (!missing.empty()) GTEST_SKIP() << missing;
  support::process::Command build{.Program = "node", .Args = {PinnedTSC().string(), "-b"}, .Dir = out_.string()};
  build.Timeout = std::chrono::minutes(5);
  auto [built, buildOut] = typescript_testing::RunCommand(std::move(build));
  ASSERT_TRUE(built) << buildOut;
  for (const char* f : {"dist/index.d.ts", "dist/sdk/sdk.js", "dist/sdk/items.js", "dist/models/components/item5000.js",
                        "dist/models/operations/index.js"}) {
    EXPECT_TRUE(stdfs::exists(out_ / f)) << f;
  }
}

}  // namespace
}  // namespace generator::generate
