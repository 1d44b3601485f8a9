#include "cli/cmd/ci.h"

#include <gtest/gtest.h>

#include <set>

#include "support/cli/command.h"

namespace cli::cmd {
namespace {

// A group over one command whose flags cover every form, run in-process with a map of
// variables; the step records what it saw.
struct CIGroupRun {
  std::map<std::string, std::string> vars;
  std::map<std::string, std::string> seenByStep;
  CIFlagValues values;
  int steps = 0;

  support::Error Run(std::vector<std::string> args) {
    CIEnvLookup get = [this](const std::string& n) {
      auto it = vars.find(n);
      return it == vars.end() ? std::string() : it->second;
    };
    CIEnvSetter set = [this](const std::string& n, const std::string& v) {
      vars[n] = v;
      return support::Error();
    };
    CICommandRow row{
        .Usage = "step",
        .Short = "A step",
        .Flags = {{.Name = "mode", .Form = CIFlagForm::Text, .Help = "mode", .Variable = "INPUT_MODE"},
                  {.Name = "target", .Form = CIFlagForm::Text, .Help = "target", .Variable = "INPUT_TARGET"},
                  {.Name = "force", .Form = CIFlagForm::Bool, .Help = "force", .Variable = "INPUT_FORCE"},
                  {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "debug", .Variable = "INPUT_DEBUG"},
                  {.Name = "cleanup-workers", .Form = CIFlagForm::BoolUnlessFalse, .Help = "c", .Variable = "INPUT_CLEANUP_WORKERS"},
                  {.Name = "create-release", .Form = CIFlagForm::BoolUnlessFalse, .Help = "r", .Variable = "INPUT_CREATE_RELEASE"},
                  {.Name = "ruleset", .Form = CIFlagForm::Text, .Help = "r", .Variable = "INPUT_RULESET", .DefaultOnly = true},
                  {.Name = "max", .Form = CIFlagForm::Int64, .Help = "m", .Default = "1000"},
                  {.Name = "specs", .Form = CIFlagForm::TextList, .Help = "s", .Shorthand = "s"}},
        .Run = [this](const support::Context&, const CIFlagValues& v) {
          ++steps;
          seenByStep = vars;
          values = v;
          return support::Error();
        }};
    const CICommandRow rows[] = {row};
    auto group = NewCIGroup(rows, get, set);  // defaults are read here, before parsing
    if (!group) return group.error();
    support::cli::Command root("vantorel");
    root.AddCommand(std::move(*group));
    root.SilenceErrors = true;
    root.SilenceUsage = true;
    args.insert(args.begin(), {"ci", "step"});
    return root.Execute(args);
  }
};

TEST(CICommandTable, DefaultsFromVariablesFlagsWinAndValuesAreWrittenBack) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::vector<std::string> args;
    std::map<std::string, std::string> want;  // variables as the step sees them
  };
  const Case cases[] = {
      // A variable alone is the default and stays.
      {{{"INPUT_MODE", "pr"}}, {}, {{"INPUT_MODE", "pr"}}},
      // A flag wins over the variable.
      {{{"INPUT_MODE", "pr"}}, {"--mode", "direct"}, {{"INPUT_MODE", "direct"}}},
      // An empty text is not written: the variable keeps its value.
      {{{"INPUT_TARGET", "ts"}}, {"--target", ""}, {{"INPUT_TARGET", "ts"}}},
      // Booleans: exactly "true", always written back.
      {{{"INPUT_FORCE", "TRUE"}}, {}, {{"INPUT_FORCE", "false"}, {"INPUT_DEBUG", "false"}}},
      {{{"INPUT_FORCE", "true"}}, {}, {{"INPUT_FORCE", "true"}}},
      {{}, {"--force"}, {{"INPUT_FORCE", "true"}}},
      // true unless exactly "false".
      {{{"INPUT_CREATE_RELEASE", "no"}}, {}, {{"INPUT_CLEANUP_WORKERS", "true"}, {"INPUT_CREATE_RELEASE", "true"}}},
      {{{"INPUT_CLEANUP_WORKERS", "false"}}, {}, {{"INPUT_CLEANUP_WORKERS", "false"}}},
      // Unknown flags are skipped with their values.
      {{}, {"--no-such-flag", "value", "--mode", "test"}, {{"INPUT_MODE", "test"}}},
  };
  for (const Case& c : cases) {
    CIGroupRun run;
    run.vars = c.vars;
    support::Error err = run.Run(c.args);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(run.steps, 1);
    for (const auto& [name, value] : c.want) {
      EXPECT_EQ(run.seenByStep[name], value) << name;
    }
  }
}

