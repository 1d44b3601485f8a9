/*
 * Turns the choice of a target, source or dependent into one string, from a select prompt or from
 * a fixed answer when nobody can be asked. Each picker checks MayAsk first and then hands its
 * wording and names to PickOne, which runs the form and returns the picked value. Names and fixed
 * words such as "all" come back as the same kind of string, so callers tell them apart by
 * comparing.
 */
#include "cli/cmd/pickers.h"

#include <memory>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/env/env.h"
#include "cli/internal/utils/utils.h"
#include "support/term/form.h"

namespace cli::cmd {

namespace {

bool MayAsk() { return utils::IsInteractive() && !env::IsCI(); }

// One select prompt over `names` and then `extra`, in a form titled `formTitle`.
support::Result<std::string> PickOne(const std::string& title, const std::string& description, const std::string& formTitle,
                                  const std::vector<std::string>& names, std::vector<support::term::Option> extra) {
  // Each option pairs the shown label with the returned value; for a name both are the same text.
  // The extras come last, so the names keep the top places.
  std::vector<support::term::Option> options;
  options.reserve(names.size() + extra.size());
  for (const std::string& n : names) options.push_back({n, n});
  for (auto& e : extra) options.push_back(std::move(e));
  // The prompt writes the picked value through this pointer, so the string has to outlive the
  // form's run.
  std::string chosen;
  auto form = std::make_shared<support::term::Form>(
      std::vector{charm::NewSelectPrompt(title, description, std::move(options), &chosen)});
  charm::FormModel model = charm::NewForm(form, {charm::WithTitle(formTitle)});
  if (auto run = model.ExecuteForm(); !run) return std::unexpected(run.error());
  return chosen;
}

std::vector<support::term::Option> AllOption(bool includeAll) {
  if (!includeAll) return {};
  return {{"✱ All", "all"}};
}

}  // namespace

support::Result<std::string> askForTarget(const std::string& title, const std::string& description,
                                          const std::string& formTitle, const std::vector<std::string>& targets,
                                          bool includeAll) {
  // includeAll is not consulted here: a caller that passes false must still handle "all" when no
  // prompt can be shown.
  if (!MayAsk()) return std::string("all");
  return PickOne(title, description, formTitle, targets, AllOption(includeAll));
}

support::Result<std::string> askForSource(const std::vector<std::string>& sources, bool includeAll) {
  if (!MayAsk()) return std::string("all");
  return PickOne("What source would you like to run?", "You may choose an individual target or 'all'.",
              "Let's choose a target to run the generation workflow.", sources, AllOption(includeAll));
}

support::Result<std::string> askForDependent(const std::vector<std::string>& dependents) {
  // The empty string means that no question was asked, which differs from picking
  // "rebuild-source-only".
  if (!MayAsk()) return std::string();
  return PickOne("Which SDK would you like to regenerate?", "You may choose an individual SDK or 'all'.",
              "Let's rebuild your source and regenerate SDKs.", dependents,
              {{"✱ All", "all"}, {"→ None (rebuild source only)", "rebuild-source-only"}});
}

}  // namespace cli::cmd
