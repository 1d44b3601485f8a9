/*
 * Runs the generator on a small document with three operations and checks what the standalone
 * paths render. Each run is set up through the generator's public members, then judged by the
 * files in the output folder, the returned errors and the kept snippets. The path tests compute
 * their expectations from the current directory, because usage folders are resolved against it and
 * not against the output folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generator/pkg/generate/generate_test_util.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;
namespace sfs = std::filesystem;

class Standalone_ : public GenerateTest {};

TEST_F(Standalone_, AStandaloneReadmeIsAllThatRenders) {
  auto g = Make();
  g->standaloneReadmeConfig = StandaloneReadmeConfig{.FileName = "README.md", .HeadersOnly = true};
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  // The comparison starts at the first "# ", so whatever the file has before its heading does not
  // matter.
  EXPECT_EQ(Read("README.md").substr(Read("README.md").find("# ")), "# Toy API\n");
  EXPECT_FALSE(Exists("src/index.md")) << "main.ts did not run";
  // No template may have been rendered by the engine either; the README is the whole output.
  EXPECT_EQ(engine_->renders.load(), 0);
  EXPECT_FALSE(g->GetRenderedUsageSnippets());
}

// Each case selects operations in another way and names the files expected under "usage". The last
// matches nothing and must fail without leaving a file.
TEST_F(Standalone_, StandaloneUsageSnippetsRenderTheChosenOperations) {
  struct Case {
    const char* name;
    UsageSnippetArgs args;
    std::vector<std::string> files;  // usage/<id>.md written
    const char* error;
  };
  const std::vector<Case> cases{
      {"by ID", {.Standalone = true, .OperationIDs = {"listPets"}}, {"listPets"}, nullptr},
      {"by namespace", {.Standalone = true, .Namespace = "pets"}, {"createPet", "listPets"}, nullptr},
      {"all", {.Standalone = true, .All = true}, {"createPet", "listPets", "listStores"}, nullptr},
      {"none matches", {.Standalone = true, .OperationIDs = {"nosuch"}}, {}, "no operations found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(out_);
    // The file calls return an error object, so ASSERT_FALSE means success. The folder is made
    // afresh so that files from the previous case cannot be counted.
    ASSERT_FALSE(fs::OS().MkdirAll(out_));
    auto g = Make();
    g->generateUsageSnippetArgs = c.args;
    Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
    if (c.error) {
      ASSERT_FALSE(errs.empty());
      EXPECT_NE(Messages(errs).find("failed to generate output"), std::string::npos) << Messages(errs);
      EXPECT_NE(Messages(errs).find(c.error), std::string::npos) << Messages(errs);
    } else {
      ASSERT_TRUE(errs.empty()) << Messages(errs);
    }
    std::vector<std::string> written;
    // A missing folder is no failure here: the list stays empty, which is what the failing case
    // expects.
    if (auto entries = fs::OS().ReadDir(out_ + "/usage")) {
      for (const auto& e : *entries)
        if (e.Name != "index.md") written.push_back(e.Name.substr(0, e.Name.size() - 3));
    }
    // Directory order is not fixed, so the names are sorted to match the alphabetical lists in the
    // cases.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.files);
    EXPECT_FALSE(Exists("src/index.md"));
  }
}

// The option adds the snippets to a normal run: the SDK is written as usual, while the snippets
// end up only in the generator.
TEST_F(Standalone_, ThePreRenderCollectsSnippetsWithoutWritingThem) {
  auto g = Make({WithRenderUsageSnippets()});
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  ASSERT_TRUE(g->GetRenderedUsageSnippets());
  // In the order written, nothing between them; the index lacks the marker and is left out.
  EXPECT_EQ(g->GetRenderedUsageSnippets()->RawOutput,
            "<!-- Usage snippet provided for listPets -->\nsdk.listPets()\n"
            "<!-- Usage snippet provided for createPet -->\nsdk.createPet()\n"
            "<!-- Usage snippet provided for listStores -->\nsdk.listStores()\n");
  EXPECT_FALSE(Exists("usage"));
  EXPECT_TRUE(Exists("src/index.md")) << "the SDK rendered first";
}

TEST_F(Standalone_, UsageDirectoriesAreRelativeBothWays) {
  const sfs::path cwd = sfs::current_path();
  struct Case {
    std::string outDir, dir, relOut, relSource;
  };
  // With "sdks/acme" two steps up reach the current directory, so the way to the usage folder
  // starts with "../../"; the usage folder is three deep and needs "../../../" back. The second
  // case ends in a slash and must not count as one level deeper. The third is absolute and one
  // level down, hence a single "..".
  const Case cases[] = {
      {"sdks/acme", "testprojects/go/acme", "../../testprojects/go/acme", "../../../sdks/acme"},
      {"sdks/acme/", "testusages/go/smoke", "../../testusages/go/smoke", "../../../sdks/acme"},
      {(cwd / "out").string(), "testprojects/toy/out", "../testprojects/toy/out", "../../../out"},
  };
  auto g = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outDir);
    g->outDir = c.outDir;
    auto dirs = g->getUsageDirs(c.dir);
    ASSERT_TRUE(dirs) << dirs.error().Message();
    EXPECT_EQ(dirs->AbsoluteOutputDir, (cwd / c.dir).lexically_normal().string());
    EXPECT_EQ(dirs->RelativeOutputDir, c.relOut);
    EXPECT_EQ(dirs->RelativeSourceDir, c.relSource);
  }
}

// Asks for a test project and a test group in the same run, so both folder pairs must appear in
// the globals.
TEST_F(Standalone_, TestProjectsAndTestUsagesGetTheirFolders) {
  auto g = Make();
  // Standalone is left at its default, which leads to the test project branch.
  g->generateUsageSnippetArgs = UsageSnippetArgs{.OperationIDs = {"listPets"}};
  g->testGroup = "smoke";
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  const sfs::path project = (sfs::current_path() / "testprojects/toy" / sfs::path(out_).filename()).lexically_normal();
  const sfs::path usage = (sfs::current_path() / "testusages/toy/smoke").lexically_normal();
  const sfs::path out = sfs::path(out_).lexically_normal();
  // The absolute folder is written back into the generator's own arguments, so it is read from
  // there and not from a local copy.
  EXPECT_EQ(g->generateUsageSnippetArgs->OutputDir, project.string());
  // Compares the whole JSON text, so an extra, missing or reordered key fails. Operations is 1
  // because one operation ID was asked for.
  EXPECT_EQ(Read("usage.json"),
            "{\"TestProject\":{\"OutputDir\":\"" + project.lexically_relative(out).string() + "\",\"SourceDir\":\"" +
                out.lexically_relative(project).string() + "\",\"Standalone\":false,\"Operations\":1},"
                "\"TestGroup\":\"smoke\",\"Usage\":{\"OutputDir\":\"" + usage.lexically_relative(out).string() +
                "\",\"SourceDir\":\"" + out.lexically_relative(usage).string() + "\",\"Standalone\":false}}\n");
  EXPECT_FALSE(g->GetRenderedUsageSnippets()) << "a usage request renders no snippets afterwards";
}

// Only the test group is set, so the error has to come from the check of that name. "a/b" would
// add a folder level, and ".." would remove one.
TEST_F(Standalone_, UsageFolderNamesMustBePlainNames) {
  for (const char* group : {"../up", "a/b", "..", "."}) {
    SCOPED_TRACE(group);
    auto g = Make();
    g->testGroup = group;
    Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
    ASSERT_FALSE(errs.empty());
    EXPECT_NE(Messages(errs).find("is not a plain name"), std::string::npos) << Messages(errs);
  }
}

}  // namespace
}  // namespace generator::generate
