/*
 * Builds small command trees in memory and checks naming, hiding, the choice of a command and the
 * handling of missing flags on the paths that open no menu or form. Root and Add make the trees,
 * and their default flags decide which commands count as runnable. Tests whose result depends on
 * having no terminal use the NonInteractive fixture, which skips them when one is present, since
 * they would otherwise stop and wait for keys.
 */
#include "cli/internal/interactivity/menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/utils/utils.h"
#include "support/cli/command.h"

namespace ia = cli::interactivity;
namespace fw = support::cli;

namespace {

// Gives commands a run step that succeeds and does nothing, since isCommandRunnable only looks at
// whether one is set.
support::Error Nothing(fw::Command&, std::span<const std::string>) { return {}; }

// A root like the CLI's: only "logLevel" of its own, and a run step.
std::unique_ptr<fw::Command> Root() {
  auto root = std::make_unique<fw::Command>("prog");
  root->SetSortCommands(false);
  root->PersistentFlags().String("logLevel", "", "info", "the log level");
  root->Run = Nothing;
  return root;
}

// The parent takes ownership, so the returned pointer is valid only while the root lives. With
// withFlag false the command has a run step but no flag of its own, and so does not count as
// runnable.
fw::Command* Add(fw::Command& parent, const std::string& name, bool withFlag = true) {
  auto c = std::make_unique<fw::Command>(name);
  c->Run = Nothing;
  if (withFlag) c->Flags().String("opt", "", "", "an option");
  return parent.AddCommand(std::move(c));
}

class NonInteractive : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (cli::utils::IsInteractive()) GTEST_SKIP() << "standard output is a terminal: these cases need the non-interactive path";
  }
};

TEST(Menu, FullyQualifiedNamesAndHiddenNames) {
  auto root = Root();
  fw::Command* tag = Add(*root, "tag");
  fw::Command* group = Add(*root, "group", false);
  fw::Command* nestedTag = Add(*group, "tag");
  fw::Command* leaf = Add(*nestedTag, "leaf");
  EXPECT_EQ(ia::getFullyQualifiedName(*root), "prog");
  EXPECT_EQ(ia::getFullyQualifiedName(*tag), "tag");
  EXPECT_EQ(ia::getFullyQualifiedName(*leaf), "group.tag.leaf");
  // Each name is added twice, below the root and inside the group, to show that only the first is
  // hidden. This leaves a second "tag" in both places, which does no harm because isHidden works
  // from the name and parents of the command it is given.
  for (std::string_view name : ia::hiddenCommandNames) {
    fw::Command* top = Add(*root, std::string(name));
    fw::Command* nested = Add(*group, std::string(name));
    EXPECT_TRUE(ia::isHidden(*top)) << name;
    EXPECT_FALSE(ia::isHidden(*nested)) << "nested " << name;
  }
  EXPECT_FALSE(ia::isHidden(*group));
  group->Hidden = true;
  EXPECT_TRUE(ia::isHidden(*group));
}

TEST(Menu, RunnableNeedsARunStepAndAFlagOfItsOwn) {
  auto root = Root();
  EXPECT_FALSE(ia::isCommandRunnable(*root));  // "logLevel" (and "help") only
  fw::Command* withFlag = Add(*root, "a");
  fw::Command* without = Add(*root, "b", false);
  EXPECT_TRUE(ia::isCommandRunnable(*withFlag));
  EXPECT_FALSE(ia::isCommandRunnable(*without));
  // The flag is still there, so this shows that the run step is needed as well.
  withFlag->Run = nullptr;
  EXPECT_FALSE(ia::isCommandRunnable(*withFlag));
}

