/*
 * Drives a fresh register through its public interface and checks which object a registration
 * hands back and what the register lists afterwards. Definitions come from a builder whose arena
 * the register shares, so results can be compared by pointer. The cases lean on the registration
 * ID: definitions built with the same name, scope and component collide, and their fields,
 * annotations or scope then decide between a merge, a numbered duplicate and a thrown conflict.
 * Later tests follow a definition after it is stored, through closing, unregistering and the move
 * to the errors scope.
 */
#include "generator/internal/register/register.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/pkg/logging/logging.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/testing/env.h"

namespace generator::register_ {
namespace {

namespace ct = ast::contexttypes;

// googletest builds a new fixture for each test, so no registration carries over from one test to
// the next. The order of the members matters: `reg` is initialised from `b.arena`, so `b` has to
// be declared before it.
struct RegisterTest : ::testing::Test {
  ast::testing::Builder b;
  std::shared_ptr<Register> reg = New(b.arena);
  support::Context ctx = support::Background();

  ast::TypeDef* Str() { return b.Type("string"); }
  ast::TypeDef* Int() { return b.Type("integer"); }
  // A shared class "Pet" with the given fields, met under the component frame.
  ast::TypeDef* Pet(std::vector<ast::FieldDef*> fields, std::vector<std::pair<std::string, std::string>> extra = {}) {
    // The component frame comes first and `extra` follows it, so `{{"responseError", "404"}}`
    // gives the stack component:Pet, responseError:404.
    std::vector<std::pair<std::string, std::string>> frames{{"component", "Pet"}};
    for (auto& f : extra) frames.push_back(f);
    ast::TypeDef* t = b.Custom("class", "Pet", "shared", frames);
    t->Fields = std::make_shared<ast::Fields>(std::move(fields));
    return t;
  }
  // `value()` throws when no ID can be built, so such a definition fails the test here instead of
  // yielding a string to compare.
  std::string ID(ast::TypeDef* t) { return t->GetRegistrationID().value(); }
};

// Kinds that are not registrable must leave no trace in the register, whichever of the three entry
// points they are passed to.
TEST_F(RegisterTest, OtherKindsPassThroughUntouched) {
  for (ast::TypeDef* t : {Str(), b.Array(Str()), b.Type("map"), b.Type("any")}) {
    // The stack is empty but present, so the case tests the kind of the definition and not the
    // error for a missing stack.
    t->ContextStack = std::make_shared<ast::ContextStack>();
    EXPECT_EQ(reg->RegisterType(ctx, t, false), t);
    EXPECT_FALSE(t->Registered);
    reg->RegisterTypeUsedInWeakUnion(t);
    reg->UnregisterType(t);
  }
  EXPECT_TRUE(reg->AllTypes().empty());
  EXPECT_TRUE(reg->TypesUsedInWeakUnion.empty());
  EXPECT_EQ(reg->RegisterType(ctx, nullptr, false), nullptr);
}

// The second call meets the object under its own ID and takes the merge path with itself. The
// single entry in `DeduplicatedContextStacks` comes from that merge; the first registration
// records none.
TEST_F(RegisterTest, SameObjectTwiceIsStoredOnce) {
  ast::TypeDef* pet = Pet({b.Field("id", Int())});
  EXPECT_EQ(reg->RegisterType(ctx, pet, false), pet);
  EXPECT_EQ(reg->RegisterType(ctx, pet, false), pet);
  EXPECT_TRUE(pet->Registered);
  EXPECT_TRUE(reg->IsTypeRegistered(pet));
  ASSERT_EQ(reg->AllTypes(), ast::TypeDefs{pet});
  ASSERT_EQ(pet->DeduplicatedContextStacks.size(), 1u);
  EXPECT_EQ(pet->DeduplicatedContextStacks[0], pet->ContextStack);
  EXPECT_EQ(ID(pet), "scope:shared component:Pet originalName:Pet");
}

// Merging works field by field. On `id` only the newcomer has a json annotation, so the registered
// field goes from none to one; on `name` both have an equal one, so the count stays at one.
TEST_F(RegisterTest, EqualDefinitionsMergeAnnotations) {
  ast::TypeDef* first = Pet({b.Field("id", Int()), b.Field("name", Str())});
  ast::TypeDef* second = Pet({b.Field("id", Int()), b.Field("name", Str())});
  auto json = ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = "id"});
  second->FieldList()[0]->Annotations = std::make_shared<ast::Annotations>(ast::Annotations{json});
  // A kind the first already has is not added again.
  first->FieldList()[1]->Annotations = std::make_shared<ast::Annotations>(
      ast::Annotations{ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = "name"})});
  second->FieldList()[1]->Annotations = std::make_shared<ast::Annotations>(
      ast::Annotations{ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = "name"})});
  // Set on the newcomer only: the merge has to carry the flag over, because callers drop `second`
  // and go on with `first`.
  second->UsedInUnion = true;

  ASSERT_EQ(reg->RegisterType(ctx, first, false), first);
  EXPECT_EQ(reg->RegisterType(ctx, second, false), first);
  EXPECT_FALSE(second->Registered);
  ASSERT_TRUE(first->FieldList()[0]->Annotations);
  EXPECT_EQ(first->FieldList()[0]->Annotations->size(), 1u);
  EXPECT_TRUE(ast::IsType(first->FieldList()[0]->Annotations->at(0), "json"));
  EXPECT_EQ(first->FieldList()[1]->Annotations->size(), 1u);
  EXPECT_TRUE(first->UsedInUnion);
  ASSERT_EQ(first->DeduplicatedContextStacks.size(), 1u);
  // The stack recorded is that of the definition merged away, so the place where it was met is not
  // lost with it.
  EXPECT_EQ(first->DeduplicatedContextStacks[0], second->ContextStack);
  EXPECT_EQ(reg->AllTypes().size(), 1u);
}

