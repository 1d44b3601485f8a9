/*
 * Builds small type trees in an arena, runs the hoisting operations on them and checks the
 * resulting fields, members and marks. The operations change their input, so most cases use a tree
 * of their own, and checks often look at the same pointers that were passed in. Where an operation
 * may return its input or a new type, pointer comparison tells the two apart. An error value
 * converts to true, so ASSERT_FALSE around a call means that it succeeded.
 */
#include "generator/internal/ast/terraform_hoisting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;
using testing::Builder;
using testing::Names;

// Replaces any earlier entity record, leaving exactly one name.
void MarkHoistEntity(TypeDef* t, std::string name) {
  t->EnsureExtensions();
  t->Extensions->Entity = std::make_shared<Entity>();
  t->Extensions->Entity->Names = {std::move(name)};
}
// False covers a missing key, a value of another type and a stored false, so it cannot show that a
// key was erased; RawHas serves for that.
bool RawTrue(const TypeDef* t, const std::string& key) {
  if (!t->Extensions || !t->Extensions->All) return false;
  auto it = t->Extensions->All->find(key);
  if (it == t->Extensions->All->end()) return false;
  const bool* b = it->second.As<bool>();
  return b != nullptr && *b;
}
// Looks at presence alone: a key stored as false still counts.
bool RawHas(const TypeDef* t, const std::string& key) {
  return t->Extensions && t->Extensions->All && t->Extensions->All->contains(key);
}

