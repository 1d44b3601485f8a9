// Merging the automation branch in direct mode, annotated tags, the changed files of a pull
// request or push, and the push-error rule.
#include <nlohmann/json.hpp>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/git/remote.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/git/libgit.h"
#include "support/format.h"

namespace cli::ci::git {
namespace {

namespace lib = cli::git::lib;
namespace logging = cli::ci::logging;
using nlohmann::json;

}  // namespace

// Turns the result of pushRefspec into what a caller should report. No error and
// ErrAlreadyUpToDate both come back as success, so a run with nothing new to push ends normally.
support::Error pushErr(const support::Error& err) {
  if (!err) return {};
  if (support::Is(err, ErrAlreadyUpToDate)) return {};
  // The server's refusal arrives as plain status text that PushRefspecs joins into its message, so
  // the rule can be recognised only by searching that text. %w keeps the original error in the
  // chain.
  if (err.Message().find("protected branch hook declined") != std::string::npos) {
    return support::Errorf(
        "error pushing changes: %w\nThis is likely due to a branch protection rule. Please ensure that the branch is "
        "not protected (repo > settings > branches)",
        err);
  }
  return support::Errorf("error pushing changes: %w", err);
}

// With detectUpToDate set, the remote is asked for its current hash first, which costs a separate
// connection before the push. Without it the refspec goes straight to PushRefspecs.
support::Error Git::pushRefspec(const std::string& refspec, bool detectUpToDate) const {
  RemoteAuth auth{accessToken_, gitHost()};
  if (detectUpToDate) {
    std::string spec = refspec.starts_with('+') ? refspec.substr(1) : refspec;
    std::size_t colon = spec.find(':');
    // "+refs/heads/a:refs/heads/b" gives src "refs/heads/a" and dst "refs/heads/b". With no colon,
    // find returns npos, substr takes the whole string, and the source name also serves as
    // destination.
    std::string src = spec.substr(0, colon), dst = colon == std::string::npos ? src : spec.substr(colon + 1);
    git_oid local;
    if (int rc = git_reference_name_to_id(&local, repo_.get(), src.c_str()); rc != 0) return lib::LastError(rc);
    // A ref the remote does not have yields an empty string, not an error. It cannot equal a hex
    // hash, so the push goes ahead and creates the ref.
    auto remote = RemoteRefHash(repo_.get(), auth, dst);
    if (!remote) return remote.error();
    if (*remote == lib::Hex(local)) return ErrAlreadyUpToDate;
  }
  // The untouched refspec is passed on, because a leading '+' is what asks for a forced update.
  return PushRefspecs(repo_.get(), auth, {refspec});
}

// Checks out the target branch, merges the given branch into it with the git command, pushes the
// result and returns the hash of the new head. The order matters: git merge works on whatever is
// checked out.
support::Result<std::string> Git::MergeBranch(const std::string& branch) const {
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  if (git_repository_is_bare(repo_.get())) {
    return std::unexpected(
        support::Errorf("error getting worktree: %w", support::New("worktree not available in a bare repository")));
  }
  logging::Info("Merging branch %s", branch);
  // The name becomes a command-line argument of git merge further down, so a name that fails the
  // check must stop here.
  if (support::Error err = environment::CheckBranchName(branch)) return std::unexpected(err);
  std::string target = environment::GetRef(opts_.Env);
  // A run started by labelling a pull request works on its base branch, which the runner
  // names without "refs/heads/".
  if (!target.starts_with("refs/")) target = "refs/heads/" + target;
  if (support::Error err = checkoutRef(target, false)) {
    return std::unexpected(support::Errorf("error checking out branch: %w", err));
  }
  auto merged = runGit(repoRoot_, {"merge", branch});
  // Status and diff are logged to show what blocked the merge. Each is printed only if its own
  // command succeeded with output, so trouble while collecting them does not replace the merge
  // error that is returned.
  if (!merged) {
    if (auto st = runGit(repoRoot_, {"status", "--porcelain"}); st && !st->empty()) logging::Info("git status\n%s", *st);
    if (auto diff = runGit(repoRoot_, {"diff"}); diff && !diff->empty()) logging::Info("git diff\n%s", *diff);
    return std::unexpected(support::Errorf("error merging branch: %w", merged.error()));
  }
  logging::Debug(opts_.Env, "Merge output: %s", *merged);
  // Read after the merge, so this is the merged commit, and the hash returned at the end matches
  // what was pushed.
  auto head = GetHeadHash();
  if (!head) return std::unexpected(head.error());
  // Only the branch that received the merge is pushed; other local branches stay local.
  git_reference* resolved = nullptr;
  // HEAD is looked up without being resolved, so a symbolic HEAD gives the full name of the
  // checked-out branch. With a detached HEAD or a failed lookup, the name stays at target. The
  // symbolic name belongs to the reference and is copied into a string while ownedHead still holds
  // it.
  int rc = git_reference_lookup(&resolved, repo_.get(), "HEAD");
  lib::Reference ownedHead(resolved);
  std::string name = target;
  if (rc == 0 && git_reference_type(resolved) == GIT_REFERENCE_SYMBOLIC) name = git_reference_symbolic_target(resolved);
  // Source and destination are the same, as in "refs/heads/main:refs/heads/main". There is no '+',
  // so a remote branch that has moved on is not overwritten.
  if (support::Error err = pushErr(pushRefspec(name + ":" + name, true))) return std::unexpected(err);
  return *head;
}

// Writes an annotated tag object into the local repository, with the tag name as its message.
// Nothing is pushed here. Every failure goes through fail, which logs the reason before returning
// it.
support::Error Git::CreateTag(const std::string& tag, const std::string& hash) const {
  logging::Info("Creating Tag %s from commit %s", tag, hash);
  auto fail = [&](support::Error err) {
    logging::Info("Failed to create tag: %s", err.Message());
    return err;
  };
  if (!repo_) return fail(ErrRepoNotCloned);
  git_oid id;
  // git_oid_fromstr reads just the first 40 characters, so without the length test a longer string
  // with a valid start would be accepted.
  if (hash.size() != GIT_OID_HEXSZ || git_oid_fromstr(&id, hash.c_str()) != 0) {
    return fail(support::New("object not found"));
  }
  git_object* target = nullptr;
  // Asking for GIT_OBJECT_COMMIT makes the hash of a tree or blob fail here. The owner takes the
  // pointer before rc is tested, and it simply stays null on failure.
  int rc = git_object_lookup(&target, repo_.get(), &id, GIT_OBJECT_COMMIT);
  lib::Object ownedTarget(target);
  if (rc != 0) return fail(lib::LastError(rc));
  git_signature* sig = nullptr;
  // The tagger comes from user.name and user.email in the git configuration; if they are not set,
  // no tag is created.
  rc = git_signature_default(&sig, repo_.get());
  lib::Signature ownedSig(sig);
  if (rc != 0) return fail(lib::LastError(rc));
  git_oid tagID;
  // The final 0 means no force: an existing tag of this name is an error and keeps its commit.
  if (rc = git_tag_create(&tagID, repo_.get(), tag.c_str(), target, sig, tag.c_str(), 0); rc != 0) {
    return fail(lib::LastError(rc));
  }
  logging::Info("Tag %s created for commit %s", tag, hash);
  return {};
}

support::Result<std::string> Git::readEventPayload() const {
  std::string path = env("GITHUB_EVENT_PATH");
  if (path.empty()) return std::unexpected(support::New("no workflow event payload path"));
  auto text = environment::ReadEventPayload(path);
  if (!text) return std::unexpected(support::Errorf("failed to read workflow event payload: %w", text.error()));
  return text;
}

namespace {

// Parse errors and a non-object top level both end as an error result, so the JSON library's
// exceptions do not leave this function.
support::Result<json> DecodePayload(const std::string& text) {
  try {
    json doc = json::parse(text);
    // Thrown inside the try block so that it takes the same path as a parse error.
    if (!doc.is_object()) throw json::type_error::create(302, "the payload is not a JSON object", &doc);
    return doc;
  } catch (const json::exception& e) {
    return std::unexpected(
        support::Errorf("failed to unmarshal workflow event payload: %w", support::New(e.what())));
  }
}

// An absent or null key leaves out untouched, so the caller's initial value is the default: a
// payload without "number" keeps 0. A value of the wrong type, such as "number": "7", is an error.
template <class T>
support::Error Field(const json& doc, const char* key, T& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  try {
    it->get_to(out);
  } catch (const json::exception& e) {
    return support::Errorf("failed to unmarshal workflow event payload: %w", support::New(e.what()));
  }
  return {};
}

}  // namespace

// Picks one of three sources. A payload with a pull request number uses that request's file list,
// a push to main or master uses the local diff of GetCommitedFiles, and any other ref is compared
// with the default branch through the GitHub API.
support::Result<ChangedFiles> Git::GetChangedFilesForPRorBranch() const {
  auto text = readEventPayload();
  if (!text) return std::unexpected(text.error());
  auto doc = DecodePayload(*text);
  if (!doc) return std::unexpected(doc.error());
  std::int64_t number = 0;
  std::string defaultBranch;
  if (support::Error err = Field(*doc, "number", number)) return std::unexpected(err);
  if (auto it = doc->find("repository"); it != doc->end() && it->is_object()) {
    if (support::Error err = Field(*it, "default_branch", defaultBranch)) return std::unexpected(err);
  }
  if (number != 0) {
    opts_.SetEnv("GH_PULL_REQUEST", support::Sprintf("%s/%s/%s/pull/%d", kPublicGitHubWeb, owner(), repoName(), number));
    auto files = client_.ListPullRequestFiles(owner(), repoName(), number);
    if (!files) return std::unexpected(support::Errorf("failed to get changed files: %w", files.error()));
    ChangedFiles out{{}, number};
    for (const github::CommitFile& f : *files) out.Paths.push_back(f.Filename);
    logging::Info("Found %d files", static_cast<std::int64_t>(out.Paths.size()));
    return out;
  }
  const std::string ref = environment::GetRef(opts_.Env);
  // 11 is the length of "refs/heads/", so "refs/heads/main" becomes "main". Other refs stay whole.
  std::string branch = ref.starts_with("refs/heads/") ? ref.substr(11) : ref;
  if (branch == "main" || branch == "master") {
    auto files = GetCommitedFiles();
    if (!files) return std::unexpected(files.error());
    // No number at all marks this route, while the feature-branch route below starts from 0 and
    // fills it in if a pull request turns up.
    return ChangedFiles{std::move(*files), std::nullopt};
  }
  ChangedFiles out{{}, 0};
  // The pull request is optional: if the listing fails or is empty, Number stays 0 and the
  // comparison still runs.
  if (auto prs = client_.ListPullRequests(owner(), repoName(), support::Sprintf("%s:%s", owner(), ref));
      prs && !prs->empty()) {
    out.Number = prs->front().Number;
    opts_.SetEnv("GH_PULL_REQUEST", prs->front().URL);
  }
  std::string base = defaultBranch.empty() ? "main" : defaultBranch;
  if (!defaultBranch.empty()) std::printf("Default branch: %s\n", defaultBranch.c_str());
  git_oid id;
  if (int rc = git_reference_name_to_id(&id, repo_.get(), ref.c_str()); rc != 0) {
    return std::unexpected(support::Errorf("failed to get feature branch reference: %w", lib::LastError(rc)));
  }
  git_commit* commit = nullptr;
  int rc = git_commit_lookup(&commit, repo_.get(), &id);
  lib::Commit ownedCommit(commit);
  if (rc != 0) {
    return std::unexpected(support::Errorf("failed to get latest commit of feature branch: %w", lib::LastError(rc)));
  }
  // The base is given by name and the head by the hash resolved locally. GitHub does the
  // comparison, so that commit must already have been pushed.
  auto files = client_.CompareCommitFiles(owner(), repoName(), base, lib::Hex(id));
  if (!files) return std::unexpected(support::Errorf("failed to compare commits via GitHub API: %w", files.error()));
  for (const github::CommitFile& f : *files) out.Paths.push_back(f.Filename);
  logging::Info("Found %d files", static_cast<std::int64_t>(out.Paths.size()));
  return out;
}

// Compares the trees of the payload's "before" and "after" commits in the local repository. Only
// the net result counts: a file added and deleted again between the two does not appear.
support::Result<std::vector<std::string>> Git::GetCommitedFiles() const {
  auto text = readEventPayload();
  if (!text) return std::unexpected(text.error());
  auto doc = DecodePayload(*text);
  if (!doc) return std::unexpected(doc.error());
  std::string after, before;
  if (support::Error err = Field(*doc, "after", after)) return std::unexpected(err);
  if (support::Error err = Field(*doc, "before", before)) return std::unexpected(err);
  if (after.empty()) return std::unexpected(support::New("no commit hash found in workflow event payload"));
  if (!repo_) return std::unexpected(ErrRepoNotCloned);

  // Hands the commit to out, which owns it from then on. An empty or shortened hash fails the
  // length test as "object not found", which is how a missing "before" is reported.
  auto lookup = [&](const std::string& hash, lib::Commit& out) -> support::Error {
    git_oid id;
    if (hash.size() != GIT_OID_HEXSZ || git_oid_fromstr(&id, hash.c_str()) != 0) return support::New("object not found");
    git_commit* c = nullptr;
    int rc = git_commit_lookup(&c, repo_.get(), &id);
    out.reset(c);
    return rc == 0 ? support::Error() : lib::LastError(rc);
  };
  lib::Commit beforeCommit, afterCommit;
  if (support::Error err = lookup(before, beforeCommit)) {
    return std::unexpected(support::Errorf("failed to get before commit object: %w", err));
  }
  if (support::Error err = lookup(after, afterCommit)) {
    return std::unexpected(support::Errorf("failed to get after commit object: %w", err));
  }
  git_tree *bt = nullptr, *at = nullptr;
  int rc = git_commit_tree(&bt, beforeCommit.get());
  lib::Tree beforeTree(bt);
  if (rc != 0) return std::unexpected(support::Errorf("failed to get before commit tree: %w", lib::LastError(rc)));
  rc = git_commit_tree(&at, afterCommit.get());
  lib::Tree afterTree(at);
  if (rc != 0) return std::unexpected(support::Errorf("failed to get after commit tree: %w", lib::LastError(rc)));
  git_diff* raw = nullptr;
  rc = git_diff_tree_to_tree(&raw, repo_.get(), bt, at, nullptr);
  lib::Diff diff(raw);
  if (rc != 0) return std::unexpected(support::Errorf("failed to get diff between commits: %w", lib::LastError(rc)));
  std::vector<std::string> paths;
  const std::size_t n = git_diff_num_deltas(raw);
  for (std::size_t i = 0; i < n; ++i) {
    const git_diff_delta* d = git_diff_get_delta(raw, i);
    // Deleted files are left out, so each returned path exists in the "after" commit. No rename
    // detection is run on the diff, so a renamed file shows up as a deletion plus an addition and
    // contributes its new path.
    switch (d->status) {
      case GIT_DELTA_DELETED: continue;
      case GIT_DELTA_ADDED:
      case GIT_DELTA_MODIFIED:
      case GIT_DELTA_TYPECHANGE: paths.emplace_back(d->new_file.path); break;
      default:
        return std::unexpected(support::Errorf("failed to get change action: %w",
                                               support::Errorf("unexpected change kind %d", static_cast<int>(d->status))));
    }
  }
  logging::Info("Found %d files in commits", static_cast<std::int64_t>(paths.size()));
  return paths;
}

}  // namespace cli::ci::git
