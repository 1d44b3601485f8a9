// The Go target's models and operations over real documents, generated through the whole
// pipeline: a Go test program of testdata/go (copied into the generated module as a _test.go
// file of its root package) decodes and encodes sample JSON through the models, and calls the
// operations against an httptest server: requests built right, responses decoded, typed errors,
// a 503 retried, pages followed, a cancelled context ending a call. Skipped without go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "generator/pkg/generate/go_test_util.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;

class GoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = stdfs::path(::testing::TempDir()) /
           ("go_programs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_GO_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  // Generates the document (below the source tree) into out_/sdk, adds the check program
  // (below testdata/go) and runs go vet and go test over the module: their output, empty when
  // both passed.
  std::string GenerateAndTest(const std::string& doc, const std::string& program) {
    const std::string text = go_testing::ReadText(support::testing::SourcePath(doc));
    EXPECT_FALSE(text.empty()) << doc;
    const stdfs::path dir = out_ / "sdk";
    const std::string errors = go_testing::GenerateGo(text, dir, [this](std::string_view l) { log_ += l; });
    if (!errors.empty()) return "generation failed: " + errors + log_;
    const std::string check = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/go/" + program));
    EXPECT_FALSE(check.empty()) << program;
    go_testing::WriteText(dir / "check_test.go", check);
    if (std::string vet = go_testing::RunGo(dir, out_ / "scratch", {"vet", "./..."}); !vet.empty()) return "go vet: " + vet;
    return go_testing::RunGo(dir, out_ / "scratch", {"test", "-count=1", "./..."});
  }

  stdfs::path out_;
  std::string log_;
};

// Objects with required, optional and nullable fields, a discriminated union, a union by shape,
// closed and open enums, maps and additional properties, date-times, bytes and a declared
// error: values round-trip, null stays apart from absent, a closed enum refuses an unknown
// value, an open one keeps it.
TEST_F(GoPrograms, ModelsDecodeAndEncodeJSON) {
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(GenerateAndTest("generator/pkg/generate/testdata/typescript_models/zoo.yaml", "models_check_test.go.txt"), "");
}

// Structs refuse values lacking a required field (naming it), and a component that holds an
// error type holding components builds: the packages do not import each other.
TEST_F(GoPrograms, RequiredFieldsAndComponentsHoldingErrors) {
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(GenerateAndTest("generator/pkg/generate/testdata/go/checks.yaml", "checks_check_test.go.txt"), "");
}

// Servers by id with an option per URL variable, global parameters, reserved characters kept in
// a query value, a chosen Accept header and no retries for an operation without a retry policy,
// against an httptest server.
TEST_F(GoPrograms, ServersGlobalsAcceptAndNoDefaultRetries) {
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(GenerateAndTest("generator/pkg/generate/testdata/go/features.yaml", "features_check_test.go.txt"), "");
}

// Parameters in their styles, JSON, form and multipart bodies, a download stream, a text
// response, bearer and API-key credentials, typed and untyped errors, a retried 503, cursor,
// offset and URL pages, a timeout and a cancelled context.
TEST_F(GoPrograms, OperationsTalkToAServer) {
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(GenerateAndTest("generator/pkg/generate/testdata/go/operations.yaml", "operations_check_test.go.txt"), "");
}

// Every Go snippet of USAGE.md and README.md is a main package of the module that go vet accepts.
TEST_F(GoPrograms, UsageSnippetsCompileAgainstTheSDK) {
  if (const std::string missing = go_testing::MissingGo(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string text = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/go/operations.yaml"));
  const stdfs::path dir = out_ / "sdk";
  ASSERT_EQ(go_testing::GenerateGo(text, dir, [this](std::string_view l) { log_ += l; }), "") << log_;
  const std::string docs = go_testing::ReadText(dir / "USAGE.md") + go_testing::ReadText(dir / "README.md");
  int snippets = 0;
  for (std::size_t at = docs.find("```go\n"); at != std::string::npos; at = docs.find("```go\n", at)) {
    const std::size_t start = at + 6;
    const std::size_t end = docs.find("\n```", start);
    ASSERT_NE(end, std::string::npos);
    go_testing::WriteText(dir / "cmd" / ("example" + std::to_string(snippets++)) / "main.go", docs.substr(start, end - start + 1));
    at = end;
  }
  EXPECT_GT(snippets, 10);
  EXPECT_NE(docs.find("## Authentication"), std::string::npos) << docs;
  EXPECT_NE(docs.find("res.Next()"), std::string::npos) << docs;
  EXPECT_EQ(go_testing::RunGo(dir, out_ / "scratch", {"vet", "./..."}), "");
}

}  // namespace
}  // namespace generator::generate
