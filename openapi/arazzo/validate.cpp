// Validation of the document, its info, source descriptions, workflow ids and component keys.
#include <re2/re2.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <string>

#include "openapi/arazzo/arazzo.h"
#include "openapi/internal/version/version.h"
#include "openapi/validation/validation.h"

namespace openapi::arazzo {

namespace {

namespace v = validation;
using Errors = std::vector<support::Error>;

constexpr std::string_view kMinVersion = "1.0.0";
constexpr std::string_view kMaxVersion = "1.0.1";
constexpr std::string_view kComponentKeyPattern = R"(^[a-zA-Z0-9\.\-_]+$)";

const RE2& ComponentKeyPattern() {
  static const RE2 re{std::string(kComponentKeyPattern)};
  return re;
}

template <class Core, class Prop>
support::Error At(std::string_view rule, support::Error cause, const Core& core, const Prop& prop) {
  return v::NewValueError(v::SeverityError, rule, std::move(cause), core, prop);
}

void ValidateInfo(const Info& info, Errors& out) {
  const core::Info* c = info.GetCore();
  if (!c) return;
  if (c->Title.Present && info.Title.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.title` is required"), *c, c->Title));
  if (c->Version.Present && info.Version.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.version` is required"), *c, c->Version));
}

// A URI reference: no whitespace or control characters, a scheme (when there is one) of
// letters, digits, "+", "-" and ".", starting with a letter.
support::Error ParseURIReference(std::string_view url) {
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == '\\' || ch == '^' || ch == '`' ||
        ch == '{' || ch == '|' || ch == '}')
      return support::Errorf("invalid character %q in url", std::string(1, static_cast<char>(ch)));
  std::size_t colon = url.find(':');
  std::size_t slash = url.find_first_of("/?#");
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = url.substr(0, colon);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
      return support::Errorf("missing protocol scheme");
    for (unsigned char ch : scheme)
      if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return support::Errorf("invalid scheme %q", std::string(scheme));
  }
  return {};
}

void ValidateSourceDescription(const SourceDescription& sd, Errors& out) {
  const core::SourceDescription* c = sd.GetCore();
  if (!c) return;
  if (c->Name.Present && sd.Name.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.name is required"), *c, c->Name));
  if (c->URL.Present) {
    if (sd.URL.empty()) {
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.url is required"), *c, c->URL));
    } else if (support::Error err = ParseURIReference(sd.URL)) {
      out.push_back(At(v::RuleValidationInvalidFormat,
                       support::Errorf("sourceDescription.url is not a valid url/uri according to RFC 3986: %w", err),
                       *c, c->URL));
    }
  }
  if (sd.Type.str() != SourceDescriptionTypeOpenAPI && sd.Type.str() != SourceDescriptionTypeArazzo)
    out.push_back(At(v::RuleValidationAllowedValues,
                     support::Errorf("sourceDescription.type must be one of [`%s`]", "openapi, arazzo"), *c, c->Type));
}



constexpr std::string_view kStepIDPattern = R"(^[A-Za-z0-9_\-]+$)";
constexpr std::string_view kOutputNamePattern = R"(^[a-zA-Z0-9\.\-_]+$)";

const RE2& StepIDPattern() {
  static const RE2 re{std::string(kStepIDPattern)};
  return re;
}
const RE2& OutputNamePattern() {
  static const RE2 re{std::string(kOutputNamePattern)};
  return re;
}

bool HasSource(const Arazzo& doc, std::string_view name) { return Find(doc.SourceDescriptions, name) != nullptr; }

// Makes the finding of a rule at the place a check reports to.
using Report = std::function<support::Error(std::string_view rule, support::Error cause)>;

template <class Core, class Prop>
Report AtField(const Core& c, const Prop& prop) {
  return [&c, &prop](std::string_view rule, support::Error cause) { return At(rule, std::move(cause), c, prop); };
}

// The checks of an expression that must name a source description: its syntax, its kind and
// the source it names, each reported on its own.
void CheckSourceExpression(const Arazzo& doc, const expression::Expression& e, std::string_view field,
                           std::string_view referencing, const Report& report, Errors& out) {
  if (support::Error err = e.Validate())
    out.push_back(report(v::RuleValidationInvalidSyntax,
                         support::Errorf("%s expression is invalid: %w", std::string(field), err)));
  auto parts = e.GetParts();
  if (parts.Type != expression::ExpressionTypeSourceDescriptions)
    out.push_back(report(v::RuleValidationInvalidSyntax,
                         support::Errorf("%s must be a sourceDescriptions expression%s, got `%s`", std::string(field),
                                         std::string(field == "workflow.dependsOn" ? " if not a workflowId" : ""),
                                         parts.Type.str())));
  if (!HasSource(doc, parts.Reference))
    out.push_back(report(v::RuleValidationInvalidReference,
                         support::Errorf("%s %s `%s` not found", std::string(field), std::string(referencing),
                                         parts.Reference)));
}

template <class Core, class Prop>
void CheckOutputs(std::string_view owner, const std::shared_ptr<ExpressionMap>& outputs, const Core& c,
                  const Prop& prop, Errors& out) {
  if (!outputs) return;
  outputs->All()([&](const std::string& name, const expression::Expression& e) {
    if (!RE2::FullMatch(name, OutputNamePattern()))
      out.push_back(v::NewMapKeyError(v::SeverityError, v::RuleValidationInvalidFormat,
                                      support::Errorf("%s.outputs name must be a valid name [`%s`]: `%s`",
                                                      std::string(owner), std::string(kOutputNamePattern), name),
                                      c, prop, name));
    if (support::Error err = e.Validate())
      out.push_back(v::NewMapValueError(v::SeverityError, v::RuleValidationInvalidSyntax,
                                        support::Errorf("%s.outputs expression is invalid: %w", std::string(owner), err),
                                        c, prop, name));
    return true;
  });
}


// What a nested check knows of where it runs: the document, the enclosing workflow and step,
// and the component key when a component is validated.
struct Scope {
  const Arazzo* doc = nullptr;
  const Workflow* workflow = nullptr;
  const Step* step = nullptr;
  std::optional<std::string> componentKey;
  // Component key → the workflows whose steps reference that component action (built once per
  // validation of the document).
  const std::map<std::string, std::vector<const Workflow*>>* actionUsers = nullptr;
};

void ValidateParameter(const Scope& sc, const Parameter& p, Errors& out) {
  const core::Parameter* c = p.GetCore();
  if (!c) return;
  if (c->Name.Present && p.Name.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("parameter fieldname is required"), *c, c->Name));
  std::string in = p.In ? p.In->str() : std::string();
  if (in != InPath && in != InQuery && in != InHeader && in != InCookie) {
    if (in.empty()) {
      if (sc.step && !sc.step->WorkflowID)
        out.push_back(At(v::RuleValidationRequiredField,
                         support::Errorf("parameter.in is required within a step when workflowId is not set"), *c, c->In));
    } else {
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("parameter.in must be one of [`%s`] but was `%s`", "path, query, header, cookie", in),
                       *c, c->In));
    }
  }
  if (c->Value.Present && !p.Value) {
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`parameter.value` is required"), *c, c->Value));
  } else if (p.Value) {
    auto ve = expression::GetValueOrExpressionValue(p.Value);
    if (!ve)
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", ve.error().Message()), *c, c->Value));
    else if (ve->Expression)
      if (support::Error err = ve->Expression->Validate())
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", err.Message()), *c, c->Value));
  }
}

