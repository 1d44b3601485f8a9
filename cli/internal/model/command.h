// Declarative commands: commands and command groups declared as plain values and turned into
// commands of the framework (`support::cli::Command`) by their `Init`.
//
// `ExecutableCommand<F>` is a leaf command over its flags record F: a plain record with one
// field per flag. The record names its fields once, in `F::Fields()`, a table of
// {binding key, member pointer} (the key is the flag's name; see `Field`). `Init` checks that
// every declared flag has a field ("flag %s is missing from flags type for command %s"),
// builds the framework command and registers the flags; on every run `GetFlagValues` decodes
// the parsed command line into a fresh record, defaults included, and the handlers get it:
//
//   struct CleanFlags {
//     bool Global = false;
//     static std::span<const model::Field<CleanFlags>> Fields();  // {{"global", &CleanFlags::Global}}
//   };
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

#include <any>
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
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::model {

// The call context handed to handlers. The framework carries it without looking into it.
using Context = std::any;

// One field of a flags record: its binding key and where it lives. The key is the whole
// text of the field's binding annotation: a flag fills the field whose key equals its name
// exactly, so a key such as "sessionID,omitempty" is one no flag can name.
template <class F>
struct Field {
  using Member = std::variant<std::string F::*, bool F::*, std::int64_t F::*, std::vector<std::string> F::*,
                              flag::MapValue F::*, std::optional<std::string> F::*>;
  std::string_view Key;
  Member Target;
};

// A flags record: a plain value with a table of its fields.
template <class F>
concept FlagsRecord = std::is_default_constructible_v<F> && std::is_copy_constructible_v<F> && requires {
  { F::Fields() } -> std::convertible_to<std::span<const Field<F>>>;
};

// Anything that stands in the command tree: an executable command or a command group.
class Command {
 public:
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Command>) && requires(const T& t) { t.Init(); }
  Command(T value)  // NOLINT: every declaration is a command
      : init_([v = std::move(value)] { return v.Init(); }) {}

  support::Result<std::unique_ptr<support::cli::Command>> Init() const { return init_(); }

 private:
  std::function<support::Result<std::unique_ptr<support::cli::Command>>()> init_;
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
// The parts of `Init` and `GetFlagValues` that do not depend on the record.
struct CommandTexts {
  const std::string& Usage;
  const std::string& Short;
  const std::string& Long;
  const std::vector<std::string>& Aliases;
  bool Hidden;
  bool Experimental;
};
std::unique_ptr<support::cli::Command> NewCommand(const CommandTexts& texts);
support::Error FinishCommand(support::cli::Command& cmd, std::span<const Command> children, std::span<const flag::Flag> flags);
support::Error CheckFlags(std::span<const flag::Flag> flags, std::span<const std::string_view> keys, const std::string& usage);
// Decoded values by flag name, for every declared flag the parsed command has.
using DecodedValues = std::vector<std::pair<std::string, flag::Value>>;
support::Result<DecodedValues> DecodeFlags(support::cli::Command& cmd, std::span<const flag::Flag> flags);
support::Error TypeMismatch(std::string_view key, const flag::Value& value, std::string_view field_type);
void InstallRunStep(support::cli::Command& cmd, std::shared_ptr<Invocation> (*make)(const void*, support::cli::Command&),
                    std::shared_ptr<const void> declaration);

template <class T>
constexpr std::string_view FieldTypeName() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "integer";
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "list of text";
  else if constexpr (std::is_same_v<T, flag::MapValue>) return "map of text";
  else return "optional text";
}

template <class F>
support::Error Assign(F& record, const Field<F>& field, const flag::Value& value) {
  return std::visit(
      [&](auto member) -> support::Error {
        using T = std::remove_cvref_t<decltype(record.*member)>;
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          if (const auto* s = std::get_if<std::string>(&value)) {
            record.*member = *s;
            return {};
          }
        } else {
          if (const auto* v = std::get_if<T>(&value)) {
            record.*member = *v;
            return {};
          }
        }
        return TypeMismatch(field.Key, value, FieldTypeName<T>());
      },
      field.Target);
}
}  // namespace detail

