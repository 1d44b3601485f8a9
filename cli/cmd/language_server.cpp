/*
 * Registers a hidden command whose handler builds the language server and passes control to its
 * `Run`; a failure to build it is returned as the command's error.
 */
#include "cli/cmd/language_server.h"

#include <memory>

#include "cli/internal/fs/fs.h"
#include "generator/languageserver/languageserver.h"
#include "support/cli/command.h"

namespace cli::cmd {

support::Error languageServerExec(const std::string& version, support::cli::Command&, std::span<const std::string>) {
  // Declared before `server` so that it is destroyed after it: the server receives only a raw
  // pointer.
  std::shared_ptr<cli::fs::FileSystem> files = cli::fs::NewFileSystem("");
  auto server = generator::languageserver::NewServer(version, nullptr, files.get());
  if (!server) return server.error();
  return (*server)->Run();
}

support::Error languageServerInit(support::cli::Command& root, const std::string& version) {
  auto cmd = std::make_unique<support::cli::Command>("language-server");
  cmd->Short = "Runs Vantorel's OpenAPI validator as a Language Server";
  cmd->Long =
      "Runs Vantorel's OpenAPI validator as a Language Server, providing a fully compliant LSP backend for OpenAPI "
      "linting and validation.";
  cmd->Hidden = true;
  // The version is captured by copy, since the handler runs after this function has returned.
  cmd->Run = [version](support::cli::Command& self, std::span<const std::string> args) {
    return languageServerExec(version, self, args);
  };
  root.AddCommand(std::move(cmd));
  return {};
}

}  // namespace cli::cmd
