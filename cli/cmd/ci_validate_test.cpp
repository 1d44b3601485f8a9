// `vantorel ci validate` as the CI action runs it, in the miniature runner of the harness.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "cli/internal/ci/actions/actions_harness_for_test.h"
#include "cli/internal/ci/actions/glob_test_util.h"

namespace ci_validate_test {

using cli::ci::actions::testing::ActionsHarness;
namespace testfix = cli::ci::git::testfix;
namespace stdfs = std::filesystem;
using nlohmann::json;

// Marks the start of the report in stdout, in the step summary and in the posted comment; the
// tests also put it in the body of an earlier comment that has to be replaced.
constexpr const char* kMarker = "<!-- vantorel-validation-comment -->";

// One row of the report's table.
struct Row {
  std::string Spec, Status;
  int Errors = 0, Warnings = 0, Hints = 0, Skipped = 0;
};

// Reads the table back out of a report, whether that comes from stdout or from a posted comment.
// Without the header the result is empty; otherwise rows are taken until a line no longer starts
// with "| ".
std::vector<Row> Rows(const std::string& report) {
  std::vector<Row> rows;
  const std::size_t header = report.find("| Spec | Status |");
  if (header == std::string::npos) return rows;
  // The inner find ends the header line and the outer one ends the separator line below it, so
  // `at` lands on the first data row.
  std::size_t at = report.find('\n', report.find('\n', header) + 1) + 1;
  while (at < report.size() && report.compare(at, 2, "| ") == 0) {
    const std::size_t end = report.find('\n', at);
    std::vector<std::string> cells;
    std::string line = report.substr(at + 2, end - at - 2);
    // With the leading "| " cut off, "a.yaml | ok | 2 | 0 | 1 | 0 |" gives five cells at the " | "
    // separators. What remains is "0 |", from which the next line takes the sixth cell.
    for (std::size_t p; (p = line.find(" | ")) != std::string::npos; line.erase(0, p + 3)) cells.push_back(line.substr(0, p));
    if (line.ends_with(" |")) cells.push_back(line.substr(0, line.size() - 2));
    // Lines with another number of cells are passed over. The last four cells must be numbers,
    // since std::stoi throws on other text.
    if (cells.size() == 6) {
      rows.push_back({cells[0], cells[1], std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4]),
                      std::stoi(cells[5])});
    }
    at = end + 1;
  }
  return rows;
}

class CIValidate : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the bodies can rely on a working
  // harness and on `examples` being set.
  void SetUp() override {
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    examples = support::testing::SharedSuite("oas-examples");
    if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  }
  // The example documents of `versions` under specs/ in the checkout.
  void CopyExamples(std::initializer_list<const char*> versions) {
    for (const char* v : versions) {
      // The copy does not create missing parent folders, so the whole path is made first; the
      // contents of the version's folder then land directly in it.
      stdfs::create_directories(h.sandbox.work / "specs" / v);
      stdfs::copy(examples / v, h.sandbox.work / "specs" / v, stdfs::copy_options::recursive);
    }
    // Copies take over the permissions of their originals, so read-only examples would leave a
    // tree that cannot be changed or deleted. The add option keeps the other permission bits.
    for (auto& e : stdfs::recursive_directory_iterator(h.sandbox.work / "specs")) {
      stdfs::permissions(e.path(), stdfs::perms::owner_write, stdfs::perm_options::add);
    }
  }
  // What bash expands the patterns to, one after another, each path once.
  std::vector<std::string> Bash(const std::vector<std::string>& patterns) {
    // Kept in order of first appearance, because the tests compare it with the order of the
    // report's rows. A set would lose that order.
    std::vector<std::string> out;
    for (const std::string& p : patterns) {
      auto words = cli::ci::actions::testing::BashGlob(h.sandbox.work.string(), p);
      EXPECT_TRUE(words.has_value());
      for (const std::string& w : words.value_or(std::vector<std::string>{})) {
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
      }
    }
    return out;
  }
  std::vector<std::string> Specs(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.Spec);
    return out;
  }
  // Runs the command in the harness; `extra` carries environment variables that a test wants set
  // differently for this one run.
  support::process::Output Validate(std::vector<std::string> args, const std::map<std::string, std::string>& extra = {}) {
    return h.Run("validate", extra, std::move(args));
  }

  ActionsHarness h;
  stdfs::path examples;
};

