// The high-level reference wrapper: a position of a document that holds either an object of
// kind T written in place or a Reference Object (`$ref` with an optional `summary` and
// `description`).
//
// `Reference<T, C>` is one template over the object type T and its core twin C, embedding
// `Model` over the core reference twin (core/reference.h) first. Population (`Populate`, the
// model layer's hook) fills either `Object` (inline form) or `Reference`, `Summary` and
// `Description` (the `$ref` form: every other key beside `$ref` is ignored). `Validate` checks
// the `$ref` text of a reference or runs the inline object's own validation.
//
//   auto ref = params->GetOrZero("limit");          // std::shared_ptr<ReferencedParameter>
//   if (ref->IsReference()) ref->GetReference();    // "#/components/parameters/limit"
//   else ref->GetObject()->Name;
//
// Resolution state. A `$ref` wrapper keeps the outcome of resolving its own `$ref` (the target
// wrapper, the findings, a cycle flag) under its own read/write lock, made on first use. The
// lock and its run-once flag sit behind shared handles, so a copy of a wrapper (described
// records are copied by generic code) shares them, and the results stored before the copy.
// `GetObject` follows a chain of resolved wrappers reading each one's cache under that
// wrapper's own lock, one lock at a time, and answers null at a wrapper met twice.
//
// Thread-safety: the resolution fields are read and written under the lock; everything else
// is written only while the document is loaded or edited by one task.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/openapi/core/reference.h"
#include "openapi/openapi/fwd.h"
#include "openapi/references/reference.h"
#include "openapi/references/resolution.h"
#include "openapi/references/resolve_result.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/task/once.h"

namespace openapi::openapi {

namespace detail {
// A lazily made value that every copy of its holder shares (the wrapper's lock and flag).
//
// `ready` publishes `value.get()` once the value is made, so that a holder that finds it set
// uses the value without taking the process-wide mutex. A copy starts without it and sets it
// on its first use, under that mutex.
template <class T>
struct SharedSlot {
  std::shared_ptr<T> value;
  std::atomic<T*> ready{nullptr};
  SharedSlot() = default;
  SharedSlot(const SharedSlot& other) : value(other.value) {}
  SharedSlot& operator=(const SharedSlot& other) {
    if (this != &other) {
      value = other.value;
      ready.store(nullptr, std::memory_order_relaxed);
    }
    return *this;
  }
  friend bool operator==(const SharedSlot&, const SharedSlot&) { return true; }
};
using SharedLock = SharedSlot<std::shared_mutex>;
using SharedOnce = SharedSlot<support::task::OnceFlag>;
VANTOREL_OPAQUE(SharedLock, "openapi.referenceLock");
VANTOREL_OPAQUE(SharedOnce, "openapi.referenceOnce");
// The process-wide mutex under which a wrapper's run-once flag is made.
std::mutex& ReferenceInitMutex();
}  // namespace detail

template <class T, class C>
struct Reference : marshaller::Model<core::Reference<C>> {
  using Self = Reference;
  using Base = marshaller::Model<core::Reference<C>>;
  using CoreReference = core::Reference<C>;
  using ObjectType = T;
  using ResolveResult = references::ResolveResult<Self>;
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::CoreAccessor, marshaller::CoreSetter, marshaller::RootNodeAccessor,
                                     interfaces::ModelAccessor, marshaller::ResolutionTarget, marshaller::Populator,
                                     interfaces::NavigableNoder>;

  // The `$ref` as written; absent for an object written in place.
  std::optional<references::Reference> Reference;
  // `summary` and `description` written beside the `$ref`.
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  // The object written in place; null for a `$ref`.
  std::shared_ptr<T> Object;

  // Resolution state (see the header comment): null or empty until first needed.
  mutable detail::SharedLock cacheMutex;
  mutable detail::SharedOnce initMutex;
  std::shared_ptr<ResolveResult> referenceResolutionCache;
  jsonschema::oas3::FindingsList validationErrsCache;
  bool circularErrorFound = false;
  // The wrapper whose `$ref` led here in a chain, and the chain's first wrapper.
  Self* parent = nullptr;
  Self* topLevelParent = nullptr;

  bool IsReference() const { return Reference.has_value(); }
  std::string GetReference() const { return Reference ? std::string(*Reference) : std::string(); }
  std::string GetSummary() const { return IsReference() ? Summary.value_or("") : std::string(); }
  std::string GetDescription() const { return IsReference() ? Description.value_or("") : std::string(); }

  // The inline object, or the object at the end of the resolved chain; null while unresolved,
  // after a failure and round a cycle.
  std::shared_ptr<T> GetObject() const;
  std::shared_ptr<T> GetResolvedObject() const { return GetObject(); }
  // True for an inline wrapper; for a `$ref`, once its own hop is resolved or a cycle was
  // found at it.
  bool IsResolved() const;
  // The stored result of this wrapper's own `$ref` (shared); null inline and while unresolved.
  std::shared_ptr<ResolveResult> GetReferenceResolutionInfo() const;
  // `GetObject`, or the error "unresolved reference, resolve first" for a `$ref` wrapper
  // without an object at the end of its chain.
  support::Result<std::shared_ptr<T>> MustGetObject() const;

