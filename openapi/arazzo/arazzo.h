// The Arazzo 1.0 workflow document: named source descriptions, workflows of steps that call
// operations or other workflows, their parameters, request bodies, criteria and actions, and
// reusable components.
//
//   std::istringstream in(text);
//   auto loaded = arazzo::Unmarshal(ctx, in);            // findings of loading and validation
//   if (!loaded) return std::unexpected(loaded.error());
//   arazzo::Find(loaded->document->Workflows, "buy")->Summary = "edited";
//   loaded->document->Sync(ctx);                          // then marshaller's Marshal
//
// Each high-level object embeds `Model` of its core twin (core/arazzo.h), from which the model
// layer fills it; `Sync` writes edits back into the core and its YAML nodes.
//
// Ownership: the document owns everything reachable from it. Thread-safety: none.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "openapi/arazzo/core/arazzo.h"
#include "openapi/arazzo/criterion/criterion.h"
#include "openapi/expression/expression.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::arazzo {

using NodePtr = support::yaml::NodePtr;
using Extensions = std::shared_ptr<extensions::Extensions>;

VANTOREL_TEXT(SourceDescriptionType, "arazzo.SourceDescriptionType");
VANTOREL_TEXT(In, "arazzo.In");
VANTOREL_TEXT(SuccessActionType, "arazzo.SuccessActionType");
VANTOREL_TEXT(FailureActionType, "arazzo.FailureActionType");

inline constexpr std::string_view SourceDescriptionTypeOpenAPI = "openapi";
inline constexpr std::string_view SourceDescriptionTypeArazzo = "arazzo";
inline constexpr std::string_view InPath = "path";
inline constexpr std::string_view InQuery = "query";
inline constexpr std::string_view InHeader = "header";
inline constexpr std::string_view InCookie = "cookie";
inline constexpr std::string_view ActionTypeEnd = "end";
inline constexpr std::string_view ActionTypeGoto = "goto";
inline constexpr std::string_view ActionTypeRetry = "retry";

struct Info : marshaller::Model<core::Info> {
  std::string Title;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::string Version;
  arazzo::Extensions Extensions;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Info);

struct SourceDescription : marshaller::Model<core::SourceDescription> {
  std::string Name;
  std::string URL;
  SourceDescriptionType Type;
  arazzo::Extensions Extensions;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(SourceDescription);

struct Parameter : marshaller::Model<core::Parameter> {
  std::string Name;
  std::optional<arazzo::In> In;
  NodePtr Value;
  arazzo::Extensions Extensions;

  // Within a step (a `Step` context object), `in` is required unless the step calls a workflow.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Parameter);

struct SuccessAction : marshaller::Model<core::SuccessAction> {
  std::string Name;
  SuccessActionType Type;
  std::optional<expression::Expression> WorkflowID;
  std::optional<std::string> StepID;
  std::vector<criterion::Criterion> Criteria;
  arazzo::Extensions Extensions;

  // Needs the document as a context object; a `stepId` is looked up in the enclosing
  // `Workflow`, or, for a component (a `componentKey`), in the workflows whose steps use it.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(SuccessAction);

struct FailureAction : marshaller::Model<core::FailureAction> {
  std::string Name;
  FailureActionType Type;
  std::optional<expression::Expression> WorkflowID;
  std::optional<std::string> StepID;
  std::optional<double> RetryAfter;
  std::optional<std::int64_t> RetryLimit;
  std::vector<criterion::Criterion> Criteria;
  arazzo::Extensions Extensions;

  // As for success actions.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(FailureAction);

struct Components;

// The key under which an object sits in `components`: the context object of a component's
// validation.
struct componentKey {
  std::string name;
};

// The name of a reusable of the given component kind in messages ("reusableParameter",
// "reusableSuccessAction", "reusableFailureAction"); empty for any other kind.
std::string componentTypeToReusableType(std::string_view componentType);

// The `components` key that holds objects of type T: its name with the first letter lowered
// and "s" appended ("parameters", "successActions", "failureActions").
template <class T>
std::string typeToComponentType();

// A parameter or action given inline (`Object`) or by `Reference` to a component.
template <class T>
struct Reusable : marshaller::Model<core::Reusable<typename T::CoreType>> {
  std::optional<expression::Expression> Reference;
  NodePtr Value;
  std::shared_ptr<T> Object;

  bool IsReference() const { return Reference.has_value(); }
  // The component a components reference names when it is there and of type T, else none.
  std::shared_ptr<T> GetReferencedObject(const Components* components) const;
  // The referenced component for a reference, else `Object`.
  std::shared_ptr<T> Get(const Components* components) const {
    return IsReference() ? GetReferencedObject(components) : Object;
  }
  // Needs the document as a context object. An inline object is validated as itself, the
  // component a reference names with the same options (so once per reference to it).
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
using ReusableParameter = Reusable<Parameter>;
using ReusableSuccessAction = Reusable<SuccessAction>;
using ReusableFailureAction = Reusable<FailureAction>;
VANTOREL_DECLARE(ReusableParameter);
VANTOREL_DECLARE(ReusableSuccessAction);
VANTOREL_DECLARE(ReusableFailureAction);

struct PayloadReplacement : marshaller::Model<core::PayloadReplacement> {
  jsonpointer::JSONPointer Target;
  NodePtr Value;
  arazzo::Extensions Extensions;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(PayloadReplacement);

struct RequestBody : marshaller::Model<core::RequestBody> {
  std::optional<std::string> ContentType;
  NodePtr Payload;
  std::vector<std::shared_ptr<PayloadReplacement>> Replacements;
  arazzo::Extensions Extensions;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(RequestBody);

using ExpressionMap = sequencedmap::Map<std::string, expression::Expression>;

struct Step : marshaller::Model<core::Step> {
  std::string StepID;
  std::optional<std::string> Description;
  std::optional<expression::Expression> OperationID;
  std::optional<expression::Expression> OperationPath;
  std::optional<expression::Expression> WorkflowID;
  std::vector<std::shared_ptr<ReusableParameter>> Parameters;
  std::shared_ptr<arazzo::RequestBody> RequestBody;
  std::vector<std::shared_ptr<criterion::Criterion>> SuccessCriteria;
  std::vector<std::shared_ptr<ReusableSuccessAction>> OnSuccess;
  std::vector<std::shared_ptr<ReusableFailureAction>> OnFailure;
  std::shared_ptr<ExpressionMap> Outputs;
  arazzo::Extensions Extensions;

