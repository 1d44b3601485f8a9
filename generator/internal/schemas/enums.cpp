// Enums, and the checks of defaults and constants against the field they belong to.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/enums_internal.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/format.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace generator::schemas {


namespace enums_impl {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;
namespace rf = support::reflect;
namespace yaml = support::yaml;

// Shared by the warnings for defaults and for enum kinds, so both appear under one message.
constexpr std::string_view kValidationWarning = "validation warning";

// Logs and returns, so the conversion goes on; the node only locates the finding and may be null.
void Warn(const support::Context& ctx, std::string message, yaml::NodePtr node) {
  logging::LogWarning(ctx, kValidationWarning,
                      errors::MakeError(errors::ValidationError{
                          .Message = std::move(message), .Node = std::move(node), .Severity = errors::SeverityWarn}));
}

// Tests the resolved tag and not the text, so a quoted "null" is an ordinary string. A null
// pointer is not a null node.
bool IsNullNode(const yaml::NodePtr& node) { return node && yaml::ShortTag(*node) == "!!null"; }

// Go's signed decimal integer syntax: an optional sign, then digits only.
std::optional<std::int64_t> ParseInt64(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign, a blank, "1_000" and "0x10" all fail here, before any conversion.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Parse with the sign in place so that the most negative value fits.
  std::string text = negative ? "-" + std::string(digits) : std::string(digits);
  // from_chars takes a leading minus but no plus, so a plus is dropped from the text: "+7" is
  // parsed as "7".
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // An out-of-range number sets the error code and yields nothing; it is not clamped to the
  // nearest limit.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The detour through unsigned char is needed because tolower is undefined for negative char
  // values, as non-ASCII bytes can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Go's 64-bit floating-point syntax: decimal and exponent forms, "inf"/"infinity"/"nan" in any
// case, hexadecimal mantissas with a "p" exponent; out-of-range values do not parse.
std::optional<double> ParseFloat64(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  // The sign is taken off by hand since from_chars accepts no plus; it is applied again to the
  // result at the end.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  const std::string lower = Lower(body);
  if (lower == "inf" || lower == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  double out = 0;
  std::chars_format format = std::chars_format::general;
  if (lower.starts_with("0x")) {
    // Hexadecimal needs an exponent: "0x1" is rejected, while "0x1p4" is read as 1 times 2^4,
    // which is 16.
    if (lower.find('p') == std::string::npos) return std::nullopt;
    // from_chars in hex format expects the digits without their "0x" prefix.
    body.remove_prefix(2);
    format = std::chars_format::hex;
  }
  // Catches a second sign, which from_chars would take if it were a minus: "+-5" and "0x-1p2" fail
  // here.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out, format);
  // The whole text has to be consumed, so "1.5kg", which stops after 1.5, is no number.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -out : out;
}

// The integer a floating-point value stands for, when it is whole and within range.
std::optional<std::int64_t> WholeNumber(double d) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The upper bound is exclusive because 2^63 is one above the largest int64, while -2^63 itself
  // fits. The range is checked before the cast, which would be undefined outside it. So 3.0 gives
  // 3, and 3.5 or an infinity gives nothing.
  if (!std::isfinite(d) || d < -kLimit || d >= kLimit || d != std::trunc(d)) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

bool IsIntegerType(std::string_view t) { return t == "int32" || t == "bigint" || t == "integer"; }
bool IsNumberType(std::string_view t) { return t == "number" || t == "float32" || t == "decimal"; }
bool IsTextType(std::string_view t) {
  return t == "date" || t == "uuid" || t == "string" || t == "duration" || t == "date-time";
}

// A value without a type is Invalid, which none of the numeric or boolean tests accept.
rf::Kind KindOf(const rf::AnyValue& v) { return v.Type() ? v.Type()->Kind() : rf::Kind::Invalid; }
bool IsNull(const rf::AnyValue& v) { return v.Empty() || v.IsNil(); }

// Whether the value may stay as it is in a field of data type `type`.
bool Conforms(const rf::AnyValue& v, std::string_view type) {
  // An integer may stand in a number field, but a float does not conform to an integer field even
  // when whole; turning 3.0 into 3 is left to coerceDefaultValue. Types outside the listed groups
  // accept whatever they are given.
  const rf::Kind k = KindOf(v);
  if (IsTextType(type)) return v.As<std::string>() != nullptr;
  if (IsIntegerType(type)) return rf::IsSignedInt(k) || rf::IsUnsignedInt(k);
  if (IsNumberType(type)) return rf::IsSignedInt(k) || rf::IsUnsignedInt(k) || rf::IsFloat(k);
  if (type == "boolean") return k == rf::Kind::Bool;
  return true;
}

// The default text form of a key of the map form of the enum extensions.
std::string KeyText(const extensions::EnumKey& key) {
  // Formats whichever alternative the key holds, so an integer key 1 becomes "1" and can be
  // compared with the text of an enum value.
  return std::visit([](const auto& k) { return support::Sprintf("%v", k); }, key);
}

std::map<std::string, std::string> ByKeyText(const std::map<extensions::EnumKey, std::string>& m) {
  std::map<std::string, std::string> out;
  // Keys of different kinds with the same text fall together, and the later one in map order wins.
  for (const auto& [key, text] : m) out[KeyText(key)] = text;
  return out;
}

// The values as written, null and absent entries left out, duplicates dropped (first kept).
std::vector<std::string> EnumValues(const std::vector<yaml::NodePtr>& nodes) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const yaml::NodePtr& node : nodes) {
    if (!node || IsNullNode(node)) continue;
    // Compared by text, so 1 and "1" count as one value; the order of first appearance is kept,
    // which positional names and descriptions depend on.
    if (seen.insert(node->Value).second) out.push_back(node->Value);
  }
  return out;
}

}  // namespace enums_impl

