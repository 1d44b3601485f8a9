// Declarative commands: commands and command groups declared as plain values and turned into
// commands of the framework (`support::cli::Command`) by their `Init`.
//
// `ExecutableCommand<F>` is a leaf command over its flags record F: a plain record with one
// field per flag, described with support/reflect's VANTOREL_RECORD; a field is bound to the
// flag named by the whole text of its `json` annotation (a key such as "sessionID,omitempty"
// is one no flag can name, and a field without one is filled by other means). A bound field
// holds text, bool, std::int64_t, a list of text, a map of text or optional text. `Init` checks that
// every declared flag has a field ("flag %s is missing from flags type for command %s"),
// builds the framework command and registers the flags; on every run `GetFlagValues` decodes
// the parsed command line into a fresh record, defaults included, and the handlers get it:
//
//   struct CleanFlags {
//     bool Global = false;
//   };
//   VANTOREL_RECORD(CleanFlags, "commands.CleanFlags", VANTOREL_FIELD(Global, R"(json:"global")"));
//   model::ExecutableCommand<CleanFlags> clean{
//       .Usage = "clean", .Short = "Clean up caches",
//       .Flags = {model::flag::BooleanFlag{.Name = "global", .Description = "clean out the root directory"}},
//       .Run = [](const model::Context& ctx, CleanFlags flags) { return cleanExec(ctx, flags); }};
//   auto cmd = clean.Init();  // support::Result<std::unique_ptr<support::cli::Command>>
//
// `CommandGroup` gathers child commands under one name; run without a subcommand it offers
// its children (interactive chooser on a terminal, help elsewhere).
//
// The run step. What happens around the handler on every run (prompting for missing flags,
// login, the CLI version pinned by the workflow file, the choice of the interactive handler,
// telemetry) is the shared run wrapper, a service of its own: `Init` installs a run step that
// hands the run to the wrapper registered with `SetServices` through an `Invocation` (the
// declaration's switches and its decode, pre-run and handler steps). Until a wrapper is
// registered, `RunWithoutServices` runs: decode, `PreRun`, then the plain handler.
//
// Context: handlers receive the command's context (`Context`, the value the framework command
// carries), which the root's pre-run step and the run wrapper fill.
//
// Thread-safety: declarations are built at start-up and then only read; `SetServices` is
// called at start-up, before any command runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cli/internal/model/flag/flag.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::cli {
class Command;
}

namespace cli::model {

// The call context handed to handlers. The framework carries it without looking into it.
using Context = support::Context;

// A flags record: a plain value described as a record (support/reflect).
template <class F>
concept FlagsRecord = std::is_default_constructible_v<F> && std::is_copy_constructible_v<F> && support::reflect::IsRecord<F>;

struct CommandGroup;
template <class F>
  requires FlagsRecord<F>
struct ExecutableCommand;
namespace detail {
struct Erased;
}

// Anything that stands in the command tree: an executable command or a command group.
class Command {
 public:
  template <class F>
  Command(const ExecutableCommand<F>& declaration);  // NOLINT: every declaration is a command
  Command(const CommandGroup& group);                 // NOLINT

  support::Result<std::unique_ptr<support::cli::Command>> Init() const;

 private:
  std::shared_ptr<const detail::Erased> command_;
  std::shared_ptr<const CommandGroup> group_;
};

// The switches of a declaration, as the run wrapper sees them.
struct Switches {
  bool RequiresAuth = false;
  bool UsesWorkflowFile = false;
  bool Experimental = false;
  bool HasPreRun = false;
  bool HasRun = false;
  bool HasRunInteractive = false;
};

// One run of an executable command, as handed to the run wrapper: the steps that belong to
// the declaration, to be called in this order.
class Invocation {
 public:
  virtual ~Invocation() = default;
  virtual const Switches& GetSwitches() const = 0;
  // Decodes the parsed flags into this run's record (`GetFlagValues`).
  virtual support::Error Decode() = 0;
  // Runs `PreRun` on the record, when declared; it may change the record.
  virtual support::Error PreRun() = 0;
  // Runs `RunInteractive` (interactive) or `Run` with the context and a copy of the record.
  // "this command is only available in an interactive terminal" when that handler is absent.
  virtual support::Error Handle(bool interactive, const Context& context) = 0;
};

// The run step of executable commands.
using RunWrapper = std::function<support::Error(support::cli::Command&, std::span<const std::string>, Invocation&)>;
// The run step of command groups, given the group's chooser prompt.
using GroupRunner = std::function<support::Error(support::cli::Command&, std::span<const std::string>, const std::string&)>;
using PreRunStep = std::function<support::Error(support::cli::Command&, std::span<const std::string>)>;

struct Services {
  // The pre-run step of every executable command (the prompt for missing required flags).
  // Empty: none.
  PreRunStep MissingFlagsPreRun;
  // The shared run wrapper. Empty: `RunWithoutServices`.
  RunWrapper Run;
  // The run step of groups. Empty: the group's help is printed.
  GroupRunner Group;
};

// Registers the services; called once at start-up. Later calls replace the whole set.
void SetServices(Services services);
const Services& GetServices();

// The run of a command with none of the outside services: decode, `PreRun`, `Run`.
support::Error RunWithoutServices(support::cli::Command& cmd, std::span<const std::string> args, Invocation& run);

inline constexpr std::string_view kInteractiveOnly = "this command is only available in an interactive terminal";

namespace detail {
// What the record-independent code needs of a flags record type: its description.
using RecordType = support::reflect::TypeInfo;

// A declaration with its record type erased: the one shape `Init` and the run step work on.
struct Erased {
  std::string Usage;
  std::string Short;
  std::string Long;
  std::vector<std::string> Aliases;
  std::vector<flag::Flag> Flags;
  std::function<support::Error(support::cli::Command&, void*)> PreRun;
  std::function<support::Error(const Context&, const void*)> Run;
  std::function<support::Error(const Context&, const void*)> RunInteractive;
  bool Hidden = false;
  Switches Marks;
  std::vector<Command> NonInteractiveSubcommands;
  const RecordType* Record = nullptr;
};

support::Result<std::unique_ptr<support::cli::Command>> Init(std::shared_ptr<const Erased> declaration);
support::Error CheckFlags(std::span<const flag::Flag> flags, const RecordType& record, const std::string& usage);
support::Result<std::shared_ptr<void>> GetFlagValues(support::cli::Command& cmd, std::span<const flag::Flag> flags,
                                                      const RecordType& record);
template <class F>
const RecordType& RecordTypeOf() {
  return support::reflect::TypeOf<F>();
}
}  // namespace detail

template <class F>
  requires FlagsRecord<F>
struct ExecutableCommand {
  std::string Usage{};  // first word: the command's name
  std::string Short{};
  std::string Long{};
  std::vector<std::string> Aliases{};
  std::vector<flag::Flag> Flags{};
  std::function<support::Error(support::cli::Command&, F&)> PreRun{};
  // Handlers get the run's record read-only; one declared to take the record by value
  // (`Error run(const Context&, RunFlags flags)`) works on its own copy.
  std::function<support::Error(const Context&, const F&)> Run{};
  std::function<support::Error(const Context&, const F&)> RunInteractive{};
  bool Hidden = false;
  bool RequiresAuth = false;
  bool UsesWorkflowFile = false;
  bool Experimental = false;
  std::vector<Command> NonInteractiveSubcommands{};

