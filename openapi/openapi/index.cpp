// The document index: the record and its read operations, the build walk with its catch-all
// step, operation tracking and unknown-property findings.
#include "openapi/openapi/index.h"

#include <algorithm>
#include <utility>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/leaf_nodes.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/index_internal.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/sanitize.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/validation/validation.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {

namespace rf = support::reflect;
namespace ii = index_internal;

// ---- interface views

namespace index_internal {
namespace {

// The description, summary, `$ref` and root node of a viewed object, by its kind.
std::string descriptionOf(WalkKind kind, void* o) {
  // The kind alone picks the cast, and nothing checks it at run time, so `o` must be the address
  // of an object of exactly that kind. A kind without a case answers the empty string.
  switch (kind) {
    case WalkKind::Info: return static_cast<Info*>(o)->GetDescription();
    case WalkKind::Tag: return static_cast<Tag*>(o)->GetDescription();
    case WalkKind::Operation: return static_cast<Operation*>(o)->GetDescription();
    case WalkKind::ExternalDocs:
      return jsonschema::oas3::GetDescription(static_cast<jsonschema::oas3::ExternalDocumentation*>(o));
    case WalkKind::Server: return static_cast<Server*>(o)->GetDescription();
    case WalkKind::ServerVariable: return static_cast<ServerVariable*>(o)->GetDescription();
    case WalkKind::PathItem: return static_cast<PathItem*>(o)->GetDescription();
#define VANTOREL_INDEX_DESC_(K) \
  case WalkKind::Referenced##K: return static_cast<Referenced##K*>(o)->GetDescription();
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_DESC_)
#undef VANTOREL_INDEX_DESC_
    default: return {};
  }
}

std::string summaryOf(WalkKind kind, void* o) {
  switch (kind) {
    case WalkKind::Info: return static_cast<Info*>(o)->GetSummary();
    case WalkKind::Tag: return static_cast<Tag*>(o)->GetSummary();
    case WalkKind::Operation: return static_cast<Operation*>(o)->GetSummary();
    case WalkKind::PathItem: return static_cast<PathItem*>(o)->GetSummary();
#define VANTOREL_INDEX_SUMMARY_(K) \
  case WalkKind::Referenced##K: return static_cast<Referenced##K*>(o)->GetSummary();
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_SUMMARY_)
#undef VANTOREL_INDEX_SUMMARY_
    default: return {};
  }
}

// Which visited kinds hold a description, a summary (Info, Tag, Operation and the wrappers hold
// both; external docs, servers and server variables a description alone).
bool hasDescription(WalkKind k) {
  // Each kind admitted here needs a case in descriptionOf; without one, catchAll would file views
  // whose description is always empty.
  switch (k) {
    case WalkKind::Info:
    case WalkKind::Tag:
    case WalkKind::Operation:
    case WalkKind::ExternalDocs:
    case WalkKind::Server:
    case WalkKind::ServerVariable:
#define VANTOREL_INDEX_CASE_(K) case WalkKind::Referenced##K:
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_CASE_)
#undef VANTOREL_INDEX_CASE_
      return true;
    default: return false;
  }
}

// A kind admitted here must also have a description: catchAll tests this predicate alone before it
// files the view that offers both.
bool hasSummary(WalkKind k) {
  switch (k) {
    case WalkKind::Info:
    case WalkKind::Tag:
    case WalkKind::Operation:
#define VANTOREL_INDEX_CASE_(K) case WalkKind::Referenced##K:
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_CASE_)
#undef VANTOREL_INDEX_CASE_
      return true;
    default: return false;
  }
}

}  // namespace
}  // namespace index_internal

std::string Descriptioner::GetDescription() const { return Object ? ii::descriptionOf(Kind, Object) : ""; }
std::string Summarizer::GetSummary() const { return Object ? ii::summaryOf(Kind, Object) : ""; }
std::string DescriptionAndSummary::GetDescription() const { return Object ? ii::descriptionOf(Kind, Object) : ""; }
std::string DescriptionAndSummary::GetSummary() const { return Object ? ii::summaryOf(Kind, Object) : ""; }

