/*
 * Checks what RebuildTests does to a target folder, and two small helpers of the test runner. The
 * fixture writes a complete target folder into a fresh temporary directory before each test that
 * uses it. Such a test loads the configuration from there, passes it to RebuildTests and then
 * compares the files on disk as text. A test that rewrites a file first must load again, because a
 * configuration loaded earlier reflects the old content.
 */
#include "cli/internal/testcmd/testcmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/io.h"
#include "support/fs/fs.h"

namespace testcmd_test {

namespace stdfs = std::filesystem;
namespace testcmd = cli::testcmd;

std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kGenYaml = "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Pets\ntypescript:\n  version: 0.1.0\n";
// The ids under generatedTests are the same three as the workflows in kTests, so one call can be
// checked against both files.
constexpr const char* kLock =
    "lockVersion: 2.0.0\n"
    "id: 5c7e0d2a-0c8e-4c57-9f0f-1d2b3c4d5e6f\n"
    "management:\n"
    "  docChecksum: 0f1e2d\n"
    "  releaseVersion: 0.3.1\n"
    "generatedTests:\n"
    "  listPets: \"2025-01-02T03:04:05Z\"\n"
    "  createPet: \"2025-01-02T03:04:05Z\"\n"
    "  deletePet: \"2025-01-02T03:04:05Z\"\n";
// The YAML comment inside createPet is there to show that a workflow which stays keeps its text,
// comments included.
constexpr const char* kTests =
    "arazzo: 1.0.1\n"
    "info:\n"
    "  title: Test Suite\n"
    "  summary: Created from api.yaml\n"
    "  version: 0.0.1\n"
    "sourceDescriptions:\n"
    "  - name: api.yaml\n"
    "    url: https://example.com/api.yaml\n"
    "    type: openapi\n"
    "workflows:\n"
    "  - workflowId: listPets\n"
    "    steps:\n"
    "      - stepId: test\n"
    "        operationId: listPets\n"
    "  - workflowId: createPet\n"
    "    # kept by hand\n"
    "    steps:\n"
    "      - stepId: test\n"
    "        operationId: createPet\n"
    "  - workflowId: deletePet\n"
    "    steps:\n"
    "      - stepId: test\n"
    "        operationId: deletePet\n";

// A target folder with gen.yaml, gen.lock, tests.arazzo.yaml and a file that must stay alone.
class RebuildTests : public ::testing::Test {
 protected:
  // Each stream is a temporary that flushes and closes at the end of its statement, so the files
  // are complete before a test reads them.
  void SetUp() override {
    auto dir = support::fs::OS().MkdirTemp("", "rebuild-tests-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    stdfs::create_directories(dir_ / ".vantorel");
    std::ofstream(dir_ / ".vantorel/gen.yaml") << kGenYaml;
    std::ofstream(dir_ / ".vantorel/gen.lock") << kLock;
    std::ofstream(dir_ / ".vantorel/tests.arazzo.yaml") << kTests;
    std::ofstream(dir_ / "README.md") << "# Pets\n";
  }
  void TearDown() override { (void)support::fs::OS().RemoveAll(dir_.string()); }
  ::config::Config Load() {
    auto loaded = ::config::Load(dir_.string());
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value.
    EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
    return loaded ? *loaded : ::config::Config();
  }
  std::set<std::string> Files() {
    std::set<std::string> out;
    // Directories are listed as well as files, by path relative to the target folder, so a
    // leftover temporary file or folder would show up as an extra name.
    for (const auto& e : stdfs::recursive_directory_iterator(dir_)) out.insert(stdfs::relative(e.path(), dir_).string());
    return out;
  }
  stdfs::path dir_;
};

TEST_F(RebuildTests, NamedTestsLeaveTheLockAndTheTestsDocument) {
  const ::config::Config cfg = Load();
  const std::set<std::string> before = Files();
  // The list mixes padded names, an empty piece and an id found in neither file: spaces are
  // trimmed, and the other two cause no error.
  ASSERT_FALSE(testcmd::RebuildTests(support::Context(), "pets", " listPets , ,deletePet,unknown", cfg));
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Read(dir_ / ".vantorel/gen.yaml"), kGenYaml);
  EXPECT_EQ(Read(dir_ / "README.md"), "# Pets\n");
  const std::string lock = Read(dir_ / ".vantorel/gen.lock");
  EXPECT_EQ(lock.find("listPets"), std::string::npos) << lock;
  EXPECT_EQ(lock.find("deletePet"), std::string::npos) << lock;
  EXPECT_NE(lock.find("createPet"), std::string::npos) << lock;
  EXPECT_NE(lock.find("5c7e0d2a-0c8e-4c57-9f0f-1d2b3c4d5e6f"), std::string::npos) << lock;
  EXPECT_NE(lock.find("releaseVersion: 0.3.1"), std::string::npos) << lock;
  const std::string tests = Read(dir_ / ".vantorel/tests.arazzo.yaml");
  // Each id occurs twice in its workflow, as workflowId and as operationId, so finding none shows
  // that the whole block went and not just its first line.
  EXPECT_EQ(tests.find("listPets"), std::string::npos) << tests;
  EXPECT_EQ(tests.find("deletePet"), std::string::npos) << tests;
  EXPECT_NE(tests.find("  - workflowId: createPet\n    # kept by hand\n"), std::string::npos) << tests;
  EXPECT_NE(tests.find("summary: Created from api.yaml"), std::string::npos) << tests;
}

TEST_F(RebuildTests, EveryTestDropsTheMapAndTheTestsFile) {
  const ::config::Config cfg = Load();
  ASSERT_FALSE(testcmd::RebuildTests(support::Context(), "pets", "*", cfg));
  EXPECT_FALSE(stdfs::exists(dir_ / ".vantorel/tests.arazzo.yaml"));
  const std::string lock = Read(dir_ / ".vantorel/gen.lock");
  // The key itself has to go; an empty generatedTests map left behind would fail here.
  EXPECT_EQ(lock.find("generatedTests"), std::string::npos) << lock;
  EXPECT_NE(lock.find("releaseVersion: 0.3.1"), std::string::npos) << lock;
  EXPECT_EQ(Read(dir_ / ".vantorel/gen.yaml"), kGenYaml);

  // Without a tests file only the lock file changes, for "*" and for a list.
  std::ofstream(dir_ / ".vantorel/gen.lock") << kLock;
  // Loaded anew because the lock file was just restored, while cfg still comes from before the
  // first rebuild.
  ASSERT_FALSE(testcmd::RebuildTests(support::Context(), "pets", "createPet", Load()));
  EXPECT_FALSE(stdfs::exists(dir_ / ".vantorel/tests.arazzo.yaml"));
  EXPECT_EQ(Read(dir_ / ".vantorel/gen.lock").find("createPet"), std::string::npos);
}

TEST_F(RebuildTests, AnUnreadableTestsDocumentIsReportedAfterTheLockChanged) {
  // The bracket is never closed, so the document cannot be parsed as YAML.
  std::ofstream(dir_ / ".vantorel/tests.arazzo.yaml") << "workflows: [\n";
  support::Error err = testcmd::RebuildTests(support::Context(), "pets", "listPets", Load());
  ASSERT_TRUE(err);
  // Searching backwards from position 0 can match only at the start, so this pins the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(err.Message().rfind("failed to unmarshal tests.arazzo.yaml file for target pets: ", 0), 0u) << err.Message();
  // The lock file is saved before the tests document is parsed, so its change stays even though
  // the call fails, while the document keeps its bytes.
  EXPECT_EQ(Read(dir_ / ".vantorel/gen.lock").find("listPets"), std::string::npos);
  EXPECT_EQ(Read(dir_ / ".vantorel/tests.arazzo.yaml"), "workflows: [\n");
}

TEST(TestRunner, PullRequestAddressesAndOptions) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"https://api.github.com/repos/acme/sdk/pulls/42", "https://github.com/acme/sdk/pull/42"},
      {"https://github.com/acme/sdk/pull/42", "https://github.com/acme/sdk/pull/42"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(testcmd::reformatPullRequestURL(c.in), c.want) << c.in;

  auto plain = testcmd::NewRunner(support::Context());
  EXPECT_FALSE(plain->DisableMockserver());
  EXPECT_FALSE(plain->VerboseOutput());
  EXPECT_EQ(plain->WorkflowTarget(), "");
  // Options are applied in the order given, so the second target name replaces the first.
  auto set = testcmd::NewRunner(support::Context(), {testcmd::WithWorkflowTarget("a"), testcmd::WithDisableMockserver(),
                                                     testcmd::WithVerboseOutput(), testcmd::WithWorkflowTarget("b")});
  EXPECT_TRUE(set->DisableMockserver());
  EXPECT_TRUE(set->VerboseOutput());
  EXPECT_EQ(set->WorkflowTarget(), "b");
}

}  // namespace testcmd_test
