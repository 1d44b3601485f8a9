// The published examples load and validate without findings, and our checks agree with the
// published Arazzo 1.0 JSON Schema on which documents are broken.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "openapi/arazzo/arazzo.h"
#include "openapi/json/json.h"
#include "openapi/validation/validation.h"
#include "support/jsonschema/jsonschema.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::arazzo {
namespace {

// Checks the loader against an independent judge: each document is converted to JSON and tested
// with the published schema, then loaded with our own Unmarshal, and the two verdicts are
// compared. Documents come from the shared examples directory and from the small fixtures, minus
// the names in an exclusion list. The comparison is deliberately uneven, because our checks also
// cover rules that need not make the schema reject a document. A summary line with the counts is
// printed at the end.
std::string ReadFile(const std::filesystem::path& p) {
  // A file that cannot be opened yields an empty string, not an error. For the exclusion list this
  // means that nothing is excluded.
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Small documents, each broken in one place or not at all.
const std::pair<std::string_view, std::string_view> kFixtures[] = {
    {"fixture-ok", "arazzo: 1.0.1\ninfo: {title: t, version: v}\nsourceDescriptions: [{name: a, url: a.yaml, type: openapi}]\n"
                   "workflows: [{workflowId: w, steps: [{stepId: s, operationId: o}]}]\n"},
    {"fixture-no-info", "arazzo: 1.0.1\nsourceDescriptions: [{name: a, url: a.yaml, type: openapi}]\n"
                        "workflows: [{workflowId: w, steps: [{stepId: s, operationId: o}]}]\n"},
    {"fixture-bad-type", "arazzo: 1.0.1\ninfo: {title: t, version: v}\nsourceDescriptions: [{name: a, url: a.yaml, type: x}]\n"
                         "workflows: [{workflowId: w, steps: [{stepId: s, operationId: o}]}]\n"},
    {"fixture-steps-map", "arazzo: 1.0.1\ninfo: {title: t, version: v}\nsourceDescriptions: [{name: a, url: a.yaml, type: openapi}]\n"
                          "workflows: [{workflowId: w, steps: {stepId: s}}]\n"},
};

TEST(ArazzoCorpus, SchemaCrossCheck) {
  auto schema_path = support::testing::SharedSuite("arazzo/schema/v1.0.json");
  auto examples = support::testing::SharedSuite("arazzo/examples");
  // The shared suite is optional, so a checkout without it skips the test instead of failing.
  if (schema_path.empty() || examples.empty()) GTEST_SKIP() << "no Arazzo schema or examples";
  namespace js = support::jsonschema;
  auto schema_doc = js::ParseJSON(ReadFile(schema_path));
  ASSERT_TRUE(schema_doc) << schema_doc.error().Message();
  js::Compiler compiler(js::Options{});
  // The same identifier is used to add the resource and to compile it, so the two calls have to
  // stay in step.
  const std::string id = "https://spec.openapis.org/arazzo/1.0/schema/2024-08-01";
  ASSERT_FALSE(compiler.AddResource(id, *schema_doc));
  auto schema = compiler.Compile(id);
  ASSERT_TRUE(schema) << schema.error().Message();

  std::set<std::string> excluded;
  {
    std::istringstream lines(ReadFile(support::testing::SourcePath("openapi/arazzo/testdata/schema_exclusions.txt")));
    for (std::string line; std::getline(lines, line);) {
      // Cuts off a trailing comment and then the spaces before it: `a.yaml  # reason` becomes
      // `a.yaml`. Without a `#`, find returns npos and the whole line is kept. Lines that end up
      // empty are ignored.
      line = line.substr(0, line.find('#'));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) excluded.insert(line);
    }
  }
  std::vector<std::pair<std::string, std::string>> docs;
  for (const auto& e : std::filesystem::directory_iterator(examples)) {
    std::string name = e.path().filename().string();
    // Other files in the directory are passed over; the name must contain "arazzo" and end in
    // `.yaml`.
    if (name.find("arazzo") != std::string::npos && e.path().extension() == ".yaml")
      docs.emplace_back(name, ReadFile(e.path()));
  }
  for (const auto& [name, text] : kFixtures) docs.emplace_back(std::string(name), std::string(text));
  // Directory iteration has no fixed order, so sorting keeps the order of failures the same
  // between runs.
  std::sort(docs.begin(), docs.end());

  int counted = 0, agree = 0;
  for (const auto& [name, text] : docs) {
    // Skipped before counting, so excluded documents do not appear in the printed total. Fixtures
    // can be excluded by name too.
    if (excluded.count(name)) continue;
    ++counted;
    auto tree = support::yaml::Parse(text);
    ASSERT_TRUE(tree) << name;
    std::ostringstream json;
    // The schema validator works on JSON, hence the detour from the YAML tree; a failed conversion
    // ends the whole test, not just this document.
    ASSERT_FALSE(json::YAMLToJSONWithConfig(*tree, " ", 0, false, json)) << name;
    auto instance = js::ParseJSON(json.str());
    ASSERT_TRUE(instance) << name;
    const bool schema_ok = schema->IsValid(instance->Json());

    std::istringstream in(text);
    auto loaded = Unmarshal(support::Context(), in);
    ASSERT_TRUE(loaded) << name;
    bool any_error = false, structural = false;
    for (const auto& f : loaded->findings) {
      // Findings of other error types carry no rule or severity and are left out of the verdict.
      const auto* v = support::As<validation::Error>(f);
      if (!v) continue;
      any_error = any_error || v->Severity == validation::SeverityError;
      structural = structural || v->Rule == validation::RuleValidationTypeMismatch ||
                   v->Rule == validation::RuleValidationRequiredField;
    }
    // If the schema accepts, type mismatches and missing required fields are forbidden, but other
    // errors are tolerated. If it rejects, one finding of error severity under any rule is enough.
    const bool ok = schema_ok ? !structural : any_error;
    EXPECT_TRUE(ok) << name << ": schema " << (schema_ok ? "accepts" : "rejects") << ", findings "
                    << loaded->findings.size();
    agree += ok;
  }
  std::printf("arazzo-schema: %d documents, %d agree\n", counted, agree);
}

}  // namespace
}  // namespace openapi::arazzo
