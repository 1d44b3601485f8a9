/*
 * Exercises the logger through an in-memory writer and compares whole output strings, so a changed
 * space, tab or escape code fails a test. The fixture resets the terminal profile and the GitHub
 * Actions variable around each test, because both are process-wide and change what is printed.
 * Later tests replace the plain writer with a listener channel for step events, or put a
 * pseudo-terminal on standard output to reach the interactive paths.
 */
#include "cli/internal/log/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/utils/utils.h"
#include "support/task/channel.h"

namespace lg = cli::log;
namespace term = support::term;

namespace {

// Collects everything a logger writes. The string is shared, so copies of the sink and every
// writer made from it append to the same text.
struct Sink {
  std::shared_ptr<std::string> out = std::make_shared<std::string>();
  lg::Writer Writer() const {
    // The writer captures its own shared pointer rather than this object, so it stays valid even
    // if it outlives the sink.
    auto o = out;
    return [o](std::string_view s) { o->append(s); };
  }
};

// Each test picks its terminal; GitHub Actions is off unless a test turns it on.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("GITHUB_ACTIONS");
    // The Ascii profile produces no escape codes, so tests that do not ask for colour can compare
    // plain text.
    term::SetDefaultRenderer({term::Profile::Ascii, true});
  }
  void TearDown() override {
    ::unsetenv("GITHUB_ACTIONS");
    term::SetDefaultRenderer({term::Profile::Ascii, true});
  }
  lg::Logger Make() { return lg::New().WithWriter(sink.Writer()); }
  Sink sink;
};

// Terminal escape sequences: "38;2;r;g;b" sets a 24-bit text colour, a leading "1;" adds bold, and
// "0" resets everything.
const std::string kReset = "\x1b[0m";
const std::string kBlue = "\x1b[38;2;103;159;225m";
const std::string kYellow = "\x1b[38;2;251;227;49m";
const std::string kRed = "\x1b[38;2;217;51;55m";
const std::string kGreenBold = "\x1b[1;38;2;99;172;103m";
const std::string kMuted = "\x1b[38;2;138;136;125m";

// Sends one message at each level and checks which get through. Success passes at every threshold,
// and levels are case-sensitive: "INFO" is not recognised and filters as strictly as "error".
TEST_F(LogTest, LevelFilter) {
  struct Case {
    std::string level;
    std::string want;  // which of D I W E S wrote
  } cases[] = {{"info", "IWES"}, {"warn", "WES"}, {"error", "ES"}, {"debug", "DES"}, {"INFO", "ES"}};
  for (const auto& c : cases) {
    sink.out->clear();
    lg::Logger l = Make().WithLevel(c.level).WithFormatter(lg::PrefixedFormatter);
    l.Debug("D");
    l.Info("I");
    l.Warn("W");
    l.Error("E");
    l.Success("S");
    // Prefixed lines carry level words too; only the message letters after a tab count.
    std::string msgs;
    // Each line has one tab, between the level word and the message, so the character after each
    // tab is the message letter.
    std::size_t pos = 0;
    while ((pos = sink.out->find('\t', pos)) != std::string::npos) msgs += (*sink.out)[++pos];
    EXPECT_EQ(msgs, c.want) << c.level;
  }
}

// The text inside asterisks turns bold within a coloured line. Its reset also clears the
// surrounding colour, so the expected text opens blue again after it, even though nothing follows
// before the final reset.
TEST_F(LogTest, GoldenTerminal) {
  term::SetDefaultRenderer({term::Profile::TrueColor, true});
  lg::Logger l = Make().WithLevel("debug");
  l.Debug("d");
  l.WithLevel("info").Info("i *b*");
  l.WithLevel("info").Warn("w");
  // Only the message is coloured; the fields follow the reset as plain text.
  l.Error("e", lg::String("k", "v"));
  l.Success("s");
  l.WithFormatter(lg::PrefixedFormatter).Error("bad");
  // A prefixed success line reads INFO, in the bold info colour, not the green used without a
  // prefix.
  l.WithFormatter(lg::PrefixedFormatter).Success("ok");
  EXPECT_EQ(*sink.out, kMuted + "d" + kReset + "\n" +
                           kBlue + "i " + "\x1b[1mb" + kReset + kBlue + kReset + "\n" +
                           kYellow + "w" + kReset + "\n" +
                           kRed + "e" + kReset + "\t{\"k\":\"v\"}\n" +
                           kGreenBold + "s" + kReset + "\n" +
                           "\x1b[1;38;2;217;51;55mERROR\t" + kReset + "bad\n" +
                           "\x1b[1;38;2;103;159;225mINFO\t" + kReset + "ok\n");
}

