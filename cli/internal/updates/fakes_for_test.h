// Test fakes of the release services, for the tests of self-update only: one HTTPS server on
// 127.0.0.1 (certificate from a CA made at start) standing for GitHub's API, GitHub's download
// host and the release-list endpoint, archives built with libarchive, and a release key pair.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/internal/cache/cache.h"
#include "cli/internal/locks/locks.h"
#include "cli/internal/log/log.h"
#include "cli/internal/updates/updates.h"
#include "support/hash/hex.h"
#include "support/hash/sha256.h"
#include "support/http/http.h"

namespace cli::updates::testfakes {

namespace http = support::http;

// Kind decides which fields count: Data is written only for File, and Link is read only for the
// two link kinds.
struct ArchiveEntry {
  std::string Name{};
  std::string Data{};
  enum Type { File, Dir, Symlink, Hardlink, CharDevice } Kind = File;
  std::string Link{};  // target of a link
  unsigned Mode = 0755;
};

// An archive in memory: "zip" or "tar.gz".
inline std::string MakeArchive(const std::string& kind, const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  if (kind == "zip") {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  // libarchive writes into this fixed buffer and cannot grow it, so the room is estimated up
  // front: 1 MiB plus, for each entry, its data and 1024 bytes for headers and padding.
  std::size_t room = 1 << 20;
  for (const ArchiveEntry& e : entries) room += e.Data.size() + 1024;
  std::string out(room, '\0');
  size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const ArchiveEntry& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.Name.c_str());
    switch (e.Kind) {
      case ArchiveEntry::File:
        archive_entry_set_filetype(en, AE_IFREG);
        // The size has to be known before the header is written, since libarchive accepts no more
        // data for an entry than its header announces.
        archive_entry_set_size(en, static_cast<la_int64_t>(e.Data.size()));
        break;
      case ArchiveEntry::Dir: archive_entry_set_filetype(en, AE_IFDIR); break;
      case ArchiveEntry::Symlink:
        archive_entry_set_filetype(en, AE_IFLNK);
        archive_entry_set_symlink(en, e.Link.c_str());
        break;
      case ArchiveEntry::Hardlink:
        // Typed as a regular file with a link target, so that a reader looking only at the file
        // type would take it for a plain file.
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_hardlink(en, e.Link.c_str());
        break;
      case ArchiveEntry::CharDevice:
        archive_entry_set_filetype(en, AE_IFCHR);
        archive_entry_set_rdev(en, 0x0103);
        break;
    }
    archive_entry_set_perm(en, e.Mode);
    archive_write_header(a, en);
    if (e.Kind == ArchiveEntry::File && !e.Data.empty()) archive_write_data(a, e.Data.data(), e.Data.size());
    archive_entry_free(en);
  }
  // Closing writes the archive's trailer and flushes the gzip filter, so `used` is final only
  // after it; the buffer is cut to that length afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// An Ed25519 key pair; signs detached.
struct ReleaseKey {
  // The unique_ptr makes a ReleaseKey movable but not copyable, with one owner for the OpenSSL
  // key.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  static ReleaseKey Make() {
    ReleaseKey k;
    EVP_PKEY* p = nullptr;
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    // With p null, OpenSSL allocates the key here; ownership then passes to k.
    EVP_PKEY_keygen(c, &p);
    EVP_PKEY_CTX_free(c);
    k.key.reset(p);
    return k;
  }
  std::string PublicHex() const {
    // A raw Ed25519 public key is 32 bytes, so the result has 64 hex digits.
    unsigned char raw[32];
    size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key.get(), raw, &len);
    return support::hash::EncodeHex(std::span<const std::uint8_t>(raw, len));
  }
  std::string Sign(const std::string& msg) const {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs the message in a
    // single call instead of in updates.
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key.get());
    // An Ed25519 signature is 64 bytes. They are returned raw, not as hex, and may contain zero
    // bytes.
    std::string sig(64, '\0');
    size_t len = sig.size();
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(md);
    sig.resize(len);
    return sig;
  }
};

