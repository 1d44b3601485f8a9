/*
 * Checks that two `From` calls on one string give separate copies, untouched by later changes to
 * the source or to each other.
 */
#include "openapi/pointer/pointer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(From, RefersToAnIndependentCopy) {
  std::string text = "Pets";
  auto p = openapi::pointer::From(text);
  auto q = openapi::pointer::From(text);
  text = "changed";
  EXPECT_EQ(*p, "Pets");
  EXPECT_NE(p.get(), q.get());
  *p = "edited";
  EXPECT_EQ(*q, "Pets");
  static_assert(std::is_same_v<decltype(openapi::pointer::From(1)), std::shared_ptr<int>>);
}

}  // namespace
