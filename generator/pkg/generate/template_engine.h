// The generator's template engine: the `TemplateEngine` and `ScriptEngine` seams (seams.h) over
// the target template engines of generator/pkg/jstemplate, installed in the default services.
//
// `NewEngine` builds one target engine (jstemplate::New) from the render's `TemplateConfig`:
// its search locations and watch folder, the generator's write and read hooks, the run's
// tracker, ignore rules and import settings, and the generator itself as the engine's
// `Targeter` and `Interopter`, so that scripts name, call and render other targets through
// the run (`interoptCallMethod`, `interoptTemplateTarget`, `getTargetDefaultTemplateConfig`).
// `Init` gives scripts the global context {Config, AST, EnabledTemplateFeatures}; the AST is
// the run's record as a live host object.
//
// `Render` runs `jstemplate::Template::Execute`: `getJobs` of the target's `main.ts`, its
// shares of jobs on engines of their own, each on its own task, then `postJobs`. The engines
// of one render share one comment tracker (its tags from the configuration) and one model
// bucketer.
//
//   generate::Services s = generate::DefaultServices();   // .Templates = NewTemplateEngine()
//
// Thread-safety: the engine holds no state; `Render` and `NewEngine` may run at once for
// several targets. A `ScriptEngine` it makes is used by one task at a time.
#pragma once

#include <memory>

#include "generator/pkg/generate/seams.h"
#include "support/js/js.h"

namespace generator::generate {

std::shared_ptr<TemplateEngine> NewTemplateEngine();

// The run's AST as scripts see it: the builder's `ast::AST` (held directly or through a
// shared pointer) or any other record of the model, as a host object that keeps the AST alive;
// null without one.
support::js::HostValue ASTHostValue(const ASTPtr& tree);

// The global context an engine is initialised with.
support::js::HostValue GlobalContextValue(const GlobalContext& global);

// The resident size a render's scripts may reach before they are stopped ("script memory
// budget exceeded"): `overrideMB` MB when it is not zero (VANTOREL_SCRIPT_MEMORY_LIMIT);
// otherwise 160 bytes per document byte, at least 4 GiB, and at most three quarters of
// `physicalBytes` (when known) but never below 4 GiB, so that the guard keeps the machine usable.
std::size_t ScriptMemoryLimit(std::size_t documentBytes, std::size_t physicalBytes, std::size_t overrideMB);

// A render's error as its user meets it: past the script memory limit, it says what the limit
// was and how to raise it or render with fewer workers; any other error is returned as it is.
support::Error ExplainScriptMemory(support::Error err);

}  // namespace generator::generate
