/*
 * Exercises the command tree from outside by building a small program, running command lines
 * through it and comparing the returned error, both output streams and a trace of the steps that
 * ran. The recording steps append to the trace, so an expected string checks which command was
 * found as well as the order of its steps. Tests that execute twice build a second fixture,
 * because flag values, streams and trace stay in the tree after a run. Some tests replace steps or
 * settings first, and this has to happen before the run. The validator test calls the argument
 * rules directly.
 */
#include "support/cli/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli = support::cli;

namespace {

// A small program tree with the shapes a real one has: a runnable root with a persistent
// flag and a version, plain commands, a group with an alias, a hidden command, a command
// with a range of positional arguments and one with a required flag.
struct Program {
  cli::Command root{"prog"};
  std::ostringstream out;
  std::ostringstream err;
  std::string trace;
  std::vector<std::string> ran_args;

  // Each step adds "step(name) " with a trailing blank, so expected traces end in a blank too. The
  // arguments are overwritten rather than appended, which leaves those of the last step that ran.
  // The step text is captured by value because the parameter is gone when the step runs. The
  // captured `this` stays valid because a `Command` member makes the fixture impossible to copy or
  // move.
  cli::Command::RunFn Record(std::string step) {
    return [this, step](cli::Command& cmd, std::span<const std::string> args) -> support::Error {
      trace += step + "(" + cmd.Name() + ") ";
      ran_args.assign(args.begin(), args.end());
      return {};
    };
  }

  Program() {
    root.Short = "A program for tests";
    // The line break inside the version shows that the text is printed as given, so `--version`
    // yields two lines.
    root.Version = "1.2.3\nlinux_amd64";
    // Registration order keeps `Commands()[0]` equal to "status", which several tests index
    // directly.
    root.SetSortCommands(false);
    // Only the root gets streams. Subcommands set none and so write to these through their parent.
    root.SetOut(out);
    root.SetErr(err);
    root.PersistentFlags().String("logLevel", "", "info", "the log level (available options: [info, warn, error])");
    // Defined on the root alone, yet it receives the command being executed, so running "status"
    // records "persistent(status)" and not "persistent(prog)".
    root.PersistentPreRun = Record("persistent");
    root.Run = Record("run");

    auto status = std::make_unique<cli::Command>("status");
    status->Short = "Review status of current workspace";
    status->Flags().String("output", "o", "summary", "Output format");
    status->Run = Record("run");
    root.AddCommand(std::move(status));

    auto lint = std::make_unique<cli::Command>("lint");
    lint->Short = "Lint documents";
    lint->Long = "Lint OpenAPI documents and configuration files.";
    // The alias equals the name of a subcommand of "overlay". Names are matched level by level, so
    // "validate openapi" goes through "lint" while "overlay validate" reaches the other command.
    lint->Aliases = {"validate"};
    auto openapi = std::make_unique<cli::Command>("openapi");
    openapi->Short = "Lint an OpenAPI document";
    openapi->Flags().String("schema", "s", "", "the schema to lint");
    // Set on this command alone: "lint openapi --unknown" runs, while "lint --nope" and "status
    // --nope" are refused.
    openapi->AllowUnknownFlags = true;
    openapi->Run = Record("run");
    // The child is attached while `lint` still owns its command; after the move into the root the
    // local pointer is null. "lint" gets no run step, which makes it the group that answers with
    // help.
    lint->AddCommand(std::move(openapi));
    root.AddCommand(std::move(lint));

    auto bump = std::make_unique<cli::Command>("bump [patch|minor|major|graduate]");
    bump->Short = "Bumps the version of a target";
    bump->Args = cli::RangeArgs(0, 1);
    bump->PreRun = Record("prerun");
    bump->Run = Record("run");
    root.AddCommand(std::move(bump));

    auto overlay = std::make_unique<cli::Command>("overlay");
    overlay->Short = "Work with overlays";
    auto validate = std::make_unique<cli::Command>("validate");
    validate->Short = "Validate an overlay";
    // The mark below makes a run without this flag fail. That check comes after the pre-run steps,
    // so the trace of such a run still holds "persistent(validate) ".
    validate->Flags().String("overlay", "o", "", "the overlay file to use");
    (void)validate->MarkFlagRequired("overlay");
    validate->Run = Record("run");
    overlay->AddCommand(std::move(validate));
    root.AddCommand(std::move(overlay));

    auto ci = std::make_unique<cli::Command>("ci");
    ci->Short = "CI steps";
    ci->Hidden = true;
    ci->Run = Record("run");
    root.AddCommand(std::move(ci));
  }

