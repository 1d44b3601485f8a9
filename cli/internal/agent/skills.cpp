/*
 * Downloads SKILL.md files over HTTP and installs them below the current working directory. Both
 * run functions settle on a list of skill names and a list of assistant directories, then hand
 * them to installSkillsNative, which writes the real files first and the links to them afterwards.
 * Names pass IsValidSkillName before they become part of a URL or a path. Settings are worked out
 * anew on each call, from a mutex-guarded override or else from build values and the environment.
 */
#include "cli/internal/agent/skills.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/log/log.h"
#include "support/fs/fs.h"
#include "support/http/http.h"

#ifndef VANTOREL_SKILLS_OWNER
#define VANTOREL_SKILLS_OWNER "vantorel-dev"
#endif
#ifndef VANTOREL_SKILLS_REF
#define VANTOREL_SKILLS_REF "master"
#endif
#ifndef VANTOREL_GITHUB_RAW_URL
#define VANTOREL_GITHUB_RAW_URL "https://raw.githubusercontent.com"
#endif

namespace cli::agent {

namespace term = support::term;
namespace stdfs = std::filesystem;

namespace {

// Directories are relative to the installation base. The last flag puts a row in the --auto set
// and ticks it beforehand in the interactive form. Row order is the order of the form, and the
// interactive test's key presses depend on it.
constexpr Assistant kAssistants[] = {
    {"Claude Code", ".claude/skills", true},
    {"Codex, Amp, Gemini CLI", ".agents/skills", true},
    {"Cursor", ".cursor/skills", true},
    {"Windsurf", ".codeium/windsurf/skills", true},
    {"Copilot", ".github/copilot/skills", true},
    {"Mistral Vibe", ".vibe/skills", false},
    {"Antigravity", ".agent/skills", false},
    {"Augment", ".augment/skills", false},
    {"Cline", ".cline/skills", false},
    {"CodeBuddy", ".codebuddy/skills", false},
    {"Command Code", ".commandcode/skills", false},
    {"Continue", ".continue/skills", false},
    {"Crush", ".crush/skills", false},
    {"Droid", ".factory/skills", false},
    {"Goose", ".goose/skills", false},
    {"iFlow", ".iflow/skills", false},
    {"Junie", ".junie/skills", false},
    {"Kilo", ".kilocode/skills", false},
    {"Kiro", ".kiro/skills", false},
    {"Kode", ".kode/skills", false},
    {"MCPJam", ".mcpjam/skills", false},
    {"Mux", ".mux/skills", false},
    {"Neovate", ".neovate/skills", false},
    {"OpenClaw", "skills", false},
    {"OpenHands", ".openhands/skills", false},
    {"Pi", ".pi/agent/skills", false},
    {"Pochi", ".pochi/skills", false},
    {"Qoder", ".qoder/skills", false},
    {"Qwen Code", ".qwen/skills", false},
    {"Roo", ".roo/skills", false},
    {"Trae", ".trae/skills", false},
    {"Zencoder", ".zencoder/skills", false},
    {"Adal", ".adal/skills", false},
};

// Guards the override in TestSettings(); hold it for every read or write of that value.
std::mutex settingsMu;
std::optional<SkillsSettings>& TestSettings() {
  static std::optional<SkillsSettings> s;
  return s;
}

std::string TrimSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A new client is built for each download, so the time-out follows the settings of that call and
// the listing and the skill files can have different size caps.
support::http::Client MakeClient(const SkillsSettings& s, std::size_t maxBytes) {
  support::http::ClientOptions o;
  o.Timeout = s.Timeout;
  o.MaxBodyBytes = maxBytes;
  return support::http::Client(o);
}

// Whether `path` is a link or a directory this command installed: the places it may replace.
bool Replaceable(const stdfs::path& path) {
  // lstat looks at the entry itself. stat would follow a link and report the directory behind it,
  // and would fail on a dangling link.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;  // nothing there
  if (S_ISLNK(st.st_mode)) return true;
  // A directory counts as ours only if the marker file is inside; a plain file falls through to
  // false.
  if (S_ISDIR(st.st_mode)) return ::lstat((path / std::string(kInstalledMarker)).c_str(), &st) == 0;
  return false;
}

// The canonical directory comes first. The "Codex, Amp, Gemini CLI" row has the same path, so the
// search drops it and the result holds five directories: the canonical one and those of Claude
// Code, Cursor, Windsurf and Copilot.
std::vector<std::string> DefaultDirs() {
  std::vector<std::string> dirs{std::string(kCanonicalSkillsDir)};
  for (const Assistant& a : kAssistants) {
    if (a.Default && std::find(dirs.begin(), dirs.end(), a.Dir) == dirs.end()) dirs.emplace_back(a.Dir);
  }
  return dirs;
}

support::Result<std::string> WorkingDir() {
  std::error_code ec;
  // The error_code overload reports a deleted or unreadable working directory as a value; the
  // plain one would throw.
  stdfs::path wd = stdfs::current_path(ec);
  if (ec) return std::unexpected(support::Errorf("failed to determine the working directory: %s", ec.message()));
  return wd.string();
}

}  // namespace

std::span<const Assistant> Assistants() { return kAssistants; }

// Reads the environment on each call. A variable that is set but empty counts as unset, so the
// built-in host is used instead of a URL without a host.
SkillsSettings DefaultSkillsSettings() {
  SkillsSettings s;
  s.Owner = VANTOREL_SKILLS_OWNER;
  const char* api = std::getenv("GITHUB_API_URL");
  s.APIBaseURL = api && *api ? TrimSlash(api) : "https://api.github.com";
  const char* raw = std::getenv("VANTOREL_GITHUB_RAW_URL");
  s.RawBaseURL = raw && *raw ? TrimSlash(raw) : VANTOREL_GITHUB_RAW_URL;
  s.WebBaseURL = "https://github.com";
  s.Ref = VANTOREL_SKILLS_REF;
  return s;
}

void SetSkillsSettingsForTest(std::optional<SkillsSettings> settings) {
  std::lock_guard lock(settingsMu);
  TestSettings() = std::move(settings);
}

// Returns a copy made under the lock, so a caller keeps one consistent set of settings even if the
// override changes during its download.
SkillsSettings CurrentSkillsSettings() {
  std::lock_guard lock(settingsMu);
  return TestSettings() ? *TestSettings() : DefaultSkillsSettings();
}

// Since "/" is refused, an accepted name is always a single path component, and the two special
// names that would lead elsewhere are excluded. "..x" is an ordinary name and passes.
bool IsValidSkillName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // isalnum is undefined for negative values, hence the cast. The limit of 128 keeps the rule to
    // ASCII whatever the locale, so each byte of a UTF-8 "é" is refused.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 128 && std::isalnum(u)) || c == '.' || c == '_' || c == '-';
  });
}

