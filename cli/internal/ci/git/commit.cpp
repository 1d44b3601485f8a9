// Committing the generated changes and publishing them: a local commit by the automation pushed
// with the system git (forced, or rebased and retried in matrix mode), or a commit GitHub makes
// through its git-data API (signed commits).
#include <cstdio>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/git/remote.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/git/libgit.h"
#include "support/format.h"
#include "support/text/utf8.h"

namespace cli::ci::git {
namespace {

namespace lib = cli::git::lib;
namespace logging = cli::ci::logging;

// Six octal digits with leading zeros, the form git uses for modes: 33188 gives "100644" and 16384
// gives "040000". A 32-bit value needs at most 11 octal digits and the terminator, so the 16-byte
// buffer cannot truncate it.
std::string ModeText(unsigned mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06o", mode);
  return buf;
}

// Text GitHub can take as a JSON string unchanged; anything else goes as a Base64 blob.
bool SendableAsText(std::string_view bytes) {
  // The NUL test is separate because a zero byte is itself valid UTF-8: the three bytes 'a', NUL,
  // 'b' pass the first check and are turned away by the second.
  return support::text::ValidUTF8(bytes) && bytes.find('\0') == std::string_view::npos;
}

}  // namespace

// Makes the commit in process with libgit2 and returns its hex id. The order is fixed: bring the
// index up to date, write it out as a tree, compare that tree with the parent's, then create the
// commit. Nothing is pushed here; CommitAndPush stages beforehand and publishes afterwards.
support::Result<std::string> Git::localCommit(const std::string& message) const {
  git_repository* r = repo_.get();
  git_index* rawIndex = nullptr;
  int rc = git_repository_index(&rawIndex, r);
  // The raw pointer goes to its owner before rc is looked at, so every return below releases it.
  // The same pattern recurs through this file.
  lib::Index index(rawIndex);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  // The system git staged the changes: read the index afresh from disk.
  if (rc = git_index_read(rawIndex, 1); rc != 0) return std::unexpected(lib::LastError(rc));
  // Every modified or deleted tracked file joins what is staged already.
  if (rc = git_index_update_all(rawIndex, nullptr, nullptr, nullptr); rc != 0) return std::unexpected(lib::LastError(rc));
  // Saves the index to disk, because the push and rebase that follow run in a separate git
  // process, which sees only the file and would otherwise find it out of step with the new commit.
  if (rc = git_index_write(rawIndex); rc != 0) return std::unexpected(lib::LastError(rc));
  git_oid treeID;
  if (rc = git_index_write_tree(&treeID, rawIndex); rc != 0) return std::unexpected(lib::LastError(rc));

  git_object* parentObj = nullptr;
  // A failed lookup, as on a branch without commits, does not end the method: hasParent stays
  // false, the empty-commit check is skipped and the commit is created with no parents.
  const bool hasParent = git_revparse_single(&parentObj, r, "HEAD^{commit}") == 0;
  lib::Object ownedParent(parentObj);
  if (hasParent) {
    const git_oid* parentTree = git_commit_tree_id(reinterpret_cast<git_commit*>(parentObj));
    // Trees are named by their content, so an equal id means that the index holds exactly what the
    // parent commit holds.
    if (git_oid_equal(parentTree, &treeID)) return std::unexpected(support::New("cannot create empty commit: clean working tree"));
  }
  git_tree* tree = nullptr;
  if (rc = git_tree_lookup(&tree, r, &treeID); rc != 0) return std::unexpected(lib::LastError(rc));
  lib::Tree ownedTree(tree);
  git_signature* sig = nullptr;
  if (rc = git_signature_now(&sig, kAutomationName, kAutomationEmail); rc != 0) return std::unexpected(lib::LastError(rc));
  lib::Signature ownedSig(sig);
  const git_commit* parents[1] = {reinterpret_cast<const git_commit*>(parentObj)};
  git_oid commitID;
  // Passing "HEAD" makes libgit2 move the current branch to the new commit in the same call. It
  // also requires the first parent to be the present tip of that branch, which holds because the
  // parent was resolved from HEAD above.
  rc = git_commit_create(&commitID, r, "HEAD", sig, sig, nullptr, message.c_str(), tree, hasParent ? 1 : 0,
                         hasParent ? parents : nullptr);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  return lib::Hex(commitID);
}

// Publishes the local commit without forcing, so commits that other jobs pushed to the same branch
// survive. Each pass fetches, rebases onto the remote branch and pushes; an empty Error means
// success.
support::Error Git::rebaseAndPush() const {
  auto branch = GetCurrentBranch();
  if (!branch) return support::Errorf("error getting current branch for rebase: %w", branch.error());
  // The name is about to become part of several git argument lists, so it is checked before the
  // first command runs.
  if (support::Error err = environment::CheckBranchName(*branch)) {
    return support::Errorf("error getting current branch for rebase: %w", err);
  }
  const std::string dir = gitDir();
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // A failed fetch is handled as a branch that the origin does not have yet. The push with -u
    // then creates it, and its outcome ends the method either way, with no further attempt.
    if (auto fetched = runGit(dir, {"fetch", "origin", *branch}); !fetched) {
      logging::Info("fetch failed (attempt %d): %v", attempt, fetched.error());
      if (auto pushed = runGit(dir, {"push", "-u", "origin", *branch}); !pushed) {
        return support::Errorf("error pushing new branch %s: %w", *branch, pushed.error());
      }
      return {};
    }
    // A failed rebase returns at once. Only a rejected push leads to another pass.
    if (auto rebased = runGit(dir, {"rebase", "origin/" + *branch}); !rebased) {
      return support::Errorf("error rebasing onto origin/%s: %w", *branch, rebased.error());
    }
    // The push can still be refused if another job pushed after the fetch above. The next pass
    // picks up that commit and rebases again. With three attempts, failures one and two are logged
    // and the third is returned to the caller.
    auto pushed = runGit(dir, {"push", "origin", *branch});
    if (pushed) return {};
    if (attempt == kAttempts) return support::Errorf("error pushing after %d attempts: %w", kAttempts, pushed.error());
    logging::Info("push failed (attempt %d), retrying after fetch+rebase: %v", attempt, pushed.error());
  }
  return {};
}

