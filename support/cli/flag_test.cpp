/*
 * Drives flag sets with command lines, direct `Set` calls and raw texts, and compares parsed
 * values, error texts and help listings with exact strings. The table tests build a new set for
 * each row, parse the row's words, then compare either the error message or a one-line summary of
 * changed flags and positional arguments. Both parse tables share one fixture set and one summary
 * helper, so a change to either shifts many expected strings. The remaining tests cover definition
 * faults, typed reads, the bool, integer and CSV text forms, help layout, visiting order and
 * whole-list replacement.
 */
#include "support/cli/flag.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cli = support::cli;

namespace {

// A set with one flag of every kind and shape the parser distinguishes.
cli::FlagSet MakeSet() {
  // `rebuild` is the one text flag here with a no-value default, which is why a word after
  // `--rebuild` stays positional while a word after `--output` becomes its value. Expected strings
  // in several tests depend on these names, shorthands and defaults.
  cli::FlagSet set("test");
  set.Bool("verbose", "v", false, "verbose output");
  set.Bool("all", "a", false, "everything");
  set.Int64("context", "C", 2, "lines of context");
  set.String("output", "o", "summary", "output format");
  set.String("schema", "s", "", "the schema");
  set.StringSlice("tags", "t", {}, "tags to apply");
  cli::Flag* rebuild = set.String("rebuild", "r", "*", "rebuild tests");
  rebuild->NoOptDefVal = "*";
  // Returning by value is sound although the set indexes its flags by raw pointer: the flags live
  // behind shared pointers, so their addresses do not change when the set object moves.
  return set;
}

// A non-empty `error` selects the failure check, and `want` is then ignored.
struct ParseCase {
  std::vector<std::string> args;
  std::string want;  // "name=value" of changed flags in name order, then "| positional..."
  std::string error;
};

// A changed flag contributes a trailing space and a positional argument a leading one, so `a
// --verbose b` yields "verbose=true | a b" and an empty command line yields just "|". Flags left
// at their defaults, such as `output=summary`, do not appear.
std::string Describe(const cli::FlagSet& set) {
  std::string out;
  set.Visit([&](const cli::Flag& f) { out += f.Name + "=" + f.Val->String() + " "; });
  out += "|";
  for (const auto& a : set.Args()) out += " " + a;
  return out;
}

}  // namespace

