/*
 * Checks how a report is split into entries, numbered and posted. The first two tests pass literal
 * reports through parseSuggestOutput and compare the parallel lists and the formatted text; the
 * last runs WriteSuggestions against a fake GitHub server whose handlers record what arrives. The
 * expected strings fix joining and numbering exactly, so a change of wording in the formatters
 * shows up here.
 */
#include "cli/internal/ci/suggestions/suggestions.h"

#include <gtest/gtest.h>

#include "cli/internal/ci/git/fixture_for_test.h"

namespace cli::ci::suggestions {
namespace {

namespace testfix = git::testfix;
using nlohmann::json;

TEST(CISuggestReport, OneEntryWithItsLineAndFile) {
  // The INFO line matches no marker and comes before any block, so it must vanish.
  const std::string report =
      "INFO: something else\n"
      "validation error: [line 12] operation list_pets has no tags\n"
      "Suggestion:\n"
      "sdk.pets.list()\n"
      "\n"
      "Explanation:\n"
      "the operation moves into the pets group\n"
      "\n"
      "Suggestions applied and written to ./openapi.yaml\n";
  auto [file, parsed] = parseSuggestOutput(report);
  EXPECT_EQ(file, "openapi.yaml");
  EXPECT_EQ(parsed.Errors, (std::vector<std::string>{"operation list_pets has no tags"}));
  EXPECT_EQ(parsed.Suggestions, (std::vector<std::string>{"sdk.pets.list()"}));
  EXPECT_EQ(parsed.Explanations, (std::vector<std::string>{"the operation moves into the pets group"}));
  EXPECT_EQ(parsed.LineNumbers, (std::vector<int>{12}));
  EXPECT_EQ(formatBody(parsed), "");
  EXPECT_EQ(formatComment(parsed.Errors[0], parsed.Suggestions[0], parsed.Explanations[0], 1),
            "**Error 1**: operation list_pets has no tags\n\n**Suggestion 1**: sdk.pets.list()\n\n"
            "**Explanation 1**: the operation moves into the pets group");
}

TEST(CISuggestReport, EntriesPairByTheirBlock) {
  // The second block has neither finding nor explanation; the explanation of the first block is
  // not ended by a blank line, so it also takes the second block's suggestion lines.
  const std::string report =
      "validation warn: [line 3] first problem\n"
      "Suggestion:\n"
      "one\n"
      "two\n"
      "Explanation:\n"
      "because\n"
      "Suggestion:\n"
      "three\n"
      "\n"
      "validation hint: [line 99999999999] third problem\n"
      "Suggestion: rest of the line is not kept\n"
      "four\n"
      "\n"
      "Explanation:\n"
      "why four\n"
      "Suggestions applied and written to spec.txt\n";
  auto [file, parsed] = parseSuggestOutput(report);
  // spec.txt has none of the accepted extensions, so no file name is kept.
  EXPECT_EQ(file, "");
  // The second message is empty because the first "Suggestion:" line has used up the finding
  // before it.
  EXPECT_EQ(parsed.Errors, (std::vector<std::string>{"first problem", "", "third problem"}));
  EXPECT_EQ(parsed.Suggestions, (std::vector<std::string>{"onetwo", "three", "four"}));
  EXPECT_EQ(parsed.Explanations, (std::vector<std::string>{"becausethree", "", "why four"}));
  // The third number is too large for an int and reads as 0, yet its message is kept; the second
  // block had no finding at all.
  EXPECT_EQ(parsed.LineNumbers, (std::vector<int>{3, 0, 0}));
  EXPECT_EQ(formatBody(parsed), "**Suggestion 2**: three\n\n**Error 3**: third problem\n\n**Suggestion 3**: four\n\n"
                                "**Explanation 3**: why four");

  // Blocks with nothing in them are no entries; an empty report has none.
  auto [none, empty] = parseSuggestOutput("Suggestion:\n\nExplanation:\n   \n");
  EXPECT_TRUE(empty.LineNumbers.empty());
  EXPECT_TRUE(parseSuggestOutput("").second.Suggestions.empty());
}

TEST(CISuggestReport, CommentsAtTheirLinesAndTheRestInTheDescription) {
  testfix::FakeGitHub gh;
  gh.OnJSON("GET /repos/acme/sdk/pulls/9", testfix::PR(9, "vantorel-openapi-suggestion-1"));
  std::vector<json> comments;
  gh.On("POST /repos/acme/sdk/pulls/9/comments", [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    json c = json::parse(req.Body);
    if (c["line"] == 30) {
      res.Status = 422;
      res.Body = R"({"message":"line must be part of the diff"})";
      return;
    }
    comments.push_back(c);
    res.Status = 201;
    res.Body = "{}";
  });
  // Holds the last description sent. The expected text below starts with two line breaks that
  // formatBody does not add.
  std::string body;
  gh.On("PATCH /repos/acme/sdk/pulls/9", [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    body = json::parse(req.Body).value("body", "");
    res.Body = testfix::PR(9, "vantorel-openapi-suggestion-1").dump();
  });
  testfix::Env env;
  env.vars = {{"GITHUB_REPOSITORY_OWNER", "acme"}, {"GITHUB_REPOSITORY", "acme/sdk"}};
  const git::Git g = git::Git::New("tok", {.Env = env.Lookup(), .APIBaseURL = gh.URL()});

  const std::string report =
      "validation hint: [line 10] a\nSuggestion:\nA~1\n\n"
      "validation hint: [line 0] b\nSuggestion:\nB\n\n"
      "validation hint: [line 30] c\nSuggestion:\nC\n\n"
      "Suggestions applied and written to ./api/openapi.yaml\n";
  // A refused review comment is no error as long as the description can be saved.
  ASSERT_FALSE(WriteSuggestions(g, 9, report));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0]["path"], "api/openapi.yaml");
  EXPECT_EQ(comments[0]["line"], 10);
  EXPECT_EQ(comments[0]["commit_id"], "abc9");
  // formatComment adds no backslash, so the tilde of A~1 is escaped on its way to the server.
  EXPECT_EQ(comments[0]["body"], "**Error 1**: a\n\n**Suggestion 1**: A\\~1");
  // Entry 2 had no line and entry 3's comment was refused: both in the description, numbered
  // by their position.
  EXPECT_EQ(body, "\n\n**Error 2**: b\n\n**Suggestion 2**: B\n\n**Error 3**: c\n\n**Suggestion 3**: C");

  // An empty report touches nothing; a description that cannot be saved is the step's error.
  gh.Clear();
  ASSERT_FALSE(WriteSuggestions(g, 9, ""));
  // Not one request may be made, since there is neither an entry to post nor a body to save.
  EXPECT_TRUE(gh.Requests().empty());
  gh.OnJSON("PATCH /repos/acme/sdk/pulls/9", json{{"message", "no"}}, 500);
  support::Error err = WriteSuggestions(g, 9, "Suggestion:\nB\n");
  ASSERT_TRUE(err);
  // The prefix shows both layers: WriteSuggestions wraps the error that WritePRBody returns.
  EXPECT_TRUE(err.Message().starts_with("error writing PR body: failed to update PR: ")) << err.Message();
}

}  // namespace
}  // namespace cli::ci::suggestions
