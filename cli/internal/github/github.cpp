/*
 * Sends requests to GitHub's REST API and turns the answers into release records or typed errors.
 * `Send` builds the request and judges the status; `Fetch` keeps just the body of its answer,
 * which the release readers then parse. Parsing reaches the records through the `from_json`
 * converters, which run over the same field lists as `to_json`, so one set of keys serves both
 * directions. The calls share nothing but the client's options, which they only read, so they need
 * no particular order.
 */
#include "cli/internal/github/github.h"

#include <nlohmann/json.hpp>

#include "cli/internal/github/path.h"
#include "support/format.h"
#include "support/http/http.h"

namespace cli::github {
namespace {

namespace http = support::http;
using detail::PathSegment;
using detail::PathSegments;
using nlohmann::json;

// Leaves `out` untouched when the key is absent or null, so a record keeps its member default. A
// value of the wrong type throws a `json::exception`, which the decoding functions turn into an
// error.
template <class T>
void Read(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

// Empty strings and zero integers are left out; `Read` then keeps the same member defaults, so a
// written record reads back equal. The bool branch must stand before the integral one: bool is an
// integral type, and false would otherwise be dropped.
template <class T>
void Write(json& j, const char* key, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.empty()) return;
  } else if constexpr (std::is_same_v<T, bool>) {
    // booleans are always written: false is meaningful
  } else if constexpr (std::is_integral_v<T>) {
    if (value == 0) return;
  }
  j[key] = value;
}

// Parses without exceptions because the body of a failed request may be HTML or empty. Such a body
// gives a discarded value, which is not an object, and so an empty detail.
std::string DetailOf(const std::string& body) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_object()) {
    if (auto it = doc.find("message"); it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// Text that does not start with a number, or a number too large for int, makes `stoi` throw and
// yields the fallback as well.
int HeaderInt(const http::Headers& h, std::string_view name, int fallback) {
  std::string v = h.Get(name);
  if (v.empty()) return fallback;
  try {
    return std::stoi(v);
  } catch (...) {
    return fallback;
  }
}

std::string WithDetail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += " " + detail;
  return text;
}

}  // namespace

// The fields of each record under GitHub's keys, for reading and writing alike.
template <class Asset, class Fn>
void AssetFields(Asset& a, Fn&& f) {
  // `Asset` is deduced as const when writing and non-const when reading, so a field added here
  // takes part in both directions.
  f("id", a.ID);
  f("url", a.URL);
  f("name", a.Name);
  f("label", a.Label);
  f("content_type", a.ContentType);
  f("state", a.State);
  f("size", a.Size);
  f("download_count", a.DownloadCount);
  f("created_at", a.CreatedAt);
  f("updated_at", a.UpdatedAt);
  f("browser_download_url", a.BrowserDownloadURL);
}

// `Assets` is not in this list; both converters below handle it themselves and must be kept in
// step.
template <class Release, class Fn>
void ReleaseFields(Release& r, Fn&& f) {
  f("id", r.ID);
  f("tag_name", r.TagName);
  f("target_commitish", r.TargetCommitish);
  f("name", r.Name);
  f("body", r.Body);
  f("draft", r.Draft);
  f("prerelease", r.Prerelease);
  f("created_at", r.CreatedAt);
  f("published_at", r.PublishedAt);
  f("url", r.URL);
  f("html_url", r.HTMLURL);
  f("assets_url", r.AssetsURL);
  f("upload_url", r.UploadURL);
  f("tarball_url", r.TarballURL);
  f("zipball_url", r.ZipballURL);
}

void to_json(json& j, const ReleaseAsset& a) {
  j = json::object();
  AssetFields(a, [&](const char* key, const auto& v) { Write(j, key, v); });
}

void from_json(const json& j, ReleaseAsset& a) {
  AssetFields(a, [&](const char* key, auto& v) { Read(j, key, v); });
}

void to_json(json& j, const RepositoryRelease& r) {
  j = json::object();
  ReleaseFields(r, [&](const char* key, const auto& v) { Write(j, key, v); });
  // Written even when empty, as [].
  j["assets"] = r.Assets;
}

void from_json(const json& j, RepositoryRelease& r) {
  ReleaseFields(r, [&](const char* key, auto& v) { Read(j, key, v); });
  Read(j, "assets", r.Assets);
}

support::Result<std::vector<RepositoryRelease>> DecodeReleases(std::string_view text) {
  try {
    json doc = json::parse(text);
    if (!doc.is_array()) return std::unexpected(support::New("decode releases: not a JSON array"));
    return doc.get<std::vector<RepositoryRelease>>();
  } catch (const json::exception& e) {
    return std::unexpected(support::Errorf("decode releases: %s", std::string(e.what())));
  }
}