// Finds the ref on GitHub or creates it at the commit that the ref of the current run points to.
// signedCommit builds its tree and its parent on the SHA returned here.
support::Result<github::Reference> Git::getOrCreateRef(const std::string& name) const {
  const std::string runRef = environment::GetRef(opts_.Env);
  if (auto ref = client_.GetRef(owner(), repoName(), name)) return ref;
  // When both names are equal, the base lookup below would only repeat the one that has just
  // failed, so there is nothing to start the branch from.
  if (name == runRef) {
    return std::unexpected(
        support::New("the commit branch does not exist but `-base-branch` is the same as `-commit-branch`"));
  }
  auto base = client_.GetRef(owner(), repoName(), runRef);
  if (!base) return std::unexpected(base.error());
  return client_.CreateRef(owner(), repoName(), name, base->Object.SHA);
}

// Turns the staged changes into a GitHub tree. Only paths that differ between HEAD and the index
// become entries, and they are sent along with the SHA of ref. The changes must already be staged,
// as CommitAndPush does with Add.
support::Result<github::Tree> Git::createAndPushTree(const github::Reference& ref) const {
  git_repository* r = repo_.get();
  git_index* rawIndex = nullptr;
  int rc = git_repository_index(&rawIndex, r);
  lib::Index index(rawIndex);
  if (rc != 0) return std::unexpected(lib::LastError(rc));
  if (rc = git_index_read(rawIndex, 1); rc != 0) return std::unexpected(lib::LastError(rc));
  git_status_options so;
  git_status_options_init(&so, GIT_STATUS_OPTIONS_VERSION);
  // Compares HEAD with the index alone, so edits that were never staged do not reach the commit.
  // In this mode the delta to read is head_to_index.
  so.show = GIT_STATUS_SHOW_INDEX_ONLY;
  git_status_list* rawList = nullptr;
  rc = git_status_list_new(&rawList, r, &so);
  lib::StatusList list(rawList);
  if (rc != 0) return std::unexpected(lib::LastError(rc));

  std::vector<github::NewTreeEntry> entries;
  const std::size_t n = git_status_list_entrycount(rawList);
  for (std::size_t i = 0; i < n; ++i) {
    const git_status_entry* e = git_status_byindex(rawList, i);
    const git_diff_delta* d = e->head_to_index;
    if (!d) continue;
    if (e->status & GIT_STATUS_INDEX_DELETED) {
      // A deleted file leaves the new tree: an entry without an object.
      entries.push_back({.Path = d->old_file.path, .Mode = ModeText(d->old_file.mode), .Delete = true});
      continue;
    }
    // Deletions were dealt with above; of the rest, only entries with one of these staged states
    // carry content to send.
    if (!(e->status & (GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_TYPECHANGE |
                       GIT_STATUS_INDEX_RENAMED))) {
      continue;
    }
    const std::string path = d->new_file.path;
    const unsigned mode = d->new_file.mode;
    // A submodule entry records a commit of another repository, so there is no blob to look up
    // here. The commit id is sent directly.
    if (mode == GIT_FILEMODE_COMMIT) {
      entries.push_back({.Path = path, .Mode = "160000", .Type = "commit", .SHA = lib::Hex(d->new_file.id)});
      continue;
    }
    // The staged bytes, exactly as the index holds them.
    git_blob* blob = nullptr;
    if (rc = git_blob_lookup(&blob, r, &d->new_file.id); rc != 0) {
      support::Error err = lib::LastError(rc);
      std::printf("Error getting file content %s %s\n", err.Message().c_str(), (repoRoot_ + "/" + path).c_str());
      return std::unexpected(err);
    }
    // Copied by explicit length, since the content may hold zero bytes, and copied before the blob
    // that owns the memory is freed.
    std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob)));
    git_blob_free(blob);
    github::NewTreeEntry entry{.Path = path, .Mode = ModeText(mode)};
    // Text travels inside the tree request itself. Other content is uploaded first as its own
    // blob, and the entry then carries only the resulting SHA, so each binary file costs one more
    // request.
    if (SendableAsText(bytes)) {
      entry.Content = std::move(bytes);
    } else {
      auto created = client_.CreateBlob(owner(), repoName(), bytes);
      if (!created) return std::unexpected(created.error());
      entry.SHA = created->SHA;
    }
    entries.push_back(std::move(entry));
  }
  return client_.CreateTree(owner(), repoName(), ref.Object.SHA, entries);
}

