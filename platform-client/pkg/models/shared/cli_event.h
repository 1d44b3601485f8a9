// `CliEvent`: the platform service's record of one action of the CLI (a command run, a
// target generation, a test run, a publication), with its three enumerations. The nine
// required keys are always written; every optional one only when present. Conventions:
// utils/records.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform-client/pkg/utils/enums.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

VANTOREL_PLATFORM_ENUM(InteractionType, "shared.InteractionType", "CLI_EXEC", "TARGET_GENERATE", "TEST", "PUBLISH",
                       "CI_EXEC", "RUN", "LINT", "CONFIGURE", "TOMBSTONE", "QUICKSTART", "AUTHENTICATE",
                       "OPENAPI_DIFF");
VANTOREL_PLATFORM_ENUM(GenerateBumpType, "shared.GenerateBumpType", "major", "minor", "patch", "custom", "graduate",
                       "prerelease", "none");
VANTOREL_PLATFORM_ENUM(OpenapiDiffBumpType, "shared.OpenapiDiffBumpType", "major", "minor", "patch", "none");

struct CliEvent {
  using DateTime = support::datetime::DateTime;

  std::optional<std::string> CommitHead{};
  std::optional<std::string> ContinuousIntegrationEnvironment{};
  DateTime CreatedAt{};
  std::optional<std::int64_t> DurationMs{};
  std::optional<std::string> Error{};
  std::string ExecutionID{};
  std::optional<shared::GenerateBumpType> GenerateBumpType{};
  std::optional<std::string> GenerateConfigPostChecksum{};
  std::optional<std::string> GenerateConfigPostRaw{};
  std::optional<std::string> GenerateConfigPostVersion{};
  std::optional<std::string> GenerateConfigPreChecksum{};
  std::optional<std::string> GenerateConfigPreRaw{};
  std::optional<std::string> GenerateConfigPreVersion{};
  std::optional<std::string> GenerateEligibleFeatures{};
  std::optional<std::string> GenerateGenLockID{};
  std::optional<std::string> GenerateGenLockPostFeatures{};
  std::optional<std::string> GenerateGenLockPreBlobDigest{};
  std::optional<std::string> GenerateGenLockPreDocChecksum{};
  std::optional<std::string> GenerateGenLockPreDocVersion{};
  std::optional<std::string> GenerateGenLockPreFeatures{};
  std::optional<std::string> GenerateGenLockPreNamespaceName{};
  std::optional<std::string> GenerateGenLockPreRevisionDigest{};
  std::optional<std::string> GenerateGenLockPreVersion{};
  std::optional<std::int64_t> GenerateNumberOfOperationsIgnored{};
  std::optional<std::int64_t> GenerateNumberOfOperationsUsed{};
  std::optional<std::int64_t> GenerateNumberOfTerraformResources{};
  std::optional<bool> GenerateOutputTests{};
  std::optional<bool> GeneratePublished{};
  std::optional<std::string> GenerateRepoURL{};
  std::optional<std::string> GenerateTarget{};
  std::optional<std::string> GenerateTargetName{};
  std::optional<std::string> GenerateTargetVersion{};
  std::optional<std::string> GenerateVersion{};
  std::optional<std::string> GhActionOrganization{};
  std::optional<std::string> GhActionRef{};
  std::optional<std::string> GhActionRepository{};
  std::optional<std::string> GhActionRunLink{};
  std::optional<std::string> GhActionVersion{};
  std::optional<bool> GhChangesCommitted{};
  std::optional<std::string> GhPullRequest{};
  std::optional<std::string> GitRelativeCwd{};
  std::optional<std::string> GitRemoteDefaultOwner{};
  std::optional<std::string> GitRemoteDefaultRepo{};
  std::optional<std::string> GitUserEmail{};
  std::optional<std::string> GitUserName{};
  std::optional<std::string> Hostname{};
  std::string ID{};
  shared::InteractionType InteractionType{};
  std::optional<std::string> LastStep{};
  std::optional<std::string> LintReportDigest{};
  std::optional<std::int64_t> LintReportErrorCount{};
  std::optional<std::int64_t> LintReportInfoCount{};
  std::optional<std::int64_t> LintReportWarningCount{};
  std::optional<DateTime> LocalCompletedAt{};
  DateTime LocalStartedAt{};
  std::optional<std::string> ManagementDocChecksum{};
  std::optional<std::string> ManagementDocVersion{};
  std::optional<std::string> MermaidDiagram{};
  std::optional<std::string> OpenapiDiffBaseSourceBlobDigest{};
  std::optional<std::string> OpenapiDiffBaseSourceNamespaceName{};
  std::optional<std::string> OpenapiDiffBaseSourceRevisionDigest{};
  std::optional<std::int64_t> OpenapiDiffBreakingChangesCount{};
  std::optional<shared::OpenapiDiffBumpType> OpenapiDiffBumpType{};
  std::optional<std::string> OpenapiDiffReportDigest{};
  std::optional<std::string> PublishPackageName{};
  std::optional<std::string> PublishPackageRegistryName{};
  std::optional<std::string> PublishPackageURL{};
  std::optional<std::string> PublishPackageVersion{};
  std::optional<std::string> RawCommand{};
  std::optional<std::string> RepoLabel{};
  std::optional<std::string> SourceBlobDigest{};
  std::optional<std::string> SourceNamespaceName{};
  std::optional<std::string> SourceRevisionDigest{};
  std::string VantorelAPIKeyName{};
  std::string VantorelVersion{};
  bool Success = false;
  std::optional<std::string> TestReportRaw{};
  std::optional<std::string> WorkflowLockPostRaw{};
  std::optional<std::string> WorkflowLockPreRaw{};
  std::optional<std::string> WorkflowPostRaw{};
  std::optional<std::string> WorkflowPreRaw{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(CliEvent);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CommitHead);
  VANTOREL_GET(ContinuousIntegrationEnvironment);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(DurationMs);
  VANTOREL_GET(Error);
  VANTOREL_GET(ExecutionID);
  VANTOREL_GET(GenerateBumpType);
  VANTOREL_GET(GenerateConfigPostChecksum);
  VANTOREL_GET(GenerateConfigPostRaw);
  VANTOREL_GET(GenerateConfigPostVersion);
  VANTOREL_GET(GenerateConfigPreChecksum);
  VANTOREL_GET(GenerateConfigPreRaw);
  VANTOREL_GET(GenerateConfigPreVersion);
  VANTOREL_GET(GenerateEligibleFeatures);
  VANTOREL_GET(GenerateGenLockID);
  VANTOREL_GET(GenerateGenLockPostFeatures);
  VANTOREL_GET(GenerateGenLockPreBlobDigest);
  VANTOREL_GET(GenerateGenLockPreDocChecksum);
  VANTOREL_GET(GenerateGenLockPreDocVersion);
  VANTOREL_GET(GenerateGenLockPreFeatures);
  VANTOREL_GET(GenerateGenLockPreNamespaceName);
  VANTOREL_GET(GenerateGenLockPreRevisionDigest);
  VANTOREL_GET(GenerateGenLockPreVersion);
  VANTOREL_GET(GenerateNumberOfOperationsIgnored);
  VANTOREL_GET(GenerateNumberOfOperationsUsed);
  VANTOREL_GET(GenerateNumberOfTerraformResources);
  VANTOREL_GET(GenerateOutputTests);
  VANTOREL_GET(GeneratePublished);
  VANTOREL_GET(GenerateRepoURL);
  VANTOREL_GET(GenerateTarget);
  VANTOREL_GET(GenerateTargetName);
  VANTOREL_GET(GenerateTargetVersion);
  VANTOREL_GET(GenerateVersion);
  VANTOREL_GET(GhActionOrganization);
  VANTOREL_GET(GhActionRef);
  VANTOREL_GET(GhActionRepository);
  VANTOREL_GET(GhActionRunLink);
  VANTOREL_GET(GhActionVersion);
  VANTOREL_GET(GhChangesCommitted);
  VANTOREL_GET(GhPullRequest);
  VANTOREL_GET(GitRelativeCwd);
  VANTOREL_GET(GitRemoteDefaultOwner);
  VANTOREL_GET(GitRemoteDefaultRepo);
  VANTOREL_GET(GitUserEmail);
  VANTOREL_GET(GitUserName);
  VANTOREL_GET(Hostname);
  VANTOREL_GET(ID);
  VANTOREL_GET(InteractionType);
  VANTOREL_GET(LastStep);
  VANTOREL_GET(LintReportDigest);
  VANTOREL_GET(LintReportErrorCount);
  VANTOREL_GET(LintReportInfoCount);
  VANTOREL_GET(LintReportWarningCount);
  VANTOREL_GET(LocalCompletedAt);
  VANTOREL_GET(LocalStartedAt);
  VANTOREL_GET(ManagementDocChecksum);
  VANTOREL_GET(ManagementDocVersion);
  VANTOREL_GET(MermaidDiagram);
  VANTOREL_GET(OpenapiDiffBaseSourceBlobDigest);
  VANTOREL_GET(OpenapiDiffBaseSourceNamespaceName);
  VANTOREL_GET(OpenapiDiffBaseSourceRevisionDigest);
  VANTOREL_GET(OpenapiDiffBreakingChangesCount);
  VANTOREL_GET(OpenapiDiffBumpType);
  VANTOREL_GET(OpenapiDiffReportDigest);
  VANTOREL_GET(PublishPackageName);
  VANTOREL_GET(PublishPackageRegistryName);
  VANTOREL_GET(PublishPackageURL);
  VANTOREL_GET(PublishPackageVersion);
  VANTOREL_GET(RawCommand);
  VANTOREL_GET(RepoLabel);
  VANTOREL_GET(SourceBlobDigest);
  VANTOREL_GET(SourceNamespaceName);
  VANTOREL_GET(SourceRevisionDigest);
  VANTOREL_GET(VantorelAPIKeyName);
  VANTOREL_GET(VantorelVersion);
  VANTOREL_GET(Success);
  VANTOREL_GET(TestReportRaw);
  VANTOREL_GET(WorkflowLockPostRaw);
  VANTOREL_GET(WorkflowLockPreRaw);
  VANTOREL_GET(WorkflowPostRaw);
  VANTOREL_GET(WorkflowPreRaw);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(CliEvent);

}  // namespace platform_client::shared
