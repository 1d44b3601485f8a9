/*
 * Tests the extension map from construction through populating, typed reading, comparison and
 * access by untyped code. Small YAML texts are turned into either a hand-built map without a core
 * or a core map to populate from, and the assertions then look at key order, node identity and
 * which core map is held. The cases after a failed or repeated call matter most, since they fix
 * what state the object is left in.
 */
#include "openapi/extensions/extensions.h"

#include <gtest/gtest.h>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/jsonpointer/key_navigable.h"
#include "support/yaml/decode.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace {

namespace ext = openapi::extensions;
namespace m = openapi::marshaller;
namespace r = support::reflect;
namespace y = support::yaml;
using y::NodePtr;

using support::yaml::testing::Top;

// The extensions of a mapping text, each entry an element of `New`.
std::shared_ptr<ext::Extensions> FromText(std::string_view text) {
  NodePtr mapping = Top(text);
  std::vector<ext::Element> elements;
  // A mapping node lists keys and values alternately, so {a: 1, b: 2} has four children and i
  // takes 0 and 2. The bound i + 1 keeps the value index inside the list.
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2)
    elements.push_back(ext::NewElement(mapping->Content[i]->Value, mapping->Content[i + 1]));
  return ext::New(std::move(elements));
}

// A core extension map as the core reader leaves it: property nodes not marked present.
std::shared_ptr<ext::CoreMap> CoreFromText(std::string_view text) {
  NodePtr mapping = Top(text);
  auto core = openapi::sequencedmap::New<std::string, m::Node<ext::Extension>>();
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const NodePtr& key = mapping->Content[i];
    m::Node<ext::Extension> entry;
    entry.Key = key->Value;
    entry.KeyNode = key;
    // Both members get the same node because they serve different readers: populating takes Value,
    // while reading into a model takes ValueNode.
    entry.Value = mapping->Content[i + 1];
    entry.ValueNode = mapping->Content[i + 1];
    core->Set(key->Value, entry);
  }
  return core;
}

// Collects the keys in the map's own order, so comparing the result checks order as well as
// content. The callback returns true to keep the walk going.
std::vector<std::string> KeysOf(const ext::Extensions& e) {
  std::vector<std::string> keys;
  e.Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  return keys;
}

TEST(Extensions, NewKeepsOrderAndIsUsable) {
  auto e = FromText("x-b: 1\nx-a: 2\n");
  EXPECT_EQ(KeysOf(*e), (std::vector<std::string>{"x-b", "x-a"}));
  EXPECT_EQ(e->GetCore(), nullptr);

  auto empty = ext::New();
  EXPECT_TRUE(empty->IsInitialized());
  EXPECT_EQ(ext::Len(empty.get()), 0);
  // Setting a key straight away works because New has already initialised the map.
  empty->Set("x-c", Top("3"));
  EXPECT_EQ(ext::Len(empty.get()), 1);
  EXPECT_EQ(ext::Len(nullptr), 0);
}

TEST(Extensions, InitEmptiesTheMapAndKeepsTheCore) {
  auto e = ext::New();
  // An error converts to true, so ASSERT_FALSE here and below means that the call succeeded.
  ASSERT_FALSE(e->Populate(r::AnyValue(CoreFromText("x-a: 1\n"))));
  auto core = e->GetCore();
  e->Init();
  EXPECT_EQ(e->Len(), 0);
  EXPECT_FALSE(e->Has("x-a"));
  EXPECT_TRUE(e->IsInitialized());
  EXPECT_EQ(e->GetCore(), core);
}