// The targets of a goto or retry action.
template <class Core>
void ValidateActionTargets(const Scope& sc, std::string_view parentType, const std::optional<expression::Expression>& workflowID,
                           const std::optional<std::string>& stepID, const Core& c, bool required, Errors& out) {
  NodePtr node = c.WorkflowID.GetValueNodeOrRoot(c.GetRootNode());
  auto add = [&](std::string_view rule, support::Error cause) {
    out.push_back(v::NewNodeError(v::SeverityError, rule, std::move(cause), node));
  };
  const std::string pt(parentType);
  if (required && !workflowID && !stepID)
    add(v::RuleValidationRequiredField, support::Errorf("`%s`.workflowId or stepId is required", pt));
  if (workflowID && stepID)
    add(v::RuleValidationMutuallyExclusiveFields,
        support::Errorf("`%s`.workflowId and stepId are mutually exclusive, only one can be specified", pt));
  if (workflowID) {
    if (workflowID->IsExpression()) {
      if (support::Error err = workflowID->Validate())
        add(v::RuleValidationInvalidSyntax, support::Errorf("`%s`.workflowId expression is invalid: %w", pt, err));
      auto parts = workflowID->GetParts();
      if (parts.Type != expression::ExpressionTypeSourceDescriptions)
        add(v::RuleValidationInvalidSyntax,
            support::Errorf("`%s`.workflowId must be a sourceDescriptions expression, got `%s`", pt, parts.Type.str()));
      if (!HasSource(*sc.doc, parts.Reference))
        add(v::RuleValidationInvalidReference,
            support::Errorf("`%s`.sourceDescription value `%s` not found", pt, parts.Reference));
    } else if (!Find(sc.doc->Workflows, workflowID->str())) {
      add(v::RuleValidationInvalidReference,
          support::Errorf("`%s`.workflowId value `%s` does not exist", pt, workflowID->str()));
    }
  }
  if (stepID) {
    if (sc.workflow) {
      if (!Find(sc.workflow->Steps, *stepID))
        add(v::RuleValidationInvalidReference,
            support::Errorf("`%s`.stepId value `%s` does not exist in workflow `%s`", pt, *stepID, sc.workflow->WorkflowID));
    } else if (sc.componentKey && sc.actionUsers) {
      bool found = false;
      if (auto it = sc.actionUsers->find(*sc.componentKey); it != sc.actionUsers->end())
        for (const Workflow* wf : it->second) found = found || Find(wf->Steps, *stepID) != nullptr;
      if (!found)
        add(v::RuleValidationInvalidReference,
            support::Errorf("`%s`.stepId value `%s` does not exist in any parent workflows", pt, *stepID));
    }
  }
}

