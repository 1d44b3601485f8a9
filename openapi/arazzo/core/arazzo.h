// The node-level twins of an Arazzo workflow document: every property keeps its key node and
// value node as read from YAML, so findings point at lines and edits keep the layout.
//
// Two positions hold one of two shapes and read and write themselves: `Reusable` (an inline
// parameter or action, or a reference object with `reference` and `value`) and
// `CriterionTypeUnion` (a criterion's `type` as plain text or as `type` and `version`).
//
// Ownership: YAML nodes belong to the document tree; a twin owns its nested twins.
// Thread-safety: none; one task reads or writes a twin at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::arazzo::core {

using marshaller::Node;
using NodePtr = support::yaml::NodePtr;
using CoreExtensions = std::shared_ptr<extensions::CoreMap>;
using OptText = std::shared_ptr<std::string>;
using TextNodeMap = sequencedmap::Map<std::string, Node<std::string>>;

struct CriterionExpressionType : marshaller::CoreModel {
  Node<std::string> Type;
  Node<std::string> Version;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(CriterionExpressionType);

// A criterion's `type`: `Type` when it was a scalar, `ExpressionType` when a mapping.
struct CriterionTypeUnion : marshaller::CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Unmarshallable, marshaller::Syncer>;
  OptText Type;
  std::shared_ptr<CriterionExpressionType> ExpressionType;
  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node);
  support::Result<NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                       const NodePtr& node);
};
VANTOREL_DECLARE(CriterionTypeUnion);

struct Criterion : marshaller::CoreModel {
  Node<OptText> Context;
  Node<std::string> Condition;
  Node<CriterionTypeUnion> Type;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Criterion);

struct Info : marshaller::CoreModel {
  Node<std::string> Title;
  Node<OptText> Summary;
  Node<OptText> Description;
  Node<std::string> Version;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Info);

struct SourceDescription : marshaller::CoreModel {
  Node<std::string> Name;
  Node<std::string> URL;
  Node<std::string> Type;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(SourceDescription);

struct Parameter : marshaller::CoreModel {
  Node<std::string> Name;
  Node<OptText> In;
  Node<NodePtr> Value;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Parameter);

struct SuccessAction : marshaller::CoreModel {
  Node<std::string> Name;
  Node<std::string> Type;
  Node<OptText> WorkflowID;
  Node<OptText> StepID;
  Node<std::vector<Criterion>> Criteria;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(SuccessAction);

struct FailureAction : marshaller::CoreModel {
  Node<std::string> Name;
  Node<std::string> Type;
  Node<OptText> WorkflowID;
  Node<OptText> StepID;
  Node<std::shared_ptr<double>> RetryAfter;
  Node<std::shared_ptr<std::int64_t>> RetryLimit;
  Node<std::vector<Criterion>> Criteria;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(FailureAction);

// A parameter or action given inline (`Object`) or as a reference object.
template <class T>
struct Reusable : marshaller::CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Unmarshallable, marshaller::Syncer>;
  Node<OptText> Reference;
  Node<NodePtr> Value;
  std::shared_ptr<T> Object;
  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node);
  support::Result<NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                       const NodePtr& node);
};
using ReusableParameter = Reusable<Parameter>;
using ReusableSuccessAction = Reusable<SuccessAction>;
using ReusableFailureAction = Reusable<FailureAction>;
VANTOREL_DECLARE(ReusableParameter);
VANTOREL_DECLARE(ReusableSuccessAction);
VANTOREL_DECLARE(ReusableFailureAction);

struct PayloadReplacement : marshaller::CoreModel {
  Node<std::string> Target;
  Node<NodePtr> Value;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(PayloadReplacement);

struct RequestBody : marshaller::CoreModel {
  Node<OptText> ContentType;
  Node<NodePtr> Payload;
  Node<std::vector<std::shared_ptr<PayloadReplacement>>> Replacements;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(RequestBody);

struct Step : marshaller::CoreModel {
  Node<std::string> StepID;
  Node<OptText> Description;
  Node<OptText> OperationID;
  Node<OptText> OperationPath;
  Node<OptText> WorkflowID;
  Node<std::vector<std::shared_ptr<ReusableParameter>>> Parameters;
  Node<std::shared_ptr<core::RequestBody>> RequestBody;
  Node<std::vector<std::shared_ptr<Criterion>>> SuccessCriteria;
  Node<std::vector<std::shared_ptr<ReusableSuccessAction>>> OnSuccess;
  Node<std::vector<std::shared_ptr<ReusableFailureAction>>> OnFailure;
  Node<std::shared_ptr<TextNodeMap>> Outputs;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Step);

struct Workflow : marshaller::CoreModel {
  Node<std::string> WorkflowID;
  Node<OptText> Summary;
  Node<OptText> Description;
  Node<std::vector<std::shared_ptr<ReusableParameter>>> Parameters;
  Node<jsonschema::oas3::core::SchemaRef> Inputs;
  Node<std::vector<Node<std::string>>> DependsOn;
  Node<std::vector<std::shared_ptr<Step>>> Steps;
  Node<std::vector<std::shared_ptr<ReusableSuccessAction>>> SuccessActions;
  Node<std::vector<std::shared_ptr<ReusableFailureAction>>> FailureActions;
  Node<std::shared_ptr<TextNodeMap>> Outputs;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Workflow);

using ParameterMap = sequencedmap::Map<std::string, std::shared_ptr<Parameter>>;
using SuccessActionMap = sequencedmap::Map<std::string, std::shared_ptr<SuccessAction>>;
using FailureActionMap = sequencedmap::Map<std::string, std::shared_ptr<FailureAction>>;

struct Components : marshaller::CoreModel {
  Node<std::shared_ptr<jsonschema::oas3::core::SchemaMap>> Inputs;
  Node<std::shared_ptr<ParameterMap>> Parameters;
  Node<std::shared_ptr<SuccessActionMap>> SuccessActions;
  Node<std::shared_ptr<FailureActionMap>> FailureActions;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Components);

struct Arazzo : marshaller::CoreModel {
  Node<std::string> Arazzo;
  Node<core::Info> Info;
  Node<std::vector<std::shared_ptr<SourceDescription>>> SourceDescriptions;
  Node<std::vector<std::shared_ptr<Workflow>>> Workflows;
  Node<std::shared_ptr<core::Components>> Components;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Arazzo);

// Registers the core types with the type factory (idempotent; runs at start-up).
void RegisterCoreTypes();

}  // namespace openapi::arazzo::core

namespace openapi::sequencedmap {
extern template class Map<std::string, std::shared_ptr<arazzo::core::Parameter>>;
extern template class Map<std::string, std::shared_ptr<arazzo::core::SuccessAction>>;
extern template class Map<std::string, std::shared_ptr<arazzo::core::FailureAction>>;
}  // namespace openapi::sequencedmap
