// A repository on an OCI registry (distribution API v2), and the client that answers the
// registry's authentication challenges.
//
// `Repository` is a `Storage` over "<scheme>://<host>/v2/<name>/...": resolve (HEAD of a
// manifest), fetch (GET, checked against the descriptor; manifests at most
// `kMaxManifestBytes`), a streamed blob fetch whose reader checks size and digest as it is
// read, blob existence (HEAD), blob upload (POST, then PUT to the location given with
// "digest"), and manifest upload under a tag or digest (PUT). Every request goes through the
// `Client` chain given. Plain HTTP (`PlainHTTP`) is accepted for loopback hosts only.
//
// `AuthClient` sends a request as it is; when the registry answers 401 with a "Bearer" or
// "Basic" challenge it asks its `CredentialFunc` for the request's host and port and repeats
// the request with the access token as a bearer token (or the user name and password for
// Basic). Tokens are kept per host and port in the client's own cache, so later requests to
// the same host carry them at once; they are never presented to another host, and the HTTP
// client drops them on a redirect to another origin. Nothing here logs a credential.
//
//   auto auth = std::make_shared<support::oci::AuthClient>(transport, credentials);
//   auto repo = support::oci::Repository::New("127.0.0.1:5000/acme/pets", auth, true);
//   auto desc = repo->Resolve(ctx, "latest");
//
// Thread-safety: both may be used from several threads at once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"
#include "support/oci/client.h"
#include "support/oci/content.h"
#include "support/oci/store.h"

namespace support::oci {

class AuthClient final : public Client {
 public:
  AuthClient(ClientPtr client, CredentialFunc credential) : client_(std::move(client)), credential_(std::move(credential)) {}
  Result<http::Response> Do(http::Request request) const override;

 private:
  ClientPtr client_;
  CredentialFunc credential_;
  mutable std::mutex mut_;
  mutable std::map<std::string, std::string> cache_;  // host:port -> Authorization value
};

class Repository final : public Storage {
 public:
  // `reference`: "<host>[:port]/<repository name>".
  static Result<std::shared_ptr<Repository>> New(std::string_view reference, ClientPtr client, bool plainHTTP);

  Result<Descriptor> Resolve(const Context& ctx, std::string_view reference) const override;
  Result<std::string> Fetch(const Context& ctx, const Descriptor& desc) const override;
  // The blob's bytes as they arrive, checked against `desc` (see `VerifyingReader`).
  Result<std::shared_ptr<http::BodyReader>> FetchBlob(const Context& ctx, const Descriptor& desc) const;
  Result<bool> Exists(const Context& ctx, const Descriptor& desc) const override;
  Error Push(const Context& ctx, const Descriptor& desc, std::string content) override;
  Error Tag(const Context& ctx, const Descriptor& desc, std::string_view reference) override;
  Error PushReference(const Context& ctx, const Descriptor& desc, std::string content, std::string_view reference) override;

  const std::string& Host() const { return host_; }
  const std::string& Name() const { return name_; }

 private:
  Repository(std::string base, std::string host, std::string name, ClientPtr client)
      : base_(std::move(base)), host_(std::move(host)), name_(std::move(name)), client_(std::move(client)) {}
  std::string URL(std::string_view kind, std::string_view ref) const;
  Error PutManifest(const Context& ctx, const Descriptor& desc, std::string content, std::string_view reference) const;

  std::string base_;  // scheme://host
  std::string host_;
  std::string name_;
  ClientPtr client_;
};

// The text of a failed registry exchange: "<METHOD> <url>: unexpected status <code>", the
// query's values redacted and a short, printable part of the body.
Error StatusError(const http::Request& req, const http::Response& res);

}  // namespace support::oci
