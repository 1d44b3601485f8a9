// `configure publishing` through the built executable; the trusted-publishing instructions.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cmd/configure_shared.h"
#include "cli/cmd/configure_test.h"
#include "cli/internal/prompts/actionlint_test.h"
#include "config/workflow/load.h"

namespace configure_publishing_test {
namespace {

namespace stdfs = std::filesystem;
namespace wf = ::config::workflow;
using configure_test::Project;

class ConfigurePublishingCommand : public Project {
 protected:
  // Takes paths relative to the project. An absent actionlint is reported on stderr and does not
  // fail the test.
  void Lint(const std::vector<std::string>& rel) {
    std::vector<std::string> files;
    for (const std::string& r : rel) files.push_back(project_ + "/" + r);
    bool skipped = false;
    EXPECT_EQ(prompts_test::Actionlint(files, &skipped), "");
    if (skipped) std::cerr << "actionlint is not installed: the workflow files were not linted\n";
  }
};

// Three ways to end early, each with its own outcome: nothing publishable is a success, while a
// missing generation file and a missing workflow are errors.
TEST_F(ConfigurePublishingCommand, NothingToPublishAndNoGenerationFile) {
  // Neither postman nor unity is among the publishable kinds, so no target is left to choose.
  const std::string unpublishable = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                                    "targets:\n  pm:\n    target: postman\n    source: api\n  u:\n    target: unity\n    source: api\n";
  Write(".vantorel/workflow.yaml", unpublishable);
  auto none = Run({"configure", "publishing"});
  ASSERT_EQ(none.ExitCode, 0) << none.Stderr;
  EXPECT_NE(none.Stderr.find("No existing SDK targets require package manager publishing configuration."), std::string::npos);
  // The early return comes before any write, so the file must match byte for byte.
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), unpublishable);
  EXPECT_FALSE(stdfs::exists(project_ + "/.github"));

  // TypeScript can be published, but `configure github` has not run here, so there is no
  // generation file to extend.
  const std::string ts = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                         "targets:\n  ts:\n    target: typescript\n    source: api\n";
  Write(".vantorel/workflow.yaml", ts);
  auto missing = Run({"configure", "publishing"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stderr.find("you cannot run configure publishing when a github workflow file " + project_ +
                                "/.github/workflows/sdk_generation.yaml does not exist, try vantorel configure github"),
            std::string::npos)
      << missing.Stderr;
  // The target was already given its token reference in memory when the error came. The file is
  // unchanged because saving comes after the GitHub files.
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), ts);

  // With the project emptied, even the workflow is missing, and the hint must name this command
  // and its -d flag.
  Reset();
  auto noWorkflow = Run({"configure", "publishing"});
  EXPECT_EQ(noWorkflow.ExitCode, 1);
  EXPECT_NE(noWorkflow.Stderr.find("run vantorel configure publishing -d /path/to/workflow"), std::string::npos);
}

