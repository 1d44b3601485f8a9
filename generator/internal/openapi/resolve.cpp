/*
 * Turns a value that may be a reference into the object it stands for, and every failure into a
 * located validation error. The overloads share one sequence: null is answered with null, a
 * reference is resolved with the document's options and its outcome checked, and then the resolved
 * object is read off the value. A value that is no reference skips the middle step and so needs no
 * document. Schemas have their own overload because they yield a raw pointer and look for their
 * node in two places.
 */
#include "generator/internal/openapi/resolve.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "support/yaml/node.h"

namespace generator::openapi {

namespace {

namespace oa = ::openapi::openapi;

constexpr const char* kErrorResolving = "error resolving schema";

// `message` becomes the error's text, while the underlying error is kept as its cause; `node`
// gives the position to report and may be null.
support::Error Located(std::string message, support::yaml::NodePtr node, support::Error cause) {
  return errors::MakeError(errors::ValidationError{
      .Message = std::move(message), .Node = std::move(node), .Cause = std::move(cause), .Severity = errors::SeverityError});
}

// What the resolution of one value left: no error, or the located failure. The findings go
// through the document's validator, whose warnings are only logged.
support::Error Checked(const support::Context& ctx, const ::openapi::references::Outcome& out, const std::string& ref,
                       const support::yaml::NodePtr& node, const document::DocumentInfo& info) {
  // A resolution error comes first and hides any findings that came with it.
  if (out.Err) return Located(kErrorResolving, node, out.Err);
  if (out.Findings.empty()) return {};
  // A document without a validator still gets its findings split, by severity alone.
  auto [warnings, errs] = info.Validator ? info.Validator->FilterErrors(out.Findings)
                                         : document::SplitFindingsBySeverity(out.Findings);
  // Warnings are logged before the errors are looked at, so they appear even when the resolution
  // then fails.
  for (const support::Error& w : warnings) logging::LogWarning(ctx, "validation warning resolving reference", w);
  if (errs.empty()) return {};
  return Located("reference validation errors " + ref, node, support::Join(std::span<const support::Error>(errs)));
}

support::Error Unresolved(support::yaml::NodePtr node) {
  return Located(kErrorResolving, std::move(node), support::New("unresolved reference"));
}

support::Error NoDocument(support::yaml::NodePtr node) {
  return Located(kErrorResolving, std::move(node), support::New("no document to resolve against"));
}

// `T` is the object wanted and must be named by the caller; `R`, the wrapper that may hold a
// reference, is deduced from the argument.
template <class T, class R>
support::Result<std::shared_ptr<T>> ResolveWrapper(const support::Context& ctx, R* ref,
                                                   const document::DocumentInfo* info) {
  if (!ref) return std::shared_ptr<T>();
  if (ref->IsReference()) {
    // Checked before resolving because the options come from `info`, and `Checked` takes it by
    // reference.
    if (!info || !info->Doc) return std::unexpected(NoDocument(ref->GetRootNode()));
    const auto out = ref->Resolve(ctx, info->GetResolutionOptions(ctx));
    if (support::Error err = Checked(ctx, out, ref->GetReference(), ref->GetRootNode(), *info))
      return std::unexpected(err);
  }
  // Reached by inline values and by references resolved without error. A reference may still have
  // no object, for instance in a cycle, and that must be an error, since a null result means that
  // the value was absent.
  if (std::shared_ptr<T> object = ref->GetResolvedObject()) return object;
  return std::unexpected(Unresolved(ref->GetRootNode()));
}

// Prefers the value's own node and falls back to that of the schema inside it. Null is possible,
// for example when there is no inner schema, and the error then has no position.
support::yaml::NodePtr RootNodeOf(const JSONSchemaValue& schema) {
  if (support::yaml::NodePtr node = schema.GetRootNode()) return node;
  return schema.GetSchema() ? schema.GetSchema()->GetRootNode() : nullptr;
}

}  // namespace

support::Result<JSONSchemaValue*> Resolve(const support::Context& ctx, JSONSchemaValue* schema,
                                          const document::DocumentInfo* info) {
  // The cast gives the result its pointer type, since a bare `nullptr` has a type of its own.
  // Callers must therefore test both the result and the pointer in it.
  if (!schema) return static_cast<JSONSchemaValue*>(nullptr);
  if (schema->IsReference()) {
    if (!info || !info->Doc) return std::unexpected(NoDocument(RootNodeOf(*schema)));
    const auto out = schema->Resolve(ctx, info->GetResolutionOptions(ctx));
    if (support::Error err = Checked(ctx, out, schema->GetRef(), RootNodeOf(*schema), *info))
      return std::unexpected(err);
  }
  // The raw pointer passes no ownership, so the caller must not delete it.
  if (JSONSchemaValue* target = schema->GetResolvedSchema().Get()) return target;
  return std::unexpected(Unresolved(RootNodeOf(*schema)));
}

support::Result<std::shared_ptr<oa::SecurityScheme>> Resolve(const support::Context& ctx,
                                                            oa::ReferencedSecurityScheme* scheme,
                                                            const document::DocumentInfo* info) {
  return ResolveWrapper<oa::SecurityScheme>(ctx, scheme, info);
}

support::Result<std::shared_ptr<oa::PathItem>> Resolve(const support::Context& ctx, oa::ReferencedPathItem* item,
                                                       const document::DocumentInfo* info) {
  return ResolveWrapper<oa::PathItem>(ctx, item, info);
}

}  // namespace generator::openapi
