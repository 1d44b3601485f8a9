/*
 * Keeps objects in a map keyed by their git SHA-1: the id covers a header of type and size, while
 * the map holds the body alone, so ReadBlob returns just what WriteObject was given. Trees and
 * commits are encoded here and go through Store too. Store takes no lock, so its callers hold Mu
 * first; Mu is not recursive, so a method holding it must not call another that locks it.
 */
#include "generator/pkg/merge/mem_git.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "support/hash/digests.h"
#include "support/hash/hex.h"

namespace generator::merge {

namespace {

std::string ObjectID(std::string_view type, std::string_view body) {
  std::string data(type);
  data += ' ';
  data += std::to_string(body.size());
  // Ends the header: content "hi" is hashed as "blob 2", a NUL, then "hi". It is pushed as a char
  // because appending it as a C string literal would add nothing.
  data.push_back('\0');
  data += body;
  return *support::hash::Sha1Hex(data);
}

struct Node {
  std::map<std::string, Node> dirs;
  std::map<std::string, std::string> files;  // name -> blob id
};

}  // namespace

std::string GitBlobID(std::string_view content) { return ObjectID("blob", content); }

std::string MemGit::Store(std::string_view type, std::string_view body) {
  std::string id = ObjectID(type, body);
  // Equal type and body give the same id, so storing an object twice leaves one entry.
  Objects[id] = std::string(body);
  return id;
}

support::Result<std::string> MemGit::WriteObject(std::string_view content) {
  std::lock_guard lock(Mu);
  return Store("blob", content);
}

support::Result<std::string> MemGit::CreateSnapshotTree(const std::map<std::string, std::string>& blobs) {
  std::lock_guard lock(Mu);
  Node root;
  for (const auto& [path, blob] : blobs) {
    Node* n = &root;
    std::size_t start = 0;
    // For "a/b/c.txt" the walk enters dirs a and b, creating them on first use, then puts c.txt in
    // the files of b. A path without a slash lands in the root.
    for (;;) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string::npos) {
        n->files[path.substr(start)] = blob;
        break;
      }
      n = &n->dirs[path.substr(start, slash - start)];
      start = slash + 1;
    }
  }
  // git sorts tree entries by name, a folder as if its name ended in "/".
  std::function<std::string(const Node&)> write = [&](const Node& n) {
    std::vector<std::pair<std::string, std::string>> entries;  // sort key, encoded entry
    for (const auto& [name, blob] : n.files) {
      std::string e = "100644 " + name;
      e.push_back('\0');
      // A tree entry holds the id as 20 raw bytes, not 40 hex digits, so blob must be valid hex.
      auto raw = support::hash::DecodeHex(blob);
      e.append(reinterpret_cast<const char*>(raw->data()), raw->size());
      entries.emplace_back(name, std::move(e));
    }
    for (const auto& [name, child] : n.dirs) {
      // The child is stored first because the parent's entry contains its id.
      std::string id = write(child);
      std::string e = "40000 " + name;
      e.push_back('\0');
      auto raw = support::hash::DecodeHex(id);
      e.append(reinterpret_cast<const char*>(raw->data()), raw->size());
      // The slash is in the sort key only. It puts file foo.txt before folder foo, as '.' sorts
      // below '/', and file foo0 after it.
      entries.emplace_back(name + "/", std::move(e));
    }
    std::sort(entries.begin(), entries.end());
    std::string body;
    for (const auto& [k, e] : entries) body += e;
    return Store("tree", body);
  };
  return write(root);
}

support::Result<std::string> MemGit::CommitSnapshot(const std::string& treeHash, const std::string& parent,
                                                    const std::string& message) {
  std::lock_guard lock(Mu);
  if (FailCommit) return std::unexpected(support::New("commit failed"));
  std::string body = "tree " + treeHash + "\n";
  if (!parent.empty()) body += "parent " + parent + "\n";
  // The fixed author and zero time leave the id depending on tree, parent and message alone.
  body += "author Vantorel <noreply@vantorel.dev> 0 +0000\ncommitter Vantorel <noreply@vantorel.dev> 0 +0000\n\n";
  body += message + "\n";
  return Store("commit", body);
}

support::Error MemGit::FetchSnapshot(const std::string& generationID) {
  std::lock_guard lock(Mu);
  if (FailFetch) return support::New("fetch failed");
  auto it = Remote.find(generationID);
  if (it == Remote.end()) return support::Errorf("couldn't find remote ref refs/vantorel/gen/%s", generationID);
  for (const auto& [id, body] : it->second) Objects[id] = body;
  return {};
}

bool MemGit::HasObject(const std::string& hash) {
  std::lock_guard lock(Mu);
  return Objects.contains(hash);
}

support::Error MemGit::PushSnapshot(const std::string& commitHash, const std::string& generationID) {
  std::lock_guard lock(Mu);
  if (FailPush) return support::New("push rejected");
  Refs["refs/vantorel/gen/" + generationID] = commitHash;
  // Replaces the generation's whole remote set with a copy, so later changes to Objects do not
  // reach it.
  Remote[generationID] = Objects;
  return {};
}

support::Result<std::string> MemGit::ReadBlob(const std::string& hash) {
  std::lock_guard lock(Mu);
  auto it = Objects.find(hash);
  if (it == Objects.end()) return std::unexpected(support::Errorf("object %s not found", hash));
  return it->second;
}

support::Error MemGit::SetConflictState(const std::string& path, std::string_view base, std::string_view ours,
                                        std::string_view theirs, bool executable) {
  std::lock_guard lock(Mu);
  Conflicts[path] = std::string(base) + "|" + std::string(ours) + "|" + std::string(theirs) + (executable ? "|x" : "");
  return {};
}

void MemGit::MoveToRemote(const std::string& generationID, const std::string& hash) {
  std::lock_guard lock(Mu);
  auto it = Objects.find(hash);
  if (it == Objects.end()) return;
  Remote[generationID][hash] = it->second;
  Objects.erase(it);
}

void MemGit::Forget(const std::string& hash) {
  std::lock_guard lock(Mu);
  Objects.erase(hash);
}

}  // namespace generator::merge
