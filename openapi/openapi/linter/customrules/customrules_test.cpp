/*
 * Checks lint rules written in JavaScript or TypeScript, from path patterns through transpiling
 * and registration to the findings a run returns. Most tests go through a small loading helper,
 * which pairs the loaded rules with a logger that records what was said, and then compare errors
 * and findings as flat strings. The tests of memory limits and host access build a runtime
 * directly instead. The running tests share one set of rules, hence one script runtime whose state
 * lasts from run to run, and several of them depend on that. The last test goes through the linter
 * with a configuration that overrides and replaces rules.
 */
#include "openapi/openapi/linter/customrules/customrules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/customrules/runtime.h"
#include "openapi/openapi/paths.h"
#include "openapi/references/resolution.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/js/sourcemap.h"
#include "support/js/transpiler.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"
#include "support/text/base64.h"

namespace openapi::openapi::linter::customrules {
namespace {

namespace js = support::js;
namespace validation = ::openapi::validation;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The path is made canonical because tests compare it for equality with resolved rule files and
// look for it inside messages. The weak form also accepts a path that does not exist, which the
// cases with missing.ts need.
std::string Fixture(std::string_view name) {
  return std::filesystem::weakly_canonical(support::testing::SourcePath("openapi/openapi/linter/customrules/testdata") /
                                           name)
      .string();
}

std::string Text(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// Keeps each call as one line, the level first and then every argument after a bar: Warn({"x",
// "y"}) is stored as "warn|x|y". The logging methods are const in the interface, so the mutex and
// the lines have to be mutable.
class RecordingLogger final : public Logger {
 public:
  void Error(const std::vector<std::string>& v) const override { Add("error", v); }
  void Log(const std::vector<std::string>& v) const override { Add("log", v); }
  void Warn(const std::vector<std::string>& v) const override { Add("warn", v); }
  // Returns a copy taken under the lock, so a caller can walk the lines while a rule on another
  // thread goes on logging.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  void Add(std::string_view level, const std::vector<std::string>& v) const {
    std::string line(level);
    for (const auto& s : v) line += "|" + s;
    // The line is put together before the lock is taken, so the mutex guards only the append.
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mu_;
  mutable std::vector<std::string> lines_;
};

// Makes one directory per process, on first use, and gives the same path from then on. Nothing
// here removes it, so whatever one test writes below it is still there for the next.
std::string TempDir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "customrules-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in the buffer it is given, so it needs
    // the string's own writable storage. It returns null on failure, and the shared temporary
    // folder is used then.
    char* made = ::mkdtemp(tmpl.data());
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// The logger travels with the result because a load that succeeds may still have warned, and a
// test can only see that through the recorded lines.
struct Loaded {
  support::Result<Rules> rules;
  std::shared_ptr<RecordingLogger> logger;
};

// Loads rules through a fresh loader but with one cache directory for all calls, so a file
// transpiled by an earlier test may come from disk. A timeout left at zero counts as not set and
// is accepted, whereas a negative one is refused.
Loaded Load(std::vector<std::string> paths, std::chrono::nanoseconds timeout = {}) {
  auto logger = std::make_shared<RecordingLogger>();
  Config c;
  c.Logger = logger;
  Loader loader = NewLoader(&c);
  loader.SetCacheDir(TempDir() + "/cache");
  engine::CustomRulesConfig settings;
  settings.Paths = std::move(paths);
  settings.Timeout = timeout;
  // The loader, its config and the settings are locals and end here. The rules that are returned
  // must therefore stay usable without them.
  return {loader.LoadRules(&settings), logger};
}

// Returns the first rule with the id, or null when there is none, so callers check the pointer
// before they use it.
std::shared_ptr<const RuleRunner> Find(const Rules& rules, std::string_view id) {
  for (const auto& r : rules) {
    if (r->ID() == id) return r;
  }
  return nullptr;
}

// Flattens errors so that a whole run compares as a list of strings. A validation finding becomes
// severity, rule and message, with " node" added if it carries a YAML node, for example "error
// custom-plain first". Anything else is a failure of the rule itself and gets the prefix "plain ".
std::vector<std::string> Describe(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) {
    const auto* f = support::As<validation::Error>(e);
    out.push_back(f ? std::string(f->Severity.String()) + " " + f->Rule + " " + Text(f->UnderlyingError) +
                          (f->Node ? " node" : "")
                    : "plain " + Text(e));
  }
  return out;
}

// Uses EXPECT because ASSERT can only return from a void function. A document that does not parse
// thus marks the test as failed and still comes back as null.
std::shared_ptr<OpenAPI> Doc(std::string_view yaml) {
  auto loaded = UnmarshalBytes(support::Background(), yaml);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// The title is not arbitrary: the linter test at the end expects a custom rule to report "Pets"
// back.
constexpr std::string_view kDoc = R"(openapi: 3.1.0
info: {title: Pets, version: "1"}
paths:
  /pets/{id}:
    get:
      operationId: getPet
      responses:
        "200": {description: ok}
)";

// ---------------------------------------------------------------------------------------------
// Resolving rule files.

TEST(CustomRulesResolve, GlobsDirectoriesCaseAndDuplicates) {
  // The wanted lists are in order. A directory named without a pattern gives nothing, as does a
  // missing file, and the extension counts in any case (rule.TS). In the case with three entries
  // b_minimal.ts comes first, the glob adds only a_full.ts, and the last pattern adds nothing new:
  // a file keeps the place of its first mention.
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> want;
  } cases[] = {
      {{Fixture("rules/*.ts")}, {Fixture("rules/a_full.ts"), Fixture("rules/b_minimal.ts")}},
      {{Fixture("rules")}, {}},
      {{Fixture("missing.ts")}, {}},
      {{Fixture("case/*")}, {Fixture("case/rule.TS")}},
      {{Fixture("rules/b_minimal.ts"), Fixture("rules/*.ts"), Fixture("rules/?_full.[at]s")},
       {Fixture("rules/b_minimal.ts"), Fixture("rules/a_full.ts")}},
      {{Fixture("r*/[^b]*.ts")}, {Fixture("rules/a_full.ts")}},
  };
  for (const Case& c : cases) {
    auto got = Loader::ResolveRuleFiles(c.paths);
    ASSERT_TRUE(got) << Text(got.error());
    EXPECT_EQ(*got, c.want) << c.paths[0];
  }
  // A malformed pattern fails the whole call rather than being skipped. The message quotes the
  // pattern, and ErrBadPattern can still be found in the error's chain.
  auto bad = Loader::ResolveRuleFiles({"rules/[ab"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(Text(bad.error()), "invalid glob pattern \"rules/[ab\": syntax error in pattern");
  EXPECT_TRUE(support::Is(bad.error(), ErrBadPattern));
  // A relative entry becomes absolute.
  auto rel = Loader::ResolveRuleFiles({std::filesystem::relative(Fixture("none.js")).string()});
  ASSERT_TRUE(rel);
  EXPECT_EQ(*rel, std::vector<std::string>{Fixture("none.js")});
}

// Patterns apply to one path element, so "*" does not cross a slash and "**" means no more than
// "*". A backslash makes the next character literal, also inside brackets: "[\]]" matches "]".
TEST(CustomRulesResolve, MatchElement) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  } cases[] = {
      {"*.ts", "a.ts", true},     {"*.ts", "a.js", false},  {"a?c", "abc", true},   {"a?c", "ac", false},
      {"[a-c]x", "bx", true},     {"[^a-c]x", "bx", false}, {"[^a-c]x", "dx", true}, {"\\*", "*", true},
      {"\\*", "a", false},        {"**.ts", "x.ts", true},  {"*", "a/b", false},     {"[\\]]", "]", true},
  };
  for (const Case& c : cases) {
    auto m = MatchElement(c.pattern, c.name);
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(*m, c.want) << c.pattern << " " << c.name;
  }
  // A bad pattern must be an error even when the name could already be ruled out. "x[z" fails to
  // match "zzz" at its first character, yet the unclosed bracket still has to be reported, so that
  // a typing mistake does not pass for a pattern without matches.
  for (std::string_view bad : {"[", "[]", "a\\", "[a-", "x[z"}) {
    EXPECT_FALSE(MatchElement(bad, "zzz")) << bad;
  }
}

// ---------------------------------------------------------------------------------------------
// Source maps.

TEST(CustomRulesSourceMap, ExtractInlineSourceMap) {
  // Code without a map is no failure: the result holds a value, and that value is a null pointer.
  // Callers have to test both levels.
  auto none = ExtractInlineSourceMap("var x = 1;\n");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);

