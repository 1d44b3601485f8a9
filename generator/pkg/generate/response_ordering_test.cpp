/*
 * Checks the ordering helpers from the bottom up: first the score of a single code, then the
 * comparison of code lists, then the sorting and merging of sub-responses, and last the same for
 * media ranges and content types. Sub builds the small inputs, and CodesOf reduces a result to its
 * codes so that a whole order can be compared at once. Comparisons are run in both directions,
 * because a sort needs the two answers to mirror each other. The last test covers the error path,
 * where a bad content type has to be reported with its position while the list stays as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/operation.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "support/yaml/node.h"

namespace generator::generate {
namespace response_ordering_test {

using Codes = std::vector<std::string>;

ast::SubResponse Sub(Codes codes, std::vector<std::string> contentTypes = {}, bool error = false) {
  ast::SubResponse s;
  s.Code = std::move(codes);
  s.Error = error;
  for (const std::string& ct : contentTypes) s.Content.push_back(ast::ResponseBodyContent{.ContentType = ct});
  return s;
}

// The inner lists are kept rather than flattened, so a merge shows up as one longer list: {"200",
// "201"} is one sub-response, {"200"}, {"201"} are two.
std::vector<Codes> CodesOf(const std::vector<ast::SubResponse>& list) {
  std::vector<Codes> out;
  for (const auto& s : list) out.push_back(s.Code);
  return out;
}

// "XX" is two characters long and "2XXX" four, so neither matches the range form; they reach 999
// through the fallback for text that is no number, as do "1e3" with its trailing text and the
// value too large for 64 bits.
TEST(ResponseOrderingTest, ScoresCodes) {
  struct Case {
    std::string code;
    std::int64_t score;
  } cases[] = {
      {"DEFAULT", 1000}, {"2XX", 999}, {"200", 200}, {"+201", 201}, {"-5", -5}, {"ABC", 999},
      {"", 999},         {"XX", 999},  {"2XXX", 999}, {"+-1", 999}, {"1e3", 999},
      {"99999999999999999999999", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(scoreCode(c.code), c.score) << c.code;

  // The score and the greatest code are found separately. Here both come from "2xx": it scores 999
  // against 200, and "2XX" is greater than "200" because 'X' sorts after '0'.
  auto [score, greatest] = scoreCodePredicate({"2xx", "200"});
  EXPECT_EQ(score, 999);
  EXPECT_EQ(greatest, "2XX");
  auto empty = scoreCodePredicate({});
  EXPECT_EQ(empty.first, 0);
  EXPECT_EQ(empty.second, "");
}

TEST(ResponseOrderingTest, ComparesCodePredicates) {
  struct Case {
    Codes a, b;
    int want;
  } cases[] = {
      {{"200"}, {"404"}, -1},
      {{"404"}, {"2XX"}, -1},          // a range scores 999, after every exact code
      {{"2xx"}, {"2XX"}, 0},           // upper-cased before scoring and comparing
      {{"2XX"}, {"ABC"}, -1},          // equal scores: the greatest codes decide
      {{"200", "201"}, {"202"}, -1},   // 201 against 202
      {{"201"}, {"200", "201"}, -1},   // same score and greatest code: the shorter list first
      {{"200", "201"}, {"200", "201"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareCodePredicates(c.a, c.b), c.want) << ::testing::PrintToString(c.a) << ::testing::PrintToString(c.b);
    EXPECT_EQ(CompareCodePredicates(c.b, c.a), -c.want);
  }
}

TEST(ResponseOrderingTest, SortsSubResponsesExactRangesThenDefault) {
  std::vector<ast::SubResponse> list{Sub({"default"}), Sub({"4XX"}), Sub({"404"}), Sub({"2XX"}), Sub({"200"})};
  sortSubResponses(list);
  EXPECT_EQ(CodesOf(list), (std::vector<Codes>{{"200"}, {"404"}, {"2XX"}, {"4XX"}, {"default"}}));

  // "default" merged with nothing else still goes last, whatever it is compared with.
  std::vector<ast::SubResponse> other{Sub({"abc"}), Sub({"default"}), Sub({"2XX"})};
  // "abc" and "2XX" both score 999, so the upper-cased text decides, and digits sort before
  // letters.
  sortSubResponses(other);
  EXPECT_EQ(CodesOf(other), (std::vector<Codes>{{"2XX"}, {"abc"}, {"default"}}));
}

TEST(ResponseOrderingTest, MergesAlikeSubResponsesOfOneClass) {
  std::vector<ast::SubResponse> list;
  list = addSubResponse(list, Sub({"200"}, {"application/json"}));
  list = addSubResponse(list, Sub({"201"}, {"application/json"}));
  list = addSubResponse(list, Sub({"202"}, {"text/plain"}));
  // Same content but another status class: not merged.
  list = addSubResponse(list, Sub({"404"}, {"application/json"}));
  // Same class and content, but an error: not merged.
  list = addSubResponse(list, Sub({"204"}, {"application/json"}, true));
  // "201" joins the first entry that is alike, and its code is appended there. The others stay in
  // insertion order, since adding does not sort.
  EXPECT_EQ(CodesOf(list), (std::vector<Codes>{{"200", "201"}, {"202"}, {"404"}, {"204"}}));
  sortSubResponses(list);
  // The merged entry is placed by its highest score, 201, so it comes before 202. The error flag
  // has no part in the order: 204 goes between 202 and 404 by number alone.
  EXPECT_EQ(CodesOf(list), (std::vector<Codes>{{"200", "201"}, {"202"}, {"204"}, {"404"}}));
}

TEST(ResponseOrderingTest, ComparesMediaRanges) {
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {"*/*", "application/json", 1},
      {"text/*", "application/json", 1},
      {"*/*", "text/*", 1},
      {"*/*", "*/*", 0},
      {"text/*", "image/*", 0},
      {"application/json", "application/xml", 0},
      {"text/*;q=0.5", "application/json", 0},  // the raw subtype keeps its parameter
      {"*/*; q=1", "*/*", -1},                  // both "*/*": a bare star sorts after
  };
  for (const auto& c : cases) {
    auto got = CompareMediaRanges(c.a, c.b);
    ASSERT_TRUE(got.has_value()) << c.a << " " << c.b << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.a << " vs " << c.b;
    auto back = CompareMediaRanges(c.b, c.a);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, -c.want) << c.b << " vs " << c.a;
  }
  for (const std::string bad : {"application/", "json", "", "a/b/c d"}) {
    auto got = CompareMediaRanges(bad, "application/json");
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_TRUE(got.error().Message().starts_with(bad + ": invalid content type: mime: ")) << got.error().Message();
  }
}

