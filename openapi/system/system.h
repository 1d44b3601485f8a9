// The seams through which the document library reads files and fetches documents.
//
// Loaders and the reference resolver never touch the disk or the network directly: they take
// a `VirtualFS` (or a `WritableVirtualFS` where they write) and a `Client`, so tests and callers
// can hand them an in-memory tree or a fake server. `FileSystem` is the operating system's.
//
//   openapi::system::FileSystem fs;
//   auto file = fs.Open("specs/api.yaml");
//   if (file) auto bytes = support::fs::ReadAll(**file);
//   fs.WriteFile("out/nested/api.yaml", bytes, 0644);   // creates out/nested (0750) first
//
// Thread-safety: `FileSystem` is stateless and may be used from any thread; other
// implementations document their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace openapi::system {

class VirtualFS {
 public:
  virtual ~VirtualFS() = default;
  virtual support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) = 0;
};

class WritableVirtualFS : public VirtualFS {
 public:
  // Creates the folder and every missing parent.
  virtual support::Error MkdirAll(std::string_view path, std::uint32_t perm) = 0;
  // Writes the whole file, creating or truncating it.
  virtual support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) = 0;
};

// An HTTP exchange as the library needs it: remote documents are fetched whole.
struct Request {
  std::string Method = "GET";
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Header;
  std::string Body;
};
struct Response {
  int StatusCode = 0;
  std::vector<std::pair<std::string, std::string>> Header;
  std::string Body;
};

class Client {
 public:
  virtual ~Client() = default;
  virtual support::Result<Response> Do(const Request& request) = 0;
};

// The operating system's file system.
class FileSystem final : public WritableVirtualFS {
 public:
  // The file opened read-only, or the system's error.
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  support::Error MkdirAll(std::string_view path, std::uint32_t perm) override;
  // Creates the parent folder and its missing ancestors (mode 0750) first; an existing file
  // keeps its mode.
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) override;
};

}  // namespace openapi::system
