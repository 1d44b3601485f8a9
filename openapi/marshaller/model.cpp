#include "openapi/marshaller/model.h"

#include "support/reflect/yaml_node.h"
#include "support/task/concurrent_map.h"

namespace openapi::marshaller::detail {

namespace rf = support::reflect;
using support::yaml::NodePtr;

std::int64_t LineOf(const NodePtr& node, bool column) {
  if (!node) return -1;
  return column ? node->Column : node->Line;
}

NodePtr PropertyKeyNode(const rf::TypeInfo& core_type, const void* core, std::string_view name) {
  const rf::FieldInfo* f = core_type.FieldByName(name);
  if (!f || f->Embedded()) return nullptr;
  rf::AnyRef field(const_cast<char*>(static_cast<const char*>(core)) + f->Offset(), f->Type());
  if (field.Kind() == rf::Kind::Optional) field = field.Elem();
  if (!field.Valid() || field.Kind() != rf::Kind::Record) return nullptr;
  // A property node: the record with the fields KeyNode, ValueNode and Present.
  if (!field.FieldByName("ValueNode").Valid() || !field.FieldByName("Present").Valid()) return nullptr;
  const auto* key = field.FieldByName("KeyNode").As<support::yaml::CompactNodePtr>();
  return key ? key->shared() : nullptr;
}

// The three caches: objects references resolved to, raw document bytes, parsed trees.
// Keyed by text and looked up by string view, without a copy of the key per lookup.
template <class V>
using TextMap = support::task::ConcurrentMap<std::string, V, support::task::TextHash, std::equal_to<>>;
struct DocumentCaches {
  TextMap<rf::AnyValue> objects;
  TextMap<DocumentBytes> documents;
  TextMap<rf::AnyValue> trees;
};

CacheSlot::~CacheSlot() = default;

DocumentCaches* CacheSlot::Ensure() {
  if (DocumentCaches* maps = maps_.load(std::memory_order_acquire)) return maps;
  std::shared_ptr<DocumentCaches> have = caches_.load(std::memory_order_acquire);
  if (!have) {
    auto made = std::make_shared<DocumentCaches>();
    // Of several first callers one stores its maps; the others take those.
    if (caches_.compare_exchange_strong(have, made, std::memory_order_acq_rel)) have = std::move(made);
  }
  maps_.store(have.get(), std::memory_order_release);
  return have.get();
}

void CacheSlot::Share(const CacheSlot& other) {
  std::shared_ptr<DocumentCaches> theirs = other.caches_.load(std::memory_order_acquire);
  DocumentCaches* maps = theirs.get();
  caches_.store(std::move(theirs), std::memory_order_release);
  maps_.store(maps, std::memory_order_release);
}

void CacheSlot::Init() { Ensure(); }

namespace {
template <class V>
std::pair<V, bool> Lookup(const DocumentCaches* caches, TextMap<V> DocumentCaches::*map, std::string_view key) {
  if (!caches) return {V(), false};
  std::optional<V> found = ((*caches).*map).Get(key);
  if (!found) return {V(), false};
  return {std::move(*found), true};
}
}  // namespace

std::pair<rf::AnyValue, bool> CacheSlot::GetExternalDocument(std::string_view key) const {
  return Lookup(maps_.load(std::memory_order_acquire), &DocumentCaches::trees, key);
}

std::pair<DocumentBytes, bool> CacheSlot::GetReferenceDocument(std::string_view key) const {
  return Lookup(maps_.load(std::memory_order_acquire), &DocumentCaches::documents, key);
}

std::pair<rf::AnyValue, bool> CacheSlot::GetReferencedObject(std::string_view key) const {
  return Lookup(maps_.load(std::memory_order_acquire), &DocumentCaches::objects, key);
}

void CacheSlot::StoreExternalDocument(std::string_view key, rf::AnyValue value) {
  Ensure()->trees.Set(std::string(key), std::move(value));
}

void CacheSlot::StoreReferenceDocument(std::string_view key, DocumentBytes bytes) {
  // A null buffer is kept as an empty one, so that a found document always has its bytes.
  if (!bytes) bytes = std::make_shared<const std::string>();
  Ensure()->documents.Set(std::string(key), std::move(bytes));
}

void CacheSlot::StoreReferencedObject(std::string_view key, rf::AnyValue value) {
  Ensure()->objects.Set(std::string(key), std::move(value));
}

}  // namespace openapi::marshaller::detail
