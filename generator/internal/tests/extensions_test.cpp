/*
 * Checks the extension readers and writers against small YAML documents. Workflow builds the text
 * of one workflow around the given extension lines, LoadWorkflows parses it, and a Capture
 * supplies the context and collects the warnings logged through it. Reader tests compare both the
 * returned value and the warnings, since a bad value shows up only there. Writer tests render the
 * entry as text, and one entry is read back through its reader.
 */
#include "generator/internal/tests/extensions.h"

#include <gtest/gtest.h>

#include "generator/internal/tests/test_util.h"
#include "support/yaml/yaml.h"

namespace generator::tests {
namespace extensions_test {

using testutil::Capture;
using testutil::LoadWorkflows;

std::shared_ptr<arazzo::Workflow> First(const std::shared_ptr<arazzo::Arazzo>& doc) {
  EXPECT_TRUE(doc && !doc->Workflows.empty());
  return doc->Workflows.front();
}

// The extension text is pasted between the id and the steps, so it must be indented by four spaces
// and end with a newline, or be empty. Otherwise the document parses differently or not at all.
std::string Workflow(const std::string& extensions) {
  return "  - workflowId: w\n" + extensions +
         "    steps:\n      - stepId: s\n        operationId: op\n        successCriteria:\n"
         "          - condition: $statusCode == 200\n";
}

TEST(TestExtensionReaders, TypedValuesAndDefaults) {
  struct Row {
    std::string extensions;
    std::string group;
    std::vector<std::string> targets, exclude, internalGroups;
    std::string internalID;
    // The total over all five readers run on the row, so a row with 1 also shows that the other
    // four stayed silent.
    std::size_t warnings;
  };
  const std::vector<Row> rows = {
      {"", "sdk", {}, {}, {}, "", 0},
      {"    x-vantorel-test-group: Payments\n", "payments", {}, {}, {}, "", 0},
      {"    x-vantorel-test-targets: [go, python]\n    x-vantorel-test-targets-exclude: [ruby]\n"
       "    x-vantorel-test-internal-test-groups: [g]\n    x-vantorel-test-internal-id: abc\n",
       "sdk", {"go", "python"}, {"ruby"}, {"g"}, "abc", 0},
      // A single text is not a list: warned about, and the workflow is not restricted.
      {"    x-vantorel-test-targets: go\n", "sdk", {}, {}, {}, "", 1},
      {"    x-vantorel-test-group: [a]\n", "sdk", {}, {}, {}, "", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extensions);
    // A fresh Capture for each row keeps the warning count from carrying over.
    Capture cap;
    auto wf = First(LoadWorkflows(Workflow(row.extensions)));
    // The source says `Payments` in the second row and `payments` is expected, which covers the
    // lowering.
    EXPECT_EQ(getTestGroup(cap.ctx, *wf), row.group);
    EXPECT_EQ(getTestTargets(cap.ctx, *wf), row.targets);
    EXPECT_EQ(getTestTargetsExclude(cap.ctx, *wf), row.exclude);
    EXPECT_EQ(getInternalTestGroups(cap.ctx, *wf), row.internalGroups);
    EXPECT_EQ(getInternalID(cap.ctx, *wf), row.internalID);
    EXPECT_EQ(cap.Count(), row.warnings);
  }
  Capture cap;
  auto wf = First(LoadWorkflows(Workflow("    x-vantorel-test-targets: go\n")));
  (void)getTestTargets(cap.ctx, *wf);
  // The message names the workflow and the key; the decoder's own text follows the colon and is
  // left out of the comparison.
  EXPECT_TRUE(cap.Logged("failed to get test targets from workflow w extension x-vantorel-test-targets: "));
  // The cause is the fixed text without workflow id or key.
  EXPECT_EQ(cap.Causes(), std::vector<std::string>{"failed to get test targets from workflow extension"});
  // readTyped passes a null node to warn, so the warning has no source line, which shows here as
  // -1.
  EXPECT_EQ(cap.Line(0), -1);
}

TEST(TestExtensionReaders, InternalEnvVars) {
  Capture cap;
  // The names are written B before A, so the checks below fail if the reader keeps source order.
  auto wf = First(LoadWorkflows(Workflow("    x-vantorel-test-internal-env-vars: {B: two, A: one}\n")));
  auto vars = getInternalEnvVars(cap.ctx, *wf);
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].Name, "A");
  EXPECT_EQ(vars[0].Value, "one");
  EXPECT_EQ(vars[1].Name, "B");
  // A list where a mapping is expected must give no variables and a warning, not an error.
  auto bad = First(LoadWorkflows(Workflow("    x-vantorel-test-internal-env-vars: [a]\n")));
  EXPECT_TRUE(getInternalEnvVars(cap.ctx, *bad).empty());
  EXPECT_TRUE(cap.Logged("failed to get internal env vars from workflow w extension"));
}

