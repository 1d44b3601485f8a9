#include "generator/internal/tests/example_file.h"

#include <filesystem>
#include <system_error>

namespace generator::tests {

namespace fs = std::filesystem;

bool GenerateExampleFileIfNeeded(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // mode 0777 before the umask; a failure is answered below
  const fs::path candidate = fs::path(dir) / ExampleFileName;
  const auto status = fs::symlink_status(candidate, ec);
  if (ec) return true;
  return fs::is_directory(status);
}

}  // namespace generator::tests
