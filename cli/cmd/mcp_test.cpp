// `vantorel mcp deploy` through the built executable, against a fake tool platform on
// 127.0.0.1, with a stub `npm` (records its arguments, leaves the archive the real scripts
// would) and a stub browser opener (calls the login back) on PATH.
#include "cli/cmd/mcp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/text/strings.h"
#include "support/zip/zip.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace mcp_test {
namespace {

namespace fs = support::fs;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using tool_platform::cli::testing::FakePlatform;

// The build: "run build" and "run mirl:build" in the server folder, each recorded with the
// folder it ran in; the second copies the prepared archive to dist/mirl.zip. FAIL_SCRIPT names
// a script that fails instead.
constexpr const char* kStubNpm = R"(#!/bin/sh
echo "$(pwd) $*" >> "$NPM_LOG"
if [ "$2" = "$FAIL_SCRIPT" ]; then echo "script $2 broke" >&2; exit 3; fi
echo "> $2"
if [ "$2" = "mirl:build" ]; then mkdir -p dist && cp "$STUB_ZIP" dist/mirl.zip; fi
)";

// The browser: answers the login's callback with LOGIN_KEY, as the web application would.
constexpr const char* kStubOpener = R"(#!/bin/sh
cb=$(python3 -c 'import sys, urllib.parse as u; print(u.parse_qs(u.urlparse(sys.argv[1]).query)["cli_callback_url"][0])' "$1")
curl -s --noproxy '*' -o /dev/null "$cb?api_key=$LOGIN_KEY&project=web"
)";

constexpr const char* kPackage = R"({"name": "@acme/weather-server", "version": "1.4.0",
  "scripts": {"build": "tsc", "mirl:build": "node scripts/zip.js"}})";

// Two tools and one resource, matching the "Adding 2 tools and 1 resources" line. The resource's
// name and uri differ, so a test can tell which of them ends up in its URN.
constexpr const char* kTwoTools = R"({"version": "1", "tools": [{"name": "search", "description": "Search"},
  {"name": "fetch", "description": "Fetch"}], "resources": [{"name": "Data", "uri": "file:///data"}]})";

// `targets` is pasted under the "targets:" key, so it must bring its own two-space indentation; "
// {}\n" makes an empty map.
std::string Workflow(const std::string& targets) {
  return "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: openapi.yaml\ntargets:\n" + targets;
}
// Only one of the two targets is of the MCP kind, so a run without --target must pass over `sdk`
// and choose `weather`. Its empty deployment block allows deployment without naming a project.
const std::string kOneMcpTarget =
    "  sdk:\n    target: typescript\n    source: api\n"
    "  weather:\n    target: mcp-typescript\n    source: api\n    deployment: {}\n";

// Each test gets its own fake platform and its own temporary tree with a project, a home and a
// folder of stub programs. Tests change the workflow, archive, login or scripted answers first and
// then call Run, which points the executable at all of these through its environment.
struct McpDeploy : ::testing::Test {
  FakePlatform fake;
  std::string root, project, home, bin;

