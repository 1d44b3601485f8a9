// The studio: conversions of a real run, the workflow updates, and the server driven over
// loopback sockets (access checks, events as they happen, re-runs, the overlay comparison).
#include "cli/internal/studio/studio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/fixture_project_for_test.h"
#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/target.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/studio/studio_test_util.h"
#include "core/auth/session.h"
#include "core/events/keys.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "openapi/overlay/overlay.h"
#include "platform-client/fake_service_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/hostile_http.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace cli::studio {
namespace {

namespace stdfs = std::filesystem;
namespace gen = generator::generate;
namespace ge = generator::errors;
using cli::run::testing::ReadText;
using testing::Conn;
using testing::EventData;

// The tests use this one text both as the content written to api.yaml and as the expected content
// after a refused edit, so the two must stay the same constant.
constexpr const char* kDoc = cli::run::testing::kPetsDocument;

// Gives each test a fresh project on disk: source `pets` read from api.yaml, and target `t` that
// generates into `out`. Tests that need another workflow overwrite the file before they make a
// runner.
class Studio : public cli::run::testing::FixtureProject {
 protected:
  void SetUp() override {
    FixtureProject::SetUp();
    // A fatal assertion or a skip in the base `SetUp` returns from that function alone, so it has
    // to be checked here before going on with a half-built project.
    if (IsSkipped() || HasFatalFailure()) return;
    // An error object converts to true when it holds an error, so `ASSERT_FALSE` on a call means
    // that the call must succeed. The same reading applies throughout these tests.
    ASSERT_FALSE(config::Load());
    Write("api.yaml", kDoc);
    Write(".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\ntargets:\n"
          "  t:\n    target: toy\n    source: pets\n    output: out\n");
  }
  // A runner after a good run of target t.
  std::unique_ptr<run::Workflow> RanRunner() {
    // Returns null when no runner could be made, which is what callers check. A run that fails is
    // recorded as a test failure but the runner is still returned, because a fatal assertion
    // cannot be used in a function that returns a value.
    auto w = Runner({run::WithTarget("t"), run::WithLinting()});
    if (!w) return nullptr;
    auto err = w->Run(Ctx());
    EXPECT_FALSE(err) << err.Message();
    return w;
  }
};

// ---- conversions

TEST_F(Studio, RunSummaryOfARealRun) {
  // One finished run is converted twice, with different steps. Nothing about the run changes in
  // between, so the step alone decides whether the summary counts as partial.
  auto w = RanRunner();
  ASSERT_TRUE(w);
  auto started = convertLastRunResult(Ctx(), *w, "pets", "", components::StepStarted);
  ASSERT_TRUE(started) << started.error().Message();
  EXPECT_TRUE(started->IsPartial);
  // A good run reports an error that is present and empty, not an absent one, so a reader has to
  // test the text and not whether the field exists.
  EXPECT_EQ(started->GetError(), std::optional<std::string>(""));
  EXPECT_EQ(started->WorkingDirectory, w->ProjectDir);
  const auto targets = started->GetTargetResults();
  ASSERT_EQ(targets.count("t"), 1u);
  EXPECT_EQ(targets.at("t").OutputDirectory, "out");
  EXPECT_EQ(targets.at("t").Language, "toy");
  ASSERT_TRUE(targets.at("t").GenYaml);
  EXPECT_EQ(targets.at("t").GenYaml->Name, "gen.yaml");
  // The gen.yaml path is absolute, while `OutputDirectory` above stays `out`, as the workflow file
  // spells it.
  EXPECT_TRUE(stdfs::path(targets.at("t").GenYaml->Path).is_absolute());
  EXPECT_EQ(started->SourceResult.SourceID, "pets");
  EXPECT_NE(started->SourceResult.Input.find("operationId: listPets"), std::string::npos) << started->SourceResult.Input;
  EXPECT_FALSE(started->SourceResult.Output.empty());
  auto completed = convertLastRunResult(Ctx(), *w, "pets", "", components::StepCompleted);
  ASSERT_TRUE(completed);
  EXPECT_FALSE(completed->IsPartial);

  // The README the summary embeds must be there.
  stdfs::remove(w->ProjectDir + "/out/README.md");
  // The conversion reads the README from disk when it is called and not during the run, so
  // deleting the file afterwards turns a good run into an error. `rfind(prefix, 0) == 0` is a
  // starts-with test: it leaves out the rest of the message, which follows the failing read.
  auto missing = convertLastRunResult(Ctx(), *w, "pets", "", components::StepCompleted);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind("error reading README.md: ", 0), 0u) << missing.error().Message();
}

// Builds a `SourceResult` by hand instead of running a workflow, so that each field can be given
// an odd value on its own.
TEST_F(Studio, SourceSummaryRendersInputAndKeepsMissingOutputEmpty) {
  run::SourceResult r;
  r.Source = "pets";
  r.InputSpec = R"({"openapi": "3.0.3", "info": {"title": "x"}})";
  // The file is never created. A missing output is not an error for the conversion: `Output` comes
  // back empty and the rest of the summary is still filled in.
  r.OutputPath = dir_ + "/never-written.yaml";
  r.LintResult = std::make_shared<validation::ValidationResult>();
  auto warn = ge::MakeError(ge::ValidationError{.Message = "m", .Severity = ge::SeverityWarn, .Rule = "r1"});
  // The validation error stands in both lists, the plain error in `AllErrors` alone. The result
  // has three diagnostics: the validation error twice, then the suggestion from `Diagnosis`. The
  // plain error adds none, which shows in the equal first two entries with line -1, as a plain
  // error would carry no line.
  r.LintResult->AllErrors = {warn, support::New("plain")};
  r.LintResult->Warnings = {warn};
  r.Diagnosis.Add("missing-examples", {"paths", "/a"}, "add one");
  auto out = convertSourceResultIntoSourceResponseData("pets", "", r);
  ASSERT_TRUE(out) << out.error().Message();
  // JSON on one line comes back indented by two spaces and without a closing line feed.
  EXPECT_EQ(out->Input, "{\n  \"openapi\": \"3.0.3\",\n  \"info\": {\n    \"title\": \"x\"\n  }\n}");
  EXPECT_EQ(out->Output, "");
  ASSERT_EQ(out->Diagnosis.size(), 3u);
  EXPECT_EQ(components::Marshal(out->Diagnosis[0]).value(), components::Marshal(out->Diagnosis[1]).value());
  EXPECT_EQ(out->Diagnosis[0].Line, std::optional<std::int64_t>(-1));
  EXPECT_EQ(out->Diagnosis[2].Severity, "suggestion");
  EXPECT_EQ(out->Diagnosis[2].Type, "missing-examples");
  // Suggestions are located by a path such as paths, /a and have no line at all, unlike validation
  // errors without a known position, which say -1.
  EXPECT_FALSE(out->Diagnosis[2].Line);
  // YAML comes back as the user wrote it (indentation, flow collections, comments), so that a
  // page sending the input back does not reformat the file; a JSON source is indented above.
  for (const std::string input : {"a:\n    b: 1\n    c:\n        - x\n", "{a: 1, b: [x]}\n", "# kept\nk: v # too\n"}) {
    r.InputSpec = input;
    EXPECT_EQ(convertSourceResultIntoSourceResponseData("pets", "", r).value().Input, input);
  }
  // An unclosed flow sequence, so the text is not valid YAML. It stays in `r` for the overlay
  // check below as well.
  r.InputSpec = "a: [\n";
  auto broken = convertSourceResultIntoSourceResponseData("pets", "", r);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message().rfind("error unmarshalling input spec: ", 0), 0u) << broken.error().Message();
  // The input is still the broken text from above, yet the error is about the overlay. The overlay
  // is therefore read before the input is parsed. The earlier calls passed an empty overlay path,
  // which means there is no overlay to read.
  auto noOverlay = convertSourceResultIntoSourceResponseData("pets", "missing-overlay.yaml", r);
  ASSERT_FALSE(noOverlay);
  EXPECT_EQ(noOverlay.error().Message().rfind("error reading modifications overlay: ", 0), 0u);
}

