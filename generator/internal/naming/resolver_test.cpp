/*
 * Drives the naming pass over small hand-built type graphs and checks the final names, output
 * paths, error class names, log lines and label bookkeeping. Most tests build types with the
 * fixture, hand them to a register, run the pass through `Resolve` and then read the new names
 * from the same type objects. The target, fix flags, import paths and language section are fixture
 * fields which are read when `Resolve` runs, so a test has to set them first. The register
 * outlives a run, and so loops that need a clean start replace it for each case. Other tests call
 * single public steps or the label class directly.
 */
#include "generator/internal/naming/resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/env.h"

namespace generator::naming {
namespace {

using Frames = std::vector<std::pair<std::string, std::string>>;
using support::reflect::AnyValue;

// By default the five model scopes map to five different paths, so types from two scopes cannot
// collide until a test points both scopes at one path such as "models".
struct ResolverTest : ::testing::Test {
  ast::testing::Builder b;
  std::shared_ptr<register_::Register> reg = register_::New(b.arena);
  support::Context ctx = support::Background();
  std::string target = "typescript";
  config::FixFlags fixes;
  // False leaves the optional `Fixes` block of the configuration empty, which is a different input
  // from a block whose flags are unset.
  bool withFixes = true;
  bool skipErrorSuffix = false;
  std::string sdkClassName = "Acme";
  // Copied into the configuration for `target`. The pass writes the error class names to that
  // copy, so tests read results from `cfg` and this field keeps what the test put in.
  configuration::Section section;
  configuration::ImportConfig imports{configuration::ImportOption("openapi"),
                                      {{"operations", "models/operations"},
                                       {"shared", "models/shared"},
                                       {"errors", "models/errors"},
                                       {"callbacks", "models/callbacks"},
                                       {"webhooks", "models/webhooks"}},
                                      false};
  // Owns the configuration that a resolver holds by reference. It must outlive the resolver, and
  // another `Config()` call replaces the object.
  std::optional<configuration::Config> cfg;

  // Builds a type without registering it, so a test can still set flags, frames or fields. The
  // frames keep the given order, and index 1 of the context stack is the second pair.
  ast::TypeDef* Type(std::string dataType, std::string name, std::string scope, Frames frames) {
    ast::TypeDef* t = b.Custom(std::move(dataType), std::move(name), std::move(scope), frames);
    // A field list has to exist before a test can push a field into it, as the nested Pet case
    // does.
    if (t->Type == ast::datatypes::Class || t->Type == ast::datatypes::Error)
      t->Fields = std::make_shared<ast::Fields>();
    return t;
  }
  // Uses one text as both the type name and its `refName` frame. `refType` is the document
  // section, which the pairwise rules rank, and `IsComponent` is set apart from the frames.
  ast::TypeDef* Component(std::string name, std::string scope = "shared", std::string refType = "schemas") {
    ast::TypeDef* t = Type("class", name, std::move(scope), {{"refType", refType}, {"refName", name}});
    t->IsComponent = true;
    return t;
  }
  ast::TypeDef* Reg(ast::TypeDef* t) { return reg->RegisterType(ctx, t, false); }