  void SetUp() override {
    ASSERT_TRUE(fake.Running());
    auto dir = fs::OS().MkdirTemp("", "mcp-deploy-test-*");
    ASSERT_TRUE(dir);
    root = *dir;
    project = root + "/project";
    home = root + "/home";
    bin = root + "/bin";
    Write(project + "/.vantorel/workflow.yaml", Workflow(kOneMcpTarget));
    Write(project + "/package.json", kPackage);
    Write(project + "/openapi.yaml", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n");
    // An empty sub-folder, used to start the command from below the project directory.
    ASSERT_FALSE(fs::OS().MkdirAll(project + "/src"));
    // The home starts without a profile, so a test that does not call Login has to go through the
    // browser login.
    ASSERT_FALSE(fs::OS().MkdirAll(home));
    // The stubs need the execute bits to be found as programs on PATH.
    Write(bin + "/npm", kStubNpm, 0755);
    Write(bin + "/xdg-open", kStubOpener, 0755);
    Archive(kTwoTools);
  }
  void TearDown() override { (void)fs::OS().RemoveAll(root); }

  void Write(const std::string& path, const std::string& text, unsigned mode = 0644) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(path)));
    ASSERT_FALSE(fs::OS().WriteFile(path, text, mode));
  }
  // The archive the stub build leaves, with `manifest` as its manifest.json.
  void Archive(const std::string& manifest) {
    // Finish is called on an rvalue and ends the writer's use, so both entries are added before
    // it. A later call to Archive overwrites the same stub.zip, which the stub npm copies during
    // the build.
    support::zip::Writer w;
    ASSERT_FALSE(w.AddFile("index.js", 0644, "export {};\n"));
    ASSERT_FALSE(w.AddFile("manifest.json", 0644, manifest));
    auto bytes = std::move(w).Finish();
    ASSERT_TRUE(bytes);
    Write(root + "/stub.zip", *bytes);
  }
  // A stored login with `key`, verified against the fake.
  void Login(const std::string& key) {
    // The profile is marked as current, points to the fake's address and has "web" as its default
    // project, which is what a run with neither a flag nor a configured project must use.
    Write(home + "/.mirl/profile.json",
          json{{"current", "local"},
               {"profiles",
                {{"local",
                  {{"secret", key}, {"defaultProjectSlug", "web"}, {"apiUrl", fake.URL()},
                   {"org", {{"id", "o1"}, {"name", "Acme"}, {"slug", "acme"}}},
                   {"projects", {{{"id", "p1"}, {"name", "Web"}, {"slug", "web"}}}}}}}}}
              .dump(2),
          0600);
  }

  // Runs `mcp deploy` with `args` after it, from `dir` or, if that is empty, from the project
  // directory.
  support::process::Output Run(std::vector<std::string> args, std::vector<std::string> env = {},
                               const std::string& dir = "") {
    args.insert(args.begin(), {"mcp", "deploy"});
    const char* path = std::getenv("PATH");
    // The stub folder comes first on PATH so that its npm and xdg-open hide real ones, while the
    // rest of PATH stays for the tools the stubs call, such as python3 and curl.
    std::vector<std::string> all{"HOME=" + home, "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
                                 "NO_COLOR=1", "VANTOREL_API_KEY=", "GITHUB_ACTIONS=",
                                 "VANTOREL_MIRL_URL=" + fake.URL(), "NPM_LOG=" + root + "/npm.log",
                                 "STUB_ZIP=" + root + "/stub.zip", "LOGIN_KEY=" + fake.ValidKey, "FAIL_SCRIPT="};
    // The caller's entries go after the defaults so that they take effect over them:
    // "FAIL_SCRIPT=build" replaces the empty FAIL_SCRIPT above.
    all.insert(all.end(), env.begin(), env.end());
    return support::testing::RunBinary(std::move(args), all, dir.empty() ? project : dir, std::chrono::seconds(90));
  }

  std::vector<std::string> NpmCalls() {
    // If npm never ran there is no log; the stream then fails to open, the loop reads nothing and
    // the result is empty. Checks that nothing was built rely on this.
    std::ifstream in(root + "/npm.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Bodies of the requests to exactly `path`, in the order the fake lists them, so an index into
  // the result tells which call it was.
  std::vector<json> Bodies(const std::string& path) {
    std::vector<json> out;
    for (const auto& r : fake.Requests())
      if (r.Path == path) out.push_back(json::parse(r.Body));
    return out;
  }
};

// The lines of `text` that hold one of `wanted`, in the order they appear.
std::vector<std::string> Picked(const std::string& text, const std::vector<std::string>& wanted) {
  // The wanted text is collected, not the line it was found in, so the result can be compared
  // directly with `wanted`. Equality then proves presence, order and a single occurrence: a text
  // found on two lines would appear twice.
  std::vector<std::string> out;
  for (const std::string& line : support::text::Split(text, "\n"))
    for (const std::string& w : wanted)
      if (line.find(w) != std::string::npos) out.push_back(w);
  return out;
}

// The error the root prints for a failed run: its last non-empty line of standard error.
std::string LastLine(const std::string& text) {
  auto lines = support::text::Split(text, "\n");
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines.empty() ? "" : lines.back();
}

// The full path with no stored login, started in project/src: browser login, both builds, push,
// and a new toolset that is filled, enabled and made public.
TEST_F(McpDeploy, LogsInBuildsPushesAndOpensThePublicToolsetFromASubFolder) {
  auto out = Run({}, {}, project + "/src");
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;

  // Only these lines are compared, so other output may appear between them, but they must come in
  // this order.
  const std::vector<std::string> road{
      "This command is experimental and may change or be removed in future releases.",
      "Deploying target 'weather' to Mirl (using default project)",
      "Not authenticated with Mirl. Starting authentication...",
      "Opening browser for Mirl authentication...",
      "Version: weather-server@1.4.0",
      "Building MCP server...",
      "Building Mirl deployment artifacts...",
      "Staging function weather-server from " + project + "/dist/mirl.zip...",
      "Deploying weather-server@1.4.0 to Mirl...",
      "Deployment successful!",
      "Setting up MCP server 'weather-server'...",
      "Creating new toolset...",
      "Created toolset: weather-server",
      "Adding 2 tools and 1 resources to toolset...",
      "Enabling MCP...",
      "Making MCP server public...",
      "MCP server is live!",
      "MCP URL: " + fake.URL() + "/mcp/acme-weather-server",
  };
  EXPECT_EQ(Picked(out.Stderr, road), road) << out.Stderr;
  EXPECT_THAT(out.Stdout, HasSubstr("> build\n"));  // the build's own output is shown
  // The login key must not appear in either output stream, although this run receives it through
  // the browser callback.
  EXPECT_THAT(out.Stdout + out.Stderr, Not(HasSubstr(fake.ValidKey)));

  // The recorded folder is the project directory even though the command was started in src.
  EXPECT_THAT(NpmCalls(), ElementsAre(project + " run build", project + " run mirl:build"));
  std::vector<std::string> paths;
  // Only neighbouring repeats are folded, so the order of different calls still shows. The three
  // toolset updates fold as well and are therefore counted separately below.
  for (const auto& r : fake.Requests())
    if (paths.empty() || paths.back() != r.Path) paths.push_back(r.Path);  // polls fold into one
  EXPECT_THAT(paths, ElementsAre("/rpc/keys.verify", "/rpc/assets.uploadFunctions", "/rpc/deployments.evolve",
                                 "/rpc/deployments.get", "/rpc/toolsets.get", "/rpc/toolsets.create",
                                 "/rpc/toolsets.update"));
  for (const auto& r : fake.Requests()) {
    if (!r.Path.starts_with("/rpc/toolsets.")) continue;
    EXPECT_EQ(r.Header.Get("Mirl-Key"), fake.ValidKey) << r.Path;
    // No project was given, so "web" has to come from the login: the stub browser sends
    // project=web in its callback.
    EXPECT_EQ(r.Header.Get("Mirl-Project"), "web") << r.Path;
  }
  auto created = Bodies("/rpc/toolsets.create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["name"], "weather-server");
  EXPECT_EQ(created[0]["description"], "MCP server for weather-server");
  auto updates = Bodies("/rpc/toolsets.update");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0]["tool_urns"], json({"tools:function:weather-server:search", "tools:function:weather-server:fetch"}));
  EXPECT_EQ(updates[0]["resource_urns"], json({"resources:function:weather-server:file:///data"}));
  // The whole body is compared, so enabling MCP must send these two fields and no others. The slug
  // puts the organisation before the server: "acme" and "weather-server" give
  // "acme-weather-server".
  EXPECT_EQ(updates[1], json({{"mcp_enabled", true}, {"mcp_slug", "acme-weather-server"}}));
  EXPECT_EQ(updates[2], json({{"mcp_is_public", true}}));
}

