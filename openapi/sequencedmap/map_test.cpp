/*
 * Exercises the typed map through its public calls: building, lookup, changing entries and walking
 * them in each order. Many tests start from Abc(), which holds a=1, b=2, c=3, make a change and
 * compare the whole walk as text, so that a wrong place shows up as well as a wrong value. Element
 * pointers taken before a change tell whether the map kept an element or made a new one. The long
 * lookup test keeps a plain vector beside the map as its model, and the iteration tests change the
 * map from inside the consumer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/testutil_test.h"

namespace sequencedmap_test {
namespace {

using E = sm::Element<std::string, std::int64_t>;

TEST(MapCore, NewKeepsGivenElementsInOrder) {
  auto empty = sm::New<std::string, std::int64_t>();
  EXPECT_TRUE(empty->IsInitialized());
  EXPECT_EQ(empty->Len(), 0);
  EXPECT_EQ(empty->First(), nullptr);
  EXPECT_EQ(empty->Last(), nullptr);

  auto a = std::make_shared<E>("a", 1), b = std::make_shared<E>("b", 2), c = std::make_shared<E>("c", 3);
  auto m = sm::New<std::string, std::int64_t>({a, b, c});
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "b=2", "c=3"}));
  EXPECT_EQ(m->At(1).get(), b.get());  // the very object passed
}

TEST(MapCore, NewWithRepeatedKeyKeepsLastElementAtItsPlace) {
  auto x1 = std::make_shared<E>("x", 1), y = std::make_shared<E>("y", 2), x3 = std::make_shared<E>("x", 3);
  // The first x is dropped and the second keeps its own place after y. From, tested next, treats a
  // repeated key the other way round.
  auto m = sm::New<std::string, std::int64_t>({x1, y, x3});
  EXPECT_EQ(m->Len(), 2);
  EXPECT_EQ(Pairs(m->All()), (Strings{"y=2", "x=3"}));
  EXPECT_EQ(m->At(1).get(), x3.get());
  EXPECT_EQ(x1->Value, 1);  // out of the map, untouched
}

TEST(MapCore, FromStoresWithSetAndSharesNoElement) {
  std::vector<std::pair<std::string, std::int64_t>> pairs{{"x", 1}, {"y", 2}, {"x", 3}};
  // Heeds the result of yield and stops on false, as the map's own walks do.
  auto producer = [&](auto&& yield) {
    for (auto& [k, v] : pairs)
      if (!yield(k, v)) return;
  };
  // Each pair goes in like a Set, so the second x overwrites the value at the first place: x=3,
  // y=2, where New gives y=2, x=3.
  auto m = sm::From<std::string, std::int64_t>(producer);
  EXPECT_EQ(Pairs(m->All()), (Strings{"x=3", "y=2"}));

  // Walking a null map hands out nothing, yet From still returns an initialised map and not a null
  // one.
  auto fromAbsent = sm::From(sm::All<std::string, std::int64_t>(nullptr));
  EXPECT_TRUE(fromAbsent->IsInitialized());
  EXPECT_EQ(fromAbsent->Len(), 0);

  auto src = Abc();
  auto copy = sm::From(src->All());
  copy->Set("a", 100);
  EXPECT_EQ(src->GetOrZero("a"), 1);
  EXPECT_NE(copy->First().get(), src->First().get());

  // The order of the source walk becomes the insertion order of the new map, which makes From a
  // way to store a sorted copy.
  auto sorted = sm::From(src->AllOrdered(sm::OrderKeyDescending));
  EXPECT_EQ(Pairs(sorted->All()), (Strings{"c=3", "b=2", "a=1"}));
}

TEST(MapCore, UninitialisedAndAbsentMapsReadAsEmpty) {
  StrInt m;
  const StrInt* absent = nullptr;
  // Both kinds go through the same free functions, as a member call on the null pointer would be
  // undefined behaviour.
  for (const StrInt* p : {static_cast<const StrInt*>(&m), absent}) {
    EXPECT_FALSE(sm::IsInitialized(p));
    EXPECT_EQ(sm::Len(p), 0);
    EXPECT_EQ(sm::Get(p, std::string("a")), std::make_pair(std::int64_t{0}, false));
    EXPECT_EQ(sm::GetOrZero(p, std::string("a")), 0);
    EXPECT_FALSE(sm::Has(p, std::string("a")));
    EXPECT_EQ(sm::First(p), nullptr);
    EXPECT_EQ(sm::Last(p), nullptr);
    EXPECT_EQ(sm::At(p, 0), nullptr);
  }
  sm::Delete(&m, std::string("a"));
  // The template arguments have to be written out here, since a bare nullptr gives the compiler
  // nothing to deduce them from.
  sm::Delete<std::string, std::int64_t>(nullptr, "a");
  m.Init();
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.Len(), 0);
}

TEST(MapCore, InitKeepsContent) {
  auto m = Abc();
  m->Init();
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "b=2", "c=3"}));
}

TEST(MapCore, SetOnUninitialisedMapInitialisesIt) {
  StrInt m;
  m.Set("a", 1);
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.GetOrZero("a"), 1);
}

TEST(MapCore, SetKeepsPlaceAndElement) {
  auto m = Abc();
  // Holding the element across the Set shows that the value is written into the existing object,
  // so pointers taken earlier see the new value 10.
  auto first = m->First();
  m->Set("a", 10);
  EXPECT_EQ(first->Value, 10);
  EXPECT_EQ(m->First().get(), first.get());
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=10", "b=2", "c=3"}));
}

TEST(MapCore, AddMovesKeyToEndInNewElement) {
  auto m = Abc();
  auto first = m->First();
  m->Add("a", 10);
  EXPECT_EQ(m->Len(), 3);
  EXPECT_EQ(Pairs(m->All()), (Strings{"b=2", "c=3", "a=10"}));
  // The opposite of Set: the old element leaves the map with its value 1 intact, and the new value
  // lives in another object at the end.
  EXPECT_EQ(first->Value, 1);
  EXPECT_NE(m->Last().get(), first.get());
  m->Add("d", 4);
  EXPECT_EQ(KeysOf(m->All()), (Strings{"b", "c", "a", "d"}));
}

TEST(MapCore, DeleteAndPositions) {
  auto m = Abc();
  // This shared pointer keeps the element alive after the deletion, so its value can still be read
  // below.
  auto b = m->At(1);
  m->Delete("b");
  EXPECT_EQ(KeysOf(m->All()), (Strings{"a", "c"}));
  EXPECT_EQ(m->At(1)->Key, "c");
  EXPECT_EQ(b->Value, 2);
  m->Delete("zz");
  EXPECT_EQ(KeysOf(m->All()), (Strings{"a", "c"}));

  // A negative position does not count from the end; like one past the last entry, it gives null.
  EXPECT_EQ(m->At(-1), nullptr);
  EXPECT_EQ(m->At(m->Len()), nullptr);
  EXPECT_EQ(m->At(0), m->First());
  EXPECT_EQ(m->At(m->Len() - 1), m->Last());
}

TEST(MapCore, RenameKeepsPlaceAndElement) {
  auto m = Abc();
  auto b = m->At(1);
  EXPECT_TRUE(m->Rename("b", "x"));
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "x=2", "c=3"}));
  EXPECT_EQ(m->At(1).get(), b.get());
  EXPECT_FALSE(m->Has("b"));
  EXPECT_EQ(m->Get("x").first, 2);
  // An absent key or a key taken already changes nothing.
  EXPECT_FALSE(m->Rename("b", "y"));
  // Refused even though a exists, because c is taken: a rename must never merge two entries or
  // overwrite one.
  EXPECT_FALSE(m->Rename("a", "c"));
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "x=2", "c=3"}));
  m->Set("b", 4);  // the old key is free again, and new
  EXPECT_EQ(KeysOf(m->All()), (Strings{"a", "x", "c", "b"}));
}

// A plain record without equality or text form, enough to show copies of values and identity of
// references.
struct PlainRec {
  std::string Name;
  std::int64_t N = 0;
};

TEST(MapCore, ZeroKeysAndValues) {
  EXPECT_EQ((sm::GetKey<std::string, std::int64_t>(nullptr)), "");
  EXPECT_EQ((sm::GetValue<std::string, std::int64_t>(nullptr)), 0);
  sm::Map<std::string, PlainRec> m;
  m.Init();
  m.Set("a", PlainRec{"x", 2});
  auto [zero, ok] = m.Get("b");
  EXPECT_FALSE(ok);
  EXPECT_EQ(zero.Name, "");
  EXPECT_EQ(zero.N, 0);
  auto [copy, found] = m.Get("a");
  ASSERT_TRUE(found);
  // Changes only the local copy, so the map still answers 2 on the next line.
  copy.N = 99;
  EXPECT_EQ(m.GetOrZero("a").N, 2);  // values come out as copies
}

TEST(MapCore, ReferenceValuesAndKeys) {
  auto target = std::make_shared<PlainRec>();
  sm::Map<std::string, std::shared_ptr<PlainRec>> m;
  m.Set("a", target);
  // A null reference is a value like any other. Has is the way to tell it from an absent key, as
  // GetOrZero gives null for both.
  m.Set("null", nullptr);
  EXPECT_EQ(m.GetOrZero("a").get(), target.get());
  EXPECT_TRUE(m.Has("null"));

  // References as keys match by identity.
  auto k1 = std::make_shared<PlainRec>(), k2 = std::make_shared<PlainRec>();
  // k1 and k2 refer to records with the same content, so finding only k1 proves that the pointer
  // is compared and not the record.
  sm::Map<std::shared_ptr<PlainRec>, bool> seen;
  seen.Set(k1, true);
  EXPECT_TRUE(seen.Has(k1));
  EXPECT_FALSE(seen.Has(k2));
}

TEST(MapCore, CopyingAMapMakesNewElements) {
  auto m = Abc();
  StrInt copy = *m;
  // Set writes into the existing element, so if the copy shared its elements with m, this 100
  // would show up in m as well.
  copy.Set("a", 100);
  EXPECT_EQ(m->GetOrZero("a"), 1);
  EXPECT_EQ(KeysOf(copy.All()), (Strings{"a", "b", "c"}));
  copy.Delete("b");
  EXPECT_TRUE(m->Has("b"));
}

// Small maps are searched along their list, larger ones through a hash table built when they
// grow: every operation must answer the same on both sides of that boundary, and a map that
// shrinks again, is copied, reset or renamed into keeps answering as the entries say.
TEST(MapCore, LookupsAgreeWithTheEntriesAcrossTheIndexBoundary) {
  for (const int n : {0, 1, 7, 8, 9, 10, 16, 40}) {
    SCOPED_TRACE(n);
    StrInt m;
    // The model: the entries expected, in order. Each change to m is repeated here by hand before
    // the next check, so a step added to the test needs both halves.
    std::vector<std::pair<std::string, std::int64_t>> want;
    // Compares by position and by key, since a stale index could still leave the list right. The
    // length is asserted first, which ends the lambda early, so that At(i) is not null when it is
    // dereferenced.
    const auto check = [&](const StrInt& map) {
      ASSERT_EQ(map.Len(), static_cast<std::int64_t>(want.size()));
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(map.At(static_cast<std::int64_t>(i))->Key, want[i].first);
        const auto [v, ok] = map.Get(want[i].first);
        EXPECT_TRUE(ok) << want[i].first;
        EXPECT_EQ(v, want[i].second) << want[i].first;
      }
      EXPECT_FALSE(map.Has("absent"));
      EXPECT_FALSE(map.Has(""));
    };
    for (int i = 0; i < n; ++i) {
      m.Set("k" + std::to_string(i), i);
      want.emplace_back("k" + std::to_string(i), i);
    }
    check(m);
    // Set of a present key keeps its place; Add moves it last.
    if (n > 0) {
      // With three entries, Set leaves k0, k1, k2 in order with 100 in front, and Add then gives
      // k1, k2, k0 with 200 at the end.
      m.Set("k0", 100);
      want[0].second = 100;
      m.Add("k0", 200);
      want.erase(want.begin());
      want.emplace_back("k0", 200);
      check(m);
    }
    // Rename to a free key, then to a taken key (refused) and to itself (refused).
    if (n > 1) {
      // Needs at least two entries, as k1 does not exist before that. The entry keeps its place,
      // so the model changes only the name.
      EXPECT_TRUE(m.Rename("k1", "renamed"));
      for (auto& [k, v] : want)
        if (k == "k1") k = "renamed";
      EXPECT_FALSE(m.Has("k1"));
      EXPECT_FALSE(m.Rename("renamed", "k0"));
      EXPECT_FALSE(m.Rename("renamed", "renamed"));
      check(m);
    }
    // A copy answers alike and is independent.
    StrInt copy = m;
    check(copy);
    // Shrinking below the boundary: deleted keys are gone, the rest still found.
    for (int i = 2; i < n; i += 2) {
      // Removes the even keys from k2 on. For n = 10 these are k2, k4, k6 and k8, leaving six
      // entries, among them k0 and the renamed one.
      m.Delete("k" + std::to_string(i));
      std::erase_if(want, [&](const auto& p) { return p.first == "k" + std::to_string(i); });
    }
    check(m);
    // Keys added after shrinking, and a key deleted and added again.
    m.Set("late", 7);
    want.emplace_back("late", 7);
    m.Delete("late");
    want.pop_back();
    // The key was deleted just before, so this must make a fresh entry with 8 and not find a
    // leftover of the old one.
    m.Set("late", 8);
    want.emplace_back("late", 8);
    check(m);
    // A walk that deletes the entries still to come hands out none of them.
    Strings walked;
    // On the first entry the consumer deletes all the others, so the walk has to notice deletions
    // made since it began. For n = 0 the only entry is "late" and there is nothing to delete.
    m.All()([&](const std::string& k, std::int64_t) {
      walked.push_back(k);
      if (walked.size() == 1) {
        for (std::size_t i = 1; i < want.size(); ++i) m.Delete(want[i].first);
      }
      return true;
    });
    EXPECT_EQ(walked.size(), 1u);
    // The copy was taken before the deletions, and neither Add of k0 nor the rename changed the
    // count, so it still has all n entries.
    EXPECT_EQ(copy.Len(), static_cast<std::int64_t>(n > 0 ? n : 0));
  }
}

TEST(MapCore, ReservedMapsFindTheirKeys) {
  // Covers no reservation, ones smaller than the 13 entries stored in the end, and a much larger
  // one. The key set before Reserve must be found afterwards too.
  for (const std::size_t reserve : {0u, 4u, 9u, 100u}) {
    SCOPED_TRACE(reserve);
    StrInt m;
    m.Set("before", 1);
    m.Reserve(reserve);
    for (int i = 0; i < 12; ++i) m.Set("k" + std::to_string(i), i);
    EXPECT_EQ(m.GetOrZero("before"), 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.GetOrZero("k" + std::to_string(i)), i);
    EXPECT_EQ(m.Len(), 13);
  }
}

// --- iteration

TEST(MapIteration, EmptyAbsentAndUnknownOrdersHandOutNothing) {
  StrInt uninit;
  auto empty = sm::New<std::string, std::int64_t>();
  auto filled = Abc();
  int calls = 0;
  auto count = [&](const auto&...) {
    ++calls;
    return true;
  };
  // Null, never initialised and initialised but empty all have to behave alike in each kind of
  // walk.
  for (const StrInt* p : {static_cast<const StrInt*>(nullptr), static_cast<const StrInt*>(&uninit),
                          static_cast<const StrInt*>(empty.get())}) {
    sm::All(p)(count);
    sm::Keys(p)(count);
    sm::Values(p)(count);
    for (int order = 0; order < 4; ++order) sm::AllOrdered(p, order)(count);
  }
  // This map has entries, so a count still at zero shows that an order outside 0 to 3 hands out
  // nothing instead of falling back to insertion order.
  filled->AllOrdered(4)(count);
  filled->AllOrdered(-1)(count);
  EXPECT_EQ(calls, 0);
}

TEST(MapIteration, ConsumerStopsTheWalk) {
  auto m = Abc();
  std::vector<std::string> seen;
  m->All()([&](const std::string& k, std::int64_t) {
    seen.push_back(k);
    // The entry on which the consumer returns false has already been handed out, so b is seen and
    // c is not.
    return k != "b";
  });
  EXPECT_EQ(seen, (Strings{"a", "b"}));
  for (int order = 0; order < 4; ++order) {
    int calls = 0;
    m->AllOrdered(order)([&](const std::string&, std::int64_t) {
      ++calls;
      return false;
    });
    EXPECT_EQ(calls, 1) << order;
  }
  int keys = 0, values = 0;
  // The counter reaches 1 (1 < 2, go on) and then 2 (2 < 2 fails, stop), which makes two calls;
  // the values walk below stops after its first.
  m->Keys()([&](const std::string&) { return ++keys < 2; });
  m->Values()([&](std::int64_t) { return ++values < 1; });
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(values, 1);
}

TEST(MapIteration, OrdersOfTextKeys) {
  auto m = sm::New<std::string, std::int64_t>();
  for (const char* k : {"b", "B", "ab", "a"}) m->Set(k, 0);
  EXPECT_EQ(KeysOf(m->AllOrdered(sm::OrderInsertion)), (Strings{"b", "B", "ab", "a"}));
  EXPECT_EQ(KeysOf(m->AllOrdered(sm::OrderInsertionReverse)), (Strings{"a", "ab", "B", "b"}));
  // Keys compare byte by byte: B is 66 and a is 97, so upper case comes first, and a comes before
  // ab as its prefix.
  EXPECT_EQ(KeysOf(m->AllOrdered(sm::OrderKeyAscending)), (Strings{"B", "a", "ab", "b"}));
  EXPECT_EQ(KeysOf(m->AllOrdered(sm::OrderKeyDescending)), (Strings{"b", "ab", "a", "B"}));
  // Sorted walks must leave the map's own order alone, hence the second look at the insertion
  // order.
  EXPECT_EQ(KeysOf(m->All()), (Strings{"b", "B", "ab", "a"}));
}

TEST(MapIteration, IntegerKeysSortAsText) {
  sm::Map<std::int64_t, std::string> m;
  for (std::int64_t k : {9, 10, -1, 2, -2}) m.Set(k, "");
  // Numbers are compared in their text form: "10" comes before "2" because 1 is less than 2, and
  // "-1" before "-2" for the same reason.
  EXPECT_EQ(KeysOf(m.AllOrdered(sm::OrderKeyAscending)), (Strings{"-1", "-2", "10", "2", "9"}));
  EXPECT_EQ(sm::compareKeys<std::int64_t>(10, 9), -1);
  EXPECT_EQ(sm::compareKeys<std::string>("a", "a"), 0);
  // The byte 0xff counts as 255 here and sorts after a; read as a signed char it would be -1 and
  // sort before it.
  EXPECT_EQ(sm::compareKeys<std::string>("\xff", "a"), 1);  // unsigned bytes
}

TEST(MapIteration, HTTPMethodKeysAreDistinctByCase) {
  sm::Map<HTTPMethod, std::int64_t> m;
  m.Set(HTTPMethod("get"), 1);
  m.Set(HTTPMethod("GET"), 2);
  EXPECT_EQ(m.Len(), 2);
  EXPECT_EQ(KeysOf(m.AllOrdered(sm::OrderKeyAscending)), (Strings{"GET", "get"}));
}

TEST(MapIteration, SameIteratorTwiceGivesTheSameWalk) {
  auto m = Abc();
  for (int order = 0; order < 4; ++order) {
    // One iterator object is walked twice per order, so it must start afresh each time and keep no
    // position.
    auto it = m->AllOrdered(order);
    EXPECT_EQ(Pairs(it), Pairs(it)) << order;
  }
}

// Changes made by the consumer while walking a, b, c; `then` is the next walk.
struct MutationCase {
  const char* name;
  // Called after the entry at the given key has been noted, so a change affects only what the walk
  // hands out later.
  std::function<void(StrInt&, const std::string& at)> change;
  Strings walk;
  Strings then;
};

TEST(MapIteration, ChangesDuringAWalk) {
  // A walk covers the entries present when it starts, so d is not seen until the next one.
  // Deleting b makes the walk skip it, and Set writes into the element still to come, giving 20.
  // After Add, or Delete followed by Set, b has a new element at the end, yet the walk still hands
  // out the old b=2 in its old place, and only once.
  const MutationCase cases[] = {
      {"delete ahead", [](StrInt& m, const std::string& at) { if (at == "a") m.Delete("b"); },
       {"a=1", "c=3"}, {"a=1", "c=3"}},
      {"set ahead", [](StrInt& m, const std::string& at) { if (at == "a") m.Set("b", 20); },
       {"a=1", "b=20", "c=3"}, {"a=1", "b=20", "c=3"}},
      {"add ahead", [](StrInt& m, const std::string& at) { if (at == "a") m.Add("b", 20); },
       {"a=1", "b=2", "c=3"}, {"a=1", "c=3", "b=20"}},
      {"delete then set", [](StrInt& m, const std::string& at) { if (at == "a") { m.Delete("b"); m.Set("b", 20); } },
       {"a=1", "b=2", "c=3"}, {"a=1", "c=3", "b=20"}},
      {"new key", [](StrInt& m, const std::string& at) { if (at == "a") m.Set("d", 4); },
       {"a=1", "b=2", "c=3"}, {"a=1", "b=2", "c=3", "d=4"}},
      {"delete each", [](StrInt& m, const std::string& at) { m.Delete(at); }, {"a=1", "b=2", "c=3"}, {}},
  };
  for (const auto& tc : cases) {
    auto m = Abc();
    Strings walk;
    // The entry is recorded before the change is made, which is why "delete each" still lists all
    // three pairs and leaves the map empty.
    m->All()([&](const std::string& k, const std::int64_t& v) {
      walk.push_back(k + "=" + std::to_string(v));
      tc.change(*m, k);
      return true;
    });
    EXPECT_EQ(walk, tc.walk) << tc.name;
    EXPECT_EQ(Pairs(m->All()), tc.then) << tc.name;
  }
}

TEST(MapIteration, IteratorMadeEarlierSeesLaterKeys) {
  auto m = Abc();
  // The iterator reads the map when it is run and not when it is made, so d is included. Only keys
  // added during a walk are left out of it.
  auto it = m->All();
  m->Set("d", 4);
  EXPECT_EQ(KeysOf(it), (Strings{"a", "b", "c", "d"}));
}

TEST(MapIteration, SortedWalkPassesOverDeletedKeys) {
  auto m = Abc();
  Strings walk;
  m->AllOrdered(sm::OrderKeyDescending)([&](const std::string& k, std::int64_t) {
    walk.push_back(k);
    // The sorted sequence is c, b, a. Deleting a while at c means that the walk must check each
    // entry again before handing it out.
    if (k == "c") m->Delete("a");
    return true;
  });
  EXPECT_EQ(walk, (Strings{"c", "b"}));
}

}  // namespace
}  // namespace sequencedmap_test
