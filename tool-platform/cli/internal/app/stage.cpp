/*
 * Adds one function source to a deploy configuration on disk. DoStageFunction fills in defaults
 * and checks its arguments before it touches the file, then ensures that a configuration of the
 * right type exists, and finally reads it again, merges the source in by slug and writes the whole
 * back. Creation and merging are separate steps, so a file that someone else creates in between is
 * read and kept.
 */
#include "tool-platform/cli/internal/app/stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "support/format.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/text/uuid.h"
#include "tool-platform/cli/internal/deploy/deploy.h"
#include "tool-platform/cli/internal/files/files.h"

namespace tool_platform::cli::app {

namespace {

const std::set<std::string, std::less<>>& SupportedRuntimes() {
  static const std::set<std::string, std::less<>> runtimes{std::string(kDefaultRuntime)};
  return runtimes;
}

// Plain ASCII ranges, so the result does not depend on the locale; 128 characters pass and 129 do
// not.
bool ValidSlug(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

support::Result<deploy::Config> ReadConfig(const std::string& path) {
  auto text = support::fs::ReadRegularFile(support::fs::OS(), path, deploy::kMaxConfigBytes);
  if (!text) return std::unexpected(support::Errorf("failed to read config file: %w", text.error()));
  // Only the first JSON value counts; text after it is ignored here and so is gone after a
  // rewrite.
  auto cfg = deploy::DecodeFirstJSONValue(*text);
  if (!cfg) return std::unexpected(support::Errorf("failed to decode config file: %w", cfg.error()));
  return cfg;
}

// Creates the file with its whole first content, or leaves it to whoever made it meanwhile.
support::Error CreateExclusive(const std::string& path, const std::string& content) {
  auto id = support::text::NewUUIDv4();
  if (!id) return id.error();
  // The random suffix keeps two creators from sharing a temporary name, and the same directory
  // keeps both names on one file system, as link requires.
  std::string tmp = path + ".tmp-" + id->String().substr(0, 8);
  if (auto err = files::WriteReplacing(tmp, content, 0644)) return err;
  // link fails with EEXIST where rename would overwrite, so a file made meanwhile keeps its
  // content.
  int rc = ::link(tmp.c_str(), path.c_str());
  // Saved at once, because unlink may change errno.
  int e = errno;
  ::unlink(tmp.c_str());
  if (rc == 0 || e == EEXIST) return {};
  return support::fs::MakePathError("create", path, e);
}

support::Error validateExistingStageFile(const std::string& path) {
  auto cfg = ReadConfig(path);
  if (!cfg) return cfg.error();
  // Only the type is checked; a schema version such as 2.0 passes and is written back as read.
  if (cfg->Type != "deployment") return support::Errorf("invalid config type: %s", cfg->Type);
  return {};
}

support::Error ensureConfigFileExists(const std::string& path) {
  auto info = support::fs::OS().Stat(path);
  if (info) return validateExistingStageFile(path);
  // Only a missing file leads to creation; another stat failure, such as a denied directory, is
  // reported.
  if (!support::Is(info.error(), support::fs::ErrNotExist)) return support::Errorf("%s: stat: %w", path, info.error());
  deploy::Config initial{.SchemaVersion = "1.0.0", .Type = "deployment", .Sources = {}};
  auto text = deploy::EncodeConfigJSON(initial);
  if (!text) return support::Errorf("failed to write initial config: %w", text.error());
  if (auto err = CreateExclusive(path, *text)) return support::Errorf("failed to create config file: %w", err);
  return {};
}

support::Error appendSourcesToConfig(const std::string& path, const std::vector<deploy::Source>& sources) {
  auto cfg = ReadConfig(path);
  if (!cfg) return cfg.error();
  std::vector<deploy::Source> kept;
  // Maps a slug to its index in kept. File slugs a, weather, b, b with weather staged give a,
  // weather, b: the second b overwrites index 2, the staged source index 1.
  std::map<std::string, std::size_t> at;
  auto add = [&](const deploy::Source& s) {
    if (auto it = at.find(s.Slug); it != at.end()) {
      kept[it->second] = s;  // the last of one slug wins, in the place of the first
    } else {
      at[s.Slug] = kept.size();
      kept.push_back(s);
    }
  };
  for (const auto& s : cfg->Sources) add(s);
  for (const auto& s : sources) add(s);
  cfg->Sources = std::move(kept);
  // The mode is read first because the replacing file is a new one; a file of mode 0600 is written
  // back with 0600.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return support::Errorf("failed to open config file: %w", support::fs::MakePathError("open", path, errno));
  auto text = deploy::EncodeConfigJSON(*cfg);
  if (!text) return support::Errorf("failed to encode config file: %w", text.error());
  if (auto err = files::WriteReplacing(path, *text, st.st_mode & 0777))
    return support::Errorf("failed to encode config file: %w", err);
  return {};
}

}  // namespace

support::Error DoStageFunction(std::string configFile, const std::string& slug, std::string name,
                               const std::string& location, std::string runtime) {
  if (configFile.empty()) configFile = std::string(kDefaultDeployFile);
  if (runtime.empty()) runtime = std::string(kDefaultRuntime);
  if (slug.empty()) return support::New("slug is required");
  if (!ValidSlug(slug))
    return support::Errorf("invalid slug: %s: %s", slug,
                           "must be lowercase, alphanumeric and can contain dashes (-) and underscores (_)");
  if (location.empty()) return support::New("location is required");
  if (!SupportedRuntimes().contains(runtime)) return support::Errorf("unsupported runtime: %s", runtime);
  // Must come before the append, which fails on a missing file.
  if (auto err = ensureConfigFileExists(configFile)) return err;
  if (name.empty()) name = slug;
  deploy::Source staged{.Type = std::string(deploy::SourceTypeFunction), .Location = location, .Name = name,
                        .Slug = slug, .Runtime = runtime};
  if (auto err = appendSourcesToConfig(configFile, {staged})) return support::Errorf("failed to append source to config: %w", err);
  return {};
}

}  // namespace tool_platform::cli::app
