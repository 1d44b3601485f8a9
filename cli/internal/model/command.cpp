/*
 * Turns command declarations into framework commands and runs them. Init checks that the flags
 * have matching record fields, builds the command and its children, and installs closures that
 * look up the process-wide services at run time. Each run gets a fresh invocation, which decodes
 * the parsed flags into a record by json tag, then offers the pre-run step and the handler over
 * that same record. Without a Run service, a plain non-interactive sequence is used instead.
 */
#include "cli/internal/model/command.h"

#include <algorithm>

#include "support/cli/command.h"

namespace cli::model {
namespace fw = support::cli;
using support::Error;

namespace {

// A function-local static is built on first use, so SetServices works even during static
// initialization. Replacing the services later takes no lock.
Services& ServiceSlot() {
  static Services services;
  return services;
}

// Flags of the framework and of the root that no flags record receives.
bool IsGlobalFlag(std::string_view name) { return name == "help" || name == "version" || name == "logLevel"; }

namespace sr = support::reflect;

// A new zero record of the type, owned by the pointer.
std::shared_ptr<void> NewRecord(const detail::RecordType& type) {
  // The deleter keeps a reference to type, so the record type must outlive every record made from
  // it.
  return std::shared_ptr<void>(type.MakeValue(), [&type](void* p) { type.DestroyValue(p); });
}

// The binding keys of a flags record's fields, in declared order.
std::vector<std::string_view> BindingKeys(const detail::RecordType& type) {
  std::vector<std::string_view> keys;
  for (const sr::FieldInfo& f : type.Fields()) {
    // The whole tag text is the key, and fields with no tag or an empty one are skipped, so no
    // flag can bind to them.
    if (auto key = f.Tag("json"); key && !key->empty()) keys.push_back(*key);
  }
  return keys;
}

std::string FieldTypeName(const sr::TypeInfo& t) {
  // Types are told apart by the address of their TypeInfo; one that is not listed falls back to
  // its own name.
  if (&t == &sr::TypeOf<std::string>()) return "text";
  if (&t == &sr::TypeOf<bool>()) return "bool";
  if (&t == &sr::TypeOf<std::int64_t>()) return "integer";
  if (&t == &sr::TypeOf<std::vector<std::string>>()) return "list of text";
  if (&t == &sr::TypeOf<flag::MapValue>()) return "map of text";
  if (&t == &sr::TypeOf<std::optional<std::string>>()) return "optional text";
  return t.Name();
}

// Declared ahead because AssignField reports mismatches before the definition appears.
Error TypeMismatch(std::string_view key, const flag::Value& value, std::string_view field_type);

// Stores `value` in the field bound to `key`; false when no field is.
support::Result<bool> AssignField(const detail::RecordType& type, void* record, std::string_view key,
                                  const flag::Value& value) {
  for (const sr::FieldInfo& f : type.Fields()) {
    if (f.Tag("json") != key) continue;
    sr::AnyRef field = sr::AnyRef(record, type).Field(f.Index());
    // The field must have exactly the value's type, with no conversion between kinds. The one
    // exception is text, which may also fill an optional text field. A bool value for an integer
    // field therefore ends as "cannot decode the bool value of flag ... into its integer field".
    bool stored = std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if (V* target = field.As<V>()) {
            *target = v;
            return true;
          }
          if constexpr (std::is_same_v<V, std::string>) {
            if (auto* optional = field.As<std::optional<std::string>>()) {
              *optional = v;
              return true;
            }
          }
          return false;
        },
        value);
    if (!stored) return std::unexpected(TypeMismatch(key, value, FieldTypeName(field.Type())));
    return true;
  }
  return false;
}

std::string_view ValueTypeName(const flag::Value& value) {
  // The case numbers follow the order of alternatives in flag::Value; reordering that variant
  // means changing them here too.
  switch (value.index()) {
    case 0: return "bool";
    case 1: return "integer";
    case 2: return "text";
    case 3: return "list of text";
    default: return "map of text";
  }
}

