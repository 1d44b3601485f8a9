// Validation of single objects with the context objects their callers pass, valid flags, the
// order of a step's checks, input schemas and component references.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "openapi/arazzo/arazzo.h"
#include "openapi/validation/validation.h"

namespace openapi::arazzo {
namespace {

namespace v = validation;

// Parses without running validation, so a test can call Validate itself, on one object and with
// the context objects it picks. A failed load is recorded with EXPECT and gives a null pointer,
// because ASSERT cannot be used in a function that returns a value; callers therefore need their
// own ASSERT_TRUE before they dereference the result.
std::shared_ptr<Arazzo> LoadUnchecked(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto loaded = Unmarshal(support::Context(), in, {WithSkipValidation()});
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(loaded) << loaded.error().Message();
  return loaded ? loaded->document : nullptr;
}

// Parses with the default options, under which Unmarshal validates as well and hands back the
// findings beside the document. A failed load gives an empty list, which would equal an expected
// empty list, but the EXPECT_TRUE has already failed the test by then.
std::vector<support::Error> LoadFindings(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto loaded = Unmarshal(support::Context(), in);
  EXPECT_TRUE(loaded) << loaded.error().Message();
  return loaded ? loaded->findings : std::vector<support::Error>{};
}

// Turns findings into their full message text, keeping their order, so that one vector comparison
// checks position, severity, rule, wording and order together.
std::vector<std::string> Texts(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Message());
  return out;
}

constexpr std::string_view kContextDoc = R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: api, url: api.yaml, type: openapi}]
workflows:
  - workflowId: w
    steps:
      - stepId: s
        operationId: o
        parameters:
          - {name: p, value: 1}
          - reference: $components.parameters.bad
        onSuccess:
          - {name: a, type: goto, stepId: s}
      - stepId: t
        workflowId: w
        parameters:
          - {name: q, value: 1}
components:
  parameters:
    bad: {name: '', in: query, value: 1}
  successActions:
    jump: {name: jump, type: goto, stepId: t}
  failureActions:
    jump: {name: jump, type: end}
)";

// Calls Validate on objects directly, leaving out what a caller higher up would pass. Each call
// must return exactly one error that names the absent object, instead of checking part of the
// object or dereferencing null.
TEST(ArazzoValidate, ObjectsNeedTheirContextObjects) {
  auto doc = LoadUnchecked(kContextDoc);
  ASSERT_TRUE(doc);
  Workflow& wf = *doc->Workflows[0];
  Step& step = *wf.Steps[0];
  // The cast makes the option hold a pointer to const Arazzo, the form used for each document
  // passed in these tests. It is a raw pointer into `doc`, so `doc` has to outlive the options.
  const std::vector<v::Option> only_doc = {v::WithContextObject(static_cast<const Arazzo*>(doc.get()))};
  // Checks that there is a single error and returns its text. It uses EXPECT since an ASSERT would
  // need a void return type, and so it has to guard the access to errs[0] itself when the list is
  // empty.
  auto one = [](std::vector<support::Error> errs) {
    EXPECT_EQ(errs.size(), 1u);
    if (!errs.empty()) {
      // A missing context object is a mistake of the calling code and not a finding about the
      // text, so the error is not a validation error and its message has no [line:column] prefix.
      EXPECT_EQ(support::As<v::Error>(errs[0]), nullptr);  // a plain error
    }
    return errs.empty() ? std::string() : errs[0].Message();
  };
  const support::Context ctx;
  EXPECT_EQ(one(wf.Validate(ctx)), "an Arazzo object must be passed via validation options to validate a Workflow");
  EXPECT_EQ(one(step.Validate(ctx)), "an Arazzo object must be passed via validation options to validate a Step");
  // With the document supplied, the step gets past its first requirement and stops at the second,
  // which shows that the Arazzo object is asked for before the Workflow.
  EXPECT_EQ(one(step.Validate(ctx, only_doc)), "a Workflow object must be passed via validation options to validate a Step");
  EXPECT_EQ(one(step.OnSuccess[0]->Object->Validate(ctx)),
            "an Arazzo object must be passed via validation options to validate a SuccessAction");
  EXPECT_EQ(one(doc->Components->FailureActions->GetOrZero("jump")->Validate(ctx)),
            "an Arazzo object must be passed via validation options to validate a FailureAction");
  // Set by hand so that the check after the call can tell a flag that was not touched from one
  // that Validate cleared.
  step.Parameters[1]->Valid = true;
  EXPECT_EQ(one(step.Parameters[1]->Validate(ctx)),
            "an Arazzo object must be passed via validation options to validate a Reusable Object");
  EXPECT_TRUE(step.Parameters[1]->Valid);  // left alone without a document
}

