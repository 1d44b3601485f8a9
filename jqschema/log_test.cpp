/*
 * These tests pin down the logger and the short schema summaries that go into its records. Output
 * is captured in string streams, so level filtering, record layout and field order are compared as
 * exact text. Loggers are compared by pointer where the same instance must come back. The last
 * test follows the level from the run options into the environment that a run is given.
 */
#include "jqschema/log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "jqschema/test_helpers.h"

namespace jqschema {
namespace {

using namespace testing;  // NOLINT: the package's test helpers

TEST(JqSchemaLog, Levels) {
  EXPECT_EQ(ParseLogLevel("debug"), LogLevelDebug);
  EXPECT_EQ(ParseLogLevel("Error"), LogLevelError);
  EXPECT_EQ(ParseLogLevel("info"), LogLevelInfo);
  // Unknown names, the empty string and the upper-case "WARN" all have to end at the warning
  // level, so a mistyped setting still lets warnings through. The streamed text names the input
  // that failed.
  for (const char* t : {"warning", "fatal", "", "WARN"}) EXPECT_EQ(ParseLogLevel(t), LogLevelWarn) << t;
  EXPECT_EQ(String(LogLevelDebug), "DEBUG");
  // A value outside the enumeration must still give printable text.
  EXPECT_EQ(String(static_cast<LogLevel>(7)), "UNKNOWN");
}

TEST(JqSchemaLog, RecordsAndFields) {
  std::ostringstream out;
  auto log = NewLogger(out, LogLevelWarn);
  log->Infof("dropped %d", 1);
  log->Debugf("dropped");
  EXPECT_FALSE(log->IsEnabled(LogLevelInfo));
  log->Warnf("kept %s", "w");
  log->Errorf("kept e");
  auto lines = out.str();
  // Two records, each "[LEVEL] <time>Z message".
  auto nl = lines.find('\n');
  ASSERT_NE(nl, std::string::npos) << lines;
  auto first = lines.substr(0, nl), second = lines.substr(nl + 1);
  EXPECT_EQ(first.rfind("[WARN] ", 0), 0u) << lines;
  // The newline was cut off with the split, so the tail is eight characters here; the second
  // record keeps its newline and needs nine.
  EXPECT_EQ(first.substr(first.size() - 8), "Z kept w") << lines;
  // "[WARN] " takes seven characters and the year four, so index 11 must hold the first dash of
  // the date.
  EXPECT_EQ(first[7 + 4], '-') << lines;
  EXPECT_EQ(second.rfind("[ERROR] ", 0), 0u) << lines;
  EXPECT_EQ(second.substr(second.size() - 9), "Z kept e\n") << lines;
  // With no fields to add, the same logger comes back instead of a new one.
  EXPECT_EQ(log->With({}), log);
  std::ostringstream out2;
  auto base = NewLogger(out2, LogLevelDebug)->With({{"b", std::int64_t{2}}, {"a", std::string("x")}});
  // The derived logger replaces b and adds two fields, while base must go on printing b=2. Fields
  // come out sorted by key, not in the order given, and text containing a space is quoted.
  auto derived = base->With({{"b", std::string("two words")}, {"lvl", LogLevelInfo}, {"ok", true}});
  derived->Infof("m");
  base->Infof("n");
  auto text = out2.str();
  EXPECT_NE(text.find(" m a=x b=\"two words\" lvl=INFO ok=true\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" n a=x b=2\n"), std::string::npos) << text;
  auto noop = newNoopLogger();
  EXPECT_FALSE(noop->IsEnabled(LogLevelError));
  EXPECT_EQ(noop->With({{"a", true}}), noop);
}

TEST(JqSchemaLog, Timestamps) {
  textFormatter f = newTextFormatter();
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1740824430));
  EXPECT_EQ(f.format(at, LogLevelInfo, "Starting symbolic execution",
                     {{"exec", std::string("e123456")}, {"codes", std::int64_t{12}}}),
            "[INFO] 2025-03-01T10:20:30Z Starting symbolic execution codes=12 exec=e123456\n");
  // The fraction loses its trailing zero: 250 ms prints as .25, and a whole second prints no
  // fraction.
  EXPECT_EQ(f.format(at + std::chrono::milliseconds(250), LogLevelWarn, "m", {}), "[WARN] 2025-03-01T10:20:30.25Z m\n");
  f.includeTimestamp = false;
  EXPECT_EQ(f.format(at, LogLevelDebug, "m", {}), "[DEBUG] m\n");
}

TEST(JqSchemaLog, Summaries) {
  // Properties are added from 'g' downwards, so a summary that starts with a proves that the names
  // are sorted.
  auto props = [](int n) {
    std::vector<std::pair<std::string, SchemaPtr>> p;
    for (int i = 0; i < n; ++i) p.emplace_back(std::string(1, static_cast<char>('g' - i)), StringType());
    return BuildObject(p, {});
  };
  struct Case {
    SchemaPtr s;
    const char* want;
  };
  // Lists stop after five entries and count the rest: seven enum values print as 1 to 5 and then
  // +2. With the depth argument 1, one nested array is still named and its content becomes "...".
  const Case cases[] = {
      {nullptr, "Bottom"},
      {Top(), "Top"},
      {ParseSchema("type: string\nenum: [a, b]"), "string(enum:(a,b))"},
      {ParseSchema("type: integer\nenum: [1, 2, 3, 4, 5, 6, 7]"), "integer(enum:(1,2,3,4,5,+2))"},
      {BuildObject({{"c", StringType()}, {"a", StringType()}, {"b", StringType()}}, {}), "object{a,b,c}"},
      {props(7), "object{a,b,c,d,e,+2}"},
      {ArrayType(ArrayType(StringType())), "array[array[...]]"},
      {BuildArray(nullptr, {StringType(), NumberType()}), "tuple[len=2, head=string]"},
      {ParseSchema("type: string\nformat: date"), "string(date)"},
      {ParseSchema("anyOf: [{type: string}, {type: integer}, {type: boolean}, {type: 'null'}, {type: object}]"),
       "anyOf(5)"},
  };
  for (auto& c : cases) EXPECT_EQ(schemaTypeSummary(c.s, 1), c.want);
  // A comma inside a value has to be quoted, because the lists are joined with commas.
  EXPECT_EQ(prettyYAMLScalar(ConstString("a,b")->Enum->at(0)), "\"a,b\"");
  EXPECT_EQ(prettyYAMLScalar(ConstString("abc")->Enum->at(0)), "abc");
  auto map = std::make_shared<support::yaml::Node>();
  map->Kind = support::yaml::Kind::Mapping;
  EXPECT_EQ(prettyYAMLScalar(map), canonicalizeYAMLNode(map));
  // A limit of zero means no limit.
  EXPECT_EQ(truncateList({"a", "b", "c"}, 0), "a,b,c");
  EXPECT_EQ(truncateList({"a", "b", "c"}, 2), "a,b,+1");
}

TEST(JqSchemaLog, RunLogsNothingWithoutLevel) {
  // With LogLevel empty the run gets the logger that discards everything.
  auto opts = DefaultOptions();
  opts.LogLevel = "";
  auto env = newSchemaEnv(support::Background(), opts);
  EXPECT_EQ(env.logger, newNoopLogger());
  opts.LogLevel = "debug";
  EXPECT_TRUE(newSchemaEnv(support::Background(), opts).logger->IsEnabled(LogLevelDebug));
}

}  // namespace
}  // namespace jqschema
