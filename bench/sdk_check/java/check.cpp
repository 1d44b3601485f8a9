// The Java target's check of `make sdk-check TARGET=java`: generates the Java library of each
// document of bench/sdk_check/java/documents.txt into build/release/sdk-check/java/<name>/ with
// formatting on, compiles it with `javac --release 11 -Xlint:all` against Debian's Jackson jars
// (no warning but deprecation), and runs the Java harness (bench/sdk_check/java/Harness.java)
// over the calls of its plan against the driver's fake server. For a document with planned calls
// it also generates the library with its tests and mock server (build/release/sdk-check/java/
// <name>-tests/), compiles the library and its tests with the same javac, builds the mock server
// (go, offline), starts it on a free port and runs the tests' runner against it; their tally is
// printed, not counted as a failure (what fails there is the mock server's or the document's
// doing as often as the SDK's, and is listed under the document). Last lines:
//   sdk-check java tests against the mock server: tests=T tests_ok=P
//   sdk-check java: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#include <algorithm>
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

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// The gen.yaml of a library of the check: every library is org.openapis.openapi, formatted.
constexpr const char* kJavaGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
java:
  version: 0.1.0
  packageName: org.openapis.openapi
  enableFormatting: true
)";

// The same, with the mock server the generated tests call.
constexpr const char* kJavaTestsGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
  mockServer:
    disabled: false
java:
  version: 0.1.0
  packageName: org.openapis.openapi
  enableFormatting: true
)";

// Debian's Jackson jars (libjackson2-databind-java and what it depends on).
const std::vector<std::string> kJacksonJars = {"/usr/share/java/jackson-databind.jar", "/usr/share/java/jackson-core.jar",
                                               "/usr/share/java/jackson-annotations.jar"};

std::string ClassPath(const std::vector<std::string>& extra = {}) {
  std::string cp;
  for (const auto& j : extra) cp += (cp.empty() ? "" : ":") + j;
  for (const auto& j : kJacksonJars) cp += (cp.empty() ? "" : ":") + j;
  return cp;
}

struct JavaOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Compiled = false;
  int Calls = 0;
  int CallsOK = 0;
  int Tests = 0;
  int TestsOK = 0;
};

// The warnings of a javac run other than deprecation (and the summary lines that count them).
std::string OtherWarnings(const std::string& out) {
  std::string found;
  std::istringstream lines(out);
  static const std::regex warning(R"(warning: \[([a-z-]+)\])");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, warning) && m[1].str() != "deprecation" && m[1].str() != "removal") found += line + "\n";
    else if (line.find("warning:") != std::string::npos && line.find("deprecat") == std::string::npos) found += line + "\n";
  }
  return found;
}

// The heap of every javac run. The JVM's default (a quarter of the machine's memory) lets the
// compiler of the largest libraries grow far past what it needs; this bound keeps each javac
// process within 2 GB (the heap, plus about 200 MB of the JVM's own), what a laptop can spare.
constexpr const char* kCompilerHeap = "-J-Xmx1400m";

// A library of more than this much source is compiled in parts of at most this much: utils and
// the component models first, then the operations' models, then the rest, each part against the
// classes of those before it. A part that names a class of a later part compiles that class from
// its source too (javac's -sourcepath), so the order only saves work, it is not needed for
// correctness. (A part of 5,000 of the largest library's model files, 36 MB, peaks at 0.9 GB; its
// 51 MB of SDK classes in one part at 1.7 GB.)
constexpr std::uintmax_t kPartBytes = 32ull << 20;

// The rank of a source in the order of the parts.
int PartRank(const std::string& file) {
  if (file.find("/utils/") != std::string::npos) return 0;
  if (file.find("/models/components/") != std::string::npos || file.find("/models/errors/") != std::string::npos) return 1;
  if (file.find("/models/") != std::string::npos) return 2;
  return 3;
}

