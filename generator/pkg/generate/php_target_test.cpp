// The PHP target of the built-in template tree, generated through the whole pipeline (the real
// AST builder and template engine): the package's files, every file passing `php -l` and every
// class loading through an autoloader (bench/sdk_check/php/load.php), deterministic output, the
// user's hook registration kept, a hostile document that injects nothing, the tests against the
// mock server and the Composer projects of the usage examples.
//
// VANTOREL_KEEP_PHP_OUTPUT=1 keeps the generated folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/python_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/binary.h"
#include "support/testing/scripted_server.h"
#include "support/testing/testdata.h"
#include "support/testing/working_dir.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
namespace pyt = python_testing;

constexpr const char* kPhp = "/usr/bin/php";

class PhpTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("php_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_PHP_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  // Generates the `php` target of a document text into `dir`: the run's errors, empty on success.
  std::string GenerateText(const std::string& text, const stdfs::path& dir,
                           std::optional<StandaloneReadmeConfig> readme = std::nullopt, std::vector<GeneratorOptions> extra = {}) {
    std::vector<GeneratorOptions> options = {
        WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
        WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")};
    options.insert(options.end(), extra.begin(), extra.end());
    auto g = New(options);
    if (!g) return "no generator: " + g.error().Message();
    (*g)->standaloneReadmeConfig = std::move(readme);
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "php", dir.string(), false)) {
      const std::string m = e.Message();
      if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
      out += m + "\n";
    }
    return out;
  }
  std::string Generate(const std::string& doc, const stdfs::path& dir, std::vector<GeneratorOptions> extra = {}) {
    const std::string text = pyt::ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    return GenerateText(text, dir, std::nullopt, std::move(extra));
  }

  // Runs php with `args` in `dir`: whether it passed, and its output.
  static std::pair<bool, std::string> Php(const stdfs::path& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
    support::process::Command c{.Program = kPhp, .Args = std::move(args), .Dir = dir.string()};
    c.Env = {"PATH=/usr/bin:/bin"};
    c.Env.insert(c.Env.end(), env.begin(), env.end());
    c.Timeout = std::chrono::seconds(120);
    return pyt::RunCommand(std::move(c));
  }

  // Every PHP file of the package passes `php -l`, and every class loads.
  void ExpectLintsAndLoads(const stdfs::path& dir) {
    int files = 0;
    for (const auto& [rel, text] : pyt::Files(dir)) {
      if (!rel.ends_with(".php")) continue;
      ++files;
      auto [ok, out] = Php(dir, {"-l", rel});
      EXPECT_TRUE(ok) << rel << ": " << out;
    }
    EXPECT_GT(files, 10);
    if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) return;  // loading needs Guzzle and PSR-7
    auto [ok, out] = Php(dir, {support::testing::SourcePath("bench/sdk_check/php/load.php").string(), dir.string()});
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_EQ(out.find("not declared"), std::string::npos) << out;
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