TEST_F(Studio, WarningsBecomeDiagnostics) {
  auto node = std::make_shared<support::yaml::Node>();
  // This is the one case with a position: the line of the diagnostic is taken from the node that
  // the error points to.
  node->Line = 12;
  auto unsupported = ge::MakeError(ge::UnsupportedError{.Message = "no xml", .Node = node});
  // A skipped entity takes its message from the inner unsupported error, and its type and help
  // text from the entity: `operation` gives "Skipped Operations" and the name goes into the help
  // message. The test wraps it once more with `%w` to show that the kind is found through the
  // chain.
  auto skipped = ge::MakeError(ge::SkippedError{
      .SkippedEntity = {.Name = "getPets", .Type = "operation"},
      .UnsupportedError = std::make_shared<const ge::UnsupportedError>(ge::UnsupportedError{.Message = "why"})});
  auto validation = ge::MakeError(ge::ValidationError{.Message = "bad", .Severity = ge::SeverityError, .Rule = "rule-x"});
  struct Case {
    support::Error warning;
    std::string json;
  };
  // The whole JSON text is compared, which also fixes the key order, the escaping of < and >, and
  // which keys are left out. Line -1 means a known kind of error without a position, while a plain
  // error has no `line` key.
  const Case cases[] = {
      {unsupported, R"({"message":"no xml","severity":"warn","line":12,"type":"Unsupported"})"},
      {support::Errorf("wrapped: %w", skipped),
       R"({"message":"why","severity":"warn","line":-1,"type":"Skipped Operations","helpMessage":"Skipping operation \"getPets\""})"},
      {validation, R"({"message":"bad","severity":"error","line":-1,"type":"rule-x"})"},
      {support::New("just text <x>"), R"({"message":"just text \u003cx\u003e","severity":"warn","type":"Warnings"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(components::Marshal(convertWarningToDiagnostic(c.warning)).value(), c.json);
}

TEST_F(Studio, WorkflowViewAndSourceChoice) {
  // Replaces the fixture's workflow before the runner is made. Two sources with one target each
  // let the test ask for a choice that is ambiguous, and the two overlays differ in whether their
  // file exists.
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n"
        "      - location: https://example.com/a.yaml\n        authHeader: X-Key\n        authSecret: $SECRET\n"
        "    overlays:\n      - location: local.overlay.yaml\n      - location: gone.overlay.yaml\n"
        "  other:\n    inputs:\n      - location: api.yaml\n"
        "targets:\n  t:\n    target: toy\n    source: pets\n    output: ./sdk\n    publish:\n      npm:\n        token: $NPM_TOKEN\n"
        "  u:\n    target: toy\n    source: other\n");
  // Just the first of the two overlay files is created. The view must still convert: the missing
  // one appears without contents instead of failing the whole workflow.
  Write("local.overlay.yaml", "overlay: 1.0.0\ninfo:\n  title: o\n  version: 1\nactions: []\n");
  auto w = Runner();
  ASSERT_TRUE(w);
  auto view = convertWorkflowToComponentsWorkflow(w->workflow, w->ProjectDir);
  ASSERT_TRUE(view);
  const auto sources = view->GetSources();
  // `pets` refers into the local `sources`. Taking the reference straight from
  // `view->GetSources()` would leave it dangling if that call returns by value.
  const auto& pets = sources.at("pets");
  EXPECT_EQ(pets.Inputs[0].Location, "api.yaml");
  ASSERT_TRUE(pets.Inputs[1].Auth);
  // The workflow names the header X-Key, but the view leaves it empty. The presence of `Auth` is
  // what tells that this input uses authentication.
  EXPECT_EQ(pets.Inputs[1].Auth->AuthHeader, "");
  EXPECT_EQ(pets.Overlays[0].Document->Contents.value_or(""), ReadText(dir_ + "/local.overlay.yaml"));
  EXPECT_FALSE(pets.Overlays[1].Document->Contents);
  // The output is given as the workflow spells it, with its leading "./". Target `u` has no output
  // and no publishing, and its JSON below leaves both keys out instead of writing them empty.
  EXPECT_EQ(view->GetTargets().at("t").Output, std::optional<std::string>("./sdk"));
  EXPECT_TRUE(view->GetTargets().at("t").Publishing) << ReadText(dir_ + "/.vantorel/workflow.yaml");
  EXPECT_EQ(components::Marshal(view->GetTargets().at("u")).value(), R"({"target":"toy","source":"other"})");

  struct Case {
    std::string target;
    std::string want;  // or the error's text
    bool fails;
  };
  // A target name leads to its source. "all" works only if the targets agree on one source: here
  // `t` uses `pets` and `u` uses `other`, so it is refused. The refusals are all of the
  // bad-request kind, which gives the page a 400 and not a 500.
  const Case cases[] = {
      {"t", "pets", false},
      {"all", "err_bad_request: bad request -- multiple targets with different sources", true},
      {"", "err_bad_request: bad request -- no source or target provided", true},
      {"nope", "err_bad_request: bad request -- target nope not found", true},
  };
  for (const auto& c : cases) {
    auto got = findWorkflowSourceIDBasedOnTarget(*w, c.target);
    if (c.fails) {
      ASSERT_FALSE(got) << c.target;
      EXPECT_EQ(got.error().Message(), c.want);
      EXPECT_TRUE(support::Is(got.error(), ErrBadRequest));
    } else {
      EXPECT_EQ(got.value_or("?"), c.want);
    }
  }
  // With `u` gone the remaining target uses `pets`, so "all" has a single answer. `value_or("?")`
  // makes an unexpected error show up as a mismatch in the comparison.
  w->workflow.Targets.erase("u");
  EXPECT_EQ(findWorkflowSourceIDBasedOnTarget(*w, "all").value_or("?"), "pets");
}

