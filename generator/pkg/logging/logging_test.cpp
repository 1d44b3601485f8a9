/*
 * Exercises the built-in logger, the level taken from the environment, step outcomes and the
 * warning collector by comparing exact text and event lists. Env swaps environment variables for
 * one scope, Captured gathers the built-in logger's two output streams in strings, and Recorder
 * takes the logger's place to note step outcomes and warnings in a shared list. Environment
 * variables belong to the whole process, so the tests that set them rely on running one after
 * another within it.
 */
#include "generator/pkg/logging/logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generator/pkg/errors/errors.h"

namespace generator::logging {
namespace {

// Holds a variable at a given value, or unset for a null value, until the scope ends. Guards on
// the same variable must nest, because each one restores what it found.
struct Env {
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, since the pointer from getenv may not survive
    // the change.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Env() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  // A bare pointer, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::string old_;
  // Tells a variable that was set to the empty string from one that was not set at all, so that
  // each is restored as it was.
  bool had_ = false;
};

struct Captured {
  std::string out;
  std::string github;
  // The writers capture `this`, so the Captured object must stay in place and outlive every logger
  // made from it.
  LoggerPtr Make(Level level) {
    return NewWriterLogger(
        level, [this](std::string_view s) { out += s; }, [this](std::string_view s) { github += s; });
  }
};

TEST(LevelFromEnv, ExactCaseSensitiveNames) {
  struct Case {
    const char* level;
    const char* debug;
    Level want;
  } cases[] = {
      {"WARN", nullptr, Level::Info}, {"info", "true", Level::Info}, {nullptr, "1", Level::Info},
      {nullptr, "true", Level::Debug}, {"", "true", Level::Debug},   {"warn", nullptr, Level::Warn},
      {"error", nullptr, Level::Error}, {"debug", nullptr, Level::Debug},
  };
  for (const auto& c : cases) {
    // Both guards end with the loop body, so no case sees the variables of the one before.
    Env a("VANTOREL_LOG_LEVEL", c.level);
    Env b("VANTOREL_DEBUG", c.debug);
    EXPECT_EQ(LevelFromEnv(), c.want) << (c.level ? c.level : "<unset>") << " / " << (c.debug ? c.debug : "<unset>");
  }
}

TEST(BuiltinLogger, LineFormatAndLevelFilter) {
  Captured c;
  auto log = c.Make(Level::Info);
  log->Debug("hidden");
  log->Info("plain");
  // Fields from With come ahead of the entry's own, and the numbers and booleans appear in the
  // JSON without quotes.
  log->With({String("target", "go")})->Warn("careful", {Err(support::New("boom")), Int("n", 3), Bool("b", true)});
  EXPECT_EQ(c.out, "INFO\tplain\nWARN\tcareful\t{\"target\": \"go\", \"error\": \"boom\", \"n\": 3, \"b\": true}\n");
}

TEST(BuiltinLogger, StepsAreGithubGroupsOnlyUnderActions) {
  {
    Env gh("GITHUB_ACTIONS", nullptr);
    Captured c;
    c.Make(Level::Info)->Scope("A")->StartStep("Load")->Succeed();
    EXPECT_EQ(c.github, "");
  }
  {
    // Only the exact text "true" turns the groups on, so "1" behaves like an unset variable.
    Env gh("GITHUB_ACTIONS", "1");
    Captured c;
    c.Make(Level::Info)->StartStep("Load")->Succeed();
    EXPECT_EQ(c.github, "");
  }
  Env gh("GITHUB_ACTIONS", "true");
  Captured c;
  auto step = c.Make(Level::Info)->Scope("A")->Scope("B")->StartStep("Load");
  // The first outcome closes the group; the Succeed after it must not add a second "::endgroup::".
  step->Fail();
  step->Succeed();
  EXPECT_EQ(c.github, "::group::A > B > Load\n::endgroup::\n");
  EXPECT_EQ(c.out, "");
}

// A step recorder standing in for the command line's logger.
class Recorder final : public Logger, public std::enable_shared_from_this<Recorder> {
 public:
  explicit Recorder(std::shared_ptr<std::vector<std::string>> events, std::string scope = {})
      : events_(std::move(events)), scope_(std::move(scope)) {}
  void Debug(std::string_view, Fields) const override {}
  void Error(std::string_view, Fields) const override {}
  void Github(std::string_view) const override {}
  void Info(std::string_view, Fields) const override {}
  void Warn(std::string_view m, Fields f) const override {
    // Keeps only the first field, which is enough to show which error text travelled with the
    // warning.
    events_->push_back("warn " + std::string(m) + " " + (f.empty() ? "" : f[0].Encoded()));
  }
  // The child shares the event list, so steps at any depth land in one sequence in the order they
  // end.
  LoggerPtr Scope(std::string name) const override { return std::make_shared<Recorder>(events_, scope_ + name + "/"); }
  // Needs the recorder to be owned by a shared_ptr; shared_from_this throws otherwise.
  LoggerPtr With(Fields) const override { return shared_from_this(); }
  StepPtr StartStep(std::string name) const override {
    // Notes every call instead of just the first, so an outcome reported twice would show up as an
    // extra event.
    struct S final : Step {
      std::shared_ptr<std::vector<std::string>> ev;
      std::string name;
      void Fail() override { ev->push_back("fail " + name); }
      void Skip() override { ev->push_back("skip " + name); }
      void Succeed() override { ev->push_back("succeed " + name); }
    };
    auto s = std::make_shared<S>();
    s->ev = events_;
    s->name = scope_ + name;
    return s;
  }