// Discards the staged and tracked changes once they live in the commit on GitHub. The reset goes
// to the local HEAD, which is not moved, and nothing is fetched; the branch name serves only the
// log line.
support::Error Git::resetWorktree(const std::string& branch) const {
  logging::Debug(opts_.Env, "Resetting local repository with remote branch %s", branch);
  RefreshIndex(repo_.get());
  git_object* head = nullptr;
  int rc = git_revparse_single(&head, repo_.get(), "HEAD^{commit}");
  lib::Object owned(head);
  if (rc != 0) return support::Errorf("error resolving HEAD: %w", lib::LastError(rc));
  const std::string hash = lib::Hex(*git_object_id(head));
  logging::Debug(opts_.Env, "Resetting worktree to HEAD at hash %s", hash);
  if (rc = git_reset(repo_.get(), head, GIT_RESET_HARD, nullptr); rc != 0) {
    return support::Errorf("error resetting to HEAD %s: %w", hash, lib::LastError(rc));
  }
  return {};
}

// Builds the commit from the outside in: ref, tree, parent, commit, and then the ref update. Until
// UpdateRef succeeds, the new objects hang from no branch, so an earlier failure leaves the tip of
// the remote branch where it was.
support::Result<std::string> Git::signedCommit(const std::string& message) const {
  auto branch = GetCurrentBranch();
  if (!branch) return std::unexpected(support::Errorf("error getting current branch: %w", branch.error()));
  git_reference* head = nullptr;
  int rc = git_repository_head(&head, repo_.get());
  lib::Reference ownedHead(head);
  if (rc != 0) return std::unexpected(support::Errorf("error getting repo head commit: %w", lib::LastError(rc)));
  // git_reference_name gives the full form, such as "refs/heads/main", which getOrCreateRef
  // compares with the ref of the run. The update further down adds "refs/heads/" to the short
  // branch name instead.
  auto ref = getOrCreateRef(git_reference_name(head));
  if (!ref) return std::unexpected(support::Errorf("error getting reference: %w", ref.error()));
  auto tree = createAndPushTree(*ref);
  if (!tree) return std::unexpected(support::Errorf("error creating new tree: %w", tree.error()));
  // The parent is the commit that the remote ref points to, not the local HEAD, so that it matches
  // the SHA the tree was created with.
  auto parent = client_.GetCommit(owner(), repoName(), ref->Object.SHA);
  if (!parent) return std::unexpected(support::Errorf("error getting parent commit: %w", parent.error()));
  auto commit = client_.CreateCommit(owner(), repoName(), message, tree->SHA, {parent->SHA});
  if (!commit) return std::unexpected(support::Errorf("error committing changes: %w", commit.error()));
  if (auto updated = client_.UpdateRef(owner(), repoName(), "refs/heads/" + *branch, commit->SHA, true); !updated) {
    return std::unexpected(support::Errorf("error updating ref: %w", updated.error()));
  }
  // Cleaning up comes last because it throws the local changes away. An error here is returned
  // although the branch on GitHub already has the commit.
  if (support::Error err = resetWorktree(*branch)) {
    return std::unexpected(support::Errorf("error resetting worktree: %w", err));
  }
  return commit->SHA;
}