namespace {
namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;
namespace rf = support::reflect;
namespace yaml = support::yaml;
}  // namespace
namespace ei = enums_impl;

// Tries to bring a value that does not conform into the given type. An empty result means there is
// no faithful conversion, and checkDefaultConformsToType then drops the value.
std::optional<rf::AnyValue> coerceDefaultValue(const rf::AnyValue& value, std::string_view type) {
  if (const std::string* s = value.As<std::string>()) {
    if (ei::IsIntegerType(type)) {
      // The exact integer parse goes first because a double cannot hold each integer above 2^53.
      // The detour through a float serves forms such as "1e3", which becomes 1000, while "1.5" is
      // refused as not whole.
      if (auto i = ei::ParseInt64(*s)) return rf::AnyValue(*i);
      if (auto f = ei::ParseFloat64(*s))
        if (auto i = ei::WholeNumber(*f)) return rf::AnyValue(*i);
      return std::nullopt;
    }
    if (ei::IsNumberType(type)) {
      if (auto f = ei::ParseFloat64(*s)) return rf::AnyValue(*f);
      return std::nullopt;
    }
    // Case is ignored, so "TRUE" is true; other words, "yes" or "1" among them, fall through to
    // the empty result.
    if (type == "boolean") {
      const std::string lower = ei::Lower(*s);
      if (lower == "true") return rf::AnyValue(true);
      if (lower == "false") return rf::AnyValue(false);
    }
    return std::nullopt;
  }
  if (ei::IsIntegerType(type)) {
    // Floating values are only narrowed to whole integers, 3.0 to 3. Nothing is turned into text,
    // so a number in a string field finds no conversion.
    std::optional<std::int64_t> whole;
    if (const double* d = value.As<double>()) whole = ei::WholeNumber(*d);
    else if (const float* f = value.As<float>()) whole = ei::WholeNumber(*f);
    if (whole) return rf::AnyValue(*whole);
  }
  return std::nullopt;
}

// Shows at most three values to keep messages short: a, b, c, d, e is written as "a, b, c... 2
// more".
std::string formatEnumValuesForLogging(const std::vector<std::string>& values) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(values.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  if (values.size() > 3) out += support::Sprintf("... %d more", values.size() - 3);
  return out;
}

// Decides which values a member of a multi-type enum receives. If the types hold both string and
// integer, the whole list goes to one of them and the other gets nothing: "1", "2" goes to
// integer, "1", "a" to string. For other combinations the full list is returned.
std::vector<yaml::NodePtr> distributeEnumsToSubtype(const std::vector<yaml::NodePtr>& values,
                                                    std::string_view memberType,
                                                    const std::vector<std::string>& types) {
  if (values.empty()) return {};
  const bool hasString = std::find(types.begin(), types.end(), "string") != types.end();
  const bool hasInteger = std::find(types.begin(), types.end(), "integer") != types.end();
  if (hasString && hasInteger) {
    const bool allInts = std::all_of(values.begin(), values.end(), [](const yaml::NodePtr& n) {
      // Absent nodes do not stand in the way of integer, but a written null does, since its text
      // is no integer.
      return !n || (!n->Value.empty() && ei::ParseInt64(n->Value).has_value());
    });
    if (memberType != (allInts ? "integer" : "string")) return {};
  }
  return values;
}

