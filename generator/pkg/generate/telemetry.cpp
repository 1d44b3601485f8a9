// The run's usage event and the generation fields of the CLI's event. Neither ever fails a
// run: a missing session, event or client means nothing is recorded.

#include <set>
#include <string>

#include "config/internal/yamlfile/yamlfile.h"
#include "core/telemetry/telemetry.h"
#include "generator/internal/analytics/analytics.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/sdk.h"
#include "generator/pkg/generate/generator.h"

namespace generator::generate {

namespace {

// Encodes the whole configuration as YAML text. An encoding failure turns into nullopt, so both
// callers leave their event field unset and carry on with the run.
std::optional<std::string> ConfigYAML(const configuration::Config& cfg) {
  auto bytes = config::yamlfile::Encode(std::nullopt, support::reflect::AnyRef::Of(cfg.Configuration()), 2);
  if (!bytes) return std::nullopt;
  return *bytes;
}

// A target without a section in the configuration yields an empty string, which the callers record
// as the version.
std::string SectionVersion(const configuration::Config& cfg, const std::string& target) {
  auto it = cfg.Languages.find(target);
  return it == cfg.Languages.end() ? std::string() : it->second.Version;
}

// The tree's Model may hold the AST by value or behind a shared pointer, so both forms are tried
// in turn. The result is borrowed and lasts only as long as the tree. A null tree, another held
// type or a null shared pointer gives nullptr.
ast::AST* BuilderModel(const ASTPtr& tree) {
  if (!tree) return nullptr;
  if (auto* held = tree->Model.As<ast::AST>()) return held;
  if (auto* shared = tree->Model.As<std::shared_ptr<ast::AST>>()) return shared->get();
  return nullptr;
}

}  // namespace

// Gathers the generator's fields into one record and hands it over with the document facts. The
// warning logger, subsystem and ignore list are each checked first, so a run that lacks one still
// gets its event, with that part left at its default.
void Generator::recordUsage(const support::Context& ctx, std::string_view command, const Errors& errs,
                            const AnalyticsData& data) {
  analytics::UsageRecord record;
  if (warningLogger) record.Warnings = warningLogger->GetWarnings();
  record.AnalyticsClient = analyticsClient;
  record.CustomerID = customerID;
  record.WorkspaceID = workspaceID;
  record.Language = target.Target;
  record.Template = target.Template;
  record.RunLocation = runLocation;
  record.GenVersion = genVersion;
  record.CLIVersion = cliVersion;
  if (subsystem && subsystem->Features) {
    // Just the feature names are recorded; the versions paired with them are dropped.
    for (const auto& [name, version] : subsystem->Features->GetUsedFeatures(ctx)) record.UsedFeatures.insert(name);
  }
  if (subsystem && subsystem->Config) record.ConfigUsage = getConfigUsage();
  record.GenIgnoreUsed = ignore && ignore->HasIgnoredFiles();
  analytics::Data facts{.ServerURL = data.ServerURL, .SupportEmail = data.SupportEmail, .SupportURL = data.SupportURL,
                        .DocTitle = data.DocTitle, .OpenAPIVersion = data.OpenAPIVersion};
  analytics::RecordUsage(ctx, std::string(command), errs, std::move(facts), record);
}

// Captures the configuration as it stands before generation, so it has to run before anything
// changes it. Once the context carries an event, subsystem must be set, as only its Config is
// checked.
void Generator::enrichTelemetryEventPreGeneration(const support::Context& ctx) {
  auto event = core::telemetry::EventFromContext(ctx);
  if (!event || !subsystem->Config) return;
  const configuration::Config& cfg = *subsystem->Config;
  if (auto raw = ConfigYAML(cfg)) event->GenerateConfigPreRaw = std::move(*raw);
  event->GeneratePublished = published;
  event->GenerateRepoURL = repoURL;
  event->GenerateTarget = target.Target;
  event->GenerateOutputTests = outputTests;
  // Provisional value: the post-generation step replaces it with the lock file's release version
  // when there is a lock file.
  event->GenerateVersion = genVersion;
  event->GenerateGenLockID = lockFile ? lockFile->ID : std::string();
  event->GenerateConfigPreVersion = SectionVersion(cfg, target.Target);
}

// Needs the built AST, since the operation count comes from its main SDK. Without a model or main
// SDK the count stays unset instead of becoming zero.
void Generator::enrichTelemetryEventPostAST(const support::Context& ctx, const ASTPtr& tree) {
  auto event = core::telemetry::EventFromContext(ctx);
  if (!event) return;
  ast::AST* model = BuilderModel(tree);
  if (!model || !model->MainSDK) return;
  event->GenerateNumberOfOperationsUsed = static_cast<std::int64_t>(model->MainSDK->CountUniqueOperations());
}

void Generator::enrichTemplateVersion(const support::Context& ctx, const std::string& version) {
  if (auto event = core::telemetry::EventFromContext(ctx)) event->GenerateTargetVersion = version;
}

// Encodes the configuration a second time, so the event holds its state both before and after the
// run. Call it once the lock file has its final checksum and release version.
void Generator::enrichTelemetryEventPostGeneration(const support::Context& ctx) {
  auto event = core::telemetry::EventFromContext(ctx);
  if (!event || !subsystem->Config) return;
  const configuration::Config& cfg = *subsystem->Config;
  if (auto raw = ConfigYAML(cfg)) event->GenerateConfigPostRaw = std::move(*raw);
  // Without a lock file the checksum stays unset and GenerateVersion keeps the value from the
  // pre-generation step.
  if (lockFile) {
    event->GenerateConfigPostChecksum = lockFile->Management.ConfigChecksum;
    event->GenerateVersion = lockFile->Management.ReleaseVersion;
  }
  event->GenerateConfigPostVersion = SectionVersion(cfg, target.Target);
}

}  // namespace generator::generate
