// The per-user configuration of the CLI: `~/.vantorel/config.yaml`.
//
// It holds the user's session with the platform service: the default API key with its
// workspace and customer, the API key of every workspace the user logged in to (under
// "workspace_api_keys", keyed "<organisation slug>@<workspace slug>") and the local studio
// server's secret. `Load` reads it once at start-up (a missing file is fine); every setter
// changes the in-memory store and writes the whole store back at once. Keys this package does
// not know, and the file's comments, survive every save.
//
// Reading: `config.yaml`, `config.yml` or a bare `config` in the folder, the first that
// exists, always parsed as YAML; saves rewrite that file (or create `config.yaml`). The file
// holds keys in clear text, so it is written atomically (a parallel run reads the old or the
// new file, never half of one) with mode 0600, and a folder the save has to create gets 0700.
// A file that is a symbolic link (kept in a dotfiles checkout) is written through: the file it
// leads to is replaced and the link stays. The first save creates config.yaml and fails,
// changing nothing on disk, when one appeared meanwhile.
//
//   if (support::Error err = config::Load()) { ... exit 1 ... }
//   std::string key = config::GetVantorelAPIKey();   // VANTOREL_API_KEY wins when set
//   if (auto err = config::SetWorkspaceAPIKey("acme", "prod", key)) return err;
//
// Thread-safety: none; the store is read and written on the task that runs the command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace cli::config {

// Reads the configuration file of the user's home folder into the store, replacing what the
// store held. A missing file gives an empty store; an unreadable or invalid file is an error.
support::Error Load();

std::string GetVantorelAPIKey();
std::string GetWorkspaceAPIKey(std::string_view orgSlug, std::string_view workspaceSlug);
support::Error SetWorkspaceAPIKey(std::string_view orgSlug, std::string_view workspaceSlug, std::string_view key);
std::vector<std::string> GetAuthenticatedWorkspaces();
support::Error SetStudioSecret(std::string_view secret);
support::Error SetVantorelAPIKey(std::string_view key);
support::Error ClearVantorelAuthInfo();

// The organisation and workspace slugs of the platform session that a login or key check
// produced; the caller takes them from its session.
struct SessionSlugs {
  std::string OrganizationSlug;
  std::string WorkspaceSlug;
};
// Records a successful login or key check. While the reserved workspace "self" is the
// default, the default key is kept and a notice is printed to standard error; the key is
// always stored for the session's workspace.
support::Error SetVantorelAuthInfo(const SessionSlugs& session, std::string_view key, std::string_view workspaceId,
                                   std::string_view customerId);

// Plain text lookup of any key of the store (empty when absent or not a text).
std::string GetString(std::string_view key);

// The file the store was read from or will be written to.
std::string ConfigPath();

}  // namespace cli::config
