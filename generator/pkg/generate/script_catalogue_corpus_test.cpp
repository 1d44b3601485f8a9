// The type, bucket and cycle script functions over the ASTs of the shared OpenAPI 3.x examples:
// what a script gets from `getAllTypes`, `isPartOfCycle`, `areCircular`, `getOperationModels`
// and `getOperationModelName` is what the register, a cycle detector and a bucketer of our own
// answer from C++, object for object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "generator/pkg/generate/example_ast_test_util.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/jstemplate/engine.h"
#include "openapi/openapi/openapi.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"
#include "support/testing/testdata.h"

namespace generator::generate::script_catalogue_corpus_tests {
namespace {

namespace stdfs = std::filesystem;
namespace js = support::js;
namespace r = support::reflect;

std::vector<stdfs::path> Documents(const stdfs::path& root) { return testing::OpenAPI3YAMLExamples(root); }
testing::BuildOutcome Build(const stdfs::path& p) { return testing::BuildExampleValidationOnly(p); }

// Gives the address of the wrapped type, so the comparisons below test identity and not equal
// content. A value that is no host object gives null, which cannot match a type taken from the
// register.
const ast::TypeDef* TypeOf(const js::HostValue& v) {
  const js::HostObject* o = v.AsObject();
  return o != nullptr ? o->ref.As<ast::TypeDef>() : nullptr;
}

// For every operation: [[bucket, model, [types...]], ...], or the error text.
constexpr std::string_view kScript = R"JS(
(function () {
  const all = getAllTypes();
  const n = all.length;
  const cycles = all.map(t => isPartOfCycle(t));
  const circular = all.map((t, i) => [areCircular(t, t), areCircular(t, all[(i + 1) % n])]);
  const models = context.Global.ops.map(op => {
    try {
      const b = getOperationModels(op, false, false, true);
      const out = [];
      for (const bucket of b.Keys()) {
        const inner = b.Get(bucket);
        for (const model of inner.Keys()) out.push([bucket, model, inner.Get(model)]);
      }
      return out;
    } catch (e) {
      return "error: " + e.message;
    }
  });
  const names = context.Global.ops.map(op => {
    try { return getOperationModelName(op); } catch (e) { return "error: " + e.message; }
  });
  return [all, cycles, circular, models, names];
})()
)JS";

TEST(ScriptCatalogueCorpus, TypesBucketsAndCyclesAgreeWithTheServices) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  int checked = 0, withCycles = 0, withModels = 0;
  for (const stdfs::path& p : Documents(root)) {
    SCOPED_TRACE(p.string());
    auto built = Build(p);
    // A rejected document is left out of `checked` as well, so the minimum asserted at the end
    // counts documents that were really compared.
    if (built.Err || !built.Tree || !built.Tree->MainSDK) continue;  // documents the generator rejects
    subsystem::Subsystem& run = *built.Gen->subsystem;
    // Set before the engine is given the subsystem. The script side and the C++ side (`own`) each
    // have a detector, so the test never compares one detector with itself.
    run.Cycles = std::make_shared<cycles::CycleDetector>();
    // Two bucketers built from the same configuration and target: the engine holds the address of
    // the first, and the C++ side asks the second. Both are declared before `engine`, so they
    // outlive it.
    buckettypes::Bucketer scriptBucketer({.Config = run.Config.get(), .Target = run.Target.Target});
    buckettypes::Bucketer ownBucketer({.Config = run.Config.get(), .Target = run.Target.Target});
    cycles::CycleDetector own;
    // The order of this list is the baseline for everything compared by index: all[i], cyc[i] and
    // circ[i] must all speak of registered[i].
    const ast::TypeDefs registered = run.Register->AllTypes();
    own.DetectCycles(registered);

    std::vector<ast::Operation*> ops;
    // Collects pointers into the tree, which `built` keeps for the rest of this iteration. The
    // order found here becomes the order of `context.Global.ops`, and so of models[i] and
    // names[i].
    built.Tree->MainSDK->WalkOperations([&](ast::Operation& op) {
      ops.push_back(&op);
      return true;
    });
    js::List opValues;
    // Wraps the tree's own operation and hands the tree along with it, so the script asks about
    // the same object that `ownBucketer` is asked about below.
    for (ast::Operation* op : ops) opValues.emplace_back(js::HostObject::Shared(r::AnyRef::Of(*op), built.Tree));

    jstemplate::Config cfg;
    cfg.Subsystem = &run;
    cfg.Bucketer = &scriptBucketer;
    auto engine = jstemplate::New(support::Background(), run.Target.Target, run.Target.Template, "", cfg);
    ASSERT_TRUE(engine.has_value()) << engine.error().Message();
    // Must come before Run, since the script reads `context.Global.ops`. `opValues` is moved from
    // here on; later code uses `ops`.
    ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{{"ops", js::HostValue(std::move(opValues))}})));
    auto result = (*engine)->Runtime()->Run(support::Background(), "corpus.js", kScript);
    ASSERT_TRUE(result.has_value()) << result.error().Message();
    const js::List& parts = *result->AsList();
    // The five parts follow the script's return statement: types, cycle flags, circular pairs,
    // models, names.
    ASSERT_EQ(parts.size(), 5u);

    // The register's types, in order, as the very objects.
    const js::List& all = *parts[0].AsList();
    ASSERT_EQ(all.size(), registered.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(TypeOf(all[i]), registered[i]) << i;

    // The cycle answers.
    const js::List& cyc = *parts[1].AsList();
    const js::List& circ = *parts[2].AsList();
    for (std::size_t i = 0; i < registered.size(); ++i) {
      const ast::TypeDef* t = registered[i];
      // The same neighbour as `(i + 1) % n` in the script. With three types the pairs are (0,1),
      // (1,2) and (2,0); with one type the neighbour is the type itself. With none the loop body
      // is not entered, so nothing is divided by zero.
      const ast::TypeDef* next = registered[(i + 1) % registered.size()];
      EXPECT_EQ(cyc[i].AsBool(), own.IsPartOfCycle(t)) << t->Name;
      const js::List& pair = *circ[i].AsList();
      EXPECT_EQ(pair[0].AsBool(), own.AreCircular(t, t)) << t->Name;
      EXPECT_EQ(pair[1].AsBool(), own.AreCircular(t, next)) << t->Name << " " << next->Name;
      if (cyc[i].AsBool()) ++withCycles;
    }

    // The operation models and names.
    const js::List& models = *parts[3].AsList();
    const js::List& names = *parts[4].AsList();
    ASSERT_EQ(models.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(ops[i]->ID);
      auto want = ownBucketer.GetOperationModels(*ops[i], false, false, true);
      // When our bucketer fails, the script's call must fail with the same message. Its catch
      // block returns "error: " plus that message, which is a string and not a list, so there are
      // no entries to walk.
      if (!want) {
        EXPECT_EQ(models[i].ToString(), "error: " + want.error().Message());
        continue;
      }
      std::vector<std::tuple<std::string, std::string, ast::TypeDefs>> expected;
      // A successful result may hold no map, and a bucket may hold no inner map. Both add nothing
      // to `expected`.
      if (*want) {
        (*want)->All()([&](const std::string& bucket, const std::shared_ptr<ast::TypeDefsMap>& inner) {
          if (inner) {
            inner->All()([&](const std::string& model, const ast::TypeDefs& list) {
              // Flattened the way the script does it: a bucket with two models gives two entries,
              // each repeating the bucket's name.
              expected.emplace_back(bucket, model, list);
              return true;
            });
          }
          return true;
        });
      }
      const js::List* got = models[i].AsList();
      ASSERT_NE(got, nullptr) << models[i].ToString();
      ASSERT_EQ(got->size(), expected.size());
      // Entries are matched by position, so a different order of buckets, models or types fails as
      // surely as a missing one.
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const js::List& entry = *(*got)[k].AsList();
        EXPECT_EQ(entry[0].AsString(), std::get<0>(expected[k]));
        EXPECT_EQ(entry[1].AsString(), std::get<1>(expected[k]));
        const js::List& list = *entry[2].AsList();
        ASSERT_EQ(list.size(), std::get<2>(expected[k]).size());
        for (std::size_t j = 0; j < list.size(); ++j) EXPECT_EQ(TypeOf(list[j]), std::get<2>(expected[k])[j]);
      }
      if (!expected.empty()) ++withModels;
      auto name = ownBucketer.GetOperationModelName(*ops[i]);
      // Success and failure share one comparison, because the script also folds a thrown error
      // into an "error: " string.
      EXPECT_EQ(names[i].ToString(), name ? *name : "error: " + name.error().Message());
    }
    ++checked;
  }
  // These totals keep the test from passing on nothing: if every document were rejected, or none
  // had models or cycles, the loops above would have had little or nothing to compare.
  EXPECT_GT(checked, 10);
  EXPECT_GT(withModels, 10);
  EXPECT_GT(withCycles, 0);
}

}  // namespace
}  // namespace generator::generate::script_catalogue_corpus_tests
