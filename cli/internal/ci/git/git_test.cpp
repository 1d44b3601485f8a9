/*
 * Drives the CI git handle from the outside, running real git repositories in a sandbox directory
 * against an in-process HTTP server that answers and records the REST calls. A fixture test fills
 * the environment map, opens a handle on the sandbox worktree, calls methods, and then judges the
 * result by the origin's history, the recorded git argument lists, the recorded requests or the
 * captured log. The handle looks variables up in the map at each use, so a test may change the map
 * between two calls on one handle. Recorded git calls and requests pile up until they are taken or
 * cleared, so tests empty them before the step they want to measure. Tests of free functions need
 * no sandbox and run on plain inputs.
 */
#include "cli/internal/ci/git/git.h"

#include <gtest/gtest.h>

#include "cli/internal/ci/git/fixture_for_test.h"
#include "support/text/base64.h"
#include "support/text/utf8.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace cli::ci::git {
namespace {

using namespace testfix;

// Distinctive enough that a plain substring search over arguments, files and log output finds it
// only where it was really written. Tests that check authentication compare the recorded header
// with "Bearer " plus this value.
constexpr const char* kToken = "ghz_HwZwHfCnBrX2275180979";

// Options made here hold a callback that captures the fixture and a lookup over its variable map,
// so a handle must not outlive the test body; the tests keep their handles as locals. The sandbox,
// the variables and the HTTP server are new for each test, because GoogleTest builds one fixture
// object per test.
class CIGit : public ::testing::Test {
 protected:
  // These variables fix the defaults that expectations rely on: request paths begin with
  // /repos/acme/sdk, and the run's base branch is main. A test that needs another base overrides
  // GITHUB_REF afterwards.
  void SetUp() override {
    sb.MakeRepos();
    env.vars = {{"GITHUB_REPOSITORY_OWNER", "acme"}, {"GITHUB_REPOSITORY", "acme/sdk"}, {"GITHUB_REF", "refs/heads/main"}};
  }
  Options Opts() {
    Options o;
    o.Env = env.Lookup();
    // Writes go into the same map that lookups read, so a test can check GH_PULL_REQUEST there and
    // the real process environment stays as it was.
    o.SetEnv = [this](const std::string& n, const std::string& v) { env.vars[n] = v; };
    o.StartDir = (sb.work / "sdk").string();  // found by searching upward
    // The handle's git children start through the sandbox's wrapper, which is what makes their
    // argument lists available from TakeCalls. Commands the test itself runs with sb.Git do not
    // show up in that record.
    o.Exec = cli::git::Exec{sb.wrapper.string(), sb.ChildEnv()};
    o.APIBaseURL = gh.URL();
    // A frozen clock makes generated branch names predictable: with this value a new regeneration
    // branch from main is called vantorel-sdk-regen-1700000000.
    o.Now = [] { return std::int64_t{1700000000}; };
    return o;
  }
  // Returns a handle that is ready for use and drops the git calls made while opening, so a later
  // TakeCalls holds only what the tested methods ran. It uses EXPECT because GoogleTest's ASSERT
  // macros need a function that returns void, so a failed open is reported but the test goes on.
  Git Open(const std::string& token = "") {
    Git g = Git::New(token, Opts());
    support::Error err = g.OpenRepo();
    EXPECT_FALSE(err) << err.Message();
    sb.TakeCalls();
    return g;
  }
  // Reads the history in the origin, not in the worktree, so it proves that a commit was pushed.
  // Lines come newest first: "ci: m\ninitial" means one commit on top of the sandbox's first one.
  std::string OriginLog(const std::string& ref, const std::string& format = "%s") {
    return sb.Trimmed(sb.origin, {"log", "--format=" + format, ref});
  }
  // A commit on a branch of the origin, made from a second clone.
  void PushFromOther(const std::string& branch, const std::string& file, const std::string& message,
                     const std::string& author, bool fromExisting = false) {
    // The counter gives each clone a directory of its own; git refuses to clone into an existing
    // directory that is not empty, so a second call in the same test would fail without it.
    fs::path other = sb.root / ("other-" + std::to_string(others++));
    sb.Git(sb.root, {"clone", "-q", sb.origin.string(), other.string()});
    if (fromExisting) {
      // In a fresh clone this creates the local branch from origin's, so the new commit extends
      // the remote history. Calling with fromExisting false for a branch the origin already has
      // would start again from the clone's default branch, and the plain push below would be
      // rejected as not a fast-forward.
      sb.Git(other, {"checkout", "-q", branch});
    } else {
      sb.Git(other, {"checkout", "-q", "-b", branch});
    }
    // The file's content is the commit message plus a newline, so a test can tell from a file
    // which commit the worktree holds, as with "ci: two\n" after a second push.
    WriteFile(other / file, message + "\n");
    sb.Commit(other, message, author);
    sb.Git(other, {"push", "-q", "origin", branch});
  }

  Sandbox sb;
  Env env;
  FakeGitHub gh;
  int others = 0;
};

// ---- handle ----

TEST_F(CIGit, OpenFindsRootAndAnswersHeadQueries) {
  Git g = Open();
  // The search starts in sdk, yet the root must be the directory above it. The expected side is
  // canonicalized because a temporary directory may be reached through a symbolic link.
  EXPECT_EQ(fs::path(g.GetRepoRoot()), fs::canonical(sb.work));
  auto head = g.GetHeadHash();
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, sb.Trimmed(sb.work, {"rev-parse", "HEAD"}));
  EXPECT_EQ(*g.GetCurrentBranch(), "main");
  sb.Git(sb.work, {"checkout", "-q", "--detach"});
  // On a detached head there is no branch name to give, and the answer is the literal text "HEAD",
  // not a hash or an error.
  EXPECT_EQ(*g.GetCurrentBranch(), "HEAD");
}

TEST_F(CIGit, OpenFailures) {
  Options o = Opts();
  // The sandbox root contains the repositories but is none itself, so the upward search from here
  // ends without a result.
  o.StartDir = sb.root.string();
  Git outside = Git::New("", o);
  support::Error err = outside.OpenRepo();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to open repo: ")) << err.Message();
  // After a failed open, methods that need the repository must return an error value; without that
  // check they would work on a repository that was never set.
  EXPECT_EQ(outside.CheckDirDirty(".", {}).error().Message(), "repo not cloned");
  EXPECT_EQ(outside.FindExistingPR("", "run-workflow").error().Message(), "repo not cloned");

  // A bare repository is found but has no worktree, which is a separate failure with its own
  // prefix. The root stays empty, so a handle that opened only halfway offers no path to work in.
  o.StartDir = sb.origin.string();
  Git bare = Git::New("", o);
  err = bare.OpenRepo();
  EXPECT_TRUE(err.Message().starts_with("failed to get worktree: ")) << err.Message();
  EXPECT_EQ(bare.GetRepoRoot(), "");
}

TEST(CIGitFree, GetRepoTakesTheLastPart) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {{"acme/api-sdk", "api-sdk"}, {"api-sdk", "api-sdk"}, {"", ""}};
  for (const Case& c : cases) {
    Env e;
    // The empty case leaves the variable out altogether, so it covers an unset GITHUB_REPOSITORY.
    if (*c.value) e.vars["GITHUB_REPOSITORY"] = c.value;
    EXPECT_EQ(GetRepo(e.Lookup()), c.want) << c.value;
  }
  Env e;
  // With both variables set, the INPUT_ one wins: "c/d" is chosen over "a/b", and its last part is
  // "d".
  e.vars = {{"GITHUB_REPOSITORY", "a/b"}, {"INPUT_GITHUB_REPOSITORY", "c/d"}};
  EXPECT_EQ(GetRepo(e.Lookup()), "d");
}

// The token reaches git only through the environment of the children: never an argument, a file
// under the repository or HOME, or a line of the log.
TEST_F(CIGit, TokenStaysOutOfArgumentsFilesAndLogs) {
  env.vars["GITHUB_SERVER_URL"] = "https://github.com";
  ::testing::internal::CaptureStdout();
  // Built by hand, not with Open(), because Open() throws away the calls recorded while opening.
  // Here those calls, and the log lines written during opening, must be searched for the token as
  // well.
  Git g = Git::New(kToken, Opts());
  ASSERT_FALSE(g.OpenRepo());
  auto branch = g.FindOrCreateBranch("", "run-workflow");
  ASSERT_TRUE(branch) << branch.error().Message();
  WriteFile(sb.work / "sdk" / "b.txt", "new\n");
  auto hash = g.CommitAndPush("1.0.0", "2.0.0", "", "run-workflow", false, nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(hash) << hash.error().Message();
  EXPECT_EQ(OriginLog(*branch), "ci: regenerated with OpenAPI Doc 1.0.0, Vantorel CLI 2.0.0\ninitial");

  auto calls = sb.TakeCalls();
  ASSERT_FALSE(calls.empty());
  // Guards against an empty proof: the argument search means little unless the push, the command
  // that needs the credential, is among the recorded calls.
  bool pushed = false;
  for (const auto& args : calls) {
    for (const std::string& a : args) EXPECT_EQ(a.find(kToken), std::string::npos) << a;
    if (!args.empty() && args[0] == "push") pushed = true;
  }
  EXPECT_TRUE(pushed);
  EXPECT_EQ(out.find(kToken), std::string::npos);
  EXPECT_TRUE(FilesContaining(sb.work, kToken).empty());
  EXPECT_TRUE(FilesContaining(sb.home, kToken).empty());
  EXPECT_TRUE(FilesContaining(sb.origin, kToken).empty());

  // The helper answers git's credential request for the host, and no helper configured
  // elsewhere (the HOME's "store") ever sees the token.
  auto filled = cli::git::RunGitCommandWith(Opts().Exec, g.GetRepoRoot() + "/sdk", {"credential", "fill"},
                                            std::string("protocol=https\nhost=github.com\n\n"));
  ASSERT_TRUE(filled) << filled.error().Message();
  EXPECT_NE(filled->find("username=gen\n"), std::string::npos);
  EXPECT_NE(filled->find(std::string("password=") + kToken + "\n"), std::string::npos);
  // With approve, git hands an accepted credential to its configured helpers for saving. If the
  // "store" helper of HOME were still in effect, it would write .git-credentials at this point.
  ASSERT_TRUE(cli::git::RunGitCommandWith(Opts().Exec, g.GetRepoRoot(), {"credential", "approve"}, *filled));
  EXPECT_FALSE(fs::exists(sb.home / ".git-credentials"));
  EXPECT_TRUE(FilesContaining(sb.home, kToken).empty());
  // Another host gets nothing from us.
  auto other = cli::git::RunGitCommandWith(Opts().Exec, g.GetRepoRoot(), {"credential", "fill"},
                                           std::string("protocol=https\nhost=elsewhere.example\n\n"));
  // The request may fail outright or come back without a password, depending on whether git finds
  // anything to answer with. Both are fine, and only a successful answer has output to search.
  if (other) {
    EXPECT_EQ(other->find(kToken), std::string::npos);
  }

  // A failing git command's message never carries the token.
  auto failed = cli::git::RunGitCommandWith(Opts().Exec, g.GetRepoRoot(), {"config", "--get", "no.such"});
  // Asking for a configuration key that does not exist makes git exit with a non-zero status,
  // which is a cheap way to get a failing command.
  ASSERT_FALSE(failed);
  EXPECT_EQ(cli::git::ScrubSecrets(std::string("x ") + kToken + " y"), "x *** y");
}

TEST_F(CIGit, ServerURLWithoutHostFallsBackAndEmptyTokenConfiguresNothing) {
  // The value has no host part that could be used, so the credential must be tied to the public
  // host. The request for github.com below is answered only if that fallback took place.
  env.vars["GITHUB_SERVER_URL"] = "github";
  Git g = Open(kToken);
  auto filled = cli::git::RunGitCommandWith(Opts().Exec, g.GetRepoRoot(), {"credential", "fill"},
                                            std::string("protocol=https\nhost=github.com\n\n"));
  ASSERT_TRUE(filled);
  EXPECT_NE(filled->find(kToken), std::string::npos);

  // Credentials are looked up by directory, and the first sandbox's worktree already has one from
  // the handle above. The empty-token case therefore needs a second repository that no other
  // handle has opened.
  Sandbox other;
  other.MakeRepos();
  Options o = Opts();
  o.StartDir = other.work.string();
  Git plain = Git::New("", o);
  EXPECT_FALSE(plain.OpenRepo());
  EXPECT_TRUE(cli::git::CredentialEnv(other.work.string()).empty());
}

TEST_F(CIGit, AddAndResetRunInTheWorkingDirectory) {
  env.vars["INPUT_WORKING_DIRECTORY"] = "sdk";
  Git g = Open();
  WriteFile(sb.work / "sdk" / "n.txt", "n\n");
  WriteFile(sb.work / "outside.txt", "o\n");
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(g.Add("."));
  // Git prints these names relative to the repository root, so "sdk/n.txt" shows that "." meant
  // the working directory. The new file outside it stays unstaged.
  EXPECT_EQ(sb.Trimmed(sb.work, {"diff", "--cached", "--name-only"}), "sdk/n.txt");
  // The path is given relative to sdk, where the command runs. From the repository root the same
  // argument would not match sdk/n.txt, and the file would stay staged.
  ASSERT_FALSE(g.Reset({"--", "n.txt"}));
  std::string out = ::testing::internal::GetCapturedStdout();
  // Compares the whole captured output, so it also pins that Add writes no log line, and that the
  // Reset line has two spaces after "git".
  EXPECT_EQ(out, "INFO:  Running git  reset -- n.txt\n");
  EXPECT_EQ(sb.Trimmed(sb.work, {"diff", "--cached", "--name-only"}), "");
  support::Error err = g.Reset({"--bogus-flag"});
  ASSERT_TRUE(err);
  // Git exits with 129 on a usage error. The message is layered: the outer part names the command
  // as called, the inner part gives the exit status, and git's own text follows.
  EXPECT_TRUE(err.Message().starts_with("error running `git reset --bogus-flag`: failed to run git reset: exit status 129 - "))
      << err.Message();
}

// ---- dirty check and significance ----

TEST_F(CIGit, CheckDirDirty) {
  Git g = Open();
  // Maps an old text to the new text that may replace it. A change from 1.0.0 to 1.0.1 is then
  // version noise and does not count.
  const std::map<std::string, std::string> ignore{{"1.0.0", "1.0.1"}};
  // Only configuration and lock files: not dirty, and no diff is run.
  WriteFile(sb.work / "sdk" / "gen.yaml", "x\n");
  WriteFile(sb.work / ".vantorel" / "workflow.lock", "x\n");
  auto d = g.CheckDirDirty(".", ignore);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->IsDirty);
  // The file list alone settled the answer, so no git child was started for a word diff.
  EXPECT_TRUE(sb.TakeCalls().empty());

  // A version replaced by its new value only: not significant.
  WriteFile(sb.work / "sdk" / "a.txt", "version 1.0.1\n");
  // The directory is given as "sdk/", "sdk" and "./sdk" in this test, and all three forms must
  // select the same files.
  d = g.CheckDirDirty("sdk/", ignore);
  ASSERT_TRUE(d) << d.error().Message();
  EXPECT_FALSE(d->IsDirty) << d->Reason;
  auto calls = sb.TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Exactly one child runs, and the diff is taken without a path argument. The porcelain word diff
  // puts removed and added words on lines of their own, which lets a version be compared apart
  // from the text around it.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"diff", "--word-diff=porcelain"}));

  WriteFile(sb.work / "sdk" / "a.txt", "version 2.0.0\n");
  d = g.CheckDirDirty("sdk", ignore);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IsDirty);
  // 2.0.0 is not the replacement listed for 1.0.0, so the edit counts, and the reason describes
  // the change that decided it.
  EXPECT_TRUE(d->Reason.starts_with("significant change gitdiff.ContentChange{Type:\"modify\"")) << d->Reason;

  // A deleted tracked file counts as a new file; a sibling directory sdk-extra shares the prefix.
  sb.Git(sb.work, {"checkout", "--", "sdk/a.txt"});
  fs::remove(sb.work / "sdk" / "a.txt");
  d = g.CheckDirDirty("./sdk", ignore);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IsDirty);
  EXPECT_EQ(d->Reason, "new file found: []string{\"sdk/a.txt\"}");
  sb.Git(sb.work, {"checkout", "--", "sdk/a.txt"});
  WriteFile(sb.work / "sdk-extra" / "z.txt", "z\n");
  d = g.CheckDirDirty("sdk", ignore);
  EXPECT_EQ(d->Reason, "new file found: []string{\"sdk-extra/z.txt\"}");
  // The untracked sdk-extra/z.txt is still there, but its path does not begin with "other", so the
  // answer is clean for that directory.
  d = g.CheckDirDirty("other", ignore);
  EXPECT_FALSE(d->IsDirty);
}

