// What the operation rules share: the operations of the index with their method and path,
// and the label a finding names an operation by.
#pragma once

#include <functional>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/operation.h"

namespace openapi::openapi::linter::rules {

struct OperationSite {
  const Operation* op = nullptr;
  std::string method;  // upper-cased; empty outside a path item of `paths` or `webhooks`
  std::string path;    // empty outside `paths`
};

// Every operation of the index's `Operations` list, in its order; absent ones passed over.
void ForEachOperation(const Index& index, const std::function<void(const OperationSite&)>& fn);

// The `operationId`, else "`METHOD` path", else empty.
std::string OperationLabel(const OperationSite& site);

// Whether `key` reads as a decimal integer (optional sign, digits only), with its value.
bool ResponseCodeValue(std::string_view key, long long& value);

}  // namespace openapi::openapi::linter::rules
