// Schema reference resolution: strategies, chains, cycles and the accessors.
#include "openapi/jsonschema/oas3/resolution.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/system/system.h"

namespace openapi::jsonschema::oas3 {
namespace {

namespace rf = support::reflect;

// Parses small YAML schemas, resolves references in them against an in-memory file system, and
// compares targets, links, error texts and file opens. A test builds a `SchemaDoc`, picks a value
// by property or definition name, calls `Resolve`, and then reads the outcome through the
// accessors. Results and parent links stay on the values and loaded documents stay with the root,
// so the order of calls within a test matters. The last test calls `setupRemoteSchemaRegistry`
// directly and compares trees registered with and without a memo.
JSONSchemaRef ParseSchema(std::string_view yaml) {
  auto value = std::make_shared<JSONSchema<Referenceable>>();
  auto r = marshaller::UnmarshalBytes(support::Context(), yaml, rf::AnyRef::Of(*value));
  // `EXPECT` does not stop the test, so after a parse error the caller still gets a non-null
  // value, as far as it was filled.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

// A root schema document with its files.
struct SchemaDoc {
  JSONSchemaRef root;
  // Empty until a test adds files. Paths are the joined ones: `common/pet.yaml` referenced from
  // `specs/api.yaml` must be added as `specs/common/pet.yaml`.
  std::shared_ptr<system::MemoryFS> fs = std::make_shared<system::MemoryFS>();
  std::string location;
  explicit SchemaDoc(std::string_view yaml, std::string loc = "specs/api.yaml") : root(ParseSchema(yaml)), location(std::move(loc)) {}
  references::ResolveOptions Options() const {
    // The root is passed as a raw pointer, so the `SchemaDoc` must outlive the options. Each call
    // names the same root and file system, which lets later calls reuse what earlier ones loaded.
    return {.RootDocument = rf::AnyValue(root.get()), .TargetLocation = location, .VirtualFS = fs};
  }
  // Gives null for an unknown name, but the root must be an object schema with `properties`; that
  // is not checked here. `Def` has the same precondition for `$defs`.
  JSONSchemaRef At(const std::string& property) const { return root->GetSchema()->Properties->GetOrZero(property); }
  JSONSchemaRef Def(const std::string& name) const { return root->GetSchema()->Defs->GetOrZero(name); }
  references::Outcome Resolve(const JSONSchemaRef& s) const { return s->Resolve({}, Options()); }
};

std::string TypeOf(JSONSchema<Concrete> s) {
  if (!s || !s->GetSchema()) return "<none>";
  auto types = s->GetSchema()->GetType();
  return types.empty() ? "" : std::string(types.front());
}

TEST(SchemaResolve, NoReferencesAreSettledAlready) {
  // A boolean, a schema without `$ref` and an empty `$ref` have nothing to follow, so each is its
  // own resolved schema.
  for (const char* text : {"true", "type: string", "$ref: ''"}) {
    auto s = ParseSchema(text);
    auto out = s->Resolve({}, {.RootDocument = rf::AnyValue(s.get())});
    EXPECT_FALSE(out.Err) << text;
    EXPECT_TRUE(s->IsResolved()) << text;
    EXPECT_EQ(s->GetResolvedSchema().Get(), s.get()) << text;
  }
  // Asking before `Resolve` must give an error, not a null schema that looks like the result of a
  // cycle.
  auto unresolved = ParseSchema("$ref: '#/x'");
  auto must = unresolved->MustGetResolvedSchema();
  ASSERT_FALSE(must.has_value());
  EXPECT_EQ(must.error().Message(), "unresolved reference, resolve first");
}

TEST(SchemaResolve, ChainsLinkEveryValueToItsReferrer) {
  SchemaDoc d(R"(
properties:
  a: {$ref: '#/$defs/B'}
$defs:
  B: {$ref: '#/$defs/C'}
  C: {type: object}
)");
  auto a = d.At("a");
  auto out = d.Resolve(a);
  ASSERT_FALSE(out.Err) << out.Err.Message();
  // The chain is a -> B -> C. Each target's parent is the value just before it, while the
  // top-level parent stays `a` for both B and C.
  auto b = d.Def("B"), c = d.Def("C");
  EXPECT_EQ(a->GetResolvedSchema().Get(), c.get());
  EXPECT_EQ(c->GetParent(), b.get());
  EXPECT_EQ(b->GetParent(), a.get());
  EXPECT_EQ(b->GetTopLevelParent(), a.get());
  EXPECT_EQ(c->GetTopLevelParent(), a.get());
  auto chain = c->GetReferenceChain();
  // Runs from the first reference to the immediate one and leaves out the schema it is asked of:
  // for C that is [a, B].
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].Schema, a.get());
  EXPECT_EQ(chain[1].Schema, b.get());
  EXPECT_EQ(c->GetImmediateReference()->Reference, references::Reference("#/$defs/C"));
  auto info = a->GetReferenceResolutionInfo();
  ASSERT_NE(info, nullptr);
  // The info describes the value's own first step, so it names B although the resolved schema is
  // C.
  EXPECT_EQ(std::string(info->AbsoluteReference), "specs/api.yaml#/$defs/B");
  // Exactly one `#` shows that the fragment was joined once to a base that had none.
  EXPECT_EQ(std::count(info->AbsoluteReference.str().begin(), info->AbsoluteReference.str().end(), '#'), 1);
}

TEST(SchemaResolve, CyclesEndAndLeaveNoTarget) {
  SchemaDoc d(R"(
$defs:
  A: {$ref: '#/$defs/B'}
  B: {$ref: '#/$defs/A'}
  Self: {$ref: '#/$defs/Self'}
  Tree: {type: object, properties: {kids: {type: array, items: {$ref: '#/$defs/Tree'}}}}
)");
  auto a = d.Def("A"), b = d.Def("B");
  auto first = d.Resolve(a);
  ASSERT_TRUE(first.Err);
  EXPECT_NE(first.Err.Message().find("circular reference detected: "), std::string::npos) << first.Err.Message();
  // A cycle counts as a settled outcome: both values are marked resolved, yet neither has a schema
  // to give.
  EXPECT_TRUE(a->IsResolved());
  EXPECT_TRUE(b->IsResolved());
  EXPECT_FALSE(a->GetResolvedSchema());
  EXPECT_FALSE(b->GetResolvedSchema());
  // The loop closes through values the first call resolved: it ends the same way.
  EXPECT_EQ(d.Resolve(a).Err.Message(), first.Err.Message());
  // Entering the ring at its other member must fail too, although `b` already holds a stored
  // result.
  EXPECT_TRUE(d.Resolve(b).Err);

  auto self = d.Def("Self");
  auto s = d.Resolve(self);
  ASSERT_TRUE(s.Err);
  // The trail lists targets as they are reached, with the repeated one at the end, so even a
  // one-step loop shows its location twice.
  EXPECT_EQ(s.Err.Message(), "circular reference detected: specs/api.yaml#/$defs/Self -> specs/api.yaml#/$defs/Self");

  // A recursive schema is no cycle of references.
  auto items = d.Def("Tree")->GetSchema()->Properties->GetOrZero("kids")->GetSchema()->Items;
  ASSERT_FALSE(d.Resolve(items).Err);
  // `Tree` has no `$ref` of its own, so the chain ends there after one step; its nested `items`
  // are not followed.
  EXPECT_EQ(items->GetResolvedSchema().Get(), d.Def("Tree").get());
  EXPECT_EQ(items->GetParent(), items.get());
}

TEST(SchemaResolve, RegistryServesIDsAndAnchors) {
  SchemaDoc d(R"(
$id: https://example.test/root.json
properties:
  byAnchor: {$ref: '#pet'}
  byID: {$ref: 'https://example.test/item.json'}
  byIDPointer: {$ref: 'https://example.test/item.json#/properties/name'}
  unknownAnchor: {$ref: '#nope'}
$defs:
  pet: {$anchor: pet, type: object}
  item: {$id: item.json, properties: {name: {type: string}}}
)");
  auto opts = d.Options();
  opts.DisableExternalRefs = true;  // nothing is loaded: the registry knows these
  auto anchor = d.At("byAnchor");
  ASSERT_FALSE(anchor->Resolve({}, opts).Err);
  EXPECT_EQ(anchor->GetResolvedSchema().Get(), d.Def("pet").get());
  // The document's `$id` is the base here, not the `specs/api.yaml` it was given as location.
  EXPECT_EQ(std::string(anchor->GetReferenceResolutionInfo()->AbsoluteReference), "https://example.test/root.json#pet");
  auto id = d.At("byID");
  ASSERT_FALSE(id->Resolve({}, opts).Err);
  // The definition says only `item.json`; the lookup succeeds because that `$id` is resolved
  // against the root's `$id`.
  EXPECT_EQ(id->GetResolvedSchema().Get(), d.Def("item").get());
  auto pointer = d.At("byIDPointer");
  ASSERT_FALSE(pointer->Resolve({}, opts).Err);
  // The URI part finds the `item` schema, and the pointer is then followed inside it to `name`.
  EXPECT_EQ(TypeOf(pointer->GetResolvedSchema()), "string");
  // A registry miss is not an error in itself; this one comes from the strategies tried after it.
  EXPECT_TRUE(d.At("unknownAnchor")->Resolve({}, opts).Err);
}

TEST(SchemaResolve, DefsAreFoundOwnEnclosingAndEscaped) {
  SchemaDoc d(R"(
properties:
  own:
    $id: https://example.test/own.json
    $ref: '#/$defs/Item'
    $defs: {Item: {type: integer}}
  escaped: {$ref: '#/$defs/a~1b'}
  tilde: {$ref: '#/$defs/a~01'}
  deeper: {$ref: '#/$defs/Item/properties/id'}
  missing: {$ref: '#/$defs/Nope'}
$defs:
  a/b: {type: boolean}
  a~1: {type: number}
  Item: {properties: {id: {type: string}}}
)");
  // `own` has an `$id`, so its own `Item` wins; the root's `Item` has no type and would give "".
  // `a~1b` unescapes to `a/b`. `a~01` becomes `a~1` and must not be unescaped a second time into
  // `a/`.
  const std::map<std::string, std::string> want = {
      {"own", "integer"}, {"escaped", "boolean"}, {"tilde", "number"}, {"deeper", "string"}};
  for (const auto& [name, type] : want) {
    auto s = d.At(name);
    auto out = d.Resolve(s);
    ASSERT_FALSE(out.Err) << name << ": " << out.Err.Message();
    EXPECT_EQ(TypeOf(s->GetResolvedSchema()), type) << name;
  }
  // A definition found in the schema's own `$defs` is located by that schema's `$id`, not by the
  // file around it.
  EXPECT_EQ(d.At("own")->GetReferenceResolutionInfo()->AbsoluteDocumentPath, "https://example.test/own.json");
  auto missing = d.Resolve(d.At("missing"));
  ASSERT_TRUE(missing.Err);
  // The fallbacks' own errors are dropped; the message carries the reference as written.
  EXPECT_EQ(missing.Err.Message(), "definition not found: #/$defs/Nope");
}

TEST(SchemaResolve, DefsOfAnEnclosingSchemaLeaveNoOwnershipCycle) {
  // `inner` finds `#/$defs/X` only in the schema around it, by walking up the document; the
  // cached result must not keep that schema (and so the whole tree) alive.
  std::weak_ptr<JSONSchema<Referenceable>> outer;
  {
    // The block ends the life of the document, its file system and `inner`, so only an ownership
    // cycle could keep `outer` alive afterwards.
    SchemaDoc d(R"(
properties:
  outer:
    $defs: {X: {type: integer}}
    properties:
      inner: {$ref: '#/$defs/X'}
)");
    outer = d.At("outer");
    auto inner = d.At("outer")->GetSchema()->Properties->GetOrZero("inner");
    // The root has no `$defs`, so the search climbs from `/properties/outer/properties/inner` and
    // succeeds at `/properties/outer`, the schema that holds X.
    auto out = d.Resolve(inner);
    ASSERT_FALSE(out.Err) << out.Err.Message();
    EXPECT_EQ(TypeOf(inner->GetResolvedSchema()), "integer");
  }
  EXPECT_TRUE(outer.expired()) << "the resolved reference keeps its enclosing schema alive";
}

TEST(SchemaResolve, ExternalDocumentsAreLoadedOnceAndRegistered) {
  SchemaDoc d(R"(
properties:
  frag: {$ref: 'common/pet.yaml#/$defs/Pet'}
  frag2: {$ref: 'common/pet.yaml#/$defs/Owner'}
  anchor: {$ref: 'common/pet.yaml#petAnchor'}
  nested: {$ref: 'common/pet.yaml#nestedAnchor'}
  whole: {$ref: 'common/pet.yaml'}
  bad: {$ref: 'common/pet.yaml#/definitions/Missing'}
  gone: {$ref: 'common/none.yaml#/x'}
)");
  d.fs->Add("specs/common/pet.yaml", R"(
$anchor: petAnchor
type: object
$defs:
  Pet: {type: object, properties: {owner: {$ref: '#/$defs/Owner'}}}
  Owner: {type: string}
  Inner: {$id: 'https://example.test/inner.json', $defs: {x: {$anchor: nestedAnchor}}}
)");
  auto frag = d.At("frag");
  ASSERT_FALSE(d.Resolve(frag).Err);
  EXPECT_EQ(TypeOf(frag->GetResolvedSchema()), "object");
  // The reference inside the target resolves within the loaded document.
  auto owner = frag->GetResolvedSchema()->GetSchema()->Properties->GetOrZero("owner");
  // The root document has no `$defs/Owner`, so this passes only if the target was tied to the
  // registry and location of the loaded file.
  ASSERT_FALSE(d.Resolve(owner).Err);
  EXPECT_EQ(TypeOf(owner->GetResolvedSchema()), "string");
  ASSERT_FALSE(d.Resolve(d.At("frag2")).Err);
  ASSERT_FALSE(d.Resolve(d.At("anchor")).Err);
  EXPECT_EQ(TypeOf(d.At("anchor")->GetResolvedSchema()), "object");
  ASSERT_FALSE(d.Resolve(d.At("whole")).Err);
  // Five resolutions so far, by pointer, by anchor, as a whole and from inside the file, share one
  // read through the root's cache.
  EXPECT_EQ(d.fs->Opens("specs/common/pet.yaml"), 1);

  // `nestedAnchor` sits under a schema with its own `$id` and is registered under that base. The
  // lookups by the file's location and by the empty base therefore miss it.
  auto nested = d.Resolve(d.At("nested"));
  ASSERT_TRUE(nested.Err);
  EXPECT_EQ(nested.Err.Message(), "anchor not found in external document: common/pet.yaml#nestedAnchor");
  auto bad = d.Resolve(d.At("bad"));
  ASSERT_TRUE(bad.Err);
  // Only the prefix is compared, since the navigation error's own text follows it.
  EXPECT_EQ(bad.Err.Message().rfind("failed to navigate to fragment /definitions/Missing: ", 0), 0u) << bad.Err.Message();
  EXPECT_TRUE(d.Resolve(d.At("gone")).Err);
  // Unlike a cycle, a failed load leaves the value unresolved.
  EXPECT_FALSE(d.At("gone")->IsResolved());

  auto off = d.Options();
  off.DisableExternalRefs = true;
  // The options still name the first document as root, which has already loaded this file; the
  // reference is refused all the same.
  SchemaDoc e(R"(properties: {x: {$ref: 'common/pet.yaml#/$defs/Pet'}})");
  auto refused = e.At("x")->Resolve({}, off);
  ASSERT_TRUE(refused.Err);
  EXPECT_EQ(refused.Err.Message(), "external reference not allowed");
}

TEST(SchemaResolve, LoadedDocumentIDBecomesItsLocation) {
  SchemaDoc d(R"(properties: {x: {$ref: 'other.yaml#/$defs/A'}})");
  d.fs->Add("specs/other.yaml", "$id: https://example.test/other.json\n$defs: {A: {$ref: '#/$defs/B'}, B: {type: integer}}\n");
  auto x = d.At("x");
  ASSERT_FALSE(d.Resolve(x).Err);
  // The `$id` replaces `specs/other.yaml` as location. The target A is itself a reference, and its
  // `#/$defs/B` is searched in the loaded file.
  EXPECT_EQ(x->GetReferenceResolutionInfo()->AbsoluteDocumentPath, "https://example.test/other.json");
  EXPECT_EQ(TypeOf(x->GetResolvedSchema()), "integer");
}

// A ring longer than the few values remembered in place: closed again through the values the
// first call resolved, it ends with the same trail.
TEST(SchemaResolve, LongRingClosesTheSameWayTwice) {
  std::string text = "$defs:\n";
  constexpr int kRing = 11;
  // The modulo closes the ring: a10 refers back to a0.
  for (int k = 0; k < kRing; ++k)
    text += "  a" + std::to_string(k) + ": {$ref: '#/$defs/a" + std::to_string((k + 1) % kRing) + "'}\n";
  SchemaDoc d(text);
  auto a0 = d.Def("a0");
  auto first = d.Resolve(a0);
  ASSERT_TRUE(first.Err);
  std::string want = "circular reference detected: ";
  // Twelve entries for eleven values: a1 to a10, then a0, then a1 again. The starting value enters
  // the trail only when the ring reaches it as a target.
  for (int k = 0; k <= kRing; ++k)
    want += std::string(k ? " -> " : "") + "specs/api.yaml#/$defs/a" + std::to_string((k + 1) % kRing);
  EXPECT_EQ(first.Err.Message(), want);
  auto again = d.Resolve(a0);
  ASSERT_TRUE(again.Err);
  EXPECT_EQ(again.Err.Message(), want);
  EXPECT_FALSE(a0->GetResolvedSchema());
}

TEST(SchemaResolve, TwoWayCycleAcrossFiles) {
  // The chain is x -> a.yaml#/A -> b.yaml#/B -> a.yaml#/A. Each file name is relative to the file
  // that holds the reference, so all of them land in `specs/`.
  SchemaDoc d(R"(properties: {x: {$ref: 'a.yaml#/A'}})");
  d.fs->Add("specs/a.yaml", "A: {$ref: 'b.yaml#/B'}\n");
  d.fs->Add("specs/b.yaml", "B: {$ref: 'a.yaml#/A'}\n");
  auto x = d.At("x");
  auto out = d.Resolve(x);
  ASSERT_TRUE(out.Err);
  EXPECT_NE(out.Err.Message().find("circular reference detected"), std::string::npos) << out.Err.Message();
  EXPECT_FALSE(x->GetResolvedSchema());
}

}  // namespace
}  // namespace openapi::jsonschema::oas3

