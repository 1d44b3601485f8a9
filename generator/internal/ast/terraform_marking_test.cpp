/*
 * Pins down, on small hand-built type trees, which types each marking operation touches and which
 * it leaves alone. A test builds its trees, often seeds raw keys with Put, runs an operation and
 * reads the result back through RawOf, StrOf or TrueOf. Those readers see only the raw extension
 * map, so expectations about typed flags go to the Extensions fields directly. The operations
 * change trees in place, so where a test reuses a tree, the order of its calls is part of the
 * scenario.
 */
#include "generator/internal/ast/terraform_marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;
using testing::Builder;

// A missing record, a missing map and a missing key all come back as null, so a test that cares
// whether a record exists has to check Extensions itself. The pointer leads into the type's own
// map and dies with that entry.
const Value* RawOf(const TypeDef* t, const std::string& key) {
  if (!t->Extensions || !t->Extensions->All) return nullptr;
  auto it = t->Extensions->All->find(key);
  return it == t->Extensions->All->end() ? nullptr : &it->second;
}
// A value that is not a string also reads as "<absent>", so that text alone does not prove the key
// is missing.
std::string StrOf(const TypeDef* t, const std::string& key) {
  const Value* v = RawOf(t, key);
  const std::string* s = v ? v->As<std::string>() : nullptr;
  return s ? *s : "<absent>";
}
// False covers a missing key, a value that is not a boolean and a stored false alike.
bool TrueOf(const TypeDef* t, const std::string& key) {
  const Value* v = RawOf(t, key);
  const bool* b = v ? v->As<bool>() : nullptr;
  return b != nullptr && *b;
}
// Writes straight into the map, so seeding does not depend on the operations under test.
// EnsureExtensions has to come first because the next line dereferences both the record and its
// map.
void Put(TypeDef* t, const std::string& key, Value v) {
  t->EnsureExtensions();
  (*t->Extensions->All)[key] = std::move(v);
}
// The explicit std::string matters because StrOf asks the value for exactly that type.
Value S(const char* s) { return Value(std::string(s)); }

// Handles for the types a walk has to reach, one for each kind of child: leaf is a field's type,
// item is the item type of an array one level further down, and member is a union member. The
// array itself has no handle.
struct Tree {
  TypeDef* leaf;
  TypeDef* item;
  TypeDef* member;
  TypeDef* root;
};
// The member is attached to a class by hand, so a single root has both fields and union members
// and one call exercises every kind of child.
Tree MakeTree(Builder& b) {
  Tree t;
  t.leaf = b.Type("string");
  t.item = b.Type("integer");
  t.member = b.Class("M");
  t.root = b.Class("Root", {b.Field("leaf", t.leaf), b.Field("list", b.Array(t.item))});
  t.root->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{t.member});
  return t;
}

