/*
 * Checks how a type description answers whether a type offers an interface, and that the
 * operations found that way act on the real object. Small fixture types list capabilities in
 * different combinations with the methods they actually have. The first test asks only yes-or-no
 * questions; the second fetches the operation tables and calls through them with plain object
 * addresses.
 */
#include "openapi/internal/interfaces/interfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace interfaces_fixture {

namespace sr = support::reflect;
namespace interfaces = openapi::interfaces;

// A property wrapper standing in for the model layer's: navigation goes on with its value.
struct Property;
VANTOREL_DECLARE(Property);
// Lists both capabilities but has only the navigation method, so the tests can show that listing
// one without its methods does not offer it. `Model` is the mirror case.
struct Property {
  using VantorelCapabilities = sr::Capabilities<interfaces::NavigableNoder, interfaces::ModelAccessor>;
  std::string Value;
  support::Result<sr::AnyRef> GetNavigableNode() { return sr::AnyRef::Of(Value); }
};

struct Core;
VANTOREL_DECLARE(Core);
struct Core {
  std::string ModelName;
};

// A high-level model standing in for the model layer's `Model` base.
struct Model;
VANTOREL_DECLARE(Model);
struct Model {
  using VantorelCapabilities = sr::Capabilities<interfaces::ModelAccessor, interfaces::NavigableNoder>;
  Core core;
  sr::AnyRef GetCoreAny() { return sr::AnyRef::Of(core); }
  void SetCoreAny(sr::AnyRef c) {
    // `As` gives null for a reference to another type, so such a core leaves the present one
    // untouched.
    if (const Core* given = c.As<Core>()) core = *given;
  }
};

struct Plain;
VANTOREL_DECLARE(Plain);
// Lists no capabilities at all; it serves as the negative case and later as a core of the wrong
// type.
struct Plain {
  int A = 0;
};

VANTOREL_RECORD(Property, "marshaller.Node", VANTOREL_FIELD(Value, ""));
VANTOREL_RECORD(Core, "core.Core", VANTOREL_FIELD(ModelName, ""));
VANTOREL_RECORD(Model, "interfaces_fixture.Model", VANTOREL_FIELD(core, ""));
VANTOREL_RECORD(Plain, "interfaces_fixture.Plain", VANTOREL_FIELD(A, ""));

TEST(ImplementsInterface, AnswersFromTheTypeDescription) {
  EXPECT_TRUE(interfaces::ImplementsInterface<interfaces::NavigableNoder>(sr::TypeOf<Property>()));
  EXPECT_FALSE(interfaces::ImplementsInterface<interfaces::ModelAccessor>(sr::TypeOf<Property>()));
  EXPECT_TRUE(interfaces::ImplementsInterface<interfaces::ModelAccessor>(sr::TypeOf<Model>()));
  EXPECT_FALSE(interfaces::ImplementsInterface<interfaces::NavigableNoder>(sr::TypeOf<Model>()));
  EXPECT_FALSE(interfaces::ImplementsInterface<interfaces::NavigableNoder>(sr::TypeOf<Plain>()));
  EXPECT_FALSE(interfaces::ImplementsInterface<interfaces::NavigableNoder>(sr::TypeOf<std::string>()));
  // A reference offers what its element offers.
  EXPECT_TRUE(interfaces::ImplementsInterface<interfaces::NavigableNoder>(sr::TypeOf<std::shared_ptr<Property>>()));
  // A plain pointer counts as a reference just like the shared pointer above.
  EXPECT_TRUE(interfaces::ImplementsInterface<interfaces::ModelAccessor>(sr::TypeOf<Model*>()));
}

TEST(ImplementsInterface, OperationsReachTheValue) {
  Property p{"pets"};
  const auto* nav = sr::TypeOf<Property>().Ops<interfaces::NavigableNoder>();
  // Stops the test here, since the next line calls through the pointer.
  ASSERT_NE(nav, nullptr);
  auto next = nav->GetNavigableNode(&p);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->Text(), "pets");

  Model m;
  const auto* acc = sr::TypeOf<Model>().Ops<interfaces::ModelAccessor>();
  ASSERT_NE(acc, nullptr);
  Core given{"parameter"};
  acc->SetCoreAny(&m, sr::AnyRef::Of(given));
  EXPECT_EQ(m.core.ModelName, "parameter");
  Plain other;
  acc->SetCoreAny(&m, sr::AnyRef::Of(other));  // a core of another type changes nothing
  EXPECT_EQ(m.core.ModelName, "parameter");
  // Compares addresses, not contents: the getter must refer to the model's own core and not to a
  // copy.
  EXPECT_EQ(acc->GetCoreAny(&m).As<Core>(), &m.core);
}

}  // namespace interfaces_fixture
