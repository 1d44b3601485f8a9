// Configuration and state files as a checked-out project or two processes at once can make
// them: links to devices and FIFOs in their place, credentials in source URLs, and saves made
// at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/io.h"
#include "config/lockfile/lockfile.h"
#include "config/workflow/load.h"
#include "support/fs/fs.h"

namespace {

namespace fs = support::fs;
namespace wf = config::workflow;

class ProjectDir : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = fs::OS().MkdirTemp("", "vantorel-config-files-*");
    ASSERT_TRUE(d.has_value());
    dir_ = *d;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/.vantorel"));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }
  std::string dir_;
};

// A gen.yaml or gen.lock that is a link to /dev/zero, or a FIFO, ends the load at once with one
// line naming the file.
TEST_F(ProjectDir, DevicesAndFIFOsInPlaceOfTheFilesAreRefused) {
  ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/.vantorel/gen.yaml", "configVersion: 2.0.0\n"));
  const struct {
    const char* file;
    bool fifo;
  } cases[] = {{"gen.yaml", false}, {"gen.lock", false}, {"gen.yaml", true}, {"gen.lock", true}};
  for (const auto& c : cases) {
    const std::string path = dir_ + "/.vantorel/" + c.file;
    const std::string keep = dir_ + "/kept";
    (void)fs::OS().Rename(path, keep);
    if (c.fifo) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else ASSERT_FALSE(fs::OS().Symlink("/dev/zero", path));
    const auto start = std::chrono::steady_clock::now();
    auto loaded = config::Load(dir_);
    ASSERT_FALSE(loaded.has_value()) << c.file;
    EXPECT_NE(loaded.error().Message().find(path + ": not a regular file"), std::string::npos) << loaded.error().Message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(fs::OS().Remove(path));
    (void)fs::OS().Rename(keep, path);
  }
}

// The credentials of a source URL never reach workflow.lock, and the text written is the same
// on every save.
TEST_F(ProjectDir, SourceURLCredentialsAreMaskedInTheWorkflowLock) {
  wf::LockFile lock;
  lock.VantorelVersion = "1.0.0";
  wf::Source source;
  for (const char* location : {"https://user:PASSWORD@api.example.test/api.yaml?token=TOKEN&v=2#frag", "specs/local.yaml"}) {
    wf::Document d;
    d.Location = wf::LocationString(location);
    source.Inputs.push_back(d);
  }
  lock.Workflow.Sources["s"] = source;
  ASSERT_TRUE(wf::UpdateLockfile(dir_, [&](wf::LockFile& current) {
                current = lock;
                return support::Error();
              }).has_value());
  const std::string first = *fs::OS().ReadFile(dir_ + "/.vantorel/workflow.lock");
  EXPECT_EQ(first.find("PASSWORD"), std::string::npos) << first;
  EXPECT_EQ(first.find("TOKEN"), std::string::npos) << first;
  EXPECT_NE(first.find("https://REDACTED@api.example.test/api.yaml?token=REDACTED&v=REDACTED#frag"), std::string::npos)
      << first;
  EXPECT_NE(first.find("specs/local.yaml"), std::string::npos);
  ASSERT_TRUE(wf::UpdateLockfile(dir_, [&](wf::LockFile& current) {
                current = lock;
                return support::Error();
              }).has_value());
  EXPECT_EQ(*fs::OS().ReadFile(dir_ + "/.vantorel/workflow.lock"), first);
}

// Runs `work` in `n` child processes at once; the exit code of each.
std::vector<int> InProcesses(int n, const std::function<int(const std::string& who)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t child = ::fork();
    if (child == 0) _exit(work("p" + std::to_string(i)));
    children.push_back(child);
  }
  std::vector<int> codes;
  for (pid_t child : children) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) codes.push_back(-1);
    else codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return codes;
}

// One update as a writer that read the lock file earlier makes it (the generator and the
// patch detection do): read gen.lock, count one more update in the writer's own entry, and
// save that change under the lock over what the file holds by then; and the same count in
// workflow.lock. An update lost anywhere leaves some writer's count short.
int CountUpdate(const std::string& dir, const std::string& who) {
  auto bytes = fs::OS().ReadFile(dir + "/.vantorel/gen.lock");
  auto read = config::lockfile::Load(bytes ? *bytes : std::string());
  if (!read) return 2;
  std::shared_ptr<config::lockfile::LockFile> mine = *read;
  auto base = config::lockfile::Clone(*mine);
  if (!base) return 3;
  std::string& count = mine->Features[who]["updates"];
  count = std::to_string(count.empty() ? 1 : std::stoi(count) + 1);
  support::Error err = config::UpdateLockFile(dir, [&](config::lockfile::LockFile& current) {
    config::lockfile::ApplyChanges(**base, *mine, current);
    return support::Error();
  });
  if (err) return 4;
  auto saved = wf::UpdateLockfile(dir, [&](wf::LockFile& lock) {
    std::string& n = lock.Sources[who].SourceNamespace;
    n = std::to_string(n.empty() ? 1 : std::stoi(n) + 1);
    return support::Error();
  });
  return saved ? 0 : 5;
}

