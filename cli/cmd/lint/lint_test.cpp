// The `lint` commands: the results display and the dry run in process, and the commands as a
// user runs them through the built executable, each in a folder and HOME of its own.
#include "cli/cmd/lint/lint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace cli::cmd::lint {
namespace {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks what linting reports, how it exits and what it leaves on disk. The first tests call the
// tab builders, the diagnostics printer and the dry run directly: Errs turns plain strings into
// errors, Summaries reduces tab items to their titles, and Capture collects log text in a string.
// The LintCommand tests write their input files first, start a program, then compare exit code,
// output text and folder contents. Documents from shared suites are used where those are present,
// and small ones built from kPets cover the failure cases.
std::vector<support::Error> Errs(std::vector<std::string> texts) {
  std::vector<support::Error> out;
  for (auto& t : texts) out.push_back(support::New(t));
  return out;
}

// Keeps the order and drops DetailedView, so a test that cares about the details has to look at
// the item itself.
std::vector<std::string> Summaries(const std::vector<interactivity::InspectableContent>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.Summary);
  return out;
}

// A logger whose output lands in `out`.
log::Logger Capture(std::shared_ptr<std::string> out) {
  // The lambda holds its own shared_ptr, so the buffer lives as long as a logger that writes to
  // it, and the test can read the text through its own pointer afterwards.
  return log::New().WithWriter([out](std::string_view s) { *out += s; });
}

TEST(LintTabContents, FindingsAndEmptyLists) {
  // The position is already part of the error text. The tab builder only puts a bullet in front
  // and must keep the given order.
  auto items = errorsToTabContents("openapi: 3.1.0\n", Errs({"[line 3:1] a - first", "[line 9:2] b - second"}));
  EXPECT_EQ(Summaries(items), (std::vector<std::string>{"• [line 3:1] a - first", "• [line 9:2] b - second"}));
  for (const auto& i : items) EXPECT_FALSE(i.DetailedView.has_value());
  // An empty list still gives one item with a fixed sentence, so a tab without findings is not
  // blank.
  EXPECT_EQ(Summaries(errorsToTabContents("", {})), std::vector<std::string>{"No issues found!"});
  EXPECT_EQ(Summaries(warningsToTabContents({})), std::vector<std::string>{"No warnings found!"});
  EXPECT_EQ(Summaries(warningsToTabContents(Errs({"w"}))), std::vector<std::string>{"• w"});

  EXPECT_EQ(Summaries(diagnosisToTabContents({})), std::vector<std::string>{"No suggestions found!"});
  core::suggestions::Diagnosis d;
  d.Add(core::suggestions::MissingTag, {"paths", "/a", "get"}, "no tag");
  d.Add(core::suggestions::MissingTag, {}, "bare");
  d[core::suggestions::InconsistentCasing];  // an empty list gives no item
  auto diag = diagnosisToTabContents(d);
  // Two kinds were put into the map but only one has entries, so exactly one item may come back.
  // The assertion stops the test before diag[0] is read from an empty list.
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_EQ(diag[0].Summary, "missing_tag (2)");
  // The parts of a place are joined with " > " and followed by " - " and the message. An entry
  // without a place shows the message alone, with no stray separator.
  EXPECT_EQ(diag[0].DetailedView, "• paths > /a > get - no tag\n• bare");
}

