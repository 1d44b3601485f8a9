// The profile file: the user's tool-platform credentials, `profile.json` in the `.mirl` folder
// of the home folder. Any number of named profiles, each with an API key, the API address it
// was verified against, the organisation and projects the key reaches and a default project;
// one is current. Every call reads the file afresh; nothing is kept between calls.
//
//   auto p = profile::Load("");          // the current profile, or none without a file
//   if (p && *p) use((*p)->Secret);
//   profile::UpdateOrCreate(key, "https://api.example", org, projects, path, "api-example", "");
//
// The file is one JSON object, two-space indented, members in a fixed order, profile names
// sorted, <, > and & escaped; organisation and projects under "ID", "Name", "Slug" (read back
// from any letter case). It is written whole into a new file of mode 0600 that replaces the
// old one, so a crash never leaves it torn or empty and the key is never readable by others.
//
// Thread-safety: no lock is taken on the file; concurrent updates race (last wins).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "tool-platform/server/gen/keys/keys.h"

namespace tool_platform::cli::profile {

namespace keys = ::tool_platform::server::gen::keys;

struct Profile {
  std::string Name{};  // not stored: the key of the profile in the file
  std::string Secret{};
  std::string DefaultProjectSlug{};
  std::string APIUrl{};
  std::shared_ptr<keys::ValidateKeyOrganization> Org{};                          // null: none
  std::optional<std::vector<std::shared_ptr<keys::ValidateKeyProject>>> Projects{};  // absent: null in the file
};

struct Config {
  std::string Current{};
  std::optional<std::map<std::string, Profile>> Profiles{};
};

inline constexpr std::string_view kProfileDir = ".mirl";
inline constexpr std::string_view kProfileFile = "profile.json";
inline constexpr std::int64_t kMaxProfileBytes = std::int64_t{16} << 20;

support::Result<std::string> DefaultProfilePath();
// The current profile; none (and no error) when the file does not exist.
support::Result<std::optional<Profile>> Load(std::string_view path);
// The named profile (the current one for an empty name); none when the file or entry is missing.
support::Result<std::optional<Profile>> LoadByName(std::string_view path, std::string_view name);
std::vector<std::string> LintProfile(const Profile* p);
support::Error Save(const Config& cfg, std::string_view path);
support::Error UpdateOrCreate(const std::string& apiKey, const std::string& apiURL,
                              std::shared_ptr<keys::ValidateKeyOrganization> org,
                              std::vector<std::shared_ptr<keys::ValidateKeyProject>> projects, std::string_view path,
                              const std::string& name, const std::string& requestedSlug);
support::Error UpdateProjectSlug(std::string_view path, const std::string& slug);

// The file's text as `Load` reads it, and the text `Save` writes.
support::Result<Config> DecodeConfig(std::string_view text);
support::Result<std::string> EncodeConfig(const Config& cfg);

}  // namespace tool_platform::cli::profile
