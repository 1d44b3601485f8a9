/*
 * Runs the summaries against a temporary job directory and checks the exact bytes they leave
 * there, then tests the validation comment, sorting and patterns on their own. The `Summaries`
 * fixture supplies a fake environment, a context whose logger writes into a string, and readers
 * for the step summary and the version reports. A test adjusts `vars`, calls a summary with
 * `Env()` and compares the files and the log. Both files are appended to, so a test that calls
 * twice removes a file first when it wants to compare only the later text.
 */
#include "cli/internal/ci/github/summary.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/internal/ci/git/git.h"  // after summary.h: both name a github package
#include "cli/internal/log/log.h"
#include "generator/pkg/errors/errors.h"

namespace cli::ci::github {
namespace {

namespace fs = std::filesystem;
namespace gerr = generator::errors;
using nlohmann::json;

// A node that carries nothing but a position, which is where the findings take their line and
// column from.
support::yaml::NodePtr At(int line, int column) {
  auto n = std::make_shared<support::yaml::Node>();
  n->Line = line;
  n->Column = column;
  return n;
}

support::Error Validation(std::string severity, int line, std::string message = "m", std::string rule = "") {
  return gerr::MakeError(gerr::ValidationError{
      .Message = std::move(message), .Node = line > 0 ? At(line, 2) : nullptr, .Severity = std::move(severity),
      .Rule = std::move(rule)});
}

support::Error Unsupported(int line, std::string message = "u") {
  return gerr::MakeError(gerr::UnsupportedError{.Message = std::move(message), .Node = At(line, 1)});
}

// A file that cannot be opened reads as "", the same as an empty one, so tests that care about
// absence ask `fs::exists` instead.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A GitHub Actions job: a step-summary file, a version-report file and a captured logger.
class Summaries : public ::testing::Test {
 protected:
  // Gives each test its own directory. The two files are named but not created, so finding one
  // later proves that a summary wrote it.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "summaries-XXXXXX").string();
    // `mkdtemp` replaces the six X's in place, so it needs the string's writable buffer rather
    // than a constant.
    dir = ::mkdtemp(tmpl.data());
    vars = {{"GITHUB_ACTIONS", "true"},
            {"GITHUB_STEP_SUMMARY", (dir / "summary.md").string()},
            {"VANTOREL_VERSION_REPORT_LOCATION", (dir / "reports.jsonl").string()}};
    logs = std::make_shared<std::string>();
    // The writer keeps its own share of the string, so it stays valid for as long as the context's
    // logger does.
    auto sink = logs;
    ctx = log::WithLogger(support::Background(), log::New()
                                                     .WithFormatter(log::PrefixedFormatter)
                                                     .WithWriter([sink](std::string_view s) { *sink += s; }));
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw for a failed removal, so cleaning up cannot
    // fail the test that way.
    fs::remove_all(dir, ec);
  }
  // Looks into `vars` at each call, so changes made after `Env()` still count. An unset name
  // yields "", which the summaries treat as not set. The lookup holds `this` and must not outlive
  // the fixture.
  EnvLookup Env() {
    return [this](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  }
  std::string StepSummary() { return ReadAll(dir / "summary.md"); }
  // The report file holds one JSON object per line. A malformed line makes `parse` throw and
  // thereby fails the test.
  std::vector<json> Reports() {
    std::vector<json> out;
    std::istringstream in(ReadAll(dir / "reports.jsonl"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(json::parse(line));
    }
    return out;
  }

  fs::path dir;
  std::map<std::string, std::string> vars;
  std::shared_ptr<std::string> logs;
  support::Context ctx;
};

// Only the exact lower-case "true" switches the summaries on, so "TRUE" belongs in the list. Both
// calls carry content that would otherwise produce a step summary and a report.
TEST_F(Summaries, NothingOutsideGitHubActions) {
  for (const char* value : {"", "false", "TRUE"}) {
    vars["GITHUB_ACTIONS"] = value;
    GenerateLintingSummary(ctx, "p", "ok", {Validation("error", 1)}, "https://r.example/l", Env());
    GenerateChangesSummary(ctx, "", changes::Summary{.Bump = "patch", .Text = "changed"}, Env());
    EXPECT_FALSE(fs::exists(dir / "summary.md")) << value;
    EXPECT_FALSE(fs::exists(dir / "reports.jsonl")) << value;
  }
}

TEST_F(Summaries, LintingSummaryTextAndReport) {
  // Given out of order on purpose, with one of each kind and severity. The "|" and the line break
  // try the cell escaping.
  std::vector<support::Error> findings = {
      support::New("disk | full"),
      Validation("hint", 1, "short summary", "hint-rule"),
      Unsupported(3, "webhooks"),
      Validation("error", 40, "bad ref", "ref-rule"),
      Validation("warn", 10, "two\nlines"),
  };
  GenerateLintingSummary(ctx, "petstore", "Document valid with warnings", findings, "https://r.example/l", Env());
  // Sorted order: validation findings by severity, then the unsupported one, then the plain error.
  // The unsupported row comes after the hint although it reads "warn", because the kind is
  // compared before the severity.
  const std::vector<std::vector<std::string>> rows = {
      {"Severity", "Type", "Error", "Line"},
      {"ERROR", "validation", "validation error: [line 40:2] ref-rule - bad ref", "40"},
      {"WARN", "validation", "validation warn: [line 10:2] two<br>lines", "10"},
      {"HINT", "validation", "validation hint: [line 1:2] hint-rule - short summary", "1"},
      {"warn", "unsupported", "unsupported: webhooks (line 3)", "3"},
      {"UNKNOWN", "unknown", "disk \\| full", ""},
  };
  // Every column is padded to the longest cell of the whole table, not of its own column. That is
  // this hint's text with 53 characters; the error's text has 48.
  const std::size_t width = std::string("validation hint: [line 1:2] hint-rule - short summary").size();
  std::string want = "# petstore Linting Summary\n\n"
                     "Linting report available at <https://r.example/l>\n\n"
                     "Document valid with warnings\n\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const std::string& cell : rows[r]) {
      // "\\|" counts as two characters; the width is taken before escaping.
      want += "| " + cell + std::string(width > cell.size() ? width - cell.size() : 0, ' ') + " ";
    }
    want += "|\n";
    if (r == 0) {
      // The separator row follows the header, with as many dashes as the cells are wide.
      for (int c = 0; c < 4; ++c) want += "| " + std::string(width, '-') + " ";
      want += "|\n";
    }
  }
  EXPECT_EQ(StepSummary(), want);

  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["key"], "linting_report");
  EXPECT_EQ(reports[0]["priority"], 4);
  EXPECT_EQ(reports[0]["bump_type"], "none");
  EXPECT_EQ(reports[0]["must_generate"], false);
  // Two warnings: the validation one and the unsupported one. The plain error is in the table but
  // in none of the counts. The wording is fixed, so it reads "1 errors".
  EXPECT_EQ(reports[0]["pr_report"],
            "<details>\n<summary>Linting Report</summary>\n1 errors, 2 warnings, 1 hints\n\n"
            "[View full report](https://r.example/l)\n</details>\n");
}

