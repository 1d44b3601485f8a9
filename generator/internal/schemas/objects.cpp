// Objects: classes with one field per property, dictionaries (maps), the additional-properties
// field, truncated classes on permitted cycles, input and output variants, and the file class
// of a binary multipart part.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/allof_internal.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/objects_internal.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/extensions/extensions.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/encoding.h"
#include "openapi/references/reference.h"
#include "support/reflect/reflect.h"

namespace generator::schemas {

// The helpers live in a namespace of their own: the unity build puts the package's files into
// one translation unit, where file-local names of different files would meet.
namespace objects_detail {
namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;

constexpr std::string_view kValidationWarning = "validation warning";

config::FixFlags FixesOf(const Schemas& s) { return internal::Fixes(s); }

// Without a configuration the answer is false, so original order is an opt-in that needs a config
// to be present.
bool MaintainOrder(const Schemas& s) {
  const configuration::Config* cfg = internal::ConfigOf(s);
  return cfg && cfg->MaintainOpenAPIOrder();
}

// Shared by the property loop, the additional-properties field and the multipart file class, so
// their fields are ordered and sanitized by the same rules.
ast::FieldAddOptions AddOptions(const Schemas& s) { return {.MaintainOriginalOrder = MaintainOrder(s), .Sanitize = true}; }

bool Supports(const Schemas& s, const support::Context& ctx, std::string_view feature) {
  return internal::Supports(s, ctx, feature);
}

void Record(const Schemas& s, const support::Context& ctx, std::string_view feature) { internal::Record(s, ctx, feature); }

const extensions::Extensions& Reader(const Schemas& s) { return internal::ReaderOf(s); }

// Callers put the returned definition, not the one they passed in, into the field and the cache,
// so code added after registration should go on with the result.
ast::TypeDef* RegisterClass(const Schemas& s, const support::Context& ctx, ast::TypeDef* def, bool input) {
  return s.Subsystem->Register->RegisterType(ctx, def, input);
}

// A fresh type of the given kind with empty extensions.
ast::TypeDef* NewPlainType(const Schemas& s, const ast::DataType& kind) {
  ast::TypeDef* t = internal::NewType(s);
  t->Type = kind;
  (void)s.handleTypeExtensions(t, nullptr);  // nothing to parse: an empty record
  return t;
}

// The result is a shared pointer: the multipart file class hands one set of examples to itself and
// to two of its fields.
std::shared_ptr<ast::Examples> ExamplesOf(const Schemas& s, JSONSchemaValue* resolved) {
  return std::make_shared<ast::Examples>(s.getExamples(resolved));
}

// Nullable also makes the field optional here. For a class property this is provisional: Property
// later sets Optional again from the required list, unless the field has a default.
ast::FieldDef* NewField(const Schemas& s, std::string name, ast::TypeDef* type, bool nullable) {
  ast::FieldDef* f = internal::NewField(s);
  f->Name = std::move(name);
  f->Type = type;
  f->Optional = nullable;
  f->Nullable = nullable;
  return f;
}

// A new field may have no annotation list yet, so the list is made on first use and later
// annotations are appended behind the earlier ones.
void Annotate(ast::FieldDef* f, support::reflect::AnyValue annotation) {
  if (!f->Annotations) f->Annotations = std::make_shared<ast::Annotations>();
  f->Annotations->push_back(std::move(annotation));
}

// The comparison uses the property's key as the document writes it, not the generated field name.
bool IsRequired(const oas3::Schema& schema, const std::string& key) {
  const auto& required = oas3::GetRequired(&schema);
  return std::find(required.begin(), required.end(), key) != required.end();
}

// A boolean schema has no extensions, so the result is null for it, as it is for an object schema
// that carries none.
const ::openapi::extensions::Extensions* ExtensionsOf(const JSONSchemaValue* resolved) {
  return openapi::IsObjectSchema(resolved) ? resolved->GetSchema()->Extensions.get() : nullptr;
}

support::Error Unsupported(std::string message, support::yaml::NodePtr node) {
  return errors::MakeError(errors::UnsupportedError{.Message = std::move(message), .Node = std::move(node)});
}

// The working state of one object's property loop.
struct ObjectState {
  // The class being filled in place. It is the same object that was marked in progress, so it must
  // not be swapped for another one during the loop.
  ast::TypeDef* cls = nullptr;
  // Names the class's fields hold so far. The name of the additional-properties field is picked
  // against this set, which is why that field is added after the loop.
  std::set<std::string> usedNames;
  // Set from two sides: PreScan sets it for a read-only property in a request, Property for a
  // field whose own type is an input variant. hasOutput mirrors this with write-only properties in
  // a response.
  bool hasInput = false;
  bool hasOutput = false;
  // This flag and allWriteOnly start true and are and-ed in PreScan, so they stay true when no
  // property was judged, for example when each one is a boolean schema or ignored.
  bool allReadOnly = true;
  bool allWriteOnly = true;
  // Stays true while each converted field has an input type. One field with an output type or a
  // plain type clears it; allFieldsOutput works the other way round.
  bool allFieldsInput = true;
  bool allFieldsOutput = true;
};

// Converts the properties of one object. It keeps references to the caller's context, parameters
// and schema, so it must not outlive the handleObject call that made it. The parameters are held
// mutable because choosing a serialization may add an encoding entry to them.
class ObjectConverter {
 public:
  ObjectConverter(const Schemas& s, const support::Context& ctx, Params& params, const oas3::Schema& object)
      : s_(s), ctx_(ctx), params_(params), object_(object) {}

