/*
 * Checks the naming rules and the JSON conversion through the public functions. Tables pair inputs
 * with the exact expected text, and converted expressions are also parsed and reformatted to show
 * that they are valid and already in their final layout. ReadBack works in the opposite direction:
 * it rebuilds a JSON value from the lexed expression, which is compared with the source parsed
 * directly and its numbers widened by AsFloats. The remaining tests cover the fallback to a quoted
 * literal and the limits on size and nesting.
 */
#include "generator/internal/terraform/terraform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>
#include <string>

#include <nlohmann/json.hpp>

#include "support/hcl/hcl.h"
#include "support/reflect/reflect.h"

namespace tf = generator::terraform;
namespace hcl = support::hcl;

namespace {

// Reads the value of a `jsonencode(...)` expression back from its HCL tokens, as JSON.
class ReadBack {
 public:
  explicit ReadBack(hcl::Tokens tokens) {
    for (auto& t : tokens) {
      // Dropping line ends up front lets the reader below ignore layout: members are told apart by
      // their key and equals sign alone.
      if (t.Type != hcl::TokenType::Newline && t.Type != hcl::TokenType::End) t_.push_back(std::move(t));
    }
  }

  // Reads by recursive descent with one token of lookahead. The position only moves forward, so an
  // object serves for one call. A mismatch is recorded as a test failure and reading goes on.
  nlohmann::json Call() {
    Expect(hcl::TokenType::Ident, "jsonencode");
    Expect(hcl::TokenType::OParen, "(");
    nlohmann::json v = Value();
    Expect(hcl::TokenType::CParen, ")");
    if (i_ != t_.size()) ADD_FAILURE() << "tokens after the call";
    return v;
  }

 private:
  const hcl::Token& Next() {
    // Static because a reference to it is returned. Reading past the last token yields this one
    // again and leaves the position alone, so broken input cannot index out of range.
    static const hcl::Token kEnd{};
    return i_ < t_.size() ? t_[i_++] : kEnd;
  }
  void Expect(hcl::TokenType type, const std::string& bytes) {
    const hcl::Token& t = Next();
    EXPECT_TRUE(t.Type == type && t.Bytes == bytes) << "want " << bytes << ", got " << t.Bytes;
  }
  std::string Quoted() {
    // The caller has already consumed the opening quote. With nothing between the quotes the
    // closing one comes next, so it is looked for before a literal is read.
    if (i_ < t_.size() && t_[i_].Type == hcl::TokenType::CQuote) {  // the empty string
      ++i_;
      return "";
    }
    const hcl::Token& lit = Next();
    std::string out, problem;
    // The whole text is expected in a single literal token; the closing quote checked next would
    // fail if the lexer had split it.
    EXPECT_TRUE(hcl::UnescapeQuoted(lit.Bytes, &out, &problem)) << problem;
    Expect(hcl::TokenType::CQuote, "\"");
    return out;
  }
  nlohmann::json Value() {
    const hcl::Token& t = Next();
    switch (t.Type) {
      case hcl::TokenType::Ident:
        if (t.Bytes == "null") return nullptr;
        // Of the three words the conversion writes, null is handled above and true is tested here,
        // which leaves false.
        return t.Bytes == "true";
      case hcl::TokenType::NumberLit:
        return std::strtod(t.Bytes.c_str(), nullptr);
      case hcl::TokenType::Minus: {  // the reader takes a sign as an operator of its own
        // The conversion writes `-2.5` as one token, but lexing its text gives a minus followed by
        // 2.5, so the sign is put back here.
        const hcl::Token& n = Next();
        EXPECT_EQ(n.Type, hcl::TokenType::NumberLit);
        return -std::strtod(n.Bytes.c_str(), nullptr);
      }
      case hcl::TokenType::OQuote:
        return Quoted();
      case hcl::TokenType::OBrack: {
        nlohmann::json arr = nlohmann::json::array();
        // The bounds test ends the loop when the closing bracket is missing, and the Expect after
        // it then reports the failure.
        while (i_ < t_.size() && t_[i_].Type != hcl::TokenType::CBrack) {
          arr.push_back(Value());
          if (i_ < t_.size() && t_[i_].Type == hcl::TokenType::Comma) ++i_;
        }
        Expect(hcl::TokenType::CBrack, "]");
        return arr;
      }
      case hcl::TokenType::OBrace: {
        nlohmann::json obj = nlohmann::json::object();
        while (i_ < t_.size() && t_[i_].Type != hcl::TokenType::CBrace) {
          const hcl::Token& k = Next();
          // A bare key is taken by its bytes whatever the word is, so a member called `null` reads
          // back as a name and not as a value.
          std::string key = k.Type == hcl::TokenType::OQuote ? Quoted() : k.Bytes;
          Expect(hcl::TokenType::Equal, "=");
          obj[key] = Value();
        }
        Expect(hcl::TokenType::CBrace, "}");
        return obj;
      }
      default:
        ADD_FAILURE() << "unexpected token " << t.Bytes;
        return nullptr;
    }
  }

