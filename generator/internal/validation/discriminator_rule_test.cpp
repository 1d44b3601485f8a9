/*
 * Runs the discriminator hint rule over small OpenAPI documents and compares the findings, printed
 * as text, with the expected ones. A case supplies only the schemas; `Union` puts the same
 * document head before them, so that positions stay predictable. The table covers both the hints,
 * with their choice of property and wording, and the unions that must stay silent. An empty
 * expected list means that the rule reports nothing.
 */
#include "generator/internal/validation/discriminator_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// Schemas start on line 6; `U` is the union.
std::string Union(std::string_view schemas) {
  return "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n" + std::string(schemas);
}

const std::string kMsg = "hint generator-suggest-discriminator ";

TEST(SuggestDiscriminatorTest, Cases) {
  const SuggestDiscriminator rule;
  // `kind` is left out of `required` in both schemas, so a hint built on them carries the extra
  // advice to mark it as required.
  const std::string catDog = "    Cat: {type: object, properties: {kind: {const: cat}}}\n"
                             "    Dog: {type: object, properties: {kind: {const: dog}}}\n";
  struct Case {
    const char* name;
    std::string schemas;
    V want;
  };
  // Where several properties qualify, `type` is preferred even over the alphabetically earlier
  // `kind`; otherwise the alphabet decides, so `alpha` beats `zeta` although `zeta` is written
  // first. An `enum` with one entry counts as a constant, one with two entries does not.
  // References are followed through `C2` to `Cat`, while the self-referencing `S` never reaches an
  // object and yields no hint.
  const Case cases[] = {
      {"references, not required",
       "    U: {oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Dog'}]}\n" + catDog,
       {"6:16 " + kMsg + "`oneOf` members are distinguished by distinct `kind` values; add `discriminator: { propertyName: kind }` so the SDK can select the variant directly and mark `kind` as required on each member so it is always present to discriminate on"}},
      {"required",
       "    U: {anyOf: [{$ref: '#/components/schemas/A'}, {$ref: '#/components/schemas/B'}]}\n"
       "    A: {required: [kind], properties: {kind: {enum: [a]}}}\n    B: {required: [kind], properties: {kind: {enum: [b]}}}\n",
       {"6:16 " + kMsg + "`anyOf` members are distinguished by distinct `kind` values; add `discriminator: { propertyName: kind }` so the SDK can select the variant directly"}},
      {"type wins",
       "    U: {oneOf: [{properties: {kind: {const: a}, type: {const: x}}}, {properties: {kind: {const: b}, type: {const: y}}}]}\n",
       {"6:16 " + kMsg + "`oneOf` members are distinguished by distinct `type` values; add `discriminator: { propertyName: type }` so the SDK can select the variant directly and mark `type` as required on each member so it is always present to discriminate on"}},
      {"alphabetical",
       "    U: {oneOf: [{properties: {zeta: {const: a}, alpha: {const: x}}}, {properties: {zeta: {const: b}, alpha: {const: y}}}]}\n",
       {"6:16 " + kMsg + "`oneOf` members are distinguished by distinct `alpha` values; add `discriminator: { propertyName: alpha }` so the SDK can select the variant directly and mark `alpha` as required on each member so it is always present to discriminate on"}},
      {"two-entry enum", "    U: {oneOf: [{properties: {k: {enum: [a, b]}}}, {properties: {k: {enum: [c]}}}]}\n", {}},
      {"same constant", "    U: {oneOf: [{properties: {k: {const: a}}}, {properties: {k: {const: a}}}]}\n", {}},
      {"has discriminator",
       "    U: {discriminator: {propertyName: kind}, oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Dog'}]}\n" + catDog,
       {}},
      {"one member hides anyOf",
       "    U: {oneOf: [{$ref: '#/components/schemas/Cat'}], anyOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Dog'}]}\n" + catDog,
       {}},
      {"boolean member", "    U: {oneOf: [true, {$ref: '#/components/schemas/Cat'}]}\n" + catDog, {}},
      {"chain followed",
       "    U: {oneOf: [{$ref: '#/components/schemas/C2'}, {$ref: '#/components/schemas/Dog'}]}\n    C2: {$ref: '#/components/schemas/Cat'}\n" + catDog,
       {"6:16 " + kMsg + "`oneOf` members are distinguished by distinct `kind` values; add `discriminator: { propertyName: kind }` so the SDK can select the variant directly and mark `kind` as required on each member so it is always present to discriminate on"}},
      {"self reference", "    U: {oneOf: [{$ref: '#/components/schemas/S'}, {$ref: '#/components/schemas/Dog'}]}\n    S: {$ref: '#/components/schemas/S'}\n" + catDog, {}},
      {"other file", "    U: {oneOf: [{$ref: 'other.yaml#/Cat'}, {$ref: '#/components/schemas/Dog'}]}\n" + catDog, {}},
  };
  // The case name is attached to a failure, since all the cases share this one expectation.
  for (const Case& c : cases) EXPECT_EQ(Findings(rule, Union(c.schemas)), c.want) << c.name;
}

}  // namespace
}  // namespace generator::validation
