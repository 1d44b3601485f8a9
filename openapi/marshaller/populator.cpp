#include "openapi/marshaller/populator.h"

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/presence.h"
#include "openapi/marshaller/type_table.h"
#include "support/reflect/yaml_node.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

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

using CoreMap = sequencedmap::Map<std::string, Node<NodePtr>>;

std::string NameOf(const AnyRef& r) { return r.Valid() ? r.Type().Name() : std::string("<nil>"); }

// What populating needs to know of a type, found once per type description.
struct Shape {
  // A property node: where its value and value node lie.
  bool node = false;
  std::ptrdiff_t value = 0;
  const TypeInfo* value_type = nullptr;
  std::ptrdiff_t value_node = -1;
  // As a target.
  const ContextAwarePopulator::Ops* context_hook = nullptr;
  const Populator::Ops* hook = nullptr;
  const SeqMap::Ops* seqmap = nullptr;
  const CoreSetter::Ops* setter = nullptr;
  bool embedded_map_type = false;  // a core model with an ordered map embedded
  // As a core record: its fields in declared order.
  struct Field {
    std::size_t index;
    std::ptrdiff_t offset;
    const TypeInfo* type;
    bool embedded, core_base, extensions, direct, node;
    bool (*has)(const void*);  // for a reference: whether it holds a value
  };
  std::vector<Field> fields;
  // As a target record: where each field (by position) lies.
  struct Slot {
    std::ptrdiff_t offset;
    const TypeInfo* type;
  };
  std::vector<Slot> slots;
  std::size_t size = 0;
};

std::unique_ptr<Shape> BuildShape(const TypeInfo& t) {
  auto s = std::make_unique<Shape>();
  if (t.Kind() == Kind::Record && t.Offers<NodeAccessor>()) {
    if (const rf::FieldInfo* f = t.FieldByName("Value")) {
      s->node = true;
      s->value = f->Offset();
      s->value_type = &f->Type();
      if (const rf::FieldInfo* vn = t.FieldByName("ValueNode"); vn && &vn->Type() == &rf::TypeOf<CompactNodePtr>())
        s->value_node = vn->Offset();
    }
  }
  s->context_hook = t.Ops<ContextAwarePopulator>(true);
  s->hook = t.Ops<Populator>(true);
  s->seqmap = t.Ops<SeqMap>(true);
  s->setter = t.Ops<CoreSetter>(true);
  const TypeInfo& d = t.Deref();
  s->embedded_map_type = d.OffersByReference<SeqMap>() && d.OffersByReference<CoreModeler>();
  s->size = t.Size();
  if (t.Kind() == Kind::Record) {
    for (const rf::FieldInfo& f : t.Fields()) {
      s->slots.push_back({f.Offset(), &f.Type()});
      if (!f.Exported()) continue;
      const bool reference = f.Type().Kind() == Kind::Optional && f.Type().optional_ops();
      s->fields.push_back({f.Index(), f.Offset(), &f.Type(), f.Embedded(), &f.Type() == &rf::TypeOf<CoreModel>(),
                           f.Name() == "Extensions", f.Tags().Get("populatorValue") == "true",
                           f.Type().Offers<NodeAccessor>(), reference ? f.Type().optional_ops()->has : nullptr});
    }
  }
  return s;
}

const Shape& ShapeOf(const TypeInfo& t) {
  static auto* shapes = new detail::TypeTable<Shape>();
  return shapes->GetCached(t, BuildShape);
}

// The shape of a type, found again only when the type differs from the one before (the
// elements of a list share theirs).
struct LastShape {
  const TypeInfo* type = nullptr;
  const Shape* shape = nullptr;
  const Shape& Of(const TypeInfo& t, const Shape& (*find)(const TypeInfo&)) {
    if (type != &t) type = &t, shape = &find(t);
    return *shape;
  }
};

// The value of a property node (read in place, not copied), or the source itself; `last`, when
// given, remembers the source's shape for the next call.
AnyRef Unwrap(AnyRef source, LastShape* last = nullptr) {
  if (!source.Valid() || source.Kind() != Kind::Record) return source;
  const Shape& s = last ? last->Of(source.Type(), ShapeOf) : ShapeOf(source.Type());
  if (!s.node) return source;
  return AnyRef(static_cast<char*>(source.Address()) + s.value, *s.value_type);
}

