#include "cli/internal/model/command.h"

#include <algorithm>

#include "support/cli/command.h"

namespace cli::model {
namespace fw = support::cli;
using support::Error;

namespace {

Services& ServiceSlot() {
  static Services services;
  return services;
}

// Flags of the framework and of the root that no flags record receives.
bool IsGlobalFlag(std::string_view name) { return name == "help" || name == "version" || name == "logLevel"; }

std::string_view ValueTypeName(const flag::Value& value) {
  switch (value.index()) {
    case 0: return "bool";
    case 1: return "integer";
    case 2: return "text";
    case 3: return "list of text";
    default: return "map of text";
  }
}

}  // namespace

void SetServices(Services services) { ServiceSlot() = std::move(services); }

const Services& GetServices() { return ServiceSlot(); }

Error RunWithoutServices(fw::Command& cmd, std::span<const std::string>, Invocation& run) {
  if (Error err = run.Decode()) return err;
  if (Error err = run.PreRun()) return err;
  if (!run.GetSwitches().HasRun) return support::New(std::string(kInteractiveOnly));
  return run.Handle(false, cmd.Context());
}

namespace detail {

std::unique_ptr<fw::Command> NewCommand(const CommandTexts& texts) {
  auto cmd = std::make_unique<fw::Command>(texts.Usage);
  cmd->Aliases = texts.Aliases;
  cmd->Hidden = texts.Hidden;
  cmd->Short = texts.Short;
  cmd->Long = texts.Long;
  if (texts.Experimental) {
    cmd->Short = "[EXPERIMENTAL] " + texts.Short;
    cmd->Long = "[EXPERIMENTAL] " + texts.Long;
    cmd->Annotations["experimental"] = "true";
  }
  cmd->PreRun = [](fw::Command& c, std::span<const std::string> args) -> Error {
    const Services& services = GetServices();
    return services.MissingFlagsPreRun ? services.MissingFlagsPreRun(c, args) : Error();
  };
  return cmd;
}

void InstallRunStep(fw::Command& cmd, std::shared_ptr<Invocation> (*make)(const void*, fw::Command&),
                    std::shared_ptr<const void> declaration) {
  cmd.Run = [make, declaration = std::move(declaration)](fw::Command& c, std::span<const std::string> args) -> Error {
    std::shared_ptr<Invocation> run = make(declaration.get(), c);
    const Services& services = GetServices();
    return services.Run ? services.Run(c, args, *run) : RunWithoutServices(c, args, *run);
  };
}

Error FinishCommand(fw::Command& cmd, std::span<const Command> children, std::span<const flag::Flag> flags) {
  for (const Command& child : children) {
    auto built = child.Init();
    if (!built) return built.error();
    cmd.AddCommand(std::move(*built));
  }
  for (const flag::Flag& f : flags) {
    if (Error err = f.Init(cmd)) return err;
  }
  return {};
}

Error CheckFlags(std::span<const flag::Flag> flags, std::span<const std::string_view> keys, const std::string& usage) {
  for (const flag::Flag& f : flags) {
    if (std::find(keys.begin(), keys.end(), f.GetName()) == keys.end()) {
      return support::Errorf("flag %s is missing from flags type for command %s", f.GetName(), usage);
    }
  }
  return {};
}

support::Result<DecodedValues> DecodeFlags(fw::Command& cmd, std::span<const flag::Flag> flags) {
  DecodedValues values;
  Error failure;
  cmd.AllFlags().VisitAll([&](const fw::Flag& option) {
    if (failure || IsGlobalFlag(option.Name)) return;
    auto declared = std::find_if(flags.begin(), flags.end(), [&](const flag::Flag& f) { return f.GetName() == option.Name; });
    if (declared == flags.end()) return;
    if (declared->FillsOnlyWhenGiven() && !option.Changed) return;
    auto value = declared->ParseValue(option.Val->String());
    if (!value) {
      failure = value.error();
      return;
    }
    values.emplace_back(option.Name, std::move(*value));
  });
  if (failure) return std::unexpected(failure);
  return values;
}

Error TypeMismatch(std::string_view key, const flag::Value& value, std::string_view field_type) {
  return support::Errorf("cannot decode the %s value of flag %q into its %s field", ValueTypeName(value), key, field_type);
}

}  // namespace detail

support::Result<std::unique_ptr<fw::Command>> CommandGroup::Init() const {
  auto cmd = std::make_unique<fw::Command>(Usage);
  cmd->Short = Short;
  cmd->Long = Long;
  cmd->Aliases = Aliases;
  cmd->Hidden = Hidden;
  cmd->Run = [prompt = InteractiveMsg](fw::Command& c, std::span<const std::string> args) -> Error {
    const Services& services = GetServices();
    return services.Group ? services.Group(c, args, prompt) : c.Help();
  };
  for (const Command& child : Commands) {
    auto built = child.Init();
    if (!built) return std::unexpected(built.error());
    if (AllowUnknownFlags) (*built)->AllowUnknownFlags = true;
    cmd->AddCommand(std::move(*built));
  }
  return cmd;
}

}  // namespace cli::model