TEST_F(Studio, RunRequestEditsAreWrittenOrRefused) {
  auto w = RanRunner();
  ASSERT_TRUE(w);
  // An overlay that mentions the marker only in a comment is still the studio's.
  Write("marked.yaml", "# x-vantorel-metadata\noverlay: 1.0.0\n");
  ::config::workflow::Overlay entry;
  entry.Document.emplace();
  entry.Document->Location = ::config::workflow::LocationString("marked.yaml");
  // The result is a string, and a non-empty one means that the overlay belongs to the studio.
  // `value_or("")` treats a failed read like an overlay of someone else, so both fail this check.
  EXPECT_FALSE(isStudioModificationsOverlay(entry).value_or("").empty());

  components::RunRequestBody remote;
  // A URL in the place of document text. It must be refused before anything is written, otherwise
  // the user's api.yaml would end up holding the address; the file is compared with the original
  // text to prove that.
  remote.Input = "https://example.com/doc.yaml";
  auto [p1, e1] = updateSourceAndTarget(*w, "pets", "", remote);
  EXPECT_EQ(e1.Message(), "err_bad_request: bad request -- cannot update source input to a remote file");
  EXPECT_EQ(ReadText(dir_ + "/api.yaml"), kDoc);

  components::RunRequestBody edit;
  // The appended YAML comment changes the text but not its meaning, so finding it in api.yaml
  // shows that the page's text was written as it came.
  edit.Input = std::string(kDoc) + "# edited\n";
  edit.Overlay = "overlay: 1.0.0\ninfo:\n  title: t\n  version: 0.0.0\nactions:\n  - target: $.info\n    update:\n      x-a: 1\n";
  // With an empty overlay path the update has three effects, all checked below: the input file is
  // replaced, a new overlay file is made under .vantorel, and that file is registered in
  // workflow.yaml. The returned path is relative to the project, so the test puts the project
  // directory in front of it.
  auto [path, err] = updateSourceAndTarget(*w, "pets", "", edit);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(path, ".vantorel/vantorel-modifications-overlay.yaml");
  EXPECT_NE(ReadText(dir_ + "/api.yaml").find("# edited"), std::string::npos);
  EXPECT_NE(ReadText(dir_ + "/" + path).find("x-a: 1"), std::string::npos);
  EXPECT_NE(ReadText(dir_ + "/.vantorel/workflow.yaml").find("vantorel-modifications-overlay.yaml"), std::string::npos);

  const std::string genPath = dir_ + "/out/gen.yaml";
  // Taken after the good edit and before the bad one, so that the comparison below shows the
  // effect of the refused configuration alone.
  const std::string before = ReadText(genPath);
  components::RunRequestBody badConfig;
  badConfig.Targets.emplace();
  (*badConfig.Targets)["t"].Config = "configVersion: [not: valid\n";
  auto [p3, e3] = updateSourceAndTarget(*w, "pets", path, badConfig);
  // The overlay path comes back even with an error, so the caller does not lose track of the
  // overlay that was in use.
  EXPECT_EQ(p3, path);
  EXPECT_NE(e3.Message().find("invalid config file changes rolling back: "), std::string::npos) << e3.Message();
  EXPECT_EQ(ReadText(genPath), before);

  // Changes the workflow in memory, not the file. The edit that succeeded above now fails, because
  // with two inputs a single edited text no longer says which file it is meant for.
  w->workflow.Sources["pets"].Inputs.push_back(w->workflow.Sources["pets"].Inputs[0]);
  auto [p4, e4] = updateSourceAndTarget(*w, "pets", path, edit);
  EXPECT_EQ(e4.Message(), "err_bad_request: bad request -- cannot update source input for source with multiple inputs");
}

// ---- the server

