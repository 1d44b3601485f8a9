#include "openapi/marshaller/syncer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/internal/utils/any_to_string.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/presence.h"
#include "openapi/marshaller/sync_check.h"
#include "openapi/marshaller/type_table.h"
#include "openapi/yml/config.h"
#include "openapi/yml/nodes.h"
#include "support/reflect/codec.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::AnyValue;
using rf::Kind;
using rf::TypeInfo;
using support::Context;
using support::Error;
using support::Errorf;
using support::Result;
using y::CompactNodePtr;
using y::NodePtr;
using SeqMap = interfaces::SequencedMapInterface;
using CoreExtMap = sequencedmap::Map<std::string, Node<NodePtr>>;

namespace syncing {

std::unexpected<Error> Fail(Error err) { return std::unexpected(std::move(err)); }

std::string KindOf(const AnyRef& r) { return std::string(rf::KindName(r.Kind())); }
std::string TypeName(const AnyRef& r) { return r.Valid() ? r.Type().Name() : std::string("<nil>"); }

// References are looked through on every value a sync visits: these read the reference's
// operations directly instead of through the handle's out-of-line calls.
inline bool RefHas(const AnyRef& r) { return r.Type().optional_ops()->has(r.Address()); }
// The element of a non-empty reference `r` (invalid when it holds none).
inline AnyRef RefElem(const AnyRef& r) {
  void* e = r.Type().optional_ops()->get(r.Address());
  return e ? AnyRef(e, *r.Type().Elem()) : AnyRef();
}

inline bool IsEmptyRef(const AnyRef& r) { return r.Kind() == Kind::Optional && !RefHas(r); }

// The last reference of a chain of references (or the value itself when it is none).
AnyRef Innermost(AnyRef v) {
  while (v.Kind() == Kind::Optional) {
    AnyRef e = RefElem(v);
    if (e.Kind() != Kind::Optional) break;
    v = e;
  }
  return v;
}

// What a chain of references and any-values ends in; invalid at an empty one.
AnyRef Underlying(AnyRef v) {
  for (int guard = 0; v.Valid() && guard < 64; ++guard) {
    if (v.Kind() == Kind::Optional) {
      v = RefElem(v);
      if (!v.Valid()) return {};
    } else if (v.Kind() == Kind::Any) {
      AnyValue* held = v.HeldAny();
      if (!held) return {};
      v = held->Ref();
    } else {
      return v;
    }
  }
  return v.Kind() == Kind::Optional || v.Kind() == Kind::Any ? AnyRef() : v;
}

const TypeInfo& BaseType(const TypeInfo* t) {
  while (t->Kind() == Kind::Optional && t->Elem()) t = t->Elem();
  return *t;
}

// Fills the target chain level by level as deep as the source has values; gives the innermost
// reference of the target (or the target itself when it is no reference).
AnyRef DerefInit(AnyRef target, AnyRef source) {
  for (int guard = 0; guard < 64; ++guard) {
    if (IsEmptyRef(target) && source.Valid() && !IsEmptyRef(source)) EmplaceInstance(target);
    if (target.Kind() != Kind::Optional) return target;
    AnyRef next = RefElem(target);
    if (next.Kind() != Kind::Optional) return target;
    target = next;
    if (source.Kind() == Kind::Optional && RefHas(source)) source = RefElem(source);
  }
  return target;
}

// The value a target handle refers to (invalid for an empty reference).
inline AnyRef Pointee(const AnyRef& handle) {
  if (handle.Kind() != Kind::Optional) return handle;
  return RefElem(handle);
}

Error Convert(AnyRef source, AnyRef work) {
  const Kind from = source.Kind(), to = work.Kind();
  if (&source.Type() == &work.Type()) return work.Set(source);
  if (from == Kind::String && to == Kind::String) return work.SetText(source.Text());
  if (from == Kind::Bool && to == Kind::Bool) return work.SetBool(source.Bool());
  if (rf::IsSignedInt(from) && rf::IsSignedInt(to)) return work.SetInt(source.Int());
  if (rf::IsUnsignedInt(from) && rf::IsUnsignedInt(to)) return work.SetUint(source.Uint());
  if (rf::IsFloat(from) && rf::IsFloat(to)) return work.SetFloat(source.Float());
  if (rf::IsComplex(from) && rf::IsComplex(to)) return work.SetComplex(source.Complex());
  return Errorf("cannot convert %v to %v", source.Type().Name(), work.Type().Name());
}

// Whether the scalar `n` reads as the boolean or number `value`, answered from its text
// where that is `true`/`false` or a plain decimal ("-12", "12.5") under its resolved tag;
// nullopt leaves the question to the decoder.
std::optional<bool> ReadsAsPlainNumber(const y::Node& n, const AnyRef& value) {
  const Kind k = value.Kind();
  const std::string_view tag = n.Tag, text = n.Value;
  if (k == Kind::Bool) {
    if (tag != "!!bool" || (text != "true" && text != "false")) return std::nullopt;
    return (text == "true") == value.Bool();
  }
  const bool is_int = rf::IsSignedInt(k), is_float = k == Kind::Float64;
  if (!is_int && !is_float) return std::nullopt;
  if (tag != "!!int" && (!is_float || tag != "!!float")) return std::nullopt;
  // -?[0-9]+(\.[0-9]+)?, the integer part without a leading zero.
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits || (text[digits] == '0' && i - digits > 1) || i - digits > 15) return std::nullopt;
  if (i < text.size()) {
    if (!is_float || text[i] != '.' || i + 1 == text.size()) return std::nullopt;
    for (std::size_t j = i + 1; j < text.size(); ++j)
      if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  if (is_int) {
    std::int64_t parsed = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), parsed).ec != std::errc()) return std::nullopt;
    return parsed == value.Int();
  }
  if (text.size() > 17) return std::nullopt;
  double parsed = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), parsed).ec != std::errc()) return std::nullopt;
  return parsed == value.Float();
}

// Whether the scalar `node` (alias-resolved) already reads as `value`.
bool ReadsAs(const NodePtr& node, const AnyRef& value) {
  const y::Node* n = node->Kind == y::Kind::Alias ? y::ResolveAlias(node.get()) : node.get();
  if (!n || n->Kind != y::Kind::Scalar || !value.Type().Comparable()) return false;
  // Texts, the common case: a scalar of these tags decodes into text as its own text.
  if (value.Kind() == Kind::String) {
    const std::string_view tag = n->Tag;
    if (tag == "!!str" || tag == "!!int" || tag == "!!float" || tag == "!!bool") return n->Value == value.Text();
  }
  // Booleans and numbers in their plain decimal form read as themselves without a decode.
  if (std::optional<bool> same = ReadsAsPlainNumber(*n, value)) return *same;
  AnyValue decoded = AnyValue::Zero(value.Type());
  if (rf::DecodeNode(*n, decoded.Ref())) return false;
  return value.Type().Equal(decoded.Ref().Address(), value.Address());
}

// The key node for `key`: `node` as it is when it (or its alias target) already has the text,
// else as the node helpers make or update it.
// Text equality for the short keys of a mapping, most of which differ in length or in their
// first byte: those are told apart without a call.
inline bool SameText(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (b.empty()) return true;
  return a[0] == b[0] && std::memcmp(a.data(), b.data(), b.size()) == 0;
}
bool KeyHasText(const y::Node* node, std::string_view key) {
  if (!node) return false;
  const y::Node* target = node->Kind == y::Kind::Alias ? y::ResolveAlias(node) : node;
  return target && SameText(target->Value, key);
}
bool KeyHasText(const NodePtr& node, std::string_view key) { return KeyHasText(node.get(), key); }
NodePtr KeyNode(const Context& ctx, std::string_view key, const NodePtr& node) {
  if (KeyHasText(node, key)) return node;
  return yml::CreateOrUpdateKeyNode(ctx, key, node);
}
// Stores `node` into `slot` unless it holds that node already: an unedited sync stores the
// node every slot has, and a copy would only move the reference count up and down.
inline void Store(NodePtr& slot, const NodePtr& node) {
  if (slot != node) slot = node;
}
inline void Store(CompactNodePtr& slot, const NodePtr& node) {
  if (slot != node) slot = node;
}

// The entry `key` of a mapping: its own pair, or else the pair a merge key brings in.
struct Entry {
  NodePtr key, value;
  bool found = false, own = false;
};

// One mapping as a sync edits it: finds entries, puts values and removes keys as the node
// helpers of openapi/yml do, but with the pairs of a large mapping indexed by key text once
// (and kept up to date), so that syncing a map of n entries costs O(n) lookups instead of n
// scans of the mapping. Small mappings are scanned as they are.
class MappingEditor {
 public:
  MappingEditor(const Context& ctx, NodePtr mapping) : ctx_(ctx), mapping_(std::move(mapping)) {}
  MappingEditor(const MappingEditor&) = delete;
  MappingEditor& operator=(const MappingEditor&) = delete;

