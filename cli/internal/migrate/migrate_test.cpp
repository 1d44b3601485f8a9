/*
 * Runs the migration on a temporary project directory, answers its name questions with scripted
 * keystrokes, and checks the files and log output it leaves. The fixture creates the directory,
 * points a logger at a string and has helpers to put and get files. FailingFS stands between the
 * migration and the real file system and makes one chosen target fail until its flag is cleared.
 * The cases go from parsing the language list through both workflow modes to refused inputs and
 * repeated runs.
 */
#include "cli/internal/migrate/migrate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/log/log.h"
#include "config/workflow/load.h"
#include "support/testing/testdata.h"

namespace {

namespace migrate = cli::migrate;
namespace charm = cli::charm;
namespace wf = config::workflow;
namespace stdfs = std::filesystem;

std::string Fixture(const std::string& name) {
  std::ifstream in(support::testing::SourcePath("cli/internal/migrate/testdata/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The operating system's file system, except that writes of one file fail (once or always).
class FailingFS : public support::fs::FS {
 public:
  explicit FailingFS(std::string failing) : failing_(std::move(failing)) {}
  bool fail = true;
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view p) override { return os().Open(p); }
  support::Error WriteFile(std::string_view p, std::string_view d, std::uint32_t m) override { return os().WriteFile(p, d, m); }
  // With "workflow.yaml" as the failing name the staged file still gets written, since its path
  // ends in ".migrating"; that case fails in Rename.
  support::Error WriteFileAtomic(std::string_view p, std::string_view d, std::uint32_t m) override {
    if (fail && p.ends_with(failing_)) return support::New("disk full");
    return os().WriteFileAtomic(p, d, m);
  }
  support::Result<support::fs::FileInfo> Stat(std::string_view p) override { return os().Stat(p); }
  support::Result<support::fs::FileInfo> Lstat(std::string_view p) override { return os().Lstat(p); }
  support::Result<std::vector<support::fs::FileInfo>> ReadDir(std::string_view p) override { return os().ReadDir(p); }
  support::Error Mkdir(std::string_view p, std::uint32_t m) override { return os().Mkdir(p, m); }
  support::Error Remove(std::string_view p) override { return os().Remove(p); }
  support::Error RemoveAll(std::string_view p) override { return os().RemoveAll(p); }
  // Tests the destination, because the migration's last step renames onto workflow.yaml after the
  // GitHub files are replaced.
  support::Error Rename(std::string_view a, std::string_view b) override {
    if (fail && b.ends_with(failing_)) return support::New("disk full");
    return os().Rename(a, b);
  }
  support::Error Symlink(std::string_view t, std::string_view l) override { return os().Symlink(t, l); }
  support::Result<std::string> Readlink(std::string_view p) override { return os().Readlink(p); }
  std::string TempDir() override { return os().TempDir(); }

 private:
  static support::fs::FS& os() { return support::fs::OS(); }
  std::string failing_;
};

class Migrate : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/migrate-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    stdfs::create_directories(dir_ + "/.github/workflows");
    // The writer appends to `out_`, where the tests look for the messages the migration logs.
    ctx_ = cli::log::WithLogger({}, cli::log::New().WithWriter([this](std::string_view s) { out_ += s; }));
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // migration reads it.
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/.github/workflows/" + name) << text; }
  // A missing file reads as empty text, so a check that expects some text in it fails.
  std::string Get(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_, out_;
  support::Context ctx_;
};

TEST(ParseLanguages, Table) {
  auto two = migrate::parseLanguages("- typescript\n- python: ./python-sdk\n");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->size(), 2u);
  EXPECT_FALSE((*two)["typescript"].has_value());
  EXPECT_EQ((*two)["python"], "./python-sdk");
  // "python:./python-sdk" has a colon but no ": ", so it splits into one part instead of two, and
  // the error is returned at that item.
  auto bad = migrate::parseLanguages("- python:./python-sdk\n- go: a: b\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("incorrectly formatted language")) << bad.error().Message();
  EXPECT_TRUE(migrate::parseLanguages("typescript").error().Message().starts_with("could not find match. Regex: "));
  EXPECT_EQ((*migrate::parseLanguages("- go: a\n- go: b\n"))["go"], "b");
}

TEST_F(Migrate, PullRequestModeProject) {
  // Carries neither recognition text, so the scan has to pass over it.
  Put("a_other.yaml", "name: unrelated\n");
  Put("sdk_generation.yaml", Fixture("generation_pr.yaml"));
  Put("sdk_publish.yaml", Fixture("publishing.yaml"));
  charm::ScriptedForms forms;
  // Languages come in name order: go, java, python, typescript; a repeated name is refused.
  forms.Then({"type:go-sdk", "enter"}).Then({"type:go-sdk", "enter", "ctrl+u", "type:java-sdk", "enter"})
      .Then({"type:py", "enter"}).Then({"type:ts", "enter"});
  // An Error is true when it holds a failure, so this asserts success.
  ASSERT_FALSE(migrate::Migrate(ctx_, dir_));
  // Runs()[1] is the second question, the one for java, where the repeated name was typed first.
  EXPECT_TRUE(std::any_of(forms.Runs()[1].Views.begin(), forms.Runs()[1].Views.end(), [](const std::string& v) {
    return v.find("target name must be unique within this workflow") != std::string::npos;
  }));

  auto loaded = wf::Load(dir_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  const wf::Workflow& w = loaded->Workflow;
  EXPECT_FALSE(w.Validate({"go", "java", "python", "typescript"})) << w.Validate({"go", "java", "python", "typescript"}).Message();
  EXPECT_EQ(w.Version, "1.0.0");
  const wf::Source& s = w.Sources.at("my-source");
  ASSERT_EQ(s.Inputs.size(), 2u);
  EXPECT_EQ(s.Inputs[0].Location.str(), "https://example.com/a.yaml");
  EXPECT_EQ(s.Inputs[1].Location.str(), "./b.yaml");
  EXPECT_EQ(s.Inputs[0].Auth->Header, "x-api-key");
  EXPECT_EQ(s.Inputs[0].Auth->Secret, "$openapi_doc_auth_token");
  EXPECT_FALSE(s.Inputs[1].Auth.has_value());  // a local file gets no header
  EXPECT_EQ(w.Targets.at("py").Output, "./python-sdk");
  EXPECT_EQ(w.Targets.at("py").Publishing->PyPi->Token, "$PYPI_TOKEN");
  EXPECT_TRUE(w.Targets.at("java-sdk").Publishing->Java->UseSonatypeLegacy);
  // getPublishing has no branch for go, so its target gets no publishing whatever the inputs say.
  // typescript has a branch and gets publishing only when publish_typescript is true.
  EXPECT_FALSE(w.Targets.at("go-sdk").Publishing.has_value());
  EXPECT_FALSE(w.Targets.at("ts").Publishing.has_value());

  const std::string gen = Get(".github/workflows/sdk_generation.yaml");
  EXPECT_NE(gen.find("uses: vantorel-dev/sdk-generation-action/.github/workflows/workflow-executor.yaml@v15"), std::string::npos);
  EXPECT_NE(gen.find("            mode: pr\n"), std::string::npos) << gen;  // four spaces a level
  EXPECT_EQ(gen.find("force:"), gen.find("force:\n"));  // the empty force input was dropped
  EXPECT_NE(gen.find("vantorel_version: latest"), std::string::npos);
  EXPECT_EQ(gen.find("other:"), std::string::npos);
  const std::string pub = Get(".github/workflows/sdk_publish.yaml");
  // The quotes keep the version as text; a bare 8.0 is a number in YAML.
  EXPECT_NE(pub.find("dotnet_version: \"8.0\""), std::string::npos) << pub;
  EXPECT_EQ(pub.find("create_release"), std::string::npos);
  EXPECT_NE(pub.find("sdk-publish.yaml@v15"), std::string::npos);
  EXPECT_NE(out_.find("GitHub action (publish) written to - "), std::string::npos);
  EXPECT_NE(out_.find("Found the current generation workflow file: sdk_generation.yaml"), std::string::npos);

  // A second run stops before reading anything.
  EXPECT_EQ(migrate::Migrate(ctx_, dir_).Message(), "a workflow.yaml file already exists in the .vantorel directory. Aborting migration");
}

// Without a publishing file the run still succeeds and only logs its assumption. The single
// document comes from openapi_doc_location; it is remote, yet gets no Auth, because that is built
// only when the openapi_doc_auth_token secret is present.
TEST_F(Migrate, DirectModeOnlyGeneration) {
  Put("gen.yaml", Fixture("generation_direct.yaml"));
  charm::ScriptedForms forms;
  forms.Then({"type:go", "enter"});
  ASSERT_FALSE(migrate::Migrate(ctx_, dir_));
  EXPECT_NE(out_.find("Assuming generation workflow is in direct mode."), std::string::npos);
  EXPECT_EQ(out_.find("GitHub action (publish)"), std::string::npos);
  auto loaded = wf::Load(dir_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->Workflow.Sources.at("my-source").Inputs[0].Location.str(), "https://example.com/api.yaml");
  EXPECT_FALSE(loaded->Workflow.Sources.at("my-source").Inputs[0].Auth.has_value());
  EXPECT_NE(Get(".github/workflows/gen.yaml").find("mode: direct"), std::string::npos);
}

// The errors come from different depths. A wrong type for languages or publish_go stops in
// CheckInputTypes; "a: b" passes there as text and parses as YAML, but is a mapping and cannot be
// decoded into a list.
TEST_F(Migrate, WrongTypesStopBeforeWriting) {
  const std::string base = Fixture("generation_direct.yaml");
  struct Case {
    std::string from, to, want;
  } cases[] = {
      {"      languages: |\n        - go\n", "      languages: true\n", "the languages input must be text"},
      {"      mode: direct\n", "      mode: direct\n      publish_go: \"yes\"\n", "the publish_go input must be a boolean"},
      {"      openapi_doc_location: https://example.com/api.yaml\n", "      openapi_docs: \"a: b\"\n", "openapi_docs must be an array"},
      {"      openapi_doc_location: https://example.com/api.yaml\n", "      openapi_doc_location: [a]\n",
       "openapi_doc_location must be a string"},
      {"      languages: |\n        - go\n", "", "the legacy generation workflow has no languages input"},
  };
  for (const Case& c : cases) {
    std::string text = base;
    // If `from` is not in the fixture, find gives npos and replace throws, so an edited fixture
    // shows up as a failure instead of a case that changes nothing.
    text.replace(text.find(c.from), c.from.size(), c.to);
    Put("gen.yaml", text);
    charm::ScriptedForms forms;
    forms.Then({"type:go", "enter"});
    support::Error err = migrate::Migrate(ctx_, dir_);
    ASSERT_TRUE(err) << c.want;
    EXPECT_TRUE(err.Message().starts_with(c.want)) << err.Message();
    EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/workflow.yaml"));
    EXPECT_EQ(Get(".github/workflows/gen.yaml"), text);
  }
}

// Each round stops the first run at another write. When a GitHub file fails, the legacy generation
// file is still there and the second run starts over with all its questions. When the rename
// fails, both GitHub files are already replaced, so the second run finds the staged file and only
// renames it.
TEST_F(Migrate, AFailedWriteCanBeRunAgain) {
  for (const char* failing : {"sdk_publish.yaml", "sdk_generation.yaml", "workflow.yaml"}) {
    Put("sdk_generation.yaml", Fixture("generation_pr.yaml"));
    Put("sdk_publish.yaml", Fixture("publishing.yaml"));
    // The previous round ended with a workflow.yaml in place, which would stop this round's first
    // run at once.
    stdfs::remove_all(dir_ + "/.vantorel");
    FailingFS fs(failing);
    charm::ScriptedForms forms;
    // One answer each for go, java, python and typescript, twice over, because a run that starts
    // over asks again. After a failed rename the second four are not needed.
    for (int i = 0; i < 2; ++i) forms.Then({"type:g", "enter"}).Then({"type:j", "enter"}).Then({"type:p", "enter"}).Then({"type:t", "enter"});
    EXPECT_EQ(migrate::Migrate(ctx_, dir_, &fs).Message(), "disk full") << failing;
    EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/workflow.yaml"));
    fs.fail = false;
    EXPECT_FALSE(migrate::Migrate(ctx_, dir_, &fs)) << failing;  // the second run completes
    EXPECT_TRUE(stdfs::exists(dir_ + "/.vantorel/workflow.yaml"));
    EXPECT_NE(Get(".github/workflows/sdk_publish.yaml").find("sdk-publish.yaml@v15"), std::string::npos);
    EXPECT_NE(Get(".github/workflows/sdk_generation.yaml").find("workflow-executor.yaml@v15"), std::string::npos);
  }
}

}  // namespace
