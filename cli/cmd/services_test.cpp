/*
 * Checks the installed services from the outside, by building a root with one declared group and
 * executing argument lists on it. `Root` supplies the command tree, and its handler stores the
 * flag it received in a string owned by the test, which shows whether the handler ran. The cases
 * follow the non-interactive path, where missing input gives an error or help text instead of a
 * prompt.
 */
#include "cli/cmd/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/utils/utils.h"
#include "support/cli/command.h"

namespace cmd = cli::cmd;
namespace model = cli::model;

namespace {

struct DoitFlags {
  std::string Name;
  std::string Mode;
};
// The JSON names are the same as the flag names declared in `Root`.
VANTOREL_RECORD(DoitFlags, "services_test.DoitFlags", VANTOREL_FIELD(Name, R"(json:"name")"),
                VANTOREL_FIELD(Mode, R"(json:"mode")"));

// A declared group with one declared command whose flag is required, through the root's set-up.
support::Result<std::unique_ptr<support::cli::Command>> Root(std::string* ran) {
  model::ExecutableCommand<DoitFlags> doit{
      .Usage = "doit",
      .Short = "do it",
      .Flags = {model::flag::StringFlag{.Name = "name", .Shorthand = "n", .Description = "the name", .Required = true},
                model::flag::StringFlag{.Name = "mode", .Description = "the mode"}},
      .Run = [ran](const model::Context&, const DoitFlags& f) {
        *ran = f.Name;
        return support::Error();
      }};
  model::CommandGroup group{.Usage = "grp", .Short = "a group", .InteractiveMsg = "Pick one", .Commands = {doit}};
  // The row's closure holds its own copy of `group`, so it does not depend on this function's
  // local variable.
  const cmd::Registration rows[] = {
      {.Name = "grp", .Register = [group](support::cli::Command& root, const cmd::RegistrationContext&) {
         return cmd::AddCommand(root, group);
       }}};
  return cmd::NewRootWith("1.2.3", "linux_amd64", rows);
}

TEST(Services, MissingFlagsAndGroupMenusWiredIntoDeclaredCommands) {
  if (cli::utils::IsInteractive()) GTEST_SKIP() << "standard output is a terminal: the cases need the non-interactive path";
  const model::Services services = cmd::BuildServices();
  EXPECT_TRUE(services.MissingFlagsPreRun);
  EXPECT_TRUE(services.Run) << "the shared run wrapper";
  EXPECT_TRUE(services.Group);
  // The services go in before the root is built, the same order as at start-up.
  cmd::InstallServices();
  std::string ran;
  auto root = Root(&ran);
  ASSERT_TRUE(root) << root.error().Message();
  std::ostringstream out;
  (*root)->SetOut(out);

  // The pre-run step reports what is missing before the framework's own check.
  std::vector<std::string> args{"grp", "doit"};
  // Only `name` is reported: `mode` is absent too, but it is not declared as required.
  EXPECT_EQ((*root)->Execute(args).Message(), "missing required flags: \n  --name (-n) - the name\n");
  EXPECT_EQ(ran, "");
  args = {"grp", "doit", "--name", "x"};
  // An error converts to true when it holds a failure, so false here means that the command
  // succeeded.
  EXPECT_FALSE((*root)->Execute(args));
  EXPECT_EQ(ran, "x");
  // The group without a subcommand prints its help off a terminal.
  args = {"grp"};
  EXPECT_FALSE((*root)->Execute(args));
  EXPECT_THAT(out.str(), ::testing::HasSubstr("Usage:\n  vantorel grp [flags]\n  vantorel grp [command]"));
  // So does the bare root.
  out.str("");
  // The buffer was emptied above, so the match below can only come from the bare root's help.
  args = {};
  EXPECT_FALSE((*root)->Execute(args));
  EXPECT_THAT(out.str(), ::testing::HasSubstr("Usage:\n  vantorel [flags]\n  vantorel [command]"));
}

}  // namespace
