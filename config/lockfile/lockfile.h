// `gen.lock`: what the last generation of a target produced and from what.
//
// The record `LockFile` and its parts are read and written by the record codec from their
// annotations (support/reflect/codec.h); the file is machine-written, so it is always encoded
// afresh: named keys in declared order, then the kept unknown keys sorted. Ordered collections
// (`trackedFiles`, `examples`, `generatedTests`) are ordered maps and keep their entry order.
//
//   auto lock = config::lockfile::Load(bytes);      // Result<std::shared_ptr<LockFile>>
//   auto fresh = config::lockfile::New();           // lockVersion 2.0.0, a new id
//   auto text = config::lockfile::Marshal(*fresh);  // Result<std::string>
//
// Paths of tracked files are outside input: resolve them with `TrackedFilePath` (paths.h)
// before touching the file system. A `LockFile` belongs to one task at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "openapi/sequencedmap/sequencedmap.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace config::lockfile {

namespace seq = openapi::sequencedmap;
using YamlValue = support::yaml::NodePtr;
using ExtraKeys = std::map<std::string, YamlValue>;

struct Management {
  std::string DocChecksum;
  std::string DocVersion;
  std::string VantorelVersion;
  std::string GenerationVersion;
  std::string ReleaseVersion;
  std::string ConfigChecksum;
  std::string RepoURL;
  std::string RepoSubDirectory;
  std::string InstallationURL;
  bool Published = false;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(Management);

struct PersistentEdits {
  std::string GenerationID;
  std::string PristineCommitHash;
  std::string PristineTreeHash;
};
VANTOREL_DECLARE(PersistentEdits);

struct TrackedFile {
  std::string ID;
  std::string LastWriteChecksum;  // "sha1:" and 40 hexadecimal digits (integrity.h)
  std::string PristineGitObject;
  bool Deleted = false;
  std::string MovedTo;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(TrackedFile);

using ValueMap = seq::Map<std::string, YamlValue>;

struct ParameterExamples {
  std::shared_ptr<ValueMap> Path;
  std::shared_ptr<ValueMap> Query;
  std::shared_ptr<ValueMap> Header;
};
VANTOREL_DECLARE(ParameterExamples);

struct OperationExamples {
  std::shared_ptr<ParameterExamples> Parameters;
  std::shared_ptr<ValueMap> RequestBody;
  std::shared_ptr<seq::Map<std::string, std::shared_ptr<ValueMap>>> Responses;
};
VANTOREL_DECLARE(OperationExamples);

using TrackedFiles = seq::Map<std::string, TrackedFile>;
using ExampleMap = seq::Map<std::string, OperationExamples>;
using Examples = seq::Map<std::string, std::shared_ptr<ExampleMap>>;

struct LockFile {
  std::string LockVersion;
  std::string ID;
  lockfile::Management Management;
  std::shared_ptr<lockfile::PersistentEdits> PersistentEdits;
  std::map<std::string, std::map<std::string, std::string>> Features;
  std::shared_ptr<lockfile::TrackedFiles> TrackedFiles;
  std::shared_ptr<lockfile::Examples> Examples;
  std::string ExamplesVersion;
  std::shared_ptr<seq::Map<std::string, std::string>> GeneratedTests;
  ExtraKeys AdditionalProperties;
  std::string ReleaseNotes;
};
VANTOREL_DECLARE(LockFile);

// Makes lock-file identifiers: a random version-4 UUID in its 36-character text by default.
// Replaceable (tests record it); set before any task starts, read-only afterwards.
extern std::function<std::string()> GenerateID;

// A new lock file: lockVersion "2.0.0", a new id, empty features and tracked files.
std::shared_ptr<LockFile> New();

// Reads the bytes of a `gen.lock` (empty bytes give an empty lock file). Unknown keys of the
// top level, of `management` and of tracked files are kept. Fails with "could not unmarshal
// lockfile: ..." and returns nothing then. `TrackedFiles` is always present afterwards.
support::Result<std::shared_ptr<LockFile>> Load(std::string_view data);

// The file's text, two spaces per level.
support::Result<std::string> Marshal(const LockFile& lock);

// A copy that shares nothing with `lock`: its collections and values are copied too.
support::Result<std::shared_ptr<LockFile>> Clone(const LockFile& lock);

// Carries what `mine` changed since `base` (the file as this writer read it) onto `current`
// (the file as it is now, read again under the target's lock), so that a writer saving its
// changes keeps what other writers saved meanwhile. A field `mine` left as `base` had it keeps
// `current`'s value. The keyed collections (features per target, tracked files, examples,
// generated tests, unknown keys, management's unknown keys) are compared entry by entry: an
// entry `mine` added or changed is set, one it removed is removed, every other entry of
// `current` stays. Entries new to `current` go at its end.
//
//   auto base = lockfile::Clone(*lock);   // when the file is read
//   ...                                   // the writer edits *lock
//   config::UpdateLockFile(dir, [&](lockfile::LockFile& now) {
//     lockfile::ApplyChanges(**base, *lock, now);
//     return support::Error();
//   });
void ApplyChanges(const LockFile& base, const LockFile& mine, LockFile& current);

}  // namespace config::lockfile

namespace openapi::sequencedmap {
extern template class Map<std::string, config::lockfile::TrackedFile>;
extern template class Map<std::string, config::lockfile::OperationExamples>;
extern template class Map<std::string, std::shared_ptr<Map<std::string, config::lockfile::OperationExamples>>>;
extern template class Map<std::string, std::shared_ptr<Map<std::string, support::yaml::NodePtr>>>;
}  // namespace openapi::sequencedmap
