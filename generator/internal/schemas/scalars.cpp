// The handlers of numbers, integers, strings and arrays (sets and tuples included). Scalars
// and arrays are never registered: they live in the fields that use them.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "config/configuration.h"
#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::schemas {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace errs = generator::errors;
namespace dt = ast::datatypes;

using internal::NewField;
using internal::NewType;
using internal::Record;
using internal::ResolvedObject;
using internal::Supports;
using internal::SupportsAndRecords;

namespace {

// A finding of error severity that points at a node of the document. Callers return it and so end
// the conversion, whereas the pattern check in handleString only logs a warning.
support::Error ValidationFailure(std::string message, support::yaml::NodePtr node) {
  return errs::MakeError(
      errs::ValidationError{.Message = std::move(message), .Node = std::move(node), .Severity = errs::SeverityError});
}

// The data type and kept format of a string schema's `format` (binary strings aside).
struct StringFormat {
  ast::DataType Type;
  // Holds what the type leaves unsaid, and is empty where the type covers the format: "date" gives
  // the date type and no format.
  std::string Format;
};

StringFormat StringFormatOf(const Schemas& s, const support::Context& ctx, const std::string& format) {
  // uuid and duration need the target to switch them on, the number-like formats only its
  // support; each falls back to a plain string that keeps the format.
  if (format.empty()) return {dt::String, ""};
  if (format == "byte") return {dt::String, "byte"};
  if (format == "date") return {dt::Date, ""};
  if (format == "date-time") return {dt::DateTime, ""};
  if (format == "uuid" || format == "duration") {
    // Asks first and records afterwards, so the feature counts as used only when the type is
    // really chosen. The format's text serves as feature name and as data type name.
    if (internal::Enabled(s, ctx, format)) {
      Record(s, ctx, format);
      return {ast::DataType(format), ""};
    }
    return {dt::String, format};
  }
  if (format == "int64" || format == "float64") {
    // The values are still strings in the document, which the kept format "string" records. So
    // int64 gives integer with format "string" on a target with the feature, and string with
    // format "int64" on one without.
    if (SupportsAndRecords(s, ctx, "stringNumberFormats")) return {format == "int64" ? dt::Integer : dt::Number, "string"};
    return {dt::String, format};
  }
  if (format == "bigint" || format == "decimal") {
    if (SupportsAndRecords(s, ctx, format)) return {ast::DataType(format), "string"};
    return {dt::String, format};
  }
  return {dt::String, format};
}

// A request's base64 text may be given as a file: the input mode goes on the type when the
// schema holds base64 data.
void applyBase64InputMode(const Schemas& s, ast::TypeDef* def, JSONSchemaValue* value, const oas3::Schema* schema,
                          const Params& params) {
  // Does nothing for responses, or when the extensions subsystem isn't there to ask.
  if (!params.IsRequest || !s.Subsystem || !s.Subsystem->Extensions) return;
  auto mode = s.Subsystem->Extensions->Base64InputMode(value);
  if (!mode || mode->empty()) return;
  // Either sign of base64 is enough, the format "byte" or the content encoding. On other strings
  // the mode is dropped without an error.
  if (oas3::GetFormat(schema) != "byte" && oas3::GetContentEncoding(schema) != "base64") return;
  def->EnsureExtensions();
  def->Extensions->Base64InputMode = *mode;
}

// The scalar type every number, integer and string handler builds.
ast::TypeDef* NewScalar(const Schemas& s, JSONSchemaValue* resolved, const oas3::Schema* schema, ast::DataType type) {
  ast::TypeDef* def = NewType(s);
  def->Type = std::move(type);
  def->Location = s.getTypeLocation(schema);
  ast::Examples examples = s.getExamples(resolved);
  // Examples stays null when the schema has none, so readers have to check it.
  if (!examples.empty()) def->Examples = std::make_shared<ast::Examples>(std::move(examples));
  // Allocated even when the schema sets no limits, because the callers write their bounds through
  // the pointer without a check.
  def->Validations = std::make_shared<ast::Validations>();
  return def;
}

// Wraps the type in a field. Nullability is passed on to handleFieldDefMetaData and not set here,
// unlike in handleArray, which sets it on the field itself.
FieldResult FinishScalar(const Schemas& s, const support::Context& ctx, ast::TypeDef* def, std::string name,
                         bool nullable, const oas3::Schema* schema) {
  ast::FieldDef* field = NewField(s);
  field->Name = std::move(name);
  field->Type = def;
  return s.handleFieldDefMetaData(ctx, field, nullable, schema);
}

// Numbers and integers: the data type by format, the bounds as validations.
FieldResult handleNumeric(const Schemas& s, const support::Context& ctx, bool nullable, const Params& params,
                          ast::DataType type) {
  JSONSchemaValue* resolved = params.Schema ? params.Schema->GetResolvedSchema().Get() : nullptr;
  const oas3::Schema* schema = ResolvedObject(params.Schema);
  // The type's name is the fallback for the field's name, so this has to come before `type` is
  // moved into NewScalar.
  auto name = s.getFieldName(ctx, params.Schema, type.str(), "", params);
  if (!name) return std::unexpected(name.error());
  ast::TypeDef* def = NewScalar(s, resolved, schema, std::move(type));
  def->Validations->Maximum = oas3::GetMaximum(schema);
  def->Validations->Minimum = oas3::GetMinimum(schema);
  internal::ApplyPrimitiveNaming(s, def, *name);
  if (support::Error err = s.handleTypeExtensions(def, schema)) return std::unexpected(err);
  return FinishScalar(s, ctx, def, std::move(*name), nullable, schema);
}

}  // namespace