// All four share one base ID. `first` has an integer id, `second` a string id and becomes number
// 2, `third` has an extra field and becomes number 3, and `fourth` equals `second`.
TEST_F(RegisterTest, ShapeDifferencesBecomeNumberedDuplicates) {
  ast::TypeDef* first = Pet({b.Field("id", Int())});
  ast::TypeDef* second = Pet({b.Field("id", Str())});
  ast::TypeDef* third = Pet({b.Field("id", Int()), b.Field("name", Str())});
  ast::TypeDef* fourth = Pet({b.Field("id", Str())});
  EXPECT_EQ(reg->RegisterType(ctx, first, false), first);
  EXPECT_EQ(reg->RegisterType(ctx, second, false), second);
  EXPECT_EQ(reg->RegisterType(ctx, third, false), third);
  // Differing from the first registration is not enough for a new number: the existing duplicates
  // are compared too, so this merges into `second` and no number 4 appears.
  EXPECT_EQ(reg->RegisterType(ctx, fourth, false), second);

  EXPECT_EQ(ID(second), "scope:shared component:Pet registerDuplicate:2 originalName:Pet");
  EXPECT_EQ(ID(third), "scope:shared component:Pet registerDuplicate:3 originalName:Pet");
  // The frame has to be the last of the stack, after the frames the definition was built with.
  const ast::ContextFrame& frame = second->ContextStack->back();
  EXPECT_EQ(frame.Type, ct::RegisterDuplicate);
  ASSERT_TRUE(frame.IdentifierForNaming);
  EXPECT_EQ(*frame.IdentifierForNaming, "");
  EXPECT_FALSE(frame.Used);
  EXPECT_TRUE(second->Registered);
  EXPECT_EQ(reg->AllTypes(), (ast::TypeDefs{first, second, third}));
  // The list is kept under the base ID, which is the plain ID of the first registration. That one
  // is a member itself, which is why numbering starts at 2.
  EXPECT_EQ(reg->DuplicatesOf(ID(first)), (ast::TypeDefs{first, second, third}));
  EXPECT_FALSE(fourth->Registered);
}

