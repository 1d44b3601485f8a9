// The parameters of an operation: the path item's and the operation's lists merged, ignored
// ones dropped, the rest sorted by location, and each location's rules applied (accepted
// styles and data types, the annotation templates read, the errors for what is unsupported).
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/operations.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"

namespace generator::generate {

namespace parameters_detail {

namespace errs = generator::errors;

// Tags the stack frame that the path, query and header handlers append, so that whatever is built
// below it is known to belong to a parameter; the string appended with it tells the location.
const ast::ContextType kParameterFrame{"parameter"};

// Null for a null reference, and null when the reference holds no object. getUniqueParamNames
// drops the null ones, so the entries merged in handleParameters have an object, and the location
// handlers dereference the result without a check.
std::shared_ptr<oas::Parameter> ObjectOf(const std::shared_ptr<oas::ReferencedParameter>& ref) {
  return ref ? ref->GetObject() : nullptr;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A missing content map and an empty one both count as no content, which sends the parameter down
// the schema-based route.
bool HasContent(const oas::Parameter& p) { return p.Content && p.Content->Len() > 0; }

// The key node of one of the parameter's keywords (declared field name), else the parameter.
support::yaml::NodePtr KeyOrParameter(const oas::Parameter& p, std::string_view field) {
  // The key is null when the keyword was not written in the document, and the error then points at
  // the whole parameter instead.
  if (support::yaml::NodePtr key = p.GetPropertyNode(field)) return key;
  return p.GetRootNode();
}

// The node is optional: without one the error carries its message but no position in the document.
support::Error Unsupported(std::string message, support::yaml::NodePtr node = nullptr) {
  return errs::MakeError(errs::UnsupportedError{.Message = std::move(message), .Node = std::move(node)});
}

// Where a finding about a path parameter's data type points: the `type` key of the resolved
// schema, nothing when it has none, the schema itself when it is a boolean schema.
support::yaml::NodePtr PathTypeNode(JSONSchemaValue* resolved) {
  if (!resolved) return nullptr;
  if (resolved->IsBool()) return resolved->GetRootNode();
  const auto& schema = resolved->GetSchema();
  return schema ? schema->GetPropertyNode("Type") : nullptr;
}

// Where a finding about a query parameter's data type points: the `type` key of the resolved
// schema, else the schema.
support::yaml::NodePtr QueryTypeNode(JSONSchemaValue* resolved) {
  return resolved ? openapi::GetTypePropertyNode(*resolved) : nullptr;
}

// Gives an empty string for a null type, so error messages can be formatted without testing the
// pointer first.
std::string TypeName(const ast::TypeDef* t) { return t ? t->Type.str() : std::string(); }

}  // namespace parameters_detail

// The answer comes from the extensions object, not from the parameter's keyword alone, so callers
// must pass the one that belongs to the current subsystem, as the two Builder helpers below do.
bool paramOAS::AllowReserved(const extensions::Extensions& ext) const {
  return ext.DoesParamAllowReserved(parameters_detail::ObjectOf(Param).get());
}

// Not the negation of allowReservedAndNotSupported: a parameter that does not ask for reserved
// characters gets false from both. One that asks gets true from exactly one of them, depending on
// the language's support.
bool Builder::allowReservedAndSupported(const support::Context& ctx, const paramOAS& p) {
  return p.AllowReserved(*sub().Extensions) && isSupported(ctx, "allowReserved");
}

// The path and query handlers call this before building anything and turn true into an error, so
// generation stops instead of silently dropping the request.
bool Builder::allowReservedAndNotSupported(const support::Context& ctx, const paramOAS& p) {
  return p.AllowReserved(*sub().Extensions) && !isSupported(ctx, "allowReserved");
}

// Keeps the first declaration of each name and location and preserves the order of the list.
// References without an object are dropped, which callers rely on when they dereference the result
// of ObjectOf.
std::vector<std::shared_ptr<oas::ReferencedParameter>> getUniqueParamNames(
    const std::vector<std::shared_ptr<oas::ReferencedParameter>>& params) {
  std::vector<std::shared_ptr<oas::ReferencedParameter>> out;
  std::unordered_set<std::string> seen;
  for (const auto& ref : params) {
    const auto p = parameters_detail::ObjectOf(ref);
    if (!p) continue;
    // The key joins name and location, so `id` in path gives "id_path" and `id` in query gives
    // "id_query", and both stay. A second `id` in path finds its key taken, insert reports false,
    // and it is left out.
    if (seen.insert(support::Sprintf("%s_%s", p->GetName(), p->GetIn().str())).second) out.push_back(ref);
  }
  return out;
}

// Stops at the first reference that fails. Apart from the name check the resolved value is not
// kept; handleParameters runs this over both lists before it reads any parameter through ObjectOf.
// An empty error means success.
support::Error resolveParameters(const support::Context& ctx,
                                 const std::vector<std::shared_ptr<oas::ReferencedParameter>>& params,
                                 const document::DocumentInfo* info) {
  for (const auto& ref : params) {
    if (!ref) continue;
    auto resolved = resolution::Resolve(ctx, ref.get(), info);
    if (!resolved) return resolved.error();
    // A parameter without a name cannot be sent: its operation is left out (skipped) rather
    // than becoming a field without a name.
    if (*resolved && (*resolved)->GetName().empty()) {
      return errors::MakeError(
          errors::UnsupportedError{.Message = "parameter name is empty", .Node = (*resolved)->GetRootNode()});
    }
  }
  return {};
}

// Works in a fixed order: resolve both lists, merge them, drop the ignored entries, split by
// location, then handle path, query, header and cookie in turn. The first error from any step ends
// the operation's parameters as a whole.
support::Result<handleParametersResult> Builder::handleParameters(const support::Context& ctx,
                                                                  const handleParametersParams& params) {
  using namespace parameters_detail;
  // With nothing declared the result has a null Params, the same as when every parameter is
  // dropped later on.
  if (params.PathItemParameters.empty() && params.OperationParameters.empty()) return handleParametersResult{};
  if (support::Error err = resolveParameters(ctx, params.PathItemParameters, params.DocInfo)) return std::unexpected(err);
  if (support::Error err = resolveParameters(ctx, params.OperationParameters, params.DocInfo)) {
    return std::unexpected(err);
  }

  // The operation's declaration of a name and location replaces the path item's, and takes
  // the operation's position.
  std::vector<paramOAS> merged;
  // One counter runs over both lists and later becomes each field's ParameterIndex. With path item
  // [id, trace] and operation [trace, limit], where both `trace` entries share a location, the
  // path item's `trace` is passed over, giving id 0, trace 1, limit 2. Numbers are handed out
  // before the split by location, so a single location's list can have gaps.
  std::int64_t n = 0;
  for (const auto& ref : getUniqueParamNames(params.PathItemParameters)) {
    const auto p = ObjectOf(ref);
    bool overridden = false;
    for (const auto& opRef : params.OperationParameters) {
      const auto op = ObjectOf(opRef);
      // Only `op` needs the null test, because `p` comes from getUniqueParamNames. Both name and
      // location must match: a query `id` does not replace a path `id`.
      if (op && op->GetName() == p->GetName() && op->GetIn() == p->GetIn()) {
        overridden = true;
        break;
      }
    }
    // The increment runs only for entries that are kept, so an overridden one uses up no number.
    if (!overridden) merged.push_back({ref, n++});
  }
  for (const auto& ref : getUniqueParamNames(params.OperationParameters)) merged.push_back({ref, n++});

  locationParams path{.Params = params, .List = {}, .GlobalFields = {}};
  // Copied while the list and the global fields are still empty, so each location starts from the
  // same operation data and gets its own entries below.
  locationParams query = path;
  locationParams header = path;
  std::vector<paramOAS> cookies;
  for (paramOAS& entry : merged) {
    const auto p = ObjectOf(entry.Param);
    auto ignored = sub().Extensions->Ignore(p->Extensions.get());
    if (!ignored) return std::unexpected(ignored.error());
    // Ignoring is tested after the merge, so an ignored parameter of the operation still replaces
    // the path item's parameter of the same name and location, and neither is generated. The
    // number it was given is not reused.
    if (*ignored) {
      record(ctx, "ignores");
      continue;
    }
    const std::string_view in = p->GetIn();
    // The reference and its position move together into the location's list, so the order within a
    // location stays that of the merged list.
    if (in == oas::ParameterInPath) path.List.push_back(std::move(entry));
    else if (in == oas::ParameterInQuery) query.List.push_back(std::move(entry));
    else if (in == oas::ParameterInHeader) header.List.push_back(std::move(entry));
    else if (in == oas::ParameterInCookie) cookies.push_back(std::move(entry));
  }

  // The three calls form a chain: each gets the global fields collected by the one before, so a
  // global field that clashes with one from another location is noticed when it is added. Keep the
  // hand-over intact when changing the order.
  auto paths = handlePathParameters(ctx, path);
  if (!paths) return std::unexpected(paths.error());
  query.GlobalFields = paths->GlobalFields;
  auto queries = handleQueryParameters(ctx, query);
  if (!queries) return std::unexpected(queries.error());
  header.GlobalFields = queries->GlobalFields;
  auto headers = handleHeaderParameters(ctx, header);
  if (!headers) return std::unexpected(headers.error());
  // Runs last, so an error in a path, query or header parameter is reported ahead of the one for
  // cookies.
  if (support::Error err = handleCookieParameters(ctx, params.ContextStack, cookies)) return std::unexpected(err);

  handleParametersResult out;
  // Params stays null when no location yields a parameter, for example when the only one declared
  // is an `Accept` header, which the header handler skips.
  if (!paths->Params.empty() || !queries->Params.empty() || !headers->Params.empty()) {
    out.Params = std::make_shared<ast::RequestParams>();
    out.Params->PathParams = std::move(paths->Params);
    out.Params->QueryParams = std::move(queries->Params);
    out.Params->HeaderParams = std::move(headers->Params);
  }
  // The header result already holds the path and query global fields, because each handler starts
  // from the list it was given, even when it has no parameters of its own.
  out.GlobalFields = std::move(headers->GlobalFields);
  out.UsesUserAgentHeader = headers->UsesUserAgentHeader;
  return out;
}

namespace parameters_detail {

// The annotation of a parameter built from its schema.
ast::ParamAnnotation Annotation(const Builder& b, const support::Context& ctx, const oas::Parameter& p,
                                const ast::FieldDef& field, std::string paramType, std::string style,
                                bool allowReserved) {
  // The field must be fully built by now: its Type is copied here, and RequiredForOperation
  // follows the field's Optional flag rather than the parameter's own `required` keyword. Explode
  // goes through a helper so that an unset value gets a default.
  return ast::ParamAnnotation{
      .ParamType = std::move(paramType),
      .Name = p.GetName(),
      .Style = std::move(style),
      .Explode = openapi::GetLibOpenAPIExplodeDefault(p),
      .FieldType = field.Type,
      .AllowReserved = allowReserved,
      .Hidden = b.sub().Extensions->IsGlobalHidden(ctx, &p),
      .RequiredForOperation = !field.Optional,
  };
}

// Adds to the annotations the field already has and creates the list on first use. Only parameters
// built from a schema come through here.
void Annotate(ast::FieldDef& field, ast::ParamAnnotation annotation) {
  if (!field.Annotations) field.Annotations = std::make_shared<ast::Annotations>();
  ast::Append(*field.Annotations, ast::MakeAnnotation(std::move(annotation)));
}

// The steps every location ends a parameter with: comments, deprecation, position, the match
// against the global parameters (recorded in `globals`); the `Param` to append.
support::Result<ast::Param> Complete(Builder& b, const support::Context& ctx, const locationParams& in,
                                     const paramOAS& entry, const param& built, std::string_view word,
                                     ast::Fields& globals) {
  // `built` is const, but its Field is a raw pointer, so the changes below land in the field the
  // builder produced.
  const auto p = ObjectOf(entry.Param);
  ast::FieldDef* field = built.Field;

  // The description is searched from the most specific place outwards: the reference itself, then
  // the parameter it points to, then the field's type. If all are empty, the field's comments stay
  // as they were built.
  std::string description = entry.Param->GetDescription();
  if (description.empty()) description = p->GetDescription();
  if (!description.empty()) {
    auto comment = std::make_shared<ast::Comment>();
    comment->Description = description;
    field->Comments = std::move(comment);
  } else if (field->Type && field->Type->Comments && !field->Type->Comments->Description.empty()) {
    // A new comment is made, with only the description copied, so the field does not share the
    // comment object that belongs to its type.
    auto comment = std::make_shared<ast::Comment>();
    comment->Description = field->Type->Comments->Description;
    field->Comments = std::move(comment);
  }
  // Must follow the choice of description, since it takes the comments set above and its result
  // replaces them.
  auto comments = schemas::HandleDeprecated(ctx, field->Comments, p->GetDeprecated(), p->Extensions.get(), &b.sub());
  if (!comments) return std::unexpected(comments.error());
  field->Comments = std::move(*comments);

  field->ParameterIndex = entry.Idx;

  // Two separate answers: `hidden` goes onto the returned Param, while a non-null `global` is a
  // field to collect for the caller. The parameter itself is returned in either case.
  auto [hidden, global] = b.handleGlobalParameter(ctx, in.Params.Globals, field, in.Params.OperationID);
  if (global) {
    // AddField returns the extended list instead of changing `globals`, which is why the result is
    // assigned back below. A failure is reported as a duplicate at the parameter's name, with the
    // original error kept as the cause.
    auto added = ast::AddField(globals, global, b.config().MaintainOpenAPIOrder());
    if (!added) {
      return std::unexpected(errs::MakeError(errs::ValidationError{
          .Message = support::Sprintf("duplicated field generated for global %s parameter", std::string(word)),
          .Node = KeyOrParameter(*p, "Name"),
          .Cause = support::Errorf("%s parameter %s duplicated: %w", std::string(word), p->GetName(), added.error()),
          .Severity = errs::SeverityError}));
    }
    globals = std::move(*added);
  }
  // AllowEmptyValue is only a starting value here; the query handler overwrites it after this
  // call.
  return ast::Param{.Field = field, .Examples = built.Examples, .Hidden = hidden, .AllowEmptyValue = false};
}

}  // namespace parameters_detail

// Builds each path parameter from its content or its schema, checks what a path can carry, and
// finishes it with Complete. One unsupported parameter fails the whole call.
support::Result<locationResult> Builder::handlePathParameters(const support::Context& ctx, const locationParams& in) {
  using namespace parameters_detail;
  locationResult out{.Params = {}, .GlobalFields = in.GlobalFields, .UsesUserAgentHeader = false};
  // Returns `out` rather than an empty result, so that the global fields passed in still reach the
  // next location.
  if (in.List.empty()) return out;
  // The caller's stack is copied before a frame is appended, so the frame does not leak into the
  // other locations. The path parameters all share this one copy.
  auto stack = in.Params.ContextStack ? std::make_shared<ast::ContextStack>(*in.Params.ContextStack)
                                      : std::make_shared<ast::ContextStack>();
  ast::Append(*stack, kParameterFrame, "pathParam");

  for (const paramOAS& entry : in.List) {
    const auto p = ObjectOf(entry.Param);
    // Checked ahead of the split between content and schema, so it holds for both kinds.
    if (allowReservedAndNotSupported(ctx, entry)) {
      return std::unexpected(Unsupported(
          "path parameters with `x-vantorel-path-encoding-override: allowReserved` not currently supported for this "
          "language"));
    }
    const bool reserved = allowReservedAndSupported(ctx, entry);

    param built;
    // A parameter with content skips the style check, the type checks and the Annotate call below,
    // which belong to the schema route.
    if (HasContent(*p)) {
      auto content = handleContentParameter(ctx, "pathParam", stack, entry.Param, in.Params.GlobalNameOverrides,
                                            in.Params.Scope, in.Params.DocInfo);
      if (!content) return std::unexpected(content.error());
      built = std::move(*content);
    } else {
      const std::string style = p->GetStyle().str();
      // An absent style means `simple`, the OpenAPI default for path parameters. Others, such as
      // `label` or `matrix`, are refused, with the error pointing at the style key.
      if (!style.empty() && style != "simple") {
        return std::unexpected(Unsupported(support::Sprintf("path parameters with style %s not currently supported", style),
                                           KeyOrParameter(*p, "Style")));
      }
      auto normal = handleNormalParam(ctx, stack, entry.Param, "path", in.Params.GlobalNameOverrides, in.Params.Scope,
                                      in.Params.DocInfo);
      if (!normal) return std::unexpected(normal.error());
      built = std::move(*normal);

      const ast::TypeDef* type = built.Field->Type;
      // Primitive types need no further check. For the rest, the order of the tests matters: union
      // first, then objects and containers, then whatever is left.
      if (type && !type->IsPrimitive()) {
        auto resolved = resolution::Resolve(ctx, p->Schema.get(), in.Params.DocInfo);
        // The schema serves only to place the error, so a failed resolve is not reported here; it
        // leaves the pointer null and the error without a position.
        JSONSchemaValue* schema = resolved ? *resolved : nullptr;
        if (type->Type == ast::datatypes::Union) {
          // A union reads as an object type; say what it is.
          return std::unexpected(Unsupported(
              support::Sprintf("path parameter %q is a union of types (oneOf/anyOf), which a path parameter cannot be: "
                               "give it one type, a primitive or an array, map or object of primitives",
                               p->GetName()),
              PathTypeNode(schema) ? PathTypeNode(schema) : (schema ? schema->GetRootNode() : nullptr)));
        }
        if (type->IsObjectType() || type->IsContainer()) {
          if (!type->IsSimpleObjectOrContainerType()) {
            return std::unexpected(Unsupported("path parameters of array or object type must be of simple array, map, or object",
                                               PathTypeNode(schema)));
          }
        } else {
          return std::unexpected(Unsupported(
              support::Sprintf("path parameters with type %s not currently supported", TypeName(type)), PathTypeNode(schema)));
        }
      }
      Annotate(*built.Field, Annotation(*this, ctx, *p, *built.Field, "pathParam", style.empty() ? "simple" : style,
                                        reserved));
    }

    auto completed = Complete(*this, ctx, in, entry, built, "path", out.GlobalFields);
    if (!completed) return std::unexpected(completed.error());
    out.Params.push_back(std::move(*completed));
  }
  return out;
}

// Builds the field first, because the rules for each style depend on the type it ended up with.
// The caller has already refused unsupported reserved characters and sent parameters with content
// elsewhere.
support::Result<param> Builder::handleNormalQueryParameter(const support::Context& ctx,
                                                           const std::shared_ptr<ast::ContextStack>& stack,
                                                           const std::shared_ptr<oas::ReferencedParameter>& ref,
                                                           const ast::Scope& scope,
                                                           const std::vector<extensions::NameOverride>& overrides,
                                                           const document::DocumentInfo* info) {
  using namespace parameters_detail;
  auto built = handleNormalParam(ctx, stack, ref, "query", overrides, scope, info);
  if (!built) return built;
  const auto p = ObjectOf(ref);
  const ast::TypeDef* type = built->Field->Type;

  std::string style = p->GetStyle().str();
  if (style.empty()) style = "form";
  // Resolving is put off into a lambda, so the schema is looked up again only when an error needs
  // a position.
  auto typeNode = [&]() {
    auto resolved = resolution::Resolve(ctx, p->Schema.get(), info);
    return QueryTypeNode(resolved ? *resolved : nullptr);
  };
  // The empty branch is deliberate in effect: `form` accepts every type, and without this test it
  // would fall through to the unsupported-style error at the end.
  if (style == "form") {
  } else if (style == "deepObject") {
    // A missing type is refused along with the primitives, and the message then shows an empty
    // type name. `pipeDelimited` below is stricter: being non-primitive is not enough, the type
    // must also be a simple object or container.
    if (!type || type->IsPrimitive()) {
      return std::unexpected(Unsupported(
          support::Sprintf("query parameters with type %s not supported for style deepObject", TypeName(type)), typeNode()));
    }
  } else if (style == "pipeDelimited") {
    if (!type || !type->IsSimpleObjectOrContainerType()) {
      return std::unexpected(Unsupported(
          support::Sprintf("query parameters with type %s not supported for style pipeDelimited", TypeName(type)),
          typeNode()));
    }
  } else {
    return std::unexpected(Unsupported(support::Sprintf("query parameters with style %s not currently supported", style),
                                       KeyOrParameter(*p, "Style")));
  }
  // The reserved flag is the parameter's own `allowReserved` keyword, whereas the path handler
  // passes on the answer given by the extensions.
  Annotate(*built->Field, Annotation(*this, ctx, *p, *built->Field, "queryParam", style, p->GetAllowReserved()));
  return built;
}

// Follows the same course as the path handler, with the style and type rules moved into
// handleNormalQueryParameter and the empty-value setting added at the end.
support::Result<locationResult> Builder::handleQueryParameters(const support::Context& ctx, const locationParams& in) {
  using namespace parameters_detail;
  locationResult out{.Params = {}, .GlobalFields = in.GlobalFields, .UsesUserAgentHeader = false};
  if (in.List.empty()) return out;
  auto stack = in.Params.ContextStack ? std::make_shared<ast::ContextStack>(*in.Params.ContextStack)
                                      : std::make_shared<ast::ContextStack>();
  ast::Append(*stack, kParameterFrame, "queryParam");

  for (const paramOAS& entry : in.List) {
    const auto p = ObjectOf(entry.Param);
    if (allowReservedAndNotSupported(ctx, entry)) {
      return std::unexpected(Unsupported("query parameters with allowReserved not currently supported for this language"));
    }
    // Both routes give the same result type, so the error check and completion below serve either
    // one. Only the schema route checks the style and adds the query annotation.
    auto built = HasContent(*p) ? handleContentParameter(ctx, "queryParam", stack, entry.Param,
                                                         in.Params.GlobalNameOverrides, in.Params.Scope,
                                                         in.Params.DocInfo)
                                : handleNormalQueryParameter(ctx, stack, entry.Param, in.Params.Scope,
                                                             in.Params.GlobalNameOverrides, in.Params.DocInfo);
    if (!built) return std::unexpected(built.error());
    auto completed = Complete(*this, ctx, in, entry, *built, "query", out.GlobalFields);
    if (!completed) return std::unexpected(completed.error());
    auto allowEmpty = sub().Extensions->HandleAllowEmptyQueryParameterValueExtension(p.get());
    if (!allowEmpty) return std::unexpected(allowEmpty.error());
    // Has to come after Complete, which creates the Param with this flag set to false.
    completed->AllowEmptyValue = *allowEmpty;
    out.Params.push_back(std::move(*completed));
  }
  return out;
}

// Has no early return for an empty list: the loop simply does not run, and the global fields
// handed in are passed back.
support::Result<locationResult> Builder::handleHeaderParameters(const support::Context& ctx, const locationParams& in) {
  using namespace parameters_detail;
  locationResult out{.Params = {}, .GlobalFields = in.GlobalFields, .UsesUserAgentHeader = false};
  for (const paramOAS& entry : in.List) {
    const auto p = ObjectOf(entry.Param);
    // Comes before the names are looked at, so even an `Accept` header declared with content is an
    // error rather than being skipped.
    if (HasContent(*p)) {
      return std::unexpected(Unsupported("header parameters with content not currently supported", KeyOrParameter(*p, "Content")));
    }
    const std::string name = Lower(p->GetName());
    // OpenAPI has header parameters with these names ignored, since they are described elsewhere
    // in the document. Header names are case-insensitive, hence the lowered copy: `Content-Type`
    // matches "content-type". The rest of the code keeps the name as written.
    if (name == "accept" || name == "content-type" || name == "authorization") continue;
    // Only sets a flag for the caller; the header is still built as an ordinary parameter.
    if (name == "user-agent") out.UsesUserAgentHeader = true;

    // Each header gets its own copy of the stack, unlike path and query parameters, which share
    // one per location.
    auto stack = in.Params.ContextStack ? std::make_shared<ast::ContextStack>(*in.Params.ContextStack)
                                        : std::make_shared<ast::ContextStack>();
    ast::Append(*stack, kParameterFrame, "header");
    auto built = handleNormalParam(ctx, stack, entry.Param, "header", in.Params.GlobalNameOverrides, in.Params.Scope,
                                   in.Params.DocInfo);
    if (!built) return std::unexpected(built.error());
    // The style is fixed to `simple`, the only one OpenAPI allows for headers, so the parameter's
    // own style is not consulted.
    Annotate(*built->Field, Annotation(*this, ctx, *p, *built->Field, "header", "simple", false));
    auto completed = Complete(*this, ctx, in, entry, *built, "header", out.GlobalFields);
    if (!completed) return std::unexpected(completed.error());
    out.Params.push_back(std::move(*completed));
  }
  return out;
}

// Any cookie parameter that was not ignored fails the operation. The error points at the name of
// the first one only; to generate the operation anyway, the parameter has to be marked as ignored
// so that it never reaches this list.
support::Error Builder::handleCookieParameters(const support::Context&, const std::shared_ptr<ast::ContextStack>&,
                                               const std::vector<paramOAS>& cookies) {
  using namespace parameters_detail;
  if (cookies.empty()) return {};
  const auto p = ObjectOf(cookies.front().Param);
  return Unsupported("cookie parameters not currently supported", p ? KeyOrParameter(*p, "Name") : nullptr);
}

}  // namespace generator::generate