  support::Error PreScan(ObjectState& st);
  support::Error Property(ObjectState& st, const std::string& key, JSONSchemaValue* property);

 private:
  support::Error ChooseSerialization(const std::string& key, JSONSchemaValue* property, JSONSchemaValue* resolved,
                                     Params& child);
  support::Error AnnotateBody(ast::FieldDef* field, const std::string& key, const Params& child);

  const Schemas& s_;
  const support::Context& ctx_;
  Params& params_;
  const oas3::Schema& object_;
};

// Looks at the read-only and write-only flags before conversion starts. A separate pass is needed
// because Property returns early for a property that is left out of this direction, yet that very
// property is what makes the class an input or output variant.
support::Error ObjectConverter::PreScan(ObjectState& st) {
  support::Error err;
  object_.Properties->All()([&](const std::string&, const oas3::JSONSchemaRef& property) {
    auto resolved = resolution::Resolve(ctx_, property.get(), params_.DocInfo);
    if (!resolved) {
      // Returning false ends the iteration; the error is carried out through the captured variable
      // and returned after the loop.
      err = resolved.error();
      return false;
    }
    // A boolean schema has neither flag, so it leaves the totals as they are instead of counting
    // as writable.
    if (!openapi::IsObjectSchema(*resolved)) return true;
    const oas3::Schema& schema = *(*resolved)->GetSchema();
    auto ignored = Reader(s_).Ignore(schema.Extensions.get());
    if (!ignored) {
      err = ignored.error();
      return false;
    }
    // An ignored property must not count either: otherwise a hidden read-only property would turn
    // the request class into an input variant.
    if (*ignored) {
      Record(s_, ctx_, "ignores");
      return true;
    }
    const bool readOnly = schema.ReadOnly.value_or(false);
    const bool writeOnly = schema.WriteOnly.value_or(false);
    st.allReadOnly = st.allReadOnly && readOnly;
    st.allWriteOnly = st.allWriteOnly && writeOnly;
    // The direction matters. In a request with a read-only "id" and a plain "name", hasInput
    // becomes true and allReadOnly false; in a response the same schema leaves hasInput false
    // here.
    if (readOnly && params_.IsRequest) st.hasInput = true;
    if (writeOnly && !params_.IsRequest) st.hasOutput = true;
    return true;
  });
  return err;
}

// Decides how the value of one property is written inside the body. The child starts as a copy of
// the parent's parameters, so a method not handled here, such as "json", is passed on unchanged,
// and the branches change only what differs.
support::Error ObjectConverter::ChooseSerialization(const std::string& key, JSONSchemaValue* property,
                                                    JSONSchemaValue* resolved, Params& child) {
  const std::string& method = params_.SerializationMethod;
  // Judged on the schema the property stands for: a `$ref` alone says nothing of its type.
  auto complex = [&]() -> support::Result<bool> {
    return openapi::IsComplex(ctx_, resolved ? *resolved : *property, params_.DocInfo);
  };
  // In a form body an explicit encoding entry decides first; the schema's type is consulted only
  // when there is none.
  if (method == "form") {
    std::shared_ptr<::openapi::openapi::Encoding> entry;
    if (params_.Encoding) entry = params_.Encoding->GetOrZero(key);
    if (entry) {
      // Rejected rather than dropped silently. The error points at the allowReserved node when
      // there is one and otherwise at the whole entry.
      if (entry->GetAllowReserved()) {
        support::yaml::NodePtr node = entry->GetPropertyNode("AllowReserved");
        return Unsupported("allowReserved is not currently supported", node ? node : entry->GetRootNode());
      }
      // An entry that gives a style and no content type is serialised by that style (a
      // deepObject's members as "name[key]=value"): its value is taken as JSON data whatever
      // its schema, and the style's rules apply to it.
      const bool styled = entry->Style && !entry->ContentType;
      // An entry that gives both a style and a content type still goes through this check; one
      // with only "style: deepObject" skips it.
      if (!styled) {
        const std::string contentType = entry->GetContentType(property);
        if (!contenttypes::IsJSON(contentType))
          return Unsupported("unsupported content type for application/x-www-form-urlencoded encoding: " + contentType,
                             entry->GetRootNode());
      }
      child.SerializationMethod = "json";
    } else {
      auto isComplex = complex();
      if (!isComplex) return isComplex.error();
      if (*isComplex) {
        // The entry is stored in the parent's parameters so that AnnotateBody finds it later. For
        // a complex property without an entry, AnnotateBody then reads style "form", explode true
        // and JSON true.
        if (!params_.Encoding) params_.Encoding = std::make_shared<::openapi::openapi::EncodingMap>();
        auto added = std::make_shared<::openapi::openapi::Encoding>();
        added->ContentType = "application/json";
        params_.Encoding->Set(key, added);
        // The child was copied before the map may have been created, so it needs the pointer
        // again.
        child.Encoding = params_.Encoding;
        child.SerializationMethod = "json";
      }
    }
    // A plain form value may not nest further: with a parent at depth 1 the child has depth 2 and
    // a maximum depth of 2. JSON values get no such limit here.
    if (child.SerializationMethod != "json") child.MaxDepth = params_.Depth + 1;
    return {};
  }
  // A complex member of a line is ordinary JSON from there on; a simple one keeps the "jsonl"
  // method.
  if (method == "jsonl") {
    auto isComplex = complex();
    if (!isComplex) return isComplex.error();
    if (*isComplex) child.SerializationMethod = "json";
    return {};
  }
  if (method == "multipart") {
    std::shared_ptr<::openapi::openapi::Encoding> entry;
    if (params_.Encoding) entry = params_.Encoding->GetOrZero(key);
    // An explicit JSON content type wins over the schema, so even a plain string property is then
    // written as JSON. Other entries fall through to the check on the type.
    if (entry && entry->ContentType && contenttypes::IsJSON(*entry->ContentType)) {
      child.SerializationMethod = "json";
      return {};
    }
    auto isComplex = complex();
    if (!isComplex) return isComplex.error();
    if (*isComplex) child.SerializationMethod = "json";
    return {};
  }
  // The choice depends on the key as well as on the schema, since the fields of an event envelope
  // are not all written alike.
  if (method == "eventstream") {
    auto chosen = selectEventStreamFieldSerialization(ctx_, key, resolved, params_.DocInfo);
    if (!chosen) return chosen.error();
    child.SerializationMethod = *chosen;
  }
  return {};
}

// Attaches the wire annotations for one converted field. It reads the parent's method to pick the
// kind of annotation and the child's method to tell whether the value is JSON, so
// ChooseSerialization must have run on the child first.
support::Error ObjectConverter::AnnotateBody(ast::FieldDef* field, const std::string& key, const Params& child) {
  ast::TypeDef* fieldType = field->Type;
  // For a map the annotation is given the type of the values, not the map itself.
  if (fieldType && fieldType->Type == dt::Map) fieldType = fieldType->ItemType;
  const std::string& method = params_.SerializationMethod;
  const bool json = child.SerializationMethod == "json";
  if (method == "form") {
    // With no entry the style stays empty and explode true. This is the case of a simple form
    // property, since complex ones were given an entry by ChooseSerialization.
    std::string style;
    bool explode = true;
    std::shared_ptr<::openapi::openapi::Encoding> entry;
    if (params_.Encoding) entry = params_.Encoding->GetOrZero(key);
    if (entry) {
      style = entry->Style ? std::string(std::string_view(*entry->Style)) : std::string("form");
      // As for parameters, only the form style explodes unless told otherwise.
      explode = entry->Explode.value_or(style == "form");
      // The styles of query parameters apply to the fields of a form body as well.
      if (style != "form" && style != "spaceDelimited" && style != "pipeDelimited" && style != "deepObject") {
        support::yaml::NodePtr node = entry->GetPropertyNode("Style");
        return Unsupported("unsupported style for application/x-www-form-urlencoded encoding: " + style,
                           node ? node : entry->GetRootNode());
      }
    }
    // A field of one of the delimited or deepObject styles is written by its style, not as
    // JSON text.
    const bool styled = style == "spaceDelimited" || style == "pipeDelimited" || style == "deepObject";
    // With "style: deepObject" and no content type the child's method is "json", but the style
    // makes JSON false, and explode is false unless the entry sets it.
    Annotate(field, ast::MakeAnnotation(ast::FormAnnotation{
                        .Name = key, .JSON = json && !styled, .Style = style, .Explode = explode, .FieldType = fieldType}));
  } else if (method == "json" || method == "jsonl") {
    Annotate(field, ast::MakeAnnotation(ast::JSONAnnotation{.FieldName = key}));
  } else if (method == "multipart") {
    // A binary part comes back from handleMultipartFormDataBinary with its file annotation already
    // set; a second one would describe the same part twice.
    if (!field->HasAnnotation("multipartForm"))
      Annotate(field, ast::MakeAnnotation(ast::MultipartFormAnnotation{.JSON = json, .Name = key, .FieldType = fieldType}));
  }
  std::string paramType;
  // Parameter annotations come in addition to the body annotation above. Another or empty
  // parameter type adds none.
  if (params_.ParamType == "query") paramType = "queryParam";
  else if (params_.ParamType == "header") paramType = "header";
  else if (params_.ParamType == "path") paramType = "pathParam";
  if (!paramType.empty())
    Annotate(field, ast::MakeAnnotation(ast::ParamAnnotation{
                        .ParamType = paramType, .Name = key, .FieldType = fieldType, .AllowReserved = false}));
  return {};
}

// Converts one property and adds it to the class. A property that is ignored, belongs to the other
// direction or has no name returns without an error and without a field, so the loop goes on with
// the next one.
support::Error ObjectConverter::Property(ObjectState& st, const std::string& key, JSONSchemaValue* property) {
  // 1. The resolved schema, with the extensions its allOf members hoist.
  auto resolvedOr = resolution::Resolve(ctx_, property, params_.DocInfo);
  if (!resolvedOr) return resolvedOr.error();
  JSONSchemaValue* resolved = *resolvedOr;
  oas3::Schema* resolvedSchema = openapi::IsObjectSchema(resolved) ? resolved->GetSchema().get() : nullptr;
  if (resolvedSchema) {
    // The hoisted extensions are written onto the resolved schema itself. This must come before
    // the ignore, name and error-message lookups below, which read the extensions from there.
    auto hoisted = openapi::HoistAllOfExtensions(ctx_, property, params_.DocInfo, nullptr, hoistChildExtensionPredicate(FixesOf(s_), Reader(s_)));
    if (hoisted && hoisted->Len() > 0) {
      if (!resolvedSchema->Extensions) resolvedSchema->Extensions = std::make_shared<::openapi::extensions::Extensions>();
      auto& own = *resolvedSchema->Extensions;
      hoisted->All()([&](const std::string& k, const support::yaml::NodePtr& node) {
        own.Set(k, node);
        return true;
      });
    }
  }

  // 2. Left out for this target.
  auto ignored = Reader(s_).Ignore(ExtensionsOf(resolved));
  if (!ignored) return ignored.error();
  // Checked before conversion, so an ignored property does not bring its type into the output
  // through this class.
  if (*ignored) {
    Record(s_, ctx_, "ignores");
    return {};
  }

  // 3. The field name.
  auto name = Reader(s_).GetPropertyName(property, resolved, key, FixesOf(s_).NameOverrideFeb2026);
  if (!name) return name.error();

  // 4. Read-only properties are not sent, write-only ones not received.
  if (resolvedSchema) {
    if (params_.IsRequest && resolvedSchema->ReadOnly.value_or(false)) return {};
    if (!params_.IsRequest && resolvedSchema->WriteOnly.value_or(false)) return {};
  }

  if (name->empty()) {
    // A field needs a name; a property without one cannot be represented.
    logging::LogWarning(ctx_, kValidationWarning,
                        errors::MakeError(errors::ValidationError{
                            .Message = "property without a name left out",
                            .Node = property ? property->GetSchema() ? property->GetSchema()->GetRootNode() : nullptr
                                             : nullptr,
                            .Severity = errors::SeverityWarn}));
    return {};
  }

  // 5. and 6. The property's own parameters and serialization. An inline property a merged
  // allOf took over from a referenced member is converted in that member's context, as the
  // member's own conversion converts it: one type for every schema that inherits it.
  Params child = params_;
  // The map of inherited members concerns this object's own properties; nested objects must not
  // look theirs up in it.
  child.Inherited = nullptr;
  std::shared_ptr<ast::ContextStack> owner = params_.ContextStack;
  // A property that is itself a reference is named by its target, so only an inline one needs the
  // member's context.
  if (params_.Inherited && property && !property->IsReference()) {
    if (auto it = params_.Inherited->find(property); it != params_.Inherited->end()) {
      // The lookup works on a copy because handleReferencedType updates the parameters it is
      // given. Only the resulting context stack and scope are taken over; the rest of the child
      // still comes from this object.
      Params member = params_;
      auto referenced = s_.handleReferencedType(ctx_, member, it->second.get(), nullptr);
      if (!referenced) return referenced.error();
      owner = member.ContextStack;
      child.Scope = member.Scope;
    }
  }
  // Cloned because the property frame is appended next: on the shared stack it would also show up
  // in the names of sibling properties.
  child.ContextStack = ast::Clone(owner);
  if (!child.ContextStack) child.ContextStack = std::make_shared<ast::ContextStack>();
  ast::Append(*child.ContextStack, ast::contexttypes::Property, *name);
  child.Schema = property;
  child.Depth = params_.Depth + 1;
  // The parent may have been converted with this flag set, as the value of a map is; it holds for
  // one level and is cleared here.
  child.SkipNestedRefTracking = false;
  // The frame records whether the property is required. This lets cycle handling tell a link that
  // must be present from one that may be absent.
  child.LoopContext.push_back(LoopFrame{.Type = "object", .Restricted = IsRequired(object_, key)});
  if (auto err = ChooseSerialization(key, property, resolved, child)) return err;

  // 7. Convert.
  auto converted = s_.HandleSchema(ctx_, child);
  if (!converted) return converted.error();
  ast::FieldDef* field = *converted;

  // 8. The field as the class holds it.
  field->Name = *name;
  // The name may be overridden or cased differently, so the document's key is kept beside it; the
  // annotations below also use the key, which is what goes over the wire.
  field->OriginalName = key;
  // A field with a default keeps the optionality its conversion gave it, even if the property is
  // listed as required.
  if (!field->Default) field->Optional = !IsRequired(object_, key);

  // 9. Input and output variants.
  const bool cycleFlag = FixesOf(s_).NameResolutionDec2023;
  // Variants spread upwards: a class holding an input type becomes an input class itself, even if
  // none of its own properties is read-only.
  if (field->Type && field->Type->IsInput(cycleFlag)) {
    st.hasInput = true;
    st.allFieldsOutput = false;
  } else if (field->Type && field->Type->IsOutput(cycleFlag)) {
    st.hasOutput = true;
    st.allFieldsInput = false;
  } else {
    st.allFieldsInput = false;
    st.allFieldsOutput = false;
  }

  // 10. and 11. Wire annotations.
  if (auto err = AnnotateBody(field, key, child)) return err;

  // 12. Documentation.
  if (resolvedSchema) {
    auto comments = handleSchemaComments(ctx_, s_.Subsystem, *resolvedSchema, "");
    if (!comments) return comments.error();
    field->Comments = *comments;
  }

  // 13. Error message marker.
  auto errorMessage = Reader(s_).IsErrorMessage(ExtensionsOf(resolved));
  if (!errorMessage) return errorMessage.error();
  field->ErrorMessage = *errorMessage;
  if (*errorMessage) Record(s_, ctx_, "errors");

  // 14. Into the class.
  auto fields = ast::MustAddFieldWithOptions(*st.cls->Fields, field, AddOptions(s_));
  if (!fields) return fields.error();
  *st.cls->Fields = std::move(*fields);
  // The name is read after the field was added, so the set holds the name the field carries in the
  // class at that point.
  st.usedNames.insert(field->Name);
  return {};
}

// A map of `item` values for the object schema.
support::Result<ast::TypeDef*> NewMap(const Schemas& s, JSONSchemaValue* resolved, ast::TypeDef* item,
                                      bool containsNull) {
  // The schema must be an object schema; handleObject has checked this before it gets here. Unlike
  // classes, the map is returned without being registered.
  const oas3::Schema* object = resolved->GetSchema().get();
  ast::TypeDef* map = internal::NewType(s);
  map->Type = dt::Map;
  map->ItemType = item;
  // Says whether the values may be null. Whether the map itself may be null is a matter of the
  // field that holds it.
  map->ContainsNull = containsNull;
  map->Examples = ExamplesOf(s, resolved);
  map->Location = s.getTypeLocation(object);
  if (auto err = s.handleTypeExtensions(map, object)) return std::unexpected(err);
  return map;
}

}  // namespace
}  // namespace objects_detail

