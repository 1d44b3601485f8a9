// The JSONPath compliance suite: every case runs; the deliberate departures of this engine are
// listed, one case a line with its reason, in testdata/cts_exclusions.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "jsonpath/jsonpath.h"
#include "jsonpath/testutil_test.h"

namespace jsonpath {
namespace {

using json = nlohmann::json;
namespace yaml = support::yaml;

std::map<std::string, std::string> LoadExclusions() {
  std::map<std::string, std::string> out;
  std::ifstream in("testdata/cts_exclusions.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

TEST(ComplianceSuite, AllCasesOutsideTheExclusionsPass) {
  const std::filesystem::path file = std::filesystem::path(VANTOREL_SHARED_TESTDATA) / "jsonpath-cts" / "cts.json";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "compliance suite not found at " << file;
  std::ifstream in(file);
  const json suite = json::parse(in);
  const auto exclusions = LoadExclusions();
  ASSERT_FALSE(exclusions.empty()) << "testdata/cts_exclusions.txt missing (run from the module folder)";

  int passed = 0, excluded = 0, excludedPassing = 0;
  std::vector<std::string> failures;
  std::map<std::string, int> seen;
  for (const json& c : suite["tests"]) {
    std::string name = c["name"].get<std::string>();
    // A few names repeat in the suite; the exclusion file numbers the repeats.
    if (int n = seen[name]++; n > 0) name += " #" + std::to_string(n + 1);
    const std::string selector = c["selector"].get<std::string>();
    std::string problem;
    auto path = NewPath(selector);
    if (c.value("invalid_selector", false)) {
      if (path) problem = "parsed, but the selector is invalid: " + path->String();
    } else if (!path) {
      problem = "failed to parse: " + path.error().Message();
    } else {
      const yaml::NodePtr doc = testutil::FromJSON(c["document"].dump());
      json got = json::array();
      for (const yaml::NodePtr& n : path->Query(doc)) got.push_back(testutil::ToJSON(*n));
      bool ok = false;
      if (c.contains("result")) {
        ok = got == c["result"];
      } else {
        for (const json& alt : c["results"]) ok = ok || got == alt;
      }
      if (!ok) problem = "got " + got.dump() + ", want " + (c.contains("result") ? c["result"] : c["results"]).dump();
    }
    const bool isExcluded = exclusions.count(name) > 0;
    if (isExcluded) {
      ++excluded;
      if (problem.empty()) ++excludedPassing;
      continue;
    }
    if (problem.empty()) {
      ++passed;
    } else {
      failures.push_back(name + " [" + selector + "]: " + problem);
    }
  }
  std::cout << "compliance suite: " << passed << " passed, " << failures.size() << " failed, " << excluded
            << " excluded (" << excludedPassing << " of them pass anyway)\n";
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace jsonpath
