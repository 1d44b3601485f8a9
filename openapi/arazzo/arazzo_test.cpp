/*
 * Tests the Arazzo document through its public path: YAML text is loaded, the high-level objects
 * and the findings are checked, and after edits the document is synced, marshalled and compared as
 * text. Load and Messages carry most tests, turning text into a document and findings into
 * comparable strings. The validation tests are tables of small documents, while condition parsing
 * is also called directly. kDoc serves both the loading and the round-trip test, so its line
 * positions and exact layout are part of what they expect.
 */
#include "openapi/arazzo/arazzo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "openapi/marshaller/writer.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"

namespace openapi::arazzo {
namespace {

constexpr std::string_view kDoc = R"(arazzo: 1.0.1
info:
  title: Pets # the title
  version: 1.0.0
sourceDescriptions:
  - name: petStore
    url: ./pets.yaml
    type: openapi
workflows:
  - workflowId: buy
    summary: Buy a pet
    steps:
      - stepId: find
        operationId: findPets
        parameters:
          - name: status
            in: query
            value: available
          - reference: $components.parameters.page
            value: 2
        successCriteria:
          - condition: $statusCode == 200
          - context: $response.body
            condition: $.pets[0]
            type:
              type: jsonpath
              version: draft-goessner-dispatch-jsonpath-00
          - context: $response.body
            condition: '^ok'
            type: regex
        onSuccess:
          - reference: $components.successActions.done
      - stepId: find
        operationId: other
components:
  parameters:
    page:
      name: page
      in: query
      value: 1
  successActions:
    done:
      name: done
      type: end
)";

// Runs the real Unmarshal on in-memory text. Errors are handed back unchecked so that tests can
// expect failure as well as success; the document outlives the local stream through the shared
// pointer in Loaded.
support::Result<Loaded> Load(std::string_view text, std::vector<Option> opts = {}) {
  std::istringstream in{std::string(text)};
  return Unmarshal(support::Context(), in, opts);
}

// Keeps the order of the findings, so comparing the result with a vector checks sorting as well as
// content. A message starts with its position, as in `[13:17] error ...`, followed by the rule and
// the text.
std::vector<std::string> Messages(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Message());
  return out;
}

// Follows one document from its findings down to its criteria. The ASSERT lines guard the
// dereferences and indexes after them, since a failed EXPECT would let the test run on into a null
// pointer or an element that is not there.
TEST(ArazzoModel, LoadsBothLayersAndFinds) {
  auto loaded = Load(kDoc);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // Both holders of the duplicated step id are reported.
  const std::string dup = "error validation-duplicate-key step.stepId must be unique within the workflow, found `2` steps with the same stepId";
  // Positions count from 1 and point at the value: in `      - stepId: find` the word `find`
  // starts at column 17. The findings do not stop the document from being returned and inspected
  // below.
  EXPECT_EQ(Messages(loaded->findings), (std::vector<std::string>{"[13:17] " + dup, "[33:17] " + dup}));
  const Arazzo& doc = *loaded->document;
  EXPECT_EQ(doc.Arazzo, "1.0.1");
  EXPECT_EQ(doc.Info.Title, "Pets");
  ASSERT_TRUE(Find(doc.SourceDescriptions, "petStore"));
  // Differs from the name above only in the case of its first letter, which is enough for the
  // lookup to miss.
  EXPECT_FALSE(Find(doc.SourceDescriptions, "PetStore"));
  auto wf = Find(doc.Workflows, "buy");
  ASSERT_TRUE(wf);
  EXPECT_FALSE(Find(doc.Workflows, "nope"));
  ASSERT_EQ(wf->Steps.size(), 2u);
  auto step = Find(wf->Steps, "find");
  EXPECT_EQ(step, wf->Steps[0]);  // the first of two equal ids
  EXPECT_EQ(std::string(*step->OperationID), "findPets");

  ASSERT_EQ(step->Parameters.size(), 2u);
  const auto& inline_param = *step->Parameters[0];
  EXPECT_FALSE(inline_param.IsReference());
  ASSERT_TRUE(inline_param.Object);
  EXPECT_EQ(inline_param.Object->Name, "status");
  EXPECT_EQ(std::string(*inline_param.Object->In), "query");
  const auto& ref_param = *step->Parameters[1];
  EXPECT_TRUE(ref_param.IsReference());
  // The entry also has a `value: 2` of its own, but Object is filled for inline entries only. The
  // parameter itself has to be fetched through Get with the document's components.
  EXPECT_FALSE(ref_param.Object);
  auto resolved = ref_param.Get(doc.Components.get());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->Name, "page");
  // Without components a reference cannot be resolved, and the answer is null rather than a
  // failure.
  EXPECT_FALSE(ref_param.GetReferencedObject(nullptr));
  ASSERT_EQ(step->OnSuccess.size(), 1u);
  EXPECT_EQ(step->OnSuccess[0]->Get(doc.Components.get())->Name, "done");

  ASSERT_EQ(step->SuccessCriteria.size(), 3u);
  // An absent type still reads as `simple`; IsTypeProvided is what distinguishes that default from
  // a type written in the document.
  EXPECT_EQ(step->SuccessCriteria[0]->Type.GetType(), "simple");
  EXPECT_FALSE(step->SuccessCriteria[0]->Type.IsTypeProvided());
  EXPECT_EQ(step->SuccessCriteria[1]->Type.GetType(), "jsonpath");
  EXPECT_EQ(step->SuccessCriteria[1]->Type.GetVersion(), "draft-goessner-dispatch-jsonpath-00");
  // The two forms of the type exclude each other: the object form fills ExpressionType and leaves
  // Type empty, and the text form checked below does the reverse. GetType hides the difference
  // from callers.
  EXPECT_FALSE(step->SuccessCriteria[1]->Type.Type);
  EXPECT_EQ(step->SuccessCriteria[2]->Type.GetType(), "regex");
  EXPECT_FALSE(step->SuccessCriteria[2]->Type.ExpressionType);
}

