// Snipping operations out of a document file.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/snip.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/text/strings.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;

namespace {

// Path-and-method keys are built with the method passed through here, so `get` and `GET` meet on
// the same key. The cast to unsigned char is needed because std::toupper is undefined for negative
// char values.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The texts of the identifiers that name no operation of the document: an operation id no
// operation carries, or a path and method with no operation there. Operations are looked for
// where the removal looks: the methods of inline path items.
std::vector<std::string> unknownOperations(const oa::OpenAPI& doc, std::span<const oa::OperationIdentifier> ids) {
  // Walks the document once to fill the two sets, then looks up the identifiers in the order
  // given, so the error text lists unknown names in the caller's order; a name given twice is
  // listed twice.
  std::unordered_set<std::string> opIDs;
  std::unordered_set<std::string> pathMethods;
  if (doc.Paths) {
    doc.Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
      // Returning true moves on to the next path. An operation behind a referenced path item
      // enters neither set, so naming it counts as unknown.
      if (!ref || !ref->Object || ref->IsReference()) return true;
      ref->Object->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
        if (!op) return true;
        if (!op->GetOperationID().empty()) opIDs.insert(op->GetOperationID());
        // Added for operations without an id too, since this key is the one way to name them, e.g.
        // `DELETE /pets`.
        pathMethods.insert(Upper(method.str()) + " " + path);
        return true;
      });
      return true;
    });
  }
  std::vector<std::string> unknown;
  for (const oa::OperationIdentifier& id : ids) {
    // A non-empty id decides alone; path and method are looked at when there is none.
    if (!id.OperationID.empty()) {
      if (!opIDs.contains(id.OperationID)) unknown.push_back(id.OperationID);
    } else if (!pathMethods.contains(Upper(id.Method) + " " + id.Path)) {
      unknown.push_back(id.Path + ":" + Upper(id.Method));
    }
  }
  return unknown;
}

}  // namespace

// Builds the complement of `keep` as path and method pairs, so operations without an id can be
// removed as well. With `keep` holding the id `list` and a document of POST /v1/items:batchGet
// (`batch`), GET /pets (`list`) and DELETE /pets, the result is the POST and the DELETE.
support::Result<std::vector<oa::OperationIdentifier>> invertOperationList(const support::Context&,
                                                                          const oa::OpenAPI& doc,
                                                                          std::span<const oa::OperationIdentifier> keep) {
  if (!doc.Paths || doc.Paths->Len() == 0) return std::unexpected(support::New("no operations found in document"));
  std::unordered_set<std::string> ids;
  std::unordered_set<std::string> pathMethods;
  for (const oa::OperationIdentifier& id : keep) {
    if (!id.OperationID.empty()) ids.insert(id.OperationID);
    if (!id.Path.empty() && !id.Method.empty()) pathMethods.insert(Upper(id.Method) + " " + id.Path);
  }
  std::vector<oa::OperationIdentifier> remove;
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    if (!ref || !ref->Object || ref->IsReference() || ref->Object->Len() == 0) return true;
    ref->Object->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
      if (!op) return true;
      const std::string upper = Upper(method.str());
      const std::string opID = op->GetOperationID();
      // One match is enough to keep the operation, whether by id or by path and method.
      if ((!opID.empty() && ids.contains(opID)) || pathMethods.contains(upper + " " + path)) return true;
      remove.push_back({.Path = path, .Method = upper});
      return true;
    });
    return true;
  });
  if (remove.empty()) return std::unexpected(support::New("all operations would be kept; nothing to remove"));
  return remove;
}

// Loads, checks, removes and renders before touching `w`, so a failure in those steps leaves the
// stream as it was. The removal edits the loaded document in memory; the file at `schemaPath` is
// just read.
support::Error Snip(const support::Context& ctx, std::string_view schemaPath, std::span<const std::string> operations,
                    bool keep, std::ostream& w) {
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), schemaPath);
  if (!bytes) return support::Errorf("failed to open schema file: %w", bytes.error());
  auto loaded = oa::UnmarshalBytes(ctx, *bytes);
  if (!loaded) return support::Errorf("failed to unmarshal OpenAPI document: %w", loaded.error());
  auto& [doc, findings] = *loaded;
  if (!doc) return support::New("failed to parse OpenAPI document: document is nil");
  // Findings are reported and the snip goes on; a document that could not be loaded has returned
  // above.
  if (!findings.empty()) {
    std::string report = support::Sprintf("⚠️  Found %d validation error(s) in the document:\n", findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      report += support::Sprintf("  %d. %s\n", i + 1, findings[i].Message());
    }
    report += "\n";
    std::cerr << report << std::flush;
  }
  auto ids = parseOperationIdentifiers(operations);
  if (!ids) return ids.error();
  if (ids->empty()) return support::New("no operations specified");
  // Held apart from `ids` until the names are checked: the check below must see what the user
  // named, while the removal needs the complement.
  std::optional<std::vector<oa::OperationIdentifier>> inverted;
  if (keep) {
    // Runs before the name check, so in keep mode a document without paths gives `no operations
    // found in document` rather than a list of unknown names.
    auto list = invertOperationList(ctx, *doc, *ids);
    if (!list) return list.error();
    inverted = std::move(*list);
  }
  // A name that matches nothing is a mistake (a typo, an id of another document): nothing is
  // written rather than a document that still holds what the user meant to cut, or lacks what
  // the user meant to keep.
  if (const std::vector<std::string> unknown = unknownOperations(*doc, *ids); !unknown.empty()) {
    return support::Errorf("%s not found in the document: %s",
                           unknown.size() == 1 ? "operation" : "operations", support::text::Join(unknown, ", "));
  }
  if (inverted) ids = std::move(*inverted);
  const oa::SnipOutcome outcome = oa::Snip(ctx, doc.get(), *ids);
  if (outcome.Err) return support::Errorf("failed to snip operations: %w", outcome.Err);
  if (keep) {
    std::cerr << support::Sprintf("✅ Kept %d operation(s), removed %d operation(s)\n", operations.size(),
                                  outcome.Removed)
              << std::flush;
  } else {
    std::cerr << support::Sprintf("✅ Removed %d operation(s) and cleaned unused components\n", outcome.Removed)
              << std::flush;
  }
  std::ostringstream out;
  if (support::Error err = ::openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*doc), out)) {
    return support::Errorf("failed to write output: %w", err);
  }
  w << out.view();
  // Flushing first brings out a write error that the stream's buffer could still hide from the
  // test on the next line.
  w.flush();
  if (!w) return support::New("failed to write output: the stream failed");
  return {};
}

}  // namespace cli::transform
