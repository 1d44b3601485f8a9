#include "openapi/errors/errors.h"

#include <gtest/gtest.h>

namespace {

namespace errors = openapi::errors;

constexpr errors::Error ErrNotFound{"not found"};
constexpr errors::Error ErrInvalidPath{"invalid path"};

TEST(ConstantErrors, WrappedFormPrintsConstantThenCause) {
  support::Error wrapped = ErrNotFound.Wrap(errors::New("extensions is nil"));
  EXPECT_EQ(wrapped.Message(), "not found -- extensions is nil");
  EXPECT_TRUE(support::Is(wrapped, ErrNotFound));
  EXPECT_FALSE(support::Is(wrapped, ErrInvalidPath));
  EXPECT_EQ(wrapped.Unwrap().Message(), "extensions is nil");

  // Without a cause only the constant's text remains.
  support::Error bare = ErrNotFound.Wrap(support::Error());
  EXPECT_EQ(bare.Message(), "not found");
  EXPECT_FALSE(bare.Unwrap());
  EXPECT_TRUE(support::Is(bare, ErrNotFound));
}

TEST(ConstantErrors, IdentityIsTheText) {
  // The constant counts as any error spelled like it or like its wrapped form ...
  EXPECT_TRUE(support::Is(ErrNotFound, errors::New("not found")));
  EXPECT_TRUE(support::Is(ErrNotFound, errors::New("not found -- anything")));
  // ... but not as a longer word, nor a different separator.
  EXPECT_FALSE(support::Is(ErrNotFound, errors::New("not foundx")));
  EXPECT_FALSE(support::Is(ErrNotFound, errors::New("not found - x")));
  // A plain error of the same text is not the constant.
  EXPECT_FALSE(support::Is(errors::New("not found"), ErrNotFound));
  // Deeper in a chain the constant is still found, through its wrapping.
  support::Error outer = support::Errorf("resolve: %w", ErrNotFound.Wrap(errors::New("key a")));
  EXPECT_TRUE(support::Is(outer, ErrNotFound));
}

TEST(ConstantErrors, AsGivesTheConstant) {
  support::Error wrapped = ErrInvalidPath.Wrap(errors::New("expected index"));
  const errors::Error* got = support::As<errors::Error>(wrapped);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Text(), "invalid path");
  EXPECT_EQ(support::As<errors::Error>(errors::New("invalid path")), nullptr);
}

}  // namespace