// `work_shape`, when given, is the shape of what `target` holds its value in (its element for a
// reference, else its own type), found once by the caller for many values.
Error PopulateValue(AnyRef source, AnyRef target, PopulationContext* ctx, const Shape* work_shape = nullptr);

// The shape of what a slot of `target` holds its value in (see `PopulateValue`).
const Shape& WorkShapeOf(const TypeInfo& target) {
  return ShapeOf(target.Kind() == Kind::Optional && target.Elem() ? *target.Elem() : target);
}

// The record whose population hook runs now, when it was just made as its description makes it
// (see `PopulateValue`); empty otherwise.
struct FreshRecord {
  const void* address = nullptr;
  const TypeInfo* type = nullptr;
};
thread_local FreshRecord fresh_record;
// Populates the record `target`; `fresh` tells that it was just made as its description makes
// it, so that fields of absent properties are already empty and need no reset.
Error PopulateModel(AnyRef source, AnyRef target, PopulationContext* ctx, bool fresh);

Error PopulateSequencedMap(AnyRef source, void* target, const SeqMap::Ops& ops, PopulationContext* ctx) {
  if (!source.Valid()) return {};
  const AnyRef passed = source;  // named in errors
  while (source.Kind() == Kind::Optional) {
    if (source.IsNil()) return {};
    source = source.Elem();
  }
  const SeqMap::Ops* from = source.Ops<SeqMap>();
  if (!from) return Errorf("expected source to be SequencedMap, got %s", NameOf(passed));
  ops.Init(target);
  const TypeInfo* value_type = ops.GetValueType(target);
  const TypeInfo* key_type = ops.GetKeyType(target);
  if (!value_type || !key_type) return Errorf("expected source to be SequencedMap, got %s", NameOf(passed));
  const bool optional = value_type->Kind() == Kind::Optional;
  Error failure;
  // In place where both maps offer it: no untyped copy of key and value per entry.
  if (from->WalkRefs && ops.SlotUntyped && (optional || !detail::HasOwnFactory(*value_type))) {
    if (ops.Reserve) ops.Reserve(target, static_cast<std::size_t>(ops.Len(target) + from->Len(source.Address())));
    bool in_place = true;
    const bool offered = from->WalkRefs(source.Address(), [&](AnyRef key, AnyRef value) {
      if (key.Kind() != Kind::String) {
        in_place = false;
        return false;
      }
      const std::int64_t before = ops.Len(target);
      AnyRef slot = ops.SlotUntyped(target, key.Text(), static_cast<std::size_t>(-1));
      if (!slot.Valid()) {
        in_place = false;
        return false;
      }
      if (optional) {
        slot.Reset();
        slot = EmplaceInstance(slot);
        if (!slot.Valid()) {
          failure = Errorf("cannot make a new %s", value_type->Elem()->Name());
          return false;
        }
      } else if (ops.Len(target) == before) {
        slot.Reset();
      }
      failure = PopulateWithContext(value, slot, ctx);
      return !failure;
    });
    if (offered && in_place) return failure;
    if (failure) return failure;
  }
  from->AllUntyped(source.Address())([&](const AnyValue& key, const AnyValue& value) {
    AnyValue slot_value;
    AnyRef slot;
    if (optional) {
      slot_value = AnyValue::Zero(*value_type);
      slot = EmplaceInstance(slot_value.Ref());
      if (!slot.Valid()) {
        failure = Errorf("cannot make a new %s", value_type->Elem()->Name());
        return false;
      }
    } else {
      slot_value = CreateInstance(*value_type);
      slot = slot_value.Ref();
    }
    if ((failure = PopulateWithContext(value.Ref(), slot, ctx))) return false;
    Error err = ops.SetUntyped(target, key, slot_value);
    if (err && key.Type() && key.Type()->Kind() == Kind::String && key_type->Kind() == Kind::String) {
      AnyValue converted = AnyValue::Zero(*key_type);
      if (!converted.Ref().SetText(key.Ref().Text())) err = ops.SetUntyped(target, converted, slot_value);
    }
    failure = err;
    return !failure;
  });
  return failure;
}

