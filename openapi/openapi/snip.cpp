/*
 * Removes chosen operations from a document and then cleans it. Snip handles the identifiers in
 * order, by id or by path and method; both ways end in eraseOperation, which alone changes the
 * paths.
 */
#include "openapi/openapi/snip.h"

#include <cctype>
#include <memory>

#include "openapi/openapi/clean.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi {

namespace {
// Removes the operation under exactly `key`, and the path with its last operation.
bool eraseOperation(OpenAPI* doc, const std::string& path, const HTTPMethod& key) {
  if (!doc || !doc->Paths || !doc->Paths->Map) return false;
  auto [ref, found] = doc->Paths->Get(path);
  if (!found || !ref || !ref->Object) return false;
  PathItem& item = *ref->Object;
  // Checked before deleting, so an operation that is not there gives false and is not counted.
  if (!item.GetOperation(key)) return false;
  item.Delete(key);
  if (item.Len() == 0) doc->Paths->Delete(path);
  return true;
}
}  // namespace

bool removeOperation(OpenAPI* doc, const std::string& path, std::string_view method) {
  std::string lowered(method);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return eraseOperation(doc, path, HTTPMethod(lowered));
}

bool removeOperationByID(OpenAPI* doc, std::string_view id) {
  if (!doc || !doc->Paths) return false;
  bool removed = false;
  bool done = false;
  doc->Paths->All()([&](const std::string& path, const std::shared_ptr<ReferencedPathItem>& ref) {
    // In both walks, returning true goes on to the next entry and false stops.
    if (!ref || !ref->Object) return true;
    HTTPMethod method;
    ref->Object->All()([&](const HTTPMethod& m, const std::shared_ptr<Operation>& op) {
      if (!op || op->GetOperationID() != id) return true;
      // The key as written: a method key in another case is still the one found.
      method = m;
      done = true;
      return false;
    });
    if (!done) return true;
    // The walk stops right after this, so it does not step on through paths that have just
    // changed.
    removed = eraseOperation(doc, path, method);
    return false;
  });
  return removed;
}

SnipOutcome Snip(const support::Context& ctx, OpenAPI* doc, std::span<const OperationIdentifier> ids) {
  if (!doc) return {0, support::New("document cannot be nil")};
  if (!doc->Paths || doc->Paths->Len() == 0 || ids.empty()) return {};
  int count = 0;
  for (const OperationIdentifier& id : ids) {
    bool removed = false;
    // An id that matches nothing does not fall back to the path and method.
    if (!id.OperationID.empty()) removed = removeOperationByID(doc, id.OperationID);
    else if (!id.Path.empty() && !id.Method.empty()) removed = removeOperation(doc, id.Path, id.Method);
    if (removed) ++count;
  }
  // Runs once after all removals, even when none succeeded.
  if (support::Error err = Clean(ctx, doc)) return {count, support::Errorf("failed to clean unused components: %w", err)};
  return {count, {}};
}

}  // namespace openapi::openapi
