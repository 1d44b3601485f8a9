// The breaking rules: every pair of testdata/rule_pairs.yaml (one change each, in request and
// response position, as OpenAPI 3.0 and 3.1) is compared, and the verdict and the rule that
// gave it must be the table's. A breaking change is counted in the summary's table and marked
// "❌ <rule>", a warning is marked "⚠ <rule>" and not counted, information is neither; the
// records carry the rule and its level in every case. Each pair is compared by the change
// analysis in this process (summary text and records), and one form of each case (3.0 or 3.1,
// request or response, in turn) by the executable too, `vantorel openapi diff --format
// summary`, whose summary must say the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/changes/changes.h"
#include "core/changes/summary.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace rule_pairs_test {

namespace stdfs = std::filesystem;
namespace yaml = support::yaml;
namespace ch = core::changes;

struct Pair {
  std::string Name;
  std::string Old;
  std::string New;
  std::string Verdict;  // breaking, warning or info
  std::string Rule;
  bool ThroughBinary = false;
};

const yaml::Node* Get(const yaml::Node* map, std::string_view key) {
  if (map == nullptr || map->Kind != yaml::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    if (map->Content[i]->Value == key) return map->Content[i + 1].get();
  }
  return nullptr;
}

std::string Text(const yaml::Node* map, std::string_view key) {
  const yaml::Node* n = Get(map, key);
  return n != nullptr && n->Kind == yaml::Kind::Scalar ? n->Value : std::string();
}

std::string Header(std::string_view version) {
  return std::string("openapi: ") + (version == "3.0" ? "3.0.3" : "3.1.0") + "\ninfo: {title: pairs, version: '1'}\n";
}

// A schema in a request body, or in a response; no schema at all for an empty text.
std::string Placed(const std::string& schema, bool request) {
  const std::string media = schema.empty() ? "{}" : "{schema: " + schema + "}";
  if (request) {
    return "paths:\n  /things:\n    post:\n      requestBody:\n        content:\n          application/json: " + media +
           "\n      responses:\n        '204': {description: done}\n";
  }
  return "paths:\n  /things:\n    get:\n      responses:\n        '200':\n          description: ok\n          content:\n"
         "            application/json: " +
         media + "\n";
}

std::vector<std::string> Versions(const yaml::Node* c) {
  const std::string only = Text(c, "only");
  if (!only.empty()) return {only};
  return {"3.0", "3.1"};
}

// Whether the executable compares this form of case `index` as well: one form of each case,
// the versions and positions taken in turn.
bool Binary(const yaml::Node* c, std::size_t index, const std::string& version, int position = 0) {
  if (position != 0 && (index / 2 % 2 == 0) != (position > 0)) return false;
  return !Text(c, "only").empty() || (index % 2 == 0) == (version == "3.0");
}

std::vector<Pair> LoadPairs() {
  std::ifstream in(support::testing::SourcePath("core/changes/testdata/rule_pairs.yaml"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  auto doc = yaml::Parse(s.str());
  EXPECT_TRUE(doc.has_value());
  if (!doc) return {};
  const yaml::Node* root = (*doc)->Kind == yaml::Kind::Document ? (*doc)->Content.front().get() : doc->get();
  std::vector<Pair> out;
  std::size_t index = 0;
  if (const yaml::Node* schemas = Get(root, "schema")) {
    for (const auto& c : schemas->Content) {
      ++index;
      for (const std::string& version : Versions(c.get())) {
        const bool v31 = version == "3.1";
        const std::string old = v31 && Get(c.get(), "old31") ? Text(c.get(), "old31") : Text(c.get(), "old");
        const std::string now = v31 && Get(c.get(), "new31") ? Text(c.get(), "new31") : Text(c.get(), "new");
        for (const bool request : {true, false}) {
          out.push_back({.Name = Text(c.get(), "rule") + (request ? " request " : " response ") + version + " " + old +
                                 " -> " + now,
                         .Old = Header(version) + Placed(old, request),
                         .New = Header(version) + Placed(now, request),
                         .Verdict = Text(c.get(), request ? "request" : "response"),
                         .Rule = Text(c.get(), "rule"),
                         .ThroughBinary = Binary(c.get(), index, version, request ? 1 : -1)});
        }
      }
    }
  }
  if (const yaml::Node* documents = Get(root, "document")) {
    for (const auto& c : documents->Content) {
      ++index;
      for (const std::string& version : Versions(c.get())) {
        out.push_back({.Name = Text(c.get(), "rule") + " " + version + "\n" + Text(c.get(), "new"),
                       .Old = Header(version) + Text(c.get(), "old"),
                       .New = Header(version) + Text(c.get(), "new"),
                       .Verdict = Text(c.get(), "verdict"),
                       .Rule = Text(c.get(), "rule"),
                       .ThroughBinary = Binary(c.get(), index, version)});
      }
    }
  }
  return out;
}

// The sum of the summary table's "Breaking Changes" column, and whether it has rows.
std::pair<long, bool> Breaking(const std::string& summary) {
  long breaking = 0;
  bool rows = false;
  std::istringstream lines(summary);
  bool table = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("| Document Element")) {
      table = true;
      continue;
    }
    if (!table || !line.starts_with("| ")) continue;
    rows = true;
    const auto last = line.rfind('|', line.size() - 2);
    breaking += std::stol(line.substr(last + 1));
  }
  return {breaking, rows};
}

