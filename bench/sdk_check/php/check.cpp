// The PHP target's check of `make sdk-check TARGET=php`: generates the Composer package of each
// document of bench/sdk_check/php/documents.txt into build/release/sdk-check/php/<name>/, runs
// `php -l` over every file, loads every declared class, interface and enum through an
// autoloader (bench/sdk_check/php/load.php: a PSR-4 loader of src/ and Debian's autoload.php files
// of Guzzle and PSR-7, no Composer run), and runs the PHP harness (bench/sdk_check/php/harness.php)
// over the calls of its plan against the driver's fake server. No type checker runs: neither
// Debian nor npm has one for PHP. For a document with planned calls it also generates the
// package with its tests (build/release/sdk-check/php/<name>-tests/) and, since the PHP target
// writes no mock server of its own, the document's mock server through the Go target
// (<name>-mockserver/), builds the server (go, offline), starts it on a free port and runs every
// generated test against it with the PHPUnit stand-in of bench/sdk_check/php/tests/phpunit.php,
// after `php -l` over the tests (their tally is printed before the operations line, and does not
// gate the check). Last line:
//   sdk-check php: documents=N generated=G linted=L loaded=D calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// The gen.yaml of a package of the check.
constexpr const char* kPhpGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
php:
  version: 0.1.0
  packageName: vantorel/sdk
)";

// The gen.yaml of the Go SDK whose mock server the generated tests call.
constexpr const char* kMockServerGenYaml = R"(configVersion: 2.0.0
generation:
  mockServer:
    disabled: false
  auth:
    oAuth2ClientCredentialsEnabled: true
go:
  version: 0.1.0
  packageName: openapi
)";

struct PhpOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Linted = false;
  bool Loaded = false;
  int Calls = 0;
  int CallsOK = 0;
  int Tests = 0;
  int TestsOK = 0;
};

// The .php files below a folder, sorted.
std::vector<std::string> PhpFiles(const sfs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = sfs::recursive_directory_iterator(dir, ec); !ec && it != sfs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".php") out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `php -l` over every file of the package's folder `folder` (four at a time); the failures'
// output, "" when none.
std::string LintAll(const sfs::path& out, const Paths& paths, size_t& files, const char* folder = "src") {
  const std::vector<std::string> all = PhpFiles(out / folder);
  files = all.size();
  const sfs::path list = paths.Out / (out.filename().string() + ".files");
  {
    std::ofstream f(list, std::ios::binary);
    for (const auto& p : all) f << p << '\0';
  }
  auto [ok, text] = Run("sh", {"-c", "xargs -0 -n1 -P4 php -n -l < \"$1\" 2>&1 | grep -v '^No syntax errors detected in ' || true", "lint",
                               list.string()}, out, {}, std::chrono::minutes(20));
  std::error_code ec;
  sfs::remove(list, ec);
  if (!ok) return "the lint run failed\n" + text;
  return text;
}

// Generates one prepared document into `out` (made empty, with `genYaml` as its gen.yaml) by this
// program's --generate mode with `args` after the document and folder: whether it succeeded, and
// what it printed.
std::pair<bool, std::string> GenerateInto(const sfs::path& prepared, const sfs::path& out, const char* genYaml,
                                          const std::vector<std::string>& args) {
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << genYaml;
  std::vector<std::string> all = {"--generate", prepared.string(), out.string()};
  all.insert(all.end(), args.begin(), args.end());
  return Run(sfs::read_symlink("/proc/self/exe").string(), all, out, {}, std::chrono::minutes(10));
}

