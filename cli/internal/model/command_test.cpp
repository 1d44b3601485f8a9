/*
 * Runs declared commands through a small framework command tree and checks what reaches the
 * handler, what comes back as an error and what is printed. The executing tests build a
 * declaration, hang the result under the root of a `Tree` and pass an argument list to `Execute`,
 * with handlers writing into local variables that are compared afterwards. Faults in a declaration
 * are checked on the result of `Init` instead, before anything is executed. The services are
 * shared by the whole process, so the tests that call `SetServices` put the empty set back, and
 * the others count on no wrapper being registered.
 */
#include "cli/internal/model/command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/cli/command.h"

namespace model = cli::model;
namespace flag = cli::model::flag;
namespace fw = support::cli;

namespace {

// Lets a handler show which context it was given: the value stored under this key at
// `ExecuteContext` has to come out again in the handler.
inline constexpr support::ContextKey<int> kRunNumber{"run number"};

// One field for each kind of value a flag can fill, plus two that `Sample` declares no flag for.
// `LogLevel` shares its key with a flag of the root command and has to stay empty all the same;
// `SessionID` has a key with an option behind a comma, which no flag name equals.
struct SampleFlags {
  std::string Schema;
  bool Strict = false;
  std::int64_t Context = 0;
  std::vector<std::string> Tags;
  std::map<std::string, std::string> URLs;
  std::optional<std::string> Rebuild;
  std::string LogLevel;
  std::string SessionID;
};

// For tests where the flags do not matter. It still needs a description below, because
// `ExecutableCommand` accepts described records only.
struct EmptyFlags {};

VANTOREL_RECORD(SampleFlags, "model_test.SampleFlags", VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Strict, R"(json:"strict")"), VANTOREL_FIELD(Context, R"(json:"context")"),
                VANTOREL_FIELD(Tags, R"(json:"tags")"), VANTOREL_FIELD(URLs, R"(json:"urls")"),
                VANTOREL_FIELD(Rebuild, R"(json:"rebuild")"), VANTOREL_FIELD(LogLevel, R"(json:"logLevel")"),
                VANTOREL_FIELD(SessionID, R"(json:"sessionID,omitempty")"));
VANTOREL_RECORD(EmptyFlags, "model_test.EmptyFlags");

// A fresh declaration per call, so a test can change flags or handlers without touching another
// test. No handler is set. `strict` has to stay the second flag, since a test below replaces it by
// index.
model::ExecutableCommand<SampleFlags> Sample() {
  return {
      .Usage = "sample [file]",
      .Short = "A sample",
      .Flags = {
          flag::StringFlag{.Name = "schema", .Shorthand = "s", .Description = "the schema"},
          flag::BooleanFlag{.Name = "strict", .Description = "strict mode"},
          flag::IntFlag{.Name = "context", .Shorthand = "C", .DefaultValue = 2},
          flag::StringSliceFlag{.Name = "tags", .Shorthand = "t"},
          flag::MapFlag{.Name = "urls", .DefaultValue = flag::MapValue{}},
          flag::StringFlagWithOptionalValue{.Name = "rebuild", .DefaultValue = "*"},
      },
  };
}

// A root with the persistent logLevel flag above the command under test.
struct Tree {
  std::unique_ptr<fw::Command> root = std::make_unique<fw::Command>("prog");
  std::ostringstream out, err;
  fw::Command* Add(std::unique_ptr<fw::Command> cmd) {
    // Declared on the root and not by the command under test: the command line accepts
    // `--logLevel`, but decoding looks at the declared flags only.
    root->PersistentFlags().String("logLevel", "", "info", "the log level");
    root->SetOut(out);
    root->SetErr(err);
    // Errors are read from the return value of `Execute`, so nothing needs to be printed for them.
    root->SilenceErrors = true;
    root->SilenceUsage = true;
    return root->AddCommand(std::move(cmd));
  }
};

}  // namespace

