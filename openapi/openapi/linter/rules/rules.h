// The built-in OpenAPI rule types, one per catalogue row (catalogue.h), each defined in a
// source file of its own named after its id. Every type is a stateless value: `Run` reads the
// document and its index and never fails (rule.h).
#pragma once

#include <string>
#include <vector>

#include "openapi/openapi/linter/rules/rule.h"

namespace openapi::openapi::linter::rules {

// Declares one rule class: a default constructor and an override of Run, both defined in the
// rule's own source file, where the constructor hands the constant texts to Base. The class is
// final and adds no data members, so a run has nowhere to keep state except its local variables.
// The expansion ends without a semicolon, which each use supplies, and the macro is undefined
// after the last use so that it does not leak into including files. A new rule needs a line here
// and both definitions, or linking fails once the type is constructed.
#define VANTOREL_BUILTIN_RULE(Type, Base)                                                  \
  class Type final : public Base {                                                         \
   public:                                                                                 \
    Type();                                                                                \
    std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info, \
                                    const engine::RuleConfig& config) const override;      \
  }

// paths
VANTOREL_BUILTIN_RULE(PathParamsRule, FixingRule);
// The second argument decides which interfaces the rule offers. BuiltinRule brings the how-to-fix
// text but not FixAvailableProvider; FixingRule adds that interface and answers true for the type
// as a whole. A single finding of a FixingRule can still come without a fix, because the fix
// argument of Finding defaults to null.
VANTOREL_BUILTIN_RULE(PathDeclarationsRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(PathQueryRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(PathTrailingSlashRule, FixingRule);
VANTOREL_BUILTIN_RULE(PathsKebabCaseRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(NoVerbsInPathRule, BuiltinRule);
// Compares the paths of a document with one another instead of judging each alone: /users/{id} and
// /users/{name} both reduce to /users/{} and give one finding, placed at the later path item. No
// fix is attached, which matches the BuiltinRule base.
VANTOREL_BUILTIN_RULE(NoAmbiguousPathsRule, BuiltinRule);

// enum and nullable
VANTOREL_BUILTIN_RULE(DuplicatedEnumRule, FixingRule);
VANTOREL_BUILTIN_RULE(TypedEnumRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OAS3NoNullableRule, FixingRule);

// schemas
VANTOREL_BUILTIN_RULE(OASSchemaCheckRule, BuiltinRule);

// components
VANTOREL_BUILTIN_RULE(ComponentDescriptionRule, FixingRule);
VANTOREL_BUILTIN_RULE(UnusedComponentRule, FixingRule);

// operations
VANTOREL_BUILTIN_RULE(LinkOperationRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationIdRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationIDValidInURLRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationDescriptionRule, FixingRule);
VANTOREL_BUILTIN_RULE(OperationErrorResponseRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationSingularTagRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationSuccessResponseRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OperationTagDefinedRule, FixingRule);
VANTOREL_BUILTIN_RULE(OperationTagsRule, FixingRule);

// descriptions and markdown
VANTOREL_BUILTIN_RULE(DescriptionDuplicationRule, BuiltinRule);
// Searches descriptions for the literal text eval( and makes one finding for each node the search
// returns. It attaches no fix, so the how-to-fix text is the only help the user gets.
VANTOREL_BUILTIN_RULE(NoEvalInMarkdownRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(NoScriptTagsInMarkdownRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(NoRefSiblingsRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OAS3ParameterDescriptionRule, FixingRule);

// examples
VANTOREL_BUILTIN_RULE(OAS3ExampleMissingRule, BuiltinRule);

// info, servers and tags
VANTOREL_BUILTIN_RULE(InfoContactRule, FixingRule);
VANTOREL_BUILTIN_RULE(InfoDescriptionRule, FixingRule);
VANTOREL_BUILTIN_RULE(InfoLicenseRule, FixingRule);
VANTOREL_BUILTIN_RULE(LicenseURLRule, FixingRule);
VANTOREL_BUILTIN_RULE(ContactPropertiesRule, FixingRule);
VANTOREL_BUILTIN_RULE(OAS3HostNotExampleRule, FixingRule);
VANTOREL_BUILTIN_RULE(OAS3HostTrailingSlashRule, FixingRule);
VANTOREL_BUILTIN_RULE(OAS3APIServersRule, FixingRule);
VANTOREL_BUILTIN_RULE(OpenAPITagsRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(TagDescriptionRule, FixingRule);
VANTOREL_BUILTIN_RULE(TagsAlphabeticalRule, FixingRule);

// OWASP error responses
VANTOREL_BUILTIN_RULE(OwaspDefineErrorResponses401Rule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspDefineErrorResponses429Rule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspDefineErrorResponses500Rule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspDefineErrorValidationRule, FixingRule);

// OWASP rate limits
VANTOREL_BUILTIN_RULE(OwaspRateLimitRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspRateLimitRetryAfterRule, FixingRule);

// OWASP schema limits
VANTOREL_BUILTIN_RULE(OwaspArrayLimitRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspStringLimitRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspStringRestrictedRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspIntegerFormatRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspIntegerLimitRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspNoAdditionalPropertiesRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspAdditionalPropertiesConstrainedRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspNoNumericIDsRule, BuiltinRule);

// OWASP authentication and transport
VANTOREL_BUILTIN_RULE(OwaspAuthInsecureSchemesRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspNoHttpBasicRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspJWTBestPracticesRule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspNoAPIKeysInURLRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspNoCredentialsInURLRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspSecurityHostsHttpsOAS3Rule, FixingRule);
VANTOREL_BUILTIN_RULE(OwaspProtectionGlobalSafeRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspProtectionGlobalUnsafeRule, BuiltinRule);
VANTOREL_BUILTIN_RULE(OwaspProtectionGlobalUnsafeStrictRule, BuiltinRule);

#undef VANTOREL_BUILTIN_RULE

}  // namespace openapi::openapi::linter::rules
