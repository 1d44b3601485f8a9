/*
 * Answers questions about schemas by reading their keywords in a fixed order, and makes copies
 * that can be changed without touching the source's containers. GetResolvedType reduces a schema
 * to one type name, and the complexity check builds on it, following items and composition members
 * through Resolve. Two walks must survive cycles: the complexity check keeps the set of schemas on
 * its current path, while the extension hoisting keeps a set of structural hashes and an explicit
 * stack. The reference-override extension ties the rest together: TrackRefForCircularReferences
 * writes it, RefForCircularReferences reads it, and Copy leaves it out.
 */
#include "generator/internal/openapi/schema.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/reflect/reflect.h"
#include "support/yaml/yaml.h"

namespace generator::openapi {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace ext = ::openapi::extensions;
using oas3::JSONSchemaMap;
using oas3::JSONSchemaRef;

// Copies the map but not its schemas, which both maps then share. A null source stays null and an
// empty one gives an empty map, so presence is preserved.
std::shared_ptr<JSONSchemaMap> CopyMap(const std::shared_ptr<JSONSchemaMap>& source) {
  if (!source) return nullptr;
  auto out = std::make_shared<JSONSchemaMap>();
  out->Init();
  source->All()([&](const std::string& key, const JSONSchemaRef& value) {
    out->Set(key, value);
    return true;
  });
  return out;
}

bool HasEntries(const std::shared_ptr<JSONSchemaMap>& map) { return map && map->Len() > 0; }
template <class L>
bool HasElements(const L& list) {
  return list && !list->empty();
}

}  // namespace

bool ExtensionRules::IsExtensionIdentifying(std::string_view name) const { return reader_.IsExtensionIdentifying(name); }
bool ExtensionRules::IsExtensionMergable(std::string_view name) const { return reader_.IsExtensionMergable(name); }

std::shared_ptr<Schema> Copy(const Schema& source) {
  // Copying the record gives the boxed scalars and lists instances of their own and shares
  // everything held by reference; what else must be the copy's own is made below.
  auto out = std::make_shared<Schema>(source);
  // After the record copy these pointers still lead to the source's maps, so setting a property on
  // the copy would add it to the source too.
  out->DependentSchemas = CopyMap(source.DependentSchemas);
  out->PatternProperties = CopyMap(source.PatternProperties);
  out->Properties = CopyMap(source.Properties);
  out->Defs = CopyMap(source.Defs);
  if (source.Extensions) {
    auto extensions = ext::New();
    source.Extensions->All()([&](const std::string& key, const ext::Extension& node) {
      // The mark names the identity of one particular schema. Carried over, it would make cycle
      // detection take the copy, which may now be changed, for its source.
      if (key != kReferenceOverrideExtension) extensions->Set(key, node);
      return true;
    });
    out->Extensions = std::move(extensions);
  }
  if (source.Type) {
    // Copying the type value still shares the list or single type it points to, so whichever side
    // is set gets an instance of its own.
    auto type = std::make_shared<oas3::TypeValue>(*source.Type);
    if (source.Type->Left) type->Left = std::make_shared<std::vector<oas3::SchemaType>>(*source.Type->Left);
    if (source.Type->Right) type->Right = std::make_shared<oas3::SchemaType>(*source.Type->Right);
    out->Type = std::move(type);
  }
  return out;
}

