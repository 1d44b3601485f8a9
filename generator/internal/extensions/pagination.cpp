/*
 * Reads an operation's pagination extension, checks it against the operation's real parameters and
 * request body, and derives dotted forms of its response paths. Control runs in a fixed order:
 * decode, return early for an empty record, validate, mark the optional inputs, then compute the
 * dotted forms. Validation comes first so that the later steps work on inputs known to exist.
 * Parameters, bodies and schemas go through the resolver before they are inspected, and a resolver
 * error is passed up as it is from the lookups.
 */
#include "generator/internal/extensions/pagination.h"

#include <re2/re2.h>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/resolution.h"
#include "jsonpath/token/token.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

VANTOREL_RECORD(PaginationInputs, "extensions.PaginationInputs", VANTOREL_FIELD(Name, "yaml:name"),
                VANTOREL_FIELD(In, "yaml:in"), VANTOREL_FIELD(Type, "yaml:type"),
                VANTOREL_FIELD(Optional, "yaml:optional json:Optional"));
// Fields tagged "-" are derived values, filled in by ComputePaginationDotNotation rather than
// taken from the document.
VANTOREL_RECORD(PaginationOutputs, "extensions.PaginationOutputs", VANTOREL_FIELD(CanUseDotNotation, "yaml:- json:-"),
                VANTOREL_FIELD(Results, "yaml:results"), VANTOREL_FIELD(ResultsDot, "yaml:- json:-"),
                VANTOREL_FIELD(NumPages, "yaml:numPages"), VANTOREL_FIELD(NumPagesDot, "yaml:- json:-"),
                VANTOREL_FIELD(NextCursor, "yaml:nextCursor"), VANTOREL_FIELD(NextCursorDot, "yaml:- json:-"),
                VANTOREL_FIELD(NextURL, "yaml:nextUrl"), VANTOREL_FIELD(NextURLDot, "yaml:- json:-"));
VANTOREL_RECORD(Pagination, "extensions.Pagination", VANTOREL_FIELD(Type, "yaml:type"),
                VANTOREL_FIELD(Inputs, "yaml:inputs"), VANTOREL_FIELD(Outputs, "yaml:outputs"));

