/*
 * Works on git repositories in two ways: objects, the index, fetch and push go through the git
 * program, while references, HEAD, checkout, opening and creating go through libgit2. Credentials
 * live in a table shared by the whole process; ConfigureURLRewrite fills it, CredentialEnv turns
 * the entry that fits a folder into environment variables for a git child, and ScrubSecrets takes
 * the tokens out of error texts. A Repository without a library handle is a valid value that
 * stands for "no repository", and its methods answer it with an error, empty text or nothing done.
 */
#include "cli/internal/git/git.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "cli/internal/git/libgit.h"
#include "support/format.h"
#include "support/process/process.h"

namespace cli::git {

namespace lib {

// libgit2 has to be initialized before any other call to it. Both functions that make a Repository
// call this first, and the once flag lets them do so repeatedly and from several threads.
void Init() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

// Call it right after the failing call, since a later library call on the same thread can replace
// the message. Without a message the code is named: "git library error -3".
support::Error LastError(int code) {
  const git_error* e = git_error_last();
  std::string msg = e && e->message ? e->message : support::Sprintf("git library error %d", code);
  return support::New(std::move(msg));
}

std::string Hex(const git_oid& oid) {
  // One byte more than the hex digits, for the terminating NUL.
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &oid);
  return buf;
}

}  // namespace lib