// The generated tests of a document against its mock server: generates the package with its
// tests and the Go SDK with the mock server, lints the tests, builds and starts the server and
// runs the tests against it; adds the counts to `outcome` and prints what failed.
void RunGeneratedTests(const Document& doc, const Paths& paths, const sfs::path& prepared, PhpOutcome& outcome) {
  // Every test counts as failed until it has passed.
  outcome.Tests = 1;
  const sfs::path out = paths.Out / (doc.Name + "-tests");
  auto [genOK, genOut] = GenerateInto(prepared, out, kPhpGenYaml, {"php", "mockserver", "tests"});
  if (!genOK || !sfs::exists(out / "tests" / "TestServer.php")) {
    std::printf("    tests: the package with its tests was not generated\n%s", Excerpt(genOut, 6).c_str());
    return;
  }
  size_t files = 0;
  if (const std::string lint = LintAll(out, paths, files, "tests"); !lint.empty()) {
    std::printf("    tests: php -l fails:\n%s", Excerpt(lint).c_str());
    return;
  }
  const sfs::path mock = paths.Out / (doc.Name + "-mockserver");
  auto [mockOK, mockOut] = GenerateInto(prepared, mock, kMockServerGenYaml, {"go", "mockserver"});
  const sfs::path server = mock / "tests" / "mockserver";
  if (!mockOK || !sfs::exists(server / "main.go")) {
    std::printf("    tests: the mock server was not generated\n%s", Excerpt(mockOut, 6).c_str());
    return;
  }
  // The mock server, built offline and started on a free port (stopped at the end of this scope).
  const MockServer running = StartMockServer(server, mock / "bin" / "mockserver", paths.Out);
  if (running.URL.empty()) {
    std::printf("    tests: the mock server %s", running.Problem.c_str());
    return;
  }
  auto [ran, text] = Run("php", {"-d", "memory_limit=1536M", (paths.Check / "tests" / "phpunit.php").string(), out.string()}, out,
                         {"TEST_SERVER_URL=" + running.URL}, std::chrono::minutes(10));
  std::smatch m;
  static const std::regex counts(R"(tests=(\d+) tests_ok=(\d+))");
  if (!ran || !std::regex_search(text, m, counts)) {
    std::printf("    tests: the test run failed:\n%s", Excerpt(text).c_str());
    return;
  }
  outcome.Tests = std::stoi(m[1].str());
  outcome.TestsOK = std::stoi(m[2].str());
  std::printf("    tests against the mock server: %d of %d passed\n", outcome.TestsOK, outcome.Tests);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("      %s\n", line.c_str());
  }
}

PhpOutcome CheckPhpDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  PhpOutcome outcome;
  sfs::path plan = paths.Check / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "python" / "plans" / (doc.Name + ".json");
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kPhpGenYaml, {"php"}, {"composer.json"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  size_t files = 0;
  const std::string lint = AsBuild([&] { return LintAll(out, paths, files); });
  if (!lint.empty()) {
    std::printf("%s: generated (%lld ms), php -l fails:\n%s", doc.Name.c_str(), static_cast<long long>(ms), Excerpt(lint).c_str());
    return outcome;
  }
  outcome.Linted = true;
  auto [loadedOK, loadOut] = RunBuild("php", {"-d", "memory_limit=1536M", (paths.Check / "load.php").string(), out.string()}, out, {},
                                 std::chrono::minutes(10));
  std::smatch m;
  static const std::regex loadedLine(R"(loaded=(\d+) of (\d+))");
  if (!loadedOK || !std::regex_search(loadOut, m, loadedLine) || m[1].str() != m[2].str()) {
    std::printf("%s: generated (%lld ms), %zu files lint, not every class loads:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                files, Excerpt(loadOut).c_str());
    return outcome;
  }
  outcome.Loaded = true;
  const sfs::path harness = paths.Check / "harness.php";
  if (outcome.Calls == 0 || !sfs::exists(harness)) {
    std::printf("%s: generated (%lld ms), %zu files lint and load, %s\n", doc.Name.c_str(), static_cast<long long>(ms), files,
                outcome.Calls == 0 ? "no calls planned" : "no harness");
    return outcome;
  }
  auto [ran, harnessOut] = Run("php", {"-d", "memory_limit=1536M", harness.string(), out.string(), plan.string()}, out,
                               {"FAKE_URL=" + server.URL()}, std::chrono::minutes(5));
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  if (std::regex_search(harnessOut, m, summary)) outcome.CallsOK = std::stoi(m[2].str());
  std::vector<std::string> refusalFailures;
  outcome.CallsOK += CheckAbsentRefusals(planned.Refusals, harnessOut, gen, refusalFailures);
  std::printf("%s: generated (%lld ms), %zu files lint and load, calls %d of %d passed\n", doc.Name.c_str(),
              static_cast<long long>(ms), files, outcome.CallsOK, outcome.Calls);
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

// `sdk_check <source tree> --target php [<name>...]`.
int CheckPhp(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "php";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "php";
  if (!support::process::LookPath("php")) {
    std::fprintf(stderr, "sdk-check: php is not installed (php-cli, php-guzzlehttp-guzzle, php-guzzlehttp-psr7)\n");
    return 1;
  }
  if (!sfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) {
    std::fprintf(stderr, "sdk-check: Guzzle is not installed (php-guzzlehttp-guzzle, php-guzzlehttp-psr7)\n");
    return 1;
  }
  const Summary summary{.Fields = {"generated", "linted", "loaded", "calls", "calls_ok"},
                        .Stages = {"generated", "linted", "loaded"},
                        .Balanced = {{"calls_ok", "calls"}},
                        .After = GeneratedTestsTally("php")};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const PhpOutcome o = CheckPhpDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"linted", o.Linted},
                                     {"loaded", o.Loaded},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK},
                                     {"tests", o.Tests},
                                     {"tests_ok", o.TestsOK}}};
  });
}

const bool registered = RegisterTarget("php", CheckPhp);

}  // namespace
