/*
 * Reads the Terraform, wrapped-attribute, jq transform and testing settings from an object's
 * extension map. The Terraform and wrapped-attribute readers share one path: an empty map or
 * absent key gives an empty result, otherwise the node found goes to a file-local parser whose
 * error comes back wrapped. The transform reader validates in place and reports findings tied to
 * the node. The testing readers resolve the key name and leave decoding and the default to
 * getExtensionValue.
 */
#include "generator/internal/extensions/terraform.h"

#include <cstdlib>

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/operation.h"
#include "support/jq/jq.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

// Ties each field to its YAML key for yaml::Decode. Keys outside this list do not fail the decode.
VANTOREL_RECORD(TerraformCustomDefault, "extensions.TerraformCustomDefault", VANTOREL_FIELD(Imports, "yaml:imports"),
                VANTOREL_FIELD(SchemaDefinition, "yaml:schemaDefinition"));
// The extension itself is never decoded through these keys: parseTerraformIgnore takes a scalar
// and sets both fields itself.
VANTOREL_RECORD(TerraformIgnore, "extensions.TerraformIgnore", VANTOREL_FIELD(DataModel, "yaml:dataModel"),
                VANTOREL_FIELD(Schema, "yaml:schema"));

namespace {

namespace yaml = support::yaml;

// Adds the shared prefix, so a list under an alias key reads "failed to parse extension value:
// unsupported YAML node kind: 2".
support::Error Wrapped(const support::Error& err) { return support::Errorf("failed to parse extension value: %w", err); }

// Null and empty text stay distinct: a null scalar gives nullopt, while '' gives an engaged empty
// string.
support::Result<std::optional<std::string>> parseOptionalText(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Scalar) return std::unexpected(UnsupportedKind(node));
  if (IsNullScalar(node)) return std::optional<std::string>();
  return std::optional<std::string>(node.Value);
}

support::Result<std::shared_ptr<TerraformCustomDefault>> parseTerraformCustomDefault(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Mapping) return std::unexpected(UnsupportedKind(node));
  auto out = std::make_shared<TerraformCustomDefault>();
  if (support::Error err = yaml::Decode(node, *out)) {
    return std::unexpected(support::Errorf("failed to decode mapping node: %w", err));
  }
  // Decoding accepts a mapping without schemaDefinition and leaves the field empty, so this one
  // check refuses both a missing key and an empty value.
  if (out->SchemaDefinition.empty()) return std::unexpected(support::New("schemaDefinition must be a non-empty string"));
  return out;
}

support::Result<std::shared_ptr<TerraformIgnore>> parseTerraformIgnore(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Scalar) return std::unexpected(UnsupportedKind(node));
  std::string text;
  if (support::Error err = yaml::Decode(node, text)) return std::unexpected(support::Errorf("failed to parse string: %w", err));
  // Booleans are tried first and set both fields alike; the one other accepted word, "schema",
  // sets Schema alone. The text "dataModel" is therefore an error, not the mirror case.
  if (auto b = ParseBool(text)) return std::make_shared<TerraformIgnore>(TerraformIgnore{.DataModel = *b, .Schema = *b});
  if (text == "schema") return std::make_shared<TerraformIgnore>(TerraformIgnore{.DataModel = false, .Schema = true});
  return std::unexpected(support::Errorf("invalid string value for x-vantorel-terraform-ignore extension: %s", text));
}

// ParseBool decides on the raw scalar text, so "t" is true while "yes" is refused. The inner error
// quotes the offending text.
support::Result<std::optional<bool>> parseTerraformWriteOnly(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Scalar) return std::unexpected(UnsupportedKind(node));
  if (auto b = ParseBool(node.Value)) return std::optional<bool>(*b);
  return std::unexpected(
      support::Errorf("failed to parse boolean value: %w", support::Errorf("parsing %q: not a boolean", node.Value)));
}

}  // namespace

// The record is copy-constructed, so the clone owns its own Imports vector and can grow without
// touching the source.
std::shared_ptr<TerraformCustomDefault> Clone(const TerraformCustomDefault* d) { return d ? d->Clone() : nullptr; }
std::shared_ptr<TerraformIgnore> Clone(const TerraformIgnore* i) { return i ? i->Clone() : nullptr; }

// An outer success holding nullopt means the key is absent or null; only a value of the wrong kind
// is an error.
support::Result<std::optional<std::string>> Extensions::HandleTerraformAliasToExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<std::string>();
  auto [node, found] = findExtension(ext, Extension::TerraformAliasTo);
  if (!found || !node) return std::optional<std::string>();
  auto v = parseOptionalText(*node);
  if (!v) return std::unexpected(Wrapped(v.error()));
  return v;
}

support::Result<std::shared_ptr<TerraformCustomDefault>> Extensions::HandleTerraformCustomDefaultExtension(
    const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<TerraformCustomDefault>();
  auto [node, found] = findExtension(ext, Extension::TerraformCustomDefault);
  if (!found || !node) return std::shared_ptr<TerraformCustomDefault>();
  auto v = parseTerraformCustomDefault(*node);
  if (!v) return std::unexpected(Wrapped(v.error()));
  return v;
}