TEST(LintTabs, TitlesColoursAndTheDefaultTab) {
  struct Case {
    const char* name;
    std::vector<std::string> errors, warnings, hints;
    // Index of the tab expected to open first: 0 errors, 1 warnings, 2 hints. The first list that
    // is not empty in that order wins, so one error outranks any number of warnings.
    int defaultTab;  // -1: none is marked
  };
  const Case cases[] = {
      {"errors win", {"e"}, {"w"}, {"h"}, 0},
      {"warnings only", {}, {"w", "w2"}, {"h"}, 1},
      {"hints only", {}, {}, {"h"}, 2},
      {"nothing", {}, {}, {}, -1},
  };
  for (const Case& c : cases) {
    validation::ValidationResult r;
    r.Errors = Errs(c.errors);
    r.Warnings = Errs(c.warnings);
    r.Infos = Errs(c.hints);
    auto tabs = lintResultTabs("", &r);
    ASSERT_EQ(tabs.size(), 3u) << c.name;
    EXPECT_EQ(tabs[0].Title, "Errors (" + std::to_string(c.errors.size()) + ")") << c.name;
    EXPECT_EQ(tabs[1].Title, "Warnings (" + std::to_string(c.warnings.size()) + ")") << c.name;
    EXPECT_EQ(tabs[2].Title, "Hints (" + std::to_string(c.hints.size()) + ")") << c.name;
    // Each tab is compared, not just the expected one, so two marked tabs would fail. With -1 no
    // index matches and all three must be unmarked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs[i].Default, i == c.defaultTab) << c.name << " tab " << i;
    EXPECT_EQ(tabs[0].BorderColor.Dark, "#D93337");
    EXPECT_EQ(tabs[1].TitleColor.Dark, "#FBE331");
    EXPECT_EQ(tabs[2].BorderColor.Light, "#1D2A3A");
  }
  // No result at all: three empty tabs.
  auto none = lintResultTabs("", nullptr);
  // A null result is accepted and treated like an empty one, which makes the placeholder items
  // appear here too.
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(Summaries(none[0].Content), std::vector<std::string>{"No issues found!"});

  // The title carries a tick when there is nothing to suggest and a count otherwise.
  EXPECT_EQ(suggestionsTab({}).Title, "Suggestions ✓");
  core::suggestions::Diagnosis d;
  d.Add(core::suggestions::MissingTag, {}, "x");
  d.Add(core::suggestions::InconsistentTags, {}, "y");
  EXPECT_EQ(suggestionsTab(d).Title, "Suggestions (2)");
  // Even with suggestions in it this tab does not ask to be the default, which leaves that choice
  // to the result tabs.
  EXPECT_FALSE(suggestionsTab(d).Default);

  // The target's name is always in the title; the " - 2" suffix and the yellow border come only
  // with warnings, while a target without them gets a green border.
  auto clean = generationWarningsTab("api", {});
  EXPECT_EQ(clean.Title, "Generation Warnings (api)");
  EXPECT_EQ(clean.BorderColor.Dark, "#63AC67");
  auto warned = generationWarningsTab("web", Errs({"a", "b"}));
  EXPECT_EQ(warned.Title, "Generation Warnings (web) - 2");
  EXPECT_EQ(warned.BorderColor.Dark, "#FBE331");
  EXPECT_EQ(Summaries(warned.Content), (std::vector<std::string>{"• a", "• b"}));
}

TEST(LintDiagnosticsOutput, SuggestionsAndTargetWarnings) {
  auto out = std::make_shared<std::string>();
  sdkDiagnostics d;
  // Both entries belong to one kind, so the total of 2 in the heading counts entries and not
  // kinds. The group line below repeats the same 2 for its own kind.
  d.Diagnosis.Add(core::suggestions::DuplicateInformation, {"paths", "/pets", "get"}, "listPets repeats pets");
  d.Diagnosis.Add(core::suggestions::DuplicateInformation, {}, "no place");
  d.DryRunWarnings["web"] = Errs({"webhooks are not supported"});
  printDiagnostics(Capture(out), d);
  EXPECT_THAT(*out, HasSubstr("SDK Generation Suggestions: 2 potential improvements found"));
  EXPECT_THAT(*out, HasSubstr("\nduplicate_information (2):\n"));
  EXPECT_THAT(*out, HasSubstr("  • paths > /pets > get - listPets repeats pets\n"));
  EXPECT_THAT(*out, HasSubstr("  • no place\n"));
  // The count is put into a fixed phrase, hence "1 warnings". Changing the wording for one item
  // would break this expectation.
  EXPECT_THAT(*out, HasSubstr("SDK Generation Warnings (target-specific): 1 warnings found"));
  EXPECT_THAT(*out, HasSubstr("\nweb:\n"));
  EXPECT_THAT(*out, HasSubstr("WARN\twebhooks are not supported"));

  auto empty = std::make_shared<std::string>();
  // With nothing to show, the suggestions part is left out altogether, while the warnings part
  // still prints a line saying that none were found.
  printDiagnostics(Capture(empty), {});
  EXPECT_THAT(*empty, HasSubstr("No SDK generation warnings found ✓"));
  EXPECT_THAT(*empty, Not(HasSubstr("Suggestions")));
}

