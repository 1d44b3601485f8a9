/*
 * Turns the inputs of a CI step into calls to the tag promotion and the publishing telemetry.
 * `TelemetryOptions` carries the step's environment access into telemetry, both for the direct
 * event and for the hook that `PublishingEvent` returns.
 */
#include "cli/internal/ci/actions/tag.h"

#include <iostream>

#include "cli/internal/ci/configuration/configuration.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/registry/registry.h"
#include "cli/internal/ci/tagbridge/tagbridge.h"

namespace cli::ci::actions {

support::Error Tag(const support::Context& ctx, const StepEnv& env) {
  const std::vector<std::string> tags = registry::ProcessRegistryTags(env.Get);
  std::vector<std::string> sources = environment::SpecifiedSources(env.Get);
  std::vector<std::string> codeSamples = environment::SpecifiedCodeSamplesTargets(env.Get);
  // The workflow fills in names only when both lists are empty. With INPUT_SOURCES set alone, the
  // target list stays empty and no code samples are added.
  if (sources.empty() && codeSamples.empty()) {
    auto workflow = configuration::GetWorkflowAndValidateLanguages(false, env.Get);
    if (!workflow) return workflow.error();
    for (const auto& [name, _] : workflow->Sources) sources.push_back(name);
    for (const auto& [name, _] : workflow->Targets) codeSamples.push_back(name);
    logging::Info("No sources or targets specified, using all sources and targets from workflow");
  }
  return tagbridge::TagPromote(ctx, tags, sources, codeSamples, env.Get);
}

telemetry::Options TelemetryOptions(const StepEnv& env) {
  telemetry::Options o;
  o.Env = env.Get;
  // The closure takes its own copy of the setter, so it does not refer to `env` after this
  // function returns. An unset setter is allowed and makes the call do nothing.
  EnvSetter set = env.Set;
  o.SetEnv = [set](const std::string& name, const std::string& value) {
    if (set) (void)set(name, value);  // a variable that cannot be set leaves the step as it is
  };
  return o;
}

git::PublishingEventFunc PublishingEvent(const StepEnv& env) {
  // The options are built once and captured by value, so the hook holds no reference to `env`.
  telemetry::Options options = TelemetryOptions(env);
  return [options](const std::string& dir, const std::string& status, const std::string& registry) {
    // The first part of the pair is the version; the hook's signature has room for the error
    // alone.
    return telemetry::TriggerPublishingEvent(dir, status, registry, options).second;
  };
}

support::Error PublishEventAction(const StepEnv& env) {
  auto g = initAction(env);
  if (!g) return g.error();
  const std::string targetDir = env("INPUT_TARGET_DIRECTORY");
  const std::string result = env("GH_ACTION_RESULT");
  auto [version, err] = telemetry::TriggerPublishingEvent(targetDir, result, env("INPUT_REGISTRY_NAME"),
                                                          TelemetryOptions(env));
  // A release can be marked only with a known version and a result containing lower-case
  // "success". "failure" and "Success" both end here with the telemetry's own result.
  if (version.empty() || result.find("success") == std::string::npos) return err;
  support::Error published = g->SetReleaseToPublished(version, targetDir);
  // The failure is printed for the step's log and also returned, so the step fails.
  if (published) std::cout << ("Failed to set release to published " + published.Message() + "\n") << std::flush;
  return published;
}

}  // namespace cli::ci::actions