namespace od = objects_detail;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;

// Picks the field name for additional properties. An extension on the class wins and is returned
// without a look at the used names; otherwise fixed candidates are tried in order. The class's
// extensions must have been parsed before, and the passed field name serves only the error
// message.
support::Result<std::string> pickAdditionalPropertiesNameHandleConflict(std::string_view fieldName,
                                                                       const ast::TypeDef* cls,
                                                                       const std::set<std::string>& usedNames) {
  if (cls && cls->Extensions && cls->Extensions->All) {
    if (auto it = cls->Extensions->All->find(std::string(kAdditionalPropertiesNameExtension));
        it != cls->Extensions->All->end()) {
      const support::reflect::AnyValue& value = it->second;
      if (const auto* text = value.As<std::string>()) return *text;
      // A number or a boolean names the field by its text; a list or a map names nothing.
      if (value.Type() && !value.IsNil()) {
        // Pointers are looked through, so a pointer to a number counts as a number.
        const support::reflect::Kind kind = value.Type()->Deref().Kind();
        if (kind == support::reflect::Kind::Bool || support::reflect::IsSignedInt(kind) ||
            support::reflect::IsUnsignedInt(kind) || support::reflect::IsFloat(kind))
          return value.String();
      }
    }
  }
  for (std::string candidate : {std::string("AdditionalProperties"), std::string("AdditionalPropertiesT")})
    if (!usedNames.contains(candidate)) return candidate;
  // With "AdditionalProperties" and "AdditionalPropertiesT" both taken, the first try here is
  // "AdditionalPropertiesT2". The search ends at T99, after which the conversion fails rather than
  // producing a duplicate.
  for (int n = 2; n <= 99; ++n) {
    std::string candidate = "AdditionalPropertiesT" + std::to_string(n);
    if (!usedNames.contains(candidate)) return candidate;
  }
  return std::unexpected(support::Errorf("couldn't pick a name without a conflict for %s", std::string(fieldName)));
}

