// Every reader of `Extensions` over every object of a loaded document, driven by the document
// walk: what the corpus tests, the benchmark and the fuzz target run. Each reader's outcome is
// counted; a failure must be a located `ValidationError` or a plain error, never a crash.
//
//   auto counts = extensions::SweepReaders(ctx, ext, doc.get(), &info);
//   counts.failures;   // readers that refused a value
//
// Header-only and not part of the product: include it from tests, benchmarks and fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/entity.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals_mcp.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/extensions/operations.h"
#include "generator/internal/extensions/pagination.h"
#include "generator/internal/extensions/polling.h"
#include "generator/internal/extensions/retries.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/extensions/security.h"
#include "generator/internal/extensions/sse.h"
#include "generator/internal/extensions/terraform.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/walk.h"
#include "support/context.h"

namespace generator::extensions {

struct SweepCounts {
  std::size_t objects = 0;   // objects the readers were asked about
  std::size_t values = 0;    // reads that succeeded
  std::size_t failures = 0;  // reads that refused a value
  std::vector<std::string> messages;  // the failures' texts, when asked for
};

namespace sweep_detail {

struct Counter {
  SweepCounts& counts;
  bool keep;
  template <class T>
  void operator()(const support::Result<T>& r) {
    if (r) {
      ++counts.values;
      return;
    }
    ++counts.failures;
    if (keep) counts.messages.push_back(r.error().Message());
  }
  void operator()(bool) { ++counts.values; }
};

inline void ExtensionMapReaders(const Extensions& ext, const ExtensionMap* m, Counter& note) {
  note(ext.GetDeprecationReplacement(m));
  note(ext.GetDeprecationMessage(m));
  note(ext.GetCustomDocs(m));
  note(ext.GetMaxMethodParams(m));
  note(ext.GetFlattenRequest(m));
  note(ext.GetSSEOverload(m));
  note(ext.IsUsageExample(m));
  if (auto u = ext.IsUsageExample(m); u && *u) note(ext.GetUsageConfig(m));
  note(ext.GetModelNamespace(m));
  note(ext.TypeOverride(m));
  note(ext.GetGoOptionalMethodArguments(m));
  note(ext.GetResolvedSchemaName(m, "name"));
  note(ext.HandleIgnoreExtension(m));
  note(ext.HandleMatchExtension(m));
}

inline void SchemaReaders(const Extensions& ext, const JSONSchema* s, Counter& note) {
  const ExtensionMap* m = SchemaExtensions(s);
  ExtensionMapReaders(ext, m, note);
  note(ext.IncludeSchema(s));
  note(ext.GetPropertyName(s, s, "property", true));
  note(ext.Base64InputMode(s));
  note(ext.HandleClassNameExtension(m));
  note(ext.GetDiscriminatorNameOverrides(s));
  note(ext.GetEnumNames(s));
  note(ext.GetEnumDescriptions(s));
  note(ext.IsOpenEnum(s));
  note(ext.GetEnumFormat(s));
  note(ext.IsErrorMessage(m));
  note(ext.HandleExampleUnsetExtension(m));
  note(ext.HandleEntityExtension(m));
  note(ext.HandleEntityDescriptionExtension(m));
  note(ext.HandleEntityVersionExtension(m));
  note(ext.HandlePublicExportsExtension(m));
  note(ext.HandleResponseFilterExtension(m));
  note(ext.HandleTerraformAliasToExtension(m));
  note(ext.HandleTerraformCustomDefaultExtension(m));
  note(ext.HandleTerraformIgnoreExtension(m));
  note(ext.HandleTerraformWriteOnlyExtension(m));
  note(ext.HandleWrappedAttributeExtension(m));
  note(ext.HandleTransformExtension(m, Extension::TransformFromAPI));
  note(ext.HandleTransformExtension(m, Extension::TransformToAPI));
}

inline void OperationReaders(const support::Context& ctx, const Extensions& ext, const ::openapi::openapi::Operation* op,
                             const document::DocumentInfo* info, Counter& note) {
  const ExtensionMap* m = op->Extensions.get();
  ExtensionMapReaders(ext, m, note);
  note(ext.GetGroupsWithNode(op));
  note(ext.HandleOperationMethodNameExtension(op));
  note(ext.HandleMCPExtension(op));
  note(ext.HandleErrors(m));
  note(ext.HandleEntityMissingCodesExtension(m));
  note(ext.HandleEntityOperationExtension(op));
  note(ext.HandleOperationPaginationExtension(ctx, op, info));
  note(ext.HandleOperationRetryExtension(op));
  note(ext.HandleOperationTimeoutExtension(op));
  note(ext.HandlePollingExtension(m));
  note(ext.HandlePublicExportsExtension(m));
  note(ext.HandleReactHookExtension(op));
  note(ext.HandleDocsRateLimitExtension(op));
  note(ext.OperationCanInferSSEOverload(ctx, op, info));
  if (auto sse = ext.GetSSEOverload(m); sse && *sse) note(ext.OperationCanHaveSSEOverload(ctx, op, info));
  note(ext.IsTestingEnabled(m));
  note(ext.GetTestID(op));
  note(ext.GetTestDirectives(m));
  note(ext.IsTestIgnored(m));
}

}  // namespace sweep_detail

// Runs every reader over every object the walk visits (operations, parameters, schemas, media
// types, servers, security schemes, OAuth flows, the paths object and path items, the root).
inline SweepCounts SweepReaders(const support::Context& ctx, const Extensions& ext, ::openapi::openapi::OpenAPI* doc,
                                const document::DocumentInfo* info, bool keepMessages = false) {
  namespace oa = ::openapi::openapi;
  SweepCounts counts;
  if (!doc) return counts;
  sweep_detail::Counter note{counts, keepMessages};
  oa::Matcher m;
  m.OpenAPI = [&](oa::OpenAPI* d) -> support::Error {
    if (!d) return {};
    ++counts.objects;
    // The root carries the list form of the name override: the per-object readers do not
    // apply to it.
    note(ext.GetDeprecationMessage(d->Extensions.get()));
    note(ext.HandleGlobalNameOverrideExtensions(d));
    note(ext.HandleGlobalsExtension(ctx, d));
    note(ext.HandleGlobalRetryExtension(d, true));
    note(ext.HandleGlobalRetryExtension(d, false));
    note(ext.HandleGlobalTimeoutExtension(d));
    note(ext.HandleWebhooksExtension(d->Extensions.get()));
    return {};
  };
  m.Paths = [&](oa::Paths* p) -> support::Error {
    if (p) ++counts.objects, note(ext.HandleErrors(p->Extensions.get()));
    return {};
  };
  m.ReferencedPathItem = [&](oa::ReferencedPathItem* item) -> support::Error {
    if (!item || item->IsReference() || !item->GetObject()) return {};
    ++counts.objects;
    note(ext.HandleErrors(item->GetObject()->Extensions.get()));
    return {};
  };
  m.Operation = [&](oa::Operation* op) -> support::Error {
    if (op) ++counts.objects, sweep_detail::OperationReaders(ctx, ext, op, info, note);
    return {};
  };
  m.ReferencedParameter = [&](oa::ReferencedParameter* ref) -> support::Error {
    if (!ref || ref->IsReference() || !ref->GetObject()) return {};
    ++counts.objects;
    const oa::Parameter* p = ref->GetObject().get();
    note(ext.IsGlobalHidden(ctx, p));
    note(ext.HandleOperationParameterNameExtension(p));
    note(ext.HandleAllowEmptyQueryParameterValueExtension(p));
    note(ext.DoesParamAllowReserved(p));
    return {};
  };
  m.Schema = [&](oa::WalkSchema* s) -> support::Error {
    if (s) ++counts.objects, sweep_detail::SchemaReaders(ext, s, note);
    return {};
  };
  m.MediaType = [&](oa::MediaType* mt) -> support::Error {
    if (!mt) return {};
    ++counts.objects;
    note(ext.HandleSSESentinelExtension(mt->Extensions.get()));
    note(ext.HandleSSESentinelExtensionString(mt->Extensions.get()).size() < std::string::npos);
    return {};
  };
  m.Server = [&](oa::Server* s) -> support::Error {
    if (s) ++counts.objects, note(ext.GetServerID(s));
    return {};
  };
  m.ReferencedSecurityScheme = [&](oa::ReferencedSecurityScheme* ref) -> support::Error {
    if (!ref || ref->IsReference() || !ref->GetObject()) return {};
    ++counts.objects;
    const oa::SecurityScheme* s = ref->GetObject().get();
    note(ext.GetSecuritySchemeExample(s) != nullptr);
    note(ext.HandleCustomSecurityConfig(ctx, s->Extensions.get()));
    return {};
  };
  m.OAuthFlow = [&](oa::OAuthFlow* f) -> support::Error {
    if (!f) return {};
    ++counts.objects;
    note(ext.GetTokenServerAuthentication(f));
    note(ext.GetOverridableOAuth2Scopes(f));
    return {};
  };
  oa::WalkObjects(ctx, doc, [&](const oa::WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return counts;
}

// A document that carries `value` (YAML text) under every known extension key on its root, on
// one operation with a parameter and a JSON body, on a media type, on a component schema and
// on an OAuth flow, run through every reader. What the fuzz target feeds; a text that does not
// make a document is skipped (counts of zero).
inline SweepCounts SweepValue(std::string_view value) {
  // The value's lines, each indented by `depth` spaces.
  auto indented = [&](std::size_t depth) {
    std::string out;
    for (std::size_t start = 0; start <= value.size();) {
      const auto end = value.find('\n', start);
      out.append(depth, ' ');
      out += value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      out += '\n';
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return out;
  };
  auto block = [&](std::size_t depth) {
    const std::string pad(depth, ' ');
    const std::string body = indented(depth + 2);
    std::string out;
    for (std::uint64_t v = 0; v < ExtensionCount; ++v) {
      out += pad;
      out += Name(static_cast<Extension>(v));
      out += ":\n";
      out += body;
    }
    return out;
  };
  const std::string text = "openapi: 3.1.0\ninfo: {title: t, version: v}\n" + block(0) +
                           "paths:\n  /p:\n    post:\n      operationId: op\n" + block(6) +
                           "      parameters:\n        - name: q\n          in: query\n" + block(10) +
                           "      requestBody:\n        required: true\n        content:\n"
                           "          application/json:\n            schema: {$ref: '#/components/schemas/S'}\n" +
                           block(12) + "      responses:\n        '200':\n          description: ok\n" +
                           "components:\n  schemas:\n    S:\n      type: object\n" + block(6) +
                           "  securitySchemes:\n    o:\n      type: oauth2\n      flows:\n        clientCredentials:\n"
                           "          tokenUrl: https://x/t\n          scopes: {}\n" + block(10);
  support::Context ctx;
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, text);
  if (!loaded || !loaded->first) return {};
  document::DocumentInfo info;
  info.Doc = loaded->first;
  Extensions ext(types::Target{.Target = "go", .Template = "go", .Maturity = "GA"});
  if (ext.HandleRewriteExtension({WithDocumentExtensions(loaded->first->Extensions)})) {
    // A rewrite map that does not decode: the readers still run under the canonical names.
  }
  return SweepReaders(ctx, ext, loaded->first.get(), &info);
}

}  // namespace generator::extensions