TEST(Extensions, GetExtensionValueDecodes) {
  auto e = FromText("x-name: pets\nx-on: true\nx-list: [a, b]\nx-map: {k: v}\nx-null: ~\n");
  EXPECT_EQ(ext::GetExtensionValue<std::string>(e.get(), "x-name").value(), "pets");
  EXPECT_EQ(ext::GetExtensionValue<bool>(e.get(), "x-on").value(), true);
  EXPECT_EQ(ext::GetExtensionValue<std::vector<std::string>>(e.get(), "x-list").value(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((ext::GetExtensionValue<std::map<std::string, std::string>>(e.get(), "x-map").value()),
            (std::map<std::string, std::string>{{"k", "v"}}));

  // A mapping is no boolean: the decoder's own error, unwrapped.
  auto bad = ext::GetExtensionValue<bool>(e.get(), "x-map");
  ASSERT_FALSE(bad.has_value());
  ASSERT_NE(support::As<y::TypeError>(bad.error()), nullptr);
  EXPECT_NE(bad.error().Message().find("cannot unmarshal !!map into bool"), std::string::npos) << bad.error().Message();
  EXPECT_FALSE(support::Is(bad.error(), ext::ErrNotFound));
}

TEST(Extensions, GetExtensionValueNotFound) {
  auto e = FromText("x-a: 1\n");
  // The key exists but holds a null node, which has to read the same as a missing key.
  e->Set("x-empty", nullptr);
  ext::Extensions uninitialised;
  struct Case {
    const char* name;
    const ext::Extensions* e;
    const char* key;
    const char* message;
  } cases[] = {
      {"null extensions", nullptr, "x-a", "not found -- extensions is nil"},
      {"uninitialised map", &uninitialised, "x-a", "not found"},
      {"missing key", e.get(), "x-b", "not found"},
      {"null node", e.get(), "x-empty", "not found"},
  };
  for (const auto& c : cases) {
    auto got = ext::GetExtensionValue<std::string>(c.e, c.key);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Message(), c.message) << c.name;
    EXPECT_TRUE(support::Is(got.error(), ext::ErrNotFound)) << c.name;
    // An error built separately from the same text matches too, so the comparison does not depend
    // on the one constant object.
    EXPECT_TRUE(support::Is(got.error(), openapi::errors::Error{"not found"})) << c.name;
  }
}

TEST(Extensions, IsEqual) {
  // The shared left side of the table. In the differing tag case, a plain 1 resolves to an integer
  // and '1' to a string, so the nodes differ although their text is the same.
  auto ab = FromText("x-a: 1\nx-b: {k: [v]}\n");
  struct Case {
    const char* name;
    std::shared_ptr<ext::Extensions> a, b;
    bool want;
  } cases[] = {
      {"both empty", ext::New(), ext::New(), true},
      {"other order", ab, FromText("x-b: {k: [v]}\nx-a: 1\n"), true},
      {"quoting and layout", ab, FromText("x-a: 1\nx-b:\n  'k':\n    - \"v\"\n"), true},
      {"differing value", ab, FromText("x-a: 2\nx-b: {k: [v]}\n"), false},
      {"differing tag", ab, FromText("x-a: '1'\nx-b: {k: [v]}\n"), false},
      {"other key", ab, FromText("x-a: 1\nx-c: {k: [v]}\n"), false},
      {"fewer entries", ab, FromText("x-a: 1\n"), false},
      {"empty and some", ext::New(), ab, false},
  };
  // Each pair is compared both ways because IsEqual walks the keys of its own side and looks them
  // up in the other.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->IsEqual(c.b.get()), c.want) << c.name;
    EXPECT_EQ(c.b->IsEqual(c.a.get()), c.want) << c.name << " (reversed)";
  }
  // A map that was never initialised has length 0 and therefore equals an empty one.
  ext::Extensions uninitialised;
  EXPECT_TRUE(ext::IsEqual(nullptr, nullptr));
  EXPECT_TRUE(ext::IsEqual(nullptr, ext::New().get()));
  EXPECT_TRUE(ext::IsEqual(ext::New().get(), nullptr));
  EXPECT_TRUE(ext::IsEqual(&uninitialised, ext::New().get()));
  EXPECT_FALSE(ext::IsEqual(nullptr, ab.get()));
  EXPECT_FALSE(ab->IsEqual(nullptr));
}

