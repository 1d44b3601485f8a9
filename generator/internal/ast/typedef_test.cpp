/*
 * Pins the observable behaviour of type graph nodes: the exact text of registration IDs, the kind
 * predicates, walks, name and pointer lookups, copies and entity searches. Every test builds a
 * small graph with its own `Builder`, then compares results with literal strings or with node
 * addresses, because lookups must return the very object that was put in. Several tests change a
 * node between two calls, so statement order matters: the first `GetRegistrationID` freezes the
 * original name and later expectations rest on that. The last test reaches the key and index steps
 * mostly through the pointer library rather than directly.
 */
#include "generator/internal/ast/typedef.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/test_helpers.h"
#include "openapi/jsonpointer/jsonpointer.h"

namespace generator::ast {
namespace {

using testing::Builder;

TEST(RegistrationID, NormalAndFrozen) {
  Builder b;
  TypeDef* pet = b.Custom("class", "Pet", "shared", {{"operation", "getPet"}});
  EXPECT_EQ(pet->GetRegistrationID().value(), "scope:shared operation:getPet originalName:Pet");
  // The first ID call has already copied "Pet" into the original name, so this rename must not
  // move the type to another ID.
  pet->Name = "Pet2";
  EXPECT_EQ(pet->GetRegistrationID().value(), "scope:shared operation:getPet originalName:Pet");

  // Only the name is frozen. The context stack is read again on each call, so a frame appended
  // later shows up at once unless an option skips it.
  Append(*pet->ContextStack, contexttypes::RegisterDuplicate, "1");
  EXPECT_EQ(pet->GetRegistrationID().value(), "scope:shared operation:getPet registerDuplicate:1 originalName:Pet");
  EXPECT_EQ(pet->GetRegistrationID({WithSkipDuplicateFrame()}).value(),
            "scope:shared operation:getPet originalName:Pet");

  // An empty name freezes too. The frozen state therefore cannot be inferred from an empty
  // `OriginalName`; otherwise "Later" would slip into the second ID.
  TypeDef* blank = b.Custom("class", "");
  EXPECT_EQ(blank->GetRegistrationID().value(), "scope:shared originalName:");
  blank->Name = "Later";
  EXPECT_EQ(blank->GetRegistrationID().value(), "scope:shared originalName:");

  // An original name set beforehand wins over `Name` when the freeze happens.
  TypeDef* preset = b.Custom("class", "Name");
  preset->OriginalName = "Orig";
  EXPECT_EQ(preset->GetRegistrationID().value(), "scope:shared originalName:Orig");
}

TEST(RegistrationID, FramesAndOptions) {
  Builder b;
  // The `responseError` frame is on the stack but stays out of the normal ID, while `inputOutput`
  // is printed and keeps the two halves of a split type apart until the option drops it.
  TypeDef* in = b.Custom("class", "Pet", "shared", {{"responseError", "x"}, {"inputOutput", "Input"}});
  TypeDef* out = b.Custom("class", "Pet", "shared", {{"inputOutput", "Output"}});
  EXPECT_EQ(in->GetRegistrationID().value(), "scope:shared inputOutput:Input originalName:Pet");
  EXPECT_NE(in->GetRegistrationID().value(), out->GetRegistrationID().value());
  EXPECT_EQ(in->GetRegistrationID({WithSkipInputOutputFrame()}).value(),
            out->GetRegistrationID({WithSkipInputOutputFrame()}).value());
  EXPECT_EQ(in->GetRegistrationID({WithSkipInputOutputFrame()}).value(), "scope:shared originalName:Pet");
}

TEST(RegistrationID, MissingStackIsAnErrorNotAnAbort) {
  Builder b;
  // `Type` leaves the context stack null, whereas `Custom` supplies one even when no frames are
  // given. A null stack is an error here; an empty one is not.
  TypeDef* t = b.Type("class", "Pet", "shared");
  auto id = t->GetRegistrationID();
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().Message(), "GetRegistrationID() originalName:\"Pet\" scope:\"shared\" has no context stack");
}

TEST(RegistrationID, Structural) {
  Builder b;
  // Scope "errors" together with a hash selects the structural ID, which is built from status,
  // hash and name instead of the frames themselves.
  auto error = [&](std::vector<std::pair<std::string, std::string>> frames) {
    TypeDef* t = b.Custom("class", "Err", "errors", std::move(frames));
    t->Hash = "0123456789abcdef";
    return t->GetRegistrationID().value();
  };
  EXPECT_EQ(error({{"operation", "a"}, {"responseError", ""}, {"responseStatusCode", "404"}}),
            "scope:errors status:404 hash:0123456789abcdef originalName:Err");
  // Only the operation differs from the case before, and the ID is identical, so equal errors of
  // different operations fall together under one ID.
  EXPECT_EQ(error({{"operation", "b"}, {"responseError", ""}, {"responseStatusCode", "404"}}),
            "scope:errors status:404 hash:0123456789abcdef originalName:Err");
  // A `responseError` frame without a status code yields "unknown"; with no such frame, as in the
  // next case, the status part is absent altogether.
  EXPECT_EQ(error({{"responseError", ""}}), "scope:errors status:unknown hash:0123456789abcdef originalName:Err");
  EXPECT_EQ(error({{"operation", "a"}}), "scope:errors hash:0123456789abcdef originalName:Err");
  // The structural form needs no context stack, unlike the normal one. An empty hash, tested
  // below, drops its part instead of printing "hash:" with nothing after it.
  TypeDef* noStack = b.Type("class", "Err", "errors");
  noStack->Hash = "ff";
  EXPECT_EQ(noStack->GetRegistrationID().value(), "scope:errors hash:ff originalName:Err");
  TypeDef* noHash = b.Custom("class", "Err", "errors");
  EXPECT_EQ(noHash->GetRegistrationID().value(), "scope:errors originalName:Err");
}

TEST(RegistrationID, OrType) {
  Builder b;
  EXPECT_EQ(b.Type("string")->GetRegistrationIDOrType(), "type:string");
  EXPECT_EQ(b.Type("string", "Id")->GetRegistrationIDOrType(), "type:string name:Id");
  // A class without a stack falls back to the descriptive form here, where `GetRegistrationID`
  // would return an error.
  EXPECT_EQ(b.Type("class", "Pet", "shared")->GetRegistrationIDOrType(), "scope:shared type:class name:Pet");
  TypeDef* s = b.Custom("string", "", "shared", {{"operation", "getPet"}});
  // The stack text follows the scope without a blank.
  EXPECT_EQ(s->GetRegistrationIDOrType(), "scope:sharedoperation:getPet type:string");
  EXPECT_EQ(b.Custom("class", "Pet")->GetRegistrationIDOrType(), "scope:shared originalName:Pet");
}

TEST(TypeDefPredicates, Kinds) {
  Builder b;
  // "any" counts as primitive only while it has no members and is not marked complex, so each
  // exception gets its own node.
  TypeDef* anyWithMember = b.Type("any");
  anyWithMember->AssociatedTypes = std::make_shared<TypeDefs>(TypeDefs{b.Type("string")});
  TypeDef* complexAny = b.Type("any");
  complexAny->ComplexAny = true;
  struct Case {
    TypeDef* t;
    bool primitive;
  } cases[] = {{b.Type("enum"), true},          {b.Type("jsonl"), true},        {b.Type("request"), true},
               {b.Type("any"), true},           {b.Type("bytes"), false},       {b.Type("response-stream"), false},
               {b.Array(b.Type("string")), false}, {complexAny, false},         {anyWithMember, false}};
  for (const auto& c : cases) EXPECT_EQ(c.t->IsPrimitive(), c.primitive) << c.t->Type.str();

  // A class without fields is empty, but an error without fields and a union without members are
  // not.
  EXPECT_TRUE(b.Class("Empty")->IsEmpty());
  EXPECT_FALSE(b.Custom("error", "E")->IsEmpty());
  EXPECT_FALSE(b.Union("U", {})->IsEmpty());
  // Simplicity depends on what is held: an array of strings passes, an array of classes does not,
  // and a bare string fails because it is neither object nor container.
  EXPECT_TRUE(b.Array(b.Type("string"))->IsSimpleObjectOrContainerType());
  EXPECT_FALSE(b.Array(b.Class("C"))->IsSimpleObjectOrContainerType());
  EXPECT_TRUE(b.Class("P", {b.Field("a", b.Type("string"))})->IsSimpleObjectOrContainerType());
  EXPECT_FALSE(b.Type("string")->IsSimpleObjectOrContainerType());
}

TEST(TypeDefWalk, RecursionSharingAndAbort) {
  Builder b;
  TypeDef* node = b.Class("Node");
  // The field needs the node's address, so the cycle is closed after creation. This relies on
  // `Class` giving a field list even when called without fields.
  node->Fields->push_back(b.Field("next", node));
  std::vector<bool> inParents;
  node->Walk([&](TypeDefWalkState& s, TypeDef* t) {
    inParents.push_back(s.InParents(t));
    return true;
  });
  // The root is met first with no parents, then again through `next` while it is still on the
  // path. The second meeting is reported but not expanded, which ends the walk.
  EXPECT_EQ(inParents, (std::vector<bool>{false, true}));
  // For this self-referencing class the answer is the opposite of the argument, so the flag must
  // not be read as the value returned on a cycle.
  EXPECT_FALSE(node->IsInput(true));
  EXPECT_TRUE(node->IsInput(false));

  TypeDef* shared = b.Class("Shared", {b.Field("x", b.Type("string"))});
  TypeDef* holder = b.Class("Holder", {b.Field("a", shared), b.Field("b", shared)});
  int visits = 0, strings = 0;
  holder->Walk([&](TypeDefWalkState&, TypeDef* t) {
    ++visits;
    if (t->Type == datatypes::String) ++strings;
    return true;
  });
  EXPECT_EQ(visits, 4);  // holder, shared, its string, shared again (not expanded)
  EXPECT_EQ(strings, 1);

  TypeDefWalkState state;
  int calls = 0;
  // The first call evaluates 1 > 1, which is false, and stops at the root. `Visited` stays empty
  // because a type is recorded only after the callback agrees to go on.
  holder->Walk(state, [&](TypeDefWalkState&, TypeDef*) { return ++calls > 1; });
  EXPECT_TRUE(state.Aborted);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(state.Visited.empty());
}

TEST(TypeDefQueries, AssociatedTypeNamesAndFQN) {
  Builder b;
  TypeDef* dog = b.Class("Dog");
  TypeDef* str = b.Type("string");
  TypeDef* integer = b.Type("integer");
  TypeDef* arr = b.Array(b.Type("string"));
  TypeDef* u = b.Union("U", {dog, str, integer, arr});
  // Naming differs by kind: string is shortened to "Str", integer keeps its data type, and an
  // array of an unnamed item ends in a bare "_Of_".
  EXPECT_EQ(u->AssociatedTypeName(str), "Str");
  EXPECT_EQ(u->AssociatedTypeName(integer), "integer");
  EXPECT_EQ(u->AssociatedTypeName(arr), "array_Of_");
  EXPECT_EQ(u->AssociatedTypeName(dog), "Dog");
  u->Discriminator = std::make_shared<Discriminator>();
  // The mapping entry is matched by its type pointer and overrides the class name, turning "Dog"
  // into "dog".
  u->Discriminator->Mapping.push_back(std::make_shared<DiscriminatorMapping>(DiscriminatorMapping{"dog", "", dog}));
  EXPECT_EQ(u->AssociatedTypeName(dog), "dog");

  TypeDef* m = b.Type("map");
  // Containers nest recursively inside the angle brackets, and a class at the bottom contributes
  // its registration ID.
  m->ItemType = b.Array(b.Type("integer"));
  EXPECT_EQ(m->GetFullyQualifiedName().value(), "Map<Array<integer>>");
  EXPECT_EQ(b.Array(dog)->GetFullyQualifiedName().value(), "Array<scope:shared originalName:Dog>");
}

TEST(TypeDefQueries, NavigationWithPointers) {
  Builder b;
  FieldDef* byOriginal = b.Field("other", b.Type("string"));
  byOriginal->OriginalName = "id";
  FieldDef* byName = b.Field("id", b.Type("integer"));
  FieldDef* extra = b.Field("additionalProperties", b.Type("map"));
  extra->IsAdditionalProperties = true;
  // `byName` comes first in the list, yet the key "id" must find `byOriginal`: an original name
  // beats a plain name regardless of field order.
  TypeDef* cls = b.Class("C", {byName, byOriginal, extra});
  auto got = cls->NavigateWithKey("id");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got->As<FieldDef*>(), byOriginal);
  // An unknown key lands on the additional-properties field when there is one; class `P` below has
  // none and reports not found.
  EXPECT_EQ(*cls->NavigateWithKey("zzz")->As<FieldDef*>(), extra);
  EXPECT_TRUE(support::Is(b.Type("map")->NavigateWithIndex(3).error(), openapi::jsonpointer::ErrInvalidPath));
  TypeDef* arr = b.Array(cls);
  // A type has no length, so index 7 is as good as 0 and gives the item type.
  EXPECT_EQ(*arr->NavigateWithIndex(7)->As<TypeDef*>(), cls);
  TypeDef* plain = b.Class("P", {b.Field("a", b.Type("string"))});
  EXPECT_TRUE(support::Is(plain->NavigateWithKey("b").error(), openapi::jsonpointer::ErrNotFound));
}

