/*
 * Checks the command runner against real child processes rather than mocks. Small shell scripts
 * are written once per suite to a temporary folder that goes in front of `PATH`, so lookup,
 * argument passing, output capture and exit codes are exercised as in production. The scripts
 * report what they received through their output, their exit status or marker files, and the tests
 * compare that with the texts and errors returned. `PATH` and a few probe variables are changed
 * for the whole process, so each change is undone after use.
 */
#include "generator/internal/processrunner/runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/patience.h"

namespace generator::processrunner {
namespace {

namespace fs = support::fs;

// Fake tools in a folder put in front of PATH for the whole suite.
class Runner_ : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's folders; a
    // leftover under the same name is removed first.
    dir_ = new std::string(testing::TempDir() + "runner_bin_" + std::to_string(::getpid()));
    fs::FS& os = fs::OS();
    (void)os.RemoveAll(*dir_);
    ASSERT_FALSE(os.MkdirAll(*dir_));
    auto tool = [&](const std::string& name, const std::string& body) {
      // Mode 0755 sets the execute bit, without which the scripts could not be started as
      // commands.
      ASSERT_FALSE(os.WriteFile(*dir_ + "/" + name, "#!/bin/sh\n" + body + "\n", 0755));
    };
    tool("fakever", "echo \"fake tool version ${FAKE_VERSION:-1.4.2} (build 7)\"");
    // Writes its version to stderr only, so a version check that passes with this tool must have
    // read stderr too.
    tool("fakever_err", "echo 'v2.0.0-rc.1' >&2");
    tool("fakefail", "echo \"out of $1\"; echo \"err of $1\" >&2; exit 3");
    // The closing `exit 0` matters: with `MARK` unset the test before `&&` fails, and its status 1
    // would become the script's.
    tool("fakeok", "echo \"ok $1\"; echo \"warn $1\" >&2; [ -n \"$MARK\" ] && touch \"$MARK.$1\"; exit 0");
    // The delay lets quick siblings of a parallel group finish first, so output order can be told
    // apart from finishing order.
    tool("fakeslowfail", "sleep 0.2; echo \"slow $1\"; [ -n \"$MARK\" ] && touch \"$MARK.$1\"; exit 1");
    // One bracketed line per argument: an empty argument shows as `[]`, and one holding spaces
    // stays on a single line.
    tool("argsprint", "for a in \"$@\"; do echo \"[$a]\"; done");
    // `${PROBE-unset}` has no colon, so it falls back only when the variable is missing; an empty
    // value prints `[]`.
    tool("envprint", "echo \"[${PROBE-unset}]\"");
    tool("sleeper", "sleep 30");
    const char* old = std::getenv("PATH");
    oldPath_ = new std::string(old ? old : "");
    // Prepending lets the fakes win the lookup while the scripts still find `sleep` and `touch`
    // through the old entries.
    setenv("PATH", (*dir_ + ":" + *oldPath_).c_str(), 1);
  }
  static void TearDownTestSuite() {
    setenv("PATH", oldPath_->c_str(), 1);
    (void)fs::OS().RemoveAll(*dir_);
    delete dir_;
    delete oldPath_;
  }
  // Static because the suite hooks run without a fixture object; allocated in the setup and
  // deleted in the teardown.
  static std::string* dir_;
  static std::string* oldPath_;
  support::Context ctx = logging::WithLogger(support::Context(), logging::NewWriterLogger(logging::Level::Info, {}, {}));
};
std::string* Runner_::dir_ = nullptr;
std::string* Runner_::oldPath_ = nullptr;

// Dereferences the result unchecked, so the text must be a pattern that compiles.
Pattern P(std::string_view text) { return *CompilePattern(text); }

TEST_F(Runner_, EmptyRunnerSucceeds) {
  auto [text, err] = Runner{}.Run(ctx, ".", {});
  EXPECT_EQ(text, "");
  EXPECT_FALSE(err);
}

