#include "openapi/marshaller/model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "openapi/marshaller/testdata/models.h"

namespace model_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;

m::DocumentBytes Bytes(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

TEST(DocumentCaches, LookupsStoresAndInit) {
  tm::Register();
  tm::Document doc;
  // A new model misses everywhere, and looking makes no map.
  EXPECT_FALSE(doc.GetCachedReferencedObject("a").second);
  EXPECT_FALSE(doc.GetCachedReferenceDocument("a").second);
  EXPECT_FALSE(doc.GetCachedExternalDocument("a").second);
  EXPECT_FALSE(doc.HasCaches());

  doc.InitCache();
  EXPECT_TRUE(doc.HasCaches());
  auto schema = std::make_shared<tm::Schema>();
  doc.StoreReferencedObjectInCache("https://x/a.yaml#/S", rf::AnyValue(schema));
  doc.InitCache();  // a second call keeps every entry
  auto [object, found] = doc.GetCachedReferencedObject("https://x/a.yaml#/S");
  ASSERT_TRUE(found);
  ASSERT_NE(object.As<std::shared_ptr<tm::Schema>>(), nullptr);  // the type stays exact
  EXPECT_EQ(*object.As<std::shared_ptr<tm::Schema>>(), schema);  // and the object is shared

  // Keys are compared byte for byte.
  for (const char* other : {"https://x/A.yaml#/S", "https://x/a.yaml#/S/", "https://x/a.yaml"})
    EXPECT_FALSE(doc.GetCachedReferencedObject(other).second) << other;

  // Two stores under one key: the second wins.
  m::DocumentBytes first = Bytes("one"), second = Bytes("two");
  doc.StoreReferenceDocumentInCache("https://x/a.yaml", first);
  doc.StoreReferenceDocumentInCache("https://x/a.yaml", second);
  EXPECT_EQ(doc.GetCachedReferenceDocument("https://x/a.yaml").first, second);  // the very buffer
  // One key in two caches holds two values.
  EXPECT_FALSE(doc.GetCachedExternalDocument("https://x/a.yaml").second);
  auto tree = std::make_shared<support::yaml::Node>();
  doc.StoreExternalDocumentInCache("https://x/b.yaml", rf::AnyValue(tree));
  EXPECT_FALSE(doc.GetCachedReferenceDocument("https://x/b.yaml").second);
  EXPECT_EQ(*doc.GetCachedExternalDocument("https://x/b.yaml").first.As<support::yaml::NodePtr>(), tree);

  // Empty bytes are found, and come back empty; so does a stored null buffer.
  doc.StoreReferenceDocumentInCache("empty", Bytes(""));
  doc.StoreReferenceDocumentInCache("null", nullptr);
  for (const char* key : {"empty", "null"}) {
    auto [bytes, there] = doc.GetCachedReferenceDocument(key);
    EXPECT_TRUE(there) << key;
    ASSERT_NE(bytes, nullptr) << key;
    EXPECT_TRUE(bytes->empty()) << key;
  }
}

TEST(DocumentCaches, CopiesShareMapsMadeBeforeThem) {
  tm::Register();
  tm::Info before;
  tm::Info made;
  made.InitCache();
  tm::Info copy = made;  // the copy shares the maps
  rf::AnyValue through_description = rf::AnyRef::Of(made).Copy();
  made.StoreReferencedObjectInCache("k", rf::AnyValue(std::string("v")));
  EXPECT_EQ(*copy.GetCachedReferencedObject("k").first.As<std::string>(), "v");
  EXPECT_TRUE(through_description.As<tm::Info>()->GetCachedReferencedObject("k").second);
  // A copy made before the maps does not see them; setting the core leaves the caches alone.
  tm::Info early = before;
  before.InitCache();
  before.StoreReferencedObjectInCache("k", rf::AnyValue(1));
  EXPECT_FALSE(early.GetCachedReferencedObject("k").second);
  before.SetCore(made.GetCore());
  EXPECT_TRUE(before.GetCachedReferencedObject("k").second);
  // A store before any InitCache makes the maps rather than failing.
  tm::Info unprepared;
  unprepared.StoreExternalDocumentInCache("d", rf::AnyValue(2));
  EXPECT_TRUE(unprepared.GetCachedExternalDocument("d").second);
}

TEST(DocumentCaches, ThroughTheResolutionTargetInterface) {
  tm::Register();
  const auto* ops = rf::TypeOf<tm::Document>().Ops<m::ResolutionTarget>();
  ASSERT_NE(ops, nullptr);
  EXPECT_NE(rf::TypeOf<tm::Schema>().Ops<m::ResolutionTarget>(), nullptr);  // every model offers it
  // Lookups through an absent model miss.
  EXPECT_FALSE(ops->GetCachedReferencedObject(nullptr, "k").second);
  EXPECT_FALSE(ops->GetCachedReferenceDocument(nullptr, "k").second);
  EXPECT_FALSE(ops->GetCachedExternalDocument(nullptr, "k").second);
  tm::Document doc;
  ops->InitCache(&doc);
  ops->StoreReferenceDocumentInCache(&doc, "k", Bytes("b"));
  EXPECT_EQ(*ops->GetCachedReferenceDocument(&doc, "k").first, "b");
}

// Many tasks look up and store at once, the first InitCache calls racing too: every task sees
// the same maps, and every value stored is found whole.
TEST(DocumentCaches, ConcurrentLookupsAndStores) {
  tm::Register();
  for (int round = 0; round < 20; ++round) {
    tm::Document doc;
    constexpr int kThreads = 8, kKeys = 200;
    std::atomic<int> misses{0}, torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        if (t % 2 == 0) doc.InitCache();
        for (int i = 0; i < kKeys; ++i) {
          const std::string key = "https://x/" + std::to_string(i % 50) + ".yaml";
          auto [bytes, found] = doc.GetCachedReferenceDocument(key);
          if (found && *bytes != key) ++torn;
          if (!found) {
            ++misses;
            doc.StoreReferenceDocumentInCache(key, Bytes(key));
          }
          doc.StoreReferencedObjectInCache(key + "#/" + std::to_string(t), rf::AnyValue(std::make_shared<int>(i)));
          auto [object, there] = doc.GetCachedReferencedObject(key + "#/" + std::to_string(t));
          if (!there || !object.As<std::shared_ptr<int>>()) ++torn;
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(misses.load(), 50);
    for (int i = 0; i < 50; ++i) {
      const std::string key = "https://x/" + std::to_string(i) + ".yaml";
      auto [bytes, found] = doc.GetCachedReferenceDocument(key);
      ASSERT_TRUE(found) << key;
      EXPECT_EQ(*bytes, key);
    }
  }
}

// A model made as a shared value lets go of its core before its own fields are destroyed, so
// that a core it held last is gone by then; a model made otherwise keeps it to the end, as
// members are destroyed before their base. Both end with core and fields released.
struct CoreWatch {
  std::weak_ptr<tm::core::Info> core;
  std::weak_ptr<support::yaml::Node> tree;
  bool* gone_first = nullptr;
  bool* tree_kept = nullptr;
  ~CoreWatch() {
    if (gone_first) *gone_first = core.expired();
    if (tree_kept) *tree_kept = !tree.expired();
  }
};
struct WatchingInfo : m::Model<tm::core::Info> {
  CoreWatch watch;
};

TEST(ModelRelease, AMadeModelReleasesItsCoreBeforeItsFields) {
  for (const bool made : {true, false}) {
    bool gone_first = !made;
    std::weak_ptr<tm::core::Info> held;
    {
      std::shared_ptr<WatchingInfo> model;
      {
        const rf::CarveScope carving;
        model = made ? rf::detail::MakeShared<WatchingInfo>() : std::make_shared<WatchingInfo>();
      }
      auto core = std::make_shared<tm::core::Info>();
      model->ShareCore(rf::AnyRef::Of(core));
      EXPECT_EQ(std::as_const(*model).GetCore(), core.get());
      held = core;
      model->watch.core = core;
      model->watch.gone_first = &gone_first;
    }
    EXPECT_EQ(gone_first, made) << (made ? "made" : "make_shared");
    EXPECT_TRUE(held.expired());
  }
  // A core still shared elsewhere stays with its other holder.
  auto core = std::make_shared<tm::core::Info>();
  auto model = rf::detail::MakeShared<WatchingInfo>();
  model->ShareCore(rf::AnyRef::Of(core));
  model.reset();
  EXPECT_EQ(core.use_count(), 1);
}

// The YAML tree whose top only the released core held outlives the model's fields and goes
// last; a tree held elsewhere too is left to its other holder.
TEST(ModelRelease, TheTreeOfALastCoreGoesAfterTheFields) {
  for (const bool held_elsewhere : {false, true}) {
    bool gone_first = false, tree_kept = false;
    std::weak_ptr<support::yaml::Node> tree;
    auto other = std::make_shared<support::yaml::Node>();
    {
      auto model = rf::detail::MakeShared<WatchingInfo>();
      auto core = std::make_shared<tm::core::Info>();
      core->RootNode = std::make_shared<support::yaml::Node>();
      if (held_elsewhere) other->Content.push_back(core->RootNode);
      tree = core->RootNode;
      model->ShareCore(rf::AnyRef::Of(core));
      model->watch.core = core;
      model->watch.tree = core->RootNode;
      model->watch.gone_first = &gone_first;
      model->watch.tree_kept = &tree_kept;
    }
    EXPECT_TRUE(gone_first);
    EXPECT_TRUE(tree_kept);
    EXPECT_EQ(tree.expired(), !held_elsewhere);
  }
}

}  // namespace model_tests