  hcl::Tokens t_;
  std::size_t i_ = 0;
};

// The JSON value with every number as a 64-bit float, the form the conversion promises.
nlohmann::json AsFloats(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_structured()) {
    nlohmann::json out = v;
    // Iterating a JSON object this way visits its values, so the keys of the copy stay as they are
    // while each value is replaced.
    for (auto& e : out) e = AsFloats(e);
    return out;
  }
  return v;
}

TEST(TerraformNames, ProviderTypeName) {
  using support::reflect::AnyValue;
  using Section = std::map<std::string, AnyValue>;
  // Builds the section from literal pairs; emplace keeps the first entry if a key is repeated.
  auto section = [](std::initializer_list<std::pair<const char*, AnyValue>> entries) {
    Section s;
    for (const auto& [k, v] : entries) s.emplace(k, v);
    return s;
  };
  struct Case {
    const char* what;
    Section cfg;
    const char* want;
  } cases[] = {
      {"empty override falls to packageName",
       section({{"providerTypeNameOverride", AnyValue("")}, {"packageName", AnyValue("My Cloud")}}), "my-cloud"},
      {"override wins", section({{"providerTypeNameOverride", AnyValue("acme")}, {"packageName", AnyValue("x")}}),
       "acme"},
      {"packageName not text", section({{"packageName", AnyValue(std::int64_t{3})}}), ""},
      {"override not text", section({{"providerTypeNameOverride", AnyValue(true)}, {"packageName", AnyValue("myCloud")}}),
       "my-cloud"},
      {"neither", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::ProviderTypeName(c.cfg), c.want) << c.what;
}

TEST(TerraformNames, TypeAndAttributeNames) {
  EXPECT_EQ(tf::TypeName("mycloud", "UserGroup"), "mycloud_user_group");
  // Camel case and kebab case spellings of one name have to meet in the same type name.
  EXPECT_EQ(tf::TypeName("mycloud", "user-group"), "mycloud_user_group");
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"createdAt", "created_at"}, {"name_", "name"}, {"name-", "name"}, {"id", "id"}, {"", ""}, {"HTTPServer", "http_server"},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::AttributeName(c.name), c.want) << c.name;
}

TEST(TerraformNames, ResourceNamesAndSchemaVersions) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"user", true},  {"my resource-1", true}, {"ab", true},    {"A_b", true},
      {"a", false},    {"1user", false},        {"user!", false}, {"", false},
      {"_user", false}, {"us\xc3\xa9r", false}, {"user\n", false},
  };
  // The cases include a lone letter, a leading digit or underscore, a non-ASCII letter and a
  // trailing line break, the last of which shows that the whole name is matched and not just its
  // start.
  for (const auto& c : cases) EXPECT_EQ(tf::IsResourceNameValid(c.name), c.valid) << c.name;
  EXPECT_TRUE(tf::IsResourceSchemaVersionValid(0));
  EXPECT_TRUE(tf::IsResourceSchemaVersionValid(3));
  EXPECT_FALSE(tf::IsResourceSchemaVersionValid(-1));
}

TEST(JSONToHCLExpression, ValuesInTheCanonicalLayout) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"b": 1, "a": "x"})", "jsonencode({\n  a = \"x\"\n  b = 1\n})"},
      {"[1, 2]", "jsonencode([1, 2])"},
      {R"("abc")", R"(jsonencode("abc"))"},
      {"true", "jsonencode(true)"},
      {"null", "jsonencode(null)"},
      {"{}", "jsonencode({})"},
      {"[]", "jsonencode([])"},
      {"0.1", "jsonencode(0.1)"},
      {"-2.5", "jsonencode(-2.5)"},
      {"12345678901234567890", "jsonencode(12345678901234567000)"},
      {"1e21", "jsonencode(1000000000000000000000)"},
      {"1.5e-7", "jsonencode(0.00000015)"},
      {"0", "jsonencode(0)"},
      // Keys that are no identifier are quoted; equals signs of a block of members align.
      {R"({"long-name": 1, "x": 2, "a b": 3, "1st": 4})",
       "jsonencode({\n  \"1st\"     = 4\n  \"a b\"     = 3\n  long-name = 1\n  x         = 2\n})"},
      {R"({"o": {"in": [true, null]}, "e": {}})",
       "jsonencode({\n  e = {}\n  o = {\n    in = [true, null]\n  }\n})"},
      // HCL escapes and template introducers.
      {R"("a\"b\\c\nd\te ${x} %{y} $z")", R"(jsonencode("a\"b\\c\nd\te $${x} %%{y} $z"))"},
      {R"("\u0001\u200b")", R"(jsonencode("\u0001\u200b"))"},
      // Strings are NFC: "e" with a combining acute becomes one character.
      {"\"e\\u0301\"", "jsonencode(\"\xc3\xa9\")"},
  };
  for (const auto& c : cases) {
    const std::string got = tf::JSONToHCLExpression(c.json);
    EXPECT_EQ(got, c.want) << c.json;
    // The expression reads back as HCL and is already in the canonical layout.
    const std::string attr = "v = " + got + "\n";
    // A bare expression is no HCL body, which is why an attribute is wrapped around it before
    // parsing.
    auto parsed = hcl::Parse(attr, "x.tf");
    EXPECT_FALSE(parsed.Diags.HasErrors()) << got;
    // Formatting again must change nothing, so generated files stay the same when a user formats
    // them.
    EXPECT_EQ(hcl::Format(attr), attr) << got;
  }
}

