/*
 * Runs DoPush against a fake platform and checks the outcome, the requests the fake received and
 * the captured log lines. Project writes a throwaway configuration with its source files, Prof
 * builds a profile that points at the fake, Fast shortens the intervals to milliseconds, and Lines
 * puts a recording logger into the context, without which DoPush refuses to run. Tests that hold a
 * request use a second thread to release or cancel it, because DoPush blocks the test's own
 * thread.
 */
#include "tool-platform/cli/internal/app/push.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace {

namespace app = tool_platform::cli::app;
namespace logging = tool_platform::cli::app::logging;
namespace profile = tool_platform::cli::profile;
namespace keys = tool_platform::server::gen::keys;
namespace shttp = support::http;
using tool_platform::cli::testing::FakePlatform;
namespace fs = std::filesystem;

// The mutex and the list are shared pointers copied into the handler, so the handler stays valid
// after a temporary Lines is gone, as in Lines().Install(...).
struct Lines {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  support::Context Install(const support::Context& ctx) const {
    auto h = logging::NewTextHandler(
        [mu = mu, lines = lines](std::string_view l) {
          std::lock_guard lock(*mu);
          // substr throws on a line shorter than 20 characters, so each line must carry its time
          // prefix.
          lines->emplace_back(l.substr(20));  // without the date and time
        },
        support::slog::Level::Debug);
    return logging::PushLogger(ctx, support::slog::Logger(h));
  }
  // Returns a copy made under the lock, since the progress thread logs through the same list.
  std::vector<std::string> Get() const {
    std::lock_guard lock(*mu);
    return *lines;
  }
};

struct Project {
  // Process id and test name keep parallel runs apart. Two projects alive at once in one test
  // would share this directory, so the failure test gives each its own block.
  fs::path dir = fs::temp_directory_path() / ("push-test-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string config;
  explicit Project(int sources = 2) {
    fs::remove_all(dir);
    // Creates dir as well as dist; an ofstream would not create missing directories.
    fs::create_directories(dir / "dist");
    std::ofstream(dir / "openapi.yaml") << "openapi: 3.1.0\n";
    // Writes 12 bytes, four of header and eight of text, which the Content-Length check relies on.
    // The space also ends the hex escape, which would otherwise take in the letter a.
    std::ofstream(dir / "dist" / "mirl.zip") << "PK\x03\x04 archive";
    std::ofstream(dir / "third.json") << "{}";
    std::string list = R"({"type":"openapiv3","location":"openapi.yaml","name":"api","slug":"api"})";
    if (sources >= 2)
      list += R"(,{"type":"function","location":"dist/mirl.zip","name":"@acme/weather","slug":"weather","runtime":"nodejs:22"})";
    if (sources >= 3) list += R"(,{"type":"openapiv3","location":"third.json","name":"third","slug":"third"})";
    config = (dir / "mirl.deploy.json").string();
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before DoPush opens it.
    std::ofstream(config) << R"({"schema_version":"1.0.0","type":"deployment","sources":[)" + list + "]}";
  }
  ~Project() { fs::remove_all(dir); }
};

profile::Profile Prof(const FakePlatform& fake) {
  profile::Profile p;
  p.Secret = fake.ValidKey;
  p.APIUrl = fake.URL();
  p.DefaultProjectSlug = "web";
  p.Org = std::make_shared<keys::ValidateKeyOrganization>();
  p.Org->Slug = "acme";
  return p;
}

// PollTimeout keeps its default of two minutes unless a test sets it; with a 5 ms tick, one logged
// second lasts 5 ms.
app::PushOptions Fast(const std::string& config) {
  app::PushOptions o;
  o.ConfigFile = config;
  o.PollInterval = std::chrono::milliseconds(5);
  o.ProgressTick = std::chrono::milliseconds(5);
  return o;
}

TEST(Push, MergeUploadsEvolvesAndPollsUntilSettled) {
  FakePlatform fake;
  ASSERT_TRUE(fake.Running());
  fake.PendingChecks = 2;
  Project project;
  Lines log;
  auto prof = Prof(fake);
  auto out = app::DoPush(log.Install(support::Background()), &prof, Fast(project.config));
  ASSERT_FALSE(out.Err) << out.Err.Message();
  ASSERT_TRUE(out.Result);
  EXPECT_EQ(out.Result->DeploymentID, "dep-1");
  EXPECT_EQ(out.Result->Status, "completed");
  EXPECT_EQ(out.Result->LogsURL, fake.URL() + "/acme/web/deployments/dep-1");
  // Two pending answers and then the final one make three status checks after the two uploads and
  // the evolve request.
  EXPECT_EQ(fake.Paths(), (std::vector<std::string>{"/rpc/assets.uploadOpenAPIv3", "/rpc/assets.uploadFunctions",
                                                    "/rpc/deployments.evolve", "/rpc/deployments.get",
                                                    "/rpc/deployments.get", "/rpc/deployments.get"}));
  auto reqs = fake.Requests();
  EXPECT_EQ(reqs[1].Header.Get("Content-Length"), "12");
  EXPECT_EQ(reqs[1].Header.Get("Mirl-Project"), "web");
  auto evolve = nlohmann::json::parse(reqs[2].Body);
  EXPECT_FALSE(evolve.contains("deployment_id"));
  // Assets are numbered in upload order, so the function, as the second source, holds asset-2.
  EXPECT_EQ(evolve["upsert_functions"][0]["asset_id"], "asset-2");
  EXPECT_EQ(evolve["upsert_openapiv3_assets"][0]["slug"], "api");
  auto lines = log.Get();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "INFO Deploying to project project=web config=" + project.config);
  EXPECT_EQ(lines[1], "INFO uploading assets");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DEBUG Deployment status check deployment_id=dep-1 status=pending"),
            lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.find(fake.ValidKey), std::string::npos) << "the key is never logged: " << l;
}

