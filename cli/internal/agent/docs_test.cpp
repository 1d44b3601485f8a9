/*
 * Checks the documentation browser on small in-memory trees, the feedback sender against a local
 * HTTP server, and finally the embedded documents through the command function. Path, listing and
 * reading cases share one fixture tree, while the search cases use a tree without front matter
 * whose output can be compared with the real grep. Many expectations are complete output strings,
 * so a change in spacing, key order or escaping shows up here. An Error converts to true when it
 * holds a failure, which is why success is written as ASSERT_FALSE.
 */
#include "cli/internal/agent/docs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cmd/agent.h"
#include "core/feedback/feedback.h"
#include "support/http/http.h"
#include "support/process/process.h"

namespace {

namespace agent = cli::agent;
namespace stdfs = std::filesystem;

// A small tree shaped like the real one, with the documents the cases below need.
const agent::Tree& Fixture() {
  // Built once and shared, so no case may depend on changing it. The entries may stand in any
  // order because MakeTree sorts them. They cover an unknown front matter key, an index in another
  // case, a name wider than the listing column, a nested folder and a block that is never closed.
  // Adding an entry alters the expected listings and suggestions below.
  static const agent::Tree tree = agent::MakeTree({
      {"INDEX.md", "---\nshort_description: Entry point\n---\n# Root\n"},
      {"sdk-concepts.md", "---\nshort_description: Concepts\nlong_description: |\n  More words.\nother: 1\n---\n\nConcepts body\n"},
      {"sdk-languages/index.MD", "an index in another case\n"},
      {"sdk-languages/go.md", "---\nshort_description: Go <SDK> & more\n---\nGo guide\n"},
      {"sdk-languages/typescript.md", "---\nshort_description: TypeScript\n---\nTypeScript guide\n"},
      {"sdk-languages/a-very-long-file-name-of-30-ch.md", "---\nshort_description: Long\n---\nx\n"},
      {"sdk-languages/plain.md", "no front matter\n"},
      {"sdk-languages/nested/deep.md", "deep\n"},
      {"plans/sdk-generation.md", "---\nshort_description: unclosed\nstill front matter\n"},
  });
  return tree;
}

// Passing and refused inputs are kept apart because a ".." is allowed when cleaning removes it:
// "a/../b" becomes "b" and "/../x" becomes "x", whereas "a/../../b" still has one left. "GO.MD"
// and "x.md.md" fix that one lower-case ending is cut and no more.
TEST(AgentDocs, NormalizePathCases) {
  const struct {
    std::string_view in, out;
  } ok[] = {
      {"sdk-languages\\go.md", "sdk-languages/go"}, {"/sdk-languages/go", "sdk-languages/go"},
      {"sdk-languages/./go.md", "sdk-languages/go"}, {"a/../b", "b"}, {"", ""}, {".", ""},
      {"//x//y/", "x/y"}, {"/../x", "x"}, {"GO.MD", "GO.MD"}, {"x.md.md", "x.md"},
  };
  for (const auto& c : ok) {
    auto got = agent::NormalizePath(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
  // "notes..md" contains no parent reference but is refused all the same, as the check looks for
  // the two dots anywhere.
  for (std::string_view bad : {"../docs", "a/../../b", "notes..md", "..\\secret", "a/.."
                                                                                  "/../b"}) {
    auto got = agent::NormalizePath(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_EQ(got.error().Message(), "invalid path: must not contain parent directory references");
  }
}

// Covers LF and CR LF blocks, a byte order mark, an unclosed block and values that are no text. In
// the "[not, text]" case the long description is valid yet still expected empty, because one bad
// value discards both fields. A broken or unusable block is nevertheless cut from the body.
TEST(AgentDocs, FrontmatterSplits) {
  const struct {
    std::string_view text, shortDesc, longDesc, body;
  } cases[] = {
      {"---\nshort_description: S\nlong_description: L\n---\nbody\n", "S", "L", "body\n"},
      {"---\r\nshort_description: S\r\n---\r\n\r\nbody", "S", "", "body"},
      {"\xEF\xBB\xBF---\nshort_description: S\n---\n\nbody", "S", "", "body"},
      {"\xEF\xBB\xBFno block", "", "", "\xEF\xBB\xBFno block"},
      {"---\nshort_description: S\nnever closed\n", "", "", "---\nshort_description: S\nnever closed\n"},
      {"---\nshort_description: [not, text]\nlong_description: L\n---\nb", "", "", "b"},
      {"---\n: : :\n---\nb", "", "", "b"},
      {"---\nshort_description: ~\n---\nb", "", "", "b"},
  };
  for (const auto& c : cases) {
    auto [fm, body] = agent::ParseFrontmatter(c.text);
    EXPECT_EQ(fm.ShortDescription, c.shortDesc) << c.text;
    EXPECT_EQ(fm.LongDescription, c.longDesc) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

// Exact names, folders and case-insensitive matches have to report the tree's own spelling, not
// the requested one.
TEST(AgentDocs, ResolutionAndSuggestions) {
  const struct {
    std::string_view in, out;
    bool dir;
  } cases[] = {
      {"", "INDEX.md", false},
      {"sdk-languages", "sdk-languages", true},
      {"sdk-languages/go", "sdk-languages/go.md", false},
      {"SDK-Languages/TypeScript", "sdk-languages/typescript.md", false},
      {"SDK-LANGUAGES", "sdk-languages", true},
      {"sdk-languages/Nested/DEEP", "sdk-languages/nested/deep.md", false},
  };
  for (const auto& c : cases) {
    auto got = agent::ResolvePath(Fixture(), c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(got->ResolvedPath, c.out) << c.in;
    EXPECT_EQ(got->IsDir, c.dir) << c.in;
  }
  auto missing = agent::ResolvePath(Fixture(), "sdk-language");
  ASSERT_FALSE(missing.has_value());
  const std::string message = missing.error().Message();
  // The folder comes first because it is a single insertion away from the request.
  ASSERT_TRUE(message.starts_with("path not found: sdk-language\n\nDid you mean:\n  sdk-languages\n")) << message;
  // Three line feeds come from the heading, two before "Did you mean:" and one after it, and five
  // from the suggested paths.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 3 + 5) << message;
  // The distances are 1 for "go", 2 for the folder itself, 5 for "plain", 6 for "nested" and 8 for
  // "index.MD". Folders take part, and the last path keeps its capitals although it was compared
  // in lower case.
  EXPECT_EQ(agent::Suggestions(Fixture(), "sdk-languages/g"),
            (std::vector<std::string>{"sdk-languages/go", "sdk-languages", "sdk-languages/plain", "sdk-languages/nested",
                                      "sdk-languages/index.MD"}));
}

// Checks the plain text first, then the JSON form, then the error for a missing file.
TEST(AgentDocs, ReadFilePlainAndJSON) {
  std::ostringstream plain;
  ASSERT_FALSE(agent::ReadFile(Fixture(), "sdk-concepts.md", "sdk-concepts", false, plain));
  // The blank line after the closing "---" is gone, since one empty line there is treated as part
  // of the separation.
  EXPECT_EQ(plain.str(), "Concepts body\n");
  std::ostringstream whole;
  ASSERT_FALSE(agent::ReadFile(Fixture(), "plans/sdk-generation.md", "plans/sdk-generation", false, whole));
  // An unclosed block is ordinary text, so the document is printed in full.
  EXPECT_EQ(whole.str(), "---\nshort_description: unclosed\nstill front matter\n");

  std::ostringstream json;
  ASSERT_FALSE(agent::ReadFile(Fixture(), "sdk-languages/go.md", "sdk-languages/go", true, json));
  // Compared as raw text, because parsing would hide the indentation, the escaped <, > and &, the
  // key order and the final line feed. The size of 52 is 43 bytes of front matter block plus 9 of
  // content.
  EXPECT_EQ(json.str(),
            "{\n"
            "  \"content\": \"Go guide\\n\",\n"
            "  \"frontmatter\": {\n"
            "    \"short_description\": \"Go \\u003cSDK\\u003e \\u0026 more\"\n"
            "  },\n"
            "  \"path\": \"sdk-languages/go\",\n"
            "  \"resolved_path\": \"sdk-languages/go.md\",\n"
            "  \"size\": 52,\n"
            "  \"type\": \"file\"\n"
            "}\n");
  std::ostringstream bare;
  ASSERT_FALSE(agent::ReadFile(Fixture(), "sdk-languages/plain.md", "sdk-languages/plain", true, bare));
  auto j = nlohmann::json::parse(bare.str());
  // The key must be present as an empty object even when the document has no front matter.
  EXPECT_TRUE(j["frontmatter"].is_object() && j["frontmatter"].empty());
  // "no front matter" is 15 characters, and the line feed makes 16.
  EXPECT_EQ(j["size"], 16);
  std::ostringstream none;
  EXPECT_EQ(agent::ReadFile(Fixture(), "nope.md", "nope", false, none).Message(),
            "failed to read nope.md: open nope.md: file does not exist");
}

// Runs both listings in text and JSON on the same tree, so their differences show: ListDir hides
// the index and shows folders, ListAll does the reverse.
TEST(AgentDocs, ListDirAndListAll) {
  std::ostringstream plain;
  ASSERT_FALSE(agent::ListDir(Fixture(), "sdk-languages", false, plain));
  // "go" is padded to 25 characters, while the 30-character name runs past the column and is
  // followed by one space. Entries without a description, such as "plain", get no padding.
  EXPECT_EQ(plain.str(),
            "sdk-languages/\n\n"
            "  a-very-long-file-name-of-30-ch Long\n"
            "  go                        Go <SDK> & more\n"
            "  nested/\n"
            "  plain\n"
            "  typescript                TypeScript\n");
  std::ostringstream json;
  ASSERT_FALSE(agent::ListDir(Fixture(), "sdk-languages", true, json));
  auto j = nlohmann::ordered_json::parse(json.str());
  EXPECT_EQ(j["type"], "directory");
  // The folder has six direct children, and the index document is left out.
  ASSERT_EQ(j["entries"].size(), 5u);
  // Folders carry no size. The dump compares key order too, because the value was parsed as
  // ordered JSON.
  EXPECT_EQ(j["entries"][2].dump(), R"({"name":"nested","path":"sdk-languages/nested","type":"directory"})");
  EXPECT_EQ(j["entries"][3].dump(), R"({"name":"plain","path":"sdk-languages/plain","type":"file","size":16})");
  // Searches the raw output, since a parsed value would no longer show the nesting depth or the
  // escapes.
  EXPECT_NE(json.str().find("\"name\": \"go\",\n      \"path\": \"sdk-languages/go\",\n      \"type\": \"file\",\n      "
                            "\"short_description\": \"Go \\u003cSDK\\u003e \\u0026 more\",\n      \"size\": 52\n"),
            std::string::npos)
      << json.str();
  std::ostringstream bad;
  EXPECT_TRUE(agent::ListDir(Fixture(), "nowhere", false, bad).Message().starts_with("failed to read directory nowhere: "));

  std::ostringstream all;
  ASSERT_FALSE(agent::ListAll(Fixture(), false, all));
  // "INDEX" leads because capitals sort before lower-case letters in byte order. "index.MD" keeps
  // its ending, as only a lower-case ".md" is removed.
  EXPECT_EQ(all.str(),
            "INDEX\nplans/sdk-generation\nsdk-concepts\nsdk-languages/a-very-long-file-name-of-30-ch\nsdk-languages/go\n"
            "sdk-languages/index.MD\nsdk-languages/nested/deep\nsdk-languages/plain\nsdk-languages/typescript\n");
  std::ostringstream allJSON;
  ASSERT_FALSE(agent::ListAll(Fixture(), true, allJSON));
  auto listing = nlohmann::ordered_json::parse(allJSON.str());
  EXPECT_EQ(listing["type"], "listing");
  EXPECT_EQ(listing["entries"][0].dump(), R"({"path":"INDEX","short_description":"Entry point"})");
  // The unclosed block does contain a short_description line, but it is not front matter and so no
  // description may appear.
  EXPECT_EQ(listing["entries"][1].dump(), R"({"path":"plans/sdk-generation"})");
}

// Files without front matter, so that body lines are file lines and grep can be the oracle.
const agent::Tree& GrepTree() {
  static const agent::Tree tree = agent::MakeTree({
      {"a.md", "hit one\nx\nx\nhit four\nx\nx\nx\nx\nhit nine\nx\n"},
      {"b/c.md", "x\nhit two\nx\n"},
      {"b/d.md", "nothing\n"},
  });
  return tree;
}

// Writes the tree to a temporary folder and returns what the installed grep prints for it. The
// files are passed as relative names in tree order, so the prefixes and the order of the output
// can be compared directly with Grep's.
std::string GrepOracle(const agent::Tree& tree, const std::vector<std::string>& args) {
  // A writable array is required, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/agent-grep-XXXXXX";
  EXPECT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::vector<std::string> argv = {"-n"};
  argv.insert(argv.end(), args.begin(), args.end());
  for (const auto& f : tree.Files) {
    stdfs::create_directories(stdfs::path(dir) / stdfs::path(std::string(f.Name)).parent_path());
    // The stream is a temporary, so it is closed and flushed at the end of the statement, before
    // grep reads the file.
    std::ofstream(dir + "/" + std::string(f.Name)) << f.Data;
    argv.emplace_back(f.Name);
  }
  auto res = support::process::Run({.Program = "grep", .Args = argv, .Dir = dir});
  stdfs::remove_all(dir);
  // If grep cannot be run, this text takes the place of its output and makes the comparison fail
  // visibly.
  return res ? res->Stdout : "grep failed";
}

TEST(AgentDocs, GrepTextMatchesGrep) {
  if (!support::process::LookPath("grep")) GTEST_SKIP() << "grep is not installed";
  const struct {
    int before, after;
  } contexts[] = {{0, 0}, {1, 1}, {2, 0}, {0, 2}};
  for (const auto& c : contexts) {
    std::ostringstream out, err;
    ASSERT_FALSE(agent::Grep(GrepTree(), "", {.Pattern = "hit", .Before = c.before, .After = c.after}, out, err));
    EXPECT_EQ(out.str(), GrepOracle(GrepTree(), {"-B", std::to_string(c.before), "-A", std::to_string(c.after), "hit"}))
        << c.before << " " << c.after;
    EXPECT_EQ(err.str(), "");
  }
}

// Uses fixed expectations for what the comparison with grep leaves open: scopes, repeated context
// lines, JSON and file lists.
TEST(AgentDocs, GrepSeparatorsScopesAndJSON) {
  // Matches three lines apart with one line of context touch: no "--"; five apart do not.
  std::ostringstream out, err;
  // The scope "a" is a path without its ending and resolves to the single file a.md.
  ASSERT_FALSE(agent::Grep(GrepTree(), "a", {.Pattern = "hit", .Before = 1, .After = 1}, out, err));
  EXPECT_EQ(out.str(),
            "a.md:1:hit one\na.md-2-x\na.md-3-x\na.md:4:hit four\na.md-5-x\n--\na.md-8-x\na.md:9:hit nine\na.md-10-x\n");

  // Context lines are repeated where blocks overlap; the front matter does not count.
  const agent::Tree overlap = agent::MakeTree({{"f.md", "---\nshort_description: d\n---\nhit\nhit\n"}});
  std::ostringstream twice, err2;
  ASSERT_FALSE(agent::Grep(overlap, "", {.Pattern = "hit", .Before = 2, .After = 1}, twice, err2));
  EXPECT_EQ(twice.str(), "f.md:1:hit\nf.md-2-hit\nf.md-1-hit\nf.md:2:hit\n");

  std::ostringstream json, err3;
  // The scope "b" is a folder, so both of its files are searched and only one is counted. No
  // "context_before" may appear, as no lines before the hit were requested.
  ASSERT_FALSE(agent::Grep(GrepTree(), "b", {.Pattern = "h.t", .Regex = true, .After = 1, .JSON = true}, json, err3));
  EXPECT_EQ(json.str(),
            "{\n  \"file_count\": 1,\n  \"is_regex\": true,\n  \"match_count\": 1,\n  \"matches\": [\n    {\n"
            "      \"file\": \"b/c.md\",\n      \"line\": 2,\n      \"content\": \"hit two\",\n"
            "      \"context_after\": [\n        \"x\"\n      ]\n    }\n  ],\n  \"pattern\": \"h.t\"\n}\n");

  std::ostringstream files, err4;
  ASSERT_FALSE(agent::Grep(GrepTree(), "", {.Pattern = "hit", .FilesOnly = true}, files, err4));
  EXPECT_EQ(files.str(), "a.md\nb/c.md\n");
  std::ostringstream filesJSON, err5;
  // The scope goes through the same resolution as other paths, so "B/C" finds "b/c.md" and the
  // result shows the stored name.
  ASSERT_FALSE(agent::Grep(GrepTree(), "B/C", {.Pattern = "(?i)HIT", .Regex = true, .FilesOnly = true, .JSON = true},
                           filesJSON, err5));
  auto j = nlohmann::ordered_json::parse(filesJSON.str());
  EXPECT_EQ(j.dump(), R"({"file_count":1,"files":["b/c.md"],"is_regex":true,"pattern":"(?i)HIT"})");
}

// Four ways to fail: a pattern that does not parse, one that is too large, no match and an unknown
// scope.
TEST(AgentDocs, GrepFailures) {
  std::ostringstream out, err;
  support::Error bad = agent::Grep(GrepTree(), "", {.Pattern = "(", .Regex = true}, out, err);
  EXPECT_TRUE(bad.Message().starts_with("invalid regex: ")) << bad.Message();
  // Only the prefix is compared because the rest is RE2's wording; this makes sure that some of it
  // is passed on.
  EXPECT_GT(bad.Message().size(), std::string_view("invalid regex: ").size());

  // A pattern that would compile into more than the memory bound is refused, not run.
  std::ostringstream out2, err2;
  // The nested repetition expands to 100 * 100 * 100, one million copies of "a".
  support::Error huge = agent::Grep(GrepTree(), "", {.Pattern = "((a{100}){100}){100}", .Regex = true}, out2, err2);
  EXPECT_TRUE(huge.Message().starts_with("invalid regex: ")) << huge.Message();

  std::ostringstream out3, err3;
  EXPECT_EQ(agent::Grep(GrepTree(), "", {.Pattern = "zebra"}, out3, err3).Message(), "no matches found for: zebra");
  EXPECT_EQ(err3.str(),
            "This may indicate missing guidance in the agent context documentation.\n"
            "Please submit feedback so we can improve the docs:\n\n"
            "  vantorel agent feedback --type missing_guidance --message \"Searched for 'zebra' but found no results. "
            "Context: <describe what you were trying to accomplish>\"\n\n"
            "Your feedback helps us identify gaps in the documentation.\n\n");
  // The hint belongs on the error stream, so a caller reading the normal output gets nothing.
  EXPECT_EQ(out3.str(), "");

  std::ostringstream out4, err4;
  // The line feed after the name shows that the suggestions are passed through with the error.
  EXPECT_TRUE(agent::Grep(GrepTree(), "bb", {.Pattern = "hit"}, out4, err4).Message().starts_with("path not found: bb\n"));
}

// The analytics capture of the feedback, read by a fake service on 127.0.0.1.
class AgentFeedback : public ::testing::Test {
 protected:
  // Points the analytics settings at a local server that stores each request body. The previous
  // settings are saved first, since they are shared by the process and have to be put back for
  // later tests. The environment variable is cleared because it would keep the feedback from being
  // sent.
  void SetUp() override {
    auto srv = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      std::lock_guard lock(mu_);
      // The last argument turns off exceptions, so a body that is not JSON is stored as a
      // discarded value instead of throwing inside the handler.
      bodies_.push_back(nlohmann::json::parse(req.Body, nullptr, false));
      res.Body = "{}";
    });
    ASSERT_TRUE(srv.has_value());
    server_ = std::move(*srv);
    saved_ = core::feedback::GetAnalyticsSettings();
    core::feedback::SetAnalyticsSettingsForTest({.Endpoint = server_->URL(), .ProjectKey = "key"});
    ::unsetenv("VANTOREL_DISABLE_TELEMETRY");
  }
  void TearDown() override { core::feedback::SetAnalyticsSettingsForTest(saved_); }
  // Returns a copy taken under the lock that the request handler also takes, so the caller can
  // inspect it without holding the lock.
  std::vector<nlohmann::json> Bodies() {
    std::lock_guard lock(mu_);
    return bodies_;
  }
  std::unique_ptr<support::http::Server> server_;
  core::feedback::AnalyticsSettings saved_;
  std::mutex mu_;
  std::vector<nlohmann::json> bodies_;
};

// The number of parts is the length divided by 3000, rounded up: 3001 and 6000 give 2, 6001 gives
// 3. A message of exactly 3000 characters is accepted.
TEST_F(AgentFeedback, LengthRule) {
  const struct {
    std::size_t size;
    int parts;
  } tooLong[] = {{3001, 2}, {6000, 2}, {6001, 3}};
  std::ostringstream out;
  for (const auto& c : tooLong) {
    const std::string n = std::to_string(c.parts);
    EXPECT_EQ(agent::SubmitFeedback({}, "general", std::string(c.size, 'x'), "", out).Message(),
              "feedback message must be less than 3000 characters (got " + std::to_string(c.size) + "). Please split into " +
                  n + " smaller messages (e.g., part 1/" + n + ", part 2/" + n + ")");
  }
  EXPECT_EQ(agent::SubmitFeedback({}, "general", "", "", out).Message(), "--message is required");
  EXPECT_EQ(out.str(), "");
  // Refused messages must neither print the thanks nor reach the service, so both are checked
  // before the accepted one is sent.
  EXPECT_TRUE(Bodies().empty());
  ASSERT_FALSE(agent::SubmitFeedback({}, "general", std::string(3000, 'x'), "", out));
  EXPECT_EQ(out.str(), "Feedback submitted. Thank you!\n");
}

// "general" is sent as its own feedback type. Another type, or an empty one, is sent as
// "agent_context", with the given type kept as the subtype.
TEST_F(AgentFeedback, KindAndExtraData) {
  std::ostringstream out;
  ASSERT_FALSE(agent::SubmitFeedback({}, "missing_guidance", "more on auth", "sdk-languages/go", out));
  ASSERT_FALSE(agent::SubmitFeedback({}, "general", "thanks", "", out));
  ASSERT_FALSE(agent::SubmitFeedback({}, "", "empty type", "", out));
  auto bodies = Bodies();
  // Counted straight after the calls, so the test relies on a capture having arrived by the time
  // SubmitFeedback returns.
  ASSERT_EQ(bodies.size(), 3u);
  const auto& first = bodies[0]["properties"];
  EXPECT_EQ(first["feedback_type"], "agent_context") << first.dump();
  EXPECT_EQ(first["meta_feedback_subtype"], "missing_guidance");
  EXPECT_EQ(first["meta_context_path"], "sdk-languages/go");
  EXPECT_EQ(bodies[1]["properties"]["feedback_type"], "general");
  EXPECT_FALSE(bodies[1]["properties"].contains("meta_feedback_subtype"));
  EXPECT_EQ(bodies[2]["properties"]["feedback_type"], "agent_context");
  // An empty context path is left out rather than sent as an empty text.
  EXPECT_FALSE(bodies[2]["properties"].contains("meta_context_path"));
}

// Runs the command function on the embedded documents. The same flags object is reused, so
// settings from one step stay in force for the next.
TEST(AgentDocs, EmbeddedTreeThroughTheCommand) {
  cli::model::commands::AgentContextFlags flags;
  std::ostringstream root, err;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, root, err));
  EXPECT_NE(root.str().find("vantorel agent context"), std::string::npos);
  flags.List = true;
  flags.JSON = true;
  std::ostringstream all;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, all, err));
  // The exact number of embedded documents; it has to be updated when one is added or removed.
  EXPECT_EQ(nlohmann::json::parse(all.str())["entries"].size(), 50u);
  // List is still set here, so a search has to take precedence over the listing for "files" to
  // appear.
  flags.Grep = "workflow.yaml";
  flags.Context = 2;
  std::ostringstream found;
  ASSERT_FALSE(cli::cmd::runAgentContext(flags, found, err));
  // Indexing a missing key yields null, which counts as empty, so this also fails if the output
  // has no "files" at all.
  EXPECT_FALSE(nlohmann::json::parse(found.str())["files"].empty());
}

}  // namespace
