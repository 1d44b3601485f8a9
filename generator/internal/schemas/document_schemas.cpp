/*
 * Walks an OpenAPI document, hands the schemas it finds to a converter and collects one result or
 * error for each attempt. The walker visits component schemas first and operations second; both
 * routes fill a Params value and end in one conversion step that picks a type cache, turns
 * exceptions into errors and counts the outcome. Caches, counters and results belong to a single
 * run and are shared by both routes. The rest readies a subsystem container with a fixed feature
 * set, a configuration and an empty register, which has to happen before a converter is built from
 * that container.
 */
#include "generator/internal/schemas/document_schemas.h"

#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include "config/configuration.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/operations.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/subsystem/subsystem.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/references/reference.h"

namespace generator::schemas {

namespace document_schemas_detail {
namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace oa = ::openapi::openapi;

// The serialization a body of the media type travels in.
std::string SerializationFor(std::string_view mediaType) {
  // The first matching test wins. A media type that none of them accepts gives an empty text, and
  // its body is still converted, just without a named serialization.
  if (contenttypes::IsJSON(mediaType)) return "json";
  if (contenttypes::IsURLEncoded(mediaType)) return "form";
  if (contenttypes::IsMultipart(mediaType)) return "multipart";
  if (contenttypes::IsEventStream(mediaType)) return "eventstream";
  if (contenttypes::IsJsonL(mediaType)) return "jsonl";
  return "";
}

// Holds references to the context, converter and document information, so those must outlive it.
// One object serves one run, because the report is moved out at the end.
class Walker {
 public:
  Walker(const support::Context& ctx, const Schemas& conv, const document::DocumentInfo& info)
      : ctx_(ctx), conv_(conv), info_(info) {
    // Without a configuration or without fixes, the flags keep their default values; they only
    // steer how body, status and media type frames are appended.
    if (conv.Config && conv.Config->Generation.Fixes) fixes_ = *conv.Config->Generation.Fixes;
  }

  DocumentConversion Run() {
    if (!info_.Doc) return std::move(out_);
    Components();
    Operations();
    return std::move(out_);
  }

 private:
  // Turns a failure, returned or thrown, into a result entry, so one bad schema does not end the
  // walk.
  void Convert(std::string location, Params params) {
    // Picked here because the key reads the format, direction and parameter location, which
    // callers have set by now, and because params is moved away below.
    params.TypeDefCache = CacheFor(params);
    ConvertedSchema r;
    r.Location = std::move(location);
    try {
      auto field = conv_.HandleSchema(ctx_, std::move(params));
      if (field) r.Field = *field;
      else r.Err = field.error();
    } catch (const support::Error& e) {
      // Kept whole, so its concrete error type can still be queried from the result; other
      // exceptions keep only their text.
      r.Err = e;
    } catch (const std::exception& e) {
      r.Err = support::Errorf("%s", std::string(e.what()));
    }
    // One counter and one entry per call, here as in Failed, keeps Converted plus Errors equal to
    // the number of results.
    if (r.Err) ++out_.Errors;
    else ++out_.Converted;
    out_.Results.push_back(std::move(r));
  }
  // Used when a reference does not resolve, so there is nothing to hand to the converter.
  void Failed(std::string location, support::Error err) {
    ++out_.Errors;
    out_.Results.push_back(ConvertedSchema{.Location = std::move(location), .Field = nullptr, .Err = std::move(err)});
  }

  // One type cache per way of travelling: a class finished for one body format, direction and
  // parameter location is what a later schema of the same kind would make again, while one made
  // for another format carries other annotations.
  std::shared_ptr<TypeDefCache> CacheFor(const Params& p) {
    // A JSON request body with no parameter location gives "json|request|", a query parameter with
    // no serialization "|request|query"; the bars keep the parts apart.
    const std::string key = p.SerializationMethod + "|" + (p.IsRequest ? "request" : "response") + "|" + p.ParamType;
    // Indexing inserts a null pointer for a new key, and the reference lets the next line fill
    // that same map slot.
    std::shared_ptr<TypeDefCache>& cache = caches_[key];
    if (!cache) cache = std::make_shared<TypeDefCache>();
    return cache;
  }

  // Each conversion starts with its own empty stack, so frames pushed for one schema cannot show
  // up in the names of another.
  Params Base() const {
    Params p;
    p.ContextStack = std::make_shared<ast::ContextStack>();
    p.DocInfo = &info_;
    return p;
  }

