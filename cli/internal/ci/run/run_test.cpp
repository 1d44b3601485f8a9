/*
 * Tests the CI generate step at two levels. Table tests call the helpers for publish outputs,
 * installation URLs, version text, bridge options and report links directly. The CIRunCore tests
 * call Run on real configuration files in a temporary directory, with a fake bridge in place of
 * the workflow and a fake git check. RunFixture writes the files, its bridge rewrites one target
 * as a generator would, and FakeDirs decides which directories count as dirty. A test must
 * therefore set the environment, the dirty table or broken files before it calls Go.
 */
#include "cli/internal/ci/run/run.h"

#include <gtest/gtest.h>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/reports/reports.h"
#include "cli/internal/run/source.h"
#include "cli/internal/validation/validation.h"
#include "config/lockfile/lockfile.h"

namespace cli::ci::run {
namespace {

namespace wf = ::config::workflow;
using actions::testing::MapEnv;
using actions::testing::Spit;
using actions::testing::TempDir;

// Output is left unset, which Run takes as the working directory; the fixture sets it where a
// subdirectory is needed.
wf::Target MakeTarget(std::string language, std::optional<wf::Publishing> publishing = std::nullopt) {
  wf::Target t;
  t.Target = std::move(language);
  t.Source = "api";
  t.Publishing = std::move(publishing);
  return t;
}

TEST(CIRunPublishOutputs, Table) {
  wf::Publishing npm;
  npm.NPM = wf::NPM{.Token = "$NPM_TOKEN"};
  wf::Publishing java;
  java.Java = wf::Java{.OSSRHUsername = "$U", .OSSHRPassword = "$P", .GPGSecretKey = "$K", .GPGPassPhrase = "$G",
                       .UseSonatypeLegacy = true};
  wf::Publishing pypi;
  pypi.PyPi = wf::PyPi{.Token = "$PYPI", .UseTrustedPublishing = true};
  struct Case {
    wf::Target target;
    std::optional<std::string> url;
    actions::Outputs want;
  };
  // The url column separates three states: absent, empty, and filled. The two csharp rows differ
  // only in absent against empty and give opposite results, and the first java row shows that an
  // empty URL does not publish Java. The mcp-typescript row has a filled URL and no publishing
  // settings, so it is "false", and it also checks the underscore in the key.
  const Case cases[] = {
      {MakeTarget("csharp"), std::string(), {{"publish_csharp", "true"}}},  // empty URL counts as published
      {MakeTarget("csharp"), std::nullopt, {{"publish_csharp", "false"}}},
      {MakeTarget("java"), std::string(), {{"publish_java", "false"}}},
      {MakeTarget("java", java), std::string(), {{"publish_java", "true"}, {"use_sonatype_legacy", "true"}}},
      {MakeTarget("go"), std::string("https://x"), {{"publish_go", "true"}}},
      {MakeTarget("typescript", npm), std::string("u"), {{"publish_typescript", "true"}}},
      {MakeTarget("mcp-typescript"), std::string("u"), {{"publish_mcp_typescript", "false"}}},
      {MakeTarget("python", pypi), std::string("u"),
       {{"publish_python", "true"}, {"use_pypi_trusted_publishing", "true"}}},
  };
  for (const Case& c : cases) {
    actions::Outputs got;
    AddTargetPublishOutputs(c.target, got, c.url);
    // Comparing whole maps also proves that the optional keys are missing where a row does not
    // list them.
    EXPECT_EQ(got, c.want) << c.target.Target;
  }
}

TEST(CIRunInstallationURL, Table) {
  MapEnv env;
  env.vars = {{"GITHUB_SERVER_URL", "https://github.com"}, {"GITHUB_REPOSITORY", "acme/sdks"}};
  struct Case {
    std::string language, dir, want;
  };
  // The "./sdk/go" row checks that the path is cleaned before it is appended. The typescript and
  // php rows with "sdk" expect an empty string because those languages get a URL only at the root,
  // and csharp has none even there.
  const Case cases[] = {
      {"go", ".", "https://github.com/acme/sdks"},
      {"go", "./sdk/go", "https://github.com/acme/sdks/sdk/go"},
      {"typescript", ".", "https://github.com/acme/sdks"},
      {"typescript", "sdk", ""},
      {"php", "sdk", ""},
      {"python", ".", "https://github.com/acme/sdks.git"},
      {"python", "py", "https://github.com/acme/sdks.git#subdirectory=py"},
      {"ruby", "rb", "https://github.com/acme/sdks -d rb"},
      {"csharp", ".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(getInstallationURL(c.language, c.dir, env.Step()), c.want) << c.language << c.dir;
  EXPECT_EQ(getRepoURL(env.Step()), "https://github.com/acme/sdks.git");
}

TEST(CIRunPreviousGenVersion, JoinsLanguagesAndFeatures) {
  ::config::lockfile::LockFile ts, py, none;
  ts.Features["typescript"] = {{"core", "3.4.1"}, {"globalSecurity", "2.82.1"}};
  py.Features["python"] = {{"core", "5.6.2"}};
  // The result is threaded through three calls as Run does across its targets. The middle call
  // finds no "go" features and must return the text unchanged, so the final string has exactly one
  // ";" between its groups.
  std::string v = getPreviousGenVersion(ts, "typescript", "");
  v = getPreviousGenVersion(none, "go", v);
  v = getPreviousGenVersion(py, "python", v);
  EXPECT_EQ(v, "typescript:core,3.4.1,globalSecurity,2.82.1;python:core,5.6.2");
}

// Each case builds the options from its environment, applies them in order to a default Workflow
// and then inspects the fields, so the test covers the effect of the options and not how many
// there are.
TEST(CIRunBridgeOptions, FromInputs) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool sourceOnly;
    std::function<void(const ::cli::run::Workflow&)> check;
  };
  // Every case passes these maps in, including the source-only one, which must leave
  // InstallationURLs empty all the same.
  const std::map<std::string, std::string> urls{{"ts", "https://x"}}, dirs{{"ts", "sdk"}};
  const Case cases[] = {
      {{}, false,
       [&](const ::cli::run::Workflow& w) {
         EXPECT_EQ(w.Target, "all");
         EXPECT_EQ(w.InstallationURLs, urls);
         EXPECT_EQ(w.RepoSubDirs, dirs);
         EXPECT_EQ(w.Repo, "https://github.com/acme/sdks.git");
         EXPECT_FALSE(w.SkipTesting);
         EXPECT_TRUE(w.ShouldCompile);
       }},
      {{{"INPUT_TARGET", "ts"}, {"INPUT_MODE", "pr"}, {"INPUT_SKIP_COMPILE", "true"}, {"INPUT_SET_VERSION", "2.0.0"},
        {"INPUT_SKIP_VERSIONING", "true"}, {"INPUT_REGISTRY_TAGS", "stable, latest"}},
       false,
       [](const ::cli::run::Workflow& w) {
         // Together with mode "pr", a run with targets is expected to skip testing; the first
         // case, with no mode, does not.
         EXPECT_EQ(w.Target, "ts");
         EXPECT_TRUE(w.SkipTesting);
         EXPECT_FALSE(w.ShouldCompile);
         EXPECT_EQ(w.SetVersion, "2.0.0");
         EXPECT_TRUE(w.SkipVersioning);
         // The input "stable, latest" is split at the comma, and the blank after it must not end
         // up in the second tag.
         EXPECT_EQ(w.RegistryTags, (std::vector<std::string>{"stable", "latest"}));
       }},
      // Without targets: every source, no maps, and mode "pr" does not skip testing.
      {{{"INPUT_MODE", "pr"}, {"INPUT_SKIP_TESTING", "TRUE"}}, true,
       [](const ::cli::run::Workflow& w) {
         EXPECT_EQ(w.Source, "all");
         EXPECT_EQ(w.Target, "");
         EXPECT_TRUE(w.InstallationURLs.empty());
         // This holds even though the case sets INPUT_SKIP_TESTING to "TRUE" as well as the mode.
         EXPECT_FALSE(w.SkipTesting);
       }},
  };
  for (const Case& c : cases) {
    MapEnv env;
    env.vars = c.vars;
    ::cli::run::Workflow w;
    for (const auto& opt : runbridge::buildWorkflowOpts(c.sourceOnly, urls, "https://github.com/acme/sdks.git", dirs,
                                                        env.Step())) {
      opt(w);
    }
    c.check(w);
  }
}

// The four sources are arranged so that only "c" can give the expected links: "a" has no result,
// "b" has the right path on another host, and "d" matches but comes after "c".
TEST(CIRunBridgeReportURLs, FirstMatchingLinkOfEachKind) {
  ::cli::run::Workflow w;
  // Builds a source result that has only a lint report link; the change report stays null unless a
  // test sets it.
  auto lintWith = [](std::string url) {
    auto r = std::make_shared<::cli::run::SourceResult>();
    r->LintResult = std::make_shared<::cli::validation::ValidationResult>();
    r->LintResult->Report = ::cli::reports::ReportResult{};
    r->LintResult->Report->URL = std::move(url);
    return r;
  };
  // A null entry must be skipped without being dereferenced.
  w.SourceResults["a"] = nullptr;
  w.SourceResults["b"] = lintWith("https://elsewhere.example/linting-report/1");
  w.SourceResults["c"] = lintWith("https://app.host/linting-report/2");
  w.SourceResults["c"]->ChangeReport = std::make_shared<::cli::reports::ReportResult>();
  w.SourceResults["c"]->ChangeReport->URL = "https://app.host/changes-report/3";
  // A second matching link, there to show that a later match does not replace the first.
  w.SourceResults["d"] = lintWith("https://app.host/linting-report/4");
  auto urls = runbridge::extractReportURLs(w, "app.host");
  EXPECT_EQ(urls.Linting, "https://app.host/linting-report/2");
  EXPECT_EQ(urls.Changes, "https://app.host/changes-report/3");
}

// A CheckDirDirty that answers from a table and records what it was asked.
class FakeDirs : public Git {
 public:
  // Keyed by the relative directory that Run passes, such as "sdk"; a directory not listed here is
  // clean.
  std::map<std::string, bool> dirty;
  // Mutable because CheckDirDirty is const in the interface, yet each call has to be recorded.
  mutable std::vector<std::pair<std::string, std::map<std::string, std::string>>> asked;
  support::Result<git::Dirty> CheckDirDirty(const std::string& dir,
                                            const std::map<std::string, std::string>& ignore) const override {
    asked.emplace_back(dir, ignore);
    return git::Dirty{.IsDirty = dirty.contains(dir) && dirty.at(dir), .Reason = "(fake)"};
  }
};

// Writes both files that Run loads for a target. The release version goes into each of them:
// gen.yaml supplies the version in GenInfo, while gen.lock supplies the old and new values for the
// replacements. The other lock versions are the same on each write, so between two writes only the
// release version and the features can differ.
void WriteTarget(const std::filesystem::path& dir, const std::string& language, const std::string& releaseVersion,
                 const std::string& features) {
  Spit(dir / ".vantorel" / "gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Acme\n" + language +
                                           ":\n  version: " + releaseVersion + "\n  packageName: acme-" + language + "\n");
  // The features text is appended as it is after the management block, so it must be top-level
  // YAML that begins with "features:", or empty for a lock file without features.
  Spit(dir / ".vantorel" / "gen.lock", "lockVersion: 2.0.0\nid: 1\nmanagement:\n  releaseVersion: " + releaseVersion +
                                           "\n  generationVersion: 2.1.0\n  vantorelVersion: 1.9.0\n" + features);
}

struct RunFixture {
  TempDir dir;
  MapEnv env;
  wf::Workflow workflow;
  FakeDirs dirs;
  int bridgeCalls = 0;
  // Starts as true so that a test expecting false also shows that the bridge was called and set
  // it.
  bool sawSourceOnly = true;
  std::map<std::string, std::string> sawSubdirs;