TEST(TypeDefQueries, JSONSummary) {
  Builder b;
  TypeDef* cls = b.Class("C", {b.Field("id", b.Type("integer")), b.Field("name", b.Type("string"))});
  auto j = cls->JSON();
  EXPECT_EQ(*j["Fields"].As<std::vector<std::string>>(), (std::vector<std::string>{"(id, integer)", "(name, string)"}));
  EXPECT_EQ(*j["ID"].As<std::string>(), "");  // empty context stack
  TypeDef* u = b.Union("U", {b.Class("Cat")});
  EXPECT_EQ(*u->JSON()["AssociatedTypes"].As<std::vector<std::string>>(), (std::vector<std::string>{"(class, Cat)"}));
  auto s = b.Type("string")->JSON();
  EXPECT_EQ(*s["ID"].As<std::string>(), "");
  // A type without fields omits the key instead of storing an empty list, so readers must test for
  // its presence.
  EXPECT_FALSE(s.contains("Fields"));
}

TEST(TypeDefRecord, ShallowCopyFreezeAndValidations) {
  Builder b;
  TypeDef* u = b.Union("U", {b.Class("A")});
  u->IsUnionOpen = true;
  u->Hash = "h";
  // The copy resets what belongs to one record, such as the hash and the open-union flag, but
  // shares the member list itself. Adding a member through either type changes both.
  TypeDef* copy = u->ShallowCopy(*b.arena);
  EXPECT_FALSE(copy->IsUnionOpen);
  EXPECT_TRUE(copy->Hash.empty());
  EXPECT_EQ(copy->AssociatedTypes.get(), u->AssociatedTypes.get());

  TypeDef* t = b.Type("class", "Pet");
  t->FreezeOriginalName();
  t->Name = "Renamed";
  t->FreezeOriginalName();
  EXPECT_EQ(t->OriginalName, "Pet");

  Validations r{.Maximum = 10.0, .Pattern = std::string("a")};
  Validations o{.Maximum = 5.0, .Pattern = std::string("b")};
  // Limits narrow, so the maximum becomes min(10, 5) = 5, while differing patterns are joined as
  // alternatives.
  r.Merge(&o);
  EXPECT_EQ(*r.Maximum, 5.0);
  EXPECT_EQ(*r.Pattern, "(a|b)");
  Validations same{.Pattern = std::string("(a|b)")};
  // An identical pattern is left alone; joining it again would grow the text with each merge.
  r.Merge(&same);
  EXPECT_EQ(*r.Pattern, "(a|b)");
}

