/*
 * Runs real programs (sh, cat, sleep, printf) through Run and Start and checks the Output, the
 * exact error text and which errors Is and As find. Where stopping matters, a long sleep stands
 * against a much shorter limit, so a child that was not stopped shows up as a slow test. Some
 * tests change state that the whole process shares, such as PATH, signal handling or descriptors 0
 * to 2, and put it back before they end.
 */
#include "support/testing/env.h"
#include "support/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/fs/fs.h"
#include "support/testing/patience.h"

namespace {

namespace proc = support::process;
using namespace std::chrono_literals;

proc::Command Sh(std::string script) { return proc::Command{.Program = "sh", .Args = {"-c", std::move(script)}}; }

// Restores an environment variable when the test ends.
using support::testing::ScopedEnv;

// True once `pid` is gone or only a zombie waiting for its new parent.
bool ProcessEnded(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces or ')', so the last ')' is sought; the state
  // letter stands two further on. In "123 (sleep) Z 1" that is ')' at 10 and 'Z' at 12.
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(Process, CapturesOutputAndExitStatus) {
  auto out = proc::Run(Sh("printf 'one\\ntwo\\n'; printf 'warn\\n' >&2"));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Stdout, "one\ntwo\n");
  EXPECT_EQ(out->Stderr, "warn\n");
  EXPECT_EQ(out->ExitCode, 0);
  EXPECT_EQ(out->Signal, 0);
  EXPECT_TRUE(out->Success());

  auto failed = proc::Run(Sh("echo partial; echo 'fatal: not a repository' >&2; exit 3"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "run sh -c echo partial; echo 'fatal: not a repository' >&2; exit 3: exit status 3");
  const auto* o = support::As<proc::Output>(failed.error());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ExitCode, 3);
  EXPECT_EQ(o->Stdout, "partial\n");
  EXPECT_EQ(o->Stderr, "fatal: not a repository\n");
  EXPECT_FALSE(support::Is(failed.error(), proc::ErrTimeout));

  // $$ is the shell's own pid, so the child ends by a signal and ExitCode keeps its initial -1.
  auto signalled = proc::Run(Sh("kill -TERM $$"));
  ASSERT_FALSE(signalled);
  EXPECT_EQ(signalled.error().Message(), "run sh -c kill -TERM $$: signal: terminated");
  EXPECT_EQ(support::As<proc::Output>(signalled.error())->Signal, SIGTERM);
  EXPECT_EQ(support::As<proc::Output>(signalled.error())->ExitCode, -1);
}

TEST(Process, InheritedStreamsAreSharedNotCaptured) {
  proc::Command c = Sh("printf 'to the terminal\\n'; printf 'and its errors\\n' >&2; exit 4");
  c.InheritStdio = true;
  c.Stdin = "ignored";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The capture swaps descriptors 1 and 2 themselves, which is why it sees what the child writes
  // to them.
  auto out = proc::Run(c);
  // Both captures end before the first assertion, so that a failure message reaches the real
  // streams.
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(out);
  const auto* o = support::As<proc::Output>(out.error());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ExitCode, 4);
  EXPECT_EQ(o->Stdout, "");
  EXPECT_EQ(printed, "to the terminal\n");
  EXPECT_EQ(err, "and its errors\n");
}

TEST(Process, ArgumentsReachTheChildVerbatim) {
  const std::vector<std::string> args = {"a b", "", "$HOME", "x; rm -rf /", "'q'", "\"dq\"", "*", "tab\there", "ünï"};
  // printf repeats its format for each argument, giving one bracketed line apiece; the empty
  // argument shows as "[]".
  proc::Command cmd{.Program = "printf", .Args = {"[%s]\\n"}};
  cmd.Args.insert(cmd.Args.end(), args.begin(), args.end());
  auto out = proc::Run(cmd);
  ASSERT_TRUE(out) << out.error().Message();
  std::string want;
  for (const auto& a : args) want += "[" + a + "]\n";
  EXPECT_EQ(out->Stdout, want);
}