// Checks the key names that references are matched against, then that a component map keeps
// document order. The keys are written as b, a, c, so a map that sorted them would give a, b, c
// and fail.
TEST(ArazzoModel, ComponentTypesAndKeyOrder) {
  EXPECT_EQ(typeToComponentType<Parameter>(), "parameters");
  EXPECT_EQ(typeToComponentType<SuccessAction>(), "successActions");
  EXPECT_EQ(typeToComponentType<FailureAction>(), "failureActions");
  auto loaded = Load(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: a, url: a.yaml, type: openapi}]
workflows: []
components:
  parameters:
    b: {name: b, value: 1}
    a: {name: a, value: 1}
    c: {name: c, value: 1}
)");
  ASSERT_TRUE(loaded);
  std::vector<std::string> keys;
  // Keys returns a callable that takes a visitor; the visitor answers true after each key so that
  // the walk goes on to the next one.
  loaded->document->Components->Parameters->Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
}

// Marks the line between an error and a finding. Empty input gives no document at all, whereas a
// document lacking `workflows` still loads and reports the gap as a finding.
TEST(ArazzoModel, LoadingErrorsAndSkipValidation) {
  auto empty = Load("");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().Message().find("failed to unmarshal Arazzo document: "), std::string::npos);

  constexpr std::string_view kNoWorkflows = "arazzo: 1.0.0\ninfo: {title: t, version: v}\nsourceDescriptions: []\n";
  // The same text gives one finding in the checked load further down, so the empty list here shows
  // that the option really suppresses it.
  auto skipped = Load(kNoWorkflows, {WithSkipValidation()});
  ASSERT_TRUE(skipped);
  EXPECT_TRUE(skipped->findings.empty());
  auto checked = Load(kNoWorkflows);
  ASSERT_TRUE(checked);
  EXPECT_EQ(Messages(checked->findings), (std::vector<std::string>{"[1:1] error validation-required-field `arazzo.workflows` is required"}));
}

// A value of the wrong shape, such as a list where an object belongs, must be reported as a
// finding and must not make the whole load fail. The objects around it are still built and can be
// examined.
TEST(ArazzoModel, UnionShapeMismatches) {
  auto loaded = Load(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: a, url: a.yaml, type: openapi}]
