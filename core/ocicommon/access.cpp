/*
 * Obtains access to one registry namespace and re-bases registry requests. The factories wrap a
 * retrying HTTP client in an accessor. `Acquire` builds the preflight URL, refuses it if the key
 * may not travel there, posts the namespace as JSON and turns a 200 answer into a repository name
 * plus a credential function bound to that host; another status becomes an error with a bounded
 * one-line text. `WrapClient` needs no prior `Acquire`: it only decorates a client.
 */
#include "core/ocicommon/access.h"

#include <cstdio>
#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/log/log.h"
#include "platform-client/vantorel.h"
#include "support/fs/fs.h"
#include "support/url/url.h"

namespace core::ocicommon {

namespace shttp = support::http;

support::http::RetryingClient NewRetryingClient(std::optional<support::slog::Logger> logger,
                                                support::http::RetryClock clock) {
  if (!logger) logger = core::log::DiscardLogger();
  return shttp::RetryingClient(shttp::Client{}, {.Logger = std::move(logger), .Clock = std::move(clock)});
}

RepositoryAccess::RepositoryAccess(support::http::RetryingClient client, std::string authToken, std::string nsName,
                                   std::string nsID, bool insecure, bool readOnly)
    : client_(std::move(client)),
      authToken_(std::move(authToken)),
      nsName_(std::move(nsName)),
      nsID_(std::move(nsID)),
      insecure_(insecure),
      readOnly_(readOnly) {}

RepositoryAccess NewRepositoryAccess(std::string authToken, std::string namespaceName,
                                     std::optional<support::slog::Logger> logger, bool insecure,
                                     support::http::RetryClock clock) {
  return RepositoryAccess(NewRetryingClient(std::move(logger), std::move(clock)), std::move(authToken),
                          std::move(namespaceName), "", insecure, false);
}

RepositoryAccess NewRepositoryAccessAdmin(std::string authToken, std::string namespaceID, std::string namespaceName,
                                          bool write, std::optional<support::slog::Logger> logger, bool insecure,
                                          support::http::RetryClock clock) {
  // The private constructor takes the name before the id, the reverse of this function's
  // parameters; both are strings, so a swap would still compile. `write` is inverted because the
  // object stores `readOnly`.
  return RepositoryAccess(NewRetryingClient(std::move(logger), std::move(clock)), std::move(authToken),
                          std::move(namespaceName), std::move(namespaceID), insecure, !write);
}

namespace {

// What may be shown of a text in a one-line message: a bounded prefix without control
// characters, line breaks and tabs as spaces.
std::string OneLine(std::string_view text) {
  std::string out;
  const bool cut = text.size() > kPreflightBodyShownLimit;
  if (cut) text = text.substr(0, kPreflightBodyShownLimit);
  out.reserve(text.size() + 4);
  for (char ch : text) {
    // Unsigned, because where char is signed the bytes from 0x80 up, as in UTF-8 text, would
    // compare below 0x20 and be dropped.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r' || c == '\t') {
      // A run of breaks gives one space, and none at the start: "\nbad\r\nname" comes out as "bad
      // name".
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      continue;
    }
    if (c < 0x20 || c == 0x7f) continue;
    out.push_back(ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (cut) out += "...";
  return out;
}

// The platform's words for a refused preflight: the "message" of its JSON error record, else
// the body itself.
std::string AnswerWords(std::string_view body) {
  // With exceptions off, a body that is not JSON gives a discarded value; that is no object, so
  // the raw body is used.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_object()) {
    auto it = doc.find("message");
    if (it != doc.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return OneLine(it->get_ref<const std::string&>());
    }
  }
  return OneLine(body);
}

// Missing or null keys leave their field empty and unknown keys are ignored, so "{}" decodes. A
// wrong type, as in {"auth_token":5}, is an error naming the key.
support::Result<PreflightResponse> DecodePreflight(std::string_view body) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(support::Errorf("%s", e.what()));
  }
  PreflightResponse out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return std::unexpected(support::Errorf("json: cannot unmarshal %s into PreflightResponse", doc.type_name()));
  const std::pair<const char*, std::string*> fields[] = {{"auth_token", &out.AuthToken},
                                                         {"namespace_id", &out.NamespaceID}};
  for (const auto& [key, field] : fields) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) {
      return std::unexpected(support::Errorf("json: cannot unmarshal %s into field PreflightResponse.%s of type string",
                             it->type_name(), key));
    }
    *field = it->get<std::string>();
  }
  return out;
}

}  // namespace