  void Components() {
    const auto& components = info_.Doc->Components;
    if (!components || !components->Schemas) return;
    components->Schemas->All()([&](const std::string& name, const oas3::JSONSchemaRef& schema) {
      const std::string location = "components/schemas/" + name;
      // Returning true continues the iteration: an absent entry or a failed reference skips that
      // component alone.
      if (!schema) return true;
      // Only the failure matters here; the resolved value is not read. An unresolvable component
      // is thus reported under its own location.
      if (auto r = resolution::Resolve(ctx_, schema.get(), &info_); !r) {
        Failed(location, r.error());
        return true;
      }
      // Named as the component, as the AST builder hands components over.
      oas3::JSONSchemaRef named = oas3::NewReferencedScheme(
          ctx_, ::openapi::references::Reference("#/components/schemas/" + name), oas3::ConcreteView(schema.get()));
      // Params carries a raw pointer, so the wrapper is stored in the report, which keeps it alive
      // during the conversion and for as long as the caller holds the report.
      out_.Named.push_back(named);
      Params p = Base();
      p.Schema = named.get();
      // A component has no media type of its own, so it is converted as JSON, without operation
      // frames and in the shared scope.
      p.SerializationMethod = "json";
      p.Scope = ast::scopes::Shared;
      Convert(location, std::move(p));
      return true;
    });
  }

  void Operations() {
    const auto& paths = info_.Doc->Paths;
    if (!paths || !paths->Map) return;
    paths->Map->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
      if (!ref) return true;
      auto item = resolution::Resolve(ctx_, ref.get(), &info_);
      if (!item) {
        Failed("path " + path, item.error());
        return true;
      }
      if (!*item) return true;
      const oa::PathItem& pathItem = **item;
      // The sorted order decides the order of conversions and results. The configuration is
      // dereferenced here, so a document with paths needs a converter that has one.
      for (const auto& [method, op] : openapi::SortOperationsLikeLibOpenAPI(pathItem, *conv_.Config)) {
        if (!op) continue;
        const std::string where = std::string(std::string_view(method)) + " " + path;
        // A missing or empty operation ID falls back to method and path, such as "get /pets", so
        // the operation frame has a text in either case.
        const std::string id = op->OperationID && !op->OperationID->empty() ? *op->OperationID : where;
        ast::ContextStack stack;
        ast::AppendOperation(stack, id);
        // Path item parameters come first, then the operation's own; the lists are not merged, so
        // a name found in both is converted twice.
        for (const auto& param : pathItem.Parameters) Parameter(where, stack, param.get());
        for (const auto& param : op->Parameters) Parameter(where, stack, param.get());
        RequestBody(where, stack, op->RequestBody.get());
        if (op->Responses.Map)
          op->Responses.Map->All()([&](const std::string& code, const std::shared_ptr<oa::ReferencedResponse>& r) {
            Response(where, stack, code, r.get());
            return true;
          });
        // The default response is stored apart from the coded ones and follows them with "default"
        // as its code.
        if (op->Responses.Default) Response(where, stack, "default", op->Responses.Default.get());
      }
      return true;
    });
  }

  // A new stack holding the operation's frames.
  static std::shared_ptr<ast::ContextStack> OperationStack(const ast::ContextStack& operation) {
    return std::make_shared<ast::ContextStack>(operation);
  }

  // Handles both forms of a parameter: one with a schema, and one that wraps its schema in a
  // content map. A parameter with neither adds no result.
  void Parameter(const std::string& where, const ast::ContextStack& operation, oa::ReferencedParameter* ref) {
    if (!ref) return;
    auto resolved = resolution::Resolve(ctx_, ref, &info_);
    if (!resolved) {
      Failed(where + " parameter", resolved.error());
      return;
    }
    const std::shared_ptr<oa::Parameter>& param = *resolved;
    if (!param) return;
    const std::string location = where + " parameter " + param->Name;
    Params p = Base();
    p.ContextStack = OperationStack(operation);
    // Appended to a copy of the operation's stack, so the next parameter does not inherit this
    // name.
    ast::Append(*p.ContextStack, ast::ContextType("parameter"), param->Name);
    p.Scope = ast::scopes::Operations;
    p.IsRequest = true;
    p.Depth = 1;
    if (param->Schema) {
      p.Schema = param->Schema.get();
      p.MaxDepth = 1;
      // The location becomes part of the cache key, so one class used in a path and in a query is
      // finished separately for each.
      p.ParamType = std::string(std::string_view(param->In));
      Convert(location, std::move(p));
      return;
    }
    if (!param->Content) return;
    // Only the first content entry is used, and as JSON whatever its media type; with no location
    // set, it shares the cache of JSON request bodies.
    if (auto first = param->Content->First(); first && first->Value && first->Value->Schema) {
      p.Schema = first->Value->Schema.get();
      p.SerializationMethod = "json";
      Convert(location, std::move(p));
    }
  }

