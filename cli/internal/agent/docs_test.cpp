#include "cli/internal/agent/docs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cmd/agent.h"

namespace {

namespace agent = cli::agent;

const agent::Tree& Fixture() {
  static const agent::Tree tree = agent::MakeTree({
      {"INDEX.md", "---\ndescription: Root\n---\n# Root\nsee guides\n"},
      {"guides/INDEX.md", "---\ndescription: The guides\n---\n# Guides\n"},
      {"guides/Quickstart.md", "---\ndescription: First steps\n---\none\ntwo\nthree workflow\nfour\nfive\nsix\n"},
      {"reference/workflow-yaml.md", "# workflow.yaml\nsources and targets\n"},
  });
  return tree;
}

TEST(AgentDocs, PathsResolveAndRefuseParents) {
  EXPECT_EQ(*agent::NormalizePath("guides\\quickstart"), "guides/quickstart");
  EXPECT_EQ(*agent::NormalizePath("./guides//"), "guides");
  EXPECT_FALSE(agent::NormalizePath("../etc/passwd").has_value());
  EXPECT_FALSE(agent::NormalizePath("guides/../../x").has_value());
  EXPECT_EQ(agent::ResolvePath(Fixture(), "")->ResolvedPath, "INDEX.md");
  EXPECT_TRUE(agent::ResolvePath(Fixture(), "guides")->IsDir);
  EXPECT_EQ(agent::ResolvePath(Fixture(), "guides/quickstart")->ResolvedPath, "guides/Quickstart.md");
  auto missing = agent::ResolvePath(Fixture(), "guides/quick");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "path not found: guides/quick\n\nDid you mean:\n  guides/Quickstart.md");
}

TEST(AgentDocs, ListingsReadsAndGrepAsTextAndJSON) {
  std::ostringstream dir;
  ASSERT_FALSE(agent::ListDir(Fixture(), "guides", false, dir));
  EXPECT_EQ(dir.str(), "guides/INDEX.md  — The guides\nguides/Quickstart.md  — First steps\n");
  std::ostringstream all;
  ASSERT_FALSE(agent::ListAll(Fixture(), true, all));
  EXPECT_EQ(nlohmann::json::parse(all.str())["paths"].size(), 4u);
  std::ostringstream file;
  ASSERT_FALSE(agent::ReadFile(Fixture(), "guides/Quickstart.md", "guides/quickstart", true, file));
  auto j = nlohmann::json::parse(file.str());
  EXPECT_EQ(j["resolved_path"], "guides/Quickstart.md");
  EXPECT_EQ(j["front_matter"]["description"], "First steps");

  std::ostringstream grep;
  ASSERT_FALSE(agent::Grep(Fixture(), "", {.Pattern = "workflow", .Regex = false, .Before = 3, .After = 1, .ListOnly = false, .JSON = true}, grep));
  auto g = nlohmann::json::parse(grep.str());
  ASSERT_EQ(g["matches"].size(), 2u);
  EXPECT_EQ(g["matches"][0]["path"], "guides/Quickstart.md");
  EXPECT_EQ(g["matches"][0]["before"].size(), 3u);
  EXPECT_EQ(g["matches"][0]["after"].size(), 1u);
  std::ostringstream list;
  ASSERT_FALSE(agent::Grep(Fixture(), "reference", {.Pattern = "^sources", .Regex = true, .Before = 0, .After = 0, .ListOnly = true, .JSON = false}, list));
  EXPECT_EQ(list.str(), "reference/workflow-yaml.md\n");
  std::ostringstream bad;
  EXPECT_TRUE(agent::Grep(Fixture(), "", {.Pattern = "(", .Regex = true, .Before = 0, .After = 0, .ListOnly = false, .JSON = false}, bad));
}

TEST(AgentDocs, EmbeddedTreeThroughTheCommand) {
  cli::model::commands::AgentContextFlags flags;
  std::ostringstream root;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, root));
  EXPECT_NE(root.str().find("# Vantorel agent context"), std::string::npos);
  flags.List = true;
  flags.JSON = true;
  std::ostringstream all;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, all));
  EXPECT_FALSE(nlohmann::json::parse(all.str())["paths"].empty());
  flags.Grep = "workflow.yaml";
  flags.Context = 2;
  std::ostringstream found;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, found));
  EXPECT_FALSE(nlohmann::json::parse(found.str())["paths"].empty());
}

TEST(AgentFeedback, MessageChecks) {
  std::ostringstream out;
  EXPECT_EQ(agent::SubmitFeedback({}, "general", "", "", out).Message(), "--message is required");
  EXPECT_EQ(agent::SubmitFeedback({}, "general", std::string(6001, 'x'), "", out).Message(),
            "feedback message must be less than 3000 characters (got 6001). Please split into 3 smaller messages (e.g., part 1/3, "
            "part 2/3)");
  ASSERT_FALSE(agent::SubmitFeedback({}, "missing_guidance", "more on auth", "guides/quickstart", out));
  EXPECT_EQ(out.str(), "Feedback submitted. Thank you!\n");
}

}  // namespace