// Schemas and the wrappers are the two families answered here. The macro list adds one case per
// referenceable kind, so a kind added to that list is covered here, in GetRootNode and in
// IsReference at once.
std::string ReferenceNode::GetReference() const {
  if (!Object) return {};
  switch (Kind) {
    case WalkKind::Schema: return static_cast<WalkSchema*>(Object)->GetRef();
#define VANTOREL_INDEX_REF_(K) \
  case WalkKind::Referenced##K: return static_cast<Referenced##K*>(Object)->GetReference();
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_REF_)
#undef VANTOREL_INDEX_REF_
    default: return {};
  }
}

support::yaml::NodePtr ReferenceNode::GetRootNode() const {
  if (!Object) return nullptr;
  switch (Kind) {
    case WalkKind::Schema: return static_cast<WalkSchema*>(Object)->GetRootNode();
#define VANTOREL_INDEX_ROOT_(K) \
  case WalkKind::Referenced##K: return static_cast<Referenced##K*>(Object)->GetRootNode();
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_ROOT_)
#undef VANTOREL_INDEX_ROOT_
    default: return nullptr;
  }
}

bool ReferenceNode::IsReference() const {
  if (!Object) return false;
  switch (Kind) {
    case WalkKind::Schema: return static_cast<WalkSchema*>(Object)->IsReference();
#define VANTOREL_INDEX_ISREF_(K) \
  case WalkKind::Referenced##K: return static_cast<Referenced##K*>(Object)->IsReference();
      VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_ISREF_)
#undef VANTOREL_INDEX_ISREF_
    default: return false;
  }
}

// ---- options and entry

IndexOption WithNodeOperationMap() {
  return [](IndexOptions& o) { o.BuildNodeOperationMap = true; };
}

Index::Index() : state_(std::make_unique<ii::State>()) {}
// Defined here because the header only forward-declares State, and destroying the unique_ptr needs
// the complete type.
Index::~Index() = default;

support::Result<std::unique_ptr<Index>> BuildIndex(const support::Context& ctx, OpenAPI* doc,
                                                   const references::ResolveOptions& resolveOpts,
                                                   std::span<const IndexOption> opts) {
  if (resolveOpts.RootDocument.IsNil())
    return std::unexpected(support::New("BuildIndex: resolveOpts.RootDocument is required"));
  if (resolveOpts.TargetDocument.Empty())
    return std::unexpected(support::New("BuildIndex: resolveOpts.TargetDocument is required"));
  if (resolveOpts.TargetLocation.empty())
    return std::unexpected(support::New("BuildIndex: resolveOpts.TargetLocation is required"));
  IndexOptions options;
  for (const auto& o : opts)
    if (o) o(options);

  std::unique_ptr<Index> idx(new Index());
  idx->Doc = doc;
  ii::State& s = *idx->state_;
  s.idx = idx.get();
  s.ctx = &ctx;
  s.resolveOpts = resolveOpts;
  references::PinAccess(s.resolveOpts);  // the entry document's folder, for every document met
  // The entry document forms the bottom of the stack; isFromMainDocument compares the top with
  // this same location, so the two strings must be spelled alike.
  s.currentDocumentStack.push_back(resolveOpts.TargetLocation);
  s.buildNodeOperationMap = options.BuildNodeOperationMap;
  if (s.buildNodeOperationMap) {
    idx->NodeToOperations = std::make_unique<NodeOperationMap>();
  }
  if (doc) {
    // Nested walks of reference targets may visit, together, about as many items as the
    // document's YAML tree would give with every alias followed in full.
    const support::yaml::NodePtr root = doc->GetRootNode();
    // A document without a root node gets 10000, which the estimate below turns into zero nodes. A
    // budget of 90000 gives (90000 - 10000) / 100 = 800 nodes, hence room for 100 objects and 50
    // references. The subtraction relies on the budget not falling well below 10000, as a negative
    // result would become a huge count.
    s.expansionBudget = root ? support::yaml::AliasBudget(*root) : 10000;
    // About one entry per YAML node of the document: room made once rather than rehashed.
    const auto nodes = static_cast<std::size_t>((s.expansionBudget - 10000) / 100);
    s.indexedObjects.reserve(nodes / 8);
    s.indexedReferences.reserve(nodes / 16);
    s.validatedTargets.reserve(nodes / 16);
    if (idx->NodeToOperations) idx->NodeToOperations->reserve(nodes);
    s.validationOptions.push_back(validation::WithContextObject(static_cast<const OpenAPI*>(doc)));
    s.validationOptions.push_back(validation::WithContextObject(std::shared_ptr<const jsonschema::oas3::ParentDocumentVersion>(
        std::make_shared<jsonschema::oas3::ParentDocumentVersion>(
            jsonschema::oas3::ParentDocumentVersion{.OpenAPI = doc->OpenAPI, .Arazzo = std::nullopt}))));
  }
  s.walkArena = std::make_shared<walk::Arena>();
  // The handlers bind to the index's lists through the state, so `idx` has to be set by now. A
  // null document makes buildIndex return at once, which leaves an empty index.
  s.makeMatcher();
  (void)s.buildIndex(doc);
  s.finalizePolymorphicCirculars();
  // These serve the build alone: the context is the caller's object and may be gone by the time
  // the index is read, and the handlers capture the state. The findings and counters in the state
  // stay, since the read operations answer from them.
  s.ctx = nullptr;
  s.currentLocation = nullptr;
  s.matcher = Matcher();
  return idx;
}

