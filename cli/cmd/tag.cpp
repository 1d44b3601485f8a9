#include "cli/cmd/tag.h"

#include <algorithm>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/cmd/groups.h"
#include "cli/internal/utils/workflow.h"
#include "core/auth/session.h"
#include "platform-client/vantorel.h"
#include "support/format.h"

#ifndef VANTOREL_INTERNAL_ORG_SLUG
#define VANTOREL_INTERNAL_ORG_SLUG "vantorel-self"
#endif

namespace cli::cmd {

namespace {

namespace styles = charm::styles;
namespace wf = ::config::workflow;

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

template <class M>
std::string Options(const M& map) {
  std::vector<std::string> names;
  for (const auto& [name, v] : map) names.push_back(name);
  return JoinNames(names);
}

// The revisions in the order first met, found by namespace and digest.
struct Revisions {
  std::vector<revision> list;
  std::map<std::string, std::size_t> index;
};

void addRevision(const support::Context& ctx, Revisions& revisions, const std::string& name, const std::string& ns,
                 const std::string& digest) {
  if (ns.empty() || digest.empty()) {
    log::From(ctx).Println(
        styles::MutedItalicStyle.Render(support::Sprintf("%s has no revision information in workflow.lock. Skipping tagging\n", name)));
    return;
  }
  const std::string key = ns + digest;
  if (auto it = revisions.index.find(key); it != revisions.index.end()) {
    revisions.list[it->second].usedBy.push_back(name);
    return;
  }
  revisions.index.emplace(key, revisions.list.size());
  revisions.list.push_back(revision{ns, digest, {name}});
}

support::Error AddTags(const support::Context& ctx, const std::string& ns, const std::string& digest,
                       const std::vector<std::string>& tags) {
  auto client = core::auth::GetSDKFromContext(ctx);
  if (!client) return client.error();
  platform_client::shared::AddTags body;
  body.RevisionDigest = digest;
  body.Tags = tags;
  auto res = (*client)->Artifacts->PostTags(ctx, body, ns);
  if (!res) return res.error();
  return {};
}

void printSuccessMsg(const support::Context& ctx, const std::string& ns, const std::string& digest,
                     const std::vector<std::string>& names) {
  log::Logger logger = log::From(ctx);
  std::string msg = "Tags successfully added";
  if (!names.empty()) msg += support::Sprintf(" to %s", styles::AccentBoldStyle.Render(JoinNames(names)));
  logger.Success(msg);
  const std::string link = support::Sprintf("%s/org/%s/%s/apis/%s/%s", core::auth::GetServerURL(),
                                            core::auth::GetOrgSlugFromContext(ctx),
                                            core::auth::GetWorkspaceSlugFromContext(ctx), ns, digest);
  logger.Println(styles::MutedStyle.Render(link));
}

}  // namespace

std::string InternalOrganizationSlug() { return VANTOREL_INTERNAL_ORG_SLUG; }

support::Error validateRegistryWorkspace(const support::Context& ctx, const wf::SourceRegistry& registry) {
  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (!org.empty() && org == InternalOrganizationSlug()) return {};
  auto parts = registry.ParseRegistryLocation();
  if (!parts) return support::Errorf("error parsing registry location %s: %w", registry.Location.str(), parts.error());
  if (parts->Org == org && parts->Workspace == workspace) return {};
  return support::Errorf(
      "registry location %q belongs to workspace %q but the current API key is authenticated to workspace %q, ensure "
      "you are using an API key from the same workspace that ran \"vantorel run\"",
      registry.Location.str(), parts->Org + "/" + parts->Workspace, org + "/" + workspace);
}

support::Result<std::vector<revision>> getRevisions(const support::Context& ctx, const std::vector<std::string>& sources,
                                                    const std::vector<std::string>& targets,
                                                    const wf::Workflow& workflow, const wf::LockFile& lock) {
  if (sources.empty() && targets.empty()) {
    return std::unexpected(support::New("please specify at least one source or target (codeSamples) to tag"));
  }
  Revisions revisions;
  const std::string sourceOptions = Options(workflow.Sources);
  for (const std::string& name : sources) {
    auto src = workflow.Sources.find(name);
    if (src == workflow.Sources.end()) {
      return std::unexpected(support::Errorf("source %s not found in workflow.yaml. Options: %s", name, sourceOptions));
    }
    auto locked = lock.Sources.find(name);
    if (locked == lock.Sources.end()) {
      return std::unexpected(support::Errorf(
          "source %s not found in workflow.lock. If it was recently added, execute `vantorel run` before adding tags. "
          "Options: %s",
          name, sourceOptions));
    }
    if (src->second.Registry) {
      if (support::Error err = validateRegistryWorkspace(ctx, *src->second.Registry)) {
        return std::unexpected(support::Errorf("source %s: %w", name, err));
      }
    }
    addRevision(ctx, revisions, name, locked->second.SourceNamespace, locked->second.SourceRevisionDigest);
  }
  const std::string targetOptions = Options(workflow.Targets);
  for (const std::string& name : targets) {
    auto target = workflow.Targets.find(name);
    if (target == workflow.Targets.end()) {
      return std::unexpected(support::Errorf("target %s not found in workflow.yaml. Options: %s", name, targetOptions));
    }
    auto locked = lock.Targets.find(name);
    if (locked == lock.Targets.end()) {
      return std::unexpected(support::Errorf(
          "target %s not found in workflow.lock. If it was recently added, execute `vantorel run` before adding tags. "
          "Options: %s",
          name, targetOptions));
    }
    if (target->second.CodeSamples && target->second.CodeSamples->Registry) {
      if (support::Error err = validateRegistryWorkspace(ctx, *target->second.CodeSamples->Registry)) {
        return std::unexpected(support::Errorf("target %s: %w", name, err));
      }
    }
    addRevision(ctx, revisions, name, locked->second.CodeSamplesNamespace, locked->second.CodeSamplesRevisionDigest);
  }
  return revisions.list;
}

support::Error runTagPromote(const support::Context& ctx, const model::commands::tagPromoteFlagsArgs& flags) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return support::Errorf("failed to load workflow.yaml: %w", project.error());
  auto lock = wf::LoadLockfile(project->ProjectDir);
  if (!lock) return support::Errorf("failed to load workflow.lock: %w", lock.error());
  auto revisions = getRevisions(ctx, flags.Sources, flags.CodeSamples, project->Workflow, *lock);
  if (!revisions) return revisions.error();
  for (const revision& r : *revisions) {
    if (support::Error err = AddTags(ctx, r.namespace_, r.revisionDigest, flags.Tags)) return err;
    printSuccessMsg(ctx, r.namespace_, r.revisionDigest, r.usedBy);
  }
  return {};
}

support::Error runTagApply(const support::Context& ctx, const model::commands::tagApplyFlagsArgs& flags) {
  std::string digest = flags.RevisionDigest;
  if (!digest.starts_with("sha256:")) digest = "sha256:" + digest;
  if (support::Error err = AddTags(ctx, flags.NamespaceName, digest, flags.Tags)) return err;
  printSuccessMsg(ctx, flags.NamespaceName, digest, {});
  return {};
}

support::Error tagInit(support::cli::Command& root, const RegistrationContext& rc) {
  model::commands::Declarations d = rc.Declarations;
  d.TagPromote.Run = [](const model::Context& ctx, const model::commands::tagPromoteFlagsArgs& f) { return runTagPromote(ctx, f); };
  d.TagApply.Run = [](const model::Context& ctx, const model::commands::tagApplyFlagsArgs& f) { return runTagApply(ctx, f); };
  model::CommandGroup group = rc.Groups.Tag;
  group.Commands = {d.TagPromote, d.TagApply};
  return AddCommand(root, group);
}

}  // namespace cli::cmd
