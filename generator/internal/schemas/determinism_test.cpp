// Whole documents through the converter: every component schema of the OpenAPI 3.x example
// documents, converted twice over the same loaded document (the conversion changes some of
// its schemas in place), must give the same register both times.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "support/testing/testdata.h"

namespace generator::schemas {
namespace {

namespace fs = std::filesystem;

// What one conversion of every component schema left: per component its result (the field's
// name and type, or the error), then the register's types in order with their names and fields.
struct Snapshot {
  std::vector<std::string> results;
  std::vector<std::string> registered;
};

std::string Describe(const ast::TypeDef* t) {
  if (t == nullptr) return "<none>";
  std::string out = t->Type.str() + ":" + t->Name;
  if (t->ItemType) out += "[" + t->ItemType->Type.str() + ":" + t->ItemType->Name + "]";
  return out;
}

struct DeterminismTest : convert_testing::ConverterTest {
  // Converts every component schema with a new register and converter over the loaded document.
  Snapshot ConvertAll() {
    container.Register = register_::New();
    namer = std::make_unique<namer::Namer>(&container);
    converter = std::make_unique<Schemas>(container.Config, features->target, &container, namer.get());
    Snapshot out;
    if (!info.Doc || !info.Doc->Components || !info.Doc->Components->Schemas) return out;
    std::vector<std::string> names;
    info.Doc->Components->Schemas->Keys()([&](const std::string& name) {
      names.push_back(name);
      return true;
    });
    for (const std::string& name : names) {
      auto field = Convert(Ref(name));
      if (!field) {
        out.results.push_back(name + " error " + field.error().Message());
        continue;
      }
      out.results.push_back(name + " " + (*field)->Name + " " + Describe((*field)->Type));
    }
    for (ast::TypeDef* t : container.Register->AllTypes()) {
      auto id = t->GetRegistrationID();
      std::string line = (id ? *id : std::string("<no id>")) + " name:" + t->Name + " type:" + t->Type.str();
      for (const ast::FieldDef* f : t->FieldList()) line += " " + f->Name + "=" + Describe(f->Type);
      for (const ast::TypeDef* m : t->Members()) line += " |" + Describe(m);
      out.registered.push_back(std::move(line));
    }
    return out;
  }
};

TEST_F(DeterminismTest, ExampleDocumentsConvertTheSameTwice) {
  const fs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  features->supportAll = true;
  int documents = 0;
  std::size_t converted = 0;
  std::size_t registered = 0;
  std::vector<std::string> failures;
  for (const char* dir : {"3.0/yaml", "3.1/yaml"}) {
    if (!fs::exists(root / dir)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      Load(text.str());
      ctx = document::WithEmbedded(ctx);
      if (!info.Doc) continue;
      ASSERT_FALSE(container.Extensions->HandleRewriteExtension(
          {extensions::WithDocumentExtensions(info.Doc->GetExtensions())}));
      Snapshot first = ConvertAll();
      Snapshot second = ConvertAll();
      EXPECT_EQ(first.results, second.results) << file;
      EXPECT_EQ(first.registered, second.registered) << file;
      for (const std::string& r : first.results) {
        if (r.find(" error ") != std::string::npos) failures.push_back(file.filename().string() + " " + r);
      }
      converted += first.results.size();
      registered += first.registered.size();
      ++documents;
    }
  }
  EXPECT_GT(documents, 20);
  EXPECT_GT(converted, 100u);
  EXPECT_GT(registered, 100u);
  // The one failure is a type that cannot end: each TreeNode requires a parent TreeNode.
  const std::vector<std::string> expected = {
      "circular-request-bodies.yaml TreeNode error validation error: [line 87:11] circular reference:  -> "
      "#/components/schemas/TreeNode -> #/components/schemas/TreeNode"};
  EXPECT_EQ(failures, expected);
}

// The JSON Schema Test Suite's draft 2020-12 schemas as conversion inputs: each converts or
// fails with an error; none throws, crashes or hangs.
TEST_F(DeterminismTest, SuiteSchemasConvertOrFail) {
  const fs::path root = support::testing::SharedSuite("json-schema-test-suite/tests/draft2020-12");
  if (root.empty()) GTEST_SKIP() << "JSON Schema Test Suite not found";
  features->supportAll = true;
  Load(convert_testing::Document("    Unused: {type: string}\n"));
  // Remote references stay unresolved: the test never touches the network.
  ctx = document::WithEmbedded(ctx);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int converted = 0;
  int failed = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const nlohmann::json groups = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(groups.is_discarded()) << file;
    for (const nlohmann::json& group : groups) {
      const std::string schema = group.at("schema").dump();
      const std::string what = file.filename().string() + ": " + group.value("description", "");
      try {
        // The AST builder always converts a schema in some context; here that of an operation.
        Params p = ComponentParams(Inline(schema));
        ast::Append(*p.ContextStack, ast::contexttypes::Operation, "suite");
        auto field = converter->HandleSchema(ctx, p);
        if (field) {
          ++converted;
          EXPECT_TRUE((*field)->Type) << what;
        } else {
          ++failed;
          EXPECT_FALSE(field.error().Message().empty()) << what;
          if (std::getenv("SHOW_SUITE_FAILURES")) std::cerr << what << ": " << field.error().Message() << "\n";
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
      }
    }
  }
  EXPECT_GT(converted, 300) << failed << " failed";
}

}  // namespace
}  // namespace generator::schemas
