// Platform client roots built from the configured API key, for code that calls the platform
// outside a logged-in context (status views, listings, uploads, the workspace confirmation).
//
// `InitSDKWithKey` applies the caller's options first, then the key as the client's security
// and, when VANTOREL_SERVER_URL is set, that server unchanged; so the key and the
// environment's server win over what a caller passed. The client sends the key only over https
// or to a loopback address (`platform_client::KeyMayTravelTo`).
//
//   auto platform = cli::sdk::InitSDK();
//   if (!platform) return platform.error();   // no key configured: nothing was contacted
//   auto workspace = (*platform)->Workspaces->GetByID(ctx, {.WorkspaceID = id});
//
// Thread-safety: reads the environment and the user configuration; call on the command's task.
#pragma once

#include <span>
#include <string>

#include "core/auth/session.h"
#include "support/errors.h"

namespace cli::sdk {

inline constexpr std::string_view kNoAPIKey =
    "no api key available, please set VANTOREL_API_KEY or run 'vantorel auth' to authenticate the CLI with the "
    "Vantorel Platform";

// With the key of `config::GetVantorelAPIKey`.
support::Result<core::auth::SDKPtr> InitSDK(std::span<const platform_client::SDKOption> options = {});
support::Result<core::auth::SDKPtr> InitSDKWithKey(const std::string& apiKey,
                                                   std::span<const platform_client::SDKOption> options = {});

}  // namespace cli::sdk
