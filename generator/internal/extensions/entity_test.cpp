#include "generator/internal/extensions/entity.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/operation.h"
#include "support/reflect/codec.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

std::shared_ptr<oa::Operation> EntityOperationOf(const std::string& value) {
  return oa::testing::Load<oa::Operation>("responses: {}\nx-vantorel-entity-operation: " + value).object;
}

TEST(EntityOperationString, ParseAndPrint) {
  const std::string types = "close, create, delete, invoke, open, read, update";
  struct Case {
    const char* text;
    const char* printed;  // null: fails with `error`
    const char* error = nullptr;
  };
  const Case cases[] = {
      {"Pet#read", "Pet#read"},
      {"Pet#get", "Pet#read"},
      {"Pet#create,get#2", "Pet#create,read#2"},
      {"Pet#read,update#3", "Pet#read,update#3"},
      {"Pet#read#2#x", "Pet#read#2"},
      {"Pet#read#+02", "Pet#read#2"},
      {"#read", "#read"},
      {"Pet#read,read", "Pet#read,read"},
      {"Pet", nullptr,
       "invalid entity operation format: Pet, expected Entity#OperationType[,OperationType...][#Order]"},
      {"Pet#fetch", nullptr, "invalid entity operation type: fetch, valid types are: "},
      {"Pet#read, update", nullptr, "invalid entity operation type:  update, valid types are: "},
      {"Pet#", nullptr, "invalid entity operation type: , valid types are: "},
      {"Pet#read#0", nullptr, "invalid entity operation order value: 0"},
      {"Pet#read#x", nullptr, "invalid entity operation order value: x"},
      {"Pet#read#-3", nullptr, "invalid entity operation order value: -3"},
      {"Pet#read#99999999999999999999", nullptr, "invalid entity operation order value: 99999999999999999999"},
  };
  for (const auto& c : cases) {
    auto got = ParseEntityOperationV1ConfigString(c.text);
    if (c.printed) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << ErrorText(got);
      EXPECT_EQ(got->String(), c.printed) << c.text;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.text;
    std::string want = c.error;
    if (want.ends_with("valid types are: ")) want += types;
    EXPECT_EQ(got.error().Message(), want) << c.text;
  }
  auto order = ParseEntityOperationV1ConfigString("Pet#create,get#2");
  EXPECT_EQ(order->Entity, "Pet");
  EXPECT_EQ(order->OperationTypes, (std::vector<std::string>{"create", "read"}));
  EXPECT_EQ(order->Order, 2);
  EXPECT_FALSE(ParseEntityOperationV1ConfigString("Pet#read")->Order.has_value());
}

TEST(EntityOperationExtension, ScalarListAndMappingForms) {
  Extensions ext;
  auto scalar = ext.HandleEntityOperationExtension(EntityOperationOf("Pet#read\n").get());
  ASSERT_TRUE(scalar.has_value() && *scalar) << ErrorText(scalar);
  EXPECT_EQ((*scalar)->TerraformDataResources.size(), 1u);
  EXPECT_EQ((*scalar)->TerraformManagedResources.size(), 1u);
  EXPECT_TRUE((*scalar)->TerraformActions.empty());

  auto mapping = ext.HandleEntityOperationExtension(EntityOperationOf(R"(
  terraform-resource:
    - Pet#create
    - entityOperation: Pet#read
      options:
        polling:
          name: ready
          intervalSeconds: 5
    - Pet#invoke
  terraform-action: Pet#invoke
  terraform-datasource: ~
  x-other: Pet#read
)").get());
  ASSERT_TRUE(mapping.has_value() && *mapping) << ErrorText(mapping);
  const auto& m = **mapping;
  ASSERT_EQ(m.TerraformManagedResources.size(), 2u);
  EXPECT_EQ(m.TerraformManagedResources[0].String(), "Pet#create");
  ASSERT_TRUE(m.TerraformManagedResources[1].Options && m.TerraformManagedResources[1].Options->Polling);
  EXPECT_EQ(m.TerraformManagedResources[1].Options->Polling->Name, "ready");
  EXPECT_EQ(m.TerraformManagedResources[1].Options->Polling->IntervalSeconds, 5);
  EXPECT_FALSE(m.TerraformManagedResources[1].Options->Polling->LimitCount.has_value());
  ASSERT_EQ(m.TerraformActions.size(), 1u);
  EXPECT_TRUE(m.TerraformDataResources.empty());
  EXPECT_TRUE(m.TerraformEphemeralResources.empty());

  auto ds = ext.HandleEntityOperationExtension(EntityOperationOf("{terraform-datasource: [Pet#read, Pet#create]}\n").get());
  ASSERT_TRUE(ds.has_value() && *ds);
  EXPECT_EQ((*ds)->TerraformDataResources.size(), 1u);
  EXPECT_TRUE((*ds)->TerraformManagedResources.empty());

  // The record's serialised form: order and options left out when absent.
  auto json = support::reflect::EncodeJSON((*scalar)->TerraformDataResources[0]);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"({"entity":"Pet","operation_types":["read"]})");

  EXPECT_EQ(ext.HandleEntityOperationExtension(nullptr).value(), nullptr);
  // A null value is a scalar of the string form, an empty one.
  EXPECT_FALSE(ext.HandleEntityOperationExtension(EntityOperationOf("null\n").get()).has_value());
  EXPECT_EQ(ext.HandleEntityOperationExtension(
                    oa::testing::Load<oa::Operation>("responses: {}\nx-a: 1\n").object.get())
                .value(),
            nullptr);
}

