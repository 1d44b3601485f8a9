/*
 * Produces findings on the media types, status codes, multipart schemas and examples of an API
 * document. Each rule hands its texts to the base constructor, and its `Run` walks lists of the
 * document's index, skips entries without a usable node and returns the findings in the order met.
 * The request and response rules share one check of media-type keys, and the multipart rule
 * descends through `allOf` and array items. What a run gathers lives in local variables, so
 * nothing carries over from one run to the next.
 */
#include "generator/internal/validation/content_rules.h"

#include <cctype>
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/contenttypes/contenttypes.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/mime/media_type.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;
using ::openapi::validation::SeverityWarning;

constexpr RuleTexts kRequestsTexts{
    .ID = "generator-validate-requests",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate request body content types are valid MIME types.",
    .Description = "Validate request body content types are valid MIME types. This ensures payloads can be mapped "
                   "consistently by generators.",
    .HowToFix = "Use valid MIME types for request body content entries (for example, application/json).",
};
constexpr RuleTexts kResponsesTexts{
    .ID = "generator-validate-responses",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate response status codes and content types are valid.",
    .Description = "Validate response status codes and content types are syntactically valid. This ensures MIME types "
                   "can be mapped correctly during generation.",
    .HowToFix = "Use valid HTTP status codes (or wildcards like 2XX) and valid MIME types in response content entries.",
};
// The default severity covers the "must be an object" finding. The findings on `oneOf` and `anyOf`
// are raised as warnings by passing their severity explicitly.
constexpr RuleTexts kContentTypeTexts{
    .ID = "generator-validate-content-type",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate multipart schemas are objects for form encoding.",
    .Description = "Ensure multipart/form-data request schemas are objects as required by OpenAPI. Non-object schemas "
                   "break form encoding and SDK generation.",
    .HowToFix = "Use object (or array of object) schemas for multipart/form-data and avoid oneOf/anyOf in multipart "
                "schemas.",
};
constexpr RuleTexts kMissingErrorTexts{
    .ID = "generator-missing-error-response",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Operation is missing an error response.",
    .Description = "Error responses should be defined for all operations to document failure cases. This makes client "
                   "error handling predictable and consistent.",
    .HowToFix = "Add a default response or a 4XX/5XX response for each operation to document error cases.",
};

constexpr RuleTexts kMissingExamplesTexts{
    .ID = "generator-missing-examples",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Ensure request, response, and schema examples are provided.",
    .Description = "Examples should be provided where possible to improve API documentation and SDK usability. Missing "
                   "examples reduce clarity for consumers.",
    .HowToFix = "Add examples to request bodies, responses, parameters, and component schemas where applicable.",
};

// The cast to unsigned char is needed because `toupper` is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The media-type keys of `content` that do not parse (a media type names a subtype), as findings.
static void CheckContent(const GenerationRule& rule, const std::shared_ptr<oas::MediaTypeMap>& content,
                         const std::function<support::Error(std::string, NodePtr)>& finding,
                         std::vector<support::Error>& out) {
  (void)rule;
  if (!content) return;
  content->All()([&](const std::string& key, const std::shared_ptr<oas::MediaType>& mt) {
    // `json` has no slash and is reported, while `text/plain; charset=utf-8` parses with its
    // parameter. The finding sits on the media type's value and has no node when the entry is
    // null.
    auto parsed = support::mime::ParseMediaTypeWithSubtype(key);
    if (!parsed)
      out.push_back(finding(support::Sprintf("content type not valid - found `%s`: `%s`", key, parsed.error().Message()),
                            mt ? mt->GetRootNode() : nullptr));
    // Returning true continues the walk, so one bad key does not hide the others.
    return true;
  });
}

ValidateRequests::ValidateRequests() : GenerationRule(kRequestsTexts) {}

std::vector<support::Error> ValidateRequests::Run(const support::Context&, const DocumentInfo& info,
                                                  const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  auto finding = [this](std::string m, NodePtr n) { return Finding(SeverityError, std::move(m), std::move(n)); };
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node || !e->Node->RequestBody) continue;
    // Reading the object through the reference covers bodies written in place as well as shared
    // ones. Without an object there is no content to check, and the operation is skipped.
    auto body = e->Node->RequestBody->GetObject();
    if (!body) continue;
    CheckContent(*this, body->GetContent(), finding, out);
  }
  return out;
}

ValidateResponses::ValidateResponses() : GenerationRule(kResponsesTexts) {}

