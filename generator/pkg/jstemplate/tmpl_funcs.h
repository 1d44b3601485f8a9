// The template functions every target engine offers: four of the generator's own
// (`isFeatureUsed`, `adjustHeadings`, `skipFormat`, `indentPresent`) and the general-purpose
// library (templating/funcs).
//
// Thread-safety: each engine gets its own map; the functions share only the run's feature
// service and the library's read-only map.
#pragma once

#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "support/errors.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace generator::jstemplate {

// The map for one engine; a library function whose name is taken already is the programming
// error "duplicate function: NAME".
support::Result<templating::texttemplate::FuncMap> getTmplFuncsMap(const support::Context& ctx, const Config& cfg);

// `count` blanks before every line of `text` that is not empty; lines split and joined at "\n".
support::Result<std::string> IndentPresent(long long count, std::string_view text);

}  // namespace generator::jstemplate