// What is wrong with a summary text for the pair, or nothing.
std::string SummaryFault(const Pair& p, const std::string& summary) {
  const auto [breaking, rows] = Breaking(summary);
  const bool crossed = summary.find("❌ " + p.Rule + "\n") != std::string::npos;
  const bool warned = summary.find("⚠ " + p.Rule + "\n") != std::string::npos;
  if (!rows) return "no change found";
  if (p.Verdict == "breaking") return breaking > 0 && crossed ? "" : "not breaking by this rule";
  if (p.Verdict == "warning") return breaking == 0 && warned ? "" : "not a warning by this rule";
  return breaking == 0 && summary.find("⚠ ") == std::string::npos ? "" : "more than information";
}

// Whether some change below the record was judged by the rule at the level.
bool Judged(const ch::ChangeRecord* r, const std::string& rule, const std::string& level) {
  return ch::CountChanges(r, [&](const ch::Change& c) { return c.RuleId == rule && ch::LevelName(c.Level) == level; }) > 0;
}

TEST(RulePairs, EveryPairGetsItsVerdictAndRule) {
  const std::vector<Pair> pairs = LoadPairs();
  ASSERT_GE(pairs.size(), 120u);
  const bool binary = !support::testing::Binary().empty();
  auto dir = stdfs::temp_directory_path() / ("rule-pairs-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  // The children need no leak check of their own: it only slows each of them down.
  const std::vector<std::string> env = {"HOME=" + dir.string(), "NO_COLOR=1", "VANTOREL_API_KEY=", "GITHUB_ACTIONS=",
                                        "VANTOREL_ENVIRONMENT=", "ASAN_OPTIONS=detect_leaks=0"};

  std::mutex mu;
  std::vector<std::string> failures;
  std::size_t throughBinary = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pairs.size(); i = next++) {
      const Pair& p = pairs[i];
      const stdfs::path folder = dir / std::to_string(i);
      stdfs::create_directories(folder);
      std::ofstream(folder / "old.yaml") << p.Old;
      std::ofstream(folder / "new.yaml") << p.New;
      std::string why, shown;
      auto [commits, errs] = ch::GetChanges({}, (folder / "old.yaml").string(), (folder / "new.yaml").string(), {});
      auto details = ch::GetSummaryDetails(commits);
      if (!errs.empty() || !details) {
        why = "the comparison failed";
      } else {
        shown = details->Text;
        why = SummaryFault(p, details->Text);
        const std::string level = p.Verdict == "breaking" || p.Verdict == "warning" ? p.Verdict : "info";
        if (why.empty() && !Judged(commits.front().Changes.get(), p.Rule, level)) {
          why = "no change of the records was judged by this rule at this level";
        }
      }
      if (why.empty() && binary && p.ThroughBinary) {
        auto run = support::testing::RunBinary({"openapi", "diff", "--old", "old.yaml", "--new", "new.yaml", "--format",
                                                "summary"},
                                               env, folder.string());
        shown = run.Stdout;
        why = run.ExitCode != 0 ? "exit " + std::to_string(run.ExitCode) + ": " + run.Stderr : SummaryFault(p, run.Stdout);
        if (!why.empty()) why = "openapi diff: " + why;
      }
      std::lock_guard lock(mu);
      if (binary && p.ThroughBinary) ++throughBinary;
      if (!why.empty()) failures.push_back(p.Name + " (want " + p.Verdict + "): " + why + "\n" + shown);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(work);
  for (auto& w : workers) w.join();
  stdfs::remove_all(dir);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << pairs.size() << " pairs";
  if (binary) {
    EXPECT_GE(throughBinary, 120u);
  }
}

}  // namespace rule_pairs_test
