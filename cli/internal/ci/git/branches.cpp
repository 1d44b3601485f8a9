// Automation branches: recognising them, finding the open pull request of one, checking it out
// or creating it, refusing foreign commits, deleting it on the remote.
#include <algorithm>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/git/remote.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/git/libgit.h"
#include "support/format.h"

namespace cli::ci::git {
namespace {

namespace lib = cli::git::lib;
namespace logging = cli::ci::logging;

// Stems of the automation branch names. Creation appends a timestamp, preceded by the source
// branch when that is not main or master, and recognition matches the stem plus "-". Changing one
// would stop branches created earlier from being recognised.
constexpr const char* kSDKRegen = "vantorel-sdk-regen";
constexpr const char* kDocsRegen = "vantorel-sdk-docs-regen";
constexpr const char* kSuggestion = "vantorel-openapi-suggestion";
constexpr const char* kFanout = "vantorel-fanout";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimHeads(std::string s) {
  // 11 is the length of "refs/heads/".
  if (s.starts_with("refs/heads/")) s.erase(0, 11);
  return s;
}

bool MainOrMaster(const std::string& s) { return s == "main" || s == "master"; }

// Both texts refuse the run for the same reason; a known pull request adds its link.
support::Error RefusalError(const std::string& branch, const std::optional<github::PullRequest>& pr) {
  if (pr) {
    return support::Errorf(
        "external changes detected on branch %s. The action cannot proceed because non-automated commits were pushed "
        "to this branch.\n\nPlease either:\n- Merge the PR: %s\n- Close the PR and delete the branch\n\nAfter merging "
        "or closing, the action will create a new branch on the next run",
        branch, pr->HTMLURL);
  }
  return support::Errorf(
      "external changes detected on branch %s. The action cannot proceed because non-automated commits were pushed to "
      "this branch.\n\nPlease either:\n- Merge the associated PR for this branch\n- Close the PR and delete the "
      "branch\n\nAfter merging or closing, the action will create a new branch on the next run",
      branch);
}

}  // namespace

// The dash is part of the match, so "vantorel-sdk-regen-17" counts and "vantorel-sdk-regenerate"
// does not. A bare stem counts as well, except the fanout one, which needs a suffix.
bool IsGeneratedBranch(std::string_view branch) {
  for (const char* p : {kSDKRegen, kDocsRegen, kSuggestion, kFanout}) {
    if (branch.starts_with(std::string(p) + "-")) return true;
  }
  return branch == kSDKRegen || branch == kDocsRegen || branch == kSuggestion;
}

// Compares the author, trimmed and without regard to case, with the known bot names. The committer
// only has to be present.
bool isManagedAutomationCommit(std::string_view author, std::string_view committer) {
  std::string a = Lower(Trim(author)), c = Lower(Trim(committer));
  if (a.empty() || c.empty()) return false;
  for (const char* id : {"vantorel-github[bot]", "vantorelbot", "vantorel-bot"}) {
    if (a == id) return true;
  }
  return false;
}

// "CI", "ci: build" and "ci(deps): x" pass; "cite sources" does not, because its third character
// is a letter. The return for length 2 comes first so that s[2] exists.
bool isCISubject(std::string_view subject) {
  std::string s = Lower(Trim(subject));
  if (!s.starts_with("ci")) return false;
  if (s.size() == 2) return true;
  char next = s[2];
  return next == ':' || next == '(' || next == ' ' || next == '\t' || next == '!';
}

// The start of the branch name that a run like this one would have created, without the timestamp:
// source feature/x gives "vantorel-sdk-regen-feature-x". It has to stay in step with the naming in
// FindOrCreateBranch, or FindExistingPR no longer finds its pull requests. Docs generation takes
// precedence over the action.
std::string Git::expectedBranchPrefix(const std::string& action) const {
  std::string source = environment::GetSourceBranch(opts_.Env);
  std::string prefix;
  if (environment::IsDocsGeneration(opts_.Env)) {
    prefix = kDocsRegen;
  } else if (action == environment::ActionFinalizeSuggestion || action == environment::ActionSuggest) {
    prefix = kSuggestion;
  } else {
    prefix = kSDKRegen;
  }
  if (MainOrMaster(source)) return prefix;
  return prefix + "-" + environment::SanitizeBranchName(source);
}

// Returns the first match in listing order. Finding none is not an error: the given branch comes
// back without a pull request.
support::Result<ExistingPR> Git::FindExistingPR(const std::string& branch, const std::string& action) const {
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  // Every open pull request, page after page: a busy repository has more than one page.
  auto prs = client_.ListPullRequests(owner(), repoName());
  if (!prs) return std::unexpected(support::Errorf("error getting pull requests: %w", prs.error()));
  const std::string prefix = expectedBranchPrefix(action);
  const std::string source = environment::GetSourceBranch(opts_.Env);
  const bool mainBranch = MainOrMaster(source);
  for (github::PullRequest& pr : *prs) {
    const std::string& head = pr.Head.Ref;
    if (head != prefix && !head.starts_with(prefix + "-")) continue;
    // A named branch narrows the search further; it must still carry the expected prefix to get
    // this far.
    if (!branch.empty() && head != branch) continue;
    // Different sources can share a prefix: a/b and a_b both sanitise to a-b. The base branch
    // tells them apart.
    if (!mainBranch) {
      std::string expected = TrimHeads(environment::GetTargetBaseBranch(opts_.Env));
      if (pr.Base.Ref != expected) {
        logging::Info("Found PR on branch %s but wrong base: expected %s, got %s", head, expected, pr.Base.Ref);
        continue;
      }
    }
    logging::Info("Found existing PR #%d on branch %s", pr.Number, head);
    // head refers into pr; braces evaluate left to right, so head is read before pr is moved from.
    return ExistingPR{head, std::move(pr)};
  }
  logging::Info("Existing PR not found");
  return ExistingPR{branch, std::nullopt};
}

// Checks out a local branch, first creating it at HEAD when create is set. baseline is the hash of
// the commit the files on disk came from, and is needed only when the branch ref was moved while
// checked out. Left empty, libgit2 compares against HEAD.
support::Error Git::checkoutRef(const std::string& fullRef, bool create, const std::string& baseline) const {
  git_repository* r = repo_.get();
  RefreshIndex(r);
  if (create) {
    git_object* head = nullptr;
    int rc = git_revparse_single(&head, r, "HEAD^{commit}");
    lib::Object ownedHead(head);
    if (rc != 0) return lib::LastError(rc);
    git_reference* made = nullptr;
    // The 0 means no forcing: an existing ref makes creation fail instead of being moved.
    rc = git_reference_create(&made, r, fullRef.c_str(), git_object_id(head), 0, nullptr);
    lib::Reference ownedMade(made);
    if (rc != 0) return lib::LastError(rc);
  }
  git_reference* ref = nullptr;
  int rc = git_reference_lookup(&ref, r, fullRef.c_str());
  lib::Reference ownedRef(ref);
  if (rc != 0) return lib::LastError(rc);
  git_object* target = nullptr;
  rc = git_reference_peel(&target, ref, GIT_OBJECT_COMMIT);
  lib::Object ownedTarget(target);
  if (rc != 0) return lib::LastError(rc);
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  // The safe strategy makes the checkout fail on a conflicting local change instead of overwriting
  // the file.
  opts.checkout_strategy = GIT_CHECKOUT_SAFE;
  // opts.baseline only borrows this tree, so it is declared out here to live until the checkout is
  // done. If the hash does not parse or its commit is not found, it stays null and HEAD is the
  // baseline.
  lib::Tree base;
  if (!baseline.empty()) {
    git_oid id;
    git_commit* c = nullptr;
    if (git_oid_fromstr(&id, baseline.c_str()) == 0 && git_commit_lookup(&c, r, &id) == 0) {
      lib::Commit owned(c);
      git_tree* t = nullptr;
      if (git_commit_tree(&t, c) == 0) base.reset(t);
    }
    opts.baseline = base.get();
  }
  if (rc = git_checkout_tree(r, target, &opts); rc != 0) return lib::LastError(rc);
  // HEAD moves only after the files were written, so a failed checkout leaves it where it was.
  if (rc = git_repository_set_head(r, fullRef.c_str()); rc != 0) return lib::LastError(rc);
  if (base) {
    // The index still holds the old commit's entries: bring it to the new one, keeping the files.
    git_index* rawIndex = nullptr;
    if (rc = git_repository_index(&rawIndex, r); rc != 0) return lib::LastError(rc);
    lib::Index index(rawIndex);
    git_tree* t = nullptr;
    // The cast holds because target was peeled to a commit above.
    if (rc = git_commit_tree(&t, reinterpret_cast<git_commit*>(target)); rc != 0) return lib::LastError(rc);
    lib::Tree ownedTree(t);
    if (rc = git_index_read_tree(rawIndex, t); rc != 0) return lib::LastError(rc);
    // Reading the tree changes the index in memory only; this stores it on disk.
    if (rc = git_index_write(rawIndex); rc != 0) return lib::LastError(rc);
  }
  return {};
}

// Fetches the branch from origin straight into the local branch of the same name, then checks it
// out. FindOrCreateBranch takes any error from here as a sign to create the branch.
support::Result<std::string> Git::FindAndCheckoutBranch(const std::string& branch) const {
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  // Must precede the refspec below, which has the name spliced into it.
  if (support::Error err = environment::CheckBranchName(branch)) return std::unexpected(err);
  if (git_repository_is_bare(repo_.get())) {
    return std::unexpected(
        support::Errorf("error getting worktree: %w", support::New("worktree not available in a bare repository")));
  }
  if (support::Error err = HasOrigin(repo_.get())) {
    return std::unexpected(support::Errorf("error getting remote: %w", err));
  }
  // When the branch is the one checked out, the fetch moves it under the worktree.
  std::string baseline;
  {
    git_reference* head = nullptr;
    if (git_repository_head(&head, repo_.get()) == 0) {
      lib::Reference owned(head);
      // Suppose the branch is checked out at commit A and the fetch moves it to B: HEAD then
      // already means B while the files are still A's. Keeping A's hash from before the fetch lets
      // checkoutRef see those files as unmodified. A detached or unborn HEAD leaves the baseline
      // empty.
      if (std::string(git_reference_name(head)) == "refs/heads/" + branch && git_reference_target(head)) {
        baseline = lib::Hex(*git_reference_target(head));
      }
    }
  }
  // There is no leading "+", so the refspec does not ask for a forced update.
  const std::string spec = support::Sprintf("refs/heads/%s:refs/heads/%s", branch, branch);
  if (support::Error err = FetchRefspec(repo_.get(), RemoteAuth{accessToken_, gitHost()}, spec)) {
    if (!support::Is(err, ErrAlreadyUpToDate)) {
      return std::unexpected(support::Errorf("error fetching remote: %w", err));
    }
  }
  if (support::Error err = checkoutRef("refs/heads/" + branch, false, baseline)) {
    return std::unexpected(support::Errorf("error checking out branch: %w", err));
  }
  logging::Info("Found existing branch %s", branch);
  return branch;
}

// Takes the branch from the argument, then from the feature branch input, and otherwise makes up a
// new name. A named branch is fetched or created; unless INPUT_BRANCH_NAME is set, a fetched one
// is then checked for foreign commits and reset to the branch that was current at the start.
support::Result<std::string> Git::FindOrCreateBranch(std::string branch, const std::string& action) const {
  if (!repo_) return std::unexpected(ErrRepoNotCloned);
  if (git_repository_is_bare(repo_.get())) {
    return std::unexpected(
        support::Errorf("error getting worktree: %w", support::New("worktree not available in a bare repository")));
  }
  if (branch.empty()) branch = environment::GetFeatureBranch(opts_.Env);
  if (!branch.empty()) {
    if (support::Error err = environment::CheckBranchName(branch)) return std::unexpected(err);
    std::string current;
    // Read before the checkout below moves HEAD: this branch is what the commit check and the
    // reset compare with.
    if (auto cur = GetCurrentBranch()) {
      current = *cur;
    } else {
      logging::Info("failed to get default branch: %s", cur.error().Message());
    }
    if (auto found = FindAndCheckoutBranch(branch); !found) {
      logging::Info("failed to checkout existing branch %s: %s", branch, found.error().Message());
      logging::Info("creating branch %s", branch);
      if (support::Error err = checkoutRef("refs/heads/" + branch, true)) {
        return std::unexpected(support::Errorf("error checking out branch: %w", err));
      }
      return branch;
    }
    // Returns ahead of both the foreign commit check and the reset, so whatever is already on the
    // branch stays.
    if (!env("INPUT_BRANCH_NAME").empty()) {
      logging::Info("Using explicit branch %s (matrix mode), preserving existing commits", branch);
      return branch;
    }
    // This has to come before the hard reset, which would drop people's commits from the local
    // branch.
    auto foreign = findNonCICommits(branch, current);
    if (!foreign) return std::unexpected(foreign.error());
    if (!foreign->empty()) {
      logging::Info("Found %d non-CI commits on branch %s", static_cast<std::int64_t>(foreign->size()), branch);
      auto pr = FindExistingPR(branch, action);
      // A failed lookup costs only the link in the message; the refusal stands either way.
      return std::unexpected(RefusalError(branch, pr ? pr->PR : std::nullopt));
    }
    // The branch starts again from the remote state of the base. A failure is only logged, and the
    // branch is returned as it was checked out.
    if (support::Error err = Reset({"--hard", "origin/" + current})) {
      logging::Info("failed to reset branch: %s", err.Message());
    }
    return branch;
  }

  const std::string source = environment::GetSourceBranch(opts_.Env);
  const std::int64_t now = opts_.Now();
  std::string prefix;
  if (environment::IsDocsGeneration(opts_.Env)) {
    prefix = kDocsRegen;
  } else if (action == environment::ActionSuggest) {
    prefix = kSuggestion;
  } else {
    prefix = kSDKRegen;
  }
  // With 17 as the time, source main gives "vantorel-sdk-regen-17" and feature/x gives
  // "vantorel-sdk-regen-feature-x-17".
  std::string name = MainOrMaster(source)
                         ? support::Sprintf("%s-%d", prefix, now)
                         : support::Sprintf("%s-%s-%d", prefix, environment::SanitizeBranchName(source), now);
  // Sanitising replaces only slashes, underscores and blanks, so a source containing ".." is still
  // refused here.
  if (support::Error err = environment::CheckBranchName(name)) return std::unexpected(err);
  logging::Info("Creating branch %s", name);
  if (support::Error err = checkoutRef("refs/heads/" + name, true)) {
    return std::unexpected(support::Errorf("error checking out branch: %w", err));
  }
  return name;
}

// Returns the hashes of the commits on branch that origin's base branch lacks and that neither the
// bot's name nor a CI subject accounts for. An empty name on either side gives an empty list.
support::Result<std::vector<std::string>> Git::findNonCICommits(const std::string& branch,
                                                                const std::string& baseBranch) const {
  if (branch.empty() || baseBranch.empty()) return std::vector<std::string>{};
  for (const std::string* b : {&branch, &baseBranch}) {
    if (support::Error err = environment::CheckBranchName(*b)) return std::unexpected(err);
  }
  // One commit per line with tab-separated fields. The subject comes last because it is the one
  // most likely to hold tabs itself.
  auto out = runGit(gitDir(), {"log", support::Sprintf("origin/%s..%s", baseBranch, branch),
                               "--pretty=format:%H%x09%an%x09%cn%x09%s"});
  if (!out) {
    return std::unexpected(support::Errorf("error checking outstanding commits on %s: %w", branch, out.error()));
  }
  std::vector<std::string> foreign;
  std::string_view text = *out;
  // rest is a view into this string, so it must outlive the loop.
  std::string all = Trim(text);
  std::string_view rest = all;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string line = Trim(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::string_view l = line;
    // Splits at three tabs at most, which leaves later ones in the subject: a subject "fix<tab>b"
    // stays one field.
    while (f.size() < 3) {
      std::size_t tab = l.find('\t');
      if (tab == std::string_view::npos) break;
      f.emplace_back(l.substr(0, tab));
      l.remove_prefix(tab + 1);
    }
    f.emplace_back(l);
    std::string hash, author, committer, subject;
    // Shorter lines leave the committer empty, so isManagedAutomationCommit says no and only the
    // subject can clear the commit.
    switch (f.size()) {
      case 4: hash = f[0], author = f[1], committer = f[2], subject = f[3]; break;
      case 3: hash = f[0], author = f[1], subject = f[2]; break;
      case 2: hash = f[0], subject = f[1]; break;
      default: hash = f[0], subject = f[0]; break;
    }
    if (!Trim(subject).empty() && !isManagedAutomationCommit(author, committer) && !isCISubject(subject)) {
      foreign.push_back(hash);
    }
  }
  return foreign;
}

// Deletes the branch on origin only; the local ref is not touched.
support::Error Git::DeleteBranch(const std::string& branch) const {
  if (!repo_) return ErrRepoNotCloned;
  logging::Info("Deleting branch %s", branch);
  if (support::Error err = HasOrigin(repo_.get())) return support::Errorf("error getting remote: %w", err);
  if (support::Error err = environment::CheckBranchName(branch)) return support::Errorf("error deleting branch: %w", err);
  const std::string ref = "refs/heads/" + branch;
  // A branch the remote does not have is a failure too: nothing was deleted.
  auto hash = RemoteRefHash(repo_.get(), RemoteAuth{accessToken_, gitHost()}, ref);
  if (!hash) return support::Errorf("error deleting branch: %w", hash.error());
  if (hash->empty()) return support::Errorf("error deleting branch: %w", support::Errorf("remote ref %s not found", ref));
  // A refspec with nothing before the colon tells the remote to delete the ref.
  if (support::Error err = PushRefspecs(repo_.get(), RemoteAuth{accessToken_, gitHost()}, {":" + ref})) {
    return support::Errorf("error deleting branch: %w", err);
  }
  return {};
}

}  // namespace cli::ci::git