TEST(ExecutableCommand, DecodesEveryDeclaredFlagIntoAFreshRecord) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
    std::string error;
  };
  // Flattens a record into one line, fields split by "|" and list or map items ended by ";". With
  // no arguments this gives "|-|2|||no-rebuild||": no schema, not strict, the default 2, no tags,
  // no urls, an absent `Rebuild`, then the two unbound fields.
  auto show = [](const SampleFlags& f) {
    std::string tags, urls;
    for (const auto& t : f.Tags) tags += t + ";";
    for (const auto& [k, v] : f.URLs) urls += k + "=" + v + ";";
    return f.Schema + "|" + (f.Strict ? "strict" : "-") + "|" + std::to_string(f.Context) + "|" + tags + "|" + urls + "|" +
           (f.Rebuild ? "rebuild=" + *f.Rebuild : "no-rebuild") + "|" + f.LogLevel + "|" + f.SessionID;
  };
  // Tags are split at commas and add up over repeated flags, so "a,b" and "c" give three. A map is
  // read as key:value pairs or as a JSON object; the JSON form can carry a value with a colon,
  // while "a:1:2" is refused. `--rebuild` takes a value only after "=", so in `--rebuild
  // positional` it gets "*" and the word stays an argument.
  const Case cases[] = {
      {{}, "|-|2|||no-rebuild||", ""},
      {{"-s", "a.yaml", "--strict", "-C", "5"}, "a.yaml|strict|5|||no-rebuild||", ""},
      {{"--tags", "a,b", "-t", "c"}, "|-|2|a;b;c;||no-rebuild||", ""},
      {{"--urls", "x:1,y:2"}, "|-|2||x=1;y=2;|no-rebuild||", ""},
      {{"--urls={\"u\":\"https://h\"}"}, "|-|2||u=https://h;|no-rebuild||", ""},
      {{"--rebuild"}, "|-|2|||rebuild=*||", ""},
      {{"--rebuild=op1,op2"}, "|-|2|||rebuild=op1,op2||", ""},
      {{"--rebuild", "positional"}, "|-|2|||rebuild=*||", ""},
      {{"--logLevel", "warn"}, "|-|2|||no-rebuild||", ""},  // the root's flag never reaches a record
      {{"--urls", "a:1:2"}, "", "invalid map format"},
  };
  for (const auto& c : cases) {
    // A new tree and declaration for each case keep flags parsed in one case from showing up in
    // the next.
    Tree tree;
    std::optional<SampleFlags> got;
    auto declaration = Sample();
    declaration.Run = [&](const model::Context&, SampleFlags f) {
      got = f;
      return support::Error();
    };
    auto cmd = declaration.Init();
    ASSERT_TRUE(cmd) << cmd.error().Message();
    tree.Add(std::move(*cmd));
    std::vector<std::string> args{"sample"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    support::Error err = tree.root->Execute(args);
    if (!c.error.empty()) {
      EXPECT_EQ(err.Message(), c.error);
      EXPECT_FALSE(got) << "no handler runs after a decoding failure";
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    ASSERT_TRUE(got);
    EXPECT_EQ(show(*got), c.want);
  }
}

// "Schema" and the key "schema" differ in case only, which is enough to fail. The message quotes
// the whole `Usage`, "[file]" included, not just the command's name.
TEST(ExecutableCommand, CheckFlagsComparesKeysExactly) {
  auto declaration = Sample();
  declaration.Flags.push_back(flag::StringFlag{.Name = "Schema"});
  auto cmd = declaration.Init();
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().Message(), "flag Schema is missing from flags type for command sample [file]");

  // A key with options behind a comma is one no flag can name.
  auto session = Sample();
  session.Flags.push_back(flag::StringFlag{.Name = "sessionID"});
  EXPECT_EQ(session.checkFlags().Message(), "flag sessionID is missing from flags type for command sample [file]");

  model::ExecutableCommand<EmptyFlags> empty{.Usage = "empty"};
  // An error converts to true when there is one, a result when it holds a value; hence false here
  // and true for `built` and `GetFlagValues`. The last call also shows that a command that was
  // never executed can be decoded when it declares no flags.
  EXPECT_FALSE(empty.checkFlags());
  auto built = empty.Init();
  ASSERT_TRUE(built);
  EXPECT_TRUE(empty.GetFlagValues(**built));
}

// `Init` compares names and not types, so this declaration builds. The mismatch comes up on the
// run, and does so although `--strict` is not given, because defaults are decoded too.
TEST(ExecutableCommand, FieldOfTheWrongTypeFailsTheDecoding) {
  auto declaration = Sample();
  declaration.Flags[1] = flag::StringFlag{.Name = "strict"};  // a text flag over a bool field
  bool ran = false;
  declaration.Run = [&](const model::Context&, SampleFlags) {
    ran = true;
    return support::Error();
  };
  Tree tree;
  tree.Add(std::move(*declaration.Init()));
  EXPECT_EQ(tree.root->Execute(std::vector<std::string>{"sample"}).Message(),
            "cannot decode the text value of flag \"strict\" into its bool field");
  EXPECT_FALSE(ran);
}

