// One parameter's field: built from the parameter's schema or its content, with the naming
// context of its types, its comments, examples, extensions, renames and optionality; and the
// match of a finished field against the document's global parameters.
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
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
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"

namespace generator::generate {

namespace parameter_fields_detail {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace errs = generator::errors;

// Past this many bytes of compiled program a name-override pattern is refused; patterns are
// short texts of the document, so this only stops a hostile one.
constexpr std::int64_t kPatternMaxMem = std::int64_t{1} << 20;

// The node of the `index`th entry of a document-level override list, else the list's node.
support::yaml::NodePtr EntryNode(const extensions::NameOverride& o, std::size_t index) {
  // Overrides and list entries are matched by position: index 1 gives the second entry's node. A
  // node that isn't a sequence, or an index past its end, gives the node itself, which may be
  // null.
  const support::yaml::NodePtr& list = o.Node;
  if (list && list->Kind == support::yaml::Kind::Sequence && index < list->Content.size()) return list->Content[index];
  return list;
}

// The schema used for a parameter written as a `$ref`: a reference to the parameter component
// resolved to the parameter's schema (unless the schema is itself a `$ref`), so that its type
// is named after the component; the caller keeps the new value alive.
JSONSchemaValue* SchemaForReferencedParameter(const support::Context& ctx, const oas::ReferencedParameter& ref,
                                              JSONSchemaValue* schema, JSONSchemaValue* resolved,
                                              std::vector<std::shared_ptr<void>>& keep) {
  // A schema that is itself a reference keeps its own name, so it is passed through unchanged. A
  // null schema on a referenced parameter still goes on to the wrapping below.
  if (!ref.IsReference() || (schema && schema->IsReference())) return schema;
  oas3::JSONSchemaRef named = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(ref.GetReference()),
                                                        oas3::ConcreteView(resolved));
  // The function returns a raw pointer, so the owner must be stored first; without this the schema
  // would be gone as soon as the function returns.
  keep.push_back(named);
  return named.get();
}

// The description a parameter's own documentation gives: the `$ref`'s, else the parameter's.
std::string ParameterDescription(const oas::ReferencedParameter& ref, const oas::Parameter& p) {
  std::string own = ref.GetDescription();
  return own.empty() ? p.GetDescription() : own;
}

// Named examples of a map, each resolved, in map order.
support::Result<std::shared_ptr<ast::Examples>> NamedExamples(const support::Context& ctx, const oas::ExampleMap& map,
                                                              const document::DocumentInfo* info) {
  auto out = std::make_shared<ast::Examples>();
  // The visitor can only say whether to go on, so an error is carried out through this variable
  // and checked after the walk.
  support::Error failed;
  map.All()([&](const std::string& name, const std::shared_ptr<oas::ReferencedExample>& ref) {
    auto example = resolution::Resolve(ctx, ref.get(), info);
    if (!example) {
      failed = example.error();
      return false;
    }
    const oas::Example* e = example->get();
    // An example that resolves to nothing still keeps its name in the list, with an empty
    // description and a null value.
    out->push_back(ast::NewExample(name, e ? e->GetDescription() : std::string(),
                                   e ? resolveExampleValue(e) : support::yaml::NodePtr()));
    return true;
  });
  if (failed) return std::unexpected(failed);
  return out;
}

// A single example has no name or description of its own, so both stay empty.
std::shared_ptr<ast::Examples> SingleExample(const support::yaml::NodePtr& value) {
  auto out = std::make_shared<ast::Examples>();
  out->push_back(ast::NewExample("", "", value));
  return out;
}

bool HasExamples(const std::shared_ptr<ast::Examples>& list) { return list && !list->empty(); }

}  // namespace parameter_fields_detail

