/*
 * Downloads a document over HTTP with a bounded number of retries, can store it in a file, and
 * derives its extension from the response. Fetch settles the URL and credential rules before it
 * creates a client, repeats the request on server errors, and only then turns the last status into
 * a result or an error. DownloadFile builds on it and touches the file system once the body has
 * arrived. Concurrent calls share just the random generator behind the retry waits, which a mutex
 * guards.
 */
#include "core/download/download.h"

#include <functional>
#include <mutex>
#include <random>

#include "support/fs/fs.h"
#include "support/mime/media_type.h"
#include "support/url/url.h"

namespace core::download {

namespace http = support::http;

// Wrapped with %w where it is returned, so callers can recognise it with support::Is whatever text
// follows.
const support::Error ErrUnrecognizedDocumentExtension = support::New("unrecognized document extension");

namespace {

// Compared with exact case, so ".YAML" is not matched and the Content-Type decides.
constexpr std::string_view kExtensions[] = {".yaml", ".yml", ".json"};

// Returns 0 to 999 inclusive. The lock is needed because drawing a number changes the generator's
// state.
int Jitter() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 999);
  std::lock_guard lock(mu);
  return pick(gen);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Refuses loopback, link-local and private addresses unless the host is one of `allowed`.
std::function<support::Error(std::string_view, std::string_view)> PublicAddressesOnly(
    std::vector<std::string> allowed) {
  // The closure owns its copy of the list and so does not depend on the caller's settings staying
  // alive. An empty error means the address may be used.
  return [allowed = std::move(allowed)](std::string_view host, std::string_view address) -> support::Error {
    if (!http::IsPrivateAddress(address)) return {};
    for (const std::string& a : allowed) {
      std::string_view name = a;
      // IPv6 hosts are bracketed in URLs, so "[::1]" is compared as "::1". The size test keeps
      // front and back off an empty string.
      if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
      if (name == host || name == address) return {};
    }
    return support::Errorf("refusing to fetch from %s (%s): the address is loopback, link-local or private",
                           std::string(host), std::string(address));
  };
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  // True at the start and after each hyphen, so "x-api-KEY" becomes "X-Api-Key".
  bool upper = true;
  for (char& c : out) {
    c = upper ? Upper(c) : Lower(c);
    upper = c == '-';
  }
  return out;
}

support::Result<http::Response> Fetch(const support::Context& ctx, std::string_view url, std::string_view headerName,
                                      std::string_view headerValue, const Settings& settings) {
  auto parsed = support::url::Parse(url);
  if (!parsed || parsed->Scheme.empty() || parsed->Host.empty()) {
    support::Error cause = parsed ? support::New("missing scheme or host") : parsed.error();
    return std::unexpected(support::Errorf("failed to create request: %w", cause));
  }
  http::Request req{.URL = std::string(url), .Ctx = ctx};
  if (!headerName.empty()) {
    // A name without a value is an error, not a request sent without credentials; a value without
    // a name is ignored.
    if (headerValue.empty()) return std::unexpected(support::New("token required for header"));
    // A credential travels only where nobody else can read it.
    if (parsed->Scheme != "https" && !http::IsLoopbackURL(url)) {
      return std::unexpected(
          support::Errorf("refusing to send the %s header over plain http: %s", CanonicalHeaderKey(headerName), url));
    }
    req.Header.Set(CanonicalHeaderKey(headerName), std::string(headerValue));
    // Registered under the same spelling as the header set above, so the client can tell which
    // header to withhold after a redirect to another origin.
    req.CredentialHeaders.push_back(CanonicalHeaderKey(headerName));
  }
  if (!settings.PrivateAddresses) req.CheckAddress = PublicAddressesOnly(settings.AllowedHosts);
  http::Client client({.Timeout = settings.Timeout,
                       .ConnectTimeout = settings.ConnectTimeout,
                       .StallTimeout = settings.StallTimeout,
                       .MaxBodyBytes = settings.MaxBodyBytes});
  http::Response res;
  // Ends by break or return. A third 5xx response also breaks out and is reported by the status
  // checks below.
  for (int attempt = 1;; ++attempt) {
    auto got = client.Do(req);
    // Transport failures return at once; only a received 5xx response is tried again.
    if (!got) {
      if (support::Is(got.error(), http::ErrBodyTooLarge)) {
        return std::unexpected(support::Errorf("failed to download file: %s: the document is larger than %d bytes: %w",
                                               url, settings.MaxBodyBytes, got.error()));
      }
      return std::unexpected(support::Errorf("failed to download file: %s: %w", url, got.error()));
    }
    res = std::move(*got);
    if (res.StatusCode < 500 || res.StatusCode > 599 || attempt == 3) break;
    // The jitter scales with the unit: one second gives 1000–1999 ms and then 2000–2999 ms, while
    // 200 ms gives 200–399 ms first. Multiplying before dividing matters, since a short unit
    // divided by 1000 first would be zero.
    auto wait = settings.RetryUnit * attempt + std::chrono::milliseconds(Jitter()) * settings.RetryUnit.count() / 1000;
    if (ctx.WaitFor(wait)) return std::unexpected(support::Errorf("failed to download file: %s: %w", url, ctx.Err()));
  }
  // Must precede the range check below, which would accept 204 as a success although it has no
  // body.
  if (res.StatusCode == 204 || res.StatusCode == 404) return std::unexpected(support::Errorf("file not found: %s", url));
  if (res.StatusCode == 401) {
    return std::unexpected(support::Errorf(
        "unauthorized: %s: please ensure auth_header and auth_token inputs are set correctly and a valid token has "
        "been provided",
        url));
  }
  if (res.StatusCode < 200 || res.StatusCode > 299) {
    return std::unexpected(support::Errorf("failed to download file: %s: %s", url, res.Status));
  }
  return res;
}

support::Error DownloadFile(const support::Context& ctx, std::string_view url, std::string_view outputPath,
                            std::string_view headerName, std::string_view headerValue, const Settings& settings) {
  auto res = Fetch(ctx, url, headerName, headerValue, settings);
  if (!res) return res.error();
  support::fs::FS& fs = support::fs::OS();
  if (auto dir = fs.Stat(support::fs::Dir(outputPath)); !dir) {
    return support::Errorf("failed to create file for download: %w", dir.error());
  }
  if (support::Error err = fs.WriteFileAtomic(outputPath, res->Body, 0666)) {
    return support::Errorf("failed to copy file to location: %w", err);
  }
  return {};
}

support::Result<std::string> SniffDocumentExtension(const http::Response& response) {
  std::string path;
  // A URL that does not parse leaves the path empty, and the Content-Type decides.
  if (auto u = support::url::Parse(response.URL)) path = u->Path;
  std::string_view segment = path;
  // Cutting to the last segment first keeps the dot in "/v2.1/spec" from being read as an
  // extension.
  if (auto slash = segment.rfind('/'); slash != std::string_view::npos) segment.remove_prefix(slash + 1);
  if (auto dot = segment.rfind('.'); dot != std::string_view::npos) {
    std::string_view ext = segment.substr(dot);
    for (std::string_view known : kExtensions) {
      if (ext == known) return std::string(known);
    }
  }
  auto mt = support::mime::ParseMediaType(response.Header.Get("Content-Type"));
  if (!mt) return std::unexpected(support::Errorf("failed to parse content type: %w", mt.error()));
  const std::string& type = mt->Type;
  // Matching by suffix also covers "text/x-yaml" and types ending in "+json".
  if (type.ends_with("yaml") || type.ends_with("yml")) return std::string(".yaml");
  if (type.ends_with("json")) return std::string(".json");
  return std::unexpected(support::Errorf("%w: unsupported media type: %s", ErrUnrecognizedDocumentExtension, type));
}

}  // namespace core::download
