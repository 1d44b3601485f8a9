// The comment and readme-section script functions of the target engines' catalogue:
// `registerComment`, `registerCommentDef`, `getComment` and `registerReadmeSectionTemplated`,
// over the run's comment tracker (generator/pkg/cms) and feature service.
//
//   jstemplate::AddCommentScriptFuncs(funcs, cfg);
//   // script: const id = registerComment("openapi", "Pet", "name", "The name", "");
//   //         getComment(id).Summary   -> "The name"
//
// `registerCommentDef` takes a whole AST comment (a host `Comment` record; undefined or null
// registers an empty one); any other value fails with "invalid comment type for PARENT.KEY:
// TYPE". `getComment` gives a plain object with `Summary` and `Description`.
//
// The functions keep a copy of the configuration; its comment tracker and feature service are
// the run's (they guard themselves).
#pragma once

#include <map>
#include <string>

#include "generator/pkg/jstemplate/config.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the four functions into `funcs` (replacing entries of the same names).
void AddCommentScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const Config& cfg);

}  // namespace generator::jstemplate
