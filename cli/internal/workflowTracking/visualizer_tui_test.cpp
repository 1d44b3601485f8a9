// The live step view in a real terminal: the test driver runs in a private tmux server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/internal/charm/testdata/tmux.h"

namespace {

using namespace cli::testing;
using StepViewTui = TuiTest;

TEST_F(StepViewTui, TreeThenQuestionThenFinalTree) {
  Tmux t({"TERM=xterm-256color", "NO_COLOR=", "COLORTERM=", "CLI_RUNTIME="});
  t.Start(Command({"workflow-view"}));
  // The question replaces the tree while the run thread waits for the answer.
  ASSERT_TRUE(t.WaitForText("Overwrite?")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::Not(::testing::HasSubstr("Target: typescript")));
  t.Keys({"y", "Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, ::testing::HasSubstr("answer=true"));
  EXPECT_THAT(screen, ::testing::HasSubstr("Workflow - success"));
  EXPECT_THAT(screen, ::testing::HasSubstr("└─Target: typescript - success"));
  EXPECT_THAT(screen, ::testing::HasSubstr("  └─Fetching spec - success"));
}

}  // namespace
