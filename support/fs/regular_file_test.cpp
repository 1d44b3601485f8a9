// Reading files that outside input names, and the lock around a load-modify-save.
#include "support/fs/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/fs/file_lock.h"
#include "support/fs/fs.h"

namespace support::fs {
namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = OS().MkdirTemp("", "vantorel-regular-*");
    ASSERT_TRUE(d.has_value());
    dir_ = *d;
  }
  void TearDown() override { (void)OS().RemoveAll(dir_); }
  std::string dir_;
};

// Devices, FIFOs and links to them are refused at once (a FIFO would block, /dev/zero never
// ends); regular files are read up to the limit, links followed to them.
TEST_F(RegularFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
  ASSERT_FALSE(OS().WriteFile(dir_ + "/a.yaml", "a: 1\n"));
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  ASSERT_FALSE(OS().Symlink("/dev/zero", dir_ + "/zero.yaml"));
  ASSERT_FALSE(OS().Symlink(dir_ + "/fifo", dir_ + "/fifo.yaml"));
  ASSERT_FALSE(OS().Symlink("a.yaml", dir_ + "/link.yaml"));
  ASSERT_FALSE(OS().WriteFile(dir_ + "/big.yaml", std::string(101, '#')));
  EXPECT_EQ(*ReadRegularFile(OS(), dir_ + "/a.yaml"), "a: 1\n");
  EXPECT_EQ(*ReadRegularFile(OS(), dir_ + "/link.yaml"), "a: 1\n");
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"/zero.yaml", "/fifo.yaml", "/fifo"}) {
    auto got = ReadRegularFile(OS(), dir_ + name);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().Message(), "open " + dir_ + name + ": not a regular file");
    EXPECT_EQ(CheckRegularFile(OS(), dir_ + name).Message(), "open " + dir_ + name + ": not a regular file");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(ReadRegularFile(OS(), dir_ + "/big.yaml", 100).error().Message(),
            "read " + dir_ + "/big.yaml: file is larger than 100 bytes");
  EXPECT_TRUE(ReadRegularFile(OS(), dir_ + "/big.yaml", 101).has_value());
  EXPECT_EQ(CheckRegularFile(OS(), dir_ + "/big.yaml", 100).Message(),
            "read " + dir_ + "/big.yaml: file is larger than 100 bytes");
  EXPECT_FALSE(CheckRegularFile(OS(), dir_ + "/link.yaml"));
  EXPECT_TRUE(Is(CheckRegularFile(OS(), dir_ + "/missing"), ErrNotExist));
  EXPECT_TRUE(Is(ReadRegularFile(OS(), dir_ + "/missing").error(), ErrNotExist));
  EXPECT_FALSE(ReadRegularFile(OS(), dir_).has_value());

  auto mem = NewMemFS();
  ASSERT_FALSE(mem->WriteFile("/m.yaml", std::string(50, 'm')));
  EXPECT_TRUE(ReadRegularFile(*mem, "/m.yaml", 50).has_value());
  EXPECT_EQ(ReadRegularFile(*mem, "/m.yaml", 49).error().Message(), "read /m.yaml: file is larger than 49 bytes");
}

// Standard input under the limit: a larger file given as input is refused at once, a pipe
// once more than the limit has arrived; what fits is read whole. (Each case in a child of its
// own, whose standard input it replaces.)
TEST_F(RegularFileTest, StandardInputIsReadUpToTheLimit) {
  ASSERT_FALSE(OS().WriteFile(dir_ + "/big.yaml", std::string(101, '#')));
  const std::string tooLarge = "read standard input: file is larger than 100 bytes";
  auto inChild = [&](const std::function<int()>& setUp, const std::string& want) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int in = setUp();
      if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) _exit(2);
      auto got = ReadStandardInput(100);
      if (want.empty()) _exit(got && got->size() == 50 ? 0 : 3);
      _exit(!got && got.error().Message() == want ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << want;
  };
  auto pipeOf = [](std::size_t bytes) {
    return [bytes] {
      int fds[2];
      if (::pipe(fds) != 0) return -1;
      if (::fork() == 0) {
        const std::string text(bytes, 'x');
        (void)!::write(fds[1], text.data(), text.size());
        _exit(0);
      }
      ::close(fds[1]);
      return fds[0];
    };
  };
  inChild([&] { return ::open((dir_ + "/big.yaml").c_str(), O_RDONLY); }, tooLarge);
  inChild(pipeOf(150), tooLarge);
  inChild(pipeOf(50), "");
}

// Two processes that each add to one file under its lock lose nothing of the other's work;
// the temporaries of an interrupted write go with the next save.
TEST_F(RegularFileTest, TheLockKeepsConcurrentLoadModifySavesWhole) {
  const std::string path = dir_ + "/count.txt";
  ASSERT_FALSE(OS().WriteFile(path, "0"));
  constexpr int kEach = 300;
  auto work = [&] {
    for (int i = 0; i < kEach; ++i) {
      auto held = FileLock::Acquire(Context(), path, std::chrono::milliseconds(1));
      if (!held) _exit(2);
      auto text = OS().ReadFile(path);
      if (!text) _exit(3);
      if (OS().WriteFileAtomic(path, std::to_string(std::stoi(*text) + 1))) _exit(4);
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    _exit(0);
  }
  work();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(*OS().ReadFile(path), std::to_string(2 * kEach));

  // A lock held elsewhere keeps a waiter out until its context ends.
  auto held = FileLock::Acquire(Context(), path);
  ASSERT_TRUE(held.has_value());
  auto [ctx, cancel] = WithTimeout(Context(), std::chrono::milliseconds(100));
  auto second = FileLock::Acquire(ctx, path);
  cancel();
  EXPECT_FALSE(second.has_value());

  ASSERT_FALSE(OS().WriteFile(dir_ + "/.count.txt.tmp-12345", "torn"));
  ASSERT_FALSE(OS().WriteFile(dir_ + "/.count.txt.tmp-x", "not ours"));
  RemoveStaleTemporaries(path);
  EXPECT_FALSE(OS().Exists(dir_ + "/.count.txt.tmp-12345"));
  EXPECT_TRUE(OS().Exists(dir_ + "/.count.txt.tmp-x"));
}

}  // namespace
}  // namespace support::fs
