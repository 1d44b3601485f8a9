#include "openapi/system/system.h"

namespace openapi::system {

support::Result<std::unique_ptr<support::fs::File>> FileSystem::Open(std::string_view path) {
  return support::fs::OS().Open(path);
}

support::Error FileSystem::MkdirAll(std::string_view path, std::uint32_t perm) {
  return support::fs::OS().MkdirAll(path, perm);
}

support::Error FileSystem::WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) {
  support::fs::FS& os = support::fs::OS();
  if (support::Error err = os.MkdirAll(support::fs::Dir(path), 0750)) return err;
  return os.WriteFile(path, data, perm);
}

}  // namespace openapi::system