// Returns the usable directory names in the order of the listing. Transport errors, a status other
// than 200 and a body that is not a JSON array are errors; an empty array gives an empty list,
// which the caller has to handle.
support::Result<std::vector<std::string>> fetchSkillNames(const support::Context& ctx) {
  const SkillsSettings s = CurrentSkillsSettings();
  support::http::Client client = MakeClient(s, s.MaxListingBytes);
  support::http::Request req;
  req.Method = "GET";
  // The ref sits in a query string here, so it is escaped; a raw "&" in it would start another
  // parameter.
  req.URL = TrimSlash(s.APIBaseURL) + "/repos/" + s.Owner + "/skills/contents/skills?ref=" + support::http::QueryEscape(s.Ref);
  req.Header.Set("Accept", "application/vnd.github.v3+json");
  req.Ctx = ctx;
  auto res = client.Do(req);
  if (!res) return std::unexpected(support::Errorf("failed to fetch skill catalog from GitHub: %w", res.error()));
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("GitHub API returned status %d when fetching skill catalog", res->StatusCode));
  // With exceptions turned off, malformed JSON comes back as a discarded value, tested next. A
  // well-formed object, such as an API error message, is refused there too.
  nlohmann::json body = nlohmann::json::parse(res->Body, nullptr, false);
  if (body.is_discarded() || !body.is_array()) {
    return std::unexpected(support::Errorf("failed to parse skill catalog response: %w", support::New("not a JSON list of entries")));
  }
  std::vector<std::string> names;
  const log::Logger logger = log::From(ctx);
  for (const auto& entry : body) {
    // contains() has to come before the lookup: entry is const, and operator[] on a const object
    // requires the key to exist. Malformed entries are dropped silently, unlike unusable names,
    // which are logged.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) continue;
    if (!entry.contains("type") || entry["type"] != "dir") continue;
    const std::string name = entry["name"].get<std::string>();
    if (!IsValidSkillName(name)) {
      logger.Warnf("Skipping skill with an unusable name: %q", name);
      continue;
    }
    names.push_back(name);
  }
  return names;
}

support::Result<std::string> fetchSkillContent(const support::Context& ctx, const std::string& skill) {
  // Checked here as well as in the listing, because the name may come straight from a caller and
  // goes unescaped into the URL. A bad name costs no request.
  if (!IsValidSkillName(skill)) return std::unexpected(support::Errorf("invalid skill name %q", skill));
  const SkillsSettings s = CurrentSkillsSettings();
  support::http::Client client = MakeClient(s, s.MaxSkillBytes);
  support::http::Request req;
  req.Method = "GET";
  req.URL = TrimSlash(s.RawBaseURL) + "/" + s.Owner + "/skills/" + s.Ref + "/skills/" + skill + "/SKILL.md";
  req.Ctx = ctx;
  auto res = client.Do(req);
  if (!res) return std::unexpected(support::Errorf("failed to download %s/SKILL.md: %w", skill, res.error()));
  if (res->StatusCode != 200) return std::unexpected(support::Errorf("GitHub returned status %d for %s/SKILL.md", res->StatusCode, skill));
  return res->Body;
}