// Diffs as git writes them with --word-diff=porcelain.
TEST_F(CIGit, SignificanceOverRealWordDiffs) {
  // Applies a change, takes its diff and restores the worktree, so each diff holds one change
  // only. It works for tracked files alone: git diff leaves untracked files out, and the checkout
  // would not remove them. Files are therefore committed before they are changed here.
  auto diffOf = [&](const std::function<void()>& change) {
    change();
    std::string out = sb.Git(sb.work, {"diff", "--word-diff=porcelain"});
    sb.Git(sb.work, {"checkout", "--", "."});
    return out;
  };
  const std::map<std::string, std::string> ignore{{"1.0.0", "1.0.1"}};
  // An environment without variables, so INPUT_FORCE is unset and the diff alone decides.
  Env none;
  std::string forward = diffOf([&] { WriteFile(sb.work / "sdk" / "a.txt", "version 1.0.1\n"); });
  ASSERT_FALSE(forward.empty());
  auto s = IsGitDiffSignificant(forward, ignore, none.Lookup());
  EXPECT_FALSE(s.Significant) << s.Reason;
  EXPECT_FALSE(s.Err);

  // The same replacement the other way round is significant.
  WriteFile(sb.work / "sdk" / "a.txt", "version 1.0.1\n");
  // Commits 1.0.1 so that the next diff runs from 1.0.1 to 1.0.0. The ignore map is read from key
  // to value only; 1.0.1 is not a key, so going back is a real change.
  sb.Commit(sb.work, "bump");
  std::string backward = diffOf([&] { WriteFile(sb.work / "sdk" / "a.txt", "version 1.0.0\n"); });
  s = IsGitDiffSignificant(backward, ignore, none.Lookup());
  EXPECT_TRUE(s.Significant);
  EXPECT_NE(s.Reason.find("sdk/a.txt"), std::string::npos) << s.Reason;

  // RELEASES.md alone is never significant; the same change of another file is.
  WriteFile(sb.work / "RELEASES.md", "one\n");
  WriteFile(sb.work / "NOTES.md", "one\n");
  sb.Commit(sb.work, "notes");
  std::string releases = diffOf([&] { WriteFile(sb.work / "RELEASES.md", "two\n"); });
  std::string notes = diffOf([&] { WriteFile(sb.work / "NOTES.md", "two\n"); });
  EXPECT_FALSE(IsGitDiffSignificant(releases, {}, none.Lookup()).Significant);
  EXPECT_TRUE(IsGitDiffSignificant(notes, {}, none.Lookup()).Significant);

  // A mode change without content, and a binary change, are not significant by themselves.
  std::string mode = diffOf([&] { fs::permissions(sb.work / "NOTES.md", fs::perms::owner_exec, fs::perm_options::add); });
  // Makes sure the diff really holds a mode change. On a file system that does not track the
  // executable bit the diff would be empty, and the check after it would pass without testing
  // anything.
  ASSERT_NE(mode.find("new mode"), std::string::npos) << mode;
  EXPECT_FALSE(IsGitDiffSignificant(mode, {}, none.Lookup()).Significant);
  // The NUL byte makes git treat the file as binary. The explicit length of 4 is needed because
  // the literal starts with NUL, and a string built without it would be empty.
  WriteFile(sb.work / "blob.bin", std::string("\0\1\2\3", 4));
  sb.Commit(sb.work, "bin");
  std::string binary = diffOf([&] { WriteFile(sb.work / "blob.bin", std::string("\0\5\6\7", 4)); });
  ASSERT_NE(binary.find("Binary files"), std::string::npos) << binary;
  EXPECT_FALSE(IsGitDiffSignificant(binary, {}, none.Lookup()).Significant);

  // INPUT_FORCE: exactly "true" forces, even over an unparsable diff.
  struct Case {
    const char* force;
    const char* diff;
    bool significant;
  } cases[] = {{"true", "", true}, {"true", "@@ garbage", true}, {"TRUE", "", false}, {"1", "", false}};
  for (const Case& c : cases) {
    Env e;
    e.vars["INPUT_FORCE"] = c.force;
    // For "true" with "@@ garbage" there must be neither an error nor a reason, which shows that
    // forcing is decided before the diff is parsed. "TRUE" and "1" do not force, and an empty diff
    // is then not significant.
    auto r = IsGitDiffSignificant(c.diff, {}, e.Lookup());
    EXPECT_EQ(r.Significant, c.significant) << c.force;
    EXPECT_EQ(r.Reason, "");
    EXPECT_FALSE(r.Err);
  }
}

// ---- automation branches ----

TEST(CIGitFree, GeneratedBranchesAndAutomationCommits) {
  // The fixed part of a regeneration name must end there or go on with a dash: "-17" passes,
  // "regenerate" does not. The fan-out form needs something after its dash, so the bare
  // "vantorel-fanout" fails. The last case pins that letter case matters.
  struct {
    const char* name;
    bool want;
  } branches[] = {{"vantorel-sdk-regen", true},          {"vantorel-sdk-regen-17", true},
                  {"vantorel-sdk-docs-regen", true},     {"vantorel-openapi-suggestion-x", true},
                  {"vantorel-fanout-1", true},           {"vantorel-sdk-regenerate", false},
                  {"vantorel-fanout", false},            {"Vantorel-sdk-regen", false}};
  for (const auto& b : branches) EXPECT_EQ(IsGeneratedBranch(b.name), b.want) << b.name;

  // The author is compared without surrounding blanks and without regard to case. An empty
  // committer turns the same author down, and the bot as committer does not make up for another
  // author, so both arguments take part in the decision.
  EXPECT_TRUE(isManagedAutomationCommit(" VantorelBot ", "x"));
  EXPECT_TRUE(isManagedAutomationCommit("vantorel-github[bot]", "GitHub"));
  EXPECT_FALSE(isManagedAutomationCommit("vantorelbot", ""));
  EXPECT_FALSE(isManagedAutomationCommit("someone", "vantorelbot"));

  // A wrong yes here would let a person's commit be thrown away when the branch is reset, so words
  // that merely begin with the letters, such as "cinema" and "city map", must be refused.
  struct {
    const char* subject;
    bool want;
  } subjects[] = {{"ci: regenerate", true}, {"CI fix", true}, {"ci", true},         {"ci(sdk): x", true},
                  {"cinema", false},        {"city map", false}, {"fix typo", false}, {"Circle", false}};
  for (const auto& s : subjects) EXPECT_EQ(isCISubject(s.subject), s.want) << s.subject;
}

TEST_F(CIGit, FindExistingPRSearchesEveryPage) {
  json prs = json::array();
  for (int i = 1; i <= 45; ++i) prs.push_back(PR(i, "person-branch-" + std::to_string(i)));
  prs[40] = PR(41, "vantorel-sdk-regen-1699999999");
  // Number 11 comes earlier in the list and begins with the whole prefix, but goes on with "x"
  // where a dash is due. A plain prefix test would stop at it and return 11; the right answer is
  // number 41, stored at index 40.
  prs[10] = PR(11, "vantorel-sdk-regenx");
  gh.OnList("GET /repos/acme/sdk/pulls", prs);
  Git g = Open(kToken);
  ::testing::internal::CaptureStdout();
  auto found = g.FindExistingPR("", "run-workflow");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_TRUE(found->PR);
  EXPECT_EQ(found->PR->Number, 41);
  EXPECT_EQ(found->Branch, "vantorel-sdk-regen-1699999999");
  EXPECT_EQ(out, "INFO:  Found existing PR #41 on branch vantorel-sdk-regen-1699999999\n");
  auto reqs = gh.Matching("GET", "/repos/acme/sdk/pulls");
  ASSERT_EQ(reqs.size(), 1u);  // 45 fit one page of 100
  EXPECT_EQ(reqs[0].Auth, std::string("Bearer ") + kToken);

  // A given branch must match exactly; none found returns the given branch.
  auto none = g.FindExistingPR("vantorel-sdk-regen-5", "run-workflow");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->PR);
  // Having no pull request is not an error. The given name comes back unchanged with an empty PR,
  // and the near matches in the list are not taken in its place.
  EXPECT_EQ(none->Branch, "vantorel-sdk-regen-5");
}

TEST_F(CIGit, APIBaseComesFromGITHUB_API_URL) {
  gh.OnList("GET /api/v3/repos/acme/sdk/pulls", json::array({PR(2, "vantorel-sdk-regen-1")}));
  // The value ends with a slash, and the client's base must come out without it, or request paths
  // would contain a double slash after /api/v3.
  env.vars["GITHUB_API_URL"] = gh.URL() + "/api/v3/";
  Options o = Opts();
  // The option takes precedence over the variable, so it has to be empty for GITHUB_API_URL to be
  // consulted at all.
  o.APIBaseURL.clear();
  Git g = Git::New(kToken, o);
  ASSERT_FALSE(g.OpenRepo());
  EXPECT_EQ(g.GetClient().Options().BaseURL, gh.URL() + "/api/v3");
  auto found = g.FindExistingPR("", "run-workflow");
  ASSERT_TRUE(found && found->PR) << (found ? "" : found.error().Message());
  EXPECT_EQ(found->PR->Number, 2);
}

