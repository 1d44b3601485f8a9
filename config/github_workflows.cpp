#include "config/github_workflows.h"

namespace config {

VANTOREL_RECORD(Permissions, "config.Permissions", VANTOREL_FIELD(Checks, "yaml:checks,omitempty"),
                VANTOREL_FIELD(Contents, "yaml:contents,omitempty"), VANTOREL_FIELD(PullRequests, "yaml:pull-requests,omitempty"),
                VANTOREL_FIELD(Statuses, "yaml:statuses,omitempty"), VANTOREL_FIELD(IDToken, "yaml:id-token,omitempty"));
VANTOREL_RECORD(Push, "config.Push", VANTOREL_FIELD(Branches, "yaml:branches"), VANTOREL_FIELD(Paths, "yaml:paths"));
VANTOREL_RECORD(PullRequestOn, "config.PullRequestOn", VANTOREL_FIELD(Types, "yaml:types,omitempty"));
VANTOREL_RECORD(Schedule, "config.Schedule", VANTOREL_FIELD(Cron, "yaml:cron"));
VANTOREL_RECORD(Force, "config.Force", VANTOREL_FIELD(Description, "yaml:description"), VANTOREL_FIELD(Type, "yaml:type"),
                VANTOREL_FIELD(Default, "yaml:default"));
VANTOREL_RECORD(PushCodeSamplesOnly, "config.PushCodeSamplesOnly", VANTOREL_FIELD(Description, "yaml:description"),
                VANTOREL_FIELD(Type, "yaml:type"), VANTOREL_FIELD(Default, "yaml:default"));
VANTOREL_RECORD(SetVersion, "config.SetVersion", VANTOREL_FIELD(Description, "yaml:description"), VANTOREL_FIELD(Type, "yaml:type"));
VANTOREL_RECORD(Target, "config.Target", VANTOREL_FIELD(Description, "yaml:description"), VANTOREL_FIELD(Type, "yaml:type"));
VANTOREL_RECORD(Inputs, "config.Inputs", VANTOREL_FIELD(Force, "yaml:force"),
                VANTOREL_FIELD(PushCodeSamplesOnly, "yaml:push_code_samples_only,omitempty"),
                VANTOREL_FIELD(SetVersion, "yaml:set_version,omitempty"), VANTOREL_FIELD(Target, "yaml:target,omitempty"));
VANTOREL_RECORD(InputsTesting, "config.InputsTesting", VANTOREL_FIELD(Target, "yaml:target"));
VANTOREL_RECORD(WorkflowDispatch, "config.WorkflowDispatch", VANTOREL_FIELD(Inputs, "yaml:inputs"));
VANTOREL_RECORD(WorkflowDispatchEmpty, "config.WorkflowDispatchEmpty");
VANTOREL_RECORD(WorkflowDispatchTesting, "config.WorkflowDispatchTesting", VANTOREL_FIELD(Inputs, "yaml:inputs"));
VANTOREL_RECORD(GenerateOn, "config.GenerateOn", VANTOREL_FIELD(WorkflowDispatch, "yaml:workflow_dispatch"),
                VANTOREL_FIELD(Schedule, "yaml:schedule,omitempty"), VANTOREL_FIELD(PullRequest, "yaml:pull_request,omitempty"));
VANTOREL_RECORD(PublishOn, "config.PublishOn", VANTOREL_FIELD(Push, "yaml:push"),
                VANTOREL_FIELD(WorkflowDispatch, "yaml:workflow_dispatch,omitempty"));
VANTOREL_RECORD(TestingOn, "config.TestingOn", VANTOREL_FIELD(PullRequest, "yaml:pull_request"),
                VANTOREL_FIELD(Push, "yaml:push,omitempty"), VANTOREL_FIELD(WorkflowDispatch, "yaml:workflow_dispatch"));
VANTOREL_RECORD(Job, "config.Job", VANTOREL_FIELD(Uses, "yaml:uses"), VANTOREL_FIELD(With, "yaml:with,omitempty"),
                VANTOREL_FIELD(Secrets, "yaml:secrets,omitempty"));
VANTOREL_RECORD(PublishPyPiStep, "config.PublishPyPiStep", VANTOREL_FIELD(Uses, "yaml:uses"),
                VANTOREL_FIELD(With, "yaml:with,omitempty"));
VANTOREL_RECORD(PublishPyPiJob, "config.PublishPyPiJob", VANTOREL_FIELD(Needs, "yaml:needs"), VANTOREL_FIELD(If, "yaml:if"),
                VANTOREL_FIELD(RunsOn, "yaml:runs-on"), VANTOREL_FIELD(Steps, "yaml:steps"));
VANTOREL_RECORD(Jobs, "config.Jobs", VANTOREL_FIELD(Generate, "yaml:generate,omitempty"),
                VANTOREL_FIELD(Publish, "yaml:publish,omitempty"), VANTOREL_FIELD(Tag, "yaml:tag,omitempty"),
                VANTOREL_FIELD(Test, "yaml:test,omitempty"), VANTOREL_FIELD(PublishPyPi, "yaml:publish-pypi,omitempty"));
VANTOREL_RECORD(GenerateWorkflow, "config.GenerateWorkflow", VANTOREL_FIELD(Name, "yaml:name"),
                VANTOREL_FIELD(Permissions, "yaml:permissions,omitempty"), VANTOREL_FIELD(On, "yaml:on"),
                VANTOREL_FIELD(Jobs, "yaml:jobs"));
VANTOREL_RECORD(PublishWorkflow, "config.PublishWorkflow", VANTOREL_FIELD(Name, "yaml:name"),
                VANTOREL_FIELD(Permissions, "yaml:permissions,omitempty"), VANTOREL_FIELD(On, "yaml:on"),
                VANTOREL_FIELD(Jobs, "yaml:jobs"));
VANTOREL_RECORD(TestingWorkflow, "config.TestingWorkflow", VANTOREL_FIELD(Name, "yaml:name"),
                VANTOREL_FIELD(Permissions, "yaml:permissions,omitempty"), VANTOREL_FIELD(On, "yaml:on"),
                VANTOREL_FIELD(Jobs, "yaml:jobs"));

}  // namespace config
