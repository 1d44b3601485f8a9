#include "cli/cmd/pickers.h"

#include <memory>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/env/env.h"
#include "cli/internal/utils/utils.h"
#include "support/term/form.h"

namespace cli::cmd {

support::Result<std::string> askForTarget(const std::string& title, const std::string& description,
                                          const std::string& formTitle, const std::vector<std::string>& targets,
                                          bool includeAll) {
  if (!utils::IsInteractive() || env::IsCI()) return std::string("all");
  std::vector<support::term::Option> options;
  options.reserve(targets.size() + 1);
  for (const std::string& t : targets) options.push_back({t, t});
  if (includeAll) options.push_back({"✱ All", "all"});
  std::string chosen;
  auto form = std::make_shared<support::term::Form>(
      std::vector{charm::NewSelectPrompt(title, description, std::move(options), &chosen)});
  charm::FormModel model = charm::NewForm(form, {charm::WithTitle(formTitle)});
  if (auto run = model.ExecuteForm(); !run) return std::unexpected(run.error());
  return chosen;
}

}  // namespace cli::cmd
