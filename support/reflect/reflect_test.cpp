#include "support/reflect/reflect.h"

#include <chrono>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "support/format.h"
#include "support/reflect/yaml_node.h"

namespace fixture {

namespace sr = support::reflect;

// A capability offered through a reference only (it changes the value).
struct Resetter {
  static constexpr std::string_view Name = "Resetter";
  struct Ops {
    void (*Reset)(void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) { t.Reset(); };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) { static_cast<T*>(s)->Reset(); }};
  }
};

// A capability offered by values too (it only reads).
struct Labeller {
  static constexpr std::string_view Name = "Labeller";
  struct Ops {
    std::string (*Label)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.Label() } -> std::convertible_to<std::string>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) { return static_cast<const T*>(s)->Label(); }};
  }
};

// Listed by a type but never offered by any: detection must drop it.
struct Never {
  static constexpr std::string_view Name = "Never";
  struct Ops {
    int unused;
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) { t.NoSuchOperation(); };
  template <class T>
  static constexpr Ops Make() {
    return {0};
  }
};

VANTOREL_TEXT(HTTPMethod, "openapi.HTTPMethod");
VANTOREL_TEXT(Expression, "expression.Expression");

struct CoreBase;
VANTOREL_DECLARE(CoreBase);
struct CoreBase {
  using VantorelCapabilities = sr::Capabilities<Labeller, Resetter, Never>;
  std::string Label() const { return "core:" + ModelName; }
  void Reset() { ModelName.clear(); }
  std::string ModelName;
};

struct Server;
VANTOREL_DECLARE(Server);
struct Server {
  std::string URL;
  std::optional<std::string> Description;
  bool operator==(const Server&) const = default;
};

enum class Color : std::uint8_t { Red, Green };

struct Info;
VANTOREL_DECLARE(Info);
struct Info : CoreBase {
  std::string Title;
  std::optional<std::string> Description;
  std::vector<Server> Servers;
  std::map<std::string, int> Counts;
  std::shared_ptr<Server> Primary;
  std::array<int, 3> Triple{};
  sr::AnyValue Extra;
  HTTPMethod Method;
  std::int8_t Small = 0;
  unsigned long Big = 0;
  bool Flag = false;
  double Ratio = 0;
  float Half = 0;
  std::complex<double> Wave;
  Color Shade = Color::Red;
  std::unordered_map<std::string, std::string> Labels;
  std::string cache;  // not exported
  std::map<std::string, std::string> Extensions;
};

struct Plain;
VANTOREL_DECLARE(Plain);
struct Plain {
  int A = 0;
};

struct Holder;
VANTOREL_DECLARE(Holder);
struct Holder {
  Server Embedded;
  Plain P;
};

VANTOREL_RECORD(Server, "openapi.Server", VANTOREL_FIELD(URL, "key:url required:true"),
                VANTOREL_FIELD(Description, R"(key:"description" yaml:"description,omitempty")"));
VANTOREL_RECORD(Info, "openapi.Info", VANTOREL_BASE(CoreBase, "model:info"), VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Counts, "key:counts"), VANTOREL_FIELD(Primary, "key:primary"),
                VANTOREL_FIELD(Triple, ""), VANTOREL_FIELD(Extra, ""), VANTOREL_FIELD(Method, "key:method"),
                VANTOREL_FIELD(Small, ""), VANTOREL_FIELD(Big, ""), VANTOREL_FIELD(Flag, ""), VANTOREL_FIELD(Ratio, ""),
                VANTOREL_FIELD(Half, ""), VANTOREL_FIELD(Wave, ""), VANTOREL_FIELD(Shade, ""),
                VANTOREL_FIELD(Labels, ""), VANTOREL_FIELD(cache, ""), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(CoreBase, "marshaller.CoreModel", VANTOREL_FIELD(ModelName, ""));
VANTOREL_RECORD(Plain, "fixture.Plain", VANTOREL_FIELD(A, ""));
VANTOREL_RECORD(Holder, "fixture.Holder", VANTOREL_EMBED(Embedded, ""), VANTOREL_FIELD(P, ""));

// A record that refers to itself through lists and references.
struct Schema {
  std::string Type;
  std::vector<std::shared_ptr<Schema>> AllOf;
  std::shared_ptr<Schema> Items;
  std::map<std::string, Schema> Properties;
};
VANTOREL_RECORD(Schema, "oas3.Schema", VANTOREL_FIELD(Type, "key:type"), VANTOREL_FIELD(AllOf, "key:allOf"),
                VANTOREL_FIELD(Items, "key:items"), VANTOREL_FIELD(Properties, "key:properties"));

struct First {
  std::int64_t X = 0;
};
struct Second {
  std::string Y;
};
struct TwoBases : First, Second {
  int Z = 0;
};
VANTOREL_RECORD(First, "fixture.First", VANTOREL_FIELD(X, ""));
VANTOREL_RECORD(Second, "fixture.Second", VANTOREL_FIELD(Y, ""));
VANTOREL_RECORD(TwoBases, "fixture.TwoBases", VANTOREL_BASE(First, ""), VANTOREL_BASE(Second, ""), VANTOREL_FIELD(Z, ""),
                VANTOREL_FIELD(X, "key:x"));

// Default member initializers are part of the zero value a reset restores.
struct Defaults {
  int Port = 8080;
  std::string Host = "localhost";
  std::vector<Server> Servers;
  std::map<std::string, Server> Named;
  std::optional<Server> Backup;
  std::shared_ptr<Server> Shared;
};
VANTOREL_RECORD(Defaults, "fixture.Defaults", VANTOREL_FIELD(Port, ""), VANTOREL_FIELD(Host, ""),
                VANTOREL_FIELD(Servers, ""), VANTOREL_FIELD(Named, ""), VANTOREL_FIELD(Backup, ""),
                VANTOREL_FIELD(Shared, ""));

// Forgets a member: its description reports that instead of copying the record partly.
struct Forgetful {
  std::string Kept;
  std::string Forgotten;
  int Last = 0;
};
VANTOREL_RECORD(Forgetful, "fixture.Forgetful", VANTOREL_FIELD(Kept, ""), VANTOREL_FIELD(Last, ""));

// Generic records: every instance is described by one declaration.
template <class T>
struct Node {
  std::string Key;
  T Value{};
  bool Present = false;
};
VANTOREL_TEMPLATE_RECORD((template <class T>), (Node<T>), sr::GenericName("marshaller.Node", {&sr::TypeOf<T>()}),
                         VANTOREL_FIELD(Key, "key:k"), VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Present, ""));