  const std::string prefix = "var x = 1;\n//# sourceMappingURL=data:application/json;base64,";
  auto bad = ExtractInlineSourceMap(prefix + "!!!\n");
  ASSERT_FALSE(bad);
  EXPECT_THAT(Text(bad.error()), StartsWith("decoding source map base64: "));

  // A well-formed map with empty mappings has no position to offer and is treated like no map at
  // all, not as an error.
  auto empty = ExtractInlineSourceMap(
      prefix + support::text::EncodeBase64(R"({"version":3,"sources":["a.ts"],"names":[],"mappings":""})") + "\n");
  ASSERT_TRUE(empty) << Text(empty.error());
  EXPECT_EQ(*empty, nullptr);

  // The blanks and the carriage return after the payload must be stripped before decoding.
  // Otherwise this case would stop at the base64 step instead of reaching the JSON parser.
  auto broken = ExtractInlineSourceMap(prefix + support::text::EncodeBase64("{not json") + "  \r\n");
  ASSERT_FALSE(broken);
  EXPECT_THAT(Text(broken.error()), StartsWith("parsing source map: "));

  // The last comment counts; blanks around it and what follows its line are ignored.
  const std::string good = support::text::EncodeBase64(R"({"version":3,"sources":["a.ts"],"names":[],"mappings":"AAAA;AACA"})");
  // Two comments are present: the first has only "xx" as its payload, the second the real map.
  // Reading a.ts from the result shows that the second was taken.
  auto map = ExtractInlineSourceMap(prefix + "xx\n" + prefix + "  " + good + "\nmore");
  ASSERT_TRUE(map) << Text(map.error());
  ASSERT_NE(*map, nullptr);
  EXPECT_EQ((*map)->Sources(), std::vector<std::string>{"a.ts"});
}

