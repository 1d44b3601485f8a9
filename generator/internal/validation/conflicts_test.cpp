#include "generator/internal/validation/conflicts.h"

#include <gtest/gtest.h>

#include <vector>

namespace generator::validation {
namespace {

namespace s = sanitization;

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

}  // namespace
}  // namespace generator::validation
