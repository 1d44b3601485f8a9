// Source snapshots, registry tags, API-key choice and change reports, against the platform's
// registry side on 127.0.0.1.
#include "cli/internal/run/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/internal/config/config.h"
#include "cli/internal/download/registry.h"
#include "cli/internal/download/registry_testing.h"
#include "cli/internal/run/changes.h"
#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "config/workflow/load.h"
#include "core/events/keys.h"
#include "support/testing/env.h"

namespace {

namespace run = cli::run;
namespace wf = config::workflow;
namespace stdfs = std::filesystem;
using run::testing::FindStep;
using run::testing::ReadText;
using support::testing::ScopedEnv;

// The cases cover the places where a word breaks. In "PetStore V2" the breaks fall between "t" and
// "S", at the space, and between "V" and "2", which gives "pet-store-v-2". In "HTTPServer" the run
// of capitals stays together up to its last letter, because "S" is followed by a lower-case
// letter. "--a  b--" shows that repeated separators count as one and that those at either end
// leave no "-" behind.
TEST(RegistryNames, KebabCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"petStore", "pet-store"},   {"PetStore V2", "pet-store-v-2"}, {"pet_store.api", "pet-store-api"},
      {"HTTPServer", "http-server"}, {"api", "api"},                 {"v2Api", "v-2-api"},
      {"--a  b--", "a-b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(run::kebabCase(in), want) << in;
}

// Fixture that joins a temporary project with a registry session, so a test writes a workflow
// file, builds a runner on it and looks at the registry's side of the outcome. The session
// supplies the login context, the registry's request list and the captured log; the environment
// guards in env_ live until TearDown.
class Registry : public run::testing::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    // A skip requested by the base class does not leave this function by itself, so it is tested
    // here before a session is started. TearDown copes with the session_ that then stays null.
    if (IsSkipped()) return;
    session_ = std::make_unique<cli::testing::RegistrySession>();
    // A null value stands for an unset variable. The tests may themselves run in a CI job, whose
    // own GITHUB_REF would add a branch tag and whose GITHUB_ACTIONS would change the API-key
    // choice.
    for (const char* v : {"GITHUB_ACTIONS", "GITHUB_REF", "GITHUB_HEAD_REF", "VANTOREL_ACTIVE_BRANCH"}) {
      env_.push_back(std::make_unique<ScopedEnv>(v, nullptr));
    }
  }
  void TearDown() override {
    // The comparison function is process-wide, and one test registers a lambda that refers to a
    // local vector of that test. Removing it here keeps a later test from calling into a vector
    // that is gone.
    run::SetGetChanges({});
    env_.clear();
    session_.reset();
    Project::TearDown();
  }
  // Adds a version to the login context. The org and workspace are those the user is logged in to,
  // not those of a registry location, so a test provokes a mismatch by changing either side.
  support::Context SessionCtx(const std::string& org = "acme", const std::string& workspace = "payments") {
    return support::WithValue(session_->Ctx(org, workspace), core::events::VersionContextKey, std::string("1.4.2"));
  }
  std::unique_ptr<run::Workflow> NewRunner(const support::Context& ctx, std::vector<run::Opt> options = {}) {
    // NewWorkflow receives no path, so the current directory is what ties the runner to this
    // test's project. The workflow file must therefore be written before NewRunner is called.
    std::filesystem::current_path(dir_);
    auto w = run::NewWorkflow(ctx, options);
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().Message());
    // A failed construction is recorded as a test failure but still returns, with a null pointer,
    // so callers assert on the pointer before using it.
    return w ? std::move(*w) : nullptr;
  }
  // Unlike a ScopedEnv local to a loop, this setting lasts for the rest of the test.
  void Env(const char* name, const char* value) { env_.push_back(std::make_unique<ScopedEnv>(name, value)); }
  // A document with a local reference, as a source of the project.
  void WriteDocument(const std::string& title = "Pets", const std::string& version = "1.0.0") {
    // Title and version are parameters because the tests look for them later: the title tells an
    // old document from a new one, and the version turns up as a tag in the lock entry.
    Write("api/openapi.yaml", "openapi: 3.0.3\ninfo:\n  title: " + title + "\n  version: " + version +
                                  "\npaths:\n  /pets:\n    get:\n      operationId: listPets\n      responses:\n"
                                  "        '200':\n          description: ok\n          content:\n"
                                  "            application/json:\n              schema:\n"
                                  "                $ref: './pet.yaml'\n");
    // "type: object" occurs in this file and not in the main document, so finding it in a
    // downloaded bundle proves that the referenced file was uploaded too.
    Write("api/pet.yaml", "type: object\nproperties:\n  name:\n    type: string\n");
  }

  std::unique_ptr<cli::testing::RegistrySession> session_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Checks the tag list built from the CI environment, the tags given by flag and the lint result.