namespace {

namespace oa = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace tok = ::jsonpath::token;
using NodePtr = support::yaml::NodePtr;

// The anchor makes a partial match succeed only for text starting with "$". An empty output
// therefore fails, so the same test also serves as the check that a required output is present.
const re2::RE2 kJSONPathPattern(R"(^\$.*)");

bool IsJSONPath(const std::string& s) { return re2::RE2::PartialMatch(s, kJSONPathPattern); }

std::string N() { return std::string(Name(Extension::Pagination)); }

// These three kinds are what can be written as a dotted path; any other token, such as one from a
// bracket or wildcard, rules it out.
bool DotToken(tok::Token t) { return t == tok::Token::ROOT || t == tok::Token::CHILD || t == tok::Token::STRING; }

// Whether the operation's own parameters hold one named `name` (any location).
support::Result<bool> paramExists(const support::Context& ctx, const Resolver& r, const oa::Operation* op,
                                  const std::string& name, const document::DocumentInfo* info) {
  if (!op) return false;
  for (const auto& ref : op->Parameters) {
    auto p = r.ResolveParameter(ctx, ref, info);
    if (!p) return std::unexpected(p.error());
    // The location is not compared, so a header parameter of the same name also satisfies an
    // input.
    if (*p && (*p)->Name == name) return true;
  }
  return false;
}

// Whether the JSON request body's top-level schema has the property `name`.
support::Result<bool> requestBodyFieldExists(const support::Context& ctx, const Resolver& r, const oa::Operation* op,
                                             const std::string& name, const document::DocumentInfo* info) {
  if (!op || !op->RequestBody) return false;
  auto body = r.ResolveRequestBody(ctx, op->RequestBody, info);
  if (!body) return std::unexpected(body.error());
  if (!*body || !(*body)->Content) return false;
  // Only this exact content key is searched. A body offered solely under another media type counts
  // as not having the field.
  auto [media, found] = (*body)->Content->Get("application/json");
  if (!found || !media || !media->Schema) return false;
  auto schema = r.ResolveSchema(ctx, media->Schema, info);
  if (!schema) return std::unexpected(schema.error());
  // A boolean schema has no properties to look in, so it gives false and not an error.
  if (!*schema || (*schema)->IsBool() || !(*schema)->GetSchema()) return false;
  const auto& props = (*schema)->GetSchema()->Properties;
  return props && props->Has(name);
}

// Finds the first input with the given role and confirms that the operation really has the
// parameter or body field it names. "required" governs only a missing input: an optional one that
// is present must still name something that exists.
support::Error validatePaginationInput(const support::Context& ctx, const Resolver& r,
                                       const std::vector<PaginationInputs>& inputs, std::string_view role,
                                       const oa::Operation* op, const NodePtr& node, bool required,
                                       const document::DocumentInfo* info, const PaginationType& type) {
  const PaginationInputs* input = nullptr;
  for (const auto& i : inputs) {
    if (i.Type.str() == role) {
      input = &i;
      break;
    }
  }
  if (!input) {
    if (!required) return {};
    return Invalid(support::Sprintf("%s type %s requires %s input", N(), type.str(), std::string(role)), node);
  }
  const std::string opID = op ? op->GetOperationID() : std::string();
  if (input->In.str() == "parameters") {
    auto exists = paramExists(ctx, r, op, input->Name, info);
    if (!exists) return exists.error();
    if (!*exists) {
      return Invalid(support::Sprintf("parameter %s not found for operation %s, but is required for %s", input->Name,
                                      opID, N()),
                     node);
    }
    return {};
  }
  if (input->In.str() == "requestBody") {
    auto exists = requestBodyFieldExists(ctx, r, op, input->Name, info);
    if (!exists) return exists.error();
    if (!*exists) {
      return Invalid(support::Sprintf("request body field %s not found for operation %s, but is required for %s",
                                      input->Name, opID, N()),
                     node);
    }
    return {};
  }
  // Reached for an empty or unknown location, since both known ones have returned above.
  return Invalid(support::Sprintf("invalid field 'in' for %s input %s '%s'", N(), std::string(role), input->In.str()),
                 node);
}

support::Error validatePaginationConfig(const support::Context& ctx, const Resolver& r, const Pagination& p,
                                        const oa::Operation* op, const NodePtr& node,
                                        const document::DocumentInfo* info) {
  static const std::vector<PaginationInputs> kNone;
  // Both arms are const lvalues, so the reference binds to the list itself without a copy; the
  // static empty vector outlives the call.
  const auto& inputs = p.Inputs ? *p.Inputs : kNone;
  // The limit is checked before the type is looked at, so a bad limit is reported for every kind
  // of paging, even an invalid one.
  if (support::Error err = validatePaginationInput(ctx, r, inputs, "limit", op, node, false, info, p.Type)) {
    return Invalid(N() + " configuration error: invalid inputs.limit", node, err);
  }
  const std::string& type = p.Type.str();
  const auto& out = p.Outputs;
  // Paging by URL needs no request input, only the path to the next address.
  if (type == "url") {
    if (!IsJSONPath(out.NextURL)) return Invalid(support::Sprintf("%s type %s requires output.nextUrl", N(), type), node);
    return {};
  }
  if (type == "cursor") {
    if (support::Error err = validatePaginationInput(ctx, r, inputs, "cursor", op, node, true, info, p.Type)) return err;
    if (!IsJSONPath(out.NextCursor)) {
      return Invalid(support::Sprintf("%s type %s requires output.nextCursor", N(), type), node);
    }
    return {};
  }
  if (type == "offsetLimit") {
    // Both roles are tried as required and the errors are held back, because one of the two inputs
    // is enough. An empty error means that input was found.
    support::Error page = validatePaginationInput(ctx, r, inputs, "page", op, node, true, info, p.Type);
    support::Error offset = validatePaginationInput(ctx, r, inputs, "offset", op, node, true, info, p.Type);
    if (page && offset) {
      return Invalid(support::Sprintf("%s type %s requires either input.page input.offset", N(), type), node, offset);
    }
    // Paging by page number can end on a page count or on the results, so either path will do.
    // With a page input and numPages "$.meta.pages", results may be left out.
    if (!page && !IsJSONPath(out.NumPages) && !IsJSONPath(out.Results)) {
      return Invalid(support::Sprintf("%s type %s requires output.numPages OR output.Results", N(), type), node);
    }
    // An offset needs the results path whatever numPages says. If both inputs are declared, both
    // checks apply and results is required.
    if (!offset && !IsJSONPath(out.Results)) {
      return Invalid(support::Sprintf("%s type %s requires output.Results", N(), type), node);
    }
    return {};
  }
  return Invalid(support::Sprintf("invalid %s.type '%s'", N(), type), node);
}

// An input list that is present but has no entries makes the record non-empty. With nothing else
// set it goes on to validation and fails there for its empty type.
bool IsEmpty(const Pagination& p) {
  const auto& o = p.Outputs;
  return p.Type.empty() && !p.Inputs && o.Results.empty() && o.NumPages.empty() && o.NextCursor.empty() &&
         o.NextURL.empty();
}

}  // namespace