// Each block starts from a fresh MakeTree, so the marks it checks cannot come from an operation in
// another block.
TEST(TerraformMarking, WholeTreeOperations) {
  Builder b;
  Tree t = MakeTree(b);
  Put(t.root, "k", S("root"));
  SetExtensionRecursive(t.root, "k", S("new"));
  // An existing value is kept but does not stop the walk: root stays "root" while the types below
  // it receive "new".
  EXPECT_EQ(StrOf(t.root, "k"), "root");
  EXPECT_EQ(StrOf(t.leaf, "k"), "new");
  EXPECT_EQ(StrOf(t.item, "k"), "new");
  EXPECT_EQ(StrOf(t.member, "k"), "new");

  Tree u = MakeTree(b);
  Put(u.root, "k", S("root"));
  // Here an existing value does end the walk: root already holds "k", so nothing below it is
  // visited and leaf stays without the key.
  SetExtensionIfAbsentRecursive(u.root, "k", S("new"));
  EXPECT_EQ(StrOf(u.leaf, "k"), "<absent>");
  // Root lacks this key, so the same call now gets down to the array's item type.
  SetExtensionIfAbsentRecursive(u.root, "other", S("v"));
  EXPECT_EQ(StrOf(u.item, "other"), "v");

  // The ignore key goes to the typed flag only, and only with a boolean.
  Tree i = MakeTree(b);
  SetExtensionRecursive(i.root, kIgnoreExtension, Value(true));
  for (TypeDef* x : {i.root, i.leaf, i.item, i.member}) {
    // The assertion has to stop the test here, since the next line dereferences the flag.
    ASSERT_TRUE(x->Extensions->Ignore);
    EXPECT_TRUE(*x->Extensions->Ignore);
    EXPECT_EQ(RawOf(x, std::string(kIgnoreExtension)), nullptr);
  }
  Tree j = MakeTree(b);
  SetExtensionRecursive(j.root, kIgnoreExtension, S("yes"));
  // With a string value the flag stays unset, which is not the same as false. Extensions is
  // dereferenced unchecked, so the line also relies on the call having created a record on leaf.
  EXPECT_FALSE(j.leaf->Extensions->Ignore);
  EXPECT_EQ(RawOf(j.leaf, std::string(kIgnoreExtension)), nullptr);

  // Remove leaves every type with a record.
  Tree r = MakeTree(b);
  Put(r.leaf, "k", S("x"));
  RemoveExtensionRecursive(r.root, "k");
  EXPECT_EQ(RawOf(r.leaf, "k"), nullptr);
  // Only leaf had a record before the call; the records on these three come from the removal walk.
  for (TypeDef* x : {r.root, r.item, r.member}) EXPECT_TRUE(x->Extensions) << x->Type.str();

  // Rename: a false value stays; a moved value replaces the new key's value.
  Tree n = MakeTree(b);
  Put(n.leaf, "old", Value(false));
  Put(n.item, "old", S("moved"));
  // Filling the target key as well creates a collision: afterwards "new" holds "moved", "was" is
  // gone and "old" no longer exists.
  Put(n.item, "new", S("was"));
  RenameExtensionRecursive(n.root, "old", "new");
  EXPECT_NE(RawOf(n.leaf, "old"), nullptr);
  EXPECT_EQ(RawOf(n.leaf, "new"), nullptr);
  EXPECT_EQ(StrOf(n.item, "new"), "moved");
  EXPECT_EQ(RawOf(n.item, "old"), nullptr);
  EXPECT_FALSE(n.member->Extensions);  // no record is created

  Tree g = MakeTree(b);
  // The two arguments differ, so mixing up DataModel and Schema on the way to the record would
  // fail the checks below.
  SetTerraformIgnoreRecursive(g.root, true, false);
  ASSERT_TRUE(g.item->Extensions->TerraformIgnore);
  EXPECT_TRUE(g.item->Extensions->TerraformIgnore->DataModel);
  EXPECT_FALSE(g.item->Extensions->TerraformIgnore->Schema);
}

// Values flow downwards only. The chain is root without the key, holder with "from-holder",
// nullHolder with a null value and deepest without the key, while own sits beside nullHolder with
// a value that must survive.
TEST(TerraformMarking, Propagation) {
  Builder b;
  TypeDef* deepest = b.Type("string");
  TypeDef* nullHolder = b.Class("N", {b.Field("d", deepest)});
  TypeDef* own = b.Type("string");
  TypeDef* holder = b.Class("H", {b.Field("n", nullHolder), b.Field("own", own)});
  TypeDef* root = b.Class("R", {b.Field("h", holder)});
  Put(holder, "k", S("from-holder"));
  // The key is present here with an empty value, which is a different case from a type that lacks
  // the key.
  Put(nullHolder, "k", Value());
  Put(own, "k", S("own"));
  PropagateExtensionValueRecursive(root, "k");
  EXPECT_EQ(RawOf(root, "k"), nullptr);
  EXPECT_EQ(StrOf(deepest, "k"), "from-holder");  // a null holder passes the value on
  EXPECT_EQ(StrOf(own, "k"), "own");
}

