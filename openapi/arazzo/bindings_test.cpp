// The node fields, component maps and model bindings of the Arazzo types, on loaded documents.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "openapi/arazzo/arazzo.h"
#include "openapi/marshaller/factory.h"

namespace openapi::arazzo {
namespace {

using support::reflect::AnyValue;

std::shared_ptr<Arazzo> LoadForBindings(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto loaded = Unmarshal(support::Context(), in, {WithSkipValidation()});
  EXPECT_TRUE(loaded) << loaded.error().Message();
  return loaded ? loaded->document : nullptr;
}

int LineOf(const support::yaml::NodePtr& n) { return n ? n->Line : -1; }

constexpr std::string_view kTwoWorkflows = R"(arazzo: 1.0.0
info:
  title: t
  version: v
sourceDescriptions: []
workflows:
  - workflowId: a
    steps: &shared
      - stepId: s1
        operationId: o
      - stepId: s2
        operationId: o
  - workflowId: b
    steps: *shared
components:
  parameters:
    b: {name: b, value: 1}
    a: {name: a, value: 1}
    c: {name: c, value: 1}
)";

TEST(ArazzoNodes, ElementAndKeyPositions) {
  auto doc = LoadForBindings(kTwoWorkflows);
  ASSERT_TRUE(doc);
  const core::Arazzo& c = *doc->GetCore();
  const auto root = c.GetRootNode();
  // Outside the list, the list's own node; never the root.
  EXPECT_EQ(c.Workflows.GetSliceValueNodeOrRoot(5, root), c.Workflows.ValueNode);
  EXPECT_EQ(c.Workflows.GetSliceValueNodeOrRoot(-1, root), c.Workflows.ValueNode);
  EXPECT_EQ(LineOf(c.Workflows.GetSliceValueNodeOrRoot(1, root)), 13);
  // An aliased step list: the anchored sequence's element, or the alias itself when outside.
  const core::Workflow& b = *doc->Workflows[1]->GetCore();
  EXPECT_EQ(LineOf(b.Steps.GetSliceValueNodeOrRoot(1, b.GetRootNode())), 11);
  EXPECT_EQ(b.Steps.GetSliceValueNodeOrRoot(7, b.GetRootNode()), b.Steps.ValueNode);
  EXPECT_EQ(b.Steps.ValueNode->Kind, support::yaml::Kind::Alias);
  // A component name: its key, or the mapping of `parameters` for an absent one.
  const core::Components& comps = *c.Components.Value;
  EXPECT_EQ(LineOf(comps.Parameters.GetMapKeyNodeOrRoot("a", comps.GetRootNode())), 18);
  EXPECT_EQ(comps.Parameters.GetMapKeyNodeOrRoot("zz", comps.GetRootNode()), comps.Parameters.ValueNode);

  // Absent lists answer with the root given.
  auto bare = LoadForBindings("arazzo: 1.0.0\ninfo: {title: t, version: v}\n");
  ASSERT_TRUE(bare);
  const core::Arazzo& bc = *bare->GetCore();
  EXPECT_EQ(bc.Workflows.GetSliceValueNodeOrRoot(0, bc.GetRootNode()), bc.GetRootNode());
  // The value types do not depend on what the document holds.
  EXPECT_EQ(&bc.Components.GetValueType(), &support::reflect::TypeOf<std::shared_ptr<core::Components>>());
  EXPECT_EQ(bc.Components.Value, nullptr);
  auto crit = LoadForBindings(R"(arazzo: 1.0.0
workflows:
  - workflowId: w
    steps:
      - stepId: s
        successCriteria:
          - condition: $statusCode == 200
          - {condition: x, context: $response.body, type: regex}
)");
  ASSERT_TRUE(crit);
  for (const auto& cr : crit->Workflows[0]->Steps[0]->SuccessCriteria)
    EXPECT_EQ(&cr->GetCore()->Type.GetValueType(), &support::reflect::TypeOf<core::CriterionTypeUnion>());
}

TEST(ArazzoNodes, InfoWithFindingsIsNotPresent) {
  auto doc = LoadForBindings("arazzo: 1.0.0\ninfo:\n  title: t\nsourceDescriptions: []\nworkflows: []\n");
  ASSERT_TRUE(doc);
  const core::Arazzo& c = *doc->GetCore();
  EXPECT_FALSE(c.Info.Present);
  EXPECT_EQ(c.Info.GetValueNodeOrRoot(c.GetRootNode()), c.GetRootNode());
  EXPECT_EQ(c.Info.Value.Title.Value, "t");  // what decoded stays
}

TEST(ArazzoMaps, ComponentOrderAndUpdates) {
  auto doc = LoadForBindings(kTwoWorkflows);
  ASSERT_TRUE(doc);
  ParameterMap& params = *doc->Components->Parameters;
  auto keys = [](const ParameterMap& m, std::int64_t order) {
    std::vector<std::string> out;
    m.AllOrdered(order)([&](const std::string& k, const std::shared_ptr<Parameter>&) {
      out.push_back(k);
      return true;
    });
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(keys(params, sequencedmap::OrderInsertion), (V{"b", "a", "c"}));
  EXPECT_EQ(keys(params, sequencedmap::OrderInsertionReverse), (V{"c", "a", "b"}));
  EXPECT_EQ(keys(params, sequencedmap::OrderKeyAscending), (V{"a", "b", "c"}));
  EXPECT_EQ(keys(params, sequencedmap::OrderKeyDescending), (V{"c", "b", "a"}));
  EXPECT_EQ(keys(params, 9), V{});
  // The core twin keeps the same order.
  V core_keys;
  doc->GetCore()->Components.Value->Parameters.Value->Keys()([&](const std::string& k) {
    core_keys.push_back(k);
    return true;
  });
  EXPECT_EQ(core_keys, (V{"b", "a", "c"}));

  auto fresh = std::make_shared<Parameter>();
  params.Set("b", fresh);
  EXPECT_EQ(keys(params, 0), (V{"b", "a", "c"}));
  EXPECT_EQ(params.GetOrZero("b"), fresh);
  params.Add("a", fresh);
  EXPECT_EQ(keys(params, 0), (V{"b", "c", "a"}));
  params.Delete("zz");
  EXPECT_EQ(params.Len(), 3);
  // A byte order: upper case first.
  params.Set("Z", fresh);
  EXPECT_EQ(keys(params, sequencedmap::OrderKeyAscending), (V{"Z", "a", "b", "c"}));

  auto nav = params.NavigateWithKey("nope");
  ASSERT_FALSE(nav);
  EXPECT_EQ(nav.error().Message(), "key nope not found in sequencedmap.Map");
  // Only the high-level object is accepted, with both type names in the refusal.
  support::Error refused = params.SetUntyped(AnyValue(std::string("d")), AnyValue(std::make_shared<core::Parameter>()));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused.Message().starts_with("expected value to be of type ")) << refused.Message();
  EXPECT_NE(refused.Message().find("arazzo.Parameter"), std::string::npos) << refused.Message();
  EXPECT_NE(refused.Message().find("core.Parameter"), std::string::npos) << refused.Message();
  EXPECT_FALSE(params.Has("d"));

  // A document without the map holds none; it reads as empty.
  auto bare = LoadForBindings("arazzo: 1.0.0\ncomponents:\n  successActions: {}\n");
  ASSERT_TRUE(bare && bare->Components);
  EXPECT_EQ(bare->Components->Parameters, nullptr);
  EXPECT_EQ(sequencedmap::Len(bare->Components->Parameters.get()), 0);
  EXPECT_FALSE(sequencedmap::Get(bare->Components->Parameters.get(), std::string("a")).second);
}

TEST(ArazzoModels, BindingsAnswerForTheirCore) {
  auto doc = LoadForBindings(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: []
workflows:
  - workflowId: w
    steps:
      - stepId: s
        operationId: o
        successCriteria:
          - condition: $statusCode == 200
)");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetPropertyLine("SourceDescriptions"), 3);
  EXPECT_EQ(doc->GetPropertyNode("sourceDescriptions"), nullptr);  // a YAML key, not a member name
  EXPECT_EQ(doc->GetPropertyNode("Extensions"), nullptr);
  EXPECT_EQ(doc->GetPropertyLine("Components"), -1);
  criterion::Criterion& crit = *doc->Workflows[0]->Steps[0]->SuccessCriteria[0];
  EXPECT_EQ(crit.GetPropertyLine("Context"), -1);
  EXPECT_EQ(crit.GetPropertyLine("Condition"), 10);
  EXPECT_EQ(crit.GetRootNodeLine(), 10);

  // Another type's core is refused without a report.
  const std::string before = crit.Condition;
  core::Parameter other;
  crit.SetCoreAny(support::reflect::AnyRef::Of(other));
  EXPECT_EQ(crit.GetPropertyLine("Condition"), 10);
  Workflow& wf = *doc->Workflows[0];
  const auto root = wf.GetRootNode();
  core::Step step_core;
  wf.SetCoreAny(support::reflect::AnyRef::Of(step_core));
  wf.SetCore(nullptr);
  EXPECT_EQ(wf.GetRootNode(), root);

  // A new object: no positions, no cached entries before or after making the caches.
  Step fresh;
  EXPECT_EQ(fresh.GetRootNodeLine(), -1);
  EXPECT_EQ(fresh.GetRootNodeColumn(), -1);
  EXPECT_FALSE(fresh.GetCachedReferencedObject("k").second);
  fresh.InitCache();
  fresh.StoreReferencedObjectInCache("k", AnyValue(1));
  fresh.InitCache();
  EXPECT_TRUE(fresh.GetCachedReferencedObject("k").second);

  // Each instance the factory makes is new and empty.
  AnyValue one = marshaller::CreateInstance(support::reflect::TypeOf<Arazzo>());
  AnyValue two = marshaller::CreateInstance(support::reflect::TypeOf<Arazzo>());
  ASSERT_TRUE(one.As<Arazzo>() && two.As<Arazzo>());
  EXPECT_NE(one.As<Arazzo>(), two.As<Arazzo>());
  EXPECT_FALSE(one.As<Arazzo>()->Valid);
  EXPECT_EQ(one.As<Arazzo>()->GetRootNode(), nullptr);
  AnyValue map = marshaller::CreateInstance(support::reflect::TypeOf<ParameterMap>());
  ASSERT_TRUE(map.As<ParameterMap>());
  EXPECT_FALSE(map.As<ParameterMap>()->IsInitialized());
}

}  // namespace
}  // namespace openapi::arazzo
