// The CI handle of git and GitHub: one `Git` per CI step opens the checked-out repository,
// decides whether regenerated output changed, keeps automation branches, commits and pushes,
// merges, tags, lists changed files, keeps bump labels and writes pull requests and comments.
//
//   ci::git::Git g = ci::git::Git::New(token);
//   if (auto err = g.OpenRepo()) return err;
//   auto branch = g.FindOrCreateBranch("", "run-workflow");
//   ... generate ...
//   auto hash = g.CommitAndPush(docVersion, cliVersion, "", "run-workflow", false, &report);
//
// Where things go:
//   - REST requests go to the API base: `Options::APIBaseURL`, else GITHUB_API_URL, else the
//     build's public API address. The token is sent there only (as a bearer token).
//   - The repository coordinates of every request: owner GITHUB_REPOSITORY_OWNER, name
//     `GetRepo()` (the last "/"-separated part of the run's repository).
//   - git-library remote operations address "origin" and answer a credential request (user
//     "gen", the token) once per operation, and only for the git host (GITHUB_SERVER_URL's host,
//     else the public host); certificate checks stay on.
//   - system git commands run through cli::git (argument vectors, never a shell) in the git
//     working directory (the root joined with INPUT_WORKING_DIRECTORY), with the credential
//     helper of cli::git; the token is in no argument, file or message.
//   - Branch names from outside (GITHUB_HEAD_REF, INPUT_BRANCH_NAME, INPUT_FEATURE_BRANCH, pull
//     request heads) are checked against git's reference-name rules before they reach git.
//
// The environment is read through `Options::Env` at each use, and the repository is searched
// from `Options::StartDir`, so tests need to change neither the process environment nor its
// directory. Log lines go through the CI logging (standard output).
//
// Thread-safety: a handle is used by one task at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/ci/environment/environment.h"
#include "cli/internal/ci/prdescription/prdescription.h"
#include "cli/internal/ci/releases/releases.h"
#include "cli/internal/ci/versionbumps/versionbumps.h"
#include "cli/internal/git/git.h"
#include "cli/internal/github/github.h"
#include "support/context.h"
#include "support/errors.h"
#include "versioning/version_report.h"