TEST_F(LogTest, GoldenPlain) {
  lg::Logger l = Make();
  // Without colour the markup characters are still removed, leaving only the words.
  l.Info("plain *bold* `code`");
  // With no message the error's text takes its place, and no "error" field repeats it.
  l.Error("", lg::Err(support::New("boom")));
  // With a message present the error becomes a field, and the integer is rendered as null.
  l.Error("failed", lg::Err(support::New("boom")), lg::Int("n", 3));
  // Of two errors only the last is kept.
  l.Error("", lg::Err(support::New("first")), lg::Err(support::New("second")));
  l.WithFormatter(lg::PrefixedFormatter).Warn("w");
  l.WithFormatter(lg::PrefixedFormatter).WithLevel("debug").Debug("d");
  l.WithFormatter(lg::PrefixedFormatter).Info("x");
  l.WithFormatter(lg::GithubFormatter).Info("gi");
  EXPECT_EQ(*sink.out,
            "plain bold code\n"
            "boom\n"
            "failed\t{\"error\":\"boom\",\"n\":null}\n"
            "second\n"
            "WARN\tw\n"
            "DEBUG\td\n"
            "INFO\tx\n"
            "INFO\tgi\n");
}

// The formatters are called directly here, without a logger's level check. Only the basic one
// loses the text of an unknown level.
TEST_F(LogTest, UnknownLevelDropsTheMessage) {
  lg::Logger l;
  EXPECT_EQ(lg::BasicFormatter(l, "trace", "m", {}), "");
  EXPECT_EQ(lg::PrefixedFormatter(l, "trace", "m", {}), "m");
  EXPECT_EQ(lg::GithubFormatter(l, "trace", "m", {}), "m");
}

// Covers, in order: no fields, sorting by key, a repeated key where the later value wins, HTML
// escaping, raw JSON beside empty JSON, and kinds that come out as null. The empty error in the
// last case is what adds the "" key.
TEST_F(LogTest, FieldsJSON) {
  struct Case {
    std::vector<lg::Field> fields;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{lg::String("b", "2"), lg::String("a", "1")}, "\t{\"a\":\"1\",\"b\":\"2\"}"},
      {{lg::String("k", "1"), lg::String("k", "2")}, "\t{\"k\":\"2\"}"},
      {{lg::String("t", "<a&b>")}, "\t{\"t\":\"\\u003ca\\u0026b\\u003e\"}"},
      {{lg::JSON("o", "{\"x\":[1,2]}"), lg::JSON("bad", "")}, "\t{\"bad\":\"\\u003cskipped\\u003e\",\"o\":{\"x\":[1,2]}}"},
      {{lg::Bool("b", true), lg::Duration("d", std::chrono::seconds(1)), lg::Err(support::Error())},
       "\t{\"\":null,\"b\":null,\"d\":null}"},
  };
  for (const auto& c : cases) EXPECT_EQ(lg::FieldsToJSON(c.fields), c.want);
}

// Stand-alone error types known only to the reader registered below, which lets the annotation
// code be tested without the real producers of findings.
struct TestValidation {
  std::string Severity;
  int Line, Column;
  std::string Message() const { return "validation failed"; }
};
struct TestUnsupported {
  int Line, Column;
  std::string Message() const { return "unsupported"; }
};