  const NodePtr& Mapping() const { return mapping_; }
  // Gives the editor a mapping when it has none.
  void Adopt(NodePtr mapping) {
    if (!mapping_) mapping_ = std::move(mapping);
  }

  Entry Find(std::string_view key) {
    y::Node* m = Target();
    if (!m) return {};
    if (std::optional<std::size_t> i = OwnPair(key)) return {m->Content[*i], m->Content[*i + 1], true, true};
    return Merged(key);
  }

  // Puts `value` under `key` and sets `key_node` to the key node the pair holds. A key present
  // only through a merge key stays as it is while its value is still the merged node; a new
  // value gets a pair of its own with a new key node, so no node ends up in two mappings.
  void Put(std::string_view key, NodePtr& key_node, const NodePtr& value) {
    y::Node* m = Target();
    if (!m) {
      if (!mapping_) mapping_ = yml::CreateOrUpdateMapNodeElement(ctx_, key, key_node, value, nullptr);
      else mapping_ = yml::CreateOrUpdateMapNodeElement(ctx_, key, key_node, value, mapping_);
      indexed_ = false;
      return;
    }
    if (std::optional<std::size_t> i = OwnPair(key)) {
      Store(key_node, m->Content[*i]);
      Store(m->Content[*i + 1], value);
      return;
    }
    Entry e = Merged(key);
    if (e.found) {
      if (e.value == value || yml::ResolveAlias(e.value) == yml::ResolveAlias(value)) {
        key_node = e.key;
        return;
      }
      if (key_node == e.key) key_node = nullptr;
    }
    key_node = KeyNode(ctx_, key, key_node);
    m->Content.push_back(key_node);
    m->Content.push_back(value);
    if (indexed_) IndexPair(m->Content.size() - 2);
  }

  // The first own pair not yet claimed whose value is `value` (directly or as an alias's
  // target), whose key is a plain node, not an alias, and whose key text `accept` takes; its
  // content position. Values are indexed on the first call, as positions stay while a map
  // sync only rewrites and appends.
  template <class Accept>
  std::optional<std::size_t> ClaimPairOfValue(const y::Node* value, Accept&& accept) {
    y::Node* m = Target();
    if (!m || !value) return std::nullopt;
    if (!by_value_) {
      by_value_.emplace();
      for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) {
        const NodePtr& k = m->Content[i];
        const NodePtr& v = m->Content[i + 1];
        if (!k || !v || k->Kind == y::Kind::Alias) continue;
        by_value_->emplace(v.get(), i);
        if (v->Kind == y::Kind::Alias)
          if (const y::Node* t = y::ResolveAlias(v.get())) by_value_->emplace(t, i);
      }
    }
    auto [from, to] = by_value_->equal_range(value);
    for (auto it = from; it != to; ++it) {
      const std::size_t i = it->second;
      if (i + 1 < m->Content.size() && m->Content[i] && !claimed_.contains(i) && accept(m->Content[i]->Value)) {
        claimed_.insert(i);
        return i;
      }
    }
    return std::nullopt;
  }
  // The pair at content position `i`, as `Find` gives it.
  Entry PairAt(std::size_t i) {
    y::Node* m = Target();
    return {m->Content[i], m->Content[i + 1], true, true};
  }
  // Writes `key` into the key node of the pair at `i`.
  void Rekey(std::size_t i, std::string_view key) {
    y::Node* m = Target();
    m->Content[i] = KeyNode(ctx_, key, m->Content[i]);
    indexed_ = false;  // another pair may have the old text: index anew when next asked
  }

  // Whether the mapping has a merge key (read once).
  bool HasMerges() {
    if (!has_merges_) {
      y::Node* m = Target();
      bool merges = false;
      for (std::size_t i = 0; m && i + 1 < m->Content.size() && !merges; i += 2) merges = yml::IsMergeKey(m->Content[i]);
      has_merges_ = merges;
    }
    return *has_merges_;
  }

  // Removes the pairs whose key node (as it stands, aliases not resolved) has the text: all of
  // them where a mapping repeats the key, so that an earlier occurrence, which reading passed
  // over, does not come back as the value on the next read.
  void Delete(std::string_view key) {
    y::Node* m = Target();
    if (!m) {
      if (mapping_) {
        mapping_ = yml::DeleteMapNodeElement(ctx_, key, mapping_);
        Moved();
      }
      return;
    }
    // Usually the key is not there (a property absent on both sides): then nothing moves.
    if (!OwnPair(key)) return;
    std::size_t out = 0, i = 0;
    for (; i + 1 < m->Content.size(); i += 2) {
      if (m->Content[i] && m->Content[i]->Value == key) continue;
      if (out != i) {
        m->Content[out] = std::move(m->Content[i]);
        m->Content[out + 1] = std::move(m->Content[i + 1]);
      }
      out += 2;
    }
    for (; i < m->Content.size(); ++i) m->Content[out++] = std::move(m->Content[i]);
    m->Content.resize(out);
    Moved();
  }
  // Deletes each key as `Delete` does, in one pass over the mapping.
  void DeleteAll(const std::unordered_set<std::string>& keys) {
    if (keys.empty() || !mapping_) return;
    NodePtr m = yml::ResolveAlias(mapping_);
    if (!m) {
      mapping_ = nullptr;
      return;
    }
    std::vector<NodePtr> kept;
    kept.reserve(m->Content.size());
    std::size_t i = 0;
    for (; i + 1 < m->Content.size(); i += 2) {
      const NodePtr& k = m->Content[i];
      if (k && keys.contains(k->Value)) continue;
      kept.push_back(k);
      kept.push_back(m->Content[i + 1]);
    }
    for (; i < m->Content.size(); ++i) kept.push_back(m->Content[i]);
    m->Content = std::move(kept);
    Moved();
  }

 private:
  static constexpr std::size_t kScanPairs = 16;  // mappings up to this size are scanned

  // Pairs moved: what is known by position is read anew.
  void Moved() {
    indexed_ = false;
    by_value_.reset();
    claimed_.clear();
  }

  y::Node* Target() {
    if (!mapping_) return nullptr;
    // The tree is the sync's to edit: the const view the resolver gives is dropped here.
    auto* m = const_cast<y::Node*>(y::ResolveAlias(mapping_.get()));
    return m && m->Kind == y::Kind::Mapping ? m : nullptr;
  }

  static bool KeyIs(const NodePtr& k, std::string_view text) {
    if (!k) return false;
    if (SameText(k->Value, text)) return true;
    if (k->Kind != y::Kind::Alias) return false;
    const y::Node* target = y::ResolveAlias(k.get());
    return target && SameText(target->Value, text);
  }

  // The content position of the last own pair whose key has the text (directly or through
  // its alias): where a mapping repeats a key, reading takes the last occurrence, so that is
  // the pair the models stand for; the earlier ones, which no model holds, are left as they are.
  std::optional<std::size_t> OwnPair(std::string_view key) {
    y::Node* m = Target();
    if (!m) return std::nullopt;
    if (m->Content.size() / 2 <= kScanPairs) {
      std::optional<std::size_t> found;
      for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2)
        if (KeyIs(m->Content[i], key)) found = i;
      return found;
    }
    if (!indexed_) {
      own_.clear();
      own_.reserve(m->Content.size() / 2);
      for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2) IndexPair(i);
      indexed_ = true;
    }
    auto it = own_.find(key);
    if (it == own_.end()) return std::nullopt;
    return it->second;
  }

  void IndexPair(std::size_t i) {
    const NodePtr& k = Target()->Content[i];
    if (!k) return;
    // Pairs are indexed in order: a later occurrence of a key takes its place.
    own_.insert_or_assign(k->Value, i);
    if (k->Kind == y::Kind::Alias)
      if (const y::Node* t = y::ResolveAlias(k.get())) own_.insert_or_assign(t->Value, i);
  }

  // The pair a merge key brings in under `key` (merge sources are expanded once per editor).
  Entry Merged(std::string_view key) {
    y::Node* m = Target();
    if (!m) return {};
    if (!merges_read_) {
      merges_read_ = true;
      if (HasMerges()) {
        std::vector<NodePtr> storage;
        std::int64_t budget = 1 << 20;
        std::span<const NodePtr> pairs = yml::resolveMergeKeys(m->Content, storage, nullptr, &budget);
        std::unordered_set<const y::Node*> own;
        for (std::size_t i = 0; i < m->Content.size(); i += 2) own.insert(m->Content[i].get());
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
          NodePtr k = yml::ResolveAlias(pairs[i]);
          if (k && !own.contains(pairs[i].get())) merged_.try_emplace(k->Value, pairs[i], pairs[i + 1]);
        }
      }
    }
    auto it = merged_.find(key);
    if (it == merged_.end()) return {};
    return {it->second.first, it->second.second, true, false};
  }

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using ByText = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;

  const Context& ctx_;
  NodePtr mapping_;
  ByText own_;
  bool indexed_ = false;
  bool merges_read_ = false;
  std::optional<bool> has_merges_;
  std::unordered_map<std::string, std::pair<NodePtr, NodePtr>, TextHash, std::equal_to<>> merged_;
  std::optional<std::unordered_multimap<const y::Node*, std::size_t>> by_value_;
  std::unordered_set<std::size_t> claimed_;
};