// Builds the naming context for a parameter's type. A referenced parameter starts an empty stack
// holding only the component's kind and name, so its type gets the same context whichever
// operation uses it. An inline one extends the caller's context with its own name.
std::shared_ptr<ast::ContextStack> addPropScope(const std::shared_ptr<ast::ContextStack>& stack,
                                                const oas::ReferencedParameter& param) {
  if (param.IsReference()) {
    auto [name, kind] = namer::GetRefName(param.GetReference());
    auto out = std::make_shared<ast::ContextStack>();
    ast::AppendRefType(*out, kind);
    ast::Append(*out, ast::contexttypes::RefName, name);
    return out;
  }
  // Works on a copy, because the caller's stack also serves the operation's other parameters and
  // must not collect this one's name. A null stack counts as empty.
  auto out = stack ? std::make_shared<ast::ContextStack>(*stack) : std::make_shared<ast::ContextStack>();
  const auto object = param.GetObject();
  ast::Append(*out, ast::contexttypes::Property, object ? object->GetName() : std::string());
  return out;
}

// The examples map wins over the single example, and an empty map counts as none. On success the
// list is never null, only possibly empty.
support::Result<std::shared_ptr<ast::Examples>> getParamExamples(const support::Context& ctx,
                                                                 const oas::Parameter& param,
                                                                 const document::DocumentInfo* info) {
  using namespace parameter_fields_detail;
  if (param.Examples && param.Examples->Len() > 0) return NamedExamples(ctx, *param.Examples, info);
  if (param.Example) return SingleExample(param.Example);
  return std::make_shared<ast::Examples>();
}

// Settles the field's final name in two stages: the document-level patterns first, then the
// parameter's own extension, which overrides whatever they set. With no match in either, the name
// the caller put in the field stays.
support::Result<ast::FieldDef*> Builder::overrideParameterName(const support::Context& ctx, ast::FieldDef* field,
                                                               const oas::Parameter& parameter,
                                                               const std::vector<extensions::NameOverride>& overrides) {
  using namespace parameter_fields_detail;
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    const extensions::NameOverride& o = overrides[i];
    // An entry without a parameter pattern isn't meant for parameters. An empty pattern would
    // match every name, so it has to be skipped before compiling.
    if (o.ParameterName.empty()) continue;
    re2::RE2::Options options;
    // A bad pattern is reported as a validation error below, so RE2 needn't log it as well.
    options.set_log_errors(false);
    options.set_max_mem(kPatternMaxMem);
    const re2::RE2 pattern(o.ParameterName, options);
    // Also catches patterns that exceed the memory limit, not just syntax errors. The error aborts
    // the whole parameter and points at the entry's node.
    if (!pattern.ok()) {
      return std::unexpected(errs::MakeError(errs::ValidationError{
          .Message = support::Sprintf("%s parameterName %q is not a valid regular expression: %s",
                                      extensions::Name(extensions::Extension::NameOverride), o.ParameterName,
                                      pattern.error()),
          .Node = EntryNode(o, i),
          .Severity = errs::SeverityError}));
    }
    // The match is unanchored and tests the parameter's document name, not the field's current
    // name. There is no break, so the last match wins: for page_limit, the patterns "^page" and
    // then "limit" both match, and the name given with "limit" stays.
    if (re2::RE2::PartialMatch(parameter.GetName(), pattern)) field->Name = o.GlobalParameterNameOverride;
  }
  auto own = sub().Extensions->HandleOperationParameterNameExtension(&parameter);
  if (!own) return std::unexpected(own.error());
  // Both parts are needed: the flag that the extension was found and a value to read the name
  // from. Only this path records the feature.
  if (own->second && own->first) {
    field->Name = own->first->Name;
    record(ctx, "nameOverrides");
  }
  return field;
}