namespace openapi::jsonschema::oas3 {
namespace {

using JSONSchemaR = JSONSchema<Referenceable>;

// What registration leaves in a tree: each schema's effective base and owner ("root", "defs T"
// or "other"), in walk order.
std::vector<std::string> RegistrationState(const JSONSchemaRef& root) {
  JSONSchemaR* t = root->GetSchema()->Defs->GetOrZero("T").get();
  std::vector<std::string> out;
  ForEachSchema(root.get(), [&](JSONSchemaR* s) {
    if (!s->Left) return true;
    // Only the address is compared. Turning it into a label lets two separately parsed trees give
    // equal lists.
    const void* owner = s->Left->GetOwningDocument().object;
    out.push_back(s->Left->GetEffectiveBaseURI() + " @" +
                  (owner == root.get() ? "root" : owner == t ? "defs T" : owner ? "other" : "none"));
    return true;
  });
  return out;
}

// Within a pass, a registration walk already run is not run again; whatever happens in
// between, every step leaves each schema as the walk without a memo does.
TEST(SchemaResolve, RegistrationWithinAPassLeavesWhatEachWalkLeaves) {
  // The relative `$id` of `y` and the two anchors make the outcome depend on the location passed
  // in, so a walk wrongly skipped shows up as a difference.
  constexpr std::string_view kTree =
      "$defs:\n"
      "  T:\n"
      "    $anchor: t\n"
      "    properties:\n"
      "      x: {type: string}\n"
      "      y: {$id: 'sub/y.json', type: integer, $anchor: why}\n";
  JSONSchemaRef plain = ParseSchema(kTree), memoed = ParseSchema(kTree);
  // One memo serves all the steps, so each step meets what the earlier ones recorded. It is bound
  // to the root of `memoed` only.
  references::detail::ResolveMemo memo(rf::AnyValue(memoed.get()), false);
  auto defsT = [](const JSONSchemaRef& r) { return r->GetSchema()->Defs->GetOrZero("T"); };
  struct Step {
    const char* what;
    bool whole;  // the root (else its $defs/T)
    const char* location;
    const char* enclosingBase = nullptr;  // written outside any walk first
  };
  // Order matters: each step starts from the state the previous one left, and the repeats are
  // there to let the memo skip a walk.
  const Step steps[] = {
      {"first walk of T", false, "a/t.json"},
      {"the same again", false, "a/t.json"},
      {"the root's walk covers T's tree", true, "r.json"},
      {"T again after the root's", false, "a/t.json"},
      {"T again", false, "a/t.json"},
      {"the root's enclosing base of T changes", false, "a/t.json", "elsewhere/base.json"},
      {"T elsewhere", false, "b/t.json"},
      {"the root again", true, "r.json"},
  };
  for (const Step& step : steps) {
    for (JSONSchemaRef* doc : {&plain, &memoed}) {
      JSONSchemaRef target = step.whole ? *doc : defsT(*doc);
      // Changes the root's base directly, so no walk has told the memo about it. Both trees get
      // the same change to stay comparable.
      if (step.enclosingBase) (*doc)->Left->SetEffectiveBaseURI(step.enclosingBase);
      setupRemoteSchemaRegistry({}, target, step.location, doc == &memoed ? &memo : nullptr);
    }
    EXPECT_EQ(RegistrationState(memoed), RegistrationState(plain)) << step.what;
    // Compared on its own because `RegistrationState` does not include this field.
    EXPECT_EQ(defsT(memoed)->documentBaseURI, defsT(plain)->documentBaseURI) << step.what;
  }
  // Without this check the comparisons above would also pass if registration did nothing to either
  // tree.
  EXPECT_NE(RegistrationState(plain), RegistrationState(ParseSchema(kTree))) << "the steps registered something";
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
