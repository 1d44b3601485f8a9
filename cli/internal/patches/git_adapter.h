// Custom-code snapshots kept as git objects: the generator's `Git` (generator/pkg/merge/merge.h)
// over the local git helper (cli/internal/git).
//
// The generator stores every pristine file content as a blob, the pristine state of a target
// as a tree committed on top of the previous snapshot, shares snapshots with other clones under
// "refs/vantorel/gen/<id>" on the remote "origin", reads pristine blobs back during merges and
// marks files whose merge left conflicts as unmerged in the index.
//
//   auto repo = patches::OpenGitRepository(outDir);                 // wrapper or error
//   if (!repo) ...;
//   auto adapter = patches::NewGitAdapter(std::make_shared<patches::GitRepositoryWrapper>(*repo), "sdk/");
//   auto tree = adapter.CreateSnapshotTree({{"README.md", blob}, {"src/a.ts", other}});
//
// Trees are written in git's own order (a folder compares as its name followed by "/", so
// "a.txt" and "a-b" come before a folder "a"). A path that is a file and also the folder of
// another path has no meaning in one tree and fails the build.
//
// Thread-safety: an adapter serves one generation of one target, from one task at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/git/git.h"
#include "generator/pkg/merge/merge.h"
#include "support/errors.h"

namespace cli::patches {

struct TreeEntry {
  std::string Name;
  std::string Mode;
  std::string Hash;
};

// The repository operations the snapshots need (those of git::Repository of the same names).
class GitRepository {
 public:
  virtual ~GitRepository() = default;
  virtual support::Result<std::string> CommitTree(const std::string& tree, const std::string& parent,
                                                  const std::string& message) const = 0;
  virtual support::Error FetchRef(const std::string& refspec) const = 0;
  virtual support::Result<std::string> GetBlob(std::string_view name) const = 0;
  virtual support::Result<std::string> GetRef(const std::string& name) const = 0;
  virtual bool HasObject(std::string_view name) const = 0;
  virtual bool IsNil() const = 0;
  virtual support::Error PushRef(const std::string& refspec) const = 0;
  virtual std::string Root() const = 0;
  virtual support::Error SetConflictState(std::string path, const std::optional<std::string>& base,
                                          const std::string& ours, const std::string& theirs,
                                          bool executable) const = 0;
  virtual support::Error UpdateRef(const std::string& name, const std::string& newHash,
                                   const std::string& oldHash) const = 0;
  virtual support::Result<std::string> WriteBlob(std::string_view bytes) const = 0;
  virtual support::Result<std::string> WriteTree(const std::vector<TreeEntry>& entries) const = 0;
};

class GitRepositoryWrapper final : public GitRepository {
 public:
  GitRepositoryWrapper() = default;
  explicit GitRepositoryWrapper(git::Repository repo) : repo(std::move(repo)) {}

  support::Result<std::string> CommitTree(const std::string& tree, const std::string& parent,
                                          const std::string& message) const override;
  support::Error FetchRef(const std::string& refspec) const override;
  support::Result<std::string> GetBlob(std::string_view name) const override;
  support::Result<std::string> GetRef(const std::string& name) const override;
  bool HasObject(std::string_view name) const override;
  bool IsNil() const override;
  support::Error PushRef(const std::string& refspec) const override;
  std::string Root() const override;
  support::Error SetConflictState(std::string path, const std::optional<std::string>& base, const std::string& ours,
                                  const std::string& theirs, bool executable) const override;
  support::Error UpdateRef(const std::string& name, const std::string& newHash,
                           const std::string& oldHash) const override;
  support::Result<std::string> WriteBlob(std::string_view bytes) const override;
  support::Result<std::string> WriteTree(const std::vector<TreeEntry>& entries) const override;

  const git::Repository& Repository() const { return repo; }

 private:
  git::Repository repo;
};

// "failed to open git repository: %w", or "no git repository found at %s" outside any.
support::Result<GitRepositoryWrapper> OpenGitRepository(const std::string& dir);

// "refs/vantorel/gen/<id>".
std::string SnapshotRef(std::string_view snapshotID);
// The tree mode of a snapshot file: "100755" for shell scripts and build wrappers, else "100644".
std::string SnapshotFileMode(std::string_view name);

class GitAdapter final : public generator::merge::Git {
 public:
  GitAdapter(std::shared_ptr<GitRepository> repo, std::string baseDir)
      : repo_(std::move(repo)), baseDir_(std::move(baseDir)) {}

  support::Result<std::string> CommitSnapshot(const std::string& treeHash, const std::string& parent,
                                              const std::string& message) override;
  support::Result<std::string> CreateSnapshotTree(const std::map<std::string, std::string>& blobs) override;
  support::Error FetchSnapshot(const std::string& snapshotID) override;
  bool HasObject(const std::string& hash) override;
  support::Error PushSnapshot(const std::string& commitHash, const std::string& snapshotID) override;
  support::Result<std::string> ReadBlob(const std::string& hash) override;
  std::string RepoRoot() override;
  // An absent base is a view without data (`std::string_view{}`).
  support::Error SetConflictState(const std::string& path, std::string_view base, std::string_view ours,
                                  std::string_view theirs, bool executable) override;
  support::Result<std::string> WriteObject(std::string_view content) override;

  const std::string& BaseDir() const { return baseDir_; }
  // The slash form of `path` under the base folder, cleaned.
  std::string prependBaseDir(std::string_view path) const;

 private:
  bool nil() const { return !repo_ || repo_->IsNil(); }
  support::Result<std::string> buildTreeRecursive(const std::map<std::string, std::string>& all,
                                                  const std::string& prefix);

  std::shared_ptr<GitRepository> repo_;
  std::string baseDir_;
};

// The base folder in slash form without a trailing slash; "." becomes empty.
GitAdapter NewGitAdapter(std::shared_ptr<GitRepository> repo, std::string_view baseDir);

}  // namespace cli::patches