// Validates the same objects several times with different context objects. The YAML stays the same
// throughout, so a change in the findings comes from the options alone.
TEST(ArazzoValidate, ContextObjectsDecideParameterAndActionChecks) {
  auto doc = LoadUnchecked(kContextDoc);
  ASSERT_TRUE(doc);
  const support::Context ctx;
  Workflow& wf = *doc->Workflows[0];
  const Arazzo* d = doc.get();
  Parameter& p = *wf.Steps[0]->Parameters[0]->Object;
  // Without a step nothing asks for `in`; inside a step that calls no workflow it is required.
  EXPECT_TRUE(p.Validate(ctx).empty());
  EXPECT_TRUE(p.Valid);
  // Step `s` has an operationId and no workflowId, so its parameters must say where they go. The
  // finding points at the opening brace of `p`, at 10:13, since there is no `in` value to point
  // at.
  const std::vector<v::Option> in_step = {v::WithContextObject(static_cast<const Step*>(wf.Steps[0].get()))};
  EXPECT_EQ(Texts(p.Validate(ctx, in_step)),
            (std::vector<std::string>{
                "[10:13] error validation-required-field parameter.in is required within a step when workflowId is not set"}));
  // The flag was true after the call without a step, so each Validate call sets it anew; it
  // reflects the latest context and not a lasting property of the parameter.
  EXPECT_FALSE(p.Valid);
  // Step `t` calls workflow `w`, and `q` has no `in` either, yet nothing is reported.
  const std::vector<v::Option> in_workflow_step = {v::WithContextObject(static_cast<const Step*>(wf.Steps[1].get()))};
  EXPECT_TRUE(wf.Steps[1]->Parameters[0]->Object->Validate(ctx, in_workflow_step).empty());

  // A component action with a step id, validated on its own: its key decides which steps count.
  SuccessAction& jump = *doc->Components->SuccessActions->GetOrZero("jump");
  // The key stands in for the place of the action under components. With `jump` as key, only
  // workflows with a step that refers to that success action are searched for `t`. No step does,
  // so `t` is reported as missing although workflow `w` has a step of that name.
  const std::vector<v::Option> as_component = {v::WithContextObject(d),
                                               v::WithContextObject(std::make_shared<const componentKey>(componentKey{"jump"}))};
  EXPECT_EQ(Texts(jump.Validate(ctx, as_component)),
            (std::vector<std::string>{"[22:11] error validation-invalid-reference `successAction`.stepId value `t` does not "
                                      "exist in any parent workflows"}));
  // Inside a workflow the step is looked up there instead.
  const std::vector<v::Option> in_wf = {v::WithContextObject(d), v::WithContextObject(static_cast<const Workflow*>(&wf))};
  EXPECT_TRUE(jump.Validate(ctx, in_wf).empty());
  // No workflow and no key: the step id is not checked.
  EXPECT_TRUE(jump.Validate(ctx, std::vector<v::Option>{v::WithContextObject(d)}).empty());
}

