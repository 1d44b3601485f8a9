// The allOf handler: an allOf schema becomes one schema to convert (a member passed through,
// a member with the composition's description, or the members merged into a new schema),
// which goes back through `HandleSchema`.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/merge.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/allof_internal.h"
#include "generator/internal/schemas/convert_internal.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/utils/utils.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::schemas {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace ext = ::openapi::extensions;

namespace {

// A copy of the schema without `allOf` and `description`: what the composition says besides
// its members.
std::shared_ptr<oas3::Schema> WithoutAllOfAndDescription(const oas3::Schema& schema) {
  std::shared_ptr<oas3::Schema> copy = openapi::Copy(schema);
  copy->AllOf = std::nullopt;
  copy->Description = std::nullopt;
  return copy;
}

}  // namespace

// Which member extensions an allOf takes over: all of them, except the name override once the
// fix `nameOverrideFeb2026` is on (a member's name must not rename the composition).
std::function<bool(std::string_view)> hoistChildExtensionPredicate(const config::FixFlags& fixes,
                                                                   const extensions::Extensions& reader) {
  if (!fixes.NameOverrideFeb2026) return [](std::string_view) { return true; };
  std::string nameOverride(reader.GetResolvedName(extensions::Extension::NameOverride));
  return [nameOverride = std::move(nameOverride)](std::string_view name) { return name != nameOverride; };
}

// The allOf's own identity: its simplified `$ref`; else, when the schema says anything besides
// its members, its structural hash; else nothing.
std::string buildAllOfRef(JSONSchemaValue* written, const openapi::VantorelExtensions& rules) {
  if (written->IsReference()) return utils::GetSimplifiedRef(written->GetRef());
  JSONSchemaValue* resolved = written->GetResolvedSchema().Get();
  if (!openapi::IsObjectSchema(resolved)) return {};
  if (openapi::IsEmpty(WithoutAllOfAndDescription(*resolved->GetSchema()).get(), false, rules)) return {};
  return ::openapi::hashing::Hash(*resolved);
}

// The key cycle detection knows the merged schema by: the allOf's identity and its members'
// (references simplified, inline members hashed), sorted so that the members' order plays no
// part.
std::string CompositeReferenceKey(const std::string& allOfRef, const oas3::JSONSchemaList& members) {
  std::vector<std::string> keys;
  keys.reserve(members.size());
  for (const oas3::JSONSchemaRef& member : members) {
    if (!member) continue;
    keys.push_back(member->IsReference() ? utils::GetSimplifiedRef(member->GetRef())
                                         : ::openapi::hashing::Hash(*member));
  }
  std::sort(keys.begin(), keys.end());
  std::string joined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) joined += ",";
    joined += keys[i];
  }
  std::string out = allOfRef;
  if (!out.empty()) out += "-";
  out += "allOf[" + joined + "]";
  return out;
}

// The members merged in order, then the schema's own keywords, into a new schema that points
// at the schema's place in the document.
support::Result<std::shared_ptr<oas3::Schema>> mergeAllOfSchemas(const support::Context& ctx, const oas3::Schema& schema,
                                                                 const oas3::JSONSchemaList& members,
                                                                 const document::DocumentInfo* info,
                                                                 const openapi::VantorelExtensions& rules,
                                                                 std::string_view strategy) {
  std::shared_ptr<oas3::Schema> base = openapi::Copy(schema);
  base->AllOf = std::nullopt;
  if (members.empty()) return base;

  auto result = std::make_shared<oas3::Schema>();
  result->SetCore(schema.GetCore());
  for (const oas3::JSONSchemaRef& member : members) {
    if (!member) continue;
    auto resolved = resolution::Resolve(ctx, member.get(), info);
    if (!resolved) return std::unexpected(resolved.error());
    // A boolean member adds no keyword.
    if (!openapi::IsObjectSchema(*resolved)) continue;
    if (support::Error err =
            openapi::Merge(ctx, result.get(), (*resolved)->GetSchema().get(), true, true, rules, info, strategy)) {
      return std::unexpected(err);
    }
  }
  if (support::Error err = openapi::Merge(ctx, result.get(), base.get(), true, true, rules, info, strategy)) {
    return std::unexpected(err);
  }
  return result;
}

