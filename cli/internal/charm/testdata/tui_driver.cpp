// Drives the CLI's prompts for the terminal tests, as a command would use them:
//
//   tui_driver form-select TITLE OPTION...   prints the chosen option
//   tui_driver form-input                    prints the stored (trimmed) text
//   tui_driver form-confirm TITLE            prints true or false
//   tui_driver select TITLE ITEM...          prints "[CHOSEN]"; an item "label|description"
//                                            carries a description
//   tui_driver confirm QUESTION              prints true or false (default no)
//   tui_driver multiinput [--required] NAME...  prints one "name=value" line per answer
//   tui_driver simpleinput NAME              prints "[VALUE]"; the value "bad" is refused
//   tui_driver spinner MESSAGE               shows the spinner until SIGUSR1, then prints
//                                            "stopped"
//   tui_driver tabs                          three tabs, the second (default) with twelve entries
//   tui_driver menu [ARGS...]                runs a small command tree through the framework,
//                                            its menus and missing-flag prompts
//   tui_driver rootmenu [ARGS...]            the CLI's root with a test command per registration row
//   tui_driver workflow-view                 a run's live step tree that asks "Overwrite?" on
//                                            the way; prints "answer=true|false" and the tree
//
// The tree of `menu`: the group "tool" holding `alpha` (required --name/-n "the name",
// optional list --tags "the tags") and the group `beta` holding `gamma` (required --level,
// no shorthand) and `delta` (optional --mode), and the group `epsilon` without subcommands. A command that runs prints "ran " and its full
// command line (and one "tag=[T]" line per tag); errors go to standard error, exit status 1.
//
// Exit status 0 after an answer (and after leaving with esc or ctrl+c, printing nothing), 1
// when the prompt could not run, 2 when a form-* prompt finds standard output is not a
// terminal (the non-interactive path: nothing is asked), 64 for a bad command line.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/prompts/sources.h"
#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/interactivity/list.h"
#include "cli/internal/interactivity/menu.h"
#include "cli/internal/interactivity/spinner.h"
#include "cli/internal/interactivity/tabs.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "support/cli/command.h"

namespace charm = cli::charm;
namespace ia = cli::interactivity;
namespace scli = support::cli;
namespace term = support::term;