// Compiles every Java source below `src` into `classes`: whether it compiled with no warning but
// deprecation, and javac's report (of every part).
std::pair<bool, std::string> Compile(const sfs::path& src, const sfs::path& classes, const std::vector<std::string>& cp) {
  std::error_code ec;
  sfs::remove_all(classes, ec);
  sfs::create_directories(classes);
  std::vector<std::string> files;
  for (const auto& e : sfs::recursive_directory_iterator(src)) {
    if (e.is_regular_file() && e.path().extension() == ".java") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  std::uintmax_t total = 0;
  for (const auto& f : files) total += sfs::file_size(f, ec);
  std::vector<std::vector<std::string>> parts(1);
  if (total <= kPartBytes) {
    parts[0] = files;
  } else {
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return PartRank(a) < PartRank(b); });
    std::uintmax_t size = 0;
    for (const auto& f : files) {
      const std::uintmax_t bytes = sfs::file_size(f, ec);
      if (size + bytes > kPartBytes && !parts.back().empty()) {
        parts.emplace_back();
        size = 0;
      }
      parts.back().push_back(f);
      size += bytes;
    }
  }
  std::vector<std::string> classPath = cp;
  std::vector<std::string> partArgs;
  if (parts.size() > 1) {
    classPath.insert(classPath.begin(), classes.string());
    partArgs = {"-sourcepath", src.string(), "-implicit:class"};
  }
  std::string report;
  for (std::size_t n = 0; n < parts.size(); ++n) {
    const sfs::path list = classes.parent_path() /
                           (classes.filename().string() + (parts.size() > 1 ? "." + std::to_string(n + 1) : "") + ".sources");
    {
      std::ofstream out(list);
      for (const auto& f : parts[n]) out << "\"" << f << "\"\n";
    }
    std::vector<std::string> args = {kCompilerHeap, "--release", "11", "-Xlint:all", "-Xmaxwarns", "100000", "-encoding", "UTF-8",
                                     "-cp", ClassPath(classPath), "-d", classes.string()};
    args.insert(args.end(), partArgs.begin(), partArgs.end());
    args.push_back("@" + list.string());
    auto [ok, out] = Run("javac", args, src, {}, std::chrono::minutes(20));
    report += out;
    if (!ok) return {false, report};
  }
  const std::string other = OtherWarnings(report);
  if (!other.empty()) return {false, "warnings:\n" + other};
  return {true, report};
}

// The generated tests of a document against its generated mock server: generates the library
// with both, compiles the library and its tests, builds and starts the server and runs the tests'
// runner against it; adds the counts to `outcome` and prints what failed.
void RunGeneratedTests(const Document& doc, const Paths& paths, const sfs::path& prepared, JavaOutcome& outcome) {
  const sfs::path out = paths.Out / (doc.Name + "-tests");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << kJavaTestsGenYaml;
  auto [genOK, genOut] = Run(sfs::read_symlink("/proc/self/exe").string(),
                             {"--generate", prepared.string(), out.string(), "java", "mockserver", "tests"}, out, {},
                             std::chrono::minutes(10));
  // Every test counts as failed until it has passed.
  outcome.Tests = 1;
  const sfs::path server = out / "src" / "test" / "mockserver";
  const sfs::path runner = out / "src" / "test" / "java" / "org" / "openapis" / "openapi" / "tests" / "TestRunner.java";
  if (!genOK || !sfs::exists(server / "main.go") || !sfs::exists(runner)) {
    std::printf("    tests: the library with its tests and mock server was not generated\n%s", Excerpt(genOut, 6).c_str());
    return;
  }
  const sfs::path classes = paths.Out / (doc.Name + "-tests.classes");
  auto [compiled, compileOut] = Compile(out / "src", classes, {});
  if (!compiled) {
    std::printf("    tests: do not compile:\n%s", Excerpt(compileOut, 20).c_str());
    return;
  }
  // The mock server, built offline and started on a free port (stopped at the end of this scope).
  const MockServer mock = StartMockServer(server, paths.Out / (doc.Name + "-tests.mockserver"), paths.Out);
  if (mock.URL.empty()) {
    std::printf("    tests: the mock server %s", mock.Problem.c_str());
    return;
  }
  auto [ran, text] = Run("java", {"-Xmx512m", "-cp", ClassPath({classes.string()}), "org.openapis.openapi.tests.TestRunner"}, out,
                         {"TEST_SERVER_URL=" + mock.URL}, std::chrono::minutes(10));
  std::smatch m;
  static const std::regex counts(R"(tests=(\d+) passed=(\d+) failed=(\d+))");
  if (!std::regex_search(text, m, counts)) {
    std::printf("    tests: the test runner failed:\n%s", Excerpt(text).c_str());
    return;
  }
  (void)ran;  // the runner exits 1 when a test failed; its tally says which
  outcome.Tests = std::stoi(m[1].str());
  outcome.TestsOK = std::stoi(m[2].str());
  std::printf("    tests against the mock server: %d of %d passed\n", outcome.TestsOK, outcome.Tests);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("FAIL ")) std::printf("      %s\n", line.substr(0, 300).c_str());
  }
}

