/*
 * Implements the adapters that do more than forward a call. The scrubbing view has to cover each
 * way file information can get out, so opened files and sub-views are wrapped again and listings
 * are rewritten entry by entry.
 */
#include "core/bundler/adapters.h"

#include <expected>

#include "support/fs/fs.h"

namespace core::bundler {

namespace fx = core::fsextras;

// The result is a view of the source alone; the target is not carried into it.
support::Result<std::shared_ptr<const fx::View>> ReadWriteFS::Sub(std::string_view dir) const {
  if (!fx::ValidPath(dir)) {
    return std::unexpected(support::fs::MakePathError("sub", std::string(dir), fx::ErrInvalid));
  }
  if (dir == ".") return source_;
  return source_->Sub(dir);
}

support::Error PrefixTarget::MkdirAll(std::string_view path) {
  // With a base of "/openapi/bundle", the path "a.yaml" is written to "/openapi/bundle/a.yaml".
  return base_->MkdirAll(support::fs::Join(basePath_, path));
}

support::Error PrefixTarget::WriteBytes(std::string_view path, std::string data, fx::FileMode mode) {
  return base_->WriteBytes(support::fs::Join(basePath_, path), std::move(data), mode);
}

fx::FileInfo scrubFileInfo(fx::FileInfo info) {
  info.ModTime = {};
  return info;
}

fx::DirPage scrubFile::ReadDir(int count) const {
  fx::DirPage page = file_->ReadDir(count);
  // Just the entries are rewritten; the rest of the page passes through unchanged.
  for (fx::FileInfo& e : page.Entries) e = scrubFileInfo(std::move(e));
  return page;
}

support::Result<std::unique_ptr<fx::File>> scrubFS::Open(std::string_view path) const {
  auto f = source_->Open(path);
  if (!f) return std::unexpected(f.error());
  // Without the wrapper, `Stat` and `ReadDir` on the opened file would show the real times.
  return std::unique_ptr<fx::File>(std::make_unique<scrubFile>(std::move(*f)));
}

support::Result<std::shared_ptr<const fx::View>> scrubFS::Sub(std::string_view dir) const {
  auto sub = source_->Sub(dir);
  if (!sub) return std::unexpected(sub.error());
  return NewScrubFS(std::move(*sub));
}

support::Result<fx::FileInfo> scrubFS::Stat(std::string_view path) const {
  auto info = source_->Stat(path);
  if (!info) return std::unexpected(info.error());
  return scrubFileInfo(std::move(*info));
}

support::Result<std::vector<fx::FileInfo>> scrubFS::ReadDir(std::string_view path) const {
  auto entries = source_->ReadDir(path);
  if (!entries) return std::unexpected(entries.error());
  for (fx::FileInfo& e : *entries) e = scrubFileInfo(std::move(e));
  return entries;
}

}  // namespace core::bundler
