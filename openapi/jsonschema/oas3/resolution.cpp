// The entry, the step and the tracking loop of schema reference resolution, with the registry
// strategy and the choice of base URI and registry.
#include "openapi/jsonschema/oas3/resolution.h"

#include <algorithm>
#include <array>
#include <utility>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;
using JSONSchemaR = JSONSchema<Referenceable>;
using references::Reference;
using references::ResolveOptions;

std::string BuildAbsoluteReference(const std::string& base, const std::string& fragment) {
  return fragment.empty() ? base : base + "#" + fragment;
}

references::Unmarshaled<JSONSchemaR> unmarshalTarget(const support::Context& ctx, const support::yaml::NodePtr& node,
                                                     bool skip_validation) {
  auto read = unmarshaler(ctx, node, skip_validation);
  if (!read) return {nullptr, {}, read.error()};
  return {std::move(read->Schema), std::move(read->Findings), {}};
}

StrategyOutcome resolveGeneric(const support::Context& ctx, const Reference& ref, const ResolveOptions& opts,
                               const references::detail::PreparedReference* prepared) {
  static const references::Unmarshal<JSONSchemaR> unmarshal(&unmarshalTarget);
  auto out = references::Resolve<JSONSchemaR>(ctx, ref, unmarshal, opts, prepared);
  return {std::move(out.Result), std::move(out.Findings), std::move(out.Err), out.Built};
}

std::string getEffectiveBaseURI(const JSONSchemaR* value, const ResolveOptions& opts) {
  if (value->Left && !value->Left->effectiveBaseURI.empty()) return value->Left->effectiveBaseURI;
  if (value->referenceResolutionCache && !value->referenceResolutionCache->AbsoluteDocumentPath.empty())
    return value->referenceResolutionCache->AbsoluteDocumentPath;
  if (!opts.TargetLocation.empty()) return opts.TargetLocation;
  if (ProviderRef root = ProviderOf(opts.RootDocument)) return root.GetDocumentBaseURI();
  return {};
}

SchemaRegistry* getSchemaRegistry(const JSONSchemaR* value, const ResolveOptions& opts) {
  if (value->Left)
    if (SchemaRegistry* own = value->Left->GetSchemaRegistry()) return own;
  if (ProviderRef target = ProviderOf(opts.TargetDocument))
    if (SchemaRegistry* r = target.GetSchemaRegistry()) return r;
  if (ProviderRef root = ProviderOf(opts.RootDocument)) return root.GetSchemaRegistry();
  return nullptr;
}

std::optional<SchemaResolveResult> tryResolveViaRegistry(const support::Context& ctx, JSONSchemaR* value,
                                                         const Reference& ref, const ResolveOptions& opts,
                                                         const std::string& base) {
  SchemaRegistry* registry = getSchemaRegistry(value, opts);
  if (!registry || ref.empty()) return std::nullopt;
  auto found = [&](JSONSchemaR* s, std::string path, std::string abs) {
    SchemaResolveResult r;
    r.Object = references::Borrowed(s);
    r.AbsoluteDocumentPath = std::move(path);
    r.AbsoluteReference = Reference(std::move(abs));
    r.ResolvedDocument = opts.TargetDocument;
    return r;
  };
  const std::string_view uri_view = references::GetURIView(ref);
  // A registry with nothing registered of a kind finds nothing of that kind: the locations to
  // look up are then not worked out.
  const bool by_anchor = registry->MayHoldAnchors();
  const bool by_id = !uri_view.empty() && registry->MayHoldIDs();
  if (!by_anchor && !by_id) return std::nullopt;
  const std::string anchor = by_anchor ? ExtractAnchor(ref.str()) : std::string();
  const std::string uri(uri_view);
  const std::string doc_base = registry->GetDocumentBaseURI();
  if (!anchor.empty()) {
    const std::string l = uri.empty() ? base : ResolveURI(base, uri);
    if (JSONSchemaR* s = registry->LookupByAnchor(l, anchor)) return found(s, l, l + "#" + anchor);
    if (uri.empty() && !l.empty())
      if (JSONSchemaR* s = registry->LookupByAnchor("", anchor)) return found(s, "", "#" + anchor);
    if (!doc_base.empty() && doc_base != l)
      if (JSONSchemaR* s = registry->LookupByAnchor(doc_base, anchor)) return found(s, doc_base, doc_base + "#" + anchor);
  }
  if (!by_id) return std::nullopt;
  const std::string pointer = references::GetJSONPointer(ref);
  std::string location;
  JSONSchemaR* s = nullptr;
  if (IsAbsoluteURI(uri)) {
    location = uri;
    s = registry->LookupByID(location);
  }
  if (!s && !base.empty()) {
    location = ResolveURI(base, uri);
    s = registry->LookupByID(location);
  }
  if (!s && !doc_base.empty() && doc_base != base) {
    location = ResolveURI(doc_base, uri);
    s = registry->LookupByID(location);
  }
  if (!s) return std::nullopt;
  if (pointer.empty()) return found(s, location, location);
  auto target = navigateJSONPointer(ctx, references::Borrowed(s), pointer, opts.Memo);
  if (!target || !*target) return std::nullopt;
  SchemaResolveResult r = found(s, location, location + "#" + pointer);
  // A schema of the registered tree is held without owning it; one read from a node on the
  // way belongs to the result.
  JSONSchemaRef t = std::move(*target);
  r.Object = t.use_count() != 1 ? references::Borrowed(t.get()) : std::move(t);
  return r;
}