TEST_F(Runner_, TemplatingOnlyWithVariables) {
  Runner r{.Commands = {{.Command = "argsprint", .Args = {"{{ .PackageVersion }}", "", "a b {{.Missing}}", "{{.Empty}}", "x"}}}};
  auto plain = r.RunCommands(ctx, ".", {});
  ASSERT_FALSE(plain.Err) << plain.Err.Message();
  // With no variables at all templating is skipped: the braces arrive verbatim and the empty
  // argument is kept.
  EXPECT_EQ(plain.Stdout, "[{{ .PackageVersion }}]\n[]\n[a b {{.Missing}}]\n[{{.Empty}}]\n[x]\n");
  auto templated = r.RunCommands(ctx, ".", {{"PackageVersion", "1.2.3; rm -rf /"}, {"Empty", ""}});
  ASSERT_FALSE(templated.Err) << templated.Err.Message();
  // A value stays one argument, whatever it holds.
  EXPECT_EQ(templated.Stdout, "[1.2.3; rm -rf /]\n[a b <no value>]\n[x]\n");
}

TEST_F(Runner_, OtherTemplateActionsAreErrors) {
  Templated t = templateArgVariables({"{{ .A | printf \"%s\" }}", "{{ .A }}", "{{ call .F }}", "{{ .A", "ok"}, {{"A", "v"}});
  // A failing argument keeps its text and does not stop the others; its index in the joined error
  // tells which one it was.
  EXPECT_EQ(t.Args, (std::vector<std::string>{"{{ .A | printf \"%s\" }}", "v", "{{ call .F }}", "{{ .A", "ok"}));
  ASSERT_TRUE(t.Err);
  EXPECT_NE(t.Err.Message().find("arg[0]"), std::string::npos);
  EXPECT_NE(t.Err.Message().find("arg[2]"), std::string::npos);
  EXPECT_NE(t.Err.Message().find("arg[3]:1: unclosed action"), std::string::npos);
  Runner r{.Commands = {{.Command = "argsprint", .Args = {"{{ .A | x }}"}}}};
  auto out = r.RunCommands(ctx, ".", {{"A", "v"}});
  ASSERT_TRUE(out.Err);
  EXPECT_TRUE(out.Err.Message().starts_with("error templating argument variables: "));
}

TEST_F(Runner_, ArgumentAndEnvironmentChecks) {
  Runner r{.Dependencies = {.ArgVariables = {{"PackageVersion", P(".+")}, {"Usage", P("^(true|false)$")}}}};
  auto missing = r.Run(ctx, ".", {{"PackageVersion", ""}});
  ASSERT_TRUE(missing.Err);
  EXPECT_EQ(missing.Text, "");
  // Both problems are reported at once, in the map's key order. `.+` needs at least one character,
  // so a variable that is present but empty fails as well.
  EXPECT_EQ(missing.Err.Message(),
            "argument variable PackageVersion did not match expected pattern .+, got: \n"
            "missing argument variable: Usage");
  EXPECT_FALSE(r.Run(ctx, ".", {{"PackageVersion", "1"}, {"Usage", "true"}}).Err);

  setenv("RUNNER_TEST_TOKEN", "s3cr3t-value", 1);
  Runner e{.Dependencies = {.EnvironmentVariables = {{"RUNNER_TEST_TOKEN", P("^tok_")}, {"RUNNER_TEST_ABSENT", P(".")}}}};
  auto bad = e.Run(ctx, ".", {});
  ASSERT_TRUE(bad.Err);
  const std::string msg = bad.Err.Message();
  EXPECT_NE(msg.find("RUNNER_TEST_TOKEN"), std::string::npos);
  EXPECT_NE(msg.find("^tok_"), std::string::npos);
  EXPECT_NE(msg.find("RUNNER_TEST_ABSENT"), std::string::npos);
  EXPECT_EQ(msg.find("s3cr3t"), std::string::npos) << "the value may be a secret";
  unsetenv("RUNNER_TEST_TOKEN");
  // An entry splits at its first `=`, so `B` keeps `x=y`, and the later of two entries for one
  // name wins.
  EXPECT_EQ(environMap({"A=1", "B=x=y", "A=2"}), (std::map<std::string, std::string>{{"A", "2"}, {"B", "x=y"}}));
}