// ---------------------------------------------------------------------------------------------
// Loading.

TEST(CustomRulesLoad, TypeScriptRulesWithAndWithoutOptionalMethods) {
  auto [rules, logger] = Load({Fixture("rules/*.ts"), Fixture("case/*")});
  ASSERT_TRUE(rules) << Text(rules.error());
  // The glob gives a_full.ts and b_minimal.ts, the second pattern gives rule.TS, and each file
  // registers one rule.
  ASSERT_EQ(rules->size(), 3u);
  auto full = Find(*rules, "custom-operation-ids");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Category(), "style");
  EXPECT_EQ(full->Description(), "Operation ids are lower camel case");
  EXPECT_EQ(full->Summary(), "camel ids");
  EXPECT_EQ(full->Link(), "https://example.test/rules/operation-ids");
  EXPECT_EQ(full->DefaultSeverity(), validation::SeverityHint);
  EXPECT_EQ(full->Versions(), (std::vector<std::string>{"3.1", "3.0"}));
  auto minimal = Find(*rules, "custom-minimal");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->Link(), "");
  // A rule that gives no severity is a warning. That differs from a severity that is given but not
  // recognised, which reads as an error.
  EXPECT_EQ(minimal->DefaultSeverity(), validation::SeverityWarning);
  EXPECT_TRUE(minimal->Versions().empty());
  EXPECT_TRUE(Find(*rules, "custom-upper"));  // rule.TS
  EXPECT_TRUE(logger->Lines().empty());
}

// Each stage puts its own prefix on the message: "transpiling rules" for code that cannot be
// translated, "loading rules" for code that fails when executed or registers an unusable rule. A
// bad file fails the load, so no partial rule set is ever returned for these cases.
TEST(CustomRulesLoad, FailuresEndTheWholeLoad) {
  struct Case {
    std::string file;
    std::string want;  // the start of the message, after the file's path is put in
  } cases[] = {
      {"throws_top.js", "loading rules: executing \"@\": "},
      {"import.js", "loading rules: executing \"@\": "},
      {"unknown_import.ts", "transpiling rules: transpiling \"@\": TypeScript errors:\n@:2:20: could not resolve \"left-pad\""},
      {"syntax.ts", "transpiling rules: transpiling \"@\": TypeScript errors:\n@:1:"},
      {"empty_id.js", "loading rules: creating rule from \"@\": rule id() returned empty string"},
      {"no_category.js", "loading rules: creating rule from \"@\": getting rule category: method category not found"},
      {"nil_rule.js", "loading rules: creating rule from \"@\": getting rule id: object is nil"},
  };
  for (const Case& c : cases) {
    const std::string path = Fixture(c.file);
    std::string want = c.want;
    // Puts the real path in for every "@", since one message can name the file twice. Each search
    // starts again at the front, so the loop relies on a path without an "@" of its own.
    for (std::size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, path);
    // A good file before the bad one is not loaded either.
    auto [rules, logger] = Load({Fixture("rules/b_minimal.ts"), path});
    ASSERT_FALSE(rules) << c.file;
    EXPECT_THAT(Text(rules.error()), StartsWith(want)) << c.file;
  }
}

