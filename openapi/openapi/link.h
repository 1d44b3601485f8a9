// A link from a response to another operation (`Link`): the target by `operationId` or
// `operationRef`, and the parameter values and request body to pass, each a literal value or
// a runtime expression.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/link.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/server.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

struct Operation;

// Parameter name to the value passed, as written.
using LinkParameterMap = sequencedmap::Map<std::string, support::yaml::NodePtr>;

struct Link : marshaller::Model<core::Link> {
  std::optional<std::string> OperationID;
  std::optional<std::string> OperationRef;
  std::shared_ptr<LinkParameterMap> Parameters;
  support::yaml::NodePtr RequestBody;
  std::optional<std::string> Description;
  std::shared_ptr<::openapi::openapi::Server> Server;
  std::shared_ptr<extensions::Extensions> Extensions;

  std::string GetOperationID() const { return OperationID.value_or(""); }
  std::string GetOperationRef() const { return OperationRef.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  const std::shared_ptr<LinkParameterMap>& GetParameters() const { return Parameters; }
  const support::yaml::NodePtr& GetRequestBody() const { return RequestBody; }
  const std::shared_ptr<::openapi::openapi::Server>& GetServer() const { return Server; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // The target operation is not looked up: always no operation and no error.
  support::Result<std::shared_ptr<Operation>> ResolveOperation(const support::Context& ctx) const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Link);

}  // namespace openapi::openapi