  // The result converts to true when the run failed, so `ASSERT_FALSE(p.Run(...))` demands
  // success.
  support::Error Run(std::vector<std::string> args) { return root.Execute(args); }
};

}  // namespace

TEST(CommandExecute, FindsAndRunsTheNamedCommand) {
  // An empty `error` means the run must succeed. `ran` is compared only then, so failing cases
  // leave it empty.
  struct Case {
    std::vector<std::string> args;
    std::string trace;
    std::string ran;  // positional arguments seen by the steps
    std::string error;
  };
  // Errors found before the steps leave the trace empty: "bump a b" breaks the 0 to 1 range and
  // nothing runs. "stats" is one inserted letter away from "status" and gets a suggestion, while
  // "foo" is more than two edits from every listed name and gets none. In "status -- -o" the "--"
  // turns "-o" into a positional argument, whereas "status -o" lacks its value.
  const Case cases[] = {
      {{}, "persistent(prog) run(prog) ", "", ""},
      {{"status"}, "persistent(status) run(status) ", "", ""},
      {{"--logLevel", "warn", "status", "-o", "json"}, "persistent(status) run(status) ", "", ""},
      {{"lint", "openapi", "-s", "a.yaml"}, "persistent(openapi) run(openapi) ", "", ""},
      {{"validate", "openapi"}, "persistent(openapi) run(openapi) ", "", ""},
      {{"lint", "openapi", "--unknown", "--also=1"}, "persistent(openapi) run(openapi) ", "", ""},
      {{"bump", "minor"}, "persistent(bump) prerun(bump) run(bump) ", "minor", ""},
      {{"bump"}, "persistent(bump) prerun(bump) run(bump) ", "", ""},
      {{"ci"}, "persistent(ci) run(ci) ", "", ""},
      {{"overlay", "validate", "-o", "x.yaml"}, "persistent(validate) run(validate) ", "", ""},
      {{"status", "--", "-o"}, "persistent(status) run(status) ", "-o", ""},
      {{"bump", "a", "b"}, "", "", "accepts between 0 and 1 arg(s), received 2"},
      {{"status", "--nope"}, "", "", "unknown flag: --nope"},
      {{"status", "-o"}, "", "", "flag needs an argument: 'o' in -o"},
      {{"overlay", "validate"}, "persistent(validate) ", "", "required flag(s) \"overlay\" not set"},
      {{"foo"}, "", "", "unknown command \"foo\" for \"prog\""},
      {{"stats"}, "", "", "unknown command \"stats\" for \"prog\"\n\nDid you mean this?\n\tstatus\n"},
      {{"lint", "--nope"}, "", "", "unknown flag: --nope"},
      // Inside a group, with or without a run step, and before any help flag answers.
      {{"overlay", "validat"}, "", "", "unknown command \"validat\" for \"prog overlay\"\n\nDid you mean this?\n\tvalidate\n"},
      {{"lint", "openap", "--help"}, "", "", "unknown command \"openap\" for \"prog lint\"\n\nDid you mean this?\n\topenapi\n"},
      {{"nosuch", "--help"}, "", "", "unknown command \"nosuch\" for \"prog\""},
      {{"completion", "powershell"}, "", "", "unknown command \"powershell\" for \"prog completion\""},
      // A mistyped command followed by the flags of the command meant: the command is reported.
      {{"lint", "opnapi", "-s", "x.yaml"}, "", "", "unknown command \"opnapi\" for \"prog lint\"\n\nDid you mean this?\n\topenapi\n"},
      {{"overlay", "validte", "--overlay", "a.yaml"}, "", "", "unknown command \"validte\" for \"prog overlay\"\n\nDid you mean this?\n\tvalidate\n"},
      {{"lint", "--logLevel", "warn", "opnapi", "--schema=x"}, "", "", "unknown command \"opnapi\" for \"prog lint\"\n\nDid you mean this?\n\topenapi\n"},
      // An unknown flag before any word stays the error: its value is no command.
      {{"lint", "-s", "x.yaml"}, "", "", "unknown shorthand flag: 's' in -s"},
      {{"lint", "--schema", "x.yaml", "openapi"}, "", "", "unknown flag: --schema"},
  };
  for (const auto& c : cases) {
    // A new tree for each case keeps parsed flag values and the trace from leaking into the next
    // one.
    Program p;
    p.root.SilenceErrors = true;
    p.root.SilenceUsage = true;
    support::Error err = p.Run(c.args);
    // The joined command line labels a failed expectation, since all cases share the same checks.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(err ? err.Message() : "", c.error) << line;
    EXPECT_EQ(p.trace, c.trace) << line;
    std::string ran;
    for (const auto& a : p.ran_args) ran += (ran.empty() ? "" : " ") + a;
    if (c.error.empty()) {
      EXPECT_EQ(ran, c.ran) << line;
    }
    // With both silence settings on, failing cases must leave the error stream empty as well.
    EXPECT_EQ(p.err.str(), "") << line;
  }
}