// Stages the changes, picks the message, commits and publishes, and returns the commit's hex id.
// Test mode returns an empty string instead. INPUT_SIGNED_COMMITS selects the GitHub API path;
// otherwise a local commit is pushed, either rebased or forced.
support::Result<std::string> Git::CommitAndPush(const std::string& docVersion, const std::string& cliVersion,
                                                const std::string& doc, const std::string& action, bool sourcesOnly,
                                                const versioning::MergedVersionReport* report) const {
  // A null report is allowed. It is only logged here, and the message falls back to the version
  // text below.
  if (!report) {
    logging::Info("mergedVersionReport is nil");
  } else if (report->GetCommitMarkdownSection().empty()) {
    logging::Info("mergedVersionReport.GetCommitMarkdownSection is empty ");
  }
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  // Leaves before Add, so in test mode neither the index nor the remote changes.
  if (environment::GetMode(opts_.Env) == environment::ModeTest) return std::string();
  if (git_repository_is_bare(repo_.get())) {
    return std::unexpected(
        support::Errorf("error getting worktree: %w", support::New("worktree not available in a bare repository")));
  }
  logging::Info("Commit and pushing changes to git");
  // The pattern is relative to gitDir(), so it covers the configured working directory. Both
  // commit paths need this step: localCommit adds only files that are already tracked, and
  // createAndPushTree reads nothing but the index.
  if (support::Error err = Add(".")) return std::unexpected(support::Errorf("error adding changes: %w", err));

  const std::string changelog = env("INPUT_ENABLE_SDK_CHANGELOG");
  logging::Info("INPUT_ENABLE_SDK_CHANGELOG is %s", changelog);
  std::string message;
  if (action == environment::ActionSuggest) {
    message = support::Sprintf("ci: suggestions for OpenAPI doc %s", doc);
  } else if (action == environment::ActionRunWorkflow) {
    // The order decides: sourcesOnly wins even when a changelog is enabled, and the report's
    // section is used only if the setting is "true" and the section has text.
    if (sourcesOnly) {
      message = support::Sprintf("ci: regenerated with Vantorel CLI %s", cliVersion);
    } else if (changelog == "true" && report && !report->GetCommitMarkdownSection().empty()) {
      message = report->GetCommitMarkdownSection();
    } else {
      message = support::Sprintf("ci: regenerated with OpenAPI Doc %s, Vantorel CLI %s", docVersion, cliVersion);
    }
  } else {
    return std::unexpected(support::New("invalid action"));
  }

  if (env("INPUT_SIGNED_COMMITS") == "true") return signedCommit(message);

  auto hash = localCommit(message);
  if (!hash) return std::unexpected(support::Errorf("error committing changes: %w", hash.error()));
  // A set branch name selects the rebasing push, where the work of others is kept. Without one,
  // the push below overwrites the remote branch with the local one.
  if (!env("INPUT_BRANCH_NAME").empty()) {
    if (support::Error err = rebaseAndPush()) return std::unexpected(err);
  } else {
    auto branch = GetCurrentBranch();
    if (!branch) return std::unexpected(support::Errorf("error getting current branch for push: %w", branch.error()));
    if (support::Error err = environment::CheckBranchName(*branch)) {
      return std::unexpected(support::Errorf("error getting current branch for push: %w", err));
    }
    // pushErr has the last word on a failed push: if it yields an empty Error, the method carries
    // on and returns the hash as after a successful one.
    if (auto pushed = runGit(gitDir(), {"push", "--force", "origin", *branch}); !pushed) {
      if (support::Error err = pushErr(pushed.error())) return std::unexpected(err);
    }
  }
  return *hash;
}

}  // namespace cli::ci::git