TEST(Process, StartFailuresSayWhy) {
  auto missing = proc::Run({.Program = "vantorel-no-such-tool", .Args = {"--help"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "run vantorel-no-such-tool --help: \"vantorel-no-such-tool\": executable file not found in $PATH");
  EXPECT_TRUE(support::Is(missing.error(), proc::ErrNotFound));

  auto badDir = proc::Run({.Program = "pwd", .Dir = "/no/such/folder"});
  ASSERT_FALSE(badDir);
  EXPECT_EQ(badDir.error().Message(), "run pwd: chdir /no/such/folder: no such file or directory");
  EXPECT_TRUE(support::Is(badDir.error(), support::fs::ErrNotExist));

  auto dir = support::fs::OS().MkdirTemp("", "proc-exec-*");
  ASSERT_TRUE(dir);
  ASSERT_FALSE(support::fs::OS().WriteFile(*dir + "/data.txt", "not a program\n"));
  // The path holds a '/', so PATH plays no part: the file exists but is not executable, which
  // LookPath turns into EACCES.
  auto notExec = proc::Run({.Program = *dir + "/data.txt"});
  ASSERT_FALSE(notExec);
  EXPECT_EQ(notExec.error().Message(), "run " + *dir + "/data.txt: exec " + *dir + "/data.txt: permission denied");
  EXPECT_TRUE(support::Is(notExec.error(), support::fs::ErrPermission));
  // Executable but no program: the system says so; no shell steps in.
  ASSERT_FALSE(support::fs::OS().WriteFile(*dir + "/noshebang", "echo hi\n", 0755));
  // LookPath accepts the execute bits; the failure comes from posix_spawn, hence "start" in the
  // message where the case above has "exec".
  auto noFormat = proc::Run({.Program = *dir + "/noshebang"});
  ASSERT_FALSE(noFormat);
  EXPECT_EQ(noFormat.error().Message(), "run " + *dir + "/noshebang: start " + *dir + "/noshebang: exec format error");
  EXPECT_FALSE(support::fs::OS().RemoveAll(*dir));

  auto empty = proc::Run({});
  ASSERT_FALSE(empty);
  EXPECT_TRUE(support::Is(empty.error(), proc::ErrNotFound));
}

TEST(Process, WorkingFolderAndRelativeProgram) {
  auto dir = support::fs::OS().MkdirTemp("", "proc-test-*");
  ASSERT_TRUE(dir);
  // The script prints its folder, so one line shows both that it was found and where it ran.
  ASSERT_FALSE(support::fs::OS().WriteFile(*dir + "/tool.sh", "#!/bin/sh\necho tool ran in \"$(pwd)\"\n", 0755));

  auto pwd = proc::Run({.Program = "pwd", .Dir = *dir});
  ASSERT_TRUE(pwd) << pwd.error().Message();
  EXPECT_EQ(pwd->Stdout, *dir + "\n");

  // A relative program path is found from the child's working folder.
  auto tool = proc::Run({.Program = "./tool.sh", .Dir = *dir});
  // Start does not look "./tool.sh" up itself, as that would search our own folder; it leaves the
  // path to the child.
  ASSERT_TRUE(tool) << tool.error().Message();
  EXPECT_EQ(tool->Stdout, "tool ran in " + *dir + "\n");
  EXPECT_FALSE(support::fs::OS().RemoveAll(*dir));
}

TEST(Process, RelativePathEntriesAreNotSearched) {
  auto dir = support::fs::OS().MkdirTemp("", "proc-path-*");
  ASSERT_TRUE(dir);
  ASSERT_FALSE(support::fs::OS().WriteFile(*dir + "/vantorel-fake-tool", "#!/bin/sh\necho fake\n", 0755));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string up;
  // Adds one "../" for each folder below the root: "/home/u" gives "../../", and a temporary
  // folder "/tmp/x" then becomes "../../tmp/x". In "/" itself nothing is added, as no name follows
  // the slash.
  for (const char* c = cwd; *c != '\0'; ++c) {
    if (*c == '/' && c[1] != '\0') up += "../";
  }
  const std::string relative = up + dir->substr(1);
  // Proves that the relative path does lead to the tool, so that not finding it below comes from
  // skipping the entry.
  ASSERT_TRUE(support::fs::OS().Exists(relative + "/vantorel-fake-tool"));
  {
    ScopedEnv path("PATH", relative + ":/usr/bin:/bin");
    auto out = proc::Run({.Program = "vantorel-fake-tool"});
    ASSERT_FALSE(out);
    EXPECT_TRUE(support::Is(out.error(), proc::ErrNotFound));
  }
  {
    ScopedEnv path("PATH", *dir + ":/usr/bin:/bin");
    auto out = proc::Run({.Program = "vantorel-fake-tool"});
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(out->Stdout, "fake\n");
    EXPECT_EQ(*proc::LookPath("vantorel-fake-tool"), *dir + "/vantorel-fake-tool");
  }
  EXPECT_FALSE(support::fs::OS().RemoveAll(*dir));
}

TEST(Process, EnvironmentInheritAddReplace) {
  ScopedEnv parent("VANTOREL_TEST_PARENT", "from-parent");
  ScopedEnv shadowed("VANTOREL_TEST_SHADOWED", "old");

  auto inherited = proc::Run(Sh("echo \"$VANTOREL_TEST_PARENT|$VANTOREL_TEST_SHADOWED|$VANTOREL_TEST_ADDED\""));
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->Stdout, "from-parent|old|\n");

  proc::Command added = Sh("echo \"$VANTOREL_TEST_PARENT|$VANTOREL_TEST_SHADOWED|$VANTOREL_TEST_ADDED\"");
  // The key ends at the first '=', so the first entry's value is "a=b". Of the two entries for one
  // key the later wins, and it replaces the inherited "old" as well.
  added.Env = {"VANTOREL_TEST_ADDED=a=b", "VANTOREL_TEST_SHADOWED=first", "VANTOREL_TEST_SHADOWED=new"};
  auto withAdded = proc::Run(added);
  ASSERT_TRUE(withAdded);
  EXPECT_EQ(withAdded->Stdout, "from-parent|new|a=b\n");

  // env prints its environment as it got it: exactly these two entries, in their order, with
  // nothing of ours.
  proc::Command replaced{.Program = "/usr/bin/env", .Env = {"ONLY=1", "SECOND=two"}, .InheritEnv = false};
  auto alone = proc::Run(replaced);
  ASSERT_TRUE(alone) << alone.error().Message();
  EXPECT_EQ(alone->Stdout, "ONLY=1\nSECOND=two\n");
}

TEST(Process, StandardInput) {
  std::string big;
  // Comes to 428890 bytes. cat writes back while input is still being fed, so Wait has to read and
  // write by turns, or both sides would block.
  for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + "\n";  // far beyond a pipe's buffer
  auto echoed = proc::Run({.Program = "cat", .Stdin = big});
  ASSERT_TRUE(echoed) << echoed.error().Message();
  EXPECT_EQ(echoed->Stdout, big);

  // A child that never reads its input is no failure and raises no SIGPIPE here.
  auto ignored = proc::Run({.Program = "true", .Stdin = big});
  ASSERT_TRUE(ignored) << ignored.error().Message();

  auto none = proc::Run({.Program = "cat"});  // reads /dev/null, ends at once
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Stdout, "");
  // Set but empty differs from unset: a pipe is made and then closed at the first write, so cat
  // still meets its end of input.
  auto empty = proc::Run({.Program = "cat", .Stdin = ""});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Stdout, "");
}

