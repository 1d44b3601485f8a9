/*
 * Validates a security scheme in two steps: first the checks that belong to its type, then
 * warnings for keys in the source which that type does not use. Values are read from the
 * high-level object, while the core twin tells whether a key was given and where a finding points.
 * The warnings come from two tables, one of keys and one of types, matched by column index, so the
 * two must change together. A type outside the five gets one finding and no warnings.
 */
#include "openapi/openapi/security_scheme.h"

#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Findings;
using detail::Present;
using S = core::SecurityScheme;

VANTOREL_RECORD(SecurityScheme, "openapi.SecurityScheme", VANTOREL_BASE(marshaller::Model<core::SecurityScheme>, ""),
                VANTOREL_FIELD(Type, "key:type"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, "key:in"), VANTOREL_FIELD(Scheme, "key:scheme"),
                VANTOREL_FIELD(BearerFormat, "key:bearerFormat"), VANTOREL_FIELD(Flows, "key:flows"),
                VANTOREL_FIELD(OpenIdConnectUrl, "key:openIdConnectUrl"),
                VANTOREL_FIELD(OAuth2MetadataUrl, "key:oauth2MetadataUrl"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(Extensions, "key:extensions"));

// The fallback object is not stored, so extensions added to it do not reach the scheme.
std::shared_ptr<extensions::Extensions> SecurityScheme::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

namespace {

// Absent and empty count alike, so an http scheme with scheme: '' is told that the key is
// required.
bool Empty(const std::optional<std::string>& s) { return !s || s->empty(); }
bool Empty(const std::optional<SecuritySchemeIn>& s) { return !s || s->empty(); }

// The seven keys a type may leave unused, in the table's column order, and the type that uses each.
struct Column {
  std::string_view key;
  std::string_view valid_for;
  // Function pointers let one table serve members whose node types differ.
  bool (*present)(const S&);
  support::yaml::NodePtr (*value_node)(const S&, const support::yaml::NodePtr& root);
};
// Tells whether the key was given, whatever its value: name: '' under mutualTLS still draws a
// warning.
template <auto M>
bool Has(const S& c) {
  return (c.*M).Present;
}
template <auto M>
support::yaml::NodePtr ValueNode(const S& c, const support::yaml::NodePtr& root) {
  return (c.*M).GetValueNodeOrRoot(root);
}
#define VANTOREL_COLUMN_(KEY, FOR, MEMBER) {KEY, FOR, &Has<&S::MEMBER>, &ValueNode<&S::MEMBER>}
constexpr Column kColumns[] = {
    VANTOREL_COLUMN_("name", "apiKey", Name),
    VANTOREL_COLUMN_("in", "apiKey", In),
    VANTOREL_COLUMN_("scheme", "http", Scheme),
    VANTOREL_COLUMN_("bearerFormat", "http", BearerFormat),
    VANTOREL_COLUMN_("flows", "oauth2", Flows),
    VANTOREL_COLUMN_("openIdConnectUrl", "openIdConnect", OpenIdConnectUrl),
    VANTOREL_COLUMN_("oauth2MetadataUrl", "oauth2", OAuth2MetadataUrl),
};
#undef VANTOREL_COLUMN_
// Per type, which columns it does not use (1 = not used).
struct Row {
  std::string_view type;
  // Flag i speaks of kColumns[i], and the loop in getUnusedFields runs to the size of kColumns. A
  // new column therefore needs a larger array here and a flag in each row, since a flag left out
  // would be zero and count as used.
  bool unused[7];
};
// For oauth2 the zeros stand at indexes 4 and 6, flows and oauth2MetadataUrl; mutualTLS uses none
// of the seven.
constexpr Row kRows[] = {
    {SecuritySchemaTypeAPIKey, {0, 0, 1, 1, 1, 1, 1}},
    {SecuritySchemaTypeHTTP, {1, 1, 0, 0, 1, 1, 1}},
    {SecuritySchemaTypeMutualTLS, {1, 1, 1, 1, 1, 1, 1}},
    {SecuritySchemaTypeOAuth2, {1, 1, 1, 1, 0, 1, 0}},
    {SecuritySchemaTypeOpenIDConnect, {1, 1, 1, 1, 1, 0, 1}},
};

}  // namespace

std::vector<UnusedField> getUnusedFields(std::string_view type, const core::SecurityScheme& c) {
  std::vector<UnusedField> out;
  for (const Row& row : kRows) {
    // The comparison is exact, so APIKEY matches no row and the result stays empty.
    if (row.type != type) continue;
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      const Column& col = kColumns[i];
      if (!row.unused[i] || !col.present(c)) continue;
      support::Error cause = support::New("securityScheme." + std::string(col.key) + " is not used for type=" +
                                          std::string(type) + " (only valid for type=" + std::string(col.valid_for) +
                                          ")");
      // The value lookup falls back on the root, so without a root the warning is made with no
      // node.
      const support::yaml::NodePtr root = c.GetRootNode();
      out.push_back({std::string(col.key), v::NewNodeError(v::SeverityWarning, v::RuleValidationAllowedValues,
                                                           std::move(cause), root ? col.value_node(c, root) : nullptr)});
    }
  }
  return out;
}

