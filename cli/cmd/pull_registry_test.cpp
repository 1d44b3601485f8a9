// `vantorel pull` and `vantorel tag` through the executable against a real OCI registry (the
// harness of testdata/registry_harness.h): a bundle pushed by `vantorel run` is listed, its
// tags read from the registry, pulled into a folder by tag and by digest, chosen in the
// interactive browser on a terminal (tmux), and its revision tagged on the platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cmd/testdata/registry_harness.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "support/text/strings.h"

namespace pull_registry_test {

using cli::testing::registry::ReadFile;
using cli::testing::registry::RegistryHarness;
using ::testing::HasSubstr;
using ::testing::Not;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// The files below `dir`, relative, sorted.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(dir, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(stdfs::relative(it->path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class PullRegistry : public RegistryHarness {
 protected:
  void SetUp() override {
    RegistryHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    lock_ = PushA();
    ASSERT_EQ(lock_["sourceNamespace"], "pet-store");
    digest_ = lock_["sourceRevisionDigest"];
    ASSERT_EQ(digest_.rfind("sha256:", 0), 0u);
    // The platform's record of the workspace's targets names the namespace (twice: listed once).
    platform_.SetTargets({200, R"([
      {"id": "t1", "generate_target": "python", "source_namespace_name": "pet-store", "success": true,
       "last_event_created_at": "2024-05-02T08:30:00Z", "last_event_id": "e1", "last_event_interaction_type": "TARGET_GENERATE"},
      {"id": "t2", "generate_target": "go", "success": true,
       "last_event_created_at": "2024-05-02T08:30:00Z", "last_event_id": "e2", "last_event_interaction_type": "TARGET_GENERATE"},
      {"id": "t3", "generate_target": "typescript", "source_namespace_name": "pet-store", "success": true,
       "last_event_created_at": "2024-05-02T08:30:00Z", "last_event_id": "e3", "last_event_interaction_type": "TARGET_GENERATE"}
    ])"});
    ASSERT_FALSE(support::fs::OS().MkdirAll(dir_ + "/c"));
  }
  std::string C(const std::string& rel) const { return dir_ + "/c/" + rel; }
  // The pulled bundle: the documents as `run` bundled them.
  void ExpectBundle(const std::string& dir) {
    const std::vector<std::string> files = Files(dir);
    EXPECT_THAT(files, ::testing::Contains("openapi/bundle/openapi.yaml")) << ::testing::PrintToString(files);
    const std::string doc = ReadFile(dir + "/openapi/bundle/openapi.yaml");
    EXPECT_THAT(doc, HasSubstr("operationId: getPet"));
    EXPECT_THAT(doc, HasSubstr("version: 1.0.0"));
  }

  nlohmann::json lock_;
  std::string digest_;
};

