/*
 * Drives the source stage with a fake platform and scripted key presses, then checks the workflow
 * it wrote and the questions it asked. The fixture's service lambdas read the fixture's fields
 * when they are called, so a test sets slugs, titles or recent generations before it runs the
 * stage. Scripted forms are answered in the order they were queued, and Runs() tells which ones
 * were shown. The stage runner, the sample document and the age wording are tested without the
 * fixture.
 */
#include "cli/internal/prompts/quickstart.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/prompts/target_config.h"
#include "cli/internal/prompts/targets.h"
#include "cli/internal/prompts/test_helpers_test.h"
#include "core/openapi/openapi.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;
namespace wf = config::workflow;

// Fake platform: no recent generations unless set, slugs as set, titles by location.
class QuickstartSourceStage : public prompts_test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The lambdas capture this, so the previous services are kept and must be put back before the
    // fixture is destroyed.
    old_ = prompts::SetSourceStageServices({
        .RecentGenerations = [this](const support::Context&) -> support::Result<std::vector<cli::remote::RecentGeneration>> {
          // An empty list is turned into an error, so tests that leave recent_ alone also cover a
          // failed lookup, which the stage must survive.
          if (recent_.empty()) return std::unexpected(support::New("no events found for workspace dev"));
          return recent_;
        },
        .GetTemplate = [this](const support::Context&, const std::string& id) -> support::Result<prompts::SchemaStoreItem> {
          // Only "tpl" exists; any other id takes the path of a template that cannot be found.
          if (id != "tpl") return std::unexpected(prompts::ErrFetchTemplate);
          return prompts::SchemaStoreItem{.ID = "tpl", .Format = "yaml", .PackageName = "acme-pkg", .SDKClassname = "AcmeSDK",
                                          .Spec = "openapi: 3.1.0\n"};
          (void)this;
        },
        .OrgSlug = [this](const support::Context&) { return org_; },
        .WorkspaceSlug = [this](const support::Context&) { return ws_; },
        .DocumentTitle = [this](const support::Context&, const std::string& loc) -> std::optional<std::string> {
          auto it = titles_.find(loc);
          if (it == titles_.end()) return std::nullopt;
          return it->second;
        },
    });
    // Answers no for every location, so the outcome does not depend on a real remote.
    oldCheck_ = prompts::SetRemoteCheck([](const std::string&) { return false; });
    q_.WorkflowFile = &w_;
  }
  void TearDown() override {
    prompts::SetSourceStageServices(std::move(old_));
    prompts::SetRemoteCheck(std::move(oldCheck_));
    InTempDir::TearDown();
  }
  prompts::SourceStageServices old_;
  prompts::RemoteCheck oldCheck_;
  std::vector<cli::remote::RecentGeneration> recent_;
  std::string org_ = "acme", ws_ = "dev";
  std::map<std::string, std::string> titles_;
  wf::Workflow w_;
  prompts::Quickstart q_;
};

TEST_F(QuickstartSourceStage, BlankLocationGivesTheSample) {
  charm::ScriptedForms forms;
  forms.Then({"enter"});  // blank location
  auto next = prompts::sourceBaseForm({}, q_);
  ASSERT_TRUE(next.has_value()) << next.error().Message();
  EXPECT_EQ(*next, 2);
  // One run means that the location was the only question: recent_ is empty, so no existing SDK
  // was offered either.
  EXPECT_EQ(forms.Runs().size(), 1u);  // no SDK-name question
  EXPECT_TRUE(q_.IsUsingSampleOpenAPISpec);
  EXPECT_EQ(q_.SDKName, "Petstore");
  ASSERT_TRUE(w_.Sources.contains("petstore-oas"));
  const wf::Source& s = w_.Sources["petstore-oas"];
  EXPECT_EQ(s.Output, ".vantorel/out.openapi.yaml");
  EXPECT_EQ(s.Inputs[0].Location.str(), prompts::kSamplePlaceholderURL);
  ASSERT_TRUE(s.Registry.has_value());
  // The fixture sets both slugs by default, which is why even the sample gets a registry.
  EXPECT_EQ(s.Registry->Location.str(), std::string(wf::kRegistryHost) + "/acme/dev/petstore-oas");
}