  // Builds a fresh configuration from the current fixture fields on each call, so a changed field
  // takes effect at the next call and error names stored by an earlier run are gone.
  configuration::Config& Config() {
    config::Configuration raw;
    raw.Generation.SDKClassName = sdkClassName;
    raw.Generation.SkipErrorSuffix = skipErrorSuffix;
    if (withFixes) {
      raw.Generation.Fixes.emplace();
      // The block must be created by `emplace` first. The cast then assigns just its `FixFlags`
      // part and leaves other members as created.
      static_cast<config::FixFlags&>(*raw.Generation.Fixes) = fixes;
    }
    raw.Languages[target].Cfg = section;
    cfg.emplace(configuration::New(std::move(raw), target).value());
    return *cfg;
  }
  // Runs the whole pass. With `maintainOrder` true, types are visited in registration order,
  // otherwise by ascending registration ID. The resolver dies on return, while the names stay in
  // the types and the error names in `cfg`.
  void Resolve(bool maintainOrder = false) {
    std::unique_ptr<EnumNamer> namer;
    // Go is the one target here that gets an enum namer, which makes enum constants take part in
    // collisions.
    if (target == "go") namer = std::make_unique<goEnumNamer>();
    Resolver r(Config(), std::move(namer));
    r.ResolveNames(ctx, *reg, imports, maintainOrder, false);
  }
};

// A type's path comes from its scope, and a model namespace changes the last part: "models/shared"
// with "billing" gives "models/billing", while the empty sdk path gives plain "billing". "globals"
// needs no entry in the import paths.
TEST_F(ResolverTest, BucketPaths) {
  Resolver r(Config());
  struct Case {
    const char* scope;
    std::string ns;
    bool nsFrame;
    const char* want;
  } cases[] = {
      {"sdk", "", false, ""},
      {"globals", "", false, "globals"},
      {"shared", "", false, "models/shared"},
      {"shared", "billing", false, "models/billing"},
      {"operations", "billing", true, "models/billing"},
      {"sdk", "billing", false, "billing"},
  };
  for (const auto& c : cases) {
    ast::TypeDef* t = Type("class", "T", c.scope, {});
    if (c.nsFrame) {
      // Two namespace frames are stacked to show that the later one wins: the expected path holds
      // "billing", not "other".
      ast::AppendModelNamespace(*t->ContextStack, "other");
      ast::AppendModelNamespace(*t->ContextStack, c.ns);
    } else if (!c.ns.empty()) {
      t->Extensions = std::make_shared<ast::TypeDefExtensions>();
      t->Extensions->ModelNamespace = c.ns;
    }
    EXPECT_EQ(r.getBucketPathForType(imports, t), c.want) << c.scope << " " << c.ns;
  }
  configuration::ImportConfig flat = imports;
  // With a one-part path the namespace goes below it: "models" becomes "models/billing" and is not
  // replaced by "billing".
  flat.Paths["shared"] = "models";
  ast::TypeDef* t = Type("class", "T", "shared", {});
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->ModelNamespace = "billing";
  EXPECT_EQ(r.getBucketPathForType(flat, t), "models/billing");

  // Returns the message of a `support::Error`, or an empty text if nothing was thrown, so a
  // missing stop fails the comparison too.
  auto thrown = [&](auto fn) -> std::string {
    try {
      fn();
    } catch (const support::Error& e) {
      return e.Message();
    }
    return "";
  };
  EXPECT_EQ(thrown([&] { r.getBucketPathFromScope(imports, "weird"); }), "unexpected scope weird");
  flat.Paths.erase("webhooks");
  EXPECT_EQ(thrown([&] { r.getBucketPathFromScope(flat, "webhooks"); }),
            "webhooks import path is not configured in gen.yaml file");
  Reg(Type("class", "T", "shared", {{"component", "T"}}));
  configuration::ImportConfig other = imports;
  other.Option = configuration::ImportOption("custom");
  EXPECT_EQ(thrown([&] { Resolver(Config()).ResolveNames(ctx, *reg, other, false, false); }),
            "unknown import option custom");
}

// "Pet" and "pet" share the key "pet" in one path, so one of them must change, while the
// operations type with the same name lives in another path and stays. The renamed type keeps its
// own spelling behind the frame text: "B_pet".
TEST_F(ResolverTest, CollisionsOnlyWithinOneBucket) {
  ast::TypeDef* a = Reg(Type("class", "Pet", "shared", {{"refName", "A"}}));
  ast::TypeDef* b2 = Reg(Type("class", "pet", "shared", {{"refName", "B"}}));
  ast::TypeDef* op = Reg(Type("class", "Pet", "operations", {{"operation", "getPet"}}));
  Resolve();
  EXPECT_EQ(op->Name, "Pet");
  EXPECT_EQ(op->OutputLocation, "models/operations");
  EXPECT_EQ(a->OutputLocation, "models/shared");
  // Equal sizes: the second of the pair (by registration ID, "...refName:A" first) is renamed.
  EXPECT_EQ(a->Name, "Pet");
  EXPECT_EQ(b2->Name, "B_pet");
  // Underscores and letter case do not count in the key, which is why names spelled differently
  // can still collide.
  EXPECT_EQ(normalizeClassName("pet_status"), "petstatus");
  EXPECT_EQ(normalizeClassName("HTTPServer"), "httpserver");
}

// Three scopes share one path here, so the rules meet types of different kinds. Section names are
// matched exactly: "Schemas" with a capital loses even to "parameters". The section prefix just
// drops the final s, hence "Schema_Pet" and "RequestBodie_Pet".
TEST_F(ResolverTest, PairwiseRules) {
  imports.Paths["operations"] = "models";
  imports.Paths["shared"] = "models";
  imports.Paths["errors"] = "models";
  struct Case {
    const char* what;
    std::function<std::vector<ast::TypeDef*>()> make;
    std::vector<std::string> want;
  } cases[] = {
      {"an operation model loses to a component",
       [&] { return std::vector{Component("Pet"), Type("class", "Pet", "operations", {{"operation", "getPet"}})}; },
       {"Pet", "getPet_Pet"}},
      {"a parameter frame comes before the operation",
       [&] {
         return std::vector{Component("Pet"),
                            Type("class", "Pet", "operations", {{"operation", "getPet"}, {"parameter", "limit"}})};
       },
       {"Pet", "limit_Pet"}},
      {"equal sections are counted up",
       [&] {
         // Same section and same key leave nothing to rank or to put in front, so the later one is
         // counted up from "pet" to "pet1".
         auto* second = Component("pet");
         return std::vector{Component("Pet"), second};
       },
       {"Pet", "pet1"}},
      {"errors loses to shared",
       [&] { return std::vector{Component("Pet", "shared"), Component("Pet", "errors")}; },
       {"Pet", "Pet_error"}},
      {"an exact section ranking", [&] { return std::vector{Component("Pet", "shared", "Schemas"), Component("pet", "shared", "parameters")}; },
       {"Schema_Pet", "pet"}},
      {"requestBodies in singular",
       [&] { return std::vector{Component("Pet", "shared", "RequestBodies"), Component("pet", "shared", "schemas")}; },
       {"RequestBodie_Pet", "pet"}},
      {"a sub-SDK gets _SDK",
       [&] { return std::vector{Type("class", "Acme", "sdk", {}), Type("class", "acme", "sdk", {{"mainSDK", "Acme"}})}; },
       {"Acme", "acme_SDK"}},
      {"a sub-SDK already ending in sdk takes a frame",
       [&] {
         // The name already ends in sdk, so no second "_SDK" is added. Of its two frames the
         // first, "Acme", goes in front and "pets" is not used.
         return std::vector{Type("class", "AcmeSDK", "sdk", {}),
                            Type("class", "acme_sdk", "sdk", {{"mainSDK", "Acme"}, {"group", "pets"}})};
       },
       {"AcmeSDK", "Acme_acme_sdk"}},
      {"all frames used: a counter",
       [&] {
         // Created first but placed second in the vector, and the vector decides the registration
         // order. Its only frame yields no name part, so "Pet" becomes "Pet1" and not "2_Pet".
         auto* used = Type("class", "Pet", "operations", {{"registerDuplicate", "2"}});
         return std::vector{Type("class", "pet", "operations", {{"requestBody", "x"}}), used};
       },
       {"pet", "Pet1"}},
  };
  for (auto& c : cases) {
    reg = register_::New(b.arena);
    std::vector<ast::TypeDef*> types = c.make();
    // Names are read through these pointers after the run, so the register must have kept this
    // very object and not returned another one in its place.
    for (ast::TypeDef* t : types) ASSERT_EQ(Reg(t), t) << c.what;
    Resolve(true);
    std::vector<std::string> got;
    for (ast::TypeDef* t : types) got.push_back(t->Name);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// Enum PetStatus with value "available" yields the constant key "petstatusavailable", the same as
// that of class PetStatusAvailable. With the Go namer the class gives way whichever was registered
// first. Without a namer there is no collision and both names stay.
TEST_F(ResolverTest, EnumConstantsCollideForGoStyleTargets) {
  for (bool enumFirst : {true, false}) {
    for (const char* t : {"go", "typescript"}) {
      target = t;
      reg = register_::New(b.arena);
      ast::TypeDef* e = Type("enum", "PetStatus", "shared", {{"refName", "PetStatus"}});
      e->Enum = std::make_shared<ast::Enum>();
      e->Enum->Values = {"available"};
      // The frame text differs from the class name, so the expected prefix "Other_" shows where it
      // was taken from.
      ast::TypeDef* c = Type("class", "PetStatusAvailable", "shared", {{"refName", "Other"}});
      if (enumFirst) {
        Reg(e);
        Reg(c);
      } else {
        Reg(c);
        Reg(e);
      }
      Resolve(true);
      EXPECT_EQ(e->Name, "PetStatus");
      if (target == "go") {
        EXPECT_EQ(c->Name, "Other_PetStatusAvailable") << enumFirst;
        ASSERT_TRUE(e->CachedEnumNames);
        // The cache holds the normalized constant names, ready to compare with class keys, and not
        // the spelling used in output.
        EXPECT_EQ(*e->CachedEnumNames, std::vector<std::string>{"petstatusavailable"});
      } else {
        EXPECT_EQ(c->Name, "PetStatusAvailable");
        EXPECT_FALSE(e->CachedEnumNames);
      }
    }
  }
}

// No rule prefers either type, so the visiting order alone decides: the first one visited keeps
// "Pet" and the other takes its operation name in front.
TEST_F(ResolverTest, RegistrationOrderOrIDOrder) {
  imports.Paths["operations"] = "models";
  for (bool maintain : {false, true}) {
    reg = register_::New(b.arena);
    // Registered z first, but "operation:a" sorts before "operation:z".
    ast::TypeDef* z = Reg(Type("class", "Pet", "operations", {{"operation", "z"}}));
    ast::TypeDef* a = Reg(Type("class", "Pet", "operations", {{"operation", "a"}}));
    Resolve(maintain);
    if (maintain) {
      EXPECT_EQ(z->Name, "Pet");
      EXPECT_EQ(a->Name, "a_Pet");
    } else {
      EXPECT_EQ(a->Name, "Pet");
      EXPECT_EQ(z->Name, "z_Pet");
    }
  }
}

// There is a single type and thus no collision. Without labels a frame marked `MustUse` still goes
// into the name, giving "billing_Address". With the label flag on, the mark changes nothing.
TEST_F(ResolverTest, MustFramesOnlyWithoutLabels) {
  for (bool labels : {false, true}) {
    fixes.NameResolutionFeb2025 = labels;
    reg = register_::New(b.arena);
    ast::TypeDef* t = Type("class", "Address", "shared", {{"refName", "Address"}, {"property", "billing"}});
    (*t->ContextStack)[1].MustUse = true;
    Reg(t);
    Resolve();
    EXPECT_EQ(t->Name, labels ? "Address" : "billing_Address");
  }
}

// Each case has one type, so a changed name comes from the fixed conventions and not from a
// collision. A name that starts with "Err" or ends in "Error" gets no suffix, and
// `skipErrorSuffix` turns the suffix off.
TEST_F(ResolverTest, NamingConventionsWithLabels) {
  fixes.NameResolutionFeb2025 = true;
  struct Case {
    const char* what;
    const char* target;
    bool skip;
    std::function<ast::TypeDef*()> make;
    const char* want;
  } cases[] = {
      {"inline request body", "typescript", false,
       [&] {
         ast::TypeDef* t = Type("class", "RequestBody", "operations", {{"operation", "createPet"}, {"requestBody", "x"}});
         t->IsInlineRequestBody = true;
         return t;
       },
       "createPet_RequestBody"},
      {"inline response body without an operation", "typescript", false,
       [&] {
         ast::TypeDef* t = Type("class", "Response", "operations", {{"responseBody", "x"}});
         t->IsInlineResponseBody = true;
         return t;
       },
       "Response"},
      {"error suffix", "typescript", false, [&] { return Type("error", "AccessDenied", "errors", {{"refName", "x"}}); },
       "AccessDenied_error"},
      {"exception suffix", "csharp", false, [&] { return Type("error", "AccessDenied", "errors", {{"refName", "x"}}); },
       "AccessDenied_exception"},
      {"skipErrorSuffix", "typescript", true, [&] { return Type("error", "AccessDenied", "errors", {{"refName", "x"}}); },
       "AccessDenied"},
      {"Err prefix", "typescript", false, [&] { return Type("error", "ErrBadInput", "errors", {{"refName", "x"}}); },
       "ErrBadInput"},
      {"Error suffix", "typescript", false, [&] { return Type("error", "BadInputError", "errors", {{"refName", "x"}}); },
       "BadInputError"},
  };
  for (auto& c : cases) {
    target = c.target;
    skipErrorSuffix = c.skip;
    reg = register_::New(b.arena);
    ast::TypeDef* t = Reg(c.make());
    Resolve();
    EXPECT_EQ(t->Name, c.want) << c.what;
  }
}

// Labels settle a whole group at once, so even the first type can lose its plain name, unlike
// under the pairwise rules. Registration order is kept, which fixes the order in which counters
// are given.
TEST_F(ResolverTest, LabelsTellDuplicatesApart) {
  fixes.NameResolutionFeb2025 = true;
  imports.Paths["operations"] = "models";
  imports.Paths["shared"] = "models";
  struct Case {
    const char* what;
    std::function<std::vector<ast::TypeDef*>()> make;
    std::vector<std::string> want;
  } cases[] = {
      {"operation labels go in front",
       [&] {
         return std::vector{Type("class", "Pet", "operations", {{"operation", "listPets"}}),
                            Type("class", "Pet", "operations", {{"operation", "createPet"}})};
       },
       {"listPets_Pet", "createPet_Pet"}},
      {"the union keeps its name",
       [&] {
         // Both types carry the same operation, which leaves the data type as the one difference.
         // The union may stay bare because "Status_enum" already separates the two.
         auto* e = Type("enum", "Status", "operations", {{"operation", "op"}});
         auto* u = Type("union", "Status", "operations", {{"operation", "op"}});
         return std::vector{e, u};
       },
       {"Status_enum", "Status"}},
      {"counters, one component keeps its name",
       [&] {
         auto* c = Type("class", "Pet", "shared", {{"refName", "Pet"}});
         c->IsComponent = true;
         // Frames whose names normalize like the name add no labels: nothing tells them apart.
         return std::vector{Type("class", "Pet", "operations", {{"property", "pet"}}), c,
                            Type("class", "Pet", "operations", {{"oneOf", "pet"}})};
       },
       {"Pet_1", "Pet", "Pet_2"}},
      {"two components are counted too",
       [&] {
         // `c2` gets a frame of its own, but its text normalizes like the name and adds no label.
         // With two components in the group neither is spared, and the counters run 1, 2, 3 in
         // registration order.
         auto* c1 = Type("class", "Pet", "shared", {{"refName", "Pet"}});
         auto* c2 = Type("class", "Pet", "shared", {{"refName", "Pet"}, {"property", "pet"}});
         c1->IsComponent = c2->IsComponent = true;
         return std::vector{c1, Type("class", "Pet", "operations", {{"oneOf", "pet"}}), c2};
       },
       {"Pet_1", "Pet_2", "Pet_3"}},
      {"no union rule beside an undistinguished type",
       [&] {
         // The third type has no distinguishing label and must keep the bare "Status". The union
         // therefore cannot stay bare as well and becomes "Status_union".
         return std::vector{Type("enum", "Status", "operations", {{"operation", "op"}}),
                            Type("union", "Status", "operations", {{"operation", "op"}}),
                            Type("class", "Status", "operations", {{"property", "status"}})};
       },
       {"Status_enum", "Status_union", "Status"}},
  };
  for (auto& c : cases) {
    reg = register_::New(b.arena);
    std::vector<ast::TypeDef*> types = c.make();
    for (ast::TypeDef* t : types) ASSERT_EQ(Reg(t), t) << c.what;
    Resolve(true);
    std::vector<std::string> got;
    for (ast::TypeDef* t : types) got.push_back(t->Name);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// The nameless type is named from its two property frames, "items" and "0", and its operation is
// left out. The two Pets have no label that separates them, so the name of the field linking them
// has to.
TEST_F(ResolverTest, NamelessTypesAndNestedDuplicates) {
  fixes.NameResolutionFeb2025 = true;
  ast::TypeDef* nameless = Reg(Type("class", "", "operations", {{"operation", "op"}, {"property", "items"}, {"property", "0"}}));
  // A Pet holding a Pet through the field owner, otherwise equal.
  ast::TypeDef* inner = Type("class", "Pet", "operations", {{"operation", "x"}, {"property", "pet"}});
  ast::TypeDef* outer = Type("class", "Pet", "operations", {{"operation", "x"}});
  // This link is what tells the two apart: the held type takes the field name and becomes
  // "owner_Pet", while the holder keeps "Pet".
  outer->Fields->push_back(b.Field("owner", inner));
  // Members are searched from the last: the holder comes after the held one.
  Reg(inner);
  Reg(outer);
  Resolve(true);
  EXPECT_EQ(nameless->Name, "items_0");
  EXPECT_EQ(outer->Name, "Pet");
  EXPECT_EQ(inner->Name, "owner_Pet");
}

// The document's own error type AcmeError pushes the built-in base class to "AcmeBaseError". The
// new names land in the section of the current target.
TEST_F(ResolverTest, BuiltInErrorNames) {
  Reg(Type("error", "AcmeError", "errors", {{"refName", "AcmeError"}}));
  Resolve();
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["typescript"].Cfg.at("baseErrorName")), "AcmeBaseError");
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["typescript"].Cfg.at("defaultErrorName")), "AcmeDefaultError");

  // No document type is called Problem. The two built-in names clash with each other, and the base
  // name is the one that moves.
  section = {{"baseErrorName", AnyValue(std::string("Problem"))}, {"defaultErrorName", AnyValue(std::string("Problem"))}};
  Resolve();
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["typescript"].Cfg.at("baseErrorName")), "ProblemBase");
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["typescript"].Cfg.at("defaultErrorName")), "Problem");

  // Exception targets; a name holding the marker already gets the SDK name in front.
  target = "java";
  section = {{"baseErrorName", AnyValue(std::string("BaseException"))}};
  reg = register_::New(b.arena);
  Reg(Type("error", "BaseException", "errors", {{"refName", "BaseException"}}));
  Resolve();
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["java"].Cfg.at("baseErrorName")), "AcmeBaseException");
  EXPECT_EQ(*configuration::TextOf(cfg->Languages["java"].Cfg.at("defaultErrorName")), "AcmeDefaultException");

  // No section for the target: nothing is written.
  Resolver r(Config());
  // The resolver refers to this same configuration, so clearing it here is what the next call
  // sees. A lookup that inserts a missing target would leave an entry behind and fail the check.
  cfg->Languages.clear();
  r.fixBuiltInErrorNameConflicts(imports, {});
  EXPECT_TRUE(cfg->Languages.empty());
}

