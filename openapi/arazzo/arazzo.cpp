// The descriptions of the high-level Arazzo records, loading and syncing a document, the
// reusable lookups and the package's start-up registrations.
#include "openapi/arazzo/arazzo.h"

#include <cctype>
#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/validation/validation.h"

namespace openapi::sequencedmap {
// These definitions pair with the `extern template` lines in the header, which keep other
// translation units from instantiating the maps themselves. Without them, uses of the maps'
// non-inline members elsewhere would fail to link.
template class Map<std::string, std::shared_ptr<arazzo::Parameter>>;
template class Map<std::string, std::shared_ptr<arazzo::SuccessAction>>;
template class Map<std::string, std::shared_ptr<arazzo::FailureAction>>;
template class Map<std::string, expression::Expression>;
}  // namespace openapi::sequencedmap

namespace openapi::arazzo {

using marshaller::Model;

// The descriptions name the struct members by hand, so a member added to or renamed in the header
// has to be changed here as well to stay described.
VANTOREL_RECORD(Info, "arazzo.Info", VANTOREL_BASE(Model<core::Info>, ""), VANTOREL_FIELD(Title, ""),
                VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Version, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(SourceDescription, "arazzo.SourceDescription", VANTOREL_BASE(Model<core::SourceDescription>, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(URL, ""), VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Parameter, "arazzo.Parameter", VANTOREL_BASE(Model<core::Parameter>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(SuccessAction, "arazzo.SuccessAction", VANTOREL_BASE(Model<core::SuccessAction>, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(WorkflowID, ""),
                VANTOREL_FIELD(StepID, ""), VANTOREL_FIELD(Criteria, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(FailureAction, "arazzo.FailureAction", VANTOREL_BASE(Model<core::FailureAction>, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(WorkflowID, ""),
                VANTOREL_FIELD(StepID, ""), VANTOREL_FIELD(RetryAfter, ""), VANTOREL_FIELD(RetryLimit, ""),
                VANTOREL_FIELD(Criteria, ""), VANTOREL_FIELD(Extensions, ""));
// The three reusables share one shape, so a macro writes their descriptions. Only `Object` carries
// the `populatorValue` tag, and there is no `Extensions` entry because `Reusable` has no such
// member.
#define VANTOREL_ARAZZO_REUSABLE(T, NAME)                                                           \
  VANTOREL_RECORD(T, NAME, VANTOREL_BASE(Model<T::CoreType>, ""), VANTOREL_FIELD(Reference, ""),    \
                  VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Object, R"(populatorValue:"true")"))
VANTOREL_ARAZZO_REUSABLE(ReusableParameter, "arazzo.Reusable[Parameter]");
VANTOREL_ARAZZO_REUSABLE(ReusableSuccessAction, "arazzo.Reusable[SuccessAction]");
VANTOREL_ARAZZO_REUSABLE(ReusableFailureAction, "arazzo.Reusable[FailureAction]");
#undef VANTOREL_ARAZZO_REUSABLE
VANTOREL_RECORD(PayloadReplacement, "arazzo.PayloadReplacement", VANTOREL_BASE(Model<core::PayloadReplacement>, ""),
                VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(RequestBody, "arazzo.RequestBody", VANTOREL_BASE(Model<core::RequestBody>, ""),
                VANTOREL_FIELD(ContentType, ""), VANTOREL_FIELD(Payload, ""), VANTOREL_FIELD(Replacements, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Step, "arazzo.Step", VANTOREL_BASE(Model<core::Step>, ""), VANTOREL_FIELD(StepID, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(OperationPath, ""),
                VANTOREL_FIELD(WorkflowID, ""), VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(RequestBody, ""),
                VANTOREL_FIELD(SuccessCriteria, ""), VANTOREL_FIELD(OnSuccess, ""), VANTOREL_FIELD(OnFailure, ""),
                VANTOREL_FIELD(Outputs, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Workflow, "arazzo.Workflow", VANTOREL_BASE(Model<core::Workflow>, ""), VANTOREL_FIELD(WorkflowID, ""),
                VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Parameters, ""),
                VANTOREL_FIELD(Inputs, ""), VANTOREL_FIELD(DependsOn, ""), VANTOREL_FIELD(Steps, ""),
                VANTOREL_FIELD(SuccessActions, ""), VANTOREL_FIELD(FailureActions, ""), VANTOREL_FIELD(Outputs, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Components, "arazzo.Components", VANTOREL_BASE(Model<core::Components>, ""),
                VANTOREL_FIELD(Inputs, ""), VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(SuccessActions, ""),
                VANTOREL_FIELD(FailureActions, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Arazzo, "arazzo.Arazzo", VANTOREL_BASE(Model<core::Arazzo>, ""), VANTOREL_FIELD(Arazzo, ""),
                VANTOREL_FIELD(Info, ""), VANTOREL_FIELD(SourceDescriptions, ""), VANTOREL_FIELD(Workflows, ""),
                VANTOREL_FIELD(Components, ""), VANTOREL_FIELD(Extensions, ""));

namespace {
// The primary template is declared but not defined, so asking for the component name of any other
// type fails to compile instead of producing a wrong key.
template <class T>
struct ComponentName;
template <>
struct ComponentName<Parameter> {
  static constexpr std::string_view kName = "Parameter";
};
template <>
struct ComponentName<SuccessAction> {
  static constexpr std::string_view kName = "SuccessAction";
};
template <>
struct ComponentName<FailureAction> {
  static constexpr std::string_view kName = "FailureAction";
};

}  // namespace

// Builds the key from the type's name: `SuccessAction` becomes `successAction` and then
// `successActions`. GetReferencedObject compares the result with the text of a reference, so the
// spelling must match the keys used in documents exactly.
template <class T>
std::string typeToComponentType() {
  std::string name(ComponentName<T>::kName);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name + "s";
}
// The header only declares this template, so the instantiations that other translation units link
// against have to be made here.
template std::string typeToComponentType<Parameter>();
template std::string typeToComponentType<SuccessAction>();
template std::string typeToComponentType<FailureAction>();

template struct Reusable<Parameter>;
template struct Reusable<SuccessAction>;
template struct Reusable<FailureAction>;

// Resolves in steps, each returning null when it fails, so a caller cannot tell a missing
// component from a reference of the wrong kind. For `$components.parameters.page` the section is
// `parameters` and the single part is `page`, which is then looked up in the map chosen by T.
template <class T>
std::shared_ptr<T> Reusable<T>::GetReferencedObject(const Components* components) const {
  if (!Reference || !components) return nullptr;
  expression::Expression::ExpressionParts parts = Reference->GetParts();
  // Exactly one part is accepted, since parts[0] alone serves as the key; a reference with more
  // parts is refused rather than cut short.
  if (parts.Type != expression::ExpressionTypeComponents || parts.Reference.empty() || parts.Parts.size() != 1)
    return nullptr;
  // The map below is picked by T and not by the reference text. Without this check a
  // ReusableParameter pointing at `$components.successActions.page` would wrongly find a parameter
  // called `page`.
  if (parts.Reference != typeToComponentType<T>()) return nullptr;
  const auto& map = ComponentMapOf<T>(*components);
  // The map pointer is null when the components have no such section, so it is tested before the
  // lookup.
  if (!map || !map->Has(parts.Parts[0])) return nullptr;
  return map->GetOrZero(parts.Parts[0]);
}

Option WithSkipValidation() {
  return [](unmarshalOptions& o) { o.skipValidation = true; };
}

// Separates two kinds of trouble: input that cannot be loaded returns an error and no document,
// while a document that loads but breaks rules is returned together with its findings. Callers
// must therefore look at `findings` even on success.
support::Result<Loaded> Unmarshal(const support::Context& ctx, std::istream& in, const std::vector<Option>& options) {
  unmarshalOptions opts;
  // Empty options are passed over, because calling an empty std::function throws
  // std::bad_function_call.
  for (const auto& o : options)
    if (o) o(opts);
  auto doc = std::make_shared<Arazzo>();
  marshaller::ReadResult r = marshaller::Unmarshal(ctx, in, doc.get());
  if (!r) return std::unexpected(support::Errorf("failed to unmarshal Arazzo document: %w", r.error()));
  Loaded out{doc, {}};
  // Has to stay ahead of the move below, while `out.findings` is still empty.
  if (opts.skipValidation) return out;
  out.findings = std::move(*r);
  for (auto& f : doc->Validate(ctx)) out.findings.push_back(std::move(f));
  // Sorting comes last so that findings from loading and from validation end up in one sequence
  // instead of two runs.
  validation::SortValidationErrors(out.findings);
  return out;
}

support::Error Arazzo::Sync(const support::Context& ctx) { return criterion::SyncModel(ctx, *this); }

// May be called repeatedly and from several threads: the flag lets the registrations complete
// once, and later or concurrent callers return after they are done. Should one of them throw, the
// flag stays unset and the next call starts the list again.
void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    criterion::RegisterTypes();
    marshaller::RegisterType<Arazzo>();
    marshaller::RegisterType<Info>();
    marshaller::RegisterType<SourceDescription>();
    marshaller::RegisterType<Workflow>();
    marshaller::RegisterType<Step>();
    marshaller::RegisterType<Parameter>();
    marshaller::RegisterType<RequestBody>();
    marshaller::RegisterType<PayloadReplacement>();
    marshaller::RegisterType<SuccessAction>();
    marshaller::RegisterType<FailureAction>();
    marshaller::RegisterType<Components>();
    marshaller::RegisterType<In>();
    marshaller::RegisterType<ReusableParameter>();
    marshaller::RegisterType<ReusableSuccessAction>();
    marshaller::RegisterType<ReusableFailureAction>();
    marshaller::RegisterType<expression::Expression>();
    marshaller::RegisterType<jsonschema::oas3::JSONSchemaMap>();
    marshaller::RegisterType<ParameterMap>();
    marshaller::RegisterType<SuccessActionMap>();
    marshaller::RegisterType<FailureActionMap>();
    marshaller::RegisterType<ExpressionMap>();
  });
}

namespace {
// The comma expression runs the registration during static initialization, before main uses the
// package in the usual case. The once_flag has a constexpr constructor, so it is ready however
// early this runs. Nothing reads the constant, hence the attribute.
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::arazzo
