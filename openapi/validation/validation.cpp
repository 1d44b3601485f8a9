/*
 * Builds, relabels and sorts the findings that checks report as ordinary error values. A finding
 * is stored as the payload of a support::Error with its cause attached as the wrapped error, and
 * FindFinding is the one way back from a possibly wrapped error to that payload; relabelling and
 * sorting both start from it. The constructors end in MakeError, so each finding made here has its
 * cause in the chain. The shared state is the mutex-guarded set of severity texts; the rule table
 * is constant.
 */
#include "openapi/validation/validation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <typeinfo>

namespace openapi::validation {
namespace {

// The support::Error in `err`'s chain (itself first, then its causes depth first) that carries
// a finding, or null.
const support::Error* FindFinding(const support::Error& err, int depth = 0) {
  // A null error ends the search here, before impl() is dereferenced below.
  if (!err) return nullptr;
  // Payload is asked about this one error only, so the loop below has to visit the causes. The
  // result points at an error inside the caller's chain and must not outlive it.
  if (err.impl()->Payload(typeid(Error)) != nullptr) return &err;
  if (depth > 10000) return nullptr;  // chains are finite; this only bounds pathological depth
  // The first hit wins: when a finding wraps another finding, the outer one is returned and the
  // inner is left as part of its cause.
  for (const support::Error& cause : err.Causes()) {
    if (const support::Error* found = FindFinding(cause, depth + 1)) return found;
  }
  return nullptr;
}

std::string CauseText(const support::Error& cause) { return cause ? cause.Message() : std::string(); }

struct CatalogueEntry {
  std::string_view id;
  RuleInfo info;
};

// The size is spelled out, so a new rule needs the count raised too. Too many initialisers fail to
// compile, but a count that is too high leaves trailing entries with empty ids.
constexpr std::array<CatalogueEntry, 18> kCatalogue = {{
    {RuleValidationRequiredField,
     {"Missing required field.",
      "Required fields must be present in the document. Missing required fields cause validation to fail.",
      "Provide the required field in the document."}},
    {RuleValidationTypeMismatch,
     {"Type mismatch.",
      "Values must match the schema types defined in the document. Mismatched types can break tooling and validation.",
      "Update the value to match the schema type or adjust the schema."}},
    {RuleValidationDuplicateKey,
     {"Duplicate key.", "Duplicate keys are not allowed in objects. Remove duplicates to avoid parsing ambiguity.",
      "Remove or rename the duplicate key."}},
    {RuleValidationInvalidFormat,
     {"Invalid format.",
      "Values must match the specified format. Invalid formats can lead to runtime or interoperability issues.",
      "Use a value that conforms to the required format."}},
    {RuleValidationEmptyValue,
     {"Empty value.",
      "Values must not be empty when the field requires content. Empty values typically indicate missing data.",
      "Provide a non-empty value."}},
    {RuleValidationInvalidReference,
     {"Invalid reference.",
      "References must resolve to existing components or locations. Broken references prevent correct validation "
      "and resolution.",
      "Fix the $ref target or define the referenced component."}},
    {RuleValidationInvalidSyntax,
     {"Invalid syntax.", "Documents must be valid YAML or JSON. Syntax errors prevent parsing.",
      "Correct the syntax errors in the document."}},
    {RuleValidationInvalidSchema,
     {"Invalid schema.",
      "Schemas must be valid according to the OpenAPI/JSON Schema rules. Invalid schemas can make the document "
      "unusable for tooling.",
      "Correct schema keywords and values to match the OpenAPI/JSON Schema rules."}},
    {RuleValidationInvalidTarget,
     {"Invalid target.",
      "Validation targets must exist and be valid for the context. Invalid targets typically indicate a bad "
      "reference path.",
      "Point to a valid target or adjust the reference context."}},
    {RuleValidationAllowedValues,
     {"Value not allowed.",
      "Values must be one of the allowed values. Using disallowed values makes the document invalid.",
      "Use a value from the allowed set."}},
    {RuleValidationMutuallyExclusiveFields,
     {"Mutually exclusive fields.",
      "Mutually exclusive fields cannot be used together. Choose one of the conflicting fields.",
      "Remove one of the conflicting fields."}},
    {RuleValidationOperationNotFound,
     {"Operation not found.",
      "Referenced operations must exist in the document. Missing operations indicate a broken link.",
      "Add the operation or fix the reference."}},
    {RuleValidationOperationIdUnique,
     {"Duplicate operationId.",
      "Operation IDs must be unique across the document. Duplicate IDs cause conflicts in tooling.",
      "Assign unique operationId values."}},
    {RuleValidationOperationParameters,
     {"Invalid operation parameters.",
      "Operation parameters must be valid and correctly defined. Invalid parameters can break request handling.",
      "Fix parameter definitions and resolve invalid references."}},
    {RuleValidationSchemeNotFound,
     {"Security scheme not found.",
      "Referenced security schemes must be defined. Missing schemes make security requirements invalid.",
      "Define the security scheme or fix the scheme reference."}},
    {RuleValidationTagNotFound,
     {"Tag not found.",
      "Operation tags should be defined in the top-level tags array. Undefined tags make documentation "
      "inconsistent.",
      "Add the tag to the top-level tags array or fix the tag name."}},
    {RuleValidationSupportedVersion,
     {"Unsupported OpenAPI version.",
      "The document must use a supported OpenAPI version. Unsupported versions may not be parsed correctly.",
      "Update the document to a supported OpenAPI version."}},
    {RuleValidationCircularReference,
     {"Circular reference.",
      "Schemas must not contain circular references that cannot be resolved. Unresolvable cycles can break "
      "validation and tooling.",
      "Refactor schemas to break the reference cycle."}},
}};

// Zero means equal, which lets Compare test each result as a condition and fall through to the
// next field.
int CompareText(std::string_view a, std::string_view b) { return a == b ? 0 : (a < b ? -1 : 1); }

// What the ordering reads of a finding, computed once per finding rather than once per comparison.
struct SortKey {
  int line;
  int column;
  std::string_view severity;
  std::string_view rule;
  // Owned, unlike the neighbouring views, because the cause's text is produced by a call and
  // stored nowhere else in the finding.
  std::string message;
  std::string_view location;
  support::Error err;
};

int Compare(const SortKey& a, const SortKey& b) {
  if (a.line != b.line) return a.line - b.line;
  if (a.column != b.column) return a.column - b.column;
  if (int c = CompareText(a.severity, b.severity)) return c;
  if (int c = CompareText(a.rule, b.rule)) return c;
  if (int c = CompareText(a.message, b.message)) return c;
  return CompareText(a.location, b.location);
}

}  // namespace

// Interns the text: equal texts share one stored string, and the severity views that string
// instead of the caller's buffer, which may go away afterwards.
Severity::Severity(std::string_view text) {
  static std::mutex mu;
  static std::set<std::string, std::less<>> texts;  // node-based: views of its texts stay valid
  // Held across both the lookup and the insertion, since another thread may be adding a text to
  // the same set.
  std::lock_guard lock(mu);
  auto it = texts.find(text);
  if (it == texts.end()) it = texts.emplace(text).first;
  // Nothing erases from the set, so this view stays valid after the lock is released.
  text_ = *it;
}

// The match is exact and case-sensitive: "warning " with a trailing space, or a
// default-constructed severity, falls through to 2.
int Severity::Rank() const {
  if (text_ == "warning") return 1;
  if (text_ == "hint") return 0;
  return 2;
}

std::string Error::Message() const {
  std::string text = support::Sprintf("[%d:%d] %s %s %s", GetLineNumber(), GetColumnNumber(), Severity.String(), Rule,
                                      CauseText(UnderlyingError));
  // The location is appended to the finished text, so "[1:2] warning r c" becomes "[1:2] warning r
  // c (document: schemas/pet.yaml)".
  if (!DocumentLocation.empty()) text = support::Sprintf("%s (document: %s)", text, DocumentLocation);
  return text;
}

support::Error MakeError(Error finding) {
  // Copied out before the finding is moved; reading the cause from it in the same call as the move
  // could yield an emptied error.
  support::Error cause = finding.UnderlyingError;
  return support::Typed(std::move(finding), std::move(cause));
}

support::Error WithDocumentLocation(const support::Error& err, std::string location) {
  const support::Error* holder = FindFinding(err);
  if (holder == nullptr) return err;
  // The change is made on a copy, so other holders of the original error keep seeing its old
  // location. A location already present is replaced.
  Error copy = *support::As<Error>(*holder);
  copy.DocumentLocation = std::move(location);
  return MakeError(std::move(copy));
}

// Scans the table for an exact id. The pointer refers into the constant table, so callers may keep
// it.
const RuleInfo* GetRuleInfo(std::string_view rule) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.id == rule) return &e.info;
  }
  return nullptr;
}