TEST_F(LogTest, GoldenGithub) {
  // Readers cannot be unregistered, so a static limits this to one registration per process even
  // when the test is repeated.
  static bool registered = [] {
    lg::RegisterFindingReader([](const support::Error& e) -> std::optional<lg::Finding> {
      if (auto* v = support::As<TestValidation>(e)) {
        return lg::Finding{lg::Finding::Kind::Validation, v->Severity, v->Line, v->Column};
      }
      if (auto* u = support::As<TestUnsupported>(e)) {
        return lg::Finding{lg::Finding::Kind::Unsupported, "", u->Line, u->Column};
      }
      return std::nullopt;
    });
    return true;
  }();
  (void)registered;
  ::setenv("GITHUB_ACTIONS", "true", 1);
  // Only the leading "/repo/" is removed when the file is set. The double slash and "./" remain
  // until the annotation is built.
  lg::Logger l = Make().WithAssociatedFile("/repo/api//specs/./openapi.yaml");
  EXPECT_EQ(l.GetAssociatedFile(), "api//specs/./openapi.yaml");
  // Wrapping checks that the reader finds the typed error through the chain. Its zero line and
  // column appear as -1 in the output.
  support::Error hint = support::Errorf("lint: %w", support::Typed(TestValidation{"hint", 0, 0}));
  l.Warn("", lg::Err(hint));
  l.Error("broken", lg::Err(support::Typed(TestValidation{"error", 12, 5})));
  l.Error("odd", lg::Err(support::Typed(TestUnsupported{3, 0})));
  // This logger has no associated file, and an empty path is cleaned to ".".
  lg::New().WithWriter(sink.Writer()).Error("no file", lg::Err(support::Typed(TestUnsupported{1, 1})));
  l.Error("plain");
  // Success is no workflow command, so it gets a level word even with GitHub Actions on.
  l.Success("done");
  // Text from a document cannot forge a workflow command: the message is escaped data and
  // the file is an escaped property.
  l.WithAssociatedFile("a,b:c%.yaml").Error("x\n::error::forged 100%\r",
                                            lg::Err(support::Typed(TestValidation{"warn", 1, 2})));
  EXPECT_EQ(*sink.out,
            "::warning file=api/specs/openapi.yaml,line=-1,col=-1,title=Validation Hint::lint: validation failed\n"
            "::error file=api/specs/openapi.yaml,line=12,col=5,title=Validation Error::broken\t{\"error\":\"validation failed\"}\n"
            "::error file=api/specs/openapi.yaml,line=3,col=-1,title=Unsupported::odd\t{\"error\":\"unsupported\"}\n"
            "::error file=.,line=1,col=1,title=Unsupported::no file\t{\"error\":\"unsupported\"}\n"
            "::error::plain\n"
            "SUCCESS\tdone\n"
            "::error file=a%2Cb%3Ac%25.yaml,line=1,col=2,title=Validation Warning::x%0A::error::forged 100%25%0D"
            "\t{\"error\":\"validation failed\"}\n");
  // A validation finding anywhere in the chain wins over an unsupported one.
  support::Error both = support::Join({support::Typed(TestUnsupported{1, 1}), support::Typed(TestValidation{"x", 2, 2})});
  // The validation finding is chosen although it is joined second, and its unknown severity "x" is
  // titled Error.
  EXPECT_EQ(lg::GetGithubAnnotationAttributes("", both), " file=.,line=2,col=2,title=Validation Error");
  // No reader recognises this error, so there are no attributes, not even the file.
  EXPECT_EQ(lg::GetGithubAnnotationAttributes("f", support::New("plain")), "");
}

// The prefix must be exactly "/repo/" at the start; relative paths that merely contain "repo/" are
// left alone.
TEST_F(LogTest, AssociatedFileOnlyDropsLeadingRepo) {
  lg::Logger l;
  EXPECT_EQ(l.WithAssociatedFile("/repo/a.yaml").GetAssociatedFile(), "a.yaml");
  EXPECT_EQ(l.WithAssociatedFile("./repo/a.yaml").GetAssociatedFile(), "./repo/a.yaml");
  EXPECT_EQ(l.WithAssociatedFile("repo/a.yaml").GetAssociatedFile(), "repo/a.yaml");
}

