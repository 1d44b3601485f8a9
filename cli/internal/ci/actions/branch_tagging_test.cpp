/*
 * Checks target selection and tag names against a small in-memory workflow, without files or
 * environment. Project builds the workflow and At a release record holding just a path; the table
 * test runs collectBranchTagging over combinations of both.
 */
#include "cli/internal/ci/actions/branch_tagging.h"

#include <gtest/gtest.h>

namespace cli::ci::actions::branch_tagging_test {

namespace wf = ::config::workflow;

releases::LanguageReleaseInfo At(std::string path) {
  releases::LanguageReleaseInfo info;
  info.Path = std::move(path);
  return info;
}

// The three targets differ on purpose: "ts" has an output, a registry source and registry code
// samples; "py" has no output and a source without a registry; "go" has an output but no code
// samples.
wf::Workflow Project() {
  wf::Workflow w;
  w.Sources["petstore"].Registry = wf::SourceRegistry{};
  w.Sources["orders"];  // no registry
  auto& ts = w.Targets["ts"];
  ts.Target = "typescript";
  ts.Source = "petstore";
  ts.Output = "./sdk";
  ts.CodeSamples = wf::CodeSamples{};
  ts.CodeSamples->Registry = wf::SourceRegistry{};
  auto& py = w.Targets["py"];
  py.Target = "python";
  py.Source = "orders";
  auto& go = w.Targets["go"];
  go.Target = "go";
  go.Source = "petstore";
  go.Output = "clients/go";
  return w;
}

TEST(CIBranchTagging, ReleasedTargetsAreMatchedByTheirOutputDirectory) {
  using Langs = std::map<std::string, releases::LanguageReleaseInfo>;
  struct Case {
    std::string name;
    Langs languages;
    std::string target, workingDir;
    std::vector<std::string> sources, codeSamples;
  };
  // Two targets released from "petstore" give that source twice. An explicit "go" is selected even
  // though the release lists only typescript, at a path matching nothing.
  const std::vector<Case> cases = {
      {"typescript from sdk", {{"typescript", At("sdk")}}, "", "", {"petstore"}, {"ts"}},
      {"typescript from ./sdk", {{"typescript", At("./sdk")}}, "", "", {"petstore"}, {"ts"}},
      {"typescript elsewhere", {{"typescript", At("other")}}, "", "", {}, {}},
      {"under a working directory", {{"typescript", At("api/sdk")}}, "", "api", {"petstore"}, {"ts"}},
      {"python at the root, source without registry", {{"python", At(".")}}, "", "", {}, {}},
      {"go and typescript", {{"go", At("clients/go")}, {"typescript", At("sdk")}}, "", "",
       {"petstore", "petstore"}, {"ts"}},
      {"explicit target ignores paths", {{"typescript", At("nowhere")}}, "go", "", {"petstore"}, {}},
      {"explicit target unknown", {}, "java", "", {}, {}},
  };
  const wf::Workflow w = Project();
  for (const Case& c : cases) {
    auto got = collectBranchTagging(w, c.languages, c.target, c.workingDir);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->Sources, c.sources) << c.name;
    EXPECT_EQ(got->CodeSamples, c.codeSamples) << c.name;
  }
  // An absolute release path cannot be compared with a relative output, so the whole call fails
  // instead of skipping the target.
  EXPECT_FALSE(collectBranchTagging(w, {{"typescript", At("/abs/sdk")}}, "", ""));
}

TEST(CIBranchTagging, PublishedTargetsAddThePublishedTag) {
  wf::Workflow w = Project();
  wf::Publishing publish;
  publish.NPM = wf::NPM{};
  publish.NPM->Token = "$NPM_TOKEN";
  // Project returns a fresh workflow, so this publishing setup does not reach the other test.
  w.Targets["ts"].Publishing = publish;
  auto got = collectBranchTagging(w, {{"typescript", At("sdk")}}, "", "");
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->Published);
  // Both the slash and the underscore turn into dashes.
  EXPECT_EQ(branchTags("feature/my_branch", got->Published),
            (std::vector<std::string>{"feature-my-branch", "published"}));
  EXPECT_EQ(branchTags("main", false), std::vector<std::string>{"main"});
}

}  // namespace cli::ci::actions::branch_tagging_test
