// `vantorel ci suggest` and `ci finalize` as the CI action runs them, in the miniature runner of
// the harness, with the platform's suggestions from the fake platform.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/internal/ci/actions/actions_harness_for_test.h"

namespace ci_suggest_test {

using cli::ci::actions::testing::ActionsHarness;
namespace testfix = cli::ci::git::testfix;
namespace stdfs = std::filesystem;
using nlohmann::json;

// Drives suggest and finalize end to end: a small web server hands out documents and overlays, the
// fake platform answers with an overlay of new names, and the sandbox's origin shows which
// branches were pushed. The outputs of suggest are fed to finalize, which must open the pull
// request and comment on the right lines. The failing runs check that no suggestion branch stays
// on origin, with one exception: a suggest run in debug mode that fails after its push.
constexpr const char* kPets = R"(openapi: 3.1.0
info: {title: Pets, version: 1.0.0}
paths:
  /pets:
    get:
      operationId: list_pets
      responses:
        "200": {description: ok}
)";
// JSON where kPets is YAML, and with a path of its own, so merging the two covers mixed formats
// and must keep both /pets and /pets/{id}.
constexpr const char* kOwners = R"({"openapi": "3.1.0", "info": {"title": "Owners", "version": "1.0.0"},
 "paths": {"/pets/{id}": {"delete": {"operationId": "deletePet", "tags": ["pets"],
   "responses": {"200": {"description": "ok"}}}}}})";
// The first action targets the path of kPets and the second that of kOwners, so both find their
// operation only in the merged document. The raw string needs its delimiter Y because the text
// holds a closing parenthesis followed by a quote, which would end a plain one.
constexpr const char* kRenames = R"Y(overlay: 1.0.0
info: {title: Suggested names, version: 0.0.1}
actions:
  - target: $["paths"]["/pets"]["get"]
    update: {x-vantorel-name-override: list}
    x-vantorel-metadata: {type: method-name, before: "sdk.list_pets()", after: "sdk.pets.list()"}
  - target: $["paths"]["/pets/{id}"]["delete"]
    update: {x-vantorel-name-override: delete}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.deletePet()", after: "sdk.pets.delete()"}
)Y";

// Each test starts with api.yaml on origin's main, a platform answer that suggests both renames,
// and a web server that answers 404 until the test fills docs.
class CISuggest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // The server may call this on a thread of its own, so the handler locks both docs and
      // served. The tests use them without the lock, which holds only as long as docs is filled
      // before h.Run and served is read after it.
      std::lock_guard lock(mu);
      served.push_back(req);
      // The lookup must ignore the query: DocumentDownloadsThatFail asks for
      // /empty?sig=QUERYSECRET and expects the entry of /empty.
      auto it = docs.find(req.Path);
      if (it == docs.end()) {
        res.Status = 404;
        return;
      }
      res.Status = it->second.first;
      res.Body = it->second.second;
    });
    web = std::move(*s);
    testfix::WriteFile(h.sandbox.work / "api.yaml", kPets);
    h.sandbox.Commit(h.sandbox.work, "api");
    h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
    h.platform.ScriptSuggest({{200, kRenames}});
  }
  std::map<std::string, std::string> Inputs(std::map<std::string, std::string> more) {
    // emplace adds a value only if the key is absent, so a test can override each of these
    // defaults.
    more.emplace("INPUT_OPENAPI_DOC_OUTPUT", "openapi.yaml");
    more.emplace("RUNNER_DEBUG", "");
    // Keeps requests to the local servers from going through a proxy named in the environment.
    more.emplace("no_proxy", "127.0.0.1,localhost");
    return more;
  }
  // The lines of `text` that hold `needle`, counted from 1.
  static std::vector<int> LinesWith(const std::string& text, const std::string& needle) {
    std::vector<int> out;
    int n = 0;
    std::size_t start = 0;
    // Moves from one line break to the next, so a last line without a break is not looked at:
    // searching for b gives {2} in "a\nb\n" and nothing in "a\nb".
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
      ++n;
      if (text.substr(start, lf - start).find(needle) != std::string::npos) out.push_back(n);
    }
    return out;
  }

  ActionsHarness h;
  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> docs;
  std::vector<support::http::ServerRequest> served;
  // Members are destroyed in reverse order, so web goes before the mutex, docs and served that its
  // handler uses; keep it declared last.
  std::unique_ptr<support::http::Server> web;
};

