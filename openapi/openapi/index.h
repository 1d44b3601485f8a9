// The document index: one pass over a loaded OpenAPI 3.x document that files every object it
// meets, in the document and in every document its references lead to, into typed lists with
// the walk location at which it met the object, and collects what it finds wrong on the way.
//
// `BuildIndex` walks the document (the document walk, walk.h) and, for every `$ref` it meets,
// resolves it and walks the target afresh from an empty location into the same index. Objects
// of the nine referenceable kinds and schemas are filed once per object, as inline, component or
// external objects, and every `$ref` wrapper once in its kind's references list; the plain kinds
// (tags, servers, media types, ...) are filed once per visit. On the way it records:
// references that fail to resolve (`GetResolutionErrors`), the findings of validating resolved
// targets and the unknown properties of every object met (`GetValidationErrors`), and the
// schema recursions that cannot terminate (`GetCircularReferenceErrors`), counting valid and
// invalid recursions. With `WithNodeOperationMap` it also records, for every YAML node of an
// object met inside an operation, the operations it belongs to (`GetNodeOperations`): a node
// belongs to the innermost operation that encloses it (a callback's operations nest in theirs),
// and the nodes of a reference target belong to the operation that holds the `$ref`.
//
// Bounds: a target is walked again at every `$ref` that leads to it, except while its own walk
// is under way (a path item whose callbacks lead back to it); all those walks share a budget
// proportional to the document's size, past which no further target is walked and one warning,
// "reference expansion limit reached", is recorded. Each distinct target is validated once per
// build; its findings are appended again at every later resolution of a `$ref` to it.
//
//   references::ResolveOptions ro{.RootDocument = support::reflect::AnyValue(doc.get()),
//                                 .TargetLocation = "specs/openapi.yaml",
//                                 .TargetDocument = support::reflect::AnyValue(doc.get())};
//   auto idx = BuildIndex(ctx, doc.get(), ro, {WithNodeOperationMap()});
//   if (!idx) return idx.error();            // a missing resolution option
//   for (const auto* n : (*idx)->GetAllSchemas()) use(n->Node, n->Location.ToJSONPointer());
//   if ((*idx)->HasErrors()) report((*idx)->GetAllErrors());
//
// Ownership: the index holds plain, non-owning pointers to the document's objects and YAML
// nodes (and to objects the root document caches for its external references), so the
// document must outlive the index. The index owns its entries and the wrappers it makes to walk
// the targets of references. `BuildIndex` resolves the references it meets in place (their
// wrappers keep their results, as with any resolution).
//
// Thread-safety: a build runs on the caller's thread and takes no locks of its own. A finished
// index never changes; any number of threads may read it at once. Each combined list
// (`GetAllSchemas`, ...) is built once, on its first call, under a once-guard of its own.
//
// Errors: only a broken caller contract is an error of `BuildIndex` (a missing `RootDocument`
// or `TargetDocument`, an empty `TargetLocation`); everything wrong inside the document is a
// finding in the index. The free functions at the end accept a null index and answer an empty
// list, 0 or false.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "openapi/openapi/fwd.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/flat_map.h"
#include "support/yaml/node.h"

namespace openapi::references {
struct ResolveOptions;
}  // namespace openapi::references

namespace openapi::openapi {

// A document object seen through one of the interfaces below: the object's walk kind and its
// address (non-owning). `As<T>()` gives the object back when it is a T.
struct ObjectView {
  WalkKind Kind = WalkKind::None;
  void* Object = nullptr;

