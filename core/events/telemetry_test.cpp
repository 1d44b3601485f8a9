// The CLI event lifecycle with a temporary HOME and a fake platform service.
#include "core/events/telemetry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/auth/fakes_for_test.h"
#include "support/text/uuid.h"

namespace lifecycle_test {

namespace ev = core::events;
namespace fs = std::filesystem;
namespace tf = core::auth::testfakes;
using ev::CliEvent;

fs::path MakeHome() {
  std::string tmpl = (fs::temp_directory_path() / "vantorel-home-XXXXXX").string();
  fs::path home = mkdtemp(tmpl.data());
  fs::create_directories(home / ".vantorel");
  return home;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

CliEvent Event(const std::string& id, const std::string& workspace = "") {
  CliEvent e;
  e.ID = id;
  e.ExecutionID = "x";
  e.InteractionType = platform_client::shared::InteractionType("CLI_EXEC");
  e.WorkspaceID = workspace;
  return e;
}

std::string Line(const CliEvent& e) { return *e.MarshalJSON(); }

// The ids of one posted batch.
std::vector<std::string> IDs(const nlohmann::json& batch) {
  std::vector<std::string> ids;
  if (batch.is_array()) {
    for (const auto& e : batch) ids.push_back(e.value("id", ""));
  }
  return ids;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeHome();
    oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    unsetenv("VANTOREL_EXECUTION_ID");
    ev::ResetStoreForTest();
    ev::SetMaxLogBytesForTest(16u << 20);
    platform_.AddKey("key", "ws-1");
    platform_.AddKey("quiet", "ws-1", "acme", "payments", /*telemetryDisabled=*/true);
    auto ctx = core::auth::NewContextWithSDK(support::Background(), "key");
    ASSERT_TRUE(ctx) << ctx.error().Message();
    session_ = *ctx;
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    unsetenv("VANTOREL_EXECUTION_ID");
    fs::remove_all(home_);
  }
  fs::path Log() const { return home_ / ".vantorel" / ".log.events.json"; }
  std::size_t LoggedEvents() const {
    std::size_t n = 0;
    std::string text = ReadFile(Log());
    for (std::size_t i = text.find("\"id\":"); i != std::string::npos; i = text.find("\"id\":", i + 1)) ++n;
    return n;
  }

  tf::FakePlatform platform_;
  fs::path home_;
  std::string oldHome_;
  support::Context session_;
};

TEST_F(Lifecycle, InnerEventInheritsSharesTheExecutionAndFlushesBoth) {
  ev::EventPtr outerSeen, innerSeen;
  support::Error err = ev::Telemetry(session_, "CLI_EXEC", [&](const support::Context& c, CliEvent& outer) {
    outer.SourceBlobDigest = "sha256:blob";
    outer.LintReportErrorCount = 2;
    outerSeen = ev::GetTelemetryEventFromContext(c);
    return ev::Telemetry(c, "TARGET_GENERATE", [&](const support::Context& ic, CliEvent& inner) {
      innerSeen = ev::GetTelemetryEventFromContext(ic);
      EXPECT_EQ(inner.SourceBlobDigest.value_or(""), "sha256:blob");
      EXPECT_EQ(inner.LintReportErrorCount.value_or(0), 2);
      return support::Error();
    });
  });
  ASSERT_FALSE(err) << err.Message();
  ASSERT_TRUE(outerSeen && innerSeen);
  EXPECT_EQ(outerSeen->ExecutionID, innerSeen->ExecutionID);
  EXPECT_NE(outerSeen->ID, innerSeen->ID);
  EXPECT_EQ(support::text::ParseUUID(innerSeen->ID)->Version(), 7);
  EXPECT_EQ(innerSeen->WorkspaceID, "ws-1");
  EXPECT_EQ(innerSeen->VantorelVersion, "unknown");

  auto posts = platform_.PostedEvents();
  ASSERT_EQ(posts.size(), 2u);
  // The inner finish sends itself, complete, and the outer as stored at its start.
  ASSERT_EQ(posts[0].size(), 2u);
  for (const auto& e : posts[0]) {
    if (e["id"] == innerSeen->ID) {
      EXPECT_TRUE(e["success"].get<bool>());
      EXPECT_TRUE(e.contains("duration_ms"));
    } else {
      EXPECT_EQ(e["id"], outerSeen->ID);
      EXPECT_FALSE(e.contains("duration_ms"));
    }
  }
  // The outer finish sends the outer again, complete.
  ASSERT_EQ(IDs(posts[1]), std::vector<std::string>{outerSeen->ID});
  EXPECT_TRUE(posts[1][0].contains("duration_ms"));
  EXPECT_EQ(ev::StoredEventCount(), 0u);
  EXPECT_EQ(LoggedEvents(), 0u);
  // The log holds what it says about users: only its owner may read it.
  struct stat st {};
  ASSERT_EQ(stat(Log().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(Lifecycle, FlushActiveEventLeavesNothingForTheRunnersFinish) {
  support::Error err = ev::Telemetry(session_, "CLI_EXEC", [&](const support::Context& c, CliEvent& e) {
    EXPECT_FALSE(ev::FlushActiveEvent(c, support::New("stopped early")));
    EXPECT_EQ(e.Error.value_or(""), "stopped early");
    return support::Error();
  });
  EXPECT_FALSE(err);
  auto posts = platform_.PostedEvents();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_FALSE(posts[0][0]["success"].get<bool>());
}

TEST_F(Lifecycle, TelemetryDisabledStillGivesAnEventButRecordsNothing) {
  auto quiet = core::auth::NewContextWithSDK(support::Background(), "quiet");
  ASSERT_TRUE(quiet);
  bool sawEvent = false;
  EXPECT_FALSE(ev::Telemetry(*quiet, "CLI_EXEC", [&](const support::Context& c, CliEvent&) {
    sawEvent = ev::GetTelemetryEventFromContext(c) != nullptr;
    return support::Error();
  }));
  EXPECT_TRUE(sawEvent);
  EXPECT_FALSE(fs::exists(Log()));
  EXPECT_TRUE(platform_.PostedEvents().empty());
}

TEST_F(Lifecycle, ALargeLogDrainsFiftyOneEventsPerFlush) {
  {
    std::ofstream out(Log());
    for (int i = 0; i < 200; ++i) out << Line(Event("old-" + std::to_string(1000 + i), i % 2 ? "ws-1" : ""));
  }
  ASSERT_FALSE(ev::FlushEvents(session_));
  ASSERT_EQ(platform_.PostedEvents().size(), 1u);
  EXPECT_EQ(platform_.PostedEvents()[0].size(), 51u);
  EXPECT_EQ(LoggedEvents(), 149u);
  // The rewritten log has one event per line.
  std::string text = ReadFile(Log());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 149);
  ASSERT_FALSE(ev::FlushEvents(session_));
  EXPECT_EQ(platform_.PostedEvents()[1].size(), 51u);
  EXPECT_EQ(LoggedEvents(), 98u);
}

TEST_F(Lifecycle, FlushSendsOnlyTheSessionsWorkspaceAndSkipsDamage) {
  {
    std::ofstream out(Log());
    out << Line(Event("mine", "ws-1")) << "{\"id\":\"broken\",\"success\":tru}" << Line(Event("none"))
        << "garbage" << Line(Event("theirs", "ws-2")) << "{\"id\":\"cut";
  }
  ASSERT_FALSE(ev::FlushEvents(session_));
  ASSERT_EQ(platform_.PostedEvents().size(), 1u);
  auto ids = IDs(platform_.PostedEvents()[0]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"mine", "none"}));
  // The other workspace's event waits for a session of its own.
  std::string text = ReadFile(Log());
  EXPECT_NE(text.find("\"theirs\""), std::string::npos);
  EXPECT_EQ(LoggedEvents(), 1u);
}

TEST_F(Lifecycle, AFailedSendKeepsTheEvents) {
  ASSERT_FALSE(ev::SafeStoreEvent(Event("e1", "ws-1")));
  platform_.ScriptEvents({{400, R"({"message":"no","status_code":400})"}});
  EXPECT_TRUE(ev::FlushEvents(session_));
  EXPECT_TRUE(platform_.PostedEvents().empty());
  EXPECT_EQ(LoggedEvents(), 1u);
  ASSERT_FALSE(ev::FlushEvents(session_));
  ASSERT_EQ(platform_.PostedEvents().size(), 1u);
  EXPECT_EQ(IDs(platform_.PostedEvents()[0]), std::vector<std::string>{"e1"});
  EXPECT_EQ(LoggedEvents(), 0u);
}

TEST_F(Lifecycle, WithoutASessionEventsWaitInTheLog) {
  EXPECT_FALSE(ev::Telemetry(support::Background(), "CLI_EXEC",
                             [](const support::Context&, CliEvent&) { return support::Error(); }));
  EXPECT_TRUE(platform_.PostedEvents().empty());
  EXPECT_EQ(LoggedEvents(), 2u);  // stored at start and at finish
  ASSERT_FALSE(ev::FlushEvents(session_));
  ASSERT_EQ(platform_.PostedEvents()[0].size(), 1u);
  EXPECT_TRUE(platform_.PostedEvents()[0][0].contains("duration_ms"));  // the later copy
}

TEST_F(Lifecycle, TheLogStopsGrowingAtItsCap) {
  ev::SetMaxLogBytesForTest(1000);
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(ev::SafeStoreEvent(Event("cap-" + std::to_string(i))));
  EXPECT_LE(fs::file_size(Log()), 1000u);
  EXPECT_GT(LoggedEvents(), 0u);
  EXPECT_EQ(ev::StoredEventCount(), 20u);  // the process's own events are still sent
}

TEST_F(Lifecycle, AnExistingLogIsMadePrivate) {
  { std::ofstream out(Log()); }
  ASSERT_EQ(chmod(Log().c_str(), 0644), 0);
  ASSERT_FALSE(ev::SafeStoreEvent(Event("p")));
  struct stat st {};
  ASSERT_EQ(stat(Log().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// Started by the test below as a child process, this executable appends events and ends
// before any test runs.
const bool kAppendingChild = [] {
  const char* prefix = std::getenv("VANTOREL_TEST_APPEND_PREFIX");
  if (prefix == nullptr) return false;
  for (int i = 0; i < 100; ++i) (void)ev::SafeStoreEvent(Event(std::string(prefix) + std::to_string(i)));
  std::_Exit(0);
}();

TEST_F(Lifecycle, TwoProcessesAppendAtOnce) {
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string cmd = std::string("for p in a b; do VANTOREL_TEST_APPEND_PREFIX=$p- '") + self +
                          "' >/dev/null 2>&1 & done; wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(LoggedEvents(), 200u);
  ASSERT_FALSE(ev::FlushEvents(session_));
  EXPECT_EQ(platform_.PostedEvents()[0].size(), 51u);
  EXPECT_EQ(LoggedEvents(), 149u);
}

TEST_F(Lifecycle, ExecutionIDFromTheEnvironment) {
  const std::string valid = "{0190d7a4-1c2b-7def-8abc-0123456789ab}";
  setenv("VANTOREL_EXECUTION_ID", valid.c_str(), 1);
  auto got = ev::GetOrCreateExecutionID(support::Background());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->second, valid);  // as written
  EXPECT_EQ(*got->first.Value(ev::ExecutionIDContextKey), valid);

  setenv("VANTOREL_EXECUTION_ID", "garbage", 1);
  got = ev::GetOrCreateExecutionID(support::Background());
  ASSERT_TRUE(got);
  EXPECT_EQ(support::text::ParseUUID(got->second)->Version(), 7);
  EXPECT_EQ(std::string(std::getenv("VANTOREL_EXECUTION_ID")), got->second);
  // A context that has one keeps it.
  auto again = ev::GetOrCreateExecutionID(got->first);
  EXPECT_EQ(again->second, got->second);
}

TEST(VersionText, InternalAndUnknown) {
  EXPECT_EQ(ev::VersionText(support::Background()), "unknown");
  EXPECT_EQ(ev::VersionText(support::WithValue(support::Background(), ev::VersionContextKey, "0.0.1")), "internal");
  EXPECT_EQ(ev::VersionText(support::WithValue(support::Background(), ev::VersionContextKey, "1.2.3")), "1.2.3");
}

}  // namespace lifecycle_test
