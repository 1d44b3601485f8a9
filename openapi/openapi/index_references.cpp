// The document index: filing the nine referenceable kinds, resolving and validating their
// `$ref`s and following them into the documents that hold the targets.
#include <utility>

#include "openapi/marshaller/model.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/index_internal.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi::index_internal {

namespace rf = support::reflect;

namespace {

// The lists and the components key of each kind that is followed.
template <class R>
struct RefKind;
// The tokens are pasted into member names of Index: with K = PathItem and PLURAL = PathItems the
// specialization returns InlinePathItems, ComponentPathItems, ExternalPathItems and
// PathItemReferences. The primary template is only declared, so using RefKind with a kind that has
// no line below fails to compile.
#define VANTOREL_INDEX_KIND_(K, KEY, PLURAL)                                                 \
  template <>                                                                                \
  struct RefKind<Referenced##K> {                                                            \
    static constexpr std::string_view key = KEY;                                             \
    static IndexList<Referenced##K>& Inline(Index& i) { return i.Inline##PLURAL; }           \
    static IndexList<Referenced##K>& Component(Index& i) { return i.Component##PLURAL; }     \
    static IndexList<Referenced##K>& External(Index& i) { return i.External##PLURAL; }       \
    static IndexList<Referenced##K>& References(Index& i) { return i.K##References; }        \
  };
// ReferencedSecurityScheme has no entry here: indexReferencedSecurityScheme names its two lists
// itself and follows no target.
VANTOREL_INDEX_KIND_(PathItem, "pathItems", PathItems)
VANTOREL_INDEX_KIND_(Parameter, "parameters", Parameters)
VANTOREL_INDEX_KIND_(Response, "responses", Responses)
VANTOREL_INDEX_KIND_(RequestBody, "requestBodies", RequestBodies)
VANTOREL_INDEX_KIND_(Header, "headers", Headers)
VANTOREL_INDEX_KIND_(Example, "examples", Examples)
VANTOREL_INDEX_KIND_(Link, "links", Links)
VANTOREL_INDEX_KIND_(Callback, "callbacks", Callbacks)
#undef VANTOREL_INDEX_KIND_

}  // namespace

// Exactly two steps are wanted: `components`, then the field `key` with the entry's name. With the
// key `schemas`, /components/schemas/Pet passes, while /components/schemas/Pet/properties/name has
// more steps and does not.
bool isTopLevelComponent(const Locations& location, std::string_view key) {
  if (location.size() != 2) return false;
  const LocationContext& second = location.back();
  return location[0].ParentField == "components" && second.ParentField == key && second.ParentKey.has_value();
}

// An empty location is the top of a nested walk. A single step without a field name is an entry of
// a map-like object walked at the top, such as the path item of a followed callback, whose pointer
// is just its expression key.
bool isTopLevelExternalSchema(const Locations& location) {
  return location.empty() || (location.size() == 1 && location.back().ParentField.empty());
}

