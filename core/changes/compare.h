// The comparison of two versions of an OpenAPI document into a change record (model.h).
//
// Both documents are walked object by object as the OpenAPI objects their nodes stand for:
// paths by their key (paths that differ only in the names of their template parameters are
// one path, whose path parameters pair by position), operations by method, parameters by name
// and location (then by name alone, so a moved parameter reads as a changed location),
// responses by status code, media types by name, schema properties by name, tags by name,
// servers by URL. `$ref`s are followed (inside the document, into files below the document's
// folder, and to URLs when the configuration allows remote references), so a changed component
// shows at every use; under `components` each schema is compared once, by its own entry, and
// judged by the directions its uses take in either document. Each pair of referenced objects
// is compared once per direction (a memo keyed by the pair), which keeps the work linear and
// ends reference cycles.
//
// Every change carries the positions of the nodes it concerns in both documents, its type
// (1 modified, 2 property added, 3 object added, 4 object removed, 5 property removed), the
// rule that judged it and its level (breaking, warning, info), by `kBreakingRules` below and
// the direction its data travels: a change that narrows what a request may carry, or widens
// what a response may return, breaks clients.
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

// Which way the data of a schema travels: sent by the client (Request), received by it
// (Response), either way or not known (Neutral: a change counts at the higher of its two
// levels). Inverted marks the objects of a webhook or a callback before their data: there the
// API sends the request and the client answers, so request bodies travel as responses do and
// responses as requests do. Any, in the walk's tables, keeps the direction of the parent.
enum class Direction { Any, Request, Response, Neutral, Inverted };

// What happened to a subject. Numbers and flags get their own events, so that rules can tell
// a bound that was raised from one that was lowered.
enum class ChangeEvent {
  Added, Removed, Modified, MadeRequired, MadeOptional,
  Increased, Decreased,  // a number
  Enabled, Disabled,     // a flag (absent counts as its default, false)
  Widened, Narrowed,     // a value that admits more (or fewer) instances than before
};

// One rule: a change of `Subject` of kind `Event` has the level `Request` in data the client
// sends and `Response` in data it receives; elsewhere the higher of the two. A change that
// narrows what a request may carry, or widens what a response may return, breaks clients;
// the reverse does not.
//
// Subjects are looked up from the most particular to the most general: the object's kind and
// key ("parameter.required", "securityScheme.type"), then, for schema keywords, the keyword's
// class (kSchemaKeywords: "upper bound" for `maxLength`, ...), then the key itself ("path",
// "enum value", "description"). A `*` in the id of a class rule stands for the keyword
// ("maxLength-decreased"). A change no rule names is information, without an id.
struct BreakingRule {
  std::string_view Id;
  std::string_view Subject;
  ChangeEvent Event;
  Level Request;
  Level Response;
};

// The class of each schema keyword whose change the rules judge by class.
struct SchemaKeyword {
  std::string_view Keyword;
  std::string_view Class;
};

inline constexpr SchemaKeyword kSchemaKeywords[] = {
    {"maximum", "upper bound"},       {"exclusiveMaximum", "upper bound"}, {"maxLength", "upper bound"},
    {"maxItems", "upper bound"},      {"maxProperties", "upper bound"},    {"maxContains", "upper bound"},
    {"minimum", "lower bound"},       {"exclusiveMinimum", "lower bound"}, {"minLength", "lower bound"},
    {"minItems", "lower bound"},      {"minProperties", "lower bound"},    {"minContains", "lower bound"},
    {"uniqueItems", "constraint flag"},
    {"pattern", "constraint"},        {"const", "constraint"},             {"format", "constraint"},
    {"not", "constraint"},
    {"items", "subschema"},           {"additionalProperties", "subschema"}, {"contains", "subschema"},
    {"propertyNames", "subschema"},   {"if", "subschema"},                 {"then", "subschema"},
    {"else", "subschema"},            {"unevaluatedItems", "subschema"},   {"unevaluatedProperties", "subschema"},
    {"schema", "subschema"},          {"allOf", "subschema"},              {"anyOf", "subschema"},
    {"oneOf", "subschema"},           {"prefixItems", "subschema"},        {"dependentRequired", "subschema"},
    {"oneOf member", "alternative"},  {"anyOf member", "alternative"},
    {"allOf member", "conjunct"},     {"prefixItems member", "conjunct"},
    {"patternProperty", "conjunct"},  {"dependentSchema", "conjunct"},     {"dependentRequired entry", "conjunct"},
};

