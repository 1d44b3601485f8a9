// Validation of an Arazzo document and of each of its objects.
//
// Every `Validate` takes the validation options of its caller: the document puts itself and
// its version into them, a workflow and a step add themselves, and a component is validated
// with a `componentKey` naming it. A check that needs a context object it was not given
// returns one plain error and checks nothing else.
#include <re2/re2.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "openapi/arazzo/arazzo.h"
#include "openapi/arazzo/walk.h"
#include "openapi/internal/version/version.h"
#include "openapi/validation/validation.h"
#include "support/mime/media_type.h"

namespace openapi::arazzo {

namespace {

namespace v = validation;
using Errors = std::vector<support::Error>;
using Opts = std::span<const v::Option>;

// Both ends belong to the accepted range: 1.0.0 and 1.0.1 pass, while 1.0.2 and 1.1.0 are
// reported. Both must stay texts that version::Parse accepts, since Arazzo::Validate dereferences
// the parsed bounds without a test.
constexpr std::string_view kMinVersion = "1.0.0";
constexpr std::string_view kMaxVersion = "1.0.1";
// Each pattern is used for matching and is also quoted in the message of its finding, so a change
// alters both. The `+` makes an empty name fail.
constexpr std::string_view kComponentKeyPattern = R"(^[a-zA-Z0-9\.\-_]+$)";
// Unlike the other two patterns this one has no dot: `get.user` can be a component key or an
// output name, but not a step id.
constexpr std::string_view kStepIDPattern = R"(^[A-Za-z0-9_\-]+$)";
constexpr std::string_view kOutputNamePattern = R"(^[a-zA-Z0-9\.\-_]+$)";

// A function-local static is compiled on the first call and shared by later ones. C++ makes that
// initialization thread-safe, and a const RE2 can be matched from several threads.
const RE2& ComponentKeyPattern() {
  static const RE2 re{std::string(kComponentKeyPattern)};
  return re;
}
const RE2& StepIDPattern() {
  static const RE2 re{std::string(kStepIDPattern)};
  return re;
}
const RE2& OutputNamePattern() {
  static const RE2 re{std::string(kOutputNamePattern)};
  return re;
}

// Gives a finding about one field its place: `core` is the object as loaded and `prop` the field
// in it. Findings about map entries, list entries or bare nodes use the other constructors of the
// validation namespace.
template <class Core, class Prop>
support::Error At(std::string_view rule, support::Error cause, const Core& core, const Prop& prop) {
  return v::NewValueError(v::SeverityError, rule, std::move(cause), core, prop);
}

// Takes the second list by value, so the result of a nested Validate call is moved through rather
// than copied. The order of findings is the order of the calls.
void Append(Errors& out, Errors more) {
  for (auto& e : more) out.push_back(std::move(e));
}

// Valid when this call found nothing and the object loaded cleanly.
template <class M>
void SetValidFlag(M& m, const Errors& out) {
  // `out` has to hold all findings by now, which is why callers do this last. An object without a
  // core ends up not valid even when `out` is empty.
  const auto* c = m.GetCore();
  m.Valid = out.empty() && c && c->GetValid();
}

// The plain error of a call without a context object it needs.
Errors MissingContext(std::string_view needed, std::string_view object) {
  // The result is a plain error without rule or node, since it concerns the call and not the text
  // of the document.
  return {support::Errorf("%s must be passed via validation options to validate a %s", std::string(needed),
                          std::string(object))};
}

bool HasSource(const Arazzo& doc, std::string_view name) { return Find(doc.SourceDescriptions, name) != nullptr; }

// Makes the finding of a rule at the place a check reports to.
using Report = std::function<support::Error(std::string_view rule, support::Error cause)>;

// The returned function keeps references to `c` and `prop`, so it may be used only while both are
// alive. The callers pass fields of a core object and use the report within the same call.
template <class Core, class Prop>
Report AtField(const Core& c, const Prop& prop) {
  return [&c, &prop](std::string_view rule, support::Error cause) { return At(rule, std::move(cause), c, prop); };
}

// The checks of an expression that must name a source description: its syntax, its kind and
// the source it names, each reported on its own.
void CheckSourceExpression(const Arazzo& doc, const expression::Expression& e, std::string_view field,
                           std::string_view referencing, const Report& report, Errors& out) {
  // No check here ends the function, so one bad expression can give up to three findings. An
  // expression of another kind gets the kind finding and, unless its reference happens to equal
  // the name of a source, the not-found finding as well.
  if (support::Error err = e.Validate())
    out.push_back(report(v::RuleValidationInvalidSyntax,
                         support::Errorf("%s expression is invalid: %w", std::string(field), err)));
  auto parts = e.GetParts();
  // A dependsOn entry may also be a plain workflow id, so its message alone carries the extra
  // words about that.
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

// Shared by steps and workflows; `owner` is the word that opens the messages. A missing map is
// fine and gives nothing.
template <class Core, class Prop>
void CheckOutputs(std::string_view owner, const std::shared_ptr<ExpressionMap>& outputs, const Core& c,
                  const Prop& prop, Errors& out) {
  if (!outputs) return;
  outputs->All()([&](const std::string& name, const expression::Expression& e) {
    // A bad name is reported at the key of the entry and a bad expression at its value, so one
    // entry can produce both findings in different places.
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

// The workflows whose steps reference each component action: success actions through
// `onSuccess`, failure actions through `onFailure`, keyed by the name the reference ends in.
// The document's validation finds them with one walk and hands them on as a context object.
struct actionUsers {
  // Only pointers into the document are kept, so the document must outlive this object and its
  // workflow list must not change meanwhile. A workflow appears once for each reference found, so
  // it can be listed repeatedly; that does no harm, as the lookup asks just whether some listed
  // workflow has the step.
  std::map<std::string, std::vector<const Workflow*>, std::less<>> success, failure;
};

// Files `wf` under the name of each component the list refers to. Inline objects have no reference
// and are skipped.
template <class T>
void NoteUsers(const std::vector<std::shared_ptr<Reusable<T>>>& list, const Workflow* wf,
               std::map<std::string, std::vector<const Workflow*>, std::less<>>& users) {
  for (const auto& r : list) {
    if (!r || !r->Reference) continue;
    auto parts = r->Reference->GetParts();
    // The first part after the component kind is the name: a reference to the success action
    // `done` files the workflow under `done`. The kind is not compared here; validateReference
    // reports a wrong one.
    if (!parts.Parts.empty()) users[parts.Parts[0]].push_back(wf);
  }
}

// Uses two matchers. The outer walk offers each item to `steps`; for a step, the parent's match
// function is run with `workflows`, which records the workflow holding that step. The step's two
// action lists are then filed under that workflow.
actionUsers FindActionUsers(const support::Context& ctx, const Arazzo& doc) {
  actionUsers users;
  const Workflow* holder = nullptr;
  Matcher workflows;
  workflows.Workflow = [&](Workflow* w) {
    // Writes to the outer variable, because a matcher callback can return only an error.
    holder = w;
    return support::Error();
  };
  Matcher steps;
  // The step callback receives just the step, so the walk leaves the current item here for it to
  // read the location from. The pointer is meant for use during that one visit.
  const WalkItem* current = nullptr;
  steps.Step = [&](Step* step) {
    const Locations& loc = current->Location;
    // Without a parent to ask, the step cannot be tied to a workflow and adds nothing.
    if (!step || loc.empty() || !loc.back().ParentMatchFunc) return support::Error();
    // Cleared before each question. Otherwise a parent that is not a workflow would leave the
    // previous step's workflow in place, and the actions would be filed under the wrong one.
    holder = nullptr;
    (void)(*loc.back().ParentMatchFunc)(workflows);
    if (!holder) return support::Error();
    NoteUsers(step->OnSuccess, holder, users.success);
    NoteUsers(step->OnFailure, holder, users.failure);
    return support::Error();
  };
  // The walk only reads the document.
  Walk(ctx, const_cast<Arazzo*>(&doc), [&](const WalkItem& item) {
    // Must be set before Match, which may call the step callback that reads it.
    current = &item;
    (void)item.Match(steps);
    return true;
  });
  return users;
}

// The inputs of the target check of a goto or retry action.
struct validationActionWorkflowStepIDParams {
  std::string_view parentType;  // "successAction" or "failureAction"
  // The struct holds references and pointers to the action and the document, not copies. It is
  // built in the call expression and must not be kept beyond that call.
  const std::optional<expression::Expression>& workflowID;
  NodePtr workflowIDNode;  // where every finding of the check points
  const std::optional<std::string>& stepID;
  const Arazzo& arazzo;
  // Null when an action is validated as a component, where no single workflow encloses it. This
  // decides how stepId is looked up.
  const Workflow* workflow;  // the enclosing workflow, if any
  // True for goto, which needs a target, and false for retry, where leaving both out is accepted.
  bool required;             // one of workflowId and stepId must be given
};

// Checks the two possible targets separately: the workflow against the document, the step against
// the enclosing workflow or, for a component, against the workflows that use it. Giving both
// targets is reported, yet each is still checked, so its own mistakes show up in the same run.
Errors validationActionWorkflowIDAndStepID(const support::Context& ctx, const validationActionWorkflowStepIDParams& p,
                                           Opts opts) {
  Errors out;
  auto add = [&](std::string_view rule, support::Error cause) {
    out.push_back(v::NewNodeError(v::SeverityError, rule, std::move(cause), p.workflowIDNode));
  };
  const std::string pt(p.parentType);
  if (p.required && !p.workflowID && !p.stepID)
    add(v::RuleValidationRequiredField, support::Errorf("`%s`.workflowId or stepId is required", pt));
  if (p.workflowID && p.stepID)
    add(v::RuleValidationMutuallyExclusiveFields,
        support::Errorf("`%s`.workflowId and stepId are mutually exclusive, only one can be specified", pt));
  if (p.workflowID) {
    const expression::Expression& id = *p.workflowID;
    // An expression points to a workflow in another source, so only the source name can be
    // verified. A plain id has to match a workflow of this document.
    if (id.IsExpression()) {
      if (support::Error err = id.Validate())
        add(v::RuleValidationInvalidSyntax, support::Errorf("`%s`.workflowId expression is invalid: %w", pt, err));
      auto parts = id.GetParts();
      if (parts.Type != expression::ExpressionTypeSourceDescriptions)
        add(v::RuleValidationInvalidSyntax,
            support::Errorf("`%s`.workflowId must be a sourceDescriptions expression, got `%s`", pt, parts.Type.str()));
      if (!HasSource(p.arazzo, parts.Reference))
        add(v::RuleValidationInvalidReference,
            support::Errorf("`%s`.sourceDescription value `%s` not found", pt, parts.Reference));
    } else if (!Find(p.arazzo.Workflows, id.str())) {
      add(v::RuleValidationInvalidReference, support::Errorf("`%s`.workflowId value `%s` does not exist", pt, id.str()));
    }
  }
  if (!p.stepID) return out;
  const std::string& stepID = *p.stepID;
  // An enclosing workflow settles the question alone. This includes a component reached through a
  // reference in a step, because the reference passes the step's options on.
  if (p.workflow) {
    if (!Find(p.workflow->Steps, stepID))
      add(v::RuleValidationInvalidReference, support::Errorf("`%s`.stepId value `%s` does not exist in workflow `%s`", pt,
                                                             stepID, p.workflow->WorkflowID));
    return out;
  }
  // Here the action stands outside a workflow. Its component name leads to the workflows whose
  // steps refer to it, and one of them having the step is enough. Say workflow A has step `s1`, B
  // has `s1` and `s2`, and both use an action with stepId `s2`: this check passes because of B,
  // while the reference in A is reported when A is validated.
  const v::Options options = v::MakeOptions(opts);
  const componentKey* key = v::GetContextObject<componentKey>(options);
  // With neither a workflow nor a component name there is nothing to search, so the stepId is left
  // unchecked.
  if (!key) return out;
  // The document's validation supplies this map, so the walk is done once for the whole document.
  // It is rebuilt here only when a component is validated without it; `found` then owns the map
  // that `given` points to until the function returns.
  const actionUsers* given = v::GetContextObject<actionUsers>(options);
  std::optional<actionUsers> found;
  if (!given) given = &found.emplace(FindActionUsers(ctx, p.arazzo));
  const auto& users = p.parentType == "successAction" ? given->success : given->failure;
  // Stays false when no step refers to the component, so a stepId in an unused component action is
  // reported too.
  bool used = false;
  if (auto it = users.find(key->name); it != users.end())
    for (const Workflow* wf : it->second) used = used || Find(wf->Steps, stepID) != nullptr;
  if (!used)
    add(v::RuleValidationInvalidReference,
        support::Errorf("`%s`.stepId value `%s` does not exist in any parent workflows", pt, stepID));
  return out;
}

// The list is not const because validating a criterion updates its Valid flag.
void ValidateCriteria(std::vector<criterion::Criterion>& criteria, Opts opts, Errors& out) {
  for (auto& crit : criteria) Append(out, crit.Validate(opts));
}

// ---- text formats

// A URI reference: no whitespace or control characters, a scheme (when there is one) of
// letters, digits, "+", "-" and ".", starting with a letter.
support::Error ParseURIReference(std::string_view url) {
  // Read as unsigned so that bytes from 0x80 up compare as large values and pass, instead of
  // turning negative and being taken for control characters.
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == '\\' || ch == '^' || ch == '`' ||
        ch == '{' || ch == '|' || ch == '}')
      return support::Errorf("invalid character %q in url", std::string(1, static_cast<char>(ch)));
  // A colon marks a scheme only if it comes before the first `/`, `?` or `#`. In `a:b/c` the colon
  // is at 1 and the slash at 3, so `a` is the scheme; in `./a:b` the slash is at 1 and the colon
  // at 3, so it is a relative reference.
  std::size_t colon = url.find(':');
  std::size_t slash = url.find_first_of("/?#");
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = url.substr(0, colon);
    // Covers `:x`, where the colon is at 0 and the scheme is empty, and `1a:x`, which starts with
    // a digit. The empty test must come first, since the other one reads the first character.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
      return support::Errorf("missing protocol scheme");
    for (unsigned char ch : scheme)
      if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return support::Errorf("invalid scheme %q", std::string(scheme));
  }
  return {};
}

// RFC 2045 media type: token "/" token, then any "; attribute=value" parameters.
support::Error ParseMediaType(std::string_view text) {
  // The parsed value is thrown away; only the error, if there is one, is of interest.
  auto mt = support::mime::ParseMediaTypeWithSubtype(text);
  return mt ? support::Error() : mt.error();
}

// Duplicates in a step's list of reusables, entry by entry: references by their text, inline
// objects by name "." in (parameters) or name "." type (actions).
struct DuplicateCheck {
  // The three texts are kept as views, so they must outlive the check. Step::Validate passes
  // string literals.
  DuplicateCheck(std::string_view f, std::string_view w, std::string_view s) : field(f), what(w), second(s) {}
  std::string_view field, what, second;
  // Two sets, so a reference is compared just with other references and an inline object with
  // other inline objects. A reference to a component and an inline copy of it do not count as
  // duplicates.
  std::set<std::string> refs, inlines;

  // Remembers the entry while testing it, so it must be called once for each entry and in list
  // order. The first occurrence passes and later ones are reported. An entry with neither
  // reference nor object gives no error.
  template <class T, class Key>
  support::Error Check(const Reusable<T>& r, const Key& key) {
    if (r.Reference) {
      if (!refs.insert(r.Reference->str()).second)
        return support::Errorf("step.%s duplicate %s found with reference `%s`", std::string(field), std::string(what),
                               r.Reference->str());
    } else if (r.Object) {
      // `key` returns the name and the second part of the identity. Parameters `id` in `path` and
      // `id` in `query` become `id.path` and `id.query` and may stand together; a second `id` in
      // `path` is a duplicate.
      auto [name, other] = key(*r.Object);
      if (!inlines.insert(name + "." + other).second)
        return support::Errorf("step.%s duplicate %s found with name `%s` and %s `%v`", std::string(field),
                               std::string(what), name, std::string(second), other);
    }
    return {};
  }
};

// Validates each entry of a step's list of reusables and checks it against the earlier ones.
template <class T, class Key, class Prop>
void ValidateStepReusables(const support::Context& ctx, std::vector<std::shared_ptr<Reusable<T>>>& list, Opts opts,
                           DuplicateCheck dup, const Key& key, const core::Step& c, const Prop& prop, Errors& out) {
  // `dup` arrives by value, so each list starts with empty sets. The index is needed because a
  // duplicate is placed at its own entry and not at the list as a whole.
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (!list[k]) continue;
    // An entry's own findings come before its duplicate finding, and a faulty entry still takes
    // part in the comparison.
    Append(out, list[k]->Validate(ctx, opts));
    if (support::Error cause = dup.Check(*list[k], key))
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey, std::move(cause), c, prop,
                                     static_cast<int>(k)));
  }
}

// For the lists of a workflow: each entry is validated, with no comparison between entries. Null
// entries are skipped.
template <class T>
void ValidateReusables(const support::Context& ctx, std::vector<std::shared_ptr<Reusable<T>>>& list, Opts opts,
                       Errors& out) {
  for (const auto& r : list)
    if (r) Append(out, r->Validate(ctx, opts));
}

// The checks of a component reference once it names one of the three maps: the map must be of
// the reusable's own kind, exist and hold the name; the component found is validated with the
// reusable's options.
template <class M>
Errors validateComponentReference(const support::Context& ctx, std::string_view componentType,
                                  std::string_view referenceType, const std::string& name, const std::shared_ptr<M>& map,
                                  const expression::Expression& reference, const NodePtr& node, Opts opts) {
  // Messages begin with the label of the expected type, not of the type the reference names.
  const std::string label = componentTypeToReusableType(componentType);
  auto finding = [&](std::string_view rule, support::Error cause) {
    return Errors{v::NewNodeError(v::SeverityError, rule, std::move(cause), node)};
  };
  // Tested before the lookup: a reference to `successActions` in a list of parameters is a type
  // mismatch, whether or not that component exists.
  if (referenceType != componentType)
    return finding(v::RuleValidationTypeMismatch,
                   support::Errorf("`%s`.reference expected a `%s` reference got `%s`", label,
                                   std::string(componentType), std::string(referenceType)));
  // A document without components arrives here as a null map too, so both cases give the same
  // finding.
  if (!map)
    return finding(v::RuleValidationInvalidReference,
                   support::Errorf("`%s`.reference to missing component `%s`, components.`%s` not present", label,
                                   reference.str(), std::string(referenceType)));
  auto component = map->Get(name);
  // `second` tells whether the name is in the map, `first` is the component itself. A name that
  // exists with a null component has nothing to validate and gives no finding.
  if (!component.second)
    return finding(v::RuleValidationInvalidReference,
                   support::Errorf("`%s`.reference to missing component `%s`, components.`%s`.`%s` not present", label,
                                   reference.str(), std::string(referenceType), name));
  if (!component.first) return {};
  // The component is validated again for each reference to it, now with the user's options. That
  // lets a parameter see its step and an action see its workflow, which the pass over the
  // components cannot offer.
  return component.first->Validate(ctx, opts);
}

// Goes from the expression to the component in stages, each relying on the one before: syntax,
// expression kind, number of parts, component kind, lookup. It therefore returns at the first
// failure, unlike most checks here that gather findings.
template <class T>
Errors validateReference(const support::Context& ctx, const Reusable<T>& r, const Arazzo& doc,
                         std::string_view componentType, Opts opts) {
  const auto* c = r.GetCore();
  const NodePtr root = c ? c->GetRootNode() : nullptr;
  // All findings about the reference share this node: the value of the reference field or, failing
  // that, the root of the object. It is null when there is no core.
  const NodePtr node = c ? c->Reference.GetValueNodeOrRoot(root) : nullptr;
  const std::string label = componentTypeToReusableType(componentType);
  auto finding = [&](std::string_view rule, support::Error cause) {
    return Errors{v::NewNodeError(v::SeverityError, rule, std::move(cause), node)};
  };
  // Precondition: the caller has tested that the reference is set.
  const expression::Expression& ref = *r.Reference;
  if (support::Error err = ref.Validate())
    return finding(v::RuleValidationInvalidSyntax, support::Errorf("`%s`.reference is invalid: %w", label, err));
  auto parts = ref.GetParts();
  if (parts.Type != expression::ExpressionTypeComponents)
    return finding(v::RuleValidationInvalidSyntax,
                   support::Errorf("`%s`.reference must be a components expression, got `%s`", label, parts.Type.str()));
  // The three parts are the components prefix, the kind and the name. With the prefix confirmed
  // above, the kind sits in Reference and the name must be the single entry of Parts, which makes
  // reading Parts[0] below valid.
  if (parts.Reference.empty() || parts.Parts.size() != 1)
    return finding(v::RuleValidationInvalidSyntax,
                   support::Errorf("`%s`.reference must be a components expression with 3 parts, got `%s`", label,
                                   ref.str()));
  const Components* comps = doc.Components.get();
  const std::string& kind = parts.Reference;
  const std::string& name = parts.Parts[0];
  // Each branch picks a map of a different C++ type, so the choice has to be written out and
  // cannot be a table lookup. The kind is passed along to be compared with the type the list
  // expects.
  if (kind == "parameters")
    return validateComponentReference(ctx, componentType, kind, name, comps ? comps->Parameters : nullptr, ref, node, opts);
  if (kind == "failureActions")
    return validateComponentReference(ctx, componentType, kind, name, comps ? comps->FailureActions : nullptr, ref, node,
                                      opts);
  if (kind == "successActions")
    return validateComponentReference(ctx, componentType, kind, name, comps ? comps->SuccessActions : nullptr, ref, node,
                                      opts);
  return finding(
      v::RuleValidationInvalidReference,
      support::Errorf("reference to `%s` is not valid, valid components are [parameters, successActions, failureActions]",
                      kind));
}

}  // namespace