  template <WalkType T>
  T* As() const {
    return Kind == detail::kWalkKindOf<T> ? static_cast<T*>(Object) : nullptr;
  }
  explicit operator bool() const { return Object != nullptr; }
};

// The description of the object (empty when it has none).
struct Descriptioner : ObjectView {
  std::string GetDescription() const;
};
// The summary of the object (empty when it has none).
struct Summarizer : ObjectView {
  std::string GetSummary() const;
};
struct DescriptionAndSummary : ObjectView {
  std::string GetDescription() const;
  std::string GetSummary() const;
};
// A schema or a reference wrapper of one of the nine referenceable kinds.
struct ReferenceNode : ObjectView {
  // The `$ref` text; empty when the object is not a reference.
  std::string GetReference() const;
  // For a wrapper the root node of the object it stands for; for a schema its own root node.
  support::yaml::NodePtr GetRootNode() const;
  bool IsReference() const;
};

namespace detail {
template <class T>
inline constexpr bool kIsObjectView = std::is_same_v<T, Descriptioner> || std::is_same_v<T, Summarizer> ||
                                      std::is_same_v<T, DescriptionAndSummary> || std::is_same_v<T, ReferenceNode>;
}  // namespace detail

// One entry of an index list: the object (a non-owning pointer, or the interface view for the
// description and reference lists) and the walk location at which the build met it. Objects met
// while walking the target of a reference carry locations relative to that target.
template <class T>
struct IndexNode {
  std::conditional_t<detail::kIsObjectView<T>, T, T*> Node{};
  Locations Location;
};

// A list of entries; the entries are owned by the index, and the combined lists hold the very
// entries of their source lists.
template <class T>
using IndexList = std::vector<const IndexNode<T>*>;

// The operations of one node, in the order the index filed them.
using NodeOperationList = std::vector<const IndexNode<Operation>*>;

// The node-operation map: which operations use each YAML node, kept compact for documents where
// thousands of operations reach the same shared schemas. A node is filed under owners: an
// operation whose subtree holds it, or the scope of a schema target that is walked once and
// reached from many places. A scope owns the target's nodes and is linked to whatever reached
// the target (an operation or another scope), so a node belongs to the operations its owners
// lead to. A node's owners form a shared, immutable chain (nodes filed alike share one), and the
// answer for a chain is worked out once, on the first question about it.
//
// Thread-safety: filling is single-threaded; once filled, `find` may be called from any number
// of threads at once (its cache takes a lock).
class NodeOperationMap {
 public:
  // An owner: an operation's address, or a scope's number shifted left with the low bit set.
  using Owner = std::uintptr_t;

  NodeOperationMap() = default;
  NodeOperationMap(const NodeOperationMap&) = delete;
  NodeOperationMap& operator=(const NodeOperationMap&) = delete;

  // The owner of an operation's own nodes; records the operation's place in the answers' order.
  Owner FileOperation(const IndexNode<Operation>* op);
  // A new scope, owning nothing and linked to nothing.
  Owner NewScope();
  // Files `node` under `owner` (once; 0 is no owner).
  void Add(const support::yaml::Node* node, Owner owner);
  // The operations of `from` become operations of `scope` (once per pair).
  void Link(Owner scope, Owner from);

  // The operations of `node`, in filing order; empty when it has none.
  NodeOperationList find(const support::yaml::Node* node) const;
  // The number of nodes filed.
  std::size_t size() const noexcept { return heads_.size(); }
  void reserve(std::size_t nodes) { heads_.reserve(nodes); }

 private:
  struct Cell {
    Owner owner = 0;
    const Cell* next = nullptr;
  };
  struct Pair {
    std::uintptr_t a = 0, b = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
  };
  struct PairHash {
    std::size_t operator()(const Pair& p) const noexcept {
      return std::hash<std::uintptr_t>{}(p.a) ^ (std::hash<std::uintptr_t>{}(p.b) * 0x9e3779b97f4a7c15ULL);
    }
  };

  std::deque<Cell> cells_;
  support::FlatMap<const support::yaml::Node*, const Cell*> heads_;
  support::FlatMap<Pair, const Cell*, PairHash> steps_;  // (chain, owner) -> the chain with it
  std::vector<std::vector<Owner>> scopes_;               // what each scope is linked to
  support::FlatSet<Pair, PairHash> links_;
  support::FlatMap<const IndexNode<Operation>*, std::size_t> order_;
  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<const Cell*, NodeOperationList> cache_;
};

struct IndexOptions {
  // Record, for the YAML nodes of the objects met inside each operation, the operations that
  // use them.
  bool BuildNodeOperationMap = false;
};
using IndexOption = std::function<void(IndexOptions&)>;
IndexOption WithNodeOperationMap();

namespace index_internal {
struct State;
}  // namespace index_internal

class Index {
 public:
  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // The indexed document (may be null).
  OpenAPI* Doc = nullptr;

  IndexList<::openapi::jsonschema::oas3::ExternalDocumentation> ExternalDocumentation;
  IndexList<Tag> Tags;
  IndexList<Server> Servers;
  IndexList<ServerVariable> ServerVariables;