// The error identifiers of a merged newcomer are added to the frame of the kept definition. Here
// "404" and "400, 500" become one sorted list without the space.
TEST_F(RegisterTest, EqualDuplicateCollectsErrorIdentifiers) {
  ast::TypeDef* first = Pet({b.Field("id", Int())});
  ast::TypeDef* dup = Pet({b.Field("id", Str())}, {{"responseError", "404"}});
  ast::TypeDef* again = Pet({b.Field("id", Str())}, {{"responseError", "400, 500"}});
  reg->RegisterType(ctx, first, false);
  ASSERT_EQ(reg->RegisterType(ctx, dup, false), dup);
  // A numbered duplicate becomes mutable by its own context, although `first` was registered
  // outside an error response.
  EXPECT_TRUE(reg->IsMutable(dup)) << "first met inside an error response";
  ASSERT_EQ(reg->RegisterType(ctx, again, false), dup);
  EXPECT_EQ(ast::FindLastFrameOfType(*dup->ContextStack, "responseError")->Identifier, "400,404,500");
}

TEST_F(RegisterTest, ScopeDifferences) {
  ast::TypeDef* registered = Pet({b.Field("id", Int())});
  reg->RegisterType(ctx, registered, false);
  registered->Scope = ast::scopes::Errors;  // changed after registration; the ID stays
  ast::TypeDef* incoming = Pet({b.Field("id", Int())});
  // The registered side being in the errors scope is tolerated against a shared newcomer, so this
  // merges instead of throwing.
  EXPECT_EQ(reg->RegisterType(ctx, incoming, false), registered);

  registered->Scope = ast::scopes::Operations;
  // The same newcomer against the operations scope is a conflict. A scope difference is not one of
  // shape, so it does not lead to a numbered duplicate.
  ast::TypeDef* conflicting = Pet({b.Field("id", Int())});
  try {
    reg->RegisterType(ctx, conflicting, false);
    FAIL() << "a conflict must stop the run";
  } catch (const support::Error& err) {
    // The first ID is the newcomer's and the second the registered definition's, built from its
    // present scope: it reads operations although the entry was stored while the scope was shared.
    // "expected" likewise names the registered side and "got" the newcomer.
    EXPECT_EQ(err.Message(),
              "type scope:shared component:Pet originalName:Pet already registered with different definition "
              "scope:operations component:Pet originalName:Pet: scope mismatch -- expected operations in Pet, got "
              "shared in Pet")
        << err.Message();
    // The cause must stay reachable through the wrapping, so that callers can test for the kind of
    // mismatch without reading the text.
    EXPECT_TRUE(support::Is(err, ast::ErrScopeMismatch));
  }
}

// An annotation missing on one side is merged, but two of the same kind with different values are
// neither equal nor a difference of shape. The call throws, and the register still lists only
// `first`.
TEST_F(RegisterTest, OtherDifferencesConflict) {
  ast::TypeDef* first = Pet({b.Field("id", Int())});
  ast::TypeDef* second = Pet({b.Field("id", Int())});
  first->FieldList()[0]->Annotations = std::make_shared<ast::Annotations>(
      ast::Annotations{ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = "id"})});
  second->FieldList()[0]->Annotations = std::make_shared<ast::Annotations>(
      ast::Annotations{ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = "ident"})});
  reg->RegisterType(ctx, first, false);
  EXPECT_THROW(reg->RegisterType(ctx, second, false), support::Error);
  EXPECT_EQ(reg->AllTypes(), ast::TypeDefs{first});
}

