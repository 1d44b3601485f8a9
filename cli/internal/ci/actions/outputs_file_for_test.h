// Reads a step outputs file the way GitHub Actions does: "key=value" lines, and
// "key<<DELIMITER" frames whose lines up to the line "DELIMITER" are the value. Lines end at
// "\n" only, as on the Linux runners.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cli::ci::actions::testing {

struct OutputsFile {
  std::map<std::string, std::string> Values;
  bool Malformed = false;  // an unclosed frame, or a line of neither form
  std::size_t Entries = 0;  // outputs read, counting repeats
};

inline OutputsFile ParseOutputsFile(std::string_view text) {
  OutputsFile out;
  std::size_t pos = 0;
  auto nextLine = [&]() -> std::optional<std::string> {
    if (pos >= text.size()) return std::nullopt;
    std::size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    return line;
  };
  while (auto line = nextLine()) {
    if (line->empty()) continue;
    std::size_t eq = line->find('=');
    std::size_t heredoc = line->find("<<");
    if (heredoc != std::string::npos && (eq == std::string::npos || heredoc < eq)) {
      std::string key = line->substr(0, heredoc);
      std::string delimiter = line->substr(heredoc + 2);
      std::string value;
      bool first = true, closed = false;
      while (auto inner = nextLine()) {
        if (*inner == delimiter) {
          closed = true;
          break;
        }
        if (!first) value += "\n";
        value += *inner;
        first = false;
      }
      if (!closed || key.empty() || delimiter.empty()) {
        out.Malformed = true;
        return out;
      }
      out.Values[key] = value;
      ++out.Entries;
    } else if (eq != std::string::npos && eq > 0) {
      out.Values[line->substr(0, eq)] = line->substr(eq + 1);
      ++out.Entries;
    } else {
      out.Malformed = true;
      return out;
    }
  }
  return out;
}

}  // namespace cli::ci::actions::testing