// The map view of a slot, made ready; null when the slot is no ordered map.
void* MapView(AnyRef slot, const SeqMap::Ops*& ops) {
  ops = slot.Ops<SeqMap>();
  if (!ops) return nullptr;
  if (slot.Kind() == Kind::Optional) {
    AnyRef elem = slot.IsNil() ? EmplaceInstance(slot) : slot.Elem();
    return elem.Valid() ? elem.Address() : nullptr;
  }
  if (!ops->IsInitialized(slot.Address())) ops->Init(slot.Address());
  return slot.Address();
}

Error Convert(AnyRef source, AnyRef work) {
  const Kind from = source.Kind(), to = work.Kind();
  if (&source.Type() == &work.Type()) return work.Set(source);
  if (to == Kind::Any) return work.Set(source);
  if (from == Kind::String && to == Kind::String) return work.SetText(source.Text());
  const bool from_int = rf::IsSignedInt(from), from_uint = rf::IsUnsignedInt(from), from_float = rf::IsFloat(from);
  if (from_int || from_uint || from_float) {
    if (rf::IsSignedInt(to)) {
      return from_float ? work.SetInt(static_cast<std::int64_t>(source.Float()))
                        : work.SetInt(from_int ? source.Int() : static_cast<std::int64_t>(source.Uint()));
    }
    if (rf::IsUnsignedInt(to)) {
      return from_float ? work.SetUint(static_cast<std::uint64_t>(source.Float()))
                        : work.SetUint(from_uint ? source.Uint() : static_cast<std::uint64_t>(source.Int()));
    }
    if (rf::IsFloat(to)) {
      return work.SetFloat(from_float ? source.Float()
                                      : (from_int ? static_cast<double>(source.Int()) : static_cast<double>(source.Uint())));
    }
  }
  return Errorf("cannot convert %v to %v", source.Type().Name(), work.Type().Name());
}

Error PopulateValue(AnyRef source, AnyRef target, PopulationContext* ctx, const Shape* work_shape) {
  if (!source.Valid() || (source.Kind() == Kind::Any && source.IsNil())) {
    target.Reset();
    return {};
  }
  source = Unwrap(source);
  if (!source.Valid()) {
    target.Reset();
    return {};
  }
  if (source.Kind() == Kind::Optional && source.IsNil() && target.Kind() == Kind::Optional) {
    target.Reset();
    return {};
  }
  AnyRef work = target;
  bool fresh = false;
  if (target.Kind() == Kind::Optional) {
    // Always new storage. Scalars, texts, lists and maps are their zero values whoever
    // registered them; records come from their constructors.
    const TypeInfo& elem = *target.Type().Elem();
    if (elem.Kind() == Kind::Record) {
      work = EmplaceInstance(target);
      if (!work.Valid()) return Errorf("cannot make a new %s", elem.Name());
      fresh = !detail::HasOwnFactory(elem);
    } else {
      work = target.Emplace();
      if (!work.Valid()) return Errorf("cannot convert %v to %v", source.Type().Name(), target.Type().Name());
    }
  }
  const Shape& t = work_shape ? *work_shape : ShapeOf(work.Type());
  if (t.context_hook || t.hook) {
    // A hook of a record just made here that fills itself through `PopulateModelWithContext`
    // finds its fields still empty: say so, so that absent properties are not reset again.
    const FreshRecord outer = fresh_record;
    fresh_record = fresh ? FreshRecord{work.Address(), &work.Type()} : FreshRecord{};
    Error err = t.context_hook ? t.context_hook->PopulateWithContext(work.Address(), source, ctx)
                               : t.hook->Populate(work.Address(), source);
    fresh_record = outer;
    return err;
  }
  if (const auto* map = t.seqmap; map && !ShapeOf(source.Type()).embedded_map_type)
    return PopulateSequencedMap(source, work.Address(), *map, ctx);
  if (const auto* setter = t.setter) {
    if (Error err = PopulateModel(source, work, ctx, fresh)) return err;
    setter->ShareCore(work.Address(), source);
    return {};
  }
  AnyRef value = source;
  if (value.Kind() == Kind::Optional) value = value.IsNil() ? AnyRef() : value.Elem();
  if (!value.Valid()) {
    work.Reset();
    return {};
  }
  if (value.Kind() == Kind::List && work.Kind() == Kind::List) {
    const std::size_t n = value.Len();
    if (Error err = work.Resize(0)) return err;
    if (Error err = work.Resize(n)) return err;
    // The elements of a list share a type: their shapes are found once.
    LastShape from_shape, to_shape;
    for (std::size_t i = 0; i < n; ++i) {
      PopulationContext copy;
      if (ctx) copy = *ctx;
      const AnyRef to = work.Index(i);
      const Shape* to_elem = to.Valid() ? &to_shape.Of(to.Type(), WorkShapeOf) : nullptr;
      if (Error err = PopulateValue(Unwrap(value.Index(i), &from_shape), to, &copy, to_elem)) return err;
    }
    return {};
  }
  return Convert(value, work);
}

