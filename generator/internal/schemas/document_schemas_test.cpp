#include "generator/internal/schemas/document_schemas.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/document/document.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/openapi/test_util.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/marshaller/writer.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "support/testing/testdata.h"

namespace generator::schemas {
namespace {
namespace document_schemas_test {

namespace fs = std::filesystem;
namespace oas3 = ::openapi::jsonschema::oas3;

// The features a broad target offers, so that the example documents exercise the handlers'
// supported branches.
const std::set<std::string> kBroadTarget = {
    "additionalProperties", "constsAndDefaults", "nullables", "unions", "enums", "uploadStreams",
    "multipartFileContentType", "deepObjectParams", "typeOverrides", "defaultObjects", "defaultArrays",
    "inputOutputModels", "ignores", "errors", "deprecations", "nameOverrides", "sets", "bigint", "decimal"};

// The register after one conversion: per type in registration order, its ID, name and fields.
std::vector<std::string> Snapshot(register_::Register& reg) {
  std::vector<std::string> out;
  for (ast::TypeDef* t : reg.AllTypes()) {
    auto id = t->GetRegistrationID();
    std::string line = (id ? *id : "<no id>") + " name:" + t->Name + " type:" + t->Type.str() + " fields:";
    for (const ast::FieldDef* f : t->FieldList()) line += " " + f->Name;
    out.push_back(std::move(line));
  }
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ConversionRun {
  DocumentConversion report;
  std::vector<std::string> registered;
  std::size_t warnings = 0;
};

// One conversion of the document with a fresh register (the document itself is shared, so a
// second run sees what the first changed in place).
ConversionRun ConvertOnce(const support::Context& base, const document::DocumentInfo& info) {
  subsystem::Subsystem container;
  PrepareContainer(container, kBroadTarget);
  container.NestedReferences->Clear();
  openapi::PopulateFromDocument(base, &info, *container.NestedReferences);
  namer::Namer namer(&container);
  Schemas conv(container.Config, container.Target, &container, &namer);
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  const support::Context ctx = logging::WithWarningLogger(document::WithEmbedded(base), warnings);
  ConversionRun run;
  run.report = ConvertDocumentSchemas(ctx, conv, info);
  run.registered = Snapshot(*container.Register);
  run.warnings = warnings->GetWarnings().size();
  return run;
}

// The schemas of the examples that no instance can satisfy, and so fail by design: a tree
// node whose required `parent` is a tree node again (a cycle through required properties only).
bool ExpectedFailure(const fs::path& document, const ConvertedSchema& r) {
  struct Known {
    std::string document, location, message;
  };
  static const std::vector<Known> kKnown = {
      {"circular-request-bodies", "components/schemas/TreeNode", "circular reference"},
      {"circular-request-bodies", "post /direct requestBody application/json", "circular reference"},
      {"circular-request-bodies", "post /direct response 200 application/json", "circular reference"},
  };
  const auto* finding = support::As<errors::ValidationError>(r.Err);
  for (const Known& k : kKnown)
    if (document.stem() == k.document && r.Location == k.location && finding && finding->Message == k.message)
      return true;
  return false;
}

std::vector<fs::path> ExampleDocuments(const fs::path& root) {
  std::vector<fs::path> out;
  for (const char* dir : {"3.0/yaml", "3.0/json", "3.1/yaml", "3.1/json"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::directory_iterator(root / dir))
      if (entry.is_regular_file()) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DocumentSchemasTest, ExampleDocumentsConvertTheSameTwice) {
  const fs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  std::size_t documents = 0, converted = 0;
  for (const fs::path& path : ExampleDocuments(root)) {
    SCOPED_TRACE(path.string());
    document::DocumentInfo info = openapi::testutil::LoadDocument(ReadFile(path), path.string());
    if (!info.Doc) continue;
    ++documents;
    ConversionRun first = ConvertOnce(support::Context(), info);
    for (const ConvertedSchema& r : first.report.Results)
      if (r.Err && !ExpectedFailure(path, r)) ADD_FAILURE() << r.Location << ": " << r.Err.Message();
    ConversionRun second = ConvertOnce(support::Context(), info);
    EXPECT_EQ(first.report.Converted, second.report.Converted);
    EXPECT_EQ(first.registered, second.registered) << "the second conversion registers the same types";
    converted += first.report.Converted;
  }
  EXPECT_GT(documents, 40u);
  EXPECT_GT(converted, 500u);
}

// Each link of a chain is reached twice from the one before, so converting a link again per
// reference would take 2^40 conversions: a class found again must come from the type cache,
// also when it gained an output frame after its fields were converted (a write-only field),
// and when it is reached through a nullable union, whose member is merged with the union's own
// keywords and converted inline under the referenced name.
TEST(DocumentSchemasTest, ClassesReachedAgainComeFromTheCache) {
  constexpr int kLinks = 40;
  struct Case {
    const char* name;
    const char* idField;
    const char* link;  // the property schema with NEXT for the next link's reference
  };
  const Case cases[] = {
      {"output frame", "{type: string, writeOnly: true}", "{$ref: NEXT}"},
      {"nullable union", "{type: string}", "{anyOf: [{$ref: NEXT}], nullable: true, description: The next link}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "openapi: 3.0.3\ninfo: {title: chain, version: 1.0.0}\npaths: {}\ncomponents:\n  schemas:\n";
    for (int i = 0; i < kLinks; ++i) {
      std::string link = c.link;
      link.replace(link.find("NEXT"), 4, "'#/components/schemas/Link" + std::to_string(i + 1) + "'");
      text += "    Link" + std::to_string(i) + ":\n      type: object\n      properties:\n";
      text += std::string("        id: ") + c.idField + "\n";
      text += "        left: " + link + "\n        right: " + link + "\n";
    }
    text += "    Link" + std::to_string(kLinks) + ": {type: object, properties: {id: " + c.idField + "}}\n";
    document::DocumentInfo info = openapi::testutil::LoadDocument(text, "chain.yaml");
    ASSERT_TRUE(info.Doc);
    ConversionRun run = ConvertOnce(support::Context(), info);
    EXPECT_EQ(run.report.Errors, 0u);
    for (const ConvertedSchema& r : run.report.Results)
      if (r.Err) ADD_FAILURE() << r.Location << ": " << r.Err.Message();
    EXPECT_EQ(run.report.Converted, static_cast<std::size_t>(kLinks + 1));
    std::set<std::string> links;
    for (const std::string& line : run.registered) {
      const std::size_t at = line.find(" name:Link");
      if (at != std::string::npos) links.insert(line.substr(at + 6, line.find(' ', at + 1) - at - 6));
    }
    EXPECT_EQ(links.size(), static_cast<std::size_t>(kLinks + 1)) << "one class per link";
  }
}

// Swagger 2.0 documents go through the upgrade first, written out and read back as a run
// reads an upgraded document.
TEST(DocumentSchemasTest, UpgradedSwaggerDocumentsConvert) {
  const fs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  std::size_t documents = 0;
  for (const char* dir : {"2.0/yaml", "2.0/json"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      auto loaded = ::openapi::swagger::Unmarshal(support::Context(), in);
      ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
      auto upgraded = ::openapi::swagger::Upgrade(support::Context(), loaded->first.get());
      ASSERT_TRUE(upgraded.has_value() && *upgraded);
      std::ostringstream written;
      ASSERT_FALSE(::openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(**upgraded), written));
      document::DocumentInfo info = openapi::testutil::LoadDocument(written.str(), entry.path().string());
      if (!info.Doc) continue;
      ++documents;
      ConversionRun first = ConvertOnce(support::Context(), info);
      for (const ConvertedSchema& r : first.report.Results)
        EXPECT_FALSE(r.Err) << r.Location << ": " << r.Err.Message();
      EXPECT_EQ(first.registered, ConvertOnce(support::Context(), info).registered);
    }
  }
  EXPECT_GT(documents, 5u);
}

// The texts a conversion of an arbitrary JSON Schema may fail with: the located findings and
// the unsupported constructs that the converters document.
bool Documented(const support::Error& err) {
  static const std::vector<std::string> kMessages = {
      "circular reference", "error resolving schema", "not schemas unsupported", "reference validation errors",
      "x-vantorel-type-override only supports type any"};
  if (const auto* v = support::As<errors::ValidationError>(err)) {
    for (const std::string& m : kMessages)
      if (v->Message.starts_with(m)) return true;
    return false;
  }
  if (support::As<errors::UnsupportedError>(err)) return true;
  return false;
}

TEST(DocumentSchemasTest, JSONSchemaSuiteSchemasAreClassified) {
  const fs::path root = support::testing::SharedSuite("json-schema-test-suite");
  if (root.empty()) GTEST_SKIP() << "JSON Schema Test Suite not found";
  const fs::path dir = root / "tests" / "draft2020-12";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::map<std::string, std::size_t> classes;
  std::size_t schemas = 0;
  const document::DocumentInfo empty =
      openapi::testutil::LoadDocument("openapi: 3.1.0\ninfo: {title: suite, version: '1'}\npaths: {}\n", "/suite/doc.yaml");
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  const support::Context ctx = logging::WithWarningLogger(document::WithEmbedded(support::Context()), warnings);
  for (const fs::path& file : files) {
    const nlohmann::json groups = nlohmann::json::parse(ReadFile(file), nullptr, false);
    if (!groups.is_array()) continue;
    for (const nlohmann::json& group : groups) {
      if (!group.contains("schema")) continue;
      SCOPED_TRACE(file.filename().string() + " " + group.value("description", ""));
      ++schemas;
      // A schema read on its own, converted as the body of an operation; its "#/..."
      // references resolve against the (empty) document and fail, which is documented.
      oas3::JSONSchemaRef value = openapi::testutil::LoadSchema(group["schema"].dump());
      subsystem::Subsystem container;
      PrepareContainer(container, kBroadTarget);
      namer::Namer namer(&container);
      Schemas conv(container.Config, container.Target, &container, &namer);
      Params p;
      p.ContextStack = std::make_shared<ast::ContextStack>();
      ast::AppendOperation(*p.ContextStack, "suite");
      p.Schema = value.get();
      p.SerializationMethod = "json";
      p.Scope = ast::scopes::Shared;
      p.DocInfo = &empty;
      support::Error err;
      try {
        auto field = conv.HandleSchema(ctx, p);
        if (!field) err = field.error();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "thrown: " << e.what();
        continue;
      }
      if (!err) {
        ++classes["converted"];
        continue;
      }
      EXPECT_TRUE(Documented(err)) << err.Message();
      const auto* v = support::As<errors::ValidationError>(err);
      ++classes[v ? v->Message : support::As<errors::UnsupportedError>(err) ? "unsupported" : "other"];
    }
  }
  EXPECT_GT(schemas, 300u);
  EXPECT_GT(classes["converted"], schemas / 2);
  for (const auto& [what, n] : classes) std::cout << "  " << what << ": " << n << "\n";
}

}  // namespace document_schemas_test
}  // namespace
}  // namespace generator::schemas