 private:
  std::shared_ptr<std::vector<std::string>> events_;
  std::string scope_;
};

TEST(WithStepCtx, OutcomeFollowsSubsteps) {
  // The last two cases mark the edges: a step without sub-steps succeeds, and a failure outweighs
  // sub-steps that were all skipped.
  struct Case {
    std::vector<char> subs;  // 's' skip, 'o' succeed
    bool fail;
    std::string outer;
  } cases[] = {
      {{'s', 's'}, false, "skip Outer"},
      {{'s', 'o'}, false, "succeed Outer"},
      {{}, false, "succeed Outer"},
      {{'s'}, true, "fail Outer"},
  };
  for (const auto& c : cases) {
    auto events = std::make_shared<std::vector<std::string>>();
    auto ctx = WithLogger(support::Context(), std::make_shared<Recorder>(events));
    support::Error boom = support::New("boom");
    support::Error got = WithStepCtx(ctx, "Outer", [&](const support::Context& inner) -> support::Error {
      for (char s : c.subs) {
        auto step = StartStepCtx(inner, "Sub");
        if (s == 's') step->Skip();
        else step->Succeed();
      }
      return c.fail ? boom : support::Error();
    });
    EXPECT_EQ(got.SameAs(boom), c.fail);
    ASSERT_FALSE(events->empty());
    // The outer step ends after its function has returned, so its outcome is the last event.
    EXPECT_EQ(events->back(), c.outer);
    if (!c.subs.empty()) {
      // Cuts off the outcome word: "skip Outer/Sub" leaves "Outer/Sub", which proves that the
      // sub-step was scoped under the outer one.
      EXPECT_EQ((*events)[0].substr((*events)[0].find(" ") + 1), "Outer/Sub");
    }
  }
}

TEST(WarningLogger, DropsRepeatsAndUnsupportedInValidationRuns) {
  auto events = std::make_shared<std::vector<std::string>>();
  // Both warning loggers below count into this variable, so it also shows when the second one
  // stays silent.
  int hooked = 0;
  auto warnings = std::make_shared<WarningLogger>(false, [&](const support::Error&) { ++hooked; });
  auto ctx = WithWarningLogger(WithLogger(support::Context(), std::make_shared<Recorder>(events)), warnings);
  LogWarning(ctx, "msg", support::New("a"));
  LogWarning(ctx, "msg", support::New("a"));
  LogWarning(ctx, "msg", support::New("b"));
  EXPECT_EQ(warnings->GetWarnings().size(), 2u);
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(*events, (std::vector<std::string>{"warn msg \"a\"", "warn msg \"b\""}));

  // Disabling stops the log entry alone: the events stay at 2 while the kept warnings and the hook
  // count rise to 3.
  warnings->DisableLogging();
  LogWarning(ctx, "other", support::New("c"));
  EXPECT_EQ(events->size(), 2u);
  EXPECT_EQ(warnings->GetWarnings().size(), 3u);
  EXPECT_EQ(hooked, 3);

  auto validating = std::make_shared<WarningLogger>(true, [&](const support::Error&) { ++hooked; });
  auto vctx = WithWarningLogger(ctx, validating);
  // Two forms of unsupported-feature error are tried, a typed error and a wrapped sentinel; both
  // must be dropped.
  LogWarning(vctx, "unsupported", errors::MakeError(errors::UnsupportedError{.Message = "no webhooks"}));
  LogWarning(vctx, "unsupported", errors::ErrUnsupportedFeature.Wrap(support::New("x")));
  EXPECT_TRUE(validating->GetWarnings().empty());
  EXPECT_EQ(hooked, 3);

  // Without a warning logger nothing happens.
  LogWarning(support::Context(), "lost", support::New("x"));
  EXPECT_EQ(WarningLoggerFrom(support::Context()), nullptr);
}

TEST(From, EmptyContextGivesWorkingLogger) {
  // The level is not pinned here, so the test checks that a usable logger comes back and not what
  // it prints.
  auto log = From(support::Context());
  ASSERT_NE(log, nullptr);
  log->Debug("not shown at info");
}

TEST(NewFileLogger, StartsExistingFileEmpty) {
  std::string dir = testing::TempDir() + "genlog";
  std::string path = dir + "/logs/run.log";
  {
    std::filesystem::create_directories(dir + "/logs");
    // The temporary stream closes at the end of this statement, so the old content is in the file
    // before the logger opens it.
    std::ofstream(path) << "old content\n";
  }
  auto log = NewFileLogger(Level::Debug, path);
  log->Debug("fresh");
  // The logger is still alive here, so the entry must have reached the file without waiting for
  // the logger to be destroyed.
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "DEBUG\tfresh\n");
}

}  // namespace
}  // namespace generator::logging
