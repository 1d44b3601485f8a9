/*
 * Tests the variable readers and text helpers, along with the log line prefixes and two naming
 * helpers from the utils package. Most cases fill a Vars map and pass its Lookup in place of the
 * process environment, so the machine's own variables do not affect those results. Payload cases
 * go through real temporary files, because ReadEventPayload takes a path. Printed output is
 * checked by capturing stdout around the calls.
 */
#include "cli/internal/ci/environment/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/utils/utils.h"

namespace cli::ci::environment {
namespace {

namespace fs = std::filesystem;

struct Vars {
  std::map<std::string, std::string> m;
  // The returned function holds a pointer to this object, so the Vars must outlive it. A missing
  // name gives an empty string, the same as a variable set to nothing.
  EnvLookup Lookup() const {
    return [this](const std::string& k) {
      auto it = m.find(k);
      return it == m.end() ? std::string() : it->second;
    };
  }
};

// Owns a file on disk for the length of a test. Do not copy it: the first copy destroyed would
// remove the file under the other.
struct TempEvent {
  fs::path path;
  explicit TempEvent(const std::string& text) {
    std::string tmpl = (fs::temp_directory_path() / "event-XXXXXX").string();
    // mkstemp creates the file and writes the chosen name back into tmpl, so the path can only be
    // taken afterwards.
    int fd = ::mkstemp(tmpl.data());
    ::close(fd);
    path = tmpl;
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // test reads it.
    std::ofstream(path) << text;
  }
  ~TempEvent() { fs::remove(path); }
};

TEST(CIEnvironment, ModeAndDebug) {
  Vars v;
  EXPECT_EQ(GetMode(v.Lookup()), "direct");
  v.m["INPUT_MODE"] = "Direct";
  EXPECT_EQ(GetMode(v.Lookup()), "Direct");
  struct {
    const char *debug, *runner;
    bool want;
  } cases[] = {{"true", "", true}, {"TRUE", "", false}, {"1", "", false}, {"", "1", true}, {"", "true", false}};
  for (const auto& c : cases) {
    Vars d;
    d.m = {{"INPUT_DEBUG", c.debug}, {"RUNNER_DEBUG", c.runner}};
    EXPECT_EQ(IsDebugMode(d.Lookup()), c.want) << c.debug << "/" << c.runner;
  }
  Vars pr;
  // Outside direct mode the skip input is ignored; emptying the mode below falls back to direct,
  // and the same input then counts.
  pr.m = {{"INPUT_MODE", "pr"}, {"INPUT_SKIP_RELEASE", "true"}};
  EXPECT_FALSE(ShouldSkipReleasing(pr.Lookup()));
  pr.m["INPUT_MODE"] = "";
  EXPECT_TRUE(ShouldSkipReleasing(pr.Lookup()));
}

TEST(CIEnvironment, RefsAndBranches) {
  Vars v;
  v.m = {{"GITHUB_REF", "refs/heads/main"}};
  EXPECT_EQ(GetRef(v.Lookup()), "refs/heads/main");
  EXPECT_EQ(GetSourceBranch(v.Lookup()), "main");
  EXPECT_EQ(GetTargetBaseBranch(v.Lookup()), "refs/heads/main");
  v.m["GITHUB_REF"] = "refs/heads/dev";
  EXPECT_EQ(GetTargetBaseBranch(v.Lookup()), "refs/heads/dev");
  v.m["INPUT_GITHUB_REF"] = "refs/heads/other";
  EXPECT_EQ(GetSourceBranch(v.Lookup()), "other");

  // A label event separates the two answers: GetRef gives the base branch, GetSourceBranch still
  // the head.
  TempEvent labeled(R"({"action":"labeled","number":9})");
  Vars pr;
  pr.m = {{"GITHUB_REF", "refs/pull/42/merge"},
          {"GITHUB_HEAD_REF", "feature/x"},
          {"GITHUB_BASE_REF", "main"},
          {"GITHUB_EVENT_PATH", labeled.path.string()}};
  EXPECT_EQ(GetRef(pr.Lookup()), "main");
  EXPECT_EQ(GetSourceBranch(pr.Lookup()), "feature/x");
  EXPECT_EQ(GetTargetBaseBranch(pr.Lookup()), "refs/heads/feature/x");
  EXPECT_EQ(GetPRNumber(pr.Lookup()), 42);
  // "pulls" is not the component "pull", so the 42 is passed over and the payload's 9 is used.
  pr.m["GITHUB_REF"] = "refs/pulls/42";
  EXPECT_EQ(GetPRNumber(pr.Lookup()), 9);

  // Both readers survive malformed JSON: GetRef prints the parse error and uses the head branch,
  // GetPRNumber silently gives 0.
  TempEvent broken("{not json");
  pr.m["GITHUB_EVENT_PATH"] = broken.path.string();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetRef(pr.Lookup()), "feature/x");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("Error parsing event JSON: ")) << out;
  EXPECT_EQ(GetPRNumber(pr.Lookup()), 0);
  // A file that cannot be opened takes the same fallback.
  pr.m["GITHUB_EVENT_PATH"] = "/nonexistent/event.json";
  EXPECT_EQ(GetRef(pr.Lookup()), "feature/x");

