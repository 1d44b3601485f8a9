#include "openapi/marshaller/unmarshaller.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/scalar_at_once.h"
#include "openapi/marshaller/type_table.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/reflect/codec.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/decode.h"
#include "support/yaml/hard_error.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::AnyValue;
using rf::Kind;
using rf::TypeInfo;
using support::Error;
using support::Errorf;
using y::CompactNodePtr;
using y::NodePtr;
using SeqMap = interfaces::SequencedMapInterface;

namespace {

// ---------------------------------------------------------------------------------------
// Parent names, built only when a finding needs one.

struct Parent {
  const Parent* up = nullptr;
  std::string_view part;
  std::int64_t index = -1;  // a list position instead of `part`

  // Walks up once and writes the parts top down: no recursion and no text made per position.
  void AppendTo(std::string& out) const {
    constexpr std::size_t kChain = 32;
    const Parent* chain[kChain];
    std::size_t n = 0;
    const Parent* p = this;
    for (; p && n < kChain; p = p->up) chain[n++] = p;
    if (p) {  // a chain deeper than the buffer: its upper part first
      p->AppendTo(out);
      out += '.';
    }
    while (n > 0) {
      const Parent& at = *chain[--n];
      if (at.index >= 0) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, at.index);
        out.append(digits, written.ptr);
      } else {
        out += at.part;
      }
      if (n > 0) out += '.';
    }
  }
  std::string str() const {
    std::string out;
    AppendTo(out);
    return out;
  }
};

// ---------------------------------------------------------------------------------------
// How a type is read, decided once per type description.

enum class Way : std::uint8_t {
  NodePtrSlot,   // a reference to a YAML node: kept as it stands
  NodeRecord,    // a YAML node record: a copy
  Property,      // a property node
  Hook,          // reads itself
  SequencedMap,  // an ordered map
  Record,        // a record (a core model or a plain record), through unmarshalMapping
  List,
  Scalar,
  PlainMap,  // a map: refused by unmarshalMapping
};

struct ModelPlan;
struct Plan;
const Plan& PlanFor(const TypeInfo& type);

// The layout of a Node<T> as the reader fills it directly.
struct PropertyLayout {
  bool direct = false;
  std::ptrdiff_t key = 0, key_node = 0, value = 0, value_node = 0, present = 0;
  const TypeInfo* value_type = nullptr;
};

struct Plan {
  const TypeInfo* type = nullptr;
  const TypeInfo* target = nullptr;  // with one optional level removed
  Way way = Way::Scalar;
  bool optional = false;
  bool core = false;           // the target is a core model (first member CoreModel)
  bool embedded_map = false;   // a core model that is an ordered map too
  const NodeMutator::Ops* mutator = nullptr;
  const Unmarshallable::Ops* hook = nullptr;
  const SeqMap::Ops* seqmap = nullptr;
  // An optional type's reference operations, and whether a new element may be made in place
  // with them (what `EmplaceInstance` does for an element without a constructor of its own).
  const rf::detail::OptionalOps* opt = nullptr;
  bool emplace_in_place = false;
  PropertyLayout property;
  // The tags a node of the expected kind may carry, for the kind check of lists, records,
  // maps and scalars (empty: any), as node texts: a standard tag is one text shared by the
  // process, so that a parsed node's tag matches by its pointer.
  std::vector<y::CompactText> tag_texts;
  const std::string* first_tag = nullptr;  // the first of them (null: none)
  // A union of two alternatives: its sides, read here where that settles at once.
  const Alternatives::Ops* alternatives = nullptr;
  // Filled on first use (records refer to themselves).
  mutable std::atomic<const Plan*> elem{nullptr};
  mutable std::atomic<const Plan*> value_plan{nullptr};
  mutable std::atomic<const Plan*> left_plan{nullptr};
  mutable std::atomic<const Plan*> right_plan{nullptr};
  mutable std::atomic<const ModelPlan*> model{nullptr};

  const Plan& Elem() const { return Cached(elem, *target->Elem()); }
  const Plan& Value() const { return Cached(value_plan, *property.value_type); }
  // The plans of a union's two property nodes, of the types `sides` gives.
  const Plan& Left(const Alternatives::Sides& sides) const { return Cached(left_plan, sides.left.Type()); }
  const Plan& Right(const Alternatives::Sides& sides) const { return Cached(right_plan, sides.right.Type()); }
  const ModelPlan& Model() const;

 private:
  static const Plan& Cached(std::atomic<const Plan*>& slot, const TypeInfo& type) {
    const Plan* p = slot.load(std::memory_order_acquire);
    if (!p) {
      p = &PlanFor(type);
      slot.store(p, std::memory_order_release);
    }
    return *p;
  }
};

bool IsCoreRecord(const TypeInfo& t) {
  return t.Kind() == Kind::Record && t.NumFields() > 0 && t.Field(0).Embedded() &&
         &t.Field(0).Type() == &rf::TypeOf<CoreModel>() && t.Field(0).Offset() == 0;
}

PropertyLayout LayoutOf(const TypeInfo& t) {
  PropertyLayout l;
  const rf::FieldInfo* key = t.FieldByName("Key");
  const rf::FieldInfo* key_node = t.FieldByName("KeyNode");
  const rf::FieldInfo* value = t.FieldByName("Value");
  const rf::FieldInfo* value_node = t.FieldByName("ValueNode");
  const rf::FieldInfo* present = t.FieldByName("Present");
  if (!key || !key_node || !value || !value_node || !present) return l;
  if (&key->Type() != &rf::TypeOf<KeyText>() || &key_node->Type() != &rf::TypeOf<CompactNodePtr>() ||
      &value_node->Type() != &rf::TypeOf<CompactNodePtr>() || &present->Type() != &rf::TypeOf<bool>())
    return l;
  l = {true, key->Offset(), key_node->Offset(), value->Offset(), value_node->Offset(), present->Offset(), &value->Type()};
  return l;
}

constexpr std::string_view kMappingTags[] = {"!!map"};
constexpr std::string_view kSequenceTags[] = {"!!seq"};

std::unique_ptr<Plan> BuildPlan(const TypeInfo& type) {
  auto p = std::make_unique<Plan>();
  p->type = &type;
  p->optional = type.Kind() == Kind::Optional;
  p->target = &type.Deref();
  const TypeInfo& t = *p->target;
  p->mutator = type.Ops<NodeMutator>(true);
  p->hook = type.Ops<Unmarshallable>(true);
  if (p->hook) p->alternatives = type.Ops<Alternatives>(true);
  p->seqmap = type.Ops<SeqMap>(true);
  p->core = IsCoreRecord(t);
  p->embedded_map = p->core && p->seqmap;
  if (p->optional) {
    p->opt = type.optional_ops();
    p->emplace_in_place = p->opt && t.Kind() != Kind::Optional;
  }
  if (&t == &rf::TypeOf<y::Node>() && !p->optional) p->way = Way::NodeRecord;
  else if (&type == &rf::TypeOf<NodePtr>()) p->way = Way::NodePtrSlot;
  else if (p->mutator) {
    p->way = Way::Property;
    p->property = LayoutOf(t);
  } else if (p->embedded_map) p->way = Way::Record;
  else if (p->hook) p->way = Way::Hook;
  else if (p->seqmap) p->way = Way::SequencedMap;
  else if (t.Kind() == Kind::Record) p->way = Way::Record;
  else if (t.Kind() == Kind::List) p->way = Way::List;
  else if (t.Kind() == Kind::Map) p->way = Way::PlainMap;
  else p->way = Way::Scalar;
  std::span<const std::string_view> tags;
  switch (p->way) {
    case Way::Scalar: tags = yml::TypeToYamlTags(&type); break;
    case Way::List: tags = kSequenceTags; break;
    case Way::Record:
    case Way::PlainMap: tags = kMappingTags; break;
    default: break;
  }
  p->tag_texts.assign(tags.begin(), tags.end());
  if (!p->tag_texts.empty() && p->tag_texts.front().size() != 0) p->first_tag = &p->tag_texts.front().str();
  return p;
}

