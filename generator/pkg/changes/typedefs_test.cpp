/*
 * Checks how two type graphs are compared and how the findings are reported. Tests build an old
 * and a new graph with Types, pass them through Compare to diffTypeDefs, and read the path,
 * reason, breaking flag and children of the result. The same change can break in one direction and
 * not in the other, so a request flag goes with each comparison. A lone change comes back as
 * itself, while several are grouped under the path they share. The helpers that merge results,
 * index fields, name union options and print types are also called directly.
 */
#include "generator/pkg/changes/typedefs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"

namespace generator::changes {
namespace {

namespace dt = ast::datatypes;

// Hand-built type graphs.
class Types {
 public:
  // The other type builders start from this node and fill in what their kind needs. Nodes belong
  // to arena_, so the pointers are used only while the Types object lives.
  ast::TypeDef* Scalar(const ast::DataType& kind) {
    auto* t = arena_.New<ast::TypeDef>();
    t->Type = kind;
    return t;
  }
  // With the defaults a field is required and not nullable, so a test spells out a flag only where
  // it matters.
  ast::FieldDef* Field(std::string name, ast::TypeDef* type, bool optional = false, bool nullable = false) {
    auto* f = arena_.New<ast::FieldDef>();
    f->Name = std::move(name);
    f->Type = type;
    f->Optional = optional;
    f->Nullable = nullable;
    return f;
  }
  ast::TypeDef* Class(std::string name, std::initializer_list<ast::FieldDef*> fields) {
    auto* t = Scalar(dt::Class);
    t->Name = std::move(name);
    // Set even for an empty list, because the cycle tests push fields into a class after creating
    // it.
    t->Fields = std::make_shared<ast::Fields>(fields);
    return t;
  }
  ast::TypeDef* Union(std::initializer_list<ast::TypeDef*> options, bool open = false) {
    auto* t = Scalar(dt::Union);
    t->AssociatedTypes = std::make_shared<ast::TypeDefs>(options);
    t->IsUnionOpen = open;
    return t;
  }
  ast::TypeDef* Enum(std::vector<std::string> values, bool open = false) {
    auto* t = Scalar(dt::EnumT);
    t->Enum = std::make_shared<ast::Enum>();
    // The values are strings, so the enum also carries a string type as its underlying type.
    t->Enum->Type = Scalar(dt::String);
    t->Enum->Values = std::move(values);
    t->Enum->Open = open;
    return t;
  }
  // Map, Set and EventStream keep their element in ItemType as well, so the kind parameter lets
  // one builder serve them all.
  ast::TypeDef* Array(ast::TypeDef* item, const ast::DataType& kind = dt::Array) {
    auto* t = Scalar(kind);
    t->ItemType = item;
    return t;
  }

