/*
 * Holds the linter's table of built-in rules and derives the two built-in rulesets from it. A row
 * carries the rule's metadata, its place in each ruleset and a function that makes the rule, so
 * ruleset membership is stored with the rule and not in a separate list. Catalogue hands out the
 * table as it stands, while RulesetIDs picks the rows with a nonzero place and orders them by it.
 * The table is a compile-time constant, so these functions share no mutable state.
 */
#include "openapi/openapi/linter/catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter {

namespace {

// The four texts include the patch number, whereas the 3.1 list has a single text with major and
// minor only. Code that reads the versions column therefore meets both forms. A further patch
// release in this line needs its own element, and the array size has to grow with it.
constexpr std::array<std::string_view, 4> kVersions30Texts = {"3.0.0", "3.0.1", "3.0.2", "3.0.3"};
// In the table this list belongs to oas3-no-nullable alone, and the 3.0 list to
// style-no-ref-siblings. The other rows leave the column as an empty span.
constexpr std::array<std::string_view, 1> kVersions31Texts = {"3.1"};
// The spans only point at the arrays above and copy nothing. Those arrays are at namespace scope,
// so they live as long as the program, and their addresses can be used in a constexpr table. A
// span over a local or temporary array would not serve here.
constexpr std::span<const std::string_view> kVersions30{kVersions30Texts};
constexpr std::span<const std::string_view> kVersions31{kVersions31Texts};

// Columns: id, rule type, category, default severity, fixes, versions, place in
// "recommended", place in "security", the rule's maker (null until the rule type exists).
constexpr std::array<CatalogueEntry, 62> kCatalogue = {{
    {"semantic-path-params", "PathParamsRule", "semantic", validation::SeverityError, true, {}, 1, 0, &MakeRule<rules::PathParamsRule>},
    {"semantic-path-declarations", "PathDeclarationsRule", "semantic", validation::SeverityError, false, {}, 2, 0, &MakeRule<rules::PathDeclarationsRule>},
    {"semantic-path-query", "PathQueryRule", "semantic", validation::SeverityError, false, {}, 3, 0, &MakeRule<rules::PathQueryRule>},
    {"semantic-typed-enum", "TypedEnumRule", "semantic", validation::SeverityWarning, false, {}, 4, 0, &MakeRule<rules::TypedEnumRule>},
    {"semantic-duplicated-enum", "DuplicatedEnumRule", "semantic", validation::SeverityWarning, true, {}, 5, 0, &MakeRule<rules::DuplicatedEnumRule>},
    {"semantic-no-eval-in-markdown", "NoEvalInMarkdownRule", "semantic", validation::SeverityError, false, {}, 6, 0, &MakeRule<rules::NoEvalInMarkdownRule>},
    {"style-oas3-api-servers", "OAS3APIServersRule", "style", validation::SeverityWarning, true, {}, 19, 0, &MakeRule<rules::OAS3APIServersRule>},
    {"style-no-ref-siblings", "NoRefSiblingsRule", "style", validation::SeverityWarning, false, kVersions30, 16, 0, &MakeRule<rules::NoRefSiblingsRule>},
    {"semantic-no-script-tags-in-markdown", "NoScriptTagsInMarkdownRule", "semantic", validation::SeverityError, false, {}, 7, 0, &MakeRule<rules::NoScriptTagsInMarkdownRule>},
    {"style-oas3-host-not-example", "OAS3HostNotExampleRule", "style", validation::SeverityWarning, true, {}, 17, 0, &MakeRule<rules::OAS3HostNotExampleRule>},
    {"semantic-operation-operation-id", "OperationIdRule", "semantic", validation::SeverityWarning, false, {}, 8, 0, &MakeRule<rules::OperationIdRule>},
    {"style-operation-success-response", "OperationSuccessResponseRule", "style", validation::SeverityWarning, false, {}, 14, 0, &MakeRule<rules::OperationSuccessResponseRule>},
    {"style-operation-error-response", "OperationErrorResponseRule", "style", validation::SeverityWarning, false, {}, 0, 0, &MakeRule<rules::OperationErrorResponseRule>},
    {"style-operation-tag-defined", "OperationTagDefinedRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::OperationTagDefinedRule>},
    {"style-operation-singular-tag", "OperationSingularTagRule", "style", validation::SeverityWarning, false, {}, 0, 0, &MakeRule<rules::OperationSingularTagRule>},
    {"style-operation-description", "OperationDescriptionRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::OperationDescriptionRule>},
    {"style-operation-tags", "OperationTagsRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::OperationTagsRule>},
    {"style-info-description", "InfoDescriptionRule", "style", validation::SeverityWarning, true, {}, 13, 0, &MakeRule<rules::InfoDescriptionRule>},
    {"style-info-contact", "InfoContactRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::InfoContactRule>},
    {"style-info-license", "InfoLicenseRule", "style", validation::SeverityHint, true, {}, 0, 0, &MakeRule<rules::InfoLicenseRule>},
    {"style-license-url", "LicenseURLRule", "style", validation::SeverityHint, true, {}, 0, 0, &MakeRule<rules::LicenseURLRule>},
    {"style-path-trailing-slash", "PathTrailingSlashRule", "style", validation::SeverityWarning, true, {}, 15, 0, &MakeRule<rules::PathTrailingSlashRule>},
    {"style-paths-kebab-case", "PathsKebabCaseRule", "style", validation::SeverityWarning, false, {}, 0, 0, &MakeRule<rules::PathsKebabCaseRule>},
    {"style-no-verbs-in-path", "NoVerbsInPathRule", "style", validation::SeverityWarning, false, {}, 0, 0, &MakeRule<rules::NoVerbsInPathRule>},
    {"style-tag-description", "TagDescriptionRule", "style", validation::SeverityHint, true, {}, 0, 0, &MakeRule<rules::TagDescriptionRule>},
    {"style-tags-alphabetical", "TagsAlphabeticalRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::TagsAlphabeticalRule>},
    {"style-contact-properties", "ContactPropertiesRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::ContactPropertiesRule>},
    {"style-openapi-tags", "OpenAPITagsRule", "style", validation::SeverityWarning, false, {}, 0, 0, &MakeRule<rules::OpenAPITagsRule>},
    {"style-component-description", "ComponentDescriptionRule", "style", validation::SeverityHint, true, {}, 0, 0, &MakeRule<rules::ComponentDescriptionRule>},
    {"semantic-unused-component", "UnusedComponentRule", "semantic", validation::SeverityWarning, true, {}, 12, 0, &MakeRule<rules::UnusedComponentRule>},
    {"semantic-operation-id-valid-in-url", "OperationIDValidInURLRule", "semantic", validation::SeverityError, false, {}, 10, 0, &MakeRule<rules::OperationIDValidInURLRule>},
    {"semantic-link-operation", "LinkOperationRule", "semantic", validation::SeverityError, false, {}, 11, 0, &MakeRule<rules::LinkOperationRule>},
    {"style-oas3-host-trailing-slash", "OAS3HostTrailingSlashRule", "style", validation::SeverityWarning, true, {}, 18, 0, &MakeRule<rules::OAS3HostTrailingSlashRule>},
    {"style-oas3-parameter-description", "OAS3ParameterDescriptionRule", "style", validation::SeverityWarning, true, {}, 0, 0, &MakeRule<rules::OAS3ParameterDescriptionRule>},
    {"semantic-no-ambiguous-paths", "NoAmbiguousPathsRule", "semantic", validation::SeverityError, false, {}, 9, 0, &MakeRule<rules::NoAmbiguousPathsRule>},
    {"style-description-duplication", "DescriptionDuplicationRule", "style", validation::SeverityWarning, false, {}, 20, 0, &MakeRule<rules::DescriptionDuplicationRule>},
    {"owasp-no-http-basic", "OwaspNoHttpBasicRule", "security", validation::SeverityError, false, {}, 21, 1, &MakeRule<rules::OwaspNoHttpBasicRule>},
    {"owasp-no-api-keys-in-url", "OwaspNoAPIKeysInURLRule", "security", validation::SeverityError, false, {}, 22, 2, &MakeRule<rules::OwaspNoAPIKeysInURLRule>},
    {"owasp-no-credentials-in-url", "OwaspNoCredentialsInURLRule", "security", validation::SeverityError, false, {}, 23, 3, &MakeRule<rules::OwaspNoCredentialsInURLRule>},
    {"owasp-auth-insecure-schemes", "OwaspAuthInsecureSchemesRule", "security", validation::SeverityError, false, {}, 24, 4, &MakeRule<rules::OwaspAuthInsecureSchemesRule>},
    {"owasp-define-error-responses-401", "OwaspDefineErrorResponses401Rule", "security", validation::SeverityWarning, true, {}, 0, 6, &MakeRule<rules::OwaspDefineErrorResponses401Rule>},
    {"owasp-define-error-responses-500", "OwaspDefineErrorResponses500Rule", "security", validation::SeverityWarning, true, {}, 0, 7, &MakeRule<rules::OwaspDefineErrorResponses500Rule>},
    {"owasp-define-error-responses-429", "OwaspDefineErrorResponses429Rule", "security", validation::SeverityWarning, true, {}, 0, 8, &MakeRule<rules::OwaspDefineErrorResponses429Rule>},
    {"owasp-security-hosts-https-oas3", "OwaspSecurityHostsHttpsOAS3Rule", "security", validation::SeverityError, true, {}, 25, 5, &MakeRule<rules::OwaspSecurityHostsHttpsOAS3Rule>},
    {"owasp-define-error-validation", "OwaspDefineErrorValidationRule", "security", validation::SeverityWarning, true, {}, 0, 9, &MakeRule<rules::OwaspDefineErrorValidationRule>},
    {"owasp-protection-global-unsafe", "OwaspProtectionGlobalUnsafeRule", "security", validation::SeverityError, false, {}, 0, 10, &MakeRule<rules::OwaspProtectionGlobalUnsafeRule>},
    {"owasp-protection-global-unsafe-strict", "OwaspProtectionGlobalUnsafeStrictRule", "security", validation::SeverityHint, false, {}, 0, 11, &MakeRule<rules::OwaspProtectionGlobalUnsafeStrictRule>},
    {"owasp-protection-global-safe", "OwaspProtectionGlobalSafeRule", "security", validation::SeverityHint, false, {}, 0, 12, &MakeRule<rules::OwaspProtectionGlobalSafeRule>},
    {"owasp-rate-limit", "OwaspRateLimitRule", "security", validation::SeverityError, false, {}, 0, 13, &MakeRule<rules::OwaspRateLimitRule>},
    {"owasp-rate-limit-retry-after", "OwaspRateLimitRetryAfterRule", "security", validation::SeverityError, true, {}, 0, 14, &MakeRule<rules::OwaspRateLimitRetryAfterRule>},
    {"owasp-no-numeric-ids", "OwaspNoNumericIDsRule", "security", validation::SeverityError, false, {}, 0, 15, &MakeRule<rules::OwaspNoNumericIDsRule>},
    {"owasp-jwt-best-practices", "OwaspJWTBestPracticesRule", "security", validation::SeverityError, true, {}, 0, 16, &MakeRule<rules::OwaspJWTBestPracticesRule>},
    {"owasp-array-limit", "OwaspArrayLimitRule", "security", validation::SeverityError, true, {}, 0, 17, &MakeRule<rules::OwaspArrayLimitRule>},
    {"owasp-string-limit", "OwaspStringLimitRule", "security", validation::SeverityError, true, {}, 0, 18, &MakeRule<rules::OwaspStringLimitRule>},
    {"owasp-string-restricted", "OwaspStringRestrictedRule", "security", validation::SeverityError, false, {}, 0, 19, &MakeRule<rules::OwaspStringRestrictedRule>},
    {"owasp-integer-format", "OwaspIntegerFormatRule", "security", validation::SeverityError, true, {}, 0, 20, &MakeRule<rules::OwaspIntegerFormatRule>},
    {"owasp-integer-limit", "OwaspIntegerLimitRule", "security", validation::SeverityError, true, {}, 0, 21, &MakeRule<rules::OwaspIntegerLimitRule>},
    {"owasp-no-additional-properties", "OwaspNoAdditionalPropertiesRule", "security", validation::SeverityError, true, {}, 0, 22, &MakeRule<rules::OwaspNoAdditionalPropertiesRule>},
    {"owasp-additional-properties-constrained", "OwaspAdditionalPropertiesConstrainedRule", "security", validation::SeverityHint, true, {}, 0, 23, &MakeRule<rules::OwaspAdditionalPropertiesConstrainedRule>},
    {"oas3-no-nullable", "OAS3NoNullableRule", "schemas", validation::SeverityWarning, true, kVersions31, 0, 0, &MakeRule<rules::OAS3NoNullableRule>},
    {"oas3-example-missing", "OAS3ExampleMissingRule", "style", validation::SeverityHint, false, {}, 0, 0, &MakeRule<rules::OAS3ExampleMissingRule>},
    {"oas-schema-check", "OASSchemaCheckRule", "schemas", validation::SeverityError, false, {}, 0, 0, &MakeRule<rules::OASSchemaCheckRule>},
}};

}  // namespace

// The id becomes the fragment of the documentation page, so "semantic-path-query" gives the page
// followed by "#semantic-path-query". The id is used as passed: it is neither looked up in the
// table nor escaped, and an empty id leaves a bare "#" at the end.
std::string RuleLink(std::string_view id) { return std::string(kRuleDocumentationPage) + "#" + std::string(id); }

// The span views the static table, so it stays valid for the whole run and costs no copy. Rows
// come in table order, which differs from the order of either ruleset. They are filled by
// position: swapping the two adjacent place numbers still compiles but moves a rule between
// rulesets. The type name is plain text beside the maker's template argument, so renaming a rule
// type means changing both. The array size, 62, must grow with an added row, or the compiler
// rejects the extra initializer.
std::span<const CatalogueEntry> Catalogue() { return kCatalogue; }

// Returns the ids of one ruleset in the order of its place numbers. With all_rows false, rows
// without a maker are dropped, so the result names only rules that can be built; with true they
// are kept. Every row now has a maker, so both settings give the same list: 25 ids for Recommended
// and 23 for the other ruleset.
std::vector<std::string> RulesetIDs(BuiltinRuleset which, bool all_rows) {
  // The place goes first in the pair because the sort below compares pairs from left to right. The
  // ids are views into the table's own text, so nothing is copied while collecting.
  std::vector<std::pair<int, std::string_view>> members;
  for (const CatalogueEntry& row : kCatalogue) {
    // Any value other than Recommended selects the Security column, so a third ruleset would need
    // its own branch here as well as its own column.
    const int place = which == BuiltinRuleset::Recommended ? row.Recommended : row.Security;
    // Places count from 1, and 0 means that the rule is not a member. For instance,
    // style-info-contact has 0 in both columns and appears in neither ruleset, while
    // owasp-no-http-basic has 21 and 1 and appears in both.
    if (place == 0 || (!all_rows && row.Make == nullptr)) continue;
    members.emplace_back(place, row.ID);
  }
  // Table order is not ruleset order. The row for style-oas3-api-servers is the seventh, but its
  // place 19 puts it between style-oas3-host-trailing-slash (18) and style-description-duplication
  // (20). Places are distinct within each column; if two rows shared one, the id would decide, so
  // the result does not depend on how the sort treats equal places. Gaps in the numbering do no
  // harm, but putting a rule in the middle means renumbering those after it.
  std::sort(members.begin(), members.end());
  std::vector<std::string> ids;
  ids.reserve(members.size());
  // The place has done its work in the sort and is dropped. Each id is copied into a string, so
  // the caller owns the result independently of the table.
  for (const auto& [place, id] : members) ids.emplace_back(id);
  return ids;
}

}  // namespace openapi::openapi::linter
