/*
 * Runs the release step against a sandbox git repository and a fake GitHub server. The fixture
 * commits a workflow with its generation files, and a test then pushes one changed file and writes
 * the matching event payload. After the step has run, the tests read back its log, the outputs
 * file and the release requests the fake server recorded. `Push` has to come before `Step` is used
 * for a push-driven release, since the event file does not exist until then.
 */
#include "cli/internal/ci/actions/release.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/actions/outputs_file_for_test.h"
#include "cli/internal/ci/git/fixture_for_test.h"

namespace cli::ci::actions::release_step_test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using git::testfix::WriteFile;

// Used as the step's input, as the expected bearer credential, and as the text to search for in
// logs and outputs.
constexpr const char* kToken = "ghs_ReLeAsEtOkEn42";

// Holds the repository, the fake server and the environment for one test. The workflow has two
// targets, but only the typescript one, in `sdk`, gets generation files; the python one in `py`
// has none, which the tests use as the contrasting case.
class CIReleaseStep : public ::testing::Test {
 protected:
  void SetUp() override {
    sb.MakeRepos();
    WriteFile(sb.work / ".vantorel" / "workflow.yaml",
              "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api.yaml\ntargets:\n"
              "  ts:\n    target: typescript\n    source: api\n    output: ./sdk\n    publish:\n      npm:\n"
              "        token: $NPM_TOKEN\n  py:\n    target: python\n    source: api\n    output: ./py\n");
    WriteFile(sb.work / "sdk" / ".vantorel" / "gen.yaml",
              "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\ntypescript:\n  version: 1.2.3\n"
              "  packageName: '@acme/sdk'\n");
    WriteFile(sb.work / "sdk" / ".vantorel" / "gen.lock",
              "lockVersion: 2.0.0\nid: lock-1\nmanagement:\n  docVersion: 1.0.0\n  releaseVersion: 1.2.3\n"
              "  vantorelVersion: 1.500.0\n  generationVersion: 2.600.0\n");
    // The setup files are committed before `before` is read, so the range from `before` to a later
    // push holds just the file that push changed.
    sb.Commit(sb.work, "setup");
    before = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
    // Any release creation is answered with 201, so the tests judge the step by the requests it
    // sent.
    gh.OnJSON("POST /repos/acme/sdk/releases", json{{"id", 1}}, 201);
    // The outputs file and the event payload are placed in `sb.root`, not in the checkout
    // `sb.work` that gets committed.
    env.vars = {{"INPUT_GITHUB_ACCESS_TOKEN", kToken}, {"GITHUB_WORKSPACE", sb.work.string()},
                {"GITHUB_REPOSITORY", "acme/sdk"},     {"GITHUB_REPOSITORY_OWNER", "acme"},
                {"GITHUB_REF", "refs/heads/main"},     {"GITHUB_OUTPUT", (sb.root / "outputs").string()},
                {"GITHUB_EVENT_PATH", (sb.root / "event.json").string()}};
  }
  // A push changing `file`, with its event payload.
  void Push(const std::string& file, const std::string& text) {
    // The order matters: the file must be committed before HEAD is read as `after`, and the
    // payload needs both ends of the range.
    WriteFile(sb.work / file, text);
    sb.Commit(sb.work, "regenerate");
    const std::string after = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
    WriteFile(sb.root / "event.json", json{{"before", before}, {"after", after}}.dump());
  }
  // Points the step at the sandbox: it starts in the checkout, runs git through the wrapper with
  // the sandbox's environment, and calls the fake server in place of GitHub.
  StepEnv Step() {
    StepEnv s = env.Step();
    s.StartDir = sb.work.string();
    s.Exec = cli::git::Exec{sb.wrapper.string(), sb.ChildEnv()};
    s.GitHubAPIBaseURL = gh.URL();
    return s;
  }
  // Parses the outputs file on each call and also fails the test if its format is broken.
  std::map<std::string, std::string> Outputs() {
    auto parsed = testing::ParseOutputsFile(testing::Slurp(sb.root / "outputs"));
    EXPECT_FALSE(parsed.Malformed);
    return parsed.Values;
  }
  // Returns the bodies of the release requests received so far, checking on the way that each one
  // carried the token.
  std::vector<json> Releases() {
    std::vector<json> out;
    for (const auto& r : gh.Matching("POST", "/repos/acme/sdk/releases")) {
      out.push_back(json::parse(r.Body));
      EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken);
    }
    return out;
  }

  git::testfix::Sandbox sb;
  git::testfix::FakeGitHub gh;
  testing::MapEnv env;
  // HEAD after the setup commit, the old end of the pushed range.
  std::string before;
};

