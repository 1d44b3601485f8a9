#include "templating/funcs/funcs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tt = templating::texttemplate;

namespace {

support::Result<std::string> Render(const std::string& text, const tt::Value& data = tt::Value()) {
  auto t = tt::Template::Make("t");
  t->Funcs(templating::funcs::General());
  if (auto err = t->Parse(text)) return std::unexpected(err);
  return t->Execute(data);
}

TEST(GeneralFuncs, Render) {
  setenv("VANTOREL_FUNCS_TEST", "on", 1);
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({{ "Hello" | upper }} {{ "WoRLD" | lower }} [{{ "  x y \n" | trim }}])", "HELLO world [x y]"},
      {R"({{ "__a_b__" | trimAll "_" }} {{ "PetRequest" | trimSuffix "Request" }})", "a_b Pet"},
      {R"({{ hasPrefix "Pe" "Pet" }} {{ hasSuffix "t" "Pet" }} {{ contains "x" "Pet" }})", "true true false"},
      {R"({{ replace "a" "o" "banana" }}|{{ "a\nb" | indent 2 }})", "bonono|  a\n  b"},
      {R"({{ substr 1 3 "hello" }} {{ substr -1 2 "hello" }} {{ substr 2 99 "hello" }})", "el he llo"},
      {R"({{ quote "a\"b" 1 }})", R"("a\"b" "1")"},
      {R"({{ wrap 10 "The quick brown fox jumps" }})", "The quick\nbrown fox\njumps"},
      {R"({{ regexSplit "[,;]" "a,b;c" -1 }} {{ regexSplit "," "a,b,c" 2 }} {{ len (regexSplit "," "" -1) }})",
       "[a b c] [a b,c] 1"},
      {R"({{ list 1 "a" | join "-" }} {{ first (list 3 4) }} {{ first (list) }})", "1-a 3 <no value>"},
      {R"({{ has 2 (list 1 2) }} {{ has "2" (list 1 2) }} {{ without (list 1 2 3 2) 2 }} {{ uniq (list 1 1 "a" "a") }})",
       "true false [1 3] [1 a]"},
      {R"({{ any 0 "" "x" }} {{ all 1 "" }} {{ empty "" }} {{ empty (list 1) }})", "true false true false"},
      {R"({{ $d := dict "b" 2 "a" 1 }}{{ $_ := set $d "c" 3 }}{{ $d }} {{ keys $d }})", "map[a:1 b:2 c:3] [a b c]"},
      {R"({{ pick (dict "a" 1 "b" 2) "a" }} {{ omit (dict "a" 1 "b" 2) "a" }} {{ dict "odd" }})",
       "map[a:1] map[b:2] map[odd:]"},
      {R"({{ add 1 2 "3" }} {{ add1 41 }} {{ sub 10 "4" }})", "6 42 6"},
      {R"({{ "" | default "dflt" }} {{ "given" | default "dflt" }} {{ default "only" }})", "dflt given only"},
      {R"({{ toJson (dict "k" (list 1 2.5 nil true "<x>")) }} {{ toJson 1e-7 }} {{ toJson 1e21 }})",
       R"({"k":[1,2.5,null,true,"\u003cx\u003e"]} 1e-7 1e+21)"},
      {R"({{ 42 | toString | printf "%q" }} {{ env "VANTOREL_FUNCS_TEST" }})", R"("42" on)"},
      {R"({{ date "2006-01-02" 0 | len }} {{ gt now 1700000000 }})", "10 true"},
  };
  for (const auto& c : cases) {
    auto got = Render(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(GeneralFuncs, Errors) {
  const struct {
    const char* text;
    const char* fragment;
  } cases[] = {
      {R"({{ fail "stop here" }})", "stop here"},
      {R"({{ upper 1 }})", "expected string; got int"},
      {R"({{ substr 4 2 "hello" }})", "substr"},
      {R"({{ regexSplit "(" "a" -1 }})", "error parsing regexp"},
      {R"({{ set (list 1) "a" 1 }})", "expected a dictionary"},
      {R"({{ indent -1 "a" }})", "negative"},
  };
  for (const auto& c : cases) {
    auto got = Render(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_NE(got.error().Message().find(c.fragment), std::string::npos) << got.error().Message();
  }
}

TEST(GeneralFuncs, SetChangesEveryCopyOfTheDict) {
  auto got = Render(R"({{ $a := dict }}{{ $b := $a }}{{ $_ := set $b "x" 1 }}{{ $a.x }})");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, "1");
}

}  // namespace