// ---- read operations

namespace {

template <class T>
void combine(IndexList<T>& out, std::initializer_list<const IndexList<T>*> sources) {
  // Counting first gives one exact allocation. Once it has succeeded, appending pointers cannot
  // fail, so a throw leaves the list empty rather than half filled. Sources keep their order.
  std::size_t n = 0;
  for (const auto* s : sources) n += s->size();
  out.reserve(n);
  for (const auto* s : sources) out.insert(out.end(), s->begin(), s->end());
}

const std::vector<support::Error>& noErrors() {
  static const std::vector<support::Error> empty;
  return empty;
}

template <class T>
const IndexList<T>& emptyList() {
  static const IndexList<T> empty;
  return empty;
}

template <class T>
void appendReferences(std::vector<IndexNode<ReferenceNode>>& out, const IndexList<T>& list) {
  // Each view gets its kind from the list's type, which makes the later casts in ReferenceNode
  // match the object.
  for (const auto* n : list) {
    ReferenceNode view;
    view.Kind = detail::kWalkKindOf<T>;
    view.Object = n->Node;
    out.push_back(IndexNode<ReferenceNode>{view, n->Location});
  }
}

}  // namespace

// call_once makes concurrent first calls wait for a single build, so no caller sees a half-filled
// list. If the build throws, the flag stays unset and the next call tries again. The first success
// freezes the list, so no getter may be called before the index is finished.
#define VANTOREL_INDEX_COMBINED_(Getter, T, Once, Cache, A, B, C)      \
  const IndexList<T>& Index::Getter() const {                          \
    std::call_once(Once, [this] { combine<T>(Cache, {&A, &B, &C}); }); \
    return Cache;                                                      \
  }
VANTOREL_INDEX_COMBINED_(GetAllPathItems, ReferencedPathItem, allPathItemsOnce_, allPathItems_, InlinePathItems,
                         ComponentPathItems, ExternalPathItems)
VANTOREL_INDEX_COMBINED_(GetAllParameters, ReferencedParameter, allParametersOnce_, allParameters_, InlineParameters,
                         ComponentParameters, ExternalParameters)
VANTOREL_INDEX_COMBINED_(GetAllResponses, ReferencedResponse, allResponsesOnce_, allResponses_, InlineResponses,
                         ComponentResponses, ExternalResponses)
VANTOREL_INDEX_COMBINED_(GetAllRequestBodies, ReferencedRequestBody, allRequestBodiesOnce_, allRequestBodies_,
                         InlineRequestBodies, ComponentRequestBodies, ExternalRequestBodies)
VANTOREL_INDEX_COMBINED_(GetAllHeaders, ReferencedHeader, allHeadersOnce_, allHeaders_, InlineHeaders,
                         ComponentHeaders, ExternalHeaders)
