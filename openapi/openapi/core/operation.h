// The node-level twin of an operation (model name "operation"); its responses are held by
// value, so `responses` is required and an operation without it holds an empty twin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
#include "openapi/openapi/core/responses.h"
namespace openapi::openapi::core {

struct Operation : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> OperationID;
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::vector<marshaller::Node<std::string>>> Tags;
  marshaller::Node<std::vector<std::shared_ptr<core::Server>>> Servers;
  marshaller::Node<std::vector<std::shared_ptr<core::SecurityRequirement>>> Security;
  marshaller::Node<ParameterList> Parameters;
  marshaller::Node<RefPtr<core::RequestBody>> RequestBody;
  marshaller::Node<core::Responses> Responses;
  marshaller::Node<std::shared_ptr<CallbackMap>> Callbacks;
  marshaller::Node<std::shared_ptr<bool>> Deprecated;
  marshaller::Node<std::shared_ptr<jsonschema::oas3::core::ExternalDocumentation>> ExternalDocs;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Operation);

}  // namespace openapi::openapi::core