namespace {

// The one member reference of an inline composition whose other members and own keywords (less
// the extensions hoisted from its members) only annotate it, with the composition's `default`
// when the reference is to an enum or a scalar (the default is then the field's); none
// otherwise.
struct SharedReference {
  oas3::JSONSchemaRef reference;
  support::yaml::NodePtr defaultValue;
};

support::Result<std::optional<SharedReference>> sharedReferenceOf(const support::Context& ctx,
                                                                  const extensions::Extensions& reader,
                                                                  const oas3::Schema& composition,
                                                                  const oas3::JSONSchemaList& members,
                                                                  const ext::Extensions* hoisted,
                                                                  const Params& params) {
  const std::optional<SharedReference> none;
  std::optional<SharedReference> out;
  const oas3::Schema* target = nullptr;
  JSONSchemaValue* targetValue = nullptr;
  for (const oas3::JSONSchemaRef& member : members) {
    if (!member || !member->IsReference()) continue;
    if (out) return none;  // two references: a composition
    auto resolved = resolution::Resolve(ctx, member.get(), params.DocInfo);
    if (!resolved) return std::unexpected(resolved.error());
    if (!openapi::IsObjectSchema(*resolved)) return none;
    out = SharedReference{.reference = member, .defaultValue = nullptr};
    targetValue = *resolved;
    target = targetValue->GetSchema().get();
  }
  if (!out) return none;
  // The other members and the composition's own keywords only annotate the reference.
  for (const oas3::JSONSchemaRef& member : members) {
    if (!member || member == out->reference) continue;
    const oas3::Schema* other = member->IsBool() ? nullptr : member->GetSchema().get();
    if (other == nullptr || !oas3::GetAllOf(other).empty() || !internal::OnlyAnnotates(*other, *target, reader))
      return none;
  }
  std::shared_ptr<oas3::Schema> own = openapi::Copy(composition);
  if (hoisted && own->Extensions) {
    hoisted->Keys()([&](const std::string& key) {
      own->Extensions->Delete(key);
      return true;
    });
  }
  if (own->Default) {
    const std::string kind = openapi::GetResolvedType(*targetValue).Type;
    const bool simple = !oas3::GetEnum(target).empty() || kind == "string" || kind == "integer" ||
                        kind == "number" || kind == "boolean";
    if (!simple) return none;
    out->defaultValue = own->Default;
    own->Default = nullptr;
  }
  if (!internal::OnlyAnnotates(*own, *target, reader)) return none;
  return out;
}

// The inline property schemas of the members written as references to named schemas, each with
// its member: the member's own properties and those of the inline allOf members it is composed
// of (which a merge takes over as they stand), with those the composition inherited already
// (`outer`, from the merge that made it). A property the merge takes over unchanged is the very schema of its
// member; one that another member or the composition also gives is a new schema, and not found.
using InheritedMap = std::map<const JSONSchemaValue*, oas3::JSONSchemaRef>;

support::Result<std::shared_ptr<const InheritedMap>> inheritedProperties(
    const support::Context& ctx, const oas3::JSONSchemaList& members, const document::DocumentInfo* info,
    const std::shared_ptr<const InheritedMap>& outer) {
  auto out = std::make_shared<InheritedMap>();
  std::function<void(const oas3::Schema&, const oas3::JSONSchemaRef&, int)> collect =
      [&](const oas3::Schema& of, const oas3::JSONSchemaRef& member, int depth) {
        if (of.Properties) {
          of.Properties->All()([&](const std::string&, const oas3::JSONSchemaRef& property) {
            if (property && !property->IsReference()) out->emplace(property.get(), member);
            return true;
          });
        }
        if (depth >= 8) return;
        for (const oas3::JSONSchemaRef& part : oas3::GetAllOf(&of))
          if (part && !part->IsReference() && openapi::IsObjectSchema(part.get()))
            collect(*part->GetSchema(), member, depth + 1);
      };
  for (const oas3::JSONSchemaRef& member : members) {
    if (!member || !member->IsReference()) continue;
    // Only a named schema's properties: a reference into a path or into another schema's
    // properties names its types after the pointer.
    const std::string kind = namer::GetRefName(member->GetRef()).second;
    if (kind != "Schemas" && kind != "Definitions") continue;
    auto resolved = resolution::Resolve(ctx, member.get(), info);
    if (!resolved) return std::unexpected(resolved.error());
    if (openapi::IsObjectSchema(*resolved)) collect(*(*resolved)->GetSchema(), member, 0);
  }
  if (outer) out->insert(outer->begin(), outer->end());
  if (out->empty()) return std::shared_ptr<const InheritedMap>();
  return std::shared_ptr<const InheritedMap>(std::move(out));
}

}  // namespace

