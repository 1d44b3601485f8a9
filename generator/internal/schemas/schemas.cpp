/*
 * Converts one OpenAPI schema into a field definition and its type. HandleSchema guards against
 * deep nesting and reference cycles, then handleSchema resolves the reference, applies overrides
 * and limits, and passes the schema to the handler for its kind. Params is handed on by value, so
 * Parents, Nesting and InProgress describe the path down to the current schema, while TypeDefCache
 * is shared by pointer across the whole conversion. New types and fields come from the arena of
 * the subsystem's type register, so that register must be set up before converting.
 */
#include "generator/internal/schemas/schemas.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/entity.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/extensions/operations.h"
#include "generator/internal/extensions/terraform.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/encoding.h"
#include "support/reflect/codec.h"

namespace generator::schemas {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace ext = ::openapi::extensions;
namespace errs = generator::errors;
namespace r = support::reflect;

// ---------------------------------------------------------------------------------------------
// Shared helpers (convert_internal.h)

namespace internal {

// Gives null for a missing schema, an unresolved one and a boolean schema, so callers need a
// single check. The pointer is borrowed from the resolved schema and must not outlive it.
const oas3::Schema* ResolvedObject(JSONSchemaValue* schema) {
  if (schema == nullptr) return nullptr;
  JSONSchemaValue* target = schema->GetResolvedSchema().Get();
  return openapi::IsObjectSchema(target) ? target->GetSchema().get() : nullptr;
}

// Tells whether a wrapper around a union or allOf member adds nothing but annotations. It strips
// the combinators and descriptive keywords and asks whether anything is left. A wrapper with a
// description and nullable: true loses both here, whereas minLength is not stripped and is left
// for IsEmpty to judge.
bool OnlyAnnotates(const oas3::Schema& wrapper, const oas3::Schema& member, const extensions::Extensions& reader) {
  // The fields are cleared on a copy, because the wrapper belongs to the document and is still
  // needed.
  std::shared_ptr<oas3::Schema> rest = openapi::Copy(wrapper);
  rest->AllOf = std::nullopt;
  rest->AnyOf = std::nullopt;
  rest->OneOf = std::nullopt;
  rest->Discriminator = nullptr;
  rest->Description = std::nullopt;
  rest->Title = std::nullopt;
  rest->Nullable = std::nullopt;
  rest->ReadOnly = std::nullopt;
  rest->WriteOnly = std::nullopt;
  rest->Example = nullptr;
  rest->Examples = std::nullopt;
  rest->Deprecated = std::nullopt;
  rest->ExternalDocs = nullptr;
  rest->XML = nullptr;
  // Repeating the member's type adds nothing, so each wrapper type must occur in the member or be
  // "null". [string, "null"] around a string passes; integer around a string returns false at
  // once. Type is cleared only after this comparison, so that it doesn't count as a leftover
  // keyword.
  if (rest->Type) {
    const std::vector<oas3::SchemaType> own = member.GetType();
    for (const oas3::SchemaType& t : rest->GetType()) {
      if (t.str() != "null" && std::find(own.begin(), own.end(), t) == own.end()) return false;
    }
    rest->Type = nullptr;
  }
  return openapi::IsEmpty(rest.get(), false, openapi::ExtensionRules(reader));
}

// Without a subsystem or its feature set the answer is no, so a converter set up without them
// takes the fallback for each feature.
bool Supports(const Schemas& s, const support::Context& ctx, std::string_view feature) {
  return s.Subsystem && s.Subsystem->Features && s.Subsystem->Features->IsFeatureSupported(ctx, feature);
}

bool Enabled(const Schemas& s, const support::Context& ctx, std::string_view feature) {
  return s.Subsystem && s.Subsystem->Features && s.Subsystem->Features->IsFeatureEnabled(ctx, feature);
}

void Record(const Schemas& s, const support::Context& ctx, std::string_view feature) {
  if (s.Subsystem && s.Subsystem->Features) s.Subsystem->Features->RecordFeatureUsage(ctx, feature);
}

// Asking has a side effect: a supported feature is recorded as used. Call this last in a
// condition, once the feature is really going to shape the output; use Supports to ask without
// leaving a trace.
bool SupportsAndRecords(const Schemas& s, const support::Context& ctx, std::string_view feature) {
  if (!Supports(s, ctx, feature)) return false;
  Record(s, ctx, feature);
  return true;
}

// The converter's own configuration goes before the subsystem's. The result is borrowed and may be
// null.
const configuration::Config* ConfigOf(const Schemas& s) {
  if (s.Config) return s.Config.get();
  if (s.Subsystem && s.Subsystem->Config) return s.Subsystem->Config.get();
  return nullptr;
}

// Falls back to default-constructed flags when there is no configuration or it lists no fixes.
config::FixFlags Fixes(const Schemas& s) {
  const configuration::Config* cfg = ConfigOf(s);
  if (cfg && cfg->Generation.Fixes) return *cfg->Generation.Fixes;
  return config::FixFlags{};
}

namespace {
// A missing arena is a setup mistake and not a problem in the document, hence an exception instead
// of an error result.
ast::Arena& ArenaOf(const Schemas& s) {
  if (!s.Subsystem || !s.Subsystem->Register || !s.Subsystem->Register->Arena) {
    throw std::logic_error("the schema converter needs a type register with an arena");
  }
  return *s.Subsystem->Register->Arena;
}
}  // namespace

// The arena owns what these two create. Callers pass the raw pointers around freely and must not
// delete them.
ast::TypeDef* NewType(const Schemas& s) { return ArenaOf(s).New<ast::TypeDef>(); }
ast::FieldDef* NewField(const Schemas& s) { return ArenaOf(s).New<ast::FieldDef>(); }

const extensions::Extensions& ReaderOf(const Schemas& s) {
  // Static because a reference is returned; an ordinary local would be gone by the time the caller
  // used it.
  static const extensions::Extensions none;
  return s.Subsystem && s.Subsystem->Extensions ? *s.Subsystem->Extensions : none;
}

// Compares the name with def->Type, so the type must be set before this call. A string whose field
// is called "string" keeps an empty Name, while one called "Code" takes that name.
void ApplyPrimitiveNaming(const Schemas& s, ast::TypeDef* def, const std::string& fieldName) {
  if (s.respectTitlesForPrimitiveUnionMembers() && fieldName != def->Type.str()) def->Name = fieldName;
}

}  // namespace internal

namespace {

using internal::Fixes;
using internal::NewField;
using internal::NewType;
using internal::ReaderOf;
using internal::Record;
using internal::ResolvedObject;
using internal::Supports;
using internal::SupportsAndRecords;

// The AST's reader interface over the run's extension reader: the typed records of the
// extensions a type definition keeps.
class TypeExtensionReader final : public ast::ExtensionReader {
 public:
  explicit TypeExtensionReader(const extensions::Extensions& reader) : reader_(reader) {}

