/*
 * Maps each known extension to its canonical key and to the key a document really uses, and holds
 * the small node and error helpers that readers share. The one mutable state here is `rewrites_`:
 * HandleRewriteExtension fills it from the document, after which GetResolvedName looks up
 * canonical to document key, while Canonical goes the opposite way for the merge and identity
 * checks. Lookups made before that step see canonical names only.
 */
#include "generator/internal/extensions/extensions.h"

#include <array>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

namespace {

// Indexed by the numeric value of `Extension`, so entry order must match the enum: Retries = 1
// picks the second string. A missing entry would still compile and leave an empty name at the end.
constexpr std::array<std::string_view, ExtensionCount> kNames = {
    "x-vantorel-usage-example",
    "x-vantorel-retries",
    "x-vantorel-server-id",
    "x-vantorel-name-override",
    "x-vantorel-include",
    "x-vantorel-ignore",
    "x-vantorel-globals",
    "x-vantorel-globals-hidden",
    "x-vantorel-example",
    "x-vantorel-group",
    "x-vantorel-enums",
    "x-vantorel-enum-descriptions",
    "x-vantorel-enum-format",
    "x-vantorel-deprecation-replacement",
    "x-vantorel-deprecation-message",
    "x-vantorel-pagination",
    "x-vantorel-type-override",
    "x-vantorel-errors",
    "x-vantorel-error-message",
    "x-vantorel-extension-rewrite",
    "x-vantorel-docs",
    "x-vantorel-test",
    "x-vantorel-test-internal-directives",
    "x-vantorel-test-internal-id",
    "x-vantorel-test-ignore",
    "x-vantorel-test-server",
    "x-vantorel-docs-rate-limits",
    "x-vantorel-max-method-params",
    "x-vantorel-example-unset",
    "x-vantorel-unknown-values",
    "x-vantorel-flatten-request",
    "x-vantorel-timeout",
    "x-vantorel-sse-sentinel",
    "x-vantorel-transform-from-api",
    "x-vantorel-transform-to-api",
    "x-vantorel-custom-security-scheme",
    "x-vantorel-param-encoding-override",
    "x-vantorel-webhooks",
    "x-vantorel-react-hook",
    "x-vantorel-mcp",
    "x-vantorel-token-endpoint-authentication",
    "x-vantorel-entity",
    "x-vantorel-entity-description",
    "x-vantorel-entity-operation",
    "x-vantorel-entity-operations",
    "x-vantorel-entity-version",
    "x-vantorel-match",
    "x-vantorel-terraform-alias-to",
    "x-vantorel-terraform-custom-default",
    "x-vantorel-terraform-ignore",
    "x-vantorel-terraform-write-only",
    "x-vantorel-response-filter",
    "x-vantorel-token-endpoint-additional-properties",
    "x-vantorel-wrapped-attribute",
    "x-vantorel-sse-overload",
    "x-vantorel-overridable-scopes",
    "x-vantorel-polling",
    "x-vantorel-entity-missing-codes",
    "x-vantorel-allow-empty-value",
    "x-vantorel-model-namespace",
    "x-vantorel-discriminator",
    "x-vantorel-base64-input-mode",
    "x-vantorel-exports",
    "x-vantorel-go-optional-method-arguments",
};

// The trailing hyphen is part of the test, so a key such as "x-vantorelfoo" does not count.
constexpr std::string_view kPrefix = "x-vantorel-";

}  // namespace

std::string_view Name(Extension e) {
  const auto v = static_cast<std::uint64_t>(e);
  // The value is unsigned, so one upper bound check covers every out-of-range cast, 64 included.
  return v < kNames.size() ? kNames[v] : std::string_view();
}

const ExtensionMap* SchemaExtensions(const JSONSchema* schema) {
  if (!schema || schema->IsBool() || !schema->GetSchema()) return nullptr;
  // The pointer is borrowed from the schema, which must outlive its use.
  return schema->GetSchema()->Extensions.get();
}

bool IsNullScalar(const support::yaml::Node& node) {
  // A node tagged "!!str" with an empty value is an empty string, not null; an untagged "~" is not
  // null either.
  return node.Tag == "!!null" || (node.Value.empty() && node.Tag.empty());
}

// Matching is exact: "yes", "tRUE" or " true" give nullopt, which callers can tell apart from a
// real false.
std::optional<bool> ParseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

