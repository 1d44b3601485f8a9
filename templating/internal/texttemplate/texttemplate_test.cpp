/*
 * Runs small templates through parse and execute and compares the output, or the error's text,
 * with what the language promises. The records in tttest are described to the reflection library,
 * and Fixture fills one that the table of the first test reads through Value::Shared. The later
 * tests work on sets: handles made with New share functions and definitions with the handle they
 * came from, so the order of Parse calls within a test matters. The last ones check the nesting
 * limits and call the escapers and printers directly, without a template.
 */
#include "templating/internal/texttemplate/texttemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace tt = templating::texttemplate;

namespace tttest {
struct Param;
VANTOREL_DECLARE(Param);
struct Param {
  std::string Name;
  bool Required = false;
};
struct Base;
VANTOREL_DECLARE(Base);
struct Base {
  std::string Kind;
};
struct Op;
VANTOREL_DECLARE(Op);
// Base is registered as an embedded record, so its Kind must be reachable both as .Kind (promoted)
// and as .Base.Kind.
struct Op : Base {
  std::string OperationID;
  int Count = 0;
  std::vector<Param> Params;
  std::map<std::string, std::string> Tags;
  std::shared_ptr<Param> Body;
  std::optional<std::string> Summary;
  // Registered below like the other fields, yet a template must get the unexported-field error for
  // it, not the one for an unknown name.
  std::string secret;
};
VANTOREL_RECORD(Param, "ast.Param", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Required, ""));
VANTOREL_RECORD(Base, "ast.Base", VANTOREL_FIELD(Kind, ""));
VANTOREL_RECORD(Op, "ast.Op", VANTOREL_BASE(Base, ""), VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Count, ""), VANTOREL_FIELD(Params, ""),
                VANTOREL_FIELD(Tags, ""), VANTOREL_FIELD(Body, ""), VANTOREL_FIELD(Summary, ""),
                VANTOREL_FIELD(secret, ""));
}  // namespace tttest

namespace {

// Body and Summary stay unset on purpose: the rows that expect <nil>, the else branch and the nil
// pointer error depend on it.
std::shared_ptr<tttest::Op> Fixture() {
  auto op = std::make_shared<tttest::Op>();
  op->OperationID = "listPets";
  op->Kind = "op";
  op->Count = 2;
  op->Params = {{"limit", false}, {"id", true}};
  op->Tags = {{"b", "2"}, {"a", "1"}};
  return op;
}

struct Row {
  const char* text;
  const char* want;  // output, or the error's text when it starts with "template:"
};

TEST(TextTemplate, ExecutesOverHostRecords) {
  auto op = Fixture();
  // Columns in the expected errors are byte offsets counted from 0. In {{.Body.Name}} the 7 is the
  // second dot, where the lookup on the nil Body fails; in {{.Nope}} the 2 is the first dot, just
  // after the braces.
  const Row rows[] = {
      {"{{.OperationID}}/{{.Count}}", "listPets/2"},
      {"{{range .Params}}{{.Name}}{{if .Required}}!{{end}},{{end}}", "limit,id!,"},
      {"{{range $k, $v := .Tags}}{{$k}}={{$v}};{{end}}", "a=1;b=2;"},
      {"{{.Tags.b}}|{{index .Tags \"a\"}}|{{.Tags.zz}}", "2|1|<no value>"},
      {"{{len .Params}} {{(index .Params 1).Name}}", "2 id"},
      {"{{.Body}}|{{.Summary}}|{{if .Body}}x{{else}}none{{end}}", "<nil>|<nil>|none"},
      {"{{.Body.Name}}", "template: t:1:7: executing \"t\" at <.Body.Name>: nil pointer evaluating *ast.Param.Name"},
      {"{{.Nope}}", "template: t:1:2: executing \"t\" at <.Nope>: can't evaluate field Nope in type ast.Op"},
      {"{{.secret}}", "template: t:1:2: executing \"t\" at <.secret>: secret is an unexported field of struct type ast.Op"},
      {"{{with .Params}}{{range .}}{{.Name}} {{end}}{{end}}", "limit id "},
      {"{{eq (index .Params 0) (index .Params 0)}}", "true"},
      {"{{printf \"%s has %d\" .OperationID .Count}}", "listPets has 2"},
      {"{{.Kind}}/{{.Base.Kind}}", "op/op"},
  };
  for (const auto& r : rows) {
    auto t = tt::Template::Make("t");
    // Parsing has to succeed in these rows, so an expected "template:" text is always an execution
    // error.
    ASSERT_FALSE(t->Parse(r.text)) << r.text;
    auto out = t->Execute(tt::Value::Shared(op));
    std::string got = out ? *out : out.error().Message();
    EXPECT_EQ(got, r.want) << r.text;
  }
}

TEST(TextTemplate, HostFunctionsAndTheirFailures) {
  auto t = tt::Template::Make("f");
  t->Funcs({{"upper",
             [](std::span<const tt::Value> a) -> support::Result<tt::Value> {
               std::string s = a.empty() ? "" : a[0].AsString();
               // toupper is undefined for negative values, which a plain char can hold, hence the
               // cast.
               for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
               return tt::Value(s);
             }},
            {"fail", [](std::span<const tt::Value>) -> support::Result<tt::Value> {
               return std::unexpected(support::New("boom"));
             }},
            {"throws", [](std::span<const tt::Value>) -> support::Result<tt::Value> {
               std::vector<int> v;
               // at(3) on an empty vector throws std::out_of_range; the executor has to turn the
               // exception into an ordinary error.
               return tt::Value(v.at(3));
             }}});
  ASSERT_FALSE(t->Parse("{{\"ab\" | upper}}{{upper \"c\"}}"));
  EXPECT_EQ(*t->Execute(tt::Value()), "ABC");

  // "g" belongs to the same set, so it sees fail without another call of Funcs.
  auto f = t->New("g");
  ASSERT_FALSE(f->Parse("x\n{{fail 1}}"));
  auto err = f->Execute(tt::Value());
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(), "template: g:2:2: executing \"g\" at <fail 1>: error calling fail: boom");