TEST(JSONToHCLExpression, ValuesReadBackUnchanged) {
  // The numbers reach both ends of the double range: 1e300 is written as a 1 with 300 zeros, and
  // 5e-324 as `0.`, 323 zeros and a 5. The strings mix escapes with template introducers,
  // including one already doubled, and the keys include an empty one and words that HCL also uses
  // itself.
  const char* inputs[] = {
      R"({"o": {"in": [true, null, false], "deeper": {"k": "v", "kk": {}}}, "e": {}, "list": [{"a": 1, "bb": [2, 3]}, []]})",
      R"([[1, [2, {"x": "y"}]], "s", -1.5e-3, 1e300, 5e-324, 123456.789])",
      R"({"quote\"key": "a\"b\\c\nd\te\r ${x} %{y} $${z} %", "\u00e9t\u00e9": "\u0000\u001f\u007f\u2028"})",
      R"({"": 1, "-": 2, "_x": 3, "for": 4, "null": 5})",
  };
  for (const char* json : inputs) {
    const std::string expr = tf::JSONToHCLExpression(json);
    hcl::Diagnostics diags;
    hcl::Tokens tokens = hcl::Lex(expr, diags);
    // Stops the test here, since tokens from a failed lex would only produce misleading
    // differences below.
    ASSERT_FALSE(diags.HasErrors()) << expr;
    // JSON objects compare by key and value, so the reordering of members does not count as a
    // change.
    EXPECT_EQ(ReadBack(std::move(tokens)).Call(), AsFloats(nlohmann::json::parse(json))) << expr;
  }
}

TEST(JSONToHCLExpression, TextThatCannotBeConvertedComesBackQuoted) {
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {"hello", "\"hello\""},
      {"", "\"\""},
      {"{\"a\": }", "\"{\\\"a\\\": }\""},
      {"tab\there\\", "\"tab\\there\\\\\""},
      {"bad\xff byte", "\"bad\\xff byte\""},
      {"\x01 \xe2\x80\x8b \xc3\xa9", "\"\\x01 \\u200b \xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::JSONToHCLExpression(c.json), c.want) << c.json;
  // The fallback hides the error, so the underlying conversion is called directly. The rest of the
  // message is the parser's own wording, so only the prefix is compared.
  auto err = tf::ConvertJSONToHCL("{\"a\": }");
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Message().starts_with("invalid JSON: ")) << err.error().Message();
}

TEST(JSONToHCLExpression, SizeAndNestingAreBounded) {
  // One level more than allowed, with matching brackets, so the text is valid JSON and only the
  // depth can be refused.
  const std::string deep = std::string(tf::kMaxJSONDepth + 1, '[') + std::string(tf::kMaxJSONDepth + 1, ']');
  auto r = tf::ConvertJSONToHCL(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "JSON example nests deeper than 100 levels");
  // Brackets are printable and need no escape, so the fallback returns them unchanged between
  // quotes.
  EXPECT_EQ(tf::JSONToHCLExpression(deep), "\"" + deep + "\"");

  // Brackets inside strings do not count.
  const std::string inString = "\"" + std::string(300, '[') + "\"";
  EXPECT_TRUE(tf::ConvertJSONToHCL(inString));

  // The deepest accepted value must also be readable as HCL, where the parentheses of the call
  // come on top of its 100 levels.
  const std::string atLimit = std::string(tf::kMaxJSONDepth, '[') + std::string(tf::kMaxJSONDepth, ']');
  auto ok = tf::ConvertJSONToHCL(atLimit);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_FALSE(hcl::Parse("v = " + *ok + "\n", "x.tf").Diags.HasErrors());

  // The two quotes push this string to two bytes over the limit (8388610 against 8388608). It is
  // otherwise valid JSON, so only its size can be the reason for the error.
  const std::string big = "\"" + std::string(tf::kMaxJSONBytes, 'a') + "\"";
  auto tooBig = tf::ConvertJSONToHCL(big);
  ASSERT_FALSE(tooBig);
  EXPECT_NE(tooBig.error().Message().find("larger than the limit"), std::string::npos);
}

}  // namespace