TEST(CICommandTable, DefaultOnlyRowsAndRowsWithoutVariables) {
  CIGroupRun run;
  ASSERT_FALSE(run.Run({"-s", "a.yaml", "--specs", "b.yaml"}));
  EXPECT_EQ(run.values.Text("ruleset"), "");
  EXPECT_FALSE(run.seenByStep.contains("INPUT_RULESET"));
  EXPECT_EQ(run.values.Int("max"), 1000);
  EXPECT_EQ(run.values.List("specs"), (std::vector<std::string>{"a.yaml", "b.yaml"}));

  CIGroupRun withRuleset;
  withRuleset.vars["INPUT_RULESET"] = "strict";
  ASSERT_FALSE(withRuleset.Run({"--ruleset", "other"}));
  EXPECT_EQ(withRuleset.values.Text("ruleset"), "other");
  EXPECT_EQ(withRuleset.seenByStep["INPUT_RULESET"], "strict");  // read for the default, never written
}

TEST(CICommandTable, TheGroupIsHiddenAndKeepsTheRowOrder) {
  CICommandRow a{.Usage = "first", .Run = [](const support::Context&, const CIFlagValues&) { return support::Error(); }};
  CICommandRow b{.Usage = "second", .Run = [](const support::Context&, const CIFlagValues&) {
                 return support::New("step failed");
               }};
  const CICommandRow rows[] = {a, b};
  auto group = NewCIGroup(rows, [](const std::string&) { return std::string(); },
                        [](const std::string&, const std::string&) { return support::Error(); });
  ASSERT_TRUE(group);
  EXPECT_TRUE((*group)->Hidden);
  EXPECT_EQ((*group)->Short, "CI/CD integration commands");
  auto children = (*group)->Commands();
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(children[0]->Name(), "first");
  EXPECT_EQ(children[1]->Name(), "second");
  support::cli::Command root("vantorel");
  root.SilenceErrors = true;
  root.SilenceUsage = true;
  root.AddCommand(std::move(*group));
  std::vector<std::string> args{"ci", "second"};
  EXPECT_EQ(root.Execute(args).Message(), "step failed");  // the step's error unchanged
}

// Every real command of the group, its step replaced by a recorder: each flag backed by a
// variable takes its default from it, an explicit flag wins, and (where the command writes its
// values back) the step sees the effective value in the variable.
TEST(CICommandTable, EveryCommandTakesItsVariablesAndFlagsWin) {
  std::set<std::string> checked;  // "command --flag"
  for (CICommandRow row : CICommandRows()) {
    CIFlagValues seen;
    std::map<std::string, std::string> vars, varsSeen;
    row.Run = [&](const support::Context&, const CIFlagValues& v) {
      seen = v;
      varsSeen = vars;
      return support::Error();
    };
    auto run = [&](std::vector<std::string> args) {
      CIEnvLookup get = [&](const std::string& n) { return vars.contains(n) ? vars[n] : std::string(); };
      CIEnvSetter set = [&](const std::string& n, const std::string& v) {
        vars[n] = v;
        return support::Error();
      };
      for (const CIFlagRow& f : row.Flags) {
        if (f.Required) args.push_back("--" + std::string(f.Name) + "=required");
      }
      const CICommandRow rows[] = {row};
      auto group = NewCIGroup(rows, get, set);
      if (!group) return group.error();
      support::cli::Command root("vantorel");
      root.AddCommand(std::move(*group));
      root.SilenceErrors = true;
      root.SilenceUsage = true;
      args.insert(args.begin(), {"ci", std::string(row.Usage)});
      return root.Execute(args);
    };
    for (const CIFlagRow& f : row.Flags) {
      if (f.Variable.empty() || f.Required) continue;
      const std::string name(f.Name), variable(f.Variable);
      SCOPED_TRACE(std::string(row.Usage) + " --" + name);
      checked.insert(std::string(row.Usage) + " --" + name);
      const bool isBool = f.Form == CIFlagForm::Bool || f.Form == CIFlagForm::BoolUnlessFalse;
      // The variable alone: the form's non-default value.
      vars = {{variable, !isBool ? "from-variable" : f.Form == CIFlagForm::Bool ? "true" : "false"}};
      ASSERT_FALSE(run({}));
      if (isBool) {
        EXPECT_EQ(seen.Bool(name), f.Form == CIFlagForm::Bool);
      } else {
        EXPECT_EQ(seen.Text(name), "from-variable");
      }
      // The flag given: it wins, and the step finds it in the variable unless the command hands
      // its values over as arguments or the variable only supplies the default.
      const std::string given = !isBool ? "from-flag" : f.Form == CIFlagForm::Bool ? "false" : "true";
      ASSERT_FALSE(run({"--" + name + "=" + given}));
      if (isBool) {
        EXPECT_EQ(seen.Bool(name), given == "true");
      } else {
        EXPECT_EQ(seen.Text(name), "from-flag");
      }
      const bool written = row.WritesVariables && !f.DefaultOnly;
      EXPECT_EQ(varsSeen[variable], written ? given : (!isBool ? "from-variable" : f.Form == CIFlagForm::Bool ? "true" : "false"));
    }
  }
  // Rows of each kind were looked at: written texts and booleans, and a default-only variable.
  for (const char* flag : {"generate --mode", "generate --force", "fanout-finalize --cleanup-workers", "validate --ruleset"}) {
    EXPECT_TRUE(checked.contains(flag)) << flag;
  }
}

}  // namespace
}  // namespace cli::cmd
