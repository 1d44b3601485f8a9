/*
 * Runs the changelog code against a temporary project folder and a fake platform that answers
 * report uploads. The fixture writes two documents that differ by one operation, gathers log
 * output and uploaded parts in strings, and supplies a ready request that the tests adapt to their
 * case. The tests then check the returned result against the files on disk, the upload, the
 * version-report lines and the workflow steps.
 */
#include "cli/internal/sdkchangelog/sdkchangelog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/env.h"

namespace sdkchangelog_test {

namespace sc = cli::sdkchangelog;
namespace sfs = std::filesystem;
namespace wt = cli::workflowTracking;
using ::testing::HasSubstr;
using ::testing::Not;

// The earlier document has the single operation `listPets`. Since the later one only adds
// `createPet`, finding that name in a report shows that the difference was detected.
constexpr const char* kOld =
    "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\nservers:\n  - url: https://api.example.com\npaths:\n"
    "  /pets:\n    get:\n      operationId: listPets\n      responses:\n        '200':\n          description: ok\n";
// The same API in JSON, with one more operation.
constexpr const char* kNew =
    R"({"openapi":"3.0.3","info":{"title":"Pets","version":"1.1.0"},"servers":[{"url":"https://api.example.com"}],)"
    R"("paths":{"/pets":{"get":{"operationId":"listPets","responses":{"200":{"description":"ok"}}},)"
    R"("post":{"operationId":"createPet","responses":{"201":{"description":"made"}}}}}})";

// Binary mode leaves line ends as they are, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string Read(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SDKChangelog : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = support::fs::OS().MkdirTemp("", "sdkchangelog-*");
    // A fatal failure in `SetUp` keeps the test body from running, so no test works with an empty
    // `dir_`.
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // The temporary stream is closed, and so flushed, at the end of the statement; the document is
    // complete before a test reads it.
    std::ofstream(dir_ / "old.yaml") << kOld;
    std::ofstream(dir_ / "new.json") << kNew;
    sfs::create_directories(dir_ / "sdk");
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // For another path the handler returns false and leaves the response untouched.
      if (req.Path != "/v1/reports") return false;
      std::lock_guard lock(mu_);
      // Adds one record per multipart part, in the form "name|content", which the first test
      // searches for as "file|" followed by the page.
      for (const auto& part : req.Parts) uploads_ += part.Name + "|" + part.Content + "\n";
      res.Header.Set("Content-Type", "application/json");
      res.Body = R"({"url":"https://reports.test/r/1"})";
      return true;
    };
  }
  // The handler uses `mu_` and `uploads_`, which are declared after `platform_` and therefore
  // destroyed before it. It is removed here while they still exist.
  void TearDown() override {
    platform_.Other = nullptr;
    (void)support::fs::OS().RemoveAll(dir_.string());
  }
  // `Step`, `Filter` and `Verbose` keep their defaults, so a test about progress or filtering must
  // set them itself.
  sc::ChangelogRequest Request() const {
    return {.OldSpecPath = (dir_ / "old.yaml").string(), .NewSpecPath = (dir_ / "new.json").string(),
            .OutputDir = (dir_ / "sdk").string(), .ProjectDir = dir_.string(), .Language = "typescript",
            .TargetName = "my-sdk"};
  }
  // The writer captures the fixture, so the context must not outlive it. Repeated calls append to
  // the same `log_`, and a later check also sees the output of earlier calls.
  support::Context Ctx() {
    return cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([this](std::string_view s) { log_ += s; }));
  }
  sfs::path Changes() const { return dir_ / ".vantorel" / "logs" / "changes"; }
  // Parses one JSON object per line, in the order the entries were stored. Without the file the
  // result is empty.
  std::vector<nlohmann::json> Reports() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "reports.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  core::auth::testfakes::FakePlatform platform_;
  support::testing::ScopedEnv key_{"VANTOREL_API_KEY", "key"};
  support::testing::ScopedEnv reportFile_{"VANTOREL_VERSION_REPORT_LOCATION", static_cast<const char*>(nullptr)};
  sfs::path dir_;
  std::string log_;
  std::mutex mu_;
  std::string uploads_;
};

