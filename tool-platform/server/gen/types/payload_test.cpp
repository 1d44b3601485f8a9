/*
 * Checks the untyped payload on its own and then as the argument and result of endpoints. The
 * static assertions pin down which types may become a payload, and the tests cover type lookup,
 * copying, moving and the error paths of CallEndpoint.
 */
#include "tool-platform/server/gen/types/payload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "tool-platform/server/gen/types/endpoint.h"

namespace {

namespace ty = tool_platform::server::gen::types;

// A result of payloads is a plain expected: a payload is never made from a result (or an
// unexpected error), so a result cannot turn into the success value of another.
static_assert(!std::is_constructible_v<ty::Payload, support::Result<ty::Payload>>);
// An lvalue result is refused too, because the constraint looks at the decayed type.
static_assert(!std::is_constructible_v<ty::Payload, support::Result<int>&>);
static_assert(!std::is_constructible_v<ty::Payload, std::unexpected<support::Error>>);
static_assert(std::is_copy_constructible_v<support::Result<ty::Payload>>);
// Moving only hands over the owning pointer, so it cannot throw.
static_assert(std::is_nothrow_move_constructible_v<ty::Payload>);
static_assert(!std::is_constructible_v<ty::Payload, std::unique_ptr<int>>);  // values must copy

TEST(Payload, HoldsOneValueOfItsType) {
  ty::Payload empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_EQ(empty.type(), typeid(void));
  EXPECT_EQ(empty.As<int>(), nullptr);

  ty::Payload p = std::string("body");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p.type(), typeid(std::string));
  // Lookup compares exact types and never converts, so a held string is not found as a const
  // char*.
  EXPECT_EQ(p.As<const char*>(), nullptr);
  EXPECT_EQ(p.As<int>(), nullptr);
  ASSERT_NE(p.As<std::string>(), nullptr);
  EXPECT_EQ(*p.As<std::string>(), "body");

  // The array decays to a pointer, so the payload holds the address and not the characters.
  ty::Payload text = "literal";  // decays as a std::any would
  EXPECT_NE(text.As<const char*>(), nullptr);
}

TEST(Payload, CopiesDeepAndMovesOut) {
  ty::Payload a = std::vector<int>{1, 2};
  ty::Payload b = a;
  // Growing b to three elements must leave a at two, which shows that the copy cloned the vector.
  b.As<std::vector<int>>()->push_back(3);
  EXPECT_EQ(a.As<std::vector<int>>()->size(), 2u);
  EXPECT_EQ(b.As<std::vector<int>>()->size(), 3u);

  ty::Payload c = std::move(b);
  EXPECT_FALSE(b.has_value());  // NOLINT(bugprone-use-after-move): a moved payload is empty
  EXPECT_EQ(c.As<std::vector<int>>()->size(), 3u);

  a = c;
  EXPECT_EQ(a.As<std::vector<int>>()->size(), 3u);
  a = ty::Payload();
  EXPECT_FALSE(a.has_value());
}

TEST(Payload, EndpointsCarryItBothWays) {
  ty::Endpoint echo = [](const support::Context&, ty::Payload in) -> support::Result<ty::Payload> {
    // Adds one so that the result differs from the input: 41 comes back as 42.
    if (const int* n = in.As<int>()) return ty::Payload(*n + 1);
    return std::unexpected(support::New("not a number"));
  };
  auto got = ty::CallEndpoint<int>(echo, support::Background(), 41);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, 42);

  auto refused = ty::CallEndpoint<int>(echo, support::Background(), std::string("x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "not a number");

  // The endpoint succeeds with the int 2, and the failure comes from CallEndpoint asking for a
  // string.
  auto mistyped = ty::CallEndpoint<std::string>(echo, support::Background(), 1);
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error().Message(),
            "endpoint gave " + support::DemangledName(typeid(int)) + ", not " + support::DemangledName(typeid(std::string)));

  // An unset endpoint gives an error before the call, where invoking an empty std::function would
  // throw.
  EXPECT_FALSE(ty::CallEndpoint<int>(ty::Endpoint(), support::Background(), 1));

  // A result of another type converts value to value and error to error.
  support::Result<int> failed = std::unexpected(support::New("boom"));
  support::Result<ty::Payload> carried = failed;
  ASSERT_FALSE(carried);
  EXPECT_EQ(carried.error().Message(), "boom");
  support::Result<ty::Payload> seven = support::Result<int>(7);
  ASSERT_TRUE(seven);
  ASSERT_NE(seven->As<int>(), nullptr);
  EXPECT_EQ(*seven->As<int>(), 7);
}

}  // namespace
