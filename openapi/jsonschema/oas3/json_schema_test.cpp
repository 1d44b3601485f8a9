#include <gtest/gtest.h>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/reflect/reflect.h"

// The resolution state of a schema value and the queries over it. No resolver runs here: the
// state is written by hand as a resolution step leaves it.
namespace openapi::jsonschema::oas3 {
namespace {

using Result = JSONSchema<Referenceable>::ResolveResult;

JSONSchemaRef Ref(const std::string& ref) { return NewReferencedScheme(support::Context(), references::Reference(ref)); }

JSONSchemaRef Object() {
  auto s = std::make_shared<Schema>();
  s->Title = "object";
  return NewJSONSchemaFromSchema(s);
}

// What a successful step stores on `from`: `to` as the target, borrowed from its document,
// and the links the tracking loop writes.
void Link(JSONSchemaRef& from, const JSONSchemaRef& to, const std::string& path) {
  from->referenceResolutionCache = std::make_shared<Result>();
  from->referenceResolutionCache->Object = references::Borrowed(to.get());
  from->referenceResolutionCache->AbsoluteDocumentPath = path;
  to->parent = from.get();
  to->topLevelParent = from->topLevelParent ? from->topLevelParent : from.get();
}

TEST(JSONSchemaResolutionTest, NoReferences) {
  const JSONSchemaRef cases[] = {NewJSONSchemaFromBool(false), Object(), Ref("")};
  for (const JSONSchemaRef& v : cases) {
    EXPECT_FALSE(v->IsReference());
    EXPECT_TRUE(v->IsResolved());
    EXPECT_EQ(v->GetResolvedSchema().Get(), v.get()) << "no reference is its own concrete view";
    EXPECT_EQ(v->GetResolvedObject().Get(), v.get());
    auto must = v->MustGetResolvedSchema();
    ASSERT_TRUE(must.has_value());
    EXPECT_EQ(must->Get(), v.get());
    EXPECT_EQ(v->GetAbsRef(), "");
    EXPECT_EQ(v->GetReferenceResolutionInfo(), nullptr);
    EXPECT_FALSE(v->resolvedSchemaCache) << "a value's own view is not cached";
  }
}

// The states of a reference: unresolved, prepared, resolved, circular.
TEST(JSONSchemaResolutionTest, StatesAndAbsoluteReference) {
  auto v = Ref("common.yaml#/components/schemas/Pet%20Shop");
  EXPECT_FALSE(v->IsResolved());
  EXPECT_FALSE(v->GetResolvedSchema());
  EXPECT_EQ(v->GetAbsRef(), "common.yaml#/components/schemas/Pet%20Shop") << "as written while nothing is stored";
  auto must = v->MustGetResolvedSchema();
  ASSERT_FALSE(must.has_value());
  EXPECT_EQ(must.error().Message(), "unresolved reference, resolve first");

  // Prepared: a context without an object is stored, the value is still unresolved.
  v->referenceResolutionCache = std::make_shared<Result>();
  v->referenceResolutionCache->AbsoluteDocumentPath = "/specs/common.yaml";
  EXPECT_FALSE(v->IsResolved());
  EXPECT_EQ(v->GetReferenceResolutionInfo(), v->referenceResolutionCache);
  EXPECT_EQ(v->GetAbsRef(), "/specs/common.yaml#/components/schemas/Pet Shop");

  // Resolved.
  auto target = Object();
  Link(v, target, "/specs/common.yaml");
  EXPECT_TRUE(v->IsResolved());
  EXPECT_EQ(v->GetResolvedSchema().Get(), target.get());
  EXPECT_EQ(v->resolvedSchemaCache.Get(), target.get());

  // A whole-document reference keeps its "#".
  auto whole = Ref("common.yaml");
  Link(whole, target, "/specs/common.yaml");
  EXPECT_EQ(whole->GetAbsRef(), "/specs/common.yaml#");

  // Circular: no target, the flag settles it, and there is no answer.
  auto c = Ref("#/a");
  c->circularErrorFound = true;
  EXPECT_TRUE(c->IsResolved());
  EXPECT_FALSE(c->GetResolvedSchema());
  EXPECT_FALSE(c->MustGetResolvedSchema().has_value());
}

// A to B to C: the chain of stored targets is followed to its end and cached on the way; the
// links give the reference chain from the farthest reference to the nearest.
TEST(JSONSchemaResolutionTest, ChainsOfTargetsAndLinks) {
  auto a = Ref("#/$defs/B");
  auto b = Ref("#/$defs/C");
  auto c = Object();
  Link(a, b, "/d.yaml");
  Link(b, c, "/d.yaml");
  EXPECT_EQ(a->GetResolvedSchema().Get(), c.get());
  EXPECT_EQ(b->resolvedSchemaCache.Get(), c.get()) << "each reference on the way keeps the answer";
  EXPECT_EQ(b->topLevelParent, a.get());
  EXPECT_EQ(c->topLevelParent, a.get());

  auto chain = c->GetReferenceChain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].Schema, a.get());
  EXPECT_EQ(chain[1].Schema, b.get());
  EXPECT_EQ(chain[1].Reference, "#/$defs/C");
  ASSERT_TRUE(c->GetImmediateReference());
  EXPECT_EQ(c->GetImmediateReference()->Schema, b.get());
  EXPECT_EQ(c->GetTopLevelReference()->Schema, a.get());
  EXPECT_EQ(support::reflect::TypeOf<ReferenceChainEntry>().Name(), "oas3.ReferenceChainEntry");

