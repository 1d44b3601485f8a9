// `vantorel repro` against the fake platform service on 127.0.0.1 serving recorded CLI events:
// the reproduction directory, the workspace checks, the confirmation before the recorded
// workflow runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/cmd/repro.h"
#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/cmd/testdata/registry_harness.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace repro_test {

namespace fs = support::fs;
namespace sfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Runs the built vantorel binary as a child process against a fake platform living in the test
// process, then judges it by exit code, printed text, the files it leaves and the requests the
// fake received. Only the target parser is called directly. The Repro fixture prepares logins, a
// private home and temporary folder, and a list of events; its handler serves those events and
// records who asked for what, with a mutex over the data the handler and the test bodies share. A
// test sets events or configuration first, starts the binary, and reads the records or the
// reproduction directory afterwards. The last test swaps in a registry harness so that a stored
// document can be downloaded.
constexpr const char* kExec = "0b0c0d0e-1111-4222-8333-444455556666";

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception. Tests that care whether a file exists ask the file system
// instead. Binary mode keeps the bytes exact for the whole-file comparisons.
std::string Read(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The execution ID is what follows the last underscore and the workspace slug what follows the one
// before it; the rest is the organisation. "my_org_ws_<uuid>" therefore gives "my_org" and "ws":
// an organisation slug may hold underscores, while one in a workspace slug would move its front
// part into the organisation. "acme_<uuid>" has one underscore too few and fails on the format.
TEST(ParseReproTarget, SplitsFromTheRightAndChecksEachPart) {
  // An empty error marks a case that must parse; org and workspace are compared only then. UUIDs
  // are accepted with dashes, as 32 bare hex digits, in braces, or after a "urn:uuid:" prefix in
  // any letter case. The length is reported before the digits are judged: "not-a-uuid" has 10
  // characters, while the ID ending in "g" has a valid length and fails on its format.
  struct Case {
    std::string in, org, workspace, error;
  } cases[] = {
      {std::string("my_org_ws_") + kExec, "my_org", "ws", ""},
      {"acme_ws_0b0c0d0e11114222833344445555666a", "acme", "ws", ""},
      {std::string("acme_ws_{") + kExec + "}", "acme", "ws", ""},
      {std::string("acme_ws_URN:uuid:") + kExec, "acme", "ws", ""},
      {"acme_ws_", "", "", "execution ID must not be empty"},
      {std::string("acme_") + kExec, "", "", "target must be in format: {org-slug}_{workspace-slug}_{execution-id}"},
      {"acme" + std::string(kExec), "", "", "target must be in format: {org-slug}_{workspace-slug}_{execution-id}"},
      {std::string("_ws_") + kExec, "", "", "org slug and workspace slug must not be empty"},
      {"acme_ws_not-a-uuid", "", "", "execution ID must be a valid UUID: invalid UUID length: 10"},
      {"acme_ws_0b0c0d0e-1111-4222-8333-44445555666g", "", "", "execution ID must be a valid UUID: invalid UUID format"},
      {std::string(".._ws_") + kExec, "", "", "org slug \"..\" is not a valid slug"},
      {std::string("acme_a/b_") + kExec, "", "", "workspace slug \"a/b\" is not a valid slug"},
      {std::string("acme_.hidden_") + kExec, "", "", "workspace slug \".hidden\" is not a valid slug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = cli::cmd::parseReproTarget(c.in);
    if (!c.error.empty()) {
      // Must hold before the error is read on the next line. ASSERT leaves the whole test, so the
      // cases after a failing one don't run; the trace above names the input concerned.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->OrgSlug, c.org);
    EXPECT_EQ(got->WorkspaceSlug, c.workspace);
  }
}

class Repro : public ::testing::Test {
 protected:
  // A skip here returns from SetUp and keeps the test body from running, but GoogleTest still
  // calls TearDown, which must cope with a fixture that is only partly set up.
  void SetUp() override {
    if (!sfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    // Each key logs in to one workspace, which is how a test picks its starting point. The admin
    // test gets its messages only if the binary treats vantorel-self as the admin workspace.
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.AddKey("billing-key", "ws-2", "acme", "billing");
    platform_.AddKey("admin-key", "ws-admin", "vantorel", "vantorel-self");
    // The events made by Event carry the workspace ID ws-1, so these two records supply the slugs
    // that name the default directory, acme.payments. That holds even when the target on the
    // command line says acme/billing.
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", std::nullopt);
    auto dir = fs::OS().MkdirTemp("", "repro-*");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // TMPDIR is pointed at the tmp folder, so default reproduction directories land under dir_ and
    // vanish with it. MkdirAll returns an error value, hence false means success.
    for (const char* d : {"/home/.vantorel", "/tmp"}) ASSERT_FALSE(fs::OS().MkdirAll(dir_ + d));
    std::ofstream(dir_ + "/api.yaml") << "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\npaths:\n  /pets:\n    get:\n"
                                         "      operationId: listPets\n      responses:\n        '200':\n          description: ok\n";
    // The input location is absolute because the workflow runs inside the reproduction directory,
    // where a relative path would not find api.yaml. The output is relative, so out.yaml appears
    // in that directory exactly when the workflow has run. Tests use it as the sign of a run.
    workflow_ = "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: " + dir_ +
                "/api.yaml\n    output: out.yaml\ntargets: {}\n";
    // The first TARGET_GENERATE event has only a post-run config and the second a pre-run one.
    // Selection starts with the first and moves to the second, so gen.yaml must read "pre: true"
    // and the details must say "pre only". Only the second event carries a workflow and an error.
    SetEvents({Event("CLI_EXEC", {}),
               Event("TARGET_GENERATE", {{"generate_config_post_raw", "post: true\n"}, {"generate_target", "typescript"}}),
               Event("TARGET_GENERATE", {{"generate_config_pre_raw", "pre: true\n"}, {"workflow_pre_raw", workflow_},
                                         {"generate_target", "typescript"}, {"error", "boom"}})});
    // Returning true means the response is filled in; false declines the request. The handler
    // captures this, so it must not outlive the fixture's members.
    platform_.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // Any workspace ID is answered with the same events. The recorded path is therefore what
      // shows which workspace the command searched.
      if (req.Method == "GET" && req.Path.starts_with("/v1/workspace/") && req.Path.ends_with("/events")) {
        std::lock_guard lock(mu_);
        // Stores a compact form and not the real query string: the path, the two parameter values,
        // and the key, as in "/v1/workspace/ws-1/events?<execution id>&100 key=key".
        searches_.push_back(req.Path + "?" + req.Param("execution_id") + "&" + req.Param("limit") + " key=" +
                            req.Header.Get("x-api-key"));
        res.Header.Set("Content-Type", "application/json");
        res.Body = events_.dump();
        return true;
      }
      if (req.Path == "/v1/admin/workspace") {
        std::lock_guard lock(mu_);
        // Target is recorded here because it includes the query string, which the admin test
        // compares in full.
        admin_.push_back(req.Target + " key=" + req.Header.Get("x-api-key"));
        res.Header.Set("Content-Type", "application/json");
        // This ID differs from ws-2, the workspace billing-key belongs to, so a search under
        // ws-billing can only have taken its ID from this answer.
        res.Body = R"({"id":"ws-billing"})";
        return true;
      }
      return false;
    };
  }
  // The handler goes first: platform_ is declared before the mutex and the records, so it is
  // destroyed after them, and a late request would otherwise reach members that no longer exist.
  // dir_ is empty when SetUp skipped before making the folder, and then there is nothing to
  // remove.
  void TearDown() override {
    platform_.Other = nullptr;
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }

  static nlohmann::json Event(const std::string& type, const std::map<std::string, std::string>& extra) {
    nlohmann::json e = {{"id", "ev-" + type},
                        {"execution_id", kExec},
                        {"interaction_type", type},
                        {"workspace_id", "ws-1"},
                        {"created_at", "2024-05-06T07:08:09Z"},
                        {"local_started_at", "2024-05-06T07:08:00Z"},
                        {"vantorel_api_key_name", "ci-key"},
                        {"vantorel_version", "1.2.3"},
                        {"success", false}};
    // Assignment adds a field or replaces a default of the same name, so a caller can override
    // values such as workspace_id.
    for (const auto& [k, v] : extra) e[k] = v;
    return e;
  }
  // Replaces the whole list for later requests. An empty vector becomes an empty JSON array, not
  // null, which is what the test for missing events serves.
  void SetEvents(std::vector<nlohmann::json> events) {
    std::lock_guard lock(mu_);
    events_ = events;
  }
  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = cli::testing::LocalPlatformEnv(
        dir_ + "/home", {"TMPDIR=" + dir_ + "/tmp", "VANTOREL_ENVIRONMENT=local"});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  support::process::Output RunRepro(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), "repro");
    return support::testing::RunBinary(std::move(args), Env(std::move(extraEnv)), dir_);
  }
  std::string Target(const std::string& org = "acme", const std::string& ws = "payments") const {
    return org + "_" + ws + "_" + kExec;
  }
  // Holds for runs without --directory, and only while the events belong to ws-1.
  std::string Repo(const std::string& rel = "") const { return dir_ + "/tmp/acme.payments" + (rel.empty() ? "" : "/" + rel); }

  pfake::FakePlatform platform_{cli::testing::kLocalPlatformPort};
  std::string dir_, workflow_;
  // Guards events_, searches_ and admin_, which the request handler and the test bodies both
  // touch.
  std::mutex mu_;
  nlohmann::json events_;
  std::vector<std::string> searches_, admin_;
};

TEST_F(Repro, RebuildsTheGenerationsInputsAndRunsThemWithYes) {
  auto out = RunRepro({Target(), "--yes"});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  for (const char* line : {"Already authenticated to workspace acme/payments",
                           "Fetching CLI events for execution ID: 0b0c0d0e-1111-4222-8333-444455556666",
                           "Found 3 events (CLI_EXEC, TARGET_GENERATE, TARGET_GENERATE)",
                           "Found generation event for target: typescript", "Generation Details:",
                           "  Created At: 2024-05-06T07:08:09Z", "/org/acme/payments", "  API Key Name: ci-key",
                           "  CLI Version: 1.2.3", "  Error: boom", "  Config: gen.yaml (pre only)",
                           "  Workflow: available (pre only)",
                           "Source namespace or revision digest missing - will use original workflow",
                           "Using original workflow (--use-raw-workflow enabled)", "Reproduction files created successfully",
                           "To reproduce the generation, run:"}) {
    // Both streams are searched as one text, so the test pins the wording but not the stream or
    // the order of the lines.
    EXPECT_THAT(all, HasSubstr(line));
  }
  {
    std::lock_guard lock(mu_);
    ASSERT_EQ(searches_.size(), 1u);
    EXPECT_EQ(searches_[0], std::string("/v1/workspace/ws-1/events?") + kExec + "&100 key=key");
  }
  EXPECT_EQ(Read(Repo(".vantorel/gen.yaml")), "pre: true\n") << "the event that recorded the pre-run gen.yaml wins";
  EXPECT_EQ(Read(Repo(".vantorel/workflow.original.yaml")), workflow_);
  EXPECT_EQ(Read(Repo(".vantorel/workflow.yaml")), workflow_);
  auto events = nlohmann::json::parse(Read(Repo(".vantorel/logs/repro-cli-events.json")), nullptr, false);
  ASSERT_TRUE(events.is_array());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["interaction_type"], "TARGET_GENERATE");
  EXPECT_EQ(events[2]["error"], "boom");
  // The fake sends the events as compact JSON, so this indentation shows that the command formats
  // the file itself.
  EXPECT_THAT(Read(Repo(".vantorel/logs/repro-cli-events.json")), HasSubstr("\n  {\n    \""));
  EXPECT_TRUE(sfs::exists(Repo(cli::cmd::kReproMarker)));
  // The recorded workflow ran in the directory: its source's output is there.
  EXPECT_THAT(Read(Repo("out.yaml")), HasSubstr("listPets")) << all;

  // A second repro of the same execution rebuilds the same tree.
  std::ofstream(Repo("stale.txt")) << "left from before";
  // The marker left by the first run is what permits emptying the directory here. This run also
  // covers the short form of --yes.
  auto again = RunRepro({Target(), "-y"});
  ASSERT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
  EXPECT_THAT(again.Stdout + again.Stderr, HasSubstr("already exists, cleaning it out"));
  EXPECT_FALSE(sfs::exists(Repo("stale.txt")));
  EXPECT_EQ(Read(Repo(".vantorel/gen.yaml")), "pre: true\n");
  EXPECT_THAT(Read(Repo("out.yaml")), HasSubstr("listPets"));
}