// The time limit covers the top level of a file as well as the run method. The limit is 300 ms,
// and the 20 seconds allowed below leave room for a slow machine while still telling a stopped
// script from one that hangs.
TEST(CustomRulesLoad, TopLevelLoopIsStoppedByTheTimeLimit) {
  auto start = std::chrono::steady_clock::now();
  auto [rules, logger] = Load({Fixture("loop_top.js")}, std::chrono::milliseconds(300));
  ASSERT_FALSE(rules);
  EXPECT_THAT(Text(rules.error()), StartsWith("loading rules: executing \"" + Fixture("loop_top.js") + "\": "));
  EXPECT_THAT(Text(rules.error()), HasSubstr("interrupted"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The order of the expected lines shows the two phases: all paths are resolved first, so both path
// warnings come before the one about none.js, although none.js is first in the list.
TEST(CustomRulesLoad, AFileWithoutRulesIsAWarning) {
  auto [rules, logger] = Load({Fixture("none.js"), Fixture("missing.ts"), Fixture("rules/notes.txt")});
  ASSERT_TRUE(rules) << Text(rules.error());
  EXPECT_TRUE(rules->empty());
  // A path that names no rule file (missing, or of another kind) is told too, so that a
  // mistyped path does not leave its rules out without a word.
  EXPECT_EQ(logger->Lines(), (std::vector<std::string>{
                                 "warn|no rule files (.ts, .js) match|\"" + Fixture("missing.ts") + "\"",
                                 "warn|no rule files (.ts, .js) match|\"" + Fixture("rules/notes.txt") + "\"",
                                 "warn|no rules registered in|" + Fixture("none.js")}));
  // No paths, or no settings: nothing at all.
  auto empty = Load({});
  ASSERT_TRUE(empty.rules);
  EXPECT_TRUE(empty.rules->empty());
}

TEST(CustomRulesLoad, TranspiledFilesAreCachedOnDisk) {
  // A directory of its own, apart from the cache the other loads share, so that the number of
  // entries depends on this test alone.
  const std::string dir = TempDir() + "/disk-cache";
  auto load = [&] {
    Config c;
    c.Logger = std::make_shared<RecordingLogger>();
    Loader loader = NewLoader(&c);
    loader.SetCacheDir(dir);
    engine::CustomRulesConfig settings;
    settings.Paths = {Fixture("throw/rule.ts")};
    return loader.LoadRules(&settings);
  };
  ASSERT_TRUE(load());
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(e.path().extension(), ".js");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  // The transpiler is shared by the whole process and earlier tests have used it, so only the
  // difference between two readings means anything.
  const auto before = js::Transpiler::Default().GetStats();
  auto again = load();
  ASSERT_TRUE(again) << Text(again.error());
  const auto after = js::Transpiler::Default().GetStats();
  EXPECT_EQ(after.compiles, before.compiles);
  EXPECT_EQ(after.hits, before.hits);  // not even the in-memory cache was asked
  // The cached code keeps its source map: positions still map into the .ts file.
  auto errs = (*again)[0]->Run(support::Background(), {}, {});
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_THAT(Text(errs[0]), HasSubstr("rule.ts:17:"));
}

// ---------------------------------------------------------------------------------------------
// Running.

class CustomRulesRun : public ::testing::Test {
 protected:
  // Loads plain.js once for the suite with a limit of one second, the figure the timeout messages
  // below contain. The objects are held through raw pointers and not deleted here, so the rules,
  // the log and the script state carry over from test to test.
  static void SetUpTestSuite() {
    auto [rules, logger] = Load({Fixture("plain.js")}, std::chrono::seconds(1));
    ASSERT_TRUE(rules) << Text(rules.error());
    rules_ = new Rules(std::move(*rules));
    logger_ = new std::shared_ptr<RecordingLogger>(logger);
    doc_ = new std::shared_ptr<OpenAPI>(Doc(kDoc));
  }
  // Runs one rule on the shared document without an index and returns the described results. An
  // unknown id fails the test and gives an empty list, so a null rule is never called.
  std::vector<std::string> RunRule(std::string_view id, const engine::RuleConfig& config = {},
                                   const support::Context& ctx = support::Background()) {
    auto rule = Find(*rules_, id);
    EXPECT_TRUE(rule) << id;
    if (!rule) return {};
    return Describe(rule->Run(ctx, DocumentInfo{*doc_, "api.yaml", nullptr}, config));
  }
  static inline Rules* rules_ = nullptr;
  static inline std::shared_ptr<RecordingLogger>* logger_ = nullptr;
  static inline std::shared_ptr<OpenAPI>* doc_ = nullptr;
};

// The findings come back in the order the script gave them, and neither ends in " node", so
// neither is tied to a place in the document.
TEST_F(CustomRulesRun, ResultsBecomeFindings) {
  EXPECT_EQ(RunRule("custom-plain"),
            (std::vector<std::string>{"error custom-plain first", "warning custom-plain second"}));
  // Neither rule yields a finding or a failure, so a run with nothing to report ends in an empty
  // list and not in an error.
  EXPECT_EQ(RunRule("custom-single"), std::vector<std::string>{});
  EXPECT_EQ(RunRule("custom-nothing"), std::vector<std::string>{});
  EXPECT_EQ(Find(*rules_, "custom-single")->DefaultSeverity(), validation::SeverityError);  // "Hint"
  EXPECT_THAT((*logger_)->Lines(), ::testing::Contains(StartsWith("log|run|")));
}

// A missing or wrongly typed run method does not stop the file from loading; it shows up when the
// rule is run. Each failure is one error naming the rule, and an error thrown by a host function
// also carries the script position.
TEST_F(CustomRulesRun, RunFailuresArePlainErrors) {
  const std::string file = Fixture("plain.js");
  EXPECT_EQ(RunRule("custom-no-run"), std::vector<std::string>{"plain rule custom-no-run has no run method"});
  EXPECT_EQ(RunRule("custom-run-not-fn"), std::vector<std::string>{"plain rule custom-run-not-fn: run is not a function"});
  auto three = RunRule("custom-three-args");
  ASSERT_EQ(three.size(), 1u);
  EXPECT_THAT(three[0], StartsWith("plain rule custom-three-args: " + file + ":"));
  EXPECT_THAT(three[0], HasSubstr("createValidationError requires 4 arguments: severity, ruleId, message, node"));
}

TEST_F(CustomRulesRun, LoopsAreStoppedAndTheRuntimeStaysUsable) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunRule("custom-loop"), std::vector<std::string>{"plain rule custom-loop: execution timeout exceeded (1s)"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // Running another rule of the same file proves that the interrupt was cleared. If it stayed set,
  // this run would be stopped as well.
  EXPECT_EQ(RunRule("custom-plain").size(), 2u);
  // A cancelled lint reaches the running script and is not reported as a timeout.
  auto [ctx, cancel] = support::WithCancel(support::Background());
  // The cancel comes after 100 ms, far ahead of the limit of one second, so a stop by timeout
  // cannot be mistaken for it. The thread holds its own copy of the cancel function.
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  auto cancelled = RunRule("custom-loop", {}, ctx);
  // The join has to come before the ASSERT below: a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the process.
  stopper.join();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_THAT(cancelled[0], StartsWith("plain rule custom-loop: "));
  EXPECT_THAT(cancelled[0], HasSubstr("context canceled"));
  EXPECT_EQ(RunRule("custom-plain").size(), 2u);
}

TEST_F(CustomRulesRun, RulesOfOneFileTakeTurnsAndFilesRunInParallel) {
  auto [other, logger] = Load({Fixture("rules/b_minimal.ts")});
  ASSERT_TRUE(other) << Text(other.error());
  using Clock = std::chrono::steady_clock;
  // Written by the loop thread without a lock, so it may be read only after the join.
  std::vector<std::string> looped;
  std::thread loop([&] { looped = RunRule("custom-loop"); });
  // Gives the loop time to start and take its runtime. Without the pause the other rule could
  // finish before there was anything to wait for.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Another file's runtime is free while this file's loops.
  auto start = Clock::now();
  EXPECT_TRUE((*other)[0]->Run(support::Background(), DocumentInfo{*doc_, "api.yaml", nullptr}, {}).empty());
  // The loop started about 100 ms ago and is stopped after one second. A run that had to wait for
  // it would take about 900 ms, so a bound of 700 ms tells parallel from queued.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(700));
  // A rule of the same file waits for the loop to be stopped, then runs normally.
  EXPECT_EQ(RunRule("custom-plain").size(), 2u);
  loop.join();
  EXPECT_EQ(looped, std::vector<std::string>{"plain rule custom-loop: execution timeout exceeded (1s)"});
}

TEST_F(CustomRulesRun, ContextAndConfigurationBridges) {
  // The fields are what the script saw. With a configured severity, Enabled set to false and a
  // context with a deadline, the second, third and fourth change and the first stays false. The
  // finding itself remains a hint in both runs.
  EXPECT_EQ(RunRule("custom-context"), std::vector<std::string>{"hint custom-context false,true,hint,true"});
  engine::RuleConfig cfg;
  cfg.Severity = validation::SeverityError;
  cfg.Enabled = false;
  auto [ctx, cancel] = support::WithTimeout(support::Background(), std::chrono::seconds(30));
  EXPECT_EQ(RunRule("custom-context", cfg, ctx), std::vector<std::string>{"hint custom-context false,false,error,false"});
  cancel();
}

// The two runs share one runtime, so what the script stores in the first is still there in the
// second. The host object behind it is not: using it raises an error instead of reaching data of a
// finished run.
TEST_F(CustomRulesRun, HostObjectsAreScopedToTheirRun) {
  EXPECT_EQ(RunRule("custom-stash"), std::vector<std::string>{});
  auto later = RunRule("custom-stash");
  ASSERT_EQ(later.size(), 1u);
  EXPECT_THAT(later[0], HasSubstr("host object is no longer available"));
}

TEST_F(CustomRulesRun, ConsoleOutputIsBounded) {
  // The log belongs to the whole suite, so only lines added from this index on are counted.
  const std::size_t before = (*logger_)->Lines().size();
  EXPECT_EQ(RunRule("custom-chatty"), std::vector<std::string>{});
  auto lines = (*logger_)->Lines();
  std::size_t notes = 0, logs = 0;
  for (std::size_t i = before; i < lines.size(); ++i) {
    if (lines[i].starts_with("warn|console output")) ++notes;
    if (lines[i].starts_with("log|line ")) ++logs;
  }
  // The limit announces itself once and not for every dropped line. The bounds on the log lines
  // are wide on purpose: output must get through, but not all of it.
  EXPECT_EQ(notes, 1u);
  EXPECT_GT(logs, 100u);
  EXPECT_LT(logs, 10000u);
}

TEST(CustomRulesRuntime, HeapCapFailsTheRunAndLeavesTheRuntimeUsable) {
  auto config = std::make_shared<Config>();
  // 16 shifted left by 20 bits is 16 MiB, small enough to be filled quickly. The generous time
  // limit below makes memory, not time, the thing that stops the rule.
  config->MaxHeapBytes = std::size_t{16} << 20;
  config->Timeout = std::chrono::seconds(20);
  auto logger = std::make_shared<RecordingLogger>();
  auto rt = NewRuntime(logger, config.get());
  ASSERT_TRUE(rt) << Text(rt.error());
  std::string code;
  {
    auto text = support::fs::OS().ReadFile(Fixture("plain.js"));
    ASSERT_TRUE(text);
    code = *text;
  }
  ASSERT_TRUE((*rt)->RunScript(support::Background(), "plain.js", code));
  auto count = (*rt)->RegisteredRuleCount();
  ASSERT_TRUE(count);
  std::shared_ptr<CustomRule> alloc, plain;
  // Rules are addressed by their index in the runtime. Both that are kept here hold the same
  // runtime, which is what lets the last check show that it survived the failure.
  for (std::size_t i = 0; i < *count; ++i) {
    auto r = NewCustomRule(*rt, i, "plain.js", nullptr, config);
    ASSERT_TRUE(r) << Text(r.error());
    if ((*r)->ID() == "custom-alloc") alloc = *r;
    if ((*r)->ID() == "custom-plain") plain = *r;
  }
  ASSERT_TRUE(alloc && plain);
  auto errs = alloc->Run(support::Background(), {}, {});
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_THAT(Text(errs[0]), StartsWith("rule custom-alloc: "));
  // The engine's heap limit or the cap on all the runtime's memory, whichever comes first.
  EXPECT_THAT(Text(errs[0]), ::testing::AnyOf(HasSubstr("out of memory"), HasSubstr("script memory budget exceeded")));
  EXPECT_EQ(plain->Run(support::Background(), {}, {}).size(), 2u);
}

// The heap cap holds for memory outside the engine's collected heap too: typed arrays,
// WebAssembly memories and string contents stop at the cap, and the next rule runs.
TEST(CustomRulesRuntime, TheHeapCapHoldsForEveryKindOfAllocation) {
  auto config = std::make_shared<Config>();
  config->MaxHeapBytes = std::size_t{64} << 20;
  config->Timeout = std::chrono::seconds(30);
  auto logger = std::make_shared<RecordingLogger>();
  auto rt = NewRuntime(logger, config.get());
  ASSERT_TRUE(rt) << Text(rt.error());
  auto text = support::fs::OS().ReadFile(Fixture("memory/fill.js"));
  ASSERT_TRUE(text);
  ASSERT_TRUE((*rt)->RunScript(support::Background(), "fill.js", *text));
  auto count = (*rt)->RegisteredRuleCount();
  ASSERT_TRUE(count);
  ASSERT_EQ(*count, 3u);
  // The rules run one after another in the same runtime. Each one therefore also shows that memory
  // taken by the one before was given back, or at least did not block the next run.
  for (std::size_t i = 0; i < *count; ++i) {
    auto rule = NewCustomRule(*rt, i, "fill.js", nullptr, config);
    ASSERT_TRUE(rule) << Text(rule.error());
    SCOPED_TRACE((*rule)->ID());
    const auto start = std::chrono::steady_clock::now();
    auto errs = (*rule)->Run(support::Background(), {}, {});
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_THAT(Text(errs[0]), StartsWith("rule " + (*rule)->ID() + ": "));
    EXPECT_THAT(Text(errs[0]), ::testing::AnyOf(HasSubstr("script memory budget exceeded"), HasSubstr("out of memory")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

// The cap is for all rule files of a run together: a file keeping 96 MiB loads alone, but three
// such files would hold more than the 256 MiB they share, and the load fails.
TEST(CustomRulesLoad, RuleFilesShareTheHeapCap) {
  // The cap is divided by the number of files but does not fall below a floor: 256 MiB over 4
  // files is 64 MiB each, while 256 over 100 would be about 2.6 MiB, so the minimum applies.
  EXPECT_EQ(HeapShare(kDefaultMaxHeapBytes, 1), kDefaultMaxHeapBytes);
  EXPECT_EQ(HeapShare(kDefaultMaxHeapBytes, 4), kDefaultMaxHeapBytes / 4);
  EXPECT_EQ(HeapShare(kDefaultMaxHeapBytes, 100), kMinHeapShareBytes);
  auto one = Load({Fixture("memory/keep.js")});
  ASSERT_TRUE(one.rules) << Text(one.rules.error());
  EXPECT_EQ(one.rules->size(), 1u);
  // Copies under three names are needed because a path listed twice is resolved to one file. An
  // equal share for three files is about 85 MiB, less than the 96 MiB each one keeps, so the
  // first, a.js, already fails.
  const std::string dir = TempDir() + "/three-keepers";
  std::filesystem::create_directories(dir);
  std::vector<std::string> three;
  for (const char* name : {"a.js", "b.js", "c.js"}) {
    std::filesystem::copy_file(Fixture("memory/keep.js"), dir + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
    three.push_back(dir + "/" + name);
  }
  auto all = Load(three);
  ASSERT_FALSE(all.rules);
  EXPECT_THAT(Text(all.rules.error()), HasSubstr("a.js"));
  EXPECT_THAT(Text(all.rules.error()),
              ::testing::AnyOf(HasSubstr("script memory budget exceeded"), HasSubstr("out of memory")));
}

// A lint.yaml may not give custom rules a time limit that makes a stuck rule wait for ever.
TEST(CustomRulesLoad, TimeLimitsOutOfRangeAreRefused) {
  // One value lies above the range and one just below it. Both are refused with a message instead
  // of being moved into the range, and no rules are loaded.
  for (auto timeout : {std::chrono::nanoseconds(std::chrono::hours(1000)), std::chrono::nanoseconds(-1)}) {
    auto [rules, logger] = Load({Fixture("rules/b_minimal.ts")}, timeout);
    ASSERT_FALSE(rules);
    EXPECT_THAT(Text(rules.error()), StartsWith("custom rule timeout "));
    EXPECT_THAT(Text(rules.error()), HasSubstr("is out of range: it must be positive and at most 10m0s"));
  }
  // The upper bound is inclusive: exactly ten minutes is accepted.
  auto [rules, logger] = Load({Fixture("rules/b_minimal.ts")}, std::chrono::minutes(10));
  EXPECT_TRUE(rules) << Text(rules.error());
  Config longest;
  longest.Timeout = std::chrono::hours(1000);
  // A limit set on Config directly is handled differently from one in the settings: it is cut to
  // the maximum and gives no error.
  EXPECT_EQ(Config::GetTimeout(&longest), kMaxTimeout);
}

TEST(CustomRulesRuntime, ScriptsReachNothingOfTheHost) {
  auto rt = NewRuntime(std::make_shared<RecordingLogger>(), nullptr);
  ASSERT_TRUE(rt) << Text(rt.error());
  // The value of a script is that of its last expression. Here it is the list of host names found,
  // a bar and three typeof results, so an empty list leaves "|" at the front. Function('return
  // this')() fetches the global object itself, which makes names visible however they were
  // defined.
  auto r = (*rt)->RunScript(support::Background(), "probe.js", R"js(
    var g = Function('return this')();
    var seen = [];
    ["require", "fetch", "XMLHttpRequest", "os", "read", "load", "process", "Deno", "print", "readline",
     "snarf", "environment", "scriptArgs", "quit"].forEach(function (n) {
      if (typeof g[n] !== "undefined") seen.push(n);
    });
    try { require("fs"); seen.push("require call"); } catch (e) {}
    var dyn = "pending";
    try { eval("import('fs')").then(function () { dyn = "loaded"; }, function () { dyn = "refused"; }); }
    catch (e) { dyn = "refused"; }
    seen.join(",") + "|" + typeof registerRule + typeof createValidationError + typeof console.log
  )js");
  ASSERT_TRUE(r) << Text(r.error());
  EXPECT_EQ(r->AsString(), "|functionfunctionfunction");
  // The outcome of the import arrives in a promise callback, after the first script has computed
  // its value. It is therefore read by a second script, which also shows that globals last from
  // one script to the next in a runtime.
  auto dyn = (*rt)->RunScript(support::Background(), "probe2.js", "dyn");
  ASSERT_TRUE(dyn);
  EXPECT_EQ(dyn->AsString(), "refused");
  // The rule globals cannot be replaced.
  auto keep = (*rt)->RunScript(support::Background(), "probe3.js",
                               "registerRule = 1; delete globalThis.registerRule; typeof registerRule");
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->AsString(), "function");
  // A wrong call into the host surfaces as an ordinary script exception, which the script can
  // catch and read.
  auto none = (*rt)->RunScript(support::Background(), "probe4.js", "try { registerRule() } catch (e) { e.message }");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->AsString(), "registerRule requires a rule argument");
}

TEST(CustomRulesRuntime, ExceptionsMapToTheTypeScriptLine) {
  auto [rules, logger] = Load({Fixture("throw/rule.ts")});
  ASSERT_TRUE(rules) << Text(rules.error());
  ASSERT_EQ(rules->size(), 1u);
  auto errs = (*rules)[0]->Run(support::Background(), {}, {});
  ASSERT_EQ(errs.size(), 1u);
  const std::string text = Text(errs[0]);
  EXPECT_THAT(text, StartsWith("rule custom-thrower: " + Fixture("throw/rule.ts") + ":17:"));
  EXPECT_THAT(text, HasSubstr("thrown on purpose"));
  // The error from the run has the rule's name in front, and the mapped position is found further
  // down its chain. Callers can thus get line and column without parsing the text.
  const MappedError* mapped = support::As<MappedError>(errs[0]);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->Line, 17);
  EXPECT_GT(mapped->Column, 0);
  // A thrown value without position gives 0:0.
  MethodResult thrown;
  thrown.status = MethodResult::Status::Threw;
  thrown.text = "oops";
  MappedError bare = MapException(thrown, support::New("oops"), "f.js", nullptr);
  EXPECT_EQ(bare.Error(), "f.js:0:0: oops");
  // Without a source file the position is left out as well, and only the message remains.
  bare.SourceFile.clear();
  EXPECT_EQ(bare.Error(), "oops");
}

// The index and the YAML nodes through the bridges: findings placed on the nodes scripts reach,
// nothing of a run usable in the next.
TEST(CustomRulesRuntime, ScriptsReadTheIndexAndPlaceFindingsOnNodes) {
  auto [rules, logger] = Load({Fixture("indexed.ts")});
  ASSERT_TRUE(rules) << Text(rules.error());
  auto doc = Doc(R"(openapi: 3.1.0
info: {title: Pets, version: "1"}
paths:
  /pets:
    get:
      operationId: list_pets
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema:
                $ref: "#/components/schemas/Pet"
components:
  schemas:
    Pet:
      type: object
      properties:
        id:
          type: integer
          description: the id
        name:
          type: string
)");
  ASSERT_TRUE(doc);
  references::ResolveOptions ro;
  // The resolver is given plain pointers to the document, so the shared pointer must be kept alive
  // while the index is built from it.
  ro.RootDocument = support::reflect::AnyValue(doc.get());
  ro.TargetDocument = support::reflect::AnyValue(doc.get());
  ro.TargetLocation = "api.yaml";
  auto idx = BuildIndex(support::Background(), doc.get(), ro);
  ASSERT_TRUE(idx);
  const std::shared_ptr<const Index> index(std::move(*idx));
  const DocumentInfo info{doc, "api.yaml", index};

  auto errs = Find(*rules, "custom-indexed")->Run(support::Background(), info, {});
  std::vector<std::string> placed;
  for (const auto& e : errs) {
    const auto* f = support::As<validation::Error>(e);
    ASSERT_TRUE(f) << Text(e);
    placed.push_back(std::string(f->Severity.String()) + " " + Text(f->UnderlyingError) + " @" +
                     std::to_string(f->GetLineNumber()) + ":" + std::to_string(f->GetColumnNumber()));
  }
  EXPECT_EQ(placed, (std::vector<std::string>{
                        "warning /paths/~1pets/get: operationId \"list_pets\" @6:7",
                        "hint /components/schemas/Pet: property name @23:11",
                        "hint first key openapi at 1 @1:1",
                    }));
  // The finding shares the node with the document tree: it outlives the run and the document.
  const auto* f = support::As<validation::Error>(errs[0]);
  ASSERT_TRUE(f && f->Node);
  // Content of a mapping alternates keys and values, so index 1 is the value of the first key:
  // first the item for /pets, then its get operation. Comparing addresses shows that the finding
  // holds the very node and not a copy.
  EXPECT_EQ(f->Node.get(), doc->Paths->GetRootNode()->Content[1]->Content[1].get());

  auto keeper = Find(*rules, "custom-keeps-index");
  // The first run only stores what it was given and reports nothing. The second run gets the same
  // index, yet the objects kept from before stay unusable; the script catches both errors and
  // reports them in one hint.
  EXPECT_TRUE(keeper->Run(support::Background(), info, {}).empty());
  auto later = Describe(keeper->Run(support::Background(), info, {}));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0], "hint custom-keeps-index Error: host object is no longer available | "
                      "Error: host object is no longer available");
}

TEST(CustomRulesRuntime, SeverityReader) {
  EXPECT_EQ(ReadSeverity("hint"), validation::SeverityHint);
  EXPECT_EQ(ReadSeverity("warning"), validation::SeverityWarning);
  // Only the exact words "hint" and "warning" are recognised. Everything else, the empty text and
  // a capital letter included, reads as an error, so a misspelled severity becomes stricter and
  // not weaker.
  for (std::string_view t : {"warn", "Warning", "", "error", "info"}) EXPECT_EQ(ReadSeverity(t), validation::SeverityError) << t;
}

// ---------------------------------------------------------------------------------------------
// Through the linter.

TEST(CustomRulesLinter, NewLinterLoadsAndWeighsCustomRules) {
  // The registered loader keeps its cache under the home folder.
  ::setenv("HOME", (TempDir()).c_str(), 1);
  Register();
  auto cfg = engine::NewConfig();
  cfg.Extends = {"all"};
  // The rule declares itself a hint, so the "error" expected at the end can only come from this
  // entry.
  auto override_entry = engine::RuleEntry{};
  override_entry.ID = "custom-operation-ids";
  override_entry.Severity = validation::SeverityError;
  // Disabled together with a pattern does not switch the rule off. The finding "custom says Pets"
  // does not match "ignore me", and it is still in the results.
  auto filter = engine::RuleEntry{};
  filter.ID = "semantic-path-params";
  filter.Disabled = true;
  auto pattern = engine::CompileMatch("ignore me");
  ASSERT_TRUE(pattern);
  filter.Match = *pattern;
  cfg.Rules = {override_entry, filter};
  cfg.CustomRules = engine::CustomRulesConfig{{Fixture("rules/a_full.ts"), Fixture("replace.js")}, {}};
  auto l = NewLinter(cfg);
  ASSERT_TRUE(l) << Text(l.error());
  // The id now leads to the rule from replace.js, as its summary shows. The entry above, written
  // for that id, applies to it too.
  auto replaced = l->Registry().GetRule("semantic-path-params");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->Summary(), "custom path params");
  auto out = l->Lint(support::Background(), DocumentInfo{Doc(kDoc), "api.yaml", nullptr}, {}, nullptr);
  ASSERT_TRUE(out) << Text(out.error());
  std::vector<std::string> custom;
  for (const auto& d : Describe(out->Results)) {
    // Extending "all" brings in many other rules whose findings do not matter here. Only lines
    // that contain "custom" are kept, in the order the linter returned them.
    if (d.find("custom") != std::string::npos) custom.push_back(d);
  }
  EXPECT_EQ(custom, (std::vector<std::string>{"error custom-operation-ids saw api.yaml",
                                              "warning semantic-path-params custom says Pets"}));
}

}  // namespace
}  // namespace openapi::openapi::linter::customrules