VANTOREL_INDEX_COMBINED_(GetAllExamples, ReferencedExample, allExamplesOnce_, allExamples_, InlineExamples,
                         ComponentExamples, ExternalExamples)
VANTOREL_INDEX_COMBINED_(GetAllLinks, ReferencedLink, allLinksOnce_, allLinks_, InlineLinks, ComponentLinks,
                         ExternalLinks)
VANTOREL_INDEX_COMBINED_(GetAllCallbacks, ReferencedCallback, allCallbacksOnce_, allCallbacks_, InlineCallbacks,
                         ComponentCallbacks, ExternalCallbacks)
#undef VANTOREL_INDEX_COMBINED_

const IndexList<WalkSchema>& Index::GetAllSchemas() const {
  // Boolean schemas have a list of their own, so there are four sources here and the three-source
  // macro does not fit.
  std::call_once(allSchemasOnce_, [this] {
    combine<WalkSchema>(allSchemas_, {&BooleanSchemas, &InlineSchemas, &ComponentSchemas, &ExternalSchemas});
  });
  return allSchemas_;
}

std::vector<IndexNode<ReferenceNode>> Index::GetAllReferences() const {
  std::vector<IndexNode<ReferenceNode>> out;
  out.reserve(SchemaReferences.size() + PathItemReferences.size() + ParameterReferences.size() +
              ResponseReferences.size() + RequestBodyReferences.size() + HeaderReferences.size() +
              ExampleReferences.size() + LinkReferences.size() + CallbackReferences.size() +
              SecuritySchemeReferences.size());
  appendReferences(out, SchemaReferences);
  appendReferences(out, PathItemReferences);
  appendReferences(out, ParameterReferences);
  appendReferences(out, ResponseReferences);
  appendReferences(out, RequestBodyReferences);
  appendReferences(out, HeaderReferences);
  appendReferences(out, ExampleReferences);
  appendReferences(out, LinkReferences);
  appendReferences(out, CallbackReferences);
  appendReferences(out, SecuritySchemeReferences);
  return out;
}

const std::vector<support::Error>& Index::GetValidationErrors() const { return state_->validationErrs; }
const std::vector<support::Error>& Index::GetResolutionErrors() const { return state_->resolutionErrs; }
const std::vector<support::Error>& Index::GetCircularReferenceErrors() const { return state_->circularErrs; }

std::vector<support::Error> Index::GetAllErrors() const {
  std::vector<support::Error> out;
  out.reserve(state_->validationErrs.size() + state_->resolutionErrs.size() + state_->circularErrs.size());
  out.insert(out.end(), state_->validationErrs.begin(), state_->validationErrs.end());
  out.insert(out.end(), state_->resolutionErrs.begin(), state_->resolutionErrs.end());
  out.insert(out.end(), state_->circularErrs.begin(), state_->circularErrs.end());
  return out;
}

bool Index::HasErrors() const {
  return !state_->validationErrs.empty() || !state_->resolutionErrs.empty() || !state_->circularErrs.empty();
}
std::int64_t Index::GetValidCircularRefCount() const { return state_->validCircularRefs; }
std::int64_t Index::GetInvalidCircularRefCount() const { return state_->invalidCircularRefs; }

NodeOperationList Index::GetNodeOperations(const support::yaml::Node* node) const {
  if (!NodeToOperations || !node) return {};
  return NodeToOperations->find(node);
}

// ---- the node-operation map

NodeOperationMap::Owner NodeOperationMap::FileOperation(const IndexNode<Operation>* op) {
  // An operation filed again keeps its first place. The place is the size after insertion less
  // one: the first operation gets 0, the second 1.
  auto [place, fresh] = order_.try_emplace(op);
  if (fresh) *place = order_.size() - 1;
  // The address itself is the owner. Alignment of the entry keeps its low bit 0, which is how find
  // tells it from a scope, so the entry must stay where it is while the map is in use.
  return reinterpret_cast<Owner>(op);
}

NodeOperationMap::Owner NodeOperationMap::NewScope() {
  // The number is the scope's index shifted left with the low bit set: index 0 gives 1, index 2
  // gives 5. It can never be 0, which stands for no owner.
  scopes_.emplace_back();
  return (static_cast<Owner>(scopes_.size() - 1) << 1) | 1;
}