// With no findings the table is just header and separator, 8 characters wide after "Severity", the
// longest header cell. An empty prefix leaves no stray space in the title.
TEST_F(Summaries, CleanLintingRunWithoutPrefixOrLink) {
  GenerateLintingSummary(ctx, "", "All good", {}, "", Env());
  EXPECT_EQ(StepSummary(), "# Linting Summary\n\nAll good\n\n| Severity | Type     | Error    | Line     |\n"
                           "| -------- | -------- | -------- | -------- |\n");
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // Without a link the closing tag follows the counts directly, with no blank line between.
  EXPECT_EQ(reports[0]["pr_report"], "<details>\n<summary>Linting Report</summary>\n0 errors, 0 warnings, 0 hints\n"
                                     "</details>\n");
}

// Goes through the three stages of shortening in turn. A row here takes about 230 bytes, since all
// four columns are as wide as the longest message; 30000 of them make some 6.9 million bytes
// against a limit of 524288.
TEST_F(Summaries, LintingSummaryDropsHintsWhenTooLong) {
  std::vector<support::Error> findings;
  for (int i = 0; i < 30000; ++i) findings.push_back(Validation("hint", i + 1, "consider a description"));
  findings.push_back(Validation("warn", 5, "kept warning"));
  findings.push_back(Unsupported(6, "kept unsupported"));
  GenerateLintingSummary(ctx, "", "Hints galore", findings, "", Env());
  const std::string text = StepSummary();
  // The extra byte is the line break that `AppendStepSummary` adds after the text has been
  // measured.
  EXPECT_LE(text.size(), kStepSummaryLimit + 1);
  EXPECT_TRUE(text.starts_with("# Linting Summary\n\nHints galore\n\n*The full linting report has been truncated from "
                               "this summary due to size limits.*\n\n| Severity"))
      << text.substr(0, 200);
  // Dropping the hints is enough here, so the second stage is not reached and the warning and the
  // unsupported finding both stay.
  EXPECT_EQ(text.find("| HINT"), std::string::npos);
  EXPECT_NE(text.find("kept warning"), std::string::npos);
  EXPECT_NE(text.find("kept unsupported"), std::string::npos);
  ASSERT_EQ(Reports().size(), 1u);
  // The counts still include the hints that were dropped from the table. The two warnings are the
  // validation finding and the unsupported one.
  EXPECT_NE(Reports()[0]["pr_report"].get<std::string>().find("0 errors, 2 warnings, 30000 hints"), std::string::npos);

  // Warnings go too when the table still does not fit, and the table is left out when even
  // the errors do not fit.
  fs::remove(dir / "summary.md");
  findings.clear();
  // There are no hints to drop this time, so the first stage gains nothing and the warnings must
  // go.
  for (int i = 0; i < 30000; ++i) findings.push_back(Validation("warn", i + 1, "a warning of some length"));
  findings.push_back(Validation("error", 2, "the one error"));
  GenerateLintingSummary(ctx, "", "s", findings, "", Env());
  EXPECT_EQ(StepSummary().find("| WARN"), std::string::npos);
  EXPECT_NE(StepSummary().find("the one error"), std::string::npos);

  // The summary is appended to, so without this the earlier text would still stand before the new
  // one.
  fs::remove(dir / "summary.md");
  findings.clear();
  for (int i = 0; i < 30000; ++i) findings.push_back(Validation("error", i + 1, "an error of some length"));
  GenerateLintingSummary(ctx, "", "s", findings, "", Env());
  // Errors are not dropped row by row: the table goes as a whole. Two of the final line breaks
  // belong to the notice, the third to `AppendStepSummary`.
  EXPECT_EQ(StepSummary(), "# Linting Summary\n\ns\n\n*The full linting report has been truncated from this summary "
                           "due to size limits.*\n\n\n");
}

