// The pull-request, issue, label, comparison and git-data calls of the client, and paging.
#include <nlohmann/json.hpp>

#include "cli/internal/github/github.h"
#include "cli/internal/github/path.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/text/base64.h"

namespace cli::github {
namespace {

using nlohmann::json;

using detail::PathSegment;
using detail::PathSegments;

// Escapes owner and name as one segment each, so a slash inside either cannot add a path level.
std::string RepoPath(std::string_view owner, std::string_view repo) {
  return "/repos/" + PathSegment(owner) + "/" + PathSegment(repo);
}

// Absent and null keys leave the member's default in place; a value of another type throws, and
// `Decode` or `All` reports it.
template <class T>
void Get(const json& j, const char* key, T& out) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
}

// `what` names the expected record in the error text: a malformed label body gives "decode label:
// <reason>". Syntax errors and wrongly typed fields both end here, as both derive from
// `json::exception`.
template <class T>
support::Result<T> Decode(const std::string& body, const char* what) {
  try {
    return json::parse(body).get<T>();
  } catch (const json::exception& e) {
    return std::unexpected(support::Errorf("decode %s: %s", std::string(what), std::string(e.what())));
  }
}

// A null `body` stands for a request without one, which is why the GET calls pass nullptr. An
// empty object is not null and is sent as "{}". A failure from `Send` is passed on unchanged, so
// callers can still recognise the rate-limit types.
template <class T>
support::Result<T> SendDecode(const Client& c, std::string_view method, const std::string& path, const json& body,
                              const char* what) {
  support::Result<Client::Answer> a = c.Send(method, path, body.is_null() ? std::string() : body.dump());
  if (!a) return std::unexpected(a.error());
  return Decode<T>(a->Body, what);
}

// Does not look at the body of a successful answer, so it suits calls answered with no content,
// where `Decode` would fail on the empty text. The default `body` is JSON null, so nothing is
// sent.
support::Error SendOnly(const Client& c, std::string_view method, const std::string& path, const json& body = {}) {
  support::Result<Client::Answer> a = c.Send(method, path, body.is_null() ? std::string() : body.dump());
  return a ? support::Error() : a.error();
}

// Collects the items of each page into one vector, in the order the pages arrive. `arrayKey` names
// the member holding the list when the page is an object, as "files" is for comparisons; a page
// without that member is a decode error.
template <class T>
support::Result<std::vector<T>> All(const Client& c, const std::string& path, int perPage, const char* what,
                                    const char* arrayKey = nullptr) {
  std::vector<T> out;
  support::Error err = c.Paginate(path, perPage, [&](const std::string& body) -> support::Error {
    try {
      json doc = json::parse(body);
      const json& list = arrayKey ? doc.at(arrayKey) : doc;
      // A null list counts as an empty page, and paging goes on.
      if (list.is_null()) return {};
      for (const json& item : list) out.push_back(item.get<T>());
    } catch (const json::exception& e) {
      // The exception is caught inside the callback and returned as an error, which makes
      // `Paginate` stop.
      return support::Errorf("decode %s: %s", std::string(what), std::string(e.what()));
    }
    return {};
  });
  // An error on a later page discards the items gathered so far, so a caller never takes part of a
  // listing for the whole.
  if (err) return std::unexpected(err);
  return out;
}

// An unset description is left out, while an empty one is sent as "".
json LabelBody(const Label& l) {
  json body{{"name", l.Name}};
  if (l.Description) body["description"] = *l.Description;
  if (!l.Color.empty()) body["color"] = l.Color;
  return body;
}

}  // namespace

// Walks the comma-separated relations until one is marked rel="next". For
// `<...?per_page=100&page=3>; rel="next"` the text between the angle brackets is searched,
// "&page=" is found and the result is 3.
int NextPage(std::string_view link) {
  while (!link.empty()) {
    std::size_t comma = link.find(',');
    std::string_view part = link.substr(0, comma);
    if (part.find("rel=\"next\"") != std::string_view::npos) {
      std::size_t lt = part.find('<'), gt = part.find('>');
      if (lt == std::string_view::npos || gt == std::string_view::npos || gt < lt) return 0;
      std::string_view url = part.substr(lt + 1, gt - lt - 1);
      // The leading "?" or "&" is part of the key so that "per_page=100" is not taken for the page
      // number.
      for (std::string_view key : {"?page=", "&page="}) {
        if (std::size_t at = url.find(key); at != std::string_view::npos) {
          int n = 0;
          // The cast is needed because `isdigit` is undefined for negative char values. A
          // parameter without digits leaves `n` at 0, which ends the paging.
          for (std::size_t i = at + key.size(); i < url.size() && std::isdigit(static_cast<unsigned char>(url[i])); ++i) {
            // Checked before the multiplication, so `n` can reach at most 10000009 and the int
            // cannot overflow.
            if (n > 1000000) return 0;
            n = n * 10 + (url[i] - '0');
          }
          return n;
        }
      }
      // A next relation without a page parameter counts as no next page.
      return 0;
    }
    if (comma == std::string_view::npos) break;
    link.remove_prefix(comma + 1);
  }
  return 0;
}

