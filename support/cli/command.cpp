/*
 * Implements a tree of commands that parses a command line, finds the command it names and runs
 * it, or prints help. `ExecuteContext` starts at the root: it adds the default flags and commands,
 * lets `Find` walk down the tree, and passes the remaining words to `ExecuteFound`, which parses
 * flags, checks arguments, runs the hooks and then `Run`. Parents own their children and children
 * point back to their parents; output streams, persistent flags and contexts are looked up along
 * those back pointers.
 */
#include "support/cli/command.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>

namespace support::cli {
namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// Edit distance that ignores case, kept in one row: after round `i`, `row[j]` is the cost of
// turning the first `i` characters of `a` into the first `j` of `b`. "stauts" against "status"
// gives 2, one for each swapped letter.
std::size_t Levenshtein(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the old value is the diagonal neighbour of the next
      // column.
      std::size_t up = row[j];
      std::size_t cost = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1])) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
      diag = up;
    }
  }
  return row[b.size()];
}

bool IsRequired(const Flag& f) {
  auto it = f.Annotations.find(std::string(kRequiredAnnotation));
  return it != f.Annotations.end() && !it->second.empty() && it->second.front() == "true";
}

}  // namespace

// The returned rule refuses the first argument as an unknown command, so the message fits a
// command group as well as a leaf.
PositionalArgs NoArgs() {
  return [](const Command& cmd, std::span<const std::string> args) -> Error {
    if (!args.empty()) return Errorf("unknown command %q for %q", args.front(), cmd.CommandPath());
    return {};
  };
}

PositionalArgs ArbitraryArgs() {
  return [](const Command&, std::span<const std::string>) -> Error { return {}; };
}

// `n` is captured by value, because the rule is stored in the command and outlives this call.
PositionalArgs MinimumNArgs(int n) {
  return [n](const Command&, std::span<const std::string> args) -> Error {
    if (static_cast<int>(args.size()) < n) return Errorf("requires at least %d arg(s), only received %d", n, args.size());
    return {};
  };
}

PositionalArgs MaximumNArgs(int n) {
  return [n](const Command&, std::span<const std::string> args) -> Error {
    if (static_cast<int>(args.size()) > n) return Errorf("accepts at most %d arg(s), received %d", n, args.size());
    return {};
  };
}

PositionalArgs ExactArgs(int n) {
  return [n](const Command&, std::span<const std::string> args) -> Error {
    if (static_cast<int>(args.size()) != n) return Errorf("accepts %d arg(s), received %d", n, args.size());
    return {};
  };
}

PositionalArgs RangeArgs(int min, int max) {
  return [min, max](const Command&, std::span<const std::string> args) -> Error {
    int count = static_cast<int>(args.size());
    if (count < min || count > max) return Errorf("accepts between %d and %d arg(s), received %d", min, max, count);
    return {};
  };
}

Command::~Command() = default;

// Takes ownership; `child` must not be null. The returned pointer stays valid when more children
// are added, since growing the vector moves the owning pointers and not the commands.
Command* Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