TEST_F(Summaries, ChangesSummaryWritesTheFileAndTheReport) {
  vars["VANTOREL_OPENAPI_CHANGE_SUMMARY"] = (dir / "changes.md").string();
  // Holds colour codes, a CSI written as the UTF-8 bytes of U+009B, and a title ended by BEL. The
  // literal is split after "\x9b" because a hex escape would otherwise swallow the digit that
  // follows.
  const std::string colored = "## Changes\n\x1b[31mremoved\x1b[0m `GET /pets` \xc2\x9b" "1;2m!\x1b]0;title\x07";
  GenerateChangesSummary(ctx, "https://r.example/c", changes::Summary{.Bump = "patch", .Text = colored}, Env());
  // The step summary has the escapes removed, while the file and the report below keep `colored`
  // byte for byte.
  EXPECT_EQ(StepSummary(), "# API Changes Summary\n\nChanges report available at <https://r.example/c>\n\n"
                           "## Changes\nremoved `GET /pets` !\n\n\n");
  EXPECT_EQ(ReadAll(dir / "changes.md"), colored);
  EXPECT_NE(logs->find("wrote changes summary to \"" + (dir / "changes.md").string() + "\""), std::string::npos)
      << *logs;
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["key"], "openapi_change_summary");
  EXPECT_EQ(reports[0]["priority"], 5);
  // Any bump other than "none" demands a generation; here it is "patch".
  EXPECT_EQ(reports[0]["must_generate"], true);
  EXPECT_EQ(reports[0]["pr_report"], "<details>\n<summary>OpenAPI Change Summary</summary>\n" + colored +
                                         "\n\n[View full report](https://r.example/c)\n</details>\n");

  // Nothing changed: the "No OpenAPI document changes" block, no generation demanded; an
  // existing file is truncated.
  fs::remove(dir / "reports.jsonl");
  // The same file is named again, so its old content must vanish although the new text is empty.
  // The step summary grows by a second section, which is not compared.
  GenerateChangesSummary(ctx, "", changes::Summary{.Bump = "none", .Text = ""}, Env());
  EXPECT_EQ(ReadAll(dir / "changes.md"), "");
  reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["must_generate"], false);
  EXPECT_EQ(reports[0]["pr_report"],
            "<details>\n<summary>OpenAPI Change Summary</summary>\nNo OpenAPI document changes\n</details>\n");
}