TEST(EntityOperationExtension, Failures) {
  Extensions ext;
  struct Case {
    const char* value;
    const char* message;  // of the located finding
    const char* cause;
  };
  const Case cases[] = {
      {"Pet\n", "failed to parse x-vantorel-entity-operation string",
       "invalid entity operation format: Pet, expected Entity#OperationType[,OperationType...][#Order]"},
      {"[{entityOperation: [a]}]\n", "failed to parse x-vantorel-entity-operation array",
       "entityOperation must be a scalar string"},
      {"[{options: {}}]\n", "failed to parse x-vantorel-entity-operation array",
       "entityOperation is required in mapping form"},
      {"[{entityOperation: 'Pet#read', order: 1}]\n", "failed to parse x-vantorel-entity-operation array",
       "unknown key in entity operation mapping: order"},
      {"[[a]]\n", "failed to parse x-vantorel-entity-operation array", "unsupported node kind in sequence: 2"},
      {"{terraform-resource: {entityOperation: 'Pet#read'}}\n", "failed to parse x-vantorel-entity-operation terraform-resource",
       "unsupported node kind for entity operation config: 4"},
      {"{x-unknown: [[a]]}\n", "failed to parse x-vantorel-entity-operation x-unknown",
       "unsupported node kind in sequence: 2"},
      {"[{entityOperation: 'Pet#read', options: {polling: {name: p, limitCount: 0}}}]\n",
       "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: failed to parse polling: polling limitCount must be positive"},
      {"[{entityOperation: 'Pet#read', options: {polling: {name: p, intervalSeconds: -1}}}]\n",
       "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: failed to parse polling: polling intervalSeconds must be positive"},
      {"[{entityOperation: 'Pet#read', options: {polling: {name: p, limitCount: ten}}}]\n",
       "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: failed to parse polling: invalid polling limitCount value: ten"},
      {"[{entityOperation: 'Pet#read', options: {polling: {delaySeconds: 0}}}]\n",
       "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: failed to parse polling: polling name is required"},
      {"[{entityOperation: 'Pet#read', options: {patch: {style: all}}}]\n",
       "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: failed to parse patch: invalid patch style: all, valid styles are: "
       "only-send-changed-attributes"},
      {"[{entityOperation: 'Pet#read', options: {patch: []}}]\n", "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: patch must be a mapping"},
      {"[{entityOperation: 'Pet#read', options: {retry: {}}}]\n", "failed to parse x-vantorel-entity-operation array",
       "failed to parse options: unknown key in options: retry"},
  };
  for (const auto& c : cases) {
    auto got = ext.HandleEntityOperationExtension(EntityOperationOf(c.value).get());
    ASSERT_FALSE(got.has_value()) << c.value;
    EXPECT_TRUE(got.error().Message().starts_with(
        "failed to handle x-vantorel-entity-operation extension: failed to parse extension value: "))
        << got.error().Message();
    const auto* f = Finding(got.error());
    ASSERT_NE(f, nullptr) << c.value;
    EXPECT_EQ(f->Message, c.message) << c.value;
    EXPECT_EQ(f->Cause.Message(), c.cause) << c.value;
    EXPECT_EQ(f->GetLineNumber(), 2) << c.value;
  }
  auto ok = ext.HandleEntityOperationExtension(
      EntityOperationOf("[{entityOperation: 'Pet#read', options: {polling: {name: p, delaySeconds: 0}}}]\n").get());
  ASSERT_TRUE(ok.has_value()) << ErrorText(ok);
  EXPECT_EQ((*ok)->TerraformDataResources[0].Options->Polling->DelaySeconds, 0);
}