// Works in two passes: every skill is written to the canonical directory before the first link is
// made, so links point at files already in place. The first error ends the run, and skills or
// links finished before it stay on disk. Running it again replaces what it installed.
support::Error installSkillsNative(const support::Context& ctx, const std::string& baseDir, const std::vector<std::string>& skills,
                                   const std::vector<std::string>& assistantDirs) {
  const log::Logger logger = log::From(ctx);
  auto& fs = support::fs::OS();
  // Absolute, normalized paths let the comparison with the canonical directory and the relative
  // link targets be computed from the text of the paths alone.
  const stdfs::path base = stdfs::absolute(baseDir).lexically_normal();
  const stdfs::path canonical = base / ".agents" / "skills";
  for (const std::string& skill : skills) {
    if (!IsValidSkillName(skill)) return support::Errorf("invalid skill name %q", skill);
    logger.Infof("Fetching skill: %s", skill);
    // The download comes before any change on disk for this skill, so a failed request leaves an
    // earlier installation of it as it was.
    auto content = fetchSkillContent(ctx, skill);
    if (!content) return content.error();
    const stdfs::path dir = canonical / skill;
    // An error here, while the link pass below only warns: the links need this directory, so there
    // is nothing useful to go on with.
    if (!Replaceable(dir)) {
      return support::Errorf("%s exists and was not installed by vantorel; move it away to install the skill %s", dir.string(), skill);
    }
    struct stat st {};
    // A link left in this place would send the writes below into whatever directory it points to,
    // so it is removed and a real directory takes its place.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) (void)fs.Remove(dir.string());
    if (support::Error err = fs.MkdirAll(dir.string(), 0755)) return support::Errorf("failed to create directory %s: %w", dir.string(), err);
    // The marker goes in before SKILL.md. If the second write fails, the directory is still
    // recognized as ours and the next run can replace it.
    if (support::Error err = fs.WriteFileAtomic((dir / std::string(kInstalledMarker)).string(), "installed by vantorel agent setup-skills\n", 0644)) {
      return support::Errorf("failed to write %s/SKILL.md: %w", skill, err);
    }
    if (support::Error err = fs.WriteFileAtomic((dir / "SKILL.md").string(), *content, 0644)) {
      return support::Errorf("failed to write %s/SKILL.md: %w", skill, err);
    }
  }
  for (const std::string& rel : assistantDirs) {
    const stdfs::path adir = (base / rel).lexically_normal();
    // The canonical directory holds the real skills. Treated as a link directory, it would have
    // each skill just written removed and replaced by a link to itself.
    if (adir == canonical) continue;
    if (support::Error err = fs.MkdirAll(adir.string(), 0755)) return support::Errorf("failed to create directory %s: %w", adir.string(), err);
    for (const std::string& skill : skills) {
      std::error_code ec;
      // A relative target is resolved from the directory that holds the link, hence adir and not
      // the link's own path. For ".claude/skills" the result is "../../.agents/skills/<skill>";
      // ".codeium/windsurf/skills" is one level deeper and needs three "..". Such links keep
      // working when the whole project is moved.
      const stdfs::path target = (canonical / skill).lexically_relative(adir);
      if (target.empty()) return support::Errorf("failed to compute relative path for symlink: %w", support::New("no relative path"));
      const stdfs::path link = adir / skill;
      if (!Replaceable(link)) {
        logger.Warnf("Leaving %s as it is: it was not installed by vantorel", link.string());
        continue;
      }
      (void)fs.RemoveAll(link.string());
      // The old entry was cleared just above because creating a symbolic link does not overwrite
      // an existing name.
      if (support::Error err = fs.Symlink(target.string(), link.string())) return support::Errorf("failed to create symlink %s: %w", link.string(), err);
    }
  }
  return {};
}

// Without autoInstall this only prints usage and returns success, touching neither network nor
// disk. With it, the one default skill goes to DefaultDirs().
support::Error runSetupSkills(const support::Context& ctx, bool autoInstall) {
  if (!autoInstall) {
    std::cout << "Run in interactive mode or use --auto to install default skills:\n"
              << "  vantorel agent setup-skills        (interactive)\n"
              << "  vantorel agent setup-skills --auto  (default skills only)\n";
    return {};
  }
  auto wd = WorkingDir();
  if (!wd) return wd.error();
  if (support::Error err = installSkillsNative(ctx, *wd, {std::string(kDefaultSkill)}, DefaultDirs())) return err;
  log::From(ctx).Successf("Installed default agent skill: %s", std::string(kDefaultSkill));
  return {};
}

