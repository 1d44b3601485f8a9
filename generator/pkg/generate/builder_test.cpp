/*
 * Checks two parts of the builder on small inputs made by hand. The first test takes nesting
 * guards until the configured bound refuses one, then lets them go out of scope and enters again.
 * The second links type definitions from one arena into a tree and compares the listing drawn from
 * it, line by line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "support/yaml/yaml.h"

namespace generator::generate::builder_tests {
namespace {

TEST(BuilderNesting, TheBoundIsASettingAndPastItALocatedFinding) {
  auto g = New();
  ASSERT_TRUE(g);
  Builder b(**g, BuilderLimits{.MaxNesting = 2});
  auto node = support::yaml::Parse("a: 1");
  ASSERT_TRUE(node);
  {
    auto first = b.enterNesting("callbacks", *node);
    ASSERT_TRUE(first);
    auto second = b.enterNesting("callbacks", *node);
    ASSERT_TRUE(second);
    // Refused because the two guards above are still alive in this block: with a bound of 2,
    // levels 1 and 2 succeed and the third gives an error.
    auto third = b.enterNesting("callbacks", *node);
    ASSERT_FALSE(third);
    const auto* f = support::As<errors::ValidationError>(third.error());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Message, "callbacks nests deeper than 2 levels");
    EXPECT_EQ(f->Severity, errors::SeverityError);
    EXPECT_TRUE(f->Node);
  }
  // The guards gave their levels back.
  EXPECT_TRUE(b.enterNesting("callbacks", *node));
}

// ---- the naming listing ----

TEST(CollectTypeNameInfo, SummariesLabelsAndDepth) {
  auto arena = std::make_shared<ast::Arena>();
  auto tree = ast::NewAST(arena);
  auto mk = [&](std::string name, ast::DataType type, ast::Scope scope) {
    ast::TypeDef* t = arena->New<ast::TypeDef>();
    t->Name = std::move(name);
    t->Type = std::move(type);
    t->Scope = std::move(scope);
    t->ContextStack = std::make_shared<ast::ContextStack>();
    return t;
  };
  auto field = [&](std::string name, ast::TypeDef* type) {
    ast::FieldDef* f = arena->New<ast::FieldDef>();
    f->Name = std::move(name);
    f->Type = type;
    return f;
  };
  ast::TypeDef* root = mk("my_sdk", ast::datatypes::Class, ast::scopes::SDK);
  // Left without a name, so the summaries below show it as "string" and it gets no line of its
  // own.
  ast::TypeDef* str = arena->New<ast::TypeDef>();
  str->Type = ast::datatypes::String;
  ast::TypeDef* color = mk("color-kind", ast::datatypes::EnumT, ast::scopes::Shared);
  color->Enum = std::make_shared<ast::Enum>();
  // One value more than a summary shows, so the expected line ends in "...".
  color->Enum->Values = {"x", "y", "z", "w"};
  ast::TypeDef* pet = mk("HTTPPet", ast::datatypes::Class, ast::scopes::Shared);
  pet->IsComponent = true;
  ast::TypeDef* empty = mk("nothing", ast::datatypes::Class, ast::scopes::Operations);
  pet->Fields = std::make_shared<ast::Fields>(
      ast::Fields{field("a", str), field("b", color), field("c", empty), field("d", str)});
  color->IsComponent = true;
  root->Fields = std::make_shared<ast::Fields>(ast::Fields{field("pet", pet)});
  tree->MainSDK = std::make_shared<ast::SDK>();
  tree->MainSDK->Type = root;

  auto infos = collectTypeNameInfo(*tree);
  std::vector<std::string> lines;
  for (const auto& i : infos) lines.push_back(i.NameWithDepth);
  // Leading spaces give the depth. A line's own name is recased (HTTPPet becomes HttpPet), while a
  // field's label keeps the type's name as written. The types marked as components are labelled by
  // name, the unmarked one as "class".
  EXPECT_EQ(lines, (std::vector<std::string>{"MySdk (SDK pet: HTTPPet)", " HttpPet (a: string, b: color-kind, c: class ...)",
                                             "  ColorKind (enum: x, y, z ...)", "  Nothing (empty)"}));
  EXPECT_EQ(infos[1].Depth, 1);
  EXPECT_EQ(infos[1].Type, pet);
}

}  // namespace
}  // namespace generator::generate::builder_tests
