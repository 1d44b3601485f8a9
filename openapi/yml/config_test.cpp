#include "openapi/yml/config.h"

#include <gtest/gtest.h>

#include "support/yaml/yaml.h"

namespace {

namespace yml = openapi::yml;
namespace y = support::yaml;

std::shared_ptr<yml::Config> Detect(std::string_view text) {
  // Tab-indented text is no valid YAML; its bytes alone still give a configuration.
  auto doc = y::Parse(text);
  return yml::GetConfigFromDoc(text, doc ? *doc : nullptr);
}

TEST(Config, DetectsFormatAndIndentation) {
  struct Case {
    std::string_view text;
    std::string format;
    int width;
    std::string style;
    bool trailing;
  };
  const Case cases[] = {
      {"{\n  \"a\": 1\n}\n", "json", 2, "space", true},
      {"{\n    \"a\": {\n        \"b\": 1\n    }\n}", "json", 4, "space", false},
      {"# leading comment\n\n{\"a\": [1,\n\t2,\n\t\t3]}", "json", 1, "tab", false},
      {"a:\n    b: 1\n", "yaml", 4, "space", true},
      {"a:\n\tb: 1\n", "yaml", 1, "tab", true},
      {"a:\n\t\tb: 1\n", "yaml", 2, "tab", true},
      {"a: 1\nb: 2\nc: 3\n", "yaml", 2, "space", true},
      {"", "yaml", 2, "space", false},
      {"a:\r\n   b: 1\r\n", "yaml", 3, "space", true},
      // Indentation past line 10 still counts when nothing was indented before.
      {"a: 1\nb: 2\nc: 3\nd: 4\ne: 5\nf: 6\ng: 7\nh: 8\ni: 9\nj: 10\nk: 11\nl:\n   m: 1\n", "yaml", 3, "space", true},
      {"l:\n      m: 1\n", "yaml", 6, "space", true},
      // A document that is one flow sequence is JSON, like one flow mapping.
      {"[\n  {\"a\": 1}\n]\n", "json", 2, "space", true},
      {"[\n    [\n        1\n    ]\n]", "json", 4, "space", false},
      {"[1, 2]\n", "json", 2, "space", true},
      // A "[" that starts a key of a block mapping, or that is no document at all, is not.
      {"[a, b]: 1\nc:\n    d: 2\n", "yaml", 4, "space", true},
      {"[\n  {\"a\": 1}\n", "yaml", 2, "space", true},
  };
  for (const Case& c : cases) {
    auto cfg = Detect(c.text);
    EXPECT_EQ(cfg->OutputFormat.str(), c.format) << c.text;
    EXPECT_EQ(cfg->OriginalFormat.str(), c.format) << c.text;
    EXPECT_EQ(cfg->Indentation, c.width) << c.text;
    EXPECT_EQ(cfg->IndentationStyle.str(), c.style) << c.text;
    EXPECT_EQ(cfg->TrailingNewline, c.trailing) << c.text;
  }
}

// A flow mapping that begins a later line of a YAML document does not make it JSON: only
// the first significant line decides.
TEST(Config, FlowMappingOnALaterLineStaysYAML) {
  for (std::string_view text : {
           "openapi: 3.1.0\ninfo:\n  {title: Pets, version: 1}\n",
           "a: 1\nb:\n{c: 1}\n",
           "# {not json}\nitems:\n  - {a: 1}\n  - b\n",
       }) {
    auto cfg = Detect(text);
    EXPECT_EQ(cfg->OutputFormat, yml::OutputFormatYAML) << text;
    EXPECT_EQ(cfg->OriginalFormat, yml::OutputFormatYAML) << text;
  }
  // Blank lines, comments and Unicode white space before the brace still leave it first.
  for (std::string_view text : {"\n\n  {\"a\": 1}", "# c\n{\"a\": 1}", "\u00a0\u2003{\"a\": 1}\n"}) {
    EXPECT_EQ(yml::GetConfigFromDoc(text, nullptr)->OutputFormat, yml::OutputFormatJSON) << text;
  }
}

TEST(Config, DetectsStringStyles) {
  // Keys mostly double-quoted.
  auto cfg = Detect("\"a\": x\n\"b\": y\nc: z\n");
  EXPECT_EQ(cfg->KeyStringStyle, y::Style::DoubleQuoted);
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::Default);