TEST(Menu, SelectionWithoutAMenu) {
  auto root = Root();
  // A leaf is itself.
  fw::Command* leaf = Add(*root, "leaf");
  EXPECT_EQ(ia::SelectCommand("t", *leaf), leaf);
  // One runnable, visible child: straight into it, also through a chain of groups.
  fw::Command* g1 = Add(*leaf, "g1", false);
  fw::Command* only = Add(*g1, "only");
  // g1 has no flag of its own and one runnable child, so the call goes down to "only", which has
  // no subcommands and returns itself.
  EXPECT_EQ(ia::SelectCommand("t", *g1), only);
  // A group that is runnable itself is returned without a menu.
  Add(*leaf, "second");
  // With two children the single-child path is closed, and leaf comes back because it has a run
  // step and the "opt" flag. Without that flag a menu would open here.
  EXPECT_EQ(ia::SelectCommand("t", *leaf), leaf);
}

TEST_F(NonInteractive, MissingRequiredFlagsReportedWithoutATerminal) {
  auto root = Root();
  fw::Command* cmd = Add(*root, "gen", false);
  cmd->Flags().String("target", "t", "", "the target");
  cmd->Flags().String("schema", "", "", "the schema");
  cmd->Flags().String("out", "o", "", "where to write");
  cmd->Flags().String("given", "", "", "already given");
  cmd->Flags().String("secret", "", "", "hidden");
  // These calls return an error value that tests false on success, hence ASSERT_FALSE.
  for (const char* f : {"target", "schema", "given", "secret"}) ASSERT_FALSE(cmd->MarkFlagRequired(f));
  ASSERT_FALSE(cmd->Flags().MarkHidden("secret"));
  // Setting the flag marks it as changed, which keeps "given" out of the list although it is
  // required.
  ASSERT_FALSE(cmd->Flags().Set("given", "x"));
  // Declaration order, not name order; given and hidden flags are not missing.
  EXPECT_EQ(ia::GetMissingFlags(*cmd).Message(),
            "missing required flags: \n  --target (-t) - the target\n  --schema (-) - the schema\n");
  // The flag set now visits in declaration order, in help too.
  EXPECT_LT(cmd->HelpText().find("--target"), cmd->HelpText().find("--schema"));
}

TEST_F(NonInteractive, NothingAskedWithoutMissingRequiredFlags) {
  auto root = Root();
  fw::Command* optional = Add(*root, "opt");
  // "opt" is not required, so nothing is asked and no error comes back even without a terminal.
  EXPECT_FALSE(ia::GetMissingFlags(*optional));
  auto asked = ia::RequestFlagValues("prog opt", optional->AllFlags());
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->empty());
  // All flags hidden, one of them required: nothing to ask.
  fw::Command* hidden = Add(*root, "hid", false);
  hidden->Flags().String("h", "", "", "hidden");
  ASSERT_FALSE(hidden->MarkFlagRequired("h"));
  ASSERT_FALSE(hidden->Flags().MarkHidden("h"));
  EXPECT_FALSE(ia::GetMissingFlags(*hidden));
  // A required mark whose first value is not "true" does not count.
  fw::Command* odd = Add(*root, "odd", false);
  odd->Flags().String("x", "", "", "x");
  // The annotation is written directly, because MarkFlagRequired offers no way to pass a list of
  // values.
  ASSERT_FALSE(odd->Flags().SetAnnotation("x", std::string(fw::kRequiredAnnotation), {"false", "true"}));
  EXPECT_FALSE(ia::GetMissingFlags(*odd));
  // An empty flag list returns before a form is built, so this call needs no terminal.
  EXPECT_EQ(ia::requestFlagValues("prog", true, {}), std::nullopt);
}

TEST_F(NonInteractive, GroupPrintsItsHelpWithoutATerminal) {
  auto root = Root();
  fw::Command* group = Add(*root, "group", false);
  group->Short = "a group";
  Add(*group, "child");
  std::ostringstream out;
  root->SetOut(out);
  // Replaces the run step that Add set, so Execute reaches InteractiveExec, which falls back to
  // the group's help.
  group->Run = ia::InteractiveRunFn("Choose");
  const std::vector<std::string> args{"group"};
  EXPECT_FALSE(root->Execute(args));
  EXPECT_THAT(out.str(), ::testing::HasSubstr("Usage:\n  prog group"));
  EXPECT_THAT(out.str(), ::testing::HasSubstr("child"));
}

}  // namespace