namespace {

namespace fs = std::filesystem;

struct Credential {
  std::string host;
  std::string token;
};

// Repository folder (absolute, lexically normal) -> credential of the git children run there.
struct CredentialTable {
  // Guards byRoot. It is not recursive, so code that holds it must not call CredentialEnv or
  // ScrubSecrets.
  std::mutex mu;
  std::map<std::string, Credential> byRoot;
};

CredentialTable& Credentials() {
  static CredentialTable table;
  return table;
}

// Table keys and looked-up folders both pass through here, so that "sdk/", "./sdk" and the
// absolute path meet in one spelling. Empty text means the current folder.
std::string Normal(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  if (ec) return dir;
  // Resolves symbolic links in the part of the path that exists; the rest may be missing. If that
  // fails, the path is only tidied as text.
  fs::path canon = fs::weakly_canonical(p, ec);
  std::string s = (ec ? p.lexically_normal() : canon).string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The character after the root must be a slash, so "/work/sdk-2" is not under "/work/sdk". The
// root "/" already ends in one and is handled apart. Both arguments must be in normal form.
bool Under(const std::string& dir, const std::string& root) {
  return dir == root || (dir.starts_with(root) && (root == "/" || dir[root.size()] == '/'));
}

// Prints the token from this child's own variable; the text holds no secret.
constexpr const char* kHelper =
    "!f() { test \"$1\" = get || exit 0; echo username=gen; printf 'password=%s\\n' \"$VANTOREL_GIT_CREDENTIAL\"; }; f";

// Shared path of most git commands: adds the credentials that fit dir, runs the child and returns
// its untrimmed standard output. A failure reads like "failed to run git mktree: exit status 128 -
// <stderr>" and names only the first argument.
support::Result<std::string> Run(const Exec& exec, const std::string& dir, const std::vector<std::string>& args,
                                 std::optional<std::string> stdinText) {
  support::process::Command cmd{.Program = exec.Program, .Args = args, .Dir = dir};
  cmd.Env = exec.Env;
  for (std::string& e : CredentialEnv(dir)) cmd.Env.push_back(std::move(e));
  cmd.Stdin = std::move(stdinText);
  support::Result<support::process::Output> out = support::process::Run(cmd);
  if (out) return std::move(out->Stdout);
  std::string stderrText;
  support::Error cause = out.error();
  // The error carries the child's output if the child ran and failed. A signal is looked at before
  // the exit code; an error of another kind keeps its own text.
  if (const auto* o = support::As<support::process::Output>(out.error())) {
    stderrText = o->Stderr;
    if (o->Signal != 0) {
      cause = support::Errorf("signal %d", o->Signal);
    } else if (o->ExitCode >= 0) {
      cause = support::Errorf("exit status %d", o->ExitCode);
    }
  }
  // Both parts are scrubbed, because git may repeat a URL or header with the token in it. The
  // cause is rebuilt from the scrubbed text, so the unscrubbed error is not reachable through the
  // chain.
  return std::unexpected(support::Errorf("failed to run git %s: %w - %s", args.empty() ? std::string() : args[0],
                                         support::New(ScrubSecrets(cause.Message())), ScrubSecrets(stderrText)));
}

// "sha1:ab12" becomes "ab12"; a name without the prefix passes unchanged.
std::string StripSHA1(std::string_view name) {
  if (name.starts_with("sha1:")) name.remove_prefix(5);
  return std::string(name);
}

std::string Trim(std::string s) {
  // isspace is undefined for negative values, hence the unsigned char.
  auto sp = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && sp(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && sp(static_cast<unsigned char>(s[b]))) ++b;
  return s.substr(b);
}

// Reads remote.origin.url from the configuration rather than through the library's remote lookup,
// which leaks memory in the version Debian ships.
support::Error HasOrigin(git_repository* repo) {
  git_config* raw = nullptr;
  int rc = git_repository_config_snapshot(&raw, repo);
  // Takes ownership before the result is checked, so the snapshot is freed on every return.
  lib::Config cfg(raw);
  if (rc != 0) return lib::LastError(rc);
  const char* url = nullptr;
  // The string belongs to the snapshot and is not kept; only its presence matters.
  if (git_config_get_string(&url, raw, "remote.origin.url") != 0) return support::New("remote not found");
  return {};
}

// Returned both for a Repository without a handle and for a bare repository, since Root() is empty
// for the two.
const support::Error ErrRootNotFound = support::New("repository root not found");
const support::Error ErrNotInitialized = support::New("repository not initialized");

}  // namespace

support::Result<std::string> RunGitCommandWith(const Exec& exec, const std::string& dir,
                                               const std::vector<std::string>& args,
                                               std::optional<std::string> stdinText) {
  return Run(exec, dir, args, std::move(stdinText));
}

support::Result<std::string> RunGitCommand(const std::string& dir, const std::vector<std::string>& args) {
  return Run(Exec{}, dir, args, std::nullopt);
}

support::Result<std::string> RunGitCommandWithStdin(const std::string& dir, std::string stdinText,
                                                    const std::vector<std::string>& args) {
  return Run(Exec{}, dir, args, std::move(stdinText));
}

// Changes no repository and no git configuration: it records host and token in this process, for
// git children run in repoDir or below it. A second call for the same folder replaces the entry.
support::Error ConfigureURLRewrite(const std::string& repoDir, const std::string& host, const std::string& token) {
  // An empty token leaves an earlier entry in place.
  if (token.empty()) return {};
  // The host becomes part of a configuration key, so only a bare name fits, without scheme, path,
  // user or spaces.
  if (host.empty() || host.find_first_of("/\\@ \t\r\n") != std::string::npos) {
    return support::Errorf("invalid git host %q", host);
  }
  // The helper prints the token on a line of git's credential protocol.
  if (token.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) return support::New("invalid access token");
  CredentialTable& t = Credentials();
  std::lock_guard lock(t.mu);
  t.byRoot[Normal(repoDir)] = Credential{host, token};
  return {};
}

// Variables for a git child run in dir, or none if no registered folder contains it.
std::vector<std::string> CredentialEnv(const std::string& dir) {
  Credential cred;
  {
    CredentialTable& t = Credentials();
    std::lock_guard lock(t.mu);
    if (t.byRoot.empty()) return {};
    std::string d = Normal(dir);
    std::size_t best = 0;
    for (const auto& [root, c] : t.byRoot) {
      // The deepest folder wins: with "/work" and "/work/sdk" registered, "/work/sdk/src" gets the
      // credential of "/work/sdk".
      if (Under(d, root) && root.size() >= best) {
        best = root.size();
        cred = c;
      }
    }
  }
  if (cred.token.empty()) return {};
  // Entries given in the environment already keep their numbers; ours follow them.
  int base = 0;
  // Text that is not a number counts as 0, and a negative count is raised to 0.
  if (const char* count = std::getenv("GIT_CONFIG_COUNT")) base = std::max(0, std::atoi(count));
  const std::string key = "credential.https://" + cred.host + ".helper";
  // The first entry sets an empty helper, which makes git drop the helpers configured so far for
  // this host; the second adds ours. With GIT_CONFIG_COUNT=2 already set, ours are numbers 2 and 3
  // and the count becomes 4. The token travels in a variable of its own and so appears on no
  // command line. Without terminal prompts git fails instead of waiting for input.
  return {
      "GIT_CONFIG_COUNT=" + std::to_string(base + 2),
      "GIT_CONFIG_KEY_" + std::to_string(base) + "=" + key,
      "GIT_CONFIG_VALUE_" + std::to_string(base) + "=",
      "GIT_CONFIG_KEY_" + std::to_string(base + 1) + "=" + key,
      "GIT_CONFIG_VALUE_" + std::to_string(base + 1) + "=" + kHelper,
      "GIT_TERMINAL_PROMPT=0",
      "VANTOREL_GIT_CREDENTIAL=" + cred.token,
  };
}

// Replaces the tokens of all registered folders, not just the one a command ran in.
std::string ScrubSecrets(std::string text) {
  CredentialTable& t = Credentials();
  std::lock_guard lock(t.mu);
  for (const auto& [root, c] : t.byRoot) {
    // An empty search text would match at every position and the loop would not end properly.
    if (c.token.empty()) continue;
    // The search goes on after the three stars just written, so a token made of stars cannot loop
    // forever.
    for (std::size_t at = text.find(c.token); at != std::string::npos; at = text.find(c.token, at + 3)) {
      text.replace(at, c.token.size(), "***");
    }
  }
  return text;
}

// Takes over the handle: the caller must not free it afterwards.
LibraryRepo AdoptLibraryRepo(git_repository* repo) {
  return LibraryRepo(repo, [](git_repository* r) {
    if (r) git_repository_free(r);
  });
}

// ---- Repository ----

std::string Repository::Root() const {
  if (!repo_) return {};
  // A bare repository has no working folder, so its root is empty text as well.
  const char* wd = git_repository_workdir(repo_.get());
  if (!wd) return {};
  std::string s = wd;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

support::Result<std::string> Repository::RunGitCommandInRepo(const std::vector<std::string>& args) const {
  std::string root = Root();
  if (root.empty()) return std::unexpected(ErrRootNotFound);
  return Run(exec_, root, args, std::nullopt);
}

// False also when git could not be run or there is no root, so it does not prove that the object
// is absent.
bool Repository::HasObject(std::string_view name) const {
  std::string root = Root();
  if (root.empty()) return false;
  return Run(exec_, root, {"cat-file", "-e", StripSHA1(name)}, std::nullopt).has_value();
}

// Returns the bytes as git printed them, without trimming, since trailing newlines belong to the
// content.
support::Result<std::string> Repository::GetBlob(std::string_view name) const {
  std::string n = StripSHA1(name);
  std::string root = Root();
  if (root.empty()) return std::unexpected(support::Errorf("failed to read blob %s: %w", n, ErrRootNotFound));
  auto out = Run(exec_, root, {"cat-file", "blob", n}, std::nullopt);
  if (!out) return std::unexpected(support::Errorf("failed to read blob %s: %w", n, out.error()));
  return out;
}

support::Result<std::string> Repository::WriteBlob(std::string_view bytes) const { return writeBlobNative(bytes); }

support::Result<std::string> Repository::writeBlobNative(std::string_view bytes) const {
  std::string root = Root();
  if (root.empty()) return std::unexpected(ErrRootNotFound);
  // No path is passed along, so git stores the bytes as they are, without the line-ending or other
  // filters a path could select.
  auto out = Run(exec_, root, {"hash-object", "-w", "--stdin"}, std::string(bytes));
  if (!out) return std::unexpected(support::Errorf("git hash-object failed: %w", out.error()));
  // git ends the printed name with a newline, which must not get into later commands.
  return Trim(std::move(*out));
}

support::Result<std::string> Repository::WriteTree(const std::vector<TreeEntry>& entries) const {
  return writeTreeNative(entries);
}

support::Result<std::string> Repository::writeTreeNative(const std::vector<TreeEntry>& entries) const {
  std::string root = Root();
  if (root.empty()) return std::unexpected(ErrRootNotFound);
  std::string input;
  for (const TreeEntry& e : entries) {
    // One line of mktree input: "100644 blob <hash>", a tab and the name. Only the exact mode
    // "040000" marks a folder; "40000" would be sent as a blob.
    input += support::Sprintf("%s %s %s\t%s\n", e.Mode, std::string(e.Mode == "040000" ? "tree" : "blob"), e.Hash,
                              e.Name);
  }
  auto out = Run(exec_, root, {"mktree"}, input);
  if (!out) return std::unexpected(support::Errorf("git mktree failed: %w", out.error()));
  return Trim(std::move(*out));
}

support::Result<std::string> Repository::CommitTree(const std::string& tree, const std::string& parent,
                                                    const std::string& message) const {
  return commitTreeNative(tree, parent, message);
}

// Runs git directly instead of through Run, as it adds the bot's identity to the environment. The
// commit belongs to no branch until UpdateRef points a reference at it.
support::Result<std::string> Repository::commitTreeNative(const std::string& tree, const std::string& parent,
                                                          const std::string& message) const {
  std::string root = Root();
  if (root.empty()) return std::unexpected(ErrRootNotFound);
  support::process::Command cmd{.Program = exec_.Program, .Args = {"commit-tree", tree, "-m", message}, .Dir = root};
  // No parent makes a root commit.
  if (!parent.empty()) {
    cmd.Args.push_back("-p");
    cmd.Args.push_back(parent);
  }
  cmd.Env = exec_.Env;
  cmd.Env.push_back(std::string("GIT_AUTHOR_NAME=") + kBotName);
  cmd.Env.push_back(std::string("GIT_AUTHOR_EMAIL=") + kBotEmail);
  cmd.Env.push_back(std::string("GIT_COMMITTER_NAME=") + kBotName);
  cmd.Env.push_back(std::string("GIT_COMMITTER_EMAIL=") + kBotEmail);
  auto out = support::process::Run(cmd);
  if (!out) return std::unexpected(support::Errorf("git commit-tree failed: %w", out.error()));
  return Trim(std::move(out->Stdout));
}

// With oldHash the update happens only if the reference still points there, which protects against
// a change made meanwhile. Without it the reference is created or overwritten whatever it held.
// Both names must be full hashes, as abbreviations are not looked up.
support::Error Repository::UpdateRef(const std::string& name, const std::string& newHash,
                                     const std::string& oldHash) const {
  if (!repo_) return ErrNotInitialized;
  git_oid id;
  if (int rc = git_oid_fromstr(&id, newHash.c_str()); rc != 0) return lib::LastError(rc);
  git_reference* out = nullptr;
  int rc;
  if (!oldHash.empty()) {
    git_oid old;
    if (rc = git_oid_fromstr(&old, oldHash.c_str()); rc != 0) return lib::LastError(rc);
    rc = git_reference_create_matching(&out, repo_.get(), name.c_str(), &id, 1, &old, nullptr);
  } else {
    rc = git_reference_create(&out, repo_.get(), name.c_str(), &id, 1, nullptr);
  }
  // Wraps the reference before the check, so one cleanup serves success and failure.
  lib::Reference owned(out);
  if (rc != 0) return lib::LastError(rc);
  return {};
}

support::Result<std::string> Repository::GetRef(const std::string& name) const {
  if (!repo_) return std::unexpected(ErrNotInitialized);
  git_oid id;
  if (int rc = git_reference_name_to_id(&id, repo_.get(), name.c_str()); rc != 0) {
    return std::unexpected(lib::LastError(rc));
  }
  return lib::Hex(id);
}

// An annotated tag resolves to the tag object and not to its commit; add "^{commit}" to the
// revision to get the commit.
support::Result<std::string> Repository::ResolveRevision(const std::string& revision) const {
  if (!repo_) return std::unexpected(ErrNotInitialized);
  git_object* obj = nullptr;
  int rc = git_revparse_single(&obj, repo_.get(), revision.c_str());
  lib::Object owned(obj);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  return lib::Hex(*git_object_id(obj));
}

support::Error Repository::SetConflictState(std::string path, const std::optional<std::string>& base,
                                            const std::string& ours, const std::string& theirs,
                                            bool executable) const {
  if (!repo_) return support::New("git repository not initialized");
  std::string root = Root();
  // The index knows paths relative to the root: "/work/sdk/src/a.ts" in "/work/sdk" becomes
  // "src/a.ts". If that cannot be worked out, the path stays as given.
  if (fs::path(path).is_absolute() && !root.empty()) {
    std::error_code ec;
    fs::path rel = fs::relative(path, root, ec);
    if (!ec && !rel.empty()) path = rel.generic_string();
  }
  path = fs::path(path).generic_string();
  return setConflictStateNative(path, base, ours, theirs, executable);
}

// Leaves the path in the index as an unresolved merge, with one entry per side. All blobs are
// written first, so a failed write leaves the index as it was. The ordinary entry is then removed,
// because it must not stand beside the conflict stages; the result of that removal is ignored.
support::Error Repository::setConflictStateNative(const std::string& path, const std::optional<std::string>& base,
                                                  const std::string& ours, const std::string& theirs,
                                                  bool executable) const {
  if (Root().empty()) return ErrRootNotFound;
  std::string baseName;
  if (base) {
    auto b = writeBlobNative(*base);
    if (!b) return support::Errorf("failed to write base blob: %w", b.error());
    baseName = *b;
  }
  auto o = writeBlobNative(ours);
  if (!o) return support::Errorf("failed to write ours blob: %w", o.error());
  auto t = writeBlobNative(theirs);
  if (!t) return support::Errorf("failed to write theirs blob: %w", t.error());
  (void)RunGitCommandInRepo({"update-index", "--force-remove", "--", path});
  std::string mode = executable ? "100755" : "100644";
  std::string lines;
  // Stage 1 is the base, 2 ours and 3 theirs. baseName is empty only without a base: an empty base
  // file still has a blob name and gets its entry, whereas a file added on both sides has stages 2
  // and 3 alone.
  if (!baseName.empty()) lines += support::Sprintf("%s %s 1\t%s\n", mode, baseName, path);
  lines += support::Sprintf("%s %s 2\t%s\n", mode, *o, path);
  lines += support::Sprintf("%s %s 3\t%s\n", mode, *t, path);
  auto out = Run(exec_, Root(), {"update-index", "--index-info"}, lines);
  if (!out) return support::Errorf("failed to update index: %w", out.error());
  return {};
}

// Does nothing and reports success without a repository. The check for origin comes first, so a
// missing remote gets a clear message of its own.
support::Error Repository::FetchRef(const std::string& refspec) const {
  if (!repo_) return {};
  if (support::Error err = HasOrigin(repo_.get())) return support::Errorf("remote 'origin' not found: %w", err);
  // The force flag lets the local reference move even when the remote history was rewritten.
  support::process::Command cmd{.Program = exec_.Program, .Args = {"fetch", "--force", "origin", refspec}, .Dir = Root()};
  cmd.Env = exec_.Env;
  for (std::string& e : CredentialEnv(Root())) cmd.Env.push_back(std::move(e));
  auto out = support::process::Run(cmd);
  if (!out) return support::New(ScrubSecrets(out.error().Message()));
  return {};
}

support::Error Repository::PushRef(const std::string& refspec) const {
  if (!repo_) return {};
  if (support::Error err = HasOrigin(repo_.get())) return support::Errorf("remote 'origin' not found: %w", err);
  // No force flag here, so an update that is not a fast-forward is refused unless the refspec
  // itself asks for it with "+".
  support::process::Command cmd{.Program = exec_.Program, .Args = {"push", "origin", refspec}, .Dir = Root()};
  cmd.Env = exec_.Env;
  for (std::string& e : CredentialEnv(Root())) cmd.Env.push_back(std::move(e));
  auto out = support::process::Run(cmd);
  if (!out) return support::New(ScrubSecrets(out.error().Message()));
  return {};
}

support::Result<std::string> Repository::HeadHash() const {
  if (!repo_) return std::string();
  git_reference* head = nullptr;
  int rc = git_repository_head(&head, repo_.get());
  lib::Reference owned(head);
  // A new repository without a commit has no hash yet; that is empty text, not an error.
  if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::string();
  if (rc != 0) return std::unexpected(support::Errorf("git: %w", lib::LastError(rc)));
  const git_oid* id = git_reference_target(head);
  if (!id) return std::unexpected(support::Errorf("git: %w", support::New("HEAD has no target")));
  return lib::Hex(*id);
}

// Unlike HeadBranch, it reports a branch without commits as an error, and a detached HEAD comes
// back as "HEAD".
support::Result<std::string> Repository::GetCurrentBranch() const {
  if (!repo_) return std::unexpected(ErrNotInitialized);
  git_reference* head = nullptr;
  int rc = git_repository_head(&head, repo_.get());
  lib::Reference owned(head);
  if (rc != 0) {
    support::Error cause = rc == GIT_EUNBORNBRANCH ? support::New("reference not found") : lib::LastError(rc);
    return std::unexpected(support::Errorf("error getting head: %w", cause));
  }
  return std::string(git_reference_shorthand(head));
}

support::Result<std::string> Repository::HeadBranch() const {
  if (!repo_) return std::string();
  git_reference* head = nullptr;
  int rc = git_repository_head(&head, repo_.get());
  lib::Reference owned(head);
  if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::string();
  if (rc != 0) return std::unexpected(support::Errorf("git: %w", lib::LastError(rc)));
  std::string name = git_reference_name(head);
  // A detached HEAD is named "HEAD" and gives empty text. The prefix has 11 characters, so
  // "refs/heads/feat/x" gives "feat/x".
  if (!name.starts_with("refs/heads/")) return std::string();
  return name.substr(11);
}

// Works in the order branch, files, HEAD: HEAD moves only after the files are in place, so a
// refused checkout leaves the current branch selected.
support::Error Repository::checkout(const std::string& name, bool create) const {
  if (!repo_) return ErrNotInitialized;
  if (git_repository_is_bare(repo_.get())) {
    return support::Errorf("failed to get worktree: %w", support::New("worktree not available in a bare repository"));
  }
  const std::string ref = "refs/heads/" + name;
  if (create) {
    git_object* head = nullptr;
    int rc = git_revparse_single(&head, repo_.get(), "HEAD^{commit}");
    lib::Object ownedHead(head);
    if (rc != 0) return lib::LastError(rc);
    git_reference* created = nullptr;
    // The 0 forbids overwriting, so creating a branch that exists is an error.
    rc = git_reference_create(&created, repo_.get(), ref.c_str(), git_object_id(head), 0, nullptr);
    lib::Reference ownedCreated(created);
    if (rc != 0) return lib::LastError(rc);
  }
  git_object* target = nullptr;
  int rc = git_revparse_single(&target, repo_.get(), (ref + "^{commit}").c_str());
  lib::Object owned(target);
  if (rc != 0) return lib::LastError(rc);
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  // Refuses to overwrite local changes that conflict with the target, instead of discarding them.
  opts.checkout_strategy = GIT_CHECKOUT_SAFE;
  if (rc = git_checkout_tree(repo_.get(), target, &opts); rc != 0) return lib::LastError(rc);
  if (rc = git_repository_set_head(repo_.get(), ref.c_str()); rc != 0) return lib::LastError(rc);
  return {};
}

support::Error Repository::CheckoutBranch(const std::string& name) const { return checkout(name, false); }
support::Error Repository::CreateBranch(const std::string& name) const { return checkout(name, true); }

support::Result<Repository> NewLocalRepository(const std::string& dir) {
  lib::Init();
  git_repository* repo = nullptr;
  // Without flags the search climbs through the parent folders, so the root found may lie above
  // dir.
  int rc = git_repository_open_ext(&repo, dir.c_str(), 0, nullptr);
  // Finding no repository is a normal answer, the empty Repository; other failures are errors.
  if (rc == GIT_ENOTFOUND) return Repository();
  if (rc != 0) return std::unexpected(support::Errorf("git: %w", lib::LastError(rc)));
  return Repository(AdoptLibraryRepo(repo));
}

support::Result<Repository> InitLocalRepository(const std::string& dir) {
  lib::Init();
  {
    git_repository* existing = nullptr;
    // Looks at dir alone, so a new repository may be created inside another one.
    if (git_repository_open_ext(&existing, dir.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0) {
      git_repository_free(existing);
      return std::unexpected(support::New("repository already exists"));
    }
  }
  // The name for the first branch comes from init.defaultBranch in the user's global
  // configuration; "main" stays if the file, the key or its value is missing.
  std::string branch = "main";
  git_buf path = GIT_BUF_INIT;
  if (git_config_find_global(&path) == 0) {
    git_config* cfg = nullptr;
    if (git_config_open_ondisk(&cfg, path.ptr) == 0) {
      lib::Config owned(cfg);
      git_buf value = GIT_BUF_INIT;
      if (git_config_get_string_buf(&value, cfg, "init.defaultBranch") == 0 && value.size > 0) {
        branch.assign(value.ptr, value.size);
      }
      // Released whether or not the key was found; the name has been copied by then.
      git_buf_dispose(&value);
    }
  }
  git_buf_dispose(&path);
  git_repository_init_options opts;
  git_repository_init_options_init(&opts, GIT_REPOSITORY_INIT_OPTIONS_VERSION);
  // Creates missing folders on the way to dir.
  opts.flags = GIT_REPOSITORY_INIT_MKPATH;
  const std::string head = "refs/heads/" + branch;
  // The options keep only the pointer, so head has to live until the init call has returned.
  opts.initial_head = head.c_str();
  git_repository* repo = nullptr;
  int rc = git_repository_init_ext(&repo, dir.c_str(), &opts);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  return Repository(AdoptLibraryRepo(repo));
}

}  // namespace cli::git