  // A quoted number is quoted by necessity and does not count as a value style.
  cfg = Detect("a: '200'\nb: '1e3'\nc: \"x\"\nd: '0x1F'\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::DoubleQuoted);

  // A tie goes to the style seen first.
  cfg = Detect("a: x\nb: 'y'\nc: z\nd: 'w'\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::Default);
  cfg = Detect("a: 'x'\nb: y\nc: z\nd: 'w'\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::SingleQuoted);

  // Only the first five of each count; values inside sequences and behind aliases count.
  cfg = Detect("list: [&v 'a', 'b']\nc: *v\nd: 'e'\ne: f\nf: g\ng: h\nh: i\ni: j\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::SingleQuoted);

  // Numbers, booleans and nulls are no text values; texts that only look like numbers are.
  cfg = Detect("a: 1\nb: true\nc: ~\nd: '1.2.3'\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::SingleQuoted);
  cfg = Detect("a: 'inf'\nb: '-Infinity'\nc: 'NaN'\nd: \"x\"\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::DoubleQuoted);
  // A value out of range is no number.
  cfg = Detect("a: '1e400'\n");
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::SingleQuoted);

  // A JSON source keeps the plain styles, though all its texts are double-quoted.
  cfg = Detect("{\"a\": \"x\", \"b\": \"y\"}");
  EXPECT_EQ(cfg->KeyStringStyle, y::Style::Default);
  EXPECT_EQ(cfg->ValueStringStyle, y::Style::Default);

  // A text without a document, and no tree at all, leave the defaults.
  cfg = Detect("# only a comment\n");
  EXPECT_EQ(cfg->KeyStringStyle, y::Style::Default);
  EXPECT_EQ(yml::GetConfigFromDoc("a: 'b'", nullptr)->ValueStringStyle, y::Style::Default);
}

TEST(Config, TravelsInContexts) {
  const support::Context base;
  EXPECT_EQ(*yml::GetConfigFromContext(yml::ContextWithConfig(base, nullptr)), yml::DefaultConfig());

  auto fresh = yml::GetConfigFromContext(base);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(*fresh, yml::DefaultConfig());
  fresh->Indentation = 8;  // a copy: the default stays as it was
  EXPECT_EQ(yml::DefaultConfig().Indentation, 2);
  EXPECT_NE(yml::GetConfigFromContext(base), fresh);

  auto first = std::make_shared<yml::Config>();
  first->Indentation = 4;
  auto second = std::make_shared<yml::Config>();
  second->OutputFormat = yml::OutputFormatJSON;
  support::Context ctx = yml::ContextWithConfig(base, first);
  EXPECT_EQ(yml::GetConfigFromContext(ctx), first);  // shared, not copied
  EXPECT_EQ(yml::GetConfigFromContext(yml::ContextWithConfig(ctx, second)), second);
  EXPECT_EQ(yml::GetConfigFromContext(yml::ContextWithConfig(ctx, nullptr)), first);
}

TEST(Config, Defaults) {
  const yml::Config& d = yml::DefaultConfig();
  EXPECT_EQ(d.KeyStringStyle, y::Style::Default);
  EXPECT_EQ(d.ValueStringStyle, y::Style::Default);
  EXPECT_EQ(d.Indentation, 2);
  EXPECT_EQ(d.IndentationStyle, yml::IndentationStyleSpace);
  EXPECT_EQ(d.OutputFormat, yml::OutputFormatYAML);
  EXPECT_TRUE(d.OriginalFormat.empty());
  EXPECT_FALSE(d.TrailingNewline);

  EXPECT_EQ(yml::IndentationStyle("tab").ToIndent(), "\t");
  EXPECT_EQ(yml::IndentationStyle("space").ToIndent(), " ");
  EXPECT_EQ(yml::IndentationStyle("Tab").ToIndent(), "");
  EXPECT_EQ(yml::IndentationStyle("").ToIndent(), "");
}

}  // namespace
