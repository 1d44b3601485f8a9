#include "config/io.h"

#include <chrono>
#include <optional>

#include "config/internal/yamlfile/yamlfile.h"
#include "config/lockfile/integrity.h"
#include "support/fs/file_lock.h"
#include "support/hash/digests.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace config {

namespace fs = support::fs;
namespace sr = support::reflect;

Option WithFileSystem(FS* f) {
  return [f](Options& o) { o.FS = f; };
}
Option WithUpgradeFunc(UpgradeFunc f) {
  return [f = std::move(f)](Options& o) { o.UpgradeFunc = f; };
}
Option WithLanguageDefaultFunc(GetLanguageDefaultFunc f) {
  return [f = std::move(f)](Options& o) { o.getLanguageDefaultFunc = f; };
}
Option WithLanguages(std::vector<std::string> langs) {
  return [langs = std::move(langs)](Options& o) { o.langs = langs; };
}
Option WithTransformerFunc(TransformerFunc f) {
  return [f = std::move(f)](Options& o) { o.transformerFunc = f; };
}
Option WithValidateFunc(ValidateFunc f) {
  return [f = std::move(f)](Options& o) { o.validateFunc = f; };
}
Option WithDontWrite() {
  return [](Options& o) { o.dontWrite = true; };
}

namespace {

constexpr std::uint32_t kGenFileMode = 0666;  // before the file-creation mask

Options Build(std::span<const Option> list) {
  Options o;
  for (const Option& opt : list)
    if (opt) opt(o);
  return o;
}

FS& Files(const Options& o) { return o.FS ? *o.FS : fs::OS(); }

// How long a save waits for another process's save of the same file.
constexpr auto kLockWait = std::chrono::seconds(60);

// The inter-process lock of `path` for a load-modify-save on disk (an in-memory file system
// has no other process to keep out: nothing is taken there), with what an interrupted save
// left beside the file removed. Empty when nothing was taken.
support::Result<std::optional<fs::FileLock>> LockForSave(const std::string& path, const Options& o) {
  if (o.dontWrite || (o.FS && o.FS != &fs::OS())) return std::optional<fs::FileLock>();
  auto [ctx, cancel] = support::WithTimeout(support::Context(), kLockWait);
  auto held = fs::FileLock::Acquire(ctx, path);
  cancel();
  if (!held) return std::unexpected(held.error());
  fs::RemoveStaleTemporaries(path);
  return std::optional<fs::FileLock>(std::move(*held));
}

// Encodes `value` for `path` (in place over the file there when it exists) and writes it
// unless writing is off; the bytes either way.
support::Result<std::string> Write(const std::string& path, sr::AnyRef value, const Options& o, bool in_place) {
  std::optional<std::string> existing;
  if (in_place) {
    auto current = yamlfile::ReadExisting(Files(o), path);
    if (!current) return std::unexpected(support::Errorf("could not marshal %s: %w", path, current.error()));
    existing = std::move(*current);
  }
  auto bytes = yamlfile::Encode(existing, value, 2);
  if (!bytes) return std::unexpected(support::Errorf("could not marshal %s: %w", path, bytes.error()));
  if (!o.dontWrite && !(existing && *existing == *bytes)) {
    // A new target has no configuration directory yet.
    support::Error err = Files(o).MkdirAll(fs::Dir(path), 0755);
    if (!err) err = Files(o).WriteFileAtomic(path, *bytes, kGenFileMode);
    if (err) return std::unexpected(support::Errorf("could not write gen.yaml: %w", err));
  }
  return bytes;
}

support::Result<std::string> WriteConfig(const std::string& path, sr::AnyRef value, const Options& o) {
  return Write(path, value, o, true);
}
support::Result<std::string> WriteLock(const std::string& path, const lockfile::LockFile& lock, const Options& o) {
  return Write(path, sr::AnyRef::Of(lock), o, false);
}

support::Result<Mapping> DecodeMapping(std::string_view path, std::string_view data, std::string_view what) {
  Mapping m;
  if (auto err = yamlfile::Decode(path, data, m)) return std::unexpected(support::Errorf("could not unmarshal %s: %w", what, err));
  return m;
}

}  // namespace

support::Result<workspace::FindWorkspaceResult> FindConfigFile(std::string_view dir, FS* files) {
  auto found = workspace::FindWorkspace(dir, {.FindFile = "gen.yaml", .AllowOutsideWorkspace = true, .Recursive = true, .FS = files});
  if (found) return found;
  if (!support::Is(found.error(), fs::ErrNotExist)) return std::unexpected(found.error());
  return workspace::FindWorkspaceResult{"", fs::Join(fs::Join(dir, ".vantorel"), "gen.yaml")};
}

// Where `gen.lock` of the target in `dir` is, or would be; `dir`'s own `.vantorel` folder (or the
// `.gen` one when gen.yaml is kept there).
std::string LockPathFor(std::string_view dir, const std::string& config_path) {
  const std::string holder = fs::Base(fs::Dir(config_path));
  const std::string lock_dir_name = holder == ".vantorel" || holder == ".gen" ? holder : ".vantorel";
  return fs::Join(fs::Join(dir, lock_dir_name), "gen.lock");
}