TEST_F(CIGit, FindExistingPRChecksTheBaseOffMain) {
  json prs = json::array();
  // Both heads carry the prefix expected for feature/x, whose slash becomes a dash. Only the base
  // tells them apart: number 7 targets main and is passed over with a log line, and the search
  // goes on to number 8.
  prs.push_back(PR(7, "vantorel-sdk-regen-feature-x-1", "main"));
  prs.push_back(PR(8, "vantorel-sdk-regen-feature-x-2", "feature/x"));
  gh.OnList("GET /repos/acme/sdk/pulls", prs);
  env.vars["GITHUB_REF"] = "refs/heads/feature/x";
  Git g = Open();
  ::testing::internal::CaptureStdout();
  auto found = g.FindExistingPR("", "run-workflow");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(found && found->PR);
  EXPECT_EQ(found->PR->Number, 8);
  EXPECT_NE(out.find("INFO:  Found PR on branch vantorel-sdk-regen-feature-x-1 but wrong base: expected feature/x, got main\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(g.expectedBranchPrefix("suggest"), "vantorel-openapi-suggestion-feature-x");
  // The same handle sees the new variable at once. With docs among the languages the docs prefix
  // is used, and it takes the place of the suggestion prefix even though the action is still
  // "suggest".
  env.vars["INPUT_LANGUAGES"] = "go,docs";
  EXPECT_EQ(g.expectedBranchPrefix("suggest"), "vantorel-sdk-docs-regen-feature-x");
}

TEST_F(CIGit, NewBranchIsNamedFromPrefixSourceAndTime) {
  Git g = Open();
  auto b = g.FindOrCreateBranch("", "run-workflow");
  ASSERT_TRUE(b) << b.error().Message();
  // For a run on main the name is only the prefix and the time; the source branch is left out. On
  // another branch it comes in between, as the second half of this test shows.
  EXPECT_EQ(*b, "vantorel-sdk-regen-1700000000");
  EXPECT_EQ(*g.GetCurrentBranch(), *b);
  env.vars["GITHUB_REF"] = "refs/heads/feature/my_x";
  b = g.FindOrCreateBranch("", "suggest");
  ASSERT_TRUE(b);
  // Both the slash and the underscore of feature/my_x turn into dashes, which gives feature-my-x
  // between the prefix and the time.
  EXPECT_EQ(*b, "vantorel-openapi-suggestion-feature-my-x-1700000000");
}

// An automation branch holding only automation commits is reset to the base and replaced by the
// forced push of the next commit.
TEST_F(CIGit, ReusedBranchIsResetAndForcePushed) {
  // This commit counts as automation by its subject alone, since its author is not the bot. The
  // next one extends the same branch, which is why it passes true as the last argument.
  PushFromOther("vantorel-sdk-regen-1", "sdk/gen1.txt", "ci: regenerate", "Someone");
  PushFromOther("vantorel-sdk-regen-1", "sdk/gen2.txt", "CI fix", "vantorel-github[bot]", true);
  Git g = Open(kToken);
  auto b = g.FindOrCreateBranch("vantorel-sdk-regen-1", "run-workflow");
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(*g.GetCurrentBranch(), "vantorel-sdk-regen-1");
  EXPECT_FALSE(fs::exists(sb.work / "sdk" / "gen1.txt"));  // reset to origin/main
  WriteFile(sb.work / "sdk" / "a.txt", "version 9\n");
  auto hash = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_TRUE(hash) << hash.error().Message();
  // The two earlier automation commits are gone from the origin: the branch now holds one new
  // commit directly on main's first one.
  EXPECT_EQ(OriginLog("vantorel-sdk-regen-1"), "ci: regenerated with OpenAPI Doc 1, Vantorel CLI 2\ninitial");
  // The %an format gives author names. The new commit carries the automation's identity, and the
  // one below it still has the sandbox's own author.
  EXPECT_EQ(OriginLog("vantorel-sdk-regen-1", "%an"), "vantorelbot\nTest Person");
  EXPECT_EQ(*hash, sb.Trimmed(sb.origin, {"rev-parse", "vantorel-sdk-regen-1"}));
  bool forced = false;
  for (const auto& c : sb.TakeCalls()) {
    // The branch was restarted from the base, so its new tip does not descend from the tip on the
    // origin. A plain push would be rejected as not a fast-forward, hence the exact check for
    // --force with this one branch.
    forced = forced || c == std::vector<std::string>{"push", "--force", "origin", "vantorel-sdk-regen-1"};
  }
  EXPECT_TRUE(forced);
}

TEST_F(CIGit, ForeignCommitsStopTheRun) {
  // The subject begins with the letters "ci" but not with the word, and the author is a person.
  // The commit must therefore count as foreign and stop the run before anything is reset.
  PushFromOther("vantorel-sdk-regen-2", "sdk/x.txt", "cinema tickets", "A Person");
  gh.OnList("GET /repos/acme/sdk/pulls", json::array({PR(3, "vantorel-sdk-regen-2")}));
  Git g = Open();
  ::testing::internal::CaptureStdout();
  auto b = g.FindOrCreateBranch("vantorel-sdk-regen-2", "run-workflow");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(),
            "external changes detected on branch vantorel-sdk-regen-2. The action cannot proceed because non-automated "
            "commits were pushed to this branch.\n\nPlease either:\n- Merge the PR: "
            "https://github.example/acme/sdk/pull/3\n- Close the PR and delete the branch\n\nAfter merging or closing, "
            "the action will create a new branch on the next run");
  EXPECT_NE(out.find("Found 1 non-CI commits on branch vantorel-sdk-regen-2"), std::string::npos);
  // The person's commit is still there.
  EXPECT_EQ(OriginLog("vantorel-sdk-regen-2"), "cinema tickets\ninitial");

  // Without a pull request the message names none.
  gh.OnList("GET /repos/acme/sdk/pulls", json::array());
  // Goes back to main so that the second attempt starts from the same branch as the first.
  sb.Git(sb.work, {"checkout", "-q", "main"});
  b = g.FindOrCreateBranch("vantorel-sdk-regen-2", "run-workflow");
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().Message().find("- Merge the associated PR for this branch\n"), std::string::npos);

  // Matrix mode keeps the branch's commits and looks for none.
  sb.Git(sb.work, {"checkout", "-q", "main"});
  // This variable switches matrix mode on, where several jobs add commits to one shared branch. A
  // reset would drop the other jobs' work, so the file from the earlier commit must still be there
  // afterwards.
  env.vars["INPUT_BRANCH_NAME"] = "vantorel-sdk-regen-2";
  b = g.FindOrCreateBranch("vantorel-sdk-regen-2", "run-workflow");
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_TRUE(fs::exists(sb.work / "sdk" / "x.txt"));
}

TEST_F(CIGit, FindNonCICommitsClassifiesEachLine) {
  // Three commits, one for each way through the classification: the first passes by its subject,
  // the second by its author, and the third by neither. Only the third may be reported.
  PushFromOther("feat", "f1", "ci: automated", "Someone");
  PushFromOther("feat", "f2", "fix typo", "vantorelbot", true);
  PushFromOther("feat", "f3", "fix typo", "A Person", true);
  Git g = Open();
  ASSERT_TRUE(g.FindAndCheckoutBranch("feat"));
  auto foreign = g.findNonCICommits("feat", "main");
  ASSERT_TRUE(foreign) << foreign.error().Message();
  ASSERT_EQ(foreign->size(), 1u);
  // The entry is the bare commit hash. The foreign commit was pushed last, so it is the tip of
  // feat on the origin.
  EXPECT_EQ((*foreign)[0], sb.Trimmed(sb.origin, {"rev-parse", "feat"}));
  EXPECT_TRUE(g.findNonCICommits("", "main")->empty());
  // Names from outside never reach git's arguments unchecked.
  for (const char* bad : {"--output=/tmp/x", "a..b", "x\ny", "a b", "-x", "a/.hidden", "x.lock"}) {
    auto r = g.findNonCICommits(bad, "main");
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().Message().starts_with("invalid branch name ")) << r.error().Message();
  }
  // The count also shows that the checkout above left no record, so it ran no system git. The
  // empty branch name and the refused ones started no child either.
  EXPECT_TRUE(sb.TakeCalls().size() == 1u);  // only the one valid log
}

// The checked-out branch moved on the remote (a signed commit GitHub made): the fetch brings the
// worktree and the index along.
TEST_F(CIGit, CheckingOutTheCurrentBranchAfterItMovedUpdatesTheFiles) {
  PushFromOther("vantorel-sdk-regen-3", "sdk/a.txt", "ci: one", "vantorelbot");
  Git g = Open();
  ASSERT_TRUE(g.FindAndCheckoutBranch("vantorel-sdk-regen-3"));
  WriteFile(sb.work / "sdk" / "local.txt", "kept\n");  // untracked work survives
  PushFromOther("vantorel-sdk-regen-3", "sdk/a.txt", "ci: two", "vantorelbot", true);
  // The branch is already checked out, so the fetch moves its reference while the worktree and
  // index still hold "ci: one". Unless the files are updated from that older commit, the worktree
  // would look like a local edit that undoes the new one.
  auto again = g.FindAndCheckoutBranch("vantorel-sdk-regen-3");
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(ReadAll(sb.work / "sdk" / "a.txt"), "ci: two\n");
  EXPECT_EQ(sb.Trimmed(sb.work, {"rev-parse", "HEAD"}), sb.Trimmed(sb.origin, {"rev-parse", "vantorel-sdk-regen-3"}));
  // Only the untracked file is listed, so both the index and the worktree match the new commit,
  // and the checkout did not clean up unrelated files.
  EXPECT_EQ(sb.Trimmed(sb.work, {"status", "--porcelain"}), "?? sdk/local.txt");
}

TEST_F(CIGit, MissingBranchIsCreatedLocallyAndDeleteNeedsTheRemote) {
  Git g = Open();
  ::testing::internal::CaptureStdout();
  auto b = g.FindOrCreateBranch("vantorel-sdk-regen-9", "run-workflow");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(*g.GetCurrentBranch(), "vantorel-sdk-regen-9");
  EXPECT_NE(out.find("failed to checkout existing branch vantorel-sdk-regen-9: error fetching remote: couldn't find "
                     "remote ref refs/heads/vantorel-sdk-regen-9"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("creating branch vantorel-sdk-regen-9"), std::string::npos);
  // A branch made from the current state has no earlier commits to discard, so resetting it would
  // be pointless and could lose generated files.
  for (const auto& c : sb.TakeCalls()) EXPECT_NE(c[0], "reset");

  // The branch exists locally by now but was not pushed. DeleteBranch works on the remote, so this
  // must be an error although a local branch of that name is present.
  support::Error err = g.DeleteBranch("vantorel-sdk-regen-9");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("error deleting branch: ")) << err.Message();
  PushFromOther("vantorel-sdk-regen-8", "z", "ci: z", "vantorelbot");
  ASSERT_FALSE(g.DeleteBranch("vantorel-sdk-regen-8"));
  // The final false lets the command fail without failing the test; empty output then means that
  // the reference is gone from the origin.
  EXPECT_EQ(sb.Git(sb.origin, {"rev-parse", "--verify", "-q", "refs/heads/vantorel-sdk-regen-8"}, false), "");
}

// ---- commit and push ----

