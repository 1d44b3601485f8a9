// Companion skills for coding assistants: fetched from the maker's skills repository on GitHub
// and installed into the project. Every skill is written once under `.agents/skills/<skill>/`
// (the canonical directory); each other chosen assistant directory gets a symbolic link named
// after the skill that leads there by a relative path.
//
// Skill names come from a remote listing and become paths: only names made of letters, digits,
// ".", "_" and "-" (and not "." or "..") are used; others are skipped with a warning. A link's
// place is replaced only when it holds a symbolic link or a skill directory this command
// installed (it carries a marker file); anything else there is the user's and is left alone
// with a warning. Both downloads have a time-out and a size cap. The GitHub API host honours
// GITHUB_API_URL, the raw-file host VANTOREL_GITHUB_RAW_URL; the repository owner and the ref
// fetched are build settings.
//
//   auto names = agent::fetchSkillNames(ctx);
//   agent::installSkillsNative(ctx, cwd, {"vantorel-context"}, {".agents/skills", ".claude/skills"});
//
// Thread-safety: the settings are read on each call; set them only in tests.
#pragma once

#include <chrono>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace cli::agent {

struct Assistant {
  std::string_view Name;
  std::string_view Dir;
  bool Default = false;
};
// The coding assistants, in the order shown.
std::span<const Assistant> Assistants();

inline constexpr std::string_view kCanonicalSkillsDir = ".agents/skills";
inline constexpr std::string_view kDefaultSkill = "vantorel-context";
// The file that marks a skill directory as installed by this command.
inline constexpr std::string_view kInstalledMarker = ".vantorel-skill";

struct SkillsSettings {
  std::string Owner;         // of the repository "skills"
  std::string APIBaseURL;    // GitHub's REST API
  std::string RawBaseURL;    // GitHub's raw file host
  std::string WebBaseURL;    // shown to the user
  std::string Ref;           // the branch, tag or commit fetched
  std::chrono::milliseconds Timeout{std::chrono::seconds(30)};
  std::size_t MaxListingBytes = 1 << 20;
  std::size_t MaxSkillBytes = 1 << 20;
};
// The build's settings; the API base from GITHUB_API_URL and the raw-file host from
// VANTOREL_GITHUB_RAW_URL when they are set.
SkillsSettings DefaultSkillsSettings();
// For tests: replaces the settings until called with none.
void SetSkillsSettingsForTest(std::optional<SkillsSettings> settings);
SkillsSettings CurrentSkillsSettings();

bool IsValidSkillName(std::string_view name);

support::Result<std::vector<std::string>> fetchSkillNames(const support::Context& ctx);
support::Result<std::string> fetchSkillContent(const support::Context& ctx, const std::string& skill);
support::Error installSkillsNative(const support::Context& ctx, const std::string& baseDir, const std::vector<std::string>& skills,
                                   const std::vector<std::string>& assistantDirs);

support::Error runSetupSkills(const support::Context& ctx, bool autoInstall);
support::Error runSetupSkillsInteractive(const support::Context& ctx, bool autoInstall);

}  // namespace cli::agent