TEST_F(PhpTarget, PetstoreGeneratesAComposerPackageThatLintsAndLoads) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  pyt::WriteText(out_ / ".vantorel/gen.yaml",
                 "configVersion: 2.0.0\nphp:\n  version: 1.2.3\n  packageName: acme/pet-store\n  author: Acme\n");
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  for (const char* f : {"composer.json", ".gitignore", "README.md", "USAGE.md", "src/SDK.php", "src/SDKBuilder.php",
                        "src/Utils/Json.php", "src/Models/Components/Pet.php", "src/Hooks/HookRegistration.php"}) {
    EXPECT_TRUE(stdfs::exists(out_ / f)) << f;
  }
  const std::string composer = pyt::ReadText(out_ / "composer.json");
  EXPECT_NE(composer.find("\"name\": \"acme/pet-store\""), std::string::npos) << composer;
  EXPECT_NE(composer.find("\"version\": \"1.2.3\""), std::string::npos) << composer;
  EXPECT_NE(composer.find("\"Acme\\\\PetStore\\\\\": \"src/\""), std::string::npos) << composer;
  EXPECT_NE(composer.find("\"guzzlehttp/guzzle\": \"^7.4\""), std::string::npos) << composer;
  // Every source opens with the tag, the generated-file header and strict types.
  for (const auto& [rel, text] : pyt::Files(out_)) {
    if (!rel.ends_with(".php")) continue;
    EXPECT_NE(text.find("declare(strict_types=1);"), std::string::npos) << rel;
    if (rel == "src/Hooks/HookRegistration.php") {
      EXPECT_EQ(text.find("Code generated"), std::string::npos) << "the user's file carries no header";
      continue;
    }
    EXPECT_EQ(text.rfind("<?php\n\n/**\n * Code generated by Vantorel. DO NOT EDIT.\n", 0), 0u) << rel << "\n"
                                                                                              << text.substr(0, 120);
  }
  const std::string sdk = pyt::ReadText(out_ / "src/SDK.php");
  EXPECT_NE(sdk.find("public function findPets("), std::string::npos) << sdk;
  EXPECT_NE(sdk.find("public static function builder(): SDKBuilder"), std::string::npos) << sdk;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  ExpectLintsAndLoads(out_);
}

TEST_F(PhpTarget, TwoGenerationsWriteTheSameBytes) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/security-multiple.yaml", out_ / "a"), "") << log_;
  ASSERT_EQ(Generate("3.0/yaml/security-multiple.yaml", out_ / "b"), "") << log_;
  const auto a = pyt::Files(out_ / "a");
  const auto b = pyt::Files(out_ / "b");
  ASSERT_GT(a.size(), 10u);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    ASSERT_NE(other, b.end()) << path;
    EXPECT_EQ(bytes, other->second) << path;
  }
}

// The hook registration is the user's: written once, then kept as the user left it.
TEST_F(PhpTarget, TheUsersHookRegistrationIsKept) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const stdfs::path file = out_ / "src/Hooks/HookRegistration.php";
  std::string mine = pyt::ReadText(file);
  ASSERT_NE(mine.find("public static function initHooks("), std::string::npos) << mine;
  mine += "\n// the user's own line\n";
  pyt::WriteText(file, mine);
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  EXPECT_EQ(pyt::ReadText(file), mine);
}

