/*
 * Runs a whole generation in watch mode on a second thread while the test plays the developer,
 * editing real files and typing into a pipe. Edits reach the run as file events, and their effect
 * is observed through the engine's render counter and the log. Since the two threads share the
 * engine, its hooks are changed when no render is in progress, after `Start` or `SettledRenders`.
 * The run's errors are read once its thread has been joined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "generator/pkg/generate/generate_test_util.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;
using namespace std::chrono_literals;

// A run in watch mode on a thread of its own, its input a pipe the test writes to.
class Watch_ : public GenerateTest {
 protected:
  void SetUp() override {
    GenerateTest::SetUp();
    // The folder lies beside the output folder, not in it, so it is removed separately here and in
    // `TearDown`.
    location_ = out_ + "_templates";
    (void)fs::OS().RemoveAll(location_);
    // Both toy and common must exist or the watch refuses to start; includes adds a nested folder
    // that has to be found by the walk.
    for (const char* f : {"/templates/toy/main.ts", "/templates/toy/includes/a.ts", "/templates/common/c.ts"}) {
      ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(location_ + f)));
      ASSERT_FALSE(fs::OS().WriteFile(location_ + f, "// v1\n"));
    }
    ASSERT_EQ(::pipe(pipe_), 0);
  }
  // The pipe is closed before the join. If a test stopped early, the run is still waiting for
  // input, and the closed pipe makes its read fail or end, which ends the watch; joining first
  // could wait forever.
  void TearDown() override {
    for (int fd : pipe_) {
      if (fd >= 0) ::close(fd);
    }
    if (runner_.joinable()) runner_.join();
    (void)fs::OS().RemoveAll(location_);
    GenerateTest::TearDown();
  }
  // The "Press 'c'" line is logged after the first render and after the folders are watched. Once
  // it is seen, the render count is 1 and a following edit cannot be missed.
  void Start() {
    g_ = Make();
    g_->watchTemplatesLocation = location_;
    g_->watchInputFD = pipe_[0];
    runner_ = std::thread([this] { errs_ = Run(*g_, testutil::Doc(testutil::kThreeOps)); });
    ASSERT_TRUE(WaitFor([&] { return LogText().find("Press 'c'") != std::string::npos; })) << LogText();
  }
  void Type(const std::string& text) { ASSERT_EQ(::write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void Finish() {
    Type("c\n");
    runner_.join();
  }
  void Edit(const std::string& rel, const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(location_ + rel, text)); }
  template <class F>
  static bool WaitFor(F done, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    // One last check after the deadline, for a condition that came true during the final sleep.
    return done();
  }
  int Renders() { return engine_->renders.load(); }
  // The count once no render has started for a while (longer than a slow render takes).
  int SettledRenders() {
    int seen = Renders();
    for (;;) {
      // 900 ms outlasts the 600 ms slow render used below, so a render queued behind a slow one
      // starts within the wait and is counted.
      std::this_thread::sleep_for(900ms);
      if (Renders() == seen) return seen;
      seen = Renders();
    }
  }

  std::string location_;
  int pipe_[2] = {-1, -1};
  std::shared_ptr<Generator> g_;
  std::thread runner_;
  Errors errs_;
};

TEST_F(Watch_, OneEditRendersOnceABurstAtMostOnceMoreAndCEndsIt) {
  Start();
  EXPECT_EQ(Renders(), 1);
  EXPECT_TRUE(engine_->lastFromDisk) << "the first render reads the folder's templates";
  EXPECT_NE(LogText().find("run as code in the generator\t{\"folder\": \"" + location_ + "\"}"), std::string::npos)
      << LogText();

  // The watch listens for a file being closed after writing, not for each write, so this edit is
  // one event and one render.
  Edit("/templates/toy/main.ts", "// v2\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == 2; }));
  EXPECT_EQ(SettledRenders(), 2);
  EXPECT_NE(LogText().find("watchTemplates event: WRITE /toy/main.ts"), std::string::npos) << LogText();

  // Three edits while a slow render runs: one render more, not three.
  engine_->BeforeRender = [] { std::this_thread::sleep_for(600ms); };
  Edit("/templates/common/c.ts", "// v2\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == 3; }));
  // The slow render has about 500 ms left here, so all three edits fall inside it. The first takes
  // the queue's one waiting place and the other two are dropped, which gives render 4 and no
  // fifth.
  std::this_thread::sleep_for(100ms);
  Edit("/templates/toy/main.ts", "// v3\n");
  Edit("/templates/toy/includes/a.ts", "// v2\n");
  Edit("/templates/common/c.ts", "// v3\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == 4; }));
  EXPECT_EQ(SettledRenders(), 4);
  engine_->BeforeRender = nullptr;

  // A permission change renders nothing; a file in a new folder does.
  ASSERT_EQ(::chmod((location_ + "/templates/toy/main.ts").c_str(), 0600), 0);
  EXPECT_EQ(SettledRenders(), 4);
  ASSERT_FALSE(fs::OS().MkdirAll(location_ + "/templates/toy/fresh"));
  // The watch on a new folder is added before the render for its creation is started, so after
  // render 5 edits inside it are noticed.
  ASSERT_TRUE(WaitFor([&] { return Renders() == 5; })) << "creating the folder is a change";
  SettledRenders();
  const int before = Renders();
  Edit("/templates/toy/fresh/new.ts", "// new\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == before + 1; })) << "the new folder is watched";

  // Trimmed, this is "nope" and not "c", so the watch goes on reading lines.
  Type("  nope  \n");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(runner_.joinable());
  Finish();
  EXPECT_TRUE(errs_.empty()) << Messages(errs_);
  EXPECT_FALSE(g_->shouldReadTemplatesFromDisk);
  EXPECT_NE(LogText().find("Stopping watchTemplates, will now complete generation"), std::string::npos);
}

TEST_F(Watch_, TheErrorReturnedIsThatOfTheLastRenderAndTheEndOfInputEndsWatching) {
  // The first render fails, yet watching still starts; the later successful render replaces its
  // error.
  engine_->RenderError = [] { return support::New("template broke"); };
  Start();
  engine_->RenderError = nullptr;
  Edit("/templates/toy/main.ts", "// fixed\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == 2; }));
  SettledRenders();
  ::close(pipe_[1]);  // the end of the input counts as "c"
  // Marks the end as closed, so that `TearDown` does not close the same descriptor number again.
  pipe_[1] = -1;
  runner_.join();
  EXPECT_TRUE(errs_.empty()) << "the last render succeeded: " << Messages(errs_);

  (void)fs::OS().RemoveAll(location_ + "/templates/common");
  // The folder check comes before any render or input, so this run returns at once and needs
  // neither a thread nor the pipe.
  auto g = Make();
  g->watchTemplatesLocation = location_;
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_FALSE(errs.empty());
  EXPECT_NE(Messages(errs).find("Unable to watch templates, this location is not a directory: " + location_ +
                                "/templates/common"),
            std::string::npos)
      << Messages(errs);
}

TEST_F(Watch_, ALastFailingRenderIsTheRunsError) {
  Start();
  // Set after the first render has succeeded, so the error can come from the second one alone.
  engine_->RenderError = [] { return support::New("template broke"); };
  Edit("/templates/toy/main.ts", "// broken\n");
  ASSERT_TRUE(WaitFor([&] { return Renders() == 2; }));
  SettledRenders();
  Finish();
  ASSERT_FALSE(errs_.empty());
  EXPECT_NE(Messages(errs_).find("template broke"), std::string::npos) << Messages(errs_);
}

}  // namespace
}  // namespace generator::generate
