/*
 * Checks a converted member type against the discriminator value that selects it and returns the
 * first mismatch as a located error. Both entry points branch on the converted type: a class has
 * one field checked, a union has its class members checked in turn, and anything else is a
 * finding. The verdict rests on the AST type, while the schema objects mainly supply the YAML
 * nodes that tell the user where to look. An empty error means the member passed, so `return {}`
 * is the success path throughout.
 */
#include "generator/internal/schemas/discriminator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "support/format.h"

namespace generator::schemas {

namespace {

namespace dt = ast::datatypes;
namespace yaml = support::yaml;

// The node may be null, since the location helpers below return null when they have nothing to
// point at.
support::Error Finding(std::string message, yaml::NodePtr node) {
  return errors::MakeError(
      errors::ValidationError{.Message = std::move(message), .Node = std::move(node), .Severity = errors::SeverityError});
}

// The key and value nodes of `key` in a mapping node (looked through a document node).
std::pair<yaml::NodePtr, yaml::NodePtr> Entry(const yaml::NodePtr& mapping, std::string_view key) {
  // A null or non-mapping node gives a pair of nulls, so lookups can be chained without checks
  // between them: the value found for one key goes straight into the next call.
  yaml::NodePtr m = mapping;
  if (m && m->Kind == yaml::Kind::Document && !m->Content.empty()) m = m->Content[0];
  if (!m || m->Kind != yaml::Kind::Mapping) return {};
  // Content alternates key and value, hence the step of two. The first entry wins when a key is
  // repeated.
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2)
    if (m->Content[i] && m->Content[i]->Value == key) return {m->Content[i], m->Content[i + 1]};
  return {};
}

bool HasProperties(const SchemaObject* s) { return s != nullptr && s->Properties; }

// The key node of `properties`, else the schema's root node.
yaml::NodePtr PropertiesLocation(const SchemaObject* s) {
  // Falling back to the root node keeps a location for a schema that has no `properties` keyword
  // of its own.
  if (s == nullptr) return nullptr;
  if (auto [key, value] = Entry(s->GetRootNode(), "properties"); key) return key;
  return s->GetRootNode();
}

// The root node of the property's schema; absent when there is no such property.
yaml::NodePtr PropertyNode(const SchemaObject* s, std::string_view name) {
  if (!HasProperties(s)) return nullptr;
  auto property = s->Properties->GetOrZero(std::string(name));
  if (!property) return nullptr;
  if (yaml::NodePtr node = property->GetRootNode()) return node;
  return property->GetSchema() ? property->GetSchema()->GetRootNode() : nullptr;
}

// The key node of the property's entry under `properties`, else the schema's root node.
yaml::NodePtr PropertyKeyLocation(const SchemaObject* s, std::string_view name) {
  if (s == nullptr) return nullptr;
  // Without a `properties` keyword the second lookup gets a null mapping, finds nothing, and the
  // root node is used.
  auto [pkey, properties] = Entry(s->GetRootNode(), "properties");
  if (auto [key, value] = Entry(properties, name); key) return key;
  return s->GetRootNode();
}

// Compares with the name of the converted field, which can differ from the key written in the
// schema. `t` must not be null.
const ast::FieldDef* FirstField(const ast::TypeDef* t, std::string_view name) {
  for (const ast::FieldDef* f : t->FieldList())
    if (f != nullptr && f->Name == name) return f;
  return nullptr;
}

// An enum type without an enum definition holds no value. The comparison is exact, so "Dog" does
// not match "dog".
bool EnumHolds(const ast::TypeDef* t, std::string_view value) {
  return t->Enum && std::find(t->Enum->Values.begin(), t->Enum->Values.end(), value) != t->Enum->Values.end();
}

// The key of the last mapping entry whose value is `ref`, and that entry's value node.
std::pair<std::string, yaml::NodePtr> MappingKeyFor(const SchemaObject* unionSchema, std::string_view ref) {
  // Stays an empty key and a null node when there is no mapping or no entry has this reference.
  // References are compared as written, without resolving them.
  std::pair<std::string, yaml::NodePtr> out;
  if (unionSchema == nullptr) return out;
  auto [dkey, discriminator] = Entry(unionSchema->GetRootNode(), "discriminator");
  auto [mkey, mapping] = Entry(discriminator, "mapping");
  if (!mapping || mapping->Kind != yaml::Kind::Mapping) return out;
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const yaml::NodePtr& k = mapping->Content[i];
    const yaml::NodePtr& v = mapping->Content[i + 1];
    if (k && v && v->Value == ref) out = {k->Value, v};
  }
  return out;
}

}  // namespace

// A null field or a null field type falls through to the last finding. Both findings use the node
// the caller passes in.
support::Error validateDiscriminatorProperty(const ast::FieldDef* field, std::string_view name, std::string_view ref,
                                             std::string_view value, const yaml::NodePtr& node) {
  const ast::TypeDef* t = field ? field->Type : nullptr;
  // A plain string can carry any discriminator value, so `value` matters only for enums: with
  // value "dog", an enum of "cat" and "dog" passes and an enum of "cat" alone fails.
  if (t != nullptr && t->Type == dt::String) return {};
  if (t != nullptr && t->Type == dt::EnumT) {
    if (EnumHolds(t, value)) return {};
    return Finding(support::Sprintf("discriminator mapping ref %s must have a property named %s with an enum value of type %s",
                                    ref, name, value),
                   node);
  }
  return Finding(support::Sprintf("discriminator mapping ref %s must have a property named %s of type string or enum", ref,
                                  name),
                 node);
}

