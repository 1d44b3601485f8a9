// The JSON Schema test suite, drafts 4 and 2020-12, with its remote documents added as
// resources under http://localhost:1234/ (nothing is fetched). Every case runs; a test that
// fails must be listed, with its reason, in testdata/suite_exclusions.txt, and a listed test
// that passes is reported too, so the list never hides a fixed behaviour. The optional/
// folders run and are counted separately, except the format assertions (formats are
// annotations here) and cross-draft (only drafts 4 and 2020-12 exist).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/jsonschema/jsonschema.h"
#include "support/testing/testdata.h"
#include "support/yaml/testutil_test.h"

namespace js = support::jsonschema;
namespace fs = std::filesystem;

namespace {

// Runs the published schema test cases through both entry points of the library and balances the
// outcome against a list of known failures. The test loads that list, then calls Run twice per
// draft, once for the required files and once for the optional ones. Each case gets its own
// compiler holding the remote documents and the case's schema, and each test adds to a tally and
// to the set of seen keys. That set is compared with the list last, so the check must follow all
// the runs.
std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "<draft>/<file> | <case> | <test>" of every excluded test.
std::set<std::string> Exclusions() {
  std::set<std::string> out;
  std::istringstream in(support::yaml::testutil::ReadFile(support::testing::SourcePath("support/jsonschema/testdata/suite_exclusions.txt")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on the three-character separator, so a bare bar without spaces around it stays inside
    // its part. The last part has no separator after it and is added below.
    for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3) parts.push_back(Trim(line.substr(start, bar - start)));
    parts.push_back(Trim(line.substr(start)));
    // Four parts are the file, the case, the test and the reason; the reason must be there but is
    // dropped. The first three are joined exactly as RunFile builds its key, or the lookup would
    // miss.
    if (parts.size() == 4) out.insert(parts[0] + " | " + parts[1] + " | " + parts[2]);
    else ADD_FAILURE() << "malformed exclusion line: " << line;
  }
  return out;
}

struct Remotes {
  std::vector<std::pair<std::string, js::Value>> docs;
};

const Remotes& LoadRemotes(const fs::path& root) {
  // Built once, on the first call; a later call gets the same documents whatever root it passes.
  static const Remotes remotes = [&] {
    Remotes r;
    for (const auto& e : fs::recursive_directory_iterator(root / "remotes")) {
      if (!e.is_regular_file() || e.path().extension() != ".json") continue;
      auto v = js::ParseJSON(support::yaml::testutil::ReadFile(e.path()));
      if (!v) continue;
      r.docs.emplace_back("http://localhost:1234/" + fs::relative(e.path(), root / "remotes").generic_string(), *v);
    }
    return r;
  }();
  return remotes;
}

struct Tally {
  int passed = 0, failed = 0, excluded = 0;
};

class Suite {
 public:
  Suite(fs::path root, std::set<std::string> exclusions) : root_(std::move(root)), exclusions_(std::move(exclusions)) {}

  // Runs every file of `draft` (below tests/) whose path from there satisfies `want`.
  template <class Want>
  Tally Run(const std::string& draft, js::Draft dialect, Want want) {
    Tally t;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "tests" / draft)) {
      if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    }
    // Directory iteration has no defined order, so sorting keeps the order of failures the same
    // between runs.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string rel = fs::relative(file, root_ / "tests" / draft).generic_string();
      if (!want(rel)) continue;
      RunFile(draft + "/" + rel, file, dialect, t);
    }
    return t;
  }

  const std::set<std::string>& seen() const { return seen_; }

 private:
  void RunFile(const std::string& name, const fs::path& file, js::Draft dialect, Tally& t) {
    const auto cases = nlohmann::json::parse(support::yaml::testutil::ReadFile(file));
    for (const auto& c : cases) {
      // A fresh compiler per case is needed because the cases register different schemas under one
      // and the same URI.
      js::Compiler compiler(js::Options{.DefaultDraft = dialect});
      for (const auto& [uri, doc] : LoadRemotes(root_).docs) {
        if (auto err = compiler.AddResource(uri, doc)) ADD_FAILURE() << err.Message();
      }
      const std::string uri = "https://suite.vantorel.test/schema.json";
      support::Error failure = compiler.AddResource(uri, js::Value(c["schema"]));
      // A schema refused on adding and one refused on compiling end up in the same error result,
      // so the loop below handles both alike.
      auto schema = failure ? support::Result<js::Schema>(std::unexpected(failure)) : compiler.Compile(uri);
      for (const auto& test : c["tests"]) {
        const std::string key = name + " | " + c["description"].get<std::string>() + " | " + test["description"].get<std::string>();
        const bool excluded = exclusions_.contains(key);
        // Recorded before the outcome is known, so a test whose schema does not compile still
        // counts as seen.
        seen_.insert(key);
        bool good = false;
        std::string why;
        if (!schema) {
          why = "compile failed: " + schema.error().Message();
        } else {
          const support::Error err = schema->Validate(test["data"]);
          const bool valid = !err;
          good = valid == test["valid"].get<bool>();
          if (!good) why = valid ? "accepted an invalid instance" : "refused a valid instance: " + err.Message();
          // Checks the pass that collects nothing against the one that reports errors. A
          // disagreement fails the test even if Validate gave the expected answer.
          if (schema->IsValid(test["data"]) != valid) {
            good = false;
            why = "IsValid and Validate disagree";
          }
        }
        if (good && excluded) {
          // Adds to no counter, so the total that Report prints leaves this test out.
          ADD_FAILURE() << "listed in suite_exclusions.txt but passes: " << key;
        } else if (good) {
          ++t.passed;
        } else if (excluded) {
          ++t.excluded;
        } else {
          ++t.failed;
          ADD_FAILURE() << key << ": " << why;
        }
      }
    }
  }

  fs::path root_;
  std::set<std::string> exclusions_;
  std::set<std::string> seen_;
};

void Report(const std::string& what, const Tally& t) {
  std::cout << "[ suite    ] " << what << ": " << t.passed << " passed, " << t.excluded << " excluded, " << t.failed
            << " failed, of " << (t.passed + t.excluded + t.failed) << "\n";
}

bool Optional(const std::string& rel) { return rel.starts_with("optional/"); }
// Together with the negated Optional this splits a draft's files into two disjoint runs; the
// optional files refused here land in neither.
bool OptionalRun(const std::string& rel) {
  return Optional(rel) && !rel.starts_with("optional/format/") && rel != "optional/format-assertion.json" &&
         rel != "optional/cross-draft.json";
}

TEST(JsonSchemaSuite, RequiredAndOptionalTestsPassOutsideTheExclusionList) {
  const auto root = support::testing::SharedSuite("json-schema-test-suite");
  if (root.empty()) GTEST_SKIP() << "JSON Schema test suite not found";
  const auto exclusions = Exclusions();
  Suite suite(root, exclusions);
  for (const auto& [draft, dialect] : {std::pair{"draft4", js::Draft::Draft4}, std::pair{"draft2020-12", js::Draft::Draft2020_12}}) {
    Report(std::string(draft), suite.Run(draft, dialect, [](const std::string& rel) { return !Optional(rel); }));
    Report(std::string(draft) + " optional", suite.Run(draft, dialect, OptionalRun));
  }
  // Catches entries that are misspelt or no longer in the suite. An entry for a file that both
  // runs skip is reported as well, since its key is never seen.
  for (const auto& key : exclusions) {
    EXPECT_TRUE(suite.seen().contains(key)) << "suite_exclusions.txt names a test the suite does not have: " << key;
  }
}

}  // namespace