TEST_F(CISuggest, SuggestThenFinalizeFromTwoMergedDocumentsAndTwoOverlays) {
  docs["/owners.json"] = {200, kOwners};
  docs["/tags.yaml"] = {200, "overlay: 1.0.0\ninfo: {title: t, version: 1}\nactions:\n"
                             "  - target: $.info\n    update: {description: Pets and owners}\n"};
  // Written but not committed, so the step has to read this overlay from the work tree. Its target
  // is the document root, where it adds servers.
  testfix::WriteFile(h.sandbox.work / "servers.yaml",
                     "overlay: 1.0.0\ninfo: {title: s, version: 1}\nactions:\n"
                     "  - target: $\n    update: {servers: [{url: 'https://api.example.test'}]}\n");
  // The documents come as a YAML flow list and the overlays as a block list, and each list mixes a
  // local path with a URL.
  auto run = h.Run("suggest", Inputs({{"INPUT_OPENAPI_DOCS", "[api.yaml, " + web->URL() + "/owners.json]"},
                                      {"INPUT_OVERLAY_DOCS", "- " + web->URL() + "/tags.yaml\n- servers.yaml\n"},
                                      {"INPUT_OPENAPI_DOC_AUTH_HEADER", "x-doc-key"},
                                      {"INPUT_OPENAPI_DOC_AUTH_TOKEN", "doc-SECRET-1"}}));
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  // The header is configured as x-doc-key and looked up as X-Doc-Key, since HTTP header names
  // ignore case. The loop would pass on an empty list, so the count after it is needed: one
  // download for the document and one for the overlay.
  for (const auto& req : served) EXPECT_EQ(req.Header.Get("X-Doc-Key"), "doc-SECRET-1") << req.Path;
  EXPECT_EQ(served.size(), 2u);

  auto outputs = h.Outputs();
  EXPECT_FALSE(outputs.Malformed);
  const std::string branch = outputs.Values["branch_name"];
  EXPECT_TRUE(branch.starts_with("vantorel-openapi-suggestion-")) << branch;
  auto branches = h.OriginBranches();
  // Fatal, because the git commands below read this branch from origin.
  ASSERT_NE(std::find(branches.begin(), branches.end(), branch), branches.end());
  EXPECT_EQ(h.sandbox.Trimmed(h.sandbox.origin, {"log", "-1", "--format=%s", branch}),
            "ci: suggestions for OpenAPI doc openapi.yaml");
  // The pushed document: both documents, both overlays, both new names.
  const std::string pushed = h.sandbox.Git(h.sandbox.origin, {"show", branch + ":openapi.yaml"});
  for (const char* want : {"/pets/{id}:", "Pets and owners", "https://api.example.test",
                           "x-vantorel-name-override: list", "x-vantorel-name-override: delete"}) {
    EXPECT_NE(pushed.find(want), std::string::npos) << want << "\n" << pushed;
  }
  // The report is also the input of finalize, so its form is a contract between the two steps: a
  // Suggestion line followed by a line with the new name.
  const std::string report = outputs.Values["cli_output"];
  EXPECT_NE(report.find("Suggestion:\nsdk.pets.list()\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Suggestions applied and written to openapi.yaml"), std::string::npos) << report;
  EXPECT_EQ(report.find("doc-SECRET-1"), std::string::npos);

  // Finalize: the pull request of the branch, one review comment per suggestion at the line of
  // its new name in the pushed document.
  h.github.On("POST /repos/acme/sdk/pulls", [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    // EXPECT rather than ASSERT: a fatal check would return from the handler before the answer is
    // filled in, and finalize would then fail for a second, misleading reason.
    auto body = json::parse(req.Body);
    EXPECT_EQ(body["head"], branch);
    EXPECT_EQ(body["base"], "main");
    EXPECT_EQ(body["title"], "chore: 🐝 Suggest OpenAPI changes - SDK generation");
    res.Status = 201;
    res.Body = testfix::PR(21, branch).dump();
  });
  h.github.OnJSON("GET /repos/acme/sdk/pulls/21", testfix::PR(21, branch));
  h.github.OnJSON("POST /repos/acme/sdk/pulls/21/comments", json::object(), 201);
  // Answered although no edit is expected, so that an unwanted one shows up in the check of the
  // PATCH requests below and not as a failed call.
  h.github.OnJSON("PATCH /repos/acme/sdk/pulls/21", testfix::PR(21, branch));
  auto fin = h.Run("finalize", Inputs({{"INPUT_BRANCH_NAME", branch}, {"INPUT_CLI_OUTPUT", report}}));
  ASSERT_EQ(fin.ExitCode, 0) << fin.Stdout << fin.Stderr;
  auto comments = h.github.Matching("POST", "/repos/acme/sdk/pulls/21/comments");
  ASSERT_EQ(comments.size(), 2u);
  std::vector<int> lines;
  for (const auto& c : comments) {
    auto body = json::parse(c.Body);
    EXPECT_EQ(body["path"], "openapi.yaml");
    // A made-up commit of the pull request fixture, not one from the sandbox, so the step must
    // have taken it from GitHub's answer.
    EXPECT_EQ(body["commit_id"], "abc21");
    lines.push_back(body["line"].get<int>());
  }
  // Compares order as well as numbers: LinesWith counts upwards, so the comment for list must come
  // before the one for delete, as in the document.
  EXPECT_EQ(lines, LinesWith(pushed, "x-vantorel-name-override"));
  EXPECT_NE(json::parse(comments[0].Body)["body"].get<std::string>().find("**Suggestion 1**: sdk.pets.list()"),
            std::string::npos);
  EXPECT_NE(json::parse(comments[1].Body)["body"].get<std::string>().find("**Suggestion 2**: sdk.pets.delete()"),
            std::string::npos);
  EXPECT_TRUE(h.github.Matching("PATCH", "/repos/acme/sdk/pulls/21").empty()) << "every entry had its line";
  h.ExpectNoSecret(run);
  h.ExpectNoSecret(fin);
}

