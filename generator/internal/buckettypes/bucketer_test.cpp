/*
 * Builds small type graphs by hand, runs the bucketer over them and compares the model names, and
 * the order of types inside each model, with literal lists. A fixture holds the builder, the AST,
 * the configuration and the target settings; a test first adjusts those settings and then calls
 * `Make`, because the configuration is built from them at that point. Some tests go through
 * `BucketTypes` for a whole tree, others call one stage directly: a single walk, the models of one
 * operation, deduplication or splitting. Order matters in the comparisons, since a type is
 * expected after the types it depends on.
 */
#include "generator/internal/buckettypes/bucketer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/services.h"
#include "support/testing/env.h"

namespace generator::buckettypes {
namespace {

using support::reflect::AnyValue;
using Models = std::vector<std::pair<std::string, std::vector<std::string>>>;

// File names are the lower-cased model names.
struct LowerSanitizer : subsystem::Sanitizer {
  support::Result<std::vector<std::string>> GetEnumNames(const support::reflect::AnyRef&) override {
    return std::vector<std::string>{};
  }
  support::Result<std::string> SanitizeFileName(std::string_view name) override {
    // The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
    // which a plain char can hold.
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
};

// Settings such as `target` and `sharedPath` take effect at the next `Make`, whereas `collect` is
// read through a captured `this` whenever the bucketer asks. A bucketer from `Make` must therefore
// not outlive the fixture.
struct BucketerTest : ::testing::Test {
  // Must stay declared before `tree`, whose initializer reads `b.arena`; members are initialized
  // in declaration order.
  ast::testing::Builder b;
  std::shared_ptr<ast::AST> tree = ast::NewAST(b.arena);
  LowerSanitizer sanitizer;
  std::optional<configuration::Config> cfg;
  std::string target = "typescript";
  bool collect = true;
  // Setting this to the operations path puts both kinds of model in one folder, which is what
  // makes operation model names gain the "Op" suffix.
  std::string sharedPath = "models/shared";

  // The tests append operations to `MainSDK`, so it has to exist; a test that replaces `tree` has
  // to create it again.
  BucketerTest() { tree->MainSDK = std::make_shared<ast::SDK>(); }

