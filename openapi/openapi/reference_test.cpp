/*
 * Exercises the wrapper that holds either a `$ref` or an inline object. Most cases load a YAML
 * snippet and then ask the wrapper for its text, object and positions. Following a reference is
 * tested without any document lookup: the Resolve helper writes the result straight into the
 * wrapper's cache, and GetObject and its relatives then walk from wrapper to wrapper through those
 * caches. A test of a chain must therefore store one result per hop.
 */
#include "openapi/openapi/reference.h"

#include <gtest/gtest.h>

#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

namespace rf = support::reflect;

TEST(Reference, RefFormKeepsOnlyWhatStandsBesideTheRef) {
  auto loaded = testing::Load<ReferencedParameter>(
      "\n$ref: '#/components/parameters/limit'\nsummary: s\ndescription: d\nin: query\n");
  const auto& ref = *loaded.object;
  EXPECT_TRUE(ref.IsReference());
  EXPECT_EQ(ref.GetReference(), "#/components/parameters/limit");
  EXPECT_EQ(ref.GetSummary(), "s");
  EXPECT_EQ(ref.GetDescription(), "d");
  EXPECT_EQ(ref.Object, nullptr);
  EXPECT_FALSE(ref.IsResolved());
  EXPECT_EQ(ref.GetObject(), nullptr);
  // The root node is that of the resolved object, hence null here, while the line is known from
  // the wrapper itself.
  EXPECT_EQ(ref.GetRootNode(), nullptr);
  // Positions are those of the place of use.
  EXPECT_EQ(ref.GetRootNodeLine(), 2);
  EXPECT_NE(ref.GetPropertyNode("Reference"), nullptr);
  EXPECT_EQ(ref.GetPropertyLine("Reference"), 2);
}

TEST(Reference, InlineFormHoldsTheObject) {
  auto loaded = testing::Load<ReferencedExample>("summary: own\nvalue: 1\n");
  auto& ref = *loaded.object;
  EXPECT_FALSE(ref.IsReference());
  // `summary` is a key of both the reference form and the example. Without a `$ref` it goes to the
  // example, so the wrapper's own Summary stays unset.
  EXPECT_FALSE(ref.Summary.has_value());
  EXPECT_EQ(ref.GetSummary(), "");
  ASSERT_NE(ref.GetObject(), nullptr);
  EXPECT_EQ(ref.GetObject()->GetSummary(), "own");
  EXPECT_TRUE(ref.IsResolved());
  EXPECT_EQ(ref.GetRootNode(), ref.GetObject()->GetRootNode());
  EXPECT_EQ(ref.GetPropertyNode("Reference"), nullptr);
  auto nav = ref.GetNavigableNode();
  ASSERT_TRUE(nav.has_value());
  EXPECT_NE(nav->As<std::shared_ptr<Example>>(), nullptr);
  EXPECT_EQ(ref.GetReferenceResolutionInfo(), nullptr);
}

TEST(Reference, RepopulatingInlineDropsTheEarlierRef) {
  auto byRef = testing::Load<ReferencedExample>("$ref: '#/components/examples/e'\nsummary: s\n");
  auto inline_ = testing::Load<ReferencedExample>("summary: own\nvalue: 1\n");
  ReferencedExample ref = *byRef.object;
  ASSERT_TRUE(ref.IsReference());
  // Populate returns an error, which is false on success. Filling the copy from an inline core
  // must clear both the `$ref` and the Summary `s` of the first load, or the wrapper would go on
  // acting as a reference.
  ASSERT_FALSE(ref.Populate(rf::AnyRef::Of(*inline_.object->GetCore())));
  EXPECT_FALSE(ref.IsReference());
  EXPECT_FALSE(ref.Summary.has_value());
  ASSERT_NE(ref.GetObject(), nullptr);
  EXPECT_EQ(ref.GetObject()->GetSummary(), "own");
}

TEST(Reference, Validate) {
  support::Context ctx;
  auto bad = testing::Load<ReferencedParameter>("$ref: '#/components/parameters'\n");
  // The position is that of the value: `$ref: ` takes six columns, so the text starts at 1:7. The
  // pointer stops after `parameters` and so names no component.
  EXPECT_EQ(testing::Describe(bad.object->Validate(ctx)),
            std::vector<std::string>{"1:7 validation-invalid-syntax reference.$ref is invalid: invalid reference: "
                                     "component name cannot be empty"});
  EXPECT_FALSE(bad.object->Valid);
  // No other.yaml is loaded, yet this passes: the check looks at the reference's text, not at
  // whether its target exists.
  auto good = testing::Load<ReferencedParameter>("$ref: 'other.yaml#/components/parameters/missing'\n");
  EXPECT_TRUE(good.object->Validate(ctx).empty());
  EXPECT_TRUE(good.object->Valid);
  auto inline_bad = testing::Load<ReferencedParameter>("name: a\nin: nowhere\n");
  EXPECT_EQ(inline_bad.object->Validate(ctx).size(), 1u);
  EXPECT_FALSE(inline_bad.object->Valid);
  // A `$ref` with a null value is kept as the empty reference and checked as such.
  auto null_ref = testing::Load<ReferencedParameter>("$ref: null\n");
  EXPECT_TRUE(null_ref.object->IsReference());
  EXPECT_EQ(null_ref.object->GetReference(), "");
  EXPECT_TRUE(null_ref.object->Validate(ctx).empty());
  // A null wrapper has no node to point at, so its single finding is described without a position.
  const auto nil = ValidateReference(static_cast<ReferencedParameter*>(nullptr), ctx, {});
  ASSERT_EQ(nil.size(), 1u);
  EXPECT_EQ(testing::Describe(nil[0]), "plain reference is nil");
}

