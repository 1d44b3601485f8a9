// The script function catalogue of a target engine: every host function the target's scripts
// and templates call by name (file access, readme blocks, comments, types, naming, buckets,
// cycles, usage examples, other targets and utilities).
//
//   auto funcs = jstemplate::getJSFuncs(ctx, target, cfg);   // ctx: the engine's creation context
//   auto engine = templating::Engine::New(templating::WithJSFuncs(std::move(funcs)), ...);
//
// `jstemplate::New` builds one for every engine it makes, so each engine has its own catalogue
// and its own casing object. The functions keep the creation context (they log and write
// through it), the target record, a private copy of the configuration and the casing object
// for the engine's life.
#pragma once

#include <map>
#include <string>

#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "templating/engine.h"

namespace generator::jstemplate {

std::map<std::string, templating::JSFunc> getJSFuncs(const support::Context& ctx, const types::Target& target,
                                                     const Config& cfg);

}  // namespace generator::jstemplate