support::Result<Config> Load(std::string_view dir, std::span<const Option> list) {
  const Options o = Build(list);
  auto found = FindConfigFile(dir, o.FS);
  if (!found) return std::unexpected(found.error());
  // A load that writes back is a load-modify-save of both files: it holds the target's lock
  // and reads them again under it.
  std::optional<fs::FileLock> held;
  if (o.UpgradeFunc) {
    auto lock = LockForSave(LockPathFor(dir, found->Path), o);
    if (!lock) return std::unexpected(support::Errorf("could not lock gen.lock: %w", lock.error()));
    held = std::move(*lock);
    if (held) {
      found = FindConfigFile(dir, o.FS);
      if (!found) return std::unexpected(found.error());
    }
  }
  const std::string config_path = found->Path;
  std::string config_data = std::move(found->Data);
  const bool config_missing = config_data.empty();

  const std::string holder = fs::Base(fs::Dir(config_path));
  const std::string lock_dir_name = holder == ".vantorel" || holder == ".gen" ? holder : ".vantorel";
  std::string lock_path = fs::Join(fs::Join(dir, lock_dir_name), "gen.lock");
  std::string lock_data;
  bool lock_found = false;
  if (auto lock = workspace::FindWorkspace(fs::Join(dir, lock_dir_name), {.FindFile = "gen.lock", .FS = o.FS})) {
    lock_path = lock->Path;
    lock_data = std::move(lock->Data);
    lock_found = true;
  } else if (!support::Is(lock.error(), fs::ErrNotExist)) {
    return std::unexpected(support::Errorf("could not read gen.lock: %w", lock.error()));
  }

  std::string version;
  std::optional<Mapping> lock_mapping;
  if (!config_missing) {
    auto cfg_map = DecodeMapping(config_path, config_data, "gen.yaml");
    if (!cfg_map) return std::unexpected(cfg_map.error());
    if (!lock_data.empty()) {
      auto m = DecodeMapping(lock_path, lock_data, "gen.lock");
      if (!m) return std::unexpected(m.error());
      lock_mapping = std::move(*m);
    }
    if (auto it = cfg_map->find("configVersion"); it != cfg_map->end())
      if (auto* s = it->second.As<std::string>()) version = *s;
    if (version == kConfigVersion || !o.UpgradeFunc) {
      // Files of the current layout must read into their records before anything is written.
      if (auto lock = lockfile::Load(lock_data); !lock) return std::unexpected(support::Errorf("could not parse gen.lock: %w", lock.error()));
      Configuration probe;
      if (auto err = yamlfile::Decode(config_path, config_data, probe, {.Overlay = true})) {
        return std::unexpected(support::Errorf("could not unmarshal gen.yaml: %w", err));
      }
    }
    if (version != kConfigVersion && o.UpgradeFunc) {
      auto up = upgrade(version, std::move(*cfg_map), std::move(lock_mapping), o.UpgradeFunc);
      if (!up) return std::unexpected(up.error());
      // The lock file first: a gen.yaml of the new layout never stands without its lock.
      if (up->lock) {
        auto written = Write(lock_path, sr::AnyRef::Of(*up->lock), o, false);
        if (!written) return std::unexpected(written.error());
        lock_data = std::move(*written);
        lock_found = true;
      }
      auto written = WriteConfig(config_path, sr::AnyRef::Of(up->config), o);
      if (!written) return std::unexpected(written.error());
      config_data = std::move(*written);
      lock_mapping = std::move(up->lock);
    }
  }

  const bool newSDK = config_missing || (version == kConfigVersion && !lock_found);
  std::map<std::string, bool> is_new;
  for (const std::string& lang : o.langs) {
    bool fresh;
    if (config_missing) {
      fresh = true;
    } else if (lock_mapping) {
      auto it = lock_mapping->find("features");
      const bool absent = it == lock_mapping->end() || it->second.IsNil();
      if (absent && !version.empty()) fresh = true;
      else if (!absent && it->second.As<Mapping>()) fresh = !it->second.As<Mapping>()->contains(lang);
      else fresh = false;
    } else {
      fresh = lock_data.empty();
    }
    is_new[lang] = fresh;
  }

  auto defaults = GetDefaultConfig(newSDK, o.getLanguageDefaultFunc, is_new);
  if (!defaults) return std::unexpected(defaults.error());
  auto base = GetDefaultConfig(newSDK, o.getLanguageDefaultFunc, is_new);
  if (!base) return std::unexpected(base.error());

  if (o.UpgradeFunc && lock_data.empty()) {
    auto written = WriteLock(lock_path, *lockfile::New(), o);
    if (!written) return std::unexpected(written.error());
    lock_data = std::move(*written);
  }
  if (o.UpgradeFunc && config_missing) {
    auto written = WriteConfig(config_path, sr::AnyRef::Of(*base), o);
    if (!written) return std::unexpected(written.error());
    config_data = std::move(*written);
  }

  if (!config_data.empty()) {
    if (auto err = yamlfile::Decode(config_path, config_data, *base, {.Overlay = true})) {
      return std::unexpected(support::Errorf("could not unmarshal gen.yaml: %w", err));
    }
  }
  auto lock = lockfile::Load(lock_data);
  if (!lock) return std::unexpected(support::Errorf("could not parse gen.lock: %w", lock.error()));
  if (o.FS) lockfile::PopulateMissingChecksums(**lock, *o.FS, dir);

  base->New = is_new;
  for (auto& [lang, section] : defaults->Languages) {
    auto [it, added] = base->Languages.try_emplace(lang, section);
    if (added) continue;
    for (auto& [key, value] : section.Cfg) it->second.Cfg.try_emplace(key, value);
  }

  Config result{std::move(*base), config_path, std::move(*lock)};
  if (o.transformerFunc) {
    auto next = o.transformerFunc(std::move(result));
    if (!next) return std::unexpected(next.error());
    result = std::move(*next);
  }
  if (o.UpgradeFunc) {
    if (auto w = WriteLock(lock_path, *result.LockFile, o); !w) return std::unexpected(w.error());
    if (auto w = WriteConfig(config_path, sr::AnyRef::Of(result.Config), o); !w) return std::unexpected(w.error());
  }
  if (o.validateFunc) {
    if (auto err = o.validateFunc(result)) return std::unexpected(err);
  }
  return result;
}