support::Result<OCIAccess> RepositoryAccess::Acquire(const support::Context& ctx, std::string_view registryHost) const {
  std::string base = std::string(insecure_ ? "http://" : "https://") + std::string(registryHost);
  auto u = support::url::Parse(base);
  if (!u) return std::unexpected(support::Errorf("error parsing vantorel api base url: %w", u.error()));
  u->Path = support::fs::Join(u->Path, "/v1/artifacts/preflight");
  std::string target = u->String();
  // The key travels only where it cannot be read on the way.
  if (!platform_client::KeyMayTravelTo(target)) {
    return std::unexpected(support::Errorf("preflight error: plain HTTP is accepted only for a loopback host, not %q",
                           std::string(registryHost)));
  }

  std::string body;
  try {
    // The ordered type keeps insertion order, where the plain one would sort the keys. `dump()`
    // throws on a string that is not valid UTF-8, hence the try.
    nlohmann::ordered_json j;
    j["namespace_name"] = nsName_;
    j["namespace_id"] = nsID_;
    j["with_write_access"] = !readOnly_;
    body = j.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(support::Errorf("preflight error: marshalling request body: %w", support::New(e.what())));
  }

  shttp::Request req{.Method = "POST", .URL = target, .Body = std::move(body), .Ctx = ctx};
  // Case and the space both count: "Bearer abc" goes into Authorization unchanged, while "bearer
  // abc" or a lone "Bearer" goes into x-api-key.
  if (authToken_.starts_with("Bearer ")) {
    req.Header.Set("Authorization", authToken_);
  } else {
    req.Header.Set("x-api-key", authToken_);
    // Marks the header as a credential, so that the client drops it when a redirect leads to
    // another origin.
    req.CredentialHeaders.push_back("x-api-key");
  }
  req.Header.Set("Content-Type", "application/json");

  auto res = client_.Do(req);
  if (!res) return std::unexpected(support::Errorf("preflight error: sending request: %w", res.error()));
  if (res->BodyStream) res->BodyStream->Close();
  // Only 200 is decoded; even 201 is an error. A 429 or 503 that persists ends above instead, when
  // the client gives up after its retries.
  if (res->StatusCode != 200) {
    // The platform's answer goes into the error, which the caller logs; nothing is printed.
    const std::string words = AnswerWords(res->Body);
    if (words.empty()) return std::unexpected(support::Errorf("preflight error: unexpected status code: %d", res->StatusCode));
    return std::unexpected(support::Errorf("preflight error: unexpected status code: %d: %s", res->StatusCode, words));
  }
  auto answer = DecodePreflight(res->Body);
  if (!answer) return std::unexpected(support::Errorf("preflight error: decoding response: %w", answer.error()));

  OCIAccess access;
  access.Repository = answer->NamespaceID;
  access.Insecure = insecure_;
  // Host and token are copied in, so the function may outlive this object and the text behind
  // `registryHost`. It holds the registry token, not the caller's key.
  access.CredentialFunc = [host = std::string(registryHost), token = answer->AuthToken](
                              const support::Context&, std::string_view hostport) -> support::Result<support::oci::Credential> {
    if (hostport != host) return support::oci::Credential{};
    return support::oci::Credential{.AccessToken = token};
  };
  return access;
}

support::oci::ClientPtr RepositoryAccess::WrapClient(support::oci::ClientPtr client) const {
  return std::make_shared<prefixClient>(std::move(client), "/v1/oci");
}

// Replaces only the path, which `Join` also cleans: with prefix "/v1/oci", "/v2/" becomes
// "/v1/oci/v2" without its last slash. A URL that does not parse fails before the inner client is
// called.
support::Result<support::http::Response> prefixClient::Do(support::http::Request request) const {
  auto u = support::url::Parse(request.URL);
  if (!u) return std::unexpected(support::Errorf("re-basing registry request: %w", u.error()));
  u->Path = support::fs::Join(prefix, u->Path);
  request.URL = u->String();
  return client->Do(std::move(request));
}

}  // namespace core::ocicommon
