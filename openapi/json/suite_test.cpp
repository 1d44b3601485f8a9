// Conformance against the YAML test suite (outside data under ../shared/testdata): for every
// case with an in.json, each document of in.yaml written as JSON, compact and indented, is
// the same JSON value as the one in in.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/testing/testdata.h"
#include "openapi/json/json.h"
#include "support/yaml/testutil_test.h"
#include "support/yaml/yaml.h"

namespace fs = std::filesystem;
namespace y = support::yaml;
namespace tu = support::yaml::testutil;

namespace {

using tu::JsonEqual;
using tu::ReadCaseList;
using tu::ReadFile;
using tu::SuiteCases;

// Reads JSON values that follow one another in a single text, one for each document of the case.
// Text that is empty or blank gives an empty list; malformed JSON throws, which RunCase turns into
// a message.
std::vector<nlohmann::json> ReadValues(const std::string& text) {
  std::vector<nlohmann::json> values;
  std::istringstream in(text);
  // Blanks are skipped before the peek, so trailing whitespace ends the loop instead of starting a
  // parse that would fail at the end of the input.
  while (in >> std::ws, in.peek() != EOF) {
    nlohmann::json j;
    in >> j;
    values.push_back(std::move(j));
  }
  return values;
}

// What differs in one case; empty when it agrees.
std::string RunCase(const fs::path& dir) {
  auto docs = y::ParseAll(ReadFile(dir / "in.yaml"));
  if (!docs) return "parse error: " + docs.error().Message();
  std::vector<nlohmann::json> want;
  try {
    want = ReadValues(ReadFile(dir / "in.json"));
  } catch (const std::exception& e) {
    return std::string("in.json unreadable: ") + e.what();
  }
  // Empty indent text with count 0 is the compact layout, one blank taken twice the indented one.
  // Both are compared with the same wanted values.
  for (const auto& [indent, count] : {std::pair<std::string_view, int>{"", 0}, {" ", 2}}) {
    std::vector<nlohmann::json> got;
    for (const auto& doc : *docs) {
      std::ostringstream out;
      if (support::Error err = openapi::json::YAMLToJSONWithConfig(doc, indent, count, true, out)) {
        return "write failed: " + err.Message();
      }
      // The call asks for a trailing line feed, so a lone "\n" means nothing else was written;
      // parsing it would fail.
      if (out.str() == "\n") continue;  // a document without content
      try {
        got.push_back(nlohmann::json::parse(out.str()));
      } catch (const std::exception& e) {
        return "output is not JSON (" + std::string(e.what()) + "):\n" + out.str();
      }
    }
    const std::string layout = count == 0 ? "compact" : "indented";
    // Equal counts are settled first, because the loop below uses positions in `got` to index
    // `want`.
    if (got.size() != want.size()) {
      return layout + ": " + std::to_string(got.size()) + " documents, in.json has " + std::to_string(want.size());
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (!JsonEqual(got[i], want[i])) {
        return layout + " document " + std::to_string(i) + " differs:\n--- want\n" + want[i].dump() + "\n--- got\n" +
               got[i].dump();
      }
    }
  }
  return "";
}

TEST(YAMLToJSONSuite, AgreesWithInJSON) {
  const fs::path root = support::testing::SharedSuite("yaml-test-suite");
  if (root.empty()) GTEST_SKIP() << "YAML test suite not found in " << support::testing::SharedTestdata();
  auto skip = ReadCaseList(support::testing::SourcePath("support/yaml/testdata/suite_out_of_scope.txt"));
  // Both lists end up in one map; for an id in both, the reason from this list replaces the
  // earlier one.
  for (auto& [id, why] : ReadCaseList(support::testing::SourcePath("openapi/json/testdata/suite_exclusions.txt"))) {
    skip[id] = why;
  }
  const auto cases = SuiteCases(root, "in.json", false);
  int passed = 0, skipped = 0;
  for (const auto& dir : cases) {
    // The generic form uses forward slashes on every platform, so ids compare equal to the entries
    // in the lists.
    const std::string id = fs::relative(dir, root).generic_string();
    if (skip.contains(id)) {
      ++skipped;
      continue;
    }
    const std::string problem = RunCase(dir);
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << id << ": " << problem;
    }
  }
  std::cout << "YAML test suite as JSON: " << passed << " agree, " << skipped << " skipped (of " << cases.size()
            << " with in.json)\n";
  // Keeps a run from succeeding when no case was found or all of them were skipped.
  EXPECT_GT(passed, 0);
}

}  // namespace