const Command& Command::Root() const {
  const Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

// Sorting is decided by the root's switch alone; with it off, the order is that of `AddCommand`.
std::vector<Command*> Command::Commands() const {
  std::vector<Command*> list;
  for (const auto& c : children_) list.push_back(c.get());
  if (Root().sort_commands_) {
    std::stable_sort(list.begin(), list.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  }
  return list;
}

// "get <id>" gives "get"; without a space `find` returns npos and the whole of `Use` is the name.
std::string Command::Name() const {
  std::size_t end = Use.find(' ');
  return Use.substr(0, end);
}

std::string Command::CommandPath() const {
  if (parent_) return parent_->CommandPath() + " " + Name();
  return Name();
}

// A `Use` that already places "[flags]" itself does not get it a second time.
std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + Use : Use;
  bool has_flags = LocalFlags().HasAvailableFlags() || InheritedFlags().HasAvailableFlags();
  if (has_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::HasAlias(std::string_view name) const {
  return std::find(Aliases.begin(), Aliases.end(), name) != Aliases.end();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c->IsAvailableCommand(); });
}

// Recursive through `HasAvailableSubCommands`: a group that cannot run itself counts as available
// only while some child below it does, so a group of hidden commands disappears from listings too.
bool Command::IsAvailableCommand() const {
  if (Hidden) return false;
  return Runnable() || HasAvailableSubCommands();
}

// Returns a reference to a member that the next call replaces, so parse results kept by the set,
// such as its positional arguments, must be copied out before then. The flags themselves are added
// as shared objects, which is how `CheckRequiredFlags` can rebuild the set and still see which
// ones were given.
FlagSet& Command::AllFlags() {
  // The set is rebuilt on every call; its sorting switch belongs to the command.
  const bool sort = all_flags_.SortFlags();
  all_flags_ = FlagSet(Name());
  all_flags_.SetSortFlags(sort);
  for (const auto& f : flags_.All()) all_flags_.AddShared(f);
  for (const auto& f : persistent_flags_.All()) all_flags_.AddShared(f);
  for (Command* p = parent_; p; p = p->parent_) {
    for (const auto& f : p->persistent_flags_.All()) all_flags_.AddShared(f);
  }
  return all_flags_;
}

FlagSet Command::InheritedFlags() const {
  FlagSet local = LocalFlags();
  FlagSet inherited(Name());
  inherited.SetSortFlags(all_flags_.SortFlags());
  for (Command* p = parent_; p; p = p->parent_) {
    for (const auto& f : p->persistent_flags_.All()) {
      // A flag of the command's own hides an ancestor's flag of the same name, so help lists it
      // under "Flags" and not again under "Global Flags".
      if (!local.Lookup(f->Name)) inherited.AddShared(f);
    }
  }
  return inherited;
}

FlagSet Command::LocalFlags() const {
  FlagSet local(Name());
  local.SetSortFlags(all_flags_.SortFlags());
  for (const auto& f : flags_.All()) local.AddShared(f);
  for (const auto& f : persistent_flags_.All()) local.AddShared(f);
  return local;
}

// Searches just the non-persistent flags; one declared persistent needs
// `MarkPersistentFlagRequired`.
Error Command::MarkFlagRequired(std::string_view name) {
  return flags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

Error Command::MarkPersistentFlagRequired(std::string_view name) {
  return persistent_flags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

Error Command::MarkFlagFilename(std::string_view name, std::vector<std::string> extensions) {
  return flags_.SetAnnotation(name, std::string(kFileExtensionsAnnotation), std::move(extensions));
}

// The nearest command with a stream set wins, so setting it on the root redirects every command
// that has none closer.
std::ostream& Command::OutOrStdout() const {
  for (const Command* c = this; c; c = c->parent_) {
    if (c->out_) return *c->out_;
  }
  return std::cout;
}

std::ostream& Command::ErrOrStderr() const {
  for (const Command* c = this; c; c = c->parent_) {
    if (c->err_) return *c->err_;
  }
  return std::cerr;
}

// The defaults have to be in place first, or help asked for without an `Execute` would lack the
// help flag.
std::string Command::HelpText() {
  InitDefaults();
  std::string desc = TrimRight(Long.empty() ? Short : Long);
  std::string out = desc.empty() ? "" : desc + "\n\n";
  return out + UsageText();
}

std::string Command::UsageText() {
  InitDefaults();
  std::string out = "Usage:";
  if (Runnable()) out += "\n  " + UseLine();
  if (HasAvailableSubCommands()) out += "\n  " + CommandPath() + " [command]";
  if (!Aliases.empty()) {
    out += "\n\nAliases:\n  " + Name();
    for (const auto& a : Aliases) out += ", " + a;
  }
  if (!Example.empty()) out += "\n\nExamples:\n" + Example;
  if (HasAvailableSubCommands()) {
    std::vector<Command*> listed;
    std::size_t width = 0;
    for (Command* c : Commands()) {
      if (!c->IsAvailableCommand()) continue;
      listed.push_back(c);
      width = std::max(width, c->Name().size());
    }
    out += "\n\nAvailable Commands:";
    for (Command* c : listed) {
      std::string name = c->Name();
      // Pads each name to the longest plus three: with a width of 6, "get" is followed by 6
      // spaces. The trim below removes that padding when `Short` is empty.
      out += "\n  " + name + std::string(width - name.size() + 3, ' ') + c->Short;
      out = TrimRight(std::move(out));
    }
  }
  FlagSet local = LocalFlags();
  if (local.HasAvailableFlags()) out += "\n\nFlags:\n" + TrimRight(local.FlagUsages());
  FlagSet inherited = InheritedFlags();
  if (inherited.HasAvailableFlags()) out += "\n\nGlobal Flags:\n" + TrimRight(inherited.FlagUsages());
  if (HasAvailableSubCommands()) {
    out += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

Error Command::Help() {
  OutOrStdout() << HelpText();
  return {};
}

// Starts from the root whichever command it is called on, and walks the tree with an explicit
// stack. The default commands are added before the walk so that they receive a help flag as well.
// Repeating it adds no second flag, because each one is looked up first.
void Command::InitDefaults() {
  Command& root = Root();
  if (root.HasSubCommands()) root.AddDefaultCommands();
  // Every command gets its help flag, the root its version flag.
  std::vector<Command*> pending{&root};
  while (!pending.empty()) {
    Command* c = pending.back();
    pending.pop_back();
    if (!c->AllFlags().Lookup("help")) {
      // The shorthand is left out if "h" is taken. `all_flags_` can be read directly, as the
      // lookup just above has rebuilt it.
      std::string shorthand = c->all_flags_.ShorthandLookup('h') ? "" : "h";
      c->flags_.Bool("help", shorthand, false, "help for " + c->Name());
    }
    for (const auto& child : c->children_) pending.push_back(child.get());
  }
  if (!root.Version.empty() && !root.AllFlags().Lookup("version")) {
    std::string shorthand = root.all_flags_.ShorthandLookup('v') ? "" : "v";
    root.flags_.Bool("version", shorthand, false, "version for " + root.Name());
  }
}

// Descends one subcommand per round, skipping flags and their values to find the next word. If
// `--output` takes a value, `--output json get x` selects `get` and leaves `--output json x`, so
// flags written before the subcommand are still parsed by it. A word that matches no child ends
// the descent and stays in `rest`.
Command* Command::Find(std::span<const std::string> args, std::vector<std::string>* rest) {
  std::vector<std::string> left(args.begin(), args.end());
  Command* c = this;
  while (true) {
    FlagSet& flags = c->AllFlags();
    std::size_t i = 0;
    bool found_word = false;
    for (; i < left.size(); ++i) {
      const std::string& s = left[i];
      if (s == "--") break;
      if (s.size() > 2 && s[0] == '-' && s[1] == '-') {
        // With "=" the value is in the same word, so nothing further is skipped.
        if (s.find('=') != std::string::npos) continue;
        Flag* f = flags.Lookup(std::string_view(s).substr(2));
        // An empty `NoOptDefVal` means the flag needs a value, here the next word. A flag unknown
        // at this level is taken to have none.
        if (f && f->NoOptDefVal.empty()) ++i;  // its value
        continue;
      }
      if (s.size() > 1 && s[0] == '-') {
        // Only a lone shorthand such as "-o" can have its value in the next word; longer forms
        // like "-ofile" carry everything with them.
        if (s.size() == 2) {
          Flag* f = flags.ShorthandLookup(s[1]);
          if (f && f->NoOptDefVal.empty()) ++i;
        }
        continue;
      }
      found_word = true;
      break;
    }
    if (!found_word || c->DisableFlagParsing) break;
    Command* next = nullptr;
    for (const auto& child : c->children_) {
      if (child->Name() == left[i] || child->HasAlias(left[i])) {
        next = child.get();
        break;
      }
    }
    if (!next) break;
    // Erases the matched word alone; the scan then starts again from the front with the child's
    // flags.
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    c = next;
  }
  if (rest) *rest = std::move(left);
  return c;
}

namespace {

// The first word of `args` that is no flag or flag value, unless an unknown flag comes first
// (its value could be taken for a word).
std::optional<std::string> FirstWordBeforeUnknownFlag(std::span<const std::string> args, FlagSet& flags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") return std::nullopt;
    if (s.size() > 2 && s[0] == '-' && s[1] == '-') {
      const std::size_t eq = s.find('=');
      // For "--out=x" the "=" is at 5, so the name is the 3 characters after the dashes.
      Flag* f = flags.Lookup(std::string_view(s).substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
      if (!f) return std::nullopt;
      if (eq == std::string::npos && f->NoOptDefVal.empty()) ++i;  // its value
      continue;
    }
    if (s.size() > 1 && s[0] == '-') {
      Flag* f = flags.ShorthandLookup(s[1]);
      if (!f) return std::nullopt;
      if (s.size() == 2 && f->NoOptDefVal.empty()) ++i;
      continue;
    }
    return s;
  }
  return std::nullopt;
}

}  // namespace

// Offers names within two edits, or names that begin with the typed text: "sta" is three edits
// from "status" but is its prefix. Unlike the distance, the prefix test respects case.
std::string Command::SuggestionsFor(std::string_view typed) const {
  std::string out;
  for (Command* c : Commands()) {
    if (!c->IsAvailableCommand()) continue;
    std::string name = c->Name();
    bool near = Levenshtein(typed, name) <= 2 || (!typed.empty() && name.starts_with(typed));
    if (near) out += "\t" + name + "\n";
  }
  return out.empty() ? out : "\n\nDid you mean this?\n" + out;
}

// The fallback is static, so the returned reference stays valid when no context has been set.
const support::Context& Command::Context() const {
  static const support::Context background;
  return context_ ? *context_ : background;
}

Error Command::Execute(std::span<const std::string> args) { return ExecuteContext(Context(), args); }

Error Command::ExecuteContext(support::Context context, std::span<const std::string> args) {
  // Called on a subcommand, this restarts at the root, so `args` must be the full command line
  // below the root's name.
  if (parent_) return Root().ExecuteContext(std::move(context), args);
  context_ = std::move(context);
  InitDefaults();
  std::vector<std::string> rest;
  Command* cmd = Find(args, &rest);
  executed_ = cmd;
  // A command that already has a context keeps it; otherwise the nearest ancestor's is taken, at
  // the latest the root's, which was set above.
  if (!cmd->context_.has_value()) {
    for (Command* p = cmd->parent_; p; p = p->parent_) {
      if (p->context_.has_value()) {
        cmd->context_ = p->context_;
        break;
      }
    }
  }
  Error err = cmd->ExecuteFound(rest);
  if (err) {
    // Either the command that ran or the root can silence the message; commands between the two
    // are not asked.
    if (!cmd->SilenceErrors && !SilenceErrors) cmd->ErrOrStderr() << "Error: " << err.Message() << "\n";
    if (!cmd->SilenceUsage && !SilenceUsage) cmd->ErrOrStderr() << cmd->UsageText();
  }
  return err;
}

// The order matters: unknown words are refused first, then help and version answer, and only then
// are the argument rule, the hooks and the required flags dealt with. `--help` therefore works
// even if arguments or required flags are missing.
Error Command::ExecuteFound(std::span<const std::string> args) {
  FlagSet& flags = AllFlags();
  std::vector<std::string> positional;
  if (DisableFlagParsing) {
    positional.assign(args.begin(), args.end());
  } else {
    FlagSet::ParseOptions options{.AllowUnknown = AllowUnknownFlags, .Notices = &ErrOrStderr()};
    if (Error err = flags.Parse(args, options)) {
      // A mistyped subcommand followed by its flags: the command is what went wrong, not the
      // flags that only the intended command knows.
      if (HasSubCommands()) {
        if (std::optional<std::string> word = FirstWordBeforeUnknownFlag(args, flags)) {
          const std::vector<std::string> words{*word};
          // `Args` returns an error for words it refuses, so a true result here means the word is
          // no valid argument; with no rule set, a command with children accepts none.
          if (!Args || Args(*this, words)) {
            return Errorf("unknown command %q for %q%s", *word, CommandPath(), SuggestionsFor(*word));
          }
        }
      }
      return err;
    }
    positional = flags.Args();
    // A word that names none of a command's subcommands is a mistyped command, unless the
    // command's own rule takes it as an argument. It is refused before anything else runs, so
    // that neither the help flag nor the command's help answers in its place.
    if (HasSubCommands() && !positional.empty() && (!Args || Args(*this, positional))) {
      return Errorf("unknown command %q for %q%s", positional.front(), CommandPath(), SuggestionsFor(positional.front()));
    }
    if (auto help = flags.GetBool("help"); help && *help) return Help();
    if (!parent_ && !Version.empty()) {
      if (auto version = flags.GetBool("version"); version && *version) {
        OutOrStdout() << Name() << " version " << Version << "\n";
        return {};
      }
    }
  }
  parsed_args_ = positional;
  if (!Runnable()) return Help();
  if (Args) {
    if (Error err = Args(*this, positional)) return err;
  }
  // Only the nearest `PersistentPreRun` runs, so a subcommand's own replaces its ancestors'. It
  // receives the command being executed, not the one that defined it.
  for (Command* c = this; c; c = c->parent_) {
    if (c->PersistentPreRun) {
      if (Error err = c->PersistentPreRun(*this, positional)) return err;
      break;
    }
  }
  if (PreRun) {
    if (Error err = PreRun(*this, positional)) return err;
  }
  // Checked after the pre-run hooks, which therefore run even when a required flag is missing and
  // must not count on its value.
  if (Error err = CheckRequiredFlags()) return err;
  return Run(*this, positional);
}

// Gathers all the missing names into one message, such as `required flag(s) "name", "region" not
// set`. It tests `Changed` and not the value, so a default does not satisfy the requirement.
Error Command::CheckRequiredFlags() {
  std::string missing;
  AllFlags().VisitAll([&](const Flag& f) {
    if (IsRequired(f) && !f.Changed) missing += (missing.empty() ? "" : ", ") + Quote(f.Name);
  });
  if (missing.empty()) return {};
  return Errorf("required flag(s) %s not set", missing);
}

}  // namespace support::cli