// Both actions share the key `again` and the target `retry`, so a search that matched on the key
// alone would accept both. Only the failure action is reached from a step of `w`, where `retry`
// exists; the single finding is for the success action, whose mapping opens at 15:12.
TEST(ArazzoValidate, ComponentUseCountsOnlyListsOfItsKind) {
  // The failure action `again` is used through onFailure; the success action of the same name
  // is used by no step, so its step id is not found anywhere.
  constexpr std::string_view kText = R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: api, url: api.yaml, type: openapi}]
workflows:
  - workflowId: w
    steps:
      - stepId: s
        operationId: o
        onFailure:
          - reference: $components.failureActions.again
      - stepId: retry
        operationId: o
components:
  successActions:
    again: {name: again, type: goto, stepId: retry}
  failureActions:
    again: {name: again, type: goto, stepId: retry}
)";
  EXPECT_EQ(Texts(LoadFindings(kText)),
            (std::vector<std::string>{"[15:12] error validation-invalid-reference `successAction`.stepId value `retry` does "
                                      "not exist in any parent workflows"}));
}

// Validating the whole document sets the flag on the objects inside it too. A finding clears the
// flag of the object that has it and of those that contain it, while siblings keep true.
TEST(ArazzoValidate, ValidFlagsFollowFindings) {
  auto doc = LoadUnchecked(kContextDoc);
  ASSERT_TRUE(doc);
  auto findings = doc->Validate(support::Context());
  EXPECT_FALSE(findings.empty());
  Workflow& wf = *doc->Workflows[0];
  // False here comes from below: step `s` has findings, which makes workflow `w` and then the
  // document invalid. Info and the source description have none of their own and stay valid.
  EXPECT_FALSE(doc->Valid);
  EXPECT_TRUE(doc->Info.Valid);
  EXPECT_TRUE(doc->SourceDescriptions[0]->Valid);
  EXPECT_FALSE(wf.Valid);
  EXPECT_FALSE(wf.Steps[0]->Valid);
  // Step `t` stays valid beside the failing `s`, because its parameter `q` needs no `in` in a step
  // that calls a workflow.
  EXPECT_TRUE(wf.Steps[1]->Valid);
  EXPECT_TRUE(wf.Steps[0]->OnSuccess[0]->Valid);
  EXPECT_FALSE(wf.Steps[0]->Parameters[1]->Valid);  // its component has an empty name
  EXPECT_FALSE(doc->Components->Valid);

  // The opposite case: without any finding the flag must be true from the document down to a
  // single criterion, so that false above cannot be just the initial value.
  auto clean = LoadUnchecked(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: api, url: api.yaml, type: openapi}]
workflows:
  - workflowId: w
    steps:
      - {stepId: s, operationId: o, successCriteria: [{condition: $statusCode == 200}]}
)");
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->Validate(support::Context()).empty());
  EXPECT_TRUE(clean->Valid);
  EXPECT_TRUE(clean->Workflows[0]->Valid);
  EXPECT_TRUE(clean->Workflows[0]->Steps[0]->SuccessCriteria[0]->Valid);
}

// Packs one or more faults into each part of a step and compares the whole list, so moving a check
// within the step's validation breaks this test even when the findings themselves stay the same.
TEST(ArazzoValidate, StepChecksRunInOrder) {
  auto doc = LoadUnchecked(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: api, url: api.yaml, type: openapi}]