// Maps the name of a components map to the label used in messages. Other names give an empty
// string.
std::string componentTypeToReusableType(std::string_view componentType) {
  if (componentType == "parameters") return "reusableParameter";
  if (componentType == "successActions") return "reusableSuccessAction";
  if (componentType == "failureActions") return "reusableFailureAction";
  return {};
}

// Needs the document in the options, since a reference can be resolved only against its
// components. A reference takes precedence: when both are set, the inline object is not validated
// here.
template <class T>
std::vector<support::Error> Reusable<T>::Validate(const support::Context& ctx, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Arazzo* doc = v::GetContextObject<Arazzo>(options);
  if (!doc) return MissingContext("an Arazzo object", "Reusable Object");
  Errors out;
  const std::string componentType = typeToComponentType<T>();
  const auto* c = this->GetCore();
  // A value overrides what a referenced parameter holds; actions have no such thing, so there it
  // is reported and the remaining checks still run.
  if (componentType != "parameters" && Value && c)
    out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                     support::Errorf("reusableParameter.value is not allowed when object is not a parameter"), *c, c->Value));
  if (Reference) Append(out, validateReference(ctx, *this, *doc, componentType, opts));
  else if (Object) Append(out, Object->Validate(ctx, opts));
  SetValidFlag(*this, out);
  return out;
}
// The template body lives in this source file, so each type used elsewhere must be instantiated
// here. A new kind of reusable needs its own line.
template std::vector<support::Error> Reusable<Parameter>::Validate(const support::Context&, Opts);
template std::vector<support::Error> Reusable<SuccessAction>::Validate(const support::Context&, Opts);
template std::vector<support::Error> Reusable<FailureAction>::Validate(const support::Context&, Opts);