TEST_F(PullRegistry, ListsSpecsAndTagsAndPullsByTagAndDigest) {
  auto specs = Cli("c", {"pull", "--list"});
  ASSERT_EQ(specs.ExitCode, 0) << specs.Stderr;
  EXPECT_EQ(specs.Stdout, "NAME\npet-store\n");
  auto specsJSON = Cli("c", {"pull", "--list", "--format", "json"});
  ASSERT_EQ(specsJSON.ExitCode, 0) << specsJSON.Stderr;
  EXPECT_EQ(specsJSON.Stdout, "[\n  {\n    \"name\": \"pet-store\"\n  }\n]\n");

  // The tags come from the registry itself, through the platform's registry route, in the
  // registry's order.
  auto listed = support::http::Client{}.Get(upstream_ + "/v2/acme/payments/pet-store/tags/list");
  ASSERT_TRUE(listed && listed->StatusCode == 200);
  const nlohmann::json registryTags = nlohmann::json::parse(listed->Body)["tags"];
  ASSERT_EQ(registryTags.size(), 2u) << registryTags;
  std::string table = "TAG\n";
  nlohmann::json objects = nlohmann::json::array();
  for (const auto& tag : registryTags) {
    table += tag.get<std::string>() + "\n";
    objects.push_back({{"tag", tag}});
  }
  EXPECT_THAT(table, HasSubstr("\nlatest\n"));
  EXPECT_THAT(table, HasSubstr("\n1.0.0\n"));
  auto tags = Cli("c", {"pull", "--spec", "pet-store", "--list-tags"});
  ASSERT_EQ(tags.ExitCode, 0) << tags.Stderr;
  EXPECT_EQ(tags.Stdout, table);
  auto tagsJSON = Cli("c", {"pull", "--spec", "pet-store", "--list-tags", "--format", "json"});
  ASSERT_EQ(tagsJSON.ExitCode, 0) << tagsJSON.Stderr;
  EXPECT_EQ(nlohmann::json::parse(tagsJSON.Stdout), objects);
  auto none = Cli("c", {"pull", "--spec", "no-such", "--list-tags"});
  EXPECT_EQ(none.ExitCode, 1) << none.Stdout;
  EXPECT_THAT(none.Stderr, HasSubstr("failed to list tags for repository localhost:35291/acme/payments/no-such"));

  // A spec alone pulls "latest" into the working directory.
  ASSERT_FALSE(support::fs::OS().MkdirAll(C("here")));
  auto here = Cli("c/here", {"pull", "--spec", "pet-store"});
  ASSERT_EQ(here.ExitCode, 0) << here.Stderr;
  EXPECT_THAT(here.Stderr, HasSubstr("Pulling from spec: pet-store\n"));
  EXPECT_THAT(here.Stderr, HasSubstr("Successfully pulled bundle to " + C("here") + "\n"));
  ExpectBundle(C("here"));

  for (const std::string& revision : {std::string("1.0.0"), digest_}) {
    SCOPED_TRACE(revision);
    const std::string out = C("by-" + revision.substr(0, 6));
    auto pulled = Cli("c", {"pull", "--spec", "pet-store", "--revision", revision, "--output-dir", out});
    ASSERT_EQ(pulled.ExitCode, 0) << pulled.Stderr;
    ExpectBundle(out);
    EXPECT_EQ(Files(out), Files(C("here")));
    EXPECT_EQ(ReadFile(out + "/openapi/bundle/openapi.yaml"), ReadFile(C("here/openapi/bundle/openapi.yaml")));
  }
  const std::size_t before = Files(C("")).size();
  auto missing = Cli("c", {"pull", "--spec", "pet-store", "--revision", "9.9.9", "--output-dir", C("missing")});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("Error loading OCI image by revision 9.9.9"));
  EXPECT_THAT(missing.Stderr, HasSubstr("failed to load bundle: "));
  EXPECT_FALSE(stdfs::exists(C("missing")));
  EXPECT_EQ(Files(C("")).size(), before);
}

// Tags go to the platform, which keeps them for the registry's revisions: promote tags the
// revision that the run recorded, apply the one named, by the digest the registry serves.
TEST_F(PullRegistry, TagPromoteAndApplyNameTheRegistrysRevision) {
  nlohmann::json manifest = Inspect("acme/payments/pet-store:latest");
  ASSERT_TRUE(manifest.is_object());
  auto promote = Cli("a", {"tag", "promote", "-s", "petStore", "-t", "prod", "-t", "stable"});
  ASSERT_EQ(promote.ExitCode, 0) << promote.Stderr;
  EXPECT_THAT(promote.Stderr, HasSubstr("Tags successfully added to petStore"));
  EXPECT_THAT(promote.Stderr, HasSubstr("/org/acme/payments/apis/pet-store/" + digest_));
  auto apply = Cli("a", {"tag", "apply", "-n", "pet-store", "-r", digest_.substr(7), "-t", "qa"});
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stderr;
  std::vector<nlohmann::json> tagged;
  for (const auto& r : platform_.Requests("/v1/artifacts/namespaces/pet-store/tags")) {
    tagged.push_back(nlohmann::json::parse(r.Body, nullptr, false));
  }
  ASSERT_EQ(tagged.size(), 2u);
  EXPECT_EQ(tagged[0], nlohmann::json({{"revision_digest", digest_}, {"tags", {"prod", "stable"}}}));
  EXPECT_EQ(tagged[1], nlohmann::json({{"revision_digest", digest_}, {"tags", {"qa"}}}));
  // The digest tagged is one the registry serves: pulling by it gives the bundle.
  auto pulled = Cli("c", {"pull", "--spec", "pet-store", "--revision", digest_, "--output-dir", C("tagged")});
  ASSERT_EQ(pulled.ExitCode, 0) << pulled.Stderr;
  ExpectBundle(C("tagged"));
}