// Opening may create a file but not its directory, so it fails. The step summary comes before that
// step and is complete; the version report comes after it and is not filed.
TEST_F(Summaries, ChangesFileInAMissingDirectory) {
  const std::string path = (dir / "missing" / "changes.md").string();
  vars["VANTOREL_OPENAPI_CHANGE_SUMMARY"] = path;
  GenerateChangesSummary(ctx, "", changes::Summary{.Bump = "patch", .Text = "changed"}, Env());
  EXPECT_EQ(StepSummary(), "# API Changes Summary\n\nchanged\n\n\n");
  EXPECT_NE(logs->find("failed to open file " + path + ": No such file or directory"), std::string::npos) << *logs;
  EXPECT_FALSE(fs::exists(dir / "reports.jsonl"));
}

TEST_F(Summaries, ChangesSummaryTooLong) {
  // The text alone fills the limit exactly; the heading's 23 bytes push the sum to 524311, so the
  // text is replaced by the notice.
  std::string big(kStepSummaryLimit, 'x');
  GenerateChangesSummary(ctx, "", changes::Summary{.Bump = "patch", .Text = big}, Env());
  EXPECT_EQ(StepSummary(), "# API Changes Summary\n\n*The full changes report has been truncated from this summary due "
                           "to size limits.*\n\n\n");
  // The report keeps the whole text.
  EXPECT_NE(Reports().at(0)["pr_report"].get<std::string>().find(big), std::string::npos);
}

// Takes its result from a function, so a test can have the diagram succeed, return an error or
// throw.
class Diagram : public WorkflowSummary {
 public:
  explicit Diagram(std::function<support::Result<std::string>()> fn) : fn_(std::move(fn)) {}
  support::Result<std::string> ToMermaidDiagram() const override { return fn_(); }

 private:
  std::function<support::Result<std::string>()> fn_;
};

TEST_F(Summaries, WorkflowSummary) {
  GenerateWorkflowSummary(ctx, Diagram([] { return support::Result<std::string>("```mermaid\nflowchart LR\n```\n"); }),
                          Env());
  // The diagram's own final line break and the one added on appending give the blank line at the
  // end.
  EXPECT_EQ(StepSummary(), "# Generation Workflow Summary\n\n_This is a breakdown of the 'Generate Target' step "
                           "above_\n```mermaid\nflowchart LR\n```\n\n");

  fs::remove(dir / "summary.md");
  // The address in the notice comes from the settings passed in, not from the default ones.
  GenerateWorkflowSummary(
      ctx, Diagram([] { return support::Result<std::string>(std::unexpected(support::New("no steps"))); }), Env(),
      Settings{.SupportEmail = "help@example.com"});
  EXPECT_EQ(StepSummary(), "# Generation Workflow Summary\n\n:stop_sign: Failed to generate workflow summary. Please "
                           "try again or [contact support](mailto:help@example.com).\n");
  EXPECT_NE(logs->find("failed to generate github workflow summary"), std::string::npos) << *logs;
  // The cause is found in the log alone; the page compared above does not mention it.
  EXPECT_NE(logs->find("no steps"), std::string::npos) << *logs;

  // Any step tree with a diagram will do, without deriving from WorkflowSummary.
  struct Steps {
    // Returns a plain string, which converts to the result type. That conversion is what the
    // template overload asks of a step tree; `Diagram` derives from `WorkflowSummary` and takes
    // the other overload.
    support::Result<std::string> ToMermaidDiagram() const { return std::string("D"); }
  };
  fs::remove(dir / "summary.md");
  GenerateWorkflowSummary(ctx, Steps{}, Env());
  EXPECT_TRUE(StepSummary().ends_with("step above_\nD\n")) << StepSummary();
}