Error PopulateExtensions(AnyRef core_field, AnyRef counterpart, const TypeInfo& record, const rf::FieldInfo& f) {
  const auto* map = core_field.As<std::shared_ptr<CoreMap>>();
  if (!map) {
    return Errorf("expected ExtensionCoreMap, got %v (interface type: %v, field name: %s.%s)", NameOf(core_field),
                  NameOf(core_field), record.Name(), f.Name());
  }
  AnyRef ext = counterpart;
  if (counterpart.Kind() == Kind::Optional) {
    ext = EmplaceInstance(counterpart);
    if (!ext.Valid()) return Errorf("cannot make a new %s", counterpart.Type().Elem()->Name());
  }
  const auto* ops = ext.Valid() && counterpart.Kind() == Kind::Optional ? ext.Ops<ExtensionMap>() : nullptr;
  if (!ops) {
    return Errorf("expected ExtensionMap, got %v (interface type: %v, target field: %s)", NameOf(counterpart),
                  NameOf(ext), f.Name());
  }
  ops->Init(ext.Address());
  if (*map) {
    (*map)->All()([&](const std::string& key, const Node<NodePtr>& node) {
      ops->Set(ext.Address(), key, node.Value);
      return true;
    });
  }
  ops->SetCore(ext.Address(), core_field);
  return {};
}

}  // namespace

Error PopulateWithContext(AnyRef source, AnyRef target, PopulationContext* ctx) {
  const rf::CarveScope carving;  // the models of one populating are made and released together
  source = Unwrap(source);
  if (source.Valid()) {
    const TypeInfo& st = source.Type();
    const TypeInfo& tt = target.Type();
    if (&tt == &rf::TypeOf<NodePtr>() && &st == &rf::TypeOf<y::Node>()) {
      *target.As<NodePtr>() = std::make_shared<y::Node>(*source.As<y::Node>());
      return {};
    }
    if (&tt == &rf::TypeOf<y::Node>() && &st == &rf::TypeOf<NodePtr>()) {
      if (const NodePtr& n = *source.As<NodePtr>()) *target.As<y::Node>() = *n;
      return {};
    }
    if (&tt == &rf::TypeOf<NodePtr>() && &st == &rf::TypeOf<NodePtr>()) {
      const NodePtr& n = *source.As<NodePtr>();
      *target.As<NodePtr>() = n ? std::make_shared<y::Node>(*n) : nullptr;
      return {};
    }
    if (&tt == &rf::TypeOf<std::shared_ptr<NodePtr>>() && &st == &rf::TypeOf<NodePtr>()) {
      *target.As<std::shared_ptr<NodePtr>>() = std::make_shared<NodePtr>(*source.As<NodePtr>());
      return {};
    }
  }
  return PopulateValue(source, target, ctx);
}

Error PopulateModelWithContext(AnyRef source, AnyRef target, PopulationContext* ctx) {
  const rf::CarveScope carving;
  // Fresh only for the record its hook was called for, and only once.
  const bool fresh = fresh_record.address && fresh_record.address == target.Address() &&
                     fresh_record.type == &target.Type();
  fresh_record = {};
  return PopulateModel(source, target, ctx, fresh);
}