bool IsEmpty(const Schema* s, bool structuralOnly, const VantorelExtensions& rules) {
  if (!s) return true;
  if (s->Extensions) {
    bool identifying = false;
    s->Extensions->Keys()([&](const std::string& key) {
      // Iteration stops at the first identifying name, otherwise a later key would overwrite the
      // true result.
      identifying = rules.IsExtensionIdentifying(key);
      return !identifying;
    });
    // An identifying extension decides the answer before any keyword is read, also when just the
    // structural ones are asked for.
    if (identifying) return false;
  }
  const bool structural = HasElements(s->AllOf) || HasElements(s->AnyOf) || HasElements(s->OneOf) ||
                          HasElements(s->Enum) || HasElements(s->PrefixItems) || HasElements(s->Required) ||
                          HasEntries(s->Properties) || s->AdditionalProperties || s->Items || s->Nullable ||
                          s->ReadOnly || s->WriteOnly || s->Type || s->UnevaluatedItems || s->UnevaluatedProperties;
  if (structural) return false;
  if (structuralOnly) return true;
  // A `$ref` is examined here and not above, so a bare reference is structurally empty yet not
  // empty. The same holds for `minimum: 0`.
  const bool other =
      s->Ref || s->ExclusiveMaximum || s->ExclusiveMinimum || s->Discriminator || HasElements(s->Examples) ||
      s->Contains || s->MinContains || s->MaxContains || s->If || s->Else || s->Then ||
      HasEntries(s->DependentSchemas) || HasEntries(s->PatternProperties) || s->PropertyNames || s->Anchor || s->ID ||
      s->Not || HasEntries(s->Defs) || s->Title || s->MultipleOf || s->Maximum || s->Minimum || s->MaxLength ||
      s->MinLength || s->Pattern || s->ContentEncoding || s->ContentMediaType || s->ContentSchema || s->Format ||
      s->MaxItems || s->MinItems || s->UniqueItems || s->MaxProperties || s->MinProperties || s->Description ||
      s->Default || s->Const || s->ExternalDocs || s->Example || s->Deprecated || s->SchemaKeyword || s->XML;
  return !other;
}

// Rules are tried in order and the first match wins: allOf, anyOf, oneOf, the declared types,
// enum, const, properties, additionalProperties, items. So `type: object` with a filled allOf
// gives "allOf". Nullable is worked out separately and holds whichever rule matches.
ResolvedType GetResolvedType(const JSONSchemaValue& value) {
  const Schema* s = IsObjectSchema(&value) ? value.Left.get() : nullptr;
  if (!s) return {.Type = "any", .Types = {}, .Nullable = false};
  ResolvedType out;
  out.Nullable = s->Nullable.value_or(false);
  std::vector<std::string> taken;
  for (const oas3::SchemaType& t : s->GetType()) {
    // The null type becomes a flag and is not counted as a type: [string, "null"] leaves one name
    // and gives a nullable "string", not a "oneOf". With "null" alone no name is left and the
    // later rules decide.
    if (t.str() == "null") {
      out.Nullable = true;
    } else {
      taken.push_back(t.empty() ? std::string("any") : t.str());
    }
  }
  if (HasElements(s->AllOf)) {
    out.Type = "allOf";
  } else if (HasElements(s->AnyOf)) {
    out.Type = "anyOf";
  } else if (HasElements(s->OneOf)) {
    out.Type = "oneOf";
  } else if (taken.size() == 1) {
    out.Type = taken.front();
  } else if (taken.size() > 1) {
    // This "oneOf" comes from the type list, so the schema's own OneOf may be absent. Callers tell
    // the two apart by Types being filled.
    out.Type = "oneOf";
    out.Types = std::move(taken);
  } else if (HasElements(s->Enum)) {
    // The enum's values are not looked at: [1, 2] without a type gives "string" as well.
    out.Type = "string";
  } else {
    std::string fromConst;
    // The YAML tag of the constant gives the type: 3 is !!int and gives "integer", 3.5 is !!float
    // and gives "number". Any other tag, such as that of null, leaves the name empty and the
    // keywords below are tried.
    if (s->Const && s->Const->Kind == support::yaml::Kind::Scalar) {
      const std::string tag = support::yaml::ShortTag(*s->Const);
      if (tag == "!!bool") fromConst = "boolean";
      else if (tag == "!!float") fromConst = "number";
      else if (tag == "!!str") fromConst = "string";
      else if (tag == "!!int") fromConst = "integer";
    }
    if (!fromConst.empty()) out.Type = std::move(fromConst);
    else if (HasEntries(s->Properties)) out.Type = "object";
    else if (s->AdditionalProperties) out.Type = "object";
    else if (s->Items) out.Type = "array";
    else out.Type = "any";
  }
  return out;
}

