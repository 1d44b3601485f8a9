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
// Every model also carries the document caches of reference resolution (`ResolutionTarget`):
// the objects references resolved to, the raw bytes of the documents they pointed into and
// those documents' parsed trees, each a concurrent map from a text key (compared byte for
// byte) to the value stored. Only root documents are used as resolution targets, so in use
// the caches belong to one root document. The maps are made by `InitCache` (or by the first
// store) and never dropped; a copy of a model made after that shares them, one made before
// does not see them.
//
//   doc.InitCache();
//   doc.StoreReferencedObjectInCache("https://x/a.yaml#/S", support::reflect::AnyValue(schema));
//   auto [object, found] = doc.GetCachedReferencedObject("https://x/a.yaml#/S");
//
// Store objects and trees as references (`std::shared_ptr<T>`): lookups hand out copies of
// the stored any-value, which then share the object; stored bytes are handed out as the very
// buffer that was stored.
//
// Edits are found without setters: loading records a check value of each model's own state,
// and a write syncs only the models whose state differs from it, or that hold one that does
// (sync_check.h); a copied model counts as edited.
//
// Thread-safety: none for the core and `Valid`; one task writes a model at a time. The cache
// operations may be called from any number of tasks at once, `InitCache` included (of several
// first calls one makes the maps and all use those), and so may a store before `InitCache`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// The byte sequence of a document kept in the caches: shared, never changed once stored.
using DocumentBytes = std::shared_ptr<const std::string>;

// The seven cache operations of a model, as the reference resolver reaches the caches of its
// root document. Lookups through a null model answer not found.
struct ResolutionTarget {
  static constexpr std::string_view Name = "ResolutionTarget";
  using AnyValue = support::reflect::AnyValue;
  struct Ops {
    std::pair<AnyValue, bool> (*GetCachedExternalDocument)(const void* self, std::string_view key);
    std::pair<DocumentBytes, bool> (*GetCachedReferenceDocument)(const void* self, std::string_view key);
    std::pair<AnyValue, bool> (*GetCachedReferencedObject)(const void* self, std::string_view key);
    void (*InitCache)(void* self);
    void (*StoreExternalDocumentInCache)(void* self, std::string_view key, AnyValue value);
    void (*StoreReferenceDocumentInCache)(void* self, std::string_view key, DocumentBytes bytes);
    void (*StoreReferencedObjectInCache)(void* self, std::string_view key, AnyValue value);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, std::string_view k, AnyValue v, DocumentBytes b) {
    t.GetCachedExternalDocument(k);
    t.GetCachedReferenceDocument(k);
    t.GetCachedReferencedObject(k);
    t.InitCache();
    t.StoreExternalDocumentInCache(k, v);
    t.StoreReferenceDocumentInCache(k, b);
    t.StoreReferencedObjectInCache(k, v);
  };
  template <class T>
  static constexpr Ops Make() {
    return {
        [](const void* s, std::string_view k) {
          return s ? static_cast<const T*>(s)->GetCachedExternalDocument(k) : std::pair<AnyValue, bool>();
        },
        [](const void* s, std::string_view k) {
          return s ? static_cast<const T*>(s)->GetCachedReferenceDocument(k) : std::pair<DocumentBytes, bool>();
        },
        [](const void* s, std::string_view k) {
          return s ? static_cast<const T*>(s)->GetCachedReferencedObject(k) : std::pair<AnyValue, bool>();
        },
        [](void* s) { static_cast<T*>(s)->InitCache(); },
        [](void* s, std::string_view k, AnyValue v) { static_cast<T*>(s)->StoreExternalDocumentInCache(k, std::move(v)); },
        [](void* s, std::string_view k, DocumentBytes b) {
          static_cast<T*>(s)->StoreReferenceDocumentInCache(k, std::move(b));
        },
        [](void* s, std::string_view k, AnyValue v) { static_cast<T*>(s)->StoreReferencedObjectInCache(k, std::move(v)); },
    };
  }
};

namespace detail {
struct DocumentCaches;  // model.cpp: the three concurrent maps

// The one member that holds a model's caches: an atomic shared reference to the maps, null
// until they are made. Copies share the maps the original has at that moment.
class CacheSlot {
 public:
  using AnyValue = support::reflect::AnyValue;
  CacheSlot() = default;
  CacheSlot(const CacheSlot& other) { Share(other); }
  CacheSlot& operator=(const CacheSlot& other) {
    if (this != &other) Share(other);
    return *this;
  }
  ~CacheSlot();

  void Init();
  std::pair<AnyValue, bool> GetExternalDocument(std::string_view key) const;
  std::pair<DocumentBytes, bool> GetReferenceDocument(std::string_view key) const;
  std::pair<AnyValue, bool> GetReferencedObject(std::string_view key) const;
  void StoreExternalDocument(std::string_view key, AnyValue value);
  void StoreReferenceDocument(std::string_view key, DocumentBytes bytes);
  void StoreReferencedObject(std::string_view key, AnyValue value);
  // Whether the maps were made (for tests).
  bool Made() const { return maps_.load(std::memory_order_acquire) != nullptr; }

