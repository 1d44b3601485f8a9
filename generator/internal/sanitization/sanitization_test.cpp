#include "generator/internal/sanitization/sanitization.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/text/utf8.h"

namespace generator::sanitization {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(SanitizeName, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},                 // blanks in the leading state write nothing
      {"(x)", "x_"},              // "(" dropped while leading, ")" becomes "_"
      {"user-name", "user_name"},
      {"-1", "Minus_1"},          // leading-state word, and no number words: "-" comes first
      {"a--b", "a_b"},            // "_" is not repeated
      {"a_#b", "a_Number_b"},     // words follow "_"
      {"!a", "Not_a"},
      {"a!", "a_"},
      {"/users/{id}", "Root_users_id_"},
      {"__init__", "_init_"},
      {"Caf\xc3\xa9", "Cafe"},
      {"stra\xc3\x9f" "e", "stra_e"},       // ß has no decomposition
      {"\xe6\x97\xa5\xe6\x9c\xac", ""},     // 日本
      {"a\xe6\x97\xa5\xe6\x9c\xac" "b", "a_b"},
      {"2fa", "twofa"},
      {"1 2", "twelve"},          // the blank is dropped before any letter, the digits join
      {"1.5", "oneDot_5"},        // only the leading run becomes words
      {"123abc", "one hundred and twenty-threeabc"},
      {std::string(49, '0'), "zero"},
      {"1" + std::string(48, '0'), ""},     // 49 digits: dropped
      {"1" + std::string(48, '0') + "x", "x"},
      {"0" + std::string(48, '7'), ""},     // more than 48 digits, leading zero or not
      // Symbol words in and after the leading state.
      {"#a#", "Number_aNumber_"},
      {"$a$", "Dollar_aDollar_"},
      {"%a%", "Percent_aPercent_"},
      {"&a&", "And_aAnd_"},
      {"*a*", "Wildcard_aWildcard_"},
      {"+a+", "Plus_aPlus_"},
      {"-a-", "Minus_a_"},
      {".a.", "Dot_a_"},
      {"/a/", "Root_a_"},
      {"<a<", "LessThan_aLessThan_"},
      {"=a=", "Equal_aEqual_"},
      {">a>", "GreaterThan_aGreaterThan_"},
      {"@a@", "At_aAt_"},
      {"_a_", "_a_"},
      {"?a?", "a_"},
      {"[a]", "a_"},
      {"~a:b", "a_b"},
      {"\ta\n", "a_"},
      {"a<>b", "aLessThan_GreaterThan_b"},
      {"a <= b", "a_LessThan_Equal_b"},    // words are written also right after "_"
      {"a!=b", "a_Equal_b"},
      // Digits and underscores do not end the leading state; letters do.
      {"1-a", "oneMinus_a"},
      {"_-a", "_Minus_a"},
      {"9.a.b", "nineDot_a_b"},
      // Folded letters end the leading state; other characters above U+007F then become "_".
      {"\xc3\xa9-", "e_"},
      {"\xc3\xa9\xe2\x82\xac\xe2\x82\xac", "e_"},     // é€€
      {"\xe2\x84\xaa" "elvin", "Kelvin"},             // KELVIN SIGN
      {"\xe2\x84\xab", "A"},                          // ANGSTROM SIGN
      {"\xc3\xa6on", "on"},                           // æ does not fold, and writes nothing while leading
      {"a\xff" "b", "a_b"},                           // an invalid byte is U+FFFD
      {"\xff-", "Minus_"},
      {"A\xcc\x81", "A_"},                            // a combining mark after a letter
      {"007bond", "sevenbond"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SanitizeNameUncached(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(SanitizeName(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(SanitizeName(c.in), c.out) << "cached: \"" << c.in << '"';
  }
}

TEST(NumberToWords, Table) {
  const std::vector<Case> cases = {
      {"7", "seven"},
      {"007", "seven"},
      {"0", "zero"},
      {"000", "zero"},
      {"10", "ten"},
      {"13", "thirteen"},
      {"20", "twenty"},
      {"21", "twenty-one"},
      {"99", "ninety-nine"},
      {"100", "one hundred"},
      {"105", "one hundred and five"},
      {"110", "one hundred and ten"},
      {"999", "nine hundred and ninety-nine"},
      {"1000", "one thousand"},
      {"1001", "one thousand and one"},
      {"1099", "one thousand and ninety-nine"},
      {"1100", "one thousand one hundred"},
      {"1101", "one thousand one hundred and one"},
      {"1234", "one thousand two hundred and thirty-four"},
      {"1000001", "one million and one"},
      {"1001000", "one million one thousand"},
      {"1001001", "one million one thousand and one"},    // a non-zero group between: no "and" after the first
      {"1000100", "one million one hundred"},
      {"2000000000", "two billion"},
      {"12345678", "twelve million three hundred and forty-five thousand six hundred and seventy-eight"},
      {"1" + std::string(45, '0'), "one quattuordecillion"},
      {"1" + std::string(44, '0') + "1", "one quattuordecillion and one"},
      {std::string(48, '9'),
       "nine hundred and ninety-nine quattuordecillion nine hundred and ninety-nine tredecillion nine hundred and "
       "ninety-nine duodecillion nine hundred and ninety-nine undecillion nine hundred and ninety-nine decillion nine "
       "hundred and ninety-nine nonillion nine hundred and ninety-nine octillion nine hundred and ninety-nine "
       "septillion nine hundred and ninety-nine sextillion nine hundred and ninety-nine quintillion nine hundred and "
       "ninety-nine quadrillion nine hundred and ninety-nine trillion nine hundred and ninety-nine billion nine "
       "hundred and ninety-nine million nine hundred and ninety-nine thousand nine hundred and ninety-nine"},
  };
  for (const Case& c : cases) {
    auto words = NumberToWords(c.in);
    ASSERT_TRUE(words) << c.in;
    EXPECT_EQ(*words, c.out) << c.in;
  }
  EXPECT_FALSE(NumberToWords(""));
  EXPECT_FALSE(NumberToWords("12a"));
  EXPECT_FALSE(NumberToWords("1" + std::string(48, '0')));     // 49 digits
  EXPECT_EQ(NumberToWords(std::string(60, '0')), "zero");
}

TEST(SanitizeFile, ReplacesTheFileNameCharacters) {
  EXPECT_EQ(SanitizeFile("my-file.name", ""), "myfilename");
  EXPECT_EQ(SanitizeFile("100", "_"), "one_hundred");
  EXPECT_EQ(SanitizeFile("123abc", "-"), "one-hundred-and-twenty-threeabc");
  EXPECT_EQ(SanitizeFile("pets/{id}", "_"), "pets_id_");
  // Group references and dollar signs in the replacement.
  EXPECT_EQ(SanitizeFile("a b", "[$1]"), "a[_]b");
  EXPECT_EQ(SanitizeFile("a b", "[${1}]"), "a[_]b");
  EXPECT_EQ(SanitizeFile("a b", "[$0]"), "a[_]b");
  EXPECT_EQ(SanitizeFile("a b", "$$"), "a$b");
  EXPECT_EQ(SanitizeFile("a b", "$1x"), "ab");        // the name is "1x", which names no group
  EXPECT_EQ(SanitizeFile("a b", "$2"), "ab");
  EXPECT_EQ(SanitizeFile("a b", "$"), "a$b");         // no reference: kept
  EXPECT_EQ(SanitizeFile("a b", "${x"), "a${xb");
  EXPECT_EQ(SanitizeFile("a b", "\\1"), "a\\1b");     // a backslash is no reference
}

TEST(HumanizeMediaType, Table) {
  const std::vector<Case> cases = {
      {"application/json", ""},
      {"application/problem+json", ""},
      {"application/ld+json", ""},
      {"application/x-ndjson", ""},
      {"application/json-seq", ""},
      {"application/vnd.api+json", ""},
      {"*/*", ""},
      {"text/plain", "Plain"},
      {"application/xml", "XML"},
      {"image/png", "ImagePng"},
      {"application/x-www-form-urlencoded", "FormEncoded"},
      {"multipart/form-data", "FormEncoded"},
      {"multipart/mixed", "MultipartMixed"},
      {"text/event-stream", "EventStream"},
      {"application/vnd.github.v3+json", "GithubV3JSON"},
      {"application/json; charset=utf-8", ""},
      {"Application/XML", "XML"},
      {"application/octet-stream", "OctetStream"},
      {"application/x-yaml", "Yaml"},
      {"image/*", "Image"},
      {"text/csv; header=present", "Csv"},
      // Rejected by the parser: taken as written.
      {"application/json;;", "Json;;"},
      {"not a type", "NotAType"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HumanizeMediaType(c.in), c.out) << c.in;
}

TEST(HumanizeStatusCode, Table) {
  const std::vector<Case> cases = {
      {"200", ""},   {"2XX", ""},    {"default", ""},       {"", ""},          {" 4xx ", "ClientError"},
      {"1XX", "Informational"},      {"3xx", "Redirect"},   {"5XX", "ServerError"},
      {"404", "NotFound"},           {"418", "I'mateapot"}, {"599", ""},       {"abc", ""},
      {"+404", "NotFound"},          {"0404", "NotFound"},  {"-404", ""},      {"404x", ""},
      {"99999999999999999999", ""},  {"\t503\n", "ServiceUnavailable"},
      {"414", "RequestURITooLong"},  {"505", "HTTPVersionNotSupported"},
  };
  for (const Case& c : cases) EXPECT_EQ(HumanizeStatusCode(c.in), c.out) << '"' << c.in << '"';
  // Every code with a phrase, spot-checked at the ends of each class.
  EXPECT_EQ(HumanizeStatusCode("100"), "Continue");
  EXPECT_EQ(HumanizeStatusCode("103"), "EarlyHints");
  EXPECT_EQ(HumanizeStatusCode("308"), "PermanentRedirect");
  EXPECT_EQ(HumanizeStatusCode("306"), "");
  EXPECT_EQ(HumanizeStatusCode("451"), "UnavailableForLegalReasons");
  EXPECT_EQ(HumanizeStatusCode("511"), "NetworkAuthenticationRequired");
  EXPECT_EQ(HumanizeStatusCode("509"), "");
  // These phrases, not the registry's newer ones, name the generated types.
  EXPECT_EQ(HumanizeStatusCode("413"), "RequestEntityTooLarge");
  EXPECT_EQ(HumanizeStatusCode("416"), "RequestedRangeNotSatisfiable");
  EXPECT_EQ(HumanizeStatusCode("422"), "UnprocessableEntity");
}

TEST(ToInitialismPascal, Words) {
  const std::vector<Case> cases = {
      {"user_id", "UserID"},     {"json-api", "JSONAPI"},  {"HTTPServer", "HTTPServer"}, {"parseURLs", "ParseUrLs"},
      {"v1.2.3", "V1.2.3"},      {"a.b", "AB"},            {"1,000", "1,000"},           {"2fa", "2fa"},
      {"4XX", "4Xx"},            {"  trim me ", "TrimMe"}, {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
      {"ascii", "ASCII"},        {"asciis", "Asciis"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInitialismPascal(c.in), c.out) << c.in;
}

// The accent table against the Unicode library's canonical decomposition: exactly the
// characters, other than ASCII letters, whose NFD begins with an ASCII letter, each folding to
// that letter; all of them lie in the table's 31 ranges, and there are 490.
TEST(Accents, MatchCanonicalDecomposition) {
  std::size_t members = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    support::text::AppendRune(text, c);
    utf8proc_uint8_t* nfd = utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    ASSERT_NE(nfd, nullptr);
    const char first = static_cast<char>(nfd[0]);
    std::free(nfd);
    const bool ascii = c < 0x80;
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    const char expected = !ascii && letter ? first : 0;
    if (expected != 0) ++members;
    ASSERT_EQ(FoldAccent(c), expected) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(members, 490u);
  EXPECT_EQ(AccentTableSize(), 490u);
  EXPECT_EQ(FoldAccent(0xE9), 'e');
  EXPECT_EQ(FoldAccent(0x212A), 'K');
  EXPECT_EQ(FoldAccent(0x212B), 'A');
  EXPECT_EQ(FoldAccent(0x1E9A), 0);   // a compatibility decomposition only
  for (char32_t c : {0xDF, 0xE6, 0xF8, 0x111, 0x127, 0x131, 0x142, 0x153, 0xFE}) EXPECT_EQ(FoldAccent(c), 0) << static_cast<std::uint32_t>(c);
}

TEST(NameCache, BoundedWithTheSameResults) {
  const std::size_t before = NameCacheLimit();
  ClearNameCache();
  SetNameCacheLimit(4);
  std::vector<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string in = "name-" + std::to_string(i) + "/x";
    seen.push_back(SanitizeName(in));
    EXPECT_LE(NameCacheSize(), 4u);
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SanitizeName("name-" + std::to_string(i) + "/x"), seen[static_cast<std::size_t>(i)]);
  EXPECT_EQ(seen[3], "name_3_x");
  SetNameCacheLimit(0);
  ClearNameCache();
  EXPECT_EQ(SanitizeName("a b"), "a_b");
  EXPECT_EQ(NameCacheSize(), 0u);
  SetNameCacheLimit(before);
}

TEST(NameCache, ConcurrentReadersAndWriters) {
  ClearNameCache();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const std::string in = "#" + std::to_string(i % 300) + " x";
        if (SanitizeName(in) != SanitizeNameUncached(in)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace generator::sanitization
