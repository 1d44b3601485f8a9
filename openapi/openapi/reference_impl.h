// The reference wrapper's operations, for the units that instantiate them for the objects of this
// package (reference.cpp, reference_kinds_1.cpp, reference_kinds_2.cpp: reference.h declares the
// instances extern, so that no other unit compiles them again). Three units, since the nine
// instances together were among the slowest and largest units of a build.
#pragma once

#include <algorithm>
#include <array>
#include <mutex>

#include "openapi/openapi/reference.h"

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/populator.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace rf = support::reflect;
namespace v = validation;

template <class T, class C>
void Reference<T, C>::ensureMutex() const {
  // Flag and lock are made under one process-wide mutex: a copy taken between the making of
  // its source's flag and lock shares a flag that has already run, so the lock is checked
  // again here, and never outside that mutex. Once made, neither pointer changes.
  // A lock made and published before is used as it is.
  if (cacheMutex.ready.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(detail::ReferenceInitMutex());
  if (!initMutex.value && !cacheMutex.value) {
    // Neither made yet (the common case): both in one block, which each handle keeps.
    struct Both {
      support::task::OnceFlag once;
      std::shared_mutex lock;
    };
    auto both = std::make_shared<Both>();
    initMutex.value = std::shared_ptr<support::task::OnceFlag>(both, &both->once);
    cacheMutex.value = std::shared_ptr<std::shared_mutex>(both, &both->lock);
  }
  if (!initMutex.value) initMutex.value = std::make_shared<support::task::OnceFlag>();
  initMutex.value->Call([this] {
    if (!cacheMutex.value) cacheMutex.value = std::make_shared<std::shared_mutex>();
  });
  if (!cacheMutex.value) cacheMutex.value = std::make_shared<std::shared_mutex>();
  cacheMutex.ready.store(cacheMutex.value.get(), std::memory_order_release);
}

template <class T, class C>
std::shared_ptr<T> Reference<T, C>::GetObject() const {
  // Each wrapper's cache is read under its own lock, one lock at a time; a wrapper met twice
  // (a loop that no resolution has flagged yet) ends the walk with null.
  // Chains are short: the first wrappers are remembered in place, longer chains on the heap.
  constexpr std::size_t kInPlace = 8;
  std::array<const Self*, kInPlace> near{};
  std::size_t inPlace = 0;
  std::vector<const Self*> far;
  const auto seenBefore = [&](const Self* x) {
    return std::find(near.begin(), near.begin() + inPlace, x) != near.begin() + inPlace ||
           std::find(far.begin(), far.end(), x) != far.end();
  };
  const Self* w = this;
  while (w) {
    if (!w->Reference) return w->Object;
    if (seenBefore(w)) return nullptr;
    if (inPlace < kInPlace) near[inPlace++] = w;
    else far.push_back(w);
    w->ensureMutex();
    std::shared_ptr<ResolveResult> cached;
    {
      std::shared_lock<std::shared_mutex> lock(*w->cacheMutex.value);
      if (w->circularErrorFound) return nullptr;
      cached = w->referenceResolutionCache;
    }
    if (!cached) return nullptr;
    w = cached->Object.get();
  }
  return nullptr;
}

template <class T, class C>
bool Reference<T, C>::IsResolved() const {
  if (!Reference) return true;
  ensureMutex();
  std::shared_lock<std::shared_mutex> lock(*cacheMutex.value);
  return referenceResolutionCache != nullptr || circularErrorFound;
}

template <class T, class C>
std::shared_ptr<typename Reference<T, C>::ResolveResult> Reference<T, C>::GetReferenceResolutionInfo() const {
  if (!Reference) return nullptr;
  ensureMutex();
  std::shared_lock<std::shared_mutex> lock(*cacheMutex.value);
  return referenceResolutionCache;
}

template <class T, class C>
support::Result<std::shared_ptr<T>> Reference<T, C>::MustGetObject() const {
  std::shared_ptr<T> object = GetObject();
  if (!object && Reference) return std::unexpected(support::New("unresolved reference, resolve first"));
  return object;
}

namespace detail {

// The OpenAPI document an any-value holds (a pointer or a shared reference), or null.
inline const OpenAPI* DocumentOf(const rf::AnyValue& value) {
  if (const auto* p = value.As<OpenAPI*>()) return *p;
  if (const auto* p = value.As<const OpenAPI*>()) return *p;
  if (const auto* p = value.As<std::shared_ptr<OpenAPI>>()) return p->get();
  return nullptr;
}

// Whether the target document's `$self` sets the base of its relative references.
inline bool SelfMovesBase(const references::ResolveOptions& opts) {
  const OpenAPI* doc = DocumentOf(opts.TargetDocument);
  return doc && doc->Self && !doc->Self->empty();
}

}  // namespace detail

template <class T, class C>
references::Outcome Reference<T, C>::Resolve(const support::Context& ctx, const references::ResolveOptions& opts) {
  // The chain is this call's own: the key of the hop that ends it is never read, so it is not
  // recorded (most references end at their first hop, which then makes no chain at all).
  std::vector<std::string> chain;
  // Resolution through the wrapper always collects the findings of its targets, and a missing
  // target document is the root document (a copy of the options only when either changes).
  if (opts.TargetDocument.IsNil() || opts.SkipValidation) {
    references::ResolveOptions o = opts;
    if (o.TargetDocument.IsNil()) o.TargetDocument = o.RootDocument;
    o.SkipValidation = false;
    return followChain(ctx, chain, o, false);
  }
  return followChain(ctx, chain, opts, false);
}

template <class T, class C>
references::Outcome Reference<T, C>::resolveObjectWithTracking(const support::Context& ctx,
                                                              std::vector<std::string>& chain,
                                                              const references::ResolveOptions& first) {
  return followChain(ctx, chain, first, true);
}

template <class T, class C>
references::Outcome Reference<T, C>::followChain(const support::Context& ctx, std::vector<std::string>& chain,
                                                const references::ResolveOptions& first, bool record_last) {
  // A loop, not recursion: a chain is as long as its documents make it, up to the hop bound.
  // The options are the caller's for the first hop; each further hop gets its own copy.
  static const rf::TypeInfo& target_type = rf::TypeOf<std::shared_ptr<Self>>();
  const references::ResolveOptions* current = &first;
  std::optional<references::ResolveOptions> next;
  Self* w = this;
  for (int hops = 0; w && w->Reference; ++hops) {
    const references::ResolveOptions& opts = *current;
    if (hops >= references::kMaxReferenceHops) return {{}, references::TooManyHops(w->GetReference())};
    // A question the options' memo has answered: its answer's key is this hop's key, since the
    // resolver works the reference out against the same base (`$self` aside, which moves the
    // resolver's base but not the chain's).
    const references::detail::ErasedOutcome* known =
        opts.Memo && !detail::SelfMovesBase(opts) ? opts.Memo->Find(target_type, *w->Reference, opts) : nullptr;
    // Otherwise the absolute form (read in place in the process-wide cache), fragment and key
    // are worked out once here and handed to the resolver.
    const references::AbsoluteReferenceResult* absolute = nullptr;
    std::string fragment;
    std::string own_key;
    std::string_view key;  // the memo's answer's, or `own_key`
    if (known) {
      key = known->AbsoluteReference.str();
    } else {
      auto abs = references::FindAbsoluteReference(*w->Reference, opts.TargetLocation);
      if (!abs) return {{}, abs.error()};
      absolute = *abs;
      fragment = references::GetJSONPointer(*w->Reference);
      own_key = references::detail::TargetKey(absolute->AbsoluteReference, fragment);
      key = own_key;
    }
    const bool repeated = std::find(chain.begin(), chain.end(), key) != chain.end();
    if (repeated || record_last) chain.emplace_back(key);
    if (repeated) {
      w->ensureMutex();
      {
        std::unique_lock<std::shared_mutex> lock(*w->cacheMutex.value);
        w->circularErrorFound = true;
      }
      return {{}, support::Errorf("circular reference detected: %s", references::JoinChain(chain))};
    }
    const references::detail::PreparedReference prepared{absolute, fragment, key, known};
    Hop hop = w->resolve(ctx, opts, &prepared);
    if (hop.Err) return {std::move(hop.Findings), std::move(hop.Err)};
    if (hop.Object) return {std::move(hop.Findings), {}};
    if (!hop.Next)
      return {std::move(hop.Findings), support::Errorf("unable to resolve reference: %s", w->GetReference())};
    if (!record_last) chain.emplace_back(key);  // the chain goes on: this hop is not its last
    hop.Next->parent = w;
    hop.Next->topLevelParent = w->topLevelParent ? w->topLevelParent : w;
    {
      // The next `$ref` is relative to the document its wrapper was found in.
      std::shared_lock<std::shared_mutex> lock(*w->cacheMutex.value);
      if (!next) {
        next.emplace(opts);
        current = &*next;
      }
      references::PinAccess(*next);
      next->TargetLocation = w->referenceResolutionCache->AbsoluteDocumentPath;
      next->TargetDocument = w->referenceResolutionCache->ResolvedDocument;
    }
    w = hop.Next;
  }
  return {};
}

template <class T, class C>
typename Reference<T, C>::Hop Reference<T, C>::resolve(const support::Context& ctx,
                                                       const references::ResolveOptions& opts,
                                                       const references::detail::PreparedReference* prepared) {
  if (!Reference) return Hop{Object, nullptr, {}, {}};
  auto split = [](const std::shared_ptr<ResolveResult>& cached, std::vector<support::Error> findings) {
    Hop hop;
    hop.Findings = std::move(findings);
    Self* target = cached->Object.get();
    if (target && target->IsReference()) hop.Next = target;
    else if (target) hop.Object = target->Object;
    return hop;
  };
  auto copyFindings = [this] {
    auto list = validationErrsCache.Get();
    return std::vector<support::Error>(list.begin(), list.end());
  };
  ensureMutex();
  {
    std::shared_lock<std::shared_mutex> lock(*cacheMutex.value);
    if (referenceResolutionCache) return split(referenceResolutionCache, copyFindings());
  }
  // Held for the whole hop, so that tasks resolving this wrapper at once read its target once.
  std::unique_lock<std::shared_mutex> lock(*cacheMutex.value);
  if (referenceResolutionCache) return split(referenceResolutionCache, copyFindings());
  if (!detail::DocumentOf(opts.RootDocument)) {
    const std::string got = opts.RootDocument.IsNil() ? std::string("<nil>") : opts.RootDocument.Type()->Name();
    return Hop{nullptr, nullptr, {}, support::Errorf("root document must be *OpenAPI, got %s", got)};
  }
  // The caller's options as they stand, unless `$self` moves the base (a copy only then).
  const references::ResolveOptions* use = &opts;
  references::ResolveOptions o;
  if (const OpenAPI* doc = detail::DocumentOf(opts.TargetDocument); doc && detail::SelfMovesBase(opts)) {
    // `$self` names where the document lives: its relative references resolve from there,
    // which can turn a local document's references into fetches.
    o = opts;
    references::PinAccess(o);
    o.TargetLocation = doc->GetSelf();
    use = &o;
    prepared = nullptr;  // made against the caller's base, not this one
    references::DebugLog(ctx, "resolving relative to $self", {{"base", o.TargetLocation}, {"ref", GetReference()}});
  }
  static const references::Unmarshal<Self> unmarshal(&Self::unmarshalTarget);
  auto out = references::Resolve<Self>(ctx, *Reference, unmarshal, *use, prepared);
  if (out.Err) return Hop{nullptr, nullptr, std::move(out.Findings), std::move(out.Err)};
  if (!out.Built) out.Result->Object = references::Borrowed(out.Result->Object.get());
  referenceResolutionCache = out.Result;
  // No list is made for a target without findings (the common case).
  validationErrsCache =
      out.Findings.empty() ? jsonschema::oas3::FindingsList() : jsonschema::oas3::FindingsList(out.Findings);
  return split(referenceResolutionCache, std::move(out.Findings));
}

template <class T, class C>
references::Unmarshaled<Reference<T, C>> Reference<T, C>::unmarshalTarget(const support::Context& ctx,
                                                                          const support::yaml::NodePtr& node,
                                                                          bool skip_validation) {
  auto target = std::make_shared<Self>();
  auto read = marshaller::UnmarshalNode(ctx, "reference", node, rf::AnyRef::Of(*target));
  if (!read) return {nullptr, {}, read.error()};
  references::Unmarshaled<Self> out;
  out.Object = std::move(target);
  if (!skip_validation) out.Findings = std::move(*read);
  return out;
}

template <class T, class C>
support::Error Reference<T, C>::Populate(rf::AnyRef source) {
  const CoreReference* c = source.As<CoreReference>();
  if (!c)
    if (const auto* p = source.As<std::shared_ptr<CoreReference>>()) c = p->get();
  if (!c)
    if (const auto* p = source.As<CoreReference*>()) c = *p;
  if (!c) {
    const std::string name = rf::TypeOf<C>().Name();
    return support::Errorf("expected *core.Reference[%s] or core.Reference[%s], got %s", name, name,
                           source.Valid() ? source.Type().Name() : std::string("<nil>"));
  }
  if (c->Reference.Present) {
    // A `$ref` written with a null value is kept as the empty reference.
    Reference = references::Reference(c->Reference.Value ? *c->Reference.Value : std::string());
    Summary = c->Summary.Value ? std::optional<std::string>(*c->Summary.Value) : std::nullopt;
    Description = c->Description.Value ? std::optional<std::string>(*c->Description.Value) : std::nullopt;
  } else if (c->Object) {
    // The inline form: nothing of an earlier `$ref` form stays beside the object.
    Reference.reset();
    Summary.reset();
    Description.reset();
    std::shared_ptr<typename T::CoreType> object = c->Object;
    if (support::Error err = marshaller::PopulateWithContext(rf::AnyRef::Of(object), rf::AnyRef::Of(Object), nullptr))
      return err;
  }
  this->ShareCore(source);
  return {};
}

template <class T, class C>
std::vector<support::Error> Reference<T, C>::Validate(const support::Context& ctx,
                                                      std::span<const validation::Option> opts) {
  std::vector<support::Error> findings;
  const CoreReference* c = detail::CoreOf(*this);
  if (c && c->Reference.Present) {
    const references::Reference ref(c->Reference.Value ? *c->Reference.Value : std::string());
    if (support::Error err = references::Validate(ref))
      findings.push_back(v::NewValueError(v::SeverityError, v::RuleValidationInvalidSyntax,
                                          support::Errorf("reference.$ref is invalid: %w", err), *c, c->Reference));
  } else if (Object) {
    findings = Object->Validate(ctx, opts);
  }
  this->Valid = findings.empty() && c && c->GetValid();
  return findings;
}

template <class T, class C>
support::Result<rf::AnyRef> Reference<T, C>::GetNavigableNode() {
  if (!Reference) return rf::AnyRef::Of(Object);
  std::shared_ptr<T> object = GetObject();
  if (!object) return std::unexpected(support::New("unresolved reference"));
  // The target lives as long as the wrapper that holds it in its cache.
  return rf::AnyRef::Of(*object);
}

template <class T, class C>
support::yaml::NodePtr Reference<T, C>::GetRootNode() const {
  std::shared_ptr<T> object = GetObject();
  return object ? object->GetRootNode() : nullptr;
}

template <class T, class C>
rf::AnyValue Reference<T, C>::GetObjectAny() const {
  return rf::AnyValue(GetObject());
}

#define VANTOREL_OPENAPI_REF_(K)         \
  template struct Reference<K, core::K>; \
  template const rf::TypeInfo& VantorelTypeOf(const Reference<K, core::K>*);

}  // namespace openapi::openapi
