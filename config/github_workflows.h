// Records of the GitHub Actions workflow files that the setup commands write into a
// repository (generation, publishing and testing) and that the CI steps read back. The keys
// are a subset of GitHub's workflow syntax; keys no record names are dropped on reading. Job
// secrets hold expressions naming repository secrets ("${{ secrets.NPM_TOKEN }}"), never values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace config {

struct Permissions {
  std::string Checks, Contents, PullRequests, Statuses, IDToken;
};
struct Push {
  std::vector<std::string> Branches;
  std::vector<std::string> Paths;
};
struct PullRequestOn {
  std::vector<std::string> Types;
};
struct Schedule {
  std::string Cron;
};
struct Force {
  std::string Description, Type;
  bool Default = false;
};
struct PushCodeSamplesOnly {
  std::string Description, Type;
  bool Default = false;
};
struct SetVersion {
  std::string Description, Type;
};
struct Target {
  std::string Description, Type;
};
struct Inputs {
  ::config::Force Force;
  std::optional<::config::PushCodeSamplesOnly> PushCodeSamplesOnly;
  std::optional<::config::SetVersion> SetVersion;
  std::optional<::config::Target> Target;
};
struct InputsTesting {
  ::config::Target Target;
};
struct WorkflowDispatch {
  ::config::Inputs Inputs;
};
struct WorkflowDispatchEmpty {};
struct WorkflowDispatchTesting {
  ::config::InputsTesting Inputs;
};
struct GenerateOn {
  ::config::WorkflowDispatch WorkflowDispatch;
  std::vector<::config::Schedule> Schedule;
  ::config::PullRequestOn PullRequest;
};
struct PublishOn {
  ::config::Push Push;
  std::optional<::config::WorkflowDispatchEmpty> WorkflowDispatch;
};
struct TestingOn {
  ::config::Push PullRequest;
  std::optional<::config::Push> Push;
  ::config::WorkflowDispatchTesting WorkflowDispatch;
};
struct Job {
  std::string Uses;
  std::map<std::string, support::reflect::AnyValue> With;
  std::map<std::string, std::string> Secrets;
};
struct PublishPyPiStep {
  std::string Uses;
  std::map<std::string, support::reflect::AnyValue> With;
};
struct PublishPyPiJob {
  std::vector<std::string> Needs;
  std::string If;
  std::string RunsOn;
  std::vector<PublishPyPiStep> Steps;
};
struct Jobs {
  Job Generate, Publish, Tag, Test;
  std::optional<PublishPyPiJob> PublishPyPi;
};
struct GenerateWorkflow {
  std::string Name;
  ::config::Permissions Permissions;
  GenerateOn On;
  ::config::Jobs Jobs;
};
struct PublishWorkflow {
  std::string Name;
  ::config::Permissions Permissions;
  PublishOn On;
  ::config::Jobs Jobs;
};
struct TestingWorkflow {
  std::string Name;
  ::config::Permissions Permissions;
  TestingOn On;
  ::config::Jobs Jobs;
};

VANTOREL_DECLARE(Permissions);
VANTOREL_DECLARE(Push);
VANTOREL_DECLARE(PullRequestOn);
VANTOREL_DECLARE(Schedule);
VANTOREL_DECLARE(Force);
VANTOREL_DECLARE(PushCodeSamplesOnly);
VANTOREL_DECLARE(SetVersion);
VANTOREL_DECLARE(Target);
VANTOREL_DECLARE(Inputs);
VANTOREL_DECLARE(InputsTesting);
VANTOREL_DECLARE(WorkflowDispatch);
VANTOREL_DECLARE(WorkflowDispatchEmpty);
VANTOREL_DECLARE(WorkflowDispatchTesting);
VANTOREL_DECLARE(GenerateOn);
VANTOREL_DECLARE(PublishOn);
VANTOREL_DECLARE(TestingOn);
VANTOREL_DECLARE(Job);
VANTOREL_DECLARE(PublishPyPiStep);
VANTOREL_DECLARE(PublishPyPiJob);
VANTOREL_DECLARE(Jobs);
VANTOREL_DECLARE(GenerateWorkflow);
VANTOREL_DECLARE(PublishWorkflow);
VANTOREL_DECLARE(TestingWorkflow);

}  // namespace config
