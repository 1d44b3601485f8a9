/*
 * Checks the sequence of passes from outside, through the marks it leaves on registered types.
 * Types go into a real register and operations into the fixture's tree, since the block reads
 * both. The tests show that later passes see the results of earlier ones, that a tree without
 * operations stays as it was, and which language section the settings come from.
 */
#include "generator/internal/ast_post_processing/post_processing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast_post_processing/test_fixture.h"
#include "generator/internal/ast_post_processing/usage.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/logging/logging.h"

namespace generator::ast_post_processing {
namespace {

using support::reflect::AnyValue;

struct PostProcessingTest : ::testing::Test, testing::Fixture {
  std::shared_ptr<register_::Register> reg = register_::New(b.arena);
  cycles::CycleDetector detector;
  support::Context ctx = support::Background();

  // Tests keep the pointer the register hands back. A type built without this call is missing from
  // the list the block takes from the register, though usage marking can still reach it through an
  // operation.
  ast::TypeDef* Reg(ast::TypeDef* t) { return reg->RegisterType(ctx, t, false); }

  // The target is fixed to typescript, the same key the section is stored under, because the
  // settings are looked up by target.
  configuration::Config Config(configuration::Section section, configuration::Section overlay = {}) {
    config::Configuration raw;
    raw.Languages["typescript"].Cfg = std::move(section);
    auto cfg = configuration::New(std::move(raw), "typescript");
    EXPECT_TRUE(cfg.has_value());
    if (!overlay.empty()) cfg->AddOverlay(std::move(overlay));
    return std::move(*cfg);
  }
};

TEST_F(PostProcessingTest, PassesRunInTheirOrder) {
  // Cat | Dog, tagged only by a const property: inference must run before pre-application and
  // before the union pass for the union to open under "tagged-only".
  ast::TypeDef* cat = Reg(b.Class("Cat", {ConstField("kind", "cat")}));
  ast::TypeDef* dog = Reg(b.Class("Dog", {ConstField("kind", "dog")}));
  ast::TypeDef* pet = Reg(b.Union("Pet", {cat, dog}));
  ast::TypeDef* status = Reg(Enum("Status", {"on", "off"}));
  ast::TypeDef* self = Reg(b.Class("Tree"));
  // The class needs its own pointer for this field, so the field is added after the class is
  // built. It closes the one-step cycle the detector must find.
  self->Fields->push_back(b.Field("child", self));
  // No operation reaches Included. Its extension still has to arrive at Tree, because propagation
  // runs over the registered types.
  ast::TypeDef* included = Reg(b.Class("Included", {b.Field("tree", self)}));
  SetExtension(included, std::string(kIncludeExtension), AnyValue(true));
  Add(Op("get", nullptr, b.Class("Envelope", {b.Field("pet", pet), b.Field("status", status)})));

  std::vector<std::string> lines;
  auto logger = logging::NewWriterLogger(
      logging::Level::Debug, [&](std::string_view l) { lines.emplace_back(l); }, [](std::string_view) {});
  // The language section gives one setting, the script's overlay the others.
  configuration::Config cfg = Config({{"forwardCompatibleUnionsByDefault", AnyValue(std::string("true"))},
                                      {"forwardCompatibleEnumsByDefault", AnyValue(true)}},
                                     {{"forwardCompatibleUnionsByDefault", AnyValue(std::string("tagged-only"))},
                                      {"preApplyUnionDiscriminators", AnyValue(true)}});
  ASSERT_FALSE(RunPostProcessing(logging::WithLogger(ctx, logger), *tree, *reg, detector, &cfg, "doc.yaml"));

  // Without the earlier inference there would be no discriminated union among the registered
  // types, and pre-application would return before marking Cat or Dog.
  ASSERT_TRUE(pet->Discriminator);
  EXPECT_TRUE(pet->Discriminator->Inferred);
  EXPECT_EQ(cat->DiscriminatorPreApplied, "kind");
  EXPECT_EQ(dog->DiscriminatorPreApplied, "kind");
  EXPECT_TRUE(pet->IsUnionOpen);
  EXPECT_TRUE(status->Enum->Open);
  EXPECT_TRUE(pet->UsedInResponse && cat->UsedInResponse && status->UsedInResponse);
  EXPECT_TRUE(self->Extensions && self->Extensions->Has(kIncludeExtension));
  EXPECT_TRUE(detector.IsPartOfCycle(self));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("DEBUG\tast_post_processing completed in '", 0), 0u) << lines.back();
}

TEST_F(PostProcessingTest, NothingHappensWithoutOperations) {
  ast::TypeDef* status = Reg(Enum("Status", {"on", "off"}));
  // Set by hand so that the enum would open if the pass ran; finding it closed then proves the
  // early return.
  status->UsedInResponse = true;
  ast::TypeDef* u = Reg(b.Union("U", {Reg(b.Class("A", {ConstField("t", "a")})), Reg(b.Class("B", {ConstField("t", "b")}))}));
  tree->Webhooks->Set("hook", {Op("hook", nullptr, u)});
  configuration::Config cfg = Config({{"forwardCompatibleEnumsByDefault", AnyValue(true)}});
  ASSERT_FALSE(RunPostProcessing(ctx, *tree, *reg, detector, &cfg, ""));
  EXPECT_FALSE(status->Enum->Open);
  EXPECT_FALSE(u->Discriminator);
  EXPECT_FALSE(u->UsedInWebhook);

  // An operation in a sub-SDK is enough; no configuration means no settings.
  auto sub = std::make_shared<ast::SDK>();
  sub->Operations.push_back(Op("op", nullptr, nullptr));
  tree->MainSDK->SubSDKs.push_back(sub);
  ASSERT_FALSE(RunPostProcessing(ctx, *tree, *reg, detector, nullptr, ""));
  // The second run works on the same types. Inference needs no setting to run, while the enum pass
  // does, so the discriminator appears and Status stays closed.
  EXPECT_TRUE(u->Discriminator);
  EXPECT_TRUE(u->UsedInWebhook);
  EXPECT_FALSE(status->Enum->Open);
}

TEST_F(PostProcessingTest, SettingsComeFromTheRunTarget) {
  auto none = SettingsFor(nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  config::Configuration raw;
  // The section belongs to go while the run targets typescript, so its setting must not show up.
  raw.Languages["go"].Cfg["inferUnionDiscriminators"] = AnyValue(false);
  auto cfg = configuration::New(std::move(raw), "typescript");
  ASSERT_TRUE(cfg.has_value());
  auto other = SettingsFor(&*cfg);
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE(other->empty());
}

}  // namespace
}  // namespace generator::ast_post_processing
