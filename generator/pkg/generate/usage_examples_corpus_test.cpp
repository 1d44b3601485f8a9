// Usage-example selection over the ASTs of the shared OpenAPI 3.x examples: the default
// example is the first preferred operation in SDK order, else the first one that is not
// deprecated; selections are the same on every build; and the readme service hands the
// generator the contexts of the requested operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "generator/pkg/generate/example_ast_test_util.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/readme/usage_examples.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/seams.h"
#include "openapi/openapi/openapi.h"
#include "support/testing/testdata.h"

namespace generator::generate::usage_corpus_tests {
namespace {

namespace stdfs = std::filesystem;

std::vector<stdfs::path> Documents(const stdfs::path& root) { return testing::OpenAPI3YAMLExamples(root); }
testing::BuildOutcome Build(const stdfs::path& p) { return testing::BuildExampleValidationOnly(p); }

// The expected default example, computed by a plain pre-order walk.
std::string ExpectedDefault(ast::SDK& sdk) {
  std::string preferred, plain;
  sdk.WalkOperations([&](ast::Operation& op) {
    const auto* cfg = op.Extensions ? op.Extensions->UsageExample.get() : nullptr;
    if (cfg && preferred.empty() &&
        (cfg->Tags.empty() || std::find(cfg->Tags.begin(), cfg->Tags.end(), "usage") != cfg->Tags.end())) {
      preferred = op.ID;
    }
    if (plain.empty() && !(op.Comments && op.Comments->Deprecated)) plain = op.ID;
    return true;
  });
  return preferred.empty() ? plain : preferred;
}

std::vector<std::string> IDs(const std::vector<ast::UsageContext>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.Operation->ID);
  return out;
}

TEST(UsageExamplesCorpus, DefaultExampleAndDeterminism) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  int checked = 0;
  for (const stdfs::path& p : Documents(root)) {
    SCOPED_TRACE(p.string());
    auto first = Build(p);
    if (first.Err || !first.Tree || !first.Tree->MainSDK) continue;  // documents the generator rejects
    auto second = Build(p);
    ASSERT_FALSE(second.Err) << second.Err.Message();
    ast::SDK& a = *first.Tree->MainSDK;
    ast::SDK& b = *second.Tree->MainSDK;

    auto main = readme::GrabDefaultUsageExample(a);
    const std::string want = ExpectedDefault(a);
    EXPECT_EQ(main ? main->Operation->ID : std::string(), want);

    for (const std::vector<ast::UsageExampleScope>& scopes :
         std::vector<std::vector<ast::UsageExampleScope>>{{},
                                                          {{.OpFilter = "get-request"}},
                                                          {{.OpFilter = "!errors"}},
                                                          {{.OpFilter = "security", .IsGlobal = true}},
                                                          {{.OpFilter = "file-upload"}}}) {
      for (std::int64_t limit : {-1, 0, 3}) {
        auto x = readme::SelectExampleOperations(a, scopes, limit, false, false);
        auto y = readme::SelectExampleOperations(b, scopes, limit, false, false);
        EXPECT_EQ(IDs(x), IDs(y)) << limit;
        if (limit > 0) {
          EXPECT_LE(x.size(), static_cast<std::size_t>(limit));
        }
      }
    }
    auto all = readme::OperationsForUsageSnippets(a, {.All = true});
    auto allAgain = readme::OperationsForUsageSnippets(b, {.All = true});
    ASSERT_EQ(all.has_value(), allAgain.has_value());
    if (all) {
      EXPECT_EQ(IDs(*all), IDs(*allAgain));
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(UsageExamplesCorpus, FileUploadsAndTheReadmeService) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  auto built = Build(root / "3.0/yaml/file-uploads.yaml");
  ASSERT_FALSE(built.Err) << built.Err.Message();
  ast::SDK& sdk = *built.Tree->MainSDK;
  auto uploads = readme::SelectExampleOperations(sdk, {{.OpFilter = "file-upload"}}, -1, false, false);
  EXPECT_FALSE(uploads.empty());
  for (const auto& c : uploads) EXPECT_TRUE(readme::FileUploadOpPredicate(*c.SDK, *c.Operation)) << c.Operation->ID;

  auto service = NewUsageSnippets();
  AST wrapper{.Model = support::reflect::AnyValue(built.Tree)};
  auto all = service->OperationsForUsageSnippets(support::Context(), wrapper, {.All = true});
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  const auto* list = all->As<std::vector<ast::UsageContext>>();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->empty());
  auto none = service->OperationsForUsageSnippets(support::Context(), wrapper, {.OperationIDs = {"no-such-op"}});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "failed to generate output -- no operations found");
}

}  // namespace
}  // namespace generator::generate::usage_corpus_tests
