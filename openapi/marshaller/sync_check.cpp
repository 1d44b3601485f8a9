#include "openapi/marshaller/sync_check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/presence.h"
#include "openapi/marshaller/type_table.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

namespace openapi::marshaller::detail {

namespace {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::Kind;
using rf::TypeInfo;
using SeqMap = interfaces::SequencedMapInterface;

// A fast mixing hash, eight bytes at a time.
class Hasher {
 public:
  void Mix(std::uint64_t v) {
    h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0xBF58476D1CE4E5B9ull;
    h_ ^= h_ >> 31;
  }
  void Text(std::string_view s) {
    Mix(s.size());
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      Mix(w);
    }
    if (i < s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, s.size() - i);
      Mix(w);
    }
  }
  void Pointer(const void* p) { Mix(reinterpret_cast<std::uintptr_t>(p)); }
  // Never 0, which stands for "no check".
  std::uint64_t Value() const { return h_ ? h_ : 1; }

 private:
  std::uint64_t h_ = 0x84222325CBF29CE4ull;
};

struct Shape;
const Shape& ShapeOf(const TypeInfo& t);

// A shape found on first use and kept: shapes live for good, so a race stores the same one.
class ShapeLink {
 public:
  explicit ShapeLink(const TypeInfo* type = nullptr) : type_(type) {}
  ShapeLink(const ShapeLink& other) : type_(other.type_) {}
  ShapeLink& operator=(const ShapeLink& other) {
    type_ = other.type_;
    shape_.store(nullptr, std::memory_order_relaxed);
    return *this;
  }
  const Shape& Get() const {
    const Shape* s = shape_.load(std::memory_order_acquire);
    if (!s) {
      s = &ShapeOf(*type_);
      shape_.store(s, std::memory_order_release);
    }
    return *s;
  }
  const TypeInfo& Type() const { return *type_; }

 private:
  const TypeInfo* type_;
  mutable std::atomic<const Shape*> shape_{nullptr};
};

// What makes up the state of one type, found once per type.
struct Shape {
  enum class Way : std::uint8_t {
    Bytes,      // a bool or number: its bytes
    Text,       // std::string
    NamedText,  // another text type, through its description
    Node,       // a YAML node record held by reference: by identity
    Optional,   // an owning reference or optional: whether set, then its element
    Borrowed,   // a borrowed pointer: by identity, never followed
    List,       // a list or array: its length and elements
    Map,        // a map: its entries
    Any,        // an any-value: its type and value
    Model,      // a model: by identity, and visited as a model of its own
    Record,     // any other record: its fields, or the entries of the ordered map it is
    Skip,       // nothing that can be hashed (functions, channels)
  };
  Way way = Way::Skip;
  const TypeInfo* type = nullptr;
  std::size_t size = 0;
  // For references: presence read from the bytes where the type allows (its first word, the
  // element's address; or a flag byte past the element, which then stands at the start).
  bool pointer_like = false;
  std::ptrdiff_t flag = -1;
  const rf::detail::OptionalOps* optional = nullptr;
  const rf::detail::ListOps* list = nullptr;
  ShapeLink elem;  // of an optional's or a list's element
  // For a record (a model or not): its parts.
  struct Part {
    std::ptrdiff_t offset;
    ShapeLink shape;
  };
  std::vector<Part> parts;
  const SeqMap::Ops* map = nullptr;  // a record without fields that is an ordered map
  // For a model: where its mark and its core reference stand, and its core's type.
  std::ptrdiff_t mark = -1, core = -1;
  const TypeInfo* core_ref = nullptr;   // the reference's type
  const TypeInfo* core_type = nullptr;  // the core record's

  bool Has(const void* p) const {
    if (pointer_like) {
      const void* word;
      std::memcpy(&word, p, sizeof word);
      return word != nullptr;
    }
    if (flag >= 0) return static_cast<const unsigned char*>(p)[flag] != 0;
    return optional->has(p);
  }
  void* Element(void* p) const {
    if (pointer_like) {
      void* word;
      std::memcpy(&word, p, sizeof word);
      return word;
    }
    if (flag >= 0) return p;
    return optional->get(p);
  }
};