  Bucketer Make() {
    // Rebuilds the configuration in the same optional, so a bucketer made earlier still points at
    // this object and would see the new settings. Finish with one bucketer before making the next
    // with different settings.
    cfg.emplace(configuration::New(config::Configuration{}, target).value());
    configuration::ImportConfig ic{configuration::ImportOption("openapi"),
                                   {{"operations", "models/operations"}, {"shared", sharedPath}},
                                   false};
    cfg->AddOverlay({{"imports", AnyValue(ic)}});
    return Bucketer(Bucketer::Options{.Config = &*cfg,
                                      .Sanitizer = &sanitizer,
                                      .Target = target,
                                      .CollectGlobalsAndServersModels = [this](const support::Context&) {
                                        return collect;
                                      }});
  }
  ast::TypeDef* Class(std::string name, std::vector<ast::FieldDef*> fields = {}, std::string loc = "models/operations") {
    ast::TypeDef* t = b.Class(std::move(name), std::move(fields));
    t->OutputLocation = std::move(loc);
    return t;
  }
  // Differs from `Class` by its location and by `IsComponent`, the flag that makes a type start a
  // model of its own name instead of joining the enclosing one.
  ast::TypeDef* Component(std::string name, std::vector<ast::FieldDef*> fields = {}) {
    ast::TypeDef* t = Class(std::move(name), std::move(fields), "models/shared");
    t->IsComponent = true;
    return t;
  }
  ast::TypeDef* EnumT(std::string name, std::string loc = "models/operations") {
    ast::TypeDef* t = b.Custom("enum", std::move(name));
    t->Enum = std::make_shared<ast::Enum>();
    t->OutputLocation = std::move(loc);
    return t;
  }
  // Without a request type `op.Request` stays null, so the operation has no request at all rather
  // than one with an empty field.
  ast::Operation Op(std::string id, ast::TypeDef* response, ast::TypeDef* request = nullptr) {
    ast::Operation op;
    op.ID = std::move(id);
    op.Response.Type = response;
    if (request != nullptr) {
      op.Request = std::make_shared<ast::Request>();
      op.Request->Field = b.Field("request", request);
    }
    return op;
  }
  // Flattens one location into model names and type names, in the order of the map, so that a
  // comparison also checks ordering. A location that is missing gives an empty list, so an
  // expectation fails with a readable difference instead of a null dereference.
  static Models In(const BucketedTypes& m, const std::string& location) {
    Models out;
    auto [inner, ok] = m->Get(location);
    if (!ok || !inner) return out;
    inner->All()([&](const std::string& model, const ast::TypeDefs& types) {
      std::vector<std::string> names;
      for (const ast::TypeDef* t : types) names.push_back(t->Name);
      out.emplace_back(model, names);
      return true;
    });
    return out;
  }
};

TEST_F(BucketerTest, OperationModelNames) {
  Bucketer separate = Make();
  EXPECT_EQ(*separate.GetOperationModelName(Op("getPet", nullptr)), "getPet");
  sharedPath = "models/operations";
  Bucketer together = Make();
  EXPECT_EQ(*together.GetOperationModelName(Op("getPet", nullptr)), "getPetOp");
  // The first to ask claims the file name.
  EXPECT_EQ(*together.GetDeduplicatedOperationModelName(Op("GetPet", nullptr)), "GetPetOp");
  // "GetPetOp" and "getPetOp" both become the file name "getpetop", so the second caller receives
  // the spelling that claimed it first.
  EXPECT_EQ(*together.GetDeduplicatedOperationModelName(Op("getPet", nullptr)), "GetPetOp");

  // The bucketer keeps a pointer to `cfg`, so an overlay added after construction still reaches
  // it, and the unknown option surfaces as an error from the name lookup.
  cfg->AddOverlay({{"imports", AnyValue(configuration::ImportConfig{configuration::ImportOption("other"), {}, false})}});
  auto bad = together.GetOperationModelName(Op("x", nullptr));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unknown import option other");
}

TEST_F(BucketerTest, ModelsOfOperations) {
  ast::TypeDef* a = Class("A");
  ast::TypeDef* bb = Class("B");
  ast::TypeDef* pet = Component("Pet");
  // `a` is used by two fields on purpose: the same object met twice is placed once, and its second
  // use decides its position in the list.
  ast::TypeDef* c = Class("C", {b.Field("a", a), b.Field("b", bb), b.Field("pet", pet), b.Field("again", a)});
  ast::TypeDef* other = Class("Other", {b.Field("pet", pet)});
  tree->MainSDK->Operations.push_back(Op("getC", c));
  ast::Operation same = Op("GetC", other);  // same file name: shares getC's model
  same.Servers = std::make_shared<ast::Servers>();
  tree->MainSDK->Operations.push_back(same);
  Bucketer bucketer = Make();
  auto result = bucketer.BucketTypes(support::Background(), *tree);
  ASSERT_TRUE(result.has_value()) << result.error().Message();
  // Fields are walked from the last: the repeated A is met first (by "again") and placed there,
  // so B comes before it; every merge puts the incoming list in front.
  EXPECT_EQ(In(result->first, "models/operations"), (Models{{"getC", {"Other", "B", "A", "C"}}}));
  EXPECT_EQ(In(result->first, "models/shared"), (Models{{"Pet", {"Pet"}}}));
  EXPECT_EQ(c->ResolvedModel, "getC");
  EXPECT_EQ(other->ResolvedModel, "getC");
  EXPECT_EQ(pet->ResolvedModel, "Pet");
  ASSERT_EQ(result->second->Len(), 1);
  // The servers came from the operation called "GetC" but are stored under "getC", the name that
  // owns the file, so the servers map and the type map agree on their keys.
  EXPECT_EQ(result->second->Get("getC").first, same.Servers);
}

// Components reached by many operations are walked once; the models come out as when every
// operation walks all it reaches (the operations' own models merged in turn, then deduplicated
// and split). One graph where each inline type belongs to one component, one where an inline
// type is shared by two components (which the operations reach in different orders), one where
// an operation's own type is also a component's field.
TEST_F(BucketerTest, ComponentsWalkedOnceGiveTheModelsOfFullWalks) {
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE(shape);
    // Each shape needs a fresh tree, otherwise the operations of the previous shape would still be
    // walked.
    tree = ast::NewAST(b.arena);
    tree->MainSDK = std::make_shared<ast::SDK>();
    ast::TypeDef* shared = Class("Shared", {}, "models/shared");
    ast::TypeDef* tag = Component("Tag");
    ast::TypeDef* inlineP = Class("PDetail", {b.Field("tag", tag)}, "models/shared");
    ast::TypeDef* p = Component("P");
    ast::TypeDef* q = Component("Q");
    ast::TypeDef* r = Component("R");
    ast::TypeDef* own = Class("Own");
    p->Fields->push_back(b.Field("detail", inlineP));
    p->Fields->push_back(b.Field("q", q));
    p->Fields->push_back(b.Field("kind", EnumT("PKind", "models/shared")));
    q->Fields->push_back(b.Field("r", r));
    // Closes a cycle through an inline type: P holds Q, Q holds QDetail, and QDetail holds P
    // again.
    q->Fields->push_back(b.Field("qDetail", Class("QDetail", {b.Field("p", p)}, "models/shared")));
    r->Fields->push_back(b.Field("tag", tag));
    // Now P and R both reach the inline `Shared`, so which component's model gets it first depends
    // on the walk order. In the other shapes nothing refers to `Shared`, and its `ResolvedModel`
    // is merely compared as left untouched.
    if (shape == 1) {
      p->Fields->push_back(b.Field("shared", shared));
      r->Fields->push_back(b.Field("shared", shared));
    }
    // `Own` is then reached directly from OwnResponse and also through the component R, so
    // skipping a second walk of R must not change where `Own` lands.
    if (shape == 2) r->Fields->push_back(b.Field("own", own));
    auto& ops = tree->MainSDK->Operations;
    ops.push_back(Op("getP", p));
    ops.push_back(Op("getR", r, Class("GetRRequest", {b.Field("q", q)})));
    ops.push_back(Op("getOwn", Class("OwnResponse", {b.Field("own", own), b.Field("p", p)})));
    ops.push_back(Op("getTag", tag, Class("GetTagRequest", {b.Field("r", r), b.Field("p", p)})));

    Bucketer bucketer = Make();
    auto result = bucketer.BucketTypes(support::Background(), *tree);
    ASSERT_TRUE(result.has_value()) << result.error().Message();
    std::vector<std::string> resolved;  // each type's model, before the full walks set them again
    for (ast::TypeDef* t : {shared, tag, inlineP, p, q, r, own}) resolved.push_back(t->ResolvedModel);

    // A new bucketer starts with no claimed file names, so the reference result can't inherit
    // names from the run being checked.
    Bucketer full = Make();
    BucketedTypes merged = NewBucketedTypes();
    ast::OperationServersMap servers;
    servers.Init();
    for (const ast::Operation& op : ops) {
      auto one = full.GetOperationModels(op, false, false, false);
      ASSERT_TRUE(one.has_value()) << one.error().Message();
      // The return value can be dropped because the merge changes the map that `merged` points to.
      mergeTypes(merged, *one);
    }
    // Deduplication has to come before splitting, as in the full run, because merging can enlarge
    // a model. With about a dozen types nothing comes near the default threshold of 200, so the
    // splitting step cuts nothing here.
    BucketedTypes expected = full.SplitLargeModels(DeduplicateTypes(merged), servers);
    for (const char* location : {"models/operations", "models/shared"}) {
      EXPECT_EQ(In(result->first, location), In(expected, location)) << location;
    }
    std::vector<std::string> again;
    for (ast::TypeDef* t : {shared, tag, inlineP, p, q, r, own}) again.push_back(t->ResolvedModel);
    EXPECT_EQ(resolved, again);
  }
}

TEST_F(BucketerTest, SameRegistrationIDTwiceFails) {
  ast::TypeDef* first = Class("Dup");
  // A second object with the same scope and name as `first` yields the same registration ID.
  // Meeting one object twice is fine; two different objects under one ID is the error.
  ast::TypeDef* second = Class("Dup");
  ast::TypeDef* root = Class("Root", {b.Field("a", first), b.Field("b", second)});
  Bucketer bucketer = Make();
  std::map<std::string, ast::TypeDef*> visited;
  auto r = bucketer.getModelTypes("m", root, visited);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "Multiple types for the same registration ID \"scope:shared originalName:Dup\"");
}

TEST_F(BucketerTest, ResponseAndRequestChoices) {
  ast::TypeDef* inner = Class("Inner");
  ast::TypeDef* resp = Component("Resp", {b.Field("inner", inner)});
  ast::TypeDef* q = Class("Q");
  ast::TypeDef* body = Class("Body");
  ast::TypeDef* req3 = Class("Req3", {b.Field("a", q), b.Field("b", body), b.Field("c", Class("X"))});
  ast::Operation op = Op("op", resp, req3);
  // The limit for flattening: Req3 has three fields and is flattened, while Req4 below has four
  // and is kept as a type.
  op.MaxMethodParams = 3;
  op.Request->RequestBody = b.Field("body", body);
  op.Request->Params = std::make_shared<ast::RequestParams>();
  op.Request->Params->QueryParams = {ast::Param{.Field = b.Field("q", q)}};
  Bucketer bucketer = Make();

  // Only the top response type is asked for, so `Inner` is absent. Flattening takes types from the
  // request body and the parameters, not from the fields of Req3, which is why `X` is absent too.
  auto top = bucketer.GetOperationModels(op, true, false, true);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(In(*top, "models/shared"), (Models{{"Resp", {"Resp"}}}));
  // Flattened: the body, then the parameters, each merged in front; Req3 itself is not placed.
  EXPECT_EQ(In(*top, "models/operations"), (Models{{"op", {"Q", "Body"}}}));

  ast::TypeDef* req4 = Class("Req4", {b.Field("a", q), b.Field("b", body), b.Field("c", Class("Y")), b.Field("d", Class("Z"))});
  op.Request->Field = b.Field("request", req4);
  // Ignoring response types leaves out Resp entirely. Req4 exceeds the limit of three, so it is
  // walked as an ordinary type and its fields' types come before it, in field order.
  auto notFlat = bucketer.GetOperationModels(op, false, true, true);
  ASSERT_TRUE(notFlat.has_value());
  EXPECT_EQ(In(*notFlat, "models/operations"), (Models{{"op", {"Q", "Body", "Y", "Z", "Req4"}}}));

  // A truncated response places nothing, not even itself, and with no request the result has no
  // locations at all.
  resp->Truncated = true;
  auto truncated = bucketer.GetOperationModels(Op("t", resp), true, false, false);
  ASSERT_TRUE(truncated.has_value());
  EXPECT_EQ((*truncated)->Len(), 0);
}

TEST_F(BucketerTest, GlobalsServersDeduplicationAndSplittingFollowTheTarget) {
  for (const char* t : {"typescript", "java"}) {
    for (bool c : {true, false}) {
      target = t;
      collect = c;
      tree = ast::NewAST(b.arena);
      tree->MainSDK = std::make_shared<ast::SDK>();
      // Both operations reach this one enum, which sits in the operations location, so it lands in
      // both models until they are deduplicated. The totals below tell the cases apart by counting
      // it once or twice.
      ast::TypeDef* shared = EnumT("E");
      ast::Operation a = Op("getA", Class(std::string("A") + t + (c ? "1" : "0"), {b.Field("e", shared)}));
      a.Globals = Class(std::string("G") + t + (c ? "1" : "0"));
      a.Servers = std::make_shared<ast::Servers>();
      ast::Operation bop = Op("getB", Class(std::string("B") + t + (c ? "1" : "0"), {b.Field("e", shared)}));
      tree->MainSDK->Operations = {a, bop};
      Bucketer bucketer = Make();
      // A model must exceed two types to be cut. With globals collected, getA has three (E, A, G)
      // and is cut into two and one; without them both models have exactly two and stay whole.
      bucketer.SetSplitThresholds(2, 2);
      auto r = bucketer.BucketTypes(support::Background(), *tree);
      ASSERT_TRUE(r.has_value());
      Models ops = In(r->first, "models/operations");
      std::size_t total = 0;
      for (auto& [m, names] : ops) total += names.size();
      if (!c) {
        // Neither globals nor server models; no deduplication, no splitting.
        EXPECT_EQ(ops.size(), 2u) << t;
        EXPECT_EQ(total, 4u) << t;
      } else if (std::string(t) == "java") {
        // Not deduplicated (E twice), but split: getA held E, A and G.
        EXPECT_EQ(total, 5u) << t;
        EXPECT_GE(ops.size(), 3u) << t;
      } else {
        EXPECT_EQ(total, 4u) << t;  // E once
      }
    }
  }
}

TEST_F(BucketerTest, DebugLinesOnlyForExactTrue) {
  // Covers two kinds of hole: a null field at index 0 and a field without a type at index 1. The
  // walk goes from the last field, so index 1 is reported first, and neither hole makes it fail.
  ast::TypeDef* holey = Class("Holey", {nullptr, b.Field("typeless", nullptr)});
  for (const char* value : {"TRUE", "true"}) {
    support::testing::ScopedEnv debug("VANTOREL_DEBUG", value);
    Bucketer bucketer = Make();
    std::map<std::string, ast::TypeDef*> visited;
    ::testing::internal::CaptureStderr();
    auto r = bucketer.getModelTypes("m", holey, visited);
    // The capture is ended before any `ASSERT`, since a failed one returns from the test and would
    // leave standard error captured.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.has_value());
    if (std::string(value) == "TRUE") {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err,
                "DEBUG buckettypes: nil field.Type at index 1 (field \"typeless\") in typeDef \"Holey\" (model \"m\", "
                "type \"class\")\nDEBUG buckettypes: nil field at index 0 in typeDef \"Holey\" (model \"m\", type "
                "\"class\")\n");
    }
  }
}

