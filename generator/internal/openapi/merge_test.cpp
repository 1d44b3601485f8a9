/*
 * Checks Merge on small YAML inputs, from single keywords up to whole allOf flattenings. The
 * keyword table loads a target and a source on their own and merges into a copy, while the
 * composition tests load a document and go through MergeAllOf, which repeats the order the schema
 * conversion uses. Two kinds of evidence recur: values show what was combined, and pointer
 * equality shows whether a nested schema was shared or newly made. The later tests guard the
 * properties of a deep merge: inputs stay unchanged, recursion ends, shared components are merged
 * once, and resolution errors reach the caller.
 */
#include "generator/internal/openapi/merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generator/internal/openapi/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::openapi {
namespace {

using testutil::Component;
using testutil::DefaultRules;
using testutil::LoadDocument;
using testutil::LoadSchema;
using testutil::PropertyNames;
using testutil::TypeNames;
namespace oas3 = ::openapi::jsonschema::oas3;

// The allOf flattening of the schema conversion: every member (resolved) into a new schema,
// then the parent without its allOf.
std::shared_ptr<Schema> MergeAllOf(const document::DocumentInfo& info, const oas3::JSONSchemaRef& parent,
                                   std::string_view strategy, support::Error* failure = nullptr) {
  const support::Context ctx;
  auto merged = std::make_shared<Schema>();
  for (const auto& member : *parent->GetSchema()->AllOf) {
    auto resolved = Resolve(ctx, member.get(), &info);
    EXPECT_TRUE(resolved.has_value());
    // EXPECT_TRUE records the failure but does not stop, so this return keeps the dereference
    // below from touching an empty result.
    if (!resolved) return nullptr;
    support::Error err = Merge(ctx, merged.get(), (*resolved)->GetSchema().get(), true, true, DefaultRules(), &info,
                               strategy);
    // An Error converts to true when it holds a failure. The partly merged schema is dropped here
    // and the caller sees only a null pointer, plus the error if it passed a place for it.
    if (err) {
      if (failure) *failure = err;
      return nullptr;
    }
  }
  // The parent is copied because its allOf is cleared next; clearing it on the original would
  // change the loaded document and spoil a second flattening of the same component.
  auto own = Copy(*parent->GetSchema());
  own->AllOf = std::nullopt;
  // The parent's own keywords go in last, so for replaced scalars they win over those of the
  // members.
  if (support::Error err = Merge(ctx, merged.get(), own.get(), true, true, DefaultRules(), &info, strategy)) {
    if (failure) *failure = err;
    return nullptr;
  }
  return merged;
}

// Gives the nodes' text as written, so the YAML integer 1 is compared as the string "1". Each node
// must be non-null and a scalar for the result to mean anything.
std::vector<std::string> NodeValues(const std::vector<support::yaml::NodePtr>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n->Value);
  return out;
}

TEST(MergeTest, AllOfMembersShallowAndDeep) {
  auto info = LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    S:
      allOf:
        - properties:
            a: {type: string, minLength: 1}
        - properties:
            a: {maxLength: 5}
            b: {type: integer}
)");
  const auto parent = Component(info, "S");
  // Both property schemas are fetched before merging, so that the checks below can compare
  // identities as well as contents.
  const auto first_a = (*parent->GetSchema()->AllOf)[0]->GetSchema()->Properties->GetOrZero("a");
  const auto second_a = (*parent->GetSchema()->AllOf)[1]->GetSchema()->Properties->GetOrZero("a");

  auto shallow = MergeAllOf(info, parent, kShallowMerge);
  ASSERT_TRUE(shallow);
  EXPECT_EQ(PropertyNames(*shallow), (std::vector<std::string>{"a", "b"}));
  // A shallow merge sets the whole entry: "a" is the second member's very object, and the first
  // member's type and minLength are gone with the schema it displaced.
  EXPECT_EQ(shallow->Properties->GetOrZero("a"), second_a);

  auto deep = MergeAllOf(info, parent, kDeepMerge);
  ASSERT_TRUE(deep);
  EXPECT_EQ(PropertyNames(*deep), (std::vector<std::string>{"a", "b"}));
  const auto a = deep->Properties->GetOrZero("a")->GetSchema();
  // The deep result holds both sides of "a": type string and minLength 1 from the first member,
  // maxLength 5 from the second.
  EXPECT_EQ(a->MinLength, 1);
  EXPECT_EQ(a->MaxLength, 5);
  EXPECT_EQ(TypeNames(*a).first, (std::vector<std::string>{"string"}));
  // Merged into a copy: the first member's schema keeps what it had.
  EXPECT_NE(a, first_a->GetSchema());
  EXPECT_FALSE(first_a->GetSchema()->MaxLength);
}