TEST(ResponseOrderingTest, SortsContentTypesWildcardsLast) {
  auto sub = Sub({"200"}, {"*/*", "text/*;q=0.5", "text/*", "application/json", "application/xml"});
  ASSERT_FALSE(sortContentsByMediaRange(sub.Content, nullptr));
  std::vector<std::string> got;
  for (const auto& c : sub.Content) got.push_back(c.ContentType);
  EXPECT_EQ(got, (std::vector<std::string>{"text/*;q=0.5", "application/json", "application/xml", "text/*", "*/*"}));
}

// The bad type is placed last on purpose: the two before it parse and get ranks first, so the
// check on the first element shows that no content is moved until the whole list has parsed.
TEST(ResponseOrderingTest, AnUnparsableContentTypeIsALocatedErrorBeforeAnySort) {
  auto node = std::make_shared<support::yaml::Node>();
  node->Line = 12;
  node->Column = 7;
  auto sub = Sub({"200"}, {"*/*", "application/json", "bad type/x"});
  std::string asked;
  support::Error err = sortContentsByMediaRange(sub.Content, [&](std::string_view ct) {
    asked = std::string(ct);
    return node;
  });
  ASSERT_TRUE(err);
  const auto* v = support::As<errors::ValidationError>(err);
  ASSERT_TRUE(v) << err.Message();
  EXPECT_EQ(asked, "bad type/x");
  EXPECT_EQ(v->Severity, errors::SeverityError);
  EXPECT_EQ(v->GetLineNumber(), 12);
  EXPECT_NE(err.Message().find("bad type/x: invalid content type: mime: "), std::string::npos) << err.Message();
  // Nothing moved.
  EXPECT_EQ(sub.Content[0].ContentType, "*/*");

  // A single content type is never compared, so it is not checked.
  auto single = Sub({"200"}, {"nonsense"});
  EXPECT_FALSE(sortContentsByMediaRange(single.Content, nullptr));
}

}  // namespace response_ordering_test
}  // namespace generator::generate
