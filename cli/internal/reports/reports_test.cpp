#include "cli/internal/reports/reports.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/internal/log/log.h"
#include "core/auth/fakes_for_test.h"
#include "support/testing/env.h"

namespace reports = cli::reports;
namespace stdfs = std::filesystem;

namespace {

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/reports-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    home_.emplace("HOME", dir_.c_str());
    key_.emplace("VANTOREL_API_KEY", nullptr);  // no key: nothing goes to a platform
  }
  void TearDown() override {
    reports::SetUploader({});
    home_.reset();
    stdfs::remove_all(dir_);
  }
  std::string dir_;
  std::optional<support::testing::ScopedEnv> home_;
  std::optional<support::testing::ScopedEnv> key_;
};

TEST_F(ReportsTest, WrittenLocallyWithoutAnUploaderOrWhenTheUploadFails) {
  std::string warnings;
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([&](std::string_view s) {
    warnings += s;
  }));
  const struct {
    const char* type;
    const char* prefix;
    const char* title;
  } cases[] = {{"changes", "api-change-report-", "API Change report"},
               {"linting", "lint-report-", "Lint report"},
               {"other", "report-", "Report"}};
  for (const auto& c : cases) {
    auto r = reports::UploadReport(ctx, "<html></html>", c.type);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->LocalPath.rfind(dir_ + "/.vantorel/temp/" + c.prefix, 0), 0u) << r->LocalPath;
    EXPECT_EQ(r->LocalPath.substr(r->LocalPath.size() - 5), ".html");
    EXPECT_EQ(r->Message, std::string(c.title) + " written to: " + r->LocalPath);
    EXPECT_EQ(r->Location(), r->LocalPath);
    EXPECT_TRUE(r->URL.empty());
    EXPECT_TRUE(r->Digest.empty());
    std::ifstream in(r->LocalPath);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "<html></html>");
  }
  EXPECT_TRUE(warnings.empty()) << warnings;
  // Two reports of the same bytes are two files.
  auto a = reports::UploadReport(ctx, "same", "linting");
  auto b = reports::UploadReport(ctx, "same", "linting");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->LocalPath, b->LocalPath);

  reports::SetUploader([](const support::Context&, std::string_view, std::string_view, std::string_view) {
    return support::Result<std::string>(std::unexpected(support::New("503 from the service")));
  });
  auto failed = reports::UploadReport(ctx, "x", "changes");
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->LocalPath.empty());
  EXPECT_NE(warnings.find("Failed to upload report to Vantorel 503 from the service"), std::string::npos) << warnings;
}

TEST_F(ReportsTest, UploadedReportsCarryTheirLinkAndDigest) {
  std::string seenName, seenType;
  reports::SetUploader([&](const support::Context&, std::string_view, std::string_view type, std::string_view name) {
    seenName = name;
    seenType = type;
    return support::Result<std::string>("https://example.invalid/r/1");
  });
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  auto r = reports::UploadReport(ctx, "abc", "linting");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Digest, "900150983cd24fb0d6963f7d28e17f72");  // MD5 of "abc"
  EXPECT_EQ(seenName, "900150983cd24fb0d6963f7d28e17f72.html");
  EXPECT_EQ(seenType, "linting");
  EXPECT_EQ(r->URL, "https://example.invalid/r/1");
  EXPECT_EQ(r->Message, "Lint report available to view at: https://example.invalid/r/1");
  EXPECT_TRUE(r->LocalPath.empty());
}

TEST_F(ReportsTest, WithAKeyTheReportGoesToThePlatform) {
  core::auth::testfakes::FakePlatform platform;
  platform.AddKey("key", "ws-1", "acme", "payments");
  std::string form;
  int status = 200;
  platform.Other = [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    if (req.Path != "/v1/reports") return false;
    form.clear();
    for (const auto& part : req.Parts) form += part.Name + "|" + part.FileName + "|" + part.Content + "\n";
    res.Status = status;
    res.Header.Set("Content-Type", "application/json");
    res.Body = status == 200 ? R"({"url":"https://reports.test/r/1"})" : R"({"message":"no","status_code":400})";
    return true;
  };
  support::testing::ScopedEnv key("VANTOREL_API_KEY", "key");
  std::string warnings;
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([&](std::string_view s) {
    warnings += s;
  }));
  auto r = reports::UploadReport(ctx, "<html>up</html>", "changes");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->URL, "https://reports.test/r/1");  // no platform client in the context: not shortened
  EXPECT_EQ(r->Message, "API Change report available to view at: https://reports.test/r/1");
  EXPECT_EQ(r->Digest.size(), 32u);
  EXPECT_TRUE(r->LocalPath.empty());
  EXPECT_NE(form.find("file|" + r->Digest + ".html|<html>up</html>\n"), std::string::npos) << form;
  EXPECT_NE(form.find("data||"), std::string::npos) << form;
  EXPECT_NE(form.find("\"changes\""), std::string::npos) << form;

  status = 400;
  auto local = reports::UploadReport(ctx, "<html>up</html>", "changes");
  ASSERT_TRUE(local) << local.error().Message();
  EXPECT_FALSE(local->LocalPath.empty());
  EXPECT_NE(warnings.find("Failed to upload report to Vantorel"), std::string::npos);
}

}  // namespace