// Asks in turn whether to install, for which assistants and which skills, and writes nothing
// before the last answer. Declining or selecting nothing is a success; a form that fails returns
// its error.
support::Error runSetupSkillsInteractive(const support::Context& ctx, bool autoInstall) {
  if (autoInstall) return runSetupSkills(ctx, true);
  auto wd = WorkingDir();
  if (!wd) return wd.error();
  const SkillsSettings s = CurrentSkillsSettings();
  const std::string repo = TrimSlash(s.WebBaseURL) + "/" + s.Owner + "/skills";
  struct stat st {};
  // Only changes the wording of the prompts. stat follows links, so a dangling link counts as not
  // installed.
  const bool installed = ::stat((stdfs::path(*wd) / ".agents/skills" / std::string(kDefaultSkill)).c_str(), &st) == 0;
  std::cout << (installed ? "Vantorel agent skills are already installed. You can update them to add new agents or skills."
                          : "Vantorel offers companion skills for AI coding assistants (Claude Code, Cursor, etc.).")
            << "\n"
            << "Skills will be fetched from " << repo << " (" << s.Ref
            << ") and installed locally; they become instructions your coding assistants follow.\n\n";
  // The form writes its answer through this pointer; starting at true makes yes the preselected
  // answer.
  bool yes = true;
  {
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt(
        installed ? "Would you like to update agent skills?" : "Would you like to install agent skills?", "", &yes)}));
    if (auto run = form.ExecuteForm(); !run) return run.error();
  }
  if (!yes) {
    std::cout << "Skipping skill installation.\n";
    return {};
  }
  std::vector<term::Option> options;
  std::vector<std::string> chosen;
  for (const Assistant& a : kAssistants) {
    // The option's value is the directory, so rows that shared one would appear once, under the
    // first name.
    if (std::any_of(options.begin(), options.end(), [&](const term::Option& o) { return o.Value == a.Dir; })) continue;
    options.push_back({std::string(a.Name), std::string(a.Dir)});
    if (a.Default) chosen.emplace_back(a.Dir);
  }
  {
    auto multi = term::NewMultiSelect();
    multi->Title("Which agents do you use?")
        .Description("Skills will be installed for the selected agents.\nSkills are always written to .agents/skills/ (canonical). "
                     "Symlinks are created for each selected agent.\n")
        .Options(options)
        .Value(&chosen)
        .Height(10);
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({multi})}), {charm::WithKey("x/space", "toggle")});
    if (auto run = form.ExecuteForm(); !run) return run.error();
  }
  // Must be tested before the canonical directory is added below, after which the list can no
  // longer be empty.
  if (chosen.empty()) {
    std::cout << "No agents selected. Skipping skill installation.\n";
    return {};
  }
  // Puts the canonical directory back if the user unticked it, so it is also part of the count
  // reported at the end.
  if (std::find(chosen.begin(), chosen.end(), kCanonicalSkillsDir) == chosen.end()) chosen.insert(chosen.begin(), std::string(kCanonicalSkillsDir));
  const log::Logger logger = log::From(ctx);
  logger.Infof("Fetching skill catalog from %s...", repo);
  auto names = fetchSkillNames(ctx);
  if (!names) return names.error();
  if (names->empty()) {
    logger.Warnf("No skills found in the repository.");
    return {};
  }
  std::vector<std::string> skills;
  std::vector<term::Option> skillOptions;
  for (const std::string& n : *names) {
    skillOptions.push_back({n, n});
    // The default skill is ticked only if the catalog has it; otherwise the form starts with
    // nothing selected.
    if (n == kDefaultSkill) skills.push_back(n);
  }
  {
    auto multi = term::NewMultiSelect();
    multi->Title("Select skills to install")
        .Description("These skills help AI coding assistants work with Vantorel.\n")
        .Options(skillOptions)
        .Value(&skills)
        .Height(10);
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup({multi})}), {charm::WithKey("x/space", "toggle")});
    if (auto run = form.ExecuteForm(); !run) return run.error();
  }
  if (skills.empty()) {
    std::cout << "No skills selected. Skipping installation.\n";
    return {};
  }
  if (support::Error err = installSkillsNative(ctx, *wd, skills, chosen)) return err;
  std::string joined;
  for (const std::string& n : skills) joined += (joined.empty() ? "" : ", ") + n;
  // The second number counts directories, including the canonical one: three ticked assistants
  // without it are reported as 4 agents.
  logger.Successf("Installed %d skill(s) for %d agent(s): %s", skills.size(), chosen.size(), joined);
  return {};
}

}  // namespace cli::agent
