/*
 * Works out which registry tags a release should leave on the current branch. collectBranchTagging
 * selects workflow targets, by explicit name or by comparing cleaned output and release
 * directories, and hands each match to Take, which adds its registry entries to the result. Both
 * sides of the comparison go through Clean, so "./sdk" and "sdk/" are equal.
 */
#include "cli/internal/ci/actions/branch_tagging.h"

#include <filesystem>

#include "cli/internal/ci/environment/environment.h"

namespace cli::ci::actions {
namespace {

namespace wf = ::config::workflow;

// Empty text and "a/.." both become "."; a trailing slash is dropped, but "/" itself stays.
std::string Clean(const std::string& path) {
  if (path.empty()) return ".";
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

// Sources are not deduplicated: two matched targets sharing a source list it twice.
void Take(const wf::Workflow& workflow, const std::string& name, const wf::Target& t, BranchTagging& out) {
  if (t.IsPublished()) out.Published = true;
  if (auto source = workflow.Sources.find(t.Source); source != workflow.Sources.end() && source->second.Registry) {
    out.Sources.push_back(t.Source);
  }
  if (t.CodeSamples && t.CodeSamples->Registry) out.CodeSamples.push_back(name);
}

}  // namespace

// Two empty parts give "", not "."; "api" and "./sdk" give "api/sdk".
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  return Clean(a + "/" + b);
}

support::Result<std::string> relativeToCurrent(const std::string& path) {
  if (!path.empty() && path.front() == '/') {
    return std::unexpected(support::Errorf("Rel: can't make %s relative to .", path));
  }
  return Clean(path);
}

std::vector<std::string> branchTags(const std::string& branch, bool published) {
  std::vector<std::string> tags{environment::SanitizeBranchName(branch)};
  if (published) tags.push_back("published");
  return tags;
}

support::Result<BranchTagging> collectBranchTagging(const wf::Workflow& workflow,
                                                    const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                                                    const std::string& target, const std::string& workingDirectory) {
  BranchTagging out;
  if (!target.empty()) {
    // An unknown target gives an empty result, not an error.
    if (auto t = workflow.Targets.find(target); t != workflow.Targets.end()) Take(workflow, t->first, t->second, out);
    return out;
  }
  for (const auto& [name, t] : workflow.Targets) {
    // Releases are keyed by language ("typescript"), workflow targets by their own name ("ts").
    auto released = languages.find(t.Target);
    if (released == languages.end()) continue;
    auto p = relativeToCurrent(released->second.Path);
    if (!p) return std::unexpected(p.error());
    bool matches = false;
    if (!t.Output) {
      // The working directory plays no part here.
      matches = released->second.Path.empty() || *p == ".";
    } else {
      auto output = relativeToCurrent(*t.Output);
      if (!output) return std::unexpected(output.error());
      matches = *p == joinPath(workingDirectory, *output);
    }
    if (matches) Take(workflow, name, t, out);
  }
  return out;
}

}  // namespace cli::ci::actions
