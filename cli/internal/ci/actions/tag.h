// The CI steps for registry tags and publications.
//
// `Tag` puts the tags of INPUT_REGISTRY_TAGS on the revisions of the sources (INPUT_SOURCES) and
// code-sample targets (INPUT_CODE_SAMPLES) that `workflow.lock` records; with neither list given,
// on those of every source and target of the workflow.
//
// `PublishEventAction` reports a publication of the target in INPUT_TARGET_DIRECTORY to the
// registry INPUT_REGISTRY_NAME with the outcome GH_ACTION_RESULT, and on success marks the
// GitHub release of that version as published.
//
//   if (auto err = actions::Tag(ctx, env)) return err;
//
// Thread-safety: steps run on the process's own task.
#pragma once

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/telemetry/telemetry.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

support::Error Tag(const support::Context& ctx, const StepEnv& env = {});

support::Error PublishEventAction(const StepEnv& env = {});

// The telemetry options of a step: its reader and setter.
telemetry::Options TelemetryOptions(const StepEnv& env);

// The publishing-event hook the release creation of `Git` takes.
git::PublishingEventFunc PublishingEvent(const StepEnv& env);

}  // namespace cli::ci::actions
