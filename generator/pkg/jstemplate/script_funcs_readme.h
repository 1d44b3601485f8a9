// The readme-block script functions of the target engines' catalogue:
// `replaceReadmeBlock`, `isReadmeSectionMarkedAsNoAction`, `parseReadmeBlockIDs`,
// `parseReadmeBlock`, `generateReadmeTOC`, `generateReadmeTOCEntry` and `adjustHeadings`,
// over generator/internal/readme and the markdown package.
//
//   std::map<std::string, templating::JSFunc> funcs;
//   jstemplate::AddReadmeScriptFuncs(funcs);
//   auto engine = jstemplate::New(ctx, "go", "go", "", cfg, funcs);
//   // script: replaceReadmeBlock("<!--", "Usage", "usage", "-->", readme, "SDK Usage", body)
//
// Arguments are positional; text arguments take the script's string conversion (a missing one
// reads "undefined"), integers its integer conversion. `replaceReadmeBlock` gives undefined
// when no block was found. The functions keep no state and may be shared by engines.
#pragma once

#include <map>
#include <string>

#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the seven functions into `funcs` (replacing entries of the same names).
void AddReadmeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs);

}  // namespace generator::jstemplate
