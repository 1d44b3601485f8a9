/*
 * Pins down the exact texts, positions and matching rules of the generator's error records.
 * Records are built directly, turned into errors with MakeError, and then examined through
 * Message, support::Is and support::As. Table-driven cases cover the validation text and its
 * conversion to a document-model finding; the other tests state their expectations one by one.
 */
#include "generator/pkg/errors/errors.h"

#include <gtest/gtest.h>

#include "openapi/validation/validation.h"

namespace errors = generator::errors;

namespace {

// A node that carries only a position; passing 0 stands for an unknown line or column.
support::yaml::NodePtr At(int line, int column) {
  auto n = std::make_shared<support::yaml::Node>();
  n->Line = line;
  n->Column = column;
  return n;
}

// The cases leave out one part at a time: no column, no line, no node, no cause. The last has
// every part, in the order location, rule, message, cause.
TEST(GeneratorErrors, ValidationErrorText) {
  struct Case {
    errors::ValidationError e;
    const char* want;
  } cases[] = {
      {{.Message = "M", .Node = At(12, 5), .Cause = support::New("C"), .Severity = "error"},
       "validation error: [line 12:5] M: C"},
      {{.Message = "M", .Node = At(3, 0), .Severity = "error"}, "validation error: [line 3] M"},
      {{.Message = "M", .Node = At(0, 4), .Severity = "hint"}, "validation hint: M"},
      {{.Message = "bad", .Severity = errors::SeverityWarn, .Rule = "rule-x"}, "validation warn: rule-x - bad"},
      {{.Message = "bad", .Node = At(2, 1), .Cause = support::New("why"), .Severity = "error", .Rule = "r"},
       "validation error: [line 2:1] r - bad: why"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.Error(), c.want);
    // The text stored by MakeError must equal the one the record renders itself.
    EXPECT_EQ(errors::MakeError(c.e).Message(), c.want);
  }
  errors::ValidationError none{.Message = "m"};
  EXPECT_EQ(none.GetLineNumber(), -1);
  EXPECT_EQ(none.GetColumnNumber(), -1);
  // Line and column are judged separately: a column of 0 yields -1 while the line is still
  // reported.
  errors::ValidationError placed{.Message = "m", .Node = At(7, 0)};
  EXPECT_EQ(placed.GetLineNumber(), 7);
  EXPECT_EQ(placed.GetColumnNumber(), -1);
}

TEST(GeneratorErrors, ValidationErrorToFinding) {
  namespace v = openapi::validation;
  struct Case {
    errors::ValidationError e;
    const char* severity;
    const char* rule;
    const char* text;
    int line;
  } cases[] = {
      {{.Message = "bad", .Node = At(4, 2), .Severity = "warn", .Rule = "r1"}, "warning", "r1", "bad", 4},
      {{.Message = "bad", .Cause = support::New("why"), .Severity = "hint"}, "hint", "general", "bad: why", 0},
      {{.Message = "bad", .Severity = "fatal"}, "error", "general", "bad", 0},
  };
  for (const Case& c : cases) {
    // Kept in a local because the pointer from As refers into this error and is used through the
    // rest of the loop body.
    support::Error result = c.e.GetResult();
    const auto* f = support::As<v::Error>(result);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Severity.String(), c.severity);
    EXPECT_EQ(f->Rule, c.rule);
    EXPECT_EQ(f->UnderlyingError.Message(), c.text);
    ASSERT_NE(f->Node, nullptr);
    EXPECT_EQ(f->Node->Line, c.line);
    EXPECT_TRUE(f->UnderlyingError.Causes().empty());  // the cause does not stay in the chain
  }
}

