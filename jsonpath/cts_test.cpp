// The JSONPath compliance suite: every case runs; the deliberate departures of this engine are
// listed, one case a line with its reason, in testdata/cts_exclusions.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/testing/testdata.h"
#include "jsonpath/jsonpath.h"
#include "jsonpath/testutil_test.h"
#include "support/yaml/yaml.h"

namespace jsonpath {
namespace {

using json = nlohmann::json;
namespace yaml = support::yaml;

// Maps a case name to its reason, split at the first tab; blank lines, # lines and lines without a
// tab are skipped. The path is relative to the working directory, and a file that cannot be opened
// gives an empty map, which the test below rejects.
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

// JSON text that a YAML parser reads: non-ASCII written as it is (libyaml refuses surrogate-pair
// escapes), with the characters YAML does not allow raw (DEL, C1 controls, noncharacters)
// escaped. They occur only inside strings.
std::string YamlSafeJSON(const json& value) {
  // No indentation, and non-ASCII left unescaped. By default dump throws on invalid UTF-8, so the
  // decoding below can rely on well-formed sequences.
  const std::string raw = value.dump(-1, ' ', false);
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    // The lead byte gives the sequence length, and the mask on the next line keeps its payload
    // bits. For é, bytes C3 A9, the length is 2 and 3 << 6 | 0x29 gives 0xE9.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len && i + k < raw.size(); ++k) cp = (cp << 6) | (raw[i + k] & 0x3F);
    // 0x85 is left out because YAML allows it raw. Every refused code point fits in four hex
    // digits, so the escape never needs a surrogate pair.
    const bool refused = cp == 0x7F || (cp >= 0x80 && cp <= 0x9F && cp != 0x85) || cp == 0xFFFE || cp == 0xFFFF;
    if (refused) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", cp);
      out += buf;
    } else {
      out.append(raw, i, len);
    }
    i += len;
  }
  return out;
}

TEST(ComplianceSuite, AllCasesOutsideTheExclusionsPass) {
  const std::filesystem::path file = support::testing::SharedSuite("jsonpath-cts/cts.json");
  if (file.empty()) GTEST_SKIP() << "compliance suite not found in " << support::testing::SharedTestdata();
  std::ifstream in(file);
  const json suite = json::parse(in);
  const auto exclusions = LoadExclusions();
  ASSERT_FALSE(exclusions.empty()) << "testdata/cts_exclusions.txt missing (run from the module folder)";

  int passed = 0, excluded = 0, excludedPassing = 0;
  std::vector<std::string> failures;
  // Counts how often each name has come up: the first use sees 0 and keeps its name, the second
  // sees 1 and becomes "name #2".
  std::map<std::string, int> seen;
  for (const json& c : suite["tests"]) {
    std::string name = c["name"].get<std::string>();
    // A few names repeat in the suite; the exclusion file numbers the repeats.
    if (int n = seen[name]++; n > 0) name += " #" + std::to_string(n + 1);
    const std::string selector = c["selector"].get<std::string>();
    std::string problem;
    // Parsed without options, so neither the property-name extension nor the legacy dialect is on.
    auto path = NewPath(selector);
    if (c.value("invalid_selector", false)) {
      if (path) problem = "parsed, but the selector is invalid: " + path->String();
    } else if (!path) {
      problem = "failed to parse: " + path.error().Message();
    } else {
      // A document that does not load stops the whole test, since the query could not be judged at
      // all.
      auto doc = yaml::Parse(YamlSafeJSON(c["document"]));
      ASSERT_TRUE(doc) << name << ": " << doc.error().Message();
      json got = json::array();
      for (const yaml::NodePtr& n : path->Query(*doc)) got.push_back(testutil::ToJSON(*n));
      bool ok = false;
      if (c.contains("result")) {
        ok = got == c["result"];
      } else {
        // Some cases list several acceptable results, and matching one is enough. Array comparison
        // is order-sensitive, so the order of the nodes counts in both forms.
        for (const json& alt : c["results"]) ok = ok || got == alt;
      }
      if (!ok) problem = "got " + got.dump() + ", want " + (c.contains("result") ? c["result"] : c["results"]).dump();
    }
    const bool isExcluded = exclusions.count(name) > 0;
    // Excluded cases have run like the others, but their problems are dropped; those without a
    // problem are counted, which shows entries the list could do without.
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
  // Failures are reported after the loop, so one run prints the summary and then every failing
  // case.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace jsonpath
