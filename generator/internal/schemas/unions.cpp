// anyOf and oneOf: nullable wrappers, folded primitives, unions with their discriminators, and
// the untyped fallback; and the any type itself.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/operations.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/merge.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/discriminator.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/utils/utils.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace generator::schemas {


namespace unions_impl {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;
namespace yaml = support::yaml;
using SchemaPtr = std::shared_ptr<oas3::Schema>;

constexpr std::string_view kValidationWarning = "validation warning";

// Logs a validation error at warning severity and returns nothing, so conversion carries on. The
// callers use it where they fall back to a looser result, such as an untyped value or a union
// without its discriminator, instead of failing the whole schema.
void Warn(const support::Context& ctx, std::string message, yaml::NodePtr node, support::Error cause = {}) {
  logging::LogWarning(ctx, kValidationWarning,
                      errors::MakeError(errors::ValidationError{.Message = std::move(message),
                                                                .Node = std::move(node),
                                                                .Cause = std::move(cause),
                                                                .Severity = errors::SeverityWarn}));
}

// The root node of a value as written, else that of its schema object.
yaml::NodePtr RootNodeOf(const JSONSchemaValue* value) {
  if (value == nullptr) return nullptr;
  if (yaml::NodePtr node = value->GetRootNode()) return node;
  return value->GetSchema() ? value->GetSchema()->GetRootNode() : nullptr;
}

// The value node of `key` in a mapping node (looked through a document node).
yaml::NodePtr ValueOf(const yaml::NodePtr& mapping, std::string_view key) {
  yaml::NodePtr m = mapping;
  // A document node wraps the real root, so its first child is searched instead. An empty document
  // keeps its own kind and then fails the mapping test.
  if (m && m->Kind == yaml::Kind::Document && !m->Content.empty()) m = m->Content[0];
  if (!m || m->Kind != yaml::Kind::Mapping) return nullptr;
  // Content alternates keys and values: with children [type, string, oneOf, list], "oneOf" matches
  // at index 2 and the node at index 3 is returned. The bound i + 1 keeps a key without a value
  // from being read past the end, and the first of two equal keys wins.
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2)
    if (m->Content[i] && m->Content[i]->Value == key) return m->Content[i + 1];
  return nullptr;
}

// A node that holds only the position of `node`.
std::shared_ptr<ast::OpenAPILocation> LocationAt(const yaml::NodePtr& node) {
  // Without a source node there is no position to report, so the type simply gets no location.
  if (!node) return nullptr;
  auto at = std::make_shared<yaml::Node>();
  at->Line = node->Line;
  at->Column = node->Column;
  return std::make_shared<ast::OpenAPILocation>(ast::OpenAPILocation{.Node = std::move(at)});
}

// A frame with no naming form of its own.
ast::ContextFrame Frame(ast::ContextType type, std::string identifier) {
  return ast::ContextFrame{.Type = std::move(type), .Identifier = std::move(identifier), .IdentifierForNaming = std::nullopt};
}

std::shared_ptr<ast::ContextStack> WithFrame(const std::shared_ptr<ast::ContextStack>& stack, ast::ContextFrame frame) {
  // The frame goes onto a copy because one stack is shared by the union and its members; pushing
  // onto the argument itself would make later members inherit the frames of earlier ones. A
  // missing stack counts as an empty one, so the result is not null.
  std::shared_ptr<ast::ContextStack> out = ast::Clone(stack);
  if (!out) out = std::make_shared<ast::ContextStack>();
  out->push_back(std::move(frame));
  return out;
}

// A type value has two arms: Right holds one type and Left holds a list. This fills Right;
// mergeOneOfSchemas fills Left when several types may remain.
std::shared_ptr<oas3::TypeValue> SingleType(const std::string& type) {
  auto value = std::make_shared<oas3::TypeValue>();
  value->Right = std::make_shared<oas3::SchemaType>(type);
  return value;
}

std::vector<std::string> TypeList(const oas3::Schema& schema) {
  std::vector<std::string> out;
  for (const oas3::SchemaType& t : schema.GetType()) out.push_back(t.str());
  return out;
}

// Recognises two spellings of a null member: a type that is exactly null, and an enum whose one
// entry is a null pointer. A member typed [string, null] has two types and stays a real member,
// and a boolean schema is not an object schema, so it stays one too.
bool IsNullMember(const JSONSchemaValue* resolved) {
  if (!openapi::IsObjectSchema(resolved)) return false;
  const oas3::Schema* s = resolved->GetSchema().get();
  const std::vector<oas3::SchemaType> types = s->GetType();
  if (types.size() == 1 && types.front().str() == "null") return true;
  const std::vector<yaml::NodePtr>& values = oas3::GetEnum(s);
  return values.size() == 1 && values.front() == nullptr;
}

// An inline member that says only "an object, or null" (`{type: object, nullable: true}`, or
// `type: [object, 'null']`) with nothing but annotations: beside other members it is how a
// document writes "the other member, or null", and it counts as a null member there.
bool IsEmptyNullableObject(const JSONSchemaValue* written, const JSONSchemaValue* resolved,
                           const extensions::Extensions& reader) {
  // A member written as a reference names a component, so it is kept as a member even if its
  // target is just an empty nullable object. The written form is needed for this test because the
  // resolved form no longer shows it.
  if (written == nullptr || written->IsReference() || !openapi::IsObjectSchema(resolved)) return false;
  const oas3::Schema* s = resolved->GetSchema().get();
  const std::vector<oas3::SchemaType> types = s->GetType();
  bool object = false;
  // Null may come from the nullable keyword or from the type list; both spellings end in the same
  // flag.
  bool null = s->Nullable && *s->Nullable;
  for (const oas3::SchemaType& t : types) {
    if (t.str() == "object") object = true;
    else if (t.str() == "null") null = true;
    else return false;
  }
  // Both halves are required: {type: object} alone is an ordinary object member, and a bare
  // nullable without the object type is not this idiom. A list such as [object, string, null] has
  // already been turned down in the loop.
  if (!object || !null) return false;
  oas3::Schema objectOnly;
  objectOnly.Type = SingleType("object");
  return internal::OnlyAnnotates(*s, objectOnly, reader);
}

