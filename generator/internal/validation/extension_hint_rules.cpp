/*
 * Checks operations, their parameters and the document root for the generator's extensions, and
 * returns findings placed on YAML nodes. Each rule hands its fixed texts to the base class and
 * does its work in `Run`, which keeps no state between calls. The pagination and deprecation rules
 * walk the operations in the index, while the retries rule judges the document as a whole. Small
 * helpers read extensions and look up replacement names for them.
 */
#include "generator/internal/validation/extension_hint_rules.h"

#include <memory>
#include <span>
#include <string>

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace ext = ::generator::extensions;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;

// The severity here is the rule's default; `Run` also passes a severity with each finding, so a
// change to one needs the same change in the other.
constexpr RuleTexts kPaginationTexts{
    .ID = "generator-pagination",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Detect pagination patterns and suggest pagination extensions.",
    .Description = "Detect operations that appear to support pagination based on request and response patterns. This "
                   "drives pagination helpers in generated SDKs.",
    .HowToFix = "Add the x-vantorel-pagination extension to operations that support pagination parameters.",
};
constexpr RuleTexts kRetriesTexts{
    .ID = "generator-retries",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Ensure retries are configured for safe operations.",
    .Description = "Retries should be configured for operations that are safe to retry. This enables resilient SDK "
                   "behavior without hidden failures.",
    .HowToFix = "Configure retries using the x-vantorel-retries extension globally or per operation.",
};
// `Description` stays empty here because `ValidateDeprecation::Description` builds that text at
// run time from the extension names.
constexpr RuleTexts kDeprecationTexts{
    .ID = "generator-validate-deprecation",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate deprecation extensions and replacement references.",
    .Description = "",
    .HowToFix = "Set deprecated: true when using deprecation extensions and ensure replacement operation IDs or "
                "parameter names exist.",
};

// These keys are used to look extensions up, while the messages take their names from `ext::Name`.
// The two spellings have to agree, or a finding would name a different extension from the one that
// was read.
constexpr std::string_view kReplacementKey = "x-vantorel-deprecation-replacement";
constexpr std::string_view kMessageKey = "x-vantorel-deprecation-message";

// Tests for presence alone, so an extension with the value `{}` counts as set. It is a template
// because the document, operations and parameters each carry their own `Extensions`, which may be
// null.
template <class T>
bool HasExtension(const T& object, std::string_view key) {
  return object.Extensions && object.Extensions->Has(std::string(key));
}

// The extension's value read as a text; empty when it is absent or no scalar.
template <class T>
std::string TextExtension(const T& object, std::string_view key) {
  if (!object.Extensions) return {};
  auto [node, ok] = object.Extensions->Get(std::string(key));
  // A list or map gives the empty text, and the deprecation rule then skips its lookup: `[b]` is
  // not reported as a missing replacement.
  if (!ok || !node || node->Kind != support::yaml::Kind::Scalar) return {};
  return node->Value;
}

// Compares ids exactly over all indexed operations, including the one that asks, so an operation
// may name itself as its replacement. It is a linear scan, run for deprecated operations that name
// a replacement.
bool operationIDExists(const oas::IndexList<oas::Operation>& ops, std::string_view id) {
  for (const auto* e : ops)
    if (e && e->Node && e->Node->OperationID && *e->Node->OperationID == id) return true;
  return false;
}

// Looks in the given list and nowhere else. Entries that are null or have no object are passed
// over, so they can't satisfy a replacement.
bool parameterNameExists(std::span<const std::shared_ptr<oas::ReferencedParameter>> params, std::string_view name) {
  for (const auto& ref : params) {
    auto p = ref ? ref->GetObject() : nullptr;
    if (p && p->GetName() == name) return true;
  }
  return false;
}

}  // namespace

Pagination::Pagination() : GenerationRule(kPaginationTexts) {}

// Gives at most one hint per operation, however many paging parameters it has.
std::vector<support::Error> Pagination::Run(const support::Context&, const DocumentInfo& info,
                                            const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node) continue;
    const oas::Operation& op = *e->Node;
    bool candidate = false;
    // One exact match is enough. `Page` and `pageSize` don't count, and neither do parameters
    // declared on the path, since the operation's own list is what is read.
    for (const auto& ref : op.GetParameters()) {
      auto p = ref ? ref->GetObject() : nullptr;
      if (p && (p->GetName() == "page" || p->GetName() == "limit")) {
        candidate = true;
        break;
      }
    }
    // An operation that already has the extension, even with an empty value, is left alone. One
    // without a root node is skipped because the finding needs a place to point to.
    if (!candidate || HasExtension(op, "x-vantorel-pagination") || !op.GetRootNode()) continue;
    out.push_back(Finding(SeverityHint,
                          "pagination might be supported by this operation - consider adding `x-vantorel-pagination` "
                          "extension",
                          op.GetRootNode()));
  }
  return out;
}