workflows:
  - workflowId: w
    steps:
      - stepId: s
        workflowId: w
        parameters:
          - {name: p, in: body, value: 1}
          - {name: p, in: body, value: 2}
        requestBody: {contentType: json}
        successCriteria:
          - condition: $statusCode =< 200
        onSuccess:
          - {name: a, type: retry}
        outputs:
          'a b': $response.body
)");
  ASSERT_TRUE(doc);
  Workflow& wf = *doc->Workflows[0];
  const std::vector<v::Option> opts = {v::WithContextObject(static_cast<const Arazzo*>(doc.get())),
                                       v::WithContextObject(static_cast<const Workflow*>(&wf))};
  // The list follows the checks and not the positions: for the second `p`, its own finding at
  // 11:27 comes before the duplicate at 11:13. The order is parameters, request body, success
  // criteria, success actions, outputs. A duplicate means equal name and `in` together, and only
  // the later one is reported. The request body is still checked after it is found to conflict
  // with workflowId, hence both 12:22 and 12:36.
  auto msgs = Texts(wf.Steps[0]->Validate(support::Context(), opts));
  EXPECT_EQ(msgs, (std::vector<std::string>{
                      "[10:27] error validation-allowed-values parameter.in must be one of [`path, query, header, cookie`] but was `body`",
                      "[11:27] error validation-allowed-values parameter.in must be one of [`path, query, header, cookie`] but was `body`",
                      "[11:13] error validation-duplicate-key step.parameters duplicate parameter found with name `p` and in `body`",
                      "[12:22] error validation-mutually-exclusive-fields step.requestBody should not be set when workflowId is set",
                      "[12:36] error validation-invalid-format requestBody.contentType is not valid: mime: expected slash after first token",
                      "[14:24] error validation-allowed-values operator must be one of [`<, <=, >, >=, ==, !=, !, &&, ||`]",
                      "[16:29] error validation-allowed-values successAction.type must be one of [`end, goto`]",
                      "[18:11] error validation-invalid-format step.outputs name must be a valid name [`^[a-zA-Z0-9\\.\\-_]+$`]: `a b`",
                  }));
}

// Covers both places where a schema can stand, a workflow's inputs and the inputs under
// components. It checks positions only, so the wording and number of schema findings may change
// without breaking it.
TEST(ArazzoValidate, InputSchemasAreValidated) {
  constexpr std::string_view kText = R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: api, url: api.yaml, type: openapi}]
workflows:
  - workflowId: w
    inputs:
      type: objekt
    steps:
      - {stepId: s, operationId: o}
components:
  inputs:
    pet:
      type: object
      required: nope
)";
  // What the schema checks report is theirs; here only where: the workflow's bad `type` and the
  // component's bad `required`.
  auto msgs = Texts(LoadFindings(kText));
  // The prefixes point at the faulty values, `objekt` at 7:13 and `nope` at 14:17. They exclude
  // each other, so each message adds to at most one counter, and the sum equals the total only if
  // nothing is reported anywhere else.
  int workflow = 0, component = 0;
  for (const auto& m : msgs) {
    workflow += m.starts_with("[7:13] error ");
    component += m.starts_with("[14:17] error ");
  }
  EXPECT_GT(workflow, 0) << testing::PrintToString(msgs);
  EXPECT_GT(component, 0) << testing::PrintToString(msgs);
  EXPECT_EQ(workflow + component, static_cast<int>(msgs.size())) << testing::PrintToString(msgs);
}

