/*
 * Resolves source and target names to the registry revisions recorded in workflow.lock and adds
 * the given tags to those revisions. TagPromote loads both workflow files, getRevisions checks
 * each name and folds it through addRevision into a map keyed by revision, and the tagging calls
 * then run one per entry. Names are resolved before a session is made or a tag is sent, so a bad
 * name leaves the registry untouched. The first failing tag call ends the loop, and nothing here
 * takes back the tags added before it.
 */
#include "cli/internal/ci/tagbridge/tagbridge.h"

#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/utils/workflow.h"
#include "cli/registry/registry.h"
#include "core/auth/session.h"

namespace cli::ci::tagbridge {
namespace {

namespace wf = ::config::workflow;

// Joins a map's keys for the "Options:" part of an error; the sources of the test's workflow give
// "orders, petstore".
template <class Map>
std::string Options(const Map& entries) {
  std::string out;
  for (const auto& [name, _] : entries) out += (out.empty() ? "" : ", ") + name;
  return out;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The context with a platform session: the one it carries, else one for VANTOREL_API_KEY.
support::Result<support::Context> WithSession(const support::Context& ctx, const environment::EnvLookup& env) {
  // A session already in the context wins; the environment key is read only when there is none.
  if (core::auth::GetSDKFromContext(ctx)) return ctx;
  const std::string key = env("VANTOREL_API_KEY");
  if (key.empty()) return ctx;  // AddTags reports the missing client
  return core::auth::NewContextWithSDK(ctx, key);
}

}  // namespace

void addRevision(std::map<std::string, revision>& revisions, const std::string& name, const std::string& nameSpace,
                 const std::string& digest) {
  // One empty part is enough to drop the name. This is not an error, so the other names still get
  // their tags.
  if (nameSpace.empty() || digest.empty()) {
    logging::Info("%s has no revision information in workflow.lock. Skipping tagging", name);
    return;
  }
  // A line break cannot occur in either part, so two revisions never share a key.
  auto [it, added] = revisions.try_emplace(nameSpace + "\n" + digest, revision{nameSpace, digest, {}});
  // Runs for a new and a found entry alike, since try_emplace leaves an existing revision as it
  // is. A name passed twice is listed twice.
  it->second.usedBy.push_back(name);
}

support::Result<std::vector<revision>> getRevisions(const std::vector<std::string>& sources,
                                                    const std::vector<std::string>& targets,
                                                    const wf::Workflow& workflow, const wf::LockFile& lock) {
  if (sources.empty() && targets.empty()) {
    return std::unexpected(support::New("please specify at least one source or target (codeSamples) to tag"));
  }
  // Ordered by key, so the result is sorted by namespace and digest, not by the order of the
  // names.
  std::map<std::string, revision> revisions;
  const std::string sourceOptions = Options(workflow.Sources);
  for (const std::string& name : sources) {
    // workflow.yaml is checked before the lock, so a mistyped name is told apart from a known one
    // that is not in the lock yet; only the latter gets the hint to run.
    if (!workflow.Sources.contains(name)) {
      return std::unexpected(support::Errorf("source %s not found in workflow.yaml. Options: %s", name, sourceOptions));
    }
    auto entry = lock.Sources.find(name);
    if (entry == lock.Sources.end()) {
      return std::unexpected(support::Errorf(
          "source %s not found in workflow.lock. If it was recently added, execute `vantorel run` before adding tags. "
          "Options: %s",
          name, sourceOptions));
    }
    addRevision(revisions, name, entry->second.SourceNamespace, entry->second.SourceRevisionDigest);
  }
  const std::string targetOptions = Options(workflow.Targets);
  for (const std::string& name : targets) {
    if (!workflow.Targets.contains(name)) {
      return std::unexpected(support::Errorf("target %s not found in workflow.yaml. Options: %s", name, targetOptions));
    }
    auto entry = lock.Targets.find(name);
    if (entry == lock.Targets.end()) {
      return std::unexpected(support::Errorf(
          "target %s not found in workflow.lock. If it was recently added, execute `vantorel run` before adding tags. "
          "Options: %s",
          name, targetOptions));
    }
    // Targets go into the same map as sources, so a target whose code samples share a source's
    // revision only adds its name to that entry.
    addRevision(revisions, name, entry->second.CodeSamplesNamespace, entry->second.CodeSamplesRevisionDigest);
  }
  std::vector<revision> out;
  out.reserve(revisions.size());
  for (auto& [_, r] : revisions) out.push_back(std::move(r));
  return out;
}

support::Error TagPromote(const support::Context& ctx, const std::vector<std::string>& tags,
                          const std::vector<std::string>& sources, const std::vector<std::string>& codeSamples,
                          const environment::EnvLookup& env) {
  auto project = cli::utils::GetWorkflowAndDir();
  if (!project) return support::Errorf("failed to load workflow.yaml: %w", project.error());
  auto lock = wf::LoadLockfile(project->ProjectDir);
  if (!lock) return support::Errorf("failed to load workflow.lock: %w", lock.error());
  auto revisions = getRevisions(sources, codeSamples, project->Workflow, *lock);
  if (!revisions) return revisions.error();
  // Each name may have been skipped for lack of a revision. That counts as success, and returning
  // here means no session is made.
  if (revisions->empty()) return {};
  auto session = WithSession(ctx, env);
  if (!session) return session.error();
  for (const revision& r : *revisions) {
    if (support::Error err = cli::registry::AddTags(*session, r.namespace_, r.revisionDigest, tags)) return err;
    logging::Info("Tags successfully added to %s (%s/%s)", Joined(r.usedBy), r.namespace_, r.revisionDigest);
  }
  return {};
}

}  // namespace cli::ci::tagbridge