  // Needs the document and the enclosing workflow as context objects.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Step);

// The lists with a lookup by id (`Find`): the first entry, in list order, whose id equals the
// text exactly (case-sensitive), or none.
template <class T, auto Id>
std::shared_ptr<T> FindByID(const std::vector<std::shared_ptr<T>>& list, std::string_view id) {
  for (const auto& e : list)
    if (e && std::string_view((*e).*Id) == id) return e;
  return nullptr;
}

using Steps = std::vector<std::shared_ptr<Step>>;
inline std::shared_ptr<Step> Find(const Steps& steps, std::string_view id) {
  return FindByID<Step, &Step::StepID>(steps, id);
}

struct Workflow : marshaller::Model<core::Workflow> {
  std::string WorkflowID;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::vector<std::shared_ptr<ReusableParameter>> Parameters;
  jsonschema::oas3::JSONSchemaRef Inputs;
  std::vector<expression::Expression> DependsOn;
  arazzo::Steps Steps;
  std::vector<std::shared_ptr<ReusableSuccessAction>> SuccessActions;
  std::vector<std::shared_ptr<ReusableFailureAction>> FailureActions;
  std::shared_ptr<ExpressionMap> Outputs;
  arazzo::Extensions Extensions;

  // Needs the document as a context object.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Workflow);

using SourceDescriptions = std::vector<std::shared_ptr<SourceDescription>>;
using Workflows = std::vector<std::shared_ptr<Workflow>>;
inline std::shared_ptr<SourceDescription> Find(const SourceDescriptions& list, std::string_view name) {
  return FindByID<SourceDescription, &SourceDescription::Name>(list, name);
}
inline std::shared_ptr<Workflow> Find(const Workflows& list, std::string_view id) {
  return FindByID<Workflow, &Workflow::WorkflowID>(list, id);
}

using ParameterMap = sequencedmap::Map<std::string, std::shared_ptr<Parameter>>;
using SuccessActionMap = sequencedmap::Map<std::string, std::shared_ptr<SuccessAction>>;
using FailureActionMap = sequencedmap::Map<std::string, std::shared_ptr<FailureAction>>;

struct Components : marshaller::Model<core::Components> {
  std::shared_ptr<jsonschema::oas3::JSONSchemaMap> Inputs;
  std::shared_ptr<ParameterMap> Parameters;
  std::shared_ptr<SuccessActionMap> SuccessActions;
  std::shared_ptr<FailureActionMap> FailureActions;
  arazzo::Extensions Extensions;

  // Each entry is validated with a `componentKey` naming it.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Components);

// The components map that holds objects of type T.
template <class T>
const std::shared_ptr<sequencedmap::Map<std::string, std::shared_ptr<T>>>& ComponentMapOf(const Components& c) {
  if constexpr (std::is_same_v<T, Parameter>) return c.Parameters;
  else if constexpr (std::is_same_v<T, SuccessAction>) return c.SuccessActions;
  else return c.FailureActions;
}

struct Arazzo : marshaller::Model<core::Arazzo> {
  std::string Arazzo;
  arazzo::Info Info;
  arazzo::SourceDescriptions SourceDescriptions;
  arazzo::Workflows Workflows;
  std::shared_ptr<arazzo::Components> Components;
  arazzo::Extensions Extensions;

  // Writes edits of the high-level objects back into the core and its YAML nodes.
  support::Error Sync(const support::Context& ctx);
  // The findings of every rule, unsorted; puts the document and its version (as
  // `jsonschema::oas3::ParentDocumentVersion`) into the options of every nested call.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});

};
VANTOREL_DECLARE(Arazzo);

struct unmarshalOptions {
  bool skipValidation = false;
};
using Option = std::function<void(unmarshalOptions&)>;
// Returns the document with no findings at all (those of loading are dropped too).
Option WithSkipValidation();

struct Loaded {
  std::shared_ptr<Arazzo> document;
  std::vector<support::Error> findings;
};

support::Result<Loaded> Unmarshal(const support::Context& ctx, std::istream& in,
                                  const std::vector<Option>& options = {});

void RegisterTypes();

}  // namespace openapi::arazzo

namespace openapi::sequencedmap {
extern template class Map<std::string, std::shared_ptr<arazzo::Parameter>>;
extern template class Map<std::string, std::shared_ptr<arazzo::SuccessAction>>;
extern template class Map<std::string, std::shared_ptr<arazzo::FailureAction>>;
extern template class Map<std::string, expression::Expression>;
}  // namespace openapi::sequencedmap