  // Resolves the `$ref` and every `$ref` of the chain it leads into, each against the
  // document its wrapper was found in; the findings are those of the last hop. The root
  // document must be the OpenAPI document. A target document whose `$self` is set makes that
  // the base of its relative references. Errors: those of the resolver (unchanged),
  // "circular reference detected: <chain>", "unable to resolve reference: <ref>", and a chain
  // of more than `references::kMaxReferenceHops` hops.
  //
  //   auto out = param->Resolve(ctx, {.RootDocument = rf::AnyValue(doc.get()),
  //                                   .TargetLocation = "specs/openapi.yaml"});
  //   if (out.Err) ...; param->GetObject();
  references::Outcome Resolve(const support::Context& ctx, const references::ResolveOptions& opts);

  // One hop: the inline object at its end, or the next wrapper of the chain.
  struct Hop {
    std::shared_ptr<T> Object;
    Self* Next = nullptr;
    std::vector<support::Error> Findings;
    support::Error Err;
  };
  // `prepared` (optional): this wrapper's `$ref` made absolute against `opts.TargetLocation`.
  Hop resolve(const support::Context& ctx, const references::ResolveOptions& opts,
              const references::detail::PreparedReference* prepared = nullptr);
  references::Outcome resolveObjectWithTracking(const support::Context& ctx, std::vector<std::string>& chain,
                                                const references::ResolveOptions& opts);
  // The loop under both: with `record_last` every hop's key goes into `chain`, else the key of
  // a hop that ends the chain (found, failed) is left out.
  references::Outcome followChain(const support::Context& ctx, std::vector<std::string>& chain,
                                  const references::ResolveOptions& opts, bool record_last);
  // Reads the node a `$ref` leads to into a new wrapper of this kind.
  static references::Unmarshaled<Self> unmarshalTarget(const support::Context& ctx, const support::yaml::NodePtr& node,
                                                        bool skip_validation);

  // The model layer's filling hook: `source` is the core reference twin (by value, reference
  // or shared reference).
  support::Error Populate(support::reflect::AnyRef source);
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});

  // JSON-pointer navigation goes on in the object the wrapper stands for ("unresolved
  // reference" for a `$ref` without one).
  support::Result<support::reflect::AnyRef> GetNavigableNode();
  // The root node of the object the wrapper stands for (not of the place of use, which
  // `GetRootNodeLine` and `GetRootNodeColumn` report).
  support::yaml::NodePtr GetRootNode() const;
  // `GetObject` as a value that keeps the object's type, also when it is null.
  support::reflect::AnyValue GetObjectAny() const;

  Self* GetParent() const { return parent; }
  Self* GetTopLevelParent() const { return topLevelParent; }
  void SetParent(Self* p) { parent = p; }
  void SetTopLevelParent(Self* p) { topLevelParent = p; }

  // Makes the lock on first use; once per wrapper, however many tasks ask at once.
  void ensureMutex() const;
};

VANTOREL_TEMPLATE_RECORD((template <class T, class C>), (Reference<T, C>),
                         support::reflect::GenericName("openapi.Reference", {&support::reflect::TypeOf<T>()}),
                         VANTOREL_BASE(marshaller::Model<core::Reference<C>>, ""),
                         VANTOREL_FIELD(Reference, R"(key:"$ref")"), VANTOREL_FIELD(Summary, "key:summary"),
                         VANTOREL_FIELD(Description, "key:description"),
                         VANTOREL_FIELD(Object, R"(populatorValue:"true")"), VANTOREL_FIELD(cacheMutex, ""),
                         VANTOREL_FIELD(initMutex, ""), VANTOREL_FIELD(referenceResolutionCache, ""),
                         VANTOREL_FIELD(validationErrsCache, ""), VANTOREL_FIELD(circularErrorFound, ""),
                         VANTOREL_FIELD(parent, ""), VANTOREL_FIELD(topLevelParent, ""));

// The null-safe forms: a null wrapper validates to the one plain error "reference is nil" and
// hands out an empty any-value.
template <class R>
std::vector<support::Error> ValidateReference(R* ref, const support::Context& ctx,
                                              std::span<const validation::Option> opts) {
  if (!ref) return {support::New("reference is nil")};
  return ref->Validate(ctx, opts);
}
template <class R>
support::reflect::AnyValue GetObjectAny(const R* ref) {
  return ref ? ref->GetObjectAny() : support::reflect::AnyValue();
}

// The findings of every entry of a map of references (or objects), in map order, appended.
template <class M>
void ValidateEntries(const M* map, const support::Context& ctx, std::span<const validation::Option> opts,
                     std::vector<support::Error>& out) {
  if (!map) return;
  map->All()([&](const std::string&, const auto& value) {
    for (auto& f : ValidateReference(value.get(), ctx, opts)) out.push_back(std::move(f));
    return true;
  });
}

// The wrappers of the nine kinds this package builds are made once, in reference.cpp.
#define VANTOREL_OPENAPI_REFERENCE_KINDS_(X) \
  X(Example)                                 \
  X(Header)                                  \
  X(Parameter)                               \
  X(RequestBody)                             \
  X(Response)                                \
  X(Link)                                    \
  X(PathItem)                                \
  X(Callback)                                \
  X(SecurityScheme)

#define VANTOREL_OPENAPI_EXTERN_REF_(K)                                                      \
  extern template struct Reference<K, core::K>;                                              \
  extern template const support::reflect::TypeInfo& VantorelTypeOf(const Reference<K, core::K>*);
VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_OPENAPI_EXTERN_REF_)
#undef VANTOREL_OPENAPI_EXTERN_REF_

}  // namespace openapi::openapi
