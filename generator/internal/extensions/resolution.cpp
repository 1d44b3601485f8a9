/*
 * Resolves references for the extension readers, returning the target or an error placed at the
 * referencing node. The parameter, request body and response methods share one template, and
 * schemas follow the same steps with their own types: pass through what is absent or inline, reuse
 * an earlier resolution if there is one, otherwise resolve against the document, then fetch the
 * target. `Extensions::GetResolver` picks between this resolver and an installed one.
 */
#include "generator/internal/extensions/resolution.h"

#include <string>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"

namespace generator::extensions {

namespace {

namespace oa = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;

// The failure of a resolution (or the findings it left) at the object's node.
support::Error Failed(const std::string& ref, const ::openapi::references::Outcome& out, support::yaml::NodePtr node) {
  // A hard error takes precedence; without one, the findings are joined so that none of them is
  // lost.
  support::Error cause = out.Err ? out.Err : support::Join(std::span<const support::Error>(out.Findings));
  return Invalid("failed to resolve reference " + ref, std::move(node), cause);
}

support::Error NoDocument(const std::string& ref, support::yaml::NodePtr node) {
  return Invalid("failed to resolve reference " + ref, std::move(node), support::New("no document to resolve against"));
}

template <class T, class R>
support::Result<std::shared_ptr<T>> ResolveReference(const support::Context& ctx, const std::shared_ptr<R>& ref,
                                                     const document::DocumentInfo* info) {
  if (!ref) return std::shared_ptr<T>();
  if (!ref->IsReference()) return ref->GetObject();
  // An earlier resolution is reused, so the document info is needed only while the reference is
  // unresolved and may be null after that.
  if (!ref->IsResolved()) {
    if (!info || !info->Doc) return std::unexpected(NoDocument(ref->GetReference(), ref->GetRootNode()));
    auto out = ref->Resolve(ctx, info->GetResolutionOptions(ctx));
    // Findings left by the resolution are treated as failure even when `Err` is not set.
    if (out.Err || !out.Findings.empty()) return std::unexpected(Failed(ref->GetReference(), out, ref->GetRootNode()));
  }
  auto object = ref->GetObject();
  if (!object) return std::unexpected(NoDocument(ref->GetReference(), ref->GetRootNode()));
  return object;
}

class ReferenceLayerResolver final : public Resolver {
 public:
  support::Result<std::shared_ptr<oa::Parameter>> ResolveParameter(const support::Context& ctx,
                                                                   const std::shared_ptr<oa::ReferencedParameter>& p,
                                                                   const document::DocumentInfo* info) const override {
    return ResolveReference<oa::Parameter>(ctx, p, info);
  }
  support::Result<std::shared_ptr<oa::RequestBody>> ResolveRequestBody(
      const support::Context& ctx, const std::shared_ptr<oa::ReferencedRequestBody>& b,
      const document::DocumentInfo* info) const override {
    return ResolveReference<oa::RequestBody>(ctx, b, info);
  }
  support::Result<std::shared_ptr<oa::Response>> ResolveResponse(const support::Context& ctx,
                                                                 const std::shared_ptr<oa::ReferencedResponse>& r,
                                                                 const document::DocumentInfo* info) const override {
    return ResolveReference<oa::Response>(ctx, r, info);
  }
  support::Result<oas3::JSONSchema<oas3::Referenceable>*> ResolveSchema(
      const support::Context& ctx, const oas3::JSONSchemaRef& schema,
      const document::DocumentInfo* info) const override {
    using Out = oas3::JSONSchema<oas3::Referenceable>*;
    // An absent schema is a success with a null pointer, so callers must check the pointer as well
    // as the result.
    if (!schema) return Out{nullptr};
    if (!schema->IsReference()) return schema.get();
    // Taken up front because the failures below report at it; a reference without a schema object
    // gives a null node.
    const support::yaml::NodePtr node = schema->GetSchema() ? schema->GetSchema()->GetRootNode() : nullptr;
    if (!schema->IsResolved()) {
      if (!info || !info->Doc) return std::unexpected(NoDocument(schema->GetRef(), node));
      auto out = schema->Resolve(ctx, info->GetResolutionOptions(ctx));
      if (out.Err || !out.Findings.empty()) return std::unexpected(Failed(schema->GetRef(), out, node));
    }
    auto target = schema->GetResolvedSchema();
    if (!target) return std::unexpected(NoDocument(schema->GetRef(), node));
    // The pointer is borrowed: unlike the shared pointers of the other methods, it does not keep
    // the schema alive.
    return target.Get();
  }
};

}  // namespace

const Resolver& DefaultResolver() {
  // Built on first use and shared by all callers, which works because the class has no fields of
  // its own.
  static const ReferenceLayerResolver resolver;
  return resolver;
}

const Resolver& Extensions::GetResolver() const { return resolver_ ? *resolver_ : DefaultResolver(); }

}  // namespace generator::extensions