workflows:
  - workflowId: w
    parameters:
      - [not, an, object]
    steps:
      - stepId: s
        successCriteria:
          - condition: $statusCode == 200
            type: [a]
      - stepId: t
        parameters:
          - reference: $components.parameters.p
            name: x
            in: query
          - name: y
)");
  ASSERT_TRUE(loaded) << loaded.error().Message();
  auto msgs = Messages(loaded->findings);
  // Looks for a fragment in any message, so these checks depend neither on positions nor on which
  // other findings the document causes.
  auto has = [&](std::string_view needle) {
    for (const auto& m : msgs)
      if (m.find(needle) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("reusable expected `object`, got sequence")) << testing::PrintToString(msgs);
  EXPECT_TRUE(has("criterionTypeUnion expected string or object, got sequence")) << testing::PrintToString(msgs);
  EXPECT_TRUE(has("`parameter.value` is required")) << testing::PrintToString(msgs);
  const auto& wf = *loaded->document->Workflows[0];
  // The malformed entry keeps its place in the list with neither side set, so code walking the
  // parameters has to cope with an entry that is neither inline nor a reference.
  ASSERT_EQ(wf.Parameters.size(), 1u);
  EXPECT_FALSE(wf.Parameters[0]->Object);
  EXPECT_FALSE(wf.Parameters[0]->Reference);
  const auto& t = *wf.Steps[1];
  // The presence of `reference` decides the form. The `name` and `in` written beside it therefore
  // build no inline parameter and are recorded as unknown properties, in document order.
  EXPECT_TRUE(t.Parameters[0]->IsReference());
  EXPECT_FALSE(t.Parameters[0]->Object);
  EXPECT_EQ(t.Parameters[0]->GetCore()->GetUnknownProperties(), (std::vector<std::string>{"name", "in"}));
}

