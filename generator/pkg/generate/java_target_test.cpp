// The Java target of the built-in template tree, generated through the whole pipeline (the real
// AST builder and template engine): the library's files and build metadata, deterministic
// output, the formatter switch, and a hostile document that injects nothing. Where a JDK and
// Debian's Jackson jars are installed the generated sources are also compiled with
// `javac --release 11 -Xlint:all`; `make sdk-check TARGET=java` compiles every listed document.
//
// VANTOREL_KEEP_JAVA_OUTPUT=1 keeps the generated folders and prints the run's log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "generator/pkg/generate/python_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"
#include "support/testing/testdata.h"
#include "support/testing/working_dir.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
namespace pyt = python_testing;

const std::vector<std::string> kJacksonJars = {"/usr/share/java/jackson-databind.jar", "/usr/share/java/jackson-core.jar",
                                               "/usr/share/java/jackson-annotations.jar"};

// Why the sources cannot be compiled here; empty when they can.
std::string MissingJavaTools() {
  if (!support::process::LookPath("javac")) return "javac is not installed (openjdk-17-jdk-headless)";
  for (const auto& jar : kJacksonJars) {
    if (!stdfs::exists(jar)) return jar + " is missing (libjackson2-databind-java)";
  }
  return {};
}

// Compiles every source below dir/src/main/java: javac's errors and warnings other than
// deprecation, empty when there are none.
std::string CompileJava(const stdfs::path& dir) {
  std::vector<std::string> args{"--release", "11", "-Xlint:all", "-encoding", "UTF-8", "-d", (dir / "classes").string()};
  std::string cp;
  for (const auto& j : kJacksonJars) cp += (cp.empty() ? "" : ":") + j;
  args.insert(args.end(), {"-cp", cp});
  for (const auto& e : stdfs::recursive_directory_iterator(dir / "src")) {
    if (e.is_regular_file() && e.path().extension() == ".java") args.push_back(e.path().string());
  }
  support::process::Command c{.Program = "javac", .Args = std::move(args), .Dir = dir.string()};
  c.Timeout = std::chrono::seconds(300);
  auto [ok, out] = pyt::RunCommand(std::move(c));
  std::string problems = ok ? "" : out;
  static const std::regex warning(R"(warning: \[([a-z-]+)\])");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, warning) && m[1].str() != "deprecation") problems += line + "\n";
  }
  return problems;
}

// Java source without its comments and string and character literals (each replaced by a space).
std::string CodeOnly(const std::string& src) {
  std::string out;
  for (std::size_t i = 0; i < src.size();) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      std::size_t end = src.find("*/", i + 2);
      i = end == std::string::npos ? src.size() : end + 2;
      out += ' ';
    } else if (src[i] == '"' || src[i] == '\'') {
      const char q = src[i++];
      while (i < src.size() && src[i] != q && src[i] != '\n') i += src[i] == '\\' ? 2 : 1;
      ++i;
      out += ' ';
    } else {
      out += src[i++];
    }
  }
  return out;
}

class JavaTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) / ("java_target_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_JAVA_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  // Generates the `java` target of a document text into `dir` with `genYaml` as its gen.yaml;
  // the run's errors, one per line.
  std::string Generate(const std::string& text, const stdfs::path& dir, const std::string& genYaml = "",
                       std::vector<GeneratorOptions> options = {}) {
    if (!genYaml.empty()) pyt::WriteText(dir / ".vantorel" / "gen.yaml", genYaml);
    options.insert(options.begin(),
                   {WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                    WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
    auto g = New(std::move(options));
    if (!g) return "no generator: " + g.error().Message();
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "java", dir.string(), false)) {
      const std::string m = e.Message();
      if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
      out += m + "\n";
    }
    return out;
  }
  std::map<std::string, std::string> JavaFiles(const stdfs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& [rel, text] : pyt::Files(dir)) {
      if (rel.ends_with(".java")) out[rel] = text;
    }
    return out;
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

constexpr const char* kGenYaml =
    "configVersion: 2.0.0\njava:\n  version: 1.2.3\n  packageName: com.acme.pets\n  groupID: com.acme\n"
    "  artifactID: pets-sdk\n  author: \"Ann <ann@example.com> & Co\"\n";

TEST_F(JavaTarget, PetstoreGeneratesALibraryWithItsBuildFilesTwiceTheSame) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  ASSERT_EQ(Generate(text, out_ / "a", kGenYaml), "") << log_;
  const stdfs::path a = out_ / "a";
  const std::string src = "src/main/java/com/acme/pets/";
  for (const char* f : {"build.gradle", "settings.gradle", "pom.xml", ".gitignore", "README.md", "USAGE.md", "gradlew",
                              "gradlew.bat"}) {
    EXPECT_TRUE(stdfs::exists(a / f)) << f;
  }
  for (const std::string f : {"SDK.java", "SDKConfiguration.java", "models/components/Pet.java", "models/errors/SDKError.java",
                              "models/operations/FindPetsResponse.java", "utils/Codecs.java",
                              "utils/pagination/OffsetTracker.java"}) {
    EXPECT_TRUE(stdfs::exists(a / (src + f))) << f;
  }
  // The launcher scripts are copied executable; rendered files are not.
  struct stat st {};
  ASSERT_EQ(::stat((a / "gradlew").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((a / (src + "utils/pagination/CursorTracker.java")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Coordinates, version and author from gen.yaml, escaped for each file.
  const std::string pom = pyt::ReadText(a / "pom.xml");
  EXPECT_NE(pom.find("<groupId>com.acme</groupId>\n  <artifactId>pets-sdk</artifactId>\n  <version>1.2.3</version>"),
            std::string::npos)
      << pom;
  EXPECT_NE(pom.find("<name>Ann &lt;ann@example.com&gt; &amp; Co</name>"), std::string::npos) << pom;
  const std::string gradle = pyt::ReadText(a / "build.gradle");
  EXPECT_NE(gradle.find("group = 'com.acme'\nversion = '1.2.3'"), std::string::npos) << gradle;
  EXPECT_NE(gradle.find("jackson-databind:2.14"), std::string::npos) << gradle;
  // Both builds run the compiler in a process of its own with a bounded heap.
  EXPECT_NE(gradle.find("options.fork = true\n    options.forkOptions.memoryMaximumSize = '1400m'"), std::string::npos) << gradle;
  EXPECT_NE(pom.find("<fork>true</fork>\n          <maxmem>1400m</maxmem>"), std::string::npos) << pom;
  EXPECT_EQ(pyt::ReadText(a / "settings.gradle"), "rootProject.name = 'pets-sdk'\n");
  const std::string sdk = pyt::ReadText(a / (src + "SDK.java"));
  EXPECT_EQ(sdk.rfind("/*\n * Code generated by Vantorel. DO NOT EDIT.\n */\n\npackage com.acme.pets;\n", 0), 0u) << sdk.substr(0, 200);
  EXPECT_NE(sdk.find("public FindPetsResponse findPets(FindPetsRequest request, RequestOptions options)"), std::string::npos);
  // A second generation into another folder writes the same bytes.
  ASSERT_EQ(Generate(text, out_ / "b", kGenYaml), "") << log_;
  auto first = pyt::Files(a), second = pyt::Files(out_ / "b");
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [rel, bytes] : first) EXPECT_EQ(second[rel], bytes) << rel;
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileJava(a), "");
}

// Names the language reserves or the runtime uses, names that collide after casing, and texts
// that would end a comment, a string or (as a \u escape, which javac reads before anything else)
// a line: everything reaches the code escaped or renamed, and the library compiles.
TEST_F(JavaTarget, AHostileDocumentInjectsNothingAndCompiles) {
  const std::string text = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/hostile.yaml"));
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(Generate(text, out_), "") << log_;
  const auto files = JavaFiles(out_);
  ASSERT_GT(files.size(), 10u);
  // A \u escape that javac would read (after an even number of backslashes) may only spell a
  // character outside ASCII, never a line end, a quote, a backslash or a comment's star or slash.
  static const std::regex escape(R"((\\+)u+([0-9a-fA-F]{4}))");
  for (const auto& [rel, body] : files) {
    for (auto it = std::sregex_iterator(body.begin(), body.end(), escape); it != std::sregex_iterator(); ++it) {
      if ((*it)[1].length() % 2 == 0) continue;
      const long cp = std::stol((*it)[2].str(), nullptr, 16);
      EXPECT_TRUE(cp >= 0x80 || (cp >= 0x20 && cp != '"' && cp != '\\' && cp != '*' && cp != '/') || cp == '\t' || cp == 0x0b ||
                  cp == 0x0c || (cp < 0x20 && cp != '\n' && cp != '\r'))
          << rel << ": " << (*it)[0];
    }
    // Outside comments and literals no text of the document survives as code.
    const std::string code = CodeOnly(body);
    for (const char* injected : {"class Pwned", "class Injected", "pwned()", "main()", "static {"}) {
      EXPECT_EQ(code.find(injected), std::string::npos) << rel << ": " << injected;
    }
  }
  // Reserved and colliding names became distinct identifiers.
  const std::string thing = files.at("src/main/java/org/openapis/openapi/models/components/Thing.java");
  for (const char* want : {"public Optional<String> classValue()", "public Long field()", "public Optional<String> fooBar()",
                           "public Optional<String> javaValue()", "public Optional<String> builderValue()",
                           "public Optional<String> toJsonValue()"}) {
    EXPECT_NE(thing.find(want), std::string::npos) << want << "\n" << thing;
  }
  for (const char* f : {"models/components/String2.java", "models/components/Optional2.java", "models/components/Record2.java",
                        "models/components/FooBar.java"}) {
    EXPECT_TRUE(files.contains(std::string("src/main/java/org/openapis/openapi/") + f)) << f;
  }
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileJava(out_), "");
}

// Formatting is off unless gen.yaml switches it on; on, every Java file is laid out by the
// embedded formatter, and the library still compiles.
TEST_F(JavaTarget, EnableFormattingLaysOutTheSources) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  ASSERT_EQ(Generate(text, out_ / "off", "configVersion: 2.0.0\njava:\n  enableFormatting: false\n"), "") << log_;
  ASSERT_EQ(Generate(text, out_ / "on", "configVersion: 2.0.0\njava:\n  enableFormatting: true\n"), "") << log_;
  const std::string rel = "src/main/java/org/openapis/openapi/SDK.java";
  const std::string off = pyt::ReadText(out_ / "off" / rel), on = pyt::ReadText(out_ / "on" / rel);
  EXPECT_NE(off, on);
  // Generated lines run long (documentation, signatures); formatted ones keep to 120 columns.
  auto longest = [](const std::string& text) {
    std::size_t most = 0, start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) most = std::max(most, nl - start);
    return most;
  };
  EXPECT_GT(longest(off), 120u);
  EXPECT_LE(longest(on), 120u);
  for (const auto& [f, body] : JavaFiles(out_ / "on")) {
    EXPECT_EQ(body.find('\t'), std::string::npos) << f;
    EXPECT_EQ(body.find("  \n"), std::string::npos) << f;
  }
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileJava(out_ / "on"), "");
}