// `PreRun` gets the record by reference and its change is seen by the handler: the first argument,
// not "extra", becomes the schema. The handler takes the record by value and so writes to its own
// copy.
TEST(ExecutableCommand, PreRunChangesReachTheHandlerButHandlerChangesStayLocal) {
  auto declaration = Sample();
  std::string seen_in_handler;
  declaration.PreRun = [](fw::Command& cmd, SampleFlags& f) {
    if (!cmd.ParsedArgs().empty()) f.Schema = cmd.ParsedArgs().front();
    return support::Error();
  };
  declaration.Run = [&](const model::Context&, SampleFlags f) {
    seen_in_handler = f.Schema;
    f.Schema = "changed by the handler";
    return support::Error();
  };
  Tree tree;
  tree.Add(std::move(*declaration.Init()));
  ASSERT_FALSE(tree.root->Execute(std::vector<std::string>{"sample", "from-args.yaml", "extra"}));
  EXPECT_EQ(seen_in_handler, "from-args.yaml");
}

// The prefix is put in front of `Long` even when that is empty, which leaves the bare
// "[EXPERIMENTAL] ". A command without the switch gets no annotation at all.
TEST(ExecutableCommand, ExperimentalMarksTextsAndAnnotation) {
  model::ExecutableCommand<EmptyFlags> declaration{.Usage = "try", .Short = "Try it", .Experimental = true};
  auto cmd = declaration.Init();
  ASSERT_TRUE(cmd);
  EXPECT_EQ((*cmd)->Short, "[EXPERIMENTAL] Try it");
  EXPECT_EQ((*cmd)->Long, "[EXPERIMENTAL] ");
  EXPECT_EQ((*cmd)->Annotations.at("experimental"), "true");
  auto plain = model::ExecutableCommand<EmptyFlags>{.Usage = "plain"}.Init();
  EXPECT_TRUE((*plain)->Annotations.empty());
}

// With no wrapper registered the run asks for the plain handler. `RunInteractive` is not used in
// its place, and the run ends in an error.
TEST(ExecutableCommand, WithoutAPlainHandlerTheRunFails) {
  model::ExecutableCommand<EmptyFlags> declaration{
      .Usage = "menu",
      .RunInteractive = [](const model::Context&, EmptyFlags) { return support::Error(); },
  };
  Tree tree;
  tree.Add(std::move(*declaration.Init()));
  EXPECT_EQ(tree.root->Execute(std::vector<std::string>{"menu"}).Message(), "this command is only available in an interactive terminal");
}

// The trace fixes the order: the missing-flags step first, then the wrapper, which sees the
// switches before it decodes, runs `PreRun` and picks a handler. `HasRunInteractive` is true here,
// so the plain handler leaves no mark, and the 7 shows that the context came through.
TEST(ExecutableCommand, RegisteredWrapperRunsTheDeclarationSteps) {
  std::string trace;
  model::SetServices({
      .MissingFlagsPreRun = [&](fw::Command&, std::span<const std::string>) {
        trace += "prompt ";
        return support::Error();
      },
      .Run = [&](fw::Command& cmd, std::span<const std::string>, model::Invocation& run) -> support::Error {
        trace += run.GetSwitches().RequiresAuth ? "auth " : "no-auth ";
        if (auto err = run.Decode()) return err;
        if (auto err = run.PreRun()) return err;
        return run.Handle(run.GetSwitches().HasRunInteractive, cmd.Context());
      },
      .Group = {},
  });
  model::ExecutableCommand<EmptyFlags> declaration{
      .Usage = "go",
      .PreRun = [&](fw::Command&, EmptyFlags&) {
        trace += "prerun ";
        return support::Error();
      },
      .Run = [&](const model::Context&, EmptyFlags) {
        trace += "plain ";
        return support::Error();
      },
      .RunInteractive = [&](const model::Context& ctx, EmptyFlags) {
        trace += "interactive(" + std::to_string(*ctx.Value(kRunNumber)) + ") ";
        return support::Error();
      },
      .RequiresAuth = true,
  };
  Tree tree;
  tree.Add(std::move(*declaration.Init()));
  support::Error err =
      tree.root->ExecuteContext(support::WithValue(support::Background(), kRunNumber, 7), std::vector<std::string>{"go"});
  // Comes before the assertion, which leaves the function on failure: the registered lambdas refer
  // to the local `trace` and must not outlive it.
  model::SetServices({});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(trace, "prompt auth prerun interactive(7) ");
}

