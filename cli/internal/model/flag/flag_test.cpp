/*
 * Checks the option kinds from declaration to command line: how value texts decode, which enum
 * declarations are refused, what a registered option looks like and how an optional value behaves
 * when a command runs. The cases are mostly tables of inputs and expected texts. Decoded values
 * are compared in one printed form, so a single string shows both the type and the content. Tests
 * that register options build their own commands, so no option carries over from one test to
 * another.
 */
#include "cli/internal/model/flag/flag.h"

#include <gtest/gtest.h>

#include "support/cli/command.h"

namespace flag = cli::model::flag;
namespace fw = support::cli;

namespace {

// Each alternative prints differently: text in quotes, a list as [a|b], a map as {a=1}. The bar
// keeps commas inside items visible, so [a,b|c] is a list of two items.
std::string Show(const flag::Value& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  if (const auto* l = std::get_if<std::vector<std::string>>(&v)) {
    std::string out = "[";
    // The separator is added once something follows the opening bracket, so the first item gets
    // none.
    for (const auto& item : *l) out += (out.size() > 1 ? "|" : "") + item;
    return out + "]";
  }
  std::string out = "{";
  for (const auto& [k, val] : std::get<flag::MapValue>(v)) out += (out.size() > 1 ? "," : "") + k + "=" + val;
  return out + "}";
}

// An empty `error` means the text must decode and `want` is compared; otherwise decoding must fail
// and `want` is ignored.
struct ParseCase {
  flag::Flag declared;
  std::string text;
  std::string want;   // Show() of the value
  std::string error;  // the error's text; "*" for any error
};

// A failed ASSERT leaves only this helper, so the remaining rows of the table still run.
void CheckParse(const ParseCase& c) {
  auto got = c.declared.ParseValue(c.text);
  if (!c.error.empty()) {
    // The streamed part is evaluated only when the assertion fails, which is when `got` holds a
    // value to show.
    ASSERT_FALSE(got) << c.declared.GetName() << " " << c.text << " gave " << Show(*got);
    if (c.error != "*") {
      EXPECT_EQ(got.error().Message(), c.error) << c.text;
    }
    return;
  }
  // Here the message is built only on failure, when `got` holds an error.
  ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
  EXPECT_EQ(Show(*got), c.want) << c.declared.GetName() << " " << c.text;
}

}  // namespace

