// The version-bump labels of pull requests: the repository's six bump labels, the label a run's
// version report asks for, and bringing a pull request's labels in line with it.
#include <algorithm>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/versionbumps/versionbumps.h"
#include "support/format.h"

namespace cli::ci::git {

namespace logging = cli::ci::logging;
namespace versionbumps = cli::ci::versionbumps;

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::pair<std::string, std::string>>& BumpLabelTable() {
  // The labels are the bump types, in their table's order, with its descriptions.
  static const std::vector<std::pair<std::string, std::string>> table = [] {
    std::vector<std::pair<std::string, std::string>> t;
    for (const auto& b : versionbumps::BumpTypes()) t.emplace_back(std::string(b.Type), std::string(b.Description));
    return t;
  }();
  return table;
}

namespace {

bool IsBumpType(const std::string& name) { return versionbumps::IsKnownBumpType(name); }

}  // namespace

// Works as far as it can and reports no error. A failed listing gives an empty map; a failed edit
// or create stops there and returns what is known so far, leaving later bump labels untouched. The
// map holds all listed labels, not just the bump labels.
LabelMap Git::UpsertLabelTypes(const support::Context& /*ctx*/) const {
  // Every page of the repository's labels: a bump label beyond the first page still counts.
  auto listed = client_.ListLabels(owner(), repoName());
  if (!listed) return {};
  LabelMap labels;
  for (github::Label& l : *listed) {
    std::string name = l.Name;
    labels[name] = std::move(l);
  }
  for (const auto& [name, description] : BumpLabelTable()) {
    github::Label desired{.Name = name, .Description = description};
    if (auto it = labels.find(name); it != labels.end()) {
      // A label whose description already matches is not written, so a repeated run on an
      // up-to-date repository makes no edit or create call.
      if (!it->second.Description || *it->second.Description != description) {
        if (!client_.EditLabel(owner(), repoName(), name, github::Label{.Name = name, .Description = description})) {
          return labels;
        }
      }
    } else if (!client_.CreateLabel(owner(), repoName(), desired)) {
      return labels;
    }
    labels[name] = desired;
  }
  return labels;
}

// Returns one label or none. Reports are counted, not distinct types: one report with a bump
// beside others without gives that bump's label, while two reports with a bump give none, even if
// both ask for the same type.
std::vector<github::Label> PRVersionMetadata(const versioning::MergedVersionReport* report, const LabelMap& labels) {
  if (!report) return {};
  std::string bump;
  bool several = false;
  for (const versioning::VersionReport& r : report->Reports) {
    if (r.BumpType.empty() || r.BumpType == versioning::BumpNone) continue;
    if (!bump.empty()) several = true;
    bump = r.BumpType;
  }
  if (several) return {};
  // The lookup also comes up empty when no report has a bump, or when the label is missing from
  // the map, as after a failed listing.
  auto it = labels.find(bump);
  if (it == labels.end()) return {};
  return {it->second};
}

// Only bump labels are ever removed. Taking patch and minor as bump types known to labels, current
// {bug, patch} and desired {minor} adds minor, removes patch and leaves bug alone. An empty
// desired list removes every bump label the pull request carries.
void Git::SetPRLabels(const support::Context& /*ctx*/, const std::string& owner, const std::string& repo,
                      std::int64_t number, const LabelMap& labels, const std::vector<github::Label>& current,
                      const std::vector<github::Label>& desired) const {
  std::vector<std::string> remove;
  for (const github::Label& l : current) {
    bool isDesired = false;
    for (const github::Label& d : desired) {
      if (!labels.contains(l.Name) || d.Name == l.Name) {
        isDesired = true;
        break;
      }
      if (labels.contains(l.Name)) break;
    }
    if (IsBumpType(l.Name) && !isDesired) remove.push_back(l.Name);
  }
  std::vector<std::string> add;
  for (const github::Label& d : desired) {
    bool present = std::any_of(current.begin(), current.end(), [&](const github::Label& c) { return c.Name == d.Name; });
    if (!present) add.push_back(d.Name);
  }
  // Failures are logged and not returned, so a failed add does not hold up the removals, and one
  // failed removal does not stop the next.
  if (!add.empty()) {
    if (support::Error err = client_.AddLabelsToIssue(owner, repo, number, add)) {
      std::string names;
      for (const std::string& a : add) names += (names.empty() ? "" : " ") + a;
      logging::Info("failed to add labels %v: %s", "[" + names + "]", err.Message());
    }
  }
  for (const std::string& name : remove) {
    if (support::Error err = client_.RemoveLabelForIssue(owner, repo, number, name)) {
      logging::Info("failed to remove labels %s: %s", name, err.Message());
    }
  }
}

}  // namespace cli::ci::git
