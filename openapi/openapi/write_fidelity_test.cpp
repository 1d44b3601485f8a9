// Edits on real documents change only their own lines: each case's output is compared with its
// source by `git diff --no-index --numstat` (lines added and removed) and by content (the
// output reads back with the edit, and the lines the diff does not name are the source's).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/overlay/overlay.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = std::filesystem;
namespace oa = openapi::openapi;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "added removed" as `git diff --no-index --numstat` counts them.
std::string NumStat(const std::string& before, const std::string& after) {
  const fs::path dir = fs::temp_directory_path() / ("vantorel-fidelity-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a", std::ios::binary) << before;
  std::ofstream(dir / "b", std::ios::binary) << after;
  const std::string command = "git diff --no-index --numstat -- '" + (dir / "a").string() + "' '" + (dir / "b").string() + "'";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  fs::remove_all(dir);
  std::istringstream fields(out);
  std::string added = "0", removed = "0";
  fields >> added >> removed;
  return added + " " + removed;
}

std::string Write(oa::OpenAPI& doc) {
  std::ostringstream out;
  support::Error err = openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(doc), out);
  EXPECT_FALSE(err) << err.Message();
  return out.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Case {
  const char* file;  // under oas-examples
  const char* what;
  std::function<void(oa::OpenAPI&)> edit;
  const char* numstat;  // lines added and removed
  // The source turned into the expected output (empty: compared by numstat and reading back).
  std::function<std::string(const std::string&)> want;
};

TEST(WriteFidelity, EditsOnRealDocumentsChangeOnlyTheirLines) {
  const fs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  const Case cases[] = {
      {"3.0/yaml/petstore-expanded.yaml", "set a description",
       [](oa::OpenAPI& d) { d.Info.Description = "A new description"; }, "1 1",
       [](const std::string& t) {
         return Replace(t, "  description: A sample API that uses a petstore as an example to demonstrate features in the OpenAPI 3.0 specification\n",
                        "  description: A new description\n");
       }},
      {"3.0/json/petstore-expanded.json", "set a description (JSON)",
       [](oa::OpenAPI& d) { d.Info.Description = "A new description"; }, "1 1",
       [](const std::string& t) {
         return Replace(t, "\"A sample API that uses a petstore as an example to demonstrate features in the OpenAPI 3.0 specification\"",
                        "\"A new description\"");
       }},
      {"3.0/yaml/petstore.yaml", "rename a tag",
       [](oa::OpenAPI& d) {
         for (auto& t : d.Tags)
           if (t && t->Name == "store") t->Name = "shop";
       },
       "1 1", [](const std::string& t) { return Replace(t, "  - name: store\n", "  - name: shop\n"); }},
      {"3.0/yaml/petstore-expanded.yaml", "remove a parameter",
       [](oa::OpenAPI& d) {
         auto get = d.Paths->Get("/pets").first->Object->Get();
         get->Parameters.erase(get->Parameters.begin());
       },
       "0 9", nullptr},
      {"3.0/yaml/petstore-expanded.yaml", "add an operation",
       [](oa::OpenAPI& d) {
         auto op = std::make_shared<oa::Operation>();
         op->Summary = "Replaces every pet";
         op->OperationID = "replacePets";
         d.Paths->Get("/pets").first->Object->Set(oa::HTTPMethod("put"), op);
       },
       "3 0", nullptr},
      {"3.0/json/petstore-expanded.json", "remove a parameter (JSON)",
       [](oa::OpenAPI& d) {
         auto get = d.Paths->Get("/pets").first->Object->Get();
         get->Parameters.erase(get->Parameters.begin());
       },
       "0 13", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string text = ReadFile(root / c.file);
    auto loaded = oa::UnmarshalBytes(support::Context(), text);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
    oa::OpenAPI& doc = *loaded->first;
    ASSERT_EQ(Write(doc), text);
    c.edit(doc);
    const std::string out = Write(doc);
    if (*c.numstat) {
      EXPECT_EQ(NumStat(text, out), c.numstat) << out;
    }
    if (c.want) {
      EXPECT_EQ(out, c.want(text));
    }
    // It reads back, and a second write changes nothing more.
    auto again = oa::UnmarshalBytes(support::Context(), out);
    ASSERT_TRUE(again.has_value()) << again.error().Message() << "\n" << out;
    EXPECT_EQ(Write(*again->first), out);
  }
}

// Keys beside a `$ref`, which the reference model does not hold, stay in the text as long as
// the reference is not edited: unedited, the document comes back byte for byte; an edit
// elsewhere changes only its own line.
TEST(WriteFidelity, KeysBesideAReferenceStayWhileItIsUnedited) {
  const std::string text =
      "openapi: 3.0.3\n"
      "info:\n"
      "  title: References with siblings\n"
      "  version: \"1\"\n"
      "paths:\n"
      "  /a:\n"
      "    get:\n"
      "      parameters:\n"
      "        - $ref: '#/components/parameters/Limit'\n"
      "          type: integer\n"
      "      responses:\n"
      "        \"200\":\n"
      "          $ref: '#/components/responses/OK'\n"
      "          headers:\n"
      "            X-Rate: {schema: {type: integer}}\n"
      "components:\n"
      "  parameters:\n"
      "    Limit: {name: limit, in: query, schema: {type: integer}}\n"
      "  responses:\n"
      "    OK: {description: OK}\n";
  auto loaded = oa::UnmarshalBytes(support::Context(), text);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  oa::OpenAPI& doc = *loaded->first;
  EXPECT_EQ(Write(doc), text);
  doc.Info.Title = "Edited";
  EXPECT_EQ(Write(doc), Replace(text, "  title: References with siblings\n", "  title: Edited\n"));
}

// Each bundled overlay example applied to its document: only the lines of the nodes it
// touches change.
TEST(WriteFidelity, OverlayExamplesChangeOnlyTheirTargets) {
  if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  const fs::path examples = support::testing::SourcePath("examples");
  const std::string text = ReadFile(examples / "bookstore.yaml");
  auto overlay = openapi::overlay::Parse((examples / "bookstore.overlay.yaml").string());
  ASSERT_TRUE(overlay.has_value()) << overlay.error().Message();
  auto tree = support::yaml::Parse(text);
  ASSERT_TRUE(tree.has_value());
  ASSERT_FALSE(overlay->ApplyTo(*tree));
  auto out = support::yaml::Emit(**tree);
  ASSERT_TRUE(out.has_value());
  // The server's two lines, a description on /books get, four lines on /orders post, the
  // staff path's eight lines and the price's one.
  EXPECT_EQ(NumStat(text, *out), "8 11") << *out;
  EXPECT_NE(out->find("  - url: https://partners.bookstore.example/v1\n    description: Partner gateway\ntags:\n"), std::string::npos);
  EXPECT_NE(out->find("        price: {type: number, format: double, description: \"Price in euros, tax included\"}\n"),
            std::string::npos);
  EXPECT_EQ(out->find("/internal/reindex"), std::string::npos);
  auto again = support::yaml::Parse(*out);
  EXPECT_TRUE(again.has_value());
}

}  // namespace