void ValidateCriteria(const std::vector<criterion::Criterion>& criteria, Errors& out) {
  for (const auto& crit : criteria)
    for (auto& e : crit.Validate()) out.push_back(std::move(e));
}

void ValidateSuccessAction(const Scope& sc, const SuccessAction& a, Errors& out) {
  const core::SuccessAction* c = a.GetCore();
  if (!c) return;
  if (c->Name.Present && a.Name.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("successAction.name is required"), *c, c->Name));
  if (a.Type.str() == ActionTypeEnd) {
    if (a.WorkflowID)
      out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                       support::Errorf("successAction.workflowId is not allowed when type: end is specified"), *c, c->WorkflowID));
    if (a.StepID)
      out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                       support::Errorf("successAction.stepId is not allowed when type: end is specified"), *c, c->StepID));
  } else if (a.Type.str() == ActionTypeGoto) {
    ValidateActionTargets(sc, "successAction", a.WorkflowID, a.StepID, *c, true, out);
  } else {
    out.push_back(At(v::RuleValidationAllowedValues, support::Errorf("successAction.type must be one of [`%s`]", "end, goto"),
                     *c, c->Type));
  }
  ValidateCriteria(a.Criteria, out);
}

void ValidateFailureAction(const Scope& sc, const FailureAction& a, Errors& out) {
  const core::FailureAction* c = a.GetCore();
  if (!c) return;
  if (c->Name.Present && a.Name.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("failureAction.name is required"), *c, c->Name));
  auto notAllowed = [&](bool present, std::string_view field, std::string_view type, const auto& prop) {
    if (present)
      out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                       support::Errorf("failureAction.%s is not allowed when type: %s is specified", std::string(field),
                                       std::string(type)),
                       *c, prop));
  };
  const std::string& type = a.Type.str();
  if (type == ActionTypeEnd) {
    notAllowed(a.WorkflowID.has_value(), "workflowId", "end", c->WorkflowID);
    notAllowed(a.StepID.has_value(), "stepId", "end", c->StepID);
    notAllowed(a.RetryAfter.has_value(), "retryAfter", "end", c->RetryAfter);
    notAllowed(a.RetryLimit.has_value(), "retryLimit", "end", c->RetryLimit);
  } else if (type == ActionTypeGoto) {
    ValidateActionTargets(sc, "failureAction", a.WorkflowID, a.StepID, *c, true, out);
    notAllowed(a.RetryAfter.has_value(), "retryAfter", "goto", c->RetryAfter);
    notAllowed(a.RetryLimit.has_value(), "retryLimit", "goto", c->RetryLimit);
  } else if (type == ActionTypeRetry) {
    ValidateActionTargets(sc, "failureAction", a.WorkflowID, a.StepID, *c, false, out);
    if (a.RetryAfter && *a.RetryAfter < 0)
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("failureAction.retryAfter must be greater than or equal to 0"), *c, c->RetryAfter));
    if (a.RetryLimit && *a.RetryLimit < 0)
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("failureAction.retryLimit must be greater than or equal to 0"), *c, c->RetryLimit));
  } else {
    out.push_back(At(v::RuleValidationAllowedValues,
                     support::Errorf("failureAction.type must be one of [`%s`]", "end, goto, retry"), *c, c->Type));
  }
  ValidateCriteria(a.Criteria, out);
}