  Vars f;
  f.m["INPUT_FEATURE_BRANCH"] = "  feat/a \n";
  EXPECT_EQ(GetFeatureBranch(f.Lookup()), "feat/a");
  f.m["INPUT_LANGUAGES"] = "go, mydocs";
  EXPECT_TRUE(IsDocsGeneration(f.Lookup()));
  f.m["GITHUB_SERVER_URL"] = "https://github.com";
  f.m["GITHUB_RUN_ID"] = "7";
  EXPECT_EQ(GetActionRunURL("a/b", f.Lookup()), "https://github.com/a/b/actions/runs/7");
  EXPECT_EQ(GetActionRunURL("", f.Lookup()), "");
}

TEST(CIEnvironment, EventPayloadIsReadWithABound) {
  // Ten bytes over the limit; blanks will do, since the size is checked before anything is parsed.
  std::string big(kMaxEventPayloadBytes + 10, ' ');
  TempEvent e(big);
  auto r = ReadEventPayload(e.path.string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("event payload larger than"), std::string::npos);
}

TEST(CIEnvironment, TextHelpers) {
  EXPECT_EQ(SanitizeBranchName("feature/my_branch name"), "feature-my-branch-name");
  EXPECT_EQ(SanitizeBranchName("/x/"), "x");
  EXPECT_EQ(SanitizeBranchName("/_/"), "");
  EXPECT_EQ(parseArrayInput("a,b\nc"), (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(parseArrayInput("a, b"), (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(parseArrayInput("a,"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(parseArrayInput("").empty());
  // A leading "mcp-" is not repeated after "mcp_release_", while an "mcp" inside the name stays.
  EXPECT_EQ(utils::OutputTargetMCPRelease("mcp-typescript"), "mcp_release_typescript");
  EXPECT_EQ(utils::OutputTargetMCPRelease("my-mcp-server"), "mcp_release_my_mcp_server");
  std::map<std::string, support::reflect::AnyValue> java;
  java.emplace("groupID", support::reflect::AnyValue(std::string("com.example")));
  java.emplace("artifactID", support::reflect::AnyValue(std::string("sdk")));
  EXPECT_EQ(utils::GetPackageName("java", java), "com.example.sdk");
  std::map<std::string, support::reflect::AnyValue> tf;
  tf.emplace("author", support::reflect::AnyValue(std::string("acme")));
  tf.emplace("packageName", support::reflect::AnyValue(std::string("demo")));
  EXPECT_EQ(utils::GetPackageName("terraform", tf), "acme/demo");
  // The same map gives another name per language: terraform joins author and package with a slash,
  // go leaves the author out.
  EXPECT_EQ(utils::GetPackageName("go", tf), "demo");
}

TEST(CIEnvironment, BranchNamesFollowGitsRules) {
  for (const char* ok : {"main", "feature/x", "vantorel-sdk-regen-17", "a.b", "release/v1.2"}) {
    EXPECT_FALSE(CheckBranchName(ok)) << ok;
  }
  // Each name breaks a rule of CheckBranchName; the ones with a leading "-" could otherwise be
  // taken by git for options.
  for (const char* bad : {"", "-x", "--upload-pack=evil", "a..b", "a b", "a\tb", "a\x7f", "x~1", "x^", "a:b", "a?",
                          "a*", "a[b", "a\\b", "a@{1}", "@", ".hidden", "a/.b", "a.lock", "a/", "a.", "a//b"}) {
    support::Error err = CheckBranchName(bad);
    ASSERT_TRUE(err) << bad;
    EXPECT_TRUE(err.Message().starts_with("invalid branch name \"")) << err.Message();
  }
}

TEST(CILogging, LinePrefixes) {
  // quiet sets no debug variable, so "hidden" must be absent from the captured text.
  Vars quiet, loud;
  loud.m["RUNNER_DEBUG"] = "1";
  ::testing::internal::CaptureStdout();
  logging::Info("Found %d files", 3);
  logging::Error("bad %s", "x");
  logging::Debug(quiet.Lookup(), "hidden");
  logging::Debug(loud.Lookup(), "shown %q", "y");
  // Info adds its own newline even when the message ends with one, hence the blank line expected
  // below.
  logging::Info("ends\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "INFO:  Found 3 files\nERROR:  bad x\n::debug:: shown \"y\"\nINFO:  ends\n\n");
}

}  // namespace
}  // namespace cli::ci::environment
