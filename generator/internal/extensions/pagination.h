// The record of "x-vantorel-pagination" and the checks of `HandleOperationPaginationExtension`
// (extensions.h): the kind of paging, the request inputs that steer it, and where the
// response holds the results and the way to the next page.
//
//   auto p = ext.HandleOperationPaginationExtension(ctx, op.get(), &info);
//   if (p && *p && (*p)->Outputs.CanUseDotNotation) (*p)->Outputs.ResultsDot;   // "data.items"
//
// The YAML and JSON forms follow the keys below (`optional` in YAML, `Optional` in JSON); the
// dotted forms and their flag are never read or written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

VANTOREL_TEXT(PaginationType, "extensions.PaginationType");  // "offsetLimit", "cursor" or "url"
VANTOREL_TEXT(PaginationInputInType, "extensions.PaginationInputInType");  // "parameters" or "requestBody"
VANTOREL_TEXT(PaginationInputType, "extensions.PaginationInputType");  // "limit", "offset", "page", "cursor"

struct PaginationInputs {
  std::string Name;
  PaginationInputInType In;
  PaginationInputType Type;
  bool Optional = false;  // computed from the operation; what the document says is overwritten

  PaginationInputs Clone() const { return *this; }
};
VANTOREL_DECLARE(PaginationInputs);

struct PaginationOutputs {
  bool CanUseDotNotation = false;
  std::string Results;
  std::string ResultsDot;
  std::string NumPages;
  std::string NumPagesDot;
  std::string NextCursor;
  std::string NextCursorDot;
  std::string NextURL;
  std::string NextURLDot;

  PaginationOutputs Clone() const { return *this; }
};
VANTOREL_DECLARE(PaginationOutputs);

struct Pagination {
  PaginationType Type;
  std::optional<std::vector<PaginationInputs>> Inputs;  // absent differs from empty: only absent skips checks
  PaginationOutputs Outputs;

  // An independent copy: a new input list, every output field, the dotted forms included.
  Pagination Clone() const { return *this; }
};
VANTOREL_DECLARE(Pagination);

// Sets `CanUseDotNotation` and, when it holds, the four dotted forms.
void ComputePaginationDotNotation(Pagination& p);
// Whether every non-empty output is a chain of root, "." and plain names.
bool canUseDotNotation(const Pagination& p);
// "$.data.items" → "data.items"; "" → "".
support::Result<std::string> jsonpathToDot(std::string_view path);

}  // namespace generator::extensions