namespace {

// How one field of a core record goes into its slot of a high-level record, worked out once per
// pair of record types (`FillPlanOf`), so that filling a record walks a table of offsets and
// function pointers instead of asking the descriptions again for every field of every record.
struct FillStep {
  enum class Do : std::uint8_t { Skip, Map, Extensions, NotNode, Node, Generic, Value };
  Do what = Do::Value;
  std::size_t index = 0;
  std::ptrdiff_t from = 0, to = 0;
  const TypeInfo* from_type = nullptr;
  const TypeInfo* to_type = nullptr;
  bool (*has)(const void*) = nullptr;     // a source reference: whether it holds a value
  bool reset_absent = false;              // an absent property node empties its twin
  bool (*to_has)(const void*) = nullptr;  // an optional slot: whether it holds a value
  // A property node: held by reference (`node_get` gives it), where its value and value node
  // lie.
  void* (*node_get)(void*) = nullptr;
  std::ptrdiff_t node_value = 0, node_value_node = -1;
  const TypeInfo* node_value_type = nullptr;
  bool node_list = false;
  // A plain value (a text, number or boolean, or a reference to one) copied as is; null when
  // the value goes through `PopulateValue`.
  void (*copy)(const FillStep&, void* from, void* to) = nullptr;
  const TypeInfo* copy_elem = nullptr;
  // The commonest plain copies (a shared text, integer, float or boolean into an optional one),
  // done in place instead of through `copy`.
  enum class Inline : std::uint8_t { None, Text, Int, Float, Bool };
  Inline inline_copy = Inline::None;
  // How the source field tells whether it holds a value: it always does (`Always`), by the
  // first word of its reference (`Word`: shared and plain pointers hold their element's address
  // there, null when empty), or by asking `has` (`Call`).
  enum class Presence : std::uint8_t { Always, Word, Call };
  Presence presence = Presence::Always;
  // The property node held by a reference told by its first word: its address is that word.
  bool node_by_word = false;
  // The property's value refers to what it holds by its first word (a shared or plain pointer:
  // a core model, a text, a YAML node), which populating reads next.
  bool value_by_word = false;
  // The shape of what the slot holds its value in (see `PopulateValue`).
  const Shape* work_shape = nullptr;
};

struct FillPlan {
  std::vector<FillStep> steps;
  std::size_t size = 0;  // of the source record
  // For a record just made (whose absent fields need nothing): the steps to visit in any case
  // (`Always` and `Call`), as bits by step position, and the steps whose presence is a word,
  // with that word's offset. Plans of more than 64 steps walk every step.
  bool by_mask = false;
  std::uint64_t visit = 0;
  // The steps of property nodes held by a reference told by its first word, and of those the
  // ones whose value refers to what it holds by its first word, as bits by step position.
  std::uint64_t by_word = 0, value_by_word = 0;
  struct Word {
    std::uint32_t step;
    std::uint32_t offset;
  };
  std::vector<Word> words;
};

// Texts, numbers and booleans that no hook, map or model handling claims: populating copies them.
bool PlainValue(const TypeInfo& t) {
  if (t.Kind() < Kind::Bool || t.Kind() > Kind::String) return false;
  const Shape& s = ShapeOf(t);
  return !s.context_hook && !s.hook && !s.seqmap && !s.setter;
}

// The copies `PopulateValue` makes of plain values, without its generic steps:
// a reference to a value into an optional slot of the same element (empty empties it),
void CopyRefToOptional(const FillStep& s, void* from, void* to) {
  const rf::detail::OptionalOps& src = *s.node_value_type->optional_ops();
  const rf::detail::OptionalOps& dst = *s.to_type->optional_ops();
  if (!src.has(from)) {
    dst.reset(to);
    return;
  }
  s.copy_elem->AssignValue(dst.emplace(to), src.get(from));
}
// a value into an optional slot of its type,
void CopyValueToOptional(const FillStep& s, void* from, void* to) {
  s.copy_elem->AssignValue(s.to_type->optional_ops()->emplace(to), from);
}
// and a value into a slot of its type.
void CopyValue(const FillStep& s, void* from, void* to) { s.copy_elem->AssignValue(to, from); }

// and a YAML node into a new node of its own (as every node value is populated: the copy
// assigns what the node's description declares, which is the whole node).
void CopyNode(const FillStep& s, void* from, void* to) {
  const rf::detail::OptionalOps& dst = *s.to_type->optional_ops();
  const NodePtr& node = *static_cast<const NodePtr*>(from);
  if (!node) {
    dst.reset(to);
    return;
  }
  *static_cast<y::Node*>(dst.emplace(to)) = *node;
}

void PlanFillCopy(FillStep& step) {
  const TypeInfo& from = *step.node_value_type;
  const TypeInfo& to = *step.to_type;
  if (&from == &rf::TypeOf<NodePtr>() && &to == &rf::TypeOf<NodePtr>()) {
    step.copy = &CopyNode;
    return;
  }
  const auto* to_ops = to.Kind() == Kind::Optional ? to.optional_ops() : nullptr;
  if (to_ops && (!to_ops->emplace || !to.Elem())) return;
  if (from.Kind() == Kind::Optional) {
    const auto* from_ops = from.optional_ops();
    if (!to_ops || !from_ops || !from.Elem() || from.Elem() != to.Elem() || !PlainValue(*from.Elem())) return;
    step.copy = &CopyRefToOptional;
    step.copy_elem = from.Elem();
  } else if (to_ops) {
    if (to.Elem() != &from || !PlainValue(from)) return;
    step.copy = &CopyValueToOptional;
    step.copy_elem = &from;
  } else if (&to == &from && PlainValue(from)) {
    step.copy = &CopyValue;
    step.copy_elem = &from;
  }
  if (step.copy == &CopyRefToOptional) {
    if (&from == &rf::TypeOf<std::shared_ptr<std::string>>() && &to == &rf::TypeOf<std::optional<std::string>>())
      step.inline_copy = FillStep::Inline::Text;
    else if (&from == &rf::TypeOf<std::shared_ptr<std::int64_t>>() && &to == &rf::TypeOf<std::optional<std::int64_t>>())
      step.inline_copy = FillStep::Inline::Int;
    else if (&from == &rf::TypeOf<std::shared_ptr<double>>() && &to == &rf::TypeOf<std::optional<double>>())
      step.inline_copy = FillStep::Inline::Float;
    else if (&from == &rf::TypeOf<std::shared_ptr<bool>>() && &to == &rf::TypeOf<std::optional<bool>>())
      step.inline_copy = FillStep::Inline::Bool;
  }
}

template <class E>
void CopySharedToOptional(const void* from, void* to) {
  const auto& src = *static_cast<const std::shared_ptr<E>*>(from);
  auto& dst = *static_cast<std::optional<E>*>(to);
  if (src) dst = *src;
  else dst.reset();
}

std::unique_ptr<FillPlan> BuildFillPlan(const TypeInfo& source, const TypeInfo& target) {
  auto plan = std::make_unique<FillPlan>();
  const Shape& from = ShapeOf(source);
  const Shape& to = ShapeOf(target);
  plan->size = from.size;
  for (const Shape::Field& f : from.fields) {
    if (f.index >= to.slots.size()) continue;
    FillStep step;
    step.index = f.index;
    step.from = f.offset;
    step.to = to.slots[f.index].offset;
    step.from_type = f.type;
    step.to_type = to.slots[f.index].type;
    step.work_shape = &WorkShapeOf(*step.to_type);
    step.has = f.has;
    step.reset_absent = f.node && !f.direct;
    if (step.to_type->Kind() == Kind::Optional && step.to_type->optional_ops())
      step.to_has = step.to_type->optional_ops()->has;
    if (f.embedded) {
      step.what = f.core_base ? FillStep::Do::Skip : FillStep::Do::Map;
    } else if (f.extensions) {
      step.what = FillStep::Do::Extensions;
    } else if (!f.direct) {
      step.what = FillStep::Do::NotNode;
      const TypeInfo* node_type = f.type;
      if (f.node && f.type->Kind() == Kind::Optional) {
        // A property node held by reference: `has` told that it holds one.
        node_type = f.type->Elem();
        step.node_get = f.type->optional_ops() ? f.type->optional_ops()->get : nullptr;
        if (!f.has || !step.node_get) node_type = nullptr;
      }
      if (f.node && node_type) {
        const Shape& node = ShapeOf(*node_type);
        if (node.node) {
          step.what = FillStep::Do::Node;
          step.node_value = node.value;
          step.node_value_type = node.value_type;
          step.node_value_node = node.value_node;
          step.node_list = node.value_type->Kind() == Kind::List;
          PlanFillCopy(step);
        }
      } else if (f.node) {
        step.what = FillStep::Do::Generic;  // unusual shapes are looked at field by field
      }
    }
    if (step.has) step.presence = detail::PointerLike(*f.type) ? FillStep::Presence::Word : FillStep::Presence::Call;
    step.node_by_word = step.node_get && step.presence == FillStep::Presence::Word && f.type->optional_ops()->owning;
    step.value_by_word = step.node_by_word && step.what == FillStep::Do::Node && detail::PointerLike(*step.node_value_type);
    plan->steps.push_back(step);
  }
  plan->by_mask = plan->steps.size() <= 64;
  if (plan->by_mask) {
    for (std::size_t i = 0; i < plan->steps.size(); ++i) {
      const FillStep& step = plan->steps[i];
      if (step.presence == FillStep::Presence::Word)
        plan->words.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(step.from)});
      else
        plan->visit |= std::uint64_t{1} << i;
      if (step.node_by_word && step.what == FillStep::Do::Node) plan->by_word |= std::uint64_t{1} << i;
      if (step.value_by_word) plan->value_by_word |= std::uint64_t{1} << i;
    }
  }
  return plan;
}

