// The utility script functions of the target engines' catalogue: `logger`, `logWarning`,
// `quote`, `withTimeout`, `debug`, `isDebug`, `isRE2Regex`, `base64Encode` and
// `jsonToHCLExpression`.
//
//   std::map<std::string, templating::JSFunc> funcs;
//   jstemplate::AddUtilityScriptFuncs(funcs, ctx, cfg, target);  // ctx: the engine's creation context
//   // script: logger().Info("rendering", {file: "a.go"}); quote('say "hi"\n')  -> "\"say \\\"hi\\\"\\n\""
//
// `logger` hands out the creation context's logger as an object with the methods `Debug`,
// `Info`, `Warn`, `Error` (message and an optional object of fields), `Github` (one raw line),
// `Scope` and `With` (new logger objects) and `StartStep` (a step object with `Fail`, `Skip`
// and `Succeed`). `logWarning` records a "validation warning" with the run's warning
// collector.
//
// `withTimeout(callback, ms, job, name)` runs the callback nested on the engine's own runtime
// under a deadline of its own (support::js::Runtime::WithTimeout): a callback that outlasts it
// is stopped before the call fails with "withTimeout timed out for job JOB NAME", so the
// engine is never used by two tasks at once; an exception of the callback is dropped. The
// deadline also ends when the calling run is cancelled.
//
// `debug(...values)` renders each value deeply on one line (host records with their field
// names, lists, maps, references followed), joined by ", ". Renderings are bounded: at most
// 32 levels deep ("..." below), at most 64 KiB in all (cut with "..."), and a record met
// again inside itself is written once and then as "<cycle TYPE>".
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "support/js/js.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// Enters the nine functions into `funcs` (replacing entries of the same names).
void AddUtilityScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                           const Config& cfg, const types::Target& target);

// The text in double quotes with escapes: `"` and `\` escaped with a backslash; \a \b \f \n
// \r \t \v; other control bytes, DEL and each byte of invalid UTF-8 as \xHH; other characters
// that are not printable (separators but the space, format, private-use, unassigned) as \uHHHH
// or \UHHHHHHHH; printable ones, non-ASCII included, as they are.
std::string QuoteText(std::string_view text);

// The one-line rendering `debug` gives for one value.
std::string DebugString(const support::js::HostValue& value, std::size_t maxDepth = 32,
                        std::size_t maxBytes = 64 * 1024);

}  // namespace generator::jstemplate
