/*
 * Turns a command group into a chain of menus and forms that ends in one command being run.
 * InteractiveExec gets a command from SelectCommand, which walks down the tree and opens a list
 * only where there is something to choose, then has GetMissingFlags fill that command's flags
 * before its run step is called. The forms write into the command's own flag objects, so the run
 * step and the echoed command line both read the answers from there. Without a terminal no menu or
 * form opens: the group prints its help, and missing required flags become an error.
 */
#include "cli/internal/interactivity/menu.h"

#include <algorithm>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/input.h"
#include "cli/internal/interactivity/list.h"
#include "cli/internal/log/log.h"
#include "cli/internal/utils/utils.h"
#include "support/cli/command.h"
#include "support/text/strings.h"

namespace cli::interactivity {
namespace {

namespace fw = support::cli;
namespace base = cli::charm::styles;

bool IsDefaultFlag(std::string_view name) {
  return std::find(defaultFlagNames.begin(), defaultFlagNames.end(), name) != defaultFlagNames.end();
}

// Only the first annotation value counts: {"true"} marks the flag as required, {"false", "true"}
// does not.
bool IsRequired(const fw::Flag& f) {
  auto it = f.Annotations.find(std::string(fw::kRequiredAnnotation));
  return it != f.Annotations.end() && !it->second.empty() && it->second.front() == "true";
}

// The extensions a flag's value completes with, when it names some.
std::vector<std::string> Extensions(const fw::Flag& f) {
  auto it = f.Annotations.find(std::string(fw::kFileExtensionsAnnotation));
  if (it == f.Annotations.end()) return {};
  return it->second;
}

// Writes an answer into a flag: a list takes the pieces between commas, as they are.
bool Apply(fw::Flag& f, const std::string& text) {
  // List flags go through Replace, so the answer becomes the whole list. Pieces are not trimmed:
  // "a, b" gives "a" and " b".
  if (auto* list = dynamic_cast<fw::SliceValue*>(f.Val.get())) {
    if (list->Replace(support::text::Split(text, ","))) return false;
  } else if (f.Val->Set(text)) {
    return false;
  }
  // Writing through Val goes past the flag set, so the mark is set here. Without it
  // RequestFlagValues would ask for the flag again on a later pass.
  f.Changed = true;
  return true;
}

}  // namespace

// Both lists are filled during static initialisation, so static initialisers in other source files
// cannot rely on them.
const std::vector<std::string_view> defaultFlagNames = {"help", "version", "logLevel"};
const std::vector<std::string_view> hiddenCommandNames = {"auth",  "update", "suggest", "completion", "help", "migrate",
                                                          "merge", "bump",   "tag",     "clean",      "ask"};

// The function owns a copy of the prompt, because it is called long after this call has returned
// and InteractiveExec only takes a view of the text.
RunFn InteractiveRunFn(std::string prompt) {
  return [prompt = std::move(prompt)](fw::Command& cmd, std::span<const std::string> args) {
    return InteractiveExec(cmd, args, prompt);
  };
}

support::Error InteractiveExec(fw::Command& command, std::span<const std::string> args, std::string_view title) {
  if (!utils::IsInteractive()) return command.Help();
  fw::Command* chosen = SelectCommand(title, command);
  // A null pointer means that a menu ended without a choice; this counts as success and nothing
  // runs.
  if (chosen == nullptr) return {};
  // Must come before GetMissingFlags, which takes its logger from the chosen command's context.
  chosen->SetContext(command.Context());
  if (support::Error err = GetMissingFlags(*chosen)) return err;
  // A group without subcommands comes back as itself; running its own step again (this one)
  // would never end, so it shows its help instead.
  if (chosen == &command) return command.Help();
  if (chosen->Run) return chosen->Run(*chosen, args);
  return {};
}

fw::Command* SelectCommand(std::string_view title, fw::Command& command) {
  if (!command.HasSubCommands()) return &command;
  const std::vector<fw::Command*> subs = command.Commands();
  // A single runnable child is entered without a menu, even when the group is runnable itself,
  // because this test comes before the one below. Hidden children count towards the size, so a
  // runnable child with a hidden sibling does not take this path.
  if (subs.size() == 1 && isCommandRunnable(*subs[0]) && !isHidden(*subs[0])) return SelectCommand(title, *subs[0]);
  std::vector<fw::Command*> visible;
  for (fw::Command* c : subs) {
    if (!isHidden(*c)) visible.push_back(c);
  }
  if (isCommandRunnable(command)) return &command;
  fw::Command* picked = selectCommand(title, visible);
  // A picked sub-group goes through the same steps again, so each level either opens its own menu
  // or resolves without one.
  if (picked != nullptr && picked != &command && picked->HasSubCommands()) return SelectCommand(title, *picked);
  return picked;
}

fw::Command* selectCommand(std::string_view title, const std::vector<fw::Command*>& commands) {
  std::vector<Item<fw::Command*>> items;
  items.reserve(commands.size());
  for (fw::Command* c : commands) {
    items.push_back({.Label = c->Name(), .Desc = utils::CapitalizeFirst(c->Short), .Value = c});
  }
  // The item values are pointers owned by the command tree, and the list's zero value is a null
  // pointer, which callers must expect.
  return SelectFrom<fw::Command*>(std::string(title), items);
}

bool isCommandRunnable(fw::Command& command) {
  if (!command.Run) return false;
  bool own = false;
  // The visitor cannot stop early, so the result is carried along once a flag of the command's own
  // has been seen.
  command.AllFlags().VisitAll([&](const fw::Flag& f) { own = own || !IsDefaultFlag(f.Name); });
  return own;
}

bool isHidden(const fw::Command& command) {
  if (command.Hidden) return true;
  // Names in the list have no dots, so they match only directly below the root: "tag" is hidden,
  // "group.tag" is not.
  const std::string name = getFullyQualifiedName(command);
  return std::find(hiddenCommandNames.begin(), hiddenCommandNames.end(), name) != hiddenCommandNames.end();
}

// Recursion stops one level below the root, which keeps the root's name out: root, group, tag
// gives "group.tag". The root itself gives its plain name.
std::string getFullyQualifiedName(const fw::Command& command) {
  const fw::Command* parent = command.Parent();
  if (parent == nullptr || parent->Parent() == nullptr) return command.Name();
  return getFullyQualifiedName(*parent) + "." + command.Name();
}

support::Error GetMissingFlags(fw::Command& command) {
  fw::FlagSet& flags = command.AllFlags();
  const auto& all = flags.All();
  // Also true for an empty set, so a command without visible flags returns before the set's order
  // is touched.
  if (std::none_of(all.begin(), all.end(), [](const auto& f) { return !f->Hidden; })) return {};
  auto asked = RequestFlagValues(command.CommandPath(), flags);
  if (!asked) return asked.error();
  if (!asked->empty()) {
    // The answers went into the command's own flags (the set shares them), so the echo shows
    // them; a flag value that must not be shown would be masked in GetFullCommandString.
    log::From(command.Context())
        .Printf("\n%s %s\n", base::MutedItalicStyle.Render("Running command"),
                base::InfoStyle.Render(utils::GetFullCommandString(command)));
  }
  return {};
}

support::Error GetMissingFlagsPreRun(fw::Command& command, std::span<const std::string>) {
  return GetMissingFlags(command);
}

support::Result<std::vector<fw::Flag*>> RequestFlagValues(std::string_view commandPath, fw::FlagSet& flagSet) {
  // This outlasts the call: the set keeps definition order afterwards, in help output too.
  flagSet.SetSortFlags(false);
  std::vector<fw::Flag*> required, optional;
  for (const auto& f : flagSet.All()) {
    if (f->Changed || f->Hidden || IsDefaultFlag(f->Name)) continue;
    (IsRequired(*f) ? required : optional).push_back(f.get());
  }
  // Optional flags are offered only along with a missing required one; a command that lacks only
  // optional flags runs without a form.
  if (required.empty()) return std::vector<fw::Flag*>{};
  if (!utils::IsInteractive()) {
    std::string lines;
    for (const fw::Flag* f : required) lines += support::Sprintf("  --%s (-%s) - %s\n", f->Name, f->Shorthand, f->Usage);
    return std::unexpected(support::Errorf("missing required flags: \n%s", lines));
  }
  std::optional<std::map<std::string, std::string>> requiredAnswers = requestFlagValues(commandPath, true, required);
  // If the form was left or a required answer is blank, no flag is written, not even from the
  // fields that were filled in. The empty result also makes GetMissingFlags skip the echo.
  if (!requiredAnswers || requiredAnswers->size() != required.size()) return std::vector<fw::Flag*>{};
  // No answers here, because there are no optional flags or the form was left, still lets the
  // required answers be written below.
  std::optional<std::map<std::string, std::string>> optionalAnswers = requestFlagValues(commandPath, false, optional);
  for (const auto& f : flagSet.All()) {
    std::string text;
    if (auto it = requiredAnswers->find(f->Name); it != requiredAnswers->end()) {
      text = it->second;
    } else if (optionalAnswers) {
      if (auto o = optionalAnswers->find(f->Name); o != optionalAnswers->end()) text = o->second;
    }
    // A text the flag refuses leaves it unset; the required-flag check reports it.
    if (!text.empty()) Apply(*f, text);
  }
  // Holds the flags that were asked for, including those left blank or whose answer was refused.
  std::vector<fw::Flag*> asked = required;
  asked.insert(asked.end(), optional.begin(), optional.end());
  return asked;
}

std::optional<std::map<std::string, std::string>> requestFlagValues(std::string_view commandPath, bool required,
                                                                    const std::vector<fw::Flag*>& flags) {
  if (flags.empty()) return std::nullopt;
  std::vector<InputField> fields;
  fields.reserve(flags.size());
  for (const fw::Flag* f : flags) {
    fields.push_back({.Name = f->Name, .Placeholder = f->Usage, .Value = "", .AutocompleteFileExtensions = Extensions(*f)});
  }
  const std::string description =
      required ? "Please supply values for the required fields" : "Optionally supply values for the following";
  return NewMultiInput(std::string(commandPath), description, required, std::move(fields)).Run();
}

}  // namespace cli::interactivity
