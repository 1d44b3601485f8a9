/*
 * Builds the hidden "ci" command group from tables of rows, one row for each command and one for
 * each of its flags. Environment variables supply flag defaults while the commands are being
 * built. When a command runs, its flags are read into a CIFlagValues, written back to their
 * variables if the row asks for it, and passed to the row's step. The environment is reached only
 * through the lookup and setter passed in, so both can be replaced.
 */
#include "cli/cmd/ci.h"

#include <charconv>

#include "support/cli/command.h"

namespace cli::cmd {

namespace {

std::string CIVariable(const CIEnvLookup& env, std::string_view name) { return name.empty() ? std::string() : env(std::string(name)); }

// A row with a variable ignores its Default. The two forms differ on any value other than "true"
// and "false": an empty one gives false for Bool and true for BoolUnlessFalse. The comparison is
// exact, so "TRUE" does not turn a Bool on.
bool CIDefaultBool(const CIFlagRow& row, const CIEnvLookup& env) {
  if (row.Variable.empty()) return row.Default == "true";
  const std::string value = CIVariable(env, row.Variable);
  return row.Form == CIFlagForm::BoolUnlessFalse ? value != "false" : value == "true";
}

// from_chars leaves `n` untouched when it finds no number or one out of range, so such a Default
// counts as 0.
std::int64_t CIDefaultInt(const CIFlagRow& row) {
  std::int64_t n = 0;
  std::from_chars(row.Default.data(), row.Default.data() + row.Default.size(), n);
  return n;
}

// Text and the two boolean forms can take their default from the environment. A TextList starts
// empty and an Int64 uses only the row's Default, whatever Variable says.
support::Error DefineCIFlag(support::cli::Command& cmd, const CIFlagRow& row, const CIEnvLookup& env) {
  support::cli::FlagSet& flags = cmd.Flags();
  const std::string name(row.Name), shorthand(row.Shorthand), help(row.Help);
  switch (row.Form) {
    case CIFlagForm::Text:
      flags.String(name, shorthand, row.Variable.empty() ? std::string(row.Default) : CIVariable(env, row.Variable), help);
      break;
    case CIFlagForm::Bool:
    case CIFlagForm::BoolUnlessFalse:
      flags.Bool(name, shorthand, CIDefaultBool(row, env), help);
      break;
    case CIFlagForm::TextList:
      flags.StringSlice(name, shorthand, {}, help);
      break;
    case CIFlagForm::Int64:
      flags.Int64(name, shorthand, CIDefaultInt(row), help);
      break;
  }
  // A bad definition is reported before the flag is marked as required, so the caller sees the
  // original cause.
  if (support::Error err = flags.DefinitionError()) return err;
  if (row.Required) return cmd.MarkFlagRequired(name);
  return {};
}

}  // namespace

// The four getters answer with a neutral value (empty text, false, 0 or an empty list) when the
// name is absent. Each form has its own map, so asking for a name under the wrong type gives that
// neutral value too, not an error.
std::string CIFlagValues::Text(std::string_view name) const {
  auto it = texts.find(name);
  return it == texts.end() ? std::string() : it->second;
}
bool CIFlagValues::Bool(std::string_view name) const {
  auto it = bools.find(name);
  return it != bools.end() && it->second;
}
std::int64_t CIFlagValues::Int(std::string_view name) const {
  auto it = ints.find(name);
  return it == ints.end() ? 0 : it->second;
}
std::vector<std::string> CIFlagValues::List(std::string_view name) const {
  auto it = lists.find(name);
  return it == lists.end() ? std::vector<std::string>() : it->second;
}

// Each row's Form must select the getter that matches the type DefineCIFlag registered, so a new
// form needs a case in both switches. The first failed read discards the values collected so far.
support::Result<CIFlagValues> ReadCIFlagValues(const support::cli::Command& cmd, std::span<const CIFlagRow> flags) {
  CIFlagValues values;
  const support::cli::FlagSet& set = cmd.Flags();
  for (const CIFlagRow& row : flags) {
    switch (row.Form) {
      case CIFlagForm::Text: {
        auto v = set.GetString(row.Name);
        if (!v) return std::unexpected(v.error());
        values.texts.emplace(std::string(row.Name), *v);
        break;
      }
      case CIFlagForm::Bool:
      case CIFlagForm::BoolUnlessFalse: {
        auto v = set.GetBool(row.Name);
        if (!v) return std::unexpected(v.error());
        values.bools.emplace(std::string(row.Name), *v);
        break;
      }
      case CIFlagForm::TextList: {
        auto v = set.GetStringSlice(row.Name);
        if (!v) return std::unexpected(v.error());
        values.lists.emplace(std::string(row.Name), *v);
        break;
      }
      case CIFlagForm::Int64: {
        auto v = set.GetInt64(row.Name);
        if (!v) return std::unexpected(v.error());
        values.ints.emplace(std::string(row.Name), *v);
        break;
      }
    }
  }
  return values;
}

// Writes the exact words CIDefaultBool compares with, so a value written here reads back the same
// under either boolean form.
support::Error setEnvBool(const CIEnvSetter& set, const std::string& name, bool value) {
  return set(name, value ? "true" : "false");
}

void WriteCIVariables(std::span<const CIFlagRow> flags, const CIFlagValues& values, const CIEnvSetter& set) {
  for (const CIFlagRow& row : flags) {
    // A DefaultOnly row takes its default from the variable but never writes to it.
    if (row.Variable.empty() || row.DefaultOnly) continue;
    const std::string variable(row.Variable);
    switch (row.Form) {
      case CIFlagForm::Text:
        // Empty text is not written, so the variable keeps what it held. Booleans differ: they are
        // written even when false.
        if (std::string v = values.Text(row.Name); !v.empty()) (void)set(variable, v);
        break;
      case CIFlagForm::Bool:
      case CIFlagForm::BoolUnlessFalse:
        (void)setEnvBool(set, variable, values.Bool(row.Name));
        break;
      case CIFlagForm::TextList:
      case CIFlagForm::Int64:
        break;  // these rows have no variable to write
    }
  }
}

// `env` is consulted only during this call, while `set` is copied into the Run handler for use at
// run time.
support::Result<std::unique_ptr<support::cli::Command>> NewCICommand(const CICommandRow& row, const CIEnvLookup& env,
                                                                   const CIEnvSetter& set) {
  auto cmd = std::make_unique<support::cli::Command>(std::string(row.Usage));
  cmd->Short = std::string(row.Short);
  cmd->Long = row.Long;
  cmd->AllowUnknownFlags = true;
  cmd->Args = support::cli::ArbitraryArgs();
  for (const CIFlagRow& flag : row.Flags) {
    if (support::Error err = DefineCIFlag(*cmd, flag, env)) return std::unexpected(err);
  }
  // The handler outlives `row`, which ciInit keeps in a local vector, so it captures copies of the
  // members it needs rather than a reference to the row.
  cmd->Run = [flags = row.Flags, writes = row.WritesVariables, step = row.Run, set](
                 support::cli::Command& self, std::span<const std::string>) -> support::Error {
    auto values = ReadCIFlagValues(self, flags);
    if (!values) return values.error();
    // The variables are written before the step starts, so code in the step that reads them sees
    // the values of the flags.
    if (writes) WriteCIVariables(flags, *values, set);
    // A row without a step can still be built and listed; the error appears only when the command
    // is run.
    if (!step) return support::Errorf("%s has no step", self.Name());
    return step(self.Context(), *values);
  };
  return cmd;
}

// One row that fails to build abandons the whole group, so the caller never receives a partial
// one.
support::Result<std::unique_ptr<support::cli::Command>> NewCIGroup(std::span<const CICommandRow> rows,
                                                                 const CIEnvLookup& env, const CIEnvSetter& set) {
  auto group = std::make_unique<support::cli::Command>("ci");
  group->Short = "CI/CD integration commands";
  group->Long = "Commands used by CI/CD integrations like GitHub Actions. Not intended for direct user invocation.";
  group->Hidden = true;
  group->AllowUnknownFlags = true;
  // Keeps the commands in the order of the rows, which CICommandRows chooses on purpose.
  group->SetSortCommands(false);
  for (const CICommandRow& row : rows) {
    auto cmd = NewCICommand(row, env, set);
    if (!cmd) return std::unexpected(cmd.error());
    group->AddCommand(std::move(*cmd));
  }
  return group;
}

// The rows of ci_<command>.cpp.
CICommandRow ciReleaseCommand();
CICommandRow ciPRDescriptionCommand();
CICommandRow ciPublishEventCommand();
CICommandRow ciTagCommand();
CICommandRow ciLogResultCommand();

std::vector<CICommandRow> CICommandRows() {
  // The group's order: generate, release, suggest, finalize, pr-description,
  // create-or-update-pr, fanout-finalize, publish-event, tag, test, log-result, validate.
  std::vector<CICommandRow> rows;
  rows.push_back(ciGenerateCommand());
  rows.push_back(ciReleaseCommand());
  rows.push_back(ciPRDescriptionCommand());
  rows.push_back(ciPublishEventCommand());
  rows.push_back(ciTagCommand());
  rows.push_back(ciLogResultCommand());
  return rows;
}

// Variable lookups for the flag defaults happen here, at registration, so changing a variable
// later does not alter a default already set. The root command is touched only once the group is
// complete.
support::Error ciInit(support::cli::Command& root, const RegistrationContext&) {
  const std::vector<CICommandRow> rows = CICommandRows();
  if (rows.empty()) return {};
  auto group = NewCIGroup(rows);
  if (!group) return group.error();
  root.AddCommand(std::move(*group));
  return {};
}

}  // namespace cli::cmd