// Follows one pull-request run from the patterns to the posted comment. The same list of paths,
// computed by bash, is expected in the table on stdout, in the progress lines and in the comment.
TEST_F(CIValidate, ExampleDocumentsAsBashExpandsThemWithSummaryAndComment) {
  CopyExamples({"2.0", "3.1"});
  h.PullRequest(5, "feature", "main", "opened");
  // Comment 11 carries the marker and comment 12 does not, so only 11 may be deleted. A DELETE for
  // 12 would show up in the count of deletes below.
  h.github.OnList("GET /repos/acme/sdk/issues/5/comments",
                  json::array({json{{"id", 11}, {"body", std::string(kMarker) + "\nold report"}},
                               json{{"id", 12}, {"body", "a person's comment"}}}));
  h.github.On("DELETE /repos/acme/sdk/issues/comments/11",
              [](const support::http::ServerRequest&, support::http::ServerResponse& res) { res.Status = 204; });
  h.github.OnJSON("POST /repos/acme/sdk/issues/5/comments", json{{"id", 13}}, 201);

  // Three patterns; the last names again documents of the second.
  const std::vector<std::string> patterns = {"specs/**/*.yaml", "specs/3.*/json/*.json", "specs/3.1/json/p*.json"};
  auto run = Validate({"-s", patterns[0], "--specs", patterns[1], "-s", patterns[2]});
  const std::vector<Row> rows = Rows(run.Stdout);
  const std::vector<std::string> want = Bash(patterns);
  // Guards the comparison that follows: two empty or very short lists could agree without showing
  // much about the expansion.
  ASSERT_GT(want.size(), 25u);
  EXPECT_EQ(Specs(rows), want);

  // Whether the examples contain errors is not fixed here. The expected exit code and message are
  // therefore worked out from the rows the run itself reported.
  const int errors = std::accumulate(rows.begin(), rows.end(), 0, [](int n, const Row& r) { return n + r.Errors; });
  if (errors > 0) {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stderr.find("validation failed with " + std::to_string(errors) + " errors across " +
                              std::to_string(want.size()) + " specs"),
              std::string::npos)
        << run.Stderr;
  } else {
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  }
  for (const std::string& spec : want) EXPECT_NE(run.Stderr.find("Validating " + spec + "..."), std::string::npos) << spec;

  // The step summary holds the report; the earlier validation comment was replaced.
  const std::string report = run.Stdout.substr(run.Stdout.find(kMarker));
  // The report runs from the marker to the end of stdout. Its last character is left out of the
  // search, so the match does not depend on how the output ends.
  EXPECT_NE(testfix::ReadAll(h.summaryFile).find(report.substr(0, report.size() - 1)), std::string::npos);
  auto deletes = h.github.Matching("DELETE", "/repos/acme/sdk/issues/comments/");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Path, "/repos/acme/sdk/issues/comments/11");
  auto posts = h.github.Matching("POST", "/repos/acme/sdk/issues/5/comments");
  ASSERT_EQ(posts.size(), 1u);
  const std::string posted = json::parse(posts[0].Body).value("body", "");
  EXPECT_TRUE(posted.starts_with(kMarker)) << posted;
  // The posted body is parsed with the same Rows as stdout, which shows that the comment lists the
  // same specs in the same order.
  EXPECT_EQ(Specs(Rows(posted)), want);
  EXPECT_EQ(posts[0].Auth, std::string("Bearer ") + cli::ci::actions::testing::kHarnessToken);
  h.ExpectNoSecret(run);
}

// Checks how the counts in the table decide the exit code and the final message. Each run here
// empties GITHUB_ACTIONS, and no pull request is set up.
TEST_F(CIValidate, VerdictsAndCounts) {
  CopyExamples({"3.1"});
  // The first file parses but its info lacks the version that OpenAPI requires; the second does
  // not even parse as YAML.
  testfix::WriteFile(h.sandbox.work / "broken" / "one.yaml", "openapi: 3.1.0\ninfo: {title: x}\npaths: {}\n");
  testfix::WriteFile(h.sandbox.work / "broken" / "notyaml.yaml", "{ [ this is not");
  // Find a document with warnings only and one with skipped operations only in the example set.
  auto survey = Validate({"-s", "specs/**/*.yaml"}, {{"GITHUB_ACTIONS", ""}});
  const std::vector<Row> rows = Rows(survey.Stdout);
  ASSERT_FALSE(rows.empty()) << survey.Stdout << survey.Stderr;

  auto one = Validate({"-s", "broken/one.yaml"}, {{"GITHUB_ACTIONS", ""}});
  const std::vector<Row> oneRows = Rows(one.Stdout);
  ASSERT_EQ(oneRows.size(), 1u) << one.Stdout;
  ASSERT_GT(oneRows[0].Errors, 0);
  EXPECT_EQ(one.ExitCode, 1);
  // The wording depends on the count, so the expected text is chosen from the row. The newline at
  // the end makes sure that "1 spec" is not the beginning of "1 specs".
  EXPECT_NE(one.Stderr.find(oneRows[0].Errors == 1 ? "validation failed with 1 error across 1 spec\n"
                                                   : "errors across 1 spec\n"),
            std::string::npos)
      << one.Stderr;

  // An unreadable document is one error of its own; the others are still validated.
  auto two = Validate({"-s", "broken/*.yaml"}, {{"GITHUB_ACTIONS", ""}});
  const std::vector<Row> twoRows = Rows(two.Stdout);
  ASSERT_EQ(twoRows.size(), 2u) << two.Stdout;
  EXPECT_EQ(twoRows[0].Spec, "broken/notyaml.yaml");
  // This one error plus at least one from one.yaml makes the total two or more, which is why the
  // plural "errors" is expected next.
  EXPECT_EQ(twoRows[0].Errors, 1);
  EXPECT_NE(two.Stderr.find("errors across 2 specs"), std::string::npos) << two.Stderr;

  // Warnings alone must not fail the command. The first spec with warnings and no errors is run by
  // itself, and the break stops the search there.
  for (const Row& r : rows) {
    if (r.Errors == 0 && r.Warnings > 0) {
      SCOPED_TRACE(r.Spec);
      auto warned = Validate({"-s", r.Spec}, {{"GITHUB_ACTIONS", ""}});
      EXPECT_EQ(warned.ExitCode, 0) << warned.Stderr;
      break;
    }
  }
  // The same spec is run with and without --fail-on-skipped. As it has no errors, the change of
  // exit code from 0 to 1 can only come from the flag.
  for (const Row& r : rows) {
    if (r.Errors == 0 && r.Skipped > 0) {
      SCOPED_TRACE(r.Spec);
      auto plain = Validate({"-s", r.Spec}, {{"GITHUB_ACTIONS", ""}});
      EXPECT_EQ(plain.ExitCode, 0) << plain.Stderr;
      auto strict = Validate({"-s", r.Spec, "--fail-on-skipped"}, {{"GITHUB_ACTIONS", ""}});
      EXPECT_EQ(strict.ExitCode, 1);
      EXPECT_NE(strict.Stderr.find("one or more OpenAPI specs have operations that would be skipped during generation"),
                std::string::npos)
          << strict.Stderr;
      break;
    }
  }
  // With errors present, the errors' message wins over the skipped operations'.
  auto both = Validate({"-s", "broken/one.yaml", "--fail-on-skipped"}, {{"GITHUB_ACTIONS", ""}});
  EXPECT_NE(both.Stderr.find("validation failed with"), std::string::npos) << both.Stderr;
}