Retries::Retries() : GenerationRule(kRetriesTexts) {}

// Returns one hint for the whole document or none at all, placed on the document root.
std::vector<support::Error> Retries::Run(const support::Context&, const DocumentInfo& info,
                                         const engine::RuleConfig&) const {
  if (!info.Document) return {};
  const oas::OpenAPI& doc = *info.Document;
  if (HasExtension(doc, "x-vantorel-retries")) return {};
  if (info.Index) {
    // A single operation with the extension silences the hint for the document, even if other
    // operations have none.
    for (const auto* e : info.Index->Operations)
      if (e && e->Node && HasExtension(*e->Node, "x-vantorel-retries")) return {};
  }
  if (!doc.GetRootNode()) return {};
  return {Finding(SeverityHint,
                  "retries should be configured - consider adding `x-vantorel-retries` extension globally or "
                  "per-operation",
                  doc.GetRootNode())};
}

ValidateDeprecation::ValidateDeprecation() : GenerationRule(kDeprecationTexts) {}

std::string ValidateDeprecation::Description() const {
  return support::Sprintf(
      "Ensure correct usage of %s and %s extensions. Deprecations should provide a replacement and consistent "
      "messaging.",
      ext::Name(ext::Extension::DeprecationReplacement), ext::Name(ext::Extension::DeprecationMessage));
}

// Visits each operation and then its parameters, so findings come out in that order. The
// `deprecated` flag is judged separately for the operation and for each parameter; one does not
// stand in for the other.
std::vector<support::Error> ValidateDeprecation::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const std::string_view replacement = ext::Name(ext::Extension::DeprecationReplacement);
  const std::string_view message = ext::Name(ext::Extension::DeprecationMessage);
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node) continue;
    const oas::Operation& op = *e->Node;
    // A missing `deprecated` counts as false.
    const bool deprecated = op.Deprecated.value_or(false);
    const NodePtr root = op.GetRootNode();
    // The flag is checked before the target. A replacement on an operation that isn't deprecated
    // yields that one error, and its id is not looked up until the flag is set.
    if (HasExtension(op, kReplacementKey)) {
      if (!deprecated) {
        out.push_back(Finding(SeverityError,
                              support::Sprintf("operation must have a `deprecated` property set to `true` to use `%s`", replacement),
                              root));
      } else if (std::string id = TextExtension(op, kReplacementKey); !id.empty() && !operationIDExists(info.Index->Operations, id)) {
        out.push_back(Finding(SeverityError,
                              support::Sprintf("`%s` not found, operation with id `%s` doesn't exist", replacement, id), root));
      }
    }
    // Independent of the replacement check: an operation that carries both extensions without
    // being deprecated gets two errors.
    if (HasExtension(op, kMessageKey) && !deprecated) {
      out.push_back(Finding(SeverityError,
                            support::Sprintf("operation must have a `deprecated` property set to `true` to use `%s`", message),
                            root));
    }
    // Parameters are checked even when the operation itself passed or failed, because nothing
    // above leaves the loop early.
    for (const auto& ref : op.GetParameters()) {
      auto p = ref ? ref->GetObject() : nullptr;
      if (!p) continue;
      const NodePtr node = p->GetRootNode();
      const bool pDeprecated = p->Deprecated.value_or(false);
      // Same order as for operations, but the replacement must be a parameter in this operation's
      // own list. One declared on the path, such as `onPath`, is reported as not existing.
      if (HasExtension(*p, kReplacementKey)) {
        if (!pDeprecated) {
          out.push_back(Finding(SeverityError,
                                support::Sprintf("parameter must have a `deprecated` property set to `true` to use `%s`", replacement),
                                node));
        } else if (std::string name = TextExtension(*p, kReplacementKey); !name.empty() && !parameterNameExists(op.GetParameters(), name)) {
          out.push_back(Finding(SeverityError,
                                support::Sprintf("`%s` not found, parameter with name `%s` doesn't exist", replacement, name),
                                node));
        }
      }
      if (HasExtension(*p, kMessageKey) && !pDeprecated) {
        out.push_back(Finding(SeverityError,
                              support::Sprintf("parameter must have a `deprecated` property set to `true` to use `%s`", message),
                              node));
      }
    }
  }
  return out;
}

}  // namespace generator::validation
