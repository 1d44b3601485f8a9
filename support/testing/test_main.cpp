// The main of every test executable: GoogleTest's own, with a watchdog beside it.
//
// A test that runs longer than its limit is named on standard error, with how long it ran, and
// the executable stops with a failure. A test that hangs (a child that never exits, a server
// that never answers, a lookup of a name the network swallows) thus fails on its own, naming
// itself, instead of holding the whole run until an outer time limit kills it without a word.
//
// The limit is VANTOREL_TEST_LIMIT seconds when that is set (a whole number of at least 1),
// otherwise 600 s; either is scaled by the machine's load (support::testing::TimeScale()).
//
// Tests are the same on a developer's machine and on a CI runner: the variables by which the
// product notices a CI runner, a proxy or a user's key are taken out of the environment before
// any test runs; a test that wants one sets it itself. A test executable started by a test
// (VANTOREL_TEST_ENVIRONMENT=clean, inherited) keeps the environment that test gave it.
//
// With VANTOREL_TEST_SHARDS=n and VANTOREL_TEST_SHARD=i (1 ≤ i ≤ n) the executable runs the
// i-th of n parts of its test suites (ctest runs the parts of a long suite side by side). A suite
// stays whole in one part, so what its tests share (a set-up made once per suite) is made once;
// the suites go to the parts by what they cost, the costliest first, each to the part that costs
// least so far. A suite costs the seconds measured for it in support/testing/suite-times.txt
// (written by scripts/suite-times from a run's reports), the share of them its selected tests make
// when a filter selects only some; a suite not measured costs its number of tests times the
// executable's measured seconds per test (one second when nothing of it was measured). A filter
// given as well (--gtest_filter, GTEST_FILTER) still applies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/js/js.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace {

// A whole number from 1 to `most` in the variable `name`; 0 when unset or anything else.
long EnvNumber(const char* name, long most) {
  const char* set = std::getenv(name);
  if (set == nullptr) return 0;
  char* end = nullptr;
  const long v = std::strtol(set, &end, 10);
  return end != set && *end == '\0' && v >= 1 && v <= most ? v : 0;
}

std::chrono::seconds Limit() {
  const long set = EnvNumber("VANTOREL_TEST_LIMIT", 7 * 24 * 3600);
  return std::chrono::seconds(set > 0 ? set : 600);
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  Watchdog() : limit_(Limit()), thread_([this] { Watch(); }) {}
  ~Watchdog() override {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard lock(mu_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    started_ = std::chrono::steady_clock::now();
    running_ = true;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mu_);
    running_ = false;
  }

 private:
  void Watch() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      cv_.wait_for(lock, std::chrono::seconds(1));
      if (!running_) continue;
      const auto ran = std::chrono::steady_clock::now() - started_;
      const auto allowed = support::testing::Scaled(limit_);
      if (ran < allowed) continue;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(ran).count();
      std::fprintf(stderr,
                   "\n[ TIMEOUT  ] %s has run for %lld s, longer than a test may (%lld s; VANTOREL_TEST_LIMIT); "
                   "stopping the executable\n",
                   name_.c_str(), static_cast<long long>(secs),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(allowed).count()));
      std::fflush(stdout);
      std::fflush(stderr);
      // No destructors, no exit handlers: the stuck test still holds what they would wait for.
      ::_exit(3);
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string name_;
  std::chrono::steady_clock::time_point started_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: it reads the members above
};

