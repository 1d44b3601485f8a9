/*
 * Pins down how a constant error value wraps a cause and is recognised again, both through the
 * chain and by its text, and how the discard log handler stays disabled and returns itself when
 * derived. The error cases share the two constants below; the logging case builds its own handler
 * and logger.
 */
#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "core/log/log.h"

namespace core_errors_test {

inline constexpr core::errors::Error kWorkflowFailed{"workflow failed"};
inline constexpr core::errors::Error kStepFailed{"step failed"};

TEST(CoreError, WrapsACauseAndStaysRecognisable) {
  const support::Error cause = support::New("file missing");
  const support::Error wrapped = kWorkflowFailed.Wrap(cause);
  EXPECT_EQ(wrapped.Message(), "workflow failed -- file missing");
  EXPECT_TRUE(support::Is(wrapped, kWorkflowFailed));
  EXPECT_TRUE(support::Is(wrapped, cause));
  // Through an outer wrapper, and by the text alone.
  EXPECT_TRUE(support::Is(support::Errorf("run: %w", wrapped), kWorkflowFailed));
  EXPECT_TRUE(kWorkflowFailed.Is(support::New("workflow failed -- elsewhere")));
  // An empty `support::Error()` means no cause, so no separator is appended.
  EXPECT_EQ(kWorkflowFailed.Wrap(support::Error()).Message(), "workflow failed");
}

TEST(CoreError, TextMustEqualOrContinueWithTheSeparator) {
  // The leading words match, but " to start" follows them instead of " -- ".
  EXPECT_FALSE(kStepFailed.Is(support::New("step failed to start")));
  EXPECT_TRUE(kStepFailed.Is(support::New("step failed")));
  EXPECT_FALSE(kStepFailed.Is(support::Error()));
}

TEST(DiscardHandler, DisablesEveryLevelAndKeepsItself) {
  auto handler = std::make_shared<core::log::DiscardHandler>();
  for (auto level : {support::slog::Level::Debug, support::slog::Level::Info, support::slog::Level::Warn,
                     support::slog::Level::Error}) {
    EXPECT_FALSE(handler->Enabled(support::Background(), level));
  }
  // Shared pointers compare by address, so a newly built handler would fail here.
  EXPECT_EQ(handler->WithAttrs({{"k", std::string("v")}}), handler);
  EXPECT_EQ(handler->WithGroup("g"), handler);
  EXPECT_FALSE(handler->Handle(support::Background(), {}));
  auto logger = core::log::DiscardLogger();
  logger.Error(support::Background(), "dropped");
  EXPECT_FALSE(logger.Enabled(support::Background(), support::slog::Level::Error));
}

}  // namespace core_errors_test