  // The record-returning handlers here share one pattern with three outcomes: an error is passed
  // on, an absent extension becomes a null pointer inside a successful result, and a present one
  // is copied into the AST's own record. Testing e alone therefore doesn't show that the extension
  // exists.
  support::Result<std::shared_ptr<ast::Entity>> HandleEntityExtension(const ext::Extensions& x) override {
    auto e = reader_.HandleEntityExtension(&x);
    if (!e) return std::unexpected(e.error());
    if (!*e) return std::shared_ptr<ast::Entity>();
    auto out = std::make_shared<ast::Entity>();
    out->Names = (*e)->Names.value_or(std::vector<std::string>{});
    return out;
  }
  support::Result<std::shared_ptr<ast::EntityDescription>> HandleEntityDescriptionExtension(
      const ext::Extensions& x) override {
    auto e = reader_.HandleEntityDescriptionExtension(&x);
    if (!e) return std::unexpected(e.error());
    if (!*e) return std::shared_ptr<ast::EntityDescription>();
    // Filled by position, so the order of these values must match the order of the fields in
    // ast::EntityDescription.
    return std::make_shared<ast::EntityDescription>(ast::EntityDescription{
        (*e)->TerraformAction, (*e)->TerraformDataResource, (*e)->TerraformEphemeralResource,
        (*e)->TerraformManagedResource});
  }
  support::Result<std::shared_ptr<ast::EntityVersion>> HandleEntityVersionExtension(const ext::Extensions& x) override {
    auto e = reader_.HandleEntityVersionExtension(&x);
    if (!e) return std::unexpected(e.error());
    if (!*e) return std::shared_ptr<ast::EntityVersion>();
    return std::make_shared<ast::EntityVersion>(ast::EntityVersion{(*e)->TerraformManagedResource});
  }
  support::Result<std::optional<bool>> HandleExampleUnsetExtension(const ext::Extensions& x) override {
    return reader_.HandleExampleUnsetExtension(&x);
  }
  support::Result<std::optional<bool>> HandleIgnoreExtension(const ext::Extensions& x) override {
    return reader_.HandleIgnoreExtension(&x);
  }
  support::Result<std::shared_ptr<ast::MatchConfig>> HandleMatchExtension(const ext::Extensions& x) override {
    auto m = reader_.HandleMatchExtension(&x);
    if (!m) return std::unexpected(m.error());
    if (!*m) return std::shared_ptr<ast::MatchConfig>();
    return std::make_shared<ast::MatchConfig>(ast::MatchConfig{(*m)->Path, (*m)->UsePriorState});
  }
  support::Result<std::string> GetModelNamespace(const ext::Extensions& x) override {
    return reader_.GetModelNamespace(&x);
  }
  // An absent list and an empty one both come back as an empty vector, so callers can't tell them
  // apart.
  support::Result<std::vector<ast::PublicExport>> HandlePublicExportsExtension(const ext::Extensions& x) override {
    auto list = reader_.HandlePublicExportsExtension(&x);
    if (!list) return std::unexpected(list.error());
    std::vector<ast::PublicExport> out;
    if (*list) {
      for (const extensions::PublicExport& p : **list) out.push_back({p.Group, p.Name, p.Representation});
    }
    return out;
  }
  support::Result<std::optional<std::string>> HandleTerraformAliasToExtension(const ext::Extensions& x) override {
    return reader_.HandleTerraformAliasToExtension(&x);
  }
  support::Result<std::shared_ptr<ast::TerraformCustomDefault>> HandleTerraformCustomDefaultExtension(
      const ext::Extensions& x) override {
    auto d = reader_.HandleTerraformCustomDefaultExtension(&x);
    if (!d) return std::unexpected(d.error());
    if (!*d) return std::shared_ptr<ast::TerraformCustomDefault>();
    return std::make_shared<ast::TerraformCustomDefault>(
        ast::TerraformCustomDefault{(*d)->Imports.value_or(std::vector<std::string>{}), (*d)->SchemaDefinition});
  }
  support::Result<std::shared_ptr<ast::TerraformIgnore>> HandleTerraformIgnoreExtension(
      const ext::Extensions& x) override {
    auto i = reader_.HandleTerraformIgnoreExtension(&x);
    if (!i) return std::unexpected(i.error());
    if (!*i) return std::shared_ptr<ast::TerraformIgnore>();
    return std::make_shared<ast::TerraformIgnore>(ast::TerraformIgnore{(*i)->DataModel, (*i)->Schema});
  }
  support::Result<std::optional<bool>> HandleResponseFilterExtension(const ext::Extensions& x) override {
    return reader_.HandleResponseFilterExtension(&x);
  }
  support::Result<std::optional<bool>> HandleTerraformWriteOnlyExtension(const ext::Extensions& x) override {
    return reader_.HandleTerraformWriteOnlyExtension(&x);
  }
  // One AST method covers two extensions; fromAPI picks the one for data coming from the API,
  // otherwise the one for data going to it.
  support::Result<std::shared_ptr<ast::TransformerConfig>> HandleTransformExtension(const ext::Extensions& x,
                                                                                    bool fromAPI) override {
    auto t = reader_.HandleTransformExtension(
        &x, fromAPI ? extensions::Extension::TransformFromAPI : extensions::Extension::TransformToAPI);
    if (!t) return std::unexpected(t.error());
    if (!*t) return std::shared_ptr<ast::TransformerConfig>();
    return std::make_shared<ast::TransformerConfig>(ast::TransformerConfig{(*t)->Type, (*t)->Config});
  }
  support::Result<std::optional<std::string>> HandleWrappedAttributeExtension(const ext::Extensions& x) override {
    return reader_.HandleWrappedAttributeExtension(&x);
  }

