/*
 * Checks how a CI step writes its outputs, reads its inputs and finds its repository, using real
 * files and a real git in temporary directories. A test fills the map of a MapEnv and hands the
 * code the StepEnv made from it, so the process environment stays untouched. Output files are read
 * back through ParseOutputsFile as well as compared as text, which shows what a reader would get
 * from them. Standard output is captured around setOutputs because it prints each chunk too. The
 * tests share no state and can run in any order.
 */
#include "cli/internal/ci/actions/actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/actions/outputs_file_for_test.h"
#include "support/process/process.h"

namespace cli::ci::actions {
namespace {

using testing::MapEnv;
using testing::ParseOutputsFile;
using testing::Slurp;
using testing::TempDir;

// The values cover both sides of the choice of form: "\n", "\r" and the key "cli_output" lead to
// the delimited form, the rest to one line. "has_equals=a=b<<c" stays on one line, so a reader
// must cut at the first "=" and ignore the later "<<".
TEST(CIStepOutputs, WritesBothLineFormsAndReadsBackEveryValue) {
  TempDir dir;
  MapEnv env;
  env.vars["GITHUB_OUTPUT"] = (dir.path / "out").string();
  const Outputs outputs{
      {"branch_name", "vantorel-sdk-regen-1"},
      {"cli_output", "line one\nline two"},
      {"publish_typescript", "true"},
      {"evil", "x\ninjected=1"},
      {"carriage", "a\rinjected2=1"},
      {"empty", ""},
      {"has_equals", "a=b<<c"},
  };
  ::testing::internal::CaptureStdout();
  // A support::Error is true when it holds an error, so ASSERT_FALSE means success here.
  ASSERT_FALSE(setOutputs(outputs, env.Step()));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string written = Slurp(env.vars["GITHUB_OUTPUT"]);
  // The heading goes to standard output alone; after it, the printed text and the file must match
  // byte for byte.
  EXPECT_EQ(printed, "INFO:  Setting outputs:\n" + written);
  auto parsed = ParseOutputsFile(written);
  EXPECT_FALSE(parsed.Malformed);
  EXPECT_EQ(parsed.Values, outputs);  // no value added a key of its own
  EXPECT_EQ(parsed.Entries, outputs.size());
  EXPECT_NE(written.find("branch_name=vantorel-sdk-regen-1\n"), std::string::npos);
  EXPECT_NE(written.find("cli_output<<"), std::string::npos);
  EXPECT_NE(written.find("evil<<"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(env.vars["GITHUB_OUTPUT"].c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. They are those setOutputs gave,
  // as the file did not exist before.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both values are single lines, yet "cli_output" is delimited whatever it holds, so each call has
// to draw a delimiter.
TEST(CIStepOutputs, AppendsAndDrawsAFreshDelimiterEachTime) {
  TempDir dir;
  MapEnv env;
  env.vars["GITHUB_OUTPUT"] = (dir.path / "out").string();
  testing::Spit(dir.path / "out", "earlier=1\n");
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(setOutputs({{"cli_output", "a"}}, env.Step()));
  ASSERT_FALSE(setOutputs({{"cli_output", "b"}}, env.Step()));
  ::testing::internal::GetCapturedStdout();
  const std::string written = Slurp(dir.path / "out");
  std::set<std::string> delimiters;
  for (std::size_t at = written.find("<<"); at != std::string::npos; at = written.find("<<", at + 2)) {
    // Takes the text between "<<" and the line's end. In the first round "<<" is at 20, after the
    // 10 bytes of "earlier=1\n" and the 10 of "cli_output"; the newline is at 42, giving 42 - 20 -
    // 2 = 20 characters.
    std::string d = written.substr(at + 2, written.find('\n', at) - at - 2);
    EXPECT_EQ(d.size(), 20u) << d;
    delimiters.insert(d);
  }
  EXPECT_EQ(delimiters.size(), 2u);
  EXPECT_TRUE(written.starts_with("earlier=1\n"));
  // Both entries stay in the file under one key, and the reader keeps the later one.
  EXPECT_EQ(ParseOutputsFile(written).Values.at("cli_output"), "b");
}

TEST(CIStepOutputs, RedrawsADelimiterTheValueContains) {
  int calls = 0;
  // Draws one and two give "EOF", which the value contains, and the third gives "ZZZ", so exactly
  // three calls are expected.
  auto delimiter = [&calls]() -> support::Result<std::string> { return ++calls < 3 ? "EOF" : "ZZZ"; };
  auto chunk = outputChunk("notes", "first\nEOF\nlast", delimiter);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(*chunk, "notes<<ZZZ\nfirst\nEOF\nlast\nZZZ\n");
  EXPECT_EQ(calls, 3);
  // A source that always fails shows when a delimiter is drawn at all: the error must come back
  // for "cli_output", while a plain value must succeed without asking for one.
  auto failing = []() -> support::Result<std::string> {
    return std::unexpected(support::New("error generating random delimiter: broken"));
  };
  EXPECT_FALSE(outputChunk("cli_output", "x", failing));
  EXPECT_EQ(*outputChunk("plain", "x", failing), "plain=x\n");  // one line needs no delimiter
}

// The printed text is the same as in a normal run, so the mode changes only what reaches the file.
TEST(CIStepOutputs, TestModePrintsButWritesNothing) {
  TempDir dir;
  MapEnv env;
  env.vars["GITHUB_OUTPUT"] = (dir.path / "out").string();
  env.vars["INPUT_MODE"] = "test";
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(setOutputs({{"k", "v"}}, env.Step()));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "INFO:  Setting outputs:\nk=v\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path / "out"));  // opened (and created) all the same
  EXPECT_EQ(Slurp(dir.path / "out"), "");
}

TEST(CIStepOutputs, OpenFailures) {
  TempDir dir;
  struct Case {
    std::string output;
  };
  // An empty name and a file in a directory that does not exist both fail to open; missing parent
  // directories are not created.
  for (const Case& c : {Case{""}, Case{(dir.path / "missing" / "out").string()}}) {
    MapEnv env;
    env.vars["GITHUB_OUTPUT"] = c.output;
    ::testing::internal::CaptureStdout();
    // The capture ends before the assertions, because a failing ASSERT leaves the test at once and
    // would leave standard output captured.
    support::Error err = setOutputs({{"k", "v"}}, env.Step());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(err) << c.output;
    EXPECT_TRUE(err.Message().starts_with("error opening output file: ")) << err.Message();
  }
}

// 15 bytes are 120 bits, or 20 characters of 6 bits, with no padding; that is why "=" is not in
// the accepted alphabet.
TEST(CIStepDelimiter, TwentyBase64Characters) {
  auto a = randomDelimiter(), b = randomDelimiter();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 20u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"), std::string::npos);
}

TEST(CIStepInputs, ParseListInput) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  // " a,,\n b" is cut into " a", two empty pieces and " b", which leaves "a" and "b". White space
  // inside a piece stays, as in "a b".
  const Case cases[] = {
      {"", {}},
      {" \n\t ", {}},
      {" a,,\n b", {"a", "b"}},
      {"main,feature/x\nrelease", {"main", "feature/x", "release"}},
      {",,,", {}},
      {"one", {"one"}},
      {"a b , c", {"a b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseListInput(c.in), c.want) << c.in;
}

TEST(CIStepInputs, ResolvePathFromWorkingDirectory) {
  struct Case {
    std::string workingDir, path, want;
  };
  // The directory is trimmed first, so " . " counts as ".". Joining comes before cleaning: "api"
  // and "../up" make "api/../up", which becomes "up".
  const Case cases[] = {
      {"  sdk  ", "a/../b", "sdk/b"},
      {".", "a/../b", "b"},
      {"", "./x//y/", "x/y"},
      {" . ", "x", "x"},
      {"api", "../up", "up"},
  };
  for (const Case& c : cases) {
    MapEnv env;
    env.vars["INPUT_WORKING_DIRECTORY"] = c.workingDir;
    EXPECT_EQ(resolvePathFromWorkingDirectory(c.path, env.Step()), c.want) << c.workingDir << " " << c.path;
  }
}

// Runs git with a fixed identity, which commits need, and with HOME in the test directory and
// system configuration off, so the machine's settings don't affect results. A failed run is
// recorded and yields an empty Output; ASSERT is not possible in a function that returns a value.
support::process::Output RunTestGit(const std::filesystem::path& dir, std::vector<std::string> args) {
  support::process::Command cmd{.Program = "git", .Args = std::move(args), .Dir = dir.string()};
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + dir.string(), "GIT_AUTHOR_NAME=t", "GIT_AUTHOR_EMAIL=t@example.com",
             "GIT_COMMITTER_NAME=t", "GIT_COMMITTER_EMAIL=t@example.com"};
  auto out = support::process::Run(cmd);
  EXPECT_TRUE(out) << cmd.String();
  return out ? *out : support::process::Output{};
}

TEST(CIStepGit, RevParseTrimsAndPassesErrorsThrough) {
  TempDir dir;
  RunTestGit(dir.path, {"init", "-q", "-b", "main"});
  RunTestGit(dir.path, {"commit", "-q", "--allow-empty", "-m", "one"});
  std::string head = RunTestGit(dir.path, {"rev-parse", "HEAD"}).Stdout;
  while (!head.empty() && head.back() == '\n') head.pop_back();
  MapEnv env;
  auto got = gitRevParse(dir.path.string(), "main", env.Step());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, head);
  auto missing = gitRevParse(dir.path.string(), "no-such-branch", env.Step());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("failed to run git rev-parse")) << missing.error().Message();
  // "--git-dir" is a real option of `git rev-parse`, so git itself would accept it. The different
  // message shows that it is refused as a revision instead of being passed on.
  auto option = gitRevParse(dir.path.string(), "--git-dir", env.Step());
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().Message(), "invalid revision \"--git-dir\"");
}

TEST(CIStepInit, NeedsATokenAndARepository) {
  TempDir dir;
  MapEnv env;
  // The step is made once, before the token is set. The later calls see the change because
  // variables are looked up in the map at each use.
  StepEnv step = env.Step();
  step.StartDir = dir.path.string();
  auto noToken = initAction(step);
  ASSERT_FALSE(noToken);
  EXPECT_EQ(noToken.error().Message(), "github access token is required");
  env.vars["INPUT_GITHUB_ACCESS_TOKEN"] = "ghs_secret";
  auto noRepo = initAction(step);
  ASSERT_FALSE(noRepo);
  // The error of opening the repository must not repeat the token.
  EXPECT_EQ(noRepo.error().Message().find("ghs_secret"), std::string::npos);
  RunTestGit(dir.path, {"init", "-q", "-b", "main"});
  auto ok = initAction(step);
  ASSERT_TRUE(ok) << ok.error().Message();
  // Both paths are made canonical because the temporary directory may be reached through a
  // symbolic link, which git resolves.
  EXPECT_EQ(std::filesystem::canonical(ok->GetRepoRoot()), std::filesystem::canonical(dir.path));
}

}  // namespace
}  // namespace cli::ci::actions
