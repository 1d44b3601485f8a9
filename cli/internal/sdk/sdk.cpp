/*
 * Builds the platform client from an API key: `InitSDK` only looks up the configured key and hands
 * over to `InitSDKWithKey`, which refuses an empty key before any client exists.
 */
#include "cli/internal/sdk/sdk.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "cli/internal/config/config.h"

namespace cli::sdk {

namespace pc = platform_client;

support::Result<core::auth::SDKPtr> InitSDKWithKey(const std::string& apiKey,
                                                   std::span<const pc::SDKOption> options) {
  if (apiKey.empty()) return std::unexpected(support::New(std::string(kNoAPIKey)));
  std::vector<pc::SDKOption> all(options.begin(), options.end());
  all.push_back(pc::WithSecurity(pc::shared::Security{.APIKey = apiKey}));
  // A variable that is set but empty counts as unset, so no server option is added.
  if (const char* server = std::getenv("VANTOREL_SERVER_URL"); server != nullptr && *server != '\0') {
    all.push_back(pc::WithServerURL(server));
  }
  return std::make_shared<pc::Vantorel>(pc::New(all));
}

support::Result<core::auth::SDKPtr> InitSDK(std::span<const pc::SDKOption> options) {
  return InitSDKWithKey(config::GetVantorelAPIKey(), options);
}

}  // namespace cli::sdk
