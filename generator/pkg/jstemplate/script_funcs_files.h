// The output-folder script functions of the target engines' catalogue: `fileExists`,
// `readFile`, `parseYaml`, `listFiles`, `listFolders`, `writeFile` and `addUntrackedPattern`.
//
//   std::map<std::string, templating::JSFunc> funcs;
//   jstemplate::AddOutputFileScriptFuncs(funcs, ctx, cfg);   // ctx: the engine's creation context
//
// Safety: paths come from scripts whose inputs come from the document. A path is taken
// relative to the output folder (leading "/" and "\" dropped) and cleaned; one that climbs
// out with ".." fails for `readFile`, `parseYaml`, `fileExists` and `writeFile` and lists nothing for
// `listFiles`/`listFolders`, which also list nothing where a symbolic link leads out of the
// folder. `writeFile` hands the writer the permission bits of the mode only (no set-id or
// sticky bits). `addUntrackedPattern` compiles RE2 syntax only.
//
// The functions keep a copy of the configuration; its writer, reader and tracker are the
// run's (they guard themselves).
#pragma once

#include <map>
#include <string>

#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the seven functions into `funcs` (replacing entries of the same names).
void AddOutputFileScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                              const Config& cfg);

// The path relative to the output folder, cleaned with "/" separators; an error when it
// climbs out of the folder.
support::Result<std::string> OutputRelativePath(std::string_view path);

}  // namespace generator::jstemplate
