// The command tree: nested commands with flags, help, usage, version and shell completion.
//
// A `Command` is one node of a program's command line: a use line whose first word is its
// name, short and long help, aliases, annotations, a hidden mark, a rule for its positional
// arguments and its steps (persistent pre-run, pre-run, run). The root command is executed
// once with the program's arguments; it finds the command that the leading words name
// (names and aliases, flags may stand between them), parses that command's flags and runs:
//
//   1. the positional-argument rule (see `RangeArgs` and friends). A command with
//      subcommands refuses a first word that names none of them, whatever its help flag says,
//      unless its own rule accepts the words: unknown command "x" for "prog sub", with the
//      names within two edits (or starting with the word) as suggestions;
//   2. `--help` prints the command's help, `--version` (root only, when `Version` is set)
//      prints "NAME version VERSION"; a command without a run step prints its help;
//   3. the nearest persistent pre-run step of the command or an ancestor, then `PreRun`;
//   4. the check of required flags: required flag(s) "a", "b" not set;
//   5. `Run`.
// The first error ends the run and is returned. Unless `SilenceErrors` is set (on the
// command or the root) it is printed as "Error: MESSAGE"; unless `SilenceUsage` is set, the
// command's usage text follows it.
//
// Flags: `Flags()` are the command's own, `PersistentFlags()` its own that every descendant
// inherits. A command parses the merge of both with its ancestors' persistent flags (nearer
// definitions win). Each command gets a "help" flag (-h unless the letter is taken) and the
// root a "version" flag (-v likewise). `AllowUnknownFlags` makes the parse skip flags the
// command does not define.
//
// Built in, once the root has subcommands: the `help [command]` command, the `completion`
// command (scripts for bash, zsh and fish) and the hidden `__complete` and `__completeNoDesc`
// commands the scripts call for candidates: `PROG __complete WORDS... CURRENT` prints one
// candidate per line ("value" or "value<TAB>description"), then ":DIRECTIVE" (see
// `CompletionDirective`). Flag values complete as file names, filtered by the extensions of a
// flag marked with `MarkFlagFilename`. Commands are listed alphabetically unless the root's sorting is
// switched off (`SetSortCommands(false)`), and then in the order they were added.
//
// The context: a command carries a call context (`support::Context`: values, cancellation,
// deadline; the tree never looks into it). The root's is set by `ExecuteContext`; a command without one of its
// own takes its nearest ancestor's when it runs; steps read it with `Context()` and may
// replace it with `SetContext()`.
//
//   support::cli::Command root("prog");
//   root.Short = "A program";
//   auto* hello = root.AddCommand(std::make_unique<support::cli::Command>("hello [name]"));
//   hello->Args = support::cli::RangeArgs(0, 1);
//   hello->Flags().Bool("loud", "l", false, "shout");
//   hello->Run = [](support::cli::Command& cmd, std::span<const std::string> args) {
//     cmd.OutOrStdout() << "hello\n";
//     return support::Error();
//   };
//   support::Error err = root.Execute(std::vector<std::string>{"hello", "-l"});
//
// Ownership: a parent owns its children. Thread-safety: none; a tree is built and executed
// on one thread.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/cli/flag.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {

// Flag annotation of the required mark (value {"true"}).
inline constexpr std::string_view kRequiredAnnotation = "required";
// Flag annotation listing the file extensions (".yaml") shell completion offers for a value.
inline constexpr std::string_view kFileExtensionsAnnotation = "autocomplete_extensions";

class Command;

// A rule for a command's positional arguments.
using PositionalArgs = std::function<Error(const Command&, std::span<const std::string>)>;
PositionalArgs NoArgs();           // unknown command "x" for "prog sub"
PositionalArgs ArbitraryArgs();
PositionalArgs MinimumNArgs(int n);  // requires at least %d arg(s), only received %d
PositionalArgs MaximumNArgs(int n);  // accepts at most %d arg(s), received %d
PositionalArgs ExactArgs(int n);     // accepts %d arg(s), received %d
PositionalArgs RangeArgs(int min, int max);  // accepts between %d and %d arg(s), received %d

// What shell completion does besides offering the candidates (bit set).
enum CompletionDirective : int {
  kCompleteDefault = 0,        // fall back to file names when there is no candidate
  kCompleteError = 1,          // offer nothing
  kCompleteNoSpace = 2,        // no blank after the completed word
  kCompleteNoFileComp = 4,     // no file names
  kCompleteFilterFileExt = 8,  // the candidates are file extensions to filter file names by
};

