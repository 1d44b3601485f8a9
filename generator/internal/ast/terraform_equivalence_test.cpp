/*
 * Checks field matching, the two tree walks and the comparisons on small type trees that each test
 * builds with its own `Builder`, so no state passes between tests. Two helpers attach the match
 * path or entity mark that the functions read from a type's extensions. The walk tests record
 * visited paths as strings, with "?" for optional, and compare the whole list, so visiting order
 * counts as well as content. The comparison tests mostly vary one field, mark or visited key at a
 * time, so a changed answer points at one rule.
 */
#include "generator/internal/ast/terraform_equivalence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;

// The path sits on the type, not on the field, so every field sharing that type would carry it.
// Tests therefore give a path a string type of its own instead of the shared `str`. The extensions
// record has to exist before the next line writes through it, and an earlier match configuration
// is replaced.
void SetMatchPath(TypeDef* t, std::string path) {
  t->EnsureExtensions();
  t->Extensions->MatchConfig = std::make_shared<MatchConfig>();
  t->Extensions->MatchConfig->Path = std::move(path);
}

// Replaces any entity record on the type with one holding this single name. As with the match
// path, the mark belongs to the type and shows through every field that uses it.
void MarkEntity(TypeDef* t, std::string name) {
  t->EnsureExtensions();
  t->Extensions->Entity = std::make_shared<Entity>();
  t->Extensions->Entity->Names = {std::move(name)};
}

TEST(TerraformEquivalentField, ByNameAndByMatchPath) {
  Builder b;
  TypeDef* str = b.Type("string");
  FieldDef* first = b.Field("user_id", str);
  FieldDef* second = b.Field("userId", str);
  FieldDef* other = b.Field("name", str);
  // The two candidates that sanitise alike stand behind an unrelated field, so returning `first`
  // proves a real match in list order, not just the element at index 0.
  const Fields list{other, first, second};

  // Names that sanitise alike match; the first in list order wins.
  auto found = FindTerraformEquivalentField(b.Field("UserID", str), list, true);
  EXPECT_EQ(found.Field, first);
  ASSERT_TRUE(found.Segments);
  EXPECT_EQ(*found.Segments, (std::vector<std::string>{SanitizedFieldName("UserID")}));

  EXPECT_EQ(FindTerraformEquivalentField(nullptr, list, true).Field, nullptr);
  EXPECT_EQ(FindTerraformEquivalentField(other, {}, true).Field, nullptr);
  auto none = FindTerraformEquivalentField(b.Field("missing", str), list, true);
  EXPECT_EQ(none.Field, nullptr);
  // No match leaves the segments absent, which a caller can tell apart from a present but empty
  // list.
  EXPECT_FALSE(none.Segments);

  // A two-segment path resolves through the first segment's type.
  FieldDef* inner = b.Field("identifier", str);
  FieldDef* meta = b.Field("meta", b.Class("Meta", {inner}));
  TypeDef* matched = b.Type("string");
  SetMatchPath(matched, "meta.identifier");
  FieldDef* withPath = b.Field("id", matched);
  EXPECT_TRUE(HasMatchConfigPath(withPath));
  // The list also holds a plain `id` field that would match by name, so getting `inner` shows that
  // the path is tried first.
  auto byPath = FindTerraformEquivalentField(withPath, {meta, b.Field("id", str)}, true);
  EXPECT_EQ(byPath.Field, inner);
  ASSERT_TRUE(byPath.Segments);
  // The segments come back sanitised, not as the path spells them: "meta.identifier" yields "Meta"
  // and "Identifier".
  EXPECT_EQ(*byPath.Segments, (std::vector<std::string>{"Meta", "Identifier"}));
  // Without the match configuration only the name counts.
  EXPECT_EQ(FindTerraformEquivalentField(withPath, {meta}, false).Field, nullptr);

  // A path that does not resolve falls back to the sanitised name.
  TypeDef* badPath = b.Type("string");
  SetMatchPath(badPath, "nowhere.at_all");
  FieldDef* idField = b.Field("id", str);
  EXPECT_EQ(FindTerraformEquivalentField(b.Field("id", badPath), {meta, idField}, true).Field, idField);

  // A segment naming a field without a type ends the resolution unless it is the last.
  FieldDef* untyped = b.Field("leaf", nullptr);
  EXPECT_EQ(FindTerraformMatchPath({untyped}, "leaf").Field, untyped);
  EXPECT_EQ(FindTerraformMatchPath({untyped}, "leaf.more").Field, nullptr);

  // An empty path is one empty segment; an empty but present path still counts as a path.
  TypeDef* emptyPath = b.Type("string");
  SetMatchPath(emptyPath, "");
  EXPECT_TRUE(HasMatchConfigPath(b.Field("x", emptyPath)));
  EXPECT_FALSE(HasMatchConfigPath(b.Field("x", str)));
  EXPECT_FALSE(HasMatchConfigPath(b.Field("x", nullptr)));
}