template <class K, class V>
struct OrderedMap {
  std::map<K, std::size_t> m;
  std::vector<V> l;
};
VANTOREL_TEMPLATE_RECORD((template <class K, class V>), (OrderedMap<K, V>),
                         sr::GenericName("sequencedmap.Map", {&sr::TypeOf<K>(), &sr::TypeOf<V>()}),
                         VANTOREL_FIELD(m, ""), VANTOREL_FIELD(l, ""));

// Two bases that list capabilities, and a record listing its own beside a listing base.
struct Labelled {
  using VantorelCapabilities = sr::Capabilities<Labeller>;
  std::string Name;
  std::string Label() const { return "label:" + Name; }
};
struct Resettable {
  using VantorelCapabilities = sr::Capabilities<Resetter>;
  int Count = 0;
  void Reset() { Count = 0; }
};
struct BothListing : Labelled, Resettable {
  bool Flag = false;
};
VANTOREL_RECORD(Labelled, "fixture.Labelled", VANTOREL_FIELD(Name, ""));
VANTOREL_RECORD(Resettable, "fixture.Resettable", VANTOREL_FIELD(Count, ""));
VANTOREL_RECORD(BothListing, "fixture.BothListing", VANTOREL_BASE(Labelled, ""), VANTOREL_BASE(Resettable, ""),
                VANTOREL_FIELD(Flag, ""));
struct OwnBeside : Labelled {
  using VantorelCapabilities = sr::Capabilities<Resetter>;
  int Count = 0;
  void Reset() { Count = 0; }
};
VANTOREL_RECORD(OwnBeside, "fixture.OwnBeside", VANTOREL_BASE(Labelled, ""), VANTOREL_FIELD(Count, ""));

// A value described with no fields that copies itself (as the ordered map does), held by value
// in a record and as a base.
struct SelfCopying {
  using VantorelNativeCopy = void;
  std::map<std::string, int> entries;
};
inline const sr::TypeInfo& VantorelTypeOf(const SelfCopying*) {
  static const sr::TypeInfo& t = sr::TypeBuilder("fixture.SelfCopying", sr::Kind::Record, typeid(SelfCopying),
                                                 sizeof(SelfCopying), sr::detail::OpsFor<SelfCopying>())
                                     .Build();
  return t;
}
struct HoldsSelfCopying {
  SelfCopying Inner;
  std::vector<SelfCopying> Many;
};
VANTOREL_RECORD(HoldsSelfCopying, "fixture.HoldsSelfCopying", VANTOREL_FIELD(Inner, ""), VANTOREL_FIELD(Many, ""));
struct DerivesSelfCopying : SelfCopying {
  std::string Extra;
};
VANTOREL_RECORD(DerivesSelfCopying, "fixture.DerivesSelfCopying", VANTOREL_BASE(SelfCopying, ""),
                VANTOREL_FIELD(Extra, ""));

// An opaque member: an atomic shared handle that copies share, and that no field names.
class SharedSlot {
 public:
  SharedSlot() = default;
  SharedSlot(const SharedSlot& other) : value_(other.value_.load()) {}
  SharedSlot& operator=(const SharedSlot& other) {
    value_.store(other.value_.load());
    return *this;
  }
  std::shared_ptr<int> Get() const { return value_.load(); }
  void Set(std::shared_ptr<int> v) { value_.store(std::move(v)); }

 private:
  std::atomic<std::shared_ptr<int>> value_;
};
VANTOREL_OPAQUE(SharedSlot, "fixture.sharedSlot");
struct HoldsOpaque {
  std::string Name;
  SharedSlot slot;
  std::vector<SharedSlot> slots;
};
VANTOREL_RECORD(HoldsOpaque, "fixture.HoldsOpaque", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(slot, ""),
                VANTOREL_FIELD(slots, ""));

}  // namespace fixture