TEST_F(CIGit, CommitMessagesAndModes) {
  Git g = Open();
  // The middle report has no commit text and must add nothing, not even an empty line, so the
  // merged message is "A\nB\n".
  versioning::MergedVersionReport report{{{.Key = "a", .CommitReport = "A"}, {.Key = "b"}, {.Key = "c", .CommitReport = "B"}}};
  struct Case {
    const char* action;
    const char* changelog;
    bool sourcesOnly;
    bool withReport;
    // The expected message depends on three things. The reports are used only when the changelog
    // variable is exactly "true", so "True" gives the standard text. A sources-only commit ignores
    // the reports and leaves the document version out. The suggest action names the document
    // instead of the versions.
    const char* want;
  } cases[] = {
      {"run-workflow", "true", false, true, "A\nB\n"},
      {"run-workflow", "True", false, true, "ci: regenerated with OpenAPI Doc 1.2, Vantorel CLI 3.4"},
      {"run-workflow", "true", true, true, "ci: regenerated with Vantorel CLI 3.4"},
      {"run-workflow", "", false, false, "ci: regenerated with OpenAPI Doc 1.2, Vantorel CLI 3.4"},
      {"suggest", "", false, false, "ci: suggestions for OpenAPI doc openapi.yaml"},
  };
  // All cases commit onto this one branch, one after the other, so the branch is prepared once.
  ASSERT_TRUE(g.FindOrCreateBranch("", "run-workflow"));
  int n = 0;
  for (const Case& c : cases) {
    env.vars["INPUT_ENABLE_SDK_CHANGELOG"] = c.changelog;
    // The counter makes the content differ from case to case; without it the second commit would
    // have nothing in it and would be refused.
    WriteFile(sb.work / "sdk" / "a.txt", "change " + std::to_string(n++) + "\n");
    auto hash = g.CommitAndPush("1.2", "3.4", "openapi.yaml", c.action, c.sourcesOnly, c.withReport ? &report : nullptr);
    ASSERT_TRUE(hash) << hash.error().Message();
    // Git adds a line end of its own after the message body, so a message that already ends in a
    // newline is printed with two. Both sides are brought to a single one before they are
    // compared.
    std::string msg = sb.Git(sb.work, {"log", "-1", "--format=%B"});
    while (msg.ends_with("\n\n")) msg.pop_back();
    std::string want = c.want;
    if (!want.ends_with("\n")) want += "\n";
    EXPECT_EQ(msg, want) << c.action << " " << c.changelog;
  }
  // Nothing to commit: empty commits are refused.
  auto empty = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Message().starts_with("error committing changes: ")) << empty.error().Message();
  // An unknown action fails after staging; test mode does nothing at all.
  WriteFile(sb.work / "sdk" / "late.txt", "x\n");
  // The action is validated only when the message is built, after the files were staged. The check
  // that follows therefore finds late.txt in the index even though no commit was made.
  EXPECT_EQ(g.CommitAndPush("1", "2", "", "finalize", false, nullptr).error().Message(), "invalid action");
  EXPECT_EQ(sb.Trimmed(sb.work, {"diff", "--cached", "--name-only"}), "sdk/late.txt");
  env.vars["INPUT_MODE"] = "test";
  sb.TakeCalls();
  // Test mode returns before the action is looked at: "finalize", an error a moment ago, now gives
  // success with an empty hash and no git call. Callers have to expect an empty hash on success.
  auto none = g.CommitAndPush("1", "2", "", "finalize", false, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
  EXPECT_TRUE(sb.TakeCalls().empty());
}

TEST_F(CIGit, WorkingDirectoryLimitsStagingButNotTrackedChanges) {
  // The file is tracked and lies outside the working directory. It is pushed as well, so that the
  // origin's main contains it when the branch is made.
  WriteFile(sb.work / "top.txt", "1\n");
  sb.Commit(sb.work, "top");
  sb.Git(sb.work, {"push", "-q", "origin", "main"});
  env.vars["INPUT_WORKING_DIRECTORY"] = "sdk";
  Git g = Open();
  ASSERT_TRUE(g.FindOrCreateBranch("", "run-workflow"));
  WriteFile(sb.work / "sdk" / "new.txt", "n\n");
  WriteFile(sb.work / "outside-new.txt", "o\n");
  WriteFile(sb.work / "top.txt", "2\n");
  ASSERT_TRUE(g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr));
  std::string files = sb.Git(sb.work, {"show", "--name-only", "--format=", "HEAD"});
  // New files are picked up only below sdk, while a change to an already tracked file is committed
  // wherever it lies. That is why top.txt is in the commit and outside-new.txt is not.
  EXPECT_EQ(files, "sdk/new.txt\ntop.txt\n");
  EXPECT_EQ(sb.Trimmed(sb.work, {"status", "--porcelain"}), "?? outside-new.txt");
}

TEST_F(CIGit, MatrixModeRebasesOverAConcurrentPush) {
  PushFromOther("matrix-branch", "sdk/go.txt", "ci: go", "vantorelbot");
  env.vars["INPUT_BRANCH_NAME"] = "matrix-branch";
  Git g = Open();
  ASSERT_TRUE(g.FindOrCreateBranch("matrix-branch", "run-workflow"));
  // This push arrives after the branch was checked out, so the local copy is one commit behind.
  // Pushing without a rebase would be rejected.
  PushFromOther("matrix-branch", "sdk/ts.txt", "ci: ts", "vantorelbot", true);  // lands meanwhile
  WriteFile(sb.work / "sdk" / "py.txt", "py\n");
  auto hash = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_TRUE(hash) << hash.error().Message();
  // The rebased commit sits on top and both commits of the other jobs are kept, with no merge
  // commit between them.
  EXPECT_EQ(OriginLog("matrix-branch"), "ci: regenerated with OpenAPI Doc 1, Vantorel CLI 2\nci: ts\nci: go\ninitial");
  // The order matters: the fetch updates origin/matrix-branch, the rebase uses it, and only then
  // can the push be a fast-forward. The push has no --force, which would wipe out the commits of
  // other jobs.
  std::vector<std::vector<std::string>> want{{"fetch", "origin", "matrix-branch"},
                                              {"rebase", "origin/matrix-branch"},
                                              {"push", "origin", "matrix-branch"}};
  std::vector<std::vector<std::string>> got;
  for (auto& c : sb.TakeCalls()) {
    if (c[0] == "fetch" || c[0] == "rebase" || c[0] == "push") got.push_back(c);
  }
  EXPECT_EQ(got, want);
}

TEST_F(CIGit, MatrixModeNewBranchAndThreeRefusals) {
  env.vars["INPUT_BRANCH_NAME"] = "fresh";
  Git g = Open();
  ASSERT_TRUE(g.FindOrCreateBranch("fresh", "run-workflow"));
  WriteFile(sb.work / "sdk" / "f.txt", "f\n");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr));
  std::string out = ::testing::internal::GetCapturedStdout();
  // The branch is not on the origin yet, so the fetch has nothing to bring and git exits with 128.
  // That is logged and not fatal, because the push that follows is what creates the branch.
  EXPECT_NE(out.find("INFO:  fetch failed (attempt 1): failed to run git fetch: exit status 128 - "), std::string::npos)
      << out;
  EXPECT_EQ(OriginLog("fresh", "%s"), "ci: regenerated with OpenAPI Doc 1, Vantorel CLI 2\ninitial");

  // The origin refuses every push now.
  WriteFile(sb.origin / "hooks" / "pre-receive", "#!/bin/sh\necho refused >&2\nexit 1\n");
  fs::permissions(sb.origin / "hooks" / "pre-receive", fs::perms::owner_all);
  WriteFile(sb.work / "sdk" / "f.txt", "g\n");
  sb.TakeCalls();
  auto r = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("error pushing after 3 attempts: failed to run git push: exit status 1 - "))
      << r.error().Message();
  int pushes = 0;
  for (auto& c : sb.TakeCalls()) pushes += c[0] == "push";
  // A refused push is tried three times in all, and then the last git error is returned with the
  // number of attempts.
  EXPECT_EQ(pushes, 3);
}

// Signed commits: GitHub makes the commit from a tree that keeps deletions, modes and bytes.
TEST_F(CIGit, SignedCommitSendsDeletionsModesAndBinaryBlobs) {
  WriteFile(sb.work / "sdk" / "gone.txt", "bye\n");
  WriteFile(sb.work / "sdk" / "run.sh", "#!/bin/sh\n");
  sb.Commit(sb.work, "more");
  sb.Git(sb.work, {"push", "-q", "origin", "main"});
  sb.Git(sb.work, {"checkout", "-q", "-b", "signed-branch"});
  // The API answers below have to name this commit, since it serves as the base of the tree and
  // the parent of the signed commit.
  const std::string head = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});

  // The canned answers feed one another: the reference gives the head, the blob's id goes into the
  // tree, the tree's id into the commit, and the commit's id into the reference update. The
  // made-up ids differ, so a value passed on to the wrong step shows up in the checks below.
  gh.OnJSON("GET /repos/acme/sdk/git/ref/heads/signed-branch",
            json{{"ref", "refs/heads/signed-branch"}, {"object", {{"sha", head}, {"type", "commit"}}}});
  gh.OnJSON("POST /repos/acme/sdk/git/blobs", json{{"sha", "b10b"}}, 201);
  gh.OnJSON("POST /repos/acme/sdk/git/trees", json{{"sha", "7ree"}}, 201);
  gh.OnJSON("GET /repos/acme/sdk/git/commits/" + head, json{{"sha", head}});
  gh.OnJSON("POST /repos/acme/sdk/git/commits", json{{"sha", "c0ffee"}}, 201);
  gh.OnJSON("PATCH /repos/acme/sdk/git/refs/heads/signed-branch", json{{"ref", "refs/heads/signed-branch"}});

  env.vars["INPUT_SIGNED_COMMITS"] = "true";
  Git g = Open(kToken);
  fs::remove(sb.work / "sdk" / "gone.txt");
  // Changes the mode and leaves the bytes alone, so the file must be sent although its content is
  // the same.
  fs::permissions(sb.work / "sdk" / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  // The bytes include a NUL, so the length of 11 must be given or the string would end after eight
  // bytes. The 0x89 and 0xff bytes also make it invalid as UTF-8, so it cannot travel as JSON
  // text.
  const std::string binary("\x89PNG\r\n\x1a\n\0\xff\xfe", 11);
  WriteFile(sb.work / "sdk" / "logo.png", binary);
  WriteFile(sb.work / "sdk" / "a.txt", "text ünïcode\n");
  auto hash = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_TRUE(hash) << hash.error().Message();
  EXPECT_EQ(*hash, "c0ffee");

  auto blobs = gh.Matching("POST", "/repos/acme/sdk/git/blobs");
  // Only the image needs a blob of its own. Valid UTF-8 text, including the line with accented
  // letters, goes straight into the tree request as content.
  ASSERT_EQ(blobs.size(), 1u);
  json blob = json::parse(blobs[0].Body);
  EXPECT_EQ(blob["encoding"], "base64");
  EXPECT_EQ(*support::text::DecodeBase64(blob["content"].get<std::string>()), binary);

  auto trees = gh.Matching("POST", "/repos/acme/sdk/git/trees");
  ASSERT_EQ(trees.size(), 1u);
  json tree = json::parse(trees[0].Body);
  EXPECT_EQ(tree["base_tree"], head);
  // Indexed by path because the order of the entries is not part of the expectation.
  std::map<std::string, json> byPath;
  for (const json& e : tree["tree"]) byPath[e["path"]] = e;
  ASSERT_EQ(byPath.size(), 4u) << tree.dump();
  EXPECT_TRUE(byPath["sdk/gone.txt"].contains("sha"));
  // A null sha tells GitHub to remove the path. The tree is built on base_tree, so simply leaving
  // the file out would keep it, which is why the key must be present and null.
  EXPECT_TRUE(byPath["sdk/gone.txt"]["sha"].is_null());
  EXPECT_EQ(byPath["sdk/run.sh"]["mode"], "100755");
  EXPECT_EQ(byPath["sdk/run.sh"]["content"], "#!/bin/sh\n");
  EXPECT_EQ(byPath["sdk/logo.png"]["sha"], "b10b");
  EXPECT_FALSE(byPath["sdk/logo.png"].contains("content"));
  EXPECT_EQ(byPath["sdk/a.txt"]["content"], "text ünïcode\n");
  EXPECT_EQ(byPath["sdk/a.txt"]["mode"], "100644");

  json commit = json::parse(gh.Matching("POST", "/repos/acme/sdk/git/commits")[0].Body);
  EXPECT_EQ(commit, (json{{"message", "ci: regenerated with OpenAPI Doc 1, Vantorel CLI 2"}, {"tree", "7ree"}, {"parents", {head}}}));
  json update = json::parse(gh.Matching("PATCH", "/repos/acme/sdk/git/refs/heads/signed-branch")[0].Body);
  // The reference is moved with force set, so GitHub does not insist on a fast-forward.
  EXPECT_EQ(update, (json{{"sha", "c0ffee"}, {"force", true}}));
  for (const Recorded& r : gh.Requests()) EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken);

  // The local branch keeps its head; worktree and index are reset to it.
  EXPECT_EQ(sb.Trimmed(sb.work, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(sb.Trimmed(sb.work, {"status", "--porcelain", "--untracked-files=no"}), "");
  // The deletion exists only in the commit made on GitHub. The local reset went back to the old
  // head, which still has the file.
  EXPECT_TRUE(fs::exists(sb.work / "sdk" / "gone.txt"));
}

TEST_F(CIGit, SignedCommitOnAnUnknownBranch) {
  const std::string head = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  env.vars["INPUT_SIGNED_COMMITS"] = "true";
  Git g = Open();
  // The run's own ref is missing: the -base-branch message.
  WriteFile(sb.work / "sdk" / "a.txt", "x\n");
  // The API has no answer for main, and main is also the run's own branch. There is no other
  // reference to create it from, so the call stops with an error.
  auto r = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "error getting reference: the commit branch does not exist but `-base-branch` is the same as `-commit-branch`");

  // Another branch is created at the run's ref first.
  sb.Git(sb.work, {"checkout", "-q", "-b", "newer"});
  // Only main is known to the API. The lookup of newer fails, so its reference is created at
  // main's commit first, and the later steps then go on as for an existing branch.
  gh.OnJSON("GET /repos/acme/sdk/git/ref/heads/main", json{{"ref", "refs/heads/main"}, {"object", {{"sha", head}}}});
  gh.OnJSON("POST /repos/acme/sdk/git/refs", json{{"ref", "refs/heads/newer"}, {"object", {{"sha", head}}}}, 201);
  gh.OnJSON("POST /repos/acme/sdk/git/trees", json{{"sha", "t"}}, 201);
  gh.OnJSON("GET /repos/acme/sdk/git/commits/" + head, json{{"sha", head}});
  gh.OnJSON("POST /repos/acme/sdk/git/commits", json{{"sha", "n3w"}}, 201);
  gh.OnJSON("PATCH /repos/acme/sdk/git/refs/heads/newer", json{{"ref", "refs/heads/newer"}});
  r = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(json::parse(gh.Matching("POST", "/repos/acme/sdk/git/refs")[0].Body),
            (json{{"ref", "refs/heads/newer"}, {"sha", head}}));
}

