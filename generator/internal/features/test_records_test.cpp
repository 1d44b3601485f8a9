/*
 * Runs the id collection against a scratch tree laid out like a template checkout, with real files
 * instead of mocks. The fixture builds the features for the "go" target, so files under
 * "templates/templates/go/tests" are the ones scanned. Expectations sort the file ids first,
 * because the workers append them in no fixed order.
 */
#include "generator/internal/features/test_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/pkg/templates/catalogue.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"

namespace generator::features {
namespace {

namespace fs = support::fs;

class TestRecords_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = ::testing::TempDir() + "test_records_" + std::to_string(::getpid());
    (void)fs::OS().RemoveAll(root_);
    auto f = New(support::Context(), templates::TargetFromTemplateName("go"), nullptr);
    ASSERT_TRUE(f) << f.error().Message();
    features_ = *f;
  }
  void TearDown() override { (void)fs::OS().RemoveAll(root_); }
  void Write(const std::string& rel, const std::string& text) {
    std::string p = root_ + "/" + rel;
    // The file calls return an error that is true on failure, hence the negated assertions; parent
    // folders have to exist before the write.
    ASSERT_FALSE(fs::OS().MkdirAll(p.substr(0, p.rfind('/'))));
    ASSERT_FALSE(fs::OS().WriteFile(p, text));
  }
  // Constructed before SetUp runs, and destroyed after `features_` because it is declared ahead of
  // it.
  templates::fixture::Scope scope_;
  std::string root_;
  std::shared_ptr<Features> features_;
};

TEST_F(TestRecords_, NoTestFolderReadsNoWorkflows) {
  // Parsing this text would fail the call, so a successful empty result shows the document was not
  // read.
  Write("tests/tests/a/tests.arazzo.yaml", "not: [valid");
  auto ids = GetTestRecords(support::Context(), *features_, root_);
  ASSERT_TRUE(ids) << ids.error().Message();
  EXPECT_TRUE(ids->empty());
}

TEST_F(TestRecords_, IdsFromFilesAndWorkflows) {
  Write("templates/templates/go/tests/auth_test.go.stmpl", "// auth-basic-auth-empty\r\nnothing\n// auth-no-auth twice auth-no-auth\n");
  Write("templates/templates/go/tests/sub/b.txt", "method-get\n");
  // 70000 bytes exceed the 65536 limit on the first line, so the scan fails before it reaches
  // "method-put".
  Write("templates/templates/go/tests/big.txt", std::string(70000, 'x') + "\nmethod-put\n");
  // Of the three workflows one has a usable id; the empty string and the list are skipped without
  // an error.
  Write("tests/tests/one/tests.arazzo.yaml",
        "arazzo: 1.0.0\ninfo: {title: t, version: 1.0.0}\nsourceDescriptions: [{name: api, url: ./openapi.yaml}]\n"
        "workflows:\n"
        "  - workflowId: a\n    x-vantorel-test-internal-id: retries-succeeds\n    steps: [{stepId: s, operationId: op}]\n"
        "  - workflowId: b\n    x-vantorel-test-internal-id: ''\n    steps: [{stepId: s, operationId: op}]\n"
        "  - workflowId: c\n    x-vantorel-test-internal-id: [1]\n    steps: [{stepId: s, operationId: op}]\n");
  auto ids = GetTestRecords(support::Context(), *features_, root_);
  ASSERT_TRUE(ids) << ids.error().Message();
  // The single workflow id comes last, so cutting one element off leaves the ids from files.
  std::vector<std::string> files(ids->begin(), ids->end() - 1);
  std::sort(files.begin(), files.end());
  // The over-long line makes big.txt unreadable: it contributes nothing.
  EXPECT_EQ(files, (std::vector<std::string>{"auth-basic-auth", "auth-basic-auth-empty", "auth-no-auth", "method-get"}));
  EXPECT_EQ(ids->back(), "retries-succeeds");
}

TEST_F(TestRecords_, ScanErrors) {
  auto missing = scanFileForTests(root_ + "/nope.txt");
  ASSERT_FALSE(missing);
  // `rfind` with position 0 matches at the start alone, which makes this a prefix test.
  EXPECT_EQ(missing.error().Message().rfind("failed to open file " + root_ + "/nope.txt: ", 0), 0u);
  Write("long.txt", std::string(70000, 'y'));
  auto longLine = scanFileForTests(root_ + "/long.txt");
  ASSERT_FALSE(longLine);
  EXPECT_EQ(longLine.error().Message().rfind("failed to scan file ", 0), 0u);
  // One template file is needed to get past the early return, otherwise the broken document would
  // go unread.
  Write("templates/templates/go/tests/a.txt", "auth-no-auth\n");
  Write("tests/tests/bad/tests.arazzo.yaml", "workflows: [unclosed\n");
  auto bad = GetTestRecords(support::Context(), *features_, root_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message().rfind("failed to get tests from tests.arazzo.yaml: ", 0), 0u);
}

}  // namespace
}  // namespace generator::features
