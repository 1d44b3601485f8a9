#include "generator/pkg/jstemplate/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace generator::jstemplate {
namespace {

// What the queue's writes left behind, as a folder would hold it.
struct Files {
  std::mutex mu;
  std::map<std::string, std::string> content;
  void Put(const std::string& path, const std::string& text) {
    std::lock_guard lock(mu);
    content[path] = text;
  }
  std::string Get(const std::string& path) {
    std::lock_guard lock(mu);
    return content.contains(path) ? content[path] : "<missing>";
  }
};

// Files are written off the caller's thread; a failing write does not stop the others, and
// Close names the file that failed.
TEST(OutputQueue, WritesOffTheCallersThreadAndReportsTheFirstFailure) {
  Files files;
  OutputQueue queue(support::Context(), 3, 2);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> offThread = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string path = "src/F" + std::to_string(i) + ".java";
    ASSERT_FALSE(queue.Submit(support::Context(), path, [&, path, i](const support::Context&) -> support::Error {
      if (std::this_thread::get_id() != caller) ++offThread;
      if (i == 7) return support::New("formatter crashed");
      files.Put(path, "class F" + std::to_string(i));
      return {};
    }));
  }
  support::Error err = queue.Close();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "failed to write file src/F7.java: formatter crashed");
  EXPECT_EQ(offThread, 20);
  EXPECT_EQ(files.Get("src/F19.java"), "class F19");
  EXPECT_EQ(files.Get("src/F7.java"), "<missing>");
  EXPECT_TRUE(queue.Submit(support::Context(), "late.txt", [](const support::Context&) { return support::Error(); }));
}

// Two writes of one path keep their order even when the first is slow, and a reader waiting
// for a path sees what was queued for it.
TEST(OutputQueue, WritesOfOnePathKeepTheirOrderAndReadersWaitForThem) {
  Files files;
  OutputQueue queue(support::Context(), 4);
  ASSERT_FALSE(queue.Submit(support::Context(), "README.md", [&](const support::Context&) -> support::Error {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    files.Put("README.md", "first");
    return {};
  }));
  ASSERT_FALSE(queue.Submit(support::Context(), "README.md", [&](const support::Context&) -> support::Error {
    files.Put("README.md", "second");
    return {};
  }));
  ASSERT_FALSE(queue.Submit(support::Context(), "docs/a.md", [&](const support::Context&) -> support::Error {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    files.Put("docs/a.md", "a");
    // The write's own reads of its path (custom code regions) do not wait for themselves.
    queue.WaitFor("docs/a.md");
    return {};
  }));
  queue.WaitFor("README.md");
  EXPECT_EQ(files.Get("README.md"), "second");
  queue.WaitFor("docs/a.md");
  EXPECT_EQ(files.Get("docs/a.md"), "a");
  EXPECT_FALSE(queue.Close());
}

// A write runs under the queue's context: the submitter's (a render worker's) may end before
// its files are written, and that must not cancel their formatting.
TEST(OutputQueue, WritesOutliveTheContextOfTheirSubmitter) {
  OutputQueue queue(support::Background(), 1);
  std::atomic<bool> done = false, sawCancel = false;
  {
    auto [worker, cancel] = support::WithCancel(support::Background());
    ASSERT_FALSE(queue.Submit(worker, "slow.go", [&](const support::Context&) -> support::Error {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return {};
    }));
    ASSERT_FALSE(queue.Submit(worker, "after.go", [&](const support::Context& c) -> support::Error {
      sawCancel = c.Done();
      done = true;
      return {};
    }));
    cancel();
  }
  EXPECT_FALSE(queue.Close());
  EXPECT_TRUE(done);
  EXPECT_FALSE(sawCancel);
}

}  // namespace
}  // namespace generator::jstemplate