support::Error Extensions::markOptionalInputs(const support::Context& ctx, Pagination& p, const oa::Operation* op,
                                              const document::DocumentInfo* info) const {
  if (!p.Inputs) return {};
  const Resolver& r = GetResolver();
  for (auto& input : *p.Inputs) {
    // Set before any lookup, so an input stays optional when no matching declaration is found, and
    // a value from the document cannot survive.
    input.Optional = true;
    if (input.In.str() == "parameters") {
      if (!op) continue;
      for (const auto& ref : op->Parameters) {
        auto param = r.ResolveParameter(ctx, ref, info);
        if (!param) return param.error();
        if (*param && (*param)->Name == input.Name) {
          // The first parameter with the name decides, as in the existence check.
          input.Optional = !(*param)->GetRequired();
          break;
        }
      }
    } else if (input.In.str() == "requestBody") {
      if (!op || !op->RequestBody) continue;
      auto body = r.ResolveRequestBody(ctx, op->RequestBody, info);
      if (!body) return body.error();
      if (!*body || !(*body)->Content) continue;
      // The callback can return only whether to go on, so a resolver error is carried out through
      // this variable.
      support::Error failure;
      (*body)->Content->All()([&](const std::string&, const std::shared_ptr<oa::MediaType>& media) {
        // True moves on to the next media type. Unlike the existence check, this walk covers every
        // content entry and not just JSON.
        if (!media || !media->Schema) return true;
        auto schema = r.ResolveSchema(ctx, media->Schema, info);
        if (!schema) {
          failure = schema.error();
          return false;
        }
        if (!*schema || (*schema)->IsBool() || !(*schema)->GetSchema()) return true;
        for (const auto& req : oas3::GetRequired((*schema)->GetSchema().get())) {
          // The mark is only ever cleared in this walk, so one media type that requires the field
          // is enough to make the input required.
          if (req == input.Name) input.Optional = false;
        }
        return true;
      });
      if (failure) return failure;
    }
  }
  return {};
}

support::Result<std::optional<Pagination>> Extensions::HandleOperationPaginationExtension(
    const support::Context& ctx, const oa::Operation* op, const document::DocumentInfo* info) const {
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::optional<Pagination>();
  auto [node, found] = findExtension(ext, Extension::Pagination);
  if (!found || !node) return std::optional<Pagination>();
  Pagination p;
  if (support::Error err = support::yaml::Decode(node, p)) {
    return std::unexpected(Invalid("failed to unmarshal " + N(), node, err));
  }
  // An empty record is returned as a value without validation, which would refuse its empty type.
  // Its dotted forms are not computed, so CanUseDotNotation stays false.
  if (IsEmpty(p)) return std::optional<Pagination>(std::move(p));
  if (support::Error err = validatePaginationConfig(ctx, GetResolver(), p, op, node, info)) return std::unexpected(err);
  // A failure leaves the inputs marked so far; optional marks are a convenience for the caller.
  (void)markOptionalInputs(ctx, p, op, info);
  // Runs on validated paths and is the last step, so the returned copy carries the flag and the
  // dotted forms together.
  ComputePaginationDotNotation(p);
  return std::optional<Pagination>(std::move(p));
}

// The answer covers the four paths as a group: a single path with another kind of token turns
// dotted access off for all of them. Empty paths are skipped, so a record without outputs gives
// true.
bool canUseDotNotation(const Pagination& p) {
  for (const std::string* path : {&p.Outputs.Results, &p.Outputs.NumPages, &p.Outputs.NextCursor, &p.Outputs.NextURL}) {
    if (path->empty()) continue;
    tok::Tokenizer t(*path);
    for (const auto& token : t.Tokenize()) {
      if (!DotToken(token.Token)) return false;
    }
  }
  return true;
}

support::Result<std::string> jsonpathToDot(std::string_view path) {
  if (path.empty()) return std::string();
  tok::Tokenizer t{std::string(path)};
  const auto& tokens = t.Tokenize();
  std::string out;
  // Starting at 2 leaves out the root and the first dot. "$.data.items" splits into root, child,
  // "data", child, "items", and the last three give "data.items". A bare "$" has nothing left and
  // gives an empty text.
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const auto& token = tokens[i];
    if (token.Token == tok::Token::STRING) {
      out += token.Literal;
    } else if (token.Token == tok::Token::CHILD) {
      out += ".";
    } else {
      // Callers that skip canUseDotNotation get this error for paths with other tokens, with the
      // position inside the path.
      return std::unexpected(support::Errorf("unexpected JSONPath token '%v' in '%s' at %d:%d", tok::String(token.Token),
                                             std::string(path), token.Line, token.Column));
    }
  }
  return out;
}

void ComputePaginationDotNotation(Pagination& p) {
  p.Outputs.CanUseDotNotation = canUseDotNotation(p);
  // When the flag is false the dotted fields keep their earlier contents, so read them only after
  // testing it.
  if (!p.Outputs.CanUseDotNotation) return;
  auto& o = p.Outputs;
  // canUseDotNotation passed, so every path converts.
  o.ResultsDot = jsonpathToDot(o.Results).value_or("");
  // An output that was not given converts to an empty text, so an empty dotted form beside a true
  // flag does not signal a failure.
  o.NumPagesDot = jsonpathToDot(o.NumPages).value_or("");
  o.NextCursorDot = jsonpathToDot(o.NextCursor).value_or("");
  o.NextURLDot = jsonpathToDot(o.NextURL).value_or("");
}

}  // namespace generator::extensions