// One non-null member, with the node that locates it.
struct subSchema {
  oas3::JSONSchemaRef schema;
  yaml::NodePtr node;
};

// One converted member.
struct typeMap {
  ast::TypeDef* Type = nullptr;
  oas3::JSONSchemaRef Schema;  // what was converted
  std::string Ref;             // empty for an inline member
  yaml::NodePtr node;
};

// The loosest of the members' bounds (largest maximum, smallest minimum); unset when any member
// lacks it.
template <class T>
::openapi::values::Box<T> Loosest(const std::vector<const oas3::Schema*>& members,
                                   ::openapi::values::Box<T> oas3::Schema::*field, bool largest) {
  std::optional<T> out;
  for (const oas3::Schema* m : members) {
    // A member without the bound accepts values of any size, so a bound taken from its siblings
    // would refuse values that this member allows. Maximum lengths 5 and 10 give 10, but 5 beside
    // a member with no maximum gives no maximum at all.
    if (m == nullptr || !(m->*field)) return std::nullopt;
    const T v = *(m->*field);
    // The first value is taken as it is and later ones replace it only when looser: minima 5 and 3
    // give 3. An empty member list leaves the result unset.
    if (!out || (largest ? v > *out : v < *out)) out = v;
  }
  return out;
}

// The member with the parent's remaining keywords merged in, and whether the parent adds
// nothing structural. Neither input is changed.
struct MergedMember {
  SchemaPtr schema;
  bool parentEmpty = false;
};

// Builds a member as it stands inside the union. The parent is copied and loses its member lists,
// then the types that conflict with the member, and what remains is merged into a copy of the
// member. Callers use parentEmpty to decide whether a referenced member can keep its reference or
// has to be converted inline.
support::Result<MergedMember> mergeOneOfSchemas(const support::Context& ctx, const oas3::Schema& parent,
                                                const oas3::Schema& member, const document::DocumentInfo* info,
                                                const extensions::Extensions& reader) {
  SchemaPtr stripped = openapi::Copy(parent);
  // The member lists must go before the merge; otherwise the merged member would carry the union
  // it belongs to, and converting it would lead back into the same members.
  stripped->OneOf = std::nullopt;
  stripped->AnyOf = std::nullopt;
  // A member that names its own type keeps it: a parent type it does not name (`type: array`
  // beside a oneOf whose member is an object) would otherwise turn the member into a union of
  // both types, converted under the union's own name. Only `null` carries over.
  if (const std::vector<oas3::SchemaType> own = member.GetType(); !own.empty()) {
    // For a member of type object, a parent typed [array, null] keeps just [null], a parent typed
    // array loses its type entirely, and a parent typed object keeps its type value untouched
    // because nothing was filtered out.
    std::vector<oas3::SchemaType> kept;
    for (const oas3::SchemaType& t : stripped->GetType())
      if (t.str() == "null" || std::find(own.begin(), own.end(), t) != own.end()) kept.push_back(t);
    if (kept.empty()) {
      stripped->Type = nullptr;
    } else if (kept.size() != stripped->GetType().size()) {
      auto type = std::make_shared<oas3::TypeValue>();
      type->Left = std::make_shared<std::vector<oas3::SchemaType>>(std::move(kept));
      stripped->Type = std::move(type);
    }
  }
  MergedMember out{.schema = openapi::Copy(member)};
  const openapi::ExtensionRules rules(reader);
  // Emptiness is judged after the types are filtered, so a parent whose one structural keyword was
  // a conflicting type counts as empty and the member is left unmerged.
  out.parentEmpty = openapi::IsEmpty(stripped.get(), true, rules);
  if (!out.parentEmpty) {
    if (auto err = openapi::Merge(ctx, out.schema.get(), stripped.get(), false, false, rules, info,
                                  openapi::kShallowMerge))
      return std::unexpected(err);
  }
  // The types are read after the merge, so the examples are matched against what the member has
  // become. A parent example replaces the member's when it fits those types; parent examples, once
  // filtered, take the place of the member's own list.
  const std::vector<std::string> types = TypeList(*out.schema);
  if (parent.Example && exampleMatchesSchemaType(parent.Example, types)) out.schema->Example = parent.Example;
  if (parent.Examples) out.schema->Examples = filterExamplesBySchemaType(*parent.Examples, types);
  return out;
}

}  // namespace unions_impl

namespace {
namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;
namespace yaml = support::yaml;
}  // namespace
namespace ui = unions_impl;