class StudioServerTest : public Studio {
 protected:
  void SetUp() override {
    Studio::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Saved before any change, as `TearDown` puts this copy back; the table outlives a single
    // test.
    saved_urls_ = core::auth::GetServerURLs();
    core::auth::ServerURLs urls = saved_urls_;
    // Nothing has to listen at this address in the tests that keep it: it serves as the start of
    // the page URL and as the one origin allowed to call the studio. The environment variable
    // below is set to the same value so that the two sources of the address agree.
    urls.Local = "http://127.0.0.1:47999";
    core::auth::SetServerURLs(urls);
    setenv("VANTOREL_SERVER_URL", "http://127.0.0.1:47999", 1);
  }
  void TearDown() override {
    // The studio must be down before the rest is undone, since its thread still works with the
    // runner and the project directory that the base class set up.
    Stop();
    core::auth::SetServerURLs(saved_urls_);
    unsetenv("VANTOREL_SERVER_URL");
    Studio::TearDown();
  }
  // Launches the studio on the first free port from 40000 on.
  void Launch(LaunchSettings settings = {}) {
    // The assertion below leaves `Launch` but not the test that called it. The run happens on the
    // test's own thread, so the studio starts with a finished result to serve.
    runner_ = RanRunner();
    ASSERT_TRUE(runner_);
    // Carries the handlers from the studio's thread to the test and at the same time says that the
    // port is open. The value may be set once only; a second call would throw.
    std::promise<StudioHandlers*> ready;
    auto readyFuture = ready.get_future();
    settings.FirstPort = 40000;
    settings.LastPort = 40999;
    settings.HandleSignals = false;
    settings.OpenBrowser = [](std::string_view) { return support::Error(); };
    settings.OnListening = [&ready](StudioHandlers& h) { ready.set_value(&h); };
    // `std::launch::async` is needed here: a deferred task would not start until `get()`, and the
    // wait below would time out. `settings` is captured by copy because the parameter is gone once
    // `Launch` returns, while the studio goes on serving.
    served_ = std::async(std::launch::async, [this, settings] { return LaunchStudio(Ctx(), *runner_, settings); });
    ASSERT_EQ(readyFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    handlers_ = readyFuture.get();
    const std::string url = handlers_->StudioURL;
    // Secret and port are both taken from the page URL, as the page itself does it. The 8 is the
    // length of "/studio/", and `stoi` stops at the "#": "…/studio/40000#vst-…" gives 40000.
    secret_ = url.substr(url.find('#') + 1);
    port_ = std::stoi(url.substr(url.find("/studio/") + 8));
  }
  void Stop() {
    // `get()` leaves the future invalid. A test that has already collected the studio's result, or
    // never launched one, therefore passes through here without a second shutdown and without
    // touching `handlers_`.
    if (!served_.valid()) return;
    if (handlers_ && handlers_->Server) (void)handlers_->Server->Shutdown(Ctx());
    EXPECT_FALSE(served_.get());
  }
  std::vector<std::pair<std::string, std::string>> Auth() const { return {{"X-Secret-Key", secret_}}; }
  // Despite its name it sends any method, each time on a new connection, and reads the answer to
  // its end. It does not fit /health, whose stream stays open; that route is read piece by piece
  // on a `Conn`.
  testing::RawResponse Get(const std::string& method, const std::string& path,
                           std::vector<std::pair<std::string, std::string>> headers, const std::string& body = "") {
    Conn c(port_);
    EXPECT_TRUE(c.Send(method, path, headers, body));
    return c.ReadAll();
  }

  core::auth::ServerURLs saved_urls_;
  // Declared before `served_` and so destroyed after it. The destructor of a future from
  // `std::async` waits for its task, and that task uses this runner by reference.
  std::unique_ptr<run::Workflow> runner_;
  std::future<support::Error> served_;
  // Not owned: the studio hands it over once it listens, and it is null until then.
  StudioHandlers* handlers_ = nullptr;
  std::string secret_;
  int port_ = 0;
};

TEST_F(StudioServerTest, AccessChecks) {
  Launch();
  ASSERT_EQ(secret_.size(), 36u);
  EXPECT_EQ(secret_.substr(0, 4), "vst-");
  EXPECT_EQ(config::GetString("vantorel_studio_secret"), secret_);
  // The address has three slashes in a row, "/org///studio/", because the two path segments
  // between "org" and "studio" are empty in this project. The expected text is built from "/org//"
  // and "/studio/".
  EXPECT_EQ(handlers_->StudioURL, "http://127.0.0.1:47999/org//" + std::string("/studio/") + std::to_string(port_) + "#" + secret_);

  // "/" redirects to the page without the fragment: the secret is not handed out.
  auto root = Get("GET", "/", {});
  EXPECT_EQ(root.Status, 303);
  EXPECT_EQ(root.Header["location"], handlers_->StudioURL.substr(0, handlers_->StudioURL.find('#')));
  EXPECT_EQ(root.Body.find(secret_), std::string::npos);

  struct Case {
    std::string method, path;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body;
  };
  // Differs from the secret only in the case of its prefix, so a comparison that ignores case
  // would let it in.
  const std::string wrongCase = std::string("VST-") + secret_.substr(4);
  // The first row has the right secret and is refused for its `Host` alone, and the row with a
  // foreign `Origin` likewise, so a valid secret does not replace these checks. The short and the
  // long key cover comparisons that stop at the shorter length. An unknown path is answered like
  // "/", with a redirect.
  const std::vector<Case> cases = {
      {"GET", "/health", {{"Host", "evil.example:" + std::to_string(port_)}, {"X-Secret-Key", secret_}}, 403, "Forbidden\n"},
      {"GET", "/", {{"Host", "attacker.test"}}, 403, "Forbidden\n"},
      {"GET", "/run", {}, 401, "Unauthorized\n"},
      {"GET", "/run", {{"X-Secret-Key", secret_ + "x"}}, 401, "Unauthorized\n"},
      {"GET", "/run", {{"X-Secret-Key", secret_.substr(0, 20)}}, 401, "Unauthorized\n"},
      {"GET", "/run", {{"X-Secret-Key", wrongCase}}, 401, "Unauthorized\n"},
      {"GET", "/run", {{"X-Secret-Key", secret_}, {"Origin", "http://evil.example"}}, 403, "Forbidden\n"},
      {"PUT", "/run", {{"X-Secret-Key", secret_}}, 405, "Method not allowed\n"},
      {"GET", "/elsewhere", {{"X-Secret-Key", secret_}}, 303, ""},
  };
  for (const auto& c : cases) {
    auto r = Get(c.method, c.path, c.headers, c.method == "PUT" ? "{}" : "");
    EXPECT_EQ(r.Status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.Body, c.body) << c.method << " " << c.path;
    if (c.status == 401) {
      EXPECT_EQ(r.Header["content-type"], "text/plain; charset=utf-8");
    }
  }
  // Preflights: answered for the platform's web origin only, without credentials.
  auto pre = Get("OPTIONS", "/run",
                 {{"Origin", "http://127.0.0.1:47999"}, {"Access-Control-Request-Private-Network", "true"}});
  // The request carried no secret. A browser sends its preflight without the custom header it asks
  // about, so answering 401 here would also shut out the platform's own page.
  EXPECT_EQ(pre.Status, 204);
  EXPECT_EQ(pre.Header["access-control-allow-origin"], "http://127.0.0.1:47999");
  EXPECT_EQ(pre.Header["access-control-allow-private-network"], "true");
  // One day, in seconds.
  EXPECT_EQ(pre.Header["access-control-max-age"], "86400");
  EXPECT_EQ(pre.Header.count("access-control-allow-credentials"), 0u);
  EXPECT_EQ(pre.Body, "");
  EXPECT_EQ(Get("OPTIONS", "/run", {{"Origin", "https://other.example"}}).Status, 403);
  // Bodies are bounded.
  Conn big(port_);
  // The header announces 999999999 bytes while the test supplies no body, so the 413 has to come
  // from the announced length, before any of the body is read.
  ASSERT_TRUE(big.Send("POST", "/overlays/compare", {{"X-Secret-Key", secret_}, {"Content-Length", "999999999"}}));
  EXPECT_EQ(big.ReadAll().Status, 413);
  big.Close();
}

// Clients that try to make the studio hold what they send: a request line or header lines
// without end, a body after a refused request, a sender giving a byte a second. Each is refused
// or closed, the process's memory stays within 50 MB of where it was, and the studio still
// answers afterwards.
TEST_F(StudioServerTest, HostileClientsAreRefusedWithoutHoldingWhatTheySend) {
  Launch();
  // The head has no secret, so a request completed from it earns a 401, and no closing blank line,
  // so that more header lines can follow it.
  const std::string refused = "GET /run HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const auto& c : support::testing::HostileCases(refused, "401")) {
    SCOPED_TRACE(c.Name);
    // Measured before the peak is reset: what the process held already, from the launch run for
    // example, must not be charged to this case.
    const std::size_t before = support::testing::ResidentBytes();
    support::testing::ResetPeakResident();
    const auto r = support::testing::SendHostile(port_, c.Request);
    ASSERT_TRUE(r.Connected);
    EXPECT_TRUE(r.Closed) << r.Sent << " bytes sent in " << r.Elapsed.count() << " ms";
    // An empty status marks a case in which being closed without an answer is acceptable. The 12
    // characters compared are "HTTP/1.1 " (9) and the three-digit status.
    if (!c.Status.empty()) {
      EXPECT_EQ(r.Answer.substr(0, 12), "HTTP/1.1 " + c.Status) << r.Answer;
    }
    EXPECT_LT(r.Elapsed, std::chrono::seconds(15));
    // The peak is read after a reset, so it can be below what the process held before.
    const std::size_t peak = support::testing::PeakResidentBytes();
    // Both numbers are unsigned, so without the check a peak below `before` would wrap round to a
    // huge value and fail. The limit 50 << 20 is 52,428,800 bytes.
    EXPECT_LT(peak > before ? peak - before : 0, std::size_t{50} << 20);
  }
  // Routes that read no body take a small one only.
  Conn health(port_);
  // The secret is valid, so this 413 is about the size: 102,400 bytes are too many for a route
  // that has no use for a body.
  ASSERT_TRUE(health.Send("POST", "/health", Auth(), std::string(100 * 1024, 'x')));
  EXPECT_EQ(health.ReadAll().Status, 413);
  EXPECT_EQ(Get("GET", "/", {}).Status, 303);
}