const Plan& PlanFor(const TypeInfo& type) {
  static auto* plans = new detail::TypeTable<Plan>();
  return plans->GetCached(type, BuildPlan);
}

// A core model's keyed properties, looked up by document key without allocating.
struct ModelField {
  std::string key;
  std::string name;
  std::ptrdiff_t offset = 0;
  const TypeInfo* type = nullptr;
  int required_slot = -1;  // position in `required`, when required
  std::size_t slot = 0;    // position in the model's `fields`
  mutable std::atomic<const Plan*> plan{nullptr};
  const Plan& Get() const {
    const Plan* p = plan.load(std::memory_order_acquire);
    if (!p) {
      p = &PlanFor(*type);
      plan.store(p, std::memory_order_release);
    }
    return *p;
  }
};

struct ModelPlan {
  // A layout fault, reported when a mapping is read into the record.
  enum class Fault { None, NoFields, FirstNotCore, NoModelTag } fault = Fault::None;
  std::string model;
  std::vector<std::unique_ptr<ModelField>> fields;
  // The keys by length: `by_length[start[n]..start[n+1])` are the fields whose key has n bytes
  // (the last bucket: 63 bytes and more), each with its first eight bytes as one word, so that
  // a lookup compares a word or two instead of hashing the key.
  struct Keyed {
    std::uint64_t head = 0;
    const ModelField* field = nullptr;
  };
  static constexpr std::size_t kLongKey = 63;
  std::vector<Keyed> by_length;
  std::array<std::uint16_t, kLongKey + 2> start{};
  std::uint64_t lengths = 0;  // bit n: some key has n bytes (bit 63: 63 or more)
  std::vector<std::string> required;  // declared order
  bool has_extensions = false;
  std::ptrdiff_t ext_offset = 0;
  const TypeInfo* ext_type = nullptr;
  bool has_embedded = false;
  std::ptrdiff_t embedded_offset = 0;
  const TypeInfo* embedded_type = nullptr;

  static std::uint64_t Head(std::string_view key) {
    std::uint64_t w = 0;
    if (key.size() >= 8) {
      std::memcpy(&w, key.data(), 8);
      return w;
    }
    // Shorter keys in two overlapping reads (overlapping bytes are equal, so they combine).
    const char* p = key.data();
    const std::size_t n = key.size();
    if (n >= 4) {
      std::uint32_t lo = 0, hi = 0;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      return std::uint64_t{lo} | std::uint64_t{hi} << (8 * (n - 4));
    }
    if (n == 0) return 0;
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(n / 2) | byte(n - 1);
  }

  const ModelField* Find(std::string_view key) const {
    const std::size_t n = key.size() < kLongKey ? key.size() : kLongKey;
    if ((lengths >> n & 1) == 0) return nullptr;
    const std::uint64_t head = Head(key);
    for (std::size_t i = start[n], end = start[n + 1]; i < end; ++i) {
      const Keyed& k = by_length[i];
      if (k.head != head) continue;
      const std::string& text = k.field->key;
      if (text.size() != key.size()) continue;
      if (key.size() <= 8) return k.field;
      if (key.size() <= 16) {
        // The last eight bytes as one word (overlapping the head): the whole key is compared.
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, text.data() + key.size() - 8, 8);
        std::memcpy(&b, key.data() + key.size() - 8, 8);
        if (a == b) return k.field;
        continue;
      }
      if (std::memcmp(text.data() + 8, key.data() + 8, key.size() - 8) == 0) return k.field;
    }
    return nullptr;
  }
};

std::unique_ptr<ModelPlan> BuildModelPlan(const TypeInfo& t) {
  auto m = std::make_unique<ModelPlan>();
  if (t.NumFields() == 0) {
    m->fault = ModelPlan::Fault::NoFields;
    return m;
  }
  if (!IsCoreRecord(t)) {
    m->fault = ModelPlan::Fault::FirstNotCore;
    return m;
  }
  m->model = std::string(t.Field(0).Tags().Get("model"));
  if (m->model.empty()) {
    m->fault = ModelPlan::Fault::NoModelTag;
    return m;
  }
  const CachedFieldMaps& cached = GetFieldMapCached(t);
  for (const rf::FieldInfo& f : t.Fields()) {
    if (f.Embedded() || !f.Exported()) continue;
    const std::string_view key = f.Tags().Get("key");
    if (key.empty()) continue;
    auto it = cached.Fields.find(std::string(key));
    if (it == cached.Fields.end() || it->second.Index != static_cast<int>(f.Index())) continue;  // a later twin won
    if (it->second.IsExtensions) {
      m->has_extensions = true;
      m->ext_offset = f.Offset();
      m->ext_type = &f.Type();
      continue;
    }
    auto field = std::make_unique<ModelField>();
    field->key = std::string(key);
    field->name = f.Name();
    field->offset = f.Offset();
    field->type = &f.Type();
    field->slot = m->fields.size();
    if (cached.RequiredFields.contains(field->key)) {
      field->required_slot = static_cast<int>(m->required.size());
      m->required.push_back(field->key);
    }
    m->fields.push_back(std::move(field));
  }
  // The last embedded field offering the map view receives the entries no property takes.
  for (const rf::FieldInfo& f : t.Fields()) {
    if (!f.Embedded() || f.Index() == 0) continue;
    if (f.Type().Ops<SeqMap>(true)) {
      m->has_embedded = true;
      m->embedded_offset = f.Offset();
      m->embedded_type = &f.Type();
    }
  }
  std::array<std::uint16_t, ModelPlan::kLongKey + 1> count{};
  for (const auto& f : m->fields) ++count[std::min(f->key.size(), ModelPlan::kLongKey)];
  for (std::size_t n = 0; n <= ModelPlan::kLongKey; ++n) {
    m->start[n + 1] = static_cast<std::uint16_t>(m->start[n] + count[n]);
    if (count[n] != 0) m->lengths |= std::uint64_t{1} << n;
  }
  m->by_length.resize(m->fields.size());
  std::array<std::uint16_t, ModelPlan::kLongKey + 1> next{};
  for (std::size_t n = 0; n <= ModelPlan::kLongKey; ++n) next[n] = m->start[n];
  for (const auto& f : m->fields) {
    const std::size_t n = std::min(f->key.size(), ModelPlan::kLongKey);
    m->by_length[next[n]++] = {ModelPlan::Head(f->key), f.get()};
  }
  return m;
}

const ModelPlan& Plan::Model() const {
  const ModelPlan* p = model.load(std::memory_order_acquire);
  if (!p) {
    static auto* models = new detail::TypeTable<ModelPlan>();
    p = &models->Get(*target, BuildModelPlan);
    model.store(p, std::memory_order_release);
  }
  return *p;
}

// ---------------------------------------------------------------------------------------
// The reader of one tree: its findings, alias budget and depth.

struct Reader {
  const support::Context& ctx;
  Findings& out;
  std::int64_t budget = -1;       // computed at the first alias
  const y::Node* root = nullptr;  // the tree the budget is measured on (alive for the read)
  int depth = 0;
  int under_alias = 0;
};

thread_local Reader* current = nullptr;

// Installs a reader for an entry call, or joins the one a reading hook was called from.
class ReaderScope {
 public:
  ReaderScope(const support::Context& ctx, Findings& out, const NodePtr& root)
      : own_{ctx, out, -1, root.get(), 0, 0}, outer_(current) {
    if (outer_) {
      // A hook's nested read: its findings go to the hook's own list, the budget and depth stay
      // the document's.
      own_.budget = outer_->budget;
      own_.root = outer_->root;
      own_.depth = outer_->depth;
      own_.under_alias = outer_->under_alias;
    }
    current = &own_;
  }
  ~ReaderScope() {
    if (outer_) outer_->budget = own_.budget;
    current = outer_;
  }
  Reader& get() { return own_; }

 private:
  Reader own_;
  Reader* outer_;
};

// Ends the whole reading: no reading of another type could get past it.
Error ExcessiveAliasing(int line) {
  return y::NewHardError(line > 0 ? support::Sprintf("yaml: line %d: document contains excessive aliasing", line)
                                  : std::string("yaml: document contains excessive aliasing"));
}