void ValidateObject(const Scope& sc, const Parameter& p, Errors& out) { ValidateParameter(sc, p, out); }
void ValidateObject(const Scope& sc, const SuccessAction& a, Errors& out) { ValidateSuccessAction(sc, a, out); }
void ValidateObject(const Scope& sc, const FailureAction& a, Errors& out) { ValidateFailureAction(sc, a, out); }

template <class T>
std::string_view ReusableLabel() {
  if constexpr (std::is_same_v<T, Parameter>) return "reusableParameter";
  else if constexpr (std::is_same_v<T, SuccessAction>) return "reusableSuccessAction";
  else return "reusableFailureAction";
}

// A reusable entry: an inline object is validated as itself; a reference must name an
// existing component of the right map, which is then validated where it is referenced.
template <class T>
void ValidateReusable(const Scope& sc, const Reusable<T>& r, Errors& out) {
  const auto* c = r.GetCore();
  if (!c) return;
  const std::string label(ReusableLabel<T>());
  const std::string want = typeToComponentType<T>();
  if (want != "parameters" && r.Value)
    out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                     support::Errorf("reusableParameter.value is not allowed when object is not a parameter"), *c, c->Value));
  if (!r.Reference) {
    if (r.Object) ValidateObject(sc, *r.Object, out);
    return;
  }
  auto ref = [&](std::string_view rule, support::Error cause) { out.push_back(At(rule, std::move(cause), *c, c->Reference)); };
  if (support::Error err = r.Reference->Validate()) {
    ref(v::RuleValidationInvalidSyntax, support::Errorf("`%s`.reference is invalid: %w", label, err));
    return;
  }
  auto parts = r.Reference->GetParts();
  if (parts.Type != expression::ExpressionTypeComponents) {
    ref(v::RuleValidationInvalidSyntax,
        support::Errorf("`%s`.reference must be a components expression, got `%s`", label, parts.Type.str()));
    return;
  }
  if (parts.Reference.empty() || parts.Parts.size() != 1) {
    ref(v::RuleValidationInvalidSyntax,
        support::Errorf("`%s`.reference must be a components expression with 3 parts, got `%s`", label, r.Reference->str()));
    return;
  }
  const std::string& name = parts.Reference;
  if (name != "parameters" && name != "successActions" && name != "failureActions") {
    ref(v::RuleValidationInvalidReference,
        support::Errorf("reference to `%s` is not valid, valid components are [parameters, successActions, failureActions]", name));
    return;
  }
  if (name != want) {
    ref(v::RuleValidationTypeMismatch,
        support::Errorf("`%s`.reference expected a `%s` reference got `%s`", label, want, name));
    return;
  }
  const Components* comps = sc.doc->Components.get();
  const auto* map = comps ? &ComponentMapOf<T>(*comps) : nullptr;
  if (!map || !*map) {
    ref(v::RuleValidationInvalidReference,
        support::Errorf("`%s`.reference to missing component `%s`, components.`%s` not present", label, parts.Parts[0], name));
    return;
  }
  if (!(*map)->Has(parts.Parts[0])) {
    ref(v::RuleValidationInvalidReference,
        support::Errorf("`%s`.reference to missing component `%s`, components.`%s`.`%s` not present", label, parts.Parts[0],
                        name, parts.Parts[0]));
    return;
  }
  if (auto obj = (*map)->GetOrZero(parts.Parts[0])) {
    Scope inner = sc;
    inner.componentKey = parts.Parts[0];
    ValidateObject(inner, *obj, out);
  }
}