#define W "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
// Each case breaks one rule and must cause exactly one finding, which also proves that a fault
// does not set off follow-up findings. The table gives the message without position and severity,
// plus the rule and the line.
TEST(ArazzoValidate, DocumentFindings) {
  struct Case {
    std::string_view name, text, message, rule;
    int line;
  };
  // Some cases also fix which check wins. `Regex` with the condition `(` reports just the unknown
  // type, not the broken pattern, and a parameter that refers to `successActions.x` reports the
  // wrong section, not the missing component. For duplicate sources, workflows and parameters the
  // later holder is reported, unlike repeated step ids, where both are. With `retryAfter: -1,
  // retryLimit: 0` only the negative delay is rejected, so a limit of zero is allowed.
  const Case cases[] = {
      {"too new", "arazzo: 1.0.2\n", "arazzo.version only Arazzo versions between `1.0.0` and `1.0.1` are supported",
       validation::RuleValidationSupportedVersion, 1},
      {"too old", "arazzo: 0.9.9\n", "arazzo.version only Arazzo versions between `1.0.0` and `1.0.1` are supported",
       validation::RuleValidationSupportedVersion, 1},
      {"bad version", "arazzo: '1.0'\n", "arazzo.version is invalid `1.0`: invalid version 1.0",
       validation::RuleValidationInvalidFormat, 1},
      {"empty title", "arazzo: 1.0.0\ninfo: {title: '', version: v}\n", "`info.title` is required",
       validation::RuleValidationRequiredField, 2},
      {"bad type", "arazzo: 1.0.0\nsourceDescriptions:\n  - {name: a, url: a.yaml, type: OpenAPI}\n",
       "sourceDescription.type must be one of [`openapi, arazzo`]", validation::RuleValidationAllowedValues, 3},
      {"duplicate source",
       "arazzo: 1.0.0\nsourceDescriptions:\n  - {name: a, url: a.yaml, type: openapi}\n  - {name: a, url: b.yaml, "
       "type: openapi}\n",
       "sourceDescription.name `a` is not unique", validation::RuleValidationDuplicateKey, 4},
      {"duplicate workflow", "arazzo: 1.0.0\nworkflows:\n  - {workflowId: w, steps: []}\n  - {workflowId: w, steps: []}\n",
       "workflow.workflowId `w` is not unique", validation::RuleValidationDuplicateKey, 4},
      {"component key",
       "arazzo: 1.0.0\ncomponents:\n  parameters:\n    my param: {name: p, value: 1}\n",
       "components.parameters key must be a valid key [`^[a-zA-Z0-9\\.\\-_]+$`]: `my param`",
       validation::RuleValidationInvalidFormat, 4},
      {"no step target", "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n",
       "step at least one of operationId, operationPath or workflowId fields must be set",
       validation::RuleValidationRequiredField, 5},
      {"bad step id", "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - {stepId: 's t', operationId: o}\n",
       "step.stepId must be a valid name [`^[A-Za-z0-9_\\-]+$`]: `s t`", validation::RuleValidationInvalidFormat, 5},
      {"unknown workflow", "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - {stepId: s, workflowId: x}\n",
       "step.workflowId referencing workflow `x` not found", validation::RuleValidationInvalidReference, 5},
      {"unknown source", "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - {stepId: s, operationId: '$sourceDescriptions.y.op'}\n",
       "step.operationId referencing sourceDescription `y` not found", validation::RuleValidationInvalidReference, 5},
      {"depends on", "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    dependsOn: [v]\n    steps: []\n",
       "workflow.dependsOn workflowId `v` not found", validation::RuleValidationInvalidReference, 4},
      {"xpath version",
       "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
       "        successCriteria:\n          - {context: $response.body, condition: /a, type: {type: xpath, version: xpath-40}}\n",
       "version must be one of [`xpath-30, xpath-20, xpath-10`]", validation::RuleValidationAllowedValues, 8},
      {"type case",
       "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
       "        successCriteria:\n          - {context: $response.body, condition: '(', type: Regex}\n",
       "type must be one of [`simple, regex, jsonpath, xpath`]", validation::RuleValidationAllowedValues, 8},
      {"bad regex",
       "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
       "        successCriteria:\n          - {context: $response.body, condition: '(', type: regex}\n",
       "invalid regex expression: missing ): (", validation::RuleValidationInvalidSyntax, 8},
      {"operator",
       "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
       "        successCriteria:\n          - condition: $statusCode =< 200\n",
       "operator must be one of [`<, <=, >, >=, ==, !=, !, &&, ||`]", validation::RuleValidationAllowedValues, 8},
      {"no context",
       "arazzo: 1.0.0\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationId: o\n"
       "        successCriteria:\n          - {condition: $.a, type: jsonpath}\n",
       "context is required, if type is set", validation::RuleValidationRequiredField, 8},
      {"goto without target", W "        onSuccess:\n          - {name: a, type: goto}\n",
       "`successAction`.workflowId or stepId is required", validation::RuleValidationRequiredField, 8},
      {"retry after", W "        onFailure:\n          - {name: a, type: retry, retryAfter: -1, retryLimit: 0}\n",
       "failureAction.retryAfter must be greater than or equal to 0", validation::RuleValidationAllowedValues, 8},
      {"end with limit", W "        onFailure:\n          - {name: a, type: end, retryLimit: 3}\n",
       "failureAction.retryLimit is not allowed when type: end is specified",
       validation::RuleValidationMutuallyExclusiveFields, 8},
      {"step elsewhere", W "        onSuccess:\n          - {name: a, type: goto, stepId: zz}\n",
       "`successAction`.stepId value `zz` does not exist in workflow `w`", validation::RuleValidationInvalidReference, 8},
      {"success retry", W "        onSuccess:\n          - {name: a, type: retry}\n",
       "successAction.type must be one of [`end, goto`]", validation::RuleValidationAllowedValues, 8},
      {"unused component",
       "arazzo: 1.0.0\ncomponents:\n  successActions:\n    again: {name: a, type: goto, stepId: s}\n",
       "`successAction`.stepId value `s` does not exist in any parent workflows",
       validation::RuleValidationInvalidReference, 4},
      {"missing component", W "        onSuccess:\n          - reference: $components.successActions.none\n",
       "`reusableSuccessAction`.reference to missing component `$components.successActions.none`, components.`successActions` "
       "not present",
       validation::RuleValidationInvalidReference, 8},
      {"not a map", W "        onSuccess:\n          - reference: $components.inputs.x\n",
       "reference to `inputs` is not valid, valid components are [parameters, successActions, failureActions]",
       validation::RuleValidationInvalidReference, 8},
      {"wrong map", W "        parameters:\n          - reference: $components.successActions.x\n",
       "`reusableParameter`.reference expected a `parameters` reference got `successActions`",
       validation::RuleValidationTypeMismatch, 8},
      {"value on action",
       W "        onSuccess:\n          - {reference: $components.successActions.x, value: 1}\n"
         "components:\n  successActions:\n    x: {name: x, type: end}\n",
       "reusableParameter.value is not allowed when object is not a parameter",
       validation::RuleValidationMutuallyExclusiveFields, 8},
      {"in missing", W "        parameters:\n          - {name: p, value: 1}\n",
       "parameter.in is required within a step when workflowId is not set", validation::RuleValidationRequiredField, 8},
      {"content type", W "        requestBody: {contentType: json}\n",
       "requestBody.contentType is not valid: mime: expected slash after first token", validation::RuleValidationInvalidFormat, 7},
      {"duplicate parameter", W "        parameters:\n          - {name: p, in: query, value: 1}\n          - {name: p, in: query, value: 2}\n",
       "step.parameters duplicate parameter found with name `p` and in `query`", validation::RuleValidationDuplicateKey, 9},
      {"replacement target", W "        requestBody:\n          replacements:\n            - {target: 'a', value: 1}\n",
       "payloadReplacement.target is invalid: validation error -- jsonpointer must start with /: a",
       validation::RuleValidationInvalidSyntax, 9},
      {"in bad", W "        parameters:\n          - {name: p, in: body, value: 1}\n",
       "parameter.in must be one of [`path, query, header, cookie`] but was `body`",
       validation::RuleValidationAllowedValues, 8},
  };
  // One top-level key per line, since the loop below reads it line by line and decides on each key
  // separately.
  constexpr std::string_view kRest =
      "info: {title: t, version: v}\nsourceDescriptions: [{name: z, url: z.yaml, type: openapi}]\nworkflows: []\n";
  for (const auto& c : cases) {
    // Fill in whatever top-level keys the case leaves out, after its own lines.
    std::string text(c.text);
    std::istringstream rest{std::string(kRest)};
    for (std::string line; std::getline(rest, line);)
      if (text.find(line.substr(0, line.find(':') + 1)) == std::string::npos) text += line + "\n";
    auto loaded = Load(text);
    ASSERT_TRUE(loaded) << c.name;
    // Has to be an ASSERT, because the next statements read element 0. Printing all messages shows
    // which unexpected finding came along.
    ASSERT_EQ(loaded->findings.size(), 1u) << c.name << ": " << testing::PrintToString(Messages(loaded->findings));
    // The typed error gives access to the rule and the line as fields; the result is null if the
    // finding is of another kind, so it is checked before use.
    const auto* f = support::As<validation::Error>(loaded->findings[0]);
    ASSERT_TRUE(f) << c.name;
    // Matching only the end skips the position and the severity. The line is compared on its own
    // below, and the column is left unchecked in this table.
    EXPECT_TRUE(loaded->findings[0].Message().ends_with(std::string(" ") + std::string(c.rule) + " " + std::string(c.message)))
        << c.name << ": " << loaded->findings[0].Message();
    EXPECT_EQ(f->Rule, c.rule) << c.name;
    EXPECT_EQ(f->GetLineNumber(), c.line) << c.name;
  }
}