// Checks default and constant in place: a conforming or null value stays, a convertible one is
// replaced, and the rest is removed with a warning.
void Schemas::checkDefaultConformsToType(const support::Context& ctx, ast::FieldDef* field,
                                         const oas3::Schema* schema) const {
  if (field == nullptr || field->Type == nullptr) return;
  std::string type = field->Type->Type.str();
  // Such a field is checked as text, so "12" stays a string, while a numeric 12 does not conform
  // and is omitted.
  if (field->Type->Format == "string") type = "string";  // a number carried as text

  struct Slot {
    const char* label;
    // A reference to the field's own pointer, so that replacing or resetting the slot changes the
    // field.
    std::shared_ptr<ast::AnyValue>& value;
    const char* keyword;
  };
  Slot slots[] = {{"default", field->Default, "Default"}, {"const", field->Const, "Const"}};
  for (Slot& slot : slots) {
    if (!slot.value || ei::IsNull(slot.value->Value)) continue;
    if (ei::Conforms(slot.value->Value, type)) continue;
    if (auto coerced = coerceDefaultValue(slot.value->Value, type)) {
      // A new object replaces the pointer instead of editing the old value, so other holders of
      // that pointer are unaffected.
      slot.value = std::make_shared<ast::AnyValue>(ast::AnyValue{.Value = std::move(*coerced)});
      continue;
    }
    ei::Warn(ctx,
         support::Sprintf("%s value %v does not match type %q, omitting invalid %s", slot.label, slot.value->Value,
                          type, slot.label),
         schema ? schema->GetPropertyNode(slot.keyword) : nullptr);
    // Cleared after the warning, whose text still reads the value.
    slot.value.reset();
  }
}

// Covers enums with a string base type; for an integer enum or a field without an enum the default
// is left alone.
void Schemas::checkDefaultConformsToEnum(const support::Context& ctx, ast::FieldDef* field,
                                         const oas3::Schema* schema) const {
  if (field == nullptr || field->Type == nullptr) return;
  const ast::Enum* e = field->Type->Enum.get();
  if (e == nullptr || e->Type == nullptr || e->Type->Type != dt::String) return;
  if (!field->Default) return;
  // A reference into the field's default, as is the text pointer below, so each reset has to come
  // after the last message that uses them.
  const rf::AnyValue& d = field->Default->Value;
  // Null is a proper default only for a nullable field; otherwise it goes on to the string test
  // below.
  if (ei::IsNull(d) && field->Nullable) return;
  yaml::NodePtr location = schema ? schema->GetPropertyNode("Default") : nullptr;
  const std::string* text = d.As<std::string>();
  if (text == nullptr) {
    ei::Warn(ctx,
         support::Sprintf("enum default value must be a string, got %T for enum %s", d,
                          formatEnumValuesForLogging(e->Values)),
         location);
    field->Default.reset();
    return;
  }
  // Compares with the stored values, from which nulls and duplicates are already gone. Whether the
  // enum is open plays no part.
  if (std::find(e->Values.begin(), e->Values.end(), *text) == e->Values.end()) {
    ei::Warn(ctx,
         support::Sprintf("enum value %q is not a valid value, expected one of: %s", *text,
                          formatEnumValuesForLogging(e->Values)),
         location);
    field->Default.reset();
  }
}