TEST_F(BucketerTest, DeepChainsAndCycles) {
  // Deep enough that a walk using one call frame per nested type would risk exhausting the call
  // stack.
  constexpr int kDepth = 100000;
  std::vector<ast::TypeDef*> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(Class("C" + std::to_string(i)));
  // Stops one short of the end so that `chain[i + 1]` exists; the last type gets its fields
  // separately, including the link back to the first.
  for (int i = 0; i + 1 < kDepth; ++i) chain[i]->Fields->push_back(b.Field("next", chain[i + 1]));
  chain.back()->Fields->push_back(b.Field("loop", chain.front()));
  // A list that holds itself is never entered twice.
  ast::TypeDef* selfList = b.Type("array");
  selfList->ItemType = selfList;
  chain.back()->Fields->push_back(b.Field("list", selfList));
  Bucketer bucketer = Make();
  std::map<std::string, ast::TypeDef*> visited;
  auto r = bucketer.getModelTypes("m", chain.front(), visited);
  ASSERT_TRUE(r.has_value());
  Models models = In(*r, "models/operations");
  ASSERT_EQ(models.size(), 1u);
  // Exactly one entry per class: the link back to C0 adds no duplicate, and the array is walked
  // through without being placed.
  ASSERT_EQ(models[0].second.size(), static_cast<std::size_t>(kDepth));
  // Each type after the ones it holds.
  EXPECT_EQ(models[0].second.front(), "C99999");
  EXPECT_EQ(models[0].second.back(), "C0");
}