TEST(Process, StreamsLinesToCallbacks) {
  std::vector<std::string> out, err;
  proc::Command cmd = Sh("printf 'a\\n\\nb\\n'; printf 'e1\\n' >&2; printf 'tail'");
  cmd.OnStdout = [&](std::string_view line) { out.emplace_back(line); };
  cmd.OnStderr = [&](std::string_view line) { err.emplace_back(line); };
  auto res = proc::Run(cmd);
  ASSERT_TRUE(res) << res.error().Message();
  // The blank line arrives as "", and "tail", which has no newline, is handed over when the stream
  // ends.
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b", "tail"}));
  EXPECT_EQ(err, (std::vector<std::string>{"e1"}));
  EXPECT_EQ(res->Stdout, "");  // streamed, not kept

  // Long output split across many reads still arrives as whole lines.
  std::size_t lines = 0;
  bool whole = true;
  proc::Command many = Sh("i=0; while [ $i -lt 3000 ]; do echo \"line-$i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"; i=$((i+1)); done");
  many.OnStdout = [&](std::string_view line) {
    whole = whole && line.rfind("line-", 0) == 0 && line.size() > 38;
    ++lines;
  };
  ASSERT_TRUE(proc::Run(many));
  EXPECT_EQ(lines, 3000u);
  EXPECT_TRUE(whole);
}

TEST(Process, CallbackExceptionStopsTheChild) {
  proc::Command cmd = Sh("echo first; sleep 20");
  cmd.OnStdout = [](std::string_view) { throw std::runtime_error("disk full"); };
  const auto start = std::chrono::steady_clock::now();
  auto res = proc::Run(cmd);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Message(), "run sh -c echo first; sleep 20: output callback: disk full");
  // Far below the child's 20 s. Kill reaches just the child here, as there is no group without
  // Timeout or Cancel; Wait still returns because it closes its pipe ends instead of awaiting end
  // of output.
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(10s));
}