Error TypeMismatch(std::string_view key, const flag::Value& value, std::string_view field_type) {
  return support::Errorf("cannot decode the %s value of flag %q into its %s field", ValueTypeName(value), key, field_type);
}

}  // namespace

void SetServices(Services services) { ServiceSlot() = std::move(services); }

const Services& GetServices() { return ServiceSlot(); }

// Decode comes first because PreRun and Handle work on the record it fills. The HasRun check
// follows PreRun, so a PreRun error is reported ahead of the interactive-only message.
Error RunWithoutServices(fw::Command& cmd, std::span<const std::string>, Invocation& run) {
  if (Error err = run.Decode()) return err;
  if (Error err = run.PreRun()) return err;
  if (!run.GetSwitches().HasRun) return support::New(std::string(kInteractiveOnly));
  return run.Handle(false, cmd.Context());
}

namespace {

// One run of a declaration: its steps over this run's own record.
class ErasedInvocation final : public Invocation {
 public:
  // Starts with a zero record, so PreRun and Handle have one to work on even before Decode.
  // record_ is built from declaration_, not from the moved-from parameter, which relies on
  // declaration_ being declared first.
  ErasedInvocation(std::shared_ptr<const detail::Erased> declaration, fw::Command& cmd)
      : declaration_(std::move(declaration)), cmd_(cmd), record_(NewRecord(*declaration_->Record)) {}
  const Switches& GetSwitches() const override { return declaration_->Marks; }
  Error Decode() override {
    auto record = detail::GetFlagValues(cmd_, declaration_->Flags, *declaration_->Record);
    if (!record) return record.error();
    // Replaced only on success; a failed decode leaves the earlier record in place.
    record_ = std::move(*record);
    return {};
  }
  Error PreRun() override { return declaration_->PreRun ? declaration_->PreRun(cmd_, record_.get()) : Error(); }
  Error Handle(bool interactive, const Context& context) override {
    // Picks the handler for the mode with no fallback to the other one: an empty handler gives an
    // error instead of a call through an empty function.
    const auto& handler = interactive ? declaration_->RunInteractive : declaration_->Run;
    if (!handler) return support::New(std::string(kInteractiveOnly));
    return handler(context, record_.get());
  }

 private:
  std::shared_ptr<const detail::Erased> declaration_;
  fw::Command& cmd_;
  std::shared_ptr<void> record_;
};

}  // namespace

// Copies the group into shared constant storage, so later changes to the caller's object do not
// reach this command, and copies of the command share one group.
Command::Command(const CommandGroup& group) : group_(std::make_shared<const CommandGroup>(group)) {}

support::Result<std::unique_ptr<fw::Command>> Command::Init() const {
  // A set group_ marks a command made from a group; otherwise the single declaration in command_
  // is built.
  if (group_) return group_->Init();
  return detail::Init(command_);
}