const TypeInfo& NodeRecord() { return rf::TypeOf<y::Node>(); }

// The model base among the embedded fields of `t` (searched depth first), by offset.
bool FindModelBase(const TypeInfo& t, std::ptrdiff_t at, Shape& s, int depth) {
  if (depth > 8) return false;
  for (const rf::FieldInfo& f : t.Fields()) {
    if (!f.Embedded() || f.Type().Kind() != Kind::Record) continue;
    const TypeInfo& base = f.Type();
    const rf::FieldInfo* mark = base.FieldByName("syncMark");
    const rf::FieldInfo* core = base.FieldByName("core");
    if (mark && core && &mark->Type() == &rf::TypeOf<SyncMark>() && core->Type().Kind() == Kind::Optional) {
      s.mark = at + f.Offset() + mark->Offset();
      s.core = at + f.Offset() + core->Offset();
      s.core_ref = &core->Type();
      s.core_type = core->Type().Elem();
      return true;
    }
    if (FindModelBase(base, at + f.Offset(), s, depth + 1)) return true;
  }
  return false;
}

bool IsModelBase(const TypeInfo& t) {
  const rf::FieldInfo* mark = t.FieldByName("syncMark");
  return mark && &mark->Type() == &rf::TypeOf<SyncMark>();
}

std::unique_ptr<Shape> BuildShape(const TypeInfo& t) {
  auto s = std::make_unique<Shape>();
  s->type = &t;
  s->size = t.Size();
  switch (t.Kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int64:
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint64:
    case Kind::Float32:
    case Kind::Float64:
    case Kind::Complex64:
    case Kind::Complex128:
      s->way = Shape::Way::Bytes;
      break;
    case Kind::String:
      s->way = &t == &rf::TypeOf<std::string>() ? Shape::Way::Text : Shape::Way::NamedText;
      break;
    case Kind::Optional:
      s->optional = t.optional_ops();
      if (!s->optional) break;
      if (!s->optional->owning) s->way = Shape::Way::Borrowed;
      else if (t.Elem() == &NodeRecord()) s->way = Shape::Way::Node;
      else s->way = Shape::Way::Optional;
      s->pointer_like = PointerLike(t);
      if (!s->pointer_like) s->flag = PresenceByte(t);
      s->elem = ShapeLink(t.Elem());
      break;
    case Kind::List:
    case Kind::Array:
      s->list = t.list_ops();
      s->way = s->list ? Shape::Way::List : Shape::Way::Skip;
      s->elem = ShapeLink(t.Elem());
      break;
    case Kind::Map:
      s->way = Shape::Way::Map;
      break;
    case Kind::Any:
      s->way = Shape::Way::Any;
      break;
    case Kind::Record: {
      s->way = FindModelBase(t, 0, *s, 0) ? Shape::Way::Model : Shape::Way::Record;
      for (const rf::FieldInfo& f : t.Fields()) {
        if (f.Embedded() ? IsModelBase(f.Type()) || f.Type().Offers<CoreSetter>() : !f.Exported()) continue;
        s->parts.push_back({f.Offset(), ShapeLink(&f.Type())});
      }
      if (t.NumFields() == 0) s->map = t.Ops<SeqMap>(true);
      break;
    }
    default:
      break;
  }
  return s;
}

const Shape& ShapeOf(const TypeInfo& t) {
  static auto* shapes = new TypeTable<Shape>();
  return shapes->GetCached(t, BuildShape);
}

SyncMark* MarkOf(const Shape& s, void* record) {
  return reinterpret_cast<SyncMark*>(static_cast<char*>(record) + s.mark);
}

// The pass the current thread is in (0: none) and the last pass begun anywhere.
thread_local std::uint32_t current_pass = 0;
std::atomic<std::uint32_t> last_pass{0};

