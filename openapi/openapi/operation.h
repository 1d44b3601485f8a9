// One HTTP operation (`Operation`): its id, texts, tags, servers, security, parameters,
// request body, responses and callbacks. `Validate` has no rule of its own; it validates the
// parts in a fixed order.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/openapi/core/operation.h"
#include "openapi/openapi/responses.h"

namespace openapi::openapi {

// The optional members keep "not given" apart from a given value, while the plain getters merge
// the two. With `deprecated: false` the member `Deprecated` holds false, and without the key it is
// empty; `GetDeprecated` returns false for both.
struct Operation : marshaller::Model<core::Operation> {
  std::optional<std::string> OperationID;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::vector<std::string> Tags;
  // Entries may be null; `Validate` skips those.
  std::vector<std::shared_ptr<Server>> Servers;
  // Absent (the document's requirements apply) differs from empty (`security: []`: none do).
  std::optional<std::vector<std::shared_ptr<SecurityRequirement>>> Security;
  std::vector<std::shared_ptr<ReferencedParameter>> Parameters;
  // Null when there is no body to validate, so test it before use.
  std::shared_ptr<ReferencedRequestBody> RequestBody;
  ::openapi::openapi::Responses Responses;
  std::shared_ptr<CallbackMap> Callbacks;
  std::optional<bool> Deprecated;
  std::shared_ptr<jsonschema::oas3::ExternalDocumentation> ExternalDocs;
  std::shared_ptr<extensions::Extensions> Extensions;

  // Returned by value because the fallback is a temporary string. A missing id and an empty one
  // both come back as "".
  std::string GetOperationID() const { return OperationID.value_or(""); }
  std::string GetSummary() const { return Summary.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  // Refers to the member itself, so it is valid only as long as the operation lives.
  const std::vector<std::string>& GetTags() const { return Tags; }
  const std::vector<std::shared_ptr<Server>>& GetServers() const { return Servers; }
  // The requirements (empty when absent).
  const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity() const;
  const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters() const { return Parameters; }
  const std::shared_ptr<ReferencedRequestBody>& GetRequestBody() const { return RequestBody; }
  // Both overloads refer to the object stored inside the operation, so there is no null to test
  // for; the non-const one lets callers edit it in place.
  const ::openapi::openapi::Responses& GetResponses() const { return Responses; }
  ::openapi::openapi::Responses& GetResponses() { return Responses; }
  const std::shared_ptr<CallbackMap>& GetCallbacks() const { return Callbacks; }
  bool GetDeprecated() const { return Deprecated.value_or(false); }
  bool IsDeprecated() const { return GetDeprecated(); }
  const std::shared_ptr<jsonschema::oas3::ExternalDocumentation>& GetExternalDocs() const { return ExternalDocs; }
  // Shares the operation's own object when `Extensions` is set; otherwise the result is detached
  // from the operation.
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Not const, because it updates the validity state through `Valid`. The context and options are
  // passed on unchanged to the parts, and an empty result means that none of them reported
  // anything.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Operation);

}  // namespace openapi::openapi