// An empty `Fixes` block must work like one without flags: the pairwise rules run in ID order,
// "operation:a" comes before "operation:z", and the second is renamed.
TEST_F(ResolverTest, ConfigurationWithoutFixes) {
  withFixes = false;
  imports.Paths["operations"] = "models";
  ast::TypeDef* a = Reg(Type("class", "Pet", "operations", {{"operation", "a"}}));
  ast::TypeDef* z = Reg(Type("class", "Pet", "operations", {{"operation", "z"}}));
  Resolve();
  EXPECT_EQ(a->Name, "Pet");
  EXPECT_EQ(z->Name, "z_Pet");
}

TEST(TypeDefLabels, Operations) {
  TypeDefLabels l;
  l.addLabel("PetStatus", "original_name");
  // Dropped although its source differs, because its normalized text equals that of "PetStatus".
  // Empty text is dropped as well, so two labels remain.
  l.addLabel("pet_status", "property");
  l.addLabel("UserId", "property");
  l.addLabel("", "property");
  EXPECT_EQ(l.allLabelsString(), "original_name:PetStatus property:UserId");
  // Selection compares normalized text, so "user_id" finds the label "UserId".
  l.selectLabel("user_id");
  ASSERT_EQ(l.Selected.size(), 1u);
  EXPECT_EQ(l.Selected[0]->Label, "UserId");
  EXPECT_EQ(l.availableLabels(), std::vector<std::string>{"PetStatus"});
  // Bypasses the duplicate check: a second "UserId" is added and selected at once, taking `All`
  // from two labels to three.
  l.selectDuplicateLabel("UserId", "conflict_field");
  EXPECT_EQ(l.All.size(), 3u);
  l.addLabel("1", "duplicate_count");
  l.selectLabel("1");
  EXPECT_EQ(l.getLabelForSource("duplicate_count"), "1");
  // Must clear both lists, since `Selected` points into `All` and would otherwise keep a pointer
  // to a removed element. Three selected labels drop to two, both "UserId".
  l.deleteLabel("1");
  EXPECT_EQ(l.getLabelForSource("duplicate_count"), "");
  for (const LabelWithSource* s : l.Selected) EXPECT_NE(s->Label, "1");
  EXPECT_EQ(l.Selected.size(), 2u);

  support::testing::ScopedEnv debug("VANTOREL_DEBUG", "true");
  try {
    // One label has this source so far, so the call passes even in debug mode. The next line adds
    // a second one, and the same call must then stop.
    l.getLabelForSource("property");
    l.selectDuplicateLabel("Other", "property");
    l.getLabelForSource("property");
    FAIL() << "no stop";
  } catch (const support::Error& e) {
    EXPECT_EQ(e.Message(), "multiple labels found for source \"property\": [UserId Other]");
  }
}

}  // namespace
}  // namespace generator::naming