// GoogleTest's filter language: `*` any run of characters, `?` one.
bool Glob(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (Glob(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && (pattern.front() == '?' || pattern.front() == text.front()) &&
         Glob(pattern.substr(1), text.substr(1));
}

bool AnyOf(std::string_view patterns, std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t colon = patterns.find(':', start);
    if (Glob(patterns.substr(start, colon == std::string_view::npos ? colon : colon - start), name)) return true;
    if (colon == std::string_view::npos) return false;
    start = colon + 1;
  }
}

// "POSITIVE[-NEGATIVE]", an empty positive part meaning every test.
bool Selected(std::string_view filter, std::string_view name) {
  const std::size_t dash = filter.find('-');
  std::string_view positive = filter.substr(0, dash);
  if (positive.empty()) positive = "*";
  if (!AnyOf(positive, name)) return false;
  return dash == std::string_view::npos || !AnyOf(filter.substr(dash + 1), name);
}

// The measured seconds of this executable's suites (support/testing/suite-times.txt: lines
// "<seconds> <executable> <suite>"), by suite.
std::map<std::string, double> SuiteTimes(std::string_view executable) {
  std::map<std::string, double> times;
  std::ifstream in(support::testing::SourcePath("support/testing/suite-times.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double seconds = 0;
    std::string exe, suite;
    if (fields >> seconds >> exe >> suite && exe == executable) times[suite] = seconds;
  }
  return times;
}

// Narrows the filter to this part's suites; false when the sharding variables are wrong.
bool Shard(std::string_view executable) {
  const int parts = static_cast<int>(EnvNumber("VANTOREL_TEST_SHARDS", 999));
  const int part = static_cast<int>(EnvNumber("VANTOREL_TEST_SHARD", 999));
  // Tests that run this executable again (a second process of a test) want their own test run,
  // not this part's.
  ::unsetenv("VANTOREL_TEST_SHARDS");
  ::unsetenv("VANTOREL_TEST_SHARD");
  if (parts <= 1) return true;
  if (part < 1 || part > parts) {
    std::fprintf(stderr, "VANTOREL_TEST_SHARD must be a number from 1 to %d (VANTOREL_TEST_SHARDS)\n", parts);
    return false;
  }
  ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  const std::string filter = GTEST_FLAG_GET(filter);
  struct Suite {
    std::vector<std::string> tests;  // the selected ones; a suite selected whole is one "Suite.*"
    std::size_t count = 0;
    double cost = 0;
  };
  const std::map<std::string, double> measured = SuiteTimes(executable);
  double measured_seconds = 0;
  std::size_t measured_tests = 0;
  for (int i = 0; i < unit->total_test_suite_count(); ++i) {
    const ::testing::TestSuite* s = unit->GetTestSuite(i);
    if (auto it = measured.find(s->name()); it != measured.end()) {
      measured_seconds += it->second;
      measured_tests += static_cast<std::size_t>(s->total_test_count());
    }
  }
  const double per_test = measured_tests > 0 ? measured_seconds / static_cast<double>(measured_tests) : 1.0;
  std::vector<Suite> suites;
  for (int i = 0; i < unit->total_test_suite_count(); ++i) {
    const ::testing::TestSuite* s = unit->GetTestSuite(i);
    Suite suite;
    for (int j = 0; j < s->total_test_count(); ++j) {
      std::string name = std::string(s->name()) + "." + s->GetTestInfo(j)->name();
      if (Selected(filter, name)) suite.tests.push_back(std::move(name));
    }
    suite.count = suite.tests.size();
    if (suite.count == 0) continue;
    if (auto it = measured.find(s->name()); it != measured.end()) {
      suite.cost = it->second * static_cast<double>(suite.count) / static_cast<double>(s->total_test_count());
    } else {
      suite.cost = per_test * static_cast<double>(suite.count);
    }
    if (suite.count == static_cast<std::size_t>(s->total_test_count())) suite.tests = {std::string(s->name()) + ".*"};
    suites.push_back(std::move(suite));
  }
  std::stable_sort(suites.begin(), suites.end(),
                   [](const Suite& a, const Suite& b) { return a.cost > b.cost; });
  std::vector<double> load(static_cast<std::size_t>(parts), 0);
  std::string mine;
  for (const Suite& s : suites) {
    const std::size_t to = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[to] += s.cost;
    if (static_cast<int>(to) != part - 1) continue;
    for (const std::string& t : s.tests) mine += (mine.empty() ? "" : ":") + t;
  }
  GTEST_FLAG_SET(filter, mine.empty() ? std::string("-*") : mine);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts still running on other threads end before the process's static objects do.
  support::js::ShutdownAtReturn endScripts;
  if (const char* env = std::getenv("VANTOREL_TEST_ENVIRONMENT"); env == nullptr || std::string_view(env) != "clean") {
    for (const char* name : {"CI", "GITHUB_ACTIONS", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "VANTOREL_API_KEY"}) {
      ::unsetenv(name);
    }
    ::setenv("VANTOREL_TEST_ENVIRONMENT", "clean", 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  std::string_view executable = argc > 0 && argv[0] ? argv[0] : "";
  if (const auto slash = executable.rfind('/'); slash != std::string_view::npos) executable.remove_prefix(slash + 1);
  if (!Shard(executable)) return 2;
  // GoogleTest owns and deletes the listeners it is given.
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  return RUN_ALL_TESTS();
}
