// Configuration and state files as a checked-out project or two processes at once can make
// them: links to devices and FIFOs in their place, credentials in source URLs, and saves made
// at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "config/io.h"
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
  ASSERT_TRUE(wf::SaveLockfile(dir_, lock).has_value());
  const std::string first = *fs::OS().ReadFile(dir_ + "/.vantorel/workflow.lock");
  EXPECT_EQ(first.find("PASSWORD"), std::string::npos) << first;
  EXPECT_EQ(first.find("TOKEN"), std::string::npos) << first;
  EXPECT_NE(first.find("https://REDACTED@api.example.test/api.yaml?token=REDACTED&v=REDACTED#frag"), std::string::npos)
      << first;
  EXPECT_NE(first.find("specs/local.yaml"), std::string::npos);
  ASSERT_TRUE(wf::SaveLockfile(dir_, lock).has_value());
  EXPECT_EQ(*fs::OS().ReadFile(dir_ + "/.vantorel/workflow.lock"), first);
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

}  // namespace
