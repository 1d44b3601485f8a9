// Access to one registry namespace of the platform service, and the re-basing of registry
// requests under the platform API.
//
// The registry is served by the platform service on its own host. `Acquire` asks it for access
// to a namespace with a preflight (POST "/v1/artifacts/preflight", JSON body
// {"namespace_name", "namespace_id", "with_write_access"}); the answer names the OCI repository
// and gives a short-lived registry token, handed back as an `OCIAccess` whose credential
// function answers only for the exact registry host text given to `Acquire`.
//
// The caller's key goes in "Authorization" when it begins with "Bearer ", else in "x-api-key".
// It is sent only over https or to a loopback host: plain HTTP (the insecure flag) is refused
// for any other host before anything is sent, and a redirect to another origin drops the key.
// Neither the key nor the registry token is ever logged. On an unexpected status the answer's
// body is printed to standard output, cut short and with control characters removed.
//
// `WrapClient` puts every registry request under "/v1/oci": "/v2/ns/manifests/latest" becomes
// "/v1/oci/v2/ns/manifests/latest"; scheme, host and query stay.
//
//   auto access = core::ocicommon::NewRepositoryAccess(key, "petstore", log, false);
//   auto oci = access.Acquire(ctx, "api.example.com");
//   if (!oci) return oci.error();
//   auto client = access.WrapClient(authenticatingClient);  // requests re-based under /v1/oci
//
// Thread-safety: `RepositoryAccess` is immutable; `Acquire` may run from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/retrying_client.h"
#include "support/oci/client.h"
#include "support/slog/slog.h"

namespace core::ocicommon {

struct PreflightRequest {
  std::string NamespaceName{};
  std::string NamespaceID{};
  bool WithWriteAccess = false;
};

struct PreflightResponse {
  std::string AuthToken{};
  std::string NamespaceID{};
};

struct OCIAccess {
  std::string Repository{};
  support::oci::CredentialFunc CredentialFunc{};
  bool Insecure = false;
};

class OCIAccessor {
 public:
  virtual ~OCIAccessor() = default;
  virtual support::Result<OCIAccess> Acquire(const support::Context& ctx, std::string_view registryHost) const = 0;
  virtual support::oci::ClientPtr WrapClient(support::oci::ClientPtr client) const = 0;
};

// The retrying HTTP client of registry work: the customary defaults (4 retries, waits of 1 s
// to 30 s) with `logger` attached; `clock` is for tests.
support::http::RetryingClient NewRetryingClient(std::optional<support::slog::Logger> logger,
                                                support::http::RetryClock clock = {});

class RepositoryAccess final : public OCIAccessor {
 public:
  support::Result<OCIAccess> Acquire(const support::Context& ctx, std::string_view registryHost) const override;
  support::oci::ClientPtr WrapClient(support::oci::ClientPtr client) const override;

  // The preflight body this access sends, as it is encoded.
  PreflightRequest Request() const { return {.NamespaceName = nsName_, .NamespaceID = nsID_, .WithWriteAccess = !readOnly_}; }

 private:
  friend RepositoryAccess NewRepositoryAccess(std::string, std::string, std::optional<support::slog::Logger>, bool,
                                              support::http::RetryClock);
  friend RepositoryAccess NewRepositoryAccessAdmin(std::string, std::string, std::string, bool,
                                                   std::optional<support::slog::Logger>, bool, support::http::RetryClock);
  RepositoryAccess(support::http::RetryingClient client, std::string authToken, std::string nsName, std::string nsID,
                   bool insecure, bool readOnly);

  support::http::RetryingClient client_;
  std::string authToken_;
  std::string nsName_;
  std::string nsID_;
  bool insecure_ = false;
  bool readOnly_ = false;
};

// Write access to the namespace named `namespaceName`. No logger: one that discards everything.
RepositoryAccess NewRepositoryAccess(std::string authToken, std::string namespaceName,
                                     std::optional<support::slog::Logger> logger, bool insecure,
                                     support::http::RetryClock clock = {});
// Access to the namespace with id `namespaceID`, read-only unless `write`.
RepositoryAccess NewRepositoryAccessAdmin(std::string authToken, std::string namespaceID, std::string namespaceName,
                                          bool write, std::optional<support::slog::Logger> logger, bool insecure,
                                          support::http::RetryClock clock = {});

// The registry client that re-bases every request's path under `prefix` ("/v1/oci").
class prefixClient final : public support::oci::Client {
 public:
  prefixClient(support::oci::ClientPtr client, std::string prefix) : client(std::move(client)), prefix(std::move(prefix)) {}
  support::Result<support::http::Response> Do(support::http::Request request) const override;

  support::oci::ClientPtr client;
  std::string prefix;
};

// An unexpected preflight answer is told in the error, on one line: the platform's "message"
// when the body is its JSON error record, else at most this many bytes of the body.
inline constexpr std::size_t kPreflightBodyShownLimit = 512;

}  // namespace core::ocicommon