// A child's error reaches the parent's `Init` unchanged and names the child. The enum flag uses
// the name "schema", which has a field, so the name check lets it pass and the empty list of
// values is what fails.
TEST(ExecutableCommand, ChildAndFlagErrorsStopInit) {
  auto bad_child = model::ExecutableCommand<EmptyFlags>{.Usage = "child", .Flags = {flag::StringFlag{.Name = "x"}}};
  model::ExecutableCommand<EmptyFlags> parent{.Usage = "parent", .NonInteractiveSubcommands = {bad_child}};
  EXPECT_EQ(parent.Init().error().Message(), "flag x is missing from flags type for command child");

  auto bad_enum = Sample();
  bad_enum.Flags.push_back(flag::EnumFlag{.Name = "schema", .DefaultValue = "a", .AllowedValues = {}});
  EXPECT_EQ(bad_enum.Init().error().Message(), "allowed values must not be empty");

  model::ExecutableCommand<EmptyFlags> good_child{.Usage = "child"};
  model::ExecutableCommand<EmptyFlags> with_child{.Usage = "parent", .NonInteractiveSubcommands = {good_child}};
  auto built = with_child.Init();
  ASSERT_TRUE(built);
  ASSERT_EQ((*built)->Commands().size(), 1u);
  EXPECT_EQ((*built)->Commands()[0]->Name(), "child");
}

// `leaf` is reached as a direct child of `lint`, by the alias `validate`, and through `inner`. The
// permission covers the first two and is not handed down to the third.
TEST(CommandGroup, UnknownFlagsAllowedOnDirectChildrenOnly) {
  auto leaf = model::ExecutableCommand<EmptyFlags>{.Usage = "leaf", .Run = [](const model::Context&, EmptyFlags) { return support::Error(); }};
  model::CommandGroup inner{.Usage = "inner", .Short = "Inner", .Commands = {leaf}};
  model::CommandGroup group{.Usage = "lint", .Short = "Lint", .Aliases = {"validate"}, .Commands = {leaf, inner}, .AllowUnknownFlags = true};
  model::CommandGroup strict{.Usage = "strict", .Short = "Strict", .Commands = {leaf}};
  Tree tree;
  tree.Add(std::move(*group.Init()));
  tree.Add(std::move(*strict.Init()));
  EXPECT_FALSE(tree.root->Execute(std::vector<std::string>{"lint", "leaf", "--whatever", "x"}));
  EXPECT_FALSE(tree.root->Execute(std::vector<std::string>{"validate", "leaf", "--whatever"}));
  EXPECT_EQ(tree.root->Execute(std::vector<std::string>{"lint", "inner", "leaf", "--whatever"}).Message(), "unknown flag: --whatever");
  EXPECT_EQ(tree.root->Execute(std::vector<std::string>{"strict", "leaf", "--whatever"}).Message(), "unknown flag: --whatever");
}

TEST(CommandGroup, WithoutSubcommandPrintsItsHelp) {
  auto leaf = model::ExecutableCommand<EmptyFlags>{.Usage = "leaf", .Short = "A leaf",
                                                   .Run = [](const model::Context&, EmptyFlags) { return support::Error(); }};
  model::CommandGroup group{.Usage = "overlay", .Short = "Overlays", .Long = "Command group for working with OpenAPI Overlays.",
                            .InteractiveMsg = "What do you want to do?", .Commands = {leaf}, .Hidden = true};
  Tree tree;
  tree.Add(std::move(*group.Init()));
  ASSERT_FALSE(tree.root->Execute(std::vector<std::string>{"overlay"}));
  // 48 characters of `Long` and two line feeds make the 50 compared here.
  EXPECT_EQ(tree.out.str().substr(0, 50), "Command group for working with OpenAPI Overlays.\n\n");
  EXPECT_NE(tree.out.str().find("  leaf   A leaf"), std::string::npos);
  EXPECT_EQ(tree.root->HelpText().find("overlay"), std::string::npos) << "a hidden group is not listed";

  std::string prompt;
  model::SetServices({.MissingFlagsPreRun = {}, .Run = {},
                      .Group = [&](fw::Command&, std::span<const std::string>, const std::string& p) {
                        prompt = p;
                        return support::Error();
                      }});
  // The same built tree now calls the runner registered after `Init`, so a group looks up its
  // service on each run. The runner is given the group's `InteractiveMsg`.
  support::Error err = tree.root->Execute(std::vector<std::string>{"overlay"});
  model::SetServices({});
  ASSERT_FALSE(err);
  EXPECT_EQ(prompt, "What do you want to do?");

  model::CommandGroup broken{.Usage = "broken", .Commands = {model::ExecutableCommand<EmptyFlags>{.Usage = "x", .Flags = {flag::BooleanFlag{.Name = "y"}}}}};
  EXPECT_EQ(broken.Init().error().Message(), "flag y is missing from flags type for command x");
}