// Turns an object schema into a field whose type is a cached class, a map or a newly registered
// class. The parameters are taken by value because both reference handling and the property loop
// change them.
FieldResult Schemas::handleObject(const support::Context& ctx, bool nullable, Params params) const {
  // 1. The object as the reference chain ends.
  auto resolvedOr = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolvedOr) return std::unexpected(resolvedOr.error());
  JSONSchemaValue* resolved = *resolvedOr;
  if (!openapi::IsObjectSchema(resolved))
    return std::unexpected(support::Errorf("object handler given a schema without a schema object"));
  const oas3::Schema& object = *resolved->GetSchema();

  // 2. Naming context.
  auto referenced = handleReferencedType(ctx, params, params.Schema, resolved);
  if (!referenced) return std::unexpected(referenced.error());
  // A copy, because the constant-property frames added below must not reach the stack held by the
  // reference result.
  std::shared_ptr<ast::ContextStack> stack = ast::Clone(referenced->ContextStack);
  if (!stack) stack = std::make_shared<ast::ContextStack>();

  // 3. Constant properties tell object variants apart.
  if (od::FixesOf(*this).NameResolutionFeb2025) {
    // Two variants of a union that differ only in a constant, such as "cat" and "dog", get the
    // frames Cat and Dog and so can be given different names.
    IdentifierMap ids =
        extractIdentifiersFromProperties(ctx, Subsystem, params.ParentOneOfSchema, params.Schema, params.DocInfo);
    ids.All()([&](const std::string&, const std::string& value) {
      ast::Append(*stack, ast::contexttypes::ConstProperty, casing::FixedGoPascal(value));
      return true;
    });
  }

  // 4. The field's name.
  auto fieldName = getFieldName(ctx, params.Schema, "object", referenced->ComponentRef, params);
  if (!fieldName) return std::unexpected(fieldName.error());

  // 5. A class finished earlier in this conversion.
  if (ast::TypeDef* cached = getCachedType(params, stack, params.Schema, referenced->TypeName))
    return od::NewField(*this, *fieldName, cached, nullable);
  // Computed from the same values as the lookup above and kept until the end, since converting the
  // properties may fill in params.Encoding in the meantime.
  const std::optional<std::string> cacheKey = cachedTypeKey(params, stack, params.Schema, referenced->TypeName);

  const bool hasProperties = object.Properties && object.Properties->Len() > 0;
  // When this is false and additional properties are converted, the object is returned as a map
  // even if it declares properties, because the map branches below return before the class is
  // built.
  const bool extraFieldAllowed =
      hasProperties && params.SerializationMethod == "json" && od::Supports(*this, ctx, "additionalProperties");

  // 6. to 8. Additional properties: an extra field of the class, or the object is a map.
  ast::FieldDef* additional = nullptr;
  const oas3::JSONSchemaRef& apValue = object.AdditionalProperties;
  JSONSchemaValue* apResolved = nullptr;
  if (apValue) {
    auto r = resolution::Resolve(ctx, apValue.get(), params.DocInfo);
    if (!r) return std::unexpected(r.error());
    apResolved = *r;
    // False is treated like an absent value: no extra field and no map, so the object goes on to
    // become a class.
    if (apResolved && apResolved->GetBool() == std::optional<bool>(false)) apResolved = nullptr;
  }
  if (apResolved) {
    // On a cycle, an object with properties does not follow its values, as its class is truncated
    // below. A pure map may go round a few times: with its reference counted 0, 1 or 2 times among
    // the parents it is followed, at 3 it stops and ends as a class without fields.
    bool follow = !params.CircularReference;
    if (params.CircularReference && !hasProperties) {
      const std::string ref = openapi::RefForCircularReferences(*params.Schema);
      follow = ref.empty() || std::count(params.Parents.begin(), params.Parents.end(), ref) < 3;
    }
    const bool anything = apResolved->GetBool() == std::optional<bool>(true);
    // This only warns; the declared properties are still converted into a class.
    if (params.SerializationMethod == "eventstream") {
      support::yaml::NodePtr node = object.GetPropertyNode("AdditionalProperties");
      logging::LogWarning(ctx, od::kValidationWarning,
                          errors::MakeError(errors::ValidationError{
                              .Message = "server-sent events cannot have additional properties",
                              .Node = node ? node : object.GetRootNode(),
                              .Severity = errors::SeverityWarn}));
    } else if (anything) {
      ast::TypeDef* any = od::NewPlainType(*this, dt::Any);
      if (extraFieldAllowed) {
        od::Record(*this, ctx, "additionalProperties");
        ast::TypeDef* type = any;
        // For a Terraform provider the extra field has the any type itself; elsewhere it is a map
        // of any values.
        if (!isTerraformProvider()) {
          auto map = od::NewMap(*this, resolved, any, false);
          if (!map) return std::unexpected(map.error());
          type = *map;
        }
        additional = od::NewField(*this, "", type, false);
      } else {
        // Recorded only where the map is the field's own type. The extra field of a class is made
        // non-nullable, and the class records its own nullability further down.
        if (nullable) od::Record(*this, ctx, "nullables");
        auto map = od::NewMap(*this, resolved, any, false);
        if (!map) return std::unexpected(map.error());
        return od::NewField(*this, *fieldName, *map, nullable);
      }
    } else if (follow) {
      Params child = params;
      child.Schema = apValue.get();
      // The value schema is entered as part of this object, not as a nested type of its own.
      child.SkipNestedRefTracking = true;
      child.LoopContext.push_back(LoopFrame{.Type = "object", .Restricted = false});
      child.Depth = params.Depth + 1;
      oas3::JSONSchemaRef named;  // keeps a value named after its container alive for the call
      // An inline value of a referenced map has no name of its own, so it is converted under the
      // container's reference. The last parent is taken off first, and the check for an empty list
      // is needed because popping an empty vector is undefined.
      if (params.Schema->IsReference() && !apValue->IsReference()) {
        if (!child.Parents.empty()) child.Parents.pop_back();
        named = oas3::NewReferencedScheme(ctx, params.Schema->GetReference(), oas3::ConcreteView(apResolved));
        child.Schema = named.get();
      }
      auto value = HandleSchema(ctx, child);
      if (!value) return std::unexpected(value.error());
      // Of the converted value only its type and nullability are kept; a nullable value makes a
      // map that may contain nulls, not a nullable map.
      auto map = od::NewMap(*this, resolved, (*value)->Type, (*value)->Nullable);
      if (!map) return std::unexpected(map.error());
      if (extraFieldAllowed) {
        od::Record(*this, ctx, "additionalProperties");
        additional = od::NewField(*this, "", *map, false);
      } else {
        if (nullable) od::Record(*this, ctx, "nullables");
        return od::NewField(*this, *fieldName, *map, nullable);
      }
    }
  }

  // 9. The class.
  auto comments = handleSchemaComments(ctx, Subsystem, object, referenced->ComponentDescription);
  if (!comments) return std::unexpected(comments.error());
  ast::TypeDef* cls = internal::NewType(*this);
  cls->Name = referenced->TypeName;
  // The hash is computed only when errors are to be deduplicated and otherwise stays unset.
  if (Config && Config->Generation.DeduplicateErrors) cls->Hash = ::openapi::hashing::Hash(object);
  cls->Type = dt::Class;
  cls->Location = getTypeLocation(&object);
  cls->Scope = params.Scope;
  cls->Fields = std::make_shared<ast::Fields>();
  cls->IsComponent = !referenced->RefKind.empty();
  cls->Comments = *comments;
  cls->Examples = od::ExamplesOf(*this, resolved);
  cls->UsedInUnion = params.UsedInUnion;
  cls->ContextStack = stack;
  // Must run before the additional-properties name is picked, as that reads a name override from
  // these extensions.
  if (auto err = handleTypeExtensions(cls, &object)) return std::unexpected(err);

  // 10. An object without properties: a class without fields.
  if (!hasProperties) {
    if (nullable) od::Record(*this, ctx, "nullables");
    ast::TypeDef* registered = od::RegisterClass(*this, ctx, cls, params.IsRequest);
    return od::NewField(*this, *fieldName, registered, nullable);
  }

  // 11. An object with properties.
  markInProgress(params, cls);
  od::ObjectState st;
  st.cls = cls;
  od::ObjectConverter converter(*this, ctx, params, object);
  // Runs for a class on a cycle too, although its results are used only when the properties are
  // converted.
  if (auto err = converter.PreScan(st)) return std::unexpected(err);
  // On a cycle the properties are not visited again, which is what ends the recursion; the class
  // then stays without fields.
  if (!params.CircularReference) {
    support::Error err;
    object.Properties->All()([&](const std::string& key, const oas3::JSONSchemaRef& property) {
      err = converter.Property(st, key, property.get());
      return !err;
    });
    if (err) return std::unexpected(err);

    if (additional) {
      auto name = pickAdditionalPropertiesNameHandleConflict(*fieldName, cls, st.usedNames);
      if (!name) return std::unexpected(name.error());
      // The field was made without a name, since the names it must avoid are known only after the
      // loop.
      additional->Name = *name;
      additional->Optional = true;
      additional->Nullable = false;
      additional->IsAdditionalProperties = true;
      additional->Annotations = std::make_shared<ast::Annotations>();
      // Keeps the field from being written as a JSON member of its own; the catch-all has no key
      // in the document.
      additional->Annotations->push_back(ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = true, .FieldName = "-"}));
      additional->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
      auto fields = ast::MustAddFieldWithOptions(*cls->Fields, additional, od::AddOptions(*this));
      if (!fields) return std::unexpected(fields.error());
      *cls->Fields = std::move(*fields);
    }

    cls->Input = st.hasInput;
    cls->Output = st.hasOutput;
    if (st.hasInput || st.hasOutput) od::Record(*this, ctx, "inputOutputModels");
    // In a request one read-only property is enough for the "Input" context. In a response
    // hasInput can only come from a nested type, and the context is added only if not all
    // properties are read-only and not all fields are input types. "Output" mirrors this and is
    // considered only when "Input" was not added.
    if (st.hasInput && (params.IsRequest || (!st.allReadOnly && !st.allFieldsInput)))
      cls->ContextStack = addInputOutputContext(cls->ContextStack, "Input");
    else if (st.hasOutput && (!params.IsRequest || (!st.allWriteOnly && !st.allFieldsOutput)))
      cls->ContextStack = addInputOutputContext(cls->ContextStack, "Output");

    // Must follow the loop, as it works on the finished fields of the class.
    if (params.SerializationMethod == "eventstream")
      if (auto perr = postProcessEventStreamEnvelope(cls)) return std::unexpected(perr);
  }
  cls->Truncated = params.CircularReference;
  // A truncated class has no fields of its own and is tied to the cycle it stands for.
  if (cls->Truncated) closeCycleOnto(params, cls);
  if (nullable) od::Record(*this, ctx, "nullables");
  ast::TypeDef* registered = od::RegisterClass(*this, ctx, cls, params.IsRequest);
  ast::FieldDef* field = od::NewField(*this, *fieldName, registered, nullable);
  if (od::Supports(*this, ctx, "defaultObjects") && object.Default) field = handleFieldDefMetaData(ctx, field, nullable, &object);
  // A truncated class is kept out of the cache: a later use of the same schema outside the cycle
  // would otherwise receive the class without fields.
  if (!cls->Truncated) setCachedType(params, registered, cacheKey);
  return field;
}

