#include "openapi/jsonschema/oas3/json_schema.h"

#include <array>
#include <mutex>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {
template class Map<std::string, jsonschema::oas3::JSONSchemaRef>;
template class Map<std::string, std::shared_ptr<jsonschema::oas3::JSONSchema<jsonschema::oas3::Concrete>>>;
template class Map<std::string, jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>>;
}  // namespace openapi::sequencedmap

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;

using JSONSchemaR = JSONSchema<Referenceable>;
using JSONSchemaC = JSONSchema<Concrete>;
VANTOREL_RECORD(JSONSchemaR, "oas3.JSONSchema[oas3.Referenceable]",
                ::support::reflect::detail::BaseField<VantorelSelf_, SchemaOrBool::ModelBase>("Model", ""),
                VANTOREL_FIELD(Left, ""), VANTOREL_FIELD(Right, ""), VANTOREL_FIELD(parent, ""),
                VANTOREL_FIELD(topLevelParent, ""), VANTOREL_FIELD(enclosingSchema, ""),
                VANTOREL_FIELD(schemaRegistry, ""), VANTOREL_FIELD(documentBaseURI, ""));
VANTOREL_RECORD(JSONSchemaC, "oas3.JSONSchema[oas3.Concrete]", VANTOREL_FIELD(value, ""));

ProviderRef ProviderOf(const rf::AnyValue& document) {
  if (document.IsNil()) return {};
  rf::AnyRef r = document.Ref();
  while (r.Valid() && (r.Kind() == rf::Kind::Optional || r.Kind() == rf::Kind::Any) && !r.IsNil()) r = r.Elem();
  if (!r.Valid() || r.Kind() == rf::Kind::Optional || r.Kind() == rf::Kind::Any) return {};
  return ProviderRef{r.Address(), r.Type().Ops<SchemaRegistryProvider>(true)};
}

bool JSONSchemaR::IsReference() const { return !IsBool() && Left && Left->IsReference(); }

std::string JSONSchemaR::GetRef() const { return !IsBool() && Left ? Left->GetRef() : std::string(); }

std::shared_ptr<extensions::Extensions> JSONSchemaR::GetExtensions() const {
  if (!IsBool() && Left && Left->Extensions) return Left->Extensions;
  return extensions::New();
}

bool JSONSchemaR::IsEqual(const JSONSchemaR* other) const {
  if (!other) return false;
  if (IsLeft() != other->IsLeft()) return false;
  if (IsLeft()) {
    if (!Left || !other->Left) return !Left && !other->Left;
    return Left->IsEqual(other->Left.get());
  }
  return RightValue() == other->RightValue();
}

bool IsEqual(const JSONSchemaR* a, const JSONSchemaR* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

std::shared_ptr<JSONSchemaR> JSONSchemaR::ShallowCopy() const {
  auto out = std::make_shared<JSONSchemaR>();
  out->parent = parent;
  out->topLevelParent = topLevelParent;
  out->enclosingSchema = enclosingSchema;
  out->schemaRegistry = schemaRegistry;
  out->documentBaseURI = documentBaseURI;
  if (Left) out->Left = Left->ShallowCopy();
  if (Right) out->Right = std::make_shared<bool>(*Right);
  return out;
}

support::Error JSONSchemaR::PopulateWithContext(rf::AnyRef source, marshaller::PopulationContext* ctx) {
  if (ctx) {
    if (auto* const* s = ctx->Parent.As<Schema*>()) enclosingSchema = *s;
  }
  marshaller::PopulationContext next;
  next.Parent = rf::AnyValue(this);
  next.OwningDocument = ctx && !ctx->OwningDocument.IsNil() ? ctx->OwningDocument : rf::AnyValue(this);
  return SchemaOrBool::PopulateWithContext(source, &next);
}

std::string JSONSchemaR::GetDocumentBaseURI() const {
  std::string base = documentBaseURI;
  if (base.empty() && !IsBool() && Left && Left->ID) base = *Left->ID;
  return base.empty() ? std::string() : normalizeDocumentBaseURI(base);
}

namespace {
// Registries are made once per value; a few shared locks keep that sound without a member.
std::mutex& CreationLock(const void* p) {
  static std::array<std::mutex, 16> locks;
  return locks[(reinterpret_cast<std::uintptr_t>(p) >> 4) % locks.size()];
}
}  // namespace

SchemaRegistry* JSONSchemaR::GetSchemaRegistry() {
  std::lock_guard lock(CreationLock(this));
  if (!schemaRegistry) schemaRegistry = NewSchemaRegistry(GetDocumentBaseURI());
  return schemaRegistry.get();
}

JSONSchemaRef NewJSONSchemaFromSchema(std::shared_ptr<Schema> schema) {
  auto out = std::make_shared<JSONSchemaR>();
  out->Left = std::move(schema);
  return out;
}

JSONSchemaRef NewJSONSchemaFromBool(bool b) {
  auto out = std::make_shared<JSONSchemaR>();
  out->Right = std::make_shared<bool>(b);
  return out;
}

}  // namespace openapi::jsonschema::oas3