std::vector<support::Error> SecurityScheme::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  Findings findings;
  const S* c = detail::CoreOf(*this);
  // Without a type nothing below runs, not even the warnings, as there is no row to judge the keys
  // by.
  if (Present(c, &S::Type)) {
    const std::string_view type = Type.str();
    // An empty type is given but names no type: the unknown-type finding below.
    bool known = true;
    // mutualTLS needs no key of its own, but has an empty branch in this chain so that it does not
    // fall through to the unknown-type finding.
    if (type == SecuritySchemaTypeHTTP) {
      if (Empty(Scheme))
        AddFinding(findings, v::RuleValidationRequiredField,
                   support::New("`securityScheme.scheme` is required for type=http"), c, &S::Scheme);
    } else if (type == SecuritySchemaTypeAPIKey) {
      if (Empty(Name))
        AddFinding(findings, v::RuleValidationRequiredField,
                   support::New("`securityScheme.name` is required for type=apiKey"), c, &S::Name);
      if (Empty(In)) {
        // An empty value gets this finding alone; the check of allowed values runs only on a value
        // that is there. That check is case-sensitive, so Header is refused.
        AddFinding(findings, v::RuleValidationRequiredField,
                   support::New("`securityScheme.in` is required for type=apiKey"), c, &S::In);
      } else if (*In != SecuritySchemeIn(SecuritySchemeInQuery) && *In != SecuritySchemeIn(SecuritySchemeInHeader) &&
                 *In != SecuritySchemeIn(SecuritySchemeInCookie)) {
        AddFinding(findings, v::RuleValidationAllowedValues,
                   support::Errorf("securityScheme.in must be one of [`%s`] for type=apiKey",
                                   std::string("header, query, cookie")),
                   c, &S::In);
      }
    } else if (type == SecuritySchemaTypeOAuth2) {
      // Flows are validated only for this type. Under http a password flow with nothing in it
      // gives just the warning that flows is unused.
      if (Present(c, &S::Flows) && Flows)
        detail::Append(findings, Flows->Validate(ctx, opts));
      else
        AddFinding(findings, v::RuleValidationRequiredField,
                   support::New("`securityScheme.flows` is required for type=oauth2"), c, &S::Flows);
      // The metadata URL is optional, so an empty one passes and only a malformed one is reported,
      // after the findings of the flows.
      if (Present(c, &S::OAuth2MetadataUrl) && !Empty(OAuth2MetadataUrl))
        if (auto parsed = support::url::Parse(*OAuth2MetadataUrl); !parsed)
          AddFinding(findings, v::RuleValidationInvalidFormat,
                     support::Errorf("`securityScheme.oauth2MetadataUrl` is not a valid uri: %w", parsed.error()), c,
                     &S::OAuth2MetadataUrl);
    } else if (type == SecuritySchemaTypeMutualTLS) {
    } else if (type == SecuritySchemaTypeOpenIDConnect) {
      // Unlike the metadata URL of oauth2, this one is required, so an empty value takes the else
      // branch and is reported as missing.
      if (Present(c, &S::OpenIdConnectUrl) && !Empty(OpenIdConnectUrl)) {
        if (auto parsed = support::url::Parse(*OpenIdConnectUrl); !parsed)
          AddFinding(findings, v::RuleValidationInvalidFormat,
                     support::Errorf("`securityScheme.openIdConnectUrl` is not a valid uri: %w", parsed.error()), c,
                     &S::OpenIdConnectUrl);
      } else {
        AddFinding(findings, v::RuleValidationRequiredField,
                   support::New("`securityScheme.openIdConnectUrl` is required for type=openIdConnect"), c,
                   &S::OpenIdConnectUrl);
      }
    } else {
      known = false;
      AddFinding(findings, v::RuleValidationAllowedValues,
                 support::Errorf("securityScheme.type must be one of [`%s`]",
                                 std::string("apiKey, http, mutualTLS, oauth2, openIdConnect")),
                 c, &S::Type);
    }
    // Warnings follow the type's own findings. The core is dereferenced here, so without one they
    // are skipped.
    if (known && c)
      for (auto& unused : getUnusedFields(type, *c)) findings.push_back(std::move(unused.Finding));
  }
  // Called last, so that it gets the complete list, warnings included.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
