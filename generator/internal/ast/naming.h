// Name helpers the AST model needs: initialism Pascal case, and the name sanitiser and the
// humanisers of media types and status codes (package `sanitization`), the Accept order
// (package `contenttypes`), under the names the AST's files use.
//
//   ast::ToInitialismPascal("user_id")         // "UserID"
//   ast::SanitizeName("1st-name")              // "onest_name"
//   ast::HumanizeMediaType("application/xml")  // "XML"
//   ast::HumanizeStatusCode("404")             // "NotFound"
//
// Thread-safety: pure functions; `SanitizeName` caches results under a lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace generator::ast {

// Title case with the 38 well-known initialisms in capitals and no delimiter.
std::string ToInitialismPascal(std::string_view text);
// The words that initialism Pascal case splits a text into.
std::vector<std::string> SplitInitialismWords(std::string_view text);
// Whether `word` (any case) is one of the 38 initialisms.
bool IsInitialism(std::string_view word);
// Plain Pascal case: words split at separators and case changes, each capitalised.
std::string ToPascal(std::string_view text);

std::string SanitizeName(std::string_view name);
std::string HumanizeMediaType(std::string_view mediaType);
std::string HumanizeStatusCode(std::string_view statusCode);
// Sorts media types for an Accept header, in place, stably (see operation.h).
void SortAcceptTypes(std::vector<std::string>& types);

}  // namespace generator::ast