namespace {

namespace sr = support::reflect;
using fixture::Info;
using fixture::Server;
using sr::AnyRef;
using sr::AnyValue;
using sr::Kind;
using sr::TypeOf;

TEST(ReflectTypes, KindsAndNames) {
  struct Case {
    const sr::TypeInfo& type;
    Kind kind;
    std::string name;
  };
  const Case cases[] = {
      {TypeOf<bool>(), Kind::Bool, "bool"},
      {TypeOf<int>(), Kind::Int, "int"},
      {TypeOf<std::int8_t>(), Kind::Int8, "int8"},
      {TypeOf<std::int16_t>(), Kind::Int16, "int16"},
      {TypeOf<std::int64_t>(), Kind::Int64, "int64"},
      {TypeOf<long long>(), Kind::Int64, "int"},
      {TypeOf<unsigned>(), Kind::Uint, "uint"},
      {TypeOf<std::uint8_t>(), Kind::Uint8, "uint8"},
      {TypeOf<std::uint16_t>(), Kind::Uint16, "uint16"},
      {TypeOf<std::uint64_t>(), Kind::Uint64, "uint64"},
      {TypeOf<float>(), Kind::Float32, "float32"},
      {TypeOf<double>(), Kind::Float64, "float64"},
      {TypeOf<std::complex<float>>(), Kind::Complex64, "complex64"},
      {TypeOf<std::complex<double>>(), Kind::Complex128, "complex128"},
      {TypeOf<std::string>(), Kind::String, "string"},
      {TypeOf<fixture::HTTPMethod>(), Kind::String, "openapi.HTTPMethod"},
      {TypeOf<Info>(), Kind::Record, "openapi.Info"},
      {TypeOf<std::optional<std::string>>(), Kind::Optional, "*string"},
      {TypeOf<std::shared_ptr<Server>>(), Kind::Optional, "*openapi.Server"},
      {TypeOf<const Server*>(), Kind::Optional, "*openapi.Server"},
      {TypeOf<std::vector<Server>>(), Kind::List, "[]openapi.Server"},
      {TypeOf<std::array<int, 3>>(), Kind::Array, "[3]int"},
      {TypeOf<std::map<std::string, std::vector<int>>>(), Kind::Map, "map[string][]int"},
      {TypeOf<std::unordered_map<std::string, bool>>(), Kind::Map, "map[string]bool"},
      {TypeOf<AnyValue>(), Kind::Any, "interface {}"},
      {TypeOf<fixture::Color>(), Kind::Uint8, support::TypeNameOf<fixture::Color>::Get()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type.Kind(), c.kind) << c.name;
    EXPECT_EQ(c.type.Name(), c.name);
  }
  using IntServers = std::map<int, Server>;
  using Triple = std::array<int, 3>;
  EXPECT_EQ(TypeOf<IntServers>().Key(), &TypeOf<int>());
  EXPECT_EQ(TypeOf<IntServers>().Elem(), &TypeOf<Server>());
  EXPECT_EQ(TypeOf<std::optional<Server>>().Elem(), &TypeOf<Server>());
  EXPECT_EQ(TypeOf<Triple>().ArrayLen(), 3u);
  EXPECT_EQ(sr::KindName(Kind::List), "slice");
  EXPECT_EQ(sr::KindName(Kind::Record), "struct");
}

TEST(ReflectTypes, IdentityIsAMapKeyAndNamedTextsAreDistinct) {
  EXPECT_EQ(&TypeOf<Info>(), &TypeOf<const Info>());
  EXPECT_EQ(&TypeOf<std::vector<Server>>(), &TypeOf<std::vector<Server>>());
  EXPECT_NE(&TypeOf<fixture::HTTPMethod>(), &TypeOf<std::string>());
  EXPECT_NE(&TypeOf<fixture::HTTPMethod>(), &TypeOf<fixture::Expression>());
  static_assert(!std::is_same_v<fixture::HTTPMethod, fixture::Expression>);
  std::map<const sr::TypeInfo*, int> by_type{{&TypeOf<Info>(), 1}, {&TypeOf<Server>(), 2}};
  EXPECT_EQ(by_type[&TypeOf<Server>()], 2);
}

TEST(ReflectTypes, PercentTPrintsDeclaredNames) {
  Info info;
  fixture::HTTPMethod m("get");
  EXPECT_EQ(support::Sprintf("%T", info), "openapi.Info");
  EXPECT_EQ(support::Sprintf("%T %v", m, m), "openapi.HTTPMethod get");
  EXPECT_EQ(support::Sprintf("%T", std::vector<Server>{}), "[]openapi.Server");
  Server s{"https://a", std::nullopt};
  EXPECT_EQ(support::Sprintf("%v", s), "{https://a <nil>}");
  AnyValue v(std::int64_t{7});
  EXPECT_EQ(support::Sprintf("%T=%v", v, v), "int64=7");
  EXPECT_EQ(support::Sprintf("%v", AnyValue()), "<nil>");
}

TEST(ReflectTypes, RecordFieldsInDeclaredOrder) {
  const sr::TypeInfo& t = TypeOf<Info>();
  ASSERT_EQ(t.NumFields(), 19u);
  const sr::FieldInfo& base = t.Field(0);
  EXPECT_EQ(base.Name(), "CoreBase");
  EXPECT_TRUE(base.Embedded());
  EXPECT_EQ(&base.Type(), &TypeOf<fixture::CoreBase>());
  EXPECT_EQ(base.Tag("model"), "info");
  EXPECT_EQ(t.Field(1).Name(), "Title");
  EXPECT_EQ(t.Field(1).Index(), 1u);
  EXPECT_EQ(t.Field(1).Tag("key"), "title");
  EXPECT_FALSE(t.Field(1).Tag("required").has_value());
  EXPECT_EQ(t.Field(18).Name(), "Extensions");
  const sr::FieldInfo* cache = t.FieldByName("cache");
  ASSERT_NE(cache, nullptr);
  EXPECT_FALSE(cache->Exported());
  EXPECT_TRUE(t.Field(1).Exported());
  EXPECT_EQ(t.FieldByName("Nope"), nullptr);
  EXPECT_EQ(t.FieldByName("Servers")->Index(), 3u);

  // Both tag spellings; an empty value is present.
  const sr::TypeInfo& st = TypeOf<Server>();
  EXPECT_EQ(st.Field(0).Tag("required"), "true");
  EXPECT_EQ(st.Field(1).Tag("yaml"), "description,omitempty");
  EXPECT_EQ(sr::Annotations(R"(key:"" a:"x \"y\"" b:z)").Lookup("key"), "");
  EXPECT_EQ(sr::Annotations(R"(key:"" a:"x \"y\"" b:z)").Get("a"), "x \"y\"");
  EXPECT_EQ(sr::Annotations(R"(key:"" a:"x \"y\"" b:z)").Get("b"), "z");

  // An embedded member field is marked embedded and named as declared.
  EXPECT_TRUE(TypeOf<fixture::Holder>().Field(0).Embedded());
  EXPECT_FALSE(TypeOf<fixture::Holder>().Field(1).Embedded());
}

TEST(ReflectTypes, BasesAndInheritedMembersAddressTheRightPlace) {
  fixture::TwoBases v;
  AnyRef r = AnyRef::Of(v);
  EXPECT_EQ(r.Field(0).Type().Name(), "fixture.First");
  EXPECT_EQ(r.Field(1).Type().Name(), "fixture.Second");
  ASSERT_FALSE(r.Field(1).FieldByName("Y").SetText("second"));
  ASSERT_FALSE(r.Field(0).FieldByName("X").SetInt(4));
  ASSERT_FALSE(r.FieldByName("Z").SetInt(5));
  EXPECT_EQ(v.Y, "second");
  EXPECT_EQ(v.X, 4);
  EXPECT_EQ(v.Z, 5);
  // A member declared in a base, listed on the record itself.
  ASSERT_FALSE(r.Field(3).SetInt(9));
  EXPECT_EQ(v.X, 9);
  EXPECT_EQ(r.Field(1).Address(), static_cast<void*>(static_cast<fixture::Second*>(&v)));
}

TEST(ReflectTypes, GenericRecords) {
  using Ext = fixture::Node<std::shared_ptr<Server>>;
  using Map = fixture::OrderedMap<std::string, Ext>;
  EXPECT_EQ(TypeOf<Ext>().Name(), "marshaller.Node[*openapi.Server]");
  EXPECT_EQ(TypeOf<std::shared_ptr<Map>>().Name(), "*sequencedmap.Map[string, marshaller.Node[*openapi.Server]]");
  EXPECT_NE(&TypeOf<fixture::Node<int>>(), &TypeOf<fixture::Node<bool>>());
  EXPECT_EQ(TypeOf<Ext>().Field(0).Tag("key"), "k");
  EXPECT_EQ(TypeOf<Map>().FieldByName("l")->Type().Elem(), &TypeOf<Ext>());
  Map m;
  AnyRef r = AnyRef::Of(m).FieldByName("l").Append();
  ASSERT_FALSE(r.FieldByName("Key").SetText("x"));
  ASSERT_FALSE(r.FieldByName("Value").Emplace().FieldByName("URL").SetText("u"));
  ASSERT_EQ(m.l.size(), 1u);
  EXPECT_EQ(m.l[0].Value->URL, "u");
  EXPECT_EQ(support::Sprintf("%T %v", m.l[0], fixture::Node<int>{"k", 3, true}),
            "marshaller.Node[*openapi.Server] {k 3 true}");
}

TEST(ReflectTypes, SelfReferentialRecords) {
  const sr::TypeInfo& t = TypeOf<fixture::Schema>();
  EXPECT_EQ(t.Field(1).Type().Name(), "[]*oas3.Schema");
  EXPECT_EQ(t.Field(1).Type().Elem()->Elem(), &t);
  EXPECT_EQ(t.Field(3).Type().Name(), "map[string]oas3.Schema");
  fixture::Schema s;
  AnyRef r = AnyRef::Of(s);
  AnyRef items = r.FieldByName("Items").Emplace();
  ASSERT_TRUE(items.Valid());
  ASSERT_FALSE(items.FieldByName("Type").SetText("string"));
  ASSERT_NE(s.Items, nullptr);
  EXPECT_EQ(s.Items->Type, "string");
}

TEST(ReflectTypes, Capabilities) {
  const sr::TypeInfo& core = TypeOf<fixture::CoreBase>();
  EXPECT_TRUE(core.Offers<fixture::Labeller>());
  EXPECT_FALSE(core.Offers<fixture::Resetter>()) << "offered through a reference only";
  EXPECT_TRUE(core.OffersByReference<fixture::Resetter>());
  EXPECT_FALSE(core.OffersByReference<fixture::Never>());
  EXPECT_EQ(core.CapabilityNames(), (std::vector<std::string_view>{"Labeller", "Resetter"}));
  // A record embedding the base offers what the base offers, working on itself.
  Info info;
  info.ModelName = "info";
  AnyRef r = AnyRef::Of(info);
  const auto* label = r.Ops<fixture::Labeller>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Label(r.Address()), "core:info");
  r.Ops<fixture::Resetter>()->Reset(r.Address());
  EXPECT_EQ(info.ModelName, "");
  // An optional offers what its element offers, by value or by reference.
  EXPECT_TRUE(TypeOf<std::shared_ptr<Info>>().Offers<fixture::Resetter>());
  EXPECT_TRUE(TypeOf<std::optional<Info>>().OffersByReference<fixture::Labeller>());
  // Types that list nothing offer nothing.
  EXPECT_FALSE(TypeOf<Server>().OffersByReference<fixture::Labeller>());
  EXPECT_FALSE(TypeOf<std::vector<Info>>().OffersByReference<fixture::Labeller>());
  EXPECT_FALSE(TypeOf<int>().OffersByReference<fixture::Labeller>());
}

TEST(ReflectTypes, CapabilitiesOfEveryListingBase) {
  // Two listing bases: the record offers both, each working on the record (the second base
  // lies at an offset).
  fixture::BothListing both;
  both.Name = "b";
  both.Count = 3;
  AnyRef r = AnyRef::Of(both);
  ASSERT_NE(r.Ops<fixture::Labeller>(), nullptr);
  EXPECT_EQ(r.Ops<fixture::Labeller>()->Label(r.Address()), "label:b");
  ASSERT_NE(r.Ops<fixture::Resetter>(), nullptr);
  r.Ops<fixture::Resetter>()->Reset(r.Address());
  EXPECT_EQ(both.Count, 0);
  // Its own list beside a listing base: its own and the base's.
  fixture::OwnBeside own;
  own.Name = "o";
  own.Count = 2;
  AnyRef o = AnyRef::Of(own);
  EXPECT_EQ(TypeOf<fixture::OwnBeside>().CapabilityNames(), (std::vector<std::string_view>{"Resetter", "Labeller"}));
  EXPECT_EQ(o.Ops<fixture::Labeller>()->Label(o.Address()), "label:o");
  o.Ops<fixture::Resetter>()->Reset(o.Address());
  EXPECT_EQ(own.Count, 0);
}

TEST(ReflectHandles, SelfCopyingValuesKeepTheirContent) {
  fixture::HoldsSelfCopying h;
  h.Inner.entries = {{"a", 1}, {"b", 2}};
  h.Many.resize(2);
  h.Many[1].entries = {{"c", 3}};
  AnyValue copy = AnyRef::Of(h).Copy();
  const auto& c = *copy.As<fixture::HoldsSelfCopying>();
  EXPECT_EQ(c.Inner.entries, h.Inner.entries);
  ASSERT_EQ(c.Many.size(), 2u);
  EXPECT_EQ(c.Many[1].entries, h.Many[1].entries);
  fixture::HoldsSelfCopying other;
  ASSERT_FALSE(AnyRef::Of(other).Set(AnyRef::Of(h)));
  EXPECT_EQ(other.Inner.entries.size(), 2u);
  AnyRef::Of(other).Reset();
  EXPECT_TRUE(other.Inner.entries.empty());
  EXPECT_TRUE(other.Many.empty());

  fixture::DerivesSelfCopying d;
  d.entries = {{"x", 9}};
  d.Extra = "e";
  AnyValue dc = AnyRef::Of(d).Copy();
  EXPECT_EQ(dc.As<fixture::DerivesSelfCopying>()->entries, d.entries);
  EXPECT_EQ(dc.As<fixture::DerivesSelfCopying>()->Extra, "e");
}

// An opaque member is described without fields and copied whole: copies made through the
// description share what its handle refers to; resetting empties it; equality passes it over.
TEST(ReflectHandles, OpaqueMembersAreCopiedWhole) {
  const sr::TypeInfo& t = TypeOf<fixture::SharedSlot>();
  EXPECT_EQ(t.Kind(), Kind::Record);
  EXPECT_EQ(t.NumFields(), 0u);
  EXPECT_EQ(t.Name(), "fixture.sharedSlot");
  fixture::HoldsOpaque h;
  h.Name = "n";
  h.slot.Set(std::make_shared<int>(7));
  h.slots.resize(1);
  h.slots[0].Set(std::make_shared<int>(8));
  ASSERT_EQ(TypeOf<fixture::HoldsOpaque>().NumFields(), 3u);  // described, and covering the record
  AnyValue copy = AnyRef::Of(h).Copy();
  auto& c = *copy.As<fixture::HoldsOpaque>();
  EXPECT_EQ(c.Name, "n");
  EXPECT_EQ(c.slot.Get(), h.slot.Get());
  ASSERT_EQ(c.slots.size(), 1u);
  EXPECT_EQ(c.slots[0].Get(), h.slots[0].Get());
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(h), AnyRef::Of(c)));
  fixture::HoldsOpaque other;
  ASSERT_FALSE(AnyRef::Of(other).Set(AnyRef::Of(h)));
  EXPECT_EQ(other.slot.Get(), h.slot.Get());
  AnyRef::Of(other).Reset();
  EXPECT_EQ(other.slot.Get(), nullptr);
  EXPECT_NE(h.slot.Get(), nullptr);
}