TEST(EntitySchemaReaders, ParseMergeAndClone) {
  Extensions ext;
  auto entity = ext.HandleEntityExtension(MapOf("x-vantorel-entity: [b, a, b]\n").get());
  ASSERT_TRUE(entity.has_value() && *entity) << ErrorText(entity);
  EXPECT_EQ((*entity)->Names, (std::vector<std::string>{"a", "b"}));
  (*entity)->AddNames({"c", "a"});
  EXPECT_EQ((*entity)->Names, (std::vector<std::string>{"a", "b", "c"}));
  auto copy = Clone(entity->get());
  copy->AddNames({"d"});
  EXPECT_EQ((*entity)->Names->size(), 3u);
  EXPECT_EQ(Clone(static_cast<const Entity*>(nullptr)), nullptr);
  EXPECT_EQ(ext.HandleEntityExtension(MapOf("x-vantorel-entity: []\n").get()).value()->Names,
            std::vector<std::string>{});
  EXPECT_EQ(ext.HandleEntityExtension(MapOf("x-vantorel-entity: {a: 1}\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML node kind: 4");
  EXPECT_EQ(ext.HandleEntityExtension(MapOf("x-vantorel-entity: [a, [b]]\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML sequence value kind: 2");

  auto desc = ext.HandleEntityDescriptionExtension(MapOf("x-vantorel-entity-description: Pets\n").get());
  ASSERT_TRUE(desc.has_value() && *desc);
  EXPECT_EQ((*desc)->TerraformEphemeralResource, "Pets");
  EXPECT_EQ((*desc)->TerraformAction, "Pets");
  EXPECT_EQ(ext.HandleEntityDescriptionExtension(MapOf("x-vantorel-entity-description: {}\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML node kind: 4");
  EntityDescription partial{.TerraformAction = "", .TerraformDataResource = "mine",
                            .TerraformEphemeralResource = "", .TerraformManagedResource = ""};
  partial.Merge(desc->get());
  EXPECT_EQ(partial.TerraformAction, "Pets");
  EXPECT_EQ(partial.TerraformDataResource, "mine");

  EXPECT_EQ(ext.HandleEntityVersionExtension(MapOf("x-vantorel-entity-version: 3\n").get()).value()->TerraformManagedResource,
            3);
  auto v3 = ext.HandleEntityVersionExtension(MapOf("x-vantorel-entity-version: v3\n").get());
  ASSERT_FALSE(v3.has_value());
  EXPECT_TRUE(v3.error().Message().starts_with("failed to parse extension value: failed to parse integer value: "));
  EntityVersion zero, two{.TerraformManagedResource = 2};
  const EntityVersion five{.TerraformManagedResource = 5};
  zero.Merge(&five);
  two.Merge(&five);
  EXPECT_EQ(zero.TerraformManagedResource, 5);
  EXPECT_EQ(two.TerraformManagedResource, 2);

  EXPECT_EQ(ext.HandleEntityMissingCodesExtension(MapOf("x-vantorel-entity-missing-codes: [404, 410]\n").get()).value(),
            (std::vector<std::int64_t>{404, 410}));
  EXPECT_TRUE(ext.HandleEntityMissingCodesExtension(MapOf("x-a: 1\n").get()).value().empty());
  EXPECT_TRUE(ext.HandleEntityMissingCodesExtension(MapOf("x-vantorel-entity-missing-codes: [a]\n").get())
                  .error()
                  .Message()
                  .starts_with("failed to parse x-vantorel-entity-missing-codes: "));
  EXPECT_EQ(ext.HandleEntityExtension(nullptr).value(), nullptr);
}

}  // namespace
}  // namespace generator::extensions