TEST(FlagParse, TableOfCommandLines) {
  // In `-vao json`, `v` and `a` take their no-value default and the group goes on, then `o` takes
  // the next word; in `-vaojson` it takes the rest of the same word. A flag that needs a value
  // takes the next word even when it starts with a dash, hence `-C -5` and `--schema --output`. An
  // error inside a group names only the failing letter: `-vx` reports `-x`.
  const ParseCase cases[] = {
      {{}, "|", ""},
      {{"--verbose"}, "verbose=true |", ""},
      {{"--verbose=false"}, "verbose=false |", ""},
      {{"-v", "pos"}, "verbose=true | pos", ""},
      {{"--output", "json"}, "output=json |", ""},
      {{"--output=json"}, "output=json |", ""},
      {{"--output="}, "output= |", ""},
      {{"-o", "json"}, "output=json |", ""},
      {{"-o=json"}, "output=json |", ""},
      {{"-ojson"}, "output=json |", ""},
      {{"-vao", "json"}, "all=true output=json verbose=true |", ""},
      {{"-vaojson"}, "all=true output=json verbose=true |", ""},
      {{"-C", "-5"}, "context=-5 |", ""},
      {{"--context=+7"}, "context=7 |", ""},
      {{"a", "--verbose", "b"}, "verbose=true | a b", ""},
      {{"--", "--verbose", "-x"}, "| --verbose -x", ""},
      {{"-"}, "| -", ""},
      {{"--schema", "--output"}, "schema=--output |", ""},
      {{"--tags", "a,b", "--tags", "c"}, "tags=[a,b,c] |", ""},
      {{"--tags=\"a,b\",c"}, "tags=[\"a,b\",c] |", ""},
      {{"--rebuild"}, "rebuild=* |", ""},
      {{"--rebuild=op1,op2"}, "rebuild=op1,op2 |", ""},
      {{"--rebuild", "op1"}, "rebuild=* | op1", ""},
      {{"-r", "op1"}, "rebuild=* | op1", ""},
      {{"-r=op1"}, "rebuild=op1 |", ""},
      {{"--nope"}, "", "unknown flag: --nope"},
      {{"-x"}, "", "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "", "unknown shorthand flag: 'x' in -x"},
      {{"--output"}, "", "flag needs an argument: --output"},
      {{"-o"}, "", "flag needs an argument: 'o' in -o"},
      {{"--context", "abc"}, "", "invalid argument \"abc\" for \"-C, --context\" flag: parsing \"abc\": invalid syntax"},
      {{"--context=9223372036854775808"}, "", "invalid argument \"9223372036854775808\" for \"-C, --context\" flag: parsing \"9223372036854775808\": value out of range"},
      {{"--verbose=yes"}, "", "invalid argument \"yes\" for \"-v, --verbose\" flag: parsing \"yes\": invalid syntax"},
      {{"--tags=a\"b"}, "", "invalid argument \"a\\\"b\" for \"-t, --tags\" flag: parse error on line 1, column 2: bare \" in non-quoted-field"},
      {{"---x"}, "", "bad flag syntax: ---x"},
      {{"--=x"}, "", "bad flag syntax: --=x"},
  };
  for (const auto& c : cases) {
    // The set must be new for each row: `Changed` marks and list values persist, so a reused set
    // would carry flags of earlier rows into the summary.
    cli::FlagSet set = MakeSet();
    support::Error err = set.Parse(c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    if (!c.error.empty()) {
      // An `Error` tests true when it holds a failure. A failed ASSERT leaves the whole test, so
      // later rows are not run, whereas a failed EXPECT lets the loop go on.
      ASSERT_TRUE(err) << line;
      EXPECT_EQ(err.Message(), c.error) << line;
      continue;
    }
    ASSERT_FALSE(err) << line << err.Message();
    EXPECT_EQ(Describe(set), c.want) << line;
  }
}

TEST(FlagParse, UnknownFlagsSkippedWhenAllowed) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A following word that starts with a dash is not swallowed by an unknown flag, so `-v` still
  // takes effect after `--nope`. A value attached with "=" uses up no further word, which leaves
  // `pos` positional. In `-vx` the known letter before the unknown one is still applied.
  const Case cases[] = {
      {{"--nope", "-v", "pos"}, "verbose=true | pos"},
      {{"--nope", "value", "pos"}, "| pos"},  // the word after an unknown flag is taken as its value
      {{"--nope=value", "pos"}, "| pos"},
      {{"-x", "value", "-o", "json"}, "output=json |"},
      {{"-x=1", "pos"}, "| pos"},
      {{"-vx"}, "verbose=true |"},
  };
  for (const auto& c : cases) {
    cli::FlagSet set = MakeSet();
    support::Error err = set.Parse(c.args, {.AllowUnknown = true, .Notices = nullptr});
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(Describe(set), c.want);
  }
}

TEST(FlagParse, DeprecatedFlagWorksAndPrintsNotice) {
  cli::FlagSet set = MakeSet();
  set.Bool("force", "", false, "force generation");
  ASSERT_FALSE(set.MarkDeprecated("force", "as it is now the default behavior"));
  std::ostringstream notices;
  ASSERT_FALSE(set.Parse(std::vector<std::string>{"--force"}, {.AllowUnknown = false, .Notices = &notices}));
  EXPECT_EQ(*set.GetBool("force"), true);
  EXPECT_EQ(notices.str(), "Flag --force has been deprecated, as it is now the default behavior\n");
  EXPECT_EQ(set.MarkDeprecated("verbose", "").Message(), "deprecated message for flag \"verbose\" must be set");
  // The usage text also contains "force", so finding nothing shows that the whole entry is left
  // out, not just the name.
  EXPECT_EQ(set.FlagUsages().find("force"), std::string::npos);
}

TEST(FlagSet, DefinitionFaultsAreReportedNotFatal) {
  cli::FlagSet set("x");
  ASSERT_NE(set.String("name", "n", "", ""), nullptr);
  // The next three definitions fail for different reasons: a repeated name, a shorthand already
  // taken by `name`, and a shorthand of two letters.
  EXPECT_EQ(set.String("name", "", "", ""), nullptr);
  EXPECT_EQ(set.Bool("other", "n", false, ""), nullptr);
  EXPECT_EQ(set.Bool("long", "ab", false, ""), nullptr);
  // Two more faults followed, yet the first one is kept.
  EXPECT_EQ(set.DefinitionError().Message(), "flag redefined: name");
  // A definition fault makes `Parse` fail even with no arguments, so a caller that checks only
  // `Parse` still learns of it.
  EXPECT_EQ(set.Parse(std::vector<std::string>{}).Message(), "flag redefined: name");

  // A separate set is needed because the first would go on reporting its own earlier fault.
  cli::FlagSet second("y");
  second.String("a", "a", "", "");
  second.String("b", "a", "", "");
  EXPECT_EQ(second.DefinitionError().Message(), "shorthand \"a\" of flag \"b\" is already used by flag \"a\"");
}

TEST(FlagSet, TypedReadsAndVisits) {
  cli::FlagSet set = MakeSet();
  ASSERT_FALSE(set.Parse(std::vector<std::string>{"--tags", "x, y", "-C", "5"}));
  EXPECT_EQ(*set.GetInt64("context"), 5);
  EXPECT_EQ(*set.GetString("output"), "summary");
  // The blank after the comma belongs to the second item, as CSV reading does not trim.
  EXPECT_EQ(*set.GetStringSlice("tags"), (std::vector<std::string>{"x", " y"}));
  EXPECT_EQ(set.GetString("context").error().Message(), "trying to get string value of flag of type int");
  EXPECT_EQ(set.GetBool("missing").error().Message(), "flag accessed but not defined: missing");

  std::string all;
  set.VisitAll([&](const cli::Flag& f) { all += f.Name + (f.Changed ? "*" : "") + "=" + f.Val->String() + " "; });
  // A star before "=" marks a changed flag; the one in `rebuild=*` is that flag's default value.
  EXPECT_EQ(all, "all=false context*=5 output=summary rebuild=* schema= tags*=[x, y] verbose=false ");

  ASSERT_FALSE(set.Set("schema", "a.yaml"));
  EXPECT_TRUE(set.Lookup("schema")->Changed);
  EXPECT_EQ(set.Set("nope", "1").Message(), "no such flag -nope");
}

TEST(FlagText, BoolAndIntForms) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(*cli::ParseBool(t), true) << t;
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(*cli::ParseBool(f), false) << f;
  // The check is on whether parsing failed, not on the parsed value. Mixed case such as `tRUE` is
  // refused, so matching is not simply case-insensitive.
  for (std::string_view bad : {"", "yes", "tRUE", "2"}) EXPECT_FALSE(cli::ParseBool(bad)) << bad;

  EXPECT_EQ(*cli::ParseInt64("-5"), -5);
  EXPECT_EQ(*cli::ParseInt64("+5"), 5);
  EXPECT_EQ(*cli::ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(*cli::ParseInt64("-9223372036854775808"), INT64_MIN);
  for (std::string_view bad : {"", "+", "-", "+-1", "1.5", "0x10", " 1", "1 "}) EXPECT_FALSE(cli::ParseInt64(bad)) << bad;
  // One above the largest 64-bit value gets a range error, distinct from the syntax error for
  // malformed text.
  EXPECT_EQ(cli::ParseInt64("9223372036854775808").error().Message(), "parsing \"9223372036854775808\": value out of range");
}

TEST(FlagText, CSVRecords) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
    std::string error;
  };
  // Columns count from 1: in `a"b` the quote is at column 2, and the unclosed `"open` of five
  // characters is reported at column 6, just past its end. Empty text is one empty field, not an
  // empty record.
  const Case cases[] = {
      {"a", {"a"}, ""},
      {"a,b", {"a", "b"}, ""},
      {"", {""}, ""},
      {",", {"", ""}, ""},
      {" a, b", {" a", " b"}, ""},
      {"\"a,b\",c", {"a,b", "c"}, ""},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}, ""},
      {"\"two\nlines\",x", {"two\nlines", "x"}, ""},
      {"a,b\nc,d", {"a", "b"}, ""},
      {"a\r\n", {"a"}, ""},
      {"a\"b", {}, "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"\"ab\"c", {}, "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"\"open", {}, "parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : cases) {
    auto got = cli::ReadCSVRecord(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().Message(), c.error) << c.text;
      continue;
    }
    // The streamed operands are evaluated only when the assertion fails, so `error()` is not
    // called on a successful result.
    ASSERT_TRUE(got) << c.text << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // Three fields each hold one character that forces quoting. The final empty field leaves a
  // trailing comma, which must read back as an empty field for the round trip to hold.
  const std::vector<std::string> fields{"plain", "a,b", "q\"q", "l\nl", ""};
  EXPECT_EQ(cli::WriteCSVRecord(fields), "plain,\"a,b\",\"q\"\"q\",\"l\nl\",");
  EXPECT_EQ(*cli::ReadCSVRecord(cli::WriteCSVRecord(fields)), fields);
}