namespace detail {

support::Result<std::unique_ptr<fw::Command>> Init(std::shared_ptr<const Erased> d) {
  // Checked before anything is built, so a flag without a field fails when the command tree is set
  // up and not when a user runs the command.
  if (Error err = CheckFlags(d->Flags, *d->Record, d->Usage)) return std::unexpected(err);
  auto cmd = std::make_unique<fw::Command>(d->Usage);
  cmd->Aliases = d->Aliases;
  // A use line without argument words declares a command that takes none: a stray word is a
  // mistake to report, not something to ignore.
  if (d->Usage.find(' ') == std::string::npos) cmd->Args = fw::NoArgs();
  cmd->Hidden = d->Hidden;
  cmd->Short = d->Short;
  cmd->Long = d->Long;
  if (d->Marks.Experimental) {
    cmd->Short = "[EXPERIMENTAL] " + d->Short;
    cmd->Long = "[EXPERIMENTAL] " + d->Long;
    cmd->Annotations["experimental"] = "true";
  }
  cmd->PreRun = [](fw::Command& c, std::span<const std::string> args) -> Error {
    // Looked up on each run, so services set after the tree was built still take effect.
    const Services& services = GetServices();
    return services.MissingFlagsPreRun ? services.MissingFlagsPreRun(c, args) : Error();
  };
  // Capturing d keeps the declaration alive as long as the command, and a new invocation per run
  // keeps flag values from carrying over.
  cmd->Run = [d](fw::Command& c, std::span<const std::string> args) -> Error {
    ErasedInvocation run(d, c);
    const Services& services = GetServices();
    return services.Run ? services.Run(c, args, run) : RunWithoutServices(c, args, run);
  };
  for (const Command& child : d->NonInteractiveSubcommands) {
    auto built = child.Init();
    // One failing child fails the whole command; the partly built one is released with its
    // unique_ptr.
    if (!built) return std::unexpected(built.error());
    cmd->AddCommand(std::move(*built));
  }
  for (const flag::Flag& f : d->Flags) {
    if (Error err = f.Init(*cmd)) return std::unexpected(err);
  }
  return cmd;
}

Error CheckFlags(std::span<const flag::Flag> flags, const RecordType& record, const std::string& usage) {
  const std::vector<std::string_view> keys = BindingKeys(record);
  for (const flag::Flag& f : flags) {
    // Only this direction is checked. A flag "name" needs a field tagged "name", but a field
    // without a flag is accepted and keeps its zero value.
    if (std::find(keys.begin(), keys.end(), f.GetName()) == keys.end()) {
      return support::Errorf("flag %s is missing from flags type for command %s", f.GetName(), usage);
    }
  }
  return {};
}

support::Result<std::shared_ptr<void>> GetFlagValues(fw::Command& cmd, std::span<const flag::Flag> flags, const RecordType& record) {
  std::shared_ptr<void> out = NewRecord(record);
  Error failure;
  cmd.AllFlags().VisitAll([&](const fw::Flag& option) {
    // The visitor has no way to stop early, so after the first failure it skips the remaining
    // flags and that first error is the one returned.
    if (failure || IsGlobalFlag(option.Name)) return;
    auto declared = std::find_if(flags.begin(), flags.end(), [&](const flag::Flag& f) { return f.GetName() == option.Name; });
    // Flags visible on the command but not in its own declaration are passed over without an
    // error.
    if (declared == flags.end()) return;
    // Leaves the zero value when the user gave nothing, so an optional text field stays empty and
    // can be told apart from one given as empty text. Other flags go on to be parsed from their
    // current text, defaults included.
    if (declared->FillsOnlyWhenGiven() && !option.Changed) return;
    auto value = declared->ParseValue(option.Val->String());
    if (!value) {
      failure = value.error();
      return;
    }
    auto stored = AssignField(record, out.get(), option.Name, *value);
    if (!stored) failure = stored.error();
  });
  if (failure) return std::unexpected(failure);
  return out;
}

}  // namespace detail

support::Result<std::unique_ptr<fw::Command>> CommandGroup::Init() const {
  auto cmd = std::make_unique<fw::Command>(Usage);
  cmd->Short = Short;
  cmd->Long = Long;
  cmd->Aliases = Aliases;
  cmd->Hidden = Hidden;
  // Captures a copy of the prompt and not the group, so the built command does not depend on the
  // group's lifetime. With no Group service, running the group prints its help.
  cmd->Run = [prompt = InteractiveMsg](fw::Command& c, std::span<const std::string> args) -> Error {
    const Services& services = GetServices();
    return services.Group ? services.Group(c, args, prompt) : c.Help();
  };
  for (const Command& child : Commands) {
    auto built = child.Init();
    if (!built) return std::unexpected(built.error());
    // Applied to the direct children only, and never switched off here: a child's own setting
    // stays when the group does not allow unknown flags.
    if (AllowUnknownFlags) (*built)->AllowUnknownFlags = true;
    cmd->AddCommand(std::move(*built));
  }
  return cmd;
}

}  // namespace cli::model