// One pair of trees goes through set, override and remove in turn, so each expectation builds on
// the marks left by the call before it.
TEST(TerraformMarking, EquivalentAndAliasMatched) {
  Builder b;
  TypeDef* mineLeaf = b.Type("string");
  TypeDef* mineOnly = b.Type("string");
  TypeDef* mine = b.Class("Mine", {b.Field("name", mineLeaf), b.Field("only", mineOnly)});
  // The field is "Name" here and "name" in the first tree, yet the two must pair up; "only" has no
  // partner and must stay unmarked.
  TypeDef* other = b.Class("Other", {b.Field("Name", b.Type("string"))});
  Put(mineLeaf, "k", S("kept"));
  SetExtensionOnEquivalentTypes(mine, other, "k", S("set"));
  EXPECT_EQ(StrOf(mineLeaf, "k"), "kept");
  // The root of the tree is marked too, unlike with the exclusive operations, which skip it.
  EXPECT_EQ(StrOf(mine, "k"), "set");
  EXPECT_EQ(StrOf(mineOnly, "k"), "<absent>");
  OverrideExtensionOnEquivalentTypes(mine, other, "k", S("over"));
  EXPECT_EQ(StrOf(mineLeaf, "k"), "over");
  EXPECT_FALSE(other->Extensions);  // the other tree is untouched
  // Removing the ignore key stores an explicit false in the typed flag instead of clearing it,
  // hence the check for presence before the check of the value.
  RemoveExtensionOnEquivalentTypes(mine, other, kIgnoreExtension);
  ASSERT_TRUE(mineLeaf->Extensions->Ignore);
  EXPECT_FALSE(*mineLeaf->Extensions->Ignore);
  RemoveExtensionOnEquivalentTypes(mine, other, "k");
  EXPECT_EQ(RawOf(mineLeaf, "k"), nullptr);

  TypeDef* nested = b.Type("string");
  TypeDef* schema = b.Class("Schema", {b.Field("meta", b.Class("Meta", {b.Field("ident", nested)}))});
  TypeDef* aliased = b.Type("string");
  aliased->EnsureExtensions();
  aliased->Extensions->MatchConfig = std::make_shared<MatchConfig>();
  // The path is followed from the top of the schema: "meta", then "ident", which ends at nested.
  // The schema has no field called "id", so only the path can lead there.
  aliased->Extensions->MatchConfig->Path = "meta.ident";
  // "meta" shares its name with a schema field but carries no path, so it must not cause a match.
  TypeDef* request = b.Class("Req", {b.Field("id", aliased), b.Field("meta", b.Type("string"))});
  OverrideExtensionOnAliasMatchedFields(schema, request, "x", Value(true));
  EXPECT_TRUE(TrueOf(nested, "x"));
  EXPECT_FALSE(TrueOf(schema->FieldList()[0]->Type, "x"));  // a field without a path is not matched
}

