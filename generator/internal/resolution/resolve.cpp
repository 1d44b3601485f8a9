/*
 * Turns a possibly referenced OpenAPI object into the object itself, with one `Resolve` overload
 * for each kind. Schemas are passed on to the schema resolver; the other overloads share one
 * template that resolves the reference, sorts the findings and returns the object. Warnings are
 * logged and do not stop the call, while errors come back as a validation error placed at a node
 * of the document.
 */
#include "generator/internal/resolution/resolve.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "support/yaml/node.h"

namespace generator::resolution {

namespace {

namespace oa = ::openapi::openapi;

// The wording of generator/internal/openapi/resolve.cpp, which resolves schemas.
constexpr const char* kErrorResolving = "error resolving schema";

// Wraps the cause instead of replacing it, so the message says what was being done and the cause
// says why it failed. Severity is fixed to error, since warnings are logged and never pass through
// here.
support::Error Located(std::string message, support::yaml::NodePtr node, support::Error cause) {
  return errors::MakeError(errors::ValidationError{
      .Message = std::move(message), .Node = std::move(node), .Cause = std::move(cause), .Severity = errors::SeverityError});
}

// Where a finding about the reference points: the object it stands for, else (a reference
// that reaches nothing) its own `$ref`, so that every failure has a position.
template <class R>
support::yaml::NodePtr NodeOf(const R& ref) {
  if (support::yaml::NodePtr node = ref.GetRootNode()) return node;
  // An inline object without a root node has no `$ref` to point at either, so the result can be
  // null.
  return ref.IsReference() ? ref.GetPropertyNode("Reference") : nullptr;
}

// `T` cannot be deduced from the arguments, so each overload names it, while `R` follows from the
// pointer passed.
template <class T, class R>
support::Result<std::shared_ptr<T>> ResolveReference(const support::Context& ctx, R* ref,
                                                     const document::DocumentInfo* info) {
  // A null `ref` is a success holding a null pointer, so that optional parts can be passed without
  // a check.
  if (!ref) return std::shared_ptr<T>();
  // An inline object skips this block, which is why it resolves even when `info` is null.
  if (ref->IsReference()) {
    if (!info || !info->Doc)
      return std::unexpected(Located(kErrorResolving, NodeOf(*ref), support::New("no document to resolve against")));
    const auto out = ref->Resolve(ctx, info->GetResolutionOptions(ctx));
    // A failed resolution ends here, before any findings returned with it are looked at.
    if (out.Err) return std::unexpected(Located(kErrorResolving, NodeOf(*ref), out.Err));
    if (!out.Findings.empty()) {
      // The validator, when there is one, decides what counts as a warning; otherwise the severity
      // of each finding does.
      auto [warnings, errs] = info->Validator ? info->Validator->FilterErrors(out.Findings)
                                              : document::SplitFindingsBySeverity(out.Findings);
      // Logged before the errors are tested, so two warnings and one error give two log lines and
      // then the failure.
      for (const support::Error& w : warnings) logging::LogWarning(ctx, "validation warning resolving reference", w);
      if (!errs.empty())
        return std::unexpected(Located("reference validation errors " + ref->GetReference(), NodeOf(*ref),
                                       support::Join(std::span<const support::Error>(errs))));
    }
  }
  // Serves inline and resolved references alike. A resolution that reported no error but left no
  // object falls through to the failure below.
  if (std::shared_ptr<T> object = ref->GetResolvedObject()) return object;
  return std::unexpected(Located(kErrorResolving, NodeOf(*ref), support::New("unresolved reference")));
}

}  // namespace

support::Result<JSONSchemaValue*> Resolve(const support::Context& ctx, JSONSchemaValue* schema,
                                          const document::DocumentInfo* info) {
  // Inside this namespace `openapi` means the generator's own package, not the library that `oa`
  // names from the global scope. This path returns a raw pointer, where the other overloads share
  // ownership.
  return openapi::Resolve(ctx, schema, info);
}

support::Result<std::shared_ptr<oa::Response>> Resolve(const support::Context& ctx, oa::ReferencedResponse* ref,
                                                       const document::DocumentInfo* info) {
  return ResolveReference<oa::Response>(ctx, ref, info);
}

support::Result<std::shared_ptr<oa::Parameter>> Resolve(const support::Context& ctx, oa::ReferencedParameter* ref,
                                                        const document::DocumentInfo* info) {
  return ResolveReference<oa::Parameter>(ctx, ref, info);
}

support::Result<std::shared_ptr<oa::RequestBody>> Resolve(const support::Context& ctx, oa::ReferencedRequestBody* ref,
                                                          const document::DocumentInfo* info) {
  return ResolveReference<oa::RequestBody>(ctx, ref, info);
}

support::Result<std::shared_ptr<oa::SecurityScheme>> Resolve(const support::Context& ctx,
                                                             oa::ReferencedSecurityScheme* ref,
                                                             const document::DocumentInfo* info) {
  return ResolveReference<oa::SecurityScheme>(ctx, ref, info);
}

support::Result<std::shared_ptr<oa::PathItem>> Resolve(const support::Context& ctx, oa::ReferencedPathItem* ref,
                                                       const document::DocumentInfo* info) {
  return ResolveReference<oa::PathItem>(ctx, ref, info);
}

support::Result<std::shared_ptr<oa::Example>> Resolve(const support::Context& ctx, oa::ReferencedExample* ref,
                                                      const document::DocumentInfo* info) {
  return ResolveReference<oa::Example>(ctx, ref, info);
}

// As with the overloads above, success does not rule out null: a caller that may pass a null `ref`
// has to check the pointer as well as the error.
support::Result<std::shared_ptr<oa::Callback>> Resolve(const support::Context& ctx, oa::ReferencedCallback* ref,
                                                       const document::DocumentInfo* info) {
  return ResolveReference<oa::Callback>(ctx, ref, info);
}

}  // namespace generator::resolution