namespace generator::naming {
namespace {

// One pair of types under three flag settings. The pairwise rules take the operation name,
// `NameResolutionDec2023` makes them take the `oneOf` name "Dog" instead, and labels rename both
// types by operation.
TEST_F(ResolverTest, FixFlagsOnOneFixture) {
  imports.Paths["operations"] = "models";
  struct Case {
    const char* what;
    bool dec2023, feb2025;
    std::vector<std::string> want;
  } cases[] = {
      {"pairwise", false, false, {"Pet", "createPet_Pet"}},
      {"pairwise with nameResolutionDec2023", true, false, {"Pet", "Dog_Pet"}},
      {"labels", true, true, {"listPets_Pet", "createPet_Pet"}},
  };
  for (const auto& c : cases) {
    fixes.NameResolutionDec2023 = c.dec2023;
    fixes.NameResolutionFeb2025 = c.feb2025;
    reg = register_::New(b.arena);
    ast::TypeDef* list = Reg(Type("class", "Pet", "operations", {{"operation", "listPets"}, {"oneOf", "Cat"}}));
    ast::TypeDef* create = Reg(Type("class", "Pet", "operations", {{"operation", "createPet"}, {"oneOf", "Dog"}}));
    Resolve(true);
    EXPECT_EQ((std::vector<std::string>{list->Name, create->Name}), c.want) << c.what;
  }
}

// The name is "pet1" in both rounds, and the logger accepts debug lines in both. The variable
// alone decides whether the line about the counter is written.
TEST_F(ResolverTest, DebugSwitchAddsIncrementLines) {
  imports.Paths["operations"] = "models";
  for (const char* value : {"false", "true"}) {
    support::testing::ScopedEnv debug("VANTOREL_DEBUG", value);
    std::vector<std::string> lines;
    ctx = logging::WithLogger(support::Background(),
                              logging::NewWriterLogger(
                                  logging::Level::Debug, [&](std::string_view l) { lines.emplace_back(l); },
                                  [](std::string_view) {}));
    reg = register_::New(b.arena);
    Reg(Type("class", "Pet", "operations", {{"requestResponse", "request"}}));
    ast::TypeDef* second = Reg(Type("class", "pet", "operations", {{"requestResponse", "response"}}));
    Resolve(true);
    EXPECT_EQ(second->Name, "pet1");
    // Compares the whole line, with the tab after the level and the line break at the end, so a
    // change in the log format fails here too.
    const bool logged = std::find(lines.begin(), lines.end(), "DEBUG\tIncrementing name for \"pet\"\n") != lines.end();
    EXPECT_EQ(logged, std::string(value) == "true");
  }
}

}  // namespace
}  // namespace generator::naming

