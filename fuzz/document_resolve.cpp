// libFuzzer target for loading a whole document and resolving every reference of it over an
// in-memory file system. The input is split at lines "--- <name>": the first part is an
// OpenAPI document at "specs/api.yaml", every further part a file of that name under "specs/".
// The load and the pass must end with a result or an error, never crash, hang or read out of
// bounds, and never read outside "specs/" (the in-memory file system counts what was opened).
// URLs go to a client that answers 404 at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "openapi/system/system.h"

namespace {

class Offline final : public openapi::system::Client {
 public:
  support::Result<openapi::system::Response> Do(const openapi::system::Request&) override {
    return openapi::system::Response{404, {}, ""};
  }
};

// Refuses, and remembers, any path outside the folder of the entry document.
class Confined final : public openapi::system::VirtualFS {
 public:
  std::shared_ptr<openapi::system::MemoryFS> files = std::make_shared<openapi::system::MemoryFS>();
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override {
    if (!path.starts_with("specs/") && path.find("/specs/") == std::string_view::npos) std::abort();
    return files->Open(path);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto fs = std::make_shared<Confined>();
  std::string_view doc = input;
  for (std::size_t at = input.find("\n--- "); at != std::string_view::npos;) {
    if (doc.data() == input.data()) doc = input.substr(0, at);
    const std::size_t name_start = at + 5;
    const std::size_t name_end = input.find('\n', name_start);
    std::string name(input.substr(name_start, name_end == std::string_view::npos ? std::string_view::npos
                                                                                  : name_end - name_start));
    const std::size_t body_start = name_end == std::string_view::npos ? input.size() : name_end + 1;
    const std::size_t next = input.find("\n--- ", body_start);
    fs->files->Add("specs/" + name, std::string(input.substr(body_start, next == std::string_view::npos
                                                                              ? std::string_view::npos
                                                                              : next - body_start)));
    at = next;
  }

  auto loaded = openapi::openapi::UnmarshalBytes({}, doc);
  if (!loaded || !loaded->first) return 0;
  openapi::openapi::ResolveAllOptions opts{.OpenAPILocation = "specs/api.yaml",
                                           .VirtualFS = fs,
                                           .HTTPClient = std::make_shared<Offline>(),
                                           .Timeout = std::chrono::seconds(10)};
  (void)loaded->first->ResolveAllReferences({}, opts);
  // A second pass retries only what failed, from the caches.
  (void)loaded->first->ResolveAllReferences({}, opts);
  return 0;
}