template <class T>
void ValidateReusables(const Scope& sc, const std::vector<std::shared_ptr<Reusable<T>>>& list, Errors& out) {
  for (const auto& r : list)
    if (r) ValidateReusable(sc, *r, out);
}

// RFC 2045 media type: token "/" token, then any "; attribute=value" parameters.
support::Error ParseMediaType(std::string_view text) {
  auto is_token = [](std::string_view t) {
    if (t.empty()) return false;
    for (unsigned char ch : t)
      if (ch <= 0x20 || ch >= 0x7f || std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(ch)) != std::string_view::npos)
        return false;
    return true;
  };
  auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  std::string_view head = trim(text.substr(0, text.find(';')));
  std::size_t slash = head.find('/');
  if (slash == std::string_view::npos) return support::Errorf("mime: no media type");
  if (!is_token(head.substr(0, slash)) || !is_token(head.substr(slash + 1)))
    return support::Errorf("mime: expected token after slash");
  for (std::size_t at = text.find(';'); at != std::string_view::npos;) {
    std::size_t next = text.find(';', at + 1);
    std::string_view param = trim(text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos || !is_token(trim(param.substr(0, eq))) || trim(param.substr(eq + 1)).empty())
      return support::Errorf("mime: invalid media parameter");
    at = next;
  }
  return {};
}

void ValidateRequestBody(const RequestBody& body, Errors& out) {
  const core::RequestBody* c = body.GetCore();
  if (!c) return;
  if (body.ContentType)
    if (support::Error err = ParseMediaType(*body.ContentType))
      out.push_back(At(v::RuleValidationInvalidFormat, support::Errorf("requestBody.contentType is not valid: %w", err), *c,
                       c->ContentType));
  if (body.Payload)
    if (auto ve = expression::GetValueOrExpressionValue(body.Payload); ve && ve->Expression)
      if (support::Error err = ve->Expression->Validate())
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("requestBody.payload expression is not valid: %w", err),
                         *c, c->Payload));
  for (const auto& r : body.Replacements) {
    if (!r) continue;
    const core::PayloadReplacement* rc = r->GetCore();
    if (!rc) continue;
    if (rc->Target.Present && r->Target.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("payloadReplacement.target is required"), *rc, rc->Target));
    if (support::Error err = r->Target.Validate())
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("payloadReplacement.target is invalid: %w", err), *rc,
                       rc->Target));
    if (rc->Value.Present && !r->Value) {
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("payloadReplacement.value is required"), *rc, rc->Value));
    } else if (r->Value) {
      auto ve = expression::GetValueOrExpressionValue(r->Value);
      support::Error err = !ve ? ve.error() : ve->Expression ? ve->Expression->Validate() : support::Error();
      if (err)
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("payloadReplacement.value is invalid: %w", err), *rc,
                         rc->Value));
    }
  }
}