TEST(TerraformWalk, EquivalentWalkPairsFieldsMembersAndItems) {
  Builder b;
  TypeDef* ls = b.Type("string");
  TypeDef* rs = b.Type("string");
  TypeDef* leftItem = b.Class("LItem", {b.Field("v", ls)});
  TypeDef* rightItem = b.Class("RItem", {b.Field("v", rs)});
  TypeDef* la = b.Class("A");
  TypeDef* ra = b.Class("A");
  // `user_name` and `userName` differ in spelling but sanitise alike, while `only_left` has no
  // partner and must add no visit. Only the right-hand field is built with the `true` flag, yet
  // the pair is expected as optional.
  TypeDef* left = b.Class("L", {b.Field("user_name", b.Array(leftItem)), b.Field("only_left", ls)});
  TypeDef* right = b.Class("R", {b.Field("userName", b.Array(rightItem), true)});
  // The members are set by hand because these classes are built from fields alone. Both are named
  // "A", which lets the walk pair them.
  left->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{la});
  right->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{ra});

  std::vector<std::string> seen;
  TerraformWalkEquivalent(left, right, "", [&](const std::string& p, TypeDef*, TypeDef*, bool optional) {
    seen.push_back(p + (optional ? "?" : ""));
    return false;
  });
  // Field segments carry the other tree's raw name; items are not optional here.
  EXPECT_EQ(seen, (std::vector<std::string>{"", ".userName?", ".userName.[]", ".userName.[].v", ".A?"}));

  seen.clear();
  // The pair of trees is the same as above, so the single expected entry is due to the visitor's
  // answer alone.
  TerraformWalkEquivalent(left, right, "", [&](const std::string& p, TypeDef*, TypeDef*, bool) {
    seen.push_back(p);
    return true;  // stop below the root
  });
  EXPECT_EQ(seen, (std::vector<std::string>{""}));
  // With one side null the visitor must not be called even for the root.
  TerraformWalkEquivalent(left, nullptr, "", [&](const std::string&, TypeDef*, TypeDef*, bool) {
    ADD_FAILURE() << "visited with an absent side";
    return false;
  });
}

TEST(TerraformWalk, TypeWalkSanitisesAndGivesExtensions) {
  Builder b;
  TypeDef* leaf = b.Type("string");
  TypeDef* item = b.Type("integer");
  TypeDef* root = b.Class("Root", {b.Field("user_name", leaf), b.Field("list", b.Array(item))});
  std::vector<std::string> seen;
  TerraformWalkTypes(root, "", [&](const std::string& p, TypeDef*, bool optional) {
    seen.push_back(p + (optional ? "?" : ""));
  });
  // Unlike the equivalent walk, this one writes sanitised names into the path ("UserName", not
  // "user_name") and reports array items as optional.
  EXPECT_EQ(seen, (std::vector<std::string>{"", ".UserName", ".List", ".List.[]?"}));
  // The builder leaves extensions unset, as the `deep` checks below confirm, so these records were
  // created by the walk itself.
  EXPECT_TRUE(root->Extensions);
  EXPECT_TRUE(leaf->Extensions);
  EXPECT_TRUE(item->Extensions);

  // Past a path of 10000 characters the type is visited, its children are not, and it keeps
  // its extensions as they were.
  TypeDef* deepChild = b.Type("string");
  TypeDef* deep = b.Class("Deep", {b.Field("child", deepChild)});
  std::vector<std::string> deepSeen;
  // The starting path is 10001 characters, one past the limit, so the cut-off already applies at
  // the root and only that one visit is recorded.
  TerraformWalkTypes(deep, std::string(10001, 'x'), [&](const std::string& p, TypeDef*, bool) { deepSeen.push_back(p); });
  EXPECT_EQ(deepSeen.size(), 1u);
  EXPECT_FALSE(deep->Extensions);
  EXPECT_FALSE(deepChild->Extensions);
}