TEST_F(StudioServerTest, LastRunEventsHealthAndErrorBodies) {
  Launch();
  auto run = Get("GET", "/run", Auth());
  EXPECT_EQ(run.Status, 200);
  EXPECT_EQ(run.Header["content-type"], "text/event-stream");
  auto events = EventData(run.Body);
  // The same stored run is sent twice, first as a partial "Started" summary and then as the full
  // "Completed" one. The stream then ends, which is what lets `Get` return.
  ASSERT_EQ(events.size(), 2u) << run.Body;
  EXPECT_EQ(nlohmann::json::parse(events[0])["step"], "Started");
  EXPECT_EQ(nlohmann::json::parse(events[0])["isPartial"], true);
  EXPECT_EQ(nlohmann::json::parse(events[1])["step"], "Completed");
  EXPECT_EQ(nlohmann::json::parse(events[1])["targetResults"]["t"]["language"], "toy");

  // Health: one event, and the stream stays open until the page closes it.
  Conn health(port_);
  ASSERT_TRUE(health.Send("GET", "/health", Auth()));
  testing::RawResponse head;
  ASSERT_TRUE(health.ReadHead(head));
  std::string piece;
  ASSERT_TRUE(health.NextPiece(piece));
  // The headers and this event arrive although the handler has not finished: the event is flushed
  // at once and does not wait in the buffer for an answer that would never end.
  EXPECT_EQ(piece, "event: message\ndata: {\"status\":\"ok\",\"version\":\"1.4.2\"}\n\n");
  EXPECT_FALSE(health.NextPiece(piece, std::chrono::milliseconds(500)));
  // Set by the handler on a thread of the server and read here from the test's thread, which is
  // why the field is atomic.
  EXPECT_TRUE(handlers_->healthCheckSeen.load());
  health.Close();

  auto bad = Get("POST", "/run", Auth(), "not json");
  EXPECT_EQ(bad.Status, 400);
  // The error keeps the content type of the event stream although its body is one plain JSON
  // object with a line feed. A client has to go by the status before it tries to read events.
  EXPECT_EQ(bad.Header["content-type"], "text/event-stream");
  auto body = nlohmann::json::parse(bad.Body);
  EXPECT_EQ(body["statusCode"], 400);
  EXPECT_EQ(body["message"].get<std::string>().rfind("err_bad_request: bad request -- could not decode RunRequestBody: ", 0),
            0u)
      << bad.Body;
  EXPECT_EQ(bad.Body.back(), '\n');

  auto remote = Get("POST", "/run", Auth(), R"({"input": "https://example.com/x.yaml"})");
  // The error is wrapped with "error updating source: ", and the status is still 400, so the kind
  // is looked up through the wrapping. It can still be a real status because no event had been
  // flushed yet.
  EXPECT_EQ(remote.Status, 400);
  EXPECT_EQ(nlohmann::json::parse(remote.Body)["message"],
            "error updating source: err_bad_request: bad request -- cannot update source input to a remote file");
}

TEST_F(StudioServerTest, OverlayComparisonRoundTrip) {
  Launch();
  // The pair covers a changed value, a removed list item, an untouched map and an added key whose
  // value needs escaping in JSON.
  const std::string before = "a: 1\nlist: [x, y]\nkeep: {k: v}\n";
  const std::string after = "a: 2\nlist: [x]\nkeep: {k: v}\nadded: <new>\n";
  nlohmann::json req = {{"before", before}, {"after", after}};
  auto r = Get("POST", "/overlays/compare", Auth(), req.dump());
  ASSERT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Header["content-type"], "application/json");
  // Searched in the raw body, because parsing it would turn the escapes back into < and >.
  EXPECT_NE(r.Body.find("\\u003cnew\\u003e"), std::string::npos);
  auto overlay = ::openapi::overlay::ParseText(nlohmann::json::parse(r.Body)["overlay"].get<std::string>());
  ASSERT_TRUE(overlay) << r.Body;
  EXPECT_EQ(overlay->Info.Title, "Studio Overlay Diff");
  auto doc = support::yaml::Parse(before);
  ASSERT_TRUE(doc);
  // Applying the returned overlay to `before` must give `after`. The test checks this effect and
  // not the actions themselves, so the comparison may choose different actions as long as the
  // result is the same.
  ASSERT_FALSE(overlay->ApplyTo(*doc));
  auto want = support::yaml::Parse(after);
  ASSERT_TRUE(want);
  auto got = schemas::RenderDocument(*doc, "", true, false);
  auto wanted = schemas::RenderDocument(*want, "", true, false);
  ASSERT_TRUE(got && wanted);
  // Compared as parsed JSON, so key order and YAML style do not count.
  EXPECT_EQ(nlohmann::json::parse(*got), nlohmann::json::parse(*wanted));

  auto broken = Get("POST", "/overlays/compare", Auth(), R"({"before": "a: [", "after": "b: 1"})");
  EXPECT_EQ(broken.Status, 400);
  EXPECT_EQ(nlohmann::json::parse(broken.Body)["message"].get<std::string>().rfind(
                "err_bad_request: bad request -- error unmarshalling before overlay: ", 0),
            0u);
}

TEST_F(StudioServerTest, ReRunsStreamProgressQueueAndDisconnect) {
  // The first re-run waits inside its target stage until the test lets it go on.
  std::mutex mu;
  // The hook below runs on threads of the studio, so `entered` and `release` are touched only
  // under `mu`.
  std::condition_variable cv;
  int entered = 0;
  bool release = false;
  run::SetTargetExtras(run::TargetExtras{
      .ComputeAndStoreSDKChangelog = [&](const support::Context&, const run::SDKChangelogRequest&)
          -> support::Result<std::string> {
        // The count rises under the lock, so exactly one caller sees 1 and waits; the re-runs
        // after it find 2 or more and pass straight through. Waiting gives up the lock, so they
        // are not blocked by the first.
        std::unique_lock lock(mu);
        ++entered;
        cv.notify_all();
        if (entered == 1) cv.wait(lock, [&] { return release; });
        return std::string("notes");
      },
  });
  Launch();  // the launch run does not ask for a changelog
  // Set only after `Launch`: if the launch run reached the hook, it would be the first to enter
  // and would wait for a release that comes much later in this test, and `Launch` would never get
  // its runner.
  setenv("INPUT_ENABLE_SDK_CHANGELOG", "true", 1);
  const std::string body = R"({"stream": {"genSteps": true, "fileStatus": true}})";
  Conn first(port_);
  ASSERT_TRUE(first.Send("POST", "/run", Auth(), body));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return entered >= 1; }));
  }
  // The source stage's events of the first re-run are already out while it waits.
  testing::RawResponse head;
  ASSERT_TRUE(first.ReadHead(head));
  EXPECT_EQ(head.Status, 200);
  std::string piece;
  ASSERT_TRUE(first.NextPiece(piece));
  EXPECT_EQ(nlohmann::json::parse(EventData(piece).at(0))["isPartial"], true);

  Conn second(port_);
  ASSERT_TRUE(second.Send("POST", "/run", Auth(), body));
  // The second cancels the first's generation and waits; a third is refused. The third goes
  // once the second is the queued one: sent earlier, it could reach the server first and be
  // queued itself, leaving the second refused and this test waiting for an answer that comes
  // only when the first run ends.
  ASSERT_TRUE(support::testing::WaitUntil(
      [&] {
        std::lock_guard lock(handlers_->runQueued.mu);
        return handlers_->runQueued.value;
      },
      std::chrono::seconds(30)));
  testing::RawResponse third;
  // Retries for up to 100 rounds with 50 ms between them, five seconds of pauses at most, and
  // stops at the first refusal.
  for (int i = 0; i < 100; ++i) {
    third = Get("POST", "/run", Auth(), body);
    if (third.Status == 500) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(third.Status, 500);
  EXPECT_EQ(nlohmann::json::parse(third.Body)["message"],
            "Too many Re-run requests: please allow the current run to finish.");
  {
    std::lock_guard lock(mu);
    // Changed under the lock. Otherwise the waiting hook could test the flag, miss the change and
    // go to sleep just after the notification.
    release = true;
  }
  cv.notify_all();

  // Collects what follows the piece already read above, until the stream ends.
  std::string firstRest;
  while (first.NextPiece(piece)) firstRest += piece;
  auto firstEvents = EventData(firstRest);
  ASSERT_FALSE(firstEvents.empty());
  auto last = nlohmann::json::parse(firstEvents.back());
  EXPECT_EQ(last["step"], "Completed");
  // An aborted run ends with the step "Completed" too. The step says that the run is over; whether
  // it went well is told by `error`, which is empty for the second run below.
  EXPECT_NE(last["error"].get<std::string>().find("aborted"), std::string::npos) << last.dump();

  // The second runs to its end, with progress events before its final one.
  auto secondAll = second.ReadAll();
  auto secondEvents = EventData(secondAll.Body);
  ASSERT_GE(secondEvents.size(), 2u) << secondAll.Body;
  bool progress = false;
  // The last event is left out on purpose: it is the final summary, and a progress event has to
  // come before it.
  for (std::size_t i = 0; i + 1 < secondEvents.size(); ++i) {
    auto e = nlohmann::json::parse(secondEvents[i]);
    if (e["step"] == "Generating SDK" || e["step"] == "Compiling SDK") {
      progress = true;
      EXPECT_TRUE(e["targetResults"].is_object());
    }
  }
  EXPECT_TRUE(progress) << secondAll.Body;
  auto done = nlohmann::json::parse(secondEvents.back());
  EXPECT_EQ(done["step"], "Completed");
  EXPECT_EQ(done["error"], "");
  // The re-run worked on a runner of its own and the handlers now point to that one. The launch
  // runner is still the fixture's to free.
  EXPECT_NE(handlers_->WorkflowRunner, runner_.get());

  // The source stage reports its own "Completed" (not partial) before the run's final event.
  const auto completedEvents = [](const std::vector<std::string>& events) {
    int n = 0;
    for (const auto& e : events) n += nlohmann::json::parse(e)["step"] == "Completed" ? 1 : 0;
    return n;
  };
  // Two: the source stage's own and the final one of the run. The "disconnect" run below shows
  // one, because it sends no final event.
  EXPECT_EQ(completedEvents(secondEvents), 2) << secondAll.Body;

  // "disconnect": one more run, no final event (the source stage's "Completed" is the last one),
  // and the studio stops although the other connections are still open and idle.
  auto disconnect = Get("POST", "/run", Auth(), R"({"disconnect": true})");
  EXPECT_EQ(disconnect.Status, 200);
  auto disconnectEvents = EventData(disconnect.Body);
  ASSERT_FALSE(disconnectEvents.empty()) << disconnect.Body;
  EXPECT_EQ(completedEvents(disconnectEvents), 1) << disconnect.Body;
  EXPECT_EQ(nlohmann::json::parse(disconnectEvents.back())["step"], "Completed");
  ASSERT_EQ(served_.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Collecting the result here also makes the future invalid, so `Stop` in `TearDown` has nothing
  // left to shut down.
  EXPECT_FALSE(served_.get());
}

TEST_F(StudioServerTest, MethodNameSuggestionsLeaveOutWhatTheOverlayHas) {
  Launch();
  platform_client::testing::FakeService service;
  constexpr const char* kSuggested = R"Y(overlay: 1.0.0
info: {title: Suggested names, version: 0.0.1}
actions:
  - target: $["paths"]["/pets"]["get"]
    update: {x-vantorel-name-override: list}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.listPets()", after: "sdk.pets.list()"}
  - target: $["paths"]["/pets"]["post"]
    update: {x-vantorel-name-override: create}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.createPet()", after: "sdk.pets.create()"}
)Y";
  // This one answer serves the three suggestion requests that succeed below; the service is
  // scripted anew only for the failure at the end.
  service.Script({{.Body = kSuggested}});
  // Redirected after `Launch`, so the page URL keeps the address from `SetUp` and the requests
  // counted below start from here.
  setenv("VANTOREL_SERVER_URL", service.URL().c_str(), 1);
  setenv("VANTOREL_API_KEY", "test-key", 1);
  auto targetsOf = [](const testing::RawResponse& r) {
    std::vector<std::string> out;
    auto overlay = ::openapi::overlay::ParseText(nlohmann::json::parse(r.Body)["overlay"].get<std::string>());
    // Not an `ASSERT`, which cannot leave a lambda that returns a value. The `if` below then keeps
    // a failed parse from being dereferenced.
    EXPECT_TRUE(overlay) << r.Body;
    if (overlay) {
      for (const auto& a : overlay->Actions) out.push_back(a.Target);
    }
    return out;
  };
  const std::vector<std::string> both = {R"($["paths"]["/pets"]["get"])", R"($["paths"]["/pets"]["post"])"};

  // Without a modifications overlay every suggestion comes back; the source's prepared
  // document is what the service was asked about.
  auto first = Get("POST", "/suggest/method-names", Auth());
  ASSERT_EQ(first.Status, 200) << first.Body;
  EXPECT_EQ(first.Header["content-type"], "application/json");
  EXPECT_EQ(first.Body.back(), '\n');
  EXPECT_EQ(targetsOf(first), both);
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].Path, "/v1/suggest/openapi_from_summary");
  // The title comes from the project's own document, which shows that its content reached the
  // service.
  EXPECT_EQ(nlohmann::json::parse(service.Requests()[0].Body)["oas_summary"]["info"]["title"], "Pets");

  // A re-run saves a method-name modification of GET /pets: that suggestion is left out now.
  nlohmann::json edit = {{"overlay", "overlay: 1.0.0\ninfo:\n  title: page\n  version: 0.0.0\nactions:\n"
                                     "  - target: $[\"paths\"][\"/pets\"][\"get\"]\n"
                                     "    update: {x-vantorel-name-override: list}\n"
                                     "    x-vantorel-metadata: {type: method-name, before: a, after: b}\n"}};
  auto rerun = Get("POST", "/run", Auth(), edit.dump());
  ASSERT_EQ(rerun.Status, 200) << rerun.Body;
  // Read through `current()`, which gives runner and path as one pair without the run lock.
  ASSERT_FALSE(handlers_->current().overlayPath.empty());
  EXPECT_EQ(targetsOf(Get("POST", "/suggest/method-names", Auth())), std::vector<std::string>{both[1]});

  // An overlay file that does not parse is warned about, and every suggestion comes back (the
  // studio's path is pointed at such a file: the registered one would stop the source stage).
  const std::string brokenPath = dir_ + "/broken-overlay.yaml";
  ASSERT_FALSE(support::fs::OS().WriteFile(brokenPath, "overlay: [\n"));
  // Keeps the runner and swaps just the path, so workflow.yaml still names the good overlay file.
  handlers_->setCurrent(handlers_->current().runner, brokenPath);
  ::testing::internal::CaptureStderr();
  auto broken = Get("POST", "/suggest/method-names", Auth());
  // Taken after the answer has arrived: the handler logs from a thread of the server, and ending
  // the capture sooner could miss the warning.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(broken.Status, 200) << broken.Body;
  EXPECT_EQ(targetsOf(broken), both);
  EXPECT_NE(logged.find("error loading existing overlay: "), std::string::npos) << logged;

  // A failing service answers 500 with the handler's message.
  service.Script({{.Status = 500, .Body = R"({"message": "down"})"}});
  auto failed = Get("POST", "/suggest/method-names", Auth());
  // The failure of the service is none of the error kinds that have a status of their own, so it
  // becomes a 500.
  EXPECT_EQ(failed.Status, 500);
  EXPECT_EQ(nlohmann::json::parse(failed.Body)["message"].get<std::string>().rfind("error suggesting method names: ", 0), 0u)
      << failed.Body;
  unsetenv("VANTOREL_API_KEY");
}