#undef W

// The counterpart of the `unused component` case. A component action has no enclosing workflow, so
// its `stepId: retry` is looked up in the workflows whose steps use it; `w` refers to `again` from
// step `s` and contains a step `retry`, hence no findings.
TEST(ArazzoValidate, ComponentActionUsedByAWorkflow) {
  auto loaded = Load(R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: z, url: z.yaml, type: openapi}]
workflows:
  - workflowId: w
    steps:
      - stepId: s
        operationId: o
        onSuccess:
          - reference: $components.successActions.again
      - stepId: retry
        operationId: o
components:
  successActions:
    again: {name: a, type: goto, stepId: retry}
)");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->findings.empty()) << testing::PrintToString(Messages(loaded->findings));
}

// Covers the three possible outcomes of newCondition: a parsed condition, success holding nothing,
// and an error. Callers have to test the result first and then what it holds.
TEST(ArazzoCriterion, NewCondition) {
  auto c = criterion::newCondition("$response.body#/name == 'John Smith'");
  ASSERT_TRUE(c && *c);
  EXPECT_EQ(std::string((*c)->Expression), "$response.body#/name");
  EXPECT_EQ(std::string((*c)->Operator), "==");
  // The quotes stay part of the value, and the space inside them does not split it.
  EXPECT_EQ((*c)->Value, "'John Smith'");
  // These texts give neither a condition nor an error: compound expressions, a literal on the
  // left, a surplus word after the value, and empty text. A caller must not take the empty result
  // for a failure.
  for (std::string_view none : {"$statusCode == 200 && $x == 1", "200 == $statusCode", "$a == 1 2", "", "$a || b c"}) {
    auto r = criterion::newCondition(none);
    ASSERT_TRUE(r) << none;
    EXPECT_FALSE(*r) << none;
  }
  // A lone expression is an error instead, because it has no operator or value at all.
  auto bad = criterion::newCondition("$statusCode");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "condition must at least be in the format [expression] [operator] [value]");
  // The space after the operator matters: the text still splits into three pieces, the last one
  // empty. Parsing accepts that and leaves it to Validate to report the missing value.
  auto empty_value = criterion::newCondition("$statusCode == ");
  ASSERT_TRUE(empty_value && *empty_value);
  EXPECT_EQ(Messages((*empty_value)->Validate(nullptr)).size(), 1u);
}

