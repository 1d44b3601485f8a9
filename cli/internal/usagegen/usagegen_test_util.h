// Test helpers shared by the usage-snippet and code-sample tests: a temporary folder, file
// reading, and the operations a document declares.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace cli::usagegen::testing {

class TempFolder {
 public:
  TempFolder() {
    auto made = support::fs::OS().MkdirTemp("", "usagegen-*");
    if (made) path_ = *made;
  }
  ~TempFolder() {
    if (!path_.empty()) (void)support::fs::OS().RemoveAll(path_.string());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "method path" of every operation under `paths` of the document (methods in lower case).
inline std::multiset<std::string> OperationsOf(const std::string& documentPath) {
  std::multiset<std::string> out;
  auto doc = support::yaml::Parse(ReadText(documentPath));
  if (!doc || !*doc || (*doc)->Content.empty()) return out;
  const support::yaml::Node& top = *(*doc)->Content[0];
  static const std::set<std::string> kMethods = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};
  for (std::size_t i = 0; i + 1 < top.Content.size(); i += 2) {
    if (top.Content[i]->Value != "paths") continue;
    const support::yaml::Node& paths = *top.Content[i + 1];
    for (std::size_t p = 0; p + 1 < paths.Content.size(); p += 2) {
      const support::yaml::Node& item = *paths.Content[p + 1];
      for (std::size_t m = 0; m + 1 < item.Content.size(); m += 2) {
        if (kMethods.contains(item.Content[m]->Value)) out.insert(item.Content[m]->Value + " " + paths.Content[p]->Value);
      }
    }
  }
  return out;
}

}  // namespace cli::usagegen::testing