TEST(ReflectHandles, ScalarsThroughFields) {
  Info info;
  AnyRef r = AnyRef::Of(info);
  EXPECT_FALSE(r.FieldByName("Title").SetText("Pets"));
  EXPECT_FALSE(r.FieldByName("Method").SetText("post"));
  EXPECT_FALSE(r.FieldByName("Small").SetInt(-128));
  EXPECT_TRUE(r.FieldByName("Small").SetInt(128)) << "overflow is refused";
  EXPECT_FALSE(r.FieldByName("Big").SetUint(UINT64_MAX));
  EXPECT_FALSE(r.FieldByName("Flag").SetBool(true));
  EXPECT_FALSE(r.FieldByName("Ratio").SetFloat(0.25));
  EXPECT_FALSE(r.FieldByName("Half").SetFloat(0.5));
  EXPECT_FALSE(r.FieldByName("Wave").SetComplex({1, -2}));
  EXPECT_FALSE(r.FieldByName("Shade").SetUint(1));
  EXPECT_TRUE(r.FieldByName("Title").SetInt(1)) << "wrong kind";
  EXPECT_EQ(info.Title, "Pets");
  EXPECT_EQ(info.Method, "post");
  EXPECT_EQ(info.Small, -128);
  EXPECT_EQ(info.Big, UINT64_MAX);
  EXPECT_TRUE(info.Flag);
  EXPECT_EQ(info.Ratio, 0.25);
  EXPECT_EQ(info.Half, 0.5f);
  EXPECT_EQ(info.Wave, std::complex<double>(1, -2));
  EXPECT_EQ(info.Shade, fixture::Color::Green);
  EXPECT_EQ(r.Field(1).Text(), "Pets");
  EXPECT_EQ(r.FieldByName("Small").Int(), -128);
  EXPECT_EQ(r.FieldByName("Big").Uint(), UINT64_MAX);
  EXPECT_EQ(r.FieldByName("Half").Float(), 0.5);
  EXPECT_EQ(r.FieldByName("Wave").String(), "(1-2i)");
  EXPECT_EQ(r.FieldByName("Title").Int(), 0) << "getters of another kind give zero";
  EXPECT_FALSE(r.FieldByName("Nope").Valid());
  EXPECT_EQ(r.FieldByName("Title").As<std::string>(), &info.Title);
  EXPECT_EQ(r.FieldByName("Method").As<std::string>(), nullptr) << "a named text is not a string";
}

