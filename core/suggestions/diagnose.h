// Naming problems in a document's operations, the ones the platform's naming suggestions can
// repair: operations without tags, method names that repeat their group's name, and method
// names or tags whose casing differs from the rest of the document.
//
//   auto summary = core::openapi::GetOASSummary(contents);
//   auto diagnosis = core::suggestions::Diagnose(ctx, *summary);   // never fails
//   std::cout << diagnosis->Summarize() << "\n";   // "2 operations are missing tags, ..."
//   for (const auto& [kind, findings] : *diagnosis) ...            // kinds in name order
//
// Casing is told from three signals: an upper-case letter (A to Z), a "-" and a "_". One
// signal puts a text in the camel, kebab or snake tally; two or more make it mixed, which is
// always inconsistent; none (list, get) fits every style and is not counted.
//
// Thread-safety: each `Diagnose` call has its own state; a `Diagnosis` is a plain map, so
// concurrent `Add` calls on one need the caller's lock.
#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/openapi/openapi.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::suggestions {

// The kind of a finding, a text such as "missing_tag".
struct DiagnosticType {
  std::string Value{};

  DiagnosticType() = default;
  DiagnosticType(std::string value) : Value(std::move(value)) {}  // NOLINT: a text type
  DiagnosticType(const char* value) : Value(value) {}             // NOLINT: a text type

  const std::string& str() const { return Value; }
  // The summary phrase for `count` findings of this kind ("1 operation are missing tags");
  // a kind without a phrase gives "count: kind".
  std::string Summarize(std::size_t count) const;

  friend bool operator==(const DiagnosticType&, const DiagnosticType&) = default;
  friend auto operator<=>(const DiagnosticType&, const DiagnosticType&) = default;
};

inline const DiagnosticType MissingTag{"missing_tag"};
inline const DiagnosticType DuplicateInformation{"duplicate_information"};
inline const DiagnosticType InconsistentCasing{"inconsistent_casing"};
inline const DiagnosticType InconsistentTags{"inconsistent_tags"};

// One finding: where it lies ("paths", path, method or "tags") and what it is.
struct Diagnostic {
  std::vector<std::string> SchemaPath{};
  std::string Message{};
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// Findings by kind, each list in the order found. Kinds are kept in name order, so walks and
// `Summarize` are stable.
class Diagnosis : public std::map<DiagnosticType, std::vector<Diagnostic>> {
 public:
  void Add(const DiagnosticType& kind, std::vector<std::string> schemaPath, std::string message);
  // Findings of all kinds together.
  std::size_t Count() const;
  // The phrases of every kind with findings joined by ", ", or
  // "Your schema is spotless! No issues found".
  std::string Summarize() const;
};

// Diagnoses the operations of `summary`. The error is always none; the context is not read.
support::Result<Diagnosis> Diagnose(const support::Context& ctx, const core::openapi::Summary& summary);

// Reads the document at `location` (a local file, else a URL: `GetSchemaContents` without a
// header) and diagnoses its summary. Fails with "failed to read document for diagnosis: %w" or
// "failed to summarize document: %w".
support::Result<Diagnosis> DiagnoseDocument(const support::Context& ctx, std::string_view location);

}  // namespace core::suggestions