// With tests asked for, the library gets a test per operation below src/test/java that calls
// the operation on the mock server with its usage example's values, and a runner with a main:
// against a server answering every call they pass, against one answering none they fail and the
// runner says so in its exit status. Without tests asked for, none are written.
TEST_F(JavaTarget, TestsCallEveryOperationOnTheMockServer) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  ASSERT_EQ(Generate(text, out_ / "plain", kGenYaml), "") << log_;
  EXPECT_FALSE(stdfs::exists(out_ / "plain/src/test"));
  EXPECT_EQ(pyt::ReadText(out_ / "plain/build.gradle").find("mockServerTests"), std::string::npos);

  const stdfs::path dir = out_ / "tests";
  ASSERT_EQ(Generate(text, dir, kGenYaml, {WithOutputTests()}), "") << log_;
  const std::string tests = "src/test/java/com/acme/pets/tests/";
  for (const char* f : {"TestServer.java", "TestRunner.java", "AllTests.java", "SDKTests.java"}) {
    EXPECT_TRUE(stdfs::exists(dir / (tests + f))) << f;
  }
  const std::string sdkTests = pyt::ReadText(dir / (tests + "SDKTests.java"));
  EXPECT_TRUE(sdkTests.starts_with("/*\n * Code generated by Vantorel. DO NOT EDIT.\n */\n\npackage com.acme.pets.tests;\n"))
      << sdkTests.substr(0, 200);
  for (const char* want : {".serverURL(com.acme.pets.tests.TestServer.URL)", "static void findPets() throws Exception",
                           "static void addPet() throws Exception", "static void findPetById() throws Exception",
                           "static void deletePet() throws Exception", "com.acme.pets.tests.TestRunner.expectSuccess(res.statusCode());"}) {
    EXPECT_NE(sdkTests.find(want), std::string::npos) << want << "\n" << sdkTests;
  }
  const std::string gradle = pyt::ReadText(dir / "build.gradle");
  EXPECT_NE(gradle.find("tasks.register('mockServerTests', JavaExec)"), std::string::npos) << gradle;
  EXPECT_NE(gradle.find("mainClass = 'com.acme.pets.tests.TestRunner'"), std::string::npos) << gradle;
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  ASSERT_EQ(CompileJava(dir), "");

  auto server = support::testing::ScriptedServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  auto runTests = [&]() {
    std::string cp = (dir / "classes").string();
    for (const auto& j : kJacksonJars) cp += ":" + j;
    support::process::Command c{.Program = "java", .Args = {"-cp", cp, "com.acme.pets.tests.TestRunner"}, .Dir = dir.string()};
    c.Env = {"TEST_SERVER_URL=" + (*server)->URL()};
    c.Timeout = std::chrono::seconds(120);
    return pyt::RunCommand(std::move(c));
  };
  // The replies in the order the runner calls the operations.
  support::http::Request script{.Method = "POST", .URL = (*server)->URL() + "/__script"};
  script.Body = R"([{"body": [{"id": 1, "name": "Rex"}]}, {"body": {"id": 2, "name": "Tom"}}, {"body": {"id": 3, "name": "Kit"}},
                    {"status": 204, "body": ""}])";
  ASSERT_TRUE(support::http::Client().Do(script));
  auto [passed, passedOut] = runTests();
  EXPECT_TRUE(passed) << passedOut;
  EXPECT_NE(passedOut.find("tests=4 passed=4 failed=0"), std::string::npos) << passedOut;
  std::vector<std::string> seen;
  for (const auto& r : (*server)->Requests()) seen.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
  ASSERT_EQ(seen.size(), 4u) << passedOut;
  EXPECT_EQ(seen[0], "GET /pets");
  EXPECT_EQ(seen[1], "POST /pets");
  EXPECT_TRUE(seen[2].starts_with("GET /pets/")) << seen[2];
  EXPECT_TRUE(seen[3].starts_with("DELETE /pets/")) << seen[3];
  // Nothing scripted: every call is answered 404, every test fails, and the runner exits non-zero.
  auto [failed, failedOut] = runTests();
  EXPECT_FALSE(failed) << failedOut;
  EXPECT_NE(failedOut.find("FAIL SDKTests.findPets: "), std::string::npos) << failedOut;
  EXPECT_NE(failedOut.find("tests=4 passed=0 failed=4"), std::string::npos) << failedOut;

  // The tests of a hostile document (reserved and colliding names, escaped texts) compile too.
  const std::string hostile = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/hostile.yaml"));
  ASSERT_EQ(Generate(hostile, out_ / "hostile", "", {WithOutputTests()}), "") << log_;
  EXPECT_TRUE(stdfs::exists(out_ / "hostile/src/test/java/org/openapis/openapi/tests/TestRunner.java"));
  EXPECT_EQ(CompileJava(out_ / "hostile"), "");
}

