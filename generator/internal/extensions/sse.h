// The event-stream overload inference of `Extensions` (extensions.h): whether an operation can
// offer a second SDK method that switches the response to server-sent events through a
// boolean "stream" field in the JSON body or the query.
//
//   auto sse = ext.OperationCanHaveSSEOverload(ctx, op.get(), &info);    // asked by x-vantorel-sse-overload
//   auto inferred = ext.OperationCanInferSSEOverload(ctx, op.get(), &info);  // none unless it fits
//
// References are resolved with the reader's resolver (resolution.h); a resolution failure ends
// the check with that error.
#pragma once

#include <string>

namespace generator::extensions {

struct SSEOverloadConfig {
  std::string In;    // "body" or "query"
  std::string Name;  // "stream"
};

}  // namespace generator::extensions