TEST(Process, TimeoutKillsTheWholeGroup) {
  const auto start = std::chrono::steady_clock::now();
  // $! is the pid of the background sleep, printed so that the test can look for it after the
  // kill.
  proc::Command cmd = Sh("sleep 30 & echo $!; wait");
  cmd.Timeout = 300ms;
  auto res = proc::Run(cmd);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Message(), "run sh -c sleep 30 & echo $!; wait: timed out after 300ms");
  EXPECT_TRUE(support::Is(res.error(), proc::ErrTimeout));
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, support::testing::Scaled(10s));
  const auto* out = support::As<proc::Output>(res.error());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Signal, SIGKILL);
  const int helper = std::atoi(out->Stdout.c_str());
  ASSERT_GT(helper, 0) << out->Stdout;
  // The helper is not our child: once killed it stays a zombie until its new parent reaps it, and
  // the signal takes a moment to act, hence the polling.
  const bool ended = support::testing::WaitUntil([&] { return ProcessEnded(helper); }, 2s);
  EXPECT_TRUE(ended) << "helper " << helper << " outlived the time-out";

  // Within its time a child runs to the end.
  proc::Command quick = Sh("echo done");
  quick.Timeout = 1500ms;
  auto fine = proc::Run(quick);
  ASSERT_TRUE(fine) << fine.error().Message();
  EXPECT_EQ(fine->Stdout, "done\n");

  // A child that closed its output is still bound by the time-out, and still waited for.
  proc::Command silent = Sh("exec >&- 2>&-; sleep 30");
  // Both outputs reach their end early, so just the missing exit keeps Wait's loop going until the
  // deadline.
  silent.Timeout = 200ms;
  auto mute = proc::Run(silent);
  ASSERT_FALSE(mute);
  EXPECT_TRUE(support::Is(mute.error(), proc::ErrTimeout)) << mute.error().Message();
  // Here the exit comes 0.2 s after the streams close; returning at their end would miss the
  // status 4.
  auto closedEarly = proc::Run(Sh("exec >&- 2>&-; sleep 0.2; exit 4"));
  ASSERT_FALSE(closedEarly);
  EXPECT_EQ(support::As<proc::Output>(closedEarly.error())->ExitCode, 4);

  proc::Command slow{.Program = "sleep", .Args = {"5"}, .Timeout = 1500ms};
  auto late = proc::Run(slow);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "run sleep 5: timed out after 1.5s");
}