// Pays for one node (at `line`) reached through an alias.
Error Pay(Reader& r, int line, std::int64_t n = 1) {
  if (r.under_alias == 0) return {};
  if (r.budget < 0) r.budget = r.root ? y::AliasBudget(*r.root) : 10000;
  r.budget -= n;
  if (r.budget < 0) return ExcessiveAliasing(line);
  return {};
}

// Resolves `node` as yml::ResolveAlias does (null for a loop), as a reference into the tree
// rather than a copy; `through` tells whether an alias link was followed.
const NodePtr& Resolve(const NodePtr& node, bool& through) {
  static const NodePtr kNone;
  through = node && node->Kind == y::Kind::Alias;
  const NodePtr* at = &node;
  for (int hops = 0; *at && (*at)->Kind == y::Kind::Alias; ++hops) {
    if (hops > y::kMaxDepth) return kNone;
    at = &(*at)->Alias();
  }
  return *at;
}

// ---------------------------------------------------------------------------------------
// Findings.

void AddFinding(Reader& r, validation::Severity severity, std::string_view rule, Error cause, NodePtr node) {
  r.out.push_back(validation::NewNodeError(severity, rule, std::move(cause), std::move(node)));
}

void TypeMismatch(Reader& r, const Parent& parent, std::string msg, const NodePtr& node) {
  AddFinding(r, validation::SeverityError, validation::RuleValidationTypeMismatch,
             validation::NewTypeMismatchError(parent.str(), msg), node);
}

std::string_view ReadableTag(std::string_view tag) {
  if (tag == "!!seq") return "sequence";
  if (tag == "!!str") return "string";
  if (tag == "!!int") return "int";
  if (tag == "!!map") return "object";
  if (tag == "!!bool") return "bool";
  if (tag == "!!null") return "null";
  if (tag == "!!float") return "float";
  return tag;
}

std::string_view KindWord(y::Kind kind) {
  switch (kind) {
    case y::Kind::Document: return "document";
    case y::Kind::Sequence: return "sequence";
    case y::Kind::Mapping: return "object";
    default: return "unknown";
  }
}

// The scalar's text as a kind finding shows it: half of a text shorter than 7 bytes, else its
// first 7 bytes, with "..." when cut; a cut never splits a UTF-8 sequence.
std::string CutValue(const std::string& v) {
  std::size_t keep = v.size() < 7 ? v.size() / 2 : 7;
  if (keep >= v.size()) return v;
  while (keep > 0 && (static_cast<unsigned char>(v[keep]) & 0xC0) == 0x80) --keep;
  return v.substr(0, keep) + "...";
}

// The rest of `TagFits`: the other tags by address, then every tag by its text.
[[gnu::noinline]] bool TagFitsByText(const std::string* tag, const Plan& plan) {
  for (std::size_t i = 1; i < plan.tag_texts.size(); ++i)
    if (&plan.tag_texts[i].str() == tag) return true;
  for (const y::CompactText& t : plan.tag_texts)
    if (t.str() == *tag) return true;
  return plan.tag_texts.empty();
}

// A parsed node's standard tag is the shared text itself, found by its address (the plan's
// first tag at once); texts are compared only when no address matches (a tag made otherwise,
// or one that does not fit).
inline bool TagFits(const y::Node* node, const Plan& plan) {
  const std::string* tag = &node->Tag.str();
  return tag == plan.first_tag || TagFitsByText(tag, plan);
}

// The kind and tag check: true when the node fits the plan's expected kind and tags.
bool ValidateNodeKind(Reader& r, const y::Node* node, const NodePtr& original, y::Kind expected, const Parent& parent,
                      const Plan& plan, std::string_view expected_name) {
  if (node->Kind == expected) {
    if (TagFits(node, plan)) return true;
    const std::string_view tag = node->Tag.str();
    TypeMismatch(r, parent, support::Sprintf("expected `%s`, got `%s`", expected_name, ReadableTag(tag)),
                 yml::ResolveAlias(original));
    return false;
  }
  const std::string found =
      node->Kind == y::Kind::Scalar ? CutValue(node->Value) : std::string(KindWord(node->Kind));
  TypeMismatch(r, parent, support::Sprintf("expected `%s`, got `%s`", expected_name, found), yml::ResolveAlias(original));
  return false;
}

// ---------------------------------------------------------------------------------------
// Scalars.

// Compared as views: texts of other lengths differ at once.
bool IsNullTag(const y::Node& n) {
  static const y::CompactText null_tag("!!null");
  return n.Tag == null_tag;
}

// The common scalar targets without the record codec; false when the codec must decide.
bool FastScalar(const y::Node& n, AnyRef out) {
  const Kind k = out.Kind();
  const std::string_view tag = n.Tag.str();
  if (k == Kind::String) {
    if (tag == "!!binary") return false;
    if (auto* s = out.As<std::string>()) *s = n.Value;
    else (void)out.SetText(n.Value);
    return true;
  }
  if (k == Kind::Bool) {
    if (tag != "!!bool") return false;
    const std::string& v = n.Value;
    if (v == "true" || v == "True" || v == "TRUE") return !out.SetBool(true);
    if (v == "false" || v == "False" || v == "FALSE") return !out.SetBool(false);
    return false;
  }
  if (rf::IsSignedInt(k) && tag == "!!int") {
    std::int64_t v = 0;
    const char* b = n.Value.data();
    const char* e = b + n.Value.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return false;
    return !out.SetInt(v);
  }
  if (k == Kind::Float64 && (tag == "!!float" || tag == "!!int")) {
    double v = 0;
    const char* b = n.Value.data();
    const char* e = b + n.Value.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec != std::errc() || p != e || (b != e && (*b == 'i' || *b == 'n' || *b == 'I' || *b == 'N'))) return false;
    return !out.SetFloat(v);
  }
  return false;
}

Error DecodeNode(Reader& r, const Parent& parent, const y::Node* resolved, const NodePtr& original, AnyRef out) {
  if (!resolved) return support::New("node is nil");
  if (resolved->Kind == y::Kind::Scalar) {
    if (out.Kind() == Kind::Optional) {
      if (IsNullTag(*resolved)) {
        out.Reset();
        return {};
      }
      AnyRef elem = out.EnsureElem();
      if (elem.Valid() && FastScalar(*resolved, elem)) return {};
    } else if (FastScalar(*resolved, out)) {
      return {};
    }
  }
  Error err = rf::DecodeNode(*resolved, out);
  if (!err) return {};
  if (const auto* te = support::As<y::TypeError>(err)) {
    std::string joined;
    for (const std::string& m : te->Messages()) {
      if (!joined.empty()) joined += ", ";
      joined += m;
    }
    TypeMismatch(r, parent, std::move(joined), yml::ResolveAlias(original));
    return {};
  }
  return err;
}

// The shortcuts of scalar_at_once.h for the property node `self` of plan `plan`, read by the
// reader `r` (null outside a read). Aliased values, reads under an alias (both pay the alias
// budget) and reads near the depth bound take the full read, whose costs and errors are its
// own.
bool Decidable(const Reader* r, const Plan& plan, const NodePtr& value) {
  if (!value || value->Kind == y::Kind::Alias) return false;
  if (r && (r->under_alias != 0 || r->depth + 2 > kMaxReadDepth)) return false;
  return plan.way == Way::Property && plan.property.direct;
}

bool MismatchesAtOnce(const Reader* r, const Plan& plan, void* self, const NodePtr& value) {
  if (!Decidable(r, plan, value)) return false;
  const Plan& vp = plan.Value();
  y::Kind expected;
  switch (vp.way) {
    case Way::List: expected = y::Kind::Sequence; break;
    case Way::Scalar: expected = y::Kind::Scalar; break;
    case Way::Record:
      if (vp.embedded_map) return false;
      [[fallthrough]];
    case Way::PlainMap: expected = y::Kind::Mapping; break;
    default: return false;
  }
  if (value->Kind == expected && TagFits(value.get(), vp)) return false;
  // What the read leaves: the value node recorded, the property not present.
  const PropertyLayout& l = plan.property;
  char* base = static_cast<char*>(self);
  *reinterpret_cast<CompactNodePtr*>(base + l.value_node) = value;
  *reinterpret_cast<bool*>(base + l.present) = false;
  return true;
}

