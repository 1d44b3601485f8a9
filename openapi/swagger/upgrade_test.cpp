#include "openapi/swagger/upgrade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "openapi/swagger/upgrade_conformance.h"
#include "openapi/swagger/upgrade_internal.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace upgrade_test {

namespace sw = openapi::swagger;
namespace conf = openapi::swagger::conformance;

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path Testdata() { return support::testing::SourceDir() / "openapi/swagger/testdata"; }

const support::jsonschema::Schema& OAS30Schema() {
  static const auto schema = conf::CompileOAS30Schema(Read(Testdata() / "oas30-schema/schema.json"));
  if (!schema) ADD_FAILURE() << schema.error().Message();
  return **schema;
}

struct Checked {
  conf::UpgradeCheck check;
  bool clean = false;
};

Checked CheckText(const std::string& text) {
  std::istringstream in(text);
  auto loaded = sw::Unmarshal(support::Context(), in);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().Message());
  if (!loaded) return {};
  std::string first;
  const bool clean = !conf::detail::HasErrorFinding(loaded->second, first);
  auto tree = support::yaml::Parse(text);
  EXPECT_TRUE(tree);
  return {conf::CheckUpgrade(support::Context(), *loaded->first, tree ? *tree : nullptr, clean, OAS30Schema()), clean};
}

// Every Swagger document kept as test data upgrades to a valid OpenAPI 3.0 document that keeps
// its paths, operations and extensions.
TEST(UpgradeConformance, TestdataDocuments) {
  std::vector<std::filesystem::path> files;
  if (const auto root = support::testing::SharedSuite("oas-examples/2.0"); !root.empty())
    for (const char* dir : {"yaml", "json"})
      for (const auto& e : std::filesystem::directory_iterator(root / dir)) files.push_back(e.path());
  for (const auto& e : std::filesystem::directory_iterator(Testdata() / "upgrade"))
    if (e.path().extension() == ".yaml") files.push_back(e.path());
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const Checked c = CheckText(Read(f));
    EXPECT_TRUE(c.clean);
    EXPECT_TRUE(c.check.converted) << c.check.why;
    EXPECT_TRUE(c.check.valid) << c.check.why;
    EXPECT_TRUE(c.check.schemaValid) << c.check.why;
  }
}

}  // namespace upgrade_test
namespace upgrade_test {
TEST(UpgradeDebug, File) {
  const char* p = std::getenv("UPGRADE_FILE");
  if (!p) GTEST_SKIP();
  const Checked c = CheckText(Read(p));
  std::cout << c.check.yaml;
  std::cerr << c.check.why;
}
}  // namespace upgrade_test