void NodeOperationMap::Add(const support::yaml::Node* node, Owner owner) {
  if (!node || owner == 0) return;
  // Moves the node from its present chain to the chain with the owner added, through a table of
  // steps. Filing a node under P and then Q goes from null to {P} to {Q, P}; a second node filed
  // the same way finds both steps made and ends on the same cells. Filing P again from {Q, P}
  // records a step back to the same chain.
  auto [head, fresh] = heads_.try_emplace(node);
  if (fresh) *head = nullptr;
  const Cell* from = *head;
  if (from && from->owner == owner) return;  // the common case: filed again by the same owner
  auto [step, made] = steps_.try_emplace(Pair{reinterpret_cast<std::uintptr_t>(from), owner});
  // The chain is searched only when a step is new, so a long chain costs its length once per owner
  // and one lookup afterwards.
  if (made) {
    bool present = false;
    for (const Cell* c = from; c && !present; c = c->next) present = c->owner == owner;
    if (present) {
      *step = from;
    } else {
      // Chains and steps point at cells, so they need a container whose push_back leaves existing
      // elements in place; a deque does, a vector would not.
      cells_.push_back(Cell{owner, from});
      *step = &cells_.back();
    }
  }
  *head = *step;
}

void NodeOperationMap::Link(Owner scope, Owner from) {
  // Only a scope can take links; a link to an operation, from the null owner or from the scope
  // itself is dropped. Longer cycles may still arise, and find copes with them.
  if ((scope & 1) == 0 || from == 0 || scope == from) return;
  // Without this pair test, a target reached many times from one place would store the same link
  // again on each visit.
  if (!links_.insert(Pair{scope, from})) return;
  scopes_[scope >> 1].push_back(from);
  if (!cache_.empty()) cache_.clear();  // answers given so far may have changed
}

NodeOperationList NodeOperationMap::find(const support::yaml::Node* node) const {
  const Cell* const* head = node ? heads_.find(node) : nullptr;
  if (!head || !*head) return {};
  {
    // The key is the chain, not the node, so nodes filed alike share one answer. The lock is let
    // go before the search below, so two threads may work out the same chain; try_emplace then
    // keeps the first answer and both return it.
    std::lock_guard lock(cacheMutex_);
    if (auto it = cache_.find(*head); it != cache_.end()) return it->second;
  }
  // The operations the chain's owners lead to, through the scopes' links (which may form cycles).
  std::vector<char> seen(scopes_.size(), 0);
  std::vector<Owner> pending;
  for (const Cell* c = *head; c; c = c->next) pending.push_back(c->owner);
  std::vector<std::pair<std::size_t, const IndexNode<Operation>*>> ordered;
  while (!pending.empty()) {
    const Owner owner = pending.back();
    pending.pop_back();
    if ((owner & 1) == 0) {
      const auto* op = reinterpret_cast<const IndexNode<Operation>*>(owner);
      const std::size_t* at = order_.find(op);
      ordered.emplace_back(at ? *at : order_.size(), op);
      continue;
    }
    const std::size_t scope = owner >> 1;
    // Ends the search on cyclic links and keeps a scope reached by several paths from being
    // expanded twice.
    if (seen[scope]) continue;
    seen[scope] = 1;
    pending.insert(pending.end(), scopes_[scope].begin(), scopes_[scope].end());
  }
  // The same operation can arrive both directly and through scopes. Sorting by place puts its
  // copies side by side for unique: (1, B), (0, A), (0, A) becomes A, B.
  std::sort(ordered.begin(), ordered.end());
  ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
  NodeOperationList out;
  out.reserve(ordered.size());
  for (const auto& entry : ordered) out.push_back(entry.second);
  std::lock_guard lock(cacheMutex_);
  return cache_.try_emplace(*head, std::move(out)).first->second;
}