TEST(ReflectHandles, OptionalsListsArraysMaps) {
  Info info;
  AnyRef r = AnyRef::Of(info);
  AnyRef desc = r.FieldByName("Description");
  EXPECT_TRUE(desc.IsNil());
  EXPECT_FALSE(desc.Elem().Valid());
  EXPECT_FALSE(desc.EnsureElem().SetText("d"));
  EXPECT_EQ(info.Description, "d");
  EXPECT_FALSE(desc.SetElem(AnyValue(std::string("e"))));
  EXPECT_EQ(info.Description, "e");
  EXPECT_TRUE(desc.SetElem(AnyValue(1))) << "element of another type";
  desc.Reset();
  EXPECT_FALSE(info.Description.has_value());

  // A present empty text differs from an absent one.
  desc.Emplace();
  EXPECT_FALSE(desc.IsNil());
  EXPECT_EQ(info.Description, "");

  AnyRef servers = r.FieldByName("Servers");
  EXPECT_EQ(servers.Len(), 0u);
  AnyRef s0 = servers.Append();
  EXPECT_FALSE(s0.FieldByName("URL").SetText("https://a"));
  EXPECT_FALSE(servers.Resize(3));
  EXPECT_EQ(info.Servers.size(), 3u);
  EXPECT_EQ(servers.Index(0).FieldByName("URL").Text(), "https://a");
  EXPECT_FALSE(servers.Index(3).Valid());

  AnyRef triple = r.FieldByName("Triple");
  EXPECT_EQ(triple.Len(), 3u);
  EXPECT_FALSE(triple.Index(2).SetInt(9));
  EXPECT_EQ(info.Triple[2], 9);
  EXPECT_TRUE(triple.Resize(4)) << "a fixed array has a fixed length";

  AnyRef counts = r.FieldByName("Counts");
  std::string a = "a", b = "b";
  int one = 1;
  EXPECT_FALSE(counts.MapSet(AnyRef::Of(a), AnyRef::Of(one)));
  EXPECT_FALSE(counts.MapGetOrInsert(AnyRef::Of(b)).SetInt(2));
  EXPECT_EQ(info.Counts, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(counts.MapGet(AnyRef::Of(a)).Int(), 1);
  fixture::HTTPMethod wrong("a");
  EXPECT_FALSE(counts.MapGet(AnyRef::Of(wrong)).Valid()) << "keys match by exact type";
  EXPECT_TRUE(counts.MapSet(AnyRef::Of(wrong), AnyRef::Of(one)));
  std::vector<std::string> keys;
  counts.ForEachEntry([&](AnyRef k, AnyRef v) {
    keys.push_back(std::string(k.Text()) + "=" + std::to_string(v.Int()));
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(counts.MapDelete(AnyRef::Of(a)));
  EXPECT_EQ(counts.Len(), 1u);

  AnyRef labels = r.FieldByName("Labels");
  std::string k = "x", v = "y";
  EXPECT_FALSE(labels.MapSet(AnyRef::Of(k), AnyRef::Of(v)));
  EXPECT_EQ(info.Labels.at("x"), "y");
  EXPECT_EQ(labels.Entries().size(), 1u);

  AnyRef primary = r.FieldByName("Primary");
  EXPECT_TRUE(primary.IsNil());
  EXPECT_FALSE(primary.SetElem(AnyValue(Server{"https://p", std::nullopt})));
  ASSERT_NE(info.Primary, nullptr);
  EXPECT_EQ(info.Primary->URL, "https://p");

  // A borrowed pointer can point elsewhere but cannot own a new element.
  const Server* borrowed = nullptr;
  AnyRef br = AnyRef::Of(borrowed);
  EXPECT_FALSE(br.Emplace().Valid());
  Server target{"t", {}};
  borrowed = &target;
  EXPECT_EQ(br.Elem().FieldByName("URL").Text(), "t");
}

TEST(ReflectHandles, AnyValuesAndNullReferences) {
  Info info;
  AnyRef extra = AnyRef::Of(info).FieldByName("Extra");
  EXPECT_TRUE(extra.IsNil());
  EXPECT_FALSE(extra.Set(AnyValue(std::string("x"))));
  ASSERT_NE(info.Extra.As<std::string>(), nullptr);
  EXPECT_EQ(*info.Extra.As<std::string>(), "x");
  EXPECT_EQ(info.Extra.As<fixture::HTTPMethod>(), nullptr);
  EXPECT_EQ(extra.Elem().Text(), "x");

  // A held null reference is not an empty value.
  AnyValue null_ref{std::shared_ptr<Server>()};
  AnyValue empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_FALSE(null_ref.Empty());
  EXPECT_TRUE(null_ref.IsNil());
  EXPECT_EQ(null_ref.Type()->Name(), "*openapi.Server");
  EXPECT_NE(null_ref, empty);
  EXPECT_EQ(support::Sprintf("%T", null_ref), "*openapi.Server");

  // Copies are deep; moves empty the source.
  AnyValue a(Server{"u", std::string("d")});
  AnyValue b = a;
  b.As<Server>()->URL = "changed";
  EXPECT_EQ(a.As<Server>()->URL, "u");
  EXPECT_NE(a, b);
  b.As<Server>()->URL = "u";
  EXPECT_EQ(a, b);
  AnyValue c = std::move(b);
  EXPECT_TRUE(b.Empty());  // NOLINT: checks the moved-from state
  EXPECT_EQ(c, a);

  // Zero values from descriptions.
  AnyValue z = TypeOf<Info>().New();
  EXPECT_EQ(z.Type(), &TypeOf<Info>());
  EXPECT_EQ(z.Ref().FieldByName("Title").Text(), "");
  AnyValue list = TypeOf<std::vector<int>>().New();
  EXPECT_EQ(list.Ref().Len(), 0u);

  // Setting whole values: exact type, into an any-value, into an optional.
  Server s1{"one", {}};
  Server s2;
  EXPECT_FALSE(AnyRef::Of(s2).Set(AnyRef::Of(s1)));
  EXPECT_EQ(s2, s1);
  EXPECT_TRUE(AnyRef::Of(s2).Set(AnyRef::Of(info))) << "another type";
  std::optional<Server> os;
  EXPECT_FALSE(AnyRef::Of(os).Set(AnyRef::Of(s1)));
  EXPECT_EQ(os, s1);
}

TEST(ReflectHandles, RecordsCopyFieldByField) {
  Info info;
  info.ModelName = "base part";
  info.Title = "T";
  info.Servers = {{"a", std::string("d")}, {"b", {}}};
  info.Primary = std::make_shared<Server>(Server{"p", {}});
  info.Extra = AnyValue(std::map<std::string, AnyValue>{{"k", AnyValue(1)}});
  info.Triple = {1, 2, 3};
  info.Labels = {{"x", "y"}};
  info.cache = "unexported fields are copied too";
  AnyValue copy(TypeOf<Info>(), TypeOf<Info>().CloneValue(&info));
  Info& c = *copy.As<Info>();
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(info), copy.Ref()));
  EXPECT_EQ(c.ModelName, "base part");
  EXPECT_EQ(c.Servers, info.Servers);
  EXPECT_EQ(c.cache, info.cache);
  EXPECT_EQ(c.Primary, info.Primary) << "a shared reference is shared, as the record's own copy does";
  EXPECT_EQ(info.Primary.use_count(), 2);
  c.Servers[0].URL = "changed";
  EXPECT_EQ(info.Servers[0].URL, "a") << "lists of records are deep copies";

  // Assigning over a value that held more, and resetting to the record's own zero value.
  fixture::Defaults d;
  d.Port = 1;
  d.Servers = {{"s", {}}};
  d.Named = {{"n", {"m", {}}}};
  d.Backup = Server{"b", {}};
  d.Shared = info.Primary;
  fixture::Defaults other;
  other.Servers = {{"1", {}}, {"2", {}}, {"3", {}}};
  other.Named = {{"gone", {}}};
  ASSERT_FALSE(AnyRef::Of(other).Set(AnyRef::Of(d)));
  EXPECT_EQ(other.Port, 1);
  EXPECT_EQ(other.Servers, d.Servers);
  EXPECT_EQ(other.Named.size(), 1u);
  EXPECT_EQ(other.Named.at("n").URL, "m");
  EXPECT_EQ(other.Backup, d.Backup);
  EXPECT_EQ(other.Shared, d.Shared);
  EXPECT_EQ(info.Primary.use_count(), 4);
  AnyRef::Of(other).Reset();
  EXPECT_EQ(other.Port, 8080);
  EXPECT_EQ(other.Host, "localhost");
  EXPECT_TRUE(other.Servers.empty());
  EXPECT_TRUE(other.Named.empty());
  EXPECT_FALSE(other.Backup.has_value());
  EXPECT_EQ(other.Shared, nullptr);
  EXPECT_EQ(info.Primary.use_count(), 3) << "the reference it held is released";

  // References made and replaced through handles are counted and freed (ASan checks leaks).
  AnyRef shared = AnyRef::Of(d).FieldByName("Shared");
  ASSERT_FALSE(shared.Emplace().FieldByName("URL").SetText("fresh"));
  EXPECT_EQ(d.Shared->URL, "fresh");
  EXPECT_EQ(info.Primary.use_count(), 2);
  std::shared_ptr<Server> keep = d.Shared;
  shared.Reset();
  EXPECT_EQ(keep.use_count(), 1);
  EXPECT_EQ(keep->URL, "fresh");
}

TEST(ReflectHandlesDeathTest, UndeclaredMembersAreReported) {
  EXPECT_DEATH(TypeOf<fixture::Forgetful>(), "record fixture.Forgetful leaves bytes 32 to 64 of 72 undeclared");
}

TEST(ReflectHandles, DeepEqualWalksRecords) {
  Info a, b;
  a.Servers = {{"x", {}}};
  b.Servers = {{"x", {}}};
  a.Primary = std::make_shared<Server>(Server{"p", {}});
  b.Primary = std::make_shared<Server>(Server{"p", {}});
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  b.Primary->URL = "q";
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  b.Primary->URL = "p";
  b.Counts["k"] = 1;
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  a.Counts["k"] = 1;
  a.Extra = AnyValue(1);
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  b.Extra = AnyValue(1);
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
}

TEST(ReflectHandles, DeepEqualOfNaNAndCycles) {
  // NaN equals nothing, itself included.
  double nan = std::nan("");
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(nan), AnyRef::Of(nan)));
  AnyValue boxed(nan);
  EXPECT_FALSE(boxed == boxed);
  std::vector<double> list{1, nan};
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(list), AnyRef::Of(list)));

  // Nodes that contain themselves: a pair of targets met again on the way down counts as
  // equal, so the walk ends; everything else is still compared.
  using support::yaml::Node;
  auto a = std::make_shared<Node>();
  auto b = std::make_shared<Node>();
  a->Content = {a, nullptr};
  b->Content = {b, nullptr};
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  // A loop of two nodes unfolds to the same tree as a loop of one.
  auto c = std::make_shared<Node>();
  auto d = std::make_shared<Node>();
  c->Content = {d, nullptr};
  d->Content = {c, nullptr};
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(c)));
  d->Line = 2;
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(c)));
  a->Content[1] = std::make_shared<Node>();
  b->Content[1] = std::make_shared<Node>();
  a->Content[1]->Value = "x";
  b->Content[1]->Value = "y";
  EXPECT_FALSE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  b->Content[1]->Value = "x";
  EXPECT_TRUE(sr::DeepEqual(AnyRef::Of(a), AnyRef::Of(b)));
  a->Content.clear();  // break the cycles for the leak checker
  b->Content.clear();
  c->Content.clear();
  d->Content.clear();
}