// ---- merge, tags, changed files ----

TEST_F(CIGit, MergePushesTheMergedBranchOnly) {
  PushFromOther("vantorel-sdk-regen-5", "sdk/m.txt", "ci: m", "vantorelbot");
  Git g = Open(kToken);
  ASSERT_TRUE(g.FindAndCheckoutBranch("vantorel-sdk-regen-5"));
  // A branch that exists only locally. If the merge pushed more than the base branch, it would
  // turn up on the origin.
  sb.Git(sb.work, {"branch", "local-only"});
  auto hash = g.MergeBranch("vantorel-sdk-regen-5");
  ASSERT_TRUE(hash) << hash.error().Message();
  EXPECT_EQ(*hash, sb.Trimmed(sb.origin, {"rev-parse", "main"}));
  // Main had no commits of its own, so the merge was a fast-forward and left no merge commit.
  EXPECT_EQ(OriginLog("main"), "ci: m\ninitial");
  EXPECT_EQ(sb.Git(sb.origin, {"rev-parse", "--verify", "-q", "refs/heads/local-only"}, false), "");
  // Nothing new: the remote is up to date and the head is returned.
  auto again = g.MergeBranch("vantorel-sdk-regen-5");
  ASSERT_TRUE(again) << again.error().Message();
  // With nothing to send, the push reports that the remote is up to date. That counts as success,
  // and the unchanged head is returned.
  EXPECT_EQ(*again, *hash);
}

TEST_F(CIGit, ConflictingMergeIsLeftMidMerge) {
  // The origin's branch and the local main both change a.txt from the same starting commit, so the
  // merge cannot resolve it.
  PushFromOther("vantorel-sdk-regen-6", "sdk/a.txt", "ci: theirs", "vantorelbot");
  WriteFile(sb.work / "sdk" / "a.txt", "ours\n");
  sb.Commit(sb.work, "ours");
  Git g = Open();
  ASSERT_TRUE(g.FindAndCheckoutBranch("vantorel-sdk-regen-6"));
  ::testing::internal::CaptureStdout();
  auto r = g.MergeBranch("vantorel-sdk-regen-6");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("error merging branch: failed to run git merge: exit status 1 - "))
      << r.error().Message();
  // UU marks a file changed on both sides and not yet resolved. Status and diff are written to the
  // log so that the conflict can be understood from the run's output alone.
  EXPECT_NE(out.find("INFO:  git status\nUU sdk/a.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("INFO:  git diff\n"), std::string::npos);
  // Git keeps MERGE_HEAD while a merge is in progress, so its presence shows that the failed merge
  // was not aborted. Later steps on this worktree start from that state.
  EXPECT_TRUE(fs::exists(sb.work / ".git" / "MERGE_HEAD"));
}

TEST(CIGitFree, PushErrRule) {
  EXPECT_FALSE(pushErr(support::Error()));
  EXPECT_FALSE(pushErr(ErrAlreadyUpToDate));
  // The up-to-date error must be recognized through a wrapping message too, not only when it is
  // the very same error value.
  EXPECT_FALSE(pushErr(support::Errorf("push: %w", ErrAlreadyUpToDate)));
  EXPECT_EQ(pushErr(support::New("refs/heads/main: protected branch hook declined")).Message(),
            "error pushing changes: refs/heads/main: protected branch hook declined\nThis is likely due to a branch "
            "protection rule. Please ensure that the branch is not protected (repo > settings > branches)");
  // The advice on branch protection depends on the error's text; an unrelated failure gets the
  // prefix and nothing more.
  EXPECT_EQ(pushErr(support::New("boom")).Message(), "error pushing changes: boom");
}

TEST_F(CIGit, AnnotatedTags) {
  Git g = Open();
  const std::string head = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(g.CreateTag("v1.2.3", head));
  // An abbreviated hash is refused: the tag needs the full commit id, and the failure is both
  // returned and logged.
  support::Error bad = g.CreateTag("v9", head.substr(0, 7));
  std::string out = ::testing::internal::GetCapturedStdout();
  // For an annotated tag git reports the object type "tag"; a lightweight one would show "commit",
  // as it points straight at the commit.
  EXPECT_EQ(sb.Trimmed(sb.work, {"cat-file", "-t", "v1.2.3"}), "tag");
  EXPECT_EQ(sb.Trimmed(sb.work, {"rev-parse", "v1.2.3^{commit}"}), head);
  // The tag's message is its own name, and the tagger is the repository's configured person, not
  // the automation's commit identity. The format prints the two without a separator, hence the
  // joined text.
  EXPECT_EQ(sb.Trimmed(sb.work, {"tag", "-l", "--format=%(contents)%(taggername)", "v1.2.3"}), "v1.2.3Test Person");
  ASSERT_TRUE(bad);
  EXPECT_NE(out.find("INFO:  Tag v1.2.3 created for commit " + head), std::string::npos);
  EXPECT_NE(out.find("INFO:  Failed to create tag: "), std::string::npos);
}

TEST_F(CIGit, CommittedFilesBetweenPushCommits) {
  const std::string before = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  WriteFile(sb.work / "sdk" / "gen.yaml", "x\n");
  WriteFile(sb.work / "sdk" / "a.txt", "changed\n");
  // The deleted file must not appear in the result, which lists only paths that exist after the
  // push.
  fs::remove(sb.work / "README.md");
  sb.Commit(sb.work, "change");
  const std::string after = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  WriteFile(sb.root / "event.json", json{{"before", before}, {"after", after}}.dump());
  env.vars["GITHUB_EVENT_PATH"] = (sb.root / "event.json").string();
  Git g = Open();
  auto files = g.GetCommitedFiles();
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(*files, (std::vector<std::string>{"sdk/a.txt", "sdk/gen.yaml"}));
  auto changed = g.GetChangedFilesForPRorBranch();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->Paths, *files);
  // For a push to main no pull request is looked for, so the number stays empty. That differs from
  // 0, which a feature branch gets when the search finds none.
  EXPECT_FALSE(changed->Number);

  WriteFile(sb.root / "event.json", json{{"before", std::string(40, '0')}, {"after", after}}.dump());
  EXPECT_TRUE(g.GetCommitedFiles().error().Message().starts_with("failed to get before commit object: "));
  // The payload is read again on each call, so rewriting the file is enough to try another case on
  // the same handle. Here "after" is absent.
  WriteFile(sb.root / "event.json", json{{"before", before}}.dump());
  EXPECT_EQ(g.GetCommitedFiles().error().Message(), "no commit hash found in workflow event payload");
  WriteFile(sb.root / "event.json", "{not json");
  EXPECT_TRUE(g.GetCommitedFiles().error().Message().starts_with("failed to unmarshal workflow event payload: "));
  env.vars.erase("GITHUB_EVENT_PATH");
  EXPECT_EQ(g.GetCommitedFiles().error().Message(), "no workflow event payload path");
}

TEST_F(CIGit, ChangedFilesOfAPullRequestArePaged) {
  json files = json::array();
  // 250 entries at 100 a page take three requests; the last one returns 50 and ends the loop.
  for (int i = 0; i < 250; ++i) files.push_back(json{{"filename", "f" + std::to_string(i)}});
  gh.OnList("GET /repos/acme/sdk/pulls/12/files", files);
  // The "number" field in the event is what makes this a pull-request run; push events in the
  // neighbouring tests carry commits or repository data instead.
  WriteFile(sb.root / "event.json", json{{"number", 12}}.dump());
  env.vars["GITHUB_EVENT_PATH"] = (sb.root / "event.json").string();
  Git g = Open(kToken);
  auto changed = g.GetChangedFilesForPRorBranch();
  ASSERT_TRUE(changed) << changed.error().Message();
  ASSERT_EQ(changed->Paths.size(), 250u);
  EXPECT_EQ(changed->Paths.front(), "f0");
  EXPECT_EQ(changed->Paths.back(), "f249");
  EXPECT_EQ(changed->Number, 12);
  EXPECT_EQ(env.vars["GH_PULL_REQUEST"], "https://github.com/acme/sdk/pull/12");
  auto reqs = gh.Matching("GET", "/repos/acme/sdk/pulls/12/files");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Target, "/repos/acme/sdk/pulls/12/files?per_page=100&page=1");
  EXPECT_EQ(reqs[2].Target, "/repos/acme/sdk/pulls/12/files?per_page=100&page=3");
  // The Link header named another host; the token still went to the API alone.
  for (const Recorded& r : reqs) EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken);
}

TEST_F(CIGit, ChangedFilesOfAFeatureBranchPush) {
  sb.Git(sb.work, {"checkout", "-q", "-b", "feature"});
  WriteFile(sb.work / "f.txt", "f\n");
  sb.Commit(sb.work, "feature work");
  const std::string head = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  env.vars["GITHUB_REF"] = "refs/heads/feature";
  // An empty default branch in the event falls back to main, which is why the comparison below
  // starts at main.
  WriteFile(sb.root / "event.json", json{{"repository", {{"default_branch", ""}}}}.dump());
  env.vars["GITHUB_EVENT_PATH"] = (sb.root / "event.json").string();
  gh.OnJSON("GET /repos/acme/sdk/compare/main..." + head, json{{"files", {{{"filename", "f.txt"}}}}});
  gh.OnList("GET /repos/acme/sdk/pulls", json::array());
  Git g = Open();
  auto changed = g.GetChangedFilesForPRorBranch();
  ASSERT_TRUE(changed) << changed.error().Message();
  EXPECT_EQ(changed->Paths, std::vector<std::string>{"f.txt"});
  // No open pull request was found, so the number is present and 0, and GH_PULL_REQUEST is left
  // unset.
  EXPECT_EQ(changed->Number, 0);
  EXPECT_FALSE(env.vars.contains("GH_PULL_REQUEST"));
  EXPECT_EQ(gh.Matching("GET", "/repos/acme/sdk/pulls")[0].Target,
            "/repos/acme/sdk/pulls?state=open&head=acme%3Arefs%2Fheads%2Ffeature&per_page=100&page=1");

  gh.OnList("GET /repos/acme/sdk/pulls", json::array({PR(77, "feature")}));
  changed = g.GetChangedFilesForPRorBranch();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->Number, 77);
  // On this path the variable takes the address from the pull request found, which is its API
  // address. On a pull-request event it is a web address made from the number.
  EXPECT_EQ(env.vars["GH_PULL_REQUEST"], "https://api.github.example/repos/acme/sdk/pulls/77");
}

// ---- labels ----

TEST(CIGitFree, PRVersionMetadataPicksOneBump) {
  LabelMap labels;
  for (const auto& [name, desc] : BumpLabelTable()) labels[name] = github::Label{.Name = name, .Description = desc};
  // Gives the name of the first chosen label, or "-" when none is chosen, so each case reads as
  // one line.
  auto labelOf = [&](std::vector<std::string> bumps) {
    versioning::MergedVersionReport r;
    for (auto& b : bumps) r.Reports.push_back({.BumpType = b});
    auto got = PRVersionMetadata(&r, labels);
    return got.empty() ? std::string("-") : got[0].Name;
  };
  // Two reports with a real bump give no label, even when they agree. In the next case "none" and
  // the empty type do not count, so the single "major" decides.
  EXPECT_EQ(labelOf({"minor", "minor"}), "-");
  EXPECT_EQ(labelOf({"none", "major", ""}), "major");
  EXPECT_EQ(labelOf({"none", "none"}), "-");
  EXPECT_EQ(labelOf({"unknown"}), "-");
  EXPECT_TRUE(PRVersionMetadata(nullptr, labels).empty());
}

