#include "openapi/marshaller/factory.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/type_table.h"
#include "support/reflect/yaml_node.h"

namespace openapi::marshaller {

namespace rf = support::reflect;

std::atomic<std::size_t> detail::own_factory_types{0};

namespace {

detail::TypeTable<CachedFieldMaps>& TheCache() {
  static auto* c = new detail::TypeTable<CachedFieldMaps>();
  return *c;
}

// Whether a keyed field is required when its annotations do not say: property nodes of
// texts, booleans, numbers and records are; of optional values, lists, arrays and maps not;
// anything that is not a property node is not.
bool RequiredByDefault(const rf::TypeInfo& field) {
  // A property node held by reference counts as the node itself.
  const rf::TypeInfo& node = field.Kind() == rf::Kind::Optional ? *field.Elem() : field;
  const auto* ops = node.Ops<NodeAccessor>(false);
  if (!ops) return false;
  rf::AnyValue zero = rf::AnyValue::Zero(node);
  const rf::TypeInfo& value = ops->GetValueType(zero.Ref().Address());
  switch (value.Kind()) {
    case rf::Kind::Optional:
    case rf::Kind::Map:
    case rf::Kind::List:
    case rf::Kind::Array: return false;
    case rf::Kind::Record: return !value.OffersByReference<interfaces::SequencedMapInterface>();
    default: return true;
  }
}

std::unique_ptr<CachedFieldMaps> BuildTable(const rf::TypeInfo& type) {
  auto table = std::make_unique<CachedFieldMaps>();
  for (const rf::FieldInfo& f : type.Fields()) {
    if (f.Embedded() || !f.Exported()) continue;
    const std::string_view key = f.Tags().Get("key");
    if (key.empty()) continue;
    bool required = false;
    if (auto r = f.Tag("required"); r && !r->empty()) required = *r == "true";
    else required = RequiredByDefault(f.Type());
    const int index = static_cast<int>(f.Index());
    CachedFieldInfo info{f.Name(), index, required, std::string(key), true, key == "extensions"};
    table->Fields.insert_or_assign(std::string(key), std::move(info));
    if (key == "extensions") {
      table->ExtensionIndex = index;
      table->HasExtensions = true;
      continue;
    }
    table->FieldIndexes.insert_or_assign(std::string(key), index);
    if (required) table->RequiredFields.insert_or_assign(std::string(key), true);
  }
  return table;
}

void Store(const rf::TypeInfo& type, std::unique_ptr<CachedFieldMaps> table) { TheCache().Put(type, std::move(table)); }

// The types registered with a constructor of their own (not the default one): they are made
// by it, never in place. Read on every creation, so an empty set costs no lock.
struct CustomFactories {
  std::shared_mutex mu;
  std::unordered_set<const rf::TypeInfo*> types;
};
CustomFactories& Custom() {
  static auto* c = new CustomFactories();
  return *c;
}
void MarkCustom(const rf::TypeInfo& type, bool custom) {
  CustomFactories& c = Custom();
  std::unique_lock lock(c.mu);
  if (custom) c.types.insert(&type);
  else c.types.erase(&type);
  detail::own_factory_types.store(c.types.size(), std::memory_order_release);
}
bool IsCustom(const rf::TypeInfo& type) {
  CustomFactories& c = Custom();
  if (detail::own_factory_types.load(std::memory_order_acquire) == 0) return false;
  std::shared_lock lock(c.mu);
  return c.types.contains(&type);
}

template <class T>
void Builtin() {
  rf::Register(rf::TypeOf<T>(), [] { return rf::AnyValue(rf::TypeOf<T>(), rf::detail::Make<T>()); });
  if (rf::TypeOf<T>().Kind() == rf::Kind::Record) Store(rf::TypeOf<T>(), BuildTable(rf::TypeOf<T>()));
}

template <class... T>
void Builtins() {
  (Builtin<T>(), ...);
}

}  // namespace

void RegisterBuiltinTypes() {
  // Asked on every creation: after the first call one load instead of a call to the once-flag.
  static std::atomic<bool> done{false};
  if (done.load(std::memory_order_acquire)) return;
  static std::once_flag once;
  std::call_once(once, [] {
    using rf::Int;
    using UInt = unsigned long long;
    using C64 = std::complex<float>;
    using C128 = std::complex<double>;
    Builtins<std::string, bool, Int, std::int8_t, std::int16_t, std::int32_t, std::int64_t, UInt, std::uint8_t,
             std::uint16_t, std::uint32_t, std::uint64_t, float, double, C64, C128>();
    Builtins<Node<std::string>, Node<bool>, Node<Int>>();
    // A list of booleans is left out: std::vector<bool> holds bits, not values the description
    // can address.
    Builtins<std::vector<std::string>, std::vector<Int>, std::vector<std::int8_t>,
             std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<UInt>,
             std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>,
             std::vector<std::uint64_t>, std::vector<float>, std::vector<double>, std::vector<C64>,
             std::vector<C128>>();
    Builtins<support::yaml::Node, Node<support::yaml::NodePtr>>();
    Builtins<sequencedmap::Map<std::string, Node<support::yaml::NodePtr>>,
             sequencedmap::Map<std::string, Node<std::string>>, sequencedmap::Map<std::string, std::string>>();
  });
  done.store(true, std::memory_order_release);
}

void RegisterType(const rf::TypeInfo& type, rf::Factory factory) {
  RegisterBuiltinTypes();
  MarkCustom(type, factory != nullptr);
  rf::Register(type, factory);
  if (type.Kind() == rf::Kind::Record) Store(type, BuildTable(type));
}

namespace detail {
void RegisterDefaultType(const rf::TypeInfo& type, rf::Factory factory) {
  RegisterBuiltinTypes();
  MarkCustom(type, false);
  rf::Register(type, factory);
  if (type.Kind() == rf::Kind::Record) Store(type, BuildTable(type));
}
bool HasOwnFactoryRegistered(const rf::TypeInfo& type) {
  RegisterBuiltinTypes();
  return IsCustom(type);
}
}  // namespace detail

rf::AnyValue CreateInstance(const rf::TypeInfo& type) {
  RegisterBuiltinTypes();
  return rf::NewInstance(type);
}

rf::AnyRef EmplaceInstance(rf::AnyRef slot) {
  if (!slot.Valid() || slot.Kind() != rf::Kind::Optional) return {};
  const rf::TypeInfo& elem = *slot.Type().Elem();
  RegisterBuiltinTypes();
  if (elem.Kind() != rf::Kind::Optional && !detail::HasOwnFactory(elem)) return slot.Emplace();
  if (support::Error err = slot.SetElem(CreateInstance(elem))) return {};
  return slot.Elem();
}

void BuildFieldCacheForType(const rf::TypeInfo& type) {
  if (type.Kind() != rf::Kind::Record) return;
  Store(type, BuildTable(type));
}

const CachedFieldMaps& GetFieldMapCached(const rf::TypeInfo& type) {
  RegisterBuiltinTypes();
  return TheCache().Get(type, BuildTable);
}

}  // namespace openapi::marshaller
