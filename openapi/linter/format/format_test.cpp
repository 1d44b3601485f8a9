/*
 * Compares the three report writers with complete expected texts, so a changed blank, column width
 * or key order fails a test. Findings are described by Spec values and built by Make, and plain
 * errors from support::New are mixed in to stand for internal errors. Text, JSON and Summary then
 * run one writer each over the list. Every writer is also tried on an empty list.
 */
#include "openapi/linter/format/format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "openapi/validation/validation.h"
#include "support/yaml/node.h"

namespace {

namespace format = openapi::linter::format;
namespace validation = openapi::validation;
namespace yaml = support::yaml;

// A fix that does nothing when applied; the expected reports depend only on its presence, its
// description and its interactive flag.
class TestFix : public validation::Fix {
 public:
  explicit TestFix(bool interactive) : interactive_(interactive) {}
  support::Error Apply(const support::reflect::AnyRef&) override { return {}; }
  // Holds <, >, & and quotes, so the JSON test also covers escaping inside a fix description.
  std::string Description() const override { return "add the <missing> & \"quoted\" part"; }
  bool Interactive() const override { return interactive_; }
  std::vector<validation::Prompt> Prompts() const override { return {}; }
  support::Error SetInput(std::span<const std::string>) override { return {}; }

 private:
  bool interactive_;
};

// The tests fill this by position, so the order of the fields matters; trailing ones can be left
// out.
struct Spec {
  std::string rule;
  validation::Severity severity = validation::SeverityError;
  std::string message;
  int line = 0;  // 0: no node
  int column = 0;
  std::string document = {};
  std::shared_ptr<validation::Fix> fix = {};
};

support::Error Make(const Spec& s) {
  yaml::NodePtr node;
  if (s.line != 0) {
    node = std::make_shared<yaml::Node>();
    node->Line = s.line;
    node->Column = s.column;
  }
  // Also filled by position: cause, node, severity, rule, fix and document location must follow
  // the field order of validation::Error.
  return validation::MakeError(validation::Error{support::New(s.message), node, s.severity, s.rule, s.fix, s.document});
}

std::string Text(const std::vector<support::Error>& in) { return *format::TextFormatter().Format(in); }
std::string JSON(const std::vector<support::Error>& in) { return *format::JSONFormatter().Format(in); }
std::string Summary(const std::vector<support::Error>& in) { return *format::SummaryFormatter().Format(in); }

// Built separately from the writer's own helper, so a change of the line's length there is
// noticed.
std::string Rule80() {
  std::string s;
  for (int i = 0; i < 80; ++i) s += "\u2500";
  return s + "\n";
}

TEST(LintFormat, EmptyResults) {
  // Only the text report is empty without results; the other two still write their frame with zero
  // counts.
  EXPECT_EQ(Text({}), "");
  EXPECT_EQ(JSON({}), "{\n  \"results\": [],\n  \"summary\": {\n    \"total\": 0,\n    \"errors\": 0,\n"
                      "    \"warnings\": 0,\n    \"hints\": 0\n  }\n}");
  // "Rule" is padded to 50 and followed by one blank, which gives 47 blanks. "Severity" fills its
  // 8 places, "Category" gets two blanks of padding in 10, and "Count" three in 8.
  const std::string head = "Rule                                               Severity   Category    Count\n";
  EXPECT_EQ(Summary({}), head + Rule80() + Rule80() + "\u2716 0 problems (0 errors, 0 warnings, 0 hints) across 0 rules\n");
}

// In the second case "-1:-1" sets the location width to 5, "warning" the severity width to 7 and
// "semantic-path-params" the rule width to 20. So "12:5" gets one blank in front and the "-" of
// the plain error four. The "info" case shows a total of 1 beside three zero counts.
TEST(LintFormat, TextListing) {
  struct Case {
    std::string name;
    std::vector<support::Error> in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"internal error alone keeps the minimum widths",
       {support::New("rule x: boom")},
       "- error internal rule x: boom\n\n\u2716 1 problems (1 errors, 0 warnings, 0 hints)\n"},
      {"widths grow to the longest finding; no node is -1:-1",
       {Make({"semantic-path-params", validation::SeverityError, "path parameter {id} is not defined", 12, 5}),
        Make({"style-x", validation::SeverityWarning, "short", 3, 10}),
        Make({"a-b", validation::SeverityHint, "nowhere"}), support::New("plain")},
       " 12:5 error   semantic-path-params path parameter {id} is not defined\n"
       " 3:10 warning style-x              short\n"
       "-1:-1 hint    a-b                  nowhere\n"
       "    - error   internal             plain\n"
       "\n\u2716 4 problems (2 errors, 1 warnings, 1 hints)\n"},
      {"document location then fixable",
       {Make({"style-y", validation::SeverityWarning, "needs work", 1, 1, "other.yaml", std::make_shared<TestFix>(false)})},
       "1:1 warning style-y  needs work (document: other.yaml) [fixable]\n"
       "\n\u2716 1 problems (0 errors, 1 warnings, 0 hints)\n"},
      {"an unknown severity is listed and counted in the total only",
       {Make({"style-z", validation::Severity("info"), "fyi", 2, 2})},
       "2:2 info  style-z  fyi\n\n\u2716 1 problems (0 errors, 0 warnings, 0 hints)\n"},
      {"wrapped finding is a finding",
       {support::Errorf("while linting: %w", Make({"style-w", validation::SeverityHint, "w", 7, 1}))},
       "7:1 hint  style-w  w\n\n\u2716 1 problems (0 errors, 0 warnings, 1 hints)\n"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, which would otherwise not tell which element of the
    // loop failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.in), c.want);
  }
}

// The first entry has every optional key and the second has neither node nor dash in its id. The
// third has a leading dash and a fix that is not interactive, so that key must be missing. The
// last is a plain error.
TEST(LintFormat, JSONDocument) {
  const std::vector<support::Error> in = {
      Make({"owasp-no-http-basic", validation::SeverityError, "use <bearer> & not \"basic\"", 4, 7, "shared.yaml",
            std::make_shared<TestFix>(true)}),
      Make({"nodash", validation::SeverityWarning, "no node"}),
      Make({"-leading", validation::SeverityHint, "h", 1, 2, "", std::make_shared<TestFix>(false)}),
      support::New("rule y: task panicked"),
  };
  EXPECT_EQ(JSON(in), R"({
  "results": [
    {
      "rule": "owasp-no-http-basic",
      "category": "owasp",
      "severity": "error",
      "message": "use \u003cbearer\u003e \u0026 not \"basic\"",
      "location": {
        "line": 4,
        "column": 7
      },
      "document": "shared.yaml",
      "fix": {
        "description": "add the \u003cmissing\u003e \u0026 \"quoted\" part",
        "interactive": true
      }
    },
    {
      "rule": "nodash",
      "category": "unknown",
      "severity": "warning",
      "message": "no node",
      "location": {
        "line": -1,
        "column": -1
      }
    },
    {
      "rule": "-leading",
      "category": "unknown",
      "severity": "hint",
      "message": "h",
      "location": {
        "line": 1,
        "column": 2
      },
      "fix": {
        "description": "add the \u003cmissing\u003e \u0026 \"quoted\" part"
      }
    },
    {
      "rule": "internal",
      "category": "internal",
      "severity": "error",
      "message": "rule y: task panicked",
      "location": {
        "line": 0,
        "column": 0
      }
    }
  ],
  "summary": {
    "total": 4,
    "errors": 2,
    "warnings": 1,
    "hints": 1
  }
})");
}

