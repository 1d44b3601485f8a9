/*
 * Checks the extension records and the tests map. The model tests read YAML through the core
 * record into the high-level one, then look at values, property positions, core replacement and
 * the reference caches. The map test covers ordering and absent ids.
 */
#include "generator/internal/tests/models.h"

#include <gtest/gtest.h>

#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/unmarshaller.h"
#include "support/context.h"
#include "support/reflect/reflect.h"
#include "support/yaml/yaml.h"

namespace generator::tests {
namespace models_test {

namespace rf = support::reflect;

// Reads `yaml` into a record H through its core twin, as the extension readers do.
template <class H>
H Read(const std::string& yaml) {
  // Repeating this for every read costs nothing, as the registration itself runs once.
  RegisterTypes();
  typename H::CoreType core;
  H out;
  auto node = support::yaml::Parse(yaml);
  EXPECT_TRUE(node.has_value());
  support::Context ctx;
  // Two stages: the YAML node fills the core record, then the core fills the high-level record.
  // The second returns an error value, so false means success.
  auto findings = ::openapi::marshaller::UnmarshalCore(ctx, "", *node, rf::AnyRef::Of(core));
  EXPECT_TRUE(findings.has_value());
  EXPECT_FALSE(::openapi::marshaller::PopulateWithContext(rf::AnyRef::Of(core), rf::AnyRef::Of(out), nullptr));
  return out;
}

TEST(TestServerModel, PropertiesByFieldName) {
  auto server = Read<TestServer>("baseUrl: http://localhost:1\nother: 1\n");
  EXPECT_EQ(server.BaseURL, "http://localhost:1");
  ASSERT_NE(server.GetRootNode(), nullptr);
  EXPECT_EQ(server.GetPropertyLine("BaseURL"), 1);
  ASSERT_NE(server.GetPropertyNode("BaseURL"), nullptr);
  // The node returned is that of the key, not of its value.
  EXPECT_EQ(server.GetPropertyNode("BaseURL")->Value, "baseUrl");
  // The document key is not a property name.
  EXPECT_EQ(server.GetPropertyNode("baseUrl"), nullptr);
  // `other` stands in the document but is no field of the record, so it has no line.
  EXPECT_EQ(server.GetPropertyLine("Other"), -1);

  auto missing = Read<TestServer>("other: 1\n");
  EXPECT_EQ(missing.BaseURL, "");
  EXPECT_FALSE(missing.GetCore()->BaseURL.Present);
  EXPECT_EQ(missing.GetPropertyNode("BaseURL"), nullptr);
  EXPECT_EQ(missing.GetPropertyLine("BaseURL"), -1);
}

// The value stays an unconverted YAML node, so the expression inside the mapping is not evaluated
// on reading.
TEST(TestSecurityModel, ValueKeptAsNode) {
  auto sec = Read<TestSecurity>("value:\n  bearer: $steps.login.outputs.token\n");
  ASSERT_NE(sec.Value, nullptr);
  EXPECT_EQ(sec.Value->Kind, support::yaml::Kind::Mapping);
  EXPECT_EQ(sec.GetPropertyLine("Value"), 1);
}

TEST(TestServerModel, SetCoreAnyTakesOnlyItsCore) {
  auto server = Read<TestServer>("baseUrl: http://a\n");
  TestServerCore other = *Read<TestServer>("baseUrl: http://b\n").GetCore();
  server.SetCoreAny(rf::AnyRef::Of(other));
  EXPECT_EQ(server.GetCore()->BaseURL.Value, "http://b");

  TestServerCore third = *Read<TestServer>("baseUrl: http://c\n").GetCore();
  server.SetCoreAny(rf::AnyRef::Of(third));
  EXPECT_EQ(server.GetCore()->BaseURL.Value, "http://c");

  TestSecurityCore wrong = *Read<TestSecurity>("value: 1\n").GetCore();
  server.SetCoreAny(rf::AnyRef::Of(wrong));
  EXPECT_EQ(server.GetCore()->BaseURL.Value, "http://c");
  server.SetCore(nullptr);
  EXPECT_EQ(server.GetCore()->BaseURL.Value, "http://c");
}

// Before InitCache a lookup simply misses. Objects and documents are cached apart, so "a" stored
// as an object is not found as a document.
TEST(TestServerModel, Caches) {
  TestServer server;
  EXPECT_FALSE(server.GetCachedReferencedObject("a").second);
  server.InitCache();
  server.StoreReferencedObjectInCache("a", rf::AnyValue(std::string("x")));
  EXPECT_TRUE(server.GetCachedReferencedObject("a").second);
  EXPECT_FALSE(server.GetCachedReferenceDocument("a").second);
}

TEST(TestsMap, OrderOfFirstMeeting) {
  auto m = NewTestsMap();
  ASSERT_TRUE(m->IsInitialized());
  AppendTests(*m, "p", {test{.Name = "1"}});
  AppendTests(*m, "q", {test{.Name = "2"}});
  AppendTests(*m, "p", {test{.Name = "3"}, test{.Name = "4"}});
  // Appending nothing still creates the entry, seen below as "r:".
  AppendTests(*m, "r", {});
  std::vector<std::string> seen;
  m->All()([&](const std::string& k, const std::vector<test>& v) {
    std::string names;
    for (const auto& t : v) names += t.Name;
    seen.push_back(k + ":" + names);
    return true;
  });
  // p keeps its first place although it was extended after q was added.
  EXPECT_EQ(seen, (std::vector<std::string>{"p:134", "q:2", "r:"}));
  // AppendTests depends on this: an absent id gives an empty list along with false.
  auto [absent, found] = m->Get("z");
  EXPECT_FALSE(found);
  EXPECT_TRUE(absent.empty());
}

}  // namespace models_test
}  // namespace generator::tests
