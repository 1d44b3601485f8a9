/*
 * Turns single `x-vantorel-*` entries of an extension map into typed values, giving a default or
 * an empty optional when the entry is missing. Simple readers resolve the key with GetResolvedName
 * and leave lookup and decoding to getExtensionValue or its validating twin. Readers that depend
 * on the kind of YAML node fetch it with findExtension and parse it themselves. Name overrides of
 * a document and of an operation share handleNameOverrideExtension, which checks entries before
 * handing them out. Failures come back as the error side of support::Result, so a malformed value
 * stays distinct from a missing one.
 */
#include "generator/internal/extensions/naming.h"

#include <re2/re2.h>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

// Ties members to the YAML keys that yaml::Decode fills them from. With `{title: T, position: 2}`
// Title and Position are set, and the other members keep the struct's defaults.
VANTOREL_RECORD(UsageExampleConfig, "extensions.UsageExampleConfig", VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Position, "key:position"),
                VANTOREL_FIELD(Tags, "key:tags"));
VANTOREL_RECORD(Comment, "extensions.Comment", VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"));
VANTOREL_RECORD(MatchConfig, "extensions.MatchConfig", VANTOREL_FIELD(Path, "key:path"),
                VANTOREL_FIELD(UsePriorState, "key:usePriorState"));
// The two Global members are read from keys without that prefix, so renaming a member must leave
// its key text alone. Name and Node have no key of their own: the readers below set them by hand,
// Name from a scalar value and Node from the extension's value node.
VANTOREL_RECORD(NameOverride, "extensions.NameOverride", VANTOREL_FIELD(OperationId, "key:operationId"),
                VANTOREL_FIELD(GlobalMethodNameOverride, "key:methodNameOverride"),
                VANTOREL_FIELD(ParameterName, "key:parameterName"),
                VANTOREL_FIELD(GlobalParameterNameOverride, "key:parameterNameOverride"),
                VANTOREL_FIELD(Name, "yaml:-"), VANTOREL_FIELD(Node, "yaml:-"));

namespace {

namespace yaml = support::yaml;
using Ext = Extension;

// The anchors and the `+` demand at least one character from the set and nothing else: `models.v1`
// matches, `a/b` does not. A leading digit passes here, which is why validateModelNamespace tests
// for it separately.
const re2::RE2 kModelNamespacePattern(R"(^[a-zA-Z0-9_\-\.]+$)");

// Returns a view into the caller's text, so the result lives no longer than that text. Blank input
// has no first non-space character and gives an empty view before the length is computed.
std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

// A null server becomes a null extension map, so it takes the same path as a server without the
// extension.
support::Result<std::string> Extensions::GetServerID(const ::openapi::openapi::Server* server) const {
  const ExtensionMap* ext = server ? server->Extensions.get() : nullptr;
  return getExtensionValue<std::string>(GetResolvedName(Ext::ServerID), ext, "");
}

support::Result<bool> Extensions::IncludeSchema(const JSONSchema* schema) const {
  const ExtensionMap* ext = SchemaExtensions(schema);
  if (!ext) return false;
  return getExtensionValue<bool>(GetResolvedName(Ext::Include), ext, false);
}

// Hands out the raw value node instead of a decoded value, since an example may have any YAML
// shape. Callers must expect a null pointer when there is none.
yaml::NodePtr Extensions::GetSecuritySchemeExample(const ::openapi::openapi::SecurityScheme* scheme) const {
  if (!scheme || ::openapi::extensions::Len(scheme->Extensions.get()) == 0) return nullptr;
  return findExtension(scheme->Extensions.get(), Ext::Example).first;
}

support::Result<std::string> Extensions::GetDeprecationReplacement(const ExtensionMap* ext) const {
  return getExtensionValue<std::string>(GetResolvedName(Ext::DeprecationReplacement), ext, "");
}

// The default text is used twice: for an empty map, which returns early, and as the fallback when
// the map has entries but not this key.
support::Result<std::string> Extensions::GetDeprecationMessage(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::string(DefaultDeprecationMessage);
  return getExtensionValue<std::string>(GetResolvedName(Ext::DeprecationMessage), ext,
                                        std::string(DefaultDeprecationMessage));
}

support::Result<Comments> Extensions::GetCustomDocs(const ExtensionMap* ext) const {
  return getExtensionValue<Comments>(GetResolvedName(Ext::Docs), ext, Comments{});
}

// The optional keeps "not set" apart from a number, so `null` and a missing key both come back
// empty while `4` comes back as 4.
support::Result<std::optional<std::int64_t>> Extensions::GetMaxMethodParams(const ExtensionMap* ext) const {
  return getExtensionValue<std::optional<std::int64_t>>(GetResolvedName(Ext::MaxMethodParams), ext, std::nullopt);
}

// Three outcomes matter to callers: true, an explicit false, and no value. Folding the last two
// together would lose a setting that was written out as false.
support::Result<std::optional<bool>> Extensions::GetFlattenRequest(const ExtensionMap* ext) const {
  return getExtensionValue<std::optional<bool>>(GetResolvedName(Ext::FlattenRequest), ext, std::nullopt);
}

support::Result<bool> Extensions::GetSSEOverload(const ExtensionMap* ext) const {
  return getExtensionValue<bool>(GetResolvedName(Ext::SSEOverload), ext, false);
}

support::Result<bool> Extensions::IsUsageExample(const ExtensionMap* ext) const {
  auto [node, found] = findExtension(ext, Ext::UsageExample);
  if (!found || !node) return false;
  // Any value but false and null; the value is looked at as a generic YAML value, so only a
  // real boolean false (not the word "no") counts as false.
  const yaml::Node* n = node.get();
  // Steps through aliases and document wrappers to the value they stand for, because the tests on
  // kind and tag below would otherwise look at the wrapper. An empty document ends the walk with
  // null, which counts as true below.
  while (n && (n->Kind == yaml::Kind::Alias || n->Kind == yaml::Kind::Document)) {
    n = n->Kind == yaml::Kind::Alias ? n->Alias().get() : (n->Content.empty() ? nullptr : n->Content[0].get());
  }
  // Mappings and sequences count as a usage example without being decoded. GetUsageConfig is the
  // one that reports a shape it cannot read.
  if (!n || n->Kind != yaml::Kind::Scalar) return true;
  if (n->Tag == "!!null") return false;
  // The tag decides, not the text: `false` carries the bool tag and yields false, while `no` is a
  // plain string here and yields true.
  if (n->Tag == "!!bool") {
    bool v = true;
    if (!yaml::Decode(*n, v) && !v) return false;
  }
  return true;
}

support::Result<UsageExampleConfig> Extensions::GetUsageConfig(const ExtensionMap* ext) const {
  const std::string_view name = GetResolvedName(Ext::UsageExample);
  UsageExampleConfig out;
  support::Error failure;
  if (!ext) return out;
  // The callback returns true to go on to the next entry and false to stop, so the search ends at
  // the first entry with this key and a non-null node. Results leave through `out` and `failure`,
  // since the return value is taken by the loop control.
  ext->All()([&](const std::string& key, const yaml::NodePtr& node) {
    if (key != name || !node) return true;
    bool flag = false;
    // A bare `true` asks for an example without details, so the default record stands. This has to
    // come before the record decode, which expects a mapping.
    if (!yaml::Decode(node, flag) && flag) return false;
    UsageExampleConfig config;
    // Decodes into a local record and moves it to `out` on success only, so a half-filled config
    // is not left behind. The error wraps ErrExtensionUnmarshal, which lets callers test for it
    // with support::Is.
    if (support::Error err = yaml::Decode(node, config)) {
      failure = Invalid("failed to unmarshal " + std::string(Name(Ext::UsageExample)), node,
                        errors::ErrExtensionUnmarshal.Wrap(err));
    } else {
      out = std::move(config);
    }
    return false;
  });
  if (failure) return std::unexpected(failure);
  return out;
}

// Accepts one group name or a list and returns the names with the node they came from. `users`
// gives {"users"} and `[a, b]` gives {"a", "b"}; a missing or null value gives no names and a null
// node.
support::Result<std::pair<std::vector<std::string>, yaml::NodePtr>> Extensions::GetGroupsWithNode(
    const ::openapi::openapi::Operation* op) const {
  using Out = std::pair<std::vector<std::string>, yaml::NodePtr>;
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return Out{};
  auto [node, found] = findExtension(ext, Ext::Group);
  if (!found) return Out{};
  const std::string_view name = GetResolvedName(Ext::Group);
  // The string form is tried first, as an optional, so that `null` is seen as "no group" and ends
  // here without reaching the list decode.
  auto single = getExtensionValue<std::optional<std::string>>(name, ext, std::nullopt);
  if (single) {
    if (!*single) return Out{};
    return Out{{std::move(**single)}, node};
  }
  // Only a failed decode means the value may be a list. Any other error is passed on, since a
  // second attempt would hide it.
  if (!support::Is(single.error(), errors::ErrExtensionUnmarshal)) return std::unexpected(single.error());
  auto list = getExtensionValue<std::vector<std::string>>(name, ext, {});
  if (!list) return std::unexpected(list.error());
  return Out{std::move(*list), node};
}

// Drops the node for callers that need just the names; moving is fine because `groups` is a local
// that ends here.
support::Result<std::vector<std::string>> Extensions::GetGroups(const ::openapi::openapi::Operation* op) const {
  auto groups = GetGroupsWithNode(op);
  if (!groups) return std::unexpected(groups.error());
  return std::move(groups->first);
}

// The order picks the message: the empty text would also fail the pattern, but gets its own error
// first. It also guarantees that `(*ns)[0]` exists for the digit test, where `1abc` is turned down
// after passing the pattern.
support::Error validateModelNamespace(const std::optional<std::string>& ns) {
  if (!ns) return {};
  if (ns->empty()) return ErrModelNamespaceEmpty;
  if (!re2::RE2::FullMatch(*ns, kModelNamespacePattern)) return ErrModelNamespaceInvalid;
  if ((*ns)[0] >= '0' && (*ns)[0] <= '9') return ErrModelNamespaceStartsWithNumber;
  return {};
}

// Absent and null both end as an empty string. An explicit `''` does not, because the optional
// lets the validator tell it from null and reject it.
support::Result<std::string> Extensions::GetModelNamespace(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::string();
  auto ns = getExtensionValueWithValidation<std::optional<std::string>>(GetResolvedName(Ext::ModelNamespace), ext,
                                                                       std::nullopt, validateModelNamespace);
  if (!ns) return std::unexpected(ns.error());
  return ns->value_or("");
}

// The validator applies to a value that is present: a missing key returns the empty default, while
// an explicit `''` or `object` fails with ErrTypeOverrideOnlyAny.
support::Result<std::string> Extensions::TypeOverride(const ExtensionMap* ext) const {
  return getExtensionValueWithValidation<std::string>(GetResolvedName(Ext::TypeOverride), ext, "",
                                                      [](const std::string& v) -> support::Error {
                                                        if (v != "any") return ErrTypeOverrideOnlyAny;
                                                        return {};
                                                      });
}

support::Result<std::optional<std::string>> Extensions::GetGoOptionalMethodArguments(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<std::string>();
  return getExtensionValueWithValidation<std::optional<std::string>>(
      GetResolvedName(Ext::GoOptionalMethodArguments), ext, std::nullopt,
      [](const std::optional<std::string>& v) -> support::Error {
        // An empty optional passes, so null means "not set". The comparison is exact, and a newly
        // supported word has to be added both here and to the message below.
        if (!v || *v == GoOptionalMethodArgumentsPointers || *v == GoOptionalMethodArgumentsMethodOptions ||
            *v == GoOptionalMethodArgumentsSharedOptions) {
          return {};
        }
        return support::Errorf("%s: value is not allowed (supported: %s, %s, %s)", *v,
                               GoOptionalMethodArgumentsPointers, GoOptionalMethodArgumentsSharedOptions,
                               GoOptionalMethodArgumentsMethodOptions);
      });
}

// The fallback is used only when the override is missing. An override of `''` is returned as the
// empty string, not replaced by `name`.
support::Result<std::string> Extensions::GetResolvedSchemaName(const ExtensionMap* ext, const std::string& name) const {
  if (::openapi::extensions::Len(ext) == 0) return name;
  return getExtensionValue<std::string>(GetResolvedName(Ext::NameOverride), ext, name);
}

// Looks for an override on the reference itself first, then on the schema it resolves to. With
// `prop` as the property name and `Renamed` on the target, a plain reference gives `Renamed` when
// nameOverrideFeb2026 is off and `prop` when it is on; a property that is not a reference gives
// `Renamed` either way.
support::Result<std::string> Extensions::GetPropertyName(const JSONSchema* property, const JSONSchema* resolved,
                                                         const std::string& propertyName,
                                                         bool nameOverrideFeb2026) const {
  const bool isRef = property && property->IsReference();
  if (isRef) {
    if (const ExtensionMap* own = SchemaExtensions(property); ::openapi::extensions::Len(own) > 0) {
      auto v = getExtensionValue<std::string>(GetResolvedName(Ext::NameOverride), own, propertyName);
      if (!v) return v;
      // The fallback passed in was propertyName, so an equal result is taken as "no override here"
      // and the search goes on. An override that repeats the property name is therefore treated
      // like a missing one.
      if (*v != propertyName) return v;
    }
    if (nameOverrideFeb2026) return propertyName;
  }
  return GetResolvedSchemaName(SchemaExtensions(resolved), propertyName);
}

// Reads a truth word as a plain yes or no, and any other scalar as a comma-separated list of
// target names. Null gives an empty optional.
support::Result<std::optional<bool>> Extensions::parseIgnore(const yaml::Node& node) const {
  if (node.Kind != yaml::Kind::Scalar) return std::unexpected(UnsupportedKind(node));
  if (IsNullScalar(node)) return std::optional<bool>();
  // Truth words win over target names, so this must precede the list scan: `0` means false for
  // every target.
  if (auto truth = ParseBool(node.Value)) return std::optional<bool>(*truth);
  std::string_view rest = node.Value;
  while (true) {
    const auto comma = rest.find(',');
    // For `python, typescript` and target `typescript`, the first piece is `python`; the comma at
    // index 6 makes remove_prefix drop 7 characters, and ` typescript` is trimmed and matches. On
    // the last piece `comma` is npos and substr takes the rest.
    if (Trim(rest.substr(0, comma)) == target_.Target) return std::optional<bool>(true);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return std::optional<bool>(false);
}

support::Result<std::optional<bool>> Extensions::HandleIgnoreExtension(const ExtensionMap* ext) const {
  auto [node, found] = findExtension(ext, Ext::Ignore);
  if (!found || !node) return std::optional<bool>();
  auto v = parseIgnore(*node);
  if (!v) return std::unexpected(support::Errorf("failed to parse extension value: %w", v.error()));
  return v;
}

// Folds "no value" into false. Use HandleIgnoreExtension where an explicit false must differ from
// a missing mark.
support::Result<bool> Extensions::Ignore(const ExtensionMap* ext) const {
  auto v = HandleIgnoreExtension(ext);
  if (!v) return std::unexpected(v.error());
  return v->value_or(false);
}

support::Result<std::optional<MatchConfig>> parseMatch(const yaml::Node& node) {
  switch (node.Kind) {
    case yaml::Kind::Mapping: {
      MatchConfig config;
      if (support::Error err = yaml::Decode(node, config)) {
        return std::unexpected(support::Errorf("failed to decode match config: %w", err));
      }
      // `{usePriorState: false}` alone says nothing about how to match and is refused. Presence of
      // Path is what counts, so a path together with false is accepted.
      if (!config.Path && !config.UsePriorState) {
        return std::unexpected(
            support::New("x-vantorel-match object must specify either 'path' or 'usePriorState: true'"));
      }
      return std::optional<MatchConfig>(std::move(config));
    }
    case yaml::Kind::Scalar:
      if (IsNullScalar(node)) return std::optional<MatchConfig>();
      // Scalar text is taken as the path exactly as written, whatever type YAML would give it:
      // `id` yields Path "id" with UsePriorState false.
      return std::optional<MatchConfig>(MatchConfig{.Path = node.Value, .UsePriorState = false});
    default:
      return std::unexpected(UnsupportedKind(node));
  }
}

support::Result<std::optional<MatchConfig>> Extensions::HandleMatchExtension(const ExtensionMap* ext) const {
  auto [node, found] = findExtension(ext, Ext::Match);
  if (!found || !node) return std::optional<MatchConfig>();
  auto v = parseMatch(*node);
  if (!v) return std::unexpected(support::Errorf("failed to parse extension value: %w", v.error()));
  return v;
}

// Stops at the first bad entry, and an empty list passes. Errors point at `node`, the whole
// extension value, not at the entry that failed.
support::Error validateNameOverrides(const std::vector<NameOverride>& overrides, const yaml::NodePtr& node,
                                     bool scalarForm) {
  const std::string n(Name(Ext::NameOverride));
  for (const auto& o : overrides) {
    if (scalarForm) {
      if (o.Name.empty()) return Invalid("Value is required for " + n, node);
      continue;
    }
    // A list entry needs a new name and something to apply it to. Empty strings count as missing,
    // because the members are plain strings.
    if (o.GlobalMethodNameOverride.empty() && o.GlobalParameterNameOverride.empty()) {
      return Invalid(support::Sprintf("Either %s.parameterNameOverride or %s.methodNameOverride is required", n, n),
                     node);
    }
    if (o.OperationId.empty() && o.ParameterName.empty()) {
      return Invalid(support::Sprintf("Either %s.parameterName or %s.operationId is required", n, n), node);
    }
  }
  return {};
}

support::Result<std::vector<NameOverride>> ParseGlobalNameOverrideExtension(const yaml::NodePtr& node) {
  std::vector<NameOverride> list;
  if (support::Error err = yaml::Decode(node, list)) {
    return std::unexpected(Invalid("failed to unmarshal " + std::string(Name(Ext::NameOverride)), node, err));
  }
  if (support::Error err = validateNameOverrides(list, node, false)) return std::unexpected(err);
  // Every entry shares the node of the whole list, so a position taken from Node is that of the
  // list.
  for (auto& o : list) o.Node = node;
  return list;
}

support::Result<std::optional<std::vector<NameOverride>>> Extensions::handleNameOverrideExtension(
    const ExtensionMap* ext, bool scalarForm) const {
  using Out = std::optional<std::vector<NameOverride>>;
  if (::openapi::extensions::Len(ext) == 0) return Out();
  auto [node, found] = findExtension(ext, Ext::NameOverride);
  if (!found || !node) return Out();
  if (scalarForm) {
    NameOverride o;
    // A mapping or sequence leaves Name empty, which makes the check below answer with "Value is
    // required" instead of a decode error.
    o.Name = node->Kind == yaml::Kind::Scalar ? node->Value : std::string();
    o.Node = node;
    std::vector<NameOverride> list{std::move(o)};
    if (support::Error err = validateNameOverrides(list, node, true)) return std::unexpected(err);
    return Out(std::move(list));
  }
  auto list = ParseGlobalNameOverrideExtension(node);
  if (!list) return std::unexpected(list.error());
  return Out(std::move(*list));
}

support::Result<std::vector<NameOverride>> Extensions::HandleGlobalNameOverrideExtensions(
    const ::openapi::openapi::OpenAPI* doc) const {
  auto list = handleNameOverrideExtension(doc ? doc->Extensions.get() : nullptr, false);
  if (!list) return std::unexpected(list.error());
  return list->value_or(std::vector<NameOverride>{});
}

support::Result<std::optional<NameOverride>> Extensions::HandleOperationMethodNameExtension(
    const ::openapi::openapi::Operation* op) const {
  if (!op) return std::optional<NameOverride>();
  auto list = handleNameOverrideExtension(op->Extensions.get(), true);
  if (!list) return std::unexpected(list.error());
  if (!*list || (*list)->empty()) return std::optional<NameOverride>();
  const NameOverride& first = (**list)[0];
  // Only the text and node are carried over; the operation's own ID is added so the result can be
  // used without the operation. The Global members stay empty in this form.
  NameOverride out;
  out.OperationId = op->GetOperationID();
  out.Name = first.Name;
  out.Node = first.Node;
  return std::optional<NameOverride>(std::move(out));
}

}  // namespace generator::extensions