// A scalar node read into the value at `at` (of plan `vp`) as `DecodeNode` reads it, when it is
// a plain scalar of a fitting tag (true); else false, having at most made the empty element of
// an optional value, which the full read makes too.
bool ScalarValueAtOnce(const Plan& vp, const y::Node& value, void* at) {
  if (value.Kind != y::Kind::Scalar || vp.way != Way::Scalar || !TagFits(&value, vp)) return false;
  if (!vp.optional) return FastScalar(value, AnyRef(at, *vp.type));
  if (!vp.opt || IsNullTag(value)) return false;
  void* elem = vp.opt->has(at) ? vp.opt->get(at) : vp.opt->emplace(at);
  return elem && FastScalar(value, AnyRef(elem, *vp.target));
}

bool ReadsScalarAtOnce(const Reader* r, const Plan& plan, void* self, const NodePtr& value) {
  if (!Decidable(r, plan, value)) return false;
  const Plan& vp = plan.Value();
  const PropertyLayout& l = plan.property;
  char* base = static_cast<char*>(self);
  // An optional value is left to the full read: a failed try here would leave its element made.
  if (vp.optional || !ScalarValueAtOnce(vp, *value, base + l.value)) return false;
  *reinterpret_cast<CompactNodePtr*>(base + l.value_node) = value;
  *reinterpret_cast<bool*>(base + l.present) = true;
  return true;
}

// Entry k of a mapping's (merge-expanded) content.
struct Entries {
  std::span<const NodePtr> nodes;
  std::size_t size() const { return nodes.size() / 2; }
  const NodePtr& key(std::size_t k) const { return nodes[2 * k]; }
  const NodePtr& value(std::size_t k) const { return nodes[2 * k + 1]; }
};

// Prefetching. The nodes of a mapping's entries and of a sequence's items are each reached only
// after the whole read of the ones before them, too late for the processor to fetch them early
// on its own, and most of a read's time went into waiting for them. So a mapping's (or a
// sequence's) nodes are asked for when its read starts, and while one entry is read, the nodes
// of the next one's children and the list of children of the one after it. These are hints
// only: nothing is read from a node that the read would not read anyway. The helpers are
// inlined early on purpose: a function doing nothing but prefetches counts as free of effects
// to the compiler, which would drop its call.

constexpr std::size_t kPrefetchChildren = 16;  // children fetched ahead of a collection's read

// A node's count, kind, tag and text (a shared node's count lies just before it), and its list
// of children.
[[gnu::always_inline]] inline void PrefetchNode(const y::Node* n) {
  if (!n) return;
  // The count's address is worked out as a number: the node may have been made on its own, with
  // nothing of its before it (a prefetch of an address that holds nothing is harmless).
  const auto at = reinterpret_cast<std::uintptr_t>(n);
  __builtin_prefetch(reinterpret_cast<const void*>(at - 16));
  __builtin_prefetch(&n->Content);
}