TEST(Push, ReplaceWithOneIdempotencyKeyMakesOneDeployment) {
  FakePlatform fake;
  Project project;
  auto prof = Prof(fake);
  auto o = Fast(project.config);
  o.Method = "replace";
  o.IdempotencyKey = "weather@1.0.0";
  o.SkipPoll = true;
  auto ctx = Lines().Install(support::Background());
  auto first = app::DoPush(ctx, &prof, o);
  auto second = app::DoPush(ctx, &prof, o);
  ASSERT_FALSE(first.Err) << first.Err.Message();
  ASSERT_FALSE(second.Err) << second.Err.Message();
  EXPECT_EQ(first.Result->DeploymentID, second.Result->DeploymentID);
  EXPECT_EQ(first.Result->Status, "pending") << "without polling, the status of the answer";
  EXPECT_EQ(fake.Deployments(), 1);
  // Each push sends two uploads and one deployment request, so index 2 is the first push's
  // request.
  EXPECT_EQ(fake.Requests()[2].Header.Get("Idempotency-Key"), "weather@1.0.0");
}

TEST(Push, SettingsAndTheirChecks) {
  FakePlatform fake;
  Project project;
  auto ctx = Lines().Install(support::Background());
  auto prof = Prof(fake);
  struct Case {
    std::function<void(app::PushOptions&, profile::Profile&)> change;
    bool noProfile;
    std::string text;
  };
  // Each change breaks one setting and names the start of the expected error. The third case also
  // points at a file that does not exist, which shows that the key is checked before the file is
  // opened.
  const Case cases[] = {
      {[](auto& o, auto&) { o.Method = "Replace"; }, false, "invalid method: Replace (allowed values: replace, merge)"},
      {[](auto& o, auto&) { o.ConfigFile.clear(); }, false, "config file is required"},
      {[](auto& o, auto&) { o.ConfigFile = "/nonexistent/x.json"; }, true,
       "API key required: provide via APIKey option or authenticate first"},
      {[](auto&, auto& p) { p.Org.reset(); }, false,
       "organization required: provide via OrgSlug option or authenticate first"},
      {[](auto&, auto& p) { p.DefaultProjectSlug.clear(); }, false,
       "project required: provide via ProjectSlug option or authenticate first"},
      {[](auto& o, auto&) { o.ConfigFile = "/nonexistent/x.json"; }, false, "failed to open deployment file: "},
      {[](auto& o, auto&) { o.APIURL = "http://[::1"; }, false, "invalid API URL: "},
  };
  for (const Case& c : cases) {
    auto o = Fast(project.config);
    // A copy per case: resetting Org drops only the copy's pointer, and prof stays whole for the
    // later cases.
    auto p = prof;
    c.change(o, p);
    auto out = app::DoPush(ctx, c.noProfile ? nullptr : &p, o);
    ASSERT_TRUE(out.Err);
    EXPECT_EQ(out.Err.Message().rfind(c.text, 0), 0u) << out.Err.Message();
    EXPECT_FALSE(out.Result);
  }
  EXPECT_TRUE(fake.Requests().empty());
  // A bare context carries no logger, and that check comes before all the others.
  auto noLogger = app::DoPush(support::Background(), &prof, Fast(project.config));
  EXPECT_EQ(noLogger.Err.Message(), "PullLogger: logger not found in context");

  // The address's path is not part of the deployment page.
  auto o = Fast(project.config);
  o.APIURL = fake.URL() + "/api?x=1";
  auto out = app::DoPush(ctx, &prof, o);
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_EQ(out.Result->LogsURL, fake.URL() + "/acme/web/deployments/dep-1");
}

