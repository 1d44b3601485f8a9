/*
 * Checks the alias registry by itself, through the document walk that fills it, under concurrent
 * use, and as a member of the service container. The walk is tested by a table: a row pairs a YAML
 * text with the alias and the repeat flag expected for some targets, and runs against a registry
 * of its own because the walk adds to what is already there. Expected keys are the literal `$ref`
 * strings, so they must match the YAML character for character.
 */
#include "generator/internal/openapi/nestedrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "generator/internal/openapi/test_util.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/subsystem.h"
#include "support/fs/fs.h"

namespace generator::openapi {
namespace {

using testutil::LoadDocument;

std::string ComponentRef(const std::string& name) { return "#/components/schemas/" + name; }

// Both arguments are pasted in as raw YAML, so the caller supplies the indentation (two spaces for
// a path, four for a schema) and the final newline. Passing "  {}\n" as `paths` gives an empty
// mapping.
std::string WithSchemas(const std::string& paths, const std::string& schemas) {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n" + paths + "components:\n  schemas:\n" + schemas;
}

TEST(NestedReferenceRegistryTest, TrackCountsAndKeepsTheFirstValue) {
  NestedReferenceRegistry r;
  EXPECT_EQ(r.GetOriginalRef("a"), "");
  EXPECT_FALSE(r.HasMultipleAliases("a"));
  EXPECT_TRUE(r.Track("a", "x"));
  EXPECT_FALSE(r.HasMultipleAliases("a"));
  // The second value is dropped but the call still counts: "x" stays, and the count of 2 turns
  // `HasMultipleAliases` true.
  EXPECT_FALSE(r.Track("a", "y"));
  EXPECT_EQ(r.GetOriginalRef("a"), "x");
  EXPECT_TRUE(r.HasMultipleAliases("a"));
  // Clearing has to drop counts as well as values; a count of 2 left behind would keep the flag
  // true for a key that has no value.
  r.Clear();
  EXPECT_EQ(r.GetOriginalRef("a"), "");
  EXPECT_FALSE(r.HasMultipleAliases("a"));
}

TEST(NestedReferenceRegistryTest, PopulateFromDocument) {
  // An empty `alias` says that the target was not tracked at all, since `GetOriginalRef` answers
  // empty text for an unknown key.
  struct Expect {
    std::string target;
    std::string alias;
    bool multiple;
  };
  struct Case {
    std::string name;
    std::string document;
    std::vector<Expect> expect;
  };
  const std::string pet = "    Pet: {type: object}\n";
  // The chain row shows how counts arise. The response schema refers to A, so B and C are both
  // tracked with A. Component A then refers to B, itself an alias of C, so C is tracked again,
  // this time with B. C ends with count 2 and keeps A, while B has count 1. In the walk-order row
  // Cat wins although Dog is declared before it, because Owner's property `a` is reached first. In
  // the cycle row B is tracked with A twice, from component B and from U, and S, which refers to
  // itself, is not recorded.
  const std::vector<Case> cases = {
      {"no component schemas", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n", {{ComponentRef("Pet"), "", false}}},
      {"one use of an alias",
       WithSchemas("  {}\n", pet + "    Dog: {$ref: '#/components/schemas/Pet'}\n"
                                   "    Owner: {properties: {dog: {$ref: '#/components/schemas/Dog'}}}\n"),
       {{ComponentRef("Pet"), ComponentRef("Dog"), false}, {ComponentRef("Dog"), "", false}}},
      {"two uses of one alias",
       WithSchemas("  {}\n", pet + "    Dog: {$ref: '#/components/schemas/Pet'}\n"
                                   "    Owner: {properties: {a: {$ref: '#/components/schemas/Dog'}, b: {$ref: "
                                   "'#/components/schemas/Dog'}}}\n"),
       {{ComponentRef("Pet"), ComponentRef("Dog"), true}}},
      {"the first alias met in walk order wins",
       WithSchemas("  {}\n", "    Owner: {properties: {a: {$ref: '#/components/schemas/Cat'}, b: {$ref: "
                             "'#/components/schemas/Dog'}}}\n" +
                                 pet + "    Dog: {$ref: '#/components/schemas/Pet'}\n"
                                       "    Cat: {$ref: '#/components/schemas/Pet'}\n"),
       {{ComponentRef("Pet"), ComponentRef("Cat"), true}}},
      {"another file is no alias",
       WithSchemas("  {}\n", "    Ext: {$ref: 'other.yaml#/components/schemas/Pet'}\n"
                             "    Owner: {properties: {a: {$ref: '#/components/schemas/Ext'}}}\n"),
       {{"other.yaml#/components/schemas/Pet", "", false}}},
      {"a chain records the first alias for every target",
       WithSchemas("  /a:\n    get:\n      responses:\n        '200':\n          description: ok\n          content:\n"
                   "            application/json:\n              schema: {$ref: '#/components/schemas/A'}\n",
                   "    A: {$ref: '#/components/schemas/B'}\n    B: {$ref: '#/components/schemas/C'}\n"
                   "    C: {type: string}\n"),
       {{ComponentRef("B"), ComponentRef("A"), false}, {ComponentRef("C"), ComponentRef("A"), true}}},
      {"a cycle of aliases ends",
       WithSchemas("  {}\n", "    A: {$ref: '#/components/schemas/B'}\n    B: {$ref: '#/components/schemas/A'}\n"
                             "    S: {$ref: '#/components/schemas/S'}\n"
                             "    U: {properties: {a: {$ref: '#/components/schemas/A'}, s: {$ref: "
                             "'#/components/schemas/S'}}}\n"),
       {{ComponentRef("B"), ComponentRef("A"), true}, {ComponentRef("S"), "", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = LoadDocument(c.document);
    NestedReferenceRegistry r;
    PopulateFromDocument(support::Context(), &info, r);
    for (const Expect& e : c.expect) {
      EXPECT_EQ(r.GetOriginalRef(e.target), e.alias) << e.target;
      EXPECT_EQ(r.HasMultipleAliases(e.target), e.multiple) << e.target;
    }
  }
  // A null document must leave the registry empty rather than be dereferenced.
  NestedReferenceRegistry empty;
  PopulateFromDocument(support::Context(), nullptr, empty);
  EXPECT_EQ(empty.GetOriginalRef(ComponentRef("Pet")), "");
}

// Render workers read while the builder may still track.
TEST(NestedReferenceRegistryTest, ReadersAndWritersShareIt) {
  NestedReferenceRegistry r;
  std::vector<std::thread> threads;
  // Thread 0 writes and the other three read the same ten keys. What the readers get is discarded,
  // because it may be empty text or "v" depending on timing.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&r, t] {
      for (int i = 0; i < 200; ++i) {
        if (t == 0) r.Track("k" + std::to_string(i % 10), "v");
        else (void)r.GetOriginalRef("k" + std::to_string(i % 10));
      }
    });
  }
  // The checks below need the writer to be finished: 200 rounds over `i % 10` track each key 20
  // times, so "k3" has its value and a count above one.
  for (auto& th : threads) th.join();
  EXPECT_EQ(r.GetOriginalRef("k3"), "v");
  EXPECT_TRUE(r.HasMultipleAliases("k3"));
}

// Each service container holds a registry of its own, so that two runs in one process never
// read each other's aliases.
TEST(NestedReferenceRegistryTest, OnePerServiceContainer) {
  subsystem::Subsystem first;
  subsystem::Subsystem second;
  // These stop the test before a null registry would be dereferenced below.
  ASSERT_TRUE(first.NestedReferences);
  ASSERT_TRUE(second.NestedReferences);
  first.NestedReferences->Track(ComponentRef("Pet"), ComponentRef("Dog"));
  EXPECT_EQ(second.NestedReferences->GetOriginalRef(ComponentRef("Pet")), "");

  // A new set-up of the same container starts from an empty registry (whatever the target's
  // feature service answers).
  auto fs = support::fs::NewMemFS();
  (void)first.Init(support::Context(), types::Target{.Target = "typescript", .Template = "typescript", .Maturity = {}},
                   std::make_shared<configuration::Config>(), {}, "out", "id", fs.get(), nullptr, nullptr);
  // The registry is fetched through the container again, not through a pointer kept from before
  // `Init`, so the check holds whether `Init` clears the object or replaces it. The Pet entry
  // tracked above must be gone.
  ASSERT_TRUE(first.NestedReferences);
  EXPECT_EQ(first.NestedReferences->GetOriginalRef(ComponentRef("Pet")), "");
}

}  // namespace
}  // namespace generator::openapi