// Reports a field that is present but empty. A field that is absent produces no finding in this
// check.
std::vector<support::Error> Info::Validate(const support::Context&, Opts) {
  Errors out;
  if (const core::Info* c = GetCore()) {
    if (c->Title.Present && Title.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.title` is required"), *c, c->Title));
    if (c->Version.Present && Version.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.version` is required"), *c, c->Version));
  }
  SetValidFlag(*this, out);
  return out;
}

// Looks at one source by itself; that names differ between sources is checked by Arazzo::Validate,
// which sees the whole list.
std::vector<support::Error> SourceDescription::Validate(const support::Context&, Opts) {
  Errors out;
  if (const core::SourceDescription* c = GetCore()) {
    if (c->Name.Present && Name.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.name is required"), *c, c->Name));
    if (c->URL.Present) {
      // An empty url gets the required finding alone, since the format check would accept empty
      // text.
      if (URL.empty()) {
        out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.url is required"), *c, c->URL));
      } else if (support::Error err = ParseURIReference(URL)) {
        out.push_back(At(v::RuleValidationInvalidFormat,
                         support::Errorf("sourceDescription.url is not a valid url/uri according to RFC 3986: %w", err),
                         *c, c->URL));
      }
    }
    // Not tied to the field being present, so an empty type is reported just like an unknown one.
    if (Type.str() != SourceDescriptionTypeOpenAPI && Type.str() != SourceDescriptionTypeArazzo)
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("sourceDescription.type must be one of [`%s`]", "openapi, arazzo"), *c, c->Type));
  }
  SetValidFlag(*this, out);
  return out;
}

