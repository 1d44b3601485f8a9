// `configure generation check` through the built executable, in its three formats, over a
// project with a changed gen.yaml, one with today's defaults and a target whose directory is
// missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cmd/configure_test.h"
#include "support/process/process.h"

namespace configure_generation_check_test {
namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;
using ::testing::Not;

// Targets out of order in the file: the check goes by name.
constexpr const char* kWorkflow = R"(workflowVersion: 1.0.0
sources:
  api:
    inputs:
      - location: pet.yaml
targets:
  zeta:
    target: go
    source: api
    output: go-sdk
  alpha:
    target: python
    source: api
  gone:
    target: typescript
    source: api
    output: missing
)";

// Differs in two generation settings (one with markers and "<>&"-free backticks in its
// description) and in one go setting; matches in another.
constexpr const char* kChanged = R"(configVersion: 2.0.0
generation:
  sdkClassName: Pets
  maintainOpenAPIOrder: false
  inferSSEOverload: false
  deduplicateErrors: false
go:
  version: 0.1.0
  packageName: github.com/acme/pets
  maxMethodParams: 99
)";

// Sets nothing: every default applies.
constexpr const char* kDefaults = "configVersion: 2.0.0\ngeneration: {}\npython:\n  version: 0.0.1\n";

class GenerationCheck : public configure_test::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    // A skip raised in the base SetUp only returns from that function, so it has to be asked for
    // here; otherwise the writes below would run without a prepared project.
    if (IsSkipped()) return;
    Write("pet.yaml", configure_test::kPetDocument);
    Write(".vantorel/workflow.yaml", kWorkflow);
    Write(".vantorel/gen.yaml", kDefaults);
    Write("go-sdk/.vantorel/gen.yaml", kChanged);
  }
  // Callers pass only the flags; the three command words are put in front of them. An empty `dir`
  // leaves the choice of directory to `Run`.
  support::process::Output Check(std::vector<std::string> args, const std::string& dir = {}) {
    args.insert(args.begin(), {"configure", "generation", "check"});
    return Run(std::move(args), dir);
  }
};