JavaOutcome CheckJavaDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  JavaOutcome outcome;
  sfs::path plan = paths.Check / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (doc.Name + ".json");
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kJavaGenYaml, {"java"}, {"build.gradle"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  const sfs::path classes = paths.Out / (doc.Name + ".classes");
  auto [compiled, javacOut] = AsBuild([&] { return Compile(out / "src" / "main" / "java", classes, {}); });
  if (!compiled) {
    std::printf("%s: generated (%lld ms), does not compile:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(javacOut, 20).c_str());
    return outcome;
  }
  outcome.Compiled = true;
  if (outcome.Calls == 0) {
    std::printf("%s: generated (%lld ms), compiles, no calls planned\n", doc.Name.c_str(), static_cast<long long>(ms));
    return outcome;
  }
  // The harness: compiled against the library's classes, run over the plan.
  const sfs::path harnessClasses = paths.Out / (doc.Name + ".harness");
  auto [hBuilt, hOut] = Compile(paths.Check / "harness", harnessClasses, {classes.string()});
  if (!hBuilt) {
    std::printf("%s: compiles, the harness does not:\n%s", doc.Name.c_str(), Excerpt(hOut).c_str());
    return outcome;
  }
  auto [ran, harnessOut] = Run("java", {"-Xmx512m", "-cp", ClassPath({harnessClasses.string(), classes.string()}), "Harness",
                                        plan.string(), server.URL()},
                               out, {}, std::chrono::minutes(5));
  std::smatch m;
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  if (std::regex_search(harnessOut, m, summary)) outcome.CallsOK = std::stoi(m[2].str());
  std::vector<std::string> refusalFailures;
  outcome.CallsOK += CheckAbsentRefusals(planned.Refusals, harnessOut, gen, refusalFailures);
  std::printf("%s: generated (%lld ms), compiles, calls %d of %d passed\n", doc.Name.c_str(), static_cast<long long>(ms),
              outcome.CallsOK, outcome.Calls);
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

// `sdk_check <source tree> --target java [<name>...]`.
int CheckJava(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "java";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "java";
  for (const char* tool : {"javac", "java"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed (openjdk-17-jdk-headless)\n", tool);
      return 1;
    }
  }
  for (const auto& jar : kJacksonJars) {
    if (!sfs::exists(jar)) {
      std::fprintf(stderr, "sdk-check: %s is missing (libjackson2-databind-java)\n", jar.c_str());
      return 1;
    }
  }
  const Summary summary{.Fields = {"generated", "compiled", "calls", "calls_ok"},
                        .Stages = {"generated", "compiled"},
                        .Balanced = {{"calls_ok", "calls"}},
                        .After = GeneratedTestsTally("java")};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const JavaOutcome o = CheckJavaDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"compiled", o.Compiled},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK},
                                     {"tests", o.Tests},
                                     {"tests_ok", o.TestsOK}}};
  });
}

const bool registered = RegisterTarget("java", CheckJava);

}  // namespace
