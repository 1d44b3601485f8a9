/*
 * Tests the overlay commands at two levels. Most tests run the built executable in a temporary
 * folder and check its exit code, both output streams and the files it leaves; the rest call the
 * operations, `formatTargetPath` and `printSummary` in process. `OverlayCommand` makes a new
 * folder with fresh fixture copies for each test, so a test may overwrite any of them, and
 * `RoundTrip` builds on it to compare two documents and apply the result. Documents are compared
 * through `Value` where layout does not matter and as text where it does. The interruption test
 * relies on inotify, which ties the code to Linux.
 */
#include "cli/cmd/overlay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "openapi/json/json.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace cmd = cli::cmd;
namespace fs = support::fs;
namespace yaml = support::yaml;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The built executable run as a child in a folder of its own holding copies of the fixtures,
// with its own home folder and no terminal.
class OverlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "overlay-cmd-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // A `support::Error` tests true when it holds a failure, so `ASSERT_FALSE` around such a call
    // means that it must succeed. The same pattern is used throughout these tests.
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home"));
    const auto fixtures = support::testing::SourcePath("cli/cmd/testdata/overlay");
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
      // Only the file name is kept, so every fixture lands directly in `dir_` and tests can name
      // it without a folder. The copies matter because some tests write over `before.yaml`.
      std::filesystem::copy_file(entry.path(), std::filesystem::path(dir_) / entry.path().filename());
    }
  }
  // A failed removal is ignored on purpose by the cast: it says nothing about the command under
  // test.
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }

  // `vantorel overlay ARGS...`
  support::process::Output Run(std::vector<std::string> args) {
    args.insert(args.begin(), "overlay");
    return RunBinary(std::move(args));
  }
  // Takes the whole command line, without adding `overlay`, for the tests that reach other
  // commands or mistype the group's own name.
  support::process::Output RunBinary(std::vector<std::string> args) {
    return support::testing::RunBinary(std::move(args), Env(), dir_);
  }
  // Shared by all ways of starting the child, so that each sees the same settings. It uses `dir_`
  // and therefore has a meaning only after `SetUp`.
  std::vector<std::string> Env() const {
    return {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=", "VANTOREL_API_KEY="};
  }
  // `vantorel overlay ARGS...` reading `input` on standard input.
  support::process::Output RunWithInput(std::vector<std::string> args, std::string input) {
    args.insert(args.begin(), "overlay");
    // Starts the process directly in order to set `Stdin` and a time limit. A child that waits for
    // more input than it gets ends the test after a minute instead of hanging it.
    support::process::Command c{.Program = support::testing::Binary().string(), .Args = std::move(args), .Dir = dir_};
    c.Env = Env();
    c.Stdin = std::move(input);
    c.Timeout = std::chrono::seconds(60);
    auto started = support::process::Start(std::move(c));
    EXPECT_TRUE(started.has_value());
    // `EXPECT_TRUE` records the failure but goes on, so this return is what keeps the next line
    // from using a missing process.
    if (!started) return {};
    auto out = (*started)->Wait();
    if (out) return *out;
    // A run that exits with a failure comes back as an error that carries the `Output`. Taking it
    // out lets tests check exit code 1 and the message like any other result; an error without an
    // `Output` gives a default one.
    const auto* failed = support::As<support::process::Output>(out.error());
    return failed ? *failed : support::process::Output{};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::string Read(const std::string& name) {
    auto text = fs::OS().ReadFile(dir_ + "/" + name);
    // GoogleTest's `ASSERT_` macros work only in functions that return void, so a missing file is
    // recorded here and read as an empty text.
    EXPECT_TRUE(text.has_value()) << name;
    return text ? *text : std::string();
  }
  // The assertion leaves only this function: after a failed write the calling test is marked as
  // failed but still runs on.
  void Write(const std::string& name, std::string_view text) { ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/" + name, text)); }

  std::string dir_;
};

// The value of a YAML or JSON text, for comparing documents whatever their layout.
nlohmann::json Value(std::string_view text) {
  // The YAML parser reads both formats, as JSON texts are accepted by it too. The tree then goes
  // through JSON text into `nlohmann::json`, which keeps object keys sorted, so key order, quoting
  // and comments play no part in a comparison.
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  // Two texts that both fail to parse would compare equal as null; the expectation above has
  // already failed the test by then.
  if (!doc) return nullptr;
  std::ostringstream json;
  EXPECT_FALSE(openapi::json::YAMLToJSON(*doc, 0, json));
  return nlohmann::json::parse(json.str());
}

// One line of text, ending with its line feed.
void ExpectOneLine(const std::string& text) {
  // Needed before the next check: for an empty text `find` gives npos and `size() - 1` wraps
  // around to the same value, so the comparison would pass.
  ASSERT_FALSE(text.empty());
  // The first line feed must be the last character. A text without one fails as well, since npos
  // differs from its last index.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// Goes through a good file, a bad one and a missing flag, using both the long and the short
// spelling. Even the good news is expected on standard error, which leaves standard output empty
// in the first two cases.
TEST_F(OverlayCommand, Validate) {
  auto ok = Run({"validate", "--overlay", "actions.overlay.yaml"});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Stderr;
  EXPECT_EQ(ok.Stdout, "");
  EXPECT_THAT(ok.Stderr, HasSubstr("Overlay file \"actions.overlay.yaml\" is valid.\n"));

  auto bad = Run({"validate", "-o", "invalid.overlay.yaml"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Stdout, "");
  EXPECT_THAT(bad.Stderr, HasSubstr("remove"));
  EXPECT_THAT(bad.Stderr, ::testing::Not(HasSubstr("is valid")));

  auto missingFlag = Run({"validate"});
  EXPECT_EQ(missingFlag.ExitCode, 1);
  // Without a terminal the pre-run step reports every missing required flag with its help.
  EXPECT_THAT(missingFlag.Stderr, HasSubstr("missing required flags: \n  --overlay (-o) - the overlay file to use\n"));
}

TEST_F(OverlayCommand, ValidateCompilesEverySelectorAsApplyDoes) {
  auto out = Run({"validate", "--overlay", "unterminated.overlay.yaml"});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_EQ(out.Stdout, "");
  EXPECT_THAT(out.Stderr, HasSubstr("overlay action at index 1 target \"$.paths[?(@.get\" is invalid: "));
  EXPECT_THAT(out.Stderr, ::testing::Not(HasSubstr("is valid.")));
  // What validation accepts, apply runs.
  auto filters = Run({"validate", "--overlay", "filters.overlay.yaml"});
  EXPECT_EQ(filters.ExitCode, 0) << filters.Stderr;
  // The same file goes through both commands, so a selector that `validate` accepts but `apply`
  // cannot run would show up here.
  EXPECT_EQ(Run({"apply", "-s", "before.yaml", "-o", "filters.overlay.yaml"}).ExitCode, 0);
}

TEST_F(OverlayCommand, SelectorsInMessagesShowAsWritten) {
  // Strict mode: the selector that matched nothing, with both of its stars.
  auto strict = Run({"apply", "-s", "before.yaml", "-o", "filters.overlay.yaml", "--strict"});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_THAT(strict.Stderr, HasSubstr("selector \"$.paths.*.*[?@.x == 1]\" did not match any targets"));

  // The summary lists what changed, each target as written, and counts the changes.
  auto apply = Run({"apply", "-s", "before.yaml", "-o", "filters.overlay.yaml", "--out", "r.yaml"});
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stderr;
  // The filter keeps this target from being split at its dots, and the space before the line feed
  // is there because a single update has no detail.
  EXPECT_THAT(apply.Stderr, HasSubstr("🔀 $.paths.*[?@.tags[0]=='books'] \n"));
  EXPECT_THAT(apply.Stderr, ::testing::Not(HasSubstr("x == 1"))) << "a target that matched nothing changed nothing";
  // The file also holds the selector that strict mode complained about above; the count leaves it
  // out because it matched nothing.
  EXPECT_THAT(apply.Stderr, HasSubstr("Actions applied: 1"));
  EXPECT_THAT(Read("r.yaml"), HasSubstr("x-team: shelves"));

  // Names from the command line in the messages keep their markers too.
  std::filesystem::copy_file(dir_ + "/actions.overlay.yaml", dir_ + "/*fix*.overlay.yaml");
  // `*` and the backtick are markers in the logger's markup. A name that reached the message
  // without escaping would lose them, and the expected texts below would not be found.
  auto named = Run({"apply", "-s", "before.yaml", "-o", "*fix*.overlay.yaml", "--out", "`r`.yaml"});
  ASSERT_EQ(named.ExitCode, 0) << named.Stderr;
  EXPECT_THAT(named.Stderr, HasSubstr("Overlay *fix*.overlay.yaml applied to before.yaml"));
  EXPECT_THAT(named.Stderr, HasSubstr("Output written to: `r`.yaml"));
  auto valid = Run({"validate", "-o", "*fix*.overlay.yaml"});
  EXPECT_THAT(valid.Stderr, HasSubstr("Overlay file \"*fix*.overlay.yaml\" is valid."));
  auto missing = Run({"validate", "-o", "*no*such*.yaml"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("\"*no*such*.yaml\""));
}

TEST_F(OverlayCommand, CompareOfEqualDocumentsWritesNothing) {
  // Gives the last case below an existing file to spare. Together the three cases cover standard
  // output, a file that must not be created and a file that must not be changed.
  Write("old.yaml", "kept\n");
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--out", "new.yaml"}, {"--out", "old.yaml"}}) {
    std::vector<std::string> args{"compare", "--before", "before.yaml", "--after", "before.yaml"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto out = Run(args);
    EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
    EXPECT_EQ(out.Stdout, "");
    // The whole of standard error is compared, so a summary or a success box after this line would
    // fail the test too.
    EXPECT_EQ(out.Stderr, "No differences between \"before.yaml\" and \"before.yaml\": no overlay written.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/new.yaml"));
  EXPECT_EQ(Read("old.yaml"), "kept\n");
  // A YAML and a JSON text of one document are equal too.
  EXPECT_EQ(Run({"compare", "-b", "before.yaml", "-a", "before.json"}).Stdout, "");
}

TEST_F(OverlayCommand, DashIsStandardInputAndStandardOutput) {
  const std::string fromFiles = Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml"}).Stdout;
  // The outputs below are compared with this text; without the check, two empty outputs would pass
  // as equal.
  ASSERT_FALSE(fromFiles.empty());
  auto doc = RunWithInput({"apply", "--schema", "-", "--overlay", "actions.overlay.yaml"}, Read("before.yaml"));
  EXPECT_EQ(doc.ExitCode, 0) << doc.Stderr;
  EXPECT_EQ(doc.Stdout, fromFiles);
  // A JSON document on standard input works as well.
  auto json = RunWithInput({"apply", "-s", "-", "-o", "actions.overlay.yaml", "--out", "r.json"}, Read("before.json"));
  EXPECT_EQ(json.ExitCode, 0) << json.Stderr;
  // The `.json` name makes the result JSON while `fromFiles` is YAML, so only their values can be
  // compared.
  EXPECT_EQ(Value(Read("r.json")), Value(fromFiles));
  auto overlay = RunWithInput({"apply", "-s", "before.yaml", "-o", "-"}, Read("actions.overlay.yaml"));
  EXPECT_EQ(overlay.ExitCode, 0) << overlay.Stderr;
  EXPECT_EQ(overlay.Stdout, fromFiles);
  auto valid = RunWithInput({"validate", "-o", "-"}, Read("unterminated.overlay.yaml"));
  EXPECT_EQ(valid.ExitCode, 1);
  EXPECT_THAT(valid.Stderr, HasSubstr("overlay action at index 1 target"));
  auto compare = RunWithInput({"compare", "--before", "-", "--after", "after.yaml"}, Read("before.yaml"));
  EXPECT_EQ(compare.ExitCode, 0) << compare.Stderr;
  // The title takes the names as given on the command line, hence the bare `-` for the document
  // read from standard input.
  EXPECT_THAT(compare.Stdout, HasSubstr("title: Overlay - => after.yaml\n"));

  // The exact message shows that the second `-` is refused for itself, rather than by a parser
  // that found no more input.
  auto twice = RunWithInput({"apply", "-s", "-", "-o", "-"}, "");
  EXPECT_EQ(twice.ExitCode, 1);
  EXPECT_EQ(twice.Stderr, "standard input can be read only once: name \"-\" for one input at most\n");

  // `--out -` is standard output, with no summary; no file named "-" appears.
  auto out = Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", "-"});
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout, fromFiles);
  EXPECT_EQ(out.Stderr, "");
  auto diff = Run({"compare", "-b", "before.yaml", "-a", "after.yaml", "--out", "-"});
  EXPECT_THAT(diff.Stdout, StartsWith("overlay: 1.0.0\n"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/-"));
}

TEST_F(OverlayCommand, StrayWordsAndMistypedCommandsAreErrors) {
  // `args` is the full command line and `stderrText` the full message. Near misses such as
  // `appply` get a suggestion, `frobnicate` gets none, and the exact comparison holds both to
  // that.
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
  } cases[] = {
      {{"overlay", "appply"}, "unknown command \"appply\" for \"vantorel overlay\"\n\nDid you mean this?\n\tapply\n"},
      {{"overla"}, "unknown command \"overla\" for \"vantorel\"\n\nDid you mean this?\n\toverlay\n"},
      {{"frobnicate", "--help"}, "unknown command \"frobnicate\" for \"vantorel\"\n"},
      {{"completion", "powershell"}, "unknown command \"powershell\" for \"vantorel completion\"\n"},
      {{"overlay", "validate", "extra", "-o", "actions.overlay.yaml"},
       "unknown command \"extra\" for \"vantorel overlay validate\"\n"},
      {{"clean", "extra"}, "unknown command \"extra\" for \"vantorel clean\"\n"},
      {{"auth", "status", "extra"}, "unknown command \"extra\" for \"vantorel auth status\"\n"},
  };
  for (const Case& c : cases) {
    auto out = RunBinary(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.args.front();
    EXPECT_EQ(out.Stdout, "") << c.args.front();
    EXPECT_EQ(out.Stderr, c.stderrText);
  }
}

// Ctrl-C while `--out` is being replaced: exit 130, the old file kept, no temporary file left.
TEST_F(OverlayCommand, InterruptedWriteLeavesNoTemporaryFile) {
  // A document big enough that writing and syncing it takes a while.
  std::string big = "{\"openapi\": \"3.1.0\", \"info\": {\"title\": \"Big\", \"version\": \"1\"}, \"paths\": {";
  const std::string text(400, 'x');
  // Each path adds about 440 bytes, so the document comes to roughly 13 MB.
  for (int i = 0; i < 30000; ++i) {
    big += (i ? ", " : "") + std::string("\"/p") + std::to_string(i) + "\": {\"get\": {\"description\": \"" + text + "\"}}";
  }
  big += "}}";
  Write("big.json", big);
  Write("overlay.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nactions:\n  - {target: $.info, update: {title: New}}\n");
  // Counts the attempts in which the signal came in time. An attempt that finished normally proves
  // nothing about interruption, so up to three are made.
  int interrupted = 0;
  for (int attempt = 0; attempt < 3 && interrupted == 0; ++attempt) {
    // Written anew each time, since an attempt that ran to its end has replaced the file, and
    // before the watch is set up, so that this write causes no event.
    Write("out.json", "old\n");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before the child starts. Set up later, it could miss the creation of
    // the temporary file, and the loop below would wait until its deadline.
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
    support::process::Command c{.Program = support::testing::Binary().string(),
                                .Args = {"overlay", "apply", "-s", "big.json", "-o", "overlay.yaml", "--out", "out.json"},
                                .Dir = dir_};
    c.Env = Env();
    c.Timeout = std::chrono::seconds(120);
    auto child = support::process::Start(std::move(c));
    ASSERT_TRUE(child.has_value());
    // Wait for the temporary file of the output to appear, then interrupt.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{.fd = watch, .events = POLLIN, .revents = 0};
      // A wait of at most 100 ms lets the loop look at the deadline again. A timeout and an
      // interrupted call are both treated as nothing seen yet.
      if (::poll(&pfd, 1, 100) <= 0) continue;
      // The bytes are read through an `inotify_event` pointer below, so the buffer needs that
      // type's alignment.
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      // One read can return several events. Each is a fixed header followed by `len` bytes of
      // name, so the step is the sum of both; a failed read gives -1 and the loop body does not
      // run.
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // `len` is zero for an event without a name, and then there is no text to look at.
        if (event->len > 0 && std::string_view(event->name).find(".tmp") != std::string_view::npos) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    ASSERT_TRUE(seen) << "the output was never written";
    ::kill((*child)->Pid(), SIGINT);
    auto result = (*child)->Wait();
    // As in `RunWithInput`, a failing exit arrives as an error that holds the `Output`; both forms
    // are brought to one pointer here.
    const support::process::Output* out = result ? &*result : support::As<support::process::Output>(result.error());
    ASSERT_NE(out, nullptr);
    if (out->ExitCode == 0) continue;  // the write was done before the signal came: try again
    // 130 is the usual shell convention of 128 plus the signal number, and SIGINT is 2.
    EXPECT_EQ(out->ExitCode, 130) << "signal " << out->Signal;
    // The old document, or the whole new one when the signal came after the file was replaced:
    // never a part of it.
    const std::string written = Read("out.json");
    if (written != "old\n") {
      // A truncated document lacks its closing braces and is not valid JSON, so accepting the text
      // rules out a partial write.
      EXPECT_TRUE(nlohmann::json::accept(written)) << written.substr(0, 200);
    }
    for (const std::string& name : Names()) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp"))) << "no temporary file is left";
    ++interrupted;
  }
  if (interrupted == 0) GTEST_SKIP() << "every write ended before the interruption reached it";
}

TEST_F(OverlayCommand, DocumentFlagsCompleteDocumentFileNames) {
  // Covers long flags and a short one, which have to offer the same list. `args[3]` is the flag in
  // each case and labels a failure.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"__complete", "overlay", "apply", "--schema", ""},
                                               {"__complete", "overlay", "compare", "--before", ""},
                                               {"__complete", "overlay", "compare", "-a", ""}}) {
    auto out = RunBinary(args);
    EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
    // The extensions, then the directive that filters file names by them.
    EXPECT_EQ(out.Stdout, "yaml\nyml\njson\n:8\n") << args[3];
  }
}

TEST_F(OverlayCommand, ProductsGoToStandardOutputAndNothingElse) {
  auto compare = Run({"compare", "--before", "before.yaml", "--after", "after.yaml"});
  EXPECT_EQ(compare.ExitCode, 0) << compare.Stderr;
  // Checked as empty rather than for a certain text: a run whose product goes to standard output
  // has no summary and no box.
  EXPECT_EQ(compare.Stderr, "");
  EXPECT_THAT(compare.Stdout, StartsWith("overlay: 1.0.0\n"));
  EXPECT_THAT(compare.Stdout, HasSubstr("title: Overlay before.yaml => after.yaml\n"));

  // YAML on standard output also for a JSON document.
  auto apply = Run({"apply", "--schema", "before.json", "--overlay", "actions.overlay.yaml"});
  EXPECT_EQ(apply.ExitCode, 0) << apply.Stderr;
  EXPECT_EQ(apply.Stderr, "");
  // The quotes come from the JSON source, whose strings keep them in the YAML. For the YAML source
  // `ApplyInPlace` expects the same lines without quotes.
  EXPECT_THAT(apply.Stdout, StartsWith("openapi: \"3.1.0\"\ninfo:\n  title: \"City Library API\"\n"));
  // The quotes differ between the two outputs, so they are compared by value.
  EXPECT_EQ(Value(apply.Stdout), Value(Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml"}).Stdout));
}

TEST_F(OverlayCommand, OutputFormatFollowsTheOutName) {
  // Only the lower-case `.yaml` and `.yml` endings give YAML. Another extension, no extension and
  // even `.YAML` give JSON.
  struct Case {
    std::string out;
    bool json;
  } cases[] = {{"r.json", true}, {"r.yml", false}, {"r.yaml", false}, {"r.txt", true}, {"r", true}, {"r.YAML", true}};
  const nlohmann::json want = Value(Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml"}).Stdout);
  for (const Case& c : cases) {
    auto out = Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", c.out});
    EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
    EXPECT_EQ(out.Stdout, "") << c.out;
    const std::string text = Read(c.out);
    // Compares two booleans, so one line checks that JSON cases start as indented JSON and that
    // YAML cases do not.
    EXPECT_EQ(text.starts_with("{\n  \"openapi\""), c.json) << c.out << "\n" << text;
    if (c.json) {
      EXPECT_NE(text.back(), '\n') << c.out;
    }
    EXPECT_EQ(Value(text), want) << c.out;
  }
}

TEST_F(OverlayCommand, SummaryAndBoxGoToStandardError) {
  auto apply = Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", "r.yaml"});
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stderr;
  EXPECT_EQ(apply.Stdout, "");
  // Each of the three changes has a group of its own and so shows no count. The `\n\n` entry is
  // the empty line that closes the summary ahead of the box.
  for (const char* line : {"🔀 Info \n", "❌ /books/{id} > Delete \n", "🔀 Components > Schemas > Book \n", "\n\n",
                           "Overlay Applied Successfully", "Overlay actions.overlay.yaml applied to before.yaml",
                           "Actions applied: 3", "Output written to: r.yaml"}) {
    EXPECT_THAT(apply.Stderr, HasSubstr(line));
  }
  EXPECT_THAT(apply.Stderr, HasSubstr("╭")) << "the message is boxed";

  auto compare = Run({"compare", "-b", "before.yaml", "-a", "after.yaml", "--out", "diff.yaml"});
  ASSERT_EQ(compare.ExitCode, 0) << compare.Stderr;
  EXPECT_EQ(compare.Stdout, "");
  // Two targets below the `get` of `/books/{id}` share one display form, which is why that line
  // carries `(2 updated)` while `/books > Get` has no count.
  for (const char* line : {"Overlay Generated Successfully", "Comparing before.yaml to after.yaml", "Differences: ",
                           "Overlay written to: diff.yaml", "🔀 /books > Get \n", "❌ /books/{id} > Delete \n",
                           "🔀 /books/{id} > Get (2 updated)\n"}) {
    EXPECT_THAT(compare.Stderr, HasSubstr(line));
  }
  EXPECT_THAT(Read("diff.yaml"), StartsWith("overlay: 1.0.0\n"));
}

TEST_F(OverlayCommand, ApplyWithoutSchemaUsesExtends) {
  // Written here rather than kept as a fixture because `extends` holds the full path of a folder
  // whose name is new in each run.
  Write("extends.overlay.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nextends: file://" + dir_ +
                                    "/before.json\nactions:\n  - {target: $.info, update: {title: Extended}}\n");
  auto out = Run({"apply", "-o", "extends.overlay.yaml", "--out", "r.yaml"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Overlay extends.overlay.yaml applied to ^^"));
  // The document comes from `before.json`, which shows in the quoted values, and the new title
  // shows that the action was applied to it.
  EXPECT_THAT(Read("r.yaml"), StartsWith("openapi: \"3.1.0\"\ninfo:\n  title: \"Extended\"\n"));
}

// Input and output are the same file. This works because the result is complete in memory before
// the file is replaced.
TEST_F(OverlayCommand, ApplyInPlace) {
  auto out = Run({"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", "before.yaml"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string text = Read("before.yaml");
  // These checks are on the text and not on `Value`, because the point is that an edited YAML
  // document keeps its style: plain scalars, comments and the flow mapping on one line.
  EXPECT_THAT(text, StartsWith("openapi: 3.1.0\ninfo:\n  title: City Library API\n"));
  EXPECT_THAT(text, HasSubstr("# shown on the portal")) << "comments survive";
  EXPECT_THAT(text, HasSubstr("isbn: {type: string, description: \"ISBN-13, digits only\"}\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("deleteBook")));
}

TEST_F(OverlayCommand, FailuresLeaveTheOutputFileAsItWas) {
  // Every case names `before.yaml` as its output, and in the first two it is also the input, so
  // one saved text serves all of them.
  const std::string before = Read("before.yaml");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"apply", "-s", "before.yaml", "-o", "unmatched.overlay.yaml", "--strict", "--out", "before.yaml"},
       "failed to apply overlay to spec file (strict): "},
      {{"apply", "-s", "before.yaml", "-o", "invalid.overlay.yaml", "--out", "before.yaml"}, ""},
      {{"compare", "-b", "after.yaml", "-a", "broken.yaml", "--out", "before.yaml"}, "failed to load \"broken.yaml\": "},
  };
  for (const Case& c : cases) {
    auto out = Run(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.args[2];
    EXPECT_EQ(out.Stdout, "");
    EXPECT_THAT(out.Stderr, HasSubstr(c.message));
    EXPECT_THAT(out.Stderr, ::testing::Not(HasSubstr("Successfully")));
    EXPECT_EQ(Read("before.yaml"), before) << c.args[2];
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  // The output is written through a temporary file, so failed runs have to be checked for
  // leftovers as well as for the old content.
  for (const std::string& name : left) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp"))) << "no temporary file is left";

  // Lenient mode skips the target that matches nothing and writes the document unchanged.
  auto lenient = Run({"apply", "-s", "before.yaml", "-o", "unmatched.overlay.yaml", "--out", "same.yaml"});
  EXPECT_EQ(lenient.ExitCode, 0) << lenient.Stderr;
  // Compared byte by byte: applying nothing must give back the source text, not merely an equal
  // document.
  EXPECT_EQ(Read("same.yaml"), before);
}

TEST_F(OverlayCommand, BadInputsGiveOneLineNamingTheFile) {
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/folder.yaml"));
  Write("unreadable.yaml", "openapi: 3.1.0\n");
  // Mode 0 refuses reading to ordinary users only, which is why the case that uses this file is
  // marked with `needsPermissions`.
  ASSERT_EQ(::chmod((dir_ + "/unreadable.yaml").c_str(), 0), 0);
  // Nothing ever writes to this FIFO. Opening one for reading normally blocks until a writer
  // comes, so a command that did not check the file type would hang here.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.yaml").c_str(), 0600), 0);
  Write("extends-missing.overlay.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nextends: file://" + dir_ +
                                            "/gone.yaml\nactions:\n  - {target: $.info, remove: true}\n");
  // `message` is a part of the expected line. Where the line goes on with details that are not of
  // interest, or begins with a path, only the fixed piece is given.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool needsPermissions = false;
  } cases[] = {
      {{"apply", "-s", "missing.yaml", "-o", "actions.overlay.yaml"},
       "failed to open schema from path \"missing.yaml\": open missing.yaml: No such file or directory\n"},
      {{"apply", "-s", "folder.yaml", "-o", "actions.overlay.yaml"},
       "failed to open schema from path \"folder.yaml\": read folder.yaml: Is a directory\n"},
      {{"apply", "-s", "unreadable.yaml", "-o", "actions.overlay.yaml"},
       "failed to open schema from path \"unreadable.yaml\": open unreadable.yaml: Permission denied\n", true},
      // A device or a FIFO named as the document is refused at once, not read for ever.
      {{"apply", "-s", "/dev/zero", "-o", "actions.overlay.yaml"},
       "failed to open schema from path \"/dev/zero\": open /dev/zero: not a regular file\n"},
      {{"apply", "-s", "fifo.yaml", "-o", "actions.overlay.yaml"},
       "failed to open schema from path \"fifo.yaml\": open fifo.yaml: not a regular file\n"},
      {{"validate", "-o", "/dev/zero"}, "open /dev/zero: not a regular file\n"},
      {{"apply", "-s", "broken.yaml", "-o", "actions.overlay.yaml"},
       "failed to parse schema at path \"broken.yaml\": yaml: line 4: did not find expected ',' or ']' at column 10\n"},
      {{"apply", "-o", "extends-missing.overlay.yaml"}, "failed to open schema from path \"" + dir_ + "/gone.yaml\": "},
      {{"validate", "-o", "missing.overlay.yaml"}, "failed to parse overlay from path \"missing.overlay.yaml\": "},
      {{"validate", "-o", "folder.yaml"}, "/folder.yaml: Is a directory\n"},
      {{"validate", "-o", "broken.yaml"},
       "failed to parse overlay from path \"broken.yaml\": yaml: line 4: did not find expected ',' or ']' at column 10\n"},
      {{"compare", "-b", "before.yaml", "-a", "folder.yaml"}, "failed to load \"folder.yaml\": "},
      {{"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", "folder.yaml"}, "folder.yaml"},
      {{"apply", "-s", "before.yaml", "-o", "actions.overlay.yaml", "--out", "no/such/dir.yaml"}, "no/such/dir.yaml"},
  };
  for (const Case& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) continue;  // root reads any file
    auto out = Run(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.args[2];
    EXPECT_EQ(out.Stdout, "") << c.args[2];
    // Checks the layout apart from the wording: one problem gives a single line, with no usage
    // text after it.
    ExpectOneLine(out.Stderr);
    EXPECT_THAT(out.Stderr, HasSubstr(c.message));
  }
}

// compare A B, then apply the overlay to A: the result has B's value.
class RoundTrip : public OverlayCommand {
 protected:
  // Through the executable.
  void Check(const std::string& a, const std::string& b, const std::string& label) {
    // The two documents must differ. For equal ones `compare` succeeds without writing `o.yaml`,
    // and `apply` would then find no overlay or one from an earlier call.
    auto compare = Run({"compare", "--before", a, "--after", b, "--out", "o.yaml"});
    ASSERT_EQ(compare.ExitCode, 0) << label << ": " << compare.Stderr;
    auto apply = Run({"apply", "--schema", a, "--overlay", "o.yaml", "--out", "result.json"});
    ASSERT_EQ(apply.ExitCode, 0) << label << ": " << apply.Stderr;
    // The result is always JSON, whatever the format of `b`, so the comparison goes by value.
    EXPECT_EQ(Value(Read("result.json")), Value(Read(b))) << label;
  }
  // Through the operations the commands call, without starting a process.
  void CheckInProcess(const std::string& a, const std::string& b, const std::string& label) {
    std::ostringstream overlay;
    const std::vector<std::string> paths{dir_ + "/" + a, dir_ + "/" + b};
    auto summary = cli::overlay::Compare(paths, overlay);
    ASSERT_TRUE(summary.has_value()) << label << ": " << summary.error().Message();
    // `Apply` takes the overlay by path, so the text made in memory has to be saved first.
    Write("o.yaml", overlay.str());
    std::ostringstream result;
    // The first `false` asks for JSON output and the second turns strict mode off.
    auto [applied, err] = cli::overlay::Apply(paths[0], dir_ + "/o.yaml", false, result, false);
    ASSERT_FALSE(err) << label << ": " << err.Message();
    EXPECT_EQ(Value(result.str()), Value(Read(b))) << label;
  }
};

TEST_F(RoundTrip, YAMLAndJSON) {
  Check("before.yaml", "after.yaml", "yaml");
  Check("before.json", "after.json", "json");
  // Also runs the change backwards, so that what the other pairs remove has to be added again and
  // the other way round.
  Check("after.json", "before.yaml", "json to yaml");
}

// The second version of an example: a new title, its first path gone, an extension added and,
// when there are tags, the last one dropped.
std::string Edited(const yaml::NodePtr& doc, bool json) {
  // Expects a document whose root is a mapping; `Examples` skips others before calling. The edits
  // are made in the caller's tree, which afterwards no longer matches the source text.
  yaml::Node& top = *doc->Content.front();
  // The explicit string tag marks the new value as text, whatever its characters look like.
  auto scalar = [](std::string v) {
    auto n = std::make_shared<yaml::Node>();
    n->Kind = yaml::Kind::Scalar;
    n->Tag = "!!str";
    n->Value = std::move(v);
    return n;
  };
  // A mapping stores its keys and values in turn in `Content`: the key at `i`, its value at `i +
  // 1`. Stepping by two keeps `i` on keys.
  for (std::size_t i = 0; i + 1 < top.Content.size(); i += 2) {
    const std::string& key = top.Content[i]->Value;
    yaml::Node& value = *top.Content[i + 1];
    if (key == "info" && value.Kind == yaml::Kind::Mapping) {
      for (std::size_t j = 0; j + 1 < value.Content.size(); j += 2) {
        if (value.Content[j]->Value == "title") value.Content[j + 1] = scalar(value.Content[j + 1]->Value + " (edited)");
      }
    } else if (key == "paths" && value.Kind == yaml::Kind::Mapping && value.Content.size() >= 2) {
      // One path takes up two entries, its key and its value, and both have to go or every later
      // pair would be shifted.
      value.Content.erase(value.Content.begin(), value.Content.begin() + 2);
    } else if (key == "tags" && value.Kind == yaml::Kind::Sequence && !value.Content.empty()) {
      value.Content.pop_back();
    }
  }
  // Key and value are added in that order as a new last pair. It is added to every document, so
  // even one without a title, paths or tags gets a change to carry over.
  top.Content.push_back(scalar("x-edited"));
  top.Content.push_back(scalar("by the round-trip test"));
  if (json) {
    std::ostringstream out;
    EXPECT_FALSE(openapi::json::YAMLToJSON(doc, 2, out));
    return out.str();
  }
  auto text = yaml::Emit(*doc);
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

TEST_F(RoundTrip, Examples) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found under the shared test data";
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".json")) continue;
    auto text = fs::OS().ReadFile(entry.path().string());
    ASSERT_TRUE(text.has_value());
    auto doc = yaml::Parse(*text);
    // Files that do not parse or have no mapping at the root are passed over without a failure,
    // because `Edited` could not work on them.
    if (!doc || (*doc)->Content.empty() || (*doc)->Content.front()->Kind != yaml::Kind::Mapping) continue;
    const std::string label = std::filesystem::relative(entry.path(), root).string();
    // The original text is saved as it stands, not written out again from the tree, so that the
    // operations meet the real layout of the example.
    Write("a" + ext, *text);
    // The extension is kept for both files, so a JSON example is compared as JSON and a YAML one
    // as YAML. Each example overwrites the files of the one before.
    Write("b" + ext, Edited(*doc, ext == ".json"));
    // Every example in process; every fourth also through the executable, which costs a
    // process start per command under the sanitizers.
    CheckInProcess("a" + ext, "b" + ext, label);
    // `checked` starts at zero, so examples 0, 4, 8 and so on take this longer way, and the first
    // one always does.
    if (checked % 4 == 0) Check("a" + ext, "b" + ext, label);
    ++checked;
  }
  // Guards against a run that passes because nearly every file was skipped above.
  EXPECT_GT(checked, 50);
}

TEST(FormatTargetPath, DisplayForms) {
  // The cases cover the cut to three parts, the dropped `paths`, bracketed names, markup escaping
  // and the targets shown as written. A lone `$` leaves one empty part and so an empty text.
  struct Case {
    std::string target, want;
  } cases[] = {
      {"$.info.title", "Info > Title"},
      {"$.components.schemas.Pet.properties.name", "Components > Schemas > Pet"},
      {R"($["paths"]["/users"]["get"]["summary"])", "/users > Get"},
      {R"($["paths"]["/users"]["get"]["description"])", "/users > Get"},
      {"$.paths['/users']", "'/users'"},  // only double quotes are dropped
      {"$", ""},
      {"$.tags[*]", "Tags > \\*"},  // markup: the star is escaped and shows as itself
      {"$.paths.*[?@.tags[0]=='Payments']", "$.paths.\\*[?@.tags[0]=='Payments']"},  // a filter is shown as written
      {"$..description", "$..description"},
      {"info", "Info"},
  };
  // The expected texts hold no styling codes, so they match only where the styles render plain
  // text.
  for (const Case& c : cases) EXPECT_EQ(cmd::formatTargetPath(c.target), c.want) << c.target;
}

// The summary lines as printed through a context logger writing to a text.
std::string Printed(const cli::overlay::Summary& s) {
  // The writer shares ownership of the text, so it stays valid for as long as a copy of the logger
  // keeps the writer.
  auto text = std::make_shared<std::string>();
  const auto logger = cli::log::New().WithWriter([text](std::string_view t) { *text += t; });
  cmd::printSummary(cli::log::WithLogger(support::Context(), logger), s);
  return *text;
}

TEST(PrintSummary, GroupsIconsAndDetails) {
  using CT = cli::overlay::ChangeType;
  cli::overlay::Summary s;
  // Six targets make four groups: the two under `get` merge, and so do the two under `Pet`,
  // although one of those is a removal.
  s.TargetToChangeType = {
      {R"($["paths"]["/users"]["get"]["summary"])", CT::Update},
      {R"($["paths"]["/users"]["get"]["description"])", CT::Update},
      {"$.info.description", CT::Remove},
      {"$.components.schemas.Pet.properties.a", CT::Update},
      {"$.components.schemas.Pet.properties.b", CT::Remove},
      {"$.servers", CT::Update},
  };
  const std::string out = Printed(s);
  EXPECT_THAT(out, HasSubstr("🔀 /users > Get (2 updated)\n"));
  EXPECT_THAT(out, HasSubstr("❌ Info > Description \n"));
  EXPECT_THAT(out, HasSubstr("🔀 Components > Schemas > Pet (1 updated, 1 removed)\n"));
  EXPECT_THAT(out, HasSubstr("🔀 Servers \n"));
  // Four group lines and the closing empty line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
  EXPECT_TRUE(out.ends_with("\n\n"));

  // The third part is the last one shown, so `x`, `y` and `z` fall together. The first group mixes
  // both kinds and gets the update icon; the second holds only removals and gets the cross.
  s.TargetToChangeType = {{"$.a.b.c.x", CT::Remove}, {"$.a.b.c.y", CT::Remove}, {"$.a.b.c.z", CT::Update},
                          {"$.b.c.d.x", CT::Remove}, {"$.b.c.d.y", CT::Remove}};
  EXPECT_EQ(Printed(s), "🔀 A > B > C (1 updated, 2 removed)\n❌ B > C > D (2 removed)\n\n");
  // With no changes only the closing empty line is printed.
  EXPECT_EQ(Printed({}), "\n");
}

TEST(PrintSummary, TenLinesThenTheRest) {
  cli::overlay::Summary s;
  // Makes twelve targets, `$.a` to `$.l`, each with a display form of its own.
  for (char c = 'a'; c < 'a' + 12; ++c) s.TargetToChangeType[std::string("$.") + c] = cli::overlay::ChangeType::Update;
  const std::string out = Printed(s);
  // `J` is the tenth letter and so the last group shown; `K` and `L` are the two that are only
  // counted.
  EXPECT_THAT(out, HasSubstr("🔀 J \n(and 2 more changes)\n\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr(" K ")));
  // Ten group lines, the line with the count and the empty line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12);
}

}  // namespace