// Two and eight processes counting 500 updates each in one gen.lock and one workflow.lock keep
// every update of every writer.
TEST_F(ProjectDir, ConcurrentWritersLoseNoUpdate) {
  constexpr int kEach = 500;
  for (int processes : {2, 8}) {
    SCOPED_TRACE(processes);
    (void)fs::OS().Remove(dir_ + "/.vantorel/gen.lock");
    (void)fs::OS().Remove(dir_ + "/.vantorel/workflow.lock");
    const std::vector<int> codes = InProcesses(processes, [&](const std::string& who) {
      for (int i = 0; i < kEach; ++i) {
        if (int code = CountUpdate(dir_, who)) return code;
      }
      return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(processes, 0));
    auto loaded = config::Load(dir_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
    auto workflowLock = wf::LoadLockfile(dir_);
    ASSERT_TRUE(workflowLock.has_value()) << workflowLock.error().Message();
    for (int p = 0; p < processes; ++p) {
      const std::string who = "p" + std::to_string(p);
      EXPECT_EQ(loaded->LockFile->Features[who]["updates"], std::to_string(kEach)) << who;
      EXPECT_EQ(workflowLock->Sources[who].SourceNamespace, std::to_string(kEach)) << who;
    }
  }
}

// Two processes adding entries to gen.lock and workflow.lock at the same time lose none; what a
// killed save left beside the file goes with the next save.
TEST_F(ProjectDir, ConcurrentSavesKeepEveryUpdate) {
  constexpr int kEach = 250;
  auto work = [&](const std::string& who) {
    for (int i = 0; i < kEach; ++i) {
      const std::string key = who + "-" + std::to_string(i);
      support::Error err = config::UpdateLockFile(dir_, [&](config::lockfile::LockFile& lock) {
        config::lockfile::TrackedFile file;
        file.ID = key;
        lock.TrackedFiles->Set(key, file);
        return support::Error();
      });
      if (err) return 2;
      auto saved = wf::UpdateLockfile(dir_, [&](wf::LockFile& lock) {
        lock.Sources[key].SourceNamespace = key;
        return support::Error();
      });
      if (!saved) return 3;
    }
    return 0;
  };
  ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/.vantorel/.gen.lock.tmp-4242", "torn"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(work("child"));
  const int mine = work("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(mine, 0);

  auto loaded = config::Load(dir_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  EXPECT_EQ(loaded->LockFile->TrackedFiles->Len(), 2 * kEach);
  auto workflowLock = wf::LoadLockfile(dir_);
  ASSERT_TRUE(workflowLock.has_value()) << workflowLock.error().Message();
  EXPECT_EQ(workflowLock->Sources.size(), 2u * kEach);
  EXPECT_FALSE(fs::OS().Exists(dir_ + "/.vantorel/.gen.lock.tmp-4242"));

  // A change that fails writes nothing.
  support::Error refused = config::UpdateLockFile(dir_, [](config::lockfile::LockFile& lock) {
    lock.TrackedFiles->Set("never", {});
    return support::New("no");
  });
  EXPECT_EQ(refused.Message(), "no");
  EXPECT_EQ(config::Load(dir_)->LockFile->TrackedFiles->Len(), 2 * kEach);
}

// Writers killed at random moments, in the middle of a save or not, leave both lock files
// readable, and the next save succeeds.
TEST_F(ProjectDir, SavesKilledAtRandomMomentsLeaveReadableFiles) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        for (;;) (void)CountUpdate(dir_, "r" + std::to_string(round) + "-" + std::to_string(i));
      }
      ASSERT_GT(child, 0);
      children.push_back(child);
    }
    for (pid_t child : children) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 60)(random)));
      ::kill(child, SIGKILL);
    }
    for (pid_t child : children) ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    auto loaded = config::Load(dir_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
    auto workflowLock = wf::LoadLockfile(dir_);
    if (!workflowLock) {
      ASSERT_TRUE(support::Is(workflowLock.error(), fs::ErrNotExist)) << workflowLock.error().Message();
    }
  }
  EXPECT_EQ(CountUpdate(dir_, "after"), 0);
  EXPECT_EQ(config::Load(dir_)->LockFile->Features["after"]["updates"], "1");
  EXPECT_EQ(wf::LoadLockfile(dir_)->Sources["after"].SourceNamespace, "1");
}

}  // namespace