TEST_F(GenerationCheck, JSONListsEachDifferingKey) {
  // From a sub-directory: the project is found above it.
  ASSERT_FALSE(fs::OS().MkdirAll(project_ + "/go-sdk/src"));
  // `go-sdk` has a `.vantorel` directory of its own that holds gen.yaml but no workflow file, so
  // the search has to go past it to reach the project root.
  auto out = Check({"--format", "json"}, "go-sdk/src");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stderr, "") << "skipped targets leave no trace";
  // `ordered_json` keeps the keys as they were written. Plain `nlohmann::json` sorts them, and the
  // key order checks below would then say nothing about the output.
  auto doc = nlohmann::ordered_json::parse(out.Stdout);
  ASSERT_EQ(doc.size(), 1u);
  const auto& targets = doc.at("targets");
  // Three targets are in the workflow and two come out: `gone` is dropped, and the rest are in
  // name order although the file has `zeta` first.
  ASSERT_EQ(targets.size(), 2u) << out.Stdout;

  const auto& alpha = targets[0];
  EXPECT_EQ(alpha.at("targetId"), "alpha");
  std::vector<std::string> keys;
  for (const auto& [k, v] : alpha.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"targetId", "directory", "genYamlPath", "generation", "languages"}));
  EXPECT_EQ(alpha.at("directory"), project_);
  EXPECT_EQ(alpha.at("genYamlPath"), project_ + "/.vantorel/gen.yaml");
  // A section without differences keeps an empty array, so a script can loop over it without
  // testing for null. `matches` is different: its key is left out unless `--all` is given.
  EXPECT_EQ(alpha.at("generation").at("differences"), nlohmann::ordered_json::array());
  EXPECT_FALSE(alpha.at("generation").contains("matches"));
  ASSERT_EQ(alpha.at("languages").size(), 1u);
  EXPECT_EQ(alpha.at("languages")[0].at("name"), "python");
  EXPECT_EQ(alpha.at("languages")[0].at("differences"), nlohmann::ordered_json::array());

  const auto& zeta = targets[1];
  EXPECT_EQ(zeta.at("targetId"), "zeta");
  EXPECT_EQ(zeta.at("directory"), project_ + "/go-sdk");
  std::vector<std::string> differing;
  for (const auto& d : zeta.at("generation").at("differences")) {
    differing.push_back(d.at("key"));
    std::vector<std::string> fields;
    for (const auto& [k, v] : d.items()) fields.push_back(k);
    EXPECT_EQ(fields, (std::vector<std::string>{"key", "description", "currentValue", "newSDKValue"}));
    EXPECT_EQ(d.at("currentValue"), false);
    EXPECT_EQ(d.at("newSDKValue"), true);
  }
  // The order is by key, not by file: gen.yaml has `maintainOpenAPIOrder` first.
  // `deduplicateErrors: false` is absent because it equals the default, and `sdkClassName` is not
  // reported although it is set.
  EXPECT_EQ(differing, (std::vector<std::string>{"inferSSEOverload", "maintainOpenAPIOrder"}));
  ASSERT_EQ(zeta.at("languages").size(), 1u);
  const auto& go = zeta.at("languages")[0];
  EXPECT_EQ(go.at("name"), "go");
  // `version` and `packageName` are set in the go section too, yet only `maxMethodParams` may be
  // reported. Its default is not pinned, just the 99 from the file.
  ASSERT_EQ(go.at("differences").size(), 1u) << go.dump();
  EXPECT_EQ(go.at("differences")[0].at("key"), "maxMethodParams");
  EXPECT_EQ(go.at("differences")[0].at("currentValue"), 99);

  // The same through python3, as a script would read it.
  auto py = support::process::Run({.Program = "python3",
                                   .Args = {"-c", "import json,sys; d=json.load(sys.stdin); "
                                                  "print(','.join(x['key'] for t in d['targets'] for s in [t['generation']]"
                                                  "+t.get('languages',[]) for x in s['differences']))"},
                                   .Stdin = out.Stdout,
                                   .Timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(py) << py.error().Message();
  // The script takes generation before languages within each target. `alpha` adds nothing, so the
  // three keys are all from `zeta`; the last line feed is from Python's `print`.
  EXPECT_EQ(py->Stdout, "inferSSEOverload,maintainOpenAPIOrder,maxMethodParams\n");
}

TEST_F(GenerationCheck, JSONWithAllAndEdgeDocuments) {
  auto all = Check({"--format", "json", "--all", "--target", "alpha"});
  ASSERT_EQ(all.ExitCode, 0) << all.Stderr;
  auto doc = nlohmann::json::parse(all.Stdout);
  const auto& matches = doc["targets"][0]["generation"]["matches"];
  ASSERT_FALSE(matches.empty());
  bool unset = false;
  // `kDefaults` has an empty `generation`, so this key is unset. An unset key counts as a match,
  // and its current value is null rather than the default, which lets a reader tell it from a key
  // set to the same value.
  for (const auto& m : matches) unset = unset || (m["key"] == "maintainOpenAPIOrder" && m["currentValue"].is_null());
  EXPECT_TRUE(unset) << matches.dump();

  // Only a target whose directory is missing: its entry is gone and the list is null.
  auto gone = Check({"--format", "json", "-t", "gone"});
  // A skipped target is not a failure: the exit code stays 0 even when nothing is left to report.
  EXPECT_EQ(gone.ExitCode, 0) << gone.Stderr;
  EXPECT_EQ(gone.Stdout, "{\n  \"targets\": null\n}\n");
  EXPECT_EQ(gone.Stderr, "");

  // No targets at all.
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: pet.yaml\n");
  auto none = Check({"--format", "json"});
  EXPECT_EQ(none.ExitCode, 0) << none.Stderr;
  // Without targets in the workflow the list is empty, not null, and the document is on one line
  // instead of indented. Scripts can thus tell "nothing configured" from "nothing usable".
  EXPECT_EQ(none.Stdout, "{\"targets\":[]}\n");
  for (const char* format : {"markdown", "table"}) {
    auto text = Check({"--format", format});
    EXPECT_EQ(text.ExitCode, 0) << text.Stderr;
    EXPECT_THAT(text.Stderr, HasSubstr("No targets found in workflow.yaml\n")) << format;
  }
}

TEST_F(GenerationCheck, MarkdownSections) {
  auto out = Check({});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  // Markdown is what a run without `--format` gives, and it goes through the logger to standard
  // error, so standard output stays empty.
  EXPECT_EQ(out.Stdout, "");
  const std::string& text = out.Stderr;
  EXPECT_THAT(text, HasSubstr("=== Target: alpha ===\n\nChecking directory: " + project_ + "\n\n\nFound gen.yaml at: " + project_ +
                              "/.vantorel/gen.yaml\n\n\n--- Generation Section ---\n\x1b[32mAll values match newSDK defaults\x1b[0m\n\n"));
  EXPECT_THAT(text, HasSubstr("--- python Section ---\n\n\x1b[32mAll values match newSDK defaults\x1b[0m\n\n"));
  EXPECT_THAT(text, HasSubstr("Skipping target \"gone\": output directory " + project_ + "/missing does not exist\n\n"));
  EXPECT_THAT(text, HasSubstr("\n=== Target: zeta ===\n"));
  // A description's own backticks are shown as written.
  EXPECT_THAT(text, HasSubstr("Differences from newSDK defaults:\n  \x1b[1minferSSEOverload\x1b[0m: Generates an overload if "
                              "generator detects that the request body field `stream: true` is used"));
  // The current value is red (31) and the new default green (32). The exact line feeds are part of
  // the check, including the two empty lines between entries.
  EXPECT_THAT(text, HasSubstr("\n    \x1b[31mcurrent:  false\x1b[0m\n    \x1b[32mnewSDK:   true\x1b[0m\n\n\n"
                              "  \x1b[1mmaintainOpenAPIOrder\x1b[0m: "));
  EXPECT_THAT(text, HasSubstr("--- go Section ---\n\nDifferences from newSDK defaults:\n"));
  EXPECT_THAT(text, HasSubstr("\x1b[31mcurrent:  99\x1b[0m"));
  EXPECT_THAT(text, Not(HasSubstr("Matching values")));

  auto all = Check({"--all", "-t", "alpha"});
  ASSERT_EQ(all.ExitCode, 0) << all.Stderr;
  EXPECT_THAT(all.Stderr, HasSubstr("\x1b[0m\n\n\nMatching values:\n  auth."));
  // An unset key and a key set to the default are worded differently: this one shows the default
  // in use, while `deduplicateErrors`, written as false in `zeta`, is marked as matching.
  EXPECT_THAT(all.Stderr, HasSubstr("\n  maintainOpenAPIOrder: (not set, using default: true)\n\n"));
  auto zeta = Check({"--all", "-t", "zeta"});
  EXPECT_THAT(zeta.Stderr, HasSubstr("  deduplicateErrors: false (matches default)\n\n"));
}

// The table itself is written to standard output, where it can be piped into a document, while the
// notice about the skipped target stays on standard error.
TEST_F(GenerationCheck, TableFormat) {
  auto out = Check({"--format", "table"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  // A section without differences prints nothing; targets are apart by one empty line.
  EXPECT_THAT(out.Stdout, HasSubstr("## Target: alpha\n\n\n## Target: zeta\n\n### Generation\n\n"
                                    "| Key | Current | New SDK | Description |\n|-----|---------|---------|-------------|\n"
                                    "| `inferSSEOverload` | `false` | `true` | Generates an overload"));
  EXPECT_THAT(out.Stdout, HasSubstr("\n### go\n\n| Key | Current | New SDK | Description |\n"));
  EXPECT_THAT(out.Stdout, HasSubstr("| `maxMethodParams` | `99` | `"));
  EXPECT_THAT(out.Stdout, Not(HasSubstr("Matching")));
  EXPECT_THAT(out.Stderr, HasSubstr("Skipping target \"gone\""));

  auto all = Check({"--format", "table", "--all", "-t", "alpha"});
  ASSERT_EQ(all.ExitCode, 0) << all.Stderr;
  EXPECT_THAT(all.Stdout, HasSubstr("#### Generation (Matching)\n\n| Key | Value | Description |\n|-----|-------|-------------|\n"));
  // For the unset key the table shows the default `true` in its value column, where JSON has null
  // and markdown says "not set".
  EXPECT_THAT(all.Stdout, HasSubstr("| `maintainOpenAPIOrder` | `true` | Maintains the order"));
}

// The messages of the two load failures are checked by their prefix alone, as the cause follows
// it. The invalid workflow differs from the one accepted in `JSONWithAllAndEdgeDocuments` only in
// its version, so the version is what gets it refused.
TEST_F(GenerationCheck, Refusals) {
  struct Case {
    std::string name;
    std::string workflow;  // empty: none
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"unknown target", kWorkflow, {"--target", "nope"}, "target \"nope\" not found in workflow.yaml"},
      {"no workflow", "", {}, "failed to load workflow file: "},
      {"invalid workflow", "workflowVersion: 2.0.0\nsources:\n  api:\n    inputs:\n      - location: pet.yaml\n", {},
       "invalid workflow file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().Remove(project_ + "/.vantorel/workflow.yaml");
    // The file of the previous case is removed first, so an empty text really leaves the project
    // without a workflow file.
    if (!c.workflow.empty()) Write(".vantorel/workflow.yaml", c.workflow);
    auto out = Check(c.args);
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_THAT(out.Stderr, HasSubstr(c.message));
    // Nothing may reach standard output on failure, or a script could take part of a report for a
    // whole one.
    EXPECT_EQ(out.Stdout, "");
  }
}

}  // namespace
}  // namespace configure_generation_check_test
