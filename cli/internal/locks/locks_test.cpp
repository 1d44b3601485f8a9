#include "cli/internal/locks/locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/patience.h"

namespace locks = cli::locks;
using namespace std::chrono_literals;

namespace {

// Each test gets its own temporary folder, so lock files never meet those of a real CLI.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old) oldTmp_ = old;
    auto dir = support::fs::OS().MkdirTemp("", "locks-test-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_) {
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    (void)support::fs::OS().RemoveAll(dir_);
  }

  // Holds the lock file from another process with util-linux's flock until killed.
  std::unique_ptr<support::process::Process> HoldElsewhere(const std::string& path) {
    std::string ready = dir_ + "/ready";
    support::process::Command cmd{.Program = "flock", .Args = {"-x", "-o", path, "sh", "-c", "touch \"$0\"; exec sleep 60", ready}};
    cmd.Timeout = 120s;  // a group of its own, so Kill takes the sleeping shell too
    auto p = support::process::Start(cmd);
    EXPECT_TRUE(p.has_value());
    if (!p) return nullptr;
    EXPECT_TRUE(support::testing::WaitUntil([&] { return support::fs::OS().Exists(ready); }, 5s));
    return std::move(*p);
  }

  std::string dir_;
  std::optional<std::string> oldTmp_;
};

TEST_F(LockTest, FreeLockSucceedsAtOnceEvenWithAnEndedContext) {
  auto m = locks::newInterProcessMutex({"a.lock"});
  EXPECT_EQ(m.Path(), dir_ + "/a.lock");
  EXPECT_EQ(m.Name, "a.lock");
  auto [ctx, cancel] = support::WithCancel(support::Background());
  cancel();
  locks::TryLockResult r = *m.TryLock(ctx, 1s).Receive();
  EXPECT_EQ(r.Attempt, 0);
  EXPECT_FALSE(r.Error);
  EXPECT_TRUE(r.Success);
  auto info = support::fs::OS().Stat(m.Path());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Mode & 0777, 0600u);
  // Held by this process already: success at once.
  EXPECT_TRUE(m.TryLock(support::Background(), 1s).Receive()->Success);
  EXPECT_FALSE(m.Unlock());
  EXPECT_FALSE(m.Unlock());  // not held: nothing to do
  EXPECT_TRUE(support::fs::OS().Exists(m.Path()));
}

TEST_F(LockTest, HeldByAnotherProcessUntilReleased) {
  auto m = locks::newInterProcessMutex({"b.lock"});
  auto holder = HoldElsewhere(m.Path());
  ASSERT_NE(holder, nullptr);
  auto start = std::chrono::steady_clock::now();
  auto reports = m.TryLock(support::Background(), 200ms);
  locks::TryLockResult r0 = *reports.Receive();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);  // a full delay before the first report
  EXPECT_EQ(r0.Attempt, 0);
  EXPECT_FALSE(r0.Success);
  EXPECT_FALSE(r0.Error);
  locks::TryLockResult r1 = *reports.Receive();
  EXPECT_EQ(r1.Attempt, 1);
  EXPECT_FALSE(r1.Success);
  holder->Kill();
  (void)holder->Wait();
  // A later attempt finds the lock free; report numbers run on without a gap.
  int last = 1;
  for (;;) {
    locks::TryLockResult r = *reports.Receive();
    EXPECT_EQ(r.Attempt, last + 1);
    EXPECT_FALSE(r.Error);
    last = r.Attempt;
    if (r.Success) break;
    ASSERT_LT(last, 10);
  }
  // While we hold it, the outside program cannot take it.
  auto probe = support::process::Run({.Program = "flock", .Args = {"-n", m.Path(), "true"}});
  EXPECT_FALSE(probe.has_value());
  EXPECT_FALSE(m.Unlock());
  EXPECT_TRUE(support::process::Run({.Program = "flock", .Args = {"-n", m.Path(), "true"}}).has_value());
}

TEST_F(LockTest, CancelWhileBusyEndsTheWait) {
  auto m = locks::newInterProcessMutex({"c.lock"});
  auto holder = HoldElsewhere(m.Path());
  ASSERT_NE(holder, nullptr);
  auto [ctx, cancel] = support::WithCancel(support::Background());
  auto reports = m.TryLock(ctx, 100ms);
  EXPECT_FALSE(reports.Receive()->Success);
  cancel();
  locks::TryLockResult r = *reports.Receive();
  EXPECT_FALSE(r.Success);
  EXPECT_TRUE(support::Is(r.Error, support::ErrCanceled));
  std::this_thread::sleep_for(250ms);
  locks::TryLockResult more;
  EXPECT_NE(reports.TryReceive(more), support::task::ChannelStatus::Ok);
}

TEST_F(LockTest, FailuresNameThePid) {
  const std::string pid = std::to_string(::getpid());
  // A folder that does not exist.
  ::setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  auto m = locks::newInterProcessMutex({"d.lock"});
  locks::TryLockResult r = *m.TryLock(support::Background(), 1s).Receive();
  EXPECT_EQ(r.Attempt, 0);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Error.Message(), "failed to acquire lock (pid " + pid + "): open " + dir_ +
                                   "/missing/d.lock: no such file or directory");
  EXPECT_TRUE(support::Is(r.Error, support::fs::ErrNotExist));
  // A link planted in place of the lock file is not followed.
  ::setenv("TMPDIR", dir_.c_str(), 1);
  ASSERT_FALSE(support::fs::OS().Symlink(dir_ + "/elsewhere", dir_ + "/e.lock"));
  auto linked = locks::newInterProcessMutex({"e.lock"});
  r = *linked.TryLock(support::Background(), 1s).Receive();
  EXPECT_FALSE(r.Success);
  EXPECT_TRUE(r.Error.Message().starts_with("failed to acquire lock (pid " + pid + "): open "));
  EXPECT_FALSE(support::fs::OS().Exists(dir_ + "/elsewhere"));
}

TEST_F(LockTest, UpdateLockIsOneInstance) {
  locks::InterProcessMutex& a = locks::CLIUpdateLock();
  EXPECT_EQ(&a, &locks::CLIUpdateLock());
  EXPECT_EQ(a.Name, "vantorel-cli-update-mutex.lock");
}

}  // namespace