namespace rules {
inline constexpr Level B = Level::Breaking;
inline constexpr Level W = Level::Warning;
inline constexpr Level I = Level::Info;

inline constexpr BreakingRule kBreakingRules[] = {
    // Paths, operations and webhooks.
    {"path-removed", "path", ChangeEvent::Removed, B, B},
    {"path-added", "path", ChangeEvent::Added, I, I},
    {"path-parameters-renamed", "pathItem.path", ChangeEvent::Modified, I, I},
    {"operation-removed", "operation", ChangeEvent::Removed, B, B},
    {"operation-added", "operation", ChangeEvent::Added, I, I},
    {"operation-id-changed", "operation.operationId", ChangeEvent::Modified, W, W},
    {"deprecated", "deprecated", ChangeEvent::Enabled, W, W},
    {"webhook-removed", "webhook", ChangeEvent::Removed, B, B},
    {"webhook-added", "webhook", ChangeEvent::Added, I, I},
    {"callback-removed", "callback", ChangeEvent::Removed, B, B},
    {"callback-added", "callback", ChangeEvent::Added, I, I},
    {"server-removed", "server", ChangeEvent::Removed, W, W},

    // Parameters (sent by the client) and headers.
    {"parameter-removed", "parameter", ChangeEvent::Removed, B, B},
    {"parameter-added", "parameter", ChangeEvent::Added, I, I},
    {"required-parameter-added", "required parameter", ChangeEvent::Added, B, B},
    {"parameter-made-required", "parameter.required", ChangeEvent::MadeRequired, B, B},
    {"parameter-made-optional", "parameter.required", ChangeEvent::MadeOptional, I, I},
    {"parameter-location-changed", "parameter.in", ChangeEvent::Modified, B, B},
    {"path-parameter-renamed", "parameter.name", ChangeEvent::Modified, I, I},
    {"parameter-style-changed", "parameter.style", ChangeEvent::Modified, B, B},
    {"parameter-explode-changed", "parameter.explode", ChangeEvent::Modified, B, B},
    {"parameter-allow-reserved-changed", "parameter.allowReserved", ChangeEvent::Modified, B, B},
    {"parameter-allow-empty-value-changed", "parameter.allowEmptyValue", ChangeEvent::Modified, B, B},
    {"header-style-changed", "header.style", ChangeEvent::Modified, B, B},
    {"header-explode-changed", "header.explode", ChangeEvent::Modified, B, B},
    {"header-removed", "header", ChangeEvent::Removed, I, B},
    {"header-added", "header", ChangeEvent::Added, I, I},
    {"required-header-added", "required header", ChangeEvent::Added, B, I},
    {"header-made-required", "header.required", ChangeEvent::MadeRequired, B, I},
    {"header-made-optional", "header.required", ChangeEvent::MadeOptional, I, B},

    // Responses, request bodies and media types.
    {"success-response-removed", "success response", ChangeEvent::Removed, B, B},
    {"response-removed", "response", ChangeEvent::Removed, W, W},
    {"response-added", "response", ChangeEvent::Added, I, I},
    {"media-type-removed", "mediaType", ChangeEvent::Removed, B, B},
    {"media-type-added", "mediaType", ChangeEvent::Added, I, I},
    {"required-request-body-removed", "required requestBody", ChangeEvent::Removed, B, B},
    {"request-body-removed", "requestBody", ChangeEvent::Removed, W, W},
    {"required-request-body-added", "required requestBody", ChangeEvent::Added, B, B},
    {"request-body-added", "requestBody", ChangeEvent::Added, I, I},
    {"request-body-made-required", "requestBody.required", ChangeEvent::MadeRequired, B, B},
    {"request-body-made-optional", "requestBody.required", ChangeEvent::MadeOptional, I, I},

    // Security: requirements are alternatives, so one more is harmless unless there was
    // none; scopes of one requirement are all needed.
    {"security-requirement-added", "security requirement", ChangeEvent::Added, B, B},
    {"security-alternative-added", "security alternative", ChangeEvent::Added, I, I},
    {"security-alternative-removed", "security alternative", ChangeEvent::Removed, B, B},
    {"security-removed", "security requirement", ChangeEvent::Removed, I, I},
    {"anonymous-access-removed", "anonymous access", ChangeEvent::Removed, B, B},
    {"anonymous-access-added", "anonymous access", ChangeEvent::Added, I, I},
    {"security-scope-added", "scope", ChangeEvent::Added, B, B},
    {"security-scope-removed", "scope", ChangeEvent::Removed, I, I},
    {"security-scheme-type-changed", "securityScheme.type", ChangeEvent::Modified, B, B},
    {"security-scheme-location-changed", "securityScheme.in", ChangeEvent::Modified, B, B},
    {"security-scheme-name-changed", "securityScheme.name", ChangeEvent::Modified, B, B},
    {"security-scheme-scheme-changed", "securityScheme.scheme", ChangeEvent::Modified, B, B},
    {"security-scheme-removed", "securityScheme", ChangeEvent::Removed, W, W},
    {"oauth-flow-removed", "oauthFlow", ChangeEvent::Removed, B, B},
    {"oauth-flow-url-changed", "oauthFlow.tokenUrl", ChangeEvent::Modified, W, W},
    {"oauth-flow-url-changed", "oauthFlow.authorizationUrl", ChangeEvent::Modified, W, W},
    {"oauth-flow-scope-removed", "oauthFlow.scopes", ChangeEvent::Removed, W, W},

    // Schemas: properties and what is required.
    {"property-removed", "property", ChangeEvent::Removed, I, B},
    {"property-added", "property", ChangeEvent::Added, I, I},
    {"write-only-property-removed", "write-only property", ChangeEvent::Removed, I, I},
    {"required-property-added", "required property", ChangeEvent::Added, B, I},
    {"required-read-only-property-added", "read-only required property", ChangeEvent::Added, I, I},
    {"property-made-required", "required", ChangeEvent::MadeRequired, B, I},
    {"property-made-optional", "required", ChangeEvent::MadeOptional, I, B},
    {"read-only-property-made-required", "read-only required", ChangeEvent::MadeRequired, I, I},
    {"write-only-property-made-optional", "write-only required", ChangeEvent::MadeOptional, I, I},
    {"property-made-read-only", "readOnly", ChangeEvent::Enabled, B, I},
    {"property-made-writable", "readOnly", ChangeEvent::Disabled, I, I},
    {"property-made-write-only", "writeOnly", ChangeEvent::Enabled, I, B},
    {"property-made-readable", "writeOnly", ChangeEvent::Disabled, I, I},

    // Schemas: values.
    {"enum-added", "enum", ChangeEvent::Added, B, I},
    {"enum-removed", "enum", ChangeEvent::Removed, I, B},
    {"enum-value-added", "enum value", ChangeEvent::Added, I, B},
    {"enum-value-removed", "enum value", ChangeEvent::Removed, B, I},
    {"type-widened", "type", ChangeEvent::Widened, I, B},
    {"type-narrowed", "type", ChangeEvent::Narrowed, B, I},
    {"type-changed", "type", ChangeEvent::Modified, B, B},
    {"type-added", "type", ChangeEvent::Added, B, I},
    {"type-removed", "type", ChangeEvent::Removed, I, B},
    {"nullable-added", "nullable", ChangeEvent::Enabled, I, B},
    {"nullable-removed", "nullable", ChangeEvent::Disabled, B, I},
    {"default-changed", "default", ChangeEvent::Modified, B, I},
    {"default-removed", "default", ChangeEvent::Removed, W, I},
    {"default-added", "default", ChangeEvent::Added, I, I},
    {"schema-narrowed", "boolean schema", ChangeEvent::Narrowed, B, I},
    {"schema-widened", "boolean schema", ChangeEvent::Widened, I, B},

    // Schemas: keywords by class.
    {"*-decreased", "upper bound", ChangeEvent::Decreased, B, I},
    {"*-increased", "upper bound", ChangeEvent::Increased, I, B},
    {"*-added", "upper bound", ChangeEvent::Added, B, I},
    {"*-removed", "upper bound", ChangeEvent::Removed, I, B},
    {"*-increased", "lower bound", ChangeEvent::Increased, B, I},
    {"*-decreased", "lower bound", ChangeEvent::Decreased, I, B},
    {"*-added", "lower bound", ChangeEvent::Added, B, I},
    {"*-removed", "lower bound", ChangeEvent::Removed, I, B},
    {"*-enabled", "constraint flag", ChangeEvent::Enabled, B, I},
    {"*-disabled", "constraint flag", ChangeEvent::Disabled, I, B},
    {"multipleOf-narrowed", "multipleOf", ChangeEvent::Narrowed, B, I},
    {"multipleOf-widened", "multipleOf", ChangeEvent::Widened, I, B},
    {"multipleOf-changed", "multipleOf", ChangeEvent::Modified, B, B},
    {"multipleOf-added", "multipleOf", ChangeEvent::Added, B, I},
    {"multipleOf-removed", "multipleOf", ChangeEvent::Removed, I, B},
    {"*-changed", "constraint", ChangeEvent::Modified, B, B},
    {"*-added", "constraint", ChangeEvent::Added, B, I},
    {"*-removed", "constraint", ChangeEvent::Removed, I, B},
    {"*-added", "subschema", ChangeEvent::Added, B, I},
    {"*-removed", "subschema", ChangeEvent::Removed, I, B},
    {"*-added", "alternative", ChangeEvent::Added, I, B},
    {"*-removed", "alternative", ChangeEvent::Removed, B, I},
    {"*-added", "conjunct", ChangeEvent::Added, B, I},
    {"*-removed", "conjunct", ChangeEvent::Removed, I, B},
    {"discriminator-property-changed", "discriminator.propertyName", ChangeEvent::Modified, B, B},
    {"discriminator-mapping-changed", "discriminator.mapping", ChangeEvent::Modified, B, B},
    {"discriminator-mapping-added", "discriminator.mapping", ChangeEvent::Added, I, B},
    {"discriminator-mapping-removed", "discriminator.mapping", ChangeEvent::Removed, B, I},
    {"discriminator-removed", "discriminator", ChangeEvent::Removed, W, W},
    {"discriminator-added", "discriminator", ChangeEvent::Added, I, I},
};
}  // namespace rules
using rules::kBreakingRules;

// The verdict on one change: the rule's id (with the keyword put in for `*`) and the level in
// data travelling `where`; an empty id and info when no rule names the change.
struct Verdict {
  std::string Id{};
  core::changes::Level Level = Level::Info;
};

// `kind` is the kind of object whose key (or entry) changed: its prefix ("parameter",
// "header", "requestBody", "securityScheme", "discriminator", "oauthFlow", "operation",
// "pathItem") makes the particular subjects; schema keywords are also looked up by class.
Verdict Judge(RecordKind kind, std::string_view subject, ChangeEvent event, Direction where);

// Whether a change breaks clients, by the table above (a subject without an object prefix).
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
