/*
 * Checks the names given to localized copies and runs `Pipeline::Localize` from a temporary folder
 * on disk into an in-memory target. The name table calls `localFilenameFromRef` directly. The
 * fixture tests cover a chain of references, a document without any, and failures at the read,
 * parse and localize steps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "support/hash/sha256.h"

namespace bu = core::bundler;
namespace fx = core::fsextras;

namespace {

// Sixteen digits, the same cut that `localFilenameFromRef` makes.
std::string H(std::string_view content) { return support::hash::Sha256Hex(content)->substr(0, 16); }

TEST(LocalFilename, Table) {
  struct Case {
    std::string ref;
    std::string want;  // with "H" for the hash digits
  };
  const Case cases[] = {
      {"pets.yaml", "pets-H.flat.yaml"},
      {"Pet Store.beta.yml", "Pet-Store-beta-H.flat.yaml"},
      {"common", "common-H.flat.yaml"},
      {".hidden.json", "hidden-H.flat.json"},
      {"pets-0123456789abcdef.flat.yaml", "pets-H.flat.yaml"},
      {"a/b/My Schema.YAML", "My-Schema-H.flat.YAML"},
      {"x.flat.yaml", "x-flat-H.flat.yaml"},
      {"/abs/dir/notes.txt", "notes-H.flat.txt"},
      {"dir/trailing/", "trailing-H.flat.yaml"},
      {"ends-.json", "ends-H.flat.json"},
  };
  const std::string content = "type: object\n";
  for (const Case& c : cases) {
    std::string want = c.want;
    // Replaces the first capital H, so a wanted name must not contain one before the placeholder.
    want.replace(want.find('H'), 1, H(content));
    EXPECT_EQ(bu::localFilenameFromRef(c.ref, content), want) << c.ref;
  }
  // The content is part of the name and the folder is not, so "x/pets.yaml" and "y/pets.yaml" with
  // equal content share one copy.
  EXPECT_NE(bu::localFilenameFromRef("pets.yaml", "a"), bu::localFilenameFromRef("pets.yaml", "b"));
  EXPECT_EQ(bu::localFilenameFromRef("x/pets.yaml", "a"), bu::localFilenameFromRef("y/pets.yaml", "a"));
}

// Source documents have to be on the real disk, because the stage reads them from there; only its
// output goes to memory.
class LocalizeTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantorel-localize-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

// The closing line break matters: tests append further top-level keys directly after it.
constexpr const char* kHead = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";

// The references form a chain from api.yaml to schemas/pets.yaml to common.yml. The last one is
// written relative to "schemas", so it resolves only from the folder of the file that holds it.
TEST_F(LocalizeTest, DocumentWithReferencesIsFlattened) {
  const std::string pets = "Pet:\n  type: object\n  properties:\n    tag: {$ref: 'common.yml#/Tag'}\n";
  const std::string common = "Tag:\n  type: string\n";
  Write("schemas/pets.yaml", pets);
  Write("schemas/common.yml", common);
  std::string root = Write("api.yaml", std::string(kHead) +
                                           "paths: {}\ncomponents:\n  schemas:\n    Pet: {$ref: 'schemas/pets.yaml#/Pet'}\n");
  auto mem = fx::NewMemFS();
  bu::Pipeline p(core::log::DiscardLogger());
  // An empty output folder selects the default one, checked below.
  auto got = p.Localize(support::Background(), *mem, root, "");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, "/openapi/bundle/openapi.yaml");

  auto entries = mem->ReadDir("/openapi/bundle");
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.Name);
  // Computed from the text on disk, although the copy ends up with a rewritten reference: the
  // digest is that of the content before rewriting.
  const std::string petsName = "pets-" + H(pets) + ".flat.yaml";
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], petsName);
  // The listing is in byte order, so "common-" comes before "openapi.yaml" and "pets-" is last.
  EXPECT_TRUE(names[0].starts_with("common-") && names[0].ends_with(".flat.yaml")) << names[0];
  EXPECT_EQ(names[1], "openapi.yaml");
  EXPECT_EQ(mem->Stat(*got)->Mode, 0444u);
  EXPECT_EQ(mem->Stat("/openapi/bundle/" + petsName)->Mode, 0644u);

  std::string doc = *mem->ReadFile(*got);
  // The fragment survives behind the new file name.
  EXPECT_NE(doc.find(petsName + "#/Pet"), std::string::npos) << doc;
  std::string copied = *mem->ReadFile("/openapi/bundle/" + petsName);
  EXPECT_NE(copied.find(names[0] + "#/Tag"), std::string::npos) << copied;

  // A second run replaces the copies but not the read-only root document.
  auto again = p.Localize(support::Background(), *mem, root, "/openapi/bundle");
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(support::Is(again.error(), fx::ErrPermission)) << again.error().Message();
  // The refused path is the root document, so the run got past writing the copies.
  EXPECT_EQ(again.error().Message(), "writebytes /openapi/bundle/openapi.yaml: permission denied");
}

TEST_F(LocalizeTest, DocumentWithoutReferencesAndFailures) {
  std::string root = Write("only.json", R"({"openapi":"3.1.0","info":{"title":"t","version":"1"},"paths":{}})");
  auto mem = fx::NewMemFS();
  bu::Pipeline p(core::log::DiscardLogger());
  // The output path names a file. Its folder is used and the name "doc.yaml" is dropped in favour
  // of "openapi.yaml".
  auto got = p.Localize(support::Background(), *mem, root, "/out/doc.yaml");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, "/out/openapi.yaml");
  // With no references there is nothing to copy, so the root is the only entry.
  EXPECT_EQ(mem->ReadDir("/out")->size(), 1u);
  // A JSON input is written back as JSON, even though the output name ends in ".yaml".
  EXPECT_TRUE(mem->ReadFile(*got)->starts_with("{")) << *mem->ReadFile(*got);

  // The URL is not fetched but read as a local path, so the very first step fails.
  auto url = p.Localize(support::Background(), *mem, "https://example.invalid/api.yaml", "/u");
  ASSERT_FALSE(url.has_value());
  EXPECT_TRUE(url.error().Message().starts_with("cannot read root document: ")) << url.error().Message();

  // The unclosed bracket is a YAML syntax error, so the file can be read but not parsed.
  std::string bad = Write("bad.yaml", "openapi: [unclosed\n");
  auto parsed = p.Localize(support::Background(), *mem, bad, "/b");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_TRUE(parsed.error().Message().starts_with("cannot parse root document: ")) << parsed.error().Message();

  // The root parses, since the missing file is only looked for when references are localized.
  std::string dangling = Write("dangling.yaml", std::string(kHead) + "paths: {}\ncomponents: {schemas: {A: {$ref: 'missing.yaml'}}}\n");
  auto missing = p.Localize(support::Background(), *mem, dangling, "/c");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Message().starts_with("cannot localize document: ")) << missing.error().Message();
  // The root is written after localizing succeeds, so this failure leaves none behind.
  EXPECT_FALSE(mem->Stat("/c/openapi.yaml").has_value());
}

}  // namespace