// One plan per pair of record types, made on first demand and never freed; a small cache per
// thread stands in front of the shared table.
const FillPlan& FillPlanOf(const TypeInfo& source, const TypeInfo& target) {
  const auto key = std::make_pair(&source, &target);
  const std::uint64_t hash =
      reinterpret_cast<std::uintptr_t>(&source) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(&target);
  return detail::CachedPerThread<FillPlan>(key, hash, [&]() -> const FillPlan& {
    struct Table {
      std::shared_mutex mu;
      std::map<std::pair<const TypeInfo*, const TypeInfo*>, std::unique_ptr<FillPlan>> plans;
    };
    static auto* table = new Table();
    {
      std::shared_lock lock(table->mu);
      if (auto it = table->plans.find(key); it != table->plans.end()) return *it->second;
    }
    std::unique_ptr<FillPlan> built = BuildFillPlan(source, target);
    std::unique_lock lock(table->mu);
    auto [it, inserted] = table->plans.try_emplace(key, std::move(built));
    return *it->second;
  });
}

// Fills the twin of one field of the record at `base` into the record at `target_base`.
// `known` tells that the field was found present already.
inline Error FillField(const FillStep& f, char* base, char* target_base, const TypeInfo& st, PopulationContext* ctx,
                       bool fresh, bool known) {
  char* from = base + f.from;
  char* to = target_base + f.to;
  if (!known && f.has && !f.has(from)) {
    // An absent property node held by reference empties its twin, as an absent one held
    // by value does; other empty references leave the twin alone.
    // (A reference that is already empty needs no reset: wide records have many.)
    if (f.reset_absent && !fresh && !(f.to_has && !f.to_has(to))) AnyRef(to, *f.to_type).Reset();
    return {};
  }
  AnyRef counterpart(to, *f.to_type);
  AnyRef value(from, *f.from_type);
  switch (f.what) {
    case FillStep::Do::Skip: return {};
    case FillStep::Do::Map: {
      const SeqMap::Ops* ops = nullptr;
      if (void* view = MapView(counterpart, ops)) return PopulateSequencedMap(value, view, *ops, ctx);
      return {};
    }
    case FillStep::Do::Extensions: return PopulateExtensions(value, counterpart, st, st.Field(f.index));
    case FillStep::Do::NotNode: return Errorf("expected NodeAccessor, got %v", f.from_type->Name());
    case FillStep::Do::Node: {
      char* property;
      if (f.node_by_word) std::memcpy(&property, from, sizeof property);
      else property = f.node_get ? static_cast<char*>(f.node_get(from)) : from;
      char* node_value = property + f.node_value;
      switch (f.inline_copy) {
        case FillStep::Inline::Text: CopySharedToOptional<std::string>(node_value, to); return {};
        case FillStep::Inline::Int: CopySharedToOptional<std::int64_t>(node_value, to); return {};
        case FillStep::Inline::Float: CopySharedToOptional<double>(node_value, to); return {};
        case FillStep::Inline::Bool: CopySharedToOptional<bool>(node_value, to); return {};
        case FillStep::Inline::None: break;
      }
      // A list cannot be absent: an empty one of a property that was not in the document
      // stands for an absent list (`key: []` is present and stays).
      if (f.node_list && f.node_value_node >= 0 &&
          !*reinterpret_cast<const CompactNodePtr*>(property + f.node_value_node) &&
          AnyRef(node_value, *f.node_value_type).Len() == 0) {
        counterpart.Reset();
        return {};
      }
      if (f.copy) {
        f.copy(f, node_value, to);
        return {};
      }
      value = AnyRef(node_value, *f.node_value_type);
      break;
    }
    case FillStep::Do::Generic: {
      if (value.Kind() == Kind::Optional) value = value.Elem();
      const Shape& node = ShapeOf(value.Type());
      if (!node.node) return Errorf("expected NodeAccessor, got %v", f.from_type->Name());
      AnyRef property = value;
      value = AnyRef(static_cast<char*>(property.Address()) + node.value, *node.value_type);
      if (value.Kind() == Kind::List && value.Len() == 0 && node.value_node >= 0 &&
          !*reinterpret_cast<const CompactNodePtr*>(static_cast<char*>(property.Address()) + node.value_node)) {
        counterpart.Reset();
        return {};
      }
      break;
    }
    case FillStep::Do::Value: break;
  }
  return PopulateValue(value, counterpart, ctx, f.work_shape);
}