  IndexList<WalkSchema> BooleanSchemas;
  IndexList<WalkSchema> InlineSchemas;
  IndexList<WalkSchema> ComponentSchemas;
  IndexList<WalkSchema> ExternalSchemas;
  IndexList<WalkSchema> SchemaReferences;

  IndexList<ReferencedPathItem> InlinePathItems;
  IndexList<ReferencedPathItem> ComponentPathItems;
  IndexList<ReferencedPathItem> ExternalPathItems;
  IndexList<ReferencedPathItem> PathItemReferences;

  IndexList<Operation> Operations;

  IndexList<ReferencedParameter> InlineParameters;
  IndexList<ReferencedParameter> ComponentParameters;
  IndexList<ReferencedParameter> ExternalParameters;
  IndexList<ReferencedParameter> ParameterReferences;

  IndexList<::openapi::openapi::Responses> Responses;

  IndexList<ReferencedResponse> InlineResponses;
  IndexList<ReferencedResponse> ComponentResponses;
  IndexList<ReferencedResponse> ExternalResponses;
  IndexList<ReferencedResponse> ResponseReferences;

  IndexList<ReferencedRequestBody> InlineRequestBodies;
  IndexList<ReferencedRequestBody> ComponentRequestBodies;
  IndexList<ReferencedRequestBody> ExternalRequestBodies;
  IndexList<ReferencedRequestBody> RequestBodyReferences;

  IndexList<ReferencedHeader> InlineHeaders;
  IndexList<ReferencedHeader> ComponentHeaders;
  IndexList<ReferencedHeader> ExternalHeaders;
  IndexList<ReferencedHeader> HeaderReferences;

  IndexList<ReferencedExample> InlineExamples;
  IndexList<ReferencedExample> ComponentExamples;
  IndexList<ReferencedExample> ExternalExamples;
  IndexList<ReferencedExample> ExampleReferences;

  IndexList<ReferencedLink> InlineLinks;
  IndexList<ReferencedLink> ComponentLinks;
  IndexList<ReferencedLink> ExternalLinks;
  IndexList<ReferencedLink> LinkReferences;

  IndexList<ReferencedCallback> InlineCallbacks;
  IndexList<ReferencedCallback> ComponentCallbacks;
  IndexList<ReferencedCallback> ExternalCallbacks;
  IndexList<ReferencedCallback> CallbackReferences;

  IndexList<ReferencedSecurityScheme> ComponentSecuritySchemes;
  IndexList<ReferencedSecurityScheme> SecuritySchemeReferences;

  IndexList<SecurityRequirement> SecurityRequirements;
  IndexList<Discriminator> Discriminators;
  IndexList<XML> XMLs;
  IndexList<MediaType> MediaTypes;
  IndexList<Encoding> Encodings;
  IndexList<::openapi::openapi::OAuthFlows> OAuthFlows;
  IndexList<OAuthFlow> OAuthFlowItems;

  IndexList<Descriptioner> DescriptionNodes;
  IndexList<Summarizer> SummaryNodes;
  IndexList<DescriptionAndSummary> DescriptionAndSummaryNodes;

  // Keyed by node identity; null unless the index was built with `WithNodeOperationMap`.
  std::unique_ptr<NodeOperationMap> NodeToOperations;

  // The combined lists, each built once on its first call; every call returns the same list.
  const IndexList<WalkSchema>& GetAllSchemas() const;
  const IndexList<ReferencedPathItem>& GetAllPathItems() const;
  const IndexList<ReferencedParameter>& GetAllParameters() const;
  const IndexList<ReferencedResponse>& GetAllResponses() const;
  const IndexList<ReferencedRequestBody>& GetAllRequestBodies() const;
  const IndexList<ReferencedHeader>& GetAllHeaders() const;
  const IndexList<ReferencedExample>& GetAllExamples() const;
  const IndexList<ReferencedLink>& GetAllLinks() const;
  const IndexList<ReferencedCallback>& GetAllCallbacks() const;

  // Every entry of the ten references lists (schemas first), as new entries on every call.
  std::vector<IndexNode<ReferenceNode>> GetAllReferences() const;