TEST(TerraformHoist, ByEntityName) {
  Builder b;
  TypeDef* pet = b.Class("Pet", {b.Field("id", b.Type("string")), b.Field("name", b.Type("string"))});
  MarkHoistEntity(pet, "Pet");
  TypeDef* root = b.Class("Pet", {b.Field("id", b.Type("string"))});
  MarkHoistEntity(root, "Pet");
  // Taken before the call, because hoisting works in place. The root already carries the entity
  // name, so its list must come out unchanged.
  const auto before = Names(root->FieldList());
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, root, "Pet"));
  EXPECT_EQ(Names(root->FieldList()), before);

  // An envelope with a list of the entity becomes the entity object.
  TypeDef* envelope = b.Class("Envelope", {b.Field("data", b.Array(pet))});
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, envelope, "Pet"));
  EXPECT_EQ(Names(envelope->FieldList()), (std::vector<std::string>{"id", "name"}));
  // The record came up from the list's item type, so a second hoist for Pet would now stop at the
  // envelope.
  ASSERT_TRUE(envelope->Extensions && envelope->Extensions->Entity);

  // A bare list around the entity becomes the entity object.
  TypeDef* list = b.Array(pet);
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, list, "Pet"));
  // Kind and item type must both change; with either one left over, the type would still look like
  // a list.
  EXPECT_EQ(list->Type.str(), "class");
  EXPECT_EQ(list->ItemType, nullptr);

  // Without an entity everything flattens to one level; same names merge.
  TypeDef* flat = b.Class("F", {b.Field("a", b.Class("A", {b.Field("x", b.Type("string"))})),
                                b.Field("b", b.Class("B", {b.Field("x", b.Type("string")), b.Field("y", b.Type("integer"))})),
                                b.Field("z", b.Type("boolean"))});
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, flat, "Pet"));
  // The two x fields become one, and the order follows first appearance: x from a, y from b, then
  // z.
  EXPECT_EQ(Names(flat->FieldList()), (std::vector<std::string>{"x", "y", "z"}));

  // Fields of one sanitised name are one attribute: a query parameter access_token and a body
  // field accessToken flatten into one field, not two of the same Terraform name.
  TypeDef* wrapper = b.Class("W", {b.Field("access_token", b.Type("string")),
                                   b.Field("body", b.Class("Body", {b.Field("accessToken", b.Type("string")),
                                                                    b.Field("keep", b.Type("boolean"))}))});
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, wrapper, "Pet"));
  // The query parameter comes first, so its spelling survives and the body's accessToken merges
  // into it.
  EXPECT_EQ(Names(wrapper->FieldList()), (std::vector<std::string>{"access_token", "keep"}));
  // Types that cannot be reconciled are refused, not kept as two attributes.
  TypeDef* clash = b.Class("C", {b.Field("page_size", b.Type("string")),
                                 b.Field("body", b.Class("Body", {b.Field("pageSize", b.Class("P", {}))}))});
  // Both names are one attribute after sanitising, so the empty class must be merged into a
  // string. That merge fails, and the error reaches the caller.
  EXPECT_TRUE(TerraformHoistByEntityName(*b.arena, clash, "Pet"));

  // A deepObject query parameter stays one field.
  FieldDef* deep = b.ParamField("filter", b.Class("Filter", {b.Field("q", b.Type("string"))}));
  // The style is what keeps the field whole; without it Filter would be flattened and the request
  // would end up with q.
  GetParam(*deep->Annotations)->Style = "deepObject";
  TypeDef* request = b.Class("Req", {deep});
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, request, "Pet"));
  EXPECT_EQ(Names(request->FieldList()), (std::vector<std::string>{"filter"}));

  // A member lifted from a nested union with a discriminator gets an inferred discriminator.
  TypeDef* cat = b.Class("Cat", {b.Field("claws", b.Type("boolean"))});
  TypeDef* dog = b.Class("Dog", {b.Field("bark", b.Type("boolean"))});
  TypeDef* animal = b.Union("Animal", {dog, cat});
  animal->Discriminator = std::make_shared<Discriminator>();
  // The entries go in as dog, cat on purpose, so that the sorted order expected below differs from
  // the input order.
  for (auto [name, type] : {std::pair{"dog", dog}, std::pair{"cat", cat}}) {
    auto m = std::make_shared<DiscriminatorMapping>();
    m->Name = name;
    m->Type = type;
    animal->Discriminator->Mapping.push_back(m);
  }
  TypeDef* holder = b.Class("Holder", {b.Field("animal", animal)});
  ASSERT_FALSE(TerraformHoistByEntityName(*b.arena, holder, "Pet"));
  // Holder began as a class without members, so both of these came up from the union inside its
  // field.
  ASSERT_EQ(holder->Members().size(), 2u);
  ASSERT_TRUE(holder->Discriminator);
  // Holder had no discriminator, so one is created. Its property name is the fixed text the hoist
  // uses, not the name of a field.
  EXPECT_EQ(holder->Discriminator->TypePropertyName, "irrelevant");
  EXPECT_TRUE(holder->Discriminator->Inferred);
  ASSERT_EQ(holder->Discriminator->Mapping.size(), 2u);
  EXPECT_EQ(holder->Discriminator->Mapping[0]->Name, "cat");
  EXPECT_EQ(holder->Discriminator->Mapping[1]->Name, "dog");
}

