// libFuzzer target for the `.genignore` dialect: any file content must compile (or fail with an
// error naming the line) and any path must be matched against it without a crash. The input is
// split at its first NUL byte into the file and a list of paths, one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/pkg/filetracking/ignore.h"
#include "support/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view rules = input.substr(0, nul);
  std::string_view paths = nul == std::string_view::npos ? std::string_view("a/b.ts\nREADME.md") : input.substr(nul + 1);
  auto mem = support::fs::NewMemFS();
  (void)mem->MkdirAll("/out/sub");
  (void)mem->WriteFile("/out/.genignore", rules);
  (void)mem->WriteFile("/out/sub/.genignore", rules);
  auto ignore = generator::filetracking::Ignore::NewIgnoreFromRoot("/out", *mem);
  if (!ignore) return 0;
  (*ignore)->AddIgnoreOverride(std::string(rules.substr(0, 64)));
  std::size_t start = 0;
  while (start <= paths.size()) {
    std::size_t nl = paths.find('\n', start);
    std::string_view path = paths.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    (void)(*ignore)->ShouldIgnore(path);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return 0;
}