  const std::vector<support::Error>& GetValidationErrors() const;
  const std::vector<support::Error>& GetResolutionErrors() const;
  const std::vector<support::Error>& GetCircularReferenceErrors() const;
  // Validation, then resolution, then circular findings, in a new list.
  std::vector<support::Error> GetAllErrors() const;
  bool HasErrors() const;
  std::int64_t GetValidCircularRefCount() const;
  std::int64_t GetInvalidCircularRefCount() const;
  // The operations that use `node` (empty without the map, for a null node and for a node of no
  // operation), in filing order.
  NodeOperationList GetNodeOperations(const support::yaml::Node* node) const;
  NodeOperationList GetNodeOperations(const support::yaml::NodePtr& node) const {
    return GetNodeOperations(node.get());
  }

  // The private build state (tests look into it through index_internal.h).
  index_internal::State& state() const { return *state_; }

 private:
  friend support::Result<std::unique_ptr<Index>> BuildIndex(const support::Context&, OpenAPI*,
                                                            const references::ResolveOptions&,
                                                            std::span<const IndexOption>);
  Index();

  std::unique_ptr<index_internal::State> state_;

  mutable std::once_flag allSchemasOnce_, allPathItemsOnce_, allParametersOnce_, allResponsesOnce_,
      allRequestBodiesOnce_, allHeadersOnce_, allExamplesOnce_, allLinksOnce_, allCallbacksOnce_;
  mutable IndexList<WalkSchema> allSchemas_;
  mutable IndexList<ReferencedPathItem> allPathItems_;
  mutable IndexList<ReferencedParameter> allParameters_;
  mutable IndexList<ReferencedResponse> allResponses_;
  mutable IndexList<ReferencedRequestBody> allRequestBodies_;
  mutable IndexList<ReferencedHeader> allHeaders_;
  mutable IndexList<ReferencedExample> allExamples_;
  mutable IndexList<ReferencedLink> allLinks_;
  mutable IndexList<ReferencedCallback> allCallbacks_;
};

// Builds the index of `doc` (null: an empty index). The resolution options are the base of
// every resolution of the build; `RootDocument` and `TargetDocument` are usually the document
// itself and `TargetLocation` its file or URL, which marks the main document. Errors (and
// nothing is built): "BuildIndex: resolveOpts.RootDocument is required", "BuildIndex:
// resolveOpts.TargetDocument is required", "BuildIndex: resolveOpts.TargetLocation is
// required", checked in that order.
support::Result<std::unique_ptr<Index>> BuildIndex(const support::Context& ctx, OpenAPI* doc,
                                                   const references::ResolveOptions& resolveOpts,
                                                   std::span<const IndexOption> opts = {});
inline support::Result<std::unique_ptr<Index>> BuildIndex(const support::Context& ctx, OpenAPI* doc,
                                                          const references::ResolveOptions& resolveOpts,
                                                          std::initializer_list<IndexOption> opts) {
  return BuildIndex(ctx, doc, resolveOpts, std::span<const IndexOption>(opts.begin(), opts.size()));
}

// The read operations for an index that may be null: an empty list, 0 or false for null.
const IndexList<WalkSchema>& GetAllSchemas(const Index* idx);
const IndexList<ReferencedPathItem>& GetAllPathItems(const Index* idx);
const IndexList<ReferencedParameter>& GetAllParameters(const Index* idx);
const IndexList<ReferencedResponse>& GetAllResponses(const Index* idx);
const IndexList<ReferencedRequestBody>& GetAllRequestBodies(const Index* idx);
const IndexList<ReferencedHeader>& GetAllHeaders(const Index* idx);
const IndexList<ReferencedExample>& GetAllExamples(const Index* idx);
const IndexList<ReferencedLink>& GetAllLinks(const Index* idx);
const IndexList<ReferencedCallback>& GetAllCallbacks(const Index* idx);
std::vector<IndexNode<ReferenceNode>> GetAllReferences(const Index* idx);
const std::vector<support::Error>& GetValidationErrors(const Index* idx);
const std::vector<support::Error>& GetResolutionErrors(const Index* idx);
const std::vector<support::Error>& GetCircularReferenceErrors(const Index* idx);
std::vector<support::Error> GetAllErrors(const Index* idx);
bool HasErrors(const Index* idx);
std::int64_t GetValidCircularRefCount(const Index* idx);
std::int64_t GetInvalidCircularRefCount(const Index* idx);
NodeOperationList GetNodeOperations(const Index* idx, const support::yaml::Node* node);

}  // namespace openapi::openapi