inline std::string Sha256Hex(const std::string& s) { return *support::hash::Sha256Hex(s); }

// One fake release: its tag and its assets' bytes by name. `Sums` and `Signature` are made
// from the assets unless a test sets them itself.
struct FakeRelease {
  std::string Tag{};
  std::map<std::string, std::string> Assets{};
  // When false, the release is missing from GitHub's list only: the lookup by tag, the fallback
  // list and the downloads still serve it.
  bool Listed = true;  // appears in GitHub's list
};

// Create one at a time: the constructor sets process-wide state (settings, executable path
// provider, environment), and the destructor resets the first two. A test adds releases, takes a
// context from Ctx, runs the updater and then asks for the requests and log text recorded.
class Fakes {
 public:
  Fakes() {
    // Proxy variables could send the requests away from the local server, and a token of the
    // developer or the CI job would change what AuthSeen reports. None of them is restored later.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    for (const char* v : {"VANTOREL_GITHUB_TOKEN", "GITHUB_TOKEN", "GH_TOKEN", "GITHUB_ACTIONS"}) unsetenv(v);
    // The process id separates test processes running at once, and the counter separates objects
    // within one process.
    home_ = std::filesystem::temp_directory_path() /
            ("vantorel-updates-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    // The update lock lives in the temporary folder the process started with; make sure it
    // is there even when another test removed it.
    std::filesystem::create_directories(std::filesystem::path(locks::CLIUpdateLock().Path()).parent_path());
    pki_ = *http::MakeTestPKI();
    key_ = ReleaseKey::Make();
    // The handler keeps a pointer to this object, so the object must stay in place while the
    // server runs.
    auto s = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& w) { Serve(r, w); },
                                 {.CertPEM = pki_.ServerCertPEM, .KeyPEM = pki_.ServerKeyPEM});
    server_ = std::move(*s);
    Settings st;
    // These addresses can be filled in only now, because they contain the URL of the started
    // server.
    st.GitHubAPIURL = server_->URL() + "/api";
    st.GitHubWebURL = server_->URL() + "/web";
    st.Owner = "acme";
    st.Repo = "cli";
    st.FallbackURL = server_->URL() + "/fallback";
    st.ChecksumAsset = "checksums.txt";
    st.ReleasePublicKeyHex = key_.PublicHex();
    st.CABundlePEM = pki_.CACertPEM;
    // Limits low enough for a test to exceed with a small archive: 8 MiB unpacked and 100 entries.
    st.MaxUnpackedBytes = 8 << 20;
    st.MaxEntries = 100;
    SetSettings(st);
    // Only the bin directory is created, not the executable; a test that needs the file has to
    // write it.
    running_ = (home_ / "bin" / "vantorel").string();
    std::filesystem::create_directories(home_ / "bin");
    SetExecutablePathProvider([this]() -> support::Result<std::string> { return running_; });
  }
  ~Fakes() {
    // Must come first: members are destroyed in reverse order, so the mutex, releases and log that
    // Serve uses would go before server_ does.
    server_->Stop();
    SetExecutablePathProvider({});
    SetSettings(BuildSettings());
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Adds a release whose checksums list every asset, signed with the release key.
  void AddRelease(FakeRelease r) {
    // Needs no lock yet, as r is still private to this call and key_ does not change after
    // construction.
    Sign(r);
    std::lock_guard lock(mu_);
    releases_.push_back(std::move(r));
  }
  // Replaces one asset and re-makes the release's checksums and signature.
  void SetAsset(const std::string& tag, const std::string& name, std::string bytes) {
    std::lock_guard lock(mu_);
    FakeRelease& r = Release(tag);
    // Sign fills in only what is missing, so both old files must go or they would still describe
    // the replaced asset. If `name` is "checksums.txt" itself, the given bytes stay and only the
    // signature is made anew.
    r.Assets.erase("checksums.txt");
    r.Assets.erase("checksums.txt.sig");
    r.Assets[name] = std::move(bytes);
    Sign(r);
  }
  // Takes no lock, because SetAsset calls it while holding the mutex, which is not recursive. The
  // reference becomes invalid when AddRelease makes the vector grow.
  FakeRelease& Release(const std::string& tag) {
    for (FakeRelease& r : releases_) {
      if (r.Tag == tag) return r;
    }
    throw std::runtime_error("no release " + tag);
  }

  // How GitHub's API answers instead of the releases (empty: normally).
  std::function<void(http::ServerResponse&)> GitHubFailure;
  // Answers a request before anything else when it returns true (a hostile host's answers).
  std::function<bool(const http::ServerRequest&, http::ServerResponse&)> Override;
  bool FallbackUp = true;
  bool DirectDownloadsUp = true;  // the download host of ".../releases/download/..."
  std::string FallbackLinkScheme = "https";

  // Compares with the logged request target, from its first character: "/api/" counts the GitHub
  // API calls and "/mirror/" the downloads through fallback links.
  int Requests(const std::string& prefix) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const std::string& p : log_) n += p.starts_with(prefix) ? 1 : 0;
    return n;
  }
  int AllRequests() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(log_.size());
  }
  // Holds the header of the latest request under "/api/" only; fallback and download requests
  // leave it as it was.
  std::string AuthSeen() const {
    std::lock_guard lock(mu_);
    return lastAuth_;
  }

  std::string URL() const { return server_->URL(); }
  const std::string& RunningExe() const { return running_; }
  const std::filesystem::path& Home() const { return home_; }
  const ReleaseKey& Key() const { return key_; }

  // A context with the CLI version and a logger writing into `Logged()`.
  support::Context Ctx(const std::string& version = "1.0.0", const std::string& level = "debug") {
    // The logger shares ownership of the text, so a context may outlive this object and still log.
    auto sink = logged_;
    auto logger = log::New().WithLevel(level).WithWriter([sink](std::string_view t) { sink->append(t); });
    return log::WithLogger(support::WithValue(support::Background(), cache::VersionContextKey, version), logger);
  }
  std::string Logged() const { return *logged_; }

 private:
  void Sign(FakeRelease& r) const {
    std::string sums;
    // Each line is the hash, two spaces and the name, as sha256sum prints it. The sums are taken
    // before the checksum file is added, so it does not list itself.
    for (const auto& [name, bytes] : r.Assets) sums += Sha256Hex(bytes) + "  " + name + "\n";
    if (!r.Assets.contains("checksums.txt")) r.Assets["checksums.txt"] = sums;
    // Signs the checksum text as stored, including one a test supplied, so it has to follow the
    // line that fills it in.
    if (!r.Assets.contains("checksums.txt.sig")) r.Assets["checksums.txt.sig"] = key_.Sign(r.Assets["checksums.txt"]);
  }
  nlohmann::json ReleaseJSON(const FakeRelease& r) const {
    nlohmann::json assets = nlohmann::json::array();
    // Ids restart at 1 for each release and follow the order of the names, so they are not unique
    // across releases and shift when an asset is added.
    int id = 1;
    for (const auto& [name, bytes] : r.Assets) {
      assets.push_back({{"id", id++},
                        {"name", name},
                        {"size", bytes.size()},
                        {"browser_download_url",
                         server_->URL() + "/web/acme/cli/releases/download/" + r.Tag + "/" + name}});
    }
    return {{"tag_name", r.Tag}, {"name", r.Tag}, {"draft", false}, {"prerelease", false}, {"assets", assets}};
  }

  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    // Held for the whole request. Override and GitHubFailure therefore run under it and must not
    // call methods that lock it, such as Requests or AddRelease.
    std::lock_guard lock(mu_);
    // Logged before any answer is chosen, so requests that Override handles or that end in an
    // error count too.
    log_.push_back(req.Target);
    if (Override && Override(req, res)) return;
    const std::string& p = req.Path;
    if (p.starts_with("/api/")) {
      // Recorded ahead of GitHubFailure, so a test can still see which credentials came with a
      // request that was made to fail.
      lastAuth_ = req.Header.Get("Authorization");
      if (GitHubFailure) return GitHubFailure(res);
      if (p == "/api/repos/acme/cli/releases") {
        nlohmann::json list = nlohmann::json::array();
        for (const FakeRelease& r : releases_) {
          if (r.Listed) list.push_back(ReleaseJSON(r));
        }
        res.Body = list.dump();
        res.Header.Set("Content-Type", "application/json");
        return;
      }
      const std::string tagPrefix = "/api/repos/acme/cli/releases/tags/";
      if (p.starts_with(tagPrefix)) {
        // Listed is not checked here, so a release hidden from the list can still be found by its
        // exact tag.
        for (const FakeRelease& r : releases_) {
          if (r.Tag == p.substr(tagPrefix.size())) {
            res.Body = ReleaseJSON(r).dump();
            return;
          }
        }
      }
      // Reached for an unknown tag as well as for any other API path.
      res.Status = 404;
      res.Body = R"({"message":"Not Found"})";
      return;
    }
    if (p == "/fallback") {
      if (!FallbackUp) {
        res.Status = 503;
        return;
      }
      if (req.Param("action") == "list") {
        nlohmann::json list = nlohmann::json::array();
        // Includes unlisted releases, which lets a test tell from the outcome which of the two
        // lists was used.
        for (const FakeRelease& r : releases_) list.push_back(ReleaseJSON(r));
        res.Body = list.dump();
        return;
      }
      if (req.Param("action") == "download") {
        for (const FakeRelease& r : releases_) {
          if (r.Tag == req.Param("tag") && r.Assets.contains(req.Param("asset"))) {
            std::string base = server_->URL();
            if (FallbackLinkScheme != "https") base.replace(0, 5, FallbackLinkScheme);
            res.Body = nlohmann::json{{"url", base + "/mirror/" + r.Tag + "/" + req.Param("asset")}}.dump();
            return;
          }
        }
        res.Status = 404;
        return;
      }
    }
    const std::string dl = "/web/acme/cli/releases/download/";
    const std::string mirror = "/mirror/";
    // Stays empty when no prefix matches or direct downloads are switched off; an empty text has
    // no slash, so the request ends in the 404 below. An unknown fallback action gets there the
    // same way.
    std::string rest;
    if (p.starts_with(dl) && DirectDownloadsUp) rest = p.substr(dl.size());
    if (p.starts_with(mirror)) rest = p.substr(mirror.size());
    // Splits at the first slash: "v1.2.0/cli.zip" gives the tag "v1.2.0" and the asset "cli.zip".
    // A tag containing a slash could not be served.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
      for (const FakeRelease& r : releases_) {
        auto it = r.Assets.find(rest.substr(slash + 1));
        if (r.Tag == rest.substr(0, slash) && it != r.Assets.end()) {
          res.Body = it->second;
          res.Header.Set("Content-Type", "application/octet-stream");
          return;
        }
      }
    }
    res.Status = 404;
  }

  // Shared by all objects of the process, so each gets a different number and thus its own home
  // folder.
  static inline std::atomic<int> counter_{0};
  std::filesystem::path home_;
  http::TestPKI pki_;
  ReleaseKey key_;
  std::unique_ptr<http::Server> server_;
  // Mutable so that const readers such as Requests can lock it; it guards the releases, the
  // request log and the last header against the server's handler.
  mutable std::mutex mu_;
  std::vector<FakeRelease> releases_;
  std::vector<std::string> log_;
  std::string lastAuth_;
  std::string running_;
  std::shared_ptr<std::string> logged_ = std::make_shared<std::string>();
};

}  // namespace cli::updates::testfakes