TEST_F(RegisterTest, PlaceholdersAreCompletedInPlace) {
  ast::TypeDef* placeholder = b.Custom("class", "Node", "shared", {{"component", "Node"}});
  placeholder->Truncated = true;
  placeholder->UsedInUnion = true;
  ASSERT_EQ(reg->RegisterType(ctx, placeholder, false), placeholder);
  // The suffix follows the `input` argument: false gives "_Output".
  EXPECT_TRUE(reg->HasPlaceholder(ID(placeholder) + "_Output"));
  EXPECT_TRUE(reg->AllTypes().empty()) << "a placeholder is never listed";

  ast::TypeDef* second = b.Custom("class", "Node", "shared", {{"component", "Node"}});
  second->Truncated = true;
  // A second cut of the same recursion gets the placeholder already waiting, so one object stands
  // for the type everywhere.
  EXPECT_EQ(reg->RegisterType(ctx, second, false), placeholder);

  ast::TypeDef* full = b.Custom("class", "Node", "shared", {{"component", "Node"}, {"inputOutput", "output"}});
  // The field points back at the placeholder. Once that is completed in place, the type refers to
  // itself and no reference has to be rewritten.
  full->Fields = std::make_shared<ast::Fields>(ast::Fields{b.Field("next", placeholder)});
  // Registered for input, the full definition does not find the output placeholder.
  ast::TypeDef* forInput = b.Custom("class", "Node", "shared", {{"component", "Node"}, {"inputOutput", "input"}});
  // With `input` true the lookup uses the "_Input" key, where nothing waits, so the definition is
  // stored as itself.
  EXPECT_EQ(reg->RegisterType(ctx, forInput, true), forInput);
  EXPECT_TRUE(reg->HasPlaceholder("scope:shared component:Node originalName:Node_Output"));

  // The placeholder is returned, not `full`: callers must go on with the returned object, which
  // has taken over the fields and the context stack.
  EXPECT_EQ(reg->RegisterType(ctx, full, false), placeholder);
  EXPECT_FALSE(placeholder->Truncated);
  EXPECT_EQ(placeholder->FieldList().size(), 1u);
  EXPECT_EQ(placeholder->ContextStack, full->ContextStack);
  EXPECT_TRUE(placeholder->UsedInUnion) << "the placeholder's union use is kept";
  EXPECT_TRUE(placeholder->Registered);
  EXPECT_TRUE(reg->IsTypeRegistered(placeholder));
  EXPECT_FALSE(reg->HasPlaceholder("scope:shared component:Node originalName:Node_Output"));
  // The order shows that a placeholder enters the list when it is completed, not when it began to
  // wait: `forInput` came later but is listed first.
  EXPECT_EQ(reg->AllTypes(), (ast::TypeDefs{forInput, placeholder}));
}

TEST_F(RegisterTest, MutableTypesAndErrorCopies) {
  ast::TypeDef* inError = Pet({b.Field("id", Int())}, {{"responseError", "404"}});
  reg->RegisterType(ctx, inError, false);
  EXPECT_TRUE(reg->IsMutable(inError));
  // The same ID outside an error response (the responseError frame is not part of the ID).
  ast::TypeDef* outside = Pet({b.Field("id", Int())});
  // One use outside an error response ends mutability, since the definition now has a holder that
  // must not see it moved into the errors scope.
  EXPECT_EQ(reg->RegisterType(ctx, outside, false), inError);
  EXPECT_FALSE(reg->IsMutable(inError));

  // No longer mutable, so a copy is handed out and the original stays registered for its other
  // users.
  ast::TypeDef* copy = reg->UnregisterOrCloneTypeInPreparationForCreatingErrorType(ctx, inError);
  EXPECT_NE(copy, inError);
  EXPECT_EQ(copy->Name, "Pet");
  EXPECT_EQ(copy->Fields, inError->Fields) << "a shallow copy shares the lists";
  EXPECT_TRUE(reg->IsTypeRegistered(inError));

  ast::TypeDef* other = b.Custom("class", "Err", "shared", {{"responseError", "500"}});
  other->Fields = std::make_shared<ast::Fields>();
  reg->RegisterType(ctx, other, false);
  // Still mutable, so the object itself comes back, and it is no longer registered: the caller has
  // to register it again after changing it.
  EXPECT_EQ(reg->UnregisterOrCloneTypeInPreparationForCreatingErrorType(ctx, other), other);
  EXPECT_FALSE(reg->IsTypeRegistered(other));

  ast::TypeDef* closed = b.Custom("class", "Closed", "shared", {{"responseError", "500"}});
  closed->Fields = std::make_shared<ast::Fields>();
  reg->RegisterType(ctx, closed, false);
  reg->CloseType(closed);
  EXPECT_FALSE(reg->IsMutable(closed));
}

