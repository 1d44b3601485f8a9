/*
 * Writes a release record as a Markdown section, appends it to RELEASES.md and parses the last
 * section back into the same structure. The writer (String with PackageLink) and the reader
 * (BuildReaders, PackageNameOf, ParseReleases) are two halves of one line format, so a change to a
 * label, a link shape or a separator has to be made on both sides. A second path builds the
 * record, or release notes, from the generation config and lock file without touching RELEASES.md.
 * Hosts come from Settings, and the repository and workspace from the environment lookup, so
 * callers can replace both.
 */
#include "cli/internal/ci/releases/releases.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/utils/utils.h"
#include "config/io.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/text/semver.h"

namespace cli::ci::releases {
namespace {

// Pairs a language key with the label written in its published line; a language without an entry
// gets no line under Releases.
struct Registry {
  std::string_view Language;
  std::string_view Label;
};

// In the order the reader looks for them.
constexpr Registry kRegistries[] = {
    {"typescript", "NPM"},         {"python", "PyPI"},       {"go", "Go"},
    {"swift", "Swift Package Manager"}, {"php", "Composer"}, {"java", "Maven Central"},
    {"ruby", "Ruby Gems"},         {"csharp", "NuGet"},      {"terraform", "Terraform"},
};

// Three numbers, optionally "-" and a run of word characters with further "." runs.
constexpr std::string_view kVersion = R"(\d+\.\d+\.\d+(?:-\w+(?:\.\w+)*)?)";
// PyPI's versions may carry the pre-release part without "-" (1.0.0rc1).
constexpr std::string_view kPyPIVersion = R"(\d+\.\d+\.\d+(?:-?\w+(?:\.\w+)*)?)";

std::string Quote(std::string_view text) { return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size())); }

// Every capture of the first match of `re` in `text`, or nothing without a match. Groups that
// took no part in the match are empty.
std::optional<std::vector<std::string>> Find(const RE2& re, std::string_view text) {
  // Group 0 is the whole match, so there is one slot more than the pattern has groups and indexes
  // equal capture numbers.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(n));
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, groups.data(), n)) {
    return std::nullopt;
  }
  std::vector<std::string> out;
  out.reserve(groups.size());
  // The groups are views into `text`; copying them lets the result outlive it.
  for (const auto& g : groups) out.emplace_back(g.data() == nullptr ? std::string() : std::string(g.data(), g.size()));
  return out;
}

std::string WithoutScheme(std::string_view url) {
  auto pos = url.find("://");
  if (pos != std::string_view::npos) url.remove_prefix(pos + 3);
  return std::string(url);
}

// The reader of one label's published line: captures 1 (version), 2 (link), inner captures of
// the link, and the last one (path).
struct LineReader {
  // Both views refer to string literals passed in BuildReaders, which live as long as the program.
  std::string_view Language;
  std::string_view Label;
  // RE2 can be neither copied nor moved, so the pointer is what lets readers live in a vector.
  std::unique_ptr<RE2> Re;
};

