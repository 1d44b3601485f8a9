// The Ruby target's check of `make sdk-check TARGET=ruby`: generates the gem of each document of
// bench/sdk_check/ruby/documents.txt with formatting on into build/release/sdk-check/ruby/<name>/,
// checks that every .rb and .rbi file, and every Ruby example of README.md and USAGE.md, passes
// `ruby -wc` with no warning, and that the gem loads
// (its entry file and every file of lib/), then runs the Ruby harness (harness.rb) over the calls
// of its plan (the Python check's plan, else the TypeScript check's) against the driver's fake
// server. For a document with planned calls it also generates the gem with its tests and mock
// server (build/release/sdk-check/ruby/<name>-tests/), checks the tests as `ruby -wc` does,
// builds the mock server (go, offline), starts it on a free port and runs every generated
// minitest test against it (their tally is printed before the last line, and does not gate the
// check). Last line:
//   sdk-check ruby: documents=N generated=G compiled=C loaded=D calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/testing/scripted_server.h"

#include <nlohmann/json.hpp>

namespace {

using namespace sdk_check;

constexpr const char* kRubyGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
ruby:
  version: 0.1.0
  packageName: openapi
  enableFormatting: true
)";

// Checks every Ruby file of the gem and every example of its README and USAGE.md as `ruby -wc`
// does, in one process (each compiled with warnings on); prints those that fail or warn.
constexpr const char* kCompileProgram = R"($VERBOSE = true
$found = []
def Warning.warn(message, *)
  $found << message
end
bad = 0
check = lambda do |name, code|
  $found.clear
  begin
    RubyVM::InstructionSequence.compile(code, name, name)
  rescue SyntaxError => e
    $found << e.message
  end
  next if $found.empty?
  bad += 1
  puts "#{name}: #{$found.join.lines.first(3).join}" if bad <= 5
end
(Dir['lib/**/*.rb'] + Dir['rbi/**/*.rbi']).sort.each { |f| check.call(f, File.read(f)) }
# The examples of the README and USAGE.md, each code block on its own.
%w[README.md USAGE.md].each do |md|
  next unless File.exist?(md)
  File.read(md).scan(/^```ruby\n(.*?)^```$/m).each_with_index { |(code), i| check.call("#{md} example #{i + 1}", code) }
end
puts "bad=#{bad}"
exit(bad.zero? ? 0 : 1)
)";

// Loads the entry file, then every file of lib/ (the user's hook file included).
constexpr const char* kLoadProgram = R"($LOAD_PATH.unshift(File.expand_path('lib'))
require 'openapi'
Dir['lib/**/*.rb'].sort.each { |f| require File.expand_path(f) }
Openapi::SDK.new
puts 'loaded'
)";

// The same, with the mock server the generated tests call.
constexpr const char* kRubyTestsGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
  mockServer:
    disabled: false
ruby:
  version: 0.1.0
  packageName: openapi
  enableFormatting: true
)";

// Checks the generated tests as `ruby -wc` does; prints those that fail or warn.
constexpr const char* kTestsCompileProgram = R"($VERBOSE = true
$found = []
def Warning.warn(message, *)
  $found << message
end
bad = 0
files = Dir['tests/**/*.rb'].sort
files.each do |f|
  $found.clear
  begin
    RubyVM::InstructionSequence.compile(File.read(f), f, f)
  rescue SyntaxError => e
    $found << e.message
  end
  next if $found.empty?
  bad += 1
  puts "#{f}: #{$found.join.lines.first(3).join}" if bad <= 5
end
puts "files=#{files.size} bad=#{bad}"
exit(bad.zero? && files.size > 1 ? 0 : 1)
)";

// Runs every generated test (minitest prints its tally and what failed).
constexpr const char* kTestsRunProgram = "Dir['tests/**/*_test.rb'].sort.each { |f| require File.expand_path(f) }";

struct RubyOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Compiled = false;
  bool Loaded = false;
  int Calls = 0;
  int CallsOK = 0;
  int Tests = 0;
  int TestsOK = 0;
};