// The converters stand in `cli::github` and not in the unnamed namespace because nlohmann::json
// finds them by argument-dependent lookup on the record type. Those the header does not declare,
// such as this one, must come before the converters here that use them.
void from_json(const json& j, PullRequestBranch& b) {
  Get(j, "label", b.Label);
  Get(j, "ref", b.Ref);
  Get(j, "sha", b.SHA);
}

void from_json(const json& j, GitObject& o) {
  Get(j, "type", o.Type);
  Get(j, "sha", o.SHA);
}

void from_json(const json& j, Reference& r) {
  Get(j, "ref", r.Ref);
  Get(j, "object", r.Object);
}

void from_json(const json& j, Tree& t) { Get(j, "sha", t.SHA); }
void from_json(const json& j, Blob& b) { Get(j, "sha", b.SHA); }

void from_json(const json& j, Commit& c) {
  Get(j, "sha", c.SHA);
  Get(j, "message", c.Message);
  Get(j, "tree", c.TreeRef);
  // The parents arrive as objects, of which only the SHA is kept; one without "sha" adds an empty
  // string. The loop appends, so it relies on `c` starting with no parents, as it does under
  // `get<T>()`.
  if (auto it = j.find("parents"); it != j.end() && it->is_array()) {
    for (const json& p : *it) c.Parents.push_back(p.value("sha", ""));
  }
}

void from_json(const json& j, Label& l) {
  Get(j, "id", l.ID);
  Get(j, "name", l.Name);
  // Set only for a string, so a null description stays distinct from an empty one.
  if (auto it = j.find("description"); it != j.end() && it->is_string()) l.Description = it->get<std::string>();
  Get(j, "color", l.Color);
}

void from_json(const json& j, PullRequest& pr) {
  Get(j, "number", pr.Number);
  Get(j, "state", pr.State);
  Get(j, "title", pr.Title);
  Get(j, "body", pr.Body);
  Get(j, "html_url", pr.HTMLURL);
  Get(j, "url", pr.URL);
  Get(j, "head", pr.Head);
  Get(j, "base", pr.Base);
  Get(j, "labels", pr.Labels);
  // Stays unset when GitHub sends null or nothing, and `EditPullRequest` then leaves the setting
  // alone.
  if (auto it = j.find("maintainer_can_modify"); it != j.end() && it->is_boolean()) pr.MaintainerCanModify = it->get<bool>();
}

void from_json(const json& j, CommitFile& f) {
  Get(j, "sha", f.SHA);
  Get(j, "filename", f.Filename);
  Get(j, "status", f.Status);
}

void from_json(const json& j, IssueComment& c) {
  Get(j, "id", c.ID);
  Get(j, "body", c.Body);
  Get(j, "html_url", c.HTMLURL);
}

// Asks for pages one at a time and hands each body over before requesting the next. An error from
// a request or from `page` ends the loop at once, when earlier pages have already been handed
// over.
support::Error Client::Paginate(const std::string& path, int perPage,
                                const std::function<support::Error(const std::string& body)>& page) const {
  // The path may already hold a query: "/repos/o/r/labels" continues with "?per_page=100&page=1",
  // while ".../pulls?state=open" continues with "&per_page=100&page=1".
  const char sep = path.find('?') == std::string::npos ? '?' : '&';
  int number = 1;
  for (;;) {
    support::Result<Answer> a = Send("GET", support::Sprintf("%s%cper_page=%d&page=%d", path, sep, perPage, number));
    if (!a) return a.error();
    if (support::Error err = page(a->Body)) return err;
    // `NextPage` gives 0 on the last page, which is below any page number and so ends the loop.
    // The same test stops a Link header that names the current or an earlier page from looping
    // forever.
    int next = NextPage(a->Link);
    // A next page must move forward; anything else ends the listing.
    if (next <= number) return {};
    number = next;
  }
}

