// The CLI event lifecycle with a temporary HOME and a fake platform service.
#include "core/events/telemetry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/auth/fakes_for_test.h"
#include "support/process/process.h"
#include "support/testing/env.h"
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

std::string NewExecutionID() { return support::text::NewUUIDv7()->String(); }

// The environment is set before the fake service starts its threads and restored after they
// stopped (members are built in order and destroyed in reverse).
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ev::ResetStoreForTest();
    ev::SetMaxLogBytesForTest(16u << 20);
    platform_.AddKey("key", "ws-1");
    platform_.AddKey("quiet", "ws-1", "acme", "payments", /*telemetryDisabled=*/true);
    auto ctx = core::auth::NewContextWithSDK(support::Background(), "key");
    ASSERT_TRUE(ctx) << ctx.error().Message();
    session_ = *ctx;
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path Log() const { return home_ / ".vantorel" / ".log.events.json"; }
  // The ids in the log, in order, a repeated one as often as it is there.
  std::vector<std::string> LoggedIDs() const {
    std::vector<std::string> ids;
    const std::string text = ReadFile(Log());
    const std::string key = "\"id\":\"";
    for (std::size_t i = text.find(key); i != std::string::npos; i = text.find(key, i + 1)) {
      const std::size_t start = i + key.size();
      ids.push_back(text.substr(start, text.find('"', start) - start));
    }
    return ids;
  }
  std::size_t LoggedEvents() const { return LoggedIDs().size(); }

  fs::path home_ = MakeHome();
  support::testing::ScopedEnv homeEnv_{"HOME", home_.string()};
  support::testing::ScopedEnv executionEnv_{"VANTOREL_EXECUTION_ID", NewExecutionID()};
  tf::FakePlatform platform_;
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

