/*
 * Wires the endpoints of the keys service and offers one call on top of them, which sends a key to
 * the verify operation and returns what the service says about it. The key under test is also the
 * credential of the request.
 */
#include "tool-platform/cli/internal/api/keys.h"

#include <utility>

#include "tool-platform/server/gen/http/keys/client/client.h"

namespace tool_platform::cli::api {

namespace kc = ::tool_platform::server::gen::http::keys::client;

KeysClient NewKeysClientWithDoer(const Options& options, const runtime::Doer& doer) {
  kc::Client http = kc::NewClient(options.Scheme, options.Host, doer, runtime::JSONEncoderMaker(),
                                  runtime::JSONDecoderMaker(), /*restoreBody=*/true);
  keys::Client svc;
  TOOL_PLATFORM_KEYS_OPERATIONS(TOOL_PLATFORM_API_WIRE_, http, svc, kc)
  return KeysClient(std::move(svc));
}

KeysClient NewKeysClient(const Options& options) { return NewKeysClientWithDoer(options, SharedHTTPClient()); }

support::Result<keys::ValidateKeyResult> KeysClient::Verify(const support::Context& ctx,
                                                            const std::string& apiKey) const {
  keys::VerifyKeyPayload p;
  // The key arrives as a plain string, not as a Secret, so its redacted printing does not apply
  // here; the error below wraps only the pipeline's error and does not add the key.
  p.ApikeyToken = apiKey;
  auto out = gentypes::CallEndpoint<keys::ValidateKeyResult>(client.VerifyKeyEndpoint, ctx, std::move(p));
  if (!out) return std::unexpected(support::Errorf("failed to verify API key: %w", out.error()));
  return out;
}

}  // namespace tool_platform::cli::api
