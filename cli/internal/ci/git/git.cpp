/*
 * Opens the CI job's git repository and answers questions about it, above all whether generated
 * changes are worth committing. New builds the handle with its GitHub client, and OpenRepo must
 * then succeed before the methods that use the repository. State is read in process through
 * libgit2, while add, reset and diff run the system git by way of runGit. Because both work on the
 * same index file, the in-memory index is read again before a status is taken. CheckDirDirty
 * combines the two: a libgit2 status finds candidates, and the text of a system git diff decides
 * whether plain modifications matter.
 */
#include "cli/internal/ci/git/git.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "cli/internal/ci/git/remote.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/git/libgit.h"
#include "cli/internal/updates/updates.h"
#include "gitdiff/diff.h"
#include "support/format.h"

namespace cli::ci::git {

namespace lib = cli::git::lib;
namespace logging = cli::ci::logging;

const support::Error ErrAlreadyUpToDate = support::New("already up-to-date");
const support::Error ErrRepoNotCloned = support::New("repo not cloned");

// Renders the list the way Go prints a string slice: a and b give []string{"a", "b"}, and an empty
// list gives []string{}.
std::string GoStrings(const std::vector<std::string>& list) {
  std::string out = "[]string{";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += support::Quote(list[i]);
  }
  return out + "}";
}