TEST_F(StudioServerTest, WatchdogStopsAStudioNobodyWatches) {
  LaunchSettings s;
  // Nothing opens /health, as the browser is replaced by a function that does nothing. The studio
  // has to end by itself, without `Stop`, and such an end counts as success and not as an error.
  s.HealthWatchdog = std::chrono::milliseconds(300);
  Launch(s);
  ASSERT_EQ(served_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(served_.get());
}

TEST_F(StudioServerTest, TheSecretIsKeptAndPortsAreSearched) {
  // No studio runs in this test. The first call makes and stores the secret, and the second has to
  // find that one; a new one each time would make the addresses of open pages useless.
  auto first = getOrCreateSecret();
  auto again = getOrCreateSecret();
  ASSERT_TRUE(first && again);
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(ReadText(home_ + "/.vantorel/config.yaml").find("vantorel_studio_secret: " + *first) != std::string::npos, true);
  // The mask drops the special bits, and the comparison is exact: read and write for the owner,
  // nothing for group or others, since the file holds the secret.
  EXPECT_EQ(stdfs::status(home_ + "/.vantorel/config.yaml").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
  auto free = searchForAvailablePort(41000, 41998);
  ASSERT_TRUE(free);
  // A port taken by a listener is passed over.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(*free));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The search reports a port but does not keep it, otherwise this bind would fail. A caller has
  // to take the port soon and be ready for someone else to be faster.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // The range includes both ends and holds two ports. With the first one taken, the answer can
  // only be the second.
  auto next = searchForAvailablePort(*free, *free + 1);
  ::close(fd);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, *free + 1);
  // A first port above the last is an empty range: it gives the error and does not try port 1.
  EXPECT_FALSE(searchForAvailablePort(1, 0));
  EXPECT_EQ(searchForAvailablePort(1, 0).error().Message(), "no available port found");
  EXPECT_EQ(generateRequestID().size() >= 3, true);
}

// ---- the studio page in a real browser

// The page reads the secret from its fragment, follows /health and /run as streams, posts a
// re-run with an overlay and writes every event into the document. Headless chromium dumps the
// document once the page has loaded, and its clock runs ahead while nothing loads: the page
// therefore holds its load with an image that its own server answers only after the page has
// posted its report (or after a time limit).
constexpr const char* kStudioPage = R"HTML(<!doctype html><html><body><h1>Studio test page</h1><ul id="log"></ul>
<img src="/hold" alt="">
<script>
const secret = location.hash.slice(1);
const port = location.pathname.split('/').pop();
const base = 'http://127.0.0.1:' + port;
const log = (text) => { const li = document.createElement('li'); li.textContent = text; document.getElementById('log').appendChild(li); };
async function follow(path, init, onEvent) {
  const res = await fetch(base + path, Object.assign({headers: {'X-Secret-Key': secret}}, init));
  const reader = res.body.getReader();
  const dec = new TextDecoder();
  let buf = '';
  for (;;) {
    const {value, done} = await reader.read();
    if (done) return;
    buf += dec.decode(value, {stream: true});
    let i;
    while ((i = buf.indexOf('\n\n')) >= 0) {
      const frame = buf.slice(0, i); buf = buf.slice(i + 2);
      const data = frame.split('\n').find(l => l.startsWith('data: '));
      if (data && onEvent(JSON.parse(data.slice(6))) === false) { reader.cancel(); return; }
    }
  }
}
(async () => {
  try {
    await follow('/health', {}, (e) => { log('health ' + e.status); return false; });
    await follow('/run', {}, (e) => log('last ' + e.step));
    const overlay = 'overlay: 1.0.0\ninfo:\n  title: page\n  version: 0.0.0\nactions:\n  - target: $.info\n    update:\n      x-from-page: yes\n';
    await follow('/run', {method: 'POST', headers: {'X-Secret-Key': secret, 'Content-Type': 'application/json'},
                          body: JSON.stringify({overlay: overlay, stream: {genSteps: true, fileStatus: true}})},
                 (e) => { log('rerun ' + e.step + (e.step === 'Completed' && e.sourceResult.overlay.includes('x-from-page') ? ' with x-from-page' : '')); });
    log('DONE');
  } catch (err) { log('FAILED ' + err); }
  await fetch('/report', {method: 'POST', body: document.body.innerText});
})();
</script></body></html>)HTML";