namespace {

int Run(const std::shared_ptr<term::Group>& group) {
  auto form = std::make_shared<term::Form>(std::vector{group});
  auto run = charm::NewForm(form).ExecuteForm();
  if (!run) {
    std::fprintf(stderr, "tui_driver: %s\n", run.error().Message().c_str());
    return 1;
  }
  return 0;
}

support::Error Ran(scli::Command& cmd, std::span<const std::string>) {
  std::printf("ran %s\n", cli::utils::GetFullCommandString(cmd).c_str());
  if (auto tags = cmd.AllFlags().GetStringSlice("tags")) {
    for (const std::string& t : *tags) std::printf("tag=[%s]\n", t.c_str());
  }
  return {};
}

std::unique_ptr<scli::Command> Leaf(std::string use, std::string shortText) {
  auto c = std::make_unique<scli::Command>(std::move(use));
  c->Short = std::move(shortText);
  c->PreRun = ia::GetMissingFlagsPreRun;
  c->Run = Ran;
  return c;
}

int Finish(const support::Error& err) {
  if (err) {
    std::fputs(err.Message().c_str(), stderr);
    return 1;
  }
  return 0;
}

int Menu(const std::vector<std::string>& args) {
  scli::Command root("tool");
  root.Short = "a small tree of commands";
  root.SilenceErrors = true;
  root.SilenceUsage = true;
  root.SetSortCommands(false);
  root.PersistentFlags().String("logLevel", "", "info", "the log level");
  root.Run = ia::InteractiveRunFn("Pick a command");
  auto* alpha = root.AddCommand(Leaf("alpha", "run alpha"));
  alpha->Flags().String("name", "n", "", "the name");
  (void)alpha->MarkFlagRequired("name");
  alpha->Flags().StringSlice("tags", "", {}, "the tags");
  auto beta = std::make_unique<scli::Command>("beta");
  beta->Short = "a group inside";
  beta->Run = ia::InteractiveRunFn("Pick a command");
  auto* gamma = beta->AddCommand(Leaf("gamma", "run gamma"));
  gamma->Flags().String("level", "", "", "the level");
  (void)gamma->MarkFlagRequired("level");
  auto* delta = beta->AddCommand(Leaf("delta", "run delta"));
  delta->Flags().String("mode", "m", "", "the mode");
  root.AddCommand(std::move(beta));
  auto epsilon = std::make_unique<scli::Command>("epsilon");
  epsilon->Short = "an empty group";
  epsilon->Run = ia::InteractiveRunFn("Pick a command");
  root.AddCommand(std::move(epsilon));
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  return Finish(root.ExecuteContext(support::Background(), rest));
}

// Test commands named like the rows of the CLI's registration table; `hidden` marks those
// the table hides.
int RootMenu(const std::vector<std::string>& args) {
  struct Row {
    std::string_view name;
    bool hidden;
  };
  static constexpr Row kRows[] = {
      {"agent", false},   {"status", false},        {"quickstart", false}, {"run", false},
      {"configure", false}, {"generate", true},     {"lint", false},       {"mcp", true},
      {"openapi", false}, {"migrate", true},        {"auth", false},       {"merge", false},
      {"overlay", false}, {"suggest", false},       {"test", false},       {"default-code-samples", true},
      {"update", false},  {"language-server", true}, {"bump", false},      {"tag", false},
      {"clean", false},   {"ask", false},           {"repro", false},      {"diff", false},
      {"orphaned", true}, {"patches", false},       {"ci", true},          {"pull", false},
  };
  std::vector<cli::cmd::Registration> table;
  for (const Row& r : kRows) {
    table.push_back({.Name = r.name, .Register = [r](scli::Command& root, const cli::cmd::RegistrationContext&) {
                       auto c = Leaf(std::string(r.name), "about " + std::string(r.name));
                       c->Hidden = r.hidden;
                       c->Flags().String("option", "", "", "an option");
                       root.AddCommand(std::move(c));
                       return support::Error();
                     }});
  }
  cli::cmd::SetHooks({.CheckForUpdate = {}, .InteractiveExec = ia::InteractiveExec});
  auto root = cli::cmd::NewRootWith("0.0.0", "linux_amd64", table);
  if (!root) return Finish(root.error());
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  return Finish((*root)->ExecuteContext(support::Background(), rest));
}

int Spinner(const std::string& message) {
  // SIGUSR1 is taken by `sigwait` below; every thread started from here inherits the block.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto stop = ia::StartSpinner(message);
  int sig = 0;
  sigwait(&set, &sig);
  stop();
  std::printf("stopped\n");
  return 0;
}

void Tabs() {
  std::vector<ia::Tab> tabs(3);
  tabs[0] = {.Title = "Errors", .Content = {{.Summary = "error one", .DetailedView = "details of error one"}},
             .BorderColor = {"#D93337", "#D93337"}, .TitleColor = {"#F3F0E3", "#F3F0E3"}};
  tabs[1].Title = "Warnings";
  for (int i = 1; i <= 12; ++i) {
    tabs[1].Content.push_back({.Summary = "warning " + std::to_string(i),
                               .DetailedView = "the full story of warning " + std::to_string(i)});
  }
  tabs[1].BorderColor = {"#FBE331", "#FBE331"};
  tabs[1].TitleColor = {"#F3F0E3", "#F3F0E3"};
  tabs[1].Default = true;
  tabs[2] = {.Title = "Hints", .Content = {{.Summary = "hint one", .DetailedView = std::nullopt}},
             .BorderColor = {"#679FE1", "#679FE1"}, .TitleColor = {"#F3F0E3", "#F3F0E3"}};
  ia::RunTabs(tabs);
  std::fprintf(stderr, "tui_driver: the tabs could not run\n");
}

}  // namespace

