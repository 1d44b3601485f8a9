// `KeysClient`: the typed client of the tool platform's keys service.
//
// `NewKeysClient` wires the four operations (create, list, revoke, verify) through the
// endpoint pipeline over the shared HTTP client, response bodies restored; the wrapper offers
// `Verify`, which asks which organisation, projects and scopes a key reaches. Failures read
// "failed to verify API key: %w" around the pipeline's error, which stays reachable.
//
//   auto kc = api::NewKeysClient({.Scheme = "https", .Host = "api.example"});
//   auto who = kc.Verify(ctx, key);   // who->Organization.Slug, who->Projects
//
// Thread-safety: immutable after construction; operations may run on several threads.
#pragma once

#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/server/gen/keys/keys.h"

namespace tool_platform::cli::api {

namespace keys = ::tool_platform::server::gen::keys;

class KeysClient {
 public:
  explicit KeysClient(keys::Client client) : client(std::move(client)) {}
  support::Result<keys::ValidateKeyResult> Verify(const support::Context& ctx, const std::string& apiKey) const;
  const keys::Client& Service() const { return client; }

 private:
  keys::Client client;
};

KeysClient NewKeysClient(const Options& options);
KeysClient NewKeysClientWithDoer(const Options& options, const runtime::Doer& doer);

}  // namespace tool_platform::cli::api
