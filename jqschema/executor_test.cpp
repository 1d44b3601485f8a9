/*
 * Runs jq programs over schemas and checks the result schemas in three ways. A table pins the
 * exact JSON Schema text for each program, and smaller tests drive options, strict mode, value
 * conversion and state merging directly. The conformance tests then run the real jq and require
 * every value it prints to validate against the inferred schema. The table serves twice, once for
 * exact text and once with random inputs generated from its input schemas. The conformance part
 * needs the jq binary, and its manual examples also need gzip and the installed man page.
 */
#include "jqschema/jqschema.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include "jqschema/test_helpers.h"

namespace jqschema {
namespace {

using namespace testing;  // NOLINT: the package's test helpers
namespace jq = support::jq;

// `owner` is optional, so `.owner` may give null, and `.owner.email` may too although `email` is
// required inside it. The outer object is closed while `owner` is open, so recursion with `..` can
// reach values the schema does not describe.
const char* const kPet = R"(
type: object
required: [id, name, tags]
properties:
  id: {type: integer}
  name: {type: string}
  tags: {type: array, items: {type: string}}
  owner:
    type: object
    required: [email]
    properties:
      email: {type: string}
additionalProperties: false
)";

// `age` is the one optional property, which is why a row reading it has null in play. `kind`
// carries an enum so that rows can show constants surviving `map` and `if`.
const char* const kPets = R"(
type: array
items:
  type: object
  required: [id, kind]
  properties:
    id: {type: integer}
    kind: {type: string, enum: [cat, dog]}
    age: {type: number}
  additionalProperties: false
)";

struct TableCase {
  // Input is the YAML text of a schema. The output is compared as text, so key order and number
  // spelling (`0.0` against `0`) count.
  const char* program;
  const char* input;
  const char* output;  // the result schema as JSON Schema, compact
};

// The rows pin upper bounds, not the tightest schema. `.tags[0]` includes null because `tags` may
// be empty, and `.age // 0` keeps null although jq prints 0 there. With a repeated key the last
// one wins, so `{a: .id, a: .name}` gives a string. Eleven objects with different keys collapse to
// a plain object instead of an `anyOf` of eleven. `empty` yields no schema, which reads here as
// `false`, the schema no value meets.
const TableCase kTable[] = {
    {".name", kPet, R"({"type":["string"]})"},
    {".owner", kPet, R"({"properties":{"email":{"type":["string"]}},"required":["email"],"type":["object","null"]})"},
    {".owner.email", kPet, R"({"type":["string","null"]})"},
    {".tags[]", kPet, R"({"type":["string"]})"},
    {".tags[0]", kPet, R"({"type":["string","null"]})"},
    {"{id, label: .name}", kPet,
     R"({"properties":{"id":{"type":["integer"]},"label":{"type":["string"]}},"required":["id","label"],"type":["object"]})"},
    {"[.tags[] | length]", kPet, R"({"items":{"minimum":0.0,"type":["number"]},"type":["array"]})"},
    {"[.[] | .id]", kPets, R"({"items":{"type":["integer"]},"type":["array"]})"},
    {"map(.kind)", kPets, R"({"items":{"enum":["cat","dog"],"type":["string"]},"type":["array"]})"},
    {".[] | .age // 0", kPets, R"({"type":["number","null"]})"},
    {".[] | if .kind == \"cat\" then .id else .kind end", kPets,
     R"({"anyOf":[{"enum":["cat","dog"],"type":["string"]},{"type":["integer"]}]})"},
    {"try .name catch \"none\"", kPet, R"({"type":["string"]})"},
    {"try .name catch 1", kPet, R"({"anyOf":[{"enum":[1],"type":["integer"]},{"type":["string"]}]})"},
    {"try .name", kPet, R"({"type":["string"]})"},
    {"reduce .[] as $p (0; . + 1)", kPets, R"({"type":["number"]})"},
    {"[..] | length", kPet, R"({})"},
    {"[1, \"x\"]", kPet,
     R"({"items":{},"maxItems":2,"minItems":2,"prefixItems":[{"enum":[1],"type":["integer"]},{"enum":["x"],"type":["string"]}],"type":["array"]})"},
    {".id, .name, .tags", kPet,
     R"({"anyOf":[{"type":["integer"]},{"type":["string"]},{"items":{"type":["string"]},"type":["array"]}]})"},
    {"path(.tags[0])", kPet,
     R"({"items":{},"maxItems":2,"minItems":2,"prefixItems":[{"enum":["tags"],"type":["string"]},{"enum":[0],"type":["integer"]}],"type":["array"]})"},
    {"empty", kPet, "false"},
    {"{a: .id, a: .name}", kPet, R"({"properties":{"a":{"type":["string"]}},"required":["a"],"type":["object"]})"},
    {"{k0: .id}, {k1: .id}, {k2: .id}, {k3: .id}, {k4: .id}, {k5: .id}, {k6: .id}, {k7: .id}, {k8: .id}, "
     "{k9: .id}, {k10: .id}",
     kPet, R"({"type":["object"]})"},
    // Recursion into the open owner object reaches values of unknown type, whose recursion is
    // cut at the depth limit: the cut path outputs Top.
    {"[..]", kPet, R"({})"},
    {"select(.id > 0) | .name", kPet, R"({"type":["string"]})"},
};