TEST_F(QuickstartSourceStage, TitleOrSDKNameNamesTheSource) {
  Write("api.yaml", "openapi: 3.1.0\n");
  // Keyed by the location exactly as the stage passes it on, so the title is found only if
  // "api.yaml" comes through the shorthand expansion unchanged.
  titles_["api.yaml"] = "Pets/Store API";
  q_.Defaults.SchemaPath = "api.yaml";
  charm::ScriptedForms forms;
  // The path is given, so the single form is the one for the SDK name.
  forms.Then({"type:Acme", "enter"});
  ASSERT_TRUE(prompts::sourceBaseForm({}, q_).has_value());
  ASSERT_TRUE(w_.Sources.contains("Pets-Store API"));
  // The slash is replaced in the source name first, and kebab case then lowers that name for the
  // registry path.
  EXPECT_EQ(w_.Sources["Pets-Store API"].Registry->Location.str(), std::string(wf::kRegistryHost) + "/acme/dev/pets-store-api");
  EXPECT_EQ(q_.SDKName, "Acme");
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[0], "Acme.DoThing()"));

  wf::Workflow other;
  prompts::Quickstart q2;
  q2.WorkflowFile = &other;
  q2.Defaults.SchemaPath = "api2.yaml";
  // titles_ has no entry for "api2.yaml", so the source name falls back to this preset, with its
  // slash replaced and "-OAS" added.
  q2.Defaults.SDKName = "Acme/Pets";
  org_.clear();  // no registry without both slugs
  Write("api2.yaml");
  ASSERT_TRUE(prompts::sourceBaseForm({}, q2).has_value());
  ASSERT_TRUE(other.Sources.contains("Acme-Pets-OAS"));
  EXPECT_FALSE(other.Sources["Acme-Pets-OAS"].Registry.has_value());
}

TEST_F(QuickstartSourceStage, ShorthandNeverOffersRecentSDKs) {
  // A generation must be available here; with an empty list the offer would be missing for a
  // different reason and the test would prove nothing.
  recent_.push_back({.ID = "g1", .TargetName = "ts", .Target = "typescript", .RegistryUri = "registry.vantorel.dev/acme/dev/x@latest"});
  q_.Defaults.SchemaPath = "petstore";
  q_.Defaults.SDKName = "Pets";
  charm::ScriptedForms forms;
  auto next = prompts::sourceBaseForm({}, q_);
  ASSERT_TRUE(next.has_value()) << next.error().Message();
  // The path answers the location question and the preset answers the name question, so no form is
  // left to show.
  EXPECT_TRUE(forms.Runs().empty());
  // The bare word "petstore" is expanded with the fixture's slugs and the "latest" tag.
  EXPECT_EQ(w_.Sources["Pets-OAS"].Inputs[0].Location.str(), std::string(wf::kRegistryHost) + "/acme/dev/petstore@latest");
}