// The browser on a terminal: the spec list, the tag list (filtered), the folder, Pull.
class PullBrowserOnATerminal : public PullRegistry {
 protected:
  void SetUp() override {
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    PullRegistry::SetUp();
  }
  std::vector<std::string> TermEnv() const {
    std::vector<std::string> env = Env();
    env.erase(std::remove(env.begin(), env.end(), std::string("NO_COLOR=1")), env.end());
    env.push_back("TERM=xterm-256color");
    env.push_back("NO_COLOR=");
    return env;
  }
  std::string PullCommand(const std::string& args = "") const {
    return "cd " + cli::testing::Quote(C("")) + " && " +
           cli::testing::Quote(cli::testing::registry::MainBinary().string()) + " pull" + args;
  }
};

TEST_F(PullBrowserOnATerminal, ChoosesSpecTagAndFolderThenPulls) {
  cli::testing::Tmux t(TermEnv());
  // Flags beside a missing --spec do not seed the browser.
  t.Start(PullCommand(" --output-dir ignored --revision 1.0.0"));
  t.Resize(200, 30);  // the whole folder path fits on the line
  ASSERT_TRUE(t.WaitForText("> 1. pet-store")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Select a spec"));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    return s.find("Select a revision") != std::string::npos && s.find(". latest") != std::string::npos &&
           s.find(". 1.0.0") != std::string::npos;
  })) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Selected spec:   pet-store"));
  // The entry under the cursor is coloured, the others are not.
  int entries = 0;
  for (const std::string& line : support::text::Split(t.Screen(true), "\n")) {
    if (line.find("> 1. ") != std::string::npos) {
      ++entries;
      EXPECT_THAT(line, HasSubstr("\x1b[38;")) << line;
    }
    if (line.find("2. ") != std::string::npos) {
      ++entries;
      EXPECT_THAT(line, Not(HasSubstr("\x1b[38;"))) << line;
    }
  }
  EXPECT_EQ(entries, 2);
  t.Type("/lat");
  ASSERT_TRUE(t.WaitForText("> 1. latest")) << t.Screen();
  EXPECT_THAT(t.Screen(), Not(HasSubstr("1.0.0")));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Output directory:   " + dir_ + "/c")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Selected revision:   latest"));
  t.Keys({"C-u"});
  t.Type("chosen/specs");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Selected output directory:   chosen/specs")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Pull"));
  EXPECT_TRUE(Files(C("")).empty()) << "nothing is written before Pull";
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Successfully pulled bundle to chosen/specs"));
  ExpectBundle(C("chosen/specs"));
  EXPECT_FALSE(stdfs::exists(C("ignored")));
}

TEST_F(PullBrowserOnATerminal, EscAndCtrlCLeaveWithStatusZeroWritingNothing) {
  struct Case {
    const char* key;
    int step;  // how far the browser got before the key
  } cases[] = {{"Escape", 1}, {"C-c", 1}, {"Escape", 3}, {"C-c", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in step " + std::to_string(c.step));
    cli::testing::Tmux t(TermEnv());
    t.Start(PullCommand());
    ASSERT_TRUE(t.WaitForText("> 1. pet-store")) << t.Screen();
    if (c.step >= 3) {
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitForText(". latest")) << t.Screen();
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitForText("Output directory:")) << t.Screen();
    }
    if (c.step >= 4) {
      t.Keys({"Enter"});
      ASSERT_TRUE(t.WaitForText("Selected output directory:")) << t.Screen();
    }
    t.Keys({c.key});
    ASSERT_TRUE(t.WaitForText("[exit ")) << t.Screen();
    EXPECT_THAT(t.Screen(), HasSubstr("[exit 0]"));
    EXPECT_THAT(t.Screen(), Not(HasSubstr("Pulling from spec")));
    EXPECT_TRUE(Files(C("")).empty());
  }
}

}  // namespace pull_registry_test
