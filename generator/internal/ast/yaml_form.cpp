/*
 * Turns AST records into YAML node trees and decides where a type definition is written in full
 * and where as a reference. AST::MarshalYAML registers the components in a DumpState, makes it
 * current through a DumpScope and then writes the components one by one. Encode picks the form by
 * reflected type and calls a type's own hook if it has one, so nested type definitions come back
 * to TypeDef::MarshalYAML. The hooks take no arguments, which is why the state reaches them
 * through a thread-local pointer.
 */
#include "generator/internal/ast/yaml_form.h"

#include <algorithm>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "support/reflect/codec.h"
#include "support/reflect/yaml_node.h"

namespace generator::ast::yamlform {
namespace r = support::reflect;
namespace y = support::yaml;

namespace {
// Null outside a dump. It does not own the state, which lives in the running AST::MarshalYAML.
thread_local DumpState* tDump = nullptr;

// A record's key table with one key node per field, made once per thread: the written trees
// share their key nodes, which nothing changes after writing.
struct Keys {
  // The two members run in parallel: nodes[i] is the key node of table->fields[i].
  const r::detail::KeyTable* table = nullptr;
  std::vector<y::NodePtr> nodes;
};
// The returned reference stays valid while nested calls add other types, because an unordered_map
// does not move its elements on insertion. EncodeFields depends on this, as it holds the reference
// while it encodes its fields.
const Keys& KeysOf(const r::TypeInfo& type) {
  thread_local std::unordered_map<const r::TypeInfo*, Keys> cache;
  auto it = cache.find(&type);
  if (it != cache.end()) return it->second;
  Keys k;
  k.table = &r::detail::YamlKeysOf(type);
  for (const auto& f : k.table->fields) k.nodes.push_back(Scalar("!!str", f.key));
  return cache.emplace(&type, std::move(k)).first->second;
}
}  // namespace

// Remembers the state that was current before, so that a dump started within another one gives it
// back at the end. The state must outlive the scope.
DumpScope::DumpScope(DumpState& state) : previous_(tDump) { tDump = &state; }
DumpScope::~DumpScope() { tDump = previous_; }

y::NodePtr Scalar(std::string tag, std::string value) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = std::move(tag);
  n->Value = std::move(value);
  return n;
}
y::NodePtr Mapping() {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Mapping;
  n->Tag = "!!map";
  return n;
}
y::NodePtr Sequence() {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Sequence;
  n->Tag = "!!seq";
  return n;
}
// A mapping's Content holds keys and values in turn, so both are added together. Duplicate keys
// are not checked for.
void Put(y::Node& mapping, std::string key, y::NodePtr value) {
  mapping.Content.push_back(Scalar("!!str", std::move(key)));
  mapping.Content.push_back(std::move(value));
}

bool IsEmpty(r::AnyRef v) {
  if (!v.Valid()) return true;
  if (v.Kind() == r::Kind::Optional) {
    if (v.IsNil()) return true;
    r::AnyRef e = v.Elem();
    if (e.Kind() == r::Kind::List || e.Kind() == r::Kind::Map) return e.Len() == 0;
    // A pointer that is set counts as present even when it points to false, zero or an empty text;
    // only lists and maps are looked into.
    return false;
  }
  switch (v.Kind()) {
    case r::Kind::Bool: return !v.Bool();
    case r::Kind::String: return v.Text().empty();
    case r::Kind::List:
    case r::Kind::Map: return v.Len() == 0;
    case r::Kind::Int:
    case r::Kind::Int8:
    case r::Kind::Int16:
    case r::Kind::Int64: return v.Int() == 0;
    default: return r::detail::IsZeroValue(v);
  }
}

