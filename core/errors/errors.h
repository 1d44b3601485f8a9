// `Error`: fixed error values declared as constants of text, which keep their identity when a
// cause is attached.
//
//   inline constexpr core::errors::Error ErrWorkflowFailed{"workflow failed"};
//   return ErrWorkflowFailed.Wrap(cause);     // "workflow failed -- <cause>"
//   if (support::Is(err, ErrWorkflowFailed)) ...   // through the chain
//   if (ErrWorkflowFailed.Is(err)) ...             // by the text alone
//
// It is the support layer's constant error under the core module's name: `Error()` prints the
// value, `Wrap(cause)` gives "value -- cause" (the value alone for no cause) whose cause stays
// reachable, and an error counts as the value when its text is the value or begins with the
// value followed by " -- ".
#pragma once

#include "support/errors.h"

namespace core::errors {

using Error = support::ConstantError;

}  // namespace core::errors
