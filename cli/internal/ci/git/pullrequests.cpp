// Generation pull requests: opening or refreshing the pull request of the automation branch.
#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/prdescription/prdescription.h"
#include "support/format.h"

namespace cli::ci::git {

namespace logging = cli::ci::logging;

// Limits the body to a number of bytes, not characters, with the dots included. A limit below 3
// has no room for the dots and returns the body unchanged.
std::string truncateBody(std::string body, std::size_t limit) {
  if (body.size() <= limit || limit < 3) return body;
  // With limit 10 and a 12-byte body, cut is 7, and 7 bytes plus three dots make 10. If byte 7
  // lies inside a character, cut moves back to that character's first byte and the whole character
  // is dropped.
  std::size_t cut = limit - 3;
  // Back up over continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  body.resize(cut);
  body += "...";
  return body;
}

// info.PR decides the path: null opens a new pull request, otherwise the given one is edited and
// its Title and Body are overwritten in the caller's object.
support::Result<github::PullRequest> Git::CreateOrUpdatePR(PRInfo& info) const {
  logging::Info("Starting: Create or Update PR");
  const support::Context ctx;
  // Comes first because both the choice of desired labels and SetPRLabels work from this map.
  LabelMap labels = UpsertLabelTypes(ctx);

  prdescription::Input in;
  in.LintingReportURL = info.LintingReportURL;
  in.ChangesReportURL = info.ChangesReportURL;
  in.WorkflowName = env("GITHUB_WORKFLOW");
  in.SourceBranch = environment::GetSourceBranch(opts_.Env);
  in.FeatureBranch = environment::GetFeatureBranch(opts_.Env);
  in.SpecifiedTarget = env("INPUT_TARGET");
  in.SourceGeneration = info.SourceGeneration;
  in.DocsGeneration = environment::IsDocsGeneration(opts_.Env);
  if (info.ReleaseInfo != nullptr) in.VantorelVersion = info.ReleaseInfo->VantorelVersion;
  in.ManualBump = info.VersioningInfo.ManualBump;
  in.VersionReport = info.VersioningInfo.VersionReport;
  auto description = prdescription::Generate(in, opts_.Texts);
  if (!description) return std::unexpected(description.error());

  // Points into info's optional, or is null when there is no version report.
  const versioning::MergedVersionReport* report =
      info.VersioningInfo.VersionReport ? &*info.VersioningInfo.VersionReport : nullptr;
  std::vector<github::Label> desired = PRVersionMetadata(report, labels);
  std::string title = description->Title;
  std::string body = truncateBody(std::move(description->Body));

  // The pull-request call may run under a separate token; label requests never do.
  std::optional<github::Client> patClient;
  if (std::string pat = env("PR_CREATION_PAT"); !pat.empty()) {
    // Copies the options of the normal client and swaps the token, so both clients otherwise share
    // the same settings.
    github::ClientOptions o = client_.Options();
    o.Token = std::move(pat);
    patClient.emplace(std::move(o));
  }
  const github::Client& prClient = patClient ? *patClient : client_;

  github::PullRequest result;
  if (info.PR != nullptr) {
    logging::Info("Updating PR");
    info.PR->Title = title;
    info.PR->Body = body;
    auto updated = prClient.EditPullRequest(owner(), repoName(), info.PR->Number, *info.PR);
    if (!updated) return std::unexpected(support::Errorf("failed to update PR: %w", updated.error()));
    result = std::move(*updated);
    // Runs even when desired is empty, unlike the creation path below, which skips the call in
    // that case.
    SetPRLabels(ctx, owner(), repoName(), result.Number, labels, result.Labels, desired);
  } else {
    logging::Info("Creating PR");
    std::string base = environment::GetTargetBaseBranch(opts_.Env);
    // Reduces "refs/heads/main" to "main" for the request.
    if (base.starts_with("refs/heads/")) base.erase(0, 11);
    auto created = prClient.CreatePullRequest(
        owner(), repoName(),
        github::NewPullRequest{.Title = title, .Head = info.BranchName, .Base = base, .Body = body,
                               .MaintainerCanModify = true});
    if (!created) {
      std::string hint;
      // GitHub's refusal is recognised by its message text. For other failures hint stays empty
      // and the error ends without advice.
      if (created.error().Message().find("GitHub Actions is not permitted to create or approve pull requests") !=
          std::string::npos) {
        hint = std::string("\nNavigate to Settings > Actions > Workflow permissions and ensure that allow GitHub Actions "
                           "to create and approve pull requests is checked. For more information see ") +
               opts_.Texts.DocsHost + std::string(kGitHubSetupDocsPath);
      }
      return std::unexpected(support::Errorf("failed to create PR: %w%s", created.error(), hint));
    }
    result = std::move(*created);
    if (!desired.empty()) SetPRLabels(ctx, owner(), repoName(), result.Number, labels, result.Labels, desired);
  }
  logging::Info("PR: %s", result.HTMLURL);
  return result;
}

}  // namespace cli::ci::git
