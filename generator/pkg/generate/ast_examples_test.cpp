// Every document of the shared OpenAPI examples builds an AST in validation-only mode, the
// Swagger 2.0 ones after their upgrade to OpenAPI 3.0; and the AST dumps of four of them are
// golden files, the same on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "generator/pkg/generate/example_documents_test_util.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/config.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate::ast_examples_tests {
namespace {

namespace stdfs = std::filesystem;

using testing::AsOpenAPI;
using testing::Documents;
using testing::HasErrorFindings;
using testing::ReadText;

// The AST of the document, built as a validation-only run builds it.
testing::BuildOutcome BuildText(const std::string& text, const std::string& path, bool securityFeb2025 = false) {
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
  if (!loaded || !loaded->first) {
    testing::BuildOutcome failed;
    failed.Err = support::New("does not load");
    return failed;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = path, .IsRemote = false,
                              .Validator = nullptr};
  config::Configuration file;
  file.Generation.Fixes = config::Fixes{};
  file.Generation.Fixes->SecurityFeb2025 = securityFeb2025;
  return testing::BuildValidationOnly(document::WithEmbedded(support::Context()), info, "typescript", file);
}

std::string Dump(const ast::AST& tree) {
  auto node = tree.MarshalYAML();
  if (!node) return "dump failed: " + node.error().Message();
  auto text = support::yaml::Emit(**node);
  return text ? *text : "emit failed: " + text.error().Message();
}

// Every built document builds again to the same dump.
TEST(ASTExamples, EveryDocumentBuildsUnlessItHasErrorFindings) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  int built = 0;
  for (const stdfs::path& p : Documents(root)) {
    SCOPED_TRACE(p.string());
    std::string problem;
    const std::string text = AsOpenAPI(p, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    const bool errors = HasErrorFindings(loaded->second);
    auto outcome = BuildText(text, p.string());
    EXPECT_FALSE(outcome.Faulted) << outcome.Err.Message();
    if (!errors) {
      // Clean documents the generator rejects with a located finding of its own: one without
      // any operation or webhook and two whose every operation takes cookie parameters, which
      // no target supports (no SDK to make), and one whose request body needs itself (a
      // required property of its own type, which no value can end), and one whose operations
      // name a mutualTLS scheme, for which no target has credentials.
      const std::map<std::string, std::string> rejected{{"title", "no valid methods or webhooks found"},
                                                        {"security", "invalid security scheme type 'mutualTLS'"},
                                                        {"parameters-cookies", "no valid methods or webhooks found"},
                                                        {"parameters-extreme", "no valid methods or webhooks found"},
                                                        {"circular-request-bodies", "circular reference"}};
      std::string key = p.stem().string();
      if (key == "security" && p.string().find("/3.1/") == std::string::npos) key.clear();  // 3.0 has no mutualTLS
      if (auto it = rejected.find(key); it != rejected.end()) {
        const auto* finding = support::As<errors::ValidationError>(outcome.Err);
        ASSERT_TRUE(finding) << (outcome.Err ? outcome.Err.Message() : std::string("built"));
        EXPECT_TRUE(finding->Message.starts_with(it->second)) << finding->Message;
        EXPECT_TRUE(finding->Node || it->second.starts_with("no valid"));
        continue;
      }
      EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
      if (!outcome.Err) {
        ++built;
        auto again = BuildText(text, p.string());
        ASSERT_FALSE(again.Err) << again.Err.Message();
        EXPECT_EQ(Dump(*outcome.Tree), Dump(*again.Tree));
      }
    }
  }
  EXPECT_GT(built, 0);
}

TEST(ASTExamples, ValidationOnlyRunsOfTheGeneratorBuildTheAST) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  types::SetTemplateTree(types::DiskTemplateTree(support::testing::SourcePath("generator/pkg/generate/testdata").string()));
  auto previous = subsystem::DefaultCatalogue();
  subsystem::SetDefaultCatalogue(std::make_shared<testing::AllFeaturesCatalogue>(previous));
  for (const char* rel : {"3.0/yaml/petstore.yaml", "3.1/yaml/webhooks.yaml"}) {
    Services services = fixture::NewServices(std::make_shared<fixture::FixtureTemplateEngine>());
    services.AST = NewASTBuilder();
    auto made = New({WithServices(services),
                     WithLogger(logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, {}))});
    ASSERT_TRUE(made);
    auto res = (*made)->ValidateWithOpts(support::Context(), ValidateOpts{.Schema = ReadText(root / rel),
                                                                           .SchemaPath = rel,
                                                                           .IsRemote = false,
                                                                           .WorkingDir = "",
                                                                           .Target = "toy"});
    ASSERT_TRUE(res) << res.error().Message();
    EXPECT_FALSE((*res)->HasFatalErrors()) << rel;
    ASSERT_TRUE((*made)->ast) << rel;
    EXPECT_TRUE((*made)->ast->Model.As<std::shared_ptr<ast::AST>>()) << rel;
  }
  subsystem::SetDefaultCatalogue(previous);
  types::SetTemplateTree(nullptr);
}


