#include "generator/internal/ast/naming.h"

#include <string>
#include <vector>

#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/sanitization/sanitization.h"

namespace generator::ast {

bool IsInitialism(std::string_view word) { return sanitization::IsInitialism(word); }

std::vector<std::string> SplitInitialismWords(std::string_view text) { return sanitization::SplitInitialismWords(text); }

std::string ToInitialismPascal(std::string_view text) { return sanitization::ToInitialismPascal(text); }

std::string ToPascal(std::string_view text) {
  std::string out;
  for (const std::string& w : sanitization::SplitInitialismWords(text)) {
    if (w.empty()) continue;
    std::string word = w;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      if (i == 0 && c >= 'a' && c <= 'z') word[i] = static_cast<char>(c - 'a' + 'A');
      if (i > 0 && c >= 'A' && c <= 'Z') word[i] = static_cast<char>(c - 'A' + 'a');
    }
    out += word;
  }
  return out;
}

std::string SanitizeName(std::string_view name) { return sanitization::SanitizeName(name); }

std::string HumanizeMediaType(std::string_view mediaType) { return sanitization::HumanizeMediaType(mediaType); }

std::string HumanizeStatusCode(std::string_view statusCode) { return sanitization::HumanizeStatusCode(statusCode); }

void SortAcceptTypes(std::vector<std::string>& types) { contenttypes::SortAcceptTypes(types); }

}  // namespace generator::ast
