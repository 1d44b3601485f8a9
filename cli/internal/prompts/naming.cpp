/*
 * Turns free text into names: words from the generator's splitter are joined in kebab or Pascal
 * case, and user input is stripped at both ends.
 */
#include "cli/internal/prompts/naming.h"

#include <cctype>

#include "generator/internal/casing/casing.h"

namespace cli::prompts {

std::string KebabCase(std::string_view s) {
  std::string out;
  for (const std::string& word : generator::casing::SplitWords(s)) {
    if (word.empty()) continue;
    // Testing out, not a word index, keeps a skipped empty word from leaving a leading or doubled
    // hyphen.
    if (!out.empty()) out += '-';
    for (char c : word) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string Trim(std::string_view v) {
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return std::string(v);
}

std::string UpperCamelCase(std::string_view s) { return generator::casing::ToPascal(nullptr, s); }

}  // namespace cli::prompts