TEST(JqSchemaExecute, Table) {
  // The check does not abort, so one run reports every row that differs, each labelled with its
  // program.
  for (auto& c : kTable) EXPECT_EQ(Out(c.program, c.input), c.output) << c.program;
}

TEST(JqSchemaExecute, OptionsAndFailures) {
  auto input = ParseSchema(kPet);
  // No option record is the defaults; a zero record stops at once.
  auto q = jq::Parse(".name");
  ASSERT_TRUE(q);
  auto plain = RunSchema(support::Background(), *q, input);
  ASSERT_TRUE(plain);
  EXPECT_EQ(SchemaJSON(plain->Schema).dump(), R"({"type":["string"]})");
  // The values are positional and follow the member order of `SchemaExecOptions`, so a member
  // inserted there shifts their meaning. A zero `MaxDepth` makes the iteration cap 0 × 1000 = 0,
  // the number in the strict message below.
  SchemaExecOptions zero{0, 0, 0, false, false, false, 0, "", 0, 0, 0, false};
  // A run stopped at the iteration cap widens to Top; in strict mode it fails.
  auto stopped = RunSchema(support::Background(), *q, input, std::span<const SchemaExecOptions>(&zero, 1));
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(isTopSchema(stopped->Schema.get()));
  // The span passed to each run points at this one record, so changing the flag here is enough for
  // the second run to see strict mode.
  zero.StrictMode = true;
  auto strictStop = RunSchema(support::Background(), *q, input, std::span<const SchemaExecOptions>(&zero, 1));
  ASSERT_FALSE(strictStop);
  EXPECT_EQ(strictStop.error().Message(), "exceeded maximum iterations (0) - possible infinite loop");
  auto capped = DefaultOptions();
  capped.LogLevel = "";
  // `MaxDepth` 1 gives a cap of 1 × 1000 iterations. The program built next has 401 keys (`a`,
  // then `a0` to `a399`), enough straight-line code to pass that cap without a loop. Outside
  // strict mode the run still succeeds and only leaves a warning.
  capped.MaxDepth = 1;
  std::string longProgram = "{a: .name";
  for (int i = 0; i < 400; ++i) longProgram += ", a" + std::to_string(i) + ": .name";
  auto longQuery = jq::Parse(longProgram + "}");
  ASSERT_TRUE(longQuery) << longQuery.error().Message();
  auto deep = RunSchema(support::Background(), *longQuery, input, std::span<const SchemaExecOptions>(&capped, 1));
  ASSERT_TRUE(deep);
  EXPECT_NE(std::find(deep->Warnings.begin(), deep->Warnings.end(),
                      "exceeded maximum iterations (1000) - possible infinite loop; widening to Top"),
            deep->Warnings.end());
  auto nil = RunSchema(support::Background(), *q, nullptr);
  ASSERT_FALSE(nil);
  EXPECT_EQ(nil.error().Message(), "invalid input schema: input schema cannot be nil");
  // An unknown function parses, since names are resolved on compiling. The null input is
  // deliberate: the compile error comes back instead of the input error, which pins the order of
  // the two checks.
  auto bad = jq::Parse("nosuch");
  ASSERT_TRUE(bad);
  auto r = RunSchema(support::Background(), *bad, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "failed to compile query: nosuch/0 is not defined");
  // Nothing output: an absent schema, no failure.
  auto none = RunProgram("empty", input);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Schema, nullptr);
  // Warnings are collected only when asked.
  auto two = RunProgram(".id, .name", input);
  ASSERT_TRUE(two);
  EXPECT_NE(std::find(two->Warnings.begin(), two->Warnings.end(), "Merging 2 outputs via Union"), two->Warnings.end());
  auto quiet = DefaultOptions();
  quiet.EnableWarnings = false;
  // The pipe binds more loosely than the comma, so both outputs pass through `length`. Two outputs
  // are merged here as well, which raises a warning under the defaults, so an empty list shows
  // that the switch works.
  auto silent = RunProgram(".id, .name | length", input, quiet);
  ASSERT_TRUE(silent);
  EXPECT_TRUE(silent->Warnings.empty());
  // An unregistered native answers Top with the registry's text.
  auto len = RunProgram(".name | tojson", input);
  ASSERT_TRUE(len);
  EXPECT_TRUE(isTopSchema(len->Schema.get()));
  EXPECT_NE(std::find(len->Warnings.begin(), len->Warnings.end(), "builtin tojson: builtin tojson not implemented"),
            len->Warnings.end());
}