namespace {

support::Error Circular(JSONSchemaR* value, std::vector<std::string>& chain, std::string key) {
  chain.push_back(std::move(key));
  value->circularErrorFound = true;
  return support::Errorf("circular reference detected: %s", references::JoinChain(chain));
}

void Link(JSONSchemaR* target, JSONSchemaR* referrer) {
  target->parent = referrer;
  target->topLevelParent = referrer->topLevelParent ? referrer->topLevelParent : referrer;
}

// Gives every unresolved reference inside `target` a context that makes its own resolution
// start in the target's document, and returns all references met, in walk order.
std::vector<JSONSchemaR*> PrepareReferences(const support::Context& ctx, JSONSchemaR* target,
                                            const std::string& location, const SchemaResolveResult& found) {
  (void)ctx;  // the walk has no cancellation points
  std::vector<JSONSchemaR*> met;
  ForEachSchema(target, [&](JSONSchemaR* s) {
    if (!s || !s->IsReference()) return true;
    const std::string p2 = s->Left && s->Left->ID && !s->Left->ID->empty() ? *s->Left->ID : location;
    if (!s->referenceResolutionCache || !s->referenceResolutionCache->Object) {
      auto context = std::make_shared<SchemaResolveResult>();
      context->AbsoluteDocumentPath = p2;
      context->AbsoluteReference = Reference(BuildAbsoluteReference(p2, references::GetJSONPointer(s->GetReference())));
      context->ResolvedDocument = found.ResolvedDocument;
      s->referenceResolutionCache = std::move(context);
    }
    met.push_back(s);
    return true;
  });
  return met;
}

bool IsDefsPointer(const std::string& pointer) { return pointer.size() >= 7 && pointer.rfind("/$defs/", 0) == 0; }

}  // namespace