// Covers the two ways of failing: an exception, which ends the summary, and a file error, after
// which it goes on.
TEST_F(Summaries, FailuresAreCaughtAtTheBoundary) {
  Diagram throwing([]() -> support::Result<std::string> { throw std::runtime_error("diagram exploded"); });
  for (const char* debug : {"true", ""}) {
    vars["RUNNER_DEBUG"] = debug;
    ::testing::internal::CaptureStdout();
    GenerateWorkflowSummary(ctx, throwing, Env());
    std::string out = ::testing::internal::GetCapturedStdout();
    // `*debug` looks at the first character, so the empty string selects the case where nothing
    // may be printed.
    EXPECT_EQ(out, *debug ? "::debug::diagram exploded\n" : "") << debug;
  }
  // The diagram is drawn before anything is appended, so the exception leaves no half-written
  // summary behind.
  EXPECT_FALSE(fs::exists(dir / "summary.md"));

  // A step summary that cannot be written is a warning, not a failure.
  vars["GITHUB_STEP_SUMMARY"] = (dir / "nowhere" / "summary.md").string();
  GenerateLintingSummary(ctx, "", "s", {}, "", Env());
  EXPECT_NE(logs->find("failed to write step summary: open " + vars["GITHUB_STEP_SUMMARY"]), std::string::npos)
      << *logs;
  // The one report is from the linting call just made, which went on after the warning; workflow
  // summaries file none.
  EXPECT_EQ(Reports().size(), 1u);
}

// With no specs the marker line is still there, so a later run can find and replace this comment
// too.
TEST(ValidationComment, NoResults) {
  EXPECT_EQ(BuildValidationComment({}),
            "<!-- vantorel-validation-comment -->\n## OpenAPI Spec Validation\n\nNo specs found to validate.\n");
}

TEST(ValidationComment, TableAndDetails) {
  // One spec per status. The clean one gets a table row but no details block. In "warned.yaml" the
  // unsupported finding counts as a warning and the plain error as a hint: the counts follow the
  // list a finding was put in, not its kind.
  std::vector<SpecValidationResult> results = {
      {.SpecPath = "clean.yaml"},
      {.SpecPath = "pets.yaml",
       .Errors = {Validation("error", 4, "missing | required\nfield", "required-field")},
       .InvalidOperations = {"getPet", "listPets"}},
      {.SpecPath = "warned.yaml",
       .Errors = {},
       .Warnings = {Validation("warn", 10, "w10"), Unsupported(2, "callbacks"), Validation("warn", 3, "w3")},
       .Hints = {Validation("hint", 1, "h1"), support::New("odd | thing")}},
      {.SpecPath = "hinted.yaml", .Hints = {Validation("hint", 0, "no position")}},
  };
  EXPECT_EQ(BuildValidationComment(results),
            "<!-- vantorel-validation-comment -->\n"
            "## OpenAPI Spec Validation\n\n"
            "| Spec | Status | Errors | Warnings | Hints | Skipped Ops |\n"
            "|------|--------|--------|----------|-------|-------------|\n"
            "| clean.yaml | :white_check_mark: Valid | 0 | 0 | 0 | 0 |\n"
            "| pets.yaml | :x: Invalid | 1 | 0 | 0 | 2 |\n"
            "| warned.yaml | :warning: Warnings | 0 | 3 | 2 | 0 |\n"
            "| hinted.yaml | :information_source: Hints | 0 | 0 | 1 | 0 |\n"
            "\n"
            "<details>\n"
            "<summary>:x: pets.yaml — 1 error, 2 skipped operations</summary>\n\n"
            "| Severity | Rule | Message | Line |\n"
            "|----------|------|---------|------|\n"
            "| ERROR | required-field | missing \\| required<br>field | 4 |\n"
            "\n"
            "**Skipped operations** (would be excluded from generated SDK):\n"
            "- `getPet`\n"
            "- `listPets`\n"
            "\n"
            "</details>\n\n"
            "<details>\n"
            "<summary>:warning: warned.yaml — 3 warnings, 2 hints</summary>\n\n"
            "| Severity | Rule | Message | Line |\n"
            "|----------|------|---------|------|\n"
            "| WARN |  | w3 | 3 |\n"
            "| WARN |  | w10 | 10 |\n"
            "| HINT |  | h1 | 1 |\n"
            "| WARN | unsupported | unsupported: callbacks (line 2) | 2 |\n"
            "| UNKNOWN | unknown | odd \\| thing | |\n"
            "\n"
            "</details>\n\n"
            "<details>\n"
            "<summary>:information_source: hinted.yaml — 1 hint</summary>\n\n"
            "| Severity | Rule | Message | Line |\n"
            "|----------|------|---------|------|\n"
            "| HINT |  | no position | -1 |\n"
            "\n"
            "</details>\n\n");

  // Skipped operations alone: the skipped status and the warning icon.
  std::string only = BuildValidationComment({{.SpecPath = "a.yaml", .InvalidOperations = {"op"}}});
  // The operation count alone changes the status, although all the finding counts are 0.
  EXPECT_NE(only.find("| a.yaml | :warning: Skipped Ops | 0 | 0 | 0 | 1 |\n"), std::string::npos);
  // With no findings there is no table, and the skipped operations follow the summary line
  // directly.
  EXPECT_NE(only.find("<summary>:warning: a.yaml — 1 skipped operation</summary>\n\n**Skipped"), std::string::npos);
}