TEST(ReflectHandles, PrintedForm) {
  Info info;
  info.Title = "T";
  info.Servers = {{"u", {}}};
  info.Counts = {{"b", 2}, {"a", 1}};
  EXPECT_EQ(AnyRef::Of(info.Servers).String(), "[{u <nil>}]");
  EXPECT_EQ(AnyRef::Of(info.Counts).String(), "map[a:1 b:2]");
  std::shared_ptr<Server> p = std::make_shared<Server>(Server{"u", std::string("d")});
  EXPECT_EQ(AnyRef::Of(p).String(), "&{u d}");
  EXPECT_EQ(support::Sprintf("%d", AnyValue(std::vector<int>{1, 2})), "[1 2]");
}

struct Linked {
  std::string Name;
  std::shared_ptr<Linked> Left, Right;
};
VANTOREL_RECORD(Linked, "fixture.Linked", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Left, ""), VANTOREL_FIELD(Right, ""));

// Values made in code may link back to themselves or share parts many times over: printing (and
// so %T and %v of them) stays short and quick.
TEST(ReflectHandles, PrintedFormOfLinkedValues) {
  auto loop = std::make_shared<Linked>(Linked{"a", nullptr, nullptr});
  loop->Left = loop;
  EXPECT_EQ(AnyRef::Of(*loop).String(), "{a &... <nil>}");
  loop->Left.reset();

  // Forty levels whose two links lead to the same value: 2^40 paths.
  auto shared = std::make_shared<Linked>(Linked{"leaf", nullptr, nullptr});
  for (int i = 0; i < 40; ++i) shared = std::make_shared<Linked>(Linked{"n", shared, shared});
  const auto start = std::chrono::steady_clock::now();
  const std::string text = AnyRef::Of(*shared).String();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(text.ends_with("...}")) << text.substr(text.size() - 40);
  EXPECT_EQ(support::Sprintf("%T", *shared), "fixture.Linked");
}