TEST(Push, FailuresBeforeAndAfterTheDeploymentExists) {
  auto ctx = Lines().Install(support::Background());
  {
    FakePlatform fake;
    // The third source is there to show that the second one's failure stops the uploads.
    Project project(3);
    fake.Script("/rpc/assets.uploadFunctions", {.Status = 500, .Body = "disk full"});
    auto prof = Prof(fake);
    auto out = app::DoPush(ctx, &prof, Fast(project.config));
    EXPECT_FALSE(out.Result);
    EXPECT_EQ(out.Err.Message(), "failed to push deploy: failed to upload asset: failed to upload asset in project 'web' "
                                 "for source " + (project.dir / "dist/mirl.zip").string() +
                                 ": failed to upload Functions source: [assets uploadFunctions]: invalid response code "
                                 "500, body: disk full");
    EXPECT_EQ(fake.Paths().size(), 2u) << "no third upload and no deployment request";
  }
  {
    FakePlatform fake;
    // Far more pending answers than 60 ms of polling every 5 ms can use up, so the timeout ends
    // the polling.
    fake.PendingChecks = 1000000;
    Project project;
    auto prof = Prof(fake);
    auto o = Fast(project.config);
    o.PollTimeout = std::chrono::milliseconds(60);
    auto out = app::DoPush(ctx, &prof, o);
    // The deployment exists by then, so result and error are both set.
    ASSERT_TRUE(out.Result);
    EXPECT_EQ(out.Result->Status, "pending");
    EXPECT_EQ(out.Err.Message(), "deployment failed: deployment polling timed out after 2 minutes");
  }
  {
    FakePlatform fake;
    fake.PendingChecks = 1;
    Project project;
    // The request itself succeeds with status 200, but an empty object is no valid answer, and
    // that must end the push as well.
    fake.Script("/rpc/deployments.get", {.Status = 200, .Body = "{}", .Once = false});
    auto prof = Prof(fake);
    auto out = app::DoPush(ctx, &prof, Fast(project.config));
    ASSERT_TRUE(out.Result);
    EXPECT_EQ(out.Err.Message().rfind("deployment failed: failed to get deployment 'dep-1': api error: "
                                      "[deployments getDeployment]: invalid response: ", 0),
              0u)
        << out.Err.Message();
    // Two uploads, the evolve request and a single status check make four.
    EXPECT_EQ(fake.Paths().size(), 4u) << "a failed fetch ends the polling at once";
  }
  {
    FakePlatform fake;
    fake.FinalStatus = "failed";
    Project project;
    auto prof = Prof(fake);
    auto out = app::DoPush(ctx, &prof, Fast(project.config));
    ASSERT_FALSE(out.Err) << "a failed deployment is the result's status here";
    EXPECT_EQ(out.Result->Status, "failed");
  }
}

