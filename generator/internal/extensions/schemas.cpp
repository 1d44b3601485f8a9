/*
 * Reads schema, enum and error-status extensions out of an extension map into typed values, and
 * merges and matches error status codes. Simple values go through getExtensionValue or its
 * validating form, which take a fallback for an absent key. The other readers fetch the node with
 * findExtension and interpret it themselves, several of them to attach the node to the error they
 * return. Enum texts take the longest path: enumTexts tries a list first, then DecodeEnumMap,
 * which types each key through DecodeEnumKey. An absent extension is an ordinary answer, not an
 * error.
 */
#include "generator/internal/extensions/schemas.h"

#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

VANTOREL_RECORD(Errors, "extensions.Errors", VANTOREL_FIELD(StatusCodes, "key:statusCodes yaml:statusCodes"),
                VANTOREL_FIELD(Override, "key:override yaml:override"));
VANTOREL_RECORD(SSESentinel, "extensions.SSESentinel", VANTOREL_FIELD(DataValue, "key:dataValue"));

namespace {

namespace yaml = support::yaml;

// The key of the map form as the decoder types a plain scalar.
support::Result<EnumKey> DecodeEnumKey(const yaml::Node& node) {
  // yaml::Decode returns an error that is false on success, so `!Decode` means the value was read.
  // If a tagged scalar does not decode into its C++ type, control drops to the text form below
  // instead of failing: an integer too large for 64 bits can still become a text key.
  if (node.Tag == "!!int") {
    std::int64_t v = 0;
    if (!yaml::Decode(node, v)) return EnumKey(v);
  } else if (node.Tag == "!!float") {
    double v = 0;
    if (!yaml::Decode(node, v)) return EnumKey(v);
  } else if (node.Tag == "!!bool") {
    bool v = false;
    if (!yaml::Decode(node, v)) return EnumKey(v);
  }
  std::string text;
  // The one place where a key can fail, once even its text cannot be read.
  if (support::Error err = yaml::Decode(node, text)) return std::unexpected(err);
  return EnumKey(std::move(text));
}

// The map form: scalar keys typed as the decoder reads them, text values.
support::Result<std::map<EnumKey, std::string>> DecodeEnumMap(const yaml::NodePtr& value) {
  // Aliases are followed to the node they stand for, so an aliased mapping reads like one written
  // in place. The pointer may end up null, which the next check covers.
  const yaml::Node* n = value.get();
  while (n && n->Kind == yaml::Kind::Alias) n = n->Alias().get();
  if (!n || n->Kind != yaml::Kind::Mapping) {
    // The decoder's own message for a value of the wrong shape.
    std::map<std::string, std::string> probe;
    if (support::Error err = yaml::Decode(value, probe)) return std::unexpected(err);
    // Reached when the decoder accepts the value although it is no mapping; the answer is then an
    // empty map rather than an error.
    return std::map<EnumKey, std::string>{};
  }
  std::map<EnumKey, std::string> out;
  // Content holds keys and values in turn: `{1: One, 2: Two}` has four entries, and i takes 0 and
  // 2. Testing `i + 1` keeps the value access in range.
  for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
    const yaml::Node* k = n->Content[i].get();
    while (k && k->Kind == yaml::Kind::Alias) k = k->Alias().get();
    if (!k) continue;
    auto key = DecodeEnumKey(*k);
    if (!key) return std::unexpected(key.error());
    std::string text;
    if (support::Error err = yaml::Decode(n->Content[i + 1], text)) return std::unexpected(err);
    // If two keys decode to the same typed value, the later entry replaces the earlier. The type
    // is part of the key, so integer 1 and text "1" stay apart.
    out.insert_or_assign(std::move(*key), std::move(text));
  }
  return out;
}

}  // namespace

bool Errors::IsErrorStatusCode(std::string_view code) const {
  for (const std::string& entry : StatusCodes) {
    if (entry == code) return true;
    // For "5XX" the prefix is "5", which "503" starts with. A bare "XX" leaves an empty prefix and
    // so matches every code. The size test keeps the subtraction from going below zero, and the
    // capitals matter: "5xx" matches only itself.
    if (entry.size() >= 2 && entry.ends_with("XX") &&
        code.starts_with(std::string_view(entry).substr(0, entry.size() - 2))) {
      return true;
    }
  }
  return false;
}

std::optional<Errors> MergeErrors(const std::optional<Errors>& outer, std::optional<Errors> inner) {
  if (!outer) return inner;
  // The flag is copied along with the codes, so a merge with a level further out still sees that
  // this one overrides.
  if (!inner) return Errors{.StatusCodes = outer->StatusCodes, .Override = outer->Override};
  // The result keeps its Override flag. In a chain merged from the inside out, an override at the
  // innermost level therefore drops the codes of every level outside it.
  if (inner->Override) return inner;
  // Codes are appended without removing duplicates: {"404"} inside {"4XX"} gives {"404", "4XX"}.
  inner->StatusCodes.insert(inner->StatusCodes.end(), outer->StatusCodes.begin(), outer->StatusCodes.end());
  return inner;
}

// An explicit empty text passes the check and gives the same answer as an absent extension.
support::Result<std::string> Extensions::Base64InputMode(const JSONSchema* schema) const {
  return getExtensionValueWithValidation<std::string>(
      GetResolvedName(Extension::Base64InputMode), SchemaExtensions(schema), "",
      [](const std::string& v) -> support::Error {
        if (v.empty() || v == "file") return {};
        return support::Errorf("%s: value is not allowed (supported: %s)", v, "file");
      });
}