// Asked for tests (the internal --output-tests), the package gets PHPUnit tests in tests/: one
// test per operation that builds an SDK on the mock server's address (TEST_SERVER_URL) and calls
// the operation with its usage example's values, with phpunit.xml.dist and the tests' autoload in
// composer.json. Every test file lints; run with the check's PHPUnit stand-in against a scripted
// server, each test sends its request there and passes on the scripted success, and fails on an
// error status. The hostile document's tests lint too. Without the option no test is written.
TEST_F(PhpTarget, TestsCallEveryOperationOnTheMockServer) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_ / "plain"), "") << log_;
  for (const auto& [path, text] : pyt::Files(out_ / "plain")) EXPECT_FALSE(path.starts_with("tests/")) << path;
  EXPECT_FALSE(stdfs::exists(out_ / "plain/phpunit.xml.dist"));
  EXPECT_EQ(pyt::ReadText(out_ / "plain/composer.json").find("autoload-dev"), std::string::npos);

  const stdfs::path dir = out_ / "tests";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", dir, {WithOutputTests()}), "") << log_;
  const auto files = pyt::Files(dir);
  ASSERT_TRUE(files.contains("tests/SDKTest.php"));
  ASSERT_TRUE(files.contains("tests/TestServer.php"));
  ASSERT_TRUE(files.contains("phpunit.xml.dist"));
  EXPECT_NE(files.at("tests/TestServer.php").find("getenv('TEST_SERVER_URL')"), std::string::npos);
  EXPECT_NE(files.at("phpunit.xml.dist").find("<directory>tests</directory>"), std::string::npos) << files.at("phpunit.xml.dist");
  const auto composer = nlohmann::json::parse(files.at("composer.json"), nullptr, false);
  EXPECT_EQ(composer["autoload-dev"]["psr-4"].value("Openapi\\Openapi\\Tests\\", ""), "tests/") << composer.dump();
  EXPECT_TRUE(composer["require-dev"].contains("phpunit/phpunit")) << composer.dump();
  const std::string tests = files.at("tests/SDKTest.php");
  EXPECT_TRUE(tests.starts_with("<?php\n\n/**\n * Code generated by Vantorel. DO NOT EDIT.\n")) << tests.substr(0, 120);
  EXPECT_NE(tests.find("final class SDKTest extends \\PHPUnit\\Framework\\TestCase"), std::string::npos) << tests;
  for (const char* method : {"testFindPets", "testAddPet", "testFindPetById", "testDeletePet"}) {
    EXPECT_NE(tests.find(std::string("public function ") + method + "(): void"), std::string::npos) << method << "\n" << tests;
  }
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  for (const char* f : {"tests/SDKTest.php", "tests/TestServer.php"}) {
    auto [ok, out] = Php(dir, {"-l", f});
    EXPECT_TRUE(ok) << f << ": " << out;
  }
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  auto server = support::testing::ScriptedServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  const std::string url = (*server)->URL();
  // The stand-in runs the tests by name: addPet, deletePet, findPetById, findPets; then the
  // same again, where a 500 fails the first.
  const std::string pet = R"({\"status\": 200, \"body\": \"{\\\"id\\\": 7, \\\"name\\\": \\\"a\\\"}\"})";
  const std::string script = "[" + pet + R"(, {\"status\": 204, \"body\": \"\"}, )" + pet +
                             R"(, {\"status\": 200, \"body\": \"[]\"}, {\"status\": 500, \"body\": \"{}\"}])";
  pyt::WriteText(dir / "script.php", "<?php\n$ctx = stream_context_create(['http' => ['method' => 'POST', 'header' => "
                                     "'Content-Type: application/json', 'content' => \"" + script + "\"]]);\n"
                                     "echo file_get_contents(getenv('TEST_SERVER_URL') . '/__script', false, $ctx), \"\\n\";\n");
  const std::string runner = support::testing::SourcePath("bench/sdk_check/php/tests/phpunit.php").string();
  ASSERT_TRUE(Php(dir, {"script.php"}, {"TEST_SERVER_URL=" + url}).first);
  auto [ran, out] = Php(dir, {runner, dir.string()}, {"TEST_SERVER_URL=" + url});
  EXPECT_TRUE(ran) << out;
  EXPECT_NE(out.find("tests=4 tests_ok=4\n"), std::string::npos) << out;
  auto [again, failed] = Php(dir, {runner, dir.string()}, {"TEST_SERVER_URL=" + url});
  EXPECT_NE(failed.find("test SDKTest.testAddPet: FAIL "), std::string::npos) << failed;
  EXPECT_NE(failed.find("tests=4 tests_ok=0\n"), std::string::npos) << failed;  // nothing more scripted: 404s
  const auto requests = (*server)->Requests();
  ASSERT_GE(requests.size(), 4u) << requests.dump();
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < 4; ++i) seen.push_back(requests[i].value("method", "") + " " + requests[i].value("target", ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /pets", "DELETE /pets/1", "GET /pets/1", "GET /pets"})) << requests.dump();
  EXPECT_NE(requests[0].value("body", "").find("\"name\""), std::string::npos) << requests[0].dump();

  // The tests of the hostile document (keywords, quotes, "$x" and names colliding after casing) lint.
  const std::string hostile = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/php/hostile.yaml"));
  ASSERT_EQ(GenerateText(hostile, out_ / "hostile", std::nullopt, {WithOutputTests()}), "") << log_;
  int linted = 0;
  for (const auto& [rel, text] : pyt::Files(out_ / "hostile")) {
    if (!rel.starts_with("tests/")) continue;
    ++linted;
    auto [ok, lint] = Php(out_ / "hostile", {"-l", rel});
    EXPECT_TRUE(ok) << rel << ": " << lint;
  }
  EXPECT_GE(linted, 2);
  // Nothing of the document reaches them but single-quoted literals, names and docblocks.
  pyt::WriteText(out_ / "hostile/scan.php", R"PHP(<?php
foreach (glob('tests/*.php') as $f) {
    foreach (token_get_all((string) file_get_contents($f), TOKEN_PARSE) as $t) {
        if (!is_array($t)) {
            if ($t === '"' || $t === '`') { echo "$f: a string that interpolates\n"; }
            continue;
        }
        [$id, $text] = $t;
        if (in_array($id, [T_INLINE_HTML, T_CLOSE_TAG, T_EVAL, T_START_HEREDOC, T_CURLY_OPEN, T_ENCAPSED_AND_WHITESPACE], true)
            || ($id === T_CONSTANT_ENCAPSED_STRING && $text[0] === '"') || ($id === T_STRING && strtolower($text) === 'pwned')
            || ($id === T_VARIABLE && $text === '$x')) {
            echo "$f: ", token_name($id), ' ', $text, "\n";
        }
    }
}
echo "scanned\n";
)PHP");
  auto [scanned, found] = Php(out_ / "hostile", {"scan.php"});
  EXPECT_TRUE(scanned) << found;
  EXPECT_EQ(found, "scanned\n");
}

// A usage-snippet request that is not standalone renders the chosen operations' examples into a
// test project (testprojects/php/<output folder's name>, below the working directory), and a
// test group every operation's example into its test usage (testusages/php/<group>): each is a
// Composer project that requires the SDK through a path repository naming its folder from there,
// and its examples lint and load against the SDK. The run works in the SDK's folder here: the
// generator writes nothing outside the output folder.
TEST_F(PhpTarget, UsageExamplesLoadInTheProjectsOfTheirFolders) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  const stdfs::path sdk = out_ / "sdk";
  stdfs::create_directories(sdk);
  const support::testing::WorkingDirectory inFolder(sdk);
  const GeneratorOptions request = [](Generator& g) {
    g.generateUsageSnippetArgs = UsageSnippetArgs{.OperationIDs = {"addPet"}};
    g.testGroup = "smoke";
  };
  ASSERT_EQ(GenerateText(doc, sdk, std::nullopt, {request}), "") << log_;

  const stdfs::path project = sdk / "testprojects/php/sdk";
  const stdfs::path usage = sdk / "testusages/php/smoke";
  for (const stdfs::path& dir : {project, usage}) {
    const auto composer = nlohmann::json::parse(pyt::ReadText(dir / "composer.json"), nullptr, false);
    ASSERT_TRUE(composer.is_object()) << dir;
    EXPECT_EQ(composer["require"].value("openapi/openapi", ""), "*") << composer.dump();
    EXPECT_EQ(composer["repositories"][0].value("type", ""), "path") << composer.dump();
    EXPECT_EQ(composer["repositories"][0].value("url", ""), "../../..") << composer.dump();
    EXPECT_TRUE(stdfs::exists(dir / "run.php")) << dir;
  }
  const std::string chosen = pyt::ReadText(project / "Examples.php");
  EXPECT_NE(chosen.find("$result = $sdk->addPet("), std::string::npos) << chosen;
  EXPECT_EQ(chosen.find("$sdk->findPets("), std::string::npos) << chosen;
  const std::string every = pyt::ReadText(usage / "Examples.php");
  for (const char* method : {"addPet", "findPets", "findPetById", "deletePet"}) {
    EXPECT_NE(every.find(std::string("$result = $sdk->") + method + "("), std::string::npos) << method << "\n" << every;
  }
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  for (const stdfs::path& dir : {project, usage}) {
    for (const char* f : {"Examples.php", "run.php"}) {
      auto [ok, out] = Php(dir, {"-l", f});
      EXPECT_TRUE(ok) << (dir / f) << ": " << out;
    }
  }
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  // Loaded beside the SDK's classes, every example is a method of Examples that runAll calls.
  pyt::WriteText(sdk / "check_examples.php", R"PHP(<?php
declare(strict_types=1);
$load = $argv[1];
$argv[1] = getcwd();
ob_start();
require $load;
ob_end_clean();
$file = $argv[2];
require $file;
$methods = array_map(static fn ($m) => $m->getName(), (new ReflectionClass('Examples'))->getMethods());
echo basename(dirname($file)), ': ', implode(' ', $methods), "\n";
)PHP");
  const std::string load = support::testing::SourcePath("bench/sdk_check/php/load.php").string();
  auto [ok1, out1] = Php(sdk, {"check_examples.php", load, (usage / "Examples.php").string()});
  EXPECT_TRUE(ok1) << out1;
  EXPECT_EQ(out1, "smoke: runAll example0 example1 example2 example3\n");
  auto [ok2, out2] = Php(sdk, {"check_examples.php", load, (project / "Examples.php").string()});
  EXPECT_TRUE(ok2) << out2;
  EXPECT_EQ(out2, "sdk: runAll example0\n");
}

