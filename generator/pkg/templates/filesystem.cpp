/*
 * Serves reads and listings from a PackedTree through TemplateFile handles, which point at the
 * tree's entries instead of copying them. Open checks the path, finds the entry and pairs it with
 * its mode; ReadDir and ReadFile both go through Open, so they report bad and absent paths the
 * same way. The handles do not keep the tree alive, so the tree must outlive them.
 * LookupTemplateName works on the TemplateTree interface instead and returns a path, not contents.
 */
#include "generator/pkg/templates/filesystem.h"

#include <algorithm>
#include <cstring>

#include "support/fs/fs.h"

namespace generator::templates {

namespace {

support::Error PathError(std::string_view op, std::string_view path, const support::Error& cause) {
  return support::fs::MakePathError(std::string(op), std::string(path), cause);
}

}  // namespace

std::string TemplateFile::Name() const {
  const std::string& p = entry_->Path;
  // A path without a slash is kept whole: rfind gives npos, and npos + 1 wraps to 0.
  return p.substr(p.rfind('/') + 1);
}

support::Result<std::size_t> TemplateFile::Read(std::span<char> buf) {
  if (closed_) return std::unexpected(PathError("read", entry_->Path, support::New("file already closed")));
  if (entry_->IsDir) return std::unexpected(PathError("read", entry_->Path, support::New("is a directory")));
  // The offset stays at or below the content size, so the subtraction cannot wrap; at the end n is
  // 0, which is how callers see the end of the file.
  std::size_t n = std::min(buf.size(), entry_->Content.size() - offset_);
  std::memcpy(buf.data(), entry_->Content.data() + offset_, n);
  offset_ += n;
  return n;
}

support::Result<std::vector<TemplateFile>> TemplateFile::ReadDir() const {
  if (!entry_->IsDir) return std::unexpected(PathError("readdir", entry_->Path, support::New("not a directory")));
  std::vector<TemplateFile> out;
  out.reserve(entry_->Children.size());
  for (const TreeEntry* child : entry_->Children) out.emplace_back(child, child->Mode);
  return out;
}

support::Error TemplateFile::Close() {
  if (closed_) return PathError("close", entry_->Path, support::New("file already closed"));
  closed_ = true;
  return {};
}

TemplateFileSystem::TemplateFileSystem() : tree_(BuiltinTree()) {}
TemplateFileSystem::TemplateFileSystem(std::shared_ptr<const PackedTree> tree) : tree_(std::move(tree)) {}

support::Result<TemplateFile> TemplateFileSystem::Open(std::string_view path) const {
  if (!ValidPath(path)) return std::unexpected(PathError("open", path, support::fs::ErrInvalid));
  const TreeEntry* e = tree_->Find(path);
  if (!e) return std::unexpected(PathError("open", path, support::fs::ErrNotExist));
  return TemplateFile(e, tree_->Mode(path));
}

support::Result<std::vector<TemplateFile>> TemplateFileSystem::ReadDir(std::string_view path) const {
  auto f = Open(path);
  if (!f) return std::unexpected(f.error());
  return f->ReadDir();
}

support::Result<std::string> TemplateFileSystem::ReadFile(std::string_view path) const {
  auto f = Open(path);
  if (!f) return std::unexpected(f.error());
  if (f->IsDir()) return std::unexpected(PathError("read", path, support::New("is a directory")));
  // Open has already found this path in the same immutable tree, so Find cannot return null here.
  return tree_->Find(path)->Content;
}

support::Result<std::string> LookupTemplateName(const types::TemplateTree& tree, std::string_view templateName,
                                                std::span<const std::string> additionalLocations,
                                                std::string_view name) {
  // A candidate counts only when its cleaned path is not empty and names a readable file, so a
  // folder of that name does not stop the search.
  auto exists = [&](const std::string& path) {
    std::string clean = types::CleanTreePath(path);
    return !clean.empty() && !tree.IsDir(clean) && tree.ReadFile(clean).has_value();
  };
  std::vector<std::string> candidates;
  candidates.push_back("templates/" + std::string(templateName) + "/" + std::string(name));
  for (const std::string& loc : additionalLocations) candidates.push_back(loc + "/" + std::string(name));
  candidates.push_back("templates/common/" + std::string(name));
  candidates.emplace_back(name);
  for (const std::string& c : candidates) {
    if (exists(c)) return types::CleanTreePath(c);
  }
  return std::unexpected(PathError("open", name, support::fs::ErrNotExist));
}

}  // namespace generator::templates