template <FlagsRecord F>
struct ExecutableCommand {
  std::string Usage{};  // first word: the command's name
  std::string Short{};
  std::string Long{};
  std::vector<std::string> Aliases{};
  std::vector<flag::Flag> Flags{};
  std::function<support::Error(support::cli::Command&, F&)> PreRun{};
  std::function<support::Error(const Context&, F)> Run{};
  std::function<support::Error(const Context&, F)> RunInteractive{};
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
};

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

// ---- template members -------------------------------------------------------------------

template <FlagsRecord F>
support::Error ExecutableCommand<F>::checkFlags() const {
  std::vector<std::string_view> keys;
  for (const Field<F>& field : F::Fields()) keys.push_back(field.Key);
  return detail::CheckFlags(Flags, keys, Usage);
}

template <FlagsRecord F>
support::Result<F> ExecutableCommand<F>::GetFlagValues(support::cli::Command& cmd) const {
  auto values = detail::DecodeFlags(cmd, Flags);
  if (!values) return std::unexpected(values.error());
  F record{};
  for (const auto& [name, value] : *values) {
    for (const Field<F>& field : F::Fields()) {
      if (field.Key != name) continue;
      if (support::Error err = detail::Assign(record, field, value)) return std::unexpected(err);
      break;
    }
  }
  return record;
}

namespace detail {
template <FlagsRecord F>
class InvocationOf final : public Invocation {
 public:
  InvocationOf(std::shared_ptr<const ExecutableCommand<F>> declaration, support::cli::Command& cmd)
      : declaration_(std::move(declaration)), cmd_(cmd) {
    switches_.RequiresAuth = declaration_->RequiresAuth;
    switches_.UsesWorkflowFile = declaration_->UsesWorkflowFile;
    switches_.Experimental = declaration_->Experimental;
    switches_.HasPreRun = static_cast<bool>(declaration_->PreRun);
    switches_.HasRun = static_cast<bool>(declaration_->Run);
    switches_.HasRunInteractive = static_cast<bool>(declaration_->RunInteractive);
  }
  const Switches& GetSwitches() const override { return switches_; }
  support::Error Decode() override {
    auto record = declaration_->GetFlagValues(cmd_);
    if (!record) return record.error();
    record_ = std::move(*record);
    return {};
  }
  support::Error PreRun() override {
    if (!declaration_->PreRun) return {};
    return declaration_->PreRun(cmd_, record_);
  }
  support::Error Handle(bool interactive, const Context& context) override {
    const auto& handler = interactive ? declaration_->RunInteractive : declaration_->Run;
    if (!handler) return support::New(std::string(kInteractiveOnly));
    return handler(context, record_);  // a copy: changes the handler makes stay its own
  }

  static std::shared_ptr<Invocation> Make(const void* declaration, support::cli::Command& cmd) {
    auto* d = static_cast<const ExecutableCommand<F>*>(declaration);
    // The declaration outlives the run: the run step holds it.
    return std::make_shared<InvocationOf<F>>(std::shared_ptr<const ExecutableCommand<F>>(std::shared_ptr<const void>(), d), cmd);
  }

 private:
  std::shared_ptr<const ExecutableCommand<F>> declaration_;
  support::cli::Command& cmd_;
  Switches switches_;
  F record_{};
};
}  // namespace detail

template <FlagsRecord F>
support::Result<std::unique_ptr<support::cli::Command>> ExecutableCommand<F>::Init() const {
  auto copy = std::make_shared<const ExecutableCommand<F>>(*this);
  if (support::Error err = copy->checkFlags()) return std::unexpected(err);
  auto cmd = detail::NewCommand({copy->Usage, copy->Short, copy->Long, copy->Aliases, copy->Hidden, copy->Experimental});
  detail::InstallRunStep(*cmd, &detail::InvocationOf<F>::Make, copy);
  if (support::Error err = detail::FinishCommand(*cmd, copy->NonInteractiveSubcommands, copy->Flags)) {
    return std::unexpected(err);
  }
  return cmd;
}

}  // namespace cli::model
