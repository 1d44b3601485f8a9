/*
 * Cuts an embedded changelog into per-version sections and returns either the first version or a
 * chosen run of sections. The public calls fetch the embedded text and pass it to lower-case
 * counterparts that take any text, and both of those go through `versionMap`. Order in the file
 * decides everything: versions are compared for equality, never by number, so the newest entry has
 * to stand first. Text without the expected layout gives empty results, not an error.
 */
#include "generator/changelog/changelog.h"

#include <re2/re2.h>

#include "support/embed.h"
#include "support/text/strings.h"

namespace generator::changelog {

std::span<const support::EmbeddedFile> ChangelogFiles();

namespace {

// Drops a carriage return only when a line feed follows, since the separators used for splitting
// are written with bare line feeds.
std::string Normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string Embedded() {
  for (const support::EmbeddedFile& f : ChangelogFiles()) {
    if (f.Name == "CHANGELOG.md") return std::string(f.Data);
  }
  return "";
}

// Always gives at least one piece, even for empty text. `sep` must not be empty, or `start` would
// never advance.
std::vector<std::string> SplitAll(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

}  // namespace

Option WithPreviousVersion(std::string version) {
  return [v = std::move(version)](Options& o) { o.previousVersion = v; };
}
Option WithTargetVersion(std::string version) {
  return [v = std::move(version)](Options& o) { o.targetVersion = v; };
}
Option WithSpecificVersion(std::string version) {
  return [v = std::move(version)](Options& o) { o.specificVersion = v; };
}

VersionMap versionMap(std::string_view raw) {
  const std::string text = Normalised(raw);
  std::vector<std::string> halves = SplitAll(text, "\n\n\n[");
  if (halves.size() != 2) return {};
  // The split consumed the bracket that opens the first link, so it is put back.
  const std::vector<std::string> links = SplitAll("[" + halves[1], "\n");
  static const RE2 versionRe("^\\[(v[0-9]+\\.[0-9]+\\.[0-9]+)\\]");
  VersionMap out;
  for (const std::string& piece : SplitAll(halves[0], "\n\n## ")) {
    std::string version;
    // Skips the text before the first heading, and versions with a suffix such as [v1.2.3-rc1].
    if (!RE2::PartialMatch(piece, versionRe, &version)) continue;
    std::string section = "## " + piece;
    const std::string prefix = "[" + version + "]: ";
    for (const std::string& link : links) {
      if (link.starts_with(prefix)) {
        section += "\n\n" + link;
        break;
      }
    }
    // A repeated version keeps its first position but takes the later text.
    bool replaced = false;
    for (auto& [v, s] : out) {
      if (v == version) {
        s = section;
        replaced = true;
      }
    }
    if (!replaced) out.emplace_back(version, std::move(section));
  }
  return out;
}

std::string getLatestVersion(std::string_view text) {
  VersionMap map = versionMap(text);
  return map.empty() ? std::string() : map.front().first;
}

std::string getChangeLog(std::string_view text, const Options& o) {
  std::vector<std::string> taken;
  bool started = false;
  for (const auto& [version, section] : versionMap(text)) {
    if (!o.specificVersion.empty()) {
      if (version == o.specificVersion) started = true;
    } else if (!o.targetVersion.empty()) {
      if (version == o.targetVersion) started = true;
    } else {
      started = true;
    }
    // The previous version is excluded, as this test comes before the section is taken: with
    // v1.3.0, v1.2.0, v1.1.0, target v1.2.0 and previous v1.1.0, only v1.2.0 is returned.
    if (o.specificVersion.empty() && version == o.previousVersion) break;
    if (started) {
      taken.push_back(section);
      if (!o.specificVersion.empty()) break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < taken.size(); ++i) out += (i ? "\n\n" : "") + taken[i];
  return out;
}

std::string GetLatestVersion() { return getLatestVersion(Embedded()); }

std::string GetChangeLog(std::span<const Option> options) {
  Options o;
  for (const Option& opt : options) opt(o);
  return getChangeLog(Embedded(), o);
}

}  // namespace generator::changelog