support::Error NewTypeMismatchErrorArgs(std::string parent_name, std::string_view msg,
                                        std::span<const support::FormatArg> args) {
  TypeMismatchError e;
  // Without arguments the text bypasses the formatter, so a literal "%s" in it survives.
  e.Msg = args.empty() ? std::string(msg) : support::FormatArgs(msg, args);
  e.ParentName = std::move(parent_name);
  return support::Typed(std::move(e));
}

// The locating templates in the header also end here, with the node already chosen. Fix and
// DocumentLocation keep their empty defaults, and the rule is copied, so its view need not outlive
// the call.
support::Error NewNodeError(Severity severity, std::string_view rule, support::Error cause,
                            support::yaml::NodePtr node) {
  Error e;
  e.UnderlyingError = std::move(cause);
  e.Node = std::move(node);
  e.Severity = std::move(severity);
  e.Rule = std::string(rule);
  return MakeError(std::move(e));
}

void SortValidationErrors(std::vector<support::Error>& errs) {
  if (errs.empty()) return;
  std::vector<SortKey> findings;
  std::vector<support::Error> others;
  for (const support::Error& err : errs) {
    const support::Error* holder = FindFinding(err);
    if (holder == nullptr) {
      others.push_back(err);
      continue;
    }
    const Error& f = *support::As<Error>(*holder);
    // The rule and location are views into the finding's payload, so they may be read only while
    // that payload is alive. Storing *holder rather than err is what drops a wrapper.
    findings.push_back(SortKey{f.GetLineNumber(), f.GetColumnNumber(), f.Severity.String(), f.Rule,
                               CauseText(f.UnderlyingError), f.DocumentLocation, *holder});
  }
  // Sorting positions rather than the keys themselves keeps the instantiated sort small.
  std::vector<std::uint32_t> order(findings.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  // Stability matters for findings equal in all compared fields: they keep the order in which they
  // were reported.
  std::stable_sort(order.begin(), order.end(),
                   [&findings](std::uint32_t a, std::uint32_t b) { return Compare(findings[a], findings[b]) < 0; });
  std::size_t i = 0;
  // Moving starts only after the sort has finished with the keys. Each input went into exactly one
  // group, so the two loops together fill every slot of errs once.
  for (std::uint32_t k : order) errs[i++] = std::move(findings[k].err);
  for (support::Error& e : others) errs[i++] = std::move(e);
}

}  // namespace openapi::validation