TEST_F(CISuggest, DocumentDownloadsThatFail) {
  // Three kinds of failure: 204 is a success status but has no document and counts as not found,
  // 401 earns a hint about the auth inputs, and 500 is reported with its status line.
  docs["/empty"] = {204, ""};
  docs["/denied"] = {401, ""};
  docs["/broken"] = {500, ""};
  struct Case {
    std::string path, want;
  };
  for (const Case& c : std::vector<Case>{
           {"/empty", "failed to download openapi file: file not found"},
           {"/denied", "failed to download openapi file: unauthorized, please ensure auth_header and auth_token "
                       "inputs are set correctly and a valid token has been provided"},
           {"/broken", "failed to download openapi file: failed to download file: 500 Internal Server Error"}}) {
    SCOPED_TRACE(c.path);
    // The value in the query is treated as a secret: the progress line must keep the name sig but
    // show REDACTED in place of QUERYSECRET.
    auto run = h.Run("suggest", Inputs({{"INPUT_OPENAPI_DOC_LOCATION", web->URL() + c.path + "?sig=QUERYSECRET"}}));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stderr.find(c.want), std::string::npos) << run.Stderr;
    EXPECT_NE(run.Stdout.find("Downloading openapi file from: " + web->URL() + c.path + "?sig=REDACTED"),
              std::string::npos)
        << run.Stdout;
    EXPECT_EQ(run.Stdout.find("QUERYSECRET"), std::string::npos);
  }
  // Looked at once, after all three cases: none of the failed downloads may leave a branch or a
  // pull request behind.
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/pulls").empty());
}

