// Loading and saving a target's `gen.yaml` and `gen.lock`.
//
// `Load` finds `gen.yaml` (in the target directory, its `.vantorel` or `.gen`, or those of
// an ancestor) and the `gen.lock` beside the target, upgrades old layouts to version 2.0.0
// when an `UpgradeFunc` is given, lays the file over the defaults (configuration.h) and
// fills missing checksums of tracked files. With an `UpgradeFunc` both files are created when
// missing and written back after loading; `WithDontWrite` encodes without writing.
//
//   auto cfg = config::Load(outDir, {config::WithUpgradeFunc(upgrade), config::WithLanguages({"go"}),
//                                    config::WithFileSystem(&fs)});
//   cfg->Config.Generation.SDKClassName = "Petstore";
//   config::SaveConfig(outDir, cfg->Config, {config::WithFileSystem(&fs)});
//
// Concurrency. Every save on disk (and a load that writes back) holds the target's
// inter-process lock (support/fs/file_lock.h) while it reads and writes, and first removes
// what an interrupted save left beside the file; `UpdateLockFile` is the load-modify-save of
// `gen.lock` under that lock, and every writer of `gen.lock` goes through it.
//
// Reading. Both files are read only when they are regular files (a link is followed to one:
// a device or a FIFO in their place is refused at once) of at most 512 MiB.
//
// Writing. Every file is replaced atomically (a link is replaced at its target), `gen.lock`
// always before `gen.yaml`, so that an interrupted upgrade never leaves a 2.0.0 `gen.yaml`
// whose management data (moved into the lock file) was not written; the next load upgrades
// again from what is on disk. An existing `gen.yaml` is changed in place, keeping comments,
// key order and quoting; a new one is written in field order with two spaces per level.
// `gen.lock` is machine-written and always encoded afresh. Permission bits are 0666 before
// the process's file-creation mask. Nothing is written after a failed read.
//
// Errors keep the texts of the steps ("could not unmarshal gen.yaml: <path>:<line>:<col>:
// ..."); every upgrade failure wraps `ErrUpgrade` ("failed to upgrade config").
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/lockfile/lockfile.h"
#include "config/workspace/workspace.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace config {

using FS = support::fs::FS;
// A generic mapping as the upgrades see a file.
using Mapping = std::map<std::string, AnyValue>;

extern const support::Error ErrUpgrade;

// (target, template, from version, to version, the target's section) → the new section.
using UpgradeFunc = std::function<support::Result<Mapping>(const std::string& target, const std::string& templ,
                                                           const std::string& from, const std::string& to, Mapping section)>;
using TransformerFunc = std::function<support::Result<struct Config>(struct Config)>;
using ValidateFunc = std::function<support::Error(struct Config)>;

struct Config {
  Configuration Config;
  std::string ConfigPath;  // where gen.yaml is, or would be
  std::shared_ptr<lockfile::LockFile> LockFile;
};

struct Options {
  config::FS* FS = nullptr;
  config::UpgradeFunc UpgradeFunc;
  GetLanguageDefaultFunc getLanguageDefaultFunc;
  std::vector<std::string> langs;
  TransformerFunc transformerFunc;
  ValidateFunc validateFunc;
  bool dontWrite = false;
};
using Option = std::function<void(Options&)>;

Option WithFileSystem(FS* fs);
Option WithUpgradeFunc(UpgradeFunc f);
Option WithLanguageDefaultFunc(GetLanguageDefaultFunc f);
Option WithLanguages(std::vector<std::string> langs);
Option WithTransformerFunc(TransformerFunc f);
Option WithValidateFunc(ValidateFunc f);
Option WithDontWrite();

support::Result<Config> Load(std::string_view dir, std::span<const Option> options = {});
inline support::Result<Config> Load(std::string_view dir, std::initializer_list<Option> options) {
  return Load(dir, std::span<const Option>(options.begin(), options.size()));
}

// gen.yaml found from `dir`; not found gives `dir`/.vantorel/gen.yaml with no data.
support::Result<workspace::FindWorkspaceResult> FindConfigFile(std::string_view dir, FS* fs = nullptr);

// The `templateVersion` setting of a target's section, or "".
support::Result<std::string> GetTemplateVersion(std::string_view dir, std::string_view target, std::span<const Option> options = {});

support::Error SaveConfig(std::string_view dir, const Configuration& cfg, std::span<const Option> options = {});
inline support::Error SaveConfig(std::string_view dir, const Configuration& cfg, std::initializer_list<Option> options) {
  return SaveConfig(dir, cfg, std::span<const Option>(options.begin(), options.size()));
}
// The load-modify-save of `gen.lock`, and the only way it is written outside `Load`: under the
// target's lock the file is read again (a new lock file when missing), `change` edits it and it
// is written back, so that saves made at once by several processes all survive. An error from
// `change` is returned and nothing is written. A writer holding a lock file it read earlier
// passes its changes with `lockfile::ApplyChanges` (lockfile.h).
support::Error UpdateLockFile(std::string_view dir, const std::function<support::Error(lockfile::LockFile&)>& change,
                              std::span<const Option> options = {});

// MD5 of gen.yaml's exact bytes as 32 hexadecimal digits; "" without a gen.yaml.
support::Result<std::string> GetConfigChecksum(std::string_view dir, std::span<const Option> options = {});

// The upgrade of an old file's mappings (the lock mapping may be absent); exposed for tests.
struct Upgraded {
  Mapping config;
  std::optional<Mapping> lock;
};
support::Result<Upgraded> upgrade(const std::string& version, Mapping config, std::optional<Mapping> lock, const UpgradeFunc& f);

}  // namespace config