// The list of children of a collection `n` (asked for by PrefetchNode): the next step.
[[gnu::always_inline]] inline void PrefetchChildren(const y::Node* n) {
  if (!n || (n->Kind != y::Kind::Mapping && n->Kind != y::Kind::Sequence)) return;
  const char* p = reinterpret_cast<const char*>(n->Content.data());
  const std::size_t bytes = std::min(n->Content.size(), kPrefetchChildren) * sizeof(NodePtr);
  for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

// The first children themselves (their list asked for by PrefetchChildren): the step after.
[[gnu::always_inline]] inline void PrefetchGrandchildren(const y::Node* n) {
  if (!n || (n->Kind != y::Kind::Mapping && n->Kind != y::Kind::Sequence)) return;
  const std::size_t size = std::min<std::size_t>(n->Content.size(), kPrefetchChildren);
  const NodePtr* c = n->Content.data();
  for (std::size_t i = 0; i < size; ++i) PrefetchNode(c[i].get());
}

// The items of a collection among its nodes: the values of a mapping's entries (every second
// node from the second), or a sequence's items.
struct Items {
  std::span<const NodePtr> nodes;
  std::size_t first = 0, stride = 1;
  std::size_t size() const { return (nodes.size() + stride - 1 - first) / stride; }
  const y::Node* operator[](std::size_t k) const { return nodes[first + k * stride].get(); }
};

// When the read of a collection starts, the nodes of its first `kPrefetchChildren` items (the
// read of the collection around it asked for them already, as the children of its next item)
// and the lists of the first two; while item k is read, the node of the item that many places
// on, the children of item k + 1 and the list of item k + 2, so that each arrives before it is
// needed and a long collection never asks for more than a window of its nodes at once.
[[gnu::always_inline]] inline void PrefetchStart(const Items& items) {
  const std::size_t count = items.size();
  for (std::size_t k = 0; k < std::min(count, kPrefetchChildren); ++k) PrefetchNode(items[k]);
  if (count > 0) PrefetchChildren(items[0]);
  if (count > 1) PrefetchChildren(items[1]);
}
[[gnu::always_inline]] inline void PrefetchAhead(const Items& items, std::size_t k) {
  const std::size_t count = items.size();
  if (k + kPrefetchChildren < count) PrefetchNode(items[k + kPrefetchChildren]);
  if (k + 1 < count) PrefetchGrandchildren(items[k + 1]);
  if (k + 2 < count) PrefetchChildren(items[k + 2]);
}

// ---------------------------------------------------------------------------------------
// The dispatch.

Error Dispatch(Reader& r, const Parent& parent, const NodePtr& node, AnyRef target);
Error DispatchPlanned(Reader& r, const Parent& parent, const NodePtr& node, AnyRef target, const Plan& plan);
Error ReadModel(Reader& r, const Parent& parent, const NodePtr& node, AnyRef record, const Plan& plan);
Error ReadSequencedMap(Reader& r, const Parent& parent, const NodePtr& node, AnyRef map, const SeqMap::Ops& ops);
// `lasting_key`: a lasting copy of the key node's (alias-resolved) text, the field table's key
// the caller looked the key up by; the property node then refers to it instead of a copy.
Error ReadProperty(Reader& r, const Parent& parent, const NodePtr& key, const NodePtr& value, AnyRef prop,
                   const Plan& plan, const std::string* lasting_key = nullptr);

// The dotted name of `parent` for a hook, in a buffer kept per reading depth, so that the many
// hook calls of a large document take no allocation for it (a nested read uses a deeper
// buffer and leaves the caller's name intact).
std::string_view NameAt(const Reader& r, const Parent& parent) {
  thread_local std::vector<std::string> names;
  const auto depth = static_cast<std::size_t>(r.depth);
  if (names.size() <= depth) names.resize(depth + 1);
  std::string& name = names[depth];
  name.clear();
  parent.AppendTo(name);
  return name;
}

std::string TypeName(const AnyRef& r) { return r.Valid() ? r.Type().Name() : std::string("<nil>"); }

// `EmplaceInstance` for a slot of the optional type `plan` describes, without looking the
// type's operations up again.
AnyRef Emplaced(AnyRef slot, const Plan& plan) {
  if (plan.emplace_in_place && !detail::HasOwnFactory(*plan.target)) {
    void* e = plan.opt->emplace(slot.Address());
    return e ? AnyRef(e, *plan.target) : AnyRef();
  }
  return EmplaceInstance(slot);
}

// An empty optional slot gets a new element first; the element (or the slot) is returned.
AnyRef Filled(AnyRef target, const Plan& plan) {
  if (!plan.optional) return target;
  if (plan.opt && plan.type == &target.Type()) {
    if (void* e = plan.opt->has(target.Address()) ? plan.opt->get(target.Address()) : nullptr)
      return AnyRef(e, *plan.target);
    return Emplaced(target, plan);
  }
  if (target.IsNil()) return EmplaceInstance(target);
  return target.Elem();
}

Error ReadMapping(Reader& r, const Parent& parent, const NodePtr& node, AnyRef target, const Plan& plan) {
  AnyRef record = target;
  if (plan.optional) {
    // Always a new instance, whether or not the slot held one.
    record = plan.type == &target.Type() ? Emplaced(target, plan) : EmplaceInstance(target);
    if (!record.Valid()) return Errorf("cannot make a new %s", plan.target->Name());
  }
  bool through = false;
  const NodePtr& resolved = Resolve(node, through);
  if (!resolved) return {};
  const TypeInfo& t = *plan.target;
  if (t.Kind() == Kind::Record) {
    if (plan.core) return ReadModel(r, parent, node, record, plan);
    return DecodeNode(r, parent, resolved.get(), node, record);
  }
  if (t.Kind() == Kind::Map) {
    return Errorf("currently unsupported out kind: `%v` (type: `%s`) at line `%d`, column `%d`", rf::KindName(t.Kind()),
                  t.Name(), resolved->Line, resolved->Column);
  }
  return Errorf("expected struct or map, got `%s` (type: `%s`) at line `%d`, column `%d`", rf::KindName(t.Kind()),
                t.Name(), resolved->Line, resolved->Column);
}

Error ReadSequence(Reader& r, const Parent& parent, const y::Node* resolved, AnyRef target, const Plan& plan) {
  AnyRef list = target;
  if (plan.optional) list = target.EnsureElem();
  if (!list.Valid() || list.Kind() != Kind::List) {
    return Errorf("expected `slice`, got `%s` (type: `%s`) at line `%d`, column `%d`", rf::KindName(target.Kind()),
                  TypeName(target), resolved->Line, resolved->Column);
  }
  const std::size_t n = resolved->Content.size();
  list.Reset();
  if (Error err = list.Resize(n)) return err;
  const Plan& elem = plan.Elem();
  const Items items{resolved->Content};
  PrefetchStart(items);
  for (std::size_t i = 0; i < n; ++i) {
    PrefetchAhead(items, i);
    const Parent at{&parent, {}, static_cast<std::int64_t>(i)};
    if (Error err = DispatchPlanned(r, at, resolved->Content[i], list.Index(i), elem)) return err;
  }
  return {};
}

// The readings of a union of two alternatives (`Alternatives`) that settle at once, done as its
// own `Unmarshal` does them, without a nested read: true when `self` is read (its findings are
// the reader's); false when `Unmarshal` must read it, with nothing left that it would not set
// again: a left reading given up takes its findings and alias payments back, and the left
// side is cleared for the reading from the start.
[[gnu::noinline]] bool ReadAlternativeAtOnce(Reader& r, const Parent& parent, const NodePtr& node, void* self,
                                            const Plan& plan) {
  const Alternatives::Sides sides = plan.alternatives->sides(self);
  const Plan& left = plan.Left(sides);
  sides.core->SetRootNode(node);
  *sides.is_left = false;
  *sides.is_right = false;
  if (!MismatchesAtOnce(&r, left, sides.left.Address(), node)) {
    if (!ReadsScalarAtOnce(&r, left, sides.left.Address(), node)) {
      const std::size_t before = r.out.size();
      const std::int64_t budget = r.budget;
      const Error err = DispatchPlanned(r, parent, node, sides.left, left);
      if (err || (r.out.size() != before &&
                  HasTypeMismatchAt(parent.str(), std::span<const Error>(r.out).subspan(before)))) {
        r.out.erase(r.out.begin() + static_cast<std::ptrdiff_t>(before), r.out.end());
        r.budget = budget;
        sides.left.Reset();
        return false;
      }
    }
    *sides.is_left = true;
    return true;
  }
  if (!ReadsScalarAtOnce(&r, plan.Right(sides), sides.right.Address(), node)) return false;
  *sides.is_right = true;
  return true;
}

Error DispatchPlanned(Reader& r, const Parent& parent, const NodePtr& node, AnyRef target, const Plan& plan) {
  const bool through = node && node->Kind == y::Kind::Alias;
  const y::Node* resolved = through ? y::ResolveAlias(node.get()) : node.get();
  if (!resolved) return {};
  if (++r.depth > kMaxReadDepth) {
    --r.depth;
    return y::NewHardError(support::Sprintf("yaml: exceeded max depth of %d", kMaxReadDepth));
  }
  struct Leave {
    Reader& r;
    bool through;
    ~Leave() {
      --r.depth;
      if (through) --r.under_alias;
    }
  } leave{r, through};
  if (through) ++r.under_alias;
  if (r.under_alias != 0)
    if (Error err = Pay(r, resolved->Line)) return err;

  switch (plan.way) {
    case Way::NodePtrSlot:
      *static_cast<NodePtr*>(target.Address()) = node;
      return {};
    case Way::NodeRecord:
      *static_cast<y::Node*>(target.Address()) = *node;
      return {};
    case Way::Property: {
      AnyRef prop = Filled(target, plan);
      if (!prop.Valid()) {
        return Errorf("expected NodeMutator, got `%s` at line `%d`, column `%d`", TypeName(target), resolved->Line,
                      resolved->Column);
      }
      return ReadProperty(r, parent, nullptr, node, prop, plan);
    }
    case Way::Hook: {
      AnyRef self = Filled(target, plan);
      if (!self.Valid()) {
        return Errorf("expected Unmarshallable, got `%s` at line `%d`, column `%d`", TypeName(target), resolved->Line,
                      resolved->Column);
      }
      if (plan.alternatives && r.under_alias == 0 && ReadAlternativeAtOnce(r, parent, node, self.Address(), plan))
        return {};
      auto found = plan.hook->Unmarshal(self.Address(), r.ctx, NameAt(r, parent), node);
      if (!found) return found.error();
      if (plan.core) {
        // Most hooks have recorded the node already; setting it again would only count it twice.
        auto* core = static_cast<CoreModel*>(self.Address());
        if (core->RootNode != node || core->GetDocumentNode()) core->SetRootNode(node);
      }
      for (Error& f : *found) r.out.push_back(std::move(f));
      return {};
    }
    case Way::SequencedMap: {
      AnyRef self = Filled(target, plan);
      if (!self.Valid()) {
        return Errorf("expected sequencedMapInterface, got `%s` at line `%d`, column `%d`", TypeName(target),
                      resolved->Line, resolved->Column);
      }
      return ReadSequencedMap(r, parent, node, self, *plan.seqmap);
    }
    case Way::Record:
      if (!plan.embedded_map && !ValidateNodeKind(r, resolved, node, y::Kind::Mapping, parent, plan, "object"))
        return {};
      return ReadMapping(r, parent, node, target, plan);
    case Way::List:
      if (!ValidateNodeKind(r, resolved, node, y::Kind::Sequence, parent, plan, "sequence")) return {};
      return ReadSequence(r, parent, resolved, target, plan);
    case Way::Scalar:
      if (!ValidateNodeKind(r, resolved, node, y::Kind::Scalar, parent, plan, plan.target->Name())) return {};
      return DecodeNode(r, parent, resolved, node, target);
    case Way::PlainMap:
      if (!ValidateNodeKind(r, resolved, node, y::Kind::Mapping, parent, plan, "object")) return {};
      return ReadMapping(r, parent, node, target, plan);
  }
  return {};
}

Error Dispatch(Reader& r, const Parent& parent, const NodePtr& node, AnyRef target) {
  // An any-value holding a value is read into that value.
  while (target.Kind() == Kind::Any && !target.IsNil()) target = target.Elem();
  if (!target.Valid()) return support::New("cannot read into an invalid value");
  return DispatchPlanned(r, parent, node, target, PlanFor(target.Type()));
}

// ---------------------------------------------------------------------------------------
// Property nodes.

Error ReadProperty(Reader& r, const Parent& parent, const NodePtr& key, const NodePtr& value, AnyRef prop,
                   const Plan& plan, const std::string* lasting_key) {
  const PropertyLayout& l = plan.property;
  if (!l.direct) {
    // A property type of another layout reads itself.
    auto found = plan.mutator->Unmarshal(prop.Address(), r.ctx, parent.str(), key, value);
    if (!found) return found.error();
    for (Error& f : *found) r.out.push_back(std::move(f));
    return {};
  }
  char* base = static_cast<char*>(prop.Address());
  if (const y::Node* k = key && key->Kind == y::Kind::Alias ? y::ResolveAlias(key.get()) : key.get()) {
    auto& text = *reinterpret_cast<KeyText*>(base + l.key);
    if (lasting_key) {
      // Made in place: an assignment would release a temporary as well as the old text.
      text.~KeyText();
      ::new (&text) KeyText(KeyText::Lasting(*lasting_key));
    } else {
      text = k->Value;
    }
    *reinterpret_cast<CompactNodePtr*>(base + l.key_node) = key;
  }
  *reinterpret_cast<CompactNodePtr*>(base + l.value_node) = value;
  // Most property values are plain scalars that fit: those are read here, without the
  // dispatch's checks of aliases, depth and node kind (an alias is no scalar).
  const Plan& vp = plan.Value();
  if (value && r.under_alias == 0 && r.depth < kMaxReadDepth && ScalarValueAtOnce(vp, *value, base + l.value)) {
    *reinterpret_cast<bool*>(base + l.present) = true;
    return {};
  }
  const std::size_t before = r.out.size();
  Error err = DispatchPlanned(r, parent, value, AnyRef(base + l.value, *l.value_type), vp);
  *reinterpret_cast<bool*>(base + l.present) = !err && r.out.size() == before;
  return err;
}

// Marks every occurrence of a key but the last and reports each later occurrence against the
// line of the first. Keys are taken from resolved key nodes (`resolved`) or as they stand.
constexpr std::size_t kPairwiseKeys = 16;  // mappings with more keys are scanned with a table

void ScanDuplicates(Reader& r, const Entries& e, std::vector<bool>& duplicate, bool resolved_keys) {
  const std::size_t n = e.size();
  auto key_of = [&](std::size_t k) -> const y::Node* {
    const y::Node* kn = e.key(k).get();
    return resolved_keys ? y::ResolveAlias(kn) : kn;
  };
  struct Info {
    int first_line;
    std::size_t last;
  };
  auto report = [&](const y::Node* kn, const NodePtr& at, int first_line) {
    const std::string msg = resolved_keys
                                ? support::Sprintf("mapping key `%q` at line `%d` is a duplicate; previous definition at line `%d`",
                                                   kn->Value, kn->Line, first_line)
                                : support::Sprintf("mapping key %q at line %d is a duplicate; previous definition at line %d",
                                                   kn->Value, kn->Line, first_line);
    AddFinding(r, validation::SeverityWarning, validation::RuleValidationDuplicateKey, support::New(msg), at);
  };
  auto mark = [&](std::size_t k) {
    if (duplicate.empty()) duplicate.assign(n, false);
    duplicate[k] = true;
  };
  if (n <= kPairwiseKeys) {
    // Compared pairwise: each key resolved once, and told apart by its length and first bytes
    // (one word) before its text is compared.
    const y::Node* keys[kPairwiseKeys];
    std::uint64_t heads[kPairwiseKeys];
    for (std::size_t k = 0; k < n; ++k) {
      keys[k] = key_of(k);
      heads[k] = keys[k] ? ModelPlan::Head(keys[k]->Value) ^ keys[k]->Value.size() : 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
      const y::Node* kn = keys[k];
      if (!kn) continue;
      // The first and the latest earlier occurrence of this key.
      std::ptrdiff_t first = -1, last = -1;
      for (std::size_t j = 0; j < k; ++j) {
        const y::Node* other = keys[j];
        if (!other || heads[j] != heads[k] || other->Value != kn->Value) continue;
        if (first < 0) first = static_cast<std::ptrdiff_t>(j);
        last = static_cast<std::ptrdiff_t>(j);
      }
      if (first < 0) continue;
      mark(static_cast<std::size_t>(last));
      report(kn, resolved_keys ? yml::ResolveAlias(e.key(k)) : e.key(k), keys[first]->Line);
    }
    return;
  }
  std::unordered_map<std::string_view, Info> seen;
  seen.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const y::Node* kn = key_of(k);
    if (!kn) continue;
    auto [it, inserted] = seen.try_emplace(kn->Value, Info{kn->Line, k});
    if (inserted) continue;
    mark(it->second.last);
    report(kn, resolved_keys ? yml::ResolveAlias(e.key(k)) : e.key(k), it->second.first_line);
    it->second.last = k;
  }
}