// What is demanded of `in` depends on where the parameter is used, which is read from the step in
// the options. No step is a normal case here and not an error.
std::vector<support::Error> Parameter::Validate(const support::Context&, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Step* step = v::GetContextObject<Step>(options);
  Errors out;
  if (const core::Parameter* c = GetCore()) {
    if (c->Name.Present && Name.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("parameter fieldname is required"), *c, c->Name));
    const std::string in = In ? In->str() : std::string();
    if (in != InPath && in != InQuery && in != InHeader && in != InCookie) {
      // An empty `in` is a fault only inside a step that does not call a workflow. A component
      // parameter without `in` passes in the components pass, but is reported when such a step
      // refers to it, because the step then travels in the options.
      if (in.empty()) {
        if (step && !step->WorkflowID)
          out.push_back(At(v::RuleValidationRequiredField,
                           support::Errorf("parameter.in is required within a step when workflowId is not set"), *c,
                           c->In));
      } else {
        out.push_back(At(v::RuleValidationAllowedValues,
                         support::Errorf("parameter.in must be one of [`%s`] but was `%s`", "path, query, header, cookie",
                                         in),
                         *c, c->In));
      }
    }
    if (c->Value.Present && !Value) {
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`parameter.value` is required"), *c, c->Value));
    } else if (Value) {
      // There are three outcomes: decoding fails and is reported, the value is an expression whose
      // syntax is checked, or it is a plain value and is accepted as it is.
      auto ve = expression::GetValueOrExpressionValue(Value);
      if (!ve)
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", ve.error().Message()), *c, c->Value));
      else if (ve->Expression)
        if (support::Error err = ve->Expression->Validate())
          out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", err.Message()), *c, c->Value));
    }
  }
  SetValidFlag(*this, out);
  return out;
}