TEST(JqSchemaExecute, StrictMode) {
  auto strict = DefaultOptions();
  strict.StrictMode = true;
  struct Case {
    const char* program;
    const char* error;
  };
  // An empty error text marks a program that must pass. The others fail at different points: a
  // result that is absent, a Top in the finished result together with its recorded cause, and a
  // builtin that fails during the run, reported with its pc and op.
  const Case cases[] = {
      {"empty", "strict mode: result contains Bottom at $"},
      {".name.x", "strict mode: result contains Top at $; cause: property access on non-object type (got string)"},
      {"{a: (.name | tojson)}",
       "error at pc=4 op=call: strict mode: builtin tojson failed: builtin tojson not implemented"},
      {"[.owner]", ""},
  };
  for (auto& c : cases) {
    auto r = RunProgram(c.program, ParseSchema(kPet), strict);
    if (*c.error == '\0') {
      EXPECT_TRUE(r) << c.program << ": " << (r ? "" : r.error().Message());
    } else {
      // This must abort the test, because the next line reads the error, which exists only on
      // failure.
      ASSERT_FALSE(r) << c.program;
      EXPECT_EQ(r.error().Message(), c.error) << c.program;
    }
  }
  auto deep = strict;
  // Nested commas fork the run again and again, so the depth limit of 1 is passed long before the
  // 1000 iterations it also allows. The text therefore names the depth, not the iteration cap.
  deep.MaxDepth = 1;
  auto r = RunProgram("1, (2, (3, 4))", ParseSchema(kPet), deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "strict mode: exceeded maximum execution depth (MaxDepth=1)");
}

TEST(JqSchemaExecute, ValuesAndPaths) {
  struct Case {
    jq::Value v;
    const char* schema;
  };
  // 2.0 becomes an integer constant because it has no fraction. 1e300 is whole too but lies
  // outside the integer range, so it keeps only the type number, as infinity does. The array [1,
  // 2] merges its elements into one enum and records its length as both bounds, while the empty
  // array needs only `maxItems` 0.
  const Case cases[] = {
      {jq::Value{}, R"({"type":["null"]})"},
      {jq::Value{true}, R"({"enum":[true],"type":["boolean"]})"},
      {jq::Value{2.0}, R"({"enum":[2],"type":["integer"]})"},
      {jq::Value{2.5}, R"({"enum":[2.5],"type":["number"]})"},
      {jq::Value{std::numeric_limits<double>::infinity()}, R"({"type":["number"]})"},
      {jq::Value{1e300}, R"({"type":["number"]})"},
      {jq::MakeArray({}), R"({"maxItems":0,"type":["array"]})"},
      {jq::MakeArray({jq::Value{std::int64_t{1}}, jq::Value{std::int64_t{2}}}),
       R"({"items":{"enum":[1,2],"type":["integer"]},"maxItems":2,"minItems":2,"type":["array"]})"},
  };
  for (auto& c : cases) EXPECT_EQ(SchemaJSON(valueToSchema(c.v)).dump(), c.schema) << c.v.JSON();
  // With no segments the path schema is an array of anything with no length bounds, unlike
  // `path(.tags[0])` in the table, whose two segments set both bounds to 2.
  EXPECT_EQ(SchemaJSON(buildPathSchemaFromSegments({})).dump(), R"({"items":{},"type":["array"]})");
}