// With no location to give, the list comes back as it is, null entries included.
std::vector<support::Error> applyDocumentLocation(std::vector<support::Error> errs, const std::string& documentLocation) {
  if (errs.empty() || documentLocation.empty()) return errs;
  std::vector<support::Error> out;
  out.reserve(errs.size());
  for (support::Error& e : errs) {
    if (!e) continue;
    // A finding is also recognised inside a wrapping error. The result then holds the finding
    // itself, so the text wrapped around it is gone.
    if (const auto* f = support::As<validation::Error>(e)) {
      if (f->DocumentLocation.empty()) out.push_back(validation::WithDocumentLocation(e, documentLocation));
      else out.push_back(validation::MakeError(*f));
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// A reference standing in another document is resolved against that document, which is taken from
// the cache of the root document. When the root offers no cache, or the document is not in it, the
// main document's options are used.
const references::ResolveOptions& State::getCurrentResolveOptions() {
  const std::string& current = currentDocumentPath();
  if (current == resolveOpts.TargetLocation) return resolveOpts;
  const rf::AnyRef root = references::DocumentRef(resolveOpts.RootDocument);
  const auto* cache = root.Ops<marshaller::ResolutionTarget>();
  if (!cache) return resolveOpts;
  auto [document, found] = cache->GetCachedExternalDocument(root.Address(), current);
  if (!found) return resolveOpts;
  currentDocumentOpts = resolveOpts;
  references::PinAccess(currentDocumentOpts);
  // Document and location change together, so that a reference such as `#/Int` is looked up in the
  // file it stands in. RootDocument stays the main one.
  currentDocumentOpts.TargetDocument = std::move(document);
  currentDocumentOpts.TargetLocation = current;
  return currentDocumentOpts;
}

template <class R>
std::string State::documentPathForReference(const R* wrapper) const {
  if (!wrapper) return {};
  auto info = wrapper->GetReferenceResolutionInfo();
  if (info && info->AbsoluteDocumentPath != resolveOpts.TargetLocation) return info->AbsoluteDocumentPath;
  return {};
}

std::string State::documentPathForSchema(const WalkSchema* schema) const {
  if (!schema) return {};
  auto info = schema->GetReferenceResolutionInfo();
  if (info && info->AbsoluteDocumentPath != resolveOpts.TargetLocation) return info->AbsoluteDocumentPath;
  // Unlike the wrappers of the other kinds, a schema without resolution info falls back to the
  // document being walked, so a failed `$ref` in another file still names that file.
  if (currentDocumentPath() != resolveOpts.TargetLocation) return currentDocumentPath();
  return {};
}

template <class O>
const std::vector<support::Error>& State::validateTarget(O* target, const std::string& documentPath) {
  // A target without findings keeps an empty list, which also counts as kept, so it is not
  // validated again. The location given by the first call stays on the kept findings.
  if (const auto* kept = validatedTargets.find(target)) return *kept;
  std::vector<support::Error> findings = applyDocumentLocation(target->Validate(*ctx, validationOptions), documentPath);
  std::vector<support::Error>& slot = *validatedTargets.try_emplace(target).first;
  slot = std::move(findings);
  return slot;
}
// index_schema.cpp calls this template but sees only its declaration, so the schema version has to
// be instantiated here.
template const std::vector<support::Error>& State::validateTarget(WalkSchema*, const std::string&);

template <class R>
void State::resolveAndValidateReference(R* wrapper) {
  if (!idx || !wrapper) return;
  references::Outcome out = wrapper->Resolve(*ctx, getCurrentResolveOptions());
  if (out.Err) {
    resolutionErrs.push_back(newFinding(validation::SeverityError, kRuleResolutionReference, std::move(out.Err),
                                        nullptr, documentPathForReference(wrapper)));
    return;
  }
  auto object = wrapper->GetObject();
  if (!object || !idx->Doc) return;
  // A target validated before gives its kept findings without working out its document again.
  const auto* kept = validatedTargets.find(object.get());
  const auto& findings = kept ? *kept : validateTarget(object.get(), documentPathForReference(wrapper));
  // Findings are appended for each wrapper that resolves, although the target is validated once:
  // two `$ref`s to one bad parameter list its finding twice.
  validationErrs.insert(validationErrs.end(), findings.begin(), findings.end());
}

template <class R>
void State::indexReferenced(const Locations& location, R* wrapper) {
  if (!wrapper) return;
  // A resolved wrapper that is met again skips this, so it does not add its target's findings a
  // second time. One that stayed unresolved is tried, and reported, again.
  if (wrapper->IsReference() && !wrapper->IsResolved()) resolveAndValidateReference(wrapper);
  Index& x = *idx;
  if constexpr (std::is_same_v<R, ReferencedPathItem>) {
    // A path item files its texts wherever it is met, through a `$ref` or in place.
    if (auto item = wrapper->GetObject()) {
      const std::string description = item->GetDescription(), summary = item->GetSummary();
      const ObjectView view{WalkKind::PathItem, item.get()};
      if (!description.empty()) file(x.DescriptionNodes, Descriptioner{view}, location);
      if (!summary.empty()) file(x.SummaryNodes, Summarizer{view}, location);
      if (!description.empty() && !summary.empty())
        file(x.DescriptionAndSummaryNodes, DescriptionAndSummary{view}, location);
    }
  }
  if (wrapper->IsReference()) {
    // The set keeps the wrapper from being filed twice, but it does not guard the following: the
    // target is walked at each meeting, under the operation current at that time.
    if (indexedReferences.insert(wrapper)) file(RefKind<R>::References(x), wrapper, location);
    followReference(wrapper);
    return;
  }
  auto object = wrapper->GetObject();
  if (!object) return;
  // Keyed by the object and not the wrapper, because followReference makes a new wrapper for each
  // nested walk of the same object.
  auto& filed = indexedObjects;
  if (isTopLevelComponent(location, RefKind<R>::key)) {
    if (filed.insert(object.get())) file(RefKind<R>::Component(x), wrapper, location);
  } else if (isTopLevelExternalSchema(location)) {
    // The top of a nested walk in the main document is filed where the walk meets it in its
    // own place; path items are external wherever their walk began.
    if (!std::is_same_v<R, ReferencedPathItem> && isFromMainDocument()) return;
    // The return above comes before the insert, which leaves the object unmarked so that its own
    // place can still file it.
    if (filed.insert(object.get())) file(RefKind<R>::External(x), wrapper, location);
  } else if (filed.insert(object.get())) {
    file(RefKind<R>::Inline(x), wrapper, location);
  }
}

template <class R>
void State::followReference(R* wrapper) {
  const auto info = wrapper->GetReferenceResolutionInfo();
  const bool pushed = info && !info->AbsoluteDocumentPath.empty() && info->AbsoluteDocumentPath != currentDocumentPath();
  if (pushed) currentDocumentStack.push_back(info->AbsoluteDocumentPath);

  auto object = wrapper->GetObject();
  // A target whose walk is under way (a path item whose callbacks lead back to it) is not
  // walked again inside itself; past the expansion budget no target is walked any more.
  if (object && !followingTargets.contains(object.get()) && expansionAllows()) {
    // The wrapper carries the object and no `$ref`, so the nested walk hands it to indexReferenced
    // as an object written in place, with an empty location.
    auto nested = std::make_shared<R>();
    nested->Object = object;
    // Filed entries hold raw pointers to this wrapper, so it has to outlive this call.
    nestedWrappers.push_back(nested);
    followingTargets.insert(object.get());
    // The target's items belong to the operation that holds the `$ref`.
    std::vector<OperationFrame> saved = std::move(operations);
    operations.clear();
    // The depth is 0 because the nested walk counts its location from its own top; the depths of
    // the outer frames would mean nothing there.
    if (!saved.empty()) operations.push_back(OperationFrame{saved.back().owner, 0});
    ++nestedDepth;
    (void)buildIndex(nested.get());
    --nestedDepth;
    operations = std::move(saved);
    followingTargets.erase(object.get());
  }
  // The size test keeps the bottom entry, the main document, on the stack.
  if (pushed && currentDocumentStack.size() > 1) currentDocumentStack.pop_back();
}

// A scheme written in place goes straight to the component list, without a location test or a look
// into indexedObjects.
void State::indexReferencedSecurityScheme(const Locations& location, ReferencedSecurityScheme* wrapper) {
  if (!wrapper) return;
  if (wrapper->IsReference() && !wrapper->IsResolved()) resolveAndValidateReference(wrapper);
  if (wrapper->IsReference()) {
    if (indexedReferences.insert(wrapper))
      file(idx->SecuritySchemeReferences, wrapper, location);
    return;
  }
  file(idx->ComponentSecuritySchemes, wrapper, location);
}

// The templates are defined in this source, so the versions that other sources use must be
// instantiated here. followReference needs no line, as indexReferenced brings it in.
#define VANTOREL_INDEX_REFERENCED_(K)                                                                      \
  template void State::indexReferenced<Referenced##K>(const Locations&, Referenced##K*);                   \
  template void State::resolveAndValidateReference<Referenced##K>(Referenced##K*);                         \
  template std::string State::documentPathForReference<Referenced##K>(const Referenced##K*) const;
VANTOREL_INDEX_REFERENCED_(PathItem)
VANTOREL_INDEX_REFERENCED_(Parameter)
VANTOREL_INDEX_REFERENCED_(Response)
VANTOREL_INDEX_REFERENCED_(RequestBody)
VANTOREL_INDEX_REFERENCED_(Header)
VANTOREL_INDEX_REFERENCED_(Example)
VANTOREL_INDEX_REFERENCED_(Link)
VANTOREL_INDEX_REFERENCED_(Callback)
#undef VANTOREL_INDEX_REFERENCED_
template void State::resolveAndValidateReference<ReferencedSecurityScheme>(ReferencedSecurityScheme*);

}  // namespace openapi::openapi::index_internal