std::vector<support::Error> PayloadReplacement::Validate(const support::Context&, Opts) {
  Errors out;
  if (const core::PayloadReplacement* c = GetCore()) {
    if (c->Target.Present && Target.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("payloadReplacement.target is required"), *c,
                       c->Target));
    if (support::Error err = Target.Validate())
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("payloadReplacement.target is invalid: %w", err),
                       *c, c->Target));
    // Present without a value is reported as missing. Otherwise a value, if there is one, goes
    // through the same decoding as a parameter's value.
    if (c->Value.Present && !Value) {
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("payloadReplacement.value is required"), *c,
                       c->Value));
    } else if (Value) {
      auto ve = expression::GetValueOrExpressionValue(Value);
      // Folds the decoding failure and the expression's syntax error into one variable, so both
      // are reported with the same wording. A plain value leaves it empty.
      support::Error err = !ve ? ve.error() : ve->Expression ? ve->Expression->Validate() : support::Error();
      if (err)
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("payloadReplacement.value is invalid: %w", err),
                         *c, c->Value));
    }
  }
  SetValidFlag(*this, out);
  return out;
}

// Both fields are optional, so leaving them out is no finding. Replacements are validated even
// when the object has no core.
std::vector<support::Error> RequestBody::Validate(const support::Context& ctx, Opts opts) {
  Errors out;
  if (const core::RequestBody* c = GetCore()) {
    if (ContentType)
      if (support::Error err = ParseMediaType(*ContentType))
        out.push_back(At(v::RuleValidationInvalidFormat, support::Errorf("requestBody.contentType is not valid: %w", err),
                         *c, c->ContentType));
    // A payload that does not decode is not reported here.
    if (Payload)
      if (auto ve = expression::GetValueOrExpressionValue(Payload); ve && ve->Expression)
        if (support::Error err = ve->Expression->Validate())
          out.push_back(At(v::RuleValidationInvalidSyntax,
                           support::Errorf("requestBody.payload expression is not valid: %w", err), *c, c->Payload));
  }
  for (const auto& r : Replacements)
    if (r) Append(out, r->Validate(ctx, opts));
  SetValidFlag(*this, out);
  return out;
}

