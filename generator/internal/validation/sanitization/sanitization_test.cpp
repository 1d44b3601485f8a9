/*
 * Pins down the name predictors with literal expectations and with values computed from the
 * generator's own sanitiser and casing. The first tests turn a result into an ordered list of
 * target and name pairs or look up single targets, then compare two results through
 * `GetConflicting`. The last tests cover whole enums, where values influence each other's names
 * through collision suffixes.
 */
#include "generator/internal/validation/sanitization/sanitization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/casing/casing.h"
#include "generator/internal/sanitization/sanitization.h"

namespace generator::validation::sanitization {
namespace {

// Comparing vectors makes target order part of each expectation, not just the contents. A result
// without predictions gives an empty list.
std::vector<std::pair<std::string, std::string>> Pairs(const Result& r) {
  std::vector<std::pair<std::string, std::string>> out;
  if (r.Results) r.Results->All()([&](const std::string& k, const std::string& v) {
    out.emplace_back(k, v);
    return true;
  });
  return out;
}

using P = std::vector<std::pair<std::string, std::string>>;

TEST(PredictorsTest, TargetTablesInOrder) {
  struct Case {
    const char* kind;
    Result got;
    P want;
  };
  // A default casing has no custom spellings, as in the predictors, so expectations computed with
  // it can match theirs exactly.
  const casing::Casing c;
  const std::string san = ::generator::sanitization::SanitizeName("get-user_ID");
  const Case cases[] = {
      {"file", GetSanitizedFileNameResult("Get-User.v2"),
       {{"go", "getuserv2"}, {"java", ::generator::sanitization::SanitizeFile(c.ToPascal(::generator::sanitization::SanitizeName("Get-User.v2")), "")},
        {"python", "get_user_v2"}}},
      {"method", GetSanitizedMethodNameResult("get-user_ID"),
       {{"typescript", c.ToCamel(san)}, {"python", c.ToSnake(san)}, {"csharp", c.ToPascal(san)},
        {"go", c.ToGoPascal(san)}, {"php", "getuserid"}}},
      {"field", GetSanitizedFieldNameResult("user_id"), {{"go", "UserID"}, {"java", "userId"}, {"python", "user_id"}}},
      {"class", GetSanitizedClassNameResult("user_id"), {{"csharp", "UserId"}, {"go", "UserID"}}},
      {"namespace", GetSanitizedNamespaceResult("/pet-store/v1"),
       {{"go", "/petstore/v1"}, {"python", "/pet_store/v1"}, {"java", "/pet_store/v1"},
        {"csharp", "/PetStore/V1"}, {"typescript", "/petStore/v1"}, {"php", "/PetStore/V1"}}},
      {"enum", GetSanitizedEnumNameResult("  in progress "),
       {{"csharp", "InProgress"}, {"go", "InProgress"}, {"java", "InProgress"}, {"python", "IN_PROGRESS"}}},
      {"blank enum", GetSanitizedEnumNameResult("  "),
       {{"csharp", "Unknown"}, {"go", "Unknown"}, {"java", "Unknown"}, {"python", "UNKNOWN"}}},
  };
  // The kind is printed on failure because the rows share one assertion.
  for (const Case& cs : cases) EXPECT_EQ(Pairs(cs.got), cs.want) << cs.kind;
}

// "user_" and "user" must be reported as a clash. `GetConflicting` returns the first matching
// target, which need not be python, so the pair is only checked to be non-empty and equal.
TEST(PredictorsTest, FieldNameDropsOneTrailingUnderscoreForPython) {
  EXPECT_EQ(GetSanitizedFieldNameResult("user_").For("python"), GetSanitizedFieldNameResult("user").For("python"));
  auto [a, b] = GetSanitizedFieldNameResult("user_").GetConflicting(GetSanitizedFieldNameResult("user"));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(SanitizeFieldName("user_id"), "UserID");
}

// One expected text serves both halves of the pair, since a match means equal bytes. For the class
// and field results of "pet" the sole shared target is "go", giving "Pet". Against the file
// result, "go" compares "Pet" with a lower-case file name, so nothing matches.
TEST(PredictorsTest, GetConflicting) {
  struct Case {
    Result a, b;
    std::string want;
  };
  const Case cases[] = {
      {GetSanitizedFileNameResult("pets"), GetSanitizedFileNameResult("Pets"), "pets"},
      {GetSanitizedFileNameResult("pets"), GetSanitizedFileNameResult("owners"), ""},
      // Only Chinese characters: every prediction is empty, never a clash.
      {GetSanitizedFileNameResult("宠物"), GetSanitizedFileNameResult("主人"), ""},
      // "go" predicts the empty text for both and stops the search; "python" would clash.
      {GetSanitizedFileNameResult("_"), GetSanitizedFileNameResult("__"), ""},
      // Targets only one side has are never compared.
      {GetSanitizedClassNameResult("pet"), GetSanitizedFieldNameResult("pet"), "Pet"},
      {GetSanitizedClassNameResult("pet"), GetSanitizedFileNameResult("pet"), ""},
      {Result{.Original = "x", .Results = nullptr}, GetSanitizedFileNameResult("x"), ""},
      {GetSanitizedFileNameResult("x"), Result{.Original = "x", .Results = nullptr}, ""},
  };
  for (const Case& c : cases) {
    auto [a, b] = c.a.GetConflicting(c.b);
    EXPECT_EQ(a, c.want) << c.a.Original << " vs " << c.b.Original;
    EXPECT_EQ(b, c.want) << c.a.Original << " vs " << c.b.Original;
  }
  // Shows that "_" and "__" do agree for python, so the empty answer in the table comes from the
  // early stop at "go" and not from a lack of matches.
  EXPECT_EQ(GetSanitizedFileNameResult("_").For("python"), GetSanitizedFileNameResult("__").For("python"));
}

// Six inputs give five results, because "active" occurs twice. "active" and "ACTIVE" share a base
// name and take the lower and upper suffixes, while "Pending" collides with nothing and stays
// bare.
TEST(PredictorsTest, EnumNamesGetCasingSuffixesOnCollision) {
  const std::vector<std::string> values = {"active", "ACTIVE", "Pending", "active", "", "123"};
  auto got = GetSanitizedEnumNamesResult(values);
  // Has to be fatal, because the lines below index up to `got[4]`.
  ASSERT_EQ(got.size(), 5u);  // the repeated "active" adds to its first entry
  EXPECT_EQ(got[0].Original, "active");
  EXPECT_EQ(Pairs(got[0]), (P{{"csharp", "ActiveLower"}, {"go", "ActiveLower"}, {"java", "ACTIVE_LOWER"}, {"python", "ACTIVE_LOWER"}}));
  EXPECT_EQ(Pairs(got[1]), (P{{"csharp", "ActiveUpper"}, {"go", "ActiveUpper"}, {"java", "ACTIVE_UPPER"}, {"python", "ACTIVE_UPPER"}}));
  EXPECT_EQ(Pairs(got[2]), (P{{"csharp", "Pending"}, {"go", "Pending"}, {"java", "PENDING"}, {"python", "PENDING"}}));
  EXPECT_EQ(got[3].Original, "");
  EXPECT_EQ(Pairs(got[3]), (P{{"csharp", "Unknown"}, {"go", "Unknown"}, {"java", "UNKNOWN"}, {"python", "UNKNOWN"}}));
  EXPECT_EQ(got[4].Original, "123");
  // Without a collision, the name must equal the one predicted for the value on its own.
  EXPECT_EQ(got[4].For("go"), GetSanitizedEnumNameResult("123").For("go"));
}

// A value listed twice counts as colliding with itself: "a" yields one result, yet it carries the
// suffix, as in "A_LOWER".
TEST(PredictorsTest, RepeatedValueAloneIsSuffixed) {
  const std::vector<std::string> values = {"a", "a"};
  auto got = GetSanitizedEnumNamesResult(values);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].For("python"), "A_LOWER");
  EXPECT_EQ(got[0].For("csharp"), "ALower");
}

}  // namespace
}  // namespace generator::validation::sanitization