// Builds the class for a binary multipart part: a file name, the content and, where supported, a
// content type. The returned field already carries its file annotation, which AnnotateBody then
// leaves alone.
FieldResult Schemas::handleMultipartFormDataBinary(const support::Context& ctx, Params params) const {
  auto resolvedOr = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolvedOr) return std::unexpected(resolvedOr.error());
  JSONSchemaValue* resolved = *resolvedOr;
  // Null for a boolean schema; the location and extension calls below are then given null.
  const oas3::Schema* schema = openapi::IsObjectSchema(resolved) ? resolved->GetSchema().get() : nullptr;

  const std::shared_ptr<ast::ContextStack> callerStack = params.ContextStack;
  // Reference handling changes the parameters it is given, so it gets a copy and the field name is
  // still derived from the caller's own.
  Params own = params;
  auto referenced = handleReferencedType(ctx, own, params.Schema, resolved);
  if (!referenced) return std::unexpected(referenced.error());

  // The file class.
  auto examples = od::ExamplesOf(*this, resolved);
  auto location = getTypeLocation(schema);
  ast::TypeDef* cls = internal::NewType(*this);
  cls->Examples = examples;
  cls->IsComponent = !referenced->RefKind.empty();
  cls->IsMultipartFile = true;
  cls->Location = location;
  cls->Name = referenced->TypeName;
  cls->Scope = own.Scope;
  cls->Type = dt::Class;
  cls->Fields = std::make_shared<ast::Fields>();
  if (auto err = handleTypeExtensions(cls, schema)) return std::unexpected(err);
  if (referenced->ContextStack) cls->ContextStack = ast::Clone(referenced->ContextStack);

  // The class is captured by reference and its field list replaced on each call, so the fields are
  // added in the order of the calls below.
  auto addField = [&](std::string name, ast::TypeDef* type, ast::MultipartFormAnnotation annotation,
                      bool optional) -> support::Error {
    ast::FieldDef* f = internal::NewField(*this);
    f->Name = std::move(name);
    f->Type = type;
    f->Optional = optional;
    od::Annotate(f, ast::MakeAnnotation(std::move(annotation)));
    auto fields = ast::MustAddFieldWithOptions(*cls->Fields, f, od::AddOptions(*this));
    if (!fields) return fields.error();
    *cls->Fields = std::move(*fields);
    return {};
  };
  // Makes a new type object for each field, while the examples and the location are shared with
  // the class.
  auto scalar = [&](const ast::DataType& kind, bool withExamples) {
    ast::TypeDef* t = od::NewPlainType(*this, kind);
    if (withExamples) t->Examples = examples;
    t->Location = location;
    return t;
  };

  if (auto err = addField("fileName", scalar(dt::String, true), {.Name = "fileName"}, false))
    return std::unexpected(err);
  ast::DataType contentKind = dt::Bytes;
  // A stream applies only to what is sent: a response keeps bytes even when the target supports
  // upload streams.
  if (params.IsRequest && od::Supports(*this, ctx, "uploadStreams")) {
    od::Record(*this, ctx, "uploadStreams");
    contentKind = dt::RequestStream;
  }
  if (auto err = addField("content", scalar(contentKind, true), {.Content = true}, false))
    return std::unexpected(err);
  // The content type is the one optional field of the class; file name and content are always
  // required.
  if (od::Supports(*this, ctx, "multipartFileContentType")) {
    od::Record(*this, ctx, "multipartFileContentType");
    if (auto err = addField("contentType", scalar(dt::String, false), {.Name = "Content-Type"}, true))
      return std::unexpected(err);
  }

  auto fieldName = getFieldName(ctx, params.Schema, "file", referenced->ComponentRef, params);
  if (!fieldName) return std::unexpected(fieldName.error());

  // The part's name: the property this file is the value of.
  std::string partName = "fileName";
  const ast::ContextFrame* frame = nullptr;
  // The innermost property frame names the part. The reference's own stack is searched first, then
  // the caller's, which helps when a referenced schema has a stack without a property. With
  // neither, the name stays "fileName".
  if (referenced->ContextStack) frame = ast::FindLastFrameOfType(*referenced->ContextStack, ast::contexttypes::Property);
  if (!frame && callerStack) frame = ast::FindLastFrameOfType(*callerStack, ast::contexttypes::Property);
  if (frame) partName = frame->Identifier;

  ast::TypeDef* registered = od::RegisterClass(*this, ctx, cls, params.IsRequest);
  ast::FieldDef* field = internal::NewField(*this);
  field->Name = *fieldName;
  field->Type = registered;
  // The annotation sits on the field, not on the class, because the part's name belongs to the
  // property that holds the file.
  od::Annotate(field, ast::MakeAnnotation(ast::MultipartFormAnnotation{.File = true, .Name = partName}));
  return field;
}

}  // namespace generator::schemas