support::Result<std::shared_ptr<TerraformIgnore>> Extensions::HandleTerraformIgnoreExtension(
    const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<TerraformIgnore>();
  auto [node, found] = findExtension(ext, Extension::TerraformIgnore);
  if (!found || !node) return std::shared_ptr<TerraformIgnore>();
  auto v = parseTerraformIgnore(*node);
  if (!v) return std::unexpected(Wrapped(v.error()));
  return v;
}

support::Result<std::optional<bool>> Extensions::HandleTerraformWriteOnlyExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<bool>();
  auto [node, found] = findExtension(ext, Extension::TerraformWriteOnly);
  if (!found || !node) return std::optional<bool>();
  auto v = parseTerraformWriteOnly(*node);
  if (!v) return std::unexpected(Wrapped(v.error()));
  return v;
}

support::Result<std::optional<std::string>> Extensions::HandleWrappedAttributeExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<std::string>();
  auto [node, found] = findExtension(ext, Extension::WrappedAttribute);
  if (!found || !node) return std::optional<std::string>();
  auto v = parseOptionalText(*node);
  if (!v) return std::unexpected(Wrapped(v.error()));
  return v;
}

// The caller picks the direction through `which`, which selects both the key looked up and the
// name put in each message. Checks run from shape to content, so the first broken rule is the one
// reported.
support::Result<std::optional<TransformerConfig>> Extensions::HandleTransformExtension(const ExtensionMap* ext,
                                                                                       Extension which) const {
  using Out = std::optional<TransformerConfig>;
  if (::openapi::extensions::Len(ext) == 0) return Out();
  auto [node, found] = findExtension(ext, which);
  if (!found || !node) return Out();
  const std::string name(Name(which));
  if (node->Kind != yaml::Kind::Mapping) return std::unexpected(Invalid(name + " must be a mapping with a 'jq' field", node));
  std::map<std::string, std::string> fields;
  // The whole mapping is decoded as text to text before jq is looked up, so {jq: {a: 1}} fails
  // here rather than at the parser. Extra text keys are allowed.
  if (yaml::Decode(node, fields)) return std::unexpected(Invalid(name + " must be a valid mapping", node));
  auto jq = fields.find("jq");
  if (jq == fields.end()) return std::unexpected(Invalid(name + " requires a 'jq' field", node));
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  std::string_view expr = jq->second;
  const auto b = expr.find_first_not_of(kSpace);
  // Trims both ends. For two spaces, a 13-character expression and two spaces, b is 2 and the last
  // kept index 14, giving length 14 - 2 + 1 = 13. All-blank text has no b and becomes empty. The
  // view points into `fields`, which must outlive it.
  expr = b == std::string_view::npos ? std::string_view() : expr.substr(b, expr.find_last_not_of(kSpace) - b + 1);
  if (expr.empty()) return std::unexpected(Invalid(name + " jq expression cannot be empty", node));
  auto query = support::jq::Parse(expr);
  if (!query) {
    return std::unexpected(Invalid(name + ": '" + std::string(expr) + "' is an invalid jq expression: " +
                                       query.error().Message(),
                                   node));
  }
  // Stores the parser's printed form rather than the input, so spelling differences the printer
  // evens out do not reach the config.
  return Out(TransformerConfig{.Type = "jq", .Config = query->String()});
}

// Gives nullopt when the key is absent, the flag when it is a boolean, and otherwise whether a
// list names this generator. With Target "go" and Template "gov2", [python, go] gives true; when
// VANTOREL_DEBUG is exactly "true" the template is compared instead, and only a list with gov2
// matches.
support::Result<std::optional<bool>> Extensions::IsTestingEnabled(const ExtensionMap* ext) const {
  const char* debug = std::getenv("VANTOREL_DEBUG");
  const std::string& wanted = debug && std::string_view(debug) == "true" ? target_.Template : target_.Target;
  if (::openapi::extensions::Len(ext) == 0) return std::optional<bool>();
  const std::string_view name = GetResolvedName(Extension::Test);
  auto flag = getExtensionValue<std::optional<bool>>(name, ext, std::nullopt);
  if (flag) return flag;
  // Only a decode mismatch leads to the list attempt; any other error is returned as it is. If the
  // list fails too, its error is the one reported.
  if (!support::Is(flag.error(), errors::ErrExtensionUnmarshal)) return flag;
  auto list = getExtensionValue<std::vector<std::string>>(name, ext, {});
  if (!list) return std::unexpected(list.error());
  for (const auto& t : *list) {
    if (t == wanted) return std::optional<bool>(true);
  }
  return std::optional<bool>(false);
}

support::Result<std::string> Extensions::GetTestID(const ::openapi::openapi::Operation* op) const {
  // A null operation turns into a null map, which counts as length zero and yields an empty id.
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::string();
  return getExtensionValue<std::string>(GetResolvedName(Extension::TestInternalID), ext, "");
}

// Absent directives give an empty list, so callers cannot tell a missing key from an empty one.
support::Result<std::vector<std::string>> Extensions::GetTestDirectives(const ExtensionMap* ext) const {
  return getExtensionValue<std::vector<std::string>>(GetResolvedName(Extension::TestInternalDirectives), ext, {});
}

support::Result<bool> Extensions::IsTestIgnored(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return false;
  return getExtensionValue<bool>(GetResolvedName(Extension::TestIgnore), ext, false);
}

}  // namespace generator::extensions
