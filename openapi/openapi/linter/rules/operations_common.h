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

// The class digit of a range response code ("2XX" gives 2; "2xx" too), 0 for any other key.
int ResponseRangeClass(std::string_view key);

// Whether the response key stands for some code from `low` to `high` (whole hundreds): a
// decimal code in the span, or a range code of a class inside it ("4XX" for 400–499).
bool ResponseKeyCovers(std::string_view key, long long low, long long high);

}  // namespace openapi::openapi::linter::rules
