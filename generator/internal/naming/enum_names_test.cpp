/*
 * Checks the constant names an enum yields, the case suffix that keeps coinciding value names
 * apart, and the reserved-word set. The main test is a table: a builder makes the type
 * definitions, a single namer names them in turn, and the results are compared whole, so the order
 * of the names counts as well as their text.
 */
#include "generator/internal/naming/enum_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/test_helpers.h"

namespace generator::naming {
namespace {

using Names = std::vector<std::string>;

TEST(GoEnumNamer, NamesFromMembersAndValues) {
  ast::testing::Builder b;
  // Without `names` the enum keeps an empty name list, which makes the namer derive the names from
  // the values.
  auto make = [&](std::string name, Names values, Names names = {}) {
    ast::TypeDef* t = b.Custom("enum", std::move(name));
    t->Enum = std::make_shared<ast::Enum>();
    t->Enum->Values = std::move(values);
    t->Enum->Names = std::move(names);
    return t;
  };
  struct Case {
    const char* what;
    ast::TypeDef* type;
    Names want;
  } cases[] = {
      {"member names, not deduplicated", make("Status", {"1", "2", "3"}, {"active", "pending", "active"}),
       {"statusactive", "statuspending", "statusactive"}},
      {"values differing in case", make("Letter", {"a", "A", "b"}), {"letteralower", "letteraupper", "letterb"}},
      {"empty and unknown share a base", make("State", {"", "unknown"}), {"stateunknownupper", "stateunknownlower"}},
      {"mixed case and no letters", make("Code", {"Ab", "AB", "ab", "_1", "1"}),
       // "_1" and "1" have different base names ("1", "One") but both end as the word "one".
       {"codeabmixed", "codeabupper", "codeablower", "codeone", "codeone"}},
      {"values trimmed", make("Pad", {"  x ", "y"}), {"padx", "pady"}},
      {"go initialisms in the type name", make("user_id", {"a"}), {"userida"}},
  };
  goEnumNamer namer;
  for (const auto& c : cases) EXPECT_EQ(namer.EnumNames(c.type), c.want) << c.what;
  // A type without an `Enum` and a null type must both give an empty list rather than fail.
  EXPECT_TRUE(namer.EnumNames(b.Custom("class", "NoEnum")).empty());
  EXPECT_TRUE(namer.EnumNames(nullptr).empty());
}

TEST(GoEnumNamer, CasingSuffix) {
  EXPECT_EQ(casingSuffix("ABC"), "Upper");
  EXPECT_EQ(casingSuffix("123"), "Upper");
  EXPECT_EQ(casingSuffix(""), "Upper");
  EXPECT_EQ(casingSuffix("abc"), "Lower");
  EXPECT_EQ(casingSuffix("Abc"), "Mixed");
  // A letter outside ASCII must not turn a one-case value into "Mixed".
  EXPECT_EQ(casingSuffix("élan"), "Lower");
  EXPECT_EQ(casingSuffix("ÉLAN"), "Upper");
}

TEST(GoReservedNames, TheFixedSet) {
  const auto& names = goReservedNames();
  // The exact count catches a word added or dropped; the loop below only samples the set.
  EXPECT_EQ(names.size(), 31u);
  for (const char* w : {"append", "break", "fallthrough", "float64", "int32", "interface", "var"})
    EXPECT_TRUE(names.contains(w)) << w;
  EXPECT_FALSE(names.contains("string"));
}

}  // namespace
}  // namespace generator::naming