TEST_F(Runner_, CommandDependencies) {
  auto ver = [](const char* min, const char* re) { return *NewCommandVersionDependency({"--version"}, min, re); };
  Runner missing{.Dependencies = {.Commands = {{"no-such-tool-1", "install one", {}}, {"no-such-tool-2", "install two", {}}}}};
  auto m = missing.Run(ctx, ".", {});
  // The install texts follow each other in dependency order with no separator, while the joined
  // errors are split by a newline.
  EXPECT_EQ(m.Text, "Dependency Not Found - install oneDependency Not Found - install two");
  EXPECT_TRUE(support::Is(m.Err, errors::ErrDependencyNotFound));
  EXPECT_NE(m.Err.Message().find("\n"), std::string::npos);

  // 1.4.2 meets 1.4 because the missing segment counts as 0, and 2.0.0-rc.1 meets 2.0.0-beta
  // because `rc` orders after `beta`.
  Runner ok{.Dependencies = {.Commands = {{"fakever", "get fake", ver("1.4", R"(version (\d+\.\d+\.\d+))")},
                                          {"fakever_err", "get fake", ver("2.0.0-beta", R"(v(\S+))")}}}};
  auto good = ok.Run(ctx, ".", {});
  EXPECT_FALSE(good.Err) << good.Err.Message();

  // 1.4.2 is below 1.10 since 4 < 10 as numbers; compared as text, it would have passed.
  Runner low{.Dependencies = {.Commands = {{"fakever", "get newer", ver("1.10", R"(version (\d+\.\d+\.\d+))")}}}};
  auto l = low.Run(ctx, ".", {});
  EXPECT_EQ(l.Text, "Dependency Version Mismatch - get newer");
  EXPECT_TRUE(support::Is(l.Err, errors::ErrDependencyVersionNotMet));
  EXPECT_NE(l.Err.Message().find("version 1.4.2 is less than required version 1.10"), std::string::npos) << l.Err.Message();

  // Output that the pattern does not match counts as an unmet version.
  Runner nomatch{.Dependencies = {.Commands = {{"fakever", "get it", ver("1", R"(release (\d+))")}}}};
  auto n = nomatch.Run(ctx, ".", {});
  EXPECT_EQ(n.Text, "Dependency Version Mismatch - get it");
  EXPECT_TRUE(support::Is(n.Err, errors::ErrDependencyVersionNotMet));

  // A version pattern without a capture group is a configuration error, not a crash.
  auto noGroup = NewCommandVersionDependency({"--version"}, "1.0", R"(version \d+)");
  ASSERT_FALSE(noGroup);
  EXPECT_NE(noGroup.error().Message().find("no capture group"), std::string::npos);
  // Built by hand to bypass the constructor function's check, so the missing group is first met in
  // `Run`, which must return an error other than the version one.
  Runner handmade{.Dependencies = {.Commands = {{"fakever", "x", CommandVersionDependency{{"--version"}, *ParseVersion("1"), P("version")}}}}};
  auto h = handmade.Run(ctx, ".", {});
  ASSERT_TRUE(h.Err);
  EXPECT_FALSE(support::Is(h.Err, errors::ErrDependencyVersionNotMet));
}

TEST_F(Runner_, VersionsCompareByNumbers) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {{"1.10", "1.9", 1}, {"v2", "2.0.0", 0}, {"1.2.3-rc.1", "1.2.3", -1}, {"1.2.3+meta", "1.2.3", 0}, {"0.9", "1", -1}};
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(*ParseVersion(c.a), *ParseVersion(c.b)), c.want) << c.a << " " << c.b;
  EXPECT_FALSE(ParseVersion("abc"));
  EXPECT_FALSE(ParseVersion("1..2"));
}