TEST_F(CIGit, UpsertLabelTypesSeesEveryPage) {
  json labels = json::array();
  for (int i = 0; i < 33; ++i) labels.push_back(json{{"name", "area-" + std::to_string(i)}, {"description", "x"}});
  // This entry has index 33, which the second half of the test relies on when it adds the
  // description.
  labels.push_back(json{{"name", "major"}});  // beyond the first 30, without a description
  for (const auto& [name, desc] : BumpLabelTable()) {
    if (name != "major") labels.push_back(json{{"name", name}, {"description", desc}});
  }
  gh.OnList("GET /repos/acme/sdk/labels", labels);
  gh.OnJSON("PATCH /repos/acme/sdk/labels/major", json{{"name", "major"}});
  Git g = Open();
  LabelMap map = g.UpsertLabelTypes(support::Context());
  // 33 unrelated labels plus the six bump types make 39. Labels that have nothing to do with
  // versions stay in the map.
  EXPECT_EQ(map.size(), 39u);
  // The answer to the edit carries no description, so the text in the map is the one that was
  // asked for, not something read back.
  EXPECT_EQ(map["major"].Description, "Major version bump");
  EXPECT_TRUE(gh.Matching("POST", "/repos/acme/sdk/labels").empty());
  auto edits = gh.Matching("PATCH", "/repos/acme/sdk/labels/");
  ASSERT_EQ(edits.size(), 1u);
  // Only the description is sent; the label's name is not part of the request.
  EXPECT_EQ(json::parse(edits[0].Body), (json{{"description", "Major version bump"}}));

  // All present and matching: only the listing.
  gh.Clear();
  labels[33]["description"] = "Major version bump";
  gh.OnList("GET /repos/acme/sdk/labels", labels);
  map = g.UpsertLabelTypes(support::Context());
  for (const Recorded& r : gh.Requests()) EXPECT_EQ(r.Method, "GET");

  // A failed listing gives an empty map and nothing else.
  gh.Clear();
  gh.OnJSON("GET /repos/acme/sdk/labels", json{{"message", "nope"}}, 500);
  EXPECT_TRUE(g.UpsertLabelTypes(support::Context()).empty());
  // A failed listing must not be taken for a repository without labels. That reading would send a
  // creation request for each of the six types.
  EXPECT_EQ(gh.Requests().size(), 1u);
}

TEST_F(CIGit, SetPRLabelsAddsTheBumpAndRemovesTheOthers) {
  Git g = Open();
  LabelMap labels;
  for (const auto& [name, desc] : BumpLabelTable()) labels[name] = github::Label{.Name = name, .Description = desc};
  // In the map but not a bump type, so it must stay on the pull request although it is missing
  // from the desired list.
  labels["documentation"] = github::Label{.Name = "documentation"};
  gh.OnJSON("POST /repos/acme/sdk/issues/5/labels", json::array());
  gh.OnJSON("DELETE /repos/acme/sdk/issues/5/labels/minor", json::array());
  g.SetPRLabels(support::Context(), "acme", "sdk", 5, labels, {{.Name = "minor"}, {.Name = "documentation"}},
                {labels["major"]});
  auto adds = gh.Matching("POST", "/repos/acme/sdk/issues/5/labels");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(json::parse(adds[0].Body), (json{{"labels", {"major"}}}));
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/5/labels/").size(), 1u);

  // An empty desired list removes every bump label; failures are logged and the rest go on.
  gh.Clear();
  ::testing::internal::CaptureStdout();
  g.SetPRLabels(support::Context(), "acme", "sdk", 5, labels, {{.Name = "patch"}, {.Name = "minor"}}, {});
  std::string out = ::testing::internal::GetCapturedStdout();
  // Clearing forgets the recorded requests but keeps the registered answers, so removing "patch"
  // fails with no answer while "minor" still succeeds. Two requests prove that the first failure
  // did not end the loop.
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/5/labels/").size(), 2u);
  EXPECT_NE(out.find("INFO:  failed to remove labels patch: DELETE "), std::string::npos) << out;
}

// ---- suggestions and comments ----

TEST_F(CIGit, SuggestionPullRequestTitleAndBody) {
  gh.OnJSON("POST /repos/acme/sdk/pulls", PR(31, "vantorel-openapi-suggestion-1"), 201);
  env.vars["GITHUB_WORKFLOW"] = "Suggest";
  // A base other than main is added to the title in brackets with its slash turned into a dash.
  // The base field keeps the real branch name.
  env.vars["GITHUB_REF"] = "refs/heads/feature/api-cleanup";
  Git g = Open();
  ::testing::internal::CaptureStdout();
  auto pr = g.CreateSuggestionPR("vantorel-openapi-suggestion-1", "openapi.yaml");
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pr) << pr.error().Message();
  EXPECT_EQ(pr->Number, 31);
  EXPECT_EQ(pr->HeadSHA, "abc31");
  json sent = json::parse(gh.Matching("POST", "/repos/acme/sdk/pulls")[0].Body);
  EXPECT_EQ(sent["title"], "chore: 🐝 Suggest OpenAPI changes - Suggest [feature-api-cleanup]");
  EXPECT_EQ(sent["base"], "feature/api-cleanup");
  EXPECT_EQ(sent["body"], "Generated OpenAPI Suggestions by Vantorel CLI.\n    Outputs changes to *openapi.yaml*.");
  EXPECT_EQ(sent["maintainer_can_modify"], true);

  gh.OnJSON("POST /repos/acme/sdk/pulls", json{{"message", "Validation Failed"}}, 422);
  pr = g.CreateSuggestionPR("b", "o");
  ASSERT_FALSE(pr);
  EXPECT_TRUE(pr.error().Message().starts_with("failed to create PR: POST ")) << pr.error().Message();
}

TEST_F(CIGit, PullRequestBodyCommentsAndIssueComments) {
  json pr = PR(4, "h");
  // Without a title and with a null body, the record has gaps that the update must cope with.
  pr.erase("title");
  pr["body"] = nullptr;
  gh.OnJSON("GET /repos/acme/sdk/pulls/4", pr);
  gh.OnJSON("PATCH /repos/acme/sdk/pulls/4", pr);
  gh.OnJSON("POST /repos/acme/sdk/pulls/4/comments", json::object(), 201);
  gh.OnJSON("POST /repos/acme/sdk/issues/4/comments", json{{"id", 1}}, 201);
  gh.OnJSON("DELETE /repos/acme/sdk/issues/comments/99", nullptr, 204);
  json comments = json::array();
  for (int i = 0; i < 45; ++i) comments.push_back(json{{"id", i}, {"body", "c"}});
  gh.OnList("GET /repos/acme/sdk/issues/4/comments", comments);
  Git g = Open();

  ASSERT_FALSE(g.WritePRBody(4, "\x1b[31mRemoved\x1b[0m ~x"));
  json edit = json::parse(gh.Matching("PATCH", "/repos/acme/sdk/pulls/4")[0].Body);
  // The old body is empty, so the result starts with the two newlines that separate old text from
  // new. The colour codes are gone, and the tilde is escaped.
  EXPECT_EQ(edit["body"], "\n\nRemoved \\~x");
  EXPECT_EQ(edit["state"], "open");
  EXPECT_EQ(edit["base"], "main");

  ASSERT_FALSE(g.WritePRComment(4, "openapi.yaml", "use ~ here", 12));
  // The commit id comes from the pull request's head, so the method has to fetch the pull request
  // before it can comment on a line.
  EXPECT_EQ(json::parse(gh.Matching("POST", "/repos/acme/sdk/pulls/4/comments")[0].Body),
            (json{{"body", "use \\~ here"}, {"path", "openapi.yaml"}, {"line", 12}, {"commit_id", "abc4"}}));
  ASSERT_FALSE(g.WriteIssueComment(4, "hi"));
  EXPECT_EQ(json::parse(gh.Matching("POST", "/repos/acme/sdk/issues/4/comments")[0].Body), (json{{"body", "hi"}}));
  auto listed = g.ListIssueComments(4);
  ASSERT_TRUE(listed);
  // Only one page is requested, so 30 of the 45 comments come back. Callers cannot take the result
  // for the complete list.
  EXPECT_EQ(listed->size(), 30u);
  EXPECT_EQ(gh.Matching("GET", "/repos/acme/sdk/issues/4/comments").size(), 1u);
  ASSERT_FALSE(g.DeleteIssueComment(99));
  // No answer is registered for this id, so the server replies 404, and the message shows the
  // method, the address and the status.
  EXPECT_EQ(g.DeleteIssueComment(100).Message(),
            "failed to delete issue comment: DELETE " + gh.URL() + "/repos/acme/sdk/issues/comments/100: 404 Not Found Not Found");
  EXPECT_TRUE(g.WritePRBody(5, "x").Message().starts_with("failed to get PR: GET "));
}

TEST(CIGitFree, SanitizeExplanations) {
  EXPECT_EQ(sanitizeExplanations("\x1b[31mRemoved\x1b[0m"), "Removed");
  // The sequence lacks its closing "m", so it is not recognized as a colour code and stays as it
  // is, instead of swallowing the text behind it.
  EXPECT_EQ(sanitizeExplanations("a\x1b[31 no end"), "a\x1b[31 no end");
  // A pair of tildes would be shown as strikethrough in GitHub's Markdown, so each one gets a
  // backslash.
  EXPECT_EQ(sanitizeExplanations("~a~"), "\\~a\\~");
}


// ---- generation pull requests ----

json BumpLabels() {
  // Labels that already match the table in name and description. Label upkeep then needs the
  // listing only, and a test sees no extra requests for creating or editing them.
  json labels = json::array();
  for (const auto& [name, desc] : BumpLabelTable()) labels.push_back(json{{"name", name}, {"description", desc}});
  return labels;
}

// A report for a single target. The type decides the label, the version ends up in the title, and
// the fixed report text is what tests look for in the body.
versioning::MergedVersionReport Bump(const std::string& type, const std::string& version) {
  versioning::VersionReport r;
  r.Key = "go";
  r.BumpType = type;
  r.NewVersion = version;
  r.PRReport = "## Go changes";
  return versioning::MergedVersionReport{{r}};
}

TEST(CIGitFree, TruncateBodyKeepsCharactersWhole) {
  EXPECT_EQ(truncateBody(std::string(65536, 'a')), std::string(65536, 'a'));
  // One byte over the limit costs four: 65533 bytes are kept, and the three dots bring the result
  // back to exactly 65536.
  EXPECT_EQ(truncateBody(std::string(65537, 'a')), std::string(65533, 'a') + "...");
  // A four-byte character straddling the cut is dropped whole.
  std::string body = std::string(65531, 'a') + "\xF0\x9F\x90\x9D" + "tail";
  EXPECT_EQ(truncateBody(body), std::string(65531, 'a') + "...");
  // The text has six bytes. A limit of 5 leaves two for text, but the accented letter fills the
  // second and third byte, so only "h" is kept.
  EXPECT_EQ(truncateBody("héllo", 5), "h...");
}

TEST_F(CIGit, CreateOrUpdatePRCreatesWithTitleBodyAndLabel) {
  gh.OnList("GET /repos/acme/sdk/labels", BumpLabels());
  json created = PR(7, "vantorel-sdk-regen-1");
  gh.OnJSON("POST /repos/acme/sdk/pulls", created, 201);
  gh.OnJSON("POST /repos/acme/sdk/issues/7/labels", json::array());
  env.vars["GITHUB_WORKFLOW"] = "Generate";
  env.vars["PR_CREATION_PAT"] = "pat-token-1";
  Git g = Open(kToken);
  releases::ReleasesInfo rel;
  rel.VantorelVersion = "1.300.0";
  PRInfo info;
  info.BranchName = "vantorel-sdk-regen-1";
  // PRInfo holds only a pointer, so the release record must live until the call returns.
  info.ReleaseInfo = &rel;
  info.VersioningInfo.VersionReport = Bump("minor", "1.3.0");
  ::testing::internal::CaptureStdout();
  auto pr = g.CreateOrUpdatePR(info);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pr) << pr.error().Message();
  EXPECT_EQ(pr->Number, 7);
  EXPECT_NE(out.find("INFO:  Starting: Create or Update PR"), std::string::npos) << out;
  EXPECT_NE(out.find("INFO:  Creating PR"), std::string::npos) << out;
  EXPECT_NE(out.find("INFO:  PR: https://github.example/acme/sdk/pull/7"), std::string::npos) << out;
  EXPECT_EQ(out.find("pat-token-1"), std::string::npos);

  auto posts = gh.Matching("POST", "/repos/acme/sdk/pulls");
  ASSERT_EQ(posts.size(), 1u);
  json sent = json::parse(posts[0].Body);
  EXPECT_EQ(sent["title"], "chore: 🐝 Update SDK - Generate 1.3.0");
  EXPECT_EQ(sent["head"], "vantorel-sdk-regen-1");
  EXPECT_EQ(sent["base"], "main");
  EXPECT_EQ(sent["maintainer_can_modify"], true);
  std::string body = sent["body"];
  EXPECT_TRUE(body.starts_with("# SDK update\n## Versioning\n\nVersion Bump Type: [minor] - 🤖 (automated)")) << body;
  EXPECT_NE(body.find("## Go changes\n\nBased on [Vantorel CLI](https://github.com/vantorel/vantorel) 1.300.0\n"),
            std::string::npos)
      << body;
  // The token of PR_CREATION_PAT goes with the create call only.
  EXPECT_EQ(posts[0].Auth, "Bearer pat-token-1");
  // Checks the other requests, listing and labelling among them: they must still use the ordinary
  // token.
  for (const Recorded& r : gh.Requests()) {
    if (r.Path != "/repos/acme/sdk/pulls") {
      EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken) << r.Method << " " << r.Path;
    }
  }
  auto adds = gh.Matching("POST", "/repos/acme/sdk/issues/7/labels");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(json::parse(adds[0].Body), (json{{"labels", {"minor"}}}));
}

