// `vantorel ci <step>`: the hidden command group the CI action runs, one command per step.
//
// Every command is one row of a table: its use line, help texts, step function and one row per
// flag (name, form, help, the INPUT_ variable or other variable behind it). One mechanism turns
// every row into a command:
//   - defaults are read from the variables once, when the group is built at start-up: a text
//     flag gets the variable's value, a boolean is true only for exactly "true"
//     (`CIFlagForm::BoolUnlessFalse`: true unless exactly "false");
//   - after parsing, unless the command hands its values to the step as arguments
//     (`WritesVariables` false), each text flag's variable is set to the flag's value when that
//     is not empty, and each boolean's variable always, to "true" or "false" (`setEnvBool`);
//     variables of `DefaultOnly` rows are never written. Setting a variable that fails is
//     ignored: the step reads what is there;
//   - then the step runs with the command's context and the parsed values; its error is the
//     command's.
// Unknown flags are skipped with their values; no command prompts or needs a login.
//
// Adding a command: write a function returning its `CICommandRow` (a file of its own under
// cli/cmd/, ci_<command>.cpp) and list it in `CICommandRows` (ci.cpp), in the group's order.
//
//   CICommandRow tagCommand() {
//     return {.Usage = "tag", .Short = "...", .Long = "...",
//             .Flags = {{.Name = "registry-tags", .Form = CIFlagForm::Text, .Help = "...",
//                        .Variable = "INPUT_REGISTRY_TAGS"}},
//             .Run = [](const support::Context& ctx, const CIFlagValues&) { return actions::Tag(ctx); }};
//   }
//
// Thread-safety: built and run on the start-up task.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/ci/actions/actions.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

using CIEnvSetter = ::cli::ci::actions::EnvSetter;
using CIEnvLookup = ::cli::ci::environment::EnvLookup;

enum class CIFlagForm {
  Text,             // text; default: the variable's value
  Bool,             // boolean; default: true when the variable is exactly "true"
  BoolUnlessFalse,  // boolean; default: true unless the variable is exactly "false"
  TextList,         // list of texts (repeatable, comma-separated); no variable
  Int64,            // signed integer; no variable
};

struct CIFlagRow {
  std::string_view Name;
  CIFlagForm Form = CIFlagForm::Text;
  std::string_view Help{};
  std::string_view Variable{};  // empty: none; the default is `Default`
  std::string_view Shorthand{};
  bool Required = false;
  bool DefaultOnly = false;     // the variable supplies the default and is never written
  std::string_view Default{};   // the default of a row without variable ("1000", "true")
};

// The parsed values of one run, by flag name.
class CIFlagValues {
 public:
  std::string Text(std::string_view name) const;
  bool Bool(std::string_view name) const;
  std::int64_t Int(std::string_view name) const;
  std::vector<std::string> List(std::string_view name) const;

  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> bools;
  std::map<std::string, std::int64_t, std::less<>> ints;
  std::map<std::string, std::vector<std::string>, std::less<>> lists;
};

using CIStepFunc = std::function<support::Error(const support::Context& ctx, const CIFlagValues& values)>;

struct CICommandRow {
  std::string_view Usage;
  std::string_view Short{};
  std::string Long{};
  std::vector<CIFlagRow> Flags{};
  bool WritesVariables = true;
  CIStepFunc Run{};
};

// The values of the flags after parsing `cmd` (the defaults for those not given).
support::Result<CIFlagValues> ReadCIFlagValues(const support::cli::Command& cmd, std::span<const CIFlagRow> flags);

// Writes the effective values back into the variables, in flag-table order (see above).
void WriteCIVariables(std::span<const CIFlagRow> flags, const CIFlagValues& values, const CIEnvSetter& set);

// `setEnvBool`: the variable set to "true" or "false".
support::Error setEnvBool(const CIEnvSetter& set, const std::string& name, bool value);

// One command of a row, its defaults read through `env` now, its variables written with `set`.
support::Result<std::unique_ptr<support::cli::Command>> NewCICommand(const CICommandRow& row, const CIEnvLookup& env,
                                                                   const CIEnvSetter& set);

// The hidden group "ci" over `rows`, in their order.
support::Result<std::unique_ptr<support::cli::Command>> NewCIGroup(std::span<const CICommandRow> rows,
                                                                 const CIEnvLookup& env = ::cli::ci::environment::ProcessEnv,
                                                                 const CIEnvSetter& set = ::cli::ci::actions::SetProcessEnv);

// The rows of the commands (one file each, ci_<command>.cpp).
CICommandRow ciGenerateCommand();

// The rows of the group's commands, in the group's order.
std::vector<CICommandRow> CICommandRows();

// The registration of the group on the root (nothing when no command row exists).
support::Error ciInit(support::cli::Command& root, const RegistrationContext& rc);

}  // namespace cli::cmd