// The project: the flag, else the target's deployment block, else the login's default; a
// stored login that still verifies needs no browser. An archive without tools or resources
// sends no tool update, and a toolset found by the server's slug is reused.
TEST_F(McpDeploy, ProjectComesFromTheFlagThenTheDeploymentBlockThenTheLogin) {
  Login(fake.ValidKey);
  struct Case {
    std::string deployment;
    std::vector<std::string> flags;
    std::string line, project;
  } cases[] = {
      {"{}", {}, "Deploying target 'weather' to Mirl (using default project)", "web"},
      {"{project: api}", {}, "Deploying target 'weather' to Mirl project 'api'", "api"},
      {"{project: api}", {"--project", "docs"}, "Deploying target 'weather' to Mirl project 'docs'", "docs"},
  };
  // A manifest with neither tools nor resources, so the only updates expected below are enabling
  // and publishing.
  Archive(R"({"version": "1"})");
  // The fake lives through all the cases, so the first run creates the toolset and the later ones
  // must find it.
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Write(project + "/.vantorel/workflow.yaml",
          Workflow("  weather:\n    target: mcp-typescript\n    source: api\n    deployment: " + c.deployment + "\n"));
    // The fake's request list keeps growing, so each case remembers its length and examines only
    // what its own run added.
    std::size_t seen = fake.Requests().size();
    auto out = Run(c.flags);
    ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
    EXPECT_THAT(out.Stderr, HasSubstr(c.line));
    EXPECT_THAT(out.Stderr, Not(HasSubstr("Opening browser")));
    EXPECT_THAT(out.Stderr, HasSubstr(first ? "Created toolset: weather-server" : "Using existing toolset: weather-server"));
    EXPECT_THAT(out.Stderr, Not(HasSubstr("Adding ")));
    auto reqs = fake.Requests();
    std::vector<std::string> toolsets;
    for (std::size_t i = seen; i < reqs.size(); ++i) {
      // The key check is left out of the project comparison; every other request must carry the
      // project expected for this case.
      if (reqs[i].Path == "/rpc/keys.verify") continue;
      EXPECT_EQ(reqs[i].Header.Get("Mirl-Project"), c.project) << reqs[i].Path;
      if (reqs[i].Path == "/rpc/toolsets.update") toolsets.push_back(reqs[i].Body);
    }
    // Bodies are compared as text here, so the command must send compact JSON with its keys in the
    // order dump writes them, which is sorted for this library's default object type.
    EXPECT_THAT(toolsets, ElementsAre(json({{"mcp_enabled", true}, {"mcp_slug", "acme-weather-server"}}).dump(),
                                      json({{"mcp_is_public", true}}).dump()));
    first = false;
  }
}