namespace cli::ci::git {

// The REST client, named so even where the CI's own presentation package (cli::ci::github) is
// declared too.
namespace github = ::cli::github;

using environment::EnvLookup;

// The public GitHub host and web address, used when GITHUB_SERVER_URL gives none (settings).
inline constexpr const char* kPublicGitHubHost = "github.com";
inline constexpr const char* kPublicGitHubWeb = "https://github.com";
// The author of the automation's local commits.
inline constexpr const char* kAutomationName = "vantorelbot";
inline constexpr const char* kAutomationEmail = "bot@vantorel.dev";

struct Options {
  EnvLookup Env = environment::ProcessEnv;
  // Sets a variable for the rest of the process (GH_PULL_REQUEST); the process environment by
  // default.
  std::function<void(const std::string& name, const std::string& value)> SetEnv{};
  std::string StartDir = ".";  // where OpenRepo starts searching
  cli::git::Exec Exec{};       // how system git children start
  std::string APIBaseURL{};    // empty: GITHUB_API_URL, else the build's default
  std::string CABundlePEM{};   // tests only
  std::function<std::int64_t()> Now{};  // Unix seconds; the clock by default
  // Web addresses of pull-request texts and hints (the documentation host among them).
  prdescription::Settings Texts = prdescription::DefaultSettings();
};

// The answer of `IsGitDiffSignificant`: significant together with a parse error.
struct Significance {
  bool Significant = false;
  std::string Reason{};
  support::Error Err{};
};

struct Dirty {
  bool IsDirty = false;
  std::string Reason{};
};

struct ExistingPR {
  std::string Branch{};
  std::optional<github::PullRequest> PR{};
};

struct ChangedFiles {
  std::vector<std::string> Paths{};
  std::optional<std::int64_t> Number{};
};

// The request of `CreateOrUpdatePR`, built by the finalize step.
struct PRInfo {
  std::string BranchName{};                           // head: the automation branch
  const releases::ReleasesInfo* ReleaseInfo = nullptr;  // only VantorelVersion is read
  std::string PreviousGenVersion{};
  github::PullRequest* PR = nullptr;  // the open pull request of the branch; null: create one
  bool SourceGeneration = false;
  std::string LintingReportURL{};
  std::string ChangesReportURL{};
  std::string OpenAPIChangeSummary{};
  versionbumps::VersioningInfo VersioningInfo{};
};

// The largest pull-request body GitHub takes, in bytes.
inline constexpr std::size_t kMaxPRBodyBytes = 65536;
// A body over `limit` bytes cut to at most `limit` - 3 bytes, at a UTF-8 character boundary,
// followed by "..."; a shorter body unchanged.
std::string truncateBody(std::string body, std::size_t limit = kMaxPRBodyBytes);

// The documentation page on setting up the GitHub integration (named in the permission hint),
// on the documentation host.
inline constexpr std::string_view kGitHubSetupDocsPath = "/docs/integrations/github-setup";

// Reports a publishing event of the package in `dir` ("success" or "failed", the registry name);
// supplied by the CI steps.
using PublishingEventFunc =
    std::function<support::Error(const std::string& dir, const std::string& status, const std::string& registry)>;

// The largest release body GitHub takes, in bytes, and what marks a finished publication.
inline constexpr std::size_t kMaxReleaseBodyBytes = 125000;
inline constexpr std::string_view kReleaseTruncationNotice =
    "\n\n> [!NOTE]\n> Release notes truncated \u2014 exceeded GitHub's 125000 character limit.";
inline constexpr std::string_view kPublishingCompleted = "Publishing Completed";
inline constexpr std::string_view kPublishingCompletedSuffix = "\n\nPublishing Completed";

// The body cut to its longest valid UTF-8 prefix that leaves room for the truncation notice and
// `reserved` bytes, with the notice appended; a body that fits unchanged. `reserved` is at most
// 124917.
std::string truncateReleaseBody(std::string_view body, std::size_t reserved);
// [path "/"] "v" version; no prefix for an empty path, "." or "./".
std::string ReleaseTag(std::string_view version, std::string_view path);
// The release-tool configuration for Terraform providers, with CRLF line ends.
std::string_view GoreleaserConfig();

struct SuggestionPR {
  std::optional<std::int64_t> Number{};
  std::string HeadSHA{};
};

using LabelMap = std::map<std::string, github::Label>;

// The six bump types with their label descriptions.
const std::vector<std::pair<std::string, std::string>>& BumpLabelTable();

bool IsGeneratedBranch(std::string_view branch);
bool isManagedAutomationCommit(std::string_view author, std::string_view committer);
// Whether a commit subject marks an automation commit: "ci" as a word ("ci", "ci:", "ci(",
// "ci ", in any case), not any subject that begins with the letters.
bool isCISubject(std::string_view subject);
Significance IsGitDiffSignificant(std::string_view diff, const std::map<std::string, std::string>& ignore,
                                  const EnvLookup& env = environment::ProcessEnv);
std::string GetRepo(const EnvLookup& env = environment::ProcessEnv);
support::Error pushErr(const support::Error& err);
std::vector<github::Label> PRVersionMetadata(const versioning::MergedVersionReport* report, const LabelMap& labels);
std::string sanitizeExplanations(std::string_view text);

// "already up-to-date": a push with nothing to send.
extern const support::Error ErrAlreadyUpToDate;
// "repo not cloned": an operation that needs the local repository was called before `OpenRepo`.
extern const support::Error ErrRepoNotCloned;

class Git {
 public:
  static Git New(std::string accessToken, Options options = {});

  support::Error OpenRepo();
  const std::string& GetRepoRoot() const { return repoRoot_; }
  const github::Client& GetClient() const { return client_; }
  support::Result<std::string> GetHeadHash() const;
  support::Result<std::string> GetCurrentBranch() const;
  support::Error Add(const std::string& pattern) const;
  support::Error Reset(const std::vector<std::string>& args) const;
  support::Result<Dirty> CheckDirDirty(const std::string& dir, const std::map<std::string, std::string>& ignore) const;

  // Automation branches.
  support::Result<ExistingPR> FindExistingPR(const std::string& branch, const std::string& action) const;
  support::Result<std::string> FindAndCheckoutBranch(const std::string& branch) const;
  support::Result<std::string> FindOrCreateBranch(std::string branch, const std::string& action) const;
  support::Error DeleteBranch(const std::string& branch) const;
  std::string expectedBranchPrefix(const std::string& action) const;
  support::Result<std::vector<std::string>> findNonCICommits(const std::string& branch,
                                                             const std::string& baseBranch) const;

