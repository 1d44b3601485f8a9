// `lint openapi` through the built executable: which rules a ruleset name runs, what the
// rules find on documents that are easy to misread (range response codes, components used
// only from extensions, one-line JSON), documents of another kind, and custom rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/yaml/yaml.h"

namespace cli::cmd::lint {
namespace {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test its own temporary directory with a home and a work folder, and runs the real
// executable inside it. GoogleTest builds a new fixture object per test, so files written by one
// test are not seen by another.
class LintRules : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs the executable
  // against a half-built directory. MkdirAll returns an error value, hence ASSERT_FALSE for
  // success.
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "lint-rules-*");
    ASSERT_TRUE(dir.has_value());
    // Stored before the two folders are made, because TearDown runs even after a failed SetUp and
    // needs the path to remove what was created.
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/work"));
  }
  // The result is dropped on purpose: a directory that can't be removed should not fail a test
  // that passed.
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }
  std::string Work(const std::string& rel) const { return dir_ + "/work/" + rel; }
  // Creates the parent folders first, so nested names such as ".vantorel/rules/ids.ts" work
  // directly. The stream is a temporary that closes at the end of its statement, so the text is on
  // disk before the next run starts. Writing the same name again replaces the file.
  void Write(const std::string& rel, const std::string& text) const {
    stdfs::create_directories(stdfs::path(Work(rel)).parent_path());
    std::ofstream(Work(rel)) << text;
  }
  // Runs the executable with work as its current directory, so relative document names and
  // .vantorel/lint.yaml resolve there. HOME points into the temporary directory to keep the
  // developer's own settings out. NO_COLOR matters to the parsers below, which search for exact
  // text that colour codes would break up. A run has 120 seconds to finish.
  support::process::Output Vantorel(std::vector<std::string> args) const {
    return support::testing::RunBinary(std::move(args),
                                       {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=",
                                        "CLI_RUNTIME=", "NO_COLOR=1", "VANTOREL_API_KEY=", "GITHUB_STEP_SUMMARY=",
                                        "VANTOREL_SERVER_URL=http://localhost:35291"},
                                       dir_ + "/work", std::chrono::seconds(120));
  }
  // `lint openapi` of one document, plain.
  support::process::Output Lint(const std::string& doc, std::vector<std::string> more = {}) const {
    // Extra arguments are appended after the document, so Lint("doc.yaml", {"-r", "owasp"}) runs
    // "lint openapi --non-interactive -s doc.yaml -r owasp".
    std::vector<std::string> args = {"lint", "openapi", "--non-interactive", "-s", doc};
    args.insert(args.end(), more.begin(), more.end());
    return Vantorel(std::move(args));
  }
  std::string dir_;
};

// The findings of a lint's output, rule id → count. A finding's log line reads
// "[line L:C] rule-id - message".
std::map<std::string, int> CountByRule(const std::string& out) {
  // Scans for the "[line " marker instead of splitting into lines, so log lines that are not
  // findings are passed over. Output without findings gives an empty map.
  std::map<std::string, int> counts;
  std::size_t at = 0;
  while ((at = out.find("[line ", at)) != std::string::npos) {
    const std::size_t close = out.find("] ", at);
    // A missing "] " is carried over into dash, so the single check below covers both a missing
    // bracket and a missing separator.
    const std::size_t dash = close == std::string::npos ? close : out.find(" - ", close);
    if (dash == std::string::npos) break;
    ++counts[out.substr(close + 2, dash - close - 2)];
    // Resuming at the separator puts the search beyond the marker just handled, so the loop always
    // advances.
    at = dash;
  }
  return counts;
}

// The messages of one rule's findings, in output order.
std::vector<std::string> Messages(const std::string& out, const std::string& rule) {
  std::vector<std::string> found;
  // The delimiters on both sides make the rule id match as a whole: asking for "custom-no" would
  // not pick up findings of "custom-no-shout".
  const std::string mark = "] " + rule + " - ";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const std::size_t begin = at + mark.size();
    // Takes the rest of the line. Without a final newline, find returns npos and the subtraction
    // gives a huge count, which substr cuts back to the end of the output.
    found.push_back(out.substr(begin, out.find('\n', begin) - begin));
  }
  return found;
}

