// The private build state of the document index, shared by index*.cpp and the index's tests.
// Nothing outside the index includes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "openapi/openapi/index.h"
#include "openapi/references/resolution.h"
#include "openapi/validation/options.h"
#include "openapi/validation/validation.h"
#include "support/flat_map.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::index_internal {

// Rule ids and texts of the index's findings.
inline constexpr std::string_view kRuleResolutionReference = "resolution-openapi-reference";
inline constexpr std::string_view kRuleResolutionSchema = "resolution-json-schema";
inline constexpr std::string_view kRuleCircularInvalid = "circular-reference-invalid";
inline constexpr std::string_view kRuleUnknownProperties = "validation-unknown-properties";
inline constexpr std::string_view kExpansionLimitText = "reference expansion limit reached";

// A schema `$ref` whose target is being walked: its absolute reference and where it was met.
struct ReferenceStackEntry {
  std::string refTarget;
  Locations location;
};

enum class CircularClassification : int { CircularValid = 1, CircularInvalid = 2, CircularPending = 3 };

struct CircularPathSegment {
  std::string Field;
  std::string PropertyName;
  bool IsRequired = false;
  std::int64_t ArrayMinItems = 0;
  std::int64_t MinProperties = 0;
  int BranchIndex = 0;
  bool IsNullable = false;
  WalkSchema* ParentSchema = nullptr;
};

struct PolymorphicCircularRef {
  WalkSchema* ParentSchema = nullptr;
  Locations ParentLocation;
  std::string Field;
  std::map<int, CircularClassification> BranchResults;
  int TotalBranches = 0;
};

// What owns the nodes the walk meets (an operation whose subtree the walk is in, or the scope
// of a schema target being walked), with the number of steps of its location (0 for the base
// frame of a nested walk).
struct OperationFrame {
  NodeOperationMap::Owner owner = 0;
  std::size_t depth = 0;
};

struct State {
  using NodeKey = const support::yaml::Node*;

  Index* idx = nullptr;
  const support::Context* ctx = nullptr;
  references::ResolveOptions resolveOpts;
  references::ResolveOptions currentDocumentOpts;
  bool buildNodeOperationMap = false;

  // Entry storage (stable addresses).
  std::tuple<std::deque<IndexNode<::openapi::jsonschema::oas3::ExternalDocumentation>>, std::deque<IndexNode<Tag>>,
             std::deque<IndexNode<Server>>, std::deque<IndexNode<ServerVariable>>, std::deque<IndexNode<WalkSchema>>,
             std::deque<IndexNode<ReferencedPathItem>>, std::deque<IndexNode<Operation>>,
             std::deque<IndexNode<ReferencedParameter>>, std::deque<IndexNode<Responses>>,
             std::deque<IndexNode<ReferencedResponse>>, std::deque<IndexNode<ReferencedRequestBody>>,
             std::deque<IndexNode<ReferencedHeader>>, std::deque<IndexNode<ReferencedExample>>,
             std::deque<IndexNode<ReferencedLink>>, std::deque<IndexNode<ReferencedCallback>>,
             std::deque<IndexNode<ReferencedSecurityScheme>>, std::deque<IndexNode<SecurityRequirement>>,
             std::deque<IndexNode<Discriminator>>, std::deque<IndexNode<XML>>, std::deque<IndexNode<MediaType>>,
             std::deque<IndexNode<Encoding>>, std::deque<IndexNode<OAuthFlows>>, std::deque<IndexNode<OAuthFlow>>,
             std::deque<IndexNode<Descriptioner>>, std::deque<IndexNode<Summarizer>>,
             std::deque<IndexNode<DescriptionAndSummary>>>
      storage;

  template <class T, class O>
  const IndexNode<T>* file(IndexList<T>& list, O node, const Locations& location) {
    auto& store = std::get<std::deque<IndexNode<T>>>(storage);
    store.push_back(IndexNode<T>{node, location});
    list.push_back(&store.back());
    return &store.back();
  }

  // Findings and counts.
  std::vector<support::Error> validationErrs;
  std::vector<support::Error> resolutionErrs;
  std::vector<support::Error> circularErrs;
  std::int64_t validCircularRefs = 0;
  std::int64_t invalidCircularRefs = 0;

  // Objects filed into the inline, component or external lists of their kind (the objects of
  // every kind in one set: distinct live objects have distinct addresses), and `$ref` wrappers
  // filed into a references list.
  support::FlatSet<const void*> indexedObjects;
  support::FlatSet<const void*> indexedReferences;

  // Schema references.
  std::vector<ReferenceStackEntry> referenceStack;
  std::vector<std::unique_ptr<PolymorphicCircularRef>> polymorphicRefs;
  std::unordered_set<std::string> visitedRefs;
  // The node-map scope of each schema target (walked once, reached from many places).
  std::unordered_map<std::string, NodeOperationMap::Owner> refTargetScopes;

  // The leaf nodes of each core model registered so far (a reference target is walked again at
  // every `$ref` to it, and its models' nodes are registered under each operation that reaches
  // it), keyed by the model's address and type.
  struct CoreKey {
    const void* address = nullptr;
    const support::reflect::TypeInfo* type = nullptr;
    friend bool operator==(const CoreKey&, const CoreKey&) = default;
  };
  struct CoreKeyHash {
    std::size_t operator()(const CoreKey& k) const noexcept {
      return std::hash<const void*>{}(k.address) ^ (std::hash<const void*>{}(k.type) * 0x9e3779b97f4a7c15ULL);
    }
  };
  support::FlatMap<CoreKey, std::vector<NodeKey>, CoreKeyHash> leafNodes;
  const std::vector<NodeKey>& leafNodesOf(support::reflect::AnyRef core);

