// The engine configuration's links to the generator run for working with other targets: the
// `Targeter` names a target, the `Interopter` runs another target's scripts and templates on
// behalf of a script of this one (script_funcs_interop.h). The generator implements both.
//
// An `Interopter` builds the other target's engine on a script runtime of its own (its own
// thread) and waits for it with the context it is given, which the script functions make
// from the calling run's context: cancelling the calling run stops the other engine too. The
// calling engine waits meanwhile, so nothing may run on it until the call returns; a call
// back into it fails with support::js::ErrDeadlock instead of hanging.
//
// Thread-safety: implementations accept calls from every engine of the run at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/subsystem/services.h"
#include "generator/internal/types/target.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"

namespace templating {
class CallContext;
}

namespace generator::jstemplate {

class Targeter {
 public:
  virtual ~Targeter() = default;
  // The target record of a target name, as the run resolves it for `outDir`.
  virtual support::Result<types::Target> GetTarget(const support::Context& ctx, std::string_view targetName,
                                                   std::string_view outDir) = 0;
};

// A call of a function of another target's `standalone.ts`.
struct InterTemplateCall {
  templating::CallContext* Call = nullptr;  // the calling script's call (valid during the call)
  support::js::HostValue AST;               // the AST host object to render with
  std::string FunctionName;
  std::vector<support::js::HostValue> Args;
};

class Interopter {
 public:
  virtual ~Interopter() = default;
  // Makes an engine for `target` with its own template tree, reader and writer, initialises it
  // with the AST, runs its "standalone.ts" and calls the named global function; its result.
  virtual support::Result<support::js::HostValue> ExecuteInterTemplateFunction(const support::Context& ctx,
                                                                              const types::Target& target,
                                                                              const InterTemplateCall& call) = 0;
  // Renders the whole named target into `subDir` of the output folder.
  virtual support::Error ExecuteInterTemplateTarget(const support::Context& ctx, std::string_view targetName,
                                                    std::string_view subDir, const support::js::HostValue& ast,
                                                    const subsystem::TemplateGlobals& templateConfig,
                                                    const std::optional<std::map<std::string, bool>>& features) = 0;
  // The template configuration the target has with its default generation settings.
  virtual support::Result<subsystem::TemplateGlobals> GetTargetDefaultTemplateConfig(const support::Context& ctx,
                                                                                     const types::Target& target) = 0;
};

}  // namespace generator::jstemplate