// Duplicates in a step's list of reusables: references by their text, inline objects by
// `key` (name "." in, or name "." type).
template <class T, class Key>
void CheckDuplicates(const std::vector<std::shared_ptr<Reusable<T>>>& list, std::string_view field, std::string_view what,
                     std::string_view second, const Key& key, const core::Step& c, const auto& prop, Errors& out) {
  std::set<std::string> refs, inlines;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& r = list[k];
    if (!r) continue;
    support::Error cause;
    if (r->Reference) {
      if (!refs.insert(r->Reference->str()).second)
        cause = support::Errorf("step.%s duplicate %s found with reference `%s`", std::string(field), std::string(what),
                                r->Reference->str());
    } else if (r->Object) {
      auto [name, other] = key(*r->Object);
      if (!inlines.insert(name + "." + other).second)
        cause = support::Errorf("step.%s duplicate %s found with name `%s` and %s `%v`", std::string(field),
                                std::string(what), name, std::string(second), other);
    }
    if (cause)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey, std::move(cause), c, prop,
                                     static_cast<int>(k)));
  }
}

void ValidateStep(const Scope& outer, const Workflow& wf, const Step& step, Errors& out) {
  const Arazzo& doc = *outer.doc;
  Scope sc = outer;
  sc.step = &step;
  const core::Step* c = step.GetCore();
  if (!c) return;
  if (c->StepID.Present && step.StepID.empty()) {
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("step.stepId is required"), *c, c->StepID));
  } else if (!step.StepID.empty()) {
    if (!RE2::FullMatch(step.StepID, StepIDPattern()))
      out.push_back(At(v::RuleValidationInvalidFormat,
                       support::Errorf("step.stepId must be a valid name [`%s`]: `%s`", std::string(kStepIDPattern),
                                       step.StepID),
                       *c, c->StepID));
    int same = 0;
    for (const auto& s : wf.Steps) same += s && s->StepID == step.StepID;
    if (same >= 2)
      out.push_back(At(v::RuleValidationDuplicateKey,
                       support::Errorf("step.stepId must be unique within the workflow, found `%d` steps with the same stepId", same),
                       *c, c->StepID));
  }
  int targets = step.OperationID.has_value() + step.OperationPath.has_value() + step.WorkflowID.has_value();
  if (targets == 0)
    out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationRequiredField,
                                  support::Errorf("step at least one of operationId, operationPath or workflowId fields must be set"),
                                  c->GetRootNode()));
  else if (targets > 1)
    out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationMutuallyExclusiveFields,
                                  support::Errorf("step only one of operationId, operationPath or workflowId can be set"),
                                  c->GetRootNode()));
  if (step.OperationID) {
    int openapi_sources = 0;
    for (const auto& sd : doc.SourceDescriptions) openapi_sources += sd && sd->Type.str() == SourceDescriptionTypeOpenAPI;
    if (step.OperationID->IsExpression())
      CheckSourceExpression(doc, *step.OperationID, "step.operationId", "referencing sourceDescription",
                            AtField(*c, c->OperationID), out);
    else if (openapi_sources > 1)
      out.push_back(At(v::RuleValidationInvalidSyntax,
                       support::Errorf("step.operationId must be a valid expression if there are multiple OpenAPI source descriptions"),
                       *c, c->OperationID));
  }
  if (step.OperationPath) {
    CheckSourceExpression(doc, *step.OperationPath, "step.operationPath", "referencing sourceDescription",
                          AtField(*c, c->OperationPath), out);
    auto parts = step.OperationPath->GetParts();
    if (parts.Parts.size() != 1 || parts.Parts[0] != "url")
      out.push_back(At(v::RuleValidationInvalidSyntax,
                       support::Errorf("step.operationPath must reference the url of a sourceDescription"), *c,
                       c->OperationPath));
    if (parts.JSONPointer.empty())
      out.push_back(At(v::RuleValidationRequiredField,
                       support::Errorf("step.operationPath must contain a json pointer to the operation path within the sourceDescription"),
                       *c, c->OperationPath));
  }
  if (step.WorkflowID) {
    if (step.WorkflowID->IsExpression())
      CheckSourceExpression(doc, *step.WorkflowID, "step.workflowId", "referencing sourceDescription",
                            AtField(*c, c->WorkflowID), out);
    else if (!Find(doc.Workflows, step.WorkflowID->str()))
      out.push_back(At(v::RuleValidationInvalidReference,
                       support::Errorf("step.workflowId referencing workflow `%s` not found", step.WorkflowID->str()), *c,
                       c->WorkflowID));
  }
  if (step.RequestBody && step.WorkflowID)
    out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                     support::Errorf("step.requestBody should not be set when workflowId is set"), *c, c->RequestBody));
  if (step.RequestBody) ValidateRequestBody(*step.RequestBody, out);
  CheckDuplicates(step.Parameters, "parameters", "parameter", "in",
                  [](const Parameter& p) { return std::pair(p.Name, p.In ? p.In->str() : std::string()); }, *c,
                  c->Parameters, out);
  CheckDuplicates(step.OnSuccess, "onSuccess", "successAction", "type",
                  [](const SuccessAction& a) { return std::pair(a.Name, a.Type.str()); }, *c, c->OnSuccess, out);
  CheckDuplicates(step.OnFailure, "onFailure", "failureAction", "type",
                  [](const FailureAction& a) { return std::pair(a.Name, a.Type.str()); }, *c, c->OnFailure, out);
  ValidateReusables(sc, step.Parameters, out);
  ValidateReusables(sc, step.OnSuccess, out);
  ValidateReusables(sc, step.OnFailure, out);
  for (const auto& crit : step.SuccessCriteria)
    if (crit)
      for (auto& e : crit->Validate()) out.push_back(std::move(e));
  CheckOutputs("step", step.Outputs, *c, c->Outputs, out);
}