// A page of another origin that knows the port and the secret (fragment "port:secret").
constexpr const char* kForeignPage = R"HTML(<!doctype html><html><body><p id="out">pending</p>
<img src="/hold" alt="">
<script>
const [port, secret] = location.hash.slice(1).split(':');
const out = document.getElementById('out');
fetch('http://127.0.0.1:' + port + '/run', {headers: {'X-Secret-Key': secret}})
  .then(r => r.text()).then(t => { out.textContent = 'READ ' + t.length; })
  .catch(e => { out.textContent = 'BLOCKED'; })
  .finally(() => fetch('/report', {method: 'POST', body: out.textContent}));
</script></body></html>)HTML";

// The web application's server for one page: "/" and every other path give the page, "/hold"
// answers once the page posted "/report" (at most after 90 s), "/blank" is an empty page.
class StudioPageServer {
 public:
  explicit StudioPageServer(std::string html) : html_(std::move(html)) {
    auto started = support::http::Server::Start(
        [this](const support::http::ServerRequest& r, support::http::ServerResponse& res) { Serve(r, res); });
    // If the start fails, `server_` stays null. `ok()` reports that, and `URL()` must not be
    // called then.
    if (started) server_ = std::move(*started);
  }
  ~StudioPageServer() {
    {
      std::lock_guard lock(mu_);
      // Lets a waiting "/hold" request finish at once. Without this, ending the server could have
      // to wait for it for up to 90 seconds.
      reported_ = true;
    }
    cv_.notify_all();
  }
  bool ok() const { return server_ != nullptr; }
  std::string URL() const { return server_->URL(); }
  std::string Report() {
    std::lock_guard lock(mu_);
    return report_;
  }