support::Result<std::vector<PullRequest>> Client::ListPullRequests(std::string_view owner, std::string_view repo,
                                                                   std::string_view head) const {
  std::string path = RepoPath(owner, repo) + "/pulls?state=open";
  // `head` is a query value and not a path part, hence `QueryEscape` instead of `PathSegment`.
  if (!head.empty()) path += "&head=" + support::http::QueryEscape(head);
  return All<PullRequest>(*this, path, 100, "pull requests");
}

support::Result<PullRequest> Client::GetPullRequest(std::string_view owner, std::string_view repo,
                                                    std::int64_t number) const {
  return SendDecode<PullRequest>(*this, "GET", RepoPath(owner, repo) + "/pulls/" + std::to_string(number), nullptr,
                                 "pull request");
}

// The maintainer flag is sent even when false, since the record's own default is true.
support::Result<PullRequest> Client::CreatePullRequest(std::string_view owner, std::string_view repo,
                                                       const NewPullRequest& pr) const {
  json body{{"title", pr.Title},
            {"head", pr.Head},
            {"base", pr.Base},
            {"body", pr.Body},
            {"maintainer_can_modify", pr.MaintainerCanModify}};
  return SendDecode<PullRequest>(*this, "POST", RepoPath(owner, repo) + "/pulls", body, "pull request");
}

// Title and body are sent even when empty, so `pr` should be a record read from GitHub and then
// changed; a blank one would clear both texts. Labels and the head branch are not sent; labels
// have calls of their own.
support::Result<PullRequest> Client::EditPullRequest(std::string_view owner, std::string_view repo, std::int64_t number,
                                                     const PullRequest& pr) const {
  json body{{"title", pr.Title}, {"body", pr.Body}};
  if (!pr.State.empty()) body["state"] = pr.State;
  if (!pr.Base.Ref.empty()) body["base"] = pr.Base.Ref;
  if (pr.MaintainerCanModify) body["maintainer_can_modify"] = *pr.MaintainerCanModify;
  return SendDecode<PullRequest>(*this, "PATCH", RepoPath(owner, repo) + "/pulls/" + std::to_string(number), body,
                                 "pull request");
}

// The target is sent even when empty, unlike in `EditRelease`.
support::Result<RepositoryRelease> Client::CreateRelease(std::string_view owner, std::string_view repo,
                                                       const NewRelease& release) const {
  json body{{"tag_name", release.TagName},
            {"target_commitish", release.TargetCommitish},
            {"name", release.Name},
            {"body", release.Body}};
  if (release.Prerelease) body["prerelease"] = true;
  if (!release.MakeLatest.empty()) body["make_latest"] = release.MakeLatest;
  return SendDecode<RepositoryRelease>(*this, "POST", RepoPath(owner, repo) + "/releases", body, "release");
}

// The draft and pre-release flags are sent whatever their value. A record built from scratch has
// `Draft` false, and sending it for a draft would publish the release, so start from the record as
// read.
support::Result<RepositoryRelease> Client::EditRelease(std::string_view owner, std::string_view repo, std::int64_t id,
                                                     const RepositoryRelease& release) const {
  json body{{"tag_name", release.TagName}, {"name", release.Name},      {"body", release.Body},
            {"draft", release.Draft},      {"prerelease", release.Prerelease}};
  if (!release.TargetCommitish.empty()) body["target_commitish"] = release.TargetCommitish;
  return SendDecode<RepositoryRelease>(*this, "PATCH", RepoPath(owner, repo) + "/releases/" + std::to_string(id), body,
                                       "release");
}

support::Result<std::vector<CommitFile>> Client::ListPullRequestFiles(std::string_view owner, std::string_view repo,
                                                                      std::int64_t number) const {
  return All<CommitFile>(*this, RepoPath(owner, repo) + "/pulls/" + std::to_string(number) + "/files", 100,
                         "pull request files");
}

// `Path` and `Line` name a place in the commit `CommitID`. The comment GitHub creates is not
// returned.
support::Error Client::CreateReviewComment(std::string_view owner, std::string_view repo, std::int64_t number,
                                           const ReviewComment& c) const {
  json body{{"body", c.Body}, {"path", c.Path}, {"line", c.Line}, {"commit_id", c.CommitID}};
  return SendOnly(*this, "POST", RepoPath(owner, repo) + "/pulls/" + std::to_string(number) + "/comments", body);
}

