// Finding, reading and writing `workflow.yaml` (with its local override) and `workflow.lock`.
//
// `Load` reads `.vantorel/workflow.yaml` found from a directory (walking up) and lays
// `workflow.local.yaml` from the same directory over it. `Save` writes a workflow back: an
// existing file is changed in place (comments, key order, quoting and unknown keys survive,
// and an unchanged workflow leaves the file byte for byte as it was); a value that the caller
// did not change since `Load` and that came from the local override is written as the shared
// file had it, so local paths, versions and credentials never reach `workflow.yaml`. A
// workflow file or override that does not read is not overwritten (Save fails as Load would).
//
// `UpdateLockfile` writes `workflow.lock` afresh, four spaces per level; a credential in the
// recorded workflow that is not a secret reference is written as "" and its key path is
// handed back for the caller to warn about. The locations of documents keep no credentials:
// a URL's user information and its query values are written as "REDACTED". Files are
// replaced atomically, mode 0644, and a link is replaced at its target; directories are not
// created. On disk a save holds the file's inter-process lock (support/fs/file_lock.h): `UpdateLockfile`
// is the load-modify-save of `workflow.lock` under it, so that saves made at once all survive.
//
//   auto loaded = config::workflow::Load(dir);
//   if (!loaded && support::Is(loaded.error(), support::fs::ErrNotExist)) ...   // no project
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/workflow/workflow.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace config::workflow {

struct Loaded {
  workflow::Workflow Workflow;  // merged with the override
  std::string Path;             // of workflow.yaml
};

// `fs`: the operating system's when absent.
support::Result<Loaded> Load(std::string_view dir, support::fs::FS* fs = nullptr);
support::Error Save(std::string_view dir, const Workflow& workflow, support::fs::FS* fs = nullptr);
// The workflow file found as by `Load`, as the file itself has it: `workflow.local.yaml` is
// neither read nor laid over. For commands that edit the shared file and save it again.
support::Result<Loaded> LoadShared(std::string_view dir, support::fs::FS* fs = nullptr);

// The override beside a workflow file: "workflow.yaml" in the file name replaced.
std::string LocalOverridePath(std::string_view workflowPath);

struct SourceLock {
  std::string SourceNamespace;
  std::string SourceRevisionDigest;
  std::string SourceBlobDigest;
  std::vector<std::string> Tags;
};
VANTOREL_DECLARE(SourceLock);

struct TargetLock {
  std::string Source;
  std::string SourceNamespace;
  std::string SourceRevisionDigest;
  std::string SourceBlobDigest;
  std::string CodeSamplesNamespace;
  std::string CodeSamplesRevisionDigest;
  std::string CodeSamplesBlobDigest;
};
VANTOREL_DECLARE(TargetLock);

struct LockFile {
  std::string VantorelVersion;
  std::map<std::string, SourceLock> Sources;
  std::map<std::string, TargetLock> Targets;
  workflow::Workflow Workflow;
};
VANTOREL_DECLARE(LockFile);

support::Result<LockFile> LoadLockfile(std::string_view dir, support::fs::FS* fs = nullptr);
// Under the lock, reads `workflow.lock` again (an empty lock file when missing), lets `change`
// edit it and writes it back; the only writer of `workflow.lock`. Gives the key paths of the
// credentials written as "" ("workflow.targets.ts.publish.npm.token").
support::Result<std::vector<std::string>> UpdateLockfile(std::string_view dir,
                                                         const std::function<support::Error(LockFile&)>& change,
                                                         support::fs::FS* fs = nullptr);

}  // namespace config::workflow