  // Builds the framework command; its run step works on a copy of this declaration.
  support::Result<std::unique_ptr<support::cli::Command>> Init() const;
  // An error when a declared flag has no field in F.
  support::Error checkFlags() const;
  // A fresh record from the parsed command: every declared flag's value, its default when not
  // given; a `StringFlagWithOptionalValue` that was not given leaves its field absent.
  support::Result<F> GetFlagValues(support::cli::Command& cmd) const;
  // The declaration with its record type erased (what `Init` builds from).
  std::shared_ptr<const detail::Erased> Erase() const;
};

// The members are defined out of the class so that a record's instantiation can be compiled
// once (`extern template struct ExecutableCommand<R>;` beside the record, the explicit
// instantiation in its .cpp file) instead of in every file that declares a command.
template <class F>
  requires FlagsRecord<F>
support::Result<std::unique_ptr<support::cli::Command>> ExecutableCommand<F>::Init() const {
  return detail::Init(Erase());
}

template <class F>
  requires FlagsRecord<F>
support::Error ExecutableCommand<F>::checkFlags() const {
  return detail::CheckFlags(Flags, detail::RecordTypeOf<F>(), Usage);
}

template <class F>
  requires FlagsRecord<F>
support::Result<F> ExecutableCommand<F>::GetFlagValues(support::cli::Command& cmd) const {
  auto record = detail::GetFlagValues(cmd, Flags, detail::RecordTypeOf<F>());
  if (!record) return std::unexpected(record.error());
  return *static_cast<const F*>(record->get());
}

template <class F>
  requires FlagsRecord<F>
std::shared_ptr<const detail::Erased> ExecutableCommand<F>::Erase() const {
  auto e = std::make_shared<detail::Erased>();
  e->Usage = Usage;
  e->Short = Short;
  e->Long = Long;
  e->Aliases = Aliases;
  e->Flags = Flags;
  if (PreRun) e->PreRun = [f = PreRun](support::cli::Command& cmd, void* r) { return f(cmd, *static_cast<F*>(r)); };
  if (Run) e->Run = [f = Run](const Context& ctx, const void* r) { return f(ctx, *static_cast<const F*>(r)); };
  if (RunInteractive) {
    e->RunInteractive = [f = RunInteractive](const Context& ctx, const void* r) { return f(ctx, *static_cast<const F*>(r)); };
  }
  e->Hidden = Hidden;
  e->Marks = {.RequiresAuth = RequiresAuth, .UsesWorkflowFile = UsesWorkflowFile, .Experimental = Experimental,
              .HasPreRun = static_cast<bool>(PreRun), .HasRun = static_cast<bool>(Run),
              .HasRunInteractive = static_cast<bool>(RunInteractive)};
  e->NonInteractiveSubcommands = NonInteractiveSubcommands;
  e->Record = &detail::RecordTypeOf<F>();
  return e;
}

template <class F>
Command::Command(const ExecutableCommand<F>& declaration) : command_(declaration.Erase()) {}

struct CommandGroup {
  std::string Usage{};
  std::string Short{};
  std::string Long{};
  std::string InteractiveMsg{};  // heads the chooser of the children
  std::vector<std::string> Aliases{};
  std::vector<Command> Commands{};
  bool Hidden = false;
  // The group's direct children accept flags they do not define.
  bool AllowUnknownFlags = false;

  support::Result<std::unique_ptr<support::cli::Command>> Init() const;
};

}  // namespace cli::model
