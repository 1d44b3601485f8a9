/*
 * Assembles the command groups from declarations and help texts that were built beforehand.
 * `BuildGroups` calls `BuildGenerationGroup` first, because that result is nested as the last
 * child of `configure`. Apart from this nesting the groups are independent of one another, and the
 * function returns them together as one value. Nothing here registers a command or sets a handler.
 */
#include "cli/cmd/groups.h"

#include "cli/cmd/help_texts.h"
#include "cli/internal/model/commands/declarations.h"

namespace cli::cmd {

model::CommandGroup BuildGenerationGroup(const model::commands::Declarations& d) {
  // Designated initialisers have to follow the order in which the struct declares its members. A
  // member that is left out takes its default, as `InteractiveMsg` does for `overlay` and `tag`
  // below.
  return model::CommandGroup{
      .Usage = "generation",
      .Short = "Configure and inspect generation settings.",
      .Long = "Commands for inspecting and managing SDK generation configuration.",
      .InteractiveMsg = "What would you like to do?",
      .Commands = {d.GenerationCheck},
  };
}

Groups BuildGroups(const model::commands::Declarations& d, const HelpTexts& texts) {
  model::CommandGroup generation = BuildGenerationGroup(d);
  // Outer names follow the member order of `Groups`, so a new group goes at the same place in
  // both. `tag` is the one group without a `Long` text, which is why `HelpTexts` has no entry for
  // it.
  return Groups{
      .Configure = {.Usage = "configure",
                    .Short = "Configure your Vantorel SDK Setup.",
                    .Long = texts.Configure,
                    .InteractiveMsg = "What do you want to configure?",
                    .Commands = {d.ConfigureSources, d.ConfigureTargets, d.ConfigureGithub, d.ConfigurePublishing,
                                 d.ConfigureTests, d.ConfigureLocalWorkflow, generation}},
      .Diff = {.Usage = "diff",
               .Short = "Compare spec revisions and show SDK changes",
               .Long = texts.Diff,
               .InteractiveMsg = "How would you like to look up the diff?",
               .Commands = {d.DiffFiles, d.DiffFromPR, d.DiffRegistry}},
      .Overlay = {.Usage = "overlay",
                  .Short = "Work with OpenAPI Overlays",
                  .Long = texts.Overlay,
                  .Commands = {d.OverlayCompare, d.OverlayValidate, d.OverlayApply}},
      .Suggest = {.Usage = "suggest",
                  .Short = "Automatically improve your OpenAPI document with an LLM",
                  .Long = texts.Suggest,
                  .InteractiveMsg = "What would you like to improve?",
                  .Commands = {d.SuggestOperationIDs, d.SuggestErrorTypes}},
      .Tag = {.Usage = "tag",
              .Short = "Add tags to a given revision of your API. Specific to a registry namespace",
              .Commands = {d.TagPromote, d.TagApply}},
  };
}

}  // namespace cli::cmd