// Builds the field of a parameter described by a schema. The parameter and schema are resolved,
// the schema is converted into a field, and that field then gets its comments, examples,
// extensions, name and optionality. It adds no ParamAnnotation, so one must be attached before
// handleGlobalParameter can match the field.
support::Result<param> Builder::handleNormalParam(const support::Context& ctx,
                                                  const std::shared_ptr<ast::ContextStack>& stack,
                                                  const std::shared_ptr<oas::ReferencedParameter>& ref,
                                                  std::string_view location,
                                                  const std::vector<extensions::NameOverride>& overrides,
                                                  const ast::Scope& scope, const document::DocumentInfo* info) {
  using namespace parameter_fields_detail;
  auto resolvedParam = resolution::Resolve(ctx, ref.get(), info);
  if (!resolvedParam) return std::unexpected(resolvedParam.error());
  const std::shared_ptr<oas::Parameter> p = *resolvedParam;
  // Resolving can succeed and still yield nothing, so the pointer needs its own check before it is
  // used below.
  if (!p) return std::unexpected(support::Errorf("failed to generate %s parameter", std::string(location)));

  // Done even for an inline parameter, where the result isn't used further, so that a broken
  // schema reference fails here, before conversion.
  auto resolved = resolution::Resolve(ctx, p->Schema.get(), info);
  if (!resolved) return std::unexpected(resolved.error());

  JSONSchemaValue* schema = p->Schema.get();
  ast::Scope typeScope = scope;
  if (ref->IsReference()) {
    // keepAlive is a member of the builder, so the wrapped schema outlives this call; the returned
    // param still points at it.
    schema = SchemaForReferencedParameter(ctx, *ref, schema, *resolved, keepAlive);
    // The type belongs to the component and not to one operation, whatever scope the caller asked
    // for.
    typeScope = ast::scopes::Shared;
  }

  ensureConverter();
  schemas::Params params;
  params.ContextStack = addPropScope(stack, *ref);
  params.ParamType = std::string(location);
  params.Schema = schema;
  params.Scope = typeScope;
  params.IsRequest = true;
  params.Depth = 1;
  params.MaxDepth = 1;
  params.DocInfo = info;
  auto converted = schemas->HandleSchema(ctx, std::move(params));
  if (!converted) return std::unexpected(converted.error());
  ast::FieldDef* field = *converted;
  // Name may still be changed by the overrides below, while OriginalName keeps the document's
  // spelling.
  field->Name = p->GetName();
  field->OriginalName = p->GetName();

  if (ast::TypeDef* type = field->Type) {
    // Only a type without a description takes the parameter's. Shared types are left out, since
    // text about one parameter would then show up wherever the type is used.
    if ((!type->Comments || type->Comments->Description.empty()) && type->Scope != ast::scopes::Shared) {
      auto comment = std::make_shared<ast::Comment>();
      comment->Description = ParameterDescription(*ref, *p);
      type->Comments = std::move(comment);
    }
    // The type's own examples come first; the parameter's single example only fills a gap.
    if (!HasExamples(type->Examples) && p->Example) type->Examples = SingleExample(p->Example);
    if (p->Extensions && p->Extensions->Len() > 0) {
      // The merge needs a place to write to, so the type's extensions must exist first.
      type->EnsureExtensions();
      if (support::Error err = schemas->MergeTypeExtensions(type, p->Extensions.get())) return std::unexpected(err);
    }
  }

  // Must follow the assignment of Name above, which would otherwise undo the override.
  auto renamed = overrideParameterName(ctx, field, *p, overrides);
  if (!renamed) return std::unexpected(renamed.error());

  // A path parameter is part of the URL and can't be left out, so it is required even when the
  // document says otherwise or says nothing.
  field->Optional = location == "path" ? false : !p->GetRequired();

  auto examples = getParamExamples(ctx, *p, info);
  if (!examples) return std::unexpected(examples.error());
  return param{.Field = field, .Schema = schema, .Examples = std::move(*examples)};
}