// Produces the untyped value. The name is resolved first, then a type of kind any is filled with
// examples, location and extensions, and handleFieldDefMetaData finishes the field, including its
// nullability. It also serves handleAnyOfOneOf when the union resolves to something other than an
// object schema.
FieldResult Schemas::handleAnyType(const support::Context& ctx, bool nullable, Params params) const {
  auto resolved = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolved) return std::unexpected(resolved.error());
  JSONSchemaValue* value = *resolved;
  // The parent's component reference takes part in naming only when this naming fix is switched
  // on; otherwise an empty string is passed, which keeps the names of existing output unchanged.
  const std::string componentRef =
      internal::Fixes(*this).RequestResponseComponentNamesFeb2024 ? params.ParentComponentRef : std::string();
  auto fieldName = getFieldName(ctx, params.Schema, "any", componentRef, params);
  if (!fieldName) return std::unexpected(fieldName.error());

  // A boolean schema has no schema object, so this pointer is null for it, and the location,
  // extension and metadata helpers below receive that null.
  const oas3::Schema* schema = value && openapi::IsObjectSchema(value) ? value->GetSchema().get() : nullptr;
  ast::TypeDef* def = internal::NewType(*this);
  def->Type = dt::Any;
  def->Examples = std::make_shared<ast::Examples>(getExamples(value));
  def->Location = getTypeLocation(schema);
  if (auto err = handleTypeExtensions(def, schema)) return std::unexpected(err);

  ast::FieldDef* field = internal::NewField(*this);
  field->Name = *fieldName;
  field->Type = def;
  return handleFieldDefMetaData(ctx, field, nullable, schema);
}