// The files are built and the workflow is shown before the refusal, so the directory is complete
// although the exit code is 1. Declining at a terminal exits with 0 instead.
TEST_F(Repro, WithoutATerminalOrYesNothingRuns) {
  auto out = RunRepro({Target()});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_THAT(out.Stderr, HasSubstr("not running the recorded workflow without confirmation"));
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("The reproduction runs vantorel run --output=console in"));
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("location: " + dir_ + "/api.yaml")) << "the workflow is shown";
  EXPECT_EQ(Read(Repo(".vantorel/workflow.yaml")), workflow_) << "the files are made";
  EXPECT_FALSE(sfs::exists(Repo("out.yaml"))) << "the workflow did not run";
}

TEST_F(Repro, OnATerminalTheUserDecides) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  std::vector<std::string> env = Env({"TERM=xterm-256color", "NO_COLOR="});
  // Takes out the default NO_COLOR=1, since adding the other entry alone would leave both in the
  // environment.
  env.erase(std::remove(env.begin(), env.end(), std::string("NO_COLOR=1")), env.end());
  const std::string command = "cd " + cli::testing::Quote(dir_) + " && " +
                              cli::testing::Quote(support::testing::Binary().string()) + " repro " + Target();
  {
    cli::testing::Tmux t(env);
    t.Start(command);
    ASSERT_TRUE(t.WaitForText("Run the recorded workflow now?")) << t.Screen();
    t.Keys({"Enter"});  // the default is no
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    EXPECT_FALSE(sfs::exists(Repo("out.yaml")));
  }
  {
    // The declined run left a directory with the marker, so this one may empty it, rebuild it and
    // ask again.
    cli::testing::Tmux t(env);
    t.Start(command);
    ASSERT_TRUE(t.WaitForText("Run the recorded workflow now?")) << t.Screen();
    t.Keys({"y", "Enter"});
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    EXPECT_THAT(Read(Repo("out.yaml")), HasSubstr("listPets")) << t.Screen();
  }
}