// Compiles one pattern per label for the lines String writes, such as "- [NPM v1.0.0] link -
// path". The hosts are part of the patterns, so a section has to be read with the hosts it was
// written with, and the patterns are built anew for each call.
std::vector<LineReader> BuildReaders(const Settings& s) {
  std::vector<LineReader> out;
  auto add = [&](std::string_view language, std::string_view label, std::string_view version, const std::string& link) {
    // The link is a group of its own, so capture 2 is the whole link and the groups inside it
    // start at 3. The last group ends at the line break, which `.` does not match here.
    std::string pattern = "- \\[" + Quote(label) + " v(" + std::string(version) + ")\\] (" + link + ") - (.*)";
    out.push_back({language, label, std::make_unique<RE2>(pattern)});
  };
  // The version pattern has only non-capturing groups, so repeating it inside a link does not
  // shift the numbers PackageNameOf relies on.
  const std::string v(kVersion);
  add("typescript", "NPM", kVersion, Quote(s.NPMHost) + "/package/(.+?)/v/" + v);
  add("python", "PyPI", kPyPIVersion, Quote(s.PyPIHost) + "/project/(.+?)/" + std::string(kPyPIVersion));
  add("php", "Composer", kVersion, Quote(s.PackagistHost) + "/packages/(.+?)#v" + v);
  add("csharp", "NuGet", kVersion, Quote(s.NuGetHost) + "/packages/(.+?)/" + v);
  add("ruby", "Ruby Gems", kVersion, Quote(s.RubyGemsHost) + "/gems/(.+?)/versions/.*?");
  // `[^/]*` allows an empty group: "/artifact//client/1.0.0" gives "" and "client".
  add("java", "Maven Central", kVersion, Quote(s.MavenHost) + "/artifact/([^/]*)/([^/]+)/.*?");
  add("terraform", "Terraform", kVersion, Quote(s.TerraformHost) + "/providers/([^/]+)/([^/]+)/.*?");
  // `.*?/?v` passes over an optional directory, so "tag/v1.2.0" and "tag/sdk/go/v1.2.0" both
  // match. The directory itself is taken from the path capture.
  const std::string tag = Quote(s.GitHubWeb) + "/(.+?)/releases/tag/.*?/?v" + v;
  add("go", "Go", kVersion, tag);
  add("swift", "Swift Package Manager", kVersion, tag);
  for (const auto& r : out) {
    if (!r.Re->ok()) logging::Error("invalid releases pattern for %s: %s", r.Label, r.Re->error());
  }
  return out;
}

// Rebuilds the package name from a line's captures, whose meaning depends on the language's
// pattern in BuildReaders. Go and Swift links hold a repository, not a package: "acme/sdk" with
// path "sdk/go" gives "github.com/acme/sdk/sdk/go".
std::string PackageNameOf(std::string_view language, const std::vector<std::string>& m, const Settings& s) {
  // m[1] version, m[2] link, m[3].. inner captures, m.back() path.
  if (language == "java") return m[3].empty() ? m[4] : m[3] + "." + m[4];
  if (language == "terraform") return m[3] + "/" + m[4];
  if (language == "go" || language == "swift") {
    std::string name = WithoutScheme(s.GitHubWeb) + "/" + m[3];
    const std::string& path = m.back();
    // "." stands for the repository root and adds nothing; "./sdk" and "sdk" give the same name.
    if (path != ".") {
      std::string_view p = path;
      if (p.starts_with("./")) p.remove_prefix(2);
      name += "/" + std::string(p);
    }
    return name;
  }
  return m[3];
}

// Returns at least one element, even for empty text, which is what makes `back()` in ParseReleases
// valid. Because a section begins with the separator, the first piece of a file is empty:
// "\n\nA\n\nB" gives "", "A" and "B".
std::vector<std::string> SplitSections(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto pos = text.find("\n\n", start);
    if (pos == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, pos - start));
    start = pos + 2;
  }
}

}  // namespace

std::string FormatReleaseTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  // localtime_r fills this local struct, whereas localtime would hand out a buffer shared by the
  // whole process.
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// The loaded gen.yaml and gen.lock of a target, with the checks shared by both builders.
support::Result<config::Config> LoadGenerationFiles(std::string_view dir, const EnvLookup& env) {
  std::string root = env("GITHUB_WORKSPACE");
  // Without GITHUB_WORKSPACE the directory is used as given, so a relative one is resolved against
  // the working directory.
  std::string full = root.empty() ? std::string(dir) : (std::filesystem::path(root) / std::string(dir)).string();
  auto loaded = config::Load(full);
  if (!loaded) return std::unexpected(loaded.error());
  logging::Info("lockfile release notes: %v", loaded->LockFile ? loaded->LockFile->ReleaseNotes : std::string());
  std::error_code ec;
  // Both builders dereference LockFile without a check of their own, so a missing lock has to stop
  // here. The overload with `ec` does not throw; a path that cannot be examined counts as not
  // found.
  if (!loaded->LockFile || loaded->ConfigPath.empty() || !std::filesystem::exists(loaded->ConfigPath, ec)) {
    return std::unexpected(support::New("config or lock file not found"));
  }
  return loaded;
}

}  // namespace

