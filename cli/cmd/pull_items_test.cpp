/*
 * Checks the exact bytes of a drawn item under renderers passed in, so the process-wide default
 * plays no part.
 */
#include "cli/cmd/pull_items.h"

#include <gtest/gtest.h>

namespace {

namespace term = support::term;

TEST(PullItems, NumberedWithMarginsAndSelection) {
  const term::Renderer dark{term::Profile::TrueColor, true};
  const term::Renderer light{term::Profile::TrueColor, false};
  const term::Renderer plain{term::Profile::Ascii, true};
  EXPECT_EQ(cli::cmd::RenderPullItem(plain, 0, "petstore", false), "  1. petstore  ");
  EXPECT_EQ(cli::cmd::RenderPullItem(plain, 2, "tags", true), "  > 3. tags  ");
  EXPECT_EQ(cli::cmd::RenderPullItem(dark, 0, "a", false), "  1. a  ");  // no colour of its own
  // The same style yields a different colour per renderer, and the margin stays outside the escape
  // sequence.
  EXPECT_EQ(cli::cmd::RenderPullItem(dark, 0, "a", true), "  \x1b[38;2;251;227;49m> 1. a\x1b[0m  ");
  EXPECT_EQ(cli::cmd::RenderPullItem(light, 0, "a", true), "  \x1b[38;2;192;168;2m> 1. a\x1b[0m  ");
}

}  // namespace
