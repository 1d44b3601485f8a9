#include "generator/internal/ast/fielddef.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;
using testing::Names;

TEST(Fields, SortedAndDocumentOrderInsertion) {
  Builder b;
  auto add = [&](bool keepOrder, std::vector<std::string> names) {
    Fields list;
    for (auto& n : names) list = AddFieldWithOptions(list, b.Field(n, b.Type("string")), {keepOrder, true}).value();
    return Names(list);
  };
  EXPECT_EQ(add(false, {"b", "a", "c"}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(add(true, {"b", "a", "c"}), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(add(false, {"alpha", "Zeta"}), (std::vector<std::string>{"Zeta", "alpha"}));
}

TEST(Fields, SanitisedClashes) {
  Builder b;
  Fields list{b.Field("user_id", b.Type("string"))};
  struct Case {
    const char* name;
    bool sanitize;
    bool paramOnNew;
    bool fails;
  } cases[] = {{"sanitised", true, false, true}, {"plain", false, false, false}, {"param", false, true, true}};
  for (const auto& c : cases) {
    FieldDef* f = c.paramOnNew ? b.ParamField("userId", b.Type("string")) : b.Field("userId", b.Type("string"));
    auto r = AddFieldWithOptions(list, f, {false, c.sanitize});
    EXPECT_EQ(!r, c.fails) << c.name;
    if (!r) {
      EXPECT_EQ(r.error().Message(), "field already exists") << c.name;
    }
  }
  EXPECT_EQ(AddField(list, nullptr, false).error().Message(), "field is nil");
}

TEST(Fields, MustAddRenamesAndEnsureKeepsEqual) {
  Builder b;
  Fields list{b.Field("id", b.Type("string")), b.Field("id1", b.Type("string"))};
  FieldDef* f = b.Field("id", b.Type("string"));
  list = MustAddField(list, f, true).value();
  EXPECT_EQ(f->Name, "id2");
  EXPECT_EQ(IncrementName("v2"), "v3");
  EXPECT_EQ(IncrementName("v09"), "v10");
  EXPECT_EQ(IncrementName("name"), "name1");
  EXPECT_EQ(MustAddField(list, b.Field("", b.Type("string")), true).error().Message(), "field name is empty");
  EXPECT_EQ(MustAddField(list, nullptr, true).error().Message(), "field is nil");

  Fields one{b.Field("id", b.Type("string"))};
  EXPECT_EQ(EnsureField(one, b.Field("id", b.Type("string")), true).value().size(), 1u);
  FieldDef* other = b.Field("id", b.Type("integer"));
  auto two = EnsureField(one, other, true).value();
  EXPECT_EQ(Names(two), (std::vector<std::string>{"id", "id1"}));
}

TEST(Fields, LookupsIDsAndDifference) {
  Builder b;
  Fields list{b.Field("user_id", b.Type("string"))};
  EXPECT_EQ(GetField(list, "userId"), nullptr);
  TypeDef* pet = b.Custom("class", "Pet");
  FieldDef* plain = b.Field("pet", pet);
  EXPECT_EQ(plain->GetID(), "fieldName:pet scope:shared originalName:Pet");
  FieldDef* tags = b.Field("tags", b.Array(pet));
  tags->Annotations = std::make_shared<Annotations>();
  tags->Annotations->push_back(MakeAnnotation(JSONAnnotation{.FieldName = "tags"}));
  EXPECT_EQ(tags->GetID(), "fieldName:tags annotation:json type:array scope:shared originalName:Pet");

  Fields a{b.Field("x", nullptr), b.Field("y", nullptr)};
  Fields same{b.Field("x", nullptr), b.Field("y", nullptr)};
  Fields other{b.Field("z", nullptr)};
  EXPECT_TRUE(Difference(a, same).empty());
  EXPECT_EQ(Names(Difference(a, other)), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(GetFieldNames(a), "x, y");
}

TEST(Fields, SanitisedNameCacheIsBounded) {
  SetSanitizedNameCacheLimit(4);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SanitizedFieldName("name_" + std::to_string(i)), "Name" + std::to_string(i));
  EXPECT_EQ(SanitizedFieldName("user_id"), "UserID");
  SetSanitizedNameCacheLimit(1 << 16);
}

}  // namespace
}  // namespace generator::ast