TEST_F(Runner_, SequentialAndParallelFailures) {
  Runner seq{.Commands = {{.Command = "fakeok", .Args = {"first"}}, {.Command = "fakefail", .Args = {"second"}},
                          {.Command = "fakeok", .Args = {"never"}}}};
  auto s = seq.Run(ctx, ".", {});
  ASSERT_TRUE(s.Err);
  // The text holds the failing command's output only: nothing of `first`, which succeeded, and
  // nothing of `never`, which was not started.
  EXPECT_EQ(s.Text, "failed running commands: \nout of second\n\nerr of second\n");

  const std::string mark = *dir_ + "/mark";
  // The first three form one group; `after` is not marked `Parallel`, so it would run only once
  // the group has succeeded.
  Runner par{.Commands = {{.Command = "fakeok", .Args = {"one"}, .EnvironmentVariables = {{"MARK", mark}}, .Parallel = true},
                          {.Command = "fakeslowfail", .Args = {"two"}, .EnvironmentVariables = {{"MARK", mark}}, .Parallel = true},
                          {.Command = "fakeok", .Args = {"three"}, .EnvironmentVariables = {{"MARK", mark}}, .Parallel = true},
                          {.Command = "fakeok", .Args = {"after"}, .EnvironmentVariables = {{"MARK", mark}}}}};
  auto p = par.Run(ctx, ".", {});
  ASSERT_TRUE(p.Err);
  // All stdout comes first, then all stderr, each in the order of the commands, although `two`
  // finishes after its delay.
  EXPECT_EQ(p.Text, "failed running commands: \nok one\nslow two\nok three\n\nwarn one\nwarn three\n");
  // The failure of `two` cancels none of its siblings: each member leaves its marker file.
  for (auto n : {"one", "two", "three"}) EXPECT_TRUE(fs::OS().Exists(mark + "." + n)) << n;
  EXPECT_FALSE(fs::OS().Exists(mark + ".after"));
}

TEST_F(Runner_, OptionalCommandsAndEnvironmentOverrides) {
  Runner r{.Commands = {{.Command = "no-such-tool", .IgnoreCommandNotFound = true}, {.Command = "fakeok", .Args = {"x"}}}};
  auto out = r.RunCommands(ctx, ".", {});
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_EQ(out.Stdout, "ok x\n");
  Runner required{.Commands = {{.Command = "no-such-tool"}}};
  EXPECT_TRUE(support::Is(required.RunCommands(ctx, ".", {}).Err, support::process::ErrNotFound));

  setenv("PROBE", "inherited", 1);
  Runner env{.Commands = {{.Command = "envprint"}, {.Command = "envprint", .EnvironmentVariables = {{"PROBE", ""}}}}};
  auto e = env.RunCommands(ctx, ".", {});
  // An override set to the empty string replaces the inherited value instead of removing it, and
  // reaches only its own command.
  EXPECT_EQ(e.Stdout, "[inherited]\n[]\n");
  unsetenv("PROBE");
  Runner discard{.Commands = {{.Command = "fakeok", .Args = {"d"}, .StdoutDiscard = true}}};
  auto d = discard.RunCommands(ctx, ".", {});
  EXPECT_EQ(d.Stdout, "");
  EXPECT_EQ(d.Stderr, "warn d\n");
}

TEST_F(Runner_, CancelKillsRunningChild) {
  auto [c, cancel] = support::WithCancel(support::Context());
  // `Run` blocks this thread, so another one has to cancel; the pause gives the child time to
  // start.
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto out = Runner{.Commands = {{.Command = "sleeper"}}}.Run(logging::WithLogger(c, logging::NewWriterLogger(logging::Level::Info, {}, {})), ".", {});
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before the assertions, because a failed `ASSERT_TRUE` returns at once and destroying a
  // joinable thread ends the process.
  stopper.join();
  ASSERT_TRUE(out.Err);
  EXPECT_TRUE(support::Is(out.Err, support::process::ErrCancelled)) << out.Err.Message();
  // The limit is meant to stay well under the 30 seconds of `sleeper`, so passing shows the child
  // was stopped and not waited for.
  EXPECT_LT(took, support::testing::Scaled(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace generator::processrunner
