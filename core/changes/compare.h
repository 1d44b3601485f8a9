// The comparison of two versions of an OpenAPI document into a change record (model.h).
//
// Both documents are walked object by object as the OpenAPI objects their nodes stand for:
// paths by their key, operations by method, parameters by name and location (then by name
// alone, so a moved parameter reads as a changed location), responses by status code, media
// types by name, schema properties by name, tags by name, servers by URL. `$ref`s are followed
// (inside the document, into files below the document's folder, and to URLs when the
// configuration allows remote references), so a changed component shows at every use as well
// as under `components`. Each pair of referenced objects is compared once per direction (a memo
// keyed by the pair), which keeps the work linear and ends reference cycles.
//
// Every change carries the positions of the nodes it concerns in both documents, its type
// (1 modified, 2 property added, 3 object added, 4 object removed, 5 property removed) and
// whether it breaks API clients, decided by `kBreakingRules` below.
//
//   DocumentConfiguration cfg{.AllowFileReferences = true, .BasePath = "specs"};
//   auto base = ParseDocument(ctx, baseBytes, cfg);
//   auto next = ParseDocument(ctx, nextBytes, cfg);
//   auto [record, errs] = CompareDocuments(*base, *next);   // record is null when nothing changed
//
// Thread-safety: a comparison works on its own state; parsed documents are only read.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/changes/model.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::slog {
class Logger;
}
namespace support::yaml {
struct Node;
}

namespace core::changes {

// Which way the data of a schema travels: sent by the client, received by it, or a component
// that may serve either way (then a change breaks when it would break either way).
enum class Direction { Any, Request, Response, Neutral };

enum class ChangeEvent { Added, Removed, Modified, MadeRequired, MadeOptional };

// One rule: a change of `Subject` of kind `Event` in data travelling `Where` (Any: every way)
// breaks clients or not. The first matching rule decides; a change no rule names does not
// break.
//
// Subjects: "path", "operation", "parameter", "required parameter", "response", "mediaType",
// "requestBody", "required requestBody", "property" (a schema property), "required property"
// (one added as required), "enum" (a value), "required" (a parameter, header or request body
// flag, or a schema's list of required properties), "in" (a parameter's location), "type",
// "format"; the other properties of an object by their key ("description", "summary", ...).
struct BreakingRule {
  std::string_view Subject;
  ChangeEvent Event;
  Direction Where;
  bool Breaking;
};

inline constexpr BreakingRule kBreakingRules[] = {
    {"path", ChangeEvent::Removed, Direction::Any, true},
    {"path", ChangeEvent::Added, Direction::Any, false},
    {"operation", ChangeEvent::Removed, Direction::Any, true},
    {"operation", ChangeEvent::Added, Direction::Any, false},
    {"parameter", ChangeEvent::Removed, Direction::Any, true},
    {"parameter", ChangeEvent::Added, Direction::Any, false},
    {"required parameter", ChangeEvent::Added, Direction::Any, true},
    {"in", ChangeEvent::Modified, Direction::Any, true},
    {"response", ChangeEvent::Removed, Direction::Any, true},
    {"response", ChangeEvent::Added, Direction::Any, false},
    {"mediaType", ChangeEvent::Removed, Direction::Any, true},
    {"mediaType", ChangeEvent::Added, Direction::Any, false},
    {"requestBody", ChangeEvent::Added, Direction::Any, false},
    {"requestBody", ChangeEvent::Removed, Direction::Any, false},
    {"required requestBody", ChangeEvent::Added, Direction::Any, true},
    {"enum", ChangeEvent::Removed, Direction::Any, true},
    {"enum", ChangeEvent::Added, Direction::Any, false},
    // A property a client no longer receives breaks it; one it no longer needs to send does not.
    {"property", ChangeEvent::Removed, Direction::Request, false},
    {"property", ChangeEvent::Removed, Direction::Any, true},
    {"property", ChangeEvent::Added, Direction::Any, false},
    // A client must now send it; in a response it is only a new guarantee.
    {"required property", ChangeEvent::Added, Direction::Response, false},
    {"required property", ChangeEvent::Added, Direction::Any, true},
    {"required", ChangeEvent::MadeRequired, Direction::Response, false},
    {"required", ChangeEvent::MadeRequired, Direction::Any, true},
    // A client may now miss what it always received; what it sends may now be left out.
    {"required", ChangeEvent::MadeOptional, Direction::Request, false},
    {"required", ChangeEvent::MadeOptional, Direction::Any, true},
    {"type", ChangeEvent::Modified, Direction::Any, true},
    {"format", ChangeEvent::Modified, Direction::Any, true},
    {"description", ChangeEvent::Modified, Direction::Any, false},
    {"summary", ChangeEvent::Modified, Direction::Any, false},
    {"title", ChangeEvent::Modified, Direction::Any, false},
};

// Whether a change breaks clients, by the table above.
bool IsBreaking(std::string_view subject, ChangeEvent event, Direction where);

// How a document is read: which references it may follow and against what they resolve.
struct DocumentConfiguration {
  bool AllowFileReferences = false;
  bool AllowRemoteReferences = false;
  // Relative references resolve against the URL (remote documents) or the folder (local ones).
  std::string BaseURL{};
  std::string BasePath{};
  // Accepted for the configuration's shape; a comparison always ends cycles through the memo.
  bool IgnorePolymorphicCircularReferences = false;
  bool IgnoreArrayCircularReferences = false;
  // Where references that cannot be followed are reported (level error); null: nowhere.
  std::shared_ptr<support::slog::Logger> Logger{};
};

// A document read for comparison: its model, its node tree and how its references resolve.
struct ParsedDocument {
  std::shared_ptr<::openapi::openapi::OpenAPI> Model{};
  std::shared_ptr<support::yaml::Node> Root{};  // the top mapping
  DocumentConfiguration Config{};
};

// Reads `bytes` as a document (the model with validation skipped); fails with the model's
// error when the text is not a document (not YAML or JSON, or no mapping at the top).
support::Result<ParsedDocument> ParseDocument(const support::Context& ctx, std::string_view bytes,
                                              DocumentConfiguration config);

struct Comparison {
  RecordPtr Changes{};  // the document record; null when the documents do not differ
  std::vector<support::Error> Errors{};
};

// Compares `original` (older) with `modified` (newer).
Comparison CompareDocuments(const ParsedDocument& original, const ParsedDocument& modified);

}  // namespace core::changes