TEST(Reference, PopulateChecksItsSource) {
  ReferencedParameter ref;
  int wrong = 0;
  support::Error err = ref.Populate(rf::AnyRef::Of(wrong));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "expected *core.Reference[core.Parameter] or core.Reference[core.Parameter], got int");
}

// A resolution's outcome, stored by hand: the target wrapper in the cache.
template <class R>
void Resolve(R& ref, std::shared_ptr<R> target) {
  ref.ensureMutex();
  auto result = std::make_shared<typename R::ResolveResult>();
  // This is the next wrapper, not its object, so a chain of two hops needs two calls.
  result->Object = std::move(target);
  ref.referenceResolutionCache = result;
}

TEST(Reference, ObjectAtTheEndOfAResolvedChain) {
  auto first = testing::Load<ReferencedHeader>("$ref: '#/components/headers/A'\n").object;
  auto second = testing::Load<ReferencedHeader>("$ref: '#/components/headers/B'\n").object;
  auto target = testing::Load<ReferencedHeader>("description: the header\n").object;
  auto nav = first->GetNavigableNode();
  ASSERT_FALSE(nav.has_value());
  EXPECT_EQ(nav.error().Message(), "unresolved reference");
  // An unresolved wrapper gives a non-empty reference to a null shared pointer; the null wrapper
  // on the next line gives an empty one.
  EXPECT_EQ(first->GetObjectAny().template As<std::shared_ptr<Header>>()->get(), nullptr);
  EXPECT_TRUE(GetObjectAny(static_cast<ReferencedHeader*>(nullptr)).Empty());
  EXPECT_FALSE(first->GetObjectAny().Empty());

  Resolve(*first, second);
  EXPECT_TRUE(first->IsResolved());
  EXPECT_EQ(first->GetObject(), nullptr);  // the chain's next hop is not resolved yet
  Resolve(*second, target);
  ASSERT_NE(first->GetObject(), nullptr);
  EXPECT_EQ(first->GetObject()->GetDescription(), "the header");
  EXPECT_EQ(first->GetRootNode(), target->GetObject()->GetRootNode());
  EXPECT_EQ(first->GetRootNodeLine(), 1);
  nav = first->GetNavigableNode();
  ASSERT_TRUE(nav.has_value());
  EXPECT_EQ(nav->As<Header>(), target->Object.get());
  // The resolution info shows the first hop, `second`, not the end of the chain.
  EXPECT_EQ(first->GetReferenceResolutionInfo()->Object, second);

  // A copy shares the lock and what was stored.
  ReferencedHeader copy = *first;
  EXPECT_EQ(copy.cacheMutex.value, first->cacheMutex.value);
  EXPECT_EQ(copy.GetObject(), target->Object);

  // A circular mark midway makes the walk from `first` end with null, while `second` keeps its
  // cached result and still counts as resolved.
  second->circularErrorFound = true;
  EXPECT_EQ(first->GetObject(), nullptr);
  EXPECT_TRUE(second->IsResolved());
}

// Here a leads to b and b back to a, with circularErrorFound set on neither, so the walk has to
// notice the repetition itself instead of running forever.
TEST(Reference, LoopThatNoResolutionFlaggedEndsWithNull) {
  auto a = testing::Load<ReferencedLink>("$ref: '#/a'\n").object;
  auto b = testing::Load<ReferencedLink>("$ref: '#/b'\n").object;
  Resolve(*a, b);
  Resolve(*b, a);
  EXPECT_EQ(a->GetObject(), nullptr);
  EXPECT_EQ(b->GetRootNode(), nullptr);
  b->referenceResolutionCache.reset();  // break the shared ownership loop
}

TEST(Reference, ParentLinks) {
  ReferencedResponse a, b;
  EXPECT_EQ(a.GetParent(), nullptr);
  b.SetParent(&a);
  b.SetTopLevelParent(&a);
  EXPECT_EQ(b.GetParent(), &a);
  EXPECT_EQ(b.GetTopLevelParent(), &a);
}

// Every kind reads the two forms alike.
template <class R>
void ExpectBothForms(const char* inline_yaml) {
  SCOPED_TRACE(rf::TypeOf<R>().Name());
  auto ref = testing::Load<R>("$ref: '#/components/x/y'\n").object;
  EXPECT_TRUE(ref->IsReference());
  EXPECT_EQ(ref->Object, nullptr);
  EXPECT_EQ(ref->GetRootNodeLine(), 1);
  auto in = testing::Load<R>(inline_yaml).object;
  EXPECT_FALSE(in->IsReference());
  EXPECT_NE(in->GetObject(), nullptr);
  EXPECT_EQ(in->GetRootNodeLine(), 1);
  // A wrapper that was never populated has no node, which shows as line -1, and its cache lookup
  // reports a miss.
  ReferencedExample never;
  EXPECT_EQ(never.GetRootNodeLine(), -1);
  EXPECT_FALSE(never.GetCachedReferencedObject("k").second);
}

TEST(Reference, EveryKindBehavesTheSame) {
  // Each snippet must leave out `$ref`, since the helper expects the inline form. `description`
  // can also stand beside a `$ref`, so the header and response cases show that the `$ref` key
  // decides the form.
  ExpectBothForms<ReferencedExample>("value: 1\n");
  ExpectBothForms<ReferencedHeader>("description: d\n");
  ExpectBothForms<ReferencedParameter>("name: a\nin: query\n");
  ExpectBothForms<ReferencedRequestBody>("content: {}\n");
  ExpectBothForms<ReferencedResponse>("description: d\n");
  ExpectBothForms<ReferencedLink>("operationId: a\n");
}

}  // namespace
}  // namespace openapi::openapi
