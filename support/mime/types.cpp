/*
 * Maps file extensions to media types from the system's table. TypeByExtension looks into a map
 * that SystemTable builds once through ParseTypesTable; extensions are lower-cased both when
 * stored and when looked up, so the two must keep using LowerExt.
 */
#include "support/mime/types.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace support::mime {

namespace {

std::string LowerExt(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const std::map<std::string, std::string>& SystemTable() {
  // A function-local static is initialised once even under concurrent first calls. If the file
  // cannot be opened, no text is copied and the parser returns an empty map.
  static const std::map<std::string, std::string> table = [] {
    std::ifstream in{std::string(kSystemTypesFile)};
    std::stringstream text;
    text << in.rdbuf();
    return ParseTypesTable(text.str());
  }();
  return table;
}

}  // namespace

std::map<std::string, std::string> ParseTypesTable(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then all that is left is consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string type;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (start == i) break;
      std::string_view word = line.substr(start, i - start);
      if (type.empty()) {
        if (word.find('/') == std::string_view::npos) break;
        type = LowerExt(word);
      } else {
        // emplace leaves an existing key alone, which makes the first line win.
        out.emplace(LowerExt(word), type);
      }
    }
  }
  return out;
}

std::string TypeByExtension(std::string_view ext) {
  if (ext.empty() || ext.front() != '.') return {};
  const auto& table = SystemTable();
  auto it = table.find(LowerExt(ext.substr(1)));
  return it == table.end() ? std::string() : it->second;
}

}  // namespace support::mime