std::string ErrorResponse::Message() const {
  return WithDetail(support::Sprintf("%s %s: %s", Method, URL, Status), Detail);
}

// Drops the Link header, so `ListReleases` cannot go past the first page; paged calls use
// `Paginate` instead.
support::Result<std::string> Client::Fetch(const std::string& path) const {
  support::Result<Answer> answer = Send("GET", path);
  if (!answer) return std::unexpected(answer.error());
  return std::move(answer->Body);
}

support::Result<Client::Answer> Client::Send(std::string_view method, const std::string& path,
                                             const std::string& body) const {
  const std::string url = opts_.BaseURL + path;
  http::Client client({.Timeout = opts_.Timeout, .CABundlePEM = opts_.CABundlePEM});
  http::Request req{.Method = std::string(method), .URL = url};
  req.Header.Set("Accept", "application/vnd.github+json");
  req.Header.Set("X-GitHub-Api-Version", "2022-11-28");
  if (!body.empty()) {
    req.Header.Set("Content-Type", "application/json");
    req.Body = body;
  }
  if (!opts_.Token.empty()) req.Header.Set("Authorization", "Bearer " + opts_.Token);
  support::Result<http::Response> res = client.Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode >= 200 && res->StatusCode < 300) {
    return Answer{.StatusCode = res->StatusCode, .Body = std::move(res->Body), .Link = res->Header.Get("Link")};
  }

  ErrorResponse answer{.StatusCode = res->StatusCode,
                       .Method = std::string(method),
                       .URL = url,
                       .Status = res->Status,
                       .Detail = DetailOf(res->Body)};
  // The primary limit is tested before the secondary one, so an answer that carries both signs
  // becomes a `RateLimitError`. `answer` is moved from only in branches that return, so it is
  // still whole for the plain error at the end.
  if (res->StatusCode == 403 || res->StatusCode == 429) {
    // The fallback of -1 keeps an unreadable header from passing for 0 remaining requests.
    if (res->Header.Has("X-RateLimit-Remaining") && HeaderInt(res->Header, "X-RateLimit-Remaining", -1) == 0) {
      // The reset header counts seconds since the Unix epoch; without a readable value `Reset` is
      // the epoch itself.
      RateLimitError e{.Limit = HeaderInt(res->Header, "X-RateLimit-Limit", 0),
                       .Remaining = 0,
                       .Reset = std::chrono::system_clock::time_point(
                           std::chrono::seconds(HeaderInt(res->Header, "X-RateLimit-Reset", 0))),
                       .Response = std::move(answer)};
      return std::unexpected(support::Typed(std::move(e)));
    }
    if (res->Header.Has("Retry-After") || answer.Detail.find("secondary rate limit") != std::string::npos) {
      AbuseRateLimitError e{.RetryAfter = std::nullopt, .Response = std::move(answer)};
      // Retry-After may also be an HTTP date. `stoi` rejects that, the fallback of -1 applies, and
      // `RetryAfter` stays empty while the error keeps its type.
      if (int after = HeaderInt(res->Header, "Retry-After", -1); after >= 0) e.RetryAfter = std::chrono::seconds(after);
      return std::unexpected(support::Typed(std::move(e)));
    }
  }
  return std::unexpected(support::Typed(std::move(answer)));
}

support::Result<std::vector<RepositoryRelease>> Client::ListReleases(std::string_view owner,
                                                                   std::string_view repo) const {
  auto body = Fetch(support::Sprintf("/repos/%s/%s/releases", PathSegment(owner), PathSegment(repo)));
  if (!body) return std::unexpected(body.error());
  return DecodeReleases(*body);
}

support::Result<RepositoryRelease> Client::GetReleaseByTag(std::string_view owner, std::string_view repo,
                                                           std::string_view tag) const {
  auto body = Fetch(
      support::Sprintf("/repos/%s/%s/releases/tags/%s", PathSegment(owner), PathSegment(repo), PathSegments(tag)));
  if (!body) return std::unexpected(body.error());
  try {
    json doc = json::parse(*body);
    // `find` on a JSON value that is not an object finds nothing, so without this check an array
    // would decode to a blank release.
    if (!doc.is_object()) return std::unexpected(support::New("decode release: not a JSON object"));
    return doc.get<RepositoryRelease>();
  } catch (const json::exception& e) {
    return std::unexpected(support::Errorf("decode release: %s", std::string(e.what())));
  }
}

}  // namespace cli::github
