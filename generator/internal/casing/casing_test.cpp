/*
 * Pins the exact output of the casing conversions with tables of inputs and expected results,
 * because a changed result would rename identifiers in generated code. The table rows go through
 * `Convert`, which finds a conversion by its name and passes it the row's `Casing`, possibly null.
 * Further tests check word splitting, acronym detection and custom spellings on their own, so a
 * failing conversion can be traced to the step that caused it. The last test runs conversions on
 * several threads against one shared `Casing` and compares what they return.
 */
#include "generator/internal/casing/casing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace generator::casing {
namespace {

using support::reflect::AnyValue;

const Casing kPlain;
const Casing kOAuth({"OAuth"});

// `op` must be a key of the map in `Convert`. A null `casing` exercises the free functions' null
// path, and `FixedGoPascal` rows leave it null because that function takes none.
struct Case {
  const char* op;
  const Casing* casing;
  std::string in;
  std::string want;
};

std::string Convert(const Case& c) {
  const std::map<std::string, std::function<std::string(const Casing*, std::string_view)>> ops = {
      {"ToGoPascal", ToGoPascal},   {"ToGoPascalIgnoreAcronyms", ToGoPascalIgnoreAcronyms},
      {"ToPascal", ToPascal},       {"ToSnake", ToSnake},
      {"ToSNAKE", ToSNAKE},         {"ToGoCamel", ToGoCamel},
      {"ToCamel", ToCamel},         {"ToKebab", ToKebab},
      {"ToKEBAB", ToKEBAB},         {"FixedGoPascal", [](const Casing*, std::string_view s) { return FixedGoPascal(s); }},
  };
  // `at` throws for a name the map lacks, so a misspelt `op` fails the test instead of being
  // skipped.
  return ops.at(c.op)(c.casing, c.in);
}

// The conversions' edge cases, as the naming of every SDK depends on them.
TEST(CasingTest, EdgeCases) {
  // Near-identical rows mark the rules' limits. "HTTPServer" mixes cases, so "HTTP" counts as an
  // acronym and stays; "HTTP_SERVER" is all capitals, yields no acronyms and becomes "HttpServer".
  // "fooAPIs" splits into "foo", "AP", "Is": `ToGoPascal` keeps "AP" as the input spells it, while
  // `FixedGoPascal` ignores the input's acronyms and gives "FooApIs". With the "OAuth" spelling,
  // "oauthclient" stays "Oauthclient" because a lower-case letter follows "Oauth". The no-break
  // space literal is cut in two because "b" is a hex digit and would otherwise extend the escape.
  const std::vector<Case> cases = {
      {"ToPascal", &kPlain, "user_id", "UserId"},
      {"ToGoPascal", &kPlain, "user_id", "UserID"},
      {"ToGoPascal", &kPlain, "userId", "UserID"},
      {"ToPascal", &kPlain, "HTTPServer", "HTTPServer"},
      {"ToPascal", &kPlain, "HTTP_SERVER", "HttpServer"},
      {"ToPascal", &kPlain, "sdk_version", "SDKVersion"},
      {"ToCamel", &kPlain, "SDK", "sdk"},
      {"ToCamel", &kPlain, "getHTTPResponse", "getHTTPResponse"},
      {"ToCamel", &kPlain, "HTTPResponse", "httpResponse"},
      {"ToCamel", &kPlain, "fooSdk", "fooSDK"},
      {"ToKebab", &kPlain, "userID", "user-ID"},
      {"ToKebab", &kPlain, "sdkVersion", "SDK-version"},
      {"ToSnake", &kPlain, "userID", "user_id"},
      {"ToSNAKE", &kPlain, "userId", "USER_ID"},
      {"ToGoPascalIgnoreAcronyms", &kPlain, "user_id", "UserId"},
      {"ToGoPascalIgnoreAcronyms", &kPlain, "sdk", "Sdk"},
      {"ToSnake", &kPlain, "a_", "a_"},
      {"ToKebab", &kPlain, "a_", "a"},
      {"ToSnake", &kPlain, "__a", "a"},
      {"ToSnake", &kPlain, "version1.5", "version1.5"},
      {"ToSnake", &kPlain, "1,000", "1,000"},
      {"ToPascal", &kPlain, "a.b", "AB"},
      {"ToPascal", &kOAuth, "oauth_client", "OAuthClient"},
      {"ToPascal", &kOAuth, "oauthclient", "Oauthclient"},
      {"ToCamel", &kOAuth, "oauth_client", "oauthClient"},
      {"ToGoPascal", &kOAuth, "oauth_client", "OAuthClient"},
      {"ToPascal", nullptr, "user_id", "UserId"},
      {"ToGoPascal", nullptr, "userId", "UserID"},
      {"ToKEBAB", nullptr, "userId", "USER-ID"},
      {"FixedGoPascal", nullptr, "sdk_version", "SdkVersion"},
      {"ToGoPascal", &kPlain, "sdk_version", "SDKVersion"},
      {"FixedGoPascal", nullptr, "XMLHttpRequest", "XMLHttpRequest"},
      {"FixedGoPascal", nullptr, "fooAPIs", "FooApIs"},
      {"ToGoPascal", &kPlain, "fooAPIs", "FooAPIs"},
      {"FixedGoPascal", nullptr, "user_id", "UserID"},
      {"FixedGoPascal", nullptr, "getHTTPResponse", "GetHTTPResponse"},
      {"FixedGoPascal", nullptr, "user_ID_url", "UserIDURL"},
      {"FixedGoPascal", nullptr, "requestBodies", "RequestBodies"},
      {"FixedGoPascal", nullptr, "ascii_text", "ASCIIText"},
      {"FixedGoPascal", nullptr, "https_ok", "HTTPSOk"},
      // Beyond the list: white space, digits, Go camel, non-ASCII text, empty input.
      {"ToPascal", &kPlain, "  pet store\t", "PetStore"},
      {"ToSnake", &kPlain, "page2Size", "page2_size"},
      {"ToPascal", &kPlain, "2FA", "2Fa"},
      {"ToSnake", &kPlain, "2FA", "2_fa"},
      {"ToPascal", &kPlain, "v1beta", "V1beta"},
      {"ToGoCamel", &kPlain, "user_id_url", "userIDURL"},
      {"ToGoCamel", &kPlain, "ID", "id"},
      {"ToPascal", &kPlain, "émile_zola", "ÉmileZola"},
      {"ToSnake", &kPlain, "ÉmileZola", "émile_zola"},
      {"ToPascal", &kPlain, "a\xC2\xA0" "b", "AB"},
      {"ToPascal", &kPlain, "", ""},
      {"ToSnake", &kPlain, "", ""},
      {"FixedGoPascal", nullptr, "", ""},
  };
  // `EXPECT_EQ` does not stop the loop, so one run reports every failing row, labelled with its
  // conversion and input.
  for (const Case& c : cases) EXPECT_EQ(Convert(c), c.want) << c.op << "(" << c.in << ")";
}

TEST(CasingTest, WordSplitting) {
  // A dot between digits belongs to the word, hence "version1.5" is whole, but "1.x" gives "1",
  // "x" and the final dot of "x1." is dropped. Digits end a word only before a capital: "2FA"
  // splits, "v1beta" does not.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"userID", {"user", "ID"}},       {"HTTPServer", {"HTTP", "Server"}}, {"page2Size", {"page2", "Size"}},
      {"2FA", {"2", "FA"}},             {"v1beta", {"v1beta"}},             {"version1.5", {"version1.5"}},
      {"a.b", {"a", "b"}},              {"a-b", {"a", "b"}},                {"1,000", {"1,000"}},
      {"x1.", {"x1"}},                  {"1.x", {"1", "x"}},                {"a__b  c", {"a", "b", "c"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SplitWords(in), want) << in;
}

TEST(CasingTest, Acronyms) {
  // A run of capitals followed by a lower-case letter gives up its last capital, which starts the
  // next word. In "aIDbURL" the run "ID" meets "b" and leaves "I", while "URL" reaches the end and
  // stays whole. A single closing capital, as in "aB", is no acronym.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"getHTTPResponse", {"HTTP"}}, {"userID", {"ID"}}, {"XMLHttpRequest", {"XML"}}, {"OAuth2Token", {"O"}},
      {"ABc", {"A"}},                {"userId", {}},     {"aB", {}},                  {"HTTP", {}},
      {"http", {}},                  {"aIDbURL", {"I", "URL"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(findAcronyms(in), want) << in;
}

TEST(CasingTest, CustomSpellings) {
  // Both spellings have the plain form "Api", so only "API" applies: the leading "Api" stands
  // before "K" and the last one at the end, and both become "API". The "API" already in the text
  // is untouched.
  EXPECT_EQ(ApplySymbolCasing("ApiKeyAPIApi", {"API", "Api"}), "APIKeyAPIAPI") << "the first of one normalized form wins";
  EXPECT_EQ(ApplySymbolCasing("GithubOauth", {"OAuth", "GitHub"}), "GitHubOAuth");
  // Longer forms first, so a shorter one does not break a longer one's match.
  EXPECT_EQ(ApplySymbolCasing("OauthappClient", {"OAuth", "OAuthApp"}), "OAuthAppClient");
  // Spellings are trimmed before use, and "_", "$" and the end of the text each close a match.
  EXPECT_EQ(ApplySymbolCasing("Oauth_x$Oauth", {" OAuth "}), "OAuth_x$OAuth");
  // Blank spellings have no plain form to look for and leave the value alone.
  EXPECT_EQ(ApplySymbolCasing("Oauth", {"", "  "}), "Oauth");

  using AnyMap = std::map<std::string, AnyValue>;
  // `found` is checked apart from `want` because a rejected entry also returns an empty text.
  struct Entry {
    std::string word;
    AnyValue value;
    std::string want;
    bool found;
  };
  // The rows follow the order of preference: a false "initialism" falls through to "pascal", and a
  // blank "pascal" falls through to "capital". Texts are trimmed. In a map of plain strings
  // "initialism" has no effect, so "pascal" decides there, and without it nothing is found.
  const std::vector<Entry> entries = {
      {"api", AnyValue(AnyMap{{"initialism", AnyValue(std::string("TRUE"))}}), "API", true},
      {" api ", AnyValue(AnyMap{{"initialism", AnyValue(true)}}), "API", true},
      {"api", AnyValue(AnyMap{{"initialism", AnyValue(false)}, {"pascal", AnyValue(std::string(" Api "))}}), "Api", true},
      {"gh", AnyValue(AnyMap{{"pascal", AnyValue(std::string(" "))}, {"capital", AnyValue(std::string("GH"))}}), "GH",
       true},
      {"gh", AnyValue(AnyMap{{"pascal", AnyValue(1.0)}}), "", false},
      {"", AnyValue(AnyMap{{"pascal", AnyValue(std::string("X"))}}), "", false},
      {"api", AnyValue(std::map<std::string, std::string>{{"pascal", "ApI"}, {"initialism", "true"}}), "ApI", true},
      {"api", AnyValue(std::map<std::string, std::string>{{"initialism", "true"}}), "", false},
      {"api", AnyValue(std::string("API")), "", false},
      {"api", AnyValue(), "", false},
  };
  for (const Entry& e : entries) {
    auto [spelling, found] = customCasingOverride(e.word, e.value);
    EXPECT_EQ(found, e.found) << e.word << " " << e.want;
    EXPECT_EQ(spelling, e.want) << e.word;
  }

  // The entries are given out of order and one has an unusable value; the result must be sorted by
  // word, with "bad" left out rather than failing the whole map.
  const Casing c = NewCasingFromCustomCasings(
      {{"oauth", AnyValue(AnyMap{{"pascal", AnyValue(std::string("OAuth"))}})},
       {"api", AnyValue(AnyMap{{"initialism", AnyValue(true)}})},
       {"bad", AnyValue(1.0)}});
  EXPECT_EQ(c.SymbolCasingOverrides(), (std::vector<std::string>{"API", "OAuth"}));
  // The plain result "OauthApiClient" has "Oauth" before "A" and "Api" before "C", so both are
  // replaced. Snake case, checked next, is unaffected by the spellings.
  EXPECT_EQ(c.ToPascal("oauth_api_client"), "OAuthAPIClient");
  EXPECT_EQ(c.ToSnake("oauth_api_client"), "oauth_api_client");
}

TEST(CasingTest, ConcurrentConversionsAgree) {
  std::vector<std::string> inputs;
  // The 200 inputs hold 20 distinct names, ten times each, so threads meet both names new to the
  // caches and names seen before.
  for (int i = 0; i < 200; ++i) inputs.push_back("getHTTPResponse" + std::to_string(i % 20) + "ForUserID");
  std::vector<std::thread> threads;
  // Sized before the threads start, so the outer vector never reallocates under them; each thread
  // appends only to its own element and needs no lock.
  std::vector<std::vector<std::string>> results(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (const auto& in : inputs) results[t].push_back(kPlain.ToGoPascal(in) + kPlain.ToCamel(in));
    });
  // Joining first makes the results complete and visible to this thread before they are compared.
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(results[t], results[0]);
  // Agreement alone would also pass if all threads were equally wrong, so one result is checked
  // against its literal value.
  EXPECT_EQ(results[0][0], "GetHTTPResponse0ForUserIDgetHTTPResponse0ForUserID");
}

}  // namespace
}  // namespace generator::casing
