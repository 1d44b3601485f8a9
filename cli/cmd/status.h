// `vantorel status`: the organisation and workspace the session points at and every generation
// target the platform recorded for the workspace, grouped as published, configured for
// publishing through GitHub, or unconfigured; shown as boxes, as plain text or as JSON.
//
// Gathering asks the platform for the workspace, its organisation and its targets (one task
// per target builds its record, shortening its page link); the model is complete before any
// output starts. The JSON form is stable for scripts: fixed key order, the three groups always
// present as arrays, each sorted failed-first then by target name.
//
// Thread-safety: one invocation on the command's task; the target tasks write only their slot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cmd/registration.h"
#include "platform-client/pkg/models/shared/service.h"
#include "platform-client/pkg/models/shared/workspace.h"
#include "support/context.h"
#include "support/datetime/datetime.h"
#include "support/errors.h"

namespace platform_client {
class Vantorel;
}
namespace cli::model::commands {
struct statusFlagsArgs;
}

namespace cli::cmd {

using support::datetime::DateTime;

struct statusOrganizationModel {
  std::string name;
  std::string slug;
  std::string Name() const { return name.empty() ? slug : name; }
};

struct statusWorkspaceEventModel {
  std::optional<std::string> continuousIntegrationEnvironment;
  DateTime createdAt;
  std::optional<std::string> ghActionRunLink;
  std::optional<std::string> gitUserEmail;
  std::optional<std::string> gitUserName;
  std::optional<std::string> hostname;
  std::optional<std::string> publishPackageName;
  std::optional<std::string> publishPackageURL;
  std::optional<std::string> publishPackageVersion;
  DateTime lastPublishCreatedAt;
  bool success = false;

  std::string PublishInfo() const;
};

struct statusWorkspaceTargetModel {
  std::optional<std::string> continuousIntegrationEnvironment;
  std::optional<std::string> generateConfigPostVersion;
  std::optional<std::string> generateGenLockPreVersion;
  std::optional<bool> generatePublished;
  std::string generateTarget;
  std::optional<std::string> generateTargetName;
  std::optional<std::string> generateTargetVersion;
  std::optional<std::string> ghActionOrganization;
  std::optional<std::string> ghActionRepository;
  std::optional<std::string> ghActionRunLink;
  std::optional<std::string> gitUserEmail;
  std::optional<std::string> gitUserName;
  std::optional<std::string> hostname;
  DateTime lastEventCreatedAt;
  std::shared_ptr<statusWorkspaceEventModel> workspaceEventCompilation;
  std::string vantorelURL;
  std::optional<std::string> upgradeDocumentationURL;

  bool Success() const;
  std::string TargetName() const;
  std::string RepositoryURL() const;
  std::string getActor() const;
  std::string StatusWord() const;
  // The version text and whether any source for it was present (an empty one included).
  std::optional<std::string> VersionSource() const;
  std::string DisplayName() const;
  std::string GeneratorVersion() const;

  std::string TargetHeading() const;
  std::vector<std::string> TargetInfo(const support::Context& ctx) const;
  int RenderFullWidth(const support::Context& ctx) const;
  void PrintConsole(const support::Context& ctx) const;
  std::vector<std::string> TargetInfoPlainAligned(const support::Context& ctx) const;
  std::string GenerateInfo() const;
};

struct statusWorkspaceTargetsModel {
  std::vector<statusWorkspaceTargetModel> published;
  std::vector<statusWorkspaceTargetModel> configured;
  std::vector<statusWorkspaceTargetModel> unconfigured;

  void Print(const support::Context& ctx) const;
  void PrintConsole(const support::Context& ctx) const;
  int RenderFullWidth(const support::Context& ctx) const;
};

struct statusWorkspaceModel {
  std::string name;
  std::string slug;
  statusWorkspaceTargetsModel targets;
  std::string Name() const { return name.empty() ? slug : name; }
};

struct statusModel {
  statusOrganizationModel organization;
  statusWorkspaceModel workspace;

  void Print(const support::Context& ctx) const;
  void PrintConsole(const support::Context& ctx) const;
  // The JSON text, as PrintJSON writes it (tests read it).
  support::Result<std::string> JSON(const support::Context& ctx) const;
  support::Error PrintJSON(const support::Context& ctx) const;
};

support::Error statusInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error runStatus(const support::Context& ctx, const model::commands::statusFlagsArgs& flags);

support::Result<statusModel> newStatusModel(const support::Context& ctx, const platform_client::Vantorel& client,
                                            const std::string& output);
support::Result<statusWorkspaceModel> newStatusWorkspaceModel(const support::Context& ctx,
                                                              const platform_client::Vantorel& client,
                                                              const std::string& output,
                                                              const statusOrganizationModel& org,
                                                              const platform_client::shared::Workspace& workspace);
support::Result<statusWorkspaceTargetsModel> newStatusWorkspaceTargetsModel(
    const support::Context& ctx, const statusOrganizationModel& org, const statusWorkspaceModel& workspace,
    const std::vector<platform_client::shared::TargetSDK>& targets);
statusWorkspaceTargetModel newStatusWorkspaceTargetModel(const support::Context& ctx, const statusOrganizationModel& org,
                                                         const statusWorkspaceModel& workspace,
                                                         const platform_client::shared::TargetSDK& target);

// The documentation page on migrating the Python target (a build setting).
std::string PythonMigrationDocsURL();

}  // namespace cli::cmd
