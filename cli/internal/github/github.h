// A small client of GitHub's REST API: the release operations the CLI needs, typed rate-limit
// errors, and the release records in GitHub's own JSON shape.
//
// Every call is one HTTPS request (support/http) bounded by the client's time-out, to the API
// base URL only. With a token the request carries "Authorization: Bearer <token>"; the token
// never goes anywhere else (a redirect to another origin drops it) and is never part of an
// error text.
//
// Failures:
//   - transport failures come back unchanged from support/http;
//   - an answer GitHub marks as its primary rate limit (403 or 429 with
//     "X-RateLimit-Remaining: 0") is a `RateLimitError` with the hourly limit and the reset
//     time from "X-RateLimit-Limit" and "X-RateLimit-Reset";
//   - an answer marked as a secondary rate limit (403 or 429 with "Retry-After", or a message
//     naming the secondary rate limit) is an `AbuseRateLimitError`, with the wait when GitHub
//     sent one;
//   - any other status but 200 is an `ErrorResponse` ("GET <url>: 404 Not Found <message>");
//   - a body that is not the expected JSON is "decode <what>: <reason>".
//
//   github::Client gh({.Timeout = std::chrono::seconds(1), .Token = token});
//   auto releases = gh.ListReleases("owner", "repo");   // first page, GitHub's order
//   if (!releases) { if (auto* rl = support::As<github::RateLimitError>(releases.error())) ... }
//
// Records carry the documented fields the CLI reads or keeps; `to_json`/`from_json` use
// GitHub's keys, so a record written to a cache reads back the same. This header declares
// nlohmann::json's converters through its forward header only.
//
// Thread-safety: a `Client` is an immutable value; calls may run on several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"

namespace cli::github {

struct ReleaseAsset {
  std::int64_t ID = 0;
  std::string URL{};
  std::string Name{};
  std::string Label{};
  std::string ContentType{};
  std::string State{};
  std::int64_t Size = 0;
  std::int64_t DownloadCount = 0;
  std::string CreatedAt{};
  std::string UpdatedAt{};
  std::string BrowserDownloadURL{};
};

struct RepositoryRelease {
  std::int64_t ID = 0;
  std::string TagName{};
  std::string TargetCommitish{};
  std::string Name{};
  std::string Body{};
  bool Draft = false;
  bool Prerelease = false;
  std::string CreatedAt{};
  std::string PublishedAt{};
  std::string URL{};
  std::string HTMLURL{};
  std::string AssetsURL{};
  std::string UploadURL{};
  std::string TarballURL{};
  std::string ZipballURL{};
  std::vector<ReleaseAsset> Assets{};
};

void to_json(nlohmann::json& j, const ReleaseAsset& a);
void from_json(const nlohmann::json& j, ReleaseAsset& a);
void to_json(nlohmann::json& j, const RepositoryRelease& r);
void from_json(const nlohmann::json& j, RepositoryRelease& r);

// Decodes a JSON array of release objects; "decode releases: <reason>" on failure.
support::Result<std::vector<RepositoryRelease>> DecodeReleases(std::string_view json);

// An answer other than 200: "GET <url>: 404 Not Found <GitHub's message>".
struct ErrorResponse {
  int StatusCode = 0;
  std::string Method{};
  std::string URL{};
  std::string Status{};
  std::string Detail{};  // GitHub's message
  std::string Message() const;
};

// GitHub's primary rate limit was reached.
struct RateLimitError {
  int Limit = 0;  // requests per hour GitHub allows this caller
  int Remaining = 0;
  std::chrono::system_clock::time_point Reset{};  // when the window starts again
  ErrorResponse Response{};
  std::string Message() const { return Response.Message(); }
};

// GitHub's secondary rate limit was reached.
struct AbuseRateLimitError {
  std::optional<std::chrono::seconds> RetryAfter{};
  ErrorResponse Response{};
  std::string Message() const { return Response.Message(); }
};

struct ClientOptions {
  std::chrono::milliseconds Timeout{0};
  std::string Token{};       // empty: unauthenticated
  std::string BaseURL{};     // the API root, such as "https://api.example.com"; no trailing "/"
  std::string CABundlePEM{};  // tests only (see support/http)
};

class Client {
 public:
  explicit Client(ClientOptions options) : opts_(std::move(options)) {}
  // GET /repos/{owner}/{repo}/releases: the first page, as GitHub orders it.
  support::Result<std::vector<RepositoryRelease>> ListReleases(std::string_view owner, std::string_view repo) const;
  // GET /repos/{owner}/{repo}/releases/tags/{tag}.
  support::Result<RepositoryRelease> GetReleaseByTag(std::string_view owner, std::string_view repo,
                                                     std::string_view tag) const;
  const ClientOptions& Options() const { return opts_; }

 private:
  support::Result<std::string> Fetch(const std::string& path) const;
  ClientOptions opts_;
};

}  // namespace cli::github