// A copy of the tree at `n` that declares no anchor (the original keeps it); aliases stay
// aliases of the original targets.
NodePtr CopyTree(const NodePtr& n, int depth = 0) {
  if (!n) return nullptr;
  auto c = std::make_shared<y::Node>(*n);
  c->SetAnchor("");
  if (c->Kind != y::Kind::Alias && depth < y::kMaxDepth)
    for (NodePtr& child : c->Content) child = CopyTree(child, depth + 1);
  return c;
}

// The value node slot of a property node (a handle to one, or to a reference to one).
CompactNodePtr* PropertyValueNode(AnyRef v) {
  v = Pointee(v);
  if (!v.Valid() || v.Kind() != Kind::Record || !v.Type().Offers<NodeAccessor>()) return nullptr;
  return v.FieldByName("ValueNode").As<CompactNodePtr>();
}

// A value that a merge key brings into a mapping is synced into a copy of the merge source's
// node, never into the source itself, which the anchor's owner and every other mapping that
// merges it share. Unchanged, the merged pair stays as it was (the models keep the source's
// node); changed, the copy becomes a pair of the mapping's own.
class MergeGuard {
 public:
  // The node to sync the entry's value from; `target` is the core value being synced.
  NodePtr Begin(const Entry& e, AnyRef target) {
    if (!e.found || e.own || !e.value) return e.value;
    source_ = e.value;
    copy_ = CopyTree(e.value);
    slot_ = PropertyValueNode(target);
    if (slot_ && *slot_ == source_) *slot_ = copy_;
    else slot_ = nullptr;
    return copy_;
  }
  // The node that stands for the value after the sync gave `synced`.
  NodePtr End(const NodePtr& synced, AnyRef source, AnyRef target) {
    if (!source_ || synced != copy_ || !yml::EqualNodes(copy_, source_)) return synced;
    if (slot_) *slot_ = source_;
    // A model synced into the copy takes the source's node back, in both layers.
    AnyRef core = Underlying(slot_ ? Pointee(target).FieldByName("Value") : target);
    if (const auto* modeler = core.Valid() ? core.Type().Ops<CoreModeler>(true) : nullptr) {
      modeler->SetRootNode(core.Address(), source_);
      AnyRef model = Underlying(source);
      if (const auto* setter = model.Valid() ? model.Type().Ops<CoreSetter>(true) : nullptr)
        setter->SetCoreAny(model.Address(), core);
    }
    return source_;
  }

 private:
  NodePtr source_, copy_;
  CompactNodePtr* slot_ = nullptr;
};

Result<NodePtr> SyncAny(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node, bool skip_hook,
                        std::string_view key);
Result<NodePtr> SyncChanges(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node);

// --- the pairing of a high-level record with its core record, found once per pair of types

struct Plan {
  enum class What { EmbeddedMap, Extensions, Property };
  struct Field {
    What what = What::Property;
    std::ptrdiff_t target_offset = 0;
    const TypeInfo* target_type = nullptr;
    std::ptrdiff_t source_offset = -1;  // -1: no counterpart
    const TypeInfo* source_type = nullptr;
    std::string key;
    bool required = false;
    const NodeMutator::Ops* mutator = nullptr;
    // Whether the target or the source is an empty reference, without a handle (most
    // properties of a wide record are absent on both sides).
    bool (*target_has)(const void*) = nullptr;
    bool (*source_has)(const void*) = nullptr;
    // Whether that reference holds its element's address as its first word (a shared or
    // plain pointer): then presence is read from the word, and the element can be fetched early.
    bool target_pointer = false, source_pointer = false;
    // For a plain high-level scalar: its zero value; for a record held by value: that it
    // stays absent while it holds nothing. Both need where the property node records
    // `Present` and its value node.
    std::shared_ptr<AnyValue> zero;
    bool absent_when_empty = false;
    std::ptrdiff_t present = -1, value_node = -1;
    // Where any property node records `Present` and its value node: a value that did not read
    // into the model (a type mismatch) stays in the tree while the model holds nothing for it.
    std::ptrdiff_t read_present = -1, read_value_node = -1;
    // For a plain (non-optional) high-level list: where the property node holds its value,
    // which an empty list for a property without a node leaves empty.
    std::ptrdiff_t list_value = -1;
    const TypeInfo* list_value_type = nullptr;
    // Where the property node keeps its key text: a node that has none yet takes `key` itself,
    // which lives as long as the plan, instead of a copy of its own.
    std::ptrdiff_t key_text = -1;
  };
  std::vector<Field> fields;
  // The first pass of a record sync, in field order: which fields take part at all (a field
  // without a counterpart has no probe) and, for the many optional properties of a wide record,
  // where each side keeps its presence, so that the pass reads a byte or a word from each
  // record instead of calling two functions through the wide field entry.
  struct Probe {
    enum class Mode : std::uint8_t { Word, Always, Ask };
    Mode mode = Mode::Always;  // Always: an embedded map, or a side with no reference
    std::uint16_t field = 0;
    // Word: each side is present when the 8 bytes at `at` in its record, masked, are not zero:
    // a pointer's own word (mask all ones, the word is then the element's address), or the
    // word that ends with an in-place flag byte (mask its top byte). Ask: the field's
    // `target_has` and `source_has` tell.
    std::int32_t target_at = 0, source_at = 0;
    std::uint64_t target_mask = 0, source_mask = 0;
  };
  std::vector<Probe> probes;
  const CoreModeler::Ops* core = nullptr;
  const CoreSetter::Ops* setter = nullptr;
};

bool RequiredField(const rf::FieldInfo& f) {
  std::optional<std::string_view> mark = f.Tag("required");
  if (mark && !mark->empty()) return *mark == "true";
  const TypeInfo& node = f.Type().Deref();
  if (!node.Offers<NodeAccessor>() || node.Kind() != Kind::Record) return false;
  const rf::FieldInfo* value = node.FieldByName("Value");
  if (!value) return false;
  const Kind k = value->Type().Kind();
  return k != Kind::Optional && k != Kind::Map && k != Kind::List && k != Kind::Array;
}



// One side of a probe: where the first pass reads the presence of a field at `offset`; false
// when it cannot be read from a word of the record.
bool ProbeSide(const TypeInfo& t, bool pointer, std::ptrdiff_t offset, std::int32_t& at, std::uint64_t& mask) {
  static_assert(std::endian::native == std::endian::little, "the flag byte is a word's top byte");
  if (pointer && sizeof(void*) == sizeof(std::uint64_t)) {
    at = static_cast<std::int32_t>(offset);
    mask = ~std::uint64_t{0};
    return true;
  }
  // The word that ends with the flag starts 7 bytes before it, within the record (a keyed
  // field follows at least the model's base).
  if (const std::ptrdiff_t flag = detail::PresenceByte(t); flag >= 0 && offset + flag >= 7) {
    at = static_cast<std::int32_t>(offset + flag - 7);
    mask = std::uint64_t{0xFF} << 56;
    return true;
  }
  return false;
}

void BuildProbes(Plan& plan) {
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    const Plan::Field& f = plan.fields[i];
    Plan::Probe p;
    p.field = static_cast<std::uint16_t>(i);
    if (f.what != Plan::What::EmbeddedMap) {
      if (f.source_offset < 0) continue;
      if (f.target_has && f.source_has) {
        const bool words =
            ProbeSide(*f.target_type, f.target_pointer, f.target_offset, p.target_at, p.target_mask) &&
            ProbeSide(*f.source_type, f.source_pointer, f.source_offset, p.source_at, p.source_mask);
        p.mode = words ? Plan::Probe::Mode::Word : Plan::Probe::Mode::Ask;
      }
    }
    plan.probes.push_back(p);
  }
}