  // Merge, tags and changed files.
  support::Result<std::string> MergeBranch(const std::string& branch) const;
  support::Error CreateTag(const std::string& tag, const std::string& hash) const;
  support::Result<ChangedFiles> GetChangedFilesForPRorBranch() const;
  support::Result<std::vector<std::string>> GetCommitedFiles() const;

  // Commit and push.
  support::Result<std::string> CommitAndPush(const std::string& docVersion, const std::string& cliVersion,
                                             const std::string& doc, const std::string& action, bool sourcesOnly,
                                             const versioning::MergedVersionReport* report) const;

  // Version labels.
  LabelMap UpsertLabelTypes(const support::Context& ctx) const;
  void SetPRLabels(const support::Context& ctx, const std::string& owner, const std::string& repo,
                   std::int64_t number, const LabelMap& labels, const std::vector<github::Label>& current,
                   const std::vector<github::Label>& desired) const;

  // Generation pull requests: opens the pull request of `info.BranchName`, or refreshes the
  // title, body and bump label of `info.PR` (whose title and body are set even on failure).
  // PR_CREATION_PAT, when set, authenticates the create or update call only.
  support::Result<github::PullRequest> CreateOrUpdatePR(PRInfo& info) const;

  // GitHub releases: one per package of `languages`; Terraform through the release tool.
  // `targetNotes` is null when the release comes from RELEASES.md.
  support::Error CreateRelease(const std::string& releaseNotes,
                               const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                               std::map<std::string, std::string>& outputs, const releases::TargetReleaseNotes* targetNotes,
                               const PublishingEventFunc& publishingEvent) const;
  support::Error SetReleaseToPublished(const std::string& version, const std::string& dir) const;
  support::Error AttachMCPReleaseTag(const std::string& dir, const std::string& tag,
                                     std::map<std::string, std::string>& outputs) const;

  // Suggestion pull requests and comments.
  support::Result<SuggestionPR> CreateSuggestionPR(const std::string& branch, const std::string& output) const;
  support::Error WritePRBody(std::int64_t number, std::string_view text) const;
  support::Error WritePRComment(std::int64_t number, const std::string& file, std::string_view text, int line) const;
  support::Error WriteIssueComment(std::int64_t number, std::string_view text) const;
  support::Result<std::vector<github::IssueComment>> ListIssueComments(std::int64_t number) const;
  support::Error DeleteIssueComment(std::int64_t id) const;

 private:
  Git(std::string token, Options options, github::Client client)
      : accessToken_(std::move(token)), opts_(std::move(options)), client_(std::move(client)) {}

  std::string env(const char* name) const { return opts_.Env(name); }
  std::string owner() const { return env("GITHUB_REPOSITORY_OWNER"); }
  std::string repoName() const { return GetRepo(opts_.Env); }
  std::string gitDir() const;  // the git working directory
  std::string gitHost() const;
  support::Result<std::string> runGit(const std::string& dir, const std::vector<std::string>& args) const;
  support::Error configureSystemGitAuth() const;
  // Checks a branch out. `baseline` names the commit the worktree holds when it is not HEAD's
  // (a fetch moved the checked-out branch), so the files the fetch changed are updated.
  support::Error checkoutRef(const std::string& fullRef, bool create, const std::string& baseline = {}) const;
  support::Error fetchBranch(const std::string& refspec) const;
  support::Error pushRefspec(const std::string& refspec, bool detectUpToDate) const;
  support::Error rebaseAndPush() const;
  support::Result<github::Reference> getOrCreateRef(const std::string& name) const;
  support::Result<github::Tree> createAndPushTree(const github::Reference& ref) const;
  support::Error resetWorktree(const std::string& branch) const;
  support::Result<std::string> signedCommit(const std::string& message) const;
  support::Result<std::string> localCommit(const std::string& message) const;
  support::Result<std::string> readEventPayload() const;

  std::string accessToken_;
  Options opts_;
  std::string repoRoot_;
  cli::git::LibraryRepo repo_;
  std::optional<cli::git::Repository> gitRepo_;
  github::Client client_;
};

}  // namespace cli::ci::git