// Prepares an embedded ordered map field and gives its address (null when it is none).
void* InitEmbeddedMap(AnyRef field, const SeqMap::Ops& ops) {
  if (field.Kind() == Kind::Optional) {
    AnyRef elem = field.IsNil() ? EmplaceInstance(field) : field.Elem();
    if (!elem.Valid()) return nullptr;
    ops.Init(elem.Address());
    return elem.Address();
  }
  if (!ops.IsInitialized(field.Address())) ops.Init(field.Address());
  return field.Address();
}

std::string_view NodeKindName(y::Kind k) {
  switch (k) {
    case y::Kind::Document: return "document";
    case y::Kind::Sequence: return "sequence";
    case y::Kind::Scalar: return "scalar";
    case y::Kind::Alias: return "alias";
    default: return "unknown";
  }
}

Error ReadModel(Reader& r, const Parent& parent, const NodePtr& node, AnyRef record, const Plan& plan) {
  bool through = false;
  const NodePtr& resolved = Resolve(node, through);
  if (!resolved) return {};
  const TypeInfo& t = record.Type();
  if (t.Kind() != Kind::Record) {
    return Errorf("expected a struct, got `%s` (type: `%s`) at line `%d`, column `%d`", rf::KindName(t.Kind()), t.Name(),
                  resolved->Line, resolved->Column);
  }
  const ModelPlan& m = plan.Model();
  switch (m.fault) {
    case ModelPlan::Fault::NoFields:
      return Errorf("expected embedded CoreModel field, got `%s` at line `%d`, column `%d`", t.Name(), resolved->Line,
                    resolved->Column);
    case ModelPlan::Fault::FirstNotCore:
      return Errorf("expected embedded CoreModel field to be of type CoreModel, got `%s` at line `%d`, column `%d`",
                    t.Name(), resolved->Line, resolved->Column);
    case ModelPlan::Fault::NoModelTag:
      return Errorf("expected embedded CoreModel field to have a 'model' tag, got `%s` at line `%d`, column `%d`",
                    t.Name(), resolved->Line, resolved->Column);
    case ModelPlan::Fault::None: break;
  }
  if (resolved->Kind != y::Kind::Mapping) {
    TypeMismatch(r, parent, support::Sprintf("expected `object`, got `%s`", NodeKindName(resolved->Kind)), resolved);
    return {};
  }
  char* base = static_cast<char*>(record.Address());
  auto* core = reinterpret_cast<CoreModel*>(base);
  // Only a model under a document node has that node to update as well.
  if (core->GetDocumentNode()) core->SetRootNode(node);
  else core->RootNode = node;
  const std::size_t start = r.out.size();

  void* embedded = nullptr;
  const SeqMap::Ops* embedded_ops = nullptr;
  if (m.has_embedded) {
    embedded_ops = m.embedded_type->Ops<SeqMap>(true);
    embedded = InitEmbeddedMap(AnyRef(base + m.embedded_offset, *m.embedded_type), *embedded_ops);
  }

  std::vector<NodePtr> storage;
  Entries e{yml::resolveMergeKeys(resolved->Content, storage)};
  if (!storage.empty())
    if (Error err = Pay(r, resolved->Line, static_cast<std::int64_t>(storage.size() / 2))) return err;
  const Items values{e.nodes, 1, 2};
  PrefetchStart(values);

  // Each key's field, looked up once. Keys are searched for duplicates only when two of them
  // meet at one field, or among the keys that no field takes (compared pairwise while few).
  const std::size_t n = e.size();
  constexpr std::size_t kInlineKeys = 32;
  const ModelField* inline_found[kInlineKeys];
  std::vector<const ModelField*> more_found;
  const ModelField** found = inline_found;
  if (n > kInlineKeys) {
    more_found.resize(n);
    found = more_found.data();
  }
  bool maybe_duplicate = m.fields.size() > 128;
  std::uint64_t taken[2] = {0, 0};
  constexpr std::size_t kOtherKeys = 16;
  const y::Node* others[kOtherKeys];
  std::size_t num_others = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const y::Node* kn = y::ResolveAlias(e.key(k).get());
    const ModelField* f = kn ? m.Find(kn->Value) : nullptr;
    found[k] = f;
    if (!kn || maybe_duplicate) continue;
    if (f) {
      std::uint64_t& word = taken[f->slot >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (f->slot & 63);
      if (word & bit) maybe_duplicate = true;
      word |= bit;
      continue;
    }
    if (num_others == kOtherKeys) {
      maybe_duplicate = true;
      continue;
    }
    for (std::size_t j = 0; j < num_others && !maybe_duplicate; ++j) maybe_duplicate = others[j]->Value == kn->Value;
    others[num_others++] = kn;
  }
  std::vector<bool> duplicate;
  if (maybe_duplicate) ScanDuplicates(r, e, duplicate, true);

  const Parent model{nullptr, m.model};
  std::vector<std::string> unknown;
  std::vector<std::size_t> extension_entries;
  std::vector<NodePtr> embedded_nodes;
  // While every entry so far has gone to the embedded map (`embedded_prefix` of them, the first
  // ones), they are not copied: a mapping that is all map entries is read as it stands.
  std::size_t embedded_prefix = 0;
  bool prefix = embedded != nullptr;
  auto end_prefix = [&] {
    if (!prefix) return;
    prefix = false;
    embedded_nodes.reserve(2 * n);
    for (std::size_t j = 0; j < embedded_prefix; ++j) {
      embedded_nodes.push_back(e.key(j));
      embedded_nodes.push_back(e.value(j));
    }
  };
  // Required keys seen: bits of one word for the usual few, a list beyond.
  std::uint64_t seen_bits = 0;
  std::vector<bool> seen_more(m.required.size() > 64 ? m.required.size() : 0, false);
  auto see = [&](int slot) {
    if (slot < 64) seen_bits |= std::uint64_t{1} << slot;
    else seen_more[static_cast<std::size_t>(slot)] = true;
  };
  auto seen = [&](std::size_t slot) {
    return slot < 64 ? (seen_bits >> slot & 1) != 0 : static_cast<bool>(seen_more[slot]);
  };
  for (std::size_t k = 0; k < n; ++k) {
    PrefetchAhead(values, k);
    if (!duplicate.empty() && duplicate[k]) {
      end_prefix();
      continue;
    }
    const y::Node* kn = y::ResolveAlias(e.key(k).get());
    if (!kn) {
      end_prefix();
      continue;
    }
    const std::string& key = kn->Value;
    if (const ModelField* f = found[k]) {
      end_prefix();
      const Plan& fp = f->Get();
      AnyRef field(base + f->offset, *f->type);
      if (fp.way != Way::Property) {
        return Errorf("expected field `%s` to be marshaller.Node, got `%s` at line `%d`, column `%d` (key: `%s`)", f->name,
                      f->type->Name(), e.key(k)->Line, e.key(k)->Column, key);
      }
      AnyRef prop = field;
      if (fp.optional) {
        prop = Filled(field, fp);
        if (!prop.Valid()) return Errorf("cannot make a new %s", fp.target->Name());
      }
      const Parent at{&model, key};
      if (Error err = ReadProperty(r, at, e.key(k), e.value(k), prop, fp, &f->key)) return err;
      if (f->required_slot >= 0) see(f->required_slot);
    } else if (m.has_extensions && key.size() >= 2 && key[0] == 'x' && key[1] == '-') {
      end_prefix();
      extension_entries.push_back(k);
    } else if (m.has_embedded && embedded) {
      if (prefix) {
        ++embedded_prefix;
      } else {
        embedded_nodes.push_back(e.key(k));
        embedded_nodes.push_back(e.value(k));
      }
    } else {
      end_prefix();
      unknown.push_back(key);
    }
  }

  if (m.has_extensions) {
    AnyRef ext(base + m.ext_offset, *m.ext_type);
    for (std::size_t k : extension_entries)
      if (Error err = UnmarshalExtension(e.key(k), e.value(k), ext)) return err;
  }
  for (std::size_t i = 0; i < m.required.size(); ++i) {
    if (seen(i)) continue;
    AddFinding(r, validation::SeverityError, validation::RuleValidationRequiredField,
               support::New(support::Sprintf("`%s.%s` is required", m.model, m.required[i])), resolved);
  }
  if (embedded && prefix && storage.empty()) {
    // Every entry is the mapping's own and goes to the map: the same read as of a copy.
    if (Error err = ReadSequencedMap(r, model, resolved, AnyRef(embedded, *m.embedded_type), *embedded_ops)) return err;
  } else if (embedded) {
    end_prefix();
    auto copy = std::make_shared<y::Node>();
    copy->Kind = resolved->Kind;
    copy->Style = resolved->Style;
    copy->Tag = resolved->Tag;
    copy->SetAnchor(resolved->Anchor());
    copy->Line = resolved->Line;
    copy->Column = resolved->Column;
    copy->Content = std::move(embedded_nodes);
    if (Error err = ReadSequencedMap(r, model, copy, AnyRef(embedded, *m.embedded_type), *embedded_ops)) return err;
  }
  if (!unknown.empty()) core->SetUnknownProperties(std::move(unknown));
  core->DetermineValidity(std::span<const Error>(r.out).subspan(start));
  return {};
}

