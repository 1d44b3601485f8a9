// Test helpers of the configuration module: an in-memory tree and a file system that fails
// a chosen write.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fs/fs.h"

namespace config::testing {

inline void Put(support::fs::FS& fs, const std::string& path, std::string_view data) {
  ASSERT_FALSE(fs.MkdirAll(support::fs::Dir(path)));
  ASSERT_FALSE(fs.WriteFile(path, data));
}

inline std::string Get(support::fs::FS& fs, const std::string& path) {
  auto data = fs.ReadFile(path);
  return data ? *data : std::string("<missing>");
}

// The memory file system, except that the n-th atomic write (counted from 1) fails before
// touching anything, as a full disk would.
class FailingFS : public support::fs::FS {
 public:
  explicit FailingFS(int fail_at) : inner_(support::fs::NewMemFS()), fail_at_(fail_at) {}
  int writes = 0;

  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view p) override { return inner_->Open(p); }
  support::Error WriteFile(std::string_view p, std::string_view d, std::uint32_t m) override { return inner_->WriteFile(p, d, m); }
  support::Error WriteFileAtomic(std::string_view p, std::string_view d, std::uint32_t m) override {
    if (++writes == fail_at_) return support::fs::MakePathError("write", std::string(p), ENOSPC);
    return inner_->WriteFileAtomic(p, d, m);
  }
  support::Result<support::fs::FileInfo> Stat(std::string_view p) override { return inner_->Stat(p); }
  support::Result<support::fs::FileInfo> Lstat(std::string_view p) override { return inner_->Lstat(p); }
  support::Result<std::vector<support::fs::FileInfo>> ReadDir(std::string_view p) override { return inner_->ReadDir(p); }
  support::Error Mkdir(std::string_view p, std::uint32_t m) override { return inner_->Mkdir(p, m); }
  support::Error Remove(std::string_view p) override { return inner_->Remove(p); }
  support::Error RemoveAll(std::string_view p) override { return inner_->RemoveAll(p); }
  support::Error Rename(std::string_view a, std::string_view b) override { return inner_->Rename(a, b); }
  support::Error Symlink(std::string_view t, std::string_view l) override { return inner_->Symlink(t, l); }
  support::Result<std::string> Readlink(std::string_view p) override { return inner_->Readlink(p); }
  std::string TempDir() override { return inner_->TempDir(); }

 private:
  std::unique_ptr<support::fs::FS> inner_;
  int fail_at_;
};

}  // namespace config::testing
