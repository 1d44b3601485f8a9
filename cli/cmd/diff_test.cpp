// `vantorel diff files` and `vantorel diff registry` through the executable: the TypeScript
// SDK changes of edited copies of the example petstore, the prepared copies and report files
// in the output directory, the formatting beside the inputs, the failures before anything is
// made, and two revisions pushed to a real OCI registry behind the fake platform.
#include "cli/cmd/diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cmd/testdata/diff_pairs.h"
#include "cli/cmd/testdata/registry_harness.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace diff_cmd_test {

namespace stdfs = std::filesystem;
namespace pairs = cli::testing::diffpairs;
using ::testing::HasSubstr;
using ::testing::Not;

// Serves both as the exact content of the report files, which have no line end, and as the
// standard output, which adds one.
constexpr std::string_view kNoChanges = "No SDK-level changes detected";

// Runs the built executable in a temporary directory of its own, so the relative paths in the
// tests and in the expected messages start there.
class DiffFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests need the executable and the example documents; where either is absent they are
    // skipped instead of failing.
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    petstore_ = pairs::Petstore();
    if (petstore_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    auto dir = support::fs::OS().MkdirTemp("", "diff-files-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    stdfs::create_directories(dir_ / "home");
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped, when no directory was made and the path is still
    // empty.
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }
  // Empty values override what the machine has set, so no login, CI setting or colour codes change
  // the output. HOME and TMPDIR lie in the test's directory and disappear with it.
  std::vector<std::string> Env() const {
    return {"HOME=" + (dir_ / "home").string(), "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=",
            "NO_COLOR=1", "VANTOREL_API_KEY=", "TMPDIR=" + dir_.string()};
  }
  support::process::Output Diff(std::vector<std::string> args) {
    args.insert(args.begin(), {"diff", "files"});
    return support::testing::RunBinary(std::move(args), Env(), dir_.string());
  }

  std::string petstore_;
  stdfs::path dir_;
};