// Shared start of the YAML documents. It ends with a newline at the top level, so what a test
// appends must begin with an unindented key. Being a plain pointer, it has to be wrapped in
// std::string before a literal can be added to it.
constexpr const char* kHead = "openapi: 3.0.3\ninfo:\n  title: T\n  version: 1.0.0\n"
                              "servers:\n  - url: https://api.example.com\n";

TEST_F(LintRules, EveryRulesetNameRunsItsRulesAndUnknownNamesAreErrors) {
  // Something for every ruleset to find: an operation without a success response, and HTTP
  // basic authentication (the OWASP set).
  Write("doc.yaml", std::string(kHead) +
                        "security: [{basic: []}]\n"
                        "paths:\n  /a:\n    get:\n      operationId: getA\n      tags: [a]\n"
                        "      responses:\n        '500': {description: bad}\n"
                        "components:\n  securitySchemes:\n    basic: {type: http, scheme: basic}\n");
  // Used twice: each name must run and report something, and each must later be listed in the
  // error for an unknown name.
  const std::vector<std::string> names = {"vantorel-recommended", "vantorel-generation",
                                          "vantorel-unsupported-constructs", "vantorel-openapi",
                                          "openapi-standard", "owasp", "vacuum"};
  std::map<std::string, std::map<std::string, int>> found;
  for (const std::string& name : names) {
    auto r = Lint("doc.yaml", {"-r", name});
    // The completion line, not the exit code, shows that the run got to its end, since the
    // document is written to have findings.
    EXPECT_THAT(r.Stderr, HasSubstr("OpenAPI document linting complete.")) << name << "\n" << r.Stderr;
    found[name] = CountByRule(r.Stderr);
    EXPECT_FALSE(found[name].empty()) << name << " ran no rule:\n" << r.Stderr;
  }
  // One rule known to belong to each of two rulesets is checked by name, so a name that silently
  // ran some other set would be noticed.
  EXPECT_TRUE(found["owasp"].contains("owasp-no-http-basic"));
  EXPECT_TRUE(found["openapi-standard"].contains("style-operation-success-response"));
  // The older name is the same ruleset.
  EXPECT_EQ(found["vacuum"], found["openapi-standard"]);

  // A name that is neither built in nor in lint.yaml fails before linting, naming the others.
  auto unknown = Lint("doc.yaml", {"-r", "openapi-strict"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_THAT(unknown.Stderr, HasSubstr("unknown ruleset \"openapi-strict\""));
  for (const std::string& name : names) EXPECT_THAT(unknown.Stderr, HasSubstr(name));
  EXPECT_THAT(unknown.Stderr, Not(HasSubstr("linting complete")));

  // With a lint.yaml, its own rulesets run and are named among the known ones.
  Write(".vantorel/lint.yaml",
        "lintVersion: 1.0.0\ndefaultRuleset: mine\nrulesets:\n  mine:\n    rulesets: [owasp]\n");
  // The lint.yaml is written only after the runs above, which therefore saw the built-in names
  // alone. Its ruleset "mine" lists nothing but owasp, so an OWASP finding shows that the nested
  // ruleset was followed.
  auto mine = Lint("doc.yaml", {"-r", "mine"});
  EXPECT_TRUE(CountByRule(mine.Stderr).contains("owasp-no-http-basic")) << mine.Stderr;
  // Having a lint.yaml does not make unknown names acceptable; the error now has to name both its
  // own rulesets and the built-in ones.
  auto stillUnknown = Lint("doc.yaml", {"-r", "openapi-strict"});
  EXPECT_EQ(stillUnknown.ExitCode, 1);
  EXPECT_THAT(stillUnknown.Stderr, HasSubstr("lint.yaml defines mine"));
  EXPECT_THAT(stillUnknown.Stderr, HasSubstr("vacuum"));
}

TEST_F(LintRules, RangeResponseCodesSatisfyTheirClass) {
  // Three operations cover the cases: /ranges has 2XX and 4XX and satisfies both rules, /redirect
  // satisfies them with 3XX and the exact code 404, and /server has only 5XX and satisfies
  // neither.
  Write("ranges.yaml", std::string(kHead) +
                           "paths:\n"
                           "  /ranges:\n    get:\n      operationId: ranges\n      tags: [a]\n"
                           "      responses:\n        2XX: {description: ok}\n        4XX: {description: client}\n"
                           "  /redirect:\n    get:\n      operationId: redirect\n      tags: [a]\n"
                           "      responses:\n        3XX: {description: moved}\n        '404': {description: gone}\n"
                           "  /server:\n    get:\n      operationId: server\n      tags: [a]\n"
                           "      responses:\n        5XX: {description: down}\n");
  auto r = Lint("ranges.yaml", {"-r", "openapi-standard"});
  const auto success = Messages(r.Stderr, "style-operation-success-response");
  const auto client = Messages(r.Stderr, "style-operation-error-response");
  // Only the operation whose one response is a server error lacks both.
  EXPECT_EQ(success, std::vector<std::string>{"operation `server` must define at least a single `2xx` or `3xx` response"})
      << r.Stderr;
  // This message does not name its operation, so comparing the whole list also matters for the
  // count: exactly one finding, where three would mean that ranges and exact codes were ignored.
  EXPECT_EQ(client, std::vector<std::string>{"operation must define at least one 4xx error response"}) << r.Stderr;
}

// A reference to nothing names the missing key and the place that lacks it.
TEST_F(LintRules, ABrokenReferenceNamesWhatIsMissing) {
  // The two references break at different depths. components/schemas exists, thanks to Present,
  // and lacks only the last key; components/nothing is missing one step earlier, so "here" is
  // never reached and the message must name "nothing".
  Write("broken.yaml", std::string(kHead) +
                           "paths:\n  /a:\n    get:\n      operationId: a\n      responses:\n"
                           "        '200':\n          description: ok\n          content:\n"
                           "            application/json:\n              schema:\n"
                           "                $ref: '#/components/schemas/Missing'\n"
                           "            text/plain:\n              schema:\n"
                           "                $ref: '#/components/nothing/here'\n"
                           "components:\n  schemas:\n    Present: {type: string}\n");
  auto r = Lint("broken.yaml");
  EXPECT_EQ(r.ExitCode, 1) << r.Stderr;
  // Compared as an ordered list, so the findings must also come in the order in which the
  // references stand in the document.
  EXPECT_EQ(Messages(r.Stderr, "resolution-json-schema"),
            (std::vector<std::string>{
                "reference target #/components/schemas/Missing not found: /components/schemas has no \"Missing\"",
                "reference target #/components/nothing/here not found: /components has no \"nothing\""}))
      << r.Stderr;
}

// The names of the components a lint reports unused, as "kind/name".
std::set<std::string> LintUnused(const std::string& out) {
  // Collects into a set, so the order of the findings does not matter and a name reported twice
  // counts once.
  std::set<std::string> names;
  for (const std::string& m : Messages(out, "semantic-unused-component")) {
    const std::size_t begin = m.find("#/components/");
    const std::size_t end = m.find('`', begin);
    // The 13 is the length of "#/components/", and the name ends at the closing backtick:
    // "#/components/schemas/Orphan`" gives "schemas/Orphan". Messages without such a reference are
    // skipped.
    if (begin != std::string::npos && end != std::string::npos) names.insert(m.substr(begin + 13, end - begin - 13));
  }
  return names;
}

// Checks the linter against the transform: what one reports as unused must be exactly what the
// other deletes, so a change to how either decides on use has to keep the two in step.
TEST_F(LintRules, UnusedComponentsAreWhatRemoveUnusedRemoves) {
  // Each component stands for one way of being used or not. Self is referenced only by itself, and
  // Kept has no reference but carries x-used: true; neither is in the expected set below, so
  // neither may be reported.
  const std::string doc = std::string(kHead) +
                          "paths:\n  /a:\n    get:\n      operationId: getA\n      tags: [a]\n"
                          "      responses:\n        '200':\n          description: ok\n"
                          "          content:\n            application/json:\n"
                          "              schema: {$ref: '#/components/schemas/Used'}\n"
                          "x-webhooks:\n  ping:\n    post:\n      requestBody: {$ref: '#/components/requestBodies/Ping'}\n"
                          "      responses:\n        '200': {description: ok}\n"
                          "components:\n"
                          "  schemas:\n"
                          "    Used: {type: string}\n"
                          "    PingBody: {type: object, properties: {at: {type: string}}}\n"
                          "    OnlyByOrphan: {type: string}\n"
                          "    Orphan: {type: object, properties: {x: {$ref: '#/components/schemas/OnlyByOrphan'}}}\n"
                          "    Self: {type: object, properties: {me: {$ref: '#/components/schemas/Self'}}}\n"
                          "    Kept: {type: string, x-used: true}\n"
                          "  requestBodies:\n"
                          "    Ping:\n      content:\n        application/json:\n"
                          "          schema: {$ref: '#/components/schemas/PingBody'}\n"
                          "  parameters:\n    Lonely: {name: l, in: query, schema: {type: string}}\n";
  Write("doc.yaml", doc);
  auto r = Lint("doc.yaml");
  const std::set<std::string> linted = LintUnused(r.Stderr);
  // Used from inside an extension (x-webhooks), directly and through the request body: used.
  // Used only by an unused component: unused as well.
  EXPECT_EQ(linted, (std::set<std::string>{"parameters/Lonely", "schemas/OnlyByOrphan", "schemas/Orphan"}))
      << r.Stderr;

  // Writes to a separate file, leaving doc.yaml as it was. The path is relative to the work
  // folder, which is why the result is read back through Work.
  auto t = Vantorel({"openapi", "transform", "remove-unused", "-s", "doc.yaml", "-o", "out.yaml"});
  ASSERT_EQ(t.ExitCode, 0) << t.Stderr;
  auto before = support::yaml::Parse(doc);
  auto text = fs::OS().ReadFile(Work("out.yaml"));
  ASSERT_TRUE(text.has_value());
  auto after = support::yaml::Parse(*text);
  // Both parses are checked before the lambda below dereferences their trees.
  ASSERT_TRUE(before && after);
  // Lists the components of a document as "kind/name", the same form that LintUnused returns, so
  // the two sets can be compared directly.
  auto names = [](const support::yaml::NodePtr& tree) {
    std::set<std::string> out;
    const support::yaml::Node* root = tree->Content[0].get();
    // A mapping node keeps keys and values alternating in one flat list: the key at i, its value
    // at i + 1, hence the steps of two. The condition i + 1 < size also makes an empty mapping
    // yield nothing.
    for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
      if (root->Content[i]->Value != "components") continue;
      const support::yaml::Node* components = root->Content[i + 1].get();
      for (std::size_t k = 0; k + 1 < components->Content.size(); k += 2) {
        const support::yaml::Node* map = components->Content[k + 1].get();
        for (std::size_t j = 0; j + 1 < map->Content.size(); j += 2) {
          // With k at "schemas" and j at "Used" this inserts "schemas/Used". A kind left empty by
          // the transform adds no names, the same as a kind that is gone.
          out.insert(components->Content[k]->Value + "/" + map->Content[j]->Value);
        }
      }
    }
    return out;
  };
  std::set<std::string> removed;
  const std::set<std::string> kept = names(*after);
  // Set difference: names present before and absent after are the ones the transform removed.
  for (const std::string& n : names(*before)) {
    if (!kept.contains(n)) removed.insert(n);
  }
  EXPECT_EQ(removed, linted);
}

// A document with the same inline schema under four operations.
nlohmann::json DuplicatesDocument() {
  // In the servers entry the extra pair of braces makes an array holding one object; with one pair
  // fewer the JSON library would build a plain object.
  nlohmann::json doc = {{"openapi", "3.0.3"},
                        {"info", {{"title", "T"}, {"version", "1.0.0"}}},
                        {"servers", {{{"url", "https://api.example.com"}}}},
                        {"paths", nlohmann::json::object()}};
  // The title is what the finding quotes, so the expected message in the test below depends on it.
  const nlohmann::json address = {
      {"type", "object"},
      {"title", "Address"},
      {"properties", {{"street", {{"type", "string"}}}, {"city", {{"type", "string"}}}}}};
  // Creates /r0 to /r3 with the ids get0 to get3. Paths and ids differ and only the schema
  // repeats, so the count of 4 in the expected message comes from this loop.
  for (int i = 0; i < 4; ++i) {
    doc["paths"]["/r" + std::to_string(i)]["get"] = {
        {"operationId", "get" + std::to_string(i)},
        {"tags", {"a"}},
        {"responses",
         {{"200", {{"description", "ok"}, {"content", {{"application/json", {{"schema", address}}}}}}}}}};
  }
  return doc;
}

TEST_F(LintRules, FindingsDoNotDependOnTheLineLayout) {
  // The same document as indented JSON and as JSON on one line.
  const nlohmann::json j = DuplicatesDocument();
  // Both files come from the same object, so they differ in whitespace only.
  Write("indented.json", j.dump(2));
  Write("oneline.json", j.dump());
  // Counts per rule are compared because positions can't match: in the one-line file the findings
  // share a line and differ by column only. Equal counts show that findings on a shared line are
  // not merged or lost.
  const auto indented = CountByRule(Lint("indented.json").Stderr);
  auto oneline = Lint("oneline.json");
  EXPECT_TRUE(indented.contains("generator-duplicate-inline-schemas"));
  EXPECT_EQ(CountByRule(oneline.Stderr), indented);
  auto messages = Messages(oneline.Stderr, "generator-duplicate-inline-schemas");
  // Four equal schemas must give one finding, not four. The fatal assertion also guards the access
  // to messages[0].
  ASSERT_EQ(messages.size(), 1u) << oneline.Stderr;
  EXPECT_THAT(messages[0], HasSubstr("`4` duplicates of `schema` \"Address\""));
}

// A document of the older kind should get one clear statement with the command that converts it,
// and none of the errors that reading it as OpenAPI would add.
TEST_F(LintRules, SwaggerDocumentsAreNamedWithTheWayOn) {
  Write("v2.yaml", "swagger: '2.0'\ninfo: {title: T, version: '1'}\npaths: {}\n");
  Write("v2.json", R"({"swagger": "2.0", "info": {"title": "T", "version": "1"}, "paths": {}})");
  Write("v12.json", R"({"swaggerVersion": "1.2", "apiVersion": "1", "apis": []})");
  for (const char* doc : {"v2.yaml", "v2.json"}) {
    auto r = Lint(doc);
    EXPECT_EQ(r.ExitCode, 1) << doc;
    // Joins both streams, so a repeat is caught even if the second mention goes to the other
    // stream.
    const std::string out = r.Stderr + r.Stdout;
    const std::string said = "this is a Swagger 2.0 document";
    EXPECT_THAT(out, HasSubstr(said)) << doc;
    // First and last occurrence are the same position only when the text appears once. If it were
    // missing, both would be npos and equal too, which is why the check above comes first.
    EXPECT_EQ(out.find(said), out.rfind(said)) << "said more than once:\n" << out;
    EXPECT_THAT(out, HasSubstr("vantorel openapi transform convert-swagger")) << doc;
    EXPECT_THAT(out, Not(HasSubstr("invalid version"))) << doc;
    EXPECT_THAT(out, Not(HasSubstr("is required"))) << doc;
  }
  // This format marks itself with swaggerVersion instead of swagger, so it exercises a separate
  // form of detection.
  auto old = Lint("v12.json");
  EXPECT_EQ(old.ExitCode, 1);
  EXPECT_THAT(old.Stderr, HasSubstr("this is a Swagger 1.2 document"));
  EXPECT_THAT(old.Stderr, Not(HasSubstr("invalid OpenAPI version")));
  // An OpenAPI document that mentions Swagger is linted as usual.
  Write("mentions.yaml", std::string(kHead) + "x-swagger: {swagger: 'no'}\n"
                                              "paths:\n  /a:\n    get:\n      operationId: getA\n      tags: [a]\n"
                                              "      responses:\n        '200': {description: ok}\n");
  // Here the swagger key sits inside an extension while the top level says openapi, so a search
  // for the word anywhere in the text would wrongly stop this lint.
  auto fine = Lint("mentions.yaml");
  EXPECT_EQ(fine.ExitCode, 0) << fine.Stderr;
  EXPECT_THAT(fine.Stderr, HasSubstr("OpenAPI document linting complete."));
}

TEST_F(LintRules, CustomRulesRunInTheShippedExecutable) {
  // The rule reports an operation id that equals its own upper-case form: "GETA" does, "getA"
  // would not. Type annotations and imports are there so that the TypeScript has to be handled by
  // the executable itself.
  Write(".vantorel/rules/ids.ts",
        "import { Rule, registerRule, createValidationError } from \"@vantorel-api/openapi-linter-types\";\n"
        "class NoShout extends Rule {\n"
        "  id(): string { return \"custom-no-shout\"; }\n"
        "  category(): string { return \"style\"; }\n"
        "  description(): string { return \"operation ids are not upper case\"; }\n"
        "  summary(): string { return \"no shouting\"; }\n"
        "  run(ctx: any, docInfo: any, config: any): unknown[] {\n"
        "    const out: unknown[] = [];\n"
        "    for (const entry of docInfo.index.operations) {\n"
        "      const id: string = entry.node.operationID ?? \"\";\n"
        "      if (id === id.toUpperCase()) out.push(createValidationError(\"warning\", this.id(),\n"
        "          `operationId ${id} shouts`, entry.node.getRootNode()));\n"
        "    }\n"
        "    return out;\n"
        "  }\n"
        "}\n"
        "registerRule(new NoShout());\n");
  // Registers no rule; its only statement runs when the file is loaded, which shows that top-level
  // code executes and that its console output reaches the log.
  Write(".vantorel/rules/hello.js", "console.log(\"hello from the top level\");\n");
  Write("doc.yaml", std::string(kHead) + "paths:\n  /a:\n    get:\n      operationId: GETA\n      tags: [a]\n"
                                         "      responses:\n        '200': {description: ok}\n");
  // The baseline is taken while the rule files already exist but no lint.yaml names them.
  const auto without = CountByRule(Lint("doc.yaml").Stderr);
  Write(".vantorel/lint.yaml",
        "lintVersion: 1.0.0\ncustomRules:\n  paths:\n    - .vantorel/rules/*.ts\n    - .vantorel/rules/*.js\n"
        "    - .vantorel/nowhere/*.ts\n");
  // Of the three patterns in lint.yaml the last matches no file. That must cost a warning only,
  // with the rules from the other two still running.
  auto r = Lint("doc.yaml");
  EXPECT_EQ(Messages(r.Stderr, "custom-no-shout"), std::vector<std::string>{"operationId GETA shouts"}) << r.Stderr;
  // The custom rule runs beside the default ruleset, which runs as it did without it.
  auto with = CountByRule(r.Stderr);
  // With the custom finding taken out, the remaining counts must equal the baseline, so the custom
  // rule neither replaces nor alters the default ones.
  with.erase("custom-no-shout");
  EXPECT_EQ(with, without);
  EXPECT_THAT(r.Stderr, HasSubstr("[custom-rule] hello from the top level"));
  EXPECT_THAT(r.Stderr, HasSubstr("[custom-rule][WARN] no rule files (.ts, .js) match \".vantorel/nowhere/*.ts\""));
  // The text stops at the folder name, so this one check covers both the .ts and the .js pattern,
  // which did match files.
  EXPECT_THAT(r.Stderr, Not(HasSubstr("no rule files (.ts, .js) match \".vantorel/rules")));
}

}  // namespace
}  // namespace cli::cmd::lint
