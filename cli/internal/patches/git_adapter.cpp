/*
 * Turns maps of paths and blob hashes into git trees, commits and refs, and hands the git work to
 * a repository behind the GitRepository interface. A snapshot goes through WriteObject for the
 * contents, CreateSnapshotTree for the nested trees, CommitSnapshot for the commit and
 * PushSnapshot for the ref. FetchSnapshot then brings that ref into another clone, where ReadBlob
 * returns the contents. Each GitAdapter override tests nil() first, so an absent repository gives
 * an error or an empty answer. The base folder is applied to conflict paths, not to tree paths.
 */
#include "cli/internal/patches/git_adapter.h"

#include <algorithm>
#include <utility>

#include "support/fs/fs.h"

namespace cli::patches {

namespace {

// Built on the first call and shared afterwards, so a null pointer and a nil repository give the
// same message.
const support::Error& ErrNotInitialized() {
  static const support::Error err = support::New("git repository not initialized");
  return err;
}

// The platform's separator as "/" (a no-op where it already is).
std::string ToSlash(std::string_view path) {
  std::string out(path);
#ifdef _WIN32
  std::replace(out.begin(), out.end(), '\\', '/');
#endif
  return out;
}

// One name directly inside the folder being built. For a folder the hash stays empty, since its
// tree id exists only once the recursive call has written it.
struct fileInfo {
  std::string name;
  std::string hash;
  bool isTree = false;
};

// Git orders the entries of a tree by name, comparing a folder as if its name ended in "/".
bool GitTreeLess(const TreeEntry& a, const TreeEntry& b) {
  // Folder "a" is compared as "a/". Since '-' and '.' sort below '/', "a-b" and "a.txt" precede
  // it, while a file "a0" follows it.
  std::string ka = a.Mode == "040000" ? a.Name + "/" : a.Name;
  std::string kb = b.Mode == "040000" ? b.Name + "/" : b.Name;
  return ka < kb;
}

}  // namespace

// ---- GitRepositoryWrapper ----

support::Result<std::string> GitRepositoryWrapper::CommitTree(const std::string& tree, const std::string& parent,
                                                              const std::string& message) const {
  return repo.CommitTree(tree, parent, message);
}
support::Error GitRepositoryWrapper::FetchRef(const std::string& refspec) const { return repo.FetchRef(refspec); }
support::Result<std::string> GitRepositoryWrapper::GetBlob(std::string_view name) const { return repo.GetBlob(name); }
support::Result<std::string> GitRepositoryWrapper::GetRef(const std::string& name) const { return repo.GetRef(name); }
bool GitRepositoryWrapper::HasObject(std::string_view name) const { return repo.HasObject(name); }
bool GitRepositoryWrapper::IsNil() const { return repo.IsNil(); }
support::Error GitRepositoryWrapper::PushRef(const std::string& refspec) const { return repo.PushRef(refspec); }
std::string GitRepositoryWrapper::Root() const { return repo.Root(); }
support::Error GitRepositoryWrapper::SetConflictState(std::string path, const std::optional<std::string>& base,
                                                      const std::string& ours, const std::string& theirs,
                                                      bool executable) const {
  return repo.SetConflictState(std::move(path), base, ours, theirs, executable);
}
support::Error GitRepositoryWrapper::UpdateRef(const std::string& name, const std::string& newHash,
                                               const std::string& oldHash) const {
  return repo.UpdateRef(name, newHash, oldHash);
}
support::Result<std::string> GitRepositoryWrapper::WriteBlob(std::string_view bytes) const {
  return repo.WriteBlob(bytes);
}
support::Result<std::string> GitRepositoryWrapper::WriteTree(const std::vector<TreeEntry>& entries) const {
  std::vector<git::TreeEntry> copied;
  copied.reserve(entries.size());
  // The initialization is positional and all three values are strings, so a changed field order in
  // either TreeEntry would still compile but mix up names, modes and hashes.
  for (const TreeEntry& e : entries) copied.push_back(git::TreeEntry{e.Name, e.Mode, e.Hash});
  return repo.WriteTree(copied);
}

support::Result<GitRepositoryWrapper> OpenGitRepository(const std::string& dir) {
  auto repo = git::NewLocalRepository(dir);
  if (!repo) return std::unexpected(support::Errorf("failed to open git repository: %w", repo.error()));
  // Opening can succeed and still yield a nil repository, so this case needs its own check and
  // message.
  if (repo->IsNil()) return std::unexpected(support::Errorf("no git repository found at %s", dir));
  return GitRepositoryWrapper(std::move(*repo));
}

std::string SnapshotRef(std::string_view snapshotID) { return "refs/vantorel/gen/" + std::string(snapshotID); }

std::string SnapshotFileMode(std::string_view name) {
  // Only the part after the last '/' counts: "android/mvnw" gives "mvnw" and mode 100755. The
  // match is exact and case-sensitive, so "gradlew.bat" and "Build.SH" stay 100644.
  std::string_view base = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
  if (base.ends_with(".sh") || base.ends_with(".bash") || base.ends_with(".zsh") || base == "gradlew" || base == "mvnw") {
    return "100755";
  }
  return "100644";
}

// ---- GitAdapter ----

GitAdapter NewGitAdapter(std::shared_ptr<GitRepository> repo, std::string_view baseDir) {
  std::string dir = ToSlash(baseDir);
  // The slash is removed before the test for ".", so that "./" also ends up empty. prependBaseDir
  // relies on this form when it adds its own "/".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (dir == ".") dir.clear();
  return GitAdapter(std::move(repo), std::move(dir));
}

std::string GitAdapter::prependBaseDir(std::string_view path) const {
  std::string p = ToSlash(path);
  // Without a base folder the path is returned with its separators converted but not cleaned. With
  // base "sdk", "./a/../b.ts" becomes "sdk/b.ts".
  if (baseDir_.empty()) return p;
  return support::fs::Clean(baseDir_ + "/" + p);
}

support::Result<std::string> GitAdapter::CommitSnapshot(const std::string& treeHash, const std::string& parent,
                                                        const std::string& message) {
  if (nil()) return std::unexpected(ErrNotInitialized());
  return repo_->CommitTree(treeHash, parent, message);
}

support::Result<std::string> GitAdapter::CreateSnapshotTree(const std::map<std::string, std::string>& blobs) {
  if (nil()) return std::unexpected(ErrNotInitialized());
  std::map<std::string, std::string> slashed;
  // On Windows two keys that differ only in their separators become one here, and the later one in
  // map order wins.
  for (const auto& [path, hash] : blobs) slashed[ToSlash(path)] = hash;
  return buildTreeRecursive(slashed, "");
}

// Writes the tree for one folder and returns its id. Every level gets the whole map and picks its
// own run by prefix. Subtrees are written first, because the parent's entry needs their ids; an
// error at any depth stops the build and gains the subtree's path on the way up.
support::Result<std::string> GitAdapter::buildTreeRecursive(const std::map<std::string, std::string>& all,
                                                            const std::string& prefix) {
  std::map<std::string, fileInfo> nodes;
  // The map is ordered, so the paths under a prefix form one run starting at "<prefix>/".
  const std::string lead = prefix.empty() ? std::string() : prefix + "/";
  // For prefix "src" the scan starts at "src/" and stops at the first path without that lead. The
  // slash in the lead keeps out neighbours such as "src-old/x".
  for (auto it = lead.empty() ? all.begin() : all.lower_bound(lead); it != all.end(); ++it) {
    std::string_view rest = it->first;
    if (!lead.empty()) {
      if (!rest.starts_with(lead)) break;
      rest.remove_prefix(lead.size());
    }
    std::size_t slash = rest.find('/');
    std::string_view first = rest.substr(0, slash);
    // An empty component cannot be a tree entry, so "/rooted" is left out at the top level and
    // "src//skipped" inside "src".
    if (first.empty()) continue;
    std::string name(first);
    auto found = nodes.find(name);
    if (slash == std::string_view::npos) {
      if (found != nodes.end() && found->second.isTree) {
        return std::unexpected(support::Errorf("path %s is both a file and a directory", lead + name));
      }
      nodes[name] = fileInfo{name, it->second, false};
    } else if (found == nodes.end()) {
      nodes.emplace(name, fileInfo{name, "", true});
    } else if (!found->second.isTree) {
      return std::unexpected(support::Errorf("path %s is both a file and a directory", lead + name));
    }
  }
  std::vector<TreeEntry> entries;
  entries.reserve(nodes.size());
  for (auto& [name, node] : nodes) {
    if (node.isTree) {
      std::string sub = prefix.empty() ? name : prefix + "/" + name;
      auto tree = buildTreeRecursive(all, sub);
      if (!tree) return std::unexpected(support::Errorf("failed to build subtree %s: %w", sub, tree.error()));
      entries.push_back(TreeEntry{name, "040000", *tree});
    } else {
      entries.push_back(TreeEntry{name, SnapshotFileMode(name), node.hash});
    }
  }
  // The nodes are in plain name order, which differs from git's order once folders are involved,
  // so they are sorted again before writing.
  std::sort(entries.begin(), entries.end(), GitTreeLess);
  return repo_->WriteTree(entries);
}

support::Error GitAdapter::FetchSnapshot(const std::string& snapshotID) {
  if (nil()) return ErrNotInitialized();
  const std::string ref = SnapshotRef(snapshotID);
  // The leading "+" lets the fetch overwrite a local ref of the same name even when the update is
  // not a fast-forward.
  support::Error err = repo_->FetchRef("+" + ref + ":" + ref);
  if (!err) return {};
  // A failed fetch still counts as success if the ref is already here, which keeps known snapshots
  // usable offline. Otherwise the fetch error is reported, not the lookup error.
  if (repo_->GetRef(ref)) return {};
  return support::Errorf("failed to fetch snapshot %s: %w", snapshotID, err);
}

bool GitAdapter::HasObject(const std::string& hash) {
  if (nil()) return false;
  return repo_->HasObject(hash);
}

support::Error GitAdapter::PushSnapshot(const std::string& commitHash, const std::string& snapshotID) {
  if (nil()) return ErrNotInitialized();
  const std::string ref = SnapshotRef(snapshotID);
  // The local ref must exist before the push, because the refspec names it as the source. If the
  // push then fails, the ref stays in place and keeps the commit reachable.
  if (support::Error err = repo_->UpdateRef(ref, commitHash, "")) {
    return support::Errorf("failed to create local ref %s: %w", ref, err);
  }
  if (support::Error err = repo_->PushRef(ref + ":" + ref)) {
    return support::Errorf("failed to push snapshot %s: %w", snapshotID, err);
  }
  return {};
}

support::Result<std::string> GitAdapter::ReadBlob(const std::string& hash) {
  if (nil()) return std::unexpected(ErrNotInitialized());
  return repo_->GetBlob(hash);
}

std::string GitAdapter::RepoRoot() {
  if (nil()) return {};
  return repo_->Root();
}

support::Error GitAdapter::SetConflictState(const std::string& path, std::string_view base, std::string_view ours,
                                            std::string_view theirs, bool executable) {
  if (nil()) return ErrNotInitialized();
  std::optional<std::string> b;
  // The test is on the data pointer, not the length: "" is a base that exists but is empty, while
  // a default-constructed view means there is no base.
  if (base.data() != nullptr) b = std::string(base);
  return repo_->SetConflictState(prependBaseDir(path), b, std::string(ours), std::string(theirs), executable);
}

support::Result<std::string> GitAdapter::WriteObject(std::string_view content) {
  if (nil()) return std::unexpected(ErrNotInitialized());
  return repo_->WriteBlob(content);
}

}  // namespace cli::patches
