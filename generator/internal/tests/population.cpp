/*
 * Builds a workflow model for each eligible workflow of the tests document and sorts the results
 * into named test groups. PopulateTests checks that the feature is supported,
 * populateArazzoWorkflows walks the document, and handleWorkflow assembles one model in a fixed
 * order: inputs, steps, security, usage contexts, outputs. The order matters because later stages
 * read what earlier ones put into the model. A workflow that is filtered out comes back without a
 * model, while one with problems keeps its model and carries messages with it.
 */
#include "generator/internal/tests/population.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/expressions.h"
#include "generator/internal/tests/extensions.h"
#include "generator/internal/tests/inputs_outputs.h"
#include "generator/internal/tests/security.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/validation/validation.h"

namespace generator::tests {

namespace rf = support::reflect;
namespace arazzo = ::openapi::arazzo;

// True when this workflow or one it runs, at whatever depth, has a server text containing the
// environment variable name or the default base URL. The default test server contains both. A null
// model gives false.
bool usingMockServer(const ast::ArazzoWorkflow* model) {
  if (!model) return false;
  if (model->Server.find("TEST_SERVER_URL") != std::string::npos ||
      model->Server.find(MockServerDefaultBaseURL) != std::string::npos)
    return true;
  // The steps are type-erased, so the cast gives null for operation steps and only workflow steps
  // are followed down.
  for (const auto& s : model->Steps)
    if (const auto* w = s.As<std::shared_ptr<ast::ArazzoWorkflowStep>>(); w && *w && (*w)->Workflow)
      if (usingMockServer((*w)->Workflow.get())) return true;
  return false;
}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// The returned outcome has a null model only when one of the filters at the top applies. An
// invalid workflow is still built, with a message. The context's Workflow and AST must be set, as
// both are dereferenced without a check, while Subsystem may be null.
WorkflowOutcome handleWorkflow(const support::Context& ctx, const WorkflowContext& wc) {
  WorkflowOutcome out;
  const arazzo::Workflow& wf = *wc.Workflow;
  // Only a top-level workflow can be switched off this way, and only by the exact scalar text
  // "false". Without TopLevel the extension is not consulted.
  if (wc.TopLevel && wf.Extensions) {
    auto [node, found] = wf.Extensions->Get(std::string(TestKey));
    if (found && node && node->Kind == support::yaml::Kind::Scalar && node->Value == "false") return out;
  }
  const auto targets = getTestTargets(ctx, wf);
  const auto exclude = getTestTargetsExclude(ctx, wf);
  const auto internalGroups = getInternalTestGroups(ctx, wf);
  const char* debug = std::getenv("VANTOREL_DEBUG");
  // The debug variable has to be exactly "true" for the template name to replace the target name
  // in the filters below.
  const std::string name = debug && std::string_view(debug) == "true" ? wc.Target.Template : wc.Target.Target;
  // Exclusion is tested first and so wins over inclusion. An empty target list admits every name,
  // and "mockserver" passes even a list that omits it, though it can still be excluded. With
  // targets {a}, the name b is left out while mockserver stays.
  if (contains(exclude, name)) return out;
  if (!targets.empty() && !contains(targets, name) && name != "mockserver") return out;
  // An empty list of groups places no restriction.
  if (!internalGroups.empty() && !contains(internalGroups, wc.InternalTestGroupName)) return out;
  std::string group = getTestGroup(ctx, wf);

  std::vector<std::string> incomplete;
  // Validity does not end the work: the message marks the test as incomplete and the model is
  // built from what is there.
  if (!wf.Valid) {
    const std::string message = fmt::format("workflow {} is not valid", wf.WorkflowID);
    warn(ctx, message + ", see previous warnings", "invalid workflow", wf.GetRootNode());
    incomplete.push_back(message);
  }
  const configuration::Config* cfg = wc.Subsystem ? wc.Subsystem->Config.get() : nullptr;
  ast::Arena& arena = wc.AST->GetArena();

  std::string server;
  if (auto s = getTestServer(ctx, wc.Doc, wf)) server = s->BaseURL;
  const bool mockDisabled = cfg && cfg->Generation.MockServer && cfg->Generation.MockServer->Disabled;
  const bool ordinaryRun = wc.InternalTestGroupName.empty() || wc.InternalTestGroupName == "review" ||
                           (cfg && cfg->Generation.Tests.GenerateNewTests);
  // The default applies only if the workflow names no server, the mock server is not disabled and
  // the run is ordinary. For a group other than "review", with GenerateNewTests off, the server
  // stays empty.
  if (server.empty() && !mockDisabled && ordinaryRun) server = std::string(DefaultTestServer);

  // Inputs come before the steps, since every step context receives the resulting field.
  auto inputs = handleWorkflowInputs(ctx, &wf, cfg, arena);
  for (auto& m : inputs.messages) incomplete.push_back(std::move(m));

  auto model = std::make_shared<ast::ArazzoWorkflow>();
  model->Name = wf.WorkflowID;
  model->Description = wf.Description.value_or("");
  model->Server = server;
  model->Inputs = inputs.field;

  for (std::size_t i = 0; i < wf.Steps.size(); ++i) {
    if (!wf.Steps[i]) continue;
    StepContext sc;
    sc.Workflow = &wc;
    // This is the position in the document, not in model->Steps, which falls behind when a step is
    // null or yields no model.
    sc.StepIdx = static_cast<std::int64_t>(i);
    sc.Step = wf.Steps[i].get();
    // Points at the vector being filled. A step is appended only after handleStep returns, so it
    // sees the models of earlier steps and not its own.
    sc.Steps = &model->Steps;
    sc.Inputs = model->Inputs;
    auto got = handleStep(ctx, sc);
    for (auto& m : got.incomplete) incomplete.push_back(std::move(m));
    if (!got.step.Empty()) model->Steps.push_back(std::move(got.step));
  }
  // Gives a workflow without usable steps one operation step, so that the model always has at
  // least one.
  if (model->Steps.empty()) {
    auto placeholder = std::make_shared<ast::ArazzoOperationStep>();
    placeholder->Type = "operation";
    placeholder->UsageContext = std::make_shared<ast::UsageContext>();
    placeholder->UsageContext->SkipResponseBodyAssertions = cfg && cfg->Generation.Tests.SkipResponseBodyAssertions;
    placeholder->UsageContext->ExampleName = fmt::format("{}[{}]", model->Name, 0);
    // Not owning: the model owns the placeholder (see applyTestContextToUsageContext).
    placeholder->UsageContext->Test =
        rf::AnyValue(std::shared_ptr<ast::ArazzoWorkflow>(std::shared_ptr<void>(), model.get()));
    model->Steps.push_back(rf::AnyValue(placeholder));
  }

  // Runs once the step list is complete, because handleSecurity is given all of the steps.
  auto security = getWorkflowTestSecurity(ctx, wc.Doc, wf);
  auto sec = handleSecurity(ctx, wc.Doc, wf, security.get(), model->Steps, "workflow " + wf.WorkflowID, wf.WorkflowID);
  model->Security = sec.example;
  for (auto& m : sec.messages) incomplete.push_back(std::move(m));

  // Worked out after the steps are in place, since a nested workflow's server can decide the
  // answer, and then shared by every usage context.
  const bool mock = usingMockServer(model.get());
  std::int64_t k = 0;
  for (const auto& s : model->Steps) {
    const auto* op = s.As<std::shared_ptr<ast::ArazzoOperationStep>>();
    // Skips workflow steps, operation steps without a usage context, and contexts that already
    // belong to a test.
    if (!op || !*op || !(*op)->UsageContext || !(*op)->UsageContext->Test.Empty()) continue;
    auto& usage = *(*op)->UsageContext;
    applyTestContextToUsageContext(usage, model, **op, mock);
    usage.ContextIndex = k;
    // The first context numbered here never gets the flag, nor does a later one whose step has its
    // own security. With three steps of which only the third has security, just the second is
    // flagged. The index k counts the contexts prepared here, so skipped steps leave no gaps.
    if (k > 0 && !(*op)->Security) usage.SkipSDKInstantiation = true;
    ++k;
  }

  auto outputs = handleWorkflowOutputs(ctx, wc.Doc, wf, *model, cfg, wc.Root, arena);
  model->Outputs = outputs.field;
  for (auto& m : outputs.messages) incomplete.push_back(std::move(m));

  // Kept until after steps and outputs, so the "any" type goes only to inputs that nothing before
  // has typed.
  if (model->Inputs && model->Inputs->Type)
    for (ast::FieldDef* f : model->Inputs->Type->FieldList())
      if (f && !f->Type) f->Type = newAnyType(arena);

  out.group = std::move(group);
  out.model = std::move(model);
  out.incomplete = std::move(incomplete);
  return out;
}

namespace {

// Carries one finished workflow from the document walk to the grouping, along with the details
// that become an ast::Test.
struct projectedTestWorkflow {
  std::string TestGroup;
  std::shared_ptr<ast::ArazzoWorkflow> Workflow;
  bool UsingMockServer = false;
  std::vector<std::string> Incomplete;
  std::string InternalID;
  std::vector<ast::TestEnvVar> InternalEnvVars;
};

// Fills models and the returned list side by side, in document order and with the same workflows
// in both. Without a document or an AST both stay empty.
std::vector<projectedTestWorkflow> populateArazzoWorkflows(const support::Context& ctx, const PopulateTestsOptions& o,
                                                           std::vector<std::shared_ptr<ast::ArazzoWorkflow>>& models) {
  std::vector<projectedTestWorkflow> out;
  const arazzo::Arazzo* doc = o.DocInfo ? o.DocInfo->Doc.get() : nullptr;
  if (!doc || !o.AST) return out;
  std::size_t openapiCount = 0;
  // A second source of type "openapi" stops generation for the whole document, not just for some
  // workflows. Sources of other types are not counted, so one openapi and one arazzo source pass.
  for (const auto& sd : doc->SourceDescriptions)
    if (sd && sd->Type.str() == "openapi" && ++openapiCount == 2) {
      // The warning points at the source descriptions when their node is known, and at the
      // document root otherwise.
      support::yaml::NodePtr node = doc->GetRootNode();
      if (const auto* core = doc->GetCore(); core && core->SourceDescriptions.ValueNode)
        node = core->SourceDescriptions.ValueNode;
      ::openapi::validation::Error finding;
      finding.UnderlyingError = support::New("multiple openapi files not currently supported");
      finding.Node = node;
      logging::LogWarning(ctx, "arazzo document contains unsupported features, skipping test generation",
                          ::openapi::validation::MakeError(std::move(finding)));
      return out;
    }
  // Built once for all workflows. The contexts hold only its address, so it must outlive the loop.
  const OperationIndex index = GetOperationsByID(*o.AST);
  for (const auto& wf : doc->Workflows) {
    if (!wf) continue;
    WorkflowContext wc;
    wc.AST = o.AST.get();
    wc.Doc = doc;
    wc.Workflow = wf.get();
    wc.TopLevel = true;
    wc.Operations = &index;
    wc.Target = o.Target;
    wc.InternalTestGroupName = o.InternalTestGroupName;
    wc.Subsystem = o.Subsystem.get();
    wc.Root = true;
    wc.DocInfo = o.DocInfo.get();
    // The path starts with the workflow itself, so that a step leading straight back to it can be
    // recognized.
    wc.Expanding = {wf->WorkflowID};
    auto got = handleWorkflow(ctx, wc);
    // No model means the workflow was filtered out, so it appears neither in the AST record nor in
    // a group.
    if (!got.model) continue;
    models.push_back(got.model);
    out.push_back(projectedTestWorkflow{got.group, got.model, usingMockServer(got.model.get()),
                                        std::move(got.incomplete), getInternalID(ctx, *wf),
                                        getInternalEnvVars(ctx, *wf)});
  }
  return out;
}

}  // namespace

// Returns an empty list, without recording feature usage, when the subsystem, its features,
// support for "tests" or the document info is absent. Otherwise the usage is recorded even if no
// group results.
std::vector<std::shared_ptr<ast::TestGroup>> PopulateTests(const support::Context& ctx, const PopulateTestsOptions& o) {
  if (!o.Subsystem || !o.Subsystem->Features || !o.Subsystem->Features->IsFeatureSupported(ctx, "tests") || !o.DocInfo)
    return {};
  std::vector<std::shared_ptr<ast::ArazzoWorkflow>> models;
  auto projected = populateArazzoWorkflows(ctx, o, models);
  // With no models the AST's Arazzo value is left as it was. Having a model also implies that
  // o.AST is set, which makes the assignment below valid.
  if (!models.empty()) {
    auto record = std::make_shared<ast::Arazzo>();
    record->Workflows = models;
    o.AST->Arazzo = rf::AnyValue(record);
  }
  // An ordered map, so groups come out sorted by name whatever their order in the document.
  // Workflows in groups b, a, b give a with one test, then b with two in document order.
  std::map<std::string, std::shared_ptr<ast::TestGroup>> byName;
  for (auto& p : projected) {
    // Indexing a new name inserts a null pointer, which is how the first workflow of a group is
    // recognized.
    auto& group = byName[p.TestGroup];
    if (!group) {
      group = std::make_shared<ast::TestGroup>();
      group->Name = p.TestGroup;
    }
    auto t = std::make_shared<ast::Test>();
    t->Name = p.Workflow->Name;
    t->Workflow = p.Workflow;
    t->UsingMockServer = p.UsingMockServer;
    t->Incomplete = std::move(p.Incomplete);
    t->InternalID = std::move(p.InternalID);
    t->InternalEnvVars = std::move(p.InternalEnvVars);
    group->Tests.push_back(std::move(t));
  }
  std::vector<std::shared_ptr<ast::TestGroup>> groups;
  for (auto& [_, g] : byName) groups.push_back(g);
  o.Subsystem->Features->RecordFeatureUsage(ctx, "tests");
  return groups;
}

}  // namespace generator::tests
