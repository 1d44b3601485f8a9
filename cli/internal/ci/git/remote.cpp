/*
 * Lists, fetches and pushes refs of the "origin" remote through libgit2. Each operation builds a
 * new remote object with Origin and puts a Session on its own stack, which the library's callbacks
 * reach through a raw pointer. The Session carries the token in and the refused refs out, so it
 * must stay alive and in place until the network call returns. Fetching lists the remote's refs
 * first, in a connection of its own, to give a clear message for a missing one.
 */
#include "cli/internal/ci/git/remote.h"

#include "cli/internal/ci/git/git.h"
#include "cli/internal/git/libgit.h"
#include "support/format.h"

namespace cli::ci::git {
namespace {

namespace lib = cli::git::lib;

// State of one connection. auth is borrowed from the caller, answered records that the token was
// already offered, and rejected collects "ref: status" texts during a push.
struct Session {
  const RemoteAuth* auth;
  bool answered = false;
  std::vector<std::string> rejected;
};

// Offers the token to the server. GIT_PASSTHROUGH tells the library to act as if no callback were
// set, so a remote that needs no login still works without a token.
int Credentials(git_credential** out, const char* url, const char* /*userFromURL*/, unsigned int allowed,
                void* payload) {
  auto* s = static_cast<Session*>(payload);
  if (s->auth->Token.empty()) return GIT_PASSTHROUGH;
  // One answer per connection: the library asks again after every refusal.
  if (s->answered) {
    git_error_set_str(GIT_ERROR_NET, "authentication failed");
    return GIT_EAUTH;
  }
  std::string u = url ? url : "";
  // The token is sent only if the server accepts a user name and password, the URL is https and
  // its host is the one the token belongs to. A plain http URL or another host gets nothing.
  if (!(allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) || !u.starts_with("https://") || HostOf(u) != s->auth->Host) {
    return GIT_PASSTHROUGH;
  }
  s->answered = true;
  return git_credential_userpass_plaintext_new(out, "gen", s->auth->Token.c_str());
}

int PushStatus(const char* ref, const char* status, void* payload) {
  // A null status means the server accepted the ref. Refusals are stored and 0 is still returned,
  // because another value would abort the push before the remaining refs are reported.
  if (status) static_cast<Session*>(payload)->rejected.push_back(std::string(ref) + ": " + status);
  return 0;
}

// The struct is returned by value, but its payload keeps pointing at s, so the caller's Session
// must outlive every use of it.
git_remote_callbacks Callbacks(Session& s) {
  git_remote_callbacks cb;
  git_remote_init_callbacks(&cb, GIT_REMOTE_CALLBACKS_VERSION);
  cb.credentials = Credentials;
  cb.push_update_reference = PushStatus;
  cb.payload = &s;
  return cb;
}

}  // namespace

support::Result<lib::Remote> Origin(git_repository* repo);

support::Error HasOrigin(git_repository* repo) {
  auto r = Origin(repo);
  return r ? support::Error() : r.error();
}

support::Result<lib::Remote> Origin(git_repository* repo) {
  // The URL straight from the configuration: the library's lookup by name leaks memory in the
  // version Debian ships (a regular-expression match over the configuration is never freed).
  git_config* raw = nullptr;
  int rc = git_repository_config_snapshot(&raw, repo);
  lib::Config cfg(raw);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  // The string belongs to the configuration snapshot, so cfg has to live until the remote has been
  // created from it.
  const char* url = nullptr;
  if (rc = git_config_get_string(&url, raw, "remote.origin.url"); rc != 0) {
    return std::unexpected(support::New("remote not found"));
  }
  git_remote* remote = nullptr;
  git_remote_create_options opts;
  git_remote_create_options_init(&opts, GIT_REMOTE_CREATE_OPTIONS_VERSION);
  opts.repository = repo;
  // url.<base>.insteadOf rewrites are not applied: reading them leaks in that version too.
  opts.flags = GIT_REMOTE_CREATE_SKIP_INSTEADOF | GIT_REMOTE_CREATE_SKIP_DEFAULT_FETCHSPEC;
  if (rc = git_remote_create_with_opts(&remote, url, &opts); rc != 0) return std::unexpected(lib::LastError(rc));
  return lib::Remote(remote);
}

namespace {

struct Heads {
  std::vector<std::pair<std::string, std::string>> refs;  // name, hash
};

// Connects, copies the advertised refs and disconnects. The copies are needed because the array
// from git_remote_ls belongs to the remote, which is gone when this returns.
support::Result<Heads> List(git_repository* repo, const RemoteAuth& auth, int direction) {
  auto remote = Origin(repo);
  if (!remote) return std::unexpected(remote.error());
  Session s{&auth, false, {}};
  git_remote_callbacks cb = Callbacks(s);
  int rc = git_remote_connect(remote->get(), static_cast<git_direction>(direction), &cb, nullptr, nullptr);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  const git_remote_head** heads = nullptr;
  size_t count = 0;
  rc = git_remote_ls(&heads, &count, remote->get());
  if (rc != 0) {
    // Taken before disconnecting, which could replace the library's last error.
    support::Error err = lib::LastError(rc);
    git_remote_disconnect(remote->get());
    return std::unexpected(err);
  }
  Heads out;
  for (size_t i = 0; i < count; ++i) out.refs.emplace_back(heads[i]->name, lib::Hex(heads[i]->oid));
  git_remote_disconnect(remote->get());
  return out;
}

}  // namespace

// Expects the full name, such as "refs/heads/main". An empty string means the remote lacks the
// ref, while an error means it could not be asked.
support::Result<std::string> RemoteRefHash(git_repository* repo, const RemoteAuth& auth, const std::string& ref) {
  auto heads = List(repo, auth, GIT_DIRECTION_PUSH);
  if (!heads) return std::unexpected(heads.error());
  for (const auto& [name, hash] : heads->refs) {
    if (name == ref) return hash;
  }
  return std::string();
}

support::Error FetchRefspec(git_repository* repo, const RemoteAuth& auth, const std::string& refspec) {
  std::string spec = refspec.starts_with('+') ? refspec.substr(1) : refspec;
  std::string src = spec.substr(0, spec.find(':'));
  auto heads = List(repo, auth, GIT_DIRECTION_FETCH);
  if (!heads) return heads.error();
  bool found = false;
  for (const auto& h : heads->refs) found = found || h.first == src;
  if (!found) return support::Errorf("couldn't find remote ref %s", src);
  auto remote = Origin(repo);
  if (!remote) return remote.error();
  // A new Session is needed here, since the one used in List has already given its single answer.
  Session s{&auth, false, {}};
  git_fetch_options fo;
  git_fetch_options_init(&fo, GIT_FETCH_OPTIONS_VERSION);
  fo.callbacks = Callbacks(s);
  std::vector<char*> specs{refspec.empty() ? nullptr : const_cast<char*>(refspec.c_str())};
  git_strarray arr{specs.data(), specs.size()};
  if (int rc = git_remote_fetch(remote->get(), &arr, &fo, nullptr); rc != 0) return lib::LastError(rc);
  return {};
}

support::Error PushRefspecs(git_repository* repo, const RemoteAuth& auth, const std::vector<std::string>& refspecs) {
  auto remote = Origin(repo);
  if (!remote) return remote.error();
  Session s{&auth, false, {}};
  git_push_options po;
  git_push_options_init(&po, GIT_PUSH_OPTIONS_VERSION);
  po.callbacks = Callbacks(s);
  std::vector<char*> specs;
  // git_strarray wants non-const pointers. They point into the caller's strings, which must not
  // change until the push returns.
  for (const std::string& r : refspecs) specs.push_back(const_cast<char*>(r.c_str()));
  git_strarray arr{specs.data(), specs.size()};
  if (int rc = git_remote_push(remote->get(), &arr, &po); rc != 0) return lib::LastError(rc);
  // git_remote_push can return 0 although the server refused single refs, so the statuses gathered
  // by PushStatus decide. Their text goes into the message, where pushErr looks for the branch
  // protection rule.
  if (!s.rejected.empty()) {
    std::string text;
    for (const std::string& r : s.rejected) text += (text.empty() ? "" : ", ") + r;
    return support::New("failed to push some refs: " + text);
  }
  return {};
}

}  // namespace cli::ci::git