JSONSchemaR::StepResult JSONSchemaR::resolve(const support::Context& ctx, std::vector<std::string> chain,
                                             const ResolveOptions& in) {
  if (!IsReference()) return {std::move(chain), {}, {}};
  if (referenceResolutionCache && referenceResolutionCache->Object) return {};
  // The caller's options, copied only where this step changes them.
  const ResolveOptions* use = &in;
  ResolveOptions changed;
  auto change = [&]() -> ResolveOptions& {
    if (use != &changed) {
      changed = in;
      use = &changed;
    }
    return changed;
  };
  if (referenceResolutionCache && !referenceResolutionCache->ResolvedDocument.IsNil()) {
    ResolveOptions& o = change();
    references::PinAccess(o);
    o.TargetLocation = referenceResolutionCache->AbsoluteDocumentPath;
    o.TargetDocument = referenceResolutionCache->ResolvedDocument;
  }
  // The `$ref` as written (a reference: the schema object holds a non-empty one), read in place.
  const Reference& ref = *std::as_const(*Left).Ref;
  const std::string pointer = references::GetJSONPointer(ref);
  const std::string base = getEffectiveBaseURI(this, *use);

  if (auto via = tryResolveViaRegistry(ctx, this, ref, *use, base)) {
    const std::string anchor = ExtractAnchor(ref.str());
    std::string key = via->AbsoluteDocumentPath;
    if (!anchor.empty()) key += "#" + anchor;
    else if (!pointer.empty()) key += "#" + pointer;
    if (std::find(chain.begin(), chain.end(), key) != chain.end()) return {{}, {}, Circular(this, chain, key)};
    chain.push_back(std::move(key));
    referenceResolutionCache = std::make_shared<SchemaResolveResult>(std::move(*via));
    return {std::move(chain), {}, {}};
  }

  if (!base.empty() && base != use->TargetLocation) {
    ResolveOptions& o = change();
    references::PinAccess(o);
    o.TargetLocation = base;
  }
  const ResolveOptions& opts = *use;
  const std::string_view uri = references::GetURIView(ref);
  enum class Strategy { Defs, ExternalAnchor, ExternalFragment, Generic };
  const Strategy strategy = IsDefsPointer(pointer)                                  ? Strategy::Defs
                            : references::IsAnchorReference(ref) && !uri.empty()  ? Strategy::ExternalAnchor
                            : !uri.empty() && !pointer.empty()                     ? Strategy::ExternalFragment
                                                                                   : Strategy::Generic;
  // The generic resolver works the reference out against `base` (now the options' location),
  // as the key is: a question the options' memo has answered gives the key with its answer.
  // Otherwise the absolute form is read in place in the process-wide cache.
  const references::detail::ErasedOutcome* known =
      strategy == Strategy::Generic && opts.Memo
          ? opts.Memo->Find(support::reflect::TypeOf<JSONSchemaRef>(), ref, opts)
          : nullptr;
  const references::AbsoluteReferenceResult* absolute = nullptr;
  std::string key;
  if (known) {
    key = known->AbsoluteReference.str();
  } else {
    auto abs = references::FindAbsoluteReference(ref, base);
    if (!abs) return {{}, {}, abs.error()};
    absolute = *abs;
    key = BuildAbsoluteReference(absolute->AbsoluteReference, pointer);
  }
  if (std::find(chain.begin(), chain.end(), key) != chain.end()) return {{}, {}, Circular(this, chain, key)};
  chain.push_back(std::move(key));

  StrategyOutcome out;
  switch (strategy) {
    case Strategy::Defs:
      out = resolveDefsReference(ctx, this, ref, opts);
      break;
    case Strategy::ExternalAnchor:
      out = resolveExternalAnchorReference(ctx, this, ref, opts);
      break;
    case Strategy::ExternalFragment:
      out = resolveExternalRefWithFragment(ctx, this, ref, opts);
      break;
    case Strategy::Generic: {
      const references::detail::PreparedReference prepared{absolute, pointer, chain.back(), known};
      out = resolveGeneric(ctx, ref, opts, &prepared);
      break;
    }
  }
  if (out.Err || !out.Result) {
    if (!out.Err) out.Err = support::Errorf("unable to resolve reference: %s", ref.str());
    return {{}, std::move(out.Findings), std::move(out.Err)};
  }

  if (!out.Built) out.Result->Object = references::Borrowed(out.Result->Object.get());
  JSONSchemaR* target = out.Result->Object.get();
  std::string location = out.Result->AbsoluteDocumentPath;
  if (target && !target->IsBool() && target->Left && target->Left->ID && !target->Left->ID->empty())
    location = *target->Left->ID;
  setupRemoteSchemaRegistry(ctx, out.Result->Object, location, opts.Memo);
  // A tree without references has nothing to prepare or link (and stays so for the pass).
  if (target && !knownWithoutReferences(opts.Memo, target)) {
    const std::vector<JSONSchemaR*> met = PrepareReferences(ctx, target, location, *out.Result);
    for (JSONSchemaR* s : met) Link(s, this);
    if (met.empty()) rememberWithoutReferences(opts.Memo, out.Result->Object);
  }
  referenceResolutionCache = std::move(out.Result);
  validationErrsCache = out.Findings.empty() ? FindingsList() : FindingsList(out.Findings);
  return {std::move(chain), std::move(out.Findings), {}};
}

