/*
 * Checks the type-erased side of the ordered map, where keys and values travel as AnyValue or
 * AnyRef instead of K and V. SetUntyped returns an error naming the expected and the actual type,
 * while SetAny, AddAny and DeleteAny skip a mismatch without a report. The same operations are
 * then reached through reflection: a type's descriptor yields a table of operations, and each one
 * called takes the object's address first. Absent maps go through free functions, since there is
 * no object to call a member on. A support::Error converts to true on failure, so EXPECT_FALSE
 * around a setter that returns one asserts success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/sequencedmap/testutil_test.h"
#include "support/yaml/node.h"

namespace sequencedmap_test {
namespace {

namespace rf = support::reflect;
using Nodes = sm::Map<std::string, support::yaml::NodePtr>;
using Anys = sm::Map<std::string, AnyValue>;

// Wraps a std::string and not the char pointer itself, because the map matches keys by exact type
// and a held pointer would not count as a string key.
AnyValue S(const char* s) { return AnyValue(std::string(s)); }

TEST(MapUntyped, SetUntypedChecksExactTypes) {
  StrInt m;
  m.Init();
  // The value has to be spelled std::int64_t{1}: a plain 1 is held as int and is refused, as the
  // cases below show.
  EXPECT_FALSE(m.SetUntyped(S("a"), AnyValue(std::int64_t{1})));
  EXPECT_EQ(m.GetOrZero("a"), 1);

  struct Case {
    AnyValue key, value;
    const char* message;
  };
  // Each message gives the expected type, the held type and the held value as text. An empty
  // AnyValue has neither type nor value, so both print as <nil>.
  const Case cases[] = {
      {AnyValue(1), AnyValue(std::int64_t{1}), "expected key to be of type string, got int (value: 1)"},
      {AnyValue(HTTPMethod("get")), AnyValue(std::int64_t{1}),
       "expected key to be of type string, got openapi.HTTPMethod (value: get)"},
      {S("b"), AnyValue(1), "expected value to be of type int64, got int (value: 1)"},
      {S("b"), S("x"), "expected value to be of type int64, got string (value: x)"},
      {AnyValue(1), S("x"), "expected key to be of type string, got int (value: 1)"},  // key first
      {AnyValue(), AnyValue(), "expected key to be of type string, got <nil> (value: <nil>)"},
  };
  for (const auto& tc : cases) {
    support::Error err = m.SetUntyped(tc.key, tc.value);
    ASSERT_TRUE(err) << tc.message;
    EXPECT_EQ(err.Message(), tc.message);
  }
  EXPECT_EQ(m.Len(), 1);  // every refusal left the map as it was

  // On absent and uninitialised maps a mismatch is reported the same way.
  StrInt uninit;
  // The value is wrong here too, yet the message of cases[0] fits, because the key is refused
  // first and the value is never mentioned.
  EXPECT_EQ(uninit.SetUntyped(AnyValue(1), S("x")).Message(), cases[0].message);
  EXPECT_EQ((sm::SetUntyped<std::string, std::int64_t>(nullptr, AnyValue(1), S("x")).Message()), cases[0].message);
  // A refused call must not initialise the map as a side effect.
  EXPECT_FALSE(uninit.IsInitialized());
}

// Keys match by type, not by characters: HTTPMethod("get") and the string "get" read the same, but
// neither is accepted where the other is the key type.
TEST(MapUntyped, SetUntypedOnDistinctTextKeysAndReferenceValues) {
  sm::Map<HTTPMethod, std::int64_t> byMethod;
  byMethod.Init();
  EXPECT_EQ(byMethod.SetUntyped(S("get"), AnyValue(std::int64_t{1})).Message(),
            "expected key to be of type openapi.HTTPMethod, got string (value: get)");
  EXPECT_FALSE(byMethod.SetUntyped(AnyValue(HTTPMethod("get")), AnyValue(std::int64_t{1})));

  Nodes nodes;
  nodes.Init();
  // An empty AnyValue carries no type, so it cannot stand for a null node. A null NodePtr inside
  // an AnyValue does carry the type, and is stored as a present entry with a null value.
  EXPECT_EQ(nodes.SetUntyped(S("a"), AnyValue()).Message(),
            "expected value to be of type *yaml.Node, got <nil> (value: <nil>)");
  EXPECT_FALSE(nodes.SetUntyped(S("a"), AnyValue(support::yaml::NodePtr())));  // a held null matches
  EXPECT_TRUE(nodes.Has("a"));
  EXPECT_EQ(nodes.GetOrZero("a"), nullptr);
}

// With AnyValue as the value type, a value of whatever type is stored as given, but an empty one
// is refused by the untyped setters. The typed Set accepts it, so an entry can still hold an empty
// value.
TEST(MapUntyped, MapOfUntypedValues) {
  Anys m;
  m.Init();
  EXPECT_FALSE(m.SetUntyped(S("a"), AnyValue(std::int64_t{1})));
  EXPECT_FALSE(m.SetUntyped(S("b"), S("x")));
  // The expected type prints as <nil> as well, because such a map has no value descriptor;
  // GetValueType returns null further down.
  EXPECT_EQ(m.SetUntyped(S("c"), AnyValue()).Message(), "expected value to be of type <nil>, got <nil> (value: <nil>)");
  // Both calls drop the empty value silently, so "c" never becomes an entry.
  m.SetAny(S("c"), AnyValue());
  m.AddAny(S("c"), AnyValue());
  EXPECT_FALSE(m.Has("c"));

  auto [a, ok] = m.GetAny(S("a"));
  ASSERT_TRUE(ok);
  ASSERT_NE(a.As<std::int64_t>(), nullptr);  // the stored value itself, not wrapped again
  EXPECT_EQ(*a.As<std::int64_t>(), 1);

  // This must go through the typed Set, as the untyped setters turn an empty value away.
  m.Set("empty", AnyValue());
  auto [e, found] = m.GetAny(S("empty"));
  EXPECT_TRUE(found);
  EXPECT_TRUE(e.Empty());
  auto [e2, found2] = m.GetUntyped(S("empty"));
  EXPECT_TRUE(found2);
  EXPECT_TRUE(e2.Empty());
  EXPECT_EQ(m.GetValueType(), nullptr);
  // A missing key and a stored empty value both come back empty. Only the second member of the
  // pair tells them apart.
  EXPECT_TRUE(m.GetUntyped(S("missing")).first.Empty());
}

TEST(MapUntyped, SetAnyAddAnyDeleteAny) {
  auto m = Abc();
  // First a wrong key type, then a wrong value type (int, not int64). Both calls are ignored, so
  // "a" is still 1 in the walk.
  m->SetAny(AnyValue(1), AnyValue(std::int64_t{5}));
  m->SetAny(S("a"), AnyValue(5));
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "b=2", "c=3"}));
  m->SetAny(S("a"), AnyValue(std::int64_t{5}));
  EXPECT_EQ(Pairs(m->All()), (Strings{"a=5", "b=2", "c=3"}));
  // SetAny changed "a" in its first place, whereas AddAny moves a present key to the end: a=5,
  // b=2, c=3 becomes b=2, c=3, a=6.
  m->AddAny(S("a"), AnyValue(std::int64_t{6}));
  EXPECT_EQ(Pairs(m->All()), (Strings{"b=2", "c=3", "a=6"}));

  sm::Map<std::string, std::string> text;
  text.Set("1", "one");
  // The int 1 is not converted to the text "1", so the entry survives until it is deleted with a
  // string key.
  text.DeleteAny(AnyValue(1));
  EXPECT_TRUE(text.Has("1"));
  text.DeleteAny(S("1"));
  EXPECT_FALSE(text.Has("1"));
}

TEST(MapUntyped, GetAnyAndGetUntyped) {
  auto m = Abc();
  // The two getters differ on a key of the wrong type: GetAny gives an empty value, GetUntyped
  // gives the zero of the value type, here an int64 0. Both report false.
  auto [mis, ok1] = m->GetAny(AnyValue(1));
  EXPECT_TRUE(mis.Empty());
  EXPECT_FALSE(ok1);
  auto [zero, ok2] = m->GetUntyped(AnyValue(1));
  ASSERT_NE(zero.As<std::int64_t>(), nullptr);
  EXPECT_EQ(*zero.As<std::int64_t>(), 0);
  EXPECT_FALSE(ok2);
  // When the key has the right type and is merely missing, GetAny also returns a held int64 and
  // not an empty value.
  auto [missing, ok3] = m->GetAny(S("zz"));
  ASSERT_NE(missing.As<std::int64_t>(), nullptr);
  EXPECT_FALSE(ok3);

  // Reference values: the zero is a held null, which is not empty.
  Nodes nodes;
  // The result holds a NodePtr that is null: Empty() is false because a type is held, IsNil() is
  // true because the pointer is null.
  auto [nz, ok4] = nodes.GetUntyped(AnyValue(1));
  EXPECT_FALSE(nz.Empty());
  EXPECT_TRUE(nz.IsNil());
  EXPECT_FALSE(ok4);

  // Absent maps.
  auto [an, ok5] = sm::GetAny<std::string, std::int64_t>(nullptr, S("a"));
  ASSERT_NE(an.As<std::int64_t>(), nullptr);
  EXPECT_FALSE(ok5);
  // An absent map keeps the same split for a key of the wrong type: empty from GetAny, a typed
  // zero from GetUntyped.
  EXPECT_TRUE((sm::GetAny<std::string, std::int64_t>(nullptr, AnyValue(1)).first.Empty()));
  EXPECT_NE((sm::GetUntyped<std::string, std::int64_t>(nullptr, AnyValue(1)).first.As<std::int64_t>()), nullptr);
}

struct NamedRec {
  std::string Name;
};
VANTOREL_RECORD(NamedRec, "sequencedmap_test.Rec", VANTOREL_FIELD(Name, ""));

// Both getters hand out a copy of the record, so changing it does not reach the map. To write into
// a stored value, use the reference that SlotUntyped returns.
TEST(MapUntyped, RecordsComeOutAsCopies) {
  sm::Map<std::string, NamedRec> m;
  m.Set("a", NamedRec{"x"});
  auto [v, ok] = m.GetAny(S("a"));
  ASSERT_TRUE(ok);
  v.As<NamedRec>()->Name = "changed";
  EXPECT_EQ(m.GetOrZero("a").Name, "x");
  auto [u, ok2] = m.GetUntyped(S("a"));
  ASSERT_TRUE(ok2);
  u.As<NamedRec>()->Name = "changed";
  EXPECT_EQ(m.GetOrZero("a").Name, "x");
}

TEST(MapUntyped, KeysAnyRoundTripsKeys) {
  sm::Map<HTTPMethod, std::int64_t> m;
  m.Set(HTTPMethod("a"), 1);
  m.Set(HTTPMethod("b"), 2);
  m.Set(HTTPMethod("c"), 3);
  std::vector<std::string> keys;
  m.KeysAny()([&](const AnyValue& k) {
    // The key keeps its own type, HTTPMethod, rather than turning into a plain string. That is
    // what lets the visitor pass it straight back to GetAny on the next line.
    EXPECT_EQ(k.Type(), &rf::TypeOf<HTTPMethod>());
    EXPECT_TRUE(m.GetAny(k).second);
    keys.push_back(k.String());
    return true;
  });
  EXPECT_EQ(keys, (Strings{"a", "b", "c"}));
}

TEST(MapUntyped, AllUntypedFollowsTheWalkRules) {
  auto m = Abc();
  Strings seen;
  m->AllUntyped()([&](const AnyValue& k, const AnyValue& v) {
    seen.push_back(k.String() + "=" + v.String());
    // Removes an entry that the walk has not reached yet. It stands on "a" at that moment, so "b"
    // is not visited and the walk goes on to "c".
    if (k.String() == "a") m->DeleteAny(S("b"));
    return true;
  });
  EXPECT_EQ(seen, (Strings{"a=1", "c=3"}));

  seen.clear();
  m->AllUntyped()([&](const AnyValue& k, const AnyValue&) {
    seen.push_back(k.String());
    // Here the entry being visited is removed, and the walk must still find its way onward. "b" is
    // already gone, so "a" and "c" are seen and the map ends up empty.
    m->DeleteAny(k);
    return true;
  });
  EXPECT_EQ(seen, (Strings{"a", "c"}));
  EXPECT_EQ(m->Len(), 0);

  int calls = 0;
  // The map is owned by a temporary shared_ptr, which lives until the end of this whole statement,
  // so the walk may use it. Returning false stops the walk after the first pair.
  Abc()->AllUntyped()([&](const AnyValue&, const AnyValue&) {
    ++calls;
    return false;
  });
  EXPECT_EQ(calls, 1);

  StrInt uninit;
  // None of these four walks has anything to visit. A single visitor call would raise calls above
  // the 1 left by the walk before them.
  sm::KeysAny<std::string, std::int64_t>(nullptr)([&](const AnyValue&) { return ++calls > 0; });
  sm::AllUntyped<std::string, std::int64_t>(nullptr)([&](const AnyValue&, const AnyValue&) { return ++calls > 0; });
  uninit.KeysAny()([&](const AnyValue&) { return ++calls > 0; });
  uninit.AllUntyped()([&](const AnyValue&, const AnyValue&) { return ++calls > 0; });
  EXPECT_EQ(calls, 1);
}

TEST(MapUntyped, TypeDescriptorsDependOnTypesOnly) {
  StrInt uninit;
  auto filled = Abc();
  // Descriptors are compared by address. They come from the key and value types alone, so an
  // uninitialised or absent map answers just as a filled one does.
  EXPECT_EQ(uninit.GetKeyType(), &rf::TypeOf<std::string>());
  EXPECT_EQ(filled->GetKeyType(), uninit.GetKeyType());
  EXPECT_EQ(filled->GetValueType(), &rf::TypeOf<std::int64_t>());
  EXPECT_EQ(uninit.GetValueType(), filled->GetValueType());
  const StrInt* absent = nullptr;
  EXPECT_EQ(sm::GetKeyType(absent), filled->GetKeyType());
  EXPECT_EQ(sm::GetValueType(absent), filled->GetValueType());
  // On an absent map these calls must simply return; the test passes by getting past them.
  sm::Init<std::string, std::int64_t>(nullptr);
  sm::SetAny<std::string, std::int64_t>(nullptr, S("a"), AnyValue(std::int64_t{1}));  // nothing to store into
}

// The model layer's road: from a field's run-time description, without K and V.
struct Holder {
  // Starts out null, so it has to be created before use, while the map below exists as soon as the
  // Holder does.
  std::shared_ptr<StrInt> Map;
  StrInt Inline;
};
VANTOREL_RECORD(Holder, "sequencedmap_test.Holder", VANTOREL_FIELD(Map, ""), VANTOREL_FIELD(Inline, ""));

TEST(MapUntyped, ReflectionFindsTheInterface) {
  const auto& t = rf::TypeOf<StrInt>();
  EXPECT_EQ(t.Name(), "sequencedmap.Map[string, int64]");
  EXPECT_TRUE(t.OffersByReference<openapi::interfaces::SequencedMapInterface>());
  EXPECT_TRUE(t.OffersByReference<openapi::jsonpointer::KeyNavigable>());
  EXPECT_TRUE(rf::TypeOf<std::shared_ptr<StrInt>>().Offers<openapi::interfaces::SequencedMapInterface>());
  EXPECT_EQ(rf::TypeOf<std::shared_ptr<StrInt>>().Name(), "*sequencedmap.Map[string, int64]");

  Holder h;
  rf::AnyRef field = rf::AnyRef::Of(h).FieldByName("Map");
  // h.Map is null at this point. EnsureElem creates the map and returns a reference to it, and the
  // later check of h.Map confirms that the field owns what was created.
  rf::AnyRef map = field.EnsureElem();
  const auto* ops = map.Ops<openapi::interfaces::SequencedMapInterface>();
  ASSERT_NE(ops, nullptr);
  EXPECT_FALSE(ops->IsInitialized(map.Address()));
  ops->Init(map.Address());
  EXPECT_FALSE(ops->SetUntyped(map.Address(), S("b"), AnyValue(std::int64_t{2})));
  EXPECT_FALSE(ops->SetUntyped(map.Address(), S("a"), AnyValue(std::int64_t{1})));
  // The refused value is reported as an error, and "a" keeps the 1 stored just before.
  EXPECT_TRUE(ops->SetUntyped(map.Address(), S("a"), S("x")));
  EXPECT_EQ(ops->Len(map.Address()), 2);
  EXPECT_EQ(ops->GetValueType(map.Address()), &rf::TypeOf<std::int64_t>());
  Strings keys;
  ops->KeysAny(map.Address())([&](const AnyValue& k) {
    keys.push_back(k.String());
    return true;
  });
  EXPECT_EQ(keys, (Strings{"b", "a"}));
  ASSERT_TRUE(h.Map);
  EXPECT_EQ(Pairs(h.Map->All()), (Strings{"b=2", "a=1"}));

  rf::AnyRef inl = rf::AnyRef::Of(h).FieldByName("Inline");
  const auto* iops = inl.Ops<openapi::interfaces::SequencedMapInterface>();
  ASSERT_NE(iops, nullptr);
  // Inline was never initialised, yet the entry is stored, so a matching set needs no Init before
  // it.
  iops->SetAny(inl.Address(), S("z"), AnyValue(std::int64_t{26}));
  EXPECT_EQ(h.Inline.GetOrZero("z"), 26);
  iops->DeleteAny(inl.Address(), S("z"));
  EXPECT_FALSE(iops->GetAny(inl.Address(), S("z")).second);
}

// A record built on an ordered map beside another base that lists capabilities of its own (a
// JSON writer), and one listing its own beside the map: each offers the map's view as well,
// working on the record (the map base lies behind the other base's bytes).
struct JSONWriterBase {
  using VantorelCapabilities = rf::Capabilities<rf::JSONEncoder>;
  std::string Prefix = "w";
  support::Result<std::string> MarshalJSON() const { return "\"" + Prefix + "\""; }
};
VANTOREL_RECORD(JSONWriterBase, "sequencedmap_test.JSONWriterBase", VANTOREL_FIELD(Prefix, ""));
using StrStrMap = sm::Map<std::string, std::string>;
// The map is the second base, so its address normally differs from the record's.
struct WriterAndMap : JSONWriterBase, StrStrMap {
  bool Flag = false;
};
VANTOREL_RECORD(WriterAndMap, "sequencedmap_test.WriterAndMap", VANTOREL_BASE(JSONWriterBase, ""),
                VANTOREL_BASE(StrStrMap, ""), VANTOREL_FIELD(Flag, ""));
struct OwnListAndMap : StrStrMap {
  using VantorelCapabilities = rf::Capabilities<rf::JSONEncoder>;
  std::string Label;
  support::Result<std::string> MarshalJSON() const { return "\"" + Label + "\""; }
};
VANTOREL_RECORD(OwnListAndMap, "sequencedmap_test.OwnListAndMap", VANTOREL_BASE(StrStrMap, ""),
                VANTOREL_FIELD(Label, ""));

TEST(MapUntyped, RecordsOfSeveralListingBasesOfferEveryBasesView) {
  using SMI = openapi::interfaces::SequencedMapInterface;
  const auto& both = rf::TypeOf<WriterAndMap>();
  EXPECT_TRUE(both.OffersByReference<SMI>());
  EXPECT_TRUE(both.OffersByReference<openapi::jsonpointer::KeyNavigable>());
  // Two bases write JSON, so the record has no one writer of its own: not offered.
  EXPECT_FALSE(both.OffersByReference<rf::JSONEncoder>());
  WriterAndMap w;
  rf::AnyRef r = rf::AnyRef::Of(w);
  const auto* ops = r.Ops<SMI>();
  ASSERT_NE(ops, nullptr);
  // The address passed is that of the whole record, so the operation has to find the map base
  // inside it. Without that adjustment it would write over the other base, which the later check
  // on w.Prefix would catch.
  ops->Init(r.Address());
  EXPECT_FALSE(ops->SetUntyped(r.Address(), S("b"), S("2")));
  EXPECT_FALSE(ops->SetUntyped(r.Address(), S("a"), S("1")));
  EXPECT_EQ(Pairs(w.All()), (Strings{"b=2", "a=1"}));
  EXPECT_EQ(w.Prefix, "w");  // the other base is untouched
  EXPECT_EQ(ops->Len(r.Address()), 2);

  const auto& own = rf::TypeOf<OwnListAndMap>();
  EXPECT_TRUE(own.OffersByReference<SMI>());
  // The record's own list names only JSONEncoder, yet the map's view is offered too, so the list
  // adds to what the base brings. Its own MarshalJSON also settles which writer applies, unlike in
  // WriterAndMap.
  ASSERT_TRUE(own.OffersByReference<rf::JSONEncoder>());
  OwnListAndMap o;
  o.Label = "own";
  rf::AnyRef ro = rf::AnyRef::Of(o);
  EXPECT_EQ(*ro.Ops<rf::JSONEncoder>()->MarshalJSON(ro.Address()), "\"own\"");
  ro.Ops<SMI>()->SetAny(ro.Address(), S("k"), S("v"));
  EXPECT_EQ(o.GetOrZero("k"), "v");
}

// The in-place view: entries handed by reference in order, and value places made or found by
// key text (a present key keeps its place).
TEST(MapUntyped, InPlaceView) {
  StrInt m;
  m.Reserve(4);
  // Makes the entry, as "a" is not there yet, and returns a reference to its value. Reserve is the
  // only call before it; no Init is needed.
  rf::AnyRef a = m.SlotUntyped("a");
  ASSERT_TRUE(a.Valid());
  ASSERT_FALSE(a.SetInt(1));
  ASSERT_FALSE(m.SlotUntyped("b").SetInt(2));
  // Finds the existing entry and overwrites 1 with 3, so three slot calls leave two entries.
  ASSERT_FALSE(m.SlotUntyped("a").SetInt(3));
  EXPECT_EQ(m.Len(), 2);
  std::vector<std::string> seen;
  EXPECT_TRUE(m.WalkRefs([&](rf::AnyRef k, rf::AnyRef v) {
    seen.push_back(std::string(k.Text()) + "=" + std::to_string(v.Int()));
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a=3", "b=2"}));
  // A hint names where the entry is expected; a wrong or stale one still finds it by key, and
  // a new key still goes last.
  EXPECT_EQ(m.SlotUntyped("b", 1).Address(), m.SlotUntyped("b").Address());
  // Position 0 holds "a", so this hint is wrong. The address must still be that of the value of
  // "b".
  EXPECT_EQ(m.SlotUntyped("b", 0).Address(), m.SlotUntyped("b").Address());
  // The hint points at "a", but "c" is a new key: it goes to the end, and "a" keeps its 3.
  ASSERT_FALSE(m.SlotUntyped("c", 0).SetInt(4));
  EXPECT_EQ(KeysOf(m.All()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.GetOrZero("a"), 3);

  sm::Map<std::int64_t, std::string> numbers;
  EXPECT_FALSE(numbers.SlotUntyped("1").Valid()) << "keys not made from text";
  Anys untyped;
  // A map of AnyValue offers no in-place view. It says so through an invalid reference or a false
  // result, so callers must test these before going on.
  EXPECT_FALSE(untyped.SlotUntyped("a").Valid());
  EXPECT_FALSE(untyped.WalkRefs([](rf::AnyRef, rf::AnyRef) { return true; }));
  const auto* ops = rf::TypeOf<StrInt>().Ops<openapi::interfaces::SequencedMapInterface>();
  ASSERT_NE(ops, nullptr);
  EXPECT_NE(ops->WalkRefs, nullptr);
  EXPECT_NE(ops->SlotUntyped, nullptr);
  EXPECT_NE(ops->Reserve, nullptr);
}

}  // namespace
}  // namespace sequencedmap_test