TEST_F(Repro, RefusesUnsafeSlugsForeignDirectoriesAndOutputsOutsideTheDirectory) {
  auto dots = RunRepro({std::string(".._payments_") + kExec, "--yes"});
  EXPECT_EQ(dots.ExitCode, 1);
  EXPECT_THAT(dots.Stderr, HasSubstr("invalid target format: org slug \"..\" is not a valid slug"));
  // The slug is refused before anything is created, so the temporary folder stays empty.
  EXPECT_TRUE(sfs::is_empty(dir_ + "/tmp"));

  // A folder that holds files repro did not make is left alone.
  sfs::create_directories(dir_ + "/mine");
  std::ofstream(dir_ + "/mine/notes.txt") << "keep me";
  // --yes answers only the question about running the workflow; it does not permit emptying a
  // folder that lacks the marker.
  auto foreign = RunRepro({Target(), "--directory", dir_ + "/mine", "--yes"});
  EXPECT_EQ(foreign.ExitCode, 1);
  EXPECT_THAT(foreign.Stderr, HasSubstr("is not empty and was not created by repro"));
  EXPECT_EQ(Read(dir_ + "/mine/notes.txt"), "keep me");
  EXPECT_FALSE(sfs::exists(dir_ + "/mine/.vantorel"));
  // An empty one is used.
  sfs::create_directories(dir_ + "/empty");
  auto empty = RunRepro({Target(), "--directory", dir_ + "/empty", "--yes"});
  ASSERT_EQ(empty.ExitCode, 0) << empty.Stderr;
  EXPECT_TRUE(sfs::exists(dir_ + "/empty/out.yaml"));

  // The recorded workflow may not write outside the directory.
  SetEvents({Event("TARGET_GENERATE",
                   {{"generate_config_pre_raw", "pre: true\n"},
                    {"workflow_pre_raw", "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: " + dir_ +
                                             "/api.yaml\n    output: ../../escaped.yaml\ntargets: {}\n"}})});
  // From dir_/tmp/acme.payments, "../../escaped.yaml" climbs two levels to dir_/escaped.yaml, the
  // path checked below.
  auto escape = RunRepro({Target(), "--yes"});
  EXPECT_EQ(escape.ExitCode, 1);
  EXPECT_THAT(escape.Stderr, HasSubstr("the output \"../../escaped.yaml\" of source pets leaves the reproduction directory"));
  EXPECT_FALSE(sfs::exists(dir_ + "/escaped.yaml"));
}