TEST(JqSchemaExecute, FrontierMerge) {
  SchemaEnv env = newSchemaEnv(support::Background(), DefaultOptions());
  auto code = jq::Compile(*jq::Parse(".[]"));
  ASSERT_TRUE(code);
  // The merge is called without a run, so the code table is filled by hand; each entry gets the op
  // name "iter" and an empty variable key.
  for (const auto& ins : code->GetCodes()) env.codes.push_back(CodeOp{ins.GetOp(), ins.GetValue(), "iter", ""});
  ExecState a = newExecState(ConstString("a"));
  ExecState b = newExecState(StringType());
  // The two states share pc 0 and differ in depth, which must not keep them apart. Merging the
  // constant "a" with any string leaves a plain string, so the enum has to be gone.
  b.depth = 5;
  auto merged = mergeFrontierByPC(env, {a, b});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(getType(merged[0].stack[0]), "string");
  EXPECT_FALSE(merged[0].stack[0]->Enum);
  // Path expressions never join states recording different paths.
  ExecState p1 = newExecState(StringType()), p2 = newExecState(StringType());
  p1.pathMode = p2.pathMode = true;
  p1.currentPath = std::vector<PathSegment>{PathSegment{std::string("a"), false}};
  p2.currentPath = std::vector<PathSegment>{PathSegment{std::string("b"), false}};
  EXPECT_EQ(mergeFrontierByPC(env, {p1, p2}).size(), 2u);
  ExecState plain = newExecState(StringType());
  // Here one state is inside a path expression and the other is not, which also keeps them apart
  // even though their stacks match.
  EXPECT_EQ(mergeFrontierByPC(env, {p1, plain}).size(), 2u);
  // A new state holds its input on the stack and one empty scope, hence `stack:1`, `scopes:1` and
  // `count=0`.
  EXPECT_EQ(shapeKey(plain, true), "stack:1;scopes:1;scope0:count=0;callstack:[]");
}

// ---- conformance against jq

struct Example {
  // Both are texts with the roff escapes undone. The input may hold several JSON values or none,
  // so the reader must be ready for a parse failure.
  std::string program, input;
};

// Collects the examples from the man page, where a line `jq 'PROGRAM'` is followed by its input
// line. A page that is absent or cannot be unpacked gives an empty list, which the caller's
// minimum count turns into a failure.
std::vector<Example> ManualExamples() {
  const char* page = "/usr/share/man/man1/jq.1.gz";
  if (!std::filesystem::exists(page)) {
    ADD_FAILURE() << page << " is missing: install the jq package (scripts/install-deps)";
    return {};
  }
  auto out = support::process::Run(support::process::Command{"gzip", {"-dc", page}});
  if (!out) return {};
  // Undoes three escapes: `\.` and `\-` lose their backslash, and `\e` becomes a backslash, so
  // `\e(.a)` turns into `\(.a)`. Other backslashes stay as they are. The index moves past the
  // second character so that it is not read again.
  auto unroff = [](const std::string& s) {
    std::string o;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '.' || s[i + 1] == '-')) {
        o += s[++i];
      } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'e') {
        o += '\\';
        ++i;
      } else {
        o += s[i];
      }
    }
    return o;
  };
  std::vector<std::string> lines;
  std::stringstream ss(out->Stdout);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  std::vector<Example> examples;
  // Written as `i + 1 < size` so that an empty list ends at once instead of wrapping below zero,
  // and so that the input line after a match exists.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    // The length test rejects a bare `jq '`, whose opening quote would otherwise count as the
    // closing one. For `jq '.foo'`, 9 characters long, the cut takes 9 - 5 = 4 characters from
    // position 4, giving `.foo`.
    if (l.rfind("jq '", 0) != 0 || l.size() < 5 || l.back() != '\'') continue;
    examples.push_back({unroff(l.substr(4, l.size() - 5)), unroff(lines[i + 1])});
  }
  return examples;
}