// The document is required because a goto target is looked up in it. The enclosing workflow is
// optional and is null for a component action.
std::vector<support::Error> SuccessAction::Validate(const support::Context& ctx, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Arazzo* doc = v::GetContextObject<Arazzo>(options);
  if (!doc) return MissingContext("an Arazzo object", "SuccessAction");
  Errors out;
  if (const core::SuccessAction* c = GetCore()) {
    if (c->Name.Present && Name.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("successAction.name is required"), *c, c->Name));
    // Ending takes no target, so each target given is reported at its own field. A goto hands both
    // to the shared target check, which demands exactly one.
    if (Type.str() == ActionTypeEnd) {
      if (WorkflowID)
        out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                         support::Errorf("successAction.workflowId is not allowed when type: end is specified"), *c,
                         c->WorkflowID));
      if (StepID)
        out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                         support::Errorf("successAction.stepId is not allowed when type: end is specified"), *c,
                         c->StepID));
    } else if (Type.str() == ActionTypeGoto) {
      // The node of workflowId serves for findings about stepId as well. If workflowId is absent,
      // the root node of the action takes its place.
      Append(out, validationActionWorkflowIDAndStepID(
                      ctx,
                      {"successAction", WorkflowID, c->WorkflowID.GetValueNodeOrRoot(c->GetRootNode()), StepID, *doc,
                       v::GetContextObject<Workflow>(options), true},
                      opts));
    } else {
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("successAction.type must be one of [`%s`]", "end, goto"), *c, c->Type));
    }
  }
  // Criteria are checked whatever the action's type, even when that type is unknown.
  ValidateCriteria(Criteria, opts, out);
  SetValidFlag(*this, out);
  return out;
}

// Works like SuccessAction with a third type, retry, and two fields of its own. Which of target,
// retryAfter and retryLimit are allowed depends on the type.
std::vector<support::Error> FailureAction::Validate(const support::Context& ctx, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Arazzo* doc = v::GetContextObject<Arazzo>(options);
  if (!doc) return MissingContext("an Arazzo object", "FailureAction");
  Errors out;
  if (const core::FailureAction* c = GetCore()) {
    if (c->Name.Present && Name.empty())
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("failureAction.name is required"), *c, c->Name));
    // Reports a field that is set although the type rules it out. `prop` is generic because the
    // fields differ in type, and it places the finding at the offending field.
    auto notAllowed = [&](bool present, std::string_view field, std::string_view type, const auto& prop) {
      if (present)
        out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                         support::Errorf("failureAction.%s is not allowed when type: %s is specified", std::string(field),
                                         std::string(type)),
                         *c, prop));
    };
    // Goto and retry share the target check and differ only in whether a target must be given.
    auto targets = [&](bool required) {
      Append(out, validationActionWorkflowIDAndStepID(
                      ctx,
                      {"failureAction", WorkflowID, c->WorkflowID.GetValueNodeOrRoot(c->GetRootNode()), StepID, *doc,
                       v::GetContextObject<Workflow>(options), required},
                      opts));
    };
    const std::string& type = Type.str();
    if (type == ActionTypeEnd) {
      notAllowed(WorkflowID.has_value(), "workflowId", "end", c->WorkflowID);
      notAllowed(StepID.has_value(), "stepId", "end", c->StepID);
      notAllowed(RetryAfter.has_value(), "retryAfter", "end", c->RetryAfter);
      notAllowed(RetryLimit.has_value(), "retryLimit", "end", c->RetryLimit);
    } else if (type == ActionTypeGoto) {
      targets(true);
      notAllowed(RetryAfter.has_value(), "retryAfter", "goto", c->RetryAfter);
      notAllowed(RetryLimit.has_value(), "retryLimit", "goto", c->RetryLimit);
    } else if (type == ActionTypeRetry) {
      // A retry may name a workflow or a step, though not both, or leave out the two of them. Zero
      // is accepted for retryAfter and retryLimit; -1 is reported.
      targets(false);
      // NaN compares false: it is not reported.
      if (RetryAfter && *RetryAfter < 0)
        out.push_back(At(v::RuleValidationAllowedValues,
                         support::Errorf("failureAction.retryAfter must be greater than or equal to 0"), *c,
                         c->RetryAfter));
      if (RetryLimit && *RetryLimit < 0)
        out.push_back(At(v::RuleValidationAllowedValues,
                         support::Errorf("failureAction.retryLimit must be greater than or equal to 0"), *c,
                         c->RetryLimit));
    } else {
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("failureAction.type must be one of [`%s`]", "end, goto, retry"), *c, c->Type));
    }
  }
  ValidateCriteria(Criteria, opts, out);
  SetValidFlag(*this, out);
  return out;
}