TEST(TerraformWalk, DeepNestingIsBounded) {
  Builder b;
  // 10,000 levels: the walks and comparisons stop at their bound instead of overflowing.
  TypeDef* root = b.Class("L0");
  TypeDef* at = root;
  // The chain is built in a loop, each new class becoming the type of the previous one's only
  // field `n`.
  for (int i = 1; i < 10000; ++i) {
    TypeDef* next = b.Class("L" + std::to_string(i));
    at->Fields->push_back(b.Field("n", next));
    at = next;
  }
  std::size_t visits = 0;
  TerraformWalkTypes(root, "", [&](const std::string&, TypeDef*, bool) { ++visits; });
  // Each level adds only a short segment such as ".N", so 2000 levels make a path of about 4000
  // characters. The depth limit is therefore reached well before the path limit of 10000.
  EXPECT_LE(visits, kTerraformMaxDepth + 1);
  visits = 0;
  TerraformWalkEquivalent(root, root, "", [&](const std::string&, TypeDef*, TypeDef*, bool) {
    ++visits;
    return false;
  });
  // The root is level 0 and 2000 levels lie below it, which gives exactly 2001 visits.
  EXPECT_EQ(visits, kTerraformMaxDepth + 1);
  // Reaching the depth limit must not count as a difference: the subset test still answers true
  // and the write-only test still answers false.
  EXPECT_TRUE(IsTerraformSubsetOf(root, root));
  EXPECT_FALSE(TerraformHasNestedWriteOnlyFields(root, root));
}

