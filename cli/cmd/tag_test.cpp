// `vantorel tag promote|apply` through the built executable against the fake platform service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace tag_cmd_test {
namespace {

namespace fs = support::fs;
namespace pfake = core::auth::testfakes;

constexpr int kTagPort = 35291;
const std::string kDigest = "sha256:6f1d2c3b4a5968778695a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3";

class Tag : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kTagPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "main");
    platform_.AddWorkspace("ws-1", "Main", "main", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    auto dir = fs::OS().MkdirTemp("", "tag-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/p/.vantorel"));
    ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/p/.vantorel/workflow.yaml",
                                    "workflowVersion: 1.0.0\nsources:\n"
                                    "  pets:\n    inputs:\n      - location: ./pets.yaml\n"
                                    "    registry:\n      location: registry.vantorel.dev/acme/main/pets\n"
                                    "  pets-copy:\n    inputs:\n      - location: ./pets.yaml\n"
                                    "  other:\n    inputs:\n      - location: ./other.yaml\n"
                                    "    registry:\n      location: registry.vantorel.dev/rival/prod/other\n"
                                    "  fresh:\n    inputs:\n      - location: ./fresh.yaml\n"
                                    "targets:\n  ts:\n    target: typescript\n    source: pets\n"));
    ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/p/.vantorel/workflow.lock",
                                    "vantorelVersion: 1.0.0\nsources:\n"
                                    "  pets:\n    sourceNamespace: pets\n    sourceRevisionDigest: " + kDigest + "\n"
                                    "  pets-copy:\n    sourceNamespace: pets\n    sourceRevisionDigest: " + kDigest + "\n"
                                    "  other:\n    sourceNamespace: other\n    sourceRevisionDigest: " + kDigest + "\n"
                                    "targets:\n  ts:\n    source: pets\n    codeSamplesNamespace: pets-ts-code-samples\n"));
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  support::process::Output Run(std::vector<std::string> args) {
    args.insert(args.begin(), "tag");
    return support::testing::RunBinary(
        std::move(args),
        {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
         "GITHUB_ACTIONS=", "CI=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
         "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
        dir_ + "/p");
  }
  std::vector<nlohmann::json> Tagged(const std::string& ns) {
    std::vector<nlohmann::json> out;
    for (const auto& r : platform_.Requests("/v1/artifacts/namespaces/" + ns + "/tags")) out.push_back(nlohmann::json::parse(r.Body));
    return out;
  }
  pfake::FakePlatform platform_{kTagPort};
  std::string dir_;
};

TEST_F(Tag, PromoteTagsEachRevisionOnce) {
  auto out = Run({"promote", "-s", "pets", "-s", "pets-copy", "-c", "ts", "-t", "v1", "-t", "stable"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto tagged = Tagged("pets");
  ASSERT_EQ(tagged.size(), 1u);
  EXPECT_EQ(tagged[0], nlohmann::json({{"revision_digest", kDigest}, {"tags", {"v1", "stable"}}}));
  EXPECT_NE(out.Stderr.find("Tags successfully added to pets, pets-copy"), std::string::npos) << out.Stderr;
  EXPECT_NE(out.Stderr.find("/org/acme/main/apis/pets/" + kDigest), std::string::npos) << out.Stderr;
  EXPECT_NE(out.Stderr.find("ts has no revision information in workflow.lock. Skipping tagging"), std::string::npos) << out.Stderr;
  EXPECT_TRUE(Tagged("pets-ts-code-samples").empty());
}

TEST_F(Tag, PromoteRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"promote", "-t", "v1"}, "please specify at least one source or target (codeSamples) to tag"},
      {{"promote", "-s", "nope", "-t", "v1"}, "source nope not found in workflow.yaml. Options: "},
      {{"promote", "-s", "pets", "-s", "fresh", "-t", "v1"},
       "source fresh not found in workflow.lock. If it was recently added, execute `vantorel run` before adding tags."},
      {{"promote", "-s", "other", "-t", "v1"},
       "source other: registry location \"registry.vantorel.dev/rival/prod/other\" belongs to workspace \"rival/prod\" "
       "but the current API key is authenticated to workspace \"acme/main\""},
      {{"promote", "-c", "web", "-t", "v1"}, "target web not found in workflow.yaml. Options: ts"},
  };
  for (const Case& c : cases) {
    auto out = Run(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.message;
    EXPECT_NE(out.Stderr.find(c.message), std::string::npos) << out.Stderr;
  }
  // Nothing was tagged by any refused run, the valid source named before "fresh" included.
  EXPECT_TRUE(Tagged("pets").empty());
  EXPECT_TRUE(Tagged("other").empty());
}

TEST_F(Tag, OnlyThePlatformsOwnOrganizationSkipsTheWorkspaceCheck) {
  platform_.AddKey("internal-key", "ws-1", "vantorel-self", "ops");
  auto out = support::testing::RunBinary(
      {"tag", "promote", "-s", "other", "-t", "v1"},
      {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=internal-key", "VANTOREL_SERVER_URL=http://localhost:35291",
       "GITHUB_ACTIONS=", "CI=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
       "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
      dir_ + "/p");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(Tagged("other").size(), 1u);
}

TEST_F(Tag, ApplyPrefixesTheDigest) {
  auto out = Run({"apply", "-n", "pets", "-r", "abc123", "-t", "v2"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto tagged = Tagged("pets");
  ASSERT_EQ(tagged.size(), 1u);
  EXPECT_EQ(tagged[0]["revision_digest"], "sha256:abc123");
  EXPECT_NE(out.Stderr.find("Tags successfully added\n"), std::string::npos) << out.Stderr;
  EXPECT_NE(out.Stderr.find("/org/acme/main/apis/pets/sha256:abc123"), std::string::npos) << out.Stderr;
  out = Run({"apply", "-n", "pets", "-r", "sha256:def", "-t", "v3"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(Tagged("pets").back()["revision_digest"], "sha256:def");
}

}  // namespace
}  // namespace tag_cmd_test