Error PopulateModel(AnyRef source, AnyRef target, PopulationContext* ctx, bool fresh) {
  if (source.Kind() == Kind::Optional) {
    if (source.IsNil()) return {};
    source = source.Elem();
  }
  if (!source.Valid() || source.Kind() != Kind::Record)
    return Errorf("expected `struct`, got `%s`", source.Valid() ? rf::KindName(source.Kind()) : "invalid");
  if (target.Kind() == Kind::Optional) target = target.EnsureElem();
  if (!target.Valid() || target.Kind() != Kind::Record) return {};
  const TypeInfo& st = source.Type();
  char* base = static_cast<char*>(source.Address());
  const FillPlan& plan = FillPlanOf(st, target.Type());
  char* target_base = static_cast<char*>(target.Address());
  // The source was read a while ago and is no longer cached: ask for all of it at once, so
  // that its lines arrive together instead of one miss per field.
  for (std::size_t line = 0; line < plan.size; line += 64) __builtin_prefetch(base + line);
  if (fresh && plan.by_mask) {
    // A record just made holds nothing yet, so an absent field needs nothing: find the present
    // ones first, by their pointers' first words and without a branch, then visit only those
    // (and the fields told otherwise), in declared order.
    std::uint64_t bits = plan.visit;
    for (const FillPlan::Word& w : plan.words) {
      void* word;
      std::memcpy(&word, base + w.offset, sizeof word);
      bits |= std::uint64_t{word != nullptr} << w.step;
    }
    // The property nodes, and what their values refer to, were made a while ago too, each on
    // its own: ask for all of them before the first is needed, so that their misses overlap
    // instead of coming one after another as the fields are filled.
    if (plan.by_word) {
      std::uint64_t ahead = bits & plan.by_word;
      for (std::uint64_t b = ahead; b; b &= b - 1) {
        const FillStep& f = plan.steps[static_cast<std::size_t>(__builtin_ctzll(b))];
        char* property;
        std::memcpy(&property, base + f.from, sizeof property);
        __builtin_prefetch(property + f.node_value);
      }
      for (std::uint64_t b = ahead & plan.value_by_word; b; b &= b - 1) {
        const FillStep& f = plan.steps[static_cast<std::size_t>(__builtin_ctzll(b))];
        char* property;
        std::memcpy(&property, base + f.from, sizeof property);
        const char* held;
        std::memcpy(&held, property + f.node_value, sizeof held);
        if (held) {
          __builtin_prefetch(held);
          __builtin_prefetch(held + 64);
        }
      }
    }
    for (; bits; bits &= bits - 1) {
      const FillStep& f = plan.steps[static_cast<std::size_t>(__builtin_ctzll(bits))];
      if (Error err = FillField(f, base, target_base, st, ctx, true, f.presence == FillStep::Presence::Word)) return err;
    }
    return {};
  }
  for (const FillStep& f : plan.steps)
    if (Error err = FillField(f, base, target_base, st, ctx, fresh, false)) return err;
  return {};
}

}  // namespace

}  // namespace openapi::marshaller
