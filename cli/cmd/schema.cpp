/*
 * Attaches a hidden command group to the root, with one subcommand per configuration file. A
 * subcommand calls its schema generator only when it runs, writes the text to the command's output
 * stream, and returns a generator or stream failure as its error.
 */
#include "cli/cmd/schema.h"

#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "cli/cmd/registration.h"
#include "config/schema/schema.h"
#include "support/cli/command.h"

namespace cli::cmd {

namespace scli = support::cli;

support::Error schemaInit(scli::Command& root, const RegistrationContext&) {
  auto group = std::make_unique<scli::Command>("schema");
  group->Short = "Print the JSON Schemas of the configuration files";
  group->Hidden = true;
  struct File {
    const char* command;
    const char* file;
    support::Result<std::string> (*make)();
  };
  for (const File& f : {File{"gen", "gen.yaml", &::config::schema::GenYAMLSchema},
                        File{"workflow", "workflow.yaml", &::config::schema::WorkflowYAMLSchema}}) {
    auto cmd = std::make_unique<scli::Command>(f.command);
    cmd->Short = std::string("Print the JSON Schema of ") + f.file;
    cmd->Args = scli::NoArgs();
    // `make` is copied into the closure because `f` refers to an element of a temporary list that
    // is gone once this function returns.
    cmd->Run = [make = f.make](scli::Command& self, std::span<const std::string>) -> support::Error {
      support::Result<std::string> text = make();
      if (!text) return text.error();
      std::ostream& out = self.OutOrStdout();
      out << *text;
      // Flushing before the check brings out a write failure that buffering would otherwise hide.
      out.flush();
      if (!out) return support::New("could not write the schema");
      return {};
    };
    group->AddCommand(std::move(cmd));
  }
  root.AddCommand(std::move(group));
  return {};
}

}  // namespace cli::cmd