  auto h = t->New("h");
  ASSERT_FALSE(h->Parse("{{throws}}"));
  auto err2 = h->Execute(tt::Value());
  ASSERT_FALSE(err2);
  // Just the prefix is compared, because the exception's own text differs between standard
  // libraries.
  EXPECT_NE(err2.error().Message().find("error calling throws: "), std::string::npos) << err2.error().Message();

  // A function must exist when the template is parsed.
  EXPECT_EQ(t->New("u")->Parse("{{nosuch}}").Message(), "template: u:1: function \"nosuch\" not defined");
}

TEST(TextTemplate, SetsShareDefinitions) {
  auto base = tt::Template::Make("__base__");
  // One Parse adds two members: "item" from the define, and "a" with the remaining text "A" as its
  // body.
  ASSERT_FALSE(base->New("a")->Parse("{{define \"item\"}}<{{.}}>{{end}}A"));
  auto b = base->New("b");
  ASSERT_FALSE(b->Parse("{{template \"item\" 1}}{{template \"a\"}}"));
  EXPECT_EQ(*b->Execute(tt::Value()), "<1>A");
  // "__base__" is missing from the list because its handle was made but never given a body.
  EXPECT_EQ(base->DefinedTemplates(), (std::vector<std::string>{"a", "b", "item"}));
  // An empty body does not replace a parsed one.
  ASSERT_FALSE(base->New("item")->Parse("  "));
  EXPECT_EQ(*b->Execute(tt::Value()), "<1>A");
  EXPECT_FALSE(base->New("never")->Execute(tt::Value()));
}

TEST(TextTemplate, BoundsNestingAndRecursion) {
  std::string deep;
  // The ifs are never closed, so the error must come from the depth limit before the parser
  // reaches the end of the text and misses an {{end}}.
  for (int i = 0; i < tt::kMaxParseDepth + 5; ++i) deep += "{{if 1}}";
  auto t = tt::Template::Make("deep");
  auto err = t->Parse(deep);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("max nesting depth"), std::string::npos) << err.Message();

  std::string parens = "{{" + std::string(3000, '(') + "1" + std::string(3000, ')') + "}}";
  EXPECT_TRUE(tt::Template::Make("p")->Parse(parens));

  auto r = tt::Template::Make("r");
  // The template calls itself without a condition; it parses well, and the depth limit at
  // execution is what stops it.
  ASSERT_FALSE(r->Parse("{{define \"loop\"}}{{template \"loop\" .}}{{end}}{{template \"loop\" .}}"));
  auto out = r->Execute(tt::Value(1));
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().Message().find("exceeded maximum template depth (1000)"), std::string::npos);
}

TEST(TextTemplate, EscapersAndPrinting) {
  EXPECT_EQ(tt::HTMLEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&#34;x&#34;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(tt::JSEscape("a'b\"<>&=\n\\"), "a\\'b\\\"\\u003C\\u003E\\u0026\\u003D\\u000A\\\\");
  EXPECT_EQ(tt::URLQueryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(tt::PrintValue(tt::Value::MakeMap({{"b", tt::List{1, "x"}}, {"a", 1.5}})), "map[a:1.5 b:[1 x]]");
  EXPECT_EQ(tt::FormatFloat(1e6), "1e+06");
  EXPECT_EQ(tt::FormatFloat(123456), "123456");
}

}  // namespace
