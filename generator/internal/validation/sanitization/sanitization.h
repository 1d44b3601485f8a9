// Name-collision predictors: what one document name becomes in each target language whose
// naming differs, so that generation rules can report two names that would turn into the same
// identifier or file name before anything is generated.
//
//   auto a = sanitization::GetSanitizedFileNameResult("pets");
//   auto b = sanitization::GetSanitizedFileNameResult("Pets");
//   auto [x, y] = a.GetConflicting(b);   // "pets", "pets": the "go" file names clash
//
// Every prediction is made from the generator's own name sanitiser (`SanitizeName`,
// `SanitizeFile`) and casing conversions (on a casing without custom spellings), so the
// predicted names are exactly those generation gives.
//
// Thread-safety: every function is free of side effects apart from the sanitiser's name cache
// and may run on any number of tasks.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/sequencedmap/sequencedmap.h"

namespace generator::validation::sanitization {

// One name as written and its predicted identifier per target, in the kind's target order.
struct Result {
  std::string Original{};
  std::shared_ptr<::openapi::sequencedmap::Map<std::string, std::string>> Results{};

  // The first target (in this result's order) whose prediction equals the other result's
  // prediction for the same target, byte for byte: that text as found here and in `other`.
  // Two empty texts when no target matches or when this result has no predictions. Equal
  // empty predictions also stop the search.
  std::pair<std::string, std::string> GetConflicting(const Result& other) const;

  // The prediction for `target`; empty when the kind has none for it.
  std::string For(std::string_view target) const;
};

// File name of an operation: "go", "java", "python".
Result GetSanitizedFileNameResult(std::string_view name);
// Method name: "typescript", "python", "csharp", "go", "php".
Result GetSanitizedMethodNameResult(std::string_view name);
// Field (property) name: "go", "java", "python".
Result GetSanitizedFieldNameResult(std::string_view name);
// Class or type name: "csharp", "go".
Result GetSanitizedClassNameResult(std::string_view name);
// Namespace or module path, converted segment by segment between the "/"s (which stay):
// "go", "python", "java", "csharp", "typescript", "php".
Result GetSanitizedNamespaceResult(std::string_view name);
// The member name of one enum value, without collision suffixes: "csharp", "go", "java",
// "python". The value is trimmed; a blank value is named "Unknown" ("unknown" for python).
Result GetSanitizedEnumNameResult(std::string_view value);
// One result per distinct value of one enum, in the order the values first occur; values whose
// base names coincide for a target get a suffix naming their casing ("upper", "lower", "mixed").
std::vector<Result> GetSanitizedEnumNamesResult(std::span<const std::string> values);

// `ToGoPascal` of the sanitised name.
std::string SanitizeFieldName(std::string_view name);

}  // namespace generator::validation::sanitization