// Once the push went through, a toolset that cannot be set up is a warning: the command
// succeeds and names the deployment. A failing look-up of the toolset still tries to create it.
TEST_F(McpDeploy, AFailedToolsetSetUpAfterThePushIsAWarning) {
  Login(fake.ValidKey);
  // The look-up and the creation both have to fail: a failed look-up alone leads on to creating
  // the toolset, which could still succeed.
  fake.Script("/rpc/toolsets.get", {.Status = 503, .Body = FakePlatform::ErrorBody("unavailable", "try later"), .Once = false});
  fake.Script("/rpc/toolsets.create", {.Status = 500, .Body = FakePlatform::ErrorBody("unexpected", "boom"), .Once = false});
  auto out = Run({});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Deployment successful!"));
  EXPECT_THAT(out.Stderr, HasSubstr("Creating new toolset..."));
  EXPECT_THAT(out.Stderr, HasSubstr("Failed to setup public MCP server: failed to create toolset: "));
  // The address comes from the push result, which deployExec prints in place of an MCP address.
  EXPECT_THAT(out.Stderr, HasSubstr("Deployment URL: " + fake.URL() + "/acme/web/deployments/dep-1"));
  EXPECT_THAT(out.Stderr, Not(HasSubstr("MCP server is live!")));
  // Without a created toolset there is nothing to fill, enable or publish.
  EXPECT_TRUE(Bodies("/rpc/toolsets.update").empty());
}

