// The template-tree script functions of the target engines' catalogue: `getDirectoryFiles`,
// `directoryExists` and `copy`. They read the embedded template tree below the target's
// `TemplateDir` only (never a watched folder or another search location).
//
//   jstemplate::AddTemplateTreeScriptFuncs(funcs, ctx, cfg, templates::TemplateFileSystem());
//   // script: copy("auxiliary/gradlew", "gradlew")   -> written with the tree's mode 0755
//
// Safety: a directory or source path is cleaned and must stay below `TemplateDir` (a path
// that climbs out fails); `copy` hands the writer a destination below the output folder and the
// permission bits of the tree's mode only.
#pragma once

#include <map>
#include <string>

#include "generator/pkg/jstemplate/config.h"
#include "generator/pkg/templates/filesystem.h"
#include "support/context.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the three functions into `funcs` (replacing entries of the same names).
void AddTemplateTreeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                                const Config& cfg, templates::TemplateFileSystem tree);

}  // namespace generator::jstemplate