// Unlike the table above, this one compares complete message lists, so severity, column and order
// count too. Columns point into the flow mapping: in `  - {name: a, url: '', type: openapi}` the
// empty url starts at column 20.
TEST(ArazzoModel, LoadingFindings) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> want;
  };
  constexpr std::string_view kHead = "arazzo: 1.0.0\ninfo: {title: t, version: v}\n";
  // A field that is absent has no position of its own, so the object that should hold it is named:
  // `1:1` for the document, the opening brace for a source. A field that is present but empty is
  // reported at its value. One absence can give two findings at the same position, as with the
  // source type and the criterion condition. The empty request body adds none.
  const Case cases[] = {
      {"no info", "arazzo: 1.0.0\nsourceDescriptions: []\nworkflows: []\n",
       {"[1:1] error validation-required-field `arazzo.info` is required"}},
      {"no sources", "arazzo: 1.0.0\ninfo: {title: t, version: v}\nworkflows: []\n",
       {"[1:1] error validation-required-field `arazzo.sourceDescriptions` is required"}},
      {"source without type", "sourceDescriptions:\n  - {name: a, url: a.yaml}\nworkflows: []\n",
       {"[4:5] error validation-allowed-values sourceDescription.type must be one of [`openapi, arazzo`]",
        "[4:5] error validation-required-field `sourceDescription.type` is required"}},
      {"empty url", "sourceDescriptions:\n  - {name: a, url: '', type: openapi}\nworkflows: []\n",
       {"[4:20] error validation-required-field sourceDescription.url is required"}},
      {"parameter without value",
       "sourceDescriptions: []\nworkflows:\n  - workflowId: w\n    parameters:\n      - {name: p, in: query}\n    steps: []\n",
       {"[7:9] error validation-required-field `parameter.value` is required"}},
      {"empty request body and untyped criterion",
       "sourceDescriptions: []\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        operationPath: "
       "'{$sourceDescriptions.a.url}#/paths'\n        requestBody: {}\n        successCriteria: [{condition: $statusCode == 200}]\n",
       {"[8:24] error validation-invalid-reference step.operationPath referencing sourceDescription `a` not found"}},
      {"criterion without condition",
       "sourceDescriptions: []\nworkflows:\n  - workflowId: w\n    steps:\n      - stepId: s\n        workflowId: w\n"
       "        successCriteria: [{context: $response.body}]\n",
       {"[9:27] error validation-required-field `criterion.condition` is required",
        "[9:27] error validation-required-field condition is required"}},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    // The first two cases bring their own `arazzo:` line, since one of them leaves out `info`,
    // which the head would supply.
    if (!text.starts_with("arazzo:")) text = std::string(kHead) + text;
    auto loaded = Load(text);
    ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().Message();
    EXPECT_EQ(Messages(loaded->findings), c.want) << c.name;
  }
  // The unclosed bracket makes the text invalid YAML, so the load fails outright. The expected
  // prefix shows both layers that add context to the error.
  auto not_yaml = Load("a: [b\n");
  ASSERT_FALSE(not_yaml);
  EXPECT_TRUE(not_yaml.error().Message().starts_with("failed to unmarshal Arazzo document: failed to unmarshal document: "))
      << not_yaml.error().Message();
}