// Normalises a path by its text alone, without touching the file system or resolving links.
// "a/./b//../c" becomes "a/c", "/.." becomes "/", and an empty path becomes ".".
std::string CleanSlashPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The bound includes the end, so an empty path or a trailing slash yields one last empty part,
  // which is dropped. Afterwards i is size + 1 and the loop stops.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // A ".." removes only a real name before it. In a relative path, leading ones pile up, so
      // "../../x" stays as it is; above the root of an absolute path they are dropped.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.emplace_back("..");
      }
    } else {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

// Returns the host with its port, if any: after the scheme, user@host:8443/x gives host:8443. Text
// without "://", or with other characters in the scheme, gives an empty string, which gitHost
// answers with its default.
std::string HostOf(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  for (char c : url.substr(0, scheme)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  std::string_view rest = url.substr(scheme + 3);
  // Cut at the path, query or fragment first, so that an '@' further along is not mistaken for the
  // end of the user part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

// libgit2 keeps one index object per repository, so the forced read here is what later calls see.
// It drops unsaved in-memory changes, and the free gives back only this reference. Failures are
// ignored, leaving the index as it was.
void RefreshIndex(git_repository* repo) {
  git_index* idx = nullptr;
  if (git_repository_index(&idx, repo) == 0) {
    git_index_read(idx, 1);
    git_index_free(idx);
  }
}

// ---- free operations ----

std::string GetRepo(const EnvLookup& env) {
  std::string repo = environment::GetRepo(env);
  // Keeps what follows the last slash: "acme/sdk" gives "sdk", and a name without a slash is
  // returned whole.
  std::size_t slash = repo.rfind('/');
  return slash == std::string::npos ? repo : repo.substr(slash + 1);
}

// Decides whether a diff holds at least one change that counts. The rule below judges single
// changes for gitdiff::SignificantChange; INPUT_FORCE set to "true" skips the diff entirely and
// reports significance without a reason.
Significance IsGitDiffSignificant(std::string_view diff, const std::map<std::string, std::string>& ignore,
                                  const EnvLookup& env) {
  if (env("INPUT_FORCE") == "true") return {true, {}, {}};
  auto rule = [&](gitdiff::fileDiff& file, gitdiff::contentChange& change) -> gitdiff::significance {
    // Matched anywhere in the path, so these names are ignored in every directory.
    for (const char* name : {"gen.yaml", "RELEASES.md", "gen.lock"}) {
      if (file.ToFile.find(name) != std::string::npos) return {false, {}};
    }
    if (change.Type.empty()) return {false, {}};
    for (const auto& [from, to] : ignore) {
      // Both sides must match, each as a substring. An empty key or value in the map matches any
      // text on its side.
      if (change.From.find(from) != std::string::npos && change.To.find(to) != std::string::npos) return {false, {}};
    }
    if (file.Type == gitdiff::fileDiffTypeModify) {
      return {true, "significant diff " + gitdiff::GoString(file)};
    }
    std::string rendered = "gitdiff.ContentChange{Type:" + support::Quote(change.Type) +
                           ", From:" + support::Quote(change.From) + ", To:" + support::Quote(change.To) + "}";
    return {true, support::Sprintf("significant change %s in %s", rendered, file.ToFile)};
  };
  gitdiff::significantChangeResult r = gitdiff::SignificantChange(diff, rule);
  return {r.Significant, r.Reason, r.Err};
}

// ---- the handle ----

Git Git::New(std::string accessToken, Options options) {
  // libgit2 has to be initialised before any other call into it, and each handle starts here.
  lib::Init();
  if (!options.SetEnv) {
    options.SetEnv = [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); };
  }
  if (!options.Now) {
    options.Now = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  // The first non-empty source wins: the option, then GITHUB_API_URL, then the settings. Trailing
  // slashes are removed from whichever was chosen. Unlike SetEnv and Now, options.Env gets no
  // default, so the caller has to supply it.
  std::string base = options.APIBaseURL;
  if (base.empty()) base = options.Env("GITHUB_API_URL");
  if (base.empty()) base = cli::updates::GetSettings().GitHubAPIURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  github::Client client(
      github::ClientOptions{.Timeout = std::chrono::milliseconds(0), .Token = accessToken, .BaseURL = base,
                            .CABundlePEM = options.CABundlePEM});
  // The token is moved only now because the client above was built from a copy of it; moving it
  // earlier would leave the client without one.
  return Git(std::move(accessToken), std::move(options), std::move(client));
}

// The directory in which add, reset and push run. With the root "/w" and the setting "./sdk/" the
// result is "/w/sdk".
std::string Git::gitDir() const {
  std::string wd = env("INPUT_WORKING_DIRECTORY");
  if (wd.empty()) return repoRoot_;
  return CleanSlashPath(repoRoot_ + "/" + wd);
}

std::string Git::gitHost() const {
  std::string server = env("GITHUB_SERVER_URL");
  if (!server.empty()) {
    std::string host = HostOf(server);
    if (!host.empty()) return host;
  }
  return kPublicGitHubHost;
}

support::Result<std::string> Git::runGit(const std::string& dir, const std::vector<std::string>& args) const {
  return cli::git::RunGitCommandWith(opts_.Exec, dir, args);
}

// Without a token there is nothing to configure, and that counts as success.
support::Error Git::configureSystemGitAuth() const {
  if (accessToken_.empty()) return {};
  return cli::git::ConfigureURLRewrite(repoRoot_, gitHost(), accessToken_);
}

support::Error Git::OpenRepo() {
  git_repository* raw = nullptr;
  // With no flags set, libgit2 also searches the parent directories, so StartDir may lie anywhere
  // inside the work tree.
  int rc = git_repository_open_ext(&raw, opts_.StartDir.c_str(), 0, nullptr);
  if (rc != 0) return support::Errorf("failed to open repo: %w", lib::LastError(rc));
  // repo_ takes over the raw pointer, which stays valid below because repo_ keeps it alive. A bare
  // repository is still adopted before the error is returned, which is why later methods test for
  // it again.
  repo_ = cli::git::AdoptLibraryRepo(raw);
  gitRepo_.emplace(repo_, opts_.Exec);
  if (git_repository_is_bare(raw)) {
    return support::Errorf("failed to get worktree: %w", support::New("worktree not available in a bare repository"));
  }
  repoRoot_ = gitRepo_->Root();
  // Has to follow the assignment of repoRoot_, which it passes on. A failure is logged and does
  // not stop the opening.
  if (support::Error err = configureSystemGitAuth()) {
    logging::Info("Warning: failed to configure system git credentials: %v", err);
  }
  return {};
}

support::Result<std::string> Git::GetHeadHash() const {
  git_oid id;
  // Follows HEAD through the branch to a commit id, and so fails on a branch that has no commits
  // yet.
  if (int rc = git_reference_name_to_id(&id, repo_.get(), "HEAD"); rc != 0) {
    return std::unexpected(support::Errorf("error getting head ref: %w", lib::LastError(rc)));
  }
  return lib::Hex(id);
}

support::Result<std::string> Git::GetCurrentBranch() const {
  if (gitRepo_) return gitRepo_->GetCurrentBranch();
  return std::unexpected(ErrRepoNotCloned);
}

support::Error Git::Add(const std::string& pattern) const {
  auto out = runGit(gitDir(), {"add", pattern});
  if (!out) return support::Errorf("error running `git add %s`: %w", pattern, out.error());
  return {};
}

support::Error Git::Reset(const std::vector<std::string>& args) const {
  std::vector<std::string> full{"reset"};
  full.insert(full.end(), args.begin(), args.end());
  std::string joined;
  // The joined text is for the log and the error only. Git receives the arguments as a separate
  // list, so one containing spaces stays whole.
  for (const std::string& a : full) joined += (joined.empty() ? "" : " ") + a;
  logging::Info("Running git  %s", joined);
  auto out = runGit(gitDir(), full);
  if (!out) return support::Errorf("error running `git %s`: %w", joined, out.error());
  return {};
}

// Works in two stages. Untracked or deleted files make the directory dirty outright; if there are
// only modifications, the diff is weighed by IsGitDiffSignificant, and the result may still be
// clean.
support::Result<Dirty> Git::CheckDirDirty(const std::string& dir, const std::map<std::string, std::string>& ignore) const {
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  if (git_repository_is_bare(repo_.get())) {
    return std::unexpected(
        support::Errorf("error getting worktree: %w", support::New("worktree not available in a bare repository")));
  }
  RefreshIndex(repo_.get());
  git_status_options so;
  git_status_options_init(&so, GIT_STATUS_OPTIONS_VERSION);
  so.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Recursing lists each untracked file by its own path. Otherwise a new directory would appear as
  // a single entry, and the name and prefix filters below could not judge its files.
  so.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  git_status_list* rawList = nullptr;
  int rc = git_status_list_new(&rawList, repo_.get(), &so);
  lib::StatusList list(rawList);
  if (rc != 0) return std::unexpected(support::Errorf("error getting status: %w", lib::LastError(rc)));

  std::string prefix = CleanSlashPath(dir);
  // An empty prefix matches every path, so "." or an empty dir covers the whole repository.
  if (prefix == ".") prefix.clear();
  std::vector<std::string> newFiles;
  bool modified = false;
  const std::size_t n = git_status_list_entrycount(rawList);
  for (std::size_t i = 0; i < n; ++i) {
    const git_status_entry* e = git_status_byindex(rawList, i);
    // The work tree side is preferred; an entry that is only staged has no such delta and falls
    // back to the comparison with HEAD.
    const git_diff_delta* d = e->index_to_workdir ? e->index_to_workdir : e->head_to_index;
    if (!d) continue;
    std::string path = d->new_file.path ? d->new_file.path : (d->old_file.path ? d->old_file.path : "");
    bool skip = false;
    for (const char* name : {"gen.yaml", "gen.lock", "workflow.yaml", "workflow.lock"}) {
      if (path.find(name) != std::string::npos) skip = true;
    }
    if (skip || !path.starts_with(prefix)) continue;
    const unsigned s = e->status;
    if (s & (GIT_STATUS_WT_NEW | GIT_STATUS_WT_DELETED)) {
      newFiles.push_back(path);
    } else if (s & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_CONFLICTED)) {
      modified = true;
    }
    if (!newFiles.empty() && modified) break;
  }
  if (!newFiles.empty()) return Dirty{true, "new file found: " + GoStrings(newFiles)};
  if (!modified) return Dirty{};
  // Reached only when there are modifications and no new or deleted files. It runs at the
  // repository root without a path, so the diff covers all unstaged changes and not just those
  // under dir.
  auto out = runGit(repoRoot_, {"diff", "--word-diff=porcelain"});
  if (!out) return std::unexpected(support::Errorf("error running git diff: %w", out.error()));
  Significance sig = IsGitDiffSignificant(*out, ignore, opts_.Env);
  if (sig.Err) return std::unexpected(sig.Err);
  return Dirty{sig.Significant, sig.Reason};
}

}  // namespace cli::ci::git