// The cases sit on both sides of each limit. A digest with the sha256: prefix keeps 12 characters
// after it, 19 in all; other text keeps 20. Only something longer is cut and gets "...".
TEST(DiffDigests, AreShortenedForDisplay) {
  const std::string hex64(64, 'a');
  const struct {
    std::string digest, shown;
  } cases[] = {
      {"sha256:" + hex64, "sha256:aaaaaaaaaaaa..."},
      {"sha256:0123456789ab", "sha256:0123456789ab"},  // 12 after the prefix: whole
      {std::string(20, 't'), std::string(20, 't')},
      {std::string(21, 't'), std::string(20, 't') + "..."},
      {"v1.2.3", "v1.2.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::cmd::truncateDigest(c.digest), c.shown) << c.digest;
}

// Calls the handler with a bare context, which carries no session, so the organisation and
// workspace can come from the flags alone.
TEST(DiffRegistryFlags, WithoutASessionNeedTheOrganisationAndWorkspace) {
  cli::model::commands::DiffFlags flags;
  flags.Namespace = "pets";
  flags.OldDigest = "sha256:a";
  flags.NewDigest = "sha256:b";
  flags.OutputDir = "/nonexistent/never-made";
  flags.Lang = "go";
  flags.FormatToYAML = true;
  // Covers both absent, then each one alone: a single value is not enough.
  for (auto [org, workspace] : {std::pair{"", ""}, std::pair{"acme", ""}, std::pair{"", "payments"}}) {
    flags.Org = org;
    flags.Workspace = workspace;
    support::Error err = cli::cmd::runDiffRegistry(support::Background(), flags);
    EXPECT_EQ(err.Message(), "org and workspace must be provided via flags or authenticated context");
  }
  // The check has to come before the output directory is made, even when the test runs as a user
  // who could create it.
  EXPECT_FALSE(stdfs::exists("/nonexistent/never-made"));
}

// The TypeScript report of each pair: nothing for identical documents, the removed method, the
// changed signature, the changed response; the full report is standard output's only text.
TEST_F(DiffFiles, ReportsTheSDKChangesOfEachPair) {
  const struct {
    std::string pair;
    std::vector<std::string> mentions;
  } cases[] = {
      {"identical", {std::string(kNoChanges)}},
      {"operation-removed", {"* `sdk.store.deleteOrder()`: **Removed** (Breaking"}},
      {"required-query-parameter", {"* `sdk.user.loginUser()`:", "`request.warehouse` **Added** (Breaking"}},
      {"optional-response-property", {"* `sdk.pet.uploadFile()`:", "`response.detail` **Added**"}},
  };
  const std::vector<pairs::Pair> all = pairs::Pairs(petstore_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    const pairs::Pair* pair = nullptr;
    // The pairs are looked up by name, and the assertion below stops the test if a name no longer
    // exists, before the pointer is used.
    for (const auto& p : all) {
      if (p.Name == c.pair) pair = &p;
    }
    ASSERT_NE(pair, nullptr);
    pairs::WritePair(dir_, *pair);
    // One output directory per pair, so that a report left by an earlier pair cannot satisfy a
    // later one.
    const stdfs::path out = dir_ / ("out-" + c.pair);
    auto run = Diff({"--old", c.pair + "/old.yaml", "--new", c.pair + "/new.yaml", "--lang", "typescript", "-o",
                     out.string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
    const std::string full = pairs::ReadText(out / "changes.md");
    const std::string compact = pairs::ReadText(out / "changes-compact.md");
    const std::string html = pairs::ReadText(out / "changes.html");
    // Progress goes to standard error, so a user can redirect standard output and get the report
    // alone, followed by one line end.
    EXPECT_EQ(run.Stdout, full + "\n");
    // Each change must show up in the full and in the compact report; the latter may shorten but
    // not drop it.
    for (const std::string& m : c.mentions) {
      EXPECT_THAT(full, HasSubstr(m));
      EXPECT_THAT(compact, HasSubstr(m));
    }
    // Identical documents still produce report files, holding just this sentence.
    if (c.pair == "identical") {
      EXPECT_EQ(full, kNoChanges);
      EXPECT_EQ(compact, kNoChanges);
    } else {
      EXPECT_THAT(full, Not(HasSubstr(kNoChanges)));
    }
    EXPECT_THAT(html, HasSubstr("<html"));
    // The prepared copies are the formatted documents.
    EXPECT_THAT(pairs::ReadText(out / "old.openapi.yaml"), HasSubstr("operationId: loginUser"));
    // Formatting writes new.formatted.yaml beside the input, and the copy in the output directory
    // must match it byte for byte.
    EXPECT_EQ(pairs::ReadText(out / "new.openapi.yaml"), pairs::ReadText(dir_ / c.pair / "new.formatted.yaml"));
    // The heading names the new document by its file name without the folder, hence "new.yaml" for
    // a path such as identical/new.yaml.
    for (const char* line : {"Old spec: ", "Computing SDK changes (typescript)...", "SDK Changes (new.yaml):",
                             "────────────────────────────────────────", "Output files:"}) {
      EXPECT_THAT(run.Stderr, HasSubstr(line));
    }
    EXPECT_THAT(run.Stderr, HasSubstr("  " + (out / "changes-compact.md").string()));
  }
}

TEST_F(DiffFiles, AMissingFileFailsBeforeAnythingIsMade) {
  // Exists so that the second case gets past the check of the old document and fails on the new
  // one.
  pairs::WriteText(dir_ / "there.yaml", petstore_);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--old", "nope.yaml", "--new", "there.yaml"}, "old spec file not found: nope.yaml"},
      {{"--old", "there.yaml", "--new", "gone/new.yaml"}, "new spec file not found: gone/new.yaml"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", (dir_ / "out").string()});
    auto run = Diff(args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Stderr, HasSubstr(c.message));
    EXPECT_EQ(run.Stdout, "");
    // Both inputs are checked before the output directory is created, so a mistyped path leaves
    // nothing behind.
    EXPECT_FALSE(stdfs::exists(dir_ / "out"));
  }
}

TEST_F(DiffFiles, JSONInputsAreCopiedUnchangedOrFormattedBesideThemselves) {
  const std::string json = R"({"openapi":"3.0.3","info":{"title":"Pets","version":"1.0.0"},"paths":{"/pets":{"get":{"operationId":"listPets","responses":{"200":{"description":"ok"}}}}}})";
  pairs::WriteText(dir_ / "in/api.json", json);
  // The second dot in the name shows that only the last extension is replaced: spec.beta.json
  // becomes spec.beta.formatted.yaml, not spec.formatted.yaml.
  pairs::WriteText(dir_ / "in/spec.beta.json", json);

  // With formatting off the bytes are copied as they are. The copies keep their fixed .yaml names
  // although the content is JSON, and nothing is written beside the inputs.
  auto raw = Diff({"--old", "in/api.json", "--new", "in/spec.beta.json", "--format-to-yaml=false", "-o", "raw", "-l",
                   "typescript"});
  ASSERT_EQ(raw.ExitCode, 0) << raw.Stderr;
  EXPECT_EQ(pairs::ReadText(dir_ / "raw/old.openapi.yaml"), json);
  EXPECT_EQ(pairs::ReadText(dir_ / "raw/new.openapi.yaml"), json);
  EXPECT_FALSE(stdfs::exists(dir_ / "in/api.formatted.yaml"));
  EXPECT_THAT(raw.Stderr, Not(HasSubstr("Formatting specs to YAML...")));
  EXPECT_EQ(raw.Stdout, std::string(kNoChanges) + "\n");

  auto formatted = Diff({"--old", "in/api.json", "--new", "in/spec.beta.json", "-o", "fmt", "-l", "typescript"});
  ASSERT_EQ(formatted.ExitCode, 0) << formatted.Stderr;
  EXPECT_THAT(formatted.Stderr, HasSubstr("Formatting specs to YAML..."));
  ASSERT_TRUE(stdfs::exists(dir_ / "in/api.formatted.yaml"));
  ASSERT_TRUE(stdfs::exists(dir_ / "in/spec.beta.formatted.yaml"));
  const std::string yaml = pairs::ReadText(dir_ / "fmt/old.openapi.yaml");
  EXPECT_EQ(yaml, pairs::ReadText(dir_ / "in/api.formatted.yaml"));
  EXPECT_THAT(yaml, HasSubstr("operationId: listPets"));
  // A JSON document is also valid YAML, so a mere copy would pass as YAML. The first character
  // shows that the text was really converted.
  EXPECT_NE(yaml.front(), '{');
}

// A document that refers to a file beside it is compared where its references reach.
TEST_F(DiffFiles, ReferencesToFilesBesideTheDocumentsStillResolve) {
  // Both versions use this same text and differ only in the schemas.yaml beside them. The added
  // age property is found only if each reference is resolved from its own document's folder.
  const std::string doc = "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\npaths:\n  /pets:\n    get:\n"
                          "      operationId: listPets\n      responses:\n        '200':\n          description: ok\n"
                          "          content:\n            application/json:\n              schema:\n"
                          "                $ref: './schemas.yaml#/Pet'\n";
  pairs::WriteText(dir_ / "v1/api.yaml", doc);
  pairs::WriteText(dir_ / "v1/schemas.yaml", "Pet:\n  type: object\n  properties:\n    name:\n      type: string\n");
  pairs::WriteText(dir_ / "v2/api.yaml", doc);
  pairs::WriteText(dir_ / "v2/schemas.yaml",
                   "Pet:\n  type: object\n  properties:\n    name:\n      type: string\n    age:\n      type: integer\n");
  // Both modes are needed, since the compared document is a different one in each: the formatted
  // file or the input itself. The copies in the output directory have no schemas.yaml beside them,
  // so comparing those would not work.
  for (const char* format : {"--format-to-yaml=true", "--format-to-yaml=false"}) {
    SCOPED_TRACE(format);
    auto run = Diff({"--old", "v1/api.yaml", "--new", "v2/api.yaml", format, "-l", "typescript", "-o", "out"});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_THAT(run.Stdout, HasSubstr("* `sdk.listPets()`:")) << run.Stdout;
    EXPECT_THAT(run.Stdout, HasSubstr("`response.age` **Added**")) << run.Stdout;
  }
}

TEST_F(DiffFiles, FailuresOfTheComparisonAndQuietLogs) {
  pairs::WriteText(dir_ / "a.yaml", petstore_);
  pairs::WriteText(dir_ / "b.yaml", petstore_);
  // The documents are valid and equal, so the unknown language is the only possible cause of the
  // failure.
  auto unknown = Diff({"--old", "a.yaml", "--new", "b.yaml", "--lang", "cobol", "-o", "out"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_THAT(unknown.Stderr, HasSubstr("failed to compute SDK changes: "));
  EXPECT_THAT(unknown.Stderr, HasSubstr("cobol"));
  // The reports are written after the comparison has succeeded, so a failed one leaves no
  // changes.md that could be taken for a result.
  EXPECT_FALSE(stdfs::exists(dir_ / "out/changes.md"));

  // The log level silences the progress lines on standard error, but the report is the command's
  // result and must still reach standard output.
  auto quiet = Diff({"--old", "a.yaml", "--new", "b.yaml", "-o", "out", "-l", "typescript", "--logLevel", "warn"});
  EXPECT_EQ(quiet.ExitCode, 0) << quiet.Stderr;
  EXPECT_EQ(quiet.Stdout, std::string(kNoChanges) + "\n");
  EXPECT_THAT(quiet.Stderr, Not(HasSubstr("Output files:")));
  EXPECT_THAT(quiet.Stderr, Not(HasSubstr("Old spec:")));
}

// A shared output directory that another user owns could hold links to that user's choice of
// files; the reports are never written there.
TEST_F(DiffFiles, RefusesAnOutputDirectoryOfAnotherUser) {
  // Changing the owner of a directory needs root, so other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  pairs::WriteText(dir_ / "a.yaml", petstore_);
  stdfs::create_directories(dir_ / "theirs");
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  // The link points to a file that does not exist yet. Writing changes.md through it would create
  // victim.md, so the absence of that file shows the link was not followed.
  stdfs::create_symlink(dir_ / "victim.md", dir_ / "theirs/changes.md");
  auto run = Diff({"--old", "a.yaml", "--new", "a.yaml", "-o", "theirs"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Stderr, HasSubstr("failed to create output directory: output directory theirs belongs to another user"));
  EXPECT_FALSE(stdfs::exists(dir_ / "victim.md"));
  // The prepared copies are refused as well as the reports: the owner is checked before the first
  // file is written.
  EXPECT_FALSE(stdfs::exists(dir_ / "theirs/old.openapi.yaml"));
}

// Two revisions of one namespace pushed by `vantorel run`, compared by digest.
class DiffRegistry : public cli::testing::registry::RegistryHarness {
 protected:
  void SetUp() override {
    RegistryHarness::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the harness is used.
    if (IsSkipped() || HasFatalFailure()) return;
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    old_ = PushA()["sourceRevisionDigest"];
    // The added path changes the document between the two pushes. Without it both could have the
    // same digest, and there would be no difference to report.
    WriteA("api.yaml", Document("1.1.0",
                                "  /owners:\n    get:\n      operationId: listOwners\n      responses:\n"
                                "        '200':\n          description: ok\n"));
    new_ = PushA()["sourceRevisionDigest"];
    // The tests cut the digests to 19 characters and expect the short form with the prefix, so its
    // presence is checked here first.
    ASSERT_EQ(old_.rfind("sha256:", 0), 0u);
    ASSERT_NE(old_, new_);
    // Passed as TMPDIR and used for nothing else in this class, so whatever is found in it after a
    // run was left by the command.
    ASSERT_FALSE(support::fs::OS().MkdirAll(dir_ + "/tmp"));
  }
  // What is left of the download folders in the run's temporary directory.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir_ + "/tmp")) out.push_back(e.path().filename().string());
    return out;
  }
  std::string old_, new_;
};

TEST_F(DiffRegistry, ComparesTwoPushedRevisionsByDigest) {
  // The revisions are named by digest alone, and the documents come from the registry; no local
  // input file is given.
  auto run = Cli("b", {"diff", "registry", "--namespace", "pet-store", "--old", old_, "--new", new_, "--lang", "typescript",
                       "-o", dir_ + "/out"},
                 {"TMPDIR=" + dir_ + "/tmp"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_THAT(run.Stdout, HasSubstr("listOwners"));
  EXPECT_EQ(run.Stdout, cli::testing::registry::ReadFile(dir_ + "/out/changes.md") + "\n");
  // The progress lines show the short digest, "sha256:" plus 12 characters, so 19 in all. The two
  // address lines carry the full digest, which can be copied to fetch the same revision.
  for (const std::string& line :
       {"Downloading old spec: " + old_.substr(0, 19) + "...", "Downloading new spec: " + new_.substr(0, 19) + "...",
        std::string("Formatting and copying specs..."), std::string("SDK Changes (pet-store):"),
        "  Old: https://registry.vantorel.dev/acme/payments/pet-store@" + old_,
        "  New: https://registry.vantorel.dev/acme/payments/pet-store@" + new_, std::string("Output files:")}) {
    EXPECT_THAT(run.Stderr, HasSubstr(line));
  }
  // Checks that the two downloads were not swapped: only the new revision has the listOwners
  // operation.
  EXPECT_THAT(cli::testing::registry::ReadFile(dir_ + "/out/new.openapi.yaml"), HasSubstr("listOwners"));
  EXPECT_THAT(cli::testing::registry::ReadFile(dir_ + "/out/old.openapi.yaml"), Not(HasSubstr("listOwners")));
  // The download folders are temporary; the copies in the output directory are what remains.
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(DiffRegistry, AFailedDownloadRemovesBothTemporaryDirectories) {
  // Well formed but returned by neither push, so the value passes as a digest and the failure
  // comes from the download.
  const std::string missing = "sha256:" + std::string(64, '0');
  auto run = Cli("b", {"diff", "registry", "--namespace", "pet-store", "--old", old_, "--new", missing, "-o", dir_ + "/out"},
                 {"TMPDIR=" + dir_ + "/tmp"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Stderr, HasSubstr("failed to download new spec: "));
  EXPECT_EQ(run.Stdout, "");
  // Covers the folder of the old document too, although it was the new one that failed.
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
  // Both downloads come before the output directory is made, so a failed one does not create it.
  EXPECT_FALSE(stdfs::exists(dir_ + "/out"));
}

}  // namespace diff_cmd_test