std::vector<support::Error> ValidateResponses::Run(const support::Context&, const DocumentInfo& info,
                                                   const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  auto finding = [this](std::string m, NodePtr n) { return Finding(SeverityError, std::move(m), std::move(n)); };
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node || !e->Node->Responses.Map) continue;
    e->Node->Responses.Map->All()([&](const std::string& code, const std::shared_ptr<oas::ReferencedResponse>& ref) {
      // Upper-casing lets `4xx` be treated like `4XX`. A code with the wildcard letters must start
      // with a digit, so `2XX` passes and `AXX` is reported.
      if (Upper(code).find("XX") != std::string::npos && (code.empty() || !std::isdigit(static_cast<unsigned char>(code[0])))) {
        out.push_back(Finding(SeverityError,
                              support::Sprintf("status codes must be valid HTTP status code or wildcards in the form of "
                                               "`1XX`, `2XX`, etc - found `%s`",
                                               code),
                              ref ? ref->GetRootNode() : nullptr));
        // A response with a bad wildcard gets this finding alone; its content is not checked.
        return true;
      }
      // A component response used by several operations is visited once for each of them, so a bad
      // key in it is reported as many times, at the same place.
      auto resp = ref ? ref->GetObject() : nullptr;
      if (resp) CheckContent(*this, resp->GetContent(), finding, out);
      return true;
    });
  }
  return out;
}

namespace {

// Returns the findings for one schema, or an empty list when it can be form-encoded. `node` is
// where a finding is placed; the recursive calls pass null so that findings in a nested schema
// point at that schema. The order of the checks matters: unions are refused first, then `allOf` is
// split up, and only then is the schema's own type looked at.
std::vector<support::Error> validateMultipartSchema(const GenerationRule& rule,
                                                    const std::function<support::Error(Severity, std::string, NodePtr)>& finding,
                                                    const oas3::Schema& s, NodePtr node, int depth = 0) {
  (void)rule;
  if (!node) node = s.GetRootNode();
  // Schemas can contain themselves through `allOf` or `items`, so the depth limit is what ends the
  // recursion. A schema nested deeper yields no finding.
  if (depth > 64) return {};
  // This returns at once, so a schema with both `oneOf` and `anyOf` gets only the `oneOf` warning.
  if (!oas3::GetOneOf(&s).empty()) return {finding(SeverityWarning, "multipart schema must not contain `oneOf`", node)};
  if (!oas3::GetAnyOf(&s).empty()) return {finding(SeverityWarning, "multipart schema must not contain `anyOf`", node)};
  if (const auto& all = oas3::GetAllOf(&s); !all.empty()) {
    std::vector<support::Error> out;
    // Each member is judged by itself and the outer schema's own type is not consulted. For
    // `allOf` of an object and a string, the object adds nothing and the string adds one error at
    // its own position. Members that do not resolve to a schema object are passed over.
    for (const auto& m : all) {
      if (!m) continue;
      auto r = m->GetResolvedSchema();
      if (r && r->GetSchema() && !(r->GetBool() && !r->GetSchema())) {
        for (auto& f : validateMultipartSchema(rule, finding, *r->GetSchema(), nullptr, depth + 1)) out.push_back(std::move(f));
      }
    }
    return out;
  }
  // Only the first listed type counts below: `[object, 'null']` passes as an object, while
  // `['null', object]` is reported.
  const auto types = rules::SchemaTypes(&s);
  bool checkObject = !types.empty();
  // An array is judged by its items, so an array of objects passes and an array of strings is
  // reported at the items schema. An array without `items` skips this branch and ends in the error
  // below.
  if (!types.empty() && types.front() == "array" && s.Items) {
    auto r = s.Items->GetResolvedSchema();
    if (!r) return {};
    if (r->GetSchema()) return validateMultipartSchema(rule, finding, *r->GetSchema(), nullptr, depth + 1);
  } else if (types.empty()) {
    const auto& props = oas3::GetProperties(&s);
    // Without a type, any of these keywords is enough to take the schema for an object. An empty
    // schema `{}` has none of them and is reported.
    if ((props && props->Len() > 0) || s.AdditionalProperties || (s.PatternProperties && s.PatternProperties->Len() > 0)) return {};
    checkObject = false;
  }
  // `checkObject` is false when there are no types, which keeps `front()` from being called on an
  // empty list.
  if (checkObject && types.front() == "object") return {};
  return {finding(SeverityError, "multipart schema must be an `object`", node)};
}

}  // namespace

ValidateContentType::ValidateContentType() : GenerationRule(kContentTypeTexts) {}

std::vector<support::Error> ValidateContentType::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  auto finding = [this](Severity sev, std::string m, NodePtr n) { return Finding(sev, std::move(m), std::move(n)); };
  for (const auto* e : info.Index->MediaTypes) {
    if (!e || !e->Node) continue;
    // The media type's name is not read from its node but from the key under which the index found
    // it.
    const std::string key = e->Location.ParentKey();
    if (key.empty() || !contenttypes::IsMultipart(key) || !e->Node->Schema) continue;
    auto r = e->Node->Schema->GetResolvedSchema();
    if (!r || !r->GetSchema() || (r->GetBool() && !r->GetSchema())) continue;
    const NodePtr root = e->Node->GetRootNode();
    // Findings on the outer schema are placed on the `schema` key of the media type, so with a
    // `$ref` they point at the place of use and not at the shared component.
    const NodePtr schemaKey = rules::KeyNodeOrRoot(root, "schema", nullptr);
    for (auto& f : validateMultipartSchema(*this, finding, *r->GetSchema(), schemaKey)) out.push_back(std::move(f));
  }
  return out;
}

