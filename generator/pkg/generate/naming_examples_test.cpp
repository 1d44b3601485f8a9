// Every document of the shared OpenAPI examples (the Swagger 2.0 ones after their upgrade) is
// built, post-processed, named and bucketed for the targets typescript, python and go, with the
// fix flags of an existing SDK (pairwise conflict rules) and of a new one (labels): no type
// without a name, no two types with one normalized name in one output location, every model
// name a valid file name, and two runs write byte-identical naming logs and the same names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/naming_testing.h"
#include "generator/pkg/generate/example_documents_test_util.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/config.h"
#include "support/testing/testdata.h"

namespace generator::generate::naming_examples_tests {
namespace {

namespace stdfs = std::filesystem;

using testing::AsOpenAPI;
using testing::Documents;
using testing::HasErrorFindings;
using testing::ReadText;

using testing::FileWithFixes;

testing::NamingOutcome NameDocument(const std::string& text, const std::string& path, const std::string& target, bool current,
                           const std::string& outDir) {
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
  if (!loaded || !loaded->first) {
    testing::NamingOutcome failed;
    failed.Build.Err = support::New("does not load");
    return failed;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = path, .IsRemote = false,
                              .Validator = nullptr};
  return testing::BuildAndName(document::WithEmbedded(support::Context()), info, target, outDir, FileWithFixes(current));
}

TEST(NamingExamples, EveryDocumentNamesDeterministicallyForThreeTargets) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  // Clean documents the generator rejects with a located finding of its own, as the AST
  // builder's check lists them: no operation or webhook at all, every operation taking cookie
  // parameters, a request body that needs itself, a mutualTLS scheme (3.1's security example).
  const std::map<std::string, std::string> rejected{{"title", "no valid methods or webhooks found"},
                                                    {"parameters-cookies", "no valid methods or webhooks found"},
                                                    {"parameters-extreme", "no valid methods or webhooks found"},
                                                    {"circular-request-bodies", "circular reference"},
                                                    {"security", "invalid security scheme type 'mutualTLS'"}};
  // One folder per process: two test runs at once must not write each other's naming logs.
  const std::string scratch =
      (stdfs::path(::testing::TempDir()) / ("naming-examples-" + std::to_string(::getpid()))).string();
  std::size_t named = 0, types = 0, models = 0;
  for (const stdfs::path& p : Documents(root)) {
    std::string problem;
    const std::string text = AsOpenAPI(p, problem);
    ASSERT_TRUE(problem.empty()) << p << ": " << problem;
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
    ASSERT_TRUE(loaded) << p << ": " << loaded.error().Message();
    if (HasErrorFindings(loaded->second)) continue;
    for (const char* target : {"typescript", "python", "go"}) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(p.string() + " " + target + (current ? " (new SDK fixes)" : " (no fixes)"));
        auto first = NameDocument(text, p.string(), target, current, scratch + "/a");
        EXPECT_FALSE(first.Build.Faulted) << first.Build.Err.Message();
        std::string key = p.stem().string();
        if (key == "security" && p.string().find("/3.1/") == std::string::npos) key.clear();  // 3.0 has no mutualTLS
        if (auto it = rejected.find(key); it != rejected.end()) {
          const auto* finding = support::As<errors::ValidationError>(first.Build.Err);
          ASSERT_TRUE(finding) << (first.Build.Err ? first.Build.Err.Message() : std::string("built"));
          EXPECT_TRUE(finding->Message.starts_with(it->second)) << finding->Message;
          continue;
        }
        ASSERT_FALSE(first.Build.Err) << first.Build.Err.Message();
        for (const std::string& line : first.Problems) ADD_FAILURE() << line;
        EXPECT_FALSE(first.NamingLog.empty());
        auto second = NameDocument(text, p.string(), target, current, scratch + "/b");
        ASSERT_FALSE(second.Build.Err) << second.Build.Err.Message();
        EXPECT_TRUE(first.NamingLog == second.NamingLog) << "the naming logs of two runs differ";
        EXPECT_EQ(first.Summary, second.Summary);
        ++named;
        types += first.Types;
        models += first.Models;
      }
    }
  }
  std::printf("naming examples: %zu runs named, %zu types, %zu models\n", named, types, models);
  EXPECT_GT(named, 0u);
  EXPECT_GT(types, 0u);
  EXPECT_GT(models, 0u);
  std::error_code ec;
  stdfs::remove_all(scratch, ec);
}

// The checks themselves find what they look for: an unnamed type, two names that normalize
// alike in one location (not in two), a model without a valid file name and two models with
// one file name.
TEST(NamingExamples, ChecksFindWhatTheyLookFor) {
  auto named = [](std::string name, std::string location) {
    ast::TypeDef t;
    t.Name = std::move(name);
    t.OutputLocation = std::move(location);
    return t;
  };
  ast::TypeDef pet = named("Pet", "models"), petLower = named("pet", "models"), elsewhere = named("PET", "other"),
               none = named("", "models"), order = named("Order", "models");
  ast::AST tree;
  tree.BucketedTypes = std::make_shared<ast::BucketedTypesMap>();
  auto models = std::make_shared<ast::TypeDefsMap>();
  models->Set("Order", ast::TypeDefs{&order});
  models->Set("get_/pets", ast::TypeDefs{&pet});
  models->Set("get pets", ast::TypeDefs{&pet});  // the same file name as the one before
  models->Set("__", ast::TypeDefs{&pet});  // nothing left of it
  tree.BucketedTypes->Set("models", models);
  testing::NamingOutcome out;
  testing::CheckNames({{"id:b", &petLower}, {"id:a", &pet}, {"id:c", &elsewhere}, {"id:d", &none}, {"id:e", &order}},
                      tree, out);
  EXPECT_EQ(out.Types, 5u);
  EXPECT_EQ(out.Models, 4u);
  EXPECT_EQ(out.EmptyNames, 1u);
  EXPECT_EQ(out.DuplicateNames, 1u);
  EXPECT_EQ(out.BadFileNames, 2u);
  const std::vector<std::string> want{
      "type without a name: id:d", "one name for several types in \"models\": pet: [id:a] [id:b]",
      "models \"get_/pets\" and \"get pets\" in \"models\" have one file name: \"getpets\"",
      "model \"__\" in \"models\" has no valid file name: \"\""};
  EXPECT_EQ(out.Problems, want);
}

// The file-name and location predicates.
TEST(NamingExamples, FileNameAndLocationChecks) {
  struct Case {
    const char* name;
    bool file, location;
  };
  const Case cases[] = {
      {"Pet", true, true},          {"pet_store.v2", true, true}, {"", false, true},
      {".", false, false},          {"..", false, false},         {"a/b", false, true},
      {"a\\b", false, false},       {"what?", false, false},      {"trailing.", false, false},
      {"tab\there", false, false},  {"models/../x", false, false}, {"/abs", false, false},
      {"models//x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::IsPortableFileName(c.name), c.file);
    EXPECT_EQ(testing::IsRelativeLocation(c.name), c.location);
  }
  EXPECT_FALSE(testing::IsPortableFileName(std::string(256, 'a')));
  EXPECT_TRUE(testing::IsPortableFileName(std::string(255, 'a')));
}

}  // namespace
}  // namespace generator::generate::naming_examples_tests