  // Unreached values have no entries; a parent that is no reference gives none but is passed.
  auto lone = Object();
  EXPECT_TRUE(lone->GetReferenceChain().empty());
  EXPECT_FALSE(lone->GetImmediateReference());
  EXPECT_FALSE(lone->GetTopLevelReference());
  auto plain = Object();
  plain->parent = a.get();
  auto below = Object();
  below->parent = plain.get();
  below->topLevelParent = plain.get();
  ASSERT_EQ(below->GetReferenceChain().size(), 1u);
  EXPECT_EQ(below->GetReferenceChain()[0].Schema, a.get());
  EXPECT_FALSE(below->GetImmediateReference());
  EXPECT_FALSE(below->GetTopLevelReference());
}

// Stored targets or links that go round a cycle end: no answer, a chain of each value once.
TEST(JSONSchemaResolutionTest, CyclesEnd) {
  auto a = Ref("#/b");
  auto b = Ref("#/a");
  Link(a, b, "/d.yaml");
  Link(b, a, "/d.yaml");
  EXPECT_TRUE(a->IsResolved());
  EXPECT_FALSE(a->GetResolvedSchema());
  EXPECT_FALSE(b->GetResolvedSchema());
  EXPECT_FALSE(a->MustGetResolvedSchema().has_value());
  EXPECT_EQ(a->GetReferenceChain().size(), 2u);

  auto self = Ref("#");
  self->parent = self.get();
  Link(self, self, "/d.yaml");
  EXPECT_FALSE(self->GetResolvedSchema());
  ASSERT_EQ(self->GetReferenceChain().size(), 1u);
  EXPECT_EQ(self->GetReferenceChain()[0].Schema, self.get());

  // A target that is an unresolved reference gives no answer either, and caches none.
  auto x = Ref("#/y");
  auto y = Ref("#/z");
  Link(x, y, "/d.yaml");
  EXPECT_FALSE(x->GetResolvedSchema());
  EXPECT_FALSE(x->resolvedSchemaCache);
}

TEST(JSONSchemaResolutionTest, NewReferencedScheme) {
  auto plain = NewReferencedScheme(support::Context(), references::Reference("#/$defs/A"));
  EXPECT_TRUE(plain->IsReference());
  EXPECT_FALSE(plain->IsResolved());
  EXPECT_EQ(plain->GetParent(), nullptr);

  auto target = Object();
  auto v = NewReferencedScheme(support::Context(), references::Reference("#/$defs/A"), ConcreteView(target.get()));
  EXPECT_EQ(v->GetRef(), "#/$defs/A");
  EXPECT_TRUE(v->IsResolved());
  EXPECT_EQ(v->GetResolvedSchema().Get(), target.get());
  ASSERT_TRUE(v->GetReferenceResolutionInfo());
  const auto& object = v->GetReferenceResolutionInfo()->Object;
  ASSERT_TRUE(object);
  EXPECT_NE(object.get(), target.get()) << "a new value, not the target";
  EXPECT_EQ(object->GetSchema(), target->GetSchema()) << "sharing the target's schema";
  EXPECT_EQ(v->GetParent(), v.get());
  EXPECT_EQ(v->GetTopLevelReference()->Schema, v.get());
}

// Shallow copies and copies through the description carry the resolution state over: the
// same stored result, findings list, flag and cache.
TEST(JSONSchemaResolutionTest, CopiesCarryTheState) {
  auto v = Ref("#/$defs/T");
  auto target = Object();
  Link(v, target, "/d.yaml");
  v->validationErrsCache = FindingsList({support::Errorf("finding")});
  v->circularErrorFound = true;
  ASSERT_TRUE(v->GetResolvedSchema());

  auto shallow = v->ShallowCopy();
  const auto& type = support::reflect::TypeOf<JSONSchema<Referenceable>>();
  auto* described = static_cast<JSONSchema<Referenceable>*>(type.CloneValue(v.get()));
  for (JSONSchema<Referenceable>* copy : {shallow.get(), described}) {
    EXPECT_EQ(copy->referenceResolutionCache, v->referenceResolutionCache);
    EXPECT_TRUE(copy->validationErrsCache.SameList(v->validationErrsCache));
    ASSERT_EQ(copy->validationErrsCache.Get().size(), 1u);
    EXPECT_EQ(copy->validationErrsCache.Get()[0].Message(), "finding");
    EXPECT_TRUE(copy->circularErrorFound);
    EXPECT_EQ(copy->GetResolvedSchema().Get(), target.get());
    EXPECT_EQ(copy->GetAbsRef(), "/d.yaml#/$defs/T");
    EXPECT_TRUE(IsEqual(copy, v.get()));
  }
  type.DestroyValue(described);
  // Resolution state plays no part in equality.
  EXPECT_TRUE(IsEqual(v.get(), Ref("#/$defs/T").get()));

  // The record's name shows the result type.
  EXPECT_EQ(support::reflect::TypeOf<Result>().Name(), "references.ResolveResult[oas3.JSONSchema[oas3.Referenceable]]");
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