support::Result<y::NodePtr> EncodeFields(r::AnyRef v, std::string_view skip) {
  const Keys& keys = KeysOf(v.Type());
  auto map = Mapping();
  const auto& fields = keys.table->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    if (!skip.empty() && f.key == skip) continue;
    // A path of several steps leads into nested records. If it ends in no valid field, the key is
    // dropped and not written as null.
    r::AnyRef field = f.path.size() == 1 ? v.Field(f.path[0]) : r::detail::FieldAt(v, f.path, false);
    if (!field.Valid()) continue;
    if (f.omitempty && IsEmpty(field)) continue;
    auto node = Encode(field);
    if (!node) return node;
    // The index is that of the field table, so fields left out earlier do not shift the keys.
    map->Content.push_back(keys.nodes[i]);
    map->Content.push_back(std::move(*node));
  }
  return map;
}

namespace {
// Writes the entries in the map's own order, unlike the sorted plain maps in Encode. The callback
// can only answer whether to go on, so the first error is carried out through `err`.
template <class M>
support::Result<y::NodePtr> EncodeOrdered(const M& m) {
  auto out = Mapping();
  support::Error err;
  m.All()([&](const auto& key, const auto& value) {
    auto node = Encode(r::AnyRef::Of(value));
    if (!node) {
      err = node.error();
      return false;
    }
    Put(*out, key, std::move(*node));
    return true;
  });
  if (err) return std::unexpected(err);
  return out;
}
}  // namespace

support::Result<y::NodePtr> Encode(r::AnyRef v) {
  if (!v.Valid()) return Scalar("!!null", "null");
  const r::TypeInfo& t = v.Type();
  // The ordered maps of the AST keep the record rules for their values.
  if (auto* m = v.As<WebhooksMap>()) return EncodeOrdered(*m);
  if (auto* m = v.As<ComponentsMap>()) return EncodeOrdered(*m);
  // The hook comes before the switch so that a type's own form wins over the field-by-field one.
  // Optionals are unwrapped first, which keeps a nil pointer away from the hook.
  if (t.Kind() != r::Kind::Optional) {
    if (auto* hook = t.Ops<r::NodeEncoder>(true)) {
      auto node = hook->MarshalYAML(v.Address());
      // A hook may succeed with a null node; an explicit null scalar keeps null pointers out of
      // the parent's Content.
      if (node && !*node) return Scalar("!!null", "null");
      return node;
    }
  }
  switch (t.Kind()) {
    case r::Kind::Optional:
      if (v.IsNil()) return Scalar("!!null", "null");
      return Encode(v.Elem());
    case r::Kind::List:
    case r::Kind::Array: {
      auto seq = Sequence();
      for (std::size_t i = 0; i < v.Len(); ++i) {
        auto item = Encode(v.Index(i));
        if (!item) return item;
        seq->Content.push_back(std::move(*item));
      }
      return seq;
    }
    case r::Kind::Map: {
      auto entries = v.Entries();
      // Sorting by key text makes the output independent of the order in which the map yields its
      // entries.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto& a, const auto& b) { return a.first.String() < b.first.String(); });
      auto map = Mapping();
      for (auto& [key, value] : entries) {
        auto kn = r::EncodeNode(key);
        if (!kn) return kn;
        // Values go through Encode and not the plain codec, so type definitions within a map can
        // still become references.
        auto vn = Encode(value);
        if (!vn) return vn;
        map->Content.push_back(std::move(*kn));
        map->Content.push_back(std::move(*vn));
      }
      return map;
    }
    case r::Kind::Record:
      if (v.As<y::Node>()) return r::EncodeNode(v);
      return EncodeFields(v);
    default:
      return r::EncodeNode(v);
  }
}

}  // namespace generator::ast::yamlform