TEST(LintDiagnosticsOutput, NothingForADocumentWithErrorsOrWithoutSwitches) {
  auto out = std::make_shared<std::string>();
  const support::Context ctx = log::WithLogger(support::Context(), Capture(out));
  validation::ValidationResult r;
  r.Errors = Errs({"e"});
  // Both switches are on and the path does not exist, yet no error comes back: the errors in the
  // result end the call before the document is read. An Error that tests false means success.
  EXPECT_FALSE(runAndDisplayDiagnostics(ctx, "/nonexistent.yaml", &r, true, true));
  EXPECT_FALSE(runAndDisplayDiagnostics(ctx, "/nonexistent.yaml", nullptr, false, false));
  EXPECT_EQ(*out, "");
  // The diagnosis is the one failure.
  support::Error err = runAndDisplayDiagnostics(ctx, "/nonexistent.yaml", nullptr, true, false);
  // A null validation result does not hold the diagnosis back. With one switch on the document is
  // really opened, so the missing file now surfaces as an error.
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to run diagnostics: "));
}

TEST(LintDryRun, OnlyAnUnreadableDocumentFailsAndNothingIsWritten) {
  auto dir = fs::OS().MkdirTemp("", "lint-dry-run-*");
  ASSERT_TRUE(dir.has_value());
  const support::Context ctx = log::WithLogger(support::Context(), log::NewNoop());
  auto missing = runDryRunGeneration(ctx, *dir + "/missing.yaml", "typescript", *dir);
  // Must be fatal, since error() may only be read when there is no value.
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().Message(), HasSubstr("failed to get schema contents: "));

  // Documents the generator refuses, or a target it does not know, are still a dry run that
  // succeeds; the folder stays as it was.
  std::ofstream(*dir + "/bad.yaml") << "openapi: [unclosed\n";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the dry run opens it.
  std::ofstream(*dir + "/api.yaml") << "openapi: 3.0.3\ninfo:\n  title: A\n  version: 1.0.0\npaths: {}\n";
  // The first document cannot be parsed; the second can, so there the unknown target is the only
  // obstacle. Both must still return a value.
  for (const char* doc : {"bad.yaml", "api.yaml"}) {
    auto got = runDryRunGeneration(ctx, *dir + "/" + doc, "no-such-target", *dir);
    EXPECT_TRUE(got.has_value()) << doc << ": " << (got ? "" : got.error().Message());
  }
  std::vector<std::string> entries;
  // The walk goes into subfolders and lists folders as well as files, so even an empty output
  // folder left by the dry run would show up.
  for (const auto& e : stdfs::recursive_directory_iterator(*dir)) entries.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"api.yaml", "bad.yaml"}));
  (void)fs::OS().RemoveAll(*dir);
}

// ---- through the executable

class LintCommand : public ::testing::Test {
 protected:
  // MkdirAll returns an error, so false is the good outcome. A fatal failure here keeps the test
  // body from running without its folders.
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "lint-command-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/work"));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }
  std::string Work(const std::string& rel) const { return dir_ + "/work/" + rel; }
  // Creates parent folders as needed and replaces an existing file, which lets a test reuse one
  // name for several inputs. The file is closed on return, ready for another process to read.
  void Write(const std::string& rel, const std::string& text) const {
    stdfs::create_directories(stdfs::path(Work(rel)).parent_path());
    std::ofstream(Work(rel)) << text;
  }
  // Runs in the work folder unless cwd is given, so relative document names refer to files made by
  // Write. HOME is the test's own and the key and CI variables are passed empty, to keep the
  // result independent of the machine's login. It only reads dir_, which allows calls from several
  // threads.
  support::process::Output Vantorel(std::vector<std::string> args, const std::string& cwd = {}) const {
    return support::testing::RunBinary(std::move(args),
                                       {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=",
                                        "CLI_RUNTIME=", "NO_COLOR=1", "VANTOREL_API_KEY=", "GITHUB_STEP_SUMMARY=",
                                        "VANTOREL_SERVER_URL=http://localhost:35291"},
                                       cwd.empty() ? dir_ + "/work" : cwd);
  }
  // Set once by SetUp and without a trailing slash; the helpers append "/home" and "/work"
  // themselves.
  std::string dir_;
};

