// The local git helper: one repository opened through the git library (libgit2) for references,
// HEAD, branches and the remote lookup, and the `git` executable, run as a child process with an
// argument vector (never a shell), for object writes and reads, index updates, fetches and pushes.
//
//   auto repo = git::NewLocalRepository(dir);          // empty handle outside any repository
//   if (!repo) return repo.error();
//   if (!repo->IsNil()) { auto head = repo->HeadHash(); ... }
//   auto out = git::RunGitCommand(dir, {"status", "--porcelain"});
//
// Credentials. `ConfigureURLRewrite(dir, host, token)` records, for this process, that git
// children started in `dir` (or below it) authenticate to https://<host>/ as user "gen" with the
// token. The token reaches git only through the environment of those children: a fixed
// credential helper is configured for that host through GIT_CONFIG_COUNT/GIT_CONFIG_KEY_n/
// GIT_CONFIG_VALUE_n (after an empty entry that drops any helper configured elsewhere, so none
// can store it), and the helper prints the token from a variable set for that child alone. The
// token is never part of a URL, an argument, a configuration file or a message: texts copied
// from git's output into errors have every registered token replaced by "***".
//
// `Exec` names the executable and extra environment of the children (tests point it at a
// recording wrapper and an isolated HOME); the free functions use the default.
//
// Thread-safety: the credential table is guarded; a `Repository` is used by one task at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

struct git_repository;

namespace cli::git {

// How git children are started.
struct Exec {
  std::string Program = "git";
  std::vector<std::string> Env{};  // "KEY=value" entries added to the inherited environment
};

struct TreeEntry {
  std::string Name;  // one path component
  std::string Mode;  // "100644", "100755", "040000", …
  std::string Hash;  // 40 hex digits
};

// The bot identity of snapshot commits (a setting).
inline constexpr const char* kBotName = "Vantorel Bot";
inline constexpr const char* kBotEmail = "bot@vantorel.dev";

// Runs git with `args` in `dir`; the captured standard output on success, else
// "failed to run git <first arg>: <process error> - <standard error>".
support::Result<std::string> RunGitCommand(const std::string& dir, const std::vector<std::string>& args);
support::Result<std::string> RunGitCommandWithStdin(const std::string& dir, std::string stdinText,
                                                    const std::vector<std::string>& args);
support::Result<std::string> RunGitCommandWith(const Exec& exec, const std::string& dir,
                                               const std::vector<std::string>& args,
                                               std::optional<std::string> stdinText = std::nullopt);

// Records the credential of git children run in `repoDir` for https://<host>/ (see above). An
// empty token does nothing.
support::Error ConfigureURLRewrite(const std::string& repoDir, const std::string& host, const std::string& token);
// The environment entries a git child started in `dir` gets for its credential; empty when none.
std::vector<std::string> CredentialEnv(const std::string& dir);
// The text with every registered token replaced by "***".
std::string ScrubSecrets(std::string text);

// The library handle, shared by every wrapper of the same opened repository.
using LibraryRepo = std::shared_ptr<git_repository>;
LibraryRepo AdoptLibraryRepo(git_repository* repo);

class Repository {
 public:
  Repository() = default;
  explicit Repository(LibraryRepo repo, Exec exec = {}) : repo_(std::move(repo)), exec_(std::move(exec)) {}

  bool IsNil() const { return repo_ == nullptr; }
  const LibraryRepo& LibraryHandle() const { return repo_; }
  void SetLibraryHandle(LibraryRepo repo) { repo_ = std::move(repo); }
  // The working-tree root without a trailing "/"; empty for none.
  std::string Root() const;

  support::Result<std::string> RunGitCommandInRepo(const std::vector<std::string>& args) const;
  bool HasObject(std::string_view name) const;
  support::Result<std::string> GetBlob(std::string_view name) const;
  support::Result<std::string> WriteBlob(std::string_view bytes) const;
  support::Result<std::string> WriteTree(const std::vector<TreeEntry>& entries) const;
  support::Result<std::string> CommitTree(const std::string& tree, const std::string& parent,
                                          const std::string& message) const;
  support::Error UpdateRef(const std::string& name, const std::string& newHash, const std::string& oldHash) const;
  support::Result<std::string> GetRef(const std::string& name) const;
  support::Result<std::string> ResolveRevision(const std::string& revision) const;
  support::Error SetConflictState(std::string path, const std::optional<std::string>& base, const std::string& ours,
                                  const std::string& theirs, bool executable) const;
  support::Error FetchRef(const std::string& refspec) const;
  support::Error PushRef(const std::string& refspec) const;
  support::Result<std::string> HeadHash() const;
  support::Result<std::string> GetCurrentBranch() const;
  support::Result<std::string> HeadBranch() const;
  support::Error CheckoutBranch(const std::string& name) const;
  support::Error CreateBranch(const std::string& name) const;

 private:
  support::Error checkout(const std::string& name, bool create) const;
  support::Result<std::string> writeBlobNative(std::string_view bytes) const;
  support::Result<std::string> writeTreeNative(const std::vector<TreeEntry>& entries) const;
  support::Result<std::string> commitTreeNative(const std::string& tree, const std::string& parent,
                                                const std::string& message) const;
  support::Error setConflictStateNative(const std::string& path, const std::optional<std::string>& base,
                                        const std::string& ours, const std::string& theirs, bool executable) const;
  LibraryRepo repo_;
  Exec exec_;
};

// Opens the repository holding `dir` (searching upward); an empty handle and no error when there
// is none; "git: %w" for other failures.
support::Result<Repository> NewLocalRepository(const std::string& dir);
// Creates a repository in `dir` whose HEAD names init.defaultBranch of the global configuration
// ("main" without one); "repository already exists" when `dir` holds one.
support::Result<Repository> InitLocalRepository(const std::string& dir);

}  // namespace cli::git