// Needs the document for sources and workflows, and the enclosing workflow for the uniqueness of
// the step id. It must therefore be called with the options built by Workflow::Validate, or with
// equivalent ones.
std::vector<support::Error> Step::Validate(const support::Context& ctx, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Arazzo* doc = v::GetContextObject<Arazzo>(options);
  if (!doc) return MissingContext("an Arazzo object", "Step");
  const Workflow* wf = v::GetContextObject<Workflow>(options);
  if (!wf) return MissingContext("a Workflow object", "Step");
  // Adds this step to the options for everything below it, which is how a parameter learns whether
  // `in` is required. The object must stay alive as long as the nested calls use it.
  const v::OptionsWith inner(opts, {v::WithContextObject(this)});
  Errors out;
  const core::Step* c = GetCore();
  if (!c) return out;
  if (c->StepID.Present && StepID.empty()) {
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("step.stepId is required"), *c, c->StepID));
  } else if (!StepID.empty()) {
    if (!RE2::FullMatch(StepID, StepIDPattern()))
      out.push_back(At(v::RuleValidationInvalidFormat,
                       support::Errorf("step.stepId must be a valid name [`%s`]: `%s`", std::string(kStepIDPattern),
                                       StepID),
                       *c, c->StepID));
    // The count includes this step, so 1 is the normal result and 2 the first duplicate. Each step
    // sharing the id reports it: three steps with one id give three findings, each saying 3. Empty
    // ids do not get here.
    int same = 0;
    for (const auto& s : wf->Steps) same += s && s->StepID == StepID;
    if (same >= 2)
      out.push_back(At(v::RuleValidationDuplicateKey,
                       support::Errorf("step.stepId must be unique within the workflow, found `%d` steps with the same stepId",
                                       same),
                       *c, c->StepID));
  }
  // Each has_value() adds 0 or 1. An operationId together with a workflowId makes 2 and is
  // reported as exclusive; 0 is reported as missing. Neither finding belongs to a single field, so
  // both point at the root node of the step.
  const int targets = OperationID.has_value() + OperationPath.has_value() + WorkflowID.has_value();
  if (targets == 0)
    out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationRequiredField,
                                  support::Errorf("step at least one of operationId, operationPath or workflowId fields must be set"),
                                  c->GetRootNode()));
  else if (targets > 1)
    out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationMutuallyExclusiveFields,
                                  support::Errorf("step only one of operationId, operationPath or workflowId can be set"),
                                  c->GetRootNode()));
  if (OperationID) {
    // A plain operationId does not say which source it belongs to. With at most one OpenAPI source
    // there is no doubt and it is accepted; from two on it must be an expression naming the
    // source. Arazzo sources do not count.
    int openapi_sources = 0;
    for (const auto& sd : doc->SourceDescriptions) openapi_sources += sd && sd->Type.str() == SourceDescriptionTypeOpenAPI;
    if (OperationID->IsExpression())
      CheckSourceExpression(*doc, *OperationID, "step.operationId", "referencing sourceDescription",
                            AtField(*c, c->OperationID), out);
    else if (openapi_sources > 1)
      out.push_back(At(v::RuleValidationInvalidSyntax,
                       support::Errorf("step.operationId must be a valid expression if there are multiple OpenAPI source descriptions"),
                       *c, c->OperationID));
  }
  if (OperationPath) {
    CheckSourceExpression(*doc, *OperationPath, "step.operationPath", "referencing sourceDescription",
                          AtField(*c, c->OperationPath), out);
    // Beyond naming a source, the path must have `url` as its single part and carry a JSON pointer
    // to the operation. Each shortfall has its own finding, in addition to those of the source
    // check.
    auto parts = OperationPath->GetParts();
    if (parts.Parts.size() != 1 || parts.Parts[0] != "url")
      out.push_back(At(v::RuleValidationInvalidSyntax,
                       support::Errorf("step.operationPath must reference the url of a sourceDescription"), *c,
                       c->OperationPath));
    if (parts.JSONPointer.empty())
      out.push_back(At(v::RuleValidationRequiredField,
                       support::Errorf("step.operationPath must contain a json pointer to the operation path within the sourceDescription"),
                       *c, c->OperationPath));
  }
  if (WorkflowID) {
    // An expression refers to a workflow of another source, a plain id to one in this document.
    // Only the plain id can be looked up here.
    if (WorkflowID->IsExpression())
      CheckSourceExpression(*doc, *WorkflowID, "step.workflowId", "referencing sourceDescription",
                            AtField(*c, c->WorkflowID), out);
    else if (!Find(doc->Workflows, WorkflowID->str()))
      out.push_back(At(v::RuleValidationInvalidReference,
                       support::Errorf("step.workflowId referencing workflow `%s` not found", WorkflowID->str()), *c,
                       c->WorkflowID));
  }
  // The braces build the duplicate check: list name, entry name, and the name of the second key
  // part, all used in messages. A missing `in` counts as an empty string, so two inline parameters
  // with the same name and no `in` are duplicates.
  ValidateStepReusables(ctx, Parameters, inner, {"parameters", "parameter", "in"},
                        [](const Parameter& p) { return std::pair(p.Name, p.In ? p.In->str() : std::string()); }, *c,
                        c->Parameters, out);
  // The body is still validated when a workflowId rules it out, so its own mistakes are reported
  // at once.
  if (RequestBody) {
    if (WorkflowID)
      out.push_back(At(v::RuleValidationMutuallyExclusiveFields,
                       support::Errorf("step.requestBody should not be set when workflowId is set"), *c, c->RequestBody));
    Append(out, RequestBody->Validate(ctx, inner));
  }
  for (const auto& crit : SuccessCriteria)
    if (crit) Append(out, crit->Validate(inner));
  // Actions are identified by name and type: `next` of type goto and `next` of type end may stand
  // side by side.
  ValidateStepReusables(ctx, OnSuccess, inner, {"onSuccess", "successAction", "type"},
                        [](const SuccessAction& a) { return std::pair(a.Name, a.Type.str()); }, *c, c->OnSuccess, out);
  ValidateStepReusables(ctx, OnFailure, inner, {"onFailure", "failureAction", "type"},
                        [](const FailureAction& a) { return std::pair(a.Name, a.Type.str()); }, *c, c->OnFailure, out);
  CheckOutputs("step", Outputs, *c, c->Outputs, out);
  SetValidFlag(*this, out);
  return out;
}

// Needs the document to resolve dependsOn. The uniqueness of the workflow id is checked by
// Arazzo::Validate.
std::vector<support::Error> Workflow::Validate(const support::Context& ctx, Opts opts) {
  const v::Options options = v::MakeOptions(opts);
  const Arazzo* doc = v::GetContextObject<Arazzo>(options);
  if (!doc) return MissingContext("an Arazzo object", "Workflow");
  // Adds this workflow for everything nested in it. Steps refuse to run without it, and actions
  // look up their stepId in it.
  const v::OptionsWith inner(opts, {v::WithContextObject(this)});
  Errors out;
  const core::Workflow* c = GetCore();
  if (!c) return out;
  if (c->WorkflowID.Present && WorkflowID.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("workflow.workflowId is required"), *c, c->WorkflowID));
  if (Inputs) Append(out, Inputs->Validate(ctx, inner));
  for (std::size_t i = 0; i < DependsOn.size(); ++i) {
    const auto& dep = DependsOn[i];
    // Built anew for each entry so that findings carry the index of that entry. It refers to the
    // loop variable and must not be kept past the iteration.
    Report at_entry = [&](std::string_view rule, support::Error cause) {
      return v::NewSliceError(v::SeverityError, rule, std::move(cause), *c, c->DependsOn, static_cast<int>(i));
    };
    if (dep.IsExpression())
      CheckSourceExpression(*doc, dep, "workflow.dependsOn", "sourceDescription", at_entry, out);
    else if (!Find(doc->Workflows, dep.str()))
      out.push_back(at_entry(v::RuleValidationInvalidReference,
                             support::Errorf("workflow.dependsOn workflowId `%s` not found", dep.str())));
  }
  for (const auto& step : Steps)
    if (step) Append(out, step->Validate(ctx, inner));
  // These lists belong to the workflow itself, so their entries see the workflow but no step. An
  // inline parameter here may therefore leave out `in`.
  ValidateReusables(ctx, SuccessActions, inner, out);
  ValidateReusables(ctx, FailureActions, inner, out);
  CheckOutputs("workflow", Outputs, *c, c->Outputs, out);
  ValidateReusables(ctx, Parameters, inner, out);
  SetValidFlag(*this, out);
  return out;
}

