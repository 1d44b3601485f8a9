/*
 * Runs the finalisation pass over small hand-built trees and checks the marks left on types and
 * the fields left in lists. The first test finalises a class around a three-member union, then
 * calls the conflict step alone on a union of one. The second finalises with empty-object removal
 * off and calls that removal and the ignored deletion separately afterwards, so their effects can
 * be told apart. The helpers read the raw extension map, which lets the checks separate a missing
 * key from a stored false.
 */
#include "generator/internal/ast/terraform_finalize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;
using testing::Builder;
using testing::Names;

// The result points into the type's own map, so it must not be kept across a step that erases the
// key. Null covers a missing extension record, a missing map and a missing key alike.
const Value* FinalRaw(const TypeDef* t, std::string_view key) {
  if (!t->Extensions || !t->Extensions->All) return nullptr;
  auto it = t->Extensions->All->find(std::string(key));
  return it == t->Extensions->All->end() ? nullptr : &it->second;
}
// A missing key and a value that is not a bool both give nullopt, which does not equal false. A
// check against false therefore proves that the pass wrote the key.
std::optional<bool> FinalBool(const TypeDef* t, std::string_view key) {
  const Value* v = FinalRaw(t, key);
  const bool* b = v ? v->As<bool>() : nullptr;
  return b ? std::optional<bool>(*b) : std::nullopt;
}
// The marker entry separates a type with no conflicts list from one whose list is empty.
std::vector<std::string> Conflicts(const TypeDef* t) {
  const Value* v = FinalRaw(t, kConflictsWith);
  const auto* list = v ? v->As<std::vector<std::string>>() : nullptr;
  return list ? *list : std::vector<std::string>{"<absent>"};
}

TEST(TerraformFinalize, ConflictsAndSuppressedDiffs) {
  Builder b;
  TypeDef* a = b.Class("first_kind");
  TypeDef* bb = b.Class("second_kind");
  TypeDef* leaf = b.Type("string");
  // The leaf has no mark of its own, so a true found on it later must have come down from this
  // member.
  TypeDef* c = b.Class("third_kind", {b.Field("x", leaf)});
  c->EnsureExtensions();
  (*c->Extensions->All)[std::string(kSuppressComputedDiff)] = Value(true);
  TypeDef* u = b.Union("U", {a, bb, c});
  TypeDef* root = b.Class("Root", {b.Field("u", u)});
  TerraformFinalizeSchema(root, false);
  EXPECT_EQ(FinalBool(root, kRootExtension), true);
  // A member's list leaves out the member itself and keeps union order; names appear in their
  // converted form, so second_kind is listed as SecondKind.
  EXPECT_EQ(Conflicts(a), (std::vector<std::string>{"SecondKind", "ThirdKind"}));
  EXPECT_EQ(Conflicts(bb), (std::vector<std::string>{"FirstKind", "ThirdKind"}));
  EXPECT_EQ(Conflicts(c), (std::vector<std::string>{"FirstKind", "SecondKind"}));
  EXPECT_EQ(FinalBool(a, kComputedOverride), false);
  // A member that did not ask for suppression gets an explicit false, while the third keeps the
  // true it came with.
  EXPECT_EQ(FinalBool(a, kSuppressComputedDiff), false);
  EXPECT_EQ(FinalBool(c, kSuppressComputedDiff), true);
  EXPECT_EQ(FinalBool(leaf, kSuppressComputedDiff), true);  // pushed down from the member

  TypeDef* only = b.Class("Only");
  TypeDef* single = b.Union("S", {only});
  // The callback would put "x" in the list if the lone member were recorded as its own sibling.
  // The other two marks are still written without siblings.
  TerraformSetConflictsWith(single, [](const TypeDef*, const TypeDef*) { return std::string("x"); });
  EXPECT_EQ(Conflicts(only), (std::vector<std::string>{"<absent>"}));
  EXPECT_EQ(FinalBool(only, kComputedOverride), false);
  EXPECT_EQ(FinalBool(only, kSuppressComputedDiff), false);
}