TEST_F(CIGit, CreateOrUpdatePRWithoutBumpCreatesUnlabelled) {
  gh.OnList("GET /repos/acme/sdk/labels", BumpLabels());
  gh.OnJSON("POST /repos/acme/sdk/pulls", PR(8, "b"), 201);
  // A reference without the refs/heads/ prefix is taken as the branch name itself.
  env.vars["GITHUB_REF"] = "main";
  Git g = Open(kToken);
  PRInfo info;
  info.BranchName = "b";
  info.VersioningInfo.VersionReport = Bump("none", "");
  ::testing::internal::CaptureStdout();
  auto pr = g.CreateOrUpdatePR(info);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pr) << pr.error().Message();
  json sent = json::parse(gh.Matching("POST", "/repos/acme/sdk/pulls")[0].Body);
  EXPECT_EQ(sent["base"], "main");
  EXPECT_TRUE(gh.Matching("POST", "/repos/acme/sdk/issues/").empty());
  // The labels are read even though no bump calls for one; the type "none" only keeps a label from
  // being attached.
  EXPECT_EQ(gh.Matching("GET", "/repos/acme/sdk/labels").size(), 1u);
}

TEST_F(CIGit, CreateOrUpdatePRUpdatesAndReconcilesLabels) {
  gh.OnList("GET /repos/acme/sdk/labels", BumpLabels());
  json current = PR(9, "b");
  // These labels arrive with the answer to the update. The record passed in has none, so removing
  // "minor" shows that the answer is what the labels are compared against.
  current["labels"] = json::array({json{{"name", "minor"}}, json{{"name", "documentation"}}});
  current["maintainer_can_modify"] = true;
  gh.OnJSON("PATCH /repos/acme/sdk/pulls/9", current);
  gh.OnJSON("DELETE /repos/acme/sdk/issues/9/labels/minor", json::array());
  env.vars["PR_CREATION_PAT"] = "pat-token-2";
  Git g = Open(kToken);
  github::PullRequest existing;
  existing.Number = 9;
  existing.State = "open";
  existing.Base.Ref = "main";
  existing.MaintainerCanModify = true;
  // The old body is longer than the limit and must not matter, because the new text replaces it
  // and is not appended.
  existing.Body = std::string(70000, 'x');
  PRInfo info;
  info.PR = &existing;
  info.SourceGeneration = true;
  info.VersioningInfo.VersionReport = Bump("none", "");
  ::testing::internal::CaptureStdout();
  auto pr = g.CreateOrUpdatePR(info);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pr) << pr.error().Message();
  EXPECT_NE(out.find("INFO:  Updating PR"), std::string::npos) << out;
  auto patches = gh.Matching("PATCH", "/repos/acme/sdk/pulls/9");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].Auth, "Bearer pat-token-2");
  json sent = json::parse(patches[0].Body);
  // With neither a workflow name nor a new version set, nothing follows the dash, and the trailing
  // blank stays.
  EXPECT_EQ(sent["title"], "chore: 🐝 Update Specs - ");
  EXPECT_EQ(sent["body"], "Update of compiled sources## Go changes\n");
  // State and base are sent back as they stand in the record, so refreshing the texts does not
  // alter them.
  EXPECT_EQ(sent["state"], "open");
  EXPECT_EQ(sent["base"], "main");
  // The caller's record is changed through the pointer, so it shows the new text without another
  // request.
  EXPECT_EQ(existing.Body, "Update of compiled sources## Go changes\n");
  // No bump: the stale bump label goes, other labels stay.
  auto deletes = gh.Matching("DELETE", "/repos/acme/sdk/issues/9/labels/");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Path, "/repos/acme/sdk/issues/9/labels/minor");
  EXPECT_EQ(deletes[0].Auth, std::string("Bearer ") + kToken);

  // A failed update is returned; nothing is labelled, the record keeps the new texts.
  gh.Clear();
  gh.OnJSON("PATCH /repos/acme/sdk/pulls/9", json{{"message", "Server Error"}}, 500);
  existing.Title = "old";
  ::testing::internal::CaptureStdout();
  pr = g.CreateOrUpdatePR(info);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(pr);
  EXPECT_TRUE(pr.error().Message().starts_with("failed to update PR: PATCH ")) << pr.error().Message();
  // The title was reset to "old" just before, so this proves that the record is written before the
  // request is sent and is not rolled back when the request fails.
  EXPECT_EQ(existing.Title, "chore: 🐝 Update Specs - ");
  EXPECT_TRUE(gh.Matching("DELETE", "/repos/acme/sdk/issues/").empty());
}

TEST_F(CIGit, CreateOrUpdatePRLongBodiesAndRefusals) {
  gh.OnList("GET /repos/acme/sdk/labels", BumpLabels());
  gh.OnJSON("POST /repos/acme/sdk/pulls", PR(3, "b"), 201);
  Git g = Open(kToken);
  versioning::MergedVersionReport report = Bump("custom", "");
  PRInfo info;
  info.BranchName = "b";
  info.VersioningInfo.VersionReport = report;
  // The body is the heading, the report and one closing newline. With a heading of 13 bytes, a
  // body of 65536 bytes needs a report of 65536 - 13 - 1 = 65522 bytes.
  const std::size_t heading = std::string("# SDK update\n").size();
  // The first size meets the limit exactly and passes unchanged. The second is one byte too long
  // and is cut to the same total, ending in dots.
  for (auto [size, want] : {std::pair<std::size_t, std::size_t>{65536, 65536}, {65537, 65536}}) {
    info.VersioningInfo.VersionReport->Reports[0].PRReport = std::string(size - heading - 1, 'r');
    gh.Clear();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(g.CreateOrUpdatePR(info));
    ::testing::internal::GetCapturedStdout();
    std::string body = json::parse(gh.Matching("POST", "/repos/acme/sdk/pulls")[0].Body)["body"];
    EXPECT_EQ(body.size(), want);
    if (size > 65536) {
      EXPECT_TRUE(body.ends_with("rr..."));
    }
  }

  struct Case {
    std::string message, want;
  };
  const Case cases[] = {
      {"GitHub Actions is not permitted to create or approve pull requests.",
       "\nNavigate to Settings > Actions > Workflow permissions and ensure that allow GitHub Actions to create and "
       "approve pull requests is checked. For more information see https://www.vantorel.dev/docs/integrations/github-setup"},
      {"Validation Failed", ""},
  };
  for (const auto& c : cases) {
    gh.OnJSON("POST /repos/acme/sdk/pulls", json{{"message", c.message}}, 403);
    ::testing::internal::CaptureStdout();
    auto pr = g.CreateOrUpdatePR(info);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(pr);
    const std::string msg = pr.error().Message();
    EXPECT_TRUE(msg.starts_with("failed to create PR: POST ")) << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    // When no hint is expected, the message must end with GitHub's own text, so that a hint added
    // to an unrelated error fails the test.
    EXPECT_TRUE(msg.ends_with(c.want.empty() ? c.message : c.want)) << msg;
  }

  // The documentation host is a setting, shared with the pull-request texts.
  Options o = Opts();
  // The same setting supplies the host for the pull-request texts and for the hint, so changing it
  // here must change the address in the error.
  o.Texts.DocsHost = "https://docs.example";
  Git custom = Git::New(kToken, o);
  ASSERT_FALSE(custom.OpenRepo());
  gh.OnJSON("POST /repos/acme/sdk/pulls", json{{"message", cases[0].message}}, 403);
  ::testing::internal::CaptureStdout();
  auto refused = custom.CreateOrUpdatePR(info);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().ends_with("see https://docs.example/docs/integrations/github-setup"))
      << refused.error().Message();
}


// ---- GitHub releases ----

TEST(CIGitFree, ReleaseTagsBodiesAndToolConfiguration) {
  EXPECT_EQ(ReleaseTag("1.4.0", "sdk/go"), "sdk/go/v1.4.0");
  for (const char* path : {"", ".", "./"}) EXPECT_EQ(ReleaseTag("1.4.0", path), "v1.4.0") << path;

  // The size in bytes, with three for the dash. It explains the bound on the reserved bytes:
  // 125000 - 83 = 124917.
  EXPECT_EQ(kReleaseTruncationNotice.size(), 83u);
  EXPECT_EQ(truncateReleaseBody("short", 22), "short");
  // 22 is the length of the publication marker with its two newlines. 124917 - 22 = 124895 bytes
  // are what remains for text once the notice and the marker have their room.
  std::string fits(124917 - 22, 'a');
  EXPECT_EQ(truncateReleaseBody(fits, 22), fits);
  std::string cut = truncateReleaseBody(std::string(200000, 'a'), 22);
  // 124895 bytes of text and the 83 of the notice make 124978; with the 22 reserved bytes the body
  // lands exactly on the limit, so the marker can still be added later.
  EXPECT_EQ(cut.size() + 22, 125000u);
  EXPECT_TRUE(cut.ends_with(kReleaseTruncationNotice));
  // A three-byte character across the cut is left out whole.
  std::string wide = std::string(124894, 'a') + "\xE2\x80\x94" + std::string(10, 'b');
  cut = truncateReleaseBody(wide, 22);
  EXPECT_EQ(cut.size() + 22, 125000u - 1);
  EXPECT_TRUE(support::text::ValidUTF8(cut));
  // An invalid sequence before the cut ends the kept part.
  std::string broken = std::string(10, 'a') + "\xFF" + std::string(200000, 'b');
  EXPECT_EQ(truncateReleaseBody(broken, 22), std::string(10, 'a') + std::string(kReleaseTruncationNotice));

  std::string_view config = GoreleaserConfig();
  for (std::size_t i = 0; i < config.size(); ++i) {
    if (config[i] == '\n') {
      // Each line feed must follow a carriage return; a single bare one, such as an editor might
      // leave behind, stops the check and shows its position.
      ASSERT_TRUE(i > 0 && config[i - 1] == '\r') << i;
    }
  }
  for (const char* needle : {"go mod tidy", "CGO_ENABLED=0", "-trimpath", "main.version", "main.commit", "freebsd",
                             "format: zip", "_SHA256SUMS", "algorithm: sha256", "GPG_FINGERPRINT", "--detach-sign",
                             "terraform-registry-manifest.json", "draft: false"}) {
    EXPECT_NE(config.find(needle), std::string_view::npos) << needle;
  }
}

struct Event {
  std::string dir, status, registry;
};

// Adds what release tests need: a recorder for publishing events and a short way to describe a
// package.
class CIGitReleases : public CIGit {
 protected:
  // The callback appends to the fixture's list and reports success, so event reporting does not
  // influence the release under test. It captures the fixture and must not be called after the
  // test ends.
  PublishingEventFunc Recorder() {
    return [this](const std::string& d, const std::string& st, const std::string& r) {
      events.push_back({d, st, r});
      return support::Error();
    };
  }
  // With the default path "." the release tag has no directory in front, for example v2.0.0.
  releases::LanguageReleaseInfo Pkg(const std::string& version, const std::string& path = ".") {
    releases::LanguageReleaseInfo p;
    p.Version = version;
    p.Path = path;
    return p;
  }
  std::vector<Event> events;
};

