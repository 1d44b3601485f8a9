#include "generator/internal/patches/scan.h"

#include <re2/re2.h>

#include <algorithm>

namespace generator::patches {

namespace fs = support::fs;

std::string FindGeneratedID(std::string_view content) {
  static const re2::RE2 kID(R"(@generated-id:\s*([a-f0-9]{12}))");
  const std::string_view head = content.substr(0, 8192);
  if (head.find('\0') != std::string_view::npos) return {};
  std::size_t end = 0;
  for (int line = 0; line < 20 && end < content.size(); ++line) {
    std::size_t nl = content.find('\n', end);
    end = nl == std::string_view::npos ? content.size() : nl + 1;
  }
  std::string id;
  if (RE2::PartialMatch(re2::StringPiece(content.data(), end), kID, &id)) return id;
  return {};
}

support::Result<IDScan> ScanForGeneratedIDs(fs::FS& files, std::string_view baseDir) {
  IDScan found;
  if (baseDir.empty()) return found;
  const std::string base = fs::Clean(baseDir);
  support::Error err = fs::Walk(files, base, [&](const std::string& path, const fs::FileInfo& info, const support::Error& walkErr) -> support::Error {
    if (walkErr) return walkErr;
    if (info.IsDir()) {
      if (path != base && (info.Name == ".git" || info.Name == "node_modules" || info.Name == "vendor" ||
                           info.Name == ".venv" || info.Name == "__pycache__")) {
        return fs::SkipDir;
      }
      return {};
    }
    if (!info.IsRegular()) return {};
    auto file = files.Open(path);
    if (!file) return {};
    // The head is enough: the ID stands in the first lines.
    std::string head;
    char buf[8192];
    while (head.size() < 64 * 1024) {
      auto n = (*file)->Read(std::span<char>(buf, sizeof buf));
      if (!n || *n == 0) break;
      head.append(buf, *n);
      if (head.size() >= 8192 && std::count(head.begin(), head.end(), '\n') >= 20) break;
    }
    std::string id = FindGeneratedID(head);
    if (id.empty()) return {};
    std::string rel = base == "." ? path : path.substr(base.size() + (base.ends_with("/") ? 0 : 1));
    found[id].push_back(fs::Clean(rel));
    return {};
  });
  if (err) return std::unexpected(err);
  return found;
}

}  // namespace generator::patches