namespace generator::naming {
namespace {

// An unknown text selects nothing and does not throw in either mode. Debug mode just adds a
// message, which goes to standard output and so has to be captured there and not through a logger.
TEST(TypeDefLabels, SelectingAnUnknownTextReportsOnlyInDebugMode) {
  for (const char* value : {"false", "true"}) {
    support::testing::ScopedEnv debug("VANTOREL_DEBUG", value);
    TypeDefLabels l;
    l.addLabel("Pet", "original_name");
    ::testing::internal::CaptureStdout();
    l.selectLabel("Owner");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(l.Selected.empty());
    EXPECT_EQ(out, std::string(value) == "true" ? "ERROR: you must track the source of \"Owner\" before selecting it, "
                                                  "existing labels: original_name:Pet\n"
                                                : "");
  }
}

TEST_F(ResolverTest, StructurallyDeduplicatedErrorsKeepTheSharedFrames) {
  ast::TypeDef* t = Type("error", "NotFound", "errors",
                         {{"operation", "getPet"}, {"responseStatusCode", "404"}, {"responseError", "x"}});
  auto other = std::make_shared<ast::ContextStack>();
  ast::Append(*other, ast::ContextType("operation"), "getOwner");
  ast::Append(*other, ast::ContextType("responseStatusCode"), "404");
  ast::Append(*other, ast::ContextType("responseError"), "x");
  // The type's own stack is also one of the recorded ones, so the step has to build a new stack.
  // Removing frames in place would change the record as well.
  t->DeduplicatedContextStacks = {t->ContextStack, other};
  const auto before = t->ContextStack;
  Resolver::preProcessStructurallyDeduplicatedTypes(t);
  // The operations differ, "getPet" against "getOwner", so that frame goes. The two frames found
  // in both stacks stay in order, and "404" moves to index 0.
  ASSERT_EQ(t->ContextStack->size(), 2u);
  EXPECT_EQ((*t->ContextStack)[0].Identifier, "404");
  EXPECT_EQ((*t->ContextStack)[1].Type.str(), "responseError");
  EXPECT_EQ(before->size(), 3u);  // the recorded stacks are left as they were

  // Without recorded stacks there is nothing to compare, so the type's single frame must survive.
  ast::TypeDef* plain = Type("error", "Plain", "errors", {{"operation", "a"}});
  Resolver::preProcessStructurallyDeduplicatedTypes(plain);
  EXPECT_EQ(plain->ContextStack->size(), 1u);
}

}  // namespace
}  // namespace generator::naming