const Settings& DefaultSettings() {
  // Built on first use and kept until the program ends, so the reference can serve as a default
  // argument everywhere.
  static const Settings s;
  return s;
}

// String takes the empty result as the sign to leave a language out of the Releases list.
std::string_view LabelOf(std::string_view language) {
  for (const auto& r : kRegistries) {
    if (r.Language == language) return r.Label;
  }
  return {};
}

// Each branch has to keep the shape that BuildReaders expects for its language. Go and Swift
// ignore `name` and use GITHUB_REPOSITORY; the other branches ignore `path` and `env`.
std::string PackageLink(std::string_view language, std::string_view name, std::string_view version,
                        std::string_view path, const EnvLookup& env, const Settings& s) {
  if (language == "typescript") return support::Sprintf("%s/package/%s/v/%s", s.NPMHost, name, version);
  if (language == "python") return support::Sprintf("%s/project/%s/%s", s.PyPIHost, name, version);
  if (language == "go" || language == "swift") {
    std::string tag = "v" + std::string(version);
    // A package in a subdirectory has its path in the tag: "sdk/go" and "1.2.0" give
    // "sdk/go/v1.2.0", while "." gives "v1.2.0".
    if (path != ".") tag = std::string(path) + "/" + tag;
    return support::Sprintf("%s/%s/releases/tag/%s", s.GitHubWeb, env("GITHUB_REPOSITORY"), tag);
  }
  if (language == "php") return support::Sprintf("%s/packages/%s#v%s", s.PackagistHost, name, version);
  if (language == "java") {
    // Groups contain dots themselves, so the last one is the split: "com.example.client" gives
    // "com.example" and "client".
    auto dot = name.rfind('.');
    std::string_view group = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
    std::string_view artifact = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return support::Sprintf("%s/artifact/%s/%s/%s", s.MavenHost, group, artifact, version);
  }
  if (language == "ruby") return support::Sprintf("%s/gems/%s/versions/%s", s.RubyGemsHost, name, version);
  if (language == "csharp") return support::Sprintf("%s/packages/%s/%s", s.NuGetHost, name, version);
  if (language == "terraform") return support::Sprintf("%s/providers/%s/%s", s.TerraformHost, name, version);
  return {};
}

// Lines under Generated carry the language key and lines under Releases the registry label, which
// is how the reader tells them apart. Both maps are walked in key order, so equal records give
// equal text.
std::string ReleasesInfo::String(const EnvLookup& env, const Settings& s) const {
  // The leading blank line is what SplitSections cuts at, so a field that contains one would break
  // the section in two when read.
  std::string out = support::Sprintf("%s## %s\n### Changes\nBased on:\n- OpenAPI Doc %s %s\n- Vantorel CLI %s (%s) ",
                                     "\n\n", ReleaseTitle, DocVersion, DocLocation, VantorelVersion, GenerationVersion);
  out += s.CLIRepositoryURL;
  if (!LanguagesGenerated.empty()) {
    out += "\n### Generated";
    for (const auto& [lang, info] : LanguagesGenerated) {
      out += support::Sprintf("\n- [%s v%s] %s", lang, info.Version, info.Path);
    }
  }
  // Collected separately so that the heading appears only if some language has a label; a record
  // with postman alone gets none.
  std::string published;
  for (const auto& [lang, info] : Languages) {
    auto label = LabelOf(lang);
    if (label.empty()) continue;
    published += support::Sprintf("\n- [%s v%s] %s - %s", label, info.Version,
                                  PackageLink(lang, info.PackageName, info.Version, info.Path, env, s), info.Path);
  }
  if (!published.empty()) out += "\n### Releases" + published;
  return out;
}