struct Completion {
  struct Candidate {
    std::string Value;
    std::string Description;
  };
  std::vector<Candidate> Candidates;
  int Directive = kCompleteDefault;
};

class Command {
 public:
  using RunFn = std::function<Error(Command&, std::span<const std::string>)>;

  Command() = default;
  explicit Command(std::string use) : Use(std::move(use)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // Settings.
  std::string Use;  // "name [args]"
  std::string Short;
  std::string Long;
  std::string Example;
  std::string Version;  // root only: enables --version
  std::vector<std::string> Aliases;
  bool Hidden = false;
  std::map<std::string, std::string> Annotations;
  PositionalArgs Args;
  RunFn PersistentPreRun;
  RunFn PreRun;
  RunFn Run;
  bool SilenceErrors = false;
  bool SilenceUsage = false;
  bool AllowUnknownFlags = false;
  // Hand every argument to the steps unparsed (flags included).
  bool DisableFlagParsing = false;

  // The tree.
  Command* AddCommand(std::unique_ptr<Command> child);
  Command* Parent() const { return parent_; }
  Command& Root();
  const Command& Root() const;
  // Children in listing order (alphabetical unless the root switched sorting off).
  std::vector<Command*> Commands() const;
  void SetSortCommands(bool sort) { sort_commands_ = sort; }
  std::string Name() const;
  std::string CommandPath() const;
  // The command path with the rest of the use line, and " [flags]" when it has flags.
  std::string UseLine() const;
  bool HasAlias(std::string_view name) const;
  bool Runnable() const { return static_cast<bool>(Run); }
  bool HasSubCommands() const { return !children_.empty(); }
  bool HasAvailableSubCommands() const;
  // Listed in help and menus: not hidden, and runnable or with listed children.
  bool IsAvailableCommand() const;

  // Flags.
  FlagSet& Flags() { return flags_; }
  const FlagSet& Flags() const { return flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  // Everything this command parses: own, own persistent, then inherited persistent flags.
  // Switching this set's sorting off (`SetSortFlags(false)`) lasts: it orders the command's
  // flags by definition from then on, in help too.
  FlagSet& AllFlags();
  // Inherited persistent flags that no nearer flag shadows.
  FlagSet InheritedFlags() const;
  // Own and own persistent flags.
  FlagSet LocalFlags() const;
  Error MarkFlagRequired(std::string_view name);
  Error MarkPersistentFlagRequired(std::string_view name);
  // Shell completion offers only files with these extensions (".yaml") for the flag's value.
  Error MarkFlagFilename(std::string_view name, std::vector<std::string> extensions);

  // The context (see the header comment).
  // The command's context, or the background context when none reached it.
  const support::Context& Context() const;
  void SetContext(support::Context context) { context_ = std::move(context); }

  // Output streams; unset ones are the parent's, at the root standard output and error.
  void SetOut(std::ostream& out) { out_ = &out; }
  void SetErr(std::ostream& err) { err_ = &err; }
  std::ostream& OutOrStdout() const;
  std::ostream& ErrOrStderr() const;

  // Help and usage.
  std::string HelpText();
  std::string UsageText();
  // Prints the help text to the output stream.
  Error Help();

  // Runs the command line `args` (without the program name). Only on the root.
  Error Execute(std::span<const std::string> args);
  Error ExecuteContext(support::Context context, std::span<const std::string> args);
  // The command the leading words of `args` name and the arguments left for it.
  Command* Find(std::span<const std::string> args, std::vector<std::string>* rest);
  // The positional arguments of the command's last run (flags and "--" removed).
  const std::vector<std::string>& ParsedArgs() const { return parsed_args_; }
  // The command that the last `Execute` ran (null before).
  Command* Executed() const { return executed_; }

  // Completion: the candidates for the last word of `args`.
  Completion Complete(std::span<const std::string> args);
  std::string BashCompletionScript() const;
  std::string ZshCompletionScript(bool descriptions) const;
  std::string FishCompletionScript(bool descriptions) const;

 private:
  void InitDefaults();
  void AddDefaultCommands();
  Error ExecuteFound(std::span<const std::string> args);
  Error CheckRequiredFlags();
  std::string SuggestionsFor(std::string_view typed) const;

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistent_flags_;
  FlagSet all_flags_;
  std::optional<support::Context> context_;  // absent until set or inherited
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  bool sort_commands_ = true;
  Command* executed_ = nullptr;
  std::vector<std::string> parsed_args_;
};

}  // namespace support::cli
