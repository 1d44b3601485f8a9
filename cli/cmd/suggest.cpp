/*
 * Wires the two `suggest` commands to one shared routine. Registration puts a handler in each
 * command's declaration and adds both as a group. Each handler unpacks its flags and passes its
 * kind of suggestion to runSuggest, which checks the output name, collects the whole result in
 * memory and only then writes the file.
 */
#include "cli/cmd/suggest.h"

#include <sstream>
#include <string>

#include "cli/cmd/groups.h"
#include "cli/cmd/registration.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/suggest/suggest.h"
#include "cli/internal/utils/utils.h"
#include "support/fs/fs.h"

namespace cli::cmd {
namespace commands = model::commands;

namespace {

// New files get mode 0666 before the process's file-creation mask; an existing file keeps its
// mode.
constexpr std::uint32_t kSuggestionFileMode = 0666;

}  // namespace

support::Error runSuggest(const support::Context& ctx, std::string_view schema, std::string_view out, bool overlay,
                          std::string_view suggestionType) {
  // With --overlay=false a name such as out.json is accepted; for an overlay it is refused here,
  // before the schema is read or a request is made.
  const bool yamlOut = utils::HasYAMLExt(out);
  if (overlay && !yamlOut) {
    return support::New(
        "output path must be a YAML or YML file when generating an overlay. Set --overlay=false to write an updated "
        "spec");
  }
  std::ostringstream buffer;
  if (support::Error err = suggest::SuggestAndWrite(ctx, suggestionType, schema, overlay, yamlOut, buffer)) return err;
  if (buffer.view().empty()) return {};  // nothing to suggest: `--out` is left as it was
  return support::fs::OS().WriteFileAtomic(out, buffer.view(), kSuggestionFileMode);
}

support::Error runSuggestOperationIDs(const support::Context& ctx, const commands::suggestFlags& flags) {
  return runSuggest(ctx, flags.Schema, flags.Out, flags.Overlay, suggest::kMethodName);
}

support::Error runSuggestErrorTypes(const support::Context& ctx, const commands::suggestFlags& flags) {
  return runSuggest(ctx, flags.Schema, flags.Out, flags.Overlay, suggest::kErrorNames);
}

support::Error suggestInit(support::cli::Command& root, const RegistrationContext& rc) {
  // A local copy; the handlers must be set on it before the group takes the two declarations.
  commands::Declarations d = rc.Declarations;
  d.SuggestOperationIDs.Run = runSuggestOperationIDs;
  d.SuggestErrorTypes.Run = runSuggestErrorTypes;
  model::CommandGroup group = rc.Groups.Suggest;
  group.Commands = {d.SuggestOperationIDs, d.SuggestErrorTypes};
  return AddCommand(root, group);
}

}  // namespace cli::cmd