support::Result<std::vector<Label>> Client::ListLabels(std::string_view owner, std::string_view repo) const {
  return All<Label>(*this, RepoPath(owner, repo) + "/labels", 100, "labels");
}

support::Result<Label> Client::CreateLabel(std::string_view owner, std::string_view repo, const Label& label) const {
  return SendDecode<Label>(*this, "POST", RepoPath(owner, repo) + "/labels", LabelBody(label), "label");
}

support::Result<Label> Client::EditLabel(std::string_view owner, std::string_view repo, std::string_view name,
                                         const Label& label) const {
  // The label is named by the path; the body renames it only when asked ("new_name").
  json body = json::object();
  // `body` starts as an empty object and not as null, so an edit that changes nothing still sends
  // "{}".
  if (label.Name != name) body["new_name"] = label.Name;
  if (label.Description) body["description"] = *label.Description;
  if (!label.Color.empty()) body["color"] = label.Color;
  return SendDecode<Label>(*this, "PATCH", RepoPath(owner, repo) + "/labels/" + PathSegment(name), body, "label");
}

// Pull requests are issues to GitHub, so a pull request's number works here and in the comment
// calls below.
support::Error Client::AddLabelsToIssue(std::string_view owner, std::string_view repo, std::int64_t number,
                                        const std::vector<std::string>& names) const {
  return SendOnly(*this, "POST", RepoPath(owner, repo) + "/issues/" + std::to_string(number) + "/labels",
                  json{{"labels", names}});
}

// Any status outside 2xx is an error, so a 404 for a label the issue does not carry reaches the
// caller as an `ErrorResponse`.
support::Error Client::RemoveLabelForIssue(std::string_view owner, std::string_view repo, std::int64_t number,
                                           std::string_view name) const {
  return SendOnly(*this, "DELETE",
                  RepoPath(owner, repo) + "/issues/" + std::to_string(number) + "/labels/" + PathSegment(name));
}

support::Result<IssueComment> Client::CreateIssueComment(std::string_view owner, std::string_view repo,
                                                         std::int64_t number, std::string_view body) const {
  return SendDecode<IssueComment>(*this, "POST", RepoPath(owner, repo) + "/issues/" + std::to_string(number) + "/comments",
                                  json{{"body", std::string(body)}}, "issue comment");
}

// Goes through `SendDecode` and not `All`, so the Link header is not followed. The answer must be
// a JSON array, or decoding fails.
support::Result<std::vector<IssueComment>> Client::ListIssueComments(std::string_view owner, std::string_view repo,
                                                                     std::int64_t number) const {
  return SendDecode<std::vector<IssueComment>>(
      *this, "GET", RepoPath(owner, repo) + "/issues/" + std::to_string(number) + "/comments", nullptr, "issue comments");
}

// The comment's own id addresses it; the issue number plays no part in this route.
support::Error Client::DeleteIssueComment(std::string_view owner, std::string_view repo, std::int64_t id) const {
  return SendOnly(*this, "DELETE", RepoPath(owner, repo) + "/issues/comments/" + std::to_string(id));
}

// Branch names keep their slashes on both sides of the three dots: "main" and "feature/x" give
// "/compare/main...feature/x".
support::Result<std::vector<CommitFile>> Client::CompareCommitFiles(std::string_view owner, std::string_view repo,
                                                                    std::string_view base, std::string_view head) const {
  return All<CommitFile>(*this,
                         RepoPath(owner, repo) + "/compare/" + PathSegments(base) + "..." + PathSegments(head), 100,
                         "comparison", "files");
}

// These routes expect the name without its "refs/" prefix: "refs/heads/x" becomes "heads/x", and a
// name already in that form passes through unchanged.
static std::string RefPath(std::string_view ref) {
  if (ref.starts_with("refs/")) ref.remove_prefix(5);
  return PathSegments(ref);
}

// Reading one reference uses the singular "git/ref"; `CreateRef` and `UpdateRef` use the plural.
support::Result<Reference> Client::GetRef(std::string_view owner, std::string_view repo, std::string_view ref) const {
  return SendDecode<Reference>(*this, "GET", RepoPath(owner, repo) + "/git/ref/" + RefPath(ref), nullptr, "reference");
}

