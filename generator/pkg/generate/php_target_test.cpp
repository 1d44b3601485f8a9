// The PHP target of the built-in template tree, generated through the whole pipeline (the real
// AST builder and template engine): the package's files, every file passing `php -l` and every
// class loading through an autoloader (bench/sdk_check/php/load.php), deterministic output, the
// user's hook registration kept, and a hostile document that injects nothing.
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

#include "generator/pkg/generate/python_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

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
                           std::optional<StandaloneReadmeConfig> readme = std::nullopt) {
    auto g = New({WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                  WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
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
  std::string Generate(const std::string& doc, const stdfs::path& dir) {
    const std::string text = pyt::ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    return GenerateText(text, dir);
  }

  // Runs php with `args` in `dir`: whether it passed, and its output.
  static std::pair<bool, std::string> Php(const stdfs::path& dir, std::vector<std::string> args) {
    support::process::Command c{.Program = kPhp, .Args = std::move(args), .Dir = dir.string()};
    c.Env = {"PATH=/usr/bin:/bin"};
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