// Ends inside the paths map with a newline, so a test can add another path by appending lines
// indented by two spaces. The operation id getPet and the single declared parameter petId are what
// the broken variants play on.
constexpr const char* kPets =
    "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\n"
    "servers:\n  - url: https://pets.example.com\n"
    "paths:\n  /pets/{petId}:\n    get:\n      operationId: getPet\n      tags: [pets]\n"
    "      parameters:\n        - name: petId\n          in: path\n          required: true\n"
    "          schema:\n            type: string\n"
    "      responses:\n        \"200\":\n          description: ok\n";

TEST_F(LintCommand, EveryExampleDocumentLintsWithItsExitCode) {
  const auto root = support::testing::SharedSuite("oas-examples");
  // An empty path means the suite is not there, which skips the test instead of failing it.
  if (root.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  std::vector<std::string> docs;
  for (const char* version : {"3.0", "3.1"}) {
    if (!stdfs::exists(root / version)) continue;
    for (const auto& e : stdfs::recursive_directory_iterator(root / version)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".yaml" || ext == ".json")) docs.push_back(e.path().string());
    }
  }
  std::sort(docs.begin(), docs.end());
  // Guards against passing without linting anything, for example when neither version folder
  // exists.
  ASSERT_FALSE(docs.empty());
  // The documents are linted a few at a time, each by its own process.
  std::vector<support::process::Output> runs(docs.size());
  // Shared by the workers as the index of the next document. The atomic increment hands each index
  // out once: with 10 documents the six threads take 0 to 9 between them, and each stops at its
  // first index of 10 or more.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < docs.size(); i = next++) {
        // The vector already has its full size and each slot is written by one thread, so no lock
        // is needed. Growing it here instead would be a data race.
        runs[i] = Vantorel({"lint", "openapi", "--non-interactive", "-s", docs[i]});
      }
    });
  }
  // All threads must be done before the results are read. The expectations come after this point,
  // on the test's own thread and in sorted order.
  for (auto& t : workers) t.join();
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const support::process::Output& r = runs[i];
    // The expected exit code comes from the program's own verdict line, not from a list of known
    // bad documents. The test thus proves that text and exit code agree, and that linting ran to
    // its end in both cases.
    const bool invalid = r.Stderr.find("OpenAPI document invalid ✖") != std::string::npos;
    EXPECT_EQ(r.ExitCode, invalid ? 1 : 0) << docs[i] << "\n" << r.Stderr;
    EXPECT_THAT(r.Stderr, HasSubstr("OpenAPI document linting complete.")) << docs[i];
  }
}

