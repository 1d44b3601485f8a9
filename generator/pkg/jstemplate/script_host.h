// Host objects in the script functions: finding a record of one kind in an argument, and
// handing out new records that keep what they point into alive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::jstemplate::script_host {

// The record of type T an argument holds: a live host object of T, or of an optional (pointer)
// holding a T. Null for anything else. `origin` receives the host object when given; it
// points into `v`, which must outlive its use.
template <class T>
T* As(const support::js::HostValue& v, const support::js::HostObject** origin = nullptr) {
  const support::js::HostObject* o = v.AsObject();
  if (o == nullptr || !o->Alive()) return nullptr;
  support::reflect::AnyRef ref = o->ref;
  for (int i = 0; i < 4 && ref.Valid() && ref.Kind() == support::reflect::Kind::Optional; ++i) {
    if (ref.IsNil()) return nullptr;
    ref = ref.Elem();
  }
  T* p = ref.As<T>();
  if (p != nullptr && origin != nullptr) *origin = o;
  return p;
}

// A host object for a new record that may point into the values of `origins`: it owns the
// record and shares the origins' owners, and expires with the first origin that lives within
// a scope.
template <class T>
support::js::HostObject Derived(std::shared_ptr<T> value, const std::vector<const support::js::HostObject*>& origins) {
  struct Holder {
    std::shared_ptr<T> value;
    std::vector<std::shared_ptr<void>> owners;
  };
  auto holder = std::make_shared<Holder>();
  holder->value = value;
  support::js::HostObject out;
  out.ref = support::reflect::AnyRef::Of(*value);
  for (const support::js::HostObject* o : origins) {
    if (o == nullptr) continue;
    if (o->owner) holder->owners.push_back(o->owner);
    if (o->scoped && !out.scoped) {
      out.scoped = true;
      out.scope = o->scope;
    }
  }
  out.owner = std::shared_ptr<void>(holder, value.get());
  return out;
}

// A host object owning a new record that points into nothing else.
template <class T>
support::js::HostValue Owned(std::shared_ptr<T> value) {
  T& ref = *value;
  return support::js::HostValue(support::js::HostObject::Shared(support::reflect::AnyRef::Of(ref), std::move(value)));
}

// A script method of host records of type T: `fn(T&, CallContext&)`; called on anything else it
// fails with "method called on the wrong object".
template <class T, class F>
support::js::HostMethod Method(std::string name, F fn) {
  return support::js::HostMethod{
      std::move(name),
      [fn](support::reflect::AnyRef self, support::js::CallContext& call) -> support::Result<support::js::HostValue> {
        T* p = self.As<T>();
        if (p == nullptr) return std::unexpected(support::New("method called on the wrong object"));
        return fn(*p, call);
      }};
}

// A script value as a generic value: host records copied, lists as std::vector<AnyValue>,
// objects as std::map<std::string, AnyValue>, integers std::int64_t, other numbers double,
// texts, booleans; null, undefined and functions an empty value.
inline support::reflect::AnyValue ToAny(const support::js::HostValue& v, int depth = 0) {
  namespace rf = support::reflect;
  using K = support::js::HostValue::Kind;
  if (depth > 200) return rf::AnyValue();
  switch (v.kind()) {
    case K::Bool: return rf::AnyValue(v.AsBool());
    case K::Int64: return rf::AnyValue(static_cast<std::int64_t>(v.AsInt()));
    case K::Float64: return rf::AnyValue(v.AsNumber());
    case K::BigInt: return rf::AnyValue(v.AsBigInt()->decimal);
    case K::String: return rf::AnyValue(v.AsString());
    case K::List: {
      std::vector<rf::AnyValue> out;
      for (const auto& item : *v.AsList()) out.push_back(ToAny(item, depth + 1));
      return rf::AnyValue(std::move(out));
    }
    case K::Map: {
      std::map<std::string, rf::AnyValue> out;
      for (const auto& [key, item] : *v.AsMap()) out[key] = ToAny(item, depth + 1);
      return rf::AnyValue(std::move(out));
    }
    case K::Object: {
      const support::js::HostObject* o = v.AsObject();
      return o->Alive() && o->ref.Valid() ? o->ref.Copy() : rf::AnyValue();
    }
    default: return rf::AnyValue();
  }
}

}  // namespace generator::jstemplate::script_host