TEST_F(SDKChangelog, WritesTheReportsUploadsThePageAndStoresBothEntries) {
  // Lives only for this test body, so it ends before the fixture's `reportFile_`, which handles
  // the same variable.
  support::testing::ScopedEnv reports("VANTOREL_VERSION_REPORT_LOCATION", (dir_ / "reports.jsonl").string());
  wt::WorkflowStepPtr root = wt::WorkflowStep::NewWorkflowStep("Target", cli::log::NewNoop(), std::nullopt);
  sc::ChangelogRequest req = Request();
  req.Step = root;
  auto got = sc::ComputeAndStoreSDKChangelog(Ctx(), req);
  ASSERT_TRUE(got) << got.error().Message() << log_;
  EXPECT_THAT(got->Markdown, HasSubstr("createPet")) << got->Markdown;
  EXPECT_EQ(got->ReportURL, "https://reports.test/r/1");

  EXPECT_EQ(Read(Changes() / "old.openapi.yaml"), kOld);
  EXPECT_EQ(Read(Changes() / "new.openapi.yaml"), kNew) << "copied byte for byte, JSON as it is";
  const std::string md = Read(Changes() / "changes.md");
  const std::string html = Read(Changes() / "changes.html");
  EXPECT_THAT(md, HasSubstr("createPet"));
  EXPECT_THAT(html, HasSubstr("<html"));
  EXPECT_THAT(log_, HasSubstr("SDK changelog written to " + Changes().string()));
  {
    std::lock_guard lock(mu_);
    EXPECT_THAT(uploads_, HasSubstr("file|" + html + "\n")) << "the page reached the platform";
  }

  const std::vector<nlohmann::json> lines = Reports();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["key"], "SDK_CHANGELOG_my-sdk");
  EXPECT_EQ(lines[0]["priority"], 6);
  EXPECT_EQ(lines[0]["bump_type"], "none");
  EXPECT_EQ(lines[0]["pr_report"], got->Markdown + "\n\n[View full SDK changelog](https://reports.test/r/1)");
  EXPECT_EQ(lines[1]["key"], "COMMIT_MESSAGE_my-sdk");
  EXPECT_EQ(lines[1]["commit_report"], got->Markdown) << "the link is for the pull request only";

  ASSERT_EQ(root->Substeps().size(), 1u);
  const wt::WorkflowStepPtr computing = root->Substeps()[0];
  EXPECT_EQ(computing->Name(), "Computing SDK Changelog");
  EXPECT_EQ(computing->GetStatus().String(), "success");
  std::vector<std::string> names;
  // Joining name and status lets one comparison cover the number, order and outcome of the
  // substeps.
  for (const auto& s : computing->Substeps()) names.push_back(s->Name() + ":" + s->GetStatus().String());
  EXPECT_EQ(names, (std::vector<std::string>{"Uploading SDK Changelog Report:success", "Storing PR Description:success"}));
}

// The documents do differ here, so the empty result comes from the filter alone.
TEST_F(SDKChangelog, NothingLeftAfterTheFilterIsNoChange) {
  wt::WorkflowStepPtr root = wt::WorkflowStep::NewWorkflowStep("Target", cli::log::NewNoop(), std::nullopt);
  sc::ChangelogRequest req = Request();
  req.Step = root;
  req.Filter = [](const generator::changes::MethodDiff&) { return false; };
  auto got = sc::ComputeAndStoreSDKChangelog(Ctx(), req);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Markdown, "");
  EXPECT_FALSE(sfs::exists(Changes()));
  EXPECT_THAT(log_, HasSubstr("0 changes detected for my-sdk target changelog (language: typescript)"));
  ASSERT_EQ(root->Substeps().size(), 1u);
  EXPECT_EQ(root->Substeps()[0]->GetStatus().String(), "skipped");
  EXPECT_EQ(root->Substeps()[0]->StatusExplanation(), "No changes detected");
  std::lock_guard lock(mu_);
  EXPECT_EQ(uploads_, "");
}

// Two cases with different outcomes: an empty path is a skip that succeeds, while a path to a file
// that does not exist is an error. The last check covers both calls, as neither may create the
// changes folder.
TEST_F(SDKChangelog, MissingOrUnreadableDocuments) {
  sc::ChangelogRequest noOld = Request();
  noOld.OldSpecPath = "";
  auto skipped = sc::ComputeAndStoreSDKChangelog(Ctx(), noOld);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->Markdown, "");
  // The empty old path shows as "(old: , new: "; the match stops there because a temporary path
  // follows.
  EXPECT_THAT(log_, HasSubstr("Skipping SDK changelog generation - missing spec paths (old: , new: "));

  sc::ChangelogRequest gone = Request();
  gone.OldSpecPath = (dir_ / "gone.yaml").string();
  auto failed = sc::ComputeAndStoreSDKChangelog(Ctx(), gone);
  ASSERT_FALSE(failed);
  EXPECT_THAT(log_, HasSubstr("an error occurred while computing changes between prior generation and current generation "
                              "for my-sdk target (language: typescript). error: "));
  EXPECT_FALSE(sfs::exists(Changes()));
}

// A plain file at the folder's path makes `MkdirAll` fail whatever rights the user has, which
// removed write permission would not do for root.
TEST_F(SDKChangelog, AnUnwritableChangesFolderIsOnlyAWarning) {
  sfs::create_directories(dir_ / ".vantorel" / "logs");
  std::ofstream(dir_ / ".vantorel" / "logs" / "changes") << "a file where the folder goes";
  auto got = sc::ComputeAndStoreSDKChangelog(Ctx(), Request());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_THAT(log_, HasSubstr("Failed to create changes directory: "));
  EXPECT_EQ(got->ReportURL, "https://reports.test/r/1") << "the upload still happens";
}

// Needs no fixture, because the type is refused before an entry is written.
TEST(StoreKeyValue, UnknownReportTypesAreRefused) {
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  support::Error err = sc::storeKeyValueForPullRequestDescription(ctx, "K", "text", "other_report");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "unknown report type passed -> other_report");
}

}  // namespace sdkchangelog_test