// Goes over the last section three times: for the header, the Generated lines and the published
// lines. Only a header that does not match is an error; other lines that fit no pattern are passed
// over.
support::Result<ReleasesInfo> ParseReleases(std::string_view text, const Settings& s) {
  auto sections = SplitSections(text);
  const std::string& last = sections.back();
  // Null when the text has one piece. In a file with a single section this is the empty piece
  // before it, where no pattern matches.
  const std::string* previous = sections.size() >= 2 ? &sections[sections.size() - 2] : nullptr;

  // `(?s)` lets `.` cross line breaks, and the lazy groups stop at the first text that fits. The
  // bracketed version is optional and stays empty when absent.
  static const RE2 header(
      R"((?s)## (.*?)\n### Changes\nBased on:\n- OpenAPI Doc (.*?) (.*?)\n- Vantorel CLI (.*?) (?:\((.*?)\))?.*)");
  auto h = Find(header, last);
  if (!h) return std::unexpected(support::New("error parsing last release info"));
  ReleasesInfo info;
  info.ReleaseTitle = (*h)[1];
  info.DocVersion = (*h)[2];
  info.DocLocation = (*h)[3];
  info.VantorelVersion = (*h)[4];
  info.GenerationVersion = (*h)[5];

  // `[a-z]+` directly after the bracket keeps published lines out, as their labels start with a
  // capital letter.
  static const RE2 generated("- \\[([a-z]+) v(" + std::string(kVersion) + ")\\] (.*)");
  re2::StringPiece input(last);
  std::string lang, version, path;
  // Each match moves `input` past itself, which ends the loop; a language listed twice keeps its
  // last line.
  while (RE2::FindAndConsume(&input, generated, &lang, &version, &path)) {
    info.LanguagesGenerated[lang] = GenerationInfo{version, path};
  }

  for (const auto& reader : BuildReaders(s)) {
    auto m = Find(*reader.Re, last);
    if (!m) continue;
    LanguageReleaseInfo rel;
    rel.Version = (*m)[1];
    rel.URL = (*m)[2];
    rel.Path = m->back();
    rel.PackageName = PackageNameOf(reader.Language, *m, s);
    // The same pattern is run on the section before the last; if that has no Terraform line,
    // PreviousVersion stays empty.
    if (reader.Language == "terraform" && previous != nullptr) {
      if (auto p = Find(*reader.Re, *previous)) rel.PreviousVersion = (*p)[1];
    }
    info.Languages[std::string(reader.Language)] = std::move(rel);
  }
  return info;
}

// Empty parts are skipped, so an unset workspace leaves a relative path instead of one starting
// with "/". "/w/" and "sdk/./go/" end up as "/w/sdk/go/RELEASES.md" after cleaning.
std::string GetReleasesPath(std::string_view dir, const EnvLookup& env) {
  const std::string workspace = env("GITHUB_WORKSPACE");
  std::string joined;
  for (std::string_view part : {std::string_view(workspace), dir, std::string_view("RELEASES.md")}) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "/";
    joined += part;
  }
  return support::fs::Clean(joined);
}

// Creates the file if needed, but the directory has to exist. The default-constructed error
// returned at the end means success.
support::Error UpdateReleasesFile(std::string_view dir, const ReleasesInfo& release, const EnvLookup& env,
                                  const Settings& s) {
  const std::string path = GetReleasesPath(dir, env);
  logging::Debug(env, "Updating releases file at %s", path);
  // O_APPEND puts each write at the current end, so earlier sections stay as they are. The mode
  // matters only when the file is created.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    auto cause = support::New(support::Sprintf("open %s: %s", path, ErrnoText(errno)));
    logging::Error("error while opening file: %s", cause.Message());
    return support::Errorf("error opening releases file: %w", cause);
  }
  const std::string text = release.String(env, s);
  std::string_view rest = text;
  support::Error err;
  // write may take fewer bytes than asked, so the loop drops what was taken and goes on; after
  // EINTR the same bytes are tried again.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = support::Errorf("error writing to releases file: %w",
                            support::New(support::Sprintf("write %s: %s", path, ErrnoText(errno))));
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return err;
}

support::Result<ReleasesInfo> GetLastReleaseInfo(std::string_view dir, const EnvLookup& env, const Settings& s) {
  const std::string path = GetReleasesPath(dir, env);
  logging::Debug(env, "Reading releases file at %s", path);
  auto data = support::fs::OS().ReadFile(path);
  if (!data) return std::unexpected(support::Errorf("error reading releases file: %w", data.error()));
  return ParseReleases(*data, s);
}

