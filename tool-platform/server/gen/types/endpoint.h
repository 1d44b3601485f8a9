// The endpoint of an operation, as the service clients hold them: a function from a context
// and an untyped payload to an untyped result or an error.
#pragma once

#include <any>
#include <functional>
#include <typeinfo>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/format.h"

namespace tool_platform::server::gen::types {

using Endpoint = std::function<support::Result<std::any>(const support::Context&, std::any)>;

// Calls an endpoint and takes its result as `R` (an endpoint giving another type is a defect
// of its wiring, reported as an error rather than trusted).
template <class R>
support::Result<R> CallEndpoint(const Endpoint& endpoint, const support::Context& ctx, std::any payload) {
  if (!endpoint) return std::unexpected(support::New("endpoint not set"));
  auto out = endpoint(ctx, std::move(payload));
  if (!out) return std::unexpected(out.error());
  if (auto* r = std::any_cast<R>(&*out)) return std::move(*r);
  return std::unexpected(support::Errorf("endpoint gave %s, not %s", support::DemangledName(out->type()),
                                         support::DemangledName(typeid(R))));
}

}  // namespace tool_platform::server::gen::types