// The full name goes in the body here, "refs/" included, so `RefPath` must not be applied.
support::Result<Reference> Client::CreateRef(std::string_view owner, std::string_view repo, std::string_view ref,
                                             std::string_view sha) const {
  return SendDecode<Reference>(*this, "POST", RepoPath(owner, repo) + "/git/refs",
                               json{{"ref", std::string(ref)}, {"sha", std::string(sha)}}, "reference");
}

// Without `force`, GitHub refuses a move that is not a fast-forward, and the refusal comes back as
// an error.
support::Result<Reference> Client::UpdateRef(std::string_view owner, std::string_view repo, std::string_view ref,
                                             std::string_view sha, bool force) const {
  return SendDecode<Reference>(*this, "PATCH", RepoPath(owner, repo) + "/git/refs/" + RefPath(ref),
                               json{{"sha", std::string(sha)}, {"force", force}}, "reference");
}

// A change is built in the order blobs, tree, commit, reference, since each step needs the SHA the
// step before it returned.
support::Result<Tree> Client::CreateTree(std::string_view owner, std::string_view repo, std::string_view baseTree,
                                         const std::vector<NewTreeEntry>& entries) const {
  json list = json::array();
  for (const NewTreeEntry& e : entries) {
    json item{{"path", e.Path}, {"mode", e.Mode}, {"type", e.Type}};
    // `Delete` wins over `SHA`, and `SHA` over `Content`. The deletion needs an explicit null, so
    // the key cannot simply be left out.
    if (e.Delete) {
      item["sha"] = nullptr;
    } else if (e.SHA) {
      item["sha"] = *e.SHA;
    } else {
      // An entry with neither `SHA` nor `Content` becomes an empty file.
      item["content"] = e.Content.value_or("");
    }
    list.push_back(std::move(item));
  }
  json body{{"tree", std::move(list)}};
  // Without a base the new tree holds only the given entries; with one, paths not listed are
  // carried over.
  if (!baseTree.empty()) body["base_tree"] = std::string(baseTree);
  return SendDecode<Tree>(*this, "POST", RepoPath(owner, repo) + "/git/trees", body, "tree");
}

support::Result<Commit> Client::GetCommit(std::string_view owner, std::string_view repo, std::string_view sha) const {
  return SendDecode<Commit>(*this, "GET", RepoPath(owner, repo) + "/git/commits/" + PathSegment(sha), nullptr,
                            "commit");
}

// An empty `parents` is sent as [] and makes a root commit. No branch moves until `UpdateRef` or
// `CreateRef` points at the new SHA.
support::Result<Commit> Client::CreateCommit(std::string_view owner, std::string_view repo, std::string_view message,
                                             std::string_view tree, const std::vector<std::string>& parents) const {
  json body{{"message", std::string(message)}, {"tree", std::string(tree)}, {"parents", parents}};
  return SendDecode<Commit>(*this, "POST", RepoPath(owner, repo) + "/git/commits", body, "commit");
}

support::Result<Blob> Client::CreateBlob(std::string_view owner, std::string_view repo, std::string_view bytes) const {
  // JSON strings must be valid UTF-8, so arbitrary bytes have to travel as Base64.
  json body{{"content", support::text::EncodeBase64(bytes)}, {"encoding", "base64"}};
  return SendDecode<Blob>(*this, "POST", RepoPath(owner, repo) + "/git/blobs", body, "blob");
}

namespace detail {

std::string PathSegment(std::string_view s) {
  // Dots are unreserved characters that ordinary escaping keeps, so these two segments are handled
  // first. Only a whole segment matches; "v1..2" takes the normal way.
  if (s == "." || s == "..") return s == "." ? "%2E" : "%2E%2E";
  std::string out;
  // '+' means a space in a query only; in a path it stands for itself.
  for (char c : support::http::QueryEscape(s)) out += c == '+' ? std::string("%20") : std::string(1, c);
  return out;
}

// Escapes piece by piece and puts the slashes back: "sdk/go/v1.4.0" takes three rounds. Leading,
// trailing and doubled slashes are kept, as the empty pieces between them go through the loop too.
std::string PathSegments(std::string_view s) {
  std::string out;
  for (;;) {
    std::size_t slash = s.find('/');
    out += PathSegment(s.substr(0, slash));
    if (slash == std::string_view::npos) break;
    out += '/';
    s.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace detail
}  // namespace cli::github