TEST(TerraformMarking, ExclusiveTypes) {
  Builder b;
  // t: the schema; o: the response; x: the request.
  TypeDef* tName = b.Type("string");
  TypeDef* tStatusLeaf = b.Type("string");
  TypeDef* tStatus = b.Class("Status", {b.Field("code", tStatusLeaf)});
  TypeDef* tNested = b.Type("string");
  TypeDef* tObj = b.Class("Obj", {b.Field("a", tNested), b.Field("b", b.Type("string"))});
  TypeDef* tItem = b.Class("Item");
  TypeDef* tList = b.Array(tItem);
  TypeDef* t = b.Class("T", {b.Field("name", tName), b.Field("status", tStatus), b.Field("obj", tObj),
                             b.Field("list", tList), b.Field("untyped", b.Type("string"))});
  TypeDef* o = b.Class("O", {b.Field("name", b.Type("string")),
                             b.Field("status", b.Class("S", {b.Field("code", b.Type("string"))})),
                             b.Field("obj", b.Class("O2", {b.Field("a", b.Type("string")), b.Field("b", b.Type("string"))})),
                             b.Field("list", b.Array(b.Class("Item"))), b.Field("untyped", b.Type("string"))});
  TypeDef* x = b.Class("X", {b.Field("name", b.Type("string")), b.Field("obj", b.Class("X2", {b.Field("a", b.Type("string"))})),
                             b.Field("untyped", nullptr)});
  // Traced by field: name is in all three trees and stays unmarked; status is missing from x, so
  // it is marked together with its leaf; obj is in x, so it stays unmarked but is searched
  // further, where a is in x and b is not, which marks b alone.
  SetExtensionOnExclusiveTypes(t, o, x, "ro", Value(true));
  EXPECT_FALSE(TrueOf(t, "ro"));
  EXPECT_FALSE(TrueOf(tName, "ro"));
  EXPECT_TRUE(TrueOf(tStatus, "ro"));
  EXPECT_TRUE(TrueOf(tStatusLeaf, "ro"));
  EXPECT_FALSE(TrueOf(tObj, "ro"));
  EXPECT_FALSE(TrueOf(tNested, "ro"));
  EXPECT_TRUE(TrueOf(tObj->FieldList()[1]->Type, "ro"));
  EXPECT_TRUE(TrueOf(tList, "ro"));  // no counterpart in x: the whole subtree
  EXPECT_TRUE(TrueOf(tItem, "ro"));
  // A counterpart without a type counts as none.
  EXPECT_TRUE(TrueOf(t->FieldList()[4]->Type, "ro"));

  // Without an excluded type every equivalent field and member is marked, but no item type.
  TypeDef* listItem = b.Type("string");
  // This array is also given fields and members, so one call shows how each kind of child is
  // treated.
  TypeDef* arr = b.Array(listItem);
  TypeDef* fieldType = b.Type("string");
  TypeDef* member = b.Class("M");
  arr->Fields = std::make_shared<Fields>(Fields{b.Field("f", fieldType)});
  arr->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{member});
  TypeDef* oArr = b.Array(b.Type("string"));
  oArr->Fields = std::make_shared<Fields>(Fields{b.Field("f", b.Type("string"))});
  oArr->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{b.Class("M")});
  SetTerraformIgnoreOnExclusiveTypes(arr, oArr, nullptr, false, true);
  ASSERT_TRUE(fieldType->Extensions && fieldType->Extensions->TerraformIgnore);
  EXPECT_TRUE(fieldType->Extensions->TerraformIgnore->Schema);
  ASSERT_TRUE(member->Extensions && member->Extensions->TerraformIgnore);
  // Both arrays have a string item type, so the item does have an equivalent and is still left
  // without a record.
  EXPECT_FALSE(listItem->Extensions);
  EXPECT_FALSE(arr->Extensions);
}