// Sorts out schemas that do not become an enum class, then gathers names, values and extension
// data, registers the type and wraps it in a field. The order matters, since the early exits edit
// the schema and convert it again under another kind.
FieldResult Schemas::handleEnum(const support::Context& ctx, bool nullable, Params params) const {
  auto resolved = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolved) return std::unexpected(resolved.error());
  JSONSchemaValue* value = *resolved;
  // A boolean schema has no keywords to read, so it is converted as any type.
  if (!openapi::IsObjectSchema(value)) return handleAnyType(ctx, nullable, params);
  const std::shared_ptr<oas3::Schema> schema = value->GetSchema();
  const openapi::ResolvedType kind = openapi::GetResolvedType(*value);

  // Several possible kinds make a union; this exit comes before naming, so no enum is registered
  // here for them.
  if (kind.Type == "anyOf" || kind.Type == "oneOf") return handleAnyOfOneOf(ctx, nullable, kind.Types, params);

  // Kinds without enum types are converted as their base kind. The schema itself loses its
  // enum, so a later conversion of the same component meets none (and warns no more).
  auto asBaseKind = [&]() -> FieldResult {
    schema->Enum = std::nullopt;
    auto inlineSchema = oas3::NewJSONSchemaFromSchema(schema);
    // Params holds only a raw pointer; the local inline schema stays alive until the conversion
    // below has returned.
    params.Schema = inlineSchema.get();
    return handleSchema(ctx, params);
  };
  if (kind.Type == "boolean") {
    const std::vector<yaml::NodePtr>& values = oas3::GetEnum(schema.get());
    // An enum of just true is a constant and keeps that meaning; with both values listed it says
    // no more than boolean. The value is saved before asBaseKind clears the enum.
    if (values.size() == 1) schema->Const = values.front();
    return asBaseKind();
  }
  // Number enums, for example, lose their value list here: the warning is logged and the field
  // takes the plain base type.
  if (kind.Type != "string" && kind.Type != "integer") {
    logging::LogWarning(ctx, ei::kValidationWarning,
                        errors::MakeError(errors::UnsupportedError{
                            .Message = "currently only string/integer enums supported, treating as base type",
                            .Node = openapi::GetTypePropertyNode(*value)}));
    return asBaseKind();
  }

  // Done while params still points at the schema as it was passed in, since a reference there
  // supplies the type name, the component data and the context stack used below.
  auto named = handleReferencedType(ctx, params, params.Schema, value);
  if (!named) return std::unexpected(named.error());
  auto fieldName = getFieldName(ctx, params.Schema, "enum", named->ComponentRef, params);
  if (!fieldName) return std::unexpected(fieldName.error());

  // Only int32 is kept as a format of its own; an integer enum with another format or none gets
  // "integer".
  const std::string baseType =
      kind.Type == "string" ? "string" : (oas3::GetFormat(schema.get()) == "int32" ? "int32" : "integer");

  auto comments = handleSchemaComments(ctx, Subsystem, *schema, named->ComponentDescription);
  if (!comments) return std::unexpected(comments.error());

  // A lone null makes a nullable constant of the base kind, through the full entry.
  const std::vector<yaml::NodePtr> nodes = oas3::GetEnum(schema.get());
  if (nodes.size() == 1 && ei::IsNullNode(nodes.front())) {
    // Null becomes the constant and the enum is removed before the re-entry, so the schema no
    // longer presents itself as an enum.
    schema->Nullable = true;
    schema->Const = nodes.front();
    schema->Enum = std::nullopt;
    auto inlineSchema = oas3::NewJSONSchemaFromSchema(schema);
    params.Schema = inlineSchema.get();
    return HandleSchema(ctx, params);
  }

  const extensions::Extensions& reader = internal::ReaderOf(*this);

  bool open = false;
  // Without target support the extension is not even read: the enum stays closed, and a malformed
  // setting raises no error.
  if (internal::Supports(*this, ctx, "openEnums")) {
    auto isOpen = reader.IsOpenEnum(value);
    if (!isOpen) return std::unexpected(isOpen.error());
    open = *isOpen;
    if (open) internal::Record(*this, ctx, "openEnums");
  }

  // A null among the values leaves no trace in the list: a, null, a gives just a. Nullability
  // reaches the field through the nullable argument instead.
  std::vector<std::string> values = ei::EnumValues(nodes);

  auto enumNames = reader.GetEnumNames(value);
  if (!enumNames) return std::unexpected(enumNames.error());
  std::vector<std::string> names;
  // A list of names is positional and taken as it stands. A map is looked up by value text, and a
  // value without an entry is named after itself: with 1 mapped to One, the values 1 and 2 give
  // One and 2.
  if (enumNames->List) {
    internal::Record(*this, ctx, "enums");
    names = *enumNames->List;
  } else if (enumNames->Map) {
    const std::map<std::string, std::string> byValue = ei::ByKeyText(*enumNames->Map);
    for (const std::string& v : values) {
      auto it = byValue.find(v);
      names.push_back(it != byValue.end() ? it->second : v);
    }
  }

  auto enumDescriptions = reader.GetEnumDescriptions(value);
  if (!enumDescriptions) return std::unexpected(enumDescriptions.error());
  std::map<std::string, std::string> descriptions;
  if (enumDescriptions->List) {
    const std::vector<std::string>& list = *enumDescriptions->List;
    // Stops at the shorter of the two lists, so surplus descriptions are ignored and trailing
    // values stay without one.
    for (std::size_t i = 0; i < std::min(list.size(), values.size()); ++i) descriptions[values[i]] = list[i];
  } else if (enumDescriptions->Map) {
    descriptions = ei::ByKeyText(*enumDescriptions->Map);
  }

  // The stack may be the caller's own: the enum gets a copy.
  std::shared_ptr<ast::ContextStack> stack = ast::Clone(named->ContextStack);
  if (!stack) stack = std::make_shared<ast::ContextStack>();
  // A closed enum with one value acts as a constant, so that value joins the naming context. It is
  // read here because the list is moved into the type further down.
  if (values.size() == 1 && !open && internal::Fixes(*this).NameResolutionFeb2025) {
    stack->push_back(ast::ContextFrame{.Type = ast::contexttypes::ConstProperty,
                                       .Identifier = values.front(),
                                       .IdentifierForNaming = casing::FixedGoPascal(values.front())});
  }

  std::string format;
  // The configured format is only a starting point, and a non-empty one on the schema replaces it.
  // The check comes last and so covers both sources: anything but empty, "enum" or "union" fails
  // the schema.
  if (internal::Supports(*this, ctx, "enumUnions")) {
    internal::Record(*this, ctx, "enumUnions");
    if (const configuration::Config* cfg = internal::ConfigOf(*this))
      if (auto setting = cfg->GetLanguageConfigValue("enumFormat"))
        if (const std::string* text = configuration::TextOf(*setting)) format = *text;
    auto own = reader.GetEnumFormat(value);
    if (!own) return std::unexpected(own.error());
    if (!own->empty()) format = *own;
    if (!format.empty() && format != "enum" && format != "union")
      return std::unexpected(errors::MakeError(errors::UnsupportedError{.Message = "unsupported enum format: " + format}));
  }

  // Describes the kind of the values only; it hangs below the enum and is not registered itself.
  ast::TypeDef* base = internal::NewType(*this);
  base->Type = ast::DataType(baseType);
  base->Location = getTypeLocation(schema.get());
  base->Extensions = std::make_shared<ast::TypeDefExtensions>();
  base->Extensions->All.emplace();

  ast::TypeDef* def = internal::NewType(*this);
  def->Type = dt::EnumT;
  def->Name = named->TypeName;
  def->IsComponent = !named->RefKind.empty();
  def->Scope = params.Scope;
  def->Comments = *comments;
  def->Examples = std::make_shared<ast::Examples>(getExamples(value));
  // The hash is needed only for deduplicating errors, so its cost is avoided when that setting is
  // off.
  if (const configuration::Config* cfg = internal::ConfigOf(*this); cfg && cfg->Generation.DeduplicateErrors) def->Hash = ::openapi::hashing::Hash(*schema);
  // The collected lists are moved from here on and must not be read again in this method.
  def->Enum = std::make_shared<ast::Enum>(ast::Enum{.Type = base,
                                                    .Values = std::move(values),
                                                    .Names = std::move(names),
                                                    .Open = open,
                                                    .Format = std::move(format),
                                                    .Descriptions = std::move(descriptions)});
  // Runs once the enum data is in place and before registration, so the register receives the type
  // with its extensions applied.
  if (auto err = handleTypeExtensions(def, schema.get())) return std::unexpected(err);
  def->ContextStack = std::move(stack);

  // The register hands back the type to use, so the field points at that result and not at def.
  ast::TypeDef* registered = Subsystem->Register->RegisterType(ctx, def, params.IsRequest);

  ast::FieldDef* field = internal::NewField(*this);
  field->Name = *fieldName;
  field->Type = registered;
  field = handleFieldDefMetaData(ctx, field, nullable, schema.get());
  // Comes last because it needs the field's type and default both in place.
  checkDefaultConformsToEnum(ctx, field, schema.get());
  return field;
}

}  // namespace generator::schemas