TEST(Process, CancelStopsTheChildWithItsCause) {
  // Atomic because the trigger thread sets it while Wait, on this thread, reads it through Cancel.
  std::atomic<bool> stop{false};
  const support::Error cause = support::New("context canceled");
  proc::Command cmd{.Program = "sleep", .Args = {"20"}};
  cmd.Cancel = [&]() -> support::Error { return stop ? cause : support::Error(); };
  std::thread trigger([&] {
    std::this_thread::sleep_for(100ms);
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto res = proc::Run(cmd);
  trigger.join();
  ASSERT_FALSE(res);
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(10s));
  EXPECT_EQ(res.error().Message(), "run sleep 20: cancelled: context canceled");
  EXPECT_TRUE(support::Is(res.error(), proc::ErrCancelled));
  EXPECT_TRUE(support::Is(res.error(), cause));
  EXPECT_FALSE(support::Is(res.error(), proc::ErrTimeout));
}

TEST(Process, KillDuringWaitAndNoZombies) {
  auto started = proc::Start({.Program = "sleep", .Args = {"20"}});
  ASSERT_TRUE(started) << started.error().Message();
  proc::Process& p = **started;
  std::thread killer([&] {
    std::this_thread::sleep_for(50ms);
    p.Kill();
  });
  auto res = p.Wait();
  killer.join();
  ASSERT_FALSE(res);
  // A Kill from outside is not one of Wait's own reasons to stop, so it is reported as a plain
  // signal.
  EXPECT_EQ(res.error().Message(), "run sleep 20: signal: killed");
  p.Kill();  // after the end: harmless
  auto again = p.Wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "run sleep 20: already waited for");

  // Dropping an unwaited process kills and reaps it.
  int pid = 0;
  {
    auto dropped = proc::Start({.Program = "sleep", .Args = {"20"}});
    ASSERT_TRUE(dropped);
    pid = (*dropped)->Pid();
  }
  errno = 0;
  // A child still running would give 0 and a zombie its pid; -1 with ECHILD means that it was
  // already reaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Process, ChildStartsClean) {
  // A descriptor of ours without close-on-exec stays out of the child.
  const int plain = ::open("/dev/null", O_RDONLY);
  // F_DUPFD takes the lowest free number from 77 up and clears close-on-exec. The high number
  // keeps clear of those the shell may open for itself.
  const int leaked = ::fcntl(plain, F_DUPFD, 77);
  ::close(plain);
  ASSERT_GE(leaked, 77);
  auto fds = proc::Run(Sh("[ ! -e /proc/self/fd/" + std::to_string(leaked) + " ]"));
  EXPECT_TRUE(fds) << fds.error().Message();
  ::close(leaked);

  // Ignored and blocked signals of ours are not the child's.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &ignore, &old);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
  // Were SIGUSR1 still ignored, the kill would do nothing and sh would exit with 0 after its
  // sleep, so a successful run is what fails this test.
  auto usr1 = proc::Run(Sh("kill -USR1 $$; sleep 5"));
  auto term = proc::Run(Sh("kill -TERM $$; sleep 5"));
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGUSR1, &old, nullptr);
  // Judged after the signal state is restored, because a failing ASSERT leaves the function at
  // once.
  ASSERT_FALSE(usr1);
  EXPECT_EQ(support::As<proc::Output>(usr1.error())->Signal, SIGUSR1);
  ASSERT_FALSE(term);
  EXPECT_EQ(support::As<proc::Output>(term.error())->Signal, SIGTERM);
}

TEST(Process, WorksWithOurStandardStreamsClosed) {
  // As under a CI runner without standard input, or a daemon: the pipes take the low numbers.
  int saved[3];
  // The copies start at 10 to leave 0 to 2 free for Start's pipes, and close-on-exec keeps them
  // out of the child.
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  auto out = proc::Run(proc::Command{.Program = "sh", .Args = {"-c", "cat; echo err >&2"}, .Stdin = "in\n"});
  // Put back before the assertions, which need the real streams to print a failure.
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Stdout, "in\n");
  EXPECT_EQ(out->Stderr, "err\n");
}

TEST(Process, ManyAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string word = std::to_string(t) + "-" + std::to_string(i);
        // cat ends when every write end of its input is closed. A copy leaked into another
        // thread's child would keep it waiting, which close-on-exec on the pipes prevents.
        auto out = proc::Run({.Program = "cat", .Stdin = word});
        if (out && out->Stdout == word) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 30);
}

TEST(Process, CommandString) {
  EXPECT_EQ((proc::Command{.Program = "git", .Args = {"status", "--short"}}).String(), "git status --short");
  EXPECT_EQ((proc::Command{.Program = "make"}).String(), "make");
}

}  // namespace