// Capturing warnings does not depend on writing them: the warning is stored although the
// interactive-only logger prints nothing.
TEST_F(LogTest, WarnCaptureAndInteractiveOnly) {
  auto captured = std::make_shared<std::vector<std::string>>();
  // Test output is never a terminal, so an interactive-only logger writes nothing.
  lg::Logger l = Make().WithInteractiveOnly().WithWarnCapture(captured);
  l.Warn("careful", lg::String("k", "v"));
  l.Info("hidden");
  EXPECT_EQ(*sink.out, "");
  ASSERT_EQ(captured->size(), 1u);
  // The captured text has its fields but no line break.
  EXPECT_EQ((*captured)[0], "careful\t{\"k\":\"v\"}");
  // The level filter comes before the capture, so a warning below the threshold is not stored
  // either.
  l.WithLevel("error").Warn("dropped");
  EXPECT_EQ(captured->size(), 1u);
  l.PrintlnUnstyled("unstyled");
  EXPECT_EQ(*sink.out, "");
}

// Print and the styled Print at the end add no line break, while Printf, PrintStyled and
// PrintfStyled do. That is why "a" and "b" share a line.
TEST_F(LogTest, PrintsAndNewlines) {
  term::SetDefaultRenderer({term::Profile::TrueColor, true});
  lg::Logger l = Make();
  l.Print("a");
  l.Println("b");
  l.Printf("%d-%s", 1, "c");
  l.PrintStyled(cli::charm::styles::ErrorStyle, "d");
  l.PrintfStyled(cli::charm::styles::ErrorStyle, "%s", "e");
  l.PrintlnUnstyled(42);
  // The unstyled variant leaves the asterisks in place instead of treating them as markup.
  l.PrintlnUnstyled("*raw*");
  l.WithStyle(cli::charm::styles::InfoStyle).Print("f");
  EXPECT_EQ(*sink.out, "ab\n1-c\n" + kRed + "d" + kReset + "\n" + kRed + "e" + kReset + "\n42\n*raw*\n" + kBlue + "f" +
                           kReset);
  // A default-constructed logger has no writer, unlike one from New.
  lg::Logger none = lg::Logger();
  none.Println("nowhere");  // no writer: nothing happens, nothing breaks
  lg::NewNoop().Error("silent");
}

// Two loggers are derived from the same base to show that they share no field list: adding "x" to
// one must not appear in the other or in the base. Scopes are checked the same way.
TEST_F(LogTest, BuildersLeaveTheReceiverAlone) {
  lg::Logger base = Make().With({lg::String("a", "1")}).Scope("outer");
  lg::Logger x = base.With({lg::String("x", "1")});
  lg::Logger y = base.With({lg::String("y", "1")});
  lg::Logger s = base.Scope("inner");
  EXPECT_EQ(base.GetFields().size(), 1u);
  EXPECT_EQ(x.GetFields().back().Key, "x");
  EXPECT_EQ(y.GetFields().back().Key, "y");
  EXPECT_EQ(base.GetPathPrefix(), std::vector<std::string>{"outer"});
  EXPECT_EQ(s.GetPathPrefix(), (std::vector<std::string>{"outer", "inner"}));
  x.Info("m", lg::String("c", "2"));
  // Fields from the logger and from the call are merged into one object and sorted, so "c" lands
  // between "a" and "x".
  EXPECT_EQ(*sink.out, "m\t{\"a\":\"1\",\"c\":\"2\",\"x\":\"1\"}\n");
}

// A context without a logger still yields a usable one at level "info".
TEST_F(LogTest, FromContext) {
  support::Context bg = support::Background();
  lg::Logger fresh = lg::From(bg);
  EXPECT_EQ(fresh.GetLevel(), "info");
  support::Context ctx = lg::WithLogger(bg, Make().WithLevel("warn"));
  EXPECT_EQ(lg::From(ctx).GetLevel(), "warn");
}