std::unique_ptr<Plan> BuildPlan(const TypeInfo& source, const TypeInfo& target) {
  auto plan = std::make_unique<Plan>();
  plan->core = target.Ops<CoreModeler>(true);
  plan->setter = source.Ops<CoreSetter>(true);
  for (const rf::FieldInfo& f : target.Fields()) {
    if (!f.Exported()) continue;
    if (f.Embedded()) {
      if (&f.Type() == &rf::TypeOf<CoreModel>()) continue;
      if (!f.Type().Deref().Ops<SeqMap>(true)) continue;
      Plan::Field p;
      p.what = Plan::What::EmbeddedMap;
      p.target_offset = f.Offset();
      p.target_type = &f.Type();
      if (f.Index() < source.NumFields() && source.Field(f.Index()).Exported()) {
        p.source_offset = source.Field(f.Index()).Offset();
        p.source_type = &source.Field(f.Index()).Type();
      }
      plan->fields.push_back(std::move(p));
      continue;
    }
    std::string_view key = f.Tags().Get("key");
    if (key.empty()) continue;
    Plan::Field p;
    p.what = key == "extensions" ? Plan::What::Extensions : Plan::What::Property;
    p.target_offset = f.Offset();
    p.target_type = &f.Type();
    p.key = std::string(key);
    if (const rf::FieldInfo* s = source.FieldByName(f.Name()); s && s->Exported()) {
      p.source_offset = s->Offset();
      p.source_type = &s->Type();
    }
    p.required = RequiredField(f);
    const TypeInfo& node = f.Type().Deref();
    const bool plain_scalar = p.source_type && p.source_type->Kind() != Kind::Optional &&
                              p.source_type->Kind() != Kind::Record && p.source_type->Kind() != Kind::List &&
                              p.source_type->Comparable();
    const bool held_record = p.source_type && p.source_type->Kind() == Kind::Record;
    const bool plain_list = p.source_type && p.source_type->Kind() == Kind::List;
    if ((plain_scalar || held_record || plain_list) && node.Kind() == Kind::Record) {
      const rf::FieldInfo* present = node.FieldByName("Present");
      const rf::FieldInfo* value_node = node.FieldByName("ValueNode");
      const rf::FieldInfo* value = node.FieldByName("Value");
      if (present && value_node && value && &present->Type() == &rf::TypeOf<bool>() &&
          &value_node->Type() == &rf::TypeOf<CompactNodePtr>()) {
        if (plain_scalar) p.zero = std::make_shared<AnyValue>(AnyValue::Zero(*p.source_type));
        p.absent_when_empty = held_record;
        p.present = present->Offset();
        p.value_node = value_node->Offset();
        if (plain_list) {
          p.list_value = value->Offset();
          p.list_value_type = &value->Type();
        }
      }
    }
    if (node.Kind() == Kind::Record) {
      const rf::FieldInfo* present = node.FieldByName("Present");
      const rf::FieldInfo* value_node = node.FieldByName("ValueNode");
      if (present && value_node && &present->Type() == &rf::TypeOf<bool>() &&
          &value_node->Type() == &rf::TypeOf<CompactNodePtr>()) {
        p.read_present = present->Offset();
        p.read_value_node = value_node->Offset();
      }
    }
    p.mutator = f.Type().Deref().Ops<NodeMutator>(true);
    if (node.Kind() == Kind::Record)
      if (const rf::FieldInfo* k = node.FieldByName("Key"); k && &k->Type() == &rf::TypeOf<KeyText>())
        p.key_text = k->Offset();
    if (f.Type().Kind() == Kind::Optional) {
      p.target_has = f.Type().optional_ops()->has;
      p.target_pointer = detail::PointerLike(f.Type());
    }
    if (p.source_type && p.source_type->Kind() == Kind::Optional) {
      p.source_has = p.source_type->optional_ops()->has;
      p.source_pointer = detail::PointerLike(*p.source_type);
    }
    plan->fields.push_back(std::move(p));
  }
  BuildProbes(*plan);
  return plan;
}

// The plans of all pairs of types, shared by all threads.
const Plan& PlanFromTable(const TypeInfo& source, const TypeInfo& target) {
  struct Hash {
    std::size_t operator()(const std::pair<const TypeInfo*, const TypeInfo*>& k) const {
      return std::hash<const void*>()(k.first) * 31 ^ std::hash<const void*>()(k.second);
    }
  };
  static std::shared_mutex mu;
  static auto* plans =
      new std::unordered_map<std::pair<const TypeInfo*, const TypeInfo*>, std::unique_ptr<Plan>, Hash>();
  const auto key = std::make_pair(&source, &target);
  {
    std::shared_lock lock(mu);
    if (auto it = plans->find(key); it != plans->end()) return *it->second;
  }
  std::unique_ptr<Plan> built = BuildPlan(source, target);
  std::unique_lock lock(mu);
  auto [it, inserted] = plans->try_emplace(key, std::move(built));
  return *it->second;
}

const Plan& PlanOf(const TypeInfo& source, const TypeInfo& target) {
  // Asked for every record synced: a small cache per thread in front of the shared table.
  struct Cached {
    const TypeInfo *source, *target;
    const Plan* plan;
  };
  thread_local Cached cache[64];  // plain data, zero at the start of each thread
  const std::uintptr_t h = reinterpret_cast<std::uintptr_t>(&source) ^ (reinterpret_cast<std::uintptr_t>(&target) * 7);
  Cached& hit = cache[(h >> 4) & 63];
  if (hit.source == &source && hit.target == &target) return *hit.plan;
  const Plan& found = PlanFromTable(source, target);
  hit = {&source, &target, &found};
  return found;
}

// --- what a sync asks of a type, found once per type

// The operation sets the sync looks for on every value it visits. A type's capabilities are
// fixed once it is described, so a small cache per thread answers after the first look-up.
struct SyncOps {
  const NodeMutator::Ops* mutator;
  const Syncer::Ops* hook;
  const SeqMap::Ops* map;
  const RootNodeAccessor::Ops* root;
  const ValueNodeAccessor::Ops* value_node;
  bool core_modeler;
};

const SyncOps& OpsOf(const TypeInfo& type) {
  // Plain data, zero at the start of each thread: reached without an initialisation check.
  struct Slot {
    const TypeInfo* type;
    SyncOps ops;
  };
  thread_local Slot cache[256];
  Slot& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) & 255];
  if (slot.type != &type) {
    slot.ops = {type.Ops<NodeMutator>(true),       type.Ops<Syncer>(true),
                type.Ops<SeqMap>(true),            type.Ops<RootNodeAccessor>(true),
                type.Ops<ValueNodeAccessor>(true), type.Ops<CoreModeler>(true) != nullptr};
    slot.type = &type;
  }
  return slot.ops;
}

// --- lists

NodePtr SourceRoot(const AnyRef& element) {
  AnyRef v = Underlying(element);
  if (!v.Valid()) return nullptr;
  if (const auto* ops = OpsOf(v.Type()).root) return ops->GetRootNode(v.Address());
  return nullptr;
}

NodePtr TargetNode(const AnyRef& element) {
  AnyRef v = Pointee(element);
  if (!v.Valid()) return nullptr;
  const SyncOps& ops = OpsOf(v.Type());
  if (ops.root) return ops.root->GetRootNode(v.Address());
  if (ops.value_node) return ops.value_node->GetValueNode(v.Address());
  return nullptr;
}

// Nodes met while one list is synced: searched linearly while few (most lists are short),
// hashed once there are more.
class NodeSet {
 public:
  // False when the node was in the set already.
  bool Insert(const y::Node* n) {
    if (hashed_.empty() && count_ < kSmall) {
      if (std::find(small_, small_ + count_, n) != small_ + count_) return false;
      small_[count_++] = n;
      return true;
    }
    if (hashed_.empty()) hashed_.insert(small_, small_ + count_);
    return hashed_.insert(n).second;
  }

 private:
  static constexpr std::size_t kSmall = 16;
  // The first few in place: most lists are short, and a heap block per list would cost more
  // than the search.
  const y::Node* small_[kSmall];
  std::size_t count_ = 0;
  std::unordered_set<const y::Node*> hashed_;
};