references::Outcome resolveJSONSchemaWithTracking(const support::Context& ctx, JSONSchemaR* schema,
                                                  std::vector<std::string> chain, const ResolveOptions& opts) {
  // A loop over the chain. Values resolved by earlier calls restart the step's chain, so the
  // values followed in this call are remembered too: meeting one again closes a cycle. The
  // trail of a cycle so closed names each value followed by its stored absolute reference;
  // a value is followed only once its result has a target, and such a result never changes,
  // so the trail is read off the values when it is needed.
  // Chains are short: the first values followed are remembered in place, longer chains on the
  // heap as well.
  constexpr std::size_t kInPlace = 8;
  std::array<JSONSchemaR*, kInPlace> near{};
  std::size_t in_place = 0;
  std::vector<JSONSchemaR*> followed;  // every value followed once the chain outgrows `near`
  auto follow = [&](JSONSchemaR* s) {
    if (in_place < kInPlace) {
      near[in_place++] = s;
      return;
    }
    if (followed.empty()) followed.assign(near.begin(), near.end());
    followed.push_back(s);
  };
  auto seen = [&](const JSONSchemaR* s) {
    if (!followed.empty()) return std::find(followed.begin(), followed.end(), s) != followed.end();
    return std::find(near.begin(), near.begin() + in_place, s) != near.begin() + in_place;
  };
  for (int hops = 0; schema && schema->IsReference(); ++hops) {
    if (hops >= references::kMaxReferenceHops) return {{}, references::TooManyHops(schema->GetRef())};
    if (seen(schema)) {
      if (followed.empty()) followed.assign(near.begin(), near.begin() + in_place);
      std::vector<std::string> trail;
      trail.reserve(followed.size() + 1);
      for (const JSONSchemaR* f : followed) trail.push_back(std::string(f->referenceResolutionCache->AbsoluteReference));
      trail.push_back(schema->referenceResolutionCache ? std::string(schema->referenceResolutionCache->AbsoluteReference)
                                                       : schema->GetRef());
      schema->circularErrorFound = true;
      return {{}, support::Errorf("circular reference detected: %s", references::JoinChain(trail))};
    }
    JSONSchemaR::StepResult step = schema->resolve(ctx, std::move(chain), opts);
    if (step.Err) return {std::move(step.Findings), std::move(step.Err)};
    chain = std::move(step.Chain);
    JSONSchemaR* target = schema->referenceResolutionCache ? schema->referenceResolutionCache->Object.get() : nullptr;
    if (!target) return {std::move(step.Findings), support::Errorf("unable to resolve reference: %s", schema->GetRef())};
    follow(schema);
    if (target->IsBool() || !target->Left) return {std::move(step.Findings), {}};
    Link(target, schema);
    if (!target->IsReference()) return {std::move(step.Findings), {}};
    schema = target;
  }
  return {};
}

references::Outcome JSONSchemaR::Resolve(const support::Context& ctx, const ResolveOptions& opts) {
  if (!IsReference()) return {};
  if (resolvedSchemaCache) {
    // The whole chain was followed before and ends at a schema: nothing to read, no cycle to
    // meet; only the links are written again, as a walk of the chain would.
    JSONSchemaR* cur = this;
    for (int hops = 0; hops < references::kMaxReferenceHops && cur->IsReference() && cur->referenceResolutionCache; ++hops) {
      JSONSchemaR* next = cur->referenceResolutionCache->Object.get();
      if (!next || next->IsBool() || !next->Left) break;
      Link(next, cur);
      if (next == resolvedSchemaCache.Get()) break;
      cur = next;
    }
    return {};
  }
  // A missing target document is the root document, and the findings are always collected:
  // the caller's options serve as they are when they say so already.
  if (!opts.TargetDocument.IsNil() && !opts.SkipValidation) return resolveJSONSchemaWithTracking(ctx, this, {}, opts);
  ResolveOptions o = opts;
  if (o.TargetDocument.IsNil()) o.TargetDocument = o.RootDocument;
  o.SkipValidation = false;
  return resolveJSONSchemaWithTracking(ctx, this, {}, o);
}

}  // namespace openapi::jsonschema::oas3