TEST_F(Repro, MissingEventsAndGenerationEvents) {
  SetEvents({});
  auto none = RunRepro({Target(), "--yes"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_THAT(none.Stderr, HasSubstr(std::string("no CLI events found for execution ID: ") + kExec));
  // Events exist this time but none is a generation, which is a separate error; it lists the types
  // found in the order they were served.
  SetEvents({Event("CLI_EXEC", {}), Event("LINT", {})});
  auto noGen = RunRepro({Target(), "--yes"});
  EXPECT_EQ(noGen.ExitCode, 1);
  EXPECT_THAT(noGen.Stderr, HasSubstr(std::string("no generation event found for execution ID: ") + kExec +
                                      " (found interaction types: CLI_EXEC, LINT)"));
  auto args = RunRepro({});
  EXPECT_EQ(args.ExitCode, 1);
  EXPECT_THAT(args.Stderr, HasSubstr("exactly one argument required: {org-slug}_{workspace-slug}_{execution-id}"));
}

TEST_F(Repro, SwitchesToAKeySavedForTheWorkspaceAndChecksWhereItLeads) {
  // Logged in to acme/payments through the configuration; a key is saved for acme/billing.
  std::ofstream(dir_ + "/home/.vantorel/config.yaml")
      << "vantorel_api_key: key\nvantorel_workspace_id: ws-1\nworkspace_api_keys:\n  acme@billing: billing-key\n"
         "  acme@wrong: key\n";
  auto out = RunRepro({Target("acme", "billing"), "--yes"}, {"VANTOREL_API_KEY="});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("Switching to workspace acme/billing"));
  {
    std::lock_guard lock(mu_);
    ASSERT_EQ(searches_.size(), 1u);
    EXPECT_THAT(searches_[0], HasSubstr("key=billing-key"));
  }
  // The switch is saved: the configuration's main key is now the billing one, and the next run in
  // this test starts from that login.
  EXPECT_THAT(Read(dir_ + "/home/.vantorel/config.yaml"), HasSubstr("vantorel_api_key: billing-key"));

  // A key saved under a workspace's name that logs in elsewhere is not used.
  auto wrong = RunRepro({Target("acme", "wrong"), "--yes"}, {"VANTOREL_API_KEY="});
  EXPECT_EQ(wrong.ExitCode, 1);
  EXPECT_THAT(wrong.Stderr, HasSubstr("failed to switch to workspace acme/wrong: authenticated to acme/payments but "
                                      "expected acme/wrong"));
}

// One lookup by slugs gives ws-billing, and the event search must then use that ID and not
// ws-admin, the workspace of the login.
TEST_F(Repro, AnAdminLoginResolvesTheWorkspaceAndSearchesThere) {
  auto out = RunRepro({Target("acme", "billing"), "--yes"}, {"VANTOREL_API_KEY=admin-key"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("Using admin workspace credentials to access acme/billing"));
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("Resolved workspace acme/billing to ID: ws-billing"));
  std::lock_guard lock(mu_);
  ASSERT_EQ(admin_.size(), 1u);
  EXPECT_EQ(admin_[0], "/v1/admin/workspace?organization_slug=acme&workspace_slug=billing key=admin-key");
  ASSERT_EQ(searches_.size(), 1u);
  EXPECT_THAT(searches_[0], HasSubstr("/v1/workspace/ws-billing/events?"));
}

// The document the generation used comes from the registry; the workflow is pointed at it.
class ReproRegistry : public cli::testing::registry::RegistryHarness {};

// The recorded input sits under the reserved .invalid domain, which never resolves, so exit code 0
// is possible only if the run reads the downloaded snapshot.
TEST_F(ReproRegistry, DownloadsTheSnapshotAndRewritesTheSources) {
  const nlohmann::json lock = PushA();
  const std::string digest = lock["sourceRevisionDigest"];
  ASSERT_EQ(digest.rfind("sha256:", 0), 0u);
  platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
  platform_.AddOrganization("org-1", "Acme", "acme", std::nullopt);
  const std::string recorded =
      "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: https://example.invalid/api.yaml\n"
      "    overlays:\n      - location: fix.yaml\n    output: merged.yaml\n"
      "    registry:\n      location: registry.vantorel.dev/acme/payments/pet-store\ntargets: {}\n";
  nlohmann::json event = {{"id", "ev-1"}, {"execution_id", kExec}, {"interaction_type", "TARGET_GENERATE"},
                          {"workspace_id", "ws-1"}, {"created_at", "2024-05-06T07:08:09Z"},
                          {"local_started_at", "2024-05-06T07:08:00Z"}, {"vantorel_api_key_name", "ci"},
                          {"vantorel_version", "1.2.3"}, {"success", false}, {"source_namespace_name", "pet-store"},
                          {"source_revision_digest", digest}, {"generate_config_pre_raw", "pre: true\n"},
                          {"workflow_pre_raw", recorded}};
  const std::string body = nlohmann::json::array({event}).dump();
  // Answers the event search itself and passes other requests to the harness's Serve; without that
  // the download would find no registry.
  platform_.Other = [this, body](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    if (req.Method == "GET" && req.Path == "/v1/workspace/ws-1/events") {
      res.Header.Set("Content-Type", "application/json");
      res.Body = body;
      return true;
    }
    return Serve(req, res);
  };
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/tmp"));
  auto out = Cli("a", {"repro", std::string("acme_payments_") + kExec, "--yes"},
                 {"TMPDIR=" + dir_ + "/tmp", "VANTOREL_ENVIRONMENT=local"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  const std::string repo = dir_ + "/tmp/acme.payments/.vantorel/";
  EXPECT_THAT(Read(repo + "snapshotted.openapi.yaml"), HasSubstr("operationId: getPet"));
  EXPECT_EQ(Read(repo + "workflow.original.yaml"), recorded);
  // The snapshot is already merged and overlaid, so the source keeps a single local input and
  // loses its overlays, output and registry entries. The location is relative to the reproduction
  // directory, where the workflow runs. Comparing the full text also catches entries that should
  // have been dropped.
  EXPECT_EQ(Read(repo + "workflow.yaml"),
            "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: .vantorel/snapshotted.openapi.yaml\n"
            "targets: {}\n");
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("Modified workflow to use local merged/overlayed spec"));
}

}  // namespace repro_test