TEST_F(CIGitReleases, CreatesReleasesWithPrereleaseFlagsAndEvents) {
  gh.OnJSON("POST /repos/acme/sdk/releases", json{{"id", 1}}, 201);
  // Turns the MCP server on for the package in ts. The release step reads this file from the
  // worktree; it does not have to be committed.
  WriteFile(sb.work / "ts" / ".vantorel" / "gen.yaml",
            "configVersion: 2.0.0\ntypescript:\n  version: 2.0.0\n  enableMCPServer: true\n");
  Git g = Open(kToken);
  const std::string head = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  std::map<std::string, releases::LanguageReleaseInfo> langs{
      {"typescript", Pkg("2.0.0-beta.1", "ts")}, {"go", Pkg("1.4.0", "sdk/go")}, {"python", Pkg("2.0.0")}};
  std::map<std::string, std::string> outputs;
  ::testing::internal::CaptureStdout();
  // The notes begin with two newlines of their own, and these are what separate them from the
  // heading in the body checked below.
  support::Error err = g.CreateRelease("\n\n## notes", langs, outputs, nullptr, Recorder());
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_TRUE(out.starts_with("Creating release\n")) << out;
  auto posts = gh.Matching("POST", "/repos/acme/sdk/releases");
  ASSERT_EQ(posts.size(), 3u);
  std::map<std::string, json> byTag;
  for (const Recorded& r : posts) {
    json j = json::parse(r.Body);
    byTag[j["tag_name"]] = j;
    EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken);
  }
  const json& ts = byTag.at("ts/v2.0.0-beta.1");
  EXPECT_EQ(ts["prerelease"], true);
  // The API takes this field as a string, not a boolean. The "-beta.1" part makes the version a
  // prerelease, which must not be shown as the latest release.
  EXPECT_EQ(ts["make_latest"], "false");
  EXPECT_EQ(ts["target_commitish"], head);
  EXPECT_EQ(ts["body"], "# Generated by Vantorel CLI\n\n## notes");
  EXPECT_FALSE(ts.contains("draft"));
  EXPECT_TRUE(std::string(ts["name"]).starts_with("typescript - ts/v2.0.0-beta.1 - 20")) << ts["name"];
  const json& py = byTag.at("v2.0.0");
  // For a regular version both fields are left out and not sent as false, so GitHub applies its
  // defaults.
  EXPECT_FALSE(py.contains("prerelease"));
  EXPECT_FALSE(py.contains("make_latest"));
  ASSERT_TRUE(byTag.count("sdk/go/v1.4.0"));
  // MCP server enabled in the TypeScript target: its tag is announced; go sends its event.
  EXPECT_EQ(outputs["mcp_release_typescript"], "ts/v2.0.0-beta.1");
  // Three packages were released, but only go reports success at this point.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dir, "sdk/go");
  EXPECT_EQ(events[0].status, "success");
  EXPECT_EQ(events[0].registry, "go");

  // Per-target notes are used only with INPUT_ENABLE_SDK_CHANGELOG "true".
  gh.Clear();
  releases::TargetReleaseNotes notes;
  // Only python has notes of its own; typescript has none and must fall back to the general text.
  notes.Notes["python"] = "\n[acme 2.0.0](x)\nFixed.\n";
  outputs.clear();
  env.vars["INPUT_ENABLE_SDK_CHANGELOG"] = "true";
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(g.CreateRelease("generic", {{"python", Pkg("2.0.0")}, {"typescript", Pkg("3.0.0")}}, outputs, &notes,
                               Recorder()));
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Release Notes Body: \n\n[acme 2.0.0](x)\nFixed.\n\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("No MCP server present ... skipping MCP binary tagging\n"), std::string::npos) << out;
  EXPECT_EQ(outputs.count("mcp_release_typescript"), 0u);
  posts = gh.Matching("POST", "/repos/acme/sdk/releases");
  ASSERT_EQ(posts.size(), 2u);
  // The map is ordered by language, so python is released first. Its notes bring their own newline
  // after the heading, while the general text of the next check has none and follows the heading
  // directly.
  EXPECT_EQ(json::parse(posts[0].Body)["body"], "# Generated by Vantorel CLI\n[acme 2.0.0](x)\nFixed.\n");
  EXPECT_EQ(json::parse(posts[1].Body)["body"], "# Generated by Vantorel CLI" "generic");
}

TEST_F(CIGitReleases, RerunAfterPublicationAndFailures) {
  // Answers by tag: v1.0.0 is refused as GitHub does for a tag that already has a release, and
  // other tags succeed.
  gh.On("POST /repos/acme/sdk/releases", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    json j = json::parse(req.Body);
    if (j["tag_name"] == "v1.0.0") {
      res.Status = 422;
      res.Body = R"({"message":"Validation Failed"})";
    } else {
      res.Status = 201;
      res.Body = R"({"id":2})";
    }
  });
  // The marker in the body tells a finished publication from one that broke off. With it, the
  // refused creation counts as already done and is not an error.
  gh.OnJSON("GET /repos/acme/sdk/releases/tags/v1.0.0", json{{"id", 5}, {"body", "x\n\nPublishing Completed"}});
  Git g = Open(kToken);
  // Starts as "true" so that the test can see it being switched off, which tells later steps not
  // to publish this package again.
  std::map<std::string, std::string> outputs{{"publish_csharp", "true"}};
  ::testing::internal::CaptureStdout();
  support::Error err = g.CreateRelease("n", {{"csharp", Pkg("1.0.0")}, {"typescript", Pkg("1.1.0")}}, outputs, nullptr,
                                       Recorder());
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_NE(out.find("a github release with tag v1.0.0 has already been published ... skipping publishing\n"
                     "to publish this version again please check with your package managed delete the github tag and "
                     "release\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(outputs["publish_csharp"], "false");
  // Typescript got a new release, so its publishing output must not be touched.
  EXPECT_EQ(outputs.count("publish_typescript"), 0u);
  // The language after the existing release is still released.
  EXPECT_EQ(gh.Matching("POST", "/repos/acme/sdk/releases").size(), 2u);
  EXPECT_TRUE(events.empty());

  // No existing release: a failed event with the language's registry, and the error.
  gh.OnJSON("GET /repos/acme/sdk/releases/tags/v1.0.0", json{{"message", "Not Found"}}, 404);
  ::testing::internal::CaptureStdout();
  // Now the refusal cannot be explained by an existing release, so it is a real failure and ends
  // the call.
  err = g.CreateRelease("n", {{"typescript", Pkg("1.0.0")}}, outputs, nullptr, Recorder());
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to create release for tag v1.0.0: POST ")) << err.Message();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, "failed");
  // The event names the registry, not the language: typescript is reported as npm.
  EXPECT_EQ(events[0].registry, "npm");
  EXPECT_EQ(events[0].dir, ".");

  Options o = Opts();
  o.StartDir = sb.root.string();
  Git closed = Git::New("", o);
  // The empty callback is harmless because the missing repository is noticed before any event
  // could be sent.
  EXPECT_EQ(closed.CreateRelease("n", {}, outputs, nullptr, {}).Message(), "repo not cloned");
  EXPECT_EQ(closed.SetReleaseToPublished("1.0.0", ".").Message(), "repo not cloned");
}

TEST_F(CIGitReleases, MarkingPublishedTwiceLeavesOneMarker) {
  // Kept outside the handlers and captured by reference, so the second lookup returns what the
  // first update stored.
  json release{{"id", 12}, {"tag_name", "sdk/v1.0.0"}, {"name", "n"}, {"body", "# Generated"}};
  gh.On("GET /repos/acme/sdk/releases/tags/sdk/v1.0.0",
        [&](const support::http::ServerRequest&, support::http::ServerResponse& res) { res.Body = release.dump(); });
  gh.On("PATCH /repos/acme/sdk/releases/12", [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    release = json::parse(req.Body);
    // The update replaces the whole record, and the id has to be put back because the next update
    // addresses the release by it.
    release["id"] = 12;
    res.Body = release.dump();
  });
  Git g = Open(kToken);
  ASSERT_FALSE(g.SetReleaseToPublished("1.0.0", "sdk"));
  ASSERT_FALSE(g.SetReleaseToPublished("1.0.0", "sdk"));
  auto patches = gh.Matching("PATCH", "/repos/acme/sdk/releases/12");
  // The second call still sends its update. What must not change is the body, which keeps a single
  // marker.
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(json::parse(patches[0].Body)["body"], "# Generated\n\nPublishing Completed");
  EXPECT_EQ(json::parse(patches[1].Body)["body"], "# Generated\n\nPublishing Completed");
  // The tag reaches GitHub as the rest of the path, its slash unescaped.
  for (const auto& get : gh.Matching("GET", "/repos/acme/sdk/releases/tags/")) {
    EXPECT_EQ(get.Target, "/repos/acme/sdk/releases/tags/sdk/v1.0.0");
  }

  // No release behind the tag: nothing to mark; a failed lookup is an error.
  gh.OnJSON("GET /repos/acme/sdk/releases/tags/v2.0.0", json::object());
  // The answer has no release in it, and that is treated as success; only a failed request, as for
  // v3.0.0, is an error.
  EXPECT_FALSE(g.SetReleaseToPublished("2.0.0", "."));
  support::Error err = g.SetReleaseToPublished("3.0.0", ".");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to get release for tag v3.0.0: ")) << err.Message();
}

// A stand-in for the release tool, first on PATH, that records what it was given.
class StubReleaseTool {
 public:
  // Writes a shell script that saves its arguments one per line, its directory, the chosen
  // variables in sorted order and a copy of the file named by its fourth argument. The copy is
  // needed because the configuration is deleted after the run. The exit code picks a successful or
  // a failing tool.
  explicit StubReleaseTool(const fs::path& dir, int exitCode) : dir_(dir) {
    fs::create_directories(dir_);
    WriteFile(dir_ / "goreleaser",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args").string() + "'\n"
              "pwd > '" + (dir_ / "pwd").string() + "'\n"
              "env | grep -E '^(GORELEASER_|GITHUB_TOKEN=|GPG_FINGERPRINT=)' | sort > '" + (dir_ / "env").string() + "'\n"
              "cp \"$4\" '" + (dir_ / "config").string() + "'\n"
              "exit " + std::to_string(exitCode) + "\n");
    fs::permissions(dir_ / "goreleaser", fs::perms::owner_all);
    // The tool is looked up through the real process PATH, so the fixture's variable map cannot
    // redirect it. The old value is kept for the destructor.
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
  }
  // Puts PATH back, so the next tool object and later tests do not find this script. When two of
  // these exist they must be destroyed in reverse order of creation.
  ~StubReleaseTool() { ::setenv("PATH", saved_.c_str(), 1); }
  // Gives an empty string when the file is absent, which is how a tool that did not run would show
  // up.
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path dir_;
  std::string saved_;
};

TEST_F(CIGitReleases, TerraformGoesThroughTheReleaseTool) {
  env.vars["INPUT_GITHUB_ACCESS_TOKEN"] = kToken;
  env.vars["INPUT_GPG_FINGERPRINT"] = "ABCDEF";
  Git g = Open(kToken);
  std::map<std::string, std::string> outputs;
  releases::LanguageReleaseInfo tf = Pkg("0.3.0", "tf");
  tf.PreviousVersion = "0.2.0";
  {
    // Lives in its own block so that PATH is restored before the failing tool is set up further
    // down.
    StubReleaseTool tool(sb.root / "bin", 0);
    ::testing::internal::CaptureStdout();
    support::Error err = g.CreateRelease("n", {{"terraform", tf}}, outputs, nullptr, Recorder());
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(out.find(kToken), std::string::npos) << out;
    std::string args = tool.Read("args");
    EXPECT_TRUE(args.starts_with("release\n--clean\n--config\n")) << args;
    std::string configPath = args.substr(std::string("release\n--clean\n--config\n").size());
    // Drops the newline that the script prints after each argument, leaving the bare path.
    configPath.pop_back();
    EXPECT_TRUE(fs::path(configPath).filename().string().starts_with(".goreleaser-")) << configPath;
    EXPECT_TRUE(configPath.ends_with(".yml"));
    EXPECT_FALSE(fs::exists(configPath));
    // Compares the copy the script took while it ran, since the file itself is gone by now.
    EXPECT_EQ(tool.Read("config"), GoreleaserConfig());
    EXPECT_EQ(tool.Read("env"), std::string("GITHUB_TOKEN=") + kToken +
                                    "\nGORELEASER_CURRENT_TAG=tf/v0.3.0\nGORELEASER_PREVIOUS_TAG=0.2.0\nGPG_FINGERPRINT=ABCDEF\n");
    // The tool runs at the git working directory and not in the package's own directory tf. The
    // last character removed is the newline of pwd.
    EXPECT_EQ(fs::canonical(tool.Read("pwd").substr(0, tool.Read("pwd").size() - 1)), fs::canonical(sb.work));
  }
  EXPECT_EQ(sb.Trimmed(sb.work, {"tag", "-l"}), "v0.3.0");
  // The release tool does the publishing, so the handle must not create a release through the API
  // as well.
  EXPECT_TRUE(gh.Requests().empty());

  // A failing tool: the error, and the configuration is still removed.
  StubReleaseTool failing(sb.root / "bin2", 3);
  // A new version is needed because the tag of the first run still exists.
  tf.Version = "0.4.0";
  ::testing::internal::CaptureStdout();
  support::Error err = g.CreateRelease("n", {{"terraform", tf}}, outputs, nullptr, Recorder());
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to run goreleaser: ")) << err.Message();
  std::string args = failing.Read("args");
  std::string configPath = args.substr(std::string("release\n--clean\n--config\n").size());
  configPath.pop_back();
  EXPECT_FALSE(fs::exists(configPath));

  // The tag exists already: no tool run.
  ::testing::internal::CaptureStdout();
  // The failed run had already created the tag v0.4.0 before starting the tool, and that tag
  // stays. A repeat therefore stops when it tries to create the tag again.
  err = g.CreateRelease("n", {{"terraform", tf}}, outputs, nullptr, Recorder());
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to create tag: ")) << err.Message();
}

}  // namespace
}  // namespace cli::ci::git