namespace {

// The schemas on the path from the first question to the current one.
using Path = std::unordered_set<const JSONSchemaValue*>;

// Declared ahead because this function and subSchemasComplex call each other.
support::Result<bool> isComplex(const support::Context& ctx, JSONSchemaValue& schema,
                                const document::DocumentInfo* info, Path& path);

support::Result<bool> subSchemasComplex(const support::Context& ctx, std::span<const JSONSchemaRef> schemas,
                                        const document::DocumentInfo* info, Path& path) {
  for (const JSONSchemaRef& member : schemas) {
    if (!member) continue;
    auto resolved = Resolve(ctx, member.get(), info);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) continue;
    // The first complex member ends the search, so members after it are not resolved. With
    // [object, broken reference] the answer is true, but in the opposite order the failure is
    // returned.
    auto complex = isComplex(ctx, **resolved, info, path);
    if (!complex) return complex;
    if (*complex) return true;
  }
  return false;
}

support::Result<bool> isComplex(const support::Context& ctx, JSONSchemaValue& schema,
                                const document::DocumentInfo* info, Path& path) {
  if (!IsObjectSchema(&schema)) return false;
  // Met again on this path: only items and members led back here, which adds nothing.
  if (!path.insert(&schema).second) return false;
  // Takes the schema off the path on every return below, failures included, so that a sibling
  // branch reaching the same schema judges it afresh. It is set up after the insertion check,
  // since a repeated visit must not remove its ancestor's entry.
  struct Leave {
    Path& path;
    const JSONSchemaValue* schema;
    ~Leave() { path.erase(schema); }
  } leave{path, &schema};
  const ResolvedType type = GetResolvedType(schema);
  // This must come before the "oneOf" branch below: a type list of several names is also called
  // "oneOf", and there s.OneOf may hold nothing to dereference.
  if (type.Types.size() > 1) return true;
  const Schema& s = *schema.Left;
  if (type.Type == "object") return true;
  if (type.Type == "array" || type.Type == "map") {
    if (!s.Items) return false;
    const JSONSchemaRef items[] = {s.Items};
    return subSchemasComplex(ctx, items, info, path);
  }
  // Dereferencing these lists is sound because GetResolvedType names a composition after finding
  // elements in it, and type lists were dealt with above.
  if (type.Type == "allOf") return subSchemasComplex(ctx, *s.AllOf, info, path);
  if (type.Type == "oneOf") return subSchemasComplex(ctx, *s.OneOf, info, path);
  if (type.Type == "anyOf") return subSchemasComplex(ctx, *s.AnyOf, info, path);
  return false;
}

}  // namespace

support::Result<bool> IsComplex(const support::Context& ctx, JSONSchemaValue& schema,
                                const document::DocumentInfo* info) {
  Path path;
  return isComplex(ctx, schema, info, path);
}

support::Result<bool> areSubSchemasComplex(const support::Context& ctx, std::span<const JSONSchemaRef> schemas,
                                           const document::DocumentInfo* info) {
  // The path starts empty: the schema that owns these members is not on it, so a member leading
  // back to the owner has it examined once.
  Path path;
  return subSchemasComplex(ctx, schemas, info, path);
}

support::yaml::NodePtr GetTypePropertyNode(const JSONSchemaValue& value) {
  if (!IsObjectSchema(&value)) return value.GetRootNode();
  const Schema& s = *value.Left;
  if (support::yaml::NodePtr key = s.GetPropertyNode("Type")) return key;
  if (support::yaml::NodePtr root = s.GetRootNode()) return root;
  return value.GetRootNode();
}

namespace {

// One schema of a hoisting in progress: what it hoists so far and its next member to visit.
struct HoistFrame {
  JSONSchemaValue* target = nullptr;
  std::shared_ptr<ext::Extensions> out;
  bool expand = false;  // its members are visited (it has some and was not visited before)
  // Index into the target's allOf, kept in the frame so that the walk can resume after a member is
  // finished.
  std::size_t next = 0;
};

}  // namespace

