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
// Pull requests, labels, comments, comparisons and git data are the calls the CI integration
// makes; `Paginate` is the one paging helper: it asks for page numbers on the client's own base
// URL (taken from the "next" relation of the Link header), never for a URL the answer names, so
// the token stays with the API origin.
//
// Thread-safety: a `Client` is an immutable value; calls may run on several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// A release to create: `Prerelease` is sent only when true, `MakeLatest` only when non-empty.
// Without a draft flag the release is published at once.
struct NewRelease {
  std::string TagName{};
  std::string TargetCommitish{};
  std::string Name{};
  std::string Body{};
  bool Prerelease = false;
  std::string MakeLatest{};
};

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

// ---- Pull requests, issues, labels, comparisons and git data ----

struct Label {
  std::int64_t ID = 0;
  std::string Name{};
  std::optional<std::string> Description{};  // absent: GitHub sent none
  std::string Color{};
};

struct PullRequestBranch {
  std::string Label{};
  std::string Ref{};
  std::string SHA{};
};

struct PullRequest {
  std::int64_t Number = 0;
  std::string State{};
  std::string Title{};
  std::string Body{};
  std::string HTMLURL{};
  std::string URL{};
  PullRequestBranch Head{};
  PullRequestBranch Base{};
  std::vector<Label> Labels{};
  std::optional<bool> MaintainerCanModify{};
};

struct NewPullRequest {
  std::string Title{};
  std::string Head{};
  std::string Base{};
  std::string Body{};
  bool MaintainerCanModify = true;
};

struct CommitFile {
  std::string SHA{};
  std::string Filename{};
  std::string Status{};
};

struct IssueComment {
  std::int64_t ID = 0;
  std::string Body{};
  std::string HTMLURL{};
};

struct ReviewComment {
  std::string Body{};
  std::string Path{};
  int Line = 0;
  std::string CommitID{};
};

struct GitObject {
  std::string Type{};
  std::string SHA{};
};

struct Reference {
  std::string Ref{};
  GitObject Object{};
};

// An entry of a tree to create. A deletion is sent with "sha": null; otherwise exactly one of
// `SHA` and `Content` is sent.
struct NewTreeEntry {
  std::string Path{};
  std::string Mode{};  // "100644", "100755", "120000", …
  std::string Type = "blob";
  std::optional<std::string> SHA{};
  std::optional<std::string> Content{};
  bool Delete = false;
};

struct Tree {
  std::string SHA{};
};

struct Commit {
  std::string SHA{};
  std::string Message{};
  Tree TreeRef{};
  std::vector<std::string> Parents{};  // their SHAs
};

struct Blob {
  std::string SHA{};
};

// The page number of the "next" relation of a Link header; 0 when there is none.
int NextPage(std::string_view link);

void from_json(const nlohmann::json& j, Label& l);
void from_json(const nlohmann::json& j, PullRequest& pr);
void from_json(const nlohmann::json& j, CommitFile& f);
void from_json(const nlohmann::json& j, IssueComment& c);

class Client {
 public:
  explicit Client(ClientOptions options) : opts_(std::move(options)) {}
  // GET /repos/{owner}/{repo}/releases: the first page, as GitHub orders it.
  support::Result<std::vector<RepositoryRelease>> ListReleases(std::string_view owner, std::string_view repo) const;
  // GET /repos/{owner}/{repo}/releases/tags/{tag}. The route takes the tag as the rest of the
  // path, so a path-prefixed tag ("sdk/go/v1.4.0") keeps its slashes; each part is escaped.
  support::Result<RepositoryRelease> GetReleaseByTag(std::string_view owner, std::string_view repo,
                                                     std::string_view tag) const;
  // POST /repos/{owner}/{repo}/releases.
  support::Result<RepositoryRelease> CreateRelease(std::string_view owner, std::string_view repo,
                                                   const NewRelease& release) const;
  // PATCH /repos/{owner}/{repo}/releases/{id} with the record's tag, target, name, body, draft
  // and pre-release fields.
  support::Result<RepositoryRelease> EditRelease(std::string_view owner, std::string_view repo, std::int64_t id,
                                                 const RepositoryRelease& release) const;
  const ClientOptions& Options() const { return opts_; }