// One walk over a high-level tree: hashes each model's own state and, per `mode`, records it
// (loading, after a sync) or compares it and marks the unchanged models of the pass.
class Walker {
 public:
  enum class Mode { Record, Compare, RecordOne };
  Walker(Mode mode, std::uint32_t pass) : mode_(mode), pass_(pass) {}

  // Visits the model record at `p` (of shape `s`); whether it and all it holds are unchanged.
  bool Model(const Shape& s, void* p, int depth) {
    SyncMark* mark = MarkOf(s, p);
    if (mode_ != Mode::RecordOne) {
      // Met before in this walk (held twice, or round a cycle while it is being visited).
      if (mark->visited == pass_) return mode_ == Mode::Record || mark->unchanged == pass_;
      mark->visited = pass_;
    }
    Hasher h;
    bool held_unchanged = true;
    Parts(s, p, h, held_unchanged, depth);
    const std::uint64_t check = h.Value();
    bool unchanged = mark->check == check;
    if (mode_ != Mode::Compare) mark->check = check;
    unchanged = unchanged && held_unchanged;
    if (mode_ == Mode::Compare && unchanged) mark->unchanged = pass_;
    return unchanged;
  }

 private:
  static constexpr int kMaxDepth = 2048;  // levels of values: deeper models count as edited

  // A record's parts: only those that hold something are hashed, each after its place, so
  // that the many absent properties of a wide record cost a byte or a word each.
  void Parts(const Shape& s, void* p, Hasher& h, bool& held, int depth) {
    char* base = static_cast<char*>(p);
    const std::size_t n = s.parts.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Shape::Part& part = s.parts[i];
      const Shape& ps = part.shape.Get();
      void* at = base + part.offset;
      if (ps.way == Shape::Way::Optional || ps.way == Shape::Way::Node || ps.way == Shape::Way::Borrowed) {
        if (!ps.Has(at)) continue;
      }
      h.Mix(i);
      Value(ps, at, h, held, depth + 1);
    }
    if (s.map) Entries(*s.map, p, h, held, depth);
  }

  void Entries(const SeqMap::Ops& ops, void* p, Hasher& h, bool& held, int depth) {
    h.Mix(static_cast<std::uint64_t>(ops.Len(p)));
    auto entry = [&](AnyRef k, AnyRef v) {
      Value(ShapeOf(k.Type()), k.Address(), h, held, depth + 1);
      Value(ShapeOf(v.Type()), v.Address(), h, held, depth + 1);
      return true;
    };
    if (ops.WalkRefs && ops.WalkRefs(p, entry)) return;
    ops.AllUntyped(p)([&](const rf::AnyValue& k, const rf::AnyValue& v) {
      rf::AnyValue kk = k, vv = v;
      return entry(kk.Ref(), vv.Ref());
    });
  }

  void Value(const Shape& s, void* p, Hasher& h, bool& held, int depth) {
    if (depth > kMaxDepth) {
      held = false;  // too deep to tell: written as edited
      return;
    }
    switch (s.way) {
      case Shape::Way::Bytes: {
        std::uint64_t w = 0;
        std::memcpy(&w, p, std::min<std::size_t>(s.size, sizeof w));
        h.Mix(w);
        if (s.size > sizeof w) h.Text(std::string_view(static_cast<const char*>(p), s.size));
        return;
      }
      case Shape::Way::Text:
        h.Text(*static_cast<const std::string*>(p));
        return;
      case Shape::Way::NamedText:
        h.Text(AnyRef(p, *s.type).Text());
        return;
      case Shape::Way::Node:
      case Shape::Way::Borrowed:
        h.Pointer(s.Has(p) ? s.Element(p) : nullptr);
        return;
      case Shape::Way::Optional: {
        if (!s.Has(p)) {
          h.Mix(0);
          return;
        }
        h.Mix(1);
        Value(s.elem.Get(), s.Element(p), h, held, depth + 1);
        return;
      }
      case Shape::Way::List: {
        const std::size_t n = s.list->len(p);
        h.Mix(n);
        if (n == 0) return;
        const Shape& es = s.elem.Get();
        for (std::size_t i = 0; i < n; ++i) Value(es, s.list->at(p, i), h, held, depth + 1);
        return;
      }
      case Shape::Way::Map: {
        AnyRef map(p, *s.type);
        h.Mix(map.Len());
        map.ForEachEntry([&](AnyRef k, AnyRef v) {
          Value(ShapeOf(k.Type()), k.Address(), h, held, depth + 1);
          Value(ShapeOf(v.Type()), v.Address(), h, held, depth + 1);
          return true;
        });
        return;
      }
      case Shape::Way::Any: {
        rf::AnyValue* v = AnyRef(p, *s.type).HeldAny();
        if (!v || v->Empty()) {
          h.Mix(0);
          return;
        }
        AnyRef r = v->Ref();
        h.Pointer(&r.Type());
        Value(ShapeOf(r.Type()), r.Address(), h, held, depth + 1);
        return;
      }
      case Shape::Way::Model:
        h.Pointer(p);
        if (mode_ != Mode::RecordOne && !Model(s, p, depth + 1)) held = false;
        return;
      case Shape::Way::Record:
        Parts(s, p, h, held, depth);
        return;
      case Shape::Way::Skip:
        return;
    }
  }

  Mode mode_;
  std::uint32_t pass_;
};