MissingErrorResponse::MissingErrorResponse() : GenerationRule(kMissingErrorTexts) {}

std::vector<support::Error> MissingErrorResponse::Run(const support::Context&, const DocumentInfo& info,
                                                      const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node) continue;
    const oas::Responses& responses = e->Node->Responses;
    // A default response documents failures whatever the other codes are, so the codes need not be
    // read.
    if (responses.Default) continue;
    bool found = false;
    if (responses.Map) {
      responses.Map->Keys()([&](const std::string& code) {
        if (code.size() != 3) return true;
        // Only a wildcard starting with 4 or 5 settles the matter here: `4XX` and `5xx` do, `2XX`
        // does not.
        if (Upper(code).find("XX") != std::string::npos && (code[0] == '4' || code[0] == '5')) {
          found = true;
          // Returning false stops the walk over the keys, as one error response is enough.
          return false;
        }
        int n = 0;
        auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), n);
        // The whole key must be consumed. `from_chars` would otherwise accept the leading digits
        // of a key such as `40x` and give 40.
        if (ec == std::errc() && p == code.data() + code.size()) {
          const std::string_view text = support::http::StatusText(n);
          if (!text.empty() && text != "OK") {
            found = true;
            return false;
          }
        }
        return true;
      });
    }
    if (found) continue;
    out.push_back(Finding(SeverityHint, "an error response should be defined for all operations", responses.GetRootNode()));
  }
  return out;
}

MissingExamples::MissingExamples() : GenerationRule(kMissingExamplesTexts) {}

std::vector<support::Error> MissingExamples::Run(const support::Context&, const DocumentInfo& info,
                                                 const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  // Holds the schema nodes already reported, by address, so that a schema listed in more than one
  // index list yields one hint. The first pass to reach it chooses the message: media types come
  // first, then parameters, then component schemas.
  std::set<const support::yaml::Node*> reported;
  // The schema as written (a `$ref` is not followed) has no example of its own.
  using Value = oas3::JSONSchema<oas3::Referenceable>;
  auto lacksExample = [](const Value* s) {
    const oas3::Schema* o = s ? rules::SchemaObject(s) : nullptr;
    // A null schema gives false here, which is why `report` can use its pointer without a check of
    // its own.
    return o && !(s->GetBool() && !s->GetSchema()) && !oas3::GetExample(o) && oas3::GetExamples(o).empty();
  };
  auto report = [&](const Value* s, std::string message) {
    const NodePtr root = s->GetSchema() ? s->GetSchema()->GetRootNode() : nullptr;
    // A schema without a root node is dropped, since a hint on it would have no position.
    if (!root || !reported.insert(root.get()).second) return;
    out.push_back(Finding(SeverityHint, std::move(message), root));
  };
  for (const auto* e : info.Index->MediaTypes) {
    // An example on the media type itself is as good as one in its schema, so either `example` or
    // a non-empty `examples` ends the check.
    if (!e || !e->Node || !e->Node->Schema || e->Node->GetExample() ||
        (e->Node->GetExamples() && e->Node->GetExamples()->Len() > 0) || !lacksExample(e->Node->Schema.get()))
      continue;
    const std::string pointer = e->Location.ToJSONPointer();
    // The message names the side by the entry's place in the document: a pointer through
    // `/requestBody` gives `requestBody`, and everything else is called `responses`.
    const std::string_view context = pointer.find("/requestBody") != std::string::npos ? "requestBody" : "responses";
    report(e->Node->Schema.get(), support::Sprintf("missing example for `%s`. Consider adding an example", context));
  }
  for (const auto* list : {&info.Index->InlineParameters, &info.Index->ComponentParameters}) {
    for (const auto* e : *list) {
      auto p = e && e->Node ? e->Node->GetObject() : nullptr;
      // A parameter described by `content` is left out here because its schema belongs to a media
      // type and not to the parameter.
      if (!p || p->GetExample() || (p->GetExamples() && p->GetExamples()->Len() > 0) || (p->Content && p->Content->Len() > 0) ||
          !p->Schema || !lacksExample(p->Schema.get()))
        continue;
      report(p->Schema.get(), "missing example for parameter. Consider adding an example");
    }
  }
  // Component schemas are checked whether or not they are used. One with `example: {}` passes,
  // since an empty example is still present.
  for (const auto* e : info.Index->ComponentSchemas) {
    if (!e || !e->Node) continue;
    if (!lacksExample(e->Node)) continue;
    report(e->Node, "missing example for component. Consider adding an example");
  }
  return out;
}

}  // namespace generator::validation