TEST_F(QuickstartSourceStage, RecentSDKAndTemplates) {
  recent_.push_back({.ID = "g1", .TargetName = "ts", .Target = "typescript", .RegistryUri = "registry.vantorel.dev/acme/dev/x@latest"});
  recent_.push_back({.ID = "g2", .TargetName = "py", .Target = "python", .RegistryUri = "registry.vantorel.dev/acme/dev/y@latest",
                     .GitRepoOrg = "acme", .GitRepo = "py-sdk"});
  q_.Defaults.SDKName = "Pets";
  charm::ScriptedForms forms;
  // The first form moves to Yes, and the second moves down from g1 to g2, whose registry address
  // is expected below.
  forms.Then({"left", "enter"}).Then({"down", "enter"});
  ASSERT_TRUE(prompts::sourceBaseForm({}, q_).has_value());
  // The second run is the list of SDKs. Only g2 has both a repository and its organisation, so
  // only its row carries a link.
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[1], "https://github.com/acme/py-sdk"));
  EXPECT_EQ(w_.Sources["Pets-OAS"].Inputs[0].Location.str(), "registry.vantorel.dev/acme/dev/y@latest");

  // A template names the SDK unless the run asks nothing: then the organisation does.
  wf::Workflow other;
  prompts::Quickstart q2;
  q2.WorkflowFile = &other;
  q2.Defaults.Template = "tpl";
  q2.SkipInteractive = true;
  ASSERT_TRUE(prompts::sourceBaseForm({}, q2).has_value());
  // The template's class name "AcmeSDK" was set first, then replaced by the default made from the
  // slug "acme".
  EXPECT_EQ(q2.SDKName, "Acme");
  ASSERT_TRUE(q2.Defaults.TemplateData.has_value());
  // No title is registered for the saved file, so the source is named after the SDK: "Acme"
  // becomes "Acme-OAS".
  const std::string path = other.Sources["Acme-OAS"].Inputs[0].Location.str();
  EXPECT_TRUE(path.ends_with("sandbox-tpl.yaml")) << path;
  // The stage leaves the saved template on disk for later use, so the test has to delete it.
  std::remove(path.c_str());

  prompts::Quickstart q3;
  q3.WorkflowFile = &other;
  q3.Defaults.Template = "missing";
  // With questions off and no template found, the location stays empty, which is what selects the
  // sample.
  q3.SkipInteractive = true;
  ASSERT_TRUE(prompts::sourceBaseForm({}, q3).has_value());  // reported and skipped: the sample
  EXPECT_TRUE(q3.IsUsingSampleOpenAPISpec);
}

TEST(QuickstartStages, RunsInOrderAndStopsOnError) {
  std::vector<int> called;
  std::map<prompts::QuickstartState, prompts::formFunction> stages{
      {1, [&](const support::Context&, prompts::Quickstart&) -> support::Result<int> { called.push_back(1); return 2; }},
      {2, [&](const support::Context&, prompts::Quickstart&) -> support::Result<int> { called.push_back(2); return 3; }},
      {3, [&](const support::Context&, prompts::Quickstart&) -> support::Result<int> { called.push_back(3); return 0; }},
  };
  prompts::Quickstart q;
  // An error object without an error converts to false, so this expects success.
  EXPECT_FALSE(prompts::RunQuickstartStages({}, q, stages));
  EXPECT_EQ(called, (std::vector<int>{1, 2, 3}));
  called.clear();
  // Replaces only the first stage; the others still record their calls, so the {1} expected below
  // shows that nothing ran after the failure.
  stages[1] = [&](const support::Context&, prompts::Quickstart&) -> support::Result<int> {
    called.push_back(1);
    return std::unexpected(support::New("source failed"));
  };
  EXPECT_EQ(prompts::RunQuickstartStages({}, q, stages).Message(), "source failed");
  EXPECT_EQ(called, (std::vector<int>{1}));
  EXPECT_EQ(prompts::QuickstartStages().size(), 3u);
}

TEST(SampleOpenAPISpec, ShapeOfThePetStore) {
  auto summary = core::openapi::GetOASSummary(prompts::SampleOpenAPISpec());
  ASSERT_TRUE(summary.has_value()) << summary.error().Message();
  EXPECT_EQ(summary->Operations.size(), 18u);
  // A set counts each path once: 18 operations on 13 paths means that some paths serve several
  // methods.
  std::set<std::string> paths;
  for (const auto& op : summary->Operations) paths.insert(op.Path);
  EXPECT_EQ(paths.size(), 13u);
  EXPECT_EQ(summary->Info.Version, "1.0.0");
  EXPECT_NE(prompts::SampleOpenAPISpec().find("openapi: 3.1.0\n"), std::string::npos);
}

TEST(RelativeAge, Words) {
  const auto now = std::chrono::system_clock::now();
  // 72 hours are 259200 seconds, which is below the week limit of 604800, and 259200 / 86400 is 3.
  EXPECT_EQ(prompts::RelativeAge(now - std::chrono::hours(72), now), "3 days ago");
  // Exactly 60 seconds is no longer below the limit for seconds, so it counts as one minute, and a
  // count of 1 takes no plural "s".
  EXPECT_EQ(prompts::RelativeAge(now - std::chrono::minutes(1), now), "1 minute ago");
}

}  // namespace
