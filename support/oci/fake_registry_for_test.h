// Tests only: an OCI registry (distribution API v2, in memory) on 127.0.0.1, optionally under
// a path prefix and demanding a bearer token, with a hook for other routes (a platform's
// preflight) and a log of the requests it saw.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http/http.h"
#include "support/oci/content.h"

namespace support::oci::testing {

// Serve handles each request against maps in memory, while the public methods let a test fill or
// inspect the same maps. One mutex guards the maps and the request log. Blobs are stored by digest
// alone, manifests by repository and reference.
class FakeRegistry {
 public:
  struct Options {
    std::string Prefix{};  // "/v1/oci": the API is served under "/v1/oci/v2/..."
    std::string Token{};   // when set, registry requests need "Authorization: Bearer <Token>"
    // Answers other requests; returns false to fall through to 404.
    std::function<bool(const http::ServerRequest&, http::ServerResponse&)> Other{};
  };

  explicit FakeRegistry(Options options) : opts_(std::move(options)) {
    // Started in the constructor's body, when all members already exist, since the handler uses
    // them through this. A failed start leaves server_ null.
    auto server = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) { Serve(req, res); });
    if (server) server_ = std::move(*server);
  }
  ~FakeRegistry() {
    // Stops the server before the members its handler uses are destroyed.
    if (server_) server_->Stop();
  }
  bool Running() const { return server_ != nullptr; }
  // Host and URL dereference server_, so check Running first.
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  std::string URL() const { return server_->URL(); }

  std::vector<std::string> Requests() const {
    std::lock_guard lock(mut_);
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // are logged.
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mut_);
    requests_.clear();
  }
  // Replaces a stored blob's bytes (as a broken storage would).
  void Corrupt(const std::string& digest, std::string bytes) {
    std::lock_guard lock(mut_);
    // The key stays the old digest, and Serve also sends that key as Docker-Content-Digest, so
    // only hashing the body reveals the change.
    blobs_[digest] = std::move(bytes);
  }
  // Stores the manifest under its digest and under the given reference, as an upload by PUT does,
  // so it can be fetched by tag or by digest.
  void PutManifest(const std::string& repo, const std::string& ref, const std::string& mediaType, const std::string& bytes) {
    std::lock_guard lock(mut_);
    std::string digest = Digest(bytes);
    manifests_[repo + "@" + digest] = {mediaType, bytes};
    if (ref != digest) manifests_[repo + "@" + ref] = {mediaType, bytes};
  }
  void PutBlob(const std::string& bytes) {
    std::lock_guard lock(mut_);
    blobs_[Digest(bytes)] = bytes;
  }
  // Answers a GET of this blob with a redirect to `url` (as registries hand downloads to storage).
  void RedirectBlob(const std::string& digest, std::string url) {
    std::lock_guard lock(mut_);
    redirects_[digest] = std::move(url);
  }
  bool HasBlob(const std::string& digest) const {
    std::lock_guard lock(mut_);
    return blobs_.contains(digest);
  }
  std::string ManifestDigest(const std::string& repo, const std::string& ref) const {
    std::lock_guard lock(mut_);
    auto it = manifests_.find(repo + "@" + ref);
    return it == manifests_.end() ? std::string() : Digest(it->second.second);
  }

 private:
  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    {
      // The lock ends with this block: the mutex is not recursive, and the Other hook called below
      // may use public methods that take it. Requests answered with 401 or 404 are logged too.
      std::lock_guard lock(mut_);
      requests_.push_back(req.Method + " " + req.Target);
    }
    std::string path = req.Path;
    std::string v2 = opts_.Prefix + "/v2/";
    if (!path.starts_with(v2)) {
      // The hook runs before the token check, so its routes need no token. With the prefix
      // "/v1/oci", a plain "/v2/..." path lands here as well.
      if (!opts_.Other || !opts_.Other(req, res)) res.Status = 404;
      return;
    }
    if (!opts_.Token.empty() && req.Header.Get("Authorization") != "Bearer " + opts_.Token) {
      res.Status = 401;
      res.Header.Set("WWW-Authenticate", "Bearer realm=\"" + URL() + "/token\",service=\"fake\"");
      res.Body = R"({"errors":[{"code":"UNAUTHORIZED"}]})";
      res.Header.Set("Content-Type", "application/json");
      return;
    }
    std::string rest = path.substr(v2.size());
    // Searching from the end lets a repository name contain the word itself as a path component.
    auto at = [&](const std::string& word) { return rest.rfind("/" + word + "/"); };
    std::lock_guard lock(mut_);
    if (std::size_t m = at("manifests"); m != std::string::npos) {
      // 11 is the length of "/manifests/". For "team/app/manifests/v1" m is 8, so the repository
      // is "team/app" and the reference starts at 19, "v1".
      std::string repo = rest.substr(0, m), ref = rest.substr(m + 11);
      if (req.Method == "PUT") {
        std::string mediaType = req.Header.Get("Content-Type");
        std::string digest = Digest(req.Body);
        manifests_[repo + "@" + digest] = {mediaType, req.Body};
        manifests_[repo + "@" + ref] = {mediaType, req.Body};
        res.Status = 201;
        res.Header.Set("Docker-Content-Digest", digest);
        res.Header.Set("Content-Type", "");
        return;
      }
      auto it = manifests_.find(repo + "@" + ref);
      if (it == manifests_.end()) {
        res.Status = 404;
        return;
      }
      res.Header.Set("Content-Type", it->second.first);
      res.Header.Set("Docker-Content-Digest", Digest(it->second.second));
      res.Body = it->second.second;
      return;
    }
    // The re-basing client drops the trailing "/" of ".../blobs/uploads/": both forms start one.
    if (std::size_t u = rest.find("/blobs/uploads"); u != std::string::npos) {
      std::string repo = rest.substr(0, u);
      if (req.Method == "POST") {
        res.Status = 202;
        // The first upload gets number 1. The location already has a query, so a client must add
        // its digest parameter to that query.
        res.Header.Set("Location", "/v2/" + repo + "/blobs/uploads/" + std::to_string(++uploads_) + "?_state=abc");
        res.Header.Set("Content-Type", "");
        return;
      }
      if (req.Method == "PUT") {
        std::string digest = req.Param("digest");
        // The digest is computed from the received body, so a wrong one gets 400 and nothing is
        // stored.
        if (Digest(req.Body) != digest) {
          res.Status = 400;
          res.Body = "digest invalid";
          return;
        }
        blobs_[digest] = req.Body;
        res.Status = 201;
        res.Header.Set("Content-Type", "");
        return;
      }
    }
    // Comes after the upload routes, whose paths also contain "/blobs/" and would be taken for a
    // digest such as "uploads/1".
    if (std::size_t b = at("blobs"); b != std::string::npos) {
      std::string digest = rest.substr(b + 7);
      // Looked up before the stored blobs, so a redirect works for a blob that is not held here.
      // Just GET is redirected; other methods are answered from blobs_.
      if (auto r = redirects_.find(digest); r != redirects_.end() && req.Method == "GET") {
        res.Status = 307;
        res.Header.Set("Location", r->second);
        res.Header.Set("Content-Type", "");
        return;
      }
      auto it = blobs_.find(digest);
      if (it == blobs_.end()) {
        res.Status = 404;
        return;
      }
      res.Header.Set("Content-Type", "application/octet-stream");
      res.Header.Set("Docker-Content-Digest", digest);
      res.Body = it->second;
      return;
    }
    // Reached by a bare "/v2/" too, so with a token set that path gives 401 without it and 404
    // with it.
    res.Status = 404;
  }

  Options opts_;
  std::unique_ptr<http::Server> server_;
  // Mutable so that const methods such as HasBlob can lock it.
  mutable std::mutex mut_;
  std::vector<std::string> requests_;
  std::map<std::string, std::string> blobs_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::pair<std::string, std::string>> manifests_;  // repo@ref -> (media type, bytes)
  std::atomic<int> uploads_{0};
};

}  // namespace support::oci::testing