// emptyList has one static per entry type, so a null index can still answer by reference.
#define VANTOREL_INDEX_NULLSAFE_LIST_(Getter, T) \
  const IndexList<T>& Getter(const Index* idx) { return idx ? idx->Getter() : emptyList<T>(); }
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllSchemas, WalkSchema)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllPathItems, ReferencedPathItem)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllParameters, ReferencedParameter)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllResponses, ReferencedResponse)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllRequestBodies, ReferencedRequestBody)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllHeaders, ReferencedHeader)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllExamples, ReferencedExample)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllLinks, ReferencedLink)
VANTOREL_INDEX_NULLSAFE_LIST_(GetAllCallbacks, ReferencedCallback)
#undef VANTOREL_INDEX_NULLSAFE_LIST_

std::vector<IndexNode<ReferenceNode>> GetAllReferences(const Index* idx) {
  return idx ? idx->GetAllReferences() : std::vector<IndexNode<ReferenceNode>>();
}
const std::vector<support::Error>& GetValidationErrors(const Index* idx) {
  return idx ? idx->GetValidationErrors() : noErrors();
}
const std::vector<support::Error>& GetResolutionErrors(const Index* idx) {
  return idx ? idx->GetResolutionErrors() : noErrors();
}
const std::vector<support::Error>& GetCircularReferenceErrors(const Index* idx) {
  return idx ? idx->GetCircularReferenceErrors() : noErrors();
}
std::vector<support::Error> GetAllErrors(const Index* idx) {
  return idx ? idx->GetAllErrors() : std::vector<support::Error>();
}
bool HasErrors(const Index* idx) { return idx && idx->HasErrors(); }
std::int64_t GetValidCircularRefCount(const Index* idx) { return idx ? idx->GetValidCircularRefCount() : 0; }
std::int64_t GetInvalidCircularRefCount(const Index* idx) { return idx ? idx->GetInvalidCircularRefCount() : 0; }
NodeOperationList GetNodeOperations(const Index* idx, const support::yaml::Node* node) {
  return idx ? idx->GetNodeOperations(node) : NodeOperationList{};
}

// ---- the build walk

namespace index_internal {

support::Error newFinding(validation::Severity severity, std::string_view rule, support::Error cause,
                          support::yaml::NodePtr node, std::string documentLocation) {
  validation::Error f;
  f.UnderlyingError = std::move(cause);
  f.Node = std::move(node);
  f.Severity = severity;
  f.Rule = std::string(rule);
  f.DocumentLocation = std::move(documentLocation);
  return validation::MakeError(std::move(f));
}

// Judged by location, not by stack depth: a reference that leads from another document back to the
// entry document counts as the main document again.
bool State::isFromMainDocument() const {
  return currentDocumentStack.empty() || currentDocumentStack.back() == resolveOpts.TargetLocation;
}

const std::string& State::currentDocumentPath() const {
  static const std::string none;
  return currentDocumentStack.empty() ? none : currentDocumentStack.back();
}

template <WalkType T>
support::Error State::buildIndex(T* start) {
  if (!start) return {};
  // Handlers start nested walks through this same method, so the outer item's location and kind
  // are saved here and put back at the end. Without that, the rest of the outer handler would read
  // a pointer to an item of a finished walk.
  const Locations* saved = currentLocation;
  const WalkKind savedKind = currentKind;
  support::Error failed;
  Walk(*ctx, start, [&](const WalkItem& item) {
    currentLocation = &item.Location;
    currentKind = item.Match.Kind();
    // Only items met inside a reference target are charged; the main document's own walk is free,
    // however large it is.
    if (nestedDepth > 0) --expansionBudget;
    if (support::Error err = item.Match(matcher)) {
      failed = std::move(err);
      return false;
    }
    return true;
  }, walkArena);
  currentLocation = saved;
  currentKind = savedKind;
  return failed;
}

// The template's body is in this file, so a start type used from another source file needs its
// instantiation here, or the program does not link.
#define VANTOREL_INDEX_BUILD_(T) template support::Error State::buildIndex<T>(T*);
VANTOREL_INDEX_BUILD_(OpenAPI)
VANTOREL_INDEX_BUILD_(WalkSchema)
#define VANTOREL_INDEX_BUILD_REF_(K) VANTOREL_INDEX_BUILD_(Referenced##K)
VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_INDEX_BUILD_REF_)
#undef VANTOREL_INDEX_BUILD_REF_
#undef VANTOREL_INDEX_BUILD_