TEST_F(LogTest, StepsAndGithubEvents) {
  support::task::Channel<lg::Msg> queue;  // unbuffered: each send waits for the reader
  std::vector<lg::Msg> got;
  // The reader needs its own thread because a send on the unbuffered channel blocks until someone
  // receives, so the calls below would hang without it.
  std::thread reader([&] {
    // Five messages are expected: the step pending, the step succeeded, the skipped group, the
    // compile group and the end of the group.
    for (int i = 0; i < 5; ++i) {
      auto m = queue.Receive();
      if (!m) return;
      got.push_back(*m);
    }
  });
  lg::Logger l = Make().WithListener(queue).Scope("sources");
  auto step = l.StartStep("Fetch");
  step->Succeed();
  // Had this been sent it would take the third place in the list and the type check on that entry
  // would fail.
  step->Fail();  // a finished step reports nothing more
  // The surrounding spaces and the "(skipped)" suffix are removed and the message gets its own
  // type. An ordinary group line is passed on unchanged, line break included.
  l.Github("  ::group::Generate (skipped)  ");
  l.Github("::group::Compile\n");
  l.Github("::endgroup::\n");
  // Joining first makes the list safe to read here without a lock.
  reader.join();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].Type, lg::MsgType::Step);
  EXPECT_EQ(got[0].Step->Status, lg::StepStatus::Pending);
  EXPECT_EQ(got[0].Step->Path, (std::vector<std::string>{"sources", "Fetch"}));
  EXPECT_EQ(got[0].Step->ID.size(), 36u);
  EXPECT_EQ(got[1].Step->Status, lg::StepStatus::Success);
  // The ID ties the two updates to one step; a listener can match them by it.
  EXPECT_EQ(got[1].Step->ID, got[0].Step->ID);
  EXPECT_EQ(got[2].Type, lg::MsgType::StepSkipped);
  EXPECT_EQ(got[2].Msg, "::group::Generate");
  EXPECT_EQ(got[3].Type, lg::MsgType::Github);
  EXPECT_EQ(got[3].Msg, "::group::Compile\n");
  // Outside GitHub Actions nothing was written.
  EXPECT_EQ(*sink.out, "");
  ::setenv("GITHUB_ACTIONS", "true", 1);
  Make().Github("::group::x\n");
  EXPECT_EQ(*sink.out, "::group::x\n");
  // Without a listener a step is inert.
  auto noop = Make().StartStep("n");
  noop->Succeed();
}

}  // namespace


namespace {

// Standard output on a pseudo-terminal for the length of one test.
class StdoutOnTerminal {
 public:
  // Opens the master side, then the terminal side, and puts the latter on standard output. An
  // early return leaves saved_ at -1, which Ok reports as failure, with standard output untouched.
  StdoutOnTerminal() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    tty_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (tty_ < 0) return;
    // Text still buffered must go to the original output; flushed after the switch it would end up
    // in the pseudo-terminal.
    std::fflush(stdout);
    // The duplicate is the only way back to the original output, since dup2 closes what the
    // descriptor referred to.
    saved_ = dup(STDOUT_FILENO);
    dup2(tty_, STDOUT_FILENO);
  }
  // Each descriptor is checked separately, so a constructor that stopped halfway is cleaned up as
  // well.
  ~StdoutOnTerminal() {
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    if (tty_ >= 0) close(tty_);
    if (master_ >= 0) close(master_);
  }
  bool Ok() const { return saved_ >= 0; }

 private:
  int master_ = -1, tty_ = -1, saved_ = -1;
};

// The logger writes to the sink, not to the terminal; the terminal serves only to make the
// interactive check succeed.
TEST_F(LogTest, InteractiveOnlyOnATerminal) {
  EXPECT_FALSE(cli::utils::IsInteractive());
  StdoutOnTerminal terminal;
  ASSERT_TRUE(terminal.Ok());
  EXPECT_TRUE(cli::utils::IsInteractive());
  lg::Logger l = Make().WithInteractiveOnly();
  l.Println("shown");
  ::setenv("GITHUB_ACTIONS", "true", 1);
  l.Println("hidden under GitHub Actions");
  // GitHub Actions silences Println on an interactive-only logger even on a terminal, but not
  // PrintlnUnstyled, which is hidden only when there is no terminal.
  l.PrintlnUnstyled("unstyled still shown");
  EXPECT_EQ(*sink.out, "shown\nunstyled still shown\n");
}

}  // namespace
