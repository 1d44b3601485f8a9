// Three small rules the AST builder applies while it walks a document's paths and tags: the
// order in which a path item's operations are generated, whether a parameter explodes when the
// document does not say, and the dotted path of each tag that names a parent tag.
//
//   for (const auto& [method, op] : openapi::SortOperationsLikeLibOpenAPI(*item, config)) ...
//   openapi::GetLibOpenAPIExplodeDefault(param);   // true for a query parameter as written
//   openapi::BuildTagPathMap(doc.Tags);            // {"b": "a.b", "c": "a.b.c"} for c → b → a
//
// The operation order follows the configuration: with `maintainOpenAPIOrder` on, the order in
// which the methods are written (by the line of each method's key; additional operations, which
// sit under their own key, after all standard ones, in their map order); otherwise the standard
// methods by name (delete, get, head, options, patch, post, put, query, trace), then the
// additional operations by name. A path item without YAML nodes (built in memory) gives the
// standard methods in the fixed order get, put, post, delete, options, head, patch, trace, query.
// Methods are the nine standard names exactly as written in lower case; an entry that holds no
// operation is left out.
//
// Inside namespace `generator`, the document library is `::openapi` (this package is
// `generator::openapi`).
//
// Thread-safety: pure functions; no state, no locks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/fwd.h"
#include "openapi/openapi/path_item.h"

namespace generator::configuration {
class Config;
}  // namespace generator::configuration

namespace generator::openapi {

using OperationEntry = std::pair<::openapi::openapi::HTTPMethod, std::shared_ptr<::openapi::openapi::Operation>>;

// The operations of `item` in generation order (see above); the caller may stop at any entry.
std::vector<OperationEntry> SortOperationsLikeLibOpenAPI(const ::openapi::openapi::PathItem& item,
                                                         const configuration::Config& config);

// Whether `param` explodes: its `explode` when written, else true for the style "deepObject"
// and otherwise exactly when its style (as written, else its location's default: "simple" for
// path and header, "form" for query and cookie, none for others) is "form".
bool GetLibOpenAPIExplodeDefault(const ::openapi::openapi::Parameter& param);

// Tag name to dotted path from the root ancestor ("a.b.c"), for every tag with a non-empty
// `parent` (a later tag of one name overrides an earlier one). A parent need not be a declared
// tag; a cycle ends at the first name met again ("a" → "b" → "a" gives a: "b.a").
std::map<std::string, std::string> BuildTagPathMap(const std::vector<std::shared_ptr<::openapi::openapi::Tag>>& tags);

}  // namespace generator::openapi
