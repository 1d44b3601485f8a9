// Adapters between views and targets of a bundle tree.
//
// `ReadWriteFS` reads from one view and writes to one target (the runner gives it the same
// `MemFS` twice). It has no stat, read-file or listing of its own, so those go through `Open`:
// a listing through it is the opened directory's, sorted by name in byte order.
//
// `PrefixTarget` writes everything under a base directory of another target.
//
// `scrubFS` is the view the packer reads a tree through: every modification time it reports is
// the zero point in time, so the archive of equal content comes out byte for byte equal.
//
//   auto mem = core::fsextras::NewMemFS();
//   core::bundler::ReadWriteFS rw(mem, mem);
//   core::bundler::PrefixTarget under(rw, "/openapi/bundle");
//   auto packed = core::bundler::NewScrubFS(std::make_shared<core::bundler::ReadWriteFS>(mem, mem));
//
// Thread-safety: the adapters hold no state of their own beyond what they wrap.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fsextras/view.h"
#include "support/errors.h"

namespace core::bundler {

class ReadWriteFS final : public fsextras::View, public fsextras::Target {
 public:
  ReadWriteFS(std::shared_ptr<const fsextras::View> source, std::shared_ptr<fsextras::Target> target)
      : source_(std::move(source)), target_(std::move(target)) {}

  support::Result<std::unique_ptr<fsextras::File>> Open(std::string_view path) const override { return source_->Open(path); }
  // Refuses a rooted or unclean name ("sub", "invalid argument"); "." is the source itself.
  support::Result<std::shared_ptr<const fsextras::View>> Sub(std::string_view dir) const override;
  support::Error MkdirAll(std::string_view path) override { return target_->MkdirAll(path); }
  support::Error WriteBytes(std::string_view path, std::string data, fsextras::FileMode mode) override {
    return target_->WriteBytes(path, std::move(data), mode);
  }

 private:
  std::shared_ptr<const fsextras::View> source_;
  std::shared_ptr<fsextras::Target> target_;
};

class PrefixTarget final : public fsextras::Target {
 public:
  PrefixTarget(fsextras::Target& base, std::string basePath) : base_(&base), basePath_(std::move(basePath)) {}
  support::Error MkdirAll(std::string_view path) override;
  support::Error WriteBytes(std::string_view path, std::string data, fsextras::FileMode mode) override;

 private:
  fsextras::Target* base_;
  std::string basePath_;
};

// File information with the modification time hidden.
fsextras::FileInfo scrubFileInfo(fsextras::FileInfo info);

class scrubFile final : public fsextras::File {
 public:
  explicit scrubFile(std::unique_ptr<fsextras::File> file) : file_(std::move(file)) {}
  support::Result<std::size_t> Read(char* buf, std::size_t size) override { return file_->Read(buf, size); }
  fsextras::FileInfo Stat() const override { return scrubFileInfo(file_->Stat()); }
  support::Error Close() override { return file_->Close(); }
  fsextras::DirPage ReadDir(int count) const override;

 private:
  std::unique_ptr<fsextras::File> file_;
};

class scrubFS final : public fsextras::View {
 public:
  explicit scrubFS(std::shared_ptr<const fsextras::View> source) : source_(std::move(source)) {}
  support::Result<std::unique_ptr<fsextras::File>> Open(std::string_view path) const override;
  support::Result<std::shared_ptr<const fsextras::View>> Sub(std::string_view dir) const override;
  support::Result<fsextras::FileInfo> Stat(std::string_view path) const override;
  support::Result<std::string> ReadFile(std::string_view path) const override { return source_->ReadFile(path); }
  support::Result<std::vector<fsextras::FileInfo>> ReadDir(std::string_view path) const override;

 private:
  std::shared_ptr<const fsextras::View> source_;
};

inline std::shared_ptr<const fsextras::View> NewScrubFS(std::shared_ptr<const fsextras::View> source) {
  return std::make_shared<scrubFS>(std::move(source));
}

}  // namespace core::bundler