TEST(Extensions, PopulateMirrorsTheCoreMap) {
  // The old key must be gone after populating, since Populate refills the map and does not merge
  // into it.
  auto e = FromText("x-old: 1\n");
  auto core = CoreFromText("x-b: 1\nx-a: [2]\n");
  ASSERT_FALSE(e->Populate(r::AnyValue(core)));
  EXPECT_EQ(KeysOf(*e), (std::vector<std::string>{"x-b", "x-a"}));
  EXPECT_EQ(e->GetOrZero("x-a"), core->GetOrZero("x-a").Value);  // the core's own node
  EXPECT_EQ(e->GetCore(), core);

  // A second populate from an empty core map empties the map.
  auto empty = openapi::sequencedmap::New<std::string, m::Node<ext::Extension>>();
  ASSERT_FALSE(e->Populate(r::AnyValue(empty)));
  EXPECT_EQ(e->Len(), 0);
  EXPECT_EQ(e->GetCore(), empty);

  // An empty reference: the map stays empty and the core becomes absent.
  ASSERT_FALSE(e->Populate(r::AnyValue(core)));
  // An empty pointer of the right type is accepted, unlike an empty AnyValue, and it also clears
  // the core map held from the call before.
  ASSERT_FALSE(e->Populate(r::AnyValue(std::shared_ptr<ext::CoreMap>())));
  EXPECT_EQ(e->Len(), 0);
  EXPECT_EQ(e->GetCore(), nullptr);
}

TEST(Extensions, PopulateRefusesOtherSources) {
  auto core = CoreFromText("x-a: 1\n");
  struct Case {
    r::AnyValue source;
    const char* got;
  } cases[] = {
      {r::AnyValue(std::string("x")), "string"},
      {r::AnyValue(), "<nil>"},
      {r::AnyValue(*core), "sequencedmap.Map[string, marshaller.Node[*yaml.Node]]"},  // not a reference
      {r::AnyValue(std::make_shared<ext::Map>()), "*sequencedmap.Map[string, *yaml.Node]"},
  };
  for (const auto& c : cases) {
    auto e = ext::New();
    // Populating successfully first gives the object an entry and a core map. Without that, the
    // checks below could not show that a refused source empties the map yet leaves the core alone.
    ASSERT_FALSE(e->Populate(r::AnyValue(core)));
    support::Error err = e->Populate(c.source);
    ASSERT_TRUE(err) << c.got;
    EXPECT_EQ(err.Message(),
              std::string("expected source to be *sequencedmap.Map[string, marshaller.Node[Extension]], got ") + c.got);
    EXPECT_EQ(e->Len(), 0);
    EXPECT_EQ(e->GetCore(), core);  // unchanged
  }
}

TEST(Extensions, SetCoreTakesOnlyTheCoreMapType) {
  auto e = ext::New();
  auto core = CoreFromText("x-a: 1\n");
  e->SetCore(r::AnyValue(std::string("nope")));
  EXPECT_EQ(e->GetCore(), nullptr);
  e->SetCore(r::AnyValue(core));
  EXPECT_EQ(e->GetCore(), core);
  // A value of the wrong type must not clear a core map that is already set.
  e->SetCore(r::AnyValue(7));
  EXPECT_EQ(e->GetCore(), core);
  EXPECT_EQ(e->Len(), 0);  // the map is not touched
}

