// `configure sources` through the built executable: from flags, its refusals, and what it
// keeps out of workflow.yaml.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cmd/configure_test.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "config/workflow/load.h"

namespace configure_sources_test {
namespace {

namespace fs = support::fs;
using configure_test::kPetDocument;
using ::testing::HasSubstr;
using ::testing::Not;

class ConfigureSources : public configure_test::Project {};

// The project holds no workflow at the start, so this covers the creation of the file, its version
// and the .gitignore beside it as well as the new source.
TEST_F(ConfigureSources, FromFlagsCreatesTheWorkflow) {
  Write("pet.yaml", kPetDocument);
  auto out = Run({"configure", "sources", "--location", "pet.yaml", "--source-name", "api"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Successfully configured source \"api\" with location \"pet.yaml\"\n"));
  // No output flag was given, so the optional detail line must be missing and not printed with an
  // empty value.
  EXPECT_THAT(out.Stderr, Not(HasSubstr("Output path")));
  auto loaded = ::config::workflow::Load(project_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Workflow.Version, "1.0.0");
  ASSERT_TRUE(loaded->Workflow.Sources.contains("api"));
  const auto& source = loaded->Workflow.Sources.at("api");
  ASSERT_EQ(source.Inputs.size(), 1u);
  EXPECT_EQ(source.Inputs[0].Location.str(), "pet.yaml");
  // Unset optionals are expected here, not empty values; the text check below confirms that no
  // authentication key reaches the file.
  EXPECT_FALSE(source.Inputs[0].Auth.has_value());
  EXPECT_FALSE(source.Output.has_value());
  EXPECT_THAT(Read(".vantorel/workflow.yaml"), Not(HasSubstr("authHeader")));
  EXPECT_TRUE(Exists(".vantorel/.gitignore"));
}

TEST_F(ConfigureSources, AuthHeaderAndOutputFromFlags) {
  // An existing workflow with empty maps takes the path that adds to a file, where the test above
  // creates one.
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources: {}\ntargets: {}\n");
  auto out = Run({"configure", "sources", "-l", "https://example.com/api.yaml", "-s", "remote", "--auth-header", "X-Api-Key",
                  "-o", "out.yaml"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  // The expected text includes the blank lines between the details, so a change in how lines are
  // ended fails here.
  EXPECT_THAT(out.Stderr, HasSubstr("Successfully configured source \"remote\" with location \"https://example.com/api.yaml\"\n\n"
                                    "  Output path: out.yaml\n\n"
                                    "  Auth header: X-Api-Key (value from $OPENAPI_DOC_AUTH_TOKEN)\n"));
  auto loaded = ::config::workflow::Load(project_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  const auto& source = loaded->Workflow.Sources.at("remote");
  ASSERT_EQ(source.Inputs.size(), 1u);
  ASSERT_TRUE(source.Inputs[0].Auth.has_value());
  EXPECT_EQ(source.Inputs[0].Auth->Header, "X-Api-Key");
  // The file holds the name of the variable with a dollar sign, not a token. The stored reference
  // is lower-case while the printed hint is upper-case.
  EXPECT_EQ(source.Inputs[0].Auth->Secret, "$openapi_doc_auth_token");
  EXPECT_EQ(source.Output.value_or(""), "out.yaml");
}

// Every refusal is one line naming what is wrong, exit 1, and no file written or changed;
// nothing is asked, also without the flags that ask for non-interactive mode.
TEST_F(ConfigureSources, RefusalsLeaveTheFilesAlone) {
  // The name with a space is valid content of an existing file, which lets one case hit the
  // duplicate check and another the check for spaces. The YAML comment would show whether the file
  // had been rewritten.
  const std::string existing = "workflowVersion: 1.0.0\n# kept as it is\nsources:\n  my api:\n    inputs:\n      - location: pet.yaml\n";
  struct Case {
    std::string name;
    std::string workflow;  // empty: no workflow file
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"only location", "", {"--non-interactive", "--location", "pet.yaml"},
       "non-interactive mode requires the following flags: --source-name"},
      {"neither", "", {"--non-interactive"}, "non-interactive mode requires the following flags: --location, --source-name"},
      {"no terminal", "", {"--new"}, "non-interactive mode requires the following flags: --location, --source-name"},
      {"duplicate before blank", existing, {"--location", "other.yaml", "--source-name", "my api"},
       "a source with the name \"my api\" already exists"},
      {"blank", existing, {"--location", "other.yaml", "--source-name", "new api"}, "source name must not contain spaces"},
      {"invalid yaml", "workflowVersion: 1.0.0\nsources: [unclosed\n", {"--location", "pet.yaml", "--source-name", "api"},
       "failed to unmarshal workflow.yaml"},
      {"wrong shape", "workflowVersion: 1.0.0\nsources: 5\n", {"--location", "pet.yaml", "--source-name", "api"},
       "failed to unmarshal workflow.yaml"},
  };
  // The cases share one project, so the directory is removed before each of them; otherwise the
  // workflow of one case would decide the outcome of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(project_ + "/.vantorel");
    if (!c.workflow.empty()) Write(".vantorel/workflow.yaml", c.workflow);
    ExpectRefused("sources", c.args, c.message);
    if (c.workflow.empty()) {
      EXPECT_FALSE(Exists(".vantorel")) << "nothing is created";
    } else {
      // The whole text is compared, so even a rewrite that kept the meaning but changed the layout
      // would fail. This also holds for the two files that cannot be parsed.
      EXPECT_EQ(Read(".vantorel/workflow.yaml"), c.workflow);
    }
  }
}

// workflow.local.yaml is laid over the shared file by the runner; configuring a source edits
// only the shared file and copies none of the local values into it.
TEST_F(ConfigureSources, LocalOverrideValuesStayLocal) {
  // The local file differs from this one in two ways: it gives `api` another location and adds
  // `scratch`. If the command saved the merged view, either difference would show up in the shared
  // file.
  const std::string shared = "workflowVersion: 1.0.0\n# the team's sources\nsources:\n  api:\n    inputs:\n      - location: pet.yaml\n"
                             "targets: {}\n";
  const std::string local = "sources:\n  api:\n    inputs:\n      - location: /home/me/private-pet.yaml\n"
                            "  scratch:\n    inputs:\n      - location: /tmp/scratch.yaml\n";
  Write(".vantorel/workflow.yaml", shared);
  Write(".vantorel/workflow.local.yaml", local);
  Write("pet.yaml", kPetDocument);
  Write("second.yaml", kPetDocument);
  Write("s.yaml", kPetDocument);
  auto out = Run({"configure", "sources", "--location", "second.yaml", "--source-name", "second"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string written = Read(".vantorel/workflow.yaml");
  // The comment and the original location of `api` must survive next to the new entry, which shows
  // that saving edits the file and does not replace it with local values.
  EXPECT_THAT(written, HasSubstr("# the team's sources"));
  EXPECT_THAT(written, HasSubstr("location: second.yaml"));
  EXPECT_THAT(written, HasSubstr("location: pet.yaml"));
  EXPECT_THAT(written, Not(HasSubstr("private-pet")));
  EXPECT_THAT(written, Not(HasSubstr("scratch")));
  EXPECT_EQ(Read(".vantorel/workflow.local.yaml"), local);

  // A name that only the local file uses is free in the shared file.
  auto scratch = Run({"configure", "sources", "--location", "s.yaml", "--source-name", "scratch"});
  EXPECT_EQ(scratch.ExitCode, 0) << scratch.Stderr;
  // The new `scratch` must carry the location from the flags, not the one the local file has under
  // the same name.
  EXPECT_THAT(Read(".vantorel/workflow.yaml"), Not(HasSubstr("/tmp/scratch.yaml")));
}

// On a terminal: the only choice in an empty project is "+ New Source", then the new-source
// questions, and the source is saved.
TEST_F(ConfigureSources, NewSourceOnATerminal) {
  // Without tmux there is no terminal to drive, so the test is skipped and does not fail.
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  Write("pet.yaml", kPetDocument);
  cli::testing::Tmux t(Env({"TERM=xterm-256color"}));
  t.Start("cd " + cli::testing::Quote(project_) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
          " configure sources");
  ASSERT_TRUE(t.WaitForText("What source would you like to configure?")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Let's configure a source for your workflow."));
  EXPECT_THAT(t.Screen(), HasSubstr("+ New Source"));
  // The project has no sources, so the entry for a new source is the one under the cursor and
  // Enter takes it.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("What is a good name for this source document?")) << t.Screen();
  t.Type("api");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("OpenAPI Document Location")) << t.Screen();
  t.Type("pet.yaml");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Would you like to add an overlay file to this source?")) << t.Screen();
  // Enter accepts the answer the question starts on, and the command then finishes without asking
  // for an overlay.
  t.Keys({"Enter"});
  // Waiting for the prefix alone ends the wait on any exit code, so a failed run shows up in the
  // check for zero below and not as a timeout.
  ASSERT_TRUE(t.WaitForText("[exit ")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, HasSubstr("[exit 0]"));
  EXPECT_THAT(screen, HasSubstr("Successfully Configured the Source api"));
  EXPECT_THAT(screen, HasSubstr("Execute vantorel run to regenerate your SDK!"));
  auto loaded = ::config::workflow::Load(project_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_TRUE(loaded->Workflow.Sources.contains("api")) << Read(".vantorel/workflow.yaml");
  EXPECT_EQ(loaded->Workflow.Sources.at("api").Inputs.at(0).Location.str(), "pet.yaml");
}

// Leaving the first question ends the command at once, with nothing written.
TEST_F(ConfigureSources, EscapeOnATerminalWritesNothing) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  cli::testing::Tmux t(Env({"TERM=xterm-256color"}));
  t.Start("cd " + cli::testing::Quote(project_) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
          " configure sources");
  ASSERT_TRUE(t.WaitForText("What source would you like to configure?")) << t.Screen();
  t.Keys({"Escape"});
  // Leaving by Escape counts as a normal end, hence exit code 0, and not even the settings
  // directory may exist afterwards.
  ASSERT_TRUE(t.WaitForText("[exit ")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("[exit 0]"));
  EXPECT_FALSE(Exists(".vantorel"));
}

}  // namespace
}  // namespace configure_sources_test