TEST_F(CISuggest, FailuresAfterTheBranchExistsAndFinalizeWithoutABranch) {
  // The platform refuses: nothing pushed, no outputs.
  h.platform.ScriptSuggest({{500, R"({"message":"boom","status_code":500})"}});
  // The document is a local file that SetUp committed, so the platform's 500 is what stops the
  // step.
  auto run = h.Run("suggest", Inputs({{"INPUT_OPENAPI_DOC_LOCATION", "api.yaml"}}));
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  EXPECT_FALSE(h.Outputs().Values.contains("branch_name"));

  // Drops what the suggest run sent to GitHub, so that the check for no requests below speaks of
  // finalize alone.
  h.github.Clear();
  auto fin = h.Run("finalize", Inputs({}));
  EXPECT_EQ(fin.ExitCode, 1);
  EXPECT_NE(fin.Stderr.find("branch name is required"), std::string::npos) << fin.Stderr;
  EXPECT_TRUE(h.github.Requests().empty());

  // A suggestion branch whose pull request cannot be opened is removed, debug mode or not.
  h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main:refs/heads/vantorel-openapi-suggestion-7"});
  // GitHub answers 422 to a request that it understands but refuses, so the pull request fails
  // after the branch is already on origin.
  h.github.OnJSON("POST /repos/acme/sdk/pulls", json{{"message", "Validation Failed"}}, 422);
  // Debug mode is switched on to show the difference between the steps: it keeps the branch of a
  // suggest run that fails, but not that of a finalize run.
  auto failed = h.Run("finalize", Inputs({{"INPUT_BRANCH_NAME", "vantorel-openapi-suggestion-7"},
                                          {"INPUT_DEBUG", "true"}}));
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_NE(failed.Stderr.find("failed to create PR: "), std::string::npos) << failed.Stderr;
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
}

// The outputs file is a folder, so the step fails after the suggestion branch was pushed: the
// branch is removed again, unless the run is in debug mode, where it stays for inspection.
void FailAfterThePush(ActionsHarness& h, std::map<std::string, std::string> inputs, bool kept) {
  const stdfs::path folder = h.sandbox.home / "outputs-folder";
  stdfs::create_directories(folder);
  // Assignment replaces what the caller may have set, unlike emplace in Inputs. The map was passed
  // by value, so the caller's own stays as it was.
  inputs["INPUT_OPENAPI_DOC_LOCATION"] = "api.yaml";
  inputs["GITHUB_OUTPUT"] = folder.string();
  auto run = h.Run("suggest", inputs);
  EXPECT_EQ(run.ExitCode, 1) << run.Stdout << run.Stderr;
  const std::vector<std::string> branches = h.OriginBranches();
  // Without a kept branch the list has one entry, so this case must return before branches[1] is
  // read.
  if (!kept) {
    EXPECT_EQ(branches, (std::vector<std::string>{"main"})) << run.Stdout;
    EXPECT_NE(run.Stdout.find("Deleting branch vantorel-openapi-suggestion-"), std::string::npos) << run.Stdout;
    return;
  }
  // Fatal, so that a list that is too short is not indexed below; it returns from this helper
  // only, not from the test that called it.
  ASSERT_EQ(branches.size(), 2u) << run.Stdout;
  EXPECT_EQ(branches[0], "main");
  EXPECT_TRUE(branches[1].starts_with("vantorel-openapi-suggestion-")) << branches[1];
  EXPECT_EQ(run.Stdout.find("Deleting branch"), std::string::npos) << run.Stdout;
  // What was pushed is the step's commit of the suggested document.
  EXPECT_NE(h.sandbox.Git(h.sandbox.origin, {"show", "--stat", branches[1]}).find("openapi.yaml"), std::string::npos);
}

TEST_F(CISuggest, AFailureAfterThePushRemovesTheBranch) { FailAfterThePush(h, Inputs({}), false); }

TEST_F(CISuggest, AFailureAfterThePushKeepsTheBranchInDebugMode) {
  FailAfterThePush(h, Inputs({{"INPUT_DEBUG", "true"}}), true);
}

}  // namespace ci_suggest_test