// Unregistering something never stored must be harmless. `t` and `first` share an ID, so the
// registrations below also show that the empty list left behind does not disturb later ones.
TEST_F(RegisterTest, UnregisterNeverRegisteredLeavesEmptyList) {
  ast::TypeDef* t = Pet({});
  reg->UnregisterType(t);
  EXPECT_TRUE(reg->DuplicatesOf(ID(t)).empty());
  EXPECT_TRUE(reg->AllTypes().empty());

  ast::TypeDef* first = Pet({b.Field("id", Int())});
  ast::TypeDef* dup = Pet({b.Field("id", Str())});
  reg->RegisterType(ctx, first, false);
  reg->RegisterType(ctx, dup, false);
  // The ID of `dup` carries the number 2, but it must also leave the list kept under the base ID.
  reg->UnregisterType(dup);
  EXPECT_EQ(reg->DuplicatesOf(ID(first)), ast::TypeDefs{first});
  EXPECT_EQ(reg->AllTypes(), ast::TypeDefs{first});
}

TEST_F(RegisterTest, ErrorsScopeOfAComponentIsACopy) {
  ast::TypeDef* first = Pet({b.Field("id", Int())});
  ast::TypeDef* component = Pet({b.Field("id", Str())});
  component->IsComponent = true;
  reg->RegisterType(ctx, first, false);
  ASSERT_EQ(reg->RegisterType(ctx, component, false), component);  // a numbered duplicate
  // Taken before the move, to show that removing the duplicate frame from the copy does not touch
  // the component's own stack.
  const std::string componentID = ID(component);

  // A shared component may be used outside errors, so turning it into an error class works on a
  // copy. The frame numbered 2 is dropped because the errors scope gives the copy a different ID,
  // under which nothing is registered yet.
  ast::TypeDef* moved = reg->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, component, true);
  ASSERT_NE(moved, component);
  EXPECT_EQ(moved->Scope, ast::scopes::Errors);
  EXPECT_EQ(moved->Type, ast::datatypes::Error);
  EXPECT_FALSE(ast::HasFrameOfType(*moved->ContextStack, "registerDuplicate"));
  EXPECT_EQ(ID(moved), "scope:errors component:Pet originalName:Pet");
  EXPECT_TRUE(reg->IsTypeRegistered(moved));
  EXPECT_EQ(component->Scope, ast::scopes::Shared);
  EXPECT_EQ(component->Type, ast::datatypes::Class);
  EXPECT_EQ(ID(component), componentID);
  EXPECT_TRUE(reg->IsTypeRegistered(component));

  // Already in the errors scope: the registered definition comes back.
  EXPECT_EQ(reg->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, moved, true), moved);

  // Not a component: the definition itself moves.
  ast::TypeDef* plain = b.Custom("class", "Plain", "shared", {{"operation", "get"}});
  plain->Fields = std::make_shared<ast::Fields>();
  reg->RegisterType(ctx, plain, false);
  // Without `asErrorClass` only the scope changes and the type stays a class. The scope is part of
  // the ID, so the definition must end up registered under the new one.
  EXPECT_EQ(reg->UpdateRegisteredTypeToErrorsScopeLegacy(ctx, plain, false), plain);
  EXPECT_EQ(plain->Scope, ast::scopes::Errors);
  EXPECT_EQ(plain->Type, ast::datatypes::Class);
  EXPECT_EQ(ID(plain), "scope:errors operation:get originalName:Plain");
  EXPECT_TRUE(reg->IsTypeRegistered(plain));
}