// Names, descriptions, enum values, defaults and server URLs hold quotes, backslashes, "$x",
// "{$x}", "?>", "*/", PHP keywords, class names PHP keeps, leading digits and names that
// coincide after casing: every file lints and loads, no file holds a string that interpolates,
// a closing tag, inline text or a call of the document's, and the texts arrive intact.
TEST_F(PhpTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/php/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  ExpectLintsAndLoads(out_);
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  pyt::WriteText(out_ / "check_hostile.php", R"PHP(<?php
declare(strict_types=1);
$load = $argv[1];
$argv[1] = getcwd();
ob_start();
require $load;  // load.php: the autoloader, and every class loaded
ob_end_clean();
function pwned(): void { fwrite(STDERR, "pwned ran\n"); exit(3); }
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator('src', FilesystemIterator::SKIP_DOTS));
foreach ($it as $f) {
    $tokens = token_get_all((string) file_get_contents($f->getPathname()), TOKEN_PARSE);
    $runtime = str_starts_with($f->getPathname(), 'src/Utils/');  // fixed text, no document input
    $opens = 0;
    foreach ($tokens as $t) {
        if (!is_array($t)) { if (!$runtime && ($t === '"' || $t === '`')) { throw new Exception($f . ': a string that interpolates'); } continue; }
        [$id, $text] = $t;
        if ($id === T_OPEN_TAG) { $opens++; }
        if (in_array($id, [T_INLINE_HTML, T_CLOSE_TAG, T_EVAL], true) || (!$runtime && in_array($id, [T_START_HEREDOC, T_CURLY_OPEN, T_DOLLAR_OPEN_CURLY_BRACES, T_ENCAPSED_AND_WHITESPACE], true))) {
            throw new Exception($f . ': ' . token_name($id) . ' ' . $text);
        }
        if (!$runtime && $id === T_CONSTANT_ENCAPSED_STRING && $text[0] === '"') { throw new Exception($f . ': a double-quoted string ' . $text); }
        if ($id === T_STRING && strtolower($text) === 'pwned') { throw new Exception($f . ': pwned'); }
        if (!$runtime && $id === T_VARIABLE && $text === '$x') { throw new Exception($f . ': $x'); }
    }
    if ($opens !== 1) { throw new Exception($f . ': ' . $opens . ' opening tags'); }
}
$ns = json_decode((string) file_get_contents('composer.json'), true)['autoload']['psr-4'];
$root = rtrim((string) array_key_first($ns), '\\');
$thing = $root . '\\Models\\Components\\Thing';
$t = $thing::fromJson(json_decode('{"class": 1, "list": null, "1st": "a", "this": "t", "value": "v", "object": {"readonly": true}, "iterable": "two"}'));
if ($t->naMeDollarX !== "{\$x}'\\") { throw new Exception('the default: ' . var_export($t->naMeDollarX, true)); }
if ($t->classValue !== 1 || $t->list !== null || $t->onest !== 'a' || $t->thisValue !== 't' || $t->object->readonly !== true) { throw new Exception(var_export($t, true)); }
if ($t->value !== 'v' || $t->iterable->value !== 'two') { throw new Exception(var_export($t, true)); }
$absent = $root . '\\Utils\\Absent';
if ($t->first !== $absent::Value) { throw new Exception('an absent field is not Absent'); }
$json = json_encode($t->toJson());
if ($json !== '{"na\'me$x":"{$x}\'\\\\","class":1,"list":null,"object":{"readonly":true},"iterable":"two","1st":"a","this":"t","value":"v"}') { throw new Exception($json); }
$list = $root . '\\Models\\Operations\\ListModel';
$values = array_map(static fn ($c) => $c->value, $list::cases());
if ($values !== ["a'b", '{$x}', '?>', '*/', 'class', '1st', 'x\\']) { throw new Exception(var_export($values, true)); }
try {
    $thing::fromJson(json_decode('{"class": "one"}'));
    throw new Exception('a string passed as an integer');
} catch (\Throwable $e) {
    if (!str_contains($e->getMessage(), '$.class: expected an integer')) { throw $e; }
}
echo "ok\n";
)PHP");
  auto [ok, out] = Php(out_, {"check_hostile.php", support::testing::SourcePath("bench/sdk_check/php/load.php").string()});
  EXPECT_TRUE(ok) << out;
  EXPECT_NE(out.find("ok\n"), std::string::npos) << out;
}

