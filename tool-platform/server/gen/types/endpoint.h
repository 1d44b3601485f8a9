// The endpoint of an operation, as the service clients hold them: a function from a context
// and an untyped payload to an untyped result or an error.
#pragma once

#include <functional>
#include <typeinfo>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/format.h"
#include "tool-platform/server/gen/types/payload.h"

namespace tool_platform::server::gen::types {

using Endpoint = std::function<support::Result<Payload>(const support::Context&, Payload)>;

// Calls an endpoint and takes its result as `R` (an endpoint giving another type is a defect
// of its wiring, reported as an error rather than trusted).
template <class R>
support::Result<R> CallEndpoint(const Endpoint& endpoint, const support::Context& ctx, Payload payload) {
  if (!endpoint) return std::unexpected(support::New("endpoint not set"));
  auto out = endpoint(ctx, std::move(payload));
  if (!out) return std::unexpected(out.error());
  if (R* r = out->template As<R>()) return std::move(*r);
  return std::unexpected(support::Errorf("endpoint gave %s, not %s", support::DemangledName(out->type()),
                                         support::DemangledName(typeid(R))));
}

}  // namespace tool_platform::server::gen::types