// Runs one criterion at a time inside an otherwise valid document. The step calls its own workflow
// `w`, so it needs no source description and its target adds no finding.
TEST(ArazzoCriterion, ConditionsByType) {
  struct Case {
    std::string_view criterion;
    std::vector<std::string> want;  // without positions
  };
  // An empty list means the criterion is valid. The type and the context decide how a condition is
  // read: `$statusCode` alone is a syntax finding, yet the same text with a context passes. An
  // empty quoted value, `''`, counts as a value, while nothing after the operator does not. In
  // `'a&b'` the ampersand is inside quotes and is not taken for an operator.
  const Case cases[] = {
      {"{condition: \"$statusCode == ''\"}", {}},
      {"{condition: '$statusCode == '}", {"error validation-required-field value is required"}},
      {"{condition: $statusCode}",
       {"error validation-invalid-syntax condition must at least be in the format [expression] [operator] [value]"}},
      {"{condition: $statusCode, context: $response.body}", {}},
      {"{condition: \"$response.body#/a == 'a&b'\"}", {}},
      {"{condition: $.a, context: $response.body, type: jsonpath}", {}},
      {"{condition: $.a, context: $response.body, type: {type: jsonpath}}",
       {"error validation-allowed-values version must be one of [`draft-goessner-dispatch-jsonpath-00`]",
        "error validation-required-field `criterionExpressionType.version` is required"}},
      {"{condition: $.a, context: $response.body, type: {type: sql, version: x}}",
       {"error validation-allowed-values type must be one of [`jsonpath, xpath`]"}},
      {"{condition: /a/b, context: $response.body, type: {type: xpath, version: xpath-30}}", {}},
      {"{condition: '$[', context: $response.body, type: jsonpath}", {"invalid jsonpath expression: "}},
      {"{condition: x, type: {type: xpath, version: xpath-10}}",
       {"error validation-required-field context is required, if type is set"}},
  };
  for (const auto& c : cases) {
    auto loaded = Load("arazzo: 1.0.0\ninfo: {title: t, version: v}\nsourceDescriptions: []\nworkflows:\n  - workflowId: w\n"
                       "    steps:\n      - stepId: s\n        workflowId: w\n        successCriteria:\n          - " +
                       std::string(c.criterion) + "\n");
    ASSERT_TRUE(loaded) << c.criterion;
    std::vector<std::string> got;
    // Drops the position by cutting after the first `] `, so `[10:13] error ...` becomes `error
    // ...`. Brackets later in the message are not affected, because find stops at the first match.
    for (const auto& m : Messages(loaded->findings)) got.push_back(m.substr(m.find("] ") + 2));
    // For this case the table holds only a prefix, so the rest of the parser's message may change
    // without breaking the test. The `continue` keeps the exact comparison below from running on
    // it.
    if (c.want.size() == 1 && c.want[0] == "invalid jsonpath expression: ") {
      ASSERT_EQ(got.size(), 1u) << c.criterion;
      EXPECT_TRUE(got[0].starts_with("error validation-invalid-syntax invalid jsonpath expression: ")) << got[0];
      continue;
    }
    EXPECT_EQ(got, c.want) << c.criterion;
  }
  // Populate takes a type-erased reference, so a wrong source type cannot be caught by the
  // compiler. Given an int, it has to return an error that names the type it expected.
  criterion::CriterionTypeUnion u;
  int other = 0;
  EXPECT_TRUE(u.Populate(support::reflect::AnyRef::Of(other)).Message().starts_with("expected core.CriterionTypeUnion, got "));
}