void State::makeMatcher() {
  Index& x = *idx;
  // Reads the pointer on each call rather than once, since makeMatcher runs before the walk, when
  // there is no location yet.
  auto at = [this]() -> const Locations& { return *currentLocation; };
  auto plain = [this, at]<class T>(IndexList<T>& list) {
    return [this, at, &list](T* o) -> support::Error {
      file(list, o, at());
      return {};
    };
  };
  matcher.ExternalDocs = plain(x.ExternalDocumentation);
  matcher.Tag = plain(x.Tags);
  matcher.Server = plain(x.Servers);
  matcher.ServerVariable = plain(x.ServerVariables);
  matcher.Security = plain(x.SecurityRequirements);
  matcher.Discriminator = [this, at](Discriminator* d) -> support::Error {
    indexDiscriminator(at(), d);
    return {};
  };
  matcher.XML = plain(x.XMLs);
  matcher.MediaType = plain(x.MediaTypes);
  matcher.Encoding = plain(x.Encodings);
  matcher.Responses = plain(x.Responses);
  matcher.OAuthFlows = plain(x.OAuthFlows);
  matcher.OAuthFlow = plain(x.OAuthFlowItems);
  matcher.Operation = [this](Operation* op) -> support::Error {
    indexOperation(op);
    return {};
  };
  // Alone among the handlers set here, the schema one can pass on an error; the others return an
  // empty one, so only indexSchema can stop a walk early.
  matcher.Schema = [this, at](WalkSchema* s) -> support::Error { return indexSchema(at(), s); };
  // The null pointer argument carries only the type R for deduction and is not read.
  auto referenced = [this, at]<class R>(R*) {
    return [this, at](R* r) -> support::Error {
      indexReferenced(at(), r);
      return {};
    };
  };
  matcher.ReferencedPathItem = referenced(static_cast<ReferencedPathItem*>(nullptr));
  matcher.ReferencedParameter = referenced(static_cast<ReferencedParameter*>(nullptr));
  matcher.ReferencedHeader = referenced(static_cast<ReferencedHeader*>(nullptr));
  matcher.ReferencedExample = referenced(static_cast<ReferencedExample*>(nullptr));
  matcher.ReferencedRequestBody = referenced(static_cast<ReferencedRequestBody*>(nullptr));
  matcher.ReferencedResponse = referenced(static_cast<ReferencedResponse*>(nullptr));
  matcher.ReferencedLink = referenced(static_cast<ReferencedLink*>(nullptr));
  matcher.ReferencedCallback = referenced(static_cast<ReferencedCallback*>(nullptr));
  matcher.ReferencedSecurityScheme = [this, at](ReferencedSecurityScheme* r) -> support::Error {
    indexReferencedSecurityScheme(at(), r);
    return {};
  };
  matcher.Any = [this](rf::AnyRef o) { return catchAll(o); };
}

void State::indexOperation(Operation* op) {
  const Locations& location = *currentLocation;
  const IndexNode<Operation>* node = file(idx->Operations, op, location);
  if (!buildNodeOperationMap) return;
  // An operation replaces one at its own depth or deeper; one deeper than the current operation
  // (a callback's) nests inside it.
  const std::size_t depth = location.size();
  while (!operations.empty() && operations.back().depth >= depth && operations.back().depth > 0) operations.pop_back();
  // With an operation at depth 4 on the stack, a sibling at depth 4 has just replaced it, while a
  // callback's operation at depth 9 goes on top. Frames of depth 0 are left alone, as they are the
  // base of a nested walk. The push precedes registerObjectNodes, which files under the current
  // owner.
  operations.push_back(OperationFrame{idx->NodeToOperations->FileOperation(node), depth});
  const rf::AnyRef self = rf::AnyRef::Of(*op);
  registerObjectNodes(self, getCoreModelFromAny(self));
}