// Query parameters reach the wire in their style: deepObject keys keep their brackets (Guzzle's
// URL class would encode them), names and values are encoded, lists and objects are written as
// explode says. The request is taken from a Guzzle mock handler, as the client would send it.
TEST_F(PhpTarget, QueryParametersAreSentInTheirStyle) {
  const std::string doc = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/php/query.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const std::string group = pyt::ReadText(out_ / "src/SDK.php");
  EXPECT_NE(group.find("'deepObject',"), std::string::npos) << group;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  ExpectLintsAndLoads(out_);
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  pyt::WriteText(out_ / "check_query.php", R"PHP(<?php
declare(strict_types=1);
$load = $argv[1];
$argv[1] = getcwd();
ob_start();
require $load;
ob_end_clean();
use GuzzleHttp\Handler\MockHandler;
use GuzzleHttp\HandlerStack;
use GuzzleHttp\Middleware;
use GuzzleHttp\Psr7\Response;
$ns = rtrim((string) array_key_first(json_decode((string) file_get_contents('composer.json'), true)['autoload']['psr-4']), '\\');
$cases = [
    'every style' => [[
        'filter' => ['name' => 'a b&[c]', 'tags' => ['x', 'y/z'], 'size' => 3],
        'ids' => [1, 2],
        'point' => ['x' => 4, 'y' => 5],
        'pipes' => ['p q', 'r'],
        'q' => 'x+y=z#',
    ], '/search?filter[name]=a%20b%26%5Bc%5D&filter[tags]=x&filter[tags]=y%2Fz&filter[size]=3&ids=1,2&x=4&y=5&pipes=p%20q%7Cr&q=x%2By%3Dz%23'],
    'a member left out' => [['filter' => ['tags' => []], 'q' => ''], '/search?q='],
    'nothing given' => [[], '/search'],
];
$method = new ReflectionMethod($ns . '\\SDK', 'search');
$failed = 0;
foreach ($cases as $name => [$given, $want]) {
    $history = [];
    $stack = HandlerStack::create(new MockHandler([new Response(204)]));
    $stack->push(Middleware::history($history));
    $sdk = ($ns . '\\SDK')::builder()->setClient(new GuzzleHttp\Client(['handler' => $stack]))->build();
    $args = [];
    foreach ($method->getParameters() as $p) {
        if (!array_key_exists($p->getName(), $given)) {
            continue;
        }
        $v = $given[$p->getName()];
        $type = $p->getType();
        foreach ($type instanceof ReflectionUnionType ? $type->getTypes() : [$type] as $t) {
            if (is_array($v) && !array_is_list($v) && method_exists($t->getName(), 'fromJson')) {
                $v = $t->getName()::fromJson(json_decode((string) json_encode($v)));
            }
        }
        $args[$p->getName()] = $v;
    }
    $sdk->search(...$args);
    $request = $history[0]['request'];
    $got = $request->getRequestTarget();
    if ($got !== $want || (string) $request->getUri() !== 'http://localhost:9' . $want) {
        echo "FAIL $name: $got (" . $request->getUri() . ")\n";
        $failed++;
    }
}
echo $failed === 0 ? "ok\n" : "failed\n";
)PHP");
  auto [ok, out] = Php(out_, {"check_query.php", support::testing::SourcePath("bench/sdk_check/php/load.php").string()});
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, "ok\n");
}