support::Error validateDiscriminatorForType(const extensions::Extensions& reader, const ast::TypeDef* type,
                                            std::string_view value, std::string_view ref,
                                            std::string_view propertyName, const SchemaObject* member,
                                            const SchemaObject* unionSchema) {
  if (type != nullptr && type->Type == dt::Class) {
    // A union with properties of its own may carry a name override, and the field is then looked
    // up under the resolved name. With an override of "Animal", a class whose only field is
    // "petType" fails. This runs before the truncation check, so a failing extension is reported
    // for truncated classes too.
    std::string name(propertyName);
    if (HasProperties(unionSchema)) {
      auto ext = ::openapi::jsonschema::oas3::GetExtensions(unionSchema);
      auto resolved = reader.GetResolvedSchemaName(ext.get(), name);
      if (!resolved) return resolved.error();
      name = *resolved;
    }
    // A truncated class passes without a look at its fields, because a field absent from it proves
    // nothing about the schema.
    if (type->Truncated) return {};
    if (const ast::FieldDef* f = FirstField(type, name))
      return validateDiscriminatorProperty(f, name, ref, value, PropertyNode(member, name));
    return Finding(support::Sprintf("discriminator mapping ref %s must have a property named %s", ref, name),
                   PropertiesLocation(member));
  }
  if (type != nullptr && type->Type == dt::Union) {
    for (const ast::TypeDef* a : type->Members()) {
      // Null, non-class and truncated members are skipped, not rejected. Each remaining class must
      // have the property, and the first that fails ends the loop.
      if (a == nullptr || a->Type != dt::Class || a->Truncated) continue;
      const ast::FieldDef* f = FirstField(a, propertyName);
      if (f == nullptr)
        return Finding(support::Sprintf("discriminator mapping ref %s must have a property named %s in all union associated types",
                                        ref, propertyName),
                       PropertiesLocation(member));
      if (support::Error err = validateDiscriminatorProperty(f, propertyName, ref, value, PropertyNode(member, propertyName)))
        return err;
    }
    return {};
  }
  // Reached for a null type as well as for primitives and other kinds. The fault lies in the
  // mapping entry rather than in a property, so the finding points at the mapping value, not into
  // the member's schema.
  auto [key, node] = MappingKeyFor(unionSchema, ref);
  return Finding(support::Sprintf("discriminator mapping ref from key %s to %s must be of type object or union", key, ref),
                 node);
}

// Accepts the same fields as the explicit check but works out the location itself: an enum without
// the value is reported at the property's key, and a wrong type at the `properties` keyword.
support::Error validateDiscriminatorPropertyImplicit(const ast::FieldDef* field, std::string_view propertyName,
                                                     std::string_view ref, std::string_view value,
                                                     const SchemaObject* member) {
  const ast::TypeDef* t = field ? field->Type : nullptr;
  if (t != nullptr && t->Type == dt::String) return {};
  if (t != nullptr && t->Type == dt::EnumT) {
    if (EnumHolds(t, value)) return {};
    return Finding(support::Sprintf("discriminator property named %s must either have all enum values referencing %s as "
                                    "explicit discriminator mappings or this property must have an enum value of %s if "
                                    "not using explicit discriminator mappings",
                                    propertyName, ref, value),
                   PropertyKeyLocation(member, propertyName));
  }
  // A null field or field type ends here too, as neither branch above takes it.
  return Finding(support::Sprintf("discriminator property named %s must be of type string or enum", propertyName),
                 PropertiesLocation(member));
}

// Takes no extension reader, so the property is looked up exactly as `propertyName` gives it.
// `memberNode` is used only by the last finding, where the member is neither a class nor a union
// and has no property to point at.
support::Error validateDiscriminatorForTypeImplicit(const ast::TypeDef* type, std::string_view value,
                                                    std::string_view ref, std::string_view propertyName,
                                                    const SchemaObject* member, const yaml::NodePtr& memberNode) {
  if (type != nullptr && type->Type == dt::Class) {
    if (type->Truncated) return {};
    if (const ast::FieldDef* f = FirstField(type, propertyName))
      return validateDiscriminatorPropertyImplicit(f, propertyName, ref, value, member);
    return Finding(support::Sprintf("object must have a property named %s to match discriminator propertyName", propertyName),
                   PropertiesLocation(member));
  }
  if (type != nullptr && type->Type == dt::Union) {
    for (const ast::TypeDef* a : type->Members()) {
      // Skips the same members as the explicit variant; keep the two loops in step when changing
      // what counts as checkable.
      if (a == nullptr || a->Type != dt::Class || a->Truncated) continue;
      const ast::FieldDef* f = FirstField(a, propertyName);
      if (f == nullptr)
        return Finding(support::Sprintf("union associated type must have a property named %s to match discriminator "
                                        "propertyName",
                                        propertyName),
                       PropertiesLocation(member));
      if (support::Error err = validateDiscriminatorPropertyImplicit(f, propertyName, ref, value, member)) return err;
    }
    return {};
  }
  return Finding("oneOf variant must be an object or union when using discriminator", memberNode);
}

}  // namespace generator::schemas