TEST(TerraformSubset, Table) {
  Builder b;
  TypeDef* str = b.Type("string");
  TypeDef* small = b.Class("S", {b.Field("a", str)});
  TypeDef* big = b.Class("B", {b.Field("a", str), b.Field("b", str)});
  TypeDef* unionWithExtra = b.Union("U", {b.Class("X", {b.Field("a", str)}), b.Class("Y")});
  TypeDef* unionSmall = b.Union("U", {b.Class("Y")});
  // `nestedSmall` wraps the two-field `big`, and `nestedBig` wraps the one-field `small`. The
  // outer field `inner` matches both ways, so only the recursion into its type can tell the two
  // directions apart.
  TypeDef* nestedSmall = b.Class("N", {b.Field("inner", big)});
  TypeDef* nestedBig = b.Class("N", {b.Field("inner", small)});
  TypeDef* matchedType = b.Type("string");
  SetMatchPath(matchedType, "inner.a");
  // No field of `nestedBig` is called `renamed`, so the subset case passes only by following
  // "inner.a" through `inner` to `a`.
  TypeDef* byPath = b.Class("P", {b.Field("renamed", matchedType)});
  struct Case {
    const char* name;
    TypeDef* t;
    TypeDef* o;
    bool want;
  } cases[] = {
      {"other absent", small, nullptr, true},
      {"fewer fields", small, big, true},
      {"a field without equivalent", big, small, false},
      {"member without counterpart", unionWithExtra, unionSmall, true},
      {"nested field not a subset", nestedSmall, nestedBig, false},
      {"nested subset", nestedBig, nestedSmall, true},
      {"by match path", byPath, nestedBig, true},
      {"items compared", b.Array(big), b.Array(small), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTerraformSubsetOf(c.t, c.o), c.want) << c.name;

  TypeDef* entA = b.Class("EA", {b.Field("x", str), b.Field("y", str)});
  TypeDef* entB = b.Class("EB", {b.Field("x", str)});
  MarkEntity(entA, "Thing");
  MarkEntity(entB, "Thing");
  TypeDef* wrapA = b.Class("WA", {b.Field("data", entA)});
  TypeDef* wrapB = b.Class("WB", {b.Field("data", entB)});
  // The wrappers differ only inside the entity: `entB` has `x`, while `entA` has `x` and `y`. B
  // therefore fits in A, but `y` has no equivalent the other way round.
  EXPECT_TRUE(IsTerraformSubsetOfEntity(wrapB, "Thing", wrapA));
  EXPECT_FALSE(IsTerraformSubsetOfEntity(wrapA, "Thing", wrapB));
  // Nothing in the tree is marked "Other", so there is nothing to compare and the answer is true,
  // although the same pair fails for "Thing".
  EXPECT_TRUE(IsTerraformSubsetOfEntity(wrapA, "Other", wrapB));
  EXPECT_TRUE(IsTerraformSubsetOfEntity(wrapA, "Thing", nullptr));
}

TEST(TerraformSymbolEqual, EnumsAndItems) {
  Builder b;
  TypeDef* enumOfStrings = b.Type("enum");
  enumOfStrings->Enum = std::make_shared<Enum>();
  enumOfStrings->Enum->Type = b.Type("string");
  TypeDef* enumOfIntegers = b.Type("enum");
  enumOfIntegers->Enum = std::make_shared<Enum>();
  enumOfIntegers->Enum->Type = b.Type("integer");
  // An enum compares by its underlying type, so an enum of strings equals a plain string but not
  // an enum of integers.
  EXPECT_TRUE(enumOfStrings->IsTerraformSymbolEqual(b.Type("string")));
  EXPECT_FALSE(enumOfStrings->IsTerraformSymbolEqual(enumOfIntegers));
  // The right side is a bare `array` built without an item type, so equal data types are not
  // enough when the items differ.
  EXPECT_FALSE(b.Array(b.Type("string"))->IsTerraformSymbolEqual(b.Type("array")));
  EXPECT_TRUE(b.Array(b.Type("string"))->IsTerraformSymbolEqual(b.Array(b.Type("string"))));
}

TEST(TerraformDataModel, CompatibilityAndVisitedKeys) {
  Builder b;
  TypeDef* str = b.Type("string");
  TypeDef* entity = b.Class("Pet", {b.Field("name", str)});
  MarkEntity(entity, "Pet");
  TypeDef* schema = b.Class("PetSchema", {b.Field("name", str)});

  // An object schema against a list around the entity is compatible; a list without it is not.
  EXPECT_TRUE(IsTerraformDataModelCompatible(schema, "Pet", b.Array(entity)));
  // The item has the same `name` field as the entity, so shared fields cannot make up for the
  // missing entity mark behind a list.
  EXPECT_FALSE(IsTerraformDataModelCompatible(schema, "Pet", b.Array(b.Class("Other", {b.Field("name", str)}))));
  EXPECT_FALSE(IsTerraformDataModelCompatible(schema, "Pet", nullptr));

  // An ignored data model is never compatible.
  TypeDef* ignored = b.Class("Ignored", {b.Field("name", str)});
  ignored->EnsureExtensions();
  ignored->Extensions->TerraformIgnore = std::make_shared<TerraformIgnore>();
  // The fields are the same as the schema's, so the refusal can only come from this flag.
  ignored->Extensions->TerraformIgnore->DataModel = true;
  EXPECT_FALSE(IsTerraformDataModelCompatible(schema, "Pet", ignored));

  // A matching nested field makes objects compatible; no shared field does not.
  TypeDef* candidate = b.Class("Resp", {b.Field("name", str)});
  EXPECT_TRUE(IsTerraformDataModelCompatible(schema, "Pet", candidate));
  EXPECT_FALSE(IsTerraformDataModelCompatible(schema, "Pet", b.Class("Resp2", {b.Field("other", b.Class("Z"))})));

  // Primitive types with the in-entity mark need the mark on the candidate too.
  TypeDef* marked = b.Type("string");
  // The following line writes through both the record and its map, so they must exist first.
  marked->EnsureExtensions();
  (*marked->Extensions->All)["x-vantorel-terraform-in-entity"] = support::reflect::AnyValue(true);
  EXPECT_FALSE(IsTerraformDataModelCompatible(marked, "Pet", b.Type("string")));
  EXPECT_TRUE(IsTerraformDataModelCompatible(marked, "Pet", marked));

  // A second type with an already visited key is compatible without being examined.
  TerraformVisitedKeys visited{"PetSchema"};
  EXPECT_TRUE(IsTerraformDataModelCompatible(schema, "Pet", b.Class("Unrelated", {b.Field("q", b.Class("Q"))}), &visited));
  // The nested write-only test answers false in the same situation.
  TerraformVisitedKeys visited2{"PetSchema"};
  // `name` has no equivalent in `Empty` and would otherwise count as write-only, as `password`
  // does for `S2` below. Only the visited key turns the answer to false.
  EXPECT_FALSE(TerraformHasNestedWriteOnlyFields(schema, b.Class("Empty"), &visited2));

  // A symbol in the raw map is the visited key before the name.
  schema->EnsureExtensions();
  (*schema->Extensions->All)["Symbol"] = support::reflect::AnyValue(std::string("PetResourceModel"));
  EXPECT_EQ(TerraformVisitedKey(schema), "PetResourceModel");
  // This type is built from a data type alone, so the key falls through to the last choice.
  EXPECT_EQ(TerraformVisitedKey(b.Type("integer")), "integer");
}

TEST(TerraformWriteOnly, NestedFieldsAndUnions) {
  Builder b;
  TypeDef* str = b.Type("string");
  TypeDef* sdk = b.Class("Sdk", {b.Field("name", str), b.Field("inner", b.Class("SdkInner", {b.Field("a", str)}))});
  // Only the schema's own fields are checked: `inner`, which exists just on the SDK side, does not
  // count.
  EXPECT_FALSE(TerraformHasNestedWriteOnlyFields(b.Class("S1", {b.Field("name", str)}), sdk));
  EXPECT_TRUE(TerraformHasNestedWriteOnlyFields(b.Class("S2", {b.Field("password", str)}), sdk));
  // `inner` itself has an equivalent, so the true answer has to come from `secret` one level down.
  EXPECT_TRUE(TerraformHasNestedWriteOnlyFields(
      b.Class("S3", {b.Field("inner", b.Class("SInner", {b.Field("a", str), b.Field("secret", str)}))}), sdk));
  EXPECT_FALSE(TerraformHasNestedWriteOnlyFields(nullptr, sdk));

  TypeDef* su = b.Union("SU", {b.Class("Cat", {b.Field("claws", str)})});
  TypeDef* tu = b.Union("TU", {b.Class("Cat")});
  // The unions have different names, but their members pair up as `Cat`, and `claws` is absent
  // from the second one.
  EXPECT_TRUE(TerraformHasNestedWriteOnlyFields(su, tu));
  TypeDef* tu2 = b.Union("TU2", {b.Class("Dog")});
  // `Cat` finds no partner here, and an unpaired member is not compared, so its `claws` field does
  // not count.
  EXPECT_FALSE(TerraformHasNestedWriteOnlyFields(su, tu2));
}

TEST(TerraformUnionVariant, Keys) {
  Builder b;
  TypeDef* u = b.Union("U", {});
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, nullptr), "");
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, b.Type("string")), "Str");
  // An array's key is built from its item's key: string gives "Str", and the array then gives the
  // sanitised form of "array_Of_Str".
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, b.Array(b.Type("string"))), ToPascal(SanitizeName("array_Of_Str")));
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, b.Type("integer")), "Integer");
  TypeDef* named = b.Class("pet_owner");
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, named), ToPascal(SanitizeName("pet_owner")));

  u->Discriminator = std::make_shared<Discriminator>();
  auto mapping = std::make_shared<DiscriminatorMapping>();
  mapping->Name = "owner-kind";
  mapping->Type = named;
  auto typeless = std::make_shared<DiscriminatorMapping>();
  typeless->Name = "skipped";
  // The mapping without a type comes first, so the lookup has to pass over it and go on to the
  // next one.
  u->Discriminator->Mapping = {typeless, mapping};
  // The same member gave its type name above. With a discriminator, the mapping that points to it
  // takes precedence.
  EXPECT_EQ(TerraformSanitizeUnionVariantName(u, named), ToPascal(SanitizeName("owner-kind")));
}

}  // namespace
}  // namespace generator::ast
