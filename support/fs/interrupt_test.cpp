#include "support/fs/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/fs/fs.h"

namespace {

namespace fs = support::fs;

TEST(InterruptCleanup, GuardsRegisterForTheirLifetime) {
  const std::size_t before = fs::RegisteredInterruptCleanups();
  {
    fs::InterruptCleanup a("/tmp/a");
    fs::InterruptCleanup b("/tmp/b");
    fs::InterruptCleanup none("");  // nothing to remove
    fs::InterruptCleanup tooLong(std::string(5000, 'x'));
    EXPECT_EQ(fs::RegisteredInterruptCleanups(), before + 2);
  }
  EXPECT_EQ(fs::RegisteredInterruptCleanups(), before);
}

// A child with the handler installed is interrupted while it holds two registered files and
// one it let go: those two are gone, the other is kept, and the status is 128 + the signal.
TEST(InterruptCleanup, InterruptionRemovesRegisteredFilesAndExitsWith128PlusTheSignal) {
  auto dir = fs::OS().MkdirTemp("", "interrupt-*");
  ASSERT_TRUE(dir.has_value());
  for (int sig : {SIGINT, SIGTERM}) {
    const std::string a = *dir + "/a", b = *dir + "/b", kept = *dir + "/kept";
    for (const std::string& p : {a, b, kept}) ASSERT_FALSE(fs::OS().WriteFile(p, "x"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fs::InstallInterruptCleanup();
      { fs::InterruptCleanup released(kept); }
      fs::InterruptCleanup first(a);
      fs::InterruptCleanup second(b);
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_FALSE(fs::OS().Stat(a).has_value());
    EXPECT_FALSE(fs::OS().Stat(b).has_value());
    EXPECT_TRUE(fs::OS().Stat(kept).has_value());
  }
  (void)fs::OS().RemoveAll(*dir);
}

// A process group registered with the handler gets SIGTERM when the process is interrupted:
// the group's member, which would otherwise sleep on, ends by that signal.
TEST(InterruptCleanup, InterruptionStopsRegisteredProcessGroups) {
  const pid_t member = ::fork();
  ASSERT_GE(member, 0);
  if (member == 0) {
    ::setpgid(0, 0);
    ::alarm(20);  // ends by SIGALRM, and fails the test, if the handler never stops it
    for (;;) ::pause();
  }
  ::setpgid(member, member);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fs::InstallInterruptCleanup();
    fs::InterruptStopGroup none(0);  // nothing to stop
    fs::InterruptStopGroup group(member);
    ::raise(SIGTERM);
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  int memberStatus = 0;
  ASSERT_EQ(::waitpid(member, &memberStatus, 0), member);
  ASSERT_TRUE(WIFSIGNALED(memberStatus));
  EXPECT_EQ(WTERMSIG(memberStatus), SIGTERM);
}

}  // namespace