void ValidateWorkflow(const Scope& outer, const Workflow& wf, Errors& out) {
  const Arazzo& doc = *outer.doc;
  Scope sc = outer;
  sc.workflow = &wf;
  const core::Workflow* c = wf.GetCore();
  if (!c) return;
  if (c->WorkflowID.Present && wf.WorkflowID.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("workflow.workflowId is required"), *c, c->WorkflowID));
  for (std::size_t i = 0; i < wf.DependsOn.size(); ++i) {
    const auto& dep = wf.DependsOn[i];
    Report at_entry = [&](std::string_view rule, support::Error cause) {
      return v::NewSliceError(v::SeverityError, rule, std::move(cause), *c, c->DependsOn, static_cast<int>(i));
    };
    if (dep.IsExpression())
      CheckSourceExpression(doc, dep, "workflow.dependsOn", "sourceDescription", at_entry, out);
    else if (!Find(doc.Workflows, dep.str()))
      out.push_back(at_entry(v::RuleValidationInvalidReference,
                             support::Errorf("workflow.dependsOn workflowId `%s` not found", dep.str())));
  }
  for (const auto& step : wf.Steps)
    if (step) ValidateStep(sc, wf, *step, out);
  ValidateReusables(sc, wf.SuccessActions, out);
  ValidateReusables(sc, wf.FailureActions, out);
  ValidateReusables(sc, wf.Parameters, out);
  CheckOutputs("workflow", wf.Outputs, *c, c->Outputs, out);
}