// One runner serves all cases, since getRegistryTags is called directly and no source is run;
// a.yaml is therefore not needed on disk.
TEST_F(Registry, Tags) {
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  petstore:\n    inputs:\n      - location: a.yaml\n");
  auto w = NewRunner(SessionCtx());
  ASSERT_TRUE(w);
  struct Case {
    const char* name;
    // In a pull request the tag comes from GITHUB_HEAD_REF, so "feature/login" gives
    // "feature-login" and "refs/pull/12/merge" is ignored. For a push "refs/heads/" is cut off,
    // leaving "main", while "refs/tags/release" keeps its prefix and becomes "refs-tags-release".
    // VANTOREL_ACTIVE_BRANCH goes before both and is trimmed, so " dev/x " gives "dev-x".
    std::vector<std::pair<const char*, const char*>> env;
    // A flag value may carry brackets or a "source:" prefix. For the source petstore, "[beta]"
    // gives "beta", "petstore: y " gives "y", "other:x" belongs to another source and is dropped,
    // and "latest" is not listed twice. One malformed value, such as "a:b:c", fails the whole call
    // even when the values beside it are fine.
    std::vector<std::string> registryTags;
    // Empty for code samples, which belong to no source. The prefix then has to be empty as well:
    // ":x" applies and "petstore:z" does not.
    std::string source;
    // After a lint failure the list shrinks to "latest": both the branch tag "main" and the flag
    // tag "beta" are left out, so a document that failed does not take over those names.
    bool lintFailed = false;
    // Compared with its order: "latest" first, then the branch, then the flags as given. A
    // generated branch, or one like "fix#12" that makes no valid tag, is left out without an
    // error, whereas a bad flag value is an error.
    std::vector<std::string> want;
    // When not empty, the call has to fail with exactly this message, and want is not looked at.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"outside CI", {}, {}, "petstore", false, {"latest"}, ""},
      {"pull request", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/pull/12/merge"}, {"GITHUB_HEAD_REF", "feature/login"}},
       {}, "petstore", false, {"latest", "feature-login"}, ""},
      {"push", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/heads/main"}}, {}, "petstore", false, {"latest", "main"}, ""},
      {"tag ref", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/tags/release"}}, {}, "petstore", false,
       {"latest", "refs-tags-release"}, ""},
      {"active branch wins", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/heads/main"}, {"VANTOREL_ACTIVE_BRANCH", " dev/x "}},
       {}, "petstore", false, {"latest", "dev-x"}, ""},
      {"generated branch", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/heads/vantorel-sdk-regen-1700000000"}}, {},
       "petstore", false, {"latest"}, ""},
      {"branch that is no valid tag", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/heads/fix#12"}}, {}, "petstore",
       false, {"latest"}, ""},
      {"branch outside CI", {{"GITHUB_REF", "refs/heads/main"}}, {}, "petstore", false, {"latest"}, ""},
      {"flag forms", {}, {"[beta]", "other:x", "petstore: y ", "latest"}, "petstore", false, {"latest", "beta", "y"}, ""},
      {"lint failure", {{"GITHUB_ACTIONS", "true"}, {"GITHUB_REF", "refs/heads/main"}}, {"beta"}, "petstore", true,
       {"latest"}, ""},
      {"two colons", {}, {"beta", "a:b:c"}, "petstore", false, {}, "invalid tag format: a:b:c"},
      {"not a tag", {}, {"bad tag!"}, "petstore", false, {}, "invalid tag format: bad tag!"},
      {"code samples", {}, {":x", "petstore:z"}, "", false, {"latest", "x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that the variables of one case are undone before the next one
    // starts; a GITHUB_REF left over from a push would otherwise add its branch to later cases.
    std::vector<std::unique_ptr<ScopedEnv>> scoped;
    for (const auto& [k, v] : c.env) scoped.push_back(std::make_unique<ScopedEnv>(k, v));
    // Assigned afresh for each case, as the runner is shared and would otherwise keep the flags of
    // the case before.
    w->RegistryTags = c.registryTags;
    // A default-constructed Error means that lint passed; the text of the other one plays no part
    // in the result.
    auto tags = w->getRegistryTags(SessionCtx(), c.source, c.lintFailed ? support::New("lint") : support::Error());
    if (!c.error.empty()) {
      ASSERT_FALSE(tags);
      EXPECT_EQ(tags.error().Message(), c.error);
    } else {
      ASSERT_TRUE(tags) << tags.error().Message();
      EXPECT_EQ(*tags, c.want);
    }
  }
}

// Checks which key goes with a registry location. A key stored for the org and workspace is taken
// first; failing that, the login's own key is used if org and workspace both match. Otherwise the
// result is an error or, for one special login outside CI, an instruction to skip.
TEST_F(Registry, APIKeyChoice) {
  // The returned Error is true on failure, hence ASSERT_FALSE. This entry lets the first case
  // succeed although its login, acme/payments, differs from the requested stored/ws.
  ASSERT_FALSE(cli::config::SetWorkspaceAPIKey("stored", "ws", "stored-key"));
  // Needed for the text of the messages. The decision rests on the org and workspace passed beside
  // it, so "o/w" need not agree with them.
  const std::string loc = "registry.vantorel.dev/o/w/ns";
  struct Case {
    const char* name;
    // The first two are the login and the last two are the location's. When both parts differ, as
    // with vantorel-self/ops against other/payments, the message names the org, so the org is
    // compared before the workspace.
    std::string loginOrg, loginWorkspace, org, workspace;
    // CI changes two results: the advice to log out is dropped from the message, and the
    // vantorel-self login gets the mismatch error instead of a skip.
    bool actions;
    std::string key;
    // A skip is a success with an empty key, so a caller has to test Skip before it uses Key.
    bool skip;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"stored key", "acme", "payments", "stored", "ws", false, "stored-key", false, ""},
      {"the login's workspace", "acme", "payments", "acme", "payments", false, cli::testing::RegistrySession::Platform::kKey,
       false, ""},
      {"another workspace", "acme", "payments", "acme", "cards", false, "", false,
       "current authenticated workspace payments does not match provided location " + loc + " run `vantorel auth logout`"},
      {"another workspace in CI", "acme", "payments", "acme", "cards", true, "", false,
       "current authenticated workspace payments does not match provided location " + loc},
      {"another organisation", "acme", "payments", "other", "payments", false, "", false,
       "current authenticated org acme does not match provided location " + loc + " run `vantorel auth logout`"},
      {"vantorel-self", "vantorel-self", "ops", "other", "payments", false, "", true, ""},
      {"vantorel-self in CI", "vantorel-self", "ops", "other", "payments", true, "", false,
       "current authenticated org vantorel-self does not match provided location " + loc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set and undone per case, because the choice reads the variable during the call.
    ScopedEnv actions("GITHUB_ACTIONS", c.actions ? "true" : nullptr);
    auto got = run::getAndValidateAPIKey(session_->Ctx(c.loginOrg, c.loginWorkspace), c.org, c.workspace, loc);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Skip, c.skip);
    EXPECT_EQ(got->Key, c.key);
  }
}

// Follows a source without a registry block through its first push. The location has to be made up
// from the login, acme/payments, and the source name, petStore turned into pet-store. The test
// then checks the lock entry, the rewritten workflow file and the content stored in the registry.
TEST_F(Registry, FirstPushWritesTheRegistryBlockAndAllFourLockKeys) {
  WriteDocument();
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  petStore:\n    inputs:\n      - location: api/openapi.yaml\n");
  auto ctx = SessionCtx();
  auto w = NewRunner(ctx, {run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto out = w->RunSource(ctx, w->RootStep, "petStore", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  auto tracking = FindStep(w->RootStep, "Tracking OpenAPI Changes");
  ASSERT_TRUE(tracking);
  // RunSource reports a failed upload as a warning and still succeeds, so the empty error above
  // proves nothing about the push. The step's status does, and the log is printed because it holds
  // the reason.
  EXPECT_EQ(tracking->GetStatus().String(), "success") << session_->Log();
  EXPECT_TRUE(FindStep(tracking, "Snapshotting Resolved Layer"));
  EXPECT_TRUE(FindStep(tracking, "Storing OpenAPI Revision"));

  // at() throws if the source has no lock entry, which ends the test here instead of at a
  // confusing comparison further down.
  const wf::SourceLock& lock = w->lockfile->Sources.at("petStore");
  EXPECT_EQ(lock.SourceNamespace, "pet-store");
  // rfind with position 0 can match at the start alone, so this tests for the prefix. The digest
  // itself depends on the uploaded bytes and is checked by the download below.
  EXPECT_EQ(lock.SourceRevisionDigest.rfind("sha256:", 0), 0u);
  EXPECT_EQ(lock.SourceBlobDigest.rfind("sha256:", 0), 0u);
  // Outside CI there is no branch tag. "1.0.0" is the info.version that WriteDocument put into the
  // document.
  EXPECT_EQ(lock.Tags, (std::vector<std::string>{"latest", "1.0.0"}));
  const std::string saved = ReadText(dir_ + "/.vantorel/workflow.yaml");
  EXPECT_NE(saved.find("location: registry.vantorel.dev/acme/payments/pet-store"), std::string::npos) << saved;
  // While running, the source's local input is replaced by an absolute path, but in a copy.
  // Finding the relative path here shows that the copy did not leak into the saved file.
  EXPECT_NE(saved.find("location: api/openapi.yaml"), std::string::npos) << saved;  // inputs as written

  // The revision comes back whole: the document and the file it references.
  wf::VantorelRegistryDocument ref{.OrganizationSlug = "acme", .WorkspaceSlug = "payments",
                                   .NamespaceID = "acme/payments/pet-store", .NamespaceName = "pet-store",
                                   .Reference = lock.SourceRevisionDigest};
  // Fetched by digest and not by tag, so the download is exactly the revision that the lock entry
  // names.
  auto back = cli::download::DownloadRegistryOpenAPIBundle(ctx, ref, dir_ + "/back");
  ASSERT_TRUE(back) << back.error().Message();
  const std::string root = ReadText((*back)->LocalFilePath);
  EXPECT_NE(root.find("title: Pets"), std::string::npos) << root;
  EXPECT_EQ((*back)->BlobDigest, lock.SourceBlobDigest);
  bool referenced = false;
  // The name of the referenced file inside the bundle is not part of what is checked, so each file
  // next to the document is searched for the content of pet.yaml.
  for (const auto& e : stdfs::recursive_directory_iterator(stdfs::path((*back)->LocalFilePath).parent_path())) {
    referenced = referenced || ReadText(e.path().string()).find("type: object") != std::string::npos;
  }
  EXPECT_TRUE(referenced);
}

// A source whose single input already lives in the registry has nothing to upload. Its lock entry
// has to take over the namespace and digests of that existing revision, and the workflow file must
// not gain a registry block.
TEST_F(Registry, SingleRegistryInputRecordsItsRevisionWithoutAPush) {
  const auto pushed = session_->Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.0.3\ninfo: {title: P, version: x}\npaths: {}\n"}},
                                     "openapi/bundle/openapi.yaml", {"main"});
  const std::string workflow =
      "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: registry.vantorel.dev/acme/payments/pets:main\n";
  Write(".vantorel/workflow.yaml", workflow);
  auto ctx = SessionCtx();
  auto w = NewRunner(ctx, {run::WithSkipLinting()});
  ASSERT_TRUE(w);
  // Counted after the Push that sets up the revision, so that its uploads are not blamed on the
  // run. Comparing the two counts leaves reads out of it; the run may make as many of those as it
  // needs.
  const std::size_t pushes = [&] {
    std::size_t n = 0;
    for (const auto& r : session_->platform().registry.Requests()) n += r.rfind("PUT ", 0) == 0 ? 1 : 0;
    return n;
  }();
  auto out = w->RunSource(ctx, w->RootStep, "api", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  std::size_t after = 0;
  for (const auto& r : session_->platform().registry.Requests()) after += r.rfind("PUT ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(after, pushes);
  const wf::SourceLock& lock = w->lockfile->Sources.at("api");
  EXPECT_EQ(lock.SourceNamespace, "pets");
  // Both digests have to be those handed back by the setup push. A repackaged copy with other
  // bytes would show up here.
  EXPECT_EQ(lock.SourceRevisionDigest, pushed.ManifestDigest);
  EXPECT_EQ(lock.SourceBlobDigest, pushed.BlobDigest);
  // The lock lists the tag computed for this run, "latest", and not the "main" by which the input
  // was addressed.
  EXPECT_EQ(lock.Tags, std::vector<std::string>{"latest"});
  // Compared as a whole, so even a rewrite that merely changed the formatting would fail.
  EXPECT_EQ(ReadText(dir_ + "/.vantorel/workflow.yaml"), workflow);
}

// The same location, owned by the org "other", is tried with two logins. vantorel-self is told to
// skip, while acme is refused for a mismatched org; in both cases RunSource succeeds and no lock
// entry appears.
TEST_F(Registry, SkipsAndFailuresAreWarningsWithoutALockEntry) {
  WriteDocument();
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api/openapi.yaml\n"
        "    registry:\n      location: registry.vantorel.dev/other/payments/api\n");
  {
    auto ctx = SessionCtx("vantorel-self", "ops");
    auto w = NewRunner(ctx, {run::WithSkipLinting()});
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->RunSource(ctx, w->RootStep, "api", "", "").Err);
    auto tracking = FindStep(w->RootStep, "Tracking OpenAPI Changes");
    ASSERT_TRUE(tracking);
    EXPECT_EQ(tracking->GetStatus().String(), "skipped");
    // Both outcomes leave the step "skipped", so the explanation is what tells a deliberate skip
    // from a failed upload.
    EXPECT_EQ(tracking->StatusExplanation(), "you are authenticated with vantorel-self");
    EXPECT_FALSE(w->lockfile->Sources.contains("api"));
  }
  // A new runner gives a new RootStep, so FindStep below cannot pick up the tracking step of the
  // first run.
  auto ctx = SessionCtx();
  auto w = NewRunner(ctx, {run::WithSkipLinting()});
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->RunSource(ctx, w->RootStep, "api", "", "").Err);  // the run goes on
  auto tracking = FindStep(w->RootStep, "Tracking OpenAPI Changes");
  ASSERT_TRUE(tracking);
  EXPECT_EQ(tracking->GetStatus().String(), "skipped");
  EXPECT_EQ(tracking->StatusExplanation(), "failed to upload OpenAPI to Vantorel Registry");
  // The reason goes to the log and not into the step, so a user sees it as a warning. The search
  // stops before the location, which is enough to recognise the message.
  EXPECT_NE(session_->Log().find("registry tracking failed: current authenticated org acme does not match provided location"),
            std::string::npos);
  EXPECT_FALSE(w->lockfile->Sources.contains("api"));
}

// Calls snapshotCodeSamples directly in three situations: no registry set, a location of the
// login's workspace, and one of another workspace. No source is run, so a.yaml need not exist.
TEST_F(Registry, CodeSamplesOverlayPush) {
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: a.yaml\n");
  auto ctx = SessionCtx();
  auto w = NewRunner(ctx);
  ASSERT_TRUE(w);
  const std::string overlay =
      "overlay: 1.0.0\ninfo:\n  title: CodeSamples overlay for go target\n  version: 0.0.0\nactions: []\n";
  wf::CodeSamples none;
  auto nothing = w->snapshotCodeSamples(ctx, w->RootStep, overlay, none);
  ASSERT_TRUE(nothing);
  // Without a registry the call succeeds with two empty strings, so a caller must not take success
  // as proof that a revision exists.
  EXPECT_EQ(*nothing, std::make_pair(std::string(), std::string()));

  wf::CodeSamples samples;
  samples.Registry = wf::SourceRegistry{};
  samples.Registry->Location = wf::SourceRegistryLocation("registry.vantorel.dev/acme/payments/pets-go-code-samples");
  auto pushed = w->snapshotCodeSamples(ctx, w->RootStep, overlay, samples);
  ASSERT_TRUE(pushed) << pushed.error().Message();
  // The pair holds the namespace name, which is the last part of the location, followed by the
  // revision digest.
  EXPECT_EQ(pushed->first, "pets-go-code-samples");
  ASSERT_EQ(pushed->second.rfind("sha256:", 0), 0u);
  auto step = FindStep(w->RootStep, "Snapshotting Code Samples");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->GetStatus().String(), "success");
  EXPECT_TRUE(FindStep(step, "Uploading Code Samples"));
  wf::VantorelRegistryDocument ref{.OrganizationSlug = "acme", .WorkspaceSlug = "payments",
                                   .NamespaceID = "acme/payments/pets-go-code-samples",
                                   .NamespaceName = "pets-go-code-samples", .Reference = pushed->second};
  auto back = cli::download::DownloadRegistryOpenAPIBundle(ctx, ref, dir_ + "/back");
  ASSERT_TRUE(back) << back.error().Message();
  // The overlay has to come back byte for byte, under a file name that marks it as an overlay and
  // not as an OpenAPI document.
  EXPECT_EQ(ReadText((*back)->LocalFilePath), overlay);
  EXPECT_EQ(stdfs::path((*back)->LocalFilePath).filename(), "overlay.yaml");

  // Counted before the refused call. An equal count afterwards shows that the workspace was
  // checked before the registry was contacted.
  const std::size_t requests = session_->platform().registry.Requests().size();
  samples.Registry->Location = wf::SourceRegistryLocation("registry.vantorel.dev/acme/cards/pets-go-code-samples");
  auto other = w->snapshotCodeSamples(ctx, w->RootStep, overlay, samples);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(),
            "current authenticated workspace payments does not match provided location "
            "registry.vantorel.dev/acme/cards/pets-go-code-samples");
  EXPECT_EQ(session_->platform().registry.Requests().size(), requests);
}

// Builds the lock entry a previous run would have left for a target. It sets no org or workspace;
// these tests log in as acme/payments.
wf::TargetLock PriorLock(const std::string& digest) {
  wf::TargetLock lock;
  lock.Source = "api";
  lock.SourceNamespace = "pets";
  lock.SourceRevisionDigest = digest;
  return lock;
}

// A comparison that answers fixed texts and counts its calls.
class FakeChanges final : public run::DocumentChanges {
 public:
  // Has to reach the report file unchanged, where the test reads it back.
  std::string GetHTMLReport() const override { return "<html>changes</html>"; }
  support::Result<cli::changes::Summary> GetSummary() const override {
    // The text is what the test looks for in the CI step summary, so it must not occur in the
    // report or the documents.
    return cli::changes::Summary{.Bump = "patch", .Text = "changed paths", .Table = {}};
  }
};

// Runs the same comparison twice on one runner. Each call has to compare again and yield a report,
// but the CI step summary must receive its section once.
TEST_F(Registry, ChangeReportsAgainstThePriorRevision) {
  const auto prior = session_->Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.0.3\ninfo: {title: Old, version: '1'}\npaths: {}\n"}},
                                    "openapi/bundle/openapi.yaml", {"latest"});
  WriteDocument("New");
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api/openapi.yaml\n");
  // Created empty, so everything found in it later was written by computeChanges.
  Write("summary.md", "");
  Env("GITHUB_ACTIONS", "true");
  Env("GITHUB_STEP_SUMMARY", (dir_ + "/summary.md").c_str());
  std::vector<std::pair<std::string, std::string>> calls;
  run::SetGetChanges([&calls](const support::Context&, const std::string& oldPath, const std::string& newPath)
                         -> support::Result<std::shared_ptr<const run::DocumentChanges>> {
    // The old document is read during the call, which proves that the prior revision was on disk
    // by the time the comparison ran. For the new one the path is enough, as the test wrote that
    // file itself.
    calls.emplace_back(ReadText(oldPath), newPath);
    return std::make_shared<FakeChanges>();
  });
  auto ctx = SessionCtx();
  auto w = NewRunner(ctx);
  ASSERT_TRUE(w);
  const wf::TargetLock lock = PriorLock(prior.ManifestDigest);
  for (int i = 0; i < 2; ++i) {
    auto out = w->computeChanges(ctx, w->RootStep, dir_ + "/api/openapi.yaml", lock);
    ASSERT_FALSE(out.Err) << out.Err.Message();
    ASSERT_TRUE(out.Report);
    EXPECT_EQ(out.Report->Title(), "API Change report");
    EXPECT_TRUE(out.Report->URL.empty());
    // With no URL, Location() falls back to the local file, which is also what the message names.
    EXPECT_EQ(out.Report->Location(), out.Report->LocalPath);
    EXPECT_EQ(stdfs::path(out.Report->LocalPath).parent_path(), stdfs::path(session_->home().Path()) / ".vantorel/temp");
    EXPECT_EQ(ReadText(out.Report->LocalPath), "<html>changes</html>");
    EXPECT_EQ(out.Report->Message, "API Change report written to: " + out.Report->LocalPath);
    EXPECT_NE(ReadText(out.PriorPath).find("title: Old"), std::string::npos);
  }
  // Two calls for two rounds: the comparison is repeated and not answered from an earlier result.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].first.find("title: Old"), std::string::npos);
  EXPECT_EQ(calls[0].second, dir_ + "/api/openapi.yaml");
  const std::string summary = ReadText(dir_ + "/summary.md");
  std::size_t n = 0;
  // Continuing at at + 1 moves past the heading just found, so the loop ends and a second section
  // would make the count 2.
  for (std::size_t at = summary.find("# API Changes Summary"); at != std::string::npos;
       at = summary.find("# API Changes Summary", at + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 1u) << summary;
  EXPECT_NE(summary.find("changed paths"), std::string::npos);
  EXPECT_EQ(FindStep(w->RootStep, "Computing Document Changes")->GetStatus().String(), "success");
}

// Covers a missing comparison, one that returns an error and one that throws, then a digest that
// is not in the registry. In the three comparison cases the step ends as "skipped" and not as
// failed.
TEST_F(Registry, ChangeReportFailures) {
  const auto prior = session_->Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.0.3\n"}}, "openapi/bundle/openapi.yaml");
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: a.yaml\n");
  auto ctx = SessionCtx();
  const wf::TargetLock lock = PriorLock(prior.ManifestDigest);
  struct Case {
    const char* name;
    // Empty means that none is registered, which gives an error of its own and not a crash on an
    // empty function.
    run::GetChangesFunc fn;
    std::string error;
    // The prior revision is downloaded before the comparison, so its path survives an ordinary
    // error. An exception discards the partial outcome, and the path with it.
    bool priorPath;
  };
  const std::vector<Case> cases = {
      {"no comparison registered", {}, "error computing changes: document change comparison is not available", true},
      {"comparison fails",
       [](const support::Context&, const std::string&, const std::string&) -> support::Result<std::shared_ptr<const run::DocumentChanges>> {
         return std::unexpected(support::New("bad document"));
       },
       "error computing changes: bad document", true},
      {"comparison faults",
       [](const support::Context&, const std::string&, const std::string&) -> support::Result<std::shared_ptr<const run::DocumentChanges>> {
         throw std::runtime_error("boom");
       },
       "computing document changes panicked: boom", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run::SetGetChanges(c.fn);
    auto w = NewRunner(ctx);
    ASSERT_TRUE(w);
    auto out = w->computeChanges(ctx, w->RootStep, dir_ + "/a.yaml", lock);
    ASSERT_TRUE(out.Err);
    EXPECT_EQ(out.Err.Message(), c.error);
    EXPECT_EQ(!out.PriorPath.empty(), c.priorPath);
    EXPECT_FALSE(out.Report);
    auto step = FindStep(w->RootStep, "Computing Document Changes");
    EXPECT_EQ(step->GetStatus().String(), "skipped");
    EXPECT_EQ(step->StatusExplanation(), "failed to compute document changes");
  }
  // A digest the registry does not know: neither report nor prior path.
  run::SetGetChanges({});
  auto w = NewRunner(ctx);
  auto missing = w->computeChanges(ctx, w->RootStep, dir_ + "/a.yaml", PriorLock("sha256:" + std::string(64, '0')));
  EXPECT_TRUE(missing.Err);
  // With no comparison registered an error would come back even after a good download. The empty
  // path is what shows that the download itself failed.
  EXPECT_TRUE(missing.PriorPath.empty());
}

}  // namespace
