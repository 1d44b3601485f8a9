// Drives the CLI's form prompts for the terminal tests, as a command would use them:
//
//   tui_driver form-select TITLE OPTION...   prints the chosen option
//   tui_driver form-input                    prints the stored (trimmed) text
//   tui_driver form-confirm TITLE            prints true or false
//
// Exit status 0 after an answer (and after leaving with esc or ctrl+c, printing nothing), 1
// when the prompt could not run, 2 when standard output is not a terminal (the
// non-interactive path: nothing is asked), 64 for a bad command line.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/utils/utils.h"

namespace charm = cli::charm;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: tui_driver form-select|form-input|form-confirm ...\n");
    return 64;
  }
  if (!cli::utils::IsInteractive()) {
    std::fprintf(stderr, "tui_driver: not interactive\n");
    return 2;
  }
  const std::string& mode = args[0];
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
  std::fprintf(stderr, "tui_driver: unknown mode or arguments\n");
  return 64;
}