  void Bodies(const std::string& location, const std::shared_ptr<ast::ContextStack>& stack, bool request,
              const std::shared_ptr<oa::MediaTypeMap>& content) {
    if (!content) return;
    // The media type enters the context only if there is a choice: a body with one entry gets no
    // such frame. Entries skipped below for lack of a schema count too.
    const bool several = content->Len() > 1;
    content->All()([&](const std::string& mediaType, const std::shared_ptr<oa::MediaType>& media) {
      if (!media || !media->Schema) return true;
      Params p = Base();
      // Cloned per entry, so the frame of one media type does not pile up on the next.
      p.ContextStack = ast::Clone(stack);
      if (several) {
        if (request) ast::AppendRequestMediaType(*p.ContextStack, mediaType, fixes_);
        else ast::AppendResponseMediaType(*p.ContextStack, mediaType, fixes_);
      }
      p.Schema = media->Schema.get();
      p.SerializationMethod = SerializationFor(mediaType);
      p.Scope = ast::scopes::Operations;
      p.IsRequest = request;
      // Encoding describes the parts of form and multipart bodies, so it is left unset for the
      // others.
      if (p.SerializationMethod == "form" || p.SerializationMethod == "multipart") p.Encoding = media->Encoding;
      Convert(location + " " + mediaType, std::move(p));
      return true;
    });
  }

  void RequestBody(const std::string& where, const ast::ContextStack& operation, oa::ReferencedRequestBody* ref) {
    if (!ref) return;
    auto resolved = resolution::Resolve(ctx_, ref, &info_);
    if (!resolved) {
      Failed(where + " requestBody", resolved.error());
      return;
    }
    if (!*resolved) return;
    auto stack = OperationStack(operation);
    // Appended before the media type frames that Bodies may add, so the context reads operation,
    // body, media type.
    ast::AppendRequestBody(*stack, fixes_);
    Bodies(where + " requestBody", stack, true, (*resolved)->Content);
  }

  void Response(const std::string& where, const ast::ContextStack& operation, const std::string& code,
                oa::ReferencedResponse* ref) {
    if (!ref) return;
    auto resolved = resolution::Resolve(ctx_, ref, &info_);
    if (!resolved) {
      Failed(where + " response " + code, resolved.error());
      return;
    }
    if (!*resolved) return;
    auto stack = OperationStack(operation);
    ast::AppendResponseStatusCode(*stack, code, fixes_);
    Bodies(where + " response " + code, stack, false, (*resolved)->Content);
  }

  const support::Context& ctx_;
  const Schemas& conv_;
  const document::DocumentInfo& info_;
  config::FixFlags fixes_;
  std::map<std::string, std::shared_ptr<TypeDefCache>> caches_;
  DocumentConversion out_;
};

}  // namespace
}  // namespace document_schemas_detail

// Copied by range because the member is another container type: the lookups below pass a
// string_view, which a plain std::set of strings does not accept.
FixedFeatures::FixedFeatures(std::set<std::string> supported, types::Target target)
    : supported_(supported.begin(), supported.end()), target_(std::move(target)) {}
bool FixedFeatures::IsFeatureSupported(const support::Context&, std::string_view feature) const {
  return supported_.contains(feature);
}
// No separate switch exists: a supported feature counts as enabled.
bool FixedFeatures::IsFeatureEnabled(const support::Context&, std::string_view feature) const {
  return supported_.contains(feature);
}
// Records the name without asking whether it is supported; repeated use leaves one entry.
void FixedFeatures::RecordFeatureUsage(const support::Context&, std::string_view feature) {
  used_.insert(std::string(feature));
}
bool FixedFeatures::IsFeatureUsed(const support::Context&, std::string_view feature) const {
  return used_.contains(feature);
}
subsystem::FeatureVersions FixedFeatures::GetUsedFeatures(const support::Context&) {
  subsystem::FeatureVersions out;
  for (const std::string& f : used_) out[f] = "";
  return out;
}
subsystem::FeatureVersions FixedFeatures::GetAvailableFeatures(const support::Context&) const {
  subsystem::FeatureVersions out;
  for (const std::string& f : supported_) out[f] = "";
  return out;
}
bool FixedFeatures::IsUnionWrapper(const support::Context&) const { return false; }
std::string FixedFeatures::GetAutoGeneratedHeader(const support::Context&, std::string_view) const { return ""; }
const types::Target& FixedFeatures::Target() const { return target_; }

// Call this before building a converter, which takes its configuration and target from the
// container. Existing configuration, fixes and extensions are kept, while target, features and
// register are replaced on each call.
void PrepareContainer(subsystem::Subsystem& container, std::set<std::string> supportedFeatures, std::string target) {
  types::Target t;
  t.Target = std::move(target);
  container.Target = t;
  if (!container.Config) container.Config = std::make_shared<configuration::Config>();
  // The configuration is a shared object, so fixes added here are seen by its other holders as
  // well.
  if (!container.Config->Generation.Fixes) container.Config->Generation.Fixes = config::Fixes{};
  container.Features = std::make_shared<FixedFeatures>(std::move(supportedFeatures), t);
  if (!container.Extensions) container.Extensions = std::make_shared<extensions::Extensions>(t);
  // An empty register per call: types from an earlier conversion do not carry over.
  container.Register = register_::New();
}

// The walker is a temporary that only refers to the arguments, and they outlive this expression;
// the report is moved out before it goes away.
DocumentConversion ConvertDocumentSchemas(const support::Context& ctx, const Schemas& converter,
                                          const document::DocumentInfo& info) {
  return document_schemas_detail::Walker(ctx, converter, info).Run();
}

}  // namespace generator::schemas