 private:
  ast::Arena arena_;
};

// Flattens a path for comparison with a literal: segments (field, a) and (field, v) give
// "/field:a/field:v", and an empty path gives "".
std::string PathText(const PathSegments& p) {
  std::string out;
  for (const auto& s : p.Segments) out += "/" + s.Type + ":" + s.Name;
  return out;
}

// Starts from an empty path, so the paths in the result are relative to the compared pair. a is
// the old definition and b the new one.
TypeDefDiffResult Compare(const ast::TypeDef* a, const ast::TypeDef* b, bool request) {
  return diffTypeDefs(DiffTypeDefsParams{.A = a, .B = b, .Path = {}, .IsRequest = request});
}

TEST(TypeDefDiff, SingleChanges) {
  Types t;
  auto* str = t.Scalar(dt::String);
  auto* num = t.Scalar(dt::Integer);
  // Each row makes one change and states its whole result. request picks the direction: a new
  // required field breaks a request but not a response, while a new union option or enum value
  // breaks a response but not a request. In the open rows only the old definition is open; that
  // alone makes the addition harmless, and the switch to closed is not reported separately.
  struct Case {
    const char* name;
    ast::TypeDef* a;
    ast::TypeDef* b;
    bool request;
    std::string path;
    std::string reason;
    bool breaking;
  } cases[] = {
      {"field kind", t.Class("P", {t.Field("x", str)}), t.Class("P", {t.Field("x", num)}), false, "/field:x", "kind", true},
      {"optional request field added", t.Class("P", {}), t.Class("P", {t.Field("x", str, true)}), true, "/field:x",
       "field_added", false},
      {"required request field added", t.Class("P", {}), t.Class("P", {t.Field("x", str)}), true, "/field:x", "field_added",
       true},
      {"response field added", t.Class("P", {}), t.Class("P", {t.Field("x", str)}), false, "/field:x", "field_added", false},
      {"field removed", t.Class("P", {t.Field("x", str, true)}), t.Class("P", {}), true, "/field:x", "field_removed", true},
      {"request field becomes nullable", t.Class("P", {t.Field("x", str)}), t.Class("P", {t.Field("x", str, false, true)}),
       true, "/field:x", "field_changed", false},
      {"request field loses nullability", t.Class("P", {t.Field("x", str, false, true)}), t.Class("P", {t.Field("x", str)}),
       true, "/field:x", "field_changed", true},
      {"response field becomes nullable", t.Class("P", {t.Field("x", str)}), t.Class("P", {t.Field("x", str, false, true)}),
       false, "/field:x", "field_changed", true},
      {"request field becomes required", t.Class("P", {t.Field("x", str, true)}), t.Class("P", {t.Field("x", str)}), true,
       "/field:x", "field_changed", true},
      {"response field becomes optional", t.Class("P", {t.Field("x", str)}), t.Class("P", {t.Field("x", str, true)}), false,
       "/field:x", "field_changed", false},
      {"response union gains an option", t.Union({str}), t.Union({str, num}), false, "/union_option:integer",
       "union_option_added", true},
      {"open response union gains an option", t.Union({str}, true), t.Union({str, num}), false, "/union_option:integer",
       "union_option_added", false},
      {"request union gains an option", t.Union({str}), t.Union({str, num}), true, "/union_option:integer",
       "union_option_added", false},
      {"union loses an option", t.Union({str, num}), t.Union({str}), true, "/union_option:integer", "union_option_removed",
       true},
      {"response enum gains a value", t.Enum({"a"}), t.Enum({"a", "b"}), false, "/enum_value:b", "enum_value_added", true},
      {"open response enum gains a value", t.Enum({"a"}, true), t.Enum({"a", "b"}), false, "/enum_value:b",
       "enum_value_added", false},
      {"request enum gains a value", t.Enum({"a"}), t.Enum({"a", "b"}), true, "/enum_value:b", "enum_value_added", false},
      {"enum loses a value", t.Enum({"a", "b"}), t.Enum({"a"}), true, "/enum_value:b", "enum_value_removed", true},
      {"array item kind", t.Array(str), t.Array(num), false, "/array_item:integer", "kind", true},
      {"map item kind", t.Array(str, dt::Map), t.Array(num, dt::Map), false, "/map_item:integer", "kind", true},
      {"top kind", str, num, false, "", "kind", true},
  };
  for (const auto& c : cases) {
    auto d = Compare(c.a, c.b, c.request);
    EXPECT_FALSE(d.Equal) << c.name;
    EXPECT_EQ(PathText(d.Path), c.path) << c.name;
    EXPECT_EQ(d.Reason, c.reason) << c.name;
    EXPECT_EQ(d.IsBreaking, c.breaking) << c.name;
    // A single change is returned directly and not wrapped in a group, so there is nothing below
    // it.
    EXPECT_TRUE(d.Children.empty()) << c.name;
  }
}

TEST(TypeDefDiff, DefaultsAndConstsChangeButNeverBreak) {
  Types t;
  auto* str = t.Scalar(dt::String);
  auto* withDefault = t.Field("x", str);
  withDefault->Default = std::make_shared<ast::AnyValue>(ast::AnyValue{support::reflect::AnyValue(std::string("d"))});
  // Both fields share the same type node and flags, which leaves the default as the sole
  // difference.
  auto d = Compare(t.Class("P", {t.Field("x", str)}), t.Class("P", {withDefault}), true);
  EXPECT_EQ(d.Reason, "field_changed");
  EXPECT_FALSE(d.IsBreaking);
  // Two separate string nodes compare equal: content decides, not the identity of the pointer.
  EXPECT_TRUE(Compare(t.Class("P", {t.Field("x", str)}), t.Class("P", {t.Field("x", t.Scalar(dt::String))}), true).Equal);
}

TEST(TypeDefDiff, SeveralChangesGroupUnderTheirCommonPath) {
  Types t;
  auto* str = t.Scalar(dt::String);
  auto* num = t.Scalar(dt::Integer);
  // Each field its own pair of definitions: a pair already compared compares equal.
  auto s = [&] { return t.Scalar(dt::String); };
  auto n = [&] { return t.Scalar(dt::Integer); };
  auto d = Compare(t.Class("P", {t.Field("x", s()), t.Field("y", s()), t.Field("z", s())}),
                   t.Class("P", {t.Field("x", n()), t.Field("y", n()), t.Field("z", n())}), false);
  // The three paths have nothing in common beyond the root, so the group sits at the empty path
  // and the fields become its children.
  EXPECT_EQ(PathText(d.Path), "");
  EXPECT_EQ(d.Reason, "fields_changed");
  EXPECT_TRUE(d.IsBreaking);
  ASSERT_EQ(d.Children.size(), 3u);
  EXPECT_EQ(PathText(d.Children[0].Path), "/field:x");
  EXPECT_EQ(PathText(d.Children[2].Path), "/field:z");

  // Two options go and two come: string and integer are removed, boolean and number are added,
  // which makes four children. The group reason follows the kind of type, hence union_changed here
  // and fields_changed above.
  auto u = Compare(t.Union({str, num}), t.Union({t.Scalar(dt::Boolean), t.Scalar(dt::Number)}), true);
  EXPECT_EQ(u.Reason, "union_changed");
  EXPECT_EQ(u.Children.size(), 4u);
}

TEST(TypeDefDiff, DiscriminatorChangeRidesOnTheBreakingFlag) {
  Types t;
  auto* str = t.Scalar(dt::String);
  auto* num = t.Scalar(dt::Integer);
  auto* b = t.Union({str, num});
  // An empty discriminator is enough, since its mere presence is the second change next to the
  // added integer option.
  b->Discriminator = std::make_shared<ast::Discriminator>();
  auto d = Compare(t.Union({str}), b, true);
  EXPECT_EQ(d.Reason, "fields_changed");
  EXPECT_TRUE(d.IsBreaking);
  // The discriminator gets no child of its own. It shows in the group's breaking flag, which is
  // true although the one listed child does not break in a request.
  ASSERT_EQ(d.Children.size(), 1u);
  EXPECT_EQ(d.Children[0].Reason, "union_option_added");
  EXPECT_FALSE(d.Children[0].IsBreaking);
}

TEST(TypeDefDiff, CyclesAndSharedTypesAreVisitedOnce) {
  Types t;
  auto* node = t.Class("Node", {});
  // The class has to exist before a field can point back to it, so the cycle is closed afterwards.
  node->Fields->push_back(t.Field("next", node, true));
  EXPECT_TRUE(Compare(node, node, false).Equal);

  // A changed type reached through two fields is reported under the first only.
  auto* oldShared = t.Class("S", {t.Field("v", t.Scalar(dt::String))});
  auto* newShared = t.Class("S", {t.Field("v", t.Scalar(dt::Integer))});
  auto d = Compare(t.Class("P", {t.Field("a", oldShared), t.Field("b", oldShared)}),
                   t.Class("P", {t.Field("a", newShared), t.Field("b", newShared)}), false);
  // The pair reached through b was already compared through a and counts as equal, which leaves
  // one change and therefore no group.
  EXPECT_EQ(PathText(d.Path), "/field:a/field:v");
  EXPECT_EQ(d.Reason, "kind");

  // Two cyclic graphs that differ deep inside still terminate.
  auto* a1 = t.Class("A", {});
  auto* a2 = t.Class("A", {});
  a1->Fields->push_back(t.Field("self", a1));
  a1->Fields->push_back(t.Field("n", t.Scalar(dt::String)));
  a2->Fields->push_back(t.Field("self", a2));
  a2->Fields->push_back(t.Field("n", t.Scalar(dt::Integer)));
  auto c = Compare(a1, a2, false);
  // Following self leads back to the pair already being compared and adds nothing, so the change
  // in n appears once, at the outer level.
  EXPECT_EQ(PathText(c.Path), "/field:n");
}

TEST(TypeDefDiff, DeepChainsNeedNoDeepStack) {
  Types t;
  constexpr int kDepth = 3000;
  ast::TypeDef* oldLeaf = t.Scalar(dt::String);
  ast::TypeDef* newLeaf = t.Scalar(dt::Integer);
  // Wraps both leaves from the inside out, so the roots compared below are the classes built last
  // and the difference lies at the very bottom.
  for (int i = 0; i < kDepth; ++i) {
    oldLeaf = t.Class("L" + std::to_string(i), {t.Field("f", oldLeaf)});
    newLeaf = t.Class("L" + std::to_string(i), {t.Field("f", newLeaf)});
  }
  auto d = Compare(oldLeaf, newLeaf, false);
  // Each of the 3000 classes adds one field segment; the kind change at the leaf adds none. The
  // path must survive whole on its way up.
  EXPECT_EQ(d.Path.Segments.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(d.Reason, "kind");
}

TEST(TypeDefDiff, OptionIDsAndDisplayNames) {
  Types t;
  auto* pet = t.Class("Pet", {});
  // A class without a name, so its option id has to come from its kind and its position.
  auto* anon = t.Scalar(dt::Class);
  auto* u = t.Union({pet, t.Scalar(dt::String), anon});
  EXPECT_EQ(getUnionOptionId(*u, 0), "Pet");
  EXPECT_EQ(getUnionOptionId(*u, 1), "string");
  // The number in brackets is the index in the union, which keeps several unnamed options of one
  // kind apart.
  EXPECT_EQ(getUnionOptionId(*u, 2), "class (2)");
  // Index 3 is past the last option and gives an empty id.
  EXPECT_EQ(getUnionOptionId(*u, 3), "");
  u->Discriminator = std::make_shared<ast::Discriminator>();
  auto m = std::make_shared<ast::DiscriminatorMapping>();
  m->Name = "dog";
  m->Type = t.Class("Pet", {});  // another definition with the same name
  u->Discriminator->Mapping.push_back(m);
  // The mapping's name wins over the type's own name, and the mapped type is matched by name, as
  // it is a different node from pet.
  EXPECT_EQ(getUnionOptionId(*u, 0), "dog");

  // Element types nest in the output, and named types print their name. An enum prints at most two
  // quoted and escaped values and then counts the rest: of a, b"c and d, the last becomes "and 1
  // more". An enum without values falls back to its kind, while a null type or an unnamed class
  // gives an empty text.
  struct Case {
    ast::TypeDef* type;
    const char* want;
  } cases[] = {
      {nullptr, ""},
      {t.Array(t.Scalar(dt::String)), "Array<string>"},
      {t.Array(t.Array(pet, dt::Set), dt::Map), "Map<Set<Pet>>"},
      {t.Array(t.Scalar(dt::Integer), dt::EventStream), "EventStream<integer>"},
      {t.Enum({"a"}), "\"a\""},
      {t.Enum({"a", "b"}), "\"a\",\"b\""},
      {t.Enum({"a", "b\"c", "d"}), "\"a\",\"b\\\"c\" and 1 more"},
      {t.Enum({}), "enum"},
      {t.Scalar(dt::Class), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getTypeDisplayName(c.type), c.want) << c.want;
}

TEST(TypeDefDiff, MergeRules) {
  // Builds a result by hand, so the merge rules can be checked without a comparison producing the
  // inputs.
  auto at = [](std::initializer_list<std::pair<const char*, const char*>> segs, const char* reason, bool breaking) {
    TypeDefDiffResult r;
    for (auto [type, name] : segs) r.Path.Segments.push_back(PathSegment{type, name});
    r.Reason = reason;
    r.IsBreaking = breaking;
    return r;
  };
  // Equal paths collapse into one result, which breaks as soon as either input does.
  auto same = mergeTypeDefDiffResult("class", at({{"field", "x"}}, "kind", false), at({{"field", "x"}}, "field_changed", true));
  EXPECT_EQ(same.Reason, "field_changed");
  EXPECT_TRUE(same.IsBreaking);
  auto sameUnion = mergeTypeDefDiffResult("union", at({{"field", "x"}}, "kind", false), at({{"field", "x"}}, "field_added", false));
  // Neither input carries this reason; it comes from the kind passed as first argument.
  EXPECT_EQ(sameUnion.Reason, "union_changed");
  // The common prefix is /field:x, the whole path of the second input, so that is where the group
  // is placed.
  auto nested = mergeTypeDefDiffResult("class", at({{"field", "x"}, {"field", "y"}}, "kind", true), at({{"field", "x"}}, "field_changed", false));
  EXPECT_EQ(PathText(nested.Path), "/field:x");
  EXPECT_EQ(nested.Reason, "fields_changed");
  EXPECT_TRUE(nested.IsBreaking);
  ASSERT_EQ(nested.Children.size(), 1u);  // the shorter one sits at the prefix: only its children carry over
  EXPECT_EQ(PathText(nested.Children[0].Path), "/field:x/field:y");
  EXPECT_TRUE(mergeTypeDefDiffResult("class", TypeDefDiffResult::EqualResult(), TypeDefDiffResult::EqualResult()).Equal);
}

// A repeated field name keeps its first position and holds the later field, for types small
// enough to be searched in place and for larger ones with an index alike; the comparison then
// sees the later field.
TEST(TypeDefDiff, RepeatedFieldNamesKeepTheirPlaceAndTheLaterField) {
  for (int size : {3, 40}) {
    SCOPED_TRACE(size);
    Types t;
    ast::Fields fields, same;
    for (int i = 0; i < size; ++i) {
      fields.push_back(t.Field("f" + std::to_string(i), t.Scalar(dt::String)));
      same.push_back(t.Field("f" + std::to_string(i), t.Scalar(dt::String)));
    }
    ast::FieldDef* later = t.Field("f1", t.Scalar(dt::Integer));
    // The list now holds size + 1 fields but only size different names, which is the count the map
    // must have.
    fields.push_back(later);
    auto map = makeFieldMap(fields);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(map[1].first, "f1");
    EXPECT_EQ(map[1].second, later);
    // The last entry is still the original last field, so the repeated f1 was not appended.
    EXPECT_EQ(map.back().first, "f" + std::to_string(size - 1));

    ast::TypeDef* a = t.Scalar(dt::Class);
    a->Fields = std::make_shared<ast::Fields>(same);
    ast::TypeDef* b = t.Scalar(dt::Class);
    b->Fields = std::make_shared<ast::Fields>(fields);
    // Optional, because a required addition to a request would break and hide which child sets the
    // flag. The push goes to b's own copy of the list.
    b->Fields->push_back(t.Field("extra", t.Scalar(dt::String), true));
    TypeDefDiffResult d = diffTypeDefs(DiffTypeDefsParams{.A = a, .B = b, .Path = {}, .IsRequest = true});
    EXPECT_EQ(d.Reason, "fields_changed");
    ASSERT_EQ(d.Children.size(), 2u);
    // Added fields are listed before changes inside fields that both sides have, so extra comes
    // ahead of f1 despite its later place.
    EXPECT_EQ(PathText(d.Children[0].Path), "/field:extra");
    EXPECT_EQ(d.Children[0].Reason, "field_added");
    EXPECT_FALSE(d.Children[0].IsBreaking);
    EXPECT_EQ(PathText(d.Children[1].Path), "/field:f1");
    EXPECT_EQ(d.Children[1].Reason, "kind");
    // The kind change of f1 alone makes the group breaking.
    EXPECT_TRUE(d.IsBreaking);
  }
}

}  // namespace
}  // namespace generator::changes