// An operation whose only response is `default` without content (as logoutUser of the Swagger
// 2.0 petstore) returns on a success status and throws SDKException on an error status.
TEST_F(PhpTarget, ADefaultOnlyResponseReturnsOnSuccess) {
  const std::string doc = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/php/default_only.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  pyt::WriteText(out_ / "check_default.php", R"PHP(<?php
declare(strict_types=1);
$load = $argv[1];
$argv[1] = getcwd();
ob_start();
require $load;
ob_end_clean();
use GuzzleHttp\Handler\MockHandler;
use GuzzleHttp\HandlerStack;
use GuzzleHttp\Psr7\Response;
$ns = rtrim((string) array_key_first(json_decode((string) file_get_contents('composer.json'), true)['autoload']['psr-4']), '\\');
foreach ([200 => 'returned', 204 => 'returned', 400 => 'threw', 404 => 'threw'] as $status => $want) {
    $client = new GuzzleHttp\Client(['handler' => HandlerStack::create(new MockHandler([new Response($status)]))]);
    $sdk = ($ns . '\\SDK')::builder()->setClient($client)->build();
    try {
        $sdk->logoutUser();
        $got = 'returned';
    } catch (\Throwable $e) {
        $got = $e instanceof ($ns . '\\Utils\\SDKException') ? 'threw' : get_class($e) . ': ' . $e->getMessage();
    }
    echo $status, ' ', $got === $want ? 'ok' : 'FAIL ' . $got, "\n";
}
)PHP");
  auto [ok, out] = Php(out_, {"check_default.php", support::testing::SourcePath("bench/sdk_check/php/load.php").string()});
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, "200 ok\n204 ok\n400 ok\n404 ok\n");
}