// Builds the field of a parameter described by a content map instead of a schema. Only JSON
// content is supported, and the value is serialized as JSON. Unlike handleNormalParam it attaches
// the ParamAnnotation itself, falls back to the media type's examples and returns no schema.
support::Result<param> Builder::handleContentParameter(const support::Context& ctx, std::string_view label,
                                                       const std::shared_ptr<ast::ContextStack>& stack,
                                                       const std::shared_ptr<oas::ReferencedParameter>& ref,
                                                       const std::vector<extensions::NameOverride>& overrides,
                                                       const ast::Scope& scope, const document::DocumentInfo* info) {
  using namespace parameter_fields_detail;
  auto resolvedParam = resolution::Resolve(ctx, ref.get(), info);
  if (!resolvedParam) return std::unexpected(resolvedParam.error());
  const std::shared_ptr<oas::Parameter> p = *resolvedParam;
  if (!p) return std::unexpected(support::Errorf("failed to generate %s", std::string(label)));

  // Runs before the content is looked at, so a broken example reference is reported ahead of a
  // missing or unsupported content type.
  auto examples = getParamExamples(ctx, *p, info);
  if (!examples) return std::unexpected(examples.error());

  // Only the first content entry in visiting order counts.
  std::string mediaKey;
  std::shared_ptr<oas::MediaType> media;
  // Needed besides media, because an entry may exist with a null value; that is still a found
  // entry.
  bool found = false;
  if (p->Content) {
    // The order comes from the configuration, so with several content types the setting decides
    // which one is used, and with it whether the parameter is accepted. Returning false ends the
    // walk after the first entry.
    p->Content->AllOrdered(config().GetSequencedMapIterationOrder())(
        [&](const std::string& key, const std::shared_ptr<oas::MediaType>& value) {
          mediaKey = key;
          media = value;
          found = true;
          return false;
        });
  }
  // Covers both a parameter without content and an empty content map.
  if (!found) return std::unexpected(support::Errorf("failed to generate %s", std::string(label)));

  if (!contenttypes::IsJSON(mediaKey)) {
    const support::yaml::NodePtr root = p->GetRootNode();
    // Points the error at the content type's key in the document, falling back to the parameter's
    // root node where no such node is found.
    const auto* core = p->GetCore();
    support::yaml::NodePtr node = core ? core->Content.GetMapKeyNodeOrRoot(mediaKey, root) : root;
    return std::unexpected(errs::MakeError(errs::UnsupportedError{
        .Message = support::Sprintf("%s with content type %s not currently supported", std::string(label), mediaKey),
        .Node = node ? node : root}));
  }

  // An entry without a media type has no schema, so the steps below may work with a null one.
  JSONSchemaValue* schema = media ? media->Schema.get() : nullptr;
  auto resolved = resolution::Resolve(ctx, schema, info);
  if (!resolved) return std::unexpected(resolved.error());
  ast::Scope typeScope = scope;
  if (ref->IsReference()) {
    schema = SchemaForReferencedParameter(ctx, *ref, schema, *resolved, keepAlive);
    typeScope = ast::scopes::Shared;
  }

  ensureConverter();
  schemas::Params params;
  params.ContextStack = addPropScope(stack, *ref);
  params.SerializationMethod = "json";
  params.Schema = schema;
  params.Scope = typeScope;
  params.IsRequest = true;
  params.Depth = 1;
  params.MaxDepth = 0;
  params.DocInfo = info;
  // The cache is chosen from the filled-in parameters, so this must stay after the other
  // assignments and before params is moved away.
  params.TypeDefCache = typeCacheFor(params);
  auto converted = schemas->HandleSchema(ctx, std::move(params));
  if (!converted) return std::unexpected(converted.error());
  ast::FieldDef* field = *converted;
  field->Name = p->GetName();
  field->OriginalName = p->GetName();
  auto renamed = overrideParameterName(ctx, field, *p, overrides);
  if (!renamed) return std::unexpected(renamed.error());

  // Kept in a variable because it is stored twice: Optional may be set later by
  // handleGlobalParameter, while RequiredForOperation keeps what the parameter itself says.
  const bool required = p->GetRequired();
  field->Optional = !required;
  // Conversion may leave the field without annotations, and the list is written to right below.
  if (!field->Annotations) field->Annotations = std::make_shared<ast::Annotations>();
  // Name takes the document's spelling and not field->Name, which the overrides above may have
  // changed.
  ast::Append(*field->Annotations, ast::MakeAnnotation(ast::ParamAnnotation{
                                       .ParamType = std::string(label),
                                       .Name = p->GetName(),
                                       .Serialization = "json",
                                       .FieldType = field->Type,
                                       .Hidden = sub().Extensions->IsGlobalHidden(ctx, p.get()),
                                       .RequiredForOperation = required,
                                   }));

  std::shared_ptr<ast::Examples> out = std::move(*examples);
  // The parameter's own examples win. Only when it has none do the media type's count, again the
  // named ones before the single one.
  if (!HasExamples(out) && media) {
    if (media->Examples && media->Examples->Len() > 0) {
      auto named = NamedExamples(ctx, *media->Examples, info);
      if (!named) return std::unexpected(named.error());
      out = std::move(*named);
    } else if (media->Example) {
      out = SingleExample(media->Example);
    }
  }
  return param{.Field = field, .Schema = nullptr, .Examples = std::move(out)};
}