// Depth first with a stack of its own: allOf members may chain through references thousands
// deep, further than the call stack goes.
std::shared_ptr<ext::Extensions> HoistAllOfExtensions(const support::Context& ctx, JSONSchemaValue* schema,
                                                      const document::DocumentInfo* info,
                                                      std::set<std::string>* visited,
                                                      const std::function<bool(std::string_view)>& shouldHoist) {
  std::set<std::string> own;
  // With a set from the caller, schemas expanded in earlier calls still give their own extensions
  // here, but their allOf is not followed again.
  if (!visited) visited = &own;
  // Starts the frame of a value; false when the value does not resolve.
  auto start = [&](JSONSchemaValue* value, HoistFrame& frame) {
    auto resolved = Resolve(ctx, value, info);
    if (!resolved || !*resolved) return false;
    frame.target = *resolved;
    // A new set is filled because members are merged into it later, and the schema's own
    // extensions must stay as they are.
    frame.out = ext::New();
    if (IsObjectSchema(frame.target) && frame.target->Left->Extensions) {
      frame.target->Left->Extensions->All()([&](const std::string& key, const ext::Extension& node) {
        frame.out->Set(key, node);
        return true;
      });
    }
    // The hash is inserted last, so schemas without allOf members never enter the set. A schema
    // met again keeps the extensions gathered above and merely loses its expansion, which is what
    // ends a cycle.
    frame.expand = IsObjectSchema(frame.target) && HasElements(frame.target->Left->AllOf) &&
                   visited->insert(::openapi::hashing::Hash(*frame.target)).second;
    return true;
  };

  std::vector<HoistFrame> stack(1);
  if (!start(schema, stack.back())) return nullptr;
  while (true) {
    HoistFrame& top = stack.back();
    if (top.expand && top.next < top.target->Left->AllOf->size()) {
      // The index moves on before the member is started, so one that does not resolve is skipped,
      // not retried. `top` must not be used after the push below, which may move the frames.
      JSONSchemaValue* member = (*top.target->Left->AllOf)[top.next++].get();
      HoistFrame child;
      if (start(member, child)) stack.push_back(std::move(child));
      continue;
    }
    // The finished set is moved out before the pop destroys its frame. After the pop, the back of
    // the stack is the parent that receives it.
    std::shared_ptr<ext::Extensions> done = std::move(top.out);
    stack.pop_back();
    if (stack.empty()) return done;
    ext::Extensions& into = *stack.back().out;
    done->All()([&](const std::string& key, const ext::Extension& node) {
      // The filter is asked at each step up to a parent, so the first schema's own extensions
      // bypass it. Setting an existing key replaces its value: a=1 in the parent and a=2 in the
      // member give a=2.
      if (!shouldHoist || shouldHoist(key)) into.Set(key, node);
      return true;
    });
  }
}

std::string RefForCircularReferences(JSONSchemaValue& schema) {
  // Reads the resolution already stored in the value and starts none, so a reference should be
  // resolved first. When no object schema is found, the value's own `$ref` is the answer.
  JSONSchemaValue* resolved = schema.IsReference() ? schema.GetResolvedSchema().Get() : &schema;
  if (IsObjectSchema(resolved) && resolved->Left->Extensions) {
    auto [node, found] = resolved->Left->Extensions->Get(std::string(kReferenceOverrideExtension));
    if (found && node) return node->Value;
  }
  return schema.GetRef();
}

// Replaces an earlier mark. As Copy drops the mark, a schema that is copied first has to be marked
// afterwards.
void TrackRefForCircularReferences(Schema& schema, const std::string& ref) {
  if (!schema.Extensions) schema.Extensions = ext::New();
  auto node = std::make_shared<support::yaml::Node>();
  node->Kind = support::yaml::Kind::Scalar;
  node->Tag = "!!str";
  node->Value = ref;
  schema.Extensions->Set(std::string(kReferenceOverrideExtension), std::move(node));
}

}  // namespace generator::openapi
