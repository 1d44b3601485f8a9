// The naming stages end to end on generated type graphs: post-processing, the name resolver
// and bucketing give the same result on every run, and no two types of one output location
// keep one normalized name.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast_post_processing/post_processing.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/naming/resolver.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/logging/logging.h"

namespace generator::buckettypes {
namespace {

using support::reflect::AnyValue;

// What one run leaves behind for comparison: the text and the log lines must match between two
// runs with the same arguments, while the counts show whether a location holds one normalized name
// more than once.
struct Outcome {
  std::string dump;
  std::vector<std::string> log;
  std::map<std::string, std::map<std::string, int>> namesPerLocation;  // location -> normalized -> count
};

// A graph of `n` types drawn from a few colliding names, with fields, unions, enums and
// cycles, used by a few operations; `seed` fixes it.
Outcome RunStages(std::uint64_t seed, int n, bool labels, const std::string& target) {
  ast::testing::Builder b;
  auto reg = register_::New(b.arena);
  auto tree = ast::NewAST(b.arena);
  tree->MainSDK = std::make_shared<ast::SDK>();
  support::Context ctx = support::Background();
  std::uint64_t state = seed;
  // A small generator with its own state, so a seed yields the same draws on every platform and
  // library. The unsigned multiplication wraps by definition, and the upper bits are used. Each
  // call advances the state, so adding, removing or reordering a draw changes the whole graph that
  // follows. The bound must not be zero.
  auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  const std::vector<std::string> names = {"Pet", "pet", "Status", "Item", "RequestBody", "Error", "Owner", "item"};
  // Listing operations twice makes it two of the four choices, so about half of the types land
  // there.
  const std::vector<std::string> scopes = {"shared", "operations", "operations", "errors"};
  const std::vector<std::string> ops = {"listPets", "createPet", "getPet", "deletePet"};
  std::vector<ast::TypeDef*> types;
  for (int i = 0; i < n; ++i) {
    const std::string name = names[next(names.size())];
    const std::string scope = scopes[next(scopes.size())];
    const std::size_t kind = next(10);
    // Of ten draws, 0 to 5 give a class, 6 and 7 an enum, 8 a union and 9 an error.
    const std::string dataType = kind < 6 ? "class" : kind < 8 ? "enum" : kind < 9 ? "union" : "error";
    std::vector<std::pair<std::string, std::string>> frames;
    if (scope == "operations") frames.push_back({"operation", ops[next(ops.size())]});
    // A distinct identity whose naming words mostly repeat the name.
    frames.push_back({"property", next(3) == 0 ? "p" + std::to_string(next(4)) : name + std::string(i + 1, '_')});
    ast::TypeDef* t = b.Custom(dataType, name, scope, frames);
    if (scope != "operations" && next(2) == 0) {
      t->IsComponent = true;
      ast::Append(*t->ContextStack, ast::ContextType("refType"), "schemas");
      ast::Append(*t->ContextStack, ast::ContextType("refName"), name);
    }
    if (dataType == "class" || dataType == "error") t->Fields = std::make_shared<ast::Fields>();
    if (dataType == "enum") {
      t->Enum = std::make_shared<ast::Enum>();
      t->Enum->Type = b.Type("string");
      t->Enum->Values = {"available", "sold", "v" + std::to_string(next(3))};
    }
    types.push_back(t);
  }
  // A second pass, because a field may point to a type with a higher index. Drawing from the full
  // list also lets a type refer to itself or back to its user, which is where the cycles come
  // from.
  for (ast::TypeDef* t : types) {
    if (t->Fields) {
      // Zero to three fields, numbered downwards: a draw of 3 adds f2, f1 and f0.
      for (std::size_t k = next(4); k-- > 0;) {
        ast::TypeDef* target = types[next(types.size())];
        ast::FieldDef* f = b.Field("f" + std::to_string(k), next(3) == 0 ? b.Array(target) : target);
        t->Fields->push_back(f);
      }
      // Every class and error gets a constant string field of the same name, so the classes
      // gathered in a union below share a property with mostly different values.
      ast::FieldDef* tag = b.Field("kind", b.Type("string"));
      tag->Const = std::make_shared<ast::AnyValue>();
      tag->Const->Value = AnyValue(t->Name + std::to_string(next(1000)));
      t->Fields->push_back(tag);
    }
    if (t->Type == ast::datatypes::Union) {
      t->AssociatedTypes = std::make_shared<ast::TypeDefs>();
      for (int k = 0; k < 2; ++k) {
        ast::TypeDef* m = types[next(types.size())];
        // A draw that is no class, or is the union itself, is skipped and not repeated, so a union
        // can end up with two members, one or none, and the two can be the same type.
        if (m->Type == ast::datatypes::Class && m != t) t->AssociatedTypes->push_back(m);
      }
    }
  }
  // The loop variable is a reference, so the pointer returned by the registry replaces the entry
  // and the operations below refer to registered types.
  for (ast::TypeDef*& t : types) t = reg->RegisterType(ctx, t, false);
  for (int i = 0; i < 6; ++i) {
    ast::Operation op;
    // The index keeps the six IDs distinct although there are four base names: index 0 gives
    // listPets0 and index 4 gives listPets4.
    op.ID = ops[static_cast<std::size_t>(i) % ops.size()] + std::to_string(i);
    op.Response.Type = types[next(types.size())];
    op.Request = std::make_shared<ast::Request>();
    op.Request->Field = b.Field("request", types[next(types.size())]);
    op.Arguments = std::make_shared<ast::Arguments>();
    tree->MainSDK->Operations.push_back(op);
  }

  Outcome out;
  // The first callback writes into the local result by reference, so this logger must not be used
  // once the function has returned.
  auto logger = logging::NewWriterLogger(
      logging::Level::Debug, [&](std::string_view l) { out.log.emplace_back(l); }, [](std::string_view) {});
  // The naming log holds the resolver's lines alone (the other stages time themselves).
  const support::Context namingCtx = logging::WithLogger(ctx, logger);
  ctx = logging::WithLogger(ctx, logging::NewWriterLogger(logging::Level::Error, {}, {}));
  config::Configuration raw;
  raw.Generation.SDKClassName = "Acme";
  // The optional block has to exist before the two switches are set through it.
  raw.Generation.Fixes.emplace();
  raw.Generation.Fixes->NameResolutionFeb2025 = labels;
  raw.Generation.Fixes->NameResolutionDec2023 = labels;
  raw.Languages[target].Cfg["forwardCompatibleEnumsByDefault"] = AnyValue(true);
  raw.Languages[target].Cfg["forwardCompatibleUnionsByDefault"] = AnyValue(std::string("tagged-only"));
  auto cfg = configuration::New(std::move(raw), target).value();
  // The same value goes into the configuration overlay and to the resolver, so that both work from
  // one mapping of scopes to locations.
  const configuration::ImportConfig imports{configuration::ImportOption("openapi"),
                                            {{"operations", "models/operations"},
                                             {"shared", "models/components"},
                                             {"errors", "models/errors"},
                                             {"callbacks", "models/callbacks"},
                                             {"webhooks", "models/webhooks"}},
                                            false};
  cfg.AddOverlay({{"imports", AnyValue(imports)}});

  cycles::CycleDetector detector;
  // The stages build on each other: post-processing changes the tree and registry, the resolver
  // then names the registered types, and bucketing runs last, on the final names.
  EXPECT_FALSE(ast_post_processing::RunPostProcessing(ctx, *tree, *reg, detector, &cfg, "doc.yaml"));
  // Stays null for targets other than go; ownership passes to the resolver either way.
  std::unique_ptr<naming::EnumNamer> namer;
  if (target == "go") namer = std::make_unique<naming::goEnumNamer>();
  naming::Resolver resolver(cfg, std::move(namer));
  resolver.ResolveNames(namingCtx, *reg, imports, false, false);
  Bucketer bucketer(Bucketer::Options{.Config = &cfg, .Target = target});
  auto bucketed = bucketer.BucketTypes(ctx, *tree);
  // The streamed message is evaluated only when the expectation fails, so error() is not called on
  // a successful result. The expectation does not end the function, hence the second check before
  // the buckets are read.
  EXPECT_TRUE(bucketed.has_value()) << bucketed.error().Message();

  for (ast::TypeDef* t : reg->AllTypes()) {
    // Lines follow the registry's own order, so a change in order fails the comparison just as a
    // changed name does.
    out.dump += t->Name + "|" + t->OutputLocation + "|" + t->ResolvedModel + "|" +
                (t->Discriminator ? t->Discriminator->TypePropertyName : "") + "|" +
                std::to_string(t->UsedInRequest) + std::to_string(t->UsedInResponse) +
                std::to_string(t->IsUnionOpen) + (t->Enum ? std::to_string(t->Enum->Open) : "") + "\n";
    ++out.namesPerLocation[t->OutputLocation][naming::normalizeClassName(t->Name)];
    EXPECT_FALSE(t->Name.empty());
  }
  if (bucketed) {
    bucketed->first->All()([&](const std::string& loc, const std::shared_ptr<ast::TypeDefsMap>& models) {
      models->All()([&](const std::string& model, const ast::TypeDefs& list) {
        out.dump += loc + "/" + model + ":";
        for (const ast::TypeDef* t : list) out.dump += " " + t->Name;
        out.dump += "\n";
        return true;
      });
      return true;
    });
  }
  // Post-processing received a pointer to this configuration, so its text settings are part of the
  // compared result too. Values that are not text are skipped.
  for (const auto& [k, v] : cfg.Languages[target].Cfg)
    if (const std::string* s = configuration::TextOf(v)) out.dump += k + "=" + *s + "\n";
  return out;
}

// Two label settings, three targets and three seeds make 18 combinations, each run twice. A run
// builds its own arena, registry and configuration, so an order that depends on pointer addresses
// can show up as a difference.
TEST(NamingStages, DeterministicAndCollisionFree) {
  for (bool labels : {false, true}) {
    for (const char* target : {"typescript", "python", "go"}) {
      for (std::uint64_t seed : {1ULL, 7ULL, 42ULL}) {
        Outcome first = RunStages(seed, 120, labels, target);
        Outcome second = RunStages(seed, 120, labels, target);
        EXPECT_EQ(first.dump, second.dump) << target << " " << seed << " " << labels;
        EXPECT_EQ(first.log, second.log) << target << " " << seed << " " << labels;
        // Checking the first run is enough: the dump holds each name with its location, so equal
        // dumps mean equal counts.
        for (const auto& [loc, counts] : first.namesPerLocation)
          for (const auto& [name, count] : counts)
            EXPECT_EQ(count, 1) << target << " seed " << seed << " labels " << labels << " " << loc << "/" << name;
      }
    }
  }
}

}  // namespace
}  // namespace generator::buckettypes