// OAuth2 client credentials of the only scheme: the SDK asks the token URL for a token once,
// with the identifier and secret, then sends it as a bearer token; a relative token URL is below
// the server URL set on the builder. Before, the token URL became a bearer alternative of its
// own and the login had none.
TEST_F(PhpTarget, ClientCredentialsFetchATokenFromTheTokenURL) {
  const std::string doc = pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/php/client_credentials.yaml"));
  ASSERT_FALSE(doc.empty());
  pyt::WriteText(out_ / ".vantorel/gen.yaml",
                 "configVersion: 2.0.0\ngeneration:\n  auth:\n    oAuth2ClientCredentialsEnabled: true\nphp:\n  packageName: acme/sdk\n");
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  if (!stdfs::exists("/usr/share/php/GuzzleHttp/autoload.php")) GTEST_SKIP() << "php-guzzlehttp-guzzle is not installed";
  pyt::WriteText(out_ / "check_token.php", R"PHP(<?php
declare(strict_types=1);
$load = $argv[1];
$argv[1] = getcwd();
ob_start();
require $load;
ob_end_clean();
use GuzzleHttp\Handler\MockHandler;
use GuzzleHttp\HandlerStack;
use GuzzleHttp\Middleware;
use GuzzleHttp\Psr7\Response;
$history = [];
$stack = HandlerStack::create(new MockHandler([
    new Response(200, ['Content-Type' => 'application/json'], '{"access_token": "t0k", "expires_in": 3600}'),
    new Response(204),
    new Response(204),
]));
$stack->push(Middleware::history($history));
$sdk = \Acme\SDK\SDK::builder()
    ->setClient(new GuzzleHttp\Client(['handler' => $stack]))
    ->setServerURL('http://override.test/base')
    ->setSecurity(new \Acme\SDK\Models\Components\Security(clientID: 'id', clientSecret: 's3', tokenURL: '/oauth/token'))
    ->build();
$sdk->listThings();
$sdk->listThings();
foreach ($history as $h) {
    $r = $h['request'];
    echo $r->getMethod(), ' ', $r->getUri(), ' ', $r->getHeaderLine('Authorization'), ' ', (string) $r->getBody(), "\n";
}
)PHP");
  auto [ok, out] = Php(out_, {"check_token.php", support::testing::SourcePath("bench/sdk_check/php/load.php").string()});
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out,
            "POST http://override.test/base/oauth/token  grant_type=client_credentials&client_id=id&client_secret=s3\n"
            "GET http://override.test/base/things Bearer t0k \n"
            "GET http://override.test/base/things Bearer t0k \n");
}