namespace generator::ast {
namespace yf = yamlform;

// Writes either a reference or the full field mapping. During a dump, a component is written in
// full only when `full` points at it.
support::Result<support::yaml::NodePtr> TypeDef::MarshalYAML() const {
  yf::DumpState* dump = yf::tDump;
  bool full = false;
  if (dump != nullptr) {
    if (dump->full == this) {
      full = true;
      // The mark is used up before the fields are encoded. A component Node with a child field of
      // type Node is thus written in full once, and the inner Node, found in `components`, becomes
      // a reference.
      dump->full = nullptr;
    } else if (auto it = dump->components.find(this); it != dump->components.end()) {
      auto map = yf::Mapping();
      yf::Put(*map, "reference", yf::Scalar("!!str", it->second));
      return map;
    }
  }
  if (!full && !Reference.empty()) {
    auto map = yf::Mapping();
    yf::Put(*map, "reference", yf::Scalar("!!str", Reference));
    return map;
  }
  // `active` holds the types being written on the current path. Meeting one again means a cycle
  // that no reference breaks, and following it would never end.
  if (dump != nullptr && !dump->active.insert(this).second) {
    return std::unexpected(support::Errorf("type %q is recursive but no component: it cannot be written", Name));
  }
  namespace r = support::reflect;
  r::AnyRef self(const_cast<TypeDef*>(this), r::TypeOf<TypeDef>());
  // Only a full write can get here with Reference still set, so only there is the key skipped.
  auto map = yf::EncodeFields(self, full ? "reference" : "");
  // Removed on failure too, since `map` may hold an error. A type used in two separate places is
  // then no false cycle.
  if (dump != nullptr) dump->active.erase(this);
  return map;
}

support::Result<support::yaml::NodePtr> AST::MarshalYAML() const {
  yf::DumpState state;
  std::vector<std::pair<std::string, TypeDef*>> components;
  support::Error err;
  if (Components) {
    Components->All()([&](const std::string& key, TypeDef* td) {
      if (td == nullptr) return true;
      auto id = td->GetRegistrationID();
      if (!id) {
        err = id.error();
        return false;
      }
      // References are written with the map key, so a component whose own id differs would be
      // referred to by a name it does not carry.
      if (*id != key) {
        err = support::Errorf("type %q has a different registration id than the one in the AST: %q", key, *id);
        return false;
      }
      state.components.emplace(td, key);
      components.emplace_back(key, td);
      return true;
    });
  }
  // Runs on the error paths as well as at the end. Although the method is const, the components
  // are reached through pointers and their Reference texts really are cleared.
  auto clearMarks = [&] {
    if (!Components) return;
    Components->All()([](const std::string&, TypeDef* td) {
      if (td != nullptr && !td->Reference.empty()) td->Reference.clear();
      return true;
    });
  };
  if (err) {
    clearMarks();
    return std::unexpected(err);
  }
  // Ordering by key keeps the written components independent of the map's insertion order.
  std::stable_sort(components.begin(), components.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Declared after `state`, so it is destroyed first and the thread's pointer never outlasts the
  // state.
  yf::DumpScope scope(state);
  auto componentsNode = yf::Mapping();
  for (auto& [key, td] : components) {
    state.full = td;
    auto node = td->MarshalYAML();
    state.full = nullptr;
    if (!node) {
      clearMarks();
      return node;
    }
    yf::Put(*componentsNode, key, std::move(*node));
  }
  namespace r = support::reflect;
  auto out = yf::Mapping();
  yf::Put(*out, "astversion", yf::Scalar("!!str", "0.3.0"));
  auto add = [&](const char* key, r::AnyRef value) -> support::Error {
    auto node = yf::Encode(value);
    if (!node) return node.error();
    yf::Put(*out, key, std::move(*node));
    return {};
  };
  // The order of these steps is the key order of the document. Once an error is set the later
  // steps are skipped, so the first one is returned.
  if (auto e = add("mainsdk", r::AnyRef::Of(MainSDK))) err = e;
  if (!err && Webhooks) err = add("webhooks", r::AnyRef::Of(*Webhooks));
  if (!err) yf::Put(*out, "components", componentsNode);
  if (!err) err = add("usedfeatures", r::AnyRef::Of(UsedFeatures));
  if (!err && !TerraformProvider.IsNil()) err = add("terraformprovider", TerraformProvider.Ref());
  clearMarks();
  if (err) return std::unexpected(err);
  return out;
}

}  // namespace generator::ast
