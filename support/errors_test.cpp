/*
 * Exercises the error values from the outside: how they are built, how their texts are composed,
 * and how they are recognised again after wrapping. Most tests build a chain with Errorf, Join,
 * Typed or Wrap, compare the whole message, then search the chain with Is or As. The two constants
 * at the top are shared, so the tests can tell a match by identity from a match by text.
 */
#include "support/errors.h"

#include <gtest/gtest.h>

namespace {

// Built once for the whole file, because a second New with the same text would be a different
// error to Is.
const support::Error ErrSentinel = support::New("sentinel");
constexpr support::ConstantError ErrNotFound{"not found"};

// A payload with its own Message(), which Typed uses as the error text when none is passed.
struct ParseError {
  int line;
  std::string Message() const { return support::Sprintf("parse error on line %d", line); }
};

TEST(Errors, WrapKeepsMessageAndChain) {
  support::Error base = support::Errorf("open %q: %w", "a.yaml", ErrSentinel);
  support::Error outer = support::Errorf("load config: %w", base);
  EXPECT_EQ(outer.Message(), "load config: open \"a.yaml\": sentinel");
  EXPECT_TRUE(support::Is(outer, ErrSentinel));
  EXPECT_TRUE(support::Is(outer, base));
  EXPECT_FALSE(support::Is(outer, support::New("sentinel")));  // same text, other identity
  // Unwrap goes down one level only: it gives base, not the sentinel below it.
  EXPECT_TRUE(outer.Unwrap().SameAs(base));

  // %v prints a cause without wrapping it
  support::Error flat = support::Errorf("load: %v", ErrSentinel);
  EXPECT_EQ(flat.Message(), "load: sentinel");
  EXPECT_FALSE(support::Is(flat, ErrSentinel));
}

TEST(Errors, SeveralWrapVerbsKeepEveryCause) {
  support::Error other = support::New("other");
  support::Error both = support::Errorf("%w and %w", ErrSentinel, other);
  EXPECT_EQ(both.Message(), "sentinel and other");
  EXPECT_TRUE(support::Is(both, ErrSentinel));
  EXPECT_TRUE(support::Is(both, other));
  EXPECT_EQ(both.Causes().size(), 2u);
}

TEST(Errors, JoinSkipsAbsentErrors) {
  // Joining nothing but empty errors gives an empty error, so a caller can join optional results
  // and test the outcome once.
  EXPECT_FALSE(support::Join({support::Error(), support::Error()}));
  support::Error single = support::Join({support::Error(), ErrSentinel});
  // With one error left after skipping, Join hands back that very error and adds no layer around
  // it.
  EXPECT_TRUE(single.SameAs(ErrSentinel));
  support::Error joined = support::Join({support::New("a"), support::Error(), support::Errorf("b: %w", ErrSentinel)});
  // The texts are separated by a newline, and the empty error in the middle leaves no blank line.
  EXPECT_EQ(joined.Message(), "a\nb: sentinel");
  EXPECT_TRUE(support::Is(joined, ErrSentinel));
}

TEST(Errors, TypedPayloadsAreFoundThroughTheChain) {
  support::Error typed = support::Typed(ParseError{7});
  support::Error outer = support::Errorf("load: %w", typed);
  EXPECT_EQ(outer.Message(), "load: parse error on line 7");
  const ParseError* pe = support::As<ParseError>(outer);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->line, 7);
  EXPECT_EQ(support::As<int>(outer), nullptr);

  // An int has no Message(), so the text is passed explicitly; the third argument becomes the
  // cause that Is finds below.
  support::Error fixed = support::Typed(42, "answer", ErrSentinel);
  EXPECT_EQ(fixed.Message(), "answer");
  EXPECT_EQ(*support::As<int>(fixed), 42);
  EXPECT_TRUE(support::Is(fixed, ErrSentinel));
}

TEST(Errors, EmptyErrorMeansSuccess) {
  support::Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Message(), "<nil>");
  // An empty error matches only another empty one, in either argument position.
  EXPECT_TRUE(support::Is(none, support::Error()));
  EXPECT_FALSE(support::Is(ErrSentinel, support::Error()));
  EXPECT_FALSE(support::Is(none, ErrSentinel));
  // Formatting turns an empty error into a nil argument, which %w does not accept, so the text
  // carries a mismatch report instead of a cause.
  EXPECT_EQ(support::Errorf("x: %w", none).Message(), "x: %!w(<nil>)");
}

TEST(ConstantErrors, IdentityIsTheText) {
  support::Error wrapped = ErrNotFound.Wrap(support::New("extensions is nil"));
  EXPECT_EQ(wrapped.Message(), "not found -- extensions is nil");
  EXPECT_TRUE(support::Is(wrapped, ErrNotFound));
  EXPECT_EQ(support::Error(ErrNotFound).Message(), "not found");
  EXPECT_EQ(ErrNotFound.Wrap(support::Error()).Message(), "not found");

  struct Case {
    std::string text;
    bool matches;
  };
  // A text matches when it equals the constant or continues it with " -- "; the space after the
  // dashes counts, so "not found --x" fails.
  for (const Case& c : std::vector<Case>{{"not found", true},
                                         {"not found -- anything", true},
                                         {"not foundx", false},
                                         {"not found --x", false},
                                         {"found", false}}) {
    EXPECT_EQ(ErrNotFound.Is(support::New(c.text)), c.matches) << c.text;
    // the rule is the constant's own: an error built elsewhere with the text counts as it
    EXPECT_EQ(support::Is(support::Error(ErrNotFound), support::New(c.text)), c.matches) << c.text;
  }
  // a plain error with the same text is not the constant
  EXPECT_FALSE(support::Is(support::New("not found"), ErrNotFound));
  // the constant is reachable through a wrapping chain and as a payload
  support::Error chain = support::Errorf("get: %w", wrapped);
  EXPECT_TRUE(support::Is(chain, ErrNotFound));
  // ASSERT stops the test here on null, since the next line dereferences the same result.
  ASSERT_NE(support::As<support::ConstantError>(chain), nullptr);
  EXPECT_EQ(support::As<support::ConstantError>(chain)->Text(), "not found");
}

}  // namespace
