// `vantorel openapi diff` through the executable: the summary's counts of breaking changes on
// edited copies of the example petstore, the HTML report on standard output or in a file
// opened with the system's opener, the console explorer on a terminal (tmux) and its refusal
// without one, and registry references whose downloads leave nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/cmd/testdata/diff_pairs.h"
#include "cli/cmd/testdata/registry_harness.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/text/strings.h"

namespace openapi_diff_test {

namespace stdfs = std::filesystem;
namespace pairs = cli::testing::diffpairs;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Zero is also the result for a text without a table, so a test expecting no changes should check
// the exit code as well.
struct Counts {
  long total = 0;
  long breaking = 0;
};

// The sums of the "Total Changes" and "Breaking Changes" columns of the summary's table.
Counts TableCounts(const std::string& summary) {
  Counts c;
  // Set by the header row and kept until the end of the text, so lines before the table are
  // ignored and later lines starting with "|" are counted.
  bool inTable = false;
  for (const std::string& line : support::text::Split(summary, "\n")) {
    if (line.find("| Document Element | Total Changes | Breaking Changes |") != std::string::npos) {
      inTable = true;
      continue;
    }
    // The separator row under the header has to be skipped, because std::stol throws on a cell of
    // dashes.
    if (!inTable || !line.starts_with("|") || line.find("---") != std::string::npos) continue;
    // The leading "|" yields an empty first cell: "| paths | 3 | 1 |" splits into "", " paths ", "
    // 3 ", " 1 ", "", which puts the total at index 2 and the breaking count at index 3.
    std::vector<std::string> cells = support::text::Split(line, "|");
    if (cells.size() < 4) continue;
    c.total += std::stol(std::string(support::text::TrimSpace(cells[2])));
    c.breaking += std::stol(std::string(support::text::TrimSpace(cells[3])));
  }
  return c;
}

// Gives each test a private directory with the document pairs written into it and runs the
// executable from there, so relative paths in arguments and messages resolve inside that
// directory.
class OpenapiDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests can assume that the
    // executable and the example document exist.
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    petstore_ = pairs::Petstore();
    if (petstore_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    auto dir = support::fs::OS().MkdirTemp("", "openapi-diff-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    stdfs::create_directories(dir_ / "home");
    for (const pairs::Pair& p : pairs::Pairs(petstore_)) pairs::WritePair(dir_, p);
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped before creating the directory, and dir_ is empty in
    // that case.
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }
  std::vector<std::string> Env() const {
    // The test's own bin folder comes first in PATH, so a program placed there is found before the
    // system's one of the same name. HOME points into the private directory, away from the user's
    // own files.
    return {"HOME=" + (dir_ / "home").string(), "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=",
            "NO_COLOR=1", "VANTOREL_API_KEY=", "PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin"};
  }
  support::process::Output Diff(const std::string& pair, std::vector<std::string> args) {
    // The fixed part goes in front of the extra arguments: Diff("identical", {"--format", "pdf"})
    // runs `openapi diff --old identical/old.yaml --new identical/new.yaml --format pdf`.
    args.insert(args.begin(), {"openapi", "diff", "--old", pair + "/old.yaml", "--new", pair + "/new.yaml"});
    return support::testing::RunBinary(std::move(args), Env(), dir_.string());
  }

  std::string petstore_;
  stdfs::path dir_;
};

// Keeps `breaking` apart from `changed`, since a difference need not break clients: the optional
// response property must raise the total while the breaking count stays at 0.
TEST_F(OpenapiDiff, TheSummaryCountsBreakingChanges) {
  const struct {
    std::string pair;
    long breaking;
    bool changed;
  } cases[] = {
      {"identical", 0, false},
      {"operation-removed", 1, true},
      {"required-query-parameter", 1, true},
      {"optional-response-property", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    // An output path does not take the summary away from standard output.
    auto run = Diff(c.pair, {"-o", "ignored.txt"});
    ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
    const Counts counts = TableCounts(run.Stdout);
    EXPECT_EQ(counts.breaking, c.breaking) << run.Stdout;
    EXPECT_EQ(counts.total > 0, c.changed) << run.Stdout;
    // The relative path would have landed in dir_, the working directory of the run.
    EXPECT_FALSE(stdfs::exists(dir_ / "ignored.txt"));
  }
  auto removed = Diff("operation-removed", {});
  EXPECT_THAT(removed.Stdout, HasSubstr("/store/order/{orderId}"));
  EXPECT_THAT(removed.Stdout, HasSubstr("❌"));
  auto param = Diff("required-query-parameter", {});
  EXPECT_THAT(param.Stdout, HasSubstr("warehouse"));
}

TEST_F(OpenapiDiff, TheHTMLReportGoesToStandardOutputOrToAFileThatIsOpened) {
  // A stand-in for the system's opener that records what it was asked to open.
  pairs::WriteText(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir_ / "opened.txt").string() + "\"\n");
  stdfs::permissions(dir_ / "bin/xdg-open", stdfs::perms::owner_all);

  // No `-o` is given, so the default "-" applies: the page itself is printed, with no "Report
  // saved to" line that would spoil a redirected report.
  auto out = Diff("operation-removed", {"--format", "html"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stdout, HasSubstr("<html"));
  EXPECT_THAT(out.Stdout, HasSubstr("deleteOrder"));
  EXPECT_THAT(out.Stdout, Not(HasSubstr("Report saved to")));

  // Saving does not create parent folders, so the same command fails first and succeeds once the
  // folder exists.
  auto saved = Diff("operation-removed", {"--format", "html", "-o", "reports/r.html"});
  EXPECT_EQ(saved.ExitCode, 1) << "the reports folder does not exist";
  stdfs::create_directories(dir_ / "reports");
  saved = Diff("operation-removed", {"--format", "html", "-o", "reports/r.html"});
  ASSERT_EQ(saved.ExitCode, 0) << saved.Stderr;
  EXPECT_EQ(saved.Stdout, "Report saved to reports/r.html\n");
  const std::string page = pairs::ReadText(dir_ / "reports/r.html");
  EXPECT_THAT(page, HasSubstr("<html"));
  EXPECT_THAT(page, HasSubstr("deleteOrder"));
  bool opened = false;
  // The opener may still be running when the command has returned, so the test polls for up to 200
  // × 25 ms, or 5 seconds. It also waits for content, because the shell creates the redirected
  // file empty before printf fills it.
  for (int i = 0; i < 200 && !opened; ++i) {
    opened = stdfs::exists(dir_ / "opened.txt") && !pairs::ReadText(dir_ / "opened.txt").empty();
    if (!opened) std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(pairs::ReadText(dir_ / "opened.txt"), (dir_ / "reports/r.html").string() + "\n");
}

TEST_F(OpenapiDiff, RefusesTheConsoleWithoutATerminalBeforeReadingAndUnknownFormats) {
  // Neither document exists. An error that speaks of the terminal and does not name the old file
  // shows that the refusal came before any reading.
  auto console = support::testing::RunBinary(
      {"openapi", "diff", "--old", "missing-old.yaml", "--new", "missing-new.yaml", "--format", "console"}, Env(),
      dir_.string());
  EXPECT_EQ(console.ExitCode, 1);
  EXPECT_THAT(console.Stderr, HasSubstr("console not supported outside of interactive terminals"));
  EXPECT_THAT(console.Stderr, Not(HasSubstr("missing-old.yaml")));

  // The expected words are those at the end of diffOpenapiInteractive, reached only after
  // GetChanges has succeeded, so this case uses a pair that can be read.
  auto unknown = Diff("identical", {"--format", "pdf"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_THAT(unknown.Stderr, HasSubstr("invalid output type: pdf"));

  auto missing = support::testing::RunBinary({"openapi", "diff", "--old", "missing-old.yaml", "--new", "identical/new.yaml"},
                                             Env(), dir_.string());
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("missing-old.yaml"));
}

// A modified document that does not parse is a failure that names the document, the parse
// error and its line, never an empty summary.
TEST_F(OpenapiDiff, AModifiedDocumentThatDoesNotParseFails) {
  pairs::WriteText(dir_ / "broken/old.yaml", petstore_);
  pairs::WriteText(dir_ / "broken/new.yaml", "openapi: 3.0.3\ninfo:\n  title: t\n  version: '1'\npaths:\n  /a: [\n");
  auto run = Diff("broken", {"--format", "summary"});
  EXPECT_EQ(run.ExitCode, 1) << run.Stdout;
  EXPECT_THAT(run.Stderr, HasSubstr("unable to parse modified document"));
  EXPECT_THAT(run.Stderr, HasSubstr("yaml: line 7: "));  // the end of the unclosed list
  EXPECT_THAT(run.Stdout, Not(HasSubstr("Document Element")));
  // The base document is told apart.
  pairs::WriteText(dir_ / "broken2/old.yaml", "openapi: 3.0.3\npaths: {\n");
  pairs::WriteText(dir_ / "broken2/new.yaml", petstore_);
  auto base = Diff("broken2", {"--format", "summary"});
  EXPECT_EQ(base.ExitCode, 1);
  EXPECT_THAT(base.Stderr, HasSubstr("unable to parse original document"));
}

// Runs the explorer inside tmux, which supplies the terminal that the console format demands on
// both standard input and standard output.
class OpenapiDiffExplorer : public OpenapiDiff {
 protected:
  void SetUp() override {
    OpenapiDiff::SetUp();
    // A skip or a failed assertion in the base SetUp returns only from that function, so it has to
    // be checked before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  }
  std::string Command(const std::string& pair) const {
    // This is a shell command line rather than an argument list, so the two paths are quoted; the
    // pair names are plain words from the tests.
    return "cd " + cli::testing::Quote(dir_.string()) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
           " openapi diff --old " + pair + "/old.yaml --new " + pair + "/new.yaml --format console";
  }
  std::vector<std::string> TermEnv() const {
    std::vector<std::string> env = Env();
    // Removes the entry by its exact text. If Env changes that value, nothing is erased here and
    // the explorer runs with colours turned off.
    env.erase(std::remove(env.begin(), env.end(), std::string("NO_COLOR=1")), env.end());
    env.push_back("TERM=xterm-256color");
    return env;
  }
};

TEST_F(OpenapiDiffExplorer, BrowsesTheChangeTreeAndLeavesWithQ) {
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("operation-removed"));
  // Drawing happens in another process, so each step waits for text that proves the last key took
  // effect before the screen is inspected or another key is sent.
  ASSERT_TRUE(t.WaitForText("OpenAPI changes")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("1 breaking"));
  // The top level is open, the paths below it closed, and the one changed path carries the count.
  ASSERT_TRUE(t.WaitForText("▾ Paths")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("▸ /store/order/{orderId}  ❌ 1 breaking"));
  // The removed operation must stay hidden while its path is closed; otherwise opening the path
  // below would prove nothing.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("[-] delete")));
  // Down moves from "Paths" to the changed path and Right opens it.
  t.Keys({"Down", "Right"});
  ASSERT_TRUE(t.WaitForText("▾ /store/order/{orderId}")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("❌"));
  EXPECT_THAT(t.Screen(), HasSubstr("[-]"));
  // Left closes it again, "e" opens everything.
  t.Keys({"Left"});
  // Waiting for the closed marker matters: without it, the wait after "e" could match the open row
  // still on screen from before.
  ASSERT_TRUE(t.WaitForText("▸ /store/order/{orderId}")) << t.Screen();
  t.Keys({"e"});
  ASSERT_TRUE(t.WaitForText("▾ /store/order/{orderId}")) << t.Screen();
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

TEST_F(OpenapiDiffExplorer, EscapeLeavesAndIdenticalDocumentsShowNoChanges) {
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("identical"));
  ASSERT_TRUE(t.WaitForText("No changes between the two documents")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("0 changes, 0 breaking"));
  // Covers the second way out; the other explorer test leaves with "q".
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

// Registry references as locations: the revision is downloaded for the comparison, and the
// workflow's temporary directory is gone afterwards, also when the comparison fails.
class OpenapiDiffRegistry : public cli::testing::registry::RegistryHarness {
 protected:
  void SetUp() override {
    RegistryHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The slugs "payments" and "acme" set up here are the ones that appear in the registry
    // references of the test below.
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    digest_ = PushA()["sourceRevisionDigest"];
    // rfind with position 0 tests for a prefix. The digest is appended after "@" in a reference,
    // so it has to carry its algorithm name.
    ASSERT_EQ(digest_.rfind("sha256:", 0), 0u);
    stdfs::copy_file(examples_ / "3.0/yaml/petstore.yaml", B("petstore.yaml"));
  }
  std::string digest_;
};

TEST_F(OpenapiDiffRegistry, DownloadsTheRevisionAndRemovesTheTemporaryDirectory) {
  const std::string ref = "registry.vantorel.dev/acme/payments/pet-store@" + digest_;
  WriteB("new.yaml", Document("1.0.0", "  /owners:\n    get:\n      operationId: listOwners\n      responses:\n"
                                       "        '200':\n          description: ok\n"));
  auto changed = Cli("b", {"openapi", "diff", "--old", ref, "--new", "new.yaml"});
  ASSERT_EQ(changed.ExitCode, 0) << changed.Stdout << changed.Stderr;
  EXPECT_THAT(changed.Stdout, HasSubstr("/owners")) << changed.Stdout;
  EXPECT_THAT(changed.Stdout, HasSubstr("| Document Element | Total Changes | Breaking Changes |")) << changed.Stdout;
  EXPECT_FALSE(stdfs::exists(B(".vantorel/temp")));

  // 64 hexadecimal digits give the reference the shape of a SHA-256 digest, while the test expects
  // it not to resolve. The old side is fetched first, so this run fails with one download already
  // on disk, which the guard in processRegistryBundles must remove.
  const std::string broken = "registry.vantorel.dev/acme/payments/pet-store@sha256:" + std::string(64, '0');
  auto failed = Cli("b", {"openapi", "diff", "--old", ref, "--new", broken});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_FALSE(stdfs::exists(B(".vantorel/temp")));

  // What another run keeps in the temporary directory stays.
  WriteB(".vantorel/temp/keep.txt", "mine");
  auto kept = Cli("b", {"openapi", "diff", "--old", ref, "--new", "new.yaml"});
  ASSERT_EQ(kept.ExitCode, 0) << kept.Stderr;
  EXPECT_EQ(cli::testing::registry::ReadFile(B(".vantorel/temp/keep.txt")), "mine");
  // Exactly one entry, keep.txt, is left: the private download folder is gone, and the temporary
  // directory survives because it was not empty.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(B(".vantorel/temp")), stdfs::directory_iterator()), 1);
}

}  // namespace openapi_diff_test