struct Registered {
  int Value = 0;
};
VANTOREL_RECORD(Registered, "fixture.Registered", VANTOREL_FIELD(Value, ""));

TEST(ReflectRegistry, ConstructorsNamesAndFallbacks) {
  sr::Register<Registered>([] { return AnyValue(Registered{42}); });
  sr::Register<std::vector<std::string>>([] { return AnyValue(std::vector<std::string>{}); });
  EXPECT_TRUE(sr::IsRegistered(TypeOf<Registered>()));
  EXPECT_EQ(sr::FindType("fixture.Registered"), &TypeOf<Registered>());
  EXPECT_EQ(sr::FindType("no.Such"), nullptr);
  EXPECT_EQ(sr::NewInstance(TypeOf<Registered>()).As<Registered>()->Value, 42);
  // An optional type is reduced to its element type.
  AnyValue v = sr::NewInstance(TypeOf<std::shared_ptr<Registered>>());
  ASSERT_NE(v.As<Registered>(), nullptr);
  EXPECT_EQ(v.As<Registered>()->Value, 42);
  // Registering again replaces the constructor.
  sr::Register<Registered>([] { return AnyValue(Registered{7}); });
  EXPECT_EQ(sr::NewInstance(TypeOf<Registered>()).As<Registered>()->Value, 7);
  // Unregistered types are made from their description.
  EXPECT_EQ(sr::NewInstance(TypeOf<fixture::Plain>()).As<fixture::Plain>()->A, 0);
}