// Merges `source` into `target` (both read on their own) and checks the target.
struct MergeCase {
  // Shown by SCOPED_TRACE when a check fails. The cases initialise this struct by position, so the
  // order of the fields must stay in step with the table.
  std::string name;
  std::string target;
  std::string source;
  bool includeDocumentation = true;
  bool allOfMerge = true;
  std::string strategy = "shallowMerge";
  // Receives the source too, because some cases must tell whether the merged schema holds the
  // source's own nested object or a new one.
  std::function<void(const Schema& merged, const Schema& source)> check;
};

TEST(MergeTest, KeywordByKeyword) {
  const std::vector<MergeCase> cases = {
      {"required is united, enum appended", "required: [a, b]\nenum: [1, 2]\n", "required: [b, c]\nenum: [2, 3]\n",
       true, true, "shallowMerge",
       [](const Schema& m, const Schema&) {
         EXPECT_EQ(*m.Required, (std::vector<std::string>{"a", "b", "c"}));
         // Lists are appended without removing duplicates: [1, 2] and [2, 3] give the 2 twice,
         // whereas the shared "b" of required appears once.
         EXPECT_EQ(NodeValues(*m.Enum), (std::vector<std::string>{"1", "2", "2", "3"}));
       }},
      {"type is united into the list form", "type: string\n", "type: [string, \"null\"]\n", true, true,
       "shallowMerge",
       [](const Schema& m, const Schema&) {
         // The second half of the pair tells whether the type is in list form. It is true here
         // even though "string" was already present, since the union is written as a list.
         EXPECT_EQ(TypeNames(m), (std::pair<std::vector<std::string>, bool>{{"string", "null"}, true}));
       }},
      {"a single type becomes a one-element list", "type: string\n", "type: string\n", true, true, "shallowMerge",
       [](const Schema& m, const Schema&) {
         // No name is added, yet the form changes from a single type to a list; code that looks at
         // the form must expect this after a top-level merge.
         EXPECT_EQ(TypeNames(m), (std::pair<std::vector<std::string>, bool>{{"string"}, true}));
       }},
      {"a present false replaces", "readOnly: true\nnullable: true\n", "readOnly: false\n", true, true,
       "shallowMerge",
       [](const Schema& m, const Schema&) {
         // Presence decides, not truth: readOnly false is set in the source and so replaces true,
         // while nullable is absent there and keeps the target's true.
         EXPECT_EQ(m.ReadOnly, false);
         EXPECT_EQ(m.Nullable, true);
       }},
      {"documentation and discriminator stay without the flags",
       "title: T\ndescription: D\nexamples: [1]\ndiscriminator: {propertyName: k}\n",
       "title: S\ndescription: E\nexamples: [2]\ndiscriminator: {propertyName: j}\ndeprecated: true\n", false, false,
       "shallowMerge",
       [](const Schema& m, const Schema&) {
         EXPECT_EQ(m.Title, "T");
         EXPECT_EQ(m.Description, "D");
         // Examples count as documentation, so without the flag the source's 2 is not even
         // appended.
         EXPECT_EQ(NodeValues(*m.Examples), (std::vector<std::string>{"1"}));
         EXPECT_EQ(m.Discriminator->PropertyName, "k");
         EXPECT_FALSE(m.Deprecated);
       }},
      {"documentation and discriminator are taken with the flags",
       "title: T\nexamples: [1]\ndiscriminator: {propertyName: k}\n",
       "title: S\nexamples: [2]\ndiscriminator: {propertyName: j}\nexternalDocs: {url: https://x/}\n", true, true,
       "shallowMerge",
       [](const Schema& m, const Schema&) {
         EXPECT_EQ(m.Title, "S");
         // With the flag, examples are appended like other lists, while title is replaced.
         EXPECT_EQ(NodeValues(*m.Examples), (std::vector<std::string>{"1", "2"}));
         EXPECT_EQ(m.Discriminator->PropertyName, "j");
         ASSERT_TRUE(m.ExternalDocs);
       }},
      {"only mergeable extensions are copied", "x-vantorel-a: 1\n",
       "x-vantorel-name-override: N\nx-vantorel-retries: {strategy: backoff}\nx-other: 1\nx-vantorel-a: 2\n", true,
       true, "shallowMerge",
       [](const Schema& m, const Schema&) {
         std::vector<std::string> keys;
         m.Extensions->All()([&](const std::string& k, const support::yaml::NodePtr& v) {
           // Only scalars have text to compare; the retries mapping is shown as "{}", which proves
           // its presence but not its contents.
           keys.push_back(k + "=" + (v->Kind == support::yaml::Kind::Scalar ? v->Value : "{}"));
           return true;
         });
         // The key both sides have takes the source's value 2 and stays in its place, and the new
         // key follows it. The name override and the key without the vendor prefix are left
         // behind.
         EXPECT_EQ(keys, (std::vector<std::string>{"x-vantorel-a=2", "x-vantorel-retries={}"}));
       }},
      {"keywords that are not merged stay the target's",
       "$defs: {d: {type: string}}\nif: {type: string}\nprefixItems: [{type: string}]\n$id: https://t/\n",
       "$defs: {e: {type: integer}}\nif: {type: integer}\nprefixItems: [{type: integer}, {}]\n$id: https://s/\n"
       "then: {}\n",
       true, true, "deepMerge",
       [](const Schema& m, const Schema&) {
         // Deep merging does not widen the set of merged keywords: the source's "e" is not added
         // beside "d", and its two prefixItems do not replace the target's one.
         EXPECT_EQ(m.Defs->Len(), 1);
         EXPECT_TRUE(m.Defs->Has("d"));
         EXPECT_EQ(TypeNames(*m.If->GetSchema()).first, (std::vector<std::string>{"string"}));
         EXPECT_EQ(m.PrefixItems->size(), 1u);
         EXPECT_EQ(m.ID, "https://t/");
         // A keyword outside the merged set is not taken even when the target has none of its own.
         EXPECT_FALSE(m.Then);
       }},
      {"an empty source properties map gives the target one", "type: object\n", "properties: {}\n", true, true,
       "deepMerge",
       [](const Schema& m, const Schema&) {
         // Present but empty differs from absent: the target gains a properties map of length 0.
         // The assertion must come first, as the next line dereferences the optional.
         ASSERT_TRUE(m.Properties);
         EXPECT_EQ(m.Properties->Len(), 0);
       }},
      {"deepMerge without allOfMerge is shallow", "properties: {a: {type: string}}\n",
       "properties: {a: {maxLength: 3}}\n", true, false, "deepMerge",
       [](const Schema& m, const Schema& s) {
         // Pointer equality proves that the entry was replaced and not merged, so the strategy
         // alone is not enough to go deep.
         EXPECT_EQ(m.Properties->GetOrZero("a"), s.Properties->GetOrZero("a"));
       }},
      {"an empty strategy is shallow", "properties: {a: {type: string}}\n", "properties: {a: {maxLength: 3}}\n", true,
       true, "",
       [](const Schema& m, const Schema& s) {
         EXPECT_EQ(m.Properties->GetOrZero("a"), s.Properties->GetOrZero("a"));
       }},
      {"deep: an untyped property gains the list form, a covered one keeps its form",
       "properties: {a: {}, b: {type: string}}\n", "properties: {a: {type: integer}, b: {type: string}}\n", true,
       true, "deepMerge",
       [](const Schema& m, const Schema&) {
         // Nested types follow another rule than the top level: "a" gains integer and becomes a
         // list, while "b" already covers string and keeps its single form, hence the false below.
         EXPECT_EQ(TypeNames(*m.Properties->GetOrZero("a")->GetSchema()),
                   (std::pair<std::vector<std::string>, bool>{{"integer"}, true}));
         EXPECT_EQ(TypeNames(*m.Properties->GetOrZero("b")->GetSchema()),
                   (std::pair<std::vector<std::string>, bool>{{"string"}, false}));
       }},
      {"deep: a single type and a new one give the two-element list", "properties: {a: {type: string}}\n",
       "properties: {a: {type: \"null\"}}\n", true, true, "deepMerge",
       [](const Schema& m, const Schema&) {
         // A name the nested target lacks is added after its own, which forces the list form:
         // string and null give [string, null].
         EXPECT_EQ(TypeNames(*m.Properties->GetOrZero("a")->GetSchema()),
                   (std::pair<std::vector<std::string>, bool>{{"string", "null"}, true}));
       }},
      {"deep: a boolean source property wins", "properties: {a: {type: string}}\n", "properties: {a: true}\n", true,
       true, "deepMerge",
       [](const Schema& m, const Schema&) { EXPECT_EQ(m.Properties->GetOrZero("a")->GetBool(), true); }},
      {"deep: items are merged at the top, replaced below it",
       "items: {minLength: 1}\nproperties:\n  a:\n    items: {minLength: 1}\n    additionalProperties: {minLength: 1}\n",
       "items: {maxLength: 2}\nproperties:\n  a:\n    items: {maxLength: 2}\n    additionalProperties: {maxLength: 2}\n",
       true, true, "deepMerge",
       [](const Schema& m, const Schema&) {
         // Both limits survive, so items directly under the merged schema are combined.
         EXPECT_EQ(m.Items->GetSchema()->MinLength, 1);
         EXPECT_EQ(m.Items->GetSchema()->MaxLength, 2);
         const auto a = m.Properties->GetOrZero("a")->GetSchema();
         // One level down the source's items displace the target's, so minLength is gone there,
         // although additionalProperties beside it is still merged and keeps both limits.
         EXPECT_FALSE(a->Items->GetSchema()->MinLength);
         EXPECT_EQ(a->AdditionalProperties->GetSchema()->MinLength, 1);
         EXPECT_EQ(a->AdditionalProperties->GetSchema()->MaxLength, 2);
       }},
      {"deep: the nested discriminator is always taken",
       "properties: {a: {discriminator: {propertyName: k}}}\n", "properties: {a: {discriminator: {propertyName: j}}}\n",
       false, true, "deepMerge",
       [](const Schema& m, const Schema&) {
         // The documentation flag is false in this case, so the nested discriminator does not
         // depend on it.
         EXPECT_EQ(m.Properties->GetOrZero("a")->GetSchema()->Discriminator->PropertyName, "j");
       }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = LoadSchema(c.target);
    auto source = LoadSchema(c.source);
    // Merge writes into its target, so it gets a copy of the loaded schema.
    auto merged = Copy(*target->GetSchema());
    // A false Error means success. The document info may be null because no case contains a
    // reference that needs resolving.
    ASSERT_FALSE(Merge(support::Context(), merged.get(), source->GetSchema().get(), c.includeDocumentation,
                       c.allOfMerge, DefaultRules(), nullptr, c.strategy));
    c.check(*merged, *source->GetSchema());
  }
}

// Source and target are the same object here, so appending and uniting must cope with reading the
// very containers they write. The enum doubles to [1, 1], while required and properties keep one
// entry each and the type takes the list form.
TEST(MergeTest, SchemaMergedIntoItself) {
  auto value = LoadSchema("required: [a]\nenum: [1]\nproperties: {a: {type: string}}\ntype: string\n");
  Schema& s = *value->GetSchema();
  ASSERT_FALSE(Merge(support::Context(), &s, &s, true, true, DefaultRules(), nullptr, kShallowMerge));
  EXPECT_EQ(*s.Required, (std::vector<std::string>{"a"}));
  EXPECT_EQ(NodeValues(*s.Enum), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(PropertyNames(s), (std::vector<std::string>{"a"}));
  EXPECT_EQ(TypeNames(s), (std::pair<std::vector<std::string>, bool>{{"string"}, true}));
}

// A null source returns success before any keyword is handled: even the type keeps its single
// form, which a merge with an equal type would have turned into a list.
TEST(MergeTest, AbsentSourceChangesNothing) {
  auto target = LoadSchema("type: string\n");
  EXPECT_FALSE(Merge(support::Context(), target->GetSchema().get(), nullptr, true, true, DefaultRules(), nullptr,
                     kDeepMerge));
  EXPECT_EQ(TypeNames(*target->GetSchema()), (std::pair<std::vector<std::string>, bool>{{"string"}, false}));
}

// Dog and Cat share Pet. Dog's second member overlays two of Pet's properties, one inline (name)
// and one behind a reference (owner), so a merge that wrote in place would show up in Pet, in
// Owner or in Cat.
constexpr std::string_view kPets = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Pet:
      type: object
      properties:
        name: {type: string}
        owner: {$ref: '#/components/schemas/Owner'}
    Owner:
      type: object
      properties:
        id: {type: integer}
    Dog:
      allOf:
        - $ref: '#/components/schemas/Pet'
        - properties:
            name: {description: the dog's name}
            owner: {properties: {kennel: {type: string}}}
            bark: {type: boolean}
    Cat:
      allOf:
        - $ref: '#/components/schemas/Pet'
        - properties:
            meow: {type: boolean}
)";

// A deep merge writes into copies: neither the shared member Pet, the component Owner that a
// merged property refers to, nor the document as written changes, and a later merge of Cat
// sees Pet as the document has it.
TEST(MergeTest, DeepMergeLeavesSharedSchemasAlone) {
  auto info = LoadDocument(kPets);
  // The written text taken before any merge is the reference for the last check, which catches
  // changes the single expectations do not look at.
  const std::string before = testutil::Written(*info.Doc);
  auto dog = MergeAllOf(info, Component(info, "Dog"), kDeepMerge);
  ASSERT_TRUE(dog);
  EXPECT_EQ(PropertyNames(*dog), (std::vector<std::string>{"name", "owner", "bark"}));
  EXPECT_EQ(dog->Properties->GetOrZero("name")->GetSchema()->Description, "the dog's name");
  const auto owner = dog->Properties->GetOrZero("owner");
  // The reference has been replaced by a merged copy of what it points to: Owner's id comes first,
  // then the overlay's kennel.
  EXPECT_FALSE(owner->IsReference());
  EXPECT_EQ(PropertyNames(*owner->GetSchema()), (std::vector<std::string>{"id", "kennel"}));

  // Cat is merged after Dog on purpose: a description or kennel leaked into Pet or Owner by the
  // first merge would be visible from here on.
  auto cat = MergeAllOf(info, Component(info, "Cat"), kDeepMerge);
  ASSERT_TRUE(cat);
  EXPECT_EQ(PropertyNames(*cat), (std::vector<std::string>{"name", "owner", "meow"}));
  EXPECT_FALSE(cat->Properties->GetOrZero("name")->GetSchema()->Description);
  EXPECT_EQ(PropertyNames(*Component(info, "Owner")->GetSchema()), (std::vector<std::string>{"id"}));
  EXPECT_EQ(PropertyNames(*Component(info, "Pet")->GetSchema()), (std::vector<std::string>{"name", "owner"}));
  EXPECT_EQ(testutil::Written(*info.Doc), before);
}

// Members that reach the same recursive schemas: the merge goes no deeper than a pair it is
// already merging, and the recursion stays a reference.
TEST(MergeTest, DeepMergeOfRecursiveSchemasEnds) {
  auto info = LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    Node:
      properties:
        value: {type: string}
        next: {$ref: '#/components/schemas/Node'}
        other: {$ref: '#/components/schemas/Other'}
    Other:
      properties:
        back: {$ref: '#/components/schemas/Node'}
    Twice:
      allOf:
        - $ref: '#/components/schemas/Node'
        - $ref: '#/components/schemas/Node'
        - properties:
            next: {description: more}
)");
  auto merged = MergeAllOf(info, Component(info, "Twice"), kDeepMerge);
  ASSERT_TRUE(merged);
  EXPECT_EQ(PropertyNames(*merged), (std::vector<std::string>{"value", "next", "other"}));
  // The second Node member merges next with next, both referring to Node, into a copy of Node; the
  // third member then adds its description to that value.
  const auto next = merged->Properties->GetOrZero("next")->GetSchema();
  EXPECT_EQ(next->Description, "more");
  EXPECT_EQ(PropertyNames(*next), (std::vector<std::string>{"value", "next", "other"}));
  // Inside that copy the pair Node with Node comes up again while it is still being merged, so the
  // target's value, the reference, is left in place.
  EXPECT_TRUE(next->Properties->GetOrZero("next")->IsReference());
}

// Components reached along many paths (a chain of diamonds, 2^40 paths to its end) are merged
// once each.
TEST(MergeTest, DeepMergeOfSharedComponentsGrowsWithTheComponents) {
  // Builds L0 to L39, each with two properties that both refer to the next level, and L40 as the
  // plain end. Both merges L0 with itself, so each level offers the same pair of schemas twice;
  // without reuse the work would double per level and the test would not finish in practice.
  std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\ncomponents:\n  schemas:\n";
  constexpr int kLevels = 40;
  for (int i = 0; i < kLevels; ++i) {
    const std::string next = "{$ref: '#/components/schemas/L" + std::to_string(i + 1) + "'}";
    doc += "    L" + std::to_string(i) + ": {properties: {a: " + next + ", b: " + next + "}}\n";
  }
  doc += "    L" + std::to_string(kLevels) + ": {type: string}\n";
  doc += "    Both: {allOf: [{$ref: '#/components/schemas/L0'}, {$ref: '#/components/schemas/L0'}]}\n";
  auto info = LoadDocument(doc);
  auto merged = MergeAllOf(info, Component(info, "Both"), kDeepMerge);
  ASSERT_TRUE(merged);
  auto level = merged;
  // Step i looks at the value made for Li, starting from the merged L0, and the loop ends at L39
  // because L40 has no properties to descend into.
  for (int i = 1; i < kLevels; ++i) {
    const auto a = level->Properties->GetOrZero("a");
    ASSERT_FALSE(a->IsReference()) << i;
    // Equal pointers show that "b" received the value already made for "a" and was not merged a
    // second time.
    EXPECT_EQ(a, level->Properties->GetOrZero("b")) << i;
    level = a->GetSchema();
  }
}

// Property "a" exists in both members, so the deep merge has to resolve the source's reference to
// combine them, and the component it names does not exist.
TEST(MergeTest, DeepMergeFailsOnAnUnresolvedReference) {
  auto info = LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
components:
  schemas:
    S:
      allOf:
        - properties: {a: {type: string}}
        - properties: {a: {$ref: '#/components/schemas/Missing'}}
)");
  support::Error failure;
  EXPECT_FALSE(MergeAllOf(info, Component(info, "S"), kDeepMerge, &failure));
  // Looks for the typed finding within the returned error, which shows that Merge passed the
  // resolver's failure on without flattening it to text.
  const auto* finding = support::As<errors::ValidationError>(failure);
  ASSERT_NE(finding, nullptr) << failure.Message();
  EXPECT_EQ(finding->Message, "error resolving schema");
  EXPECT_EQ(finding->Severity, errors::SeverityError);
  // A shallow merge does not resolve nested schemas.
  EXPECT_TRUE(MergeAllOf(info, Component(info, "S"), kShallowMerge));
}

}  // namespace
}  // namespace generator::openapi