 private:
  void Serve(const support::http::ServerRequest& r, support::http::ServerResponse& res) {
    if (r.Path == "/report") {
      std::lock_guard lock(mu_);
      report_ = r.Body;
      // Stays set from then on, so a "/hold" request that arrives after the report is answered
      // without waiting.
      reported_ = true;
      cv_.notify_all();
      res.Status = 204;
      res.Header.Set("Content-Type", "");
      return;
    }
    if (r.Path == "/hold") {
      std::unique_lock lock(mu_);
      // The result is ignored: after 90 seconds the image is answered anyway, so a page that got
      // stuck still finishes loading and its log can be read. This is shorter than the 150 seconds
      // the browser is given, so the dump comes before the browser is stopped.
      cv_.wait_for(lock, std::chrono::seconds(90), [&] { return reported_; });
      res.Status = 204;
      res.Header.Set("Content-Type", "");
      return;
    }
    res.Header.Set("Content-Type", "text/html");
    res.Body = r.Path == "/blank" ? "<!doctype html><html><body></body></html>" : html_;
  }
  std::string html_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool reported_ = false;
  std::string report_;
  // Declared last and so destroyed first. Its handler uses the mutex, the condition variable and
  // the texts above, which must still exist while requests are being served.
  std::unique_ptr<support::http::Server> server_;
};

std::optional<std::string> Chromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (auto p = support::process::LookPath(name)) return *p;
  }
  return std::nullopt;
}

support::Result<support::process::Output> RunChromium(const std::string& bin, const stdfs::path& profile,
                                                      std::vector<std::string> args) {
  // Each call gets a profile directory of its own, so no run sees state left by another. Chromium
  // refuses to start as root with its sandbox on, which is common in containers, hence
  // `--no-sandbox`. The window size is the one that the screenshot is checked against.
  std::vector<std::string> all = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--user-data-dir=" + profile.string(), "--window-size=800,600",
                                  "--virtual-time-budget=5000"};
  all.insert(all.end(), args.begin(), args.end());
  support::process::Command cmd{.Program = bin, .Args = all};
  cmd.Timeout = std::chrono::seconds(150);
  return support::process::Run(cmd);
}

// Width and height from a PNG file's header; zero when the file is no PNG.
std::pair<std::uint32_t, std::uint32_t> PNGSize(const std::string& bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // A PNG starts with 8 signature bytes, then 4 for the length of the first chunk and 4 for its
  // type, which has to be IHDR. Width and height follow at 16 and 20, so 24 bytes are the least
  // that can be read.
  if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // Big-endian: the bytes 00 00 03 20 give 3 * 256 + 32 = 800. The cast matters where `char` is
    // signed, as a byte from 0x80 up would otherwise be extended with ones and spoil the higher
    // bits.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST_F(StudioServerTest, ThePageInABrowserFollowsARerun) {
  auto bin = Chromium();
  if (!bin) GTEST_SKIP() << "chromium is not installed: the studio page check needs headless chromium";
  StudioPageServer app(kStudioPage);
  // A second server on another port. An origin is made of scheme, host and port, so the browser
  // treats this page as foreign although it comes from the same machine.
  StudioPageServer foreign(kForeignPage);
  ASSERT_TRUE(app.ok() && foreign.ok());
  core::auth::ServerURLs urls = saved_urls_;
  // Replaces the address from `SetUp` and has to come before `Launch`, which builds the page URL
  // from it, as the check after the launch shows.
  urls.Local = app.URL();
  core::auth::SetServerURLs(urls);
  setenv("VANTOREL_SERVER_URL", urls.Local.c_str(), 1);
  LaunchSettings settings;
  // Has to outlast slow browser starts: the page drops its health stream after the first event,
  // and the studio must still answer the foreign page at the end.
  settings.HealthWatchdog = std::chrono::minutes(5);
  Launch(settings);
  ASSERT_EQ(handlers_->StudioURL.rfind(app.URL() + "/org/", 0), 0u) << handlers_->StudioURL;

  const stdfs::path profiles = dir_ + "/chromium";
  const stdfs::path png = dir_ + "/studio.png";
  auto dom = RunChromium(*bin, profiles / "page", {"--screenshot=" + png.string(), "--dump-dom", handlers_->StudioURL});
  ASSERT_TRUE(dom) << dom.error().Message();
  const std::string& page = dom->Stdout;
  // Each line is looked for by itself, so their order is not checked. The "with x-from-page"
  // ending appears only if the final event carries the overlay that the page posted.
  for (const char* line : {"health ok", "last Started", "last Completed", "rerun Fetching spec", "rerun Generating SDK",
                           "rerun Completed with x-from-page", "DONE"}) {
    EXPECT_NE(page.find(std::string("<li>") + line + "</li>"), std::string::npos) << line << "\n" << page << app.Report();
  }
  EXPECT_EQ(page.find("<li>FAILED"), std::string::npos) << page;
  // The re-run went through the studio: its overlay is now the source's modifications overlay.
  EXPECT_NE(ReadText(dir_ + "/.vantorel/vantorel-modifications-overlay.yaml").find("x-from-page"), std::string::npos);

  // The screenshot shows the page: a PNG of the window's size, larger than one of an empty page.
  const auto shotBytes = ReadText(png.string());
  EXPECT_EQ(PNGSize(shotBytes), std::make_pair(std::uint32_t{800}, std::uint32_t{600}));
  const stdfs::path blankPng = dir_ + "/blank.png";
  auto blank = RunChromium(*bin, profiles / "blank", {"--screenshot=" + blankPng.string(), app.URL() + "/blank"});
  ASSERT_TRUE(blank) << blank.error().Message();
  // The blank page is the yardstick: a file more than twice its size has something drawn on it,
  // without tying the test to exact pixels or fonts.
  EXPECT_GT(shotBytes.size(), 2 * ReadText(blankPng.string()).size());

  // A page of another origin cannot read the studio, even knowing the port and the secret: its
  // preflight is refused.
  auto other = RunChromium(*bin, profiles / "foreign",
                           {"--dump-dom", foreign.URL() + "/#" + std::to_string(port_) + ":" + secret_});
  ASSERT_TRUE(other) << other.error().Message();
  // Had the browser let the answer through, the page would show "READ" and a length. The report
  // repeats the result by another way, from the page to its own server.
  EXPECT_NE(other->Stdout.find(">BLOCKED<"), std::string::npos) << other->Stdout;
  EXPECT_EQ(foreign.Report(), "BLOCKED");
}

}  // namespace
}  // namespace cli::studio