TEST_F(LintCommand, BrokenDocumentsFailWithTheirFindings) {
  struct Case {
    const char* name;
    std::string text;
    const char* finding;  // part of the expected error line
    bool linted;          // false: the document does not even load
  };
  // Adds a second path that reuses getPet, which makes the operation id occur twice in an
  // otherwise well-formed document.
  std::string duplicate = kPets;
  duplicate += "  /pets:\n    get:\n      operationId: getPet\n      tags: [pets]\n"
               "      responses:\n        \"200\":\n          description: ok\n";
  std::string undeclared = kPets;
  // The 13 characters are the length of "/pets/{petId}". The new path has {owner} in it while the
  // parameter list still declares petId alone.
  undeclared.replace(undeclared.find("/pets/{petId}"), 13, "/pets/{petId}/{owner}");
  const Case cases[] = {
      {"duplicate operation id", duplicate, "getPet", true},
      {"undeclared path parameter", undeclared, "owner", true},
      {"bad YAML", "openapi: 3.0.3\ninfo: [unclosed\n", "yaml: line 3: ", false},
  };
  for (const Case& c : cases) {
    Write("doc.yaml", c.text);
    auto r = Vantorel({"lint", "openapi", "-s", "doc.yaml"});
    EXPECT_EQ(r.ExitCode, 1) << c.name << "\n" << r.Stderr;
    EXPECT_THAT(r.Stderr, HasSubstr(c.finding)) << c.name;
    // A document that does not load never reaches the verdict, so only its exit code and parser
    // message are checked.
    if (c.linted) {
      EXPECT_THAT(r.Stderr, HasSubstr("OpenAPI document invalid ✖")) << c.name;
      EXPECT_THAT(r.Stderr, HasSubstr("ERROR\t")) << c.name;
      EXPECT_THAT(r.Stderr, HasSubstr("[line ")) << c.name;
    }
    // No diagnostics after a failed lint, whatever the switches say.
    auto s = Vantorel({"lint", "openapi", "-s", "doc.yaml", "--suggestions"});
    EXPECT_THAT(s.Stderr, Not(HasSubstr("Running SDK generation diagnostics"))) << c.name;
  }
}

TEST_F(LintCommand, CapsBadInputAndAliases) {
  Write("ok.yaml", kPets);
  std::string many = "openapi: 3.0.3\ninfo:\n  title: X\n  version: 1.0.0\npaths:\n";
  // All three paths use the operation id "same", which gives more than one error and so something
  // for the limit to cut off.
  for (int i = 0; i < 3; ++i) {
    many += "  /a" + std::to_string(i) + ":\n    get:\n      operationId: same\n      responses:\n"
            "        \"200\":\n          description: ok\n";
  }
  Write("many.yaml", many);
  // With a limit of 1 the output has to say that more errors exist, and the summary states the
  // limited number. The exit code stays 1.
  auto capped = Vantorel({"lint", "openapi", "-s", "many.yaml", "--max-validation-errors", "1"});
  EXPECT_EQ(capped.ExitCode, 1);
  EXPECT_THAT(capped.Stderr, HasSubstr("more errors"));
  EXPECT_THAT(capped.Stderr, HasSubstr("1 errors,"));

  auto missing = Vantorel({"lint", "openapi", "-s", "missing.yaml"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("failed to get schema contents: "));
  EXPECT_THAT(missing.Stderr, HasSubstr("missing.yaml"));
  // The document itself is good, so the failure can only come from the ruleset name. It must stop
  // the command before linting completes.
  auto ruleset = Vantorel({"lint", "openapi", "-s", "ok.yaml", "-r", "no-such-ruleset"});
  EXPECT_EQ(ruleset.ExitCode, 1);
  EXPECT_THAT(ruleset.Stderr, HasSubstr("unknown ruleset \"no-such-ruleset\": the built-in rulesets are "));
  EXPECT_THAT(ruleset.Stderr, Not(HasSubstr("linting complete")));

  auto plain = Vantorel({"lint", "openapi", "-s", "ok.yaml", "--suggestions"});
  // Suggestions are advice: one is reported for this document and the exit code is still 0.
  EXPECT_EQ(plain.ExitCode, 0) << plain.Stderr;
  EXPECT_THAT(plain.Stderr, HasSubstr("Running SDK generation diagnostics..."));
  EXPECT_THAT(plain.Stderr, HasSubstr("duplicate_information (1):"));
  EXPECT_THAT(plain.Stderr, HasSubstr("  • paths > /pets/{petId} > get - "));
  // The first entry spells out its type because the loop deduces the element type from it; the
  // bare braces after it cannot supply one. Each args is a copy, so the common flags can be
  // appended to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"validate", "openapi"}, {"openapi", "lint"},
                                        {"openapi", "validate"}}) {
    args.insert(args.end(), {"-s", "ok.yaml", "--suggestions"});
    auto same = Vantorel(args);
    EXPECT_EQ(same.ExitCode, plain.ExitCode) << args[0];
    EXPECT_THAT(same.Stderr, HasSubstr("duplicate_information (1):")) << args[0];
  }
  // Outside a project the dry run adds nothing.
  auto dry = Vantorel({"lint", "openapi", "-s", "ok.yaml", "--dry-run"});
  EXPECT_EQ(dry.ExitCode, 0);
  EXPECT_THAT(dry.Stderr, HasSubstr("No SDK generation warnings found ✓"));
}

