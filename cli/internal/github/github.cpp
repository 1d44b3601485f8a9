#include "cli/internal/github/github.h"

#include <nlohmann/json.hpp>

#include "support/format.h"
#include "support/http/http.h"

namespace cli::github {
namespace {

namespace http = support::http;
using nlohmann::json;

template <class T>
void Read(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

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

// A path segment escaped for a URL path.
std::string PathSegment(std::string_view s) {
  std::string out = http::QueryEscape(s);
  // '+' means a space in a query only; in a path it stands for itself.
  std::string fixed;
  for (char c : out) fixed += c == '+' ? std::string("%20") : std::string(1, c);
  return fixed;
}

std::string DetailOf(const std::string& body) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_object()) {
    if (auto it = doc.find("message"); it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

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

void to_json(json& j, const ReleaseAsset& a) {
  j = json::object();
  Write(j, "id", a.ID);
  Write(j, "url", a.URL);
  Write(j, "name", a.Name);
  Write(j, "label", a.Label);
  Write(j, "content_type", a.ContentType);
  Write(j, "state", a.State);
  Write(j, "size", a.Size);
  Write(j, "download_count", a.DownloadCount);
  Write(j, "created_at", a.CreatedAt);
  Write(j, "updated_at", a.UpdatedAt);
  Write(j, "browser_download_url", a.BrowserDownloadURL);
}

void from_json(const json& j, ReleaseAsset& a) {
  Read(j, "id", a.ID);
  Read(j, "url", a.URL);
  Read(j, "name", a.Name);
  Read(j, "label", a.Label);
  Read(j, "content_type", a.ContentType);
  Read(j, "state", a.State);
  Read(j, "size", a.Size);
  Read(j, "download_count", a.DownloadCount);
  Read(j, "created_at", a.CreatedAt);
  Read(j, "updated_at", a.UpdatedAt);
  Read(j, "browser_download_url", a.BrowserDownloadURL);
}

void to_json(json& j, const RepositoryRelease& r) {
  j = json::object();
  Write(j, "id", r.ID);
  Write(j, "tag_name", r.TagName);
  Write(j, "target_commitish", r.TargetCommitish);
  Write(j, "name", r.Name);
  Write(j, "body", r.Body);
  Write(j, "draft", r.Draft);
  Write(j, "prerelease", r.Prerelease);
  Write(j, "created_at", r.CreatedAt);
  Write(j, "published_at", r.PublishedAt);
  Write(j, "url", r.URL);
  Write(j, "html_url", r.HTMLURL);
  Write(j, "assets_url", r.AssetsURL);
  Write(j, "upload_url", r.UploadURL);
  Write(j, "tarball_url", r.TarballURL);
  Write(j, "zipball_url", r.ZipballURL);
  j["assets"] = r.Assets;
}

void from_json(const json& j, RepositoryRelease& r) {
  Read(j, "id", r.ID);
  Read(j, "tag_name", r.TagName);
  Read(j, "target_commitish", r.TargetCommitish);
  Read(j, "name", r.Name);
  Read(j, "body", r.Body);
  Read(j, "draft", r.Draft);
  Read(j, "prerelease", r.Prerelease);
  Read(j, "created_at", r.CreatedAt);
  Read(j, "published_at", r.PublishedAt);
  Read(j, "url", r.URL);
  Read(j, "html_url", r.HTMLURL);
  Read(j, "assets_url", r.AssetsURL);
  Read(j, "upload_url", r.UploadURL);
  Read(j, "tarball_url", r.TarballURL);
  Read(j, "zipball_url", r.ZipballURL);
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

std::string RateLimitError::Message() const {
  return WithDetail(support::Sprintf("%s %s: %s", Method, URL, Status), Detail);
}

std::string AbuseRateLimitError::Message() const {
  return WithDetail(support::Sprintf("%s %s: %s", Method, URL, Status), Detail);
}

std::string ErrorResponse::Message() const {
  return WithDetail(support::Sprintf("%s %s: %s", Method, URL, Status), Detail);
}

support::Result<std::string> Client::Fetch(const std::string& path) const {
  const std::string url = opts_.BaseURL + path;
  http::Client client({.Timeout = opts_.Timeout, .CABundlePEM = opts_.CABundlePEM});
  http::Request req{.URL = url};
  req.Header.Set("Accept", "application/vnd.github+json");
  req.Header.Set("X-GitHub-Api-Version", "2022-11-28");
  if (!opts_.Token.empty()) req.Header.Set("Authorization", "Bearer " + opts_.Token);
  support::Result<http::Response> res = client.Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode == 200) return std::move(res->Body);

  const std::string detail = DetailOf(res->Body);
  if (res->StatusCode == 403 || res->StatusCode == 429) {
    if (res->Header.Has("X-RateLimit-Remaining") && HeaderInt(res->Header, "X-RateLimit-Remaining", -1) == 0) {
      RateLimitError e{.Limit = HeaderInt(res->Header, "X-RateLimit-Limit", 0),
                       .Remaining = 0,
                       .Reset = std::chrono::system_clock::time_point(
                           std::chrono::seconds(HeaderInt(res->Header, "X-RateLimit-Reset", 0))),
                       .Method = "GET",
                       .URL = url,
                       .Status = res->Status,
                       .Detail = detail};
      return std::unexpected(support::Typed(std::move(e)));
    }
    const bool secondary = res->Header.Has("Retry-After") || detail.find("secondary rate limit") != std::string::npos;
    if (secondary) {
      AbuseRateLimitError e{.Method = "GET", .URL = url, .Status = res->Status, .Detail = detail};
      if (int after = HeaderInt(res->Header, "Retry-After", -1); after >= 0) e.RetryAfter = std::chrono::seconds(after);
      return std::unexpected(support::Typed(std::move(e)));
    }
  }
  ErrorResponse e{.StatusCode = res->StatusCode, .Method = "GET", .URL = url, .Status = res->Status, .Detail = detail};
  return std::unexpected(support::Typed(std::move(e)));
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
      support::Sprintf("/repos/%s/%s/releases/tags/%s", PathSegment(owner), PathSegment(repo), PathSegment(tag)));
  if (!body) return std::unexpected(body.error());
  try {
    json doc = json::parse(*body);
    if (!doc.is_object()) return std::unexpected(support::New("decode release: not a JSON object"));
    return doc.get<RepositoryRelease>();
  } catch (const json::exception& e) {
    return std::unexpected(support::Errorf("decode release: %s", std::string(e.what())));
  }
}

}  // namespace cli::github
