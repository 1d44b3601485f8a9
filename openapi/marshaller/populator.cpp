#include "openapi/marshaller/populator.h"

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "support/reflect/yaml_node.h"

namespace openapi::marshaller {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::AnyValue;
using rf::Kind;
using rf::TypeInfo;
using support::Error;
using support::Errorf;
using y::NodePtr;
using SeqMap = interfaces::SequencedMapInterface;

namespace {

using CoreMap = sequencedmap::Map<std::string, Node<NodePtr>>;

std::string NameOf(const AnyRef& r) { return r.Valid() ? r.Type().Name() : std::string("<nil>"); }

// The value of a property node (read in place, not copied), or the source itself.
AnyRef Unwrap(AnyRef source) {
  if (!source.Valid() || source.Kind() != Kind::Record) return source;
  if (!source.Type().Offers<NodeAccessor>()) return source;
  const rf::FieldInfo* f = source.Type().FieldByName("Value");
  if (!f) return source;
  return AnyRef(static_cast<char*>(source.Address()) + f->Offset(), f->Type());
}

bool IsEmbeddedSequencedMapType(const TypeInfo& t) {
  return t.OffersByReference<SeqMap>() && t.OffersByReference<CoreModeler>();
}

Error PopulateValue(AnyRef source, AnyRef target, PopulationContext* ctx);

Error PopulateSequencedMap(AnyRef source, void* target, const SeqMap::Ops& ops, PopulationContext* ctx) {
  if (!source.Valid()) return {};
  const std::string passed = NameOf(source);
  while (source.Kind() == Kind::Optional) {
    if (source.IsNil()) return {};
    source = source.Elem();
  }
  const SeqMap::Ops* from = source.Ops<SeqMap>();
  if (!from) return Errorf("expected source to be SequencedMap, got %s", passed);
  ops.Init(target);
  const TypeInfo* value_type = ops.GetValueType(target);
  const TypeInfo* key_type = ops.GetKeyType(target);
  if (!value_type || !key_type) return Errorf("expected source to be SequencedMap, got %s", passed);
  const bool optional = value_type->Kind() == Kind::Optional;
  Error failure;
  from->AllUntyped(source.Address())([&](const AnyValue& key, const AnyValue& value) {
    AnyValue made = CreateInstance(*value_type);
    AnyValue slot_value;
    AnyRef slot;
    if (optional) {
      slot_value = AnyValue::Zero(*value_type);
      if ((failure = slot_value.Ref().SetElem(std::move(made)))) return false;
      slot = slot_value.Ref().Elem();
    } else {
      slot_value = std::move(made);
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
    if (slot.IsNil())
      if (Error err = slot.SetElem(CreateInstance(*slot.Type().Elem()))) return nullptr;
    return slot.Elem().Address();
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

Error PopulateValue(AnyRef source, AnyRef target, PopulationContext* ctx) {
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
  if (target.Kind() == Kind::Optional) {
    if (Error err = target.SetElem(CreateInstance(*target.Type().Elem()))) return err;
    work = target.Elem();
  }
  const TypeInfo& t = work.Type();
  if (const auto* hook = t.Ops<ContextAwarePopulator>(true)) return hook->PopulateWithContext(work.Address(), source, ctx);
  if (const auto* hook = t.Ops<Populator>(true)) return hook->Populate(work.Address(), source);
  if (const auto* map = t.Ops<SeqMap>(true); map && !IsEmbeddedSequencedMapType(source.Type().Deref()))
    return PopulateSequencedMap(source, work.Address(), *map, ctx);
  if (const auto* setter = t.Ops<CoreSetter>(true)) {
    if (Error err = PopulateModelWithContext(source, work, ctx)) return err;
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
    for (std::size_t i = 0; i < n; ++i) {
      PopulationContext copy;
      if (ctx) copy = *ctx;
      if (Error err = PopulateValue(Unwrap(value.Index(i)), work.Index(i), &copy)) return err;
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
    if (Error err = counterpart.SetElem(CreateInstance(*counterpart.Type().Elem()))) return err;
    ext = counterpart.Elem();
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
  if (source.Kind() == Kind::Optional) {
    if (source.IsNil()) return {};
    source = source.Elem();
  }
  if (!source.Valid() || source.Kind() != Kind::Record)
    return Errorf("expected `struct`, got `%s`", source.Valid() ? rf::KindName(source.Kind()) : "invalid");
  if (target.Kind() == Kind::Optional) target = target.EnsureElem();
  const TypeInfo& st = source.Type();
  for (const rf::FieldInfo& f : st.Fields()) {
    if (!f.Exported()) continue;
    AnyRef counterpart = target.Field(f.Index());
    if (!counterpart.Valid()) continue;
    AnyRef value(static_cast<char*>(source.Address()) + f.Offset(), f.Type());
    if (value.Kind() == Kind::Optional && value.IsNil()) continue;
    if (f.Embedded()) {
      const SeqMap::Ops* ops = nullptr;
      if (&f.Type() == &rf::TypeOf<CoreModel>()) continue;
      if (void* view = MapView(counterpart, ops))
        if (Error err = PopulateSequencedMap(value, view, *ops, ctx)) return err;
      continue;
    }
    if (f.Name() == "Extensions") {
      if (Error err = PopulateExtensions(value, counterpart, st, f)) return err;
      continue;
    }
    const bool direct = f.Tags().Get("populatorValue") == "true";
    if (!direct) {
      if (!f.Type().Offers<NodeAccessor>()) return Errorf("expected NodeAccessor, got %v", f.Type().Name());
      AnyRef property = value;
      value = Unwrap(value);
      // A list cannot be absent: an empty one of a property that was not in the document
      // stands for an absent list (`key: []` is present and stays).
      if (value.Kind() == Kind::List && value.Len() == 0) {
        const rf::FieldInfo* vn = property.Type().FieldByName("ValueNode");
        const NodePtr* node = vn ? AnyRef(static_cast<char*>(property.Address()) + vn->Offset(), vn->Type()).As<NodePtr>()
                                 : nullptr;
        if (node && !*node) {
          counterpart.Reset();
          continue;
        }
      }
    }
    if (Error err = PopulateValue(value, counterpart, ctx)) return err;
  }
  return {};
}

}  // namespace openapi::marshaller