 private:
  // Borrowed. The converter builds this adapter as a local around ReaderOf's result, and it must
  // not be kept longer than that reader.
  const extensions::Extensions& reader_;
};

support::Error UnsupportedAt(std::string message, support::yaml::NodePtr node) {
  return errs::MakeError(errs::UnsupportedError{.Message = std::move(message), .Node = std::move(node)});
}

// A text setting of the target ("inputModelSuffix", ...): empty when absent or not a text.
std::string TextSetting(const Schemas& s, std::string_view key) {
  const configuration::Config* cfg = internal::ConfigOf(s);
  if (!cfg) return {};
  std::optional<r::AnyValue> value = cfg->GetLanguageConfigValue(key);
  if (!value) return {};
  // TextOf returns a pointer that may lead into the local value, so the text is copied before
  // returning.
  const std::string* text = configuration::TextOf(*value);
  return text ? *text : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The converter

Schemas::Schemas(std::shared_ptr<configuration::Config> config, types::Target target, subsystem::Subsystem* subsystem,
                 namer::Namer* namer)
    : Config(std::move(config)), Target(std::move(target)), Subsystem(subsystem), Namer(namer) {}

// Entry point for a root schema and for nested ones. Since params is a copy, references and
// nesting added here are seen by the schemas below but not by siblings: two properties may use the
// same component without looking like a cycle.
FieldResult Schemas::HandleSchema(const support::Context& ctx, Params params) const {
  // Limits the recursion for inline nesting too, which the reference check can't see because it
  // has no reference to remember. Level kMaxNesting is still converted; the next one fails.
  if (++params.Nesting > kMaxNesting) {
    return std::unexpected(errs::MakeError(errs::ValidationError{
        .Message = support::Errorf("schema nested more than %d levels deep", kMaxNesting).Message(),
        .Node = params.Schema ? params.Schema->GetRootNode() : nullptr,
        .Severity = errs::SeverityError}));
  }
  // Looks at the schema as written, before resolution, and may add to params.Parents or set
  // CircularReference for the handlers that follow.
  if (support::Error err = checkCircularReference(ctx, params, params.Schema)) return std::unexpected(err);
  // Created on the outermost call. Nested calls receive copies of params holding the same pointer,
  // so a type found in one branch can be reused in another.
  if (!params.TypeDefCache) params.TypeDefCache = std::make_shared<schemas::TypeDefCache>();
  return handleSchema(ctx, std::move(params));
}

// The order of the checks decides the result when several apply: override, depth limit, not, enum,
// and only then the classified type.
FieldResult Schemas::handleSchema(const support::Context& ctx, Params params) const {
  auto resolvedOr = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolvedOr) return std::unexpected(resolvedOr.error());
  JSONSchemaValue* resolved = *resolvedOr;

  // A boolean schema, and a value that holds no schema at all, stand for any value.
  if (!openapi::IsObjectSchema(resolved)) return handleAnyType(ctx, false, std::move(params));
  const oas3::Schema* schema = resolved->GetSchema().get();

  const openapi::ResolvedType classified = openapi::GetResolvedType(*resolved);

  // Comes before the remaining checks, so a schema with an override converts even if it is nested
  // too deep or uses not. A null pointer in a successful result means there was no override.
  auto overridden = handleTypeOverride(ctx, params.Schema, classified.Nullable, params);
  if (!overridden) return std::unexpected(overridden.error());
  if (*overridden) return *overridden;

  if (support::Error err = handleMaxDepthCheck(ctx, resolved, classified.Type, params)) return std::unexpected(err);

  // Null is allowed if either the caller or the schema itself asks for it. The caller's flag is
  // then cleared, because handlers pass params on to nested schemas: a nullable array of strings
  // must not end up with nullable strings.
  const bool nullable = params.Nullable || classified.Nullable;
  params.Nullable = false;

  if (schema->Not) {
    // The error points at the not keyword if its node is known, otherwise at the start of the
    // schema.
    support::yaml::NodePtr node = schema->GetPropertyNode("Not");
    if (!node) node = schema->GetRootNode();
    return std::unexpected(UnsupportedAt("not schemas unsupported", std::move(node)));
  }

  // Checked before the type, so {type: string, enum: [a, b]} becomes an enum and not a plain
  // string.
  if (!oas3::GetEnum(schema).empty()) return handleEnum(ctx, nullable, std::move(params));

  const std::string& type = classified.Type;
  if (type == "any") return handleAnyType(ctx, nullable, std::move(params));
  if (type == "anyOf" || type == "oneOf") return handleAnyOfOneOf(ctx, nullable, classified.Types, std::move(params));
  if (type == "allOf") return handleAllOf(ctx, nullable, std::move(params));
  if (type == "array") return handleArray(ctx, nullable, std::move(params));
  if (type == "number") return handleNumber(ctx, nullable, std::move(params));
  if (type == "integer") return handleInteger(ctx, nullable, std::move(params));
  if (type == "string") return handleString(ctx, nullable, std::move(params));
  if (type == "object") return handleObject(ctx, nullable, std::move(params));

  // "boolean", or a type name the document made up: a type of that name.
  auto name = getFieldName(ctx, params.Schema, type, "", params);
  if (!name) return std::unexpected(name.error());
  ast::TypeDef* def = NewType(*this);
  def->Type = ast::DataType(type);
  ast::Examples examples = getExamples(resolved);
  if (!examples.empty()) def->Examples = std::make_shared<ast::Examples>(std::move(examples));
  // Must follow the assignment of def->Type, since the name is compared with it.
  internal::ApplyPrimitiveNaming(*this, def, *name);
  if (support::Error err = handleTypeExtensions(def, schema)) return std::unexpected(err);
  ast::FieldDef* field = NewField(*this);
  field->Name = std::move(*name);
  field->Type = def;
  // Runs once the name and type are in place, because the check of the default receives the
  // finished field.
  return handleFieldDefMetaData(ctx, field, nullable, schema);
}

// Follows the path of references. A schema without one passes untouched, and a first visit adds
// its reference to Parents. A second visit is an error unless the loop may close; in that case
// params is flagged and conversion goes on.
support::Error Schemas::checkCircularReference(const support::Context& ctx, Params& params,
                                               JSONSchemaValue* schema) const {
  if (schema == nullptr) return {};
  const std::string ref = openapi::RefForCircularReferences(*schema);
  if (ref.empty()) return {};
  if (std::find(params.Parents.begin(), params.Parents.end(), ref) == params.Parents.end()) {
    params.Parents.push_back(ref);
    return {};
  }

  // Built separately so that the message shows the closing step too: with A and B as parents and A
  // met again, the path is A, B, A. Parents itself is left alone until the cycle is accepted.
  std::vector<std::string> path = params.Parents;
  path.push_back(ref);
  const std::string cycle = errs::GetCircularReferenceString(path);
  const bool throughObject = std::any_of(params.LoopContext.begin(), params.LoopContext.end(),
                                         [](const LoopFrame& f) { return f.Type == "object"; });
  const bool optionalStep = std::any_of(params.LoopContext.begin(), params.LoopContext.end(),
                                        [](const LoopFrame& f) { return !f.Restricted; });
  // Both conditions are needed. Without an object, as in an array of itself, there is no named
  // type to refer back to; if each step is restricted, no step can be left out and a value would
  // never end. An object on the way together with one unrestricted step lets the loop close.
  if (!throughObject || !optionalStep) {
    return errs::MakeError(errs::ValidationError{.Message = "circular reference",
                                                 .Node = schema->GetRootNode(),
                                                 .Cause = support::New(cycle),
                                                 .Severity = errs::SeverityError});
  }
  // This feature only adds a warning; the cycle is still accepted below.
  if (Supports(*this, ctx, "disallowCircularRefs")) {
    logging::LogWarning(
        ctx, "validation warning",
        errs::MakeError(errs::ValidationError{
            .Message = "circular reference",
            .Node = schema->GetRootNode(),
            .Cause = support::Errorf("%s, but no circular references are allowed in %s types. Consider using "
                                     "x-vantorel-type-override: any to declare %s as an arbitrary JSON blob",
                                     cycle, Target.Target, ref),
            .Severity = errs::SeverityWarn}));
  }
  params.Parents.push_back(ref);
  // Tells later steps that this visit closes a loop. markInProgress, for one, then leaves the
  // entry from the first visit as it is.
  params.CircularReference = true;
  return {};
}

// Notes the identity of a type whose contents are still being converted, so that a later visit to
// the same reference can give its placeholder the same identity through closeCycleOnto. Call it
// before converting nested schemas and after the type's scope, stack and name are set.
void Schemas::markInProgress(Params& params, const ast::TypeDef* def) const {
  if (params.Schema == nullptr || def == nullptr || params.CircularReference || params.Parents.empty()) return;
  const std::string ref = openapi::RefForCircularReferences(*params.Schema);
  // Records only the schema entered last. A reference that isn't the newest parent belongs to some
  // other step of the path.
  if (ref.empty() || params.Parents.back() != ref) return;
  // Extends a copy, because the current map may be shared with the Params of outer schemas; the
  // new entry must be visible only further down this path.
  auto next = params.InProgress ? std::make_shared<CycleTargets>(*params.InProgress) : std::make_shared<CycleTargets>();
  (*next)[ref] = CycleTarget{.Kind = def->Type, .Scope = def->Scope, .Stack = def->ContextStack, .Name = def->Name,
                             .IsComponent = def->IsComponent};
  params.InProgress = std::move(next);
}

// Gives the placeholder that ends a cycle the scope, stack and name of the type it stands for, so
// both lead to the same registration.
void Schemas::closeCycleOnto(const Params& params, ast::TypeDef* placeholder) const {
  if (params.Schema == nullptr || placeholder == nullptr || !params.InProgress) return;
  const std::string ref = openapi::RefForCircularReferences(*params.Schema);
  if (ref.empty()) return;
  auto it = params.InProgress->find(ref);
  // Without a matching entry the placeholder stays as it was. The kinds must agree too: an object
  // in progress lends no identity to a placeholder of another kind.
  if (it == params.InProgress->end() || it->second.Kind != placeholder->Type || !it->second.Stack) return;
  placeholder->Scope = it->second.Scope;
  // Cloned so that later changes to one type's stack don't reach the other.
  placeholder->ContextStack = ast::Clone(it->second.Stack);
  placeholder->Name = it->second.Name;
  placeholder->IsComponent = it->second.IsComponent;
}

// Applies to objects below the allowed depth; other types pass at any depth, and a MaxDepth of
// zero or less switches the check off. With MaxDepth 1, an object at depth 1 passes and one at
// depth 2 has to qualify through JSON encodings or deepObjectParams.
support::Error Schemas::handleMaxDepthCheck(const support::Context& ctx, JSONSchemaValue* resolved,
                                            std::string_view type, const Params& params) const {
  if (params.MaxDepth <= 0 || params.Depth <= params.MaxDepth || type != "object") return {};
  support::yaml::NodePtr node = resolved ? openapi::GetTypePropertyNode(*resolved) : nullptr;
  // A form body may nest objects if its declared encodings are all JSON. The callback returns true
  // to go on and false to stop, so the error names the first encoding that isn't JSON.
  if (params.SerializationMethod == "form" && params.Encoding && params.Encoding->Len() > 0) {
    support::Error err;
    params.Encoding->All()([&](const std::string&, const std::shared_ptr<::openapi::openapi::Encoding>& encoding) {
      // An entry without an encoding object is judged by the content type a default Encoding
      // yields for this schema.
      const std::string contentType =
          encoding ? encoding->GetContentType(resolved) : ::openapi::openapi::Encoding().GetContentType(resolved);
      if (contenttypes::IsJSON(contentType)) return true;
      err = UnsupportedAt(support::Errorf("Invalid encoding %s for www-form-urlencoded object", contentType).Message(),
                          node);
      return false;
    });
    return err;
  }
  if (!params.SerializationMethod.empty()) {
    return UnsupportedAt(support::Errorf("only simple objects supported for %s", params.SerializationMethod).Message(),
                         node);
  }
  // Reached only when no serialization method is set and the object is too deep, so
  // deepObjectParams is recorded just when it is really needed.
  if (SupportsAndRecords(*this, ctx, "deepObjectParams")) return {};
  return UnsupportedAt(support::Errorf("only simple objects supported for %s", params.ParamType).Message(), node);
}

support::Result<ast::FieldDef*> Schemas::handleTypeOverride(const support::Context& ctx, JSONSchemaValue* schema,
                                                            bool nullable, const Params& params) const {
  const oas3::Schema* resolved = ResolvedObject(schema);
  const std::shared_ptr<ext::Extensions> raw = oas3::GetExtensions(resolved);
  auto value = ReaderOf(*this).TypeOverride(raw.get());
  if (!value) return std::unexpected(value.error());
  // A null pointer inside a successful result tells handleSchema to carry on with the normal
  // conversion.
  if (value->empty()) return static_cast<ast::FieldDef*>(nullptr);
  Record(*this, ctx, "typeOverrides");

  // The override's text serves only as the default for the field's name; the type itself is set to
  // any, whatever the text says.
  auto name = getFieldName(ctx, schema, *value, "", params);
  if (!name) return std::unexpected(name.error());
  ast::TypeDef* def = NewType(*this);
  def->Type = ast::datatypes::Any;
  def->Location = getTypeLocation(schema && schema->GetSchema() ? schema->GetSchema().get() : nullptr);
  if (support::Error err = handleTypeExtensions(def, resolved)) return std::unexpected(err);
  ast::FieldDef* field = NewField(*this);
  field->Name = std::move(*name);
  field->Type = def;
  field->Optional = nullable;
  return field;
}

// Settles name, scope and context stack for a type. It also changes params for the schemas nested
// below, so two stacks leave this method: the one in params for nested types and the one in the
// result for the type itself.
support::Result<ReferencedType> Schemas::handleReferencedType(const support::Context& ctx, Params& params,
                                                              JSONSchemaValue* schema,
                                                              JSONSchemaValue* resolved) const {
  const config::FixFlags fixes = Fixes(*this);
  ReferencedType out;
  // A component reference from a surrounding request or response counts only with this fix;
  // otherwise it stays empty and the schema's own reference decides.
  out.ComponentRef = fixes.RequestResponseComponentNamesFeb2024 ? params.ParentComponentRef : std::string();
  out.ComponentDescription = params.ParentComponentDescription;

  // The namer must see the stack of the place where the type is used, so this call comes before
  // params.ContextStack is replaced below.
  auto named = Namer->GetTypeName(ctx, schema, params.ContextStack, out.ComponentRef, params.SkipNestedRefTracking);
  if (!named) return std::unexpected(named.error());
  // The parent's reference names one type only. If it were left in place, the schemas nested
  // inside would claim the same component name.
  params.ParentComponentRef.clear();
  params.ParentComponentDescription.clear();

  if (named->Name.empty() && !fixes.NameResolutionFeb2025) throw std::logic_error("typeName should never be empty");
  out.TypeName = named->Name;
  out.RefKind = named->RefKind;

  // A component is identified by its reference and not by the place that uses it. The stack
  // therefore starts afresh with the reference kind and name, and the scope becomes shared, which
  // gives uses in different places the same identity.
  if ((schema && schema->IsReference()) || !out.ComponentRef.empty()) {
    auto stack = std::make_shared<ast::ContextStack>();
    ast::AppendRefType(*stack, out.RefKind);
    ast::Append(*stack, ast::contexttypes::RefName, out.TypeName);
    params.ContextStack = stack;
    params.Scope = ast::scopes::Shared;

    // Gets extra frames, a response error marker and the component marker, that describe this
    // type; nested types don't inherit them unless a namespace is set.
    auto returned = std::make_shared<ast::ContextStack>(*stack);
    if (named->ContextStack) {
      if (ast::ContextFrame* err = ast::FindLastFrameOfType(*named->ContextStack, ast::contexttypes::ResponseError)) {
        returned->push_back(err->Clone());
      }
    }
    returned->push_back(ast::ContextFrame{ast::ContextType("component"), "true", std::nullopt,
                                          fixes.NameResolutionDec2023, false});
    const std::shared_ptr<ext::Extensions> raw = oas3::GetExtensions(ResolvedObject(resolved ? resolved : schema));
    auto ns = ReaderOf(*this).GetModelNamespace(raw.get());
    if (ns && !ns->empty()) {
      ast::AppendModelNamespace(*returned, *ns);
      // With a namespace, nested types take over the full stack so that they fall under it as
      // well. It is a copy, so frames they add don't appear on this type.
      params.ContextStack = std::make_shared<ast::ContextStack>(*returned);
    }
    out.ContextStack = std::move(returned);
  } else {
    // An inline type keeps the stack the namer worked out, and params keeps its scope and stack.
    out.ContextStack = named->ContextStack;
  }
  return out;
}

// Yields no key for a plain inline schema, which is therefore never looked up by reference. The
// key depends on params.Scope, the stack and the name, so handleReferencedType has to run first.
std::optional<std::string> Schemas::cachedTypeKey(const Params& params, const std::shared_ptr<ast::ContextStack>& stack,
                                                 JSONSchemaValue* schema, std::string_view typeName) const {
  if (schema == nullptr) return std::nullopt;
  // True for a schema that is no reference itself but still carries one for cycle detection.
  const bool standsForReference = !schema->IsReference() && !openapi::RefForCircularReferences(*schema).empty();
  if (!schema->IsReference() && !standsForReference) return std::nullopt;
  auto id = ast::GetRegistrationID(params.Scope, stack.get(), typeName);
  if (!id) return std::nullopt;
  // A schema made in place of a reference (a union member merged with its parent's keywords,
  // a merged allOf) is known by its content too: another such schema under the same name may
  // say something else.
  if (standsForReference) *id += " schema:" + ::openapi::hashing::Hash(*schema);
  return std::move(*id);
}

ast::TypeDef* Schemas::getCachedType(const Params& params, const std::shared_ptr<ast::ContextStack>& stack,
                                     JSONSchemaValue* schema, std::string_view typeName) const {
  const std::optional<std::string> id = cachedTypeKey(params, stack, schema, typeName);
  if (!id) return nullptr;
  // HandleSchema creates the cache before any handler runs, so a missing one means a handler was
  // entered by another way.
  if (!params.TypeDefCache) throw std::logic_error("params.TypeDefCache is nil");
  auto it = params.TypeDefCache->find(*id);
  return it == params.TypeDefCache->end() ? nullptr : it->second;
}

// Stores the type under its own registration id and under the key used for the lookup. The two can
// differ, for instance by the schema hash that cachedTypeKey appends, and without the second entry
// the next lookup would miss. An earlier entry under either key is replaced.
void Schemas::setCachedType(const Params& params, ast::TypeDef* def, const std::optional<std::string>& lookupKey) const {
  if (!params.TypeDefCache) throw std::logic_error("params.TypeDefCache is nil");
  if (def == nullptr) return;
  if (auto id = def->GetRegistrationID()) (*params.TypeDefCache)[*id] = def;
  if (lookupKey) (*params.TypeDefCache)[*lookupKey] = def;
}

// Works on a copy, since the given stack may be shared with other types. The frame is added even
// when the target sets no suffix, and whatever isn't "Input" takes the output suffix.
std::shared_ptr<ast::ContextStack> Schemas::addInputOutputContext(const std::shared_ptr<ast::ContextStack>& stack,
                                                                  std::string_view inputOrOutput) const {
  const std::string suffix = TextSetting(*this, inputOrOutput == "Input" ? "inputModelSuffix" : "outputModelSuffix");
  auto out = stack ? std::make_shared<ast::ContextStack>(*stack) : std::make_shared<ast::ContextStack>();
  ast::Append(*out, ast::contexttypes::InputOutput, suffix);
  return out;
}

ast::Examples Schemas::getExamples(JSONSchemaValue* resolved) const {
  ast::Examples out;
  if (!openapi::IsObjectSchema(resolved)) return out;
  const oas3::Schema* schema = resolved->GetSchema().get();
  // A single example ends the search, so the examples list counts only when example is absent.
  if (const support::yaml::NodePtr& example = oas3::GetExample(schema)) {
    out.push_back(ast::NewExample("", "", example));
    return out;
  }
  for (const support::yaml::NodePtr& node : oas3::GetExamples(schema)) out.push_back(ast::NewExample("", "", node));
  return out;
}

// An explicit componentRef goes first. The parent's reference fills in for an empty one, but only
// with the same fix that handleReferencedType checks, so field and type names follow one rule.
support::Result<std::string> Schemas::getFieldName(const support::Context& ctx, JSONSchemaValue* schema,
                                                   std::string_view defaultName, std::string_view componentRef,
                                                   const Params& params) const {
  std::string ref(componentRef);
  if (ref.empty() && Fixes(*this).RequestResponseComponentNamesFeb2024) ref = params.ParentComponentRef;
  return Namer->GetFieldName(ctx, schema, defaultName, ref);
}

std::shared_ptr<ast::OpenAPILocation> Schemas::getTypeLocation(const oas3::Schema* schema) const {
  if (schema == nullptr) return nullptr;
  support::yaml::NodePtr root = schema->GetRootNode();
  if (!root) return nullptr;
  // Copies only line and column into a fresh node, so the location doesn't keep the document's
  // YAML tree alive.
  auto node = std::make_shared<support::yaml::Node>();
  node->Line = root->Line;
  node->Column = root->Column;
  return std::make_shared<ast::OpenAPILocation>(ast::OpenAPILocation{std::move(node)});
}

// Finishes a field whose name and type are already set. Optional is worked out after the check of
// the default: the check gets the field itself, so a default removed there would no longer make
// the field optional. A const alone doesn't make it optional.
ast::FieldDef* Schemas::handleFieldDefMetaData(const support::Context& ctx, ast::FieldDef* field, bool nullable,
                                               const oas3::Schema* schema) const {
  field->Const = sanitizeDefaultConstValue(ctx, oas3::GetConst(schema));
  field->Default = sanitizeDefaultConstValue(ctx, oas3::GetDefault(schema));
  field->Nullable = nullable;
  checkDefaultConformsToType(ctx, field, schema);
  field->Optional = nullable || field->Default != nullptr;
  if (nullable) Record(*this, ctx, "nullables");
  return field;
}

// Returns null for a missing value, an unsupported feature and a value that can't be decoded, so
// none of these stops the conversion. The node is tested first, so constsAndDefaults is recorded
// only for schemas that have a const or default.
std::shared_ptr<ast::AnyValue> Schemas::sanitizeDefaultConstValue(const support::Context& ctx,
                                                                  const support::yaml::NodePtr& node) const {
  if (!node) return nullptr;
  if (!SupportsAndRecords(*this, ctx, "constsAndDefaults")) return nullptr;
  r::AnyValue value;
  if (support::Error err = r::DecodeNode(*node, r::AnyRef::Of(value))) return nullptr;
  return std::make_shared<ast::AnyValue>(ast::AnyValue{std::move(value)});
}

bool Schemas::respectTitlesForPrimitiveUnionMembers() const {
  const configuration::Config* cfg = internal::ConfigOf(*this);
  if (!cfg) return true;
  std::optional<r::AnyValue> value = cfg->GetLanguageConfigValue("respectTitlesForPrimitiveUnionMembers");
  if (!value) return true;
  std::optional<bool> flag = configuration::BoolOf(*value);
  // Only a real boolean false switches titles off. A missing setting, or the text "false", for
  // which BoolOf gives no flag, leaves them on.
  return !(flag && !*flag);
}

bool Schemas::isTerraformProvider() const { return Target.Target == "terraform"; }

// Reads the schema's extensions into the type and wraps a failure in a prefix that names this
// step. On success def->Extensions is set, whether or not the schema has any.
support::Error Schemas::handleTypeExtensions(ast::TypeDef* def, const oas3::Schema* schema) const {
  const std::shared_ptr<ext::Extensions> raw = oas3::GetExtensions(schema);
  TypeExtensionReader reader(ReaderOf(*this));
  auto parsed = ast::NewTypeDefExtensions(&reader, def, raw.get());
  if (!parsed) return support::Errorf("error handling type extensions: %w", parsed.error());
  if (*parsed) {
    def->Extensions = std::move(*parsed);
  } else {
    // With nothing parsed, an empty record with All engaged takes its place, so later code can
    // read both without a check.
    def->Extensions = std::make_shared<ast::TypeDefExtensions>();
    def->Extensions->All.emplace();
  }
  return {};
}

// Adds extensions from another source, keeping the values the type already has. It does nothing
// for a type without Extensions, so handleTypeExtensions has to come first.
support::Error Schemas::MergeTypeExtensions(ast::TypeDef* def, const ext::Extensions* raw) const {
  if (!def || !def->Extensions) return {};
  TypeExtensionReader reader(ReaderOf(*this));
  return ast::MergeWithoutOverwrite(def->Extensions.get(), &reader, def, raw);
}

}  // namespace generator::schemas