// "oas3-a" and "style-b" both occur three times, so the id decides and "oas3-a" comes first,
// although "style-b" is met first. The row of "style-b" shows "warning" despite its later error.
// The footer counts each finding by its own severity: one error and two plain errors make 3. With
// 2 warnings and 3 hints that is 8 of 9, as "info" counts only in the total.
TEST(LintFormat, SummaryTable) {
  // At 56 characters the id is longer than the 50 of its column; it must appear uncut, with the
  // other cells moved right.
  const std::string long_id = "style-" + std::string(50, 'x');
  const std::vector<support::Error> in = {
      Make({"style-b", validation::SeverityWarning, "1", 1, 1}),
      Make({"oas3-a", validation::SeverityHint, "1", 1, 1}),
      Make({"style-b", validation::SeverityError, "2", 1, 1}),  // the first finding's severity counts
      Make({"oas3-a", validation::SeverityHint, "2", 1, 1}),
      Make({long_id, validation::Severity("info"), "1", 1, 1}),
      support::New("broken"),
      Make({"style-b", validation::SeverityWarning, "3", 1, 1}),
      support::New("broken too"),
      Make({"oas3-a", validation::SeverityHint, "3", 1, 1}),
  };
  const std::string want = "Rule                                               Severity   Category    Count\n" + Rule80() +
                           "oas3-a                                                 hint       oas3        3\n"
                           "style-b                                             warning      style        3\n"
                           "internal                                              error   internal        2\n" +
                           long_id + "     info      style        1\n" + Rule80() +
                           "\u2716 9 problems (3 errors, 2 warnings, 3 hints) across 4 rules\n";
  EXPECT_EQ(Summary(in), want);
}

}  // namespace