TEST(SortErrors, OrderOfFindings) {
  support::Error other1 = support::New("other 1");
  support::Error other2 = support::New("other 2");
  // Mixes the three kinds. The wrapped error checks that the kind is found through the chain, and
  // it has no position. "w10" and "w10-second" share line and column.
  std::vector<support::Error> list = {other1,
                                      Unsupported(9, "u9"),
                                      Validation("hint", 1, "h1"),
                                      other2,
                                      Validation("warn", 10, "w10"),
                                      Unsupported(2, "u2"),
                                      Validation("error", 40, "e40"),
                                      Validation("warn", 3, "w3"),
                                      support::Errorf("wrapped: %w", Validation("error", 0, "e-none")),
                                      Validation("warn", 10, "w10-second")};
  SortErrors(list);
  std::vector<std::string> got;
  for (const auto& e : list) got.push_back(e.Message());
  EXPECT_EQ(got, (std::vector<std::string>{"wrapped: validation error: e-none", "validation error: [line 40:2] e40",
                                           "validation warn: [line 3:2] w3", "validation warn: [line 10:2] w10",
                                           "validation warn: [line 10:2] w10-second", "validation hint: [line 1:2] h1",
                                           "unsupported: u2 (line 2)", "unsupported: u9 (line 9)", "other 1",
                                           "other 2"}));
}

TEST(SummaryHelpers, PluralizeAndPatterns) {
  EXPECT_EQ(pluralize(1, "error"), "1 error");
  EXPECT_EQ(pluralize(0, "error"), "0 errors");
  EXPECT_EQ(pluralize(3, "hint"), "3 hints");
  EXPECT_EQ(pluralize(2, "skipped operation"), "2 skipped operations");

  // RE2 does not throw on a pattern it cannot compile; it only reports it through `ok()`. Checked
  // first, since the matches below would otherwise fail without showing why.
  ASSERT_TRUE(ExecutionIDPattern().ok());
  ASSERT_TRUE(TerminalEscapePattern().ok()) << TerminalEscapePattern().error();
  std::string id;
  // The match may begin anywhere, so the text around the comment in a pull request's body does not
  // matter.
  EXPECT_TRUE(RE2::PartialMatch("body\n<!-- execution_id: abc-123 -->\n", ExecutionIDPattern(), &id));
  EXPECT_EQ(id, "abc-123");
  EXPECT_TRUE(RE2::PartialMatch("<!--execution_id:x9-->", ExecutionIDPattern(), &id));
  EXPECT_EQ(id, "x9");
  // The identifier needs at least one character, and here nothing stands between the colon and the
  // closing "-->".
  EXPECT_FALSE(RE2::PartialMatch("<!-- execution_id: -->", ExecutionIDPattern(), &id));

  // Beyond colours this holds an erase-line, a show-cursor with its "?" and a link sequence ended
  // by BEL.
  std::string text = "\x1b[1;31mbold red\x1b[0m \x1b[2K\x1b[?25h plain \x1b]8;;\x07link";
  RE2::GlobalReplace(&text, TerminalEscapePattern(), "");
  // The two spaces stood on either side of the removed sequences; no letter of the visible words
  // is taken along.
  EXPECT_EQ(text, "bold red  plain link");
}

}  // namespace
}  // namespace cli::ci::github
