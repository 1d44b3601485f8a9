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
// Reading outside input safely. A path or URL can come from a document (a `$ref`), so:
//   - `FileSystem::Open` opens regular files only (a FIFO or a device such as /dev/zero is
//     refused without blocking) of at most `MaxFileBytes`, and the file it hands out stops
//     with an error past that size should the file grow meanwhile;
//   - `FolderFS` confines opening to one folder: absolute paths, ".." that climbs out of it and
//     links that lead out of it are refused (for callers that load documents on behalf of
//     others, such as an editor integration). Each path is opened below a descriptor of the
//     folder in one step, so a part of the path swapped for a link meanwhile cannot lead out;
//   - `HTTPClient` fetches over the process's HTTP client with connect and total time-outs, a
//     redirect limit, the schemes http and https only (for the request and every redirect), a
//     body limit and the request's context for cancellation.
//
//   openapi::system::HTTPClient client({.Timeout = std::chrono::seconds(30)});
//   auto res = client.Do({.URL = "https://example.com/api.yaml", .Ctx = ctx});
//
// Thread-safety: `FileSystem`, `FolderFS` and `HTTPClient` hold only settings (and `FolderFS`
// the folder's descriptor) and may be used from any thread; other implementations document
// their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace openapi::system {

class VirtualFS {
 public:
  virtual ~VirtualFS() = default;
  virtual support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) = 0;
  // Opens `path` (as `Open` takes it), which the caller has checked lies inside `folder` (an
  // absolute, clean path) as text, refusing what leads out of the folder all the same (such as
  // a link). The default opens the path as it is: a file system without links has nothing
  // more to check.
  virtual support::Result<std::unique_ptr<support::fs::File>> OpenWithin(std::string_view folder,
                                                                        std::string_view path) {
    (void)folder;
    return Open(path);
  }
};

class WritableVirtualFS : public VirtualFS {
 public:
  // Creates the folder and every missing parent.
  virtual support::Error MkdirAll(std::string_view path, std::uint32_t perm) = 0;
  // Writes the whole file, creating or truncating it.
  virtual support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) = 0;
};

// Which addresses an exchange may connect to: by default none that is loopback, link-local or
// private, except the hosts listed (names or addresses as written in URLs, such as
// "127.0.0.1"). `HTTPClient` checks every address a host resolves to, for every redirect.
struct AddressPolicy {
  bool Private = false;
  std::vector<std::string> AllowedHosts{};
};

// An HTTP exchange as the library needs it: remote documents are fetched whole.
struct Request {
  std::string Method = "GET";
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Header;
  std::string Body;
  // Cancellation and deadline of the exchange.
  support::Context Ctx{};
  // Unset: any address.
  std::optional<AddressPolicy> Addresses{};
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

// The largest file or body read whole by default: documents of many megabytes are normal, a
// gigabyte is not.
inline constexpr std::int64_t kDefaultMaxDocumentBytes = std::int64_t{256} << 20;

struct FileSystemOptions {
  std::int64_t MaxFileBytes = kDefaultMaxDocumentBytes;
};

// The operating system's file system.
class FileSystem final : public WritableVirtualFS {
 public:
  FileSystem() = default;
  explicit FileSystem(FileSystemOptions options) : opts_(options) {}
  // The regular file opened read-only, or the system's error; "open <path>: not a regular
  // file" for anything else and "open <path>: file is larger than <n> bytes" past the limit.
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  // Opens below a descriptor of `folder`, so that a link leading out is refused ("open <path>:
  // path escapes the folder").
  support::Result<std::unique_ptr<support::fs::File>> OpenWithin(std::string_view folder,
                                                                std::string_view path) override;
  support::Error MkdirAll(std::string_view path, std::uint32_t perm) override;
  // Creates the parent folder and its missing ancestors (mode 0750) first; an existing file
  // keeps its mode.
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) override;

 private:
  FileSystemOptions opts_;
};

// Opens files below one folder only, with the checks of `FileSystem`. Paths are relative to
// the folder; "open <path>: path escapes the folder" for an absolute path, a ".." that climbs
// out, or a link that leads out.
class FolderFS final : public VirtualFS {
 public:
  explicit FolderFS(std::string folder, FileSystemOptions options = {});
  ~FolderFS() override;
  FolderFS(const FolderFS&) = delete;
  FolderFS& operator=(const FolderFS&) = delete;
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;

 private:
  std::string folder_;
  FileSystemOptions opts_;
  int dirfd_ = -1;
  int dirErrno_ = 0;
};

namespace internal {
// Opens `rel` below the folder open as `dirfd` for kernels without openat2: the file is opened
// and then kept only when its real path lies inside the folder's. -1 with `errno` set on
// failure, EXDEV for a path that leads out.
int OpenBeneathByRealPath(int dirfd, const std::string& rel, int flags);
}  // namespace internal

// Files held in memory by path (exactly as given, no cleaning): documents not on disk, such
// as unsaved editor buffers, and tests. Counts the opens of each path.
class MemoryFS final : public VirtualFS {
 public:
  void Add(std::string path, std::string content);
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  int Opens(std::string_view path) const;

 private:
  // Texts looked up by any text without a copy of the key.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>{}(path); }
  };
  template <class V>
  using PathMap = std::unordered_map<std::string, V, PathHash, std::equal_to<>>;
  mutable std::mutex mu_;
  PathMap<std::shared_ptr<const std::string>> files_;
  PathMap<int> opens_;
};

// Reads a file to its end; more than `limit` bytes fail with "<name>: file is larger than <n>
// bytes".
support::Result<std::string> ReadAllLimited(support::fs::File& file, std::int64_t limit);

struct HTTPClientOptions {
  std::chrono::milliseconds Timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(10)};
  int MaxRedirects = 10;
  std::int64_t MaxBodyBytes = kDefaultMaxDocumentBytes;
  // Tests only: trust exactly these roots (PEM).
  std::string CABundlePEM{};
};

// Fetches documents over the process's HTTP client (http and https only).
class HTTPClient final : public Client {
 public:
  HTTPClient() : HTTPClient(HTTPClientOptions{}) {}
  explicit HTTPClient(HTTPClientOptions options);
  ~HTTPClient() override;
  support::Result<Response> Do(const Request& request) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace openapi::system