// Scans the members, then takes the first result that fits: a nullable wrapper around one member,
// one primitive folded from equal members, a single referenced type, an untyped value, or a
// registered union. A non-empty types list means the schema has several types in its type keyword,
// and one member is made up for each. Params is taken by value, so the changes made to it here do
// not reach the caller.
FieldResult Schemas::handleAnyOfOneOf(const support::Context& ctx, bool nullable, const std::vector<std::string>& types,
                                      Params params) const {
  auto resolvedUnion = resolution::Resolve(ctx, params.Schema, params.DocInfo);
  if (!resolvedUnion) return std::unexpected(resolvedUnion.error());
  JSONSchemaValue* resolved = *resolvedUnion;
  if (!openapi::IsObjectSchema(resolved)) return handleAnyType(ctx, nullable, params);
  // R is the schema as the document has it and J the working copy. Descriptions, examples and
  // source nodes are read from R; the member list, the discriminator and the keywords merged into
  // members come from J. Writing to R would change the document for other users of the schema.
  const ui::SchemaPtr R = resolved->GetSchema();
  const bool asWrittenIsRef = params.Schema->IsReference();
  const config::FixFlags fixes = internal::Fixes(*this);
  const extensions::Extensions& reader = internal::ReaderOf(*this);

  // The working copy: members of anyOf move into the oneOf slot.
  ui::SchemaPtr J = R->ShallowCopy();
  bool fromAnyOf = false;
  if (J->AnyOf && !J->AnyOf->empty()) {
    J->OneOf = J->AnyOf;
    J->AnyOf = std::nullopt;
    // Remembered because the source nodes still sit under the key the document used, although the
    // members now live in the oneOf slot.
    fromAnyOf = true;
  }
  if (!types.empty()) {
    // J starts afresh here, so the parent's keywords are handed out below to the member they
    // concern instead of being merged into all of them. With types [string, object] and some
    // properties, the members become {type: string} and {type: object} with those properties.
    J = std::make_shared<oas3::Schema>();
    oas3::JSONSchemaList members;
    for (const std::string& t : types) {
      auto member = std::make_shared<oas3::Schema>();
      member->Type = ui::SingleType(t);
      if (t == "object") {
        member->Properties = R->Properties;
        member->Required = R->Required;
        member->AdditionalProperties = R->AdditionalProperties;
      } else if ((t == "string" || t == "integer") && R->Enum) {
        // The parent's enum values are shared out by type. When none fall to this type the member
        // gets no enum at all, since an empty enum would say that no value is allowed.
        std::vector<yaml::NodePtr> values = distributeEnumsToSubtype(*R->Enum, t, types);
        if (!values.empty()) member->Enum = std::move(values);
      }
      members.push_back(oas3::NewJSONSchemaFromSchema(std::move(member)));
    }
    J->OneOf = std::move(members);
  }
  const oas3::JSONSchemaList& oneOf = oas3::GetOneOf(J.get());
  // The source list runs parallel to the member list, so member i is located by entry i of this
  // node. It is null when the schema has no mapping node with that key.
  const yaml::NodePtr memberList = ui::ValueOf(R->GetRootNode(), fromAnyOf ? "anyOf" : "oneOf");

  // The scan: null members, the first real one, and whether all real ones fold into one.
  std::vector<ui::subSchema> members;
  std::vector<ui::subSchema> emptyNullables;  // "an object, or null" members (see IsEmptyNullableObject)
  bool sawNull = false;
  bool allSame = true;
  std::string prevType;
  for (std::size_t i = 0; i < oneOf.size(); ++i) {
    const oas3::JSONSchemaRef& member = oneOf[i];
    auto resolvedMember = resolution::Resolve(ctx, member.get(), params.DocInfo);
    if (!resolvedMember) return std::unexpected(resolvedMember.error());
    // A member that resolves to nothing is treated as any, which below keeps the members from
    // being folded into one primitive.
    const openapi::ResolvedType kind =
        *resolvedMember ? openapi::GetResolvedType(**resolvedMember) : openapi::ResolvedType{.Type = "any", .Types = {}, .Nullable = false};
    // One nullable member makes the whole union nullable, because null is then a valid value of
    // the union. This comes before the null members are skipped so that they count as well.
    if (kind.Nullable) nullable = true;
    if (ui::IsNullMember(*resolvedMember)) {
      sawNull = true;
      continue;
    }
    // Chooses the place that warnings about this member point to: the type keyword for members
    // made from a type list, the entry in the source list when there is one, and the root of the
    // union otherwise.
    yaml::NodePtr node;
    if (!types.empty()) node = openapi::GetTypePropertyNode(*resolved);
    else if (memberList && memberList->Kind == yaml::Kind::Sequence && i < memberList->Content.size())
      node = memberList->Content[i];
    else node = R->GetRootNode();
    if (types.empty() && ui::IsEmptyNullableObject(member.get(), *resolvedMember, reader)) {
      emptyNullables.push_back(ui::subSchema{.schema = member, .node = std::move(node)});
      continue;
    }
    members.push_back(ui::subSchema{.schema = member, .node = std::move(node)});

    const JSONSchemaValue* m = *resolvedMember;
    // Folding would lose the distinction between enum members or between objects, so those rule it
    // out. Arrays do so only when the target supports slice unions. The remaining types must agree
    // with the first one seen: string and string can fold, string and integer cannot.
    const bool hasEnum = openapi::IsObjectSchema(m) && !oas3::GetEnum(m->GetSchema().get()).empty();
    if (kind.Type == "object" || kind.Type == "oneOf" || kind.Type == "allOf" || kind.Type == "anyOf" ||
        kind.Type == "any") {
      allSame = false;
    } else if (hasEnum) {
      allSame = false;
    } else if (kind.Type == "array" && internal::Supports(*this, ctx, "sliceUnions")) {
      allSame = false;
    } else if (prevType.empty() || prevType == kind.Type) {
      prevType = kind.Type;
    } else {
      allSame = false;
    }
  }
  // "X, or an object or null" is a nullable X. Without another member the object members are
  // what the union says and stay members.
  if (!emptyNullables.empty()) {
    // With two such members and nothing else, both become union members. With one of them beside a
    // plain null member, k is 1 and sawNull is set, so it is converted as a nullable wrapper.
    // Clearing allSame keeps these objects out of the primitive folding.
    if (members.empty()) {
      members = std::move(emptyNullables);
      allSame = false;
    } else {
      // For [string, {type: object, nullable: true}] this leaves k at 1 with sawNull set, and the
      // result is a nullable string instead of a union of two.
      sawNull = true;
    }
  }
  // Counts real members, with null ones left out. Together with sawNull it picks the branch:
  // [string, null] gives k = 1 and a wrapper, while [null] gives k = 0 and later an untyped
  // nullable value.
  const std::size_t k = members.size();

  auto named = handleReferencedType(ctx, params, params.Schema, resolved);
  if (!named) return std::unexpected(named.error());
  // Members are named beneath the union. A union written inline adds a frame with its own type
  // name, whereas one written as a reference uses the stack found for the reference as it is.
  std::shared_ptr<ast::ContextStack> unionStack =
      asWrittenIsRef ? named->ContextStack
                     : ui::WithFrame(named->ContextStack, ui::Frame(ast::ContextType("oneOf"), named->TypeName));

  // Schemas made here live as long as the conversions that read them.
  std::vector<oas3::JSONSchemaRef> keep;

  // The stack naming a member that was changed by the merge after its reference: the member
  // is converted inline, under the name of the component it refers to.
  auto namedAfterReference = [&](const oas3::JSONSchemaRef& asWritten,
                                 JSONSchemaValue* forNaming) -> support::Result<std::shared_ptr<ast::ContextStack>> {
    // With this fix on, the name of the reference is added under the union's stack. With it off,
    // the stack starts empty and holds the name worked out by the namer, so the union leaves no
    // trace in it; forNaming is read in that case alone.
    if (fixes.NameResolutionDec2023) {
      return ui::WithFrame(unionStack, ui::Frame(ast::contexttypes::RefName, namer::GetRefName(asWritten->GetRef()).first));
    }
    auto typeName = Namer->GetTypeName(ctx, forNaming, std::make_shared<ast::ContextStack>(), "", false);
    if (!typeName) return std::unexpected(typeName.error());
    auto stack = std::make_shared<ast::ContextStack>();
    ast::AppendRefType(*stack, typeName->Name);
    stack->push_back(ui::Frame(ast::contexttypes::RefName, typeName->RefKind));
    return stack;
  };

  // 1. A nullable wrapper: one real member beside null ones.
  if (k == 1 && sawNull) {
    const oas3::JSONSchemaRef& first = members.front().schema;
    auto resolvedFirst = resolution::Resolve(ctx, first.get(), params.DocInfo);
    if (!resolvedFirst) return std::unexpected(resolvedFirst.error());
    // The written member is the default and stays in use for a shared reference or a boolean
    // member. An object member is otherwise replaced by its merged form, and if that form can
    // still stand for the reference, by a new reference to the same target.
    JSONSchemaValue* toConvert = first.get();
    // A reference wrapped with nothing but annotations is the referenced type itself, made
    // nullable here: one type wherever it is used.
    const bool sharedReference = first->IsReference() && openapi::IsObjectSchema(*resolvedFirst) &&
                                 internal::OnlyAnnotates(*J, *(*resolvedFirst)->GetSchema(), reader);
    if (openapi::IsObjectSchema(*resolvedFirst) && !sharedReference) {
      const oas3::Schema& M = *(*resolvedFirst)->GetSchema();
      auto merged = ui::mergeOneOfSchemas(ctx, *J, M, params.DocInfo, reader);
      if (!merged) return std::unexpected(merged.error());
      oas3::JSONSchemaRef mergedValue = oas3::NewJSONSchemaFromSchema(merged->schema);
      keep.push_back(mergedValue);
      toConvert = mergedValue.get();
      // The union added nothing structural, so the member keeps its identity: the merged copy is
      // wrapped in a reference with the original target and is still named as that component.
      if (first->IsReference() && merged->parentEmpty) {
        keep.push_back(oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(first->GetRef()),
                                                 oas3::ConcreteView(mergedValue.get())));
        toConvert = keep.back().get();
      }
      // The union really changed the member, so the result can no longer pass as the shared
      // component. It is converted inline under the component's name, and the reference is
      // recorded on the merged schema because that schema no longer shows where it came from.
      if (!merged->parentEmpty && first->IsReference() && !merged->schema->IsEqual(&M)) {
        auto stack = namedAfterReference(first, first.get());
        if (!stack) return std::unexpected(stack.error());
        params.ContextStack = *stack;
        openapi::TrackRefForCircularReferences(*merged->schema, first->GetRef());
      }
    }
    params.Schema = toConvert;
    params.Nullable = nullable;
    auto result = HandleSchema(ctx, params);
    if (!result) return result;
    if (ast::TypeDef* type = (*result)->Type) {
      // The result is the member's type, so public exports declared on the wrapper would be lost
      // with it. They are copied over from R, whose extensions are those of the wrapper as
      // written.
      auto exports = reader.HandlePublicExportsExtension(oas3::GetExtensions(R.get()).get());
      if (!exports) return std::unexpected(support::Errorf("error handling nullable wrapper exports: %w", exports.error()));
      if (*exports && !(*exports)->empty()) {
        type->EnsureExtensions();
        auto key = [](const std::string& group, const std::string& name, const std::string& representation) {
          // The separator keeps the three parts apart: without it, group "ab" with name "c" and
          // group "a" with name "bc" would give the same key.
          return group + '\x01' + name + '\x01' + representation;
        };
        std::set<std::string> keys;
        // Exports already on the type are entered first. A type that is reached through several
        // wrappers therefore does not collect the same export twice.
        for (const ast::PublicExport& e : type->Extensions->PublicExports)
          keys.insert(key(e.Group, e.Name, e.Representation));
        for (const extensions::PublicExport& e : **exports) {
          const std::string& representation = e.Representation;
          if (!keys.insert(key(e.Group, e.Name, representation)).second) continue;
          type->Extensions->PublicExports.push_back(
              ast::PublicExport{.Group = e.Group, .Name = e.Name, .Representation = representation});
        }
      }
    }
    return result;
  }

  // 2. A folded primitive: every real member is the same simple type. The members count as
  // written: a `$ref` member brings nothing but its reference.
  if (allSame && k > 0) {
    std::vector<const oas3::Schema*> written;
    for (const ui::subSchema& s : members) written.push_back(s.schema->GetSchema().get());
    // A first member written as a reference stays one, to the same target; it is a reference of
    // its own, since resolving a reference links its target back to it, and the document's
    // schemas must not keep links to values that live only for this call.
    const oas3::JSONSchemaRef& first = members.front().schema;
    oas3::JSONSchemaRef baseValue;
    if (first->IsReference()) {
      auto target = resolution::Resolve(ctx, first.get(), params.DocInfo);
      if (!target) return std::unexpected(target.error());
      baseValue = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(first->GetRef()),
                                            oas3::ConcreteView(*target));
      keep.push_back(first);  // the target outlives the new reference
    } else {
      // An inline first member is copied because its description, examples, bounds and pattern are
      // overwritten below, and the document's own member must keep them.
      baseValue = first->ShallowCopy();
    }
    keep.push_back(baseValue);
    oas3::Schema& base = *baseValue->GetSchema();
    // A first member without a type or format of its own takes them from the union; where the
    // member states one, that one stands.
    if (!base.Type) base.Type = R->Type;
    if (!base.Format) base.Format = R->Format;

    // The copy carries the first member's description, so it is cleared before the choice is made:
    // the union's description comes first, then that of the earliest member that has one.
    base.Description = std::nullopt;
    if (R->Description) {
      base.Description = R->Description;
    } else {
      for (const oas3::Schema* m : written)
        if (m && m->Description) {
          base.Description = m->Description;
          break;
        }
    }

    // The same precedence holds for examples: the union's single example, then its list, then the
    // earliest member with either. Just one of the two fields is set, since both were cleared
    // beforehand.
    base.Example = nullptr;
    base.Examples = std::nullopt;
    if (R->Example) {
      base.Example = R->Example;
    } else if (R->Examples) {
      base.Examples = R->Examples;
    } else {
      for (const oas3::Schema* m : written) {
        if (m && m->Example) {
          base.Example = m->Example;
          break;
        }
        if (m && m->Examples) {
          base.Examples = m->Examples;
          break;
        }
      }
    }

    // Every bound is written even when the result is unset. The base began as the first member, so
    // its maximum of 10 must disappear if the second member has none.
    base.Maximum = ui::Loosest(written, &oas3::Schema::Maximum, true);
    base.MaxLength = ui::Loosest(written, &oas3::Schema::MaxLength, true);
    base.MaxItems = ui::Loosest(written, &oas3::Schema::MaxItems, true);
    base.Minimum = ui::Loosest(written, &oas3::Schema::Minimum, false);
    base.MinLength = ui::Loosest(written, &oas3::Schema::MinLength, false);
    base.MinItems = ui::Loosest(written, &oas3::Schema::MinItems, false);

    // One entry per member is kept, with an empty one for a member that has no pattern, so that
    // mergePatterns can tell an unrestricted member from a restricted one.
    std::vector<std::optional<std::string>> patterns;
    for (const oas3::Schema* m : written)
      patterns.push_back(m && m->Pattern ? std::optional<std::string>(*m->Pattern) : std::nullopt);
    base.Pattern = mergePatterns(patterns);

    // Two or more constants become one enum in member order: const a and const b turn into enum
    // [a, b]. Const is then cleared, as it would still limit the value to a. A single constant
    // stays a constant, and in both cases the union's title replaces the member's.
    const bool allConst = std::all_of(written.begin(), written.end(), [](const oas3::Schema* m) { return m && m->Const; });
    if (allConst) {
      base.Title = R->Title;
      if (k > 1) {
        std::vector<yaml::NodePtr> consts;
        for (const oas3::Schema* m : written) consts.push_back(m->Const);
        base.Enum = std::move(consts);
        base.Const = nullptr;
      }
    }

    params.Schema = baseValue.get();
    params.Nullable = nullable;
    auto result = HandleSchema(ctx, params);
    if (!result) return result;
    // The chosen description becomes the type's comment only when the conversion has not already
    // produced one.
    if (base.Description && (*result)->Type && !(*result)->Type->Comments)
      (*result)->Type->Comments = std::make_shared<ast::Comment>(ast::Comment{.Description = *base.Description});
    return result;
  }

  // A single member, written as a reference, of a union that is no component and says nothing
  // but annotations besides: the referenced type itself, not a union of one member per use.
  if (k == 1 && !asWrittenIsRef && members.front().schema->IsReference()) {
    const oas3::JSONSchemaRef& first = members.front().schema;
    auto resolvedFirst = resolution::Resolve(ctx, first.get(), params.DocInfo);
    if (!resolvedFirst) return std::unexpected(resolvedFirst.error());
    // A discriminator rules this shortcut out, because the referenced type has no place for it and
    // the union must be built to carry it. Otherwise the reference is converted as written, with
    // the nullability gathered in the scan.
    if (openapi::IsObjectSchema(*resolvedFirst) && !J->Discriminator &&
        internal::OnlyAnnotates(*J, *(*resolvedFirst)->GetSchema(), reader)) {
      params.Schema = first.get();
      params.Nullable = nullable;
      return HandleSchema(ctx, params);
    }
  }

  // 3. A union, or the untyped fallback.
  auto fieldName = getFieldName(ctx, params.Schema, "oneOf", named->ComponentRef, params);
  if (!fieldName) return std::unexpected(fieldName.error());
  // Only null members: nothing to tell apart, so the value is a nullable any.
  const bool onlyNull = k == 0 && sawNull;
  // The scan may not have marked the union nullable for each spelling of null, so it is settled
  // here before the field and the feature record read the flag.
  if (onlyNull) nullable = true;
  if (nullable) internal::Record(*this, ctx, "nullables");
  ast::FieldDef* fd = internal::NewField(*this);
  fd->Name = *fieldName;
  fd->Nullable = nullable;
  fd->Optional = nullable;

  const bool supported = internal::Supports(*this, ctx, "unions");
  if (!supported) {
    ui::Warn(ctx,
         support::Sprintf("oneOf/anyOf or multiple types in type property not supported by '%s' - a generic any type "
                          "will be generated",
                          Target.Target),
         ui::RootNodeOf(params.Schema));
  } else if (onlyNull) {
    ui::Warn(ctx, "oneOf/anyOf members are all null, treating as a nullable any type", ui::RootNodeOf(params.Schema));
  }
  // An untyped value is produced when the target cannot express unions, when the member list is
  // empty, or when null is the one thing allowed. The warnings above cover the first and last
  // cases; an empty list passes without one.
  if (!supported || oneOf.empty() || onlyNull) {
    ast::TypeDef* any = internal::NewType(*this);
    any->Type = dt::Any;
    // Marks an any that stands in for a union, as opposed to one whose members were all null.
    any->ComplexAny = !onlyNull;
    any->Examples = std::make_shared<ast::Examples>(getExamples(resolved));
    any->Location = getTypeLocation(J.get());
    if (auto err = handleTypeExtensions(any, J.get())) return std::unexpected(err);
    fd->Type = any;
    return fd;
  }

  auto comments = handleSchemaComments(ctx, Subsystem, *R, named->ComponentDescription);
  if (!comments) return std::unexpected(comments.error());
  ast::TypeDef* def = internal::NewType(*this);
  def->Type = dt::Union;
  def->Name = named->TypeName;
  // A reference kind is present when the name came from a component, which is what marks the union
  // as one.
  def->IsComponent = !named->RefKind.empty();
  def->IsNullableUnion = nullable;
  def->Scope = params.Scope;
  def->Comments = *comments;
  def->Examples = std::make_shared<ast::Examples>(getExamples(resolved));
  // Members made from a type list have no anyOf or oneOf key in the source, so such a union is
  // left without a location.
  if (types.empty()) def->Location = ui::LocationAt(R->GetPropertyNode(fromAnyOf ? "AnyOf" : "OneOf"));
  if (auto err = handleTypeExtensions(def, J.get())) return std::unexpected(err);
  def->ContextStack = ast::Clone(unionStack);
  if (!def->ContextStack) def->ContextStack = std::make_shared<ast::ContextStack>();

  // Met again on a recursive path: a placeholder, completed when the full union registers.
  if (params.CircularReference) {
    // Returning before the member loop is what ends the recursion: converting the members here
    // would arrive at this union again. The placeholder is registered under the same name and
    // stack as the full union.
    def->Truncated = true;
    closeCycleOnto(params, def);
    fd->Type = Subsystem->Register->RegisterType(ctx, def, params.IsRequest);
    return fd;
  }
  // This has to come before the members are converted, since one of them may refer back to this
  // union and must then find it in progress.
  markInProgress(params, def);

  std::vector<ui::typeMap> converted;
  // If two members carry the same reference, the later index replaces the earlier one. Inline
  // members have no entry, so a discriminator mapping cannot reach them.
  std::map<std::string, std::size_t> byRef;  // simplified reference -> index into `converted`
  for (std::size_t p = 0; p < members.size(); ++p) {
    const ui::subSchema& s = members[p];
    auto resolvedMember = resolution::Resolve(ctx, s.schema.get(), params.DocInfo);
    if (!resolvedMember) return std::unexpected(resolvedMember.error());
    const std::string ref = s.schema->GetRef();

    // Each member gets its own copy, so its stack and loop frame do not leak to its siblings.
    // Nullability and scope come along from the union's parameters.
    Params P = params;
    P.ParentOneOfSchema = params.Schema;
    P.UsedInUnion = true;
    // The size is that of the written list, null members included: a union with one entry is
    // restricted, while [A, null] has two entries and is not.
    P.LoopContext.push_back(LoopFrame{.Type = "oneOf", .Restricted = oneOf.size() == 1});
    P.ContextStack = ast::Clone(unionStack);
    if (!P.ContextStack) P.ContextStack = std::make_shared<ast::ContextStack>();

    oas3::JSONSchemaRef memberSchema = s.schema;
    // A member reference under a union that only annotates it is the referenced type, shared
    // with every other use of the reference; the union carries the annotations.
    const bool sharedReference = !ref.empty() && openapi::IsObjectSchema(*resolvedMember) &&
                                 internal::OnlyAnnotates(*J, *(*resolvedMember)->GetSchema(), reader);
    if (sharedReference) {
      // converted as written
    } else if (openapi::IsObjectSchema(*resolvedMember)) {
      const oas3::Schema& M = *(*resolvedMember)->GetSchema();
      auto merged = ui::mergeOneOfSchemas(ctx, *J, M, params.DocInfo, reader);
      if (!merged) return std::unexpected(merged.error());
      oas3::JSONSchemaRef mergedValue = oas3::NewJSONSchemaFromSchema(merged->schema);
      keep.push_back(mergedValue);
      // A merge that changes nothing, for instance because the parent repeats what the member
      // says, leaves the member equal to its target, and it can then stay a reference even though
      // the parent was not empty.
      const bool same = merged->schema->IsEqual(&M);
      if (!ref.empty() && (merged->parentEmpty || same)) {
        memberSchema = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(ref),
                                                 oas3::ConcreteView(mergedValue.get()));
      } else if (!ref.empty()) {
        memberSchema = mergedValue;
        // The member is converted as the merged inline schema, but naming still needs a value that
        // carries the reference, so a second one is made for that purpose alone.
        oas3::JSONSchemaRef forNaming = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(ref),
                                                                  oas3::ConcreteView(mergedValue.get()));
        keep.push_back(forNaming);
        auto stack = namedAfterReference(s.schema, forNaming.get());
        if (!stack) return std::unexpected(stack.error());
        P.ContextStack = *stack;
        openapi::TrackRefForCircularReferences(*merged->schema, ref);
      } else {
        memberSchema = mergedValue;
        // Inline members have no name of their own, so their position tells them apart. It starts
        // at 1 and counts real members only: in [null, A, B] with inline A and B, they get 1 and
        // 2. The naming form is empty, so the number identifies the frame without being offered as
        // a name.
        P.ContextStack->push_back(ast::ContextFrame{.Type = ast::ContextType("oneOfPosition"),
                                                    .Identifier = std::to_string(p + 1),
                                                    .IdentifierForNaming = std::string()});
      }
    } else if (ref.empty()) {
      // A boolean member: nothing to merge into, converted where it stands.
      P.ContextStack->push_back(ast::ContextFrame{.Type = ast::ContextType("oneOfPosition"),
                                                  .Identifier = std::to_string(p + 1),
                                                  .IdentifierForNaming = std::string()});
    }
    keep.push_back(memberSchema);
    P.Schema = memberSchema.get();
    auto memberField = HandleSchema(ctx, P);
    if (!memberField) return memberField;
    // The schema that was actually converted is kept, not the one written, because the
    // discriminator checks below look at the merged properties.
    converted.push_back(ui::typeMap{.Type = (*memberField)->Type, .Schema = memberSchema, .Ref = ref, .node = s.node});
    if (!ref.empty()) byRef[utils::GetSimplifiedRef(ref)] = converted.size() - 1;
  }

  // The discriminator survives only when every member it names can carry it.
  if (J->Discriminator) {
    const oas3::Discriminator& d = *J->Discriminator;
    const std::string propertyName = d.PropertyName;
    auto mappings = ast::DiscriminatorMappings();
    support::Error err;
    // Gives the validators the member's resolved object, or null when it resolves to a boolean
    // schema or to nothing.
    auto resolvedObject = [&](const ui::typeMap& t) -> const oas3::Schema* {
      JSONSchemaValue* v = t.Schema->GetResolvedSchema().Get();
      return openapi::IsObjectSchema(v) ? v->GetSchema().get() : nullptr;
    };
    // Without an explicit mapping, the name of each member's reference is its discriminator value,
    // so a reference to a component Cat answers to "Cat". An inline member has no such name and
    // ends the attempt.
    if (!d.Mapping || d.Mapping->Len() == 0) {
      for (const ui::typeMap& t : converted) {
        if (t.Ref.empty() || !byRef.contains(utils::GetSimplifiedRef(t.Ref))) {
          err = errors::MakeError(errors::ValidationError{
              .Message = "object in oneOf array must be a reference when using discriminator",
              .Node = t.node,
              .Severity = errors::SeverityError});
          break;
        }
        const std::string value = namer::GetRefName(t.Ref).first;
        if (auto e = validateDiscriminatorForTypeImplicit(t.Type, value, t.Ref, propertyName, resolvedObject(t),
                                                          t.node)) {
          err = support::Errorf("discriminator validation failed: %w", e);
          break;
        }
        mappings.push_back(std::make_shared<ast::DiscriminatorMapping>(ast::DiscriminatorMapping{.Name = value, .Type = t.Type}));
      }
    } else {
      const configuration::Config* cfg = internal::ConfigOf(*this);
      const int order = cfg ? cfg->GetSequencedMapIterationOrder() : 2;
      // The explicit mapping is walked until the callback returns false at the first failure; err
      // carries the reason out. Two keys may point to one member, so "cat" and "kitten" can both
      // map to Cat and give two entries with the same type.
      d.Mapping->AllOrdered(order)([&](const std::string& key, const std::string& value) {
        auto it = byRef.find(utils::GetSimplifiedRef(value));
        if (it == byRef.end()) {
          err = support::Errorf("discriminator mapping ref %q not found in oneOf", value);
          return false;
        }
        const ui::typeMap& t = converted[it->second];
        if (auto e = validateDiscriminatorForType(reader, t.Type, key, value, propertyName, resolvedObject(t), J.get())) {
          err = support::Errorf("discriminator validation failed: %w", e);
          return false;
        }
        mappings.push_back(std::make_shared<ast::DiscriminatorMapping>(ast::DiscriminatorMapping{.Name = key, .Type = t.Type}));
        return true;
      });
    }
    // One bad member drops the whole discriminator, along with the mappings collected so far,
    // because a partial mapping would leave some values without a type. The union itself goes on,
    // and the uniqueness check below then applies to it.
    if (err) {
      yaml::NodePtr at;
      if (d.Mapping) at = d.GetPropertyNode("Mapping") ? d.GetPropertyNode("Mapping") : d.GetRootNode();
      else if (!d.PropertyName.empty()) at = d.GetPropertyNode("PropertyName") ? d.GetPropertyNode("PropertyName") : d.GetRootNode();
      ui::Warn(ctx, support::Sprintf("%v, ignoring discriminator", err), at);
    } else {
      def->Discriminator = std::make_shared<ast::Discriminator>(
          ast::Discriminator{.TypePropertyName = propertyName, .Mapping = std::move(mappings)});
      oas3::JSONSchemaRef unionValue = oas3::NewJSONSchemaFromSchema(J);
      auto overrides = reader.GetDiscriminatorNameOverrides(unionValue.get());
      if (!overrides) {
        // Unreadable name overrides cost just the display names; the discriminator that passed
        // validation stays.
        ui::Warn(ctx, "failed to parse x-vantorel-discriminator", d.GetRootNode(), overrides.error());
      } else if (*overrides) {
        for (const auto& m : def->Discriminator->Mapping)
          if (auto it = (*overrides)->find(m->Name); it != (*overrides)->end()) m->DisplayName = it->second;
      }
    }
  }

  def->AssociatedTypes = std::make_shared<ast::TypeDefs>();
  bool isInput = false;
  bool isOutput = false;
  for (const ui::typeMap& t : converted) {
    // Types are listed in member order, and a member without a type leaves a null entry, which is
    // why the loops below test for null.
    def->AssociatedTypes->push_back(t.Type);
    if (t.Type == nullptr) continue;
    // The union counts as input or output as soon as one member does. The naming fix decides
    // whether the members are asked through their methods or by their stored flags.
    isInput = isInput || (fixes.NameResolutionDec2023 ? t.Type->IsInput(true) : t.Type->Input);
    isOutput = isOutput || (fixes.NameResolutionDec2023 ? t.Type->IsOutput(true) : t.Type->Output);
  }

  // Without a discriminator, members that cannot be told apart make the value untyped.
  if (!def->Discriminator) {
    std::set<std::string> seen;
    for (ast::TypeDef* t : *def->AssociatedTypes) {
      if (t == nullptr) continue;
      auto name = t->GetFullyQualifiedName();
      if (!name) return std::unexpected(name.error());
      // The fully qualified name serves as identity. Two references to the same component yield
      // the same name, so the second insert fails and the field becomes untyped, while members
      // with different names pass.
      if (seen.insert(*name).second) continue;
      ui::Warn(ctx, "oneOf schemas must be unique or have a discriminator, treating as any type", ui::RootNodeOf(params.Schema));
      ast::TypeDef* any = internal::NewType(*this);
      any->Type = dt::Any;
      // The replacement keeps the union's extensions and member types, so what was learned about
      // the members is still available on the untyped value.
      any->Extensions = def->Extensions;
      if (!any->Extensions) any->EnsureExtensions();
      any->Location = getTypeLocation(J.get());
      any->AssociatedTypes = def->AssociatedTypes;
      fd->Type = any;
      return fd;
    }
  }

  // The direction is added to the stack before registration because the registered type is taken
  // from def as it stands at that point. A request looks at the input flag alone and a response at
  // the output flag alone.
  if (isInput && params.IsRequest) def->ContextStack = addInputOutputContext(def->ContextStack, "Input");
  else if (isOutput && !params.IsRequest) def->ContextStack = addInputOutputContext(def->ContextStack, "Output");

  // Registration may hand back a different type from def, so the field uses what was returned. The
  // use of unions is recorded only if that type is still a union.
  ast::TypeDef* registered = Subsystem->Register->RegisterType(ctx, def, params.IsRequest);
  if (!def->Discriminator)
    for (ast::TypeDef* t : *def->AssociatedTypes) Subsystem->Register->RegisterTypeUsedInWeakUnion(t);
  if (registered != nullptr && registered->Type == dt::Union) internal::Record(*this, ctx, "unions");
  fd->Type = registered;
  return fd;
}

}  // namespace generator::schemas