TEST(DeduplicateTypes, MergesModelsSharingAType) {
  ast::testing::Builder b;
  // The outer map is shared with the caller through the pointer, but `inner` is a local copy of
  // the stored pointer, so a newly created inner map has to be put back with `Set`.
  auto place = [&](BucketedTypes m, std::string loc, std::string model, std::vector<ast::TypeDef*> types) {
    auto [inner, ok] = m->Get(loc);
    if (!ok) {
      inner = std::make_shared<ast::TypeDefsMap>();
      m->Set(loc, inner);
    }
    inner->Set(model, types);
  };
  ast::TypeDef* e = b.Custom("enum", "E");
  ast::TypeDef* a = b.Custom("class", "A");
  ast::TypeDef* x = b.Custom("class", "X");
  ast::TypeDef* own = b.Custom("class", "Own");
  ast::TypeDef* p = b.Custom("class", "P");
  BucketedTypes in = NewBucketedTypes();
  place(in, "ops", "getA", {e, a});
  place(in, "ops", "getB", {x, e});
  place(in, "ops", "P", {p, own});
  place(in, "ops", "Own", {own});
  place(in, "other", "getA", {e});
  BucketedTypes out = DeduplicateTypes(in);
  auto names = [&](const std::string& loc) {
    Models m;
    auto [inner, ok] = out->Get(loc);
    inner->All()([&](const std::string& model, const ast::TypeDefs& types) {
      std::vector<std::string> n;
      for (auto* t : types) n.push_back(t->Name);
      m.emplace_back(model, n);
      return true;
    });
    return m;
  };
  // getA and getB share E, so X moves into getA behind the types already there. P and Own share
  // `Own` and end up in the model Own, although P was inserted earlier. A model that was merged
  // away keeps its key with an empty list.
  EXPECT_EQ(names("ops"), (Models{{"getA", {"E", "A", "X"}}, {"getB", {}}, {"P", {}}, {"Own", {"P", "Own"}}}));
  // Sharing counts only within one location: E stays here even though the same object is also
  // placed under "ops".
  EXPECT_EQ(names("other"), (Models{{"getA", {"E"}}}));
  EXPECT_EQ(x->ResolvedModel, "getA");
  EXPECT_EQ(p->ResolvedModel, "Own");
  EXPECT_EQ(DeduplicateTypes(nullptr)->Len(), 0);
}

