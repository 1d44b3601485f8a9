// Release lookup and download.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/internal/cache/cache.h"
#include "cli/internal/updates/updates.h"
#include "support/fs/fs.h"
#include "support/hash/hex.h"
#include "support/hash/sha256.h"
#include "support/http/http.h"
#include "support/url/url.h"

namespace cli::updates {

// Found by the JSON library through argument-dependent lookup, so this pair has to stay in the
// namespace of ReleaseCache. The key names here and in from_json must agree.
void to_json(nlohmann::json& j, const ReleaseCache& c) { j = nlohmann::json{{"Repo", c.Repo}, {"Release", c.Release}}; }
void from_json(const nlohmann::json& j, ReleaseCache& c) {
  // A missing key leaves the field as it was instead of throwing.
  if (auto it = j.find("Repo"); it != j.end()) it->get_to(c.Repo);
  if (auto it = j.find("Release"); it != j.end()) it->get_to(c.Release);
}

namespace {

namespace http = support::http;
namespace text = support::text;
using std::chrono::milliseconds;

// Shared by both lookups: a newly published release may go unnoticed for up to a minute after a
// cached answer.
constexpr auto kCacheDuration = std::chrono::seconds(60);

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: passing a negative char to tolower is undefined
  // behaviour.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The first asset of the first release whose lower-cased name contains the architecture.
std::optional<github::ReleaseAsset> MatchAsset(const github::RepositoryRelease& r, std::string_view arch) {
  // Both sides are lower-cased, so "Linux_amd64" finds vantorel_linux_amd64.zip. This is a
  // substring test and the first hit wins, so the architecture text must be specific enough to
  // pick out one asset.
  const std::string want = Lower(arch);
  for (const github::ReleaseAsset& a : r.Assets) {
    if (Lower(a.Name).find(want) != std::string::npos) return a;
  }
  return std::nullopt;
}

http::Client NewClient(milliseconds timeout) {
  // The client is built per call and so reads the current settings. No token is passed, unlike in
  // githubClient, so release downloads and fallback requests are made without it.
  return http::Client({.Timeout = timeout, .CABundlePEM = GetSettings().CABundlePEM, .HTTPSOnly = true});
}

template <class T>
cache::FileCache<T> OpenCache(const support::Context& ctx, std::string key, std::string ns) {
  // The namespace keeps the two lookups apart, since they store different value types. If the
  // cache cannot be opened, a default-constructed one is returned, so a cache problem does not
  // fail the lookup.
  auto c = cache::NewFileCache<T>(
      ctx, {.Key = std::move(key), .Namespace = std::move(ns), .PerCLIVersion = true, .Duration = kCacheDuration, .Now = {}});
  return c ? std::move(*c) : cache::FileCache<T>();
}

// Go's text form of a whole number of seconds: "45s", "1m30s", "2h0m5s".
std::string DurationText(std::chrono::seconds d) {
  long long s = d.count();
  // Negative durations are shown as "0s".
  if (s < 0) s = 0;
  // For 3690 seconds h is 1, the remaining 90 seconds give m = 1 and sec = 30, and the text is
  // "1h1m30s". Once hours are shown, zero minutes are written too.
  const long long h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
  if (h > 0) return support::Sprintf("%dh%dm%ds", h, m, sec);
  if (m > 0) return support::Sprintf("%dm%ds", m, sec);
  return support::Sprintf("%ds", sec);
}

std::string RFC1123Local(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // localtime_r fills the caller's buffer, so concurrent calls do not share the static result that
  // localtime uses.
  localtime_r(&tt, &tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %Z", &tm);
  return std::string(buf, n);
}

// Two origins are equal when scheme, host and port all match; checkReleaseURL relies on this
// comparison.
struct Origin {
  std::string scheme, host, port;
  friend bool operator==(const Origin&, const Origin&) = default;
};
Origin OriginOf(const support::url::URL& u) {
  // Case is folded and a missing port is filled in, so GitHub.com without a port and github.com
  // with port 443 compare equal under https. Schemes other than https get 80.
  return {Lower(u.Scheme), Lower(u.Host), u.Port.empty() ? (Lower(u.Scheme) == "https" ? "443" : "80") : u.Port};
}

// A file created on the first chunk of a 200 answer (or after it when the body is empty).
struct FileSink {
  std::string path;
  // -1 means no file is open. Open does nothing while one is open, but after Close it truncates
  // the file, which is how downloadCLI starts a second attempt from zero.
  int fd = -1;
  support::Error Open() {
    if (fd >= 0) return {};
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return support::fs::MakePathError("open", path, errno);
    return {};
  }
  support::Error Write(std::string_view chunk) {
    if (support::Error err = Open()) return err;
    while (!chunk.empty()) {
      // A short write is normal: only the bytes taken are dropped from the chunk and the rest is
      // tried again.
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return support::fs::MakePathError("write", path, errno);
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  support::Error Close() {
    if (fd < 0) return {};
    int rc = ::close(fd);
    // Cleared even when close fails, because the descriptor must not be closed a second time by
    // the destructor.
    fd = -1;
    if (rc != 0) return support::fs::MakePathError("close", path, errno);
    return {};
  }
  ~FileSink() {
    if (fd >= 0) ::close(fd);
  }
};

// The unescaped last element of the URL's path, refused when it could name anything but a
// file inside the download folder.
support::Result<std::string> AssetFileName(const std::string& assetURL) {
  auto u = support::url::Parse(assetURL);
  if (!u) return std::unexpected(u.error());
  const std::string& path = u->Path;
  // Takes the text after the last slash, or the whole path when it has none.
  auto unescaped = support::url::PathUnescape(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
  if (!unescaped) return std::unexpected(unescaped.error());
  const std::string& name = *unescaped;
  // Checked after unescaping, because an escaped slash or an escaped pair of dots only becomes
  // visible then. Without this the joined path in downloadCLI could leave its folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
    return std::unexpected(support::Errorf("refusing to save the download of %s under the name %q", assetURL, name));
  }
  return name;
}

}  // namespace

std::string githubToken() {
  // The first variable that is set and not empty wins, so an empty VANTOREL_GITHUB_TOKEN does not
  // hide GITHUB_TOKEN.
  for (const char* name : {"VANTOREL_GITHUB_TOKEN", "GITHUB_TOKEN", "GH_TOKEN"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

github::Client githubClient(milliseconds timeout) {
  const Settings& s = GetSettings();
  return github::Client(
      {.Timeout = timeout, .Token = githubToken(), .BaseURL = s.GitHubAPIURL, .CABundlePEM = s.CABundlePEM});
}

// Turns the two rate limit errors into messages with advice while still wrapping the original;
// other errors pass through unchanged.
support::Error describeGitHubError(const support::Error& err) {
  if (const auto* rl = support::As<github::RateLimitError>(err)) {
    std::string hint = "retry after " + RFC1123Local(rl->Reset);
    // A limit of 60 gives both pieces of advice, token first; a limit of 5000 gives only the retry
    // time.
    if (rl->Limit <= 60) hint = "set GITHUB_TOKEN to authenticate, or " + hint;
    return support::Errorf("GitHub API rate limit exceeded (%d requests/hour; %s): %w", rl->Limit, hint, err);
  }
  if (const auto* ab = support::As<github::AbuseRateLimitError>(err)) {
    std::vector<std::string> hints;
    // This error type is not judged by a limit number, so the token advice depends on whether one
    // is set.
    if (githubToken().empty()) hints.emplace_back("set GITHUB_TOKEN to authenticate");
    if (ab->RetryAfter) hints.push_back("retry after " + DurationText(*ab->RetryAfter));
    if (hints.empty()) return support::Errorf("GitHub API rate limit exceeded (secondary limit): %w", err);
    std::string joined;
    // With both hints the text reads "set GITHUB_TOKEN to authenticate, or retry after 1m30s".
    for (const std::string& h : hints) joined += (joined.empty() ? "" : ", or ") + h;
    return support::Errorf("GitHub API rate limit exceeded (secondary limit; %s): %w", joined, err);
  }
  return err;
}

// Stands in for the GitHub release list when the API fails. The body goes through the same release
// type, so callers can search either list in the same way.
support::Result<std::vector<github::RepositoryRelease>> fetchReleasesFromFallback(milliseconds timeout) {
  auto res = NewClient(timeout).Get(GetSettings().FallbackURL + "?action=list");
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("fallback list failed: %s", res->Status));
  auto releases = github::DecodeReleases(res->Body);
  if (!releases) return std::unexpected(support::Errorf("fallback list decode: %w", releases.error()));
  return releases;
}

// Asks the fallback endpoint for another link to the same asset. Tag and asset name are taken from
// the GitHub URL, so the caller needs no release data. The link is returned unchecked; downloadCLI
// tests it before use.
support::Result<std::string> getFallbackDownloadURL(const std::string& assetURL, milliseconds timeout) {
  auto u = support::url::Parse(assetURL);
  if (!u) return std::unexpected(u.error());
  std::vector<std::string> pieces;
  std::string_view path = u->Path;
  for (std::size_t start = 0;;) {
    std::size_t slash = path.find('/', start);
    pieces.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The path /owner/repo/releases/download/v1.2.3/file.zip splits into seven pieces, the first one
  // empty because of the leading slash. The tag is the second to last piece and the asset name the
  // last.
  if (pieces.size() < 7) return std::unexpected(support::Errorf("unexpected GitHub asset URL format: %s", assetURL));
  auto tag = support::url::PathUnescape(pieces[pieces.size() - 2]);
  auto asset = support::url::PathUnescape(pieces.back());
  if (!tag) return std::unexpected(tag.error());
  if (!asset) return std::unexpected(asset.error());
  // The pieces were unescaped first, so escaping them here for the query does not encode them
  // twice.
  const std::string target = support::Sprintf("%s?action=download&tag=%s&asset=%s", GetSettings().FallbackURL,
                                              http::QueryEscape(*tag), http::QueryEscape(*asset));
  auto res = NewClient(timeout).Get(target);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("fallback download failed: %s", res->Status));
  // With exceptions turned off, a bad body gives a discarded value instead of a throw. The url
  // type is tested as well, because value() below would throw on a number or null.
  nlohmann::json doc = nlohmann::json::parse(res->Body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || (doc.contains("url") && !doc["url"].is_string())) {
    return std::unexpected(support::Errorf("fallback download decode: %w", support::New("invalid JSON object")));
  }
  std::string link = doc.value("url", "");
  // Covers both an empty url and an object without one, for which value() supplies the empty
  // default.
  if (link.empty()) return std::unexpected(support::New("fallback returned empty download URL"));
  return link;
}

// Accepts a URL only when it is https and on a known origin or host. install tests the first URL
// before making a folder, and downloadCLI tests both the asset URL and any fallback link.
support::Error checkReleaseURL(const std::string& url) {
  auto u = support::url::Parse(url);
  const Settings& s = GetSettings();
  // A URL that does not parse skips both loops and ends in the refusal.
  if (u && u->Scheme == "https") {
    const Origin want = OriginOf(*u);
    for (const std::string* base : {&s.GitHubWebURL, &s.GitHubAPIURL, &s.FallbackURL}) {
      auto b = support::url::Parse(*base);
      // Scheme, host and port must all match, while the path is not compared. A configured base
      // that is not https never admits anything.
      if (b && b->Scheme == "https" && OriginOf(*b) == want) return {};
    }
    // These entries are compared by host name alone.
    for (const std::string& host : s.ReleaseHosts)
      if (Lower(host) == want.host) return {};
  }
  // Query values are removed from the message, as a download link may carry credentials there.
  return support::Errorf("refusing to download %s: it is not on the release hosts", http::RedactQueryValues(url));
}

// Tries the asset URL once, then once more through a fallback link, and returns the path of the
// saved file. The digest is computed while the bytes arrive and is written to sha256Hex only on
// success; a null pointer turns hashing off.
support::Result<std::string> downloadCLI(const std::string& dir, const std::string& assetURL, int timeoutSeconds,
                                         std::uint64_t maxBytes, std::string* sha256Hex) {
  auto name = AssetFileName(assetURL);
  if (!name) return std::unexpected(name.error());
  if (support::Error err = checkReleaseURL(assetURL)) return std::unexpected(err);
  const std::uint64_t cap = GetSettings().MaxDownloadBytes;
  // The smaller non-zero bound applies. With a cap of 100, a declared 40 gives 40, while a
  // declared 300 or 0 gives 100; with a cap of 0, a declared 40 gives 40.
  const std::uint64_t limit = maxBytes > 0 && (cap == 0 || maxBytes < cap) ? maxBytes : cap;
  const milliseconds timeout = std::chrono::seconds(timeoutSeconds);
  http::Client client = NewClient(timeout);
  FileSink sink{.path = dir + "/" + *name};
  std::optional<support::hash::Sha256> hasher;
  auto fetch = [&](const std::string& url) -> support::Result<http::Response> {
    // Each attempt gets a new hasher, so bytes from a failed first attempt do not enter the digest
    // of the second.
    if (sha256Hex) {
      auto h = support::hash::Sha256::New();
      if (!h) return std::unexpected(h.error());
      hasher.emplace(std::move(*h));
    }
    http::Request req{.URL = url};
    req.MaxSinkBytes = limit;
    req.BodySink = [&](std::string_view chunk) -> support::Error {
      // Hash and file are fed the same chunks, so the digest covers the received bytes without
      // reading the file again.
      if (hasher) hasher->Write(chunk);
      return sink.Write(chunk);
    };
    return client.Do(req);
  };

  support::Result<http::Response> res = fetch(assetURL);
  // A download cut short by its bound is final: the endpoint's link serves the same asset.
  if (!res && support::Is(res.error(), http::ErrBodyTooLarge)) {
    return std::unexpected(support::Errorf("failed to download artifact: more than %d bytes", static_cast<long long>(limit)));
  }
  // Both a transport error and an unexpected status lead to the fallback link.
  if (!res || res->StatusCode != 200) {
    auto link = getFallbackDownloadURL(assetURL, timeout);
    if (link && !link->starts_with("https://")) {
      link = std::unexpected(support::Errorf("fallback returned a link that is not https: %s", *link));
    }
    if (link) {
      if (support::Error err = checkReleaseURL(*link)) link = std::unexpected(err);
    }
    // When no usable link is found, the first attempt's failure is reported, as it explains why
    // the fallback was needed at all.
    if (!link) {
      if (!res) return std::unexpected(res.error());
      return std::unexpected(support::Errorf("failed to download artifact: %s", res->Status));
    }
    (void)sink.Close();  // a 2xx answer other than 200 may have begun the file: start it over
    // The sink is closed by now, so the first chunk opens the file again with truncation and
    // nothing of the first attempt remains.
    res = fetch(*link);
    if (!res && support::Is(res.error(), http::ErrBodyTooLarge)) {
      return std::unexpected(support::Errorf("failed to download artifact: more than %d bytes", static_cast<long long>(limit)));
    }
    if (!res) return std::unexpected(res.error());
  }
  // Needed for the second attempt, whose status has not been tested yet.
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("failed to download artifact: %s", res->Status));
  if (support::Error err = sink.Open()) return std::unexpected(err);  // an empty body still makes the file
  // Closed before the path is returned, so a late write error fails the download instead of being
  // lost.
  if (support::Error err = sink.Close()) return std::unexpected(err);
  if (sha256Hex) {
    auto digest = hasher->Sum();
    if (!digest) return std::unexpected(digest.error());
    *sha256Hex = support::hash::EncodeHex(std::span<const std::uint8_t>(digest->data(), digest->size()));
  }
  return sink.path;
}

std::string directAssetURL(const text::SemVer& version, std::string_view artifactArch) {
  const Settings& s = GetSettings();
  // Version 1.2.3 and "Linux_AMD64" give the tag v1.2.3 and the file vantorel_linux_amd64.zip. The
  // path has the seven pieces that getFallbackDownloadURL expects.
  return support::Sprintf("%s/%s/%s/releases/download/v%s/vantorel_%s.zip", s.GitHubWebURL, s.Owner, s.Repo,
                          version.String(), Lower(artifactArch));
}

// Asks the cache, then the GitHub API, then the fallback list. An empty optional means the lists
// were readable but no release has an asset for this architecture.
support::Result<std::optional<ReleaseAndAsset>> getLatestRelease(const support::Context& ctx,
                                                                 std::string_view artifactArch, milliseconds timeout) {
  github::Client gh = githubClient(timeout);
  auto c = OpenCache<ReleaseCache>(ctx, std::string(artifactArch), "getLatestReleaseGitHub");
  // The cache key is the architecture, so the stored asset already fits and needs no matching.
  if (auto hit = c.Get()) return ReleaseAndAsset{(*hit)->Repo, (*hit)->Release};

  const Settings& s = GetSettings();
  auto releases = gh.ListReleases(s.Owner, s.Repo);
  if (!releases) {
    auto fallback = fetchReleasesFromFallback(timeout);
    // The GitHub error is reported, not the fallback's, because it can carry rate limit advice.
    if (!fallback) return std::unexpected(describeGitHubError(releases.error()));
    releases = std::move(fallback);
  }
  for (const github::RepositoryRelease& r : *releases) {
    // The list order decides: a newer release without a matching asset is passed over in favour of
    // the next one that has it. Only a match is stored, so an empty result is looked up again next
    // time.
    if (auto asset = MatchAsset(r, artifactArch)) {
      (void)c.Store(std::make_shared<ReleaseCache>(ReleaseCache{r, *asset}));
      return ReleaseAndAsset{r, *asset};
    }
  }
  return std::nullopt;
}

support::Result<std::optional<ReleaseAndAsset>> getReleaseForVersion(const support::Context& ctx,
                                                                     std::string_view artifactArch,
                                                                     milliseconds timeout,
                                                                     const text::SemVer& version) {
  const std::string tag = "v" + version.String();
  github::Client gh = githubClient(timeout);
  // The whole release is cached under its tag rather than one asset, so a single entry serves
  // every architecture and matching is done on each call.
  auto c = OpenCache<github::RepositoryRelease>(ctx, tag, "repository-release");
  github::RepositoryRelease release;
  if (auto hit = c.Get()) {
    release = **hit;
  } else {
    const Settings& s = GetSettings();
    auto fromGitHub = gh.GetReleaseByTag(s.Owner, s.Repo, tag);
    if (fromGitHub) {
      release = std::move(*fromGitHub);
    } else {
      auto list = fetchReleasesFromFallback(timeout);
      if (!list) return std::unexpected(describeGitHubError(fromGitHub.error()));
      auto it = std::find_if(list->begin(), list->end(), [&](const auto& r) { return r.TagName == tag; });
      // The list was read but lacks the tag, so the message names both facts and wraps the API
      // failure.
      if (it == list->end()) {
        return std::unexpected(
            support::Errorf("release %s not found in fallback cache (which only holds recent releases); GitHub API "
                            "lookup failed: %w",
                            tag, describeGitHubError(fromGitHub.error())));
      }
      release = *it;
    }
    (void)c.Store(std::make_shared<github::RepositoryRelease>(release));
  }
  if (auto asset = MatchAsset(release, artifactArch)) return ReleaseAndAsset{release, *asset};
  return std::nullopt;
}

support::Result<std::optional<text::SemVer>> GetLatestVersion(const support::Context& ctx,
                                                              std::string_view artifactArch) {
  // The timeout of one second keeps this version query short; Update and InstallVersion choose
  // their own longer or caller-given limits.
  auto latest = getLatestRelease(ctx, artifactArch, std::chrono::seconds(1));
  if (!latest) return std::unexpected(latest.error());
  if (!*latest) return std::nullopt;
  auto v = text::ParseSemVer((*latest)->Release.TagName);
  if (!v) return std::unexpected(v.error());
  return *v;
}

// Gives a version only when it is strictly newer: 1.4.0 against 1.3.0 returns 1.4.0, while equal
// or older returns an empty optional. currentVersion is parsed only after a release was found.
support::Result<std::optional<text::SemVer>> GetNewerVersion(const support::Context& ctx,
                                                             std::string_view artifactArch,
                                                             std::string_view currentVersion) {
  auto latest = GetLatestVersion(ctx, artifactArch);
  if (!latest) return std::unexpected(latest.error());
  if (!*latest) return std::nullopt;
  auto current = text::ParseSemVer(currentVersion);
  if (!current) return std::unexpected(current.error());
  if (**latest > *current) return *latest;
  return std::nullopt;
}

}  // namespace cli::updates