TEST(TestExtensionReaders, ServerFallsBackToDocument) {
  // This text goes to LoadWorkflows as its second argument and lands at the top level of the
  // document, hence no indentation.
  const std::string docServer = "x-vantorel-test-server:\n  baseUrl: http://doc\n";
  struct Row {
    std::string workflowExt;
    std::string want;
    std::size_t warnings;
    std::string logged;
  };
  // The first two rows cover plain fallback and override. In the last two the workflow's value is
  // present but rejected, so the document's server is expected together with a warning.
  const std::vector<Row> rows = {
      {"", "http://doc", 0, ""},
      {"    x-vantorel-test-server: {baseUrl: http://wf}\n", "http://wf", 0, ""},
      // Not a mapping: a finding of the read.
      {"    x-vantorel-test-server: text\n", "http://doc", 1,
       "validation failed for test server from workflow w extension x-vantorel-test-server"},
      {"    x-vantorel-test-server: {baseUrl: [x]}\n", "http://doc", 1,
       "validation failed for test server from workflow w extension x-vantorel-test-server"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.workflowExt);
    Capture cap;
    auto doc = LoadWorkflows(Workflow(row.workflowExt), docServer);
    auto server = getTestServer(cap.ctx, doc.get(), *doc->Workflows[0]);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->BaseURL, row.want);
    // The count is a lower bound because readModel logs one warning for each finding, and a bad
    // value may give more than one.
    EXPECT_GE(cap.Count(), row.warnings);
    if (!row.logged.empty()) {
      EXPECT_TRUE(cap.Logged(row.logged)) << cap.Log();
    }
  }
  // With the extension on neither level the result is null, and absence must not warn.
  Capture cap;
  auto none = LoadWorkflows(Workflow(""));
  EXPECT_EQ(getTestServer(cap.ctx, none.get(), *none->Workflows[0]), nullptr);
  EXPECT_EQ(cap.Count(), 0u);
}

TEST(TestExtensionReaders, DocumentSecurityAppliesToEveryWorkflow) {
  Capture cap;
  // The first workflow has no security of its own; the second, `v`, does. One document thus covers
  // both the inherited and the overriding case.
  auto doc = LoadWorkflows(Workflow("") + "  - workflowId: v\n    x-vantorel-test-security:\n      value: {k: own}\n"
                                          "    steps:\n      - stepId: s\n        operationId: op\n",
                           "x-vantorel-test-security:\n  value:\n    apiKey: secret\n");
  auto first = getWorkflowTestSecurity(cap.ctx, doc.get(), *doc->Workflows[0]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Value, nullptr);
  // The document's value comes back as its own node, in its block layout, with the `value` key
  // stripped.
  EXPECT_EQ(testutil::Text(first->Value), "apiKey: secret\n");
  auto second = getWorkflowTestSecurity(cap.ctx, doc.get(), *doc->Workflows[1]);
  ASSERT_NE(second, nullptr);
  // Only the workflow's own key appears: the document's `apiKey` is not merged in.
  EXPECT_EQ(testutil::Text(second->Value), "{k: own}\n");
  EXPECT_EQ(cap.Count(), 0u);
}

TEST(TestExtensionWriters, EntriesReadBack) {
  // Joins key and rendered value on one line purely for comparison. That is why a list shows as
  // `key: - go`, which is not how a document would lay it out.
  auto emit = [](const ::openapi::extensions::Element& e) {
    EXPECT_NE(e, nullptr);
    return e ? e->Key + ": " + testutil::Text(e->Value) : std::string();
  };
  EXPECT_EQ(emit(NewTestGroupExtension("pets")), "x-vantorel-test-group: pets\n");
  EXPECT_EQ(emit(NewInternalIDExtension("abc")), "x-vantorel-test-internal-id: abc\n");
  EXPECT_EQ(emit(NewTestTargetsExtension({"go", "ts"})), "x-vantorel-test-targets: - go\n- ts\n");
  EXPECT_EQ(emit(NewInternalTestGroupsExtension({"g"})), "x-vantorel-test-internal-test-groups: - g\n");
  TestServer server;
  server.BaseURL = "http://x";
  EXPECT_EQ(emit(NewTestServerExtension(server)), "x-vantorel-test-server: baseUrl: http://x\n");
  TestSecurity sec;
  sec.Value = *support::yaml::Parse("{a: b}");
  // Only the presence of the `value` key is checked here, not the layout of the node below it.
  EXPECT_NE(emit(NewTestSecurityExtension(sec)).find("value:"), std::string::npos);

  // A repeated name keeps two entries, the second value winning.
  auto env = NewInternalEnvVarsExtension({{"a", "1"}, {"b", "2"}, {"a", "3"}});
  ASSERT_NE(env, nullptr);
  // The numbers are quoted because the values are strings; unquoted, 3 would read back as an
  // integer.
  EXPECT_EQ(testutil::Text(env->Value), "a: \"3\"\nb: \"2\"\n");

  // A written entry reads back through the reader.
  auto ext = ::openapi::extensions::New({NewTestServerExtension(server)});
  Capture cap;
  // These extensions are built in memory, not parsed, so this call exercises the second read in
  // readModel.
  auto back = getTestServerExtension(cap.ctx, "workflow w", ext.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->BaseURL, "http://x");
}

}  // namespace extensions_test
}  // namespace generator::tests
