// A repository in memory for tests and dry runs: `Git` over a map of objects whose ids are
// real git ids (blobs "blob <size>\0<content>", trees and commits in git's own encoding), so
// that a snapshot made here names the same objects git would.
//
// A "remote" holds what `FetchSnapshot` can bring in; `PushSnapshot` moves the generation's
// ref and copies the objects there. Failures can be switched on per operation.
//
// Thread-safety: guarded by a lock.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "generator/pkg/merge/merge.h"

namespace generator::merge {

// The git object id of a blob with this content.
std::string GitBlobID(std::string_view content);

class MemGit final : public Git {
 public:
  support::Result<std::string> CommitSnapshot(const std::string& treeHash, const std::string& parent,
                                              const std::string& message) override;
  support::Result<std::string> CreateSnapshotTree(const std::map<std::string, std::string>& blobs) override;
  support::Error FetchSnapshot(const std::string& generationID) override;
  bool HasObject(const std::string& hash) override;
  support::Error PushSnapshot(const std::string& commitHash, const std::string& generationID) override;
  support::Result<std::string> ReadBlob(const std::string& hash) override;
  std::string RepoRoot() override { return Root; }
  support::Error SetConflictState(const std::string& path, std::string_view base, std::string_view ours,
                                  std::string_view theirs, bool executable) override;
  support::Result<std::string> WriteObject(std::string_view content) override;

  // Moves an object out of the local store into the remote under a generation (for fetch tests).
  void MoveToRemote(const std::string& generationID, const std::string& hash);
  void Forget(const std::string& hash);

  std::string Root;
  bool FailPush = false;
  bool FailFetch = false;
  bool FailCommit = false;
  std::map<std::string, std::string> Refs;  // ref name -> commit
  std::map<std::string, std::string> Conflicts;  // path -> "base|ours|theirs"
  std::map<std::string, std::string> Objects;    // id -> encoded body (without header)
  std::map<std::string, std::map<std::string, std::string>> Remote;  // generation -> objects
  std::mutex Mu;

 private:
  std::string Store(std::string_view type, std::string_view body);
};

}  // namespace generator::merge