// One npm target, no git remote: asked nothing, untagged access line, placeholders for the
// repository, the publishing workflow's file name as the trusted workflow.
TEST_F(ConfigurePublishingCommand, SingleNPMTargetWithoutRemote) {
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                                   "targets:\n  ts:\n    target: typescript\n    source: api\n    output: ts\n");
  // Lies below `output: ts`, where the package name is looked up. The scope in "@acme/pets" must
  // reach the printed addresses unchanged.
  Write("ts/.vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Pet\ntypescript:\n  version: 0.0.1\n  packageName: \"@acme/pets\"\n");
  ASSERT_EQ(Run({"configure", "github"}).ExitCode, 0);
  auto out = Run({"configure", "publishing"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto loaded = wf::Load(project_);
  ASSERT_TRUE(loaded.has_value());
  // The workflow keeps a reference, not a value. The same name in capitals, NPM_TOKEN, is what the
  // generation file reads and what the user is told to create.
  EXPECT_EQ(loaded->Workflow.Targets.at("ts").Publishing->NPM->Token, "$npm_token");
  ASSERT_TRUE(stdfs::exists(project_ + "/.github/workflows/sdk_publish.yaml")) << out.Stderr;
  Lint({".github/workflows/sdk_generation.yaml", ".github/workflows/sdk_publish.yaml"});
  EXPECT_NE(Read(".github/workflows/sdk_generation.yaml").find("${{ secrets.NPM_TOKEN }}"), std::string::npos);

  const std::string& e = out.Stderr;
  // Covers the file list, the secrets, and the npm steps in their singular form. With no remote
  // the links become page names, and owner and repository stay placeholders.
  for (const std::string& want : std::vector<std::string>{
           "• GitHub action (generate) written to:", "\t- " + project_ + "/.github/workflows/sdk_generation.yaml",
           "• GitHub action (publish) written to:", "\t- " + project_ + "/.github/workflows/sdk_publish.yaml",
           std::string("On GitHub navigate to Settings > Secrets & Variables > Actions and set up the following repository secrets:"),
           std::string("Provide a secret with name NPM_TOKEN"), std::string("Provide a secret with name VANTOREL_API_KEY"),
           std::string("Push your repository to GitHub and navigate to Actions > Generate to kick off your first publish!"),
           std::string("Access your newly published package's settings at https://www.npmjs.com/package/@acme/pets/access"),
           std::string("Organization or user: <user>"), std::string("Repository: <repository>"),
           std::string("Workflow filename: sdk_publish.yaml"), std::string("Environment name: <Leave Blank>"),
           std::string("Navigate to Actions > Generate to regenerate and publish a new version of the @acme/pets package."),
           std::string("https://www.npmjs.com/package/@acme/pets#provenance")}) {
    EXPECT_NE(e.find(want), std::string::npos) << want << "\n---\n" << e;
  }
  EXPECT_EQ(e.find("GITHUB_ACCESS_TOKEN"), std::string::npos);
  // npm and PyPI records are kept apart, so a project without a Python target must not mention
  // PyPI at all.
  EXPECT_EQ(e.find("PyPI"), std::string::npos);
}

// Several targets with a GitHub remote: tagged lines per target, plural lines per action page,
// PyPI trusted publishing without a token; a Python target without the switch gets a token
// reference and no PyPI lines. No secret value is ever printed: only names.
TEST_F(ConfigurePublishingCommand, SeveralTargetsWithARemote) {
  // Two npm targets, one PyPI target and one that cannot be published, so singular and plural
  // texts occur in the same run.
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                                   "targets:\n  ts1:\n    target: typescript\n    source: api\n    output: ts1\n"
                                   "  ts2:\n    target: typescript\n    source: api\n    output: ts2\n"
                                   "  py:\n    target: python\n    source: api\n    output: py\n"
                                   "  pm:\n    target: postman\n    source: api\n");
  // Only the Python target gets a config. The TypeScript targets have none, which is why their
  // address is expected to contain "<packageName>".
  Write("py/.vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Pet\npython:\n  version: 0.0.1\n  packageName: acme-pets\n");
  // The remote has to exist before the commands run, since the links and the owner and repository
  // are taken from it.
  InitGit("https://github.com/acme/sdk.git");
  ASSERT_EQ(Run({"configure", "github"}).ExitCode, 0);
  auto out = Run({"configure", "publishing", "--pypi-trusted-publishing"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto loaded = wf::Load(project_);
  ASSERT_TRUE(loaded.has_value());
  const auto& py = loaded->Workflow.Targets.at("py").Publishing->PyPi;
  ASSERT_TRUE(py.has_value());
  EXPECT_TRUE(py->UseTrustedPublishing.value_or(false));
  // Trusted publishing replaces the token, so no reference may be left in the workflow.
  EXPECT_EQ(py->Token, "");
  // The postman target is passed over and must not gain a publishing section.
  EXPECT_FALSE(loaded->Workflow.Targets.at("pm").Publishing.has_value());
  Lint({".github/workflows/sdk_generation_ts1.yaml", ".github/workflows/sdk_generation_py.yaml",
        ".github/workflows/sdk_publish_ts1.yaml", ".github/workflows/sdk_publish_py.yaml"});

  const std::string& e = out.Stderr;
  // Singular or plural is decided per registry, not per run. The two npm packages share one
  // actions page, so they get tagged access lines and the plural steps; the single PyPI package
  // gets the untagged, singular ones although three targets were configured.
  for (const std::string want : {
           "https://github.com/acme/sdk/settings/secrets/actions and set up the following repository secrets:",
           "[TYPESCRIPT] Access the 'ts1' package's settings at https://www.npmjs.com/package/<packageName>/access",
           "[TYPESCRIPT] Access the 'ts2' package's settings at ",
           "Organization or user: acme", "Repository: sdk", "Workflow filename: sdk_publish_ts2.yaml",
           "Navigate to https://github.com/acme/sdk/actions to regenerate and publish new versions of your packages.",
           "Your packages' latest versions should now be labelled with a green check mark and include a 'Provenance'.",
           "Configure trusted publishing for your PyPI package 'acme-pets':",
           "Navigate to https://pypi.org/manage/project/acme-pets/settings/publishing/", "Owner: acme",
           "Repository name: sdk", "Workflow name: sdk_publish_py.yaml",
           "Navigate to https://github.com/acme/sdk/actions to regenerate and publish a new version of the acme-pets package.",
           "Verify at https://pypi.org/project/acme-pets/#files"}) {
    EXPECT_NE(e.find(want), std::string::npos) << want << "\n---\n" << e;
  }
  // The secret list is built from the generation files, so this also shows that the Python file
  // asks for no PyPI token.
  EXPECT_EQ(e.find("PYPI_TOKEN"), std::string::npos) << e;
  EXPECT_EQ(e.find("GITHUB_ACCESS_TOKEN"), std::string::npos);

  // Without the switch, on a fresh project: a token reference, no PyPI lines.
  Reset();
  // No output directory and no gen.yaml this time: only the token matters, and the package name is
  // never printed.
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                                   "targets:\n  py:\n    target: python\n    source: api\n");
  // The reset removed the generation files too, so they have to be written again before publishing
  // can be added.
  ASSERT_EQ(Run({"configure", "github"}).ExitCode, 0);
  auto token = Run({"configure", "publishing"});
  ASSERT_EQ(token.ExitCode, 0) << token.Stderr;
  EXPECT_EQ(wf::Load(project_)->Workflow.Targets.at("py").Publishing->PyPi->Token, "$pypi_token");
  EXPECT_NE(token.Stderr.find("Provide a secret with name PYPI_TOKEN"), std::string::npos) << token.Stderr;
  // A Python target that uses a token makes no PyPI record, so the instruction function adds no
  // lines.
  EXPECT_EQ(token.Stderr.find("trusted publishing"), std::string::npos);
}

// Calls the npm function directly, because only the remote's form varies and no project is needed
// for that.
TEST(TrustedPublishing, RemotesThatAreNotARepositoryAddress) {
  // One trailing slash is accepted. A deeper path, another host and an empty remote each give both
  // placeholders, never half of a parsed address.
  struct Case {
    std::string remote, owner, repo;
  } cases[] = {
      {"https://github.com/acme/sdk", "acme", "sdk"},
      {"https://github.com/acme/sdk/", "acme", "sdk"},
      {"https://github.com/acme/sdk/tree", "<user>", "<repository>"},
      {"https://gitlab.com/acme/sdk", "<user>", "<repository>"},
      {"", "<user>", "<repository>"},
  };
  for (const Case& c : cases) {
    // Filled by hand with what the command would otherwise gather. The file name is the generation
    // workflow's, as for a target without a separate publishing file.
    cli::cmd::NPMTrustedPublishingConfig r;
    r.target.Target = "typescript";
    r.actionPath = "Actions > Generate";
    r.publishFileName = "sdk_generation.yaml";
    r.packageName = "pets";
    r.remoteURL = c.remote;
    auto lines = cli::cmd::getNPMTrustedPublishingInstructions({}, {{"ts", r}});
    // One npm record gives four lines: access, configuration, the actions page and the provenance
    // check. The size is asserted first because the lines are indexed afterwards.
    ASSERT_EQ(lines.size(), 4u) << c.remote;
    EXPECT_EQ(lines[0], "• Access your newly published package's settings at https://www.npmjs.com/package/pets/access");
    // The configuration is one string with line breaks inside, so it is compared whole, including
    // its tabs.
    EXPECT_EQ(lines[1], "\t◦ Add 'GitHub Actions' as a 'Trusted Publisher' with the following configuration:\n"
                        "\t\t- Organization or user: " + c.owner + "\n\t\t- Repository: " + c.repo +
                            "\n\t\t- Workflow filename: sdk_generation.yaml\n\t\t- Environment name: <Leave Blank>")
        << c.remote;
  }
  // No records means no lines, which lets the command append the PyPI steps without checking
  // first.
  EXPECT_TRUE(cli::cmd::getPyPITrustedPublishingInstructions({}, {}).empty());
}

}  // namespace
}  // namespace configure_publishing_test