TEST(Push, ProgressLinesOnlyWhileTheRequestRuns) {
  FakePlatform fake;
  Project project;
  Lines log;
  auto prof = Prof(fake);
  // Holding the request keeps the progress thread running while DoPush waits for the answer.
  fake.Hold("/rpc/deployments.evolve");
  std::thread releaser([&] {
    fake.WaitHeld("/rpc/deployments.evolve");
    // 200 ms at 10 ms a tick is about 20 counted seconds, enough to reach the 15 s line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fake.Release("/rpc/deployments.evolve");
  });
  auto o = Fast(project.config);
  o.ProgressTick = std::chrono::milliseconds(10);
  auto out = app::DoPush(log.Install(support::Background()), &prof, o);
  releaser.join();
  ASSERT_FALSE(out.Err) << out.Err.Message();
  auto lines = log.Get();
  // Gives the index of the first equal line, or lines.size() when there is none.
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_LT(at("INFO processing (1s)..."), at("INFO processing (10s)..."));
  EXPECT_LT(at("INFO processing (10s)..."), at("INFO still processing (15s)..."));
  EXPECT_EQ(at("INFO processing (11s)..."), static_cast<long>(lines.size())) << "no line between 10 s and 15 s";
  auto updated = at("INFO updated deployment deployment_id=dep-1");
  ASSERT_LT(updated, static_cast<long>(lines.size()));
  // The search text also matches the "still processing" lines, so both forms are ruled out after
  // the answer.
  for (auto i = updated; i < static_cast<long>(lines.size()); ++i)
    EXPECT_EQ(lines[i].find("processing ("), std::string::npos) << "a progress line after the request: " << lines[i];
}

TEST(Push, CancellationDuringTheRequestSendsNothingMore) {
  FakePlatform fake;
  Project project;
  auto prof = Prof(fake);
  fake.Hold("/rpc/deployments.evolve");
  auto [ctx, cancel] = support::WithCancel(Lines().Install(support::Background()));
  // Cancels only once the request has arrived, so both uploads are done and their ids can appear
  // in the error.
  std::thread canceller([&fake, &cancel = cancel] {
    fake.WaitHeld("/rpc/deployments.evolve");
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto out = app::DoPush(ctx, &prof, Fast(project.config));
  canceller.join();
  // The request is still held at this point, so a quick return shows that the cancellation aborted
  // it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(out.Result);
  EXPECT_EQ(out.Err.Message().rfind("failed to push deploy: failed to evolve deployment: api error: ", 0), 0u)
      << out.Err.Message();
  EXPECT_NE(out.Err.Message().find("assets already uploaded: asset-1, asset-2"), std::string::npos) << out.Err.Message();
  // The cause must stay reachable through each wrapping with %w.
  EXPECT_TRUE(support::Is(out.Err, support::ErrCanceled));
  fake.Release("/rpc/deployments.evolve");
  // Ten poll intervals of 5 ms, time enough for a stray status check to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.Paths().back(), "/rpc/deployments.evolve") << "no status check after the cancellation";
}

TEST(Push, ProgressTexts) {
  struct Case {
    int s;
    const char* line;
  };
  // 10 ends the stretch with a line every second, 11 and 23 are silent, and 65 and 3600 show the
  // carry into minutes and hours.
  for (const Case& c : {Case{0, "processing (0s)..."}, Case{3, "processing (3s)..."}, Case{10, "processing (10s)..."},
                        Case{11, ""}, Case{15, "still processing (15s)..."}, Case{65, "still processing (1m5s)..."},
                        Case{3600, "still processing (1h0m0s)..."}, Case{23, ""}})
    EXPECT_EQ(app::processingMessage(std::chrono::seconds(c.s)), c.line) << c.s;
}

}  // namespace
