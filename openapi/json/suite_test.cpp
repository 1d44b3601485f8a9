// Conformance against the YAML test suite (outside data under ../shared/testdata): for every
// case with an in.json, each document of in.yaml written as JSON, compact and indented, is
// the same JSON value as the one in in.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "openapi/json/json.h"
#include "support/yaml/yaml.h"

namespace fs = std::filesystem;
namespace y = support::yaml;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "<case> <reason>" lines; '#' starts a comment line.
std::map<std::string, std::string> ReadList(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::istringstream lines(ReadFile(p));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto sp = line.find(' ');
    out[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return out;
}

// Numbers compare by value, whatever their written form (1.0 and 1, 1e3 and 1000).
bool SameValue(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !SameValue(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

std::vector<nlohmann::json> ReadValues(const std::string& text) {
  std::vector<nlohmann::json> values;
  std::istringstream in(text);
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
  for (const auto& [indent, count] : {std::pair<std::string_view, int>{"", 0}, {" ", 2}}) {
    std::vector<nlohmann::json> got;
    for (const auto& doc : *docs) {
      std::ostringstream out;
      if (support::Error err = openapi::json::YAMLToJSONWithConfig(doc, indent, count, true, out)) {
        return "write failed: " + err.Message();
      }
      if (out.str() == "\n") continue;  // a document without content
      try {
        got.push_back(nlohmann::json::parse(out.str()));
      } catch (const std::exception& e) {
        return "output is not JSON (" + std::string(e.what()) + "):\n" + out.str();
      }
    }
    const std::string layout = count == 0 ? "compact" : "indented";
    if (got.size() != want.size()) {
      return layout + ": " + std::to_string(got.size()) + " documents, in.json has " + std::to_string(want.size());
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (!SameValue(got[i], want[i])) {
        return layout + " document " + std::to_string(i) + " differs:\n--- want\n" + want[i].dump() + "\n--- got\n" +
               got[i].dump();
      }
    }
  }
  return "";
}

TEST(YAMLToJSONSuite, AgreesWithInJSON) {
  const fs::path root = fs::path(VANTOREL_SHARED_TESTDATA) / "yaml-test-suite";
  if (!fs::exists(root)) GTEST_SKIP() << "YAML test suite not found at " << root;
  auto skip = ReadList(fs::path(VANTOREL_SOURCE_DIR) / "support/yaml/testdata/suite_out_of_scope.txt");
  for (auto& [id, why] : ReadList(fs::path(VANTOREL_SOURCE_DIR) / "openapi/json/testdata/suite_exclusions.txt")) {
    skip[id] = why;
  }
  std::vector<fs::path> cases;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().filename() == "in.json" && !fs::exists(e.path().parent_path() / "error")) {
      cases.push_back(e.path().parent_path());
    }
  }
  std::sort(cases.begin(), cases.end());
  int passed = 0, skipped = 0;
  for (const auto& dir : cases) {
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
  EXPECT_GT(passed, 0);
}

}  // namespace