// The generated tests of a document against its generated mock server: generates the gem with
// both, checks the tests, starts the server and runs them against it; adds the counts to
// `outcome` and prints what failed.
void RunGeneratedTests(const Document& doc, const Paths& paths, const sfs::path& prepared, RubyOutcome& outcome) {
  const sfs::path out = paths.Out / (doc.Name + "-tests");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << kRubyTestsGenYaml;
  auto [genOK, genOut] = Run(sfs::read_symlink("/proc/self/exe").string(),
                             {"--generate", prepared.string(), out.string(), "ruby", "mockserver", "tests"}, out, {},
                             std::chrono::minutes(10));
  // Every test counts as failed until it has passed.
  outcome.Tests = 1;
  const sfs::path server = out / "tests" / "mockserver";
  if (!genOK || !sfs::exists(server / "main.go") || !sfs::exists(out / "tests" / "test_helper.rb")) {
    std::printf("    tests: the gem with its tests and mock server was not generated\n%s", Excerpt(genOut, 6).c_str());
    return;
  }
  auto [compiled, compileOut] = Run("ruby", {"-e", kTestsCompileProgram}, out);
  if (!compiled) {
    std::printf("    tests: ruby -wc fails or warns:\n%s", Excerpt(compileOut).c_str());
    return;
  }
  // The mock server, built offline and started on a free port (stopped at the end of this scope).
  const MockServer mock = StartMockServer(server, out / "bin" / "mockserver", paths.Out);
  if (mock.URL.empty()) {
    std::printf("    tests: the mock server %s", mock.Problem.c_str());
    return;
  }
  auto [ran, text] = Run("ruby", {"-W0", "-e", kTestsRunProgram}, out, {"TEST_SERVER_URL=" + mock.URL}, std::chrono::minutes(10));
  std::smatch m;
  static const std::regex tally(R"((\d+) runs, \d+ assertions, (\d+) failures, (\d+) errors, (\d+) skips)");
  if (!std::regex_search(text, m, tally)) {
    std::printf("    tests: the tests did not run:\n%s", Excerpt(text).c_str());
    return;
  }
  outcome.Tests = std::stoi(m[1].str());
  outcome.TestsOK = outcome.Tests - std::stoi(m[2].str()) - std::stoi(m[3].str()) - std::stoi(m[4].str());
  std::printf("    tests against the mock server: %d of %d passed\n", outcome.TestsOK, outcome.Tests);
  // minitest names each failed test on the line after its "  1) Error:" or "  1) Failure:",
  // and gives the error's first line after that.
  std::istringstream lines(text);
  int shown = 0;
  for (std::string line, previous; std::getline(lines, line); previous = line) {
    static const std::regex failed(R"(^\s+\d+\) (Error|Failure):$)");
    if (!std::regex_match(previous, failed) || ++shown > 10) continue;
    std::string detail;
    std::getline(lines, detail);
    std::printf("      %s %s\n", line.c_str(), detail.substr(0, 200).c_str());
    line = detail;
  }
  if (!ran && outcome.TestsOK == outcome.Tests) std::printf("    tests: the test run failed:\n%s", Excerpt(text).c_str());
}

RubyOutcome CheckRubyDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  RubyOutcome outcome;
  sfs::path plan = paths.Check.parent_path() / "python" / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (doc.Name + ".json");
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kRubyGenYaml, {"ruby"}, {sfs::path("lib") / "openapi.rb"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  auto [compiled, compileOut] = RunBuild("ruby", {"-e", kCompileProgram}, out, {}, std::chrono::minutes(10));
  if (!compiled) {
    std::printf("%s: generated (%lld ms), ruby -wc fails or warns:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(compileOut).c_str());
    return outcome;
  }
  outcome.Compiled = true;
  auto [loaded, loadOut] = Run("ruby", {"-W0", "-e", kLoadProgram}, out);
  if (!loaded) {
    std::printf("%s: compiles, does not load:\n%s", doc.Name.c_str(), Excerpt(loadOut).c_str());
    return outcome;
  }
  outcome.Loaded = true;
  if (!doc.Refused.empty() || outcome.Calls == 0) {
    std::printf("%s: generated (%lld ms), compiles and loads, no calls planned\n", doc.Name.c_str(),
                static_cast<long long>(ms));
    return outcome;
  }
  auto [ran, harnessOut] = Run("ruby", {"-W0", (paths.Check / "harness.rb").string(), out.string(), plan.string()}, out,
                               {"FAKE_URL=" + server.URL()}, std::chrono::minutes(5));
  std::smatch m;
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  if (std::regex_search(harnessOut, m, summary)) outcome.CallsOK = std::stoi(m[2].str());
  // An expected refusal passes when the gem has no method for the operation and the generation
  // warned about it, at a line of that operation, with the builder's message.
  std::vector<std::string> refusalFailures;
  outcome.CallsOK += CheckAbsentRefusals(planned.Refusals, harnessOut, gen, refusalFailures);
  std::printf("%s: generated (%lld ms), compiles and loads, calls %d of %d passed\n", doc.Name.c_str(),
              static_cast<long long>(ms), outcome.CallsOK, outcome.Calls);
  std::istringstream lines(harnessOut);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    %s\n", line.c_str());
  }
  for (const auto& f : refusalFailures) std::printf("    %s\n", f.c_str());
  if (!ran || !std::regex_search(harnessOut, m, summary)) std::printf("  harness failed:\n%s", Excerpt(harnessOut).c_str());
  if (support::process::LookPath("go")) RunGeneratedTests(doc, paths, gen.Prepared, outcome);
  else std::printf("    tests: go is not installed, the generated tests are not run\n");
  return outcome;
}

// `sdk_check <source tree> --target ruby [<name>...]`.
int CheckRuby(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "ruby";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "ruby";
  if (!support::process::LookPath("ruby")) {
    std::fprintf(stderr, "sdk-check: ruby is not installed\n");
    return 1;
  }
  const Summary summary{.Fields = {"generated", "compiled", "loaded", "calls", "calls_ok"},
                        .Stages = {"generated", "compiled", "loaded"},
                        .Balanced = {{"calls_ok", "calls"}},
                        .After = GeneratedTestsTally("ruby")};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const RubyOutcome o = CheckRubyDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"compiled", o.Compiled},
                                     {"loaded", o.Loaded},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK},
                                     {"tests", o.Tests},
                                     {"tests_ok", o.TestsOK}}};
  });
}

const bool registered = RegisterTarget("ruby", CheckRuby);

}  // namespace