// `generate usage` renders the target's standalone snippets through the executable: one per
// operation, each under its heading line, each a PHP file that lints, calling the operation's
// method with the document's example values.
TEST_F(PhpTarget, UsageSnippetsOfEveryOperationLint) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  pyt::WriteText(out_ / "api.yaml", pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml"));
  auto usage = support::testing::RunBinary({"generate", "usage", "-l", "php", "-s", "api.yaml", "--all"},
                                           {"HOME=" + out_.string(), "VANTOREL_API_KEY="}, out_.string(), std::chrono::seconds(120));
  ASSERT_EQ(usage.ExitCode, 0) << usage.Stderr;
  const std::string heading = "// Usage snippet provided for ";
  std::vector<std::string> snippets;
  for (std::size_t at = usage.Stdout.find(heading); at != std::string::npos;) {
    const std::size_t next = usage.Stdout.find(heading, at + 1);
    snippets.push_back(usage.Stdout.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(snippets.size(), 4u) << usage.Stdout;
  EXPECT_EQ(snippets[0].rfind("// Usage snippet provided for findPets (get /pets)\n<?php\n", 0), 0u) << snippets[0];
  EXPECT_NE(usage.Stdout.find("$result = $sdk->findPetById(id: "), std::string::npos) << usage.Stdout;
  EXPECT_NE(usage.Stdout.find("NewPet::fromJson("), std::string::npos) << usage.Stdout;
  if (!stdfs::exists(kPhp)) GTEST_SKIP() << "php-cli is not installed";
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    const std::string file = "snippet" + std::to_string(i) + ".php";
    pyt::WriteText(out_ / file, snippets[i].substr(snippets[i].find('\n') + 1));
    auto [ok, out] = Php(out_, {"-l", file});
    EXPECT_TRUE(ok) << snippets[i] << out;
  }
}

// A standalone README is the SDK's README alone, whole or its heading lines only.
TEST_F(PhpTarget, AStandaloneReadmeIsTheSDKsReadme) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = pyt::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  ASSERT_EQ(GenerateText(doc, out_ / "whole", StandaloneReadmeConfig{.FileName = "DOCS.md"}), "") << log_;
  const std::string whole = pyt::ReadText(out_ / "whole/DOCS.md");
  EXPECT_NE(whole.find("## Installation"), std::string::npos) << whole;
  EXPECT_NE(whole.find("$sdk->findPets()"), std::string::npos) << whole;
  EXPECT_FALSE(stdfs::exists(out_ / "whole/src")) << "only the README renders";
  ASSERT_EQ(GenerateText(doc, out_ / "headings", StandaloneReadmeConfig{.FileName = "README.md", .HeadersOnly = true}), "")
      << log_;
  std::string headings = pyt::ReadText(out_ / "headings/README.md");
  headings = headings.substr(headings.find("# "));  // after the generated-file header
  EXPECT_EQ(headings, "# openapi/openapi\n## Installation\n## Usage\n## Errors\n## Retries\n## Hooks\n## Operations\n");
}

}  // namespace
}  // namespace generator::generate