// The first position of each node among a list's target elements, likewise.
class NodePositions {
 public:
  void Add(const y::Node* n, std::size_t i) {
    if (!hashed_.empty() || count_ >= kSmall) {
      if (hashed_.empty())
        for (std::size_t k = 0; k < count_; ++k) hashed_.try_emplace(small_[k].first, small_[k].second);
      hashed_.try_emplace(n, i);
      return;
    }
    if (!Find(n)) small_[count_++] = {n, i};
  }
  std::optional<std::size_t> Find(const y::Node* n) const {
    if (!hashed_.empty()) {
      auto it = hashed_.find(n);
      return it == hashed_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    for (std::size_t k = 0; k < count_; ++k)
      if (small_[k].first == n) return small_[k].second;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kSmall = 16;
  std::pair<const y::Node*, std::size_t> small_[kSmall];
  std::size_t count_ = 0;
  std::unordered_map<const y::Node*, std::size_t> hashed_;
};

Result<NodePtr> SyncArraySlice(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node) {
  if (source.Kind() != Kind::List) return Fail(Errorf("expected source to be slice, got %s", KindOf(source)));
  AnyRef list = Pointee(target);
  if (!list.Valid() || list.Kind() != Kind::List)
    return Fail(Errorf("expected target to be slice, got %s", KindOf(target)));
  const std::size_t n = source.Len();
  const TypeInfo& elem_type = *list.Type().Elem();
  // The sequence's items, read while pairing (before any element is synced).
  static const std::vector<NodePtr> kNoItems;
  const NodePtr seq = yml::ResolveAlias(value_node);
  // A node of another kind (a mapping or a scalar where a list belongs) read as no list: an
  // empty list leaves it as it is, so an unedited document keeps it; elements get a new
  // sequence in its place and never go into it.
  const bool other_kind = seq && seq->Kind != y::Kind::Sequence;
  if (other_kind && n == 0 && list.Len() == 0) return value_node;
  const std::vector<NodePtr>& existing = seq && !other_kind ? seq->Content : kNoItems;
  const std::size_t old = list.Len();
  // The target's nodes, indexed once.
  NodePositions by_node;
  for (std::size_t i = 0; i < old; ++i)
    if (NodePtr tn = TargetNode(list.Index(i))) by_node.Add(tn.get(), i);
  // Where each source element's target comes from: a position of the target list, or none
  // (a new instance); the node it starts from; whether it stays in the list.
  constexpr std::size_t kNew = static_cast<std::size_t>(-1);
  struct Element {
    std::size_t from = kNew;
    NodePtr node, result;
    bool has_root = false, paired = false, kept = false;
  };
  std::vector<Element> elems(n);
  std::vector<char> target_taken(old, 0);
  NodeSet nodes_taken;
  auto take_node = [&](std::size_t i) -> NodePtr {
    if (i >= existing.size() || !existing[i] || !nodes_taken.Insert(existing[i].get())) return nullptr;
    return existing[i];
  };
  // First the elements that have a node of their own, by identity.
  for (std::size_t j = 0; j < n; ++j) {
    NodePtr root = SourceRoot(source.Index(j));
    if (!root) continue;
    Element& e = elems[j];
    e.has_root = true;
    std::optional<std::size_t> at = by_node.Find(root.get());
    if (!at || target_taken[*at]) continue;
    target_taken[*at] = 1;
    e.from = *at;
    e.node = take_node(*at);
    e.paired = true;
  }
  // Then the others, by position, where that position is still free.
  bool in_place = n == old;
  for (std::size_t j = 0; j < n; ++j) {
    Element& e = elems[j];
    if (!e.paired) {
      if (!e.has_root && j < old && !target_taken[j]) {
        target_taken[j] = 1;
        e.from = j;
      }
      e.node = take_node(j);
    }
    in_place = in_place && e.from == j;
  }
  // Every element paired with the target element at its own position (the usual sync of an
  // unreordered list): the elements are synced where they are, without copies.
  std::vector<AnyValue> slots;
  if (!in_place) {
    slots.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      if (elems[j].from != kNew) slots[j] = list.Index(elems[j].from).Copy();
      else slots[j] = elem_type.Kind() == Kind::Optional ? AnyValue::Zero(elem_type) : CreateInstance(elem_type);
    }
  }
  std::size_t kept = 0;
  NodeSet placed;
  for (std::size_t j = 0; j < n; ++j) {
    Result<NodePtr> r =
        SyncAny(ctx, source.Index(j), in_place ? list.Index(j) : slots[j].Ref(), elems[j].node, false, {});
    if (!r) return r;
    if (!*r) continue;  // an absent element is dropped
    NodePtr& node = elems[j].result = std::move(*r);
    if (!placed.Insert(node.get())) node = std::make_shared<y::Node>(*node);
    elems[j].kept = true;
    ++kept;
  }
  if (in_place && kept < n) {
    slots.resize(n);
    for (std::size_t j = 0; j < n; ++j)
      if (elems[j].kept) slots[j] = list.Index(j).Copy();
  }
  if (!in_place || kept < n) {
    if (Error err = list.Resize(0)) return Fail(err);
    for (std::size_t j = 0; j < n; ++j) {
      if (!elems[j].kept) continue;
      AnyRef slot = list.Append();
      if (Error err = slot.Set(slots[j])) return Fail(err);
    }
  }
  // Every item is the one already at its place: the sequence stays as it is.
  bool same = seq && !other_kind && kept == n && seq->Content.size() == n;
  for (std::size_t j = 0; same && j < n; ++j) same = elems[j].result == seq->Content[j];
  if (same) return value_node;
  std::vector<NodePtr> out;
  out.reserve(kept);
  for (Element& e : elems)
    if (e.kept) out.push_back(std::move(e.result));
  return yml::CreateOrUpdateSliceNode(ctx, std::move(out), other_kind ? nullptr : value_node);
}

// --- ordered maps

Error SyncSequencedMap(const Context& ctx, const SeqMap::Ops& ops, void* view, AnyRef source, MappingEditor& mapping) {
  ops.Init(view);
  AnyRef src = Underlying(source);
  const SeqMap::Ops* from = src.Valid() ? src.Type().Ops<SeqMap>(true) : nullptr;
  if (!from) return Errorf("SyncSequencedMapChanges expected model to be a MapGetter, got %s", TypeName(source));
  const TypeInfo* key_type = ops.GetKeyType(view);
  const TypeInfo* value_type = ops.GetValueType(view);
  if (!key_type || !value_type) return Errorf("not implemented");
  const bool in_place = ops.SlotUntyped && key_type->Kind() == Kind::String;
  bool had_entries = false;
  std::vector<std::string> seen;  // the keys stored, each once
  Error failure;
  // The source's key texts, read the first time a renamed entry is looked for.
  std::optional<std::unordered_set<std::string>> source_keys;
  auto in_source = [&](const std::string& text) {
    if (!source_keys) {
      source_keys.emplace();
      from->KeysAny(src.Address())([&](const AnyValue& k) {
        source_keys->insert(utils::AnyToString(k.Ref()));
        return true;
      });
    }
    return source_keys->contains(text);
  };
  auto entry = [&](AnyRef key, AnyRef value) -> bool {
    had_entries = true;
    std::string text = utils::AnyToString(key);
    // An entry the target has already, in a map keyed by text, is synced in its own slot;
    // others (new keys, which may be entries renamed) through a copy of the value that is
    // stored back.
    AnyRef slot;
    if (in_place) {
      const std::int64_t len = ops.Len(view);
      // The source is walked in entry order, which is usually the target's.
      slot = ops.SlotUntyped(view, text, seen.size());
      if (slot.Valid() && ops.Len(view) > len) {
        AnyValue made = AnyValue::Zero(*key_type);
        if (!made.Ref().SetText(text)) ops.DeleteAny(view, made);
        slot = AnyRef();
      }
    }
    AnyValue k, work;
    std::optional<std::size_t> renamed_at;
    AnyValue old_key;
    Entry e = mapping.Find(text);
    if (!slot.Valid()) {
      k = key.Copy();
      if (&key.Type() != key_type) {
        AnyValue converted = AnyValue::Zero(*key_type);
        if (key_type->Kind() == Kind::String && !converted.Ref().SetText(text)) k = std::move(converted);
      }
      auto [current, found] = ops.GetAny(view, k);
      // A new key whose value still stands in the mapping under a key that the source no longer
      // has is that entry renamed: it keeps its pair, its nodes and its place, and only the key
      // text changes.
      if (!found && !e.found)
        if (NodePtr root = SourceRoot(value))
          if ((renamed_at = mapping.ClaimPairOfValue(root.get(), [&](const std::string& t) { return !in_source(t); }))) {
            e = mapping.PairAt(*renamed_at);
            const std::string old_text = e.key->Value;
            ops.KeysAny(view)([&](const AnyValue& tk) {
              if (utils::AnyToString(tk.Ref()) != old_text) return true;
              old_key = tk;
              return false;
            });
            if (!old_key.Empty()) {
              auto got = ops.GetAny(view, old_key);
              current = std::move(got.first);
              found = got.second;
            }
          }
      work = found ? std::move(current) : AnyValue::Zero(*value_type);
      slot = work.Ref();
    }
    MergeGuard merged;
    Result<NodePtr> r = SyncAny(ctx, value, slot, merged.Begin(e, slot), false, text);
    if (!r) {
      failure = r.error();
      return false;
    }
    if (!*r) return true;  // an absent value: the key goes below
    const NodePtr node = merged.End(*r, value, slot);
    if (renamed_at) {
      mapping.Rekey(*renamed_at, text);
      e = mapping.PairAt(*renamed_at);
      // The core entry takes the new key in its place too (else it is appended, and the old
      // key goes with the keys the source lacks).
      if (!old_key.Empty() && ops.RenameAny) ops.RenameAny(view, old_key, k);
    }
    NodePtr key_node = KeyNode(ctx, text, e.own ? e.key : nullptr);
    mapping.Put(text, key_node, node);
    if (e.found && !e.own)
      if (AnyRef p = Pointee(slot); p.Valid() && p.Kind() == Kind::Record)
        if (CompactNodePtr* k_slot = p.FieldByName("KeyNode").As<CompactNodePtr>(); k_slot && PropertyValueNode(slot))
          *k_slot = key_node;
    if (!work.Empty()) ops.SetAny(view, k, work);
    seen.push_back(std::move(text));
    return true;
  };
  bool walked = false;
  if (from->WalkRefs) walked = from->WalkRefs(src.Address(), entry);
  if (failure) return failure;
  if (!walked) {
    had_entries = false;
    from->AllUntyped(src.Address())([&](const AnyValue& k, const AnyValue& v) {
      AnyValue vv = v;
      return entry(k.Ref(), vv.Ref());
    });
    if (failure) return failure;
  }
  // Keys that the target has beyond those stored go; usually there are none.
  if (ops.Len(view) != static_cast<std::int64_t>(seen.size())) {
    const std::unordered_set<std::string_view> stored(seen.begin(), seen.end());
    std::vector<AnyValue> gone;
    std::unordered_set<std::string> gone_texts;
    ops.KeysAny(view)([&](const AnyValue& k) {
      std::string text = utils::AnyToString(k.Ref());
      if (!stored.contains(text)) {
        gone.push_back(k);
        gone_texts.insert(std::move(text));
      }
      return true;
    });
    for (const AnyValue& k : gone) ops.DeleteAny(view, k);
    mapping.DeleteAll(gone_texts);
  }
  if (!had_entries && !mapping.Mapping()) {
    auto empty = std::make_shared<y::Node>();
    empty->Kind = y::Kind::Mapping;
    mapping.Adopt(std::move(empty));
  }
  return {};
}

// --- extensions

Error SyncExtensions(const Context& ctx, AnyRef source, AnyRef target, MappingEditor& mapping) {
  AnyRef src = Underlying(source);
  if (!src.Valid()) return {};
  const SeqMap::Ops* from = src.Type().Ops<SeqMap>(true);
  if (!from || from->GetValueType(src.Address()) != &rf::TypeOf<NodePtr>())
    return Errorf("expected ExtensionSourceIterator, got %v", src.Type().Name());
  auto* slot = target.As<std::shared_ptr<CoreExtMap>>();
  if (!slot) return Errorf("expected ExtensionCoreMap, got %v", TypeName(target));
  if (!*slot) *slot = std::make_shared<CoreExtMap>();
  CoreExtMap& core = **slot;
  core.Init();
  // The source's keys are distinct and each is stored into the core map: when the core holds
  // as many entries as were stored, and none was emptied, no key is gone.
  std::size_t stored = 0;
  bool emptied = false;
  Error failure;
  from->AllUntyped(src.Address())([&](const AnyValue& k, const AnyValue& v) {
    std::string key = utils::AnyToString(k.Ref());
    const NodePtr* given = v.Ref().As<NodePtr>();
    NodePtr node = given ? *given : nullptr;
    ++stored;
    auto [entry, found] = core.Get(key);
    NodePtr place;
    if (!node) {
      emptied = true;
      entry.Value = nullptr;
      core.Set(key, std::move(entry));
      return true;
    }
    if (found) {
      if (node != entry.Value) {
        entry.Value = node;
        if (entry.ValueNode && entry.ValueNode->Kind == y::Kind::Alias) entry.ValueNode->SetAlias(node);
        else entry.ValueNode = node;
      }
      NodePtr value_node = entry.ValueNode;
      Result<SyncedNodes> r = entry.SyncValue(ctx, key, AnyRef::Of(value_node));
      if (!r) {
        failure = r.error();
        return false;
      }
      entry.KeyNode = r->KeyNode;
      entry.ValueNode = r->ValueNode;
      entry.Value = yml::ResolveAlias(r->ValueNode);
      place = r->ValueNode;
    } else {
      entry = Node<NodePtr>{.Key = key, .KeyNode = yml::CreateOrUpdateKeyNode(ctx, key, nullptr), .Value = node,
                            .ValueNode = node, .Present = false};
      place = node;
    }
    NodePtr key_node = std::move(entry.KeyNode);
    mapping.Put(key, key_node, place);
    entry.KeyNode = std::move(key_node);
    core.Set(key, std::move(entry));
    return true;
  });
  if (failure) return failure;
  if (emptied || core.Len() != static_cast<std::int64_t>(stored)) {
    std::unordered_set<std::string> seen;
    from->AllUntyped(src.Address())([&](const AnyValue& k, const AnyValue&) {
      seen.insert(utils::AnyToString(k.Ref()));
      return true;
    });
    std::unordered_set<std::string> gone;
    core.All()([&](const std::string& key, const Node<NodePtr>& entry) {
      if (!entry.Value || !seen.contains(key)) gone.insert(key);
      return true;
    });
    for (const std::string& key : gone) core.Delete(key);
    mapping.DeleteAll(gone);
  }
  if (const auto* link = src.Type().Ops<ExtensionMap>(true)) link->SetCore(src.Address(), target);
  return {};
}

// --- records

// Whether a high-level value holds nothing that would be written: no scalar other than its
// zero value, no list or map entry, no reference that leads to any. The `Model` base of a
// model (its core copy and caches) and private fields do not count.
// Whether a high-level value is what reading leaves for a value it could not take: no value, an
// empty reference, text, list or map, or the zero of a plain scalar (`zero`). Anything held
// inside a reference counts as given.
bool LeftUnread(AnyRef v, const AnyValue* zero) {
  if (!v.Valid()) return true;
  if (zero) return v.Type().Equal(v.Address(), zero->Ref().Address());
  switch (v.Kind()) {
    case Kind::Optional:
      return !RefHas(v);
    case Kind::Any:
      return v.HeldAny() == nullptr;
    case Kind::List:
    case Kind::Map:
      return v.Len() == 0;
    case Kind::String:
      return v.Text().empty();
    default:
      return false;
  }
}

bool HoldsNothing(AnyRef v, int depth = 0) {
  if (!v.Valid()) return true;
  if (depth > 64) return false;
  switch (v.Kind()) {
    case Kind::Optional:
      return !RefHas(v) || HoldsNothing(RefElem(v), depth + 1);
    case Kind::Any: {
      AnyValue* held = v.HeldAny();
      return !held || HoldsNothing(held->Ref(), depth + 1);
    }
    case Kind::List:
    case Kind::Map:
      return v.Len() == 0;
    case Kind::Array:
      for (std::size_t i = 0; i < v.Len(); ++i)
        if (!HoldsNothing(v.Index(i), depth + 1)) return false;
      return true;
    case Kind::Bool:
      return !v.Bool();
    case Kind::String:
      return v.Text().empty();
    case Kind::Record: {
      if (const auto* ops = v.Type().Ops<SeqMap>(true); ops && ops->Len(v.Address()) > 0) return false;
      for (const rf::FieldInfo& f : v.Type().Fields()) {
        if (!f.Exported() || (f.Embedded() && f.Type().Offers<CoreSetter>())) continue;
        if (!HoldsNothing(v.Field(f.Index()), depth + 1)) return false;
      }
      return true;
    }
    default:
      if (rf::IsSignedInt(v.Kind())) return v.Int() == 0;
      if (rf::IsUnsignedInt(v.Kind())) return v.Uint() == 0;
      if (rf::IsFloat(v.Kind())) return v.Float() == 0;
      return false;
  }
}

Result<NodePtr> SyncChanges(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node) {
  if (!source.Valid()) return Fail(Errorf("syncChanges expected source to be a pointer, got %s", KindOf(source)));
  if (!target.Valid()) return Fail(Errorf("syncChanges expected target to be a pointer, got %s", KindOf(target)));
  if (IsEmptyRef(source)) return Fail(Errorf("not implemented"));
  if (IsEmptyRef(target) && !EmplaceInstance(target).Valid())
    return Fail(Errorf("cannot make a new %s", target.Type().Elem()->Name()));
  AnyRef s = Underlying(source);
  AnyRef t = Underlying(target);
  if (!s.Valid() || s.Kind() != Kind::Record)
    return Fail(Errorf("syncChanges expected `struct`, got `%s`", TypeName(source)));
  if (!t.Valid() || t.Kind() != Kind::Record)
    return Fail(Errorf("SyncChanges expected target to implement CoreModeler, got %s", TypeName(target)));
  const Plan& plan = PlanOf(s.Type(), t.Type());
  char* sb = static_cast<char*>(s.Address());
  char* tb = static_cast<char*>(t.Address());
  // Both records were last touched long ago and a wide one spans many cache lines: ask for
  // all of them at once, so that they arrive together instead of one miss per field.
  for (std::size_t line = 0; line < s.Type().Size(); line += 64) __builtin_prefetch(sb + line);
  for (std::size_t line = 0; line < t.Type().Size(); line += 64) __builtin_prefetch(tb + line);
  // Likewise the key and value nodes of the mapping, which the properties compare and keep.
  if (const y::Node* m = value_node ? y::ResolveAlias(value_node.get()) : nullptr; m && m->Kind == y::Kind::Mapping) {
    const std::size_t count = std::min<std::size_t>(m->Content.size(), 64);
    for (std::size_t i = 0; i < count; ++i) __builtin_prefetch(m->Content[i].get());
  }
  // Most properties of a wide record are absent on both sides: a first pass passes over them
  // and asks for what the others point to (their property nodes and high-level values), so
  // that those arrive together too.
  constexpr std::size_t kInline = 96;
  std::uint16_t inline_active[kInline];
  std::vector<std::uint16_t> more_active;
  std::uint16_t* active = inline_active;
  if (plan.fields.size() > kInline) {
    more_active.resize(plan.fields.size());
    active = more_active.data();
  }
  std::size_t active_count = 0;
  // A property held by reference that is empty on both sides is passed over only while the
  // mapping is the one the record was read from or last written to (or there is none): then
  // the mapping has no such key either. Written into another mapping (a reference turned from
  // its `$ref` form to the inline one), every property is visited, so that a key of that
  // mapping the record does not hold goes, as it goes for a property held inline.
  const bool pass_over_absent = !value_node || (plan.core && plan.core->GetRootNode(tb) == value_node);
  for (const Plan::Probe& p : plan.probes) {
    if (!pass_over_absent && p.mode != Plan::Probe::Mode::Always) {
      active[active_count++] = p.field;
      continue;
    }
    if (p.mode == Plan::Probe::Mode::Word) {
      std::uint64_t target_word, source_word;
      std::memcpy(&target_word, tb + p.target_at, sizeof target_word);
      std::memcpy(&source_word, sb + p.source_at, sizeof source_word);
      target_word &= p.target_mask;
      source_word &= p.source_mask;
      if ((target_word | source_word) == 0) continue;
      // A pointer's word is its element's address: ask for it now.
      if (target_word && p.target_mask == ~std::uint64_t{0}) __builtin_prefetch(reinterpret_cast<const void*>(target_word));
      if (source_word && p.source_mask == ~std::uint64_t{0}) __builtin_prefetch(reinterpret_cast<const void*>(source_word));
    } else if (p.mode == Plan::Probe::Mode::Ask) {
      const Plan::Field& f = plan.fields[p.field];
      if (!f.target_has(tb + f.target_offset) && !f.source_has(sb + f.source_offset)) continue;
    }
    active[active_count++] = p.field;
  }
  MappingEditor mapping(ctx, value_node);
  bool valid = true;
  for (std::size_t a = 0; a < active_count; ++a) {
    const Plan::Field& f = plan.fields[active[a]];
    char* const slot_at = tb + f.target_offset;
    char* const from_at = f.source_offset >= 0 ? sb + f.source_offset : nullptr;
    AnyRef slot(slot_at, *f.target_type);
    AnyRef from = from_at ? AnyRef(from_at, *f.source_type) : AnyRef();
    if (f.what == Plan::What::EmbeddedMap) {
      if (IsEmptyRef(slot)) EmplaceInstance(slot);
      AnyRef view = Pointee(slot);
      const SeqMap::Ops* ops = view.Valid() ? view.Type().Ops<SeqMap>(true) : nullptr;
      if (!ops) continue;
      if (Error err = SyncSequencedMap(ctx, *ops, view.Address(), from, mapping)) return Fail(err);
      continue;
    }
    if (f.what == Plan::What::Extensions) {
      if (Error err = SyncExtensions(ctx, from, slot, mapping)) return Fail(err);
      continue;
    }
    if (!f.mutator) return Fail(Errorf("syncChanges expected NodeMutator, got %s", f.target_type->Name()));
    if (IsEmptyRef(slot) && !EmplaceInstance(slot).Valid())
      return Fail(Errorf("cannot make a new %s", f.target_type->Elem()->Name()));
    AnyRef property = Pointee(slot);
    if ((f.zero || f.absent_when_empty) && mapping.Mapping()) {
      // A plain value left at zero, or a record held by value that holds nothing, for a
      // property the document does not have stays absent: reading gives just that for an
      // absent property, so it was not edited.
      const char* pb = static_cast<const char*>(property.Address());
      if (!*reinterpret_cast<const bool*>(pb + f.present) &&
          !*reinterpret_cast<const CompactNodePtr*>(pb + f.value_node) &&
          (f.zero ? f.source_type->Equal(from.Address(), f.zero->Ref().Address()) : HoldsNothing(from))) {
        if (f.required) valid = false;
        continue;
      }
    }
    if (f.read_present >= 0 && mapping.Mapping()) {
      // A value the model could not hold (its read gave a finding and left the property
      // without a value) is written as the document had it, until the caller gives the
      // property a value.
      const char* pb = static_cast<const char*>(property.Address());
      const CompactNodePtr& read = *reinterpret_cast<const CompactNodePtr*>(pb + f.read_value_node);
      // A list read from a sequence took the value, though some item gave a finding: an empty
      // list there is the caller's edit (its last item removed), not a value left unread.
      const bool took_list = from.Valid() && from.Kind() == Kind::List && read &&
                             read->Kind == support::yaml::Kind::Sequence;
      if (read && !took_list && !*reinterpret_cast<const bool*>(pb + f.read_present) &&
          LeftUnread(from, f.zero.get())) {
        if (Entry e = mapping.Find(f.key); e.found && e.own && e.value == read) {
          if (f.required) valid = false;
          continue;
        }
      }
    }
    if (f.list_value >= 0 && from.Len() == 0) {
      // A plain list has no absent state of its own: empty, for a property without a node
      // (not read from the document, nor written before), it stands for an absent list, as
      // reading gives one. A list that stands in a map or another list, or that a node or
      // `Present` marks as there, is written even when empty.
      char* pb = static_cast<char*>(property.Address());
      if (!*reinterpret_cast<const bool*>(pb + f.present) &&
          !*reinterpret_cast<const CompactNodePtr*>(pb + f.value_node)) {
        if (AnyRef list = Pointee(AnyRef(pb + f.list_value, *f.list_value_type)); list.Valid()) list.Reset();
        if (mapping.Mapping()) mapping.Delete(f.key);
        if (f.required) valid = false;
        continue;
      }
    }
    if (f.key_text >= 0)
      if (auto& k = *reinterpret_cast<KeyText*>(static_cast<char*>(property.Address()) + f.key_text); k.empty())
        k = KeyText::Lasting(f.key);
    MergeGuard merged;
    const bool through_merge = mapping.HasMerges();
    if (through_merge) merged.Begin(mapping.Find(f.key), property);
    Result<SyncedNodes> r = f.mutator->SyncValue(property.Address(), ctx, f.key, from);
    if (!r) return Fail(r.error());
    if (through_merge) r->ValueNode = merged.End(r->ValueNode, from, property);
    if (r->ValueNode) {
      NodePtr key_node = r->KeyNode;
      mapping.Put(f.key, key_node, r->ValueNode);
      if (through_merge)
        if (auto* k_slot = property.FieldByName("KeyNode").As<CompactNodePtr>()) *k_slot = key_node;
      f.mutator->SetPresent(property.Address(), true);
    } else {
      mapping.Delete(f.key);
      f.mutator->SetPresent(property.Address(), false);
    }
    if (valid && f.required && !r->ValueNode) valid = false;
  }
  NodePtr node = mapping.Mapping();
  if (!node) {
    node = std::make_shared<y::Node>();
    node->Kind = y::Kind::Mapping;
    node->Tag = "!!map";
    node->Style = y::Style::Flow;
  }
  if (!plan.core) return Fail(Errorf("SyncChanges expected target to implement CoreModeler, got %s", t.Type().Name()));
  plan.core->SetRootNode(t.Address(), node);
  if (plan.setter) plan.setter->SetCoreAny(s.Address(), t);
  plan.core->SetValid(t.Address(), valid, true);
  return node;
}

// Whether the high-level record `model`, to be synced into the core record `target` from
// `value_node`, can be passed over: the pass found it and all it holds unchanged, and both the
// target and the model's own core (the same record, or a copy of it) stand for that node.
bool PassOver(const AnyRef& model, const AnyRef& target, const NodePtr& value_node) {
  if (!detail::UnchangedInPass(model)) return false;
  const auto* root = OpsOf(target.Type()).root;
  if (!root || root->GetRootNode(target.Address()) != value_node) return false;
  const TypeInfo* core_type = nullptr;
  const void* own = detail::OwnCore(model, &core_type);
  if (!own) return false;
  if (own == target.Address()) return true;
  const auto* own_root = OpsOf(*core_type).root;
  return own_root && own_root->GetRootNode(own) == value_node;
}

Result<NodePtr> SyncAny(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node, bool skip_hook,
                        std::string_view key) {
  if (!target.Valid())
    return Fail(Errorf("SyncValue expected target to be a pointer, got %s", KindOf(target)));
  AnyRef src = Innermost(source);
  AnyRef handle = DerefInit(target, source);
  if (!src.Valid() || IsEmptyRef(src) || (src.Kind() == Kind::Any && !src.HeldAny())) {
    if (AnyRef p = Pointee(handle); p.Valid()) p.Reset();
    return NodePtr();
  }
  AnyRef pointee = Pointee(handle);
  if (pointee.Valid()) {
    if (const auto* mutator = OpsOf(pointee.Type()).mutator) {
      Result<SyncedNodes> r = mutator->SyncValue(pointee.Address(), ctx, key, source);
      if (!r) return Fail(r.error());
      return r->ValueNode;
    }
  }
  AnyRef u = Underlying(src);
  if (!u.Valid()) {
    if (pointee.Valid()) pointee.Reset();
    return NodePtr();
  }
  const TypeInfo& t = BaseType(&handle.Type());
  if (u.Kind() != t.Kind())
    return Fail(Errorf("SyncValue expected target to be %s, got %s", rf::KindName(u.Kind()), rf::KindName(t.Kind())));
  switch (u.Kind()) {
    case Kind::List:
    case Kind::Array:
      return SyncArraySlice(ctx, u, handle, value_node);
    case Kind::Map:
      return Fail(Errorf("not implemented"));
    case Kind::Record: {
      if (auto* slot = handle.As<NodePtr>()) {
        const NodePtr* given = src.As<NodePtr>();
        NodePtr node = given ? *given : std::make_shared<y::Node>(*u.As<y::Node>());
        // An unchanged copy keeps the node of the tree.
        if (*slot && node != *slot && yml::EqualNodes(*slot, node)) {
          if (given) *const_cast<NodePtr*>(given) = *slot;
          return value_node ? value_node : *slot;
        }
        *slot = node;
        return node;
      }
      if (!pointee.Valid()) return Fail(Errorf("cannot make a new %s", t.Name()));
      // A model that the pass found unchanged, with all it holds, is passed over where its core
      // stands for the node it is synced into: a sync would write what is there already.
      if (value_node && PassOver(u, pointee, value_node)) return value_node;
      Result<NodePtr> synced = [&]() -> Result<NodePtr> {
        if (!skip_hook) {
          const SyncOps& ops = OpsOf(pointee.Type());
          if (ops.hook) return ops.hook->SyncChanges(pointee.Address(), ctx, src, value_node);
          const auto* map = ops.map;
          if (map && !ops.core_modeler) {
            MappingEditor mapping(ctx, value_node);
            if (Error err = SyncSequencedMap(ctx, *map, pointee.Address(), src, mapping)) return Fail(err);
            return mapping.Mapping();
          }
        }
        return SyncChanges(ctx, src, pointee, value_node);
      }();
      // Synced: the model's state is what its core and nodes hold now.
      if (synced) detail::RecordModelCheck(u);
      return synced;
    }
    default: {
      if (&u.Type() != &t && u.Kind() == Kind::String && t.Kind() == Kind::String) {
        // A named text type into plain text (or the other way): compared and stored as text,
        // without a converted copy.
        if (IsEmptyRef(handle) && !EmplaceInstance(handle).Valid()) return Fail(Errorf("cannot make a new %s", t.Name()));
        AnyRef store = Pointee(handle);
        const std::string_view text = u.Text();
        const bool unchanged = &store.Type() == &t && store.Text() == text;
        if (!unchanged)
          if (Error err = store.SetText(text)) return Fail(err);
        if (value_node && (ReadsAs(value_node, store) || (unchanged && yml::IsCollectionNode(value_node)))) return value_node;
        NodePtr node = yml::CreateOrUpdateScalarNode(ctx, store, value_node);
        if (!node) return Fail(Errorf("cannot encode %s", t.Name()));
        return node;
      }
      AnyValue converted;
      AnyRef value = u;
      if (&u.Type() != &t) {
        converted = AnyValue::Zero(t);
        if (Error err = Convert(u, converted.Ref())) return Fail(err);
        value = converted.Ref();
      }
      if (IsEmptyRef(handle) && !EmplaceInstance(handle).Valid()) return Fail(Errorf("cannot make a new %s", t.Name()));
      AnyRef store = Pointee(handle);
      // An unchanged value is not written again.
      const bool unchanged = &store.Type() == &value.Type() && store.Type().Equal(store.Address(), value.Address());
      if (!unchanged)
        if (Error err = store.Set(value)) return Fail(err);
      // A node that already reads as the value keeps its text, tag and style; so does the
      // collection of an unchanged value, which read as none (a finding said so).
      if (value_node && (ReadsAs(value_node, value) || (unchanged && yml::IsCollectionNode(value_node)))) return value_node;
      NodePtr node = yml::CreateOrUpdateScalarNode(ctx, value, value_node);
      if (!node) return Fail(Errorf("cannot encode %s", t.Name()));
      return node;
    }
  }
}

}  // namespace syncing