TEST(CommandExecute, RootRuleDoesNotHideSuggestions) {
  // A root with a rule of its own refusing every word still suggests the near command.
  Program p;
  p.root.SilenceErrors = true;
  // This rule refuses any word with a message of its own that has no suggestions, so the expected
  // text shows that the suggestion for "overla" is still added.
  p.root.Args = cli::NoArgs();
  support::Error err = p.Run({"overla"});
  EXPECT_EQ(err ? err.Message() : "", "unknown command \"overla\" for \"prog\"\n\nDid you mean this?\n\toverlay\n");
  EXPECT_EQ(p.trace, "");
  // A command with subcommands whose rule takes words keeps them as arguments.
  Program q;
  // One word fits this rule, so "anything" reaches the root's run step. Without a rule on the
  // root, an unknown word such as "foo" is an error.
  q.root.Args = cli::RangeArgs(0, 1);
  EXPECT_FALSE(q.Run({"anything"}));
  EXPECT_EQ(q.trace, "persistent(prog) run(prog) ");
}

TEST(CommandExecute, PersistentFlagReachesSubcommand) {
  Program p;
  ASSERT_FALSE(p.Run({"status", "--logLevel=warn"}));
  // The flag is defined on the root but parsed by "status". Reading "warn" from the merged set
  // here and from the root's own set below shows that both see the same parsed value.
  EXPECT_EQ(*p.root.Executed()->AllFlags().GetString("logLevel"), "warn");
  EXPECT_TRUE(p.root.Executed()->AllFlags().Lookup("logLevel")->Changed);
  EXPECT_EQ(*p.root.PersistentFlags().GetString("logLevel"), "warn");
}

// Being inline at global scope, the key has external linkage, so any other definition of this name
// in the test program must be identical.
inline constexpr support::ContextKey<int> kCounter{"counter"};

TEST(CommandExecute, ContextFlowsFromRootAndCanBeReplaced) {
  Program p;
  int seen = 0;
  p.root.PersistentPreRun = [](cli::Command& cmd, std::span<const std::string>) -> support::Error {
    // Reads the 41 inherited from the root and stores 42 on the executed command itself, where its
    // run step finds it. The lookup is dereferenced unchecked, so these steps need a context that
    // holds the key.
    cmd.SetContext(support::WithValue(cmd.Context(), kCounter, *cmd.Context().Value(kCounter) + 1));
    return {};
  };
  p.root.Commands()[0]->Run = [&](cli::Command& cmd, std::span<const std::string>) -> support::Error {
    seen = *cmd.Context().Value(kCounter);
    return {};
  };
  auto ctx = support::WithValue(support::Background(), kCounter, 41);
  ASSERT_FALSE(p.root.ExecuteContext(ctx, std::vector<std::string>{"status"}));
  EXPECT_EQ(seen, 42);
}

TEST(CommandExecute, FirstFailingStepStopsTheRun) {
  Program p;
  p.root.SilenceErrors = true;
  p.root.SilenceUsage = true;
  // The replacement records nothing, so an empty trace proves that neither `PreRun` nor `Run` of
  // "bump" followed the failure.
  p.root.PersistentPreRun = [](cli::Command&, std::span<const std::string>) { return support::New("pre-run failed"); };
  EXPECT_EQ(p.Run({"bump"}).Message(), "pre-run failed");
  EXPECT_EQ(p.trace, "");
}

TEST(CommandExecute, ErrorsAndUsagePrintedUnlessSilenced) {
  Program p;
  EXPECT_TRUE(p.Run({"status", "--nope"}));
  // The usage text belongs to the command that failed, not to the root. Its own flags and the
  // inherited ones form separate sections, each aligned on its own widest flag.
  EXPECT_EQ(p.err.str(),
            "Error: unknown flag: --nope\n"
            "Usage:\n"
            "  prog status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for status\n"
            "  -o, --output string   Output format (default \"summary\")\n"
            "\n"
            "Global Flags:\n"
            "      --logLevel string   the log level (available options: [info, warn, error]) (default \"info\")\n");

  Program quiet;
  quiet.root.SilenceErrors = true;
  quiet.root.SilenceUsage = true;
  EXPECT_TRUE(quiet.Run({"status", "--nope"}));
  EXPECT_EQ(quiet.err.str(), "");

  // A step may silence the usage text for its own failure.
  Program marked;
  marked.root.SilenceErrors = true;
  marked.root.Commands()[0]->Run = [](cli::Command& cmd, std::span<const std::string>) {
    // This is set while the command is already running, so the setting has to be read after the
    // step returns and not before.
    cmd.SilenceUsage = true;
    return support::New("login failed");
  };
  EXPECT_EQ(marked.Run({"status"}).Message(), "login failed");
  EXPECT_EQ(marked.err.str(), "");
}