template <class Map, class Prop>
void ValidateComponentKeys(std::string_view name, const std::shared_ptr<Map>& map, const core::Components& c,
                           const Prop& prop, const Scope& sc, Errors& out) {
  if (!map) return;
  map->Keys()([&](const std::string& key) {
    if (!RE2::FullMatch(key, ComponentKeyPattern()))
      out.push_back(v::NewMapKeyError(v::SeverityError, v::RuleValidationInvalidFormat,
                                      support::Errorf("components.%s key must be a valid key [`%s`]: `%s`",
                                                      std::string(name), std::string(kComponentKeyPattern), key),
                                      c, prop, key));
    if constexpr (!std::is_same_v<Map, jsonschema::oas3::JSONSchemaMap>) {
      if (auto obj = map->GetOrZero(key)) {
        Scope inner = sc;
        inner.componentKey = key;
        ValidateObject(inner, *obj, out);
      }
    }
    return true;
  });
}

}  // namespace

std::vector<support::Error> Arazzo::Validate(const support::Context&) const {
  Errors out;
  const core::Arazzo* c = GetCore();
  if (!c) return out;
  if (auto ver = version::Parse(this->Arazzo); !ver) {
    out.push_back(At(v::RuleValidationInvalidFormat,
                     support::Errorf("arazzo.version is invalid `%s`: %w", this->Arazzo, ver.error()), *c, c->Arazzo));
  } else if (*ver < *version::Parse(kMinVersion) || *ver > *version::Parse(kMaxVersion)) {
    out.push_back(At(v::RuleValidationSupportedVersion,
                     support::Errorf("arazzo.version only Arazzo versions between `%s` and `%s` are supported",
                                     std::string(kMinVersion), std::string(kMaxVersion)),
                     *c, c->Arazzo));
  }
  ValidateInfo(Info, out);
  // Component action key → the workflows whose steps reference it, built once.
  std::map<std::string, std::vector<const Workflow*>> users;
  for (const auto& wf : Workflows) {
    if (!wf) continue;
    auto note = [&](const auto& list) {
      for (const auto& r : list) {
        if (!r || !r->Reference) continue;
        auto parts = r->Reference->GetParts();
        if (!parts.Parts.empty()) users[parts.Parts[0]].push_back(wf.get());
      }
    };
    for (const auto& step : wf->Steps)
      if (step) {
        note(step->OnSuccess);
        note(step->OnFailure);
      }
  }
  Scope scope;
  scope.doc = this;
  scope.actionUsers = &users;
  std::set<std::string> names;
  for (std::size_t i = 0; i < SourceDescriptions.size(); ++i) {
    const auto& sd = SourceDescriptions[i];
    if (!sd) continue;
    ValidateSourceDescription(*sd, out);
    if (!names.insert(sd->Name).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("sourceDescription.name `%s` is not unique", sd->Name), *c,
                                     c->SourceDescriptions, static_cast<int>(i)));
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < Workflows.size(); ++i) {
    const auto& wf = Workflows[i];
    if (!wf) continue;
    ValidateWorkflow(scope, *wf, out);
    if (!ids.insert(wf->WorkflowID).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("workflow.workflowId `%s` is not unique", wf->WorkflowID), *c,
                                     c->Workflows, static_cast<int>(i)));
  }
  if (Components) {
    if (const core::Components* cc = Components->GetCore()) {
      ValidateComponentKeys("inputs", Components->Inputs, *cc, cc->Inputs, scope, out);
      ValidateComponentKeys("parameters", Components->Parameters, *cc, cc->Parameters, scope, out);
      ValidateComponentKeys("successActions", Components->SuccessActions, *cc, cc->SuccessActions, scope, out);
      ValidateComponentKeys("failureActions", Components->FailureActions, *cc, cc->FailureActions, scope, out);
    }
  }
  return out;
}

}  // namespace openapi::arazzo
