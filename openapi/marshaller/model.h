// The high-level model base.
//
// Every high-level model (the plain record callers read and edit) derives first from
// `Model<Core>`, which holds its core model (core_model.h) and answers, as the model's own
// operations, for that core: its root node with line and column, and the key node and line of
// a property named by its declared field name (`GetPropertyNode("Description")`), so that
// findings about a high-level value point at the document.
//
//   struct Info : marshaller::Model<core::Info> {
//     std::string Title;
//     std::optional<std::string> Description;
//     std::shared_ptr<extensions::Extensions> Extensions;
//     Document* Parent = nullptr;   // fields of its own come after the core's twins
//   };
//   VANTOREL_RECORD(Info, "openapi.Info", VANTOREL_BASE(marshaller::Model<core::Info>, ""), ...);
//
//   info.GetPropertyLine("Description");   // the line of the key "description", or -1
//
// The core is copy-on-write: a model filled from a loaded core shares that core record with
// the core layer until it is written through `GetCore()` (the non-const form copies a shared
// core first), so reading a document does not keep every core twice. `SetCore` and
// `SetCoreAny` copy the record they are given: later changes of the caller's record do not
// reach the model. YAML nodes, lists' and maps' shared parts stay shared as the copy makes them.
//
// Thread-safety: none; one task writes a model at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/marshaller/core_model.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// `SetCoreAny` (a core record or a reference to one, as a handle): what populating hands a
// high-level model its core through. `ShareCore` takes a shared reference to the core instead
// of a copy where the model has none yet.
struct CoreSetter {
  static constexpr std::string_view Name = "CoreSetter";
  struct Ops {
    void (*SetCoreAny)(void* self, support::reflect::AnyRef core);
    void (*ShareCore)(void* self, support::reflect::AnyRef core);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, support::reflect::AnyRef c) {
    t.SetCoreAny(c);
    t.ShareCore(c);
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s, support::reflect::AnyRef c) { static_cast<T*>(s)->SetCoreAny(c); },
            [](void* s, support::reflect::AnyRef c) { static_cast<T*>(s)->ShareCore(c); }};
  }
};

// `GetCore` (the model's own core, writable) and `SetCore`: how loading reads a document
// straight into a high-level model's core.
struct CoreAccessor {
  static constexpr std::string_view Name = "CoreAccessor";
  struct Ops {
    support::reflect::AnyRef (*GetCore)(void* self);
    void (*SetCore)(void* self, support::reflect::AnyRef core);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) {
    typename T::CoreType;
    { t.GetCore() } -> std::same_as<typename T::CoreType*>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) { return support::reflect::AnyRef::Of(*static_cast<T*>(s)->GetCore()); },
            [](void* s, support::reflect::AnyRef c) { static_cast<T*>(s)->SetCoreAny(c); }};
  }
};

namespace detail {
// The non-template parts of the base (model.cpp).
support::yaml::NodePtr PropertyKeyNode(const support::reflect::TypeInfo& core_type, const void* core,
                                       std::string_view name);
std::int64_t LineOf(const support::yaml::NodePtr& node, bool column);
}  // namespace detail

template <class Core>
class Model {
 public:
  using CoreType = Core;
  using VantorelCapabilities =
      support::reflect::Capabilities<CoreAccessor, CoreSetter, RootNodeAccessor, interfaces::ModelAccessor>;

  // Set by the model type's validation; never by this layer.
  bool Valid = false;

  // The model's own core (made when it has none; a core shared with the core layer is copied
  // first, so writes stay the model's).
  Core* GetCore() {
    if (!core) core = std::make_shared<Core>();
    else if (core.use_count() > 1) core = std::make_shared<Core>(*core);
    return core.get();
  }
  // The core for reading; null when the model never had one.
  const Core* GetCore() const { return core.get(); }
  // The core as a handle, for generic readers (navigation, hashing): a shared core is not
  // copied; write through `GetCore()`.
  support::reflect::AnyRef GetCoreAny() { return support::reflect::AnyRef::Of(core ? *core : *GetCore()); }

  support::yaml::NodePtr GetRootNode() const { return core ? core->GetRootNode() : nullptr; }
  std::int64_t GetRootNodeLine() const { return detail::LineOf(GetRootNode(), false); }
  std::int64_t GetRootNodeColumn() const { return detail::LineOf(GetRootNode(), true); }
  // The key node of the core property with the declared field name `name`; null when there is
  // no such property node or it was not in the document.
  support::yaml::NodePtr GetPropertyNode(std::string_view name) const {
    return core ? detail::PropertyKeyNode(support::reflect::TypeOf<Core>(), core.get(), name) : nullptr;
  }
  std::int64_t GetPropertyLine(std::string_view name) const { return detail::LineOf(GetPropertyNode(name), false); }

  // Copies `from` into the model's core (null changes nothing).
  void SetCore(const Core* from) {
    if (!from || from == core.get()) return;
    if (core && core.use_count() == 1) *core = *from;
    else core = std::make_shared<Core>(*from);
  }
  // A `Core` or a reference to one (shared or borrowed); anything else changes nothing.
  void SetCoreAny(support::reflect::AnyRef value) {
    if (const Core* c = value.As<Core>()) SetCore(c);
    else if (const auto* p = value.As<std::shared_ptr<Core>>()) SetCore(p->get());
    else if (const auto* b = value.As<Core*>()) SetCore(*b);
  }
  // Shares a `std::shared_ptr<Core>` when the model has no core yet; otherwise as SetCoreAny.
  void ShareCore(support::reflect::AnyRef value) {
    if (const auto* p = value.As<std::shared_ptr<Core>>(); p && *p && !core) core = *p;
    else SetCoreAny(value);
  }

 private:
  template <class T>
  friend const support::reflect::TypeInfo& VantorelTypeOf(const Model<T>*);
  std::shared_ptr<Core> core;
};

VANTOREL_TEMPLATE_RECORD((template <class Core>), (Model<Core>),
                         support::reflect::GenericName("marshaller.Model", {&support::reflect::TypeOf<Core>()}),
                         VANTOREL_FIELD(Valid, ""), VANTOREL_FIELD(core, ""));

}  // namespace openapi::marshaller