TEST(CommandExecute, DeprecatedFlagNoticeGoesToErrorStream) {
  Program p;
  cli::Command* status = p.root.Commands()[0];
  status->Flags().Bool("force", "", false, "Force generation");
  ASSERT_FALSE(status->Flags().MarkDeprecated("force", "as it is now the default behavior and will be removed in a future version"));
  ASSERT_FALSE(p.Run({"status", "--force"}));
  // The notice is the whole error output, as the run succeeds. The deprecated flag still takes its
  // value but disappears from the help text.
  EXPECT_EQ(p.err.str(), "Flag --force has been deprecated, as it is now the default behavior and will be removed in a future version\n");
  EXPECT_TRUE(*status->AllFlags().GetBool("force"));
  EXPECT_EQ(status->HelpText().find("force"), std::string::npos);
}

TEST(CommandExecute, VersionFlagPrintsNameAndVersion) {
  Program p;
  ASSERT_FALSE(p.Run({"--version"}));
  EXPECT_EQ(p.out.str(), "prog version 1.2.3\nlinux_amd64\n");
  // The version is printed in place of the steps; not even the persistent pre-run step is
  // recorded.
  EXPECT_EQ(p.trace, "");
  Program q;
  ASSERT_FALSE(q.Run({"-v"}));
  EXPECT_EQ(q.out.str(), "prog version 1.2.3\nlinux_amd64\n");
}

TEST(CommandExecute, NonRunnableCommandPrintsHelp) {
  Program p;
  ASSERT_FALSE(p.Run({"lint"}));
  // 49 characters cover the long text (47) and the two line breaks after it. The long text is used
  // here although a short one is set.
  EXPECT_EQ(p.out.str().substr(0, 49), "Lint OpenAPI documents and configuration files.\n\n");
  EXPECT_EQ(p.trace, "");
}

TEST(CommandValidators, MessagesForEachRule) {
  cli::Command cmd("x");
  const std::vector<std::string> none, one{"a"}, three{"a", "b", "c"};
  EXPECT_FALSE(cli::NoArgs()(cmd, none));
  // A command without a parent has just its own name as its path, hence "x".
  EXPECT_EQ(cli::NoArgs()(cmd, one).Message(), "unknown command \"a\" for \"x\"");
  EXPECT_FALSE(cli::ArbitraryArgs()(cmd, three));
  EXPECT_EQ(cli::MinimumNArgs(2)(cmd, one).Message(), "requires at least 2 arg(s), only received 1");
  EXPECT_FALSE(cli::MinimumNArgs(2)(cmd, three));
  EXPECT_EQ(cli::MaximumNArgs(2)(cmd, three).Message(), "accepts at most 2 arg(s), received 3");
  EXPECT_FALSE(cli::MaximumNArgs(2)(cmd, one));
  EXPECT_EQ(cli::ExactArgs(1)(cmd, none).Message(), "accepts 1 arg(s), received 0");
  EXPECT_FALSE(cli::ExactArgs(1)(cmd, one));
  EXPECT_EQ(cli::RangeArgs(0, 1)(cmd, three).Message(), "accepts between 0 and 1 arg(s), received 3");
  // Both bounds are inclusive: three arguments fit a range of 1 to 3.
  EXPECT_FALSE(cli::RangeArgs(1, 3)(cmd, three));
}

TEST(CommandHelp, RootHelpListsVisibleCommandsInRegistrationOrder) {
  Program p;
  ASSERT_FALSE(p.Run({"--help"}));
  // The built-in commands follow the registered ones, and the hidden "ci" is absent. Descriptions
  // start three blanks after the longest name, "completion". Switching off command sorting leaves
  // the flags alphabetical. Two usage lines appear because the root both runs and has subcommands.
  EXPECT_EQ(p.out.str(),
            "A program for tests\n"
            "\n"
            "Usage:\n"
            "  prog [flags]\n"
            "  prog [command]\n"
            "\n"
            "Available Commands:\n"
            "  status       Review status of current workspace\n"
            "  lint         Lint documents\n"
            "  bump         Bumps the version of a target\n"
            "  overlay      Work with overlays\n"
            "  completion   Generate the autocompletion script for the specified shell\n"
            "  help         Help about any command\n"
            "\n"
            "Flags:\n"
            "  -h, --help              help for prog\n"
            "      --logLevel string   the log level (available options: [info, warn, error]) (default \"info\")\n"
            "  -v, --version           version for prog\n"
            "\n"
            "Use \"prog [command] --help\" for more information about a command.\n");
  EXPECT_EQ(p.trace, "");
}