namespace detail {

Result<SyncedNodes> SyncProperty(const Context& ctx, std::string_view key, AnyRef value, AnyRef self) {
  struct Shape {
    std::ptrdiff_t key, key_node, value, value_node;
    const TypeInfo* value_type;
  };
  static auto* shapes = new TypeTable<Shape>();
  // Every property synced asks for its shape: the table's per-thread cache answers.
  const Shape& s = shapes->GetCached(self.Type(), [](const TypeInfo& t) {
    auto out = std::make_unique<Shape>();
    out->key = t.FieldByName("Key")->Offset();
    out->key_node = t.FieldByName("KeyNode")->Offset();
    out->value = t.FieldByName("Value")->Offset();
    out->value_node = t.FieldByName("ValueNode")->Offset();
    out->value_type = &t.FieldByName("Value")->Type();
    return out;
  });
  char* base = static_cast<char*>(self.Address());
  // A key that already has the text stays as it is: a key read from the document refers to
  // its field table's text, and rewriting it would give every property a heap copy.
  if (auto& k = *reinterpret_cast<KeyText*>(base + s.key); k != key) k = KeyText(key);
  auto& key_node = *reinterpret_cast<CompactNodePtr*>(base + s.key_node);
  // An element of a list has no key: it gets no key node (as reading gives it none), where a
  // blank one would cost a node per element on every sync.
  if ((!key.empty() || key_node) && !syncing::KeyHasText(key_node.get(), key))
    key_node = yml::CreateOrUpdateKeyNode(ctx, key, key_node);
  auto& value_node = *reinterpret_cast<CompactNodePtr*>(base + s.value_node);
  Result<NodePtr> r =
      syncing::SyncAny(ctx, value, AnyRef(base + s.value, *s.value_type), value_node.shared(), false, {});
  if (!r) return syncing::Fail(r.error());
  syncing::Store(value_node, *r);
  return SyncedNodes{key_node.shared(), value_node.shared()};
}

}  // namespace detail