FieldResult Schemas::handleNumber(const support::Context& ctx, bool nullable, Params params) const {
  const std::string& format = oas3::GetFormat(ResolvedObject(params.Schema));
  ast::DataType type = dt::Number;
  if (format == "float") type = dt::Float32;
  else if (format == "decimal" && SupportsAndRecords(*this, ctx, "decimal")) type = dt::Decimal;
  return handleNumeric(*this, ctx, nullable, params, std::move(type));
}

FieldResult Schemas::handleInteger(const support::Context& ctx, bool nullable, Params params) const {
  const std::string& format = oas3::GetFormat(ResolvedObject(params.Schema));
  ast::DataType type = dt::Integer;
  // int32 needs no support from the target. A bigint without support, like other formats, stays a
  // plain integer.
  if (format == "int32") type = dt::Int32;
  else if (format == "bigint" && SupportsAndRecords(*this, ctx, "bigint")) type = dt::BigInt;
  return handleNumeric(*this, ctx, nullable, params, std::move(type));
}

FieldResult Schemas::handleString(const support::Context& ctx, bool nullable, Params params) const {
  JSONSchemaValue* resolved = params.Schema ? params.Schema->GetResolvedSchema().Get() : nullptr;
  const oas3::Schema* schema = ResolvedObject(params.Schema);
  const std::string& format = oas3::GetFormat(schema);

  StringFormat kind;
  bool output = false;
  if (format == "binary") {
    // Called for its record only: the result isn't needed, as binary strings are handled on each
    // target.
    SupportsAndRecords(*this, ctx, "formatBinary");
    if (params.SerializationMethod == "form") {
      return std::unexpected(
          ValidationFailure("binary data not supported in application/x-www-form-urlencoded data without encoding",
                            params.Schema ? params.Schema->GetRootNode() : nullptr));
    }
    if (params.SerializationMethod == "multipart") return handleMultipartFormDataBinary(ctx, std::move(params));
    // Only binary data at depth 1 can be streamed, and the direction picks the stream type. Deeper
    // down, or without the feature, it becomes bytes.
    if (params.IsRequest && params.Depth == 1 && SupportsAndRecords(*this, ctx, "uploadStreams")) {
      kind.Type = dt::RequestStream;
    } else if (!params.IsRequest && params.Depth == 1 && SupportsAndRecords(*this, ctx, "downloadStreams")) {
      kind.Type = dt::ResponseStream;
      output = true;
    } else {
      kind.Type = dt::Bytes;
    }
  } else {
    kind = StringFormatOf(*this, ctx, format);
  }

  // Has to wait until the type is settled, since its name is the fallback here too.
  auto name = getFieldName(ctx, params.Schema, kind.Type.str(), "", params);
  if (!name) return std::unexpected(name.error());
  ast::TypeDef* def = NewScalar(*this, resolved, schema, kind.Type);
  def->Format = std::move(kind.Format);
  def->Output = output;
  def->Validations->MaxLength = oas3::GetMaxLength(schema);
  def->Validations->MinLength = oas3::GetMinLength(schema);
  internal::ApplyPrimitiveNaming(*this, def, *name);
  if (support::Error err = handleTypeExtensions(def, schema)) return std::unexpected(err);

  applyBase64InputMode(*this, def, resolved, schema, params);

  if (oas3::GetContentMediaType(schema) == "application/json") {
    // Checks the type chosen above and not the schema's own: a string with format "date" has
    // become a date by now and is refused. The check comes before the feature query, so it applies
    // to each target.
    if (def->Type != dt::String) {
      return std::unexpected(ValidationFailure(
          support::Errorf("contentMediaType application/json requires string type, got %s", def->Type.str()).Message(),
          schema->GetPropertyNode("ContentMediaType")));
    }
    if (SupportsAndRecords(*this, ctx, "contentMediaTypeApplicationJSON")) def->ContentMediaType = "application/json";
  }

  if (const std::string& pattern = oas3::GetPattern(schema); !pattern.empty()) {
    if (isTerraformProvider()) {
      RE2::Options options;
      // Keeps RE2 from writing its own message to the log; the warning below reports the failure
      // with its node.
      options.set_log_errors(false);
      RE2 compiled(pattern, options);
      if (!compiled.ok()) {
        logging::LogWarning(ctx, "validation warning",
                            errs::MakeError(errs::ValidationError{
                                .Message = "pattern must be valid RE2 engine expression for Go-based targets",
                                .Node = schema->GetPropertyNode("Pattern"),
                                .Cause = support::New(compiled.error()),
                                .Severity = errs::SeverityWarn}));
      }
    }
    // The pattern is kept even when RE2 can't compile it; the check above only warns.
    def->Validations->Pattern = pattern;
  }

  def->EnsureExtensions();
  return FinishScalar(*this, ctx, def, std::move(*name), nullable, schema);
}

