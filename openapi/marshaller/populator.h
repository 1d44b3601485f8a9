// Filling high-level models from their core models.
//
// Once a core model has been read, `PopulateWithContext` fills its high-level twin: field by
// field, by position (the high-level record's fields stand where their core twins stand, and
// may add fields of their own after them):
//   - a property node's value goes to the twin: optional values into new storage, nested core
//     models into new high-level models (which get their core, shared, in their `Model` base),
//     lists element by element, ordered maps entry by entry (text keys converted to the
//     target's named key type), YAML nodes as new node records copied from the core's nodes;
//   - the core extension map fills a new `Extensions` (through `ExtensionMap`), whose entries
//     are the core's YAML nodes themselves and which keeps a link to the core map;
//   - an embedded ordered map is filled in place;
//   - a field annotated `populatorValue:"true"` (the inline object of a reference wrapper)
//     gives its value directly.
// A type that fills itself offers `Populator` or `ContextAwarePopulator` (the second receives
// the `PopulationContext`); hooks call back into `PopulateWithContext` and
// `PopulateModelWithContext` for their parts.
//
//   core::Info core = ...;                  // read with UnmarshalCore
//   Info info;
//   if (auto err = marshaller::PopulateWithContext(AnyRef::Of(core), AnyRef::Of(info), nullptr)) ...
//
// Populating makes no findings: it succeeds or returns the first error, runs in the caller's
// task and keeps no state.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// What a context-aware hook is handed down: the enclosing high-level object and the document
// (or top-level schema) that owns the value being filled. The engine never sets either. Both
// are borrowed for the call: `Parent` refers to the enclosing object itself, `OwningDocument`
// (null for none) to a value holding a borrowed pointer to the document, so that handing them
// down to every nested value copies nothing.
struct PopulationContext {
  support::reflect::AnyRef Parent;
  const support::reflect::AnyValue* OwningDocument = nullptr;

  bool HasOwningDocument() const { return OwningDocument && !OwningDocument->IsNil(); }
};

// `Populate` (source): the type fills itself. Members taking a handle or an owned any-value
// both take part.
struct Populator {
  static constexpr std::string_view Name = "Populator";
  struct Ops {
    support::Error (*Populate)(void* self, support::reflect::AnyRef source);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, support::reflect::AnyRef r) {
    { t.Populate(r) } -> std::same_as<support::Error>;
  } || requires(T& t, const support::reflect::AnyValue& v) {
    { t.Populate(v) } -> std::same_as<support::Error>;
  };
  template <class T>
  static constexpr Ops Make() {
    if constexpr (requires(T& t, support::reflect::AnyRef r) { t.Populate(r); }) {
      return {[](void* s, support::reflect::AnyRef src) { return static_cast<T*>(s)->Populate(src); }};
    } else {
      return {[](void* s, support::reflect::AnyRef src) { return static_cast<T*>(s)->Populate(src.Copy()); }};
    }
  }
};

// `PopulateWithContext` (source, context): the type fills itself with the context.
struct ContextAwarePopulator {
  static constexpr std::string_view Name = "ContextAwarePopulator";
  struct Ops {
    support::Error (*PopulateWithContext)(void* self, support::reflect::AnyRef source, PopulationContext* ctx);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, support::reflect::AnyRef r, PopulationContext* c) {
    { t.PopulateWithContext(r, c) } -> std::same_as<support::Error>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s, support::reflect::AnyRef src, PopulationContext* c) {
      return static_cast<T*>(s)->PopulateWithContext(src, c);
    }};
  }
};

// The high-level extension map: `Init`, `Set` (key, node), `SetCore` (the core map).
struct ExtensionMap {
  static constexpr std::string_view Name = "ExtensionMap";
  struct Ops {
    void (*Init)(void* self);
    void (*Set)(void* self, const std::string& key, const support::yaml::NodePtr& node);
    void (*SetCore)(void* self, support::reflect::AnyRef core);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const std::string& k, const support::yaml::NodePtr& n,
                                             const support::reflect::AnyValue& v) {
    t.Init();
    t.Set(k, n);
    t.SetCore(v);
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) { static_cast<T*>(s)->Init(); },
            [](void* s, const std::string& k, const support::yaml::NodePtr& n) { static_cast<T*>(s)->Set(k, n); },
            [](void* s, support::reflect::AnyRef c) { static_cast<T*>(s)->SetCore(c.Copy()); }};
  }
};

// Fills the storage `target` refers to from `source` (a core record, a property node or any
// core value). `ctx` may be null.
support::Error PopulateWithContext(support::reflect::AnyRef source, support::reflect::AnyRef target,
                                   PopulationContext* ctx);
// Fills the high-level record `target` field by field from the core record `source` (or a
// reference to one: an empty reference changes nothing). The record's own core copy is not set
// here (the caller, or `PopulateWithContext`, hands it over).
support::Error PopulateModelWithContext(support::reflect::AnyRef source, support::reflect::AnyRef target,
                                        PopulationContext* ctx);

}  // namespace openapi::marshaller