// Runs each step body inside one fixed document with two OpenAPI sources. The cases that expect an
// empty list also show that the surrounding document, including its dependsOn expression, adds no
// findings, so whatever a case reports comes from its step.
TEST(ArazzoValidate, StepTargetsAndActionTargets) {
  struct Case {
    // The first line gets its eight spaces from the end of the fixed text, so only the lines after
    // it carry their own indentation; indenting the first one as well would break the YAML and
    // shift the columns.
    std::string_view name, step;  // the lines of the step at line 10, from line 11 on, indented by eight spaces
    std::vector<std::string> want;
  };
  // Several cases show that one fault does not stop later checks. With two targets, the step is
  // reported at 10:9 and then each target is still looked up, giving three findings. The `charset`
  // case shows that a media type with a parameter is accepted, as only the conflict with
  // workflowId remains. In `~1pets`, `~1` is the JSON Pointer escape for a slash.
  const Case cases[] = {
      {"plain id with two sources", "operationId: listPets\n",
       {"[11:22] error validation-invalid-syntax step.operationId must be a valid expression if there are multiple "
        "OpenAPI source descriptions"}},
      {"source expression", "operationId: $sourceDescriptions.petstore.listPets\n", {}},
      {"operation path", "operationPath: '{$sourceDescriptions.petstore.url}#/paths/~1pets/get'\n", {}},
      {"path without pointer", "operationPath: '{$sourceDescriptions.petstore.url}'\n",
       {"[11:24] error validation-required-field step.operationPath must contain a json pointer to the operation path "
        "within the sourceDescription"}},
      {"path not the url", "operationPath: '$sourceDescriptions.petstore.spec#/paths'\n",
       // A pointer inside an unbraced expression is a syntax error of its own.
       {"[11:24] error validation-invalid-syntax step.operationPath expression is invalid: expression is not valid, json "
        "pointers are not allowed in current context: $sourceDescriptions.petstore.spec#/paths",
        "[11:24] error validation-invalid-syntax step.operationPath must reference the url of a sourceDescription"}},
      {"two targets", "operationId: $sourceDescriptions.nope.op\n        workflowId: nowhere\n",
       {"[10:9] error validation-mutually-exclusive-fields step only one of operationId, operationPath or workflowId can "
        "be set",
        "[11:22] error validation-invalid-reference step.operationId referencing sourceDescription `nope` not found",
        "[12:21] error validation-invalid-reference step.workflowId referencing workflow `nowhere` not found"}},
      {"charset", "workflowId: w\n        requestBody: {contentType: application/json; charset=utf-8}\n",
       {"[12:22] error validation-mutually-exclusive-fields step.requestBody should not be set when workflowId is set"}},
      {"empty target",
       "operationId: $sourceDescriptions.petstore.op\n        requestBody:\n          replacements: [{target: '', value: 1}]\n",
       {"[13:35] error validation-invalid-syntax payloadReplacement.target is invalid: validation error -- jsonpointer "
        "must not be empty",
        "[13:35] error validation-required-field payloadReplacement.target is required"}},
      {"action with both targets",
       "operationId: $sourceDescriptions.petstore.op\n        onSuccess:\n"
       "          - {name: a, type: goto, workflowId: $sourceDescriptions.other.flow, stepId: zz}\n",
       {"[13:47] error validation-invalid-reference `successAction`.sourceDescription value `other` not found",
        "[13:47] error validation-invalid-reference `successAction`.stepId value `zz` does not exist in workflow `w`",
        "[13:47] error validation-mutually-exclusive-fields `successAction`.workflowId and stepId are mutually "
        "exclusive, only one can be specified"}},
      {"missing workflow", "operationId: $sourceDescriptions.petstore.op\n        onFailure:\n"
                           "          - {name: a, type: goto, workflowId: gone}\n",
       {"[13:47] error validation-invalid-reference `failureAction`.workflowId value `gone` does not exist"}},
  };
  for (const auto& c : cases) {
    // The second source makes a plain operationId ambiguous, which the first case relies on. Its
    // name `other2` also lets `$sourceDescriptions.other.flow` fail, showing that source names
    // must match in full and not by prefix.
    std::string text =
        "arazzo: 1.0.0\ninfo: {title: t, version: v}\nsourceDescriptions:\n  - {name: petstore, url: a.yaml, type: "
        "openapi}\n  - {name: other2, url: b.yaml, type: openapi}\nworkflows:\n  - workflowId: w\n    dependsOn: "
        "[$sourceDescriptions.petstore]\n    steps:\n      - stepId: s\n        " +
        std::string(c.step);
    EXPECT_EQ(Texts(LoadFindings(text)), c.want) << c.name;
  }
}

#define STEP                                                                                               \
  "arazzo: 1.0.0\ninfo: {title: t, version: v}\nsourceDescriptions: [{name: api, url: api.yaml, type: openapi}]\n" \
  "workflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"