// Every failure before the push has gone through ends the command with its one line and exit
// code 1, and nothing after the failing step runs.
TEST_F(McpDeploy, FailuresEndWithOneLine) {
  // Each row gives the workflow, flags, extra environment and login state of one run, then the
  // error line and npm calls it must end with. The number of npm calls shows how far the run got:
  // none for target and login errors, one for a failed build, two for failed artifacts.
  struct Case {
    std::string name, workflow;
    std::vector<std::string> flags, env;
    bool login = true;
    std::string want;  // the error line, or its start when it ends with "..."
    // Calls as recorded by the stub but without the project path, which is why each one starts
    // with a space.
    std::vector<std::string> npm;
  } cases[] = {
      {"no workflow", "", {}, {}, true, "no workflow.yaml found. Run from a Vantorel project directory", {}},
      {"no targets", Workflow("  {}\n"), {}, {}, true, "no targets found in workflow.yaml", {}},
      {"no MCP target", Workflow("  sdk:\n    target: typescript\n    source: api\n"), {}, {}, true,
       "no mcp-typescript target found in workflow.yaml", {}},
      {"two MCP targets",
       Workflow("  a:\n    target: mcp-typescript\n    source: api\n  b:\n    target: mcp-typescript\n    source: api\n"),
       {}, {}, true, "multiple MCP targets found. Specify one with --target: [a b]", {}},
      {"another kind", Workflow(kOneMcpTarget), {"--target", "sdk"}, {}, true,
       "target 'sdk' is type 'typescript', not mcp-typescript", {}},
      {"unknown target", Workflow(kOneMcpTarget), {"-t", "nope"}, {}, true, "target 'nope' not found. Available: [sdk weather]",
       {}},
      {"no login", Workflow(kOneMcpTarget), {}, {"LOGIN_KEY=sk-planted"}, false,
       "failed to authenticate with Mirl: failed to authenticate with Mirl: failed to authenticate profile: ...", {}},
      {"failed build", Workflow(kOneMcpTarget), {}, {"FAIL_SCRIPT=build"}, true, "build failed: build failed: ...",
       {" run build"}},
      {"failed artifacts build", Workflow(kOneMcpTarget), {}, {"FAIL_SCRIPT=mirl:build"}, true,
       "build failed: mirl build failed: ...", {" run build", " run mirl:build"}},
  };
  for (const Case& c : cases) {
    // The npm log, the stored login and the workflow are removed before each row, so that none of
    // them carries over from the row before.
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(root + "/npm.log");
    (void)fs::OS().RemoveAll(home + "/.mirl");
    (void)fs::OS().RemoveAll(project + "/.vantorel");
    // An empty text means that no workflow file exists at all, which differs from a file without
    // targets.
    if (!c.workflow.empty()) Write(project + "/.vantorel/workflow.yaml", c.workflow);
    if (c.login) Login(fake.ValidKey);
    auto out = Run(c.flags, c.env);
    EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
    std::string line = LastLine(out.Stderr);
    // With a closing "...", the three dots are cut and the rest must start the line: "build
    // failed: build failed: ..." checks for "build failed: build failed: ". Otherwise the text
    // must end the line, which leaves room for a prefix before the message.
    if (c.want.ends_with("...")) {
      EXPECT_THAT(line, ::testing::StartsWith(c.want.substr(0, c.want.size() - 3))) << out.Stderr;
    } else {
      EXPECT_THAT(line, ::testing::EndsWith(c.want)) << out.Stderr;
    }
    EXPECT_THAT(out.Stderr, Not(HasSubstr("Deploying weather-server")));
    std::vector<std::string> npm;
    for (const std::string& call : NpmCalls()) npm.push_back(call.substr(project.size()));
    EXPECT_EQ(npm, c.npm);
  }
  // Checked once after the loop, since the fake holds the requests of all rows: none of them may
  // have reached the upload.
  for (const auto& r : fake.Requests()) EXPECT_NE(r.Path, "/rpc/assets.uploadFunctions");
}

// A refused upload is on the failing side of the push, so unlike a toolset error it gives exit
// code 1. "deployment failed: " is expected twice because deployExec puts its own prefix before an
// error that already starts with it.
TEST_F(McpDeploy, AFailedPushEndsWithOneLineAndSetsUpNoToolset) {
  Login(fake.ValidKey);
  fake.Script("/rpc/assets.uploadFunctions", {.Status = 500, .Body = FakePlatform::ErrorBody("unexpected", "disk full"), .Once = false});
  auto out = Run({});
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  EXPECT_THAT(LastLine(out.Stderr), HasSubstr("deployment failed: deployment failed: ")) << out.Stderr;
  EXPECT_THAT(out.Stderr, Not(HasSubstr("Deployment successful!")));
  for (const auto& r : fake.Requests()) EXPECT_FALSE(r.Path.starts_with("/rpc/toolsets.")) << r.Path;
}

// The deployment block is checked before the login and the build, so even with a valid stored
// login the run must leave no npm call and no request.
TEST_F(McpDeploy, ATargetWithoutDeploymentShowsTheLinesToAdd) {
  Login(fake.ValidKey);
  Write(project + "/.vantorel/workflow.yaml", Workflow("  weather:\n    target: mcp-typescript\n    source: api\n"));
  auto out = Run({});
  EXPECT_EQ(out.ExitCode, 1);
  // This message spans several lines, so it is searched for in the whole output; LastLine would
  // see only its end.
  EXPECT_THAT(out.Stderr, HasSubstr("deployment not configured for target 'weather'. Add the following to workflow.yaml:\n"
                                    "\ntargets:\n  weather:\n    deployment: {}"));
  EXPECT_TRUE(NpmCalls().empty());
  EXPECT_TRUE(fake.Requests().empty());
}

}  // namespace
}  // namespace mcp_test