TEST_F(CIValidate, PatternsThatMatchNothingOrAreInvalidStopBeforeAnyDocument) {
  CopyExamples({"3.1"});
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // In both cases the first pattern is good and the second is not. With no "Validating" line in
  // stderr, the bad pattern was noticed before work on the good one's documents began.
  for (const Case& c : std::vector<Case>{
           {{"-s", "specs/3.1/yaml/*.yaml", "-s", "specs/none/*.yaml"},
            "no spec files found matching pattern \"specs/none/*.yaml\""},
           {{"-s", "specs/3.1/yaml/*.yaml", "-s", "specs/[3.1/*.yaml"},
            "invalid glob pattern \"specs/[3.1/*.yaml\": syntax error in pattern"}}) {
    SCOPED_TRACE(c.want);
    auto run = Validate(c.args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stderr.find(c.want), std::string::npos) << run.Stderr;
    EXPECT_EQ(run.Stderr.find("Validating"), std::string::npos) << run.Stderr;
    EXPECT_TRUE(h.github.Requests().empty());
  }
  // Without any pattern the required flag itself is missing, and the message has to name it.
  auto missing = Validate({});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stderr.find("specs"), std::string::npos) << missing.Stderr;
}

// The exit code has to follow the document's errors alone, whatever keeps the comment from being
// posted. Where a warning is expected, the step summary must still be written.
TEST_F(CIValidate, TheCommentIsAdvisory) {
  testfix::WriteFile(h.sandbox.work / "api.yaml", testfix::ReadAll(examples / "3.1/yaml/petstore.yaml"));
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string warning;  // empty: neither summary nor comment
  };
  const std::vector<Case> cases = {
      {"push event", {}, "Failed to post PR comment: not a PR event, skipping PR comment"},
      {"no token", {{"INPUT_GITHUB_ACCESS_TOKEN", ""}},
       "Failed to post PR comment: no github access token available, skipping PR comment"},
      {"no event file", {{"GITHUB_EVENT_PATH", ""}},
       "Failed to post PR comment: could not determine PR number: GITHUB_EVENT_PATH not set"},
      {"outside GitHub Actions", {{"GITHUB_ACTIONS", "false"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // All cases share one summary file, so the previous one is removed first; otherwise the last
    // case would find a leftover. The error_code form does not throw if the file is absent.
    stdfs::remove(h.summaryFile, ec);
    auto run = Validate({"-s", "api.yaml"}, c.env);
    const std::vector<Row> rows = Rows(run.Stdout);
    ASSERT_EQ(rows.size(), 1u) << run.Stdout << run.Stderr;
    EXPECT_EQ(run.ExitCode, rows[0].Errors > 0 ? 1 : 0) << run.Stderr;
    if (c.warning.empty()) {
      EXPECT_FALSE(stdfs::exists(h.summaryFile));
      EXPECT_EQ(run.Stderr.find("Failed to post PR comment"), std::string::npos) << run.Stderr;
    } else {
      EXPECT_NE(testfix::ReadAll(h.summaryFile).find(kMarker), std::string::npos);
      EXPECT_NE(run.Stderr.find(c.warning), std::string::npos) << run.Stderr;
    }
  }
  // Checked once after the loop, this covers all cases together: none of them may reach GitHub.
  EXPECT_TRUE(h.github.Requests().empty());
}

}  // namespace ci_validate_test