support::Result<std::optional<NameOverride>> Extensions::HandleClassNameExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<NameOverride>();
  auto [node, found] = findExtension(ext, Extension::NameOverride);
  if (!found || !node) return std::optional<NameOverride>();
  NameOverride o;
  // A mapping or sequence is turned into an empty name on purpose of the check below, so `{a: b}`
  // and `''` end in the same error.
  o.Name = node->Kind == yaml::Kind::Scalar ? node->Value : std::string();
  o.Node = node;
  if (o.Name.empty()) return std::unexpected(Invalid("Value is required for " + std::string(Name(Extension::NameOverride)), node));
  return std::optional<NameOverride>(std::move(o));
}

// The nullopt fallback keeps an absent extension distinct from a mapping with no entries.
support::Result<std::optional<std::map<std::string, std::string>>> Extensions::GetDiscriminatorNameOverrides(
    const JSONSchema* schema) const {
  return getExtensionValue<std::optional<std::map<std::string, std::string>>>(
      GetResolvedName(Extension::Discriminator), SchemaExtensions(schema), std::nullopt);
}

support::Result<EnumTexts> Extensions::enumTexts(const JSONSchema* schema, Extension e) const {
  const ExtensionMap* ext = SchemaExtensions(schema);
  if (::openapi::extensions::Len(ext) == 0) return EnumTexts{};
  auto [node, found] = findExtension(ext, e);
  if (!found || !node) return EnumTexts{};
  std::vector<std::string> list;
  // A failed list decode is not reported; it only means the node is tried as a map. `[A, B]`
  // returns here, `{1: One}` goes on.
  if (!yaml::Decode(node, list)) return EnumTexts{.List = std::move(list), .Map = std::nullopt};
  auto map = DecodeEnumMap(node);
  // The cause comes from the map attempt, so a plain scalar is reported in terms of a map, not of
  // a list.
  if (!map) return std::unexpected(Invalid("failed to unmarshal " + std::string(Name(e)), node, map.error()));
  return EnumTexts{.List = std::nullopt, .Map = std::move(*map)};
}

support::Result<EnumTexts> Extensions::GetEnumNames(const JSONSchema* schema) const {
  return enumTexts(schema, Extension::Enums);
}

support::Result<EnumTexts> Extensions::GetEnumDescriptions(const JSONSchema* schema) const {
  return enumTexts(schema, Extension::EnumDescriptions);
}

// Only "allow" opens the enum. Absent, empty and "disallow" all give false, while other text is an
// error and not a silent false.
support::Result<bool> Extensions::IsOpenEnum(const JSONSchema* schema) const {
  auto v = getExtensionValueWithValidation<std::string>(
      GetResolvedName(Extension::UnknownValues), SchemaExtensions(schema), "disallow",
      [](const std::string& s) -> support::Error {
        if (s.empty() || s == "allow" || s == "disallow") return {};
        return support::Errorf("%s: value is not allowed", s);
      });
  if (!v) return std::unexpected(v.error());
  return *v == "allow";
}

// The text is returned unchecked, so a caller has to handle formats it does not know.
support::Result<std::string> Extensions::GetEnumFormat(const JSONSchema* schema) const {
  return getExtensionValue<std::string>(GetResolvedName(Extension::EnumFormat), SchemaExtensions(schema), "");
}

support::Result<bool> Extensions::IsErrorMessage(const ExtensionMap* ext) const {
  return getExtensionValue<bool>(GetResolvedName(Extension::ErrorMessage), ext, false);
}

support::Result<std::optional<Errors>> Extensions::HandleErrors(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<Errors>();
  auto [node, found] = findExtension(ext, Extension::Errors);
  if (!found || !node) return std::optional<Errors>();
  const std::string name(Name(Extension::Errors));
  Errors errs;
  if (support::Error err = yaml::Decode(node, errs)) return std::unexpected(Invalid("failed to unmarshal " + name, node, err));
  // A missing list and an empty one are refused alike, even with `override: true`. Errors returned
  // from here thus hold at least one code.
  if (errs.StatusCodes.empty()) return std::unexpected(Invalid(name + ".statusCodes is required", node));
  return std::optional<Errors>(std::move(errs));
}

// An empty map gives no record, but a map with other extensions gives a record with empty
// DataValue. Presence of the record does not prove the extension was set; test DataValue for that.
support::Result<std::optional<SSESentinel>> Extensions::HandleSSESentinelExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<SSESentinel>();
  auto v = getExtensionValue<std::string>(GetResolvedName(Extension::SSESentinel), ext, "");
  if (!v) return std::unexpected(v.error());
  return std::optional<SSESentinel>(SSESentinel{.DataValue = std::move(*v)});
}

// Folds a failed read, no record and an empty value into "", so callers that must notice errors
// need the full reader.
std::string Extensions::HandleSSESentinelExtensionString(const ExtensionMap* ext) const {
  auto v = HandleSSESentinelExtension(ext);
  if (!v || !*v) return {};
  return (*v)->DataValue;
}

support::Result<std::optional<bool>> Extensions::HandleExampleUnsetExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<bool>();
  auto [node, found] = findExtension(ext, Extension::ExampleUnset);
  if (!found || !node) return std::optional<bool>();
  support::Error failure;
  if (node->Kind != yaml::Kind::Scalar) {
    failure = UnsupportedKind(*node);
  } else if (auto b = ParseBool(node->Value)) {
    return std::optional<bool>(*b);
  } else {
    failure = support::Errorf("failed to parse boolean value: %w",
                              support::Errorf("parsing %q: not a boolean", node->Value));
  }
  // Built with Errorf and not Invalid, so unlike the errors of the enum readers it is not given
  // the node.
  return std::unexpected(support::Errorf("failed to parse extension value: %w", failure));
}

}  // namespace generator::extensions
