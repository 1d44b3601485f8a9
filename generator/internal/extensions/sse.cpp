/*
 * Decides whether an operation can offer a streaming overload: it needs a boolean "stream" switch
 * and successful responses that offer exactly one event stream and one JSON content type. The
 * helpers first look for the switch in the body or the query, following references and schema
 * compositions, and then count the response content types. Both public methods run the switch
 * search before the response check, but one explains a misfit as an error and the other reports it
 * as none. A reference that fails to resolve during a search ends it with that error in both.
 */
#include "generator/internal/extensions/sse.h"

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/resolution.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"

namespace generator::extensions {

namespace {

namespace oa = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
using Info = document::DocumentInfo;
using Found = support::Result<std::optional<SSEOverloadConfig>>;

constexpr std::string_view kStream = "stream";

// Builds the error for an operation that does not fit; it carries no node, so it points at no
// place in the document.
support::Error Refused(std::string message) { return Invalid(std::move(message), nullptr); }

// The schema object a value resolves to; null for none or a boolean schema.
support::Result<const oas3::Schema*> ObjectOf(const support::Context& ctx, const Resolver& r,
                                              const oas3::JSONSchemaRef& schema, const Info* info) {
  if (!schema) return static_cast<const oas3::Schema*>(nullptr);
  auto resolved = r.ResolveSchema(ctx, schema, info);
  if (!resolved) return std::unexpected(resolved.error());
  // A boolean schema gives null like a missing one, so a property declared as plain `true` does
  // not count as accepting a boolean.
  if (!*resolved || (*resolved)->IsBool() || !(*resolved)->GetSchema()) return static_cast<const oas3::Schema*>(nullptr);
  return (*resolved)->GetSchema().get();
}

// Tells whether a value of this schema may be a boolean. A listed type settles it at once, so
// `[boolean, 'null']` passes. Otherwise members are searched: allOf needs every member to accept,
// anyOf and oneOf need just one. A schema with only an enum of true and false is refused, because
// enum values are not looked at.
support::Result<bool> schemaAcceptsBoolean(const support::Context& ctx, const Resolver& r,
                                           const oas3::JSONSchemaRef& schema, const Info* info) {
  auto s = ObjectOf(ctx, r, schema, info);
  if (!s) return std::unexpected(s.error());
  if (!*s) return false;
  for (const auto& t : oas3::GetType(*s)) {
    if (t.str() == "boolean") return true;
  }
  // A value must satisfy the whole allOf, so boolean plus string gives false. A non-empty allOf
  // gives the final answer, and anyOf and oneOf are then not consulted.
  const auto& allOf = oas3::GetAllOf(*s);
  if (!allOf.empty()) {
    for (const auto& member : allOf) {
      auto ok = schemaAcceptsBoolean(ctx, r, member, info);
      if (!ok) return ok;
      if (!*ok) return false;
    }
    return true;
  }
  for (const auto* list : {&oas3::GetAnyOf(*s), &oas3::GetOneOf(*s)}) {
    for (const auto& member : *list) {
      auto ok = schemaAcceptsBoolean(ctx, r, member, info);
      if (!ok) return ok;
      if (*ok) return true;
    }
  }
  return false;
}

// Tells whether an object of this schema is sure to offer a boolean "stream" property. The member
// rules are the reverse of schemaAcceptsBoolean: one allOf part is enough, since its properties
// apply to the whole object, but each oneOf or anyOf variant must have the property, since a
// caller may pick any of them.
support::Result<bool> checkSchemaForStreamField(const support::Context& ctx, const Resolver& r,
                                                const oas3::JSONSchemaRef& schema, const Info* info) {
  auto s = ObjectOf(ctx, r, schema, info);
  if (!s) return std::unexpected(s.error());
  if (!*s) return false;
  if (const auto& props = oas3::GetProperties(*s); props) {
    auto [prop, found] = props->Get(std::string(kStream));
    // The schema's own property decides, even when it says no: a string "stream" here hides a
    // boolean one inside allOf.
    if (found) return schemaAcceptsBoolean(ctx, r, prop, info);
  }
  for (const auto& member : oas3::GetAllOf(*s)) {
    auto has = checkSchemaForStreamField(ctx, r, member, info);
    if (!has) return has;
    if (*has) return true;
  }
  for (const auto* list : {&oas3::GetOneOf(*s), &oas3::GetAnyOf(*s)}) {
    // Without this skip an empty list would run through the loop untouched and reach the `return
    // true` below.
    if (list->empty()) continue;
    for (const auto& member : *list) {
      auto has = checkSchemaForStreamField(ctx, r, member, info);
      if (!has) return has;
      if (!*has) return false;
    }
    // A non-empty oneOf in which each variant passes answers the question, so anyOf is not
    // reached.
    return true;
  }
  return false;
}

Found operationHasBodyStreamField(const support::Context& ctx, const Resolver& r, const oa::Operation* op,
                                  const Info* info) {
  if (!op || !op->RequestBody) return std::optional<SSEOverloadConfig>();
  auto body = r.ResolveRequestBody(ctx, op->RequestBody, info);
  if (!body) return std::unexpected(body.error());
  // The body must be required; an optional one counts as having no switch, even if its schema has
  // the field.
  if (!*body || !(*body)->GetRequired() || !(*body)->Content || (*body)->Content->Len() == 0) {
    return std::optional<SSEOverloadConfig>();
  }
  // The visitor can only answer whether to go on, so a resolution error is parked here and
  // returned after the walk.
  support::Error failure;
  bool has = false;
  (*body)->Content->All()([&](const std::string&, const std::shared_ptr<oa::MediaType>& media) {
    if (!media || !media->Schema) return true;
    auto check = checkSchemaForStreamField(ctx, r, media->Schema, info);
    if (!check) {
      failure = check.error();
      return false;
    }
    has = *check;
    // Stops at the first media type with the switch, which keeps a later one from resetting `has`
    // to false.
    return !has;
  });
  if (failure) return std::unexpected(failure);
  if (!has) return std::optional<SSEOverloadConfig>();
  return std::optional<SSEOverloadConfig>(SSEOverloadConfig{.In = "body", .Name = std::string(kStream)});
}

Found operationHasQueryStreamParameter(const support::Context& ctx, const Resolver& r, const oa::Operation* op,
                                       const Info* info) {
  if (!op) return std::optional<SSEOverloadConfig>();
  for (const auto& ref : op->Parameters) {
    auto p = r.ResolveParameter(ctx, ref, info);
    if (!p) return std::unexpected(p.error());
    // Name and location must match exactly, so "Stream" in the query and "stream" in a header are
    // passed over.
    if (!*p || (*p)->Name != kStream || (*p)->In.str() != "query") continue;
    auto ok = schemaAcceptsBoolean(ctx, r, (*p)->Schema, info);
    if (!ok) return std::unexpected(ok.error());
    // A matching parameter that does not accept a boolean does not end the loop; a later one can
    // still qualify.
    if (*ok) return std::optional<SSEOverloadConfig>(SSEOverloadConfig{.In = "query", .Name = std::string(kStream)});
  }
  return std::optional<SSEOverloadConfig>();
}

// None when the responses fit; the refusal otherwise. A resolution failure is the outer error.
support::Result<support::Error> operationHasSSEResponses(const support::Context& ctx, const Resolver& r,
                                                         const oa::Operation* op, const Info* info) {
  if (!op) return Refused("x-vantorel-sse-overload requires responses");
  // Counts content types over the successful responses together, repeats included: 200 with both
  // types and 201 with JSON gives 3.
  int count = 0;
  bool sse = false, json = false;
  support::Error failure;
  if (const auto& map = op->Responses.Map) {
    map->All()([&](const std::string& code, const std::shared_ptr<oa::ReferencedResponse>& ref) {
      // Resolution comes before the status code filter, so a broken reference under an error
      // status also ends the check.
      auto resp = r.ResolveResponse(ctx, ref, info);
      if (!resp) {
        failure = resp.error();
        return false;
      }
      // Accepts three-character codes that start with 2, such as "200" or the range "2XX";
      // "default" is skipped.
      if (code.size() != 3 || code[0] != '2' || !*resp || !(*resp)->Content || (*resp)->Content->Len() == 0) return true;
      (*resp)->Content->Keys()([&](const std::string& media) {
        ++count;
        // The comparison covers the full key, so "application/json; charset=utf-8" adds to the
        // count but does not set `json`.
        if (media == "text/event-stream") sse = true;
        if (media == "application/json") json = true;
        return true;
      });
      return true;
    });
  }
  if (failure) return std::unexpected(failure);
  if (sse && json) {
    // With both types seen, a count of 2 leaves room for exactly one of each.
    if (count == 2) return support::Error();
    return Refused(support::Sprintf("x-vantorel-sse-overload requires exactly 2 response content types (found %d)", count));
  }
  return Refused("x-vantorel-sse-overload requires exactly one text/event-stream and one application/json response");
}

}  // namespace

support::Result<SSEOverloadConfig> Extensions::OperationCanHaveSSEOverload(const support::Context& ctx,
                                                                           const oa::Operation* op,
                                                                           const Info* info) const {
  const Resolver& r = GetResolver();
  // The body is tried before the query, and the first switch found is the one reported. If the
  // responses then do not fit, the refusal is returned without trying the query, whose outcome
  // would rest on the same responses.
  for (auto* find : {&operationHasBodyStreamField, &operationHasQueryStreamParameter}) {
    auto found = (*find)(ctx, r, op, info);
    if (!found) return std::unexpected(found.error());
    if (!*found) continue;
    auto responses = operationHasSSEResponses(ctx, r, op, info);
    if (!responses) return std::unexpected(responses.error());
    if (*responses) return std::unexpected(*responses);
    return **found;
  }
  return std::unexpected(
      Refused("x-vantorel-sse-overload requires a 'stream' boolean field in the request body or query parameters"));
}

// The quiet counterpart of OperationCanHaveSSEOverload, for operations that did not ask for an
// overload. It considers only a switch in the body, so a query parameter does not lead to an
// inferred overload.
support::Result<std::optional<SSEOverloadConfig>> Extensions::OperationCanInferSSEOverload(const support::Context& ctx,
                                                                                           const oa::Operation* op,
                                                                                           const Info* info) const {
  const Resolver& r = GetResolver();
  auto found = operationHasBodyStreamField(ctx, r, op, info);
  // Passes on both a resolution error and an empty result unchanged.
  if (!found || !*found) return found;
  auto responses = operationHasSSEResponses(ctx, r, op, info);
  if (!responses) return std::unexpected(responses.error());
  // Responses that do not fit mean no overload here, whereas the line before still reports a
  // failed resolution as an error.
  if (*responses) return std::optional<SSEOverloadConfig>();
  return found;
}

}  // namespace generator::extensions
