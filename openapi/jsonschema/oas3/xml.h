// The XML object of a schema: how a value is written as XML.
//
// Getters are free functions that accept a null object and answer the zero value.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/xml.h"
#include "openapi/marshaller/model.h"
#include "openapi/validation/options.h"
#include "support/context.h"

namespace openapi::jsonschema::oas3 {

struct XML : marshaller::Model<core::XML> {
  std::optional<std::string> Name;
  std::optional<std::string> Namespace;
  std::optional<std::string> Prefix;
  std::optional<bool> Attribute;
  std::optional<bool> Wrapped;
  std::shared_ptr<extensions::Extensions> Extensions;

  bool IsEqual(const XML* other) const;
  // Structural checks of the object's own; sets `Valid`. The options are not read.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(XML);

std::string GetName(const XML* x);
std::string GetNamespace(const XML* x);
std::string GetPrefix(const XML* x);
bool GetAttribute(const XML* x);
bool GetWrapped(const XML* x);
std::shared_ptr<extensions::Extensions> GetExtensions(const XML* x);

}  // namespace openapi::jsonschema::oas3