TEST(ASTExamples, GoldenDumpsAreStable) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  struct Golden {
    const char* document;
    const char* golden;
    bool securityFeb2025 = false;
  };
  // The security documents on both sides of the fix `securityFeb2025`.
  for (const Golden& c : {Golden{"3.0/yaml/petstore.yaml", "petstore.yaml"}, Golden{"3.0/yaml/callbacks.yaml", "callbacks.yaml"},
                          Golden{"3.0/yaml/uspto.yaml", "uspto.yaml"}, Golden{"3.1/yaml/webhooks.yaml", "webhooks.yaml"},
                          Golden{"3.0/yaml/security-multiple.yaml", "security-multiple.yaml"},
                          Golden{"3.1/yaml/petstore.yaml", "petstore-3.1-feb2025.yaml", true}}) {
    SCOPED_TRACE(c.golden);
    const std::string text = ReadText(root / c.document);
    auto first = BuildText(text, c.document, c.securityFeb2025);
    ASSERT_FALSE(first.Err) << first.Err.Message();
    auto second = BuildText(text, c.document, c.securityFeb2025);
    ASSERT_FALSE(second.Err) << second.Err.Message();
    const std::string dump = Dump(*first.Tree);
    EXPECT_EQ(dump, Dump(*second.Tree));
    const auto path = support::testing::SourcePath(std::string("generator/pkg/generate/testdata/ast/") + c.golden);
    if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
      stdfs::create_directories(path.parent_path());
      std::ofstream(path) << dump;
      continue;
    }
    ASSERT_TRUE(stdfs::exists(path)) << path << " (run with VANTOREL_UPDATE_GOLDEN=1 to write it)";
    EXPECT_EQ(dump, ReadText(path));
  }
}

// The security model (fix `securityFeb2025`) and the builder's own steps agree on a document
// of alternatives and combinations.
TEST(ASTExamples, BothSecuritySidesAgreeOnSecurityMultiple) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = ReadText(root / "3.0/yaml/security-multiple.yaml");
  auto builder = BuildText(text, "security-multiple.yaml", false);
  auto model = BuildText(text, "security-multiple.yaml", true);
  ASSERT_FALSE(builder.Err) << builder.Err.Message();
  ASSERT_FALSE(model.Err) << model.Err.Message();
  EXPECT_EQ(Dump(*builder.Tree), Dump(*model.Tree));
}

// The 3.1 security example without its mutualTLS operation (no target has credentials for
// it) builds on both sides.
TEST(ASTExamples, SecurityExampleBuildsOnBothSides) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  std::string text = ReadText(root / "3.1/yaml/security.yaml");
  const auto from = text.find("  '/anything/mutualTLS':");
  const auto to = text.find("  '/anything/oauth2':");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  text.erase(from, to - from);
  auto builder = BuildText(text, "security.yaml", false);
  auto model = BuildText(text, "security.yaml", true);
  ASSERT_FALSE(builder.Err) << builder.Err.Message();
  ASSERT_FALSE(model.Err) << model.Err.Message();
  EXPECT_EQ(Dump(*builder.Tree), Dump(*model.Tree));
}

}  // namespace
}  // namespace generator::generate::ast_examples_tests
