/*
 * Checks marking and rewriting of union members on a hand-built Pet union, whose Cat already
 * complies and whose Dog needs a rewrite. Tests add operations or webhooks to the fixture's tree,
 * run the pass and then read the marks and fields of the same type records. The two members
 * separate marking, which works without the setting, from rewriting, which needs it. Further tests
 * cover untagged use, conflicting tags, log order and a very deep cyclic graph.
 */
#include "generator/internal/ast_post_processing/pre_apply.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast_post_processing/test_fixture.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/env.h"

namespace generator::ast_post_processing {
namespace {

using support::reflect::AnyValue;

struct PreApplyTest : ::testing::Test, testing::Fixture {
  ast::TypeDef* cat = nullptr;
  ast::TypeDef* dog = nullptr;
  ast::TypeDef* pet = nullptr;
  ast::FieldDef* dogKind = nullptr;

  // Pet = Cat | Dog discriminated on kind; Cat's kind already complies, Dog's is an optional,
  // nullable string without a const.
  void MakePets() {
    cat = b.Class("Cat", {ConstField("kind", "cat"), b.Field("lives", Int())});
    dogKind = b.Field("kind", Str(), true);
    dogKind->Nullable = true;
    dog = b.Class("Dog", {dogKind});
    pet = b.Union("Pet", {cat, dog});
    pet->Discriminator = Discriminated("kind", {{"cat", cat}, {"dog", dog}});
  }
  // Takes a list of pairs rather than a map keyed by type, so one type can stand under two names,
  // as the Twice case needs.
  static std::shared_ptr<ast::Discriminator> Discriminated(std::string prop,
                                                           std::vector<std::pair<std::string, ast::TypeDef*>> mapping) {
    auto d = std::make_shared<ast::Discriminator>();
    d->TypePropertyName = std::move(prop);
    for (auto& [name, type] : mapping) {
      auto m = std::make_shared<ast::DiscriminatorMapping>();
      m->Name = name;
      m->Type = type;
      d->Mapping.push_back(m);
    }
    return d;
  }
  // Passes no list of registered types, so the walks run in every test. With preApply false the
  // key is left out of the settings.
  void Run(bool preApply, support::Context ctx = support::Background()) {
    Settings s;
    if (preApply) s[std::string(kPreApplyUnionDiscriminatorsKey)] = AnyValue(true);
    PreApplyUnionDiscriminators(ctx, *tree, s);
  }
  static bool IsConst(const ast::FieldDef* f, const std::string& value) {
    return f->Const && f->Const->Value.As<std::string>() && *f->Const->Value.As<std::string>() == value &&
           !f->Optional && !f->Nullable && !f->Default && f->Type->Type == ast::datatypes::String;
  }
};

// Cat has the required constant and is marked. Dog's kind fails the check and, without the
// setting, stays optional and gets no constant. Pet itself is reached without a tag, so it stays
// unmarked.
TEST_F(PreApplyTest, CompliantMembersAreMarkedWithoutTheSetting) {
  MakePets();
  Add(Op("get", nullptr, pet));
  Run(false);
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
  EXPECT_EQ(dog->DiscriminatorPreApplied, "");
  EXPECT_FALSE(dogKind->Const);
  EXPECT_TRUE(dogKind->Optional);
  EXPECT_EQ(pet->DiscriminatorPreApplied, "");
}

TEST_F(PreApplyTest, TheSettingRewritesMemberFields) {
  MakePets();
  // The rewrite has to drop this default as well: IsConst rejects a field that keeps one.
  dogKind->Default = std::make_shared<ast::AnyValue>();
  dogKind->Default->Value = AnyValue(std::string("dog"));
  dogKind->Type = Int();  // shared record: its data type changes for every holder
  ast::FieldDef* alsoInt = b.Field("other", dogKind->Type);
  ast::TypeDef* holder = b.Class("Holder", {alsoInt});
  // The members reached through a webhook request are tagged as well.
  tree->Webhooks->Set("hook", {Op("hook", b.Class("Req", {b.Field("pet", pet), b.Field("holder", holder)}), nullptr)});
  Run(true);
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
  EXPECT_EQ(dog->DiscriminatorPreApplied, "kind");
  EXPECT_TRUE(IsConst(dogKind, "dog"));
  EXPECT_EQ(alsoInt->Type->Type, ast::datatypes::String);
}

TEST_F(PreApplyTest, UntaggedUseBlocksTheRewriteButNotTheMark) {
  MakePets();
  // Dog is also a response type of its own, and a nested class below Cat is never tagged.
  ast::TypeDef* toy = b.Class("Toy", {ConstField("kind", "cat")});
  // Toy's kind would pass as the constant cat, but Toy is reached as a field type and not as a
  // union member, so no tag is recorded for it.
  cat->Fields->push_back(b.Field("toy", toy));
  Add(Op("pets", nullptr, pet));
  Add(Op("dog", nullptr, dog));
  Run(true);
  EXPECT_EQ(dog->DiscriminatorPreApplied, "");
  EXPECT_FALSE(dogKind->Const);
  EXPECT_EQ(toy->DiscriminatorPreApplied, "");

  // A member whose field already complies is marked though it is also used untagged.
  MakePets();
  Add(Op("pets2", nullptr, pet));
  Add(Op("cat", nullptr, cat));
  Run(true);
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
}

// From the first root Dog is reached through Pet as dog, and its second appearance under Other is
// skipped as visited. The second root starts at Other and meets Dog as hound, which makes it
// inconsistent. Twice has two mapping entries and so gets no tag.
TEST_F(PreApplyTest, InconsistentAndUnmappedMembersStayUntouched) {
  std::vector<std::string> lines;
  auto logger = logging::NewWriterLogger(
      logging::Level::Debug, [&](std::string_view l) { lines.emplace_back(l); }, [](std::string_view) {});
  support::Context ctx = logging::WithLogger(support::Background(), logger);
  support::testing::ScopedEnv env("VANTOREL_DEBUG_PRE_APPLY_UNION_DISCRIMINATORS", "true");

  MakePets();
  ast::TypeDef* other = b.Union("Other", {dog, b.Class("Bird")});
  other->Discriminator = Discriminated("kind", {{"hound", dog}});
  // Listed twice in one mapping (an inferred discriminator over an enum of two values).
  ast::TypeDef* twice = b.Class("Twice", {b.Field("kind", Str())});
  ast::TypeDef* third = b.Union("Third", {twice, b.Class("Fish")});
  third->Discriminator = Discriminated("kind", {{"a", twice}, {"b", twice}});
  // Each root has a visited set of its own, so Dog is met under both tags only from two roots.
  Add(Op("op", nullptr, b.Class("Root", {b.Field("pet", pet), b.Field("other", other), b.Field("third", third)})));
  Add(Op("other", nullptr, other));
  Run(true, ctx);

  EXPECT_EQ(dog->DiscriminatorPreApplied, "");
  EXPECT_FALSE(dogKind->Const);
  EXPECT_EQ(twice->DiscriminatorPreApplied, "");
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
  const std::vector<std::string> want = {
      "DEBUG\tPreApplyUnionDiscriminators started\n",
      "DEBUG\ttype \"Bird\" in union \"Other\" has no discriminator mapping\n",
      "DEBUG\ttype \"Twice\" in union \"Third\" has no discriminator mapping\n",
      "DEBUG\ttype \"Fish\" in union \"Third\" has no discriminator mapping\n",
      "DEBUG\ttype \"Dog\" has inconsistent discriminator: \"kind\"=\"hound\" vs \"kind\"=\"dog\"\n",
      "DEBUG\ttype \"Bird\" in union \"Other\" has no discriminator mapping\n",
      "DEBUG\tupdating field \"kind\" to const value \"dog\" on type \"Dog\"\n",
  };
  // The last line must not come: Dog is inconsistent.
  ASSERT_EQ(lines.size(), want.size() - 1);
  for (std::size_t i = 0; i + 1 < want.size(); ++i) EXPECT_EQ(lines[i], want[i]);
}

// Links C0 to C99999, then Pet and a way back to C0, with another way back through Cat. A
// recursive walk would need about 100000 nested calls, and the visited set is what ends both
// loops. Pet sits at the far end, so the marks on Cat and Dog show that the walk got all the way
// down.
TEST_F(PreApplyTest, DeepChainsAndCyclesEnd) {
  MakePets();
  constexpr int kDepth = 100000;
  std::vector<ast::TypeDef*> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(b.Class("C" + std::to_string(i)));
  for (int i = 0; i + 1 < kDepth; ++i) chain[i]->Fields->push_back(b.Field("next", chain[i + 1]));
  chain.back()->Fields->push_back(b.Field("pet", pet));
  chain.back()->Fields->push_back(b.Field("loop", chain.front()));
  cat->Fields->push_back(b.Field("back", chain.front()));
  Add(Op("op", chain.front(), nullptr));
  Run(true);
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
  EXPECT_EQ(dog->DiscriminatorPreApplied, "kind");
}

}  // namespace
}  // namespace generator::ast_post_processing