TEST(JqSchemaConformance, ManualExamplesAreSound) {
  auto examples = ManualExamples();
  // Without a floor, a page laid out differently would yield few examples or none and the loop
  // would pass without testing anything.
  ASSERT_GE(examples.size(), 150u);
  ASSERT_TRUE(support::process::LookPath("jq")) << "jq is missing: install the jq package";
  int ran = 0, precise = 0, skipped = 0, capHits = 0;
  for (auto& e : examples) {
    SCOPED_TRACE(e.program + " on " + e.input);
    json input;
    try {
      input = json::parse(e.input);
    } catch (const std::exception&) {
      ++skipped;  // an input of several values or none
      continue;
    }
    bool ok = false;
    auto outputs = RunJq(e.program, e.input, &ok);
    auto q = jq::Parse(e.program);
    ASSERT_TRUE(q);
    // Printed before the run starts, so if a run hangs or crashes the last line names the program
    // responsible.
    if (std::getenv("JQSCHEMA_TRACE")) std::fprintf(stderr, "%s\n", e.program.c_str());
    auto opts = DefaultOptions();
    opts.LogLevel = "";
    // Recursive library functions are followed to this depth (then widened), which keeps the
    // run short under the sanitizers.
    opts.MaxDepth = 10;
    // The input schema is built from the example's own value, so the result must cover what jq
    // prints for that value.
    auto r = RunSchema(support::Background(), *q, valueToSchema(ToValue(input)),
                       std::span<const SchemaExecOptions>(&opts, 1));
    if (!r) {
      // Only programs the compiler refuses (they read further inputs) may fail. Recursive
      // programs (walk, a user-defined range/3) end because the builtins fold their conditions.
      bool capped = r.error().Message().rfind("exceeded maximum iterations", 0) == 0;
      // A capped run is let through here only to be counted; the check on `capHits` after the loop
      // still fails the test.
      EXPECT_TRUE(capped || r.error().Message().find("not supported") != std::string::npos) << r.error().Message();
      if (capped) ++capHits;
      continue;
    }
    ++ran;
    // Outside strict mode a run that hits the cap succeeds and reports it as a warning, so the
    // warnings have to be searched as well.
    if (std::any_of(r->Warnings.begin(), r->Warnings.end(),
                    [](const std::string& w) { return w.rfind("exceeded maximum iterations", 0) == 0; }))
      ++capHits;
    // When jq prints nothing there is no value to check, and an absent result schema is
    // acceptable.
    if (outputs.empty()) continue;
    ASSERT_TRUE(r->Schema) << "no result schema, but jq printed " << outputs[0];
    // Top accepts every value, so the validation below proves something only for other results.
    // The count is printed, not checked.
    if (!isTopSchema(r->Schema.get())) ++precise;
    EXPECT_EQ(ValidateAll(r->Schema, outputs), "");
  }
  std::printf("manual examples: %d run, %d with a result that is not Top, %d stopped at the iteration cap, %d "
              "skipped (input not one JSON value)\n",
              ran, precise, capHits, skipped);
  // walk(...) and a user-defined range/3 end because the builtins fold their conditions.
  EXPECT_EQ(capHits, 0);
}

TEST(JqSchemaConformance, RandomInstancesOfTheTable) {
  ASSERT_TRUE(support::process::LookPath("jq")) << "jq is missing: install the jq package";
  // The constant seed makes the generator's raw sequence the same in each run, so a failure can be
  // repeated.
  std::mt19937 rng(80);
  for (auto& c : kTable) {
    SCOPED_TRACE(c.program);
    auto input = ParseSchema(c.input);
    auto opts = DefaultOptions();
    opts.LogLevel = "";
    auto r = RunProgram(c.program, input, opts);
    ASSERT_TRUE(r) << r.error().Message();
    std::vector<std::string> instances;
    for (int i = 0; i < 50; ++i) instances.push_back(Generate(input, rng).dump());
    // The instances are checked against the input schema first; otherwise a bad instance could
    // produce outputs that look like an unsound result.
    ASSERT_EQ(ValidateAll(input, instances), "") << "the generator made an invalid instance";
    // jq runs the program on each value of its input stream: one run for all instances.
    std::string stream;
    for (auto& inst : instances) stream += inst + "\n";
    bool ok = false;
    auto outputs = RunJq(c.program, stream, &ok);
    if (outputs.empty()) continue;
    ASSERT_TRUE(r->Schema) << stream;
    // The outputs of all 50 instances come back as one list, not paired with their inputs, so a
    // failure prints the whole stream.
    EXPECT_EQ(ValidateAll(r->Schema, outputs), "") << "inputs\n" << stream;
  }
}

}  // namespace
}  // namespace jqschema