Result<NodePtr> SyncValue(const Context& ctx, AnyRef source, AnyRef target, const NodePtr& value_node,
                          bool skip_hook) {
  return syncing::SyncAny(ctx, source, target, value_node, skip_hook, {});
}

Result<NodePtr> Sync(const Context& ctx, AnyRef model) {
  using namespace syncing;
  AnyRef m = Underlying(model);
  if (!m.Valid()) return Fail(Errorf("nil model"));
  const auto* access = m.Type().Ops<CoreAccessor>(true);
  if (!access) return Fail(Errorf("core model does not implement CoreModeler"));
  AnyRef core = access->GetCore(m.Address());
  const auto* modeler = core.Valid() ? core.Type().Ops<CoreModeler>(true) : nullptr;
  if (!modeler) return Fail(Errorf("core model does not implement CoreModeler"));
  Context inner = ctx;
  if (std::shared_ptr<yml::Config> config = modeler->GetConfig(core.Address())) inner = yml::ContextWithConfig(ctx, config);
  // Which models changed since they were last read or written (sync_check.h): only those, and
  // the models on their way, are synced.
  detail::UnchangedPass pass(m);
  return SyncAny(inner, m, core, modeler->GetRootNode(core.Address()), false, {});
}

}  // namespace openapi::marshaller