TEST(GeneratorErrors, MatchingAlongTheChain) {
  // A constant matches its wrapped forms and texts beginning "text -- ", not longer words.
  support::Error wrapped = errors::ErrExtensionUnmarshal.Wrap(support::New("line 3: bad"));
  EXPECT_EQ(wrapped.Message(), "failed to unmarshal extension -- line 3: bad");
  EXPECT_TRUE(support::Is(wrapped, errors::ErrExtensionUnmarshal));
  // Matching also works on a plain error that merely has the right text, without any constant in
  // its chain.
  EXPECT_TRUE(errors::ErrExtensionUnmarshal.Is(support::New("failed to unmarshal extension -- x")));
  EXPECT_TRUE(errors::ErrExtensionUnmarshal.Is(wrapped));
  // The text begins with the constant's words, but goes on with "s" instead of " -- ".
  EXPECT_FALSE(errors::ErrExtensionUnmarshal.Is(support::New("failed to unmarshal extensions")));
  const auto* slot = support::As<errors::Error>(wrapped);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Text(), "failed to unmarshal extension");

  // Validation findings compare their causes only.
  support::Error a = errors::MakeError(errors::ValidationError{.Message = "one", .Severity = "error"});
  support::Error b = errors::MakeError(errors::ValidationError{.Message = "two", .Severity = "hint"});
  // Message and severity differ, yet the two match because neither has a cause.
  EXPECT_TRUE(support::Is(a, b));
  support::Error cause = support::New("root");
  support::Error c = errors::MakeError(errors::ValidationError{.Message = "x", .Cause = cause});
  // Here only one side has a cause, so the causes differ.
  EXPECT_FALSE(support::Is(c, b));
  EXPECT_TRUE(support::Is(c, cause));
  // An outer error made with %w keeps the chain, so both the root cause and the record can still
  // be found through it.
  EXPECT_TRUE(support::Is(support::Errorf("build: %w", c), cause));
  EXPECT_NE(support::As<errors::ValidationError>(support::Errorf("build: %w", c)), nullptr);

  // Unsupported findings need nodes on one line and one message.
  auto unsupported = [](std::string msg, support::yaml::NodePtr node) {
    return errors::MakeError(errors::UnsupportedError{.Message = std::move(msg), .Node = std::move(node)});
  };
  // Columns 1 and 9 differ, but only the line counts.
  EXPECT_TRUE(support::Is(unsupported("webhooks", At(7, 1)), unsupported("webhooks", At(7, 9))));
  EXPECT_FALSE(support::Is(unsupported("webhooks", At(7, 1)), unsupported("webhooks", At(8, 1))));
  // Equal messages are not enough when there is no position to compare.
  EXPECT_FALSE(support::Is(unsupported("webhooks", nullptr), unsupported("webhooks", nullptr)));
  EXPECT_FALSE(support::Is(unsupported("webhooks", At(7, 1)), unsupported("callbacks", At(7, 1))));
}

TEST(GeneratorErrors, UnsupportedSkippedAndPanicTexts) {
  auto text = [](support::yaml::NodePtr node) {
    return errors::UnsupportedError{.Message = "webhooks", .Node = std::move(node)}.Error();
  };
  EXPECT_EQ(text(nullptr), "unsupported: webhooks");
  EXPECT_EQ(text(At(7, 3)), "unsupported: webhooks (line 7)");
  EXPECT_EQ(text(At(0, 3)), "unsupported: webhooks");

  auto why = std::make_shared<const errors::UnsupportedError>(errors::UnsupportedError{"xml", At(5, 2)});
  support::Error skipped = errors::MakeError(errors::SkippedError{{"getPet", "operation"}, why});
  EXPECT_EQ(skipped.Message(), "unsupported: xml (line 5)");
  // The skipped item matches through its own Is, which asks the unsupported finding it holds; the
  // next check shows that this finding is not in the cause chain.
  EXPECT_TRUE(support::Is(skipped, errors::MakeError(errors::UnsupportedError{"xml", At(5, 9)})));
  EXPECT_TRUE(skipped.Causes().empty());
  EXPECT_EQ(support::As<errors::SkippedError>(skipped)->GetLineNumber(), 5);
  // The record is made without a finding, so MakeError fills in an empty one and only the prefix
  // remains.
  EXPECT_EQ(errors::MakeError(errors::SkippedError{}).Message(), "unsupported: ");

  support::Error fault = support::New("index out of range");
  support::Error panic = errors::MakeError(errors::PanicError{.StackTrace = "at f\nat g", .Cause = fault});
  EXPECT_EQ(panic.Message(), "panic: index out of range\nat f\nat g");
  // A panic matches the fault it wraps, whatever its stack.
  EXPECT_TRUE(support::Is(panic, fault));
  EXPECT_TRUE(support::Is(panic, errors::MakeError(errors::PanicError{.StackTrace = "at f\nat g", .Cause = fault})));
  // The same fault with a different stack is a different panic: both cause and stack have to
  // agree.
  EXPECT_FALSE(support::Is(panic, errors::MakeError(errors::PanicError{.StackTrace = "at h", .Cause = fault})));
}

TEST(GeneratorErrors, CircularReferenceString) {
  EXPECT_EQ(errors::GetCircularReferenceString({}), "");
  // The arrow also precedes the first reference, so a single one already yields " -> #/a".
  EXPECT_EQ(errors::GetCircularReferenceString({"#/a"}), " -> #/a");
  // Repeated references are kept, which lets the text show where the cycle closes.
  EXPECT_EQ(errors::GetCircularReferenceString({"#/a", "#/b", "#/a"}), " -> #/a -> #/b -> #/a");
}

}  // namespace