// ---------------------------------------------------------------------------------------
// Ordered maps.

// `plan`: the plan of the entry's type, when the caller has it.
Error ReadEntry(Reader& r, const Parent& parent, const NodePtr& key, const NodePtr& value, AnyRef out,
                const Plan* known = nullptr) {
  const Plan& plan = known && known->type == &out.Type() ? *known : PlanFor(out.Type());
  if (plan.way != Way::Property) {
    if (out.Kind() != Kind::Any) return DispatchPlanned(r, parent, value, out, plan);
    return Dispatch(r, parent, value, out);
  }
  AnyRef prop = Filled(out, plan);
  if (!prop.Valid()) return Errorf("expected NodeMutator, got `%s`", TypeName(out));
  return ReadProperty(r, parent, key, value, prop, plan);
}

Error ReadSequencedMap(Reader& r, const Parent& parent, const NodePtr& node, AnyRef map, const SeqMap::Ops& ops) {
  bool through = false;
  const NodePtr& resolved = Resolve(node, through);
  if (!resolved) return support::New("node is nil");
  if (resolved->Kind != y::Kind::Mapping) {
    TypeMismatch(r, parent,
                 support::Sprintf("expected mapping node for sequenced map, got %v", static_cast<int>(resolved->Kind)),
                 resolved);
    return {};
  }
  void* self = map.Address();
  ops.Init(self);
  std::vector<NodePtr> storage;
  Entries e{yml::resolveMergeKeys(resolved->Content, storage)};
  if (!storage.empty())
    if (Error err = Pay(r, resolved->Line, static_cast<std::int64_t>(storage.size() / 2))) return err;
  const Items values{e.nodes, 1, 2};
  PrefetchStart(values);
  std::vector<bool> duplicate;
  ScanDuplicates(r, e, duplicate, false);

  const TypeInfo* value_type = ops.GetValueType(self);
  const TypeInfo* key_type = ops.GetKeyType(self);
  if (!value_type || !key_type) return Errorf("expected sequencedMapInterface, got `%s`", TypeName(map));
  const bool optional = value_type->Kind() == Kind::Optional;
  // In place where the map offers it: each entry is read straight into its value's place, with
  // no untyped copy of key and value per entry. Keys are distinct here (duplicates are
  // skipped), so the entries land in document order as they would by `SetUntyped`.
  if (ops.SlotUntyped && (optional || !detail::HasOwnFactory(*value_type))) {
    if (ops.Reserve) ops.Reserve(self, static_cast<std::size_t>(ops.Len(self)) + e.size());
    // The plan of what each slot holds, looked up once for the map.
    const Plan& slot_plan = PlanFor(optional ? *value_type->Elem() : *value_type);
    bool in_place = true;
    for (std::size_t k = 0; k < e.size() && in_place; ++k) {
      PrefetchAhead(values, k);
      if (!duplicate.empty() && duplicate[k]) continue;
      const y::Node* kn = y::ResolveAlias(e.key(k).get());
      if (!kn) return support::New("failed to resolve key node alias");
      const std::int64_t before = ops.Len(self);
      AnyRef slot = ops.SlotUntyped(self, kn->Value, static_cast<std::size_t>(-1));
      if (!slot.Valid()) {
        in_place = false;  // keys not made from text: the untyped way below
        break;
      }
      if (optional) {
        slot.Reset();
        slot = EmplaceInstance(slot);
        if (!slot.Valid()) return Errorf("cannot make a new %s", value_type->Elem()->Name());
      } else if (ops.Len(self) == before) {
        slot.Reset();  // a key already in the map gets a new value
      }
      const Parent at{&parent, kn->Value};
      if (Error err = ReadEntry(r, at, e.key(k), e.value(k), slot, &slot_plan)) return err;
    }
    if (in_place) return {};
  }
  std::vector<std::pair<AnyValue, AnyValue>> read;
  read.reserve(e.size());
  for (std::size_t k = 0; k < e.size(); ++k) {
    if (!duplicate.empty() && duplicate[k]) continue;
    NodePtr kn = yml::ResolveAlias(e.key(k));
    if (!kn) return support::New("failed to resolve key node alias");
    AnyValue value;
    AnyRef slot;
    if (optional) {
      value = AnyValue::Zero(*value_type);
      slot = EmplaceInstance(value.Ref());
      if (!slot.Valid()) return Errorf("cannot make a new %s", value_type->Elem()->Name());
    } else {
      value = CreateInstance(*value_type);
      slot = value.Ref();
    }
    const Parent at{&parent, kn->Value};
    if (Error err = ReadEntry(r, at, e.key(k), e.value(k), slot)) return err;
    AnyValue key;
    if (key_type == &rf::TypeOf<std::string>()) key = AnyValue(kn->Value);
    else {
      key = AnyValue::Zero(*key_type);
      if (Error err = key.Ref().SetText(kn->Value)) key = AnyValue(kn->Value);
    }
    read.emplace_back(std::move(key), std::move(value));
  }
  for (auto& [key, value] : read)
    if (Error err = ops.SetUntyped(self, key, value)) return err;
  return {};
}

