// The main every test executable shares: its parts (VANTOREL_TEST_SHARDS) and its watchdog,
// seen from outside, through this executable run again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process/process.h"
#include "support/testing/binary.h"

namespace {

namespace process = support::process;
using ::testing::HasSubstr;

// This executable again, with `env` and `args`, and nothing of the caller's filter, parts or
// report.
process::Output Again(std::vector<std::string> args, std::vector<std::string> env) {
  // On Linux this path leads to the running executable itself, so the child has the same tests and
  // the same main, and no location has to be passed in.
  process::Command c{.Program = "/proc/self/exe", .Args = std::move(args)};
  // Main reads an empty number as unset, so these give no parts and the default limit. The
  // caller's entries are appended after them, so a test that sets one of these names relies on the
  // later entry winning.
  c.Env = {"GTEST_FILTER=", "GTEST_OUTPUT=", "VANTOREL_TEST_SHARDS=", "VANTOREL_TEST_SHARD=",
           "VANTOREL_TEST_LIMIT=", "VANTOREL_TEST_TIME_SCALE=1"};
  c.Env.insert(c.Env.end(), env.begin(), env.end());
  // Shorter than the five minutes the hanging test sleeps, so the watchdog's test does not wait
  // for that sleep to end.
  c.Timeout = std::chrono::seconds(120);
  return support::testing::RunForOutput(c);
}

// The "Suite.Test" names --gtest_list_tests prints.
std::vector<std::string> Listed(const process::Output& out) {
  std::vector<std::string> names;
  std::istringstream in(out.Stdout);
  std::string suite;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("Note:")) continue;
    // A parameterized test is listed with its value, as in "  Parses/0  # GetParam() = 3", which
    // is cut to "  Parses/0". Without the mark, find gives npos and the line stays whole.
    const std::string bare = line.substr(0, line.find("  #"));
    if (bare.front() != ' ') {
      suite = bare;  // "Suite."
    } else {
      // The suite line keeps its dot, so "Yaml." and "  Parses" join to "Yaml.Parses".
      names.push_back(suite + bare.substr(bare.find_first_not_of(' ')));
    }
  }
  return names;
}

std::set<std::string> SuitesOf(const std::vector<std::string>& names) {
  std::set<std::string> suites;
  for (const std::string& n : names) suites.insert(n.substr(0, n.find('.')));
  return suites;
}

// The list without parts is the reference that the lists of all parts together must equal. Listing
// shows what the narrowed filter selects without running it, so this test does not start itself
// again in the child.
TEST(TestMainParts, EveryTestRunsInExactlyOnePartAndSuitesStayWhole) {
  struct Case {
    const char* filter;  // GTEST_FILTER of the run
    int parts;
  } cases[] = {{"*", 3}, {"Yaml*:Json*-*Round*", 2}, {"TestMain*", 4}, {"NoSuchTest.*", 3}};
  for (const Case& c : cases) {
    const std::vector<std::string> all = Listed(Again({"--gtest_list_tests"}, {std::string("GTEST_FILTER=") + c.filter}));
    // Two empty lists would compare equal and prove nothing, so each filter but the last must
    // match some test of this executable.
    ASSERT_EQ(all.empty(), std::string(c.filter) == "NoSuchTest.*") << c.filter;
    // A multiset keeps duplicates: a test listed by two parts appears twice and breaks the
    // comparison below, where a set would hide it.
    std::multiset<std::string> seen;
    std::vector<std::set<std::string>> suitesByPart;
    for (int part = 1; part <= c.parts; ++part) {
      const auto names = Listed(Again({"--gtest_list_tests"}, {std::string("GTEST_FILTER=") + c.filter,
                                                               "VANTOREL_TEST_SHARDS=" + std::to_string(c.parts),
                                                               "VANTOREL_TEST_SHARD=" + std::to_string(part)}));
      seen.insert(names.begin(), names.end());
      suitesByPart.push_back(SuitesOf(names));
    }
    // The multiset iterates in sorted order, so the reference is sorted too; the order of listing
    // does not count.
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end()), [&] {
      auto sorted = all;
      std::sort(sorted.begin(), sorted.end());
      return sorted;
    }()) << c.filter;
    for (std::size_t a = 0; a < suitesByPart.size(); ++a) {
      for (std::size_t b = a + 1; b < suitesByPart.size(); ++b) {
        for (const std::string& s : suitesByPart[a]) EXPECT_FALSE(suitesByPart[b].count(s)) << s << " in two parts";
      }
    }
  }
}