TEST(Extensions, GenericCodeSeesTheMap) {
  auto e = FromText("x-a: 1\nx-b: two\n");
  const r::TypeInfo& t = r::TypeOf<ext::Extensions>();
  EXPECT_EQ(t.Name(), "extensions.Extensions");
  ASSERT_EQ(t.NumFields(), 2u);
  EXPECT_EQ(t.Field(0).Name(), "Map");
  EXPECT_TRUE(t.Field(0).Embedded());
  EXPECT_EQ(t.Field(1).Name(), "core");
  EXPECT_FALSE(t.Field(1).Exported());

  // The untyped view, reached through a reference field as the model layer reaches it.
  r::AnyRef ref = r::AnyRef::Of(e);
  const auto* view = ref.Ops<openapi::interfaces::SequencedMapInterface>();
  ASSERT_NE(view, nullptr);
  // The operations work on the Extensions object itself. The reference points at the shared_ptr
  // variable, so Elem() steps through it before the address is taken.
  void* self = ref.Elem().Address();
  EXPECT_EQ(view->Len(self), 2);
  auto [got, ok] = view->GetAny(self, r::AnyValue(std::string("x-b")));
  ASSERT_TRUE(ok);
  EXPECT_EQ((*got.As<NodePtr>())->Value, "two");
  // The untyped setter checks the value's type at run time: a node is stored under x-c, while the
  // integer for x-d gives an error and leaves no entry behind.
  EXPECT_FALSE(view->SetUntyped(self, r::AnyValue(std::string("x-c")), r::AnyValue(Top("3"))));
  EXPECT_TRUE(view->SetUntyped(self, r::AnyValue(std::string("x-d")), r::AnyValue(3)));
  EXPECT_EQ(KeysOf(*e), (std::vector<std::string>{"x-a", "x-b", "x-c"}));
  view->Init(self);  // the map's own Init: a new, empty map
  EXPECT_EQ(e->Len(), 0);

  // Navigation by key.
  e = FromText("x-a: 1\n");
  // The variable now holds another object, so the reference is taken afresh before navigating.
  ref = r::AnyRef::Of(e);
  const auto* nav = ref.Ops<openapi::jsonpointer::KeyNavigable>();
  ASSERT_NE(nav, nullptr);
  auto next = nav->NavigateWithKey(ref.Elem().Address(), "x-a");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((*next->As<NodePtr>())->Value, "1");
  EXPECT_FALSE(nav->NavigateWithKey(ref.Elem().Address(), "x-z").has_value());
}

TEST(Extensions, RegisteredFactories) {
  // Asking for the shared_ptr type yields something that can be read as an Extensions, which is
  // how a reference field can be filled without naming the class.
  r::AnyValue made = r::NewInstance(r::TypeOf<std::shared_ptr<ext::Extensions>>());
  ASSERT_NE(made.As<ext::Extensions>(), nullptr);
  EXPECT_EQ(made.As<ext::Extensions>()->Len(), 0);
  EXPECT_NE(r::FactoryOf(r::TypeOf<ext::Extensions>()), nullptr);

  // Element is a shared_ptr alias, so Deref() is needed to reach the entry type under which the
  // factory is registered.
  const r::TypeInfo& element = r::TypeOf<ext::Element>().Deref();
  EXPECT_EQ(element.Name(), "sequencedmap.Element[string, *yaml.Node]");
  EXPECT_NE(r::FactoryOf(element), nullptr);
  r::AnyValue e = r::NewInstance(r::TypeOf<ext::Element>());
  ASSERT_NE((e.As<openapi::sequencedmap::Element<std::string, ext::Extension>>()), nullptr);
  EXPECT_EQ(e.Ref().FieldByName("Key").Text(), "");
}

TEST(Extensions, YAMLAndJSONOfTheMap) {
  auto e = ext::New();
  // The map's own YAML reader is inherited. The keys are given in non-alphabetical order on
  // purpose of the check: sorting anywhere between reading and the JSON output would put x-a
  // first.
  ASSERT_FALSE(e->UnmarshalYAML(*Top("x-b: {k: v}\nx-a: [1]\n")));
  EXPECT_EQ(KeysOf(*e), (std::vector<std::string>{"x-b", "x-a"}));
  auto json = e->MarshalJSON();
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"({"x-b":{"k":"v"},"x-a":[1]})");
}

}  // namespace