support::Result<std::string> GetTemplateVersion(std::string_view dir, std::string_view target, std::span<const Option> list) {
  const Options o = Build(list);
  auto found = FindConfigFile(dir, o.FS);
  if (!found) return std::unexpected(found.error());
  if (found->Data.empty()) return std::string();
  Configuration cfg;
  if (auto err = yamlfile::Decode(found->Path, found->Data, cfg)) {
    return std::unexpected(support::Errorf("could not unmarshal gen.yaml: %w", err));
  }
  auto it = cfg.Languages.find(std::string(target));
  if (it == cfg.Languages.end()) return std::string();
  auto v = it->second.Cfg.find("templateVersion");
  if (v == it->second.Cfg.end()) return std::string();
  if (auto* s = v->second.As<std::string>()) return *s;
  return v->second.String();  // a number written without quotes reads as its text
}

support::Error SaveConfig(std::string_view dir, const Configuration& cfg, std::span<const Option> list) {
  const Options o = Build(list);
  auto found = FindConfigFile(dir, o.FS);
  if (!found) return found.error();
  // Held while the file is read again and changed in place, like every save of the target.
  auto held = LockForSave(LockPathFor(dir, found->Path), o);
  if (!held) return support::Errorf("could not lock gen.lock: %w", held.error());
  if (*held) fs::RemoveStaleTemporaries(found->Path);
  auto written = WriteConfig(found->Path, sr::AnyRef::Of(cfg), o);
  return written ? support::Error() : written.error();
}

namespace {
support::Result<std::string> LockFilePath(std::string_view dir, const Options& o) {
  std::string path = fs::Join(fs::Join(dir, ".vantorel"), "gen.lock");
  if (auto found = workspace::FindWorkspace(dir, {.FindFile = "gen.lock", .FS = o.FS})) {
    path = found->Path;
  } else if (!support::Is(found.error(), fs::ErrNotExist)) {
    return std::unexpected(found.error());
  }
  return path;
}
}  // namespace

support::Error UpdateLockFile(std::string_view dir, const std::function<support::Error(lockfile::LockFile&)>& change,
                              std::span<const Option> list) {
  const Options o = Build(list);
  auto path = LockFilePath(dir, o);
  if (!path) return path.error();
  auto held = LockForSave(*path, o);
  if (!held) return support::Errorf("could not lock gen.lock: %w", held.error());
  // Read again under the lock: what another save wrote meanwhile is kept.
  auto current = yamlfile::ReadExisting(Files(o), *path);
  if (!current) return support::Errorf("could not read gen.lock: %w", current.error());
  std::shared_ptr<lockfile::LockFile> lock;
  if (*current) {
    auto loaded = lockfile::Load(**current);
    if (!loaded) return support::Errorf("could not parse gen.lock: %w", loaded.error());
    lock = std::move(*loaded);
  } else {
    lock = lockfile::New();
  }
  if (support::Error err = change(*lock)) return err;
  auto written = WriteLock(*path, *lock, o);
  return written ? support::Error() : written.error();
}

support::Result<std::string> GetConfigChecksum(std::string_view dir, std::span<const Option> list) {
  const Options o = Build(list);
  auto found = FindConfigFile(dir, o.FS);
  if (!found) return std::unexpected(found.error());
  if (found->Data.empty()) return std::string();
  return support::hash::Md5Hex(found->Data);
}

}  // namespace config