// A write cut short leaves the first part of an event. Whatever byte it stops at, the events
// before and after it are read, quotes and braces in their configuration texts included.
TEST_F(Lifecycle, AnEventCutShortInTheMiddleOfTheLogLosesOnlyItself) {
  auto withConfig = [](const std::string& id) {
    CliEvent e = Event(id);
    e.GenerateConfigPreRaw = "{\"a\": {\"b\": \"}\"}, \"c\": \"{{\", \"d\": {}}";
    e.GenerateConfigPostRaw = "targets: {x: '\"'}";
    e.Error = "closing } } } too early";
    return e;
  };
  const std::string cut = Line(withConfig("cut"));
  // Each log holds the first parts of 25 cuts, each followed by a whole event.
  for (std::size_t from = 1; from < cut.size(); from += 25) {
    ev::ResetStoreForTest();
    std::vector<std::string> want{"first"};
    {
      std::ofstream out(Log(), std::ios::trunc);
      out << Line(withConfig("first"));
      for (std::size_t k = from; k < std::min(from + 25, cut.size()); ++k) {
        want.push_back("after-" + std::to_string(k));
        out << cut.substr(0, k) << Line(withConfig(want.back()));
      }
    }
    ASSERT_FALSE(ev::FlushEvents(session_));
    auto ids = IDs(platform_.PostedEvents().back());
    std::sort(ids.begin(), ids.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(ids, want) << "cuts from " << from;
    EXPECT_EQ(LoggedEvents(), 0u);
  }
}

// A write the file size limit stops halfway is taken back, so the next event lands whole
// after the last complete one.
TEST_F(Lifecycle, AWriteCutShortIsTakenBack) {
  ASSERT_FALSE(ev::SafeStoreEvent(Event("before")));
  const auto size = fs::file_size(Log());
  CliEvent big = Event("big");
  big.GenerateConfigPreRaw = std::string(8192, 'x');
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = size + 100;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  (void)ev::SafeStoreEvent(big);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(fs::file_size(Log()), size);
  ASSERT_FALSE(ev::SafeStoreEvent(Event("after")));
  EXPECT_EQ(LoggedIDs(), (std::vector<std::string>{"before", "after"}));
}

TEST_F(Lifecycle, AFailedSendKeepsTheEventsUnlessTheyAreRefusedForGood) {
  const std::string body = R"({"message":"no","status_code":0})";
  struct Case {
    int status;
    int answers;  // 503 and 408 are retried until the post's time budget is spent
    bool kept;
  };
  for (const Case& c : {Case{503, 200, true}, Case{504, 1, true}, Case{408, 200, true}, Case{429, 1, true},
                        Case{400, 1, false}, Case{404, 1, false}}) {
    SCOPED_TRACE(c.status);
    ev::ResetStoreForTest();
    fs::remove(Log());
    ASSERT_FALSE(ev::SafeStoreEvent(Event("e1", "ws-1")));
    platform_.ScriptEvents(std::vector<tf::Answer>(c.answers, tf::Answer{c.status, body}));
    const std::size_t before = platform_.PostedEvents().size();
    EXPECT_TRUE(ev::FlushEvents(session_));
    platform_.ScriptEvents({});
    EXPECT_EQ(platform_.PostedEvents().size(), before);
    EXPECT_EQ(LoggedEvents(), c.kept ? 1u : 0u);
    EXPECT_EQ(ev::StoredEventCount(), c.kept ? 1u : 0u);
    ASSERT_FALSE(ev::FlushEvents(session_));
    ASSERT_EQ(platform_.PostedEvents().size(), before + 1);
    EXPECT_EQ(IDs(platform_.PostedEvents().back()), c.kept ? std::vector<std::string>{"e1"} : std::vector<std::string>{});
    EXPECT_EQ(LoggedEvents(), 0u);
  }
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
constexpr int kChildEvents = 1000;
const bool kAppendingChild = [] {
  const char* prefix = std::getenv("VANTOREL_TEST_APPEND_PREFIX");
  if (prefix == nullptr) return false;
  for (int i = 0; i < kChildEvents; ++i) (void)ev::SafeStoreEvent(Event(std::string(prefix) + std::to_string(i)));
  std::_Exit(0);
}();

// Two processes append while this one flushes again and again: an append between a flush's
// read and its rewrite of the log must survive the rewrite.
TEST_F(Lifecycle, TwoProcessesAppendWhileAThirdFlushes) {
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::atomic<bool> appending{true};
  std::atomic<int> flushes{0};
  std::thread flusher([&] {
    while (appending || flushes < 3) {
      EXPECT_FALSE(ev::FlushEvents(session_));
      ++flushes;
    }
  });
  std::vector<std::unique_ptr<support::process::Process>> children;
  for (const char* prefix : {"a-", "b-"}) {
    auto child = support::process::Start(
        {.Program = self, .Env = {std::string("VANTOREL_TEST_APPEND_PREFIX=") + prefix}});
    EXPECT_TRUE(child) << child.error().Message();
    if (child) children.push_back(std::move(*child));
  }
  for (auto& child : children) {
    auto out = child->Wait();
    EXPECT_TRUE(out) << out.error().Message();
  }
  appending = false;
  flusher.join();
  ASSERT_EQ(children.size(), 2u);

  std::set<std::string> seen;
  for (const auto& batch : platform_.PostedEvents()) {
    for (const std::string& id : IDs(batch)) seen.insert(id);
  }
  for (const std::string& id : LoggedIDs()) seen.insert(id);
  int missing = 0;
  for (const char* prefix : {"a-", "b-"}) {
    for (int i = 0; i < kChildEvents; ++i) missing += seen.contains(prefix + std::to_string(i)) ? 0 : 1;
  }
  EXPECT_EQ(missing, 0) << "after " << flushes << " flushes";
}

// No service runs here: the environment may change.
TEST(LifecycleExecutionID, FromTheEnvironment) {
  const std::string valid = "{0190d7a4-1c2b-7def-8abc-0123456789ab}";
  support::testing::ScopedEnv id("VANTOREL_EXECUTION_ID", valid);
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