// Edits a loaded document in several ways, writes it out and compares the whole text with kDoc
// after the matching replacements. Anything else that changed, such as a lost comment, a reordered
// key or different quoting, makes the comparison fail.
TEST(ArazzoModel, RoundTripKeepsUneditedLines) {
  auto loaded = Load(kDoc);
  ASSERT_TRUE(loaded);
  Arazzo& doc = *loaded->document;
  doc.Workflows[0]->Summary = "Buy a pet now";
  // A criterion's type turns from an expression type into text.
  auto& crit = *doc.Workflows[0]->Steps[0]->SuccessCriteria[1];
  // The old form is cleared before the new one is set, so that the union holds one form at a time,
  // as it does after loading.
  crit.Type.ExpressionType.reset();
  crit.Type.Type = criterion::CriterionType("jsonpath");
  // And another from text into an expression type.
  auto& regex = *doc.Workflows[0]->Steps[0]->SuccessCriteria[2];
  regex.Type.Type.reset();
  // The object form lives behind a pointer that is null while the type is plain text, so it has to
  // be created before its fields are set.
  regex.Type.ExpressionType = std::make_shared<criterion::CriterionExpressionType>();
  regex.Type.ExpressionType->Type = criterion::CriterionType("xpath");
  regex.Type.ExpressionType->Version = criterion::CriterionTypeVersion("xpath-30");
  // An inline parameter becomes a reference; a step is added.
  auto& param = *doc.Workflows[0]->Steps[0]->Parameters[0];
  // Both sides change together: IsReference looks only at Reference, so a leftover Object would
  // remain in the model although Get no longer returns it.
  param.Object.reset();
  param.Reference = expression::Expression("$components.parameters.page");
  // This step was not loaded and has no YAML behind it, so Sync has to create the nodes for it,
  // while the existing steps keep theirs.
  auto added = std::make_shared<Step>();
  added->StepID = "pay";
  added->OperationID = expression::Expression("pay");
  doc.Workflows[0]->Steps.push_back(added);
  // Sync comes before Marshal, since it is what carries the edits into the core and its nodes. An
  // error object tests true when something went wrong, hence ASSERT_FALSE.
  ASSERT_FALSE(doc.Sync(support::Context()));
  std::ostringstream out;
  ASSERT_FALSE(marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(doc), out));
  std::string want(kDoc);
  // Replaces the first match only, so each fragment must be distinctive enough to hit the intended
  // place. A failed ASSERT leaves just this lambda and not the test, but it does prevent
  // std::string::replace from throwing on npos.
  auto replace = [&](std::string_view from, std::string_view to) {
    auto at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  replace("summary: Buy a pet\n", "summary: Buy a pet now\n");
  // Three lines shrink to one here as the object form turns into text, and the regex criterion
  // below grows the opposite way.
  replace("            type:\n              type: jsonpath\n              version: draft-goessner-dispatch-jsonpath-00\n",
          "            type: jsonpath\n");
  replace("            type: regex\n", "            type:\n              type: xpath\n              version: xpath-30\n");
  // All three lines of the inline parameter must go; a remaining `name` or `in` would become an
  // unknown property next to `reference`.
  replace("          - name: status\n            in: query\n            value: available\n",
          "          - reference: $components.parameters.page\n");
  // `other` occurs only in the second step, so the new step is expected right after it, at the end
  // of the list and with the indentation of its neighbours.
  replace("        operationId: other\n", "        operationId: other\n      - stepId: pay\n        operationId: pay\n");
  EXPECT_EQ(out.str(), want);
}

// Loads real example documents, which must give no findings at all, and so guards against rules
// that are too strict. When the shared suite is not available the test is skipped instead of
// failing.
TEST(ArazzoCorpus, ExamplesLoad) {
  auto dir = support::testing::SharedSuite("arazzo/examples");
  if (dir.empty()) GTEST_SKIP() << "no Arazzo examples";
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // Other files in the directory are passed over; a name must contain `arazzo` and end in
    // `.yaml` to be loaded.
    if (name.find("arazzo") == std::string::npos || e.path().extension() != ".yaml") continue;
    std::ifstream in(e.path());
    auto loaded = Unmarshal(support::Context(), in);
    ASSERT_TRUE(loaded) << name << ": " << loaded.error().Message();
    EXPECT_TRUE(loaded->findings.empty()) << name << ": " << testing::PrintToString(Messages(loaded->findings));
    ++count;
  }
  // Without the count, a directory in which no file passes the filter would let the test succeed
  // without loading anything. The number has to follow when examples are added or removed.
  EXPECT_EQ(count, 6);
}

}  // namespace
}  // namespace openapi::arazzo
