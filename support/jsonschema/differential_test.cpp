// The same schemas and instances through this validator and through Debian's python3-jsonschema
// (a general JSON Schema library), which must give the same verdicts: the cases of
// testdata/differential.json, and every schema of the test suite as an instance of its
// draft's meta-schema. Skips with a message when python3 or the package is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/jsonschema/jsonschema.h"
#include "support/testing/testdata.h"
#include "support/yaml/testutil_test.h"

namespace js = support::jsonschema;
namespace fs = std::filesystem;

namespace {

// Reads the cases from argv[1] and writes to argv[2] one list of booleans for each case, keeping
// the order of cases and instances, because Compare pairs the verdicts by index alone. A draft
// other than "4" selects 2020-12, the same rule as in OurVerdicts.
constexpr const char* kScript = R"(
import json, sys
import jsonschema
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    cls = jsonschema.Draft4Validator if c["draft"] == "4" else jsonschema.Draft202012Validator
    v = cls(c["schema"])
    out.append([v.is_valid(i) for i in c["instances"]])
json.dump(out, open(sys.argv[2], "w"))
)";

bool PythonHasJsonSchema() { return std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") == 0; }

// Verdicts of the Python library for `cases`, or an error text.
nlohmann::json PythonVerdicts(const nlohmann::json& cases, std::string& error) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("jsonschema-differential-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before python3 opens it.
  std::ofstream(dir / "cases.json") << cases.dump();
  std::ofstream(dir / "check.py") << kScript;
  const std::string cmd = "python3 '" + (dir / "check.py").string() + "' '" + (dir / "cases.json").string() + "' '" +
                          (dir / "verdicts.json").string() + "'";
  nlohmann::json out;
  if (std::system(cmd.c_str()) != 0) {
    error = "python3 failed: " + cmd;
  } else {
    // With exceptions off, malformed output gives a discarded value, which is not an array and so
    // fails the shape check in Compare.
    out = nlohmann::json::parse(support::yaml::testutil::ReadFile(dir / "verdicts.json"), nullptr, false);
  }
  fs::remove_all(dir);
  return out;
}

// Builds a new compiler for each case, since the fixed URI could not be added twice to one. When
// adding or compiling fails, the failure is recorded here and the result is empty, so Compare
// checks no instance of that case.
std::vector<bool> OurVerdicts(const nlohmann::json& c) {
  // The default draft decides only for a schema without its own `$schema`.
  js::Compiler compiler(js::Options{.DefaultDraft = c["draft"] == "4" ? js::Draft::Draft4 : js::Draft::Draft2020_12});
  std::vector<bool> out;
  if (auto err = compiler.AddResource("https://differential.test/schema.json", js::Value(c["schema"]))) {
    ADD_FAILURE() << err.Message();
    return out;
  }
  auto schema = compiler.Compile("https://differential.test/schema.json");
  if (!schema) {
    ADD_FAILURE() << schema.error().Message();
    return out;
  }
  // Validate returns an empty error for a valid instance, so the negation yields true for valid,
  // as is_valid does in the script.
  for (const auto& i : c["instances"]) out.push_back(!schema->Validate(i));
  return out;
}

void Compare(const nlohmann::json& cases) {
  std::string error;
  const nlohmann::json theirs = PythonVerdicts(cases, error);
  ASSERT_TRUE(error.empty()) << error;
  // Must come before the loop, which indexes `theirs` without bounds checks.
  ASSERT_TRUE(theirs.is_array() && theirs.size() == cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto ours = OurVerdicts(cases[i]);
    for (std::size_t k = 0; k < ours.size(); ++k) {
      EXPECT_EQ(ours[k], theirs[i][k].get<bool>()) << "schema " << cases[i]["schema"].dump() << "\ninstance "
                                                   << cases[i]["instances"][k].dump();
    }
  }
}

TEST(JsonSchemaDifferential, FixtureCasesGiveTheSameVerdicts) {
  if (!PythonHasJsonSchema()) GTEST_SKIP() << "python3-jsonschema is not installed: differential check skipped";
  Compare(nlohmann::json::parse(support::yaml::testutil::ReadFile(support::testing::SourcePath("support/jsonschema/testdata/differential.json"))));
}

TEST(JsonSchemaDifferential, SuiteSchemasAgainstTheirMetaSchemaGiveTheSameVerdicts) {
  if (!PythonHasJsonSchema()) GTEST_SKIP() << "python3-jsonschema is not installed: differential check skipped";
  const auto root = support::testing::SharedSuite("json-schema-test-suite");
  if (root.empty()) GTEST_SKIP() << "JSON Schema test suite not found";
  nlohmann::json cases = nlohmann::json::array();
  for (const auto& [draft, meta, name] : {std::tuple{"draft4", js::kDraft4, "4"}, std::tuple{"draft2020-12", js::kDraft2020_12, "2020-12"}}) {
    nlohmann::json schemas = nlohmann::json::array();
    // Not recursive: only files directly in the draft's directory count.
    for (const auto& e : fs::directory_iterator(root / "tests" / draft)) {
      if (e.path().extension() != ".json") continue;
      for (const auto& c : nlohmann::json::parse(support::yaml::testutil::ReadFile(e.path()))) schemas.push_back(c["schema"]);
    }
    // The meta-schema is the schema; the suite's schemas are its instances.
    nlohmann::json meta_doc = {{"$ref", std::string(meta)}};
    // One case per draft, so the meta-schema is compiled once and its verdict k belongs to the
    // k-th collected schema.
    cases.push_back({{"draft", name}, {"schema", meta_doc}, {"instances", schemas}});
  }
  Compare(cases);
}

}  // namespace
