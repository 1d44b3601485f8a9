/*
 * Tests how a generator decides on, places and renders the mock server that goes with a generated
 * SDK. The tests put their inputs below the fixture's output folder, make a generator and then
 * either do a whole run or call one step directly after Init. The decision test passes in a small
 * hand-made AST through reflection, while the run tests judge the files, lock file and log that a
 * run leaves behind. Settings in gen.yaml must be written before Init or Run, and runs within one
 * test share the folder, so a later run sees what the earlier ones left.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "generator/internal/env/env.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "support/reflect/reflect.h"
#include "support/testing/env.h"

namespace generator::generate {
namespace {

// The parts of an AST the mock-server decision reads.
struct MockTest {
  bool UsingMockServer = false;
};
struct MockTestGroup {
  std::vector<MockTest> Tests;
};
struct MockTests {
  std::vector<MockTestGroup> TestGroups;
};
// An unset Tests is an AST without a tests part, a case of its own next to tests that don't use
// the mock server.
struct MockAST {
  std::optional<MockTests> Tests;
};
// Tree hands the AST over as an AnyValue, so the decision reads it through these records; a
// renamed or added field needs its record changed too.
VANTOREL_RECORD(MockTest, "mocktest.Test", VANTOREL_FIELD(UsingMockServer, ""));
VANTOREL_RECORD(MockTestGroup, "mocktest.TestGroup", VANTOREL_FIELD(Tests, ""));
VANTOREL_RECORD(MockTests, "mocktest.Tests", VANTOREL_FIELD(TestGroups, ""));
VANTOREL_RECORD(MockAST, "mocktest.AST", VANTOREL_FIELD(Tests, ""));

using testutil::GenerateTest;
namespace fs = support::fs;

class MockServer_ : public GenerateTest {
 protected:
  // The lines must be indented below the generation key and end in a newline, because the toy
  // section is appended straight after them. An ASSERT in a helper leaves only the helper, so a
  // failed write marks the test as failed without stopping it.
  void WriteGenYaml(const std::string& generation) {
    // The file calls return an error that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                    "configVersion: 2.0.0\ngeneration:\n" + generation + "toy:\n  version: 0.0.1\n"));
  }
  // Creates the parent folders first, so tests can name nested paths freely. An existing file gets
  // the new text, which the rerun test uses for its hand edit.
  void Put(const std::string& rel, const std::string& text) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(out_ + "/" + rel)));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + rel, text));
  }
  static ASTPtr Tree(std::optional<bool> usingMockServer) {
    MockAST ast;
    // A test that doesn't use the mock server comes first, so a decision that looked at the first
    // test alone would fail: true gives {false, true}, false gives {false, false}.
    if (usingMockServer) ast.Tests = MockTests{.TestGroups = {{.Tests = {{false}, {*usingMockServer}}}}};
    auto tree = std::make_shared<AST>();
    tree->Model = support::reflect::AnyValue(std::move(ast));
    return tree;
  }
};

// The rows pin down what outranks what. The debug switch beats an enabled record, and a mockServer
// record beats the tests settings in both directions. Without a record, generated tests count only
// when one of them uses the mock server, and with tests off a group other than review turns it on.
TEST_F(MockServer_, TheDecisionFollowsTheSwitchFeaturesConfigurationTestsAndTestGroup) {
  struct Case {
    std::string name;
    std::string target;
    std::string generation;  // the `generation` lines of gen.yaml
    std::optional<bool> usingMockServer;
    std::string testGroup;
    bool debugSwitch;
    bool want;
  };
  const std::string testsOn = "  tests:\n    generateTests: true\n";
  const std::string testsOff = "  tests:\n    generateTests: false\n";
  const std::vector<Case> cases{
      {"disabled record wins over tests", "toy", "  mockServer:\n    disabled: true\n" + testsOn, true, "", false, false},
      {"enabled record without tests", "toy", "  mockServer:\n    disabled: false\n" + testsOff, std::nullopt, "", false,
       true},
      {"tests using the mock server", "toy", testsOn, true, "", false, true},
      {"tests not using it", "toy", testsOn, false, "", false, false},
      {"tests on but none in the AST", "toy", testsOn, std::nullopt, "", false, false},
      {"tests off, no group", "toy", testsOff, true, "", false, false},
      {"tests off, review group", "toy", testsOff, true, "review", false, false},
      {"tests off, another group", "toy", testsOff, std::nullopt, "smoke", false, true},
      {"target without the feature", "mockserver", "  mockServer:\n    disabled: false\n", true, "smoke", false, false},
      {"debug switch first", "toy", "  mockServer:\n    disabled: false\n", true, "smoke", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(out_ + "/.vantorel");
    // Written afresh after the folder is removed, so no settings or state of the row before can
    // leak into this one.
    WriteGenYaml(c.generation);
    // Declared before the generator so that it covers Make, Init and the decision. Rows without
    // the switch pass nullptr, not the text "false".
    support::testing::ScopedEnv sw(env::kDebugDisableMockServer, c.debugSwitch ? "true" : nullptr);
    auto g = Make();
    ASSERT_FALSE(g->Init(ctx_, c.target, out_));
    g->testGroup = c.testGroup;
    EXPECT_EQ(g->shouldGenerateMockServer(ctx_, Tree(c.usingMockServer)), c.want);
  }
}

// Three runs over one folder, whose order matters: the first renders, the second must leave a
// hand-edited file alone, and the third, forced, must overwrite it.
TEST_F(MockServer_, ARunRendersTheMockServerOnceAndCopiesTheTestFiles) {
  WriteGenYaml("  mockServer:\n    disabled: false\n");
  Put(".vantorel/testfiles/pets.json", "{\"pets\": []}");
  Put(".vantorel/testfiles/deep/stores.json", "{}");
  Put("outside.txt", "secret");
  // The link sits inside testfiles but its target doesn't; following it would copy the text of
  // outside.txt into the mock server's folder.
  ASSERT_EQ(::symlink((out_ + "/outside.txt").c_str(), (out_ + "/.vantorel/testfiles/link.json").c_str()), 0);
  // Has no counterpart in testfiles, which shows that copying adds to testdata and doesn't empty
  // it first.
  Put("test/mockserver/testdata/kept.json", "kept");

  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  auto steps = recorder_.StepIDs();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "genMockServer"), steps.end());
  EXPECT_EQ(g->mockServerSubDir, "test/mockserver");
  EXPECT_TRUE(g->mockServerRegenerated);
  // Position 0 means the file starts with the heading, so text in front of it fails the check too.
  EXPECT_EQ(Read("test/mockserver/server.md").find("# mock server of Toy API"), 0u) << Read("test/mockserver/server.md");
  EXPECT_EQ(Read("test/mockserver/testdata/pets.json"), "{\"pets\": []}");
  EXPECT_EQ(Read("test/mockserver/testdata/deep/stores.json"), "{}");
  EXPECT_EQ(Read("test/mockserver/testdata/kept.json"), "kept");
  EXPECT_FALSE(fs::OS().Lstat(out_ + "/test/mockserver/testdata/link.json")) << "links are not copied";
  EXPECT_NE(LogText().find("Skipping test file that is not a regular file"), std::string::npos) << LogText();
  // The mock server has a target of its own, which must not end up in gen.yaml; gen.lock is where
  // it and its files are recorded.
  std::string genYaml = Read(".vantorel/gen.yaml");
  EXPECT_EQ(genYaml.find("mockserver"), std::string::npos) << genYaml;
  std::string lock = Read(".vantorel/gen.lock");
  EXPECT_NE(lock.find("test/mockserver/server.md"), std::string::npos) << lock;
  EXPECT_NE(lock.find("mockserver:"), std::string::npos) << lock;

  // Same features, no forced generation: nothing is rendered, the files stay and stay tracked.
  Put("test/mockserver/server.md", "# hand edit\n");
  // A new generator object, so the reason to skip rendering has to come from the folder and not
  // from memory.
  auto again = Make();
  errs = Run(*again, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  EXPECT_FALSE(again->mockServerRegenerated);
  // The folder is reported even though this run rendered nothing.
  EXPECT_EQ(again->mockServerSubDir, "test/mockserver");
  EXPECT_EQ(Read("test/mockserver/server.md"), "# hand edit\n");
  EXPECT_EQ(Read(".vantorel/gen.yaml").find("mockserver"), std::string::npos);
  EXPECT_NE(Read(".vantorel/gen.lock").find("test/mockserver/server.md"), std::string::npos);

  // A forced generation always renders.
  auto forced = Make({WithForceGeneration()});
  errs = Run(*forced, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  EXPECT_TRUE(forced->mockServerRegenerated);
  EXPECT_EQ(Read("test/mockserver/server.md").find("# mock server of Toy API"), 0u);
}

// Testfiles is optional: its absence is no error and leaves no empty testdata folder behind.
TEST_F(MockServer_, NoTestFilesFolderIsNoTestData) {
  WriteGenYaml("  mockServer:\n    disabled: false\n");
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  EXPECT_TRUE(Exists("test/mockserver/server.md"));
  EXPECT_FALSE(Exists("test/mockserver/testdata"));
}

// Here the testfiles folder itself is the link. That fails the run, whereas a link inside the
// folder is skipped with a log line.
TEST_F(MockServer_, ATestFilesLinkIsRefused) {
  WriteGenYaml("  mockServer:\n    disabled: false\n");
  Put("elsewhere/secret.json", "{}");
  ASSERT_EQ(::symlink((out_ + "/elsewhere").c_str(), (out_ + "/.vantorel/testfiles").c_str()), 0);
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_FALSE(errs.empty());
  EXPECT_EQ(errs.front().Message(), "refusing to copy test files from a link: .vantorel/testfiles");
  EXPECT_FALSE(Exists("test/mockserver/testdata/secret.json"));
}

TEST_F(MockServer_, TheScriptsFolderMustBeARelativePathInsideTheOutputFolder) {
  struct Case {
    std::string answer;  // what the toy script answers
    std::string want;    // the folder, or the start of the error
    // Whether the error must be ErrUnsafeOutputPath; a missing or non-text answer is an error of
    // another kind.
    bool unsafe;
  };
  Put("planted/.keep", "");
  // Makes linked/mock a relative path without dot-dot that still leads out of the output folder,
  // so looking at the path's text alone can't catch it.
  ASSERT_EQ(::symlink("/tmp", (out_ + "/linked").c_str()), 0);
  const std::vector<Case> cases{
      {"", "test/mockserver", false},
      {"tests/./mock", "tests/mock", false},
      {"undefined", "missing mockserver directory for target: toy", false},
      {"number", "mockserver directory for target toy must be text, not ", false},
      {"../elsewhere", "mockserver directory for target toy: ", true},
      {"/etc/mock", "mockserver directory for target toy: ", true},
      {".", "mockserver directory for target toy: ", true},
      {"linked/mock", "mockserver directory for target toy: ", true},
  };
  // One generator serves all rows, so the script's answer must be taken anew on each call.
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    if (c.answer.empty()) {
      (void)fs::OS().Remove(out_ + "/mockserver-dir.txt");
    } else {
      Put("mockserver-dir.txt", c.answer + "\n");
    }
    auto dir = g->getMockServerDirectory(ctx_, "toy", "toy", "Alpha");
    if (!dir) {
      // A prefix match, since the rest of the message varies. A row that wrongly yields a folder
      // fails below, where the folder is compared with the error text.
      EXPECT_EQ(dir.error().Message().rfind(c.want, 0), 0u) << dir.error().Message();
      EXPECT_EQ(support::Is(dir.error(), filetracking::ErrUnsafeOutputPath), c.unsafe) << dir.error().Message();
      continue;
    }
    EXPECT_EQ(*dir, c.want);
  }
}

TEST_F(MockServer_, TheCloneSharesTheOutputAndTrackerButNotTheConfiguration) {
  WriteGenYaml("  tests:\n    generateTests: true\n");
  auto g = Make({WithForceGeneration()});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  auto clone = g->createMockServerGenerator(ctx_);
  ASSERT_TRUE(clone) << clone.error().Message();
  Generator& c = **clone;
  EXPECT_EQ(c.target.Target, "mockserver");
  EXPECT_EQ(c.outDir, g->outDir);
  EXPECT_EQ(c.lockFile, g->lockFile);
  EXPECT_EQ(c.GetSubsystem()->FileTracker, g->GetSubsystem()->FileTracker);
  // The clone needs its own configuration and register because it adds the mockserver language and
  // registers its own types, while the shared tracker keeps both outputs in one record.
  EXPECT_NE(c.GetSubsystem()->Config, g->GetSubsystem()->Config);
  EXPECT_NE(c.GetSubsystem()->Register, g->GetSubsystem()->Register);
  EXPECT_TRUE(c.forceGeneration);
  EXPECT_TRUE(c.GetSubsystem()->Config->Generation.Tests.GenerateTests);
  EXPECT_TRUE(c.GetSubsystem()->Config->Languages.contains("mockserver"));
  EXPECT_EQ(c.comments.Tags, std::vector<std::string>{"sdk"});
}

// Calls the clone directly instead of through a run, so its subfolder has to be set by hand.
TEST_F(MockServer_, FatalValidationErrorsAreAllReturned) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  auto clone = g->createMockServerGenerator(ctx_);
  ASSERT_TRUE(clone) << clone.error().Message();
  (*clone)->outSubDir = "test/mockserver";
  // The schema has several faults at once, among them a numeric title and a path without a leading
  // slash.
  document::DocumentInfo doc{.Doc = nullptr,
                             .Schema = "openapi: 3.1.0\ninfo:\n  title: 7\npaths:\n  nope: {}\n",
                             .SchemaPath = "openapi.yaml",
                             .IsRemote = false,
                             .Validator = nullptr};
  AnalyticsData analytics;
  auto [generated, errs] = (*clone)->generateMockServer(ctx_, doc, analytics);
  EXPECT_FALSE(generated);
  ASSERT_FALSE(errs.empty());
  for (const auto& e : errs) EXPECT_NE(support::As<errors::ValidationError>(e), nullptr) << e.Message();
  EXPECT_FALSE(Exists("test/mockserver/server.md"));
}

}  // namespace
}  // namespace generator::generate
