// How the extension readers resolve the references they meet (pagination checks, event-stream
// inference): a small interface on `Extensions`, so that schema conversion can install its own
// resolver. The default resolves with the reference layer (openapi/references) and the
// document's resolution options; a failure, or a finding the resolution left, is a
// `ValidationError` of severity "error" at the object's node. An object that is not a
// reference is its own target; an absent one gives none and no error.
//
//   ext.SetResolver(std::make_shared<MyResolver>());   // before any reader runs
//   auto body = ext.GetResolver().ResolveRequestBody(ctx, op->RequestBody, info);
//
// Thread-safety: resolving writes the wrappers' resolution caches, like any resolution; a
// generation run resolves from one task at a time.
#pragma once

#include <memory>

#include "generator/internal/document/document.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::extensions {

class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual support::Result<std::shared_ptr<::openapi::openapi::Parameter>> ResolveParameter(
      const support::Context& ctx, const std::shared_ptr<::openapi::openapi::ReferencedParameter>& param,
      const document::DocumentInfo* info) const = 0;
  virtual support::Result<std::shared_ptr<::openapi::openapi::RequestBody>> ResolveRequestBody(
      const support::Context& ctx, const std::shared_ptr<::openapi::openapi::ReferencedRequestBody>& body,
      const document::DocumentInfo* info) const = 0;
  virtual support::Result<std::shared_ptr<::openapi::openapi::Response>> ResolveResponse(
      const support::Context& ctx, const std::shared_ptr<::openapi::openapi::ReferencedResponse>& response,
      const document::DocumentInfo* info) const = 0;
  // The schema at the end of the reference chain (the value itself when it is no reference).
  virtual support::Result<::openapi::jsonschema::oas3::JSONSchema<::openapi::jsonschema::oas3::Referenceable>*>
  ResolveSchema(const support::Context& ctx, const ::openapi::jsonschema::oas3::JSONSchemaRef& schema,
                const document::DocumentInfo* info) const = 0;
};

// The resolver of the reference layer.
const Resolver& DefaultResolver();

}  // namespace generator::extensions