TEST(ReflectRegistry, ConcurrentReadsAndFirstDescriptions) {
  sr::Register<fixture::Plain>();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&failures] {
      for (int j = 0; j < 2000; ++j) {
        if (sr::FindType("fixture.Plain") != &TypeOf<fixture::Plain>()) ++failures;
        AnyValue v = sr::NewInstance(TypeOf<std::map<std::string, std::vector<fixture::Plain>>>());
        if (v.Ref().Kind() != Kind::Map) ++failures;
        // Descriptions first asked for by many threads at once are built once.
        using Nested = std::vector<std::map<int, fixture::Schema>>;
        if (TypeOf<Nested>().Elem()->Elem() != &TypeOf<fixture::Schema>()) ++failures;
        if (TypeOf<Info>().FieldByName("Extensions")->Index() != 18) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

// What a shared reference's description promises about its layout: its first word is the
// element's address, and a value made with its count (carved or from the heap) has the count
// within the 16 bytes before it. Only the element's address is read through the promise; the
// count's place only guides a prefetch, yet a move of it would make the prefetch useless.
TEST(ReflectShared, ElementAddressComesFirstAndItsCountJustBefore) {
  namespace rf = support::reflect;
  const rf::detail::OptionalOps* ops = rf::TypeOf<std::shared_ptr<std::string>>().optional_ops();
  ASSERT_NE(ops, nullptr);
  EXPECT_TRUE(ops->counted_before_element);
  EXPECT_FALSE(rf::TypeOf<std::optional<std::string>>().optional_ops()->counted_before_element)
      << "a value held in place has no count";
  for (const bool carve : {false, true}) {
    std::optional<rf::CarveScope> scope;
    if (carve) scope.emplace();
    const auto held = rf::detail::MakeShared<std::string>("text");
    const std::shared_ptr<std::string> copy = held;
    void* first = nullptr;
    std::memcpy(&first, &held, sizeof first);
    EXPECT_EQ(first, held.get());
    // The count block (a table pointer, then the two counts) ends where the element starts.
    const void* block = nullptr;
    std::memcpy(&block, reinterpret_cast<const unsigned char*>(&held) + sizeof(void*), sizeof block);
    const auto distance = reinterpret_cast<std::uintptr_t>(held.get()) - reinterpret_cast<std::uintptr_t>(block);
    EXPECT_LE(distance, 16u) << "carved " << carve;
  }
}

// Shared values made inside a carving scope come from the thread's blocks, outlive the scope
// and may be released from another thread; outside a scope they are ordinary heap values.
TEST(ReflectCarving, ValuesOutliveTheScopeAndAreReleasedAnywhere) {
  namespace rf = support::reflect;
  std::vector<std::shared_ptr<std::string>> kept(3000);
  {
    const rf::CarveScope outer;
    {
      const rf::CarveScope inner;  // nested: the same blocks
      for (auto& p : kept) {
        rf::AnyRef slot = rf::AnyRef::Of(p);
        ASSERT_FALSE(slot.Emplace().SetText(std::string(40, 'x')));
      }
    }
  }
  for (const auto& p : kept) ASSERT_EQ(*p, std::string(40, 'x'));
  // Neighbours share a block (blocks are aligned to their 2 MiB).
  const auto block = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> 21; };
  EXPECT_EQ(block(kept[0].get()), block(kept[1].get()));
  std::thread other([&] {
    for (std::size_t i = 0; i < kept.size(); i += 2) kept[i].reset();
  });
  other.join();
  for (std::size_t i = 1; i < kept.size(); i += 2) EXPECT_EQ(kept[i]->size(), 40u);
  kept.clear();
  std::shared_ptr<int> plain;
  rf::AnyRef::Of(plain).Emplace();
  EXPECT_NE(plain, nullptr);
}

// A block whose values are all released is carved again from its start by the thread's next
// scope, however many scopes come and go; a block still holding a value is carved on after
// it, never over it, so that many short scopes whose values live on share one block; a scope
// that filled blocks lets its last one go, and the next scope starts a block of its own.
// Each case runs on a thread of its own, so that no value of another test is in its blocks.
TEST(ReflectCarving, ReleasedBlocksServeTheNextScopes) {
  namespace rf = support::reflect;
  const auto block = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> 21; };
  const auto carve = [](std::shared_ptr<std::string>& p, std::size_t size, char c) {
    const rf::CarveScope scope;
    ASSERT_FALSE(rf::AnyRef::Of(p).Emplace().SetText(std::string(size, c)));
  };
  std::thread([&] {
    std::shared_ptr<std::string> first, second;
    carve(first, 24, 'a');
    const void* first_at = first.get();
    first.reset();
    for (int round = 0; round < 50; ++round) {
      carve(second, 24, 'b');
      EXPECT_EQ(second.get(), first_at) << "round " << round;
      second.reset();
    }
  }).join();
  std::vector<std::shared_ptr<std::string>> kept(200);
  std::thread([&] {
    for (std::size_t i = 0; i < kept.size(); ++i) carve(kept[i], 24, static_cast<char>('a' + i % 26));
  }).join();
  for (std::size_t i = 1; i < kept.size(); ++i) {
    EXPECT_EQ(block(kept[i].get()), block(kept[0].get())) << i;
    EXPECT_GT(kept[i].get(), kept[i - 1].get()) << i;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(*kept[i], std::string(24, static_cast<char>('a' + i % 26)));
  kept.clear();  // the block outlived its thread while its values did, and goes back now
  std::vector<std::shared_ptr<std::array<std::int64_t, 1024>>> large(300);
  std::shared_ptr<std::string> after;
  std::thread([&] {
    {
      const rf::CarveScope scope;  // 2.4 MB of carved values: more than one block
      for (auto& p : large) {
        rf::AnyRef::Of(p).Emplace();
        ASSERT_NE(p, nullptr);
      }
    }
    carve(after, 24, 'z');
  }).join();
  EXPECT_NE(block(large.front().get()), block(large.back().get()));
  EXPECT_NE(block(after.get()), block(large.back().get()));
  EXPECT_EQ(*after, std::string(24, 'z'));
}

namespace {
// Records what its release does: the hook first, then the destructor.
struct ReleasedFirst {
  std::vector<std::string>* log = nullptr;
  explicit ReleasedFirst(std::vector<std::string>* l = nullptr) : log(l) {}
  ~ReleasedFirst() {
    if (log) log->push_back("destroyed");
  }
  friend void VantorelReleaseFirst(ReleasedFirst& r) noexcept {
    if (r.log) r.log->push_back("first");
  }
};
struct DerivedReleasedFirst : ReleasedFirst {
  using ReleasedFirst::ReleasedFirst;
};
// Its hook hands back something to release after the destructor.
struct KeepsForLast {
  std::vector<std::string>* log = nullptr;
  explicit KeepsForLast(std::vector<std::string>* l = nullptr) : log(l) {}
  ~KeepsForLast() { log->push_back("destroyed"); }
  friend std::shared_ptr<void> VantorelReleaseFirst(KeepsForLast& k) noexcept {
    k.log->push_back("first");
    std::vector<std::string>* log = k.log;
    return std::shared_ptr<void>(nullptr, [log](void*) { log->push_back("kept"); });
  }
};
}  // namespace

// A value made by `MakeShared`, carved or from the heap, runs its type's (or a base's) release
// hook once, just before its destructor, when the last reference goes; a value made otherwise
// has only its destructor run.
TEST(ReflectCarving, MadeValuesRunTheirReleaseHookBeforeTheDestructor) {
  namespace rf = support::reflect;
  std::vector<std::string> log;
  const std::vector<std::string> both{"first", "destroyed"};
  {
    const rf::CarveScope scope;
    auto carved = rf::detail::MakeShared<ReleasedFirst>(&log);
    auto copy = carved;
    carved.reset();
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, both);
  log.clear();
  rf::detail::MakeShared<DerivedReleasedFirst>(&log).reset();  // from the heap, by the base's hook
  EXPECT_EQ(log, both);
  log.clear();
  std::make_shared<ReleasedFirst>(&log).reset();
  EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
  log.clear();
  std::shared_ptr<DerivedReleasedFirst> emplaced;
  {
    const rf::CarveScope scope;
    rf::detail::SharedOps<DerivedReleasedFirst>::Emplace(&emplaced);  // as descriptions emplace
  }
  emplaced->log = &log;
  emplaced.reset();
  EXPECT_EQ(log, both);
  log.clear();
  rf::detail::MakeShared<KeepsForLast>(&log).reset();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "destroyed", "kept"}));
}
