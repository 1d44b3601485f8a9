// Inlining the schemas of a loaded document: expansion, kept loops and their definitions,
// and the bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "openapi/jsonschema/oas3/inline.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/openapi/openapi.h"
#include "openapi/system/system.h"

namespace openapi::openapi {
namespace {

namespace rf = support::reflect;
namespace oas3 = jsonschema::oas3;

// A loaded document that holds nothing but the given component schemas. The text is pasted below
// `schemas:`, so its entries must be indented by four spaces.
struct InlineDoc {
  std::shared_ptr<OpenAPI> doc;
  explicit InlineDoc(const std::string& schemas) {
    auto loaded = UnmarshalBytes({}, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n" + schemas);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
    doc = loaded->first;
  }
  oas3::JSONSchemaRef Schema(const std::string& name) const { return doc->Components->Schemas->GetOrZero(name); }
  // Inlines one component schema with the document as root. The root document and location in `o`
  // are overwritten; limits, the pointer and the other options pass through.
  support::Result<oas3::JSONSchemaRef> Inline(const std::string& name, oas3::InlineOptions o = {},
                                              const support::Context& ctx = {}) const {
    // The root is handed over as a raw pointer; `doc` keeps the document alive during the call.
    o.ResolveOptions.RootDocument = rf::AnyValue(doc.get());
    o.ResolveOptions.TargetLocation = "api.yaml";
    return oas3::Inline(ctx, Schema(name), o);
  }
};

// Works only on an object schema that has properties: neither pointer is checked on the way.
oas3::JSONSchemaRef Prop(const oas3::JSONSchemaRef& s, const std::string& name) {
  return s->GetSchema()->Properties->GetOrZero(name);
}

TEST(InlineSchema, ReferencesBecomeCopiesOfTheirTargets) {
  InlineDoc d(R"(
    Pet: {type: object, properties: {tag: {$ref: '#/components/schemas/Tag', description: lost}}}
    Tag: {type: string}
    Plain: {type: integer, $defs: {keep: {type: string}}}
)");
  auto out = d.Inline("Pet");
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  auto tag = Prop(*out, "tag");
  EXPECT_FALSE(tag->IsReference());
  EXPECT_EQ(std::string(tag->GetSchema()->GetType().at(0)), "string");
  // The `description` written beside the `$ref` is gone too: the copy is made from `Tag` alone,
  // which has none.
  EXPECT_FALSE(tag->GetSchema()->Description.has_value());
  // The input keeps its reference.
  EXPECT_TRUE(Prop(d.Schema("Pet"), "tag")->IsReference());

  // Without references the result equals the input. Its `$defs` entry survives although nothing
  // uses it, because removal of unused definitions was not asked for.
  auto plain = d.Inline("Plain");
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE((*plain)->IsEqual(d.Schema("Plain").get()));
}

TEST(InlineSchema, LoopsWithAnEscapeAreKeptAsDefinitions) {
  // `Category` has finite values, since `child` may be left out. `Required` has none: each value
  // needs a `child` that again needs a `child`, so inlining has to fail.
  InlineDoc d(R"(
    Category: {type: object, properties: {child: {$ref: '#/components/schemas/Category'}}}
    Required: {type: object, required: [child], properties: {child: {$ref: '#/components/schemas/Required'}}}
)");
  auto out = d.Inline("Category");
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  // The component itself closes the loop: the result refers to its definition.
  EXPECT_EQ((*out)->GetRef(), "#/$defs/Category");
  // The definitions sit beside the `$ref` on the returned schema itself, so "#/$defs/Category"
  // resolves within the result.
  auto defs = (*out)->GetSchema()->Defs;
  ASSERT_NE(defs, nullptr);
  ASSERT_EQ(defs->Len(), 1);
  EXPECT_EQ(Prop(defs->GetOrZero("Category"), "child")->GetRef(), "#/$defs/Category");

  auto bad = d.Inline("Required");
  ASSERT_FALSE(bad.has_value());
  // The message names the schema by location and pointer, here the "api.yaml" that the helper sets
  // as target location.
  EXPECT_EQ(bad.error().Message(),
            "failed to analyze references: invalid circular reference api.yaml#/components/schemas/Required");
}

// The caller may name the schema's place; the inliner takes it only where it reaches the
// schema's own node, and otherwise finds the place itself, with the same result.
TEST(InlineSchema, TheCallersPointerIsTakenOnlyWhereItReachesTheSchema) {
  InlineDoc d(R"(
    Category: {type: object, properties: {child: {$ref: '#/components/schemas/Category'}}}
    Other: {type: string}
    List: [{type: string}]
)");
  // Only "/components/schemas/Category" reaches the schema. The rest are empty, lead to another
  // node or nowhere, index a list inside or past its single entry (0 and 7), or lack the leading
  // slash ("x").
  for (const char* pointer : {"", "/components/schemas/Category", "/components/schemas/Other", "/components/schemas",
                              "/nowhere/at/all", "/components/schemas/List/0", "/components/schemas/List/7", "/", "x"}) {
    SCOPED_TRACE(pointer);
    auto out = d.Inline("Category", {.Pointer = pointer});
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    // The same outcome as without a pointer, so a wrong one neither fails the call nor changes
    // which node counts as the start of the loop.
    EXPECT_EQ((*out)->GetRef(), "#/$defs/Category");
    auto defs = (*out)->GetSchema()->Defs;
    ASSERT_TRUE(defs && defs->Len() == 1);
    EXPECT_EQ(Prop(defs->GetOrZero("Category"), "child")->GetRef(), "#/$defs/Category");
  }
}

TEST(InlineSchema, WhichLoopsCanEnd) {
  struct Case {
    const char* schema;
    bool valid;
  };
  // A loop can end when some value needs no further `S`: an empty array (no `minItems`, or 0), the
  // string branch of a `oneOf`, an object without additional properties. With `minItems: 1`, a
  // `oneOf` whose single branch is `S`, or an `allOf` containing `S`, each value requires another
  // one.
  const Case cases[] = {
      {"{type: array, items: {$ref: '#/components/schemas/S'}}", true},
      {"{type: array, minItems: 0, items: {$ref: '#/components/schemas/S'}}", true},
      {"{type: array, minItems: 1, items: {$ref: '#/components/schemas/S'}}", false},
      {"{oneOf: [{$ref: '#/components/schemas/S'}, {type: string}]}", true},
      {"{oneOf: [{$ref: '#/components/schemas/S'}]}", false},
      {"{allOf: [{$ref: '#/components/schemas/S'}]}", false},
      {"{additionalProperties: {$ref: '#/components/schemas/S'}}", true},
  };
  for (const Case& c : cases) {
    InlineDoc d(std::string("    S: ") + c.schema + "\n");
    auto out = d.Inline("S");
    EXPECT_EQ(out.has_value(), c.valid) << c.schema << ": " << (out ? "" : out.error().Message());
  }
}

TEST(InlineSchema, KeptReferencesNeverTakeAnExistingDefinitionName) {
  // The loop through tree.yaml would be kept as "tree_yaml", a name the schema's own "$defs"
  // already gives another schema; that one must survive.
  auto root = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
  ASSERT_TRUE(marshaller::UnmarshalBytes({}, "properties: {t: {$ref: 'tree.yaml'}}\n$defs: {tree_yaml: {type: string}}\n",
                                         rf::AnyRef::Of(*root))
                  .has_value());
  auto fs = std::make_shared<system::MemoryFS>();
  // The file refers to itself by its bare name, so the loop closes on the whole file and the
  // definition's name has to come from the file name.
  fs->Add("specs/tree.yaml", "type: object\nproperties: {next: {$ref: 'tree.yaml'}}\n");
  oas3::InlineOptions o;
  // The folder of the target location is what "tree.yaml" is resolved against, giving
  // "specs/tree.yaml". The root itself need not be present in the file system.
  o.ResolveOptions = {.RootDocument = rf::AnyValue(root.get()), .TargetLocation = "specs/api.yaml", .VirtualFS = fs};
  auto out = oas3::Inline({}, root, o);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  auto defs = (*out)->GetSchema()->Defs;
  ASSERT_NE(defs, nullptr);
  EXPECT_EQ(std::string(defs->GetOrZero("tree_yaml")->GetSchema()->GetType().at(0)), "string");
  ASSERT_TRUE(defs->Has("tree_yaml_1"));
  // The renamed definition must follow its own new name. A reference left at "#/$defs/tree_yaml"
  // would resolve, but to the unrelated string schema.
  EXPECT_EQ(Prop(defs->GetOrZero("tree_yaml_1"), "next")->GetRef(), "#/$defs/tree_yaml_1");
  EXPECT_EQ(Prop(*out, "t")->GetRef(), "#/$defs/tree_yaml_1");
}

TEST(InlineSchema, SameDefinitionTextInTwoDocumentsKeepsBothTargets) {
  // Both loops are kept under the text "#/$defs/Node", but each names the Node of its own
  // document: the root's keeps the name, the other file's gets a fresh one, and neither
  // definition replaces the other. The order of the properties varies which one is met first.
  for (const char* props : {"{a: {$ref: '#/$defs/Node'}, b: {$ref: 'other.yaml#/$defs/Node'}}",
                            "{b: {$ref: 'other.yaml#/$defs/Node'}, a: {$ref: '#/$defs/Node'}}"}) {
    SCOPED_TRACE(props);
    auto root = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
    ASSERT_TRUE(marshaller::UnmarshalBytes({},
                                           std::string("properties: ") + props +
                                               "\n$defs: {Node: {type: object, properties: {next: {$ref: '#/$defs/Node'}, "
                                               "label: {type: string}}}}\n",
                                           rf::AnyRef::Of(*root))
                    .has_value());
    auto fs = std::make_shared<system::MemoryFS>();
    fs->Add("specs/other.yaml",
            "$defs:\n  Node: {type: object, properties: {child: {$ref: '#/$defs/Node'}, size: {type: integer}}}\n");
    oas3::InlineOptions o;
    o.ResolveOptions = {.RootDocument = rf::AnyValue(root.get()), .TargetLocation = "specs/api.yaml", .VirtualFS = fs};
    // With removal on, a definition survives only if it counts as used, so the length of 2 below
    // shows that both loops are still reached and nothing else is left over.
    o.RemoveUnusedDefs = true;
    auto out = oas3::Inline({}, root, o);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    auto defs = (*out)->GetSchema()->Defs;
    ASSERT_NE(defs, nullptr);
    EXPECT_EQ(defs->Len(), 2);
    EXPECT_EQ(Prop(*out, "a")->GetRef(), "#/$defs/Node");
    ASSERT_TRUE(defs->Has("Node"));
    EXPECT_EQ(Prop(defs->GetOrZero("Node"), "next")->GetRef(), "#/$defs/Node");
    // `label` occurs only in the root's `Node` and `size` only in the other file's. They tell
    // which definition ended up under which name, which the names alone would not prove.
    EXPECT_TRUE(defs->GetOrZero("Node")->GetSchema()->Properties->Has("label"));

    const std::string other = Prop(*out, "b")->GetRef();
    ASSERT_EQ(other, "#/$defs/Node_1");
    auto kept = defs->GetOrZero("Node_1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(Prop(kept, "child")->GetRef(), other);
    EXPECT_TRUE(kept->GetSchema()->Properties->Has("size"));
    EXPECT_FALSE(kept->GetSchema()->Properties->Has("label"));
  }
}

TEST(InlineSchema, VisitsCopiesAndCancellationAreBounded) {
  InlineDoc d(R"(
    Pet: {properties: {a: {$ref: '#/components/schemas/Tag'}}}
    Tag: {type: string}
)");
  // The limit counts visits: the walk from `Pet` to its property `a` already needs a second one,
  // so a limit of 1 is passed.
  auto limited = d.Inline("Pet", {.MaxCycles = 1});
  ASSERT_FALSE(limited.has_value());
  EXPECT_TRUE(support::Is(limited.error(), oas3::ErrInlineTimeout));
  EXPECT_EQ(limited.error().Message(),
            "failed to analyze references: inline operation timed out: 2 cycles exceeded limit of 1");

  // The context is cancelled before the call, so the outcome does not depend on timing.
  auto [ctx, cancel] = support::WithCancel(support::Context());
  cancel();
  auto cancelled = d.Inline("Pet", {}, ctx);
  ASSERT_FALSE(cancelled.has_value());
  // A cancelled run matches both errors: callers can test for the inliner's own limit error or for
  // the cancellation beneath it.
  EXPECT_TRUE(support::Is(cancelled.error(), oas3::ErrInlineTimeout));
  EXPECT_TRUE(support::Is(cancelled.error(), support::ErrCanceled));

  // Each level refers twice to the next: 2^41 paths. The visit limit ends it quickly, in
  // little memory; a shorter chain that the analysis can walk is stopped by the copy limit.
  auto doubling = [](int levels) {
    // For `levels` = 2 this builds L0 and L1, each an `allOf` with two references to the next
    // level, and L2 as a plain string. The text grows by one line per level while the number of
    // paths doubles.
    std::string chain;
    for (int i = 0; i < levels; ++i)
      chain += "    L" + std::to_string(i) + ": {allOf: [{$ref: '#/components/schemas/L" + std::to_string(i + 1) +
               "'}, {$ref: '#/components/schemas/L" + std::to_string(i + 1) + "'}]}\n";
    return chain + "    L" + std::to_string(levels) + ": {type: string}\n";
  };
  InlineDoc deep(doubling(40));
  const auto start = std::chrono::steady_clock::now();
  // A million visits are far fewer than the paths of 40 levels, so the limit has to end the walk.
  auto out = deep.Inline("L0", {.MaxCycles = 1'000'000});
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(support::Is(out.error(), oas3::ErrInlineTimeout)) << out.error().Message();
  // A loose bound: it is there to catch a walk that runs through all paths, not to measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // Twelve levels give 2^12 = 4096 paths down to the last schema. That is few enough for the
  // analysis but well above the 1000 copies allowed next.
  InlineDoc wide(doubling(12));
  auto copies = wide.Inline("L0", {.MaxSchemas = 1000});
  ASSERT_FALSE(copies.has_value());
  EXPECT_EQ(copies.error().Message(),
            "failed to inline schema: inline operation timed out: 1001 schema copies exceeded limit of 1000");
  // The same chain passes with the default limits, so the failure above came from the lowered copy
  // limit alone.
  EXPECT_TRUE(wide.Inline("L0").has_value());
}

TEST(InlineSchema, ReferenceToABooleanCannotTakeDefinitions) {
  // `R` leads to the schema `true`. A boolean has no keywords, hence no place for `$defs`, and the
  // call reports this instead of returning the boolean.
  InlineDoc d("    B: true\n    R: {$ref: '#/components/schemas/B'}\n");
  auto out = d.Inline("R");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "failed to consolidate definitions: cannot add definitions to a boolean schema");
}

}  // namespace
}  // namespace openapi::openapi