TEST(TerraformHoist, CommonUnionFields) {
  Builder b;
  TypeDef* catKind = b.Type("enum");
  catKind->Enum = std::make_shared<Enum>();
  catKind->Enum->Type = b.Type("string");
  // The two enums overlap in b, which lets the test show both the union of the values and the
  // removal of the duplicate.
  catKind->Enum->Values = {"a", "b"};
  TypeDef* dogKind = b.Type("enum");
  dogKind->Enum = std::make_shared<Enum>();
  dogKind->Enum->Type = b.Type("string");
  dogKind->Enum->Values = {"b", "c"};
  TypeDef* catName = b.Type("string");
  TypeDef* dogName = b.Type("string");
  TypeDef* cat = b.Class("Cat", {b.Field("name", catName), b.Field("kind", catKind)});
  TypeDef* dog = b.Class("Dog", {b.Field("name", dogName), b.Field("kind", dogKind)});
  TypeDef* u = b.Union("Animal", {cat, dog});
  // The prefix is copied into the origin records as given; it does not affect which fields are
  // lifted.
  ASSERT_FALSE(TerraformHoistAssociatedTypesCommonFields(*b.arena, u, {"owner"}));
  // The members keep their fields and get an alias to the level above, on the very types passed
  // in.
  EXPECT_EQ(catName->Extensions->TerraformAliasTo, "../name");
  EXPECT_EQ(dogName->Extensions->TerraformAliasTo, "../name");
  FieldDef* hoisted = GetField(u->FieldList(), "name");
  ASSERT_NE(hoisted, nullptr);
  ASSERT_TRUE(hoisted->Type->Extensions->TerraformHoistedFrom);
  const auto& records = *hoisted->Type->Extensions->TerraformHoistedFrom;
  // One record per member that has the field, in member order. The type name appears in attribute
  // form, so Cat is recorded as cat.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].AssociatedTypeName, "cat");
  EXPECT_EQ(records[1].AssociatedTypeName, "dog");
  EXPECT_EQ(records[0].FieldName, "name");
  EXPECT_EQ(records[0].PathPrefix, (std::vector<std::string>{"owner"}));
  // The alias is put on the member types before the merge, and the union's own field ends up with
  // it as well.
  EXPECT_EQ(hoisted->Type->Extensions->TerraformAliasTo, "../name");
  FieldDef* kind = GetField(u->FieldList(), "kind");
  ASSERT_NE(kind, nullptr);
  ASSERT_TRUE(kind->Type->Enum);
  // Values keep the order of first appearance: a, b from the cat, then c from the dog, whose b was
  // already seen.
  EXPECT_EQ(kind->Type->Enum->Values, (std::vector<std::string>{"a", "b", "c"}));

  TypeDef* plain = b.Class("Plain");
  // A type without members returns early, so the call succeeds and adds nothing.
  ASSERT_FALSE(TerraformHoistAssociatedTypesCommonFields(*b.arena, plain, {}));
  EXPECT_TRUE(plain->FieldList().empty());
}

TEST(TerraformHoist, Wrapping) {
  Builder b;
  TypeDef* obj = b.Class("Obj");
  // A class with no wrapping attribute named comes back as the same pointer, not as an equal copy.
  EXPECT_EQ(TerraformHandleWrappedAttribute(*b.arena, obj, "Pet", "Pet#read"), obj);
  EXPECT_EQ(TerraformHandleWrappedAttribute(*b.arena, nullptr, "Pet", "Pet#read"), nullptr);
  TypeDef* list = b.Array(b.Type("string"));
  TypeDef* w = TerraformHandleWrappedAttribute(*b.arena, list, "Pet", "Pet#read");
  ASSERT_NE(w, list);
  EXPECT_EQ(w->Type.str(), "class");
  EXPECT_EQ(w->Name, "Pet");
  EXPECT_EQ(w->ResolvedModel, "Pet");
  ASSERT_EQ(w->FieldList().size(), 1u);
  EXPECT_EQ(w->FieldList()[0]->Name, "data");
  // The wrapper refers to the original list, so later changes to that list show through the
  // wrapper.
  EXPECT_EQ(w->FieldList()[0]->Type, list);
  // The entity name on the wrapper is what makes a later hoist for Pet stop there.
  EXPECT_TRUE(w->HasEntityName("Pet"));
  ASSERT_TRUE(RawHas(w, "x-vantorel-wrapped-Pet#read"));
  // The key holds the operation and the value holds the attribute, so the wrapping can be looked
  // up per operation.
  EXPECT_EQ(*w->Extensions->All->at("x-vantorel-wrapped-Pet#read").As<std::string>(), "data");

  obj->EnsureExtensions();
  // This is the same class that came back unwrapped above; naming an attribute is enough to have
  // it wrapped.
  obj->Extensions->WrappedAttribute = "items";
  TypeDef* named = TerraformHandleWrappedAttribute(*b.arena, obj, "Pet", "Pet#read");
  ASSERT_NE(named, obj);
  EXPECT_EQ(named->FieldList()[0]->Name, "items");
}