// The step view as the runner drives it: steps from the run thread, a question in between.
int WorkflowView() {
  namespace wt = cli::workflowTracking;
  wt::UpdateQueue updates;
  auto root = wt::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), updates);
  bool answer = false;
  support::Error runErr;
  support::Error viewErr = root->RunWithVisualization(
      [&] {
        auto source = root->NewSubstep("Source: petstore");
        source->NewSubstep("Fetching spec");
        auto confirm = term::NewConfirm();
        confirm->Title("Overwrite?").Value(&answer);
        auto form = std::make_shared<term::Form>(std::vector<std::shared_ptr<term::Group>>{term::NewGroup({confirm})});
        runErr = source->RunPrompt(form);
        root->NewSubstep("Target: typescript");
        root->Finalize(!runErr);
        return runErr;
      },
      updates);
  if (viewErr) {
    std::fprintf(stderr, "view: %s\n", viewErr.Message().c_str());
    return 1;
  }
  std::printf("answer=%s\n%s\n", answer ? "true" : "false", root->PrettyString().c_str());
  return runErr ? 1 : 0;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: tui_driver MODE ...\n");
    return 64;
  }
  const std::string& mode = args[0];
  if (mode == "menu") return Menu(args);
  if (mode == "rootmenu") return RootMenu(args);
  if (mode == "select" && args.size() >= 2) {
    std::vector<ia::Item<std::string>> items;
    for (std::size_t i = 2; i < args.size(); ++i) {
      const std::size_t bar = args[i].find('|');
      ia::Item<std::string> item{.Label = args[i].substr(0, bar), .Desc = "", .Value = args[i].substr(0, bar)};
      if (bar != std::string::npos) item.Desc = args[i].substr(bar + 1);
      items.push_back(std::move(item));
    }
    std::printf("[%s]\n", ia::SelectFrom<std::string>(args[1], items).c_str());
    return 0;
  }
  if (mode == "confirm" && args.size() == 2) {
    std::printf("%s\n", ia::SimpleConfirm(args[1], false) ? "true" : "false");
    return 0;
  }
  if (mode == "multiinput") {
    bool required = args.size() > 1 && args[1] == "--required";
    std::vector<ia::InputField> fields;
    for (std::size_t i = required ? 2 : 1; i < args.size(); ++i) {
      fields.push_back({.Name = args[i], .Placeholder = "the " + args[i], .Value = ""});
    }
    auto answers = ia::NewMultiInput("Some form", "Fill in the fields", required, fields).Run();
    for (const auto& [name, value] : answers) std::printf("%s=%s\n", name.c_str(), value.c_str());
    return 0;
  }
  if (mode == "simpleinput" && args.size() == 2) {
    auto validate = [](const std::string& v) { return v == "bad" ? support::New("bad is not allowed") : support::Error(); };
    std::printf("[%s]\n", ia::NewSimpleInput({.Name = args[1], .Placeholder = "a value"}, validate).Run().c_str());
    return 0;
  }
  if (mode == "spinner" && args.size() == 2) return Spinner(args[1]);
  if (mode == "tabs") {
    Tabs();
    return 1;
  }
  if (!cli::utils::IsInteractive()) {
    std::fprintf(stderr, "tui_driver: not interactive\n");
    return 2;
  }
  if (mode == "workflow-view") return WorkflowView();
  if (mode == "form-select" && args.size() >= 3) {
    std::vector<term::Option> options;
    for (std::size_t i = 2; i < args.size(); ++i) options.push_back({args[i], args[i]});
    std::string value;
    if (int rc = Run(charm::NewSelectPrompt(args[1], "", options, &value))) return rc;
    std::printf("%s\n", value.c_str());
    return 0;
  }
  if (mode == "form-input") {
    std::string value;
    auto input = charm::NewInput(&value);
    input->Title("Name").Placeholder("type a name");
    if (int rc = Run(term::NewGroup({input}))) return rc;
    std::printf("[%s]\n", value.c_str());
    return 0;
  }
  if (mode == "form-confirm" && args.size() == 2) {
    bool value = false;
    if (int rc = Run(charm::NewBranchPrompt(args[1], "", &value))) return rc;
    std::printf("%s\n", value ? "true" : "false");
    return 0;
  }
  if (mode == "prompt-new-source") {
    ::config::workflow::Workflow w;
    w.Sources["taken"] = {};
    auto got = cli::prompts::PromptForNewSource(w);
    if (!got) {
      std::fprintf(stderr, "error: %s\n", got.error().Message().c_str());
      return 1;
    }
    std::printf("name=[%s] inputs=%zu first=[%s] overlays=%zu output=[%s]\n", got->Name.c_str(), got->Source.Inputs.size(),
                got->Source.Inputs.empty() ? "" : got->Source.Inputs[0].Location.str().c_str(), got->Source.Overlays.size(),
                got->Source.Output.value_or("").c_str());
    return 0;
  }
  std::fprintf(stderr, "tui_driver: unknown mode or arguments\n");
  return 64;
}