TEST_F(CIReleaseStep, PushChangingAGenLockReleasesThatDirectoryFromTheGenerationFiles) {
  // The lock file moves from 1.2.3 to 1.2.4 while `gen.yaml` stays at 1.2.3, so the expected tag
  // shows that the version is read from the lock file.
  Push("sdk/.vantorel/gen.lock",
       "lockVersion: 2.0.0\nid: lock-1\nmanagement:\n  docVersion: 1.0.0\n  releaseVersion: 1.2.4\n"
       "  vantorelVersion: 1.500.0\n  generationVersion: 2.600.0\n");
  ::testing::internal::CaptureStdout();
  support::Error err = Release(support::Background(), Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message() << out;
  EXPECT_NE(out.find("INFO:  Found gen.lock in sdk\n"), std::string::npos) << out;
  EXPECT_NE(out.find("INFO:  Using gen lockfile to get release info\n"), std::string::npos);
  EXPECT_NE(out.find("INFO:  providesExplicitTarget is set as: false\n"), std::string::npos);
  auto releases = Releases();
  ASSERT_EQ(releases.size(), 1u);
  // The tag is the target's directory, then "/v" and the version: "sdk" and "1.2.4" give
  // "sdk/v1.2.4".
  EXPECT_EQ(releases[0]["tag_name"], "sdk/v1.2.4");
  auto outputs = Outputs();
  EXPECT_EQ(outputs["typescript_regenerated"], "true");
  EXPECT_EQ(outputs["typescript_directory"], "sdk");
  EXPECT_EQ(outputs["publish_typescript"], "true");
  // Absence is checked with `count`, since indexing the map would insert an empty entry.
  EXPECT_EQ(outputs.count("publish_python"), 0u);  // the python target lives elsewhere
  // The token must show up neither in the captured log nor in the outputs file; the requests are
  // the one place where it is expected.
  EXPECT_EQ(out.find(kToken), std::string::npos);
  EXPECT_EQ(testing::Slurp(sb.root / "outputs").find(kToken), std::string::npos);
}

TEST_F(CIReleaseStep, PushChangingAReleasesFileReleasesFromItsLastSection) {
  // The section as the generate step writes it.
  releases::ReleasesInfo info;
  // The file's text is produced by `ReleasesInfo` itself instead of a literal, so the test covers
  // writing and reading together and follows a change of the format.
  info.ReleaseTitle = "2024-01-02 03:04:05";
  info.DocVersion = "1.0.0";
  info.DocLocation = "api.yaml";
  info.VantorelVersion = "1.500.0";
  info.GenerationVersion = "2.600.0";
  info.LanguagesGenerated["go"] = {"0.3.0", "packages/go"};
  releases::LanguageReleaseInfo go;
  go.PackageName = "github.com/acme/sdk";
  go.Path = "packages/go";
  go.Version = "0.3.0";
  info.Languages["go"] = go;
  Push("packages/go/RELEASES.md", info.String(env.Step().Get));
  ::testing::internal::CaptureStdout();
  support::Error err = Release(support::Background(), Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message() << out;
  EXPECT_NE(out.find("INFO:  Found RELEASES.md in packages/go\n"), std::string::npos) << out;
  EXPECT_NE(out.find("INFO:  Using RELEASES.md to get release info\n"), std::string::npos);
  auto releases = Releases();
  ASSERT_EQ(releases.size(), 1u);
  // No `gen.lock` exists under `packages/go`, so the version 0.3.0 and the directory can come only
  // from the pushed RELEASES.md.
  EXPECT_EQ(releases[0]["tag_name"], "packages/go/v0.3.0");
  auto outputs = Outputs();
  EXPECT_EQ(outputs["go_regenerated"], "true");
  EXPECT_EQ(outputs["go_directory"], "packages/go");
}

TEST_F(CIReleaseStep, FailuresStopTheStep) {
  {
    env.vars.erase("INPUT_GITHUB_ACCESS_TOKEN");
    support::Error err = Release(support::Background(), Step());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "github access token is required");
    // The token is put back so that the next block fails for its own reason and not for the
    // missing token.
    env.vars["INPUT_GITHUB_ACCESS_TOKEN"] = kToken;
  }
  {
    // An explicit target without generation files: no release, no outputs.
    env.vars["INPUT_TARGET"] = "py";
    ::testing::internal::CaptureStdout();
    // The target "py" is in the workflow, but `SetUp` wrote nothing to its output folder, so
    // reading its generation files fails. No push was made either; the explicit target is what
    // leads the step there.
    support::Error err = Release(support::Background(), Step());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(err);
    EXPECT_NE(out.find("INFO:  providesExplicitTarget is set as: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error getting release info from generation files: "), std::string::npos) << out;
    EXPECT_TRUE(Releases().empty());
    // The file itself must be missing, which is stricter than finding no values in it.
    EXPECT_FALSE(fs::exists(sb.root / "outputs"));
  }
}

}  // namespace cli::ci::actions::release_step_test