TEST(SplitLargeModels, ThresholdsNamesAndServers) {
  ast::testing::Builder b;
  auto chainOf = [&](int n, const std::string& prefix) {
    ast::TypeDefs list;
    for (int i = 0; i < n; ++i) list.push_back(b.Custom("class", prefix + std::to_string(i)));
    // T(i) holds T(i+1): the dependency order is the reverse of the list.
    for (int i = 0; i + 1 < n; ++i) {
      list[i]->Fields = std::make_shared<ast::Fields>(ast::Fields{b.Field("next", list[i + 1])});
    }
    return list;
  };
  // The first two cases show that a zero setting means the default and that the threshold must be
  // exceeded: 200 types stay whole, 201 become 150 and 51. In the third, 11 types exceed 10 but
  // the default chunk of 150 holds them all. The fourth cuts 11 types by four into 4, 4 and 3.
  struct Case {
    std::int64_t threshold, chunk;
    int types;
    std::vector<std::size_t> sizes;
  } cases[] = {{0, 0, 200, {200}}, {0, 0, 201, {150, 51}}, {10, 0, 11, {11}}, {10, 4, 11, {4, 4, 3}}};
  for (const auto& c : cases) {
    // Without a sanitizer a model name serves as its own file name, so chunk names compare
    // directly with type names.
    Bucketer bucketer(Bucketer::Options{});
    bucketer.SetSplitThresholds(c.threshold, c.chunk);
    BucketedTypes in = NewBucketedTypes();
    auto inner = std::make_shared<ast::TypeDefsMap>();
    inner->Set("op", chainOf(c.types, "T"));
    in->Set("loc", inner);
    ast::OperationServersMap servers;
    auto s = std::make_shared<ast::Servers>();
    servers.Set("op", s);
    BucketedTypes out = bucketer.SplitLargeModels(in, servers);
    std::vector<std::size_t> sizes;
    std::vector<std::string> keys;
    out->Get("loc").first->All()([&](const std::string& k, const ast::TypeDefs& types) {
      sizes.push_back(types.size());
      keys.push_back(k);
      // The check applies only to cases that are cut, because these types were put in the map by
      // hand and had no `ResolvedModel` set beforehand.
      for (auto* t : types) EXPECT_TRUE(c.sizes.size() == 1 || t->ResolvedModel == k);
      return true;
    });
    EXPECT_EQ(sizes, c.sizes) << c.types;
    if (c.sizes.size() > 1) {
      // Dependency order: the deepest type first; each chunk named after its last type.
      EXPECT_EQ(out->Get("loc").first->Get(keys[0]).first.front()->Name, "T" + std::to_string(c.types - 1));
      // With 11 types and chunks of four the first chunk runs from T10 down to T7 and is called
      // "T7"; with 201 types it runs from T200 to T51 and is called "T51".
      EXPECT_EQ(keys[0], out->Get("loc").first->Get(keys[0]).first.back()->Name);
      // The key "op" no longer names a model after the cut, so its servers entry must have moved
      // to the first chunk, still pointing to the same object.
      EXPECT_FALSE(servers.Has("op"));
      EXPECT_EQ(servers.Get(keys[0]).first, s);
    }
  }

  // A chunk name taken by another model, or reserved, is numbered.
  LowerSanitizer sanitizer;
  Bucketer bucketer(Bucketer::Options{.Sanitizer = &sanitizer});
  bucketer.SetSplitThresholds(1, 1);
  // The reserved entry is a file name, so the candidate "B_1" is ruled out through its lower-cased
  // form.
  bucketer.SetReservedModelFileNames({"b_1"});
  ast::TypeDef* a = b.Custom("class", "B");
  ast::TypeDef* other = b.Custom("class", "Other");
  BucketedTypes in = NewBucketedTypes();
  auto inner = std::make_shared<ast::TypeDefsMap>();
  // Cut into single types, this model asks for the names "B" and "Other", both held by the models
  // below. "B_1" is reserved, so the first chunk becomes "B_2"; the second takes "Other_1".
  inner->Set("big", {a, other});
  inner->Set("B", {b.Custom("class", "Solo")});
  inner->Set("Other", {b.Custom("class", "Solo2")});
  in->Set("loc", inner);
  ast::OperationServersMap servers;
  BucketedTypes out = bucketer.SplitLargeModels(in, servers);
  std::vector<std::string> keys;
  out->Get("loc").first->Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  // The chunks take the place of "big" at the front of the map, and the models that were not cut
  // follow in their former order.
  EXPECT_EQ(keys, (std::vector<std::string>{"B_2", "Other_1", "B", "Other"}));
  // Three entries in pieces of two give a full piece and a shorter one.
  EXPECT_EQ(chunkTypeDefs({a, other, a}, 2).size(), 2u);
}

}  // namespace
}  // namespace generator::buckettypes