TEST_F(RegisterTest, CloseTypes) {
  ast::TypeDef* mutableType = Pet({b.Field("id", Int())}, {{"responseError", "404"}});
  reg->RegisterType(ctx, mutableType, false);
  // A null response still closes the mutable definitions; only the check of the contents has
  // nothing to do.
  EXPECT_FALSE(reg->CloseTypes(nullptr));
  EXPECT_FALSE(reg->IsMutable(mutableType));

  ast::TypeDef* hidden = b.Custom("class", "Hidden", "shared", {{"component", "Hidden"}});
  hidden->Fields = std::make_shared<ast::Fields>();
  ast::TypeDef* outer = b.Custom("class", "Outer", "shared", {{"component", "Outer"}});
  // `hidden` can be reached only through a field and an array, so finding it requires the walk to
  // follow both.
  outer->Fields = std::make_shared<ast::Fields>(ast::Fields{b.Field("inner", b.Array(hidden))});

  ast::Response response;
  ast::SubResponse sub;
  sub.Content.push_back(ast::ResponseBodyContent{.Content = b.Field("body", mutableType)});
  // Content without a field must be skipped, not dereferenced; the error expected below comes from
  // the entry after it.
  sub.Content.push_back(ast::ResponseBodyContent{.Content = nullptr});
  sub.Content.push_back(ast::ResponseBodyContent{.Content = b.Field("body", outer)});
  response.Responses.push_back(sub);

  support::Error err = reg->CloseTypes(&response);
  // The content type itself is reported first. Once `outer` is registered the walk gets past it,
  // and the error changes to the "unknown type" wording for `hidden`.
  EXPECT_EQ(err.Message(), "unhandled type scope:shared component:Outer originalName:Outer");
  reg->RegisterType(ctx, outer, false);
  err = reg->CloseTypes(&response);
  EXPECT_EQ(err.Message(), "unknown type scope:shared component:Hidden originalName:Hidden");
  reg->RegisterType(ctx, hidden, false);
  EXPECT_FALSE(reg->CloseTypes(&response));
}

// Only the exact value "true" turns the message on; a null value stands for the variable being
// unset.
TEST_F(RegisterTest, DuplicateMessageOnlyForExactDebugSwitch) {
  struct Case {
    const char* value;
    bool logged;
  };
  for (const Case& c : {Case{"true", true}, Case{"TRUE", false}, Case{"1", false}, Case{nullptr, false}}) {
    support::testing::ScopedEnv debug("VANTOREL_DEBUG", c.value);
    std::vector<std::string> lines;
    auto logger = logging::NewWriterLogger(
        logging::Level::Debug, [&](std::string_view line) { lines.emplace_back(line); }, [](std::string_view) {});
    support::Context logged = logging::WithLogger(ctx, logger);
    // A register kept across cases would already hold both shapes, so later cases would merge and
    // find no new duplicate to report.
    auto fresh = New(b.arena);
    fresh->RegisterType(logged, Pet({b.Field("id", Int())}), false);
    fresh->RegisterType(logged, Pet({b.Field("id", Str())}), false);
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << (c.value ? c.value : "unset");
    if (c.logged) {
      EXPECT_NE(lines[0].find("Found duplicate type for \"scope:shared component:Pet originalName:Pet\": field mismatch"),
                std::string::npos)
          << lines[0];
    }
  }
}

// Two separate objects with the same ID, neither of them registered: the map keeps one entry, and
// the later call replaces the pointer.
TEST_F(RegisterTest, WeakUnionMembersLastWins) {
  ast::TypeDef* a = Pet({});
  ast::TypeDef* b2 = Pet({});
  reg->RegisterTypeUsedInWeakUnion(a);
  reg->RegisterTypeUsedInWeakUnion(b2);
  ASSERT_EQ(reg->TypesUsedInWeakUnion.size(), 1u);
  EXPECT_EQ(reg->TypesUsedInWeakUnion.begin()->second, b2);
}

}  // namespace
}  // namespace generator::register_