TEST_F(LintCommand, RemoteDocumentWithHeaderAndToken) {
  constexpr const char* kToken = "s3cret-token-value";
  // Serves the document only when the header matches and answers 401 otherwise, so a successful
  // lint proves that the header name from -H and the value from --token were sent together.
  auto server = support::http::Server::Start([](const support::http::ServerRequest& r, support::http::ServerResponse& w) {
    if (r.Header.Get("X-Api-Key") != kToken) {
      w.Status = 401;
      w.Body = "no";
      return;
    }
    w.Header.Set("Content-Type", "application/yaml");
    w.Body = kPets;
  });
  ASSERT_TRUE(server.has_value()) << server.error().Message();
  const std::string url = (*server)->URL() + "/pets.yaml";
  auto ok = Vantorel({"lint", "openapi", "-s", url, "-H", "X-Api-Key", "--token", kToken});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Stderr;
  EXPECT_THAT(ok.Stderr, HasSubstr("OpenAPI document linting complete."));
  auto refused = Vantorel({"lint", "openapi", "-s", url, "-H", "X-Api-Key", "--token", "wrong-token-value"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_THAT(refused.Stderr, HasSubstr("failed to get schema contents: "));
  // Looks at both output streams of both runs, because a token could be echoed in an error message
  // as easily as in normal progress output.
  for (const auto* r : {&ok, &refused}) {
    EXPECT_THAT(r->Stderr + r->Stdout, Not(HasSubstr(kToken)));
    EXPECT_THAT(r->Stderr + r->Stdout, Not(HasSubstr("wrong-token-value")));
  }
  (*server)->Stop();
}

TEST_F(LintCommand, DryRunInAProjectWritesNothing) {
  Write("api.yaml", kPets);
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n"
        "targets:\n  web:\n    target: typescript\n    source: pets\n    output: sdk-web\n"
        "  api:\n    target: go\n    source: pets\n");
  Write("sub/keep.txt", "x");
  // Started from a subfolder with a relative document path, while the workflow file lies one level
  // up. The workflow has one target with an output folder and one without, and neither may leave a
  // file behind.
  auto r = Vantorel({"lint", "openapi", "-s", "../api.yaml", "--dry-run"}, Work("sub"));
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_THAT(r.Stderr, HasSubstr("Running SDK generation diagnostics..."));
  std::vector<std::string> files;
  for (const auto& e : stdfs::recursive_directory_iterator(Work(""))) {
    // Paths are made relative to the work folder so that the random folder name drops out of the
    // comparison.
    if (e.is_regular_file()) files.push_back(stdfs::relative(e.path(), Work("")).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".vantorel/workflow.yaml", "api.yaml", "sub/keep.txt"}));
}