TEST(FlagUsages, AlignedListingInNameOrder) {
  cli::FlagSet set = MakeSet();
  set.Bool("secret", "", false, "not listed");
  ASSERT_FALSE(set.MarkHidden("secret"));
  set.StringSlice("registry-tags", "", {"a", "b"}, "tags for the bundle (comma-separated list)");
  set.String("multi", "", "", "first line\nsecond line");
  // The widest left part, `--registry-tags strings` with its indent, is 29 characters; three
  // blanks follow, so usage texts and continuation lines start after 32. A default of false, empty
  // text or an empty list is not shown; text defaults are quoted and lists bracketed.
  const std::string want =
      "  -a, --all                     everything\n"
      "  -C, --context int             lines of context (default 2)\n"
      "      --multi string            first line\n"
      "                                second line\n"
      "  -o, --output string           output format (default \"summary\")\n"
      "  -r, --rebuild string[=\"*\"]    rebuild tests (default \"*\")\n"
      "      --registry-tags strings   tags for the bundle (comma-separated list) (default [a,b])\n"
      "  -s, --schema string           the schema\n"
      "  -t, --tags strings            tags to apply\n"
      "  -v, --verbose                 verbose output\n";
  EXPECT_EQ(set.FlagUsages(), want);
}

TEST(FlagSet, SortingOffVisitsAndListsInDefinitionOrder) {
  cli::FlagSet set("cmd");
  set.String("zeta", "z", "", "last by name");
  set.Bool("alpha", "", false, "first by name");
  set.StringSlice("mid", "", {}, "in between");
  // The flags are set in the reverse of their definition order, so the unsorted `Visit` result
  // below cannot be mistaken for the order of changes.
  ASSERT_FALSE(set.Set("alpha", "true"));
  ASSERT_FALSE(set.Set("zeta", "x"));
  auto names = [&](bool changedOnly) {
    std::vector<std::string> out;
    auto collect = [&](const cli::Flag& f) { out.push_back(f.Name); };
    changedOnly ? set.Visit(collect) : set.VisitAll(collect);
    return out;
  };
  EXPECT_EQ(names(false), (std::vector<std::string>{"alpha", "mid", "zeta"}));
  set.SetSortFlags(false);
  EXPECT_EQ(names(false), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(names(true), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(set.FlagUsages(),
            "  -z, --zeta string   last by name\n"
            "      --alpha         first by name\n"
            "      --mid strings   in between\n");
}

TEST(FlagSet, ListValueReplacedAsAWhole) {
  cli::FlagSet set("cmd");
  set.StringSlice("tags", "", {"default"}, "tags");
  // The first `Set` drops the default item, leaving only `x`.
  ASSERT_FALSE(set.Set("tags", "x"));
  auto* list = dynamic_cast<cli::SliceValue*>(set.Lookup("tags")->Val.get());
  ASSERT_NE(list, nullptr);
  // Items are taken as they are: no CSV reading, no trimming.
  const std::vector<std::string> items{"a", " b", "\"q\""};
  ASSERT_FALSE(list->Replace(items));
  EXPECT_EQ(*set.GetStringSlice("tags"), items);
  // A later `Set` appends to the replaced list, as a repeated flag would.
  ASSERT_FALSE(set.Set("tags", "c"));
  // Three replaced items plus `c` make four; had `Set` treated the list as untouched, only one
  // would remain.
  EXPECT_EQ(set.GetStringSlice("tags")->size(), 4u);
  // A plain text value is not a `SliceValue`, so this cast tells list flags from others.
  EXPECT_EQ(dynamic_cast<cli::SliceValue*>(set.String("name", "", "", "")->Val.get()), nullptr);
}