// The model record a handle leads to (through references), with its shape; null when none.
void* ModelRecord(AnyRef r, const Shape** shape) {
  for (int guard = 0; r.Valid() && guard < 64; ++guard) {
    if (r.Kind() == Kind::Optional) {
      if (r.IsNil()) return nullptr;
      r = r.Elem();
      continue;
    }
    if (r.Kind() != Kind::Record) return nullptr;
    const Shape& s = ShapeOf(r.Type());
    if (s.way != Shape::Way::Model) return nullptr;
    *shape = &s;
    return r.Address();
  }
  return nullptr;
}

std::uint32_t NextPass() {
  std::uint32_t pass = last_pass.fetch_add(1, std::memory_order_relaxed) + 1;
  if (pass == 0) pass = last_pass.fetch_add(1, std::memory_order_relaxed) + 1;  // 0 is "no pass"
  return pass;
}

}  // namespace

void RecordModelChecks(AnyRef model) {
  const Shape* s = nullptr;
  if (void* p = ModelRecord(model, &s)) Walker(Walker::Mode::Record, NextPass()).Model(*s, p, 0);
}

UnchangedPass::UnchangedPass(AnyRef model) : outer_(current_pass) {
  const std::uint32_t pass = NextPass();
  current_pass = pass;
  const Shape* s = nullptr;
  if (void* p = ModelRecord(model, &s)) Walker(Walker::Mode::Compare, pass).Model(*s, p, 0);
}

UnchangedPass::~UnchangedPass() { current_pass = outer_; }

bool UnchangedInPass(const AnyRef& model) {
  if (current_pass == 0 || !model.Valid() || model.Kind() != Kind::Record) return false;
  const Shape& s = ShapeOf(model.Type());
  return s.way == Shape::Way::Model && MarkOf(s, model.Address())->unchanged == current_pass;
}

const void* OwnCore(const AnyRef& model, const TypeInfo** type) {
  if (!model.Valid() || model.Kind() != Kind::Record) return nullptr;
  const Shape& s = ShapeOf(model.Type());
  if (s.way != Shape::Way::Model || !s.core_ref || !s.core_ref->optional_ops()) return nullptr;
  void* slot = static_cast<char*>(model.Address()) + s.core;
  const auto* ops = s.core_ref->optional_ops();
  if (!ops->has(slot)) return nullptr;
  *type = s.core_type;
  return ops->get(slot);
}

void RecordModelCheck(const AnyRef& model) {
  if (!model.Valid() || model.Kind() != Kind::Record) return;
  const Shape& s = ShapeOf(model.Type());
  if (s.way == Shape::Way::Model) Walker(Walker::Mode::RecordOne, 0).Model(s, model.Address(), 0);
}

}  // namespace openapi::marshaller::detail