// A usage-snippet request that is not standalone renders the chosen operations' examples into a
// project (testprojects/javav2/<output folder's name>, below the working directory), and a test
// group every operation's example into its test usage (testusages/javav2/<group>): each builds the
// SDK from its path there as an included build, has the launcher scripts, and its examples
// compile against the library. The run works in the SDK's folder: the generator writes nothing
// outside the output folder.
TEST_F(JavaTarget, UsageExamplesCompileInTheProjectsOfTheirFolders) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  const stdfs::path sdk = out_ / "sdk";
  stdfs::create_directories(sdk);
  const support::testing::WorkingDirectory inFolder(sdk);
  const GeneratorOptions request = [](Generator& g) {
    g.generateUsageSnippetArgs = UsageSnippetArgs{.OperationIDs = {"addPet"}};
    g.testGroup = "smoke";
  };
  ASSERT_EQ(Generate(doc, sdk, kGenYaml, {request}), "") << log_;

  const stdfs::path project = sdk / "testprojects/javav2/sdk";
  const stdfs::path usage = sdk / "testusages/javav2/smoke";
  for (const stdfs::path& dir : {project, usage}) {
    SCOPED_TRACE(dir.string());
    const std::string settings = pyt::ReadText(dir / "settings.gradle");
    EXPECT_NE(settings.find("includeBuild('../../..')"), std::string::npos) << settings;
    EXPECT_NE(pyt::ReadText(dir / "build.gradle").find("implementation 'com.acme:pets-sdk'"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "gradlew").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
  const std::string chosen = pyt::ReadText(project / "src/main/java/Examples.java");
  EXPECT_NE(chosen.find("sdk.addPet("), std::string::npos) << chosen;
  EXPECT_EQ(chosen.find("sdk.findPets("), std::string::npos) << chosen;
  const std::string every = pyt::ReadText(usage / "src/main/java/Examples.java");
  for (const char* method : {"addPet", "findPets", "findPetById", "deletePet"}) {
    EXPECT_NE(every.find(std::string("sdk.") + method + "("), std::string::npos) << method << "\n" << every;
  }
  EXPECT_NE(every.find("public static void main(String[] args) throws Exception {\n        example0();"), std::string::npos) << every;
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  ASSERT_EQ(CompileJava(sdk), "");
  for (const stdfs::path& dir : {project, usage}) {
    std::string cp = (sdk / "classes").string();
    for (const auto& j : kJacksonJars) cp += ":" + j;
    support::process::Command c{.Program = "javac",
                                .Args = {"--release", "11", "-Xlint:all", "-encoding", "UTF-8", "-cp", cp, "-d",
                                         (dir / "classes").string(), (dir / "src/main/java/Examples.java").string()}};
    c.Timeout = std::chrono::seconds(120);
    auto [ok, out] = pyt::RunCommand(std::move(c));
    EXPECT_TRUE(ok && out.find("warning") == std::string::npos) << dir << "\n" << out;
  }
}

// gen.yaml's builderStyle: null-friendly gives builders with one setter per field that takes
// null (required: not set, which build() refuses by name; optional: absent; nullable: sent as
// null; additional properties: emptied) and getters that give null where the standard style
// gives an Optional; the SDK's builder takes null for its defaults. A program using the library
// so compiles and behaves so; the standard style keeps its Optional overloads, and any other
// style is refused.
TEST_F(JavaTarget, NullFriendlyBuildersTakeNull) {
  const std::string doc = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/null-friendly.yaml"));
  ASSERT_FALSE(doc.empty());
  const std::string base = "configVersion: 2.0.0\njava:\n  packageName: com.kennel\n";
  ASSERT_EQ(Generate(doc, out_ / "standard", base), "") << log_;
  const std::string pets = "src/main/java/com/kennel/models/components/Pet.java";
  const std::string standard = pyt::ReadText(out_ / "standard" / pets);
  for (const char* want : {"public Optional<String> tag()", "public Builder tag(Optional<String> value)",
                           "public Builder note(JsonNullable<String> value)"}) {
    EXPECT_NE(standard.find(want), std::string::npos) << want << "\n" << standard;
  }
  EXPECT_NE(Generate(doc, out_ / "refused", base + "  builderStyle: loose\n").find("Builder style must be standard or null-friendly"),
            std::string::npos);

  const stdfs::path dir = out_ / "nulls";
  ASSERT_EQ(Generate(doc, dir, base + "  builderStyle: null-friendly\n"), "") << log_;
  const std::string pet = pyt::ReadText(dir / pets);
  for (const char* want : {"public String tag()", "public String owner()", "public JsonNullable<String> note()", "public Toy toy()"}) {
    EXPECT_NE(pet.find(want), std::string::npos) << want << "\n" << pet;
  }
  for (const char* unwanted : {"Optional<", "requireNonNull"}) EXPECT_EQ(pet.find(unwanted), std::string::npos) << unwanted << "\n" << pet;
  if (const std::string missing = MissingJavaTools(); !missing.empty()) GTEST_SKIP() << missing;
  pyt::WriteText(dir / "src/use/Use.java", R"(import com.kennel.SDK;
import com.kennel.models.components.Ball;
import com.kennel.models.components.Pet;
import com.kennel.models.components.Toy;

public class Use {
    public static void main(String[] args) {
        Pet pet = Pet.builder().name("Rex").owner(null).tag(null).note(null).toy(null).additionalProperties(null).build();
        System.out.println(pet.toJson());
        System.out.println(pet.tag() == null && pet.toy() == null && pet.note().isNull() && pet.note().orNull() == null);
        Pet absent = Pet.builder().name("Kit").owner("Ann").tag("t").putAdditionalProperties("x", "y").build();
        System.out.println(absent.toJson() + " " + absent.note().isPresent());
        Toy toy = Toy.ofBall(Ball.builder().size(3L).build());
        System.out.println(toy.ball().size() + " " + (toy.rope() == null));
        try {
            Pet.builder().name(null).owner("Ann").build();
            System.out.println("built without a name");
        } catch (IllegalStateException e) {
            System.out.println(e.getMessage());
        }
        SDK sdk = SDK.builder().serverURL(null).server(null).client(null).serverVariable("region", null).build();
        System.out.println(sdk != null);
    }
}
)");
  ASSERT_EQ(CompileJava(dir), "");
  std::string cp = (dir / "classes").string();
  for (const auto& j : kJacksonJars) cp += ":" + j;
  support::process::Command c{.Program = "java", .Args = {"-cp", cp, "Use"}, .Dir = dir.string()};
  c.Timeout = std::chrono::seconds(60);
  auto [ran, out] = pyt::RunCommand(std::move(c));
  ASSERT_TRUE(ran) << out;
  EXPECT_EQ(out, R"({"name":"Rex","owner":null,"note":null}
true
{"name":"Kit","owner":"Ann","tag":"t","x":"y"} false
3 true
Pet: the required field name is not set
true
)");
  // The hostile document's names and texts in the null-friendly setters' code and comments.
  const std::string hostile = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/hostile.yaml"));
  ASSERT_EQ(Generate(hostile, out_ / "hostile", "configVersion: 2.0.0\njava:\n  builderStyle: null-friendly\n"), "") << log_;
  EXPECT_EQ(CompileJava(out_ / "hostile"), "");
}

// The fenced blocks of one language in a Markdown text.
std::vector<std::string> JavaCodeBlocks(const std::string& md) {
  std::vector<std::string> out;
  static const std::regex block("```java\n([\\s\\S]*?)\n```");
  for (auto it = std::sregex_iterator(md.begin(), md.end(), block); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
  return out;
}

std::string DocsFixture(const std::string& name) {
  return pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/" + name));
}

// The README is made of the shared sections and USAGE.md holds an example per operation; every
// snippet of both compiles against the generated library (each written as a class of its own
// beside the library's sources).
TEST_F(JavaTarget, ReadmeAndUsageSnippetsCompileAgainstTheLibrary) {
  struct Case {
    const char* name;
    std::string doc;
    int operations;
    std::vector<const char*> sections;
  };
  std::vector<Case> cases = {
      {"docs", DocsFixture("docs.yaml"), 5,
       {"[summary]", "[toc]", "[installation]", "[usage]", "[operations]", "[security]", "[pagination]", "[retries]",
        "[errors]", "[server]", "[http-client]"}},
      {"features", DocsFixture("features.yaml"), 4, {"[pagination]", "[security]", "[server]"}},
      // Reserved and colliding names, texts with quotes, comment ends and \u escapes.
      {"hostile", pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/hostile.yaml")), 2,
       {"[usage]", "[operations]"}},
      // An example nested deeper than snippets write: the optional field too deep is left out.
      {"deep", pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/java/deep.yaml")), 1, {"[usage]"}},
  };
  if (!root_.empty()) {
    cases.push_back({"petstore-expanded", pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml"), 4,
                     {"[installation]", "[usage]", "[operations]", "[errors]", "[server]"}});
    cases.push_back({"file-uploads", pyt::ReadText(root_ / "3.0/yaml/file-uploads.yaml"), 3, {"[file-upload]", "[usage]"}});
  }
  const std::string missing = MissingJavaTools();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path dir = out_ / c.name;
    ASSERT_EQ(Generate(c.doc, dir), "") << log_;
    const std::string usage = pyt::ReadText(dir / "USAGE.md");
    const std::string readme = pyt::ReadText(dir / "README.md");
    EXPECT_EQ(static_cast<int>(JavaCodeBlocks(usage).size()), c.operations) << usage;
    for (const char* id : c.sections) {
      EXPECT_NE(readme.find(std::string(" ") + id + " -->"), std::string::npos) << id << "\n" << readme;
    }
    int n = 0;
    for (std::string code : JavaCodeBlocks(readme + "\n" + usage)) {
      const std::string cls = "Snippet" + std::to_string(n++);
      const auto at = code.find("public class Application {");
      ASSERT_NE(at, std::string::npos) << code;
      code.replace(at, std::string("public class Application").size(), "class " + cls);
      pyt::WriteText(dir / "src" / "snippets" / (cls + ".java"), code);
    }
    EXPECT_GT(n, c.operations);
    if (!missing.empty()) continue;
    EXPECT_EQ(CompileJava(dir), "") << readme << usage;
  }
  if (!missing.empty()) GTEST_SKIP() << missing;
}

// The document's examples reach the snippets as escaped Java literals; a value that does not fit
// its type becomes a placeholder, and credentials are placeholders.
TEST_F(JavaTarget, ExamplesOfTheDocumentReachTheSnippets) {
  ASSERT_EQ(Generate(DocsFixture("docs.yaml"), out_), "") << log_;
  const std::string usage = pyt::ReadText(out_ / "USAGE.md");
  const std::string readme = pyt::ReadText(out_ / "README.md");
  for (const char* want : {
           R"(.title("Dune \"quoted\" `tick` ${pwned()} */ end"))",
           ".pages(412L)",
           ".limit(25L)",
           ".genre(Genre.POETRY)",
           ".genre(Genre.NOVEL)",
           R"(.tags(List.of("desert", "spice")))",
           R"(OffsetDateTime.parse("1965-08-01T00:00:00Z"))",
           R"(.bearer("<YOUR_BEARER>"))",
           ".id(7L)",
           ".id(1L)",  // "not a number" does not fit an integer
       }) {
    EXPECT_NE(usage.find(want), std::string::npos) << want << "\n" << usage;
  }
  // Texts javac would read as a line end or a quote stay escaped.
  EXPECT_EQ(usage.find("\xe2\x80\xa8"), std::string::npos);
  EXPECT_NE(usage.find(R"(trace\u2028line)"), std::string::npos) << usage;
  // The main example is the operation the document prefers; paging goes through `pages()`.
  const auto main = readme.find("[usage] -->");
  ASSERT_NE(main, std::string::npos);
  EXPECT_NE(readme.find("sdk.books().addBook(", main), std::string::npos) << readme;
  EXPECT_NE(readme.find(".pages()) {"), std::string::npos) << readme;
  // Two generations write the same documents.
  ASSERT_EQ(Generate(DocsFixture("docs.yaml"), out_ / "again"), "") << log_;
  EXPECT_EQ(pyt::ReadText(out_ / "again" / "USAGE.md"), usage);
  EXPECT_EQ(pyt::ReadText(out_ / "again" / "README.md"), readme);
}

}  // namespace
}  // namespace generator::generate
