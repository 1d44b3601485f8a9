// Fetching an API document that a URL names.
//
// `Fetch` sends one GET with an optional authentication header and answers server errors
// (5xx) by trying again, at most three attempts, after about 1–2 s and then 2–3 s; `DownloadFile`
// stores a fetched body in a file; `SniffDocumentExtension` tells from a response whether the
// document is YAML or JSON.
//
//   auto res = download::Fetch(ctx, url, "Authorization", "Bearer " + token);
//   if (!res) return res.error();
//   auto ext = download::SniffDocumentExtension(*res);   // ".yaml", ".yml", ".json"
//
// Limits (`Settings`): every exchange has a connect time-out, a stall time-out (no byte moved
// for that long) and an overall deadline, and a body larger than `MaxBodyBytes` fails with a
// clear error; the waits between attempts end at once when the context is done.
//
// Addresses: with `PrivateAddresses` off, a host that resolves to a loopback, link-local or
// private address fails with "refusing to fetch from <host> (<address>): the address is
// loopback, link-local or private" before anything is sent.
//
// Credentials: the header value is sent only over https or to a loopback address (a plain-http
// URL elsewhere fails before anything is sent), never after a redirect to another origin or
// from https to http, and never appears in a message.
//
// Thread-safety: no shared state; any number of downloads may run at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"

namespace core::download {

// "unrecognized document extension": the response is neither YAML nor JSON by its URL or type.
extern const support::Error ErrUnrecognizedDocumentExtension;

struct Settings {
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(30)};
  std::chrono::seconds StallTimeout{60};
  std::chrono::milliseconds Timeout{std::chrono::minutes(10)};
  std::size_t MaxBodyBytes = std::size_t{256} << 20;
  // The base of the waits between attempts (attempt k waits k times this plus up to 999 ms);
  // one second unless a test shortens it.
  std::chrono::milliseconds RetryUnit{std::chrono::seconds(1)};
  // Whether the URL's host and every redirect may lead to a loopback, link-local or private
  // address (checked for each address a name resolves to). A URL the user typed may; one that
  // a file names (a workflow's inputs) may not unless the user allows it. `AllowedHosts` may
  // be reached all the same (names or addresses as written in URLs, such as "127.0.0.1").
  bool PrivateAddresses = true;
  std::vector<std::string> AllowedHosts{};
};

// The final response of a GET, its body read (at most `MaxBodyBytes`). Errors name the URL.
support::Result<support::http::Response> Fetch(const support::Context& ctx, std::string_view url,
                                               std::string_view headerName, std::string_view headerValue,
                                               const Settings& settings = {});

// `Fetch`, then the body written to `outputPath`, replacing it atomically (a failed download
// leaves a previous file as it was). The directory is not created.
support::Error DownloadFile(const support::Context& ctx, std::string_view url, std::string_view outputPath,
                            std::string_view headerName, std::string_view headerValue, const Settings& settings = {});

// The extension of the final URL's last path segment when it is ".yaml", ".yml" or ".json";
// else ".yaml" or ".json" from the Content-Type.
support::Result<std::string> SniffDocumentExtension(const support::http::Response& response);

// "authorization" → "Authorization", "x-api-key" → "X-Api-Key".
std::string CanonicalHeaderKey(std::string_view name);

}  // namespace core::download