// Links a finished field to the first global that passes the checks in the loop. The second value
// is that global, or null when none fits; the first is true only when the parameter is hidden and
// the target supports hiding.
std::pair<bool, ast::FieldDef*> Builder::handleGlobalParameter(const support::Context& ctx, ast::TypeDef* globals,
                                                               ast::FieldDef* field, std::string_view operationID) {
  if (!globals || !field) return {false, nullptr};
  // Null for a field without a ParamAnnotation, in which case the loop skips all globals and the
  // result is no match.
  ast::ParamAnnotation* own = field->Annotations ? ast::GetParam(*field->Annotations) : nullptr;
  for (ast::FieldDef* global : globals->FieldList()) {
    // Compares final names, after overrides, so the field must have been renamed before this call.
    if (!global || global->Name != field->Name) continue;
    ast::ParamAnnotation* theirs = global->Annotations ? ast::GetParam(*global->Annotations) : nullptr;
    // The same name in another place, say a query and a header parameter both called version, is
    // not the same parameter.
    if (!theirs || !own || theirs->ParamType != own->ParamType) continue;
    const ast::TypeDef* a = field->Type;
    const ast::TypeDef* b = global->Type;
    if (!a || !b) continue;
    const std::string_view kind = b->Type;
    if (kind == "class" || kind == "error" || kind == "union") {
      if (a->IsEqual(b)) continue;
    } else if (a->Type != b->Type) {
      continue;
    }

    // A shared type stays registered, because other fields may use it.
    if (field->Type->Scope != ast::scopes::Shared) sub().Register->UnregisterType(field->Type);
    own->HasGlobal = true;
    // The operation may already be listed, so the ID is looked up first and each operation appears
    // once.
    if (std::find(theirs->OperationsForGlobal.begin(), theirs->OperationsForGlobal.end(), operationID) ==
        theirs->OperationsForGlobal.end()) {
      theirs->OperationsForGlobal.emplace_back(operationID);
    }
    // Hiding on either side is enough.
    const bool hidden = theirs->Hidden || own->Hidden;
    // Records the use of the feature before support is checked, so it is noted for targets that
    // can't hide parameters as well.
    if (hidden) record(ctx, "hiddenGlobals");
    const bool hiddenAndSupported = hidden && isSupported(ctx, "hiddenGlobals");
    // For a hidden global on a target without support, the else branch applies: the field stays
    // visible but becomes optional and takes the global's type, so a caller may leave it out. With
    // support the field keeps its type and is marked hidden instead.
    if (hiddenAndSupported) {
      own->Hidden = true;
    } else {
      field->Optional = true;
      field->Type = global->Type;
    }
    return {hiddenAndSupported, global};
  }
  return {false, nullptr};
}

}  // namespace generator::generate
