/*
 * Checks annotation lists through their public helpers: lookup and duplicate handling, equality
 * and merging, and the YAML form in both directions. The expectations also fix which fields
 * equality ignores and what remains in a list after a failed read.
 */
#include "generator/internal/ast/annotations.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/test_helpers.h"
#include "support/yaml/yaml.h"

namespace generator::ast {
namespace {

TEST(Annotations, FindGetAppend) {
  Annotations list;
  Append(list, MakeAnnotation(ParamAnnotation{.ParamType = "pathParam", .Name = "id"}));
  Append(list, MakeAnnotation(ParamAnnotation{.ParamType = "queryParam", .Name = "q"}));
  // The probe has no name: `ParamType` alone selects the second entry, at position 1.
  auto [pos, found] = Find(list, MakeAnnotation(ParamAnnotation{.ParamType = "queryParam"}));
  EXPECT_EQ(pos, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(AnnotationAs<ParamAnnotation>(*found)->Name, "q");
  Append(list, MakeAnnotation(ParamAnnotation{.ParamType = "queryParam", .Name = "q", .Serialization = "json"}));
  EXPECT_EQ(list.size(), 2u);  // differs only in Serialization: equal
  Append(list, MakeAnnotation(JSONAnnotation{.Ignore = true, .FieldName = "x"}));
  Append(list, MakeAnnotation(JSONAnnotation{.Ignore = false, .FieldName = "x"}));
  Append(list, MakeAnnotation(NeedsCasingAnnotation{}));
  Append(list, MakeAnnotation(NeedsCasingAnnotation{}));
  // Two parameters, one JSON entry and one casing entry: the second JSON record differs only in
  // `Ignore`, and casing records have no fields to differ in.
  EXPECT_EQ(list.size(), 4u);
  // Kind names are case-sensitive.
  EXPECT_EQ(Get(list, "Param"), nullptr);
  EXPECT_NE(Get(list, "param"), nullptr);
  EXPECT_TRUE(Has(list, "needsCasing"));
  Annotations none;
  EXPECT_EQ(GetParam(none), nullptr);
}

TEST(Annotations, EqualityOfFieldTypesAndMerge) {
  testing::Builder b;
  auto form = [&](TypeDef* t) { return MakeAnnotation(FormAnnotation{.Name = "f", .FieldType = t}); };
  EXPECT_FALSE(IsEqual(form(b.Type("string")), form(b.Type("integer"))));
  EXPECT_TRUE(IsEqual(form(nullptr), form(nullptr)));
  EXPECT_FALSE(IsEqual(form(nullptr), form(b.Type("string"))));

  SecurityAnnotation mine{.FieldName = "key", .Option = true, .SchemeKey = "k"};
  // The other record's `Option` is false and its `SchemeKey` empty, so both of ours stay; only
  // `SecType` is filled in.
  mine.Merge(SecurityAnnotation{.SecType = "apiKey"});
  EXPECT_TRUE(mine.Option);
  EXPECT_EQ(mine.SchemeKey, "k");
  EXPECT_EQ(mine.SecType, "apiKey");
}

TEST(Annotations, YAMLForm) {
  Annotations list;
  list.push_back(MakeAnnotation(ParamAnnotation{.ParamType = "queryParam", .Name = "q", .RequiredForOperation = true}));
  list.push_back(MakeAnnotation(RequestWrapperAnnotation{}));
  auto node = MarshalAnnotations(list);
  ASSERT_TRUE(node);
  // Fields at their default, such as `Style` and `Explode`, are absent from the text, and "type"
  // follows the fields. A kind without fields is written as its type alone.
  EXPECT_EQ(support::yaml::Emit(**node).value(),
            "- paramtype: queryParam\n  name: q\n  requiredforoperation: true\n  type: param\n- type: requestWrapper\n");

  Annotations back;
  // The two equal items are both kept, because reading doesn't go through `Append`; the third
  // stops the read with the first two already in the list.
  auto doc = support::yaml::Parse("- {type: json, fieldname: a}\n- {type: json, fieldname: a}\n- {type: cookie}\n");
  support::Error err = UnmarshalAnnotations(**doc, back);
  EXPECT_EQ(err.Message(), "unknown annotation type: cookie");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(AnnotationAs<JSONAnnotation>(back[0])->FieldName, "a");
  auto mapping = support::yaml::Parse("a: 1\n");
  // The 4 is the numeric value of the mapping's node kind, reached after the document wrapper is
  // removed.
  EXPECT_EQ(UnmarshalAnnotations(**mapping, back).Message(), "expected sequence node, got 4");
}

}  // namespace
}  // namespace generator::ast