namespace {
// The key check of one components map, then each entry's own validation (a schema with the
// options as received, any other component with a `componentKey` naming it).
template <class Map, class Prop>
void ValidateComponentMap(const support::Context& ctx, std::string_view name, const std::shared_ptr<Map>& map,
                          const core::Components& c, const Prop& prop, Opts opts, Errors& out) {
  if (!map) return;
  map->All()([&](const std::string& key, const auto& value) {
    // A badly formed key does not stop the entry's own validation below.
    if (!RE2::FullMatch(key, ComponentKeyPattern()))
      out.push_back(v::NewMapKeyError(v::SeverityError, v::RuleValidationInvalidFormat,
                                      support::Errorf("components.%s key must be a valid key [`%s`]: `%s`",
                                                      std::string(name), std::string(kComponentKeyPattern), key),
                                      c, prop, key));
    // Ends just this entry; the remaining entries are still visited.
    if (!value) return true;
    // Decided at compile time, because the map types differ in what they hold. The key object is
    // created for each entry and handed over as a shared pointer, so the options share ownership
    // of it and it can outlive this statement's local names.
    if constexpr (std::is_same_v<Map, jsonschema::oas3::JSONSchemaMap>)
      Append(out, value->Validate(ctx, opts));
    else
      Append(out, value->Validate(ctx, v::OptionsWith(opts, {v::WithContextObject(std::make_shared<const componentKey>(
                                                                 componentKey{key}))})));
    return true;
  });
}
}  // namespace

// The maps are independent of one another. The name passed with each one appears in the message
// about a bad key.
std::vector<support::Error> Components::Validate(const support::Context& ctx, Opts opts) {
  Errors out;
  if (const core::Components* c = GetCore()) {
    ValidateComponentMap(ctx, "inputs", Inputs, *c, c->Inputs, opts, out);
    ValidateComponentMap(ctx, "parameters", Parameters, *c, c->Parameters, opts, out);
    ValidateComponentMap(ctx, "successActions", SuccessActions, *c, c->SuccessActions, opts, out);
    ValidateComponentMap(ctx, "failureActions", FailureActions, *c, c->FailureActions, opts, out);
  }
  SetValidFlag(*this, out);
  return out;
}

// Entry point for a whole document. It prepares the shared context, checks the version, then goes
// through info, sources, workflows and components, gathering findings in that order without
// stopping at the first.
std::vector<support::Error> Arazzo::Validate(const support::Context& ctx, Opts opts) {
  const jsonschema::oas3::ParentDocumentVersion docVersion{std::nullopt, this->Arazzo};
  // Collected before the components are reached, because a component action needs to know which
  // workflows refer to it. Doing it here spares a walk of the document for each such action.
  const actionUsers users = FindActionUsers(ctx, *this);
  // The version and the action users are passed as pointers to locals of this function, so they
  // must be declared before `inner` and live until the nested calls are done. The cast supplies
  // the pointer to const that nested objects look up.
  const v::OptionsWith inner(opts, {v::WithContextObject(static_cast<const arazzo::Arazzo*>(this)),
                                    v::WithContextObject(&docVersion), v::WithContextObject(&users)});
  Errors out;
  const core::Arazzo* c = GetCore();
  if (!c) return out;
  // An unreadable version gives the format finding alone, as there is nothing to compare with the
  // bounds. Neither outcome stops the remaining checks.
  if (auto ver = version::Parse(this->Arazzo); !ver) {
    out.push_back(At(v::RuleValidationInvalidFormat,
                     support::Errorf("arazzo.version is invalid `%s`: %w", this->Arazzo, ver.error()), *c, c->Arazzo));
  } else if (*ver < *version::Parse(kMinVersion) || *ver > *version::Parse(kMaxVersion)) {
    out.push_back(At(v::RuleValidationSupportedVersion,
                     support::Errorf("arazzo.version only Arazzo versions between `%s` and `%s` are supported",
                                     std::string(kMinVersion), std::string(kMaxVersion)),
                     *c, c->Arazzo));
  }
  Append(out, Info.Validate(ctx, inner));
  std::set<std::string> names;
  for (std::size_t i = 0; i < SourceDescriptions.size(); ++i) {
    const auto& sd = SourceDescriptions[i];
    if (!sd) continue;
    Append(out, sd->Validate(ctx, inner));
    // insert() fails when the name is already there, so the first source of a name passes and each
    // later one is reported at its index. Names `a`, `b`, `a` give one finding, at index 2.
    if (!names.insert(sd->Name).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("sourceDescription.name `%s` is not unique", sd->Name), *c,
                                     c->SourceDescriptions, static_cast<int>(i)));
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < Workflows.size(); ++i) {
    const auto& wf = Workflows[i];
    if (!wf) continue;
    // The workflow is validated first, so its own findings precede the one about a repeated id.
    // Empty ids take part too: a second empty one counts as a repetition.
    Append(out, wf->Validate(ctx, inner));
    if (!ids.insert(wf->WorkflowID).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("workflow.workflowId `%s` is not unique", wf->WorkflowID), *c,
                                     c->Workflows, static_cast<int>(i)));
  }
  // Validated with the document's options, which hold no workflow. That is what sends the stepId
  // of a component action through the list of workflows using it.
  if (Components) Append(out, Components->Validate(ctx, inner));
  SetValidFlag(*this, out);
  return out;
}

}  // namespace openapi::arazzo