TEST(FlagKinds, ParseValueTable) {
  const flag::Flag b = flag::BooleanFlag{.Name = "b"};
  const flag::Flag i = flag::IntFlag{.Name = "i"};
  const flag::Flag e = flag::EnumFlag{.Name = "e", .DefaultValue = "json", .AllowedValues = {"json"}};
  const flag::Flag m = flag::MapFlag{.Name = "m"};
  const flag::Flag l = flag::StringSliceFlag{.Name = "l"};
  // The integer rows sit on the limit: 9223372036854775807 is the largest 64-bit value and one
  // more is refused. In the map rows, "a: 1" keeps its inner blank because only the ends of a
  // piece are trimmed, and "a:1,a:2" shows the later key winning. The list row with a quoted "a,b"
  // shows that a comma inside quotes does not split.
  const ParseCase cases[] = {
      {b, "TRUE", "true", ""},
      {b, "0", "false", ""},
      {b, "yes", "", "parsing \"yes\": invalid syntax"},
      {i, "-5", "-5", ""},
      {i, "9223372036854775807", "9223372036854775807", ""},
      {i, "9223372036854775808", "", "parsing \"9223372036854775808\": value out of range"},
      {i, "12a", "", "*"},
      {e, "xml", "\"xml\"", ""},  // membership is the command's business
      {m, "", "{}", ""},
      {m, "null", "{}", ""},
      {m, "{\"a\":\"1\"}", "{a=1}", ""},
      {m, "{\"a\":1}", "", "*"},
      {m, "{\"a\":\"1\"} x", "", "*"},
      {m, "{\"a\":", "", "*"},
      {m, "a:1,b:2", "{a=1,b=2}", ""},
      {m, " \"a:1\" ,,b:2,", "{a=1,b=2}", ""},
      {m, "a: 1", "{a= 1}", ""},
      {m, "a:1:2", "", "invalid map format"},
      {m, "novalue", "", "invalid map format"},
      {m, "a:1,a:2", "{a=2}", ""},
      {m, ":", "{=}", ""},
      {m, " {\"a\":\"1\"}", "{{\"a\"=\"1\"}}", ""},  // not JSON: cut at its colons
      {m, "url:https://x", "", "invalid map format"},
      {m, "{\"url\":\"https://x\"}", "{url=https://x}", ""},
      {l, "[]", "[]", ""},
      {l, "[a,b]", "[a|b]", ""},
      {l, "[\"a,b\",c]", "[a,b|c]", ""},
      {l, "[a\"b]", "", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {l, "[ a,b]", "[ a|b]", ""},
      {l, "x", "", "*"},
      {l, "", "", "*"},
  };
  for (const auto& c : cases) CheckParse(c);
}

// Covers the order of the checks in `EnumFlag::Init` as well as their texts, since one declaration
// can break several rules at once.
TEST(FlagKinds, EnumDeclarationChecks) {
  struct Case {
    flag::EnumFlag declared;
    std::string error;
  };
  // An empty list is refused even for a required flag, because that check comes first. The text
  // with two blanks in a row comes from printing an empty default. The last row lists an empty
  // text as allowed, which is the way to get past the membership check and reach the final one.
  const Case cases[] = {
      {{.Name = "o", .DefaultValue = "json", .AllowedValues = {"summary", "console", "json"}}, ""},
      {{.Name = "o", .DefaultValue = "xml", .AllowedValues = {"summary", "console", "json"}}, "default value xml is not in the list of allowed values"},
      {{.Name = "o", .DefaultValue = "json", .AllowedValues = {}}, "allowed values must not be empty"},
      {{.Name = "o", .Required = true, .DefaultValue = "json", .AllowedValues = {}}, "allowed values must not be empty"},
      {{.Name = "o", .Required = true, .DefaultValue = "", .AllowedValues = {"webhooks"}}, ""},
      {{.Name = "o", .DefaultValue = "", .AllowedValues = {"a"}}, "default value  is not in the list of allowed values"},
      {{.Name = "o", .DefaultValue = "", .AllowedValues = {"", "a"}}, "default value must not be empty if the flag is not required"},
  };
  for (const auto& c : cases) {
    // A fresh command for each row: all rows use the name "o", and a second registration under it
    // would be refused.
    fw::Command cmd("x");
    support::Error err = c.declared.Init(cmd);
    EXPECT_EQ(err ? err.Message() : "", c.error) << c.declared.DefaultValue;
    EXPECT_EQ(cmd.Flags().Lookup("o") != nullptr, c.error.empty()) << "registered only when valid";
    if (c.error.empty()) {
      // The default is stored as declared, the empty one of a required flag included.
      EXPECT_EQ(cmd.Flags().Lookup("o")->DefValue, c.declared.DefaultValue);
    }
  }
}

// Registers options of several kinds on one command and reads back what the framework stored for
// them.
TEST(FlagKinds, RegistrationAndMarks) {
  fw::Command cmd("x");
  const flag::Flag flags[] = {
      flag::StringFlag{.Name = "schema", .Shorthand = "s", .Description = "the schema", .Required = true,
                       .AutocompleteFileExtensions = {".yaml", ".yml", ".json"}},
      flag::BooleanFlag{.Name = "pinned", .Description = "pin", .Hidden = true},
      flag::BooleanFlag{.Name = "force", .Description = "Force", .Deprecated = true,
                        .DeprecationMessage = "as it is now the default behavior"},
      flag::IntFlag{.Name = "context", .Shorthand = "C", .DefaultValue = 2},
      flag::MapFlag{.Name = "urls", .DefaultValue = flag::MapValue{}},
      flag::MapFlag{.Name = "absent"},
      flag::MapFlag{.Name = "pairs", .DefaultValue = flag::MapValue{{"b", "2"}, {"a", "q\"1"}}},
      flag::StringSliceFlag{.Name = "tags", .Shorthand = "t", .Description = "A list of tags to apply", .DefaultValue = {"x"}},
  };
  // `Init` returns an error that converts to true on failure, so false is the good outcome.
  // Stopping here keeps the lookups below from dereferencing null.
  for (const auto& f : flags) ASSERT_FALSE(f.Init(cmd)) << f.GetName();
  const fw::FlagSet& set = cmd.Flags();
  // The required mark is stored as an annotation holding the single text "true".
  EXPECT_EQ(set.Lookup("schema")->Annotations.at(std::string(fw::kRequiredAnnotation)), std::vector<std::string>{"true"});
  EXPECT_EQ(set.Lookup("schema")->Annotations.at("autocomplete_extensions"), (std::vector<std::string>{".yaml", ".yml", ".json"}));
  EXPECT_EQ(set.Lookup("schema")->Shorthand, "s");
  EXPECT_TRUE(set.Lookup("pinned")->Hidden);
  EXPECT_EQ(set.Lookup("force")->Deprecated, "as it is now the default behavior");
  EXPECT_EQ(set.Lookup("context")->DefValue, "2");
  // Three map defaults side by side: a present but empty map gives {}, an absent one gives null,
  // and a filled one comes out sorted by key, with the quote inside its value escaped.
  EXPECT_EQ(set.Lookup("urls")->DefValue, "{}");
  EXPECT_EQ(set.Lookup("absent")->DefValue, "null");
  EXPECT_EQ(set.Lookup("pairs")->DefValue, "{\"a\":\"q\\\"1\",\"b\":\"2\"}");
  EXPECT_EQ(set.Lookup("tags")->Usage, "A list of tags to apply (comma-separated list)");
  // The list default is shown in brackets, the form that `StringSliceFlag::ParseValue` takes
  // apart.
  EXPECT_EQ(set.Lookup("tags")->DefValue, "[x]");
  EXPECT_EQ(set.Lookup("force")->Val->Type(), "bool");

  // A deprecation needs its message; a name declared twice is refused.
  fw::Command other("y");
  // The option is registered before its missing message is refused, and it stays on the command.
  // The next check relies on that: the same name then counts as redefined.
  EXPECT_EQ(flag::Flag(flag::BooleanFlag{.Name = "old", .Deprecated = true}).Init(other).Message(),
            "deprecated message for flag \"old\" must be set");
  EXPECT_EQ(flag::Flag(flag::StringFlag{.Name = "old"}).Init(other).Message(), "flag redefined: old");
}

// Runs real command lines, because whether a following word becomes the value or stays positional
// is decided while the framework parses them.
TEST(FlagKinds, OptionalValueOnTheCommandLine) {
  struct Case {
    std::string default_value;
    std::vector<std::string> args;
    std::string value;
    // Tells a given option from an untouched one where the value cannot: no option and a bare
    // `--rebuild` both leave "*".
    bool changed;
    std::string positional;
  };
  // The fourth and fifth rows pass the same words. With the default "*", op1 stays positional;
  // with an empty default the option needs a value and takes op1.
  const Case cases[] = {
      {"*", {}, "*", false, ""},
      {"*", {"--rebuild"}, "*", true, ""},
      {"*", {"--rebuild=op1,op2"}, "op1,op2", true, ""},
      {"*", {"--rebuild", "op1"}, "*", true, "op1"},
      {"", {"--rebuild", "op1"}, "op1", true, ""},
  };
  for (const auto& c : cases) {
    fw::Command cmd("tests");
    ASSERT_FALSE(flag::Flag(flag::StringFlagWithOptionalValue{.Name = "rebuild", .DefaultValue = c.default_value}).Init(cmd));
    std::string positional;
    // The positional words are joined without a separator, which is enough for rows with at most
    // one of them.
    cmd.Run = [&](fw::Command&, std::span<const std::string> args) {
      for (const auto& a : args) positional += a;
      return support::Error();
    };
    ASSERT_FALSE(cmd.Execute(c.args));
    // Looked up after the run, so the value and the changed mark reflect the parsed arguments.
    const fw::Flag* f = cmd.Flags().Lookup("rebuild");
    EXPECT_EQ(f->Val->String(), c.value);
    EXPECT_EQ(f->Changed, c.changed);
    EXPECT_EQ(positional, c.positional);
  }
}