// Follows a reference from its syntax to the component it names. A reference needs exactly three
// parts, as in `$components.parameters.petId`; two or four are rejected before any lookup. The
// lookup errors then differ by whether the whole section is absent or only the name in it.
TEST(ArazzoValidate, ComponentReferences) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> want;
  };
  // In the last case the empty name at 14:15 appears three times: once for the components section
  // and once for each of the two references. The second reference is also a duplicate, as entries
  // given by reference are compared by the reference text.
  const Case cases[] = {
      {"no components", STEP "        parameters:\n          - reference: $components.parameters.petId\n",
       {"[10:24] error validation-invalid-reference `reusableParameter`.reference to missing component "
        "`$components.parameters.petId`, components.`parameters` not present"}},
      {"no such component",
       STEP "        parameters:\n          - reference: $components.parameters.petId\n"
            "components:\n  parameters:\n    other: {name: o, in: query, value: 1}\n",
       {"[10:24] error validation-invalid-reference `reusableParameter`.reference to missing component "
        "`$components.parameters.petId`, components.`parameters`.`petId` not present"}},
      {"two parts", STEP "        parameters:\n          - reference: $components.parameters\n",
       {"[10:24] error validation-invalid-syntax `reusableParameter`.reference must be a components expression with 3 "
        "parts, got `$components.parameters`"}},
      {"four parts", STEP "        parameters:\n          - reference: $components.parameters.a.b\n",
       {"[10:24] error validation-invalid-syntax `reusableParameter`.reference must be a components expression with 3 "
        "parts, got `$components.parameters.a.b`"}},
      {"steps kind", STEP "        onFailure:\n          - reference: $steps.login.outputs.token\n",
       {"[10:24] error validation-invalid-syntax `reusableFailureAction`.reference must be a components expression, got "
        "`steps`"}},
      // Value first, then what the reference finds; a component with a finding of its own is
      // reported for the components section and again for each reference to it.
      {"value and bad component",
       STEP "        onSuccess:\n          - {reference: $components.successActions.x, value: 1}\n"
            "          - reference: $components.successActions.x\n"
            "components:\n  successActions:\n    x: {name: '', type: end}\n",
       {"[10:62] error validation-mutually-exclusive-fields reusableParameter.value is not allowed when object is not a "
        "parameter",
        "[11:13] error validation-duplicate-key step.onSuccess duplicate successAction found with reference "
        "`$components.successActions.x`",
        "[14:15] error validation-required-field successAction.name is required",
        "[14:15] error validation-required-field successAction.name is required",
        "[14:15] error validation-required-field successAction.name is required"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(LoadFindings(c.text)), c.want) << c.name;

  // A pointer after the name fails the syntax check; the lookup ignores it.
  auto doc = LoadUnchecked(STEP "        parameters:\n          - reference: $components.parameters.petId#/schema\n"
                          "components:\n  parameters:\n    petId: {name: petId, in: path, value: 1}\n");
  ASSERT_TRUE(doc);
  auto findings = doc->Validate(support::Context());
  // ASSERT, since the next line reads findings[0] and must not run on an empty list. Only the
  // start of the message is compared there, which leaves the expression parser free to word the
  // reason.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_TRUE(findings[0].Message().starts_with("[10:24] error validation-invalid-syntax `reusableParameter`.reference is invalid: "))
      << findings[0].Message();
  const auto& r = *doc->Workflows[0]->Steps[0]->Parameters[0];
  // Uses the document that was loaded without validation, and shows that the syntax finding does
  // not keep the reference from resolving to `petId`.
  EXPECT_EQ(r.GetReferencedObject(doc->Components.get()), doc->Components->Parameters->GetOrZero("petId"));
  // Components can hold `inputs` too, but those are schemas and not parameters or actions that a
  // step lists, so there is no reusable type name for them.
  EXPECT_EQ(componentTypeToReusableType("inputs"), "");
}

#undef STEP

}  // namespace
}  // namespace openapi::arazzo