TEST_F(LintCommand, ArazzoAndConfig) {
  const auto root = support::testing::SharedSuite("arazzo/examples");
  std::vector<stdfs::path> examples;
  // Without the suite the list stays empty and the loop below does nothing, but the checks after
  // it still run.
  if (!root.empty()) {
    for (const auto& e : stdfs::directory_iterator(root)) examples.push_back(e.path());
  }
  std::sort(examples.begin(), examples.end());
  int checked = 0;
  for (const auto& path : examples) {
    const std::string name = path.filename().string();
    if (name.find("arazzo") == std::string::npos || path.extension() != ".yaml") continue;
    auto r = Vantorel({"lint", "arazzo", "-f", path.string()});
    EXPECT_EQ(r.ExitCode, 0) << name << "\n" << r.Stderr;
    EXPECT_THAT(r.Stderr, HasSubstr("Arazzo document valid ✓")) << name;
    // Only the first matching example is also tried in a broken form. Its 7-character key
    // "arazzo:" is misspelt, which leaves the document without the field that names its version.
    if (checked++ == 0) {
      auto text = fs::OS().ReadFile(path.string());
      ASSERT_TRUE(text.has_value());
      std::string broken = *text;
      broken.replace(broken.find("arazzo:"), 7, "arazzoo:");
      Write("broken.arazzo.yaml", broken);
      auto bad = Vantorel({"lint", "arazzo", "-f", "broken.arazzo.yaml"});
      EXPECT_EQ(bad.ExitCode, 1) << bad.Stderr;
      EXPECT_THAT(bad.Stderr, HasSubstr("Arazzo document invalid ✖"));
    }
  }
  // Without -f the command falls back to arazzo.yaml in the current folder. None was written
  // there, so the error has to name that file.
  auto absent = Vantorel({"lint", "arazzo"});
  EXPECT_EQ(absent.ExitCode, 1);
  EXPECT_THAT(absent.Stderr, HasSubstr("arazzo.yaml"));

  // Outside a project: the legacy check of the --dir folder.
  auto legacy = Vantorel({"lint", "config", "-d", Work("nowhere")});
  EXPECT_THAT(legacy.Stderr, HasSubstr("No workflow.yaml found, running legacy version of this command..."));
}

// `lint config` inside a project runs through the fixture CLI, whose template tree has a target
// ("fixture") with configuration fields.
TEST_F(LintCommand, ConfigOfEveryWorkflowTarget) {
  const char* build = std::getenv("VANTOREL_BUILD_DIR");
  // An unset variable gives an empty path, which leads to a skip just as an executable that was
  // not built does.
  const stdfs::path fixture = build ? stdfs::path(build) / "vantorel_fixture" : stdfs::path();
  if (fixture.empty() || !stdfs::exists(fixture)) GTEST_SKIP() << "vantorel_fixture is not built";
  Write("api.yaml", kPets);
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n"
        "targets:\n  web:\n    target: fixture\n    source: pets\n    output: sdk-web\n");
  // Also creates the sdk-web folder, which the runs below use as their working directory.
  Write("sdk-web/.vantorel/gen.yaml", "configVersion: 2.0.0\nfixture:\n  version: 1.0.0\n");
  Write("elsewhere/keep.txt", "x");
  // Stands in for Vantorel because another executable is started, and from inside the target's
  // output folder, so the workflow has to be found in a parent folder.
  auto run = [&](std::vector<std::string> args) {
    support::process::Command c{.Program = fixture.string(), .Args = std::move(args), .Dir = Work("sdk-web")};
    c.Env = {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1",
             "VANTOREL_API_KEY=", "TOY_TOOLS=none"};
    c.Timeout = std::chrono::seconds(60);
    auto out = support::process::Run(c);
    if (out) return *out;
    // Run reports a failed command as an error that carries its Output, which is taken out here so
    // that exit code and text can be checked as usual. Any other error gives an empty Output, and
    // the text expectations then fail.
    const auto* failed = support::As<support::process::Output>(out.error());
    return failed ? *failed : support::process::Output{};
  };
  // The --dir flag is not read inside a project.
  auto valid = run({"lint", "config", "-d", Work("elsewhere")});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Stderr;
  EXPECT_THAT(valid.Stderr, HasSubstr("Found gen.yaml for target fixture at "));
  EXPECT_THAT(valid.Stderr, HasSubstr("SDK generation configuration is valid ✓"));
  EXPECT_THAT(valid.Stderr, HasSubstr("Validated targets: fixture"));

  // Overwrites the good configuration with a list that is never closed. The run after it uses the
  // validate spelling, so the alias is covered as well.
  Write("sdk-web/.vantorel/gen.yaml", "configVersion: 2.0.0\nfixture: [oops\n");
  auto invalid = run({"validate", "config"});
  EXPECT_EQ(invalid.ExitCode, 1);
  EXPECT_THAT(invalid.Stderr, HasSubstr("could not unmarshal gen.yaml"));
  EXPECT_THAT(invalid.Stderr, Not(HasSubstr("is valid")));
}

}  // namespace
}  // namespace cli::cmd::lint
