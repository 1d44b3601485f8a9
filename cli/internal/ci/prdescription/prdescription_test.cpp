/*
 * Checks the titles, bodies and JSON form against exact expected strings, so any change of wording
 * or line breaks in the builders shows up here. Most tests start from a minimal input, then alter
 * the same object step by step, which makes the order of the statements matter. One test passes a
 * generated body to versionbumps to prove that the marker written by one side is understood by the
 * other.
 */
#include "cli/internal/ci/prdescription/prdescription.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/versionbumps/versionbumps.h"

namespace cli::ci::prdescription {
namespace {

// Fills only the fields the builders depend on. With the default empty PR text, a report
// influences the version and bump type but adds nothing to the body.
versioning::VersionReport Report(std::string key, std::string bump, std::string version, std::string pr = "") {
  versioning::VersionReport r;
  r.Key = std::move(key);
  r.BumpType = std::move(bump);
  r.NewVersion = std::move(version);
  r.PRReport = std::move(pr);
  return r;
}

// The workflow name is the one field set, so whatever else appears in a title or body comes from
// the test's own changes.
Input Base() {
  Input in;
  in.WorkflowName = "Generate";
  return in;
}

// Each push_back copies the input, so changing it afterwards for the next case leaves the earlier
// ones intact.
TEST(PRDescription, Titles) {
  struct Case {
    const char* name;
    Input in;
    std::string title;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", Base(), "chore: 🐝 Update SDK - Generate"});
  {
    Input in = Base();
    in.SpecifiedTarget = "typescript";
    cases.push_back({"target", in, "chore: 🐝 Update SDK - Generate TYPESCRIPT"});
    // The target is still "typescript"; only the workflow name changes, which shows that the
    // duplicate check ignores letter case.
    in.WorkflowName = "Generate TypeScript";
    cases.push_back({"target already named", in, "chore: 🐝 Update SDK - Generate TypeScript"});
  }
  {
    Input in = Base();
    in.SourceBranch = "refs/heads/feature/new_api";
    in.VersionReport = versioning::MergedVersionReport{{Report("a", "minor", "1.3.0")}};
    cases.push_back({"branch and version", in, "chore: 🐝 Update SDK - Generate [feature-new-api] 1.3.0"});
    // A report without a version must not break the agreement between the two 1.3.0 reports around
    // it.
    in.VersionReport->Reports.push_back(Report("b", "none", ""));
    in.VersionReport->Reports.push_back(Report("c", "minor", "1.3.0"));
    cases.push_back({"same versions", in, "chore: 🐝 Update SDK - Generate [feature-new-api] 1.3.0"});
    // 2.0.1 now conflicts with 1.3.0, so the title loses its version but keeps the branch.
    in.VersionReport->Reports.push_back(Report("d", "patch", "2.0.1"));
    cases.push_back({"different versions", in, "chore: 🐝 Update SDK - Generate [feature-new-api]"});
    in.VersionReport->Reports = {Report("b", "none", "")};
    cases.push_back({"no versions", in, "chore: 🐝 Update SDK - Generate [feature-new-api]"});
  }
  for (const char* branch : {"main", "MASTER"}) {
    Input in = Base();
    in.SourceBranch = branch;
    cases.push_back({branch, in, "chore: 🐝 Update SDK - Generate"});
  }
  {
    Input in = Base();
    in.SourceBranch = "refs/heads/other";
    // Both branches are set: the feature branch wins, and its slash and underscore survive because
    // it is not sanitized.
    in.FeatureBranch = "feat/x_y";
    cases.push_back({"feature branch verbatim", in, "chore: 🐝 Update SDK - Generate [feat/x_y]"});
  }
  {
    Input in = Base();
    in.DocsGeneration = true;
    // With both flags on, the docs title is expected; clearing the docs flag then uncovers the
    // specs title. The target "go" appears in neither.
    in.SourceGeneration = true;
    in.SpecifiedTarget = "go";
    cases.push_back({"docs", in, "chore: 🐝 Update SDK Docs - Generate"});
    in.DocsGeneration = false;
    cases.push_back({"specs", in, "chore: 🐝 Update Specs - Generate"});
  }
  for (const auto& c : cases) EXPECT_EQ(buildTitle(c.in), c.title) << c.name;
}

TEST(PRDescription, BranchNamesAndColours) {
  EXPECT_EQ(sanitizeBranchName("refs/heads/feature/new_api"), "feature-new-api");
  // The replacements give "-a-b--", and trimming leaves "a-b": inner dashes stay, outer ones go.
  EXPECT_EQ(sanitizeBranchName("/a b_/"), "a-b");
  EXPECT_EQ(sanitizeBranchName("---"), "");
  // Covers a sequence with two codes and one with none. The plain "[x]" and "m" stay because no
  // escape character precedes them.
  EXPECT_EQ(stripANSICodes("\x1b[1;32mgreen\x1b[0m [x] m \x1b[m"), "green [x] m ");
}

TEST(PRDescription, AutomatedBodies) {
  // The general tip closes the alert for each automated bump type, so the expectations below share
  // it.
  const std::string tail =
      "\n> Vantorel supports manual control of SDK versioning through [multiple methods]"
      "(https://www.vantorel.dev/docs/sdks/manage/versioning#manual-version-bumps).\n";
  Input in = Base();
  in.VantorelVersion = "1.300.0";
  in.ActionRunURL = "https://github.com/acme/sdk/actions/runs/1";
  // Only the first report has a real bump; "none" and the empty type are ignored, so the common
  // type is minor. The colour codes in its text must be gone from the body.
  in.VersionReport = versioning::MergedVersionReport{
      {Report("go", "minor", "1.3.0", "## Go\n\x1b[32m+ added\x1b[0m"), Report("x", "none", ""), Report("y", "", "", "")}};
  EXPECT_EQ(buildBody(in),
            "# SDK update\n## Versioning\n\nVersion Bump Type: [minor] - 🤖 (automated)\n\n> [!TIP]"
            "\n> If updates to your OpenAPI document introduce breaking changes, be sure to update the `info.version` "
            "field to [trigger the correct version bump]"
            "(https://www.vantorel.dev/docs/sdks/manage/versioning#openapi-document-changes)." +
                tail + "## Go\n+ added\n" +
                "\nBased on [Vantorel CLI](https://github.com/vantorel/vantorel) 1.300.0\n"
                "\nLast updated by [Vantorel workflow](https://github.com/acme/sdk/actions/runs/1)\n");

  // Switches the same input to the prerelease tip. Clearing the version and the run address must
  // remove both footer lines.
  in.VersionReport->Reports[0].BumpType = "prerelease";
  in.VantorelVersion.clear();
  in.ActionRunURL.clear();
  EXPECT_EQ(buildBody(in),
            "# SDK update\n## Versioning\n\nVersion Bump Type: [prerelease] - 🤖 (automated)\n\n> [!TIP]"
            "\n> To exit [pre-release versioning](https://www.vantorel.dev/docs/sdks/manage/versioning"
            "#pre-release-version-bumps), set a new version or run `vantorel bump graduate`." +
                tail + "## Go\n+ added\n");

  // These types have no tip of their own, so the general one follows the alert header directly.
  for (const char* bump : {"major", "graduate"}) {
    in.VersionReport->Reports[0].BumpType = bump;
    EXPECT_EQ(buildBody(in), std::string("# SDK update\n## Versioning\n\nVersion Bump Type: [") + bump +
                                 "] - 🤖 (automated)\n\n> [!TIP]" + tail + "## Go\n+ added\n");
  }
}

TEST(PRDescription, BodiesWithoutVersioning) {
  Input in = Base();
  // Minor and patch disagree, so the versioning section disappears while both report texts remain,
  // in order.
  in.VersionReport = versioning::MergedVersionReport{{Report("ts", "minor", "1.1.0", "TS"), Report("py", "patch", "2.0.1", "PY")}};
  EXPECT_EQ(buildBody(in), "# SDK update\nTS\nPY\n");
  // A custom bump is unanimous here and still gets no versioning section.
  in.VersionReport = versioning::MergedVersionReport{{Report("ts", "custom", "1.1.0", "TS")}};
  EXPECT_EQ(buildBody(in), "# SDK update\nTS\n");

  // The version and run address are set on purpose: source generation must suppress both footers
  // and leave the bare sentence without a newline.
  in.SourceGeneration = true;
  in.VantorelVersion = "1.0.0";
  in.ActionRunURL = "https://x";
  in.VersionReport.reset();
  EXPECT_EQ(buildBody(in), "Update of compiled sources");
}

// Proves that the marker survives the trip from Generate to versionbumps, with the label and the
// manual flag varied one at a time.
TEST(PRDescription, ManualBodyAndMarkerRoundTrip) {
  Input in = Base();
  in.ManualBump = true;
  in.VersionReport = versioning::MergedVersionReport{{Report("go", "major", "2.0.0")}};
  auto out = Generate(in);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Body,
            "# SDK update\n## Versioning\n\n**Version Bump Type: [major] - 👤 (manual)**\n\nThis PR will stay on the "
            "current version until the major label is removed and/or modified.\n");

  github::PullRequest pr;
  pr.Body = out->Body;
  pr.Labels = {github::Label{.ID = 1, .Name = "major", .Description = std::nullopt, .Color = ""}};
  // The body says major was set manually and the label agrees, so the label counts as a requested
  // bump.
  EXPECT_EQ(versionbumps::GetLabelBasedVersionBump(&pr), "major");

  in.ManualBump = false;
  pr.Body = Generate(in)->Body;
  // The same major label next to an automated major marker gives "none": it only repeats what the
  // automation chose.
  EXPECT_EQ(versionbumps::GetLabelBasedVersionBump(&pr), "none");
  pr.Labels[0].Name = "minor";
  // The marker still says major, so a minor label differs from the automated choice and is
  // returned.
  EXPECT_EQ(versionbumps::GetLabelBasedVersionBump(&pr), "minor");
}

TEST(PRDescription, JSONForm) {
  Input in = Base();
  in.ManualBump = true;
  in.VersionReport = versioning::MergedVersionReport{{Report("go", "minor", "1.0.0", "R")}};
  nlohmann::json j = in;
  // Three keys for the three fields that were set; the empty strings and false flags are left out.
  EXPECT_EQ(j.size(), 3u) << j.dump();
  EXPECT_EQ(j["workflow_name"], "Generate");
  EXPECT_EQ(j["manual_bump"], true);
  EXPECT_EQ(j["version_report"]["Reports"][0]["bump_type"], "minor");
  Input back = j.get<Input>();
  // Comparing the bodies shows that the version report and the manual flag came back intact,
  // without needing equality on the input type.
  EXPECT_EQ(buildBody(back), buildBody(in));
  EXPECT_EQ(nlohmann::json(Input{}).dump(), "{}");

  auto parsed = nlohmann::json::parse(R"({"workflow_name":"W","source_branch":"dev","source_generation":true})").get<Input>();
  EXPECT_EQ(buildTitle(parsed), "chore: 🐝 Update Specs - W [dev]");
  nlohmann::json o = Output{};
  // Unlike the input, an output keeps its empty fields. The keys come out in alphabetical order,
  // as nlohmann's default object type sorts them.
  EXPECT_EQ(o.dump(), R"({"body":"","title":""})");
  // An array must be rejected and not read as an empty input.
  EXPECT_THROW((void)nlohmann::json::parse("[1]").get<Input>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace cli::ci::prdescription