TEST(TestMainParts, APartOutsideTheCountIsAnError) {
  // Main's number parsing turns both "0" and "x" into 0, below the range; "4" is a valid number
  // but above the three parts.
  for (const char* part : {"0", "4", "x"}) {
    auto out = Again({"--gtest_list_tests"}, {"VANTOREL_TEST_SHARDS=3", std::string("VANTOREL_TEST_SHARD=") + part});
    EXPECT_EQ(out.ExitCode, 2) << part;
    EXPECT_THAT(out.Stderr, HasSubstr("VANTOREL_TEST_SHARD must be a number from 1 to 3")) << part;
  }
}

// Run only by the test below, with the variables set.
TEST(TestMainEnvironment, DISABLED_SeesNoneOfTheRunnersVariables) {
  for (const char* name : {"CI", "GITHUB_ACTIONS", "http_proxy", "HTTPS_PROXY", "VANTOREL_API_KEY"}) {
    EXPECT_EQ(std::getenv(name), nullptr) << name;
  }
  // Shows that the parent's variables did arrive, so the nulls above come from main's removal.
  EXPECT_STREQ(std::getenv("VANTOREL_KEPT"), "yes");
}

// Run only by the test below, started by a test with the variables set.
TEST(TestMainEnvironment, DISABLED_ChildSeesWhatItsTestGave) {
  EXPECT_STREQ(std::getenv("CI"), "true");
  EXPECT_STREQ(std::getenv("GITHUB_ACTIONS"), "true");
}

TEST(TestMainEnvironment, ARunnersVariablesDoNotReachTheTestsButATestsChildKeepsWhatItWasGiven) {
  const std::vector<std::string> set{"CI=true", "GITHUB_ACTIONS=true", "http_proxy=http://10.0.0.1:3128",
                                     "HTTPS_PROXY=http://10.0.0.1:3128", "VANTOREL_API_KEY=secret", "VANTOREL_KEPT=yes"};
  // An empty marker differs from "clean", so the child's main strips the runner's variables;
  // "clean" makes it leave them alone.
  auto run = [&](const std::string& test, const std::string& marker) {
    auto env = set;
    env.push_back("VANTOREL_TEST_ENVIRONMENT=" + marker);
    return Again({"--gtest_also_run_disabled_tests", "--gtest_filter=TestMainEnvironment." + test}, env);
  };
  auto top = run("DISABLED_SeesNoneOfTheRunnersVariables", "");  // as ctest starts it
  EXPECT_EQ(top.ExitCode, 0) << top.Stdout;
  // The exit code alone could also be 0 if the filter matched no test; this line shows that the
  // disabled one ran.
  EXPECT_THAT(top.Stdout, HasSubstr("[  PASSED  ] 1 test."));
  // This process has cleaned its environment already: what it starts inherits the mark.
  ASSERT_STREQ(std::getenv("VANTOREL_TEST_ENVIRONMENT"), "clean");
  auto child = run("DISABLED_ChildSeesWhatItsTestGave", "clean");
  EXPECT_EQ(child.ExitCode, 0) << child.Stdout;
  EXPECT_THAT(child.Stdout, HasSubstr("[  PASSED  ] 1 test."));
}

// Run only by the test below: a test that never ends by itself.
TEST(TestMainWatchdog, DISABLED_Hangs) { std::this_thread::sleep_for(std::chrono::minutes(5)); }

TEST(TestMainWatchdog, ATestRunningPastTheLimitIsNamedAndStopsTheExecutable) {
  const auto started = std::chrono::steady_clock::now();
  auto out = Again({"--gtest_also_run_disabled_tests", "--gtest_filter=TestMainWatchdog.DISABLED_Hangs"},
                   {"VANTOREL_TEST_LIMIT=1"});
  // The watchdog wakes about once a second, so a limit of 1 s should end the child within a few
  // seconds; the wide margin allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // 3 is the watchdog's own exit code, apart from main's 2 for wrong part numbers.
  EXPECT_EQ(out.ExitCode, 3) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("[ TIMEOUT  ] TestMainWatchdog.DISABLED_Hangs has run for "));
  // The message prints the limit after scaling, so the exact "1 s" depends on the time scale of 1
  // that Again sets.
  EXPECT_THAT(out.Stderr, HasSubstr("longer than a test may (1 s; VANTOREL_TEST_LIMIT)"));
}

}  // namespace