 private:
  // The maps, made first when there are none (one maker wins a race; all use its maps).
  DocumentCaches* Ensure();
  void Share(const CacheSlot& other);
  std::atomic<std::shared_ptr<DocumentCaches>> caches_;
  // `caches_.get()`, published once the maps are made, for the operations on them: the slot
  // keeps the maps while it holds them, so these need not take a reference of their own.
  std::atomic<DocumentCaches*> maps_{nullptr};
};
VANTOREL_OPAQUE(CacheSlot, "marshaller.documentCaches");

// What the writer knows of a model between two writes (sync_check.h): the check value of the
// model's own state when it was last read or written (0: none), and the sync passes that last
// visited it and found it, and everything it holds, unchanged. A copy knows nothing, so a copied
// model is written as edited.
struct SyncMark {
  std::uint64_t check = 0;
  std::uint32_t visited = 0;
  std::uint32_t unchanged = 0;
  SyncMark() = default;
  SyncMark(const SyncMark&) noexcept {}
  SyncMark& operator=(const SyncMark&) noexcept {
    check = 0;
    visited = unchanged = 0;
    return *this;
  }
};
VANTOREL_OPAQUE(SyncMark, "marshaller.syncMark");

// The non-template parts of the base (model.cpp).
support::yaml::NodePtr PropertyKeyNode(const support::reflect::TypeInfo& core_type, const void* core,
                                       std::string_view name);
std::int64_t LineOf(const support::yaml::NodePtr& node, bool column);
}  // namespace detail

template <class Core>
class Model {
 public:
  using CoreType = Core;
  using VantorelCapabilities = support::reflect::Capabilities<CoreAccessor, CoreSetter, RootNodeAccessor,
                                                               interfaces::ModelAccessor, ResolutionTarget>;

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

  // The document caches. Lookups never make the maps: before `InitCache` every key misses.
  std::pair<support::reflect::AnyValue, bool> GetCachedExternalDocument(std::string_view key) const {
    return caches.GetExternalDocument(key);
  }
  // Found with the very buffer that was stored (an empty text for a stored null).
  std::pair<DocumentBytes, bool> GetCachedReferenceDocument(std::string_view key) const {
    return caches.GetReferenceDocument(key);
  }
  std::pair<support::reflect::AnyValue, bool> GetCachedReferencedObject(std::string_view key) const {
    return caches.GetReferencedObject(key);
  }
  // Makes the maps the model does not have yet; maps that exist keep their entries.
  void InitCache() { caches.Init(); }
  // Stores replace what the key held; a store before `InitCache` makes the maps first.
  void StoreExternalDocumentInCache(std::string_view key, support::reflect::AnyValue value) {
    caches.StoreExternalDocument(key, std::move(value));
  }
  void StoreReferenceDocumentInCache(std::string_view key, DocumentBytes bytes) {
    caches.StoreReferenceDocument(key, std::move(bytes));
  }
  void StoreReferencedObjectInCache(std::string_view key, support::reflect::AnyValue value) {
    caches.StoreReferencedObject(key, std::move(value));
  }
  // Whether the caches were made (by `InitCache` or a store).
  bool HasCaches() const { return caches.Made(); }

 private:
  // A model made as a shared value (support::reflect's `MakeShared`) lets go of its core
  // before its fields go. Models and cores are built in the same order, each model sharing its
  // core's parts with the models below it: the core record goes first (when the model held its
  // last reference), its parts then go with their models' own release, while they are still
  // in the cache, instead of the whole core tree waiting for one more walk after the models.
  // The YAML tree is released last and on its own, as it was built: a core that holds the top
  // of a tree nobody else holds hands that node back to be released after the model's fields,
  // so that the nodes the cores below hold are only counted down on the way.
  friend support::yaml::NodePtr VantorelReleaseFirst(Model& m) noexcept {
    support::yaml::NodePtr tree;
    if constexpr (std::is_base_of_v<CoreModel, Core>) {
      if (m.core && m.core.use_count() == 1) {
        const CoreModel& c = *m.core;
        const support::yaml::NodePtr& document = c.GetDocumentNode();
        const support::yaml::NodePtr& top = document ? document : c.RootNode;
        if (top && top.use_count() == 1) tree = top;
      }
    }
    m.core.reset();
    return tree;
  }
  template <class T>
  friend const support::reflect::TypeInfo& VantorelTypeOf(const Model<T>*);
  std::shared_ptr<Core> core;
  detail::CacheSlot caches;
  detail::SyncMark syncMark;
};

VANTOREL_TEMPLATE_RECORD((template <class Core>), (Model<Core>),
                         support::reflect::GenericName("marshaller.Model", {&support::reflect::TypeOf<Core>()}),
                         VANTOREL_FIELD(Valid, ""), VANTOREL_FIELD(core, ""), VANTOREL_FIELD(caches, ""),
                         VANTOREL_FIELD(syncMark, ""));

}  // namespace openapi::marshaller