// The third argument of Field makes a field optional. Required and optional parents are seeded
// alike enough to show that optionality decides whether a mark is passed down.
TEST(TerraformMarking, ComputedParents) {
  Builder b;
  TypeDef* reqLeaf = b.Type("string");
  TypeDef* requiredObj = b.Class("Req", {b.Field("x", reqLeaf)});
  TypeDef* optLeaf = b.Type("string");
  TypeDef* optItem = b.Type("string");
  TypeDef* optionalObj = b.Class("Opt", {b.Field("x", optLeaf), b.Field("l", b.Array(optItem))});
  TypeDef* root = b.Class("Root", {b.Field("required", requiredObj), b.Field("optional", optionalObj, true)});
  Put(root, std::string(kParamComputed), Value(true));
  Put(requiredObj, std::string(kParamComputed), Value(true));
  // Read-only alone is enough to trigger the propagation; the computed key on this object is then
  // added by the call.
  Put(optionalObj, std::string(kParamReadOnly), Value(true));
  TerraformPropagateComputedParent(root);
  EXPECT_FALSE(TrueOf(root, std::string(kParentRequireToNotNull)));  // the root is never optional
  EXPECT_FALSE(TrueOf(requiredObj, std::string(kParentRequireToNotNull)));
  // A computed parent that is required passes nothing to its children.
  EXPECT_FALSE(TrueOf(reqLeaf, std::string(kParamComputed)));
  EXPECT_TRUE(TrueOf(optionalObj, std::string(kParamComputed)));
  EXPECT_TRUE(TrueOf(optionalObj, std::string(kParentRequireToNotNull)));
  EXPECT_TRUE(TrueOf(optLeaf, std::string(kParamComputed)));
  // The marks also pass through the array in between and reach its item type.
  EXPECT_TRUE(TrueOf(optItem, std::string(kParentRequireToNotNull)));

  // A string value does not count as true.
  TypeDef* strMarked = b.Class("S");
  Put(strMarked, std::string(kParamComputed), S("true"));
  TypeDef* leaf = b.Type("string");
  // Fields is dereferenced directly, so Class has to provide a field list even when it is called
  // without fields.
  strMarked->Fields->push_back(b.Field("x", leaf));
  TerraformPropagateComputedParent(b.Class("R2", {b.Field("s", strMarked, true)}));
  EXPECT_FALSE(TrueOf(leaf, std::string(kParamComputed)));
}

// Properties are taken from o into t. The field obj starts without comments and plain starts with
// its own, which covers both copying a whole comment and merging into an existing one.
TEST(TerraformMarking, EquivalentFieldProperties) {
  Builder b;
  TypeDef* tInner = b.Class("TInner");
  FieldDef* f = b.Field("obj", tInner);
  FieldDef* g = b.Field("plain", b.Type("string"));
  g->Comments = std::make_shared<Comment>();
  g->Comments->Summary = "mine";
  g->Comments->Description = "kept description";
  TypeDef* t = b.Class("T", {f, g});
  TypeDef* oInner = b.Class("OInner");
  FieldDef* of = b.Field("obj", oInner, true);
  of->Nullable = true;
  of->Comments = std::make_shared<Comment>();
  of->Comments->Summary = "theirs";
  FieldDef* og = b.Field("plain", b.Type("string"));
  og->Comments = std::make_shared<Comment>();
  og->Comments->Summary = "their summary";
  TypeDef* o = b.Class("O", {of, og});
  TerraformApplyEquivalentFieldProperties(t, o);
  EXPECT_TRUE(f->Optional);
  EXPECT_TRUE(f->Nullable);
  // The name of the field's type is taken over as well, not just the flags of the field.
  EXPECT_EQ(tInner->Name, "OInner");
  ASSERT_TRUE(f->Comments);
  EXPECT_EQ(f->Comments->Summary, "theirs");
  // The pointers are compared, not the texts: a shared comment would let a later edit in one tree
  // show up in the other.
  EXPECT_NE(f->Comments, of->Comments);  // a copy
  EXPECT_EQ(g->Comments->Summary, "their summary");
  // The other comment sets only a summary, so the description already present must not be blanked.
  EXPECT_EQ(g->Comments->Description, "kept description");

  // Nothing between a class and a union.
  FieldDef* h = b.Field("x", b.Type("string"));
  TypeDef* cls = b.Class("C", {h});
  TypeDef* uni = b.Union("U", {});
  // The union gets a matching optional field x, so h would become optional if the difference in
  // kind were ignored.
  uni->Fields = std::make_shared<Fields>(Fields{b.Field("x", b.Type("string"), true)});
  TerraformApplyEquivalentFieldProperties(cls, uni);
  EXPECT_FALSE(h->Optional);
}

}  // namespace
}  // namespace generator::ast