TEST(TerraformHoist, AliasNodesAndResponseFilters) {
  Builder b;
  TypeDef* schema = b.Class("Schema", {b.Field("name", b.Type("string"))});
  TypeDef* matched = b.Type("string");
  matched->EnsureExtensions();
  matched->Extensions->MatchConfig = std::make_shared<MatchConfig>();
  // A non-empty path is what lets a field through the filter. The field named other has none, so
  // it must not reach the schema.
  matched->Extensions->MatchConfig->Path = "name";
  TypeDef* source = b.Class("Src", {b.Field("pet_id", matched), b.Field("other", b.Type("string"))});
  ASSERT_FALSE(TerraformMergeAliasNodes(*b.arena, schema, "Pet", source));
  EXPECT_NE(GetField(schema->FieldList(), "pet_id"), nullptr);
  EXPECT_EQ(GetField(schema->FieldList(), "other"), nullptr);
  EXPECT_EQ(source->FieldList().size(), 2u);  // the source is copied first
  TypeDef* schema2 = b.Class("Schema2", {b.Field("name", b.Type("string"))});
  // A source without a match path contributes nothing and is not an error.
  ASSERT_FALSE(TerraformMergeAliasNodes(*b.arena, schema2, "Pet", b.Class("NoPaths", {b.Field("x", b.Type("string"))})));
  EXPECT_EQ(Names(schema2->FieldList()), (std::vector<std::string>{"name"}));

  TypeDef* filter = b.Type("string");
  filter->EnsureExtensions();
  filter->Extensions->ResponseFilter = true;
  (*filter->Extensions->All)["x-vantorel-param-readonly"] = Value(true);
  TypeDef* nestedFilter = b.Type("string");
  nestedFilter->EnsureExtensions();
  nestedFilter->Extensions->ResponseFilter = true;
  // One filter sits directly on the response and the other one level down, so the promotion must
  // recurse to reach both.
  TypeDef* resp = b.Class("Resp", {b.Field("status", filter), b.Field("inner", b.Class("In", {b.Field("f", nestedFilter)}))});
  PromoteResponseFilterFields(resp);
  EXPECT_TRUE(RawTrue(filter, "x-vantorel-param-optional"));
  EXPECT_TRUE(RawTrue(filter, "x-vantorel-param-computed"));
  // The filter started out read-only, so the missing key proves that it was erased.
  EXPECT_FALSE(RawHas(filter, "x-vantorel-param-readonly"));
  EXPECT_TRUE(RawTrue(nestedFilter, "x-vantorel-param-optional"));

  TypeDef* itemFilter = b.Type("string");
  itemFilter->EnsureExtensions();
  itemFilter->Extensions->ResponseFilter = true;
  (*itemFilter->Extensions->All)["x-vantorel-param-computed"] = Value(true);
  TypeDef* item = b.Class("Item", {b.Field("status", itemFilter), b.Field("id", b.Type("string"))});
  TypeDef* listResp = b.Class("List", {b.Field("items", b.Array(item))});
  HoistArrayItemResponseFilterFields(*b.arena, listResp);
  // The copied filter is added after the existing fields, and the items field stays in place.
  EXPECT_EQ(Names(listResp->FieldList()), (std::vector<std::string>{"items", "status"}));
  const TypeDef* copyType = GetField(listResp->FieldList(), "status")->Type;
  // The parent's attribute needs a type of its own, because the two end with opposite marks: the
  // copy is an input and the item's field is output.
  EXPECT_NE(copyType, itemFilter);
  EXPECT_TRUE(RawTrue(copyType, "x-vantorel-param-optional"));
  EXPECT_FALSE(RawHas(copyType, "x-vantorel-param-computed"));
  EXPECT_TRUE(RawTrue(itemFilter, "x-vantorel-param-readonly"));
  EXPECT_FALSE(RawHas(itemFilter, "x-vantorel-param-computed"));
  // When the parent already has the name, the copy is dropped.
  TypeDef* again = b.Class("Again", {b.Field("items", b.Array(b.Class("Item2", {b.Field("status", itemFilter)}))),
                                     b.Field("status", b.Type("integer"))});
  HoistArrayItemResponseFilterFields(*b.arena, again);
  // The list still holds items and the parent's integer status. The item's filter did not become a
  // third field.
  EXPECT_EQ(again->FieldList().size(), 2u);
}

}  // namespace
}  // namespace generator::ast