support::Error UnsupportedKind(const support::yaml::Node& node) {
  return support::Errorf("unsupported YAML node kind: %v", static_cast<std::uint32_t>(node.Kind));
}

support::Error Invalid(std::string message, support::yaml::NodePtr node, support::Error cause) {
  return errors::MakeError(errors::ValidationError{.Message = std::move(message),
                                                   .Node = std::move(node),
                                                   .Cause = std::move(cause),
                                                   .Severity = errors::SeverityError});
}

HandleRewriteExtensionOption WithDocumentExtensions(std::shared_ptr<const ExtensionMap> extensions) {
  // The closure shares ownership of the map and copies the pointer on each call, so one option can
  // be applied repeatedly.
  return [extensions = std::move(extensions)](HandleRewriteExtensionOptions& o) { o.Extensions = extensions; };
}

std::string_view Extensions::GetResolvedName(Extension e) const {
  const std::string_view canonical = Name(e);
  if (!rewrites_.empty()) {
    if (auto it = rewrites_.find(canonical); it != rewrites_.end()) return it->second;
  }
  return canonical;
}

support::Error Extensions::HandleRewriteExtension(std::initializer_list<HandleRewriteExtensionOption> options) {
  return HandleRewriteExtension(std::vector<HandleRewriteExtensionOption>(options));
}

support::Error Extensions::HandleRewriteExtension(const std::vector<HandleRewriteExtensionOption>& options) {
  HandleRewriteExtensionOptions o;
  for (const auto& option : options) {
    // Options run in order, so a later one overwrites the same field; calling an empty
    // std::function would throw.
    if (option) option(o);
  }
  using Rewrites = std::map<std::string, std::string>;
  const std::string_view key = Name(Extension::ExtensionRewrite);
  Rewrites read;
  // A map with entries takes precedence: if it lacks the rewrite key, the result is empty and the
  // node is not consulted.
  if (::openapi::extensions::Len(o.Extensions.get()) > 0) {
    auto value = getExtensionValue<Rewrites>(key, o.Extensions.get(), Rewrites{});
    if (!value) return value.error();
    read = std::move(*value);
  } else if (o.Node) {
    if (support::Error err = support::yaml::Decode(o.Node, read)) {
      return Invalid("failed to unmarshal " + std::string(key), o.Node, errors::ErrExtensionUnmarshal.Wrap(err));
    }
  } else {
    return {};
  }
  // Reached only after a successful read, so a decoding failure leaves the earlier rewrites
  // intact.
  if (!read.empty()) rewrites_ = {read.begin(), read.end()};
  return {};
}

namespace {

// The canonical name of `key`: the rewrite it replaces, or the key itself.
std::string_view Canonical(const std::map<std::string, std::string, std::less<>>& rewrites, std::string_view key) {
  // The map is keyed by canonical name, so the reverse lookup is a linear scan; if two names share
  // a replacement, the alphabetically first wins.
  for (const auto& [canonical, replacement] : rewrites) {
    if (replacement == key) return canonical;
  }
  return key;
}

}  // namespace

// With "x-vantorel-retries" rewritten to "x-retries", the key "x-retries" is mergable; without
// that rewrite it fails the prefix test.
bool Extensions::IsExtensionMergable(std::string_view key) const {
  const std::string_view name = Canonical(rewrites_, key);
  if (name == Name(Extension::Include) || name == Name(Extension::NameOverride) ||
      name == Name(Extension::ModelNamespace) || name == Name(Extension::Exports)) {
    return false;
  }
  return name.starts_with(kPrefix);
}

// Differs from the merge check in that name overrides and model namespaces do identify a schema,
// though they are not merged.
bool Extensions::IsExtensionIdentifying(std::string_view key) const {
  const std::string_view name = Canonical(rewrites_, key);
  if (name == Name(Extension::Include) || name == Name(Extension::Exports)) return false;
  return name.starts_with(kPrefix);
}

std::pair<support::yaml::NodePtr, bool> Extensions::findExtension(const ExtensionMap* ext, Extension e) const {
  if (!ext) return {nullptr, false};
  const std::string_view name = GetResolvedName(e);
  support::yaml::NodePtr found;
  bool ok = false;
  // Returning true continues the walk and false ends it at the match. The separate flag lets a key
  // holding a null node still count as found.
  ext->All()([&](const std::string& key, const support::yaml::NodePtr& node) {
    if (key != name) return true;
    found = node;
    ok = true;
    return false;
  });
  return {found, ok};
}

}  // namespace generator::extensions