TEST(TypeDefQueries, EntitySearches) {
  Builder b;
  TypeDef* pet = b.Class("Pet");
  pet->EnsureExtensions();
  pet->Extensions->Entity = std::make_shared<Entity>(Entity{{"Pet"}});
  FieldDef* data = b.Field("data", pet, true);
  TypeDef* resp = b.Class("Resp", {data});
  EXPECT_EQ(resp->FindEntityTypeDef("Pet"), pet);
  EXPECT_EQ(data->FindEntityFieldDef("Pet"), data);
  // Targets run from the entity back to the start. `pet` is optional because the `data` field
  // leading to it is, while `resp` carries the `false` passed in.
  auto targets = resp->FindEntitySDKMethodTargets("Pet", false);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].TypeDef, pet);
  EXPECT_TRUE(targets[0].Optional);
  EXPECT_EQ(targets[1].TypeDef, resp);
  EXPECT_FALSE(targets[1].Optional);
}

}  // namespace
}  // namespace generator::ast

namespace generator::ast {
namespace {

// The pointers of RFC 6901 section 5, resolved against a type whose fields carry its keys.
TEST(TypeDefQueries, JSONPointersOfRFC6901) {
  testing::Builder b;
  TypeDef* item = b.Type("string", "Item");
  std::vector<std::string> keys = {"foo", "", "a/b", "c%d", "e^f", "g|h", "i\\j", "k\"l", " ", "m~n"};
  std::vector<FieldDef*> fields;
  for (const auto& k : keys) {
    // Value types are named "v:" plus the key, so a step that wrongly returned the type instead of
    // the field would fail the name check. Only "foo" is an array, to give "/foo/0" an item to
    // reach.
    fields.push_back(b.Field(k, k == "foo" ? b.Array(item) : b.Type("integer", "v:" + k)));
    fields.back()->OriginalName = k;
  }
  TypeDef* doc = b.Class("Doc", fields);
  struct Case {
    const char* pointer;
    // "~1" stands for "/" and "~0" for "~", so "/a~1b" is the single key "a/b". "%" has no special
    // meaning in this form.
    std::string want;  // the field's name, or the type's name
  } cases[] = {{"/foo", "foo"}, {"/foo/0", "Item"}, {"/a~1b", "a/b"}, {"/c%d", "c%d"},
               {"/e^f", "e^f"}, {"/g|h", "g|h"},     {"/i\\j", "i\\j"}, {"/k\"l", "k\"l"}, {"/ ", " "},
               {"/m~0n", "m~n"}};
  for (const auto& c : cases) {
    auto got = openapi::jsonpointer::GetTarget(support::reflect::AnyRef::Of(*doc),
                                               openapi::jsonpointer::JSONPointer(c.pointer));
    ASSERT_TRUE(got) << c.pointer << ": " << got.error().Message();
    // A pointer ending in a key gives a field, one ending in an index gives a type, so both
    // results must be handled.
    if (auto* f = got->As<FieldDef*>()) {
      EXPECT_EQ((*f)->Name, c.want) << c.pointer;
    } else if (auto* t = got->As<TypeDef*>()) {
      EXPECT_EQ((*t)->Name, c.want) << c.pointer;
    } else {
      ADD_FAILURE() << c.pointer << " gave " << got->String();
    }
  }
  EXPECT_FALSE(openapi::jsonpointer::GetTarget(support::reflect::AnyRef::Of(*doc),
                                               openapi::jsonpointer::JSONPointer("/missing")));
  // The pointer "/" names the whole value in the pointer library; the empty key itself is a step.
  EXPECT_EQ((*doc->NavigateWithKey("")->As<FieldDef*>())->Name, "");
}

}  // namespace
}  // namespace generator::ast