void State::registerObjectNodes(rf::AnyRef object, rf::AnyRef core) {
  // The root node is filed even when the object has no core model; the leaf nodes come from the
  // core and need one.
  if (support::yaml::NodePtr root = getRootNodeFromAny(object)) registerNodeWithOperation(root.get());
  if (isNilAny(core)) return;
  for (NodeKey n : leafNodesOf(core)) registerNodeWithOperation(n);
}

const std::vector<State::NodeKey>& State::leafNodesOf(rf::AnyRef core) {
  // The nodes belong to the document's tree, which outlives the build; the models do not change
  // while it runs.
  auto [list, fresh] = leafNodes.try_emplace(CoreKey{core.Address(), &core.Type()});
  // A target is walked again at each reference to it, so its leaves are collected once and reused.
  // The key holds the type beside the address because a model and its first member can share an
  // address.
  if (fresh) marshaller::AppendLeafNodeAddresses(core, *list);
  return *list;
}

void State::registerNodeWithOperation(NodeKey node) {
  if (idx->NodeToOperations) idx->NodeToOperations->Add(node, currentOwner());
}

support::Error State::catchAll(rf::AnyRef object) {
  const Locations& location = *currentLocation;
  // Scope end: the walk climbed above the innermost operation (a nested walk's own base frame,
  // depth 0, never ends this way).
  if (buildNodeOperationMap) {
    // The comparison is strict so that the operation's own visit, at its own depth, does not end
    // its scope. For an operation at depth 4, an item at depth 4 or more keeps the frame and one
    // at depth 3 pops it.
    while (!operations.empty() && operations.back().depth > 0 && location.size() < operations.back().depth)
      operations.pop_back();
  }
  // Tested only after the frames are popped, so that an item without an object can still end an
  // operation's scope.
  const bool present = object.Valid();
  if (!present) return {};
  const WalkKind kind = currentKind;
  const rf::AnyRef core = getCoreModelFromAny(object);
  // indexOperation files the operation's own nodes, so that kind is skipped here.
  if (buildNodeOperationMap && currentOwner() && kind != WalkKind::Operation) registerObjectNodes(object, core);
  if (!isNilAny(core)) checkUnknownProperties(core);

  if (hasDescription(kind)) file(idx->DescriptionNodes, Descriptioner{{kind, object.Address()}}, location);
  if (hasSummary(kind)) {
    file(idx->SummaryNodes, Summarizer{{kind, object.Address()}}, location);
    file(idx->DescriptionAndSummaryNodes, DescriptionAndSummary{{kind, object.Address()}}, location);
  }
  return {};
}

bool State::expansionAllows() {
  // The budget is spent item by item, but buildIndex does not cut a walk short when it runs out:
  // with 3 left, a target of 10 items is still visited in full, and the next one is refused. The
  // flag keeps a long run of refused targets to one warning.
  if (expansionBudget > 0) return true;
  if (!expansionReported) {
    expansionReported = true;
    resolutionErrs.push_back(newFinding(validation::SeverityWarning, kRuleResolutionReference,
                                        support::New(std::string(kExpansionLimitText)), nullptr,
                                        isFromMainDocument() ? std::string() : currentDocumentPath()));
  }
  return false;
}

// ---- unknown properties

void State::checkUnknownProperties(rf::AnyRef core) {
  if (isNilAny(core)) return;
  const auto* cm = core.Ops<marshaller::CoreModeler>();
  if (!cm) return;
  const std::vector<std::string>& unknown = cm->GetUnknownProperties(core.Address());
  if (unknown.empty()) return;
  // Remembered per core model, because a shared target is visited once for each reference to it.
  // The finding thus carries the document location of the first visit, and a name listed twice on
  // one object is reported once.
  auto& reported = reportedUnknownProps[core.Address()];
  const std::string documentLocation = isFromMainDocument() ? std::string() : currentDocumentPath();
  const support::yaml::NodePtr root = cm->GetRootNode(core.Address());
  for (const std::string& name : unknown) {
    if (!reported.insert(name).second) continue;
    validationErrs.push_back(newFinding(validation::SeverityWarning, kRuleUnknownProperties,
                                        support::Errorf("unknown property `%s` found", name), root,
                                        documentLocation));
  }
}

}  // namespace index_internal

}  // namespace openapi::openapi
