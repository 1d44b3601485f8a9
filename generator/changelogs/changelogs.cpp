/*
 * Builds a language's changelog from the Markdown files of a packed tree and picks out the entries
 * between two sets of feature versions. `CompileChangelog` splits the files into entries, sorts
 * and joins them; `getChangelogVersions` splits that text again into an index by feature, and
 * `getFeatureSections` walks the index. `GetChangeLog` and `MustGenerate` are two readings of the
 * same selection. The tree is the one piece of replaceable state and sits behind a mutex.
 * `GetLatestVersions` does not use it and asks the target's features instead.
 */
#include "generator/changelogs/changelogs.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "generator/internal/features/features.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/text/semver.h"

extern "C" {
extern const char vantorel_changelogs_tgz[];
extern const char vantorel_changelogs_tgz_end[];
}

namespace generator::changelogs {

namespace {

constexpr std::string_view kRoot = "changelogs";
// Kept as a named string because the parse error quotes it. The first group is lazy, so the pairs
// end at the first " - " that a date follows.
const char kHeaderPattern[] = R"((?m)^## (.*?) - (\d{4}-\d{2}-\d{2}))";

// `(?m)` lets `^` match at each line start. A "### " heading inside a body does not split an
// entry, since the third character must be a space.
const RE2& SplitRe() {
  static const RE2 re("(?m)^## ");
  return re;
}
const RE2& HeaderRe() {
  static const RE2 re(kHeaderPattern);
  return re;
}
// A pair must follow "##" or "//", and its version must have three numeric parts; a pair headed
// with "1.2" would not be indexed.
const RE2& PairRe() {
  static const RE2 re(R"((?:##|//) ([a-zA-Z0-9]+): ([0-9]+\.[0-9]+\.[0-9]+))");
  return re;
}

// An archive that cannot be read gives an empty tree instead of an error, so the failure shows up
// later as "no changelogs found". The data's length is the distance between the two linked
// symbols.
std::shared_ptr<const templates::PackedTree> Builtin() {
  static const std::shared_ptr<const templates::PackedTree> tree = [] {
    std::string_view data(vantorel_changelogs_tgz, static_cast<std::size_t>(vantorel_changelogs_tgz_end - vantorel_changelogs_tgz));
    auto t = templates::PackedTree::FromArchive(data, kRoot);
    return t ? *t : templates::PackedTree::Empty(kRoot);
  }();
  return tree;
}

std::mutex& TreeMu() {
  static std::mutex mu;
  return mu;
}
// Returns a reference to the shared slot, so hold `TreeMu` for as long as the reference is used.
std::shared_ptr<const templates::PackedTree>& TreeSlot() {
  static std::shared_ptr<const templates::PackedTree> slot = Builtin();
  return slot;
}

// The pieces between matches of the entry split, the text before the first included.
std::vector<std::string_view> Split(std::string_view text) {
  // For "## a\n## b" the result is "", "a\n", "b": the separators are removed, and the first piece
  // is empty when the text opens with a heading.
  std::vector<std::string_view> out;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  std::size_t start = 0, searchFrom = 0;
  // The whole text is passed with a start offset so that `^` can see the character before the
  // offset. Searching a shortened view instead would make its first character count as a line
  // start.
  while (searchFrom <= text.size() &&
         SplitRe().Match(input, searchFrom, text.size(), RE2::UNANCHORED, &match, 1)) {
    std::size_t at = static_cast<std::size_t>(match.data() - text.data());
    out.push_back(text.substr(start, at - start));
    start = at + match.size();
    searchFrom = start;
  }
  out.push_back(text.substr(start));
  return out;
}

// The cast to unsigned char matters: `isspace` is undefined for negative values, which the bytes
// of UTF-8 text can be where char is signed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One changelog entry. `text` is the whole entry with its "## " heading, and `pairs` is the raw
// heading text before the date, such as "core: 3.15.2 // retries: 2.1.0".
struct Entry {
  std::string text;
  std::string pairs;
  std::string date;  // "YYYY-MM-DD"
};

// Relies on the header pattern for digits and dashes and checks only the ranges: "2024-13-01"
// fails, while "2024-02-31" passes.
bool ValidDate(std::string_view d) {
  if (d.size() != 10) return false;
  int month = (d[5] - '0') * 10 + (d[6] - '0');
  int day = (d[8] - '0') * 10 + (d[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Splits "core: 3.15.2 // retries: 2.1.0" into (core, 3.15.2) and (retries, 2.1.0). A part without
// ": ", or with more than one, is skipped.
std::vector<std::pair<std::string, std::string>> PairsOf(std::string_view pairs) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = pairs.find(" // ", start);
    std::string_view pair = pairs.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t colon = pair.find(": ");
    if (colon != std::string_view::npos && pair.find(": ", colon + 2) == std::string_view::npos) {
      out.emplace_back(std::string(pair.substr(0, colon)), std::string(pair.substr(colon + 2)));
    }
    if (end == std::string_view::npos) break;
    start = end + 4;
  }
  return out;
}

// Newest first: by date, then by the higher version of a common feature, then by pair text.
bool Before(const Entry& a, const Entry& b) {
  bool da = ValidDate(a.date), db = ValidDate(b.date);
  // Dates of the form YYYY-MM-DD sort chronologically as plain strings.
  if (da && db && a.date != b.date) return a.date > b.date;
  for (const auto& [fa, va] : PairsOf(a.pairs)) {
    for (const auto& [fb, vb] : PairsOf(b.pairs)) {
      if (fa != fb) continue;
      auto x = support::text::ParseSemVer(va);
      auto y = support::text::ParseSemVer(vb);
      if (!x || !y) continue;
      // Compares versions by number, so 1.10.0 comes ahead of 1.2.0. Equal versions leave the
      // decision to the next common pair.
      int cmp = support::text::CompareSemVer(*x, *y);
      if (cmp != 0) return cmp > 0;
    }
  }
  return a.pairs < b.pairs;
}

}  // namespace

// Returns a shared owner, so a tree that a caller still holds survives a later `SetChangelogTree`.
std::shared_ptr<const templates::PackedTree> ChangelogTree() {
  std::lock_guard lock(TreeMu());
  return TreeSlot();
}

void SetChangelogTree(std::shared_ptr<const templates::PackedTree> tree) {
  std::lock_guard lock(TreeMu());
  TreeSlot() = tree ? std::move(tree) : Builtin();
}

std::vector<std::string> getChangelogFolders(std::string_view language) {
  std::vector<std::string> candidates{std::string(language)};
  for (std::string& name : templates::GetAvailableTemplates()) {
    // The language itself is already the first candidate, hence the inequality. An empty language
    // is a prefix of every template name, so it selects all available templates that have a
    // folder.
    if (name.starts_with(language) && name != language) candidates.push_back(std::move(name));
  }
  auto tree = ChangelogTree();
  std::vector<std::string> out;
  for (std::string& c : candidates) {
    // A name containing "/" could reach a nested directory, so only direct children of the root
    // are accepted.
    if (!c.empty() && tree->IsDir(std::string(kRoot) + "/" + c) && c.find('/') == std::string::npos) out.push_back(std::move(c));
  }
  return out;
}

support::Result<std::string> CompileChangelog(std::string_view language) {
  std::vector<std::string> folders = getChangelogFolders(language);
  if (folders.empty()) return std::unexpected(support::Errorf("no changelogs found for language %s", std::string(language)));
  auto tree = ChangelogTree();
  std::vector<Entry> entries;
  // Compares whole file contents: a file copied into a second folder adds its entries once. The
  // set holds views, so `tree` must stay alive throughout the loop.
  std::set<std::string_view> seen;
  for (const std::string& folder : folders) {
    const templates::TreeEntry* dir = tree->Find(std::string(kRoot) + "/" + folder);
    for (const templates::TreeEntry* file : dir->Children) {
      if (file->IsDir) continue;
      std::string path = folder + "/" + file->Path.substr(file->Path.rfind('/') + 1);
      if (!seen.insert(file->Content).second) continue;
      for (std::string_view piece : Split(file->Content)) {
        // Only a truly empty piece is skipped, the one ahead of a leading heading. Any other text
        // before the first heading, even a blank line, goes on to the header check and fails the
        // whole language.
        if (piece.empty()) continue;
        Entry e;
        e.text = "## " + std::string(Trim(piece));
        if (!RE2::PartialMatch(e.text, HeaderRe(), &e.pairs, &e.date)) {
          return std::unexpected(support::Errorf("failed to parse header (%v) in %v for changelog entry: \"%s\"",
                                                 std::string(kHeaderPattern), path, e.text));
        }
        entries.push_back(std::move(e));
      }
    }
  }
  // A stable sort keeps entries that compare equal in the order they were read.
  std::stable_sort(entries.begin(), entries.end(), Before);
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += "\n\n";
    out += entries[i].text;
  }
  return out;
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>> getChangelogVersions(std::string_view compiled) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> index;
  for (std::string_view piece : Split(compiled)) {
    // Puts back the "## " that `Split` removed; `PairRe` needs it to find the first pair. An empty
    // leading piece becomes a bare "## ", which has no pair and adds nothing.
    std::string entry = "## " + std::string(piece);
    re2::StringPiece input(entry);
    std::string feature, version;
    // An entry announcing several features is stored in full under each of them.
    while (RE2::FindAndConsume(&input, PairRe(), &feature, &version)) {
      auto& versions = index[feature];
      auto it = std::find_if(versions.begin(), versions.end(), [&](const auto& v) { return v.first == version; });
      // A repeated version keeps its first position and takes the later text.
      if (it != versions.end()) it->second = entry;
      else versions.emplace_back(version, entry);
    }
  }
  return index;
}

support::Result<std::vector<std::string>> getFeatureSections(std::string_view language, const Versions& versions,
                                                             const std::optional<Versions>& previous) {
  auto compiled = CompileChangelog(language);
  if (!compiled) {
    return std::unexpected(support::Errorf("failed to compile changelog for language %s: %w", std::string(language),
                                           compiled.error()));
  }
  auto index = getChangelogVersions(*compiled);
  std::vector<std::string> out;
  for (const auto& [feature, version] : versions) {  // ascending byte order
    auto it = index.find(feature);
    if (it == index.end()) continue;
    std::string prev;
    if (previous) {
      if (auto p = previous->find(feature); p != previous->end()) prev = p->second;
    }
    bool found = false;
    // Walks from newest to oldest. With version 3.15.5 and previous 3.15.3 it takes 3.15.5 and
    // 3.15.4, then stops. The check for the previous version comes before the push, so that entry
    // is left out, and nothing is taken if it is met before, or equals, the new version.
    for (const auto& [v, entry] : it->second) {
      if (v == version) found = true;
      if (previous && !prev.empty() && v == prev) break;
      if (!found) continue;
      out.push_back(entry);
      // Without a previous version there is no lower end, so one entry is enough.
      if (!previous || prev.empty()) break;
    }
  }
  return out;
}

// Selecting no entry gives "" as a success; the only error is a changelog that fails to compile.
support::Result<std::string> GetChangeLog(std::string_view language, const Versions& versions,
                                          const std::optional<Versions>& previous) {
  auto sections = getFeatureSections(language, versions, previous);
  if (!sections) return std::unexpected(sections.error());
  std::string out;
  for (std::size_t i = 0; i < sections->size(); ++i) {
    if (i) out += "\n\n";
    out += (*sections)[i];
  }
  return out;
}

support::Result<std::string> GetTemplateChangeLog(std::string_view language, const Versions& versions,
                                                  const std::optional<Versions>& previous) {
  return GetChangeLog(language, versions, previous);
}

// A changelog that cannot be compiled is an error, not false, so callers must test the result
// before its value.
support::Result<bool> MustGenerate(std::string_view language, const Versions& versions,
                                   const std::optional<Versions>& previous) {
  auto sections = getFeatureSections(language, versions, previous);
  if (!sections) return std::unexpected(sections.error());
  return std::any_of(sections->begin(), sections->end(),
                     [](const std::string& s) { return s.find("[force-gen]") != std::string::npos; });
}

support::Result<Versions> GetLatestVersions(std::string_view targetString) {
  auto target = templates::GetTargetFromTargetString(targetString);
  if (!target) {
    return std::unexpected(support::Errorf("failed to get target from target string %s: %w", std::string(targetString),
                                           target.error()));
  }
  support::Context ctx;
  // Uses a default `TemplateConfig`, so no settings of a particular generation reach the feature
  // list.
  auto f = features::New(ctx, *target, std::make_shared<const features::TemplateConfig>());
  if (!f) {
    return std::unexpected(
        support::Errorf("failed to initialize features for language %s: %w", target->Target, f.error()));
  }
  Versions out;
  for (features::Feature feature : (*f)->GetImplementedFeaturesList(ctx)) {
    out[std::string(features::String(feature))] = (*f)->GetFeatureVersion(ctx, feature);
  }
  return out;
}

}  // namespace generator::changelogs
