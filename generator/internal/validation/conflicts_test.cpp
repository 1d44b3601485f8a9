/*
 * Checks the name-conflict finders on records built from real predictions and from hand-made ones.
 * The plain finders are checked for which record they return and which texts they report. The
 * indexed finder is then fed the same records one by one and must return what the plain finder
 * returns over the same list.
 */
#include "generator/internal/validation/conflicts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "openapi/sequencedmap/sequencedmap.h"

namespace generator::validation {
namespace {

namespace s = sanitization;

// "PetID" clashes with both the record at 7 and the one at 9, so expecting 7 pins that list order
// decides. "owner" comes earlier but shares no prediction and is passed over.
TEST(ConflictFindersTest, FirstClashingRecordWins) {
  std::vector<nameReference> seen = {
      {.Name = "owner", .Line = 3, .Result = s::GetSanitizedFieldNameResult("owner")},
      {.Name = "petId", .Line = 7, .Result = s::GetSanitizedFieldNameResult("petId")},
      {.Name = "pet_id", .Line = 9, .Result = s::GetSanitizedFieldNameResult("pet_id")},
  };
  auto c = findNameConflict(s::GetSanitizedFieldNameResult("PetID"), seen);
  ASSERT_TRUE(c.Record);
  EXPECT_EQ(c.Record->Line, 7);
  EXPECT_EQ(c.Mine, "PetID");
  EXPECT_EQ(c.Theirs, "PetID");

  auto none = findNameConflict(s::GetSanitizedFieldNameResult("tag"), seen);
  EXPECT_FALSE(none.Record);
  EXPECT_TRUE(none.Mine.empty());
  EXPECT_TRUE(none.Theirs.empty());
}

TEST(ConflictFindersTest, OperationAndEnumRecords) {
  std::vector<sanitizedOperationNameResult> ops = {
      {.Line = 12, .HTTPPath = "/pets", .HTTPMethod = "get", .Result = s::GetSanitizedFileNameResult("pets")}};
  // "Pets" and "pets" are different names whose file name predictions meet in "pets", so the clash
  // is found on the prediction, not on the spelling.
  auto c = findOperationNameConflict(s::GetSanitizedFileNameResult("Pets"), ops);
  ASSERT_TRUE(c.Record);
  EXPECT_EQ(c.Record->HTTPPath, "/pets");
  EXPECT_EQ(c.Mine, "pets");

  std::vector<enumNameReference> vals = {{.Result = s::GetSanitizedEnumNameResult("in-progress"), .Value = "in-progress"}};
  auto e = findEnumConflict(s::GetSanitizedEnumNameResult("in_progress"), vals);
  ASSERT_TRUE(e.Record);
  EXPECT_EQ(e.Record->Value, "in-progress");
  EXPECT_FALSE(findEnumConflict(s::GetSanitizedEnumNameResult("done"), vals).Record);
  // Empty predictions never clash.
  std::vector<enumNameReference> empty = {{.Result = s::GetSanitizedFileNameResult("宠物")}};
  EXPECT_FALSE(findEnumConflict(s::GetSanitizedFileNameResult("主人"), empty).Record);
}

// A hand-made result: target → prediction, in the given order.
s::Result Predicted(std::initializer_list<std::pair<const char*, const char*>> preds) {
  s::Result r;
  r.Results = std::make_shared<::openapi::sequencedmap::Map<std::string, std::string>>();
  // The order of the pairs matters, since the first target with equal predictions decides a
  // comparison.
  for (const auto& [t, p] : preds) r.Results->Set(t, p);
  return r;
}

TEST(ConflictFindersTest, TheIndexedFinderAgreesWithTheLinearOne) {
  // The list mixes the cases where order counts. Name 2 meets name 1 on "java" with "b", name 3
  // meets name 0 on "go" with "A", and name 5 lists its targets in the reverse order of name 4.
  // The last has no predictions set.
  const std::vector<s::Result> names = {
      Predicted({{"go", "A"}, {"java", "a"}}),  Predicted({{"go", ""}, {"java", "b"}}),
      Predicted({{"go", "C"}, {"java", "b"}}),  Predicted({{"go", "A"}, {"java", "x"}}),
      Predicted({{"go", ""}, {"java", "q"}}),   Predicted({{"java", "q"}, {"go", "Z"}}),
      s::GetSanitizedFieldNameResult("petId"), s::GetSanitizedFieldNameResult("pet_id"),
      s::GetSanitizedFieldNameResult("PetID"), s::Result{},
  };
  // Every name against the names before it, both ways, for names and for operations.
  auto agree = [&]<class R>(auto linearFind, R) {
    std::vector<R> linear;
    IndexedConflicts<R> indexed;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Both searches run before name i is added, so a name is never compared with itself.
      auto want = linearFind(names[i], std::span<const R>(linear));
      auto got = indexed.Find(names[i]);
      // This must be fatal: the lines below read both records, and a failure leaves the lambda
      // before an empty one is read.
      ASSERT_EQ(want.Record.has_value(), got.Record.has_value()) << i;
      if (want.Record) {
        EXPECT_EQ(want.Record->Line, got.Record->Line) << i;
        EXPECT_EQ(want.Mine, got.Mine) << i;
        EXPECT_EQ(want.Theirs, got.Theirs) << i;
      }
      R rec{};
      // The line number is the index in the list, so equal lines mean that both finders chose the
      // same record.
      rec.Line = static_cast<int>(i);
      rec.Result = names[i];
      linear.push_back(rec);
      indexed.Add(rec);
    }
  };
  agree(findOperationNameConflict, sanitizedOperationNameResult{});
  std::vector<nameReference> linear;
  for (std::size_t i = 0; i < names.size(); ++i) {
    linear.push_back(nameReference{.Name = std::to_string(i), .Line = static_cast<int>(i), .Result = names[i]});
  }
  agree(findNameConflict, nameReference{});
  NameConflicts indexed;
  for (const auto& rec : linear) indexed.Add(rec);
  // Record 4 is the first to predict "q" for "java", but its "go" prediction is as empty as
  // this name's and comes first, which is no conflict: both finders go on to record 5.
  auto c = indexed.Find(Predicted({{"go", ""}, {"java", "q"}}));
  auto l = findNameConflict(Predicted({{"go", ""}, {"java", "q"}}), linear);
  ASSERT_TRUE(c.Record && l.Record);
  EXPECT_EQ(c.Record->Line, 5);
  EXPECT_EQ(l.Record->Line, 5);
}

}  // namespace
}  // namespace generator::validation