// Covers every language in the config, with or without a registry label, and gives each the lock
// file's single release version. DocLocation, URL and PreviousVersion stay empty.
support::Result<ReleasesInfo> GetReleaseInfoFromGenerationFiles(std::string_view dir, const EnvLookup& env) {
  auto loaded = LoadGenerationFiles(dir, env);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& mgmt = loaded->LockFile->Management;
  ReleasesInfo info;
  info.ReleaseTitle = FormatReleaseTime(environment::StartTime());
  info.DocVersion = mgmt.DocVersion;
  info.VantorelVersion = mgmt.VantorelVersion;
  info.GenerationVersion = mgmt.GenerationVersion;
  for (const auto& [lang, section] : loaded->Config.Languages) {
    auto& rel = info.Languages[lang];
    rel.PackageName = utils::GetPackageName(lang, section.Cfg);
    rel.Path = std::string(dir);
    rel.Version = mgmt.ReleaseVersion;
    info.LanguagesGenerated[lang] = GenerationInfo{mgmt.ReleaseVersion, std::string(dir)};
  }
  return info;
}

support::Result<TargetReleaseNotes> GetTargetSpecificReleaseNotes(std::string_view dir, const EnvLookup& env,
                                                                  const Settings& s) {
  auto loaded = LoadGenerationFiles(dir, env);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& lock = *loaded->LockFile;
  TargetReleaseNotes notes;
  for (const auto& [lang, section] : loaded->Config.Languages) {
    const std::string name = utils::GetPackageName(lang, section.Cfg);
    const std::string& version = lock.Management.ReleaseVersion;
    const std::string heading = support::Sprintf("%s %s", name, version);
    // Go and Swift links use the version from the language's own config section, other links the
    // release version. With 1.4.0 in the go section and 0.7.1 in the lock, the heading shows 0.7.1
    // and the tag ends in "v1.4.0".
    const bool tagged = lang == "go" || lang == "swift";
    const std::string link = PackageLink(lang, name, tagged ? section.Version : version, dir, env, s);
    std::string note;
    // Without notes in the lock the language still gets an entry, but an empty one, which
    // HasReleaseNotesForTarget treats like a missing entry.
    if (!lock.ReleaseNotes.empty()) {
      note = support::Sprintf("\n[%s](%s)\n%s\nGenerated with [Vantorel CLI %s](%s)\n", heading, link,
                              lock.ReleaseNotes, lock.Management.VantorelVersion, s.CLIReleasesURL);
    }
    notes.Notes[lang] = std::move(note);
  }
  return notes;
}

std::string TargetReleaseNotes::GetReleaseNotesForTarget(std::string_view language) const {
  // The map's default comparison needs a std::string key; find, unlike operator[], works on a
  // const map and adds nothing.
  auto it = Notes.find(std::string(language));
  return it == Notes.end() ? std::string() : it->second;
}

bool TargetReleaseNotes::HasReleaseNotesForTarget(std::string_view language) const {
  auto it = Notes.find(std::string(language));
  return it != Notes.end() && !it->second.empty();
}

bool LanguageReleaseInfo::IsPrerelease() const {
  logging::Info("version is %v", Version);
  // In this mode "1.0.0rc1" yields a pre-release part although it has no "-".
  auto version = support::text::ParseSemVer(Version, support::text::SemVerMode::Permissive);
  if (!version) {
    logging::Error(
        "error parsing version when deciding if it is a prerelease. Therefore assuming it is not a prerelease. "
        "Version is %v. Error details: %v",
        Version, version.error());
    return false;
  }
  std::string pre;
  // Joins the identifiers with dots, so "beta" and "1" become "beta.1". Build metadata is not
  // looked at: "1.2.0+build.5" is no pre-release.
  for (const std::string& id : version->PreRelease) pre += (pre.empty() ? "" : ".") + id;
  logging::Info("prerelease part: %v", pre);
  return !pre.empty();
}

}  // namespace cli::ci::releases