  // Pull requests. `ListPullRequests` pages through every open pull request (with `head`
  // "owner:ref" when given); `ListPullRequestFiles` through every file, 100 a page.
  support::Result<std::vector<PullRequest>> ListPullRequests(std::string_view owner, std::string_view repo,
                                                             std::string_view head = {}) const;
  support::Result<PullRequest> GetPullRequest(std::string_view owner, std::string_view repo, std::int64_t number) const;
  support::Result<PullRequest> CreatePullRequest(std::string_view owner, std::string_view repo,
                                                 const NewPullRequest& pr) const;
  // Sends the title, body, state, base branch and maintainer-can-modify of `pr`.
  support::Result<PullRequest> EditPullRequest(std::string_view owner, std::string_view repo, std::int64_t number,
                                               const PullRequest& pr) const;
  support::Result<std::vector<CommitFile>> ListPullRequestFiles(std::string_view owner, std::string_view repo,
                                                                std::int64_t number) const;
  support::Error CreateReviewComment(std::string_view owner, std::string_view repo, std::int64_t number,
                                     const ReviewComment& comment) const;

  // Labels. `ListLabels` pages through every label of the repository.
  support::Result<std::vector<Label>> ListLabels(std::string_view owner, std::string_view repo) const;
  support::Result<Label> CreateLabel(std::string_view owner, std::string_view repo, const Label& label) const;
  support::Result<Label> EditLabel(std::string_view owner, std::string_view repo, std::string_view name,
                                   const Label& label) const;
  support::Error AddLabelsToIssue(std::string_view owner, std::string_view repo, std::int64_t number,
                                  const std::vector<std::string>& names) const;
  support::Error RemoveLabelForIssue(std::string_view owner, std::string_view repo, std::int64_t number,
                                     std::string_view name) const;

  // Issue comments. `ListIssueComments` reads the first page only (GitHub's default size).
  support::Result<IssueComment> CreateIssueComment(std::string_view owner, std::string_view repo, std::int64_t number,
                                                   std::string_view body) const;
  support::Result<std::vector<IssueComment>> ListIssueComments(std::string_view owner, std::string_view repo,
                                                               std::int64_t number) const;
  support::Error DeleteIssueComment(std::string_view owner, std::string_view repo, std::int64_t id) const;

  // The files of every page of base...head, 100 a page.
  support::Result<std::vector<CommitFile>> CompareCommitFiles(std::string_view owner, std::string_view repo,
                                                              std::string_view base, std::string_view head) const;

  // Git data. Reference names are full ("refs/heads/x").
  support::Result<Reference> GetRef(std::string_view owner, std::string_view repo, std::string_view ref) const;
  support::Result<Reference> CreateRef(std::string_view owner, std::string_view repo, std::string_view ref,
                                       std::string_view sha) const;
  support::Result<Reference> UpdateRef(std::string_view owner, std::string_view repo, std::string_view ref,
                                       std::string_view sha, bool force) const;
  support::Result<Tree> CreateTree(std::string_view owner, std::string_view repo, std::string_view baseTree,
                                   const std::vector<NewTreeEntry>& entries) const;
  support::Result<Commit> GetCommit(std::string_view owner, std::string_view repo, std::string_view sha) const;
  support::Result<Commit> CreateCommit(std::string_view owner, std::string_view repo, std::string_view message,
                                       std::string_view tree, const std::vector<std::string>& parents) const;
  // Stores bytes of any kind as a blob (sent in Base64).
  support::Result<Blob> CreateBlob(std::string_view owner, std::string_view repo, std::string_view bytes) const;

  // One answer of the API: the body and the headers of a 2xx response.
  struct Answer {
    int StatusCode = 0;
    std::string Body{};
    std::string Link{};  // the "Link" header
  };
  // Sends one request to the API base (`path` begins with "/", may hold a query); a JSON body
  // when `body` is not empty. Answers other than 2xx are errors as described above.
  support::Result<Answer> Send(std::string_view method, const std::string& path, const std::string& body = {}) const;
  // Requests `path` page after page (`per_page`, then `page` from the "next" relation of each
  // answer's Link header) and hands each body to `page`, until GitHub names no next page.
  support::Error Paginate(const std::string& path, int perPage,
                          const std::function<support::Error(const std::string& body)>& page) const;

 private:
  support::Result<std::string> Fetch(const std::string& path) const;
  ClientOptions opts_;
};

}  // namespace cli::github
