// The other-target script functions of the target engines' catalogue: `interoptCallMethod`,
// `interoptTemplateString`, `interoptTemplateTarget` and `getTargetDefaultTemplateConfig`,
// over the configuration's `Targeter` and `Interopter` (interop.h).
//
//   std::map<std::string, templating::JSFunc> funcs;
//   jstemplate::AddInteropScriptFuncs(funcs, ctx, cfg, target);  // ctx: the engine's creation context
//   // script: interoptCallMethod(ast, "go", "describe", "pets")
//   //         interoptTemplateTarget("go", "sdk", ast, config, {tests: false})
//
// The other target runs on an engine of its own while this one waits. The context it gets
// carries the creation context's values and ends when either the creation context or the
// calling run's context ends, so cancelling the calling run stops both. A script function
// passed as an argument cannot be run while this engine waits: calling it from the other
// target fails with support::js::ErrDeadlock. A function returned by the other target belongs
// to its engine and is refused.
#pragma once

#include <map>
#include <string>

#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the four functions into `funcs` (replacing entries of the same names).
void AddInteropScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                           const Config& cfg, const types::Target& target);

}  // namespace generator::jstemplate