TEST(CommandHelp, SortedListingWhenSortingIsOn) {
  Program p;
  p.root.SetSortCommands(true);
  // Nothing has been executed here, so the comparisons with "completion" and "help" also rely on
  // `HelpText` adding the built-in commands itself.
  std::string help = p.root.HelpText();
  // The line break, indent and closing blank tie the match to a listing entry, so the same word
  // inside a description or a longer name is not found.
  auto at = [&](std::string_view name) { return help.find("\n  " + std::string(name) + " "); };
  EXPECT_LT(at("bump"), at("completion"));
  EXPECT_LT(at("completion"), at("help"));
  EXPECT_LT(at("help"), at("lint"));
  EXPECT_LT(at("overlay"), at("status"));
}

TEST(CommandHelp, SubcommandHelpWithAliasesAndGlobalFlags) {
  Program p;
  // The alias is resolved from the root, so the help shown is that of "lint" and not of "overlay
  // validate".
  ASSERT_FALSE(p.Run({"help", "validate"}));
  EXPECT_EQ(p.out.str(),
            "Lint OpenAPI documents and configuration files.\n"
            "\n"
            "Usage:\n"
            "  prog lint [command]\n"
            "\n"
            "Aliases:\n"
            "  lint, validate\n"
            "\n"
            "Available Commands:\n"
            "  openapi   Lint an OpenAPI document\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for lint\n"
            "\n"
            "Global Flags:\n"
            "      --logLevel string   the log level (available options: [info, warn, error]) (default \"info\")\n"
            "\n"
            "Use \"prog lint [command] --help\" for more information about a command.\n");

  Program q;
  ASSERT_FALSE(q.Run({"bump", "-h"}));
  EXPECT_EQ(q.out.str(),
            "Bumps the version of a target\n"
            "\n"
            "Usage:\n"
            "  prog bump [patch|minor|major|graduate] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for bump\n"
            "\n"
            "Global Flags:\n"
            "      --logLevel string   the log level (available options: [info, warn, error]) (default \"info\")\n");

  Program r;
  // An unknown topic is not an error: the message and the usage text go to the output stream and
  // the run succeeds.
  ASSERT_FALSE(r.Run({"help", "nope"}));
  // 34 characters end just after the first blank of the indented usage line: 26 for the message
  // with its line break, 7 for "Usage:" with its own, and 1 blank.
  EXPECT_EQ(r.out.str().substr(0, 34), "Unknown help topic \"nope\"\nUsage:\n ");
}

TEST(CommandHelp, HiddenCommandRunsButIsNotListed) {
  Program p;
  // Leaving "ci" out of the listing must not stop it from being found by name, which the run below
  // checks.
  EXPECT_EQ(p.root.HelpText().find("\n  ci "), std::string::npos);
  ASSERT_FALSE(p.Run({"ci"}));
  EXPECT_EQ(p.trace, "persistent(ci) run(ci) ");
}

namespace {
TEST(CommandFlags, SortingSwitchedOffOnAllFlagsLastsIntoHelp) {
  cli::Command root("prog");
  root.PersistentFlags().String("logLevel", "", "info", "the log level");
  auto* sub = root.AddCommand(std::make_unique<cli::Command>("sub"));
  sub->Run = [](cli::Command&, std::span<const std::string>) { return support::Error(); };
  sub->Flags().String("zeta", "", "", "z");
  sub->Flags().String("alpha", "", "", "a");
  // Sorting is on by default, so "alpha" comes first although "zeta" was defined first.
  EXPECT_LT(sub->HelpText().find("--alpha"), sub->HelpText().find("--zeta"));
  sub->AllFlags().SetSortFlags(false);
  std::vector<std::string> names;
  // `AllFlags` is called afresh here, so the setting has to survive the merge being done again.
  // Own flags come in definition order, followed by the inherited one.
  sub->AllFlags().VisitAll([&](const cli::Flag& f) { names.push_back(f.Name); });
  // HelpText added the help flag to the command.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "help", "logLevel"}));
  EXPECT_GT(sub->HelpText().find("--alpha"), sub->HelpText().find("--zeta"));
}
}  // namespace