FieldResult Schemas::handleAllOf(const support::Context& ctx, bool nullable, Params params) const {
  JSONSchemaValue* written = params.Schema;
  auto resolvedOr = written->MustGetResolvedSchema();
  if (!resolvedOr) return std::unexpected(resolvedOr.error());
  JSONSchemaValue* resolvedValue = resolvedOr->Get();
  oas3::Schema* composition = resolvedValue->GetSchema().get();
  const extensions::Extensions& reader = internal::ReaderOf(*this);
  const openapi::ExtensionRules rules(reader);

  // The members' extensions go onto the composition itself (in the document: every later use
  // of the composition sees them).
  std::shared_ptr<ext::Extensions> hoisted = openapi::HoistAllOfExtensions(
      ctx, written, params.DocInfo, nullptr, hoistChildExtensionPredicate(internal::Fixes(*this), reader));
  if (!composition->Extensions) composition->Extensions = ext::New();
  if (hoisted) {
    hoisted->All()([&](const std::string& key, const support::yaml::NodePtr& node) {
      composition->Extensions->Set(key, node);
      return true;
    });
  }

  const oas3::JSONSchemaList& members = oas3::GetAllOf(composition);
  // The values made here must outlive the conversion of the schema they stand for.
  oas3::JSONSchemaRef toConvert;
  oas3::JSONSchemaRef target;
  bool merge = !openapi::IsEmpty(WithoutAllOfAndDescription(*composition).get(), false, rules);

  // An inline composition of one reference whose other members and own keywords say nothing
  // but annotations (nullable, read-only, an example, an XML name, ...) is the referenced type
  // itself: one type wherever it is used, the annotations staying with the field. The
  // extensions hoisted from the members are theirs, not the composition's.
  if (!written->IsReference() && !members.empty()) {
    auto shared = sharedReferenceOf(ctx, reader, *composition, members, hoisted.get(), params);
    if (!shared) return std::unexpected(shared.error());
    if (*shared) {
      params.Schema = (*shared)->reference.get();
      params.Nullable = nullable;
      auto referenced = handleReferencedType(ctx, params, params.Schema, nullptr);
      if (!referenced) return std::unexpected(referenced.error());
      auto field = HandleSchema(ctx, std::move(params));
      // The composition's default is the field's, checked against the shared type as the
      // type's own would be.
      if (field && *field && (*shared)->defaultValue) {
        ast::FieldDef* f = *field;
        f->Default = sanitizeDefaultConstValue(ctx, (*shared)->defaultValue);
        checkDefaultConformsToType(ctx, f, composition);
        if (f->Type && f->Type->Enum) checkDefaultConformsToEnum(ctx, f, composition);
        f->Optional = f->Optional || f->Default != nullptr;
      }
      return field;
    }
  }

  if (!merge && members.size() == 1 && members[0]) {
    toConvert = members[0];
    // An inline sole member of a composition reached through a `$ref` keeps that reference, so
    // the type is named after the composition (converted inline it would have no name at all);
    // cycle detection knows the copy by the composite key, as it knows a merged schema.
    if (!members[0]->IsReference() && written->IsReference()) {
      auto only = resolution::Resolve(ctx, members[0].get(), params.DocInfo);
      if (!only) return std::unexpected(only.error());
      if (openapi::IsObjectSchema(*only)) {
        std::shared_ptr<oas3::Schema> copy = openapi::Copy(*(*only)->GetSchema());
        openapi::TrackRefForCircularReferences(*copy, CompositeReferenceKey(buildAllOfRef(written, rules), members));
        target = oas3::NewJSONSchemaFromSchema(std::move(copy));
        toConvert = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(written->GetRef()),
                                              oas3::ConcreteView(target.get()));
      }
    }
  } else if (!merge && members.size() == 2) {
    merge = true;
    auto second = resolution::Resolve(ctx, members[1].get(), params.DocInfo);
    if (!second) return std::unexpected(second.error());
    if (openapi::IsObjectSchema(*second)) {
      // Only a member that says nothing but a description describes the first one: a member
      // with `allOf` members of its own is merged, or its members' properties would be lost.
      const oas3::Schema& described = *(*second)->GetSchema();
      if (oas3::GetAllOf(&described).empty() &&
          openapi::IsEmpty(WithoutAllOfAndDescription(described).get(), false, rules) &&
          !oas3::GetDescription(&described).empty()) {
        auto first = resolution::Resolve(ctx, members[0].get(), params.DocInfo);
        if (!first) return std::unexpected(first.error());
        if (openapi::IsObjectSchema(*first)) {
          std::shared_ptr<oas3::Schema> copy = openapi::Copy(*(*first)->GetSchema());
          copy->Description = described.Description;
          // An inline first member reached through the composition's own `$ref` keeps that
          // reference, so the type is named after the composition (an inline copy has no name);
          // cycle detection knows the copy by the composite key, as it knows a merged schema.
          JSONSchemaValue* named = members[0]->IsReference() ? members[0].get() : written;
          if (named == written && written->IsReference()) {
            openapi::TrackRefForCircularReferences(*copy,
                                                   CompositeReferenceKey(buildAllOfRef(written, rules), members));
          }
          target = oas3::NewJSONSchemaFromSchema(std::move(copy));
          toConvert = named->IsReference()
                          ? oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(named->GetRef()),
                                                      oas3::ConcreteView(target.get()))
                          : target;
          merge = false;
        }
      }
    }
  } else {
    merge = true;
  }

  if (merge) {
    const std::string allOfRef = buildAllOfRef(written, rules);
    const std::string key = CompositeReferenceKey(allOfRef, members);
    const configuration::Config* cfg = internal::ConfigOf(*this);
    const std::string strategy = cfg ? cfg->Generation.Schemas.AllOfMergeStrategy.str() : std::string();
    auto merged = mergeAllOfSchemas(ctx, *composition, members, params.DocInfo, rules, strategy);
    if (!merged) return std::unexpected(merged.error());
    if (hoisted) {
      if (!(*merged)->Extensions) (*merged)->Extensions = ext::New();
      hoisted->All()([&](const std::string& name, const support::yaml::NodePtr& node) {
        if (reader.IsExtensionIdentifying(name) && !reader.IsExtensionMergable(name)) {
          (*merged)->Extensions->Set(name, node);
        }
        return true;
      });
    }
    auto inherited = inheritedProperties(ctx, members, params.DocInfo, params.Inherited);
    if (!inherited) return std::unexpected(inherited.error());
    params.Inherited = std::move(*inherited);
    openapi::TrackRefForCircularReferences(**merged, key);
    target = oas3::NewJSONSchemaFromSchema(std::move(*merged));
    toConvert = written->IsReference()
                    ? oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(written->GetRef()),
                                                oas3::ConcreteView(target.get()))
                    : target;
  }

  params.Schema = toConvert.get();
  params.Nullable = nullable;
  if (toConvert->IsReference()) {
    if (auto reached = resolution::Resolve(ctx, toConvert.get(), params.DocInfo); !reached) {
      return std::unexpected(reached.error());
    }
    auto referenced = handleReferencedType(ctx, params, toConvert.get(), resolvedValue);
    if (!referenced) return std::unexpected(referenced.error());
  }
  return HandleSchema(ctx, std::move(params));
}

}  // namespace generator::schemas
