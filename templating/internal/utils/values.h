// Conversions between the values scripts exchange with the host (support::js::HostValue) and the
// values templates execute over (texttemplate::Value). Host records cross both ways as live
// references (a `HostObject` on the script side, a reference on the template side); lists and
// maps are copied; script functions become template functions that call back into the runtime
// that made them.
#pragma once

#include "support/context.h"
#include "support/js/js.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace templating::utils {

// `rt` and `ctx` serve the template functions made from script functions (null: such values
// become functions that fail).
texttemplate::Value ToTemplateValue(const support::js::HostValue& v, support::js::Runtime* rt = nullptr,
                                    const support::Context& ctx = support::Background());

support::js::HostValue ToHostValue(const texttemplate::Value& v);

// Lets templates call the methods registered for scripts on host records (support::js's
// RegisterHostMethods): one table per record type serves both. Idempotent.
void UseScriptMethodsInTemplates();

}  // namespace templating::utils