  std::unordered_map<const void*, std::unordered_set<std::string>> reportedUnknownProps;
  std::vector<std::string> currentDocumentStack;

  // Operation tracking: the enclosing owners, innermost last (callback operations nest).
  std::vector<OperationFrame> operations;
  NodeOperationMap::Owner currentOwner() const { return operations.empty() ? 0 : operations.back().owner; }

  // Targets of the non-schema kinds whose nested walk is under way (not followed again), the
  // wrappers made for nested walks, and the budget of items that nested walks may still visit.
  support::FlatSet<const void*> followingTargets;
  std::vector<std::shared_ptr<void>> nestedWrappers;
  std::int64_t expansionBudget = 0;
  bool expansionReported = false;
  int nestedDepth = 0;

  // Findings of each target validated so far (already given their document location).
  support::FlatMap<const void*, std::vector<support::Error>> validatedTargets;

  // The location nodes of every walk of the build: the main walk and its many small nested walks
  // share one arena, which the filed entries keep alive.
  std::shared_ptr<walk::Arena> walkArena;

  std::vector<validation::Option> validationOptions;
  Matcher matcher;
  const Locations* currentLocation = nullptr;
  WalkKind currentKind = WalkKind::None;

  // ---- the build walk (index.cpp)
  void makeMatcher();
  template <WalkType T>
  support::Error buildIndex(T* start);
  support::Error catchAll(support::reflect::AnyRef object);
  void indexOperation(Operation* op);
  void registerNodeWithOperation(NodeKey node);
  // The object's root node and the leaf nodes of its core model (`core`, may be invalid).
  void registerObjectNodes(support::reflect::AnyRef object, support::reflect::AnyRef core);
  // Whether the expansion budget still allows a nested walk; once it ran out, the warning (once)
  // and false.
  bool expansionAllows();

  // ---- the document stack (index.cpp)
  bool isFromMainDocument() const;
  // The current document's location (empty when the stack is empty).
  const std::string& currentDocumentPath() const;

  // ---- references (index_references.cpp)
  template <class R>
  void indexReferenced(const Locations& location, R* wrapper);
  void indexReferencedSecurityScheme(const Locations& location, ReferencedSecurityScheme* wrapper);
  template <class R>
  void followReference(R* wrapper);
  template <class R>
  void resolveAndValidateReference(R* wrapper);
  template <class R>
  std::string documentPathForReference(const R* wrapper) const;
  std::string documentPathForSchema(const WalkSchema* schema) const;
  // The options for references standing in the current document: `resolveOpts` itself in the
  // main document, else a copy aimed at the cached copy of the current document, kept in
  // `currentDocumentOpts` until the next call.
  const references::ResolveOptions& getCurrentResolveOptions();
  // The findings of validating `target` (once per build; later calls give the kept list).
  template <class O>
  const std::vector<support::Error>& validateTarget(O* target, const std::string& documentPath);

  // ---- schemas (index_schema.cpp)
  support::Error indexSchema(const Locations& location, WalkSchema* schema);
  void fileSchema(IndexList<WalkSchema>& list, WalkSchema* schema, const Locations& location);
  // Files a discriminator and resolves each `mapping` value (a schema name or a reference) as a
  // `$ref` would be; one that does not resolve is a resolution finding at the value.
  void indexDiscriminator(const Locations& location, Discriminator* discriminator);

  // ---- circular references (index_circular.cpp)
  std::vector<CircularPathSegment> buildPathSegmentsFromStack(std::size_t start, const Locations& current) const;
  std::pair<CircularClassification, std::unique_ptr<PolymorphicCircularRef>> classifyCircularPath(
      WalkSchema* schema, const std::vector<CircularPathSegment>& segments, const Locations& current) const;
  void finalizePolymorphicCirculars();

  // ---- unknown properties (index.cpp)
  void checkUnknownProperties(support::reflect::AnyRef core);
};

// Location tests.
bool isTopLevelComponent(const Locations& location, std::string_view key);
bool isTopLevelExternalSchema(const Locations& location);

// Findings given `documentLocation` where they have none; null entries dropped.
std::vector<support::Error> applyDocumentLocation(std::vector<support::Error> errs, const std::string& documentLocation);

// Schema helpers.
support::Result<std::string> getRefTarget(const WalkSchema* schema);
support::yaml::NodePtr getSchemaErrorNode(const WalkSchema* schema);

CircularPathSegment buildPathSegment(const LocationContext& step);
::openapi::jsonschema::oas3::Schema* getParentSchema(const LocationContext& step);
bool isNullable(const ::openapi::jsonschema::oas3::Schema* schema);
bool pathAllowsTermination(std::span<const CircularPathSegment> segments);
int countPolymorphicBranches(const WalkSchema* schema, std::string_view keyword);
std::string joinReferenceChainWithArrows(const std::vector<std::string>& chain);

// A finding of the index.
support::Error newFinding(validation::Severity severity, std::string_view rule, support::Error cause,
                          support::yaml::NodePtr node, std::string documentLocation);

}  // namespace openapi::openapi::index_internal