TEST(TerraformFinalize, RemovalsSortingAndReadOnly) {
  Builder b;
  FieldDef* constant = b.Field("kind", b.Type("string"));
  // The value held is empty, so the removal expected below rests on Const being set and not on its
  // content.
  constant->Const = std::make_shared<AnyValue>();
  TypeDef* ignored = b.Type("string");
  ignored->EnsureExtensions();
  ignored->Extensions->Ignore = true;
  TypeDef* schemaOnly = b.Type("string");
  schemaOnly->EnsureExtensions();
  // This flag pair keeps the attribute in the final list; the reversed pair on the next type
  // removes it.
  schemaOnly->Extensions->TerraformIgnore = std::make_shared<TerraformIgnore>(TerraformIgnore{false, true});
  TypeDef* dataModel = b.Type("string");
  dataModel->EnsureExtensions();
  dataModel->Extensions->TerraformIgnore = std::make_shared<TerraformIgnore>(TerraformIgnore{true, false});
  TypeDef* manualTrue = b.Type("string");
  manualTrue->EnsureExtensions();
  (*manualTrue->Extensions->All)[std::string(kManualReadOnly)] = Value(true);
  TypeDef* manualFalse = b.Type("string");
  manualFalse->EnsureExtensions();
  (*manualFalse->Extensions->All)[std::string(kManualReadOnly)] = Value(false);
  TypeDef* holder = b.Class("Holder", {b.Field("empty", b.Class("Empty")), b.Field("z", b.Type("string"))});
  TypeDef* onlyEmpty = b.Class("OnlyEmpty", {b.Field("e", b.Class("E2"))});
  TypeDef* root = b.Class("Root", {b.Field("zeta", manualTrue), b.Field("Alpha", manualFalse), constant,
                                   b.Field("ignored", ignored), b.Field("schemaOnly", schemaOnly),
                                   b.Field("dataModel", dataModel), b.Field("holder", holder),
                                   b.Field("onlyEmpty", onlyEmpty), b.Field("empty", b.Class("E3"))});
  TerraformFinalizeSchema(root, false);
  // Nine fields go in and six remain: kind, ignored and dataModel are gone, and the empty objects
  // stay because removal was off.
  EXPECT_EQ(Names(root->FieldList()),
            (std::vector<std::string>{"Alpha", "empty", "holder", "onlyEmpty", "schemaOnly", "zeta"}));
  EXPECT_EQ(Names(holder->FieldList()), (std::vector<std::string>{"empty", "z"}));  // nested order untouched
  EXPECT_EQ(FinalBool(manualTrue, kParamReadOnly), true);
  // The manual key is consumed once its true has moved to the final key. A manual false leaves no
  // final key at all.
  EXPECT_EQ(FinalRaw(manualTrue, kManualReadOnly), nullptr);
  EXPECT_EQ(FinalRaw(manualFalse, kParamReadOnly), nullptr);

  RemoveEmptyObjectsRecursive(root);
  EXPECT_EQ(Names(root->FieldList()), (std::vector<std::string>{"Alpha", "holder", "onlyEmpty", "schemaOnly", "zeta"}));
  EXPECT_EQ(Names(holder->FieldList()), (std::vector<std::string>{"z"}));
  EXPECT_TRUE(onlyEmpty->FieldList().empty());  // became empty only now: stays

  // Ignored union members go; the others are cleaned.
  TypeDef* gone = b.Class("Gone");
  gone->EnsureExtensions();
  gone->Extensions->Ignore = true;
  FieldDef* inner = b.Field("c", b.Type("string"));
  inner->Const = std::make_shared<AnyValue>();
  TypeDef* stays = b.Class("Stays", {inner});
  TypeDef* u = b.Union("U", {gone, stays});
  TerraformDeleteIgnored(u);
  ASSERT_EQ(u->Members().size(), 1u);
  EXPECT_TRUE(stays->FieldList().empty());
}

}  // namespace
}  // namespace generator::ast