// The root a reader measures its alias budget on: the document the node belongs to, as far as
// it is known here (the node itself).
ReadResult Run(const support::Context& ctx, const NodePtr& root, auto&& body) {
  const rf::CarveScope carving;  // the records of one read are made and released together
  Findings out;
  ReaderScope scope(ctx, out, root);
  if (Error err = body(scope.get())) return std::unexpected(err);
  return out;
}

}  // namespace

bool HasTypeMismatchAt(std::string_view parent, std::span<const Error> findings) {
  for (const Error& f : findings) {
    const auto* tm = support::As<validation::TypeMismatchError>(f);
    if (tm && tm->ParentName == parent) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Entry points.

ReadResult UnmarshalCore(const support::Context& ctx, std::string_view parent, const NodePtr& node, AnyRef out) {
  const NodePtr* top = &node;
  const bool document = node && node->Kind == y::Kind::Document;
  if (document) {
    if (node->Content.size() != 1) {
      return std::unexpected(Errorf("expected 1 node, got `%d` at line `%d`, column `%d`",
                                    static_cast<int>(node->Content.size()), node->Line, node->Column));
    }
    top = &node->Content[0];
  }
  // Through an outer reference that is not empty, and held any-values.
  AnyRef target = out;
  for (;;) {
    if (target.Kind() == Kind::Optional && !target.IsNil()) target = target.Elem();
    else if (target.Kind() == Kind::Any && !target.IsNil()) target = target.Elem();
    else break;
  }
  if (document && target.Valid() && IsCoreRecord(target.Type()))
    static_cast<CoreModel*>(target.Address())->SetDocumentNode(node);
  if (!target.Valid()) return std::unexpected(support::New("cannot read into an invalid value"));
  const Parent p{nullptr, parent};
  return Run(ctx, node, [&](Reader& r) { return Dispatch(r, p, *top, target); });
}

ReadResult UnmarshalKeyValuePair(const support::Context& ctx, std::string_view parent, const NodePtr& key,
                                 const NodePtr& value, AnyRef out) {
  AnyRef target = out;
  while (target.Kind() == Kind::Any && !target.IsNil()) target = target.Elem();
  if (!target.Valid()) return std::unexpected(support::New("cannot read into an invalid value"));
  const Plan& plan = PlanFor(target.Type());
  if (plan.way != Way::Property) return UnmarshalCore(ctx, parent, value, out);
  const Parent p{nullptr, parent};
  return Run(ctx, value, [&](Reader& r) -> Error {
    AnyRef prop = Filled(target, plan);
    if (!prop.Valid()) return Errorf("field `%s` is a nil pointer and cannot be set", "value");
    return ReadProperty(r, p, key, value, prop, plan);
  });
}

ReadResult UnmarshalModel(const support::Context& ctx, const NodePtr& node, AnyRef out) {
  AnyRef target = out;
  for (;;) {
    if ((target.Kind() == Kind::Optional || target.Kind() == Kind::Any) && !target.IsNil()) target = target.Elem();
    else break;
  }
  if (!target.Valid()) return std::unexpected(support::New("cannot read into an invalid value"));
  const Parent p{nullptr, ""};
  const Plan& plan = PlanFor(target.Type());
  return Run(ctx, node, [&](Reader& r) { return ReadModel(r, p, node, target, plan); });
}

Error UnmarshalExtension(const NodePtr& key, const NodePtr& value, AnyRef field) {
  NodePtr kn = yml::ResolveAlias(key);
  if (!kn) return {};
  NodePtr resolved = yml::ResolveAlias(value);
  using CoreMapPtr = std::shared_ptr<sequencedmap::Map<std::string, Node<NodePtr>>>;
  auto* slot = field.As<CoreMapPtr>();
  if (!slot) {
    if (field.Valid() && field.Kind() != Kind::Optional) {
      return Errorf("the Extensions field is not settable (field type: %v) at line %d, column %d", TypeName(field),
                    kn->Line, kn->Column);
    }
    return Errorf("expected ExtensionCoreMap, got %v (field type: %v) at line %d, column %d", TypeName(field),
                  TypeName(field), kn->Line, kn->Column);
  }
  if (!*slot) *slot = std::make_shared<sequencedmap::Map<std::string, Node<NodePtr>>>();
  (*slot)->Init();
  Node<NodePtr> entry;
  entry.Key = kn->Value;
  entry.KeyNode = key;
  entry.Value = resolved;
  entry.ValueNode = value;
  (*slot)->Set(kn->Value, std::move(entry));
  return {};
}

namespace detail {

bool MismatchesAtOnce(AnyRef self, const NodePtr& value) {
  if (!self.Valid()) return false;
  return marshaller::MismatchesAtOnce(current, PlanFor(self.Type()), self.Address(), value);
}

bool ReadsScalarAtOnce(AnyRef self, const NodePtr& value) {
  if (!self.Valid()) return false;
  return marshaller::ReadsScalarAtOnce(current, PlanFor(self.Type()), self.Address(), value);
}

ReadResult UnmarshalProperty(const support::Context& ctx, std::string_view parent, const NodePtr& key,
                             const NodePtr& value, AnyRef self) {
  const Plan& plan = PlanFor(self.Type());
  if (plan.way != Way::Property || !plan.property.direct)
    return std::unexpected(Errorf("expected NodeMutator, got `%s`", TypeName(self)));
  const Parent p{nullptr, parent};
  return Run(ctx, value, [&](Reader& r) { return ReadProperty(r, p, key, value, self, plan); });
}

}  // namespace detail

}  // namespace openapi::marshaller
