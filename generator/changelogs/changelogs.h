// The feature changelogs of the targets: for each template folder, Markdown entries headed by
// the features and versions they announce, built into the binary (cmake/templates.cmake packs
// generator/changelogs/tree as "changelogs/<template>/<file>.md"). Given the feature versions
// of a generation and those of the one before, the entries in between are selected.
//
// Entry format: a line "## core: 2.91.2 // globalSecurity: 2.82.2 - 2023-10-04" (one or more
// feature/version pairs, a date) and a free Markdown body; a body holding "[force-gen]" makes
// the generation run even when nothing else changed.
//
//   auto text = changelogs::GetChangeLog("typescript", {{"core", "3.15.5"}}, previous);
//   auto force = changelogs::MustGenerate("typescriptv2", used, previous);
//
// A language's changelog is every entry of its folder and of each available template whose
// name begins with it ("typescript" reads "typescript" and "typescriptv2"), newest first.
// Nothing is cached: every call compiles the changelog again.
//
// Thread-safety: the tree is immutable; `SetChangelogTree` is for tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/pkg/templates/tree.h"
#include "support/errors.h"

namespace generator::changelogs {

using Versions = std::map<std::string, std::string>;

// The process's changelog tree (the built-in one unless a test installed another; null
// restores it).
std::shared_ptr<const templates::PackedTree> ChangelogTree();
void SetChangelogTree(std::shared_ptr<const templates::PackedTree> tree);

// Feature name → version of every feature the target implements.
support::Result<Versions> GetLatestVersions(std::string_view targetString);
// The entries from each feature's new version down to (not including) its previous version,
// joined with "\n\n"; without previous versions, or for a feature without one, the new
// version's entry alone.
support::Result<std::string> GetChangeLog(std::string_view language, const Versions& versions,
                                          const std::optional<Versions>& previous);
support::Result<std::string> GetTemplateChangeLog(std::string_view language, const Versions& versions,
                                                  const std::optional<Versions>& previous);
// Whether a selected entry holds "[force-gen]".
support::Result<bool> MustGenerate(std::string_view language, const Versions& versions,
                                   const std::optional<Versions>& previous);
// Every entry of the language, newest first, joined with "\n\n".
support::Result<std::string> CompileChangelog(std::string_view language);

// Package internals, declared for the tests.
std::vector<std::string> getChangelogFolders(std::string_view language);
// Feature → (version → entry) in the compiled changelog's order.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> getChangelogVersions(std::string_view compiled);
support::Result<std::vector<std::string>> getFeatureSections(std::string_view language, const Versions& versions,
                                                             const std::optional<Versions>& previous);

}  // namespace generator::changelogs