  // Sets up two targets in separate directories. INPUT_TARGET is not set, so both are selected
  // unless a test changes that. Only typescript has features in its lock file, so it alone
  // contributes to previous_gen_version.
  RunFixture() {
    env.vars = {{"GITHUB_WORKSPACE", dir.path.string()}, {"GITHUB_SERVER_URL", "https://github.com"},
                {"GITHUB_REPOSITORY", "acme/sdks"}};
    wf::Target ts = MakeTarget("typescript");
    ts.Output = "./sdk";
    wf::Target py = MakeTarget("python");
    py.Output = "py";
    workflow.Targets = {{"ts", ts}, {"py", py}};
    WriteTarget(dir.path / "sdk", "typescript", "0.1.0", "features:\n  typescript:\n    core: 3.4.1\n");
    WriteTarget(dir.path / "py", "python", "0.2.0", "");
  }

  // Runs the step once with a bridge that records its arguments, calls the optional hook and then
  // rewrites the typescript target. The hook runs inside the version-report capture, which is why
  // a test can add reports from it.
  Output Go(std::function<void()> duringRun = {}, support::Error runErr = {}) {
    auto bridge = [&, duringRun, runErr](const support::Context&, bool sourceOnly,
                                         const std::map<std::string, std::string>&, const std::string&,
                                         const std::map<std::string, std::string>& subdirs,
                                         const std::optional<std::string>&) {
      ++bridgeCalls;
      sawSourceOnly = sourceOnly;
      sawSubdirs = subdirs;
      if (duringRun) duringRun();
      // The generator bumps the typescript target.
      WriteTarget(dir.path / "sdk", "typescript", "0.1.1", "features:\n  typescript:\n    core: 3.4.2\n");
      runbridge::RunResults results;
      results.LintingReportURL = "l";
      results.TestResults = {{"ts", {.Success = true, .URL = "u"}}};
      // The results are returned along with the error, as for a workflow that fails after
      // producing some of them.
      return runbridge::Outcome{results, runErr};
    };
    ::testing::internal::CaptureStdout();
    // The null pull request means there is no label bump, and it leaves the early stop for
    // unneeded changes possible.
    Output out = Run(support::Background(), dirs, nullptr, workflow, env.Step(), bridge);
    stdoutText = ::testing::internal::GetCapturedStdout();
    return out;
  }
  std::string stdoutText;
};

TEST(CIRunCore, RegeneratedTargetsGiveOutputsAndGenerationInfo) {
  RunFixture f;
  // Only "sdk" is dirty, so python passes through the same steps and shows what an unchanged
  // target gives.
  f.dirs.dirty["sdk"] = true;
  Output out = f.Go();
  ASSERT_FALSE(out.Err) << out.Err.Message();
  ASSERT_TRUE(out.Result);
  EXPECT_FALSE(f.sawSourceOnly);
  // The target's Output is "./sdk", so the expected "sdk" checks the cleaned form of the
  // subdirectory.
  EXPECT_EQ(f.sawSubdirs, (std::map<std::string, std::string>{{"py", "py"}, {"ts", "sdk"}}));
  EXPECT_EQ(out.Outputs.at("typescript_directory"), "sdk");
  EXPECT_EQ(out.Outputs.at("python_directory"), "py");
  EXPECT_EQ(out.Outputs.at("typescript_regenerated"), "true");
  EXPECT_FALSE(out.Outputs.contains("python_regenerated"));
  // The old feature version is expected although the bridge has written 3.4.2, which proves the
  // text was built before the run.
  EXPECT_EQ(out.Outputs.at("previous_gen_version"), "typescript:core,3.4.1");
  EXPECT_EQ(out.Outputs.at("publish_typescript"), "true");  // its installation URL is empty
  ASSERT_TRUE(out.Result->GenInfo);
  // This value comes from the lock file of the dirty directory.
  EXPECT_EQ(out.Result->GenInfo->VantorelVersion, "1.9.0");
  EXPECT_TRUE(out.Result->GenInfo->HasTestingEnabled);
  ASSERT_TRUE(out.Result->GenInfo->Languages.contains("typescript"));
  // The version is the one the bridge wrote, so the settings must come from the second load.
  EXPECT_EQ(out.Result->GenInfo->Languages.at("typescript").Version, "0.1.1");
  EXPECT_EQ(out.Result->GenInfo->Languages.at("typescript").PackageName, "acme-typescript");
  EXPECT_EQ(out.Result->LintingReportURL, "l");
  EXPECT_TRUE(out.Result->TestResults.at("ts").Success);
  // The expected replacements of the typescript directory: old values to new ones.
  for (const auto& [dir, ignore] : f.dirs.asked) {
    if (dir == "sdk") {
      EXPECT_EQ(ignore.at("0.1.0"), "0.1.1");
    }
  }
  EXPECT_NE(f.stdoutText.find("Regenerating typescript SDK resulted in significant changes (fake)"), std::string::npos);
  EXPECT_NE(f.stdoutText.find("Regenerating python SDK did not result in any changes"), std::string::npos);
}

// The fake bridge still rewrites the typescript files here, but Run must neither load that target
// nor write outputs for it.
TEST(CIRunCore, SelectedTargetOnlyAndNothingChanged) {
  RunFixture f;
  f.env.vars["INPUT_TARGET"] = "py";
  f.env.vars["INPUT_WORKING_DIRECTORY"] = "";
  Output out = f.Go();
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_FALSE(out.Outputs.contains("typescript_directory"));
  EXPECT_FALSE(out.Outputs.contains("publish_typescript"));
  EXPECT_EQ(out.Outputs.at("python_directory"), "py");
  // The key is present with an empty value, since the selected python target has no features in
  // its lock file.
  EXPECT_EQ(out.Outputs.at("previous_gen_version"), "");
  ASSERT_TRUE(out.Result);
  EXPECT_FALSE(out.Result->GenInfo);
  // One comparison, for "py" alone.
  ASSERT_EQ(f.dirs.asked.size(), 1u);
}

TEST(CIRunCore, NoReportedChangeStopsBeforeComparing) {
  RunFixture f;
  // Marked dirty on purpose: had Run gone on to the comparison, GenInfo would be set and the check
  // below would fail.
  f.dirs.dirty["sdk"] = true;
  // A single report that does not require generation, with neither INPUT_FORCE nor a pull request,
  // meets every condition of the early stop.
  Output out = f.Go([] {
    (void)versioning::AddVersionReport(versioning::VersionReport{
        .Key = "typescript", .BumpType = "minor", .MustGenerate = false, .PRReport = "## typescript: bump"});
  });
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_TRUE(f.dirs.asked.empty());
  // This output is written only after the second pass, so its absence marks where Run stopped.
  EXPECT_FALSE(out.Outputs.contains("previous_gen_version"));
  ASSERT_TRUE(out.Result);
  EXPECT_FALSE(out.Result->GenInfo);
  // The report is still handed back, so the caller can see what was found.
  ASSERT_TRUE(out.Result->VersioningInfo.VersionReport);
  EXPECT_NE(f.stdoutText.find("No changes that imply the need for us to automatically regenerate the SDK.\n"
                              "  Use \"Force Generation\" if you want to force a new generation.\n"
                              "  Changes would include:\n-----\n## typescript: bump\n"),
            std::string::npos);
}

// The error comes from the bridge, so the outputs of the first pass and the results in the outcome
// must both survive, while the git comparison is never reached.
TEST(CIRunCore, AFailedRunKeepsItsResultsAndOutputs) {
  RunFixture f;
  Output out = f.Go({}, support::New("error running workflow: boom"));
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.Message(), "error running workflow: boom");
  ASSERT_TRUE(out.Result);
  EXPECT_EQ(out.Result->TestResults.size(), 1u);
  // Python has a URL even in a subdirectory, so the rule for empty URLs does not apply, and
  // without publishing settings the target is not published.
  EXPECT_EQ(out.Outputs.at("publish_python"), "false");
  EXPECT_TRUE(f.dirs.asked.empty());
}

TEST(CIRunCore, AnUnreadableTargetConfigurationEndsTheRun) {
  RunFixture f;
  // The unclosed bracket makes the YAML invalid, so loading this target fails in the first pass.
  Spit(f.dir.path / "py" / ".vantorel" / "gen.yaml", "configVersion: [unclosed\n");
  Output out = f.Go();
  EXPECT_TRUE(out.Err);
  EXPECT_FALSE(out.Result);
  // A count of zero proves that the failure ended the run before the workflow was started.
  EXPECT_EQ(f.bridgeCalls, 0);
}

}  // namespace
}  // namespace cli::ci::run