FieldResult Schemas::handleArray(const support::Context& ctx, bool nullable, Params params) const {
  JSONSchemaValue* resolved = params.Schema ? params.Schema->GetResolvedSchema().Get() : nullptr;
  const oas3::Schema* schema = ResolvedObject(params.Schema);
  // `params` is this function's own copy, so the caller's depth is unchanged, while the items and
  // the tuple members below are converted one level deeper.
  params.Depth++;

  ast::DataType type = dt::Array;
  if (oas3::GetFormat(schema) == "set" && SupportsAndRecords(*this, ctx, "sets")) type = dt::Set;

  // Asked without a fallback at first. An empty name means that the schema offers none, and one is
  // then made from the item type once that is known.
  auto nameOr = getFieldName(ctx, params.Schema, "", "", params);
  if (!nameOr) return std::unexpected(nameOr.error());
  std::string name = std::move(*nameOr);

  // With `minItems: 1` the array can't be empty, so a schema that contains itself through the
  // array has no way to end there. The loop frames below pass this on.
  const bool restricted = oas3::GetMinItems(schema) > 0;
  ast::TypeDef* itemType = nullptr;
  bool itemsNullable = false;
  ast::FieldDef* itemField = nullptr;

  if (const oas3::JSONSchemaRef& items = oas3::GetItems(schema)) {
    // A copy, because `params` must keep pointing at the array for the naming and the tuple
    // further down.
    Params itemParams = params;
    itemParams.Schema = items.get();
    itemParams.SkipNestedRefTracking = true;
    // An inline item type of an array component is named after the component: the items go
    // through a reference to the array that resolves to the items.
    oas3::JSONSchemaRef named;
    if (params.Schema->IsReference() && !items->IsReference()) {
      // The reference goes on again with the items; the array itself may have been reached
      // through another key (a merged allOf), so the entry to drop is the reference's own.
      const std::string ref = params.Schema->GetRef();
      auto own = std::find(itemParams.Parents.rbegin(), itemParams.Parents.rend(), ref);
      // Removes the last occurrence only. `next(own).base()` turns the reverse iterator into a
      // forward one on the same element: for the parents A, B, A and the reference A it erases the
      // third entry.
      if (own != itemParams.Parents.rend()) itemParams.Parents.erase(std::next(own).base());
      auto target = resolution::Resolve(ctx, items.get(), params.DocInfo);
      if (!target) return std::unexpected(target.error());
      named = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(params.Schema->GetRef()),
                                        oas3::ConcreteView(*target));
      // A raw pointer into `named`, which is declared outside this block so that it still owns the
      // schema while HandleSchema runs.
      itemParams.Schema = named.get();
    }
    if (itemParams.ContextStack && !itemParams.ContextStack->empty()) {
      ast::ContextFrame& last = itemParams.ContextStack->back();
      // An inline item of the property `tags` is thus named after `tag`. Only the naming
      // identifier changes; Identifier keeps the property's key.
      if (last.Type == ast::contexttypes::Property) last.IdentifierForNaming = cachedSingularize(last.Identifier);
    }
    itemParams.LoopContext.push_back(LoopFrame{"array", restricted});

    auto converted = HandleSchema(ctx, std::move(itemParams));
    if (!converted) return std::unexpected(converted.error());
    itemField = *converted;
    itemType = itemField->Type;
    itemsNullable = itemField->Nullable;

    if (name.empty()) {
      std::string fallback = itemType ? itemType->Type.str() : std::string();
      const configuration::Config* cfg = internal::ConfigOf(*this);
      if (itemType && !itemType->Name.empty() && cfg && cfg->Generation.UseClassNamesForArrayFields) {
        fallback = itemType->Name;
      }
      auto fromItems = getFieldName(ctx, params.Schema, fallback, "", params);
      if (!fromItems) return std::unexpected(fromItems.error());
      // The fallback describes one item and the field holds many, hence the plural.
      name = cachedPluralize(*fromItems);
    }
  } else {
    // Without `items` the elements may be anything. The extension map is set though it is empty.
    itemType = NewType(*this);
    itemType->Type = dt::Any;
    itemType->Location = getTypeLocation(schema);
    itemType->Extensions = std::make_shared<ast::TypeDefExtensions>();
    itemType->Extensions->All.emplace();
    if (name.empty()) name = "any";
  }

  // A tuple: the listed positions and the `contains` schema become the members of a union.
  const oas3::JSONSchemaList& prefix = oas3::GetPrefixItems(schema);
  const oas3::JSONSchemaRef& contains = oas3::GetContains(schema);
  // For two prefix items and a `contains` this builds a oneOf of three, with `contains` last. The
  // union replaces the type found through `items`, but a name taken from the items stays.
  if (!prefix.empty() || contains) {
    auto tuple = std::make_shared<oas3::Schema>();
    oas3::JSONSchemaList members = prefix;
    if (contains) members.push_back(contains);
    tuple->OneOf = std::move(members);
    oas3::JSONSchemaRef tupleValue = oas3::NewJSONSchemaFromSchema(tuple);
    Params tupleParams = params;
    // Another raw pointer; `tupleValue` has to live until handleAnyOfOneOf returns.
    tupleParams.Schema = tupleValue.get();
    tupleParams.LoopContext.push_back(LoopFrame{"array", restricted});
    auto unionField = handleAnyOfOneOf(ctx, nullable, {}, std::move(tupleParams));
    if (!unionField) return std::unexpected(unionField.error());
    itemType = (*unionField)->Type;
    itemsNullable = (*unionField)->Nullable;
  }

  if (nullable) Record(*this, ctx, "nullables");

  ast::TypeDef* def = NewType(*this);
  def->Type = std::move(type);
  def->ItemType = itemType;
  // Tells whether the elements may be null, which is separate from the array itself being
  // nullable, set on the field below.
  def->ContainsNull = itemsNullable;
  def->Validations = std::make_shared<ast::Validations>();
  if (schema && schema->MinItems) def->Validations->MinItems = *schema->MinItems;
  def->Validations->MaxItems = oas3::GetMaxItems(schema);
  if (schema && schema->UniqueItems) def->Validations->UniqueItems = *schema->UniqueItems;
  ast::Examples examples = getExamples(resolved);
  if (!examples.empty()) def->Examples = std::make_shared<ast::Examples>(std::move(examples));
  def->Location = getTypeLocation(schema);
  if (support::Error err = handleTypeExtensions(def, schema)) return std::unexpected(err);

  ast::FieldDef* field = NewField(*this);
  field->Name = std::move(name);
  field->Type = def;
  // Set by hand because the metadata step below runs only for a target with defaultArrays and a
  // schema with a default.
  field->Optional = nullable;
  field->Nullable = nullable;
  if (Supports(*this, ctx, "defaultArrays") && oas3::GetDefault(schema)) {
    handleFieldDefMetaData(ctx, field, nullable, schema);
  }

  // Of the item's field only the type is used in the array, so its multipart annotation has to be
  // moved to the array's field or it would be lost. The first one is enough.
  if (itemField && itemField->Annotations) {
    for (const auto& annotation : *itemField->Annotations) {
      if (!ast::IsType(annotation, "multipartForm")) continue;
      if (!field->Annotations) field->Annotations = std::make_shared<ast::Annotations>();
      ast::Append(*field->Annotations, annotation);
      break;
    }
  }
  return field;
}

}  // namespace generator::schemas
